// Skin loading: the shading mask, the edge and title colours, the Initial
// and Uninitial exports and the skin library's work bitmaps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/pictures/pictures.h"
#include "platform/bitmap.h"
#include "platform/bitmap_fixture.h"
#include "platform/files.h"
#include "skinkit/blend.h"
#include "skinkit/formskinlib.h"
#include "skinkit/skinkit.h"
#include "skinkit/skinstate.h"
#include "tests/support/testing.h"

using plat::Bitmap;

namespace {

uint8_t Grey(const Bitmap& b, int x, int y) { return plat::BlueOf(b.Pixel(x, y)); }

Bitmap GreyPicture(int w, int h, int (*value)(int x, int y)) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t v = static_cast<uint8_t>(value(x, y));
      b.SetPixel(x, y, plat::Rgb(v, v, v));
    }
  return b;
}

// Shading pieces as described: ramps along the strips, and a corner that
// is 0 up-left, 255 in its right and bottom 100, a ramp between.
struct Pieces {
  Bitmap right = GreyPicture(100, 10, [](int x, int) { return x * 255 / 99; });
  Bitmap bottom = GreyPicture(10, 100, [](int, int y) { return y * 254 / 99; });
  Bitmap corner = GreyPicture(300, 300, [](int x, int y) {
    int d = std::max(x, y);
    return d < 100 ? 0 : d >= 200 ? 255 : (d - 100) * 255 / 100;
  });
};

TEST(SkinShadingMask, StripsTilesAndCornerByPictureSize) {
  const Pieces p;
  enum Corner { Whole, MiddleSquare, None };
  struct Case {
    int w, h;
    Corner corner;
    int rightRemainderRow;   // first row of the scaled right remainder, -1 none visible
    int bottomRemainderCol;  // first column of the scaled bottom remainder
  } cases[] = {
      {1024, 768, Whole, -1, -1},
      {100, 100, MiddleSquare, -1, -1},
      {99, 500, None, -1, -1},
      {500, 99, None, -1, -1},
      {1035, 775, Whole, -1, -1},        // both remainders 5, under the corner
      {235, 175, MiddleSquare, 70, 130},  // both remainders 5, in sight
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Bitmap m = SkinShadingMask(c.w, c.h, p.right, p.bottom, p.corner);
    ASSERT_EQ(m.Width(), c.w);
    ASSERT_EQ(m.Height(), c.h);
    if (c.corner == None) {
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) ASSERT_EQ(m.Pixel(x, y), 0u) << x << ", " << y;
      continue;
    }
    const int W = c.w, H = c.h;
    // The right strip in the rows above the corner, the bottom strip left
    // of it, each a copy of its piece.
    const int cornerTop = c.corner == Whole ? H - 300 : H - 100, cornerLeft = c.corner == Whole ? W - 300 : W - 100;
    const int wholeRows = (H - 100) / 10 * 10, wholeCols = (W - 100) / 10 * 10;
    for (int y = 0; y < std::min(cornerTop, wholeRows); ++y)
      for (int i = 0; i < 100; ++i) ASSERT_EQ(Grey(m, W - 100 + i, y), Grey(p.right, i, y % 10)) << i << ", " << y;
    for (int x = 0; x < std::min(cornerLeft, wholeCols); ++x)
      for (int i = 0; i < 100; ++i) ASSERT_EQ(Grey(m, x, H - 100 + i), Grey(p.bottom, x % 10, i)) << x << ", " << i;
    // The remainders scaled from the whole piece: a ramp piece keeps its
    // profile across and fills exactly the remaining rows or columns.
    if (c.rightRemainderRow >= 0) {
      for (int y = c.rightRemainderRow; y < H - 100; ++y)
        for (int i = 0; i < 100; ++i) ASSERT_EQ(Grey(m, W - 100 + i, y), Grey(p.right, i, 0)) << i << ", " << y;
      EXPECT_EQ(H - 100 - c.rightRemainderRow, 5);
    }
    if (c.bottomRemainderCol >= 0) {
      for (int x = c.bottomRemainderCol; x < W - 100; ++x)
        for (int i = 0; i < 100; ++i) ASSERT_EQ(Grey(m, x, H - 100 + i), Grey(p.bottom, 0, i)) << x << ", " << i;
      EXPECT_EQ(W - 100 - c.bottomRemainderCol, 5);
    }
    // The corner block.
    const int side = c.corner == Whole ? 300 : 100, from = c.corner == Whole ? 0 : 100;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        ASSERT_EQ(m.Pixel(W - side + x, H - side + y), p.corner.Pixel(from + x, from + y)) << x << ", " << y;
    // Left of the right strip and above the bottom one: black.
    for (int y = 0; y < H - 100; y += 7)
      for (int x = 0; x < std::min(W - 100, cornerLeft); x += 7) ASSERT_EQ(m.Pixel(x, y), 0u) << x << ", " << y;
  }
}

