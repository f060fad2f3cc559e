// Two signed-in hosts while the service is away long enough that each
// turns offline and sends its sign-in twice (the first one resent, then
// the retry): when the service comes back on its port, each host keeps the
// session the service kept. Real zvhost and zvservice processes on
// loopback, the hosts' clocks ten times as fast.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/hosts.h"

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

  Host m_alice{kAlice};
  Host m_bob{kBob};
};

// Off until it holds on a loaded machine: at ten times the clock a host
// stalled for a few seconds misses its keep-alives and goes offline again,
// and a contact's address can stay the LAN one (seen at -j8 under ASan).
// ServiceLoopTest.TheSessionOfTheLastSignInAnswerIsKept keeps the session.
TEST_F(ServiceBackTest, DISABLED_BothEndsKeepOneSessionAfterTwoSignInsReachedTheNewService) {
  StartService();
  for (Host* h : {&m_alice, &m_bob}) {
    h->args = {"--time-scale", "10"};
    StartHost(*h);
    SignIn(*h);
  }
  for (auto [h, other] : {std::pair{&m_alice, &m_bob}, std::pair{&m_bob, &m_alice}}) {
    ASSERT_FALSE(h->child.WaitFor("2231 contact list: addresses of " + std::string(other->account.id), kWaitMs).empty())
        << h->child.Output();
    Until(*h, "link " + std::string(other->account.id), "link " + std::string(other->account.id) + ":",
          "public " + At(*other));
  }

  StopService();
  // Each sign-in goes unanswered and is sent again, its first copy still
  // being resent, before the service is back.
  for (Host* h : {&m_alice, &m_bob}) {
    for (const char* step : {"went offline; signing in again at the server in", "signing in again at the server as",
                             "got no answer within 10 s; signing in again at the server in",
                             "signing in again at the server as"})
      ASSERT_FALSE(h->child.WaitFor(step, kWaitMs).empty()) << step << "\n" << h->child.Output();
  }
  ResumeService();
  std::map<const Host*, size_t> back;
  for (Host* h : {&m_alice, &m_bob}) {
    ASSERT_FALSE(h->child.WaitFor(std::string("signed in at the server as ") + h->account.id, kWaitMs).empty())
        << h->child.Output();
    back[h] = h->child.Output().size();
  }
  EXPECT_FALSE(m_service.WaitFor("600101 sign-in 1:10001", kWaitMs).empty()) << m_service.Output();

  ChatArrives(m_alice, m_bob, "are you back?", kSettleMs);
  ChatArrives(m_bob, m_alice, "yes, both ways", kSettleMs);
  // Their keep-alives are answered on the sessions they hold. (The
  // contact's public address does not always come back as the server lists
  // it: on a loaded machine it can stay the LAN address the peer gave.)
  for (Host* h : {&m_alice, &m_bob})
    EXPECT_FALSE(m_service.WaitFor(std::string("600401 keep-alive ") + h->account.id + ": answered", kWaitMs).empty())
        << m_service.Output();
  for (Host* h : {&m_alice, &m_bob}) {
    EXPECT_EQ(h->child.Output().find("2277 account panel: " + std::string(h->account.id) + " offline", back[h]),
              std::string::npos)
        << h->child.Output();
  }
  Quit(m_alice);
  Quit(m_bob);
}

}  // namespace
