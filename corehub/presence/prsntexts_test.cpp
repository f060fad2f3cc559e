/*
 * Checks the presence texts mostly by encoding a record, decoding the text into a fresh one and
 * comparing the fields. Hand-written texts cover what an encoder would not produce: missing,
 * misplaced, unreadable and out-of-range items. The tests share a fixture that sets up the core
 * records and the filter keywords, which the expected "*" in titles and tags depends on. Each
 * decoding test prepares its target as the parser requires, zeroed or through PrepareMiniPage,
 * since some defaults come from there.
 */
#include "corehub/presence/prsntexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corehub/api/sysenv_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/digests.h"
#include "corehub/signin/testrecords.h"
#include "tests/support/testing.h"

namespace {

using namespace zv::prsn;

// Takes the same conversion path as the parser, so expected and decoded times agree by
// construction.
int32_t Time(const char* text) { return VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt(text)); }

// Hashes the bytes without a terminator, as the decoder does with strlen, and so gives the digest
// text expected in a record.
std::string Md5Hex(const std::string& s) {
  uint8_t d[16];
  EXPECT_TRUE(VekorEncdecMD5(s.data(), int32_t(s.size()), d));
  return zv::HexText(d, 16);
}

class PrsnTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on records that
    // failed to load.
    ASSERT_TRUE(m_records.ok);
    for (const char* k : {"bad", "坏蛋"}) ISysEnv_AddCCFilterKeyword(k);
  }
  // Must stay declared before m_records: members are built in declaration order, and m_records is
  // built from this one.
  zvtest::TempInstall m_install;
  zvtest::ScopedCoreRecords m_records{m_install.install()};
};

// ---- Configuration -------------------------------------------------------------

TEST_F(PrsnTexts, ConfigTravelsWholeAndMidnightAsDateOnly) {
  MiniSpaceCfgRecord c{};
  for (int i = 0; i < 6; ++i) c.pgmode[i] = i;
  c.apptype = 7;
  c.minipagebidx = 3;
  c.wallexpdt = Time("2012/03/04");
  c.minipageexpdt = Time("2012/03/04 05:06:07");
  c.wallbidx = 2;
  c.wallcolor = 0x123456;
  c.show_id = 42;
  std::string text = EncodeCfgText(c);
  // Midnight is written without a time part, other times in full. The two tags side by side also
  // pin their order.
  EXPECT_NE(text.find("<wedt>2012/03/04</wedt><medt>2012/03/04 05:06:07</medt>"), std::string::npos) << text;
  // rfind with position 0 can match only at the start, so this checks that the text begins with
  // the modes.
  EXPECT_EQ(text.rfind("<p1m>0</p1m><p2m>1</p2m>", 0), 0u);
  MiniSpaceCfgRecord back{};
  DecodeCfgText(text, back);
  // Compares the whole record at once, so a field lost on the way shows up without a check of its
  // own.
  EXPECT_EQ(std::memcmp(&back, &c, sizeof(c)), 0);
}

TEST_F(PrsnTexts, ConfigDefaultsForWhatIsMissingOrUnreadable) {
  const int32_t def = DefaultPrsnDate();
  // The third row has "showid" ahead of "wcl": finding "wcl" moves the reader past "showid", which
  // then keeps 1000. In the last row "ap" is present without digits and gives 0, while "wcl" lacks
  // its close tag and counts as missing.
  const struct {
    const char* text;
    int32_t apptype, bidx, wedt, wcl, showid;
  } cases[] = {
      {"", 1001, -1, def, 16645629, 1000},
      {"<wedt>2012/13/01</wedt>", 1001, -1, 0, 16645629, 1000},    // month 13
      {"<showid>5</showid><wcl>9</wcl>", 1001, -1, def, 9, 1000},  // read in order
      {"<ap>x</ap><bidx>-3</bidx><wcl>12", 0, -3, def, 16645629, 1000},
  };
  for (const auto& t : cases) {
    MiniSpaceCfgRecord c{};
    DecodeCfgText(t.text, c);
    EXPECT_EQ(c.apptype, t.apptype) << t.text;
    EXPECT_EQ(c.minipagebidx, t.bidx) << t.text;
    EXPECT_EQ(c.wallexpdt, t.wedt) << t.text;
    // No row has a "medt" item, so this date must stay at its default even where "wedt" is
    // unreadable.
    EXPECT_EQ(c.minipageexpdt, def) << t.text;
    EXPECT_EQ(c.wallbidx, -1) << t.text;
    EXPECT_EQ(c.wallcolor, t.wcl) << t.text;
    EXPECT_EQ(c.show_id, t.showid) << t.text;
  }
  EXPECT_EQ(def, Time("2011/01/15"));
}

