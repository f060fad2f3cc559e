// The address, chat, portal and shortcut segments through the segment
// dispatch, for the own account (-1) and a contact (0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/sharemsg.h"
#include "common/valuetext.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/presence/prsncast.h"
#include "corehub/runtime/codecs.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/stores/stores_fixture.h"
#include "platform/files.h"

namespace {

using Rec = std::unique_ptr<ShareMsgRecord>;
// Each test puts items into the account's or a contact's presence list, or hand-written rows into
// a document, runs the segment dispatch, and checks what arrives on the other side. The fixture
// sets up two contacts and a document whose presence-cast can be replaced; List hides the separate
// own and contact functions behind one set of calls. A round trip writes a kind, empties the list
// and reads the same document back, so the written segment must stay loaded between the two steps.
// Lists are cleared inside the loops because several cases share one store.
constexpr int32_t kT1 = 1267798029;  // 2010/03/05 14:07:09
constexpr int32_t kT2 = 1267884429;  // a day later

// Starts from zeros, so fields a test never sets compare equal and the last byte of each text is
// already a terminator.
Rec NewRec() {
  Rec r = std::make_unique<ShareMsgRecord>();
  std::memset(r.get(), 0, sizeof(ShareMsgRecord));
  return r;
}
std::string B64(const std::string& s) { return VekorEncodeTextByBase64(s); }
template <class T>
T At(const ShareMsgRecord& r, size_t off) {
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + off, sizeof v);
  return v;
}
// Copies at most n - 1 bytes and leaves the last byte alone, so the text is terminated only if
// that byte was already zero, as in a record from NewRec. A cut counts bytes and can fall inside a
// multi-byte character.
void Copy(char* to, size_t n, const std::string& s) { std::strncpy(to, s.c_str(), n - 1); }
// The size comes from sizeof, so the field must be a char array; a pointer would give the
// pointer's size.
#define SET(field, text) Copy(field, sizeof(field), text)

// One presence list of the own account or of contact 0, by kind.
struct ListOf {
  std::function<int32_t()> count;
  std::function<bool(int32_t, ShareMsgRecord*)> get;
  std::function<bool(int32_t, const ShareMsgRecord*)> set;
  std::function<void()> clear;
  // Returns a copy of the item, which a test edits and stores with set; editing the copy alone
  // leaves the list unchanged. The check is EXPECT because gtest's ASSERT needs a function
  // returning void, so after a failed get the caller still receives a record.
  Rec Item(int32_t i) const {
    Rec r = NewRec();
    EXPECT_TRUE(get(i, r.get())) << i;
    return r;
  }
};
// Builds the calls for list kind K by pasting K into the export names; a variable called who must
// be in scope, and it is captured by value. A negative who picks the own list. Clearing runs from
// the last item down so that indexes stay valid, and the cast to void gives both branches of the
// conditional the same type.
#define ZV_TEST_LIST(K)                                                                                          \
  ListOf {                                                                                                       \
    [who] { return who < 0 ? IActEnv_GetMy##K##Count() : ILink_GetLink##K##Count(who); },                       \
        [who](int32_t i, ShareMsgRecord* r) {                                                                    \
          return who < 0 ? IActEnv_GetMy##K##ByIndex(i, r) : ILink_GetLink##K##ByIndex(who, i, r);               \
        },                                                                                                       \
        [who](int32_t i, const ShareMsgRecord* r) {                                                              \
          return who < 0 ? IActEnv_SetMy##K##ByIndex(i, r) : ILink_SetLink##K##ByIndex(who, i, r);               \
        },                                                                                                       \
        [who] {                                                                                                  \
          for (int32_t i = (who < 0 ? IActEnv_GetMy##K##Count() : ILink_GetLink##K##Count(who)) - 1; i >= 0; --i) \
            who < 0 ? IActEnv_DeleteMy##K(i) : (void)ILink_DeleteLink##K(who, i);                                \
        }                                                                                                        \
  }
// The default stands for kind 51, but it also takes any number not listed above, so a kind without
// rows passed by mistake would act on the recent-shortcut list.
ListOf List(int32_t kind, int32_t who) {
  switch (kind) {
    case 9: return ZV_TEST_LIST(RecommUrl);
    case 13: return ZV_TEST_LIST(OwnPortal);
    case 16: return ZV_TEST_LIST(RecommPortal);
    case 18: return ZV_TEST_LIST(RecommScVideo);
    case 21: return ZV_TEST_LIST(RecentAddPortal);
    case 23: return ZV_TEST_LIST(RecentAddOrVisitScVideo);
    case 24: return ZV_TEST_LIST(OpenLink);
    case 25: return ZV_TEST_LIST(OpenLinkPrsnCast);
    case 26: return ZV_TEST_LIST(OpenLinkPortal);
    case 27: return ZV_TEST_LIST(ChatRecvUrl);
    case 28: return ZV_TEST_LIST(ChatSendUrl);
    case 50: return ZV_TEST_LIST(RecommShortcut);
    default: return ZV_TEST_LIST(RecentVisitShortcut);
  }
}

class PrsnSegmentsTest : public sttest::StoresTest {
 protected:
  void SetUp() override {
    StoresTest::SetUp();
    g_pZvActEnvConfig->bSignedOut = 0;
    // Makes contacts 0 and 1, which rows name by srvcls 1 and zvid 1000 or 1001 and whose
    // nicknames are c0 and c1; later expectations rely on these numbers and names.
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(ILink_AddLinkActRes(1, 1000 + i, 1, ("c" + std::to_string(i)).c_str(), "", 0, 1, ""));
    Load("");
  }
  // The document holds a presence-cast with these children.
  void Load(const std::string& cast) {
    // Replaces the whole document, so nodes taken before a Load must be looked up again. A failed
    // assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(doc.LoadFromBytes(Document("<qelo:presence-cast>" + cast + "</qelo:presence-cast>")));
  }
  plat::XmlNode Cast() {
    // Walks down from the root at each call instead of keeping a node, because Load exchanges the
    // tree beneath it.
    return doc.FindNode("RDF", zv::kRdfNamespace)
        .FindNode("seg_content", zv::kQeloNamespace)
        .FindNode("presence-cast", zv::kQeloNamespace);
  }
  plat::XmlNode Seg(const char* name) { return Cast().FindNode(name, zv::kQeloNamespace); }
  // Writes the kind into a fresh document and gives its bytes.
  std::string Written(int32_t who, int32_t kind) {
    // Begins with an empty presence-cast, so the bytes hold no segment of an earlier write. The
    // document keeps the new segment afterwards, and RoundTrip and several tests read it from
    // there.
    Load("");
    cast.WritePrsnSegment(who, Cast(), kind);
    return doc.SaveToBytes();
  }
  void ReadSeg(int32_t who, int32_t kind, const std::string& segments) {
    Load(segments);
    cast.ReadPrsnSegment(who, Cast(), kind);
  }
  // Writes the kind, empties the list, reads the written document back.
  void RoundTrip(int32_t who, int32_t kind) {
    Written(who, kind);
    // Without this the items that were written would still be in the list, and the read would add
    // to them instead of proving that they came back.
    List(kind, who).clear();
    cast.ReadPrsnSegment(who, Cast(), kind);
  }
  static bool Has(const std::string& xml, const std::string& part) { return xml.find(part) != std::string::npos; }

  plat::XmlDocument doc;
  IZvPresenceCast cast{"unused", &doc};
};

// Every field of an address row, re-share fields included.
void FillAddress(ShareMsgRecord* r) {
  r->Body.Text.nReserved0 = 1;  // top
  r->Body.Text.nItemNo = 12;
  // The tag holds a quote, a less-than sign and an ampersand, which would break the markup if they
  // reached the document unencoded.
  SET(r->Body.Text.szTag, "标签\"<&");
  r->Body.Text.clBkgd = 0x102030;
  r->Body.Text.nBkgdIndex = 3;
  r->Body.Text.nFrgdIndex = 4;
  r->Body.Text.nCloudIndex = 5;
  // 15 is still taken as a font index; the defaults test shows 16 falling back to 8.
  r->Body.Text.nFontIndex = 15;
  r->Body.Text.nFontSize = 22;
  r->Body.Text.bItalic = 1;
  r->Body.Text.clFont = 0xABCDEF;
  r->Body.Text.nPageMode = 2;
  r->nPrsnType = 7;
  r->nPrsnSubType = 8;
  SET(r->szRecastComment, "转发说明");
  r->nCommentPageMode = 1;
  r->clCommentBkgd = 0x0000FF;
  r->nCommentBkgdIndex = 6;
  r->nCommentFrgdIndex = 7;
  r->nCommentCloudIndex = 9;
  SET(r->szRecastName, "原作者");
  SET(r->szRecastRemark, "备注");
  r->ui16RecastSrvCls = 40000;
  // The largest unsigned 64-bit number, which a signed conversion could not hold. One more, ending
  // in 616, is among the values that must stop a read.
  r->ui64RecastZVID = 18446744073709551615ULL;
  // Above 32767, so passing through a signed 16-bit value would turn it negative and show up in
  // the written text.
  r->ui16RecastPhotoID = 65000;
  r->nRecastType = -3;
  r->tmRecastSrcDate = kT2;
  // Gives the bytes a0 to af, so every position differs and the written attribute can be compared
  // as 32 lowercase hex digits in order.
  for (int i = 0; i < 16; ++i) r->abPtScID[i] = static_cast<uint8_t>(0xA0 + i);
  SET(r->szProvider, "provider.key");
  SET(r->szPtScUrl, "http://src.example/a?b=1&c=2");
  SET(r->szHeadPhotoUrl, "http://photo.example/p.jpg");
  SET(r->szHeadPhotoUrlMD5, "0123456789abcdef0123456789abcdef");
  // All sixteen bits set; the writer must give 65535, not -1.
  r->ui16PtScPhotoID = 0xFFFF;
}

// Compares by byte offset for the re-share part and by field for the rest. At +164 all 16 id bytes
// count, at the other offsets only the first four, so a longer text there is checked by its
// beginning; the comment and source address are compared in full below. The offsets are tied to
// the record layout and must follow any change to it.
void ExpectAddress(const ShareMsgRecord& got, const ShareMsgRecord& want, int32_t who) {
  // The bytes from +164 to +1288 (the re-share head) and the style words.
  for (size_t off : {164, 290, 355, 612, 616, 620, 624, 628, 632, 888, 1144, 1178, 1180, 1184, 1192, 1196, 1200,
                     1265, 1284})
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&got) + off, reinterpret_cast<const uint8_t*>(&want) + off,
                          off == 164 ? 16 : 4),
              0)
        << "who " << who << " at +" << off;
  EXPECT_STREQ(got.szRecastComment, want.szRecastComment);
  EXPECT_STREQ(got.szPtScUrl, want.szPtScUrl);
  EXPECT_EQ(got.ui64RecastZVID, want.ui64RecastZVID);
  EXPECT_EQ(got.tmMsgDtTm, want.tmMsgDtTm);
  EXPECT_EQ(std::memcmp(&got.Body.Text.nItemNo, &want.Body.Text.nItemNo, 4), 0);
  EXPECT_STREQ(got.Body.Text.szTitle, want.Body.Text.szTitle);
  EXPECT_STREQ(got.Body.Text.szUrl, want.Body.Text.szUrl);
  EXPECT_STREQ(got.Body.Text.szTag, want.Body.Text.szTag);
  EXPECT_EQ(std::memcmp(&got.Body.Text.nPageMode, &want.Body.Text.nPageMode, 4), 0);
  // Compares 16 bytes from clBkgd as one block: the background colour and the three index words
  // after it. A field put between them would push the last one out of the check.
  EXPECT_EQ(std::memcmp(&got.Body.Text.clBkgd, &want.Body.Text.clBkgd, 4 * 4), 0);
  // Six 32-bit words from nFontIndex on are compared at once, so the font fields must stay
  // together in this order.
  EXPECT_EQ(std::memcmp(&got.Body.Text.nFontIndex, &want.Body.Text.nFontIndex, 6 * 4), 0);
  EXPECT_EQ(got.nPrsnType, want.nPrsnType);
  EXPECT_EQ(got.nPrsnSubType, want.nPrsnSubType);
}

