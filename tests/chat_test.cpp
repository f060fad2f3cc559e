// Two host stand-ins, each with its own install folder and UDP port on
// loopback, sign in at the service stand-in through their local linkers,
// are each other's contacts and chat: directly on the LAN (link mode 0),
// through the server relay (link mode 4), and through a third host
// stand-in as their relay peer (link mode 2). The receiver's main form gets
// every chat message with its text intact; a chat the relay cannot deliver
// comes back as a send failure. Signed out and started again in the same
// installs, each has its contact and its chat rows back. Every wait polls
// with a generous deadline.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/udp.h"
#include "tests/support/hosts.h"

namespace {

using zvtest::kAlice;
using zvtest::kBob;
using zvtest::kCarol;
using zvtest::kWaitMs;

// How many of the numbered lines (the number behind `mark`) come after one
// of a higher number: 0 when they are in the order sent.
int BehindALater(const std::string& out, const std::string& mark) {
  int behind = 0, highest = -1;
  for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    const int n = std::atoi(out.c_str() + at + mark.size());
    if (n < highest) ++behind;
    highest = std::max(highest, n);
  }
  return behind;
}

class ChatTest : public zvtest::HostsTest {
 protected:
  void RelayThrough(Host& carol) { HostsTest::RelayThrough(m_alice, m_bob, carol); }
  // The service without address lists, Alice and Bob signed in.
  void StartBoth() {
    StartService(false);
    StartHost(m_alice);
    StartHost(m_bob);
    SignIn(m_alice);
    SignIn(m_bob);
  }
  // ... and each the other's contact by the same road.
  void StartFriends(int linkMode, int serverRelay) {
    StartBoth();
    Befriend(m_alice, m_bob, linkMode, serverRelay);
    Befriend(m_bob, m_alice, linkMode, serverRelay);
  }
  // How often Bob showed Alice's chat "burst-I.".
  int ShownTimes(int i) {
    const std::string& out = m_bob.child.Output();
    const std::string line = "): burst-" + std::to_string(i) + ".\n";
    int n = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
    return n;
  }
  bool AwaitShown(int i) {
    const int64_t start = plat::NowMs();
    while (ShownTimes(i) == 0 && plat::NowMs() - start < kWaitMs) m_bob.child.WaitFor("): burst-", 100);
    return ShownTimes(i) > 0;
  }
  Host m_alice{kAlice};
  Host m_bob{kBob};
};

TEST_F(ChatTest, DirectlyOnTheLan) {
  StartFriends(0, 0);
  Exchange(m_alice, m_bob);
  Exchange(m_bob, m_alice);
  // Nobody told of a failure: every package was acknowledged.
  EXPECT_EQ(m_alice.child.Output().find("zvhost: 2272 "), std::string::npos);
  Quit(m_alice);
  Quit(m_bob);
}

TEST_F(ChatTest, ThroughTheServerRelay) {
  StartFriends(4, 1);
  Exchange(m_alice, m_bob);
  Exchange(m_bob, m_alice);
  for (const char* pass : {"630702 server relay 1:10001 to 1:10002 (640301): passed on",
                           "630703 server relay 1:10001 to 1:10002 (640302): passed on",
                           "630704 server relay 1:10001 to 1:10002 (640303): passed on",
                           "630704 server relay 1:10002 to 1:10001 (640303): passed on"})
    EXPECT_FALSE(m_service.WaitFor(pass, kWaitMs).empty()) << pass << "\n" << m_service.Output();

  // A contact the server relay cannot reach: the chat comes back as a
  // send failure with its text.
  Host carol(kCarol);
  carol.port = 9;
  Befriend(m_alice, carol, 4, 1);
  std::string text = "are you there, carol?";
  ASSERT_TRUE(m_alice.child.Send("chat 1:10003 short " + text));
  EXPECT_EQ(m_alice.child.WaitFor("2272 send failure", kWaitMs),
            "zvhost: 2272 send failure to 1:10003 (" + std::to_string(text.size()) + " bytes): " + text)
      << m_alice.child.Output();
  Quit(m_alice);
  Quit(m_bob);
  EXPECT_EQ(m_service.Output().find("dropped"), std::string::npos) << m_service.Output();
}

