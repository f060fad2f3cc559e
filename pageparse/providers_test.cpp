/*
 * Checks the provider tables from both sides: the raw rows are walked directly, and their keys and
 * addresses are sent through the IMLParser_ calls that callers use. What a key should give comes
 * from a separate list by code, so a slip in the table shows as a difference. Output buffers are
 * filled with a non-zero byte before the table-driven and address calls, which reveals both bytes
 * left unwritten and writes beyond the promised size. Names come back in GBK and are converted to
 * UTF-8 before they are compared with the list.
 */
#include "pageparse/providers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "pageparse/pageparse_api.h"
#include "platform/gbk.h"

namespace {

using pageparse::kAddressRows;
using pageparse::kProviderRows;

// Display names (UTF-8 here) and icons by code, as the provider list gives them.
struct CodeRange {
  // Both ends are inclusive: {8, 10} stands for the three codes 8, 9 and 10.
  int first, last;
  const char8_t* name;
  int icon;
};
// The ranges rise and don't overlap, and ComparisonOrder relies on that order for codes from 50
// up. Gaps such as 39 to 49 are codes that no row may use. The ranges add up to 122 codes, one for
// each row.
const CodeRange kExpected[] = {
    {0, 0, u8"新浪微博", 0},     {1, 1, u8"和讯微博", 1},     {2, 2, u8"搜狐微博", 2},
    {3, 3, u8"百度i贴吧", 3},    {4, 4, u8"腾讯微博", 4},     {5, 5, u8"凤凰微博", -1},
    {6, 6, u8"网易微博", -1},    {7, 7, u8"豆瓣广播", 7},     {8, 10, u8"", 5},
    {11, 12, u8"", 6},             {13, 15, u8"", 7},             {16, 16, u8"4399游戏", 17},
    {17, 17, u8"", 18},            {18, 22, u8"", 19},            {23, 23, u8"", 20},
    {24, 24, u8"", 21},            {25, 25, u8"", 8},             {26, 26, u8"", 9},
    {27, 27, u8"", 10},            {28, 28, u8"", 11},            {29, 29, u8"", 12},
    {30, 30, u8"", 13},            {31, 31, u8"", 14},            {32, 38, u8"", 22},
    {50, 55, u8"爱奇艺", 27},    {56, 61, u8"土豆网", 20},    {62, 67, u8"优酷", 19},
    {68, 73, u8"乐视网", 23},    {74, 77, u8"VeryCD", 24},      {80, 83, u8"天翼视讯", -1},
    {84, 86, u8"电影天堂", 6},   {87, 89, u8"迅搜", 28},      {90, 93, u8"2345.com", -1},
    {94, 96, u8"搜狐视频", 26},  {97, 99, u8"风行网", 25},    {100, 103, u8"PPTV", 7},
    {104, 106, u8"豆瓣", 7},     {107, 109, u8"迅雷看看", 18}, {110, 112, u8"腾讯视频", -1},
    {120, 121, u8"百度应用", -1}, {122, 124, u8"7k7k游戏", -1}, {130, 131, u8"起点中文", -1},
    {132, 133, u8"纵横中文", -1}, {140, 141, u8"美丽说", -1},  {142, 143, u8"蘑菇街", -1},
    {144, 145, u8"哇哦淘宝", -1}, {146, 147, u8"花瓣", -1},    {150, 150, u8"新浪新闻中心", -1},
    {151, 151, u8"凤凰网", -1},   {152, 152, u8"TechWeb", -1},   {153, 153, u8"cnBeta", -1},
    {154, 154, u8"太平洋电脑网", -1},
};

// Gives nullptr for a code in a gap, for example 40; otherwise the result points into kExpected.
const CodeRange* ExpectedFor(int code) {
  for (const CodeRange& r : kExpected)
    if (code >= r.first && code <= r.last) return &r;
  return nullptr;
}

TEST(ProviderTable, EveryKeyGivesItsCodeNameAndIcon) {
  std::set<int> codes;
  std::set<std::string> keys;
  for (const auto& row : kProviderRows) {
    std::string key(row.key);
    SCOPED_TRACE(key);
    EXPECT_TRUE(keys.insert(key).second) << "key twice";
    EXPECT_TRUE(codes.insert(row.code).second) << "code twice";
    const CodeRange* want = ExpectedFor(row.code);
    // Has to be the ASSERT form, since want is dereferenced below.
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(IMLParser_GetProviderCode(key.c_str()), row.code);
    // The eight spare bytes let an overrun land inside the array, where it can be seen.
    char name[kProviderNameBufSize + 8];
    std::memset(name, 0x7F, sizeof name);
    EXPECT_TRUE(IMLParser_GetProviderName(key.c_str(), name));
    EXPECT_EQ(plat::GbkToUtf8(name), reinterpret_cast<const char*>(want->name));
    // With the 0x7F fill, a zero here proves that the call wrote the buffer's last byte too, not
    // just a terminator after a short name.
    EXPECT_EQ(name[kProviderNameBufSize - 1], 0);
    EXPECT_EQ(name[kProviderNameBufSize], 0x7F) << "wrote past 65 bytes";
    EXPECT_EQ(IMLParser_GetProviderIconIndex(key.c_str()), want->icon);
  }
  // Every code of the list has its key, and no other code occurs.
  int expectedCodes = 0;
  // The loop has shown the codes to be distinct and all in the list, so equal counts mean that
  // none is missing.
  for (const CodeRange& r : kExpected) expectedCodes += r.last - r.first + 1;
  EXPECT_EQ(static_cast<int>(codes.size()), expectedCodes);
}

// Pins the row order, which isn't plain code order: 7 comes before 6, and 25 to 38 come before 16
// to 24.
TEST(ProviderTable, ComparisonOrder) {
  std::vector<int> order;
  for (int c = 0; c <= 5; ++c) order.push_back(c);
  order.push_back(7);
  order.push_back(6);
  for (int c = 8; c <= 15; ++c) order.push_back(c);
  for (int c = 25; c <= 38; ++c) order.push_back(c);
  for (int c = 16; c <= 24; ++c) order.push_back(c);
  for (const CodeRange& r : kExpected)
    for (int c = r.first; c <= r.last; ++c)
      if (c >= 50) order.push_back(c);
  std::vector<int> rows;
  for (const auto& row : kProviderRows) rows.push_back(row.code);
  EXPECT_EQ(rows, order);
}

TEST(ProviderTable, KeysAreExactAndUnknownOnesNamedUnknown) {
  for (const char* key : {"qiyi.list ", "QIYI.LIST", "", "qiyi", "unknown/rss/"})
    EXPECT_EQ(IMLParser_GetProviderCode(key), -1) << key;
  EXPECT_EQ(IMLParser_GetProviderCode(nullptr), -1);
  // The near miss "unknown/rss/" above fails only by its final slash, as this key does exist.
  EXPECT_EQ(IMLParser_GetProviderCode("unknown/rss"), 38);
  char name[kProviderNameBufSize];
  // A miss returns false yet still fills the buffer with a placeholder name.
  EXPECT_FALSE(IMLParser_GetProviderName("no.such.key", name));
  // The plain literal has the compiler's execution character set, so this comparison needs that to
  // be GBK; the next one doesn't.
  EXPECT_STREQ(name, "(未知)");
  EXPECT_EQ(plat::GbkToUtf8(name), reinterpret_cast<const char*>(u8"(未知)"));
  EXPECT_EQ(IMLParser_GetProviderIconIndex("no.such.key"), -1);
  EXPECT_EQ(IMLParser_GetProviderIconIndex("xunlei.search"), 18);
}

// An address that only this row matches: its prefix and a page below it.
std::string SampleAddress(const pageparse::AddressRow& row) {
  if (row.match == pageparse::AddressMatch::kContains)
    return "http://news." + std::string(row.piece) + "/2013/a.html";
  return "http://" + std::string(row.key) + std::string(row.piece) + "/a/b.html";
}

// A row also fails here if another row claims its sample address first with a different key or
// category.
TEST(AddressTable, EachRowGivesItsKeyAndCategory) {
  ASSERT_EQ(std::size(kAddressRows), 72u);
  for (const auto& row : kAddressRows) {
    std::string address = SampleAddress(row);
    char key[kProviderKeyBufSize + 8];
    std::memset(key, 0x7F, sizeof key);
    EXPECT_EQ(IMLParser_GetProviderKeyStr(address.c_str(), key), row.category) << address;
    EXPECT_EQ(std::string(key), std::string(row.key)) << address;
    EXPECT_EQ(key[kProviderKeyBufSize - 1], 0);
    EXPECT_EQ(key[kProviderKeyBufSize], 0x7F) << "wrote past 128 bytes";
  }
}

TEST(AddressTable, Matching) {
  struct Case {
    const char* address;
    const char* key;
    int category;
  } cases[] = {
      {"https://news.sina.com.cn/a.html", "", 1},
      {"HTTP://news.sina.com.cn/a.html", "", 1},
      {"http://news.sina.com.cn", "", 1},
      {" \t http://news.sina.com.cn/a.html \r\n", "news.sina.com.cn", 8},
      {"http://anything.pconline.com.cn/x", "www.pconline.com.cn", 8},
      {"http://x.example.com/?from=.pconline.com.cn/", "www.pconline.com.cn", 8},
      {"http://.pconline.com.cn/x", "", 1},
      {"http://movie.douban.com/subject/1/", "movie.douban.com", 5},
      {"http://movie.douban.com/chart", "", 1},
      {"http://v.iqiyi.com/variety/1.html", "v.iqiyi.com/variety", 10},
      {"http://v.iqiyi.com/detail/1.html", "v.iqiyi.com/detail", 4},
      {"http://v.iqiyi.com/cover/1.html", "v.iqiyi.com/cover", 21},
      {"http://finance.ifeng.com/news/1.html", "finance.ifeng.com/news", 8},
      {"http://finance.ifeng.com/stock/1.html", "", 1},
  };
  for (const Case& c : cases) {
    char key[kProviderKeyBufSize];
    std::memset(key, 'x', sizeof key);
    EXPECT_EQ(IMLParser_GetProviderKeyStr(c.address, key), c.category) << c.address;
    EXPECT_STREQ(key, c.key) << c.address;
    if (!*c.key) {
      // EXPECT_STREQ stops at the first zero, so the full-length comparison is what shows that a
      // miss clears the whole buffer.
      EXPECT_EQ(std::string(key, sizeof key), std::string(sizeof key, '\0')) << c.address;
    }
  }
}

}  // namespace
