// A form of skinned controls (a panel background, corners, tabs and every
// button size in its normal, hot and pressed looks) shown through the X11
// module under Xvfb with a compositing manager and on the headless desktop:
// the screen pictures must be equal pixel for pixel.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/x11/x11_fixture.h"
#include "platform/paint/picture.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "skinkit/buttons_fixture.h"
#include "skinkit/skinkit.h"
#include "tests/support/testing.h"

namespace {

using namespace x11test;

class ButtonsOnX : public x11test::X11Parity {};

// An image control of the form at (x, y) with its paint target.
struct Placed {
  ui::Image* image;
  TSkinPaintTarget target{};
  TSkinPaintTarget origin{};
  Placed(ui::Form* form, int x, int y, int w, int h, uint32_t colour = 0xF5E9DE) : image(new ui::Image(form)) {
    image->SetBounds(x, y, w, h);
    target.X = x;
    target.Y = y;
    target.Colour = static_cast<int32_t>(colour);
    target.Image = image;
  }
};

void Settle() {
  for (int i = 0; i < 10; ++i) ProcessMessages();
  gui::CurrentDisplay().Flush();
}

void BuildSheetForm(ui::Application& app) {
  ui::Form* f = app.CreateForm<ui::Form>();
  const int width = 3 * 210 + 20;
  int height = 50;
  for (const skintest::SheetButton& b : skintest::kSheetButtons) height += b.height + 6;
  f->SetColor(0xF3F0EC);
  f->SetBounds(120, 30, width, height);
  // The window's skin behind everything, its corners and two tabs.
  Placed panel(f, 0, 0, width, height);
  ISkinEngine_PaintPanel4Image(Main, &panel.target);
  const int corners[4][2] = {{0, 0}, {width - 10, 0}, {0, height - 10}, {width - 10, height - 10}};
  for (int c = 0; c < 4; ++c) {
    Placed corner(f, corners[c][0], corners[c][1], 10, 10);
    corner.origin.Y = 22;
    ISkinEngine_PaintCorner(Main, &corner.target, &corner.origin, c);
  }
  Placed tabCold(f, 12, 12, 60, 25), tabSelected(f, 72, 12, 60, 25);
  ISkinEngine_PaintTab(0, tabCold.image, "资料");
  ISkinEngine_PaintTab(1, tabSelected.image, "相册");
  int y = 44;
  for (const skintest::SheetButton& b : skintest::kSheetButtons) {
    for (int look = 0; look < 3; ++look) {
      Placed button(f, 10 + look * 210, y, b.width, b.height);
      skintest::kLooks[look](Main, &button.target, 0, &button.origin, b.group, b.index, b.caption);
    }
    y += b.height + 6;
  }
  f->Show();
}

}  // namespace

TEST_F(ButtonsOnX, TheSkinnedControlsLookAlikeThroughTheModuleAndHeadless) {
  ASSERT_TRUE(ISkinEngine_InitialMain(skintest::BuiltSkinPath().c_str()));
  // The headless picture first, which the screen is then awaited to show.
  gui::HeadlessDisplay* h = &InstallHeadless();
  const std::string mine = zvtest::PicturePath("skinkit-x11-buttons-headless.png");
  {
    ui::Application app;
    BuildSheetForm(app);
    Settle();
    ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  }

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  const std::string shot = zvtest::PicturePath("skinkit-x11-buttons-root.png");
  {
    ui::Application app;
    BuildSheetForm(app);
    Settle();
    ASSERT_TRUE(WaitMapped());
    Settle();
    EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("skinkit-x11-buttons-diff.png")));
  }
  ISkinEngine_UninitialMain();
}
