/*
 * Checks the pictures that zv::pictures makes, first in the test's own process and then as files
 * written by the zvpictures program. The in-process cases call a maker and compare size, format
 * and pixels with given values, or with rules such as symmetry, steady ramps and matching seams.
 * The PictureProgram cases share one run of the program into a temporary folder; they compare its
 * output byte for byte with the folders beside the test binaries, and read it back through
 * ImageMagick. Several cases outside that fixture also read the built folders, so the build has to
 * have filled them before these tests run.
 */
#include "common/pictures/pictures.h"
#include "common/pictures/emoticons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paint/picture.h"
#include "tests/support/testing.h"

namespace pic = zv::pictures;

namespace {

// A mask's value is taken from its blue channel alone; red and green are not looked at.
int V(const plat::Bitmap& b, int x, int y) { return plat::BlueOf(b.Pixel(x, y)); }
// Reads the top byte of the stored word, which is an alpha value only in an Argb picture.
// ShadowPieces asserts that format for its pieces before it calls this.
int Alpha(const plat::Bitmap& b, int x, int y) { return static_cast<int>(b.Row(y)[x] >> 24); }

// One mask's profile from top to bottom. The rows must rise, starting at 0 and ending at height -
// 1, because the test interpolates between neighbours and would leave rows outside the list
// unchecked.
struct RowCase {
  int type, width, height;
  std::vector<std::pair<int, int>> rows;  // row: value, as the masks are given
};

// Given rows must match exactly in every column; the rows between them are derived from the two
// nearest given rows and may be off by rounding.
TEST(WindowMasks, RowProfilesExactAtTheirRowsLinearBetween) {
  const RowCase cases[] = {
      {0, 10, 400, {{0, 2}, {7, 32}, {23, 131}, {30, 152}, {44, 220}, {49, 236}, {399, 255}}},
      {1, 10, 30, {{0, 229}, {15, 229}, {29, 229}}},
      {2, 10, 33, {{0, 247}, {1, 229}, {17, 165}, {32, 227}}},
      {3, 10, 30, {{0, 255}, {29, 141}}},
      {4, 10, 30, {{0, 141}, {1, 253}, {29, 141}}},
      {5, 10, 700, {{0, 2}, {6, 27}, {27, 151}, {699, 236}}},
      {6, 10, 600, {{0, 2}, {5, 22}, {19, 113}, {27, 153}, {115, 162}, {116, 255}, {138, 255}, {139, 0},
                    {241, 43}, {482, 202}, {599, 255}}},
      {7, 10, 600, {{0, 2}, {6, 28}, {20, 118}, {27, 153}, {86, 159}, {87, 255}, {109, 255}, {110, 0},
                    {210, 39}, {479, 205}, {599, 255}}},
      {8, 10, 240, {{0, 2}, {12, 64}, {82, 141}, {104, 236}, {239, 255}}},
      {9, 10, 410, {{0, 228}, {29, 228}, {30, 0}, {46, 20}, {93, 113}, {113, 140}, {140, 228}, {409, 255}}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE("window type " + std::to_string(c.type));
    plat::Bitmap m = pic::WindowMask(c.type);
    // The size is asserted, not just expected, because the loops below read pixels at the listed
    // rows and a smaller mask would be read out of range.
    ASSERT_EQ(m.Width(), c.width);
    ASSERT_EQ(m.Height(), c.height);
    for (auto [row, value] : c.rows)
      for (int x = 0; x < c.width; ++x) EXPECT_EQ(V(m, x, row), value) << "row " << row << " column " << x;
    // Every row between two given ones on the straight line, within 1.
    for (size_t i = 1; i < c.rows.size(); ++i) {
      // Type 0 goes from 32 at row 7 to 131 at row 23, so row 15 should be 32 + 99 * 8 / 16 =
      // 81.5, and 81 or 82 passes. Two given rows next to each other, such as 115 and 116 of type
      // 6, leave this loop empty, which is how a sudden step from 162 to 255 is written.
      auto [r0, v0] = c.rows[i - 1];
      auto [r1, v1] = c.rows[i];
      for (int r = r0 + 1; r < r1; ++r) {
        // The cast to double comes before the division, so the wanted value keeps its fraction and
        // a falling stretch works the same way as a rising one.
        double want = v0 + double(v1 - v0) * (r - r0) / (r1 - r0);
        EXPECT_NEAR(V(m, 0, r), want, 1.0) << "row " << r;
        // Between given rows only the first and last of the ten columns are compared, with one
        // step of slack.
        EXPECT_NEAR(V(m, 9, r), V(m, 0, r), 1) << "row " << r;
      }
    }
  }
}

TEST(WindowMasks, TabBarAndRightPanelFollowTheirAnchors) {
  plat::Bitmap tab = pic::ImageTransChatTabBar();
  ASSERT_EQ(tab.Width(), 285);
  ASSERT_EQ(tab.Height(), 25);
  EXPECT_NEAR(V(tab, 0, 0), 101, 1);
  EXPECT_NEAR(V(tab, 0, 24), 136, 1);
  EXPECT_NEAR(V(tab, 50, 12), 33, 2);
  EXPECT_NEAR(V(tab, 284, 12), 124, 2);
  // Lowest near column 50 in every row.
  for (int y : {0, 12, 24}) {
    // Columns 25 and 150 stand on either side of the dip, so together the two checks prove a
    // valley and not a plain slope.
    EXPECT_LT(V(tab, 50, y), V(tab, 25, y));
    EXPECT_LT(V(tab, 50, y), V(tab, 150, y));
  }

  plat::Bitmap panel = pic::ImageTransChatPanelRight();
  ASSERT_EQ(panel.Width(), 285);
  ASSERT_EQ(panel.Height(), 300);
  // Each entry is x, y, value: the left and right ends of the top, middle and bottom rows.
  const int anchors[][3] = {{0, 0, 139}, {284, 0, 148}, {0, 150, 183}, {284, 150, 211}, {0, 299, 246}, {284, 299, 255}};
  for (auto& a : anchors) EXPECT_NEAR(V(panel, a[0], a[1]), a[2], 1) << a[0] << "," << a[1];
  // Bilinear: the middle of the top edge halfway between its corners.
  EXPECT_NEAR(V(panel, 142, 0), (139 + 148) / 2.0, 1);
  // Column 142 is halfway across and row 75 is halfway from row 0 to row 150, so the four anchors
  // weigh the same: 681 / 4 = 170.25. The wider slack lets 169 to 171 pass.
  EXPECT_NEAR(V(panel, 142, 75), (139 + 148 + 183 + 211) / 4.0, 1.5);
}

// A type number without a mask gives back an empty bitmap, both below zero and above the numbers
// in use, so a caller can test Empty() before drawing.
TEST(WindowMasks, OtherTypesHaveNone) {
  for (int t : {-1, 12, 100}) EXPECT_TRUE(pic::WindowMask(t).Empty()) << t;
}

// Covers the straight ramps to the right and to the bottom, then the square corner piece that has
// to fade in both directions at once.
TEST(PreShadingPieces, RampsAndCorner) {
  plat::Bitmap rt = pic::ImagePreProcRt100x10(), bt = pic::ImagePreProcBt10x100();
  ASSERT_EQ(rt.Width(), 100);
  ASSERT_EQ(rt.Height(), 10);
  ASSERT_EQ(bt.Width(), 10);
  ASSERT_EQ(bt.Height(), 100);
  EXPECT_EQ(V(rt, 0, 0), 0);
  EXPECT_EQ(V(rt, 99, 9), 255);
  EXPECT_EQ(V(bt, 0, 0), 0);
  EXPECT_EQ(V(bt, 9, 99), 254);
  for (int i = 1; i < 100; ++i) {
    // The ramp to the right has to grow at every column, which 100 columns have room for between 0
    // and 255; the one to the bottom may repeat a value but must not fall back.
    EXPECT_GT(V(rt, i, 0), V(rt, i - 1, 0)) << i;
    EXPECT_GE(V(bt, 0, i), V(bt, 0, i - 1)) << i;
    for (int j = 1; j < 10; ++j) {
      // Each ramp changes along one axis only, so the other axis is compared with its first line.
      EXPECT_EQ(V(rt, i, j), V(rt, i, 0));
      EXPECT_EQ(V(bt, j, i), V(bt, 0, i));
    }
  }

  plat::Bitmap c = pic::ImagePreProcRtBt300x300();
  ASSERT_EQ(c.Width(), 300);
  ASSERT_EQ(c.Height(), 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      int v = V(c, x, y);
      // The inner 100 x 100 must be 0 and everything from 200 on, in either direction, 255. In the
      // band between, the wanted value is v itself, so this check says nothing there and the two
      // after it do the work.
      int want = x < 100 && y < 100 ? 0 : x >= 200 || y >= 200 ? 255 : v;
      ASSERT_EQ(v, want) << x << "," << y;
      // Symmetry about the diagonal also carries the next check over: values that never fall along
      // x then never fall along y either.
      ASSERT_EQ(v, V(c, y, x)) << "not symmetric at " << x << "," << y;
      ASSERT_GE(v, x > 0 ? V(c, x - 1, y) : 0) << x << "," << y;
    }
  // Round: along the diagonal it reaches 255 sooner than along an edge.
  EXPECT_GT(V(c, 150, 150), V(c, 150, 50));
  // The edge must really be part way through its fade at this point, or the comparison with the
  // diagonal could pass on a plain 0.
  EXPECT_GT(V(c, 150, 50), 0);
  EXPECT_LT(V(c, 150, 50), 255);
}

// The hot flag picks both the value of the inner ring and the direction of the ramp, so it has to
// agree with the maker in the same row.
struct ButtonCase {
  const char* name;
  plat::Bitmap (*make)();
  int width, height;
  bool hot;
};

// Works from the outside in: cut corners, a dim outer ring one pixel wide, a bright inner ring one
// pixel wide, then a vertical ramp that falls when hot and rises when down.
TEST(ButtonMasks, RoundedRingsAndRamps) {
  const ButtonCase cases[] = {
      {"19x18Hot", pic::ImageTransButton19x18Hot, 19, 18, true},
      {"19x18Down", pic::ImageTransButton19x18Down, 19, 18, false},
      {"49x18Hot", pic::ImageTransButton49x18Hot, 49, 18, true},
      {"49x18Down", pic::ImageTransButton49x18Down, 49, 18, false},
      {"23x22Hot", pic::ImageTransButton23x22Hot, 23, 22, true},
      {"23x22Down", pic::ImageTransButton23x22Down, 23, 22, false},
      {"30x22Hot", pic::ImageTransButton30x22Hot, 30, 22, true},
      {"30x22Down", pic::ImageTransButton30x22Down, 30, 22, false},
      {"59x52Hot", pic::ImageTransButton59x52Hot, 59, 52, true},
      {"59x52Down", pic::ImageTransButton59x52Down, 59, 52, false},
      {"59x22Hot", pic::ImageTransButton59x22Hot, 59, 22, true},
      {"59x22Down", pic::ImageTransButton59x22Down, 59, 22, false},
      {"13x52Hot", pic::ImageTransButton13x52Hot, 13, 52, true},
      {"13x52Down", pic::ImageTransButton13x52Down, 13, 52, false},
      {"13x22Hot", pic::ImageTransButton13x22Hot, 13, 22, true},
      {"13x22Down", pic::ImageTransButton13x22Down, 13, 22, false},
      {"12x18Hot", pic::ImageTransButton12x18Hot, 12, 18, true},
      {"12x18Down", pic::ImageTransButton12x18Down, 12, 18, false},
      {"76x22Hot", pic::ImageTransButton76x22Hot, 76, 22, true},
      {"76x22Down", pic::ImageTransButton76x22Down, 76, 22, false},
      {"85x22Hot", pic::ImageTransButton85x22Hot, 85, 22, true},
      {"85x22Down", pic::ImageTransButton85x22Down, 85, 22, false},
      {"120x25Hot", pic::ImageTransButton120x25Hot, 120, 25, true},
      {"120x25Down", pic::ImageTransButton120x25Down, 120, 25, false},
      {"26x18Hot", pic::ImageTransButton26x18Hot, 26, 18, true},
      {"26x18Down", pic::ImageTransButton26x18Down, 26, 18, false},
      {"41x18Hot", pic::ImageTransButton41x18Hot, 41, 18, true},
      {"41x18Down", pic::ImageTransButton41x18Down, 41, 18, false},
      {"28x28Hot", pic::ImageTransButton28x28Hot, 28, 28, true},
      {"28x28Down", pic::ImageTransButton28x28Down, 28, 28, false},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Bitmap m = c.make();
    ASSERT_EQ(m.Width(), c.width);
    ASSERT_EQ(m.Height(), c.height);
    int w = c.width, h = c.height, mid = w / 2;
    // The corner pixels must be exactly 0, which is why the ring loops below start at 1 and stop
    // before the last pixel.
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) EXPECT_EQ(V(m, x, y), 0);
    // Outer ring 60-76 all round, the corners cut.
    for (int x = 1; x < w - 1; ++x)
      for (int y : {0, h - 1}) {
        EXPECT_GE(V(m, x, y), 60);
        EXPECT_LE(V(m, x, y), 76);
      }
    for (int y = 1; y < h - 1; ++y)
      for (int x : {0, w - 1}) {
        EXPECT_GE(V(m, x, y), 60);
        EXPECT_LE(V(m, x, y), 76);
      }
    // The inner ring, then the ramp inside it.
    int ring = c.hot ? 250 : 201;
    // The inner ring is sampled at the middle of its four sides, one pixel in from each edge.
    EXPECT_EQ(V(m, mid, 1), ring);
    EXPECT_EQ(V(m, mid, h - 2), ring);
    EXPECT_EQ(V(m, 1, h / 2), ring);
    EXPECT_EQ(V(m, w - 2, h / 2), ring);
    // Two rings on each side take up four columns, so a ramp column exists only from width 5 on;
    // column 2 is then the first one inside.
    if (w < 5) continue;
    // The ramp covers rows 2 to h - 3. For a mask 18 high that is row 2 to row 15, with rows 0, 1,
    // 16 and 17 belonging to the rings.
    int top = V(m, mid, 2), bottom = V(m, mid, h - 3);
    EXPECT_NEAR(top, c.hot ? 200 : 25, 6);
    EXPECT_NEAR(bottom, c.hot ? 32 : 192, 6);
    // Starts one row below the top of the ramp because each row is compared with the one above it.
    // Equal neighbours are allowed, since a tall mask can have more rows than the steps can fill
    // evenly.
    for (int y = 3; y < h - 2; ++y) {
      if (c.hot) {
        EXPECT_LE(V(m, mid, y), V(m, mid, y - 1)) << y;
      } else {
        EXPECT_GE(V(m, mid, y), V(m, mid, y - 1)) << y;
      }
      EXPECT_EQ(V(m, 2, y), V(m, mid, y)) << "rows are even " << y;
    }
  }
}

// The ring is eight pixels wide on every side. In the 48 size it takes 0 to 7 and 40 to 47, and
// the photo area is 8 to 39.
TEST(HeadMasks, RingRisesInwardAroundThePhoto) {
  const struct {
    plat::Bitmap (*make)();
    // The photo field is the flat value wanted in the area inside the ring; it is 0 for the 56
    // size and 18 for the other two.
    int size, photo;
  } cases[] = {{pic::ImageTransHead48x48, 48, 18}, {pic::ImageTransHead56x56, 56, 0}, {pic::ImageTransHead76x76, 76, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    plat::Bitmap m = c.make();
    ASSERT_EQ(m.Width(), c.size);
    ASSERT_EQ(m.Height(), c.size);
    int s = c.size, mid = s / 2;
    // Middles of the four sides on the outermost pixel, where the ring has to be nearly dark.
    for (auto [x, y] : {std::pair{mid, 0}, {0, mid}, {s - 1, mid}, {mid, s - 1}}) {
      EXPECT_GE(V(m, x, y), 6);
      EXPECT_LE(V(m, x, y), 27);
    }
    // The same four directions at the innermost ring pixel: 7 counted from the left or top is s -
    // 8 counted from the other side.
    for (auto [x, y] : {std::pair{mid, 7}, {7, mid}, {s - 8, mid}, {mid, s - 8}}) {
      EXPECT_GE(V(m, x, y), 175);
      EXPECT_LE(V(m, x, y), 210);
    }
    // The rise must be strict at each step inward; it is followed along the left arm, while the
    // other three are checked at their two ends.
    for (int d = 1; d < 8; ++d) EXPECT_GT(V(m, d, mid), V(m, d - 1, mid)) << d;
    for (int y = 8; y < s - 8; ++y)
      for (int x = 8; x < s - 8; ++x) ASSERT_EQ(V(m, x, y), c.photo) << x << "," << y;
  }
}

// Shared by the plain pictures and the shadow pieces; the two tests differ in the pixel format
// they demand.
struct SizeCase {
  const char* name;
  plat::Bitmap (*make)();
  int width, height;
};

TEST(BuiltInPictures, EveryPictureHasItsSize) {
  const SizeCase cases[] = {
      {"ImageCornerLfTp10x10", pic::ImageCornerLfTp10x10, 10, 10},
      {"ImageCornerRtTp10x10", pic::ImageCornerRtTp10x10, 10, 10},
      {"ImageCornerLfBt10x10", pic::ImageCornerLfBt10x10, 10, 10},
      {"ImageCornerRtBt10x10", pic::ImageCornerRtBt10x10, 10, 10},
      {"Image1x25MainTop", pic::Image1x25MainTop, 1, 25},
      {"Image1x20MainTop", pic::Image1x20MainTop, 1, 20},
      {"Image60x25TabCold", pic::Image60x25TabCold, 60, 25},
      {"Image60x25TabSelect", pic::Image60x25TabSelect, 60, 25},
      {"Image7x185SeparatorCollapse", pic::Image7x185SeparatorCollapse, 7, 185},
      {"Image7x185SeparatorExpand", pic::Image7x185SeparatorExpand, 7, 185},
      {"ImageSystemIconMinimum", pic::ImageSystemIconMinimum, 26, 18},
      {"ImageSystemIconMaximum", pic::ImageSystemIconMaximum, 26, 18},
      {"ImageSystemIconRestore", pic::ImageSystemIconRestore, 26, 18},
      {"ImageSystemIconClose", pic::ImageSystemIconClose, 41, 18},
      {"Image12x12Dropdown", pic::Image12x12Dropdown, 12, 12},
      {"Image12x12Expand", pic::Image12x12Expand, 12, 12},
      {"Image12x12Collapse", pic::Image12x12Collapse, 12, 12},
      {"ImageMiniPortalNavBarHot10x20", pic::ImageMiniPortalNavBarHot10x20, 10, 20},
      {"ImageMiniPortalNavBarCold10x20", pic::ImageMiniPortalNavBarCold10x20, 10, 20},
      {"Image16x16WebPage", pic::Image16x16WebPage, 16, 16},
      {"Image16x16DownResMsg", pic::Image16x16DownResMsg, 16, 16},
      {"Image32x32Pict11", pic::Image32x32Pict11, 32, 32},
      {"Image56x56Pict11", pic::Image56x56Pict11, 56, 56},
      {"Image100x100Pict11", pic::Image100x100Pict11, 100, 100},
      {"Image40x56Pict34", pic::Image40x56Pict34, 40, 56},
      {"Image75x56Pict43", pic::Image75x56Pict43, 75, 56},
  };
  for (const SizeCase& c : cases) {
    plat::Bitmap b = c.make();
    EXPECT_EQ(b.Width(), c.width) << c.name;
    EXPECT_EQ(b.Height(), c.height) << c.name;
    // These pictures have no alpha channel, unlike the shadow pieces, which must be Argb.
    EXPECT_EQ(b.Format(), plat::PixelFormat::Bgrx) << c.name;
  }
}

TEST(BuiltInPictures, MarksStandOutOfTheirBackground) {
  // System icons: white, their transparent colour, round a dark mark in the
  // middle; the corner overlays white (left alone) inside, not outside.
  for (auto make : {pic::ImageSystemIconMinimum, pic::ImageSystemIconMaximum, pic::ImageSystemIconRestore,
                    pic::ImageSystemIconClose}) {
    plat::Bitmap b = make();
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(b.Pixel(b.Width() - 1, b.Height() - 1), 0xFFFFFFu);
    // Each comparison adds 0 or 1, so this counts pixels whose red is below half. At least nine
    // are needed, enough to tell a drawn mark from a few stray dots.
    int dark = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) dark += plat::RedOf(b.Pixel(x, y)) < 128;
    EXPECT_GT(dark, 8);
  }
  // For each corner the first point is the pixel at the window's outer corner and the second the
  // one diagonally opposite, so a mirrored or swapped overlay fails.
  const struct {
    plat::Bitmap (*make)();
    int outX, outY, inX, inY;
  } corners[] = {{pic::ImageCornerLfTp10x10, 0, 0, 9, 9},
                 {pic::ImageCornerRtTp10x10, 9, 0, 0, 9},
                 {pic::ImageCornerLfBt10x10, 0, 9, 9, 0},
                 {pic::ImageCornerRtBt10x10, 9, 9, 0, 0}};
  for (const auto& c : corners) {
    plat::Bitmap b = c.make();
    EXPECT_NE(b.Pixel(c.outX, c.outY), 0xFFFFFFu);
    EXPECT_EQ(b.Pixel(c.inX, c.inY), 0xFFFFFFu);
  }
}

// The count is part of the contract, because callers pick a cell by its index.
struct ListCase {
  const char* name;
  plat::ImageList (*make)();
  int width, height, count;
  bool icons;  // icons stand on the key colour; pieces keep a margin row in it
};

// Each cell is taken out of its list again, so the checks see the cell together with the
// transparent colour the list gives it.
TEST(ImageLists, CellsSizesCountsAndMasks) {
  const ListCase cases[] = {
      {"16x16Main", pic::ImageList16x16Main, 16, 16, 62, true},
      {"18x18Main", pic::ImageList18x18Main, 18, 18, 29, true},
      {"28x18Main", pic::ImageList28x18Main, 28, 18, 7, true},
      {"32x32MsgEngine", pic::ImageList32x32MsgEngine, 32, 32, 12, true},
      {"18x18MsgEngine", pic::ImageList18x18MsgEngine, 18, 18, 9, true},
      {"16x16MsgEngine", pic::ImageList16x16MsgEngine, 16, 16, 18, true},
      {"12x12MsgEngine", pic::ImageList12x12MsgEngine, 12, 12, 14, true},
      {"20x20Chat", pic::ImageList20x20Chat, 20, 20, 13, true},
      {"16x16Chat", pic::ImageList16x16Chat, 16, 16, 4, true},
      {"16x16CastMsg", pic::ImageList16x16CastMsg, 16, 16, 87, true},
      {"16x16MyCast", pic::ImageList16x16MyCast, 16, 16, 14, true},
      {"16x16SysOption", pic::ImageList16x16SysOption, 16, 16, 0, true},
      {"24x24MediaLib", pic::ImageList24x24MediaLib, 24, 24, 5, true},
      {"40x40Portal", pic::ImageList40x40Portal, 40, 40, 29, true},
      {"16x16UrlIcon", pic::ImageList16x16UrlIcon, 16, 16, 7, true},
      {"16x16Button", pic::ImageList16x16Button, 16, 16, 12, true},
      {"69x21Button", pic::ImageList69x21Button, 69, 21, 4, false},
      {"5x22ComboBox", pic::ImageList5x22ComboBox, 5, 22, 2, false},
      {"1x22ComboBox", pic::ImageList1x22ComboBox, 1, 22, 2, false},
      {"22x22ComboBox", pic::ImageList22x22ComboBox, 22, 22, 3, false},
      {"4x21Edit", pic::ImageList4x21Edit, 4, 21, 2, false},
      {"2x21Edit", pic::ImageList2x21Edit, 2, 21, 2, false},
      {"1x21Edit", pic::ImageList1x21Edit, 1, 21, 2, false},
      {"1x30ListGroup", pic::ImageList1x30ListGroup, 1, 30, 3, false},
      {"3x30ListGroup", pic::ImageList3x30ListGroup, 3, 30, 6, false},
      {"1x23ListGroup", pic::ImageList1x23ListGroup, 1, 23, 2, false},
      {"1x28SysTab", pic::ImageList1x28SysTab, 1, 28, 6, false},
      {"20x20SysTab", pic::ImageList20x20SysTab, 20, 20, 20, true},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    plat::ImageList list = c.make();
    EXPECT_EQ(list.Width(), c.width);
    EXPECT_EQ(list.Height(), c.height);
    // A list may be empty: 16x16SysOption has no cells, so the loop is skipped and the set of
    // looks has size 0, which still equals its count.
    ASSERT_EQ(list.Count(), c.count);
    std::set<uint32_t> looks;
    for (int i = 0; i < c.count; ++i) {
      plat::Bitmap cell(1, 1);
      ASSERT_TRUE(list.GetBitmap(i, cell));
      ASSERT_TRUE(cell.Transparent());
      uint32_t key = cell.TransparentColor();
      // The bottom left pixel must carry the key colour. That holds for icons, which stand on it,
      // and for pieces, whose bottom row is the margin.
      EXPECT_EQ(key, cell.Pixel(0, c.height - 1));
      if (c.icons) {
        // The background is left out; an icon covers a good part of the cell.
        EXPECT_EQ(cell.Pixel(0, 0), key) << i;
        int drawn = 0;
        for (int y = 0; y < c.height; ++y)
          for (int x = 0; x < c.width; ++x) drawn += cell.Pixel(x, y) != key;
        // At least a sixteenth of the cell must be drawn: 16 of the 256 pixels in a 16 x 16 icon,
        // 100 of the 1600 in a 40 x 40 one.
        EXPECT_GE(drawn * 16, c.width * c.height) << i;
      } else {
        // The piece itself stays, its margin row goes.
        EXPECT_NE(cell.Pixel(c.width - 1, c.height / 2), key) << i;
        EXPECT_EQ(cell.Pixel(c.width / 2, c.height - 1), key) << i;
      }
      std::string pixels;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) pixels += std::to_string(cell.Pixel(x, y)) + ",";
      // Equal cells give equal hashes and fall together in the set, so a repeated picture leaves
      // it smaller than the count.
      looks.insert(static_cast<uint32_t>(std::hash<std::string>()(pixels)));
    }
    // Cells differ from one another, so a wrong index shows.
    if (c.name != std::string("1x23ListGroup")) {
      // The two cells of 1x23ListGroup are exempt from this rule. The name is compared as a
      // std::string so that the text counts and not the pointer.
      EXPECT_EQ(looks.size(), size_t(c.count));
    }
  }
}

