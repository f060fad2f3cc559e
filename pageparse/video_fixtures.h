// Pages of the video and film sites for the tests, the fuzz driver and the
// benchmark: each site's anchors in page order with noise between and
// inside the items. The texts are written here in GBK (the source
// character set of the build); Page() gives them in the site's encoding.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pageparse/siteentries.h"
#include "platform/gbk.h"

namespace videofixture {

using pageparse::SiteEntry;

// Serves both the page count and the list. The script holds the text of an item tag outside the
// real list, and among the page links "dotdown" and "down" are no numbers, while the 3 sits on a
// span; the largest number on a link is 40. The first item has spaces around its address, an
// entity in its title and a score split by an inner span. The second has neither cast nor score.
inline const char kQiyiList[] =
    "<html><head><script>var s = \"<li class='j-listanim'>\";</script></head><body>"
    "<div class=\"page\"><a data-key=\"1\">1</a><a data-key=\"2\">2</a><a data-key=\"dotdown\">...</a>"
    "<a data-key=\"40\">40</a><a data-key=\"down\">下一页</a><span data-key=\"3\">3</span></div>"
    "<ul class=\"site-piclist\">\r\n"
    "<li class=\"j-listanim\" data-x=\"1\"><div class=\"pic\"><a href=\" http://www.iqiyi.com/a1.html \" "
    "class=\"pic\"><img src=\"http://pic.iqiyi.com/1.jpg\" title=\"大侠 &amp; 小侠\" width=\"180\"></a></div>"
    "<!-- info --><div class=\"info\">\n"
    "<p class=\"s1\">主演：<a href=\"/s/1\">张三</a><a href=\"/s/2\">李四</a></p><p class=\"s1\">更新至10集</p>"
    "<p class=\"dafen2\"><strong class=\"fred\">8<span>.5</span></strong>分</p></div></li>\n"
    "<li class=\"j-listanim\"><a href=\"http://www.iqiyi.com/a2.html\"><img src=\"http://pic.iqiyi.com/2.jpg\" "
    "title=\"第二部\"></a><p class=\"s2\">noise</p></li>\n"
    "</ul><div class=\"footer\">end</div></body></html>";

// The first result gives its year inside a full date, 2010-05-01, and has a label nested in two
// spans before the cast links. The second has the bare year 1899 and no cast or description, so a
// value found there for either would come from somewhere else.
inline const char kSoQiyi[] =
    "<div class=\"search-result\"><div class=\"recom\"><a href=\"http://www.iqiyi.com/v1.html\">"
    "<img src=\"http://pic.iqiyi.com/v1.jpg\" title=\"搜索一\"></a>\n"
    "<div class=\"all_box\"><em>电影</em><a href=\"/y\">2010-05-01</a>\n"
    "<span class=\"ni_txt\"><span>主演：</span></span><a href=\"/p/1\">王五</a> <a href=\"/p/2\">赵六</a>"
    "<div class=\"x\"><div id=\"j-descMini-0\">一个故事</div></div></div>\n"
    "<div class=\"recom\"><a href=\"http://www.iqiyi.com/v2.html\"><img src=\"http://pic.iqiyi.com/v2.jpg\" "
    "title=\"搜索二\"></a><div class=\"all_box\"><em>电视剧</em><a>1899</a></div></div><p>tail</p>";

// The page links hold 1, 2, 12 and a word, so the page count is 12 although there are four links.
// Of the three items, YoukuList_ExtractShortcutList keeps two: the second has an empty title and
// is passed over. The first has the actor line that fills t[8]; the third has none, so its t[8]
// stays empty. The title stands before the address on the same link, and the parser goes back to
// the link's start to read the second of them.
inline const char kYoukuList[] =
    "<ul class=\"pages\"><li><a href=\"?p=1\">1</a></li><li><a>2</a></li><li><a>12</a></li>"
    "<li><a>下一页</a></li></ul>\n"
    "<div class=\"items\">\n"
    "<ul class=\"p pv\"><li class=\"p_thumb\"><img src=\"http://g.ykimg.com/1.jpg\" alt=\"\"></li>"
    "<li class=\"p_title\"><a title=\"优酷一\" href=\"http://v.youku.com/v_show/id_1.html\" target=\"_blank\">"
    "优酷一</a></li><li class=\"p_actor\"><label>主演:</label><span><a href=\"/a\">甲</a> <a href=\"/b\">乙</a>"
    "</span></li></ul>\n"
    "<ul class=\"p pv\"><li><img src=\"http://g.ykimg.com/2.jpg\"></li><li><a title=\"\" "
    "href=\"http://v.youku.com/2\">x</a></li></ul>\n"
    "<ul class=\"p pv\"><li><img src=\"http://g.ykimg.com/3.jpg\"></li><li><a title=\"优酷三\" "
    "href=\"http://v.youku.com/3\">三</a></li></ul>\n"
    "</div><div class=\"foot\">x</div>";

// Region and type have the same tag and class, so the label's text is what tells them apart.
// Another list comes before the params one, and the description ends in a nested span holding the
// dots.
inline const char kYoukuDetail[] =
    "<div class=\"detail\"><ul class=\"baseinfo\"><li>x</li></ul><ul class=\"params\">\n"
    "<li class=\"long\"><label>主演:</label><span><a href=\"/1\">甲</a> / <a href=\"/2\">乙</a></span></li>\n"
    "<li class=\"short\"><label>地区:</label><span>大陆</span></li>\n"
    "<li class=\"short\"><label>类型:</label><span>剧情</span></li>\n"
    "</ul><div class=\"intro\">很长的简介<span id=\"show_all_more_dot\">...</span></div></div><p>e</p>";

// The first result has a highlight span at the end of its name and a relative address. The second
// has an empty title attribute, a highlight in the middle of its name, which reads whole as three
// characters once the tags are gone, and an absolute address with its scheme in capitals. It also
// lacks the year, type, area and description.
inline const char kSokuSearch[] =
    "<div class=\"direct\"><div class=\"item\"><ul class=\"info\">\n"
    "<li class=\"p_link\"><a href=\"x\" title=\"搜酷一\"></a></li>\n"
    "<li class=\"p_thumb\"><img src=\"http://g.ykimg.com/s1.jpg\"></li>\n"
    "<li class=\"base_name\"><a href=\"/detail/show/1\">搜酷<span class=\"highlight\">一</span></a></li>\n"
    "<li class=\"base_pub\">(2009)</li><li class=\"base_type\"><span>电视剧</span></li></ul>\n"
    "<ul class=\"params\"><li class=\"area\"><label>地区:</label><a href=\"/r\">大陆</a></li>"
    "<li class=\"type\"><label>类型:</label><span><a>剧情</a>/<a>爱情</a></span></li></ul>\n"
    "<div class=\"intro\">简介一</div></div>\n"
    "<div class=\"item\"><li class=\"p_link\"><a title=\"\"></a></li><li class=\"p_thumb\">"
    "<img src=\"http://g.ykimg.com/s2.jpg\"></li><li class=\"base_name\"><a href=\"HTTPS://www.soku.com/x2\">"
    "第<span class=\"highlight\">二</span>部</a></li></div>\n</div><p>end</p>";

// Shared by the page counts of the list, music and variety entries. The first item is a link and
// the other five are bare text, so the number of items and the largest number are both 6, while a
// count of links would give 1.
inline const char kTudouPageNav[] =
    "<div class=\"page_nav\"><ul><li><a>1</a></li><li>2</li><li>3</li><li>4</li><li>5</li><li>6</li></ul>"
    "</div><p>e</p>";

// Shared by the music and variety lists, which differ in the re-stamp given in EntryPages. The
// first picture address has a space at either end and the first title an entity. The second pack
// has no link around its picture, so its one link is the caption's.
inline const char kTudouShowcase[] =
    "<div class=\"showcase\"><div class=\"pack\"><div class=\"pic\"><a href=\"/p/1\"><img src=\" "
    "http://i.tdimg.com/1.jpg \"></a></div><h6 class=\"caption\"><a title=\"音乐 &amp;一\" "
    "href=\"http://www.tudou.com/programs/view/1/\">音乐一</a></h6></div>\n"
    "<div class=\"pack\"><div class=\"pic\"><img src=\"http://i.tdimg.com/2.jpg\"></div><h6 class=\"caption\">"
    "<a title=\"音乐二\" href=\"http://www.tudou.com/programs/view/2/\">x</a></h6></div></div><div>end</div>";

// Shared by the album and cartoon lists. The first album has all its fields, with their labels
// inside the same element as the value, spaces around the title and an entity in the description.
// The second has its picture outside a pic block, the year 1900, and no cast, area, type or
// description.
inline const char kTudouAlbums[] =
    "<div class=\"pack pack_album\"><div class=\"pic\"><img src=\"http://i.tdimg.com/a1.jpg\"></div>"
    "<h6 class=\"caption\"><a title=\" 专辑一 \" href=\"http://www.tudou.com/albumcover/1.html\">专辑一</a></h6>\n"
    "<ul class=\"info\"><li class=\"desc\">共20集</li><li class=\"cast\"><a>甲</a><a>乙</a><a>丙</a></li></ul>\n"
    "<span class=\"ext_area\">地区:大陆</span><span class=\"ext_cast\">导演:<a>丁</a></span>"
    "<span class=\"ext_date\">年代:2008</span><span class=\"ext_type\">类型:动作</span>"
    "<p class=\"ext_intro\">简介&amp;介绍</p></div>\n"
    "<div class=\"pack pack_album\"><img src=\"http://i.tdimg.com/a2.jpg\"><h6 class=\"caption\"><a title=\"专辑二\" "
    "href=\"http://www.tudou.com/albumcover/2.html\">x</a></h6><span class=\"ext_date\">年代:1900</span></div>"
    "<p>end</p>";

// The three category items are told apart by their order, and the first is a link while the others
// are bare text. The description stands in a list of its own and is broken by a link, with text on
// both sides of it.
inline const char kAlbumTudou[] =
    "<div class=\"vcate\"><ul><li><a href=\"/c\">电视剧</a></li><li>大陆</li><li>古装</li></ul></div>\n"
    "<ul class=\"album-txt-list\"><li><a>甲</a> <a>乙</a></li></ul><ul><li class=\"desc\">简介：一段"
    "<a href=\"#\">详情</a>介绍</li></ul><p>e</p>";

// In the first result, type and cast open with a span for the label and then give one span per
// value, whereas class, date and area have the value in their one span. The second result has its
// class as bare text without a span, and no other fields.
inline const char kSoTudou[] =
    "<div class=\"series_group\"><div class=\"series\"><div class=\"pic\"><a title=\"搜土一\" "
    "href=\"http://www.tudou.com/albumcover/s1.html\"><img src=\"http://i.tdimg.com/s1.jpg\"></a></div>\n"
    "<ul><li class=\"v_class\"><span>电视剧</span></li><li class=\"v_date\"><span>2009</span></li>"
    "<li class=\"v_area\"><span>大陆</span></li>"
    "<li class=\"v_type\"><span>类型:</span><span><a>剧情</a></span><span><a>古装</a></span></li>"
    "<li class=\"v_cast\"><span>主演:</span><span><a>甲</a></span><span><a>乙</a></span></li>"
    "<li class=\"v_info\"><span class=\"v_brief\">简介一</span></li></ul></div>\n"
    "<div class=\"series\"><div class=\"pic\"><a title=\"搜土二\" href=\"http://www.tudou.com/albumcover/s2.html\">"
    "<img src=\"http://i.tdimg.com/s2.jpg\"></a></div><li class=\"v_class\">动漫</li></div></div><p>e</p>";

// The current page is a span, so the links start at 2; 3 is the largest number, and the last link
// is a word without an address. DoubanList puts this same text at the head of its pages.
inline const char kDoubanPaginator[] =
    "<div class=\"paginator\"><span class=\"prev\">&lt;前页</span><span class=\"thispage\">1</span>"
    "<a href=\"?start=20\">2</a><a href=\"?start=40\">3</a><a>后页&gt;</a></div><p>e</p>";

// One film of the tag list (and of the search page, without the separator).
inline std::string DoubanFilm(int n, bool separator) {
  // The number goes into the address, the title and the picture name, so a node made from mixed
  // films shows at once.
  std::string i = std::to_string(n);
  // The std::string around the choice is needed: the literal after it cannot be added to a plain
  // char pointer. The score's decimal is n % 10, which keeps it to one digit: film 3 gets 8.3 and
  // film 12 gets 8.2. Each film has two links to the same address, the first around the picture
  // and the second around the name.
  return std::string(separator ? "<p class=\"ul\"></p>\n" : "") +
         "<table width=\"100%\"><tr><td width=\"100\"><a class=\"nbg\" href=\"http://movie.douban.com/subject/" +
         i + "/\" title=\"电影" + i + "\"><img src=\"http://img3.douban.com/" + i +
         ".jpg\" alt=\"x\"></a></td><td><div class=\"pl2\"><a href=\"http://movie.douban.com/subject/" + i +
         "/\">电影" + i + "</a><p class=\"pl\">2010-01-01(中国) / 甲 / 乙</p><div class=\"star clearfix\">"
         "<span class=\"allstar45\"></span><span class=\"rating_nums\">8." +
         std::to_string(n % 10) + "</span></div></div></td></tr></table>\n";
}

// With separated set, three films get two separators, since the first film follows the "ul first"
// paragraph instead. With it false there are none, which is the form the search entry is given.
// Zero films leave an article with just that opening paragraph.
inline std::string DoubanList(int films, bool separated = true) {
  // The paginator comes before the article, so its links precede the first film on the page.
  std::string page = std::string(kDoubanPaginator) + "<div class=\"article\"><p class=\"ul first\"></p>\n";
  for (int n = 1; n <= films; ++n) page += DoubanFilm(n, separated && n > 1);
  // The footer puts markup after the last film, so the end of the list is not the end of the page.
  return page + "</div><div id=\"footer\">end</div>";
}

// Director, writer and cast share one markup and differ by label. Genre is marked by a property
// that occurs twice, while the country is bare text between its label and the line break, and that
// label itself contains a slash. The score and the summary lie outside the info block, and one
// break is written without the closing slash the others have.
inline const char kDoubanSubject[] =
    "<h1><span property=\"v:itemreviewed\">电影名</span><span class=\"year\">(2010)</span></h1>\n"
    "<div id=\"mainpic\"><a href=\"x\"><img src=\"http://img3.douban.com/lpic/s1.jpg\" title=\"海报\"></a></div>\n"
    "<div id=\"info\"><span><span class=\"pl\">导演</span>: <span class=\"attrs\"><a href=\"/celebrity/1/\" "
    "rel=\"v:directedBy\">导演甲</a></span></span><br/>\n"
    "<span><span class=\"pl\">编剧</span>: <span class=\"attrs\"><a>编剧乙</a></span></span><br/>\n"
    "<span><span class=\"pl\">主演</span>: <span class=\"attrs\"><a>演员丙</a> / <a>演员丁</a></span></span><br/>\n"
    "<span class=\"pl\">类型:</span> <span property=\"v:genre\">剧情</span> / <span property=\"v:genre\">爱情</span>"
    "<br/>\n<span class=\"pl\">制片国家/地区:</span> 中国大陆<br>\n</div>\n"
    "<strong class=\"ll rating_num\" property=\"v:average\">8.5</strong>\n"
    "<div class=\"related_info\"><span property=\"v:summary\">一个故事。</span></div><p>e</p>";

// The name is the text of the second link; there is no title attribute, and the first link holds
// just the picture. A count above the entry's limit of 10 gives a page with more films than may be
// kept.
inline std::string DoubanRelated(int films) {
  std::string page = "<div class=\"block5 subject_show knnlike\"><div class=\"content clearfix\">\n";
  for (int n = 1; n <= films; ++n) {
    std::string i = std::to_string(n);
    // The extra 1 before the number sets these addresses apart from DoubanFilm's for the same
    // number: film 3 is subject/13 here and subject/3 there.
    page += "<dl><dt><a href=\"http://movie.douban.com/subject/1" + i + "/\"><img src=\"http://img3.douban.com/1" +
            i + ".jpg\" alt=\"x\"></a></dt><dd><a href=\"http://movie.douban.com/subject/1" + i + "/\">相关" + i +
            "</a></dd></dl>\n";
  }
  return page + "</div></div><p>e</p>";
}

// The numbers have a gap, so the largest, 5, differs from the count of links, 4.
inline const char kLetvPage[] =
    "<div class=\"page\"><a>1</a><a>2</a><a>5</a><a>下一页</a></div><p>e</p>";

// The score 8.5 is spread over two elements with a bare dot between them, and a line break and a
// tab part the two cast names. The second item has neither cast nor score, but does have an
// unrelated dd where they would be.
inline const char kLetvList[] =
    "<dl class=\"m_dl\"><dt><a href=\"http://www.letv.com/ptv/vplay/1.html\" title=\"乐视一\">"
    "<img src=\"http://i3.letvimg.com/1.jpg\"></a></dt><dd class=\"d_tit\">乐视一</dd>"
    "<dd class=\"d_act\">主演：<a>甲</a>\r\n\t<a>乙</a></dd><dd><span class=\"sorce2\"><i>8</i>.<i>5</i></span></dd></dl>\n"
    "<dl class=\"m_dl\"><dt><a href=\"http://www.letv.com/ptv/vplay/2.html\" title=\"乐视二\">"
    "<img src=\"http://i3.letvimg.com/2.jpg\"></a></dt><dd>only</dd></dl><p>e</p>";

// Director and cast are both plain dd elements, with the director first, so just the label
// separates them. The year carries a suffix after its four digits, and the link in the description
// has two unescaped closing angle brackets in its text. The second result has a director but no
// cast label.
inline const char kSoLetv[] =
    "<div class=\"allcont\"><div class=\"info2_box\"><dl><dt><a href=\"http://www.letv.com/ptv/pplay/1.html\" "
    "title=\"搜乐一\"><img src=\"http://i3.letvimg.com/s1.jpg\"></a></dt>\n"
    "<dd class=\"tit\"><a>搜乐一</a><small>电影</small></dd><dd>导演：<a>丙</a></dd>"
    "<dd>主演：<a>甲</a> <a>乙</a></dd><dd class=\"year_dl\">年份：<a>2008年</a></dd>"
    "<dd class=\"ind24\">简介文字 <a>详细>></a></dd></dl></div>\n"
    "<div class=\"info2_box\"><a href=\"http://www.letv.com/ptv/pplay/2.html\" title=\"搜乐二\">"
    "<img src=\"http://i3.letvimg.com/s2.jpg\"></a><dd class=\"tit\"><small>电视剧</small></dd><dd>导演：x</dd>"
    "<dd>无演员</dd></div></div><p>e</p>";

// The labels are in bold elements and the values in links after a space; the year and the region
// have the same markup. The description has a space at each end.
inline const char kLetvDetail[] =
    "<div id=\"j-details\"><p><b>年份：</b> <a href=\"/y/2012\">2012</a></p>"
    "<p><b>地区：</b> <a href=\"/r\">内地</a></p></div><div id=\"j-descript\"> 描述 </div><p>e</p>";

// Eleven links, of which seven are numbers and four are words, two on either side of them. The
// largest number is therefore 7.
inline const char k2345Page[] =
    "<div class=\"page\"><a>首页</a><a>上一页</a><a>1</a><a>2</a><a>3</a><a>4</a><a>5</a><a>6</a><a>7</a>"
    "<a>下一页</a><a>尾页</a></div><p>e</p>";

// The first film has a relative address and the second an absolute one on another host. The year
// is bare text after the name link, once plain and once in brackets. The description is complete
// in its title attribute and cut short in its text, and the second film lacks both it and the
// cast.
inline const char k2345Movies[] =
    "<div class=\"section update_film\"><ul>\n"
    "<li><a href=\"/m/1.html\" class=\"pic\"><img src=\"http://img.2345.com/1.jpg\"></a><dl>"
    "<dd class=\"film_name\"><i>8.5</i><a href=\"/m/1.html\" title=\"电影甲\">电影甲</a>2011</dd>"
    "<dd class=\"actor\">主演：<a>甲</a></dd><dd class=\"intro\" title=\"简介甲\">简介甲...</dd></dl></li>\n"
    "<li><a href=\"http://other.2345.com/m/2.html\"><img src=\"http://img.2345.com/2.jpg\"></a>"
    "<dd class=\"film_name\"><i>7</i><a title=\"电影乙\">乙</a>(2011)</dd></li></ul></div><p>end</p>";

// The picture link and the name link go to different addresses, /t/1 and /tv/1.html for the first
// item, so a node shows which of the two it was filled from. The full description is in the title
// attribute, the text being dots alone.
inline std::string Teleplays2345(int count) {
  std::string page = "<div class=\"right_box right_box2\"><ul>\n";
  for (int n = 1; n <= count; ++n) {
    std::string i = std::to_string(n);
    page += "<li><a href=\"/t/" + i + "\"><img src=\"http://img.2345.com/t" + i + ".jpg\"></a><div class=\"name\">"
            "<a href=\"/tv/" + i + ".html\">剧" + i + "</a></div><p class=\"player\">主演：甲</p>"
            "<p class=\"intro\" title=\"简介" + i + "\">...</p></li>\n";
  }
  return page + "</ul></div><p>end</p>";
}

// The cast names are joined by an entity instead of a space. Two list items follow, and the one
// with a title attribute, the second, holds the description. The second result has a class and a
// name but no address, year, cast or description.
inline const char kSearch2345[] =
    "<div class=\"moive_list\"><div class=\"m_txt_list\"><h3><span class=\"video_class\">[电影]</span>"
    "<span class=\"name_title\">片名：</span><a href=\"/m/1.html\">让子弹飞</a><span class=\"year\">2010年</span>"
    "</h3>\n<div class=\"txt_list_fl\">主演：<a>姜文</a>&bull;<a>葛优</a></span></div>"
    "<ul><li class=\"fenlei\">分类</li><li title=\"简介一\">简介</li></ul></div>\n"
    "<div class=\"m_txt_list\"><span class=\"video_class\">[电视剧]</span><a>第二个</a></div></div><p>x</p>";

// Dots stand between 3 and 12 as a link of their own, so the numbers are not in one unbroken run;
// the largest is 12.
inline const char kFunshionPages[] =
    "<p class=\"page-index\"><a>1</a><a>2</a><a>3</a><a>...</a><a>12</a><a>下一页</a></p><p>e</p>";

// The pictures have their address in _lazysrc and no src at all. An item's first link is empty and
// gives the address, and its second gives the name. The score is split as "8." and "5". The second
// item has no score, and in the third no link has a title attribute.
inline const char kFunshionList[] =
    "<div class=\"list-media clearfix\">\n"
    "<div class=\"trumb\"><img _lazysrc=\"http://img.funshion.com/1.jpg\"><a href=\"/subject/1/\"></a>"
    "<a title=\"风行一\" href=\"/subject/1/\">风行一</a><span class=\"number fl\"><span class=\"b\">8.</span>"
    "<span class=\"s\">5</span></span></div>\n"
    "<div class=\"trumb\"><img _lazysrc=\"http://img.funshion.com/2.jpg\"><a href=\"http://www.funshion.com/subject/2/\">"
    "</a><a title=\"风行二\">二</a></div>\n"
    "<div class=\"trumb\"><img _lazysrc=\"http://img.funshion.com/3.jpg\"><a href=\"/subject/3/\"></a>"
    "<a href=\"/x\">no title</a></div>\n</div><p>e</p>";

// One result, with search highlights inside both the name and a cast link, the latter's class in
// single quotes. The year is nested in the name link, so the link's whole text is more than the
// name. The score is split as "8" and ".5", and the description ends in a link that is not part of
// it.
inline const char kFunshionSearch[] =
    "<ul id=\"search_list\"><li><a class=\"list-img\" href=\"/subject/1/\"><img _lazysrc=\"http://img.funshion.com/s1.jpg\">"
    "</a>\n<div class=\"list-detail\"><p class=\"title\"><a href=\"/subject/1/\">让子弹<span class=\"keyword\">飞</span>"
    "<b class=\"y\">(2010)</b></a></p>\n<p class=\"info\"><b class=\"b\">8<span class=\"ab\">.5</span></b>"
    "<span class=\"dtyp\">电影</span></p>\n<p><span class=\"h\">主演：</span><a>姜文</a><a><span class='keyword'>葛优"
    "</span></a><a>周润发</a><a>刘嘉玲</a></p>\n<p><span class=\"h\">产地：</span><a>大陆</a></p>"
    "<p>一个故事<a href=\"/more\">详情</a></p></div></li>\n</ul><p>e</p>";

// Director, cast, type and release share the class "c n" and are told apart by label; the plot has
// a class of its own. Cast and plot both end in a "more" link with an entity, and the release date
// is followed by a country in brackets.
inline const char kFunshionSubject[] =
    "<div class=\"subject mdear\"><ul id=\"info_list\"><li class=\"c n\">导演：<a>姜文</a></li>"
    "<li class=\"c n\">演员：<a>姜文</a> <a>葛优</a> <a>更多&raquo;</a></li><li class=\"c n\">类型：<a>剧情</a></li>"
    "<li class=\"c n\">首映：2010-12-16 （中国）</li><li class=\"c m d\">剧情：一个故事<a>更多&raquo;</a></li></ul></div>"
    "<p>e</p>";

// Makes the items numbered first to first + count - 1, so (6, 5) gives 6 to 10. The numbers run on
// between two calls, which shows in a node's text which block it came from.
inline std::string FunshionRelatedItems(int first, int count) {
  std::string s;
  for (int n = first; n < first + count; ++n) {
    std::string i = std::to_string(n);
    s += "<li><img _lazysrc=\"http://img.funshion.com/r" + i + ".jpg\"><a href=\"http://www.funshion.com/subject/" + i +
         "/\" title=\"相关" + i + "\">相关" + i + "</a></li>";
  }
  return s;
}

// The first block holds items 1 to 5. With laterBlocks at 1 or more, items 6 to 10 follow behind
// that many further block tags; with 0 the page has the first five alone. EntryPages asks for 3,
// which gives ten items, exactly the limit of its row.
inline std::string FunshionRelated(int laterBlocks) {
  std::string page = "<div class=\"rel-moves\"><div class=\"c\"><ul>" + FunshionRelatedItems(1, 5) + "</ul></div>\n";
  // The tags are nested one in another with nothing between them, so all but the last open
  // directly onto the next block. Their class has "rel-moves" as its second word, where the first
  // block's class is that word alone.
  for (int b = 0; b < laterBlocks; ++b) page += "<div class=\"rel-mov rel-moves\">";
  // One list for all the later blocks, placed in the innermost.
  if (laterBlocks) page += "<ul>" + FunshionRelatedItems(6, 5) + "</ul>";
  return page + "</div><p>e</p>";
}

// Serves the page count as well, though it has no page links. The four fields of the first item
// share the class "name", so their order counts: cast, type, region, score. The second item has a
// link without a title or a picture, and the cast as its one field.
inline const char kPptvList[] =
    "<div class=\"img_txt\"><ul><li><dl><dt><a href=\"http://v.pptv.com/show/1.html\" title=\"聚力一\">"
    "<img src=\"http://img.pptv.com/p1.jpg\"></a></dt><dd class=\"name\">演员：<a>甲</a><a>乙</a></dd>"
    "<dd class=\"name\">类型</dd><dd class=\"name\">地区</dd><dd class=\"name\">8.5分</span></dd></dl></li>\n"
    "<li><dl><dt><a href=\"http://v.pptv.com/show/2.html\">"
    "</a></dt><dd class=\"name\">演员：<a>丙</a></dd></dl></li></ul></div><p>e</p>";

// A page in the site's encoding from its text here.
inline std::string Page(std::string_view text, bool utf8) { return utf8 ? plat::GbkToUtf8(text) : std::string(text); }

// Every entry with a page of its site, in the site's encoding.
struct EntryPage;
// Declared ahead because EntryPages calls it, while the body comes with the header included at the
// end, once EntryPage is complete. Code that includes this header gets both.
inline std::vector<EntryPage> SiteEntryPages();

// An aggregate, so a row in EntryPages can stop after the page and take the defaults for the rest.
// It owns the page text, but the key is a bare pointer to text that must outlive it, which a
// literal does.
struct EntryPage {
  SiteEntry entry;
  const char* key;  // the provider key the page is parsed for
  std::string page;
  int limit = 0;         // most nodes; 0 for a page count, 1 for node 0 of a detail page
  // Counted from 0, so 24 is the last of 25 nodes; -1 means that no node is exempt.
  int restampLast = -1;  // the last node whose key a re-stamp writes whatever the count
};

// Builds all the pages anew on each call, so a caller that needs them often keeps the result, as
// the fuzz driver does in a static. That driver picks a row by its first byte modulo the number of
// rows: adding, removing or moving a row changes which entry a stored input reaches, and rows past
// the 256th could not be picked.
inline std::vector<EntryPage> EntryPages() {
  // Converts the GBK text for the UTF-8 sites. The tudou and 2345 rows leave it out and pass their
  // bytes as they are.
  auto u = [](std::string_view t) { return Page(t, true); };
  // Rows that name no limit are page counts and take 0. Two rows give 24 as the last re-stamped
  // node, the variety and the cartoon list; their pages are the same as those of the music and the
  // album list, which re-stamp none.
  std::vector<EntryPage> pages = {
      {SiteEntry::QiyiList_GetShortcutListPageNo, "qiyi.list", u(kQiyiList)},
      {SiteEntry::QiyiList_ExtractShortcutList, "qiyi.list", u(kQiyiList), 20, -1},
      {SiteEntry::SoQiyi_ExtractSearchResultShortcut, "qiyi.search", u(kSoQiyi), 16, -1},
      {SiteEntry::YoukuList_GetShortcutListPageNo, "youku.list", u(kYoukuList)},
      {SiteEntry::YoukuList_ExtractShortcutList, "youku.list", u(kYoukuList), 20, -1},
      {SiteEntry::YoukuDetail_ExtractDoc4Shortcut, "youku.detail", u(kYoukuDetail), 1, -1},
      {SiteEntry::SokuSearch_ExtractSearchResultShortcut, "youku.search", u(kSokuSearch), 16, -1},
      {SiteEntry::Tudou_GetShortcutListPageNo, "tudou.list", kTudouPageNav},
      {SiteEntry::TudouMusic_GetShortcutListPageNo, "tudou.music", kTudouPageNav},
      {SiteEntry::TudouVariety_GetShortcutListPageNo, "tudou.variety", kTudouPageNav},
      {SiteEntry::TudouMusic_ExtractShortcutList, "tudou.music", kTudouShowcase, 25, -1},
      {SiteEntry::TudouVariety_ExtractShortcutList, "tudou.variety", kTudouShowcase, 25, 24},
      {SiteEntry::TudouList_ExtractShortcutList, "tudou.list", kTudouAlbums, 25, -1},
      {SiteEntry::TudouCartoon_ExtractShortcutList, "tudou.cartoon", kTudouAlbums, 25, 24},
      {SiteEntry::AlbumTudou_ExtractDoc4Shortcut, "tudou.detail", kAlbumTudou, 1, -1},
      {SiteEntry::SoTudou_ExtractSearchResultShortcut, "tudou.search", kSoTudou, 16, -1},
      {SiteEntry::MovieDouban_GetShortcutListPageNo, "douban.list", u(kDoubanPaginator)},
      {SiteEntry::MovieDouban_ExtractShortcutList, "douban.list", u(DoubanList(3)), 20, -1},
      {SiteEntry::MovieDoubanSearch_ExtractSearchResultShortcut, "douban.search", u(DoubanList(3, false)), 20, -1},
      {SiteEntry::MovieDoubanSubject_ExtractDoc4Shortcut, "douban.detail", u(kDoubanSubject), 1, -1},
      {SiteEntry::MovieDoubanSubject_ExtractRecommShortcut, "douban.detail", u(DoubanRelated(3)), 10, -1},
      {SiteEntry::SoLetvList_GetShortcutListPageNo, "letv.list", u(kLetvPage)},
      {SiteEntry::SoLetvList_ExtractShortcutList, "letv.list", u(kLetvList), 15, -1},
      {SiteEntry::SoLetv_ExtractSearchResultShortcut, "letv.search", u(kSoLetv), 16, -1},
      {SiteEntry::LetvPtv_ExtractDoc4Shortcut, "letv.detail", u(kLetvDetail), 1, -1},
      {SiteEntry::List2345_GetShortcutListPageNo, "2345.list.movie", k2345Page},
      {SiteEntry::List2345Movie_ExtractShortcutList, "2345.list.movie", k2345Movies, 26, -1},
      {SiteEntry::List2345Teleplay_ExtractShortcutList, "2345.list.teleplay", Teleplays2345(2), 20, -1},
      {SiteEntry::Search2345_ExtractSearchResultShortcut, "2345.search", kSearch2345, 6, -1},
      {SiteEntry::FunshionList_GetShortcutListPageNo, "funshion.list", u(kFunshionPages)},
      {SiteEntry::FunshionList_ExtractShortcutList, "funshion.list", u(kFunshionList), 36, -1},
      {SiteEntry::FunshionSearch_ExtractSearchResultShortcut, "funshion.search", u(kFunshionSearch), 20, -1},
      {SiteEntry::FunshionSubject_ExtractDoc4Shortcut, "funshion.detail", u(kFunshionSubject), 1, -1},
      {SiteEntry::FunshionSubject_ExtractRecommShortcut, "funshion.detail", u(FunshionRelated(3)), 10, -1},
      {SiteEntry::PptvList_GetShortcutListPageNo, "pptv.list", u(kPptvList)},
      {SiteEntry::PptvList_ExtractShortcutList, "pptv.list", u(kPptvList), 25, -1},
  };
  // The returned vector lives until the loop ends, so its pages can be moved out instead of
  // copied. They go after the rows above, whose positions therefore do not depend on how many the
  // other header adds.
  for (EntryPage& e : SiteEntryPages()) pages.push_back(std::move(e));
  return pages;
}

}  // namespace videofixture

#include "pageparse/site_fixtures.h"  // the other sites' pages join the list
