/*
 * Keeps a heap inside a shared mapping, addressed by offsets, and builds a binary tree of names
 * and rings of queued messages from its blocks. A name node points to its text and to an entry, an
 * entry holds three queue heads, and a queue node holds one message. Another process may write the
 * mapping at the same time, so the sizes used for splitting and copying are the local copies that
 * were checked. Failures come back as 0 or false. Nothing here takes a lock, so callers must keep
 * changes apart.
 */
#include "webclip/shareagent/shareheap.h"

#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

namespace shareagent {

// Marks a live entry: InitEntry writes it, ResetEntry zeroes it, and EntryOf refuses an entry
// without it.
const uint8_t kEntryMagic[8] = {0x00, 0xFF, 0x5F, 0x61, 0x67, 0x74, 0x5F, 0xFF};

// Each call is one load (or store) of the mapping: the compiler may neither
// merge two reads of a word nor read a word again in place of a local.
uint32_t ShareHeap::Word(uint32_t off) const {
  // Comparing with m_size - 4 avoids a sum that a huge offset would wrap. The 0 returned for an
  // offset outside also fails the block checks, where a size below 16 is refused.
  if (off > m_size - 4) return 0;
  if (off % 4 == 0)
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(m_base + off)).load(std::memory_order_relaxed);
  // atomic_ref needs an aligned address, so an odd offset from a damaged word is read by copying.
  uint32_t v;
  std::memcpy(&v, m_base + off, 4);
  return v;
}

void ShareHeap::SetWord(uint32_t off, uint32_t value) {
  if (off > m_size - 4) return;
  if (off % 4 == 0) {
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(m_base + off)).store(value, std::memory_order_relaxed);
    return;
  }
  std::memcpy(m_base + off, &value, 4);
}

// Lays out an empty heap. A block starts with a copy of the previous block's size word, then its
// own size word, whose lowest bit means in use; a free block continues with the offsets of the
// previous and next free blocks. The user area starts 8 bytes into the block. Fixed blocks bound
// both ends, so linking needs no special case for the first or last free block.
void ShareHeap::Format() {
  const uint32_t L = m_limit;
  std::memset(m_base, 0, kFirstBlock + 16);
  SetWord(0, m_size);
  SetWord(4, kHeadBlock);
  SetWord(8, L);
  SetWord(kHeadBlock + 4, 16);
  SetWord(kHeadBlock + 12, kFirstBlock);
  SetWord(kGuardBlock, 16);
  // 9 is a size of 8 with the in-use bit set, so Free never merges a block into this guard; the
  // end guard at L works the same way.
  SetWord(kGuardBlock + 4, 9);
  SetWord(kFirstBlock, 9);
  SetWord(kFirstBlock + 4, L - kFirstBlock);
  SetWord(kFirstBlock + 8, kHeadBlock);
  SetWord(kFirstBlock + 12, L + 8);
  SetWord(L, L - kFirstBlock);
  SetWord(L + 4, 9);
  SetWord(L + 8, 9);
  // The tail's size word has the in-use bit clear, which is what ends the forward walk in Free.
  SetWord(L + 12, 16);
  SetWord(L + 16, kFirstBlock);
  SetWord(L + 20, 0);
}

// Takes a size word already read, so that the word checked is the word used. The low three bits
// are not part of the size: 41 means 40 bytes in use. As s is at most m_limit - b, the block
// cannot reach past the limit.
bool ShareHeap::BlockWordOk(uint32_t b, uint32_t sizeWord) const {
  if (b % 8 != 0 || b < kFirstBlock || b >= m_limit) return false;
  const uint32_t s = sizeWord & ~7u;
  return s >= 16 && s <= m_limit - b;
}

bool ShareHeap::BlockAt(uint32_t b, uint32_t* sizeWord) const {
  *sizeWord = Word(b + 4);
  return BlockWordOk(b, *sizeWord);
}