// ---- Mini pages -----------------------------------------------------------------

ShareMsgRecord MiniPage(int32_t mode) {
  // Gives every item of the page-mode-4 block a value even when another mode is passed, so a test
  // can show that the block stays out of the text.
  ShareMsgRecord r{};
  ShareMsgBodyText& b = r.Body.Text;
  // The outer blanks must go, while "<" and "&" must survive the escaping.
  std::strcpy(b.szTitle, "  a<b & c  ");
  std::strcpy(b.szUrl, "http://x/?a=1&b=<2>");
  std::strcpy(b.szTag, "tag bad");
  std::strcpy(b.szTitle2, "second bad");
  b.nItemNo = 11;
  b.nFontIndex = 3;
  b.nFontSize = 12;
  b.bBold = b.bUnderline = 1;
  b.clFont = 0xFF;
  b.nPageNo = 2;
  b.nPageMode = mode;
  b.nAppType = 5;
  r.nPrsnType = 1;
  // 0 is the smallest value the encoder still sends; a check for > 0 would lose it and the decoder
  // would report -1.
  r.nPrsnSubType = 0;
  b.tmBkgdExpire = Time("2013/01/02");
  b.tmFrgdExpire = Time("2013/01/02 10:11:12");
  b.clBkgd = 77;
  b.nBkgdIndex = 4;
  b.nFrgdIndex = 5;
  b.nCloudIndex = 6;
  return r;
}

TEST_F(PrsnTexts, MiniPageTextsEscapedTrimmedAndFilteredButTheAddress) {
  ShareMsgRecord in = MiniPage(1);
  std::string text = EncodeMiniPageText(in);
  EXPECT_EQ(text.find("<t3>"), std::string::npos);  // empty titles stay out
  EXPECT_EQ(text.find("<bexp>"), std::string::npos);
  // Left uninitialised on purpose of the next call alone: PrepareMiniPage zeroes the whole record
  // before it sets its values.
  ShareMsgRecord out;
  PrepareMiniPage(out);
  DecodeMiniPageText(text, out);
  const ShareMsgBodyText& b = out.Body.Text;
  EXPECT_STREQ(b.szTitle, "a<b & c");
  EXPECT_STREQ(b.szUrl, "http://x/?a=1&b=<2>");
  EXPECT_STREQ(b.szTag, "tag *");  // one per two bytes, at least one
  EXPECT_STREQ(b.szTitle2, "second *");
  EXPECT_EQ(b.nItemNo, 11);
  // Bold and underline travel as 257, so italic must come back as 0.
  EXPECT_EQ(b.bBold, 1);
  EXPECT_EQ(b.bItalic, 0);
  EXPECT_EQ(b.bUnderline, 1);
  EXPECT_EQ(b.nPageNo, 2);
  EXPECT_EQ(out.nPrsnType, 1);
  EXPECT_EQ(out.nPrsnSubType, 0);
  // Not page mode 4: the block's values are those the record started with.
  EXPECT_EQ(b.clBkgd, -1);
  EXPECT_EQ(b.tmBkgdExpire, DefaultPrsnDate());
}

TEST_F(PrsnTexts, MiniPageMode4KeepsItsPresenceTypeAndBlock) {
  ShareMsgRecord in = MiniPage(4);
  ShareMsgRecord out;
  PrepareMiniPage(out);
  DecodeMiniPageText(EncodeMiniPageText(in), out);
  // Reading the block must leave the two types alone, so they are checked in this mode as well.
  EXPECT_EQ(out.nPrsnType, 1);
  EXPECT_EQ(out.nPrsnSubType, 0);
  const ShareMsgBodyText &a = in.Body.Text, &b = out.Body.Text;
  EXPECT_EQ(b.tmBkgdExpire, a.tmBkgdExpire);
  EXPECT_EQ(b.tmFrgdExpire, a.tmFrgdExpire);
  EXPECT_EQ(b.clBkgd, 77);
  EXPECT_EQ(b.nBkgdIndex, 4);
  EXPECT_EQ(b.nFrgdIndex, 5);
  EXPECT_EQ(b.nCloudIndex, 6);
}

TEST_F(PrsnTexts, MiniPageDefaultsOfAMissingTag) {
  ShareMsgRecord out;
  PrepareMiniPage(out);
  // With only the mode present, every other item is missing, and mode 4 makes the decoder apply
  // the block's defaults too.
  DecodeMiniPageText("<pm>4</pm>", out);
  const ShareMsgBodyText& b = out.Body.Text;
  EXPECT_EQ(b.nItemNo, -100);
  EXPECT_EQ(b.nPageNo, -1);
  EXPECT_EQ(b.nAppType, 1001);
  // This default comes from PrepareMiniPage, not from the decoder.
  EXPECT_EQ(b.nFontIndex, -1);
  // The block's default has replaced the -1 that PrepareMiniPage stored.
  EXPECT_EQ(b.clBkgd, 16645629);
  EXPECT_EQ(b.nBkgdIndex, -1);
  EXPECT_EQ(out.nPrsnType, -1);
}

