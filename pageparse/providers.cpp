/*
 * Answers questions about sites from two constant tables. An address is tested against the address
 * rows in order, and the first match yields a key text and a category. A key is looked up through
 * a hash index over the provider rows, which gives its code, name or icon. The index is built on
 * the first lookup and only read afterwards, so calls share no changing state. Null inputs are
 * treated as empty text, and null output buffers are refused before anything is written.
 */
#include "pageparse/providers.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "pageparse/pageparse_api.h"
#include "pageparse/sitekeys.h"

namespace pageparse {

using namespace site;

// Each row holds code, key, name and icon. A row's position is not its code: 7 stands before 6,
// and 25 follows 15. Keys must stay distinct, because a lookup stops at the first equal one. The
// array size has to follow the number of rows, as a larger size would compile and leave zeroed
// rows at the end. An empty name or an icon of -1 is a valid entry.
const ProviderRow kProviderRows[122] = {
    {0, kSinaWeibo, "新浪微博", 0},
    {1, kHexunWeibo, "和讯微博", 1},
    {2, kSohuWeibo, "搜狐微博", 2},
    {3, kTiebaI, "百度i贴吧", 3},
    {4, kQqWeibo, "腾讯微博", 4},
    {5, kIfengWeibo, "凤凰微博", -1},
    {7, kDoubanStatuses, "豆瓣广播", 7},
    {6, kNeteaseWeibo, "网易微博", -1},
    {8, kXunleiMovieType, "", 5},
    {9, kXunleiMovieNew, "", 5},
    {10, kXunleiMovieRebo, "", 5},
    {11, kDygodIndex, "", 6},
    {12, kDygod, "", 6},
    {13, kDoubanMovie, "", 7},
    {14, kDoubanMovieSubject, "", 7},
    {15, kDoubanMovieChart, "", 7},
    {25, kDianpingTuan, "", 8},
    {26, kFantongTuan, "", 9},
    {27, kAibangTuan, "", 10},
    {28, k58Tuan, "", 11},
    {29, kMeituan, "", 12},
    {30, kLashou, "", 13},
    {31, kNuomi, "", 14},
    {32, kBaiduHiRss, "", 22},
    {33, kSinaBlogRss, "", 22},
    {34, kSohuBlogRss, "", 22},
    {35, kNeteaseBlogRss, "", 22},
    {36, kIfengBlogRss, "", 22},
    {37, kQzoneRss, "", 22},
    {38, kUnknownRss, "", 22},
    {16, kGame4399, "4399游戏", 17},
    {17, kKankan, "", 18},
    {18, kYoukuVideo, "", 19},
    {19, kYoukuTrailers, "", 19},
    {20, kYoukuDalu, "", 19},
    {21, kYoukuZy, "", 19},
    {22, kYoukuZyhktw, "", 19},
    {23, kTudou, "", 20},
    {24, kKu6Video, "", 21},
    {50, "qiyi.music", "爱奇艺", 27},
    {51, "qiyi.variety", "爱奇艺", 27},
    {52, "qiyi.cartoon", "爱奇艺", 27},
    {53, "qiyi.list", "爱奇艺", 27},
    {54, "qiyi.detail", "爱奇艺", 27},
    {55, "qiyi.search", "爱奇艺", 27},
    {56, "tudou.music", "土豆网", 20},
    {57, "tudou.variety", "土豆网", 20},
    {58, "tudou.cartoon", "土豆网", 20},
    {59, "tudou.list", "土豆网", 20},
    {60, "tudou.detail", "土豆网", 20},
    {61, "tudou.search", "土豆网", 20},
    {62, "youku.music", "优酷", 19},
    {63, "youku.variety", "优酷", 19},
    {64, "youku.cartoon", "优酷", 19},
    {65, "youku.list", "优酷", 19},
    {66, "youku.detail", "优酷", 19},
    {67, "youku.search", "优酷", 19},
    {68, "letv.music", "乐视网", 23},
    {69, "letv.variety", "乐视网", 23},
    {70, "letv.cartoon", "乐视网", 23},
    {71, "letv.list", "乐视网", 23},
    {72, "letv.detail", "乐视网", 23},
    {73, "letv.search", "乐视网", 23},
    {74, "verycd.theater", "VeryCD", 24},
    {75, "verycd.list", "VeryCD", 24},
    {76, "verycd.detail", "VeryCD", 24},
    {77, "verycd.search", "VeryCD", 24},
    {80, "tv189.variety", "天翼视讯", -1},
    {81, "tv189.list", "天翼视讯", -1},
    {82, "tv189.detail", "天翼视讯", -1},
    {83, "tv189.search", "天翼视讯", -1},
    {84, "dy2018.list", "电影天堂", 6},
    {85, "dy2018.detail", "电影天堂", 6},
    {86, "dy2018.search", "电影天堂", 6},
    {87, "xso.list", "迅搜", 28},
    {88, "xso.detail", "迅搜", 28},
    {89, "xso.search", "迅搜", 28},
    {90, "2345.list.movie", k2345Domain, -1},
    {91, "2345.list.teleplay", k2345Domain, -1},
    {92, "2345.detail", k2345Domain, -1},
    {93, "2345.search", k2345Domain, -1},
    {94, "sohu.list", "搜狐视频", 26},
    {95, "sohu.detail", "搜狐视频", 26},
    {96, "sohu.search", "搜狐视频", 26},
    {97, "funshion.list", "风行网", 25},
    {98, "funshion.detail", "风行网", 25},
    {99, "funshion.search", "风行网", 25},
    {100, "pptv.list", "PPTV", 7},
    {101, "pptv.detail.teleplay", "PPTV", 7},
    {102, "pptv.detail.movie", "PPTV", 7},
    {103, "pptv.search", "PPTV", 7},
    {104, "douban.list", "豆瓣", 7},
    {105, "douban.detail", "豆瓣", 7},
    {106, "douban.search", "豆瓣", 7},
    {107, "xunlei.list", "迅雷看看", 18},
    {108, "xunlei.detail", "迅雷看看", 18},
    {109, "xunlei.search", "迅雷看看", 18},
    {110, "v.qq.list", "腾讯视频", -1},
    {111, "v.qq.detail", "腾讯视频", -1},
    {112, "v.qq.search", "腾讯视频", -1},
    {120, "baidu.app.list", "百度应用", -1},
    {121, "baidu.app.search", "百度应用", -1},
    {122, "7k7k.list.160", "7k7k游戏", -1},
    {123, "7k7k.list.140", "7k7k游戏", -1},
    {124, "7k7k.search", "7k7k游戏", -1},
    {130, "qidian.list", "起点中文", -1},
    {131, "qidian.search", "起点中文", -1},
    {132, "zongheng.list", "纵横中文", -1},
    {133, "zongheng.search", "纵横中文", -1},
    {140, "meilishuo.list", "美丽说", -1},
    {141, "meilishuo.search", "美丽说", -1},
    {142, "mogujie.list", "蘑菇街", -1},
    {143, "mogujie.search", "蘑菇街", -1},
    {144, "taobao.wow.list", "哇哦淘宝", -1},
    {145, "taobao.wow.search", "哇哦淘宝", -1},
    {146, "huaban.list", "花瓣", -1},
    {147, "huaban.search", "花瓣", -1},
    {150, "sina.news.list", "新浪新闻中心", -1},
    {151, "ifeng.list", "凤凰网", -1},
    {152, "techweb.list", "TechWeb", -1},
    {153, "cnbeta.list", "cnBeta", -1},
    {154, "pconline.list", "太平洋电脑网", -1},
};

namespace {

constexpr AddressMatch P = AddressMatch::kPrefix;
constexpr AddressMatch C = AddressMatch::kContains;

}  // namespace

// Each row holds the kind of match, the key to hand out, a further piece of text and the category.
// Prefix rows compare the key and then the piece; contains rows compare only the piece, and their
// key serves just as the result. The first match wins, so a row below another that covers the same
// addresses is never reached.
const AddressRow kAddressRows[72] = {
    {P, kSinaNews, "", 8},
    {P, kIfengNews, "", 8},
    {P, kQqNews, "", 8},
    {P, kForbesChina, "", 1},
    {P, kSinaBlog, "", 8},
    {P, kSinaMilitary, "", 8},
    {P, kBaike, "", 1},
    {P, kNbd, "", 8},
    {P, kSinaFinance, "", 8},
    {P, kIfengFinanceNews, "", 8},
    {P, kIfengHouseNews, "", 8},
    {P, kQqFinance, "", 8},
    {P, kTechweb, "", 8},
    {P, kTechwebTech, "", 1},
    {P, kTechwebGeek, "", 1},
    {P, kTechwebBbs, "", 1},
    {P, kCnbetaArticles, "", 8},
    {P, k36krMobile, "", 8},
    {P, k36kr, "", 8},
    {P, kHuxiuArticle, "", 8},
    {P, kSinaTech, "", 8},
    {P, kIfengTech, "", 8},
    {P, kNeteaseTech, "", 8},
    {P, kQqTech, "", 8},
    {P, kWeiphone, "", 8},
    {P, kWeiphoneTech, "", 8},
    {P, kIthome, "", 8},
    {C, kPconline, kPconlineDomain, 8},
    {C, kZol, kZolDomain, 8},
    {C, kYesky, kYeskyDomain, 8},
    {P, kIfengAuto, "", 8},
    {P, kSinaAuto, "", 8},
    {P, kQqAuto, "", 8},
    {P, kAutohome, "", 8},
    {P, kSinaSports, "", 8},
    {P, kSinaEnt, "", 8},
    {P, kIfengFashion, "", 4},
    {P, kIfengEnt, "", 8},
    {P, kIfengSports, "", 8},
    {P, kQqEnt, "", 4},
    {P, kQqSports, "", 8},
    {P, kNeteaseEnt, "", 4},
    {P, kNownewsEnt, "", 1},
    {P, kNownewsTwMovie, "", 8},
    {P, kNownewsMovie, "", 8},
    {P, kNeteaseSports, "", 8},
    {P, kHupuVoice, "", 8},
    {P, kHupuBbs, "", 8},
    {P, kYoukuVideo, "", 21},
    {P, kTudouAlbumCover, "", 4},
    {P, kTudouAlbumPlay, "", 21},
    {P, kTudouPrograms, "", 21},
    {P, kTudouListPlay, "", 21},
    {P, kDoubanMovie, "/subject", 5},
    {P, kSohuTv, "", 21},
    {P, kLetvSearch, "", 21},
    {P, kLetv, "", 21},
    {P, kIqiyi, "", 21},
    {P, kIqiyiYule, "", 21},
    {P, kIqiyiDetail, "", 4},
    {P, kIqiyiCover, "", 21},
    {P, kIqiyiVariety, "", 10},
    {P, kDoubanBook, "/subject", 5},
    {P, kDoubanEvent, "", 4},
    {P, kJdItem, "", 1},
    {P, kTmallItem, "", 1},
    {P, kTaobaoItem, "", 1},
    {P, kTaobaoSpu, "", 1},
    {P, kTaobao3c, "", 1},
    {P, kTaobaoGame, "", 1},
    {P, kAmazonCn, "", 1},
    {P, kDangdangProduct, "", 1},
};

namespace {

// This is the 32-bit FNV-1a hash; the multiplication is meant to wrap. The cast to unsigned char
// keeps bytes above 127 from being sign-extended, so the value does not depend on whether char is
// signed.
constexpr uint32_t HashKey(std::string_view s) {
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// An open-addressing index over the key texts. The keys are distinct, so
// the first equal row in comparison order is the only one.
constexpr size_t kSlots = 512;
// Each slot holds a row number of kProviderRows, or -1 when free. With 122 rows in 512 slots some
// are always free, which is what ends a probe for an unknown key. The slot count must stay a power
// of two for the masks to work.
struct KeyIndex {
  int16_t slot[kSlots];
};

KeyIndex BuildIndex() {
  KeyIndex index{};
  // The zeroes from the initializer would read as row 0 in every slot, so all are marked free
  // first.
  for (int16_t& s : index.slot) s = -1;
  for (size_t i = 0; i < std::size(kProviderRows); ++i) {
    // The row goes into its hash's slot or the next free one, wrapping at the end: from 511 the
    // next is (511 + 1) & 511 = 0.
    size_t h = HashKey(kProviderRows[i].key) & (kSlots - 1);
    while (index.slot[h] >= 0) h = (h + 1) & (kSlots - 1);
    index.slot[h] = static_cast<int16_t>(i);
  }
  return index;
}

const KeyIndex& Index() {
  // The language initializes a local static once even when several threads arrive together, so no
  // lock is needed.
  static const KeyIndex index = BuildIndex();
  return index;
}

// Follows the same probe path as BuildIndex. Rows are never removed, so a free slot proves that
// the key is absent. The pointer returned is into the constant table and stays valid.
const ProviderRow* RowOf(std::string_view key) {
  const KeyIndex& index = Index();
  for (size_t h = HashKey(key) & (kSlots - 1); index.slot[h] >= 0; h = (h + 1) & (kSlots - 1)) {
    const ProviderRow& row = kProviderRows[index.slot[h]];
    // Different keys can share a slot or a run of slots, so the full text decides and not the
    // hash.
    if (row.key == key) return &row;
  }
  return nullptr;
}

// A string_view must not be built from a null pointer, so null becomes the empty text here.
std::string_view KeyText(const char* key) { return key ? std::string_view(key) : std::string_view(); }

// Control characters count as blanks too. Without the cast, bytes of 128 and up would be negative
// where char is signed and would be trimmed as well.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// substr clamps to the text's length, so a text shorter than the prefix just compares unequal. An
// empty prefix matches everything, which lets rows without a piece through.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool RowMatches(const AddressRow& row, std::string_view address) {
  constexpr std::string_view kScheme = "http://";
  // The comparison is case-sensitive, and an address with any other scheme, https included,
  // matches no row.
  if (!StartsWith(address, kScheme)) return false;
  if (row.match == AddressMatch::kContains) {
    std::string needle = ".";
    needle += row.piece;
    needle += '/';
    size_t at = address.find(needle);
    return at != std::string_view::npos && at >= 8;  // a host character before the point
  }
  std::string_view rest = address.substr(kScheme.size());
  if (!StartsWith(rest, row.key)) return false;
  rest.remove_prefix(row.key.size());
  if (!StartsWith(rest, row.piece)) return false;
  rest.remove_prefix(row.piece.size());
  // The slash makes the match end at a whole path part: with the piece "/subject", an address
  // going on with "/subject/12" matches, but "/subjects/" and a bare "/subject" at the end do not.
  return StartsWith(rest, "/");
}

}  // namespace

// No row has a negative code, so -1 always means an unknown key.
int32_t ProviderCodeOf(std::string_view key) {
  const ProviderRow* row = RowOf(key);
  return row ? row->code : -1;
}

}  // namespace pageparse