bool ShareHeap::FreeBlockOk(uint32_t b, uint32_t* size) const {
  uint32_t w;
  if (!BlockAt(b, &w) || (w & 1u) != 0) return false;
  if (size != nullptr) *size = w & ~7u;
  return true;
}

// The tail block lies beyond the limit, where the ordinary check would refuse it, so it is
// recognised by its offset and size word.
bool ShareHeap::FreeLinkOk(uint32_t f) const {
  if (f == m_limit + 8) return Word(f + 4) == 16;
  return FreeBlockOk(f);
}

// Accepts u only as the user area of a block in use with room for need bytes. A block of 40 offers
// 32, since 8 go to its two header words. An offset below 8 would wrap in u - 8.
bool ShareHeap::UserArea(uint32_t u, uint32_t need, uint32_t* bytes) const {
  uint32_t w;
  if (u < 8 || !BlockAt(u - 8, &w) || (w & 1u) == 0) return false;
  const uint32_t have = (w & ~7u) - 8;
  if (have < need) return false;
  if (bytes != nullptr) *bytes = have;
  return true;
}

uint32_t ShareHeap::UserBytes(uint32_t u) const {
  uint32_t bytes = 0;
  return UserArea(u, 0, &bytes) ? bytes : 0;
}

// Walks the free list from its head and gives the first block that is large enough, with its list
// predecessor and checked size. A broken back link or a link that does not lead upward ends the
// search with 0, the same answer as a full heap.
uint32_t ShareHeap::FirstFit(uint32_t needed, uint32_t& prev, uint32_t& size) const {
  prev = kHeadBlock;
  uint32_t f = Word(kHeadBlock + 12);
  for (uint32_t steps = MaxSteps(); steps > 0; --steps) {
    if (f >= m_limit) return 0;  // the tail block is never handed out
    if (!FreeBlockOk(f, &size) || Word(f + 8) != prev) return 0;
    const uint32_t next = Word(f + 12);
    if (size >= needed) return f;
    if (next <= f) return 0;  // the list is in address order: no cycles
    prev = f;
    f = next;
  }
  return 0;
}

// Predicts the offset Alloc would give for n bytes without changing the heap. Alloc also checks
// the neighbours and may still refuse.
uint32_t ShareHeap::WhereAlloc(uint32_t n) const {
  if (n == 0 || n > m_limit) return 0;
  uint32_t prev, size;
  const uint32_t f = FirstFit((n + 15) & ~7u, prev, size);
  return f == 0 ? 0 : f + 8;
}

uint32_t ShareHeap::Alloc(uint32_t n) {
  // The upper bound also keeps n + 15 below from overflowing.
  if (n == 0 || n > m_limit) return 0;
  // Adds the 8 header bytes and rounds up to a multiple of 8: 19 bytes need 27, which becomes 32.
  const uint32_t needed = (n + 15) & ~7u;
  // The free block's size as checked once; the mapping's word may change.
  uint32_t prev, size;
  const uint32_t f = FirstFit(needed, prev, size);
  if (f == 0) return 0;
  const uint32_t next = Word(f + 12);
  const uint32_t after = f + size;
  // All checks come before the first store, so a refused allocation leaves the heap as it was.
  if (!FreeLinkOk(next) || Word(next + 8) != f || next <= f) return 0;
  // The end guard at the limit is smaller than an ordinary block and would fail BlockOk, so it is
  // exempt.
  if (after != m_limit && !BlockOk(after)) return 0;
  // Splits only if 32 bytes or more remain. With 32 needed, a block of 64 is split in two, while
  // one of 56 is handed out whole. The caller gets the lower part, and the rest takes the old
  // block's place in the free list.
  if (size - needed >= 32) {
    const uint32_t rest = f + needed;
    const uint32_t restSize = size - needed;
    SetWord(f + 4, needed | 1);
    SetWord(rest, needed | 1);
    SetWord(rest + 4, restSize);
    SetWord(rest + 8, prev);
    SetWord(rest + 12, next);
    SetWord(prev + 12, rest);
    SetWord(next + 8, rest);
    // The block behind must carry a copy of the new size word, or a later Free of either neighbour
    // would refuse.
    SetWord(after, restSize);
  } else {
    SetWord(f + 4, size | 1);
    SetWord(prev + 12, next);
    SetWord(next + 8, prev);
    SetWord(after, size | 1);
  }
  return f + 8;
}

