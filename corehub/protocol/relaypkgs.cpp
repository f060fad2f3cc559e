/*
 * Carries peer packages through the hello server and takes them out again on arrival. On the way
 * out a message, keep-alive or acknowledgement is built in its direct form, turned into an inner
 * package for the contact, then encrypted or compacted, and SendThroughServer queues it inside a
 * relay package of its size class. On the way in UnpackS2C_RelayPackage finds the inner package,
 * holds back repeated chats and passes the rest to DispatchRelayedC2C, which applies the session
 * rules and calls the unpacker for its code. Inner entries point into the carrier's block and own
 * nothing. The row tables at the end connect these functions to service numbers and wire codes.
 */
#include "corehub/protocol/relaypkgs.h"

#include <algorithm>
#include <cstring>

#include "common/log.h"
#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/protocol/acks.h"
#include "corehub/protocol/codetables.h"
#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/families.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/peerpkgs.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/serverpkgs.h"
#include "corehub/protocol/udpthreads.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/digests.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "platform/clock.h"

namespace zv {

namespace {

uint32_t NowC() { return static_cast<uint32_t>(plat::TimeNow()); }

// Without a configuration the account counts as signed out, so callers need no null check of their
// own.
bool SignedInNow() { return g_pZvActEnvConfig && g_pZvActEnvConfig->bSignedOut == 0; }

uint32_t SignInWord() { return g_pZvActEnvConfig ? static_cast<uint32_t>(g_pZvActEnvConfig->nSignInWord) : 0; }

// What makes a direct-form package an inner package for the contact: the
// routing prefix over head 0-21, the contact's peer words, the sign-in value.
void MakeInner(uint8_t* p, const LinkChunkRecord& c) {
  // Reads head 36, 48 and 52, so the builder must have filled them before. In MessageForm it also
  // has to run before encryption. Bytes 22 to 31, where the sender stands, are left as they are.
  PkgPutU32(p, 60, c.ui32PeerDevWord1);
  PkgPutU32(p, 64, c.ui32PeerDevWord2);
  PkgPutU32(p, 80, SignInWord());
  PkgPutU32(p, 0, PkgU32(p, 36));
  PkgPutU32(p, 4, PkgU32(p, 48));
  PkgPutU32(p, 8, PkgU32(p, 52));
  PkgPutU32(p, 12, c.ui32PeerDevWord1);
  PkgPutU32(p, 16, c.ui32PublicIP);
  PkgPutU16(p, 20, c.ui16PublicPort);
}

// A plain kind as it travels: head, sub-header and body back to back.
void Compact(const uint8_t* plain, uint16_t subLen, uint32_t bodyLen, uint8_t* out) {
  // Closes the gap between the sub-header and the fixed place of the plain body. The output must
  // hold 88 + subLen + bodyLen bytes, for example 88 + 60 + 12 = 160 for a keep-alive.
  std::memcpy(out, plain, c_ui32HeadSize);
  PkgPutU16(out, 86, subLen);
  std::memcpy(out + c_ui32HeadSize, plain + c_ui32HeadSize, subLen);
  std::memcpy(out + c_ui32HeadSize + subLen, plain + c_ui32PlainBodyAt, bodyLen);
}

// Wraps the inner package (the class's capacity) into a ready entry for
// the hello server and queues it.
int32_t SendThroughServer(CVcoHello& hello, uint16_t cls, const uint8_t* inner) {
  // Returns 1 once the queue has taken the entry and 0 otherwise, with the blocks given back. The
  // inner buffer must be readable for the whole capacity of its class, since all of it is copied.
  CVekorMem* pool = g_pPools[10];
  auto* se = static_cast<THelSendEntry*>(pool ? pool->Alloc() : nullptr);
  if (!se) return 0;
  const TZvDevice* d = Device();
  uint32_t now = NowC();
  // Code and class are set before packing because PackC2S2C_Relay writes the entry's code into
  // both the head and the sub-header.
  se->ui32WireCode = zvwire::C2S_RelayPackage252 + cls;
  se->ui16SizeClass = cls;
  se->ui32DeviceWord1 = d ? d->ui32DeviceWord1 : 0;
  se->ui32DeviceWord2 = d ? d->ui32DeviceWord2 : 0;
  se->ui32PlainBodySize = 0;
  se->ui32WireLen = 0;
  se->ui32PeerIP = HelloServerIp();
  se->ui16PeerPort = HelloServerPort();
  se->bDirect = 1;
  se->tmRecv = se->tmCreate = se->tmDue = now;
  if (!PackC2S2C_Relay(cls, hello, inner, *se)) {
    // A failed packer has attached no plain block, so only the entry goes back. After a successful
    // one the plain block has to be released too, which is why the queue failure below takes
    // another way.
    pool->Free(se);
    return 0;
  }
  // The message number follows the class: class 0 uses 630701, class 1 uses 630702.
  THelMsgEntry node{630701u + cls, cls, nullptr, se, nullptr};
  if (hello.PutHelloMsgQueue(node)) return 1;
  CVcoHello::FreeSendEntryPlain(se, cls);
  return 0;
}

// A code without a size class falls back to class 0, the smallest carrier.
uint16_t ClassOfInner(uint32_t code) {
  bool signedOnly = false;
  int cls = ZvRecvSizeClass(code, signedOnly);
  return cls < 0 ? 0 : static_cast<uint16_t>(cls);
}

// Chat and presence: the direct form with the own account as the sender,
// encrypted as it would travel, wrapped.
int32_t MessageForm(uint32_t code, CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                    const LinkChunkRecord& c) {
  if (!pData) return 0;
  uint16_t cls = ClassOfInner(code);
  uint8_t plain[1644] = {};
  // Takes a new package number for the inner package; the wrapper draws another one later. A body
  // size of 0 means the message could not be built.
  uint32_t body = ZvBuildPeerMessage(code, pData, c, VekorNextPackageSeqNo(), true, plain);
  if (!body) return 0;
  MakeInner(plain, c);
  entry.ui32WireCode = code;
  entry.ui32PlainBodySize = body;
  uint8_t wire[1432] = {};
  uint32_t len = 0;
  // Encryption may fill up to the class's full datagram size, but a carrier holds less than that
  // because of its own head, hence the second, tighter limit.
  if (!ZvEncryptPackage(plain, body, ZvFixedPassphrase(), 60, true, wire, c_aui32WireSize[cls], len)) return 0;
  // Cut short it would not open at the far end.
  if (len > c_aui32RelayCapacity[cls]) return 0;
  return SendThroughServer(hello, cls, wire);
}

int32_t KeepAliveForm(CVcoHello& hello, THelSendEntry& entry, const LinkChunkRecord& c, uint32_t bodyWords) {
  uint8_t plain[464] = {};
  ZvBuildIMPKeepAlive(c, VekorNextPackageSeqNo(), bodyWords, bodyWords, plain);
  MakeInner(plain, c);
  entry.ui32WireCode = zvwire::C2C_IMPKeepAlive;
  entry.ui32PlainBodySize = 12;
  // The message needs 160 bytes but the carrier copies its full capacity, so the buffer has 162
  // and the last two stay zero.
  uint8_t inner[162] = {};
  Compact(plain, 60, 12, inner);  // 160 bytes
  return SendThroughServer(hello, 0, inner);
}

// --- Rows -------------------------------------------------------------

template <uint16_t Cls>
int32_t PackRelayRow(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry, int32_t&) {
  return pData ? PackC2S2C_Relay(Cls, hello, pData, entry) : 0;
}

int32_t PackRelayChatRow(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry, const LinkChunkRecord& c) {
  return MessageForm(entry.ui32WireCode, hello, pData, entry, c);
}

// The template argument is the size class, so the four service numbers share one packer and differ
// only in pool, capacity and datagram size.
constexpr TZvPackerRow kPackers[] = {
    {zvsrvno::ZVC2S_SRVNO_RelayPackage252, &PackRelayRow<0>},
    {zvsrvno::ZVC2S_SRVNO_RelayPackage452, &PackRelayRow<1>},
    {zvsrvno::ZVC2S_SRVNO_RelayPackage800, &PackRelayRow<2>},
    {zvsrvno::ZVC2S_SRVNO_RelayPackage1432, &PackRelayRow<3>},
};
constexpr TZvRelayChatPackerRow kRelayChatPackers[] = {
    {zvsrvno::C2S2C_ShortMsg_FromChatDlgVco, &PackRelayChatRow},
    {zvsrvno::C2S2C_MiddleMsg_FromChatDlgVco, &PackRelayChatRow},
    {zvsrvno::C2S2C_LongMsg_FromChatDlgVco, &PackRelayChatRow},
};
// One function serves all four codes, since it works out the size class from the code's distance
// to the first.
constexpr TZvUnpackerRow kUnpackers[] = {
    {zvwire::S2C_RelayPackage252, &UnpackS2C_RelayPackage},
    {zvwire::S2C_RelayPackage452, &UnpackS2C_RelayPackage},
    {zvwire::S2C_RelayPackage800, &UnpackS2C_RelayPackage},
    {zvwire::S2C_RelayPackage1432, &UnpackS2C_RelayPackage},
};

}  // namespace


void ZvServerRelayAck(CVcoHello& hello, const uint8_t* p, const LinkChunkRecord& c, const THelSendEntry& prepared) {
  PackC2S2C_Ack(hello, p, c, prepared);
}

// Builds the plain relay package around an inner one and attaches it to the entry. The entry's
// wire code must already be set. On failure it returns 0 and has attached nothing.
int32_t PackC2S2C_Relay(uint16_t cls, CVcoHello&, const uint8_t* inner, THelSendEntry& e) {
  if (cls >= c_ui16SizeClassCount || !inner) return 0;
  CVekorMem* pool = g_pPools[PlainPool(cls)];
  auto* p = static_cast<uint8_t*>(pool ? pool->Alloc() : nullptr);
  if (!p) return 0;
  const uint32_t cap = c_aui32RelayCapacity[cls];
  const TZvDevice* d = Device();
  uint16_t ownCls;
  uint64_t ownId;
  CurrentUserIdentity(ownCls, ownId);
  uint16_t deviceValue = d ? d->ui16DeviceValue : 0;
  // Drawn once and written at both 48 and 104, so head and sub-header agree. It comes after the
  // allocation, so running out of blocks uses up no number.
  uint32_t seq = VekorNextPackageSeqNo();
  e.pPackagePlain = p;
  e.ui32PlainBodySize = cap;
  e.ui32PeerIP = HelloServerIp();
  e.ui16PeerPort = HelloServerPort();
  VekorEncdecGUID32(p);
  PkgPutU16(p, 32, static_cast<uint16_t>(c_aui32WireSize[cls]));
  PkgPutU32(p, 36, d ? static_cast<uint32_t>(d->nSessionNo) : 0);
  PkgPutU32(p, 44, e.ui32WireCode);
  PkgPutU32(p, 48, seq);
  PkgPutU16(p, 56, deviceValue);
  PkgPutU32(p, 60, d ? d->ui32DeviceWord1 : 0);
  PkgPutU32(p, 64, d ? d->ui32DeviceWord2 : 0);
  PkgPutU16(p, 68, ownCls);
  PkgPutU64(p, 72, ownId);
  PkgPutU16(p, 86, 108);
  PkgPutU16(p, 88, static_cast<uint16_t>(cap));
  PkgPutU32(p, 92, d ? d->ui32LocalIP : 0);
  PkgPutU16(p, 96, d ? d->ui16LocalPort : 0);
  PkgPutU32(p, 100, e.ui32WireCode);
  PkgPutU32(p, 104, seq);
  PkgPutU16(p, 112, deviceValue);
  PkgPutU16(p, 114, ownCls);
  PkgPutU64(p, 116, ownId);
  // Copies the full capacity and not the inner package's real length, so shorter packages must
  // come in zero-padded buffers of at least that size.
  std::memcpy(p + c_ui32PlainBodyAt, inner, cap);
  return 1;
}

int32_t PackC2S2C_Relay252(CVcoHello& h, const uint8_t* inner, THelSendEntry& e) { return PackC2S2C_Relay(0, h, inner, e); }
int32_t PackC2S2C_Relay452(CVcoHello& h, const uint8_t* inner, THelSendEntry& e) { return PackC2S2C_Relay(1, h, inner, e); }
int32_t PackC2S2C_Relay800(CVcoHello& h, const uint8_t* inner, THelSendEntry& e) { return PackC2S2C_Relay(2, h, inner, e); }
int32_t PackC2S2C_Relay1432(CVcoHello& h, const uint8_t* inner, THelSendEntry& e) { return PackC2S2C_Relay(3, h, inner, e); }

// The two keep-alive forms differ only in the value passed for both body words, 0 here and 1 in
// the variant below.
int32_t PackC2S2C_IMPKeepAlive(CVcoHello& h, const uint8_t*, THelSendEntry& e, const LinkChunkRecord& c) {
  return KeepAliveForm(h, e, c, 0);
}
int32_t PackC2S2C_IMPKeepAliveSrvRelay(CVcoHello& h, const uint8_t*, THelSendEntry& e, const LinkChunkRecord& c) {
  return KeepAliveForm(h, e, c, 1);
}

// Each generated function fixes its wire code, so the caller's entry need not carry one. The row
// packer for chats reads it from the entry instead.
#define ZV_MESSAGE_FORM(name, code)                                                           \
  int32_t name(CVcoHello& h, const uint8_t* d, THelSendEntry& e, const LinkChunkRecord& c) { \
    return MessageForm(code, h, d, e, c);                                                    \
  }
ZV_MESSAGE_FORM(PackC2S2C_ShortMsg, zvwire::C2C_ShortMsg)
ZV_MESSAGE_FORM(PackC2S2C_MiddleMsg, zvwire::C2C_MiddleMsg)
ZV_MESSAGE_FORM(PackC2S2C_LongMsg, zvwire::C2C_LongMsg)
ZV_MESSAGE_FORM(PackC2S2C_PrsnUpdated_DateTime, zvwire::C2C_PrsnUpdated_DateTime)
ZV_MESSAGE_FORM(PackC2S2C_PrsnUpdated_SmallData, zvwire::C2C_PrsnUpdated_SmallData)
ZV_MESSAGE_FORM(PackC2S2C_PrsnUpdated_Data, zvwire::C2C_PrsnUpdated_Data)
ZV_MESSAGE_FORM(PackC2S2C_PrsnRequest_Data, zvwire::C2C_PrsnRequest_Data)
#undef ZV_MESSAGE_FORM

TZvServerRelayFormFn ServerRelayForm(uint32_t code) {
  // Only chat and presence codes have a form here. For any other code the caller gets null and has
  // to test for it.
  switch (code) {
    case zvwire::C2C_ShortMsg:
      return &PackC2S2C_ShortMsg;
    case zvwire::C2C_MiddleMsg:
      return &PackC2S2C_MiddleMsg;
    case zvwire::C2C_LongMsg:
      return &PackC2S2C_LongMsg;
    case zvwire::C2C_PrsnUpdated_DateTime:
      return &PackC2S2C_PrsnUpdated_DateTime;
    case zvwire::C2C_PrsnUpdated_SmallData:
      return &PackC2S2C_PrsnUpdated_SmallData;
    case zvwire::C2C_PrsnUpdated_Data:
      return &PackC2S2C_PrsnUpdated_Data;
    case zvwire::C2C_PrsnRequest_Data:
      return &PackC2S2C_PrsnRequest_Data;
    default: return nullptr;
  }
}

// Answers the received package r with an unencrypted inner acknowledgement of 88 + 20 + 8 = 116
// bytes, which fits the smallest carrier. The own sender goes to the bytes MakeInner leaves alone,
// and MakeInner comes last because it copies fields the builder wrote.
int32_t PackC2S2C_Ack(CVcoHello& hello, const uint8_t* r, const LinkChunkRecord& c, const THelSendEntry&) {
  if (!r) return 0;
  uint8_t plain[PlainSize(0)] = {};
  ZvBuildPeerAck(r, c.ServiceClass, c.ZVID, plain);
  ZvPutOwnSender(plain, OwnPeer());
  MakeInner(plain, c);
  uint8_t inner[162] = {};
  Compact(plain, 20, 8, inner);  // 116 bytes
  return SendThroughServer(hello, 0, inner);
}

namespace {

// A chat through the server relay: the server's 630403 for the delivery is
// all its road wants (its sender stops at the server's 630710), so no
// acknowledgement goes to the sender; a copy is never shown twice. True
// when the chat is new.
bool TakeRelayedChat(CVcoHello& hello, const THelRecvEntry& ie) {
  const uint8_t* p = ie.pPackage;
  const uint32_t len = ZvRecvLength(ie);
  bool signedOnly = false;
  // Too large for its carrier: the dispatcher refuses it, and says so.
  if (ZvRecvSizeClass(ie.ui32WireCode, signedOnly) > ie.ui16SizeClass) return true;
  if (!SignedInNow() || len < c_ui32HeadSize) return false;
  const TZvClientHead head(p, len);
  // Comes before the duplicate check, so a chat that the session rules refuse is never compared
  // with the ones already taken.
  if (!hello.CheckInClientSession(ie.ui32PeerIP, ie.ui16PeerPort, 0, head.SenderSrvCls(), head.SenderZVID(),
                                  head.SrvCls(), head.ZVID(), ie.ui32WireCode, head.SessionNo()))
    return false;
  // Its copies carry the same sealed bytes behind the head (whose send
  // count each raises); a sender that started anew numbers its packages
  // anew, and seals them otherwise.
  uint8_t digest[16] = {};
  // Hashes only what lies behind the 88-byte head. Two copies with send counts 0 and 1 therefore
  // give the same digest.
  VekorEncdecMD5(p + c_ui32HeadSize, static_cast<int32_t>(len - c_ui32HeadSize), digest);
  int reAck = 0;
  // The first six digest bytes stand in for the session and number that identify a direct package.
  // The value in reAck is left unused because no acknowledgement is sent here.
  return hello.CheckDupC2CPackageAs(PkgU32(digest, 0), PkgU16(digest, 4), ie, reAck) == 0;
}

}  // namespace

void UnpackS2C_RelayPackage(CVcoHello& hello, uint32_t, const THelRecvEntry& e) {
  uint32_t code = e.ui32WireCode;
  if (code < zvwire::S2C_RelayPackage252 || code > zvwire::S2C_RelayPackage1432) return;
  THelRecvEntry ie;
  // The carrier's code gives the class, and an inner package that is cut short or addressed to
  // someone else ends here.
  if (!ZvCarriedEntry(e, c_ui32ServerHeadSize, static_cast<uint16_t>(code - zvwire::S2C_RelayPackage252), ie)) return;
  // Relies on the three chat codes being consecutive. Other kinds skip the duplicate check and go
  // straight to the dispatcher.
  if (ie.ui32WireCode >= zvwire::C2C_ShortMsg && ie.ui32WireCode <= zvwire::C2C_LongMsg && !TakeRelayedChat(hello, ie))
    return;
  DispatchRelayedC2C(hello, ZvFixedPassphrase(), ie);
}

bool ZvCarriedEntry(const THelRecvEntry& e, uint32_t at, uint16_t cls, THelRecvEntry& ie) {
  const uint8_t* p = e.pPackage;
  uint32_t len = ZvRecvLength(e);
  // Demands room for a complete inner head before any of it is read. With the inner package at 60,
  // a datagram of 140 bytes leaves 80 and is refused.
  if (!p || cls >= c_ui16SizeClassCount || e.ui16SizeClass != cls || len < at + c_ui32HeadSize) return false;
  const uint8_t* inner = p + at;
  const TZvClientHead head(inner, len - at);
  if (!IsCurrentUser(head.SrvCls(), head.ZVID())) return false;
  // The copy keeps the carrier's address and port, so the session check later sees where the
  // datagram really came from. The caller's ie is changed only once every check has passed.
  ie = e;
  ie.ui32WireCode = head.WireCode();
  ie.pPackage = const_cast<uint8_t*>(inner);
  ie.ui16SizeClass = cls;
  // Cuts off whatever lies beyond the class's capacity. A 252-byte carrier with the inner package
  // at 60 has 192 bytes left, of which 162 count.
  ie.ui32WireLen = std::min(len - at, c_aui32RelayCapacity[cls]);
  return true;
}

void DispatchRelayedC2C(CVcoHello& hello, uint32_t pass, const THelRecvEntry& e) {
  const uint8_t* p = e.pPackage;
  uint32_t code = e.ui32WireCode;
  uint32_t len = ZvRecvLength(e);
  if (!p || len < c_ui32HeadSize) return;
  const TZvClientHead head(p, len);
  bool signedOnly = false;
  int natural = ZvRecvSizeClass(code, signedOnly);
  // A code without a size class is dropped without a log line, unlike one that is too large for
  // its carrier.
  if (natural < 0) return;
  // A package of a larger class than its carrier would be read past the
  // carrier's block.
  if (natural > e.ui16SizeClass) {
    LogAppendF("CVcoHello::DispatchRelayedC2C() wire code %u of size class %d in a carrier of class %u refused",
               code, natural, e.ui16SizeClass);
    return;
  }
  // The same session rules as for a package that came directly.
  uint16_t fromCls = 0, toCls = 0;
  uint64_t fromId = 0, toId = 0;
  bool chatOrPresence = (code >= zvwire::C2C_ShortMsg && code <= zvwire::C2C_LongMsg) ||
                        (code >= zvwire::C2C_PrsnUpdated_DateTime && code <= zvwire::C2C_PrsnRequest_Data);
  // These kinds name both parties in the sub-header, so it has to be complete. Chat and presence
  // name them in the head, and for the remaining codes the identities stay 0.
  if (code == zvwire::C2C_IMPKeepAlive || code == zvwire::C2C_IMPCheck4Relay || code == zvwire::C2C_IMPReply4Relay) {
    const TZvPeerSubHeader60 sub(p, len);
    if (!sub.Complete()) return;
    fromCls = sub.FromSrvCls();
    fromId = sub.FromZVID();
    toCls = sub.ToSrvCls();
    toId = sub.ToZVID();
  } else if (chatOrPresence) {
    fromCls = head.SenderSrvCls();
    fromId = head.SenderZVID();
    toCls = head.SrvCls();
    toId = head.ZVID();
  }
  // Runs only where a case calls it, so a kind that is dropped earlier never reaches the session
  // check. It must stay behind the code that fills in the identities.
  auto accepted = [&] {
    return hello.CheckInClientSession(e.ui32PeerIP, e.ui16PeerPort, 0, fromCls, fromId, toCls, toId, code,
                                      head.SessionNo()) != 0;
  };
  switch (code) {
    case zvwire::C2C_PeerKeepAlive:
      if (accepted()) UnpackC2C_PeerKeepAlive(hello, pass, e);
      return;
    case zvwire::C2C_IMPKeepAlive:
      if (SignedInNow() && accepted()) UnpackC2C_IMPKeepAlive(hello, pass, e, 1);
      return;
    case zvwire::C2C_IMPCheck4Relay:
    case zvwire::C2C_IMPReply4Relay:
      // The relay-peer family's (relaypeerhooks.h); ignored until it is there.
      if (TZvUnpackFn fn = ZvRelayedLinkCheck(code))
        if (SignedInNow() && accepted()) fn(hello, pass, e);
      return;
    case zvwire::C2C_Ack:
      // Its body lies right behind its 20-byte sub-header.
      if (len >= c_ui32HeadSize + 20 + 8 && accepted()) hello.UnpackC2C_Ack(e);
      return;
    case zvwire::C2C_ReqUriTask:
    case zvwire::C2C_EndUriTask:
    case zvwire::C2C_Event:
    case zvwire::C2C_SendSegment:
      UnpackC2C_UriTask(hello, pass, e);
      return;
    default:
      break;
  }
  // Codes that are neither chat nor presence end here, which is why one comparison with the last
  // chat code is enough to tell the two apart below.
  if (!chatOrPresence || !SignedInNow() || !accepted()) return;
  if (code <= zvwire::C2C_LongMsg)
    UnpackC2C_Chat(hello, pass, e);
  else
    UnpackC2C_Presence(hello, pass, e);
}

}  // namespace zv

// The chat packers have a list of their own because they also take the contact's record, which the
// plain packer rows do not.
const TZvFamilyRows c_ZvServerRelayRows = {zv::kPackers, zv::kUnpackers, zv::kRelayChatPackers};
