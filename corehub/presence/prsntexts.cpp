/*
 * Builds and reads the tagged texts in which presence items travel, one encode and decode pair for
 * each of four forms. An encoder passes a record's fields to a Writer in a fixed order and takes
 * the finished string; a decoder moves a Reader through the same order and stores each value in a
 * caller-supplied record. The order is part of the format, because an item that lies before the
 * Reader's position is no longer found, so a new tag must go to the same place in both functions.
 * Defaults come from the decoders, from the caller's zeroed record or from PrepareMiniPage.
 */
#include "corehub/presence/prsntexts.h"

#include <cctype>
#include <cstring>

#include "common/gbktext.h"
#include "common/log.h"
#include "common/valuetext.h"
#include "corehub/api/castcontent.h"
#include "corehub/api/settingstools.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/digests.h"
#include "platform/gbk.h"

namespace zv::prsn {
namespace {

// What wallcolor and, in page mode 4, clBkgd hold when the text has no readable item for them.
constexpr int32_t kColor = 16645629;

// Writes the items of one text, each open tag, value and close tag.
class Writer {
 public:
  // The value goes in unchanged, which suits numbers, dates and hexadecimal text. Esc escapes free
  // text first and then ends here.
  void Raw(const char* tag, std::string_view value) {
    m_s += '<';
    m_s += tag;
    m_s += '>';
    m_s += value;
    m_s += "</";
    m_s += tag;
    m_s += '>';
  }
  // Trimmed, "&" as "&amp;", then "<" as "&lt;".
  void Esc(const char* tag, const char* value) {
    // A single pass over the input keeps the "&" of a new "&lt;" from being escaped again: "a<b &
    // c" becomes "a&lt;b &amp; c". Going byte by byte is sound for GBK, whose second bytes start
    // at 0x40, above both "&" and "<".
    std::string v = zv::TrimText(value);
    std::string e;
    e.reserve(v.size());
    for (char c : v) {
      if (c == '&')
        e += "&amp;";
      else if (c == '<')
        e += "&lt;";
      else
        e += c;
    }
    Raw(tag, e);
  }
  void Int(const char* tag, int32_t value) { Raw(tag, std::to_string(value)); }
  void U16(const char* tag, uint16_t value) { Raw(tag, std::to_string(value)); }
  void Date(const char* tag, int32_t time) { Raw(tag, zv::DateTimeText(VekorEncdecAnsiCppDt2CBDt(time))); }
  // The bytes must be a full 16-byte field; they become 32 characters, the length Reader::Hex asks
  // for.
  void Hex(const char* tag, const uint8_t* bytes) { Raw(tag, zv::HexText(bytes, 16)); }
  // Bold, italic and underline as 256, 16 and 1; left out when none is set.
  void Style(const ShareMsgBodyText& b) {
    // Bold with underline gives 257. ReadStyle takes the same bits apart, so the weights must
    // change in both places.
    int32_t v = (b.bBold ? 256 : 0) + (b.bItalic ? 16 : 0) + (b.bUnderline ? 1 : 0);
    if (v) Int("fst", v);
  }
  // Moves the text out, so it must be the last call on a Writer.
  std::string Take() { return std::move(m_s); }

