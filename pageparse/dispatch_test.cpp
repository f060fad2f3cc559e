/*
 * Runs the exported IMLParser functions by provider key with the site parsers replaced by a
 * recorder, and checks the return value, the entries called and what ends up in the buffers. SetUp
 * installs Record as the site entry hook; a request that reaches an entry appends its name to
 * g_calls and runs the action a test stored for it in g_actions, which often writes to Buffers()
 * as a parser would. Tests read the names through Calls(), which also empties the list. The
 * buffers are shared by the whole process, so the Fillers tests, which have no fixture, clean them
 * up themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pageparse/buffers.h"
#include "pageparse/providers.h"
#include "pageparse/siteentries.h"

namespace {

using pageparse::Buffers;
using pageparse::SiteEntry;

// Entry names in the order they were called, since SetUp or the last Calls().
std::vector<std::string> g_calls;
// What an entry does when called, by entry name; an entry without an action does nothing and
// returns 0.
std::map<std::string, std::function<int()>> g_actions;

// The action's return value becomes the entry's own result, which is how the page count tests feed
// in numbers. The page text and its length are ignored.
int Record(SiteEntry entry, const char*, int) {
  std::string name = pageparse::SiteEntryName(entry);
  g_calls.push_back(name);
  auto it = g_actions.find(name);
  return it == g_actions.end() ? 0 : it->second();
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    pageparse::SetSiteEntryHook(Record);
    IMLParser_Initial();
    // Both containers are globals, so names and actions of an earlier test would still be there
    // without this.
    g_calls.clear();
    g_actions.clear();
  }
  void TearDown() override {
    pageparse::SetSiteEntryHook(nullptr);
    // Some actions capture locals of the test body by reference, and those are gone by now, so no
    // action may outlive its test.
    g_actions.clear();
    IMLParser_ClearBuffer();
  }
  // Swapping hands over the names and leaves the global empty, so each check sees just the calls
  // made since the one before.
  static std::vector<std::string> Calls() {
    std::vector<std::string> c;
    c.swap(g_calls);
    return c;
  }
};

const char kPage[] = "<html></html>";
// sizeof counts the closing zero: 14 - 1 = 13 bytes of page.
constexpr int kPageLen = sizeof kPage - 1;

// The entries of the list, detail and search codes, one row per code that
// names any.
struct EntryRow {
  // An empty string means that no entry is expected to run for that kind of request; a code
  // without a row expects none for all five.
  int code;
  const char *list, *pageNo, *search, *detail, *recomm;
};
// Rows need not be symmetrical: 74 lists without a page count entry, 121 and 141 pair a search
// entry with a page count entry, and 58 and 59 share one page count entry, as do 90 and 91.
const EntryRow kEntryRows[] = {
    {53, "QiyiList_ExtractShortcutList", "QiyiList_GetShortcutListPageNo", "", "", ""},
    {55, "", "", "SoQiyi_ExtractSearchResultShortcut", "", ""},
    {56, "TudouMusic_ExtractShortcutList", "TudouMusic_GetShortcutListPageNo", "", "", ""},
    {57, "TudouVariety_ExtractShortcutList", "TudouVariety_GetShortcutListPageNo", "", "", ""},
    {58, "TudouCartoon_ExtractShortcutList", "Tudou_GetShortcutListPageNo", "", "", ""},
    {59, "TudouList_ExtractShortcutList", "Tudou_GetShortcutListPageNo", "", "", ""},
    {60, "", "", "", "AlbumTudou_ExtractDoc4Shortcut", ""},
    {61, "", "", "SoTudou_ExtractSearchResultShortcut", "", ""},
    {65, "YoukuList_ExtractShortcutList", "YoukuList_GetShortcutListPageNo", "", "", ""},
    {66, "", "", "", "YoukuDetail_ExtractDoc4Shortcut", ""},
    {67, "", "", "SokuSearch_ExtractSearchResultShortcut", "", ""},
    {71, "SoLetvList_ExtractShortcutList", "SoLetvList_GetShortcutListPageNo", "", "", ""},
    {72, "", "", "", "LetvPtv_ExtractDoc4Shortcut", ""},
    {73, "", "", "SoLetv_ExtractSearchResultShortcut", "", ""},
    {74, "VerycdTheater_ExtractShortcutList", "", "", "", ""},
    {75, "VerycdList_ExtractShortcutList", "VerycdBase_GetShortcutListPageNo", "", "", ""},
    {76, "", "", "", "", "VerycdEntries_ExtractRecommShortcut"},
    {77, "", "", "VerycdSearch_ExtractSearchResultShortcut", "", ""},
    {81, "Tv189List_ExtractShortcutList", "Tv189List_GetShortcutListPageNo", "", "", ""},
    {83, "", "", "SearchTv189_ExtractSearchResultShortcut", "", ""},
    {84, "Dy2018List_ExtractShortcutList", "Dy2018List_GetShortcutListPageNo", "", "", ""},
    {86, "", "", "SoDy2018_ExtractSearchResultShortcut", "", ""},
    {87, "XsoList_ExtractShortcutList", "XsoList_GetShortcutListPageNo", "", "", ""},
    {89, "", "", "SearchXso_ExtractSearchResultShortcut", "", ""},
    {90, "List2345Movie_ExtractShortcutList", "List2345_GetShortcutListPageNo", "", "", ""},
    {91, "List2345Teleplay_ExtractShortcutList", "List2345_GetShortcutListPageNo", "", "", ""},
    {93, "", "", "Search2345_ExtractSearchResultShortcut", "", ""},
    {94, "SohuList_ExtractShortcutList", "SohuList_GetShortcutListPageNo", "", "", ""},
    {96, "", "", "SoTvSohu_ExtractSearchResultShortcut", "", ""},
    {97, "FunshionList_ExtractShortcutList", "FunshionList_GetShortcutListPageNo", "", "", ""},
    {98, "", "", "", "FunshionSubject_ExtractDoc4Shortcut", "FunshionSubject_ExtractRecommShortcut"},
    {99, "", "", "FunshionSearch_ExtractSearchResultShortcut", "", ""},
    {100, "PptvList_ExtractShortcutList", "PptvList_GetShortcutListPageNo", "", "", ""},
    {104, "MovieDouban_ExtractShortcutList", "MovieDouban_GetShortcutListPageNo", "", "", ""},
    {105, "", "", "", "MovieDoubanSubject_ExtractDoc4Shortcut", "MovieDoubanSubject_ExtractRecommShortcut"},
    {106, "", "", "MovieDoubanSearch_ExtractSearchResultShortcut", "", ""},
    {120, "AppBaidu_ExtractShortcutList", "AppBaidu_GetShortcutListPageNo", "", "", ""},
    {121, "", "AppBaidu_GetShortcutListPageNo", "AppBaidu_ExtractSearchResultShortcut", "", ""},
    {122, "Game7k7kList160_ExtractShortcutList", "Game7k7kList160_GetShortcutListPageNo", "", "", ""},
    {123, "Game7k7kList140_ExtractShortcutList", "Game7k7kList140_GetShortcutListPageNo", "", "", ""},
    {124, "", "", "Game7k7k_ExtractSearchResultShortcut", "", ""},
    {130, "Qidian_ExtractShortcutList", "Qidian_GetShortcutListPageNo", "", "", ""},
    {131, "", "", "Qidian_ExtractSearchResultShortcut", "", ""},
    {132, "Zongheng_ExtractShortcutList", "Zongheng_GetShortcutListPageNo", "", "", ""},
    {133, "", "", "Zongheng_ExtractSearchResultShortcut", "", ""},
    {140, "Meilishuo_ExtractShortcutList", "Meilishuo_GetShortcutListPageNo", "", "", ""},
    {141, "", "Meilishuo_GetShortcutListPageNo", "Meilishuo_ExtractSearchResultShortcut", "", ""},
    {142, "Mogujie_ExtractShortcutList", "Mogujie_GetShortcutListPageNo", "", "", ""},
    {143, "", "", "Mogujie_ExtractSearchResultShortcut", "", ""},
    {144, "WowTaobao_ExtractShortcutList", "WowTaobao_GetShortcutListPageNo", "", "", ""},
    {145, "", "", "WowTaobao_ExtractSearchResultShortcut", "", ""},
    {146, "Huaban_ExtractShortcutList", "Huaban_GetShortcutListPageNo", "", "", ""},
    {147, "", "", "Huaban_ExtractSearchResultShortcut", "", ""},
    {150, "NewsSina_ExtractShortcutList", "", "", "", ""},
    {152, "Techweb_ExtractShortcutList", "", "", "", ""},
    {153, "Cnbeta_ExtractShortcutList", "", "", "", ""},
    {154, "Pconline_ExtractShortcutList", "", "", "", ""},
};

// Feed codes with parsers: portal entries and row entries (a second one
// runs because the recording stubs find nothing).
struct FeedRow {
  // Both ends belong to the range; 32 to 38 is the one row that covers more than a single code.
  int first, last;
  // Names stand in the order they must be called, the fallback layout second.
  std::vector<std::string> portal, msg;
};
const FeedRow kFeedRows[] = {
    {0, 0, {"TSina_ExtractDoc4Portal", "TSina_ExtractDoc4Portal2"}, {"TSina_ExtractMsgRow", "TSina_ExtractMsgRow2"}},
    {1, 1, {"THexun_ExtractDoc4Portal"}, {"THexun_ExtractMsgRow"}},
    {2, 2, {"TSohu_ExtractDoc4Portal"}, {"TSohu_ExtractMsgRow"}},
    {3, 3, {"TiebaBaiduI_ExtractDoc4Portal"}, {"TiebaBaiduI_ExtractMsgRow"}},
    {4, 4, {"TQq_ExtractDoc4Portal", "TQq_ExtractDoc4Portal2"}, {"TQq_ExtractMsgRow", "TQq_ExtractMsgRow2"}},
    {7, 7, {"TDouban_ExtractDoc4Portal"}, {"TDouban_ExtractMsgRow"}},
    {32, 38, {"UnknownRss_ExtractDoc4Portal"}, {"UnknownRss_ExtractMsgRow"}},
};

// Both ends count: {16, 24} takes 16 and 24 but not 25.
bool In(int code, std::initializer_list<std::pair<int, int>> ranges) {
  for (auto [a, b] : ranges)
    if (code >= a && code <= b) return true;
  return false;
}

// Returns null for a code without a row, such as 54; Entry turns that into an empty list of calls.
const EntryRow* EntriesOf(int code) {
  for (const EntryRow& r : kEntryRows)
    if (r.code == code) return &r;
  return nullptr;
}
// An empty name gives an empty vector and not a vector holding one empty string, so that it equals
// what Calls() returns when nothing ran.
std::vector<std::string> One(const char* name) { return *name ? std::vector<std::string>{name} : std::vector<std::string>{}; }
// The member pointer picks the column, so one lookup serves all request kinds: for 98,
// &EntryRow::recomm gives the one FunshionSubject_ExtractRecommShortcut and &EntryRow::list gives
// nothing.
std::vector<std::string> Entry(int code, const char* EntryRow::*column) {
  const EntryRow* r = EntriesOf(code);
  return r ? One(r->*column) : std::vector<std::string>{};
}
const FeedRow* FeedOf(int code) {
  for (const FeedRow& r : kFeedRows)
    if (code >= r.first && code <= r.last) return &r;
  return nullptr;
}

// Holds return value and calls together, so that a single comparison covers both and a failure
// prints both.
struct Outcome {
  bool result;
  std::vector<std::string> calls;
  bool operator==(const Outcome&) const = default;
};
// GoogleTest finds this by argument type and uses it to print mismatches; without it an Outcome
// would show up as raw bytes.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << (o.result ? "true" : "false");
  for (const std::string& c : o.calls) os << " " << c;
  return os;
}

TEST_F(Dispatch, EveryCodeOfEveryExtractionExport) {
  // Code -1 lies outside every range and table used below, so the unknown key expects a refusal
  // from each extraction and a page count of 1.
  std::vector<std::pair<int, std::string>> keys = {{-1, "no.such.key"}};
  for (const auto& row : pageparse::kProviderRows) keys.emplace_back(row.code, std::string(row.key));
  // Guards against a run that proves nothing: it turns true once some key is served a list, and is
  // checked after the loop.
  bool list = false;
  for (const auto& [code, key] : keys) {
    SCOPED_TRACE(key);
    const char* k = key.c_str();
    const FeedRow* feed = FeedOf(code);
    bool inList = In(code, {{50, 154}});

    PortalDocRecord portal{};
    // Codes 8 to 15 and 25 to 31 are served without a parser: the answer is true and no entry
    // runs. Code 5 is in neither the ranges nor the feed table and expects false.
    Outcome want{feed != nullptr || In(code, {{8, 15}, {25, 31}}), feed ? feed->portal : std::vector<std::string>{}};
    bool got = IMLParser_ExtractDoc4Portal(k, kPage, kPageLen, &portal);
    EXPECT_EQ((Outcome{got, Calls()}), want) << "portal";

    // A row request goes to the feed's row entries or, for codes 50 to 154, to the list entry. So
    // 53 expects QiyiList_ExtractShortcutList, 55 expects true with no call because its list
    // column is empty, and 16 expects false.
    want = {feed != nullptr || In(code, {{8, 15}, {17, 31}, {50, 154}}),
            feed ? feed->msg : inList ? Entry(code, &EntryRow::list) : std::vector<std::string>{}};
    got = IMLParser_ExtractMsgRow(k, kPage, kPageLen);
    EXPECT_EQ((Outcome{got, Calls()}), want) << "message rows";

    // Every code from 50 to 154 is accepted, with or without an entry: 85 has no row and still
    // expects true, with no calls.
    want = {inList, Entry(code, &EntryRow::list)};
    got = IMLParser_ExtractShortcutList(k, kPage, kPageLen);
    EXPECT_EQ((Outcome{got, Calls()}), want) << "list";
    list = list || got;

    want = {inList, Entry(code, &EntryRow::search)};
    got = IMLParser_ExtractSearchResultShortcut(k, kPage, kPageLen);
    EXPECT_EQ((Outcome{got, Calls()}), want) << "search";

    ShortcutDocRecord detail{};
    // The detail range ends at 112, so 120 is refused here although it is served as a list.
    want = {In(code, {{16, 24}, {50, 112}}), Entry(code, &EntryRow::detail)};
    got = IMLParser_ExtractDoc4Shortcut(k, kPage, kPageLen, &detail);
    EXPECT_EQ((Outcome{got, Calls()}), want) << "detail";

    // Acceptance goes by small groups rather than by who has an entry: 75 expects true with no
    // call, while 76 in the same group runs VerycdEntries_ExtractRecommShortcut.
    want = {In(code, {{75, 77}, {97, 99}, {104, 106}}), Entry(code, &EntryRow::recomm)};
    got = IMLParser_ExtractRecommShortcut(k, kPage, kPageLen);
    EXPECT_EQ((Outcome{got, Calls()}), want) << "related items";

    // Each page count entry now answers 5, a value that can't be mistaken for the fallback of 1.
    g_actions.clear();
    for (const EntryRow& r : kEntryRows)
      if (*r.pageNo) g_actions[r.pageNo] = [] { return 5; };
    std::vector<std::string> pageNo = Entry(code, &EntryRow::pageNo);
    int n = IMLParser_GetShortcutListPageNo(k, kPage, kPageLen);
    EXPECT_EQ(Calls(), pageNo) << "page count";
    // Codes 84 and 87 must call their entry, as checked above, yet report 9 instead of its 5.
    // Others report the entry's 5, or 1 when they have no entry, as 74 does.
    EXPECT_EQ(n, code == 84 || code == 87 ? 9 : pageNo.empty() ? 1 : 5) << "page count";
    g_actions.clear();
  }
  EXPECT_TRUE(list);
}

TEST_F(Dispatch, PageCountBelowOneBecomesOne) {
  // Zero and a negative number both have to be raised to 1, so a caller looping over pages gets at
  // least one.
  for (int v : {0, -3}) {
    g_actions["PptvList_GetShortcutListPageNo"] = [v] { return v; };
    EXPECT_EQ(IMLParser_GetShortcutListPageNo("pptv.list", kPage, kPageLen), 1);
  }
  // With the recorder gone the same key and page give 9, whereas the two keys below still give 1.
  pageparse::SetSiteEntryHook(nullptr);
  EXPECT_EQ(IMLParser_GetShortcutListPageNo("pptv.list", kPage, kPageLen), 9);
  EXPECT_EQ(IMLParser_GetShortcutListPageNo("qiyi.music", kPage, kPageLen), 1);
  EXPECT_EQ(IMLParser_GetShortcutListPageNo("no.such.key", kPage, kPageLen), 1);
}

// A hexun row parse that leaves one message, as a site parser would.
void FillOneMessage() {
  // The message is written from inside the row entry because a served request clears the buffers
  // first; anything stored before the call would be lost. The action stays registered, so a later
  // row request for this key fills the record again.
  g_actions["THexun_ExtractMsgRow"] = [] {
    std::vector<std::string> f = {"id1", "text"};
    FillMsgNode(0, 100, 0, f);
    // The count is what IMLParser_GetMsgCount and the index check go by, so the action sets it
    // besides filling the record.
    Buffers().msgCount = 1;
    return 0;
  };
  // A failed ASSERT leaves only this helper, not the test that called it; the test would go on
  // with whatever is in the buffers.
  ASSERT_TRUE(IMLParser_ExtractMsgRow("t.hexun.com", kPage, kPageLen));
  ASSERT_EQ(IMLParser_GetMsgCount(), 1);
}

TEST_F(Dispatch, ServedCodesStartFromClearedBuffers) {
  FillOneMessage();
  // A film site has no row parser: no messages, not the last page's.
  EXPECT_TRUE(IMLParser_ExtractMsgRow("movie.xunlei.com/type", kPage, kPageLen));
  EXPECT_EQ(IMLParser_GetMsgCount(), 0);
  ShareMsgRecord out;
  // With the count at 0 even index 0 is out of range, so nothing is copied to out.
  EXPECT_FALSE(IMLParser_GetMsgNodeByIndex(0, &out));

  FillOneMessage();
  // The list parser of a list key answers a row request and clears first.
  EXPECT_TRUE(IMLParser_ExtractMsgRow("qiyi.list", kPage, kPageLen));
  // The list also holds the names from the two FillOneMessage calls, hence the look at the last
  // one only.
  EXPECT_EQ(Calls().back(), "QiyiList_ExtractShortcutList");
  EXPECT_EQ(IMLParser_GetMsgCount(), 0);

  // The count alone is set, with no records behind it; a served request for related items must
  // still bring it back to 0.
  Buffers().shortcutCount = 3;
  EXPECT_TRUE(IMLParser_ExtractRecommShortcut("verycd.list", kPage, kPageLen));
  EXPECT_EQ(IMLParser_GetShortcutCount(), 0);
}

// A refusal has to come before any clearing. The one message stored at the start is the witness:
// its count must still be 1 after five refused requests for rows, portal, detail and list.
TEST_F(Dispatch, RefusedCodesLeaveTheBuffers) {
  FillOneMessage();
  PortalDocRecord portal{};
  ShortcutDocRecord detail{};
  EXPECT_FALSE(IMLParser_ExtractMsgRow("t.ifeng.com", kPage, kPageLen));
  EXPECT_FALSE(IMLParser_ExtractMsgRow("www.4399.com", kPage, kPageLen));
  EXPECT_FALSE(IMLParser_ExtractDoc4Portal("v.youku.com", kPage, kPageLen, &portal));
  EXPECT_FALSE(IMLParser_ExtractDoc4Shortcut("baidu.app.list", kPage, kPageLen, &detail));
  EXPECT_FALSE(IMLParser_ExtractShortcutList("no.such.key", kPage, kPageLen));
  EXPECT_EQ(IMLParser_GetMsgCount(), 1);
  EXPECT_EQ(IMLParser_GetShortcutListPageNo("t.hexun.com", kPage, kPageLen), 1);
  EXPECT_EQ(IMLParser_GetMsgCount(), 1);  // the page count touches no buffer
}

TEST_F(Dispatch, CodesWithoutParserLeaveTheCallersRecord) {
  // Leaves a title in the staging record, so that the next portal request has something stale that
  // it could wrongly hand out.
  g_actions["THexun_ExtractDoc4Portal"] = [] {
    std::strcpy(Buffers().portal.Title, "earlier owner");
    return 0;
  };
  PortalDocRecord portal{};
  ASSERT_TRUE(IMLParser_ExtractDoc4Portal("t.hexun.com", kPage, kPageLen, &portal));
  PortalDocRecord mine{};
  std::strcpy(mine.Title, "mine");
  // This key is served without a parser: the staging record gets cleared, but is not copied, since
  // copying would replace the caller's title with an empty one.
  EXPECT_TRUE(IMLParser_ExtractDoc4Portal("t.dianping.com", kPage, kPageLen, &mine));
  EXPECT_STREQ(mine.Title, "mine");
  EXPECT_EQ(Buffers().portal.Title[0], 0);

  ShortcutDocRecord detail{};
  std::strcpy(detail.Name, "my title");
  // A stray byte in the first shortcut record, which must not turn up in the caller's Url.
  Buffers().shortcut[0].Url[0] = 'x';
  EXPECT_TRUE(IMLParser_ExtractDoc4Shortcut("qiyi.detail", kPage, kPageLen, &detail));
  EXPECT_STREQ(detail.Name, "my title");
  EXPECT_EQ(detail.Url[0], 0);
}

TEST_F(Dispatch, SecondLayoutsRunOnlyWhenTheFirstFoundNothing) {
  g_actions["TSina_ExtractDoc4Portal"] = [] {
    // A title made of blanks, tabs and line ends counts as nothing found, so the second layout has
    // to run.
    std::strcpy(Buffers().portal.Title, " \t\r\n");
    return 0;
  };
  PortalDocRecord out{};
  EXPECT_TRUE(IMLParser_ExtractDoc4Portal("weibo.com", kPage, kPageLen, &out));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"TSina_ExtractDoc4Portal", "TSina_ExtractDoc4Portal2"}));
  g_actions["TSina_ExtractDoc4Portal"] = [] {
    std::strcpy(Buffers().portal.Title, "owner");
    return 0;
  };
  // For rows the sign of success is the message count: 1 is enough to keep TSina_ExtractMsgRow2
  // from running.
  g_actions["TSina_ExtractMsgRow"] = [] {
    Buffers().msgCount = 1;
    return 0;
  };
  EXPECT_TRUE(IMLParser_ExtractDoc4Portal("weibo.com", kPage, kPageLen, &out));
  EXPECT_TRUE(IMLParser_ExtractMsgRow("weibo.com", kPage, kPageLen));
  // Two requests, two names: neither fallback ran.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"TSina_ExtractDoc4Portal", "TSina_ExtractMsgRow"}));
  EXPECT_STREQ(out.Title, "owner");
}

TEST_F(Dispatch, PortalCopyOutIsSelectiveUnlessThePortalTypeIsSet) {
  // Captured by reference, so that changing it between the two requests changes what the same
  // action stores.
  int32_t type = 0;
  g_actions["TSohu_ExtractDoc4Portal"] = [&type] {
    PortalDocRecord& s = Buffers().portal;
    std::strcpy(s.Title, "owner");
    std::strcpy(s.HeadPhotoUrl, "http://h/p.jpg");
    std::strcpy(s.Url, "staging url");
    std::strcpy(s.MicroBlog.Account, "acct");
    std::strcpy(s.MicroBlog.Location, "loc");
    std::strcpy(s.MicroBlog.Descript, "desc");
    s.MicroBlog.IssueCount = 1;
    s.MicroBlog.ReissueCount = 2;
    s.MicroBlog.FollowCount = 3;
    s.MicroBlog.FansCount = 4;
    s.PortalType = type;
    return 0;
  };
  PortalDocRecord out;
  // Every byte becomes 'z', 0x7A, so a field that was not copied can be told from one copied as
  // empty or zero; an untouched int32_t reads 0x7A7A7A7A.
  std::memset(&out, 'z', sizeof out);
  // Gives Url an end of its own, so that it stays a bounded string even if nothing writes to it.
  out.Url[sizeof out.Url - 1] = 0;
  ASSERT_TRUE(IMLParser_ExtractDoc4Portal("t.sohu.com", kPage, kPageLen, &out));
  EXPECT_STREQ(out.Title, "owner");
  EXPECT_STREQ(out.HeadPhotoUrl, "http://h/p.jpg");
  EXPECT_STREQ(out.MicroBlog.Account, "acct");
  EXPECT_STREQ(out.MicroBlog.Location, "loc");
  EXPECT_STREQ(out.MicroBlog.Descript, "desc");
  // Three counts in one check: 1 + 2 + 3 = 6.
  EXPECT_EQ(out.MicroBlog.IssueCount + out.MicroBlog.ReissueCount + out.MicroBlog.FollowCount, 6);
  EXPECT_EQ(out.MicroBlog.FansCount, 4);
  EXPECT_EQ(out.Url[0], 'z');
  EXPECT_EQ(out.PortalType, 0x7A7A7A7A);
  // A nonzero type switches to the wider copy: Url and PortalType, held back in the first request,
  // now reach the caller too.
  type = 3;
  ASSERT_TRUE(IMLParser_ExtractDoc4Portal("t.sohu.com", kPage, kPageLen, &out));
  EXPECT_STREQ(out.Url, "staging url");
  EXPECT_EQ(out.PortalType, 3);
}

TEST_F(Dispatch, DetailCopyOutKeepsTheCallersTextsWhereNodeZerosAreEmpty) {
  int32_t kind = 1;
  g_actions["YoukuDetail_ExtractDoc4Shortcut"] = [&kind] {
    // Eleven texts, of which only name (0), description (3) and director (9) are set. The address,
    // photo and region texts stay empty in the node and must not wipe out the caller's.
    std::vector<std::string> f(11);
    f[0] = "Title";
    f[3] = "About";
    f[9] = "Director";
    if (kind == 1)
      FillVideoShortcutNode(0, 85, 2012, "youku.detail", f);
    else
      FillGameShortcutNode(0, "youku.detail", f);
    Buffers().shortcutCount = 1;
    return 0;
  };
  // The caller's values are chosen to differ from those of the node, so that each overwritten
  // field shows.
  ShortcutDocRecord out{};
  std::strcpy(out.Provider, "my.key");
  std::strcpy(out.Url, "http://mine/");
  std::strcpy(out.PhotoUrl, "http://mine/p.jpg");
  std::strcpy(out.Body.Video.szRegion, "mine");
  out.DocKind = 7;
  ASSERT_TRUE(IMLParser_ExtractDoc4Shortcut("youku.detail", kPage, kPageLen, &out));
  EXPECT_STREQ(out.Name, "Title");
  EXPECT_STREQ(out.Description, "About");
  EXPECT_STREQ(out.Url, "http://mine/");
  EXPECT_STREQ(out.PhotoUrl, "http://mine/p.jpg");
  // The node holds provider youku.detail and kind 1, neither of them empty, and still the caller
  // keeps my.key and 7: these two are not copied out at all.
  EXPECT_STREQ(out.Provider, "my.key");
  EXPECT_EQ(out.DocKind, 7);
  EXPECT_STREQ(out.Body.Video.szDirector, "Director");
  EXPECT_STREQ(out.Body.Video.szRegion, "mine");
  EXPECT_EQ(out.Body.Video.nScore, 85);
  EXPECT_EQ(out.Body.Video.nReleaseYear, 2012);

  // The same entry now stores a game node. Its name is copied, but the video numbers belong to
  // another kind, so the caller's score of 33 has to survive.
  kind = 2;
  ShortcutDocRecord game{};
  game.Body.Video.nScore = 33;
  ASSERT_TRUE(IMLParser_ExtractDoc4Shortcut("youku.detail", kPage, kPageLen, &game));
  EXPECT_STREQ(game.Name, "Title");
  EXPECT_EQ(game.Body.Video.nScore, 33);
}

TEST_F(Dispatch, CountsAndCopyOuts) {
  // Reading the count also repairs it: 45 is cut to the 30 records there are, and the stored value
  // is lowered with it.
  Buffers().msgCount = 45;
  EXPECT_EQ(IMLParser_GetMsgCount(), 30);
  EXPECT_EQ(Buffers().msgCount, 30);
  ShareMsgRecord msg;
  // The 'q' bytes tell a copied empty record from a refused request, which leaves the caller's
  // record as it was.
  std::memset(&msg, 'q', sizeof msg);
  EXPECT_TRUE(IMLParser_GetMsgNodeByIndex(29, &msg));
  EXPECT_EQ(msg.szMsgID[0], 0);
  std::memset(&msg, 'q', sizeof msg);
  EXPECT_FALSE(IMLParser_GetMsgNodeByIndex(30, &msg));
  EXPECT_FALSE(IMLParser_GetMsgNodeByIndex(-1, &msg));
  EXPECT_EQ(msg.szMsgID[0], 'q');

  // No count is read first, so the getter itself must hold to the 160 records: 159 is the last
  // index it accepts, even with a count of 200.
  Buffers().shortcutCount = 200;
  ShortcutDocRecord sc;
  EXPECT_TRUE(IMLParser_GetShortcutNodeByIndex(159, &sc));
  EXPECT_FALSE(IMLParser_GetShortcutNodeByIndex(160, &sc));

  ParsedResNode res;
  EXPECT_EQ(IMLParser_GetResListCount(), 0);
  EXPECT_FALSE(IMLParser_GetResMsgNodeByIndex(0, &res));
}

// Index 35 is the 36th record and the last one zeroed; 36 keeps its provider text, although the
// count of 0 puts it out of reach of callers. A test that fills higher records and needs them
// empty afterwards has to wipe them itself.
TEST_F(Dispatch, ClearZeroesTheFirst36ShortcutRecordsOnly) {
  std::vector<std::string> f = {"t"};
  FillGameShortcutNode(35, "7k7k.list.160", f);
  FillGameShortcutNode(36, "7k7k.list.160", f);
  std::strcpy(Buffers().portal.Title, "x");
  Buffers().shortcutCount = 37;
  IMLParser_ClearBuffer();
  EXPECT_EQ(Buffers().shortcut[35].Provider[0], 0);
  EXPECT_STREQ(Buffers().shortcut[36].Provider, "7k7k.list.160");
  EXPECT_EQ(Buffers().portal.Title[0], 0);
  EXPECT_EQ(IMLParser_GetShortcutCount(), 0);
}

TEST(Fillers, MessagePlainAndReshared) {
  std::vector<std::string> plain = {"id", "own text", "unused", "p1", "p2", "p3", "", "src text", "src url"};
  // The empty seventh text, f[6], marks a message that is not reshared. Then the source text,
  // source address and second date (2000) are dropped, and the own text becomes the content.
  FillMsgNode(0, 1000, 2000, plain);
  const ShareMsgRecord& a = Buffers().msg[0];
  EXPECT_STREQ(a.szMsgID, "id");
  EXPECT_STREQ(a.Body.MicroBlog.szContent, "own text");
  EXPECT_EQ(a.szRecastComment[0], 0);
  EXPECT_EQ(a.szPtScUrl[0], 0);
  EXPECT_EQ(a.tmRecastSrcDate, 0);
  EXPECT_EQ(a.nBodyKind, 2);
  EXPECT_EQ(a.tmMsgDtTm, 1000);
  EXPECT_EQ(a.Body.MicroBlog.tmReleased, 1000);
  EXPECT_STREQ(a.Body.MicroBlog.szUrl2, "p3");

  std::vector<std::string> reshared = plain;
  // Naming an author is the only change, and it moves the texts: the own text becomes the comment,
  // the source text the content, and the second date is kept.
  reshared[6] = "author";
  FillMsgNode(29, 1000, 2000, reshared);
  const ShareMsgRecord& b = Buffers().msg[29];
  EXPECT_STREQ(b.szRecastComment, "own text");
  EXPECT_STREQ(b.Body.MicroBlog.szContent, "src text");
  EXPECT_STREQ(b.szPtScUrl, "src url");
  EXPECT_STREQ(b.szRecastName, "author");
  EXPECT_EQ(b.tmRecastSrcDate, 2000);

  std::vector<std::string> few = {"short"};  // missing texts are empty
  FillMsgNode(1, 5, 6, few);
  EXPECT_STREQ(Buffers().msg[1].szMsgID, "short");
  // Indexes 30 and -1 lie just outside the 30 records. No value is checked; the calls must simply
  // return without writing.
  FillMsgNode(30, 5, 6, few);
  FillMsgNode(-1, 5, 6, few);
  IMLParser_ClearBuffer();
}

TEST(Fillers, IndexRangesAndKinds) {
  IMLParser_ClearBuffer();
  // One row per filler: the last index it accepts and the DocKind it stores. The lambdas bring the
  // different parameter lists down to one signature.
  struct Case {
    const char* name;
    std::function<void(int, std::span<std::string>)> fill;
    int last;
    int32_t kind;
  } cases[] = {
      {"video", [](int i, std::span<std::string> f) { FillVideoShortcutNode(i, 1, 2, "k", f); }, 35, 1},
      {"application", [](int i, std::span<std::string> f) { FillAppShortcutNode(i, 1, 2, "k", f); }, 9, 0},
      {"game", [](int i, std::span<std::string> f) { FillGameShortcutNode(i, "k", f); }, 159, 2},
      {"goods",
       [](int i, std::span<std::string> f) { FillGoodsShortcutNode(i, 1, 2, 3, 4, 5, "k", f); }, 44, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> f = {"title"};
    c.fill(c.last, f);
    EXPECT_EQ(Buffers().shortcut[c.last].DocKind, c.kind);
    EXPECT_STREQ(Buffers().shortcut[c.last].Name, "title");
    // The next index must be ignored, which the marker text shows. A filler that reaches the end
    // of the array has no next record to look at, hence the bound.
    if (c.last + 1 < pageparse::kShortcutNodes) {
      std::strcpy(Buffers().shortcut[c.last + 1].Name, "kept");
      c.fill(c.last + 1, f);
      EXPECT_STREQ(Buffers().shortcut[c.last + 1].Name, "kept");
    }
  }
  // The goods filler ran last, at index 44, with 1 to 5 as its numbers: the first four go to
  // anValue in order (1 + 2 + 3 = 6, then 4), the fifth to the like count.
  const auto& goods = Buffers().shortcut[44].Body.Goods;
  EXPECT_EQ(goods.anValue[0] + goods.anValue[1] + goods.anValue[2], 6);
  EXPECT_EQ(goods.anValue[3], 4);
  EXPECT_EQ(goods.nLikeCount, 5);
  // IMLParser_ClearBuffer zeroes just the first 36 shortcut records, and this test wrote beyond
  // them.
  for (auto& r : Buffers().shortcut) std::memset(&r, 0, sizeof r);
}

TEST(Fillers, ShortcutHeadTextsDecodedAndCut) {
  std::vector<std::string> f(11);
  // Escaped twice: &amp;lt; becomes &lt; and then <. The checks on f further down show that
  // decoding happens in the caller's own strings, so the vector is changed by the call.
  f[0] = "Tom &amp;lt;3";
  f[1] = "http://a/";
  f[2] = "http://a/p.jpg";
  f[3] = "a&nbsp;b";
  // Forty bytes, to be cut to 32.
  f[4] = std::string(40, 't');
  f[5] = "general";
  f[10] = std::string(31, 'r') + "\xC4\xE3";  // a character across the 32-byte cut
  FillVideoShortcutNode(0, 85, 2012, "youku.list", f);
  const ShortcutDocRecord& r = Buffers().shortcut[0];
  EXPECT_STREQ(r.Provider, "youku.list");
  EXPECT_STREQ(r.Name, "Tom <3");
  EXPECT_EQ(f[0], "Tom <3");
  EXPECT_STREQ(r.Description, "a b");
  EXPECT_EQ(f[3], "a b");
  EXPECT_EQ(std::string(r.SubType), std::string(32, 't'));
  // The two-byte character would fill bytes 32 and 33. Keeping half of it would leave broken text,
  // so it is dropped whole and 31 bytes remain.
  EXPECT_EQ(std::string(r.Body.Video.szRegion), std::string(31, 'r'));
  EXPECT_STREQ(r.Body.Video.szGeneralType, "general");
  EXPECT_EQ(r.GroupNo, 0);
  IMLParser_ClearBuffer();
}

}  // namespace
