#include "corehub/protocol/redowatch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/log.h"
#include "common/wirecodes.h"
#include "corehub/protocol/chatkeys.h"
#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/keepalivewatch.h"
#include "corehub/protocol/peerpkgs.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/relaypkgs.h"
#include "corehub/protocol/serverpkgs.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/protocol/udptables.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/signin/sysenv.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace {

// A package gives up after this many resends.
constexpr uint16_t kResendLimit = 22;

uint32_t NowC() { return static_cast<uint32_t>(plat::TimeNow()); }

bool IsChat(uint32_t code) { return code >= zvwire::C2C_ShortMsg && code <= zvwire::C2C_LongMsg; }
bool IsRelayResend(uint32_t code) { return code >= zvwire::RelayResend252 && code <= zvwire::RelayResend1432; }

void PostNow(uint8_t* block) { VekorPostMessage2(c_ui16SrvWidget, 4, 0, 0, zvmsg::ChatSendFailure, block, 1048, 7); }

// During a watch run the chats given up wait here, to be told in the order
// they were sent rather than in the resend table's bucket order.
struct TGivenUp {
  uint32_t ui32Seq;
  uint8_t* pBlock;
};
std::vector<TGivenUp>* g_pGivenUp = nullptr;

void PostFailure(uint8_t* block, uint32_t seq) {
  if (g_pGivenUp) {
    g_pGivenUp->push_back({seq, block});
    return;
  }
  PostNow(block);
}

void PostGivenUp(std::vector<TGivenUp>& given) {
  // Sequence numbers wrap: the order is the one of their differences.
  std::stable_sort(given.begin(), given.end(), [](const TGivenUp& a, const TGivenUp& b) {
    return static_cast<int32_t>(a.ui32Seq - b.ui32Seq) < 0;
  });
  for (const TGivenUp& g : given) PostNow(g.pBlock);
  given.clear();
}

// A chat one road gave up is told only when no other road still carries it
// and none said it arrived.
bool ToTell(uint32_t seq, const THelSendEntry* self) { return zv::ZvChatToTellLost(seq, self); }

bool DecryptWrapped(const uint8_t* w, uint32_t len, uint32_t code, uint8_t* plain) {
  static constexpr uint16_t kClass[] = {1, 2, 3};
  static constexpr uint32_t kBody[] = {48, 228, 1032};
  if (!w || !IsChat(code)) return false;
  uint32_t k = code - zvwire::C2C_ShortMsg;
  THelRecvEntry e{};
  e.ui32WireCode = code;
  e.pPackage = const_cast<uint8_t*>(w);
  e.ui16SizeClass = kClass[k];
  e.ui32WireLen = len;
  TZvCipherLayout layout{false, 60, TZvCipherLayout::EncryptedBody, kBody[k]};
  return ZvDecryptRecvPackage(e, ZvFixedPassphrase(), layout, plain, zv::c_nOpenedSize);
}

// A service started anew drops, unanswered, every package of a session it
// does not know, and the host learns of it only when a server keep-alive
// goes unanswered: one goes now when a package to the server makes its
// third copy or a later one with nothing heard from the server since the
// last one went (at most one in 10 s).
void AskTheServerSooner(uint32_t lastSent) {
  const TZvDevice* dev = zv::Device();
  if (dev && static_cast<int32_t>(dev->tmLastServerReply - static_cast<int32_t>(lastSent)) < 0)
    zv::ServerKeepAliveNow();
}

// Whether the server answers the entry's package on the live session: not
// a keep-alive (the cue itself), a sign-in or a sign-out.
bool AnsweredOnTheSession(const THelSendEntry& e) {
  const uint32_t code = e.ui32WireCode;
  return code != zvwire::C2S_PeerKeepAlive && code != zvwire::C2S_LoginMasterAct &&
         code != zvwire::C2S_LoginPeerID && code != zvwire::C2S_LogoutPeer && code != zvwire::C2S_LogoutAct &&
         e.ui32PeerIP == zv::HelloServerIp() && e.ui16PeerPort == zv::HelloServerPort();
}