// Alice and Bob reach each other only through Carol, their relay peer
// (link mode 2, one relay slot each, their own addresses unusable); Carol
// relays for both. Every chat and its acknowledgement passes her.
TEST_F(ChatTest, ThroughARelayPeer) {
  Host carol(kCarol);
  StartService(false);
  StartHost(m_alice);
  StartHost(m_bob);
  StartHost(carol);
  for (Host* h : {&m_alice, &m_bob, &carol}) SignIn(*h);
  ASSERT_NO_FATAL_FAILURE(RelayThrough(carol));
  Exchange(m_alice, m_bob);
  Exchange(m_bob, m_alice);
  for (Host* h : {&m_alice, &m_bob, &carol}) EXPECT_EQ(h->child.Output().find("zvhost: 2272 "), std::string::npos);
  EXPECT_EQ(carol.child.Output().find("zvhost: 2236 "), std::string::npos);
  Quit(m_alice);
  Quit(m_bob);
  Quit(carol);
}

// The roads a burst is sent by.
enum class Road { kDirect, kRelayPeer, kServerRelay };

struct BurstCase {
  const char* name;
  Road road;
};

class ChatBurstTest : public ChatTest, public ::testing::WithParamInterface<BurstCase> {};

// A burst of 500 chats by one road, the sender's clock ten times as fast so
// that acknowledgements come late and copies go by the fallback roads too:
// every chat is shown and kept once, in the order sent, and none is told
// lost.
TEST_P(ChatBurstTest, IsShownAndKeptOnceInOrder) {
  Host carol(kCarol);
  m_alice.args = {"--time-scale", "10"};
  switch (GetParam().road) {
    case Road::kDirect:
      StartFriends(0, 0);
      break;
    case Road::kRelayPeer:
      StartService(false);
      for (Host* h : {&m_alice, &m_bob, &carol}) {
        StartHost(*h);
        SignIn(*h);
      }
      ASSERT_NO_FATAL_FAILURE(RelayThrough(carol));
      break;
    case Road::kServerRelay:
      // Neither reads the address the other has for it: the server relay
      // is the only road, both ways.
      StartBoth();
      Run(m_alice, "contact 1:10002 " + std::to_string(zvtest::FreeUdpPort()) + " 4 1", "contact 1:10002");
      Run(m_bob, "contact 1:10001 " + std::to_string(zvtest::FreeUdpPort()) + " 4 1", "contact 1:10001");
      break;
  }
  constexpr int kChats = 500;
  // At most a window of chats under way: a burst beyond the package pools
  // would be refused for want of blocks, which is told and tested elsewhere.
  constexpr int kWindow = 40;
  for (int i = 0; i < kChats; ++i) {
    if (i >= kWindow) {
      ASSERT_TRUE(AwaitShown(i - kWindow)) << i - kWindow << "\n" << m_bob.child.Output();
    }
    Run(m_alice, "chat 1:10002 short burst-" + std::to_string(i) + ".", "posted");
  }
  for (int i = 0; i < kChats; ++i) ASSERT_TRUE(AwaitShown(i)) << i << "\n" << m_bob.child.Output();
  // Behind the last, once the fallbacks of the burst had their time.
  Run(m_alice, "chat 1:10002 short the end", "posted");
  ASSERT_FALSE(m_bob.child.WaitFor("): the end", kWaitMs).empty()) << m_bob.child.Output();
  int twice = 0;
  for (int i = 0; i < kChats; ++i) twice += ShownTimes(i) > 1;
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(BehindALater(m_bob.child.Output(), "): burst-"), 0) << m_bob.child.Output();
  Run(m_bob, "history 1:10001", "history of 1:10001: " + std::to_string(kChats + 1) + " rows");
  ASSERT_FALSE(m_bob.child.WaitFor("history from 1:10001: the end", kWaitMs).empty());
  EXPECT_EQ(BehindALater(m_bob.child.Output(), "history from 1:10001: burst-"), 0);
  EXPECT_EQ(m_alice.child.Output().find("zvhost: 2272 "), std::string::npos) << m_alice.child.Output();
  if (GetParam().road == Road::kServerRelay) {
    EXPECT_FALSE(m_service.WaitFor("server relay 1:10001 to 1:10002", kWaitMs).empty()) << m_service.Output();
  }
  Quit(m_alice);
  Quit(m_bob);
  if (GetParam().road == Road::kRelayPeer) Quit(carol);
}

