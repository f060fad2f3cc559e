// Share messages: every item of an account's or a contact's lists (notes,
// mini pages, wall entries, web addresses, portals, shortcuts, the messages
// of followed portals). In memory a TZvShareMsgNode held in a string list;
// across library boundaries the flat ShareMsgRecord of 5440 bytes, a
// 1296-byte head and a 4144-byte body whose layout the body kind chooses.
// corehub, socialhall and pageparse read and write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "common/layout.h"
#include "common/records.h"
#include "platform/stringlist.h"

// Body kinds (nBodyKind); portal casts use their cast type.
enum : int32_t {
  kShareBodyText = 0,
  kShareBodyRankList = 1,
  kShareBodyMicroBlog = 2,
  kShareBodyFilm = 3,
  kShareBodyPortalDoc = 4,
  kShareBodyShortcutDoc = 5,  // also video casts
  kShareBodyGroupBuy = 6,
  kShareBodyRss = 7,
};

#pragma pack(push, 1)

// Body offsets count from the start of the body (record offset - 1296).
struct ShareMsgBodyText {
  int32_t nReserved0;      // 0
  int32_t nItemNo;         // 4
  char szTitle[512];       // 8
  char szUrl[512];         // 520
  char szTag[512];         // 1032
  char szTitle2[512];      // 1544
  char szTitle3[512];      // 2056
  int32_t nAppType;        // 2568
  int32_t nPageNo;         // 2572
  int32_t nPageMode;       // 2576
  int32_t tmBkgdExpire;    // 2580
  int32_t tmFrgdExpire;    // 2584
  int32_t clBkgd;          // 2588
  int32_t nBkgdIndex;      // 2592
  int32_t nFrgdIndex;      // 2596
  int32_t nCloudIndex;     // 2600
  int32_t nReserved1;      // 2604
  int32_t nReserved2;      // 2608
  int32_t nFontIndex;      // 2612
  int32_t clFont;          // 2616
  int32_t nFontSize;       // 2620
  int32_t bBold;           // 2624
  int32_t bItalic;         // 2628
  int32_t bUnderline;      // 2632
};

struct ShareMsgRankEntry {
  char szTitle[65];        // 0
  char szRemark[65];       // 65
  uint8_t abPad130[2];
  int32_t nScore;          // 132
};

struct ShareMsgBodyRankList {
  char szName[65];          // 0
  uint8_t abPad65[3];
  int32_t tmReleased;       // 68
  int32_t tmReceived;       // 72
  char szPictUrlMD5[33];    // 76
  char szPictUrl[256];      // 109
  char szShortComment[65];  // 365
  uint8_t abPad430[2];
  ShareMsgRankEntry aEntries[10];  // 432
};

struct ShareMsgBodyMicroBlog {
  char szContent[512];      // 0
  char szPictUrlMD5[33];    // 512
  uint8_t abUnused545[66];
  char szPictUrl[256];      // 611
  uint8_t abUnused867[513];
  int32_t tmReleased;       // 1380
  int32_t tmReceived;       // 1384
  char szUrl0[512];         // 1388 the message's address
  char szUrl1[512];         // 1900
  char szUrl2[512];         // 2412
};

// The cover address sits at 136: the film store reads and writes it there.
struct ShareMsgBodyFilm {
  int32_t tmReceived;       // 0
  char szCoverUrlMD5[33];   // 4
  uint8_t abUnused37[99];
  char szCoverUrl[256];     // 136
  uint8_t abUnused392[768];
  char szName[128];         // 1160
  char szAlias[128];        // 1288
  int32_t tmReleased;       // 1416
  char szRegion[33];        // 1420
  char szType[33];          // 1453
  char szLang[65];          // 1486
  char szDirector[65];      // 1551
  char szCastOfChar[65];    // 1616
  char szShortComment[65];  // 1681
  uint8_t abPad1746[2];
  int32_t nScore;           // 1748 in tenths
  uint8_t abUnused1752[17];
  char szPictSize[71];      // 1769 picture size text, shown only
  char szDetailUrl[512];    // 1840
  char szVideoUrl[512];     // 2352
  char szDownloadUrl[512];  // 2864
  char szCommentUrl[512];   // 3376
  char szSummary[256];      // 3888
};

struct ShareMsgBodyPortalDoc {
  int32_t nPortalResIndex;  // 0
  int32_t nPortalType;      // 4
  char szUrl[512];          // 8
  char szName[65];          // 520
  char szDesc[256];         // 585
  char szPhotoUrlMD5[33];   // 841
  char szPhotoUrl[256];     // 874
  uint8_t abPad1130[2];
  int32_t nInterval;        // 1132
};

