#include "platform/paint/textengine.h"

#include <gtest/gtest.h>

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

TEST(TextEngine, FaceNamesMapToThePinnedFamilies) {
  struct Case {
    const char* face;
    const char* family;
  } cases[] = {
      {"宋体", "AR PL SungtiL GB,WenQuanYi Zen Hei"},
      {"黑体", "WenQuanYi Zen Hei"},
      {"楷体_GB2312", "AR PL KaitiM GB,WenQuanYi Zen Hei"},
      {"华文行楷", "AR PL KaitiM GB,WenQuanYi Zen Hei"},
      {"幼圆", "cwTeXYen,WenQuanYi Micro Hei,WenQuanYi Zen Hei"},
      {"仿宋_GB2312", "cwTeXFangSong,AR PL SungtiL GB,WenQuanYi Zen Hei"},
      {"No Such Face", "WenQuanYi Zen Hei"},
      {"Arial", "Liberation Sans,WenQuanYi Zen Hei"},
      {"TAHOMA", "DejaVu Sans,WenQuanYi Zen Hei"},
      {"Comic Sans MS", "Comic Neue,WenQuanYi Zen Hei"},
      {"Times New Roman", "Liberation Serif,WenQuanYi Zen Hei"},
      {"Courier New", "Liberation Mono,WenQuanYi Zen Hei"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::TextEngine::FamilyOf(c.face), c.family) << c.face;

  // The families are those the pinned files name themselves.
  std::string folder = plat::TextEngine::FontFolder();
  std::string names;
  for (const std::string& f : plat::TextEngine::PinnedFiles())
    names += zvtest::RunCommand("fc-scan --format '%{family[0]}\\n' '" + folder + f + "'");
  for (const char* family : {"WenQuanYi Zen Hei\n", "WenQuanYi Micro Hei\n", "AR PL SungtiL GB\n", "AR PL KaitiM GB\n",
                             "cwTeXFangSong\n", "cwTeXYen\n", "DejaVu Sans\n", "Liberation Sans\n",
                             "Liberation Serif\n", "Liberation Mono\n", "Comic Neue\n"})
    EXPECT_NE(names.find(family), std::string::npos) << family << " in\n" << names;
}

// The sixteen chat faces: one test line drawn in each shows the same
// pixels exactly where two faces share their fonts, and different ones
// (a different width, or the same width with other shapes) everywhere else.
TEST(TextEngine, TheChatFacesLookAsDifferentAsTheirFonts) {
  const char* const faces[16] = {"仿宋_GB2312", "黑体", "华文细黑", "华文新魏", "华文行楷", "华文中宋",
                                 "楷体_GB2312", "隶书", "宋体", "新宋体", "幼圆", "Arial",
                                 "Comic Sans MS", "Courier New", "Tahoma", "Times New Roman"};
  const std::string line = "你好朋友 Hello, World 123";
  std::vector<std::string> looks;
  std::vector<int> widths;
  plat::Bitmap sheet(320, 30 * 16);  // for a person to look at
  for (const char* face : faces) {
    plat::Bitmap b(320, 30);
    b.Fill(0xFFFFFF);
    plat::Canvas c(b);
    c.font = FontOf(face, 14);
    c.brush.style = plat::BrushStyle::Clear;
    c.TextOut(2, 2, line);
    widths.push_back(c.TextWidth(line));
    plat::CopyRect(sheet, 0, 30 * static_cast<int>(widths.size() - 1), b, 0, 0, 320, 30);
    std::string px;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) px += std::to_string(b.Pixel(x, y) & 0xFF) + ",";
    looks.push_back(px);
  }
  std::set<std::string> families;
  for (int i = 0; i < 16; ++i) {
    families.insert(plat::TextEngine::FamilyOf(faces[i]));
    for (int j = i + 1; j < 16; ++j) {
      const bool shared = plat::TextEngine::FamilyOf(faces[i]) == plat::TextEngine::FamilyOf(faces[j]);
      EXPECT_EQ(looks[size_t(i)] == looks[size_t(j)], shared) << faces[i] << " and " << faces[j];
      if (shared) EXPECT_EQ(widths[size_t(i)], widths[size_t(j)]) << faces[i] << " and " << faces[j];
    }
  }
  // Song, Hei, light Hei, Kai, Fangsong, round, and five Latin faces.
  EXPECT_EQ(families.size(), 11u);
  EXPECT_TRUE(plat::WritePng(sheet, zvtest::PicturePath("chat-faces.png")));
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