INSTANTIATE_TEST_SUITE_P(Roads, ChatBurstTest,
                         ::testing::Values(BurstCase{"Direct", Road::kDirect}, BurstCase{"RelayPeer", Road::kRelayPeer},
                                           BurstCase{"ServerRelay", Road::kServerRelay}),
                         [](const ::testing::TestParamInfo<BurstCase>& info) { return std::string(info.param.name); });

// A paste: 600 chats written into Alice's command pipe at once, beyond any
// count of chats the send step could hold back in a fixed table, by each
// road and, with the service's address lists, typed the moment Bob shows
// as reachable (his first chats may be dropped until he knows her address,
// and hold the rest behind them). Bob shows each once, in the order typed,
// and none is told lost.
struct PasteCase {
  const char* name;
  Road road;
  bool rightAfterReachable;
};

class ChatPasteTest : public ChatTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(ChatPasteTest, IsShownOnceInOrder) {
  Host carol(kCarol);
  const PasteCase& c = GetParam();
  if (c.rightAfterReachable) {
    StartService();
    StartHost(m_alice);
    StartHost(m_bob);
    SignIn(m_alice);
    SignIn(m_bob);
    ASSERT_FALSE(m_alice.child.WaitFor("2226 contact list: 1:10002 reachable", kWaitMs).empty())
        << m_alice.child.Output();
  } else if (c.road == Road::kRelayPeer) {
    StartService(false);
    for (Host* h : {&m_alice, &m_bob, &carol}) {
      StartHost(*h);
      SignIn(*h);
    }
    ASSERT_NO_FATAL_FAILURE(RelayThrough(carol));
  } else {
    StartFriends(c.road == Road::kDirect ? 0 : 4, c.road == Road::kServerRelay);
  }
  constexpr int kChats = 600;
  std::string paste;
  for (int i = 0; i < kChats; ++i) paste += "chat 1:10002 short burst-" + std::to_string(i) + ".\n";
  paste.pop_back();
  ASSERT_TRUE(m_alice.child.Send(paste));
  for (int i = 0; i < kChats; ++i) ASSERT_TRUE(AwaitShown(i)) << i << "\n" << m_bob.child.Output();
  int twice = 0;
  for (int i = 0; i < kChats; ++i) twice += ShownTimes(i) > 1;
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(BehindALater(m_bob.child.Output(), "): burst-"), 0) << m_bob.child.Output();
  EXPECT_EQ(m_alice.child.Output().find("zvhost: 2272 "), std::string::npos) << m_alice.child.Output();
  Quit(m_alice);
  Quit(m_bob);
  if (c.road == Road::kRelayPeer && !c.rightAfterReachable) Quit(carol);
}