TEST_F(PrsnSegmentsTest, RecommendedAddressesRoundTripEveryField) {
  for (int32_t who : {-1, 0}) {
    ListOf l = List(9, who);
    ASSERT_TRUE(who < 0 ? IActEnv_AddMyRecommUrl(0, "标题", "http://a.example/", "t", kT1)
                        : ILink_AddLinkRecommUrl(who, 0, "标题", "http://a.example/", "t", kT1));
    ASSERT_TRUE(who < 0 ? IActEnv_AddMyRecommUrl(0, "second", "http://b.example/", "", kT2)
                        : ILink_AddLinkRecommUrl(who, 0, "second", "http://b.example/", "", kT2));
    // Item gives what the add stored, and FillAddress changes only part of it, so title, address
    // and time keep the values of the add and are compared after the read as well.
    Rec want = l.Item(0);
    FillAddress(want.get());
    ASSERT_TRUE(l.set(0, want.get()));
    // The list time is a day later than the first item's, so a reader that mixed up the segment's
    // date and the row's would be noticed.
    who < 0 ? IActEnv_SetMyRecommUrlUpdDt(kT2) : (void)ILink_SetLinkRecommUrlUpdDt(who, kT2);
    std::string xml = Written(who, 9);
    EXPECT_TRUE(Has(xml, "url_num=\"2\"")) << xml;
    EXPECT_TRUE(Has(xml, "recast-ptsc-photoid=\"65535\""));
    EXPECT_TRUE(Has(xml, "recast-ptscid=\"a0a1a2a3a4a5a6a7a8a9aaabacadaeaf\""));
    // Fixes the order of the first attributes: the top flag precedes the date, and a row whose
    // flag is not set starts with the date.
    EXPECT_TRUE(Has(xml, "<qelo:url top=\"true\" date="));
    EXPECT_TRUE(Has(xml, "<qelo:url date="));  // the second row has no top flag
    // Must be taken before the clear, since the second item is compared with what the store held
    // and not with values written out in the test.
    Rec second = l.Item(1);
    l.clear();
    // Reads from the document that Written left loaded; the xml string is only for the text
    // checks.
    cast.ReadPrsnSegment(who, Cast(), 9);
    ASSERT_EQ(l.count(), 2);
    ExpectAddress(*l.Item(0), *want, who);
    ExpectAddress(*l.Item(1), *second, who);
    int32_t t = 0;
    who < 0 ? IActEnv_GetMyRecommUrlUpdDt(&t) : (void)ILink_GetLinkRecommUrlUpdDt(who, &t);
    EXPECT_EQ(t, kT2);
    l.clear();
  }
}

