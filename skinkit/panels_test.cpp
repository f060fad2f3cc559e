// The window-part painters on a loaded skin: which pixels are the plain
// skin, the painter's own colour or a given blend, what each painter's
// guards leave alone, and the rubber band on the screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/bitmap.h"
#include "platform/bitmap_fixture.h"
#include "platform/files.h"
#include "platform/paint/canvas.h"
#include "platform/paint/picture.h"
#include "platform/ui/control.h"
#include "platform/ui/ui_fixture.h"
#include "skinkit/blend.h"
#include "skinkit/blend_reference.h"
#include "skinkit/formskinlib.h"
#include "skinkit/skinkit.h"
#include "skinkit/skinstate.h"
#include "tests/support/testing.h"

using plat::Bitmap;

namespace {

// An unusual colour for the form, so a pixel that still shows it was left alone by the painter
// under test.
constexpr uint32_t kFormColour = 0x123456;

// Fixture that loads a skin into the library and puts a form on the simulated display. A test
// builds a control on the form, runs a painter on it, and compares the pixels with a picture built
// from the skinref reference blends.
class Panels : public uitest::Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    const std::string path = ::testing::TempDir() + "skinkit-panels.jpg";
    // Two channels rise slowly across the width and height and the third changes quickly, so a
    // skin read even one pixel off gives other colours. At (37, 150) the values are 23, 127 and
    // 709 % 256 = 197. JPEG is lossy, so the tests take their expected pixels from the loaded
    // bitmap and not from this formula.
    ASSERT_TRUE(plat::WriteFile(path, bmtest::MakeJpegOf(400, 300, [](int x, int y) {
                                  return plat::Rgb(static_cast<uint8_t>(x * 255 / 399),
                                                   static_cast<uint8_t>(y * 255 / 299),
                                                   static_cast<uint8_t>((x * 7 + y * 3) % 256));
                                })));
    ASSERT_TRUE(ISkinEngine_InitialMain(path.c_str()));
    // Fetched after the load, because every expected picture is built from this bitmap.
    skin = SkinMainSkin();
    ASSERT_NE(skin, nullptr);
    form = MakeForm(360, 240);
    form->SetColor(kFormColour);
  }
  void TearDown() override {
    // The library goes first and the toolkit after it, the reverse of SetUp. GoogleTest runs
    // TearDown even when an ASSERT in SetUp failed, so this call can also follow a load that did
    // not succeed.
    ISkinEngine_UninitialMain();
    Toolkit::TearDown();
  }

  // A paint box at (left, top) of the form whose paint event runs paint.
  ui::PaintBox* Box(plat::Rect r, std::function<void(ui::PaintBox&)> paint) {
    // The paint function often holds references to the test's locals, so tests that loop delete
    // the box before those locals end. A box left behind would run its function again at the next
    // repaint.
    auto* b = new ui::PaintBox(form);
    b->SetBounds(r.left, r.top, r.Width(), r.Height());
    b->OnPaint = [paint](ui::Control& c) { paint(static_cast<ui::PaintBox&>(c)); };
    return b;
  }
  ui::Image* Img(int w, int h) {
    auto* i = new ui::Image(form);
    i->SetBounds(0, 0, w, h);
    return i;
  }
  // What the screen shows of a box after the form repainted.
  Bitmap Shown(const ui::Control& c) {
    // Paint events run during the repaint and the drain, so the screenshot has to come after both.
    // Whatever a painter writes elsewhere, such as a cache bitmap, can also be checked only after
    // this call.
    form->Repaint();
    Drain();
    Bitmap screen = display->Screenshot();
    Bitmap out(c.Width(), c.Height());
    // Box coordinates are relative to the form and the screenshot covers the display, so both
    // offsets are added.
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x)
        out.SetPixel(x, y, screen.Pixel(form->Left() + c.Left() + x, form->Top() + c.Top() + y));
    return out;
  }
  static Bitmap Fill(int w, int h, uint32_t colour) {
    Bitmap b(w, h);
    b.Fill(colour);
    return b;
  }
  Bitmap PlainSkin(int w, int h, int x, int y) const {
    Bitmap b(w, h);
    // Factor 0 keeps nothing of the new bitmap's own colour, which leaves the skin as it is from
    // (x, y) on.
    skinref::BlendFactor(b, *skin, x, y, 0.0f);
    return b;
  }
  // The mask pointer is dereferenced unchecked, so callers must pass a type that has a window
  // mask. For other types the tests name the fallback mask themselves.
  const Bitmap& Mask(int type) const { return *FormSkinLib->WindowMask(type); }

  // Borrowed from the library: the fixture never deletes it, and it is not to be used after
  // ISkinEngine_UninitialMain.
  const Bitmap* skin = nullptr;
  ui::Form* form = nullptr;
};

