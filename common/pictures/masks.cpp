// Masks: the window masks by their row profiles, the button and head masks,
// and the pre-shading pieces.
#include <algorithm>
#include <cmath>

#include "common/pictures/pictures.h"
#include "common/pictures/shapes.h"

namespace zv::pictures {

namespace {

using shapes::Along;
using shapes::Mask;
using Profile = std::vector<std::pair<double, double>>;

// A ten-pixel-wide mask whose rows follow the profile.
plat::Bitmap RowMask(int height, const Profile& rows) {
  // The column is ignored, so all ten columns are equal. Each profile pair is a row and its
  // weight, in rising row order, with values between the pairs interpolated.
  return Mask(10, height, [&](int, int y) { return Along(rows, y); });
}

// Bilinear between anchor columns, each with its value at the top and the
// bottom row.
struct Anchor {
  // The column must rise from anchor to anchor, since the anchors become two profiles read across
  // the width.
  double column, top, bottom;
};
// Splits the anchors into a profile for the top row and one for the bottom row, reads both at the
// column, then blends them by the row.
plat::Bitmap ColumnMask(int w, int h, const std::vector<Anchor>& anchors) {
  Profile top, bottom;
  for (const Anchor& a : anchors) {
    top.push_back({a.column, a.top});
    bottom.push_back({a.column, a.bottom});
  }
  return Mask(w, h, [&](int x, int y) {
    // Runs from 0 in the first row to 1 in the last; a mask of one row uses the top values alone.
    double t = h > 1 ? double(y) / (h - 1) : 0;
    return Along(top, x) + (Along(bottom, x) - Along(top, x)) * t;
  });
}

}  // namespace

// Row 15 lies halfway between the points at 7 and 23, so it gets (32 + 131) / 2 = 81.5. The last
// point sits on row 399, the height less one; a change of height has to move it too.
plat::Bitmap ImageTransGlobal() {
  return RowMask(400, {{0, 2}, {7, 32}, {23, 131}, {30, 152}, {44, 220}, {49, 236}, {399, 255}});
}
// One point is enough for a constant weight over all 30 rows.
plat::Bitmap ImageTransToolBarMiddle() { return RowMask(30, {{0, 229}}); }
// Row 0 stands apart at 247. The weight then falls from 229 to 165 at row 17 and climbs back to
// 227 at the last row.
plat::Bitmap ImageTransToolBarMiddleAdd() { return RowMask(33, {{0, 247}, {1, 229}, {17, 165}, {32, 227}}); }
plat::Bitmap ImageTransToolBarBottom() { return RowMask(30, {{0, 255}, {29, 141}}); }
// Unlike the mask above, the first row drops to 141, which sets a separate line before the fall
// from 253.
plat::Bitmap ImageTransToolBarBottomEdge() { return RowMask(30, {{0, 141}, {1, 253}, {29, 141}}); }
plat::Bitmap ImageTransMain() { return RowMask(700, {{0, 2}, {6, 27}, {27, 151}, {699, 236}}); }
// Points on adjoining rows make hard steps instead of slopes: 162 jumps to 255 between rows 115
// and 116, and 255 drops to 0 between rows 138 and 139. Moving one point of such a pair alone
// would turn the step into a ramp.
plat::Bitmap ImageTransMsgEgLarge() {
  return RowMask(600, {{0, 2}, {5, 22}, {19, 113}, {27, 153}, {115, 162}, {116, 255}, {138, 255}, {139, 0},
                       {241, 43}, {482, 202}, {599, 255}});
}
// The same course as the large mask with the full band higher up: rows 87 to 109, again 23 rows,
// before the drop to 0.
plat::Bitmap ImageTransMsgEgSmall() {
  return RowMask(600, {{0, 2}, {6, 28}, {20, 118}, {27, 153}, {86, 159}, {87, 255}, {109, 255}, {110, 0},
                       {210, 39}, {479, 205}, {599, 255}});
}
plat::Bitmap ImageTransLogin() { return RowMask(240, {{0, 2}, {12, 64}, {82, 141}, {104, 236}, {239, 255}}); }
// The first 30 rows are flat at 228, then row 30 starts again from 0.
plat::Bitmap ImageTransChat() {
  return RowMask(410, {{0, 228}, {29, 228}, {30, 0}, {46, 20}, {93, 113}, {113, 140}, {140, 228}, {409, 255}});
}
// Column 0 in row 12 has t = 12 / 24 = 0.5 and gets 101 + 35 * 0.5 = 118.5. Columns 50 and 284
// keep one value from top to bottom.
plat::Bitmap ImageTransChatTabBar() { return ColumnMask(285, 25, {{0, 101, 136}, {50, 33, 33}, {284, 124, 124}}); }
plat::Bitmap ImageTransChatPanelRight() {
  // Left and right columns by row; each row linear between them.
  Profile left{{0, 139}, {150, 183}, {299, 246}}, right{{0, 148}, {150, 211}, {299, 255}};
  // The divisor is the width less one, so column 284 meets the right profile exactly. Row 150 at
  // column 142 gives 183 + 28 * 142 / 284 = 197.
  return Mask(285, 300, [&](int x, int y) { return Along(left, y) + (Along(right, y) - Along(left, y)) * x / 284.0; });
}

// Each call builds the mask anew, and the sizes differ by type, so callers should take width and
// height from the result.
plat::Bitmap WindowMask(int windowType) {
  switch (windowType) {
    case 0: return ImageTransGlobal();
    case 1: return ImageTransToolBarMiddle();
    case 2: return ImageTransToolBarMiddleAdd();
    case 3: return ImageTransToolBarBottom();
    case 4: return ImageTransToolBarBottomEdge();
    case 5: return ImageTransMain();
    case 6: return ImageTransMsgEgLarge();
    case 7: return ImageTransMsgEgSmall();
    case 8: return ImageTransLogin();
    case 9: return ImageTransChat();
    case 10: return ImageTransChatTabBar();
    case 11: return ImageTransChatPanelRight();
    // An unknown type yields an empty bitmap, which callers can tell by its zero size.
    default: return plat::Bitmap(0, 0);
  }
}

// Works from each pixel's distance to the nearest edge: an outer ring, a second ring, then a
// vertical gradient inside. The order of the tests matters, because the corners would also pass
// the later ones.
plat::Bitmap ButtonMask(int width, int height, bool hot) {
  return Mask(width, height, [=](int x, int y) -> double {
    // The distance to the nearer side and to the nearer of top and bottom; the smaller of the two
    // is the ring number.
    int ex = std::min(x, width - 1 - x), ey = std::min(y, height - 1 - y);
    int ring = std::min(ex, ey);
    // The four corner pixels are cut; the pixel inside each corner joins the
    // outer ring, which rounds it.
    if (ex == 0 && ey == 0) return 0;
    // Falls from 76 in the first row to 60 in the last. The pixel at (1, 1) belongs to ring 1 by
    // distance, so it has to be caught before the next test.
    if (ring == 0 || (ex == 1 && ey == 1)) return 76 - 16.0 * y / std::max(1, height - 1);
    if (ring == 1) return hot ? 250 : 201;
    // The inside runs from row 2 to row height - 3. With 18 rows, row 15 gives 13 / 13 = 1. A
    // height of 5 has a single inner row and would divide by zero, hence the check.
    double t = height > 5 ? double(y - 2) / (height - 5) : 0;
    // Hot runs from 200 down to 32 and pressed from 25 up to 192, so the shading turns over when
    // the button is pressed.
    return hot ? 200 - 168 * t : 25 + 167 * t;
  });
}

// From here on come pairs per button size: the size is passed as width and height, and the flag is
// true for Hot and false for Down.
plat::Bitmap ImageTransButton19x18Hot() { return ButtonMask(19, 18, true); }
plat::Bitmap ImageTransButton19x18Down() { return ButtonMask(19, 18, false); }
plat::Bitmap ImageTransButton49x18Hot() { return ButtonMask(49, 18, true); }
plat::Bitmap ImageTransButton49x18Down() { return ButtonMask(49, 18, false); }
plat::Bitmap ImageTransButton23x22Hot() { return ButtonMask(23, 22, true); }
plat::Bitmap ImageTransButton23x22Down() { return ButtonMask(23, 22, false); }
plat::Bitmap ImageTransButton30x22Hot() { return ButtonMask(30, 22, true); }
plat::Bitmap ImageTransButton30x22Down() { return ButtonMask(30, 22, false); }
plat::Bitmap ImageTransButton59x52Hot() { return ButtonMask(59, 52, true); }
plat::Bitmap ImageTransButton59x52Down() { return ButtonMask(59, 52, false); }
plat::Bitmap ImageTransButton59x22Hot() { return ButtonMask(59, 22, true); }
plat::Bitmap ImageTransButton59x22Down() { return ButtonMask(59, 22, false); }
plat::Bitmap ImageTransButton13x52Hot() { return ButtonMask(13, 52, true); }
plat::Bitmap ImageTransButton13x52Down() { return ButtonMask(13, 52, false); }
plat::Bitmap ImageTransButton13x22Hot() { return ButtonMask(13, 22, true); }
plat::Bitmap ImageTransButton13x22Down() { return ButtonMask(13, 22, false); }
plat::Bitmap ImageTransButton12x18Hot() { return ButtonMask(12, 18, true); }
plat::Bitmap ImageTransButton12x18Down() { return ButtonMask(12, 18, false); }
plat::Bitmap ImageTransButton76x22Hot() { return ButtonMask(76, 22, true); }
plat::Bitmap ImageTransButton76x22Down() { return ButtonMask(76, 22, false); }
plat::Bitmap ImageTransButton85x22Hot() { return ButtonMask(85, 22, true); }
plat::Bitmap ImageTransButton85x22Down() { return ButtonMask(85, 22, false); }
plat::Bitmap ImageTransButton120x25Hot() { return ButtonMask(120, 25, true); }
plat::Bitmap ImageTransButton120x25Down() { return ButtonMask(120, 25, false); }
plat::Bitmap ImageTransButton26x18Hot() { return ButtonMask(26, 18, true); }
plat::Bitmap ImageTransButton26x18Down() { return ButtonMask(26, 18, false); }
plat::Bitmap ImageTransButton41x18Hot() { return ButtonMask(41, 18, true); }
plat::Bitmap ImageTransButton41x18Down() { return ButtonMask(41, 18, false); }
plat::Bitmap ImageTransButton28x28Hot() { return ButtonMask(28, 28, true); }
plat::Bitmap ImageTransButton28x28Down() { return ButtonMask(28, 28, false); }

namespace {

// An eight-pixel ring rising from the outer edge to the inner one, a little
// lighter at the top, around a photo area of one weight.
plat::Bitmap HeadMask(int size, double photo) {
  return Mask(size, size, [=](int x, int y) {
    // The distance to the nearest edge: 0 to 7 is the ring, and from 8 on the photo begins. A
    // 48-pixel mask thus leaves a photo area of 32 x 32.
    int d = std::min({x, y, size - 1 - x, size - 1 - y});
    if (d >= 8) return photo;
    double down = double(y) / (size - 1);
    // Both ends of the slope weaken downwards: the outermost pixel has 27 in the top row and 27 -
    // 21 = 6 in the bottom row.
    double outer = 27 - 21 * down, inner = 210 - 35 * down;
    // Seven steps lead from distance 0 to 7, so the last ring pixel reaches the inner value
    // exactly.
    return outer + (inner - outer) * d / 7.0;
  });
}

}  // namespace

plat::Bitmap ImageTransHead48x48() { return HeadMask(48, 18); }
plat::Bitmap ImageTransHead56x56() { return HeadMask(56, 0); }
plat::Bitmap ImageTransHead76x76() { return HeadMask(76, 18); }

plat::Bitmap ImagePreProcRt100x10() { return Mask(100, 10, [](int x, int) { return 255.0 * x / 99; }); }
// Peaks at 254 in the last row, while the mask to the right reaches 255 in its last column.
plat::Bitmap ImagePreProcBt10x100() { return Mask(10, 100, [](int, int y) { return 254.0 * y / 99; }); }
plat::Bitmap ImagePreProcRtBt300x300() {
  // Distance from the square of zeros, reaching 255 at 100 pixels: the right
  // 100 columns and the bottom 100 rows are 255 whole.
  return Mask(300, 300, [](int x, int y) {
    // Both distances stay 0 up to index 99. At (159, 179) they are 60 and 80, which makes 100 and
    // so exactly 255. Farther out the minimum is needed: the far corner would otherwise come to
    // about 721.
    double dx = std::max(0, x - 99), dy = std::max(0, y - 99);
    return std::min(255.0, 255.0 * std::sqrt(dx * dx + dy * dy) / 100);
  });
}

}  // namespace zv::pictures
