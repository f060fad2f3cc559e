/*
 * Creates and frees the three hash tables of the UDP layer: one holds sent packages for resending,
 * two remember received packages so that copies are recognised. Nodes are built inside fixed-size
 * pool blocks and carry their own key bytes, so the pools must exist before a node is made. The
 * duplicate tables also keep their nodes on a list ordered by last use, from which the oldest are
 * evicted. The key builders and ZvDupTableOf give callers the key and the table for a package.
 * Nothing here takes a lock, so callers must serialise access.
 */
#include "corehub/protocol/udptables.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "common/log.h"
#include "common/wirecodes.h"
#include "corehub/protocol/chatkeys.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/udpdispatch.h"
#include "corehub/runtime/vekormem.h"

// The pools hold these records; their blocks must fit them exactly.
static_assert(sizeof(THelRecvEntry) == c_ui32RecvEntryBlock);
static_assert(sizeof(THelSendEntry) == c_ui32SendEntryBlock);
static_assert(sizeof(CHelVcoRedoUdpPkgNode) == c_ui32RedoNodeBlock);
static_assert(sizeof(CHelVcoDupUdpPkgNode) == c_ui32DupNodeBlock);
static_assert(sizeof(CHelVcoDupC2CPkgNode) == c_ui32C2CDupNodeBlock);

CHelVcoRedoUdpPkgHashTable* g_phtRedoUdpPkg = nullptr;
CHelVcoDupUdpPkgHashTable* g_phtDupUdpPkg = nullptr;
CHelVcoDupC2CPkgHashTable* g_phtDupC2CPkg = nullptr;

namespace {

// When InitialMemory fails, the slot keeps the half-made table; the next VekorFreeUdpTables
// deletes it.
template <typename Table>
bool MakeUdpTable(Table*& slot, uint32_t buckets, const char* nullLine, const char* initLine) {
  slot = new (std::nothrow) Table(buckets);
  if (!slot) {
    zv::LogAppend(nullLine);
    return false;
  }
  if (!slot->InitialMemory()) {
    zv::LogAppend(initLine);
    return false;
  }
  return true;
}

}  // namespace

// Freeing first lets this run again without leaking the previous tables. The first failure ends it
// and leaves the tables made so far in place.
bool VekorCreateUdpTables() {
  VekorFreeUdpTables();
  if (!MakeUdpTable(g_phtRedoUdpPkg, 500,
                    "TZvSysEnvConfig::InitialMemory() error: g_phtRedoUdpPkg == NULL",
                    "TZvSysEnvConfig::InitialMemory() error: g_phtRedoUdpPkg->InitMemory() return failure"))
    return false;
  if (!MakeUdpTable(g_phtDupUdpPkg, 750,
                    "TZvSysEnvConfig::InitialMemory() error: g_phtDupUdpPkg == NULL",
                    "TZvSysEnvConfig::InitialMemory() error: g_phtDupUdpPkg->InitMemory() return failure"))
    return false;
  if (!MakeUdpTable(g_phtDupC2CPkg, 750,
                    "TZvSysEnvConfig::InitialMemory() error: g_phtDupC2CPkg == NULL",
                    "TZvSysEnvConfig::InitialMemory() error: g_phtDupC2CPkg->InitMemory() return failure"))
    return false;
  return true;
}

// May run before any table exists or twice in a row, because delete ignores null and each pointer
// is cleared.
void VekorFreeUdpTables() {
  delete g_phtRedoUdpPkg;
  g_phtRedoUdpPkg = nullptr;
  delete g_phtDupUdpPkg;
  g_phtDupUdpPkg = nullptr;
  delete g_phtDupC2CPkg;
  g_phtDupC2CPkg = nullptr;
  // The duplicate nodes went with their pool.
  VekorResetDupEvictLists();
  // What was shown and told belongs to the tables' life.
  zv::ZvResetChatKeys();
  ZvForgetHeldChats();
}

// These lists live outside the table objects, so deleting a table leaves them pointing at its old
// nodes until VekorResetDupEvictLists runs.
TZvDupEvictList g_DupUdpPkgEvictList;
TZvDupEvictList g_DupC2CPkgEvictList;

// Drops the links without visiting or freeing a node, and puts ui32Batch back to its default too.
void VekorResetDupEvictLists() {
  g_DupUdpPkgEvictList = TZvDupEvictList{};
  g_DupC2CPkgEvictList = TZvDupEvictList{};
}

