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

std::string SearchXso_CleanIntro(std::string_view raw) {
  return Trim(ReplaceAll(Remove(DecodeEntities(Clean(raw)), {"\t", "\r"}), "\n", " "));
}

// A byte where the clean-ups split: an entity ("&" name or number ";") never
// spans it, no trim reaches past it, and a cut UTF-8 sequence before it ends
// there whatever follows. So the text up to and including it cleans to the
// same first bytes as the whole text does.
bool SearchXso_Seam(char c) {
  const auto u = static_cast<unsigned char>(c);
  const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return u > 32 && u < 0x80 && !alnum && c != '&' && c != '#' && c != ';';
}

// The intro as the node keeps it: the description field takes its first
// bytes only (entities decoded once more, cut at a whole character), so a
// long intro is cleaned up to a seam that leaves more than the field holds
// (farther seams tried at doubled lengths), the whole of it only when no
// seam leaves enough.
std::string SearchXso_Intro(std::string_view raw) {
  constexpr size_t kField = sizeof(ShortcutDocRecord::Description) - 1;
  for (size_t want = 4 * kField; want < raw.size(); want *= 2) {
    size_t seam = want;
    while (seam < raw.size() && !SearchXso_Seam(raw[seam])) ++seam;
    if (seam >= raw.size()) break;
    std::string head = SearchXso_CleanIntro(raw.substr(0, seam + 1));
    // The seam byte itself comes out last and unchanged: what comes before
    // it is the whole text's too.
    if (DecodeEntities(head).size() > kField) return head;
  }
  return SearchXso_CleanIntro(raw);
}

void SearchXso_ReadIntro(Scan& s, VideoItem& it) {
  if (!s.Attempt([&] { return s.Seek("p", "class", "'related'"); })) return;
  const int related = s.pos;
  std::string v;
  if (s.Seek("p") && s.Text("p", v)) it.t[3] = SearchXso_Intro(v);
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