// Returns a block and merges it with free neighbours, so that two free blocks never lie side by
// side. Depending on which neighbours are free, the block is linked in, replaces the next one, or
// is absorbed by the previous one. Each case finishes its checks before it stores, so false means
// nothing changed. Freeing 0 succeeds.
bool ShareHeap::Free(uint32_t u) {
  if (u == 0) return true;
  uint32_t sizeWord;
  if (u < 8 || !BlockAt(u - 8, &sizeWord) || (sizeWord & 1u) == 0) return false;
  const uint32_t b = u - 8;
  const uint32_t s = sizeWord & ~7u;
  // The neighbours' tags must agree with this block's.
  const uint32_t p = Word(b);
  const uint32_t ps = p & ~7u;
  // The smallest neighbour is the 8 byte guard, and none may start before it; this also keeps b -
  // ps from wrapping.
  if (ps < 8 || ps > b - kGuardBlock) return false;
  const uint32_t pb = b - ps;
  if (Word(pb + 4) != p) return false;
  const bool prevFree = (p & 1u) == 0;
  if (prevFree ? !FreeBlockOk(pb) : (pb != kGuardBlock && !BlockOk(pb))) return false;
  const uint32_t n = b + s;
  const uint32_t nextWord = Word(n + 4);
  if (n == m_limit ? nextWord != 9 : !BlockWordOk(n, nextWord)) return false;
  // The copy of the size word behind the block must match; a difference means that one of the two
  // was overwritten.
  if (Word(n) != sizeWord) return false;
  const bool nextFree = (nextWord & 1u) == 0;

  if (!prevFree && !nextFree) {
    // The first free block after b: walk the blocks in use, each size word
    // read once (the end guard, then the tail block, end the heap).
    uint32_t x = n;
    for (uint32_t steps = MaxSteps();;) {
      const uint32_t w = Word(x + 4);
      if ((w & 1u) == 0) break;
      if (--steps == 0) return false;
      if (x == m_limit) {
        if (w != 9) return false;
        // Steps over the end guard to the tail block, whose clear in-use bit stops the loop. The
        // walk thus ends even when no free block follows.
        x += 8;
        continue;
      }
      if (!BlockWordOk(x, w)) return false;
      x += w & ~7u;
    }
    if (!FreeLinkOk(x)) return false;
    const uint32_t fp = Word(x + 8);
    // The list is in address order, so the predecessor must lie below b or be the head.
    if (fp != kHeadBlock && !(fp < b && FreeBlockOk(fp))) return false;
    if (Word(fp + 12) != x) return false;
    SetWord(b + 4, s);
    SetWord(n, s);
    SetWord(b + 8, fp);
    SetWord(b + 12, x);
    SetWord(fp + 12, b);
    SetWord(x + 8, b);
    return true;
  }
  const uint32_t ns = nextFree ? nextWord & ~7u : 0;
  uint32_t nn = 0;
  if (nextFree) {
    nn = Word(n + 12);
    if (!FreeLinkOk(nn) || Word(nn + 8) != n || nn <= n) return false;
    if (Word(n + ns) != nextWord) return false;
  }
  // The merged block takes over the next block's place in the list. With sizes 32 and 64, 96 is
  // stored in its header and again behind it.
  if (!prevFree) {
    const uint32_t np = Word(n + 8);
    if ((np != kHeadBlock && !(np < b && FreeBlockOk(np))) || Word(np + 12) != n) return false;
    const uint32_t m = s + ns;
    SetWord(b + 4, m);
    SetWord(b + 8, np);
    SetWord(b + 12, nn);
    SetWord(np + 12, b);
    SetWord(nn + 8, b);
    SetWord(b + m, m);
    return true;
  }
  const uint32_t psz = ps;
  // The previous block only grows; its offset and therefore its list links stay valid.
  if (!nextFree) {
    SetWord(pb + 4, psz + s);
    SetWord(n, psz + s);
    return true;
  }
  // With both neighbours free they must also be neighbours in the list. The next block drops out
  // of it and the previous one covers all three.
  if (Word(pb + 12) != n) return false;
  const uint32_t m = psz + s + ns;
  SetWord(pb + 4, m);
  SetWord(pb + 12, nn);
  SetWord(nn + 8, pb);
  SetWord(pb + m, m);
  return true;
}

