// Two signed-in hosts while the service is killed and started again at
// once (a crash and a supervisor's restart): it knows no session of before,
// so each host's next keep-alive goes unanswered; each signs in again within
// seconds of it, never turning offline, and their direct chats go both ways
// all along, none refused.
//
// Two signed-in hosts while the service is away long enough that each
// turns offline and sends its sign-in twice (the first one resent, then
// the retry): when the service comes back on its port, each host keeps the
// session the service kept. Real zvhost and zvservice processes on
// loopback, the hosts' clocks five times as fast: at ten times a host
// stalled for a second on a machine at load 40 misses its sign-in answer.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/hosts.h"
#include "tests/support/processwaits.h"

namespace {

using zvtest::kAlice;
using zvtest::kBob;
using zvtest::kWaitMs;

// Both ends agree within seconds on a quiet machine; a loaded one (the
// suite on two busy cores) may take a few times that, while the fault kept
// them apart for minutes.
constexpr int kSettleMs = 30000;

class ServiceBackTest : public zvtest::HostsTest {
 protected:
  static std::string At(const Host& h) { return "127.0.0.1:" + std::to_string(h.port); }
  // Waits until the output holds the text at or after the place.
  static bool Said(zvtest::Child& c, const std::string& text, size_t from) {
    for (int waited = 0; waited <= kWaitMs; waited += 50) {
      if (c.Output().find(text, from) != std::string::npos) return true;
      c.WaitFor("\x01 nothing", 50);
    }
    return false;
  }
  static bool SaidTwice(zvtest::Child& c, const std::string& text, size_t from) {
    size_t first = Said(c, text, from) ? c.Output().find(text, from) : std::string::npos;
    return first != std::string::npos && Said(c, text, first + 1);
  }

