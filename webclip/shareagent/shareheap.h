// The heap inside the share agent's mapping: boundary-tag blocks addressed
// by 32-bit offsets, an address-ordered free list, the name tree and the
// message queues. Every process of the session can write the mapping, so
// every offset read from it is checked before it is followed; an operation
// that meets a bad link fails and changes nothing it has not checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace shareagent {

constexpr uint32_t kMappingSize = 0x2000000;
constexpr uint32_t kHeadBlock = 64;
constexpr uint32_t kGuardBlock = 80;
constexpr uint32_t kFirstBlock = 88;
constexpr uint32_t kRootRecord = 36;
constexpr uint32_t kNodeSize = 24;
constexpr uint32_t kEntrySize = 48;
constexpr uint32_t kQueueNodeHead = 16;  // links, length word, kind
// Queue heads inside an entry.
constexpr uint32_t kPostedQueue = 12;
constexpr uint32_t kRequestQueue = 24;
constexpr uint32_t kReplyQueue = 36;
extern const uint8_t kEntryMagic[8];

constexpr uint32_t HeapLimit(uint32_t size) { return (size - 24) & ~7u; }

// A view of a mapping of kMappingSize bytes (or of a smaller test buffer of
// at least 128 bytes, size a multiple of 8).
class ShareHeap {
 public:
  ShareHeap(uint8_t* base, uint32_t size) : m_base(base), m_size(size), m_limit(HeapLimit(size)) {}

  uint32_t Limit() const { return m_limit; }
  uint8_t* Base() const { return m_base; }

  // Writes the header, the five blocks and the free list.
  void Format();
  // The whole heap, name tree, entries and queues are consistent.
  bool Validate() const;

  // Allocation results are user-area offsets; 0 is failure.
  uint32_t Alloc(uint32_t n);
  // Where Alloc(n) would place its block now, without taking it.
  uint32_t WhereAlloc(uint32_t n) const;
  // 0 does nothing; false when u is not an allocated block (nothing changed).
  bool Free(uint32_t u);

  // u is the user area of an in-use block of at least need bytes (the
  // bytes it has in *bytes, from the one read of its size word).
  bool UserArea(uint32_t u, uint32_t need, uint32_t* bytes = nullptr) const;
  // Bytes of the user area of an in-use block (0 when u is none).
  uint32_t UserBytes(uint32_t u) const;

  // Name tree. Find returns the node or 0; with create a missing name gets
  // a node (0 when out of space or the tree is broken).
  uint32_t FindName(std::string_view name, bool create);
  // Removes the node (the in-order predecessor takes a node with two
  // children's place). False when the links around it do not check.
  bool RemoveName(uint32_t node);
  // The node's name, empty when it does not check.
  std::string NodeName(uint32_t node) const;

  // A node whose value is a ShareAgentEntry with its magic.
  bool EntryValid(uint32_t node) const;
  uint32_t EntryOf(uint32_t node) const;  // 0 unless EntryValid
  // Magic, no window, three empty queues.
  void InitEntry(uint32_t entry);
  // Frees every queued node, clears the window and the magic. False when a
  // queue link does not check (the nodes met so far are freed).
  bool ResetEntry(uint32_t entry);

  // Queues: head is the queue head's offset (entry + kPostedQueue ...).
  // Push at the front (newest); 0 when out of space.
  uint32_t Push(uint32_t head, int32_t kind, const uint8_t* payload, uint32_t length);
  // The same with a node of room for capacity payload bytes that write
  // fills in place, giving the length it wrote (at most capacity).
  uint32_t PushWritten(uint32_t head, int32_t kind, uint32_t capacity,
                       const std::function<uint32_t(uint8_t*)>& write);
  // The oldest node (0 when empty or broken) and a node's neighbour checks.
  uint32_t Oldest(uint32_t head) const;
  uint32_t Newest(uint32_t head) const;
  // Finds node in the queue walking from the oldest; false when absent.
  bool Contains(uint32_t head, uint32_t node) const;
  // Copies the node's kind and payload out, unhooks and frees it.
  bool Take(uint32_t head, uint32_t node, int32_t* kind, std::string* payload);

  uint32_t Word(uint32_t off) const;
  void SetWord(uint32_t off, uint32_t value);

 private:
  // A heap block between the guards with a sane size word; BlockAt reads
  // the word once into *sizeWord, and callers use only that copy.
  bool BlockWordOk(uint32_t b, uint32_t sizeWord) const;
  bool BlockAt(uint32_t b, uint32_t* sizeWord) const;
  bool BlockOk(uint32_t b) const {
    uint32_t w;
    return BlockAt(b, &w);
  }
  bool FreeBlockOk(uint32_t b, uint32_t* size = nullptr) const;
  // The first free block of at least needed bytes, the one before it and
  // its size as checked.
  uint32_t FirstFit(uint32_t needed, uint32_t& prev, uint32_t& size) const;
  // A link of the free list: a free heap block or the tail block.
  bool FreeLinkOk(uint32_t f) const;
  bool LinkNodeOk(uint32_t head, uint32_t x) const;
  // A node in use whose length word fits its block (the word as checked
  // in *lengthWord).
  bool QueueNodeOk(uint32_t node, uint32_t* lengthWord = nullptr) const;
  bool TreeParentSlot(uint32_t node, uint32_t* slot) const;
  uint32_t MaxSteps() const { return m_limit / 8 + 8; }
  bool ValidateTree(uint32_t node, uint32_t parent, uint32_t depth, uint32_t* budget) const;
  bool ValidateQueue(uint32_t head, uint32_t* budget) const;

  uint8_t* m_base;
  uint32_t m_size;
  uint32_t m_limit;
};

}  // namespace shareagent
