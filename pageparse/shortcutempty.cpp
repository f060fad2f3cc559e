// The list and search entries of the news and novel sites, which yield no
// item: they clear the results, so that no earlier page's nodes are taken
// for this page's. Their page counts are fixed.
#include "pageparse/pageparse_api.h"
#include "pageparse/siteentries.h"

void NewsSina_ExtractShortcutList(const char*, int) { IMLParser_ClearBuffer(); }
void Techweb_ExtractShortcutList(const char*, int) { IMLParser_ClearBuffer(); }
void Cnbeta_ExtractShortcutList(const char*, int) { IMLParser_ClearBuffer(); }
void Pconline_ExtractShortcutList(const char*, int) { IMLParser_ClearBuffer(); }
int Qidian_GetShortcutListPageNo(const char*, int) { return 1; }
void Qidian_ExtractShortcutList(const char*, int) { IMLParser_ClearBuffer(); }
void Qidian_ExtractSearchResultShortcut(const char*, int) { IMLParser_ClearBuffer(); }
int Zongheng_GetShortcutListPageNo(const char*, int) { return 1; }
void Zongheng_ExtractShortcutList(const char*, int) { IMLParser_ClearBuffer(); }
void Zongheng_ExtractSearchResultShortcut(const char*, int) { IMLParser_ClearBuffer(); }
