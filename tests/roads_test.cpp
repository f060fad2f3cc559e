// Where a contact's packages may come from. Two hosts signed in at the
// service stand-in reach each other; a plain UDP socket of the test forges
// the contact's keep-alive, LAN check, relay check and chat, built byte by
// byte, from a stranger's address and, after the contact moved, from the
// contact's old address: none changes the host's record of the contact or
// gets an answer. The same packages from a contact at its own address (the
// control) are answered, which shows that the forgeries would count if the
// road were not checked. A contact that really moved is found again
// through the server. Every wait polls with a generous deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/udp.h"
#include "service/cipher.h"
#include "service/testclient.h"
#include "tests/support/datagrams.h"
#include "tests/support/hosts.h"

namespace {

using zvtest::Build;
using zvtest::End;
using zvtest::Field;
using zvtest::kAlice;
using zvtest::kBob;
using zvtest::kCarol;
using zvtest::kLoopback;
using zvtest::kWaitMs;
using zvtest::U16;
using zvtest::U32;
using zvtest::U64;

constexpr uint32_t kKeepAlive = 640103, kLanCheck = 640105, kLanReply = 640106, kRelayCheck = 640107;
constexpr uint32_t kShortChat = 640301, kAck = 640201, kRelayWrapper452 = 640502;

// 640103: 12-byte body of photo number and the two keep-alive words.
std::vector<uint8_t> KeepAlive(const End& from, const End& to, uint32_t seq) {
  std::vector<Field> f = zvtest::PlainPeerPackage(kKeepAlive, from, to, 0, seq, 12);
  f.push_back(U16("photo number", 148, 7));
  return Build(f);
}
std::vector<uint8_t> LanCheck(const End& from, const End& to, uint32_t seq) {
  return Build(zvtest::PlainPeerPackage(kLanCheck, from, to, 0, seq));
}
// 640107: 40-byte body: the relay it went through, the checked account,
// the photo number and the sender's public address.
std::vector<uint8_t> RelayCheck(const End& from, const End& to, uint32_t seq) {
  std::vector<Field> f = zvtest::PlainPeerPackage(kRelayCheck, from, to, 0, seq, 40);
  for (Field x : {U32("relay IPv4", 148, from.lanIp), U16("relay port", 152, from.lanPort),
                  U16("checked service class", 160, to.cls), U64("checked account", 164, to.zvid),
                  U16("photo number", 172, 7), U32("public IPv4", 176, from.lanIp),
                  U16("public port", 180, from.lanPort), U32("not behind a NAT", 184, 1)})
    f.push_back(x);
  return Build(f);
}
// 640301, encrypted under the fixed passphrase as every client sends it.
std::vector<uint8_t> Chat(const End& from, const End& to, uint32_t seq) {
  zvsvctest::PeerParty sender, addressee;
  sender.number = from.zvid;
  addressee.number = to.zvid;
  return zvsvctest::RelayedChatWire(kShortChat, seq, sender, addressee, "chat of " + from.nickname,
                                    zv::svc::FixedPassphrase());
}

struct Kind {
  const char* name;
  uint32_t code;
  std::vector<uint8_t> (*build)(const End&, const End&, uint32_t);
};
constexpr Kind kKinds[] = {
    {"keep-alive", kKeepAlive, &KeepAlive},
    {"LAN check", kLanCheck, &LanCheck},
    {"relay check", kRelayCheck, &RelayCheck},
    {"chat", kShortChat, &Chat},
};

class RoadsTest : public zvtest::HostsTest {
 protected:
  // The wire codes of the datagrams waiting at the socket that their
  // sender made after the package numbered `mark`.
  static std::vector<uint32_t> MadeSince(plat::UdpSocket& s, uint32_t mark) {
    std::vector<uint32_t> codes;
    uint8_t buf[1500];
    for (plat::Datagram d = s.ReceiveFrom(buf, sizeof(buf)); d.length >= 0; d = s.ReceiveFrom(buf, sizeof(buf)))
      if (d.length < 52 || zvtest::U32At(buf, 48) > mark) codes.push_back(d.length >= 48 ? zvtest::U32At(buf, 44) : 0);
    return codes;
  }

