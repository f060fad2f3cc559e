#include "platform/richedit/richedit.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/gbk.h"
#include "platform/paint/picture.h"
#include "platform/paint/textengine.h"
#include "platform/richedit/gifcontrol.h"
#include "platform/richedit/richedit_fixture.h"

using namespace plat;

namespace {

constexpr int kMargin = 2;  // the formatting rectangle's inset from the left border

// A plain object of a given size that paints itself in one colour.
class Block : public RichObject {
 public:
  Block(Size s, uint32_t c) : m_size(s), m_color(c) {}
  Size Extent() const override { return m_size; }
  void Paint(Canvas& canvas, int x, int y) override {
    canvas.brush = {m_color, BrushStyle::Solid};
    canvas.FillRect({x, y, x + m_size.width, y + m_size.height});
  }

 private:
  Size m_size;
  uint32_t m_color;
};

using RichEditText = richtest::View;

// A paragraph of words, Chinese and addresses, `cells` positions long.
std::string LongParagraph(int cells) {
  std::string text;
  for (int i = 0; i * 40 < cells; ++i)
    text += "第" + std::to_string(i) + "段 the quick brown fox 跳过了懒狗 www.example.com/" + std::to_string(i) + " and on ";
  size_t at = 0;
  for (int n = 0; n < cells; ++n) at += IsGbkLead(static_cast<unsigned char>(text[at])) ? 2 : 1;
  return text.substr(0, at);
}

// A long paragraph wraps and places each character as one pango layout of
// its whole text in the view's font does.
TEST_F(RichEditText, ALongParagraphWrapsAsOneLayoutOfItsText) {
  const int width = 240, cells = 4000;
  WndHandle v = NewView({0, 0, width, 390});
  const std::string text = LongParagraph(cells);
  Send(v, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
  std::string utf8;
  std::vector<int> cellAt;  // each cell's byte offset, and the end
  for (size_t i = 0; i < text.size();) {
    const size_t n = IsGbkLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    cellAt.push_back(static_cast<int>(utf8.size()));
    utf8 += GbkToUtf8(text.substr(i, n));
    i += n;
  }
  cellAt.push_back(static_cast<int>(utf8.size()));
  ASSERT_EQ(cellAt.size(), static_cast<size_t>(cells) + 1);
  PangoLayout* whole = TextEngine::ForThisThread()->NewLayout();
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, TextEngine::FamilyOf("宋体").c_str());
  pango_font_description_set_absolute_size(d, 13 * PANGO_SCALE);  // 10 points at 96 dpi
  pango_layout_set_font_description(whole, d);
  pango_font_description_free(d);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_font_features_new("liga=0,clig=0,kern=0"));
  pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(whole, attrs);
  pango_attr_list_unref(attrs);
  pango_layout_set_wrap(whole, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_width(whole, (width - 2 * kMargin) * PANGO_SCALE);
  pango_layout_set_text(whole, utf8.data(), static_cast<int>(utf8.size()));

  const int lines = pango_layout_get_line_count(whole);
  ASSERT_GT(lines, 100);
  ASSERT_EQ(Send(v, EM_GETLINECOUNT), lines);
  for (int l = 0; l < lines; ++l) {
    const int start = pango_layout_get_line_readonly(whole, l)->start_index;
    const auto cell = std::lower_bound(cellAt.begin(), cellAt.end(), start) - cellAt.begin();
    ASSERT_EQ(Send(v, EM_LINEINDEX, l), cell) << "line " << l;
  }
  for (int cell = 0; cell <= cells; ++cell) {
    PangoRectangle r;
    pango_layout_index_to_pos(whole, cellAt[static_cast<size_t>(cell)], &r);
    const Point want{kMargin + PANGO_PIXELS(r.x), PANGO_PIXELS(r.y)};
    ASSERT_EQ(PosOf(v, cell), want) << "position " << cell;
  }
  PangoRectangle logical;
  pango_layout_get_extents(whole, nullptr, &logical);
  EXPECT_EQ(RichEditContentHeight(v), PANGO_PIXELS(logical.y + logical.height));
  g_object_unref(whole);
}

// Edits of a long paragraph lay out a few of its lines again and leave it
// laid out, placed, measured and painted as the same content put in at
// once.
TEST_F(RichEditText, AnEditedLongParagraphIsAsTheSameTextPutInAtOnce) {
  const Rect left{0, 0, 240, 390}, right{250, 0, 490, 390};
  const std::string text = LongParagraph(4000);
  auto block = [] { return std::make_shared<Block>(Size{30, 30}, 0x0000FF); };
  struct Case {
    const char* name;
    std::function<void(WndHandle)> edit;
    // The edit lays out a few lines (where they meet the old ones), not the
    // 4000 characters; a split lays out its new paragraph whole.
    bool afew = true;
  } cases[] = {
      {"keys at the end", [&](WndHandle v) { Sel(v, -1, -1), Type(v, "xyz 汉字"); }},
      {"a character in the middle", [&](WndHandle v) { Sel(v, 2000, 2000), Type(v, "汉"); }},
      {"Backspace in the middle", [&](WndHandle v) { Sel(v, 1500, 1500), Key(v, VK_BACK); }},
      {"an address made at the end",
       [&](WndHandle v) {
         Sel(v, -1, -1);
         Type(v, " ww");
         Type(v, "w.a");
       }},
      {"an address broken in the middle", [&](WndHandle v) { Sel(v, 1204, 1204), Type(v, " "); }},
      {"a range over pieces deleted", [&](WndHandle v) { Sel(v, 500, 1700), Key(v, VK_DELETE); }},
      {"a paragraph split", [&](WndHandle v) { Sel(v, 1000, 1000), Key(v, VK_RETURN); }, false},
      {"an object in the middle",
       [&](WndHandle v) {
         Sel(v, 1200, 1200);
         ASSERT_TRUE(RichEditInsertObject(v, block()));
       }},
  };
  // The bytes of a text before a position ("\r\n" one position).
  auto bytesBefore = [](const std::string& t, int pos) {
    size_t at = 0;
    for (int n = 0; n < pos && at < t.size(); ++n)
      at += (t[at] == '\r' && at + 1 < t.size() && t[at + 1] == '\n') || IsGbkLead(static_cast<unsigned char>(t[at]))
                ? 2
                : 1;
    return at;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WndHandle edited = NewView(left, 0, 7), atOnce = NewView(right, 0, 8);
    for (WndHandle v : {edited, atOnce}) {
      Send(v, EM_AUTOURLDETECT, 1);
      Send(v, EM_HIDESELECTION, 0);  // the selection shows unfocused
    }
    ShowForm();
    Send(edited, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
    Drain();
    SetFocus(edited);
    const uint64_t before = RichEditLaidOutCells(edited);
    c.edit(edited);
    if (c.afew) {
      EXPECT_LT(RichEditLaidOutCells(edited) - before, 1000u);
    }
    // The same content into a fresh view: the text at once, an object
    // where the edited view has it.
    std::string now = Text(edited);
    const std::vector<RichObjectCell> objects = RichEditObjects(edited);
    size_t cut = now.size();
    if (!objects.empty()) cut = bytesBefore(now, objects[0].position);
    Send(atOnce, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(now.substr(0, cut).c_str()));
    if (!objects.empty()) {
      Sel(atOnce, -1, -1);
      ASSERT_TRUE(RichEditInsertObject(atOnce, block()));
      Replace(atOnce, now.substr(cut + 1));
    }
    SetFocus(form);
    for (WndHandle v : {edited, atOnce}) {
      const Point top{0, 0};
      Send(v, EM_SETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&top));
    }
    ASSERT_EQ(Text(atOnce), now);
    const int count = Count(edited);
    ASSERT_EQ(Count(atOnce), count);
    ASSERT_EQ(Send(edited, EM_GETLINECOUNT), Send(atOnce, EM_GETLINECOUNT));
    EXPECT_EQ(RichEditContentHeight(edited), RichEditContentHeight(atOnce));
    for (int pos = 0; pos <= count; ++pos) ASSERT_EQ(PosOf(edited, pos), PosOf(atOnce, pos)) << "position " << pos;
    for (int pos = 0; pos < count; pos += 7)
      ASSERT_EQ(FormatAt(edited, pos).dwEffects, FormatAt(atOnce, pos).dwEffects) << "position " << pos;
    // Both pictured at the edit and at the end.
    for (int at : {900, 1000000}) {
      const Point where = PosOf(edited, std::min(at, count));
      for (WndHandle v : {edited, atOnce}) {
        const Point top{0, where.y - PosOf(v, 0).y - 100};
        Send(v, EM_SETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&top));
        Sel(v, std::min(at, count) - 30, std::min(at, count));  // a selection band over lines
      }
      Drain();
      Bitmap shot = display->Screenshot();
      const Rect a = GetWindowRect(edited), b = GetWindowRect(atOnce);
      int differ = 0;
      for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) differ += shot.Pixel(a.left + x, a.top + y) != shot.Pixel(b.left + x, b.top + y);
      EXPECT_EQ(differ, 0) << "scrolled to " << at;
      if (c.name == cases[0].name && at == 900) {
        ASSERT_TRUE(WritePng(shot, zvtest::PicturePath("richedit-long-paragraph.png")));
      }
    }
    DestroyWindow(edited);
    DestroyWindow(atOnce);
  }
}

