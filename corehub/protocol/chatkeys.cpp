#include "corehub/protocol/chatkeys.h"

#include <cstring>
#include <deque>
#include <string>

#include "common/wirecodes.h"
#include "corehub/protocol/peerpkgs.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/udptables.h"
#include "corehub/runtime/digests.h"
#include "corehub/runtime/coreenv.h"
#include "platform/clock.h"
#include "platform/files.h"

#include <initializer_list>

namespace zv {

namespace {

bool IsChat(uint32_t code) { return code >= zvwire::C2C_ShortMsg && code <= zvwire::C2C_LongMsg; }

uint32_t ChatBodyLen(uint32_t code) {
  return code == zvwire::C2C_ShortMsg ? 48 : code == zvwire::C2C_MiddleMsg ? 228 : 1032;
}

// --- Receiving --------------------------------------------------------

// Sender, its sequence number, its own address and the body's digest, all
// from the sealed sub-header and body: the sealed bytes and the head differ
// from road to road and from send to send, these do not. A sender that
// started anew numbers its chats from 1 again, and may send the same texts
// (from another port, when another install); its server session is no
// part of the key, as a chat outlives a new sign-in and is sent again.
struct TChatKey {
  uint8_t ab[32];
};
constexpr uint32_t kSeenCount = 4096;
struct TSeenRing {
  uint64_t aui64Hash[kSeenCount];
  TChatKey aKey[kSeenCount];
  uint32_t ui32Next = 0;
  uint32_t ui32Used = 0;
};
TSeenRing g_Seen{};

uint64_t HashOf(const TChatKey& k) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : k.ab) h = (h ^ b) * 1099511628211ull;
  return h | 1;  // 0 marks a free slot
}

uint32_t Remember(const TChatKey& k) {
  const uint32_t at = g_Seen.ui32Next;
  g_Seen.aui64Hash[at] = HashOf(k);
  g_Seen.aKey[at] = k;
  g_Seen.ui32Next = (g_Seen.ui32Next + 1) % kSeenCount;
  if (g_Seen.ui32Used < kSeenCount) ++g_Seen.ui32Used;
  return at;
}

// The keys of the chats shown lately outlive the process: a chat shown and
// not yet acknowledged when the host died comes again and must be known.
// Each new key is appended (one write, in the page cache before the chat
// is acknowledged); the file is written anew from the ring when it holds
// twice the ring.
constexpr const char* kSeenFile = "ChatsShown.zv!";
std::string g_strSeenFolder;  // the account folder the ring was read from
uint32_t g_ui32SeenOnFile = 0;

// Taken, out at the host, oldest first: a key kept before its chat was
// shown would hide the chat's resend from a host started again after a
// crash. Each is matched to the block the host gets by the block's fields,
// not by a count: a chat dropped on the way (not a contact, no block) would
// otherwise let every later chat's key wait for the next one shown.
struct TOut {
  TChatKey key;
  uint64_t ui64Ticket;
  uint64_t ui64Fields;  // hash of its block's fields; 0 until known
  uint32_t ui32Slot;    // where the seen ring keeps its key
  bool bHanded;
  bool bKept;
};
std::deque<TOut> g_Out;
uint64_t g_ui64Taken = 0;
uint64_t g_ui64Last = 0;
// The tickets dropped lately: their held acknowledgements are not sent.
std::deque<uint64_t> g_Dropped;
constexpr size_t kDroppedCount = 256;

void LoadSeen() {
  const std::string folder = CoreAccountFolder();
  if (folder == g_strSeenFolder) return;
  g_strSeenFolder = folder;
  g_Out.clear();
  std::memset(g_Seen.aui64Hash, 0, sizeof g_Seen.aui64Hash);
  g_Seen.ui32Next = g_Seen.ui32Used = 0;
  g_ui32SeenOnFile = 0;
  std::string bytes;
  if (folder.empty() || !plat::ReadFile(folder + kSeenFile, bytes)) return;
  const size_t n = bytes.size() / sizeof(TChatKey);
  g_ui32SeenOnFile = static_cast<uint32_t>(n);
  for (size_t i = n > kSeenCount ? n - kSeenCount : 0; i < n; ++i) {
    TChatKey k;
    std::memcpy(k.ab, bytes.data() + i * sizeof(TChatKey), sizeof(TChatKey));
    Remember(k);
  }
}