// Checks the whole heap without changing it: the fixed words, the chain of blocks, the free list,
// then the name tree with its entries and queues. The block chain comes first because it yields
// the free blocks that the list must match one by one.
bool ShareHeap::Validate() const {
  const uint32_t L = m_limit;
  if (Word(0) != m_size || Word(4) != kHeadBlock || Word(8) != L) return false;
  if (Word(kHeadBlock) != 0 || Word(kHeadBlock + 4) != 16 || Word(kHeadBlock + 8) != 0) return false;
  if (Word(kGuardBlock) != 16 || Word(kGuardBlock + 4) != 9) return false;
  if (Word(L + 4) != 9 || Word(L + 8) != 9 || Word(L + 12) != 16 || Word(L + 20) != 0) return false;
  // Blocks in address order, their tags and the free ones among them.
  std::vector<uint32_t> freeBlocks;
  // The first block must carry a copy of the guard's size word, 9.
  uint32_t prevWord = 9;
  uint32_t b = kFirstBlock;
  for (uint32_t steps = MaxSteps(); b < L;) {
    uint32_t w;
    if (--steps == 0 || !BlockAt(b, &w) || Word(b) != prevWord) return false;
    if ((w & 1u) == 0) {
      if ((prevWord & 1u) == 0) return false;  // two free neighbours are merged
      freeBlocks.push_back(b);
    }
    prevWord = w;
    b += w & ~7u;
  }
  if (b != L || Word(L) != prevWord) return false;
  // The free list holds exactly those, in address order.
  uint32_t prev = kHeadBlock;
  uint32_t f = Word(kHeadBlock + 12);
  for (uint32_t want : freeBlocks) {
    if (f != want || Word(f + 8) != prev) return false;
    prev = f;
    f = Word(f + 12);
  }
  // After the last free block the list must lead to the tail, and the tail must point back to that
  // block.
  if (f != L + 8 || Word(L + 16) != prev) return false;

  if (Word(12) != 0) return false;
  // One budget covers the tree and all queues, so damaged links that loop or share nodes cannot
  // prolong the work.
  uint32_t budget = MaxSteps();
  std::vector<std::pair<uint32_t, uint32_t>> todo;  // node, parent
  if (Word(kRootRecord) != 0) todo.emplace_back(Word(kRootRecord), kRootRecord);
  while (!todo.empty()) {
    auto [node, parent] = todo.back();
    todo.pop_back();
    if (budget == 0 || --budget == 0) return false;
    if (!UserArea(node, kNodeSize) || Word(node + 8) != parent) return false;
    if (NodeName(node).empty()) return false;
    const uint32_t value = Word(node + 16);
    const uint32_t valueSize = Word(node + 20);
    // A node carries either a full entry or no value at all; FindName creates the second kind.
    if (valueSize == kEntrySize) {
      if (!EntryValid(node)) return false;
      for (uint32_t q : {kPostedQueue, kRequestQueue, kReplyQueue})
        if (!ValidateQueue(value + q, &budget)) return false;
    } else if (valueSize != 0 || value != 0) {
      return false;
    }
    for (uint32_t child : {Word(node), Word(node + 4)})
      if (child != 0) todo.emplace_back(child, node);
  }
  return true;
}

