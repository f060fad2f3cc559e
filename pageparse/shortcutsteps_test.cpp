/*
 * Checks the scan steps, the number rules, the address rule and the node writers on short texts
 * written in the tests themselves. The scan tests look at pos as well as the result, since a
 * parser built from these steps goes on from wherever the last one stopped. The tests that write
 * nodes share one global result buffer, so they clear it before filling it and again at the end;
 * otherwise nodes of one test would show up in the next.
 */
#include "pageparse/shortcutsteps.h"

#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/video_testing.h"
#include "platform/clock.h"

namespace {

using namespace pageparse;
using videotest::Count;
using videotest::Field;
using videotest::Node;

TEST(ShortcutSteps, AnchorEndingAtTheLastByteCountsAsMissing) {
  // The step one byte on after an anchor must still be inside the page.
  std::string page = "<p>x</p><div class=\"a\">";
  Scan s(page);
  EXPECT_FALSE(s.Seek("div", "class", "a"));
  EXPECT_EQ(s.pos, s.len);
  // One more byte is enough: the tag ends at offset 23, and with a length of 24 the step past its
  // ">" lands on the blank instead of on the length.
  std::string more = page + " ";
  Scan t(more);
  EXPECT_TRUE(t.Seek("div", "class", "a"));
  EXPECT_EQ(t.pos, static_cast<int>(page.size()));
}

TEST(ShortcutSteps, StepsGoBackToTheMarkOfTheStepThatMissed) {
  std::string page = "<dd class=\"tit\">t</dd><dd>director</dd><dd>actors</dd> ";
  Scan s(page);
  std::string v;
  // The "small" of the title line is missing: back to just past its "dd".
  EXPECT_FALSE(Steps(s).Seek("dd", "class", "tit").Seek("small").Text("small", v));
  // The seek for "dd" hit and is kept; just the miss after it is undone, and Text is skipped. The
  // next seek therefore starts inside the title line and finds the "director" tag.
  EXPECT_EQ(page.substr(s.pos, 1), "t");
  ASSERT_TRUE(Steps(s).Seek("dd").Text("dd", v));
  EXPECT_EQ(v, "director");
  // A whole attempt goes back to where it began.
  int before = s.pos;
  // Unlike Steps, Attempt has a single mark for both seeks, so the hit on the "actors" tag is
  // given up together with the miss on "small".
  EXPECT_FALSE(s.Attempt([&] { return s.Seek("dd") && s.Seek("small"); }));
  EXPECT_EQ(s.pos, before);
}

TEST(ShortcutSteps, AttrOfTheNextTagOfThatNameWhateverItsAttributes) {
  std::string page = "<a class=\"x\">1</a><a href=\"/two\">2</a> ";
  Scan s(page);
  // A value left from before shows that a tag without the attribute empties out; the miss at the
  // end of the page must empty it too.
  std::string v = "old";
  EXPECT_TRUE(s.Attr("a", "href", v));
  EXPECT_EQ(v, "");  // the first "a" has none
  EXPECT_TRUE(s.Attr("a", "href", v));
  EXPECT_EQ(v, "/two");
  EXPECT_FALSE(s.Attr("a", "href", v));
  EXPECT_EQ(v, "");
}

TEST(ShortcutSteps, AdvanceAndBytesStayInsideThePage) {
  std::string page = "abc";
  Scan s(page);
  EXPECT_FALSE(s.Advance(10));
  EXPECT_EQ(s.pos, 3);
  EXPECT_EQ(s.Bytes(-5, 99), "abc");
  // The explicit length keeps the zero byte in the string, so the scan is 3 bytes long and Bytes
  // itself has to stop at the zero.
  std::string zero("a\0b", 3);
  EXPECT_EQ(Scan(zero).Bytes(0, 3), "a");
  Scan none(nullptr, 5);
  EXPECT_FALSE(none.Seek("a"));
  EXPECT_EQ(none.len, 0);
}

TEST(ShortcutSteps, ScoreIsTheRatingInTenthsFromItsDigits) {
  struct Case {
    const char* text;
    bool number;
    int score;
  } cases[] = {
      {"7.9", true, 79},   {"7.3", true, 73},   {"7.35", true, 73}, {"10", true, 100},  {"12", true, 100},
      {"9.35", true, 93},  {"10.5", true, 100}, {"0.29", true, 2},  {" 8.5 ", true, 85}, {"-1", true, 0},
      {"-0.5", true, 0},   {"0.73e1", true, 73}, {"73e-1", true, 73}, {"1e300", true, 100}, {"8.", true, 80},
      {".5", true, 5},     {"abc", false, 42},  {"", false, 42},     {"8,5", false, 42}, {"8.5分", false, 42},
      {"nan", false, 42},  {"0e99999", true, 0},
  };
  for (const Case& c : cases) {
    // No number in the table gives 42, so a 42 afterwards proves that a refused text left the
    // score alone. "-1" differs from it: it is a number, held to 0.
    int score = 42;
    EXPECT_EQ(ScoreFrom(c.text, score), c.number) << c.text;
    EXPECT_EQ(score, c.score) << c.text;
  }
}

TEST(ShortcutSteps, YearIsHeldBetween1920AndNextYear) {
  // With the clock in 2026 the highest year is 2027, so "2031" becomes 2027.
  plat::ManualClock clock(1780000000000LL);  // 2026-05-28
  plat::ScopedClock use(clock);
  struct Case {
    const char* text;
    int year;
  } cases[] = {{"1915", 0}, {"1920", 1920}, {"2011", 2011}, {"2025", 2025}, {"2027", 2027},
               {"2031", 2027}, {" 2010", 2010}, {"2010年", 7}, {"", 7}, {"(2010)", 7}};
  for (const Case& c : cases) {
    int year = 7;
    YearFrom(c.text, year);
    EXPECT_EQ(year, c.year) << c.text;
  }
}

TEST(ShortcutSteps, PageNumbersKeepTheLargest) {
  int best = 1;
  // Only "2" and "3" raise best; the words and the empty text are no numbers, and the last 2 is
  // smaller than 3.
  for (const char* t : {"1", "2", "3", "下一页", "", " 2"}) KeepLarger(t, best);
  EXPECT_EQ(best, 3);
}

TEST(ShortcutSteps, BaseAddressOnlyBeforeALinkWithoutTheWebScheme) {
  struct Case {
    const char* href;
    const char* want;
  } cases[] = {{"/v/1", "http://b.com/v/1"},
               {"http://x.com/1", "http://x.com/1"},
               {"HTTPS://x.com/1", "HTTPS://x.com/1"},
               {"Http://x.com/1", "Http://x.com/1"},
               {"javascript:http://x", "http://b.comjavascript:http://x"},
               {"", "http://b.com"}};
  for (const Case& c : cases) EXPECT_EQ(Absolute("http://b.com", c.href), c.want) << c.href;
}

TEST(ShortcutSteps, NodesFollowTheCountUpToTheLimit) {
  IMLParser_ClearBuffer();
  VideoItem it;
  it.t[0] = "a";
  it.score = 85;
  EXPECT_TRUE(AddVideoNode(it, "k.list", 2));
  EXPECT_TRUE(AddVideoNode(it, "k.list", 2));
  EXPECT_FALSE(AddVideoNode(it, "k.list", 2));
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Node(1).Body.Video.nScore, 85);
  // The last index is included and the node count of 2 plays no part: nodes 2 to 24 get the key as
  // well, and node 25 stays empty.
  Restamp("k.other", 0, 24);
  EXPECT_EQ(Field(Node(0).Provider), "k.other");
  EXPECT_EQ(Field(Node(24).Provider), "k.other");
  EXPECT_EQ(Field(Node(25).Provider), "");
  IMLParser_ClearBuffer();
}