// Takes back both package blocks and then the record itself. The size class selects the pools, so
// it must be the one the blocks were allocated with; the check keeps it from indexing past the
// pools.
void VekorFreeSendEntry(THelSendEntry* pEntry, uint16_t ui16SizeClass) {
  if (!pEntry) return;
  if (ui16SizeClass < c_ui16SizeClassCount) {
    if (g_pPools[PlainPool(ui16SizeClass)]) g_pPools[PlainPool(ui16SizeClass)]->Free(pEntry->pPackagePlain);
    if (g_pPools[WirePool(ui16SizeClass)]) g_pPools[WirePool(ui16SizeClass)]->Free(pEntry->pPackageWire);
  }
  pEntry->pPackagePlain = nullptr;
  pEntry->pPackageWire = nullptr;
  // The record goes last, since the package pointers are read from it; the caller must not touch
  // pEntry afterwards.
  if (g_pPools[10]) g_pPools[10]->Free(pEntry);
}

// Resend table.

CHelVcoRedoUdpPkgNode* CHelVcoRedoUdpPkgHashTable::NewNode(const uint8_t* pKey, THelSendEntry* pEntry) {
  // Returns null if the pool is missing or has no block to give; pEntry then still belongs to the
  // caller.
  void* block = g_pPools[c_nRedoNodePool] ? g_pPools[c_nRedoNodePool]->Alloc() : nullptr;
  if (!block) return nullptr;
  auto* n = new (block) CHelVcoRedoUdpPkgNode();
  std::memcpy(n->abKey, pKey, c_ui32ResendKeyLen);
  // Points at the node's own copy, so the caller's key buffer may go away. A plain copy of a node
  // would still point into the original, which is why Find sets pKey anew.
  n->pKey = n->abKey;
  n->pOwner = n;
  n->pSendEntry = pEntry;
  return n;
}

// Does not unlink the node, so it must already be out of its chain. With freeEntry false the send
// entry survives and the caller has to keep its own pointer to it.
void CHelVcoRedoUdpPkgHashTable::FreeNode(CHelVcoRedoUdpPkgNode* pNode, bool freeEntry) {
  if (!pNode) return;
  if (freeEntry && pNode->pSendEntry) VekorFreeSendEntry(pNode->pSendEntry, pNode->pSendEntry->ui16SizeClass);
  pNode->pSendEntry = nullptr;
  if (g_pPools[c_nRedoNodePool]) g_pPools[c_nRedoNodePool]->Free(pNode);
}

void CHelVcoRedoUdpPkgHashTable::Add(CHelVcoRedoUdpPkgNode* pNode) {
  if (!pNode) return;
  auto* old = static_cast<CHelVcoRedoUdpPkgNode*>(Insert(pNode));
  // A node handed back by Insert is freed together with its send entry, so pointers to either are
  // dead after Add. The comparison protects a node that is added again.
  if (old && old != pNode) FreeNode(old, true);
}

void CHelVcoRedoUdpPkgHashTable::Remove(const uint8_t* pKey) {
  FreeNode(static_cast<CHelVcoRedoUdpPkgNode*>(CVekorHashTableRaw::Remove(pKey)), true);
}

// Copies the node out, or with a null pOut just tells whether the key is there. The send entry and
// chain pointers are shared with the table, so they hold only while the node stays in it.
int CHelVcoRedoUdpPkgHashTable::Find(const uint8_t* pKey, CHelVcoRedoUdpPkgNode* pOut) const {
  CHelVcoRedoUdpPkgNode* n = Lookup(pKey);
  if (!n) return 0;
  if (pOut) {
    std::memcpy(pOut->abKey, n->abKey, c_ui32ResendKeyLen);
    pOut->pPrevInChain = n->pPrevInChain;
    pOut->pNextInChain = n->pNextInChain;
    pOut->pKey = pOut->abKey;
    pOut->pOwner = n->pOwner;
    pOut->pSendEntry = n->pSendEntry;
  }
  return 1;
}

CHelVcoRedoUdpPkgNode* CHelVcoRedoUdpPkgHashTable::Lookup(const uint8_t* pKey) const {
  return static_cast<CHelVcoRedoUdpPkgNode*>(CVekorHashTableRaw::Find(pKey));
}

