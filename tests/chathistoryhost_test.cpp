// zvhost and the built hall on its headless desktop: a chat window's
// history tab shows the last page of the contact's stored chat and the
// previous-page button brings the page before it, as the host pages them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/files.h"
#include "platform/paint/picture.h"
#include "tests/support/hosts.h"

namespace zvtest {
namespace {

// The first chat window stands at 5 % of the 1280 x 770 work area; its
// history tab and the page bar's previous-page button, in the window.
constexpr int kWindowLeft = 64, kWindowTop = 38;
constexpr int kHistoryTabX = 472, kHistoryTabY = 101;
constexpr int kPrevPageX = 527, kPrevPageY = 536;
// The history view's text area in the window (its scroll bar left out),
// and the page number box's text.
constexpr int kViewLeft = 411, kViewTop = 113, kViewRight = 660, kViewBottom = 520;
constexpr int kPageBoxLeft = 558, kPageBoxTop = 532, kPageBoxRight = 586, kPageBoxBottom = 546;

class ChatHistoryHost : public HostsTest {
 protected:
  // Lines of text in the history view and the right end of its ink.
  struct ViewInk {
    int lines = 0, right = 0;
    std::vector<uint32_t> pageBox;
  };
  static ViewInk InkOf(const plat::Bitmap& shot) {
    ViewInk ink;
    bool inLine = false;
    for (int y = kViewTop; y < kViewBottom; ++y) {
      bool any = false;
      for (int x = kViewLeft; x < kViewRight; ++x) {
        const uint32_t p = shot.Pixel(kWindowLeft + x, kWindowTop + y);
        if ((p & 0xFF) < 160 || (p >> 8 & 0xFF) < 160 || (p >> 16 & 0xFF) < 160) {
          any = true;
          ink.right = std::max(ink.right, x);
        }
      }
      if (any && !inLine) ++ink.lines;
      inLine = any;
    }
    for (int y = kPageBoxTop; y < kPageBoxBottom; ++y)
      for (int x = kPageBoxLeft; x < kPageBoxRight; ++x) ink.pageBox.push_back(shot.Pixel(kWindowLeft + x, kWindowTop + y));
    return ink;
  }
  // Pictures of the hall's desktop until the view shows that many lines.
  ViewInk ShotUntil(Host& h, const std::string& pictures, int lines) {
    ViewInk ink;
    for (int tries = 0; tries < 100; ++tries) {
      Run(h, "desk socialhall shot", "zvhost: desk socialhall shot asked (pid ");
      const std::string path = pictures + "/socialhall-" + std::to_string(++m_shots) + ".png";
      plat::Bitmap shot(0, 0);
      for (int waited = 0; waited < kWaitMs && !plat::LoadPngFile(path, shot); waited += 50) plat::SleepMs(50);
      if (shot.Empty()) break;
      ink = InkOf(shot);
      if (ink.lines == lines) {
        plat::CopyFile(path, PicturePath("chat-history-host-" + std::to_string(lines) + ".png"));
        return ink;
      }
    }
    ADD_FAILURE() << "the history view shows " << ink.lines << " lines, not " << lines << "\n" << h.child.Output();
    return ink;
  }
  int m_shots = 0;
};

TEST_F(ChatHistoryHost, TheHistoryTabShowsTheLastPageAndPreviousBringsThePageBefore) {
  StartService(false);
  Host h(kAlice);
  h.program = MakeInstall("hall", m_servicePort);
  ASSERT_TRUE(plat::CopyFile(BinDir() + "socialhall", h.program + "socialhall"));
  ASSERT_EQ(::chmod((h.program + "socialhall").c_str(), 0755), 0);
  CopyPictureFoldersTo(m_install.install() + "hall/");
  const std::string pictures = m_install.install() + "hall/desktop";
  ASSERT_TRUE(plat::CreateFolder(pictures));
  ::setenv("ZV_PICTURES", pictures.c_str(), 1);  // for zvhost and so for the hall
  Launch(h);
  ::unsetenv("ZV_PICTURES");
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << h.child.Output();
  SignIn(h);
  Run(h, "contact 1:10002 40000 0 0", "contact 1:10002 at 127.0.0.1:40000");
  // Page 2 (rows 11-20) is wider than the rows' headers, pages 1 and 3 are not.
  for (int i = 1; i <= 25; ++i) {
    const std::string text = i > 10 && i <= 20 ? "row " + std::to_string(i) + " of the second page, a long one" : "r";
    ASSERT_TRUE(h.child.Send("chat 1:10002 " + text));
  }
  Run(h, "history 1:10002", "history of 1:10002: 25 rows");
  Run(h, "companion socialhall slot 100000 1:10002 bob", "zvhost: socialhall slot 100000 written");
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall slot 200013 1:10002", kWaitMs).empty()) << h.child.Output();

  const auto click = [&](int x, int y) {
    const std::string at = std::to_string(kWindowLeft + x) + " " + std::to_string(kWindowTop + y);
    const std::string said = std::to_string(kWindowLeft + x) + "," + std::to_string(kWindowTop + y);
    Run(h, "desk socialhall click " + at, "zvhost: desk socialhall click " + said + " sent");
  };
  click(kHistoryTabX, kHistoryTabY);
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall slot 200010 1:10002", kWaitMs).empty()) << h.child.Output();
  // The last page: five rows of a header and a text each.
  const ViewInk last = ShotUntil(h, pictures, 10);

  click(kPrevPageX, kPrevPageY);
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall slot 200010 1:10002", kWaitMs).empty()) << h.child.Output();
  const ViewInk before = ShotUntil(h, pictures, 20);
  EXPECT_GT(before.right, last.right + 30);
  EXPECT_NE(before.pageBox, last.pageBox);  // "3" became "2"
  Quit(h);
}

}  // namespace
}  // namespace zvtest