TEST(SkinShadingMask, PreShadedSkinContinuesInItsEdgeColour) {
  const Pieces p;
  Bitmap skin(1024, 768);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) skin.SetPixel(x, y, plat::Rgb(x % 256, y % 256, (x + y) % 256));
  const uint32_t edge = SkinEdgeColour(&skin);
  const Bitmap original = skin;
  SkinPreShade(skin, SkinShadingMask(1024, 768, p.right, p.bottom, p.corner));
  // The last column (weight 255) is the edge colour; the last row (254)
  // within one step of it; the far corner is it; the upper left is the skin.
  auto near = [](uint32_t a, uint32_t b) {
    for (int i = 0; i < 24; i += 8)
      if (std::abs(int((a >> i) & 0xFF) - int((b >> i) & 0xFF)) > 1) return false;
    return true;
  };
  for (int y = 0; y < 768; ++y) ASSERT_EQ(skin.Pixel(1023, y), edge) << y;
  for (int x = 0; x < 1024; ++x) ASSERT_TRUE(near(skin.Pixel(x, 767), edge)) << x;
  EXPECT_EQ(skin.Pixel(1023, 767), edge);
  for (int y = 0; y < 400; y += 13)
    for (int x = 0; x < 700; x += 13) ASSERT_EQ(skin.Pixel(x, y), original.Pixel(x, y));
}

TEST(SkinEdgeColour, MeanOfTheBottomRowsAndRightColumns) {
  // 10 x 8: the bottom four rows red 40, the rest red 0, the right four
  // columns green 80; blue 8 everywhere. Pixels read: 4 x 10 + 4 x 8 = 72,
  // the 16 of the corner block twice.
  Bitmap b(10, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) b.SetPixel(x, y, plat::Rgb(y >= 4 ? 40 : 0, x >= 6 ? 80 : 0, 8));
  // red: bottom rows 40 x 40 + right columns' lower 16 x 40 = 2240 / 72;
  // green: bottom rows 16 x 80 + right columns 32 x 80 = 3840 / 72.
  EXPECT_EQ(SkinEdgeColour(&b), plat::Rgb(2240 / 72, 3840 / 72, 8));
  EXPECT_EQ(SkinEdgeColour(nullptr), 0x808080u);
}

TEST(SkinEdgeColour, APictureUnderFourRowsOrColumnsReadsWhatItHas) {
  // 3 x 2: every pixel read twice, once in the rows, once in the columns.
  Bitmap b(3, 2);
  const uint8_t reds[2][3] = {{0, 10, 20}, {30, 40, 50}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) b.SetPixel(x, y, plat::Rgb(reds[y][x], 255, 1));
  EXPECT_EQ(SkinEdgeColour(&b), plat::Rgb(25, 255, 1));
  Bitmap one(1, 1);
  one.SetPixel(0, 0, 0x102030);
  EXPECT_EQ(SkinEdgeColour(&one), 0x102030u);
}

