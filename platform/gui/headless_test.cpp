#include <gtest/gtest.h>

#include "platform/gui/gui_fixture.h"
#include "platform/paint/picture.h"
#include "tests/support/testing.h"

using namespace plat;
using guitest::Desktop;

namespace {

// Desktop 0x3A6EA5: red 165, green 110, blue 58.
Bitmap Argb(int w, int h, uint32_t word) {
  Bitmap b(w, h, PixelFormat::Argb);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Row(y)[x] = word;
  return b;
}

}  // namespace

TEST_F(Desktop, ComposesConstantAlphaAndPremultipliedPixelsAsTheServerDoes) {
  WndHandle opaque = Make({0, 0, 40, 40}, Rgb(255, 0, 0), WS_EX_LAYERED);
  ShowWindow(opaque, SW_SHOWNA);
  SetLayeredWindowAttributes(opaque, 235);
  WndHandle argb = Make({100, 0, 140, 40}, 0, WS_EX_LAYERED);
  ShowWindow(argb, SW_SHOWNA);
  UpdateLayeredWindow(argb, nullptr, Argb(40, 40, 0x80402000u), 255);
  WndHandle faded = Make({200, 0, 240, 40}, 0, WS_EX_LAYERED);
  ShowWindow(faded, SW_SHOWNA);
  UpdateLayeredWindow(faded, nullptr, Argb(40, 40, 0x80402000u), 200);
  WndHandle shaped = Make({300, 0, 340, 40}, Rgb(0, 0, 255));
  SetWindowRgn(shaped, {{0, 0, 10, 10}, {5, 5, 20, 20}});
  ShowWindow(shaped, SW_SHOWNA);
  Drain();
  Bitmap shot = display->Screenshot();
  struct Case {
    int x, y;
    uint32_t color;
  } cases[] = {
      {10, 10, Rgb(248, 9, 5)},    // opaque red at 235
      {110, 10, Rgb(146, 87, 29)},  // alpha 128 at 255
      {210, 10, Rgb(150, 92, 35)},  // alpha 128 at 200
      {315, 15, Rgb(0, 0, 255)},    // inside the second rectangle
      {315, 2, Rgb(165, 110, 58)},  // outside the region
      {500, 500, Rgb(165, 110, 58)},
  };
  for (const Case& c : cases) EXPECT_EQ(ColorOf(shot.Row(c.y)[c.x]), c.color) << c.x << "," << c.y;
  EXPECT_TRUE(WritePng(shot, zvtest::PicturePath("gui-composition.png")));
  // A window over another at a constant alpha shows it through.
  MoveWindow(argb, {0, 0, 40, 40});
  SetWindowPos(argb, HWND_TOP, {}, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  shot = display->Screenshot();
  // 64 + MUL(248, 127) = 64 + 124, 32 + MUL(9, 127) = 32 + 4, 0 + MUL(5, 127) = 2
  EXPECT_EQ(ColorOf(shot.Row(10)[10]), Rgb(188, 36, 2));
}

TEST_F(Desktop, AnOpaqueShapeHidesOnlyWhatItsRegionCovers) {
  // Bottom to top: pixels at alpha 128 of an odd width, partly off the
  // screen; a plain form shaped to its left half; red at a constant 200.
  WndHandle argb = Make({0, 0, 1, 1}, 0, WS_EX_LAYERED);
  ShowWindow(argb, SW_SHOWNA);
  Point at{-3, 0};
  UpdateLayeredWindow(argb, &at, Argb(37, 41, 0x80402000u), 255);
  WndHandle shaped = Make({10, 0, 30, 40}, Rgb(0, 0, 255));
  SetWindowRgn(shaped, {{0, 0, 10, 40}});
  ShowWindow(shaped, SW_SHOWNA);
  WndHandle faded = Make({25, 10, 45, 20}, Rgb(255, 0, 0), WS_EX_LAYERED);
  SetLayeredWindowAttributes(faded, 200);
  ShowWindow(faded, SW_SHOWNA);
  Drain();
  Bitmap shot = display->Screenshot();
  struct Case {
    int x, y;
    uint32_t color;
  } cases[] = {
      {0, 5, Rgb(146, 87, 29)},    // alpha 128 over the desktop
      {15, 5, Rgb(0, 0, 255)},     // the shape hides it
      {19, 39, Rgb(0, 0, 255)},
      {20, 5, Rgb(146, 87, 29)},   // outside the shape it shows
      {33, 40, Rgb(146, 87, 29)},  // its last column and row
      {34, 5, Rgb(165, 110, 58)},
      {5, 41, Rgb(165, 110, 58)},
      {27, 15, Rgb(231, 19, 6)},   // red at 200 over the blended pixels
      {40, 15, Rgb(236, 24, 13)},  // red at 200 over the desktop
      {15, 15, Rgb(0, 0, 255)},
  };
  for (const Case& c : cases) EXPECT_EQ(ColorOf(shot.Row(c.y)[c.x]), c.color) << c.x << "," << c.y;
  // Raised above the shape, the blended pixels show over it.
  SetWindowPos(argb, HWND_TOP, {}, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  shot = display->Screenshot();
  EXPECT_EQ(ColorOf(shot.Row(5)[15]), Rgb(64, 32, 127));  // 64 + 0, 32 + 0, 0 + MUL(255, 127)
}

TEST_F(Desktop, TheNotXorFrameDrawnTwiceLeavesTheScreen) {
  WndHandle form = Make({50, 50, 250, 250}, Rgb(10, 200, 30));
  ShowWindow(form, SW_SHOW);
  Drain();
  Bitmap before = display->Screenshot();
  ScreenNotXorFrame({40, 40, 140, 140}, 2, 0);
  Bitmap once = display->Screenshot();
  EXPECT_EQ(ColorOf(once.Row(40)[40]), Rgb(255 - 165, 255 - 110, 255 - 58));
  EXPECT_EQ(ColorOf(once.Row(100)[41]), Rgb(255 - 165, 255 - 110, 255 - 58));
  EXPECT_EQ(ColorOf(once.Row(100)[42]), Rgb(165, 110, 58));
  EXPECT_EQ(ColorOf(once.Row(100)[100]), Rgb(10, 200, 30));  // inside: untouched
  EXPECT_EQ(ColorOf(once.Row(139)[100]), Rgb(245, 55, 225));
  EXPECT_EQ(ColorOf(once.Row(140)[100]), Rgb(10, 200, 30));
  ScreenNotXorFrame({40, 40, 140, 140}, 2, 0);
  Bitmap twice = display->Screenshot();
  for (int y = 0; y < twice.Height(); y += 7)
    for (int x = 0; x < twice.Width(); x += 3) ASSERT_EQ(twice.Row(y)[x], before.Row(y)[x]) << x << "," << y;
  for (int i = 38; i < 142; ++i) {
    ASSERT_EQ(twice.Row(i)[40], before.Row(i)[40]);
    ASSERT_EQ(twice.Row(40)[i], before.Row(40)[i]);
  }
}

TEST_F(Desktop, HiddenAndMinimisedWindowsLeaveTheDesktop) {
  WndHandle form = Make({0, 0, 100, 100}, Rgb(1, 2, 3));
  ShowWindow(form, SW_SHOW);
  Drain();
  EXPECT_EQ(ColorOf(display->Screenshot().Row(50)[50]), Rgb(1, 2, 3));
  ShowWindow(form, SW_MINIMIZE);
  EXPECT_EQ(ColorOf(display->Screenshot().Row(50)[50]), Rgb(165, 110, 58));
  ShowWindow(form, SW_RESTORE);
  Drain();
  EXPECT_EQ(ColorOf(display->Screenshot().Row(50)[50]), Rgb(1, 2, 3));
  ShowWindow(form, SW_HIDE);
  EXPECT_EQ(ColorOf(display->Screenshot().Row(50)[50]), Rgb(165, 110, 58));
  auto shows = Of(WM_SHOWWINDOW);  // a minimise and restore is no show or hide
  ASSERT_EQ(shows.size(), 2u);
  EXPECT_EQ(shows[0].wParam, 1u);
  EXPECT_EQ(shows[1].wParam, 0u);
}
