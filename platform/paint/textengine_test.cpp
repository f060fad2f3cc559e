#include "platform/paint/textengine.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/paint/canvas.h"
#include "platform/paint/paint_fixture.h"
#include "platform/paint/picture.h"

namespace {

using plat::Font;

Font FontOf(const char* face, int points, bool bold = false, bool italic = false) {
  Font f;
  f.face = face;
  f.SetSize(points);
  f.bold = bold;
  f.italic = italic;
  return f;
}

plat::TextEngine& Engine() {
  plat::TextEngine* e = plat::TextEngine::ForThisThread();
  if (!e) throw std::runtime_error("the text engine did not start");
  return *e;
}

TEST(TextEngine, PointsBecomePixelsAsTheSystemRounds) {
  struct Case {
    int points, height;
  } cases[] = {{8, -11}, {9, -12}, {10, -13}, {12, -16}, {14, -19}, {1, -1}};
  for (const Case& c : cases) {
    Font f;
    f.SetSize(c.points);
    EXPECT_EQ(f.height, c.height) << c.points;
    EXPECT_EQ(f.Size(), c.points);
  }
  EXPECT_EQ(plat::MulDiv(-8, 96, 72), -11);
  EXPECT_EQ(plat::MulDiv(3, 1, 2), 2);
  EXPECT_EQ(plat::MulDiv(3, 1, 0), -1);
}

// The sixteen chat faces by their kinds, each with the pinned file (and the
// face of a collection) that must draw it: Song, Hei, light Hei and Kai;
// no complete Fangsong or rounded face is packaged, so a light Song and a
// light sans; no Li or Wei face, so Kai. The Latin faces by metrics; their
// Chinese comes from Zen Hei.
struct FaceFile {
  const char* face;
  const char* file;
  int index;
  bool chinese;
};
const FaceFile kFaceFiles[16] = {
    {"仿宋_GB2312", "NotoSerifCJK-Light.ttc", 2, true},
    {"黑体", "wqy-zenhei.ttc", 0, true},
    {"华文细黑", "wqy-microhei.ttc", 0, true},
    {"华文新魏", "gkai00mp.ttf", 0, true},
    {"华文行楷", "gkai00mp.ttf", 0, true},
    {"华文中宋", "gbsn00lp.ttf", 0, true},
    {"楷体_GB2312", "gkai00mp.ttf", 0, true},
    {"隶书", "gkai00mp.ttf", 0, true},
    {"宋体", "gbsn00lp.ttf", 0, true},
    {"新宋体", "gbsn00lp.ttf", 0, true},
    {"幼圆", "NotoSansCJK-Light.ttc", 2, true},
    {"Arial", "LiberationSans-Regular.ttf", 0, false},
    {"Comic Sans MS", "ComicNeue-Regular.otf", 0, false},
    {"Courier New", "LiberationMono-Regular.ttf", 0, false},
    {"Tahoma", "DejaVuSans.ttf", 0, false},
    {"Times New Roman", "LiberationSerif-Regular.ttf", 0, false},
};

// The 6763 hanzi of GB2312 (rows 16-87) as iconv reads them.
std::vector<uint32_t> Gb2312Hanzi() {
  std::vector<uint32_t> out;
  iconv_t cd = iconv_open("UTF-32LE", "GB2312");
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  for (int row = 0xB0; row <= 0xF7; ++row)
    for (int cell = 0xA1; cell <= 0xFE; ++cell) {
      char in[2] = {static_cast<char>(row), static_cast<char>(cell)};
      char* src = in;
      size_t srcLeft = 2;
      uint32_t code = 0;
      char* dst = reinterpret_cast<char*>(&code);
      size_t dstLeft = sizeof code;
      if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && dstLeft == 0) out.push_back(code);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  iconv_close(cd);
  return out;
}

// What fontconfig reads from a pinned file: its family and characters.
struct FileFace {
  std::string family;
  FcCharSet* chars = nullptr;  // owned by pattern
  FcPattern* pattern = nullptr;
  ~FileFace() {
    if (pattern) FcPatternDestroy(pattern);
  }
};
void Query(const FaceFile& f, FileFace& out) {
  const std::string path = plat::TextEngine::FontFolder() + f.file;
  int count = 0;
  out.pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), f.index, nullptr, &count);
  ASSERT_NE(out.pattern, nullptr) << path;
  FcChar8* family = nullptr;
  ASSERT_EQ(FcPatternGetString(out.pattern, FC_FAMILY, 0, &family), FcResultMatch);
  out.family = reinterpret_cast<const char*>(family);
  ASSERT_EQ(FcPatternGetCharSet(out.pattern, FC_CHARSET, 0, &out.chars), FcResultMatch);
}

