// Small handmade pages of the feed sites, each with its anchors, a little
// noise and text after the last anchor, in the site's encoding; and the
// checks every feed result must pass. Shared by the tests, the fuzz driver
// and the benchmarks.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "pageparse/buffers.h"

namespace feedfixture {

// UTF-8 bytes whatever the compiler's execution character set.
inline std::string U8(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }

// Escaped as the Sina pagelets carry HTML: quotes, slashes and line feeds
// escaped, every character beyond ASCII as \u and four hex digits.
inline std::string ScriptString(const std::string& utf8) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // The index moves inside the body, by one byte for ASCII and by the length of the sequence
  // otherwise.
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      // The backslash goes in front and the character itself follows below, so </a> becomes <\/a>.
      // A line feed is replaced altogether by a backslash and the letter n.
      if (c == '"' || c == '/') out += '\\';
      if (c == '\n') {
        out += "\\n";
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // The lead byte tells the length of the sequence: 0xE4 is at least 0xE0 and below 0xF0, so 3
    // bytes. The input has to be valid UTF-8 for this to hold.
    int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // Strips the length bits from the lead byte; the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4
    // bytes. For E4 BD A0 this leaves 4, and adding six bits from each following byte gives 0x13D
    // and then 0x4F60. The size check stops at the end of a cut sequence.
    uint32_t cp = c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + k < utf8.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<size_t>(n);
    out += "\\u";
    // Takes four bits at a time from the top, which keeps leading zeros: U+00B7 comes out as 00b7.
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
  }
  return out;
}

// Only the inner HTML is escaped; the page around it is plain. Escaping its quotes keeps the
// script string open until the real closing quote. The $CONFIG script before it is noise without a
// pagelet.
inline std::string SinaPagelets(const std::string& innerUtf8) {
  return U8(u8"<html><head><title>微博</title></head><body><div id=\"x\">页面</div></body>\n"
            u8"<script>var $CONFIG = {};</script>\n"
            u8"<script>STK && STK.pageletM && STK.pageletM.view({\"pid\":\"pl_content_homeFeed\",\"html\":\"") +
         ScriptString(innerUtf8) + "\"})</script>\n<p>end</p>";
}

inline std::string SinaFeedItems() {
  return U8(u8"<div class=\"feed_lists\">\n"
            u8"<dl mid=\"m1\"><dd><p node-type=\"feed_list_content\">你好 <a href=\"/u/1\">@甲</a> "
            u8"<a href=\"https://t.cn/x\">link</a> <a href=\"javascript:alert(1)//http://x\">j</a> "
            u8"<a href=\"/4\">four</a></p>\n"
            u8"<a node-type=\"feed_list_item_date\" href=\"/d\">今天 10:15</a></dd></dl>\n"
            u8"<dl mid=\"m2\"><dd><p node-type=\"feed_list_content\">转发理由</p>\n"
            u8"<dl class=\"comment W_textc W_linecolor W_bgcolor\"><dt node-type=\"feed_list_forwardContent\">"
            u8"<a href=\"/author\" title=\"作者\">@作者</a><em>原文<a href=\"/y\">链</a></em></dt>\n"
            u8"<a node-type=\"feed_list_item_date\">5分钟前</a></dl>\n"
            u8"<a node-type=\"feed_list_item_date\">10分钟前</a></dd></dl>\n"
            u8"<dl mid=\"m3\"><dd><p node-type=\"feed_list_content\">没有日期</p></dd></dl>\n"
            u8"<dl mid=\"m4\"><dd><p node-type=\"feed_list_content\">第四</p>"
            u8"<a node-type=\"feed_list_item_date\">2012-05-01 10:15</a></dd></dl>\n"
            u8"</div><div class=\"foot\">x</div>");
}

inline std::string SinaRows() { return SinaPagelets(SinaFeedItems()); }

// The title and image address have blanks around them, so a parser that does not trim gives a
// visibly different result.
inline std::string SinaPortal1() {
  return U8(u8"<html><div id=\"pl_leftNav_profilePersonal\"><div class=\"left_nav\"><!-- nav -->"
            u8"<a href=\"/u\" title=\" 张三 \"><img src=\" http://tp1.sinaimg.cn/1.jpg \"></a></div></div>"
            u8"<p>end</p></html>");
}

