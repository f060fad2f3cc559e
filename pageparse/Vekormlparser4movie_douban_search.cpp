// Douban film search result page: the tag list's films without their
// separators. UTF-8 site.
#include "pageparse/siteentries.h"
#include "pageparse/Vekormlparser4movie_douban.h"

void MovieDoubanSearch_ExtractSearchResultShortcut(const char* page, int length) {
  MovieDouban_ReadFilms(page, length, false, "douban.search");
}
