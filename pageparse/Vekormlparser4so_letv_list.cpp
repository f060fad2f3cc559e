// Letv list page: its page count and its videos. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/Vekormlparserlib.h"

using namespace pageparse;

int SoLetvList_GetShortcutListPageNo(const char* page, int length) {
  Scan s(page, length);
  std::string block, v;
  if (!s.Seek("div", "class", "page") || !s.Text("div", block)) return 1;
  int best = 1;
  Scan links(block);
  for (int i = 0; i < 19; ++i) {
    if (!links.Seek("a") || !links.Text("a", v)) break;
    KeepLarger(v, best);
  }
  return best;
}

namespace {

// Actors from the video's second "dd", then its rating; a missing "dd"
// skips the rating too.
void SoLetvList_ReadDetails(Scan& s, VideoItem& it) {
  std::string v;
  if (!Steps(s).Seek("dd").Seek("dd")) return;
  if (s.Attempt([&] { return s.Text("dd", v); })) {
    std::string actors = StripLinks(Remove(Clean(v), {"主演："}));
    it.t[8] = Trim(ReplaceAll(Remove(actors, {"\r", "\t"}), "\n", " "));
  }
  if (Steps(s).Seek("span", "class", "sorce2").Text("span", v))
    ScoreFrom(Trim(Remove(FromUtf8(v), {"<i>", "</i>"})), it.score);
}

}  // namespace

void SoLetvList_ExtractShortcutList(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  for (int i = 0; i < 15; ++i) {
    VideoItem it;
    if (!s.Seek("dl", "class", "m_dl")) return;
    int mark = s.pos;
    if (!s.Attrs("a", "title", it.t[0], "href", it.t[1])) continue;
    s.pos = mark;  // the picture is read from the item's start too
    if (!Steps(s).Attr("img", "src", v)) continue;
    it.t[0] = Clean(it.t[0]);
    it.t[1] = Clean(it.t[1]);
    it.t[2] = Clean(v);
    SoLetvList_ReadDetails(s, it);
    if (!AddVideoNode(it, "letv.list", 15)) return;
  }
}
