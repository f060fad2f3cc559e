// The extraction exports: the provider code of the key picks the site
// parser entries, by the tables below.
#include <cstring>

#include "pageparse/buffers.h"
#include "pageparse/providers.h"
#include "pageparse/siteentries.h"
#include "pageparse/Vekormlparserlib.h"

using namespace pageparse;

namespace {

using E = SiteEntry;
// Marks an empty slot in the tables below. Some exports test for it first, but the message and
// shortcut exports hand it straight to CallSiteEntry, which therefore has to take it as nothing to
// run.
constexpr E kNone = E::kNone;

// Feed codes. A code served without a parser starts from cleared buffers
// and leaves the caller's record alone, so an earlier page's results are
// never handed out as this page's.
struct FeedRow {
  // Both ends are inclusive.
  int32_t first, last;
  // False makes the export refuse the code with the buffers untouched. True with kNone as the
  // entry means the buffers are cleared and the call succeeds with nothing in them.
  bool portalServed;
  E portal, portal2;  // portal2 runs when portal left the owner name empty
  bool msgServed;
  E msg, msg2;        // msg2 runs when msg counted no message
};

// The ranges run from 0 to 38 without gap or overlap, and the lookup takes the first that fits, so
// a new row must not cut into an older one. The two served flags are independent: for code 20 the
// portal export returns false, while the message export returns true with empty buffers.
const FeedRow kFeedRows[] = {
    {0, 0, true, E::TSina_ExtractDoc4Portal, E::TSina_ExtractDoc4Portal2, true, E::TSina_ExtractMsgRow,
     E::TSina_ExtractMsgRow2},
    {1, 1, true, E::THexun_ExtractDoc4Portal, kNone, true, E::THexun_ExtractMsgRow, kNone},
    {2, 2, true, E::TSohu_ExtractDoc4Portal, kNone, true, E::TSohu_ExtractMsgRow, kNone},
    {3, 3, true, E::TiebaBaiduI_ExtractDoc4Portal, kNone, true, E::TiebaBaiduI_ExtractMsgRow, kNone},
    {4, 4, true, E::TQq_ExtractDoc4Portal, E::TQq_ExtractDoc4Portal2, true, E::TQq_ExtractMsgRow,
     E::TQq_ExtractMsgRow2},
    {5, 6, false, kNone, kNone, false, kNone, kNone},
    {7, 7, true, E::TDouban_ExtractDoc4Portal, kNone, true, E::TDouban_ExtractMsgRow, kNone},
    {8, 15, true, kNone, kNone, true, kNone, kNone},
    {16, 16, false, kNone, kNone, false, kNone, kNone},
    {17, 24, false, kNone, kNone, true, kNone, kNone},
    {25, 31, true, kNone, kNone, true, kNone, kNone},
    {32, 38, true, E::UnknownRss_ExtractDoc4Portal, kNone, true, E::UnknownRss_ExtractMsgRow, kNone},
};

// List, detail and search codes: the entries named for a code; every other
// code of 50..154 runs none.
struct ShortcutRow {
  int32_t code;
  // One slot per export. The list, search and recomm slots are picked by a pointer to member, so a
  // new export of that kind needs only a new slot here and a thin wrapper at the end.
  E list, pageNo, search, detail, recomm;
  // Zero means there is no fixed count. Any other value replaces the count found, as with code 84,
  // which reports 9.
  int32_t fixedPageNo;  // the export's page count whatever the entry found
};

// The code is the lookup key and stands in one row only; the order of rows carries no meaning. A
// page counter does not imply a list: the search codes 121 and 141 borrow the counters of the
// lists 120 and 140. A code of the range without a row here is still served, only with nothing to
// run.
const ShortcutRow kShortcutRows[] = {
    {53, E::QiyiList_ExtractShortcutList, E::QiyiList_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {55, kNone, kNone, E::SoQiyi_ExtractSearchResultShortcut, kNone, kNone, 0},
    {56, E::TudouMusic_ExtractShortcutList, E::TudouMusic_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {57, E::TudouVariety_ExtractShortcutList, E::TudouVariety_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {58, E::TudouCartoon_ExtractShortcutList, E::Tudou_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {59, E::TudouList_ExtractShortcutList, E::Tudou_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {60, kNone, kNone, kNone, E::AlbumTudou_ExtractDoc4Shortcut, kNone, 0},
    {61, kNone, kNone, E::SoTudou_ExtractSearchResultShortcut, kNone, kNone, 0},
    {65, E::YoukuList_ExtractShortcutList, E::YoukuList_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {66, kNone, kNone, kNone, E::YoukuDetail_ExtractDoc4Shortcut, kNone, 0},
    {67, kNone, kNone, E::SokuSearch_ExtractSearchResultShortcut, kNone, kNone, 0},
    {71, E::SoLetvList_ExtractShortcutList, E::SoLetvList_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {72, kNone, kNone, kNone, E::LetvPtv_ExtractDoc4Shortcut, kNone, 0},
    {73, kNone, kNone, E::SoLetv_ExtractSearchResultShortcut, kNone, kNone, 0},
    {74, E::VerycdTheater_ExtractShortcutList, kNone, kNone, kNone, kNone, 0},
    {75, E::VerycdList_ExtractShortcutList, E::VerycdBase_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {76, kNone, kNone, kNone, kNone, E::VerycdEntries_ExtractRecommShortcut, 0},
    {77, kNone, kNone, E::VerycdSearch_ExtractSearchResultShortcut, kNone, kNone, 0},
    {81, E::Tv189List_ExtractShortcutList, E::Tv189List_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {83, kNone, kNone, E::SearchTv189_ExtractSearchResultShortcut, kNone, kNone, 0},
    {84, E::Dy2018List_ExtractShortcutList, E::Dy2018List_GetShortcutListPageNo, kNone, kNone, kNone, 9},
    {86, kNone, kNone, E::SoDy2018_ExtractSearchResultShortcut, kNone, kNone, 0},
    {87, E::XsoList_ExtractShortcutList, E::XsoList_GetShortcutListPageNo, kNone, kNone, kNone, 9},
    {89, kNone, kNone, E::SearchXso_ExtractSearchResultShortcut, kNone, kNone, 0},
    {90, E::List2345Movie_ExtractShortcutList, E::List2345_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {91, E::List2345Teleplay_ExtractShortcutList, E::List2345_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {93, kNone, kNone, E::Search2345_ExtractSearchResultShortcut, kNone, kNone, 0},
    {94, E::SohuList_ExtractShortcutList, E::SohuList_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {96, kNone, kNone, E::SoTvSohu_ExtractSearchResultShortcut, kNone, kNone, 0},
    {97, E::FunshionList_ExtractShortcutList, E::FunshionList_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {98, kNone, kNone, kNone, E::FunshionSubject_ExtractDoc4Shortcut, E::FunshionSubject_ExtractRecommShortcut, 0},
    {99, kNone, kNone, E::FunshionSearch_ExtractSearchResultShortcut, kNone, kNone, 0},
    {100, E::PptvList_ExtractShortcutList, E::PptvList_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {104, E::MovieDouban_ExtractShortcutList, E::MovieDouban_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {105, kNone, kNone, kNone, E::MovieDoubanSubject_ExtractDoc4Shortcut,
     E::MovieDoubanSubject_ExtractRecommShortcut, 0},
    {106, kNone, kNone, E::MovieDoubanSearch_ExtractSearchResultShortcut, kNone, kNone, 0},
    {120, E::AppBaidu_ExtractShortcutList, E::AppBaidu_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {121, kNone, E::AppBaidu_GetShortcutListPageNo, E::AppBaidu_ExtractSearchResultShortcut, kNone, kNone, 0},
    {122, E::Game7k7kList160_ExtractShortcutList, E::Game7k7kList160_GetShortcutListPageNo, kNone, kNone, kNone,
     0},
    {123, E::Game7k7kList140_ExtractShortcutList, E::Game7k7kList140_GetShortcutListPageNo, kNone, kNone, kNone,
     0},
    {124, kNone, kNone, E::Game7k7k_ExtractSearchResultShortcut, kNone, kNone, 0},
    {130, E::Qidian_ExtractShortcutList, E::Qidian_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {131, kNone, kNone, E::Qidian_ExtractSearchResultShortcut, kNone, kNone, 0},
    {132, E::Zongheng_ExtractShortcutList, E::Zongheng_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {133, kNone, kNone, E::Zongheng_ExtractSearchResultShortcut, kNone, kNone, 0},
    {140, E::Meilishuo_ExtractShortcutList, E::Meilishuo_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {141, kNone, E::Meilishuo_GetShortcutListPageNo, E::Meilishuo_ExtractSearchResultShortcut, kNone, kNone, 0},
    {142, E::Mogujie_ExtractShortcutList, E::Mogujie_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {143, kNone, kNone, E::Mogujie_ExtractSearchResultShortcut, kNone, kNone, 0},
    {144, E::WowTaobao_ExtractShortcutList, E::WowTaobao_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {145, kNone, kNone, E::WowTaobao_ExtractSearchResultShortcut, kNone, kNone, 0},
    {146, E::Huaban_ExtractShortcutList, E::Huaban_GetShortcutListPageNo, kNone, kNone, kNone, 0},
    {147, kNone, kNone, E::Huaban_ExtractSearchResultShortcut, kNone, kNone, 0},
    {150, E::NewsSina_ExtractShortcutList, kNone, kNone, kNone, kNone, 0},
    {152, E::Techweb_ExtractShortcutList, kNone, kNone, kNone, kNone, 0},
    {153, E::Cnbeta_ExtractShortcutList, kNone, kNone, kNone, kNone, 0},
    {154, E::Pconline_ExtractShortcutList, kNone, kNone, kNone, kNone, 0},
};

// A run of codes with both ends included.
struct CodeRange {
  int32_t first, last;
};
// The codes each shortcut export serves (codes of the key table only).
const CodeRange kListCodes[] = {{50, 154}};
// Codes 16 to 24 have no shortcut row, so for them the detail export clears the buffers, leaves
// the caller's record alone and returns true.
const CodeRange kDetailCodes[] = {{16, 24}, {50, 112}};
// Each range has a single code with an entry, namely 76, 98 and 105. Its neighbours are served
// with cleared buffers and no items.
const CodeRange kRecommCodes[] = {{75, 77}, {97, 99}, {104, 106}};

// The array is taken by reference so that its length is deduced; adding a range to a table needs
// no count to be changed elsewhere.
template <size_t N>
bool Serves(const CodeRange (&ranges)[N], int32_t code) {
  for (const CodeRange& r : ranges)
    if (code >= r.first && code <= r.last) return true;
  return false;
}

// Gives nullptr for a code outside 0 to 38, which the callers must test before they read the row.
const FeedRow* FeedRowOf(int32_t code) {
  for (const FeedRow& r : kFeedRows)
    if (code >= r.first && code <= r.last) return &r;
  return nullptr;
}

// Stands in for a missing row, so that ShortcutRowOf can return a reference and its callers need
// no null test. It lives at namespace scope because that reference outlasts the lookup.
const ShortcutRow kNoEntries{-1, kNone, kNone, kNone, kNone, kNone, 0};

const ShortcutRow& ShortcutRowOf(int32_t code) {
  for (const ShortcutRow& r : kShortcutRows)
    if (r.code == code) return r;
  return kNoEntries;
}

// A page the entries can read: none for a missing page.
struct Page {
  // Borrowed, not copied: the caller's page must stay alive while the entries run.
  const char* bytes;
  int length;
  // A null page becomes an empty text of length 0, whatever length came with it, so the entries
  // get a valid pointer.
  Page(const char* p, int32_t n) : bytes(p ? p : ""), length(p ? n : 0) {}
  // What the entry extracts is left in the shared buffers, so its return value is dropped here.
  // Count is for the page counters, where that value is the result.
  void Run(E entry) const { CallSiteEntry(entry, bytes, length); }
  int Count(E entry) const { return CallSiteEntry(entry, bytes, length); }
};

// The length is bounded by the field, so a title that fills it without a terminating zero is not
// read beyond its end. A name made of blanks counts as missing and brings on the second parser.
bool OwnerNameBlank(const PortalDocRecord& r) {
  return TrimPageText(std::string_view(r.Title, strnlen(r.Title, sizeof r.Title))).empty();
}

// Unlike the detail copy below, this one also copies empty texts, so a title the parser did not
// find blanks the caller's.
void CopyPortal(const PortalDocRecord& from, PortalDocRecord& to) {
  std::memcpy(to.Title, from.Title, sizeof to.Title);
  std::memcpy(to.HeadPhotoUrl, from.HeadPhotoUrl, sizeof to.HeadPhotoUrl);
  // For a type other than 0 the whole record is copied. For type 0 only the two texts above and
  // the MicroBlog members listed below are written, and the rest of the caller's record keeps its
  // values.
  if (from.PortalType != 0) {
    std::memcpy(&to, &from, sizeof to);
    return;
  }
  auto& f = from.MicroBlog;
  auto& t = to.MicroBlog;
  std::memcpy(t.Account, f.Account, sizeof t.Account);
  std::memcpy(t.Location, f.Location, sizeof t.Location);
  std::memcpy(t.Descript, f.Descript, sizeof t.Descript);
  t.IssueCount = f.IssueCount;
  t.ReissueCount = f.ReissueCount;
  t.FollowCount = f.FollowCount;
  t.FansCount = f.FansCount;
}

// A text of node 0 replaces the caller's only when it holds one: the detail
// parsers fill only some of the texts.
template <size_t N>
void CopyDetailText(const char (&from)[N], char (&to)[N]) {
  // Both arrays share the size N, so fields of different sizes do not compile. The whole array is
  // copied, which brings the terminating zero along.
  if (from[0] != '\0') std::memcpy(to, from, N);
}

void CopyDetail(const ShortcutDocRecord& from, ShortcutDocRecord& to) {
  CopyDetailText(from.Url, to.Url);
  CopyDetailText(from.Name, to.Name);
  CopyDetailText(from.PhotoUrl, to.PhotoUrl);
  CopyDetailText(from.SubType, to.SubType);
  CopyDetailText(from.Description, to.Description);
  // Body is read as a video only for kind 1. For any other kind the caller gets the common texts
  // and its own Body stays as it was.
  if (from.DocKind != 1) return;
  auto& f = from.Body.Video;
  auto& t = to.Body.Video;
  CopyDetailText(f.szAlias, t.szAlias);
  // Numbers have no empty form to test, so this one, the score and the release year are copied as
  // they are: a zero in node 0 replaces the caller's value, where an empty text would not.
  t.tmReleased = f.tmReleased;
  CopyDetailText(f.szRegion, t.szRegion);
  CopyDetailText(f.szDirector, t.szDirector);
  CopyDetailText(f.szCastOfChar, t.szCastOfChar);
  CopyDetailText(f.szComment, t.szComment);
  t.nScore = f.nScore;
  CopyDetailText(f.szCommentUrl, t.szCommentUrl);
  t.nReleaseYear = f.nReleaseYear;
  CopyDetailText(f.szGeneralType, t.szGeneralType);
}

}  // namespace

// The key is checked first, so a refused call leaves the buffers as they were. After that the
// order matters: clear, parse into the shared record, and copy out only at the end, when the
// second parser has had its turn.
bool IMLParser_ExtractDoc4Portal(const char* key, const char* page, int32_t length, PortalDocRecord* out) {
  const FeedRow* row = FeedRowOf(IMLParser_GetProviderCode(key));
  if (!row || !row->portalServed) return false;
  IMLParser_ClearBuffer();
  // Returns before the copy, since copying the cleared record would wipe the caller's.
  if (row->portal == kNone) return true;
  Page p(page, length);
  PortalDocRecord& staging = Buffers().portal;
  p.Run(row->portal);
  // Both parsers write to the same shared record, so the second adds to or overwrites what the
  // first left there. Only codes 0 and 4 have one.
  if (row->portal2 != kNone && OwnerNameBlank(staging)) p.Run(row->portal2);
  // A null out is allowed; the result then stays in the shared buffers only.
  if (out) CopyPortal(staging, *out);
  return true;
}

bool IMLParser_ExtractMsgRow(const char* key, const char* page, int32_t length) {
  int32_t code = IMLParser_GetProviderCode(key);
  // Codes 50 to 154 are list pages and are handed on to the list export, which clears the buffers
  // itself. Its result can be ignored because it serves by the same ranges. They cannot collide
  // with the feed codes, which end at 38.
  if (Serves(kListCodes, code)) {
    IMLParser_ExtractShortcutList(key, page, length);
    return true;
  }
  const FeedRow* row = FeedRowOf(code);
  if (!row || !row->msgServed) return false;
  IMLParser_ClearBuffer();
  Page p(page, length);
  p.Run(row->msg);
  // The count is reliable here because the buffers were cleared before the first parser ran;
  // otherwise messages of an earlier page could hide that it found none.
  if (row->msg2 != kNone && Buffers().msgCount <= 0) p.Run(row->msg2);
  return true;
}

// True means that the code is served, not that something was found. A code without a detail entry,
// such as 53, returns true with cleared buffers and does not touch out.
bool IMLParser_ExtractDoc4Shortcut(const char* key, const char* page, int32_t length, ShortcutDocRecord* out) {
  int32_t code = IMLParser_GetProviderCode(key);
  if (!Serves(kDetailCodes, code)) return false;
  IMLParser_ClearBuffer();
  E entry = ShortcutRowOf(code).detail;
  if (entry == kNone) return true;
  Page(page, length).Run(entry);
  // A detail page describes one item, taken from the first node of the shared list. Texts the
  // parser left empty do not overwrite the caller's.
  if (out) CopyDetail(Buffers().shortcut[0], *out);
  return true;
}

// Answers for any key: a code without a row, or without a counter, gives 1. Unlike the other
// exports here it does not clear the buffers itself.
int32_t IMLParser_GetShortcutListPageNo(const char* key, const char* page, int32_t length) {
  const ShortcutRow& row = ShortcutRowOf(IMLParser_GetProviderCode(key));
  int32_t n = 1;
  if (row.pageNo != kNone) n = Page(page, length).Count(row.pageNo);
  // Applied after the entry has run, so for codes 84 and 87 the counter is still called and only
  // its number is replaced.
  if (row.fixedPageNo) n = row.fixedPageNo;
  // A counter that reports zero or less is raised to 1, so the caller can rely on at least one
  // page.
  return n < 1 ? 1 : n;
}

namespace {

// The list, search and related-items exports: cleared buffers and the
// code's entry, for the codes the export serves.
bool ExtractShortcuts(const char* key, const char* page, int32_t length, bool (*served)(int32_t),
                      E ShortcutRow::*entry) {
  // The served test comes before the clearing, so an unserved key keeps the earlier results in the
  // buffers.
  int32_t code = IMLParser_GetProviderCode(key);
  if (!served(code)) return false;
  IMLParser_ClearBuffer();
  // The member pointer picks the slot from the code's row. For a served code with an empty slot
  // this passes kNone: the list export on code 55, which has only a search entry, succeeds with
  // empty buffers.
  Page(page, length).Run(ShortcutRowOf(code).*entry);
  return true;
}

// The range tables differ in length, so Serves is a different function for each of them. These
// wrappers give both the one signature that ExtractShortcuts takes.
bool ListServed(int32_t code) { return Serves(kListCodes, code); }
bool RecommServed(int32_t code) { return Serves(kRecommCodes, code); }

}  // namespace

bool IMLParser_ExtractShortcutList(const char* key, const char* page, int32_t length) {
  return ExtractShortcuts(key, page, length, ListServed, &ShortcutRow::list);
}

// Served for far fewer codes than the list and search exports: code 53 is refused here, although
// both of those accept it.
bool IMLParser_ExtractRecommShortcut(const char* key, const char* page, int32_t length) {
  return ExtractShortcuts(key, page, length, RecommServed, &ShortcutRow::recomm);
}

// Uses the list ranges, so a pure list code such as 150 is accepted as well and yields cleared
// buffers, not a refusal.
bool IMLParser_ExtractSearchResultShortcut(const char* key, const char* page, int32_t length) {
  return ExtractShortcuts(key, page, length, ListServed, &ShortcutRow::search);
}