// First checks each piece by itself, then the places where pieces touch, since a step in alpha
// there would show as a line in the shadow.
TEST(ShadowPieces, SizesAlphaAndSeams) {
  const SizeCase cases[] = {
      {"CornerLfTp", pic::CornerLfTp, 6, 6},       {"CornerRtTp", pic::CornerRtTp, 6, 6},
      {"CornerLfBt", pic::CornerLfBt, 6, 6},       {"CornerRtBt", pic::CornerRtBt, 6, 6},
      {"BorderTp", pic::BorderTp, 10, 5},          {"BorderBt", pic::BorderBt, 10, 5},
      {"BorderLf", pic::BorderLf, 5, 10},          {"BorderRt", pic::BorderRt, 5, 10},
      {"MiniPortalTp", pic::MiniPortalTp, 318, 40}, {"MiniPortalMd", pic::MiniPortalMd, 318, 10},
      {"MiniPortalBt", pic::MiniPortalBt, 318, 40}, {"HeadPhotoHot", pic::HeadPhotoHot, 76, 76},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Bitmap b = c.make();
    ASSERT_EQ(b.Width(), c.width);
    ASSERT_EQ(b.Height(), c.height);
    ASSERT_EQ(b.Format(), plat::PixelFormat::Argb);
    int clear = 0, shown = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        uint32_t w = b.Row(y)[x];
        // With premultiplied colour no channel can exceed the alpha. For a pixel with alpha 0 this
        // forces the whole word to 0.
        uint32_t a = w >> 24;
        ASSERT_LE((w >> 16) & 0xFF, a);  // premultiplied
        ASSERT_LE((w >> 8) & 0xFF, a);
        ASSERT_LE(w & 0xFF, a);
        (a == 0 ? clear : shown)++;
      }
    EXPECT_GT(shown, 0);
    // Of these pieces only the bubble and the head glow are wider than 10 and must have fully
    // clear pixels; the small menu pieces may be shaded all over.
    if (c.width > 10) {
      EXPECT_GT(clear, 0);
    }
  }

  // The menu band darkens towards the menu, and the corners meet the
  // borders without a step.
  plat::Bitmap tp = pic::BorderTp(), bt = pic::BorderBt(), lf = pic::BorderLf(), rt = pic::BorderRt();
  // For each border the side next to the menu is compared with the outer side: the bottom row of
  // the top border, the top row of the bottom one, and likewise for left and right.
  EXPECT_GT(Alpha(tp, 3, 4), Alpha(tp, 3, 0));
  EXPECT_GT(Alpha(bt, 3, 0), Alpha(bt, 3, 4));
  EXPECT_GT(Alpha(lf, 4, 3), Alpha(lf, 0, 3));
  EXPECT_GT(Alpha(rt, 0, 3), Alpha(rt, 4, 3));
  plat::Bitmap lt = pic::CornerLfTp(), rtp = pic::CornerRtTp(), lb = pic::CornerLfBt(), rb = pic::CornerRtBt();
  // A border is 5 thick and a corner 6 x 6, so a corner has one spare line on its inner side. At
  // the left and top the band is 0 to 4 and the spare line is 5; at the right and bottom the spare
  // line is 0, so the band starts at 1 + i.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Alpha(lt, 5, i), Alpha(tp, 0, i)) << i;
    EXPECT_EQ(Alpha(lt, i, 5), Alpha(lf, i, 0)) << i;
    EXPECT_EQ(Alpha(rtp, 0, i), Alpha(tp, 0, i)) << i;
    EXPECT_EQ(Alpha(rtp, 1 + i, 5), Alpha(rt, i, 0)) << i;
    EXPECT_EQ(Alpha(lb, 5, 1 + i), Alpha(bt, 0, i)) << i;
    EXPECT_EQ(Alpha(rb, 0, 1 + i), Alpha(bt, 0, i)) << i;
    EXPECT_EQ(Alpha(rb, 1 + i, 0), Alpha(rt, i, 0)) << i;
  }
  EXPECT_EQ(Alpha(lt, 0, 0), 0);

  // Bubble: the middle tiles onto the top and the bottom piece; the shadow
  // fades out before the outer edges and is clear under the bubble.
  plat::Bitmap top = pic::MiniPortalTp(), md = pic::MiniPortalMd(), bot = pic::MiniPortalBt();
  for (int x = 0; x < 318; ++x) {
    // All ten rows of the middle must be the same, or repeating it to fit a taller bubble would
    // show stripes.
    for (int y = 1; y < 10; ++y) ASSERT_EQ(md.Row(y)[x], md.Row(0)[x]) << x;
    // The last row of the top piece and the first row of the bottom piece must equal that repeated
    // row, so the joins cannot be seen at any height.
    ASSERT_EQ(top.Row(39)[x], md.Row(0)[x]) << x;
    ASSERT_EQ(bot.Row(0)[x], md.Row(0)[x]) << x;
    EXPECT_EQ(Alpha(top, x, 0), 0) << x;
    EXPECT_EQ(Alpha(bot, x, 39), 0) << x;
  }
  for (int y = 0; y < 40; ++y) {
    EXPECT_EQ(Alpha(top, 0, y), 0);
    EXPECT_EQ(Alpha(top, 317, y), 0);
  }
  EXPECT_EQ(Alpha(md, 159, 5), 0);
  // Compares column 298 at the right with column 16 at the left; the shadow has to be stronger on
  // the right.
  EXPECT_GT(Alpha(md, 318 - 23 + 3, 5), Alpha(md, 19 - 3, 5));  // the light comes from the top left
  EXPECT_GT(Alpha(bot, 159, 40 - 24 + 2), 0);

  plat::Bitmap glow = pic::HeadPhotoHot();
  // The glow must leave the middle clear, so the photo shows through, and the outermost corner
  // too.
  EXPECT_EQ(Alpha(glow, 38, 38), 0);
  EXPECT_EQ(Alpha(glow, 0, 0), 0);
  EXPECT_GT(Alpha(glow, 38, 3), 100);
}

