// The shadow windows shown through the X11 module under Xvfb with a
// compositing manager and on the headless desktop: the screen pictures
// must be equal pixel for pixel.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/gui/x11/x11_fixture.h"
#include "platform/paint/picture.h"
#include "skinkit/shadow_fixture.h"
#include "skinkit/shadows.h"
#include "skinkit/skinkit.h"
#include "tests/support/testing.h"

namespace {

using namespace x11test;

class ShadowsOnX : public x11test::X11Parity {};

// A menu shadow around a menu of about 200 x 150 and a bubble shadow.
void ShowShadows() {
  ASSERT_TRUE(ISkinEngine_InitialMenuShadow());
  ASSERT_TRUE(ISkinEngine_InitialMiniPortalShadow());
  ISkinEngine_MenuShadowShow(194, 144, 212, 162);
  ISkinEngine_MiniPortalShadowShow(600, 120, 318, 340);
  for (int i = 0; i < 5; ++i) ProcessMessages();
  gui::CurrentDisplay().Flush();
}

void HideShadows() {
  ISkinEngine_UninitialMenuShadow();
  ISkinEngine_UninitialMiniPortalShadow();
  ProcessMessages();
}

}  // namespace

TEST_F(ShadowsOnX, TheShadowsLookAlikeThroughTheModuleAndHeadless) {
  zvtest::TempInstall install;
  const std::string folder = install.install() + "GlobalSkin/";
  ASSERT_TRUE(CreateFolder(folder));
  ASSERT_TRUE(skintest::WritePieces(folder, skintest::BuiltShadowPieces()));

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  ShowShadows();
  Pause(1000);
  std::string shot = zvtest::PicturePath("skinkit-x11-shadows-root.png");
  ASSERT_EQ(RunProgram(Which("import"), {"-window", "root", shot}), 0);
  HideShadows();

  auto headless = std::make_unique<gui::HeadlessDisplay>();
  gui::HeadlessDisplay* h = headless.get();
  gui::InstallDisplay(std::move(headless));
  ShowShadows();
  std::string mine = zvtest::PicturePath("skinkit-x11-shadows-headless.png");
  ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  HideShadows();

  // compare's exit status is 0 only when no pixel differs.
  std::string diff = zvtest::PicturePath("skinkit-x11-shadows-diff.png");
  EXPECT_EQ(RunProgram(Which("compare"), {"-metric", "AE", shot, mine, diff}), 0)
      << "the pictures differ; see " << shot << ", " << mine << " and " << diff;
}