// The other portal layout, sharing no anchors with the first. Its three numbers come plain, padded
// with blanks and with a decimal point.
inline std::string SinaPortal2() {
  return U8(u8"<html><div class=\"myTxt\"><ul><li class=\"li1\"><span class=\"name MIB_txtal\">李四</span></li>"
            u8"<li class=\"li2 MIB_txtbl\">简介文字</li><li class=\"li3 MIB_txtbl\"><em class=\"MIB_txtal\">12</em>"
            u8"<em class=\"MIB_txtal\"> 34 </em><em class=\"MIB_txtal\">5.6</em></li></ul></div>"
            u8"<div class=\"other_headpic\"><a href=\"/x\"><img src=\"http://h/2.jpg\"></a></div><p>end</p></html>");
}

// GBK (the narrow literals are GBK).
inline std::string TiebaPortal() {
  // The introduction has text in front of its label, a nested span and a line end at the close, so
  // cutting it out wrongly leaves visible remains.
  return "<table><tr><td id=\"userTopInfo\"><a id=\"topFansNum\"> 123 </a></td></tr></table>"
         "<div id=\"itiebaUserIntroText\"><a href=\"/u\">会员</a></div>"
         "<div id=\"itiebaIntroSimple\">前言 简介：<span>热爱</span>生活\r\n</div>"
         "<p id=\"topUserfaceTd\"><a href=\"/i\"><img src=\" http://img/f.jpg \"></a></p><p>end</p>";
}

inline std::string TiebaRows() {
  // Five links with different addresses: relative, http, https, javascript and empty. The dates
  // vary as well: one stands before the first block, the second block has its own, the third has
  // none and the fourth an empty one. The first title is escaped twice at one end and once at the
  // other.
  return "<html><cite>3-10</cite>"
         "<div><a class=\"thread_title\" href=\"/p/1\">标题&amp;lt;一&gt;</a> x</div>"
         "<div><cite>12-31</cite><a class=\"thread_title\" href=\"http://tieba.baidu.com/p/2\">二</a> x</div>"
         "<div><a class=\"thread_title\" href=\"https://elsewhere/p/3\">三</a> x</div>"
         "<div><cite></cite><a class=\"thread_title\" href=\"javascript:x\">四</a> x</div>"
         "<div><a class=\"thread_title\" href=\"\">五</a></div><p>end</p></html>";
}

inline std::string QqPortal() {
  // Name and account share one title attribute as name(@account), the introduction is empty, and
  // the last box lists name, sex and place with full-width commas after a nested div.
  return U8(u8"<html><div id=\"LUI\"><a href=\"/u\" title=\"王五(@wangwu)\"><img src=\" http://qq/h.jpg \"></a>"
            u8"<span id=\"userIntro\"></span><div class=\"vDateBox\"><div>x</div>王五，男，北京</div></div>"
            u8"<p>end</p></html>");
}

inline std::string QqRows() {
  // Item 1001 has a time inside its reply box (yesterday 09:00) before its own (today 12:30). Item
  // 1002 has four links with mixed schemes and letter case, and a picture whose address is in crs.
  // Item 1004 has its picture in another box next to an empty picBox, and 1003 lacks a time.
  return U8(u8"<html><ul class=\"LC noHead\">\n"
            u8"<li id=\"1001\"><div class=\"userName\"><strong>甲</strong>&nbsp;转播:&nbsp;</div>"
            u8"<div class=\"msgCnt\">内容<a href=\"/t/1\">链</a></div>"
            u8"<div class=\"replyBox\"><a class=\"time\">昨天 09:00</a><a href=\"/r\">r</a></div>"
            u8"<a class=\"time\">今天 12:30</a></li>\n"
            u8"<li id=\"1002\"><div class=\"userName\"><strong>乙</strong><a href=\"/u\">丙</a></div>"
            u8"<div class=\"msgCnt\"><a href=\"/1\">1</a><a href=\"http://x/2\">2</a><a href=\"HTTPS://y/3\">3</a>"
            u8"<a href=\"/4\">4</a></div><div class=\"picBox\"><a href=\"/pic\"><img crs=\"/c.jpg\"></a></div>"
            u8"<a class=\"time\">5分钟前</a></li>\n"
            u8"<li id=\"1004\"><div class=\"userName\"><strong>戊</strong></div><div class=\"msgCnt\">图</div>"
            u8"<div class=\"pic\"><a href=\"/p2\"><img crs=\"/c2.jpg\"></a></div><div class=\"picBox\"></div>"
            u8"<a class=\"time\">3月5日 08:15</a></li>\n"
            u8"<li id=\"1003\"><div class=\"userName\"><strong>丁</strong></div><div class=\"msgCnt\">无时间</div></li>\n"
            u8"</ul><p>end</p></html>");
}