TEST_F(PrsnSegmentsTest, AddressRowsReadWithDefaultsClampsAndTheIdCap) {
  const std::string d40 = "00112233445566778899aabbccddeeff0102030405";  // 42 digits
  // One case is one row and the values expected from it. Out-of-range numbers go to a fixed value
  // and not to the nearer bound: font 16 gives 8, fsize 7 gives 9, fcolor -5 gives 0, and bcolor
  // 16777216, one above 0xFFFFFF, gives the default colour. The top flag is taken from true in
  // lower case only. With pgmode 4 the row's prsntype of 3 is not kept and reads as -1.
  struct Case {
    std::string attrs;
    int32_t font, fsize, fcolor, bcolor, prsntype, top, bkgd, photo;
    std::vector<uint8_t> id;  // the leading bytes of +164, the rest zero
  } cases[] = {
      {"", 8, 9, 0, zv::kPrsnDefaultColor, -1, 0, 0xFFFFFF, 0xFFFF, {}},
      {"font=\"16\" fsize=\"7\" fcolor=\"-5\" bcolor=\"16777216\" top=\"TRUE\"", 8, 9, 0, zv::kPrsnDefaultColor, -1, 0,
       0xFFFFFF, 0xFFFF, {}},
      {"font=\"0\" fsize=\"22\" fcolor=\"16777215\" bcolor=\"0\" top=\"true\" prsntype=\"3\" comment-bkgdcolor=\"5\"",
       0, 22, 0xFFFFFF, 0, 3, 1, 5, 0xFFFF, {}},
      {"pgmode=\"4\" prsntype=\"3\" prsnsubtype=\"3\" recast-ptsc-photoid=\"7\"", 8, 9, 0, zv::kPrsnDefaultColor, -1,
       0, 0xFFFFFF, 7, {}},
      {"recast-ptscid=\"0A0b\"", 8, 9, 0, zv::kPrsnDefaultColor, -1, 0, 0xFFFFFF, 0xFFFF, {0x0A, 0x0B}},
      {"recast-ptscid=\"0a0bzz0c\"", 8, 9, 0, zv::kPrsnDefaultColor, -1, 0, 0xFFFFFF, 0xFFFF, {0x0A, 0x0B}},
      {"recast-ptscid=\"" + d40 + "\"", 8, 9, 0, zv::kPrsnDefaultColor, -1, 0, 0xFFFFFF, 0xFFFF,
       {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
  };
  for (int32_t who : {-1, 0}) {
    std::string rows;
    // Each case is followed by two elements that must not count as rows: another name, and a url
    // in the same namespace under a different prefix. The reader compares the qualified name, so
    // only qelo:url is taken. As all rows carry the same date and addresses are kept in document
    // order, item i belongs to case i.
    for (const Case& c : cases) rows += "<qelo:url date=\"2010/03/05 14:07:09\" " + c.attrs + "/><qelo:other/><x:url xmlns:x=\"urn:zarvowheel:qelo:1.0\"/>";
    ReadSeg(who, 9, "<qelo:prsn_recomm_urls>" + rows + "</qelo:prsn_recomm_urls>");
    ListOf l = List(9, who);
    ASSERT_EQ(l.count(), static_cast<int32_t>(std::size(cases)));
    int32_t t = 0;
    who < 0 ? IActEnv_GetMyRecommUrlUpdDt(&t) : (void)ILink_GetLinkRecommUrlUpdDt(who, &t);
    // The segment has no date attribute, and the list must then get the default time instead of
    // keeping its old one.
    EXPECT_EQ(t, zv::kPrsnDefaultTime);
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      Rec r = l.Item(static_cast<int32_t>(i));
      EXPECT_EQ(r->Body.Text.nFontIndex, c.font) << c.attrs;
      EXPECT_EQ(r->Body.Text.nFontSize, c.fsize) << c.attrs;
      EXPECT_EQ(r->Body.Text.clFont, c.fcolor) << c.attrs;
      EXPECT_EQ(r->Body.Text.clBkgd, c.bcolor) << c.attrs;
      EXPECT_EQ(r->nPrsnType, c.prsntype) << c.attrs;
      EXPECT_EQ(r->Body.Text.nReserved0, c.top) << c.attrs;
      EXPECT_EQ(r->clCommentBkgd, c.bkgd) << c.attrs;
      EXPECT_EQ(r->ui16PtScPhotoID, c.photo) << c.attrs;
      // No case sets idx, recast-srvcls or recast-srcdate, so these three lines check the values
      // used for missing attributes in every row.
      EXPECT_EQ(r->Body.Text.nItemNo, -1) << c.attrs;
      EXPECT_EQ(r->ui16RecastSrvCls, 1) << c.attrs;
      EXPECT_EQ(r->tmRecastSrcDate, zv::kPrsnDefaultTime) << c.attrs;
      std::vector<uint8_t> id(16, 0);
      // Builds the expected 16 bytes with zeros behind the given ones. For 0a0bzz0c reading stops
      // at the first pair that is not hex, so 0A 0B is followed by fourteen zeros and 0c is never
      // stored.
      std::copy(c.id.begin(), c.id.end(), id.begin());
      EXPECT_EQ(std::vector<uint8_t>(r->abPtScID, r->abPtScID + 16), id) << c.attrs;
      // A longer id never reaches the item time behind it.
      EXPECT_EQ(r->tmMsgDtTm, kT1) << c.attrs;
    }
    l.clear();
  }
}

// A bad number throws out of the segment read; rows finished before it stay, and rows after it are
// not read. Whether the bad row itself stays depends on whether its field is read before or after
// the add. With three address rows and the bad one in the middle, a bad idx leaves 2 items,
// because that row was already added, while a bad recast-type leaves only 1.
TEST_F(PrsnSegmentsTest, NumberThatDoesNotConvertEndsTheRead) {
  struct Case {
    int32_t kind;
    std::string segment;
    int32_t kept;  // items in the list afterwards
  } cases[] = {
      // The bad idx comes after the add: that item stays as the add made it.
      {9, "<qelo:prsn_recomm_urls><qelo:url/><qelo:url idx=\"x4\"/><qelo:url/></qelo:prsn_recomm_urls>", 2},
      {9, "<qelo:prsn_recomm_urls><qelo:url/><qelo:url recast-type=\"x\"/><qelo:url/></qelo:prsn_recomm_urls>", 1},
      {13, "<qelo:prsn_own_portal><qelo:msgrow/><qelo:msgrow interval=\"x1\"/></qelo:prsn_own_portal>", 2},
      {50, "<qelo:prsn_recomm_shortcut><qelo:msgrow index=\"z\"/></qelo:prsn_recomm_shortcut>", 0},
      {51, "<qelo:prsn_recent_shortcut><qelo:msgrow/><qelo:msgrow shortcut-type=\"1\" score=\"x5\"/>"
           "</qelo:prsn_recent_shortcut>", 2},
      // Account numbers: digits only, nothing after them, within 64 bits.
      {50, "<qelo:prsn_recomm_shortcut><qelo:msgrow/><qelo:msgrow recast-zvid=\"x12\"/></qelo:prsn_recomm_shortcut>", 2},
      {9, "<qelo:prsn_recomm_urls><qelo:url recast-zvid=\"18446744073709551616\"/></qelo:prsn_recomm_urls>", 0},
      {27, "<qelo:prsn_chatrecv_urls><qelo:url recast-zvid=\"-1000\"/></qelo:prsn_chatrecv_urls>", 0},
  };
  for (const Case& c : cases) {
    // The document is loaded outside the throw check, so that the exception can come only from the
    // read.
    Load(c.segment);
    EXPECT_THROW(cast.ReadPrsnSegment(0, Cast(), c.kind), zv::EConvertError) << c.segment;
    EXPECT_EQ(List(c.kind, 0).count(), c.kept) << c.segment;
    // Several cases use the same kind, and kept counts from an empty list.
    List(c.kind, 0).clear();
  }
}

// Chat rows go in by time; an own received row names its contact, an own
// sent row (the account's own item) needs none.
TEST_F(PrsnSegmentsTest, ChatAddressRowsInsertByTimeAndOwnReceivedRowsStopAtAnUnlistedContact) {
  // Names contact 0 of the fixture; zvid 77 in the rows below belongs to nobody.
  const std::string c0 = "srvcls=\"1\" zvid=\"1000\"";
  for (int32_t kind : {27, 28})
    for (int32_t who : {-1, 0}) {
      std::string urls = kind == 27 ? "prsn_chatrecv_urls" : "prsn_chatsend_urls";
      ReadSeg(who, kind,
           "<qelo:" + urls + "><qelo:url " + c0 + " date=\"2010/03/06 14:07:09\" title=\"" + B64("晚") + "\">" +
               B64("http://late/") + "</qelo:url><qelo:url " + c0 + " date=\"2010/03/05 14:07:09\" title=\"" +
               B64("first") + "\" recast-ptsc-photoid=\"3\"/><qelo:url " + c0 +
               " date=\"2010/03/05 14:07:09\" title=\"" + B64("same time") + "\"/><qelo:url srvcls=\"1\" zvid=\"77\"/>" +
               "<qelo:url " + c0 + "/></qelo:" + urls + ">");
      ListOf l = List(kind, who);
      // The own received row for 1:77 ends the segment; the other lists'
      // rows name no contact, so that one is read and the last too, both
      // of the default date and so first.
      const bool stops = who < 0 && kind == 27;
      // Where reading goes on past 1:77, that row and the last one have no date, so both sort
      // before the three dated rows, which then start at index 2.
      const int32_t skip = stops ? 0 : 2;
      ASSERT_EQ(l.count(), stops ? 3 : 5) << kind << " " << who;
      std::vector<std::string> titles;
      for (int32_t i = 0; i < 3; ++i) titles.push_back(l.Item(i + skip)->Body.Text.szTitle);
      // The rows stand in the document as late, first, same time. A row is placed before items of
      // an equal time, so the third goes in front of the second, and the late one ends up last.
      EXPECT_EQ(titles, (std::vector<std::string>{"same time", "first", "晚"})) << kind << " " << who;
      Rec late = l.Item(2 + skip);
      EXPECT_STREQ(late->Body.Text.szUrl, "http://late/");
      EXPECT_EQ(late->nBodyKind, 0);
      // This row has no recast-ptsc-photoid, so it gets 0xFFFF; the row titled first has the
      // attribute and keeps its 3.
      EXPECT_EQ(late->ui16PtScPhotoID, 0xFFFF);
      EXPECT_EQ(l.Item(1 + skip)->ui16PtScPhotoID, 3);
      if (who < 0 && kind == 27) {
        EXPECT_EQ(late->ui64ZVID, 1000u);  // the chat peer
      }
      l.clear();
    }
}

// A chat list of an address, a portal and a shortcut item comes back from
// what the writer wrote: each part in url rows that name the item's sender
// (the chat peer of a received item, the account itself for its own sent
// items) and carry the part's body.
TEST_F(PrsnSegmentsTest, ChatListsComeBackFromWhatTheWriterWrote) {
  // The account's own number is written through this pointer below, so the test stops here if
  // there is no user record.
  ASSERT_NE(g_pZvActEnvConfig->pUserDoc, nullptr);
  g_pZvActEnvConfig->pUserDoc->ui16SrvCls = 1;
  // Differs from both contact numbers, so the sender of an own sent item cannot be mistaken for a
  // contact.
  g_pZvActEnvConfig->pUserDoc->ui64ZVID = 10001;
  using Insert = int32_t (*)(int32_t, int32_t, const char*, const char*, const char*, int32_t);
  // The sender depends on list and side. An own received item comes from the contact it was
  // inserted for, number 1001; an own sent item comes from the account, 10001; both lists of
  // contact 0 carry that contact's number, 1000.
  struct Case {
    int32_t kind, who;
    Insert insert;
    uint64_t sender;
  } cases[] = {
      {27, -1, &IActEnv_InsertMyChatRecvUrlByUpdDt, 1001},
      {27, 0, &ILink_InsertLinkChatRecvUrlByUpdDt, 1000},
      {28, -1, &IActEnv_InsertMyChatSendUrlByUpdDt, 10001},
      {28, 0, &ILink_InsertLinkChatSendUrlByUpdDt, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.who));
    ListOf l = List(c.kind, c.who);
    // The second argument of the insert means the chat partner for an own list but the list's
    // owner for a contact's. Contact 1 is used for the own lists, so its number differs from that
    // of contact 0.
    int32_t peer = c.who < 0 ? 1 : c.who;
    for (int32_t body : {0, 4, 5}) {
      // The body type is added to the time, giving offsets 0, 4 and 5, so the three items have a
      // fixed order of address, portal and shortcut.
      int32_t at = c.insert(body, peer, "标题", "http://x/", "tag", kT1 + body);
      ASSERT_GE(at, 0);
      Rec r = l.Item(at);
      if (body == 4) {
        // Clears what the insert left in the body, so that portal fields not set here are zero and
        // cannot carry parts of the inserted texts.
        std::memset(&r->Body, 0, sizeof r->Body);
        SET(r->Body.PortalDoc.szName, "门户");
        SET(r->Body.PortalDoc.szUrl, "http://portal/");
        SET(r->Body.PortalDoc.szDesc, "描述");
        r->Body.PortalDoc.nPortalType = 2;
        r->Body.PortalDoc.nInterval = 45;
      } else if (body == 5) {
        std::memset(&r->Body, 0, sizeof r->Body);
        SET(r->Body.ShortcutDoc.szTitle, "快捷");
        SET(r->Body.ShortcutDoc.szUrl, "http://sc/");
        SET(r->Body.ShortcutDoc.szIntro, "介绍");
        r->Body.ShortcutDoc.nScKind = 1;
      }
      // The re-share fields are set on all three body types, because each part of the segment has
      // to carry them in its own rows.
      r->ui16PtScPhotoID = 0xFFFF;
      r->tmRecastSrcDate = kT2;
      SET(r->szRecastName, "名");
      ASSERT_TRUE(l.set(at, r.get()));
    }
    std::string xml = Written(c.who, c.kind);
    const std::string side = c.kind == 27 ? "prsn_chatrecv" : "prsn_chatsend";
    for (const std::string& seg : {side + "_urls", side + "_portal", side + "_shortcut"}) {
      // The number counts the whole list, not the rows of the part: each part holds one url row
      // here and still says 3.
      EXPECT_TRUE(Has(xml, "<qelo:" + seg + " url_num=\"3\">")) << seg;
      std::vector<std::string> names;
      // Collects all children of the part, so a row of another body type or in another form would
      // make the list longer than the single name expected.
      for (plat::XmlNode n = Seg(seg.c_str()).FirstChild(); n; n = n.NextSibling()) names.emplace_back(n.NodeName());
      EXPECT_EQ(names, std::vector<std::string>{"qelo:url"}) << seg;
      EXPECT_EQ(*Seg(seg.c_str()).FirstChild().Attribute("zvid"), std::to_string(c.sender)) << seg;
    }

    l.clear();
    cast.ReadPrsnSegment(c.who, Cast(), c.kind);
    ASSERT_EQ(l.count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
      Rec r = l.Item(i);
      // Turns the index back into the time offset: items 0, 1 and 2 must be at kT1 plus 0, 4 and
      // 5, the body types they were inserted with.
      EXPECT_EQ(r->tmMsgDtTm, kT1 + (i == 0 ? 0 : i + 3)) << i;
      EXPECT_EQ(r->ui64ZVID, c.sender) << i;
      EXPECT_EQ(r->ui16PtScPhotoID, 0xFFFF) << i;
      EXPECT_EQ(r->tmRecastSrcDate, kT2) << i;
      EXPECT_STREQ(r->szRecastName, "名") << i;
    }
    // The positions are known only from the times checked above; the body type of each item is
    // compared before its fields are.
    Rec text = l.Item(0), portal = l.Item(1), shortcut = l.Item(2);
    EXPECT_EQ(text->nBodyKind, 0);
    EXPECT_STREQ(text->Body.Text.szTitle, "标题");
    EXPECT_STREQ(text->Body.Text.szUrl, "http://x/");
    EXPECT_STREQ(text->Body.Text.szTag, "tag");
    EXPECT_EQ(portal->nBodyKind, 4);
    EXPECT_STREQ(portal->Body.PortalDoc.szName, "门户");
    EXPECT_STREQ(portal->Body.PortalDoc.szUrl, "http://portal/");
    EXPECT_STREQ(portal->Body.PortalDoc.szDesc, "描述");
    EXPECT_EQ(portal->Body.PortalDoc.nPortalType, 2);
    EXPECT_EQ(portal->Body.PortalDoc.nInterval, 45);
    EXPECT_EQ(shortcut->nBodyKind, 5);
    EXPECT_STREQ(shortcut->Body.ShortcutDoc.szTitle, "快捷");
    EXPECT_STREQ(shortcut->Body.ShortcutDoc.szUrl, "http://sc/");
    EXPECT_STREQ(shortcut->Body.ShortcutDoc.szIntro, "介绍");
    EXPECT_EQ(shortcut->Body.ShortcutDoc.nScKind, 1);
    l.clear();
  }
}

