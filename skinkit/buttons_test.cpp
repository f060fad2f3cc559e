// The control-state painters on the build's skin: which pixels are skin,
// own colour or a given blend of the two, where icons and captions go,
// and the frames, boxes and bars built from the image lists.
#include <gtest/gtest.h>

#include <string>

#include "platform/paint/canvas.h"
#include "platform/paint/picture.h"
#include "skinkit/blend.h"
#include "skinkit/blend_reference.h"
#include "skinkit/buttons.h"
#include "skinkit/buttons_fixture.h"
#include "skinkit/formskinlib.h"
#include "skinkit/skinkit.h"
#include "skinkit/skinstate.h"
#include "tests/support/testing.h"

using plat::Bitmap;
using skintest::Button;

namespace {

// Gives each test a freshly loaded skin. The expected pictures are rebuilt from the masks and
// image lists in FormSkinLib with the plain arithmetic of skinref, so a new skin changes both
// sides of a comparison; positions, sizes and the highlight colours are written out in the case
// tables and must follow the painters.
class Painters : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp makes gtest skip the test body, so a skin that does not load is
  // reported once here and not as a row of pixel differences. TearDown still runs after such a
  // failure.
  void SetUp() override { ASSERT_TRUE(ISkinEngine_InitialMain(skintest::BuiltSkinPath().c_str())); }
  void TearDown() override { ISkinEngine_UninitialMain(); }
  // Dereferences what SkinMainSkin() returns, so it needs a loaded skin; the test that
  // reinitialises with a missing file does without it.
  static const Bitmap& Skin() { return *SkinMainSkin(); }
};

// The back as the painters describe it: the colour through the window
// mask over the skin, the mask read at the button's place in its bar when
// aligned.
Bitmap ExpectedBack(int w, int h, uint32_t colour, int x, int y, bool align, int mx, int my, const Bitmap& mask) {
  Bitmap b(w, h);
  b.Fill(colour);
  // Aligned, two positions are in play: the skin is taken at the window position x, y, but the
  // mask at mx, my. That needs two steps, first a plain cut of the skin (factor 0 leaves nothing
  // of the scratch bitmap), then the mask blend over it. Unaligned, one call at x, y does for
  // both.
  if (align) {
    Bitmap skin(w, h);
    skinref::BlendFactor(skin, *SkinMainSkin(), x, y, 0.0f);
    skinref::BlendMaskAt(b, skin, mx, my, mask);
  } else {
    skinref::BlendMask(b, *SkinMainSkin(), x, y, mask);
  }
  return b;
}

// A highlight: the frame layer over the back by the state mask.
Bitmap ExpectedFront(const Bitmap& back, uint32_t fill, uint32_t frame, bool openLeft, const Bitmap& mask) {
  const int w = back.Width(), h = back.Height();
  Bitmap f(w, h);
  // Corners belong to the frame, and so does the left column unless openLeft is set. With a 12x18
  // button and openLeft, column 0 is fill in rows 1 to 16 and frame in rows 0 and 17.
  for (int r = 0; r < h; ++r)
    for (int j = 0; j < w; ++j) {
      const bool edge = r == 0 || r == h - 1 || j == w - 1 || (j == 0 && !openLeft);
      // The weight is the share of the second colour: where the state mask weighs 0 the back stays
      // as it is, and with more weight the fill or frame takes over.
      f.SetPixel(j, r, skinref::MixColour(back.Pixel(j, r), edge ? frame : fill, skinref::Weight(mask.Pixel(j, r))));
    }
  return f;
}

// Equal outside an excluded rectangle; the first difference named.
::testing::AssertionResult SameOutside(const Bitmap& got, const Bitmap& want, plat::Rect skip = {0, 0, 0, 0}) {
  // Sizes are compared first because the loops below read both pictures by the size of got.
  if (got.Width() != want.Width() || got.Height() != want.Height())
    return ::testing::AssertionFailure() << "size " << got.Width() << "x" << got.Height() << ", want "
                                         << want.Width() << "x" << want.Height();
  for (int y = 0; y < got.Height(); ++y)
    for (int x = 0; x < got.Width(); ++x) {
      // The rectangle's right and bottom are exclusive: {0, 3, 12, 15} leaves out the 12x12 pixels
      // from (0, 3) to (11, 14). The default of four zeros is therefore empty and leaves nothing
      // out.
      if (skip.Contains(x, y)) continue;
      if (got.Pixel(x, y) != want.Pixel(x, y))
        return ::testing::AssertionFailure() << "at " << x << ", " << y << std::hex << ": 0x" << got.Pixel(x, y)
                                             << ", want 0x" << want.Pixel(x, y);
    }
  return ::testing::AssertionSuccess();
}

// Every pixel of a picture that is not its key shows at (x, y).
::testing::AssertionResult ShowsAt(const Bitmap& got, const Bitmap& piece, uint32_t key, int x, int y) {
  // Counts the compared pixels, since a piece made up of its key alone would otherwise pass
  // without a single comparison.
  int shown = 0;
  for (int r = 0; r < piece.Height(); ++r)
    for (int j = 0; j < piece.Width(); ++j) {
      const uint32_t p = piece.Pixel(j, r);
      if (p == key) continue;
      // There is no size check here: the caller has to place the piece wholly inside got, cutting
      // it first where the picture is lower than the piece.
      if (got.Pixel(x + j, y + r) != p)
        return ::testing::AssertionFailure() << "piece pixel " << j << ", " << r << " not at " << x + j << ", "
                                             << y + r;
      ++shown;
    }
  if (!shown) return ::testing::AssertionFailure() << "the piece has nothing but its key";
  return ::testing::AssertionSuccess();
}

// Copies one cell into a bitmap of the list's cell size. The check is an EXPECT because gtest's
// fatal ASSERT macros return without a value and cannot be used in a function that returns one.
Bitmap Cell(const plat::ImageList& list, int i) {
  Bitmap b(list.Width(), list.Height());
  EXPECT_TRUE(list.GetBitmap(i, b));
  return b;
}

}  // namespace

// ---- backs and highlights ----

