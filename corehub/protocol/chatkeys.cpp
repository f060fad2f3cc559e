#include "corehub/protocol/chatkeys.h"

#include <cstring>

#include "common/wirecodes.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/udptables.h"
#include "corehub/runtime/digests.h"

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
  const uint64_t h = HashOf(k);
  for (uint32_t i = 0; i < g_Seen.ui32Used; ++i)
    if (g_Seen.aui64Hash[i] == h && std::memcmp(g_Seen.aKey[i].ab, k.ab, sizeof(k.ab)) == 0) return true;
  g_Seen.aui64Hash[g_Seen.ui32Next] = h;
  g_Seen.aKey[g_Seen.ui32Next] = k;
  g_Seen.ui32Next = (g_Seen.ui32Next + 1) % kSeenCount;
  if (g_Seen.ui32Used < kSeenCount) ++g_Seen.ui32Used;
  return false;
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

void ZvChatArrived(uint32_t seq) { g_Arrived.Put(seq); }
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
  return true;
}

void ZvChatResending(uint32_t seq) {
  if (seq && g_ui32ResendingUsed < kResendingCount) g_aui32Resending[g_ui32ResendingUsed++] = seq;
}
void ZvChatResendsQueued() { g_ui32ResendingUsed = 0; }

void ZvResetChatKeys() {
  std::memset(g_Seen.aui64Hash, 0, sizeof g_Seen.aui64Hash);
  std::memset(g_Seen.aKey, 0, sizeof g_Seen.aKey);
  g_Seen.ui32Next = g_Seen.ui32Used = 0;
  for (TSeqRing* r : {&g_Arrived, &g_Told}) {
    std::memset(r->aui32, 0, sizeof r->aui32);
    r->ui32Next = 0;
  }
  g_ui32ResendingUsed = 0;
}

}  // namespace zv
