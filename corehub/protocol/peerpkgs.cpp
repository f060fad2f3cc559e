/*
 * Builds and opens the packages that two clients exchange. The tables at the end lead from a
 * service number to a packer and from a wire code to an unpacker. A packer takes a block of the
 * entry's size class, fills head, sub-header and body at fixed offsets and returns 1, or returns 0
 * when the encoder has nothing to keep. Messages to a contact first ask PeerRoute for their road,
 * and relay roads are handed to forms that do the building themselves. An unpacker checks length
 * and, where the package names one, the addressee, then copies the fields into a message block and
 * posts it to a VCO.
 */
#include "corehub/protocol/peerpkgs.h"

#include <cstring>
#include <iterator>

#include "common/log.h"
#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/api/link_exports.h"
#include "corehub/protocol/chatkeys.h"
#include "corehub/protocol/codetables.h"
#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/families.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/redowatch.h"
#include "corehub/protocol/relaypkgs.h"
#include "corehub/protocol/serverpkgs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/digests.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"

namespace zv {

// Head of a package to a contact: ids, size, session number, code,
// sequence number, the contact, and the sub-header length; the own
// account goes over 22-31 last (ZvPutOwnSender).
void ZvPutContactHead(uint8_t* p, uint32_t code, uint16_t sizeClass, uint32_t session, uint16_t toCls,
                      uint64_t toZvid, uint32_t seq, uint16_t subLen) {
  VekorEncdecGUID32(p);
  PkgPutU16(p, 32, static_cast<uint16_t>(c_aui32WireSize[sizeClass]));
  PkgPutU32(p, 36, session);
  PkgPutU32(p, 44, code);
  PkgPutU32(p, 48, seq);
  PkgPutU16(p, 68, toCls);
  PkgPutU64(p, 72, toZvid);
  PkgPutU16(p, 86, subLen);
}

// Call it after ZvPutContactHead, which fills the ids that these ten bytes replace; in the other
// order the own account would be lost.
void ZvPutOwnSender(uint8_t* p, const TZvOwnPeer& own) {
  PkgPutU16(p, 22, own.ui16SrvCls);
  PkgPutU64(p, 24, own.ui64ZVID);
}

namespace {

// --- Layout helpers ---------------------------------------------------

uint16_t ClassOfPeerCode(uint32_t code) {
  // The 0 for an unlisted code is no error mark, since 0 is also the real size class of
  // keep-alives and LAN checks. A caller has to compare the result with the class it expects.
  switch (code) {
    case zvwire::C2C_ShortMsg:
    case zvwire::C2C_PrsnUpdated_DateTime:
    case zvwire::C2C_PrsnRequest_Data:
      return 1;
    case zvwire::C2C_MiddleMsg:
    case zvwire::C2C_PrsnUpdated_SmallData:
      return 2;
    case zvwire::C2C_LongMsg:
    case zvwire::C2C_PrsnUpdated_Data:
      return 3;
    default:
      return 0;
  }
}

// Length of the body as ZvBuildPeerMessage lays it out. Chat is 8 bytes plus text: 8 + 40 = 48, 8
// + 220 = 228, 8 + 1024 = 1032. Presence is 12 bytes plus data: 12 + 220 = 232, 12 + 1024 = 1036.
// OpenPeerMessage demands the same sizes on arrival, so both directions change together.
uint32_t BodyOfPeerCode(uint32_t code) {
  switch (code) {
    case zvwire::C2C_ShortMsg:
      return 48;
    case zvwire::C2C_MiddleMsg:
      return 228;
    case zvwire::C2C_LongMsg:
      return 1032;
    case zvwire::C2C_PrsnUpdated_DateTime:
    case zvwire::C2C_PrsnRequest_Data:
      return 12;
    case zvwire::C2C_PrsnUpdated_SmallData:
      return 232;
    case zvwire::C2C_PrsnUpdated_Data:
      return 1036;
    default:
      return 0;
  }
}

// A range test, right only while the chat codes stay consecutive; IsPresence leans on its codes in
// the same way.
bool IsChat(uint32_t code) { return code >= zvwire::C2C_ShortMsg && code <= zvwire::C2C_LongMsg; }
bool IsPresence(uint32_t code) {
  return code >= zvwire::C2C_PrsnUpdated_DateTime && code <= zvwire::C2C_PrsnRequest_Data;
}

// Needs the head in place first, because it copies the words at 52 and 56 from it into the
// sub-header.
void PutSub60(uint8_t* p, const TZvOwnPeer& own, uint32_t code, uint32_t seq, uint16_t toCls, uint64_t toZvid,
              uint16_t fromCls, uint64_t fromZvid, uint16_t bodyLen) {
  // Zeroed as a whole so that fields left unset below go out as zeros and not as stack contents.
  PeerSubHeader60 s{};
  s.ui16BodyLen = bodyLen;
  s.ui32LanIP = own.ui32LanIP;
  s.ui16LanPort = own.ui16LanPort;
  s.ui32WireCode = code;
  s.ui32SeqNo = seq;
  s.ui32Word52 = PkgU32(p, 52);
  s.ui16Word56 = PkgU16(p, 56);
  s.ui16ToSrvCls = toCls;
  s.ui64ToZVID = toZvid;
  s.ui16FromSrvCls = fromCls;
  s.ui64FromZVID = fromZvid;
  std::memcpy(s.achNickname, own.achNickname, sizeof(s.achNickname));
  std::memcpy(p + c_ui32HeadSize, &s, sizeof(s));
}

// The contact's public or LAN address as the destination.
void SetDestination(THelSendEntry& e, const LinkChunkRecord& c, EZvPeerRoute route) {
  // Anything but Lan falls to the public address, so the relay and fail routes must be dealt with
  // before this is called.
  if (route == EZvPeerRoute::Lan) {
    e.ui32PeerIP = c.ui32LanIP;
    e.ui16PeerPort = c.ui16LanPort;
  } else {
    e.ui32PeerIP = c.ui32PublicIP;
    e.ui16PeerPort = c.ui16PublicPort;
  }
}

// Hands out a block from the pool of the entry's size class, or null when the class is out of
// range, the pool is absent or no block is left. The entry holds the pointer from here on, so
// packers do not free it on a later return.
uint8_t* TakePlain(THelSendEntry& e) {
  if (e.ui16SizeClass >= c_ui16SizeClassCount) return nullptr;
  CVekorMem* pool = g_pPools[PlainPool(e.ui16SizeClass)];
  auto* p = static_cast<uint8_t*>(pool ? pool->Alloc() : nullptr);
  e.pPackagePlain = p;
  return p;
}

// Index 0 is a contact like the others; only a negative index means that the account is not in the
// list.
bool IsContactAccount(uint16_t cls, uint64_t zvid) {
  return ILink_GetLinkActResIndexBySrvClsZVID(cls, zvid) >= 0;
}

uint8_t* Data(uint8_t* block) { return block + c_ui32VekorMsgHeadSize; }

// --- Packers ----------------------------------------------------------

// 110600 -> 640101, to the address in the payload.
int32_t PackC2C_PeerKeepAlive(CVcoHello&, const uint8_t* pData, THelSendEntry& e, int32_t&) {
  if (!pData) return 0;
  uint8_t* p = TakePlain(e);
  if (!p) return 0;
  TZvOwnPeer own = OwnPeer();
  e.ui32PlainBodySize = 0;
  e.ui32PeerIP = PkgU32(pData, 0);
  e.ui16PeerPort = PkgU16(pData, 4);
  // Session, class and id of the receiver are all zero: the payload brings an address (IP at 0,
  // port at 4) and no account.
  ZvPutContactHead(p, zvwire::C2C_PeerKeepAlive, 0, 0, 0, 0, VekorNextPackageSeqNo(), 20);
  PeerSubHeader20 s{};
  s.ui32LanIP = own.ui32LanIP;
  s.ui16LanPort = own.ui16LanPort;
  s.ui32DeviceWord1 = own.ui32DeviceWord1;
  s.ui32DeviceWord2 = own.ui32DeviceWord2;
  std::memcpy(p + c_ui32HeadSize, &s, sizeof(s));
  ZvPutOwnSender(p, own);
  return 1;
}

// 110601 -> 640103 by the contact's link mode, without the server-relay
// flag. Only a direct package is left for the encoder; the others went
// their own way, and the encoder drops its entry.
int32_t PackC2C_IMPKeepAlive(CVcoHello& hello, const uint8_t* pData, THelSendEntry& e, int32_t&) {
  if (!pData) return 0;
  LinkChunkRecord c;
  if (!ZvGetContactChunk(PkgU16(pData, 0), PkgU64(pData, 8), c)) return 0;
  // The keep-alive kind makes PeerRoute ignore the contact's server-relay flag and lets mode -1 go
  // to the public address.
  EZvPeerRoute route = PeerRoute(c, EZvPeerKind::IMPKeepAlive);
  switch (route) {
    case EZvPeerRoute::Fail:
      return 0;
    case EZvPeerRoute::ServerRelay:
      PackC2S2C_IMPKeepAlive(hello, pData, e, c);
      return 0;
    case EZvPeerRoute::RelayPeers:
      // The form may be null when no relay road exists for the code. Its result is not looked at:
      // unlike a chat, a keep-alive that fails here is reported to nobody.
      if (TZvRelayPeerFormFn fn = ZvRelayPeerForm(zvwire::C2C_IMPKeepAlive)) fn(hello, pData, e, c);
      return 0;
    default:
      break;
  }
  // A contact whose address the server has not listed again (after its
  // restart) has none to keep alive: sendto() would refuse the zeros.
  const bool lan = route == EZvPeerRoute::Lan;
  // Only the address pair of the chosen route counts. A contact with a public address but no LAN
  // port is still refused on the Lan route and accepted on the Public one.
  if ((lan ? c.ui32LanIP : c.ui32PublicIP) == 0 || (lan ? c.ui16LanPort : c.ui16PublicPort) == 0) return 0;
  uint8_t* p = TakePlain(e);
  if (!p) return 0;
  e.ui32PlainBodySize = 12;
  SetDestination(e, c, route);
  ZvBuildIMPKeepAlive(c, VekorNextPackageSeqNo(), 0, 0, p);
  return 1;
}

// 110602 -> 640103, always through the server relay.
int32_t PackC2C_IMPKeepAliveSrvRelay(CVcoHello& hello, const uint8_t* pData, THelSendEntry& e, int32_t&) {
  if (!pData) return 0;
  LinkChunkRecord c;
  if (!ZvGetContactChunk(PkgU16(pData, 0), PkgU64(pData, 8), c)) return 0;
  // The relay form does the whole job, so the return is 0 even when it succeeded; a 1 would make
  // the encoder treat the entry as a package to send.
  PackC2S2C_IMPKeepAliveSrvRelay(hello, pData, e, c);
  return 0;
}

// 110610 -> 640105 and 110611 -> 640106: always to the contact's LAN address.
int32_t PackC2C_LanCheck(CVcoHello&, const uint8_t* pData, THelSendEntry& e, int32_t&) {
  // Serves check and reply alike: the wire code already set in the entry is the only difference
  // between them. The link mode is not asked, as the check goes to the LAN address in every mode.
  if (!pData) return 0;
  LinkChunkRecord c;
  if (!ZvGetContactChunk(PkgU16(pData, 0), PkgU64(pData, 8), c)) return 0;
  // A record read back from the disk knows no address until the server's
  // list comes: there is no LAN address to check yet.
  if (c.ui32LanIP == 0 || c.ui16LanPort == 0) return 0;
  uint8_t* p = TakePlain(e);
  if (!p) return 0;
  TZvOwnPeer own = OwnPeer();
  // Drawn once and written twice, because head and sub-header must carry the same sequence number.
  uint32_t seq = VekorNextPackageSeqNo();
  e.ui32PlainBodySize = 0;
  SetDestination(e, c, EZvPeerRoute::Lan);
  ZvPutContactHead(p, e.ui32WireCode, 0, c.ui32PeerTag, c.ServiceClass, c.ZVID, seq, 60);
  PutSub60(p, own, e.ui32WireCode, seq, c.ServiceClass, c.ZVID, own.ui16SrvCls, own.ui64ZVID, 0);
  ZvPutOwnSender(p, own);
  return 1;
}
int32_t PackC2C_IMPCheck4Local(CVcoHello& h, const uint8_t* d, THelSendEntry& e, int32_t& s) {
  return PackC2C_LanCheck(h, d, e, s);
}
int32_t PackC2C_IMPReply4Local(CVcoHello& h, const uint8_t* d, THelSendEntry& e, int32_t& s) {
  return PackC2C_LanCheck(h, d, e, s);
}

// 111400, 111402, 111403 -> 640202, 640204, 640205, to the address in the
// payload. The encapsulation has no form for them, so they never leave.
int32_t PackUriTask(const uint8_t* pData, THelSendEntry& e, uint32_t bodyLen,
                    void (*body)(const uint8_t* data, uint8_t* b)) {
  // Common frame of the three packers: address from payload bytes 0-5, a 44-byte sub-header, then
  // the callback fills the body. The callback gets the whole payload, and its own fields start at
  // offset 7. It must stay within bodyLen, which is also the length announced in the sub-header.
  if (!pData) return 0;
  uint8_t* p = TakePlain(e);
  if (!p) return 0;
  TZvOwnPeer own = OwnPeer();
  uint32_t seq = VekorNextPackageSeqNo();
  e.ui32PlainBodySize = bodyLen;
  e.ui32PeerIP = PkgU32(pData, 0);
  e.ui16PeerPort = PkgU16(pData, 4);
  ZvPutContactHead(p, e.ui32WireCode, e.ui16SizeClass, 0, 0, 0, seq, 44);
  UriSubHeader44 s{};
  s.ui16BodyLen = static_cast<uint16_t>(bodyLen);
  s.ui32WireCode = e.ui32WireCode;
  s.ui32SeqNo = seq;
  s.ui32DeviceWord1 = own.ui32DeviceWord1;
  s.ui32DeviceWord2 = own.ui32DeviceWord2;
  std::memcpy(p + c_ui32HeadSize, &s, sizeof(s));
  body(pData, p + c_ui32PlainBodyAt);
  ZvPutOwnSender(p, own);
  return 1;
}
int32_t PackC2C_ReqUriTask(CVcoHello&, const uint8_t* pData, THelSendEntry& e, int32_t& bSendHere) {
  bSendHere = 1;
  // The four copies fill the body without a gap: 16 + 4 + 4 + 4 = 28.
  return PackUriTask(pData, e, 28, [](const uint8_t* d, uint8_t* b) {
    std::memcpy(b, d + 7, 16);
    std::memcpy(b + 16, d + 24, 4);
    std::memcpy(b + 20, d + 28, 4);
    std::memcpy(b + 24, d + 32, 4);
  });
}
int32_t PackC2C_EndUriTask(CVcoHello&, const uint8_t*, THelSendEntry&, int32_t& bSendHere) {
  bSendHere = 1;
  return 0;  // builds nothing
}
int32_t PackC2C_Event(CVcoHello&, const uint8_t* pData, THelSendEntry& e, int32_t& bSendHere) {
  bSendHere = 1;
  return PackUriTask(pData, e, 28, [](const uint8_t* d, uint8_t* b) {
    std::memcpy(b, d + 7, 18);
    std::memcpy(b + 20, d + 28, 4);
    b[24] = d[32];
    b[25] = d[33];
  });
}
int32_t PackC2C_SendSegment(CVcoHello&, const uint8_t* pData, THelSendEntry& e, int32_t& bSendHere) {
  bSendHere = 1;
  // The last copy sets the length: it starts at 48 and takes 1024 bytes, so the body ends at 1072.
  return PackUriTask(pData, e, 1072, [](const uint8_t* d, uint8_t* b) {
    std::memcpy(b, d + 7, 16);
    std::memcpy(b + 16, d + 24, 4);
    std::memcpy(b + 20, d + 28, 2);
    b[22] = d[30];
    std::memcpy(b + 24, d + 32, 24);
    std::memcpy(b + 48, d + 56, 1024);
  });
}

// Chat (130100-130102) and presence (111702-111705) to the contact of the
// payload, by `PeerRoute`.
int32_t PackContactMessage(CVcoHello& hello, const uint8_t* pData, THelSendEntry& e, int32_t& bSendHere) {
  // The return value and bSendHere speak together. 1 with bSendHere 1 leaves a finished plain
  // package in the entry for the encoder; 1 with bSendHere 0 means a relay form had charge of it;
  // 0 means there is nothing to send.
  bSendHere = 1;
  if (!pData) return 0;
  uint32_t code = e.ui32WireCode;
  // Chat data has the contact's class at 0 and id at 8. Presence data has the own account there
  // and the contact 16 bytes later, at 16 and 24.
  size_t at = IsChat(code) ? 0 : 16;  // presence: the own account first
  LinkChunkRecord c;
  // A chat that cannot go is told, never taken for sent.
  if (!g_pZvActEnvConfig || g_pZvActEnvConfig->bSignedOut) {
    ZvChatRefused(code, pData, "no account is signed in");
    return 0;
  }
  if (!ZvGetContactChunk(PkgU16(pData, at), PkgU64(pData, at + 8), c)) {
    ZvChatRefused(code, pData, "no such contact");
    return 0;
  }
  EZvPeerRoute route = PeerRoute(c, EZvPeerKind::ChatOrPresence);
  // Every road's form draws the chat's own number first.
  const uint32_t chatSeq = IsChat(code) ? VekorPeekNextPackageSeqNo() : 0;
  auto underWay = [&] { ZvChatUnderWay(chatSeq, c.ServiceClass, c.ZVID, ZvChatRoadBit(route)); };
  // A package that goes nowhere for want of blocks must not pass for sent.
  const TZvPoolShortage shortage;
  // True only when a pool really ran short, in which case the refusal has been told and the caller
  // returns 0. A negative pool number means that the form failed for some other reason.
  auto refused = [&] {
    int pool = shortage.Pool();
    if (pool < 0) return false;
    ZvPackRefusedForBlocks(code, pool, pData, c);
    return true;
  };
  switch (route) {
    case EZvPeerRoute::Fail:
      ZvChatRefused(code, pData, "the contact has no road yet");
      return 0;
    case EZvPeerRoute::ServerRelay:
      // Cleared before the form is looked up, so on this road the encoder never sends the entry
      // itself, with or without a form.
      bSendHere = 0;
      if (TZvServerRelayFormFn fn = ServerRelayForm(code)) {
        if (fn(hello, pData, e, c))
          underWay();
        else if (refused())
          return 0;
      }
      return 1;
    case EZvPeerRoute::RelayPeers:
      if (TZvRelayPeerFormFn fn = ZvRelayPeerForm(code)) {
        // Cleared only once a form is found; without one the message is refused below and 0 is
        // returned.
        bSendHere = 0;
        if (fn(hello, pData, e, c))
          underWay();
        else if (refused())
          return 0;
        return 1;
      }
      ZvChatRefused(code, pData, "no relay road for it");
      return 0;
    default:
      break;
  }
  // The block is taken by the entry's size class, but ZvBuildPeerMessage writes by the code. A
  // long chat ends at 212 + 1032 = 1244, so a block of a smaller class could be overrun if the two
  // disagreed.
  if (ClassOfPeerCode(code) != e.ui16SizeClass) return 0;
  uint8_t* p = TakePlain(e);
  if (!p) {
    // The result does not matter here: the call is made for its report, and 0 is returned either
    // way.
    refused();
    return 0;
  }
  SetDestination(e, c, route);
  e.ui32PlainBodySize = ZvBuildPeerMessage(code, pData, c, VekorNextPackageSeqNo(), false, p);
  underWay();
  return 1;
}

// --- Unpackers of the plain kinds ------------------------------------

// The package's readable bytes reach `need`, and its sub-header length
// (head 86) is within `limit`.
const uint8_t* PlainPackage(const THelRecvEntry& e, uint32_t need, uint16_t limit) {
  // The order of the tests counts: the head is read only after the length is known to reach
  // `need`, which the callers set beyond the 88 head bytes. `limit` is an upper bound and not the
  // expected length.
  const uint8_t* p = e.pPackage;
  if (!p || ZvRecvLength(e) < need || TZvClientHead(p, ZvRecvLength(e)).SubHeaderLen() > limit) return nullptr;
  return p;
}

// 1 when the LAN address the sender wrote into its sub-header is the one the datagram came from,
// so nothing on the way changed it. A sender that names port 4321 but arrives from port 6001 gives
// 0.
uint8_t DirectFlag(const uint8_t* p, const THelRecvEntry& e) {
  return PkgU32(p, 92) == e.ui32PeerIP && PkgU16(p, 96) == e.ui16PeerPort ? 1 : 0;
}

// The type must be the one the block was allocated with, since it travels along with the message.
// Callers do not touch the block after this.
void PostToLinker(uint32_t serviceNo, uint8_t* block, uint16_t type) {
  VekorPostMessage2(c_ui16SrvEnvironment, 2, 0, 0, serviceNo, block, 4, type);
}

void UnpackC2C_PeerKeepAliveRow(CVcoHello& h, uint32_t pass, const THelRecvEntry& e) {
  UnpackC2C_PeerKeepAlive(h, pass, e);
}

void UnpackC2C_IMPKeepAliveRow(CVcoHello& h, uint32_t pass, const THelRecvEntry& e) {
  // The trailing 0 marks the package as not relayed; the public function takes the flag so that it
  // can serve relayed ones too.
  UnpackC2C_IMPKeepAlive(h, pass, e, 0);
}

// 640105 -> 100015, 640106 -> 100016.
void UnpackC2C_LanCheck(CVcoHello&, uint32_t, const THelRecvEntry& e) {
  // The last byte read below is the end of the nickname, 136 + 12 = 148, which is exactly the 88
  // head bytes plus 60.
  const uint8_t* p = PlainPackage(e, c_ui32HeadSize + 60, 124);
  if (!p || !IsCurrentUser(PkgU16(p, 114), PkgU64(p, 116))) return;
  auto* block = static_cast<uint8_t*>(VekorAllocMem(1));
  if (!block) return;
  uint8_t* d = Data(block);
  // Layout of the posted block: sender at 0 and 8, address of arrival at 16 and 20, direct flag at
  // 22, the LAN address the sender claims at 24 and 28, nickname at 30. Both message numbers use
  // it.
  PkgPutU16(d, 0, PkgU16(p, 124));
  PkgPutU64(d, 8, PkgU64(p, 128));
  PkgPutU32(d, 16, e.ui32PeerIP);
  PkgPutU16(d, 20, e.ui16PeerPort);
  d[22] = DirectFlag(p, e);
  PkgPutU32(d, 24, PkgU32(p, 92));
  PkgPutU16(d, 28, PkgU16(p, 96));
  std::memcpy(d + 30, p + 136, 12);
  PostToLinker(
      e.ui32WireCode == zvwire::C2C_IMPCheck4Local ? zvmsg::RecvC2C_IMPCheck4Local : zvmsg::RecvC2C_IMPReply4Local,
      block, 1);
}
void UnpackC2C_IMPCheck4Local(CVcoHello& h, uint32_t pass, const THelRecvEntry& e) { UnpackC2C_LanCheck(h, pass, e); }
void UnpackC2C_IMPReply4Local(CVcoHello& h, uint32_t pass, const THelRecvEntry& e) { UnpackC2C_LanCheck(h, pass, e); }

// --- Unpackers of the encrypted kinds --------------------------------

// Opens a chat or presence package into plain (1644 bytes). False when it
// does not open to exactly its sizes, is for another account, comes from
// someone who is not a contact, or names another sender in its clear head
// than in its sub-header (the head's is the one the acknowledgement and the
// session check took).
bool OpenPeerMessage(const THelRecvEntry& e, uint32_t pass, uint8_t* plain, size_t cap) {
  uint32_t body = BodyOfPeerCode(e.ui32WireCode);
  if (!body) return false;
  // Sub-header and body must open to exactly 60 bytes and the body size of the code, so a short
  // chat passes only with 48 body bytes.
  TZvCipherLayout layout{false, 60, TZvCipherLayout::EncryptedBody, body};
  if (!ZvDecryptRecvPackage(e, pass, layout, plain, cap)) return false;
  uint16_t fromCls = PkgU16(plain, 124);
  uint64_t fromId = PkgU64(plain, 128);
  // Addressee and sender can be compared only now, because the sub-header they stand in was
  // encrypted until the line above succeeded.
  if (!IsCurrentUser(PkgU16(plain, 114), PkgU64(plain, 116))) return false;
  if (PkgU16(plain, 22) != fromCls || PkgU64(plain, 24) != fromId) return false;
  return IsContactAccount(fromCls, fromId);
}

}  // namespace

// --- Public -----------------------------------------------------------

EZvPeerRoute PeerRoute(const LinkChunkRecord& c, EZvPeerKind kind) {
  // The flag outranks the link mode, but only for chat and presence. With mode 0 and the flag set,
  // a chat goes by the server while a keep-alive still goes to the LAN address.
  if (kind == EZvPeerKind::ChatOrPresence && c.bViaServerRelay != 0) return EZvPeerRoute::ServerRelay;
  switch (c.nHandshakeType) {
    case -1:
      // With mode -1 a keep-alive may try the public address, while chat and presence have no road
      // yet and fail.
      return kind == EZvPeerKind::IMPKeepAlive ? EZvPeerRoute::Public : EZvPeerRoute::Fail;
    case 0:
      return EZvPeerRoute::Lan;
    case 1:
    case 3:
      return EZvPeerRoute::Public;
    case 2:
      return EZvPeerRoute::RelayPeers;
    case 4:
      return EZvPeerRoute::ServerRelay;
    default:
      return EZvPeerRoute::Fail;
  }
}

uint32_t ZvChatTextSize(uint32_t code) {
  switch (code) {
    case zvwire::C2C_ShortMsg:
      return 40;
    case zvwire::C2C_MiddleMsg:
      return 220;
    case zvwire::C2C_LongMsg:
      return 1024;
    default:
      return 0;
  }
}

void ZvPutChatTextRegion(uint32_t code, const uint8_t* text, uint8_t* region) {
  // The region must have room for 1024 bytes whatever the code is. Clearing it first pads shorter
  // texts with zeros, and an unknown code leaves it all zero.
  std::memset(region, 0, 1024);
  if (code == zvwire::C2C_ShortMsg)
    PutPlainTextRecord40(text, region);
  else if (uint32_t n = ZvChatTextSize(code))
    std::memcpy(region, text, n);
}

// VCO class that receives a contact's presence of this kind; 0 means that none does and the
// package is dropped. Where both tables know a kind, this one is the own class plus 1, such as 21
// and 20 for kind 1. Kinds 2 and 3 map to 25 and 23, so the class cannot be computed from the
// kind.
uint16_t ZvLinkPresenceClass(uint16_t kind) {
  switch (kind) {
    case 1: return 21;
    case 2: return 25;
    case 3: return 23;
    case 4: return 27;
    case 9: return 35;
    case 50: return 43;
    case 51: return 49;
    default: return 0;
  }
}

// Counterpart for requests about the own account. It knows more kinds than the table above: kind 5
// gives 28 here and 0 there.
uint16_t ZvMyPresenceClass(uint16_t kind) {
  switch (kind) {
    case 1: return 20;
    case 2: return 24;
    case 3: return 22;
    case 4: return 26;
    case 5: return 28;
    case 8: return 32;
    case 9: return 34;
    case 10: return 36;
    case 13: return 38;
    case 16: return 40;
    case 18: return 44;
    case 21: return 46;
    case 23: return 50;
    case 24: return 52;
    case 25: return 54;
    case 26: return 56;
    case 50: return 42;
    case 51: return 48;
    default: return 0;
  }
}

// Snapshot of the own account and device taken anew for each package. Without a signed-in document
// or a device, the fields concerned keep the defaults of TZvOwnPeer and the package is still
// built.
TZvOwnPeer OwnPeer() {
  TZvOwnPeer o;
  CurrentUserIdentity(o.ui16SrvCls, o.ui64ZVID);
  if (g_pZvActEnvConfig && g_pZvActEnvConfig->pUserDoc) {
    const TZvUserDoc* u = g_pZvActEnvConfig->pUserDoc;
    // At most 12 bytes and no terminator: "alice-has-a-long-nickname" becomes "alice-has-a-", so
    // readers must go by the field's size.
    std::memcpy(o.achNickname, u->strNickname.data(), u->strNickname.size() < 12 ? u->strNickname.size() : 12);
    o.ui16PhotoID = u->ui16MyPhotoID;
  }
  if (const TZvDevice* d = Device()) {
    o.ui32LanIP = d->ui32LocalIP;
    o.ui16LanPort = d->ui16LocalPort;
    o.ui32DeviceWord1 = d->ui32DeviceWord1;
    o.ui32DeviceWord2 = d->ui32DeviceWord2;
  }
  return o;
}

// Answers the received package r with its own session number, and names it in the body by
// repeating its words at 48 and 52. A package with sequence number 77 is acknowledged with 77 at
// offset 212, while the acknowledgement itself draws a new number.
uint32_t ZvBuildPeerAck(const uint8_t* r, uint16_t toCls, uint64_t toZvid, uint8_t* p) {
  TZvOwnPeer own = OwnPeer();
  ZvPutContactHead(p, zvwire::C2C_Ack, 0, PkgU32(r, 36), toCls, toZvid, VekorNextPackageSeqNo(), 20);
  PeerSubHeader20 s{};
  s.ui16BodyLen = 8;
  s.ui32LanIP = own.ui32LanIP;
  s.ui16LanPort = own.ui16LanPort;
  s.ui32DeviceWord1 = own.ui32DeviceWord1;
  s.ui32DeviceWord2 = own.ui32DeviceWord2;
  std::memcpy(p + c_ui32HeadSize, &s, sizeof(s));
  PkgPutU32(p, 212, PkgU32(r, 48));
  PkgPutU32(p, 216, PkgU32(r, 52));
  return 8;
}

// Fills p for the code and returns the body length; for a code that is neither chat nor presence
// it returns 0 and writes nothing. Relay forms can pass their own sequence number and sender
// choice.
uint32_t ZvBuildPeerMessage(uint32_t code, const uint8_t* d, const LinkChunkRecord& c, uint32_t seq,
                            bool bOwnSender, uint8_t* p) {
  uint32_t body = BodyOfPeerCode(code);
  if (!body) return 0;
  TZvOwnPeer own = OwnPeer();
  ZvPutContactHead(p, code, ClassOfPeerCode(code), c.ui32PeerTag, c.ServiceClass, c.ZVID, seq, 60);
  uint16_t fromCls = own.ui16SrvCls;
  uint64_t fromId = own.ui64ZVID;
  uint8_t* b = p + c_ui32PlainBodyAt;
  if (IsChat(code)) {
    // The text moves from 23 in the data to 8 in the body, which puts it at 220 of the package,
    // where UnpackC2C_Chat reads it.
    std::memcpy(b, d + 16, 6);
    b[7] = d[22];
    std::memcpy(b + 8, d + 23, ZvChatTextSize(code));
  } else {
    // Presence data opens with the account it speaks for, and that account becomes the
    // sub-header's sender unless bOwnSender is set. The clear head carries the own account in both
    // cases, and OpenPeerMessage refuses a package in which the two differ.
    if (!bOwnSender) {
      fromCls = PkgU16(d, 0);
      fromId = PkgU64(d, 8);
    }
    std::memcpy(b, d + 32, 2);
    std::memcpy(b + 4, d + 40, 8);
    if (code == zvwire::C2C_PrsnUpdated_SmallData) std::memcpy(b + 12, d + 48, 220);
    if (code == zvwire::C2C_PrsnUpdated_Data) std::memcpy(b + 12, d + 48, 1024);
  }
  PutSub60(p, own, code, seq, c.ServiceClass, c.ZVID, fromCls, fromId, static_cast<uint16_t>(body));
  ZvPutOwnSender(p, own);
  return body;
}

void ZvBuildIMPKeepAlive(const LinkChunkRecord& c, uint32_t seq, uint32_t body4, uint32_t body8, uint8_t* p) {
  TZvOwnPeer own = OwnPeer();
  ZvPutContactHead(p, zvwire::C2C_IMPKeepAlive, 0, c.ui32PeerTag, c.ServiceClass, c.ZVID, seq, 60);
  PutSub60(p, own, zvwire::C2C_IMPKeepAlive, seq, c.ServiceClass, c.ZVID, own.ui16SrvCls, own.ui64ZVID, 12);
  // The body is built at 212, but a plain package travels without the gap behind its sub-header.
  // The receiver therefore finds these three fields at 148, 152 and 156, since 88 + 60 = 148.
  PkgPutU16(p, 212, own.ui16PhotoID);
  PkgPutU32(p, 216, body4);
  PkgPutU32(p, 220, body8);
  ZvPutOwnSender(p, own);
}

void UnpackC2C_PeerKeepAlive(CVcoHello&, uint32_t, const THelRecvEntry& e) {
  const uint8_t* p = PlainPackage(e, c_ui32HeadSize + 20, 108);
  if (!p) return;
  auto* block = static_cast<uint8_t*>(VekorAllocMem(1));
  if (!block) return;
  uint8_t* d = Data(block);
  PkgPutU32(d, 0, e.ui32PeerIP);
  PkgPutU16(d, 4, e.ui16PeerPort);
  d[6] = DirectFlag(p, e);
  PkgPutU32(d, 8, PkgU32(p, 92));
  PkgPutU16(d, 12, PkgU16(p, 96));
  PostToLinker(zvmsg::RecvC2C_PeerKeepAlive, block, 1);
}

// bRelayed tells the receiver of the message which road the keep-alive came by. The block differs
// from that of the LAN check: the direct flag is a 32-bit word at 24, so the fields behind it lie
// further back.
void UnpackC2C_IMPKeepAlive(CVcoHello&, uint32_t, const THelRecvEntry& e, uint32_t bRelayed) {
  // The body (12 bytes) lies right behind the 60-byte sub-header.
  const uint8_t* p = PlainPackage(e, c_ui32HeadSize + 60 + 12, 124);
  if (!p || !IsCurrentUser(PkgU16(p, 114), PkgU64(p, 116))) return;
  auto* block = static_cast<uint8_t*>(VekorAllocMem(2));
  if (!block) return;
  uint8_t* d = Data(block);
  PkgPutU16(d, 0, PkgU16(p, 124));
  PkgPutU64(d, 8, PkgU64(p, 128));
  PkgPutU32(d, 16, e.ui32PeerIP);
  PkgPutU16(d, 20, e.ui16PeerPort);
  PkgPutU32(d, 24, DirectFlag(p, e));
  PkgPutU32(d, 28, bRelayed ? 1 : 0);
  PkgPutU32(d, 32, PkgU32(p, 92));
  PkgPutU16(d, 36, PkgU16(p, 96));
  std::memcpy(d + 38, p + 136, 12);
  PkgPutU16(d, 50, PkgU16(p, 148));
  PkgPutU32(d, 52, PkgU32(p, 152));
  PkgPutU32(d, 56, PkgU32(p, 156));
  PkgPutU32(d, 60, PkgU32(p, 80));
  PostToLinker(zvmsg::RecvC2C_IMPKeepAlive, block, 2);
}

// Takes the codes of the URI tasks and ignores them: nothing is read or posted.
void UnpackC2C_UriTask(CVcoHello&, uint32_t, const THelRecvEntry&) {}

void UnpackC2C_Chat(CVcoHello&, uint32_t pass, const THelRecvEntry& e) {
  if (!IsChat(e.ui32WireCode)) return;
  uint8_t plain[c_nOpenedSize];
  if (!OpenPeerMessage(e, pass, plain, sizeof(plain))) return;
  // Its copies come by every road it was sent on, and again by each
  // road's resends: shown once.
  if (ZvChatSeenBefore(e.ui32WireCode, plain)) return;
  auto* block = static_cast<uint8_t*>(VekorAllocMem(7));
  if (!block) {
    // The chat passed the duplicate check but cannot be delivered for want of a block, so its
    // ticket is reported as dropped.
    ZvChatDropped(ZvChatLastTicket());
    return;
  }
  uint8_t* d = Data(block);
  PkgPutU16(d, 0, PkgU16(plain, 124));
  PkgPutU64(d, 8, PkgU64(plain, 128));
  // Seven bytes in one copy, the six-byte field and the byte behind it; the one-byte field at 219
  // follows separately.
  std::memcpy(d + 16, plain + 212, 7);
  d[23] = plain[219];
  ZvPutChatTextRegion(e.ui32WireCode, plain + 220, d + 24);
  // Has to come before the post, after which the block is no longer this function's to read.
  ZvChatTakenBlock(ZvChatLastTicket(), d);
  // Short and middle chats are posted as long ones too. That works because the text region always
  // has the full 1024 bytes, padded with zeros.
  VekorPostMessage2(c_ui16SrvEnvironment, 3, 0, 0, zvmsg::RecvC2C_LongMsg, block, 4, 7);
}

void UnpackC2C_Presence(CVcoHello&, uint32_t pass, const THelRecvEntry& e) {
  uint32_t code = e.ui32WireCode;
  if (!IsPresence(code)) return;
  uint8_t plain[c_nOpenedSize];
  if (!OpenPeerMessage(e, pass, plain, sizeof(plain))) return;
  uint16_t kind = PkgU16(plain, 212);
  // A request asks for the own presence and goes by the own table; an update tells about the
  // contact and goes by the link table. Kind 3 leads to class 22 for a request and 23 for an
  // update.
  uint16_t vcoClass = code == zvwire::C2C_PrsnRequest_Data ? ZvMyPresenceClass(kind) : ZvLinkPresenceClass(kind);
  if (!vcoClass) return;
  // The block type follows the data behind offset 32: 220 bytes for small data, 1024 for full
  // data, none for the other two codes.
  uint16_t type = code == zvwire::C2C_PrsnUpdated_SmallData ? 5 : code == zvwire::C2C_PrsnUpdated_Data ? 7 : 1;
  auto* block = static_cast<uint8_t*>(VekorAllocMem(type));
  if (!block) return;
  uint8_t* d = Data(block);
  uint16_t fromCls = PkgU16(plain, 124);
  uint64_t fromId = PkgU64(plain, 128);
  PkgPutU16(d, 0, fromCls);
  PkgPutU64(d, 8, fromId);
  PkgPutU16(d, 16, kind);
  std::memcpy(d + 24, plain + 216, 8);
  if (code == zvwire::C2C_PrsnUpdated_SmallData) std::memcpy(d + 32, plain + 224, 220);
  if (code == zvwire::C2C_PrsnUpdated_Data) std::memcpy(d + 32, plain + 224, 1024);
  if (code == zvwire::C2C_PrsnRequest_Data) {
    uint16_t ownCls;
    uint64_t ownId;
    CurrentUserIdentity(ownCls, ownId);
    // A request is addressed to the VCO of the own account; the contact who asked stands only in
    // the block, at 0 and 8.
    VekorPostMessage2(c_ui16SrvMyPresence, vcoClass, ownCls, ownId, zvmsg::RecvC2C_PrsnRequest_Data_FromHelVco, block,
                      4, type);
    return;
  }
  uint32_t serviceNo = code == zvwire::C2C_PrsnUpdated_DateTime    ? zvmsg::RecvC2C_PrsnUpdated_DateTime_FromHelVco
                       : code == zvwire::C2C_PrsnUpdated_SmallData ? zvmsg::RecvC2C_PrsnUpdated_SmallData_FromHelVco
                                                                   : zvmsg::RecvC2C_PrsnUpdated_Data_FromHelVco;
  // An update is addressed by the sender, so it reaches the presence VCO of that very contact.
  VekorPostMessage2(c_ui16SrvLinkPresence, vcoClass, fromCls, fromId, serviceNo, block, 4, type);
}

namespace {

// Seven service numbers share PackContactMessage, which tells them apart by the wire code in the
// entry. A number added here also needs its encoder row, as code and size class come from there.
constexpr TZvPackerRow kPackers[] = {
    {zvsrvno::SendC2C_PeerKeepAlive_FromLocVco, &PackC2C_PeerKeepAlive},
    {zvsrvno::SendC2C_IMPKeepAlive_FromLocVco, &PackC2C_IMPKeepAlive},
    {zvsrvno::SendC2C_IMPKeepAliveSrvRelay_FromLocVco, &PackC2C_IMPKeepAliveSrvRelay},
    {zvsrvno::SendC2C_IMPCheck4Local_FromLocVco, &PackC2C_IMPCheck4Local},
    {zvsrvno::SendC2C_IMPReply4Local_FromLocVco, &PackC2C_IMPReply4Local},
    {zvsrvno::SendC2C_ReqUriTask_FromUrlVco, &PackC2C_ReqUriTask},
    {zvsrvno::SendC2C_EndUriTask_FromUrlVco, &PackC2C_EndUriTask},
    {zvsrvno::SendC2C_Event_FromUrlVco, &PackC2C_Event},
    {zvsrvno::SendC2C_SendSegment_FromUrlVco, &PackC2C_SendSegment},
    {zvsrvno::SendC2C_PrsnUpdated_DateTime_FromMyPrsnVco, &PackContactMessage},
    {zvsrvno::SendC2C_PrsnUpdated_SmallData_FromMyPrsnVco, &PackContactMessage},
    {zvsrvno::SendC2C_PrsnUpdated_Data_FromMyPrsnVco, &PackContactMessage},
    {zvsrvno::SendC2C_PrsnRequest_Data_FromLkPrsnVco, &PackContactMessage},
    {zvsrvno::SendC2C_ShortMsg_FromChatDlgVco, &PackContactMessage},
    {zvsrvno::SendC2C_MiddleMsg_FromChatDlgVco, &PackContactMessage},
    {zvsrvno::SendC2C_LongMsg_FromChatDlgVco, &PackContactMessage},
};
// The codes of one group can share a function because it reads the code from the received entry.
constexpr TZvUnpackerRow kUnpackers[] = {
    {zvwire::C2C_PeerKeepAlive, &UnpackC2C_PeerKeepAliveRow},
    {zvwire::C2C_IMPKeepAlive, &UnpackC2C_IMPKeepAliveRow},
    {zvwire::C2C_IMPCheck4Local, &UnpackC2C_IMPCheck4Local},
    {zvwire::C2C_IMPReply4Local, &UnpackC2C_IMPReply4Local},
    {zvwire::C2C_ReqUriTask, &UnpackC2C_UriTask},
    {zvwire::C2C_EndUriTask, &UnpackC2C_UriTask},
    {zvwire::C2C_Event, &UnpackC2C_UriTask},
    {zvwire::C2C_SendSegment, &UnpackC2C_UriTask},
    {zvwire::C2C_ShortMsg, &UnpackC2C_Chat},
    {zvwire::C2C_MiddleMsg, &UnpackC2C_Chat},
    {zvwire::C2C_LongMsg, &UnpackC2C_Chat},
    {zvwire::C2C_PrsnUpdated_DateTime, &UnpackC2C_Presence},
    {zvwire::C2C_PrsnUpdated_SmallData, &UnpackC2C_Presence},
    {zvwire::C2C_PrsnUpdated_Data, &UnpackC2C_Presence},
    {zvwire::C2C_PrsnRequest_Data, &UnpackC2C_Presence},
};

}  // namespace


}  // namespace zv

const TZvFamilyRows c_ZvPeerRows = {zv::kPackers, zv::kUnpackers};