// Every pixel, so that a blend read at the wrong place or through the
// wrong mask shows.
::testing::AssertionResult Same(const Bitmap& got, const Bitmap& want) {
  // Sizes are compared first, so the loops below read coordinates that exist in both bitmaps.
  if (got.Width() != want.Width() || got.Height() != want.Height())
    return ::testing::AssertionFailure() << "size " << got.Width() << "x" << got.Height();
  // The top byte is masked off, so pixels that differ only there count as equal. The first
  // difference ends the search and is reported with its place and both values.
  for (int y = 0; y < want.Height(); ++y)
    for (int x = 0; x < want.Width(); ++x)
      if ((got.Pixel(x, y) & 0xFFFFFF) != (want.Pixel(x, y) & 0xFFFFFF))
        return ::testing::AssertionFailure()
               << "at " << x << "," << y << ": " << std::hex << got.Pixel(x, y) << " want " << want.Pixel(x, y);
  return ::testing::AssertionSuccess();
}

TEST_F(Panels, PanelBlendsThroughPanelMasksAndShowsPlainSkinForOtherTypes) {
  const uint32_t colour = 0x30C0F0;
  struct Case {
    int type;
    // True for types that do not blend: the colour passed in must then have no effect, and the
    // bare skin is expected.
    bool plain;
  } cases[] = {{Global, false},          {Main, false},          {Chat, false}, {-1, true},
               {ToolBarMiddleAdd, true}, {ChatPanelRight, true}, {12, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The same 90x40 as the box below, which is what lets the painter copy its result here.
    Bitmap cache = Fill(90, 40, 0);
    TSkinPaintTarget t{};
    t.X = 37;
    t.Y = 150;
    t.CacheBitmap = &cache;
    // Nothing is painted yet. The function runs inside Shown, and the target gets its box there,
    // just before the painter needs it.
    ui::PaintBox* box = Box({20, 30, 110, 70}, [&](ui::PaintBox& b) {
      t.PaintBox = &b;
      ISkinEngine_PaintPanel(c.type, &t, static_cast<int32_t>(colour));
    });
    // A blended type starts from the caller's colour and takes in the skin through its mask. Skin
    // and mask are both read from (37, 150), the target's X and Y.
    Bitmap want = c.plain ? PlainSkin(90, 40, 37, 150) : Fill(90, 40, colour);
    if (!c.plain) skinref::BlendMask(want, *skin, 37, 150, Mask(c.type));
    // This must come before the cache check, since Shown is what makes the painter run and fill
    // the cache.
    EXPECT_TRUE(Same(Shown(*box), want));
    EXPECT_TRUE(Same(cache, want));
    delete box;
  }
}

TEST_F(Panels, ACacheOfAnotherSizeGetsNoCopy) {
  // One pixel too narrow, then one too short, so a size check that looked at a single dimension
  // would fail one of the rounds.
  for (plat::Size size : {plat::Size{89, 40}, plat::Size{90, 39}}) {
    Bitmap cache = Fill(size.width, size.height, 0x010203);
    const Bitmap before = cache;
    TSkinPaintTarget t{};
    t.CacheBitmap = &cache;
    ui::PaintBox* box = Box({0, 0, 90, 40}, [&](ui::PaintBox& b) {
      t.PaintBox = &b;
      ISkinEngine_PaintPanel(Main, &t, 0xFFFFFF);
      // Both painters run in one event with the same target, so a copy made by either of them
      // would change the cache.
      ISkinEngine_PaintSpecialPanel(ToolBarBottom, &t, 0xFFFFFF);
    });
    Bitmap shown = Shown(*box);
    EXPECT_NE(shown.Pixel(5, 5) & 0xFFFFFF,
              kFormColour);  // painted all the same
    EXPECT_TRUE(Same(cache, before));
    delete box;
  }
}

TEST_F(Panels, PanelIntoImageAndCustomSkin) {
  // Into an image: the library's panel colour, the same type rule.
  for (int type : {Login, ToolBarBottom}) {
    SCOPED_TRACE(type);
    ui::Image* im = Img(50, 30);
    TSkinPaintTarget t{};
    t.X = 100;
    t.Y = 20;
    t.Image = im;
    ISkinEngine_PaintPanel4Image(type, &t);
    // Login has a panel mask and blends over the library's own colour, as this call takes none.
    // ToolBarBottom has no panel mask and gives the bare skin.
    Bitmap want = type == Login ? Fill(50, 30, 0xF3F0EC) : PlainSkin(50, 30, 100, 20);
    if (type == Login) skinref::BlendMask(want, *skin, 100, 20, Mask(Login));
    EXPECT_TRUE(Same(im->Picture, want));
    delete im;
  }
  // A custom skin: blended from it for the bar types, the main skin plain
  // for others; the work has the custom skin's size, drawn on the cache.
  plat::BitmapHandle custom = plat::CreateBitmap(40, 20);
  ASSERT_NE(custom, 0u);
  plat::FindBitmap(custom)->Fill(0x0000FF);
  for (int type : {ToolBarMiddle, Main}) {
    SCOPED_TRACE(type);
    // Larger than the custom skin and filled with another colour, so anything painted outside the
    // 40x20 area shows.
    Bitmap cache = Fill(60, 30, 0x00FF00);
    TSkinPaintTarget t{};
    t.X = 3;
    t.Y = 4;
    t.CacheBitmap = &cache;
    ISkinEngine_PaintPanel4CustomSkin(type, custom, &t);
    Bitmap want = type == Main ? PlainSkin(40, 20, 3, 4) : Fill(40, 20, 0xF3F0EC);
    if (type != Main) skinref::BlendMask(want, *plat::FindBitmap(custom), 3, 4, Mask(type));
    // The work covers columns 0 to 39 and rows 0 to 19. The 20 columns to its right and the 10
    // rows below keep the cache's colour. Unlike the paint box panels, this painter does draw on a
    // cache of another size.
    Bitmap expected = Fill(60, 30, 0x00FF00);
    plat::Canvas(expected).Draw(0, 0, want);
    EXPECT_TRUE(Same(cache, expected));
  }
  TSkinPaintTarget none{};
  ISkinEngine_PaintPanel4CustomSkin(Main, custom,
                                    &none);  // no cache: nothing to do
  plat::DestroyBitmap(custom);
}

TEST_F(Panels, SpecialPanelsBlendBarMasksAndIgnoreOtherTypes) {
  const uint32_t colour = 0xF5E9DE;
  struct Case {
    int type;
    // The rule is the reverse of the plain panel's: bar types are drawn, while window types and -1
    // must leave both the box and the cache alone.
    bool drawn;
  } cases[] = {{Global, false}, {Main, false}, {-1, false}, {ToolBarMiddleAdd, true}, {ChatPanelRight, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Bitmap cache = Fill(80, 30, 0);
    TSkinPaintTarget t{};
    t.X = 60;
    t.Y = 200;
    t.CacheBitmap = &cache;
    ui::PaintBox* box = Box({10, 10, 90, 40}, [&](ui::PaintBox& b) {
      t.PaintBox = &b;
      ISkinEngine_PaintSpecialPanel(c.type, &t, static_cast<int32_t>(colour));
    });
    Bitmap shown = Shown(*box);
    if (!c.drawn) {
      EXPECT_TRUE(Same(shown, Fill(80, 30, kFormColour)));
      EXPECT_TRUE(Same(cache, Fill(80, 30, 0)));
    } else {
      // The bar's mask at the box's own coordinates, over the plain skin.
      Bitmap want = Fill(80, 30, colour);
      // Two offsets are at work: the skin is cut out at (60, 200), but the mask is read from (0,
      // 0). Reading both at the same place would fail here.
      skinref::BlendMaskAt(want, PlainSkin(80, 30, 60, 200), 0, 0, Mask(c.type));
      EXPECT_TRUE(Same(shown, want));
      EXPECT_TRUE(Same(cache, want));
    }
    delete box;
  }
}

TEST_F(Panels, AlignedSpecialPanelReadsTheMaskAtTheOriginAndImageOneAtWindowCoordinates) {
  // The two targets hold different positions, so swapping them would show: t says where the skin
  // is read, origin where the mask is read.
  TSkinPaintTarget t{}, origin{};
  t.X = 300;
  t.Y = 40;
  origin.X = 120;
  origin.Y = 90;
  Bitmap cache = Fill(60, 50, 0);
  t.CacheBitmap = &cache;
  ui::PaintBox* box = Box({0, 0, 60, 50}, [&](ui::PaintBox& b) {
    t.PaintBox = &b;
    ISkinEngine_PaintSpecialPanelAlignBkgd(ChatPanelRight, &t, &origin, 0xF5E9DE);
  });
  Bitmap want = Fill(60, 50, 0xF5E9DE);
  // The skin comes from (300, 40) and the mask from (120, 90), which lets a panel line its mask up
  // with a background that starts elsewhere.
  skinref::BlendMaskAt(want, PlainSkin(60, 50, 300, 40), 120, 90, Mask(ChatPanelRight));
  EXPECT_TRUE(Same(Shown(*box), want));
  EXPECT_TRUE(Same(cache, Fill(60, 50, 0)));  // no cache copy
  delete box;

  // Into an image: the picture it has, through the mask at (X, Y).
  for (int type : {ChatTabBar, ToolBarMiddleAdd}) {
    SCOPED_TRACE(type);
    ui::Image* im = Img(40, 20);
    im->Picture = Fill(40, 20, 0x4080C0);
    t.X = 30;
    t.Y = 3;
    t.Image = im;
    ISkinEngine_PaintSpecialPanel4Image(type, &t);
    Bitmap want4 = Fill(40, 20, 0x4080C0);
    // ToolBarMiddleAdd draws nothing in this variant, although the paint box variant does draw it.
    // Its picture must stay the plain fill.
    if (type == ChatTabBar) skinref::BlendMask(want4, *skin, 30, 3, Mask(ChatTabBar));
    EXPECT_TRUE(Same(im->Picture, want4));
    delete im;
  }
}

TEST_F(Panels, CornersTopAndBottomWithTheirMasks) {
  struct Case {
    int type, corner;
    // A type without a mask for the corner falls back to Global, and so does -1. Main, Chat and
    // ToolBarBottom use their own.
    int maskType;  // the mask the corner must use
  } cases[] = {{ToolBarMiddleAdd, 0, Global}, {Main, 0, Main}, {Chat, 1, Chat}, {ToolBarBottom, 3, ToolBarBottom},
               {ToolBarMiddleAdd, 2, Global}, {-1, 1, Global}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " corner " + std::to_string(c.corner));
    ui::Image* im = Img(10, 10);
    TSkinPaintTarget t{}, origin{};
    // Corners are numbered left top, right top, left bottom, right bottom: an odd number means
    // right, and 2 or more means bottom. Corner 3 thus lies at (350, 230), where its 10x10 picture
    // ends exactly at the form's 360x240 edge.
    t.X = c.corner % 2 ? 350 : 0;
    t.Y = c.corner < 2 ? 0 : 230;
    t.Image = im;
    // Set for all corners, but the expected picture uses it for the bottom ones alone, so a top
    // corner that read the origin would fail.
    origin.Y = 22;
    EXPECT_EQ(ISkinEngine_PaintCorner(c.type, &t, &origin, c.corner), 1);
    const Bitmap* overlays[] = {&FormSkinLib->ImageCornerLfTp10x10, &FormSkinLib->ImageCornerRtTp10x10,
                                &FormSkinLib->ImageCornerLfBt10x10, &FormSkinLib->ImageCornerRtBt10x10};
    Bitmap want(10, 10);
    if (c.corner < 2) {
      // A top corner is a small panel: the panel colour blended with the skin through a mask at
      // the same place, then the corner picture laid over it at 70 percent.
      want = Fill(10, 10, 0xF3F0EC);
      skinref::BlendMask(want, *skin, t.X, t.Y, Mask(c.maskType));
      skinref::BlendOverlay(*overlays[c.corner], want, *skin, t.X, t.Y, kSkinFactor70);
    } else {
      // A bottom corner works like a special panel: the skin is first cut into a 10x10 layer and
      // the mask is read at the origin, (0, 22). The overlay then reads that layer from (0, 0),
      // because the skin offset is already used up.
      Bitmap layer = PlainSkin(10, 10, t.X, t.Y);
      want = Fill(10, 10, 0xF5E9DE);
      skinref::BlendMaskAt(want, layer, 0, 22, Mask(c.maskType));
      skinref::BlendOverlay(*overlays[c.corner], want, layer, 0, 0, kSkinFactor70);
    }
    EXPECT_TRUE(Same(im->Picture, want));
    delete im;
  }
}

TEST_F(Panels, CornersOutOfRangeOrWithoutImagePaintNothing) {
  ui::Image* im = Img(10, 10);
  im->Picture = Fill(10, 10, 0x010101);
  TSkinPaintTarget t{}, origin{};
  t.Image = im;
  // The values just outside the valid range 0 to 3. The result 0 means nothing was painted, where
  // a painted corner returns 1.
  for (int corner : {-1, 4}) EXPECT_EQ(ISkinEngine_PaintCorner(Main, &t, &origin, corner), 0);
  EXPECT_EQ(ISkinEngine_PaintCorner(Main, &t, nullptr, 2),
            0);  // a bottom corner reads the origin
  EXPECT_TRUE(Same(im->Picture, Fill(10, 10, 0x010101)));
  TSkinPaintTarget noImage{};
  EXPECT_EQ(ISkinEngine_PaintCorner(Main, &noImage, &origin, 0), 0);
  EXPECT_EQ(ISkinEngine_PaintCorner(Main, nullptr, &origin, 0), 0);
  delete im;
}

TEST_F(Panels, BordersAreTwoTonesSeventyPercentOverTheSkin) {
  struct Case {
    // The pointer carries the exported functions' calling convention, which has to match for the
    // call to work.
    void(ZV_STDCALL* paint)(TSkinPaintTarget*);
    // True when the first tone is the top row, false when it is the left column.
    bool rows;
    uint32_t first, rest;
  } cases[] = {{ISkinEngine_PaintBorderTop, true, 0x5B5B5B, 0xACACAC},
               {ISkinEngine_PaintBorderBottom, true, 0xACACAC, 0x5B5B5B},
               {ISkinEngine_PaintBorderLeft, false, 0x565656, 0xB5B5B5},
               {ISkinEngine_PaintBorderRight, false, 0xB5B5B5, 0x565656}};
  for (const Case& c : cases) {
    TSkinPaintTarget t{};
    t.X = 11;
    t.Y = 120;
    // 40 by 7 pixels, thicker than a two-pixel border, to show that the second tone fills
    // everything after the first line.
    ui::PaintBox* box = Box({5, 5, 45, 12}, [&](ui::PaintBox& b) {
      t.PaintBox = &b;
      c.paint(&t);
    });
    Bitmap want = Fill(40, 7, c.rest);
    plat::Canvas wc(want);
    wc.brush.color = c.first;
    wc.FillRect(c.rows ? plat::Rect{0, 0, 40, 1} : plat::Rect{0, 0, 1, 7});
    // The blend comes after both tones are laid down, so each of them is mixed with the skin.
    skinref::BlendFactor(want, *skin, 11, 120, kSkinFactor70);
    EXPECT_TRUE(Same(Shown(*box), want));
    delete box;
  }
  // A null target and a target without a paint box must both simply return.
  ISkinEngine_PaintBorderTop(nullptr);
  TSkinPaintTarget empty{};
  ISkinEngine_PaintBorderLeft(&empty);
}

TEST_F(Panels, StripPanelsNeedTheirHeightAndIgnoreTheSkin) {
  struct Case {
    void(ZV_STDCALL* paint)(void*);
    // The box height and the number of rows the strip fills. The bevel painter's limit is pinned
    // exactly, as 29 draws nothing and 30 draws; the other painter is tried at 19 and 24.
    int height, stripRows;
    bool drawn;
  } cases[] = {{ISkinEngine_PaintBevelPanel, 29, 25, false},
               {ISkinEngine_PaintBevelPanel, 30, 25, true},
               {ISkinEngine_PaintPanelTop, 19, 20, false},
               {ISkinEngine_PaintPanelTop, 24, 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    ui::PaintBox* box = Box({0, 0, 30, c.height}, [&](ui::PaintBox& b) { c.paint(&b); });
    Bitmap shown = Shown(*box);
    // The row count also tells which strip the painter uses.
    const Bitmap& strip = c.stripRows == 25 ? FormSkinLib->Image1x25MainTop : FormSkinLib->Image1x20MainTop;
    for (int y = 0; y < c.height; ++y)
      for (int x : {0, 17, 29}) {
        // An undrawn box keeps the form's colour. A drawn one shows the strip row by row, the same
        // in every column tested, and a flat fill below it: at height 30 rows 0 to 24 are strip
        // and 25 to 29 fill.
        uint32_t want = !c.drawn ? kFormColour : y < c.stripRows ? strip.Pixel(0, y) & 0xFFFFFF : 0xF7F0EA;
        ASSERT_EQ(shown.Pixel(x, y) & 0xFFFFFF, want) << x << "," << y;
      }
    delete box;
  }
  ISkinEngine_PaintBevelPanel(nullptr);
}

TEST_F(Panels, HeadFrameBlendsTheFrameOverTheSkinnedFillThroughTheHeadMask) {
  struct Case {
    // The fill mask follows the panel rule, with Global standing in for a type such as
    // ToolBarBottom. The head size picks the frame mask, and that mask sets the size of the box.
    int headSize, type, fillMask;
    const Bitmap* head;
  } cases[] = {{13, Chat, Chat, &FormSkinLib->ImageTransHead56x56},
               {14, MsgEgSmall, MsgEgSmall, &FormSkinLib->ImageTransHead76x76},
               {0, ToolBarBottom, Global, &FormSkinLib->ImageTransHead48x48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headSize);
    TSkinPaintTarget t{};
    t.X = 40;
    t.Y = 60;
    const int side = c.head->Width();
    ui::PaintBox* box = Box({0, 0, side, side}, [&](ui::PaintBox& b) {
      t.PaintBox = &b;
      ISkinEngine_PaintHeadFrame(c.headSize, c.type, &t, 0xD8A62F, 0xE6D3C3);
    });
    // Two blends in order: the fill colour takes in the skin through the window mask, then the
    // frame colour takes in that result through the head mask. The second reads from (0, 0), since
    // the fill already has the box's size.
    Bitmap fill = Fill(side, side, 0xE6D3C3);
    skinref::BlendMask(fill, *skin, 40, 60, Mask(c.fillMask));
    Bitmap want = Fill(side, side, 0xD8A62F);
    skinref::BlendMask(want, fill, 0, 0, *c.head);
    EXPECT_TRUE(Same(Shown(*box), want));
    delete box;
  }
}

// The expected caption: the longest prefix that fits, as the canvas
// measures it, in black Tahoma 8 at (x, 7), centred by its whole width.
Bitmap WithCaption(Bitmap b, const std::string& text, int area, int offset) {
  plat::Canvas c(b);
  c.font = plat::Font{};
  c.font.face = "Tahoma";
  c.font.SetSize(8);
  // With a clear brush the text leaves the picture between the letters as it was.
  c.brush.style = plat::BrushStyle::Clear;
  std::string shown = text.substr(0, painttest::PrefixWithin(c, text, area).size());
  // A cut caption counts as the whole area: it starts at the offset.
  int w = c.TextWidth(text) < area ? c.TextWidth(text) : area;
  // With area 58 and offset 1, a caption 30 pixels wide starts at 28 / 2 + 1 = 15, and a cut one
  // at 0 + 1 = 1.
  c.TextOut((area - w) / 2 + offset, 7, shown);
  return b;
}

TEST_F(Panels, TabsAreSixtyByTwentyFiveWithTheirCaptionCutWithoutDots) {
  struct Case {
    uint8_t selected;
    std::string text;
  } cases[] = {{1, "Chat"}, {0, "Friends"}, {0, "A caption far wider than the tab is"}, {1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui::Image* im = Img(60, 25);
    ISkinEngine_PaintTab(c.selected, im, c.text.c_str());
    Bitmap base = c.selected ? FormSkinLib->Image60x25TabSelect : FormSkinLib->Image60x25TabCold;
    base.SetTransparent(false);
    // Area 58 with offset 1 leaves one free column on each side of the 60-pixel tab.
    Bitmap want = WithCaption(base, c.text, 58, 1);
    EXPECT_TRUE(Same(im->Picture, want));
    delete im;
  }
  // One pixel off in either dimension and the painter must leave the image without a picture.
  for (plat::Size size : {plat::Size{61, 25}, plat::Size{60, 24}}) {
    ui::Image* im = Img(size.width, size.height);
    ISkinEngine_PaintTab(1, im, "Chat");
    EXPECT_TRUE(im->Picture.Empty());
    delete im;
  }
  ISkinEngine_PaintTab(1, nullptr, "Chat");
}

TEST_F(Panels, SystemTabsDrawTheirCellsIconAndTextEightyFivePercentOverTheSkin) {
  TSkinPaintTarget t{};
  t.X = 50;
  t.Y = 10;
  // One row short of the 28 that the cells need, so both painters must leave it empty.
  ui::Image* low = Img(70, 27);
  t.Image = low;
  ISkinEngine_PaintSysTab(&t, 0, 0);
  ISkinEngine_PaintSysTabText(&t, 0, "Tab");
  EXPECT_TRUE(low->Picture.Empty());

  // Looks step by two because each one uses a pair of cells, its own number and the next.
  for (int look : {0, 2, 4}) {
    SCOPED_TRACE(look);
    ui::Image* im = Img(70, 28);
    t.Image = im;
    Bitmap back(70, 28);
    {
      const plat::ImageList& list = FormSkinLib->ImageList1x28SysTab;
      for (int y = 0; y < 28; ++y) {
        Bitmap first(1, 28), rest(1, 28);
        plat::Canvas f(first), r(rest);
        // The first cell gives column 0 and the second is repeated over columns 1 to 69. Look 2,
        // for example, uses cells 2 and 3.
        list.Draw(f, 0, 0, look);
        list.Draw(r, 0, 0, look + 1);
        back.SetPixel(0, y, first.Pixel(0, y));
        for (int x = 1; x < 70; ++x) back.SetPixel(x, y, rest.Pixel(0, y));
      }
    }
    Bitmap withIcon = back;
    {
      Bitmap piece(20, 20);
      plat::Canvas pc(piece);
      // The negative offset brings the background's pixel (25, 5) to the piece's corner. The icon
      // is drawn over that cut-out, and the piece then goes back to the same place.
      pc.Draw(-25, -5, back);
      FormSkinLib->ImageList20x20SysTab.Draw(pc, 0, 0, 3);
      plat::Canvas(withIcon).Draw(25, 5, piece);
    }
    ISkinEngine_PaintSysTab(&t, look, 3);
    Bitmap want = withIcon;
    // The blend is the last step, so the icon is mixed with the skin along with the background.
    skinref::BlendFactor(want, *skin, 50, 10, kSkinFactor85);
    EXPECT_TRUE(Same(im->Picture, want));

    // Painted into the image that still holds the icon. The expected picture starts from the bare
    // cells, so the text painter must redraw the background and not add to what is there.
    ISkinEngine_PaintSysTabText(&t, look, "A system tab caption wider than seventy");
    Bitmap wantText = WithCaption(back, "A system tab caption wider than seventy", 70, 1);
    skinref::BlendFactor(wantText, *skin, 50, 10, kSkinFactor85);
    EXPECT_TRUE(Same(im->Picture, wantText));
    delete im;
  }
  delete low;
}

TEST_F(Panels, ThumbPlaceholdersByKind) {
  const Bitmap* pictures[] = {&FormSkinLib->Image75x56Pict43, &FormSkinLib->Image40x56Pict34,
                              &FormSkinLib->Image32x32Pict11, &FormSkinLib->Image56x56Pict11};
  // Kinds 0 to 3 index the pictures above. 4 and -1 lie just outside and must leave the bitmap
  // unchanged.
  for (int kind : {0, 1, 2, 3, 4, -1}) {
    SCOPED_TRACE(kind);
    plat::BitmapHandle h = plat::CreateBitmap(100, 80);
    ASSERT_NE(h, 0u);
    plat::FindBitmap(h)->Fill(0x777777);
    ISkinEngine_PaintThumbImage(5, 7, kind, h);
    Bitmap want = Fill(100, 80, 0x777777);
    if (kind >= 0 && kind <= 3) plat::Canvas(want).Draw(5, 7, *pictures[kind]);
    EXPECT_TRUE(Same(*plat::FindBitmap(h), want));
    plat::DestroyBitmap(h);
  }
  // Handle 0 stands for no bitmap, and the call must simply return.
  ISkinEngine_PaintThumbImage(0, 0, 0, 0);
}

TEST_F(Panels, TheRubberBandIsADottedNotXorFrameThatTwiceRestoresTheScreen) {
  const Bitmap before = display->Screenshot();
  const plat::Rect r{110, 120, 171, 160};
  ISkinEngine_DrawNotXorRect(r.left, r.top, r.right, r.bottom);
  const Bitmap once = display->Screenshot();
  auto flipped = [&](int x, int y) {
    // A not-xor with 0x80 turns byte 0x12 into 0x6D, and a second one turns it back into 0x12. It
    // always inverts the low seven bits, so a drawn pixel can never look like an untouched one.
    return (once.Pixel(x, y) & 0xFFFFFF) == (~(before.Pixel(x, y) ^ 0x808080) & 0xFFFFFF);
  };
  auto kept = [&](int x, int y) { return (once.Pixel(x, y) & 0xFFFFFF) == (before.Pixel(x, y) & 0xFFFFFF); };
  // Dots two long with gaps as long, two pixels thick, from each side's start.
  for (int i = 0; i < 60; ++i) {
    // Steps 0 and 1 are a dot, 2 and 3 a gap, 4 and 5 a dot again.
    bool dot = (i / 2) % 2 == 0;
    for (int row : {r.top, r.top + 1, r.bottom - 2, r.bottom - 1})
      ASSERT_EQ(flipped(r.left + i, row), dot) << i << " row " << row;
  }
  // The rectangle is 40 rows high. Rows 0, 1, 38 and 39 belong to the top and bottom lines, so the
  // sides are checked between them, with the dots still counted from the top edge.
  for (int i = 2; i < 38; ++i) {
    bool dot = (i / 2) % 2 == 0;
    for (int col : {r.left, r.left + 1, r.right - 2, r.right - 1})
      ASSERT_EQ(flipped(col, r.top + i), dot) << i << " col " << col;
    // The columns just inside each side must be unchanged, which proves that the band is no
    // thicker than two pixels.
    ASSERT_TRUE(kept(r.left + 2, r.top + i));
    ASSERT_TRUE(kept(r.right - 3, r.top + i));
  }
  ISkinEngine_DrawNotXorRect(r.left, r.top, r.right, r.bottom);
  EXPECT_TRUE(Same(display->Screenshot(), before));
  // Dragged up and left: the same band.
  ISkinEngine_DrawNotXorRect(r.right, r.bottom, r.left, r.top);
  // Swapped corners must give the identical dots, or a drag that crosses its start could not be
  // erased by a call with the corners in order, as the next lines do.
  EXPECT_TRUE(Same(display->Screenshot(), once));
  ISkinEngine_DrawNotXorRect(r.left, r.top, r.right, r.bottom);
  EXPECT_TRUE(Same(display->Screenshot(), before));
  ISkinEngine_DrawNotXorRect(50, 50, 50, 90);  // empty: nothing
  EXPECT_TRUE(Same(display->Screenshot(), before));
}

// A sheet of panels, corners, borders and tabs on the skin, to look at.
TEST_F(Panels, SheetOfPanelsOnTheSkin) {
  form->SetBounds(100, 100, 360, 240);
  // Sized once and never grown, because the paint functions keep pointers to its elements. It must
  // also outlive the repaint below, when those functions run.
  std::vector<TSkinPaintTarget> targets(16);
  auto place = [&](int i, plat::Rect r, std::function<void(TSkinPaintTarget&)> paint) {
    TSkinPaintTarget* t = &targets[i];
    // Each target's position is its box's place on the form, so the skin runs on without a break
    // from one part to the next.
    t->X = r.left;
    t->Y = r.top;
    Box(r, [t, paint](ui::PaintBox& b) {
      t->PaintBox = &b;
      paint(*t);
    });
  };
  place(0, {0, 0, 360, 30}, [](TSkinPaintTarget& t) { ISkinEngine_PaintPanel(Main, &t, 0xF3F0EC); });
  place(1, {0, 30, 360, 31}, [](TSkinPaintTarget& t) { ISkinEngine_PaintBorderTop(&t); });
  place(2, {0, 31, 240, 200}, [](TSkinPaintTarget& t) { ISkinEngine_PaintPanel(Chat, &t, 0xFFFFFF); });
  place(3, {240, 31, 360, 200}, [](TSkinPaintTarget& t) {
    TSkinPaintTarget origin{};
    origin.X = 0;
    origin.Y = 0;
    ISkinEngine_PaintSpecialPanelAlignBkgd(ChatPanelRight, &t, &origin, 0xF5E9DE);
  });
  place(4, {0, 200, 360, 240}, [](TSkinPaintTarget& t) { ISkinEngine_PaintSpecialPanel(ToolBarBottom, &t, 0xF3F0EC); });
  place(5, {20, 60, 96, 136},
        [](TSkinPaintTarget& t) { ISkinEngine_PaintHeadFrame(14, Chat, &t, 0xD8A62F, 0xF3F0EC); });
  // Images are painted at once by the calls below, while the boxes placed above wait for the
  // repaint.
  auto* tab1 = Img(60, 25);
  tab1->SetBounds(110, 100, 60, 25);
  ISkinEngine_PaintTab(1, tab1, "Selected");
  auto* tab2 = Img(60, 25);
  tab2->SetBounds(172, 100, 60, 25);
  ISkinEngine_PaintTab(0, tab2, "A long tab caption");
  auto* sys = Img(80, 28);
  sys->SetBounds(110, 140, 80, 28);
  TSkinPaintTarget st{};
  st.X = 110;
  st.Y = 140;
  st.Image = sys;
  ISkinEngine_PaintSysTabText(&st, 2, "System tab");
  // Each row holds x, y and the corner number.
  const int corners[][3] = {{0, 0, 0}, {350, 0, 1}, {0, 230, 2}, {350, 230, 3}};
  for (const auto& c : corners) {
    auto* im = Img(10, 10);
    im->SetBounds(c[0], c[1], 10, 10);
    TSkinPaintTarget ct{}, origin{};
    ct.X = c[0];
    ct.Y = c[1];
    ct.Image = im;
    origin.Y = 22;
    ISkinEngine_PaintCorner(c[2] >= 2 ? ToolBarBottom : Main, &ct, &origin, c[2]);
  }
  form->Repaint();
  Drain();
  Bitmap screen = display->Screenshot();
  Bitmap sheet(360, 240);
  // The form was moved to (100, 100), so this offset cuts exactly its 360x240 area out of the
  // screen.
  plat::Canvas(sheet).Draw(-100, -100, screen);
  ASSERT_TRUE(plat::WritePng(sheet, zvtest::PicturePath("skinkit-panels.png")));
  EXPECT_NE(sheet.Pixel(5, 5) & 0xFFFFFF, kFormColour);
}

}  // namespace

namespace {

// Before any skin library exists, or with the skin gone, the painters keep
// to what needs no skin: a panel shows its own colour, the rest nothing.
class NoLibrary : public uitest::Toolkit {};

TEST_F(NoLibrary, PaintersWithoutTheLibraryPaintOwnColoursOrNothing) {
  // The test means nothing with a library loaded. When skinned tests ran earlier in the same
  // process, it relies on their TearDown having removed it.
  ASSERT_EQ(FormSkinLib, nullptr);
  ui::Form* form = MakeForm(200, 100);
  form->SetColor(kFormColour);
  ui::Image* im = new ui::Image(form);
  im->SetBounds(0, 0, 60, 28);
  Bitmap cache(50, 20);
  TSkinPaintTarget t{}, origin{};
  t.Image = im;
  t.CacheBitmap = &cache;
  auto* box = new ui::PaintBox(form);
  box->SetBounds(10, 40, 50, 20);
  // The panel is painted first and the others follow on the same box and cache. Their colours are
  // 0 where they take one, so a painter that drew without the library would spoil the pixels
  // checked below.
  box->OnPaint = [&](ui::Control& c) {
    t.PaintBox = static_cast<ui::PaintBox*>(&c);
    ISkinEngine_PaintPanel(Chat, &t, 0x2080F0);
    ISkinEngine_PaintSpecialPanel(ToolBarBottom, &t, 0);
    ISkinEngine_PaintSpecialPanelAlignBkgd(ChatPanelRight, &t, &origin, 0);
    ISkinEngine_PaintHeadFrame(14, Chat, &t, 0, 0);
    ISkinEngine_PaintBevelPanel(&c);
    ISkinEngine_PaintPanelTop(&c);
  };
  form->Repaint();
  Drain();
  Bitmap screen = display->Screenshot();
  // Form pixel (12, 45) is (2, 5) inside the box, which starts at (10, 40).
  EXPECT_EQ(screen.Pixel(form->Left() + 12, form->Top() + 45) & 0xFFFFFF, 0x2080F0u);
  EXPECT_EQ(cache.Pixel(3, 3) & 0xFFFFFF, 0x2080F0u);
  for (int corner = 0; corner < 4; ++corner) EXPECT_EQ(ISkinEngine_PaintCorner(Main, &t, &origin, corner), 0);
  ISkinEngine_PaintSysTab(&t, 0, 0);
  ISkinEngine_PaintSysTabText(&t, 0, "x");
  ISkinEngine_PaintTab(1, im, "x");
  ISkinEngine_PaintSpecialPanel4Image(ToolBarBottom, &t);
  // Checked before the next call, which is the one painter here that does fill an image without a
  // library, using its flat default colour.
  EXPECT_TRUE(im->Picture.Empty());
  ISkinEngine_PaintPanel4Image(Main, &t);
  EXPECT_EQ(im->Picture.Pixel(1, 1) & 0xFFFFFF, 0xF3F0ECu);
  ISkinEngine_PaintThumbImage(0, 0, 0, 0);
}

}  // namespace