TEST_F(RichEditText, ObjectsAndBreaksAreOnePositionEach) {
  WndHandle v = NewView({0, 0, 300, 200});
  ASSERT_NE(v, 0u);
  Replace(v, "ab中文");
  ASSERT_TRUE(RichEditInsertObject(v, std::make_shared<Block>(Size{16, 16}, 0x00FF00)));
  Replace(v, "\r\ncd");
  EXPECT_EQ(Count(v), 8);
  EXPECT_EQ(SelText(v), "ab中文?\rcd");
  EXPECT_EQ(Text(v), "ab中文?\r\ncd");
  EXPECT_NE(RichEditObjectAt(v, 4), nullptr);
  EXPECT_EQ(RichEditObjectAt(v, 3), nullptr);
  // Each break form is one position.
  struct Case {
    const char* text;
    int positions;
    const char* back;
  } cases[] = {
      {"a\r\nb", 3, "a\rb"}, {"a\rb", 3, "a\rb"}, {"a\nb", 3, "a\rb"}, {"x\r\n\r\ny", 4, "x\r\ry"}, {"中\n", 2, "中\r"},
  };
  for (const Case& c : cases) {
    Send(v, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(""));
    Replace(v, c.text);
    EXPECT_EQ(Count(v), c.positions) << c.text;
    EXPECT_EQ(SelText(v), c.back) << c.text;
  }
}

