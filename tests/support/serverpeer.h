// A contact that speaks to the service alone, built byte by byte from the
// package layouts: it signs in at a zvservice, keeps its session alive,
// takes the chats the server relay passes on (630705-630708) and
// acknowledges every server package it keeps with 630403, as a client's
// receive step does. It sends nothing else: no peer package, so never a
// 640201. It reads datagrams from the service's address only, so a host
// reaches it through the server relay alone. For the test programs that
// link the service's cipher (service/testclient.h).
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/udp.h"
#include "service/cipher.h"
#include "service/testclient.h"
#include "tests/support/hosts.h"

namespace zvtest {

class ServerPeer {
 public:
  explicit ServerPeer(const Account& a) : m_account(a) {}
  ~ServerPeer() { Stop(); }
  ServerPeer(const ServerPeer&) = delete;
  ServerPeer& operator=(const ServerPeer&) = delete;

  // Signed in at the service on loopback and its first keep-alive
  // answered; then its thread takes what the service sends. Empty, or why
  // not.
  std::string SignIn(int servicePort) {
    using namespace zvsvctest;
    m_servicePort = uint16_t(servicePort);
    if (!m_socket.Open() || !m_socket.SetNonBlocking() || !m_socket.Bind(0, kPeerLoopback)) return "no socket";
    m_state.localIp = kPeerLoopback;
    m_state.localPort = m_socket.LocalPort();
    m_state.session = uint32_t(-95000);  // a temporary number until the reply gives the real one
    uint8_t digest[16];
    for (int i = 0; i < 16; ++i) digest[i] = uint8_t(std::stoi(std::string(m_account.digest + 2 * i, 2), nullptr, 16));
    const uint32_t fixedKey = zv::svc::FixedPassphrase();
    std::vector<uint8_t> request = SignInWire(m_state, NextSequence(), 1, Number(), digest, fixedKey);
    std::vector<uint8_t> reply;
    for (int tries = 0; tries < 5 && reply.empty(); ++tries) {
      if (!SendToService(request)) return "sign-in not sent";
      reply = Await(600102, 3000);
    }
    if (reply.empty()) return "no sign-in reply";
    ServerReply r = OpenReply(reply, 36, 152, true, fixedKey);
    if (!r.ok) return "the sign-in reply does not open under the fixed passphrase";
    if (r.plain[308] != 1) return "sign-in refused";
    m_state.session = Get32(r.plain, 36);
    m_state.deviceWord1 = Get32(r.plain, 348);
    m_state.deviceWord2 = Get32(r.plain, 352);
    m_sessionKey = DerivedPassphrase(Get32(r.plain, 324), Get32(r.plain, 328));
    if (!KeepAlive()) return "keep-alive not sent";
    std::vector<uint8_t> answer = Await(600403, 3000);
    if (answer.empty() || !OpenReply(answer, 24, 28, false, m_sessionKey).ok) return "keep-alive not answered";
    m_thread = std::thread([this] { Run(); });
    return {};
  }

  uint16_t Port() const { return m_socket.LocalPort(); }

