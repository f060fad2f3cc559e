// Pages of the app-store, game, video-download and shopping sites, as
// video_fixtures.h holds those of the video sites: written here in GBK,
// Page() gives them in the site's encoding.
#pragma once

#include <string>
#include <vector>

#include "pageparse/video_fixtures.h"

namespace videofixture {

// Four items, the first of them plain. The second has a blank address and the third a blank title,
// so neither is empty before trimming. The fourth has an upper-case scheme, which Absolute keeps,
// and blanks around its picture address. The paragraph at the end leaves bytes after the list,
// because a step that reaches the length counts as a miss.
inline const char k7k7kList160[] =
    "<div class=\"nav\"><a href=\"/top\">排行</a></div><div class=\"list\"><ul>\n"
    "<li><a href=\"/flash/1.htm\" title=\"连连看\"><img lz_src=\"http://img.7k7k.com/1.jpg\"></a></li>\n"
    "<li><a href=\" \" title=\"无址\"><img lz_src=\"http://img.7k7k.com/2.jpg\"></a></li>\n"
    "<li><a href=\"/flash/3.htm\" title=\"  \"><img lz_src=\"http://img.7k7k.com/3.jpg\"></a></li>\n"
    "<li><a href=\"HTTPS://m.7k7k.com/4.htm\" title=\"四\"><img lz_src=\" http://img.7k7k.com/4.jpg \"></a></li>\n"
    "</ul></div><p>e</p>";

// The first item's title attribute and link text differ, so a result shows which of the two was
// read. The second has an empty link text and a name in the attribute alone. The pictures stand
// after the link here, not inside it as in the 160 list.
inline const char k7k7kList140[] =
    "<div class=\"left_list\"><div class=\"list\"><ul>\n"
    "<li><a href=\"/flash/1.htm\" title=\"属性名\">名字</a><img lz_src=\"http://img.7k7k.com/1.jpg\"></li>\n"
    "<li><a href=\"/flash/2.htm\" title=\"只有属性\"></a><img lz_src=\"http://img.7k7k.com/2.jpg\"></li>\n"
    "</ul></div></div><p>e</p>";

// The first name is split by a font tag and is whole only once the tags are taken out; its
// description ends in a link that is not part of the sentence. The second item has a full address
// and no description, and the third has no picture link, so a forward seek for either anchor runs
// on past the item it is missing from.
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
  // The two lists differ in the opening tags alone. The items are the same for both, with the name
  // in the title attribute and no link text.
  std::string page = list140 ? "<div class=\"left_list\"><div class=\"list\"><ul>" : "<div class=\"list\"><ul>";
  // Numbers start at 0: n = 2 gives g0 with /flash/0.htm and g1 with /flash/1.htm, so a node's
  // index can be compared with its name. An n of 0 gives an empty list.
  for (int i = 0; i < n; ++i)
    page += "<li><a href=\"/flash/" + std::to_string(i) + ".htm\" title=\"g" + std::to_string(i) +
            "\"><img lz_src=\"http://img.7k7k.com/" + std::to_string(i) + ".jpg\"></a></li>\n";
  return page + "</ul></div><p>e</p>";
}

// The page links stand before the list and show 3 and 4. The first item names its actors in two
// links, the second as plain text after the label. The second also lacks a picture, has blanks
// around its title, and has an address in the picture link alone, with an upper-case scheme.
inline const char kTv189List[] =
    "<div class=\"pagenu\"><a href=\"/l/3\">3</a><a href=\"/l/4\">4</a></div>"
    "<div class=\"subListBox tvmov\"><ul>\n"
    "<li><span class=\"img\"><a href=\"/v/1.html\"><img src=\"http://img.tv189.com/1.jpg\"></a></span>"
    "<dl><dd><a href=\"/v/1.html\" title=\"天翼一\">天翼一</a></dd><p>主演：<a>甲</a><a>乙</a></p></dl></li>\n"
    "<li><span class=\"img\"><a href=\"HTTP://m.tv189.com/v/2.html\"></a></span>"
    "<dl><dd><a title=\" 天翼二 \"></a></dd><p>主演：丙</p></dl></li>\n"
    "</ul></div><p>e</p>";