 private:
  std::string m_s;
};

// Reads the items of one text in order.
class Reader {
 public:
  explicit Reader(std::string_view text) : m_r(text) {}
  // For items whose value the caller converts itself. False means that the tag was not found from
  // the current position on.
  bool Has(const char* tag, std::string& v) { return m_r.Next(tag, v); }
  // C atol: blanks, a sign, the leading digits; 0 without digits.
  void Num(const char* tag, int32_t& field) {
    // A missing tag leaves the field alone, so callers store the default first. A tag without
    // digits is not missing: "<ap>x</ap>" gives 0, not the default 1001.
    std::string v;
    if (m_r.Next(tag, v)) field = static_cast<int32_t>(zv::LeadingInt(v));
  }
  void Low16(const char* tag, uint16_t& field) {
    // Only the low 16 bits are kept, so 65537 is stored as 1.
    std::string v;
    if (m_r.Next(tag, v)) field = static_cast<uint16_t>(zv::LeadingInt(v));
  }
  // A strict decimal; bad is what an invalid value gives, and a missing
  // tag gives it too.
  int32_t Strict(const char* tag, int32_t bad) {
    std::string v;
    // Has no value until TryStrictInt32 succeeds; the && below keeps it from being read before
    // that.
    int32_t n;
    return m_r.Next(tag, v) && zv::TryStrictInt32(v, n) ? n : bad;
  }
  void Date(const char* tag, int32_t& field) {
    // A missing tag keeps the field's default, while an unreadable date is stored as the
    // conversion's failure value: month 13 gives 0.
    std::string v;
    if (m_r.Next(tag, v)) field = VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt(v));
  }
  // Unescaped, optionally through the keyword filter, cut on a character
  // boundary to the field's width.
  template <size_t N>
  void Text(const char* tag, char (&field)[N], bool filtered = false) {
    // Put measures again after the filter, because the filtered text can differ in length from the
    // one already cut here.
    std::string v = zv::ReadCastText(m_r, tag, N - 1);
    if (filtered) v = VekorFilterKeywords(v);
    Put(field, v);
  }
  // Unescaped and trimmed before the cut.
  template <size_t N>
  bool Trimmed(const char* tag, char (&field)[N]) {
    std::string v;
    if (!m_r.Next(tag, v)) return false;
    // "&lt;" must be replaced before "&amp;". A literal "&lt;" is written as "&amp;lt;" and comes
    // back intact this way; in the other order it would turn into "<".
    Put(field, zv::TrimText(VekorReplaceText(VekorReplaceText(v, "&lt;", "<"), "&amp;", "&")));
    return true;
  }
  // The first 32 characters as 16 bytes; the field stays as it was when
  // they are not hexadecimal.
  void Hex(const char* tag, uint8_t (&field)[16]) {
    std::string v;
    if (!m_r.Next(tag, v) || v.size() < 32) return;
    // Decoded into a local buffer first, so a bad digit halfway through cannot leave the field
    // partly overwritten.
    uint8_t b[16];
    if (VekorEncdecHex2Bin(v.data(), 32, b)) std::memcpy(field, b, 16);
  }
  template <size_t N>
  static void Put(char (&field)[N], std::string_view v) {
    // At most N - 1 bytes are copied, which leaves room for the terminator. A two-byte character
    // that would straddle the limit is dropped whole, so the result may be a byte shorter than the
    // field allows.
    size_t n = plat::GbkCutLength(v, N - 1);
    std::memcpy(field, v.data(), n);
    field[n] = 0;
  }

 private:
  zv::CastItemReader m_r;
};

void ReadStyle(Reader& r, ShareMsgBodyText& b) {
  // Starting from 0 means that a text without "fst", which Writer::Style omits for plain text,
  // clears all three flags. A value of 257 sets bold (bit 8) and underline (bit 0) and leaves
  // italic (bit 4) off.
  int32_t st = 0;
  r.Num("fst", st);
  b.bBold = (st >> 8) & 1;
  b.bItalic = (st >> 4) & 1;
  b.bUnderline = st & 1;
}

// A text of spaces alone counts as blank too, since Esc would trim it to nothing.
bool Blank(const char* text) { return zv::TrimText(text).empty(); }

// The MD5 of a stored text as 32 lowercase hexadecimal characters; 32 zeros
// (and a log line) when it cannot be made.
template <size_t N>
void PutDigest(char (&field)[N], const char* text, const char* className, const char* method) {
  // Both paths below fill exactly 32 characters and a terminator, so any other field width must
  // fail to compile.
  static_assert(N == 33);
  uint8_t md5[16];
  if (VekorEncdecMD5(text, static_cast<int32_t>(std::strlen(text)), md5)) {
    // 33 bytes take the terminator of c_str() along with the 32 digits.
    std::memcpy(field, zv::HexText(md5, 16).c_str(), 33);
    return;
  }
  std::memset(field, '0', 32);
  field[32] = 0;
  zv::LogAppend(std::string(className) + "::" + method + "() error: VekorEncdecMD5() failure");
}

// Expects lo <= hi; both ends belong to the range.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Uses the same conversion as Reader::Date, so a missing date equals one sent as "2011/01/15".
int32_t DefaultPrsnDate() { return VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt("2011/01/15")); }

