// What a user of the host stand-in sees when something goes wrong: a
// refused sign-in keeps the session it came into, a chat that cannot reach
// its contact is told, texts are cut on whole characters, a history that
// cannot be kept says so. Real zvhost and zvservice processes on loopback.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/hosts.h"

namespace {

using zvtest::kAlice;
using zvtest::kBob;
using zvtest::kWaitMs;

class UserToldTest : public zvtest::HostsTest {
 protected:
  // Both signed in, each other's contact through the server relay.
  void TwoFriends() {
    StartService(false);
    StartHost(m_alice);
    StartHost(m_bob);
    SignIn(m_alice);
    SignIn(m_bob);
    Befriend(m_alice, m_bob, 4, 1);
    Befriend(m_bob, m_alice, 4, 1);
  }

  Host m_alice{kAlice};
  Host m_bob{kBob};
};

TEST_F(UserToldTest, ARefusedLocalSignInKeepsTheSessionAtTheServer) {
  TwoFriends();
  Run(m_alice, "signin local wrong-password", "the sign-in of 1:10001 was refused");
  Run(m_alice, "contacts", "contacts (1): 1:10002");
  Run(m_alice, "chat 1:10002 short still here", "chat to 1:10002");
  EXPECT_FALSE(m_bob.child.WaitFor("2236 chat from 1:10001 (10 bytes): still here", kWaitMs).empty())
      << m_bob.child.Output();
  EXPECT_EQ(m_alice.child.Output().find("2229"), std::string::npos) << m_alice.child.Output();
  EXPECT_EQ(m_service.Output().find("600502"), std::string::npos) << m_service.Output();

  // The right password signs the server session out first.
  Run(m_alice, std::string("signin local ") + kAlice.password, "signed in as 1:10001 without the server");
  EXPECT_NE(m_alice.child.Output().find("2229 account panel: 1:10001 signed out"), std::string::npos)
      << m_alice.child.Output();
  EXPECT_FALSE(m_service.WaitFor("600502 account sign-out 1:10001", kWaitMs).empty()) << m_service.Output();
  Quit(m_alice);
  Quit(m_bob);
}

}  // namespace