struct ShareMsgBodyShortcutDoc {
  int32_t nReserved;        // 0
  int32_t nScResIndex;      // 4
  int32_t nScKind;          // 8 ShortcutDocKind, -1 none
  char szUrl[512];          // 12
  char szTitle[128];        // 524
  char szPhotoUrlMD5[33];   // 652
  char szPhotoUrl[256];     // 685
  char szType[33];          // 941
  char szIntro[256];        // 974
  uint8_t abPad1230[2];
  ShortcutKindBlock Kind;   // 1232
};

struct ShareMsgBodyGroupBuy {
  char szLink[256];         // 0
  char szCity[33];          // 256
  char szPictUrlMD5[33];    // 289
  char szPictUrl[256];      // 322
  char szTitle[256];        // 578
  char szAddr[256];         // 834
  uint8_t abPad1090[2];
  float fOrgPrice;          // 1092
  float fDiscount;          // 1096
  float fCostSaving;        // 1100
  int32_t nBuyCount;        // 1104
  int32_t tmDeadline;       // 1108
};

struct ShareMsgBodyRss {
  char szTitle[256];        // 0
  char szLink[256];         // 256
  char szDescription[256];  // 512
  int32_t tmPubDate;        // 768
  char szGuid[256];         // 772
};

union alignas(4) ShareMsgBody {
  uint8_t abRaw[4144];
  ShareMsgBodyText Text;
  ShareMsgBodyRankList RankList;
  ShareMsgBodyMicroBlog MicroBlog;
  ShareMsgBodyFilm Film;
  ShareMsgBodyPortalDoc PortalDoc;
  ShareMsgBodyShortcutDoc ShortcutDoc;
  ShareMsgBodyGroupBuy GroupBuy;
  ShareMsgBodyRss Rss;
};

struct alignas(4) ShareMsgRecord {
  uint32_t ui32Reserved[4];       // 0
  uint32_t ui32HeadVer;           // 16
  uint8_t abMsgID[16];            // 20
  char szMsgID[128];              // 36
  uint8_t abPtScID[16];           // 164
  int32_t tmMsgDtTm;              // 180
  int32_t nListKind;              // 184
  int32_t nPrsnType;              // 188
  int32_t nPrsnSubType;           // 192
  uint16_t ui16SrvCls;            // 196
  uint8_t abPad198[2];
  uint64_t ui64ZVID;              // 200
  char szName[65];                // 208
  char szName2[17];               // 273
  char szProvider[65];            // 290
  char szRecastComment[256];      // 355
  uint8_t abPad611;
  int32_t nCommentPageMode;       // 612
  int32_t clCommentBkgd;          // 616
  int32_t nCommentBkgdIndex;      // 620
  int32_t nCommentFrgdIndex;      // 624
  int32_t nCommentCloudIndex;     // 628
  char szPtScUrl[256];            // 632
  char szHeadPhotoUrl[256];       // 888
  char szHeadPhotoUrlMD5[33];     // 1144
  uint8_t abPad1177;
  uint16_t ui16PtScPhotoID;       // 1178
  uint16_t ui16RecastSrvCls;      // 1180
  uint8_t abPad1182[2];
  uint64_t ui64RecastZVID;        // 1184
  uint16_t ui16RecastPhotoID;     // 1192
  uint8_t abPad1194[2];
  int32_t nRecastType;            // 1196
  char szRecastName[65];          // 1200
  char szRecastRemark[17];        // 1265
  uint8_t abPad1282[2];
  int32_t tmRecastSrcDate;        // 1284
  int32_t nBodyKind;              // 1288
  int32_t nReserved;              // 1292
  ShareMsgBody Body;              // 1296
};

#pragma pack(pop)

