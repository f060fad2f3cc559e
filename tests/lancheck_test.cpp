// A plain UDP socket of the test plays a contact of a host stand-in signed
// in at the service stand-in: its LAN check (640105), built byte by byte
// from the layout of the package, is answered with the host's LAN reply
// (640106), read by the same layout. The same check from an account the
// host does not know, or from the contact's account on another port, gets
// no answer at all. Every wait polls with a generous deadline.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/netinfo.h"
#include "platform/udp.h"
#include "tests/support/hosts.h"

namespace {

using zvtest::kAlice;
using zvtest::kWaitMs;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kLanCheck = 640105;
constexpr uint32_t kLanReply = 640106;
constexpr size_t kDatagramSize = 252;

// One field of a package: where it starts and its bytes (numbers
// little-endian, texts zero-filled to their width); `any` for bytes
// without a fixed value.
struct Field {
  const char* name;
  size_t at;
  std::string bytes;
  bool any = false;
};

std::string Le(uint64_t v, size_t width) {
  std::string s(width, '\0');
  for (size_t i = 0; i < width; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
Field U16(const char* name, size_t at, uint64_t v) { return {name, at, Le(v, 2)}; }
Field U32(const char* name, size_t at, uint64_t v) { return {name, at, Le(v, 4)}; }
Field U64(const char* name, size_t at, uint64_t v) { return {name, at, Le(v, 8)}; }
Field Text(const char* name, size_t at, std::string text, size_t width) {
  text.resize(width, '\0');
  return {name, at, text};
}

// One end of a package: the account and the LAN address it states.
struct End {
  uint16_t cls;
  uint64_t zvid;
  uint32_t lanIp;
  uint16_t lanPort;
  std::string nickname;
};

// A LAN check or its reply, plain on the wire: the 88-byte head and the
// 60-byte sub-header, no body. Every byte no field names is zero, to the
// end of the 252 bytes.
std::vector<Field> LanPackage(uint32_t code, const End& from, const End& to, uint32_t session, uint32_t seq) {
  return {
      {"two package ids", 0, std::string(22, '\0'), true},
      U16("head: sender's service class", 22, from.cls),
      U64("head: sender's account", 24, from.zvid),
      U16("head: package size", 32, kDatagramSize),
      U32("head: session number", 36, session),
      U32("head: wire code", 44, code),
      U32("head: sequence number", 48, seq),
      U16("head: recipient's service class", 68, to.cls),
      U64("head: recipient's account", 72, to.zvid),
      U16("head: sub-header length", 86, 60),
      U16("body length", 88, 0),
      U32("sender's LAN IPv4", 92, from.lanIp),
      U16("sender's LAN port", 96, from.lanPort),
      U32("copy of the wire code", 100, code),
      U32("copy of the sequence number", 104, seq),
      U16("recipient's service class", 114, to.cls),
      U64("recipient's account", 116, to.zvid),
      U16("sender's service class", 124, from.cls),
      U64("sender's account", 128, from.zvid),
      Text("sender's nickname", 136, from.nickname, 12),
  };
}

std::vector<uint8_t> Build(const std::vector<Field>& fields) {
  std::vector<uint8_t> p(kDatagramSize, 0);
  for (const Field& f : fields)
    for (size_t i = 0; i < f.bytes.size(); ++i)
      p[f.at + i] = f.any ? static_cast<uint8_t>(0xA5 ^ (f.at + i) * 37) : static_cast<uint8_t>(f.bytes[i]);
  return p;
}

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof(b), "%02x ", p[i]);
    s += b;
  }
  return s;
}

void ExpectFields(const std::vector<uint8_t>& p, const std::vector<Field>& fields) {
  ASSERT_EQ(p.size(), kDatagramSize);
  std::vector<bool> named(p.size(), false);
  for (const Field& f : fields) {
    for (size_t i = 0; i < f.bytes.size(); ++i) named[f.at + i] = true;
    if (f.any) continue;
    EXPECT_EQ(Hex(p.data() + f.at, f.bytes.size()), Hex(reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()))
        << f.name << " at " << f.at;
  }
  std::string stray;
  for (size_t i = 0; i < p.size(); ++i)
    if (!named[i] && p[i] != 0) stray += std::to_string(i) + " ";
  EXPECT_EQ(stray, "") << "bytes that no field names and that are not 0";
}

