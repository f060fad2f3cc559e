// Verycd search result page. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"
#include "pageparse/Vekormlparserlib.h"

using namespace pageparse;

namespace {

constexpr auto kBase = site::Join("http://", site::kVerycd);

std::string VerycdSearch_Text(std::string_view v) { return Trim(FromUtf8(v)); }

void VerycdSearch_ReadCover(Scan& s, VideoItem& it) {
  std::string v;
  // Without a cover block the position goes back, so that the actors are looked for from the same
  // place. A cover whose picture is missing also ends here, and its rating is not read.
  if (!s.Attempt([&] { return s.Seek("div", "class", "cover cover-1"); })) return;
  if (!s.Attempt([&] { return s.Attr("img", "_src", v); })) return;
  it.t[2] = VerycdSearch_Text(v);
  if (Steps(s).Seek("span", "property", "v:average").Text("span", v)) ScoreFrom(VerycdSearch_Text(v), it.score);
}

// The actors line; the position ends at the last restore point set.
void VerycdSearch_ReadActors(Scan& s, VideoItem& it) {
  int last = s.pos;
  std::string v, w;
  if (s.Attempt([&] { return s.Seek("div", "class", "text"); })) {
    last = s.pos;
    if (Steps(s).Seek("p", "class", "one_line").Text("p", v)) {
      v = FromUtf8(v);
      // A line with the other name comes ahead of the actors line, so the next one_line paragraph
      // is read in its place. The restore point moves behind the first paragraph, and the caller
      // goes on from there.
      if (v.find("class=\"other_name\"") != std::string::npos) {
        last = s.pos;
        if (Steps(s).Seek("p", "class", "one_line").Text("p", w)) v = FromUtf8(w);
      }
      // The label decides: a line without it, such as an other-name line with nothing after it,
      // leaves the actors empty.
      if (v.find("演员：") != std::string::npos) it.t[8] = Trim(Remove(v, {"演员："}));
    }
  }
  s.pos = last;
}

}  // namespace

void VerycdSearch_ExtractSearchResultShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("ul", "id", "resultsContainer")) return;
  for (int i = 0; i < 15; ++i) {
    VideoItem it;
    std::string v;
    if (!s.Seek("div", "class", "item_title")) return;
    if (!s.Attempt([&] { return s.Attr("a", "title", v); })) continue;
    // The first titled link of an item gives its kind, the second its name and address. Any other
    // kind leaves the field empty.
    if (Clean(v) == "剧集") it.t[5] = "电视剧";
    int link = s.pos;
    if (!s.Attempt([&] { return s.Attr("a", "title", v); })) continue;
    it.t[0] = VerycdSearch_Text(v);
    // Back to before the name link, so that its href is read and not that of a later link.
    s.pos = link;
    if (!s.Attempt([&] { return s.Attr("a", "href", v); })) continue;
    it.t[1] = Absolute(kBase, VerycdSearch_Text(v));
    // The year is counted in bytes from the end, so the length of the name does not matter:
    // "name(2009)" has 10 bytes, and bytes 5 to 8 are taken. Six bytes are the least that hold a
    // bracketed year.
    if (s.Attempt([&] { return s.Text("a", v); })) {
      v = VerycdSearch_Text(v);
      // "name(2009)": the four characters before the last.
      if (v.size() >= 6) YearFrom(v.substr(v.size() - 5, 4), it.year);
    }
    VerycdSearch_ReadCover(s, it);
    VerycdSearch_ReadActors(s, it);
    if (Steps(s).Seek("p", "class", "introduction").Text("p", v))
      it.t[3] = Trim(Remove(StripLinks(FromUtf8(v)), {"简介：", "[阅读全文]"}));
    if (!AddVideoNode(it, "verycd.search", 15)) return;
  }
}
