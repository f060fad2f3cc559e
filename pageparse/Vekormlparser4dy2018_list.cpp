// Dy2018 film list page. GBK site: nothing is converted.
#include "common/valuetext.h"
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"
#include "pageparse/Vekormlparserlib.h"

using namespace pageparse;

namespace {

constexpr auto kBase = site::Join("http://", site::kDy2018);

}  // namespace

// The answer is 7 when the page has no such cell, and 7 is also the value the search starts from.
int Dy2018List_GetShortcutListPageNo(const char* page, int length) {
  Scan s(page, length);
  std::string block;
  if (!Steps(s).Seek("td", "height", "25").Text("td", block)) return 7;
  // Only the cell's own content is searched, so links elsewhere on the page do not count; a label
  // like "[12]" loses its brackets first.
  Scan links(block);
  int result = 7;
  for (int i = 0; i < 19; ++i) {
    std::string v;
    if (!(links.Seek("a") && links.Text("a", v))) break;
    KeepLarger(Remove(v, {"[", "]"}), result);
  }
  return result;
}

// A cell 5% wide marks the start of each item. A skipped item uses up one of the 36 turns as well.
void Dy2018List_ExtractShortcutList(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  for (int i = 0; i < 36; ++i) {
    VideoItem it;
    std::string v;
    if (!s.Seek("td", "width", "5%")) return;
    int mark = s.pos;
    if (!s.Attempt([&] { return s.Attr("a", "href", v); })) continue;
    v = Trim(v);
    if (!v.empty() && v[0] == '\'') {
      // A single-quoted address: the next link is the item's.
      mark = s.pos;
      if (!s.Attempt([&] { return s.Attr("a", "href", v); })) continue;
      v = Trim(v);
    }
    it.t[1] = Absolute(kBase, v);
    // Back to before the link whose address was taken, because the title is the text of that same
    // link.
    s.pos = mark;
    if (Steps(s).Seek("a").Text("a", v))
      it.t[0] = Trim(ReplaceAll(Remove(v, {"[综合电影]", "[最新电影]"}), "主打美剧", "美剧"));
    // The description stands two table rows further on; its line feeds become slashes between
    // blanks, which keeps it on one line.
    if (Steps(s).Seek("tr").Seek("tr").Seek("td").Text("td", v))
      it.t[3] = Trim(ReplaceAll(ReplaceAll(ReplaceAll(v, "\t", " "), "\r", " "), "\n", " / "));
    if (!AddVideoNode(it, "dy2018.list", 36)) return;
  }
}