  // The chat texts taken, in their order, once at least n came or the time
  // is up.
  std::vector<std::string> Chats(size_t n, int timeoutMs = kWaitMs) {
    std::unique_lock<std::mutex> l(m_mutex);
    m_changed.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return m_chats.size() >= n; });
    return m_chats;
  }
  // Deliveries whose carried package came before, byte for byte (the
  // service delivers a package again on its sender's repeat).
  size_t Repeats() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_repeats;
  }
  // Codes of everything it sent.
  std::set<uint32_t> Sent() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_sent;
  }
  size_t KeepAlivesAnswered() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_keepAlivesAnswered;
  }

  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  static constexpr uint32_t kPeerLoopback = 0x7F000001;
  static constexpr uint32_t kKeepAliveEveryMs = 2000;

  uint64_t Number() const { return std::stoull(std::string(m_account.id).substr(2)); }
  uint32_t NextSequence() { return ++m_sequence; }

  bool SendToService(const std::vector<uint8_t>& wire) {
    if (wire.size() < 48) return false;
    {
      std::lock_guard<std::mutex> l(m_mutex);
      m_sent.insert(zvsvctest::Get32(wire, 44));
    }
    return m_socket.SendTo(kPeerLoopback, m_servicePort, wire.data(), wire.size()) == int(wire.size());
  }

  // The next datagram from the service, or empty.
  std::vector<uint8_t> ReceiveOne(uint32_t waitMs) {
    if (!m_socket.WaitReadable(waitMs)) return {};
    std::vector<uint8_t> buf(2048);
    plat::Datagram d = m_socket.ReceiveFrom(buf.data(), buf.size());
    if (d.length < 60 || size_t(d.length) > buf.size() || d.ip != kPeerLoopback || d.port != m_servicePort) return {};
    buf.resize(size_t(d.length));
    return buf;
  }

  // Before the thread runs: the first datagram of the code within the time.
  std::vector<uint8_t> Await(uint32_t code, uint32_t ms) {
    const uint32_t start = plat::TickCount();
    while (plat::TickCount() - start < ms) {
      std::vector<uint8_t> d = ReceiveOne(100);
      if (!d.empty() && zvsvctest::Get32(d, 44) == code) return d;
    }
    return {};
  }

  // 600401 under the session passphrase: the account in its body.
  bool KeepAlive() {
    using namespace zvsvctest;
    ClientRequest k(600401, 452, 36, 80, false);
    FillHead(k, m_state, NextSequence(), 1, Number());
    Put16(k.plain, 212, 1);
    Put64(k.plain, 216, Number());
    return SendToService(Seal(k, m_sessionKey));
  }

  // 630403, plain: the acknowledged package's head 36 in its head, its
  // head 48 and 52 in the body at wire 100.
  bool Acknowledge(const std::vector<uint8_t>& got) {
    using namespace zvsvctest;
    std::vector<uint8_t> a(108, 0);
    for (int i = 0; i < 32; ++i) a[i] = uint8_t(0x60 + i);
    Put16(a, 32, 252);
    Put32(a, 36, Get32(got, 36));
    Put32(a, 44, 630403);
    Put32(a, 48, NextSequence());
    Put16(a, 56, m_state.deviceValue);
    Put32(a, 60, m_state.deviceWord1);
    Put32(a, 64, m_state.deviceWord2);
    Put16(a, 86, 12);
    Put16(a, 88, 8);
    Put32(a, 92, m_state.localIp);
    Put16(a, 96, m_state.localPort);
    Put32(a, 100, Get32(got, 48));
    Put32(a, 104, Get32(got, 52));
    return SendToService(a);
  }

  // The server packages a client never acknowledges.
  static bool NeverAcknowledged(uint32_t code) {
    for (uint32_t c : {600102u, 600202u, 600302u, 600304u, 600305u, 600403u, 600802u, 630401u})
      if (code == c) return true;
    return false;
  }

  // A chat carried inside a delivery at wire 60, for this account: its
  // text, opened under the fixed passphrase (60-byte sub-header, body at
  // 212 with the text from its byte 8). False when it is none.
  bool ChatText(const std::vector<uint8_t>& d, std::string& text) const {
    using namespace zvsvctest;
    const size_t at = 60;
    if (d.size() < at + 212) return false;
    std::vector<uint8_t> inner(d.begin() + at, d.end());
    const uint32_t code = Get32(inner, 44);
    if (code < 640301 || code > 640303) return false;
    if (Get16(inner, 68) != 1 || Get64(inner, 72) != Number()) return false;
    const size_t bodySize = code == 640301 ? 48 : code == 640302 ? 228 : 1032;
    const size_t h = Get16(inner, 86);
    std::vector<uint8_t> sub, body;
    if (h > 124 || 88 + h > inner.size()) return false;
    const uint32_t key = zv::svc::FixedPassphrase();
    if (!zv::svc::Decrypt(inner.data() + 88, h, key, sub) || sub.size() != 60) return false;
    const size_t l = Get16(sub, 0);
    if (l > bodySize + 64 || 212 + l > inner.size()) return false;
    if (!zv::svc::Decrypt(inner.data() + 212, l, key, body) || body.size() != bodySize) return false;
    const char* t = reinterpret_cast<const char*>(body.data() + 8);
    text.assign(t, strnlen(t, bodySize - 8));
    return true;
  }

  void Take(const std::vector<uint8_t>& d) {
    using namespace zvsvctest;
    const uint32_t code = Get32(d, 44);
    if (NeverAcknowledged(code)) {
      if (code == 600403 && OpenReply(d, 24, 28, false, m_sessionKey).ok) {
        std::lock_guard<std::mutex> l(m_mutex);
        ++m_keepAlivesAnswered;
      }
      return;
    }
    // Every other server package of the session is acknowledged first.
    if (Get32(d, 36) != m_state.session || !Acknowledge(d)) return;
    if (code < 630705 || code > 630708) return;
    std::string text;
    if (!ChatText(d, text)) return;
    std::vector<uint8_t> carried(d.begin() + 60, d.end());
    std::lock_guard<std::mutex> l(m_mutex);
    if (std::find(m_carried.begin(), m_carried.end(), carried) != m_carried.end()) {
      ++m_repeats;
      return;
    }
    m_carried.push_back(std::move(carried));
    m_chats.push_back(text);
    m_changed.notify_all();
  }

  void Run() {
    uint32_t lastKeepAlive = plat::TickCount();
    while (!m_stop) {
      std::vector<uint8_t> d = ReceiveOne(100);
      if (!d.empty()) Take(d);
      if (plat::TickCount() - lastKeepAlive >= kKeepAliveEveryMs) {
        KeepAlive();
        lastKeepAlive = plat::TickCount();
      }
    }
  }

  Account m_account;
  uint16_t m_servicePort = 0;
  plat::UdpSocket m_socket;
  zvsvctest::ClientState m_state;
  uint32_t m_sessionKey = 0;
  uint32_t m_sequence = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_chats;
  std::vector<std::vector<uint8_t>> m_carried;
  size_t m_repeats = 0;
  size_t m_keepAlivesAnswered = 0;
  std::set<uint32_t> m_sent;
};

}  // namespace zvtest
