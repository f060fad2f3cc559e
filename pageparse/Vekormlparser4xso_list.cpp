// Xso film list page. UTF-8 site; it writes some attribute values in single
// quotes, which the scanner does not take for quotes.
#include "common/valuetext.h"
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"

using namespace pageparse;

namespace {

constexpr auto kBase = site::Join("http://", site::kXso);

}  // namespace

int XsoList_GetShortcutListPageNo(const char* page, int length) {
  Scan s(page, length);
  if (!s.Seek("div", "class", "mains_page")) return 1;
  const int block = s.pos;
  int end = block;
  int link = 1;
  // The links up to the next-page one; the last link read marks the end.
  for (int i = 0; i < 12; ++i) {
    std::string v;
    if (!Steps(s).Seek("a").Text("a", v)) continue;
    v = Clean(v);
    end = s.pos;
    if (v.find("上一页") != std::string::npos) continue;
    if (v.find("下一页") != std::string::npos) break;
    int32_t n = link;
    if (zv::TryStrictInt32(v, n)) link = n;
  }
  // The current page is a span; only those before the end count.
  int result = link;
  s.pos = block;
  for (int i = 0; i < 12; ++i) {
    std::string v;
    if (!s.Seek("span") || s.pos >= end) return result;
    if (!s.Text("span", v) || s.pos >= end) return result;
    KeepLarger(Clean(v), result);
  }
  return result;
}

void XsoList_ExtractShortcutList(const char* page, int length) {
  IMLParser_ClearBuffer();
  // The quotes are turned in a copy of our own: the caller's page may be
  // read-only, and is never written. The copy's room is kept from page to
  // page, so a large page is not given fresh memory each time.
  thread_local std::string own;
  own.assign(page && length > 0 ? page : "", page && length > 0 ? static_cast<size_t>(length) : 0);
  for (char& c : own)
    if (c == '\'') c = '"';
  Scan s(own);
  for (int i = 0; i < 16; ++i) {
    VideoItem it;
    std::string v;
    if (!s.Seek("div", "class", "listbox listbox1")) return;
    const int box = s.pos;
    if (!s.Attempt([&] { return s.Attr("a", "href", v); })) continue;
    it.t[1] = Absolute(kBase, Clean(v));
    s.pos = box;
    if (!s.Attempt([&] { return s.Attr("a", "title", v); })) continue;
    it.t[0] = Clean(v);
    if (s.Attempt([&] { return s.Attr("img", "src", v); })) it.t[2] = Clean(v);
    // The heading's text after its link: "/a>(2010)".
    if (s.Attempt([&] { return s.Seek("h3") && s.SkipToEnd("a") && s.Text("h3", v); }))
      YearFrom(Trim(Remove(Clean(Remove(v, {"/a>"})), {"(", ")"})), it.year);
    if (Steps(s).Seek("font", "class", "red").Text("font", v)) ScoreFrom(Clean(v), it.score);
    if (Steps(s).Seek("p").Text("p", v)) it.t[3] = Clean(v);
    if (!AddVideoNode(it, "xso.list", 16)) return;
  }
}
