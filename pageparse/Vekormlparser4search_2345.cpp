// 2345 video portal: the search result page. GBK site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/Vekormlparserlib.h"

using namespace pageparse;

// Each step searches on from where the step before left the position, so the steps must keep the
// page's order: class, name, year, actors, category.
void Search2345_ExtractSearchResultShortcut(const char* page, int length) {
  // Cleared before the container is sought: a page without it gives no node.
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  if (!s.Seek("div", "class", "moive_list")) return;
  for (int i = 0; i < 6; ++i) {
    VideoItem it;
    if (!s.Seek("div", "class", "m_txt_list")) return;
    // In GBK the bytes of [ and ] can also be the second byte of a character, hence the removal by
    // GbkRemove. A class of "[x]" becomes "x".
    if (Steps(s).Seek("span", "class", "video_class").Text("span", v))
      it.t[5] = Trim(GbkRemove(Trim(GbkRemove(Trim(v), {"["})), {"]"}));
    Steps(s).Seek("span", "class", "name_title").Text("span", v);  // passed over
    if (!Steps(s).Seek("a").Text("a", v)) continue;
    it.t[0] = Trim(StripLinks(v));
    if (Steps(s).Seek("span", "class", "year").Text("span", v)) YearFrom(Trim(Remove(Trim(v), {"年"})), it.year);
    // The bullet entity becomes the GBK middle dot first, so names keep a separator in the page's
    // own encoding.
    if (Steps(s).Seek("div", "class", "txt_list_fl").Text("span", v))
      it.t[8] = Trim(Remove(StripLinks(ReplaceAll(v, "&bull;", "\xA1\xA4")), {"主演："}));
    if (Steps(s).Seek("li", "class", "fenlei").Attr("li", "title", v)) it.t[3] = Trim(v);
    if (!AddVideoNode(it, "2345.search", 6)) return;
  }
}