uint32_t U32At(const uint8_t* p, size_t at) {
  return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
}

// The first datagram with the wire code that reaches the socket within the
// deadline (others are passed over); empty when none came.
std::vector<uint8_t> Await(plat::UdpSocket& s, uint32_t code, plat::Datagram& from) {
  std::vector<uint8_t> buf(1500);
  for (int64_t end = plat::NowMs() + kWaitMs; plat::NowMs() < end;) {
    if (!s.WaitReadable(50)) continue;
    from = s.ReceiveFrom(buf.data(), buf.size());
    if (from.length >= 48 && !from.truncated && U32At(buf.data(), 44) == code) {
      buf.resize(size_t(from.length));
      return buf;
    }
  }
  return {};
}

class LanCheckTest : public zvtest::HostsTest {
 protected:
  static void Open(plat::UdpSocket& s) {
    ASSERT_TRUE(s.Open());
    ASSERT_TRUE(s.SetNonBlocking());
    ASSERT_TRUE(s.Bind(0, kLoopback));
  }
  Host m_alice{kAlice};
};

TEST_F(LanCheckTest, OnlyTheContactFromItsOwnAddressIsAnswered) {
  plat::UdpSocket contact, moved, stranger;
  for (plat::UdpSocket* s : {&contact, &moved, &stranger}) Open(*s);
  StartService();
  StartHost(m_alice);
  SignIn(m_alice);
  Host dana(zvtest::Account{"1:20001", "dana", "", ""});
  dana.port = contact.LocalPort();
  Befriend(m_alice, dana, -1, 0);

  const End host{1, 10001, plat::OwnIpv4(), uint16_t(m_alice.port), "alice"};
  // The answered check goes last: its answer comes after any answer to the
  // others would have.
  struct Sender {
    const char* what;
    plat::UdpSocket& socket;
    uint64_t zvid;
    std::string logLine;  // of a check that is not answered
  } senders[] = {
      {"the contact's account on another port", moved, 20001,
       "CVcoHello::CheckInClientSession() wire code 640105 of 1:20001 from 127.0.0.1:" +
           std::to_string(moved.LocalPort()) + " refused"},
      {"a stranger", stranger, 20002, "CVcoLocalLinker::ProcRecvC2C_IMPCheck4Local(): the sender is no contact, dropped"},
      {"the contact", contact, 20001, ""},
  };
  uint32_t seq = 0x31000;
  for (Sender& s : senders) {
    // Each states its own address, where an answer would go.
    const End from{1, s.zvid, kLoopback, s.socket.LocalPort(), "dana"};
    std::vector<uint8_t> check = Build(LanPackage(kLanCheck, from, host, 0x5E55, ++seq));
    ASSERT_EQ(s.socket.SendTo(kLoopback, uint16_t(m_alice.port), check.data(), check.size()), int(check.size()))
        << s.what;
  }

  plat::Datagram from;
  std::vector<uint8_t> reply = Await(contact, kLanReply, from);
  ASSERT_FALSE(reply.empty()) << m_alice.child.Output();
  EXPECT_EQ(from.ip, kLoopback);
  EXPECT_EQ(from.port, m_alice.port);
  uint32_t replySeq = U32At(reply.data(), 48);
  EXPECT_NE(replySeq, 0u);
  // To the contact's LAN address, which its check stated; the session
  // number is the host's record of the contact's, which nothing set.
  ExpectFields(reply, LanPackage(kLanReply, host, End{1, 20001, kLoopback, contact.LocalPort(), ""}, 0, replySeq));

  std::string log;
  ASSERT_TRUE(plat::ReadFile(m_alice.program + "vevevidav.log", log));
  uint8_t buf[1500];
  for (Sender& s : senders) {
    if (s.logLine.empty()) continue;
    plat::Datagram d = s.socket.ReceiveFrom(buf, sizeof(buf));
    EXPECT_LT(d.length, 0) << s.what << " got wire code " << (d.length >= 48 ? U32At(buf, 44) : 0);
    EXPECT_NE(log.find(s.logLine), std::string::npos) << s.what << "\n" << log;
  }
  Quit(m_alice);
}

}  // namespace