TEST_F(Painters, ImageButtonsBlendColourSkinAndStateMask) {
  // These values index the paint table below, so the two must keep the same order.
  enum Look { Leave, Enter, Down, Up, Disabled };
  const skintest::ButtonPaint paint[] = {ISkinEngine_SpeedButtonMouseLeave, ISkinEngine_SpeedButtonMouseEnter,
                                         ISkinEngine_SpeedButtonMouseDown, ISkinEngine_SpeedButtonMouseUp,
                                         ISkinEngine_SpeedButtonDisabled};
  // w and h are the control's size, pw and ph the size of the picture it must get. They differ
  // where a height is mapped to a known one: 59x60 gives 59x52 and 13x30 gives 13x22. The looks
  // that show just the back leave fill and frame at 0, as these are not read for them.
  struct Case {
    const char* what;
    int w, h, type;
    int32_t align;
    int x, y, mx, my;
    Look look;
    int pw, ph;  // the picture, by width (and height for 13 and 59)
    uint32_t fill, frame;
    bool openLeft;
    // A 12x12 rectangle at the place the arrow takes in that look. The pressed 13x30 case has {1,
    // 6, 13, 18}, one right and one down of the resting place (0, 5). Empty for sizes without an
    // arrow.
    plat::Rect arrow;  // the arrow's pixels are not the back's
  } cases[] = {
      {"19x18 hot in the tool bar, aligned", 19, 18, ToolBarMiddle, 1, 140, 300, 40, 4, Enter, 19, 18, 0xFFFFFF, 0,
       false, {}},
      {"19x18 hot, mask read in the bar", 19, 18, ToolBarMiddleAdd, 1, 140, 300, 40, 10, Enter, 19, 18, 0xFFFFFF, 0,
       false, {}},
      {"only the align flag's low byte counts", 19, 18, ToolBarMiddleAdd, 0x100, 140, 300, 40, 10, Enter, 19, 18,
       0xFFFFFF, 0, false, {}},
      {"59x22 pressed through the window mask", 59, 22, Global, 0, 30, 40, 0, 0, Down, 59, 22, 0xFFFFFF, 0, false,
       {}},
      {"59x60 is the tall one", 59, 60, Chat, 0, 200, 10, 0, 0, Enter, 59, 52, 0xFFFFFF, 0, false, {}},
      {"120x25 gold, grey frame", 120, 25, Chat, 0, 300, 120, 0, 0, Enter, 120, 25, 0xD8A62F, 0x808080, false, {}},
      {"76x22 grey frame", 76, 22, Main, 0, 12, 620, 0, 0, Down, 76, 22, 0xFFFFFF, 0x808080, false, {}},
      {"an unknown type is Global", 23, 22, 42, 0, 60, 60, 0, 0, Enter, 23, 22, 0xFFFFFF, 0, false, {}},
      {"leave is the back", 30, 22, Login, 0, 80, 90, 0, 0, Leave, 30, 22, 0, 0, false, {}},
      {"up is the back", 49, 18, Main, 0, 80, 90, 0, 0, Up, 49, 18, 0, 0, false, {}},
      {"disabled is the back", 85, 22, Main, 0, 80, 90, 0, 0, Disabled, 85, 22, 0, 0, false, {}},
      {"12x18 has no left line", 12, 18, Global, 0, 5, 5, 0, 0, Enter, 12, 18, 0xFFFFFF, 0, true, {0, 3, 12, 15}},
      {"13x30 is the short arrow", 13, 30, Global, 0, 5, 5, 0, 0, Down, 13, 22, 0xFFFFFF, 0, true, {1, 6, 13, 18}},
      {"13x52 the tall arrow", 13, 52, Global, 0, 5, 5, 0, 0, Enter, 13, 52, 0xFFFFFF, 0, true, {0, 20, 12, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Button b(c.w, c.h, c.x, c.y, 0xF5E9DE, c.mx, c.my);
    // Group and index -1 and an empty caption keep icon and text out of the picture, so what is
    // compared is the back, the highlight and nothing else outside the arrow.
    paint[c.look](c.type, &b.target, c.align, &b.origin, -1, -1, "");
    const Bitmap* wmask = FormSkinLib->WindowMask(c.type);
    // The align test takes the low byte as the painter must: 0x100 & 0xFF is 0, so that case
    // expects the mask at the window position (140, 300) and not at (40, 10). Where WindowMask
    // gives null for a type, the Global mask is expected.
    const Bitmap back = ExpectedBack(c.pw, c.ph, 0xF5E9DE, c.x, c.y, (c.align & 0xFF) != 0, c.mx, c.my,
                                     wmask ? *wmask : FormSkinLib->ImageTransGlobal);
    if (c.look == Enter || c.look == Down) {
      // The last argument picks the mask: true for hot, false for pressed. It is looked up by the
      // picture's size, not the control's, and must exist before it is dereferenced below.
      const Bitmap* state = FormSkinLib->ButtonMask(c.pw, c.ph, c.look == Enter);
      ASSERT_NE(state, nullptr);
      EXPECT_TRUE(SameOutside(b.Picture(), ExpectedFront(back, c.fill, c.frame, c.openLeft, *state), c.arrow));
    } else {
      EXPECT_TRUE(SameOutside(b.Picture(), back, c.arrow));
    }
  }
}

// Both buttons share position, colour and mask origin, so the pictures can differ only through the
// painters. The speed button is called with align 1, which shows that the dropdown entry points
// align by themselves; its group 7 has no icon to show with index -1.
TEST_F(Painters, DropdownButtonsAreAlignedArrowButtons) {
  Button a(12, 18, 300, 200, 0xF5E9DE, 77, 6), b(12, 18, 300, 200, 0xF5E9DE, 77, 6);
  ISkinEngine_DropdownButtonMouseDown(ToolBarMiddleAdd, &a.target, &a.origin);
  ISkinEngine_SpeedButtonMouseDown(ToolBarMiddleAdd, &b.target, 1, &b.origin, 7, -1, "");
  EXPECT_TRUE(SameOutside(a.Picture(), b.Picture()));
  // Released and left look the same, so two different calls must give equal pictures.
  ISkinEngine_DropdownButtonMouseUp(ToolBarMiddleAdd, &a.target, &a.origin);
  ISkinEngine_DropdownButtonMouseLeave(ToolBarMiddleAdd, &b.target, &b.origin);
  EXPECT_TRUE(SameOutside(a.Picture(), b.Picture()));
}

// The look number doubles as the cell number in the 69x21 list: 0 leave, 1 enter, 2 down. Align is
// 1 in these calls, yet the expected picture uses no mask.
TEST_F(Painters, Width69MixesItsCellWithTheSkin) {
  const skintest::ButtonPaint paint[] = {ISkinEngine_SpeedButtonMouseLeave, ISkinEngine_SpeedButtonMouseEnter,
                                         ISkinEngine_SpeedButtonMouseDown};
  for (int look = 0; look < 3; ++look) {
    SCOPED_TRACE(look);
    Button b(69, 21, 250, 90, 0x3366CC);
    paint[look](Chat, &b.target, 1, &b.origin, -1, -1, "");
    // The cell over the colour, 70 % of that over 30 % skin; no mask.
    const Bitmap cell = Cell(FormSkinLib->ImageList69x21Button, look);
    Bitmap want(69, 21);
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 69; ++x) {
        // Key pixels of the cell stand for the button's own colour. They are replaced before the
        // mix, so the skin shows through them with the same 30 % as through the rest of the cell.
        const uint32_t own = cell.Pixel(x, y) == cell.TransparentColor() ? 0x3366CC : cell.Pixel(x, y);
        want.SetPixel(x, y, skinref::MixColour(skinref::At(Skin(), 250 + x, 90 + y), own, kSkinFactor70));
      }
    EXPECT_TRUE(SameOutside(b.Picture(), want));
  }
}

TEST_F(Painters, WideButtonsStretchThe76Masks) {
  for (int width : {150, 200, 1000}) {
    SCOPED_TRACE(width);
    Button b(width, 30, 20, 500, 0xF5E9DE);
    // Align 1 and the icon 0/3 are passed on purpose: neither may have an effect on a wide button.
    // The control is 30 high, but the picture has to come out 22 high.
    ISkinEngine_SpeedButtonMouseEnter(Main, &b.target, 1, &b.origin, 0, 3, "");
    ASSERT_EQ(b.Picture().Width(), width);
    ASSERT_EQ(b.Picture().Height(), 22);
    // Align is not used: the mask at the window position.
    const Bitmap back = ExpectedBack(width, 22, 0xF5E9DE, 20, 500, false, 0, 0, FormSkinLib->ImageTransMain);
    const Bitmap& m76 = FormSkinLib->ImageTransButton76x22Hot;
    Bitmap mask(width, 22);
    // The 76-pixel mask is split into caps of 2 columns and a middle of 72. n counts the whole
    // middles that fit between the caps, r the columns left over: width 150 gives n 2 and r 2, 200
    // gives 2 and 52, 1000 gives 13 and 60.
    const int n = (width - 4) / 72, r = (width - 4) % 72;
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < width; ++x) {
        // The mask column that each picture column reads. The caps are copied, so x = width - 1
        // reads 75; whole middles repeat columns 2 to 73; the rest squeezes one middle into r
        // columns. At width 150 the rest is x 146 and 147, reading 2 + 1 * 72 / 4 = 20 and 2 + 3 *
        // 72 / 4 = 56. With r = 0 the last branch is not reached, so it does not divide by zero.
        int from;
        if (x < 2) from = x;
        else if (x >= width - 2) from = 76 - (width - x);
        else if (x < 2 + 72 * n) from = 2 + (x - 2) % 72;
        else from = 2 + ((x - 2 - 72 * n) * 2 + 1) * 72 / (2 * r);  // nearest by the pixel's centre
        mask.SetPixel(x, y, m76.Pixel(from, y));
      }
    // No icon on the wide buttons.
    EXPECT_TRUE(SameOutside(b.Picture(), ExpectedFront(back, 0xFFFFFF, 0x808080, false, mask)));
  }
}

