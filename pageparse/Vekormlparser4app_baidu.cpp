// Baidu application store list and search pages. UTF-8 site.
#include "common/valuetext.h"
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"

using namespace pageparse;

namespace {

// The use count in the widget's strong element and the unit text after it.
void AppBaidu_ReadWidget(Scan& s, AppItem& it) {
  int mark = s.pos;
  std::string v;
  if (s.Seek("span", "class", "app-single-item-widget") && s.Seek("strong") && s.Text("strong", v)) {
    int32_t n = 0;
    if (zv::TryStrictInt32(Clean(v), n)) it.uses = n;
    if (s.Text("span", v)) {
      it.t[6] = Clean(Remove(v, {"/strong>"}));
      return;
    }
  }
  s.pos = mark;
}

}  // namespace

int AppBaidu_GetShortcutListPageNo(const char* page, int length) {
  Scan s(page, length);
  if (!s.Seek("div", "class", "pagination clearfix")) return 1;
  int count = 1;
  for (int i = 0; i < 12; ++i) {
    std::string v;
    if (!Steps(s).Seek("a").Text("a", v)) continue;
    v = Clean(v);
    if (v.find("首页") != std::string::npos || v.find("上一页") != std::string::npos) continue;
    if (v.find("下一页") != std::string::npos || v.find("尾页") != std::string::npos) return count;
    int32_t n = count;
    if (zv::TryStrictInt32(v, n)) count = n;
  }
  return count;
}

void AppBaidu_ExtractShortcutList(const char* page, int length) {
  // Cleared first: a page without its list gives no node of an earlier page.
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("div", "id", "SearchList")) return;
  for (int i = 0; i < 10; ++i) {
    AppItem it;
    std::string v;
    if (!s.Seek("dl", "class", "app-single-item app-single-item-details")) return;
    int link = s.pos;
    if (!s.Attempt([&] { return s.Attr("a", "href", v); })) continue;
    it.t[1] = Clean(v);
    // Without a picture the title is sought again from the link on.
    if (s.Attr("img", "src", v))
      it.t[2] = Clean(v);
    else
      s.pos = link;
    int title = s.pos;
    if (!s.Attempt([&] { return s.Attr("i", "title", v); })) continue;
    it.t[0] = Clean(v);
    if (s.Seek("em", "class", "search-icon search-icon-3") && s.Attr("a", "data-title", v))
      it.t[4] = Clean(v);
    else
      s.pos = title;
    AppBaidu_ReadWidget(s, it);
    if (Steps(s).Seek("p").Text("p", v)) it.t[3] = Clean(v);
    if (!AddAppNode(it, "baidu.app.list", 10)) return;
  }
}

void AppBaidu_ExtractSearchResultShortcut(const char* page, int length) {
  AppBaidu_ExtractShortcutList(page, length);
  Restamp("baidu.app.search", 0, 19);
}
