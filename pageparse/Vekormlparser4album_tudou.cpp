// Tudou album detail page: category, region, type, actors and description
// of node 0. GBK site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"

using namespace pageparse;

void AlbumTudou_ExtractDoc4Shortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("div", "class", "vcate")) return;
  int album = s.pos;
  VideoItem it;
  std::string v;
  // Taken in page order: when all three are found, the first li gives text 5, the second text 10
  // and the third text 4.
  for (int text : {5, 10, 4})
    if (s.Attempt([&] { return s.Seek("li") && s.Text("li", v); })) it.t[text] = StripLinks(v);
  if (Steps(s).Seek("ul", "class", "album-txt-list").Seek("li").Text("li", v)) it.t[8] = StripLinks(v);
  // The reads above have moved on, so the description is sought again from the start of the album
  // block.
  s.pos = album;
  if (s.Seek("li", "class", "desc") && s.Text("li", v)) it.t[3] = Trim(Remove(StripLinks(v), {"简介："}));
  PutDetailNode(it, "tudou.detail");
}
