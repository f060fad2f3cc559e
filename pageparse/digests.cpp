/*
 * Finds the one picture address that stands for a page, by a recipe chosen with the site key. A
 * table row gives the markers and a shape; RunDigest starts a fresh Scan at the page's beginning
 * and passes both to that shape's function. The shape moves the scan's position from marker to
 * marker, and a search that finds nothing runs to the page's end, where the next Step fails and
 * the result is empty. What is found is trimmed and cut to the caller's buffer before
 * IMLParser_ExtractImageUrl copies it out.
 */
#include "pageparse/digests.h"

#include <cstring>

#include "common/gbktext.h"
#include "common/settings.h"
#include "pageparse/pageparse_api.h"
#include "pageparse/sitekeys.h"
#include "pageparse/Vekormlparserlib.h"
#include "platform/gbk.h"

namespace pageparse {

using namespace site;

namespace {

constexpr DigestShape A = DigestShape::kA, B = DigestShape::kB, C = DigestShape::kC, D = DigestShape::kD,
                      E = DigestShape::kE, F = DigestShape::kF, G = DigestShape::kG, H = DigestShape::kH,
                      I = DigestShape::kI;

// These markers are shared by several rows, so a change here reaches each site that uses them.
constexpr DigestMarker kSinaImage{"div", "class", "img_wrapper"};
constexpr DigestMarker kIfengArticle{"div", "id", "artical_real"};
constexpr DigestMarker kQqArticle{"div", "id", "Cnt-Main-Article-QQ"};
constexpr DigestMarker kNeteaseMain{"div", "class", "ep-content-main"};
constexpr DigestMarker kTmallBooth{"div", "class", "tb-booth tb-pic tb-s310"};

}  // namespace

// The meaning of .second depends on the shape: a fallback container in B, a further marker to pass
// in C, F and G, the end of the search range in D, E and H. All 59 places are taken, so another
// row needs a larger bound. A key should stand in one row only, since the lookup stops at the
// first match.
const DigestRow kDigestRows[59] = {
    // News, blogs, encyclopedia.
    {.module = "news", .keys = {kSinaNews}, .shape = A, .container = kSinaImage},
    {.module = "news", .keys = {kIfengNews}, .shape = A, .container = kIfengArticle},
    {.module = "news", .keys = {kQqNews}, .shape = A, .container = kQqArticle},
    {.module = "news", .keys = {kForbesChina}, .shape = A, .container = {"div", "class", "p_detail"}},
    {.module = "news", .keys = {kSinaBlog}, .shape = A, .container = {"div", "class", "articalContent  "}},
    {.module = "news", .keys = {kSinaMilitary}, .shape = A, .container = kSinaImage},
    {.module = "news", .keys = {kBaike}, .shape = A, .container = {"div", "class", "card-summary nslog-area"}},
    // Finance and property.
    {.module = "finance", .keys = {kNbd}, .shape = A, .container = {"h1", "class", "news_title"}},
    {.module = "finance", .keys = {kSinaFinance}, .shape = A, .container = kSinaImage},
    {.module = "finance", .keys = {kIfengFinanceNews}, .shape = A, .container = kIfengArticle},
    {.module = "finance", .keys = {kIfengHouseNews}, .shape = A, .container = kIfengArticle},
    {.module = "finance", .keys = {kQqFinance}, .shape = A, .container = kQqArticle},
    // Technology.
    {.module = "tech",
     .keys = {kTechweb},
     .shape = D,
     .container = {"div", "class", "content_txt"},
     .second = {"div", "class", "twapp"},
     .utf8 = true},
    {.module = "tech", .keys = {kTechwebTech}, .shape = A, .container = {"td", "class", "t_msgfont"}, .utf8 = true},
    {.module = "tech",
     .keys = {kTechwebGeek},
     .shape = H,
     .container = {"p", "class", "imgtitle"},
     .second = {"em", "", ""},
     .baseAddress = true},
    {.module = "tech",
     .keys = {kTechwebBbs},
     .shape = H,
     .container = {"div", "class", "t_attach"},
     .second = {"div", "class", "useraction"}},
    {.module = "tech", .keys = {k36krMobile}, .shape = A, .container = {"div", "class", "imgWapper pic"}},
    {.module = "tech", .keys = {k36kr}, .shape = A, .container = {"div", "class", "mainContent sep-10"}},
    {.module = "tech",
     .keys = {kCnbetaArticles},
     .shape = E,
     .container = {"div", "id", "news_content"},
     .second = {"div", "class", "digbox"}},
    {.module = "tech", .keys = {kHuxiuArticle}, .shape = A, .container = {"td", "id", "article_content"}},
    {.module = "tech", .keys = {kSinaTech}, .shape = A, .container = kSinaImage},
    {.module = "tech", .keys = {kIfengTech}, .shape = A, .container = {"div", "id", "main_content"}},
    {.module = "tech", .keys = {kNeteaseTech}, .shape = C, .container = kNeteaseMain, .second = {"p", "class", "f_center"}},
    {.module = "tech", .keys = {kQqTech}, .shape = A, .container = kQqArticle},
    {.module = "tech", .keys = {kWeiphone}, .shape = A, .container = {"div", "class", "content_text"}},
    {.module = "tech", .keys = {kWeiphoneTech}, .shape = A, .container = {"div", "class", "wrap wrap_container"}},
    {.module = "tech", .keys = {kIthome}, .shape = A, .container = {"div", "class", "post_content"}},
    {.module = "tech", .keys = {kPconline}, .shape = A, .container = {"div", "class", "content"}},
    {.module = "tech", .keys = {kZol}, .shape = A, .container = {"div", "class", "ad_in_content"}},
    {.module = "tech", .keys = {kYesky}, .shape = A, .container = {"div", "class", "pip_inner"}},
    // Cars.
    {.module = "auto", .keys = {kIfengAuto}, .shape = A, .container = kIfengArticle},
    {.module = "auto", .keys = {kSinaAuto}, .shape = B, .container = kSinaImage, .second = {"div", "class", "tuwen"}},
    {.module = "auto", .keys = {kQqAuto}, .shape = A, .container = kQqArticle},
    {.module = "auto", .keys = {kAutohome}, .shape = A, .container = {"div", "class", "article_con"}},
    // Entertainment, sport, fashion.
    {.module = "et", .keys = {kSinaSports, kSinaEnt}, .shape = C, .container = {"div", "id", "artibody"}, .second = kSinaImage},
    {.module = "et", .keys = {kIfengFashion}, .shape = A, .container = {"div", "id", "main_content"}},
    {.module = "et", .keys = {kIfengEnt}, .shape = C, .container = kIfengArticle, .second = {"p", "class", "detailPic"}},
    {.module = "et",
     .keys = {kIfengSports},
     .shape = F,
     .container = {"div", "class", "bigPic"},
     .second = {"script", "type", "text/javascript"},
     .open = "{",
     .close = ":",
     .name = "imgurl"},
    {.module = "et", .keys = {kQqEnt}, .shape = A, .container = kQqArticle},
    {.module = "et", .keys = {kQqSports}, .shape = A, .container = kQqArticle},
    {.module = "et",
     .keys = {kNeteaseEnt},
     .shape = G,
     .container = {"i", "title", "img"},
     .second = kNeteaseMain,
     .third = {"div", "id", "endText"}},
    {.module = "et",
     .keys = {kNeteaseSports},
     .shape = G,
     .container = {"i", "title", "img"},
     .second = kNeteaseMain,
     .third = {"div", "id", "endText"}},
    {.module = "et", .keys = {kHupuVoice}, .shape = A, .container = {"div", "class", "voice-photo"}},
    {.module = "et", .keys = {kHupuBbs}, .shape = A, .container = {"div", "class", "subhead"}},
    {.module = "et",
     .keys = {kNownewsEnt},
     .shape = E,
     .container = {"div", "id", "newsText"},
     .second = {"span", "class", "pagebar"}},
    {.module = "et",
     .keys = {kNownewsMovie, kNownewsTwMovie},
     .shape = E,
     .container = {"div", "class", "newsText summary2"}},
    // Video, film and book pages.
    {.module = "video", .keys = {kYoukuVideo}, .shape = I, .container = {"a", "id", "s_baidu1"}, .utf8 = true,
     .picture = "href"},
    {.module = "video",
     .keys = {kTudouAlbumCover},
     .shape = A,
     .container = {"div", "class", "pack pack_album album_cover"},
     .utf8 = true},
    {.module = "video",
     .keys = {kTudouAlbumPlay, kTudouPrograms, kTudouListPlay},
     .shape = F,
     .utf8 = true,
     .open = ",",
     .close = ":",
     .name = "pic",
     .quotedValue = true},
    {.module = "video", .keys = {kDoubanMovie, kDoubanBook}, .shape = A, .container = {"div", "id", "mainpic"}, .utf8 = true},
    // Events.
    {.module = "culture", .keys = {kDoubanEvent}, .shape = A, .container = {"div", "class", "poster"}, .utf8 = true},
    // Shop items.
    {.module = "ecbuy", .keys = {kJdItem}, .shape = A, .container = {"div", "id", "preview"}},
    {.module = "ecbuy", .keys = {kTmallItem}, .shape = B, .container = kTmallBooth,
     .second = {"div", "class", "tb-booth tb-pic tb-s360"}},
    {.module = "ecbuy", .keys = {kTaobaoItem}, .shape = B, .container = kTmallBooth,
     .second = {"div", "class", "tb-booth tb-pic tb-s360"}},
    {.module = "ecbuy", .keys = {kTaobaoSpu}, .shape = A, .container = {"div", "class", "ipic-big pic J_bigPic ipic-only"}},
    {.module = "ecbuy", .keys = {kTaobao3c}, .shape = A, .container = {"div", "class", "bpic s250 pic"}},
    {.module = "ecbuy", .keys = {kTaobaoGame}, .shape = A, .container = {"div", "class", "pic s310"}},
    {.module = "ecbuy", .keys = {kAmazonCn}, .shape = A, .container = {"div", "class", "main-image-inner-wrapper"}},
    {.module = "ecbuy", .keys = {kDangdangProduct}, .shape = A, .container = {"div", "class", "show_pic"},
     .picture = "wsrc"},
};

namespace {

// One byte of the caller's buffer is kept for the closing zero.
constexpr size_t kValueLimit = kImageUrlBufSize - 1;

// One forward scan over the page.
struct Scan {
  const char* page;
  int len;
  // Shared by all the steps of a shape. It can end up beyond len after a failed Step, so tests use
  // < and not equality.
  int pos = 0;

