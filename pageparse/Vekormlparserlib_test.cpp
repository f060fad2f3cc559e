/*
 * Checks the page scanner, the text cleaners and the date conversions against small literal
 * inputs. The scanning tests hand one position from call to call and check where it stops as well
 * as what is returned, since parsers continue from there. A failed call may leave the position
 * just past a "<" or at the length, so searches are loops that repeat the call until it succeeds
 * or the page ends. The remaining tests need no position and compare results from tables or single
 * calls.
 */
#include "pageparse/Vekormlparserlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/calendar.h"

namespace {

// The page in a buffer of exactly its length, so that a read past it is
// caught by the address sanitizer.
struct Page {
  // Holds no terminating zero, so a scanner that relied on one instead of the length would run off
  // the end.
  std::vector<char> bytes;
  explicit Page(std::string_view s) : bytes(s.begin(), s.end()) {}
  const char* data() const { return bytes.data(); }
  int len() const { return static_cast<int>(bytes.size()); }
};

struct TagCase {
  const char* name;
  const char* page;
  const char* tag;
  // An empty attribute asks for the name only; value is then not looked at.
  const char* attribute;
  const char* value;
  bool match;
};

TEST(MatchNextTag, NamesAndAttributes) {
  // The failures follow from how the tag is cut up. With a tab the name runs on to the ">", so it
  // is not "div". Single quotes stay part of the value. A word without "=" joins the next name,
  // giving "hidden class". A ">" inside quotes ends the range of the attribute walk, so the
  // title's closing quote is never reached and the walk fails before class.
  const TagCase cases[] = {
      {"capitals in the page", "<DIV class=\"a\">", "div", "class", "a", true},
      {"capitals in the argument", "<div>", "DIV", "", "", true},
      {"line feed after the name", "<div\nclass=\"a\">", "div", "class", "a", true},
      {"tab after the name", "<div\tclass=\"a\">", "div", "", "", false},
      {"end tag", "</div>", "div", "", "", false},
      {"self-closing name", "<br/>", "br/", "", "", true},
      {"exact value", "<div class=\"item\">", "div", "class", "item", true},
      {"blanks around =", "<div class = \"item\">", "div", "class", "item", true},
      {"bare value", "<div class=item>", "div", "class", "item", true},
      {"second word", "<div class=\"item big\">", "div", "class", "item", false},
      {"single quotes", "<div class='item'>", "div", "class", "item", false},
      {"value in capitals", "<div class=\"ITEM\">", "div", "class", "item", false},
      {"attribute name in capitals", "<div CLASS=\"item\">", "div", "class", "item", true},
      {"later attribute", "<div id=\"x\" class=\"item\">", "div", "class", "item", true},
      {"attribute without =", "<div hidden class=\"item\">", "div", "class", "item", false},
      {"'>' inside quotes ends the tag", "<div title=\"a>b\" class=\"item\">", "div", "class", "item", false},
  };
  for (const TagCase& c : cases) {
    Page p(c.page);
    int pos = 0;
    EXPECT_EQ(MatchNextTag(p.data(), pos, p.len(), c.tag, c.attribute, c.value), c.match) << c.name;
  }
}

TEST(MatchNextTag, PassesOverCommentsOneBracketAtATime) {
  Page p("<!-- <div class=\"a\"> -->");
  int pos = 0;
  // The "!" after the first "<" makes the call fail with the position at 1, just past that
  // bracket, so the next call can still find the div inside the comment.
  EXPECT_FALSE(MatchNextTag(p.data(), pos, p.len(), "div", "class", "a"));
  EXPECT_EQ(pos, 1);
  EXPECT_TRUE(MatchNextTag(p.data(), pos, p.len(), "div", "class", "a"));
  EXPECT_EQ(p.data()[pos], '>');
  EXPECT_EQ(pos, 19);
}

TEST(MatchNextTag, StopsAtTheLength) {
  for (const char* s : {"", "x", "<", "<div", "< div>", "<div class=\"a"}) {
    Page p(s);
    int pos = 0;
    // Bounds the loop, so a call that stopped advancing would fail the check below instead of
    // hanging the test.
    int guard = 0;
    while (pos < p.len() && guard++ < 100) MatchNextTag(p.data(), pos, p.len(), "div", "class", "a");
    EXPECT_EQ(pos, p.len()) << s;
  }
}

TEST(Scanner, ReadsNothingOutsideThePage) {
  Page p("<div class=\"a\"><img src=\"x\"></div>");
  std::string out = "kept";
  // With no readable length the position is not moved: 0 is not before the page, so it stays 0 and
  // is not set to the negative length.
  for (int len : {0, -5}) {
    int pos = 0;
    EXPECT_FALSE(MatchNextTag(p.data(), pos, len, "div", "", ""));
    EXPECT_FALSE(SeekText("div", p.data(), pos, len));
    EXPECT_TRUE(ReadTokenTo(">", p.data(), pos, len).empty());
    EXPECT_FALSE(ReadNextTagAttrIf(p.data(), pos, len, "img", "", "", "src", out));
    EXPECT_EQ(pos, 0);
  }
  // A position before the page ends the scan at the length.
  int pos = -3;
  EXPECT_FALSE(SeekAnyChar("<", p.data(), pos, p.len()));
  EXPECT_EQ(pos, p.len());
  // The start of -1 must not be used to take text; the seek fails first and the result is empty.
  pos = -1;
  EXPECT_TRUE(ReadTextToEndTag(p.data(), pos, p.len(), "div").empty());
  EXPECT_EQ(out, "kept");
}

TEST(ReadNextTagAttr, TagWithoutTheAttribute) {
  Page p("<img alt=\"x\">");
  int pos = 0;
  std::string out = "old";
  // Success here means only that the tag name matched; out is cleared before the scan, so "old"
  // does not survive a missing attribute.
  EXPECT_TRUE(ReadNextTagAttr(p.data(), pos, p.len(), "img", "src", out));
  EXPECT_EQ(out, "");
  pos = 0;
  out = "old";
  // The filtering variant treats an empty value as a failure and writes out only on success.
  EXPECT_FALSE(ReadNextTagAttrIf(p.data(), pos, p.len(), "img", "", "", "src", out));
  EXPECT_EQ(out, "old");
}

TEST(ReadNextTagAttr, ValueAndFilter) {
  Page p("<a id=\"other\" href=\"1\"><A id=\"s\" href=\" 2 \">");
  int pos = 0;
  std::string out;
  EXPECT_TRUE(ReadNextTagAttr(p.data(), pos, p.len(), "a", "href", out));
  EXPECT_EQ(out, "1");
  pos = 0;
  // The first tag fails the filter and leaves the position on its ">", so the second round finds
  // the capital A. Its value " 2 " comes back trimmed. Since out still holds "1" from above, "2"
  // can only come from this loop.
  while (pos < p.len())
    if (ReadNextTagAttrIf(p.data(), pos, p.len(), "a", "id", "s", "href", out)) break;
  EXPECT_EQ(out, "2");
}

TEST(ReadTextToEndTag, InnerMarkupUpToTheFirstLiteralEndTag) {
  Page p("<div><p><div>x</div></p></div>");
  // Position 5 is just after the opening "<div>". The 9 bytes "<p><div>x" follow, so the inner end
  // tag is met at 14; nesting is not counted.
  int pos = 5;
  EXPECT_EQ(ReadTextToEndTag(p.data(), pos, p.len(), "div"), "<p><div>x");
  EXPECT_EQ(pos, 14);
  // The end tag is searched as literal lower-case text, unlike tag names, so "</DIV>" is not
  // found.
  Page upper("<div>x</DIV>");
  pos = 5;
  EXPECT_EQ(ReadTextToEndTag(upper.data(), pos, upper.len(), "div"), "");
  EXPECT_EQ(pos, upper.len());
}

TEST(SkipToEndTag, StartTagThenItsEndTag) {
  Page p("<p>a</p><ul class=\"x\"><li>b</li></ul>");
  int pos = 0;
  // The p tags are passed over one call at a time until the ul start tag matches; only then is the
  // literal end tag sought.
  EXPECT_TRUE(SkipToEndTag(p.data(), pos, p.len(), "ul"));
  EXPECT_EQ(std::string(p.data() + pos, 5), "</ul>");
  Page open("<ul><li>b</li>");
  pos = 0;
  EXPECT_FALSE(SkipToEndTag(open.data(), pos, open.len(), "ul"));
  EXPECT_EQ(pos, open.len());
}

TEST(SeekText, MatchMustEndInsideThePage) {
  Page p("xxab");
  int pos = 0;
  // The page ends in "ab", a mere beginning of the text, which must not count as a match.
  EXPECT_FALSE(SeekText("abc", p.data(), pos, p.len()));
  EXPECT_EQ(pos, 4);
  pos = 0;
  EXPECT_TRUE(SeekText("ab", p.data(), pos, p.len()));
  EXPECT_EQ(pos, 2);
}

TEST(ReadTokenTo, KeepsLeadingSpaces) {
  Page p("  ab cd;e");
  int pos = 0;
  // The delimiter is at 7 and is consumed, leaving the position at 8.
  EXPECT_EQ(ReadTokenTo(";", p.data(), pos, p.len()), "  ab cd");
  EXPECT_EQ(pos, 8);
  // The remaining "e" has no delimiter after it, so it is not returned, yet the position still
  // moves to the end.
  EXPECT_EQ(ReadTokenTo(";", p.data(), pos, p.len()), "");
  EXPECT_EQ(pos, p.len());
}

TEST(MatchNextTagDelim, NameRightAfterTheBracket) {
  Page p("var o = { imgurl:'a'};o={imgurl:'b'}");
  // The first "{" is followed by a blank and is refused. The second, at 24, has the name at 25 to
  // 30, so the position ends on the ":" at 31.
  int pos = 0;
  bool found = false;
  while (pos < p.len() && !found) found = MatchNextTagDelim(p.data(), pos, p.len(), "{", ":", "imgurl");
  ASSERT_TRUE(found);
  EXPECT_EQ(pos, 31);
}

TEST(TextFunctions, ReplaceCutAndEntities) {
  // Matches are taken from the left without overlap: the first two letters become "b" and the
  // third is left over.
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("a-b-c", "-", "--"), "a--b--c");
  EXPECT_EQ(CutAtAnyChar("2012-05", "/-"), "2012");
  EXPECT_EQ(CutAtAnyChar("\xB5\x7C" "x", "|"), "\xB5");  // byte by byte, also a trail byte
  EXPECT_EQ(DecodeEntities("&amp;lt;"), "<");
  // Numeric entities outside the fixed table are left as they are.
  EXPECT_EQ(DecodeEntities("&#x41;&#65;"), "&#x41;&#65;");
  EXPECT_EQ(DecodeEntities("&gt;&lt;&quot;&nbsp;&#43;&#39;&#64;"), "><\" +'@");
  EXPECT_EQ(DecodeEntities("&#183;&middot;&#8226;&bull;"), "\xA1\xA4\xA1\xA4\xA1\xA4\xA1\xA4");
  EXPECT_EQ(DecodeEntities("&#9633;&mdash;&ldquo;&rdquo;"), "\xA1\xF5\xA1\xAA\xA1\xB0\xA1\xB1");
}

