#include "corehub/protocol/udpdispatch.h"

#include <atomic>
#include <deque>
#include <utility>
#include <vector>

#include "common/log.h"
#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/protocol/acks.h"
#include "corehub/protocol/chatkeys.h"
#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/redowatch.h"
#include "corehub/protocol/peerpkgs.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/protocol/udpthreads.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dispatchshare.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace {

// Written by the pass, read by the pass (through the two exports).
std::atomic<int32_t> g_nRecvDispatchInterval{0};
std::atomic<int32_t> g_nSendDispatchInterval{0};

uint32_t NowC() { return static_cast<uint32_t>(plat::TimeNow()); }

bool NeverAcknowledged(uint32_t code) {
  switch (code) {
    case zvwire::S2C_PeerKeepAlive_Return:
    case zvwire::S2C_Ack:
    case zvwire::C2C_PeerLogout:
    case zvwire::C2C_IMPLogout:
    case zvwire::C2C_RelayKeepAlive:
    case zvwire::C2C_RelayReply2NatLnk:
    case zvwire::C2C_Ack:
      return true;
    default:
      return false;
  }
}

bool IsTemporarySession(int32_t s) { return s >= -100000 && s <= -1; }

// Server replies of the sign-in phase, decoded with the fixed passphrase.
bool IsLoginPhaseCode(uint32_t code) {
  switch (code) {
    case zvwire::S2C_LoginMasterAct_Return:
    case zvwire::S2C_LoginPeerID_Return:
    case zvwire::S2C_RegisterMasterAct_VerifyCode:
    case zvwire::S2C_RegisterMasterAct_Result:
    case zvwire::S2C_RegisterMasterAct_Success:
    case zvwire::S2C_LostPsw_Result2:
      return true;
    default:
      return code >= zvwire::S2C_ReqDownload_Reply && code <= zvwire::S2C_ReqDownload_Sources28;
  }
}

THelSendEntry* NewAckEntry(uint32_t code, const THelRecvEntry& e, uint32_t word1, uint32_t word2, uint32_t direct) {
  auto* se = static_cast<THelSendEntry*>(g_pPools[10] ? g_pPools[10]->Alloc() : nullptr);
  if (!se) return nullptr;
  uint32_t now = NowC();
  se->ui32WireCode = code;
  se->ui16SizeClass = 0;
  se->ui32DeviceWord1 = word1;
  se->ui32DeviceWord2 = word2;
  se->ui32PlainBodySize = 8;
  se->ui32WireLen = 0;
  se->ui32PeerIP = e.ui32PeerIP;
  se->ui16PeerPort = e.ui16PeerPort;
  se->bDirect = direct;
  se->tmRecv = e.tmRecv;
  se->tmCreate = se->tmDue = now;
  return se;
}

void QueueAck(CVcoHello& hello, uint32_t code, THelSendEntry* se) {
  THelMsgEntry node{code, 0, nullptr, se, nullptr};
  if (!hello.PutHelloMsgQueue(node)) CVcoHello::FreeSendEntryPlain(se, 0);
}

// A chat's acknowledgement waits until the chat is shown: until the host
// returned the chat's 2236 block, which it does once it has shown the chat
// and kept its row; a copy coming while the first is out waits for that
// one. The chat's key goes to the file at that moment (OnChatShown). A
// crash before leaves the chat unacknowledged, to come again; a chat that
// never reached the host is not acknowledged at all. Oldest first; at most
// a few seconds (a host that slow may never show it).
struct THeldAck {
  THelSendEntry* pEntry;
  uint32_t ui32Code;
  uint64_t ui64Ticket;  // the chat it waits for
  uint32_t tmHeld;
};
std::deque<THeldAck> g_HeldAcks;
constexpr uint32_t kAckHeldMostS = 3;

