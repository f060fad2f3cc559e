/*
 * Links the caller's nodes into doubly linked bucket chains and finds them by their key bytes.
 * Insert, Remove and Find hash the key to a bucket and compare whole keys along its chain, so keys
 * that share a bucket stay distinct. The key length must be set and InitialMemory must succeed
 * before use; without buckets these three return null and Unlink does nothing. No lock is taken
 * here.
 */
#include "corehub/runtime/hashtableraw.h"

#include <cstring>
#include <new>

#include "common/log.h"

CVekorHashTableRaw::CVekorHashTableRaw(uint32_t bucketCount) : m_ui32BucketCount(bucketCount) {}

CVekorHashTableRaw::~CVekorHashTableRaw() { delete[] m_ppBuckets; }

bool CVekorHashTableRaw::InitialMemory() {
  if (m_ui32BucketCount == 0) {
    zv::LogAppend("CVekorHashTableRaw::InitialMemory() error: EHE_ZEROSIZE");
    return false;
  }
  if (m_ui32BucketCount <= 8) {
    zv::LogAppend("CVekorHashTableRaw::InitialMemory() error: EHW_TOOSMALL");
    return false;
  }
  // A repeated call starts over with empty buckets; nodes linked before are neither freed nor
  // reset.
  delete[] m_ppBuckets;
  m_ppBuckets = new (std::nothrow) TVekorHashNodeRaw*[m_ui32BucketCount]();
  if (!m_ppBuckets) {
    zv::LogAppend("CVekorHashTableRaw::InitialMemory() error: EHE_ALLOC");
    return false;
  }
  return true;
}

uint32_t CVekorHashTableRaw::Hash(uint32_t bucketCount, const uint8_t* key) const {
  uint32_t h = 0;
  // Key bytes 1, 2, 3 take h through 1, 4, 11. A byte with 32 or more bytes behind it is shifted
  // out and no longer affects the bucket.
  for (uint32_t i = 0; i < m_ui32KeyLength; ++i) h = 2 * h + key[i];
  return bucketCount ? h % bucketCount : 0;
}

bool CVekorHashTableRaw::KeyEquals(const uint8_t* a, const uint8_t* b) const {
  return std::memcmp(a, b, m_ui32KeyLength) == 0;
}

void* CVekorHashTableRaw::Insert(TVekorHashNodeRaw* node) {
  if (!node || !m_ppBuckets) return nullptr;
  // The old links are lost here, so a node that is still linked must be unlinked before it is
  // inserted again.
  node->pPrevInChain = nullptr;
  node->pNextInChain = nullptr;
  // Taken by reference, so that assigning head changes the bucket itself.
  TVekorHashNodeRaw*& head = m_ppBuckets[Hash(m_ui32BucketCount, node->pKey)];
  if (!head) {
    head = node;
    return nullptr;
  }
  TVekorHashNodeRaw* p = head;
  for (;;) {
    if (KeyEquals(p->pKey, node->pKey)) {
      // The replaced node keeps its own links, though its neighbours now point to the new one.
      // Passing it to Unlink afterwards would cut the new node out of the chain.
      node->pPrevInChain = p->pPrevInChain;
      node->pNextInChain = p->pNextInChain;
      if (p->pPrevInChain)
        p->pPrevInChain->pNextInChain = node;
      else
        head = node;
      if (p->pNextInChain) p->pNextInChain->pPrevInChain = node;
      return p->pOwner;
    }
    if (!p->pNextInChain) break;
    p = p->pNextInChain;
  }
  p->pNextInChain = node;
  node->pPrevInChain = p;
  return nullptr;
}

// A node without a predecessor is taken for the head, and its bucket is found by hashing its key
// again. The key must therefore be readable and unchanged since Insert, and a node that was never
// linked would empty the whole bucket.
void CVekorHashTableRaw::Unlink(TVekorHashNodeRaw* node) {
  if (!node || !m_ppBuckets) return;
  if (node->pPrevInChain)
    node->pPrevInChain->pNextInChain = node->pNextInChain;
  else
    m_ppBuckets[Hash(m_ui32BucketCount, node->pKey)] = node->pNextInChain;
  if (node->pNextInChain) node->pNextInChain->pPrevInChain = node->pPrevInChain;
  node->pPrevInChain = nullptr;
  node->pNextInChain = nullptr;
}

void* CVekorHashTableRaw::Remove(const uint8_t* key) {
  if (!key || !m_ppBuckets) return nullptr;
  for (TVekorHashNodeRaw* p = m_ppBuckets[Hash(m_ui32BucketCount, key)]; p; p = p->pNextInChain) {
    if (KeyEquals(p->pKey, key)) {
      void* value = p->pOwner;
      Unlink(p);
      return value;
    }
  }
  return nullptr;
}

void* CVekorHashTableRaw::Find(const uint8_t* key) const {
  if (!key || !m_ppBuckets) return nullptr;
  for (TVekorHashNodeRaw* p = m_ppBuckets[Hash(m_ui32BucketCount, key)]; p; p = p->pNextInChain)
    if (KeyEquals(p->pKey, key)) return p->pOwner;
  return nullptr;
}
