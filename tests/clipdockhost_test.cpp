// The host takes web clips: zvhost loads the dock, clipsender posts a page
// and a selection from another process, and the host shows the callbacks.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "tests/support/child.h"
#include "tests/support/processwaits.h"
#include "tests/support/testing.h"
#include "webclip/shareagent/shareagent.h"

namespace {

TEST(ClipDockHost, ShowsPageAndSelectionClipsAndLetsGoAtTheEnd) {
  zvtest::TempInstall install;
  install.CopyFromBin({"libcorehub.so", "libpageparse.so", "libsqlagent.so", "libzvplatform.so", "libclipdock.so"});
  const std::string page = "<p>" + std::string(95, 'x') + "</p>\na\nb\nc\nd\n\n\n\n";
  const std::string selection = "选中的 text";  // UTF-8 in the file; 11 bytes of GBK
  ASSERT_TRUE(plat::WriteFile(install.install() + "page.html", page));
  ASSERT_TRUE(plat::WriteFile(install.install() + "sel.txt", plat::GbkToUtf8(selection)));

  zvtest::Child host;
  ASSERT_TRUE(host.Start(zvtest::BinDir() + "zvhost", {"--program-folder", install.program(), "--commands", "--quiet",
                                                      "--udp-port", std::to_string(zvtest::FreeUdpPort())}));
  ASSERT_FALSE(host.WaitFor("ready for commands").empty()) << host.Output();
  ASSERT_TRUE(host.Send("clipdock"));
  ASSERT_FALSE(host.WaitFor("clip dock registered (InitWebDigestDock gave 1)").empty()) << host.Output();

  const std::string sender = zvtest::BinDir() + "clipsender";
  const std::string title = plat::GbkToUtf8("标题");
  {
    zvtest::Child c;
    ASSERT_TRUE(c.Start(sender, {"page", "http://a.example/", title, install.install() + "page.html"}));
    EXPECT_EQ(c.Finish(20000), 0) << c.Output();
  }
  const std::string digest = std::to_string(95 + 1 + 8 + 1);
  EXPECT_FALSE(host.WaitFor("zvhost: clip 2 17 4 " + digest + " url \"http://a.example/\" title \"" + title +
                            "\" body \"xxxx").empty())
      << host.Output();
  EXPECT_FALSE(host.WaitFor("zvhost: clip 1 17 4 " + std::to_string(page.size()) + " ").empty()) << host.Output();
  {
    zvtest::Child c;
    ASSERT_TRUE(
        c.Start(sender, {"sel", "http://a.example/", title, install.install() + "sel.txt", install.install() + "page.html"}));
    EXPECT_EQ(c.Finish(20000), 0) << c.Output();
  }
  EXPECT_FALSE(host.WaitFor("zvhost: clip 3 17 4 11 url").empty()) << host.Output();
  EXPECT_NE(host.Output().find("body \"" + plat::GbkToUtf8(selection) + "\""), std::string::npos) << host.Output();
  EXPECT_FALSE(host.WaitFor("zvhost: clip 1 17 4 " + std::to_string(page.size()) + " ").empty()) << host.Output();

  ASSERT_TRUE(host.Send("quit"));
  EXPECT_EQ(host.Finish(), 0) << host.Output();
  struct Quiet : shareagent::CShareAgentListener {
    int32_t OnMessage(shareagent::ShareAgentMsg&, uint32_t, shareagent::ShareAgentMsg*) override { return 0; }
  } listener;
  shareagent::CShareAgent next(u"MV_SNIPVANE_OBJ", "MV_SNIPVANE_RECVER", &listener);
  EXPECT_EQ(next.RegisterResult(), 0);
}

// Another process takes the share agent's lock and posts the receiver's
// window on and on: the host goes on answering its command lines and
// running its passes, and takes the clip queued under the lock once it is
// let go.
TEST(ClipDockHost, AHolderOfTheLockStallsNothingAndItsClipFollowsTheRelease) {
  zvtest::TempInstall install;
  install.CopyFromBin({"libcorehub.so", "libpageparse.so", "libsqlagent.so", "libzvplatform.so", "libclipdock.so"});
  const std::string page = "<p>held</p>";
  ASSERT_TRUE(plat::WriteFile(install.install() + "page.html", page));
  zvtest::Child host;
  ASSERT_TRUE(host.Start(zvtest::BinDir() + "zvhost", {"--program-folder", install.program(), "--commands", "--quiet",
                                                      "--udp-port", std::to_string(zvtest::FreeUdpPort())}));
  ASSERT_FALSE(host.WaitFor("ready for commands").empty()) << host.Output();
  ASSERT_TRUE(host.Send("clipdock"));
  ASSERT_FALSE(host.WaitFor("clip dock registered (InitWebDigestDock gave 1)").empty()) << host.Output();

  // The core's passes have begun (they come at its own pace after the start).
  for (int waited = 0; zvtest::PassesSoFar(host) == 0 && waited < zvtest::kWaitMs; waited += 100) plat::SleepMs(100);
  ASSERT_GT(zvtest::PassesSoFar(host), 0u) << host.Output();

  zvtest::Child holder;
  ASSERT_TRUE(holder.Start(zvtest::BinDir() + "clipsender",
                           {"holdpost", "http://h.example/", "held", install.install() + "page.html"}));
  ASSERT_FALSE(holder.WaitFor("holding, posted to ", 20000).empty()) << holder.Output();
  // The holder's first post is at the host before its line: a line sent
  // now is answered as if no one held the lock. A window that waited for
  // the holder would answer it only after the agent's bound of 2 s; half a
  // second is where a typed command starts to feel stuck.
  const int64_t sent = plat::NowMs();
  ASSERT_TRUE(host.Send("clipdock"));
  ASSERT_FALSE(host.WaitFor("clip dock registered", 10000).empty()) << host.Output();
  EXPECT_LE(plat::NowMs() - sent, 500);
  // Each post waited two seconds for the lock on the host's main thread:
  // a line took longer than the posts came.
  const unsigned before = zvtest::PassesSoFar(host);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(host.Send("clipdock"));
    ASSERT_FALSE(host.WaitFor("clip dock registered", 10000).empty()) << host.Output();
  }
  // The passes go on (polled, with a deadline, at the core's pace).
  unsigned later = before;
  for (int waited = 0; later <= before && waited < zvtest::kWaitMs; waited += 100) {
    plat::SleepMs(100);
    later = zvtest::PassesSoFar(host);
  }
  EXPECT_GT(later, before) << host.Output();
  EXPECT_EQ(host.Output().find("zvhost: clip 1 "), std::string::npos) << host.Output();

  ASSERT_TRUE(holder.Send("go"));
  ASSERT_FALSE(holder.WaitFor("released after ", 20000).empty()) << holder.Output();
  EXPECT_EQ(holder.Finish(20000), 0) << holder.Output();
  const std::string clip = "zvhost: clip 1 17 4 " + std::to_string(page.size()) + " url \"http://h.example/\"";
  EXPECT_FALSE(host.WaitFor(clip).empty()) << host.Output();
  EXPECT_EQ(zvtest::CountIn(host.Output(), "zvhost: clip 1 "), 1) << host.Output();
  ASSERT_TRUE(host.Send("quit"));
  EXPECT_EQ(host.Finish(), 0) << host.Output();
}

}  // namespace
