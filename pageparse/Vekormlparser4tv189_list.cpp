// Tv189 video list page. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "common/valuetext.h"
#include "pageparse/sitekeys.h"

using namespace pageparse;

namespace {

constexpr auto kBase = site::Join("http://", site::kTv189);

}  // namespace

// Each of up to nine passes takes one "pagenu" block and looks only at its first link. The last
// number read before a "next" or "last" link is the result; with none it is 1.
int Tv189List_GetShortcutListPageNo(const char* page, int length) {
  Scan s(page, length);
  int count = 1;
  for (int i = 0; i < 9; ++i) {
    if (!s.Seek("div", "class", "pagenu")) return count;
    int block = s.pos;
    if (!s.Attempt([&] { return s.Seek("a"); })) continue;
    std::string v;
    if (!s.Text("a", v)) {
      s.pos = block;
      continue;
    }
    v = Clean(v);
    // "First page" and "previous page" links are passed over, while "next page" and "last page"
    // end the count.
    if (v.find("首页") != std::string::npos || v.find("上一页") != std::string::npos) continue;
    if (v.find("下一页") != std::string::npos || v.find("尾页") != std::string::npos) return count;
    // Parsed into a copy, so text that is not a number leaves count as it was.
    int32_t n = count;
    if (zv::TryStrictInt32(v, n)) count = n;
  }
  return count;
}

void Tv189List_ExtractShortcutList(const char* page, int length) {
  // Cleared first: a page without its list gives no node of an earlier page.
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("div", "class", "subListBox tvmov")) return;
  for (int i = 0; i < 20; ++i) {
    VideoItem it;
    std::string v;
    if (!s.Seek("span", "class", "img")) return;
    // Link, title and the paragraph tag are required, and an item without one is passed over but
    // uses up a turn. The picture and the paragraph's text may be missing.
    if (!s.Attempt([&] { return s.Attr("a", "href", v); })) continue;
    it.t[1] = Absolute(kBase, Clean(v));
    if (s.Attempt([&] { return s.Attr("img", "src", v); })) it.t[2] = Clean(v);
    if (!s.Attempt([&] { return s.Seek("dd"); })) continue;
    if (!s.Attempt([&] { return s.Attr("a", "title", v); })) continue;
    it.t[0] = Clean(v);
    if (!s.Attempt([&] { return s.Seek("p"); })) continue;
    int p = s.pos;
    if (s.Text("p", v))
      it.t[8] = Remove(JoinLinks(Clean(v)), {"主演："});
    else
      s.pos = p;
    if (!AddVideoNode(it, "tv189.list", 20)) return;
  }
}