// ---- Recommended addresses ----------------------------------------------------

TEST_F(PrsnTexts, RecommUrlCarriesItsRecastBlock) {
  ShareMsgRecord in{};
  std::strcpy(in.Body.Text.szTitle, "标题 & <x>");
  std::strcpy(in.Body.Text.szUrl, "http://a/");
  // One id runs upward through 00, 11, 22 to ff and the other downward from ff to f0, so swapped
  // ids or reversed bytes would be noticed.
  for (int i = 0; i < 16; ++i) in.abMsgID[i] = uint8_t(i * 17), in.abPtScID[i] = uint8_t(255 - i);
  std::strcpy(in.szProvider, "prov");
  std::strcpy(in.szHeadPhotoUrlMD5, "0123456789abcdef0123456789ABCDEF");
  // The largest values of the 16-bit and 64-bit fields show that neither is narrowed or read as
  // signed.
  in.ui16PtScPhotoID = 65535;
  in.ui16RecastSrvCls = 3;
  in.ui64RecastZVID = 18446744073709551615ull;
  in.nRecastType = 1;
  in.tmRecastSrcDate = Time("2012/05/06 07:08:09");
  in.Body.Text.nPageMode = 2;
  std::string text = EncodeRecommUrlText(in);
  ShareMsgRecord out{};
  DecodeRecommUrlText(text, out);
  EXPECT_STREQ(out.Body.Text.szTitle, "标题 & <x>");
  EXPECT_EQ(std::memcmp(out.abMsgID, in.abMsgID, 16), 0);
  EXPECT_EQ(std::memcmp(out.abPtScID, in.abPtScID, 16), 0);
  EXPECT_STREQ(out.szHeadPhotoUrlMD5, in.szHeadPhotoUrlMD5);
  EXPECT_EQ(out.ui16PtScPhotoID, 65535);
  EXPECT_EQ(out.ui64RecastZVID, in.ui64RecastZVID);
  EXPECT_EQ(out.tmRecastSrcDate, in.tmRecastSrcDate);
  EXPECT_EQ(out.Body.Text.nPageMode, 2);
  EXPECT_EQ(out.Body.Text.nBkgdIndex, 0);  // not page mode 4: not sent
  ShareMsgRecord bare{};
  DecodeRecommUrlText("", bare);
  // 2011-09-01 00:00:00 UTC, the source date taken when "rdt" is missing.
  EXPECT_EQ(bare.tmRecastSrcDate, 1314835200);
  EXPECT_EQ(bare.Body.Text.nPageMode, -1);
}

TEST_F(PrsnTexts, APeersDigestNameIsKeptOnlyWhenItIsOne) {
  // The path in the second row is exactly 32 characters long, so it is refused for its characters
  // and not its length. The last two rows are all hexadecimal but have 31 and 33 characters.
  const struct {
    const char* in;
    const char* kept;
  } cases[] = {
      {"0123456789abcdef0123456789ABCDEF", "0123456789abcdef0123456789ABCDEF"},
      {"../../../../etc/passwd0123456789", ""},
      {"0123456789abcdef0123456789abcde", ""},
      {"0123456789abcdef0123456789abcdefa", ""},
  };
  for (const auto& c : cases) {
    ShareMsgRecord out{};
    DecodeRecommUrlText(std::string("<pmd5>") + c.in + "</pmd5>", out);
    EXPECT_STREQ(out.szHeadPhotoUrlMD5, c.kept) << c.in;
  }
}

// ---- Shortcuts -----------------------------------------------------------------

TEST_F(PrsnTexts, ShortcutValuesAreClamped) {
  const struct {
    const char* body;
    int32_t score, year, recast;
  } cases[] = {
      {"<s>150</s><r>1800</r>", 100, 1920, 2},
      {"<s>-4</s><r>2030</r><rctp>1</rctp>", 0, 2020, 1},
      {"<s>x</s><r>abc</r><rctp>3</rctp>", 0, 1920, 2},
      {"<s>55</s><r>1999</r><rctp>0</rctp>", 55, 1999, 2},
      {"<rctp>two</rctp>", 0, 1920, 2},
  };
  for (const auto& c : cases) {
    ShareMsgRecord out{};
    // Kind 1 comes first so that the decoder goes on to read "s" and "r" as the video score and
    // year.
    DecodeShortcutText(std::string("<sctp>1</sctp>") + c.body, out, "C");
    EXPECT_EQ(out.Body.ShortcutDoc.Kind.Video.nScore, c.score) << c.body;
    EXPECT_EQ(out.Body.ShortcutDoc.Kind.Video.nReleaseYear, c.year) << c.body;
    EXPECT_EQ(out.nRecastType, c.recast) << c.body;
  }
}