void KeepSeen(const TChatKey& k) {
  if (g_strSeenFolder.empty()) return;
  const std::string path = g_strSeenFolder + kSeenFile;
  if (g_ui32SeenOnFile + 1 < 2 * kSeenCount) {
    if (plat::AppendFile(path, std::string(reinterpret_cast<const char*>(k.ab), sizeof(k.ab)))) ++g_ui32SeenOnFile;
    return;
  }
  std::string all;
  all.reserve(g_Seen.ui32Used * sizeof(TChatKey));
  for (uint32_t i = 0; i < g_Seen.ui32Used; ++i) {
    const uint32_t at = (g_Seen.ui32Next + kSeenCount - g_Seen.ui32Used + i) % kSeenCount;
    all.append(reinterpret_cast<const char*>(g_Seen.aKey[at].ab), sizeof(TChatKey));
  }
  if (plat::WriteFile(path + ".new", all) && plat::RenameFile(path + ".new", path)) g_ui32SeenOnFile = g_Seen.ui32Used;
}

// --- Sending ----------------------------------------------------------

constexpr uint32_t kSeqCount = 4096;
struct TSeqRing {
  uint32_t aui32[kSeqCount];
  uint32_t ui32Next = 0;
  bool Has(uint32_t seq) const {
    for (uint32_t s : aui32)
      if (s == seq) return true;
    return false;
  }
  void Put(uint32_t seq) {
    if (!seq || Has(seq)) return;
    aui32[ui32Next] = seq;
    ui32Next = (ui32Next + 1) % kSeqCount;
  }
};
TSeqRing g_Arrived{};
TSeqRing g_Told{};
// Put back during the current watch run; a run puts back few chats.
constexpr uint32_t kResendingCount = 3000;
uint32_t g_aui32Resending[kResendingCount];
uint32_t g_ui32ResendingUsed = 0;

bool IsRelayPeerWrapper(uint32_t code) { return code >= zvwire::C2C2C_Relay252 && code <= zvwire::C2C2C_Relay1432; }

// --- Sending order ----------------------------------------------------

// The chats sent lately, oldest first; the ones no longer under way go
// from the front as new ones come. As many as were typed in the time a
// chat counts as under way: a fixed ring would forget an earlier chat of a
// long paste while it still holds the later ones back.
struct TUnderWay {
  uint32_t ui32Seq;
  uint32_t tmSent;
  uint64_t ui64ZVID;
  uint16_t ui16SrvCls;
  uint8_t ui8Roads;
  bool bDone;
  bool bResent;  // it went again: it may have been lost
};
std::deque<TUnderWay> g_UnderWay;

// The roads on which each contact has answered a chat.
struct TAnswered {
  uint64_t ui64ZVID;
  uint16_t ui16SrvCls;
  uint8_t ui8Roads;
};
constexpr uint32_t kAnsweredCount = 64;
TAnswered g_aAnswered[kAnsweredCount];
uint32_t g_ui32AnsweredNext = 0;

uint32_t NowS() { return static_cast<uint32_t>(plat::TimeNow()); }

TUnderWay* UnderWayOf(uint32_t seq) {
  if (!seq) return nullptr;
  for (auto it = g_UnderWay.rbegin(); it != g_UnderWay.rend(); ++it)
    if (it->ui32Seq == seq) return &*it;
  return nullptr;
}

bool StillUnderWay(const TUnderWay& u, uint32_t now) {
  return u.ui32Seq && !u.bDone &&
         now - u.tmSent < (u.bResent ? c_ui32ChatResentFor : c_ui32ChatUnderWayFor);
}

uint8_t AnsweredRoads(uint16_t cls, uint64_t zvid) {
  for (const TAnswered& a : g_aAnswered)
    if (a.ui8Roads && a.ui16SrvCls == cls && a.ui64ZVID == zvid) return a.ui8Roads;
  return 0;
}

void Answered(uint16_t cls, uint64_t zvid, uint8_t roads) {
  for (TAnswered& a : g_aAnswered)
    if (a.ui8Roads && a.ui16SrvCls == cls && a.ui64ZVID == zvid) {
      a.ui8Roads |= roads;
      return;
    }
  g_aAnswered[g_ui32AnsweredNext] = {zvid, cls, roads};
  g_ui32AnsweredNext = (g_ui32AnsweredNext + 1) % kAnsweredCount;
}

