// The per-site parser entries that the extraction exports dispatch to by
// provider code. Each takes the page and its length and reads only bytes
// 0..length-1; the fill entries write the result buffers through the
// fillers (buffers.h), the page-count entries return a page count (0 or
// less for none). One list gives their names, result types and what each
// returns until the site's parser is built: an entry without a parser
// reads nothing.
#pragma once

#include <cstdint>

// X(name, result type, result without a parser)
#define PAGEPARSE_SITE_ENTRIES(X) \
  X(TSina_ExtractDoc4Portal, void, 0) \
  X(TSina_ExtractDoc4Portal2, void, 0) \
  X(THexun_ExtractDoc4Portal, void, 0) \
  X(TSohu_ExtractDoc4Portal, void, 0) \
  X(TiebaBaiduI_ExtractDoc4Portal, void, 0) \
  X(TQq_ExtractDoc4Portal, void, 0) \
  X(TQq_ExtractDoc4Portal2, void, 0) \
  X(TDouban_ExtractDoc4Portal, void, 0) \
  X(UnknownRss_ExtractDoc4Portal, void, 0) \
  X(TSina_ExtractMsgRow, void, 0) \
  X(TSina_ExtractMsgRow2, void, 0) \
  X(THexun_ExtractMsgRow, void, 0) \
  X(TSohu_ExtractMsgRow, void, 0) \
  X(TiebaBaiduI_ExtractMsgRow, void, 0) \
  X(TQq_ExtractMsgRow, void, 0) \
  X(TQq_ExtractMsgRow2, void, 0) \
  X(TDouban_ExtractMsgRow, void, 0) \
  X(UnknownRss_ExtractMsgRow, void, 0) \
  X(QiyiList_ExtractShortcutList, void, 0) \
  X(TudouMusic_ExtractShortcutList, void, 0) \
  X(TudouVariety_ExtractShortcutList, void, 0) \
  X(TudouCartoon_ExtractShortcutList, void, 0) \
  X(TudouList_ExtractShortcutList, void, 0) \
  X(YoukuList_ExtractShortcutList, void, 0) \
  X(SoLetvList_ExtractShortcutList, void, 0) \
  X(VerycdTheater_ExtractShortcutList, void, 0) \
  X(VerycdList_ExtractShortcutList, void, 0) \
  X(Tv189List_ExtractShortcutList, void, 0) \
  X(Dy2018List_ExtractShortcutList, void, 0) \
  X(XsoList_ExtractShortcutList, void, 0) \
  X(List2345Movie_ExtractShortcutList, void, 0) \
  X(List2345Teleplay_ExtractShortcutList, void, 0) \
  X(SohuList_ExtractShortcutList, void, 0) \
  X(FunshionList_ExtractShortcutList, void, 0) \
  X(PptvList_ExtractShortcutList, void, 0) \
  X(MovieDouban_ExtractShortcutList, void, 0) \
  X(AppBaidu_ExtractShortcutList, void, 0) \
  X(Game7k7kList160_ExtractShortcutList, void, 0) \
  X(Game7k7kList140_ExtractShortcutList, void, 0) \
  X(Qidian_ExtractShortcutList, void, 0) \
  X(Zongheng_ExtractShortcutList, void, 0) \
  X(Meilishuo_ExtractShortcutList, void, 0) \
  X(Mogujie_ExtractShortcutList, void, 0) \
  X(WowTaobao_ExtractShortcutList, void, 0) \
  X(Huaban_ExtractShortcutList, void, 0) \
  X(NewsSina_ExtractShortcutList, void, 0) \
  X(Techweb_ExtractShortcutList, void, 0) \
  X(Cnbeta_ExtractShortcutList, void, 0) \
  X(Pconline_ExtractShortcutList, void, 0) \
  X(SoQiyi_ExtractSearchResultShortcut, void, 0) \
  X(SoTudou_ExtractSearchResultShortcut, void, 0) \
  X(SokuSearch_ExtractSearchResultShortcut, void, 0) \
  X(SoLetv_ExtractSearchResultShortcut, void, 0) \
  X(VerycdSearch_ExtractSearchResultShortcut, void, 0) \
  X(SearchTv189_ExtractSearchResultShortcut, void, 0) \
  X(SoDy2018_ExtractSearchResultShortcut, void, 0) \
  X(SearchXso_ExtractSearchResultShortcut, void, 0) \
  X(Search2345_ExtractSearchResultShortcut, void, 0) \
  X(SoTvSohu_ExtractSearchResultShortcut, void, 0) \
  X(FunshionSearch_ExtractSearchResultShortcut, void, 0) \
  X(MovieDoubanSearch_ExtractSearchResultShortcut, void, 0) \
  X(AppBaidu_ExtractSearchResultShortcut, void, 0) \
  X(Game7k7k_ExtractSearchResultShortcut, void, 0) \
  X(Qidian_ExtractSearchResultShortcut, void, 0) \
  X(Zongheng_ExtractSearchResultShortcut, void, 0) \
  X(Meilishuo_ExtractSearchResultShortcut, void, 0) \
  X(Mogujie_ExtractSearchResultShortcut, void, 0) \
  X(WowTaobao_ExtractSearchResultShortcut, void, 0) \
  X(Huaban_ExtractSearchResultShortcut, void, 0) \
  X(AlbumTudou_ExtractDoc4Shortcut, void, 0) \
  X(YoukuDetail_ExtractDoc4Shortcut, void, 0) \
  X(LetvPtv_ExtractDoc4Shortcut, void, 0) \
  X(FunshionSubject_ExtractDoc4Shortcut, void, 0) \
  X(MovieDoubanSubject_ExtractDoc4Shortcut, void, 0) \
  X(VerycdEntries_ExtractRecommShortcut, void, 0) \
  X(FunshionSubject_ExtractRecommShortcut, void, 0) \
  X(MovieDoubanSubject_ExtractRecommShortcut, void, 0) \
  X(QiyiList_GetShortcutListPageNo, int, 0) \
  X(TudouMusic_GetShortcutListPageNo, int, 0) \
  X(TudouVariety_GetShortcutListPageNo, int, 0) \
  X(Tudou_GetShortcutListPageNo, int, 0) \
  X(YoukuList_GetShortcutListPageNo, int, 0) \
  X(SoLetvList_GetShortcutListPageNo, int, 0) \
  X(VerycdBase_GetShortcutListPageNo, int, 0) \
  X(Tv189List_GetShortcutListPageNo, int, 0) \
  X(Dy2018List_GetShortcutListPageNo, int, 0) \
  X(XsoList_GetShortcutListPageNo, int, 0) \
  X(List2345_GetShortcutListPageNo, int, 0) \
  X(SohuList_GetShortcutListPageNo, int, 1) \
  X(FunshionList_GetShortcutListPageNo, int, 0) \
  X(PptvList_GetShortcutListPageNo, int, 9) \
  X(MovieDouban_GetShortcutListPageNo, int, 0) \
  X(AppBaidu_GetShortcutListPageNo, int, 0) \
  X(Game7k7kList160_GetShortcutListPageNo, int, 8) \
  X(Game7k7kList140_GetShortcutListPageNo, int, 8) \
  X(Qidian_GetShortcutListPageNo, int, 1) \
  X(Zongheng_GetShortcutListPageNo, int, 1) \
  X(Meilishuo_GetShortcutListPageNo, int, 1) \
  X(Mogujie_GetShortcutListPageNo, int, 1) \
  X(WowTaobao_GetShortcutListPageNo, int, 1) \
  X(Huaban_GetShortcutListPageNo, int, 1)

#define PAGEPARSE_DECLARE_ENTRY(name, R, none) R name(const char* page, int length);
PAGEPARSE_SITE_ENTRIES(PAGEPARSE_DECLARE_ENTRY)
#undef PAGEPARSE_DECLARE_ENTRY

namespace pageparse {

enum class SiteEntry : int16_t {
  kNone,
#define PAGEPARSE_ENTRY_ID(name, R, none) name,
  PAGEPARSE_SITE_ENTRIES(PAGEPARSE_ENTRY_ID)
#undef PAGEPARSE_ENTRY_ID
  kCount
};

const char* SiteEntryName(SiteEntry entry);
// Runs the entry (through the hook when one is set); 0 for kNone and for
// the fill entries.
int CallSiteEntry(SiteEntry entry, const char* page, int length);

// Test seam: while a hook is set, every call of an entry goes to it instead.
using SiteEntryHook = int (*)(SiteEntry entry, const char* page, int length);
void SetSiteEntryHook(SiteEntryHook hook);

}  // namespace pageparse
