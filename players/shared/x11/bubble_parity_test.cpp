// The test bubble with its shadow and the middle group open, shown through
// the X11 module under Xvfb with a compositing manager and on the headless
// desktop: the screen pictures must be equal pixel for pixel, and the X
// window must be override-redirect with its corners cut by the shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "corehub/wiring/lifecycle.h"
#include "platform/files.h"
#include "platform/gui/x11/x11_fixture.h"
#include "platform/paint/picture.h"
#include "players/shared/bubble_fixture.h"
#include "skinkit/shadow_fixture.h"
#include "skinkit/shadows.h"
#include "skinkit/skinkit.h"
#include "tests/support/testing.h"

namespace {

using namespace x11test;

class BubbleOnX : public x11test::X11Parity {
 protected:
  void SetUp() override {
    X11Parity::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    install = std::make_unique<zvtest::TempInstall>();
    install->CopyFromBin({"libsqlagent.so"});
    ASSERT_EQ(VekorBigBang(), 1);
    started = true;
    const std::string skin = install->install() + "GlobalSkin/";
    ASSERT_TRUE(plat::CreateFolders(skin));
    ASSERT_TRUE(skintest::WritePieces(skin, skintest::BuiltShadowPieces()));
  }
  void TearDown() override {
    if (started) VekorCool();
    install.reset();
    X11Parity::TearDown();
  }

  // Shows the bubble at (x, y) with its shadow, opens the middle group and
  // returns the bubble's screen rectangle; Hide undoes all of it.
  plat::Rect Show(int x, int y) {
    ISkinEngine_InitialMain((install->install() + "no-skin.jpg").c_str());
    EXPECT_TRUE(ISkinEngine_InitialMiniPortalShadow());
    EXPECT_TRUE(ISkinEngine_InitialMenuShadow());
    app = std::make_unique<ui::Application>();
    bubble = new bubbletest::TTestBubble;
    bubble->SetExStyle(bubble->ExStyle() | plat::WS_EX_TOOLWINDOW);
    bubble->ShowWithShadow(x, y);
    // The middle group opens on a rank list, the way its bar click does.
    auto* item = new TMiniPortalMsgItem;
    item->kind = 6;
    item->record.nBodyKind = 1;
    std::strcpy(item->record.szProvider, "unknown");
    for (int e = 5; e < 10; ++e) {
      const std::string title = "第" + std::to_string(e + 1) + "名";
      std::memcpy(reinterpret_cast<char*>(&item->record) + 1728 + 136 * e, title.c_str(), title.size() + 1);
    }
    bubble->groups[1]->items.push_back(item);
    bubble->groups[1]->expanded = 1;
    bubble->frames[1]->ExpandGroup();
    for (int i = 0; i < 5; ++i) ProcessMessages();
    gui::CurrentDisplay().Flush();
    return plat::GetWindowRect(bubble->Handle());
  }
  void Hide() {
    delete bubble;
    bubble = nullptr;
    ISkinEngine_UninitialMenuShadow();
    ISkinEngine_UninitialMiniPortalShadow();
    ISkinEngine_UninitialMain();
    app.reset();
    ProcessMessages();
  }

  std::unique_ptr<zvtest::TempInstall> install;
  bool started = false;
  std::unique_ptr<ui::Application> app;
  bubbletest::TTestBubble* bubble = nullptr;
};

// The X window of the size and place given, from the root's children.
std::string WindowAt(const plat::Rect& r) {
  const std::string id = XWindowAt(r);
  if (id.empty())
    ADD_FAILURE() << "no window " << r.Width() << "x" << r.Height() << "+" << r.left << "+" << r.top << " in\n"
                  << Output(Which("xwininfo"), {"-root", "-children"});
  return id;
}

}  // namespace

TEST_F(BubbleOnX, TheOpenBubbleLooksAlikeAndIsAnOverrideRedirectWindowWithCutCorners) {
  const int x = 600, y = 240;
  // The headless picture first, which the screen is then awaited to show.
  gui::HeadlessDisplay* h = &InstallHeadless();
  const plat::Rect there = Show(x, y);
  ASSERT_GT(there.Height(), 100) << "the middle group did not open";
  const plat::Bitmap screen = h->Screenshot();
  const std::string mine = zvtest::PicturePath("playershared-x11-bubble-headless.png");
  ASSERT_TRUE(WritePng(screen, mine));
  Hide();

  // The corner pixels show what lies behind (here the shadow), not the
  // bubble's outer frame that starts two pixels in.
  const uint32_t frame = screen.Pixel(x + 2, y) & 0xFFFFFF;
  for (plat::Point corner : {plat::Point{x, y}, plat::Point{x + there.Width() - 1, y},
                             plat::Point{x, y + there.Height() - 1},
                             plat::Point{x + there.Width() - 1, y + there.Height() - 1}})
    EXPECT_NE(screen.Pixel(corner.x, corner.y) & 0xFFFFFF, frame) << corner.x << "," << corner.y;

  std::string why;
  ASSERT_NE(InstallX11(&why), nullptr) << why;
  const plat::Rect onX = Show(x, y);
  EXPECT_EQ(onX, there);
  ASSERT_TRUE(WaitMapped());
  const std::string shot = zvtest::PicturePath("playershared-x11-bubble-root.png");
  EXPECT_TRUE(ScreenshotLike(shot, mine, zvtest::PicturePath("playershared-x11-bubble-diff.png")));

  const std::string id = WindowAt(onX);
  ASSERT_FALSE(id.empty());
  const std::string info = Output(Which("xwininfo"), {"-id", id});
  EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
  // The shape is the region cut at creation, which the opened group does
  // not rebuild: its extents are the creation size.
  plat::Rect cut;
  for (const plat::Rect& r : bubble->CreationRegion())
    cut = {std::min(cut.left, r.left), std::min(cut.top, r.top), std::max(cut.right, r.right), std::max(cut.bottom, r.bottom)};
  ASSERT_EQ(cut, plat::Rect(0, 0, 296, 100));
  const std::string shape = Output(Which("xwininfo"), {"-shape", "-id", id});
  std::ostringstream extents;
  extents << "Window shape extents:  " << cut.Width() << "x" << cut.Height() << "+0+0";
  EXPECT_NE(shape.find(extents.str()), std::string::npos) << shape;
  Hide();
}