// The title text rule: the mean of rows 0..80 and columns 0..220.
int TitleBrightness(const plat::Bitmap& b) {
  // Each channel's mean is cut to a whole number before the three are averaged and cut again, so
  // the order matters for values close to a limit. The picture needs at least one pixel, because n
  // is the divisor.
  long r = 0, g = 0, bl = 0, n = 0;
  // Both ends are included, which makes 81 rows by 221 columns, or 17901 pixels; a smaller picture
  // is measured as far as it reaches.
  for (int y = 0; y <= std::min(80, b.Height() - 1); ++y)
    for (int x = 0; x <= std::min(220, b.Width() - 1); ++x, ++n) {
      uint32_t p = b.Pixel(x, y);
      r += plat::RedOf(p), g += plat::GreenOf(p), bl += plat::BlueOf(p);
    }
  return int((r / n + g / n + bl / n) / 3);
}

// The folder filled by the build, beside the one that holds the test binaries.
std::string SkinFolder() { return plat::ParentFolder(zvtest::BinDir()) + "GlobalSkin/"; }

TEST(Skins, NamesAndIndexes) {
  // A name used twice would collapse in the set. It would also make two skins share one file in
  // the folder.
  std::set<std::string> names(std::begin(pic::kSkinNames), std::end(pic::kSkinNames));
  EXPECT_EQ(names.size(), size_t(pic::kSkinCount));
  EXPECT_STREQ(pic::kSkinNames[16], "抽象.jpg");
  EXPECT_STREQ(pic::kSkinNames[0], "猎豹.jpg");
  EXPECT_STREQ(pic::kSkinNames[24], "海石.jpg");
  // The numbers just outside the range on either side give an empty bitmap.
  for (int i : {-1, 25}) EXPECT_TRUE(pic::Skin(i).Empty()) << i;
}

