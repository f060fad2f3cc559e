// Huaban picture-board pages: the list is a fixed set of empty goods nodes.
#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/siteentries.h"

using namespace pageparse;

int Huaban_GetShortcutListPageNo(const char*, int) { return 1; }

void Huaban_ExtractShortcutList(const char*, int) {
  IMLParser_ClearBuffer();
  for (int i = 0; i < 18; ++i) {
    GoodsItem it;
    AddGoodsNode(it, "huaban.list", 18);
  }
}

// Cleared, so that no earlier page's nodes are taken for this page's.
void Huaban_ExtractSearchResultShortcut(const char*, int) { IMLParser_ClearBuffer(); }
