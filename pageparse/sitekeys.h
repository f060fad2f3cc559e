// The sites' host names, typed once: the provider key table, the address
// table, the page digests and the site parsers' base addresses all take
// their texts from here. A key with a path piece is the host followed by
// that piece.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace site {

// A fixed text made of two others at compile time.
template <size_t N>
struct Text {
  // N counts the terminating zero, so a text of 8 characters such as "t.qq.com" needs N = 9. The
  // empty braces set the whole array to zero, which lets JoinBytes start from a defined value
  // during constant evaluation.
  std::array<char, N> c{};
  // The pointer can go to code that expects a C string, because JoinBytes copies the second text's
  // terminator into the last element.
  constexpr const char* data() const { return c.data(); }
  // The length comes from the type, without a scan for the zero, and N - 1 keeps the terminator
  // out of comparisons and searches. The conversion is implicit, so a joined key fits where a
  // string_view is taken, just as a plain array does.
  constexpr operator std::string_view() const { return {c.data(), N - 1}; }
};

// A and B each count a terminator and the result keeps one, hence A + B - 1. For kTieba and "/i"
// that is 16 + 3 - 1 = 18: fifteen characters, two characters and the zero. The pointers carry no
// sizes, so the caller must name A and B, and the texts must really be that long.
template <size_t A, size_t B>
constexpr Text<A + B - 1> JoinBytes(const char* a, const char* b) {
  Text<A + B - 1> t;
  // Stops one short of A to leave out the first text's terminator; copied, it would end the result
  // for a C string reader before the path piece.
  for (size_t i = 0; i + 1 < A; ++i) t.c[i] = a[i];
  // Starts at A - 1, the place of the dropped terminator, and runs through all B elements so that
  // the second text's zero closes the result. With kTieba and "/i" the slash lands at index 15,
  // the letter at 16 and the zero at 17.
  for (size_t i = 0; i < B; ++i) t.c[A - 1 + i] = b[i];
  return t;
}
// Takes the arrays by reference so that the compiler deduces both sizes; a plain const char* does
// not match, and for that reason the host names are declared as arrays.
template <size_t A, size_t B>
constexpr Text<A + B - 1> Join(const char (&a)[A], const char (&b)[B]) {
  // Both arrays decay to pointers in this call, so the sizes have to be passed on explicitly.
  return JoinBytes<A, B>(a, b);
}
// Lets a joined text be the left side of another join, as kTechwebGeekRoot does with its inner
// Join. Template deduction does not use the conversion to string_view, so without this overload
// the nested call would not compile.
template <size_t A, size_t B>
constexpr Text<A + B - 1> Join(const Text<A>& a, const char (&b)[B]) {
  return JoinBytes<A, B>(a.c.data(), b);
}

// Feeds, film, game, video and group-buy sites.
inline constexpr char kSinaWeibo[] = "weibo.com";
inline constexpr char kHexunWeibo[] = "t.hexun.com";
inline constexpr char kSohuWeibo[] = "t.sohu.com";
inline constexpr char kTieba[] = "tieba.baidu.com";
// Also the tail of kQqEnt: "ent.qq.com" contains "t.qq.com". A plain substring search for this key
// therefore hits both, so a lookup of that sort depends on the order of its keys.
inline constexpr char kQqWeibo[] = "t.qq.com";
// Contained in kIfengEnt, since "ent.ifeng.com" ends with this text.
inline constexpr char kIfengWeibo[] = "t.ifeng.com";
// Contained in kNeteaseEnt in the same way, as the end of "ent.163.com".
inline constexpr char kNeteaseWeibo[] = "t.163.com";
inline constexpr char kDouban[] = "www.douban.com";
inline constexpr char kXunleiMovie[] = "movie.xunlei.com";
inline constexpr char kDygod[] = "www.dygod.com";
inline constexpr char kDoubanMovie[] = "movie.douban.com";
inline constexpr char kGame4399[] = "www.4399.com";
inline constexpr char kKankan[] = "www.kankan.com";
inline constexpr char kYoukuVideo[] = "v.youku.com";
inline constexpr char kTudou[] = "www.tudou.com";
inline constexpr char kKu6Video[] = "v.ku6.com";
inline constexpr char kDianpingTuan[] = "t.dianping.com";
inline constexpr char kFantongTuan[] = "tuan.fantong.com";
inline constexpr char kAibangTuan[] = "tuan.aibang.com";
inline constexpr char k58Tuan[] = "t.58.com";
inline constexpr char kMeituan[] = "www.meituan.com";
inline constexpr char kLashou[] = "www.lashou.com";
inline constexpr char kNuomi[] = "www.nuomi.com";
inline constexpr char kBaiduHi[] = "hi.baidu.com";
inline constexpr char kSinaBlog[] = "blog.sina.com.cn";
inline constexpr char kSohuBlog[] = "blog.sohu.com";
inline constexpr char kNeteaseBlog[] = "blog.163.com";
inline constexpr char kIfengBlog[] = "blog.ifeng.com";
inline constexpr char kQzone[] = "qzone.qq.com";

