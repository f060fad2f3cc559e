// Youku's search site: the search result page. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"

using namespace pageparse;

namespace {

// Moves one scan position forward through the result page, from item to item. Each item fills a
// fresh VideoItem: the title, picture and address are read in the extract function, the rest by
// SokuSearch_ReadDetails on the same scan, and AddVideoNode stores it.
constexpr auto kBase = site::Join("http://", site::kSoku);

// Year, category, region, type and description: each only while every
// step before it found its anchors.
void SokuSearch_ReadDetails(Scan& s, VideoItem& it) {
  std::string v;
  Steps st(s);
  if (!st.Seek("li", "class", "base_pub").Text("li", v)) return;
  // Brackets go first, so "(2009)" reaches YearFrom as "2009".
  YearFrom(Trim(Remove(v, {"(", ")"})), it.year);
  if (!st.Seek("li", "class", "base_type").Text("li", v)) return;
  it.t[5] = Trim(Remove(Clean(v), {"<span>", "</span>"}));
  if (!st.Seek("ul", "class", "params").Seek("li", "class", "area").Seek("a").Text("a", v)) return;
  it.t[10] = Clean(v);
  if (!st.Seek("li", "class", "type").Seek("span").Text("span", v)) return;
  it.t[4] = Clean(StripLinks(v));
  if (!st.Seek("div", "class", "intro").Text("div", v)) return;
  it.t[3] = Clean(v);
}

}  // namespace

void SokuSearch_ExtractSearchResultShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  if (!s.Seek("div", "class", "direct")) return;
  // The bound counts items tried, not nodes stored: a skipped item uses up a pass too.
  for (int pass = 0; pass < 16; ++pass) {
    VideoItem it;
    if (!s.Seek("div", "class", "item")) return;
    if (!Steps(s).Seek("li", "class", "p_link")) continue;
    int mark = s.pos;
    if (!s.Attr("a", "title", v)) {
      s.pos = mark;
      continue;
    }
    it.t[0] = Clean(v);
    if (!s.Seek("li", "class", "p_thumb")) {
      s.pos = mark;
      continue;
    }
    mark = s.pos;
    // The picture is optional: a failed read only puts the scan back, while a missing title tag or
    // address drops the item.
    if (s.Attr("img", "src", v))
      it.t[2] = Clean(v);
    else
      s.pos = mark;
    if (!Steps(s).Seek("li", "class", "base_name")) continue;
    if (!Steps(s).Attr("a", "href", v)) continue;
    std::string href = Clean(v);
    if (href.empty()) continue;
    it.t[1] = Absolute(kBase, href);
    // An empty title attribute falls back to this link's text, which can be read here because the
    // scan has just taken its href.
    if (it.t[0].empty()) {
      // The name link's own text.
      mark = s.pos;
      if (!s.Text("a", v)) {
        s.pos = mark;
        continue;
      }
      it.t[0] = Trim(Remove(FromUtf8(v), {"<span class=\"highlight\">", "</span>"}));
      if (it.t[0].empty()) continue;
    }
    SokuSearch_ReadDetails(s, it);
    if (!AddVideoNode(it, "youku.search", 16)) return;
  }
}