TEST_F(Painters, UnknownWidthsAndMissingControlsPaintNothing) {
  for (int width : {39, 48, 0, 11, 149}) {
    SCOPED_TRACE(width);
    Button b(width, 22, 10, 10);
    // A small marker picture is set beforehand. Finding it unchanged after the four looks shows
    // that the painters left Picture alone, where an empty one could not tell a skipped paint from
    // a cleared picture.
    b.image.Picture = Bitmap(3, 3);
    b.image.Picture.Fill(0x123456);
    for (auto paint : skintest::kLooks) paint(Global, &b.target, 0, &b.origin, 0, 1, "x");
    EXPECT_EQ(b.Picture().Width(), 3);
    EXPECT_EQ(b.Picture().Pixel(1, 1), 0x123456u);
  }
  // The next calls pass no target at all and then a target whose Image is null. There is nothing
  // to compare afterwards; they just have to return.
  ISkinEngine_SpeedButtonMouseEnter(Global, nullptr, 0, nullptr, 0, 1, "x");
  TSkinPaintTarget empty{};
  ISkinEngine_SpeedButtonMouseEnter(Global, &empty, 1, nullptr, 0, 1, "x");
  // Aligned without a mask origin: blended at the window position.
  Button b(19, 18, 40, 40);
  ISkinEngine_SpeedButtonMouseLeave(Global, &b.target, 1, nullptr, -1, -1, "");
  EXPECT_TRUE(SameOutside(b.Picture(), ExpectedBack(19, 18, 0xF3F0EC, 40, 40, false, 0, 0,
                                                    FormSkinLib->ImageTransGlobal)));
}

TEST_F(Painters, WithoutASkinButtonsKeepTheirOwnColour) {
  // Reinitialising with a file that does not exist has to report failure, and it leaves the
  // painters without a skin for the rest of this test.
  ASSERT_FALSE(ISkinEngine_ReinitialMain((::testing::TempDir() + "skinkit-no-skin.jpg").c_str()));
  for (int32_t align : {0, 1}) {
    Button b(23, 22, 10, 10, 0x2040A0);
    // Without a skin there is nothing to blend with, so neither the aligned nor the unaligned path
    // may change a pixel of the colour.
    ISkinEngine_SpeedButtonMouseLeave(Main, &b.target, align, &b.origin, -1, -1, "");
    Bitmap want(23, 22);
    want.Fill(0x2040A0);
    EXPECT_TRUE(SameOutside(b.Picture(), want)) << align;
  }
}

TEST_F(Painters, AButtonPartlyOutsideItsWindowKeepsItsColour) {
  for (int32_t align : {0, 1}) {
    // One case is off to the left and one off the top. The whole picture has to stay plain, not
    // just the 3 columns or the 1 row that lie outside.
    for (auto [x, y] : {std::pair{-3, 40}, std::pair{40, -1}}) {
      SCOPED_TRACE(std::to_string(align) + " at " + std::to_string(x) + ", " + std::to_string(y));
      // An earlier call leaves skin in the work bitmaps.
      Button earlier(19, 18, 100, 100, 0x2040A0, 3, 3), b(19, 18, x, y, 0x2040A0, 3, 3);
      ISkinEngine_SpeedButtonMouseEnter(ToolBarMiddleAdd, &earlier.target, 1, &earlier.origin, -1, -1, "");
      ISkinEngine_SpeedButtonMouseLeave(ToolBarMiddleAdd, &b.target, align, &b.origin, -1, -1, "");
      Bitmap want(19, 18);
      want.Fill(0x2040A0);
      EXPECT_TRUE(SameOutside(b.Picture(), want));
    }
  }
}

// ---- icons ----

