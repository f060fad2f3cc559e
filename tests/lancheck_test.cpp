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
#include "tests/support/datagrams.h"
#include "tests/support/hosts.h"

namespace {

using zvtest::kAlice;
using zvtest::kWaitMs;

using zvtest::Await;
using zvtest::Build;
using zvtest::End;
using zvtest::Field;
using zvtest::Hex;
using zvtest::kDatagramSize;
using zvtest::kLoopback;
using zvtest::U32At;

constexpr uint32_t kLanCheck = 640105;
constexpr uint32_t kLanReply = 640106;

std::vector<Field> LanPackage(uint32_t code, const End& from, const End& to, uint32_t session, uint32_t seq) {
  return zvtest::PlainPeerPackage(code, from, to, session, seq);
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

class LanCheckTest : public zvtest::HostsTest {
 protected:
  static void Open(plat::UdpSocket& s) { zvtest::OpenLoopback(s); }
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