// A relay resend entry: the package that went through a relay peer goes
// again through the server relay, wrapped anew.
void ResendThroughServer(CVcoHello& hello, const THelSendEntry& e) {
  uint16_t cls = static_cast<uint16_t>(e.ui32WireCode - zvwire::RelayResend252);
  if (cls != e.ui16SizeClass) return;
  uint8_t* w = e.pPackagePlain + c_ui32PlainBodyAt;
  uint16_t count = PkgU16(w, 84);
  uint32_t innerCode = PkgU32(w, 44);
  const uint32_t seq = IsChat(innerCode) ? PkgU32(w, 48) : 0;
  // A chat that cannot go again is told, once its other roads gave up too.
  auto lost = [&] {
    if (IsChat(innerCode) && ToTell(seq, &e))
      CWatchTimeOut4RedoThread::PostC2C_SendMsg_Failure2(w, c_aui32WireSize[cls]);
  };
  // Arrived by another road: no more copies through the server.
  if (IsChat(innerCode) && zv::ZvChatHasArrived(seq)) return;
  if (count >= kResendLimit) {
    lost();
    return;
  }
  PkgPutU16(w, 84, static_cast<uint16_t>(count + 1));
  if (innerCode == zvwire::C2C_IMPCheck4Relay) return;
  if (count >= 1) AskTheServerSooner(e.tmCreate);
  CVekorMem* pool = g_pPools[10];
  auto* se = static_cast<THelSendEntry*>(pool ? pool->Alloc() : nullptr);
  if (!se) {
    lost();
    return;
  }
  const TZvDevice* d = zv::Device();
  uint32_t now = NowC();
  se->ui32WireCode = zvwire::C2S_RelayPackage252 + cls;
  se->ui16SizeClass = cls;
  se->ui32DeviceWord1 = d ? d->ui32DeviceWord1 : 0;
  se->ui32DeviceWord2 = d ? d->ui32DeviceWord2 : 0;
  se->ui32PlainBodySize = se->ui32WireLen = zv::c_aui32RelayCapacity[cls];
  se->ui32PeerIP = zv::HelloServerIp();
  se->ui16PeerPort = zv::HelloServerPort();
  se->bDirect = 1;
  se->tmRecv = se->tmCreate = se->tmDue = now;
  if (zv::PackC2S2C_Relay(cls, hello, w, *se)) {
    THelMsgEntry node{se->ui32WireCode, cls, nullptr, se, nullptr};
    if (hello.PutHelloMsgQueue(node)) {
      zv::ZvChatResending(seq);
      zv::ZvChatOnRoad(seq, zv::c_ui8ChatRoadServer);
      return;
    }
  }
  CVcoHello::FreeSendEntryPlain(se, cls);
  lost();
}

// One entry whose time has come; true when it went back into the hello
// queue, which then owns it.
bool Decide(CVcoHello& hello, THelSendEntry& e) {
  uint8_t* p = e.pPackagePlain;
  if (!p || e.ui16SizeClass >= c_ui16SizeClassCount) return false;
  uint32_t code = e.ui32WireCode;
  if (IsRelayResend(code)) {
    ResendThroughServer(hello, e);
    return false;
  }
  uint16_t count = PkgU16(p, 84);
  if (count < kResendLimit) {
    if (count >= 1 && AnsweredOnTheSession(e)) AskTheServerSooner(e.tmCreate);
    PkgPutU16(p, 84, static_cast<uint16_t>(count + 1));
    THelMsgEntry node{code, e.ui16SizeClass, nullptr, &e, nullptr};
    if (!hello.PutHelloMsgQueue(node)) return false;
    zv::ZvChatResending(zv::ZvChatSeqOf(e));
    return true;
  }
  // A chat given up is told, also when a server-relay wrapper carried it.
  if (code == zvwire::C2C_SendSegment)
    CWatchTimeOut4RedoThread::OnUriSegmentFailure(e);
  else
    CWatchTimeOut4RedoThread::PostChatFailureOf(e);
  return false;
}

// The chat an entry carries, and its contact; a relay-peer wrapper waits
// only for its relay and counts as none.
struct TChatOf {
  uint32_t ui32Seq = 0;
  uint16_t ui16SrvCls = 0;
  uint64_t ui64ZVID = 0;
};
TChatOf ChatOf(const THelSendEntry& e) {
  const uint32_t code = e.ui32WireCode;
  if (code >= zvwire::C2C2C_Relay252 && code <= zvwire::C2C2C_Relay1432) return {};
  const uint32_t seq = zv::ZvChatSeqOf(e);
  if (!seq) return {};
  const uint8_t* chat = IsChat(code) ? e.pPackagePlain : e.pPackagePlain + c_ui32PlainBodyAt;
  return {seq, PkgU16(chat, 68), PkgU64(chat, 72)};
}