std::string CheckedDigestName(std::string_view text) {
  if (text.size() != 32) return {};
  // Either letter case passes and is kept as given. The cast is needed because isxdigit is
  // undefined for negative char values, which bytes above 127 can be.
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  return std::string(text);
}

// ---- Mini-space configuration -------------------------------------------

std::string EncodeCfgText(const MiniSpaceCfgRecord& c) {
  // Must list the same tags in the same order as the table in DecodeCfgText.
  static const char* const kModes[6] = {"p1m", "p2m", "p3m", "p4m", "p5m", "p6m"};
  Writer w;
  for (int i = 0; i < 6; ++i) w.Int(kModes[i], c.pgmode[i]);
  w.Int("ap", c.apptype);
  w.Int("bidx", c.minipagebidx);
  w.Date("wedt", c.wallexpdt);
  w.Date("medt", c.minipageexpdt);
  w.Int("widx", c.wallbidx);
  w.Int("wcl", c.wallcolor);
  w.Int("showid", c.show_id);
  return w.Take();
}

void DecodeCfgText(std::string_view text, MiniSpaceCfgRecord& c) {
  static const char* const kModes[6] = {"p1m", "p2m", "p3m", "p4m", "p5m", "p6m"};
  Reader r(text);
  // The modes have no default of their own: a missing one keeps what the record held, hence the
  // zeroed record the caller supplies.
  for (int i = 0; i < 6; ++i) r.Num(kModes[i], c.pgmode[i]);
  // From here on each default is stored just before its read, because Num and Date touch the field
  // only when the tag is found.
  c.apptype = 1001;
  r.Num("ap", c.apptype);
  c.minipagebidx = -1;
  r.Num("bidx", c.minipagebidx);
  c.wallexpdt = DefaultPrsnDate();
  r.Date("wedt", c.wallexpdt);
  c.minipageexpdt = DefaultPrsnDate();
  r.Date("medt", c.minipageexpdt);
  c.wallbidx = -1;
  r.Num("widx", c.wallbidx);
  c.wallcolor = kColor;
  r.Num("wcl", c.wallcolor);
  c.show_id = 1000;
  r.Num("showid", c.show_id);
}

// ---- Mini pages -----------------------------------------------------------

std::string EncodeMiniPageText(const ShareMsgRecord& item) {
  const ShareMsgBodyText& b = item.Body.Text;
  Writer w;
  w.Esc("u", b.szUrl);
  w.Esc("t", b.szTitle);
  w.Esc("g", b.szTag);
  w.Int("d", b.nItemNo);
  w.Int("f", b.nFontIndex);
  w.Int("fsz", b.nFontSize);
  w.Style(b);
  w.Int("fcl", b.clFont);
  w.Int("pn", b.nPageNo);
  w.Int("pm", b.nPageMode);
  w.Int("ap", b.nAppType);
  // The second and third titles are optional: a blank one is left out of the text altogether.
  if (!Blank(b.szTitle2)) w.Esc("t2", b.szTitle2);
  if (!Blank(b.szTitle3)) w.Esc("t3", b.szTitle3);
  // Negative means not set and is not written; the decoder puts -1 back for the missing tag. 0 is
  // a real value and is sent.
  if (item.nPrsnType >= 0) w.Int("ptp", item.nPrsnType);
  if (item.nPrsnSubType >= 0) w.Int("psb", item.nPrsnSubType);
  // Only page mode 4 carries this block. The decoder tests the mode it has just read, so "pm" has
  // to come before these items.
  if (b.nPageMode == 4) {
    w.Date("bexp", b.tmBkgdExpire);
    w.Date("fexp", b.tmFrgdExpire);
    w.Int("bcl", b.clBkgd);
    w.Int("bidx", b.nBkgdIndex);
    w.Int("fidx", b.nFrgdIndex);
    w.Int("cidx", b.nCloudIndex);
  }
  return w.Take();
}

