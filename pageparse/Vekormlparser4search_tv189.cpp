// Tv189 search result page. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/Vekormlparserlib.h"

using namespace pageparse;

namespace {

// What follows the first label, or nothing when the text has none.
bool SearchTv189_After(const std::string& text, std::string_view label, std::string& out) {
  size_t at = text.find(label);
  if (at == std::string::npos) return false;
  out = text.substr(at + label.size());
  return true;
}

// An element's text with the position back just after its start tag
// whatever the read gives.
bool SearchTv189_Peek(Scan& s, std::string_view tag, std::string& out) {
  if (!s.Attempt([&] { return s.Seek(tag); })) return false;
  int after = s.pos;
  bool read = s.Text(tag, out);
  s.pos = after;
  return read;
}

// Each line is sought behind the one before it. A missing element ends the reading, whereas a
// missing label leaves its own field empty and lets the next line be read.
void SearchTv189_ReadInfo(Scan& s, VideoItem& it) {
  std::string v, rest;
  if (!Steps(s).Seek("ul", "class", "infolist").Seek("li").Text("li", v)) return;
  // The order matters: blanks are removed before line breaks become " / ", since the removal would
  // otherwise take the new separator's blanks too. "A\r\n B" turns into "A\nB" and then "A / B".
  if (SearchTv189_After(Clean(v), "主演：", rest))
    it.t[8] = Trim(ReplaceAll(Remove(StripLinks(rest), {" ", "\t", "\r"}), "\n", " / "));
  if (!Steps(s).Seek("li").Text("li", v)) return;
  if (SearchTv189_After(Clean(v), "年份：", rest)) YearFrom(Trim(Remove(StripLinks(rest), {"年"})), it.year);
  if (!Steps(s).Seek("ul").Seek("p").Text("p", v)) return;
  it.t[3] = Trim(Remove(JoinLinks(Clean(v)), {"标签：", "\t", "\r", "\n"}));
}

}  // namespace

void SearchTv189_ExtractSearchResultShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("div", "class", "so_list")) return;
  for (int i = 0; i < 10; ++i) {
    VideoItem it;
    std::string v;
    if (!s.Seek("dl")) return;
    // Picture, dd, title and address are all required. A result lacking one is skipped but uses up
    // one of the ten passes.
    if (!s.Attempt([&] { return s.Attr("img", "src", v); })) continue;
    it.t[2] = Clean(v);
    if (!s.Attempt([&] { return s.Seek("dd"); })) continue;
    int dd = s.pos;
    if (!s.Attempt([&] { return s.Attr("a", "title", v); })) continue;
    it.t[0] = Clean(v);
    // Title and address are both read from the start of the dd, so their order within the link
    // does not matter.
    s.pos = dd;
    if (!s.Attempt([&] { return s.Attr("a", "href", v); })) continue;
    it.t[1] = Clean(v);
    if (SearchTv189_Peek(s, "p", v)) it.t[5] = Trim(StripLinks(FromUtf8(v)));
    // The position now stands just inside the p when there was one, so a rating within that
    // paragraph is found as well.
    if (SearchTv189_Peek(s, "s", v)) ScoreFrom(Clean(v), it.score);
    SearchTv189_ReadInfo(s, it);
    if (!AddVideoNode(it, "tv189.search", 10)) return;
  }
}
