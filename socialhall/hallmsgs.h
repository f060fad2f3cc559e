// The hall's vocabulary on its link to the host: the 5832-byte slot (the
// code, the header about one contact, the payload), the payload of every
// code, socialhall's code table, and the dispatcher that hands each slot
// drained from the host's ring to its handler. The senders are the hall's
// own (hall.h); every one writes the hall's one outgoing slot and, when the
// write went in, posts data-waiting to the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/layout.h"
#include "common/msgnodes.h"
#include "common/sharemsg.h"

namespace hall {

class TFormVozUduzerHall;
class IChatWindow;

inline constexpr size_t kSnsSlotSize = 5832;
inline constexpr size_t kSnsPayloadAt = 197;
inline constexpr size_t kSnsPayloadMax = kSnsSlotSize - kSnsPayloadAt;  // 5635

// Codes from the host.
inline constexpr int32_t SNSMSG_OPEN_CHAT = 100000;
inline constexpr int32_t SNSMSG_CHAT_MSG = 100001;
inline constexpr int32_t SNSMSG_MY_PROFILE = 100002;
inline constexpr int32_t SNSMSG_PEER_INFO = 100003;
inline constexpr int32_t SNSMSG_PEER_NOTE = 100004;
inline constexpr int32_t SNSMSG_PEER_LATEST_SHARE = 100005;
inline constexpr int32_t SNSMSG_MY_MINI_SPACE = 100006;
inline constexpr int32_t SNSMSG_MY_MINI_PAGE_ITEM = 100007;
inline constexpr int32_t SNSMSG_PEER_MINI_SPACE = 100008;
inline constexpr int32_t SNSMSG_PEER_MINI_PAGE_ITEM = 100009;
inline constexpr int32_t SNSMSG_CHAT_HISTORY = 100010;
inline constexpr int32_t SNSMSG_RECENT_URLS = 100011;
inline constexpr int32_t SNSMSG_SHARE_MSGS = 100012;
inline constexpr int32_t SNSMSG_USABLE_PORTALS = 100013;
inline constexpr int32_t SNSMSG_RICH_MEDIA_FILE = 100014;
inline constexpr int32_t SNSMSG_FONT_SETTINGS = 100015;
// Codes to the host.
inline constexpr int32_t SNSMSG_CHAT_WINDOW_STATE = 200000;
inline constexpr int32_t SNSMSG_SEND_CHAT = 200001;
inline constexpr int32_t SNSMSG_GET_PEER_NOTE = 200004;
inline constexpr int32_t SNSMSG_GET_PEER_LATEST_SHARE = 200005;
inline constexpr int32_t SNSMSG_GET_MY_MINI_SPACE = 200006;
inline constexpr int32_t SNSMSG_GET_MY_MINI_PAGE = 200007;
inline constexpr int32_t SNSMSG_GET_PEER_MINI_SPACE = 200008;
inline constexpr int32_t SNSMSG_GET_PEER_MINI_PAGE = 200009;
inline constexpr int32_t SNSMSG_GET_CHAT_HISTORY_PAGE = 200010;
inline constexpr int32_t SNSMSG_GET_RECENT_URLS = 200011;
inline constexpr int32_t SNSMSG_GET_SHARE_MSGS = 200012;
inline constexpr int32_t SNSMSG_GET_USABLE_PORTALS = 200013;
inline constexpr int32_t SNSMSG_LINK_NAME_CLICK = 200014;
inline constexpr int32_t SNSMSG_REPLY_MSG = 200015;
inline constexpr int32_t SNSMSG_FORWARD_MSG = 200016;
inline constexpr int32_t SNSMSG_RECAST_MSG = 200017;
inline constexpr int32_t SNSMSG_OPEN_URL = 200018;
inline constexpr int32_t SNSMSG_SET_FONT = 200020;
inline constexpr int32_t SNSMSG_MY_SHOW_CLICK = 200021;

// One row of the code table: the name and the payload's bytes.
struct SnsCode {
  int32_t code;
  const char* name;
  uint32_t payloadBytes;
};
// Every code of both directions, incoming first.
extern const SnsCode kSnsCodes[];
extern const size_t kSnsCodeCount;
// The row of a code; nullptr for one the table does not hold.
const SnsCode* FindSnsCode(int32_t code);

// The data requests of a new chat window, in their order.
inline constexpr int32_t kDataRequests[9] = {200004, 200005, 200006, 200007, 200008,
                                             200009, 200011, 200012, 200013};

#pragma pack(push, 1)

// Bytes 4 to 196 of a slot: the contact the message is about.
struct TSnsPlatformMsgHead {
  uint16_t ui16SrvCls;     // 4
  uint8_t abPad6[2];
  int32_t i32ZVIDLow;      // 8
  int32_t i32ZVIDHigh;     // 12
  char szHeadPath[128];    // 16
  char szNickname[16];     // 144
  int32_t i32Status;       // 160 0 and 6 grey
  char szDigest[33];       // 164
};

struct TSnsPlatformMsg {
  int32_t i32Code;               // 0
  TSnsPlatformMsgHead Head;      // 4
  uint8_t abPayload[kSnsPayloadMax];  // 197
};

// The wire order; the hall keeps index, colour, size in m_MyFont.
struct TSnsFontSettings {
  int32_t nFontIndex;  // 0 0..15 into the chat font table
  int32_t nFontSize;   // 4 points 8..22
  int32_t clFont;      // 8
  int32_t bBold;       // 12
  int32_t bItalic;     // 16
  int32_t bUnderline;  // 20
};

// 100002.
struct SnsMyProfile {
  char szHeadPath[128];  // 0
  char szChatName[13];   // 128
  uint8_t abPad141[3];
  int32_t nStatus;       // 144
  char szNickname[68];   // 148
  int32_t nSkinIndex;    // 216
};

// 100004.
struct SnsPeerNote {
  char szNote[512];
};

// 100005 (the prefix not read), 100007 and 100009.
struct alignas(4) SnsPageItem {
  int32_t nPage;     // 0
  int32_t nItemNo;   // 4
  ShareMsgRecord Record;  // 8
};

// 100006 and 100008: the first 804 bytes are a MiniSpaceCfgRecord.
struct SnsMiniSpace {
  uint8_t abCfg[804];
  uint8_t abRest[560];
};

// 100010.
struct SnsHistoryRow {
  int32_t nPage;         // 0
  int32_t nPageCount;    // 4
  int32_t bNoPageLabel;  // 8
  int32_t nUnused;       // 12
  int32_t bMine;         // 16
  char szSenderName[16]; // 20 (12 used)
  int32_t tmSend;        // 36
  char szText[4100];     // 40 chat markup
};

// 100011, 100012, 100013.
struct alignas(4) SnsListItem {
  int32_t nKey;      // 0
  int32_t nTotal;    // 4
  int32_t nItemNo;   // 8
  int32_t nUnused;   // 12
  ShareMsgRecord Record;  // 16
};

// 100014.
struct SnsRichMediaFile {
  int32_t nId;          // 0
  char szMD5[33];       // 4
  char szPath[128];     // 37
  uint8_t abPad165[3];
};

// 200010.
struct SnsHistoryPageRequest {
  int32_t nCommand;  // 0 a page, 1 the last
  int32_t nPage;
};

// 200018.
struct SnsOpenUrl {
  char szUrl[512];
};

#pragma pack(pop)

static_assert(sizeof(TSnsPlatformMsgHead) == 193);
ZV_AT(TSnsPlatformMsgHead, i32ZVIDLow, 4);
ZV_AT(TSnsPlatformMsgHead, szHeadPath, 12);
ZV_AT(TSnsPlatformMsgHead, szNickname, 140);
ZV_AT(TSnsPlatformMsgHead, i32Status, 156);
ZV_AT(TSnsPlatformMsgHead, szDigest, 160);
static_assert(sizeof(TSnsPlatformMsg) == kSnsSlotSize);
ZV_AT(TSnsPlatformMsg, Head, 4);
ZV_AT(TSnsPlatformMsg, Head.ui16SrvCls, 4);
ZV_AT(TSnsPlatformMsg, Head.i32ZVIDLow, 8);
ZV_AT(TSnsPlatformMsg, Head.i32ZVIDHigh, 12);
ZV_AT(TSnsPlatformMsg, Head.szHeadPath, 16);
ZV_AT(TSnsPlatformMsg, Head.szNickname, 144);
ZV_AT(TSnsPlatformMsg, Head.i32Status, 160);
ZV_AT(TSnsPlatformMsg, Head.szDigest, 164);
ZV_AT(TSnsPlatformMsg, abPayload, 197);
static_assert(sizeof(TSnsFontSettings) == 24);
ZV_AT(TSnsFontSettings, nFontSize, 4);
ZV_AT(TSnsFontSettings, clFont, 8);
ZV_AT(TSnsFontSettings, bUnderline, 20);
static_assert(sizeof(SnsMyProfile) == 220);
ZV_AT(SnsMyProfile, szChatName, 128);
ZV_AT(SnsMyProfile, nStatus, 144);
ZV_AT(SnsMyProfile, szNickname, 148);
ZV_AT(SnsMyProfile, nSkinIndex, 216);
static_assert(sizeof(SnsPeerNote) == 512);
static_assert(sizeof(SnsPageItem) == 5448);
ZV_AT(SnsPageItem, nItemNo, 4);
ZV_AT(SnsPageItem, Record, 8);
static_assert(sizeof(SnsMiniSpace) == 1364);
static_assert(sizeof(SnsHistoryRow) == 4140);
ZV_AT(SnsHistoryRow, bNoPageLabel, 8);
ZV_AT(SnsHistoryRow, bMine, 16);
ZV_AT(SnsHistoryRow, szSenderName, 20);
ZV_AT(SnsHistoryRow, tmSend, 36);
ZV_AT(SnsHistoryRow, szText, 40);
static_assert(sizeof(SnsListItem) == 5456);
ZV_AT(SnsListItem, nTotal, 4);
ZV_AT(SnsListItem, nItemNo, 8);
ZV_AT(SnsListItem, Record, 16);
static_assert(sizeof(SnsRichMediaFile) == 168);
ZV_AT(SnsRichMediaFile, szMD5, 4);
ZV_AT(SnsRichMediaFile, szPath, 37);
static_assert(sizeof(SnsHistoryPageRequest) == 8);
static_assert(sizeof(SnsOpenUrl) == 512);

// One entry of the hall's rich-media name table.
struct TVekorRichMediaFileName : plat::TObject {
  int32_t nId = 0;
  char szMD5[33] = {};
  char szPath[128] = {};
};

// The ids of a slot's header as one number, and back.
inline uint64_t HeadZVID(const TSnsPlatformMsgHead& h) {
  return uint64_t(uint32_t(h.i32ZVIDLow)) | uint64_t(uint32_t(h.i32ZVIDHigh)) << 32;
}

// Hands one slot drained from the host's ring to the handler of its code;
// a code without one is skipped.
void DispatchHallMsg(TFormVozUduzerHall& hall, const uint8_t* slot);

// One item of a list message into the window's list: found by its item
// number (rekeyed, overwritten) or added under its key, then the list laid
// out (tops, heights 70 or 140 for a forwarded item) and its frame told.
void PutListItem(IChatWindow& window, int list, const SnsListItem& item);

// Writes the nine data requests of a new chat window for the contact, in
// order, stopping at the first write that fails; the number written.
int WriteDataRequests(TFormVozUduzerHall& hall, uint16_t srvCls, uint64_t zvid);

// A link text the host may be asked to open: an http:// or https:// address
// or a bare "www." one (blanks trimmed, any letter case).
bool OpenableUrl(const std::string& text);

}  // namespace hall