TEST_F(Painters, PressedIconsMoveOneRightAndDown) {
  // x, y is the icon's place at rest, px, py its place when pressed. The place depends on the cell
  // size as well as on the button: in 23x22 a 20-pixel cell goes to (1, 1), a 16-pixel one to (4,
  // 3).
  struct Case {
    const char* what;
    int w, h, group, index;
    int x, y, px, py;
  } cases[] = {
      {"19x18, 16 cell", 19, 18, 0, 3, 1, 1, 2, 2},       {"23x22, 20 cell", 23, 22, 13, 2, 1, 1, 2, 2},
      {"23x22, 16 cell", 23, 22, 14, 1, 4, 3, 5, 4},      {"28x28, 24 cell", 28, 28, 21, 1, 2, 2, 3, 3},
      {"30x22, 18 cell", 30, 22, 1, 4, 6, 2, 7, 3},       {"30x22, 20 cell", 30, 22, 13, 5, 5, 1, 6, 2},
      {"30x22, 28x18 cell", 30, 22, 2, 1, 1, 2, 2, 3},    {"49x18, 16 cell", 49, 18, 15, 6, 1, 1, 2, 2},
      {"59x22, 16 cell", 59, 22, 19, 2, 3, 3, 4, 4},      {"59x52, 32 cell", 59, 52, 3, 2, 13, 3, 14, 4},
      {"69x21, 16 cell", 69, 21, 5, 2, 3, 3, 4, 4},       {"76x22, 16 cell", 76, 22, 0, 9, 3, 3, 4, 4},
      {"85x22, 20 cell", 85, 22, 13, 3, 3, 1, 4, 2},      {"120x25, 16 cell", 120, 25, 0, 11, 3, 3, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const plat::ImageList* list = FormSkinLib->IconGroup(c.group);
    ASSERT_NE(list, nullptr);
    const Bitmap icon = Cell(*list, c.index);
    Button b(c.w, c.h, 100, 100);
    ISkinEngine_SpeedButtonMouseEnter(Global, &b.target, 0, &b.origin, c.group, c.index, "");
    EXPECT_TRUE(ShowsAt(b.Picture(), icon, icon.TransparentColor(), c.x, c.y));
    // The disabled look must show the icon in its unchanged colours and at its resting place, as
    // ShowsAt compares exact pixels; greying is for the caption alone.
    ISkinEngine_SpeedButtonDisabled(Global, &b.target, 0, &b.origin, c.group, c.index, "");
    EXPECT_TRUE(ShowsAt(b.Picture(), icon, icon.TransparentColor(), c.x, c.y));
    ISkinEngine_SpeedButtonMouseDown(Global, &b.target, 0, &b.origin, c.group, c.index, "");
    EXPECT_TRUE(ShowsAt(b.Picture(), icon, icon.TransparentColor(), c.px, c.py));
  }
  // The arrow: the 12-pixel button only down, the 13-pixel ones right too.
  struct Arrow {
    // The arrow picture is 12 pixels wide and fills the 12-pixel button from edge to edge, so a
    // step to the right would push its last column out; it moves from (0, 3) to (0, 4). The
    // 13-pixel buttons have the spare column and go from (0, 5) to (1, 6).
    int w, h, x, y, px, py;
  } arrows[] = {{12, 18, 0, 3, 0, 4}, {13, 22, 0, 5, 1, 6}, {13, 52, 0, 20, 1, 21}};
  for (const Arrow& a : arrows) {
    SCOPED_TRACE(std::to_string(a.w) + "x" + std::to_string(a.h));
    Button b(a.w, a.h, 100, 100);
    ISkinEngine_DropdownButtonMouseEnter(Global, &b.target, &b.origin);
    // White is handed over as the arrow's key, unlike the list icons above, whose key comes from
    // their own TransparentColor().
    EXPECT_TRUE(ShowsAt(b.Picture(), FormSkinLib->Image12x12Dropdown, 0xFFFFFF, a.x, a.y));
    ISkinEngine_DropdownButtonMouseDown(Global, &b.target, &b.origin);
    EXPECT_TRUE(ShowsAt(b.Picture(), FormSkinLib->Image12x12Dropdown, 0xFFFFFF, a.px, a.py));
  }
}

TEST_F(Painters, AnIconOfAnotherSizeIsLeftOutNeverAStaleCell) {
  // group is the one under test, earlierGroup the one painted just before it at the same button
  // size.
  struct Case {
    int w, h, group, earlierGroup;
  } cases[] = {
      {19, 18, 13, 0},   // a 20 icon on the 16 cell's size
      {23, 22, 21, 13},  // 24 where 16 or 20 go
      {30, 22, 0, 2},    // 16 where 18, 20 or 28x18 go
      {59, 52, 0, 3},    // 16 where 32 goes
      {76, 22, 21, 13},
      {19, 18, 20, 0},   // a group without icons
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " group " + std::to_string(c.group));
    // The order of the three paints matters: the earlier one puts an icon on a button of this
    // size, the tested one follows directly, and the plain one without a group gives the picture
    // to match. An icon left over from the first paint would show up as a difference in the
    // second.
    Button earlier(c.w, c.h, 50, 50), b(c.w, c.h, 50, 50), plain(c.w, c.h, 50, 50);
    ISkinEngine_SpeedButtonMouseEnter(Global, &earlier.target, 0, &earlier.origin, c.earlierGroup, 1, "");
    ISkinEngine_SpeedButtonMouseEnter(Global, &b.target, 0, &b.origin, c.group, 1, "");
    ISkinEngine_SpeedButtonMouseEnter(Global, &plain.target, 0, &plain.origin, -1, -1, "");
    EXPECT_TRUE(SameOutside(b.Picture(), plain.Picture()));
  }
  // A negative index gives no icon either.
  Button b(19, 18, 50, 50), plain(19, 18, 50, 50);
  ISkinEngine_SpeedButtonMouseDown(Global, &b.target, 0, &b.origin, 0, -1, "");
  ISkinEngine_SpeedButtonMouseDown(Global, &plain.target, 0, &plain.origin, -1, -1, "");
  EXPECT_TRUE(SameOutside(b.Picture(), plain.Picture()));
}

// ---- captions ----