TEST(FragmentCleaners, LinksFontsAndEndTags) {
  struct Case {
    std::string (*clean)(const char*, int);
    const char* in;
    const char* out;
  } cases[] = {
      {JoinLinkTexts, "<a href=\"1\">Tom</a><a href=\"2\">Jerry</a>", "Tom / Jerry"},
      {JoinLinkTexts, "<a href=\"1\"></a>", ""},
      {StripLinkTags, "x<b>y</b>", "x"},
      {StripLinkTags, "see <a href=\"1\">Tom&amp;Jerry</a> now", "see Tom&Jerry now"},
      {StripLinkTags, "<p>text</p>", ""},
      {StripFontTags, "<font color=\"red\">hot</font> news", "hot news"},
      {StripEndTags, "a<br/>b", "ab"},
      {StripEndTags, "x</span>y", "xy"},
      {StripEndTags, "a<b", "a"},
      {StripEndTags, "a<span>b</span>c", "ac"},
  };
  for (const Case& c : cases) {
    std::string in = c.in;
    EXPECT_EQ(c.clean(in.data(), static_cast<int>(in.size())), c.out) << c.in;
  }
}

TEST(FragmentCleaners, TakeTheFirst4095Bytes) {
  std::string big(5000, 'a');
  EXPECT_EQ(StripEndTags(big.data(), 5000), std::string(4095, 'a'));
  EXPECT_EQ(StripFontTags(big.data(), 5000).size(), 4095u);
  // Each 8-byte link yields only 4 bytes, "x" and the separator, so the cut input keeps the result
  // well below the limit.
  std::string links;
  while (links.size() < 6000) links += "<a>x</a>";
  EXPECT_LE(JoinLinkTexts(links.data(), static_cast<int>(links.size())).size(), 4095u);
}

