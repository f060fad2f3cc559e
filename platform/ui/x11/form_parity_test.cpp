// The toolkit's form shown through the X11 module under Xvfb with a
// compositing manager equals its headless picture pixel for pixel, and a
// click through the server reaches the same control at the same point.
#include <gtest/gtest.h>

#include "platform/gui/x11/x11_fixture.h"
#include "platform/paint/picture.h"
#include "platform/paint/textengine.h"
#include "platform/ui/ui_scene.h"
#include "tests/support/testing.h"

using namespace plat;
using namespace x11test;

namespace {

struct Pressed {
  bool seen = false;
  int x = -1, y = -1;
};

void Watch(uitest::Scene& s, Pressed& p) {
  s.box->OnMouseDown = [&p](ui::Control&, ui::MouseButton, ui::ShiftState, int x, int y) {
    p.seen = true;
    p.x = x;
    p.y = y;
  };
}

void Settle() {
  for (int i = 0; i < 10; ++i) ProcessMessages();
  gui::CurrentDisplay().Flush();
}

}  // namespace

TEST_F(X11Parity, AToolkitFormLooksAndClicksAlikeThroughTheModuleAndHeadless) {
  TextEngine::SetFontFolder(zvtest::BinDir() + "fonts/");
  // The headless picture first, which the screen is then awaited to show.
  gui::HeadlessDisplay* h = &InstallHeadless();
  std::string mine = zvtest::PicturePath("ui-x11-headless.png");
  {
    ui::Application app;
    uitest::BuildScene(app, false);
    Settle();
    ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  }

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  std::string shot = zvtest::PicturePath("ui-x11-root.png");
  Point click;
  Pressed onX;
  {
    ui::Application app;
    uitest::Scene s = uitest::BuildScene(app, false);
    Watch(s, onX);
    Settle();
    ASSERT_TRUE(WaitMapped());
    Settle();
    EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("ui-x11-diff.png")));
    click = s.box->ClientToScreen({37, 41});
    ASSERT_EQ(RunProgram(Which("xdotool"), {"mousemove", std::to_string(click.x), std::to_string(click.y), "click", "1"}), 0);
    for (int i = 0; i < 100 && !onX.seen; ++i) {
      ProcessMessages();
      Pause(20);
    }
  }
  ASSERT_TRUE(onX.seen);
  EXPECT_EQ(onX.x, 37);
  EXPECT_EQ(onX.y, 41);
}
