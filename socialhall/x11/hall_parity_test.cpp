// The hall's skinned forms (each box kind, the open sixteen-font menu, the
// splash) shown through the X11 module under Xvfb with a compositing
// manager and on the headless desktop: the screen pictures must be equal
// pixel for pixel. Then a drag of a box's title by xdotool lands where the
// headless drag puts it, with no band left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/gui/x11/x11_fixture.h"
#include "platform/paint/picture.h"
#include "platform/ui/application.h"
#include "platform/ui/timer.h"
#include "skinkit/buttons_fixture.h"
#include "skinkit/skinkit.h"
#include "socialhall/hall.h"
#include "socialhall/hallforms.h"
#include "tests/support/testing.h"

namespace {

using namespace x11test;

class HallOnX : public x11test::X11Parity {};

void Settle() {
  for (int i = 0; i < 10; ++i) ProcessMessages();
  gui::CurrentDisplay().Flush();
}

struct Scene {
  std::unique_ptr<hall::TFormExMessageBox> boxes[3];
  std::unique_ptr<hall::TFormQeloToolDropdownList> menu;
  std::unique_ptr<hall::TFormToolMsgSplash> splash;
  int32_t selection = -1;
};

void Build(Scene& s) {
  const uint32_t kinds[3] = {0, 1, 5};
  for (int i = 0; i < 3; ++i) {
    s.boxes[i] = std::make_unique<hall::TFormExMessageBox>();
    s.boxes[i]->SetCaptionText("注意");
    s.boxes[i]->SetKind(kinds[i], "系统皮肤文件丢失，请重新安装MV。");
    s.boxes[i]->SetBounds(40, 40 + i * 180, s.boxes[i]->Width(), s.boxes[i]->Height());
    s.boxes[i]->ShowNoActivate();
  }
  s.menu = std::make_unique<hall::TFormQeloToolDropdownList>();
  s.menu->Setup(0, false, 16, 140, &s.selection, nullptr);
  for (int i = 0; i < 16; ++i) s.menu->AddItem(std::to_string(i), "字体 Font " + std::to_string(i), -1);
  s.menu->Relayout();
  s.menu->SetBounds(480, 40, s.menu->Width(), s.menu->Height());
  s.menu->ShowNoActivate();
  s.splash = std::make_unique<hall::TFormToolMsgSplash>();
  hall::ShowSplash(800, 400, "您的震屏太频繁了");
}

}  // namespace

TEST_F(HallOnX, TheBoxesMenuAndSplashLookAlikeThroughTheModuleAndHeadless) {
  ASSERT_TRUE(ISkinEngine_InitialMain(skintest::BuiltSkinPath().c_str()));
  plat::Bitmap icons[4] = {hall::MsgBoxIcon(0), hall::MsgBoxIcon(1), hall::MsgBoxIcon(2), hall::BrandMarkPicture(16)};
  hall::SetMsgBoxIcons({&icons[0], &icons[1], &icons[2], &icons[3]});
  // The headless picture first, which the screen is then awaited to show.
  gui::HeadlessDisplay* h = &InstallHeadless();
  const std::string mine = zvtest::PicturePath("hall-x11-headless.png");
  {
    ui::Application app;
    Scene s;
    Build(s);
    Settle();
    ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  }

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  const std::string shot = zvtest::PicturePath("hall-x11-root.png");
  {
    ui::Application app;
    Scene s;
    Build(s);
    Settle();
    ASSERT_TRUE(WaitMapped());
    Settle();
    EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("hall-x11-diff.png")));
  }
  hall::SetMsgBoxIcons({});
  ISkinEngine_UninitialMain();
}

TEST_F(HallOnX, ADragByXdotoolLandsWhereTheHeadlessOneDoesAndCloseGivesCancel) {
  ASSERT_TRUE(ISkinEngine_InitialMain(skintest::BuiltSkinPath().c_str()));
  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  const std::string xdotool = Which("xdotool");
  ASSERT_FALSE(xdotool.empty());
  const std::string shot = zvtest::PicturePath("hall-x11-drag-root.png");
  int result = -1;
  plat::Rect landed{};
  std::atomic<bool> moved{false};
  std::atomic<int64_t> clickedAt{0};
  {
    ui::Application app;
    hall::TFormExMessageBox box;
    box.SetKind(1, "x");
    box.SetBounds(200, 200, box.Width(), box.Height());
    std::thread person;
    box.OnShow = [&](ui::Control&) {
      person = std::thread([&] {
        auto pixel = [&](int x, int y) {
          const std::string at = std::to_string(x) + "," + std::to_string(y);
          return Output(Which("convert"), {shot, "-format", "%[pixel:p{" + at + "}]", "info:"});
        };
        // The box on the screen before the hand takes its title.
        for (int i = 0; i < 100; ++i) {
          StillScreenshot(shot);
          if (pixel(205, 215) != pixel(5, 5)) break;
          Pause(100);
        }
        RunProgram(xdotool, {"mousemove", "300", "210", "sleep", "0.2", "mousedown", "1", "sleep", "0.2", "mousemove",
                             "360", "230", "sleep", "0.2", "mousemove", "420", "250", "sleep", "0.2", "mouseup", "1"});
        // A loaded machine may take its time over the drag: the picture
        // waits for the box's loop to have moved it.
        for (int i = 0; i < 300 && !moved; ++i) Pause(100);
        // and for the compositor to have shown it there: where the box was
        // the desktop shows again.
        for (int i = 0; i < 50; ++i) {
          StillScreenshot(shot);
          if (pixel(205, 215) == pixel(5, 5)) break;
          Pause(200);
        }
        // The closing button "关 闭" of the moved box.
        RunProgram(xdotool, {"mousemove", std::to_string(320 + 2 + 265 + 10), std::to_string(240 + 2 + 113 + 6 + 10),
                             "sleep", "0.2", "click", "1"});
        clickedAt = plat::NowMs();
      });
    };
    // A box the clicks missed ends the loop instead of waiting for ever.
    ui::Timer failsafe;
    failsafe.SetInterval(200);
    failsafe.SetOnTimer([&](ui::Timer&) {
      if (box.Left() == 320 && box.Top() == 240) moved = true;
      if (clickedAt && plat::NowMs() - clickedAt > 30000) box.ModalResult = ui::mrAbort;
    });
    result = box.ShowBox();
    landed = box.BoundsRect();
    person.join();
  }
  EXPECT_EQ(result, ui::mrCancel);
  EXPECT_EQ(landed.left, 320);
  EXPECT_EQ(landed.top, 240);

  // The same drag on the headless desktop: the same place, no band left.
  gui::HeadlessDisplay* h = &InstallHeadless();
  const std::string mine = zvtest::PicturePath("hall-x11-drag-headless.png");
  {
    ui::Application app;
    hall::TFormExMessageBox box;
    box.SetKind(1, "x");
    box.SetBounds(200, 200, box.Width(), box.Height());
    box.Show();
    Settle();
    h->InjectMouse(gui::PointerAction::Move, {300, 210});
    h->InjectMouse(gui::PointerAction::LeftDown, {300, 210});
    h->InjectMouse(gui::PointerAction::Move, {360, 230});
    h->InjectMouse(gui::PointerAction::Move, {420, 250});
    h->InjectMouse(gui::PointerAction::LeftUp, {420, 250});
    Settle();
    EXPECT_EQ(box.Left(), 320);
    EXPECT_EQ(box.Top(), 240);
    ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  }
  ISkinEngine_UninitialMain();
  const std::string diff = zvtest::PicturePath("hall-x11-drag-diff.png");
  EXPECT_TRUE(SamePictures(shot, mine, diff));
}
