// Dy2018 search result page. GBK site: nothing is converted.
#include "pageparse/Vekormlparser4so_dy2018.h"

#include <cstring>

#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"
#include "pageparse/Vekormlparserlib.h"

using namespace pageparse;

namespace {

constexpr auto kBase = site::Join("http://", site::kDy2018);

// The value after a label up to the next "◎"; the details text then starts
// after the label, so that later labels are sought only behind it.
std::string SoDy2018_Label(std::string& details, std::string_view label) {
  size_t at = details.find(label);
  if (at == std::string::npos) return {};
  // For "◎年 代 1999◎国 家 X◎" the year label leaves " 1999◎国 家 X◎", and the value is cut before the
  // next mark and trimmed to "1999". A value with no mark behind it comes back empty, yet the text
  // has been shortened all the same.
  details = details.substr(at + label.size());
  size_t end = details.find("◎");
  if (end == std::string::npos) return {};
  return Trim(std::string_view(details).substr(0, end));
}

// The labels must be asked for in the page's order, since each hit discards the text before it. A
// label that is missing leaves the text whole for the next one.
void SoDy2018_ReadDetails(std::string details, VideoItem& it) {
  std::string year = SoDy2018_Label(details, "◎年 代");
  it.t[10] = SoDy2018_Label(details, "◎国 家");
  it.t[4] = SoDy2018_Label(details, "◎类 别");
  std::string rating = SoDy2018_Label(details, "◎IMDB评分");
  YearFrom(year, it.year);
  size_t slash = rating.find("/10");
  // "7.5/10 from 900 users" gives "7.5". Without "/10", or with nothing in front of it, the score
  // is left alone.
  if (slash != std::string::npos && slash > 0) ScoreFrom(Trim(rating.substr(0, slash)), it.score);
}

}  // namespace

std::string SoDy2018_CleanText(const char* text, int length) {
  FragmentBuffer work{}, out{};
  CleanLinkPass(text, length, "font", false, work);
  CleanEndTagPass(work, length, out);
  // The length is bounded by the buffer's size, so a text that fills the buffer without a
  // terminator is not read past its end.
  return DecodeEntities(std::string(out.data(), strnlen(out.data(), out.size())));
}

void SoDy2018_ExtractSearchResultShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("div", "class", "co_content8")) return;
  for (int i = 0; i < 16; ++i) {
    VideoItem it;
    std::string v;
    // The values on this page keep their single quotes, so they are matched with them, and the
    // address loses them below.
    if (!s.Seek("tr", "height", "'24'")) return;
    if (!s.Attempt([&] { return s.Seek("td", "width", "'55%'"); })) continue;
    if (!s.Attempt([&] { return s.Attr("a", "href", v); })) continue;
    it.t[1] = Absolute(kBase, Trim(Remove(v, {"'"})));
    int mark = s.pos;
    s.Text("a", v);
    // The text itself decides here, not the result of the read.
    if (v.empty()) {
      s.pos = mark;
      continue;
    }
    std::string title = SoDy2018_CleanText(v.data(), static_cast<int>(v.size()));
    size_t game = title.find("单机游戏");
    // A title with this word behind its beginning is skipped, while one that starts with it is
    // kept.
    if (game != std::string::npos && game > 0) continue;
    it.t[0] = Trim(title);
    if (!s.Attempt([&] { return s.Seek("td", "height", "56"); })) continue;
    if (s.Text("td", v)) SoDy2018_ReadDetails(v, it);
    if (!AddVideoNode(it, "dy2018.search", 16)) return;
  }
}