void PrepareMiniPage(ShareMsgRecord& item) {
  std::memset(&item, 0, sizeof(item));
  ShareMsgBodyText& b = item.Body.Text;
  // DecodeMiniPageText sets no default for the font index, and it sets the background colour and
  // the two dates only in page mode 4. Those starting values therefore have to come from here.
  b.nFontIndex = -1;
  b.clBkgd = -1;
  item.nPrsnType = -1;
  item.nPrsnSubType = -1;
  b.tmBkgdExpire = b.tmFrgdExpire = DefaultPrsnDate();
}

void DecodeMiniPageText(std::string_view text, ShareMsgRecord& item) {
  ShareMsgBodyText& b = item.Body.Text;
  Reader r(text);
  // The address alone is read without the keyword filter, which could otherwise change where it
  // leads.
  r.Text("u", b.szUrl);
  r.Text("t", b.szTitle, true);
  r.Text("g", b.szTag, true);
  // Tells a missing item number apart from a transmitted 0 or -1.
  b.nItemNo = -100;
  r.Num("d", b.nItemNo);
  r.Num("f", b.nFontIndex);
  r.Num("fsz", b.nFontSize);
  ReadStyle(r, b);
  r.Num("fcl", b.clFont);
  b.nPageNo = -1;
  r.Num("pn", b.nPageNo);
  b.nPageMode = -1;
  r.Num("pm", b.nPageMode);
  b.nAppType = 1001;
  r.Num("ap", b.nAppType);
  r.Text("t2", b.szTitle2, true);
  r.Text("t3", b.szTitle3, true);
  item.nPrsnType = -1;
  r.Num("ptp", item.nPrsnType);
  item.nPrsnSubType = -1;
  r.Num("psb", item.nPrsnSubType);
  // In any other mode the block's tags are ignored even if present, and its fields keep what the
  // record held before the call.
  if (b.nPageMode != 4) return;
  // The page-mode-4 block; the presence type and subtype read above stay.
  b.tmBkgdExpire = b.tmFrgdExpire = DefaultPrsnDate();
  b.clBkgd = kColor;
  b.nBkgdIndex = b.nFrgdIndex = b.nCloudIndex = -1;
  r.Date("bexp", b.tmBkgdExpire);
  r.Date("fexp", b.tmFrgdExpire);
  r.Num("bcl", b.clBkgd);
  r.Num("bidx", b.nBkgdIndex);
  r.Num("fidx", b.nFrgdIndex);
  r.Num("cidx", b.nCloudIndex);
}

// ---- Recommended addresses --------------------------------------------------

