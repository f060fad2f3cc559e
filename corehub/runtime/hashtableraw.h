// A chained hash table over raw keys of a fixed length. It stores nothing
// of its own: the caller owns every node, key and value, and the table only
// links nodes into buckets. The base of the protocol engine's resend and
// duplicate tables and of the rich-media cache.
#pragma once

#include <cstdint>

// The head every node of the table starts with; a caller's entry derives
// from it and may carry more behind it.
struct TVekorHashNodeRaw {
  TVekorHashNodeRaw* pPrevInChain = nullptr;  // null for the chain head
  TVekorHashNodeRaw* pNextInChain = nullptr;  // null for the last node
  const uint8_t* pKey = nullptr;              // key-length bytes
  void* pOwner = nullptr;                     // what the lookups return
};

class CVekorHashTableRaw {
 public:
  explicit CVekorHashTableRaw(uint32_t bucketCount);
  ~CVekorHashTableRaw();  // releases the buckets; linked nodes stay with their owner
  CVekorHashTableRaw(const CVekorHashTableRaw&) = delete;
  CVekorHashTableRaw& operator=(const CVekorHashTableRaw&) = delete;

  // Set by the derived table right after construction.
  void SetKeyLength(uint32_t length) { m_ui32KeyLength = length; }
  uint32_t KeyLength() const { return m_ui32KeyLength; }
  uint32_t BucketCount() const { return m_ui32BucketCount; }
  bool HasBuckets() const { return m_ppBuckets != nullptr; }

  // Allocates the zero-filled bucket array; refuses 8 buckets or fewer.
  bool InitialMemory();

  // h = 2h + b over the key bytes (32-bit, wrapping), modulo the count.
  uint32_t Hash(uint32_t bucketCount, const uint8_t* key) const;
  bool KeyEquals(const uint8_t* a, const uint8_t* b) const;

  // Links the node; a node with an equal key is replaced in its place in
  // the chain and its value returned, else null.
  void* Insert(TVekorHashNodeRaw* node);
  // Unlinks the node with this key and returns its value, or null.
  void* Remove(const uint8_t* key);
  // The value of the node with this key, or null.
  void* Find(const uint8_t* key) const;
  // Unlinks a node the caller holds and knows to be linked.
  void Unlink(TVekorHashNodeRaw* node);

 protected:
  uint32_t m_ui32KeyLength = 0;
  uint32_t m_ui32BucketCount;
  TVekorHashNodeRaw** m_ppBuckets = nullptr;
};