// Every chat to the contact under way, oldest first, up to (not with) the
// chat `before` (0: all), went on the road.
bool EarlierOnRoad(uint16_t cls, uint64_t zvid, uint8_t road, uint32_t before) {
  const uint32_t now = NowS();
  for (const TUnderWay& u : g_UnderWay) {
    if (before && u.ui32Seq == before) break;
    if (StillUnderWay(u, now) && u.ui16SrvCls == cls && u.ui64ZVID == zvid && !(u.ui8Roads & road)) return false;
  }
  return true;
}

}  // namespace

uint8_t ZvChatRoadBit(EZvPeerRoute route) {
  switch (route) {
    case EZvPeerRoute::Lan:
      return 1;
    case EZvPeerRoute::Public:
      return 2;
    case EZvPeerRoute::RelayPeers:
      return 4;
    case EZvPeerRoute::ServerRelay:
      return c_ui8ChatRoadServer;
    default:
      return 0;
  }
}

void ZvChatUnderWay(uint32_t seq, uint16_t cls, uint64_t zvid, uint8_t roads) {
  if (!seq || !roads) return;
  const uint32_t now = NowS();
  while (!g_UnderWay.empty() && !StillUnderWay(g_UnderWay.front(), now)) g_UnderWay.pop_front();
  g_UnderWay.push_back({seq, now, zvid, cls, roads, false, false});
}

void ZvChatOnRoad(uint32_t seq, uint8_t road) {
  if (TUnderWay* u = UnderWayOf(seq)) u->ui8Roads |= road;
}

bool ZvChatMayGo(uint16_t cls, uint64_t zvid, uint8_t road) {
  if (!road) return true;  // it goes nowhere and is told so at once
  if (!EarlierOnRoad(cls, zvid, road, 0)) return false;
  const uint32_t now = NowS();
  // Behind a chat that had to go again no new one goes: it may have been
  // lost (a receiver that crashed), and its resend must come first.
  uint32_t underWay = 0;
  for (const TUnderWay& u : g_UnderWay)
    if (StillUnderWay(u, now) && u.ui16SrvCls == cls && u.ui64ZVID == zvid &&
        (u.bResent || ++underWay >= c_ui32ChatWindow))
      return false;
  if (AnsweredRoads(cls, zvid) & road) return true;
  // On a road not answered yet the first chat goes alone for a while: the
  // contact may drop it until it knows the sender's address, and its resend
  // must come before the next. A road that stays silent is not tried longer.
  bool tried = false;
  for (const TUnderWay& u : g_UnderWay) {
    if (!StillUnderWay(u, now) || u.ui16SrvCls != cls || u.ui64ZVID != zvid) continue;
    if (now - u.tmSent < c_ui32ChatRoadTrialFor) return false;
    tried = true;
  }
  if (tried) Answered(cls, zvid, road);
  return true;
}

bool ZvChatResentUnderWay(uint16_t cls, uint64_t zvid) {
  const uint32_t now = NowS();
  for (const TUnderWay& u : g_UnderWay)
    if (u.bResent && StillUnderWay(u, now) && u.ui16SrvCls == cls && u.ui64ZVID == zvid) return true;
  return false;
}

bool ZvChatCopyMayGo(uint32_t seq, uint8_t road) {
  TUnderWay* u = UnderWayOf(seq);
  if (!u) return true;
  return EarlierOnRoad(u->ui16SrvCls, u->ui64ZVID, road, seq);
}

namespace {
void Drop(std::deque<TOut>::iterator it);
}  // namespace

