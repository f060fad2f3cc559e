// The three tables that remember packages: the resend table (one node per
// sent package that waits for its acknowledgement or reply) and the server
// and peer duplicate tables (one node per received package, kept on an
// eviction list from newest to oldest). Nodes come from pools 11, 12 and
// 13; every operation runs under the core lock.
#pragma once

#include <cstdint>

#include "corehub/protocol/helentries.h"
#include "corehub/runtime/hashtableraw.h"

constexpr uint32_t c_ui32ResendKeyLen = 20;
constexpr uint32_t c_ui32DupKeyLen = 20;
// The peer key carries, behind the 32 bytes of address, accounts, session
// and sequence numbers, the first package id: a peer whose sequence counter
// started again after a restart sends new ids, while the copies and resends
// of one package keep theirs.
constexpr uint32_t c_ui32C2CDupKeyLen = 48;
constexpr uint32_t c_ui32C2CDupKeyIdAt = 32;

constexpr int c_nRedoNodePool = 11;
constexpr int c_nDupNodePool = 12;
constexpr int c_nC2CDupNodePool = 13;

struct CHelVcoRedoUdpPkgNode : TVekorHashNodeRaw {
  uint8_t abKey[c_ui32ResendKeyLen];
  THelSendEntry* pSendEntry;  // pool 10, owning its plain block
};

template <uint32_t KeyLen>
struct THelVcoDupNode : TVekorHashNodeRaw {
  uint8_t abKey[KeyLen];
  uint8_t ui8ReAckCount;
  uint16_t ui16HighestSendCount;
  THelVcoDupNode* pNewer;
  THelVcoDupNode* pOlder;
};
using CHelVcoDupUdpPkgNode = THelVcoDupNode<c_ui32DupKeyLen>;
using CHelVcoDupC2CPkgNode = THelVcoDupNode<c_ui32C2CDupKeyLen>;

// The eviction list of one duplicate table. The bucket and batch numbers
// are what start-up sets (750 and 750 / 5).
struct TZvDupEvictList {
  void* pNewest = nullptr;
  void* pOldest = nullptr;
  uint32_t ui32Count = 0;
  uint32_t ui32Buckets = 750;
  uint32_t ui32Batch = 150;
};
extern TZvDupEvictList g_DupUdpPkgEvictList;
extern TZvDupEvictList g_DupC2CPkgEvictList;
// Empties both lists (start-up, before the pools exist, and the pool
// tear-down, whose nodes vanish with their pool).
void VekorResetDupEvictLists();

class CHelVcoRedoUdpPkgHashTable : public CVekorHashTableRaw {
 public:
  explicit CHelVcoRedoUdpPkgHashTable(uint32_t buckets) : CVekorHashTableRaw(buckets) {
    SetKeyLength(c_ui32ResendKeyLen);
  }
  // Inserts a node of pool 11; a node with the same key is replaced and
  // freed with its send entry.
  void Add(CHelVcoRedoUdpPkgNode* pNode);
  // Removes and frees the node of the key with its send entry.
  void Remove(const uint8_t* pKey);
  // Copies the node of the key; 0 when there is none.
  int Find(const uint8_t* pKey, CHelVcoRedoUdpPkgNode* pOut) const;
  // The node of the key, left in place, or null.
  CHelVcoRedoUdpPkgNode* Lookup(const uint8_t* pKey) const;

  // For walks over the whole table (the resend watch): bucket heads, chains
  // through pNextInChain; Unlink takes a node out.
  CHelVcoRedoUdpPkgNode* BucketHead(uint32_t i) const {
    return m_ppBuckets ? static_cast<CHelVcoRedoUdpPkgNode*>(m_ppBuckets[i]) : nullptr;
  }
  uint32_t NodeCount() const;

  // A zeroed node of pool 11 with its key pointer and owner set, or null.
  static CHelVcoRedoUdpPkgNode* NewNode(const uint8_t* pKey, THelSendEntry* pEntry);
  // Returns a node that is not linked to pool 11, with its send entry
  // (plain, wire and entry) when freeEntry is set.
  static void FreeNode(CHelVcoRedoUdpPkgNode* pNode, bool freeEntry);
};

template <uint32_t KeyLen, int Pool>
class THelVcoDupHashTable : public CVekorHashTableRaw {
 public:
  using Node = THelVcoDupNode<KeyLen>;
  THelVcoDupHashTable(uint32_t buckets, TZvDupEvictList& list) : CVekorHashTableRaw(buckets), m_list(list) {
    SetKeyLength(KeyLen);
  }
  // Links the node as the newest and inserts it; an equal key's node is
  // dropped from the list and freed.
  void Add(Node* pNode);
  // Moves the key's node to the newest end; 0 when absent.
  int Touch(const uint8_t* pKey);
  // 1 when the key is present, has earned fewer than three re-acks and the
  // send count is above the highest seen (which it then becomes).
  int AllowReAck(const uint8_t* pKey, uint16_t ui16SendCount);
  // Frees up to one batch of nodes from the oldest end, never the newest.
  void EvictOldest();

  // A zeroed node of the table's pool with key pointer and owner set, or null.
  static Node* NewNode(const uint8_t* pKey, uint16_t ui16SendCount);
  const TZvDupEvictList& List() const { return m_list; }

 private:
  void LinkNewest(Node* n);
  void UnlinkFromList(Node* n);
  TZvDupEvictList& m_list;
};

class CHelVcoDupUdpPkgHashTable : public THelVcoDupHashTable<c_ui32DupKeyLen, c_nDupNodePool> {
 public:
  explicit CHelVcoDupUdpPkgHashTable(uint32_t buckets) : THelVcoDupHashTable(buckets, g_DupUdpPkgEvictList) {}
};
class CHelVcoDupC2CPkgHashTable : public THelVcoDupHashTable<c_ui32C2CDupKeyLen, c_nC2CDupNodePool> {
 public:
  explicit CHelVcoDupC2CPkgHashTable(uint32_t buckets) : THelVcoDupHashTable(buckets, g_DupC2CPkgEvictList) {}
};

// The resend table and the server and peer duplicate tables, made at
// start-up right after the pools; null before and after the core's life.
extern CHelVcoRedoUdpPkgHashTable* g_phtRedoUdpPkg;
extern CHelVcoDupUdpPkgHashTable* g_phtDupUdpPkg;
extern CHelVcoDupC2CPkgHashTable* g_phtDupC2CPkg;
// Makes the three tables (500, 750 and 750 buckets); false at the first
// failure, after its log line; what was made stays until VekorFreeUdpTables.
bool VekorCreateUdpTables();
// Frees the tables that exist and empties the eviction lists.
void VekorFreeUdpTables();

// Keys. The resend key: destination address, then head 36, 48 and 52 of the
// package (what its acknowledgement or reply carries back).
void ZvMakeResendKey(uint32_t ip, uint16_t port, uint32_t w36, uint32_t w48, uint32_t w52,
                     uint8_t out[c_ui32ResendKeyLen]);
// The server duplicate key of a received package.
void ZvMakeDupKey(uint32_t srcIP, uint16_t srcPort, const uint8_t* pPackage, uint8_t out[c_ui32DupKeyLen]);
// The peer duplicate key of a received package. The dispatch passes the
// source address for kinds that name no sender, zeros for the others: a
// copy of those from another address is the same package.
void ZvMakeC2CDupKey(uint32_t srcIP, uint16_t srcPort, const uint8_t* pPackage, uint8_t out[c_ui32C2CDupKeyLen]);

// Which table filters a received wire code: 1 server, 2 peer, 0 none.
int ZvDupTableOf(uint32_t ui32WireCode);