std::string EncodeRecommUrlText(const ShareMsgRecord& item) {
  const ShareMsgBodyText& b = item.Body.Text;
  Writer w;
  w.Esc("u", b.szUrl);
  w.Esc("t", b.szTitle);
  w.Esc("g", b.szTag);
  w.Int("d", b.nItemNo);
  w.Hex("mid", item.abMsgID);
  w.Hex("psid", item.abPtScID);
  w.Esc("prvd", item.szProvider);
  w.Esc("rccm", item.szRecastComment);
  // Bounded at 32 characters, so the field is never read past its digits. It is written as it
  // stands, and the check happens on reading.
  w.Raw("pmd5", std::string_view(item.szHeadPhotoUrlMD5, strnlen(item.szHeadPhotoUrlMD5, 32)));
  w.U16("pspid", item.ui16PtScPhotoID);
  w.U16("rsc", item.ui16RecastSrvCls);
  // Bypasses Int, whose 32-bit parameter could not hold this 64-bit number.
  w.Raw("rhs", std::to_string(item.ui64RecastZVID));
  w.U16("pid", item.ui16RecastPhotoID);
  w.Int("rtp", item.nRecastType);
  w.Esc("rnm", item.szRecastName);
  // An empty date text is replaced by 2011/09/01, the same day the decoder assumes when "rdt" is
  // missing.
  std::string date = zv::DateTimeText(VekorEncdecAnsiCppDt2CBDt(item.tmRecastSrcDate));
  w.Raw("rdt", date.empty() ? "2011/09/01" : date);
  w.Int("f", b.nFontIndex);
  w.Int("fsz", b.nFontSize);
  w.Style(b);
  w.Int("fcl", b.clFont);
  w.Int("pn", b.nPageNo);
  w.Int("pm", b.nPageMode);
  w.Int("ap", b.nAppType);
  if (item.nPrsnType >= 0) w.Int("ptp", item.nPrsnType);
  if (item.nPrsnSubType >= 0) w.Int("psb", item.nPrsnSubType);
  // Unlike the mini-page block, this one has no expiry dates.
  if (b.nPageMode == 4) {
    w.Int("bcl", b.clBkgd);
    w.Int("bidx", b.nBkgdIndex);
    w.Int("fidx", b.nFrgdIndex);
    w.Int("cidx", b.nCloudIndex);
  }
  return w.Take();
}

void DecodeRecommUrlText(std::string_view text, ShareMsgRecord& item) {
  ShareMsgBodyText& b = item.Body.Text;
  Reader r(text);
  r.Text("u", b.szUrl);
  r.Text("t", b.szTitle);
  r.Text("g", b.szTag);
  b.nItemNo = -100;
  r.Num("d", b.nItemNo);
  r.Hex("mid", item.abMsgID);
  r.Hex("psid", item.abPtScID);
  r.Text("prvd", item.szProvider);
  r.Text("rccm", item.szRecastComment);
  std::string v;
  // A peer's digest name is used as a file name later: only a real one.
  if (r.Has("pmd5", v)) Reader::Put(item.szHeadPhotoUrlMD5, CheckedDigestName(v));
  r.Low16("pspid", item.ui16PtScPhotoID);
  r.Low16("rsc", item.ui16RecastSrvCls);
  // Read by LeadingDigits into 64 bits, so the largest value, 18446744073709551615, survives the
  // trip.
  if (r.Has("rhs", v)) item.ui64RecastZVID = zv::LeadingDigits(v);
  r.Low16("pid", item.ui16RecastPhotoID);
  r.Num("rtp", item.nRecastType);
  r.Text("rnm", item.szRecastName);
  item.tmRecastSrcDate = zv::DefaultCastDate();  // 2011-09-01
  r.Date("rdt", item.tmRecastSrcDate);
  r.Num("f", b.nFontIndex);
  r.Num("fsz", b.nFontSize);
  ReadStyle(r, b);
  r.Num("fcl", b.clFont);
  b.nPageNo = -1;
  r.Num("pn", b.nPageNo);
  b.nPageMode = -1;
  r.Num("pm", b.nPageMode);
  b.nAppType = 1001;
  r.Num("ap", b.nAppType);
  item.nPrsnType = -1;
  r.Num("ptp", item.nPrsnType);
  item.nPrsnSubType = -1;
  r.Num("psb", item.nPrsnSubType);
  if (b.nPageMode != 4) return;
  // In page mode 4 both values just read go back to -1: "<pm>4</pm><ptp>2</ptp>" ends with
  // nPrsnType -1. DecodeMiniPageText keeps them.
  item.nPrsnType = item.nPrsnSubType = -1;
  b.clBkgd = kColor;
  b.nBkgdIndex = b.nFrgdIndex = b.nCloudIndex = -1;
  r.Num("bcl", b.clBkgd);
  r.Num("bidx", b.nBkgdIndex);
  r.Num("fidx", b.nFrgdIndex);
  r.Num("cidx", b.nCloudIndex);
}