// Whether the entry gives up at its next look rather than going again.
bool GivesUp(const THelSendEntry& e) {
  const uint8_t* p = e.pPackagePlain;
  if (!p) return true;
  if (IsRelayResend(e.ui32WireCode)) p += c_ui32PlainBodyAt;
  return PkgU16(p, 84) >= kResendLimit;
}

}  // namespace

void VekorWatchTimeOut4Redo() {
  CVcoHello* hello = ZvHelloVco();
  CHelVcoRedoUdpPkgHashTable* table = g_phtRedoUdpPkg;
  if (!hello || !table || !table->HasBuckets()) return;
  const int64_t now = NowC();
  std::vector<TGivenUp> given;
  g_pGivenUp = &given;
  struct EndOfRun {
    std::vector<TGivenUp>& given;
    ~EndOfRun() {
      g_pGivenUp = nullptr;
      zv::ZvChatResendsQueued();
      PostGivenUp(given);
    }
  } endOfRun{given};
  // The entries whose time has come, and the chats still waiting: a chat
  // goes again (or is given up) only behind the earlier chats to its
  // contact, so that resends, and the chats told lost, keep the order sent
  // whatever each entry's own delay drew.
  struct TLook {
    CHelVcoRedoUdpPkgNode* pNode;
    TChatOf chat;
  };
  std::vector<TLook> due;
  // The earliest chat a contact still waiting, and the earliest going
  // again in this run.
  std::vector<TChatOf> waiting, again;
  auto note = [](std::vector<TChatOf>& in, const TChatOf& c) {
    for (TChatOf& w : in)
      if (w.ui16SrvCls == c.ui16SrvCls && w.ui64ZVID == c.ui64ZVID) {
        if (static_cast<int32_t>(c.ui32Seq - w.ui32Seq) < 0) w.ui32Seq = c.ui32Seq;
        return;
      }
    in.push_back(c);
  };
  auto behind = [](const std::vector<TChatOf>& in, const TChatOf& c) {
    for (const TChatOf& w : in)
      if (w.ui16SrvCls == c.ui16SrvCls && w.ui64ZVID == c.ui64ZVID) return static_cast<int32_t>(c.ui32Seq - w.ui32Seq) > 0;
    return false;
  };
  for (uint32_t b = 0; b < table->BucketCount(); ++b) {
    for (auto* n = table->BucketHead(b); n; n = static_cast<CHelVcoRedoUdpPkgNode*>(n->pNextInChain)) {
      THelSendEntry* e = n->pSendEntry;
      const uint8_t* p = e ? e->pPackagePlain : nullptr;
      uint16_t count = p ? PkgU16(p, 84) : 0;
      int64_t delay;
      if (p && count <= 1) {
        delay = hello->ResendSchedule[count];
      } else {
        double r = plat::CrtRand() / 32768.0;
        delay = 1 + static_cast<int64_t>(2 * r + 0.5);
      }
      const TChatOf chat = e ? ChatOf(*e) : TChatOf{};
      if (e && now - static_cast<int64_t>(e->tmDue) < delay) {
        if (chat.ui32Seq) note(waiting, chat);
        continue;
      }
      due.push_back({n, chat});
    }
  }
  // Oldest chat first; the other entries before them, in table order.
  std::stable_sort(due.begin(), due.end(), [](const TLook& a, const TLook& b) {
    if (!a.chat.ui32Seq || !b.chat.ui32Seq) return !a.chat.ui32Seq && b.chat.ui32Seq;
    return static_cast<int32_t>(a.chat.ui32Seq - b.chat.ui32Seq) < 0;
  });
  for (const TLook& l : due) {
    CHelVcoRedoUdpPkgNode* n = l.pNode;
    THelSendEntry* e = n->pSendEntry;
    if (l.chat.ui32Seq && (behind(waiting, l.chat) || (GivesUp(*e) && behind(again, l.chat)))) {
      note(waiting, l.chat);
      continue;
    }
    // A chat's copy through the server goes behind those of the earlier
    // chats to the same contact, or it would overtake them.
    if (e && IsRelayResend(e->ui32WireCode) && !zv::ZvChatCopyMayGo(l.chat.ui32Seq, zv::c_ui8ChatRoadServer)) {
      if (l.chat.ui32Seq) note(waiting, l.chat);
      continue;
    }
    // One that goes again holds the later chats' give-ups of this run.
    if (l.chat.ui32Seq && !GivesUp(*e)) note(again, l.chat);
    table->Unlink(n);
    n->pSendEntry = nullptr;
    // A sign-in over a live session that a later sign-in gave up goes no
    // more: reaching a server that came back, it would end the later one.
    const bool withdrawn = e && e->pPackagePlain && e->ui32WireCode == zvwire::C2S_LoginMasterAct &&
                           zv::IsWithdrawnSignIn(static_cast<int32_t>(PkgU32(e->pPackagePlain, 36)));
    if (e && (withdrawn || !Decide(*hello, *e))) CVcoHello::FreeSendEntryPlain(e, e->ui16SizeClass);
    CHelVcoRedoUdpPkgHashTable::FreeNode(n, false);
  }
}