// One search item with its rating and year texts; the last one has no
// information list.
inline std::string Tv189Search(std::string_view score = "8.5", std::string_view year = "2012") {
  // Both arguments go into the first item. The year is written between its label and a 年, and
  // YearFrom refuses a text such as "2012年", so the number has to be cut out first. The second
  // item's rating is fixed at 12, which ScoreFrom holds to 100. The arguments are turned into
  // strings because + does not join a literal and a string_view.
  return "<div class=\"so_list\">\n"
         "<dl><dt><img src=\"http://img.tv189.com/s1.jpg\"></dt><dd><a href=\"/s/1.html\" title=\"搜一\">搜一</a>"
         "<p>电影<a>动作</a></p><s>" +
         std::string(score) +
         "</s><ul class=\"infolist\"><li>主演：<a>甲</a>\n<a>乙</a></li><li>年份：" + std::string(year) +
         "年</li></ul><ul><p>标签：<a>热</a><a>新</a></p></ul></dd></dl>\n"
         "<dl><dt><img src=\"http://img.tv189.com/s2.jpg\"></dt><dd><a href=\"/s/2.html\" title=\"搜二\"></a>"
         "<s>12</s></dd></dl></div>";
}

// The first block's paragraph packs director, actors and plot into one text parted by line breaks,
// with a nested span at its end. The second block's paragraph has no line break at all, and the
// block has no picture and no short comment, so whatever is read from the second or third line
// must cope with there being none.
inline const char kVerycdTheater[] =
    "<div class=\"box-1 js-box\"><div class=\"b1-pic\"><a href=\"/entries/1/\" title=\"影院一\">"
    "<img src=\"http://img.verycd.com/1.jpg\"></a></div><span class=\"b1-bio\">短评</span>"
    "<p>导演<br />演员：甲 乙<br />剧情说明<span>更多</span></p><p class=\"detial_con\">详情</p></div>\n"
    "<div class=\"box-1 js-box\"><div class=\"b1-pic\"><a href=\"http://www.verycd.com/entries/2/\" "
    "title=\"影院二\"></a></div><p>一行</p></div><p>e</p>";

// n items of the resource list.
inline std::string VerycdList(std::string_view year = "(2009)", int n = 1) {
  // The default year is in brackets, and YearFrom leaves its value unchanged for such a text, so
  // the brackets have to come off first. The page links use "li" and "a" like the items do and
  // stand before the list.
  std::string page = "<ul class=\"page\"><li><a>1</a></li><li><a>2</a></li></ul><ul class=\"ul list_div\">\n";
  // The name's link goes to /x while the picture's link goes to /entries/i/, so an address taken
  // from the wrong link shows at once. The description ends in a link whose text does not belong
  // to it. The year is the same for all n items.
  for (int i = 0; i < n; ++i)
    page += "<li class=\"block\"><a href=\"/entries/" + std::to_string(i) +
            "/\"><img src=\"http://img.verycd.com/l.jpg\"></a><span class=\"link_cname\"><a href=\"/x\">资源" +
            std::to_string(i) + "</a></span><span class=\"link_year\">" + std::string(year) +
            "</span><div class=\"content link_red2\">简述<a href=\"/e\">[详细...]</a></div></li>\n";
  return page + "</ul><p>e</p>";
}

// The second cover is empty: a seek finds its "div", but no link follows it.
inline const char kVerycdRelated[] =
    "<ul class=\"ul entry_ul_2\"><li><div class=\"cover-1\"><a href=\"/e/1\" title=\"相关\"><img src=\"p\"></a>"
    "</div></li><li><div class=\"cover-1\"></div></li></ul>";

inline std::string VerycdSearch(std::string_view rating = "8.7", std::string_view title = "搜索片(2009)") {
  // Two links stand in each title line, first the category and then the film, so the first "a" is
  // the wrong one. The film's title attribute has blanks around it, while its link text is the
  // title argument, by default with a year in brackets. Of the two "one_line" paragraphs the first
  // holds just a label and the second the actors. The last item has neither cover, rating nor
  // text, and its category link has no address.
  return "<ul id=\"resultsContainer\"><li><div class=\"item_title\"><a href=\"/c/tv\" title=\"剧集\">剧集</a>"
         "<a href=\"/entries/9/\" title=\" 搜索片 \">" +
         std::string(title) +
         "</a></div><div class=\"cover cover-1\"><img _src=\"http://img.verycd.com/s.jpg\"></div>"
         "<span property=\"v:average\">" +
         std::string(rating) +
         "</span><div class=\"text\"><p class=\"one_line\"><span class=\"other_name\">又名</span></p>"
         "<p class=\"one_line\">演员：甲 / 乙</p><p class=\"introduction\">简介：很好<a href=\"/r\">[阅读全文]</a></p>"
         "</div></li>\n<li><div class=\"item_title\"><a title=\"电影\"></a><a href=\"/entries/10/\" title=\"末\">"
         "末</a></div></li></ul>";
}