TEST(SkinTitleColour, DarkGivesWhiteLightGivesBlack) {
  struct Case {
    const char* what;
    int w, h;
    uint8_t inside, outside;  // grey inside the main window (221 x 81) and beyond
    uint32_t want;
  } cases[] = {
      {"dark window, light rest", 1024, 768, 40, 250, 0xFFFFFF},
      {"light window, dark rest", 1024, 768, 200, 0, 0},
      {"mean 99 is dark", 300, 100, 99, 255, 0xFFFFFF},
      {"mean 100 is light", 300, 100, 100, 0, 0},
      {"50 x 30 picture samples all of it", 50, 30, 20, 0, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap b(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        uint8_t v = (x <= 220 && y <= 80) ? c.inside : c.outside;
        b.SetPixel(x, y, plat::Rgb(v, v, v));
      }
    EXPECT_EQ(SkinTitleColour(&b, SkinMainTitleArea(b)), c.want);
  }
  Bitmap small(50, 30);
  EXPECT_EQ(SkinMainTitleArea(small), (plat::Rect{0, 0, 50, 30}));
  EXPECT_EQ(SkinTitleColour(nullptr, {0, 0, 10, 10}), 0u);
}

TEST(SkinTitleColour, SceneWindowAndItsEmptyCases) {
  Bitmap b(500, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 500; ++x) {
      bool inside = x >= 95 && x <= 405 && y >= 40 && y <= 105;
      b.SetPixel(x, y, inside ? 0x101010 : 0xFFFFFF);
    }
  EXPECT_EQ(SkinSceneTitleArea(b), (plat::Rect{95, 40, 406, 106}));
  EXPECT_EQ(SkinTitleColour(&b, SkinSceneTitleArea(b)), 0xFFFFFFu);
  Bitmap low(300, 40), narrow(95, 300);
  low.Fill(0);
  narrow.Fill(0);
  EXPECT_EQ(SkinTitleColour(&low, SkinSceneTitleArea(low)), 0u);
  EXPECT_EQ(SkinTitleColour(&narrow, SkinSceneTitleArea(narrow)), 0u);
}

// ---- the exports, on skin files ----

class SkinFiles : public ::testing::Test {
 protected:
  void TearDown() override {
    ISkinEngine_UninitialScene();
    ISkinEngine_UninitialMain();
    plat::SetBitmapFaults(nullptr);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = ::testing::TempDir() + "skinkit-" + name;
    EXPECT_TRUE(plat::WriteFile(path, bytes));
    return path;
  }
  static std::string Jpeg(int w, int h, uint8_t grey) {
    return bmtest::MakeJpegOf(w, h, [grey](int x, int) { return plat::Rgb(grey, grey, static_cast<uint8_t>(x)); });
  }
};

TEST_F(SkinFiles, AGoodSkinLoadsShadedWithItsTitleColour) {
  const std::string path = Write("dark.jpg", Jpeg(400, 300, 30));
  ASSERT_TRUE(ISkinEngine_InitialMain(path.c_str()));
  ASSERT_NE(FormSkinLib, nullptr);
  ASSERT_NE(SkinMainSkin(), nullptr);
  EXPECT_EQ(SkinMainSkin()->Width(), 400);
  EXPECT_EQ(SkinMainShadingMask()->Width(), 400);
  EXPECT_EQ(ISkinEngine_GetTitleTextColor(), 0xFFFFFF);
  Bitmap decoded(1, 1);
  ASSERT_TRUE(decoded.LoadFile(path));
  // The shading reached the skin: the corner piece is 255 at the far
  // corner, which therefore is the picture's edge colour.
  const uint32_t edge = SkinEdgeColour(&decoded);
  EXPECT_EQ(Grey(*SkinMainShadingMask(), 399, 299), 255);
  EXPECT_EQ(SkinMainSkin()->Pixel(399, 299), edge);
  EXPECT_EQ(SkinMainSkin()->Pixel(0, 0), decoded.Pixel(0, 0));
  ISkinEngine_UninitialMain();
  EXPECT_EQ(FormSkinLib, nullptr);
  EXPECT_EQ(SkinMainSkin(), nullptr);
  EXPECT_EQ(SkinMainShadingMask(), nullptr);

  ASSERT_TRUE(ISkinEngine_ReinitialMain(Write("light.jpg", Jpeg(400, 300, 230)).c_str()));
  EXPECT_EQ(ISkinEngine_GetTitleTextColor(), 0);
}

TEST_F(SkinFiles, BadSkinFilesMakeInitialFalse) {
  const std::string good = Jpeg(200, 150, 90);
  std::string cut = good.substr(0, good.size() / 2);
  // The frame header's height and width raised to 5000 x 5000, beyond the
  // loader's limit.
  std::string huge = good;
  size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge[sof + 5] = huge[sof + 7] = static_cast<char>(5000 >> 8);
  huge[sof + 6] = huge[sof + 8] = static_cast<char>(5000 & 0xFF);
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", ::testing::TempDir() + "skinkit-no-such.jpg"},
      {"truncated", Write("cut.jpg", cut)},
      {"a BMP", Write("skin.bmp", bmtest::MakeBmp(200, 150, 24, false, [](int, int) { return 0x404040u; }))},
      {"text", Write("skin.txt", "not a picture at all")},
      {"oversized", Write("huge.jpg", huge)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ISkinEngine_InitialMain(c.path.c_str()));
    // The form exists without a skin: painters leave own colours unblended.
    EXPECT_NE(FormSkinLib, nullptr);
    EXPECT_EQ(SkinMainSkin(), nullptr);
    EXPECT_FALSE(ISkinEngine_InitialScene(c.path.c_str()));
    EXPECT_EQ(SkinSceneSkin(), nullptr);
  }
  EXPECT_FALSE(ISkinEngine_InitialMain(nullptr));
}