bool ZvChatSeenBefore(uint32_t code, const uint8_t* plain) {
  if (!IsChat(code) || !plain) return false;
  TChatKey k{};
  PkgPutU16(k.ab, 0, PkgU16(plain, 124));
  PkgPutU64(k.ab, 2, PkgU64(plain, 128));
  PkgPutU32(k.ab, 10, PkgU32(plain, 104));
  PkgPutU16(k.ab, 14, static_cast<uint16_t>(code - zvwire::C2C_ShortMsg));
  uint8_t digest[16];
  VekorEncdecMD5(plain + c_ui32PlainBodyAt, static_cast<int32_t>(ChatBodyLen(code)), digest);
  std::memcpy(k.ab + 16, digest, 10);
  PkgPutU32(k.ab, 26, PkgU32(plain, 92));
  PkgPutU16(k.ab, 30, PkgU16(plain, 96));
  LoadSeen();
  const uint64_t h = HashOf(k);
  for (uint32_t i = 0; i < g_Seen.ui32Used; ++i)
    if (g_Seen.aui64Hash[i] == h && std::memcmp(g_Seen.aKey[i].ab, k.ab, sizeof(k.ab)) == 0) {
      // A copy while the first is still out waits for it.
      g_ui64Last = 0;
      for (const TOut& o : g_Out)
        if (o.ui32Slot == i) g_ui64Last = o.ui64Ticket;
      return true;
    }
  // Chats the host never gets (a stranger's) are not kept out for good.
  if (g_Out.size() >= kSeenCount) Drop(g_Out.begin());
  g_Out.push_back({k, ++g_ui64Taken, 0, Remember(k), false, false});
  g_ui64Last = g_ui64Taken;
  return false;
}

uint64_t ZvChatLastTicket() { return g_ui64Last; }
void ZvChatForgetLast(bool unopened) { g_ui64Last = unopened && !g_Out.empty() ? g_Out.back().ui64Ticket : 0; }

namespace {

uint64_t FieldsHash(const uint8_t* d) {
  // The fields the message box copies: sender, time, flag, record.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint32_t at, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) h = (h ^ d[at + i]) * 1099511628211ull;
  };
  mix(0, 2);
  mix(8, 8);
  mix(16, 8);
  mix(24, 1024);
  return h | 1;
}

std::deque<TOut>::iterator OutOf(uint64_t ticket) {
  for (auto it = g_Out.begin(); it != g_Out.end(); ++it)
    if (it->ui64Ticket == ticket) return it;
  return g_Out.end();
}

// Not shown: a copy coming again is to be shown, and its held
// acknowledgements go unsent, so that the sender sends it again.
void Drop(std::deque<TOut>::iterator it) {
  const uint32_t at = it->ui32Slot;
  if (!it->bKept && std::memcmp(g_Seen.aKey[at].ab, it->key.ab, sizeof(TChatKey)) == 0) g_Seen.aui64Hash[at] = 0;
  g_Dropped.push_back(it->ui64Ticket);
  if (g_Dropped.size() > kDroppedCount) g_Dropped.pop_front();
  g_Out.erase(it);
}

}  // namespace

void ZvChatTakenBlock(uint64_t ticket, const uint8_t* d) {
  auto it = OutOf(ticket);
  if (it != g_Out.end() && d) it->ui64Fields = FieldsHash(d);
}

uint64_t ZvChatHandedOver(const uint8_t* d) {
  if (!d) return 0;
  const uint64_t fields = FieldsHash(d);
  auto it = g_Out.begin();
  while (it != g_Out.end() && (it->bHanded || it->ui64Fields != fields)) ++it;
  if (it == g_Out.end()) return 0;
  it->bHanded = true;
  const uint64_t ticket = it->ui64Ticket;
  // Chats go to the host in the order taken: the ones before it never will.
  for (auto e = g_Out.begin(); e != g_Out.end() && e->ui64Ticket < ticket;)
    if (!e->bHanded) {
      Drop(e);
      e = g_Out.begin();
    } else {
      ++e;
    }
  return ticket;
}

void ZvChatDropped(uint64_t ticket) {
  auto it = OutOf(ticket);
  if (it != g_Out.end()) Drop(it);
}

void ZvChatShown(uint64_t ticket) {
  auto it = OutOf(ticket);
  if (it == g_Out.end()) return;
  if (!it->bKept) KeepSeen(it->key);
  g_Out.erase(it);
}

void ZvChatKeepKey(uint64_t ticket) {
  auto it = OutOf(ticket);
  if (it == g_Out.end() || it->bKept) return;
  KeepSeen(it->key);
  it->bKept = true;
}

EZvChatFate ZvChatFateOf(uint64_t ticket) {
  if (OutOf(ticket) != g_Out.end()) return EZvChatFate::Out;
  for (uint64_t t : g_Dropped)
    if (t == ticket) return EZvChatFate::Dropped;
  return EZvChatFate::Shown;
}