// An empty address part holds no rows; the parts after it are read.
TEST_F(PrsnSegmentsTest, ChatPartsAreReadWhateverTheAddressPartHolds) {
  const std::string peer = " srvcls=\"1\" zvid=\"1000\"";
  // The same row text is used in all three parts, so the body type of an item can come only from
  // the element the row stands in.
  const std::string url = "<qelo:url" + peer + " title=\"" + B64("t") + "\">" + B64("http://u/") + "</qelo:url>";
  const std::string parts = "<qelo:prsn_chatsend_portal>" + url + "</qelo:prsn_chatsend_portal><qelo:prsn_chatsend_shortcut>" +
                            url + "</qelo:prsn_chatsend_shortcut>";
  struct Case {
    std::string urls;
    std::vector<int32_t> bodies;
  } cases[] = {
      {"<qelo:prsn_chatsend_urls/>", {4, 5}},
      {"", {4, 5}},
      {"<qelo:prsn_chatsend_urls>" + url + "</qelo:prsn_chatsend_urls>", {0, 4, 5}},
  };
  for (const Case& c : cases)
    for (int32_t who : {-1, 0}) {
      ReadSeg(who, 28, c.urls + parts);
      ListOf l = List(28, who);
      std::vector<int32_t> bodies;
      for (int32_t i = 0; i < l.count(); ++i) bodies.push_back(l.Item(i)->nBodyKind);
      // The rows have no date and so share one time, which makes their order depend on the
      // insertion. Sorting leaves only the question which parts were read.
      std::sort(bodies.begin(), bodies.end());
      EXPECT_EQ(bodies, c.bodies) << c.urls << " " << who;
      if (!bodies.empty()) {
        for (int32_t i = 0; i < l.count(); ++i) {
          Rec r = l.Item(i);
          if (r->nBodyKind == 4) {
            EXPECT_STREQ(r->Body.PortalDoc.szName, "t");
            EXPECT_STREQ(r->Body.PortalDoc.szUrl, "http://u/");
          } else if (r->nBodyKind == 5) {
            // The title and address where a shortcut keeps them, no kind.
            EXPECT_STREQ(r->Body.ShortcutDoc.szTitle, "t");
            EXPECT_STREQ(r->Body.ShortcutDoc.szUrl, "http://u/");
            // The row has no shortcut-type. In a chat part the kind is then -1, while a row of the
            // shortcut list without it is read as kind 0.
            EXPECT_EQ(r->Body.ShortcutDoc.nScKind, -1);
          }
        }
      }
      l.clear();
    }
}

