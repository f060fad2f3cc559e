// Douban film tag list page: its page count and its films. UTF-8 site.
#include "pageparse/Vekormlparser4movie_douban.h"

#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"

using namespace pageparse;

int MovieDouban_GetShortcutListPageNo(const char* page, int length) {
  Scan s(page, length);
  std::string block, v;
  // Later searches run on the text of this block alone, so links and spans elsewhere on the page
  // cannot count as page numbers.
  if (!s.Seek("div", "class", "paginator") || !s.Text("div", block)) return 1;
  int best = 1;
  Scan links(block);
  for (int i = 0; i < 19; ++i) {
    if (!links.Seek("a") || !links.Text("a", v)) break;
    KeepLarger(v, best);
  }
  // A second scan starts again at the block's beginning, because the link scan has moved past it.
  // The span may hold a number that no link has: "<span>12</span><a>2</a>" gives 2 from the link
  // and then 12 from the span.
  Scan current(block);
  if (!current.Seek("span") || !current.Text("span", v)) return best;
  KeepLarger(v, best);
  return best;
}

namespace {

// Picture, synopsis and rating after the film's link; a miss goes back to
// the last mark and ends the film's reading.
void MovieDouban_ReadDetails(Scan& s, int mark, VideoItem& it) {
  std::string v;
  if (!s.Attr("img", "src", v)) {
    s.pos = mark;
    return;
  }
  it.t[2] = Clean(v);
  if (!Steps(s).Seek("p", "class", "pl").Text("p", v)) return;
  it.t[3] = Clean(v);
  if (Steps(s).Seek("span", "class", "rating_nums").Text("span", v)) ScoreFrom(Clean(v), it.score);
}

}  // namespace

void MovieDouban_ReadFilms(const char* page, int length, bool separated, std::string_view key) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string title, href;
  if (!s.Seek("p", "class", "ul first")) return;
  for (int i = 0; i < 20; ++i) {
    VideoItem it;
    if (separated && i > 0 && !s.Seek("p", "class", "ul")) return;
    int mark = s.pos;
    if (!s.Seek("a", "class", "nbg")) return;
    // The search above only tells whether another film link follows. Without going back, Attrs
    // would start after that tag and miss its title and href.
    s.pos = mark;
    if (!s.Attrs("a", "title", title, "href", href)) continue;
    it.t[0] = Clean(title);
    it.t[1] = Clean(href);
    MovieDouban_ReadDetails(s, mark, it);
    if (!AddVideoNode(it, key, 20)) return;
  }
}

void MovieDouban_ExtractShortcutList(const char* page, int length) {
  MovieDouban_ReadFilms(page, length, true, "douban.list");
}
