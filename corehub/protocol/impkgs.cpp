// The IM server's packages (wire codes 630xxx): the tunnel request and the
// relay peers request; the tunnel notice and reply, which each send a peer
// keep-alive to the address learned; the relay slots of this device and of
// contacts; the results of packages handed to the server relay; and the
// notices of messages contacts left with the server for the message box.
// The server acknowledgement 630403 and the unpacker of 630401 are with the
// acknowledgements (acks.cpp).
#include <cstring>
#include <iterator>

#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/api/link_exports.h"
#include "corehub/protocol/chatkeys.h"
#include "corehub/protocol/codetables.h"
#include "corehub/protocol/families.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/redowatch.h"
#include "corehub/protocol/serverpkgs.h"
#include "corehub/protocol/udptables.h"
#include "corehub/protocol/udpthreads.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/digests.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "platform/clock.h"

namespace {

using zv::EZvHeadAccount;
using zv::EZvHeadSession;
using zv::EZvReplyKey;
using zv::EZvServerKind;
using zv::EZvTarget;
using zv::TZvCopy;
using zv::TZvReplyRow;
using zv::TZvRequestRow;
using zv::TZvServerForm;

uint32_t NowC() { return static_cast<uint32_t>(plat::TimeNow()); }

// --- Requests ---------------------------------------------------------

// 630301: the contact's session number, peer words and account after the
// own account.
constexpr TZvCopy kTunnelRequest[] = {{0, 224, 4}, {4, 228, 4}, {8, 232, 4}, {12, 236, 4}, {16, 240, 2}, {24, 244, 8}};
void FinishTunnelRequest(uint8_t* p, const uint8_t*) {
  uint16_t srvCls;
  uint64_t zvid;
  zv::CurrentUserIdentity(srvCls, zvid);
  PkgPutU16(p, 212, srvCls);
  PkgPutU64(p, 216, zvid);
}
// 630601: three relay slots {u32, u16, u32}.
constexpr TZvCopy kRelayPeersRequest[] = {{0, 212, 4},  {4, 216, 2},  {8, 220, 4},  {12, 224, 4}, {16, 228, 2},
                                          {20, 232, 4}, {24, 236, 4}, {28, 240, 2}, {32, 244, 4}};

const TZvRequestRow kRequests[] = {
    {zvwire::C2S_RequestTunnel, EZvHeadSession::Session, true, EZvHeadAccount::None, 36, false, 40, true,
     kTunnelRequest, std::size(kTunnelRequest), &FinishTunnelRequest},
    {zvwire::C2S_RequestRelayPeers, EZvHeadSession::Session, true, EZvHeadAccount::SignedIn, 44, false, 36, true,
     kRelayPeersRequest, std::size(kRelayPeersRequest), nullptr},
};

int32_t PackImRequest(CVcoHello&, const uint8_t* pData, THelSendEntry& entry, int32_t&) {
  const TZvRequestRow* row = zv::FindRequestRow(kRequests, std::size(kRequests), entry.ui32WireCode);
  return row ? zv::PackServerRequest(*row, pData, entry) : 0;
}

// --- Relay slots and results ------------------------------------------

constexpr TZvCopy kContactRelaySlots[] = {{212, 0, 2},  {216, 8, 8},  {224, 16, 4}, {228, 20, 2}, {232, 24, 4},
                                          {236, 28, 4}, {240, 32, 2}, {244, 36, 4}, {248, 40, 4}, {252, 44, 2},
                                          {256, 48, 4}};
constexpr TZvCopy kOwnRelaySlots[] = {{216, 0, 4},  {220, 4, 2},  {224, 8, 4},  {228, 12, 4}, {232, 16, 2},
                                      {236, 20, 4}, {240, 24, 4}, {244, 28, 2}, {248, 32, 4}};
constexpr TZvCopy kRelayValue[] = {{212, 0, 2}, {216, 8, 8}, {224, 16, 4}};

constexpr auto S36 = EZvServerKind::S36;
constexpr auto Linker = EZvTarget::LocalLinker;

const TZvReplyRow kReplies[] = {
    {zvwire::S2C_ImLinkRelayPeers, {S36, false, 48}, EZvReplyKey::None, zvmsg::S2C_LinkRelayPeers, Linker, 2, 52,
     kContactRelaySlots, std::size(kContactRelaySlots), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_ImMyRelayPeers, {S36, false, 40}, EZvReplyKey::Head36, zvmsg::S2C_MyRelayPeers, Linker, 1, 36,
     kOwnRelaySlots, std::size(kOwnRelaySlots), nullptr, nullptr, nullptr, false},
    {zvwire::S2C_RequestRelayPeers_Reply, {S36, false, 4}, EZvReplyKey::Head36, 0, EZvTarget::None, 0, 0, nullptr, 0,
     nullptr, nullptr, nullptr, false},
    {zvwire::S2C_ImRelay2LinkValue, {S36, false, 16}, EZvReplyKey::None, zvmsg::S2C_Relay2LinkValue, Linker, 1, 20,
     kRelayValue, std::size(kRelayValue), nullptr, nullptr, nullptr, false},
};

void UnpackImReply(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry) {
  if (const TZvReplyRow* row = zv::FindReplyRow(kReplies, std::size(kReplies), entry.ui32WireCode))
    zv::UnpackServerReply(*row, hello, ui32Passphrase, entry);
}

// The resend entry a relay result answers, with its key; null when none.
CHelVcoRedoUdpPkgNode* AnsweredWrapper(uint32_t ui32Passphrase, const THelRecvEntry& entry, uint8_t* key) {
  uint8_t plain[zv::c_nOpenedSize];
  if (!zv::OpenServerPackage(entry, ui32Passphrase, {S36, false, 4}, plain) || !g_phtRedoUdpPkg) return nullptr;
  ZvMakeResendKey(entry.ui32PeerIP, entry.ui16PeerPort, PkgU32(plain, 36), PkgU32(plain, 212), 0, key);
  return g_phtRedoUdpPkg->Lookup(key);
}

// 630709: the server relay could not deliver a package. A chat among them
// (the server-relay wrapper 630701-630704 that carries it, which is what
// waits under the answer's key) is reported to the user before its resend
// entry goes; when the report cannot be made the entry stays, and its
// resends or their end tell.
void UnpackRelayFailure(CVcoHello&, uint32_t ui32Passphrase, const THelRecvEntry& entry) {
  uint8_t key[c_ui32ResendKeyLen];
  CHelVcoRedoUdpPkgNode* node = AnsweredWrapper(ui32Passphrase, entry, key);
  if (!node) return;
  if (const THelSendEntry* sent = node->pSendEntry)
    if (!CWatchTimeOut4RedoThread::PostChatFailureOf(*sent)) return;
  g_phtRedoUdpPkg->Remove(key);
}

// 630710, 630711: the server relay passed the package on, now or before:
// this road's end for its sender. The server delivers it again until the
// contact's client acknowledges the delivery; whether the contact showed
// it, no answer on this road says.
void UnpackRelayPassedOn(CVcoHello&, uint32_t ui32Passphrase, const THelRecvEntry& entry) {
  uint8_t key[c_ui32ResendKeyLen];
  CHelVcoRedoUdpPkgNode* node = AnsweredWrapper(ui32Passphrase, entry, key);
  if (!node) return;
  if (const THelSendEntry* sent = node->pSendEntry) zv::ZvChatArrived(zv::ZvChatSeqOf(*sent), true);
  g_phtRedoUdpPkg->Remove(key);
}

// --- Message-box notices ----------------------------------------------

// Body: 212 the sender's session number, 220 its public IPv4, 224 port,
// 226 not-behind-NAT flag, 228 service class, 232 account number, 240 the
// time stamp, 247 the system flag, 250 the message.
void UnpackMsgBoxNotice(CVcoHello&, uint32_t ui32Passphrase, const THelRecvEntry& entry) {
  uint32_t code = entry.ui32WireCode;
  uint16_t textLen = (code == zvwire::S2C_MsgBoxNotice220 || code == zvwire::S2C_MsgBoxNotice220B) ? 220
                     : (code == zvwire::S2C_MsgBoxNotice40 || code == zvwire::S2C_MsgBoxNotice40B) ? 40
                                                                                                   : 1024;
  uint8_t plain[zv::c_nOpenedSize];
  if (!zv::OpenServerPackage(entry, ui32Passphrase, {S36, false, static_cast<uint16_t>(38 + textLen)}, plain))
    return;
  uint16_t srvCls = PkgU16(plain, 228);
  uint64_t zvid = PkgU64(plain, 232);
  int32_t index = ILink_GetLinkActResIndexBySrvClsZVID(srvCls, zvid);
  if (index < 0) {
    if (!ILink_AddLinkActRes(srvCls, zvid, 0, "", "", 0, 255, "")) return;
    index = ILink_GetLinkActResIndexBySrvClsZVID(srvCls, zvid);
    if (index < 0) return;
  }
  LinkChunkRecord c;
  if (!ILink_GetChunk(index, &c)) return;
  uint32_t ip = PkgU32(plain, 220);
  uint16_t port = PkgU16(plain, 224);
  uint32_t now = NowC();
  if (ip != 0 && port != 0) {
    c.bLinkReported = 1;
    c.ui32PublicIP = ip;
    c.ui16PublicPort = port;
    c.bSameAddr = plain[226];
    c.ui32PeerTag = PkgU32(plain, 212);
    c.tmLastHeard = now;
    if (c.tmFirstHeard == 0) c.tmFirstHeard = now;
  } else {
    c.bLinkReported = 0;
    c.tmLastHeard = 0;
    c.tmFirstHeard = 0;
  }
  ILink_SetChunk(index, &c);

  auto* block = static_cast<uint8_t*>(VekorAllocMem(7));
  if (!block) return;
  uint8_t* data = block + c_ui32VekorMsgHeadSize;
  PkgPutU16(data, 0, srvCls);
  PkgPutU64(data, 8, zvid);
  std::memcpy(data + 16, plain + 240, 7);
  data[23] = plain[247];
  if (textLen == 40)
    zv::PutPlainTextRecord40(plain + 250, data + 24);
  else
    std::memcpy(data + 24, plain + 250, textLen);
  zv::PostToTarget(EZvTarget::MessageBox, zvmsg::S2C_LoginMasterAct_LongMsg, block, 1048, 7);
}

// --- Tunnels ----------------------------------------------------------

// The peer keep-alive 640103 a tunnel step sends to the other side, as a
// ready send entry with its plain package; null when a block is missing.
struct TTunnelPeer {
  uint16_t ui16SrvCls;
  uint64_t ui64ZVID;
  uint32_t ui32SessionNo;  // as the contact's record held it
  uint32_t ui32PeerWord1, ui32PeerWord2;
  uint32_t ui32IP;
  uint16_t ui16Port;
  uint8_t bNotBehindNat;
};

THelSendEntry* BuildTunnelKeepAlive(const TTunnelPeer& peer) {
  auto* se = static_cast<THelSendEntry*>(g_pPools[10] ? g_pPools[10]->Alloc() : nullptr);
  if (!se) return nullptr;
  auto* p = static_cast<uint8_t*>(g_pPools[PlainPool(0)] ? g_pPools[PlainPool(0)]->Alloc() : nullptr);
  if (!p) {
    g_pPools[10]->Free(se);
    return nullptr;
  }
  uint32_t now = NowC();
  se->ui32WireCode = zvwire::C2C_IMPKeepAlive;
  se->pPackagePlain = p;
  se->ui16SizeClass = 0;
  se->ui32DeviceWord1 = peer.ui32PeerWord1;
  se->ui32DeviceWord2 = peer.ui32PeerWord2;
  se->ui32PlainBodySize = 0;
  se->ui32PeerIP = peer.ui32IP;
  se->ui16PeerPort = peer.ui16Port;
  se->bDirect = peer.bNotBehindNat ? 1 : 0;
  se->tmRecv = se->tmCreate = se->tmDue = now;

  uint16_t ownCls;
  uint64_t ownId;
  zv::CurrentUserIdentity(ownCls, ownId);
  uint32_t seq = VekorNextPackageSeqNo();
  VekorEncdecGUID32(p);
  PkgPutU16(p, 32, 252);
  PkgPutU32(p, 36, peer.ui32SessionNo);
  PkgPutU32(p, 44, zvwire::C2C_IMPKeepAlive);
  PkgPutU32(p, 48, seq);
  PkgPutU16(p, 68, peer.ui16SrvCls);
  PkgPutU64(p, 72, peer.ui64ZVID);
  PkgPutU16(p, 86, 60);
  if (const TZvDevice* d = zv::Device()) {
    PkgPutU32(p, 92, d->ui32LocalIP);
    PkgPutU16(p, 96, d->ui16LocalPort);
  }
  PkgPutU32(p, 100, zvwire::C2C_IMPKeepAlive);
  PkgPutU32(p, 104, seq);
  PkgPutU16(p, 114, peer.ui16SrvCls);
  PkgPutU64(p, 116, peer.ui64ZVID);
  PkgPutU16(p, 124, ownCls);
  PkgPutU64(p, 128, ownId);
  if (g_pZvActEnvConfig && g_pZvActEnvConfig->pUserDoc) {
    const std::string& nick = g_pZvActEnvConfig->pUserDoc->strNickname;
    std::memcpy(p + 136, nick.data(), nick.size() < 12 ? nick.size() : 12);
  }
  return se;
}

// The hello queue takes the entry, or it is freed; true when queued.
bool QueueReady(CVcoHello& hello, THelSendEntry* se) {
  THelMsgEntry node{zvwire::C2C_IMPKeepAlive, 0, nullptr, se, nullptr};
  if (hello.PutHelloMsgQueue(node)) return true;
  CVcoHello::FreeSendEntryPlain(se, 0);
  return false;
}

// 630302: a contact asks for a tunnel; the record learns where it is and
// a keep-alive goes there.
void UnpackTunnelNotice(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry) {
  uint8_t plain[zv::c_nOpenedSize];
  if (!zv::OpenServerPackage(entry, ui32Passphrase, {EZvServerKind::S24, true, 40}, plain)) return;
  uint16_t srvCls = PkgU16(plain, 220);
  uint64_t zvid = PkgU64(plain, 224);
  int32_t index = ILink_GetLinkActResIndexBySrvClsZVID(srvCls, zvid);
  LinkChunkRecord c;
  if (index < 0 || !ILink_GetChunk(index, &c)) return;
  TTunnelPeer peer{srvCls,         zvid,           c.ui32PeerTag,        PkgU32(plain, 212), PkgU32(plain, 216),
                   PkgU32(plain, 244), PkgU16(plain, 248), plain[250]};
  uint32_t now = NowC();
  c.nPeerState1 = 2;
  c.nPeerState2 = 2;
  c.nPeerCount1 = 0;
  c.nPeerCount2 = 0;
  c.bLinkReported = 1;
  c.ui32PeerDevWord1 = peer.ui32PeerWord1;
  c.ui32PeerDevWord2 = peer.ui32PeerWord2;
  c.ui32PeerTag = PkgU32(plain, 240);
  c.ui32PublicIP = peer.ui32IP;
  c.ui16PublicPort = peer.ui16Port;
  c.bSameAddr = peer.bNotBehindNat;
  c.tmLastHeard = now;
  if (c.tmFirstHeard == 0) c.tmFirstHeard = now;
  if (THelSendEntry* ka = BuildTunnelKeepAlive(peer))
    if (QueueReady(hello, ka)) c.tmLastKeepAlive = now;
  ILink_SetChunk(index, &c);
}

// 630303: the server tells the asker where the contact is. Without the
// blocks of the keep-alive the request keeps its resend entry, so the
// reply comes again.
void UnpackTunnelReply(CVcoHello& hello, uint32_t, const THelRecvEntry& entry) {
  uint8_t plain[zv::c_nOpenedSize];
  if (!zv::OpenServerPackage(entry, 0, {EZvServerKind::Plain, false, 31}, plain)) return;
  uint32_t session = zv::ReplySessionNo(plain, true);
  uint32_t seq = PkgU32(plain, 212);
  uint16_t srvCls = PkgU16(plain, 224);
  uint64_t zvid = PkgU64(plain, 228);
  int32_t index = ILink_GetLinkActResIndexBySrvClsZVID(srvCls, zvid);
  LinkChunkRecord c;
  if (index < 0 || !ILink_GetChunk(index, &c)) {
    zv::RemoveAnsweredRequest(entry, session, seq);
    return;
  }
  TTunnelPeer peer{srvCls,         zvid,           c.ui32PeerTag,        PkgU32(plain, 216), PkgU32(plain, 220),
                   PkgU32(plain, 236), PkgU16(plain, 240), plain[242]};
  THelSendEntry* ka = BuildTunnelKeepAlive(peer);
  if (!ka) return;
  zv::RemoveAnsweredRequest(entry, session, seq);
  if (!QueueReady(hello, ka)) return;
  c.tmLastKeepAlive = NowC();
  ILink_SetChunk(index, &c);
}

constexpr TZvPackerRow kPackers[] = {{zvsrvno::C2S_RequestTunnel_FromLocVco, &PackImRequest},
                                     {zvsrvno::ZVC2S_SRVNO_RequestRelayPeers, &PackImRequest}};
constexpr TZvUnpackerRow kUnpackers[] = {
                                 {zvwire::S2C_MsgBoxNotice220, &UnpackMsgBoxNotice}, {zvwire::S2C_MsgBoxNotice40,
                                  &UnpackMsgBoxNotice},
                                 {zvwire::S2C_MsgBoxNotice1024, &UnpackMsgBoxNotice}, {zvwire::S2C_MsgBoxNotice220B,
                                  &UnpackMsgBoxNotice},
                                 {zvwire::S2C_MsgBoxNotice40B, &UnpackMsgBoxNotice}, {zvwire::S2C_MsgBoxNotice1024B,
                                  &UnpackMsgBoxNotice},
                                 {zvwire::S2C_TunnelNotice, &UnpackTunnelNotice}, {zvwire::S2C_TunnelReply,
                                  &UnpackTunnelReply},
                                 {zvwire::S2C_ImLinkRelayPeers, &UnpackImReply},      {zvwire::S2C_ImMyRelayPeers,
                                  &UnpackImReply},
                                 {zvwire::S2C_RequestRelayPeers_Reply, &UnpackImReply},
                                       {zvwire::S2C_ImRelay2LinkValue, &UnpackImReply},
                                 {zvwire::S2C_RelayFailed, &UnpackRelayFailure}, {zvwire::S2C_RelayDelivered,
                                  &UnpackRelayPassedOn},
                                 {zvwire::S2C_RelayRepeated, &UnpackRelayPassedOn},
                             };

}  // namespace

const TZvFamilyRows c_ZvImServerRows = {kPackers, kUnpackers};