TEST_F(Painters, CaptionsSitInTheirAreas) {
  // Indexes the paint table below; here Disabled follows Down directly, as there is no Up.
  enum Look { Leave, Enter, Down, Disabled };
  const skintest::ButtonPaint paint[] = {ISkinEngine_SpeedButtonMouseLeave, ISkinEngine_SpeedButtonMouseEnter,
                                         ISkinEngine_SpeedButtonMouseDown, ISkinEngine_SpeedButtonDisabled};
  // left and width are the caption's area, y the text's top. A pressed caption goes one lower, but
  // the step to the right is a separate matter: the 49-pixel button has none. Bold is not tied to
  // pressing either, as the pressed 59x52, 76 and 120 captions stay regular.
  struct Case {
    const char* what;
    int w, h, group, index;
    Look look;
    const char* caption;
    int left, width, y;  // the area, and where the text goes
    bool leftAligned, bold;
    uint32_t colour;
    int extraX;  // the pressed "+1"
  } cases[] = {
      {"59 without icon: over all 59", 59, 22, -1, -1, Leave, "聊天", 0, 59, 4, false, false, 0, 0},
      {"59 with icon: over 37 from 21", 59, 22, 0, 7, Enter, "聊天", 21, 37, 4, false, false, 0, 0},
      {"59 pressed: bold, one lower, one right", 59, 22, 0, 7, Down, "聊天", 21, 37, 5, false, true, 0, 1},
      {"59 cut to its area", 59, 22, -1, -1, Leave, "聊天记录聊天记录聊天记录", 0, 59, 4, false, false, 0, 0},
      {"49 over 47 from 8", 49, 18, 0, 5, Leave, "更多", 8, 47, 2, false, false, 0, 0},
      {"49 pressed bold, no +1", 49, 18, 0, 5, Down, "更多", 8, 47, 3, false, true, 0, 0},
      {"30 without icon group", 30, 22, -1, -1, Enter, "设", 1, 28, 4, false, false, 0, 0},
      {"59x52 under the icon", 59, 52, 3, 2, Down, "照片", 2, 56, 38, false, false, 0, 1},
      {"69 without icon", 69, 21, -1, -1, Leave, "玩一下", 0, 69, 4, false, false, 0, 0},
      {"76 with icon", 76, 22, 0, 9, Down, "分享", 21, 54, 5, false, false, 0, 1},
      {"85 without icon", 85, 22, -1, -1, Enter, "视频聊天", 0, 85, 4, false, false, 0, 0},
      {"120 left-aligned", 120, 25, 0, 11, Leave, "添加到收藏", 21, 98, 4, true, false, 0, 0},
      {"120 pressed", 120, 25, 0, 11, Down, "添加到收藏", 21, 98, 5, true, false, 0, 1},
      {"disabled grey", 59, 22, 0, 7, Disabled, "聊天", 21, 37, 4, false, false, 0x808080, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Button b(c.w, c.h, 70, 80), plain(c.w, c.h, 70, 80);
    paint[c.look](Main, &b.target, 0, &b.origin, c.group, c.index, c.caption);
    // The comparison button gets the same group and index, so the icon is in both pictures and the
    // caption is the one thing that can differ.
    paint[c.look](Main, &plain.target, 0, &plain.origin, c.group, c.index, "");
    // The caption-less picture with the text drawn where it belongs.
    Bitmap want = plain.Picture();
    plat::Canvas canvas(want);
    canvas.font = SkinCaptionFont();
    int fit = 0;
    plat::Size whole;
    // Measured before bold is set below. A pressed caption is thus cut and centred by its regular
    // width and then drawn bold; measuring in bold would move the expected text.
    ASSERT_TRUE(canvas.TextFit(c.caption, c.width, fit, whole));
    // A text exactly as wide as its area counts as cut too. fit is used as a length in bytes of
    // the caption.
    const bool cut = whole.width >= c.width;
    const std::string text = cut ? std::string(c.caption, static_cast<size_t>(fit)) : c.caption;
    const int textWidth = cut ? c.width : whole.width;
    // A text 24 wide in the area of 37 from 21 starts at (37 - 24) / 2 + 21 = 27, and at 28 when
    // pressed with the extra step. A cut text counts as the full area and so starts at its left
    // edge. Left-aligned text starts 4 into the area, at 25 for the 120-pixel button.
    const int x = (c.leftAligned ? c.left + 4 : (c.width - textWidth) / 2 + c.left) + c.extraX;
    canvas.font.color = c.colour;
    canvas.font.bold = c.bold;
    // A clear brush keeps TextOut from filling a box behind the letters, which would wipe out the
    // back and the icon.
    canvas.brush.style = plat::BrushStyle::Clear;
    canvas.TextOut(x, c.y, text);
    EXPECT_TRUE(SameOutside(b.Picture(), want));
    // Guards the check above: if the text drew no pixels at all, both pictures would agree with
    // each other and prove nothing.
    EXPECT_FALSE(SameOutside(b.Picture(), plain.Picture())) << "no caption drawn";
  }
  // The 30-pixel button has no caption when its group has icons.
  Button b(30, 22, 70, 80), plain(30, 22, 70, 80);
  // Index -1 means that no icon is drawn, yet the caption is still left out: the group decides,
  // not whether an icon is really shown.
  ISkinEngine_SpeedButtonMouseEnter(Main, &b.target, 0, &b.origin, 1, -1, "设置");
  ISkinEngine_SpeedButtonMouseEnter(Main, &plain.target, 0, &plain.origin, 1, -1, "");
  EXPECT_TRUE(SameOutside(b.Picture(), plain.Picture()));
}

TEST_F(Painters, WideCaptionsEndInDotsPastTheirArea) {
  Bitmap scratch(8, 8);
  plat::Canvas canvas(scratch);
  canvas.font = SkinCaptionFont();
  const std::string longText = "一段很长很长的说明文字，超过了按钮能放下的宽度";
  // The sample must be wider than the area, or the cutting below would not be put to the test.
  ASSERT_GT(canvas.TextWidth(longText), 194);
  const std::string fitted = SkinFitTextWithDots(canvas, longText, 194);
  ASSERT_GE(fitted.size(), 2u);
  EXPECT_EQ(fitted.substr(fitted.size() - 2), "..");
  const std::string kept = fitted.substr(0, fitted.size() - 2);
  EXPECT_EQ(longText.compare(0, kept.size(), kept), 0);
  // The cut leaves 10 pixels for the dots: 194 - 10 = 184, and the kept part must be the longest
  // one the reference finds within that width.
  EXPECT_EQ(kept, painttest::PrefixWithin(canvas, longText, 184));
  // A text narrower than the area stays whole, even past area - 10.
  std::string medium = "m";
  while (canvas.TextWidth(medium + "m") < 194) medium += "m";
  ASSERT_GT(canvas.TextWidth(medium), 184);
  EXPECT_EQ(SkinFitTextWithDots(canvas, medium, 194), medium);

  for (bool disabled : {false, true}) {
    SCOPED_TRACE(disabled);
    Button b(200, 22, 30, 40), plain(200, 22, 30, 40);
    auto paint = disabled ? ISkinEngine_SpeedButtonDisabled : ISkinEngine_SpeedButtonMouseLeave;
    paint(Global, &b.target, 0, &b.origin, -1, -1, longText.c_str());
    paint(Global, &plain.target, 0, &plain.origin, -1, -1, "");
    Bitmap want = plain.Picture();
    plat::Canvas c(want);
    c.font = SkinCaptionFont();
    // Wide buttons write their resting caption in the skin's title text colour, not in the black
    // of the narrower ones, so the expected colour has to be asked from the engine. Disabled is
    // the same grey as elsewhere.
    c.font.color = disabled ? 0x808080 : static_cast<uint32_t>(ISkinEngine_GetTitleTextColor());
    c.brush.style = plat::BrushStyle::Clear;
    // The text starts at 3, and an area of 194 from there ends at 197, which leaves 3 pixels on
    // the right of the 200 as well.
    c.TextOut(3, 4, fitted);
    EXPECT_TRUE(SameOutside(b.Picture(), want));
  }
}

// Uses a plain TEST, as fitting needs a canvas and a font but no loaded skin.
TEST(SkinFitText, WholeOrCutWithoutDots) {
  Bitmap scratch(8, 8);
  plat::Canvas canvas(scratch);
  canvas.font = SkinCaptionFont();
  const std::string text = "聊天记录 history";
  const int width = canvas.TextWidth(text);
  ASSERT_GT(width, 20);
  // The limit is strict: one pixel more than the text keeps it whole, while a maximum equal to its
  // width already takes the cutting path. The assertion above keeps 20 below the text's width, so
  // that this case is a real cut.
  struct Case {
    int max;
    bool whole;
  } cases[] = {{width + 1, true}, {width, false}, {width - 1, false}, {20, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    const SkinFitted f = SkinFitText(canvas, text, c.max);
    if (c.whole) {
      EXPECT_EQ(f.text, text);
      EXPECT_EQ(f.width, width);
      continue;
    }
    // A cut text reports the maximum as its width and not what the kept characters measure;
    // centring relies on this to start a cut caption at the left edge of its area.
    EXPECT_EQ(f.width, c.max);
    EXPECT_EQ(f.text, painttest::PrefixWithin(canvas, text, c.max));
    EXPECT_EQ(f.text.find(".."), std::string::npos);
  }
}

// ---- system buttons ----

TEST_F(Painters, SystemButtonsByWidthAndKind) {
  using Paint = void (*)(int32_t, TSkinPaintTarget*, int32_t);
  // kind runs from 0 to 3 and also picks the icon in the table below. Close, kind 3, has the
  // 41-pixel cases with red fill and line; the 26-pixel cases use the other kinds. fill and line
  // stay 0 where there is no highlight.
  struct Case {
    const char* what;
    int w, type, kind;
    Paint paint;
    bool hot, pressed;
    uint32_t fill, line;
    int maskType;  // -1: Global
  } cases[] = {
      {"26 hot, chat mask", 26, Chat, 0, ISkinEngine_SystemButtonMouseEnter, true, false, 0xD8A62F, 0xA98226, Chat},
      {"26 pressed", 26, Login, 2, ISkinEngine_SystemButtonMouseDown, false, true, 0xD8A62F, 0xA98226, Login},
      {"26 normal, type 2 is Global", 26, ToolBarMiddleAdd, 1, ISkinEngine_SystemButtonMouseLeave, false, false, 0, 0,
       -1},
      {"26 up is normal", 26, Main, 1, ISkinEngine_SystemButtonMouseUp, false, false, 0, 0, Main},
      {"41 close pressed, red", 41, Chat, 3, ISkinEngine_SystemButtonMouseDown, false, true, 0x0000FF, 0x1E1EB9,
       Chat},
      {"41 close hot, type 10 is Global", 41, ChatTabBar, 3, ISkinEngine_SystemButtonMouseEnter, true, false,
       0x0000FF, 0x1E1EB9, -1},
  };
  // In the order of kind: minimise, maximise, restore, close.
  const Bitmap* icons[] = {&FormSkinLib->ImageSystemIconMinimum, &FormSkinLib->ImageSystemIconMaximum,
                           &FormSkinLib->ImageSystemIconRestore, &FormSkinLib->ImageSystemIconClose};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Button b(c.w, 18, 600, 4);
    c.paint(c.type, &b.target, c.kind);
    const Bitmap back = ExpectedBack(c.w, 18, 0xF3F0EC, 600, 4, false, 0, 0,
                                     c.maskType < 0 ? FormSkinLib->ImageTransGlobal : *FormSkinLib->WindowMask(c.maskType));
    Bitmap want = back;
    if (c.hot || c.pressed) {
      const Bitmap& state = *FormSkinLib->ButtonMask(c.w, 18, c.hot);
      for (int y = 0; y < 18; ++y)
        for (int x = 0; x < c.w; ++x) {
          // Only the two outer columns are lines here; the top and bottom rows take the fill,
          // which is why ExpectedFront with its closed frame is not used.
          const uint32_t layer = x == 0 || x == c.w - 1 ? c.line : c.fill;
          want.SetPixel(x, y, skinref::MixColour(back.Pixel(x, y), layer, skinref::Weight(state.Pixel(x, y))));
        }
    }
    // A pressed icon moves from (0, 0) to (1, 1). White in the icon is its key and leaves the
    // front visible.
    const int at = c.pressed ? 1 : 0;
    const Bitmap& icon = *icons[c.kind];
    // Outside the icon's ink the front is as composed; the ink is the icon's.
    for (int y = 0; y < icon.Height(); ++y)
      for (int x = 0; x < icon.Width(); ++x)
        if (icon.Pixel(x, y) != 0xFFFFFF) want.SetPixel(x + at, y + at, icon.Pixel(x, y));
    EXPECT_TRUE(SameOutside(b.Picture(), want));
  }
  // 25 and 42 sit right beside the known widths 26 and 41, so a painter that took the nearest size
  // would be caught. These buttons start without a picture and must stay so.
  for (int w : {30, 25, 42}) {
    Button b(w, 18);
    ISkinEngine_SystemButtonMouseEnter(Chat, &b.target, 0);
    EXPECT_TRUE(b.Picture().Empty()) << w;
  }
  // The values just below and just above the four kinds.
  for (int kind : {-1, 4}) {
    Button b(26, 18);
    ISkinEngine_SystemButtonMouseEnter(Chat, &b.target, kind);
    EXPECT_TRUE(b.Picture().Empty()) << kind;
  }
}

// ---- frames, boxes, bars ----

TEST_F(Painters, ComboBoxPiecesAndHeights) {
  using Paint = void (*)(void*);
  // lit is the cell of the left edge and the middle, arrow that of the drop-down part: pressed
  // shares cell 1 with hot for the former but has its own cell 2 for the latter. At rest and hot
  // the height is at least 22, pressed it is at most 22, so 30 becomes 22 and 10 stays 10. The
  // width is at least 28: 5 for the left edge, 1 for the middle, 22 for the arrow.
  struct Case {
    const char* what;
    int w, h;
    Paint paint;
    int pw, ph, lit, arrow;
  } cases[] = {
      {"30 high normal", 100, 30, ISkinEngine_ComboBoxMouseLeave, 100, 30, 0, 0},
      {"30 high hot", 100, 30, ISkinEngine_ComboBoxMouseEnter, 100, 30, 1, 1},
      {"30 high pressed is 22", 100, 30, ISkinEngine_ComboBoxMouseDown, 100, 22, 1, 2},
      {"up is hot", 100, 22, ISkinEngine_ComboBoxMouseUp, 100, 22, 1, 1},
      {"small grows to 28 x 22", 20, 10, ISkinEngine_ComboBoxMouseLeave, 28, 22, 0, 0},
      {"small pressed keeps its height", 20, 10, ISkinEngine_ComboBoxMouseDown, 28, 10, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::Image image(nullptr);
    image.SetBounds(0, 0, c.w, c.h);
    c.paint(&image);
    ASSERT_EQ(image.Picture.Width(), c.pw);
    ASSERT_EQ(image.Picture.Height(), c.ph);
    Bitmap left = Cell(FormSkinLib->ImageList5x22ComboBox, c.lit);
    Bitmap middle = Cell(FormSkinLib->ImageList1x22ComboBox, c.lit);
    Bitmap arrow = Cell(FormSkinLib->ImageList22x22ComboBox, c.arrow);
    // Pieces cut at the picture's bottom when it is lower.
    auto cut = [&](Bitmap& b) {
      // With a picture 10 high the pieces keep their upper 10 of 22 rows; without the cut, ShowsAt
      // would look below the picture.
      Bitmap out(b.Width(), std::min(b.Height(), c.ph));
      plat::CopyRect(out, 0, 0, b, 0, 0, b.Width(), out.Height());
      return out;
    };
    const uint32_t key = left.TransparentColor();
    EXPECT_TRUE(ShowsAt(image.Picture, cut(left), key, 0, 0));
    // The middle fills the columns between left edge and arrow. At width 100 that is 5 to 77, with
    // the arrow from 78 to 99; at 28 it is column 5 alone.
    for (int x = 5; x <= c.pw - 23; ++x) ASSERT_TRUE(ShowsAt(image.Picture, cut(middle), middle.TransparentColor(), x, 0)) << x;
    EXPECT_TRUE(ShowsAt(image.Picture, cut(arrow), arrow.TransparentColor(), c.pw - 22, 0));
  }
  // The arrow part of a 100-pixel box.
  ui::Image image(nullptr);
  image.SetBounds(0, 0, 100, 30);
  // The arrow part covers x 78 to 99 and y 0 to 21, both ends included. Row 22 misses although the
  // box is 30 high, as the part keeps its height of 22. The box is never painted here, so the
  // answer has to come from its bounds.
  struct Hit {
    int x, y;
    bool on;
  } hits[] = {{78, 0, true}, {99, 21, true}, {88, 10, true}, {77, 0, false}, {100, 5, false},
              {80, 22, false}, {80, -1, false}};
  for (const Hit& h : hits)
    EXPECT_EQ(ISkinEngine_ComboBoxTestHitDownButton(&image, h.x, h.y), h.on) << h.x << ", " << h.y;
  EXPECT_FALSE(ISkinEngine_ComboBoxTestHitDownButton(nullptr, 80, 5));
}

TEST_F(Painters, EditFramesFromTheirPieces) {
  // The smallest frame is 8x21, so 5x10 grows in both directions, while a height of 30 is kept.
  // The pieces are 21 high and sit at the top.
  struct Case {
    int w, h;
    bool hot;
    int pw, ph;
  } cases[] = {{120, 21, true, 120, 21}, {120, 30, false, 120, 30}, {5, 10, true, 8, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ui::Image image(nullptr);
    image.SetBounds(0, 0, c.w, c.h);
    (c.hot ? ISkinEngine_EditMouseEnter : ISkinEngine_EditMouseLeave)(&image);
    ASSERT_EQ(image.Picture.Width(), c.pw);
    ASSERT_EQ(image.Picture.Height(), c.ph);
    const int cell = c.hot ? 1 : 0;
    Bitmap left = Cell(FormSkinLib->ImageList4x21Edit, cell), right = Cell(FormSkinLib->ImageList2x21Edit, cell),
           middle = Cell(FormSkinLib->ImageList1x21Edit, cell);
    EXPECT_TRUE(ShowsAt(image.Picture, left, left.TransparentColor(), 0, 0));
    EXPECT_TRUE(ShowsAt(image.Picture, right, right.TransparentColor(), c.pw - 2, 0));
    // The middle runs from behind the 4-pixel left piece up to the 2-pixel right one: columns 4 to
    // 117 at width 120, just 4 and 5 at width 8.
    for (int x = 4; x <= c.pw - 3; ++x)
      ASSERT_TRUE(ShowsAt(image.Picture, middle, middle.TransparentColor(), x, 0)) << x;
  }
}

TEST_F(Painters, RadioAndCheckCells) {
  using Paint = void (*)(void*, uint8_t);
  // The cell is a sum: 6 for a radio button or 0 for a check box, plus 3 when checked, plus 1 when
  // hot or pressed. A hot checked radio button is 6 + 3 + 1 = 10. The case with checked 2 shows
  // that a value other than 1 counts as checked as well.
  struct Case {
    const char* what;
    Paint paint;
    uint8_t checked;
    int cell;
  } cases[] = {
      {"radio enter checked", ISkinEngine_RadioButtonMouseEnter, 1, 10},
      {"radio enter", ISkinEngine_RadioButtonMouseEnter, 0, 7},
      {"radio down checked", ISkinEngine_RadioButtonMouseDown, 1, 10},
      {"radio down", ISkinEngine_RadioButtonMouseDown, 0, 7},
      {"radio leave checked", ISkinEngine_RadioButtonMouseLeave, 2, 9},
      {"radio leave", ISkinEngine_RadioButtonMouseLeave, 0, 6},
      {"check enter checked", ISkinEngine_CheckButtonMouseEnter, 1, 4},
      {"check down", ISkinEngine_CheckButtonMouseDown, 0, 1},
      {"check leave checked", ISkinEngine_CheckButtonMouseLeave, 1, 3},
      {"check leave", ISkinEngine_CheckButtonMouseLeave, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::Image image(nullptr);
    // The image gets no bounds first; the picture is 16x16 all the same, the size of the cell.
    c.paint(&image, c.checked);
    const Bitmap cell = Cell(FormSkinLib->ImageList16x16Button, c.cell);
    Bitmap want(16, 16);
    // These painters are given no colour, so key pixels must come out in the fixed panel colour
    // 0xF3F0EC.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        want.SetPixel(x, y, cell.Pixel(x, y) == cell.TransparentColor() ? 0xF3F0EC : cell.Pixel(x, y));
    EXPECT_TRUE(SameOutside(image.Picture, want));
  }
  ui::Image down(nullptr), enter(nullptr);
  ISkinEngine_RadioButtonMouseDown(&down, 1);
  ISkinEngine_RadioButtonMouseEnter(&enter, 1);
  EXPECT_TRUE(SameOutside(down.Picture, enter.Picture));
}

TEST_F(Painters, SeparatorsTakeTheirPictures) {
  ui::Image image(nullptr);
  ISkinEngine_SeparatorCollapse(&image);
  EXPECT_TRUE(SameOutside(image.Picture, FormSkinLib->Image7x185SeparatorCollapse));
  // The same image is used again, so the second picture has to replace the first one completely.
  ISkinEngine_SeparatorExpand(&image);
  EXPECT_TRUE(SameOutside(image.Picture, FormSkinLib->Image7x185SeparatorExpand));
}

TEST_F(Painters, GroupBarsDrawIntoTheCallersBitmap) {
  // selected comes before flag: with selected 1 the flags 0 and 7 give the same cells. An
  // unselected bar takes one set for flag 1 and another for flag 0.
  struct Case {
    uint8_t selected;
    int32_t flag;
    int left, right, middle;
  } cases[] = {{1, 0, 0, 1, 0}, {1, 7, 0, 1, 0}, {0, 1, 2, 3, 1}, {0, 0, 4, 5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.selected) + "/" + std::to_string(c.flag));
    plat::BitmapHandle h = plat::CreateBitmap(100, 40);
    auto b = plat::FindBitmap(h);
    // The fill is a marker: green that survives shows where the painter did not draw. The bitmap
    // belongs to the caller, who creates it, passes its handle and destroys it.
    b->Fill(0x00FF00);
    ISkinEngine_ListGroupBar(h, c.selected, c.flag);
    const Bitmap left = Cell(FormSkinLib->ImageList3x30ListGroup, c.left);
    const Bitmap right = Cell(FormSkinLib->ImageList3x30ListGroup, c.right);
    const Bitmap middle = Cell(FormSkinLib->ImageList1x30ListGroup, c.middle);
    // In a bitmap 100 wide the left piece covers columns 3 to 5, the middle 6 to 93 and the right
    // piece 94 to 96. The pieces are 30 high from row 2, so rows 1 and 32 and column 2 must still
    // be green.
    EXPECT_TRUE(ShowsAt(*b, left, left.TransparentColor(), 3, 2));
    EXPECT_TRUE(ShowsAt(*b, right, right.TransparentColor(), 94, 2));
    for (int x = 6; x <= 93; ++x) ASSERT_TRUE(ShowsAt(*b, middle, middle.TransparentColor(), x, 2)) << x;
    for (int x = 0; x < 100; ++x) {
      ASSERT_EQ(b->Pixel(x, 1), 0x00FF00u) << x;
      ASSERT_EQ(b->Pixel(x, 32), 0x00FF00u) << x;
    }
    for (int y = 0; y < 40; ++y) ASSERT_EQ(b->Pixel(2, y), 0x00FF00u) << y;
    plat::DestroyBitmap(h);
  }
  // The selected item: both edges from cell 0, the strip between.
  plat::BitmapHandle h = plat::CreateBitmap(60, 27);
  auto b = plat::FindBitmap(h);
  b->Fill(0x00FF00);
  ISkinEngine_ListGroupSelectItem(h);
  const Bitmap edge = Cell(FormSkinLib->ImageList1x23ListGroup, 0), strip = Cell(FormSkinLib->ImageList1x23ListGroup, 1);
  // At width 60 the edges are single columns at 2 and 57 with the strip from 3 to 56 between them,
  // so columns 1 and 58 stay green over the full height.
  EXPECT_TRUE(ShowsAt(*b, edge, edge.TransparentColor(), 2, 2));
  EXPECT_TRUE(ShowsAt(*b, edge, edge.TransparentColor(), 57, 2));
  for (int x = 3; x <= 56; ++x) ASSERT_TRUE(ShowsAt(*b, strip, strip.TransparentColor(), x, 2)) << x;
  for (int y = 0; y < 27; ++y) {
    ASSERT_EQ(b->Pixel(1, y), 0x00FF00u);
    ASSERT_EQ(b->Pixel(58, y), 0x00FF00u);
  }
  plat::DestroyBitmap(h);
  // Handle 0 stands for no bitmap; both calls have nothing to draw into and just have to return.
  ISkinEngine_ListGroupBar(0, 1, 0);
  ISkinEngine_ListGroupSelectItem(0);
}

TEST_F(Painters, MiniPortalBarsTileTheirPieceAndMark) {
  using Paint = void (*)(SkinBitmap, uint8_t);
  // The widths cover the ways the 10-pixel piece can end after column 0: 25 leaves 4 columns over,
  // 31 none and 200 leaves 9.
  struct Case {
    int width;
    Paint paint;
    bool hot;
    uint8_t expanded;
  } cases[] = {{25, ISkinEngine_MiniPortalGroupBarCold, false, 1},
               {31, ISkinEngine_MiniPortalGroupBarHot, true, 0},
               {200, ISkinEngine_MiniPortalGroupBarHot, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    plat::BitmapHandle h = plat::CreateBitmap(c.width, 20);
    auto b = plat::FindBitmap(h);
    c.paint(h, c.expanded);
    const Bitmap& piece = c.hot ? FormSkinLib->ImageMiniPortalNavBarHot10x20 : FormSkinLib->ImageMiniPortalNavBarCold10x20;
    // The mark shows what a click would do, not the present state: an expanded bar carries the
    // collapse picture.
    const Bitmap& mark = c.expanded ? FormSkinLib->Image12x12Collapse : FormSkinLib->Image12x12Expand;
    const int markY = c.hot ? 5 : 4;
    // The 12x12 mark ends 2 columns before the right edge and sits one row lower on a hot bar than
    // on a cold one.
    const plat::Rect markRect{c.width - 14, markY, c.width - 2, markY + 12};
    for (int y = 0; y < 20; ++y) {
      ASSERT_EQ(b->Pixel(0, y), 0xFFFFFFu) << y;
      for (int x = 1; x < c.width; ++x) {
        // Only the mark's ink is passed over. Where the mark is white the tiled piece must show
        // through, so those pixels are still compared.
        if (markRect.Contains(x, y) && mark.Pixel(x - markRect.left, y - markY) != 0xFFFFFF) continue;
        // Whole pieces from column 1; the rest from the last piece's start at width - r.
        const int r = (c.width - 1) % 10, whole = (c.width - 1) / 10 * 10 + 1;
        const int px = x < whole ? (x - 1) % 10 : x - (c.width - r);
        ASSERT_EQ(b->Pixel(x, y), piece.Pixel(px, y)) << x << ", " << y;
      }
    }
    EXPECT_TRUE(ShowsAt(*b, mark, 0xFFFFFF, c.width - 14, markY));
    plat::DestroyBitmap(h);
  }
}

// ---- the sheet ----

TEST_F(Painters, EverySizeAndLookOnOneSheet) {
  // The sheet is written out to be looked at. The test itself checks that there is a picture and
  // that the file could be written; the pixels are the business of the tests above.
  const Bitmap sheet = skintest::PaintSheet(Main, 20, 30);
  ASSERT_FALSE(sheet.Empty());
  EXPECT_TRUE(plat::WritePng(sheet, zvtest::PicturePath("skinkit-buttons.png")));
}