TEST(Skins, BuiltFolderHoldsThemAllDarkAndLight) {
  int dark = 0, light = 0;
  for (int i = 0; i < pic::kSkinCount; ++i) {
    SCOPED_TRACE(i);
    plat::Bitmap b(1, 1);
    // Measures the skins as stored in the folder, after JPEG compression, since the brightness of
    // the loaded file is what counts.
    ASSERT_TRUE(b.LoadFile(SkinFolder() + pic::kSkinNames[i]));
    ASSERT_EQ(b.Width(), 1024);
    ASSERT_EQ(b.Height(), 768);
    int v = TitleBrightness(b);
    // The brightness must be at most 97 or at least 103. A skin nearer to 100 could change sides
    // through a small difference in decoding and turn its title text to the other colour.
    EXPECT_GT(std::abs(v - 100), 2) << "too near the title colour's threshold: " << v;
    (v < 100 ? dark : light)++;
  }
  EXPECT_GT(dark, 0);
  EXPECT_GT(light, 0);
}

// The mean difference of two pictures of one size, over all channels.
double Distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // Both lists must have the same length and not be empty: a sets the loop and the divisor, and b
  // is read at the same places. The top byte of each pixel is ignored.
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16}) sum += std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
  return sum / (a.size() * 3.0);
}