// The account's own sent items are read back in each row form they were
// stored in (naming the account, or no one), in time order, with the
// contact list full or empty.
TEST_F(PrsnSegmentsTest, OwnSentChatRowsComeBackInEveryStoredForm) {
  ASSERT_NE(g_pZvActEnvConfig->pUserDoc, nullptr);
  g_pZvActEnvConfig->pUserDoc->ui64ZVID = 10001;
  auto row = [](const std::string& who, const char* date, const char* title) {
    return "<qelo:url" + who + " date=\"" + date + "\" title=\"" + B64(title) + "\">" + B64("http://s/") +
           "</qelo:url>";
  };
  // The pass with contacts has to come first, since the contact list is emptied for the second and
  // not filled again in this test.
  for (bool contacts : {true, false}) {
    if (!contacts) ILink_ClearAllLinkActRes();
    // The first form names the account itself, which is not in the contact list, and the second
    // names no one. Neither may end the segment, unlike an unlisted contact in an own received
    // list.
    for (const char* who : {" srvcls=\"1\" zvid=\"10001\"", ""}) {
      SCOPED_TRACE(std::string(contacts ? "contacts," : "no contact,") + who);
      ReadSeg(-1, 28,
              "<qelo:prsn_chatsend_urls>" + row(who, "2010/03/05 14:07:09", "早") +
                  row(who, "2010/03/06 14:07:09", "晚") + "</qelo:prsn_chatsend_urls>");
      ListOf l = List(28, -1);
      ASSERT_EQ(l.count(), 2);
      EXPECT_STREQ(l.Item(0)->Body.Text.szTitle, "早");
      EXPECT_STREQ(l.Item(1)->Body.Text.szTitle, "晚");
      EXPECT_STREQ(l.Item(1)->Body.Text.szUrl, "http://s/");
      // The sender is the account in both row forms, so it cannot depend on the row's own srvcls
      // and zvid.
      EXPECT_EQ(l.Item(1)->ui64ZVID, 10001u);  // the account, as every own sent item
      EXPECT_EQ(l.Item(1)->nListKind, 28);
      l.clear();
    }
  }
}

TEST_F(PrsnSegmentsTest, PortalRowsReadWithDefaults) {
  // The first row has a child element in place of text, and its address must stay empty. Its
  // interval of 5 is below the lowest value and becomes 10, while the second row has none and gets
  // 20. The second row's digest has 40 characters, of which the field keeps 32.
  const std::string rows =
      "<qelo:msgrow date=\"2010/03/05 14:07:09\" name=\"" + B64("门户") + "\" interval=\"5\" desc=\"" + B64("说明") +
      "\"><qelo:child/></qelo:msgrow><qelo:msgrow index=\"6\" date=\"2010/03/06 14:07:09\" photourl-md5=\"" +
      std::string(40, 'f') + "\">" + B64("正文") + "</qelo:msgrow>";
  struct Case {
    int32_t kind;
    const char* element;
  } cases[] = {
      {13, "prsn_own_portal"},
      {16, "prsn_recomm_portal"},
      {21, "prsn_recentadd_portal"},
      {26, "prsn_openlink_portal"},
  };
  for (const Case& c : cases)
    for (int32_t who : {-1, 0}) {
      std::string e = c.element;
      ReadSeg(who, c.kind, "<qelo:" + e + ">" + rows + "</qelo:" + e + ">");
      ListOf l = List(c.kind, who);
      ASSERT_EQ(l.count(), 2) << e;
      Rec a = l.Item(0), b = l.Item(1);
      // Every list keeps the row's index, -1 without one.
      EXPECT_EQ(a->Body.PortalDoc.nPortalResIndex, -1) << e << who;
      EXPECT_EQ(b->Body.PortalDoc.nPortalResIndex, 6) << e << who;
      EXPECT_EQ(a->Body.PortalDoc.nInterval, 10);
      EXPECT_EQ(b->Body.PortalDoc.nInterval, 20);
      EXPECT_EQ(a->Body.PortalDoc.nPortalType, -1);
      EXPECT_STREQ(a->szName, "门户");  // the add keeps it as the sender name
      EXPECT_STREQ(a->Body.PortalDoc.szName, "门户");
      EXPECT_STREQ(a->Body.PortalDoc.szDesc, "说明");
      EXPECT_STREQ(a->Body.PortalDoc.szUrl, "");
      EXPECT_STREQ(b->Body.PortalDoc.szUrl, "正文");
      EXPECT_EQ(std::string(b->Body.PortalDoc.szPhotoUrlMD5), std::string(32, 'f'));
      EXPECT_EQ(a->tmMsgDtTm, kT1);
      // The second row is dated one day after the first, which is 86400 seconds.
      EXPECT_EQ(b->tmMsgDtTm, kT1 + 86400);
      EXPECT_EQ(a->nBodyKind, 4);
      l.clear();
    }
  // Without a date the list's update time is the default.
  ReadSeg(-1, 16, "<qelo:prsn_recomm_portal/>");
  int32_t t = 0;
  IActEnv_GetMyRecommPortalUpdDt(&t);
  EXPECT_EQ(t, zv::kPrsnDefaultTime);
}

TEST_F(PrsnSegmentsTest, PortalRowsRoundTripInTheFieldsBothSidesCarry) {
  for (int32_t who : {-1, 0}) {
    ListOf l = List(13, who);
    ASSERT_TRUE(who < 0 ? IActEnv_AddMyOwnPortal(3, "head", kT1) : ILink_AddLinkOwnPortal(who, 3, "head", kT1));
    Rec want = l.Item(0);
    // Refers into want, so the assignments below change the record that set stores and that the
    // result is compared with later.
    ShareMsgBodyPortalDoc& p = want->Body.PortalDoc;
    p.nPortalType = 2;
    SET(p.szName, "head");  // written from here, read back into +208
    SET(p.szDesc, "描述");
    SET(p.szPhotoUrlMD5, "0123456789abcdef0123456789abcdef");
    SET(p.szPhotoUrl, "http://p.example/x.png");
    SET(p.szUrl, "http://portal.example/");
    p.nInterval = 45;
    ASSERT_TRUE(l.set(0, want.get()));
    // The list gets a later time than the item, so the checks at the end can tell the two apart.
    who < 0 ? IActEnv_SetMyOwnPortalUpdDt(kT2) : ILink_SetLinkOwnPortalUpdDt(who, kT2);
    RoundTrip(who, 13);
    ASSERT_EQ(l.count(), 1);
    Rec got = l.Item(0);
    const ShareMsgBodyPortalDoc& g = got->Body.PortalDoc;
    EXPECT_EQ(g.nPortalResIndex, 3);
    EXPECT_EQ(g.nPortalType, 2);
    EXPECT_STREQ(g.szDesc, p.szDesc);
    EXPECT_STREQ(g.szPhotoUrlMD5, p.szPhotoUrlMD5);
    EXPECT_STREQ(g.szPhotoUrl, p.szPhotoUrl);
    EXPECT_STREQ(g.szUrl, p.szUrl);
    EXPECT_EQ(g.nInterval, 45);
    // The portal name comes back as the portal's and the sender's.
    EXPECT_STREQ(got->szName, "head");
    EXPECT_STREQ(g.szName, "head");
    EXPECT_EQ(got->tmMsgDtTm, kT1);
    int32_t t = 0;
    who < 0 ? IActEnv_GetMyOwnPortalUpdDt(&t) : ILink_GetLinkOwnPortalUpdDt(who, &t);
    EXPECT_EQ(t, kT2);
    l.clear();
  }
  // The recommended portals carry the re-share attributes and their index
  // both ways, the open-link portals come back too, an empty list writes
  // only the date.
  ASSERT_TRUE(IActEnv_AddMyRecommPortal(0, "r", kT1));
  Rec r = List(16, -1).Item(0);
  r->ui16PtScPhotoID = 0xFFFF;
  r->Body.PortalDoc.nPortalResIndex = 7;
  SET(r->szRecastComment, "评论");
  SET(r->szProvider, "prov");
  r->clCommentBkgd = 0x445566;
  ASSERT_TRUE(List(16, -1).set(0, r.get()));
  EXPECT_TRUE(Has(Written(-1, 16), "recast-ptsc-photoid=\"65535\""));
  EXPECT_FALSE(Has(Written(-1, 13), "recast-"));
  // Writes kind 16 again, because the check before it wrote another kind and so replaced the
  // document.
  RoundTrip(-1, 16);
  ASSERT_EQ(List(16, -1).count(), 1);
  Rec back = List(16, -1).Item(0);
  EXPECT_EQ(back->Body.PortalDoc.nPortalResIndex, 7);
  EXPECT_EQ(back->ui16PtScPhotoID, 0xFFFF);
  EXPECT_STREQ(back->szRecastComment, "评论");
  EXPECT_STREQ(back->szProvider, "prov");
  EXPECT_EQ(back->clCommentBkgd, 0x445566);
  ASSERT_TRUE(IActEnv_AddMyOpenLinkPortal(0, "o", kT1));
  Rec open = List(26, -1).Item(0);
  SET(open->Body.PortalDoc.szName, "开放");
  ASSERT_TRUE(List(26, -1).set(0, open.get()));
  // The row follows the segment's start tag directly, and name comes straight after index, so the
  // test fixes both the order of these attributes and that no date stands between them.
  EXPECT_TRUE(Has(Written(-1, 26), "\"><qelo:msgrow index=\"0\" name="));
  RoundTrip(-1, 26);
  ASSERT_EQ(List(26, -1).count(), 1);
  EXPECT_STREQ(List(26, -1).Item(0)->Body.PortalDoc.szName, "开放");
  // Nothing has been added to this list, so the segment must consist of the element with its date
  // and no row.
  std::string empty = Written(-1, 21);
  EXPECT_TRUE(Has(empty, "<qelo:prsn_recentadd_portal date=\"")) << empty;
  EXPECT_FALSE(Has(empty, "msgrow"));
}