static_assert(sizeof(ShareMsgBody) == 4144);
static_assert(sizeof(ShareMsgRecord) == 5440);
ZV_AT(ShareMsgRecord, ui32HeadVer, 16);
ZV_AT(ShareMsgRecord, abMsgID, 20);
ZV_AT(ShareMsgRecord, szMsgID, 36);
ZV_AT(ShareMsgRecord, abPtScID, 164);
ZV_AT(ShareMsgRecord, tmMsgDtTm, 180);
ZV_AT(ShareMsgRecord, nListKind, 184);
ZV_AT(ShareMsgRecord, nPrsnType, 188);
ZV_AT(ShareMsgRecord, nPrsnSubType, 192);
ZV_AT(ShareMsgRecord, ui16SrvCls, 196);
ZV_AT(ShareMsgRecord, ui64ZVID, 200);
ZV_AT(ShareMsgRecord, szName, 208);
ZV_AT(ShareMsgRecord, szName2, 273);
ZV_AT(ShareMsgRecord, szProvider, 290);
ZV_AT(ShareMsgRecord, szRecastComment, 355);
ZV_AT(ShareMsgRecord, nCommentPageMode, 612);
ZV_AT(ShareMsgRecord, clCommentBkgd, 616);
ZV_AT(ShareMsgRecord, nCommentBkgdIndex, 620);
ZV_AT(ShareMsgRecord, nCommentFrgdIndex, 624);
ZV_AT(ShareMsgRecord, nCommentCloudIndex, 628);
ZV_AT(ShareMsgRecord, szPtScUrl, 632);
ZV_AT(ShareMsgRecord, szHeadPhotoUrl, 888);
ZV_AT(ShareMsgRecord, szHeadPhotoUrlMD5, 1144);
ZV_AT(ShareMsgRecord, ui16PtScPhotoID, 1178);
ZV_AT(ShareMsgRecord, ui16RecastSrvCls, 1180);
ZV_AT(ShareMsgRecord, ui64RecastZVID, 1184);
ZV_AT(ShareMsgRecord, ui16RecastPhotoID, 1192);
ZV_AT(ShareMsgRecord, nRecastType, 1196);
ZV_AT(ShareMsgRecord, szRecastName, 1200);
ZV_AT(ShareMsgRecord, szRecastRemark, 1265);
ZV_AT(ShareMsgRecord, tmRecastSrcDate, 1284);
ZV_AT(ShareMsgRecord, nBodyKind, 1288);
ZV_AT(ShareMsgRecord, nReserved, 1292);
ZV_AT(ShareMsgRecord, Body, 1296);
// Text body.
ZV_AT(ShareMsgBodyText, nItemNo, 4);
ZV_AT(ShareMsgBodyText, szTitle, 8);
ZV_AT(ShareMsgBodyText, szUrl, 520);
ZV_AT(ShareMsgBodyText, szTag, 1032);
ZV_AT(ShareMsgBodyText, szTitle2, 1544);
ZV_AT(ShareMsgBodyText, szTitle3, 2056);
ZV_AT(ShareMsgBodyText, nAppType, 2568);
ZV_AT(ShareMsgBodyText, nPageMode, 2576);
ZV_AT(ShareMsgBodyText, tmBkgdExpire, 2580);
ZV_AT(ShareMsgBodyText, clBkgd, 2588);
ZV_AT(ShareMsgBodyText, nCloudIndex, 2600);
ZV_AT(ShareMsgBodyText, nReserved1, 2604);
ZV_AT(ShareMsgBodyText, nFontIndex, 2612);
ZV_AT(ShareMsgBodyText, nFontSize, 2620);
ZV_AT(ShareMsgBodyText, bUnderline, 2632);
// Rank list body.
static_assert(sizeof(ShareMsgRankEntry) == 136);
ZV_AT(ShareMsgRankEntry, szRemark, 65);
ZV_AT(ShareMsgRankEntry, nScore, 132);
ZV_AT(ShareMsgBodyRankList, tmReleased, 68);
ZV_AT(ShareMsgBodyRankList, tmReceived, 72);
ZV_AT(ShareMsgBodyRankList, szPictUrlMD5, 76);
ZV_AT(ShareMsgBodyRankList, szPictUrl, 109);
ZV_AT(ShareMsgBodyRankList, szShortComment, 365);
ZV_AT(ShareMsgBodyRankList, aEntries, 432);
static_assert(sizeof(ShareMsgBodyRankList) == 432 + 1360);
// Microblog body.
ZV_AT(ShareMsgBodyMicroBlog, szPictUrlMD5, 512);
ZV_AT(ShareMsgBodyMicroBlog, szPictUrl, 611);
ZV_AT(ShareMsgBodyMicroBlog, tmReleased, 1380);
ZV_AT(ShareMsgBodyMicroBlog, tmReceived, 1384);
ZV_AT(ShareMsgBodyMicroBlog, szUrl0, 1388);
ZV_AT(ShareMsgBodyMicroBlog, szUrl1, 1900);
ZV_AT(ShareMsgBodyMicroBlog, szUrl2, 2412);
// Film body.
ZV_AT(ShareMsgBodyFilm, szCoverUrlMD5, 4);
ZV_AT(ShareMsgBodyFilm, szCoverUrl, 136);
ZV_AT(ShareMsgBodyFilm, szName, 1160);
ZV_AT(ShareMsgBodyFilm, szAlias, 1288);
ZV_AT(ShareMsgBodyFilm, tmReleased, 1416);
ZV_AT(ShareMsgBodyFilm, szRegion, 1420);
ZV_AT(ShareMsgBodyFilm, szType, 1453);
ZV_AT(ShareMsgBodyFilm, szLang, 1486);
ZV_AT(ShareMsgBodyFilm, szDirector, 1551);
ZV_AT(ShareMsgBodyFilm, szCastOfChar, 1616);
ZV_AT(ShareMsgBodyFilm, szShortComment, 1681);
ZV_AT(ShareMsgBodyFilm, nScore, 1748);
ZV_AT(ShareMsgBodyFilm, szPictSize, 1769);
ZV_AT(ShareMsgBodyFilm, szDetailUrl, 1840);
ZV_AT(ShareMsgBodyFilm, szVideoUrl, 2352);
ZV_AT(ShareMsgBodyFilm, szDownloadUrl, 2864);
ZV_AT(ShareMsgBodyFilm, szCommentUrl, 3376);
ZV_AT(ShareMsgBodyFilm, szSummary, 3888);
static_assert(sizeof(ShareMsgBodyFilm) == 4144);
// Portal document body.
ZV_AT(ShareMsgBodyPortalDoc, nPortalType, 4);
ZV_AT(ShareMsgBodyPortalDoc, szUrl, 8);
ZV_AT(ShareMsgBodyPortalDoc, szName, 520);
ZV_AT(ShareMsgBodyPortalDoc, szDesc, 585);
ZV_AT(ShareMsgBodyPortalDoc, szPhotoUrlMD5, 841);
ZV_AT(ShareMsgBodyPortalDoc, szPhotoUrl, 874);
ZV_AT(ShareMsgBodyPortalDoc, nInterval, 1132);
// Shortcut document body.
ZV_AT(ShareMsgBodyShortcutDoc, nScResIndex, 4);
ZV_AT(ShareMsgBodyShortcutDoc, nScKind, 8);
ZV_AT(ShareMsgBodyShortcutDoc, szUrl, 12);
ZV_AT(ShareMsgBodyShortcutDoc, szTitle, 524);
ZV_AT(ShareMsgBodyShortcutDoc, szPhotoUrlMD5, 652);
ZV_AT(ShareMsgBodyShortcutDoc, szPhotoUrl, 685);
ZV_AT(ShareMsgBodyShortcutDoc, szType, 941);
ZV_AT(ShareMsgBodyShortcutDoc, szIntro, 974);
ZV_AT(ShareMsgBodyShortcutDoc, Kind, 1232);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Tool.nScore, 1268);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Tool.nUseCount, 1272);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Tool.szUseCountUnit, 1276);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Video.szRegion, 1364);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Video.szDirector, 1397);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Video.szCastOfChar, 1462);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Video.szComment, 1527);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Video.nScore, 1592);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Video.szCommentUrl, 1596);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Video.nReleaseYear, 2108);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Video.szGeneralType, 2112);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Game.szManualUrl, 1297);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Game.szOfficialUrl, 1553);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Goods.szEShopName, 1265);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Goods.szEShopUrl, 1330);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Goods.szService, 1604);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Goods.nLikeCount, 1672);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Goods.szCommentUrl, 1676);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Goods.szShareUserName, 1936);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Goods.szShareUserUrl, 1969);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Goods.szSharePhotoMD5, 2225);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Goods.szSharePhotoFileName, 2258);
ZV_AT(ShareMsgBodyShortcutDoc, Kind.Goods.szSharePhotoUrl, 2323);
// Group-buy body.
ZV_AT(ShareMsgBodyGroupBuy, szCity, 256);
ZV_AT(ShareMsgBodyGroupBuy, szPictUrlMD5, 289);
ZV_AT(ShareMsgBodyGroupBuy, szPictUrl, 322);
ZV_AT(ShareMsgBodyGroupBuy, szTitle, 578);
ZV_AT(ShareMsgBodyGroupBuy, szAddr, 834);
ZV_AT(ShareMsgBodyGroupBuy, fOrgPrice, 1092);
ZV_AT(ShareMsgBodyGroupBuy, fDiscount, 1096);
ZV_AT(ShareMsgBodyGroupBuy, fCostSaving, 1100);
ZV_AT(ShareMsgBodyGroupBuy, nBuyCount, 1104);
ZV_AT(ShareMsgBodyGroupBuy, tmDeadline, 1108);
// RSS body.
ZV_AT(ShareMsgBodyRss, szLink, 256);
ZV_AT(ShareMsgBodyRss, szDescription, 512);
ZV_AT(ShareMsgBodyRss, tmPubDate, 768);
ZV_AT(ShareMsgBodyRss, szGuid, 772);

