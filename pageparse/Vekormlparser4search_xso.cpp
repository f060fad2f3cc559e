// Xso search result page. UTF-8 site; its values stay single-quoted, so the
// anchors are matched with their quotes and the texts lose them.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"
#include "pageparse/Vekormlparserlib.h"

using namespace pageparse;

namespace {

constexpr auto kBase = site::Join("http://", site::kXso);

// The download kind by the icon the result shows, first match first.
const struct {
  const char* icon;
  const char* kind;
} kDownloadKinds[] = {
    {"icon_bfhd.gif", "暴风影音资源"},
    {"icon_qvod.gif", "快播QVOD资源"},
    {"icon_bdhd.gif", "百度影音资源"},
    {"icon_thunder.gif", "迅雷资源"},
};

std::string SearchXso_Unquoted(const std::string& value) { return Trim(Remove(FromUtf8(value), {"'"})); }

std::string SearchXso_DownloadKind(const std::string& icon) {
  for (const auto& k : kDownloadKinds)
    if (icon.find(k.icon) != std::string::npos) return k.kind;
  return {};
}

void SearchXso_ReadIntro(Scan& s, VideoItem& it) {
  if (!s.Attempt([&] { return s.Seek("p", "class", "'related'"); })) return;
  const int related = s.pos;
  std::string v;
  if (s.Seek("p") && s.Text("p", v))
    it.t[3] = Trim(ReplaceAll(Remove(DecodeEntities(Clean(v)), {"\t", "\r"}), "\n", " "));
  s.pos = related;
}

}  // namespace

void SearchXso_ExtractSearchResultShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  for (int i = 0; i < 15; ++i) {
    VideoItem it;
    std::string v;
    if (!s.Seek("div", "class", "'listbox'")) return;
    const int box = s.pos;
    if (!s.Attempt([&] { return s.Attr("a", "title", v); })) continue;
    it.t[0] = SearchXso_Unquoted(v);
    s.pos = box;
    if (!s.Attempt([&] { return s.Attr("a", "href", v); })) continue;
    it.t[1] = Absolute(kBase, SearchXso_Unquoted(v));
    if (s.Attempt([&] { return s.Attr("img", "src", v); })) {
      it.t[2] = SearchXso_Unquoted(v);
      if (s.Attempt([&] { return s.Attr("img", "src", v); })) it.t[4] = SearchXso_DownloadKind(FromUtf8(v));
    }
    SearchXso_ReadIntro(s, it);
    if (!AddVideoNode(it, "xso.search", 15)) return;
  }
}
