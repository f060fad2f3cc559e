// Douban film subject page: the film's details into node 0, and its
// related films. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/Vekormlparserlib.h"

using namespace pageparse;

namespace {

// The next "pl" span reads label: pos then on the line's value, two bytes
// past the label's end tag. Otherwise pos goes back to back.
bool MovieDoubanSubject_Label(Scan& s, std::string_view label, int back) {
  std::string text;
  if (s.Seek("span", "class", "pl") && s.Text("span", text) && FromUtf8(text) == label) {
    s.Advance(7);  // "/span>" and the byte after it
    return true;
  }
  s.pos = back;
  return false;
}

bool MovieDoubanSubject_Label(Scan& s, std::string_view label) { return MovieDoubanSubject_Label(s, label, s.pos); }

// A name line: the value up to its span's end, links to their texts.
void MovieDoubanSubject_ReadNames(Scan& s, std::string& out) {
  std::string v;
  if (s.Attempt([&] { return s.Text("span", v); })) out = Trim(Remove(StripLinks(Clean(v)), {":"}));
}

// The labelled lines of the "info" block, in their order.
void MovieDoubanSubject_ReadInfo(Scan& s, bool info, VideoItem& it) {
  std::string v;
  if (info && MovieDoubanSubject_Label(s, "导演")) MovieDoubanSubject_ReadNames(s, it.t[9]);
  if (MovieDoubanSubject_Label(s, "编剧")) s.Attempt([&] { return s.Text("span", v); });
  if (MovieDoubanSubject_Label(s, "主演")) MovieDoubanSubject_ReadNames(s, it.t[8]);
  int last = s.pos;  // the region's label goes back to the genres' last mark
  if (MovieDoubanSubject_Label(s, "类型:")) {
    for (int i = 0; i < 4; ++i) {
      last = s.pos;
      if (!Steps(s).Seek("span", "property", "v:genre").Text("span", v)) {
        s.pos = last;
        break;
      }
      std::string genre = Trim(Clean(v));
      if (i == 0)
        it.t[4] = genre;
      else
        it.t[4] += " / " + genre;
    }
  }
  if (MovieDoubanSubject_Label(s, "制片国家/地区:", last)) {
    int mark = s.pos;
    if (s.Seek("br"))
      it.t[10] = Clean(CutAtAnyChar(s.Bytes(mark, s.pos).substr(0, 127), "<"));
    else
      s.pos = mark;
  }
}

}  // namespace

void MovieDoubanSubject_ExtractDoc4Shortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("span", "property", "v:itemreviewed")) return;
  VideoItem it;
  std::string v;
  int start = s.pos;
  if (s.Text("span", v)) it.t[0] = Clean(v);
  s.pos = start;
  if (Steps(s).Seek("span", "class", "year").Text("span", v)) YearFrom(Trim(Remove(FromUtf8(v), {"(", ")"})), it.year);
  if (Steps(s).Seek("div", "id", "mainpic").Attr("img", "src", v)) it.t[2] = Clean(v);
  bool info = s.Attempt([&] { return s.Seek("div", "id", "info"); });
  MovieDoubanSubject_ReadInfo(s, info, it);
  if (Steps(s).Seek("strong", "class", "ll rating_num").Text("strong", v)) ScoreFrom(FromUtf8(v), it.score);
  s.pos = start;
  if (Steps(s).Seek("div", "class", "related_info").Seek("span", "property", "v:summary").Text("span", v))
    it.t[3] = Trim(ReplaceAll(StripLinks(Clean(v)), "<br/>", " "));
  PutDetailNode(it, "douban.detail");
}

void MovieDoubanSubject_ExtractRecommShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  if (!s.Seek("div", "class", "block5 subject_show knnlike")) return;
  for (int i = 0; i < 10; ++i) {
    VideoItem it;
    if (!s.Seek("dl")) return;
    int mark = s.pos;
    if (!s.Attr("a", "href", v)) {
      s.pos = mark;
      continue;
    }
    it.t[1] = Clean(v);
    s.pos = mark;
    if (!s.Attr("img", "src", v) || !s.Seek("dd")) {
      s.pos = mark;
      continue;
    }
    it.t[2] = Clean(v);
    if (!Steps(s).Seek("a").Text("a", v)) continue;
    it.t[0] = Clean(v);
    AddVideoNode(it, "douban.detail", 10);
  }
}