TEST_F(RichEditText, SelectionRangesAndReplacing) {
  WndHandle v = NewView({0, 0, 300, 200});
  Replace(v, "hello\r\nworld");
  struct Case {
    int a, b;
    int wantMin, wantMax;
  } cases[] = {
      {-1, -1, 11, 11}, {0, -1, 0, 11}, {2, 100, 2, 11}, {4, 1, 1, 4}, {3, 3, 3, 3},
  };
  for (const Case& c : cases) {
    Sel(v, c.a, c.b);
    CharRange r = GetSel(v);
    EXPECT_EQ(r.cpMin, c.wantMin) << c.a << "," << c.b;
    EXPECT_EQ(r.cpMax, c.wantMax) << c.a << "," << c.b;
  }
  // A selection across the break replaced: one paragraph again.
  Sel(v, 3, 8);
  Replace(v, "P");
  EXPECT_EQ(Text(v), "helPrld");
  EXPECT_EQ(GetSel(v).cpMin, 4);
  EXPECT_EQ(Send(v, EM_GETLINECOUNT), 1);
  // Whole first paragraphs go as the message view trims them; an object
  // in them goes too, and what follows keeps its format.
  Send(v, WM_SETTEXT, 0, reinterpret_cast<intptr_t>("aa"));
  Sel(v, -1, -1);
  RichEditInsertObject(v, std::make_shared<Block>(Size{8, 8}, 0));
  Replace(v, "\r\n\r\n");
  Format(v, SCF_SELECTION, CFM_BOLD, CFE_BOLD);
  Replace(v, "bb\r\ncc");
  struct Trim {
    int length;
    const char* left;
  } trims[] = {{3, "\r\nbb\r\ncc"}, {0, "bb\r\ncc"}, {2, "cc"}};
  for (const Trim& t : trims) {
    ASSERT_EQ(Send(v, EM_LINELENGTH, 0), t.length);
    Sel(v, 0, t.length + 1);
    Replace(v, "");
    EXPECT_EQ(Text(v), t.left);
  }
  EXPECT_TRUE(FormatAt(v, 0).dwEffects & CFE_BOLD);
  EXPECT_EQ(RichEditObjectAt(v, 0), nullptr);
  Send(v, WM_SETTEXT, 0, reinterpret_cast<intptr_t>("helPrld"));
  // Empty selection, empty text: nothing changes.
  Sel(v, 2, 2);
  Replace(v, "");
  EXPECT_EQ(Text(v), "helPrld");
}

TEST_F(RichEditText, ObjectsAreListedWhereTheTextNowHoldsThem) {
  WndHandle v = NewView({0, 0, 300, 200});
  EXPECT_TRUE(RichEditObjects(v).empty());
  auto a = std::make_shared<Block>(Size{8, 8}, 0), b = std::make_shared<Block>(Size{8, 8}, 0xFF);
  Replace(v, "x\r\n中");
  RichEditInsertObject(v, a);
  Replace(v, "y");
  RichEditInsertObject(v, b);
  // Typing before both and deleting the first move and drop their cells.
  Sel(v, 0, 0);
  Type(v, "ab");
  auto cells = RichEditObjects(v);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].position, 5);
  EXPECT_EQ(cells[0].object, a);
  EXPECT_EQ(cells[1].position, 7);
  EXPECT_EQ(cells[1].object, b);
  Sel(v, 5, 6);
  Key(v, VK_DELETE);
  cells = RichEditObjects(v);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].position, 6);
  EXPECT_EQ(cells[0].object, b);
  EXPECT_TRUE(RichEditObjects(0).empty());
}

TEST_F(RichEditText, InsertionFormatFollowsTheCharacterBeforeTheCaret) {
  WndHandle v = NewView({0, 0, 300, 200});
  Format(v, SCF_SELECTION, CFM_BOLD | CFM_SIZE | CFM_COLOR | CFM_FACE, CFE_BOLD, 12, 0x0000FF, "黑体");
  Type(v, "B");  // the empty selection's format
  Format(v, SCF_SELECTION, CFM_BOLD | CFM_SIZE | CFM_COLOR, 0, 9, 0x000000);
  Type(v, "p");
  ASSERT_EQ(Text(v), "Bp");
  CharFormat2 b = FormatAt(v, 0), p = FormatAt(v, 1);
  EXPECT_TRUE(b.dwEffects & CFE_BOLD);
  EXPECT_EQ(b.yHeight, 240);
  EXPECT_EQ(b.crTextColor, 0x0000FFu);
  EXPECT_STREQ(b.szFaceName, "黑体");
  EXPECT_FALSE(p.dwEffects & CFE_BOLD);
  EXPECT_EQ(p.yHeight, 180);
  // After the bold character: bold; after the plain one: plain.
  struct Case {
    int caret;
    bool bold;
  } cases[] = {{1, true}, {2, false}, {0, true}};
  for (const Case& c : cases) {
    Sel(v, c.caret, c.caret);
    Type(v, "x");
    EXPECT_EQ(static_cast<bool>(FormatAt(v, c.caret).dwEffects & CFE_BOLD), c.bold) << c.caret;
    Sel(v, c.caret, c.caret + 1);
    Key(v, VK_DELETE);
  }
  // The same caret set again is no change: a format given there stays.
  Sel(v, -1, -1);
  Format(v, SCF_SELECTION, CFM_ITALIC, CFE_ITALIC);
  Sel(v, -1, -1);
  Replace(v, "i");
  EXPECT_TRUE(FormatAt(v, 2).dwEffects & CFE_ITALIC);
  // SCF_ALL reaches every character.
  Format(v, SCF_ALL, CFM_UNDERLINE, CFE_UNDERLINE);
  for (int pos = 0; pos < 3; ++pos) EXPECT_TRUE(FormatAt(v, pos).dwEffects & CFE_UNDERLINE) << pos;
}