// A node's 32-bit handle in the node table (nodehandles.h); 0 until one is
// handed out. A copy of a node is another node: it never takes the handle.
struct ShareMsgHandleSlot {
  uint32_t value = 0;
  ShareMsgHandleSlot() = default;
  ShareMsgHandleSlot(const ShareMsgHandleSlot&) {}
  ShareMsgHandleSlot& operator=(const ShareMsgHandleSlot&) { return *this; }
};

// The in-memory share message: the head with strings for the texts, the
// body kept verbatim. The lists that hold nodes own them.
class TZvShareMsgNode : public plat::TObject {
 public:
  // Drops the node's handle, so that it names nothing from then on.
  ~TZvShareMsgNode() override;
  // Equals the full form with kind -1, empty texts and time 0.
  TZvShareMsgNode();
  // Full form: head defaults, nBodyKind = kind, the body zero-filled and
  // then the kind's defaults (title, address, extra cut to their arrays).
  TZvShareMsgNode(int32_t kind, const std::string& title, const std::string& address,
                  const std::string& extra, int32_t time);
  // Short form: the full form with empty texts, then strName = name and
  // nListKind = listKind.
  TZvShareMsgNode(int32_t kind, const std::string& name, int32_t listKind, int32_t time);
  // Equals the node made with the default form and filled from the record
  // by ShareMsgRecord2Node, without writing its body twice.
  explicit TZvShareMsgNode(const ShareMsgRecord& record);

