/*
 * Keeps the serial nodes of each request in two lists of the account environment, one for results
 * and one for failures, and runs both through the same local helpers, which take the list as an
 * argument. A vessel has to be created for a request before nodes can be added to it or read by
 * index, and it goes by request, by frame or with the whole list. Without an account environment
 * the calls answer false or 0, or do nothing. The current frame and request pair is separate state
 * that the lists never consult.
 */
#include "corehub/api/snsview_exports.h"

#include <cstring>
#include <new>
#include <string>

#include "common/msgnodes.h"
#include "corehub/runtime/codecs.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"

namespace {

// The values index kCollectionIdAt and kZvSerialPayloadSize, and their order carries the range
// tests below, so a new kind means changing the tables as well.
enum : int32_t { kUserSpace, kAlbum, kCollection, kCollectionFamily, kHostRecord, kKindCount };

// Where the 16-byte collection id sits in the payload of each kind; -1 for
// kinds without one.
constexpr int kCollectionIdAt[kKindCount] = {-1, -1, 0, 151, 18};
// The key of an album node: ServiceClass, ZVID and AlbumID.
constexpr size_t kAlbumSrvClsAt = 0, kAlbumZvidAt = 4, kAlbumIdAt = 80;

TZvSerialResultList* Results() { return g_pZvActEnvConfig ? g_pZvActEnvConfig->pSerialResultList : nullptr; }
TZvSerialResultList* Failures() { return g_pZvActEnvConfig ? g_pZvActEnvConfig->pSerialFailureList : nullptr; }

// Request ids are keyed as unsigned, so -1 and 4294967295 are one key.
std::string RequestKey(int32_t requestId) { return std::to_string(static_cast<uint32_t>(requestId)); }

// The result of IndexOf goes to Objects unchecked, so an absent request depends on Objects
// answering null for it.
TZvSerialResultVessel* Vessel(TZvSerialResultList* list, int32_t requestId) {
  return list ? list->Objects(list->IndexOf(RequestKey(requestId))) : nullptr;
}

bool Create(TZvSerialResultList* list, int32_t frameId, int32_t requestId) {
  if (!list) return false;
  auto* v = new (std::nothrow) TZvSerialResultVessel(frameId, requestId);
  if (!v) return false;
  // The list has not taken the vessel yet, so an invalid one must be deleted here.
  if (!v->bValid) {
    delete v;
    return false;
  }
  list->AddObject(RequestKey(requestId), v);
  return true;
}

// The kind is not checked here: a node of kind 9 is stored and counted, but GetNode will not hand
// it out.
bool AddNode(TZvSerialResultList* list, int32_t requestId, int32_t kind, const void* payload) {
  TZvSerialResultVessel* v = Vessel(list, requestId);
  if (!v || !v->m_pBase) return false;
  auto* node = new (std::nothrow) TZvISnsSerialNode(static_cast<uint32_t>(kind), payload);
  if (!node) return false;
  // The key is the count at the time of adding, and a deletion does not renumber the rest. With
  // keys 0 to 4 and one node removed, the next gets key 4 again, so nodes are reached by index and
  // not by key.
  v->m_pBase->AddObject(std::to_string(v->m_pBase->Count()), node);
  return true;
}

int32_t NodeCount(TZvSerialResultList* list, int32_t requestId) {
  TZvSerialResultVessel* v = Vessel(list, requestId);
  return v && v->m_pBase ? v->m_pBase->Count() : 0;
}

// The caller names the kind it expects, and a node of another kind is refused with out left
// untouched. The out buffer must hold the full payload size of that kind.
bool GetNode(TZvSerialResultList* list, int32_t requestId, int32_t index, int32_t kind, int32_t firstKind,
             void* out) {
  // This bound also protects the lookup in kZvSerialPayloadSize further down.
  if (kind < firstKind || kind >= kKindCount || !out) return false;
  TZvSerialResultVessel* v = Vessel(list, requestId);
  const TZvISnsSerialNode* node = v && v->m_pBase ? v->m_pBase->Objects(index) : nullptr;
  if (!node || node->ui32PayloadKind != static_cast<uint32_t>(kind)) return false;
  std::memcpy(out, node->abPayload, static_cast<size_t>(kZvSerialPayloadSize[kind]));
  return true;
}

void Destroy(TZvSerialResultList* list, int32_t requestId) {
  if (list) list->Delete(list->IndexOf(RequestKey(requestId)));
}

void ClearFrame(TZvSerialResultList* list, int32_t frameId) {
  if (!list) return;
  // Runs from the end because a deletion moves later vessels down. Going forward over frames 1, 1,
  // deleting index 0 would put the second vessel there while i moved on to 1.
  for (int i = list->Count() - 1; i >= 0; --i)
    if (list->Objects(i)->nFrameID == frameId) list->Delete(i);
}

template <typename T>
T PayloadValue(const TZvISnsSerialNode* node, size_t at) {
  T v;
  // Copied out instead of read through a cast pointer, as an offset into a byte array promises no
  // alignment for T.
  std::memcpy(&v, node->abPayload + at, sizeof(v));
  return v;
}

// Destroys the first failure node of the request that matches.
template <typename Match>
void DeleteFirstFailure(int32_t requestId, Match match) {
  TZvSerialResultVessel* v = Vessel(Failures(), requestId);
  if (!v || !v->m_pBase) return;
  for (int i = 0; i < v->m_pBase->Count(); ++i)
    if (match(v->m_pBase->Objects(i))) {
      // Returning at once means the shifted indexes no longer matter; further matches stay until
      // another call.
      v->m_pBase->Delete(i);
      return;
    }
}

}  // namespace