// Emoticons have one or two frames. Each frame must fit a GIF palette, stand on white, hold enough
// drawing and differ from the one before it.
TEST(Emoticons, FramesFitAGifAndNoTwoLookAlike) {
  std::vector<std::vector<uint32_t>> firsts;
  int stills = 0;
  for (int i = 0; i < pic::kEmoteCount; ++i) {
    SCOPED_TRACE(i);
    const int n = pic::EmoteFrameCount(i);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 2);
    stills += n == 1;
    std::vector<std::vector<uint32_t>> frames;
    for (int f = 0; f < n; ++f) {
      plat::Bitmap b = pic::EmoteFrame(i, f);
      ASSERT_EQ(b.Width(), 24);
      ASSERT_EQ(b.Height(), 24);
      std::vector<uint32_t> px;
      int inked = 0;
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
          px.push_back(b.Pixel(x, y));
          inked += px.back() != 0xFFFFFFu;
        }
      // A GIF palette holds at most 256 colours. Staying within it lets the files keep the pixels
      // exactly, which the decoding test further down relies on.
      EXPECT_LE(std::set<uint32_t>(px.begin(), px.end()).size(), 256u) << "frame " << f;
      EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFu);  // on white
      // An eighth of the frame is 72 pixels, so at least 73 must differ from white.
      EXPECT_GT(inked, 24 * 24 / 8) << "frame " << f << " is nearly empty";
      // A mean of 1.0 over the 1728 channel values of a 24 x 24 frame means the second frame must
      // differ by more than 1728 steps in total, so the movement can be seen.
      for (const auto& before : frames) EXPECT_GT(Distance(before, px), 1.0) << "frame " << f << " repeats one before it";
      frames.push_back(px);
      EXPECT_GT(pic::EmoteFrameDelayMs(i, f), 0);
    }
    firsts.push_back(frames[0]);
  }
  // Every picture is its own: no two first frames within a small distance.
  for (int i = 0; i < pic::kEmoteCount; ++i)
    for (int j = i + 1; j < pic::kEmoteCount; ++j)
      EXPECT_GT(Distance(firsts[size_t(i)], firsts[size_t(j)]), 2.5)
          << pic::kEmoteFileNames[i / 15][i % 15] << " and " << pic::kEmoteFileNames[j / 15][j % 15];
  // The two stills are numbers 88 and 89, the last two of the sixth group of fifteen.
  EXPECT_EQ(stills, 2);
  EXPECT_EQ(pic::EmoteFrameCount(5 * 15 + 13), 1);
  EXPECT_EQ(pic::EmoteFrameCount(5 * 15 + 14), 1);
  // Wrong numbers on both sides, for the picture and for the frame, give an empty bitmap.
  for (auto [i, f] : {std::pair{-1, 0}, {120, 0}, {0, -1}, {0, 2}})
    EXPECT_TRUE(pic::EmoteFrame(i, f).Empty()) << i << " " << f;
}

