// Small handmade pages for the page digests, built from each site's
// container marker: the container, a decoy picture before it and the
// wanted picture inside it.
#pragma once

#include <string>
#include <vector>

namespace digestfixture {

struct Container {
  const char* key;
  const char* tag;
  const char* attribute;
  const char* value;
  bool utf8 = false;
  const char* picture = "src";
};

// The sites whose digest is one container and the first picture after it.
inline const std::vector<Container>& SingleContainerSites() {
  static const std::vector<Container> sites = {
      {"news.sina.com.cn", "div", "class", "img_wrapper"},
      {"news.ifeng.com", "div", "id", "artical_real"},
      {"news.qq.com", "div", "id", "Cnt-Main-Article-QQ"},
      {"www.forbeschina.com", "div", "class", "p_detail"},
      {"blog.sina.com.cn", "div", "class", "articalContent  "},
      {"mil.news.sina.com.cn", "div", "class", "img_wrapper"},
      {"baike.baidu.com", "div", "class", "card-summary nslog-area"},
      {"www.nbd.com.cn", "h1", "class", "news_title"},
      {"finance.sina.com.cn", "div", "class", "img_wrapper"},
      {"finance.ifeng.com/news", "div", "id", "artical_real"},
      {"house.ifeng.com/news", "div", "id", "artical_real"},
      {"finance.qq.com", "div", "id", "Cnt-Main-Article-QQ"},
      {"tech.techweb.com.cn", "td", "class", "t_msgfont", true},
      {"m.36kr.com", "div", "class", "imgWapper pic"},
      {"www.36kr.com", "div", "class", "mainContent sep-10"},
      {"www.huxiu.com/article", "td", "id", "article_content"},
      {"tech.sina.com.cn", "div", "class", "img_wrapper"},
      {"tech.ifeng.com", "div", "id", "main_content"},
      {"tech.qq.com", "div", "id", "Cnt-Main-Article-QQ"},
      {"www.weiphone.com", "div", "class", "content_text"},
      {"tech.weiphone.com", "div", "class", "wrap wrap_container"},
      {"www.ithome.com", "div", "class", "post_content"},
      {"www.pconline.com.cn", "div", "class", "content"},
      {"www.zol.com.cn", "div", "class", "ad_in_content"},
      {"www.yesky.com", "div", "class", "pip_inner"},
      {"auto.ifeng.com", "div", "id", "artical_real"},
      {"auto.qq.com", "div", "id", "Cnt-Main-Article-QQ"},
      {"www.autohome.com.cn", "div", "class", "article_con"},
      {"fashion.ifeng.com", "div", "id", "main_content"},
      {"ent.qq.com", "div", "id", "Cnt-Main-Article-QQ"},
      {"sports.qq.com", "div", "id", "Cnt-Main-Article-QQ"},
      {"voice.hupu.com", "div", "class", "voice-photo"},
      {"bbs.hupu.com", "div", "class", "subhead"},
      {"www.tudou.com/albumcover", "div", "class", "pack pack_album album_cover", true},
      {"movie.douban.com", "div", "id", "mainpic", true},
      {"book.douban.com", "div", "id", "mainpic", true},
      {"www.douban.com/event", "div", "class", "poster", true},
      {"item.jd.com", "div", "id", "preview"},
      {"spu.taobao.com", "div", "class", "ipic-big pic J_bigPic ipic-only"},
      {"3c.taobao.com", "div", "class", "bpic s250 pic"},
      {"game.taobao.com", "div", "class", "pic s310"},
      {"www.amazon.cn", "div", "class", "main-image-inner-wrapper"},
      {"product.dangdang.com", "div", "class", "show_pic", false, "wsrc"},
  };
  return sites;
}

inline std::string Open(const char* tag, const char* attribute, const char* value) {
  std::string s = std::string("<") + tag;
  if (*attribute) s += std::string(" ") + attribute + "=\"" + value + "\"";
  return s + ">";
}

// The wanted picture's address as the page holds it: UTF-8 bytes for the
// UTF-8 sites, GBK for the others; and as the digest gives it (GBK).
inline std::string PictureInPage(bool utf8) {
  return utf8 ? std::string("http://pic.example.com/") + reinterpret_cast<const char*>(u8"图") + ".jpg"
              : "http://pic.example.com/图.jpg";
}
inline std::string PictureWanted() { return "http://pic.example.com/图.jpg"; }

// A page: a decoy before the container, the container with the picture,
// a second picture after it. Table cells stand inside a table.
inline std::string PageFor(const Container& c) {
  std::string tag = c.tag;
  bool cell = tag == "td";
  std::string page = "<html><head><title>t</title></head><body><p>intro <img src=\"decoy.jpg\"></p>";
  if (cell) page += "<table><tr>";
  page += Open(c.tag, c.attribute, c.value);
  page += "<span>words</span><img " + std::string(c.picture) + "=\" " + PictureInPage(c.utf8) + " \" alt=\"a\">";
  page += "</" + tag + ">";
  if (cell) page += "</tr></table>";
  page += "<p><img src=\"after.jpg\"></p></body></html>";
  return page;
}

}  // namespace digestfixture