  // What a package of the contact could move: its addresses and nickname,
  // and that it is reached (the watch alone changes the rest); the photo
  // only when it is the forger's (the contact's own first keep-alive may
  // still bring its own).
  static std::string RecordOf(Host& h, const Host& contact) {
    std::string id = contact.account.id;
    std::string line = Until(h, "link " + id, "link " + id + ":", "public ");
    size_t reached = line.find("reached ");
    std::string record = line.substr(reached, line.find(',', reached) - reached) + line.substr(line.find("; public"));
    size_t photo = record.find(", photo ");
    return record.substr(0, photo) + (record.substr(photo) == ", photo 7" ? ", the forger's photo" : "");
  }

  // Both signed in, each reached by the other's keep-alives.
  void SignInBoth() {
    StartService();
    StartHost(m_alice);
    StartHost(m_bob);
    SignIn(m_alice);
    SignIn(m_bob);
    for (auto [h, other] : {std::pair{&m_alice, &m_bob}, std::pair{&m_bob, &m_alice}}) {
      std::string id = other->account.id;
      ASSERT_FALSE(h->child.WaitFor("2226 contact list: " + id + " reachable", kWaitMs).empty()) << h->child.Output();
    }
  }

  // Every kind, as Bob, from the forger's socket, which states its own
  // address; then every kind from Carol, a contact of Alice's at the
  // control socket. Once the control's answers are in, Bob's record at
  // Alice is as it was and the forger got nothing.
  // `first`: no package of Bob's was refused before, and the server was
  // not asked about him.
  void ExpectForgeriesChangeNothing(plat::UdpSocket& forger, const std::string& what, bool first) {
    plat::UdpSocket control;
    zvtest::OpenLoopback(control);
    Host carol(kCarol);
    carol.port = control.LocalPort();
    Befriend(m_alice, carol, 3, 0);
    const std::string before = RecordOf(m_alice, m_bob);
    const End alice{1, 10001, kLoopback, uint16_t(m_alice.port), "alice"};
    uint32_t seq = 0x52000 + uint32_t(forger.LocalPort());
    // Alice numbers every package she makes from one counter: the number of
    // her answer to a LAN check of the control marks the packages made
    // before the forgeries, which cannot answer them. Those may still reach
    // the forger: resends of what went to Bob's old address before he moved.
    std::vector<uint8_t> check = LanCheck(End{1, 10003, kLoopback, control.LocalPort(), "carol"}, alice, ++seq);
    ASSERT_EQ(control.SendTo(kLoopback, uint16_t(m_alice.port), check.data(), check.size()), int(check.size()));
    plat::Datagram from;
    std::vector<uint8_t> reply = zvtest::Await(control, kLanReply, from);
    ASSERT_GE(reply.size(), 52u) << m_alice.child.Output();
    const uint32_t mark = zvtest::U32At(reply.data(), 48);
    for (int round = 0; round < 2; ++round)  // the second keep-alive asks the server no more
      for (const Kind& k : kKinds) {
        std::vector<uint8_t> p = k.build(End{1, 10002, kLoopback, forger.LocalPort(), "mallory"}, alice, ++seq);
        ASSERT_EQ(forger.SendTo(kLoopback, uint16_t(m_alice.port), p.data(), p.size()), int(p.size())) << k.name;
      }
    for (const Kind& k : kKinds) {
      std::vector<uint8_t> p = k.build(End{1, 10003, kLoopback, control.LocalPort(), "carol"}, alice, ++seq);
      ASSERT_EQ(control.SendTo(kLoopback, uint16_t(m_alice.port), p.data(), p.size()), int(p.size())) << k.name;
    }

    // The control: acknowledged, the LAN check answered, the relay check
    // answered through the relay it came by, the chat shown.
    std::set<uint32_t> answers;
    const std::set<uint32_t> wanted{kAck, kLanReply, kRelayWrapper452};
    for (int64_t end = plat::NowMs() + kWaitMs; plat::NowMs() < end && answers != wanted;) {
      if (!control.WaitReadable(50)) continue;
      for (uint32_t code : zvtest::Waiting(control))
        if (wanted.count(code)) answers.insert(code);
    }
    EXPECT_EQ(answers, wanted) << m_alice.child.Output();
    EXPECT_FALSE(m_alice.child.WaitFor("2236 chat from 1:10003", kWaitMs).empty()) << m_alice.child.Output();

    std::vector<uint32_t> got = MadeSince(forger, mark);
    EXPECT_TRUE(got.empty()) << what << ": the forger got " << got.size() << " datagram(s), the first of code "
                             << (got.empty() ? 0 : got[0]);
    EXPECT_EQ(m_alice.child.Output().find("chat of mallory"), std::string::npos) << what;
    EXPECT_EQ(RecordOf(m_alice, m_bob), before) << what;
    if (!first) return;
    // Refused (the first line of the kind this minute), and the forged
    // keep-alives asked the server where Bob is, once; its answer names
    // where Bob is, so nothing moved.
    std::string log;
    ASSERT_TRUE(plat::ReadFile(m_alice.program + "vevevidav.log", log));
    EXPECT_NE(log.find("CVcoHello::CheckInClientSession() wire code 640103 of 1:10002 from 127.0.0.1:" +
                       std::to_string(forger.LocalPort()) + " refused"),
              std::string::npos)
        << log;
    const std::string asked = "621001 address request 1:10001: 1:10002 address given";
    ASSERT_FALSE(m_service.WaitFor(asked, kWaitMs).empty()) << m_service.Output();
    const std::string& out = m_service.Output();
    size_t times = 0;
    for (size_t at = out.find(asked); at != std::string::npos; at = out.find(asked, at + 1)) ++times;
    EXPECT_EQ(times, 1u) << out;
  }

