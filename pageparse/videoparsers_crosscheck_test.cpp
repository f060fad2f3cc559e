// The video and film parsers against libxml2's HTML parser on well-formed
// list and search pages: the same items, addresses, titles and pictures,
// by XPath on the same anchors; and the GBK bytes stored for UTF-8 texts
// against ICU's converter.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pageparse/pageparse_api.h"
#include "pageparse/site_fixtures.h"
#include "pageparse/video_testing.h"
#include "tests/support/testing.h"

namespace {

using namespace videofixture;
using namespace videotest;

// Each expression but the first is evaluated with an item as its context node and wrapped in
// string(), so it must be valid as that function's argument. A path yields the text of its first
// match, and '' yields an empty text for a site whose items carry no picture.
struct Case {
  const char* key;
  std::string page;  // in the site's encoding
  bool utf8;
  const char* items;  // XPath of the items
  const char *url, *title, *image;  // relative to an item
  const char* base;  // before a relative address, when the site puts one
};

// A GBK film list of n titles without the site's labels, three rows a film.
std::string Dy2018Titles(int n) {
  std::string page = "<html><body><table>";
  for (int i = 0; i < n; ++i)
    page += "<tr><td width=\"5%\"><a href=\"/i/" + std::to_string(i) + ".html\">电影" + std::to_string(i) +
            "</a></td></tr><tr><td>x</td></tr><tr><td>简介</td></tr>";
  return page + "</table></body></html>";
}

// The word "search" in a key decides which API function the tests call, so a new key must follow
// that pattern. The utf8 flag must agree with the bytes of the page, because it selects the
// encoding libxml2 reads them in.
std::vector<Case> Cases() {
  auto u = [](std::string_view t) { return Page(t, true); };
  return {
      {"qiyi.list", u(kQiyiList), true, "//li[@class='j-listanim']", "normalize-space(.//a/@href)", ".//img/@title",
       ".//img/@src", ""},
      {"qiyi.search", u(kSoQiyi), true, "//div[@class='recom']", "(.//a)[1]/@href", ".//img/@title", ".//img/@src",
       ""},
      {"youku.list", u(kYoukuList), true, "//ul[@class='p pv'][.//a/@title != '']", ".//a/@href", ".//a/@title",
       ".//img/@src", ""},
      {"tudou.music", kTudouShowcase, false, "//div[@class='pack']", ".//h6/a/@href", ".//h6/a/@title",
       "normalize-space(.//img/@src)", ""},
      {"tudou.list", kTudouAlbums, false, "//div[@class='pack pack_album']", ".//h6/a/@href",
       "normalize-space(.//h6/a/@title)", ".//img/@src", ""},
      {"tudou.search", kSoTudou, false, "//div[@class='series']", ".//div[@class='pic']/a/@href",
       ".//div[@class='pic']/a/@title", ".//img/@src", ""},
      {"douban.list", u(DoubanList(5)), true, "//a[@class='nbg']", "@href", "@title", ".//img/@src", ""},
      {"douban.search", u(DoubanList(5, false)), true, "//a[@class='nbg']", "@href", "@title", ".//img/@src", ""},
      {"letv.list", u(kLetvList), true, "//dl[@class='m_dl']", "(.//a)[1]/@href", "(.//a)[1]/@title", ".//img/@src",
       ""},
      {"letv.search", u(kSoLetv), true, "//div[@class='info2_box']", "(.//a)[1]/@href", "(.//a)[1]/@title",
       ".//img/@src", ""},
      {"2345.list.movie", k2345Movies, false, "//div[@class='section update_film']//li", "(.//a)[1]/@href",
       ".//dd[@class='film_name']/a/@title", ".//img/@src", "http://dianying.2345.com"},
      {"2345.list.teleplay", Teleplays2345(4), false, "//div[@class='right_box right_box2']//li",
       ".//div[@class='name']/a/@href", ".//div[@class='name']/a", ".//img/@src", "http://tv.2345.com"},
      {"funshion.list", u(kFunshionList), true, "//div[@class='trumb'][(.//a)[2]/@title != '']", "(.//a)[1]/@href",
       "(.//a)[2]/@title", ".//img/@_lazysrc", "http://www.funshion.com"},
      {"pptv.list", u(kPptvList), true, "//div[@class='img_txt']//dt", ".//a/@href", ".//a/@title", ".//img/@src",
       ""},
      {"7k7k.list.160", u(Games7k7k(6, false)), true, "//div[@class='list']//li", "a/@href", "a/@title",
       "a/img/@lz_src", "http://www.7k7k.com"},
      {"7k7k.list.140", u(Games7k7k(6, true)), true, "//div[@class='list']/ul/li", "a/@href", "a/@title",
       "a/img/@lz_src", "http://www.7k7k.com"},
      {"tv189.list", u(kTv189List), true, "//span[@class='img']/..", "span/a/@href", "normalize-space(.//dd/a/@title)",
       ".//img/@src", "http://www.tv189.com"},
      {"tv189.search", u(Tv189Search()), true, "//div[@class='so_list']/dl", "dd/a/@href", "dd/a/@title",
       ".//img/@src", ""},
      {"baidu.app.list", u(AppBaiduList(3)), true, "//dl", "(.//a)[1]/@href", ".//i/@title", ".//img/@src", ""},
      {"meilishuo.list", u(MeilishuoList(4)), true, "//div[@class='content none']", "a/@href",
       "span[@class='t_usecontent']", "a/img/@src", "http://www.meilishuo.com"},
      {"dy2018.list", Dy2018Titles(5), false, "//td[@width='5%']", "a/@href", "a", "''", "http://www.dy2018.com"},
      {"dy2018.search", SoDy2018(), false, "(//tr[@height='24'])[1]", "td/a/@href", "td/a", "''",
       "http://www.dy2018.com"},
      {"7k7k.search", u(k7k7kSearch), true, "//li[a[@class='game_pic']]", ".//div[@class='game_name']/a/@href",
       ".//div[@class='game_name']/a", ".//img/@src", ""},
  };
}

// string() turns a node set into the text of its first node in document order, or into an empty
// string when nothing matches. So "@href" runs as "string(@href)", and a missing attribute
// compares as empty text.
std::string Eval(xmlXPathContextPtr ctx, xmlNodePtr node, const char* expr) {
  ctx->node = node;
  std::string wrapped = std::string("string(") + expr + ")";
  xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(wrapped.c_str()), ctx);
  // A failed evaluation also gives an empty text. The characters are copied here because the
  // result object owns them and is freed next.
  std::string s = r && r->stringval ? reinterpret_cast<const char*>(r->stringval) : "";
  xmlXPathFreeObject(r);
  return s;
}