// One shortcut of each kind body, and one of a kind without a body.
void FillShortcut(ShareMsgRecord* r, int32_t kind) {
  ShareMsgBodyShortcutDoc& s = r->Body.ShortcutDoc;
  s.nScKind = kind;
  SET(s.szUrl, "http://sc.example/?a=1&b=2");
  SET(s.szTitle, "快捷方式");
  SET(s.szPhotoUrlMD5, "fedcba9876543210fedcba9876543210");
  SET(s.szPhotoUrl, "http://sc.example/p.png");
  SET(s.szType, "类型");
  SET(s.szIntro, "介绍");
  ShortcutKindBlock& k = s.Kind;
  // Fills only the block that belongs to the kind. Kind 7 matches no case, so its block stays as
  // it was in the record, which lets the tests check a shortcut that has no body attributes.
  switch (kind) {
    case 0:
      SET(k.Tool.szGeneralType, "工具");
      k.Tool.nScore = 77;
      k.Tool.nUseCount = 12345;
      SET(k.Tool.szUseCountUnit, "次");
      break;
    case 1:
      SET(k.Video.szAlias, "别名");
      k.Video.nScore = 100;
      // The earliest year a reader keeps, as 1899 is raised to it; likewise the score of 100 above
      // is the highest. Both must come back unchanged.
      k.Video.nReleaseYear = 1920;
      SET(k.Video.szCommentUrl, "http://c/");
      SET(k.Video.szGeneralType, "剧情");
      SET(k.Video.szRegion, "大陆");
      SET(k.Video.szDirector, "导演");
      SET(k.Video.szCastOfChar, "主演");
      SET(k.Video.szComment, "好看");
      break;
    case 2:
      SET(k.Game.szGeneralType, "游戏");
      SET(k.Game.szManualUrl, "http://m/");
      SET(k.Game.szOfficialUrl, "http://o/");
      break;
    case 3:
      SET(k.Goods.szGeneralType, "商品");
      SET(k.Goods.szEShopName, "小店");
      SET(k.Goods.szEShopUrl, "http://shop/");
      SET(k.Goods.szService, "包邮");
      k.Goods.nLikeCount = 9;
      SET(k.Goods.szCommentUrl, "http://gc/");
      SET(k.Goods.szShareUserName, "分享者");
      SET(k.Goods.szShareUserUrl, "http://su/");
      SET(k.Goods.szSharePhotoMD5, "00ff00ff00ff00ff00ff00ff00ff00ff");
      SET(k.Goods.szSharePhotoFileName, "p.jpg");
      SET(k.Goods.szSharePhotoUrl, "http://sp/");
      break;
  }
  r->clCommentBkgd = 0x445566;
  SET(r->szRecastComment, "评论");
  SET(r->szRecastName, "作者");
  SET(r->szRecastRemark, "备注");
  r->ui16RecastSrvCls = 65535;
  // Larger than a signed 64-bit number can be, so it comes back only if both directions treat it
  // as unsigned.
  r->ui64RecastZVID = 12345678901234567890ULL;
  r->ui16RecastPhotoID = 65535;
  r->nRecastType = 2;
  r->tmRecastSrcDate = kT2;
  // Runs from 00, 11, 22 up to ff, since 15 times 17 is 255; the id holds both a zero byte and the
  // highest byte.
  for (int i = 0; i < 16; ++i) r->abPtScID[i] = static_cast<uint8_t>(i * 17);
  SET(r->szProvider, "prov");
  SET(r->szPtScUrl, "http://ptsc/");
  SET(r->szHeadPhotoUrl, "http://hp/");
  SET(r->szHeadPhotoUrlMD5, "0123456789abcdef0123456789abcdef");
  r->ui16PtScPhotoID = 0xFFFF;
}

TEST_F(PrsnSegmentsTest, ShortcutListsRoundTripEveryKindBody) {
  for (int32_t list : {50, 51})
    for (int32_t who : {-1, 0}) {
      ListOf l = List(list, who);
      // The four kinds with a body and one without. The loop turns a kind into an index by adding
      // 10 and into a time by adding it to kT1, so each item can be told apart afterwards.
      const std::vector<int32_t> kinds = {0, 1, 2, 3, 7};
      std::vector<Rec> want;
      for (int32_t kind : kinds) {
        bool added = list == 50 ? (who < 0 ? IActEnv_AddMyRecommShortcut(kind + 10, "nick", kT1 + kind)
                                           : ILink_AddLinkRecommShortcut(who, kind + 10, "nick", kT1 + kind))
                                : (who < 0 ? IActEnv_AddMyRecentVisitShortcut(kind + 10, "nick", kT1 + kind)
                                           : ILink_AddLinkRecentVisitShortcut(who, kind + 10, "nick", kT1 + kind));
        ASSERT_TRUE(added);
        // The add is expected to append, so the last index is the new item; it is edited in a copy
        // and stored again under the same index.
        Rec r = l.Item(l.count() - 1);
        FillShortcut(r.get(), kind);
        ASSERT_TRUE(l.set(l.count() - 1, r.get()));
        want.push_back(std::move(r));
      }
      Written(who, list);
      // Moves on to the last row, which is the one of kind 7: it must have none of the kind
      // attributes but still carry the re-share ones.
      plat::XmlNode last = Seg(list == 50 ? "prsn_recomm_shortcut" : "prsn_recent_shortcut").FirstChild();
      while (last.NextSibling()) last = last.NextSibling();
      EXPECT_FALSE(last.HasAttribute("generaltype"));  // kind 7: no body
      EXPECT_FALSE(last.HasAttribute("score"));
      EXPECT_EQ(*last.Attribute("recast-ptsc-photoid"), "65535");
      EXPECT_EQ(*last.Attribute("recast-zvid"), "12345678901234567890");
      l.clear();
      cast.ReadPrsnSegment(who, Cast(), list);
      ASSERT_EQ(l.count(), 5);
      for (size_t i = 0; i < kinds.size(); ++i) {
        Rec got = l.Item(static_cast<int32_t>(i));
        const ShareMsgRecord& w = *want[i];
        const ShareMsgBodyShortcutDoc& g = got->Body.ShortcutDoc;
        // A contact's add does not keep the index.
        EXPECT_EQ(g.nScResIndex, who < 0 ? kinds[i] + 10 : 0) << list << " " << who << " " << kinds[i];
        // Compares everything from nScKind to the end of the struct and leaves out the index
        // before it, which is checked on its own. Bytes behind the end of each text count too, so
        // the match needs fields that were zero before they were filled.
        EXPECT_EQ(std::memcmp(&g.nScKind, &w.Body.ShortcutDoc.nScKind,
                              sizeof(ShareMsgBodyShortcutDoc) - offsetof(ShareMsgBodyShortcutDoc, nScKind)),
                  0)
            << list << " " << who << " " << kinds[i];
        EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(got.get()) + 164,
                              reinterpret_cast<const uint8_t*>(&w) + 164, 16),
                  0);
        // Looks at four bytes per offset, which covers the numbers in full but only the beginning
        // of a text.
        for (size_t off : {290, 355, 616, 632, 888, 1144, 1178, 1180, 1184, 1192, 1196, 1200, 1265, 1284})
          EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(got.get()) + off,
                                reinterpret_cast<const uint8_t*>(&w) + off, 4),
                    0)
              << "+" << off;
        EXPECT_EQ(got->ui64RecastZVID, w.ui64RecastZVID);
        EXPECT_EQ(got->tmMsgDtTm, w.tmMsgDtTm);
        EXPECT_EQ(got->nCommentPageMode, 0);
        EXPECT_EQ(got->nBodyKind, 5);
      }
      l.clear();
    }
}