uint64_t OnChatHanded(const void* block) {
  return zv::ZvChatHandedOver(static_cast<const uint8_t*>(block) + c_ui32VekorMsgHeadSize);
}
void OnChatShown(uint64_t ticket) { zv::ZvChatShown(ticket); }
[[maybe_unused]] const bool g_bShownHooked = (ZvSetChatShownHook(&OnChatHanded, &OnChatShown), true);

void HoldAck(CVcoHello& hello, uint32_t code, THelSendEntry* se) {
  const uint64_t ticket = zv::ZvChatLastTicket();
  // No pass drives the core (one step under test): no host shows it.
  if (g_ui32PassesDone.load() == 0 || !ticket) {
    if (ticket) zv::ZvChatKeepKey(ticket);
    QueueAck(hello, code, se);
    return;
  }
  g_HeldAcks.push_back({se, code, ticket, NowC()});
}

std::atomic<uint64_t> g_ui64ShownAtRelease{0};

void ReleaseAcks(CVcoHello& hello) {
  g_ui64ShownAtRelease.store(g_ui64ChatsShown.load());
  if (g_HeldAcks.empty()) return;
  const uint32_t now = NowC();
  while (!g_HeldAcks.empty()) {
    const THeldAck& a = g_HeldAcks.front();
    const zv::EZvChatFate fate = zv::ZvChatFateOf(a.ui64Ticket);
    if (fate == zv::EZvChatFate::Out && now - a.tmHeld < kAckHeldMostS) break;
    if (fate == zv::EZvChatFate::Dropped) {
      CVcoHello::FreeSendEntryPlain(a.pEntry, 0);
    } else {
      zv::ZvChatKeepKey(a.ui64Ticket);
      QueueAck(hello, a.ui32Code, a.pEntry);
    }
    g_HeldAcks.pop_front();
  }
}

// The sender and addressee a received peer package names, as the session
// check reads them; false for kinds the dispatch does not take.
struct TPeerNames {
  uint32_t direct = 0;
  uint16_t senderCls = 0, destCls = 0;
  uint64_t senderId = 0, destId = 0;
};

bool PeerNames(const THelRecvEntry& e, TPeerNames& n) {
  const uint8_t* p = e.pPackage;
  const uint32_t len = ZvRecvLength(e);
  const TZvClientHead head(p, len);
  uint32_t code = e.ui32WireCode;
  bool addressed = code >= zvwire::C2C_IMPKeepAlive && code <= zvwire::C2C_RelayReply2NatLnk;
  // Relay wrappers name no sender or addressee of their own: where those
  // would be lie bytes of the wrapped package.
  bool wrapper = code >= zvwire::C2C2C_Relay252 && code <= zvwire::C2C2C_Relayed1432;
  if (addressed) {
    const TZvPeerSubHeader60 sub(p, len);
    n.direct = (sub.LanIP() == e.ui32PeerIP && sub.LanPort() == e.ui16PeerPort) ? 1 : 0;
    n.senderCls = sub.FromSrvCls();
    n.senderId = sub.FromZVID();
    n.destCls = sub.ToSrvCls();
    n.destId = sub.ToZVID();
  } else if (code == zvwire::C2C_PeerKeepAlive || code == zvwire::C2C_PeerLogout || code == zvwire::C2C_Ack) {
    const TZvPeerSubHeader20 sub(p, len);
    n.direct = (sub.LanIP() == e.ui32PeerIP && sub.LanPort() == e.ui16PeerPort) ? 1 : 0;
  } else if ((code >= zvwire::C2C_ShortMsg && code <= zvwire::C2C_LongMsg) ||
             (code >= zvwire::C2C_PrsnUpdated_DateTime && code <= zvwire::C2C_PrsnRequest_Data)) {
    n.senderCls = head.SenderSrvCls();
    n.senderId = head.SenderZVID();
    n.destCls = head.SrvCls();
    n.destId = head.ZVID();
  } else if (!wrapper) {
    return false;
  }
  return true;
}