TEST_F(PrsnTexts, ShortcutWithoutTagsTakesTheInvalidValues) {
  ShareMsgRecord out{};
  DecodeShortcutText("", out, "C");
  EXPECT_EQ(out.Body.ShortcutDoc.nScResIndex, -1);
  // A missing kind is read as 0, so the tool body is the one decoded and checked next.
  EXPECT_EQ(out.Body.ShortcutDoc.nScKind, 0);
  EXPECT_EQ(out.Body.ShortcutDoc.Kind.Tool.nScore, 0);
  EXPECT_EQ(out.nRecastType, 2);
  // Without a "pu" item no digest is made, not even of an empty address.
  EXPECT_EQ(out.Body.ShortcutDoc.szPhotoUrlMD5[0], 0);
}

TEST_F(PrsnTexts, GoodsShortcutRoundTripWithDigestNames) {
  ShareMsgRecord in{};
  ShareMsgBodyShortcutDoc& s = in.Body.ShortcutDoc;
  s.nScResIndex = 4;
  s.nScKind = 3;
  std::strcpy(s.szUrl, "http://shop/item?a=1&b=2");
  std::strcpy(s.szTitle, "商品");
  std::strcpy(s.szPhotoUrl, "http://p/1.jpg");
  // Holds an entity already, since this field is written without escaping: the text carries "shop
  // &lt;x" unchanged and the reader turns it into "shop <x".
  std::strcpy(s.Kind.Goods.szEShopName, "shop &lt;x");
  std::strcpy(s.Kind.Goods.szSharePhotoUrl, "http://p/seller.jpg");
  s.Kind.Goods.nLikeCount = 9;
  std::strcpy(in.szHeadPhotoUrl, "http://p/head.png");
  // Neither this nor the account number below has an item in a shortcut text; both must come back
  // as 0.
  in.ui16RecastSrvCls = 4;
  in.ui64RecastZVID = 99;
  in.nRecastType = 1;
  in.tmRecastSrcDate = 12345;
  ShareMsgRecord out{};
  DecodeShortcutText(EncodeShortcutText(in), out, "C");
  const ShareMsgBodyShortcutDoc& o = out.Body.ShortcutDoc;
  EXPECT_EQ(o.nScResIndex, 4);
  EXPECT_STREQ(o.szUrl, s.szUrl);
  EXPECT_STREQ(o.szTitle, "商品");
  EXPECT_STREQ(o.szPhotoUrlMD5, Md5Hex("http://p/1.jpg").c_str());
  EXPECT_STREQ(o.Kind.Goods.szEShopName, "shop <x");  // written plain, read unescaped
  EXPECT_EQ(o.Kind.Goods.nLikeCount, 9);
  EXPECT_STREQ(o.Kind.Goods.szSharePhotoMD5, Md5Hex("http://p/seller.jpg").c_str());
  // The name must follow from the digest of the address, not from "seller.jpg".
  EXPECT_EQ(std::string(o.Kind.Goods.szSharePhotoFileName), Md5Hex("http://p/seller.jpg") + ".jpg");
  EXPECT_STREQ(out.szHeadPhotoUrlMD5, Md5Hex("http://p/head.png").c_str());
  EXPECT_EQ(out.ui16RecastSrvCls, 0);
  EXPECT_EQ(out.ui64RecastZVID, 0u);
  EXPECT_EQ(out.nRecastType, 1);
  EXPECT_EQ(out.tmRecastSrcDate, 12345);
}

TEST_F(PrsnTexts, ShortcutOfAnotherKindHasNoBody) {
  ShareMsgRecord in{};
  // Kind 7 has no case in either body switch, so the game type set below must not reach the text.
  in.Body.ShortcutDoc.nScKind = 7;
  std::strcpy(in.Body.ShortcutDoc.Kind.Game.szGeneralType, "x");
  std::string text = EncodeShortcutText(in);
  EXPECT_EQ(text.find("<gtp>"), std::string::npos);
  ShareMsgRecord out{};
  // The extra "gtp" shows that the decoder too reads no body for this kind; a stored "y" would
  // appear in the raw bytes checked at the end.
  DecodeShortcutText(text + "<gtp>y</gtp>", out, "C");
  EXPECT_EQ(out.Body.ShortcutDoc.nScKind, 7);
  EXPECT_EQ(out.Body.ShortcutDoc.Kind.abRaw[0], 0);
}

}  // namespace
