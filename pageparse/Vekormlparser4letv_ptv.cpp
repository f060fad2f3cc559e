// Letv programme detail page: year, region and description of node 0.
// UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"

using namespace pageparse;

namespace {

// The value of the next "b" label when it reads label: from two bytes past
// the label's end tag up to the next "</a>". Another label leaves pos just
// past its "b" tag, so that the next line looks at the following one.
bool LetvPtv_ReadLine(Scan& s, std::string_view label, std::string& value) {
  std::string text;
  int mark = s.pos;
  if (!s.Seek("b")) {
    s.pos = mark;
    return false;
  }
  mark = s.pos;
  if (!s.Text("b", text) || FromUtf8(text) != label) {
    s.pos = mark;
    return false;
  }
  s.Advance(4);  // "/b>" and the byte after it
  if (!Steps(s).Text("a", value)) return false;
  // A linked value still holds the rest of its link's start tag.
  if (size_t gt = value.find('>'); gt != std::string::npos) value.erase(0, gt + 1);
  return true;
}

}  // namespace

void LetvPtv_ExtractDoc4Shortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("div", "id", "j-details")) return;
  VideoItem it;
  std::string v;
  if (LetvPtv_ReadLine(s, "年份：", v)) YearFrom(Trim(FromUtf8(v)), it.year);
  if (LetvPtv_ReadLine(s, "地区：", v)) it.t[10] = Trim(FromUtf8(v));
  if (Steps(s).Seek("div", "id", "j-descript").Text("div", v)) it.t[3] = Clean(v);
  PutDetailNode(it, "letv.detail");
}