void PeerPackage(CVcoHello& hello, const THelRecvEntry& e, const TPeerNames& n, bool ackWanted, bool reAck) {
  const uint8_t* p = e.pPackage;
  const TZvClientHead head(p, ZvRecvLength(e));
  // A chat is taken (its key kept, the message on its way to be shown)
  // before its acknowledgement is queued: a crash in between leaves it
  // unacknowledged, so that it comes again, never acknowledged and lost.
  const bool chat = e.ui32WireCode >= zvwire::C2C_ShortMsg && e.ui32WireCode <= zvwire::C2C_LongMsg;
  if (chat) zv::ZvChatForgetLast(reAck);
  if (chat && !reAck) hello.MsgDecoder(ZvFixedPassphrase(), e);
  if (ackWanted || reAck) {
    THelSendEntry* se = NewAckEntry(zvwire::C2C_Ack, e, head.DeviceWord1(), head.DeviceWord2(), n.direct);
    if (!se) return;
    if (!ZvPackPeerAckByRoad(hello, p, n.senderCls, n.senderId, *se))
      CVcoHello::FreeSendEntryPlain(se, 0);
    else if (chat)
      HoldAck(hello, zvwire::C2C_Ack, se);
    else
      QueueAck(hello, zvwire::C2C_Ack, se);
  }
  if (reAck || chat) return;
  hello.MsgDecoder(ZvFixedPassphrase(), e);
}

void ServerPackage(CVcoHello& hello, const THelRecvEntry& e, bool ackWanted, bool reAck) {
  // Server packages count only when they come from the hello server this
  // client uses; anyone else could forge replies and session numbers.
  uint32_t serverIP = zv::HelloServerIp();
  if (serverIP == 0 || e.ui32PeerIP != serverIP || e.ui16PeerPort != zv::HelloServerPort()) return;
  TZvDevice* d = g_pZvSysEnvConfig ? g_pZvSysEnvConfig->pDevice : nullptr;
  if (!d) return;
  const uint8_t* p = e.pPackage;
  uint32_t code = e.ui32WireCode;
  int32_t s = static_cast<int32_t>(TZvServerHead(p, ZvRecvLength(e)).SessionNo());
  bool temporary = IsTemporarySession(d->nSessionNo);
  // The answer to a sign-in sent over the live session names the sign-in's
  // temporary number in its head (36 when refused, 52 when accepted).
  int32_t pending = zv::PendingSignInSession();
  const int32_t word52 = static_cast<int32_t>(TZvServerHead(p, ZvRecvLength(e)).Word52());
  bool answersPending = code == zvwire::S2C_LoginMasterAct_Return && pending != 0 && (s == pending || word52 == pending);
  // An acceptance of another sign-in copy than the one taken: the server
  // kept this one and ended the other, so this session is the live one.
  bool answersAnotherCopy = code == zvwire::S2C_LoginMasterAct_Return && !temporary && !answersPending &&
                            s != d->nSessionNo && !IsTemporarySession(s) && zv::TakeSentSignIn(word52);
  if (code == zvwire::S2C_LoginMasterAct_Return && temporary) zv::TakeSentSignIn(word52);
  if (((code == zvwire::S2C_LoginMasterAct_Return || code == zvwire::S2C_LoginPeerID_Return) && temporary) ||
      answersPending || answersAnotherCopy ||
      code == zvwire::S2C_RegisterMasterAct_VerifyCode || code == zvwire::S2C_RegisterMasterAct_Result ||
      code == zvwire::S2C_RegisterMasterAct_Success || code == zvwire::S2C_LostPsw_VerifyCode) {
    ackWanted = false;
    reAck = false;
  }
  // A relay delivery is taken before it is acknowledged, as a chat is.
  const bool delivery = code >= zvwire::S2C_RelayPackage252 && code <= zvwire::S2C_RelayPackage1432;
  const bool live = d->nSessionNo != 0 && d->nSessionNo == s;
  if (delivery) zv::ZvChatForgetLast(reAck);
  if (delivery && !reAck && live) {
    d->tmLastServerReply = static_cast<int32_t>(e.tmRecv);
    hello.MsgDecoder(ZvSessionPassphrase(), e);
  }
  if (ackWanted || reAck) {
    THelSendEntry* se = NewAckEntry(zvwire::C2S_Ack, e, d->ui32DeviceWord1, d->ui32DeviceWord2, 1);
    if (!se) return;
    if (!hello.PackC2S_Ack(p, *se)) {
      CVcoHello::FreeSendEntryPlain(se, 0);
      return;
    }
    if (delivery)
      HoldAck(hello, zvwire::C2S_Ack, se);
    else
      QueueAck(hello, zvwire::C2S_Ack, se);
  }
  if (reAck) return;
  if (IsLoginPhaseCode(code)) {
    if (answersPending) {
      // The linker takes the new session's number from the reply when it
      // accepts it; a refusal leaves the live one as it is.
      zv::SetPendingSignInSession(0);
    } else if (s == d->nSessionNo) {
      d->tmLastServerReply = static_cast<int32_t>(e.tmRecv);
    } else if (answersAnotherCopy ||
               (temporary && (code == zvwire::S2C_LoginMasterAct_Return || code == zvwire::S2C_LoginPeerID_Return ||
                              code == zvwire::S2C_RegisterMasterAct_VerifyCode))) {
      d->nSessionNo = s;
      d->tmSignIn = static_cast<int32_t>(e.tmRecv);
      d->tmLastServerReply = static_cast<int32_t>(e.tmRecv);
    } else {
      return;
    }
    hello.MsgDecoder(ZvFixedPassphrase(), e);
    return;
  }
  if (!live || delivery) return;
  d->tmLastServerReply = static_cast<int32_t>(e.tmRecv);
  hello.MsgDecoder(ZvSessionPassphrase(), e);
}

