// The feed parsers against other readers of the same bytes: libxml2 for
// the RSS items, glibc for the RFC 822 times, a JSON decoder and ICU's
// converter for the script strings of the Sina pagelets.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "pageparse/buffers.h"
#include "pageparse/feed_fixtures.h"
#include "pageparse/feedparsers.h"
#include "pageparse/siteentries.h"
#include "platform/gbk.h"

namespace {

// Collects at most 30 node texts, the number of rows the parser stores, so a feed of 40 items
// gives 30 entries here as well. A failed expression or an empty node set gives an empty vector.
std::vector<std::string> XPathTexts(xmlDocPtr doc, const char* path) {
  std::vector<std::string> out;
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), ctx);
  if (r && r->nodesetval)
    for (int i = 0; i < r->nodesetval->nodeNr && i < 30; ++i) {
      // libxml2 hands out an allocated copy of the content; it is copied once more into the vector
      // and must go back through xmlFree.
      xmlChar* c = xmlNodeGetContent(r->nodesetval->nodeTab[i]);
      out.emplace_back(reinterpret_cast<const char*>(c));
      xmlFree(c);
    }
  xmlXPathFreeObject(r);
  xmlXPathFreeContext(ctx);
  return out;
}

// Markup of a description dropped, as the rows keep its text and link texts.
std::string WithoutTags(const std::string& s) {
  std::string out;
  bool inTag = false;
  for (char c : s) {
    // The order of the three tests keeps both brackets out: "<" switches the copying off before
    // its own turn, ">" switches it on after. "a<b>c" gives "ac".
    if (c == '<') inTag = true;
    if (!inTag) out += c;
    if (c == '>') inTag = false;
  }
  return out;
}

TEST(FeedCrossCheck, RssRowsMatchLibxml2) {
  // Ten items more than the buffer takes, so the test also covers the stop at row 30.
  const std::string feed = feedfixture::RssOfItems(40);
  xmlDocPtr doc = xmlReadMemory(feed.data(), static_cast<int>(feed.size()), "feed.xml", nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  auto titles = XPathTexts(doc, "//item/title");
  auto links = XPathTexts(doc, "//item/link");
  auto guids = XPathTexts(doc, "//item/guid");
  auto descriptions = XPathTexts(doc, "//item/description");
  xmlFreeDoc(doc);
  ASSERT_EQ(titles.size(), 30u);

  // The staging buffers outlive a test; cleared first, the count of 30 below belongs to this feed.
  IMLParser_ClearBuffer();
  UnknownRss_ExtractMsgRow(feed.data(), static_cast<int>(feed.size()));
  ASSERT_EQ(pageparse::Buffers().msgCount, 30);
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    const ShareMsgBodyRss& r = pageparse::Buffers().msg[i].Body.Rss;
    // Title and description are stored as GBK and go back to UTF-8 for the comparison; link and
    // guid are compared byte for byte.
    EXPECT_EQ(plat::GbkToUtf8(r.szTitle), titles[i]);
    EXPECT_EQ(std::string(r.szLink), links[i]);
    EXPECT_EQ(std::string(r.szGuid), guids[i]);
    EXPECT_EQ(plat::GbkToUtf8(r.szDescription), WithoutTags(descriptions[i]));
  }
}

TEST(FeedCrossCheck, Rfc822TimesMatchGlibc) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const kZones[] = {"+0000", "+0800", "-0500", "+0530", "-0930", "+1245"};
  int checked = 0;
  // 23 years, 3 months, 4 days and 6 zones make 1656 texts. The years end at 2037 because 32-bit
  // seconds run out in January 2038.
  for (int year = 1971; year <= 2037; year += 3)
    for (int month = 0; month < 12; month += 5)
      for (int day = 1; day <= 28; day += 9)
        for (const char* zone : kZones) {
          char text[64];
          int hour = (year + day) % 24, minute = (month * 7) % 60, second = day % 60;
          // The weekday name only rotates and need not fit the date: 1 June 1971, a Tuesday, is
          // written "Fri". glibc's result does not depend on it, so the parser's must not either.
          std::snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d %s", kDays[(year + day) % 7], day,
                        kMonths[month], year, hour, minute, second, zone);
          struct tm t {};
          ASSERT_NE(strptime(text, "%a, %d %b %Y %H:%M:%S %z", &t), nullptr) << text;
          const long offset = t.tm_gmtoff;  // timegm resets it
          const long utc = static_cast<long>(timegm(&t));
          // timegm reads the wall time as UTC; taking off the zone gives true UTC, and 28800
          // seconds move it to UTC+8. 10:00 at -0500 is 15:00 UTC and is expected as 23:00.
          const long expected = utc - offset + 28800;
          if (expected > INT32_MAX) continue;
          EXPECT_EQ(UnknownRss_ParseItemDate(text), expected) << text;
          // The zone is the last five characters. With "GMT" in their place the same wall time is
          // already UTC, so no offset is taken off.
          std::string gmt = std::string(text, std::strlen(text) - 5) + "GMT";
          EXPECT_EQ(UnknownRss_ParseItemDate(gmt), utc + 28800) << gmt;
          ++checked;
        }
  EXPECT_GT(checked, 100);
}

std::string Uconv(const std::string& utf8) {
  // A writable array, since mkstemp puts the unique name over the six X characters.
  char in[] = "/tmp/zvuconvXXXXXX";
  int fd = mkstemp(in);
  if (fd < 0) return "mkstemp failed";
  if (write(fd, utf8.data(), utf8.size()) != static_cast<ssize_t>(utf8.size())) return "write failed";
  close(fd);
  std::string out = std::string(in) + ".gbk";
  std::string command = "uconv -f UTF-8 -t GBK -o '" + out + "' '" + in + "'";
  int status = std::system(command.c_str());
  std::ifstream f(out, std::ios::binary);
  std::stringstream bytes;
  bytes << f.rdbuf();
  unlink(in);
  unlink(out.c_str());
  // Failures come back as plain words, which match no expected string and so show up in the test's
  // message.
  return status == 0 ? bytes.str() : "uconv failed";
}

TEST(FeedCrossCheck, ScriptStringsMatchAJsonDecoderAndIcu) {
  const char* const kScripts[] = {
      R"(<a href=\"\/u\/1\">\u4e2d\u6587<\/a>)",
      R"(\u5fae\u535a\u3001\u8f6c\u53d1\uff0c\u4eca\u5929 10:15\n\tend)",
      R"(plain \"quoted\" text)",
      R"(\u4E2D\u6587 mixed \u0041\u0042)",
  };
  for (const char* s : kScripts) {
    SCOPED_TRACE(s);
    std::string decoded = nlohmann::json::parse(std::string("\"") + s + "\"").get<std::string>();
    EXPECT_EQ(TSina_UnescapeScriptText(s), Uconv(decoded));
  }
}

}  // namespace