// An address that names the web scheme, in any case.
bool Absolute(const std::string& url) {
  std::string head = url.substr(0, 8);
  // The cast matters for bytes above 0x7F, since tolower is undefined for negative values other
  // than EOF.
  for (char& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return head.compare(0, 7, "http://") == 0 || head == "https://";
}

// libxml2 hands out UTF-8 whatever the page was encoded in, which is why the tests convert the GBK
// node fields before comparing.
struct Item {
  std::string url, title, image;  // UTF-8
};

// The items keep the order of the node set, and the tests match them with the parser's nodes by
// index.
std::vector<Item> TreeItems(const Case& c) {
  htmlDocPtr doc = htmlReadMemory(c.page.data(), static_cast<int>(c.page.size()), nullptr, c.utf8 ? "UTF-8" : "GBK",
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  std::vector<Item> items;
  // An unreadable document yields no items, which the first test cannot take for a match because
  // it also demands a count above zero.
  if (!doc) return items;
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  xmlXPathObjectPtr found = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(c.items), ctx);
  if (found && found->nodesetval)
    for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
      xmlNodePtr n = found->nodesetval->nodeTab[i];
      Item it{Eval(ctx, n, c.url), Eval(ctx, n, c.title), Eval(ctx, n, c.image)};
      if (*c.base && !Absolute(it.url)) it.url = c.base + it.url;
      items.push_back(it);
    }
  // The node set points into the document's tree, so it is released before the document. The items
  // hold copies and outlive both.
  xmlXPathFreeObject(found);
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
  return items;
}