TEST_F(SkinFiles, ReinitialWithAMissingPathLeavesAFormWithoutSkin) {
  ASSERT_TRUE(ISkinEngine_InitialMain(Write("first.jpg", Jpeg(300, 200, 60)).c_str()));
  const TFormSkinLib* first = FormSkinLib;
  EXPECT_FALSE(ISkinEngine_ReinitialMain((::testing::TempDir() + "skinkit-gone.jpg").c_str()));
  ASSERT_NE(FormSkinLib, nullptr);
  EXPECT_NE(FormSkinLib->WindowMask(Main), nullptr);
  EXPECT_EQ(SkinMainSkin(), nullptr);
  (void)first;
  Bitmap own(4, 4);
  own.Fill(0x336699);
  SkinBlendFactor(own, 0, 0, kSkinFactor70);
  EXPECT_EQ(own.Pixel(3, 3), 0x336699u);
}

TEST_F(SkinFiles, SceneUsesTheMainMaskClampedOrStaysUnshaded) {
  // Without a main skin the scene loads unshaded.
  const std::string scenePath = Write("scene.jpg", Jpeg(300, 200, 200));
  Bitmap decoded(1, 1);
  ASSERT_TRUE(decoded.LoadFile(scenePath));
  ASSERT_TRUE(ISkinEngine_InitialScene(scenePath.c_str()));
  ASSERT_NE(SkinSceneSkin(), nullptr);
  for (int y = 0; y < 200; y += 9)
    for (int x = 0; x < 300; x += 9) ASSERT_EQ(SkinSceneSkin()->Pixel(x, y), decoded.Pixel(x, y));
  EXPECT_EQ(ISkinEngine_GetTitleTextColor4Scene(), 0);
  // With a smaller main skin its mask is read clamped: a scene pixel beyond
  // the mask takes the mask's last column.
  ASSERT_TRUE(ISkinEngine_InitialMain(Write("main.jpg", Jpeg(150, 120, 20)).c_str()));
  ASSERT_TRUE(ISkinEngine_ReinitialScene(scenePath.c_str()));
  const Bitmap& mask = *SkinMainShadingMask();
  const double w = SkinMaskWeight(Grey(mask, 149, 10));
  const uint32_t edge = SkinEdgeColour(&decoded);
  auto chan = [](uint32_t c, int i) { return static_cast<int>((c >> (8 * i)) & 0xFF); };
  for (int x : {149, 200, 299}) {
    uint32_t got = SkinSceneSkin()->Pixel(x, 10), s = decoded.Pixel(x, 10);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(chan(got, i), SkinBlendChannel(chan(s, i), chan(edge, i), w)) << x;
  }
  ISkinEngine_UninitialScene();
  EXPECT_EQ(SkinSceneSkin(), nullptr);
}

