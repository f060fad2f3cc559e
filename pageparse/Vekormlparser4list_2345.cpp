// 2345 video portal: the movie and teleplay lists with their shared page
// count. GBK site.
#include "common/gbktext.h"
#include "common/valuetext.h"
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"

using namespace pageparse;

namespace {

constexpr auto kMovieBase = site::Join("http://", site::k2345Movie);
constexpr auto kTeleplayBase = site::Join("http://", site::k2345Teleplay);

bool Holds(std::string_view text, std::string_view word) { return zv::GbkFind(text, word) != std::string_view::npos; }

// The "title" of the next tag named tag, read only when one of class cls
// follows.
bool List2345_ReadIntro(Scan& s, std::string_view tag, std::string& out) {
  int mark = s.pos;
  bool present = s.Seek(tag, "class", "intro");
  s.pos = mark;
  return present && Steps(s).Attr(tag, "title", out);
}

}  // namespace

int List2345_GetShortcutListPageNo(const char* page, int length) {
  Scan s(page, length);
  if (!s.Seek("div", "class", "page")) return 1;
  int result = 1;
  std::string v;
  for (int i = 0; i < 10; ++i) {
    if (!Steps(s).Seek("a").Text("a", v)) continue;
    std::string text = Trim(v);
    if (Holds(text, "首页") || Holds(text, "上一页")) continue;
    if (Holds(text, "下一页") || Holds(text, "尾页")) return result >= 6 ? 9 : result;
    int32_t n = 0;
    if (zv::TryStrictInt32(text, n)) result = n;
  }
  return result;
}

void List2345Movie_ExtractShortcutList(const char* page, int length) {
  // Cleared before the container is sought: a page without it gives no node.
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  if (!s.Seek("div", "class", "section update_film")) return;
  for (int i = 0; i < 26; ++i) {
    VideoItem it;
    if (!s.Seek("li")) return;
    if (!Steps(s).Attr("a", "href", v)) continue;
    it.t[1] = Absolute(kMovieBase, Trim(v));
    if (Steps(s).Attr("img", "src", v)) it.t[2] = Trim(v);
    if (Steps(s).Seek("dd", "class", "film_name").Seek("i").Text("i", v)) ScoreFrom(v, it.score);
    int mark = s.pos;
    if (!s.Attr("a", "title", v)) {
      s.pos = mark;
      continue;
    }
    it.t[0] = Trim(v);
    if (it.t[0].empty()) continue;
    // The year follows the title link inside its line.
    s.pos = mark;
    if (s.SkipToEnd("a") && s.Text("dd", v))
      YearFrom(Trim(Remove(v, {"/a>"})), it.year);
    else
      s.pos = mark;
    Steps(s).Seek("dd", "class", "actor").Text("dd", v);  // passed over
    if (List2345_ReadIntro(s, "dd", v)) it.t[3] = Trim(v);
    if (!AddVideoNode(it, "2345.list.movie", 26)) return;
  }
}

void List2345Teleplay_ExtractShortcutList(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  if (!s.Seek("div", "class", "right_box right_box2")) return;
  for (int i = 0; i < 26; ++i) {
    VideoItem it;
    if (!s.Seek("li")) return;
    if (Steps(s).Attr("img", "src", v)) it.t[2] = Trim(v);
    if (!Steps(s).Seek("div", "class", "name")) continue;
    int mark = s.pos;
    if (!s.Attr("a", "href", v)) {
      s.pos = mark;
      continue;
    }
    it.t[1] = Absolute(kTeleplayBase, Trim(v));
    s.pos = mark;  // the title is that link's text
    if (!s.Seek("a") || !s.Text("a", v)) {
      s.pos = mark;
      continue;
    }
    it.t[0] = Trim(v);
    if (it.t[0].empty()) continue;
    Steps(s).Seek("p", "class", "player").Text("p", v);  // passed over
    if (List2345_ReadIntro(s, "p", v)) it.t[3] = Trim(v);
    if (!AddVideoNode(it, "2345.list.teleplay", 20)) return;
  }
}
