// Sohu video search result page. GBK site: nothing is converted, and the
// labels are removed on character boundaries.
#include <string_view>

#include "common/gbktext.h"
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"

using namespace pageparse;

namespace {

constexpr auto kBase = site::Join("http://", site::kSohuTvSearch);

// The cover link's address is taken from the bytes from where its seek
// began to one past the picture after it: 1024 at most; a longer stretch
// is refused, not cut.
constexpr int kLinkFragment = 1024;

// What follows the label's first occurrence, links stripped and trimmed;
// false, out unchanged, when the text lacks the label.
bool SoTvSohu_Labelled(const std::string& text, std::string_view label, std::string& out) {
  size_t at = zv::GbkFind(text, label);
  if (at == std::string::npos) return false;
  out = Trim(StripLinks(std::string_view(text).substr(at + label.size())));
  return true;
}

// The trimmed text of the next tag's element, tagEnd then just after that
// tag. A miss goes back to `back`, or for a missing end tag with
// `back` < 0 to just after the element's tag.
bool SoTvSohu_Next(Scan& s, std::string_view tag, std::string_view attribute, std::string_view value, int back,
                   int& tagEnd, std::string& out) {
  const int before = s.pos;
  if (!s.Seek(tag, attribute, value)) {
    s.pos = back < 0 ? before : back;
    return false;
  }
  const int found = s.pos;
  if (!s.Text(tag, out)) {
    s.pos = back < 0 ? found : back;
    return false;
  }
  tagEnd = found;
  out = Trim(out);
  return true;
}

// The cover link's address, from the first href=" of its fragment.
bool SoTvSohu_Link(std::string_view fragment, std::string& out) {
  size_t at = fragment.find("href=\"");
  if (at == std::string_view::npos) return false;
  at += 6;
  size_t end = fragment.find('"', at);
  if (end == std::string_view::npos) return false;
  out = Trim(fragment.substr(at, end - at));
  return true;
}

// The lines after the cover: region, type, year, then director and actors
// until a "show" font names the actors. Each miss ends the item.
void SoTvSohu_ReadLines(Scan& s, VideoItem& it) {
  if (!s.Attempt([&] { return s.Seek("p"); })) return;
  std::string v;
  int tagEnd = s.pos;
  if (!SoTvSohu_Next(s, "span", {}, {}, -1, tagEnd, v)) return;
  SoTvSohu_Labelled(v, "产地：", it.t[10]);
  if (!SoTvSohu_Next(s, "span", {}, {}, tagEnd, tagEnd, v)) return;
  SoTvSohu_Labelled(v, "类型：", it.t[4]);
  if (!SoTvSohu_Next(s, "font", {}, {}, tagEnd, tagEnd, v)) return;
  std::string year;
  if (SoTvSohu_Labelled(v, "年份：", year)) YearFrom(year.substr(0, 4), it.year);
  for (;;) {
    if (!SoTvSohu_Next(s, "span", {}, {}, tagEnd, tagEnd, v)) return;
    SoTvSohu_Labelled(v, "导演：", it.t[9]);
    if (!SoTvSohu_Next(s, "font", "class", "show", tagEnd, tagEnd, v)) return;
    if (SoTvSohu_Labelled(v, "主演：", it.t[8])) return;
  }
}

}  // namespace

void SoTvSohu_ExtractSearchResultShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  for (int i = 0; i < 16; ++i) {
    VideoItem it;
    std::string v;
    if (!s.Seek("div", "class", "cover")) return;
    if (Steps(s).Seek("span", "class", "d").Text("span", v))
      ScoreFrom(Trim(GbkRemove(v, {"<font>", "</font>", "分"})), it.score);
    if (Steps(s).Seek("p").Text("p", v)) it.t[3] = Trim(v);
    const int start = s.pos;
    if (!s.Attempt([&] { return s.Seek("a", "class", "img"); })) continue;
    const int link = s.pos;
    Scan picture = s;
    if (!picture.Attr("img", "src", v)) {
      s.pos = start;
      continue;
    }
    std::string_view fragment = s.Bytes(start, picture.pos + 1);
    if (picture.pos - start + 1 > kLinkFragment || !SoTvSohu_Link(fragment, v)) {
      s.pos = start;
      continue;
    }
    it.t[1] = Absolute(kBase, v);
    if (s.Attr("img", "src", v)) it.t[2] = Trim(v);
    s.pos = link;
    if (!s.Attempt([&] { return s.Attr("img", "alt", v); })) continue;
    it.t[0] = Trim(v);
    if (Steps(s).Seek("span", "class", "type").Text("span", v)) it.t[5] = Trim(GbkRemove(v, {"[", "]"}));
    if (Steps(s).Seek("span", "class", "grade").Text("span", v))
      ScoreFrom(Trim(GbkRemove(Trim(v), {"分", "<font>", "</font>"})), it.score);
    SoTvSohu_ReadLines(s, it);
    if (!AddVideoNode(it, "sohu.search", 16)) return;
  }
}