TEST_F(RichEditText, AddressesAreDetectedUpToABlankAControlOrADoubleByteCharacter) {
  WndHandle v = NewView({0, 0, 480, 200});
  Send(v, EM_AUTOURLDETECT, 1);
  struct Case {
    const char* text;
    int from, to;  // the one link, or -1
  } cases[] = {
      {"see http://a.com/x?y=1 now", 4, 22},
      {"https://b.cn", 0, 12},
      {"ftp://h/f\tz", 0, 9},
      {"WWW.abc.com,ok 中", 0, 14},
      {"www.ab中cd", 0, 6},
      {"go http:/ no", -1, -1},
      {"mail to ftp:x", -1, -1},
      {"中http://x", 1, 9},
  };
  for (const Case& c : cases) {
    Send(v, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(c.text));
    int n = Count(v);
    int first = -1, last = -1;
    for (int pos = 0; pos < n; ++pos)
      if (FormatAt(v, pos).dwEffects & CFE_LINK) {
        if (first < 0) first = pos;
        last = pos + 1;
      }
    EXPECT_EQ(first, c.from) << c.text;
    EXPECT_EQ(last, c.to) << c.text;
  }
  // Off: no links.
  Send(v, EM_AUTOURLDETECT, 0);
  EXPECT_FALSE(FormatAt(v, 2).dwEffects & CFE_LINK);
}

TEST_F(RichEditText, TheBoundCutsAtACharacterBoundary) {
  WndHandle v = CreateWindowEx(0, kRichEditClass, WS_CHILD | ES_MULTILINE, {0, 0, 300, 200}, form, 3);
  // 1 + 2 x 524288 bytes: the last double-byte character does not fit.
  std::string big = "a";
  for (int i = 0; i < 524288; ++i) big += "中";
  Replace(v, big);
  EXPECT_EQ(Send(v, WM_GETTEXTLENGTH), static_cast<intptr_t>(kRichEditDefaultLimit - 1));
  Sel(v, Count(v) - 1, -1);
  EXPECT_EQ(SelText(v), "中");
  Replace(v, "xy");  // in place of the last character
  EXPECT_EQ(Send(v, WM_GETTEXTLENGTH), static_cast<intptr_t>(kRichEditDefaultLimit - 1));
  Sel(v, -1, -1);
  Replace(v, "z中");  // one byte is left
  EXPECT_EQ(Send(v, WM_GETTEXTLENGTH), static_cast<intptr_t>(kRichEditDefaultLimit));
  Sel(v, Count(v) - 3, -1);
  EXPECT_EQ(SelText(v), "xyz");
  DestroyWindow(v);

  // A paste under a smaller bound, and a full view's object.
  WndHandle w = NewView({0, 0, 300, 200});
  Send(w, EM_EXLIMITTEXT, 0, 5);
  SetClipboardText("ab中文");
  Send(w, WM_KEYDOWN, VK_CONTROL, 1);
  Key(w, 'V');
  Send(w, WM_KEYUP, VK_CONTROL, 1);
  EXPECT_EQ(Text(w), "ab中");
  Type(w, "c");
  EXPECT_FALSE(RichEditInsertObject(w, std::make_shared<Block>(Size{4, 4}, 0)));
  EXPECT_EQ(Text(w), "ab中c");
  // A buffer too small for the text gets whole characters only.
  char small[4];
  EXPECT_EQ(Send(w, WM_GETTEXT, sizeof small, reinterpret_cast<intptr_t>(small)), 2);
  EXPECT_STREQ(small, "ab");
}

// The caret and the text stand off the left border; typed lines that
// outgrow the view, and the view scrolled to its end, show the top line
// whole.
TEST_F(RichEditText, TextStandsOffTheBorderAndTheTopLineIsWhole) {
  WndHandle v = NewView({0, 0, 120, 50});
  ShowForm();
  plat::SetFocus(v);
  EXPECT_EQ(PosOf(v, 0).x, kMargin);
  Replace(v, "ab");
  Send(v, WM_LBUTTONDOWN, 0, PointParam(kMargin, 5));
  Send(v, WM_LBUTTONUP, 0, PointParam(kMargin, 5));
  CharRange r{};
  Send(v, EM_EXGETSEL, 0, reinterpret_cast<intptr_t>(&r));
  EXPECT_EQ(r.cpMin, 0);
  auto topLineWhole = [&] {
    const int lines = static_cast<int>(Send(v, EM_GETLINECOUNT));
    for (int line = 0; line + 1 < lines; ++line) {
      const int y = PosOf(v, static_cast<int>(Send(v, EM_LINEINDEX, line))).y;
      const int next = PosOf(v, static_cast<int>(Send(v, EM_LINEINDEX, line + 1))).y;
      if (y < 0 && next > 0) return ::testing::AssertionFailure() << "line " << line << " cut at " << y;
    }
    return ::testing::AssertionSuccess();
  };
  Sel(v, -1, -1);
  for (int i = 0; i < 12; ++i) {
    Type(v, "row");
    Key(v, VK_RETURN);
    EXPECT_TRUE(topLineWhole()) << "after line " << i;
  }
  Send(v, WM_VSCROLL, SB_BOTTOM);
  EXPECT_TRUE(topLineWhole());
  // The last line is still in view.
  const int last = static_cast<int>(Send(v, EM_GETLINECOUNT)) - 1;
  const int lastY = PosOf(v, static_cast<int>(Send(v, EM_LINEINDEX, last))).y;
  EXPECT_GE(lastY, 0);
  EXPECT_LT(lastY, 50);
}

