/*
 * Checks the page digests by feeding small made-up pages to the exported call and comparing the
 * picture address it writes. The tests go through one helper, which lays the page and the output
 * out so that overruns show, and then reads the address back. The first test also walks the row
 * table itself, to hold its keys unique and served. The others take one shape of scan or one rule
 * of the value at a time, mixing pages that must give a picture with pages that must give an empty
 * text. The pages that differ by site come from the shared fixtures.
 */
#include "pageparse/digests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "pageparse/digest_fixtures.h"
#include "pageparse/pageparse_api.h"
#include "tests/support/testing.h"

namespace {

using digestfixture::Open;
using digestfixture::PageFor;

// The digest of a page in a buffer of exactly its length.
std::string Digest(const char* key, const std::string& page, bool* served = nullptr) {
  // The vector holds the page without a terminating zero, so a scan that runs on past the length
  // leaves the allocation, where a memory checker can see it.
  std::vector<char> bytes(page.begin(), page.end());
  char out[kImageUrlBufSize + 4];
  // The fill is neither zero nor text. The last byte of the buffer must therefore be zeroed by the
  // call, even for a short address, and the four spare bytes behind it must still hold the fill.
  std::memset(out, 0x7F, sizeof out);
  bool ok = IMLParser_ExtractImageUrl(key, bytes.data(), static_cast<int>(bytes.size()), out);
  if (served) *served = ok;
  EXPECT_EQ(out[kImageUrlBufSize - 1], 0) << key;
  EXPECT_EQ(out[kImageUrlBufSize], 0x7F) << key << ": wrote past 256 bytes";
  return std::string(out, strnlen(out, kImageUrlBufSize));
}

// A key must stand in one row only, must be served even for an empty page, and must match in case.
// Served and found are separate answers: an empty page gives true with an empty text.
TEST(Digest, SixtyFourKeysEachServedOnce) {
  std::set<std::string> keys;
  for (const auto& row : pageparse::kDigestRows)
    for (std::string_view k : row.keys)
      if (!k.empty()) {
        // The insert reports false when the key is already in the set, so a key listed in two rows
        // fails here with its name. The empty views that pad rows with fewer than three keys are
        // passed over before this.
        EXPECT_TRUE(keys.insert(std::string(k)).second) << k;
      }
  EXPECT_EQ(keys.size(), 64u);
  for (const std::string& k : keys) {
    bool served = false;
    EXPECT_EQ(Digest(k.c_str(), "", &served), "");
    EXPECT_TRUE(served) << k;
  }
  // The flag starts true, so a false can only come from the call. The page has real markup and the
  // lower-case form of the key is served, which leaves the capitals as the cause of the refusal.
  bool served = true;
  EXPECT_EQ(Digest("NEWS.SINA.COM.CN", PageFor(digestfixture::SingleContainerSites()[0]), &served), "");
  EXPECT_FALSE(served);
  char out[kImageUrlBufSize];
  std::memset(out, 1, sizeof out);
  EXPECT_FALSE(IMLParser_ExtractImageUrl(nullptr, "x", 1, out));
  // The whole buffer is compared, not just the text up to its first zero, so a refused call must
  // still clear every byte of it.
  EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '\0'));
}

TEST(Digest, SingleContainerSitesGiveThePictureInTheirContainer) {
  for (const auto& site : digestfixture::SingleContainerSites())
    EXPECT_EQ(Digest(site.key, PageFor(site)), digestfixture::PictureWanted()) << site.key;
}

// The Sina blog's container marker is kept with the two blanks the site's
// class ends in; a page's value is compared trimmed, so the marker is too,
// or the row would never match and its digest stay empty.
TEST(Digest, SinaBlogMarkerWithTrailingBlanksFindsItsPicture) {
  // The decoy stands before the container, so an empty result and a scan that ignored the marker
  // can be told apart.
  for (const char* value : {"articalContent  ", "articalContent", " articalContent "})
    EXPECT_EQ(Digest("blog.sina.com.cn", "<p><img src=\"decoy.jpg\"></p><div class=\"" + std::string(value) +
                                             "\"><span>words</span><img src=\"a.jpg\">x"),
              "a.jpg")
        << "[" << value << "]";
}

