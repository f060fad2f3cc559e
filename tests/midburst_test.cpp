// A burst of chats from Alice to Bob while the process that carries them
// stops halfway: Carol, their relay peer (the server relay is still there),
// the service itself on the server-relay road, or Bob, killed and started
// again in his install. Whatever was under way
// then, every chat is either shown at Bob once or told at Alice once as not
// sent: never both, never twice, never neither. Real zvhost and zvservice
// processes on loopback; Alice's clock ten times as fast, so that her
// resends give up within seconds.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/support/hosts.h"
#include "tests/support/processwaits.h"

namespace {

using zvtest::kAlice;
using zvtest::kBob;
using zvtest::kCarol;
using zvtest::kWaitMs;

constexpr int kChats = 200;

class MidBurstTest : public zvtest::HostsTest {
 protected:
  // How often chat i was shown at Bob and told at Alice.
  struct Fate {
    int shown = 0, told = 0;
  };
  std::vector<Fate> Fates() const {
    std::vector<Fate> fates(kChats);
    Tally(BobShown(), "zvhost: 2236 chat from 1:10001 (", fates, &Fate::shown);
    Tally(m_alice.child.Output(), "zvhost: 2272 send failure to 1:10002 (", fates, &Fate::told);
    return fates;
  }
  static void Tally(const std::string& out, const std::string& head, std::vector<Fate>& fates, int Fate::*field) {
    const std::string text = "): burst-";
    for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
      size_t t = out.find(text, at);
      size_t end = out.find('\n', at);
      if (t == std::string::npos || t > end) continue;
      int i = std::atoi(out.c_str() + t + text.size());
      if (i >= 0 && i < kChats && out.compare(end - 1, 1, ".") == 0) ++(fates[i].*field);
    }
  }
  // The burst's chats a host showed, in the order shown.
  static std::vector<int> ShownOrder(const std::string& out) {
    std::vector<int> order;
    const std::string head = "zvhost: 2236 chat from 1:10001 (", text = "): burst-";
    for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
      const size_t t = out.find(text, at);
      if (t != std::string::npos && t < out.find('\n', at)) order.push_back(std::atoi(out.c_str() + t + text.size()));
    }
    return order;
  }
  // What Bob said, before his kill and since.
  std::string BobShown() const { return m_bob.child.Output() + (m_bobAgain ? m_bobAgain->child.Output() : ""); }
  Host& Bob() { return m_bobAgain ? *m_bobAgain : m_bob; }
  // Until every chat was shown or told, at most a generous while.
  bool AllSettled() {
    const int64_t start = plat::NowMs();
    for (;;) {
      bool all = true;
      for (const Fate& f : Fates()) all = all && (f.shown + f.told) > 0;
      if (all) return true;
      if (plat::NowMs() - start > 2 * kWaitMs) return false;
      m_alice.child.WaitFor("\x01 nothing", 50);
      Bob().child.WaitFor("\x01 nothing", 50);
    }
  }

  enum class Stops { RelayPeer, Service, Receiver };

  // The burst, stopped halfway by what stops.
  void Burst(Stops stops) {
    m_alice.args = {"--time-scale", "10"};
    StartService(false);
    std::vector<Host*> hosts{&m_alice, &m_bob};
    if (stops == Stops::RelayPeer) hosts.push_back(&m_carol);
    for (Host* h : hosts) {
      StartHost(*h);
      SignIn(*h);
    }
    if (stops == Stops::RelayPeer) {
      ASSERT_NO_FATAL_FAILURE(RelayThrough(m_alice, m_bob, m_carol));
    } else {
      const int mode = stops == Stops::Service ? 4 : 0;
      Befriend(m_alice, m_bob, mode, stops == Stops::Service);
      Befriend(m_bob, m_alice, mode, stops == Stops::Service);
    }
    for (int i = 0; i < kChats; ++i) {
      if (i == kChats / 2) {
        if (stops == Stops::RelayPeer) {
          m_carol.child.Send("quit");
          ASSERT_EQ(m_carol.child.Finish(kWaitMs), 0) << m_carol.child.Output();
        } else if (stops == Stops::Service) {
          StopService();
        } else {
          // Killed as a crash would, and started again at once.
          ASSERT_EQ(::kill(m_bob.child.Pid(), SIGKILL), 0);
          EXPECT_EQ(m_bob.child.Finish(kWaitMs), 128 + SIGKILL);
          m_bobAgain = std::make_unique<Host>(kBob);
          m_bobAgain->program = m_bob.program;
          m_bobAgain->askPort = m_bob.port;  // a fixed port, as installs keep
          StartHost(*m_bobAgain);
          ASSERT_EQ(m_bobAgain->port, m_bob.port) << m_bobAgain->child.Output();
          SignIn(*m_bobAgain);
          Befriend(*m_bobAgain, m_alice, 0, 0);
        }
      }
      Run(m_alice, "chat 1:10002 short burst-" + std::to_string(i) + ".", "posted");
    }
    if (!AllSettled()) {
      std::string open;
      const std::vector<Fate> fates = Fates();
      for (int i = 0; i < kChats; ++i)
        if (fates[i].shown + fates[i].told == 0) open += " " + std::to_string(i);
      FAIL() << "neither shown nor told:" << open << "\n" << m_alice.child.Output() << "\n" << BobShown();
    }
    // A kill between Bob's showing a chat and his handing it back to the
    // core (the root README's one exception) shows that chat again: the
    // last one he showed before the kill, and the first after it.
    int atKill = -1;
    if (m_bobAgain) {
      const std::vector<int> before = ShownOrder(m_bob.child.Output()), after = ShownOrder(m_bobAgain->child.Output());
      if (!before.empty() && !after.empty() && before.back() == after.front()) atKill = after.front();
    }
    int both = 0, twice = 0, shown = 0, i = 0;
    for (const Fate& f : Fates()) {
      const int once = i == atKill ? 2 : 1;
      EXPECT_LE(f.shown + f.told, once) << "chat " << i << ": shown " << f.shown << ", told " << f.told;
      both += f.shown > 0 && f.told > 0;
      twice += f.shown > once || f.told > 1;
      shown += f.shown > 0;
      ++i;
    }
    // Both hosts' lines say which copy went when: what a failure needs.
    const std::string said = "\nalice:\n" + m_alice.child.Output() + "\nbob:\n" + m_bob.child.Output() +
                             (m_bobAgain ? "\nbob started again:\n" + m_bobAgain->child.Output() : "");
    EXPECT_EQ(both, 0) << said;
    EXPECT_EQ(twice, 0) << said;
    // Shown in the order sent; told in that order. Across a kill, the chats
    // the killed host took and never showed are lost as on the network,
    // and their resends come behind the later ones already under way: at
    // most 32 (the root README and corehub/protocol/README.md).
    const std::string chatLine = "zvhost: 2236 chat from 1:10001 (";
    if (m_bobAgain) {
      EXPECT_EQ(Behind(m_bob.child.Output(), chatLine), 0) << m_bob.child.Output();
      EXPECT_LE(Behind(m_bobAgain->child.Output(), chatLine), 32) << m_bobAgain->child.Output();
    } else {
      EXPECT_EQ(Behind(BobShown(), chatLine), 0) << BobShown();
    }
    EXPECT_EQ(Behind(m_alice.child.Output(), "zvhost: 2272 send failure to 1:10002 ("), 0) << m_alice.child.Output();
    // With the server relay still there, every chat goes round the stopped
    // relay peer; without the service, none after the stop can go.
    if (stops == Stops::RelayPeer) EXPECT_EQ(shown, kChats);
    if (stops == Stops::Service) EXPECT_LE(shown, kChats / 2);
    Quit(m_alice);
    Quit(Bob());
  }

  // How many of the burst's chats in the lines that start with head come
  // after one of a higher number.
  static int Behind(const std::string& out, const std::string& head) {
    int behind = 0, highest = -1;
    const std::string text = "): burst-";
    for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
      const size_t t = out.find(text, at);
      if (t == std::string::npos || t > out.find('\n', at)) continue;
      const int i = std::atoi(out.c_str() + t + text.size());
      if (i < highest) ++behind;
      highest = std::max(highest, i);
    }
    return behind;
  }

  Host m_alice{kAlice};
  Host m_bob{kBob};
  Host m_carol{kCarol};
  std::unique_ptr<Host> m_bobAgain;
};

TEST_F(MidBurstTest, TheRelayPeerStops) { Burst(Stops::RelayPeer); }
TEST_F(MidBurstTest, TheServiceStops) { Burst(Stops::Service); }
TEST_F(MidBurstTest, TheReceiverIsKilledAndStartedAgain) { Burst(Stops::Receiver); }

}  // namespace
