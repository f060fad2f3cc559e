// The fixture of the server tests: a server over a small account table, and
// clients that sign in and send requests built by hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "service/server.h"
#include "service/testclient.h"
#include "tests/support/testing.h"

namespace zv::svc {

using namespace zvsvctest;

inline constexpr uint32_t kFixed = 0x7A760001;  // the default of "udp_fixed_passphrase"
inline constexpr uint32_t kLoopback = 0x7F000001;

// Each digest repeats one low nibble under a rising high nibble, the pattern DigestOf builds, from
// 0a for 10001 to 0d for 10004. The numbers must stay consecutive, because the sign-in helpers
// compute that nibble from the account number.
inline const char kAccounts[] =
    "1, 10001, 0a1a2a3a4a5a6a7a8a9aaabacadaeafa, alice, 10002 10003\n"
    "1, 10002, 0b1b2b3b4b5b6b7b8b9babbbcbdbebfb, bob, 10001\n"
    "1, 10003, 0c1c2c3c4c5c6c7c8c9cacbcccdcecfc, carol, \n"
    "1, 10004, 0d1d2d3d4d5d6d7d8d9dadbdcdddedfd, dave, 10001\n";

inline void DigestOf(uint8_t first, uint8_t out[16]) {
  // With first 0x0A, i = 0 gives 0x0A, i = 1 gives 0x1A and i = 15 gives 0xFA; the high nibble of
  // first is dropped.
  for (int i = 0; i < 16; ++i) out[i] = uint8_t((first & 0x0F) | (i << 4));
}

struct Client {
  AccountId id;
  uint16_t port = 0;
  ClientState st;
  // Raised before use, so the first request carries 101.
  uint32_t seq = 100;
  // Zero until SignIn copies them from the reply; st.passphrase is derived from the pair.
  uint32_t word1 = 0, word2 = 0;
};

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() : server(Table(), [this](const std::string& l) { lines.push_back(l); }) {}

  static AccountTable Table() {
    AccountTable t;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function must return the table.
    EXPECT_TRUE(t.Parse(kAccounts, error)) << error;
    return t;
  }

  Client Make(uint64_t number, uint16_t port) {
    Client c;
    c.id = {1, number};
    c.port = port;
    c.st.localPort = port;
    return c;
  }

  std::vector<Outgoing> Send(const Client& c, const std::vector<uint8_t>& wire) {
    return server.Handle(kLoopback, c.port, wire.data(), wire.size());
  }

  // 600101 with the account's digest (or another one) under the fixed passphrase.
  std::vector<Outgoing> SignInRaw(Client& c, bool rightDigest = true, uint32_t key = kFixed) {
    uint8_t digest[16];
    // For 10002 the nibble is 0x0B when right and 0x06 when wrong; the wrong ones of the four
    // accounts, 5 to 8, match no row of kAccounts.
    DigestOf(uint8_t(c.id.number - 10001 + (rightDigest ? 0x0A : 0x05)), digest);
    // 10001 gives -99999, kept as its unsigned 32-bit pattern.
    c.st.session = uint32_t(-100000 + int(c.id.number % 1000));
    return Send(c, SignInWire(c.st, ++c.seq, c.id.serviceClass, c.id.number, digest, key));
  }

  // The account's own sign-in with the temporary number -100000 + fresh,
  // sent and accepted: its bytes as someone on the way could capture them.
  std::vector<uint8_t> AcceptedSignIn(Client& c, int fresh) {
    uint8_t digest[16];
    DigestOf(uint8_t(c.id.number - 10001 + 0x0A), digest);
    c.st.session = uint32_t(-100000 + fresh);
    std::vector<uint8_t> wire = SignInWire(c.st, ++c.seq, c.id.serviceClass, c.id.number, digest, kFixed);
    EXPECT_EQ(Send(c, wire).size(), 1u);
    EXPECT_NE(server.SessionOf(c.id), nullptr);
    // The reply is not opened, so c keeps the temporary number in st.session and no passphrase is
    // derived for it.
    return wire;
  }