inline std::string HexunPortal() {
  // One count has a thousands separator (1,234) and one is padded with blanks; the introduction
  // starts with a run of dashes.
  return "<a class=\"tarena14\">和讯用户</a><span class=\"RZ_span2 fgsdr\">————简介</span>"
         "<strong class=\"sex_men\">男</strong><div class=\"user_con\"><ul><li class=\"li1\"><a> 56 </a></li>"
         "<li class=\"li2\"><a>1,234</a></li><li class=\"li3\"><a>7</a></li></ul></div>"
         "<dl><dt><a href=\"/x\"><img src=\" http://hx/h.jpg \"></a></dt></dl><p>end</p>";
}

inline std::string HexunRows() {
  // In h1 the first link has an address in its title and a different one in href, and the second
  // has a title that is no address. The text of h3 is empty. Times are relative except in h2.
  return "<div class=\"blogcon\">"
         "<div id=\"h1\"><div class=\"nr_shuo\">微博<a title=\"http://a/1\" href=\"/1\">一</a><a title=\"T2\">二</a>"
         "</div><div class=\"nr_tan\"><span>x</span><a>5分钟之前</a></div></div>"
         "<div id=\"h2\"><div class=\"nr_shuo\">第二</div><div class=\"nr_tan\"><span>x</span>"
         "<a>2012-05-01 10:30</a></div></div>"
         "<div id=\"h3\"><div class=\"nr_shuo\"></div><div class=\"nr_tan\"><span>x</span><a>1小时之前</a></div></div>"
         "<div id=\"h4\"><div class=\"nr_shuo\">四</div><div class=\"nr_tan\"><span>x</span><a>1小时之前</a></div></div>"
         "</div><p>end</p>";
}

inline std::string SohuPortal() {
  // The second count is written 2万, twenty thousand, so reading digits alone would give 2. The
  // third item has an extra class after t3.
  return "<b class=\"nm\"><a href=\"/u\">搜狐用户</a></b><div class=\"ps\">描述<b>粗</b></div>"
         "<div class=\"connect\"><ul><li class=\"t1\"><em>1</em></li><li class=\"t2\"><em>2万</em></li>"
         "<li class=\"t3 on\"><em>3</em></li></ul></div><p class=\"avt\"><b><img src=\"http://s/h.jpg\"></b></p>"
         "<p>end</p>";
}

inline std::string SohuRows() {
  // The number in the id comes with a prefix, with a suffix, not at all (relist_) and bare. The
  // third item's time is empty too, and the first text holds a closing b tag that was never
  // opened.
  return "<div class=\"twis\">"
         "<div class=\"twi\" id=\"relist_123\"><q class=\"ugc ugc1\">文字<i class=\"at\">@</i>某人</b>"
         "<a title=\"查看全部\" href=\"#\">全</a><a title=\"http://s/1\">x</a></q><b class=\"tm\">今天 10:23</b></div>"
         "<div class=\"twi\" id=\"456_con\"><q class=\"ugc ugc1\"><a title=\" http://s/2 \">链</a>"
         "<a title=\"http://s/3\">b</a><a>c</a></q><b class=\"tm\">04-02 10:23</b></div>"
         "<div class=\"twi\" id=\"relist_\"><q class=\"ugc ugc1\">三</q><b class=\"tm\"></b></div>"
         "<div class=\"twi\" id=\"789\"><q class=\"ugc ugc1\">四</q><b class=\"tm\">昨天 08:00</b></div>"
         "</div><p>end</p>";
}