bool CWatchTimeOut4RedoThread::PostC2C_SendMsg_Failure(const THelSendEntry& entry) {
  const uint8_t* p = entry.pPackagePlain;
  if (!p || entry.ui16SizeClass >= c_ui16SizeClassCount) return true;  // nothing to tell
  auto* b = static_cast<uint8_t*>(VekorAllocMem(7));
  if (!b) {
    zv::LogAppend("CWatchTimeOut4RedoThread::PostC2C_SendMsg_Failure() error: pcemsg8out == NULL");
    return false;
  }
  PkgPutU16(b, 12, PkgU16(p, 114));
  PkgPutU64(b, 20, PkgU64(p, 116));
  std::memcpy(b + 28, p + 212, 6);
  b[35] = p[219];
  // The text as a received chat lays it out, read only inside the block.
  uint32_t code = entry.ui32WireCode;
  if (220 + zv::ZvChatTextSize(code) <= PlainSize(entry.ui16SizeClass)) zv::ZvPutChatTextRegion(code, p + 220, b + 36);
  PostFailure(b, PkgU32(p, 48));
  return true;
}

bool CWatchTimeOut4RedoThread::PostC2C_SendMsg_Failure2(const uint8_t* w, uint32_t len) {
  if (!w || len < c_ui32HeadSize) return true;
  auto* b = static_cast<uint8_t*>(VekorAllocMem(7));
  if (!b) {
    zv::LogAppend("CWatchTimeOut4RedoThread::PostC2C_SendMsg_Failure2() error: pcemsg8out == NULL");
    return false;
  }
  PkgPutU16(b, 12, PkgU16(w, 68));
  PkgPutU64(b, 20, PkgU64(w, 72));
  uint32_t code = PkgU32(w, 44);
  uint8_t plain[zv::c_nOpenedSize];
  bool opened = code == zvwire::C2C_ShortMsg    ? DecryptShortMsg(w, len, plain)
                : code == zvwire::C2C_MiddleMsg ? DecryptMiddleMsg(w, len, plain)
                : code == zvwire::C2C_LongMsg   ? DecryptLongMsg(w, len, plain)
                                                : false;
  if (opened) zv::ZvPutChatTextRegion(code, plain + 220, b + 36);
  PostFailure(b, PkgU32(w, 48));
  return true;
}

void CWatchTimeOut4RedoThread::OnUriSegmentFailure(const THelSendEntry&) {}

bool CWatchTimeOut4RedoThread::DecryptShortMsg(const uint8_t* w, uint32_t len, uint8_t* plain) {
  return DecryptWrapped(w, len, zvwire::C2C_ShortMsg, plain);
}
bool CWatchTimeOut4RedoThread::DecryptMiddleMsg(const uint8_t* w, uint32_t len, uint8_t* plain) {
  return DecryptWrapped(w, len, zvwire::C2C_MiddleMsg, plain);
}
bool CWatchTimeOut4RedoThread::DecryptLongMsg(const uint8_t* w, uint32_t len, uint8_t* plain) {
  return DecryptWrapped(w, len, zvwire::C2C_LongMsg, plain);
}