uint32_t ZvChatSeqOf(const THelSendEntry& e) {
  const uint8_t* p = e.pPackagePlain;
  if (!p || e.ui16SizeClass >= c_ui16SizeClassCount) return 0;
  uint32_t code = e.ui32WireCode;
  if (IsChat(code)) return PkgU32(p, 48);
  bool wrapper = IsRelayPeerWrapper(code) || (code >= zvwire::RelayResend252 && code <= zvwire::RelayResend1432) ||
                 (code >= zvwire::C2S_RelayPackage252 && code <= zvwire::C2S_RelayPackage1432);
  if (!wrapper) return 0;
  const uint8_t* inner = p + c_ui32PlainBodyAt;
  return IsChat(PkgU32(inner, 44)) ? PkgU32(inner, 48) : 0;
}

void ZvChatArrived(uint32_t seq, bool byServer) {
  g_Arrived.Put(seq);
  if (TUnderWay* u = UnderWayOf(seq)) {
    u->bDone = true;
    const uint8_t own = static_cast<uint8_t>(u->ui8Roads & ~c_ui8ChatRoadServer);
    Answered(u->ui16SrvCls, u->ui64ZVID, byServer ? c_ui8ChatRoadServer : own);
  }
}
bool ZvChatHasArrived(uint32_t seq) { return seq && g_Arrived.Has(seq); }

bool ZvChatToTellLost(uint32_t seq, const THelSendEntry* self) {
  if (!seq) return true;  // not one of ours: nothing else tells it
  if (g_Arrived.Has(seq) || g_Told.Has(seq)) return false;
  for (uint32_t i = 0; i < g_ui32ResendingUsed; ++i)
    if (g_aui32Resending[i] == seq) return false;
  if (CHelVcoRedoUdpPkgHashTable* t = g_phtRedoUdpPkg; t && t->HasBuckets()) {
    for (uint32_t b = 0; b < t->BucketCount(); ++b)
      for (auto* n = t->BucketHead(b); n; n = static_cast<CHelVcoRedoUdpPkgNode*>(n->pNextInChain)) {
        const THelSendEntry* e = n->pSendEntry;
        // A relay-peer wrapper waits only for its relay; the relay resend
        // entry it left waits for the contact.
        if (!e || e == self || IsRelayPeerWrapper(e->ui32WireCode)) continue;
        if (ZvChatSeqOf(*e) == seq) return false;
      }
  }
  g_Told.Put(seq);
  if (TUnderWay* u = UnderWayOf(seq)) u->bDone = true;
  return true;
}

void ZvChatResending(uint32_t seq) {
  if (seq && g_ui32ResendingUsed < kResendingCount) g_aui32Resending[g_ui32ResendingUsed++] = seq;
  // Every chat to the contact still under way went before this resend and
  // may be lost with it: all of them now hold the next new one.
  if (const TUnderWay* u = UnderWayOf(seq)) {
    const uint16_t cls = u->ui16SrvCls;
    const uint64_t zvid = u->ui64ZVID;
    for (TUnderWay& w : g_UnderWay)
      if (!w.bDone && w.ui16SrvCls == cls && w.ui64ZVID == zvid) w.bResent = true;
  }
}
void ZvChatResendsQueued() { g_ui32ResendingUsed = 0; }

void ZvResetChatKeys() {
  std::memset(g_Seen.aui64Hash, 0, sizeof g_Seen.aui64Hash);
  std::memset(g_Seen.aKey, 0, sizeof g_Seen.aKey);
  g_Seen.ui32Next = g_Seen.ui32Used = 0;
  g_strSeenFolder.clear();
  g_ui32SeenOnFile = 0;
  g_Out.clear();
  g_Dropped.clear();
  g_ui64Taken = g_ui64Last = 0;
  for (TSeqRing* r : {&g_Arrived, &g_Told}) {
    std::memset(r->aui32, 0, sizeof r->aui32);
    r->ui32Next = 0;
  }
  g_ui32ResendingUsed = 0;
  g_UnderWay.clear();
  std::memset(g_aAnswered, 0, sizeof g_aAnswered);
  g_ui32AnsweredNext = 0;
}

}  // namespace zv