// A click takes the boundary nearer to it and the caret stands between two
// characters, both measured against the text as drawn (the margin in each).
TEST_F(RichEditText, ClicksAndTheCaretMeetTheDrawnText) {
  ManualClock clock;  // the caret does not blink off meanwhile
  ScopedClock useClock(clock);
  WndHandle v = NewView({0, 0, 200, 40});
  Replace(v, "口口口");  // each box's ink stands clear of the next one's
  ShowForm();
  // The ink of each character, unfocused: no caret drawn.
  const Rect r = GetWindowRect(v);
  const Bitmap plain = display->Screenshot();
  std::vector<int> ink(static_cast<size_t>(r.Width()), 0);
  for (int x = 0; x < r.Width(); ++x)
    for (int y = 0; y < r.Height(); ++y) ink[size_t(x)] += (plain.Pixel(r.left + x, r.top + y) & 0xFFFFFF) != 0xFFFFFF;
  struct Run {
    int from, to;  // inked columns from..to, inclusive
  };
  std::vector<Run> glyphs;
  for (int x = 0; x < r.Width(); ++x)
    if (ink[size_t(x)] > 0) {
      if (glyphs.empty() || glyphs.back().to + 1 < x) glyphs.push_back({x, x});
      else glyphs.back().to = x;
    }
  ASSERT_EQ(glyphs.size(), 3u);
  const int y = PosOf(v, 0).y + 6;
  for (int g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    const int middle = (glyphs[size_t(g)].from + glyphs[size_t(g)].to + 1) / 2;
    for (const auto& [x, want] : {std::pair{middle - 1, g}, std::pair{middle + 1, g + 1}}) {
      Send(v, WM_LBUTTONDOWN, 0, PointParam(x, y));
      Send(v, WM_LBUTTONUP, 0, PointParam(x, y));
      EXPECT_EQ(GetSel(v).cpMin, want) << "a click at " << x;
      EXPECT_EQ(GetSel(v).cpMax, want) << "a click at " << x;
    }
  }
  // The caret between the first two: in the middle of the gap between
  // their ink.
  plat::SetFocus(v);
  Sel(v, 1, 1);
  Drain();
  const Bitmap withCaret = display->Screenshot();
  std::vector<int> changed;
  for (int x = 0; x < r.Width(); ++x)
    for (int yy = 0; yy < r.Height(); ++yy)
      if (withCaret.Pixel(r.left + x, r.top + yy) != plain.Pixel(r.left + x, r.top + yy)) {
        changed.push_back(x);
        break;
      }
  // The boxes' side bearings are alike: the boundary lies midway.
  ASSERT_EQ(changed.size(), 1u);
  const int between = (glyphs[0].to + glyphs[1].from + 1) / 2;
  EXPECT_LE(std::abs(changed[0] - between), 1) << "the caret at " << changed[0] << ", the gap " << glyphs[0].to
                                                << ".." << glyphs[1].from;
}

TEST_F(RichEditText, LinesAreTheWrappedDisplayLines) {
  WndHandle v = NewView({0, 0, 100, 300});
  Format(v, SCF_ALL, CFM_SIZE | CFM_FACE, 0, 9);
  std::string text;
  for (int i = 0; i < 25; ++i) text += "中";
  Replace(v, text + "\r\nab");
  int lines = static_cast<int>(Send(v, EM_GETLINECOUNT));
  ASSERT_GE(lines, 4);  // 25 characters of 12 px do not fit 100 px twice
  int para = 25;
  // Each character is on one line: its line starts at or before it, the
  // next one after it, and every line starts at its left margin.
  for (int pos = 0; pos < para; ++pos) {
    int line = static_cast<int>(Send(v, EM_LINEFROMCHAR, pos));
    int start = static_cast<int>(Send(v, EM_LINEINDEX, line));
    int next = static_cast<int>(Send(v, EM_LINEINDEX, line + 1));
    EXPECT_LE(start, pos);
    EXPECT_GT(next, pos);
    EXPECT_EQ(PosOf(v, start).x, kMargin);
    EXPECT_EQ(PosOf(v, pos).y, PosOf(v, start).y);
    EXPECT_LE(PosOf(v, pos).x + 12, 100);
  }
  int last = static_cast<int>(Send(v, EM_LINEFROMCHAR, para - 1));
  int lastStart = static_cast<int>(Send(v, EM_LINEINDEX, last));
  EXPECT_EQ(lastStart + Send(v, EM_LINELENGTH, lastStart), para);
  EXPECT_EQ(Send(v, EM_LINEINDEX, last + 1), para + 1);
  EXPECT_EQ(Send(v, EM_LINELENGTH, para + 1), 2);
  EXPECT_EQ(Send(v, EM_LINEINDEX, lines), -1);
  EXPECT_EQ(last + 2, lines);
  // An empty first line.
  Send(v, WM_SETTEXT, 0, reinterpret_cast<intptr_t>("\r\nabc"));
  EXPECT_EQ(Send(v, EM_LINELENGTH, 0), 0);
  EXPECT_EQ(Send(v, EM_GETLINECOUNT), 2);
  EXPECT_EQ(Send(v, EM_LINEINDEX, 1), 1);
}

