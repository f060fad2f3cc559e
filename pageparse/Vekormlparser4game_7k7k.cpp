// 7k7k web-game list and search pages. UTF-8 site.
#include "pageparse/Vekormlparser4game_7k7k.h"

#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"
#include "pageparse/Vekormlparserlib.h"

using namespace pageparse;

namespace {

constexpr auto kBase = site::Join("http://", site::k7k7k);

// The game's link: false when it has no href or an empty one.
bool Game7k7k_ReadLink(Scan& s, GameItem& it) {
  // On success the position stays after the link's tag, where the 140 list goes on to read the
  // link's text.
  std::string v;
  if (!s.Attempt([&] { return s.Attr("a", "href", v); })) return false;
  v = Trim(v);
  if (v.empty()) return false;
  it.t[1] = Absolute(kBase, FromUtf8(v));
  return true;
}

// The link's title from L; false when it is there but empty.
bool Game7k7k_ReadTitle(Scan& s, int at, GameItem& it) {
  std::string v;
  // Reading the address has moved past the link, so the title is sought again from the item's
  // start. A link without a title attribute returns true with the name left empty, and the item is
  // kept.
  s.pos = at;
  if (!s.Attempt([&] { return s.Attr("a", "title", v); })) return true;
  it.t[0] = Clean(v);
  return !it.t[0].empty();
}

void Game7k7k_ReadPicture(Scan& s, GameItem& it) {
  std::string v;
  if (s.Attempt([&] { return s.Attr("img", "lz_src", v); })) it.t[2] = Clean(v);
}

}  // namespace

// Both lists answer a fixed count without looking at the page.
int Game7k7kList160_GetShortcutListPageNo(const char*, int) { return 8; }
int Game7k7kList140_GetShortcutListPageNo(const char*, int) { return 8; }

// Clears the nodes itself, since it can be called without the page function. The 160 turns count
// "li" tags, so a skipped item uses one up.
void Game7k7kList160_ReadItems(const char* text, int length) {
  IMLParser_ClearBuffer();
  Scan s(text, length);
  for (int i = 0; i < 160; ++i) {
    GameItem it;
    if (!s.Seek("li")) return;
    int at = s.pos;
    if (!Game7k7k_ReadLink(s, it)) continue;
    if (!Game7k7k_ReadTitle(s, at, it)) continue;
    Game7k7k_ReadPicture(s, it);
    if (!AddGameNode(it, "7k7k.list.160", 160)) return;
  }
}

void Game7k7kList140_ReadItems(const char* text, int length) {
  IMLParser_ClearBuffer();
  Scan s(text, length);
  for (int i = 0; i < 140; ++i) {
    GameItem it;
    if (!s.Seek("li")) return;
    int at = s.pos;
    if (!Game7k7k_ReadLink(s, it)) continue;
    std::string v;
    // A name as the link's text is the title; the title attribute only
    // stands in for a link without one.
    if (s.Attempt([&] { return s.Text("a", v); })) it.t[0] = Clean(StripEndTags(v.data(), static_cast<int>(v.size())));
    if (it.t[0].empty() && !Game7k7k_ReadTitle(s, at, it)) continue;
    // Reading the text or the title may have moved past a picture inside the link, so the picture
    // is sought from the item's start.
    s.pos = at;
    Game7k7k_ReadPicture(s, it);
    if (!AddGameNode(it, "7k7k.list.140", 140)) return;
  }
}

void Game7k7kList160_ExtractShortcutList(const char* page, int length) {
  // Cleared first: a page without its list gives no node of an earlier page.
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("div", "class", "list")) return;
  // The reader gets a view that begins just past the list tag, and its positions count from there,
  // not from the page's start.
  Game7k7kList160_ReadItems(page + s.pos, s.len - s.pos);
}

void Game7k7kList140_ExtractShortcutList(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!Steps(s).Seek("div", "class", "left_list").Seek("div", "class", "list").Seek("ul")) return;
  Game7k7kList140_ReadItems(page + s.pos, s.len - s.pos);
}

// A missing "game_pic" link ends the whole reading, while a missing picture, name or address skips
// only that item. The address is stored as the page has it, without kBase, unlike in the lists.
void Game7k7k_ExtractSearchResultShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("div", "class", "box_bd search_list pagemargin detail_list")) return;
  for (int i = 0; i < 21; ++i) {
    GameItem it;
    std::string v;
    if (!s.Seek("li")) return;
    int at = s.pos;
    if (!s.Attempt([&] { return s.Seek("a", "class", "game_pic"); })) return;
    if (!s.Attempt([&] { return s.Attr("img", "src", v); })) continue;
    it.t[2] = Clean(v);
    s.pos = at;
    if (!s.Attempt([&] { return s.Seek("div", "class", "game_name"); })) continue;
    int name = s.pos;
    if (!s.Attempt([&] { return s.Attr("a", "href", v); })) continue;
    it.t[1] = Clean(v);
    // Reading the address has already passed the link's tag, so the position goes back to find the
    // link again and take its text.
    s.pos = name;
    if (!Steps(s).Seek("a").Text("a", v)) continue;
    it.t[0] = Clean(StripFontTags(v.data(), static_cast<int>(v.size())));
    if (Steps(s).Seek("p", "class", "game_info").Text("p", v))
      it.t[3] = Clean(StripLinks(v));
    if (!AddGameNode(it, "7k7k.search", 21)) return;
  }
}
