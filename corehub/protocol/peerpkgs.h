// The peer packages (wire codes 640xxx) that travel directly between two
// clients: reachability (peer keep-alive, IMP keep-alive, the LAN check and
// its reply), chat in three sizes, presence notices and requests, and the
// URI tasks, which no client acts on. Their packers fill the encoder rows,
// their unpackers the decoder rows; the way a contact-addressed package
// goes (`PeerRoute`) follows the contact's server-relay flag and link mode.
//
// Offsets are plain-package offsets: head 0-87, sub-header 88-211, body
// from 212. The plain kinds travel as head, sub-header and body back to
// back, so a received one has its body right behind its sub-header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/layout.h"
#include "corehub/protocol/helentries.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/relaypeerhooks.h"

class CVcoHello;
struct LinkChunkRecord;

#pragma pack(push, 1)
// 640101 and 640201 (plain 88-107).
struct PeerSubHeader20 {
  uint16_t ui16BodyLen;      // 88
  uint16_t ui16Zero90;
  uint32_t ui32LanIP;        // 92 the sender's own LAN address
  uint16_t ui16LanPort;      // 96
  uint16_t ui16Zero98;
  uint32_t ui32DeviceWord1;  // 100
  uint32_t ui32DeviceWord2;  // 104
};
// 640103-640110, chat and presence (plain 88-147).
struct PeerSubHeader60 {
  uint16_t ui16BodyLen;      // 88 (the body's ciphertext length when encrypted)
  uint16_t ui16Zero90;
  uint32_t ui32LanIP;        // 92
  uint16_t ui16LanPort;      // 96
  uint16_t ui16Zero98;
  uint32_t ui32WireCode;     // 100 copy of head 44
  uint32_t ui32SeqNo;        // 104 copy of head 48
  uint32_t ui32Word52;       // 108 copy of head 52
  uint16_t ui16Word56;       // 112 copy of head 56
  uint16_t ui16ToSrvCls;     // 114 the recipient
  uint64_t ui64ToZVID;       // 116
  uint16_t ui16FromSrvCls;   // 124 the sender
  uint8_t abZero126[2];
  uint64_t ui64FromZVID;     // 128
  char achNickname[12];      // 136 not terminated when 12 long
};
// 640202-640205 (plain 88-131).
struct UriSubHeader44 {
  uint16_t ui16BodyLen;      // 88
  uint16_t ui16Zero90;
  uint32_t ui32Zero92;       // 92 no address
  uint16_t ui16Zero96;       // 96
  uint16_t ui16Zero98;
  uint32_t ui32WireCode;     // 100
  uint32_t ui32SeqNo;        // 104
  uint32_t ui32Word52;       // 108
  uint16_t ui16Word56;       // 112
  uint16_t ui16Zero114;
  uint32_t ui32Word60;       // 116
  uint32_t ui32Word64;       // 120
  uint32_t ui32DeviceWord1;  // 124
  uint32_t ui32DeviceWord2;  // 128
};
#pragma pack(pop)
static_assert(sizeof(PeerSubHeader20) == 20);
ZV_AT(PeerSubHeader20, ui32LanIP, 92 - 88);
ZV_AT(PeerSubHeader20, ui16LanPort, 96 - 88);
ZV_AT(PeerSubHeader20, ui32DeviceWord1, 100 - 88);
ZV_AT(PeerSubHeader20, ui32DeviceWord2, 104 - 88);
static_assert(sizeof(PeerSubHeader60) == 60);
ZV_AT(PeerSubHeader60, ui32LanIP, 92 - 88);
ZV_AT(PeerSubHeader60, ui16LanPort, 96 - 88);
ZV_AT(PeerSubHeader60, ui32WireCode, 100 - 88);
ZV_AT(PeerSubHeader60, ui32SeqNo, 104 - 88);
ZV_AT(PeerSubHeader60, ui32Word52, 108 - 88);
ZV_AT(PeerSubHeader60, ui16Word56, 112 - 88);
ZV_AT(PeerSubHeader60, ui16ToSrvCls, 114 - 88);
ZV_AT(PeerSubHeader60, ui64ToZVID, 116 - 88);
ZV_AT(PeerSubHeader60, ui16FromSrvCls, 124 - 88);
ZV_AT(PeerSubHeader60, ui64FromZVID, 128 - 88);
ZV_AT(PeerSubHeader60, achNickname, 136 - 88);
static_assert(sizeof(UriSubHeader44) == 44);
ZV_AT(UriSubHeader44, ui32WireCode, 100 - 88);
ZV_AT(UriSubHeader44, ui32Word52, 108 - 88);
ZV_AT(UriSubHeader44, ui16Word56, 112 - 88);
ZV_AT(UriSubHeader44, ui32Word60, 116 - 88);
ZV_AT(UriSubHeader44, ui32Word64, 120 - 88);
ZV_AT(UriSubHeader44, ui32DeviceWord1, 124 - 88);
ZV_AT(UriSubHeader44, ui32DeviceWord2, 128 - 88);