// Whole days plus the time as a fraction of a day; without a time the result is midnight.
double Date(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  double date = 0, time = 0;
  zv::EncodeDate(y, m, d, date);
  zv::EncodeTime(h, mi, s, 0, time);
  return date + time;
}

TEST(ParseDateTimeText, FieldsAndSeparators) {
  struct Case {
    const char* text;
    // A second blank before the time ends an empty field, so only the date counts. A colon ends a
    // field just as "-" does, so "10:20:30" offers 20 as the month and falls back to 1970, as does
    // an hour of 24.
    double expected;
  } cases[] = {
      {"2012-05-06 10:20:30", Date(2012, 5, 6, 10, 20, 30)},
      {" 2012/5/6 ", Date(2012, 5, 6)},
      {"2012-05-06  10:20:30", Date(2012, 5, 6)},
      {"2012-05-06 10:20", Date(2012, 5, 6, 10, 20)},
      {"2012-02-30", Date(1970, 1, 1)},
      {"letters", Date(1970, 1, 1)},
      {"10:20:30", Date(1970, 1, 1)},
      {"2012-05-06 24:00:00", Date(1970, 1, 1)},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseDateTimeText(c.text), c.expected) << c.text;
}

TEST(UnixTime, ConstantEpochRoundTripAndClamp) {
  // Right before the start-up call too.
  EXPECT_DOUBLE_EQ(UnixToDateTime(0), 25569.0);
  // Has an empty body, so the value must be the same before and after it.
  InitUnixEpoch();
  EXPECT_DOUBLE_EQ(UnixToDateTime(0), 25569.0);
  // The step is 107315 and the last value tested is 2147480465. The 64-bit counter lets the final
  // addition pass the 32-bit maximum without overflow, and the maximum itself is checked
  // separately below.
  for (int64_t s = 0; s <= 2147483647; s += 2147483647 / 20011)
    ASSERT_EQ(DateTimeToUnix(UnixToDateTime(static_cast<int32_t>(s))), s);
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(2147483647)), 2147483647);
  // The last second of a day is a fraction that a double holds inexactly; rounding instead of
  // truncating brings it back.
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(86399)), 86399);
  EXPECT_EQ(DateTimeToUnix(Date(9999, 12, 31)), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int literal.
  EXPECT_EQ(DateTimeToUnix(Date(1, 1, 1)), -2147483647 - 1);
  // Not a number passes neither range comparison, so it needs its own answer before the cast.
  EXPECT_EQ(DateTimeToUnix(std::nan("")), 0);
}

}  // namespace