TEST_F(PrsnSegmentsTest, KindBodiesAndReshareFieldsReadWithDefaultsAndClamps) {
  // Pairs the attributes of one row with the check of the item read from it. The checks use
  // EXPECT, so one wrong field does not hide the others.
  struct Case {
    std::string attrs;
    std::function<void(const ShareMsgRecord&)> check;
  } cases[] = {
      {"shortcut-type=\"1\" score=\"150\" releaseyear=\"1899\"",
       [](const ShareMsgRecord& r) {
         // Here the nearer bound is taken: a score of 150 becomes 100 and the year 1899 becomes
         // 1920. The next case goes past the other ends, where -4 gives 0 and 2050 gives 2020.
         EXPECT_EQ(r.Body.ShortcutDoc.Kind.Video.nScore, 100);
         EXPECT_EQ(r.Body.ShortcutDoc.Kind.Video.nReleaseYear, 1920);
       }},
      {"shortcut-type=\"1\" score=\"-4\" releaseyear=\"2050\"",
       [](const ShareMsgRecord& r) {
         EXPECT_EQ(r.Body.ShortcutDoc.Kind.Video.nScore, 0);
         EXPECT_EQ(r.Body.ShortcutDoc.Kind.Video.nReleaseYear, 2020);
       }},
      {"shortcut-type=\"1\"",
       [](const ShareMsgRecord& r) {
         EXPECT_EQ(r.Body.ShortcutDoc.Kind.Video.nScore, 0);
         // A missing year is 2000, which is neither bound, so a missing value and one out of range
         // lead to different results.
         EXPECT_EQ(r.Body.ShortcutDoc.Kind.Video.nReleaseYear, 2000);
       }},
      {"score=\"101\"",  // kind 0 when missing
       [](const ShareMsgRecord& r) {
         EXPECT_EQ(r.Body.ShortcutDoc.nScKind, 0);
         EXPECT_EQ(r.Body.ShortcutDoc.Kind.Tool.nScore, 100);
         EXPECT_EQ(r.Body.ShortcutDoc.Kind.Tool.nUseCount, 1);
       }},
      {"shortcut-type=\"3\" share-photomd5=\"" + B64("abc") + "\" photourl-md5=\"abc\"",
       [](const ShareMsgRecord& r) {
         // The two digests differ in form: share-photomd5 is Base64 in the document, photourl-md5
         // is plain text, and both must give abc.
         EXPECT_STREQ(r.Body.ShortcutDoc.Kind.Goods.szSharePhotoMD5, "abc");
         EXPECT_STREQ(r.Body.ShortcutDoc.szPhotoUrlMD5, "abc");
       }},
      {"shortcut-type=\"7\" generaltype=\"" + B64("x") + "\" score=\"5\"",
       [](const ShareMsgRecord& r) {
         const ShortcutKindBlock zero{};
         // The row has a general type and a score, but kind 7 has no block to put them in. The
         // whole block is compared with zeros, so a value stored under any other kind's layout
         // would show.
         EXPECT_EQ(std::memcmp(&r.Body.ShortcutDoc.Kind, &zero, sizeof zero), 0);
       }},
      {"recast-ptsc-photoid=\"65535\" recast-photoid=\"7000x\" recast-srvcls=\" 3\" recast-zvid=\"+12\"",
       [](const ShareMsgRecord& r) {
         EXPECT_EQ(r.ui16PtScPhotoID, 65535);
         // Numbers are read leniently here: 7000x gives 7000, a leading blank is skipped, and a
         // plus sign is accepted.
         EXPECT_EQ(r.ui16RecastPhotoID, 7000);
         EXPECT_EQ(r.ui16RecastSrvCls, 3);
         EXPECT_EQ(r.ui64RecastZVID, 12u);
       }},
      // Without comment-bkgdcolor the colour and page mode are 0, the
      // comment indexes stay as the add made them.
      {"comment-pagemode=\"3\" comment-bkgdindex=\"8\"",
       [](const ShareMsgRecord& r) {
         EXPECT_EQ(r.clCommentBkgd, 0);
         EXPECT_EQ(r.nCommentPageMode, 0);
         EXPECT_EQ(r.nCommentBkgdIndex, -1);
         EXPECT_EQ(r.nCommentFrgdIndex, -1);
         EXPECT_EQ(r.nCommentCloudIndex, 0);
         // The missing photo id is 0xFFFF, which is -1 once it is seen as a signed 16-bit number.
         EXPECT_EQ(static_cast<int16_t>(r.ui16PtScPhotoID), -1);
         EXPECT_EQ(r.ui16RecastSrvCls, 1);
         EXPECT_EQ(r.tmRecastSrcDate, zv::kPrsnDefaultTime);
       }},
      {"recast-srcdate=\"not a date\" comment-bkgdcolor=\"-2\"",
       [](const ShareMsgRecord& r) {
         // A date that cannot be read gives 0, while a missing one gives the default time checked
         // in the case before. The colour of -2 is kept, as this field has no range in the
         // shortcut rows.
         EXPECT_EQ(r.tmRecastSrcDate, 0);
         EXPECT_EQ(r.clCommentBkgd, -2);
       }},
  };
  for (int32_t who : {-1, 0}) {
    std::string rows;
    // Puts a foreign element after each row; it must be passed over without ending the read, or
    // the item count below would be too small.
    for (const Case& c : cases) rows += "<qelo:msgrow " + c.attrs + "/><qelo:between/>";
    ReadSeg(who, 50, "<qelo:prsn_recomm_shortcut date=\"2010/03/05 14:07:09\">" + rows + "</qelo:prsn_recomm_shortcut>");
    ListOf l = List(50, who);
    ASSERT_EQ(l.count(), static_cast<int32_t>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].attrs);
      cases[i].check(*l.Item(static_cast<int32_t>(i)));
    }
    int32_t t = 0;
    who < 0 ? IActEnv_GetMyRecommShortcutUpdDt(&t) : ILink_GetLinkRecommShortcutUpdDt(who, &t);
    EXPECT_EQ(t, kT1);
    l.clear();
  }
  // A contact that is not listed: no update time, no item.
  ReadSeg(5, 50, "<qelo:prsn_recomm_shortcut date=\"2010/03/05\"><qelo:msgrow/></qelo:prsn_recomm_shortcut>");
  EXPECT_EQ(ILink_GetLinkRecommShortcutCount(5), 0);
}

TEST_F(PrsnSegmentsTest, ShortcutListReaderGivesTheNicknameToTheAdd) {
  auto master = std::make_unique<ActMasterRecord>();
  // Fetches the whole record before changing the nickname, so that the other master fields are
  // stored back as they were.
  IActEnv_GetActMaster(master.get());
  std::strcpy(master->Nickname, "我的昵称");
  IActEnv_SetActMaster(master.get());
  const std::string seg = "<qelo:prsn_recent_shortcut><qelo:msgrow/></qelo:prsn_recent_shortcut>";
  // The own list must take the name just stored, and the contact's list the nickname c1 given in
  // SetUp. The row itself has no name, so it can come only from the list's owner.
  for (int32_t who : {-1, 1}) {
    ReadSeg(who, 51, seg);
    EXPECT_STREQ(List(51, who).Item(0)->szName, who < 0 ? "我的昵称" : "c1");
    List(51, who).clear();
  }
}

