// Sohu video list page: no item is read. The results are cleared, so that
// no earlier page's nodes are taken for this page's.
#include "pageparse/pageparse_api.h"
#include "pageparse/siteentries.h"

int SohuList_GetShortcutListPageNo(const char*, int) { return 1; }
void SohuList_ExtractShortcutList(const char*, int) { IMLParser_ClearBuffer(); }
