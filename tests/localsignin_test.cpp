// A sign-in on this machine, without the server: an account signed in at
// the service stand-in with "remember" opens after a restart with its
// password and no other; one signed in without it, or never on this
// machine, does not, and the host says why. Its sign-out sends nothing to
// the server. Every wait polls with a generous deadline.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "tests/support/hosts.h"

namespace {

using zvtest::kAlice;
using zvtest::kBob;
using zvtest::kWaitMs;

class LocalSignInTest : public zvtest::HostsTest {
 protected:
  // Signed in at the server (remembered or not), signed out, ended.
  void AtTheServer(Host& h, bool remember) {
    StartHost(h);
    Run(h, std::string("signin server ") + h.account.password + (remember ? " remember" : ""),
        "2224 account panel: " + std::string(h.account.id) + " signed in");
    // The server's address list follows the sign-in; signed out before it
    // came, it would find no contact list to go to.
    const std::string listed = "2231 contact list: addresses of";
    EXPECT_TRUE(h.child.Output().find(listed) != std::string::npos || !h.child.WaitFor(listed, kWaitMs).empty())
        << h.child.Output();
    Run(h, "signout", "2229 account panel");
    Quit(h);
  }
  static void ExpectRefused(Host& h, const std::string& id, const std::string& password, const std::string& why) {
    Run(h, "signin local " + password, "2224 sign-in splash: " + id + " result 98, success 0");
    Run(h, "passes", "passes");  // the reason is told right after the splash
    EXPECT_NE(h.child.Output().find("the sign-in of " + id + " on this machine was refused: " + why),
              std::string::npos)
        << h.child.Output();
  }
};

TEST_F(LocalSignInTest, ARememberedAccountOpensAfterARestartWithItsPasswordOnly) {
  StartService();
  Host alice(kAlice), bob(kBob);
  AtTheServer(alice, true);
  AtTheServer(bob, false);

  // Never remembered: the check was not kept on disk.
  Host bob2(kBob);
  bob2.program = bob.program;
  StartHost(bob2);
  ExpectRefused(bob2, kBob.id, kBob.password, "no remembered check for this account");
  Quit(bob2);

  Host alice2(kAlice);
  alice2.program = alice.program;
  StartHost(alice2);
  ExpectRefused(alice2, kAlice.id, "alice-wrong", "wrong password");
  Run(alice2, "account 1:10003 carol", "account 1:10003 (carol)");
  ExpectRefused(alice2, "1:10003", "carol-demo", "no remembered check for this account");
  Run(alice2, "account 1:10001 alice", "account 1:10001 (alice)");
  Run(alice2, "signin local alice-demo", "2224 sign-in splash: 1:10001 result 98, success 1");
  // The panel is told before or after the splash.
  const std::string panel = "2224 account panel: 1:10001 signed in";
  EXPECT_TRUE(alice2.child.Output().find(panel) != std::string::npos || !alice2.child.WaitFor(panel, kWaitMs).empty())
      << alice2.child.Output();
  Run(alice2, "signout", "2229 account panel");
  Run(alice2, "passes", "passes");
  Quit(alice2);
  std::string log;
  ASSERT_TRUE(plat::ReadFile(alice2.program + "vevevidav.log", log));
  // Nothing for the server: no sign-out package tried.
  EXPECT_EQ(log.find("600502"), std::string::npos) << log;
  EXPECT_EQ(log.find("sendto()"), std::string::npos) << log;
  for (const char* password : {kAlice.password, "alice-wrong", "carol-demo"})
    EXPECT_EQ(alice2.child.Output().find(password), std::string::npos) << password;
}

}  // namespace
