// Tudou channel list pages: the shared page count, the showcase list, the
// album list and the two page kinds that reuse them. GBK site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/Vekormlparserlib.h"

using namespace pageparse;

namespace {

// Bounds the passes of both list loops, the nodes they may add and the range that is restamped, 0
// to 24.
constexpr int kListLimit = 25;

// One optional labelled field of an album item.
bool TudouList_ReadField(Scan& s, std::string_view tag, std::string_view cls, std::string& out) {
  return s.Attempt([&] { return s.Seek(tag, "class", cls) && s.Text(tag, out); });
}

// Each field is optional and is stored only when its read succeeds, so a missing one keeps the
// default of the item. The slots end up in the record as t[3] description, t[4] subtype, t[7]
// comment, t[8] cast, t[9] director and t[10] region.
void TudouList_ReadExtras(Scan& s, VideoItem& it) {
  std::string v;
  if (s.Attempt([&] { return s.Seek("ul", "class", "info") && s.Seek("li", "class", "desc") && s.Text("li", v); }))
    it.t[7] = Trim(v);
  if (TudouList_ReadField(s, "li", "cast", v)) it.t[8] = DecodeEntities(Trim(StripLinks(v)));
  if (TudouList_ReadField(s, "span", "ext_area", v)) it.t[10] = Trim(Remove(v, {"地区:"}));
  if (TudouList_ReadField(s, "span", "ext_cast", v)) it.t[9] = DecodeEntities(Trim(Remove(StripLinks(v), {"导演:"})));
  if (TudouList_ReadField(s, "span", "ext_date", v)) YearFrom(Trim(Remove(v, {"年代:"})), it.year);
  if (TudouList_ReadField(s, "span", "ext_type", v)) it.t[4] = Trim(Remove(v, {"类型:"}));
  if (TudouList_ReadField(s, "p", "ext_intro", v)) it.t[3] = DecodeEntities(Trim(v));
}

}  // namespace

// Starts at 1 and adds one for each list item, up to 20: six items give 7, nineteen or more give
// 20. A page without the navigation list gives 1.
int Tudou_GetShortcutListPageNo(const char* page, int length) {
  Scan s(page, length);
  std::string block;
  if (!s.Seek("div", "class", "page_nav") || !s.Seek("ul") || !s.Text("ul", block)) return 1;
  int pages = 1;
  // A scan of its own over the list's text, so that items elsewhere on the page are not counted.
  Scan b(block);
  while (b.Seek("li"))
    if (++pages >= 20) break;
  return pages;
}

int TudouMusic_GetShortcutListPageNo(const char* page, int length) { return Tudou_GetShortcutListPageNo(page, length); }

int TudouVariety_GetShortcutListPageNo(const char* page, int length) {
  return Tudou_GetShortcutListPageNo(page, length);
}

void TudouMusic_ExtractShortcutList(const char* page, int length) {
  // Cleared before the container is sought: a page without it gives no node.
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  if (!s.Seek("div", "class", "showcase")) return;
  // Counts passes, not nodes: a picture block without a usable caption link uses up a pass, so
  // fewer than 25 nodes can result. The container only sets where the scan begins.
  for (int pass = 0; pass < kListLimit; ++pass) {
    VideoItem it;
    if (!s.Seek("div", "class", "pic")) return;
    // The picture is optional here. When it has no address the scan goes back, so the caption is
    // sought from the same place.
    int mark = s.pos;
    if (s.Attr("img", "src", v))
      it.t[2] = Trim(v);
    else
      s.pos = mark;
    if (!Steps(s).Seek("h6", "class", "caption") || !s.Attrs("a", "title", it.t[0], "href", it.t[1])) continue;
    it.t[0] = DecodeEntities(Trim(it.t[0]));
    it.t[1] = Trim(it.t[1]);
    if (!AddVideoNode(it, "tudou.music", kListLimit)) return;
  }
}

void TudouList_ExtractShortcutList(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  for (int pass = 0; pass < kListLimit; ++pass) {
    VideoItem it;
    if (!s.Seek("div", "class", "pack pack_album")) return;
    // Unlike in the showcase, an album without a picture address is skipped.
    if (!Steps(s).Attr("img", "src", v)) continue;
    it.t[2] = Trim(v);
    // Title and address are both sought from this mark: the title from the caption's link, the
    // address from the first link with an href, which may be a different one.
    int mark = s.pos;
    if (!s.Seek("h6", "class", "caption") || !s.Attr("a", "title", v)) {
      s.pos = mark;
      continue;
    }
    it.t[0] = Trim(v);
    s.pos = mark;  // the address is read from just after the picture
    if (!s.Attr("a", "href", v)) {
      s.pos = mark;
      continue;
    }
    it.t[1] = Trim(v);
    TudouList_ReadExtras(s, it);
    if (!AddVideoNode(it, "tudou.list", kListLimit)) return;
  }
}

void TudouVariety_ExtractShortcutList(const char* page, int length) {
  TudouMusic_ExtractShortcutList(page, length);
  // Has to follow the extraction, which stamps its nodes "tudou.music". The range is fixed and
  // does not depend on how many nodes were found.
  Restamp("tudou.variety", 0, kListLimit - 1);
}

void TudouCartoon_ExtractShortcutList(const char* page, int length) {
  TudouList_ExtractShortcutList(page, length);
  // Replaces the "tudou.list" stamp that the shared extraction has just written.
  Restamp("tudou.cartoon", 0, kListLimit - 1);
}