// Follows the ring from newest to oldest and checks every back link. The last node reached must be
// the one the head names as its oldest. What is left of the budget goes back to the caller.
bool ShareHeap::ValidateQueue(uint32_t head, uint32_t* budget) const {
  uint32_t prev = head;
  uint32_t x = Word(head);
  while (x != head) {
    if (*budget == 0 || --*budget == 0) return false;
    if (!QueueNodeOk(x) || Word(x + 4) != prev) return false;
    prev = x;
    x = Word(x);
  }
  return Word(head + 4) == prev;
}

namespace {

// Byte by byte as signed values; a prefix is smaller.
int CompareNames(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int x = static_cast<int8_t>(a[i]);
    int y = static_cast<int8_t>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

// An empty result means a node that cannot be read. FindName never stores an empty name, so
// callers can use it as their failure test.
std::string ShareHeap::NodeName(uint32_t node) const {
  if (!UserArea(node, kNodeSize)) return {};
  // The offset and its block's size read once: the search stays in the
  // block it checked.
  const uint32_t name = Word(node + 12);
  uint32_t bytes = 0;
  if (!UserArea(name, 1, &bytes)) return {};
  const void* end = std::memchr(m_base + name, 0, bytes);
  if (end == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(m_base + name),
                     static_cast<const uint8_t*>(end) - (m_base + name));
}

// Descends the tree, remembering the word a new node would be hung on. The 0 returned may mean
// absent, damaged or no room. A name containing a zero byte is refused because names are stored up
// to their terminator.
uint32_t ShareHeap::FindName(std::string_view name, bool create) {
  if (name.empty() || name.find('\0') != std::string_view::npos || name.size() >= m_limit) return 0;
  uint32_t parent = kRootRecord;
  uint32_t slot = kRootRecord;
  uint32_t cur = Word(kRootRecord);
  for (uint32_t steps = MaxSteps(); cur != 0; --steps) {
    if (steps == 0) return 0;
    std::string here = NodeName(cur);
    if (here.empty()) return 0;
    int c = CompareNames(name, here);
    if (c == 0) return cur;
    parent = cur;
    slot = c < 0 ? cur : cur + 4;
    cur = Word(slot);
  }
  if (!create) return 0;
  const uint32_t text = Alloc(static_cast<uint32_t>(name.size()) + 1);
  if (text == 0) return 0;
  const uint32_t node = Alloc(kNodeSize);
  if (node == 0) {
    // The text was allocated first and nothing refers to it yet, so it has to be given back here.
    Free(text);
    return 0;
  }
  std::memcpy(m_base + text, name.data(), name.size());
  m_base[text + name.size()] = 0;
  SetWord(node, 0);
  SetWord(node + 4, 0);
  SetWord(node + 8, parent);
  SetWord(node + 12, text);
  SetWord(node + 16, 0);
  SetWord(node + 20, 0);
  // Links the node last, when all its words are filled in.
  SetWord(slot, node);
  return node;
}

// Finds the word that points down to node, so that a caller can redirect it. The root record is a
// single word and not a node, hence its own case. A parent that does not point back to node is
// refused.
bool ShareHeap::TreeParentSlot(uint32_t node, uint32_t* slot) const {
  const uint32_t parent = Word(node + 8);
  if (parent == kRootRecord) {
    if (Word(kRootRecord) != node) return false;
    *slot = kRootRecord;
    return true;
  }
  if (!UserArea(parent, kNodeSize)) return false;
  if (Word(parent) == node) {
    *slot = parent;
  } else if (Word(parent + 4) == node) {
    *slot = parent + 4;
  } else {
    return false;
  }
  return true;
}

// Takes a name out of the tree and frees its text. The value at node + 16 is not freed here, so
// its owner must deal with it first.
bool ShareHeap::RemoveName(uint32_t node) {
  if (NodeName(node).empty()) return false;
  uint32_t slot;
  if (!TreeParentSlot(node, &slot)) return false;
  const uint32_t left = Word(node);
  const uint32_t right = Word(node + 4);
  if (left != 0 && !UserArea(left, kNodeSize)) return false;
  if (right != 0 && !UserArea(right, kNodeSize)) return false;
  const uint32_t name = Word(node + 12);
  if (left != 0 && right != 0) {
    // With two children the node is refilled from its predecessor, the rightmost node of the left
    // subtree, which has no right child and is easy to unhook.
    uint32_t pred = left;
    for (uint32_t steps = MaxSteps();;) {
      const uint32_t right = Word(pred + 4);
      if (right == 0) break;
      if (--steps == 0 || !UserArea(right, kNodeSize)) return false;
      pred = right;
    }
    uint32_t predSlot;
    if (!TreeParentSlot(pred, &predSlot) || NodeName(pred).empty()) return false;
    const uint32_t predLeft = Word(pred);
    if (predLeft != 0 && !UserArea(predLeft, kNodeSize)) return false;
    Free(name);
    // The node keeps its offset and its children but now carries the predecessor's name and value;
    // the block freed is the predecessor's. The text passes to the node and must not be freed with
    // it.
    SetWord(node + 12, Word(pred + 12));
    SetWord(node + 16, Word(pred + 16));
    SetWord(node + 20, Word(pred + 20));
    SetWord(predSlot, predLeft);
    // This also holds when the predecessor is the node's direct left child: its parent word is
    // then the node itself, which stays in place.
    if (predLeft != 0) SetWord(predLeft + 8, Word(pred + 8));
    Free(pred);
    return true;
  }
  const uint32_t child = left != 0 ? left : right;
  SetWord(slot, child);
  if (child != 0) SetWord(child + 8, Word(node + 8));
  Free(name);
  Free(node);
  return true;
}

bool ShareHeap::EntryValid(uint32_t node) const { return EntryOf(node) != 0; }

// The entry's offset as checked: its word read once.
uint32_t ShareHeap::EntryOf(uint32_t node) const {
  // An entry counts only if its node, its recorded size, its block and its marker all agree;
  // otherwise the answer is 0.
  if (node == 0 || node > m_limit || !UserArea(node, kNodeSize)) return 0;
  const uint32_t value = Word(node + 16);
  if (Word(node + 20) != kEntrySize || value == 0 || value > m_limit - 24) return 0;
  if (!UserArea(value, kEntrySize)) return 0;
  return std::memcmp(m_base + value, kEntryMagic, 8) == 0 ? value : 0;
}

void ShareHeap::InitEntry(uint32_t entry) {
  std::memcpy(m_base + entry, kEntryMagic, 8);
  SetWord(entry + 8, 0);
  for (uint32_t q : {kPostedQueue, kRequestQueue, kReplyQueue}) {
    // An empty queue is a head whose two links point to itself. Word 0 leads to the newest node
    // and word 4 to the oldest.
    SetWord(entry + q, entry + q);
    SetWord(entry + q + 4, entry + q);
    SetWord(entry + q + 8, 0);
  }
}

// Empties the three queues, frees their nodes and clears the window word and the marker. The entry
// is then invalid until InitEntry runs again; its own block stays allocated.
bool ShareHeap::ResetEntry(uint32_t entry) {
  bool ok = true;
  for (uint32_t q : {kPostedQueue, kRequestQueue, kReplyQueue}) {
    const uint32_t head = entry + q;
    // Tests the link itself, because Oldest gives 0 both for an empty queue and for a damaged one.
    for (uint32_t steps = MaxSteps(); Word(head + 4) != head; --steps) {
      uint32_t node = Oldest(head);
      if (steps == 0 || node == 0 || !Take(head, node, nullptr, nullptr)) {
        ok = false;  // what cannot be followed stays unreachable
        break;
      }
    }
    SetWord(head, head);
    SetWord(head + 4, head);
    SetWord(head + 8, 0);
  }
  SetWord(entry + 8, 0);
  std::memset(m_base + entry, 0, 8);
  return ok;
}

// The length word counts the 4 bytes of the kind and the payload, which together start at node +
// 12. A block with 24 user bytes thus allows at most 12, a payload of 8.
bool ShareHeap::QueueNodeOk(uint32_t node, uint32_t* lengthWord) const {
  uint32_t bytes;
  if (!UserArea(node, kQueueNodeHead, &bytes)) return false;
  const uint32_t length = Word(node + 8);
  if (length < 4 || length > bytes - 12) return false;
  if (lengthWord != nullptr) *lengthWord = length;
  return true;
}

// The head itself is a valid neighbour: it stands at both ends of the ring.
bool ShareHeap::LinkNodeOk(uint32_t head, uint32_t x) const { return x == head || QueueNodeOk(x); }

uint32_t ShareHeap::Push(uint32_t head, int32_t kind, const uint8_t* payload, uint32_t length) {
  return PushWritten(head, kind, length, [&](uint8_t* to) {
    if (length != 0) std::memcpy(to, payload, length);
    return length;
  });
}

// Allocates a node, lets write fill its payload in place, and links it in as the newest. The
// callback may write at most capacity bytes, and a larger returned length is cut to that. It runs
// before the node is linked, so the queue never shows a half-written message.
uint32_t ShareHeap::PushWritten(uint32_t head, int32_t kind, uint32_t capacity,
                                const std::function<uint32_t(uint8_t*)>& write) {
  if (capacity > m_limit) return 0;
  // The front link is checked before the allocation, so a damaged queue costs no block.
  const uint32_t first = Word(head);
  if (!LinkNodeOk(head, first) || Word(first + 4) != head) return 0;
  const uint32_t node = Alloc(capacity + kQueueNodeHead);
  if (node == 0) return 0;
  uint32_t length = write(m_base + node + 16);
  if (length > capacity) length = capacity;
  SetWord(node + 8, length + 4);
  SetWord(node + 12, static_cast<uint32_t>(kind));
  SetWord(node, first);
  SetWord(node + 4, head);
  SetWord(head, node);
  // In an empty queue first is the head, so this sets the head's oldest link and the one node
  // becomes both newest and oldest.
  SetWord(first + 4, node);
  return node;
}

uint32_t ShareHeap::Oldest(uint32_t head) const {
  const uint32_t last = Word(head + 4);
  if (last == head || !QueueNodeOk(last) || Word(last) != head) return 0;
  return last;
}

uint32_t ShareHeap::Newest(uint32_t head) const {
  const uint32_t first = Word(head);
  if (first == head || !QueueNodeOk(first) || Word(first + 4) != head) return 0;
  return first;
}

// Searches from the oldest node on. A damaged ring ends the search as not found.
bool ShareHeap::Contains(uint32_t head, uint32_t node) const {
  uint32_t x = Word(head + 4);
  for (uint32_t steps = MaxSteps(); x != head; x = Word(x + 4)) {
    if (--steps == 0 || !QueueNodeOk(x)) return false;
    if (x == node) return true;
  }
  return false;
}

// Unlinks a node from any place in the ring, copies out its message and frees it. Either output
// may be null, as when ResetEntry discards messages.
bool ShareHeap::Take(uint32_t head, uint32_t node, int32_t* kind, std::string* payload) {
  // The length word as checked against the node's block is the one copied.
  uint32_t lengthWord;
  if (node == head || !QueueNodeOk(node, &lengthWord)) return false;
  const uint32_t next = Word(node);
  const uint32_t prev = Word(node + 4);
  if (!LinkNodeOk(head, next) || !LinkNodeOk(head, prev)) return false;
  // Both neighbours must point back to the node, or unlinking it would spread the damage.
  if (Word(next + 4) != node || Word(prev) != node) return false;
  const uint32_t length = lengthWord - 4;
  if (kind != nullptr) *kind = static_cast<int32_t>(Word(node + 12));
  // The copy must come before Free, which may write list links into the node and lets its block be
  // reused.
  if (payload != nullptr) payload->assign(reinterpret_cast<const char*>(m_base + node + 16), length);
  SetWord(prev, next);
  SetWord(next + 4, prev);
  // If this fails, the node has already left the queue and the outputs are set.
  return Free(node);
}

}  // namespace shareagent
