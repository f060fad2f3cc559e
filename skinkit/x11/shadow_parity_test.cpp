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

  // The headless picture first, which the screen is then awaited to show.
  gui::HeadlessDisplay* h = &InstallHeadless();
  ShowShadows();
  std::string mine = zvtest::PicturePath("skinkit-x11-shadows-headless.png");
  ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  HideShadows();

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  ShowShadows();
  ASSERT_TRUE(WaitMapped());
  std::string shot = zvtest::PicturePath("skinkit-x11-shadows-root.png");
  EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("skinkit-x11-shadows-diff.png")));
  HideShadows();
}

namespace {
class BandOnX : public x11test::X11Parity {};
}  // namespace

// The rubber band through the module's overlay (a window a dot): once it
// shows, twice the root window's picture is as before.
TEST_F(BandOnX, TheRubberBandDrawnTwiceLeavesTheScreenAsBefore) {
  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  auto shoot = [](const std::string& name) {
    gui::CurrentDisplay().Flush();
    std::string path = zvtest::PicturePath(name);
    EXPECT_TRUE(StillScreenshot(path));
    return path;
  };
  auto same = [](const std::string& a, const std::string& b) {
    return RunProgram(Which("compare"), {"-metric", "AE", a, b, zvtest::PicturePath("skinkit-x11-band-diff.png")}) ==
           0;
  };
  const std::string before = shoot("skinkit-x11-band-before.png");
  // The compositor takes a while over the many small windows.
  auto settles = [&](const std::string& name, bool asBefore) {
    for (int i = 0; i < 20; ++i)
      if (same(before, shoot(name)) == asBefore) return true;
    return false;
  };
  ISkinEngine_DrawNotXorRect(300, 200, 701, 461);
  EXPECT_TRUE(settles("skinkit-x11-band-once.png", false)) << "the band did not show";
  ISkinEngine_DrawNotXorRect(300, 200, 701, 461);
  EXPECT_TRUE(settles("skinkit-x11-band-twice.png", true)) << "see " << before << " and the band's twice picture";
}