// Words stand on both sides of the numbers, so the last link is not the last page. KeepLarger
// passes over the words and is left with 3.
inline const char kAppBaiduPages[] =
    "<div class=\"pagination clearfix\"><a>首页</a><a>上一页</a><a>1</a><a>2</a><a>3</a><a>下一页</a>"
    "<a>尾页</a></div>";

// n store items; of two, the second has no picture.
inline std::string AppBaiduList(int n = 2, std::string_view uses = "25") {
  std::string page = "<div id=\"SearchList\">\n";
  for (int i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    // The picture is left out only when n is exactly 2; with n = 3 item 1 has one. The number
    // argument is followed by 万 (ten thousand) outside its tag, so "25" on the page reads as
    // 250,000 downloads.
    page += "<dl class=\"app-single-item app-single-item-details\"><dt><a href=\"http://as.baidu.com/a/item?docid=" + k +
            "\">" + (i == 1 && n == 2 ? std::string() : "<img src=\"http://img.baidu.com/a" + k + ".png\">") +
            "</a></dt><dd><i title=\"应用" + k +
            "\"></i><em class=\"search-icon search-icon-3\"></em><a data-title=\"游戏\" href=\"/t\">游戏</a>"
            "<span class=\"app-single-item-widget\"><strong>" + std::string(uses) +
            "</strong>万次下载</span><p>好用的应用</p></dd></dl>\n";
  }
  return page + "</div>";
}

// n goods; the first has no sharing user, so it takes the next one's.
inline std::string MeilishuoList(int n = 2) {
  std::string page;
  for (int i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    // With n = 2 the first item has no "fb" span of its own, and a forward seek from it ends at
    // user 1 in the second item; with n = 1 there is no user to find. The user's address has
    // blanks around it, which need trimming.
    page += "<div class=\"content none\"><span class=\"t_usecontent\">好看" + k +
            "</span><a href=\"/share/" + k + "\"><img src=\"http://img.meilishuo.net/" + k +
            ".jpg\"></a><div class=\"comm_outbox\"><div class=\"118\">评" + k + "</div></div>" +
            (i == 0 ? std::string() : "<span class=\"fb\"><a href=\" /u/" + k + " \">用户" + k + "</a></span>") +
            "</div>\n";
  }
  return page;
}

// GBK pages, single-quoted where the site writes them so.
inline const char kDy2018List[] =
    "<td height=\"25\"><a href=\"/1\">[1]</a><a href=\"/2\">[2]</a><a>[12]</a><a>[下一页]</a></td>\n"
    "<table><tr><td width=\"5%\"><a href=\"/i/1.html\">[最新电影]主打美剧一</a></td></tr><tr><td>x</td></tr>"
    "<tr><td>第一行\r\n第二行</td></tr></table>\n"
    "<table><tr><td width=\"5%\"><a href='/i/x.html'>引号</a><a href=\"/i/2.html\">片二</a></td></tr></table>";

// Each field starts at a ◎ and runs to the next, and the closing ◎ ends the last one. The rating
// is followed by "/10 from 100 users", which ScoreFrom would refuse as a whole; only the 7.9 in
// front is a number.
inline std::string SoDy2018(std::string_view details =
                                "◎年 代 2009◎国 家 美国◎类 别 剧情◎IMDB评分 7.9/10 from 100 users◎") {
  // The details argument goes into the first item; the second is fixed, with a year as its one
  // field. The first title is split by a font tag. The title rows use single quotes and the detail
  // cells double quotes, so anchors must match with either.
  return "<div class=\"co_content8\"><table><tr height='24'><td width='55%'><a href='/i/9.html'>搜<font "
         "color='red'>电影</font></a></td></tr><tr><td height=\"56\">" +
         std::string(details) +
         "</td></tr>\n<tr height='24'><td width='55%'><a href='/i/10.html'>游戏单机游戏</a></td></tr>"
         "<tr><td height=\"56\">◎年 代 2010◎</td></tr></table></div>";
}