// False when the package was dropped before any work on it: refused by
// the session check, a plain repeat, or a kind not taken.
bool ReceiveOne(CVcoHello& hello, const THelRecvEntry& e) {
  const bool server = e.ui32WireCode >= zvwire::S2C_LoginMasterAct_Return && e.ui32WireCode < zvwire::C2C_PeerKeepAlive;
  TPeerNames names;
  bool taken = server || PeerNames(e, names);
  // A peer package that fails the session check gets no answer, and leaves
  // nothing in the duplicate filter that could shut out the real one.
  if (taken && !server &&
      !hello.CheckInClientSession(e.ui32PeerIP, e.ui16PeerPort, names.direct, names.senderCls, names.senderId,
                                  names.destCls, names.destId, e.ui32WireCode,
                                  TZvClientHead(e.pPackage, ZvRecvLength(e)).SessionNo()))
    return false;
  int bReAck = 0;
  int repeated = hello.CheckDupUdpPackage(e, bReAck);
  if (!taken || (repeated && !bReAck)) return false;
  bool ackWanted = !repeated;
  bool reAck = bReAck != 0;
  if (NeverAcknowledged(e.ui32WireCode)) {
    // Never acknowledged; a repeat that earned a re-ack is decoded again.
    ackWanted = false;
    reAck = false;
  }
  if (server)
    ServerPackage(hello, e, ackWanted, reAck);
  else
    PeerPackage(hello, e, names, ackWanted, reAck);
  return true;
}

// Packages dropped before any work do not use up the step: a flood of them
// would otherwise hold back the next real one by a pass each. One step
// gets past a flooding address's whole share.
constexpr int kDropsPerStep = static_cast<int>(CVcoHello::c_ui32RecvShare) + 1;

void FreeNodePayload(THelMsgEntry& n) {
  if (!n.pPayload) return;
  if (n.ui16PackageType <= c_ui16ZvPackageType8 && g_pPools[n.ui16PackageType])
    g_pPools[n.ui16PackageType]->Free(n.pPayload);
  else
    VekorFreePayload(n.pPayload);
  n.pPayload = nullptr;
}

