// zvhost's desk commands on its companions' headless desktops: the picture
// of the real socialhall, and input to a window program (zvdeskpeer) that
// stands in for socialhall and tells what reaches its controls.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/bitmap.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/gui/headless.h"
#include "platform/paint/picture.h"
#include "tests/support/hosts.h"

namespace zvtest {
namespace {

class DeskCommands : public HostsTest {
 protected:
  // An install with socialhall (the built one, or the given program under
  // its name), the pinned fonts and the picture folders.
  std::string MakeDeskInstall(const std::string& name, const std::string& hall) {
    std::string program = MakeInstall(name, 0);
    EXPECT_TRUE(plat::CopyFile(BinDir() + hall, program + "socialhall"));
    EXPECT_EQ(::chmod((program + "socialhall").c_str(), 0755), 0);
    CopyPictureFoldersTo(m_install.install() + name + "/");
    return program;
  }
  // The peer's line, before or after the host's answer that was waited for.
  static bool Seen(Host& h, const std::string& line) {
    return h.child.Output().find(line) != std::string::npos || !h.child.WaitFor(line, kWaitMs).empty();
  }
};

TEST_F(DeskCommands, ShotWritesTheHallsDesktopUnderItsPictureFolder) {
  Host h(kAlice);
  h.program = MakeDeskInstall("shot", "socialhall");
  std::string pictures = m_install.install() + "shot/desktop";
  ASSERT_TRUE(plat::CreateFolder(pictures));
  ::setenv("ZV_PICTURES", pictures.c_str(), 1);  // for zvhost and so for its companions
  Launch(h);
  ::unsetenv("ZV_PICTURES");
  ASSERT_TRUE(Seen(h, "zvhost: socialhall handshake (pid ")) << h.child.Output();
  Run(h, "desk socialhall shot", "zvhost: desk socialhall shot asked (pid ");
  // Written at its loop's next turn; read once it is whole.
  plat::Bitmap shot(0, 0);
  std::string path = pictures + "/socialhall-1.png";
  for (int waited = 0; waited < kWaitMs && !plat::LoadPngFile(path, shot); waited += 50) plat::SleepMs(50);
  ASSERT_FALSE(shot.Empty()) << path << "\n" << h.child.Output();
  EXPECT_EQ(shot.Width(), 1280);
  EXPECT_EQ(shot.Height(), 800);
  // The hall shows no window of its own until the host opens one.
  EXPECT_EQ(shot.Row(400)[640] & 0xFFFFFF, plat::WordOf(plat::gui::kDesktopColor) & 0xFFFFFF);
  Run(h, "desk socialhall click 640 400", "zvhost: desk socialhall click 640,400 sent");
  Quit(h);
  EXPECT_NE(h.child.Output().find("zvhost: socialhall ended with 0"), std::string::npos) << h.child.Output();
}

TEST_F(DeskCommands, InputReachesTheCompanionsControlsAndBadCommandsAreTold) {
  Host h(kAlice);
  h.program = MakeDeskInstall("input", "zvdeskpeer");
  Launch(h);
  // The peer writes to the host's standard output.
  ASSERT_TRUE(Seen(h, "peer: ready pid")) << h.child.Output();
  Run(h, "desk socialhall click 115 117", "zvhost: desk socialhall click 115,117 sent");
  EXPECT_TRUE(Seen(h, "peer: button down at 5,7")) << h.child.Output();
  Run(h, "desk socialhall click 130 160", "zvhost: desk socialhall click 130,160 sent");
  Run(h, "desk socialhall type " + plat::GbkToUtf8("ab 中文"), "zvhost: desk socialhall type (5 characters) sent");
  std::string typed = plat::GbkToUtf8("peer: edit text ab 中文");
  EXPECT_TRUE(Seen(h, typed)) << h.child.Output();
  Run(h, "desk socialhall key ctrl+Return", "zvhost: desk socialhall key ctrl+Return sent");
  EXPECT_TRUE(Seen(h, "peer: key 0x0D ctrl 1")) << h.child.Output();

  struct Case {
    const char* command;
    const char* answer;
  } bad[] = {
      {"desk nobody shot", "zvhost: desk nobody: nobody does not run here"},
      {"desk httptasks key Return", "zvhost: desk httptasks: httptasks does not run here"},
      // Without ZV_PICTURES the program has no handler: the signal would end it.
      {"desk socialhall shot", "zvhost: desk socialhall shot: socialhall takes no pictures"},
      {"desk socialhall click 1280 5", "zvhost: desk socialhall click: X Y, a point on the screen of 1280 x 800"},
      {"desk socialhall click 5", "zvhost: desk socialhall click: X Y"},
      {"desk socialhall click -1 5", "zvhost: desk socialhall click: X Y"},
      {"desk socialhall click 5 5 5", "zvhost: desk socialhall click: X Y"},
      {"desk socialhall key F13", "zvhost: desk socialhall key: no key F13"},
      {"desk socialhall type a\tb", "zvhost: desk socialhall type: control characters go as keys"},
      {"desk socialhall type", "zvhost: desk socialhall type: desk PROGRAM shot"},
      {"desk socialhall wave", "zvhost: desk PROGRAM shot"},
      {"desk", "zvhost: desk PROGRAM shot"},
  };
  for (const Case& c : bad) Run(h, c.command, c.answer);
  // The peer lives on and took nothing of those.
  Run(h, "desk socialhall key Left", "zvhost: desk socialhall key Left sent");
  EXPECT_TRUE(Seen(h, "peer: key 0x25 ctrl 0")) << h.child.Output();
  EXPECT_EQ(h.child.Output().find("peer: edit text", h.child.Output().find(typed) + 1), std::string::npos)
      << h.child.Output();
  Run(h, "desk socialhall key Escape", "zvhost: desk socialhall key Escape sent");  // ends it
  Quit(h);
  EXPECT_NE(h.child.Output().find("zvhost: socialhall ended with 0"), std::string::npos) << h.child.Output();
}

TEST_F(DeskCommands, UnderX11TheCompanionsGoToTheXDisplayAndDeskIsRefused) {
  Host h(kAlice);
  h.program = MakeDeskInstall("x11", "zvdeskpeer");
  h.args = {"--display=x11"};
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  ::unsetenv("DISPLAY");
  Launch(h);
  if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
  Run(h, "desk socialhall shot", "zvhost: desk socialhall: the companions show on the X display (--display=x11)");
  // The peer took ZV_DISPLAY=x11 from the host: with no X display to open
  // it ends at its first window, before it is ready.
  Quit(h);
  EXPECT_NE(h.child.Output().find("zvhost: socialhall ended with 1"), std::string::npos) << h.child.Output();
  EXPECT_EQ(h.child.Output().find("peer: ready"), std::string::npos) << h.child.Output();
}

}  // namespace
}  // namespace zvtest