TEST_F(RichEditText, ContentHeightAndScrollPositions) {
  WndHandle v = NewView({0, 0, 200, 100});
  Send(v, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
  Format(v, SCF_ALL, CFM_SIZE | CFM_FACE, 0, 9);
  Font f;
  f.SetSize(9);
  int h = TextEngine::ForThisThread()->Measure(f, "a").height;
  ASSERT_GT(h, 0);
  Replace(v, "a\r\nb\r\nc");
  auto req = NotesOf(EN_REQUESTRESIZE);
  ASSERT_FALSE(req.empty());
  EXPECT_EQ(req.back().id, 7u);
  EXPECT_EQ(req.back().resize.rc.Height(), 3 * h);
  Sel(v, 0, 2);
  Replace(v, "");
  EXPECT_EQ(NotesOf(EN_REQUESTRESIZE).back().resize.rc.Height(), 2 * h);

  for (int i = 0; i < 30; ++i) Append(v, "\r\nline");
  int content = NotesOf(EN_REQUESTRESIZE).back().resize.rc.Height();
  ASSERT_GT(content, 200);
  Send(v, WM_VSCROLL, SB_BOTTOM);
  Point p;
  Send(v, EM_GETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&p));
  // The end shows the top line whole: the first line top from content - 100 on.
  const int end = (content - 100 + h - 1) / h * h;
  EXPECT_EQ(p.y, end);
  // A narrower view wraps anew and says so.
  size_t before = NotesOf(EN_REQUESTRESIZE).size();
  MoveWindow(v, {0, 0, 8, 100});
  ASSERT_GT(NotesOf(EN_REQUESTRESIZE).size(), before);
  EXPECT_GT(NotesOf(EN_REQUESTRESIZE).back().resize.rc.Height(), content);
  MoveWindow(v, {0, 0, 200, 100});
  EXPECT_EQ(NotesOf(EN_REQUESTRESIZE).back().resize.rc.Height(), content);
  Point up{p.x, p.y - 80};
  Send(v, EM_SETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&up));
  Send(v, EM_GETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&p));
  EXPECT_EQ(p.y, end - 80);
  // A wheel notch down moves three steps of 16 px.
  Point top{0, 0};
  Send(v, EM_SETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&top));
  Send(v, WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16, 0);
  Send(v, EM_GETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&p));
  EXPECT_EQ(p.y, 48);
  struct Case {
    int asked, got;
  } cases[] = {{-5, 0}, {content, end}, {17, 17}};
  for (const Case& c : cases) {
    Point q{0, c.asked};
    Send(v, EM_SETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&q));
    Send(v, EM_GETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&p));
    EXPECT_EQ(p.y, c.got) << c.asked;
  }
}

// One paragraph far taller than its pango units (1/1024 px) hold in an int:
// objects each on a line of its own, the taller ones laid out at the bound.
// Heights, points and positions down to its last line stay right.
TEST_F(RichEditText, AParagraphTallerThanTwoMillionPixelsKeepsItsPlaces) {
  WndHandle v = NewView({0, 0, 150, 300});
  const int objects = 540, side = 4096;  // 540 x 4096 px: 2.2 M px
  for (int i = 0; i < objects; ++i)
    ASSERT_TRUE(RichEditInsertObject(v, std::make_shared<Block>(Size{100, i % 2 ? side : 3 * side}, 0)));
  ASSERT_EQ(Count(v), objects);
  ASSERT_EQ(Send(v, EM_GETLINECOUNT), objects);
  const int content = RichEditContentHeight(v);
  EXPECT_GE(content, objects * side);
  EXPECT_LT(content, objects * (side + 32));
  struct Case {
    int pos;
  } cases[] = {{1}, {objects / 2}, {objects - 1}};
  int lastY = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    const Point at = PosOf(v, c.pos);
    EXPECT_GE(at.y, c.pos * side);
    EXPECT_LT(at.y, c.pos * (side + 32));
    EXPECT_GT(at.y, lastY);
    lastY = at.y;
    const Point inside{at.x + 10, at.y + side / 2};
    EXPECT_EQ(Send(v, EM_CHARFROMPOS, 0, reinterpret_cast<intptr_t>(&inside)), c.pos);
  }
}

TEST_F(RichEditText, KeysEditAndReadOnlyRefuses) {
  WndHandle v = NewView({0, 0, 300, 200});
  SetFocus(v);
  Type(v, "abc中");
  Key(v, VK_LEFT);
  Key(v, VK_LEFT);
  Send(v, WM_KEYDOWN, VK_SHIFT, 1);
  Key(v, VK_RIGHT);
  Send(v, WM_KEYUP, VK_SHIFT, 1);
  EXPECT_EQ(SelText(v), "c");
  Key(v, VK_BACK);
  EXPECT_EQ(Text(v), "ab中");
  Key(v, VK_HOME);
  Key(v, VK_DELETE);
  Key(v, VK_RETURN);
  EXPECT_EQ(Text(v), "\r\nb中");
  Key(v, VK_UP);
  EXPECT_EQ(GetSel(v).cpMin, 0);
  Key(v, VK_DOWN);
  Key(v, VK_END);
  EXPECT_EQ(GetSel(v).cpMin, 3);
  Key(v, VK_BACK);
  EXPECT_EQ(Text(v), "\r\nb");

  Send(v, EM_SETREADONLY, 1);
  Type(v, "x");
  Key(v, VK_BACK);
  Key(v, VK_RETURN);
  SetClipboardText("pasted");
  Send(v, WM_KEYDOWN, VK_CONTROL, 1);
  Key(v, 'V');
  Key(v, 'X');
  Send(v, WM_KEYUP, VK_CONTROL, 1);
  EXPECT_EQ(Text(v), "\r\nb");
  Append(v, "!");  // code still appends
  EXPECT_EQ(Text(v), "\r\nb!");
  // Copying is no edit: the clipboard takes a break as CR LF.
  Send(v, WM_KEYDOWN, VK_CONTROL, 1);
  Key(v, 'A');
  Key(v, 'C');
  Send(v, WM_KEYUP, VK_CONTROL, 1);
  EXPECT_EQ(GetClipboardText(), "\r\nb!");
}

