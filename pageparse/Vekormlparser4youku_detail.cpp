// Youku programme detail page: actors, region, type and description of
// node 0. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"

using namespace pageparse;

namespace {

// The span of the next item of itemClass whose label reads label; a miss
// or another label goes back to where the line began, so that the next
// line looks at the same item again.
bool YoukuDetail_ReadLine(Scan& s, std::string_view itemClass, std::string_view label, std::string& value) {
  return s.Attempt([&] {
    std::string text;
    return s.Seek("li", "class", itemClass) && s.Seek("label") && s.Text("label", text) &&
           FromUtf8(text) == label && s.Seek("span") && s.Text("span", value);
  });
}

}  // namespace

void YoukuDetail_ExtractDoc4Shortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("div", "class", "detail") || !s.Seek("ul", "class", "params")) return;
  VideoItem it;
  std::string v;
  if (YoukuDetail_ReadLine(s, "long", "主演:", v)) it.t[8] = Trim(StripLinks(Clean(v)));
  if (YoukuDetail_ReadLine(s, "short", "地区:", v)) it.t[10] = Clean(v);
  if (YoukuDetail_ReadLine(s, "short", "类型:", v)) it.t[4] = Clean(v);
  if (Steps(s).Seek("div", "class", "intro").Text("div", v))
    it.t[3] = Trim(StripLinks(Remove(Clean(v), {"<span id=\"show_all_more_dot\">...</span>"})));
  PutDetailNode(it, "youku.detail");
}
