/*
 * Holds the casts of own portals in six lists and answers reads by portal and position through a
 * side index, g_index. A lookup goes through CastsOf to IndexOf, which rebuilds a list's index
 * when it is stale, the environment serial has moved or the node count differs. Writers change the
 * list first and then mark the index stale or extend it. The index holds raw pointers to nodes
 * that the lists delete, so a deletion must be followed by Changed before the next lookup.
 */
#include "corehub/api/ptcast_exports.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/nodehandles.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/api/tablayers.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/digests.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"

namespace {

// The limit holds per portal within one list, so a list shared by several portals can grow well
// past 30.
constexpr int kMaxCastsPerPortal = 30;
// The position here is the slot in pPtCastList and g_index: type 5 is slot 3 and type 7 is slot 5.
// Type 4 has no slot.
constexpr uint32_t kCastTypes[6] = {1, 2, 3, 5, 6, 7};  // the order of pPtCastList
constexpr uint32_t kMicroBlog = 2, kMovie = 3, kRankList = 1, kVideo = 5, kGroupBuy = 6, kRSS = 7;

int Slot(uint32_t castType) {
  for (int i = 0; i < 6; ++i)
    if (kCastTypes[i] == castType) return i;
  return -1;
}

// A null result covers both an unknown type and an absent environment, so a caller that got a list
// may use Slot and g_pZvActEnvConfig unchecked.
TZvShareMsgList* List(uint32_t castType) {
  int s = Slot(castType);
  return s >= 0 && g_pZvActEnvConfig ? g_pZvActEnvConfig->pPtCastList[s] : nullptr;
}

// Each portal's nodes of one list in list order, rebuilt from the list when
// one of these exports changed it or the list is not the one it was taken
// from.
struct PortalIndex {
  // A list of another environment may have the same node count, so the serial is compared as well.
  uint64_t env = 0;
  int count = -1;
  bool stale = true;
  std::unordered_map<zv::DigestKey, std::vector<TZvShareMsgNode*>, zv::DigestKeyHash> byPortal;
};
PortalIndex g_index[6];

// Needs the non-null list that List gave for this castType, as neither the slot nor the
// environment is tested here.
PortalIndex& IndexOf(uint32_t castType, TZvShareMsgList* l) {
  PortalIndex& x = g_index[Slot(castType)];
  // The count reveals nodes added or removed without Changed. An edit that leaves the count alone,
  // such as a new portal digest in a node, must call Changed.
  if (x.stale || x.env != g_pZvActEnvConfig->ui64Serial || x.count != l->Count()) {
    x.byPortal.clear();
    for (int i = 0; i < l->Count(); ++i) {
      // Walking in list order gives each portal its own numbering: with nodes A, B, A, the cast 1
      // of A is list position 2.
      TZvShareMsgNode* n = l->Objects(i);
      x.byPortal[zv::DigestKey::Of(n->abPtScID)].push_back(n);
    }
    x.env = g_pZvActEnvConfig->ui64Serial;
    x.count = l->Count();
    x.stale = false;
  }
  return x;
}

// Only marks the index. The old pointers stay in it until the next lookup rebuilds it, so a run of
// deletions costs one rebuild.
void Changed(uint32_t castType) {
  if (Slot(castType) >= 0) g_index[Slot(castType)].stale = true;
}

// The returned vector lives inside the index and is valid only until the next rebuild; fetch it
// again after any change. Null stands for no casts, an unknown type, no environment or a null
// digest.
const std::vector<TZvShareMsgNode*>* CastsOf(uint32_t castType, const uint8_t* urlMD5) {
  TZvShareMsgList* l = List(castType);
  if (!l || !urlMD5) return nullptr;
  PortalIndex& x = IndexOf(castType, l);
  auto it = x.byPortal.find(zv::DigestKey::Of(urlMD5));
  return it == x.byPortal.end() ? nullptr : &it->second;
}

TZvShareMsgNode* CastAt(uint32_t castType, const uint8_t* urlMD5, int32_t index) {
  const auto* casts = CastsOf(castType, urlMD5);
  return casts && index >= 0 && static_cast<size_t>(index) < casts->size() ? (*casts)[index] : nullptr;
}

// Removes one node of the list, found by its object.
void Remove(uint32_t castType, TZvShareMsgNode* node) {
  TZvShareMsgList* l = List(castType);
  if (!l || !node) return;
  // A position among a portal's casts is not a list position, so the node is looked up by its
  // address.
  l->Delete(l->IndexOfObject(node));
  Changed(castType);
}

// The three index exports: false for a negative index, true with nothing
// done for a portal that is not own, else the cast's node or false.
template <typename F>
bool WithCast(uint32_t castType, const uint8_t* urlMD5, int32_t index, F use) {
  // The order of the tests shows in the result: index -1 is false even for a portal that is not
  // own, while index 0 of such a portal is true.
  if (index < 0) return false;
  if (!zv::IsOwnPortal(urlMD5)) return true;
  TZvShareMsgNode* n = CastAt(castType, urlMD5, index);
  if (!n) return false;
  use(n);
  return true;
}

void ClearList(uint32_t castType) {
  TZvShareMsgList* l = List(castType);
  if (!l) return;
  // Going from the end keeps the positions still to be visited unchanged by each deletion.
  for (int i = l->Count() - 1; i >= 0; --i) l->Delete(i);
  Changed(castType);
}

}  // namespace

int32_t IPtResEnv_GetPortalCastCount(uint32_t castType, const uint8_t* urlMD5) {
  // Ownership is asked first, so casts left in a list count as 0 once their portal is no longer
  // own.
  if (!zv::IsOwnPortal(urlMD5)) return 0;
  const auto* casts = CastsOf(castType, urlMD5);
  return casts ? static_cast<int32_t>(casts->size()) : 0;
}

