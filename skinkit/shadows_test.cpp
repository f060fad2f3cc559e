// The layered shadow windows on the headless desktop.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/gui/gui_fixture.h"
#include "platform/paint/picture.h"
#include "skinkit/shadow_fixture.h"
#include "skinkit/shadows.h"
#include "skinkit/skinkit.h"
#include "tests/support/testing.h"

using plat::Bitmap;

namespace {

// A premultiplied pixel of alpha a whose colour channels carry tag.
uint32_t Argb(uint32_t a, uint32_t tag) { return a << 24 | (tag % (a + 1)) << 16 | (a / 2) << 8; }

// The pixel callback is a plain function pointer, so the lambdas passed here cannot capture
// anything.
Bitmap Piece(int w, int h, uint32_t (*pixel)(int x, int y)) {
  Bitmap b(w, h, plat::PixelFormat::Argb);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Row(y)[x] = pixel(x, y);
  return b;
}

// Pieces whose pixels tell where they were drawn: alpha by column along the
// horizontal borders, by row along the vertical ones, one tag a corner.
std::map<std::string, Bitmap> TellingMenuPieces() {
  std::map<std::string, Bitmap> p;
  // The borders start at alpha 30, 35, 40 and 45 and rise by 20 a step, so no alpha occurs in two
  // of them. The top one runs from 30 to 210.
  p.emplace("BorderTp.png", Piece(10, 5, [](int x, int y) { return Argb(30 + 20 * x, y); }));
  p.emplace("BorderBt.png", Piece(10, 5, [](int x, int y) { return Argb(35 + 20 * x, y + 7); }));
  p.emplace("BorderLf.png", Piece(5, 10, [](int x, int y) { return Argb(40 + 20 * y, x); }));
  p.emplace("BorderRt.png", Piece(5, 10, [](int x, int y) { return Argb(45 + 20 * y, x + 3); }));
  // Each corner has one flat alpha from 250 to 253, above the 225 that the borders reach at most.
  p.emplace("CornerLfTp.png", Piece(6, 6, [](int, int) { return Argb(250, 1); }));
  p.emplace("CornerRtTp.png", Piece(6, 6, [](int, int) { return Argb(251, 2); }));
  p.emplace("CornerLfBt.png", Piece(6, 6, [](int, int) { return Argb(252, 3); }));
  p.emplace("CornerRtBt.png", Piece(6, 6, [](int, int) { return Argb(253, 4); }));
  return p;
}

// The alphas do not overlap: 100 to 139 in the top piece, 200 to 209 in the middle and 20 to 59 in
// the bottom. A pixel's alpha therefore tells which piece it came from.
std::map<std::string, Bitmap> TellingBubblePieces() {
  std::map<std::string, Bitmap> p;
  p.emplace("MiniPortalTp.png", Piece(318, 40, [](int, int y) { return Argb(100 + y, 1); }));
  p.emplace("MiniPortalMd.png", Piece(318, 10, [](int, int y) { return Argb(200 + y, 2); }));
  p.emplace("MiniPortalBt.png", Piece(318, 40, [](int, int y) { return Argb(20 + y, 3); }));
  return p;
}

// Gives each test a desktop and an install folder without shadow pieces. A test calls Put before
// the Initial functions, because a form reads its files only when it is constructed.
class Shadows : public guitest::Desktop {
 protected:
  void SetUp() override {
    Desktop::SetUp();
    install = std::make_unique<zvtest::TempInstall>();
    folder = install->install() + "GlobalSkin/";
    ASSERT_TRUE(plat::CreateFolders(folder));
    // Each test lays out the pieces it needs.
    for (const auto& [name, b] : skintest::BuiltShadowPieces()) plat::DeleteFile(folder + name);
  }
  void TearDown() override {
    // The forms go while the desktop still exists, since their destructors destroy windows.
    // Uninitial accepts a form that was never created, so all three can be called after any test.
    ISkinEngine_UninitialMenuShadow();
    ISkinEngine_UninitialMiniPortalShadow();
    ISkinEngine_UninitialChatBriefShadow();
    // The fade test installs a clock local to its body, which must not stay set for the next test.
    plat::SetClock(nullptr);
    Desktop::TearDown();
    install.reset();
  }
  // Files from an earlier Put stay, so a test can lay out menu and bubble pieces one after the
  // other.
  void Put(const std::map<std::string, Bitmap>& pieces) { ASSERT_TRUE(skintest::WritePieces(folder, pieces)); }
  // A piece as the shadow reads it back (PNG keeps colours unpremultiplied).
  Bitmap Read(const std::string& name) {
    // Loaded with the same call as in LoadPieces, so any rounding of the colours is the same and
    // pixels can be compared exactly.
    Bitmap b(1, 1, plat::PixelFormat::Argb);
    EXPECT_TRUE(plat::LoadPngFile(folder + name, b));
    return b;
  }
  static uint32_t Alpha(uint32_t word) { return word >> 24; }

