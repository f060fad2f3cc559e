// The open emoticon picker with a hot cell shown through the X11 module
// under Xvfb with a compositing manager and on the headless desktop: the
// two screen pictures must be equal pixel for pixel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/x11/x11_fixture.h"
#include "platform/paint/picture.h"
#include "platform/ui/application.h"
#include "socialhall/facepicker.h"
#include "tests/support/testing.h"

namespace {

using namespace x11test;

class FacePickerOnX : public x11test::X11Parity {};

void Settle() {
  for (int i = 0; i < 10; ++i) ProcessMessages();
  gui::CurrentDisplay().Flush();
}

std::unique_ptr<hall::TFormToolSelectCustomFace> OpenWithHotCell() {
  auto picker = std::make_unique<hall::TFormToolSelectCustomFace>();
  picker->FrameCustomFaceGrid->Reset(0);
  picker->SetBounds(60, 60, picker->Width(), picker->Height());
  picker->Show();
  Settle();
  // The pointer over cell (2, 4), as the grid hears of it.
  picker->FrameCustomFaceGrid->PaintBoxFaceGridMouseMove(12 + 28 * 4 + 9, 5 + 28 * 2 + 9);
  Settle();
  return picker;
}

}  // namespace

TEST_F(FacePickerOnX, TheOpenPickerWithAHotCellLooksAlikeThroughTheModuleAndHeadless) {
  // The headless picture first, which the screen is then awaited to show.
  gui::HeadlessDisplay* h = &InstallHeadless();
  const std::string mine = zvtest::PicturePath("facepicker-x11-headless.png");
  {
    ui::Application app;
    auto picker = OpenWithHotCell();
    ASSERT_TRUE(plat::IsWindowVisible(picker->Handle())) << "the headless picker closed";
    ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  }

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  const std::string shot = zvtest::PicturePath("facepicker-x11-root.png");
  {
    ui::Application app;
    auto picker = OpenWithHotCell();
    ASSERT_TRUE(WaitMapped());
    Settle();
    ASSERT_TRUE(plat::IsWindowVisible(picker->Handle())) << "the picker closed on the X server";
    EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("facepicker-x11-diff.png")));
  }
}