// Both readers get the same bytes, and the nodes are checked before the next case overwrites the
// shared buffers.
TEST(VideoParsersCrossCheck, SameItemsAsLibxml2) {
  for (const Case& c : Cases()) {
    std::vector<Item> want = TreeItems(c);
    HeapPage p(c.page);
    std::string_view key = c.key;
    bool search = key.find("search") != std::string_view::npos;
    ASSERT_TRUE(search ? IMLParser_ExtractSearchResultShortcut(c.key, p.data(), p.size())
                       : IMLParser_ExtractShortcutList(c.key, p.data(), p.size()));
    // Equal counts keep want[i] in range below; the next check then rejects a case where both
    // sides found nothing.
    ASSERT_EQ(Count(), static_cast<int>(want.size())) << c.key;
    ASSERT_GT(Count(), 0) << c.key;
    for (int i = 0; i < Count(); ++i) {
      // Whole texts are compared, so a fixture text too long for its field would fail here.
      EXPECT_EQ(plat::GbkToUtf8(Field(Node(i).Url)), want[i].url) << c.key << " " << i;
      EXPECT_EQ(plat::GbkToUtf8(Field(Node(i).Name)), want[i].title) << c.key << " " << i;
      EXPECT_EQ(plat::GbkToUtf8(Field(Node(i).PhotoUrl)), want[i].image) << c.key << " " << i;
    }
  }
}

// The titles of the UTF-8 sites, as libxml2 reads them, through uconv: the
// bytes each node stores.
TEST(VideoParsersCrossCheck, StoredGbkBytesAreIcusConversion) {
  // The two lists run in parallel: titles[i] is what libxml2 read and stored[i] the GBK bytes of
  // the same node's name, so they must grow together.
  std::vector<std::string> titles, stored;
  for (const Case& c : Cases()) {
    // Pages already in GBK go through no conversion from UTF-8, so they have nothing to compare
    // here.
    if (!c.utf8) continue;
    std::vector<Item> items = TreeItems(c);
    HeapPage p(c.page);
    std::string_view key = c.key;
    if (key.find("search") != std::string_view::npos)
      IMLParser_ExtractSearchResultShortcut(c.key, p.data(), p.size());
    else
      IMLParser_ExtractShortcutList(c.key, p.data(), p.size());
    // The smaller of the two counts bounds the loop; a difference between them is left to the test
    // above.
    for (int i = 0; i < Count() && i < static_cast<int>(items.size()); ++i) {
      // Skipping happens before either list is extended, which keeps the pairs aligned.
      if (items[i].title.empty()) continue;
      titles.push_back(items[i].title);
      stored.push_back(Field(Node(i).Name));
    }
  }
  // Guards against a run that passes because hardly any titles were collected.
  ASSERT_GT(titles.size(), 10u);
  char path[] = "/tmp/zvuconvXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  {
    // The enclosing block closes the stream, so every title is flushed to disk before uconv opens
    // the file.
    std::ofstream out(path, std::ios::binary);
    // One title a line lets the output be matched by line number; a title containing a line break
    // would shift all later pairs.
    for (const std::string& t : titles) out << t << '\n';
  }
  int status = -1;
  // With the stop callback uconv fails on a character GBK lacks instead of substituting one, and
  // the status check below reports it.
  std::string gbk = zvtest::RunCommand(std::string("uconv -f utf-8 -t gbk --callback stop '") + path + "'", &status);
  // Removal comes before the status check, which leaves the test on failure.
  std::remove(path);
  ASSERT_EQ(status, 0);
  std::istringstream lines(gbk);
  for (size_t i = 0; i < stored.size(); ++i) {
    std::string line;
    // Running out of lines ends the test, so a short output cannot pass.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(stored[i], line) << titles[i];
  }
}

}  // namespace