// Article, product and media pages (the address table).
inline constexpr char kSinaNews[] = "news.sina.com.cn";
inline constexpr char kIfengNews[] = "news.ifeng.com";
inline constexpr char kQqNews[] = "news.qq.com";
inline constexpr char kForbesChina[] = "www.forbeschina.com";
// Ends with the whole of kSinaNews, so a search for that shorter host matches here too.
inline constexpr char kSinaMilitary[] = "mil.news.sina.com.cn";
inline constexpr char kBaike[] = "baike.baidu.com";
inline constexpr char kNbd[] = "www.nbd.com.cn";
inline constexpr char kSinaFinance[] = "finance.sina.com.cn";
inline constexpr char kIfengFinance[] = "finance.ifeng.com";
inline constexpr char kIfengHouse[] = "house.ifeng.com";
inline constexpr char kQqFinance[] = "finance.qq.com";
inline constexpr char kTechweb[] = "www.techweb.com.cn";
inline constexpr char kTechwebTech[] = "tech.techweb.com.cn";
inline constexpr char kTechwebGeek[] = "geek.techweb.com.cn";
inline constexpr char kTechwebBbs[] = "bbs.techweb.com.cn";
inline constexpr char kCnbeta[] = "www.cnbeta.com";
inline constexpr char k36krMobile[] = "m.36kr.com";
inline constexpr char k36kr[] = "www.36kr.com";
inline constexpr char kHuxiu[] = "www.huxiu.com";
inline constexpr char kSinaTech[] = "tech.sina.com.cn";
inline constexpr char kIfengTech[] = "tech.ifeng.com";
inline constexpr char kNeteaseTech[] = "tech.163.com";
inline constexpr char kQqTech[] = "tech.qq.com";
inline constexpr char kWeiphone[] = "www.weiphone.com";
inline constexpr char kWeiphoneTech[] = "tech.weiphone.com";
inline constexpr char kIthome[] = "www.ithome.com";
// The bare domain is the tail of kPconline and of any other host under it; the longer key is the
// more specific of the two.
inline constexpr char kPconlineDomain[] = "pconline.com.cn";
inline constexpr char kPconline[] = "www.pconline.com.cn";
// Bare domain again, contained in kZol.
inline constexpr char kZolDomain[] = "zol.com.cn";
inline constexpr char kZol[] = "www.zol.com.cn";
// Bare domain, contained in kYesky.
inline constexpr char kYeskyDomain[] = "yesky.com";
inline constexpr char kYesky[] = "www.yesky.com";
inline constexpr char kIfengAuto[] = "auto.ifeng.com";
inline constexpr char kSinaAuto[] = "auto.sina.com.cn";
inline constexpr char kQqAuto[] = "auto.qq.com";
inline constexpr char kAutohome[] = "www.autohome.com.cn";
inline constexpr char kSinaSports[] = "sports.sina.com.cn";
inline constexpr char kSinaEnt[] = "ent.sina.com.cn";
inline constexpr char kIfengFashion[] = "fashion.ifeng.com";
inline constexpr char kIfengEnt[] = "ent.ifeng.com";
inline constexpr char kIfengSports[] = "sports.ifeng.com";
inline constexpr char kQqEnt[] = "ent.qq.com";
inline constexpr char kQqSports[] = "sports.qq.com";
inline constexpr char kNeteaseEnt[] = "ent.163.com";
inline constexpr char kNownewsEnt[] = "ent.nownews.com";
inline constexpr char kNownewsTwMovie[] = "twmovie.nownews.com";
inline constexpr char kNownewsMovie[] = "movie.nownews.com";
inline constexpr char kNeteaseSports[] = "sports.163.com";
inline constexpr char kHupuVoice[] = "voice.hupu.com";
inline constexpr char kHupuBbs[] = "bbs.hupu.com";
inline constexpr char kSohuTv[] = "tv.sohu.com";
inline constexpr char kLetvSearch[] = "so.letv.com";
inline constexpr char kLetv[] = "www.letv.com";
inline constexpr char kIqiyi[] = "www.iqiyi.com";
inline constexpr char kIqiyiYule[] = "yule.iqiyi.com";
inline constexpr char kIqiyiVideo[] = "v.iqiyi.com";
inline constexpr char kDoubanBook[] = "book.douban.com";
inline constexpr char kJdItem[] = "item.jd.com";
inline constexpr char kTmallItem[] = "detail.tmall.com";
inline constexpr char kTaobaoItem[] = "item.taobao.com";
inline constexpr char kTaobaoSpu[] = "spu.taobao.com";
inline constexpr char kTaobao3c[] = "3c.taobao.com";
inline constexpr char kTaobaoGame[] = "game.taobao.com";
inline constexpr char kAmazonCn[] = "www.amazon.cn";
inline constexpr char kDangdangProduct[] = "product.dangdang.com";