// Every file of a folder, by name.
std::map<std::string, std::string> FilesOf(const std::string& folder) {
  // A file that cannot be read is left out and not stored as empty, so it shows up as a wrong file
  // count.
  std::map<std::string, std::string> files;
  for (const std::string& n : plat::ListFolder(folder, "*", false)) {
    std::string data;
    if (plat::ReadFile(folder + n, data)) files[n] = data;
  }
  return files;
}

// The arguments go into a shell line as they are, so callers put paths in single quotes
// themselves.
int RunPictures(const std::string& args) {
  int status = -1;
  zvtest::RunCommand("'" + zvtest::BinDir() + "zvpictures' " + args + " 2>/dev/null", &status);
  // Only a normal end has an exit code. A run ended by a signal, or one that never set the status,
  // comes back as -1 and so matches none of the codes the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One more run of the program into a folder of its own, shared by the
// suite's cases.
// The mini page skins 1201-1208 beside the window skins.
constexpr int kMiniPageSkins = 8;

// The program runs once for the suite and the cases read what it left, so a case must not change
// the files that another one compares.
class PictureProgram : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the real name over the six X characters in place, so they must end the
    // string; the closing slash can be added only afterwards.
    s_out = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/zvpictures-test-XXXXXX";
    if (!mkdtemp(s_out.data())) s_out.clear();
    s_out += "/";
    s_status = RunPictures("'" + s_out + "' '" + s_out + "sheet.png'");
  }
  static void TearDownTestSuite() { zvtest::RemoveTree(s_out); }
  // A fatal failure here keeps the case's body from running, so after a failed run each case
  // reports the exit status and not a row of absent files.
  void SetUp() override { ASSERT_EQ(s_status, 0); }
  static std::string s_out;
  static int s_status;
};
std::string PictureProgram::s_out;
// Starts as a failure, so only a run that really ended with 0 lets the cases go on.
int PictureProgram::s_status = -1;