// Each face is drawn by its one file, which holds every GB2312 hanzi (a
// Chinese face) and the Latin letters: no sentence mixes two fonts. The
// fonts pango takes for each run are read back from a layout of all of it.
TEST(TextEngine, EachFaceIsDrawnByOneFileThatHoldsAllOfGb2312) {
  const std::vector<uint32_t> hanzi = Gb2312Hanzi();
  ASSERT_EQ(hanzi.size(), 6763u);
  std::string text;
  for (uint32_t c : hanzi) plat::PutUtf8(text, c);
  const size_t hanziBytes = text.size();
  for (uint32_t c = 0x21; c < 0x7F; ++c) plat::PutUtf8(text, c);
  for (const FaceFile& f : kFaceFiles) {
    SCOPED_TRACE(f.face);
    FileFace file;
    ASSERT_NO_FATAL_FAILURE(Query(f, file));
    int missing = 0;
    for (uint32_t c : hanzi) missing += !FcCharSetHasChar(file.chars, c);
    if (f.chinese) {
      EXPECT_EQ(missing, 0) << file.family << " lacks hanzi";
    }
    for (uint32_t c = 0x21; c < 0x7F; ++c) EXPECT_TRUE(FcCharSetHasChar(file.chars, c)) << file.family << " " << c;

    PangoLayout* layout = Engine().NewLayout();
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, plat::TextEngine::FamilyOf(f.face).c_str());
    pango_font_description_set_absolute_size(d, 16 * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    std::set<std::string> hanziFonts, latinFonts;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
      PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
      if (!run) continue;
      PangoFontDescription* used = pango_font_describe(run->item->analysis.font);
      const std::string family = pango_font_description_get_family(used);
      pango_font_description_free(used);
      (static_cast<size_t>(run->item->offset) < hanziBytes ? hanziFonts : latinFonts).insert(family);
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
    g_object_unref(layout);
    EXPECT_EQ(latinFonts, std::set<std::string>{file.family});
    EXPECT_EQ(hanziFonts, std::set<std::string>{f.chinese ? file.family : "WenQuanYi Zen Hei"});
  }
  // An unknown face is drawn in Zen Hei.
  EXPECT_EQ(plat::TextEngine::FamilyOf("No Such Face"), "WenQuanYi Zen Hei");
}

// One sentence of the most common characters in the sixteen faces: the
// same pixels exactly where two faces are drawn by one file, different ones
// everywhere else.
TEST(TextEngine, TheChatFacesLookAsDifferentAsTheirFonts) {
  const std::string line = "这个们说时会 你好朋友 Hello, World 123";
  std::vector<std::string> looks;
  plat::Bitmap sheet(360, 30 * 16);  // for a person to look at
  sheet.Fill(0xFFFFFF);
  for (const FaceFile& f : kFaceFiles) {
    plat::Bitmap b(360, 30);
    b.Fill(0xFFFFFF);
    plat::Canvas c(b);
    c.font = FontOf(f.face, 14);
    c.brush.style = plat::BrushStyle::Clear;
    c.TextOut(2, 2, line);
    plat::CopyRect(sheet, 0, 30 * static_cast<int>(looks.size()), b, 0, 0, 360, 30);
    std::string px;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) px += std::to_string(b.Pixel(x, y) & 0xFF) + ",";
    looks.push_back(px);
  }
  std::set<std::string> files;
  for (int i = 0; i < 16; ++i) {
    files.insert(kFaceFiles[i].file);
    for (int j = i + 1; j < 16; ++j) {
      const bool shared = std::string(kFaceFiles[i].file) == kFaceFiles[j].file;
      EXPECT_EQ(looks[size_t(i)] == looks[size_t(j)], shared) << kFaceFiles[i].face << " and " << kFaceFiles[j].face;
    }
  }
  // Song, Hei, light Hei, Kai, light Song, light sans and five Latin faces.
  EXPECT_EQ(files.size(), 11u);
  EXPECT_TRUE(plat::WritePng(sheet, zvtest::PicturePath("chat-faces.png")));
}

