/*
 * Frees the stores of the two storage holders and runs the rich-media cache. Each cached entry
 * sits in the hash table, for lookup by key, and in a doubly linked age list, for eviction. Add,
 * DropOldest and Clear therefore have to change the table, the list and nCount together. The
 * RichMediaResHash functions pass on to the global cache when there is one.
 */
#include "corehub/signin/storage.h"

#include <cstring>

#include "common/log.h"
#include "corehub/signin/coreglobals.h"
#include "platform/clock.h"

TZvSysStorage::~TZvSysStorage() {
  delete pSysEnvStore;
  delete pSysHistoryStore;
  delete pAccountFaceStore;
}

TZvActStorage::~TZvActStorage() {
  for (TZvStoreSlot& s : aSlots) delete s.pStore;
}

TZvRichMediaResHash::TZvRichMediaResHash(uint32_t buckets, int32_t capacity, int32_t dropCount)
    : nCapacity(capacity), nDropCount(dropCount), m_Table(buckets) {
  m_Table.SetKeyLength(16);
  m_bValid = m_Table.InitialMemory();
}

TZvRichMediaResHash::~TZvRichMediaResHash() { Clear(); }

void TZvRichMediaResHash::UnlinkAge(RichMediaCacheEntry* e) {
  // A missing neighbour means the entry stands at that end of the list, so the end pointer moves
  // instead of a link.
  if (e->pOlder)
    e->pOlder->pNewer = e->pNewer;
  else
    pOldest = e->pNewer;
  if (e->pNewer)
    e->pNewer->pOlder = e->pOlder;
  else
    pNewest = e->pOlder;
  e->pNewer = e->pOlder = nullptr;
}

void TZvRichMediaResHash::Add(RichMediaCacheEntry* entry) {
  if (!entry) return;
  if (!m_bValid) {
    delete entry;  // the cache owns what it is given
    return;
  }
  // Linking a held entry a second time would break the age list and count it twice; it also keeps
  // its age.
  if (m_Table.Find(entry->abKey) == entry) return;  // already held
  entry->pKey = entry->abKey;
  entry->pOwner = entry;
  ++nCount;
  entry->pNewer = nullptr;
  entry->pOlder = pNewest;
  if (pNewest) pNewest->pNewer = entry;
  pNewest = entry;
  if (!pOldest) pOldest = entry;
  // The new entry is already linked as newest, so taking out a displaced one never empties the
  // list. The count goes up and back down: 3, 4, 3.
  auto* old = static_cast<RichMediaCacheEntry*>(m_Table.Insert(entry));
  if (old) {
    --nCount;
    UnlinkAge(old);
    delete old;
  }
}

int TZvRichMediaResHash::Find(const uint8_t key[16], RichMediaCacheEntry* out) const {
  if (!key || !m_bValid) return 0;
  auto* e = static_cast<const RichMediaCacheEntry*>(m_Table.Find(key));
  if (!e) return 0;
  if (out) {
    // Only key and record are copied; the links and pointers of out stay its own.
    std::memcpy(out->abKey, e->abKey, sizeof(out->abKey));
    out->Record = e->Record;
  }
  return 1;
}

void TZvRichMediaResHash::DropOldest() {
  // Stopping at the last entry keeps pNewer non-null for the lines below. nCapacity plays no part
  // here or in Add, so eviction happens only on a call.
  for (int32_t i = 0; i < nDropCount && pOldest && pOldest != pNewest; ++i) {
    RichMediaCacheEntry* e = pOldest;
    m_Table.Unlink(e);
    pOldest = e->pNewer;
    pOldest->pOlder = nullptr;
    delete e;
    --nCount;
  }
}

void TZvRichMediaResHash::Clear() {
  // The successor is read before the delete; back links need no mending because all entries go.
  while (RichMediaCacheEntry* e = pOldest) {
    m_Table.Unlink(e);
    pOldest = e->pNewer;
    delete e;
  }
  pNewest = nullptr;
  nCount = 0;
}

void RichMediaResHash_Add(RichMediaCacheEntry* entry) {
  if (g_pRichMediaResHash)
    g_pRichMediaResHash->Add(entry);
  else
    delete entry;  // nothing would ever free it
}

int RichMediaResHash_Find(const uint8_t key[16], RichMediaCacheEntry* out) {
  return g_pRichMediaResHash ? g_pRichMediaResHash->Find(key, out) : 0;
}

void RichMediaResHash_DropOldest() {
  if (g_pRichMediaResHash) g_pRichMediaResHash->DropOldest();
}

TZvwPeerRes::TZvwPeerRes(const uint8_t addr[12], uint32_t statedIP, uint16_t statedPort)
    : ui32StatedIP(statedIP), ui16StatedPort(statedPort) {
  std::memcpy(abAddr, addr, sizeof(abAddr));
  // One clock reading serves both times, so a new record has them equal.
  tmCreated = tmLastSeen = static_cast<int32_t>(plat::TimeNow());
}

TZvwBufferPage::~TZvwBufferPage() {
  if (pBlock) zv::LogAppend("TZvwBufferPage::~TZvwBufferPage() pool 22 does not exist: block not returned");
}
