// A real zvhost chatting through a real zvservice's server relay with a
// contact that is no zvhost: a peer built byte by byte from the package
// layouts, which acknowledges each delivery to the server alone and never
// answers its sender. Every chat reaches it once and in order, and the
// sender is told no failure, however long its resends would run.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/hosts.h"
#include "tests/support/serverpeer.h"

namespace {

using zvtest::kAlice;
using zvtest::kBob;
using zvtest::kWaitMs;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

class ServerRelayPeerTest : public zvtest::HostsTest {
 protected:
  Host m_alice{kAlice};
};

TEST_F(ServerRelayPeerTest, APeerThatAcknowledgesOnlyTheDeliveryIsToldNoFailure) {
  constexpr int kBurst = 40;
  m_alice.args = {"--time-scale", "10"};
  StartService(false);
  StartHost(m_alice);
  SignIn(m_alice);
  zvtest::ServerPeer bob(kBob);
  ASSERT_EQ(bob.SignIn(m_servicePort), "");
  // Bob's direct address reads nothing: the server relay is his only road.
  const int nowhere = zvtest::FreeUdpPort();
  Run(m_alice, "contact 1:10002 " + std::to_string(nowhere) + " 4 1", "contact 1:10002");

  std::vector<std::string> sent;
  for (int i = 0; i < kBurst; ++i) {
    sent.push_back("burst " + std::to_string(i));
    Run(m_alice, "chat 1:10002 short " + sent.back(), "posted");
  }
  EXPECT_EQ(bob.Chats(sent.size()), sent);

  // A chat to a port no one reads is told lost after its whole resend
  // time; two of them in a row outlast every resend of the burst.
  Run(m_alice, "contact 1:10003 " + std::to_string(zvtest::FreeUdpPort()) + " 1 0", "contact 1:10003");
  for (const std::string text : {"marker one", "marker two"}) {
    Run(m_alice, "chat 1:10003 short " + text, "posted");
    EXPECT_FALSE(m_alice.child
                     .WaitFor("2272 send failure to 1:10003 (" + std::to_string(text.size()) + " bytes): " + text,
                              kWaitMs)
                     .empty())
        << m_alice.child.Output();
  }
  // Nothing more came after the burst; the service heard an
  // acknowledgement of every delivery.
  EXPECT_EQ(bob.Chats(sent.size(), 0), sent);
  const std::string acks = "630403 acknowledgement from 127.0.0.1:" + std::to_string(bob.Port());
  for (int i = 0; i < kBurst; ++i) ASSERT_FALSE(m_service.WaitFor(acks, kWaitMs).empty()) << i << m_service.Output();
  EXPECT_GT(bob.KeepAlivesAnswered(), 0u);
  EXPECT_EQ(bob.Sent(), (std::set<uint32_t>{600101, 600401, 630403}));
  Run(m_alice, "history 1:10002", "history of 1:10002: " + std::to_string(kBurst) + " rows");
  bob.Stop();
  Quit(m_alice);
  // All it printed, read to its end.
  const std::string out = m_alice.child.Output();
  EXPECT_EQ(Count(out, "2272 send failure to 1:10002"), 0u) << out;
  EXPECT_EQ(Count(out, "2272 "), 2u) << out;
}

}  // namespace