TEST_F(PictureProgram, TwoRunsWriteTheSameBytes) {
  // The build ran it once into its own folder; this is the second run.
  std::string built = plat::ParentFolder(zvtest::BinDir());
  auto mine = FilesOf(s_out + "GlobalSkin/"), theirs = FilesOf(built + "GlobalSkin/");
  // 25 window skins, 12 shadow pieces and 8 mini page skins make 45 files.
  EXPECT_EQ(mine.size(), size_t(pic::kSkinCount + 12 + kMiniPageSkins));
  ASSERT_EQ(mine.size(), theirs.size());
  // With equal file counts, finding each of ours among the others proves the folders the same,
  // while still naming the file that differs. The count comes first because operator[] would add
  // an absent name.
  for (const auto& [name, data] : mine) EXPECT_TRUE(theirs.count(name) && theirs[name] == data) << name;
  mine = FilesOf(s_out + "GlobalEmote/");
  theirs = FilesOf(built + "GlobalEmote/");
  EXPECT_EQ(mine.size(), size_t(pic::kEmoteCount));
  EXPECT_TRUE(mine == theirs) << "the emoticon folders differ";
  std::string a, b;
  ASSERT_TRUE(plat::ReadFile(s_out + "sheet.png", a));
  ASSERT_TRUE(plat::ReadFile(built + "pictures/builtin-pictures.png", b));
  EXPECT_TRUE(a == b) << "contact sheets differ";
  std::string list;
  ASSERT_TRUE(plat::ReadFile(s_out + "picturefolders.txt", list));
  // The text is compared whole, so the order of the folders and the line end after the last one
  // are fixed too.
  EXPECT_EQ(list, "GlobalSkin\nGlobalActFace\nGlobalEmote\nGlobalShow\nGlobalGraffiti\n");
  // The user's head picture is a 60 x 60 BMP, the same in both runs.
  std::string headA, headB;
  ASSERT_TRUE(plat::ReadFile(s_out + "GlobalActFace/L0-C.bmp", headA));
  ASSERT_TRUE(plat::ReadFile(built + "GlobalActFace/L0-C.bmp", headB));
  EXPECT_TRUE(headA == headB);
  plat::Bitmap head(1, 1);
  ASSERT_TRUE(head.LoadBytes(headA));
  EXPECT_EQ(head.Width(), 60);
  EXPECT_EQ(head.Height(), 60);
}