  std::unique_ptr<zvtest::TempInstall> install;
  std::string folder;
};

// Works on Compose alone; the window is never shown. At 100 x 60 the horizontal runs are 88 long
// and the vertical ones 48.
TEST_F(Shadows, MenuShadowTilesItsBordersWithAScaledRemainder) {
  Put(TellingMenuPieces());
  ASSERT_TRUE(ISkinEngine_InitialMenuShadow());
  ASSERT_TRUE(FormQeloToolCSkinMenuShadow->HasPieces());
  // Width 100 with a 10-pixel top piece: 8 whole copies from x = 6 and one
  // squeezed into the 8 pixels left before the right corner.
  const Bitmap out = FormQeloToolCSkinMenuShadow->Compose(100, 60);
  const Bitmap tp = Read("BorderTp.png"), bt = Read("BorderBt.png"), lf = Read("BorderLf.png"),
               rt = Read("BorderRt.png"), rtTp = Read("CornerRtTp.png"), lfBt = Read("CornerLfBt.png"),
               rtBt = Read("CornerRtBt.png");
  // Columns 6 to 85 hold the eight whole copies, so the piece's column repeats every 10 pixels.
  for (int y = 0; y < 5; ++y)
    for (int x = 6; x < 86; ++x) ASSERT_EQ(out.Row(y)[x], tp.Row(y)[(x - 6) % 10]) << x << ", " << y;
  // The squeezed copy rises across its 8 pixels from the piece's first
  // column towards its last one.
  for (int x = 87; x < 94; ++x) EXPECT_GT(Alpha(out.Row(0)[x]), Alpha(out.Row(0)[x - 1])) << x;
  // Ten columns squeezed into 8 pixels cover 1.25 columns each. The ends are therefore only
  // bounded, by the piece's second column (alpha 50) and its ninth (190), which leaves the exact
  // scaling open.
  EXPECT_LE(Alpha(out.Row(0)[86]), Alpha(tp.Row(0)[1]));
  EXPECT_GE(Alpha(out.Row(0)[93]), Alpha(tp.Row(0)[8]));
  for (int x = 94; x < 100; ++x) EXPECT_EQ(out.Row(0)[x], rtTp.Row(0)[x - 94]) << x;
  // Left border from y = 6 (48 rows: four copies and a remainder of 8),
  // the right one five pixels from the edge, the bottom one at H - 5.
  for (int y = 6; y < 46; ++y) {
    // Rows 6 to 45 are the whole copies; the scaled rows 46 to 53 are left out of this comparison.
    ASSERT_EQ(out.Row(y)[0], lf.Row((y - 6) % 10)[0]) << y;
    ASSERT_EQ(out.Row(y)[95], rt.Row((y - 6) % 10)[0]) << y;
  }
  for (int x = 6; x < 86; ++x) ASSERT_EQ(out.Row(55)[x], bt.Row(0)[(x - 6) % 10]) << x;
  // The bottom corners start at H - 6 = 54, one row above the bottom border. The pixel at (99, 59)
  // is the last one of the right corner.
  EXPECT_EQ(out.Row(54)[0], lfBt.Row(0)[0]);
  EXPECT_EQ(out.Row(59)[99], rtBt.Row(5)[5]);
  // Inside the frame the shadow is clear.
  for (int y = 6; y < 54; ++y)
    for (int x = 6; x < 94; ++x) ASSERT_EQ(out.Row(y)[x], 0u) << x << ", " << y;
}

TEST_F(Shadows, MenuShadowIsAtLeast22Square) {
  Put(TellingMenuPieces());
  ASSERT_TRUE(ISkinEngine_InitialMenuShadow());
  // Each side is raised on its own: 0 x 40 becomes 22 x 40. The last case, 23 x 22, has to pass
  // unchanged.
  struct Case {
    int w, h, wantW, wantH;
  } cases[] = {{10, 10, 22, 22}, {0, 40, 22, 40}, {-5, 21, 22, 22}, {23, 22, 23, 22}};
  for (const Case& c : cases) {
    ISkinEngine_MenuShadowShow(300, 200, c.w, c.h);
    Drain();
    EXPECT_EQ(plat::GetWindowRect(FormQeloToolCSkinMenuShadow->Window()),
              (plat::Rect{300, 200, 300 + c.wantW, 200 + c.wantH}))
        << c.w << "x" << c.h;
  }
}

TEST_F(Shadows, BubbleShadowTilesTheMiddleOnlyWhenThereIsRoom) {
  Put(TellingBubblePieces());
  ASSERT_TRUE(ISkinEngine_InitialMiniPortalShadow());
  const Bitmap tp = Read("MiniPortalTp.png"), md = Read("MiniPortalMd.png"), bt = Read("MiniPortalBt.png");
  // Counts rows by their first pixel; only the middle piece reaches an alpha of 200, so scaled
  // rows count as well as whole ones.
  auto middleRows = [&](const Bitmap& out) {
    int n = 0;
    for (int y = 0; y < out.Height(); ++y) n += Alpha(out.Row(y)[0]) >= 200;
    return n;
  };
  // As high as top and bottom: no middle piece at all.
  Bitmap out = FormMiniPortalBubbleShadow->Compose(318, 80);
  // The gap is 80 - 40 - 40 = 0, and Compose tiles only for a gap above zero.
  EXPECT_EQ(middleRows(out), 0);
  for (int y = 0; y < 40; ++y) {
    ASSERT_EQ(out.Row(y)[5], tp.Row(y)[5]) << y;
    ASSERT_EQ(out.Row(40 + y)[5], bt.Row(y)[5]) << y;
  }
  // 25 rows between: two copies and one scaled into 5 rows.
  out = FormMiniPortalBubbleShadow->Compose(318, 105);
  // Two copies of 10 rows plus 5 scaled ones; the bottom piece then starts at row 65.
  EXPECT_EQ(middleRows(out), 25);
  for (int y = 40; y < 60; ++y) ASSERT_EQ(out.Row(y)[100], md.Row((y - 40) % 10)[100]) << y;
  for (int y = 0; y < 40; ++y) ASSERT_EQ(out.Row(65 + y)[100], bt.Row(y)[100]) << y;
  // Lower than top and bottom: the bottom piece overlaps the top one.
  out = FormMiniPortalBubbleShadow->Compose(318, 50);
  // At height 50 the bottom piece covers rows 10 to 49, so row 49 is its row 39, while row 5 still
  // belongs to the top piece alone.
  EXPECT_EQ(out.Row(49)[0], bt.Row(39)[0]);
  EXPECT_EQ(out.Row(5)[0], tp.Row(5)[0]);
}

TEST_F(Shadows, ShowChangeHeightKeepsPlaceAndWidth) {
  Put(TellingBubblePieces());
  ASSERT_TRUE(ISkinEngine_InitialMiniPortalShadow());
  ISkinEngine_MiniPortalShadowShow(120, 90, 318, 200);
  ISkinEngine_MiniPortalShadowShowChangeHeight(130);
  // The right edge stays at 120 + 318 = 438, and the bottom becomes 90 + 130 = 220.
  EXPECT_EQ(plat::GetWindowRect(FormMiniPortalBubbleShadow->Window()), (plat::Rect{120, 90, 438, 220}));
  ISkinEngine_MiniPortalShadowLocate(10, 20);
  // Locate moves the resized window: 10 + 318 = 328 and 20 + 130 = 150.
  EXPECT_EQ(plat::GetWindowRect(FormMiniPortalBubbleShadow->Window()), (plat::Rect{10, 20, 328, 150}));
}

TEST_F(Shadows, FormStyleZeroAndOneRestackOtherValuesDoNothing) {
  Put(TellingMenuPieces());
  Put(TellingBubblePieces());
  ASSERT_TRUE(ISkinEngine_InitialMenuShadow());
  ASSERT_TRUE(ISkinEngine_InitialChatBriefShadow());
  plat::WndHandle menu = FormQeloToolCSkinMenuShadow->Window();
  // A second window gives the stacking order something to change, so an unwanted restack would
  // show in ZOrder.
  plat::WndHandle other = Make({0, 0, 50, 50}, 0x00FF00);
  plat::ShowWindow(other, plat::SW_SHOW);
  ISkinEngine_MenuShadowShow(10, 10, 100, 100);
  auto topmost = [](plat::WndHandle w) { return (plat::GetWindowLong(w, plat::GWL_EXSTYLE) & plat::WS_EX_TOPMOST) != 0; };
  auto zorder = plat::ZOrder();
  ISkinEngine_MenuShadowFormStyle(2);
  ISkinEngine_MenuShadowFormStyle(-1);
  EXPECT_FALSE(topmost(menu));
  EXPECT_EQ(plat::ZOrder(), zorder);
  ISkinEngine_MenuShadowFormStyle(1);
  EXPECT_TRUE(topmost(menu));
  // Activating the other window must not put it above the menu shadow, which is in the topmost
  // band by now.
  plat::SetActiveWindow(other);
  ISkinEngine_MenuShadowDoShow();
  ISkinEngine_MenuShadowLocate(30, 30);
  EXPECT_TRUE(topmost(menu));  // Show, DoShow and Locate keep the style
  EXPECT_EQ(plat::ZOrder().front(), menu);
  zorder = plat::ZOrder();
  // Repeated on a topmost window, because treating 2 like 0 would have gone unnoticed while the
  // window was in the normal band.
  ISkinEngine_MenuShadowFormStyle(2);
  EXPECT_EQ(plat::ZOrder(), zorder);
  ISkinEngine_MenuShadowFormStyle(0);
  EXPECT_FALSE(topmost(menu));
  // This shadow was never shown: the style can be set on a hidden window, and it belongs to one
  // form only.
  ISkinEngine_ChatBriefShadowFormStyle(1);
  EXPECT_TRUE(topmost(FormChatBriefBubbleShadow->Window()));
  ISkinEngine_ChatBriefShadowFormStyle(7);
  EXPECT_TRUE(topmost(FormChatBriefBubbleShadow->Window()));
}

TEST_F(Shadows, AMissingPieceLeavesTheMenuShadowMovingOnly) {
  std::map<std::string, Bitmap> pieces = TellingMenuPieces();
  // One file of eight is enough for LoadPieces to give up the whole set. The bubble pieces are
  // complete, so the fault has to stay with the menu shadow.
  pieces.erase("CornerRtBt.png");
  Put(pieces);
  Put(TellingBubblePieces());
  ASSERT_TRUE(ISkinEngine_InitialMenuShadow());
  ASSERT_TRUE(ISkinEngine_InitialMiniPortalShadow());
  ASSERT_TRUE(ISkinEngine_InitialChatBriefShadow());
  EXPECT_FALSE(FormQeloToolCSkinMenuShadow->HasPieces());
  const Bitmap before = display->Screenshot();
  ISkinEngine_MenuShadowShow(200, 150, 120, 90);
  // DoShow has no pixels to bring back, as the Show before it only moved the window.
  ISkinEngine_MenuShadowDoShow();
  Drain();
  plat::WndHandle menu = FormQeloToolCSkinMenuShadow->Window();
  EXPECT_EQ(plat::GetWindowRect(menu), (plat::Rect{200, 150, 320, 240}));
  EXPECT_FALSE(plat::IsWindowVisible(menu));
  const Bitmap after = display->Screenshot();
  // Compares the whole screen in one go, taking the rows as one block of stride times height
  // bytes.
  EXPECT_EQ(std::memcmp(before.Row(0), after.Row(0), size_t(before.Stride()) * before.Height()), 0);
  // The bubble shadows still draw.
  ISkinEngine_MiniPortalShadowShow(500, 100, 318, 200);
  ISkinEngine_ChatBriefShadowShow(100, 400, 318, 150);
  Drain();
  EXPECT_TRUE(plat::IsWindowVisible(FormMiniPortalBubbleShadow->Window()));
  EXPECT_TRUE(plat::IsWindowVisible(FormChatBriefBubbleShadow->Window()));
  // Column 600, row 110 lies inside the bubble shadow at (500, 100), in its top piece.
  EXPECT_NE(display->Screenshot().Row(110)[600], before.Row(110)[600]);
}

TEST_F(Shadows, HideKeepsTheContentThatDoShowShowsAgain) {
  Put(skintest::BuiltShadowPieces());
  ASSERT_TRUE(ISkinEngine_InitialMenuShadow());
  ASSERT_TRUE(ISkinEngine_InitialMiniPortalShadow());
  // Taken with both forms created but not yet shown, so it also serves as the picture expected
  // after Hide.
  const Bitmap empty = display->Screenshot();
  ISkinEngine_MenuShadowShow(100, 100, 200, 150);
  ISkinEngine_MiniPortalShadowShow(500, 80, 318, 260);
  Drain();
  const Bitmap shown = display->Screenshot();
  ISkinEngine_MenuShadowHide();
  ISkinEngine_MiniPortalShadowHide();
  Drain();
  const Bitmap hidden = display->Screenshot();
  // No size is passed here, so the same picture can come back only from the pixels the windows
  // kept.
  ISkinEngine_MenuShadowDoShow();
  ISkinEngine_MiniPortalShadowDoShow();
  Drain();
  const Bitmap again = display->Screenshot();
  const size_t bytes = size_t(shown.Stride()) * shown.Height();
  EXPECT_EQ(std::memcmp(hidden.Row(0), empty.Row(0), bytes), 0);
  EXPECT_EQ(std::memcmp(again.Row(0), shown.Row(0), bytes), 0);
}

TEST_F(Shadows, AHiddenBubbleShadowFadesInOverQuarterOfASecond) {
  // A clock moved by hand makes the recorded ticks exact instead of dependent on how fast the test
  // runs.
  plat::ManualClock clock;
  plat::SetClock(&clock);
  Put(skintest::BuiltShadowPieces());
  ASSERT_TRUE(ISkinEngine_InitialMenuShadow());
  ASSERT_TRUE(ISkinEngine_InitialMiniPortalShadow());
  plat::WndHandle bubble = FormMiniPortalBubbleShadow->Window();
  // Picks the animations out of all recorded calls. The record is not cleared in between, so the
  // counts below are running totals.
  auto fades = [&] {
    std::vector<plat::GuiCall> out;
    for (const plat::GuiCall& c : plat::RecordedGuiCalls())
      if (c.kind == plat::GuiCall::Animate) out.push_back(c);
    return out;
  };
  clock.Advance(1000);
  ISkinEngine_MiniPortalShadowShow(50, 50, 318, 200);
  ASSERT_EQ(fades().size(), 1u);
  EXPECT_EQ(fades()[0].window, bubble);
  EXPECT_EQ(fades()[0].time, 250u);
  EXPECT_EQ(fades()[0].flags, plat::AW_BLEND);
  EXPECT_EQ(fades()[0].tick, plat::TickCount());
  // Shown already: drawn again without a fade.
  ISkinEngine_MiniPortalShadowShow(60, 60, 318, 220);
  ISkinEngine_MiniPortalShadowShowChangeHeight(240);
  ISkinEngine_MiniPortalShadowDoShow();
  // Still the one fade from the first Show: neither a second Show, a new height nor DoShow
  // animates a visible window.
  EXPECT_EQ(fades().size(), 1u);
  clock.Advance(500);
  ISkinEngine_MiniPortalShadowHide();
  ISkinEngine_MiniPortalShadowDoShow();
  ASSERT_EQ(fades().size(), 2u);
  // Only the Advance(500) lies between the two fades, so their ticks differ by exactly that.
  EXPECT_EQ(fades()[1].tick, fades()[0].tick + 500);
  // Visible through the animation alone, as DoShow makes no ShowWindow call for a bubble.
  EXPECT_TRUE(plat::IsWindowVisible(bubble));
  // The menu shadow never fades.
  ISkinEngine_MenuShadowShow(10, 10, 100, 100);
  ISkinEngine_MenuShadowHide();
  ISkinEngine_MenuShadowDoShow();
  EXPECT_EQ(fades().size(), 2u);
}

TEST_F(Shadows, ShadowsAreToolWindowsThatClicksPassThrough) {
  Put(skintest::BuiltShadowPieces());
  ASSERT_TRUE(ISkinEngine_InitialMenuShadow());
  ASSERT_TRUE(ISkinEngine_InitialMiniPortalShadow());
  // Large enough to lie under both shadows, so it should receive each click they let through.
  plat::WndHandle below = Make({0, 0, 800, 600}, 0xC0C0C0);
  plat::ShowWindow(below, plat::SW_SHOW);
  Drain();
  ISkinEngine_MenuShadowShow(100, 100, 200, 150);
  ISkinEngine_MiniPortalShadowShow(400, 100, 318, 200);
  // Puts the menu shadow in the topmost band, where clicks must pass through it just the same.
  ISkinEngine_MenuShadowFormStyle(1);
  Drain();
  for (plat::WndHandle w : {FormQeloToolCSkinMenuShadow->Window(), FormMiniPortalBubbleShadow->Window()}) {
    EXPECT_TRUE(plat::GetWindowLong(w, plat::GWL_EXSTYLE) & plat::WS_EX_TOOLWINDOW);
    EXPECT_FALSE(display->HasTaskbarTab(w));
  }
  // On the menu shadow's border and on the bubble shadow's solid middle.
  for (plat::Point p : {plat::Point{101, 101}, plat::Point{500, 200}}) {
    // Cleared for each point, so exactly one button press is expected per click.
    log.clear();
    Click(p);
    auto downs = Of(plat::WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u) << p.x << ", " << p.y;
    EXPECT_EQ(downs[0].window, below);
    // The window below starts at (0, 0), so its client coordinates equal the screen point clicked.
    EXPECT_EQ(plat::ParamPoint(downs[0].lParam).x, p.x);
  }
}

TEST_F(Shadows, APictureOfTheThreeShadowsOnADesktop) {
  Put(skintest::BuiltShadowPieces());
  ASSERT_TRUE(ISkinEngine_InitialMenuShadow());
  ASSERT_TRUE(ISkinEngine_InitialMiniPortalShadow());
  ASSERT_TRUE(ISkinEngine_InitialChatBriefShadow());
  // A window under each shadow, as a menu and two bubbles would lie.
  plat::WndHandle menu = Make({106, 106, 294, 244}, 0xF7F0EA);
  // Leaves a margin inside its shadow of 19 pixels on the left, 18 at the top, 23 on the right and
  // 24 at the bottom; the brief window uses the same margins.
  plat::WndHandle portal = Make({519, 98, 795, 434}, 0xFFFFFF);
  plat::WndHandle brief = Make({119, 418, 395, 584}, 0xEDEAE6);
  ISkinEngine_MenuShadowShow(100, 100, 200, 150);
  ISkinEngine_MiniPortalShadowShow(500, 80, 318, 378);
  ISkinEngine_ChatBriefShadowShow(100, 400, 318, 208);
  for (plat::WndHandle w : {menu, portal, brief}) plat::ShowWindow(w, plat::SW_SHOWNA);
  Drain();
  const Bitmap shot = display->Screenshot();
  // The picture is written before the pixel checks, so it is there to look at even when one of
  // them fails.
  ASSERT_TRUE(plat::WritePng(shot, zvtest::PicturePath("skinkit-shadows.png")));
  // The shadow darkens the desktop just outside each window.
  EXPECT_NE(At(shot, 103, 180), At(shot, 50, 180));
  // The mask drops the top byte, so only the colour of the menu window is compared.
  EXPECT_EQ(At(shot, 200, 180), plat::WordOf(0xF7F0EA) & 0xFFFFFF);
}

}  // namespace