  // Lists are emptied and filled again whole, hundreds of nodes of 5 KB at
  // a time: the memory of freed nodes is kept for the next ones.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p, size_t size) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;

  uint32_t ui32Reserved[4] = {0, 0, 0, 0};
  uint32_t ui32HeadVer = 26;
  uint8_t abMsgID[16] = {};
  std::string strMsgID;
  uint8_t abPtScID[16] = {};
  int32_t tmMsgDtTm = 0;
  int32_t nListKind = 2;
  int32_t nPrsnType = -1;
  int32_t nPrsnSubType = -1;
  uint16_t ui16SrvCls = 1;
  uint64_t ui64ZVID = 0;
  std::string strName;
  std::string strName2;
  std::string strProvider = "unknown";
  std::string strRecastComment;
  int32_t nCommentPageMode = 0;
  int32_t clCommentBkgd = 0xFFFFFF;
  int32_t nCommentBkgdIndex = -1;
  int32_t nCommentFrgdIndex = -1;
  int32_t nCommentCloudIndex = 0;
  std::string strPtScUrl;
  std::string strHeadPhotoUrl;
  std::string strHeadPhotoUrlMD5;
  uint16_t ui16PtScPhotoID = 0xFFFF;
  uint16_t ui16RecastSrvCls = 1;
  uint64_t ui64RecastZVID = 0;
  uint16_t ui16RecastPhotoID = 0;
  int32_t nRecastType = 0;
  std::string strRecastName;
  std::string strRecastRemark;
  int32_t tmRecastSrcDate = 0;
  int32_t nBodyKind = -1;
  int32_t nReserved = 0;
  ShareMsgBody Body{};
  ShareMsgHandleSlot hNode;

 private:
  void SetBodyDefaults(const std::string& title, const std::string& address, const std::string& extra);
};

using TZvShareMsgList = plat::StringList<TZvShareMsgNode>;

// Room among the kept freed nodes for count more, asked by one keeper (0
// to 7; a later call replaces its earlier count): a list of a document that
// is emptied and read again whole takes its nodes back from them.
void ShareMsgNodesKeepFor(size_t keeper, size_t count);

// Fills a caller-owned record from a node: every text array zero-filled and
// given the text cut to its capacity; padding bytes are not written.
void ShareMsgNode2Record(const TZvShareMsgNode* node, ShareMsgRecord* record);
// Overwrites every field of an existing node from a record.
void ShareMsgRecord2Node(const ShareMsgRecord* record, TZvShareMsgNode* node);
// The same for the head only: the node's body stays as it is.
void ShareMsgHead2Node(const ShareMsgRecord* record, TZvShareMsgNode* node);