// At one size no Chinese face draws its Latin letters larger than the
// Hei face does, the largest of the fonts made for Chinese text (measured
// at 10 points: a capital 9 px high and a Latin row 17 px; Song and Kai 7
// and 14, the light Song and sans stand-ins 10 and 19-20 before their Latin
// was scaled), so a Latin row is no higher in one face than in the others.
TEST(TextEngine, NoChineseFaceDrawsItsLatinLargerThanHei) {
  const std::string line = "Saturday afternoon at the usual place? OK, see you there.";
  struct Look {
    std::string face;
    int height, capital;
  };
  std::vector<Look> looks;
  for (const FaceFile& f : kFaceFiles) {
    if (!f.chinese) continue;
    const Font font = FontOf(f.face, 10);
    plat::Bitmap b(60, 60);
    b.Fill(0xFFFFFF);
    plat::Canvas c(b);
    c.font = font;
    c.brush.style = plat::BrushStyle::Clear;
    c.TextOut(4, 4, "HHH");
    int top = -1, bottom = -1;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        if ((b.Pixel(x, y) & 0xFF) < 128) {
          if (top < 0) top = y;
          bottom = y;
        }
    looks.push_back({f.face, Engine().Measure(font, line).height, bottom - top + 1});
  }
  const auto hei = std::find_if(looks.begin(), looks.end(), [](const Look& l) { return l.face == "黑体"; });
  ASSERT_NE(hei, looks.end());
  for (const Look& l : looks) {
    EXPECT_LE(l.capital, hei->capital) << l.face << ": a capital " << l.capital << " px high against " << hei->capital;
    EXPECT_LE(l.height, hei->height) << l.face << ": a row " << l.height << " px high against " << hei->height;
  }
}

// The fit never ends inside a character, and it is what the extent of
// the prefix says: the prefix fits, one more character does not.
TEST(TextEngine, FitAgreesWithTheExtentOfThePrefix) {
  const std::string texts[] = {"ab中文cd汉字 efg", "Hello, 世界! 12345", "一二三四五"};
  for (const char* face : {"宋体", "Arial", "Times New Roman"})
    for (const std::string& text : texts) {
      Font f = FontOf(face, 9);
      plat::Size whole = Engine().Measure(f, text);
      ASSERT_GT(whole.width, 0);
      int lastFit = -1;
      for (int max = -1; max <= whole.width + 1; ++max) {
        int fit = -1;
        plat::Size w;
        Engine().Fit(f, text, max, fit, w);
        ASSERT_EQ(w, whole);
        ASSERT_EQ(static_cast<size_t>(fit), plat::GbkCutLength(text, static_cast<size_t>(fit))) << face << max;
        ASSERT_GE(fit, lastFit);
        lastFit = fit;
        if (fit > 0) {
          ASSERT_LE(Engine().Measure(f, text.substr(0, fit)).width, max) << face << " " << max;
        }
        if (static_cast<size_t>(fit) < text.size()) {
          size_t next = plat::IsGbkLead(static_cast<unsigned char>(text[fit])) ? 2 : 1;
          ASSERT_GT(Engine().Measure(f, text.substr(0, fit + next)).width, max) << face << " " << max;
        }
      }
      EXPECT_EQ(static_cast<size_t>(lastFit), text.size());
    }
}

TEST(TextEngine, OddTextsAreMeasuredWithoutReadingPastThem) {
  Font f = FontOf("宋体", 9);
  // A lone lead byte at the end is a "?".
  EXPECT_EQ(Engine().Measure(f, "ab\xB0").width, Engine().Measure(f, "ab?").width);
  std::string cut = "ab\xB0";
  int fit = 0;
  plat::Size whole;
  Engine().Fit(f, std::string_view(cut.data(), 3), 1000, fit, whole);
  EXPECT_EQ(fit, 3);
  EXPECT_EQ(Engine().Measure(f, "").width, 0);
  EXPECT_GT(Engine().Measure(f, "").height, 0);
  // Chinese in a Latin face falls back to Zen Hei.
  EXPECT_EQ(Engine().Measure(FontOf("Arial", 9), "中文").width, Engine().Measure(f, "中文").width);
  EXPECT_NE(Engine().Measure(FontOf("Arial", 9), "abc").width, Engine().Measure(f, "abc").width);
}

