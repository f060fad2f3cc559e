// Youku category list page: its page count and its items. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"

using namespace pageparse;

// The links are read from a copy of the pages block, at most 19 of them, and the first miss ends
// the loop. The largest number wins, so their order does not matter; without a block or a number
// the count is 1.
int YoukuList_GetShortcutListPageNo(const char* page, int length) {
  Scan s(page, length);
  std::string block, v;
  if (!s.Seek("ul", "class", "pages") || !s.Text("ul", block)) return 1;
  int best = 1;
  Scan b(block);
  for (int i = 0; i < 19; ++i) {
    if (!b.Seek("a") || !b.Text("a", v)) break;
    KeepLarger(v, best);
  }
  return best;
}

void YoukuList_ExtractShortcutList(const char* page, int length) {
  // Cleared before the container is sought: a page without it gives no node.
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  if (!s.Seek("div", "class", "items")) return;
  for (int pass = 0; pass < 20; ++pass) {
    VideoItem it;
    if (!s.Seek("ul", "class", "p pv")) return;
    // The picture is required here: an item without one is skipped, yet still uses up a pass.
    if (!Steps(s).Attr("img", "src", v)) continue;
    it.t[2] = Clean(v);
    if (!s.Attrs("a", "title", it.t[0], "href", it.t[1])) continue;
    it.t[0] = Clean(it.t[0]);
    it.t[1] = Clean(it.t[1]);
    if (it.t[0].empty() || it.t[1].empty()) continue;
    // The actors are optional. On a miss the position returns to just after the link, so the next
    // pass starts there whatever the failed search did to it.
    int mark = s.pos;
    if (!s.Seek("li", "class", "p_actor"))
      s.pos = mark;
    else if (Steps(s).Seek("span").Text("span", v))
      it.t[8] = Trim(StripLinks(FromUtf8(v)));
    if (!AddVideoNode(it, "youku.list", 20)) return;
  }
}