// These cases fix the limits of the simple scan. Only the first picture tag after the container is
// looked at, the container's end tag does not stop the search, and the class is compared as a
// whole value, not word by word. A picture tag whose closing bracket is the page's last byte is
// not read, which is why so many test pages end in a stray x.
TEST(Digest, SingleContainerFailures) {
  const std::string container = "<div class=\"img_wrapper\">";
  const char* key = "news.sina.com.cn";
  struct Case {
    const char* name;
    std::string page;
    std::string want;
  } cases[] = {
      {"relative address kept, blanks trimmed", container + "<img src=\"  /a/b.jpg \">x", "/a/b.jpg"},
      {"no container", "<div class=\"other\"><img src=\"a.jpg\">x", ""},
      {"first picture without src", container + "<img alt=\"x\"><img src=\"b.jpg\">x", ""},
      {"picture tag closes on the last byte", container + "<img src=\"a.jpg\">", ""},
      {"picture after the container's end counts", container + "</div><p><img src=\"c.jpg\"></p>", "c.jpg"},
      {"container with a second class", "<div class=\"img_wrapper big\"><img src=\"a.jpg\">x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Digest(key, c.page), c.want) << c.name;
}

TEST(Digest, ValueCutWithoutHalfACharacter) {
  // The prefix is 9 + 245 = 254 bytes and the two characters take 2 bytes apiece. With room for
  // 255 bytes, a plain cut would keep half of the first character, so the result must step back to
  // 254.
  std::string value = "http://p/" + std::string(245, 'a') + "图图";  // 258 bytes
  std::string got = Digest("news.sina.com.cn", "<div class=\"img_wrapper\"><img src=\"" + value + "\">x");
  EXPECT_EQ(got, value.substr(0, 254));
}

// One bad sequence drops the whole address instead of leaving a damaged one. The second page
// differs only in having plain letters there, which shows that the marker itself is matched.
TEST(Digest, Utf8ValueThatDoesNotConvertGivesNone) {
  EXPECT_EQ(Digest("movie.douban.com", "<div id=\"mainpic\"><img src=\"http://p/\xFF\xFE.jpg\">x"), "");
  EXPECT_EQ(Digest("movie.douban.com", "<div id=\"mainpic\"><img src=\"http://p/a.jpg\">x"), "http://p/a.jpg");
}

// The first container wins wherever it stands: in the third case the other one comes earlier in
// the page and still loses. The second is tried only when the first is absent, and it too must
// match in full, so a bare tb-booth gives nothing.
TEST(Digest, TwoAlternativeContainers) {
  struct Case {
    const char* key;
    std::string page;
    std::string want;
  } cases[] = {
      {"auto.sina.com.cn", "<div class=\"img_wrapper\"><img src=\"a.jpg\">x", "a.jpg"},
      {"auto.sina.com.cn", "<img src=\"0.jpg\"><div class=\"tuwen\"><img src=\"t.jpg\">x", "t.jpg"},
      {"auto.sina.com.cn", "<div class=\"tuwen\"><img src=\"t.jpg\"><div class=\"img_wrapper\"><img src=\"a.jpg\">x",
       "a.jpg"},
      {"detail.tmall.com", "<div class=\"tb-booth tb-pic tb-s360\"><img src=\"m.jpg\">x", "m.jpg"},
      {"item.taobao.com", "<div class=\"tb-booth tb-pic tb-s310\"><img src=\"m.jpg\">x", "m.jpg"},
      {"item.taobao.com", "<div class=\"tb-booth\"><img src=\"m.jpg\">x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Digest(c.key, c.page), c.want) << c.key << " " << c.page;
}

TEST(Digest, ContainerAndInnerContainer) {
  struct Case {
    const char* key;
    std::string outer, inner;
  } cases[] = {
      {"tech.163.com", Open("div", "class", "ep-content-main"), Open("p", "class", "f_center")},
      {"sports.sina.com.cn", Open("div", "id", "artibody"), Open("div", "class", "img_wrapper")},
      {"ent.sina.com.cn", Open("div", "id", "artibody"), Open("div", "class", "img_wrapper")},
      {"ent.ifeng.com", Open("div", "id", "artical_real"), Open("p", "class", "detailPic")},
  };
  for (const Case& c : cases) {
    // Two decoys surround the right answer: an inner container ahead of the outer one, and a
    // picture inside the outer but before the inner. Neither may be taken.
    EXPECT_EQ(Digest(c.key, c.inner + "<img src=\"early.jpg\">" + c.outer + "<img src=\"o.jpg\">" + c.inner +
                                "<img src=\"in.jpg\">x"),
              "in.jpg")
        << c.key;
    // There is no falling back to the outer container's own picture when the inner one is missing.
    EXPECT_EQ(Digest(c.key, c.outer + "<img src=\"o.jpg\">x"), "") << c.key;
  }
}

// The end marker bounds the search, so a picture behind it is ignored. When the marker is absent
// the picture is still accepted.
TEST(Digest, PictureBeforeTheEndMarker) {
  const std::string head = "<div class=\"content_txt\">";
  const std::string end = "<div class=\"twapp\">";
  EXPECT_EQ(Digest("www.techweb.com.cn", head + "<img src=\"a.jpg\">" + end + "<p>x</p>"), "a.jpg");
  EXPECT_EQ(Digest("www.techweb.com.cn", head + "<p>none</p>" + end + "<img src=\"late.jpg\"><p>x</p>"), "");
  EXPECT_EQ(Digest("www.techweb.com.cn", head + "<img src=\"a.jpg\"><p>no marker</p>"), "a.jpg");
}

TEST(Digest, ThreeChancesSkippingGifAndPng) {
  const std::string head = "<div id=\"news_content\">";
  const std::string end = "<div class=\"digbox\">";
  auto page = [&](std::string a, std::string b, std::string c) {
    return head + "<img src=\"" + a + "\"><img src=\"" + b + "\"><img src=\"" + c + "\">" + end + "<p>x</p>";
  };
  const char* key = "www.cnbeta.com/articles";
  EXPECT_EQ(Digest(key, page("a.jpg", "b.png", "c.png")), "a.jpg");
  // The skipping ends with the third picture: a.GIF and b.png are passed over, the first of them
  // in capitals, and c.png is then taken although it is a .png.
  EXPECT_EQ(Digest(key, page("a.GIF", "b.png", "c.png")), "c.png");
  EXPECT_EQ(Digest(key, page("a.gif", "b.jpg", "c.png")), "b.jpg");
  EXPECT_EQ(Digest(key, head + "<p>t</p>" + end + "<img src=\"a.jpg\"><p>x</p>"), "");
  // Without an end marker the rest of the page counts.
  EXPECT_EQ(Digest("movie.nownews.com", "<div class=\"newsText summary2\"><p>t</p><img src=\"a.png\"><img "
                                        "src=\"b.jpg\"><p>x</p>"),
            "b.jpg");
  EXPECT_EQ(Digest("twmovie.nownews.com", "<div class=\"newsText summary2\"><img src=\"a.jpg\">x"), "a.jpg");
  EXPECT_EQ(Digest("ent.nownews.com", "<div id=\"newsText\"><img src=\"a.jpg\"><span class=\"pagebar\">x</span>"),
            "a.jpg");
}

TEST(Digest, ValueInAScript) {
  const std::string head =
      "<div class=\"bigPic\"><script type=\"text/javascript\">var slides = [";
  // The value is trimmed of its leading blank. The next page differs by a blank between the brace
  // and the name, and that is enough for the name not to match.
  EXPECT_EQ(Digest("sports.ifeng.com", head + "{imgurl:' http://p/1.jpg', title:'a'}];</script>x"), "http://p/1.jpg");
  EXPECT_EQ(Digest("sports.ifeng.com", head + "{ imgurl:'http://p/1.jpg'}];</script>x"), "");

  const char* key = "www.tudou.com/albumplay";
  // The u8 literal is UTF-8 whatever the compiler's character set, while the expected text is an
  // ordinary literal, so the comparison holds only if the value was converted. The cast is needed
  // where u8 literals are of type char8_t.
  std::string utf8Title = reinterpret_cast<const char*>(u8"http://p/图.jpg");
  EXPECT_EQ(Digest(key, "var o={iid:1,pic:\"" + utf8Title + "\",title:'x'}"), "http://p/图.jpg");
  EXPECT_EQ(Digest("www.tudou.com/programs", "var o={iid:1,pic: 'http://p/2.jpg'}"), "http://p/2.jpg");
  EXPECT_EQ(Digest("www.tudou.com/listplay", "var o={iid:1,pic:'http://p/3.jpg'}"), "http://p/3.jpg");
  // An unquoted value is no picture, whatever quoted text follows it.
  EXPECT_EQ(Digest(key, "var o={iid:1,pic:none,title:'not a picture'}"), "");
}

// The marked element wins even when it comes after the fallback block. The fallback needs both its
// containers, so m.jpg, which lies only in the outer one, is not taken. The last page has neither
// a closed element nor the outer container, and gives nothing.
TEST(Digest, MarkedTextElementElseFallbackBlock) {
  for (const char* key : {"ent.163.com", "sports.163.com"}) {
    EXPECT_EQ(Digest(key, "<div class=\"ep-content-main\"><div id=\"endText\"><img src=\"f.jpg\"></div>"
                          "<i title=\"img\"> http://p/i.jpg </i>x"),
              "http://p/i.jpg")
        << key;
    EXPECT_EQ(Digest(key, "<img src=\"0.jpg\"><div class=\"ep-content-main\"><img src=\"m.jpg\"><div "
                          "id=\"endText\"><img src=\"f.jpg\"></div>"),
              "f.jpg")
        << key;
    EXPECT_EQ(Digest(key, "<i title=\"img\">no end tag <div id=\"endText\"><img src=\"f.jpg\">x"), "") << key;
  }
}

TEST(Digest, LinkBeforeTheEndMarker) {
  // Blanks around the address go and &amp;amp; becomes a plain ampersand, but &amp;lt; is left as
  // written.
  EXPECT_EQ(Digest("bbs.techweb.com.cn", "<div class=\"t_attach\"><a href=\" attach.php?a=1&amp;b=2&lt; \">f</a>"
                                         "<div class=\"useraction\">x</div>"),
            "attach.php?a=1&b=2&lt;");
  EXPECT_EQ(Digest("bbs.techweb.com.cn", "<div class=\"t_attach\"><p>none</p><div class=\"useraction\"><a "
                                         "href=\"late\">x</a>"),
            "");
}

// The root is put before a relative link with exactly one slash between them, whether or not the
// link starts with its own. A link with a scheme, in either case of letters, is passed through
// unchanged.
TEST(Digest, GeekSectionLinksRelativeToItsRoot) {
  const char* key = "geek.techweb.com.cn";
  auto page = [](const std::string& href) {
    return "<p class=\"imgtitle\"><a href=\"" + href + "\">pic</a><em>1</em></p>x";
  };
  EXPECT_EQ(Digest(key, page("a/1.jpg")), "http://geek.techweb.com.cn/a/1.jpg");
  EXPECT_EQ(Digest(key, page("/a/1.jpg")), "http://geek.techweb.com.cn/a/1.jpg");
  EXPECT_EQ(Digest(key, page("http://img.example.com/1.jpg")), "http://img.example.com/1.jpg");
  EXPECT_EQ(Digest(key, page("HTTPS://img.example.com/1.jpg")), "HTTPS://img.example.com/1.jpg");
  // A second try after a container without a link before its marker.
  EXPECT_EQ(Digest(key, "<p class=\"imgtitle\">no link<em>1</em></p>" + page("b/2.jpg")),
            "http://geek.techweb.com.cn/b/2.jpg");
  EXPECT_EQ(Digest(key, "<p class=\"imgtitle\">no link<em>1</em></p><p class=\"imgtitle\">none<em>2</em>x"), "");
}

TEST(Digest, GeekSectionRootIsASetting) {
  zvtest::TempInstall install;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the digest can ask for the setting.
  std::ofstream(install.program() + "zvsettings.ini") << "digest_geek_base_url=http://mirror.example.org/geek/\n";
  EXPECT_EQ(Digest("geek.techweb.com.cn", "<p class=\"imgtitle\"><a href=\"a.jpg\">p</a><em>1</em>x"),
            "http://mirror.example.org/geek/a.jpg");
}

// The picture is a parameter inside an escaped address, so its name is looked for in the escaped
// form %26pic%3D and the value is then unescaped. A plain &pic= does not count.
TEST(Digest, PictureParameterOfTheShareLink) {
  auto page = [](const std::string& href) {
    return "<a id=\"other\" href=\"x\"></a><a id=\"s_baidu1\" href=\"" + href + "\">share</a>x";
  };
  const char* key = "v.youku.com";
  EXPECT_EQ(Digest(key, page("http://share/?u=1%26pic%3Dhttp%3A%2F%2Fimg.example.com%2F1.jpg")),
            "http://img.example.com/1.jpg");
  // Escapes of bytes that cannot stand in an address stay.
  EXPECT_EQ(Digest(key, page("http://share/?u=1%26pic%3Dhttp%3A%2F%2Fimg%2Fa%20b%E5.jpg")),
            "http://img/a%20b%E5.jpg");
  // The parameter needs something before it: at the very start of the link it is not accepted.
  EXPECT_EQ(Digest(key, page("%26pic%3Dhttp%3A%2F%2Fimg%2F1.jpg")), "");
  EXPECT_EQ(Digest(key, page("http://share/?u=1&pic=http://img/1.jpg")), "");
  // A share link with an empty address does not end the search; the next link with the same id is
  // used.
  EXPECT_EQ(Digest(key, "<a id=\"s_baidu1\" href=\"\">share</a><a id=\"s_baidu1\" href=\"h%26pic%3Dp.jpg\">x</a>x"),
            "p.jpg");
}

}  // namespace