// The build's skins against ImageMagick's box mean of their top-left
// 221 x 81 pixels: white text below 100, black from 100 (a mean within one
// of 100 may round either way).
TEST_F(SkinFiles, TitleColourOfEveryBuiltSkinAgreesWithImageMagick) {
  const std::string folder = zvtest::BinDir() + "/../GlobalSkin/";
  int dark = 0, light = 0;
  for (const char* name : zv::pictures::kSkinNames) {
    const std::string path = folder + name;
    SCOPED_TRACE(path);
    ASSERT_TRUE(ISkinEngine_InitialMain(path.c_str()));
    int status = -1;
    std::string out = zvtest::RunCommand("convert '" + path + "' -crop 221x81+0+0 -scale '1x1!' -depth 8 txt:-", &status);
    ASSERT_EQ(status, 0) << out;
    size_t hash = out.find('#', out.find('\n'));  // past the header line
    ASSERT_NE(hash, std::string::npos) << out;
    const unsigned long rgb = std::stoul(out.substr(hash + 1, 6), nullptr, 16);
    const int mean = static_cast<int>(((rgb >> 16) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3);
    if (std::abs(mean - 100) <= 1) continue;
    EXPECT_EQ(ISkinEngine_GetTitleTextColor(), mean < 100 ? 0xFFFFFF : 0) << "mean " << mean;
    (mean < 100 ? dark : light)++;
  }
  // Both kinds of skin occur.
  EXPECT_GT(dark, 0);
  EXPECT_GT(light, 0);
}

class FailNth : public plat::BitmapFaults {
 public:
  explicit FailNth(int n) : m_left(n) {}
  bool FailCreate(int, int) override { return --m_left == 0; }

 private:
  int m_left;
};

TEST_F(SkinFiles, WorkBitmapsAreMadeInOrderUpToTheFirstFailureAndFreed) {
  const size_t before = plat::BitmapCount();
  {
    TFormSkinLib all;
    EXPECT_EQ(all.WorkMade(), static_cast<int>(SkinWork::Count));
    EXPECT_EQ(plat::BitmapCount(), before + static_cast<size_t>(SkinWork::Count));
    auto front = plat::FindBitmap(all.Work(SkinWork::Front69x21));
    ASSERT_TRUE(front);
    EXPECT_EQ(front->Width(), 69);
    EXPECT_EQ(front->Height(), 21);
    auto sysIcon = plat::FindBitmap(all.Work(SkinWork::SysIcon41x18));
    ASSERT_TRUE(sysIcon);
    EXPECT_TRUE(sysIcon->Transparent());
    EXPECT_EQ(sysIcon->TransparentColor(), 0xFFFFFFu);
    EXPECT_TRUE(plat::FindBitmap(all.Work(SkinWork::Icon16x16))->Transparent());
    EXPECT_FALSE(plat::FindBitmap(all.Work(SkinWork::Icon40x40))->Transparent());
  }
  EXPECT_EQ(plat::BitmapCount(), before);
  FailNth fifth(5);
  plat::SetBitmapFaults(&fifth);
  {
    TFormSkinLib some;
    EXPECT_EQ(some.WorkMade(), 4);
    EXPECT_NE(some.Work(SkinWork::Icon16x16), 0u);
    EXPECT_EQ(some.Work(SkinWork::Icon18x18), 0u);
    EXPECT_EQ(some.Work(SkinWork::SysTab20x20), 0u);  // nothing after the failure
    EXPECT_EQ(plat::BitmapCount(), before + 4);
  }
  plat::SetBitmapFaults(nullptr);
  EXPECT_EQ(plat::BitmapCount(), before);
}

TEST_F(SkinFiles, TheFormHoldsTheMasksAndListsByName) {
  TFormSkinLib form;
  struct Mask {
    int type, w, h;
  } masks[] = {{Global, 10, 400}, {ToolBarMiddleAdd, 10, 33}, {Main, 10, 700}, {Chat, 10, 410},
               {ChatTabBar, 285, 25}, {ChatPanelRight, 285, 300}};
  for (const Mask& m : masks) {
    const Bitmap* b = form.WindowMask(m.type);
    ASSERT_NE(b, nullptr) << m.type;
    EXPECT_EQ(b->Width(), m.w);
    EXPECT_EQ(b->Height(), m.h);
  }
  EXPECT_EQ(form.WindowMask(-1), nullptr);
  EXPECT_EQ(form.WindowMask(12), nullptr);
  EXPECT_EQ(form.WindowMask(Main), &form.ImageTransMain);  // a reference, not a copy
  EXPECT_EQ(form.ButtonMask(120, 25, false), &form.ImageTransButton120x25Down);
  EXPECT_EQ(form.ButtonMask(121, 25, true), nullptr);
  EXPECT_EQ(form.IconGroup(ZV_ICONGROUP_CASTMSG_16x16), &form.ImageList16x16CastMsg);
  EXPECT_EQ(form.IconGroup(7), nullptr);
  EXPECT_EQ(form.IconGroup(ZV_ICONGROUP_MEDIALIB_24x24)->Width(), 24);
}

}  // namespace