  // Signs in and takes the session from the reply, as a client does.
  // An earlier session of the account elsewhere gets its notice too
  // (ended, in ended).
  void SignIn(Client& c, std::vector<Outgoing>* ended = nullptr) {
    std::vector<Outgoing> out = SignInRaw(c);
    // A fatal assertion leaves only SignIn; the calling test runs on with a half-filled client
    // unless it checks for the failure.
    ASSERT_FALSE(out.empty());
    // The client's own reply has to be the last packet. Notices to an earlier session stand before
    // it, so the range copied to ended stops one short.
    ASSERT_EQ(out.back().port, c.port);
    if (ended) ended->assign(out.begin(), out.end() - 1);
    else ASSERT_EQ(out.size(), 1u);
    ServerReply r = OpenReply(out.back().bytes, 36, 152, true, kFixed);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.plain[308], 1);
    c.st.session = Get32(r.plain, 36);
    c.word1 = Get32(r.plain, 324);
    c.word2 = Get32(r.plain, 328);
    c.st.deviceWord1 = Get32(r.plain, 348);
    c.st.deviceWord2 = Get32(r.plain, 352);
    c.st.passphrase = DerivedPassphrase(c.word1, c.word2);
  }

  // Builds and seals a request but does not send it; the sequence number is used up either way.
  // fill runs after the head is written and before sealing, so it can also overwrite head fields.
  // A key of 0 selects the client's own passphrase.
  std::vector<uint8_t> Request(Client& c, uint32_t code, size_t wire, size_t sub, size_t body, bool enc,
                               const std::function<void(std::vector<uint8_t>&)>& fill = nullptr,
                               uint32_t key = 0, AccountId head = {}) {
    ClientRequest r(code, wire, sub, body, enc);
    FillHead(r, c.st, ++c.seq, head.serviceClass, head.number);
    if (fill) fill(r.plain);
    return Seal(r, key ? key : c.st.passphrase);
  }
  std::vector<uint8_t> KeepAlive(Client& c, uint32_t key = 0) {
    return Request(c, 600401, 452, 36, 80, false, [&](std::vector<uint8_t>& p) {
      Put16(p, 212, c.id.serviceClass);
      Put64(p, 216, c.id.number);
      // Eight characters go in, without the terminating zero.
      std::memcpy(p.data() + 282, "20120305", 8);
    }, key, c.id);
  }
  std::vector<uint8_t> Feedback(Client& c) { return Request(c, 600108, 252, 44, 0, false, nullptr, 0, c.id); }
  // The sender stands at 212 and 216, the receiver at 240 and 244. The head keeps the default
  // AccountId, while the other requests here put the client's account in it.
  std::vector<uint8_t> Tunnel(Client& c, AccountId to) {
    return Request(c, 630301, 452, 36, 40, true, [&](std::vector<uint8_t>& p) {
      Put16(p, 212, c.id.serviceClass);
      Put64(p, 216, c.id.number);
      Put16(p, 240, to.serviceClass);
      Put64(p, 244, to.number);
    });
  }
  std::vector<uint8_t> RelayPeers(Client& c) { return Request(c, 630601, 252, 44, 36, true, nullptr, 0, c.id); }
  std::vector<uint8_t> SignOut(Client& c) { return Request(c, 600502, 252, 44, 36, false, nullptr, 0, c.id); }

  // The pointers refer into out, which must outlive the result; a temporary passed here leaves
  // them dangling.
  static std::vector<const Outgoing*> To(const std::vector<Outgoing>& out, const Client& c, uint32_t code) {
    std::vector<const Outgoing*> r;
    for (const Outgoing& o : out)
      if (o.port == c.port && o.ip == kLoopback && Get32(o.bytes, 44) == code) r.push_back(&o);
    return r;
  }

  bool Said(const std::string& part) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  zvtest::TempInstall install;
  // Must stay declared before server: members are built in this order and destroyed in reverse, so
  // the log callback finds a live vector even while the server starts or ends.
  std::vector<std::string> lines;
  Server server;
};

}  // namespace zv::svc
