// Meilishuo goods list and search pages. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"

using namespace pageparse;

namespace {

constexpr auto kBase = site::Join("http://", site::kMeilishuo);

// The sharing user's link; the position comes back whatever it finds.
void Meilishuo_ReadSharer(Scan& s, GoodsItem& it) {
  // The sharer is looked up from here and pos is put back at the end, so a missing "fb" span
  // cannot move the caller past the next goods block.
  int mark = s.pos;
  std::string v;
  if (s.Seek("span", "class", "fb") && s.Attr("a", "href", v)) {
    it.t[11] = Clean(v);
    if (s.Text("a", v)) it.t[10] = Clean(v);
  }
  s.pos = mark;
}

}  // namespace

// The page is not looked at: the list counts as one page whatever its content.
int Meilishuo_GetShortcutListPageNo(const char*, int) { return 1; }

void Meilishuo_ExtractShortcutList(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  for (int i = 0; i < 20; ++i) {
    GoodsItem it;
    std::string v;
    if (!s.Seek("div", "class", "content none")) return;
    if (Steps(s).Seek("span", "class", "t_usecontent").Text("span", v)) it.t[0] = Clean(v);
    int link = s.pos;
    // The link is required: without it the goods give no node and the loop looks for the next
    // block. Text, picture, comment and sharer may each be missing.
    if (!s.Attempt([&] { return s.Attr("a", "href", v); })) continue;
    it.t[1] = Absolute(kBase, Clean(v));
    if (s.Attr("img", "src", v))
      it.t[2] = Clean(v);
    else
      s.pos = link;
    if (Steps(s).Seek("div", "class", "comm_outbox").Seek("div", "class", "118").Text("div", v)) it.t[3] = Clean(v);
    Meilishuo_ReadSharer(s, it);
    if (!AddGoodsNode(it, "meilishuo.list", 20)) return;
  }
}

void Meilishuo_ExtractSearchResultShortcut(const char* page, int length) {
  Meilishuo_ExtractShortcutList(page, length);
  // The list parser has already stored its nodes under "meilishuo.list", so the search key can
  // only be set after it returns.
  Restamp("meilishuo.search", 0, 49);
}
