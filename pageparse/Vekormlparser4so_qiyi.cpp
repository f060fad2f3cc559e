// Qiyi search result page. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"

using namespace pageparse;

namespace {

// Counted in bytes: a fragment of 2048 is still used, one of 2049 is dropped.
constexpr int kActorsFragmentLimit = 2048;

// Actors and description after the item's year; both optional.
void SoQiyi_ReadCast(Scan& s, VideoItem& it) {
  std::string v;
  int mark = s.pos;
  // Without this span the search goes on from the year, and the next span end serves as the start
  // of the actors.
  if (!s.Seek("span", "class", "ni_txt")) s.pos = mark;
  if (!s.SkipToEnd("span")) {
    s.pos = mark;
    return;
  }
  s.Advance(6);  // the rest of "</span>"
  mark = s.pos;
  if (!s.Seek("div")) {
    s.pos = mark;
  } else {
    // The actors have no element of their own here, so everything up to and including the next div
    // tag is taken and its markup stripped.
    std::string_view fragment = s.Bytes(mark, s.pos);
    if (static_cast<int>(fragment.size()) > kActorsFragmentLimit)
      s.pos = mark;
    else
      it.t[8] = Trim(StripLinks(Clean(fragment)));
  }
  mark = s.pos;
  if (!s.Seek("div", "id", "j-descMini-0")) {
    s.pos = mark;
    return;
  }
  bool ended = s.Text("div", v);
  it.t[3] = Clean(v);
  // A description without an end tag is still stored, but the position returns to before it so
  // that following results are not passed over.
  if (!ended) s.pos = mark;
}

}  // namespace

void SoQiyi_ExtractSearchResultShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  for (int pass = 0; pass < 16; ++pass) {
    VideoItem it;
    if (!s.Seek("div", "class", "recom")) return;
    if (!Steps(s).Attr("a", "href", v)) continue;
    it.t[1] = Clean(v);
    int mark = s.pos;
    if (s.Attr("img", "src", v)) it.t[2] = Clean(v);
    // Address and title of the picture are each read from the same mark, so their order does not
    // matter.
    s.pos = mark;
    if (!s.Attr("img", "title", v)) {
      s.pos = mark;
      continue;
    }
    it.t[0] = Clean(v);
    mark = s.pos;
    if (!s.Seek("div", "class", "all_box")) s.pos = mark;
    // The category is required.
    if (!Steps(s).Seek("em").Text("em", v)) continue;
    it.t[5] = Clean(v);
    // A date such as "2010-05-01" is cut to "2010".
    if (Steps(s).Seek("a").Text("a", v)) YearFrom(Clean(v).substr(0, 4), it.year);
    SoQiyi_ReadCast(s, it);
    if (!AddVideoNode(it, "qiyi.search", 16)) return;
  }
}