TEST_F(PictureProgram, ImageMagickReadsWhatItWrites) {
  int status = -1;
  // The doubled backslash reaches identify as \n, which it prints as a line end; the bar separates
  // the file name from the facts about the file.
  std::string out = zvtest::RunCommand("cd '" + s_out + "GlobalSkin' && identify -format '%f|%m %w %h %[channels]\\n' *", &status);
  ASSERT_EQ(status, 0) << out;
  std::map<std::string, std::string> seen;
  std::istringstream lines(out);
  // A line such as 1201.jpg|JPEG 276 140 srgb is stored under 1201.jpg with the rest as its value.
  // A name that is looked up but absent yields an empty string and fails its comparison.
  for (std::string line; std::getline(lines, line);) seen[line.substr(0, line.find('|'))] = line.substr(line.find('|') + 1);
  for (int i = 0; i < pic::kSkinCount; ++i) EXPECT_EQ(seen[pic::kSkinNames[i]], "JPEG 1024 768 srgb") << i;
  const std::map<std::string, std::string> pngs = {
      {"CornerLfTp.png", "PNG 6 6 srgba"},       {"CornerRtTp.png", "PNG 6 6 srgba"},
      {"CornerLfBt.png", "PNG 6 6 srgba"},       {"CornerRtBt.png", "PNG 6 6 srgba"},
      {"BorderTp.png", "PNG 10 5 srgba"},        {"BorderBt.png", "PNG 10 5 srgba"},
      {"BorderLf.png", "PNG 5 10 srgba"},        {"BorderRt.png", "PNG 5 10 srgba"},
      {"MiniPortalTp.png", "PNG 318 40 srgba"},  {"MiniPortalMd.png", "PNG 318 10 srgba"},
      {"MiniPortalBt.png", "PNG 318 40 srgba"},  {"HeadPhotoHot.png", "PNG 76 76 srgba"},
  };
  for (const auto& [name, want] : pngs) EXPECT_EQ(seen[name], want) << name;
  for (int n = 1201; n < 1201 + kMiniPageSkins; ++n) EXPECT_EQ(seen[std::to_string(n) + ".jpg"], "JPEG 276 140 srgb") << n;
  // Looks at the folder from the other side: with all expected names found, an equal count means
  // no further file was written.
  EXPECT_EQ(seen.size(), size_t(pic::kSkinCount) + pngs.size() + kMiniPageSkins);
}

TEST_F(PictureProgram, ImageMagickReadsTheEmoticonsAsTheyAreMade) {
  int status = -1;
  // One line a frame.
  std::string out = zvtest::RunCommand(
      "cd '" + s_out + "GlobalEmote' && identify -format '%f|%m %w %h %T\\n' *", &status);
  ASSERT_EQ(status, 0) << out;
  // An animated file prints one line per frame, all under the same name, so the lines are gathered
  // in the order they come.
  std::map<std::string, std::vector<std::string>> seen;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    seen[line.substr(0, line.find('|'))].push_back(line.substr(line.find('|') + 1));
  EXPECT_EQ(seen.size(), size_t(pic::kEmoteCount));
  int gifs = 0, jpegs = 0;
  for (int i = 0; i < pic::kEmoteCount; ++i) {
    // The names are kept in groups of fifteen: number 88 is group 5, place 13.
    const std::string name = pic::kEmoteFileNames[i / 15][i % 15];
    SCOPED_TRACE(name);
    const std::vector<std::string>& frames = seen[name];
    // Asserted before the frames are used, because the JPEG branch reads the first entry without a
    // further check.
    ASSERT_EQ(int(frames.size()), pic::EmoteFrameCount(i));
    if (name.ends_with(".jpg")) {
      ++jpegs;
      EXPECT_EQ(frames[0], "JPEG 24 24 0");
      continue;
    }
    ++gifs;
    ASSERT_GE(frames.size(), 2u);
    // GIF delays are stored in hundredths of a second and the makers give milliseconds, hence the
    // division: 200 ms would be printed as 20.
    for (size_t f = 0; f < frames.size(); ++f)
      EXPECT_EQ(frames[f], "GIF 24 24 " + std::to_string(pic::EmoteFrameDelayMs(i, int(f)) / 10));
    // Our own decoder gives back the very frames that were made.
    std::vector<plat::GifFrame> decoded;
    ASSERT_TRUE(plat::LoadGifFile(s_out + "GlobalEmote/" + name, decoded));
    ASSERT_EQ(int(decoded.size()), pic::EmoteFrameCount(i));
    for (size_t f = 0; f < decoded.size(); ++f) {
      // The frame is made afresh and compared pixel by pixel with no slack, which is possible
      // because GIF compression loses nothing once the colours fit the palette. WordOf brings the
      // colour into the form the decoded rows hold.
      plat::Bitmap want = pic::EmoteFrame(i, int(f));
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
          ASSERT_EQ(decoded[f].picture.Row(y)[x], plat::WordOf(want.Pixel(x, y))) << f << " at " << x << "," << y;
    }
  }
  // Together with the two JPEG stills these make up the 120 emoticons.
  EXPECT_EQ(gifs, 118);
  EXPECT_EQ(jpegs, 2);
}

// The exit codes tell the causes apart: 2 for a wrong number of arguments, here none and three,
// and 1 when the output cannot be written.
TEST_F(PictureProgram, RefusesBadArgumentsAndUnwritableFolders) {
  EXPECT_EQ(RunPictures(""), 2);
  EXPECT_EQ(RunPictures("a b c"), 2);
  // The file lies beside the output folders and not inside one, so the cases that list those
  // folders do not see it.
  ASSERT_TRUE(plat::WriteFile(s_out + "file", "x"));
  EXPECT_EQ(RunPictures("'" + s_out + "file'"), 1);  // a file where the folder should be
}

// A test install must hold the same skin bytes as the build, but as a copy of its own.
TEST(PictureFolders, TestInstallsGetTheBuiltFolders) {
  zvtest::TempInstall install;
  std::string mine, built;
  ASSERT_TRUE(plat::ReadFile(install.install() + "GlobalSkin/" + pic::kSkinNames[16], mine));
  ASSERT_TRUE(plat::ReadFile(SkinFolder() + pic::kSkinNames[16], built));
  EXPECT_TRUE(mine == built);
  EXPECT_TRUE(plat::FileExists(install.install() + "GlobalSkin/HeadPhotoHot.png"));
  // A test that spoils its copy leaves the build's alone.
  ASSERT_TRUE(plat::WriteFile(install.install() + "GlobalSkin/" + pic::kSkinNames[16], "broken"));
  ASSERT_TRUE(plat::ReadFile(SkinFolder() + pic::kSkinNames[16], built));
  EXPECT_EQ(built.size(), mine.size());
}

}  // namespace