uint32_t CHelVcoRedoUdpPkgHashTable::NodeCount() const {
  uint32_t n = 0;
  // Walks every chain, so the cost grows with the table; without a bucket array the result is 0.
  for (uint32_t i = 0; m_ppBuckets && i < m_ui32BucketCount; ++i)
    for (TVekorHashNodeRaw* p = m_ppBuckets[i]; p; p = p->pNextInChain) ++n;
  return n;
}

// Duplicate tables.

template <uint32_t KeyLen, int Pool>
typename THelVcoDupHashTable<KeyLen, Pool>::Node* THelVcoDupHashTable<KeyLen, Pool>::NewNode(
    const uint8_t* pKey, uint16_t ui16SendCount) {
  void* block = g_pPools[Pool] ? g_pPools[Pool]->Alloc() : nullptr;
  if (!block) return nullptr;
  auto* n = new (block) Node();
  std::memcpy(n->abKey, pKey, KeyLen);
  n->pKey = n->abKey;
  n->pOwner = n;
  n->ui8ReAckCount = 0;
  // Starts at the first copy's send count, so AllowReAck accepts only a copy with a higher one.
  n->ui16HighestSendCount = ui16SendCount;
  n->pNewer = nullptr;
  n->pOlder = nullptr;
  return n;
}

template <uint32_t KeyLen, int Pool>
void THelVcoDupHashTable<KeyLen, Pool>::LinkNewest(Node* n) {
  n->pNewer = nullptr;
  n->pOlder = static_cast<Node*>(m_list.pNewest);
  if (n->pOlder) n->pOlder->pNewer = n;
  m_list.pNewest = n;
  // The first node of an empty list is both its newest and its oldest.
  if (!m_list.pOldest) m_list.pOldest = n;
}

template <uint32_t KeyLen, int Pool>
void THelVcoDupHashTable<KeyLen, Pool>::UnlinkFromList(Node* n) {
  // A missing neighbour means n is at that end, and the end moves inward. With A newest, then B
  // and C, unlinking A makes B the newest and clears B's pNewer.
  if (n->pNewer)
    n->pNewer->pOlder = n->pOlder;
  else if (m_list.pNewest == n)
    m_list.pNewest = n->pOlder;
  if (n->pOlder)
    n->pOlder->pNewer = n->pNewer;
  else if (m_list.pOldest == n)
    m_list.pOldest = n->pNewer;
  n->pNewer = nullptr;
  n->pOlder = nullptr;
}

template <uint32_t KeyLen, int Pool>
void THelVcoDupHashTable<KeyLen, Pool>::Add(Node* pNode) {
  if (!pNode) return;
  ++m_list.ui32Count;
  LinkNewest(pNode);
  auto* old = static_cast<Node*>(Insert(pNode));
  // A replaced node leaves the list and gives its count back: 10 nodes become 11 above and 10
  // again here. Its block is freed last, because UnlinkFromList still reads its links.
  if (old && old != pNode) {
    --m_list.ui32Count;
    UnlinkFromList(old);
    g_pPools[Pool]->Free(old);
  }
}

template <uint32_t KeyLen, int Pool>
int THelVcoDupHashTable<KeyLen, Pool>::Touch(const uint8_t* pKey) {
  auto* n = static_cast<Node*>(CVekorHashTableRaw::Find(pKey));
  if (!n) return 0;
  // Moving a known package to the newest end makes eviction reach it later.
  if (m_list.pNewest != n) {
    UnlinkFromList(n);
    LinkNewest(n);
  }
  return 1;
}

template <uint32_t KeyLen, int Pool>
int THelVcoDupHashTable<KeyLen, Pool>::AllowReAck(const uint8_t* pKey, uint16_t ui16SendCount) {
  auto* n = static_cast<Node*>(CVekorHashTableRaw::Find(pKey));
  // Allows at most three repeats per node, each with a higher send count than before. After a
  // first copy with count 0, copies counted 0, 1, 2, 2, 3, 4 give no, yes, yes, no, yes, no.
  if (!n || n->ui8ReAckCount >= 3 || ui16SendCount <= n->ui16HighestSendCount) return 0;
  ++n->ui8ReAckCount;
  n->ui16HighestSendCount = ui16SendCount;
  return 1;
}