// The video shortcuts in the shortcut row form, the open links in url
// rows: every field they keep comes back, with the list's update time.
TEST_F(PrsnSegmentsTest, VideoShortcutsAndOpenLinksRoundTrip) {
  for (int32_t who : {-1, 0})
    for (int32_t kind : {18, 23, 24, 25}) {
      SCOPED_TRACE(std::to_string(who) + " " + std::to_string(kind));
      ListOf l = List(kind, who);
      bool added = false;
      // ListOf has no add, and the functions for adding and for the update time have a separate
      // name per kind, hence the switches here and below.
      switch (kind) {
        case 18: added = who < 0 ? IActEnv_AddMyRecommScVideo(2, "v", kT1) : ILink_AddLinkRecommScVideo(who, 2, "v", kT1); break;
        case 23:
          added = who < 0 ? IActEnv_AddMyRecentAddOrVisitScVideo(2, "v", kT1)
                          : ILink_AddLinkRecentAddOrVisitScVideo(who, 2, "v", kT1);
          break;
        case 24: added = who < 0 ? IActEnv_AddMyOpenLink(0, "o", kT1) : ILink_AddLinkOpenLink(who, 0, "o", kT1); break;
        default:
          added = who < 0 ? IActEnv_AddMyOpenLinkPrsnCast(0, "o", kT1) : ILink_AddLinkOpenLinkPrsnCast(who, 0, "o", kT1);
      }
      ASSERT_TRUE(added);
      Rec r = l.Item(0);
      bool video = kind == 18 || kind == 23;
      if (video) {
        FillShortcut(r.get(), 1);
        // The index is put in through set, so the store has 2 for a contact as well. That the
        // contact's list gives 2 after the round trip shows that the reader stores the row's index
        // itself and does not leave it to the add.
        r->Body.ShortcutDoc.nScResIndex = 2;  // a contact's add drops it
      } else {
        SET(r->Body.Text.szTitle, "链接");
        SET(r->Body.Text.szUrl, "http://open.example/?a=1&b=2");
        SET(r->Body.Text.szTag, "标签");
      }
      ASSERT_TRUE(l.set(0, r.get()));
      switch (kind) {
        case 18: who < 0 ? IActEnv_SetMyRecommScVideoUpdDt(kT2) : ILink_SetLinkRecommScVideoUpdDt(who, kT2); break;
        case 23:
          who < 0 ? IActEnv_SetMyRecentAddOrVisitScVideoUpdDt(kT2) : ILink_SetLinkRecentAddOrVisitScVideoUpdDt(who, kT2);
          break;
        case 24: who < 0 ? IActEnv_SetMyOpenLinkUpdDt(kT2) : ILink_SetLinkOpenLinkUpdDt(who, kT2); break;
        default: who < 0 ? IActEnv_SetMyOpenLinkPrsnCastUpdDt(kT2) : ILink_SetLinkOpenLinkPrsnCastUpdDt(who, kT2);
      }
      RoundTrip(who, kind);
      ASSERT_EQ(l.count(), 1);
      Rec got = l.Item(0);
      // The item keeps its own time while the list comes back with kT2, so the row's date and the
      // segment's must both have been written.
      EXPECT_EQ(got->tmMsgDtTm, kT1);
      if (video) {
        const ShareMsgBodyShortcutDoc& g = got->Body.ShortcutDoc;
        EXPECT_EQ(g.nScResIndex, 2);
        EXPECT_EQ(g.nScKind, 1);
        EXPECT_STREQ(g.szTitle, "快捷方式");
        EXPECT_STREQ(g.szUrl, "http://sc.example/?a=1&b=2");
        EXPECT_STREQ(g.Kind.Video.szDirector, "导演");
        EXPECT_EQ(g.Kind.Video.nReleaseYear, 1920);
        EXPECT_STREQ(got->szRecastName, "作者");
      } else {
        EXPECT_STREQ(got->Body.Text.szTitle, "链接");
        EXPECT_STREQ(got->Body.Text.szUrl, "http://open.example/?a=1&b=2");
        EXPECT_STREQ(got->Body.Text.szTag, "标签");
      }
      int32_t t = 0;
      switch (kind) {
        case 18: who < 0 ? IActEnv_GetMyRecommScVideoUpdDt(&t) : ILink_GetLinkRecommScVideoUpdDt(who, &t); break;
        case 23:
          who < 0 ? IActEnv_GetMyRecentAddOrVisitScVideoUpdDt(&t) : ILink_GetLinkRecentAddOrVisitScVideoUpdDt(who, &t);
          break;
        case 24: who < 0 ? IActEnv_GetMyOpenLinkUpdDt(&t) : ILink_GetLinkOpenLinkUpdDt(who, &t); break;
        default: who < 0 ? IActEnv_GetMyOpenLinkPrsnCastUpdDt(&t) : ILink_GetLinkOpenLinkPrsnCastUpdDt(who, &t);
      }
      EXPECT_EQ(t, kT2);
      l.clear();
    }
}

TEST_F(PrsnSegmentsTest, KindsWithoutRowsReadNothingAndWriteTheBareElement) {
  EXPECT_TRUE(Has(Written(-1, 10), "<qelo:prsn_headphoto/>"));
  // There is no list to look at for this kind, so the test asks only that reading rows under it
  // raises nothing.
  ReadSeg(-1, 10, "<qelo:prsn_headphoto><qelo:url/><qelo:msgrow/></qelo:prsn_headphoto>");
  // These kinds must not even leave an empty element; the search covers the whole document, not
  // just the presence-cast.
  for (int32_t kind : {11, 12, 14, 15, 19, 20}) EXPECT_EQ(Written(-1, kind).find("prsn_"), std::string::npos);
}

// Digest texts are written plain: the document escapes them.
TEST_F(PrsnSegmentsTest, PlainDigestTextsRoundTripThroughTheDocument) {
  // Holds the five characters that XML replaces by entities, and text outside ASCII, so wrong
  // escaping changes the digest or breaks the document.
  const std::string odd = "a\"b<c&d'>摘要";
  ASSERT_TRUE(IActEnv_AddMyRecommUrl(0, "t", "u", "g", kT1));
  Rec r = List(9, -1).Item(0);
  SET(r->szHeadPhotoUrlMD5, odd);
  ASSERT_TRUE(List(9, -1).set(0, r.get()));
  ASSERT_TRUE(IActEnv_AddMyRecommShortcut(0, "n", kT1));
  Rec s = List(50, -1).Item(0);
  SET(s->Body.ShortcutDoc.szPhotoUrlMD5, odd);
  SET(s->szHeadPhotoUrlMD5, odd);
  ASSERT_TRUE(List(50, -1).set(0, s.get()));
  ASSERT_TRUE(IActEnv_AddMyOwnPortal(0, "p", kT1));
  Rec p = List(13, -1).Item(0);
  SET(p->Body.PortalDoc.szPhotoUrlMD5, odd);
  ASSERT_TRUE(List(13, -1).set(0, p.get()));
  for (int32_t kind : {9, 50, 13}) {
    std::string bytes = Written(-1, kind);
    EXPECT_TRUE(WellFormed(bytes)) << kind;
    List(kind, -1).clear();
    // Loads the saved bytes again instead of reading the tree still in memory, so the digest
    // passes through both escaping and parsing.
    ASSERT_TRUE(doc.LoadFromBytes(bytes));
    cast.ReadPrsnSegment(-1, Cast(), kind);
    Rec got = List(kind, -1).Item(0);
    // Each kind keeps its digest in a different field. The shortcut has two, its own and the head
    // photo's, and the second is compared separately below.
    std::string digest = kind == 13 ? got->Body.PortalDoc.szPhotoUrlMD5
                         : kind == 50 ? got->Body.ShortcutDoc.szPhotoUrlMD5
                                      : got->szHeadPhotoUrlMD5;
    EXPECT_EQ(digest, odd) << kind;
    if (kind == 50) {
      EXPECT_EQ(std::string(got->szHeadPhotoUrlMD5), odd);
    }
  }
}

// Every kind of these segments in the own document and under a contact,
// saved by the store.
TEST_F(PrsnSegmentsTest, DocumentsWithEverySegmentKindPassXmllint) {
  const int32_t kinds[] = {9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 23, 24, 25, 26, 27, 28, 50, 51};
  for (int32_t who : {-1, 0}) {
    ASSERT_TRUE(who < 0 ? IActEnv_AddMyRecommUrl(1, "标题", "http://a/?x=1&y=2", "<g>", kT1)
                        : ILink_AddLinkRecommUrl(who, 1, "标题", "http://a/?x=1&y=2", "<g>", kT1));
    // One chat item per body type, so that each of the three chat parts has a row and its url_num
    // says 3.
    for (int32_t body : {0, 4, 5})
      ASSERT_GE(who < 0 ? IActEnv_InsertMyChatSendUrlByUpdDt(body, 1, "t", "http://c/", "", kT1)
                        : ILink_InsertLinkChatSendUrlByUpdDt(body, who, "t", "http://c/", "", kT1),
                0);
    ASSERT_TRUE(who < 0 ? IActEnv_AddMyOwnPortal(1, "门户", kT1) : ILink_AddLinkOwnPortal(who, 1, "门户", kT1));
    ASSERT_TRUE(who < 0 ? IActEnv_AddMyRecommShortcut(1, "\"&<", kT1)
                        : ILink_AddLinkRecommShortcut(who, 1, "\"&<", kT1));
    Rec s = List(50, who).Item(0);
    // Kind 3 has the block with the shop fields, which the search for eshopname at the end relies
    // on.
    FillShortcut(s.get(), 3);
    ASSERT_TRUE(List(50, who).set(0, s.get()));
    bool own = who < 0;
    std::string path = Base() + (own ? "own.prsn.zv!" : "link.prsn.zv!");
    // Works on a copy of the template, so the store can load and save a complete document while
    // the template itself stays unchanged.
    ASSERT_TRUE(plat::CopyFile(Base() + "Template/" + (own ? zv::kOwnPrsnFile : zv::kLinkPrsnFile), path));
    // Shares the fixture's document, so the nodes found through Cast below belong to the file this
    // store loads and saves.
    IZvPresenceCast store(path, &doc);
    ASSERT_TRUE(store.Initial() && store.LoadFile());
    // Taken only after LoadFile, which fills the document; a node from before would belong to the
    // earlier content.
    plat::XmlNode parent = Cast();
    if (!own) {
      // A contact's segments go under an element that names the contact, not directly under the
      // presence-cast; 1 and 1000 are contact 0, whose lists were filled above.
      parent = parent.AddChild("qelo:sn_linkman", zv::kQeloNamespace);
      parent.SetAttribute("srvcls", "1");
      parent.SetAttribute("zvid", "1000");
    }
    for (int32_t kind : kinds) store.WritePrsnSegment(who, parent, kind);
    store.bDirty = 1;
    ASSERT_TRUE(store.SaveToFile());
    std::string saved = Read(path);
    EXPECT_TRUE(WellFormed(saved));
    EXPECT_TRUE(Has(saved, "prsn_chatsend_shortcut url_num=\"3\"")) << saved;
    EXPECT_TRUE(Has(saved, "eshopname="));
  }
}

}  // namespace