// ---- Shortcuts -----------------------------------------------------------------

namespace {

// The kind picks the one member of the block that is written, and a kind outside 0 to 3 writes
// nothing. Tags such as "gtp", "s" and "cu" recur at different places in different kinds, so each
// case must match its twin in DecodeShortcutBody item for item.
void EncodeShortcutBody(Writer& w, int32_t kind, const ShortcutKindBlock& k) {
  switch (kind) {
    case 0:
      w.Esc("gtp", k.Tool.szGeneralType);
      w.Int("s", k.Tool.nScore);
      w.Int("usct", k.Tool.nUseCount);
      w.Esc("ucu", k.Tool.szUseCountUnit);
      break;
    case 1:
      w.Esc("a", k.Video.szAlias);
      w.Int("s", k.Video.nScore);
      w.Int("r", k.Video.nReleaseYear);
      w.Esc("cu", k.Video.szCommentUrl);
      w.Esc("gtp", k.Video.szGeneralType);
      w.Esc("rg", k.Video.szRegion);
      w.Esc("dr", k.Video.szDirector);
      w.Esc("cs", k.Video.szCastOfChar);
      w.Esc("scmm", k.Video.szComment);
      break;
    case 2:
      w.Esc("gtp", k.Game.szGeneralType);
      w.Raw("mu", k.Game.szManualUrl);
      w.Raw("ou", k.Game.szOfficialUrl);
      break;
    case 3:
      w.Esc("gtp", k.Goods.szGeneralType);
      w.Raw("esn", k.Goods.szEShopName);
      w.Raw("esu", k.Goods.szEShopUrl);
      w.Raw("sv", k.Goods.szService);
      w.Int("lk", k.Goods.nLikeCount);
      w.Raw("cu", k.Goods.szCommentUrl);
      w.Raw("sun", k.Goods.szShareUserName);
      w.Raw("suu", k.Goods.szShareUserUrl);
      w.Raw("supu", k.Goods.szSharePhotoUrl);
      break;
    default:
      break;
  }
}

void DecodeShortcutBody(Reader& r, int32_t kind, ShortcutKindBlock& k, const char* className) {
  switch (kind) {
    case 0:
      r.Text("gtp", k.Tool.szGeneralType);
      // Strict handles what is no number, Clamp what is out of range: "x" gives 0, "150" gives 100
      // and "-4" gives 0.
      k.Tool.nScore = Clamp(r.Strict("s", 0), 0, 100);
      k.Tool.nUseCount = r.Strict("usct", 0);
      r.Text("ucu", k.Tool.szUseCountUnit);
      break;
    case 1:
      r.Text("a", k.Video.szAlias);
      k.Video.nScore = Clamp(r.Strict("s", 0), 0, 100);
      // A missing or unreadable year becomes 1920, the lower end of the range; 2030 becomes 2020.
      k.Video.nReleaseYear = Clamp(r.Strict("r", 1920), 1920, 2020);
      r.Text("cu", k.Video.szCommentUrl);
      r.Text("gtp", k.Video.szGeneralType);
      r.Text("rg", k.Video.szRegion);
      r.Text("dr", k.Video.szDirector);
      r.Text("cs", k.Video.szCastOfChar);
      r.Text("scmm", k.Video.szComment);
      break;
    case 2:
      r.Text("gtp", k.Game.szGeneralType);
      r.Text("mu", k.Game.szManualUrl);
      r.Text("ou", k.Game.szOfficialUrl);
      break;
    case 3: {
      r.Text("gtp", k.Goods.szGeneralType);
      r.Text("esn", k.Goods.szEShopName);
      r.Text("esu", k.Goods.szEShopUrl);
      r.Text("sv", k.Goods.szService);
      k.Goods.nLikeCount = r.Strict("lk", 0);
      r.Text("cu", k.Goods.szCommentUrl);
      r.Text("sun", k.Goods.szShareUserName);
      r.Text("suu", k.Goods.szShareUserUrl);
      r.Text("supu", k.Goods.szSharePhotoUrl);
      // Made from the stored address, after unescaping and cutting, so it matches szSharePhotoUrl
      // as the record holds it. It must come before the file name, which is built from it.
      PutDigest(k.Goods.szSharePhotoMD5, k.Goods.szSharePhotoUrl, className, "DecodeMarkText2ShareMsg4ECBuy");
      // The name is the digest plus ".jpg", whatever ending the address has.
      Reader::Put(k.Goods.szSharePhotoFileName, std::string(k.Goods.szSharePhotoMD5) + ".jpg");
      break;
    }
    default:
      break;
  }
}

}  // namespace

