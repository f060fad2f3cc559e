// Verycd theater and resource list pages. UTF-8 site.
#include "pageparse/Vekormlparser4verycd_base.h"

#include "common/valuetext.h"
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"

using namespace pageparse;

namespace {

// Absolute puts this ahead of a site-relative href; an address that is already absolute keeps its
// own host.
constexpr auto kBase = site::Join("http://", site::kVerycd);

// The actors paragraph: its second line is the actors, the third's text
// before its first span the start of the description.
void VerycdTheater_ReadActors(Scan& s, VideoItem& it) {
  // Kept so that a paragraph without the expected lines can be handed back: the caller then looks
  // for its detial_con paragraph from here, and that may be this very one.
  int mark = s.pos;
  std::string v;
  constexpr std::string_view kBreak = "<br />";
  if (Steps(s).Seek("p").Text("p", v)) {
    v = Clean(v);
    size_t first = v.find(kBreak);
    if (first != std::string::npos) {
      std::string rest = v.substr(first + kBreak.size());
      size_t second = rest.find(kBreak);
      // An empty actors line counts as no match: in "x<br /><br />y" second is 0, so neither field
      // is set and the position goes back to mark.
      if (second != std::string::npos && second > 0) {
        it.t[8] = Remove(rest.substr(0, second), {"演员："});
        std::string remainder = rest.substr(second + kBreak.size());
        size_t span = remainder.find("<span");
        // Without a span, or with one right at the start, the description stays empty, but the
        // actors are kept and the paragraph stays consumed.
        if (span != std::string::npos && span > 0) it.t[3] = remainder.substr(0, span) + "  ";
        return;
      }
    }
  }
  s.pos = mark;
}

}  // namespace

// A missing box or picture block ends the page, a missing title or href skips just that box, and
// the other texts are optional. A skipped box still uses up one of the 20 passes.
void VerycdTheater_ExtractShortcutList(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  for (int i = 0; i < 20; ++i) {
    VideoItem it;
    std::string v;
    if (!s.Seek("div", "class", "box-1 js-box")) return;
    if (!s.Seek("div", "class", "b1-pic")) return;
    int pic = s.pos;
    if (!s.Attempt([&] { return s.Attr("a", "title", v); })) continue;
    it.t[0] = Clean(v);
    // Back to just after the b1-pic tag, so that the href is sought from the same place as the
    // title and not from behind the link that gave it.
    s.pos = pic;
    if (!s.Attempt([&] { return s.Attr("a", "href", v); })) continue;
    it.t[1] = Absolute(kBase, Clean(v));
    if (s.Attempt([&] { return s.Attr("img", "src", v); })) it.t[2] = Clean(v);
    if (Steps(s).Seek("span", "class", "b1-bio").Text("span", v)) it.t[7] = Clean(v);
    VerycdTheater_ReadActors(s, it);
    // Appended, since ReadActors may have filled the start already: "剧情说明" with its two spaces and
    // then "详情" give "剧情说明  详情".
    if (Steps(s).Seek("p", "class", "detial_con").Text("p", v)) it.t[3] += Clean(v);
    if (!AddVideoNode(it, "verycd.theater", 20)) return;
  }
}

void VerycdBase_ReadItems(const char* text, int length) {
  IMLParser_ClearBuffer();
  Scan s(text, length);
  for (int i = 0; i < 20; ++i) {
    VideoItem it;
    std::string v;
    if (!s.Seek("li", "class", "block")) return;
    if (!s.Attempt([&] { return s.Attr("a", "href", v); })) continue;
    it.t[1] = Absolute(kBase, Clean(v));
    if (s.Attempt([&] { return s.Attr("img", "src", v); })) it.t[2] = Clean(v);
    // The link_cname span is required, but the link text inside it is not: an item without that
    // text goes on with an empty name.
    if (!s.Attempt([&] { return s.Seek("span", "class", "link_cname"); })) continue;
    if (Steps(s).Seek("a").Text("a", v)) it.t[0] = Clean(v);
    // "(2009)" loses its brackets and is read as 2009. A year out of range does not drop the item:
    // "(1899)" leaves 0, and one too far ahead becomes the latest year allowed.
    if (Steps(s).Seek("span", "class", "link_year").Text("span", v))
      YearFrom(Trim(Remove(FromUtf8(v), {"(", ")"})), it.year);
    if (Steps(s).Seek("div", "class", "content link_red2").Text("div", v))
      it.t[3] = Trim(Remove(StripLinks(FromUtf8(v)), {"[详细...]"}));
    if (!AddVideoNode(it, "verycd.list", 20)) return;
  }
}

void VerycdList_ExtractShortcutList(const char* page, int length) {
  // Cleared first: a page without its list gives no node of an earlier page.
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("ul", "class", "ul list_div")) return;
  // The view begins just after the list tag and must still end where the page ends, so the length
  // shrinks by the same offset: position 120 of 1000 bytes leaves 880.
  VerycdBase_ReadItems(page + s.pos, s.len - s.pos);
}

// Starts from 1, so a block without numbers counts as one page. Each li uses up one of the 15
// passes whether or not it holds a number, so 17 numbered links give 15. An arrow ends the scan
// with the number held so far.
int VerycdBase_ScanPageLinks(const char* text, int length) {
  Scan s(text, length);
  int result = 1;
  for (int i = 0; i < 15; ++i) {
    std::string v;
    if (!s.Attempt([&] { return s.Seek("li"); })) return result;
    if (!Steps(s).Seek("a").Text("a", v)) continue;
    v = Clean(v);
    if (v.find("上一页") != std::string::npos || v.find("下一页") != std::string::npos) return result;
    // A gap in the numbers is stepped over and not taken as the end: 1, 2, 3, the ellipsis and 9
    // give 9.
    if (v.find("&hellip;") != std::string::npos) continue;
    int32_t n = result;
    if (zv::TryStrictInt32(v, n)) result = n;  // the last number counts
  }
  return result;
}

int VerycdBase_GetShortcutListPageNo(const char* page, int length) {
  Scan s(page, length);
  std::string v;
  // The links are scanned in a copy of the block's text alone, so numbers elsewhere on the page
  // cannot count. The nodes are left as they are.
  if (!Steps(s).Seek("ul", "class", "page").Text("ul", v)) return 1;
  return VerycdBase_ScanPageLinks(v.data(), static_cast<int>(v.size()));
}
