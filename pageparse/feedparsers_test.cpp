/*
 * Drives the feed and profile parsers with fixture pages and checks the rows and the profile
 * record they leave in shared buffers. A fixture holds the time zone at UTC+8 and the clock at a
 * fixed moment, so that relative dates have one right answer, and clears the buffers after each
 * test. Pages go in either through the exports, by site key, or straight to a parser entry;
 * results are read from the buffers or from the caller's record. Tests of what the sites share
 * come first, then each site's fields and dates, then cut and malformed pages. A parse replaces
 * the earlier results, so one page is checked before the next is parsed.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "pageparse/buffers.h"
#include "pageparse/feed_fixtures.h"
#include "pageparse/feedparsers.h"
#include "pageparse/siteentries.h"
#include "platform/clock.h"
#include "platform/gbk.h"

namespace {

using feedfixture::U8;
using pageparse::Buffers;

// Seconds of a wall-clock time counted as if it were UTC: the scale the
// rows keep.
int32_t Wall(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  struct tm t {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // timegm ignores the TZ variable, so the result is the same whatever zone the fixture has set.
  int64_t v = timegm(&t);
  // Held to the 32-bit range as the parsers hold their times: a date in 2099 gives INT32_MAX and
  // one in 1800 gives INT32_MIN, which the date tables below rely on.
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// A page in a heap block of exactly its length, with no terminator after
// it, so that a read past the length is seen.
struct ExactPage {
  // The default n is larger than any text, so the smaller of the two takes the whole page; a
  // smaller n takes a prefix. An empty page still gets a block of one byte, so data() is never
  // null, while len stays 0.
  explicit ExactPage(const std::string& s, size_t n = std::string::npos)
      : len(static_cast<int>(n < s.size() ? n : s.size())), bytes(new char[len ? len : 1]) {
    std::memcpy(bytes.get(), s.data(), static_cast<size_t>(len));
  }
  // Must stay declared before bytes: members are initialised in this order, and the size of the
  // block is read from len.
  int len;
  std::unique_ptr<char[]> bytes;
  const char* data() const { return bytes.get(); }
};

// The local clock at UTC+8, held at a chosen wall-clock time.
class FeedTest : public ::testing::Test {
 protected:
  // Saves the caller's zone, then fixes zone and clock before the parsers are initialised. hadTz_
  // is kept apart from the text because an unset TZ and an empty one are different things to
  // restore.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    oldTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    // In the POSIX form the sign counts westward, so "CST-8" is eight hours east of Greenwich.
    // tzset is needed for the C library to take up the change.
    setenv("TZ", "CST-8", 1);
    tzset();
    SetNow(2026, 3, 15, 10, 30, 0);
    IMLParser_Initial();
  }
  // Clears the shared buffers, so that no rows or profile pass into the next test, and puts TZ
  // back as it was, unset if it had been unset.
  void TearDown() override {
    IMLParser_ClearBuffer();
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // Takes local wall-clock time. Wall counts it as if it were UTC, so 28800 seconds (eight hours)
  // come off to get the real instant, and the clock is set in milliseconds: 10:30 local is 02:30
  // UTC. The 28800 must agree with the zone chosen in SetUp.
  void SetNow(int y, int mo, int d, int h, int mi, int s) {
    clock_.Set((static_cast<int64_t>(Wall(y, mo, d, h, mi, s)) - 28800) * 1000);
  }
  // The moment set in SetUp, written out again. It does not follow later calls of SetNow, so tests
  // that move the clock compare with explicit dates instead.
  int32_t Now() const { return Wall(2026, 3, 15, 10, 30, 0); }

  // These three read the shared buffers themselves, not copies. Row does not check its index, so
  // the tests assert the row count first.
  static int Count() { return Buffers().msgCount; }
  static const ShareMsgRecord& Row(int i) { return Buffers().msg[i]; }
  static const PortalDocRecord& Portal() { return Buffers().portal; }

  // Must be declared before scoped_, which is constructed from it and, being destroyed first,
  // never outlives it.
  plat::ManualClock clock_;
  plat::ScopedClock scoped_{clock_};
  std::string oldTz_;
  bool hadTz_ = false;
};

// Calls one parser entry directly, without the lookup by site key. The page is freed on return, so
// whatever the tests read afterwards has to have been copied into the buffers.
void Parse(void (*entry)(const char*, int), const std::string& page) {
  ExactPage p(page);
  entry(p.data(), p.len);
}

// A portal request through the export: the caller's record.
PortalDocRecord PortalOf(const char* key, const std::string& page) {
  ExactPage p(page);
  // Zeroed first, so a field that is never written reads as empty or 0. The check below is an
  // EXPECT because an ASSERT cannot be used in a function that returns a value.
  PortalDocRecord out{};
  EXPECT_TRUE(IMLParser_ExtractDoc4Portal(key, p.data(), p.len, &out));
  return out;
}

// Expected text for the GBK fields, written as u8 literals and converted. Chinese text in plain
// narrow literals is taken to be GBK already and is compared without this step.
std::string Gbk(const char8_t* utf8) { return plat::Utf8ToGbk(U8(utf8)); }

// Looks at every byte, so it also catches remains of older text behind a terminator, which a
// string comparison would miss.
bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

// ---- The contract through the exports ----

struct FeedKey {
  const char* key;
  int code;
};
// Pairs each site key with the provider code it has to resolve to. The codes are not consecutive,
// so they are spelt out.
const FeedKey kFeedKeys[] = {{"weibo.com", 0},         {"t.hexun.com", 1}, {"t.sohu.com", 2},
                             {"tieba.baidu.com/i", 3}, {"t.qq.com", 4},    {"www.douban.com/statuses", 7},
                             {"unknown/rss", 38},      {"blog.sina.com.cn/rss", 33}};

TEST_F(FeedTest, APageWithoutAnchorsGivesAnEmptyProfileAndNoRows) {
  const std::string page = "<html><body><p>nothing of interest</p></body></html>";
  for (const FeedKey& k : kFeedKeys) {
    SCOPED_TRACE(k.key);
    ASSERT_EQ(IMLParser_GetProviderCode(k.key), k.code);
    ExactPage p(page);
    PortalDocRecord out;
    // Filled with a nonzero byte so that a record left untouched shows: its Title would then begin
    // with 0x5A and not with a terminator.
    std::memset(&out, 0x5A, sizeof out);
    ASSERT_TRUE(IMLParser_ExtractDoc4Portal(k.key, p.data(), p.len, &out));
    EXPECT_TRUE(AllZero(&Portal(), sizeof(PortalDocRecord)));
    EXPECT_EQ(out.Title[0], '\0');
    EXPECT_EQ(out.HeadPhotoUrl[0], '\0');
    ASSERT_TRUE(IMLParser_ExtractMsgRow(k.key, p.data(), p.len));
    // Code 7 gives its 20 placeholder rows whatever the page holds; the other keys find nothing
    // here and give none.
    EXPECT_EQ(IMLParser_GetMsgCount(), k.code == 7 ? 20 : 0);
  }
}

TEST_F(FeedTest, PlaceholderRowsAreTwentyEmptyRowsAtTimeZero) {
  // A page that gives four rows under the weibo.com key, which shows that the placeholder rows do
  // not depend on what the page contains.
  ExactPage p(feedfixture::SinaRows());
  ASSERT_TRUE(IMLParser_ExtractMsgRow("www.douban.com/statuses", p.data(), p.len));
  ASSERT_EQ(IMLParser_GetMsgCount(), 20);
  for (int i = 0; i < 20; ++i) {
    ShareMsgRecord r;
    ASSERT_TRUE(IMLParser_GetMsgNodeByIndex(i, &r));
    EXPECT_EQ(r.nBodyKind, 2);
    EXPECT_EQ(r.tmMsgDtTm, 0);
    EXPECT_EQ(r.Body.MicroBlog.tmReleased, 0);
    EXPECT_EQ(r.szMsgID[0], '\0');
    EXPECT_EQ(r.Body.MicroBlog.szContent[0], '\0');
  }
}

TEST_F(FeedTest, PlaceholderPortalNeverHandsOnTheLastProfile) {
  Parse(TSina_ExtractDoc4Portal, feedfixture::SinaPortal1());
  // Makes sure there is a profile to leave behind; without it the check for zeros below could pass
  // for the wrong reason.
  ASSERT_NE(Portal().Title[0], '\0');
  Parse(TDouban_ExtractDoc4Portal, "<html></html>");
  EXPECT_TRUE(AllZero(&Portal(), sizeof(PortalDocRecord)));
}

// Gives every layout more items than the limit of 30 (35, or 40 for the RSS feed). Ids count from
// 0, so the last row kept must be item 29, which proves that the first 30 are taken in page order.
TEST_F(FeedTest, MoreThanThirtyItemsGiveThirtyRows) {
  std::string sina = "<div class=\"feed_lists\">";
  // The two blanks in the class name matter: this is the form of the list the first layout looks
  // for, while the second finds nothing in a list written so.
  std::string qq = U8(u8"<ul class=\"LC  noHead\">");
  std::string hexun = "<div class=\"blogcon\">";
  std::string sohu = "<div class=\"twis\">";
  std::string tieba = "<cite>1-1</cite>";
  for (int i = 0; i < 35; ++i) {
    std::string n = std::to_string(i);
    sina += "<dl mid=\"" + n + "\"><p node-type=\"feed_list_content\">t" + n +
            "</p><a node-type=\"feed_list_item_date\">2012-05-01 10:15</a></dl>";
    qq += "<li id=\"" + n + "\"><div class=\"userName\"><strong>a</strong></div><div class=\"msgCnt\">t" + n +
          "</div><a class=\"time\">" + U8(u8"今天 10:00") + "</a></li>";
    hexun += "<div id=\"" + n + "\"><div class=\"nr_shuo\">t" + n + "</div><div class=\"nr_tan\"><span>x</span><a>" +
             "05-01 10:30</a></div></div>";
    sohu += "<div class=\"twi\" id=\"" + n + "\"><q class=\"ugc ugc1\">t" + n + "</q><b class=\"tm\">04-02 10:23</b></div>";
    // This site has no separate id, so the href serves as one and the expected last id is "/p/29"
    // rather than "29".
    tieba += "<a class=\"thread_title\" href=\"/p/" + n + "\">t" + n + "</a> x";
  }
  struct Case {
    const char* key;
    std::string page;
    const char* lastId;
  } cases[] = {{"weibo.com", feedfixture::SinaPagelets(sina + "</div><p>end</p>"), "29"},
               {"t.qq.com", qq + "</ul><p>end</p>", "29"},
               {"t.hexun.com", hexun + "<p>end</p>", "29"},
               {"t.sohu.com", sohu + "<p>end</p>", "29"},
               {"tieba.baidu.com/i", tieba + "<p>end</p>", "/p/29"},
               {"unknown/rss", feedfixture::RssOfItems(40), "g-29"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ExactPage p(c.page);
    ASSERT_TRUE(IMLParser_ExtractMsgRow(c.key, p.data(), p.len));
    ASSERT_EQ(IMLParser_GetMsgCount(), 30);
    EXPECT_STREQ(Row(29).szMsgID, c.lastId);
  }
}

// ---- Sina ----

TEST_F(FeedTest, SinaPortalTakesTheFirstLayoutAndFallsBackToTheSecond) {
  ExactPage first(feedfixture::SinaPortal1());
  PortalDocRecord out{};
  ASSERT_TRUE(IMLParser_ExtractDoc4Portal("weibo.com", first.data(), first.len, &out));
  EXPECT_EQ(std::string(out.Title), Gbk(u8"张三"));
  EXPECT_STREQ(out.HeadPhotoUrl, "http://tp1.sinaimg.cn/1.jpg");
  EXPECT_STREQ(out.MicroBlog.Descript, "");
  EXPECT_EQ(out.MicroBlog.FollowCount, 0);

  // The same record is used again without clearing. The expected title, description, picture and
  // counts all differ from those of the first page, so a value left over from it would be noticed.
  ExactPage second(feedfixture::SinaPortal2());
  ASSERT_TRUE(IMLParser_ExtractDoc4Portal("weibo.com", second.data(), second.len, &out));
  EXPECT_EQ(std::string(out.Title), Gbk(u8"李四"));
  EXPECT_EQ(std::string(out.MicroBlog.Descript), Gbk(u8"简介文字"));
  EXPECT_STREQ(out.HeadPhotoUrl, "http://h/2.jpg");
  EXPECT_EQ(out.MicroBlog.FollowCount, 12);
  EXPECT_EQ(out.MicroBlog.FansCount, 34);
  EXPECT_EQ(out.MicroBlog.IssueCount, 0);  // "5.6" is no whole number
}

TEST_F(FeedTest, SinaRowsFromPagelets) {
  const std::string page = feedfixture::SinaRows();
  ExactPage p(page);
  ASSERT_TRUE(IMLParser_ExtractMsgRow("weibo.com", p.data(), p.len));
  ASSERT_EQ(IMLParser_GetMsgCount(), 4);
  EXPECT_EQ(std::memcmp(p.data(), page.data(), page.size()), 0);  // the page is not written

  const ShareMsgRecord& m1 = Row(0);
  EXPECT_STREQ(m1.szMsgID, "m1");
  EXPECT_EQ(std::string(m1.Body.MicroBlog.szContent), Gbk(u8"你好 @甲 link j four"));
  EXPECT_STREQ(m1.Body.MicroBlog.szUrl0, "http://weibo.com/u/1");
  EXPECT_STREQ(m1.Body.MicroBlog.szUrl1, "https://t.cn/x");
  EXPECT_STREQ(m1.Body.MicroBlog.szUrl2, "http://weibo.comjavascript:alert(1)//http://x");
  EXPECT_EQ(m1.tmMsgDtTm, Wall(2026, 3, 15, 10, 15));
  EXPECT_EQ(m1.Body.MicroBlog.tmReleased, m1.tmMsgDtTm);

  // Forwarded: own comment, author, link and text; its own date is the
  // second date link; the forwarded time in the same scale as the others.
  const ShareMsgRecord& m2 = Row(1);
  EXPECT_EQ(std::string(m2.szRecastComment), Gbk(u8"转发理由"));
  EXPECT_EQ(std::string(m2.szRecastName), Gbk(u8"作者"));
  EXPECT_STREQ(m2.szPtScUrl, "http://weibo.com/author");
  EXPECT_EQ(std::string(m2.Body.MicroBlog.szContent), Gbk(u8"原文链"));
  EXPECT_EQ(m2.tmMsgDtTm, Now() - 600);
  EXPECT_EQ(m2.tmRecastSrcDate, Now());

  // No date of its own: the default time, and the next item is still read.
  EXPECT_STREQ(Row(2).szMsgID, "m3");
  EXPECT_EQ(Row(2).tmMsgDtTm, Now());
  EXPECT_STREQ(Row(3).szMsgID, "m4");
  EXPECT_EQ(Row(3).tmMsgDtTm, Wall(2012, 5, 1, 10, 15));
}

// Items far apart, so that the rows are read over more than the first part
// of the rebuilt text: between them pagelets of markup, three of them with a
// dl of no mid (which takes a turn), and a forwarded item now and then.
TEST_F(FeedTest, SinaRowsSpreadOverALargePage) {
  // Wraps markup the way the page delivers it, as an escaped string inside a script call. Each
  // call makes a pagelet of its own, so the parser has to join many of them before it can look for
  // items.
  auto pagelet = [](const std::string& html) {
    return "<script>STK && STK.pageletM && STK.pageletM.view({\"pid\":\"pl\",\"html\":\"" +
           feedfixture::ScriptString(html) + "\"})</script>\n";
  };
  std::string page = "<html><body></body>";
  // Grows to at least 12000 bytes. One copy goes before each of the 30 items, which gives at least
  // 360000 bytes and so satisfies the size check below.
  std::string filler;
  while (filler.size() < 12000) filler += "<div class=\"nav\"><a href=\"/c/1\">x</a><span>y</span></div>\n";
  for (int i = 0; i < 30; ++i) {
    std::string n = std::to_string(i);
    // The list is opened in the first item alone. The later items arrive in other pagelets and are
    // found only if the pieces are read as one continuous text.
    std::string item = std::string(i == 0 ? "<div class=\"feed_lists\">" : "") + "<dl mid=\"" + n +
                       "\"><dd><p node-type=\"feed_list_content\">t" + n + "</p>";
    // True for items 3, 10, 17 and 24. The forwarded part carries its own date link, 09:00, ahead
    // of the item's date, so the row has to take the second date link or the time check below
    // fails.
    if (i % 7 == 3)
      item += "<dl class=\"comment W_textc W_linecolor W_bgcolor\"><dt node-type=\"feed_list_forwardContent\">"
              "<a href=\"/a" + n + "\" title=\"w" + n + "\">@w</a><em>o" + n + "</em></dt>"
              "<a node-type=\"feed_list_item_date\">2012-05-01 09:00</a></dl>";
    item += "<a node-type=\"feed_list_item_date\">2012-05-01 10:" + std::string(i < 10 ? "0" : "") + n + "</a></dd></dl>";
    // The dl without a mid comes before items 5, 15 and 25. With 30 turns in all and three spent
    // on these, items 0 to 26 become rows and items 27 to 29 are not reached.
    page += pagelet(filler + (i % 10 == 5 ? "<dl class=\"ad\"><dd>ad</dd></dl>" : "")) + pagelet(item);
  }
  ExactPage p(page);
  ASSERT_GT(page.size(), 300000u);
  ASSERT_TRUE(IMLParser_ExtractMsgRow("weibo.com", p.data(), p.len));
  ASSERT_EQ(IMLParser_GetMsgCount(), 27);  // 30 turns, three of them on the dl without a mid
  for (int i = 0; i < 27; ++i) {
    SCOPED_TRACE(i);
    std::string n = std::to_string(i);
    EXPECT_EQ(Row(i).szMsgID, n);
    EXPECT_EQ(Row(i).tmMsgDtTm, Wall(2012, 5, 1, 10, i));
    EXPECT_EQ(std::string(Row(i).szRecastName), i % 7 == 3 ? "w" + n : "");
  }
}

// The page lies in memory that cannot be written, so even a write that is undone before the parser
// returns, which a comparison afterwards would miss, ends the test with a fault.
TEST_F(FeedTest, SinaRowsReadFromAReadOnlyMapping) {
  const std::string page = feedfixture::SinaRows();
  long pageSize = sysconf(_SC_PAGESIZE);
  // Rounds up to whole memory pages, the unit of protection: with pages of 4096 bytes, 5000 bytes
  // of text need 8192. The parser still gets the exact text length, not the rounded one.
  size_t size = (page.size() + static_cast<size_t>(pageSize) - 1) / static_cast<size_t>(pageSize) *
                static_cast<size_t>(pageSize);
  void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  std::memcpy(m, page.data(), page.size());
  // Taken away only after the copy, which needs the mapping to be writable.
  ASSERT_EQ(mprotect(m, size, PROT_READ), 0);
  EXPECT_TRUE(IMLParser_ExtractMsgRow("weibo.com", static_cast<const char*>(m), static_cast<int>(page.size())));
  EXPECT_EQ(IMLParser_GetMsgCount(), 4);
  munmap(m, size);
}

TEST_F(FeedTest, SinaUnescapes) {
  // Covers how runs of escapes are converted. In the case with the zero unit, the run is A, zero
  // and one Chinese character: its text ends at the zero, so the character after it is dropped,
  // but the plain " b" behind the run stays and the result is "aA b". A surrogate pair gives a
  // single question mark, and so does a lone surrogate.
  struct Case {
    std::string script, expected;
  } cases[] = {
      {"\\u4e2d\\u6587abc", Gbk(u8"中文") + "abc"},
      {"a\\/b \\\"q\\\" x\\ny\\tz", "a/b \"q\" x\ny\tz"},
      // A bad escape ends the run and stays as written.
      {"\\u4e2d\\u00zz\\u6587", Gbk(u8"中") + "\\u00zz" + Gbk(u8"文")},
      {"end \\u4e2", "end \\u4e2"},
      {"\\u", "\\u"},
      // Runs apart from each other, a zero unit that ends its run, a pair
      // of surrogates outside GBK and a lone one.
      {"\\u4e2d-\\u6587 \\u4e2d", Gbk(u8"中-文 中")},
      {"a\\u0041\\u0000\\u4e2d b", "aA b"},
      {"\\ud83d\\ude00|\\ud83dx", "?|?x"},
  };
  for (const Case& c : cases) EXPECT_EQ(TSina_UnescapeScriptText(c.script), c.expected) << c.script;

  // A run longer than 2048 characters converts whole.
  std::string run, expected;
  // All 3000 escapes follow each other directly and so form one run; the "!" added at the call
  // shows that the text behind a long run is still in place.
  for (int i = 0; i < 3000; ++i) {
    run += "\\u4e2d";
    expected += Gbk(u8"中");
  }
  EXPECT_EQ(TSina_UnescapeUnicode(run + "!"), expected + "!");

  std::string bytes;
  // Digits of either case are accepted and every two make a byte, so six digits give three bytes.
  // A character that is no hex digit makes the call fail.
  EXPECT_TRUE(TSina_HexToBytes("2d4eFF", 6, bytes));
  EXPECT_EQ(bytes, "\x2D\x4E\xFF");
  EXPECT_FALSE(TSina_HexToBytes("2g", 2, bytes));
  int consumed = 0;
  // Each unit is written low byte first: 4e2d becomes "2d4e" and 6587 becomes "8765". The two
  // escapes take 6 characters each, so 12 of the 13 are consumed and the x is left for the caller.
  EXPECT_EQ(TSina_CollectEscapes("\\u4e2d\\u6587x", 13, consumed), "2d4e8765");
  EXPECT_EQ(consumed, 12);
}

// The text is UTF-8 and goes through Gbk before parsing; the expected time is on the same scale as
// Wall. Shared by the Sina and QQ tables.
struct DateCase {
  const char8_t* text;
  int32_t expected;
};

TEST_F(FeedTest, SinaDates) {
  const int32_t now = Now();
  // Relative amounts are held to their unit: 75 seconds count as 59, and 90 minutes as 60, which
  // is 3600 seconds. A day past the end of its month moves back to the last one, so 30 February
  // 2026 is read as the 28th. A date without a year takes the clock's year.
  const DateCase cases[] = {
      {u8"75秒前", now - 59},
      {u8"90分钟前", now - 3600},
      {u8"5分钟前", now - 300},
      {u8"2月30日 08:15", Wall(2026, 2, 28, 8, 15)},
      {u8"13年5月1日 10:00", Wall(2009, 5, 1, 10)},
      {u8"2012年5月1日 10:00", Wall(2012, 5, 1, 10)},  // a leading year that is no date text
      {u8"2012-05-01 10:15", Wall(2012, 5, 1, 10, 15)},
      {u8"今天 10:15", Wall(2026, 3, 15, 10, 15)},
      {u8"今天10:15", Wall(2026, 3, 15, 10, 15)},
      {u8"10:15", Wall(2026, 3, 15, 10, 15)},
  };
  for (const DateCase& c : cases) EXPECT_EQ(TSina_ParseItemDate(Gbk(c.text)), c.expected) << U8(c.text);
  // Moves the clock into a leap year: the same text now ends on 29 February, so the length of the
  // month follows the current year.
  SetNow(2028, 6, 1, 9, 0, 0);
  EXPECT_EQ(TSina_ParseItemDate(Gbk(u8"2月30日 08:15")), Wall(2028, 2, 29, 8, 15));
}

// ---- The forum ----

TEST_F(FeedTest, TiebaProfile) {
  const PortalDocRecord r = PortalOf("tieba.baidu.com/i", feedfixture::TiebaPortal());
  EXPECT_STREQ(r.Title, "会员");
  EXPECT_STREQ(r.MicroBlog.Descript, "热爱生活");
  EXPECT_EQ(r.MicroBlog.FansCount, 123);
  EXPECT_STREQ(r.HeadPhotoUrl, "http://img/f.jpg");
  EXPECT_EQ(r.MicroBlog.Location[0], '\0');
}

TEST_F(FeedTest, TiebaThreads) {
  Parse(TiebaBaiduI_ExtractMsgRow, feedfixture::TiebaRows());
  ASSERT_EQ(Count(), 4);
  // The id is the href as it stands, while the address gets the site in front unless the link
  // begins with http or https. A thread without a date of its own keeps the last one seen. With
  // the clock in March 2026, 12-31 would lie ahead and therefore belongs to 2025.
  struct Expect {
    const char *id, *title, *address;
    int32_t time;
  } rows[] = {
      {"/p/1", "标题<一>", "http://tieba.baidu.com/p/1", Wall(2026, 3, 10)},
      {"http://tieba.baidu.com/p/2", "二", "http://tieba.baidu.com/p/2", Wall(2025, 12, 31)},
      {"https://elsewhere/p/3", "三", "https://elsewhere/p/3", Wall(2025, 12, 31)},  // the last date seen
      {"javascript:x", "四", "http://tieba.baidu.comjavascript:x", Wall(2026, 3, 15)},  // an empty cite: today
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(Row(i).szMsgID, rows[i].id);
    EXPECT_STREQ(Row(i).Body.MicroBlog.szContent, rows[i].title);
    EXPECT_STREQ(Row(i).Body.MicroBlog.szUrl0, rows[i].address);
    EXPECT_EQ(Row(i).tmMsgDtTm, rows[i].time);
  }
}

TEST_F(FeedTest, TiebaDates) {
  // A month and day later than today belong to last year: on 5 January 2026, "12-31" is in 2025,
  // but "1-5" is today and stays in 2026. The year is settled before the day is held to the month,
  // so "2-30" read in January 2028 ends on 28 February 2027. Hours and minutes are held to 23:59,
  // and text that is no date gives the start of today.
  struct Case {
    int y, mo, d;  // now, at 10:30
    const char* text;
    int32_t expected;
  } cases[] = {
      {2026, 3, 15, "10:05", Wall(2026, 3, 15, 10, 5)},
      {2026, 3, 15, "25:70", Wall(2026, 3, 15, 23, 59)},
      {2026, 3, 15, "abc", Wall(2026, 3, 15)},
      {2026, 1, 5, "12-31", Wall(2025, 12, 31)},
      {2026, 1, 5, "1-5", Wall(2026, 1, 5)},
      {2028, 12, 10, "2-30", Wall(2028, 2, 29)},
      // Last year's February has 28 days.
      {2028, 1, 5, "2-30", Wall(2027, 2, 28)},
  };
  for (const Case& c : cases) {
    SetNow(c.y, c.mo, c.d, 10, 30, 0);
    EXPECT_EQ(TiebaBaiduI_ParseItemDate(c.text), c.expected) << c.text << " on " << c.y << "-" << c.mo;
  }
}

// ---- QQ ----

TEST_F(FeedTest, QqProfile) {
  const PortalDocRecord r = PortalOf("t.qq.com", feedfixture::QqPortal());
  EXPECT_EQ(std::string(r.Title), Gbk(u8"王五"));
  EXPECT_EQ(std::string(r.MicroBlog.Descript), Gbk(u8"北京"));
  EXPECT_STREQ(r.HeadPhotoUrl, "http://qq/h.jpg");

  feed::OwnerProfile p;
  // A null page of length 0 is accepted and gives an empty description.
  EXPECT_EQ(TQq_ReadOwnerProfile(nullptr, 0, p), "");
  // The description is the box's own text: the x in the inner div is left out, and the rest comes
  // back in one piece, commas included. The name is the whole title attribute, brackets and all.
  std::string whole = U8(u8"<div id=\"LUI\"><a title=\"(@x)\"></a><div class=\"vDateBox\"><div>x</div>别人，男，北京</div></div><p>e</p>");
  ExactPage w(whole);
  EXPECT_EQ(TQq_ReadOwnerProfile(w.data(), w.len, p), Gbk(u8"别人，男，北京"));
  EXPECT_EQ(p.name, "(@x)");

  // No name in the first layout: the second reads the same description and
  // no picture.
  std::string unnamed = U8(u8"<div id=\"LUI\"><a title=\"\"><img src=\"http://qq/h.jpg\"></a>"
                           u8"<span id=\"userIntro\">简介</span></div><p>e</p>");
  const PortalDocRecord out = PortalOf("t.qq.com", unnamed);
  EXPECT_EQ(std::string(out.MicroBlog.Descript), Gbk(u8"简介"));
  EXPECT_STREQ(out.HeadPhotoUrl, "");
}

TEST_F(FeedTest, QqRows) {
  ExactPage p(feedfixture::QqRows());
  ASSERT_TRUE(IMLParser_ExtractMsgRow("t.qq.com", p.data(), p.len));
  ASSERT_EQ(IMLParser_GetMsgCount(), 4);
  struct Expect {
    const char* id;
    std::string text;
    const char *url0, *url1, *url2;
    int32_t time;
  } rows[] = {
      {"1001", Gbk(u8"转播:内容链"), "http://t.qq.com/t/1", "", "", Wall(2026, 3, 15, 12, 30)},
      {"1002", Gbk(u8"对 丙 说:1234"), "http://t.qq.com/1", "http://x/2", "HTTPS://y/3", Now() - 300},
      {"1004", Gbk(u8"图"), "http://t.qq.com/p2", "http://t.qq.com/c2.jpg", "", Wall(2026, 3, 5, 8, 15)},
      {"1003", Gbk(u8"无时间"), "", "", "", Now()},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(Row(i).szMsgID, rows[i].id);
    EXPECT_EQ(std::string(Row(i).Body.MicroBlog.szContent), rows[i].text);
    EXPECT_STREQ(Row(i).Body.MicroBlog.szUrl0, rows[i].url0);
    EXPECT_STREQ(Row(i).Body.MicroBlog.szUrl1, rows[i].url1);
    EXPECT_STREQ(Row(i).Body.MicroBlog.szUrl2, rows[i].url2);
    EXPECT_EQ(Row(i).tmMsgDtTm, rows[i].time);
  }
  // Only the two-blank form of the list class: the second layout finds none.
  Parse(TQq_ExtractMsgRow2, feedfixture::QqRows());
  // The count must be 0 and not the 4 left by the first layout, so an entry that finds no list
  // still resets the rows.
  EXPECT_EQ(Count(), 0);
}

TEST_F(FeedTest, QqDates) {
  const int32_t now = Now();
  // Without a number, "minutes ago" means now, while the word for "a few" counts as one minute and
  // 90 minutes are held to 60. Two-digit years are placed in the nearer century: 13 is 2013 and 99
  // is 1999. A date without a year takes the current one.
  const DateCase cases[] = {
      {u8"今天 12:30", Wall(2026, 3, 15, 12, 30)},
      {u8"昨天 23:59", Wall(2026, 3, 14, 23, 59)},
      {u8"5分钟前", now - 300},
      {u8"90分钟前", now - 3600},
      {u8"几分钟前", now - 60},
      {u8"分钟前", now},
      {u8"3月5日 08:15", Wall(2026, 3, 5, 8, 15)},
      {u8"2月30日 08:15", Wall(2026, 2, 28, 8, 15)},
      {u8"13年5月1日 10:00", Wall(2013, 5, 1, 10)},
      {u8"99年5月1日", Wall(1999, 5, 1)},
      {u8"1800年1月1日", INT32_MIN},  // held to the 32-bit range
      {u8"10:15", Wall(2026, 3, 15, 10, 15)},
  };
  for (const DateCase& c : cases) EXPECT_EQ(TQq_ParseItemDate(Gbk(c.text)), c.expected) << U8(c.text);
}

// ---- Hexun and Sohu ----

TEST_F(FeedTest, HexunProfileAndRows) {
  const PortalDocRecord r = PortalOf("t.hexun.com", feedfixture::HexunPortal());
  EXPECT_STREQ(r.Title, "和讯用户");
  EXPECT_STREQ(r.MicroBlog.Descript, "简介");
  EXPECT_STREQ(r.MicroBlog.Location, "男");
  EXPECT_EQ(r.MicroBlog.FollowCount, 56);
  EXPECT_EQ(r.MicroBlog.FansCount, 0);  // "1,234"
  EXPECT_EQ(r.MicroBlog.IssueCount, 7);
  EXPECT_STREQ(r.HeadPhotoUrl, "http://hx/h.jpg");

  Parse(THexun_ExtractMsgRow, feedfixture::HexunRows());
  ASSERT_EQ(Count(), 2);  // the empty third message ends the page
  EXPECT_STREQ(Row(0).szMsgID, "h1");
  EXPECT_STREQ(Row(0).Body.MicroBlog.szContent, "微博一二");
  EXPECT_STREQ(Row(0).Body.MicroBlog.szUrl0, "http://a/1");
  // Stored without a site address in front, unlike the relative links of Sina, QQ and the forum.
  EXPECT_STREQ(Row(0).Body.MicroBlog.szUrl1, "T2");
  EXPECT_EQ(Row(0).tmMsgDtTm, Now() - 300);
  EXPECT_EQ(Row(1).tmMsgDtTm, Wall(2012, 5, 1, 10, 30));
}

TEST_F(FeedTest, SohuProfileAndRows) {
  const PortalDocRecord r = PortalOf("t.sohu.com", feedfixture::SohuPortal());
  EXPECT_STREQ(r.Title, "搜狐用户");
  // The description keeps its inner markup here, while the row text below comes out as plain text.
  EXPECT_STREQ(r.MicroBlog.Descript, "描述<b>粗</b>");
  EXPECT_EQ(r.MicroBlog.FollowCount, 1);
  EXPECT_EQ(r.MicroBlog.FansCount, 0);  // "2万"
  EXPECT_EQ(r.MicroBlog.IssueCount, 3);
  EXPECT_EQ(r.MicroBlog.ReissueCount, 0);
  EXPECT_STREQ(r.HeadPhotoUrl, "http://s/h.jpg");

  Parse(TSohu_ExtractMsgRow, feedfixture::SohuRows());
  ASSERT_EQ(Count(), 2);  // the empty date ends the page
  EXPECT_STREQ(Row(0).szMsgID, "123");
  EXPECT_STREQ(Row(0).Body.MicroBlog.szContent, "文字@某人 全x");
  EXPECT_STREQ(Row(0).Body.MicroBlog.szUrl0, "");  // the first link is "see all"
  EXPECT_EQ(Row(0).tmMsgDtTm, Wall(2026, 3, 15, 10, 23));
  EXPECT_STREQ(Row(1).szMsgID, "456");
  EXPECT_STREQ(Row(1).Body.MicroBlog.szUrl0, "http://s/2");
  EXPECT_STREQ(Row(1).Body.MicroBlog.szUrl1, "http://s/3");
  EXPECT_STREQ(Row(1).Body.MicroBlog.szUrl2, "");
  // 2 April lies after the clock's 15 March and still gets the current year; there is no step back
  // to last year as in the forum's dates.
  EXPECT_EQ(Row(1).tmMsgDtTm, Wall(2026, 4, 2, 10, 23));
}

TEST_F(FeedTest, HexunAndSohuDates) {
  const int32_t now = Now();
  // One table for two parsers. A 0 in a column means that the form is not tried with that site,
  // not that 0 is expected. Hours are held to 23, so 30 hours ago is read as 23; a missing hour
  // count means one hour, a missing minute count means now. Month 13 is held to 12.
  struct Case {
    const char* text;
    int32_t hexun, sohu;
  } cases[] = {
      {"5分钟之前", now - 300, 0},
      {"90分钟之前", now - 3600, 0},
      {"分钟之前", now, 0},
      {"1小时之前", now - 3600, 0},
      {"11小时之前", now - 11 * 3600, 0},
      {"3小时之前", now - 3 * 3600, 0},
      {"30小时之前", now - 23 * 3600, 0},
      {"小时之前", now - 3600, 0},
      {"30小时前", 0, now - 23 * 3600},
      {"5分钟前", 0, now - 300},
      {"今天 10:23", 0, Wall(2026, 3, 15, 10, 23)},
      {"昨天 08:00", 0, Wall(2026, 3, 14, 8)},
      {"前天 08:00", 0, Wall(2026, 3, 13, 8)},
      {"05-01 10:30", Wall(2026, 5, 1, 10, 30), Wall(2026, 5, 1, 10, 30)},
      // The day runs to the end when no blank follows it, not left as today's.
      {"05-01", Wall(2026, 5, 1), Wall(2026, 5, 1)},
      {"12-25", Wall(2026, 12, 25), Wall(2026, 12, 25)},
      {"02-30 08:15", Wall(2026, 2, 28, 8, 15), Wall(2026, 2, 28, 8, 15)},
      {"2012-05-01", Wall(2012, 5, 1), Wall(2012, 5, 1)},
      {"2012-05-01 10:30", Wall(2012, 5, 1, 10, 30), Wall(2012, 5, 1, 10, 30)},
      {"2012-02-30", Wall(2012, 2, 29), Wall(2012, 2, 29)},
      {"13-05 10:00", Wall(2026, 12, 5, 10), Wall(2026, 12, 5, 10)},
  };
  for (const Case& c : cases) {
    // The texts are GBK, so they are converted to keep a failure message readable.
    SCOPED_TRACE(plat::GbkToUtf8(c.text));
    if (c.hexun) {
      EXPECT_EQ(THexun_ParseItemDate(c.text), c.hexun);
    }
    if (c.sohu) {
      EXPECT_EQ(TSohu_ParseItemDate(c.text), c.sohu);
    }
  }
}

// ---- RSS ----

TEST_F(FeedTest, RssRows) {
  ExactPage p(feedfixture::Rss(feedfixture::RssItems()));
  ASSERT_TRUE(IMLParser_ExtractMsgRow("unknown/rss", p.data(), p.len));
  ASSERT_EQ(IMLParser_GetMsgCount(), 4);
  // The second item shows the link standing in for a missing guid, both as row id and as guid. The
  // first date is 12:00 GMT and is stored as local time, 20:00. An item without a date gets 31
  // December 2010, not the current time.
  struct Expect {
    const char* id;
    std::string title;
    const char* link;
    std::string description;
    int32_t time;
  } rows[] = {
      {"g-1", Gbk(u8"标题 & 一"), "http://r/1", Gbk(u8"前 链 后"), Wall(2002, 9, 7, 20)},
      {"http://r/2", Gbk(u8"二"), "http://r/2", "", Wall(2002, 9, 8, 12)},
      // Its fields are its own: no link or date taken from the next item.
      {"g-3", Gbk(u8"三"), "", "", Wall(2010, 12, 31)},
      {"g-4", Gbk(u8"四"), "http://r/4", "", Wall(2012, 5, 1, 10, 30)},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const ShareMsgRecord& r = Row(i);
    // Kind 7 goes with the fields of Body.Rss; the placeholder rows above have kind 2 and use
    // Body.MicroBlog.
    EXPECT_EQ(r.nBodyKind, 7);
    EXPECT_STREQ(r.szMsgID, rows[i].id);
    EXPECT_STREQ(r.Body.Rss.szGuid, rows[i].id);
    EXPECT_EQ(std::string(r.Body.Rss.szTitle), rows[i].title);
    EXPECT_STREQ(r.Body.Rss.szLink, rows[i].link);
    EXPECT_EQ(std::string(r.Body.Rss.szDescription), rows[i].description);
    EXPECT_EQ(r.tmMsgDtTm, rows[i].time);
    EXPECT_EQ(r.Body.Rss.tmPubDate, rows[i].time);
  }
}

// A date whose end tag is missing (or spelt in another case) keeps the
// previous row's time; the first row, with none before it, the default.
TEST_F(FeedTest, RssDateWithoutItsEndTagKeepsThePreviousRowsTime) {
  auto item = [](const std::string& n, const std::string& date) {
    return "<item><title>" + n + "</title><link>http://r/" + n + "</link>" + date + "</item>\n";
  };
  const std::string good = "<pubDate>Mon, 05 Mar 2012 12:00:00 GMT</pubDate>";
  // Both tags are in lower case. The opening one is still recognised, since such an item keeps the
  // previous time instead of taking the default for no date, but the closing one is not.
  const std::string lower = "<pubdate>Tue, 06 Mar 2012 12:00:00 GMT</pubdate>";
  const std::string open = "<pubDate>Tue, 06 Mar 2012 12:00:00 GMT";
  // kept is 12:00 GMT moved to UTC+8, hence hour 20. other comes from a date without a zone, which
  // is taken as local time and stays at 10:00. none is the default for a missing date.
  const int32_t kept = Wall(2012, 3, 5, 20), other = Wall(2012, 3, 9, 10), none = Wall(2010, 12, 31);
  struct Case {
    const char* name;
    std::string items;
    std::vector<int32_t> times;
  } cases[] = {
      {"with end tags", item("1", good) + item("2", "<pubDate>2012-03-09 10:00:00</pubDate>"), {kept, other}},
      {"lower-case end tags after a whole one", item("1", good) + item("2", lower) + item("3", lower), {kept, kept, kept}},
      {"lower-case end tags throughout", item("1", lower) + item("2", lower), {none, none}},
      {"no end tag, then a whole date, then none",
       item("1", good) + item("2", open) + item("3", "<pubDate>2012-03-09 10:00:00</pubDate>") + item("4", open),
       {kept, kept, other, other}},
      {"no date at all takes the default, not the previous time", item("1", good) + item("2", ""), {kept, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parse(UnknownRss_ExtractMsgRow, feedfixture::Rss(c.items));
    // times holds one entry for each item, so its length is also the expected number of rows.
    ASSERT_EQ(IMLParser_GetMsgCount(), static_cast<int>(c.times.size()));
    for (size_t i = 0; i < c.times.size(); ++i) {
      EXPECT_EQ(Row(static_cast<int>(i)).tmMsgDtTm, c.times[i]) << "row " << i;
      EXPECT_EQ(Row(static_cast<int>(i)).Body.Rss.tmPubDate, c.times[i]) << "row " << i;
    }
  }
}

TEST_F(FeedTest, RssEncodingDeclarations) {
  const std::string title = "中文";  // GBK bytes
  // A declaration naming one of the GB encodings, in either case and with double, single or no
  // quotes, leaves the bytes alone. With utf-8 or no declaration they are converted as UTF-8,
  // which changes these GBK bytes, so the title no longer matches.
  struct Case {
    const char* declaration;
    bool keptAsGbk;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"gb2312\"?>", true},
      {"<?xml version=\"1.0\" encoding=\"GB2312\"?>", true},
      {"<?xml version=\"1.0\" encoding=\"GBK\"?>", true},
      {"<?xml version=\"1.0\" encoding='gb18030'?>", true},
      {"<?xml version=\"1.0\" encoding=gbk?>", true},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    Parse(UnknownRss_ExtractMsgRow, feedfixture::Rss("<item><title>" + title + "</title></item>", c.declaration));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(std::string(Row(0).Body.Rss.szTitle) == title, c.keptAsGbk);
  }
}

TEST_F(FeedTest, RssTextsAreCutOnACharacterBoundary) {
  // The two single-byte letters and 200 characters of two bytes make 402 bytes. The cut at 254
  // keeps the letters and 126 whole characters (2 + 252); an odd length would end on half a
  // character.
  std::string title = "ab";
  for (int i = 0; i < 200; ++i) title += "中";
  Parse(UnknownRss_ExtractMsgRow, feedfixture::Rss("<item><title>" + title + "</title></item>", "<?xml encoding=\"gbk\"?>"));
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(std::strlen(Row(0).Body.Rss.szTitle), 254u);
}

TEST_F(FeedTest, RssUnwrapAndClean) {
  // Outer blanks and a single CDATA wrapper come off and entities are decoded. Two sections in a
  // row, as in the next check, are not one wrapper and stay as written.
  EXPECT_EQ(UnknownRss_UnwrapText("  <![CDATA[a &amp; b]]> "), "a & b");
  EXPECT_EQ(UnknownRss_UnwrapText("<![CDATA[a]]><![CDATA[b]]>"), "<![CDATA[a]]><![CDATA[b]]>");
  EXPECT_EQ(UnknownRss_UnwrapText("&amp;amp;lt;"), "&amp;lt;");
  EXPECT_EQ(UnknownRss_UnwrapText("&amp;lt;p&amp;gt;"), "<p>");
  std::string d = "x <a href=\"/\">y</a> z";
  EXPECT_EQ(UnknownRss_CleanText(d.data(), static_cast<int>(d.size())), "x y z");
  d = "<p>x</p>";
  EXPECT_EQ(UnknownRss_CleanText(d.data(), static_cast<int>(d.size())), "");
  d = "&#ldquo;q&#rdquo;&#mdash;";  // the feeds' list has no quotation marks
  EXPECT_EQ(UnknownRss_CleanText(d.data(), static_cast<int>(d.size())), "&#ldquo;q&#rdquo;\xA1\xAA");
  // Days count from Sunday as 0, after leading blanks and without regard to case. Since 0 is a
  // real day, -1 marks text that begins with no weekday.
  EXPECT_EQ(UnknownRss_WeekdayIndex(" sat, 1"), 6);
  EXPECT_EQ(UnknownRss_WeekdayIndex("Sunday"), 0);
  EXPECT_EQ(UnknownRss_WeekdayIndex("2012"), -1);
  // Months count from 1, unlike the days, so December is 12; -1 again means no match.
  EXPECT_EQ(UnknownRss_MonthIndex("dec 2002"), 12);
  EXPECT_EQ(UnknownRss_MonthIndex("xyz"), -1);
}

TEST_F(FeedTest, RssDates) {
  // The named zone or offset is taken off and eight hours are added: 12:00 -0500 is 17:00 GMT and
  // so 01:00 on the next day, and 12:00 +0530 is 06:30 GMT and so 14:30. CST is read as the local
  // zone and leaves the time unchanged, as does a date without weekday or zone. Years of two
  // digits give 2002 and 1999.
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"Sat, 07 Sep 2002 12:00:00 GMT", Wall(2002, 9, 7, 20)},
      {"Sat, 07 Sep 2002 12:00:00 UTC", Wall(2002, 9, 7, 20)},
      {"Sat, 07 Sep 2002 12:00:00 UT", Wall(2002, 9, 7, 20)},
      {"Sat, 07 Sep 2002 12:00:00 Z", Wall(2002, 9, 7, 20)},
      {"Sat, 07 Sep 2002 12:00:00 +0800", Wall(2002, 9, 7, 12)},
      {"Sat, 07 Sep 2002 12:00:00 -0500", Wall(2002, 9, 8, 1)},
      {"Sat, 07 Sep 2002 12:00:00 +0530", Wall(2002, 9, 7, 14, 30)},
      {"Sat, 07 Sep 2002 12:00:00 CST", Wall(2002, 9, 7, 12)},
      {"Sat, 07 Sep 02 12:00:00 GMT", Wall(2002, 9, 7, 20)},
      {"Tue, 07 Sep 99 12:00:00 GMT", Wall(1999, 9, 7, 20)},
      {"Mon, 07 Sep 2099 12:00:00 GMT", INT32_MAX},
      {"Sat, 31 Feb 2002 12:00:00 GMT", Wall(2009, 6, 6, 8)},
      {"Sat, x", 0},
      {"<![CDATA[Sat, 07 Sep 2002 12:00:00 GMT]]>", Wall(2002, 9, 7, 20)},
      {"2012-05-01 10:30:00", Wall(2012, 5, 1, 10, 30)},
  };
  for (const Case& c : cases) EXPECT_EQ(UnknownRss_ParseItemDate(c.text), c.expected) << c.text;
}

TEST_F(FeedTest, RssPortalIsEmpty) {
  // Leaves a profile in the shared record first, so that the zeros below show it was cleared.
  Parse(TSina_ExtractDoc4Portal, feedfixture::SinaPortal1());
  Parse(UnknownRss_ExtractDoc4Portal, feedfixture::Rss(feedfixture::RssItems()));
  EXPECT_TRUE(AllZero(&Portal(), sizeof(PortalDocRecord)));
}

// ---- Hostile pages ----

using Entry = void (*)(const char*, int);
// A parser entry with a page made for its site; the name is there for failure messages.
struct EntryPage {
  const char* name;
  Entry entry;
  std::string page;
};

// The entries are named directly and not by site key, so the second layouts run on their own as
// well. The QQ rows are given to both layouts, although the second finds no list in them.
std::vector<EntryPage> EntryPages() {
  return {
      {"TSina_ExtractDoc4Portal", TSina_ExtractDoc4Portal, feedfixture::SinaPortal1()},
      {"TSina_ExtractDoc4Portal2", TSina_ExtractDoc4Portal2, feedfixture::SinaPortal2()},
      {"TSina_ExtractMsgRow", TSina_ExtractMsgRow, feedfixture::SinaRows()},
      {"TiebaBaiduI_ExtractDoc4Portal", TiebaBaiduI_ExtractDoc4Portal, feedfixture::TiebaPortal()},
      {"TiebaBaiduI_ExtractMsgRow", TiebaBaiduI_ExtractMsgRow, feedfixture::TiebaRows()},
      {"TQq_ExtractDoc4Portal", TQq_ExtractDoc4Portal, feedfixture::QqPortal()},
      {"TQq_ExtractDoc4Portal2", TQq_ExtractDoc4Portal2, feedfixture::QqPortal()},
      {"TQq_ExtractMsgRow", TQq_ExtractMsgRow, feedfixture::QqRows()},
      {"TQq_ExtractMsgRow2", TQq_ExtractMsgRow2, feedfixture::QqRows()},
      {"THexun_ExtractDoc4Portal", THexun_ExtractDoc4Portal, feedfixture::HexunPortal()},
      {"THexun_ExtractMsgRow", THexun_ExtractMsgRow, feedfixture::HexunRows()},
      {"TSohu_ExtractDoc4Portal", TSohu_ExtractDoc4Portal, feedfixture::SohuPortal()},
      {"TSohu_ExtractMsgRow", TSohu_ExtractMsgRow, feedfixture::SohuRows()},
      {"UnknownRss_ExtractMsgRow", UnknownRss_ExtractMsgRow, feedfixture::Rss(feedfixture::RssItems())},
  };
}

// A copy of the results for comparing two runs: the rows in use, the profile and the count. The
// comparison is by bytes, including padding and whatever lies behind a terminator, so both runs
// have to start from cleared buffers. The count is at most 30 and fits in one byte.
struct Snapshot {
  std::vector<char> bytes;
  static Snapshot Take() {
    const auto& b = Buffers();
    Snapshot s;
    const char* m = reinterpret_cast<const char*>(b.msg);
    const char* p = reinterpret_cast<const char*>(&b.portal);
    s.bytes.assign(m, m + sizeof(ShareMsgRecord) * static_cast<size_t>(b.msgCount));
    s.bytes.insert(s.bytes.end(), p, p + sizeof b.portal);
    s.bytes.push_back(static_cast<char>(b.msgCount));
    return s;
  }
  bool operator==(const Snapshot&) const = default;
};

// Every prefix in an exact-size block; the same prefix as the length of
// the whole page gives the same result, so nothing past the length counts.
TEST_F(FeedTest, EveryPrefixStaysInsideItsLength) {
  for (const EntryPage& e : EntryPages()) {
    SCOPED_TRACE(e.name);
    const ExactPage whole(e.page);
    // Runs from the empty page to the full one, both included, so that the text is cut once at
    // every position: inside a tag, an attribute, an escape or a two-byte character.
    for (int n = 0; n <= whole.len; ++n) {
      ExactPage prefix(e.page, static_cast<size_t>(n));
      IMLParser_ClearBuffer();
      e.entry(prefix.data(), prefix.len);
      ASSERT_TRUE(feedfixture::ResultsWellFormed()) << n;
      ASSERT_EQ(std::memcmp(prefix.data(), e.page.data(), static_cast<size_t>(n)), 0);
      Snapshot cut = Snapshot::Take();
      IMLParser_ClearBuffer();
      // The same length, but now the rest of the page really follows in memory. A parser that
      // looks past n sees other bytes here than in the exact block, and the two snapshots differ.
      e.entry(whole.data(), n);
      ASSERT_TRUE(cut == Snapshot::Take()) << n;
    }
  }
}

TEST_F(FeedTest, HostilePages) {
  // A title attribute of one mebibyte that is never closed. The closed form below turns the same
  // text into a complete name, which has to be cut to fit its field.
  std::string huge = "<div id=\"LUI\"><a title=\"" + std::string(1 << 20, 'x');
  std::string hugeClosed = huge + "\"></a><p>e</p>";
  // Every entry gets every page, also those written for another site. Among them are tags and
  // lists that break off, broken UTF-8, and GBK characters whose second byte is 0x5C or 0x7C, a
  // backslash or a bar when taken alone. The last one has zero bytes inside and needs its length
  // of 31 given, since the text would otherwise end at the first of them.
  const std::string pages[] = {
      "<div class=\"feed_lists\"><dl mid=\"1\"><p node-type=\"feed_list_content",
      "<ul class=\"LC noHead\"><li id=\"1\"><div class=\"userName\"><strong>a</strong>",
      "<ul class=\"LC noHead\"><li id=\"1\"><div class=\"userName\"><strong>a</",
      "<div class=\"vDateBox\"></",
      huge,
      hugeClosed,
      feedfixture::SinaPagelets(huge),
      feedfixture::SinaPagelets("\\u12"),
      "<item><title>\xC3\x28\xE2\x82</title><description>\xF0\x9F</description></item>",
      "<div class=\"twis\"><div class=\"twi\" id=\"\x81\x5C\x81\x7C\"><q class=\"ugc ugc1\">\x81\x5C</q>"
      "<b class=\"tm\">\x81\x7C</b></div><p>e</p>",
      "<item><title>&amp;amp;lt;</title><description>&amp;amp;lt;a&amp;gt;x</description></item><p>e</p>",
      std::string("\0<item>\0<title>\0</title></item>", 31),
  };
  for (const EntryPage& e : EntryPages()) {
    SCOPED_TRACE(e.name);
    for (const std::string& page : pages) {
      ExactPage p(page);
      IMLParser_ClearBuffer();
      e.entry(p.data(), p.len);
      // No particular rows are expected here: the counts and stored texts must be well formed and,
      // as checked next, the page unchanged.
      ASSERT_TRUE(feedfixture::ResultsWellFormed());
      ASSERT_EQ(std::memcmp(p.data(), page.data(), page.size()), 0);
    }
  }
}

}  // namespace