std::string EncodeShortcutText(const ShareMsgRecord& item) {
  const ShareMsgBodyShortcutDoc& s = item.Body.ShortcutDoc;
  Writer w;
  w.Esc("u", s.szUrl);
  w.Int("i", s.nScResIndex);
  w.Esc("n", s.szTitle);
  w.Int("sctp", s.nScKind);
  // The kind goes out just before its body, because the reader needs it to know which items
  // follow.
  EncodeShortcutBody(w, s.nScKind, s.Kind);
  w.Esc("pu", s.szPhotoUrl);
  w.Esc("tp", s.szType);
  w.Esc("in", s.szIntro);
  w.Esc("rcmm", item.szRecastComment);
  w.Esc("rn", item.szRecastName);
  w.U16("rpid", item.ui16RecastPhotoID);
  w.Int("rctp", item.nRecastType);
  // Sent as a plain integer, not as a date text like "rdt" of a recommended address; the decoder
  // reads it back with Strict.
  w.Int("rcdt", item.tmRecastSrcDate);
  w.Hex("rcid", item.abPtScID);
  w.Esc("pr", item.szProvider);
  w.Esc("ptsc", item.szPtScUrl);
  w.Esc("hu", item.szHeadPhotoUrl);
  w.U16("rcpi", item.ui16PtScPhotoID);
  return w.Take();
}

void DecodeShortcutText(std::string_view text, ShareMsgRecord& item, const char* className) {
  ShareMsgBodyShortcutDoc& s = item.Body.ShortcutDoc;
  Reader r(text);
  r.Text("u", s.szUrl);
  s.nScResIndex = r.Strict("i", -1);
  r.Text("n", s.szTitle);
  s.nScKind = r.Strict("sctp", 0);
  DecodeShortcutBody(r, s.nScKind, s.Kind, className);
  // The digest is made only when the tag is present; without it the digest field keeps the
  // caller's zeros.
  if (r.Trimmed("pu", s.szPhotoUrl)) PutDigest(s.szPhotoUrlMD5, s.szPhotoUrl, className, "DecodeMarkText2ShareMsg");
  r.Text("tp", s.szType);
  r.Text("in", s.szIntro);
  r.Text("rcmm", item.szRecastComment);
  r.Text("rn", item.szRecastName);
  // These kinds never name a source account.
  item.ui16RecastSrvCls = 0;
  item.ui64RecastZVID = 0;
  item.ui16RecastPhotoID = static_cast<uint16_t>(r.Strict("rpid", 0));
  // Only 1 is taken over; a missing, unreadable or different value, such as 3, ends as 2.
  int32_t type = r.Strict("rctp", 2);
  item.nRecastType = type == 1 ? 1 : 2;
  item.tmRecastSrcDate = r.Strict("rcdt", 0);
  r.Hex("rcid", item.abPtScID);
  r.Text("pr", item.szProvider);
  r.Text("ptsc", item.szPtScUrl);
  if (r.Trimmed("hu", item.szHeadPhotoUrl))
    PutDigest(item.szHeadPhotoUrlMD5, item.szHeadPhotoUrl, className, "DecodeMarkText2ShareMsg");
  item.ui16PtScPhotoID = static_cast<uint16_t>(r.Strict("rcpi", 0));
}

}  // namespace zv::prsn