template <uint32_t KeyLen, int Pool>
void THelVcoDupHashTable<KeyLen, Pool>::EvictOldest() {
  for (uint32_t done = 0; done < m_list.ui32Batch; ++done) {
    auto* n = static_cast<Node*>(m_list.pOldest);
    // Stops short of the newest node, so a package just added survives even a batch larger than
    // the list.
    if (!n || n == m_list.pNewest) break;
    // The node leaves its hash chain first, and its pNewer is read before the block is freed.
    Unlink(n);
    m_list.pOldest = n->pNewer;
    if (n->pNewer) n->pNewer->pOlder = nullptr;
    g_pPools[Pool]->Free(n);
    if (m_list.ui32Count) --m_list.ui32Count;
  }
}

// The template bodies are in this source file, so another key length or pool needs its own
// instantiation here to link.
template class THelVcoDupHashTable<c_ui32DupKeyLen, c_nDupNodePool>;
template class THelVcoDupHashTable<c_ui32C2CDupKeyLen, c_nC2CDupNodePool>;

// Keys.

void ZvMakeResendKey(uint32_t ip, uint16_t port, uint32_t w36, uint32_t w48, uint32_t w52,
                     uint8_t out[c_ui32ResendKeyLen]) {
  // No field below writes bytes 6 and 7; uncleared, they could make keys of the same package
  // differ.
  std::memset(out, 0, c_ui32ResendKeyLen);
  PkgPutU32(out, 0, ip);
  PkgPutU16(out, 4, port);
  PkgPutU32(out, 8, w36);
  PkgPutU32(out, 12, w48);
  PkgPutU32(out, 16, w52);
}

void ZvMakeDupKey(uint32_t srcIP, uint16_t srcPort, const uint8_t* p, uint8_t out[c_ui32DupKeyLen]) {
  // The send count is not part of the key, so a resend that differs only in its count matches the
  // first copy.
  ZvMakeResendKey(srcIP, srcPort, PkgU32(p, 36), PkgU32(p, 48), PkgU32(p, 52), out);
}

void ZvMakeC2CDupKey(uint32_t srcIP, uint16_t srcPort, const uint8_t* p, uint8_t out[c_ui32C2CDupKeyLen]) {
  std::memset(out, 0, c_ui32C2CDupKeyLen);
  PkgPutU32(out, 0, srcIP);
  PkgPutU16(out, 4, srcPort);
  // Unlike the server key, this one uses bytes 6 and 7, and adds the addressee's class and number
  // from offsets 68 to 79.
  PkgPutU16(out, 6, PkgU16(p, 68));
  PkgPutU32(out, 8, PkgU32(p, 72));
  PkgPutU32(out, 12, PkgU32(p, 76));
  PkgPutU32(out, 16, PkgU32(p, 36));
  PkgPutU32(out, 20, PkgU32(p, 48));
  PkgPutU32(out, 24, PkgU32(p, 52));
  // The fields above fill bytes 0 to 27, so the package's first 16 bytes must be placed behind
  // them.
  std::memcpy(out + c_ui32C2CDupKeyIdAt, p, 16);
}