INSTANTIATE_TEST_SUITE_P(Roads, ChatPasteTest,
                         ::testing::Values(PasteCase{"Direct", Road::kDirect, false},
                                           PasteCase{"RelayPeer", Road::kRelayPeer, false},
                                           PasteCase{"ServerRelay", Road::kServerRelay, false},
                                           PasteCase{"RightAfterReachable", Road::kDirect, true}),
                         [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

// Bob's host ends (a crash: the service still holds his session) while
// Alice's chat goes through the server relay, which passes it on to his
// address and tells her so: when he is back and signed in, the chat is
// shown to him once; she is never told it was lost.
TEST_F(ChatTest, AServerRelayedChatReachesAContactWhoseHostEndedWhenHeIsBack) {
  // With the server's address lists, which give him his contact again at
  // his next sign-in; her chats go through the server relay.
  StartService();
  StartHost(m_alice);
  StartHost(m_bob);
  SignIn(m_alice);
  SignIn(m_bob);
  ASSERT_FALSE(m_bob.child.WaitFor("2231 contact list: addresses of 1:10001", kWaitMs).empty()) << m_bob.child.Output();
  Exchange(m_alice, m_bob);
  ASSERT_EQ(::kill(m_bob.child.Pid(), SIGKILL), 0);
  EXPECT_EQ(m_bob.child.Finish(kWaitMs), 128 + SIGKILL);
  // Set once nothing of his can move her record back to a direct road.
  Befriend(m_alice, m_bob, 4, 1);
  const size_t mark = m_service.Output().size();
  Run(m_alice, "chat 1:10002 short while you were away", "posted");
  const std::string passed = "630702 server relay 1:10001 to 1:10002 (640301): passed on";
  for (int waited = 0; m_service.Output().find(passed, mark) == std::string::npos; waited += 50) {
    ASSERT_LT(waited, kWaitMs) << passed << "\n" << m_service.Output();
    m_service.WaitFor("\x01 nothing", 50);
  }
  Host bob(kBob);
  bob.program = m_bob.program;
  StartHost(bob);
  SignIn(bob);
  const std::string shown = "2236 chat from 1:10001 (19 bytes): while you were away";
  EXPECT_FALSE(bob.child.WaitFor(shown, kWaitMs).empty()) << bob.child.Output() << m_service.Output();
  Run(m_alice, "chat 1:10002 short and now", "posted");
  EXPECT_FALSE(bob.child.WaitFor("): and now", kWaitMs).empty()) << bob.child.Output();
  EXPECT_EQ(bob.child.Output().find(shown), bob.child.Output().rfind(shown)) << bob.child.Output();
  EXPECT_EQ(m_alice.child.Output().find("zvhost: 2272 "), std::string::npos) << m_alice.child.Output();
  Quit(m_alice);
  Quit(bob);
}

// A burst typed the moment Bob shows as reachable, while the road to him is
// still being made (his first chats may be dropped until he knows her
// address, and come again behind the others): Bob shows them in the order
// typed.
TEST_F(ChatTest, ABurstTypedAsSoonAsTheContactIsReachableIsShownInOrder) {
  StartService();
  StartHost(m_alice);
  StartHost(m_bob);
  SignIn(m_alice);
  SignIn(m_bob);
  ASSERT_FALSE(m_alice.child.WaitFor("2226 contact list: 1:10002 reachable", kWaitMs).empty()) << m_alice.child.Output();
  constexpr int kChats = 30;
  for (int i = 0; i < kChats; ++i) ASSERT_TRUE(m_alice.child.Send("chat 1:10002 short burst-" + std::to_string(i) + "."));
  for (int i = 0; i < kChats; ++i) ASSERT_TRUE(AwaitShown(i)) << i << "\n" << m_bob.child.Output();
  EXPECT_EQ(BehindALater(m_bob.child.Output(), "): burst-"), 0) << m_bob.child.Output();
  EXPECT_EQ(m_alice.child.Output().find("zvhost: 2272 "), std::string::npos) << m_alice.child.Output();
  Quit(m_alice);
  Quit(m_bob);
}

// Alice's chat for Bob is caught on its way (her record sends it to a
// socket of this test) and sent to Bob again from six other ports and, with
// a new sequence number, as a chat of her own from a stranger's socket:
// Bob shows none of them and answers none; his own chat to her still goes.
// (The filter's and the session check's cases in detail are the engine's
// tests; this is the check against the real thing.)
TEST_F(ChatTest, ACaughtChatSentAgainFromOtherPortsIsNotShown) {
  constexpr uint32_t kLo = 0x7F000001;
  auto open = [](plat::UdpSocket& s) {
    ASSERT_TRUE(s.Open());
    ASSERT_TRUE(s.SetNonBlocking());
    ASSERT_TRUE(s.Bind(0, kLo));
  };
  plat::UdpSocket catcher;
  open(catcher);
  StartBoth();
  ASSERT_TRUE(m_alice.child.Send("contact 1:10002 " + std::to_string(catcher.LocalPort()) + " 0 0"));
  ASSERT_FALSE(m_alice.child.WaitFor("contact 1:10002", kWaitMs).empty()) << m_alice.child.Output();
  Befriend(m_bob, m_alice, 0, 0);
  ASSERT_TRUE(m_alice.child.Send("chat 1:10002 short caught on the way"));
  std::vector<uint8_t> caught(1500);
  plat::Datagram d;
  for (int waited = 0; waited < kWaitMs; waited += 10) {
    d = catcher.ReceiveFrom(caught.data(), caught.size());
    if (d.length > 0) break;
    plat::SleepMs(10);
  }
  ASSERT_GT(d.length, 0) << m_alice.child.Output();
  caught.resize(size_t(d.length));
  std::vector<std::unique_ptr<plat::UdpSocket>> others;
  for (int i = 0; i < 6; ++i) {
    others.push_back(std::make_unique<plat::UdpSocket>());
    open(*others.back());
    ASSERT_EQ(others.back()->SendTo(kLo, uint16_t(m_bob.port), caught.data(), caught.size()), int(caught.size()));
  }
  std::vector<uint8_t> forged = caught;
  forged[48] ^= 0x5A;  // a new package as far as the filter can tell
  ASSERT_EQ(others[0]->SendTo(kLo, uint16_t(m_bob.port), forged.data(), forged.size()), int(forged.size()));

  // Bob's own chat to her, once her record holds his real address, arrives.
  ASSERT_TRUE(m_alice.child.Send("contact 1:10002 " + std::to_string(m_bob.port) + " 0 0"));
  ASSERT_FALSE(m_alice.child.WaitFor("contact 1:10002 at 127.0.0.1:" + std::to_string(m_bob.port), kWaitMs).empty());
  ASSERT_TRUE(m_bob.child.Send("chat 1:10001 short still here"));
  EXPECT_FALSE(m_alice.child.WaitFor("2236 chat from 1:10002", kWaitMs).empty()) << m_alice.child.Output();
  EXPECT_EQ(m_bob.child.Output().find("zvhost: 2236 "), std::string::npos) << m_bob.child.Output();
  // No acknowledgement went back to any of those sockets.
  uint8_t buf[1500];
  for (auto& o : others) EXPECT_LT(o->ReceiveFrom(buf, sizeof(buf)).length, 0);
  // The refusal is logged when bob's pass gets to it, which a loaded
  // machine may hold back behind his own chat.
  const std::string refused = "CVcoHello::CheckInClientSession() wire code 640301 of 1:10001 from 127.0.0.1:";
  std::string log;
  for (int waited = 0; waited < kWaitMs; waited += 50) {
    plat::ReadFile(m_bob.program + "vevevidav.log", log);
    if (log.find(refused) != std::string::npos) break;
    plat::SleepMs(50);
  }
  EXPECT_NE(log.find(refused), std::string::npos) << log;
  Quit(m_alice);
  Quit(m_bob);
}

// Presence: each host sets its own note, mini-space configuration, user
// document, a mini page, a recommended address and a shortcut of each
// kind, signs in and announces them; the other stores each item and its
// main form is told (2281) of every kind but the user document.
class PresenceTest : public ChatTest {
 protected:
  static std::string Nick(const Host& h) { return h.account.nickname; }
  // These commands answer only when they fail.
  static void SetValues(Host& h) {
    ASSERT_TRUE(h.child.Send("note own " + Nick(h) + " 的说明"));
    ASSERT_TRUE(h.child.Send("minispace own 1002 3 255 7 1 2 3 4 5 0"));
    ASSERT_TRUE(h.child.Send("userdoc own " + std::string(Nick(h) == "alice" ? "3 1200 2 45" : "5 900 1 30")));
  }
  static void AddItems(Host& h, int round) {
    std::string r = std::to_string(round);
    Run(h, "minipage 0 1 " + Nick(h) + " 的页 " + r, "own mini page 0 item 1");
    Run(h, "recommurl http://" + Nick(h) + ".example/" + r + " " + Nick(h) + " 推荐 " + r, "own recommended address");
    Run(h, "shortcut recomm 1 http://video.example/" + Nick(h) + r + " 电影 " + r, "own RecommShortcut");
    Run(h, "shortcut recent 2 http://game.example/" + Nick(h) + r + " 游戏 " + r, "own RecentVisitShortcut");
  }
  // Announces h's presence to other and waits for the kinds to arrive there,
  // in any order, since the mark: by this announce, or by the regular one
  // that setting them set off already.
  static void Announce(Host& h, Host& other, const std::vector<int>& kinds, size_t since) {
    Run(h, std::string("announce ") + other.account.id, "presence announced");
    auto missing = [&] {
      std::vector<int> left;
      for (int kind : kinds)
        if (other.child.Output().find("2281 presence kind " + std::to_string(kind) + " from " + h.account.id + ": ",
                                      since) == std::string::npos)
          left.push_back(kind);
      return left;
    };
    for (uint32_t start = plat::TickCount(); !missing().empty() && plat::TickCount() - start < uint32_t(kWaitMs);)
      other.child.WaitFor("2281 presence kind ", 200);
    EXPECT_EQ(missing(), std::vector<int>{}) << other.child.Output();
  }
  static void ExpectValuesOf(Host& h, const Host& other) {
    ASSERT_TRUE(h.child.Send("presence show"));
    std::string id = other.account.id;
    std::string note = h.child.WaitFor(id + " note ", kWaitMs);
    EXPECT_NE(note.find("note \"" + Nick(other) + " "), std::string::npos) << note << h.child.Output();
    std::string cfg = h.child.WaitFor(id + " mini space", kWaitMs);
    EXPECT_NE(cfg.find("apptype 1002"), std::string::npos) << cfg;
    std::string doc = h.child.WaitFor(id + " user document", kWaitMs);
    EXPECT_NE(doc.find(Nick(other) == "alice" ? "online rank 3 experience 1200, share rank 2 experience 45"
                                              : "online rank 5 experience 900, share rank 1 experience 30"),
              std::string::npos)
        << doc;
  }
  // Signed in at the service either way; server: the two reach each other
  // through its relay, else directly.
  void Exchange(bool server) {
    StartFriends(server ? 4 : 0, server);
    size_t aliceMark = m_alice.child.Output().size(), bobMark = m_bob.child.Output().size();
    for (Host* h : {&m_alice, &m_bob}) {
      Run(*h, "presence open", "presence documents loaded");
      SetValues(*h);
      AddItems(*h, 1);
    }
    Announce(m_alice, m_bob, {1, 2, 3, 9, 50, 51}, bobMark);
    Announce(m_bob, m_alice, {1, 2, 3, 9, 50, 51}, aliceMark);
    if (server) { EXPECT_FALSE(m_service.WaitFor("(640403): passed on", kWaitMs).empty()) << m_service.Output(); }
    for (Host* h : {&m_alice, &m_bob}) Run(*h, std::string("chat ") + (h == &m_alice ? kBob.id : kAlice.id) +
                                                   " short hello", "posted");
    ExpectValuesOf(m_alice, m_bob);
    ExpectValuesOf(m_bob, m_alice);
    Run(m_bob, std::string("prsnitems ") + kAlice.id, "recently visited shortcut of kind 2 http://game.example/alice1");
    EXPECT_FALSE(m_bob.child.WaitFor("has 4 presence items", kWaitMs).empty()) << m_bob.child.Output();
  }
};

TEST_F(PresenceTest, TravelsDirectlyOnTheLan) {
  Exchange(false);
  Quit(m_alice);
  Quit(m_bob);
}

// Items added within a second run ahead of the clock; a host started again
// at once still gives its next item a time later than the saved list's,
// or a contact that has the list's time would never ask for it.
TEST_F(PresenceTest, AnItemAddedRightAfterARestartIsLaterThanTheSavedOnes) {
  StartBoth();
  auto add = [](Host& h, const std::string& url) {
    EXPECT_TRUE(h.child.Send("recommurl " + url + " 推荐"));
    const std::string line = h.child.WaitFor("own recommended address " + url + " at ", kWaitMs);
    EXPECT_FALSE(line.empty()) << h.child.Output();
    return line.empty() ? 0LL : std::stoll(line.substr(line.rfind(" at ") + 4));
  };
  Run(m_alice, "presence open", "presence documents loaded");
  long long saved = 0;
  for (int i = 0; i < 12; ++i) saved = add(m_alice, "http://alice.example/" + std::to_string(i));
  Run(m_alice, "presence save", "presence saved");
  Quit(m_alice);
  Host alice(kAlice);
  alice.program = m_alice.program;
  Launch(alice);
  SignIn(alice);
  Run(alice, "presence open", "presence documents loaded");
  EXPECT_GT(add(alice, "http://alice.example/again"), saved);
  Quit(alice);
  Quit(m_bob);
}

// Alice sends directly (link mode 1), Bob answers through the server relay
// (link mode 4): his acknowledgement comes back by the relay and still ends
// her resends, so the service passes it on once and never a re-sent chat's
// acknowledgement (the first resend would be due within 6 s).
TEST_F(ChatTest, AnAcknowledgementThroughTheRelayEndsTheResendsOfADirectChat) {
  StartBoth();
  Befriend(m_alice, m_bob, 1, 0);
  Befriend(m_bob, m_alice, 4, 1);
  ASSERT_TRUE(m_alice.child.Send("chat 1:10002 short straight to you"));
  EXPECT_FALSE(m_bob.child.WaitFor("2236 chat from 1:10001", kWaitMs).empty()) << m_bob.child.Output();
  const std::string ack = "630701 server relay 1:10002 to 1:10001 (640201): passed on";
  EXPECT_FALSE(m_service.WaitFor(ack, kWaitMs).empty()) << m_service.Output();
  m_service.WaitFor("a line that never comes", 9000);
  const std::string& out = m_service.Output();
  size_t n = 0;
  for (size_t at = out.find(ack); at != std::string::npos; at = out.find(ack, at + 1)) ++n;
  EXPECT_EQ(n, 1u) << out;
  EXPECT_EQ(m_alice.child.Output().find("zvhost: 2272 "), std::string::npos) << m_alice.child.Output();
  Quit(m_alice);
  Quit(m_bob);
}

// After a restart each host has its contact's note, configuration and
// user document from its contacts' presence document; only the list items
// given again travel again.
TEST_F(PresenceTest, TravelsThroughTheServerRelayAndOnlyChangesTravelAfterARestart) {
  Exchange(true);
  for (Host* h : {&m_alice, &m_bob}) {
    Run(*h, "presence save", "presence saved");
    Quit(*h);
  }
  std::string saved;
  ASSERT_TRUE(plat::ReadFile(m_bob.program + "../10002/LinkList.prsn.zv!", saved));
  EXPECT_EQ(std::system(("xmllint --noout '" + m_bob.program + "../10002/LinkList.prsn.zv!'").c_str()), 0);

  Host alice(kAlice), bob(kBob);
  alice.program = m_alice.program;
  bob.program = m_bob.program;
  Launch(alice);
  Launch(bob);
  SignIn(alice);
  SignIn(bob);
  Befriend(alice, bob, 4, 1);
  Befriend(bob, alice, 4, 1);
  for (Host* h : {&alice, &bob}) Run(*h, "presence open", "presence documents loaded");
  ExpectValuesOf(alice, bob);
  ExpectValuesOf(bob, alice);
  size_t aliceMark = alice.child.Output().size(), bobMark = bob.child.Output().size();
  for (Host* h : {&alice, &bob}) AddItems(*h, 2);
  Announce(alice, bob, {2, 9, 50, 51}, bobMark);
  Announce(bob, alice, {2, 9, 50, 51}, aliceMark);
  Run(bob, std::string("chat ") + kAlice.id + " short bye", "posted");
  EXPECT_FALSE(alice.child.WaitFor("2236 chat from", kWaitMs).empty());
  for (Host* h : {&alice, &bob}) {
    EXPECT_EQ(h->child.Output().find("2281 presence kind 1 "), std::string::npos) << h->child.Output();
    EXPECT_EQ(h->child.Output().find("2281 presence kind 3 "), std::string::npos) << h->child.Output();
    Quit(*h);
  }
  EXPECT_EQ(m_service.Output().find("dropped"), std::string::npos) << m_service.Output();
}

// Signed in through the linker, the two add each other, chat through the
// server relay and sign out; started again in the same installs and signed
// in, each has its contact from its link list and the rows of the chat from
// its chat history (the contact's name is the host's or, when the server's
// address list came first, its number). Turning offline keeps the contacts.
TEST_F(ChatTest, ContactsAndChatRowsOutliveASignOut) {
  StartService();
  StartHost(m_alice);
  StartHost(m_bob);
  SignIn(m_alice);
  SignIn(m_bob);
  for (const char* seen : {"600101 sign-in 1:10001", "600101 sign-in 1:10002", "600108 sign-in feedback 1:10001",
                           "600108 sign-in feedback 1:10002"})
    EXPECT_TRUE(m_service.Output().find(seen) != std::string::npos || !m_service.WaitFor(seen, kWaitMs).empty())
        << seen << "\n" << m_service.Output();
  Befriend(m_alice, m_bob, 4, 1);
  Befriend(m_bob, m_alice, 4, 1);
  ASSERT_TRUE(m_alice.child.Send("chat 1:10002 short 你好 bob"));
  ASSERT_FALSE(m_bob.child.WaitFor("2236 chat from 1:10001", kWaitMs).empty()) << m_bob.child.Output();
  for (Host* h : {&m_alice, &m_bob}) {
    ASSERT_TRUE(h->child.Send("signout"));
    ASSERT_FALSE(h->child.WaitFor("2229 account panel", kWaitMs).empty()) << h->child.Output();
    EXPECT_FALSE(m_service.WaitFor(std::string("600502 account sign-out ") + h->account.id, kWaitMs).empty())
        << m_service.Output();
    Quit(*h);
  }

  Host alice(kAlice), bob(kBob);
  alice.program = m_alice.program;
  bob.program = m_bob.program;
  for (Host* h : {&alice, &bob}) {
    StartHost(*h);
    SignIn(*h);
  }
  ASSERT_TRUE(alice.child.Send("contacts"));
  EXPECT_FALSE(alice.child.WaitFor("contacts (1): 1:10002 ", kWaitMs).empty()) << alice.child.Output();
  ASSERT_TRUE(bob.child.Send("contacts"));
  EXPECT_FALSE(bob.child.WaitFor("contacts (1): 1:10001 ", kWaitMs).empty()) << bob.child.Output();
  ASSERT_TRUE(alice.child.Send("history 1:10002"));
  EXPECT_FALSE(alice.child.WaitFor("history to 1:10002: 你好 bob", kWaitMs).empty()) << alice.child.Output();
  ASSERT_TRUE(bob.child.Send("history 1:10001"));
  EXPECT_FALSE(bob.child.WaitFor("history from 1:10001: 你好 bob", kWaitMs).empty()) << bob.child.Output();

  ASSERT_TRUE(bob.child.Send("offline"));
  ASSERT_FALSE(bob.child.WaitFor("2277 account panel: 1:10002 offline", kWaitMs).empty()) << bob.child.Output();
  ASSERT_TRUE(bob.child.Send("contacts"));
  EXPECT_FALSE(bob.child.WaitFor("contacts (1): 1:10001", kWaitMs).empty()) << bob.child.Output();
  Quit(alice);
  Quit(bob);
}

// A host killed during a burst of chats keeps in its chat history the rows
// saved while the burst went on, in order, in a file its store reads;
// started again, it goes on from there.
TEST_F(ChatTest, AKilledHostKeepsTheRowsSavedDuringABurst) {
  StartFriends(0, 0);
  // A save replaces the chat file whole, so every row the file held at some
  // moment before the kill must be there after it, however late the saves
  // under way at the kill come on a loaded machine.
  const std::string chatFile = m_alice.program + "../10001/MsgBox/10001-10002.chat.zv!";
  const auto rowsOnDisk = [&] {
    std::string text;
    size_t n = 0;
    if (!plat::ReadFile(chatFile, text)) return n;
    for (size_t at = text.find("<qelo:msgrow "); at != std::string::npos; at = text.find("<qelo:msgrow ", at + 1)) ++n;
    return n;
  };
  size_t sent = 0;
  const int64_t start = plat::NowMs();
  while (plat::NowMs() - start < 2000 || rowsOnDisk() == 0) {
    ASSERT_LT(plat::NowMs() - start, kWaitMs) << "no row reached the chat file";
    ASSERT_TRUE(m_alice.child.Send("chat 1:10002 short burst-" + std::to_string(sent)));
    ASSERT_FALSE(m_alice.child.WaitFor("chat to 1:10002 (short", kWaitMs).empty()) << m_alice.child.Output();
    ++sent;
    plat::SleepMs(5);  // below the rate the passes carry: every chat finds a block
  }
  const size_t mustHave = rowsOnDisk();
  ASSERT_EQ(::kill(m_alice.child.Pid(), SIGKILL), 0);
  EXPECT_EQ(m_alice.child.Finish(kWaitMs), 128 + SIGKILL);
  ASSERT_GT(mustHave, 0u);

  Host alice(kAlice);
  alice.program = m_alice.program;
  StartHost(alice);
  ASSERT_TRUE(alice.child.Send("history 1:10002"));
  std::string line = alice.child.WaitFor("history of 1:10002: ", kWaitMs);
  size_t rows = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "zvhost: history of 1:10002: %zu rows", &rows), 1) << alice.child.Output();
  EXPECT_GE(rows, mustHave) << "of " << sent << " rows";
  EXPECT_LE(rows, sent);
  for (size_t i = 0; i < rows; ++i) {
    line = alice.child.WaitFor("history to 1:10002: ", kWaitMs);
    ASSERT_EQ(line, "zvhost: history to 1:10002: burst-" + std::to_string(i));
  }
  Quit(alice);
  Quit(m_bob);
}

}  // namespace