void EncodeRequest(CVcoHello& hello, THelMsgEntry& n) {
  THelSendEntry se{};
  uint32_t now = NowC();
  se.tmRecv = se.tmDue = now;
  if (!hello.MsgEncoder(n, se)) {
    CVcoHello::FreeSendPlainPackage(se, se.ui16SizeClass);
    CVcoHello::FreeSendWirePackage(se, se.ui16SizeClass);
  }
  FreeNodePayload(n);
}

// Chats held back so that they reach their contact in the order typed
// (chatkeys.h), oldest first, each until it may go or for at most the
// time a chat counts as under way. As many as were typed: a fixed count
// would send the one beyond it ahead of the held ones.
struct THeldChat {
  THelMsgEntry node;
  uint32_t tmHeld;
  uint16_t ui16SrvCls;
  uint64_t ui64ZVID;
};
std::deque<THeldChat> g_Held;

// The road a chat request would take now; false when it is no chat request
// or names no contact (it goes at once and is told).
bool ChatRequestRoad(const THelMsgEntry& n, uint16_t& cls, uint64_t& zvid, uint8_t& road) {
  const uint32_t s = n.ui32ServiceNo;
  const bool direct = s >= zvsrvno::SendC2C_ShortMsg_FromChatDlgVco && s <= zvsrvno::SendC2C_LongMsg_FromChatDlgVco;
  const bool server = s >= zvsrvno::C2S2C_ShortMsg_FromChatDlgVco && s <= zvsrvno::C2S2C_LongMsg_FromChatDlgVco;
  if ((!direct && !server) || !n.pPayload) return false;
  const uint8_t* d = n.pPayload + c_ui32VekorMsgHeadSize;
  cls = PkgU16(d, 0);
  zvid = PkgU64(d, 8);
  LinkChunkRecord c;
  if (!ZvGetContactChunk(cls, zvid, c)) return false;
  road = server ? zv::c_ui8ChatRoadServer : zv::ZvChatRoadBit(zv::PeerRoute(c, zv::EZvPeerKind::ChatOrPresence));
  return true;
}

bool HeldFor(uint16_t cls, uint64_t zvid) {
  for (const THeldChat& h : g_Held)
    if (h.ui16SrvCls == cls && h.ui64ZVID == zvid) return true;
  return false;
}

// Sends the held chats that may go now, in their order per contact: the
// first one of a contact that stays holds the contact's later ones.
void ReleaseHeld(CVcoHello& hello) {
  if (g_Held.empty()) return;
  const uint32_t now = NowC();
  // The contacts whose first held chat stays; few at a time.
  std::vector<std::pair<uint16_t, uint64_t>> stayed;
  auto held = [&](const THeldChat& h) {
    for (const auto& [cls, zvid] : stayed)
      if (cls == h.ui16SrvCls && zvid == h.ui64ZVID) return true;
    return false;
  };
  std::deque<THeldChat> kept;
  while (!g_Held.empty()) {
    THeldChat h = g_Held.front();
    g_Held.pop_front();
    bool go = false;
    if (!held(h)) {
      uint16_t cls;
      uint64_t zvid;
      uint8_t road = 0;
      go = !ChatRequestRoad(h.node, cls, zvid, road) ||
           (now - h.tmHeld >= zv::c_ui32ChatUnderWayFor && !zv::ZvChatResentUnderWay(cls, zvid)) ||
           zv::ZvChatMayGo(cls, zvid, road);
      if (!go) stayed.emplace_back(h.ui16SrvCls, h.ui64ZVID);
    }
    if (go) {
      EncodeRequest(hello, h.node);
      continue;
    }
    kept.push_back(h);
  }
  g_Held.swap(kept);
}

// True when the chat request waits behind an earlier chat; its node is then
// kept.
bool HoldChat(const THelMsgEntry& n) {
  uint16_t cls;
  uint64_t zvid;
  uint8_t road = 0;
  if (!ChatRequestRoad(n, cls, zvid, road)) return false;
  if (!HeldFor(cls, zvid) && zv::ZvChatMayGo(cls, zvid, road)) return false;
  g_Held.push_back({n, NowC(), cls, zvid});
  return true;
}

}  // namespace