namespace {

// The codes filtered with the server table, ascending.
constexpr uint32_t kServerDupCodes[] = {
    zvwire::S2C_LoginMasterAct_Return,
    zvwire::S2C_LoginMasterAct_Msg220,
    zvwire::S2C_LoginMasterAct_LinkAddress,
    zvwire::S2C_LoginMasterAct_Msg40,
    zvwire::S2C_LoginMasterAct_LongMsg,
    zvwire::S2C_LinkRelayPeers,
    zvwire::S2C_MyRelayPeers,
    zvwire::S2C_Relay2LinkValue,
    zvwire::S2C_LoginMasterAct_VsRelayLinkAddress,
    zvwire::S2C_LoginPeerID_Return,
    zvwire::S2C_RegisterMasterAct_VerifyCode,
    zvwire::S2C_RegisterMasterAct_Result,
    zvwire::S2C_RegisterMasterAct_Success,
    zvwire::S2C_PeerKeepAlive_Return,
    zvwire::S2C_MainNotice,
    zvwire::S2C_UpdActProperty_Result,
    zvwire::S2C_UpdActPsw_Result,
    zvwire::S2C_LostPsw_VerifyCode,
    zvwire::S2C_LostPsw_Result,
    zvwire::S2C_LostPsw_Result2,
    zvwire::S2C_ShareMsgNotice_Result,
    zvwire::S2C_PublishFile_Reply1,
    zvwire::S2C_PublishFile_Reply2,
    zvwire::S2C_PublishFragment_Reply1,
    zvwire::S2C_PublishFragment_Reply2,
    zvwire::S2C_PublishFragment_Reply3,
    zvwire::S2C_PublishFragment_Reply4,
    zvwire::S2C_PublishFragment_Reply5,
    zvwire::S2C_UndoPublish_Reply,
    zvwire::S2C_ReqDownload_Reply,
    zvwire::S2C_ReqDownload_Sources9,
    zvwire::S2C_ReqDownload_Sources19,
    zvwire::S2C_ReqDownload_Sources28,
    zvwire::S2C_ReqVersion_Reply1,
    zvwire::S2C_ReqVersion_Reply2,
    zvwire::S2C_CreateRelationship_Result1,
    zvwire::S2C_CreateRelationship_Result2,
    zvwire::S2C_CreateRelationship_Result3,
    zvwire::S2C_CreateRelationship_VsMsg,
    zvwire::S2C_UpdateRelationship_Result,
    zvwire::S2C_DeleteRelationship_Result,
    zvwire::S2C_AgreeCreateRela_VsFailure,
    zvwire::S2C_AgreeCreateRela_Result,
    zvwire::S2C_AgreeCreateRela_VsMsg,
    zvwire::S2C_DenyRelationship_VsMsg,
    zvwire::S2C_DownloadRelationship_Result,
    zvwire::S2C_DownloadRelationship_List,
    zvwire::S2C_DownloadActDoc,
    zvwire::S2C_DownloadActDoc2,
    zvwire::S2C_DownloadActDoc_Brief,
    zvwire::S2C_DownloadActDoc_Result,
    zvwire::S2C_DownloadActDoc_Result2,
    zvwire::S2C_DownloadRank,
    zvwire::S2C_DownloadRank_Result,
    zvwire::S2C_RequestVsIPAddress_Reply,
    zvwire::S2C_RequestVsIPAddress_Success,
    zvwire::S2C_QueryLinkCondition_Results,
    zvwire::S2C_QueryLinkCondition_End,
    zvwire::S2C_MsgBoxNotice220,
    zvwire::S2C_MsgBoxNotice40,
    zvwire::S2C_MsgBoxNotice1024,
    zvwire::S2C_MsgBoxNotice220B,
    zvwire::S2C_MsgBoxNotice40B,
    zvwire::S2C_MsgBoxNotice1024B,
    zvwire::S2C_TunnelNotice,
    zvwire::S2C_TunnelReply,
    zvwire::S2C_Ack,
    zvwire::S2C_ImLinkRelayPeers,
    zvwire::S2C_ImMyRelayPeers,
    zvwire::S2C_RequestRelayPeers_Reply,
    zvwire::S2C_ImRelay2LinkValue,
    zvwire::S2C_RelayPackage252,
    zvwire::S2C_RelayPackage452,
    zvwire::S2C_RelayPackage800,
    zvwire::S2C_RelayPackage1432,
    zvwire::S2C_RelayFailed,
    zvwire::S2C_RelayDelivered,
    zvwire::S2C_RelayRepeated,
};

bool InRange(uint32_t c, uint32_t lo, uint32_t hi) { return c >= lo && c <= hi; }

}  // namespace

// Returns 1 for the server table, 2 for the table of packages between clients, and 0 for a code
// that is not filtered.
int ZvDupTableOf(uint32_t c) {
  // The binary search relies on the array being in ascending numeric order; a code added out of
  // place could go unfound and its package unfiltered.
  if (std::binary_search(std::begin(kServerDupCodes), std::end(kServerDupCodes), c)) return 1;
  // The ranges include both ends and rest on the numeric values, so a new code numbered inside one
  // is filtered without any change here.
  if (InRange(c, zvwire::C2C_PeerKeepAlive, zvwire::C2C_RelayReply2NatLnk) ||
      InRange(c, zvwire::C2C_Ack, zvwire::C2C_SendSegment) || InRange(c, zvwire::C2C_ShortMsg, zvwire::C2C_LongMsg) ||
      InRange(c, zvwire::C2C_PrsnUpdated_DateTime, zvwire::C2C_PrsnRequest_Data) ||
      InRange(c, zvwire::C2C2C_Relay252, zvwire::C2C2C_Relayed1432))
    return 2;
  return 0;
}