  Host m_alice{kAlice};
  Host m_bob{kBob};
};

TEST_F(RoadsTest, ForgedPackagesFromAStrangerChangeNothingAndGetNoAnswer) {
  SignInBoth();
  plat::UdpSocket forger;
  zvtest::OpenLoopback(forger);
  ExpectForgeriesChangeNothing(forger, "from a stranger", true);
  // Bob's road is where it was.
  Exchange(m_alice, m_bob);
  Exchange(m_bob, m_alice);
  Quit(m_alice);
  Quit(m_bob);
}

// Bob ends and signs in again from another port: Alice refuses his
// keep-alives from there until the server, asked, names the new address;
// then they chat again, and the old address counts no longer.
TEST_F(RoadsTest, AContactThatMovedIsFoundAgainThroughTheServerAndItsOldAddressCountsNoLonger) {
  SignInBoth();
  const uint16_t oldPort = uint16_t(m_bob.port);
  Quit(m_bob);
  Host bob(kBob);
  bob.program = m_bob.program;
  StartHost(bob);
  ASSERT_NE(bob.port, oldPort);
  SignIn(bob);
  Until(m_alice, "link 1:10002", "link 1:10002:", "public 127.0.0.1:" + std::to_string(bob.port) + ",");
  Exchange(m_alice, bob);
  Exchange(bob, m_alice);
  // Bob's keep-alives from the new port were refused and asked the server
  // within the last 30 s.
  plat::UdpSocket old;
  zvtest::OpenLoopback(old, oldPort);
  ExpectForgeriesChangeNothing(old, "from the old address", false);
  Quit(m_alice);
  Quit(bob);
}

}  // namespace