// The sub-headers of a received plain peer package.
class TZvPeerSubHeader20 : public TZvLayoutView<PeerSubHeader20, c_ui32HeadSize> {
 public:
  using TZvLayoutView::TZvLayoutView;
  ZV_VIEW_FIELD(BodyLen, ui16BodyLen)
  ZV_VIEW_FIELD(LanIP, ui32LanIP)
  ZV_VIEW_FIELD(LanPort, ui16LanPort)
};
class TZvPeerSubHeader60 : public TZvLayoutView<PeerSubHeader60, c_ui32HeadSize> {
 public:
  using TZvLayoutView::TZvLayoutView;
  ZV_VIEW_FIELD(BodyLen, ui16BodyLen)
  ZV_VIEW_FIELD(LanIP, ui32LanIP)
  ZV_VIEW_FIELD(LanPort, ui16LanPort)
  ZV_VIEW_FIELD(ToSrvCls, ui16ToSrvCls)
  ZV_VIEW_FIELD(ToZVID, ui64ToZVID)
  ZV_VIEW_FIELD(FromSrvCls, ui16FromSrvCls)
  ZV_VIEW_FIELD(FromZVID, ui64FromZVID)
};

namespace zv {

// --- The way of a contact-addressed package ---------------------------

enum class EZvPeerRoute : uint8_t {
  Fail,         // dropped
  Lan,          // direct, to the contact's LAN address
  Public,       // direct, to its public address
  RelayPeers,   // through the contact's relay peers (link mode 2)
  ServerRelay,  // through the hello server
};
// Which packages ask: chat and presence test the server-relay flag first;
// the IMP keep-alive does not, and goes public for link mode -1.
enum class EZvPeerKind : uint8_t { ChatOrPresence, IMPKeepAlive };
EZvPeerRoute PeerRoute(const LinkChunkRecord& contact, EZvPeerKind kind);

// --- Chat text --------------------------------------------------------

// Text bytes a chat package carries: 40, 220 or 1024 (0 for another code).
uint32_t ZvChatTextSize(uint32_t ui32WireCode);
// The 1024-byte text region of a received chat as the message box gets
// it: the short text framed as a 40-byte plain text record, the middle
// and long texts as they came, zero behind.
void ZvPutChatTextRegion(uint32_t ui32WireCode, const uint8_t* pText, uint8_t* pRegion1024);

// --- Presence kinds ---------------------------------------------------

// The contact-presence VCO class (service 9) of a presence kind for
// 640401-640403, and the own-presence class (service 4) for 640404; 0 for
// a kind that has none.
uint16_t ZvLinkPresenceClass(uint16_t ui16Kind);
uint16_t ZvMyPresenceClass(uint16_t ui16Kind);

// --- Unpackers that the relayed dispatch also runs --------------------

// 640101: the peer keep-alive, to the local linker as 100011.
void UnpackC2C_PeerKeepAlive(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry);
// 640103: the IMP keep-alive, to the local linker as 100014; bRelayed
// tells that it came out of a relayed form.
void UnpackC2C_IMPKeepAlive(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry,
                            uint32_t bRelayed);
// 640202-640205: nothing.
void UnpackC2C_UriTask(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry);
// 640301-640303: chat, to the message box as 100202.
void UnpackC2C_Chat(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry);
// 640401-640404: presence, to the presence VCO of the kind.
void UnpackC2C_Presence(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry);

// --- What the packers share with the relayed forms -------------------

// The own account, nickname and photo number, and the device's LAN
// address and device words.
struct TZvOwnPeer {
  uint16_t ui16SrvCls = 1;
  uint64_t ui64ZVID = 0;
  char achNickname[12] = {};  // first 12 bytes, zero-filled
  uint16_t ui16PhotoID = 0;
  uint32_t ui32LanIP = 0;
  uint16_t ui16LanPort = 0;
  uint32_t ui32DeviceWord1 = 0;
  uint32_t ui32DeviceWord2 = 0;
};
TZvOwnPeer OwnPeer();

// Head of a package to a contact: ids, size of the class, session number,
// code, sequence number, the contact and the sub-header length.
void ZvPutContactHead(uint8_t* p, uint32_t code, uint16_t sizeClass, uint32_t session, uint16_t toCls,
                      uint64_t toZvid, uint32_t seq, uint16_t subLen);
// The own account over head 22-31; written last, over the prefix.
void ZvPutOwnSender(uint8_t* p, const TZvOwnPeer& own);

// The chat and presence packages to a contact, head, sub-header and body
// into a zeroed plain buffer of the code's class (at least PlainSize of
// it): code 640301-640303 or 640401-640404, pData the request's data.
// The sender in the sub-header is the own account for chat; for presence
// the payload's (bOwnSender: the own account, as the relayed forms have
// it). Returns the plain body size, 0 for another code.
uint32_t ZvBuildPeerMessage(uint32_t ui32WireCode, const uint8_t* pData, const LinkChunkRecord& contact,
                            uint32_t ui32SeqNo, bool bOwnSender, uint8_t* pPlain);
// The acknowledgement 640201 of a received package (pRecv: its plain
// head) to the account that sent it, into a zeroed plain buffer of class
// 0: the echoed head 36, the own LAN address and device words, and the
// package's 48 and 52 as the body. Returns the body size.
uint32_t ZvBuildPeerAck(const uint8_t* pRecv, uint16_t ui16ToSrvCls, uint64_t ui64ToZVID, uint8_t* pPlain);
// The 640103 IMP keep-alive to a contact; body b4 and b8 as given.
void ZvBuildIMPKeepAlive(const LinkChunkRecord& contact, uint32_t ui32SeqNo, uint32_t ui32Body4,
                         uint32_t ui32Body8, uint8_t* pPlain);

}  // namespace zv
