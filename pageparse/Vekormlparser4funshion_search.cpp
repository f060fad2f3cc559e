// Funshion search result page. UTF-8 site.
#include "pageparse/Vekormlparser4funshion_search.h"

#include <cstring>

#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"
#include "pageparse/Vekormlparserlib.h"

using namespace pageparse;

namespace {

constexpr auto kBase = site::Join("http://", site::kFunshion);
constexpr int kTitleWindow = 150;  // a "title" paragraph farther away is a later result's

// Seeks the year marker; true with markerStart on its "<".
bool FunshionSearch_SeekMarker(Scan& f, int& markerStart) {
  bool found = false;
  while (!found && f.pos < f.len) {
    // The "<" is noted before the match, which moves f.pos on; with no "<" left, markerStart falls
    // to f.len.
    const void* lt = std::memchr(f.page + f.pos, '<', static_cast<size_t>(f.len - f.pos));
    markerStart = lt ? static_cast<int>(static_cast<const char*>(lt) - f.page) : f.len;
    found = MatchNextTag(f.page, f.pos, f.len, "b", "class", "y");
  }
  return f.Step();
}

// Score, category, actors, region and description; each miss ends the
// reading with the position back where that step began.
void FunshionSearch_ReadDetails(Scan& s, VideoItem& it) {
  std::string v;
  if (!s.Attempt([&] { return s.Seek("b", "class", "b"); })) return;
  v = s.TextHere("b");
  if (!v.empty())
    ScoreFrom(Trim(Remove(v, {"<span class=\"ab\">", "</span><span class=\"ac\">", "</span>"})), it.score);
  if (!s.Attempt([&] { return s.Seek("span", "class", "dtyp"); })) return;
  it.t[5] = Trim(FromUtf8(s.TextHere("span")));
  // Accepts only the very next "h" span: on another text Attempt puts the position back, so the
  // labels have to come in the expected order.
  auto label = [&](std::string_view text) {
    return s.Attempt([&] { return s.Seek("span", "class", "h") && Trim(FromUtf8(s.TextHere("span"))) == text; });
  };
  if (!label("主演：")) return;
  int actors = s.pos;
  // The region label is sought before the actors are read, since it marks where their links end;
  // without it neither is stored.
  if (!label("产地：")) return;
  int region = s.pos;
  s.pos = actors;
  for (int i = 0; i < 3; ++i) {
    if (!s.Seek("a") || s.pos >= region) break;
    std::string name = Trim(Remove(FromUtf8(s.TextHere("a")), {"<span class='keyword'>", "</span>"}));
    if (name.empty()) continue;
    if (i == 0)
      it.t[8] = name;
    else
      it.t[8] += " / " + name;
  }
  // The actor loop may have stopped short of the region label or gone past it, so reading resumes
  // at the saved place.
  s.pos = region;
  if (s.Seek("a"))
    it.t[10] = Trim(FromUtf8(s.TextHere("a")));
  else
    s.pos = region;
  if (!s.Attempt([&] { return s.Seek("p"); })) return;
  std::string text = FromUtf8(s.TextHere("p"));
  if (size_t link = text.find("<a "); link != std::string::npos) text.resize(link);
  it.t[3] = Trim(text);
}

}  // namespace

std::string FunshionSearch_CleanText(const char* fragment, int length, int& year) {
  Scan f(fragment, length < 4095 ? length : 4095);
  int kept = f.len;
  int markerStart = 0;
  std::string marker;
  if (FunshionSearch_SeekMarker(f, markerStart)) {
    kept = markerStart;
    if (f.Text("b", marker)) {
      std::string t = Trim(marker);
      size_t n = t.size();
      // Takes the four bytes before the last one: "(2012)" has six, so substr(1, 4) gives 2012. A
      // marker of up to four bytes, as "2008", is used whole, since n - 5 would wrap around.
      YearFrom(n <= 4 ? t : t.substr(n - 5, 4), year);
    }
  }
  // Only the kept bytes are passed on, which leaves out the marker and everything after it.
  FragmentBuffer spans;
  CleanLinkPass(fragment, kept, "span", false, spans);
  return StripEndTags(spans.data(), static_cast<int>(strnlen(spans.data(), spans.size())));
}

// When no further "list-img" link is found the reading ends. A result lacking its picture, title
// paragraph, address or title text is skipped, but still uses up one of the 20 turns.
void FunshionSearch_ExtractSearchResultShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  if (!s.Seek("ul", "id", "search_list")) return;
  for (int i = 0; i < 20; ++i) {
    VideoItem it;
    if (!s.Seek("a", "class", "list-img")) return;
    if (!Steps(s).Attr("img", "_lazysrc", v)) continue;
    it.t[2] = Clean(v);
    if (!Steps(s).Seek("div", "class", "list-detail")) continue;
    int detail = s.pos;
    // The distance runs from just past the block's tag to just past the paragraph's tag: 150 is
    // still near, 151 is not.
    bool near = s.Seek("p", "class", "title") && s.pos - detail <= kTitleWindow;
    if (!near) {
      s.pos = detail;
      if (!Steps(s).Seek("p", "class", "title mvhd")) continue;
    }
    // A title without address or text puts the position back here, so that the search for the next
    // result does not start beyond it.
    int mark = s.pos;
    if (!s.Attr("a", "href", v)) {
      s.pos = mark;
      continue;
    }
    it.t[1] = Absolute(kBase, Clean(v));
    std::string title = FromUtf8(s.TextHere("a"));
    if (title.empty()) {
      s.pos = mark;
      continue;
    }
    it.t[0] = Trim(FunshionSearch_CleanText(title.data(), static_cast<int>(title.size()), it.year));
    FunshionSearch_ReadDetails(s, it);
    if (!AddVideoNode(it, "funshion.search", 20)) return;
  }
}
