// Verycd related entries of a resource page. UTF-8 site.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"

using namespace pageparse;

// One empty node per cover block: the block's texts are not read.
void VerycdEntries_ExtractRecommShortcut(const char* page, int length) {
  IMLParser_ClearBuffer();
  Scan s(page, length);
  if (!s.Seek("ul", "class", "ul entry_ul_2")) return;
  for (int i = 0; i < 36; ++i) {
    VideoItem it;
    if (!s.Seek("div", "class", "cover-1")) return;
    if (!AddVideoNode(it, "verycd.detail", 36)) return;
  }
}