bool CWatchTimeOut4RedoThread::PostChatFailureOf(const THelSendEntry& entry) {
  if (const uint32_t seq = zv::ZvChatSeqOf(entry); seq && !ToTell(seq, &entry)) return true;
  uint32_t code = entry.ui32WireCode;
  if (IsChat(code)) return PostC2C_SendMsg_Failure(entry);
  if (code < zvwire::C2S_RelayPackage252 || code > zvwire::C2S_RelayPackage1432 || !entry.pPackagePlain) return true;
  uint16_t cls = static_cast<uint16_t>(code - zvwire::C2S_RelayPackage252);
  if (entry.ui16SizeClass != cls) return true;
  const uint8_t* w = entry.pPackagePlain + c_ui32PlainBodyAt;
  if (!IsChat(PkgU32(w, 44))) return true;
  return PostC2C_SendMsg_Failure2(w, zv::c_aui32RelayCapacity[cls]);
}

namespace zv {

namespace {

// The pools whose blocks make a package: send entries, wire and plain packages.
constexpr int kPackagePools[] = {10, 14, 15, 16, 17, 18, 19, 20, 21};

bool IsContactKind(uint32_t code) {
  return IsChat(code) || (code >= zvwire::C2C_PrsnUpdated_DateTime && code <= zvwire::C2C_PrsnRequest_Data);
}

void LogRefused(uint32_t code, int pool) {
  LogAppendF("CVcoHello::MsgEncoder() error: pool %d has no free block, wire code %u not sent", pool, code);
}

}  // namespace

TZvPoolShortage::TZvPoolShortage() {
  for (int p : kPackagePools)
    if (g_pPools[p]) m_aui32Refusals[p] = g_pPools[p]->m_ui32Refusals;
}

int TZvPoolShortage::Pool() const {
  for (int p : kPackagePools)
    if (g_pPools[p] && g_pPools[p]->m_ui32Refusals != m_aui32Refusals[p]) return p;
  return -1;
}

void ZvPackRefusedForBlocks(uint32_t code, int pool, const uint8_t* pData, const LinkChunkRecord& contact) {
  if (!IsContactKind(code)) return;
  LogRefused(code, pool);
  if (!IsChat(code) || !pData) return;
  // The package as it would have gone, built where no pool is needed.
  uint16_t cls = static_cast<uint16_t>(1 + (code - zvwire::C2C_ShortMsg));
  uint8_t plain[PlainSize(3)] = {};
  if (!ZvBuildPeerMessage(code, pData, contact, 0, false, plain)) return;
  THelSendEntry e{};
  e.ui32WireCode = code;
  e.ui16SizeClass = cls;
  e.pPackagePlain = plain;
  CWatchTimeOut4RedoThread::PostC2C_SendMsg_Failure(e);
}

void ZvChatRefused(uint32_t code, const uint8_t* pData, const char* why) {
  if (!IsChat(code) || !pData) return;
  LinkChunkRecord c{};
  c.ServiceClass = PkgU16(pData, 0);
  c.ZVID = PkgU64(pData, 8);
  LogBoundedF("CVcoHello::MsgEncoder() chat to %u:%llu not sent: %s", static_cast<unsigned>(c.ServiceClass),
              static_cast<unsigned long long>(c.ZVID), why);
  uint8_t plain[PlainSize(3)] = {};
  if (!ZvBuildPeerMessage(code, pData, c, 0, false, plain)) return;
  THelSendEntry e{};
  e.ui32WireCode = code;
  e.ui16SizeClass = static_cast<uint16_t>(1 + (code - zvwire::C2C_ShortMsg));
  e.pPackagePlain = plain;
  CWatchTimeOut4RedoThread::PostC2C_SendMsg_Failure(e);
}

void ZvEncapsuleRefusedForBlocks(const THelSendEntry& e, int pool) {
  uint32_t code = e.ui32WireCode;
  if (code >= zvwire::C2S_RelayPackage252 && code <= zvwire::C2S_RelayPackage1432) {
    const uint8_t* w = e.pPackagePlain ? e.pPackagePlain + c_ui32PlainBodyAt : nullptr;
    if (!w || !IsContactKind(PkgU32(w, 44))) return;
  } else if (!IsContactKind(code)) {
    return;
  }
  LogRefused(code, pool);
  CWatchTimeOut4RedoThread::PostChatFailureOf(e);
}

}  // namespace zv