// The entries of the news and novel sites read nothing and leave no
// earlier page's results behind; their page counts are fixed.
TEST(ShortcutSteps, EmptyEntriesClearAndFixedPageCountsTouchNothing) {
  const SiteEntry clearing[] = {
      SiteEntry::NewsSina_ExtractShortcutList,       SiteEntry::Techweb_ExtractShortcutList,
      SiteEntry::Cnbeta_ExtractShortcutList,         SiteEntry::Pconline_ExtractShortcutList,
      SiteEntry::Qidian_ExtractShortcutList,         SiteEntry::Qidian_ExtractSearchResultShortcut,
      SiteEntry::Zongheng_ExtractShortcutList,       SiteEntry::Zongheng_ExtractSearchResultShortcut,
  };
  VideoItem it;
  it.t[0] = "earlier";
  for (SiteEntry e : clearing) {
    IMLParser_ClearBuffer();
    // The node put in first makes a skipped clear visible: its count and name would still be there
    // after the entry ran.
    AddVideoNode(it, "qiyi.list", 20);
    videotest::Parse(e, "<div class=\"list\"><a href=\"/1\">1</a></div>");
    EXPECT_EQ(Count(), 0) << SiteEntryName(e);
    EXPECT_EQ(Field(Node(0).Name), "") << SiteEntryName(e);
  }
  for (SiteEntry e : {SiteEntry::Qidian_GetShortcutListPageNo, SiteEntry::Zongheng_GetShortcutListPageNo}) {
    IMLParser_ClearBuffer();
    AddVideoNode(it, "qiyi.list", 20);
    // The 5 on the page must not matter: the count is the fixed 1 from the entry list.
    EXPECT_EQ(videotest::Parse(e, "<div class=\"page\"><a>5</a></div>"), 1);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Field(Node(0).Name), "earlier");
  }
  // Through the exports, by key.
  for (const char* key : {"qidian.list", "zongheng.list"}) EXPECT_EQ(IMLParser_GetShortcutListPageNo(key, "x", 1), 1);
  IMLParser_ClearBuffer();
}

}  // namespace
