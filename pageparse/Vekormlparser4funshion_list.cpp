// Funshion video list page: its page count and its items. UTF-8 site.
#include <climits>

#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"

using namespace pageparse;

namespace {

constexpr auto kBase = site::Join("http://", site::kFunshion);

}  // namespace

int FunshionList_GetShortcutListPageNo(const char* page, int length) {
  Scan s(page, length);
  std::string block, v;
  if (!s.Seek("p", "class", "page-index") || !s.Text("p", block)) return 1;
  int count = 1;
  bool more = false;  // a "..." link stands for pages past the last number
  Scan links(block);
  for (int i = 0; i < 19; ++i) {
    if (!links.Seek("a") || !links.Text("a", v)) break;
    if (v == "...")
      more = true;
    else
      KeepLarger(v, count);
  }
  return more && count < INT_MAX ? count + 1 : count;
}

void FunshionList_ExtractShortcutList(const char* page, int length) {
  // Cleared before the container is sought: a page without it gives no node.
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v, whole, tenths;
  if (!s.Seek("div", "class", "list-media clearfix")) return;
  for (int i = 0; i < 36; ++i) {
    VideoItem it;
    if (!s.Seek("div", "class", "trumb")) return;
    if (!Steps(s).Attr("img", "_lazysrc", v)) continue;
    it.t[2] = Clean(v);
    if (!Steps(s).Attr("a", "href", v)) continue;
    it.t[1] = Absolute(kBase, Clean(v));
    if (!Steps(s).Attr("a", "title", v)) continue;
    it.t[0] = Clean(v);
    if (it.t[0].empty()) continue;
    // The rating comes split: "8." in one span, "5" in the next.
    if (Steps(s)
            .Seek("span", "class", "number fl")
            .Seek("span", "class", "b")
            .Text("span", whole)
            .Seek("span", "class", "s")
            .Text("span", tenths))
      ScoreFrom(Clean(whole) + Clean(tenths), it.score);
    if (!AddVideoNode(it, "funshion.list", 36)) return;
  }
}
