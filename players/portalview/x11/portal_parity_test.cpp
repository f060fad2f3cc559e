// A group-buy portal bubble over its menu shadow, shown through the X11
// module under Xvfb with a compositing manager and on the headless
// desktop: the two screen pictures must be equal pixel for pixel; and the
// pointer that entered it, moved off in steps (xdotool), leaves it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <string>

#include "common/pictures/pictures.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/wiring/lifecycle.h"
#include "platform/gui/x11/x11_fixture.h"
#include "platform/paint/paint_fixture.h"
#include "platform/paint/picture.h"
#include "platform/ui/application.h"
#include "players/portalview/portalbubbles.h"
#include "players/portalview/portalview.h"
#include "skinkit/skinkit.h"
#include "tests/support/testing.h"

namespace {

using namespace x11test;

class PortalOnX : public x11test::X11Parity {
 protected:
  void SetUp() override {
    X11Parity::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    (void)painttest::kPinnedFonts;
    install = std::make_unique<zvtest::TempInstall>();
    install->CopyFromBin({"libsqlagent.so"});
    ASSERT_EQ(VekorBigBang(), 1);
    started = true;
  }
  void TearDown() override {
    if (started) VekorCool();
    install.reset();
    X11Parity::TearDown();
  }

  // The bubble of a portal the core holds at (x, y) over its menu shadow;
  // its screen rectangle; the host's hide timer, when given, is the one it
  // switches. Hide undoes all of it.
  plat::Rect Show(int x, int y, HostBubbleTimer* timer = nullptr) {
    EXPECT_TRUE(ISkinEngine_InitialMain((install->install() + "GlobalSkin/" + zv::pictures::kSkinNames[3]).c_str()));
    EXPECT_TRUE(ISkinEngine_InitialMenuShadow());
    app = std::make_unique<ui::Application>();
    EXPECT_TRUE(IPortalDoc_Initial());
    const uint8_t md5[16] = {3};
    EXPECT_TRUE(IPtResEnv_AddPortalRes(3, md5, "", "www.nuomi.com", "团购频道", "http://www.nuomi.com/", 1));
    const int32_t anchor[4] = {x - 200, y, x - 10, y + 20};
    IPortalDoc_BubbleInitial(0, anchor);
    ISkinEngine_MenuShadowShow(x - 4, y - 4, 300 + 8, 100 + 8);
    IPortalDoc_BubbleLocate(0, x, y);
    IPortalDoc_BubbleShow(0, timer);
    for (int i = 0; i < 5; ++i) ProcessMessages();
    gui::CurrentDisplay().Flush();
    return plat::GetWindowRect(PortalBubble(kPortalGroupBuy)->Handle());
  }
  void Hide() {
    IPortalDoc_Uninitial();
    IPtResEnv_ClearAllPortalRes();
    ISkinEngine_UninitialMenuShadow();
    ISkinEngine_UninitialMain();
    app.reset();
    ProcessMessages();
  }

  std::unique_ptr<zvtest::TempInstall> install;
  bool started = false;
  std::unique_ptr<ui::Application> app;
};

}  // namespace

TEST_F(PortalOnX, TheBubbleOverItsMenuShadowLooksAlike) {
  const int x = 500, y = 300;
  // The headless picture first, which the screen is then awaited to show.
  gui::HeadlessDisplay* h = &InstallHeadless();
  const plat::Rect headless = Show(x, y);
  EXPECT_EQ(headless, plat::Rect(x, y, x + 300, y + 100));
  const std::string mine = zvtest::PicturePath("portalview-x11-headless.png");
  ASSERT_TRUE(WritePng(h->Screenshot(), mine));
  Hide();

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  EXPECT_EQ(Show(x, y), headless);
  const std::string shot = zvtest::PicturePath("portalview-x11-root.png");
  EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("portalview-x11-diff.png")));
  Hide();
}

// Moved off the bubble in steps onto the desktop, where none of the
// program's windows are and so none of its moves arrive but through the
// capture the bubble holds, the pointer that entered it leaves it: the
// host's timer runs, which takes the bubble down; back on it, the timer
// stops again.
TEST_F(PortalOnX, ThePointerMovedOffOntoTheDesktopLeavesTheBubble) {
  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  ui::Timer hostTimer;
  EXPECT_EQ(Show(500, 300, &hostTimer), plat::Rect(500, 300, 800, 400));
  TFormPortalDocBubble* bubble = PortalBubble(kPortalGroupBuy);
  ASSERT_TRUE(bubble->HoldsCapture());
  // The host's timer runs as the pointer leaves the anchor for the bubble.
  auto onTheBubble = [&] {
    hostTimer.SetEnabled(true);
    return PointerThrough({{650, 350}}) && LoopUntil([&] { return !hostTimer.Enabled(); });
  };
  ASSERT_TRUE(onTheBubble()) << "the bubble did not hear the pointer come";
  struct Exit {
    const char* way;
    std::vector<plat::Point> steps;  // from the bubble outwards, the last on the desktop
  };
  const Exit exits[] = {
      {"to the right", {{780, 350}, {830, 350}, {900, 360}, {1100, 380}}},
      {"downwards", {{650, 390}, {650, 430}, {660, 560}, {680, 760}}},
      {"upwards, over the shadow's edge", {{650, 305}, {650, 297}, {660, 200}, {670, 20}}},
      {"to the left, below the anchor", {{520, 380}, {480, 380}, {300, 400}, {60, 420}}},
  };
  for (const Exit& e : exits) {
    SCOPED_TRACE(e.way);
    ASSERT_TRUE(PointerThrough(e.steps));
    EXPECT_TRUE(LoopUntil([&] { return hostTimer.Enabled(); })) << "the bubble did not hear the pointer leave";
    ASSERT_TRUE(onTheBubble()) << "back on the bubble, the host's timer still runs";
  }
  Hide();
}