void VekorUdpReceiveDispatch() {
  CVcoHello* hello = ZvHelloVco();
  THelRecvEntry e;
  if (!hello || !hello->GetUdpRecvQueue(e)) {
    g_nRecvDispatchInterval.store(ZvNextRecvInterval(g_nRecvDispatchInterval.load(), plat::CrtRand()));
    return;
  }
  g_nRecvDispatchInterval.store(0);
  for (int dropped = 0;;) {
    if (e.pPackage) {
      // The decoder and the unpackers only read the block; it goes back
      // here, also when one of them throws.
      struct FreeAtEnd {
        THelRecvEntry& e;
        ~FreeAtEnd() { CVcoHello::FreeRecvPackage(e, e.ui16SizeClass); }
      } freeAtEnd{e};
      if (ReceiveOne(*hello, e)) return;
    }
    if (++dropped >= kDropsPerStep || !hello->GetUdpRecvQueue(e)) return;
  }
}

void VekorUdpSendDispatch() {
  CVcoHello* hello = ZvHelloVco();
  THelMsgEntry n;
  if (hello) ReleaseAcks(*hello);
  if (hello) ReleaseHeld(*hello);
  if (!hello || !hello->GetHelloMsgQueue(n)) {
    g_nSendDispatchInterval.store(ZvNextSendInterval(g_nSendDispatchInterval.load(), plat::CrtRand()));
    return;
  }
  g_nSendDispatchInterval.store(0);
  bool request = n.ui32ServiceNo < c_ui32FirstWireCode;
  if (request ? (!n.pPayload && n.ui16PackageType != c_ui16ZvPackageTypeNone) : !n.pSendEntry) {
    FreeNodePayload(n);
    return;
  }
  if (n.ui16PackageType != c_ui16ZvPackageTypeNone && n.ui16PackageType > c_ui16ZvPackageType8) {
    zv::LogAppend(
        "CUdpSendDispatchThread::UdpSendDispatch() error: helmsg_ent.ui16PackageType > c_ui16ZvPackageType8");
    FreeNodePayload(n);
    if (n.pSendEntry) VekorFreeSendEntry(n.pSendEntry, n.pSendEntry->ui16SizeClass);
    return;
  }
  if (request) {
    if (!HoldChat(n)) EncodeRequest(*hello, n);
    return;
  }
  FreeNodePayload(n);
  THelSendEntry* pe = n.pSendEntry;
  const zv::TZvPoolShortage shortage;
  if (hello->HelVcoMsgEncapsule(*pe)) {
    hello->PutUdpSendQueue(*pe);
    g_pPools[10]->Free(pe);
  } else {
    // A resend or a wrapper of a chat that cannot go is told, not dropped.
    if (int pool = shortage.Pool(); pool >= 0) zv::ZvEncapsuleRefusedForBlocks(*pe, pool);
    CVcoHello::FreeSendEntry(pe, pe->ui16SizeClass);
  }
}

void ZvForgetHeldChats() {
  g_Held.clear();
  g_HeldAcks.clear();
}

bool ZvUdpWorkWaiting() {
  const CVcoHello* hello = ZvHelloVco();
  // An acknowledgement that waits only for the next pass asks for it.
  const bool ackDue = !g_HeldAcks.empty() && g_ui64ChatsShown.load() != g_ui64ShownAtRelease.load();
  return hello && (hello->m_ui32RecvCount > 0 || hello->HelloQueueCount() > 0 || ackDue);
}

int32_t VekorGetSleepMillisec4UdpRecvDispatch() { return g_nRecvDispatchInterval.load(); }
int32_t VekorGetSleepMillisec4UdpSendDispatch() { return g_nSendDispatchInterval.load(); }

void VekorSetSleepMillisec4UdpDispatch(int32_t recvMs, int32_t sendMs) {
  g_nRecvDispatchInterval.store(recvMs);
  g_nSendDispatchInterval.store(sendMs);
}