TEST_F(RichEditText, MessageFilterRewritesOrSwallows) {
  WndHandle v = NewView({0, 0, 300, 200});
  Send(v, EM_SETEVENTMASK, 0, ENM_KEYEVENTS | ENM_MOUSEEVENTS);
  answer = [](NmHdr* h) -> intptr_t {
    if (h->code != EN_MSGFILTER) return 0;
    auto* f = reinterpret_cast<MsgFilter*>(h);
    if (f->msg == WM_KEYDOWN && f->wParam == VK_RETURN) f->wParam = 0;  // the chat window's Enter
    if (f->msg == WM_CHAR && f->wParam == 'a') f->wParam = 'b';
    return f->msg == WM_CHAR && f->wParam == 'q' ? 1 : 0;
  };
  struct Case {
    uint32_t msg;
    uintptr_t wParam;
    const char* text;
  } cases[] = {
      {WM_CHAR, 'x', "x"}, {WM_KEYDOWN, VK_RETURN, "x"}, {WM_CHAR, 'a', "xb"}, {WM_CHAR, 'q', "xb"},
  };
  for (const Case& c : cases) {
    Send(v, c.msg, c.wParam, 1);
    EXPECT_EQ(Text(v), c.text) << c.msg << " " << c.wParam;
  }
  auto seen = NotesOf(EN_MSGFILTER);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().id, 7u);
  EXPECT_EQ(seen.front().filter.msg, WM_CHAR);
  // Without the mask the parent is not asked.
  notes.clear();
  Send(v, EM_SETEVENTMASK, 0, 0);
  Send(v, WM_CHAR, 'a', 1);
  EXPECT_TRUE(NotesOf(EN_MSGFILTER).empty());
  EXPECT_EQ(Text(v), "xba");
}

TEST_F(RichEditText, AClickOnALinkReportsItsRangeAndOpensNothing) {
  WndHandle v = NewView({10, 20, 400, 120});
  Send(v, EM_AUTOURLDETECT, 1);
  Send(v, EM_SETEVENTMASK, 0, ENM_LINK);
  Replace(v, "line one\r\nsee http://x.com/a ok");
  ShowForm();
  // Positions: "line one" 0..7, break 8, "see " 9..12, the link 13..26.
  Point at = PosOf(v, 16);
  Click({100 + 10 + at.x + 2, 100 + 20 + at.y + 4});
  auto links = NotesOf(EN_LINK);
  ASSERT_FALSE(links.empty());
  EXPECT_EQ(links.front().link.msg, WM_LBUTTONDOWN);
  EXPECT_EQ(links.front().link.chrg.cpMin, 13);
  EXPECT_EQ(links.front().link.chrg.cpMax, 27);
  EXPECT_EQ(links.front().id, 7u);
  // Not over a link: no notice.
  notes.clear();
  Point plain = PosOf(v, 2);
  Click({100 + 10 + plain.x + 1, 100 + 20 + plain.y + 4});
  EXPECT_TRUE(NotesOf(EN_LINK).empty());
  EXPECT_EQ(GetSel(v).cpMin, 2);
  // A non-zero answer keeps the view from acting on the press.
  answer = [](NmHdr* h) -> intptr_t { return h->code == EN_LINK ? 1 : 0; };
  Click({100 + 10 + at.x + 2, 100 + 20 + at.y + 4});
  EXPECT_EQ(GetSel(v).cpMin, 2);
}

TEST_F(RichEditText, SelectionByMouseAndNotices) {
  WndHandle v = NewView({0, 0, 300, 100});
  Send(v, EM_SETEVENTMASK, 0, ENM_SELCHANGE);
  Replace(v, "abcdef");
  ShowForm();
  Point a = PosOf(v, 1), b = PosOf(v, 4);
  display->InjectMouse(gui::PointerAction::LeftDown, {100 + a.x + 1, 100 + a.y + 3});
  display->InjectMouse(gui::PointerAction::Move, {100 + b.x + 1, 100 + b.y + 3});
  display->InjectMouse(gui::PointerAction::LeftUp, {100 + b.x + 1, 100 + b.y + 3});
  Drain();
  EXPECT_EQ(GetSel(v).cpMin, 1);
  EXPECT_EQ(GetSel(v).cpMax, 4);
  EXPECT_EQ(GetFocus(), v);
  auto sel = NotesOf(EN_SELCHANGE);
  ASSERT_FALSE(sel.empty());
  EXPECT_EQ(sel.back().sel.chrg.cpMin, 1);
  EXPECT_EQ(sel.back().sel.chrg.cpMax, 4);
}

