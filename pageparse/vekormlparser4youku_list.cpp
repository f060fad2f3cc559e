// Youku category list page: its page count and its items. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"

using namespace pageparse;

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
    int mark = s.pos;
    if (!s.Attr("img", "src", v)) {
      s.pos = mark;
      continue;
    }
    it.t[2] = Clean(v);
    mark = s.pos;
    if (!s.Attr("a", "title", v)) {
      s.pos = mark;
      continue;
    }
    it.t[0] = Clean(v);
    if (it.t[0].empty()) continue;
    s.pos = mark;  // the address is on the same link
    if (!s.Attr("a", "href", v)) {
      s.pos = mark;
      continue;
    }
    it.t[1] = Clean(v);
    if (it.t[1].empty()) continue;
    mark = s.pos;
    if (!s.Seek("li", "class", "p_actor"))
      s.pos = mark;
    else if (Steps(s).Seek("span").Text("span", v))
      it.t[8] = Trim(StripLinks(FromUtf8(v)));
    if (!AddVideoNode(it, "youku.list", 20)) return;
  }
}