// The 2345 site's own domain name, also its display name.
inline constexpr char k2345Domain[] = "2345.com";

// Keys with a path piece.
inline constexpr auto kTiebaI = Join(kTieba, "/i");
// The joined keys are Text objects, not char arrays, so their type is left to auto: this one is
// Text<24>, from 15 + 10 - 1. They hold neither a scheme nor a closing slash.
inline constexpr auto kDoubanStatuses = Join(kDouban, "/statuses");
inline constexpr auto kXunleiMovieType = Join(kXunleiMovie, "/type");
inline constexpr auto kXunleiMovieNew = Join(kXunleiMovie, "/new");
inline constexpr auto kXunleiMovieRebo = Join(kXunleiMovie, "/rebo");
inline constexpr auto kDygodIndex = Join(kDygod, "/index");
inline constexpr auto kDoubanMovieSubject = Join(kDoubanMovie, "/subject");
inline constexpr auto kDoubanMovieChart = Join(kDoubanMovie, "/chart");
inline constexpr auto kYoukuTrailers = Join(kYoukuVideo, "/trailers");
inline constexpr auto kYoukuDalu = Join(kYoukuVideo, "/dalu");
// A prefix of kYoukuZyhktw: "v.youku.com/zy" also begins "v.youku.com/zyhktw", so a prefix or
// substring test for this key accepts both.
inline constexpr auto kYoukuZy = Join(kYoukuVideo, "/zy");
inline constexpr auto kYoukuZyhktw = Join(kYoukuVideo, "/zyhktw");
inline constexpr auto kBaiduHiRss = Join(kBaiduHi, "/rss");
inline constexpr auto kSinaBlogRss = Join(kSinaBlog, "/rss");
inline constexpr auto kSohuBlogRss = Join(kSohuBlog, "/rss");
inline constexpr auto kNeteaseBlogRss = Join(kNeteaseBlog, "/rss");
inline constexpr auto kIfengBlogRss = Join(kIfengBlog, "/rss");
inline constexpr auto kQzoneRss = Join(kQzone, "/rss");
// A plain array, as there is no host to join. It has no data() member, unlike the Text keys around
// it, but converts to string_view just the same.
inline constexpr char kUnknownRss[] = "unknown/rss";
inline constexpr auto kIfengFinanceNews = Join(kIfengFinance, "/news");
inline constexpr auto kIfengHouseNews = Join(kIfengHouse, "/news");
inline constexpr auto kCnbetaArticles = Join(kCnbeta, "/articles");
inline constexpr auto kHuxiuArticle = Join(kHuxiu, "/article");
inline constexpr auto kTudouAlbumCover = Join(kTudou, "/albumcover");
inline constexpr auto kTudouAlbumPlay = Join(kTudou, "/albumplay");
inline constexpr auto kTudouPrograms = Join(kTudou, "/programs");
inline constexpr auto kTudouListPlay = Join(kTudou, "/listplay");
inline constexpr auto kIqiyiDetail = Join(kIqiyiVideo, "/detail");
inline constexpr auto kIqiyiCover = Join(kIqiyiVideo, "/cover");
inline constexpr auto kIqiyiVariety = Join(kIqiyiVideo, "/variety");
inline constexpr auto kDoubanEvent = Join(kDouban, "/event");

// The TechWeb geek section's root, the default of its setting.
inline constexpr auto kTechwebGeekRoot = Join(Join("http://", kTechwebGeek), "/");

// Video sites whose list and search parsers put their address before a
// relative link.
inline constexpr char kSoku[] = "www.soku.com";
inline constexpr char kFunshion[] = "www.funshion.com";
inline constexpr char k2345Movie[] = "dianying.2345.com";
inline constexpr char k2345Teleplay[] = "tv.2345.com";
inline constexpr char k7k7k[] = "www.7k7k.com";
inline constexpr char kTv189[] = "www.tv189.com";
inline constexpr char kVerycd[] = "www.verycd.com";
inline constexpr char kMeilishuo[] = "www.meilishuo.com";
inline constexpr char kDy2018[] = "www.dy2018.com";
inline constexpr char kXso[] = "www.xso.com";
// Contains kSohuTv, as "so.tv.sohu.com" ends with "tv.sohu.com".
inline constexpr char kSohuTvSearch[] = "so.tv.sohu.com";

}  // namespace site