// An address or a long word wrapped inside itself is shown as written: no
// ink right of a line's own characters, where an inserted hyphen would be.
TEST_F(RichEditText, AWrapInsideAnAddressAddsNoHyphen) {
  WndHandle v = NewView({0, 0, 90, 200});
  const std::string text = "http://www.example.com/ABCDEFGHIJKLMNOPQRSTUVWXYZ/end.html";
  for (const char* face : {"Arial", "宋体"}) {
    SCOPED_TRACE(face);
    Send(v, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
    Format(v, SCF_ALL, CFM_SIZE | CFM_FACE, 0, 9, 0, face);
    Sel(v, 0, 0);
    ShowForm();
    const int lines = static_cast<int>(Send(v, EM_GETLINECOUNT));
    ASSERT_GE(lines, 3);
    Bitmap shot = display->Screenshot();
    const Rect r = GetWindowRect(v);
    Font f;
    f.face = face;
    f.SetSize(9);
    for (int line = 0; line + 1 < lines; ++line) {
      const int start = static_cast<int>(Send(v, EM_LINEINDEX, line));
      const int next = static_cast<int>(Send(v, EM_LINEINDEX, line + 1));
      const int y0 = PosOf(v, start).y, y1 = PosOf(v, next).y;
      const std::string own = text.substr(static_cast<size_t>(start), static_cast<size_t>(next - start));
      const int right = kMargin + TextEngine::ForThisThread()->Measure(f, own).width;
      int ink = -1;
      for (int y = y0; y < y1; ++y)
        for (int x = 0; x < r.Width(); ++x)
          if ((shot.Pixel(r.left + x, r.top + y) & 0xFF) < 0xC0) ink = std::max(ink, x);
      EXPECT_GT(ink, kMargin) << "line " << line;
      EXPECT_LE(ink, right + 1) << "line " << line << " '" << own << "'";
    }
    if (face == std::string("Arial")) {
      ASSERT_TRUE(WritePng(shot, zvtest::PicturePath("richedit-wrapped-address.png")));
    }
  }
}

// The band of a selection lies on its own lines: a wrapped line before it
// keeps its room to the right.
TEST_F(RichEditText, TheSelectionBandLiesOnlyOnItsLines) {
  WndHandle v = NewView({0, 0, 120, 100});
  Send(v, EM_HIDESELECTION, 0);
  Replace(v, "one two three four five six seven eight nine");
  ASSERT_GE(Send(v, EM_GETLINECOUNT), 3);
  const int third = static_cast<int>(Send(v, EM_LINEINDEX, 2));
  Sel(v, third, third + 2);
  ShowForm();
  Bitmap shot = display->Screenshot();
  const Rect r = GetWindowRect(v);
  auto banded = [&](int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += (shot.Pixel(r.left + x, r.top + y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
  };
  for (int line : {0, 1}) {
    const int y = PosOf(v, static_cast<int>(Send(v, EM_LINEINDEX, line))).y;
    EXPECT_EQ(banded(r.Width() - 12, r.Width(), y, y + 10), 0) << "line " << line;
  }
  const Point band = PosOf(v, third);
  EXPECT_GT(banded(band.x, band.x + 8, band.y, band.y + 10), 40);
}

TEST_F(RichEditText, TheClassCanBeTakenAway) {
  UnregisterRichEditClass();
  EXPECT_EQ(NewView({0, 0, 10, 10}), 0u);
  ASSERT_TRUE(RegisterRichEditClass());
  EXPECT_NE(NewView({0, 0, 10, 10}), 0u);
}

}  // namespace

// Another program's text enters without its control bytes: a NUL or an
// escape would leave the text and its layout out of step. Breaks stay and
// a tab becomes a blank, by every way of pasting.
TEST_F(RichEditText, APasteLeavesOutControlBytes) {
  struct Case {
    const char* name;
    std::string offered, entered;
  };
  const Case cases[] = {
      {"a NUL", std::string("ab\0cd", 5), "abcd"},
      {"escape, bell, delete and a form feed", "a\x1B[1mb\x07" "c\x7F" "d\x0C", "a[1mbcd"},
      {"breaks and a tab", "one\r\ntwo\nthree\tfour", "one\r\ntwo\r\nthree four"},
      {"double-byte text around a NUL", std::string("中\0文", 5), "中文"},
  };
  struct Way {
    const char* name;
    std::function<void(WndHandle)> paste;
  };
  const Way ways[] = {
      {"Ctrl+V",
       [this](WndHandle v) {
         Send(v, WM_KEYDOWN, VK_CONTROL, 1);
         Key(v, 'V');
         Send(v, WM_KEYUP, VK_CONTROL, 1);
       }},
      {"WM_PASTE", [this](WndHandle v) { Send(v, WM_PASTE); }},
  };
  for (const Way& way : ways)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.name) + ": " + c.name);
      WndHandle v = NewView({0, 0, 300, 200});
      SetClipboardText(c.offered);
      way.paste(v);
      EXPECT_EQ(Text(v), c.entered);
      EXPECT_EQ(Send(v, WM_GETTEXTLENGTH), static_cast<intptr_t>(c.entered.size()));
      DestroyWindow(v);
    }
}

// Ctrl+End goes to the end of the whole text and Ctrl+Home to its start,
// from any line of a text of several paragraphs and wrapped lines; the
// plain keys stay on the caret's line.
TEST_F(RichEditText, CtrlEndAndCtrlHomeGoToTheTextsEnds) {
  WndHandle v = NewView({0, 0, 120, 200});
  SetFocus(v);
  const std::string text = "first line\r\nsecond, a line long enough to wrap twice in this narrow view\r\nlast";
  Replace(v, text);
  const int end = 10 + 1 + 60 + 1 + 4;  // a break is one position
  struct Case {
    const char* name;
    int from;
    uint32_t key;
    bool ctrl;
    int to;
  };
  const Case cases[] = {
      {"Ctrl+End from the start", 0, VK_END, true, end},
      {"Ctrl+End from a wrapped line", 20, VK_END, true, end},
      {"Ctrl+Home from the end", end, VK_HOME, true, 0},
      {"Ctrl+Home from a wrapped line", 40, VK_HOME, true, 0},
      {"End stays on its line", 2, VK_END, false, 10},
      {"Home stays on its line", end - 1, VK_HOME, false, end - 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sel(v, c.from, c.from);
    if (c.ctrl) Send(v, WM_KEYDOWN, VK_CONTROL, 1);
    Key(v, c.key);
    if (c.ctrl) Send(v, WM_KEYUP, VK_CONTROL, 1);
    EXPECT_EQ(GetSel(v).cpMin, c.to);
    EXPECT_EQ(GetSel(v).cpMax, c.to);
  }
}