inline std::string RssItems() {
  // The first item has an entity inside CDATA, where XML leaves it undecoded, and escaped HTML in
  // its description. The second has no guid and an offset in its date, the third neither link nor
  // date, and the fourth a date that is not in the usual RSS form.
  return U8(u8"<item><title><![CDATA[标题 &amp; 一]]></title><link> http://r/1 </link><guid>g-1</guid>"
            u8"<pubDate>Sat, 07 Sep 2002 12:00:00 GMT</pubDate>"
            u8"<description>前 &lt;a href=\"x\"&gt;链&lt;/a&gt; 后</description></item>\n"
            u8"<item><title>二</title><link>http://r/2</link><pubDate>Sun, 08 Sep 2002 12:00:00 +0800</pubDate>"
            u8"<description><![CDATA[<p>段</p>]]></description></item>\n"
            u8"<item><title>三</title><guid>g-3</guid></item>\n"
            u8"<item><title>四</title><link>http://r/4</link><guid>g-4</guid>"
            u8"<pubDate>2012-05-01 10:30:00</pubDate></item>\n");
}

inline std::string Rss(const std::string& items, const std::string& declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>") {
  // The declaration comes first because XML allows nothing before it; passing another one changes
  // the stated encoding but not the bytes. The channel has a title, link and description of its
  // own ahead of the items.
  return declaration + U8(u8"\n<rss version=\"2.0\"><channel><title>频道</title><link>http://c/</link>"
                          u8"<description>频道说明</description>\n") +
         items + "</channel></rss>\n";
}

// A feed of n items whose descriptions hold text and links only.
inline std::string RssOfItems(int n) {
  // Link, guid and title take the running number and so stay distinct, while dates repeat. The day
  // runs from 1 to 7 and the hour from 0 to 9, so the fixed zero in front always makes two digits:
  // item 12 gets day 06 and hour 02.
  std::string items;
  for (int i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    items += U8(u8"<item><title>条目 ") + k + "</title><link>http://r/" + k + "</link><guid>g-" + k +
             "</guid><pubDate>Mon, 0" + std::to_string(1 + i % 7) + " Jan 2024 0" + std::to_string(i % 10) +
             ":15:30 +0100</pubDate><description>" + U8(u8"说明 ") + k +
             " &lt;a href=\"http://l/" + k + "\"&gt;" + U8(u8"链接") + "&lt;/a&gt; end</description></item>\n";
  }
  return Rss(items);
}

// Every text field of the stored rows and of the staging portal record
// ends inside its width.
template <size_t N>
bool Ends(const char (&field)[N]) {
  // Looks no further than the N bytes of the field, so text without an end is reported instead of
  // being read past.
  return std::memchr(field, 0, N) != nullptr;
}

inline bool ResultsWellFormed() {
  const pageparse::ResultBuffers& b = pageparse::Buffers();
  // Has to come before the loop, which uses the count to index the message records.
  if (b.msgCount < 0 || b.msgCount > 30) return false;
  for (int i = 0; i < b.msgCount; ++i) {
    const ShareMsgRecord& r = b.msg[i];
    if (!Ends(r.szMsgID) || !Ends(r.szRecastComment) || !Ends(r.szPtScUrl) || !Ends(r.szRecastName)) return false;
    const auto& m = r.Body.MicroBlog;
    const auto& s = r.Body.Rss;
    // nBodyKind decides which body is in use, so only the texts of that one are checked: 2 for
    // MicroBlog, 7 for Rss. A stored row of another kind fails below.
    if (r.nBodyKind == 2 && (!Ends(m.szContent) || !Ends(m.szUrl0) || !Ends(m.szUrl1) || !Ends(m.szUrl2)))
      return false;
    if (r.nBodyKind == 7 && (!Ends(s.szTitle) || !Ends(s.szLink) || !Ends(s.szDescription) || !Ends(s.szGuid)))
      return false;
    if (r.nBodyKind != 2 && r.nBodyKind != 7) return false;
  }
  // Checked whatever the message count is, so a run that stored no rows is still tested here.
  const PortalDocRecord& p = b.portal;
  return Ends(p.Title) && Ends(p.HeadPhotoUrl) && Ends(p.MicroBlog.Account) && Ends(p.MicroBlog.Location) &&
         Ends(p.MicroBlog.Descript);
}

}  // namespace feedfixture