  Host m_alice{kAlice};
  Host m_bob{kBob};
};

TEST_F(ServiceBackTest, BothEndsKeepOneSessionAfterTwoSignInsReachedTheNewService) {
  StartService();
  for (Host* h : {&m_alice, &m_bob}) {
    h->args = {"--time-scale", "5"};
    StartHost(*h);
    SignIn(*h);
  }
  for (auto [h, other] : {std::pair{&m_alice, &m_bob}, std::pair{&m_bob, &m_alice}}) {
    ASSERT_FALSE(h->child.WaitFor("2231 contact list: addresses of " + std::string(other->account.id), kWaitMs).empty())
        << h->child.Output();
    Until(*h, "link " + std::string(other->account.id), "link " + std::string(other->account.id) + ":",
          "public " + At(*other));
  }

  std::map<const Host*, size_t> stopped, resumed;
  for (Host* h : {&m_alice, &m_bob}) stopped[h] = h->child.Output().size();
  StopService();
  // Each sign-in goes unanswered and is sent again, its first copy still
  // being resent, before the service is back.
  for (Host* h : {&m_alice, &m_bob}) {
    size_t from = stopped[h];
    for (const char* step : {"went offline; signing in again at the server in", "signing in again at the server as",
                             "got no answer within 10 s; signing in again at the server in",
                             "signing in again at the server as"}) {
      ASSERT_TRUE(Said(h->child, step, from)) << step << "\n" << h->child.Output();
      from = h->child.Output().find(step, from) + 1;
    }
  }
  for (Host* h : {&m_alice, &m_bob}) resumed[h] = h->child.Output().size();
  ResumeService();
  // Both copies reach the new service, the second ending the first; each
  // host takes both answers, so it ends on the session the service kept,
  // and is given its contact's addresses again. What a host sent on the
  // first session before it took the second comes before the second's
  // sign-in feedback; from there on nothing comes on an ended session.
  std::map<const Host*, size_t> back;
  size_t settled = 0;
  for (auto [h, other] : {std::pair{&m_alice, &m_bob}, std::pair{&m_bob, &m_alice}}) {
    const std::string ended = "ends its earlier session from " + At(*h);
    ASSERT_TRUE(Said(m_service, ended, 0)) << m_service.Output();
    const std::string feedback = std::string("600108 sign-in feedback ") + h->account.id;
    const size_t endedAt = m_service.Output().find(ended);
    ASSERT_TRUE(Said(m_service, feedback, endedAt)) << m_service.Output();
    settled = std::max(settled, m_service.Output().find('\n', m_service.Output().find(feedback, endedAt)));
    ASSERT_TRUE(SaidTwice(h->child, std::string("signed in at the server as ") + h->account.id, resumed[h]))
        << h->child.Output();
    back[h] = h->child.Output().rfind("signed in at the server as");
    ASSERT_TRUE(Said(h->child, "2231 contact list: addresses of " + std::string(other->account.id), back[h]))
        << h->child.Output();
  }

  ChatArrives(m_alice, m_bob, "are you back?", kSettleMs);
  ChatArrives(m_bob, m_alice, "yes, both ways", kSettleMs);
  // Their keep-alives are answered on the sessions they hold, and each has
  // the other's address as the server lists it.
  for (Host* h : {&m_alice, &m_bob})
    EXPECT_FALSE(m_service.WaitFor(std::string("600401 keep-alive ") + h->account.id + ": answered", kWaitMs).empty())
        << m_service.Output();
  for (auto [h, other] : {std::pair{&m_alice, &m_bob}, std::pair{&m_bob, &m_alice}})
    Until(*h, "link " + std::string(other->account.id), "link " + std::string(other->account.id) + ":",
          "public " + At(*other));
  // Nothing comes on a session the service ended while each host's
  // keep-alive is answered twice more.
  for (Host* h : {&m_alice, &m_bob}) {
    const std::string answered = std::string("600401 keep-alive ") + h->account.id + ": answered";
    ASSERT_TRUE(zvtest::Times(m_service, answered, zvtest::CountIn(m_service.Output(), answered) + 2))
        << m_service.Output();
  }
  // A drop is said when it comes, the fourth of a reason on in the next
  // report: only the first report may still count ones from before.
  int droppedNow = 0, reports = 0;
  std::istringstream lines(m_service.Output().substr(settled));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("no session") == std::string::npos) continue;
    bool report = line.rfind("zvservice: dropped in the last", 0) == 0;
    (report ? reports : droppedNow) += 1;
  }
  EXPECT_EQ(droppedNow, 0) << m_service.Output().substr(settled);
  EXPECT_LE(reports, 1) << m_service.Output().substr(settled);
  for (Host* h : {&m_alice, &m_bob}) {
    EXPECT_EQ(h->child.Output().find("2277 account panel: " + std::string(h->account.id) + " offline", back[h]),
              std::string::npos)
        << h->child.Output();
  }
  Quit(m_alice);
  Quit(m_bob);
}

