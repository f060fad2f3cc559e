// Funshion subject page: the video's details into node 0, and its related
// videos. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "platform/gbk.h"

using namespace pageparse;

namespace {

// The next "c n" line's text, links to their texts; a missing line goes
// back to where the step began, a missing end to just after the line's tag.
bool FunshionSubject_ReadLine(Scan& s, std::string_view cls, std::string& out) {
  int start = s.pos;
  if (!s.Seek("li", "class", cls)) {
    s.pos = start;
    return false;
  }
  int after = s.pos;
  std::string v;
  if (!s.Text("li", v)) {
    s.pos = after;
    return false;
  }
  out = StripLinks(Clean(v));
  return true;
}

// "首映：" line: a date, a blank and the region in brackets.
void FunshionSubject_ReadPremiere(std::string_view line, VideoItem& it) {
  std::string p = Trim(Remove(line, {"首映："}));
  size_t blank = p.find(' ');
  if (blank != std::string::npos && blank >= 4) {
    YearFrom(Trim(p.substr(0, 4)), it.year);
    // The closing bracket goes, a whole character also when it is a wide one.
    std::string region = p.substr(blank);
    region.resize(plat::GbkCutLength(region, region.size() - 1));
    it.t[10] = Trim(region);
  } else {
    it.t[10] = Trim(p);
  }
}

// One related video: picture, address and title of its first link.
bool FunshionSubject_AddRelated(Scan& s) {
  VideoItem it;
  std::string v;
  if (!Steps(s).Seek("li")) return true;
  if (!Steps(s).Attr("img", "_lazysrc", v)) return true;
  it.t[2] = Clean(v);
  if (!s.Attrs("a", "href", it.t[1], "title", it.t[0])) return true;
  it.t[1] = Clean(it.t[1]);
  it.t[0] = Clean(it.t[0]);
  return AddVideoNode(it, "funshion.detail", 10);
}

bool FunshionSubject_AddRelatedGroup(Scan& s) {
  for (int i = 0; i < 5; ++i)
    if (!FunshionSubject_AddRelated(s)) return false;
  return true;
}

}  // namespace

void FunshionSubject_ExtractDoc4Shortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("div", "class", "subject mdear") || !s.Seek("ul", "id", "info_list")) return;
  int list = s.pos;
  VideoItem it;
  std::string v;
  if (!s.Seek("li", "class", "c n")) return;  // no line at all: node 0 stays zeroed
  int after = s.pos;
  if (s.Text("li", v))
    it.t[9] = Trim(Remove(StripLinks(Clean(v)), {"导演："}));
  else
    s.pos = after;
  if (FunshionSubject_ReadLine(s, "c n", v)) it.t[8] = Trim(Remove(v, {"演员：", "更多", "&raquo;"}));
  if (FunshionSubject_ReadLine(s, "c n", v)) it.t[4] = Trim(Remove(v, {"类型："}));
  if (FunshionSubject_ReadLine(s, "c n", v)) FunshionSubject_ReadPremiere(v, it);
  s.pos = list;
  std::string plot;
  bool found = s.Seek("li", "class", "c m d") && s.Text("li", v);
  if (found) {
    plot = StripLinks(Clean(v));
    if (plot.find("点评：") != std::string::npos) {
      found = s.Seek("li", "class", "c m d") && s.Text("li", v);
      if (found) plot = StripLinks(Clean(v));
    }
  }
  if (found) it.t[3] = Trim(Remove(plot, {"剧情：", "更多", "&raquo;"}));
  PutDetailNode(it, "funshion.detail");
}

void FunshionSubject_ExtractRecommShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("div", "class", "rel-moves")) return;
  int group = s.pos;
  if (s.Seek("div", "class", "c")) {
    group = s.pos;
    if (!FunshionSubject_AddRelatedGroup(s)) return;
  }
  s.pos = group;
  for (int i = 0; i < 3; ++i) {
    int mark = s.pos;
    if (s.Seek("div", "class", "rel-mov rel-moves")) continue;
    if (i == 2) return;
    s.pos = mark;
  }
  FunshionSubject_AddRelatedGroup(s);
}
