// PPTV video list page. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"

using namespace pageparse;

namespace {

// The rating sits after the fourth "name" element, up to the next span end.
void PptvList_ReadScore(Scan& s, VideoItem& it) {
  int mark = s.pos;
  std::string v;
  if (s.Seek("dd", "class", "name") && s.Seek("dd", "class", "name") && s.Seek("dd", "class", "name") &&
      s.Text("span", v))
    ScoreFrom(Remove(Clean(v), {"分"}), it.score);
  s.pos = mark;
}

}  // namespace

int PptvList_GetShortcutListPageNo(const char*, int) { return 9; }

void PptvList_ExtractShortcutList(const char* page, int length) {
  // Cleared before the container is sought: a page without it gives no node.
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  if (!s.Seek("div", "class", "img_txt")) return;
  for (int i = 0; i < 25; ++i) {
    VideoItem it;
    if (!s.Seek("dt")) return;
    if (!s.Attrs("a", "href", it.t[1], "title", it.t[0])) continue;
    it.t[1] = Clean(it.t[1]);
    it.t[0] = Clean(it.t[0]);
    if (Steps(s).Attr("img", "src", v)) it.t[2] = Clean(v);
    if (Steps(s).Seek("dd", "class", "name").Text("dd", v)) it.t[8] = Remove(JoinLinks(Clean(v)), {"演员："});
    PptvList_ReadScore(s, it);
    if (!AddVideoNode(it, "pptv.list", 25)) return;
  }
}