  // A page's attribute value is compared trimmed, so a marker's own blanks
  // ("articalContent  ") must go too or the container is never found.
  void Seek(const DigestMarker& m) {
    std::string_view value = m.value;
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // A failed search leaves pos at the page's end, which the caller learns from Step. The loop
    // depends on MatchNextTag moving pos forward when it returns false.
    while (pos < len)
      if (MatchNextTag(page, pos, len, m.tag, m.attribute, value)) return;
  }
  // Past the tag just matched; false when that leaves the page (or the limit).
  bool Step(int limit) { return ++pos < limit; }
  // A tag that ends on the page's last byte counts as not found: with len 100, pos goes from 99 to
  // 100 and the test fails.
  bool Step() { return Step(len); }
  // Attribute of the first tag of the name after the position.
  std::string ReadAttr(std::string_view tag, std::string_view attribute, int limit) {
    std::string value;
    // The limit is checked only before each search, while the search itself may run to len. A
    // value can therefore come from beyond the limit, and the caller must drop it when Step(limit)
    // fails.
    while (pos < limit)
      if (ReadNextTagAttr(page, pos, len, tag, attribute, value)) break;
    return value;
  }
  std::string ReadPicture(std::string_view attribute) { return ReadAttr("img", attribute, len); }
  // The limit an end marker sets: just past its tag (the page's last byte
  // at most); the position stays where it was.
  int LimitAt(const DigestMarker& end) {
    int start = pos;
    Seek(end);
    // In a page of 100 bytes, an end marker matched at 50 gives 51. A missing one leaves pos at
    // 100, so the limit becomes 99 and nearly the whole page is searched.
    int limit = pos + 1;
    if (limit >= len) limit = len - 1;
    // Without this the picture search would start behind the end marker instead of inside the
    // container.
    pos = start;
    return limit;
  }
};

std::string Cut(std::string_view value) { return std::string(value.substr(0, plat::GbkCutLength(value, kValueLimit))); }

// Trimmed, converted from the page's UTF-8 where the row says so (a value
// that does not convert whole gives none), cut to the buffer.
std::string Finish(std::string_view value, bool utf8) {
  // The cut comes last because it counts GBK bytes; cutting the UTF-8 text first could split a
  // character and make the whole conversion fail.
  std::string v = TrimPageText(value);
  if (utf8) {
    bool ok = true;
    v = plat::Utf8ToGbk(v, &ok);
    if (!ok) return {};
  }
  return Cut(v);
}

// The extension may stand anywhere, so "A.GIF?w=1" counts too. Lowering goes by GBK characters
// because the second byte of one can look like an ASCII letter.
bool GifOrPng(std::string_view value) {
  std::string lower = zv::GbkLower(value);
  return lower.find(".gif") != std::string::npos || lower.find(".png") != std::string::npos;
}

bool HasScheme(std::string_view v) {
  size_t i = 0;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (v.empty() || !alpha(v[0])) return false;
  while (++i < v.size() && (alpha(v[i]) || (v[i] >= '0' && v[i] <= '9') || v[i] == '+' || v[i] == '-' || v[i] == '.')) {
  }
  return i < v.size() && v[i] == ':';
}

// A link relative to the section's root, completed; absolute ones as they are.
std::string WithBase(const std::string& link) {
  // A link that begins with "//" already names its host, so it is left alone; "/x.jpg" gets the
  // base.
  if (HasScheme(link) || link.rfind("//", 0) == 0) return link;
  std::string base = zv::SettingText(kGeekBaseSetting, kTechwebGeekRoot.data());
  if (!base.empty() && base.back() == '/' && !link.empty() && link[0] == '/') base.pop_back();
  return base + link;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-escapes undone, except those of bytes that cannot stand in an
// address as they are (controls, blanks, bytes above 0x7E), which stay.
std::string DecodeEscapes(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape needs two characters after the '%'; a cut-off "%2" at the end is copied as it is.
    // Any failure leaves b at -1, which the range test below refuses.
    int hi = i + 2 < s.size() && s[i] == '%' ? HexValue(s[i + 1]) : -1;
    int lo = hi >= 0 ? HexValue(s[i + 2]) : -1;
    int b = hi >= 0 && lo >= 0 ? hi * 16 + lo : -1;
    // "%2F" gives 2 * 16 + 15 = 47, a slash, while "%20" gives 32 and stays escaped. Output is not
    // read again, so "%252F" becomes "%2F" and no more.
    if (b > 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      // The loop's own increment passes the third character of the escape.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The first picture after the position, provided its tag closes inside the page.
std::string PictureAfter(const DigestRow& row, Scan& s) {
  std::string v = s.ReadPicture(row.picture);
  if (!s.Step()) return {};
  return Finish(v, row.utf8);
}

// Nothing marks the container's end, so a picture after it also counts. The row with an h1 heading
// as container depends on this.
std::string ShapeA(const DigestRow& row, Scan& s) {
  s.Seek(row.container);
  if (!s.Step()) return {};
  return PictureAfter(row, s);
}

// The second container is tried only when the first is absent; a first container with no picture
// after it gives none.
std::string ShapeB(const DigestRow& row, Scan& s) {
  s.Seek(row.container);
  if (!s.Step()) {
    // The failed search used up the page, so the fallback has to begin again from the top.
    s.pos = 0;
    s.Seek(row.second);
    if (!s.Step()) return {};
  }
  return PictureAfter(row, s);
}

// Both markers must occur in this order, but nesting is not checked: the second may stand after
// the container has closed.
std::string ShapeC(const DigestRow& row, Scan& s) {
  s.Seek(row.container);
  if (!s.Step()) return {};
  s.Seek(row.second);
  if (!s.Step()) return {};
  return PictureAfter(row, s);
}

std::string ShapeD(const DigestRow& row, Scan& s) {
  s.Seek(row.container);
  if (!s.Step()) return {};
  int limit = s.LimitAt(row.second);
  std::string v = s.ReadAttr("img", row.picture, limit);
  // Refuses a picture that was found behind the end marker.
  if (!s.Step(limit)) return {};
  return Finish(v, row.utf8);
}

// Passes over up to two GIF or PNG pictures, likely to be decoration, and takes the third whatever
// it is. "a.gif", "b.jpg" gives "b.jpg"; "a.gif", "b.png", "c.png" gives "c.png". The row's utf8
// flag is not consulted here.
std::string ShapeE(const DigestRow& row, Scan& s) {
  s.Seek(row.container);
  if (!s.Step()) return {};
  int limit = row.second.tag.empty() ? s.len : s.LimitAt(row.second);
  for (int chance = 0; chance < 3; ++chance) {
    std::string v = TrimPageText(s.ReadPicture(row.picture));
    // Running out of pictures before the limit gives none, even if a GIF was passed over earlier.
    if (!s.Step(limit)) return {};
    if (chance == 2 || !GifOrPng(v)) return Cut(v);
  }
  return {};
}

// Reads an address from script text instead of a tag. With the delimiters "{" and ":" and the name
// "imgurl", the text {imgurl:'a.jpg'} gives a.jpg. Rows without a container search the page from
// its start.
std::string ShapeF(const DigestRow& row, Scan& s) {
  if (!row.container.tag.empty()) {
    s.Seek(row.container);
    if (!s.Step()) return {};
    s.Seek(row.second);
    if (!s.Step()) return {};
  }
  while (s.pos < s.len)
    if (MatchNextTagDelim(s.page, s.pos, s.len, row.open, row.close, row.name)) break;
  if (!s.Step()) return {};
  // A quotedValue row wants the quote right after the name, so an unquoted value gives none
  // instead of borrowing the next quoted text. Other rows accept the next quote at any distance.
  if (row.quotedValue) {
    // The name's own value: a quote after the colon, blanks between.
    while (s.pos < s.len && (s.page[s.pos] == ' ' || s.page[s.pos] == '\t')) ++s.pos;
    if (s.pos >= s.len || (s.page[s.pos] != '\'' && s.page[s.pos] != '"')) return {};
  } else if (!SeekAnyChar("'\"", s.page, s.pos, s.len)) {
    return {};
  }
  ++s.pos;
  // Blanks and line ends stop the value as well as either quote, so an unclosed quote cannot draw
  // in the script that follows.
  std::string v = ReadTokenTo("'\" \r\n", s.page, s.pos, s.len);
  return Finish(v, row.utf8);
}

// Prefers the address written as the text of the container element, and returns that text even if
// it is empty. Only when the element or its end is not found does it look for a picture behind the
// second and third markers.
std::string ShapeG(const DigestRow& row, Scan& s) {
  s.Seek(row.container);
  if (++s.pos < s.len) {
    std::string v = ReadTextToEndTag(s.page, s.pos, s.len, row.container.tag);
    if (++s.pos < s.len) return Finish(v, row.utf8);
  }
  // Those markers may stand before the point where the first search gave up.
  s.pos = 0;
  s.Seek(row.second);
  if (!s.Step()) return {};
  s.Seek(row.third);
  if (!s.Step()) return {};
  return PictureAfter(row, s);
}

// Takes the target of a link, not the source of an img, from between the container and its end
// marker.
std::string ShapeH(const DigestRow& row, Scan& s) {
  std::string v;
  bool found = false;
  // Rows with a base address get a second attempt, which goes on from where the first stopped and
  // so can only find a later container.
  for (int attempt = 0; attempt < (row.baseAddress ? 2 : 1) && !found; ++attempt) {
    s.Seek(row.container);
    if (!s.Step()) return {};
    int limit = s.LimitAt(row.second);
    v = s.ReadAttr("a", "href", limit);
    found = s.Step(limit);
  }
  if (!found) return {};
  // Undone before the base is added and the cut made, so that each "&" takes one byte of the
  // limit.
  v = ReplaceAll(TrimPageText(v), "&amp;", "&");
  if (row.baseAddress) v = WithBase(v);
  return Cut(v);
}

std::string ShapeI(const DigestRow& row, Scan& s) {
  static constexpr std::string_view kMarker = "%26pic%3D";
  std::string v;
  const DigestMarker& link = row.container;
  while (s.pos < s.len)
    if (ReadNextTagAttrIf(s.page, s.pos, s.len, link.tag, link.attribute, link.value, row.picture, v)) break;
  if (!s.Step()) return {};
  bool ok = true;
  // Converted whatever the row's utf8 flag says.
  v = plat::Utf8ToGbk(TrimPageText(v), &ok);
  if (!ok) return {};
  size_t at = v.find(kMarker);
  // A marker at the very start is refused too: some link text must come before it.
  if (at == std::string::npos || at == 0) return {};
  return Cut(DecodeEscapes(std::string_view(v).substr(at + kMarker.size())));
}

}  // namespace

// A length of zero or less gives an empty result, since no search loop runs and the first Step
// fails.
std::string RunDigest(const DigestRow& row, const char* page, int length) {
  Scan s{page, length};
  switch (row.shape) {
    case DigestShape::kA: return ShapeA(row, s);
    case DigestShape::kB: return ShapeB(row, s);
    case DigestShape::kC: return ShapeC(row, s);
    case DigestShape::kD: return ShapeD(row, s);
    case DigestShape::kE: return ShapeE(row, s);
    case DigestShape::kF: return ShapeF(row, s);
    case DigestShape::kG: return ShapeG(row, s);
    case DigestShape::kH: return ShapeH(row, s);
    case DigestShape::kI: return ShapeI(row, s);
  }
  return {};
}

const DigestRow* DigestRowOf(std::string_view key) {
  // Keys must match exactly. Unused key places are empty and are skipped, so an empty key finds no
  // row.
  for (const DigestRow& row : kDigestRows)
    for (std::string_view k : row.keys)
      if (!k.empty() && k == key) return &row;
  return nullptr;
}

}  // namespace pageparse

// True means that the key is known, not that a picture was found; then out holds an empty string.
// out must have room for kImageUrlBufSize bytes, which are zeroed even for an unknown key.
bool IMLParser_ExtractImageUrl(const char* key, const char* page, int32_t length, char* out) {
  if (out) std::memset(out, 0, kImageUrlBufSize);
  const pageparse::DigestRow* row = key ? pageparse::DigestRowOf(key) : nullptr;
  if (!row) return false;
  // A null out turns the call into a test of whether the key has a digest.
  if (!out) return true;
  std::string v = pageparse::RunDigest(*row, page ? page : "", page ? length : 0);
  // No length check is made here: each shape must return its value through Cut or Finish, and a
  // new one must do the same. The zeroed buffer supplies the terminator.
  std::memcpy(out, v.data(), v.size());
  return true;
}