bool IPtResEnv_GetPortalCastByIndex(uint32_t castType, const uint8_t* urlMD5, int32_t index, ShareMsgRecord* out) {
  return WithCast(castType, urlMD5, index, [out](TZvShareMsgNode* n) {
    if (out) ShareMsgNode2Record(n, out);
  });
}

bool IPtResEnv_GetPortalCastObjectByIndex(uint32_t castType, const uint8_t* urlMD5, int32_t index, int32_t* out) {
  return WithCast(castType, urlMD5, index, [out](TZvShareMsgNode* n) {
    if (out) *out = static_cast<int32_t>(zv::ShareMsgNodeHandle(n));
  });
}

bool IPtResEnv_SetPortalCastByIndex(uint32_t castType, const uint8_t* urlMD5, int32_t index,
                                    const ShareMsgRecord* in) {
  return WithCast(castType, urlMD5, index, [castType, in](TZvShareMsgNode* n) {
    if (!in) return;
    // The list's own node is overwritten in place. The count stays the same, so IndexOf could not
    // notice a new portal digest by itself.
    ShareMsgRecord2Node(in, n);
    Changed(castType);  // the portal digest may have changed with it
  });
}

bool IPtResEnv_GetPortalCastByMsgID(uint32_t castType, const uint8_t* urlMD5, const uint8_t* msgID,
                                    ShareMsgRecord* out) {
  if (!zv::IsOwnPortal(urlMD5)) return true;
  const auto* casts = CastsOf(castType, urlMD5);
  if (!casts || !msgID) return false;
  for (TZvShareMsgNode* n : *casts)
    if (std::memcmp(n->abMsgID, msgID, 16) == 0) {
      if (out) ShareMsgNode2Record(n, out);
      return true;
    }
  return false;
}

bool IPtResEnv_AddPortalCast(uint32_t castType, const uint8_t* urlMD5, ShareMsgRecord* rec, int32_t) {
  if (!zv::IsOwnPortal(urlMD5)) return true;
  // Each Remove outdates the vector, so it is fetched anew on each pass. With 30 casts the first
  // in list order goes, the next pass sees 29 and stops.
  while (const auto* casts = CastsOf(castType, urlMD5)) {
    if (casts->size() < static_cast<size_t>(kMaxCastsPerPortal)) break;
    Remove(castType, casts->front());
  }
  if (!rec) return false;
  // Set before the list is looked up, so the caller's record carries the type even when an unknown
  // type makes the call return false. It also has to precede the making of the node.
  rec->nBodyKind = static_cast<int32_t>(castType);
  TZvShareMsgList* l = List(castType);
  if (!l) return false;
  TZvShareMsgNode* n = zv::NewShareMsgNode(rec);
  if (!n) return false;
  l->AddObject(zv::HexText(n->abMsgID, 16), n);
  PortalIndex& x = g_index[Slot(castType)];
  // The index can be extended only if it was exact before this node: with 29 indexed and 30 now in
  // the list it fits, otherwise the next lookup rebuilds.
  if (!x.stale && x.env == g_pZvActEnvConfig->ui64Serial && x.count + 1 == l->Count()) {
    // Filed under the digest in the node, as a rebuild would do, and not under urlMD5. Appending
    // is right only while AddObject puts the node last.
    x.byPortal[zv::DigestKey::Of(n->abPtScID)].push_back(n);
    x.count = l->Count();
  } else {
    x.stale = true;
  }
  return true;
}

void IPtResEnv_DeletePortalCast(uint32_t castType, const uint8_t* urlMD5, int32_t index) {
  if (index < 0 || !zv::IsOwnPortal(urlMD5)) return;
  // CastAt gives null for a position past the end, which Remove ignores.
  Remove(castType, CastAt(castType, urlMD5, index));
}

void IPtResEnv_ClearPortalCastByID(const uint8_t* urlMD5) {
  TZvPortalResList* own = g_pZvActEnvConfig ? g_pZvActEnvConfig->pPortalResList : nullptr;
  if (!own || !urlMD5) return;
  const TZvPortalResDoc* d = own->Objects(IPtResEnv_GetPortalResIndexByUrlMD5(urlMD5));
  // The entry must carry this very digest; a portal stored under a new key is not cleared by its
  // old one.
  if (!d || std::memcmp(d->abPtID, urlMD5, 16) != 0) return;
  std::vector<uint32_t> types;
  // The portal's type chooses the lists to clear; type 1 has two. Casts of this portal in other
  // lists stay.
  switch (d->nPortalType) {
    case 0: types = {kMicroBlog}; break;
    case 1: types = {kRankList, kMovie}; break;
    case 2: types = {kVideo}; break;
    case 3: types = {kGroupBuy}; break;
    case 4: types = {kRSS}; break;
    default: break;
  }
  for (uint32_t t : types) {
    TZvShareMsgList* l = List(t);
    // Without a list the loop starts at -1 and does not run.
    for (int i = l ? l->Count() - 1 : -1; i >= 0; --i)
      if (std::memcmp(l->Objects(i)->abPtScID, urlMD5, 16) == 0) l->Delete(i);
    Changed(t);
  }
}

void IPtResEnv_ClearPortalCast(uint32_t castType) { ClearList(castType); }

void IPtResEnv_ClearPortalCastAll() {
  for (uint32_t t : {kMicroBlog, kMovie, kRankList, kVideo, kGroupBuy, kRSS}) ClearList(t);
}