// UTF-8 film site, single-quoted as the site writes it: a page count whose
// span after the next-page link is not looked at, and two list items.
inline std::string XsoList(std::string_view year = "(2010)", std::string_view score = "7.5") {
  // The 9 would be the largest number if the count went on past the next-page link. In the first
  // item the year is not in the link but behind it in the same heading, so the heading's text
  // holds both name and year. The second item has no picture, heading or rating, and its
  // upper-case scheme must not get a base address in front.
  return "<div class=\"mains_page\"><a href='/l/1'>1</a><a href='/l/2'>2</a><a>3</a><span>4</span>"
         "<a href='/l/5'>下一页</a><span>9</span></div>\n"
         "<div class='listbox listbox1'><a href='/movie/1.html' title=' 迅一 '><img src='http://img.xso.com/1.jpg'>"
         "</a><h3><a href='/movie/1.html'>迅一</a>" +
         std::string(year) + "</h3><font class='red'>" + std::string(score) +
         "</font><p>简介一</p></div>\n"
         "<div class='listbox listbox1'><a href='HTTPS://m.xso.com/2.html' title='迅二'></a><p>简介二</p></div>";
}

inline std::string SearchXso(std::string_view icon = "icon_qvod.gif") {
  // The first link holds two pictures, the poster and then the icon named by the argument; the
  // second link has the poster alone. The title comes before the address in both links. The
  // description is the second paragraph, after the "related" one, and contains a line break, a tab
  // and an "&amp;" entity.
  return "<div class='listbox'><a title='迅搜一' href='/m/1.html'><img src='http://img.xso.com/s1.jpg'>"
         "<img src='/x/" +
         std::string(icon) +
         "'></a><p class='related'>相关</p><p>第一行\r\n\t第二行 &amp; 更多</p></div>\n"
         "<div class='listbox'><a title='迅搜二' href='http://www.xso.com/m/2.html'>"
         "<img src='http://img.xso.com/s2.jpg'></a></div>";
}

// GBK video search: a cover with every line, then one with the link only.
inline std::string SoTvSohu(std::string_view year = "2009-10-01", std::string_view type = "[电影]") {
  // The first cover carries two different ratings, 8.5 and 9.0, so a score tells which was read;
  // the 9.0 has its 分 inside the text, which ScoreFrom refuses. The default year is a full date,
  // of which the first four digits count. The type's brackets have to be removed by whole
  // characters, as GbkRemove does, since in GBK the same bytes can be the second half of a
  // character.
  return "<div class=\"cover\"><span class=\"d\"><font>8.5</font>分</span><p> 一个故事 </p>"
         "<a class=\"img\" href=\" /v/1.shtml \"><img src=\" http://img.sohu.com/1.jpg \" alt=\" 搜狐一 \"></a>"
         "<span class=\"type\">" +
         std::string(type) +
         "</span><span class=\"grade\"> 9.0分 </span><p><span>产地：美国</span><span>类型：<a>剧情</a></span>"
         "<font>年份：" +
         std::string(year) +
         "</font><span>导演：<a>导一</a></span><font class=\"show\">主演：<a>甲</a> <a>乙</a></font></p></div>\n"
         "<div class=\"cover\"><a class=\"img\" href=\"http://tv.sohu.com/2.shtml\"><img src=\"i2\" alt=\"搜狐二\">"
         "</a></div>\n";
}

