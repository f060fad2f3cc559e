// Letv search result page. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"

using namespace pageparse;

namespace {

// The lines are told apart mainly by their order, so no step can be moved without changing what
// the following ones read.
void SoLetv_ReadLines(Scan& s, VideoItem& it) {
  std::string v;
  if (Steps(s).Seek("dd", "class", "tit").Seek("small").Text("small", v)) it.t[5] = Clean(v);
  // Without this read the next dd would be the director line, and the actors label would be sought
  // in the wrong place.
  Steps(s).Seek("dd").Text("dd", v);  // the director line, passed over
  if (Steps(s).Seek("dd").Text("dd", v)) {
    std::string line = Clean(v);
    std::string_view label = "主演：";
    size_t at = line.find(label);
    if (at != std::string::npos) it.t[8] = Trim(StripLinks(std::string_view(line).substr(at + label.size())));
  }
  if (Steps(s).Seek("dd", "class", "year_dl").Seek("a").Text("a", v)) YearFrom(Trim(Remove(Clean(v), {"年"})), it.year);
  // Stripping links leaves their texts behind, so the words of the details link are removed
  // afterwards.
  if (Steps(s).Seek("dd", "class", "ind24").Text("dd", v)) it.t[3] = Trim(Remove(StripLinks(Clean(v)), {"详细>>"}));
}

}  // namespace

void SoLetv_ExtractSearchResultShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  std::string v;
  if (!s.Seek("div", "class", "allcont")) return;
  for (int i = 0; i < 16; ++i) {
    VideoItem it;
    if (!s.Seek("div", "class", "info2_box")) return;
    // Title, address and picture are required; a box lacking one is skipped and uses up a pass.
    // The lines read later are optional.
    if (!s.Attrs("a", "title", it.t[0], "href", it.t[1])) continue;
    it.t[0] = Clean(it.t[0]);
    it.t[1] = Clean(it.t[1]);
    if (!Steps(s).Attr("img", "src", v)) continue;
    it.t[2] = Clean(v);
    SoLetv_ReadLines(s, it);
    if (!AddVideoNode(it, "letv.search", 16)) return;
  }
}
