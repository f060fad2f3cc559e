// Tudou search result page. GBK site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/Vekormlparserlib.h"

using namespace pageparse;

namespace {

// Seek and read form one attempt: if either fails, the position goes back, and the next detail is
// sought from the same place.
bool SoTudou_ReadItem(Scan& s, std::string_view cls, std::string& out) {
  return s.Attempt([&] { return s.Seek("li", "class", cls) && s.Text("li", out); });
}

// A labelled list: the label and the span marks go, each span end becomes a
// blank between the names, then the links give their texts.
std::string SoTudou_LabelledNames(std::string_view text, std::string_view label) {
  // The label contains span marks itself, so it is listed ahead of the bare "<span>".
  // "<span>主演:</span><span>A</span><span>B</span>" becomes "A</span>B</span>", then "A B " and,
  // trimmed, "A B".
  return Trim(StripLinks(ReplaceAll(Remove(text, {label, "<span>"}), "</span>", " ")));
}

// Every detail is optional, but a hit moves the position on, so the details are asked for in the
// order date, area, type, cast, description.
void SoTudou_ReadDetails(Scan& s, VideoItem& it) {
  std::string v;
  if (SoTudou_ReadItem(s, "v_date", v)) YearFrom(Trim(Remove(v, {"<span>", "</span>"})), it.year);
  if (SoTudou_ReadItem(s, "v_area", v)) it.t[10] = Trim(Remove(v, {"<span>", "</span>"}));
  if (SoTudou_ReadItem(s, "v_type", v)) it.t[4] = SoTudou_LabelledNames(v, "<span>类型:</span>");
  if (SoTudou_ReadItem(s, "v_cast", v)) it.t[8] = SoTudou_LabelledNames(v, "<span>主演:</span>");
  if (s.Attempt([&] { return s.Seek("li", "class", "v_info") && s.Seek("span", "class", "v_brief") && s.Text("span", v); }))
    it.t[3] = Trim(v);
}

}  // namespace

// The buffer is cleared before the group is sought, so a page without results leaves no nodes of
// an earlier one.
void SoTudou_ExtractSearchResultShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  if (!s.Seek("div", "class", "series_group")) return;
  for (int pass = 0; pass < 16; ++pass) {
    VideoItem it;
    if (!s.Seek("div", "class", "series")) return;
    if (!Steps(s).Seek("div", "class", "pic")) continue;
    if (!s.Attrs("a", "title", it.t[0], "href", it.t[1])) continue;  // as read
    int mark = s.pos;
    // The picture is optional: a miss leaves its field empty and returns to behind the link.
    if (s.Attr("img", "src", v))
      it.t[2] = v;
    else
      s.pos = mark;
    // The class line is required, and a result without it gives no node even though its title and
    // address were read.
    if (!Steps(s).Seek("li", "class", "v_class")) continue;
    mark = s.pos;
    if (!s.Text("li", v)) {
      s.pos = mark;
      continue;
    }
    it.t[5] = Trim(Remove(v, {"<span>", "</span>"}));
    SoTudou_ReadDetails(s, it);
    if (!AddVideoNode(it, "tudou.search", 16)) return;
  }
}