inline std::vector<EntryPage> SiteEntryPages() {
  // Turns the GBK text into UTF-8 for the sites that use it. The rows that pass their page without
  // it belong to the GBK sites, and converting those would give their parsers the wrong bytes.
  auto u = [](std::string_view t) { return Page(t, true); };
  // One row for each entry with its provider key and a page. Several shopping entries share one
  // goods page, so a change to MeilishuoList reaches all of their rows.
  return {
      {SiteEntry::Game7k7kList160_GetShortcutListPageNo, "7k7k.list.160", u(k7k7kList160)},
      {SiteEntry::Game7k7kList140_GetShortcutListPageNo, "7k7k.list.140", u(k7k7kList140)},
      {SiteEntry::Game7k7kList160_ExtractShortcutList, "7k7k.list.160", u(k7k7kList160), 160, -1},
      {SiteEntry::Game7k7kList140_ExtractShortcutList, "7k7k.list.140", u(k7k7kList140), 140, -1},
      {SiteEntry::Game7k7k_ExtractSearchResultShortcut, "7k7k.search", u(k7k7kSearch), 21, -1},
      {SiteEntry::AppBaidu_GetShortcutListPageNo, "baidu.app.list", u(kAppBaiduPages)},
      {SiteEntry::AppBaidu_ExtractShortcutList, "baidu.app.list", u(AppBaiduList()), 10, -1},
      {SiteEntry::AppBaidu_ExtractSearchResultShortcut, "baidu.app.search", u(AppBaiduList()), 10, 19},
      {SiteEntry::Meilishuo_GetShortcutListPageNo, "meilishuo.list", u(MeilishuoList())},
      {SiteEntry::Meilishuo_ExtractShortcutList, "meilishuo.list", u(MeilishuoList()), 20, -1},
      {SiteEntry::Meilishuo_ExtractSearchResultShortcut, "meilishuo.search", u(MeilishuoList()), 20, 49},
      {SiteEntry::Mogujie_ExtractShortcutList, "mogujie.list", u(MeilishuoList()), 20, -1},
      {SiteEntry::Mogujie_ExtractSearchResultShortcut, "mogujie.search", u(MeilishuoList()), 20, -1},
      {SiteEntry::WowTaobao_ExtractShortcutList, "taobao.wow.list", u(MeilishuoList()), 20, -1},
      {SiteEntry::WowTaobao_ExtractSearchResultShortcut, "taobao.wow.search", u(MeilishuoList()), 20, -1},
      {SiteEntry::SohuList_GetShortcutListPageNo, "sohu.list", u(MeilishuoList())},
      {SiteEntry::SohuList_ExtractShortcutList, "sohu.list", u(MeilishuoList()), 20, -1},
      {SiteEntry::Huaban_ExtractShortcutList, "huaban.list", u(MeilishuoList()), 18, -1},
      {SiteEntry::Huaban_ExtractSearchResultShortcut, "huaban.search", u(MeilishuoList()), 20, -1},
      {SiteEntry::Dy2018List_GetShortcutListPageNo, "dy2018.list", kDy2018List},
      {SiteEntry::Dy2018List_ExtractShortcutList, "dy2018.list", kDy2018List, 36, -1},
      {SiteEntry::SoDy2018_ExtractSearchResultShortcut, "dy2018.search", SoDy2018(), 16, -1},
      {SiteEntry::VerycdTheater_ExtractShortcutList, "verycd.theater", u(kVerycdTheater), 20, -1},
      {SiteEntry::VerycdBase_GetShortcutListPageNo, "verycd.list", u(VerycdList())},
      {SiteEntry::VerycdList_ExtractShortcutList, "verycd.list", u(VerycdList("(2009)", 3)), 20, -1},
      {SiteEntry::VerycdEntries_ExtractRecommShortcut, "verycd.detail", u(kVerycdRelated), 36, -1},
      {SiteEntry::VerycdSearch_ExtractSearchResultShortcut, "verycd.search", u(VerycdSearch()), 15, -1},
      {SiteEntry::Tv189List_GetShortcutListPageNo, "tv189.list", u(kTv189List)},
      {SiteEntry::Tv189List_ExtractShortcutList, "tv189.list", u(kTv189List), 20, -1},
      {SiteEntry::SearchTv189_ExtractSearchResultShortcut, "tv189.search", u(Tv189Search()), 10, -1},
      {SiteEntry::XsoList_GetShortcutListPageNo, "xso.list", u(XsoList())},
      {SiteEntry::XsoList_ExtractShortcutList, "xso.list", u(XsoList()), 16, -1},
      {SiteEntry::SearchXso_ExtractSearchResultShortcut, "xso.search", u(SearchXso()), 15, -1},
      {SiteEntry::SoTvSohu_ExtractSearchResultShortcut, "sohu.search", SoTvSohu(), 16, -1},
  };
}

}  // namespace videofixture