TEST_F(ServiceBackTest, AServiceKilledAndStartedAgainAtOnceIsSignedInAgainWithoutGoingOffline) {
  StartService(false);
  for (Host* h : {&m_alice, &m_bob}) {
    h->args = {"--time-scale", "5"};
    StartHost(*h);
    SignIn(*h);
  }
  Befriend(m_alice, m_bob, 0, 0);
  Befriend(m_bob, m_alice, 0, 0);
  std::map<const Host*, size_t> before;
  for (Host* h : {&m_alice, &m_bob}) before[h] = h->child.Output().size();
  ASSERT_GT(m_service.Pid(), 0);
  ASSERT_EQ(::kill(m_service.Pid(), SIGKILL), 0);
  EXPECT_EQ(m_service.Finish(kWaitMs), 128 + SIGKILL);
  ResumeService();
  // Chats both ways while the hosts find out, each within 10 s.
  for (int round = 0; round < 3; ++round) {
    ChatArrives(m_alice, m_bob, "round " + std::to_string(round) + " from alice", 10000);
    ChatArrives(m_bob, m_alice, "round " + std::to_string(round) + " from bob", 10000);
  }
  // A keep-alive is due every 59 s (12 s at five times) and is given 8 s
  // to be answered: each host is back at the new service within about a
  // minute of the host's time, never having turned offline.
  for (Host* h : {&m_alice, &m_bob}) {
    const std::string in = std::string("600108 sign-in feedback ") + h->account.id;
    ASSERT_TRUE(Said(m_service, in, 0)) << m_service.Output() << "\n" << h->child.Output();
    ASSERT_TRUE(Said(h->child, std::string("signed in at the server as ") + h->account.id, before[h]))
        << h->child.Output();
  }
  ChatArrives(m_alice, m_bob, "after the sign-in", 10000);
  ChatArrives(m_bob, m_alice, "after yours", 10000);
  for (Host* h : {&m_alice, &m_bob}) {
    const std::string out = h->child.Output().substr(before[h]);
    EXPECT_EQ(out.find("2277 account panel: " + std::string(h->account.id) + " offline"), std::string::npos) << out;
    EXPECT_EQ(out.find("is offline"), std::string::npos) << out;
    EXPECT_EQ(out.find("2272 "), std::string::npos) << out;
  }
  // The sessions hold: keep-alives answered on them.
  for (Host* h : {&m_alice, &m_bob})
    EXPECT_FALSE(m_service.WaitFor(std::string("600401 keep-alive ") + h->account.id + ": answered", kWaitMs).empty())
        << m_service.Output();
  Quit(m_alice);
  Quit(m_bob);
}

// The service started anew right after a keep-alive of Alice's was
// answered: her next one is a minute of her clock away (59 s), but a chat
// she sends through the server relay goes unanswered, and she signs in
// again within seconds of it, long before that keep-alive would have told.
TEST_F(ServiceBackTest, AChatThroughTheServerRelayFindsANewServiceWithinSeconds) {
  StartService(false);
  for (Host* h : {&m_alice, &m_bob}) {
    h->args = {"--time-scale", "5"};
    StartHost(*h);
    SignIn(*h);
  }
  Befriend(m_alice, m_bob, 4, 1);
  Befriend(m_bob, m_alice, 4, 1);
  const std::string answered = std::string("600401 keep-alive ") + kAlice.id + ": answered";
  ASSERT_TRUE(Said(m_service, answered, m_service.Output().size())) << m_service.Output();
  ASSERT_EQ(::kill(m_service.Pid(), SIGKILL), 0);
  EXPECT_EQ(m_service.Finish(kWaitMs), 128 + SIGKILL);
  ResumeService();
  const size_t before = m_alice.child.Output().size();
  const std::string text = "are you there";
  Run(m_alice, std::string("chat ") + kBob.id + " short " + text, "posted");
  const std::string heard = "nothing heard from the server for ";
  ASSERT_TRUE(Said(m_alice.child, heard, before)) << m_alice.child.Output();
  std::string out = m_alice.child.Output();
  const size_t at = out.find(heard, before) + heard.size();
  const int silentS = std::atoi(out.c_str() + at);
  EXPECT_LT(silentS, 59) << out;
  ASSERT_TRUE(Said(m_alice.child, std::string("signed in at the server as ") + kAlice.id, at)) << out;
  // Then shown to Bob once he is back, or told lost: one of the two.
  const std::string shown = std::string("2236 chat from ") + kAlice.id + " (13 bytes): " + text;
  const std::string told = std::string("2272 send failure to ") + kBob.id;
  auto wasShown = [&] { return m_bob.child.Output().find(shown) != std::string::npos; };
  auto wasTold = [&] { return m_alice.child.Output().find(told, at) != std::string::npos; };
  for (int waited = 0; waited <= kWaitMs && !wasShown() && !wasTold(); waited += 50)
    m_alice.child.WaitFor("\x01 nothing", 50);
  Quit(m_alice);
  Quit(m_bob);
  EXPECT_NE(wasShown(), wasTold()) << m_alice.child.Output() << "\n" << m_bob.child.Output();
}

}  // namespace
