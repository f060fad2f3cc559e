// Pages of the app-store, game, video-download and shopping sites, as
// video_fixtures.h holds those of the video sites: written here in GBK,
// Page() gives them in the site's encoding.
#pragma once

#include <string>
#include <vector>

#include "pageparse/video_fixtures.h"

namespace videofixture {

inline const char k7k7kList160[] =
    "<div class=\"nav\"><a href=\"/top\">排行</a></div><div class=\"list\"><ul>\n"
    "<li><a href=\"/flash/1.htm\" title=\"连连看\"><img lz_src=\"http://img.7k7k.com/1.jpg\"></a></li>\n"
    "<li><a href=\" \" title=\"无址\"><img lz_src=\"http://img.7k7k.com/2.jpg\"></a></li>\n"
    "<li><a href=\"/flash/3.htm\" title=\"  \"><img lz_src=\"http://img.7k7k.com/3.jpg\"></a></li>\n"
    "<li><a href=\"HTTPS://m.7k7k.com/4.htm\" title=\"四\"><img lz_src=\" http://img.7k7k.com/4.jpg \"></a></li>\n"
    "</ul></div><p>e</p>";

inline const char k7k7kList140[] =
    "<div class=\"left_list\"><div class=\"list\"><ul>\n"
    "<li><a href=\"/flash/1.htm\" title=\"属性名\">名字</a><img lz_src=\"http://img.7k7k.com/1.jpg\"></li>\n"
    "<li><a href=\"/flash/2.htm\" title=\"只有属性\"></a><img lz_src=\"http://img.7k7k.com/2.jpg\"></li>\n"
    "</ul></div></div><p>e</p>";

inline const char k7k7kSearch[] =
    "<div class=\"box_bd search_list pagemargin detail_list\"><ul>\n"
    "<li><a class=\"game_pic\" href=\"/g/1.htm\"><img src=\"http://img.7k7k.com/s1.jpg\"></a>"
    "<div class=\"game_name\"><a href=\"/g/1.htm\">切<font color=\"red\">水果</font></a></div>"
    "<p class=\"game_info\">好玩<a href=\"/tag\">标签</a></p></li>\n"
    "<li><a class=\"game_pic\" href=\"/g/2.htm\"><img src=\"http://img.7k7k.com/s2.jpg\"></a>"
    "<div class=\"game_name\"><a href=\"http://www.7k7k.com/g/2.htm\">二</a></div></li>\n"
    "<li><div class=\"game_name\"><a href=\"/g/3.htm\">三</a></div></li>\n"
    "</ul></div><p>e</p>";

// n games of the 160 or the 140 list.
inline std::string Games7k7k(int n, bool list140) {
  std::string page = list140 ? "<div class=\"left_list\"><div class=\"list\"><ul>" : "<div class=\"list\"><ul>";
  for (int i = 0; i < n; ++i)
    page += "<li><a href=\"/flash/" + std::to_string(i) + ".htm\" title=\"g" + std::to_string(i) +
            "\"><img lz_src=\"http://img.7k7k.com/" + std::to_string(i) + ".jpg\"></a></li>\n";
  return page + "</ul></div><p>e</p>";
}

inline std::vector<EntryPage> SiteEntryPages() {
  auto u = [](std::string_view t) { return Page(t, true); };
  return {
      {SiteEntry::Game7k7kList160_GetShortcutListPageNo, "7k7k.list.160", u(k7k7kList160)},
      {SiteEntry::Game7k7kList140_GetShortcutListPageNo, "7k7k.list.140", u(k7k7kList140)},
      {SiteEntry::Game7k7kList160_ExtractShortcutList, "7k7k.list.160", u(k7k7kList160), 160, -1},
      {SiteEntry::Game7k7kList140_ExtractShortcutList, "7k7k.list.140", u(k7k7kList140), 140, -1},
      {SiteEntry::Game7k7k_ExtractSearchResultShortcut, "7k7k.search", u(k7k7kSearch), 21, -1},
  };
}

}  // namespace videofixture
