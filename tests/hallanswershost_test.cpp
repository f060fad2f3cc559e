// zvhost answers the hall's mini page requests from its core: the link
// tests' program plays the hall and sends every slot back, so the host's
// answers come back and are printed like the hall's slots.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "tests/support/hosts.h"

namespace zvtest {
namespace {

class HallAnswersHost : public HostsTest {};

TEST_F(HallAnswersHost, TheHallsRequestsAreAnsweredFromTheCore) {
  Host h(kAlice);
  h.program = MakeInstall("echo", 0);
  ASSERT_TRUE(plat::CopyFile(BinDir() + "zvlinkpeer", h.program + "socialhall"));
  ASSERT_EQ(::chmod((h.program + "socialhall").c_str(), 0755), 0);
  ASSERT_NO_FATAL_FAILURE(Launch(h));
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << h.child.Output();
  Run(h, "minispace own 3010 0 0 1000 0 1 2 3 4 0", "own MiniSpaceCfg set at ");
  Run(h, "minipage 0 0 layout 3010 mode 0 第一条", "own mini page 0 item 0 layout 3010 mode 0");
  Run(h, "minipage 2 1 layout 3010 mode 2 第二条", "own mini page 2 item 1 layout 3010 mode 2");

  Run(h, "companion socialhall slot 200006 1:10002 bob", "zvhost: socialhall slot 100006 1:10002");
  Run(h, "companion socialhall slot 200007 1:10002 bob", "zvhost: socialhall slot 100007 1:10002");
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall slot 100007 1:10002", kWaitMs).empty()) << h.child.Output();
  // bob is no contact yet: nothing; then his configuration.
  Run(h, "companion socialhall slot 200008 1:10002 bob", "zvhost: socialhall slot 200008 1:10002");
  Run(h, "contact 1:10002 40000 0 0", "contact 1:10002 at 127.0.0.1:40000");
  Run(h, "minispace 1:10002 1002 0 0 0 3 0 0 0 0 0", "1:10002 MiniSpaceCfg set at ");
  Run(h, "companion socialhall slot 200008 1:10002 bob", "zvhost: socialhall slot 100008 1:10002");
  Quit(h);
  const std::string out = h.child.Output();
  size_t answers = 0;
  for (size_t at = out.find("socialhall slot 100008 "); at != std::string::npos;
       at = out.find("socialhall slot 100008 ", at + 1))
    ++answers;
  EXPECT_EQ(answers, 1u) << out;
}

// The rows this host's chats kept, ten a page, the newest page last.
TEST_F(HallAnswersHost, HistoryPagesComeFromTheContactsChatHistory) {
  StartService(false);
  Host h(kAlice);
  h.program = MakeInstall("history", m_servicePort);
  ASSERT_TRUE(plat::CopyFile(BinDir() + "zvlinkpeer", h.program + "socialhall"));
  ASSERT_EQ(::chmod((h.program + "socialhall").c_str(), 0755), 0);
  ASSERT_NO_FATAL_FAILURE(Launch(h));
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << h.child.Output();
  SignIn(h);
  Run(h, "contact 1:10002 40000 0 0", "contact 1:10002 at 127.0.0.1:40000");
  for (int i = 1; i <= 25; ++i) ASSERT_TRUE(h.child.Send("chat 1:10002 short row " + std::to_string(i)));
  Run(h, "history 1:10002", "history of 1:10002: 25 rows");

  const struct {
    const char* payload;  // command, page
    size_t rows;
  } cases[] = {{"0100000000000000", 5}, {"0000000002000000", 10}, {"0000000009000000", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const std::string asked = "companion socialhall slot 200010 1:10002 bob " + std::string(c.payload);
    Run(h, asked, "zvhost: socialhall slot 200010 1:10002");
    for (size_t i = 0; i < c.rows; ++i)
      ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall slot 100010 1:10002", kWaitMs).empty()) << h.child.Output();
  }
  Quit(h);
  size_t rows = 0;
  const std::string out = h.child.Output();
  for (size_t at = out.find("socialhall slot 100010 "); at != std::string::npos;
       at = out.find("socialhall slot 100010 ", at + 1))
    ++rows;
  EXPECT_EQ(rows, 20u) << out;
}

}  // namespace
}  // namespace zvtest