bool IActISnsView_CreateSerialResult(int32_t frameId, int32_t requestId) {
  return Create(Results(), frameId, requestId);
}
bool IActISnsView_AddSerialResultNode(int32_t requestId, int32_t kind, const void* payload) {
  return AddNode(Results(), requestId, kind, payload);
}
int32_t IActISnsView_GetSerialResultNodeCount(int32_t requestId) { return NodeCount(Results(), requestId); }
bool IActISnsView_GetSerialResultNode(int32_t requestId, int32_t index, int32_t kind, void* out) {
  // Starting at kUserSpace lets all five kinds through; the failure getter starts one kind later.
  return GetNode(Results(), requestId, index, kind, kUserSpace, out);
}
void IActISnsView_DestroySerialResult(int32_t requestId) { Destroy(Results(), requestId); }
void IActISnsView_ClearSerialResult(int32_t frameId) { ClearFrame(Results(), frameId); }
void IActISnsView_ClearAllSerialResult() {
  if (Results()) Results()->Clear();
}

bool IActISnsView_CreateSerialFailure(int32_t frameId, int32_t requestId) {
  return Create(Failures(), frameId, requestId);
}
bool IActISnsView_AddSerialFailureNode(int32_t requestId, int32_t kind, const void* payload) {
  return AddNode(Failures(), requestId, kind, payload);
}
int32_t IActISnsView_GetSerialFailureNodeCount(int32_t requestId) { return NodeCount(Failures(), requestId); }
// Failures hand out no user-space rows.
bool IActISnsView_GetSerialFailureNode(int32_t requestId, int32_t index, int32_t kind, void* out) {
  return GetNode(Failures(), requestId, index, kind, kAlbum, out);
}
void IActISnsView_DestroySerialFailure(int32_t requestId) { Destroy(Failures(), requestId); }
void IActISnsView_ClearSerialFailure(int32_t frameId) { ClearFrame(Failures(), frameId); }
void IActISnsView_ClearAllSerialFailure() {
  if (Failures()) Failures()->Clear();
}

void IActISnsView_DeleteSerialFailureNode_Collection(int32_t requestId, const char* collectionId) {
  // Only a whole id of 32 digits is read: a shorter text matches nothing.
  uint8_t id[16];
  // The length test comes first so that the conversion has 32 characters to read. Text after them
  // is ignored, and a failed conversion deletes nothing.
  if (!collectionId || strnlen(collectionId, 32) < 32 || !VekorEncdecHex2Bin(collectionId, 32, id)) return;
  DeleteFirstFailure(requestId, [&id](const TZvISnsSerialNode* n) {
    // Must precede the table lookup: kinds 0 and 1 have offset -1, and kinds from 5 up lie outside
    // the table.
    if (n->ui32PayloadKind < kCollection || n->ui32PayloadKind >= kKindCount) return false;
    return std::memcmp(n->abPayload + kCollectionIdAt[n->ui32PayloadKind], id, sizeof(id)) == 0;
  });
}

void IActISnsView_DeleteSerialFailureNode_Album(int32_t requestId, uint16_t serviceClass, uint32_t zvidLow,
                                                uint32_t zvidHigh, uint16_t albumId) {
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 5 and low 7
  // give 0x0000000500000007.
  const uint64_t zvid = static_cast<uint64_t>(zvidHigh) << 32 | zvidLow;
  DeleteFirstFailure(requestId, [&](const TZvISnsSerialNode* n) {
    // The kind is tested first, so a node of another kind with the same bytes at these offsets is
    // passed over.
    return n->ui32PayloadKind == kAlbum && PayloadValue<uint16_t>(n, kAlbumSrvClsAt) == serviceClass &&
           PayloadValue<uint64_t>(n, kAlbumZvidAt) == zvid && PayloadValue<uint16_t>(n, kAlbumIdAt) == albumId;
  });
}

void IActISnsView_SetSerialNodeRequestID(int32_t frameId, int32_t requestId) {
  if (!g_pZvActEnvConfig) return;
  g_pZvActEnvConfig->nSerialFrameID = frameId;
  g_pZvActEnvConfig->nSerialRequestID = requestId;
}
// A 0 can be a stored frame id or mean that there is no account environment; the request getter
// below answers likewise.
int32_t IActISnsView_GetSerialNodeBaseOnFrameID() {
  return g_pZvActEnvConfig ? g_pZvActEnvConfig->nSerialFrameID : 0;
}
int32_t IActISnsView_GetSerialNodeRequestID() {
  return g_pZvActEnvConfig ? g_pZvActEnvConfig->nSerialRequestID : 0;
}