TEST(TextEngine, WrapBreaksAtWordsWithinTheWidth) {
  Font f = FontOf("宋体", 9);
  std::string text = "the quick brown fox jumps over 一个很长的中文句子没有空格";
  std::vector<plat::TextLine> lines;
  int height = Engine().Wrap(f, text, 60, lines);
  ASSERT_GT(lines.size(), 3u);
  std::string joined;
  for (const plat::TextLine& l : lines) {
    EXPECT_LE(l.width, 60);
    joined += text.substr(l.start, l.length);
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(text.substr(lines[0].start, lines[0].length), "the quick ");
  EXPECT_GE(height, static_cast<int>(lines.size()) * Engine().Measure(f, "x").height - 1);
}

// A wrap inside a long word or an address adds nothing to the text: each
// line is as wide as its own characters on one line, and no ink stands
// right of them where a hyphen would.
TEST(TextEngine, AWrapInsideAWordAddsNoHyphen) {
  const std::string texts[] = {"http://www.example.com/ABCDEFGHIJKLMNOPQRSTUVWXYZ/end.html",
                               "Supercalifragilisticexpialidocious-and-more words"};
  for (const char* face : {"Arial", "宋体", "Times New Roman"})
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(face) + " " + text);
      const Font f = FontOf(face, 9);
      const int width = 70;
      std::vector<plat::TextLine> lines;
      const int height = Engine().Wrap(f, text, width, lines);
      ASSERT_GT(lines.size(), 2u);
      plat::Bitmap b(width + 40, height + 4);
      b.Fill(0xFFFFFF);
      plat::Canvas c(b);
      c.font = f;
      c.brush.style = plat::BrushStyle::Clear;
      c.WrapText({0, 0, width, height}, text);
      const int lineHeight = height / static_cast<int>(lines.size());
      for (size_t i = 0; i < lines.size(); ++i) {
        std::string own = text.substr(lines[i].start, lines[i].length);
        while (!own.empty() && own.back() == ' ') own.pop_back();  // a blank at a wrap takes no room
        const int ownWidth = Engine().Measure(f, own).width;
        EXPECT_EQ(lines[i].width, ownWidth) << "line " << i << " '" << own << "'";
        int ink = -1;
        for (int y = static_cast<int>(i) * lineHeight; y < static_cast<int>(i + 1) * lineHeight; ++y)
          for (int x = 0; x < b.Width(); ++x)
            if ((b.Pixel(x, y) & 0xFF) < 0xC0) ink = std::max(ink, x);
        EXPECT_LE(ink, ownWidth + 1) << "line " << i << " '" << own << "'";
      }
    }
}

}  // namespace

namespace {

// A missing pinned file stops the engine, named, and no other font stands
// in; measuring then fails. In a fresh process: the set is made once.
[[noreturn]] void StartWithoutOneFont() {
  zvtest::TempInstall install;
  for (const std::string& f : plat::TextEngine::PinnedFiles())
    if (f != "DejaVuSerif-Bold.ttf") plat::WriteFile(install.program() + f, "");
  plat::TextEngine::SetFontFolder(install.program());
  plat::Bitmap b(4, 4);
  plat::Canvas c(b);
  int fit = -1;
  plat::Size whole{1, 1};
  bool failed = plat::TextEngine::ForThisThread() == nullptr && !c.TextFit("abc", 10, fit, whole) && fit == 0 &&
                whole == plat::Size{} && c.TextExtent("abc") == plat::Size{};
  zvtest::RemoveTree(install.install());  // exit skips the destructor
  std::exit(failed ? 0 : 1);
}

TEST(TextEngineDeathTest, AMissingPinnedFileStopsTheEngine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartWithoutOneFont(), testing::ExitedWithCode(0), "pinned font .*DejaVuSerif-Bold.ttf is missing");
}

}  // namespace
