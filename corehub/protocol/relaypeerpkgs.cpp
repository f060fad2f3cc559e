#include "corehub/protocol/relaypeerpkgs.h"

#include <algorithm>
#include <cstring>

#include "common/log.h"
#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/api/link_exports.h"
#include "corehub/protocol/acks.h"
#include "corehub/protocol/codetables.h"
#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/families.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/peerpkgs.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/relaypeerhooks.h"
#include "corehub/protocol/relaypkgs.h"
#include "corehub/protocol/serverpkgs.h"
#include "corehub/protocol/udptables.h"
#include "corehub/protocol/udpthreads.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/digests.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/signin/sysenv.h"
#include "platform/clock.h"
#include "platform/netinfo.h"

namespace zv {

namespace {

constexpr uint32_t kFirstWrapper = zvwire::C2C2C_Relay252;
constexpr uint32_t kFirstForwarded = zvwire::C2C2C_Relayed252;
// Inner packages of the plain kinds, back to back.
constexpr uint32_t kKeepAliveLen = 88 + 60 + 12;  // 640103
constexpr uint32_t kAckLen = 88 + 20 + 8;         // 640201
constexpr uint32_t kCheckLen = 88 + 60 + 40;      // 640107
constexpr uint32_t kReplyLen = 88 + 60 + 28;      // 640108
// Inner bytes a forwarded package carries in its head area (plain 60-87).
constexpr uint32_t kInnerInHead = c_ui32HeadSize - c_ui32ForwardedInnerAt;

uint32_t NowC() { return static_cast<uint32_t>(plat::TimeNow()); }

bool IsChatOrPresence(uint32_t code) {
  return (code >= zvwire::C2C_ShortMsg && code <= zvwire::C2C_LongMsg) ||
         (code >= zvwire::C2C_PrsnUpdated_DateTime && code <= zvwire::C2C_PrsnRequest_Data);
}

// The smallest wrapper class whose capacity holds the whole inner package.
int WrapperClassFor(uint32_t innerLen) {
  for (uint16_t k = 0; k < c_ui16SizeClassCount; ++k)
    if (innerLen <= c_aui32RelayCapacity[k]) return k;
  return -1;
}

// Head 0-21 of an inner package: where it goes and what it is, for whoever
// carries it (head 36, 48, 52 and 60, the contact's public address).
void PutRoutingPrefix(uint8_t* p, const LinkChunkRecord& c) {
  PkgPutU32(p, 0, PkgU32(p, 36));
  PkgPutU32(p, 4, PkgU32(p, 48));
  PkgPutU32(p, 8, PkgU32(p, 52));
  PkgPutU32(p, 12, PkgU32(p, 60));
  PkgPutU32(p, 16, c.ui32PublicIP);
  PkgPutU16(p, 20, c.ui16PublicPort);
}

// What makes a direct-form package the inner package of a relay form.
void MakeRelayInner(uint8_t* p, const LinkChunkRecord& c, const uint32_t* pSession) {
  if (pSession) PkgPutU32(p, 36, *pSession);
  PkgPutU32(p, 60, c.ui32PeerDevWord1);
  PkgPutU32(p, 64, c.ui32PeerDevWord2);
  PutRoutingPrefix(p, c);
}

// A plain kind as it travels: head, sub-header and body back to back.
void Compact(const uint8_t* plain, uint16_t subLen, uint32_t bodyLen, uint8_t* out) {
  std::memcpy(out, plain, c_ui32HeadSize);
  PkgPutU16(out, 86, subLen);
  std::memcpy(out + c_ui32HeadSize, plain + c_ui32HeadSize, subLen);
  std::memcpy(out + c_ui32HeadSize + subLen, plain + c_ui32PlainBodyAt, bodyLen);
}

void PutSub60(uint8_t* p, const TZvOwnPeer& own, uint16_t bodyLen, bool bNickname) {
  PeerSubHeader60 s{};
  s.ui16BodyLen = bodyLen;
  s.ui32LanIP = own.ui32LanIP;
  s.ui16LanPort = own.ui16LanPort;
  s.ui32WireCode = PkgU32(p, 44);
  s.ui32SeqNo = PkgU32(p, 48);
  s.ui32Word52 = PkgU32(p, 52);
  s.ui16Word56 = PkgU16(p, 56);
  s.ui16ToSrvCls = PkgU16(p, 68);
  s.ui64ToZVID = PkgU64(p, 72);
  s.ui16FromSrvCls = own.ui16SrvCls;
  s.ui64FromZVID = own.ui64ZVID;
  if (bNickname) std::memcpy(s.achNickname, own.achNickname, sizeof(s.achNickname));
  std::memcpy(p + c_ui32HeadSize, &s, sizeof(s));
}

// The next hop of a wrapper: the relay's address and words, and the slot
// whose relay the head is readdressed to (none for the link checks).
struct TZvRelayHop {
  uint32_t ui32IP;
  uint16_t ui16Port;
  uint32_t ui32Word1;
  uint32_t ui32Word2;
  const LinkRelaySlotRecord* pSlot;
};

TZvRelayHop HopOf(const LinkRelaySlotRecord& s) {
  return {s.ui32IP, s.ui16Port, static_cast<uint32_t>(s.nSlotWord4), static_cast<uint32_t>(s.nSlotWord5), &s};
}

// Wraps the inner package (at least the class's capacity readable) for the
// hop and hands the wrapper to the hello queue as a ready entry.
int32_t QueueWrapper(CVcoHello& hello, uint16_t cls, const uint8_t* inner, const TZvRelayHop& hop) {
  uint8_t head[c_ui32HeadSize];
  std::memcpy(head, inner, sizeof(head));
  if (hop.pSlot) {
    PkgPutU32(head, 60, hop.ui32Word1);
    PkgPutU32(head, 64, hop.ui32Word2);
    PkgPutU16(head, 68, hop.pSlot->ui16SlotWord);
    PkgPutU64(head, 72, hop.pSlot->ui64RelayZVID);
  }
  CVekorMem* pool = g_pPools[10];
  auto* se = static_cast<THelSendEntry*>(pool ? pool->Alloc() : nullptr);
  if (!se) return 0;
  uint32_t now = NowC();
  *se = THelSendEntry{};
  se->ui32WireCode = kFirstWrapper + cls;
  se->ui16SizeClass = cls;
  se->ui32DeviceWord1 = hop.ui32Word1;
  se->ui32DeviceWord2 = hop.ui32Word2;
  se->ui32PeerIP = hop.ui32IP;
  se->ui16PeerPort = hop.ui16Port;
  se->bDirect = 1;
  se->tmRecv = se->tmCreate = se->tmDue = now;
  static constexpr int32_t (*kWrap[])(CVcoHello&, const uint8_t*, const uint8_t*, THelSendEntry&) = {
      &PackC2C2C_Relay252, &PackC2C2C_Relay452, &PackC2C2C_Relay800, &PackC2C2C_Relay1432};
  if (!kWrap[cls](hello, head, inner, *se)) {
    pool->Free(se);
    return 0;
  }
  THelMsgEntry node{se->ui32WireCode, cls, nullptr, se, nullptr};
  if (hello.PutHelloMsgQueue(node)) return 1;
  CVcoHello::FreeSendEntryPlain(se, cls);
  return 0;
}

int32_t Wrap(uint16_t cls, const uint8_t* pHead, const uint8_t* pInner, THelSendEntry& e) {
  if (cls >= c_ui16SizeClassCount || !pHead || !pInner) return 0;
  CVekorMem* pool = g_pPools[PlainPool(cls)];
  auto* p = static_cast<uint8_t*>(pool ? pool->Alloc() : nullptr);
  if (!p) return 0;
  std::memcpy(p, pHead, c_ui32HeadSize);
  PkgPutU32(p, 44, kFirstWrapper + cls);
  PkgPutU32(p, 48, VekorNextPackageSeqNo());
  PkgPutU32(p, 52, 0);
  PkgPutU16(p, 84, 0);
  std::memcpy(p + c_ui32PlainBodyAt, pInner, c_aui32RelayCapacity[cls]);
  e.pPackagePlain = p;
  e.ui32PlainBodySize = c_aui32RelayCapacity[cls];
  return 1;
}

// --- Relay forms ------------------------------------------------------

// Chat and presence: the direct form, made the inner package for the
// slot, encrypted as it travels.
int32_t MessageViaRelay(uint32_t code, CVcoHello& hello, const uint8_t* pData, const LinkChunkRecord& c, int slot,
                        uint32_t seq) {
  if (!pData || !RelaySlotUsable(c, slot)) return 0;
  const LinkRelaySlotRecord& s = c.aRelaySlots[slot];
  bool signedOnly = false;
  int cls = ZvRecvSizeClass(code, signedOnly);
  if (cls < 0) return 0;
  uint8_t plain[c_nOpenedSize] = {};
  uint32_t body = ZvBuildPeerMessage(code, pData, c, seq, false, plain);
  if (!body) return 0;
  uint32_t session = static_cast<uint32_t>(s.nSlotValue);
  MakeRelayInner(plain, c, &session);
  uint8_t inner[c_ui32MaxDatagram] = {};
  uint32_t len = 0;
  if (!ZvEncryptPackage(plain, body, ZvFixedPassphrase(), 60, true, inner, c_aui32WireSize[cls], len)) return 0;
  // Cut short it would not open at the far end.
  if (len > c_aui32RelayCapacity[cls]) return 0;
  return QueueWrapper(hello, static_cast<uint16_t>(cls), inner, HopOf(s));
}

template <int32_t (*Form)(CVcoHello&, const uint8_t*, THelSendEntry&, const LinkChunkRecord&, int)>
int32_t EverySlot(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry, const LinkChunkRecord& c) {
  int32_t queued = 0;
  for (int slot = 0; slot < 3; ++slot) queued += Form(hello, pData, entry, c, slot);
  return queued > 0 ? 1 : 0;
}

// The copies through the slots are one message: one sequence number, by
// which the contact shows it once and the sender tells it lost once.
template <uint32_t Code>
int32_t MessageEverySlot(CVcoHello& hello, const uint8_t* pData, THelSendEntry&, const LinkChunkRecord& c) {
  const uint32_t seq = VekorNextPackageSeqNo();
  int32_t queued = 0;
  for (int slot = 0; slot < 3; ++slot) queued += MessageViaRelay(Code, hello, pData, c, slot, seq);
  return queued > 0 ? 1 : 0;
}

void AckEverySlot(CVcoHello& hello, const uint8_t* pRecv, const LinkChunkRecord& c, const THelSendEntry& prepared) {
  THelSendEntry entry = prepared;
  for (int slot = 0; slot < 3; ++slot) PackC2C_AckViaRelay(hello, pRecv, entry, c, slot);
}

// --- Relay link checks and the relay keep-alive -----------------------

// 640107 and 640108 for the contact: head, sub-header and body in the plain
// layout; the body as their table has it (640108 without the public address).
void BuildLinkCheck(uint8_t* p, uint32_t code, const uint8_t* d, const LinkChunkRecord& c) {
  TZvOwnPeer own = OwnPeer();
  bool check = code == zvwire::C2C_IMPCheck4Relay;
  ZvPutContactHead(p, code, 0, check ? PkgU32(d, 24) : 0, c.ServiceClass, c.ZVID, VekorNextPackageSeqNo(), 60);
  PkgPutU32(p, 60, check ? c.ui32PeerDevWord1 : PkgU32(d, 16));
  PkgPutU32(p, 64, check ? c.ui32PeerDevWord2 : PkgU32(d, 20));
  PutSub60(p, own, check ? 40 : 28, true);
  uint8_t* b = p + c_ui32PlainBodyAt;
  PkgPutU32(b, 0, PkgU32(d, 0));
  PkgPutU16(b, 4, PkgU16(d, 4));
  PkgPutU32(b, 8, PkgU32(d, 24));
  PkgPutU16(b, 12, c.ServiceClass);
  PkgPutU64(b, 16, c.ZVID);
  PkgPutU16(b, 24, own.ui16PhotoID);
  if (check) {
    const TZvDevice* dev = Device();
    uint32_t ip = dev ? dev->ui32PublicIP : 0;
    uint16_t port = dev ? dev->ui16PublicPort : 0;
    PkgPutU32(b, 28, ip);
    PkgPutU16(b, 32, port);
    PkgPutU32(b, 36, dev && ip == dev->ui32LocalIP && port == dev->ui16LocalPort ? 1 : 0);
  }
  ZvPutOwnSender(p, own);
  PutRoutingPrefix(p, c);
}

// 110612 -> 640107 and 110613 -> 640108: wrapped once, to the address in
// the payload, with the payload's words. The encoder's entry sends nothing.
int32_t PackLinkCheck(CVcoHello& hello, const uint8_t* d, uint32_t code) {
  if (!d) return 0;
  LinkChunkRecord c;
  if (!ZvGetContactChunk(PkgU16(d, 32), PkgU64(d, 40), c)) return 0;
  uint8_t plain[PlainSize(0)] = {};
  BuildLinkCheck(plain, code, d, c);
  uint32_t len = code == zvwire::C2C_IMPCheck4Relay ? kCheckLen : kReplyLen;
  uint8_t inner[c_ui32MaxDatagram] = {};
  Compact(plain, 60, len - c_ui32HeadSize - 60, inner);
  int cls = WrapperClassFor(len);
  QueueWrapper(hello, static_cast<uint16_t>(cls), inner,
               {PkgU32(d, 0), PkgU16(d, 4), PkgU32(d, 16), PkgU32(d, 20), nullptr});
  return 0;
}
int32_t PackC2C_IMPCheck4Relay(CVcoHello& hello, const uint8_t* d, THelSendEntry&, int32_t&) {
  return PackLinkCheck(hello, d, zvwire::C2C_IMPCheck4Relay);
}
int32_t PackC2C_IMPReply4Relay(CVcoHello& hello, const uint8_t* d, THelSendEntry&, int32_t&) {
  return PackLinkCheck(hello, d, zvwire::C2C_IMPReply4Relay);
}

// 640109 and 640110: plain, direct; the random ids stay over 22-31 and the
// nickname is left empty.
uint8_t* BuildRelayKeepAlive(THelSendEntry& e, uint32_t code, uint32_t session, uint16_t toCls, uint64_t toId) {
  if (e.ui16SizeClass != 0) return nullptr;
  CVekorMem* pool = g_pPools[PlainPool(0)];
  auto* p = static_cast<uint8_t*>(pool ? pool->Alloc() : nullptr);
  if (!p) return nullptr;
  e.pPackagePlain = p;
  e.ui32PlainBodySize = 12;
  TZvOwnPeer own = OwnPeer();
  ZvPutContactHead(p, code, 0, session, toCls, toId, VekorNextPackageSeqNo(), 60);
  PutSub60(p, own, 12, false);
  PkgPutU16(p, 212, own.ui16PhotoID);
  return p;
}

// 111800 -> 640109, to the address in the payload.
int32_t PackC2C_RelayKeepAlive(CVcoHello&, const uint8_t* d, THelSendEntry& e, int32_t&) {
  if (!d || !BuildRelayKeepAlive(e, zvwire::C2C_RelayKeepAlive, PkgU32(d, 16), PkgU16(d, 0), PkgU64(d, 8))) return 0;
  e.ui32PeerIP = PkgU32(d, 20);
  e.ui16PeerPort = PkgU16(d, 24);
  return 1;
}

// 111801 -> 640110, to the relay-to entry's address with its session number.
int32_t PackC2C_RelayReply2NatLnk(CVcoHello&, const uint8_t* d, THelSendEntry& e, int32_t&) {
  if (!d) return 0;
  uint16_t cls = PkgU16(d, 0);
  uint64_t zvid = PkgU64(d, 8);
  Relay2ChunkRecord r{};
  int32_t index = ILink_GetRelay2ActResIndexBySrvClsZVID(cls, zvid);
  if (index < 0 || !ILink_GetRelay2Chunk(index, &r) || r.ui32IP == 0 || r.ui16Port == 0) return 0;
  if (!BuildRelayKeepAlive(e, zvwire::C2C_RelayReply2NatLnk, r.ui32PeerTag, cls, zvid)) return 0;
  e.ui32PeerIP = r.ui32IP;
  e.ui16PeerPort = r.ui16Port;
  return 1;
}

// --- Receipt of the relay link packages -------------------------------

// The package's readable bytes reach `need`, its sub-header is not longer
// than 124 bytes and it is addressed to the own account.
const uint8_t* RelayLinkPackage(const THelRecvEntry& e, uint32_t need) {
  const uint8_t* p = e.pPackage;
  const uint32_t len = ZvRecvLength(e);
  if (!p || len < need || TZvClientHead(p, len).SubHeaderLen() > 124) return nullptr;
  const TZvPeerSubHeader60 sub(p, len);
  return IsCurrentUser(sub.ToSrvCls(), sub.ToZVID()) ? p : nullptr;
}

uint32_t DirectFlag(const uint8_t* p, const THelRecvEntry& e) {
  return PkgU32(p, 92) == e.ui32PeerIP && PkgU16(p, 96) == e.ui16PeerPort ? 1 : 0;
}

uint8_t* NewLinkerMessage(uint16_t type, const uint8_t* p) {
  auto* block = static_cast<uint8_t*>(VekorAllocMem(type));
  if (!block) return nullptr;
  uint8_t* d = block + c_ui32VekorMsgHeadSize;
  PkgPutU16(d, 0, PkgU16(p, 124));
  PkgPutU64(d, 8, PkgU64(p, 128));
  return block;
}

void PostToLinker(uint32_t serviceNo, uint8_t* block, uint16_t type) {
  VekorPostMessage2(c_ui16SrvEnvironment, 2, 0, 0, serviceNo, block, 4, type);
}

// 640107 -> 100017: who checks, from where, through which relay.
void UnpackC2C_IMPCheck4Relay(CVcoHello&, uint32_t, const THelRecvEntry& e) {
  const uint8_t* p = RelayLinkPackage(e, kCheckLen);
  if (!p) return;
  uint8_t* block = NewLinkerMessage(2, p);
  if (!block) return;
  uint8_t* d = block + c_ui32VekorMsgHeadSize;
  PkgPutU32(d, 16, PkgU32(p, 176));
  PkgPutU16(d, 20, PkgU16(p, 180));
  d[22] = PkgU32(p, 184) != 0 ? 1 : 0;
  PkgPutU32(d, 24, PkgU32(p, 92));
  PkgPutU16(d, 28, PkgU16(p, 96));
  PkgPutU32(d, 32, e.ui32PeerIP);
  PkgPutU16(d, 36, e.ui16PeerPort);
  std::memcpy(d + 38, p + 136, 12);
  PostToLinker(zvmsg::RecvC2C_IMPCheck4Relay, block, 2);
}

// 640108 -> 100018: who answers, through which relay.
void UnpackC2C_IMPReply4Relay(CVcoHello&, uint32_t, const THelRecvEntry& e) {
  const uint8_t* p = RelayLinkPackage(e, c_ui32HeadSize + 60);
  if (!p) return;
  uint8_t* block = NewLinkerMessage(1, p);
  if (!block) return;
  uint8_t* d = block + c_ui32VekorMsgHeadSize;
  PkgPutU32(d, 24, e.ui32PeerIP);
  PkgPutU16(d, 28, e.ui16PeerPort);
  PostToLinker(zvmsg::RecvC2C_IMPReply4Relay, block, 1);
}

// 640109 -> 100012 and 640110 -> 100013, laid out as a contact keep-alive.
void UnpackRelayKeepAlive(const THelRecvEntry& e, uint32_t serviceNo, size_t headWord) {
  const uint8_t* p = RelayLinkPackage(e, kKeepAliveLen);
  if (!p) return;
  uint8_t* block = NewLinkerMessage(2, p);
  if (!block) return;
  uint8_t* d = block + c_ui32VekorMsgHeadSize;
  PkgPutU32(d, 16, e.ui32PeerIP);
  PkgPutU16(d, 20, e.ui16PeerPort);
  PkgPutU32(d, 24, DirectFlag(p, e));
  PkgPutU32(d, 32, PkgU32(p, 92));
  PkgPutU16(d, 36, PkgU16(p, 96));
  std::memcpy(d + 38, p + 136, 12);
  PkgPutU16(d, 50, PkgU16(p, 148));
  PkgPutU32(d, 52, PkgU32(p, 152));
  PkgPutU32(d, 56, PkgU32(p, 156));
  PkgPutU32(d, 60, PkgU32(p, headWord));
  PostToLinker(serviceNo, block, 2);
}
void UnpackC2C_RelayKeepAlive(CVcoHello&, uint32_t, const THelRecvEntry& e) {
  UnpackRelayKeepAlive(e, zvmsg::RecvC2C_RelayKeepAlive, 36);
}
void UnpackC2C_RelayReply2NatLnk(CVcoHello&, uint32_t, const THelRecvEntry& e) {
  UnpackRelayKeepAlive(e, zvmsg::RecvC2C_RelayReply2NatLnk, 80);
}

// --- The receiving side's acknowledgements ----------------------------

// Kinds whose inner package its receiver acknowledges: those the
// dispatcher of relayed packages runs and the receive dispatch would
// acknowledge had they come directly; with the bytes each needs to be
// read (0 for the others). A cut package is not acknowledged.
uint32_t AcknowledgedInnerLen(uint32_t code) {
  switch (code) {
    case zvwire::C2C_IMPKeepAlive:
      return kKeepAliveLen;
    case zvwire::C2C_IMPCheck4Relay:
      return kCheckLen;
    case zvwire::C2C_IMPReply4Relay:
      return c_ui32HeadSize + 60;
    default:
      return IsChatOrPresence(code) ? c_ui32HeadSize : 0;
  }
}

// Acknowledges an inner package to its sender the way this client reaches
// that contact: directly, or again through relays.
void AckInner(CVcoHello& hello, const THelRecvEntry& ie) {
  const uint8_t* p = ie.pPackage;
  uint32_t code = ie.ui32WireCode;
  uint32_t need = AcknowledgedInnerLen(code);
  const uint32_t len = ZvRecvLength(ie);
  if (!need || len < need) return;
  const TZvClientHead head(p, len);
  uint16_t cls;
  uint64_t zvid;
  if (IsChatOrPresence(code)) {
    cls = head.SenderSrvCls();
    zvid = head.SenderZVID();
  } else {
    const TZvPeerSubHeader60 sub(p, len);
    cls = sub.FromSrvCls();
    zvid = sub.FromZVID();
  }
  ZvAckCarried(hello, ie, cls, zvid);
}

// --- Rows -------------------------------------------------------------

constexpr TZvPackerRow kPackers[] = {
    {zvsrvno::SendC2C_IMPCheck4Relay_FromLocVco, &PackC2C_IMPCheck4Relay},
    {zvsrvno::SendC2C_IMPReply4Relay_FromLocVco, &PackC2C_IMPReply4Relay},
    {zvsrvno::SendC2C_RelayKeepAlive_FromLocVco, &PackC2C_RelayKeepAlive},
    {zvsrvno::SendC2C_RelayReply2NatLnk_FromLocVco, &PackC2C_RelayReply2NatLnk},
};
constexpr TZvUnpackerRow kUnpackers[] = {
    {zvwire::C2C_IMPCheck4Relay, &UnpackC2C_IMPCheck4Relay},
    {zvwire::C2C_IMPReply4Relay, &UnpackC2C_IMPReply4Relay},
    {zvwire::C2C_RelayKeepAlive, &UnpackC2C_RelayKeepAlive},
    {zvwire::C2C_RelayReply2NatLnk, &UnpackC2C_RelayReply2NatLnk},
    {zvwire::C2C2C_Relay252, &UnpackC2C2C_Relay},
    {zvwire::C2C2C_Relay452, &UnpackC2C2C_Relay},
    {zvwire::C2C2C_Relay800, &UnpackC2C2C_Relay},
    {zvwire::C2C2C_Relay1432, &UnpackC2C2C_Relay},
    {zvwire::C2C2C_Relayed252, &UnpackC2C2C_Relayed},
    {zvwire::C2C2C_Relayed452, &UnpackC2C2C_Relayed},
    {zvwire::C2C2C_Relayed800, &UnpackC2C2C_Relayed},
    {zvwire::C2C2C_Relayed1432, &UnpackC2C2C_Relayed},
};

constexpr zv::TZvRelayPeerFormRow kForms[] = {
    {zvwire::C2C_IMPKeepAlive, &EverySlot<&PackC2C_IMPKeepAliveViaRelay>},
    {zvwire::C2C_ShortMsg, &MessageEverySlot<zvwire::C2C_ShortMsg>},
    {zvwire::C2C_MiddleMsg, &MessageEverySlot<zvwire::C2C_MiddleMsg>},
    {zvwire::C2C_LongMsg, &MessageEverySlot<zvwire::C2C_LongMsg>},
    {zvwire::C2C_PrsnUpdated_DateTime, &MessageEverySlot<zvwire::C2C_PrsnUpdated_DateTime>},
    {zvwire::C2C_PrsnUpdated_SmallData, &MessageEverySlot<zvwire::C2C_PrsnUpdated_SmallData>},
    {zvwire::C2C_PrsnUpdated_Data, &MessageEverySlot<zvwire::C2C_PrsnUpdated_Data>},
    {zvwire::C2C_PrsnRequest_Data, &MessageEverySlot<zvwire::C2C_PrsnRequest_Data>},
};
constexpr TZvUnpackerRow kRelayedLinkChecks[] = {
    {zvwire::C2C_IMPCheck4Relay, &UnpackC2C_IMPCheck4Relay},
    {zvwire::C2C_IMPReply4Relay, &UnpackC2C_IMPReply4Relay},
};

}  // namespace


// --- Public -----------------------------------------------------------

bool RelaySlotUsable(const LinkChunkRecord& c, int slot) {
  if (slot < 0 || slot > 2) return false;
  const LinkRelaySlotRecord& s = c.aRelaySlots[slot];
  return s.bActive != 0 && s.nState == 2;
}

int32_t PackC2C2C_Relay252(CVcoHello&, const uint8_t* h, const uint8_t* i, THelSendEntry& e) { return Wrap(0, h, i, e); }
int32_t PackC2C2C_Relay452(CVcoHello&, const uint8_t* h, const uint8_t* i, THelSendEntry& e) { return Wrap(1, h, i, e); }
int32_t PackC2C2C_Relay800(CVcoHello&, const uint8_t* h, const uint8_t* i, THelSendEntry& e) { return Wrap(2, h, i, e); }
int32_t PackC2C2C_Relay1432(CVcoHello&, const uint8_t* h, const uint8_t* i, THelSendEntry& e) {
  return Wrap(3, h, i, e);
}

int32_t PackC2C_IMPKeepAliveViaRelay(CVcoHello& hello, const uint8_t*, THelSendEntry&, const LinkChunkRecord& c,
                                     int slot) {
  if (!RelaySlotUsable(c, slot)) return 0;
  const LinkRelaySlotRecord& s = c.aRelaySlots[slot];
  uint8_t plain[PlainSize(0)] = {};
  ZvBuildIMPKeepAlive(c, VekorNextPackageSeqNo(), 0, 0, plain);
  uint32_t session = static_cast<uint32_t>(s.nSlotValue);
  MakeRelayInner(plain, c, &session);
  uint8_t inner[c_ui32MaxDatagram] = {};
  Compact(plain, 60, 12, inner);
  return QueueWrapper(hello, static_cast<uint16_t>(WrapperClassFor(kKeepAliveLen)), inner, HopOf(s));
}

int32_t PackC2C_AckViaRelay(CVcoHello& hello, const uint8_t* r, THelSendEntry&, const LinkChunkRecord& c, int slot) {
  if (!r || !RelaySlotUsable(c, slot)) return 0;
  uint8_t plain[PlainSize(0)] = {};
  ZvBuildPeerAck(r, c.ServiceClass, c.ZVID, plain);
  ZvPutOwnSender(plain, OwnPeer());
  MakeRelayInner(plain, c, nullptr);  // keeps the echoed head 36
  uint8_t inner[c_ui32MaxDatagram] = {};
  Compact(plain, 20, 8, inner);
  return QueueWrapper(hello, static_cast<uint16_t>(WrapperClassFor(kAckLen)), inner, HopOf(c.aRelaySlots[slot]));
}

#define ZV_MESSAGE_VIA_RELAY(name, code)                                                                 \
  int32_t name(CVcoHello& h, const uint8_t* d, THelSendEntry&, const LinkChunkRecord& c, int slot) { \
    return MessageViaRelay(code, h, d, c, slot, VekorNextPackageSeqNo());                           \
  }
ZV_MESSAGE_VIA_RELAY(PackC2C_ShortMsgViaRelay, zvwire::C2C_ShortMsg)
ZV_MESSAGE_VIA_RELAY(PackC2C_MiddleMsgViaRelay, zvwire::C2C_MiddleMsg)
ZV_MESSAGE_VIA_RELAY(PackC2C_LongMsgViaRelay, zvwire::C2C_LongMsg)
ZV_MESSAGE_VIA_RELAY(PackC2C_PrsnUpdated_DateTimeViaRelay, zvwire::C2C_PrsnUpdated_DateTime)
ZV_MESSAGE_VIA_RELAY(PackC2C_PrsnUpdated_SmallDataViaRelay, zvwire::C2C_PrsnUpdated_SmallData)
ZV_MESSAGE_VIA_RELAY(PackC2C_PrsnUpdated_DataViaRelay, zvwire::C2C_PrsnUpdated_Data)
ZV_MESSAGE_VIA_RELAY(PackC2C_PrsnRequest_DataViaRelay, zvwire::C2C_PrsnRequest_Data)
#undef ZV_MESSAGE_VIA_RELAY

void UnpackC2C2C_Relay(CVcoHello& hello, uint32_t, const THelRecvEntry& e) {
  uint32_t code = e.ui32WireCode;
  if (code < kFirstWrapper || code >= kFirstForwarded) return;
  auto k = static_cast<uint16_t>(code - kFirstWrapper);
  const uint8_t* w = e.pPackage;
  uint32_t len = ZvRecvLength(e);
  if (!w || e.ui16SizeClass != k || len < c_ui32WrappedInnerAt + c_ui32HeadSize) return;
  const uint8_t* inner = w + c_ui32WrappedInnerAt;
  uint32_t innerLen = std::min(len - c_ui32WrappedInnerAt, c_aui32RelayCapacity[k]);
  const TZvClientHead innerHead(inner, innerLen);
  // A package of a larger class than its wrapper would be read past the
  // block on the far side; nothing of it is forwarded.
  uint32_t innerCode = innerHead.WireCode();
  bool signedOnly = false;
  int natural = ZvRecvSizeClass(innerCode, signedOnly);
  if (natural < 0 || natural > k) {
    LogBoundedF("CVcoHello::UnpackC2C2C_Relay() wire code %u in a wrapper of class %u refused", innerCode, k);
    return;
  }
  // Forwarded only for an account this client relays for, while that
  // account keeps its relay-to entry active, and only to the address its
  // relay keep-alives come from: nothing in the wrapper says where it goes.
  uint16_t toCls = innerHead.SrvCls();
  uint64_t toId = innerHead.ZVID();
  if (IsCurrentUser(toCls, toId)) return;
  int32_t index = ILink_GetRelay2ActResIndexBySrvClsZVID(toCls, toId);
  Relay2ChunkRecord r{};
  if (index < 0 || !ILink_GetRelay2Chunk(index, &r) || r.bActive == 0 || r.ui32IP == 0 || r.ui16Port == 0) return;

  CVekorMem* entries = g_pPools[10];
  CVekorMem* plains = g_pPools[PlainPool(k)];
  auto* se = static_cast<THelSendEntry*>(entries ? entries->Alloc() : nullptr);
  if (!se) return;
  auto* p = static_cast<uint8_t*>(plains ? plains->Alloc() : nullptr);
  if (!p) {
    entries->Free(se);
    return;
  }
  uint32_t now = NowC();
  *se = THelSendEntry{};
  se->ui32WireCode = kFirstForwarded + k;
  se->pPackagePlain = p;
  se->ui16SizeClass = k;
  se->ui32DeviceWord1 = innerHead.DeviceWord1();
  se->ui32DeviceWord2 = innerHead.DeviceWord2();
  se->ui32PlainBodySize = c_aui32RelayCapacity[k];
  se->ui32PeerIP = r.ui32IP;
  se->ui16PeerPort = r.ui16Port;
  se->bDirect = r.nRelayValue != 0 ? 1 : 0;  // the entry's direct flag
  se->tmRecv = se->tmCreate = se->tmDue = now;
  // The forwarded layout (see the header): head 0-59, inner package from
  // wire 60, of which plain 60-87 hold the first bytes.
  std::memcpy(p, w, 32);
  PkgPutU16(p, 32, static_cast<uint16_t>(c_aui32WireSize[k]));
  PkgPutU32(p, 36, r.ui32PeerTag);  // the entry's session number
  PkgPutU32(p, 44, se->ui32WireCode);
  const TZvClientHead wrapperHead(w, len);
  PkgPutU32(p, 48, wrapperHead.SeqNo());
  PkgPutU32(p, 52, wrapperHead.Word52());
  std::memcpy(p + c_ui32ForwardedInnerAt, inner, std::min(innerLen, kInnerInHead));
  if (innerLen > kInnerInHead) std::memcpy(p + c_ui32PlainBodyAt, inner + kInnerInHead, innerLen - kInnerInHead);
  THelMsgEntry node{se->ui32WireCode, k, nullptr, se, nullptr};
  if (!hello.PutHelloMsgQueue(node)) CVcoHello::FreeSendEntryPlain(se, k);
}

void UnpackC2C2C_Relayed(CVcoHello& hello, uint32_t, const THelRecvEntry& e) {
  uint32_t code = e.ui32WireCode;
  if (code < kFirstForwarded || code > kFirstForwarded + 3) return;
  auto k = static_cast<uint16_t>(code - kFirstForwarded);
  THelRecvEntry ie;
  if (!ZvCarriedEntry(e, c_ui32ForwardedInnerAt, k, ie)) return;
  bool signedOnly = false;
  int natural = ZvRecvSizeClass(ie.ui32WireCode, signedOnly);
  if (natural < 0 || natural > k) {
    LogBoundedF("CVcoHello::UnpackC2C2C_Relayed() wire code %u in a forwarded package of class %u refused",
                ie.ui32WireCode, k);
    return;
  }
  // Only a relay this account knows forwards to it: the inner package is
  // acknowledged below, and would be for anyone.
  if (!ZvFromRelayPeer(e.ui32PeerIP, e.ui16PeerPort)) {
    LogBoundedF("CVcoHello::UnpackC2C2C_Relayed() forwarded package from %s:%u refused",
                plat::Ipv4Text(e.ui32PeerIP).c_str(), e.ui16PeerPort);
    return;
  }
  // An acknowledgement inside is taken by the dispatcher, under the
  // contact's addresses when it names what went another way.
  if (ie.ui32WireCode != zvwire::C2C_Ack) AckInner(hello, ie);
  DispatchRelayedC2C(hello, ZvFixedPassphrase(), ie);
}

}  // namespace zv

const TZvFamilyRows c_ZvRelayPeerRows = {zv::kPackers, zv::kUnpackers};
const zv::TZvRelayPeerRoad c_ZvRelayPeerRoad = {zv::kForms, &zv::AckEverySlot, zv::kRelayedLinkChecks};
