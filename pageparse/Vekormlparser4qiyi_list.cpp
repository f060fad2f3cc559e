// Qiyi category list page: its page count and its items. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"

using namespace pageparse;

// The result is the largest number among the pager's data-key values, and 1 when the pager block
// is missing, so a caller has at least one page. Keys 1, 2, 3, dotdown, 40, down give 40.
int QiyiList_GetShortcutListPageNo(const char* page, int length) {
  Scan s(page, length);
  std::string block;
  if (!s.Seek("div", "class", "page") || !s.Text("div", block)) return 1;
  int best = 1;
  std::string key;
  Scan b(block);
  // A dotdown link uses up one of the 19 passes like a numbered link does.
  for (int i = 0; i < 19; ++i) {
    if (!b.Attr("a", "data-key", key)) break;
    if (key == "dotdown") continue;
    if (key == "up" || key == "down") break;
    KeepLarger(key, best);
  }
  // A second scan starts at the block's beginning again, because the span may stand before the
  // links that b has already passed.
  Scan first(block);
  if (!first.Attr("span", "data-key", key)) return best;
  KeepLarger(key, best);
  return best;
}

// A missing list item ends the page, while an item lacking its link or its picture title is
// skipped and still uses up a pass.
void QiyiList_ExtractShortcutList(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  for (int pass = 0; pass < 20; ++pass) {
    VideoItem it;
    if (!s.Seek("li", "class", "j-listanim")) return;
    if (!Steps(s).Attr("a", "href", v)) continue;
    it.t[1] = Clean(v);
    int mark = s.pos;
    if (s.Attr("img", "src", v)) it.t[2] = Clean(v);
    s.pos = mark;  // the title is on the same picture
    if (!s.Attr("img", "title", v)) {
      s.pos = mark;
      continue;
    }
    it.t[0] = Clean(v);
    // Actors, then the second information line only after an actors line.
    mark = s.pos;
    if (!s.Seek("p", "class", "s1")) {
      s.pos = mark;
    } else {
      if (s.Text("p", v))
        it.t[8] = Trim(Remove(JoinLinks(Clean(v)), {"主演： /", "主演："}));
      else
        s.pos = mark;
      if (Steps(s).Seek("p", "class", "s1").Text("p", v)) it.t[7] = JoinLinks(Clean(v));
    }
    mark = s.pos;
    if (s.Seek("p", "class", "dafen2")) {
      // The position returns to just behind the dafen2 tag whether or not a score was read, so the
      // next item is sought from the same place.
      int rating = s.pos;
      if (s.Seek("strong", "class", "fred") && s.Text("strong", v))
        ScoreFrom(Trim(Remove(FromUtf8(v), {"<span>", "</span>"})), it.score);
      s.pos = rating;
    } else {
      s.pos = mark;
    }
    if (!AddVideoNode(it, "qiyi.list", 20)) return;
  }
}
