// Taobao goods pages yield no item: the results are cleared, so that no
// earlier page's nodes are taken for this page's.
#include "pageparse/pageparse_api.h"
#include "pageparse/siteentries.h"

int WowTaobao_GetShortcutListPageNo(const char*, int) { return 1; }
void WowTaobao_ExtractShortcutList(const char*, int) { IMLParser_ClearBuffer(); }
void WowTaobao_ExtractSearchResultShortcut(const char*, int) { IMLParser_ClearBuffer(); }