using namespace pageparse;

int32_t IMLParser_GetProviderKeyStr(const char* address, char* key) {
  if (!key) return 1;
  // The whole buffer is cleared first, so key is an empty string when nothing matches.
  std::memset(key, 0, kProviderKeyBufSize);
  std::string_view a = KeyText(address);
  while (!a.empty() && IsBlank(a.front())) a.remove_prefix(1);
  while (!a.empty() && IsBlank(a.back())) a.remove_suffix(1);
  for (const AddressRow& row : kAddressRows) {
    if (!RowMatches(row, a)) continue;
    // At most 127 bytes are copied, so the last zero from the memset remains as the terminator.
    std::memcpy(key, row.key.data(), std::min<size_t>(row.key.size(), kProviderKeyBufSize - 1));
    return row.category;
  }
  // Some rows also have category 1, so the return value alone does not tell a miss from a match;
  // the empty key does.
  return 1;
}

int32_t IMLParser_GetProviderCode(const char* key) { return ProviderCodeOf(KeyText(key)); }

// An unknown key still fills name with a placeholder text but returns false. A known key returns
// true even if its name is empty, so the result and not the text tells whether the key exists.
bool IMLParser_GetProviderName(const char* key, char* name) {
  if (!name) return false;
  std::memset(name, 0, kProviderNameBufSize);
  const ProviderRow* row = RowOf(KeyText(key));
  const char* text = row ? row->name : "(未知)";
  std::memcpy(name, text, std::min<size_t>(std::strlen(text), kProviderNameBufSize - 1));
  return row != nullptr;
}

// -1 stands both for an unknown key and for a known provider without an icon; the provider code
// tells the two apart.
int32_t IMLParser_GetProviderIconIndex(const char* key) {
  const ProviderRow* row = RowOf(KeyText(key));
  return row ? row->icon : -1;
}
