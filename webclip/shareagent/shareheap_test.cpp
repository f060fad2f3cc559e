/*
 * Runs the heap, its name tree and its queues inside private buffers and reads back the raw words
 * they leave, next to what the calls return. One helper formats each buffer and turns the free
 * list and the tree into vectors, so a whole state can be compared with a literal. The first tests
 * pin block offsets and sizes; the tree and queue tests then build on that layout. The last ones
 * damage words by hand, either before an operation starts or from a second thread while it runs.
 * There a refusal is a good result, and acting on the damaged value is the failure.
 */
#include "webclip/shareagent/shareheap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/flipper.h"

namespace shareagent {
namespace {

using Blocks = std::vector<std::pair<uint32_t, uint32_t>>;  // offset, size

// A heap in a buffer of exactly its size, so that a stray access is seen by
// the address sanitizer.
struct TestHeap {
  // The empty parentheses after the array zero the buffer, so a word that Format does not write
  // reads as 0.
  explicit TestHeap(uint32_t size) : bytes(new uint8_t[size]()), heap(bytes.get(), size) { heap.Format(); }
  // Must stay declared before heap: members are built in declaration order, and heap's initialiser
  // already uses this pointer.
  std::unique_ptr<uint8_t[]> bytes;
  ShareHeap heap;

  // Starts from the head block's next link at 64 + 12 and stops at the tail block, which sits at
  // Limit() + 8 and so fails the loop test. The cap of 1000 entries ends the walk if the links
  // form a cycle. Sizes need no masking, because a free block's size word has its in-use bit
  // clear.
  Blocks FreeList() const {
    Blocks out;
    for (uint32_t f = heap.Word(kHeadBlock + 12); f < heap.Limit() && out.size() < 1000; f = heap.Word(f + 12))
      out.emplace_back(f, heap.Word(f + 4));
    return out;
  }
  // Reads the child links raw, left at +0 and right at +4, with 0 for no child. Nothing here
  // guards against a cycle or a wild link, so call it only on an intact tree.
  std::vector<std::string> InOrder() const {
    std::vector<std::string> out;
    std::function<void(uint32_t)> walk = [&](uint32_t n) {
      if (n == 0) return;
      walk(heap.Word(n));
      out.push_back(heap.NodeName(n));
      walk(heap.Word(n + 4));
    };
    walk(heap.Word(kRootRecord));
    return out;
  }
};

TEST(ShareHeap, FormatWritesTheHeaderAndFiveBlocks) {
  TestHeap t(kMappingSize);
  // 0x2000000 - 24: the last 24 bytes hold an 8-byte guard block at L and the 16-byte tail block
  // at L + 8.
  const uint32_t L = 0x1FFFFE8;
  ASSERT_EQ(t.heap.Limit(), L);
  // Each block starts with the previous block's size word and then its own, whose low bit means in
  // use. A guard of 8 bytes therefore shows 9, and the block after it repeats that 9 as its
  // prev-size. Free-list members add a previous link at +8 and a next link at +12, so 76 leads to
  // 88, and 100 leads to the tail at L + 8.
  const std::vector<std::pair<uint32_t, uint32_t>> words = {
      {0, kMappingSize}, {4, 64}, {8, L}, {36, 0}, {60, 0},
      {64, 0}, {68, 16}, {72, 0}, {76, 88},
      {80, 16}, {84, 9},
      {88, 9}, {92, L - 88}, {96, 64}, {100, L + 8},
      {L, L - 88}, {L + 4, 9},
      {L + 8, 9}, {L + 12, 16}, {L + 16, 88}, {L + 20, 0}};
  for (auto [off, value] : words) EXPECT_EQ(t.heap.Word(off), value) << "offset " << off;
  for (uint32_t off = 12; off < 64; ++off) EXPECT_EQ(t.bytes[off], 0) << off;
  EXPECT_TRUE(t.heap.Validate());
}

TEST(ShareHeap, AllocationSplitsOnlyWhenThirtyTwoBytesRemain) {
  TestHeap t(4096);
  const uint32_t L = t.heap.Limit();
  uint32_t a = t.heap.Alloc(24);  // 32-byte block
  EXPECT_EQ(a, 96u);
  EXPECT_EQ(t.heap.Word(92), 33u);
  EXPECT_EQ(t.FreeList(), (Blocks{{120, L - 120}}));
  EXPECT_EQ(t.heap.Word(120), 33u);  // the rest's prev-size
  // Leave a rest of 24: the whole block goes.
  uint32_t big = t.heap.Alloc(L - 120 - 24 - 8);
  EXPECT_EQ(big, 128u);
  // With L = 4072, the free block at 120 has 3952 bytes and the request needs 3920 + 8 = 3928. The
  // 24 left over are too few for a split, so the size word is 3952 | 1 rather than 3928 | 1, and
  // the caller gets more room than it asked for.
  EXPECT_EQ(t.heap.Word(124), (L - 120) | 1);
  EXPECT_TRUE(t.FreeList().empty());
  EXPECT_EQ(t.heap.Word(L), (L - 120) | 1);
  EXPECT_TRUE(t.heap.Validate());
  EXPECT_EQ(t.heap.Alloc(1), 0u);
}

TEST(ShareHeap, TheWholeFreeSpaceCannotBeHad) {
  TestHeap t(kMappingSize);
  const uint32_t L = t.heap.Limit();
  // The free block has L - 88 bytes including its own 8-byte header, so a request for that many
  // user bytes is 8 too large. The largest that fits is L - 96.
  EXPECT_EQ(t.heap.Alloc(L - 88), 0u);
  EXPECT_EQ(t.heap.Alloc(0), 0u);
  EXPECT_EQ(t.FreeList(), (Blocks{{88, L - 88}}));
  uint32_t all = t.heap.Alloc(L - 96);  // the first free block exactly
  EXPECT_EQ(all, 96u);
  EXPECT_EQ(t.heap.Alloc(1), 0u);
  EXPECT_TRUE(t.heap.Free(all));
  EXPECT_EQ(t.FreeList(), (Blocks{{88, L - 88}}));
}

// Blocks a, b, c of 32 bytes at 88, 120, 152; d at 184 keeps c's next in use.
TEST(ShareHeap, ReleaseMergesInEachNeighbourCase) {
  struct Case {
    const char* name;
    std::vector<int> frees;  // indexes into a, b, c, d
    Blocks want;
  };
  const uint32_t L0 = HeapLimit(4096);
  // After the four allocations the rest of the heap is free from 216 on. Freeing d therefore
  // merges forward into it, giving one block at 184, while the other cases leave d in use and the
  // rest untouched.
  const std::vector<Case> cases = {
      {"both neighbours in use", {1}, {{120, 32}, {216, L0 - 216}}},
      {"next free", {3}, {{184, L0 - 184}}},
      {"previous free", {0, 1}, {{88, 64}, {216, L0 - 216}}},
      {"both free", {0, 2, 1}, {{88, 96}, {216, L0 - 216}}},
      {"in use before, address order kept", {2, 0}, {{88, 32}, {152, 32}, {216, L0 - 216}}},
  };
  for (const Case& c : cases) {
    TestHeap t(4096);
    uint32_t u[4];
    for (uint32_t& x : u) x = t.heap.Alloc(24);
    ASSERT_EQ(u[0], 96u);
    ASSERT_EQ(u[3], 192u);
    for (int i : c.frees) ASSERT_TRUE(t.heap.Free(u[i])) << c.name;
    EXPECT_EQ(t.FreeList(), c.want) << c.name;
    EXPECT_TRUE(t.heap.Validate()) << c.name;
    // In each case the block released first ends up as the start of a free block, so its header is
    // still in place and reads as free. That is what the second release must notice.
    EXPECT_FALSE(t.heap.Free(u[c.frees[0]])) << c.name << ": a second release";
  }
}

// A sender asks where its clip will go before it takes the room: the answer
// must be the block Alloc then hands out, and asking changes nothing.
TEST(ShareHeap, WhereAllocNamesTheBlockAllocTakes) {
  // The order matters: the values index the want array below. The slot for kTheRest is only a
  // filler, since that case is checked by position instead.
  enum Where { kFirstHole, kSecondHole, kTheRest, kNowhere };
  struct Case {
    const char* what;
    uint32_t n;
    Where want;
  };
  const Case cases[] = {
      {"fits the first hole", 24, kFirstHole},      {"fits the second hole only", 48, kSecondHole},
      {"only the rest at the end", 200, kTheRest},  {"more than is free", 4096, kNowhere},
      {"nothing", 0, kNowhere},
  };
  for (const Case& c : cases) {
    TestHeap t(4096);
    uint32_t u[5];
    for (uint32_t& x : u) x = t.heap.Alloc(24);
    const uint32_t big = t.heap.Alloc(56);
    // Stays in use so that the hole left by big cannot merge with the free rest behind it. The
    // holes are then 32 bytes at 120 and 64 at 248; a request of 48 needs 56 and skips the first.
    const uint32_t last = t.heap.Alloc(24);
    ASSERT_TRUE(t.heap.Free(u[1]) && t.heap.Free(big)) << c.what;  // holes of 32 and 64 bytes
    const Blocks before = t.FreeList();
    const uint32_t where = t.heap.WhereAlloc(c.n);
    EXPECT_EQ(t.FreeList(), before) << c.what;
    // Has to follow the free-list comparison, because this Alloc really takes the block.
    EXPECT_EQ(where, t.heap.Alloc(c.n)) << c.what;
    const uint32_t want[] = {u[1], big, 0, 0};
    if (c.want == kTheRest)
      EXPECT_GT(where, last) << c.what;
    else
      EXPECT_EQ(where, want[c.want]) << c.what;
  }
}

TEST(ShareHeap, FreeingEverythingInAnyOrderLeavesOneBlock) {
  const std::vector<uint32_t> sizes = {1, 24, 100, 7, 48};
  std::vector<int> order(sizes.size());
  // next_permutation reaches all 120 orders only when it starts from the sorted one.
  std::iota(order.begin(), order.end(), 0);
  do {
    TestHeap t(4096);
    std::vector<uint32_t> u;
    for (uint32_t n : sizes) u.push_back(t.heap.Alloc(n));
    for (int i : order) ASSERT_TRUE(t.heap.Free(u[i]));
    ASSERT_EQ(t.FreeList(), (Blocks{{88, t.heap.Limit() - 88}}));
    ASSERT_TRUE(t.heap.Validate());
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(ShareHeap, NamesOrderBySignedBytesWithPrefixesFirst) {
  TestHeap t(8192);
  for (const char* n : {"b", "ab", "\x80x", "a", "abc", "B", "\x7f"}) ASSERT_NE(t.heap.FindName(n, true), 0u) << n;
  // Bytes compare as signed, so 0x80 counts as -128 and comes before 'B' (66), while 0x7f (127)
  // comes last. An unsigned comparison would move the first name to the end.
  EXPECT_EQ(t.InOrder(), (std::vector<std::string>{"\x80x", "B", "a", "ab", "abc", "b", "\x7f"}));
  const uint32_t root = t.heap.Word(kRootRecord);
  // The root's parent link holds the offset of the root record, not 0, so only an absent node is
  // written as 0.
  EXPECT_EQ(t.heap.Word(root + 8), kRootRecord);
  EXPECT_EQ(t.heap.NodeName(root), "b");
  EXPECT_EQ(t.heap.FindName("ab", false), t.heap.FindName("ab", true));
  EXPECT_EQ(t.heap.FindName("abcd", false), 0u);
  EXPECT_EQ(t.heap.FindName("", true), 0u);
  EXPECT_TRUE(t.heap.Validate());
}

TEST(ShareHeap, RemovalKeepsTheTree) {
  struct Case {
    const char* remove;
    std::vector<std::string> left;
  };
  //        m
  //      f   t
  //     a h
  //      g
  const std::vector<Case> cases = {
      {"m", {"a", "f", "g", "h", "t"}},  // two children: h takes its place
      {"f", {"a", "g", "h", "m", "t"}},
      {"h", {"a", "f", "g", "m", "t"}},  // one child
      {"t", {"a", "f", "g", "h", "m"}},  // a leaf
  };
  for (const Case& c : cases) {
    TestHeap t(8192);
    const Blocks before = t.FreeList();
    for (const char* n : {"m", "f", "t", "a", "h", "g"}) t.heap.FindName(n, true);
    ASSERT_TRUE(t.heap.RemoveName(t.heap.FindName(c.remove, false))) << c.remove;
    EXPECT_EQ(t.InOrder(), c.left) << c.remove;
    EXPECT_EQ(t.heap.FindName(c.remove, false), 0u);
    for (const std::string& n : c.left) EXPECT_NE(t.heap.FindName(n, false), 0u) << n;
    EXPECT_TRUE(t.heap.Validate()) << c.remove;
    for (const std::string& n : c.left) ASSERT_TRUE(t.heap.RemoveName(t.heap.FindName(n, false)));
    EXPECT_EQ(t.heap.Word(kRootRecord), 0u);
    // Nodes and name strings must both have been freed and merged back, or the list would differ
    // from the one taken before the first insertion.
    EXPECT_EQ(t.FreeList(), before) << c.remove;
  }
  TestHeap t(8192);
  for (const char* n : {"m", "f", "t", "a", "h", "g"}) t.heap.FindName(n, true);
  // The predecessor of m is h, the rightmost node of its left subtree. h moves to the root, and
  // its only child g takes over h's old slot as the right child of f, with g's parent link now
  // naming f.
  t.heap.RemoveName(t.heap.FindName("m", false));
  const uint32_t root = t.heap.Word(kRootRecord);
  EXPECT_EQ(t.heap.NodeName(root), "h");
  const uint32_t f = t.heap.Word(root);
  EXPECT_EQ(t.heap.NodeName(t.heap.Word(f + 4)), "g");
  EXPECT_EQ(t.heap.Word(t.heap.Word(f + 4) + 8), f);
}

TEST(ShareHeap, QueuesHandOutTheOldestFirst) {
  TestHeap t(8192);
  const uint32_t entry = t.heap.Alloc(kEntrySize);
  t.heap.InitEntry(entry);
  const uint32_t head = entry + kPostedQueue;
  // An empty queue is a head whose two links point at itself, not 0; draining the queue below must
  // bring this state back.
  EXPECT_EQ(t.heap.Word(head), head);
  EXPECT_EQ(t.heap.Word(head + 4), head);
  EXPECT_EQ(t.heap.Oldest(head), 0u);
  for (int k = 1; k <= 3; ++k) {
    // Gives "1", "22" and "333", so both length and content tell which clip came out.
    std::string p(static_cast<size_t>(k), static_cast<char>('0' + k));
    ASSERT_NE(t.heap.Push(head, k, reinterpret_cast<const uint8_t*>(p.data()), static_cast<uint32_t>(p.size())), 0u);
  }
  ASSERT_NE(t.heap.Push(head, 4, nullptr, 0), 0u);
  EXPECT_EQ(t.heap.Word(t.heap.Newest(head) + 8), 4u);  // the length word of an empty payload
  for (int k = 1; k <= 4; ++k) {
    int32_t kind = 0;
    std::string payload;
    ASSERT_TRUE(t.heap.Take(head, t.heap.Oldest(head), &kind, &payload));
    EXPECT_EQ(kind, k);
    EXPECT_EQ(payload, k == 4 ? "" : std::string(static_cast<size_t>(k), static_cast<char>('0' + k)));
  }
  EXPECT_EQ(t.heap.Oldest(head), 0u);
  EXPECT_EQ(t.heap.Word(head + 4), head);
}

// One receiver record with two queued clips; each case breaks one word and
// every operation that meets it must fail without reaching outside the heap.
TEST(ShareHeap, BrokenLinksFailTheOperationsThatMeetThem) {
  struct Fixture {
    TestHeap t{4096};
    uint32_t node = 0, entry = 0, q1 = 0, q2 = 0;
    Fixture() {
      node = t.heap.FindName("MV_SNIPVANE_RECVER", true);
      entry = t.heap.Alloc(kEntrySize);
      t.heap.SetWord(node + 16, entry);
      t.heap.SetWord(node + 20, kEntrySize);
      t.heap.InitEntry(entry);
      const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      // InitEntry has to run first, since a push links into the queue heads it sets up. q1 goes in
      // first and is therefore the oldest, the one a take meets.
      q1 = t.heap.Push(entry + kPostedQueue, 1, bytes, 8);
      q2 = t.heap.Push(entry + kPostedQueue, 3, bytes, 8);
    }
  };
  struct Case {
    const char* what;
    std::function<void(Fixture&)> breakIt;
    // Each flag names an operation that must fail on the damage. A false flag asserts nothing
    // about that operation.
    bool findFails, takeFails, entryFails, allocFails;
  };
  // So near the top of the range that adding 16 wraps to 0; a bounds check that adds before it
  // compares would let it through.
  const uint32_t outside = 0xFFFFFFF0u;
  // Takes functions rather than numbers because the offsets exist only once a fixture has been
  // built, and each case builds its own.
  auto set = [](std::function<uint32_t(const Fixture&)> off, std::function<uint32_t(const Fixture&)> value) {
    return [=](Fixture& f) { f.t.heap.SetWord(off(f), value(f)); };
  };
  auto fixed = [](uint32_t v) { return [v](const Fixture&) { return v; }; };
  auto firstFree = [](const Fixture& f) { return f.t.heap.Word(kHeadBlock + 12); };
  const std::vector<Case> cases = {
      {"root beyond the mapping", set(fixed(kRootRecord), fixed(outside)), true, false, false, false},
      {"root into the header", set(fixed(kRootRecord), fixed(40)), true, false, false, false},
      {"name offset outside", set([](const Fixture& f) { return f.node + 12; }, fixed(outside)), true, false, false, false},
      {"name without terminator",
       [](Fixture& f) {
         const uint32_t name = f.t.heap.Word(f.node + 12);
         std::memset(f.t.bytes.get() + name, 'A', f.t.heap.UserBytes(name));
       },
       true, false, false, false},
      {"entry offset outside", set([](const Fixture& f) { return f.node + 16; }, fixed(outside)), false, true, true, false},
      {"entry into a free block",
       set([](const Fixture& f) { return f.node + 16; }, [&](const Fixture& f) { return firstFree(f) + 8; }), false, true,
       true, false},
      {"value size wrong", set([](const Fixture& f) { return f.node + 20; }, fixed(24)), false, true, true, false},
      {"oldest link outside", set([](const Fixture& f) { return f.entry + kPostedQueue + 4; }, fixed(outside)), false,
       true, false, false},
      {"oldest links to itself", set([](const Fixture& f) { return f.q1; }, fixed(0)), false, true, false, false},
      {"length word past its block", set([](const Fixture& f) { return f.q1 + 8; }, fixed(0x10000u)), false, true, false,
       false},
      {"length word below four", set([](const Fixture& f) { return f.q1 + 8; }, fixed(3)), false, true, false, false},
      {"node header says free", set([](const Fixture& f) { return f.q1 - 4; }, fixed(40)), false, true, false, false},
      {"block size past the heap", set([](const Fixture& f) { return f.q1 - 4; }, fixed(0x7FFFFFF1u)), false, true, false,
       false},
      {"free list to the header", set(fixed(kHeadBlock + 12), fixed(8)), false, false, false, true},
      {"free list cycle", set([&](const Fixture& f) { return firstFree(f) + 12; }, firstFree), false, false, false, true},
      {"free block size outside", set([&](const Fixture& f) { return firstFree(f) + 4; }, fixed(0x7FFFFFF0u)), false,
       false, false, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    ASSERT_TRUE(f.t.heap.Validate());
    c.breakIt(f);
    EXPECT_FALSE(f.t.heap.Validate()) << c.what;
    ShareHeap& h = f.t.heap;
    if (c.findFails) {
      EXPECT_EQ(h.FindName("MV_SNIPVANE_RECVER", false), 0u) << c.what;
    }
    if (c.entryFails) {
      EXPECT_FALSE(h.EntryValid(f.node)) << c.what;
    }
    if (c.takeFails) {
      const uint32_t entry = h.EntryOf(f.node);
      uint32_t oldest = entry == 0 ? 0 : h.Oldest(entry + kPostedQueue);
      // The take may be stopped at any stage: EntryOf gives 0, Oldest gives 0 or another node, or
      // Take itself returns false. Only a completed take of q1 fails the test.
      EXPECT_FALSE(oldest != 0 && oldest == f.q1 && h.Take(entry + kPostedQueue, oldest, nullptr, nullptr)) << c.what;
    }
    if (c.allocFails) {
      EXPECT_EQ(h.Alloc(24), 0u) << c.what;
    }
    // Whatever is broken, nothing runs off.
    h.Alloc(100);
    h.Free(f.q2);
    h.RemoveName(f.node);
    h.FindName("zz", true);
    // Asked afresh because RemoveName above may already have freed the node, and EntryOf would
    // then give 0.
    if (h.EntryValid(f.node)) h.ResetEntry(h.EntryOf(f.node));
  }
}

TEST(ShareHeap, ReleaseRefusesWhatIsNotABlock) {
  TestHeap t(4096);
  const uint32_t a = t.heap.Alloc(24);
  const uint32_t b = t.heap.Alloc(24);
  // Covers misaligned values, offsets in the header and at the head block, and 72, the head
  // block's own user area. a + 8 is aligned and inside the heap, but the words before it are a's
  // payload, not a block header.
  for (uint32_t bad : {1u, 8u, 64u, 72u, 90u, a + 8, 4090u, 0xFFFFFFFFu}) EXPECT_FALSE(t.heap.Free(bad)) << bad;
  t.heap.SetWord(b - 8, 17);  // b's prev-size no longer a's tag
  EXPECT_FALSE(t.heap.Free(b));
  // 33 is a's 32 bytes with the in-use bit. The release now succeeds, so the refused attempt left
  // b allocated.
  t.heap.SetWord(b - 8, 33);
  EXPECT_TRUE(t.heap.Free(b));
  EXPECT_TRUE(t.heap.Validate());
}

// Another process may write any word of the mapping while a reader works:
// a thread flips one word between its own value and a wild one, and the
// reader must act on one of the two, never check one and use the other.
TEST(ShareHeap, AWordFlippedUnderItsReaderIsReadOnce) {
  // A receiver record with two queued clips of 8 bytes, in a heap of 4096.
  struct Fixture {
    TestHeap t{4096};
    uint32_t node = 0, entry = 0, q1 = 0;
    uint32_t head() const { return entry + kPostedQueue; }
    Fixture() {
      node = t.heap.FindName("MV_SNIPVANE_RECVER", true);
      entry = t.heap.Alloc(kEntrySize);
      t.heap.SetWord(node + 16, entry);
      t.heap.SetWord(node + 20, kEntrySize);
      t.heap.InitEntry(entry);
      q1 = Push();
      Push();
    }
    uint32_t Push() {
      const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      return t.heap.Push(head(), 1, bytes, 8);
    }
  };
  struct Case {
    const char* what;
    std::function<uint32_t(Fixture&)> word;  // its offset, once the fixture is ready
    uint32_t wild;
    // One read; false when it acted on a value the word never held.
    std::function<bool(Fixture&)> read;
  };
  const std::vector<Case> cases = {
      {"a queued node's length word, under the take",
       [](Fixture& f) { return f.q1 + 8; }, 0x7FFFFFF0u,
       [](Fixture& f) {
         int32_t kind = 0;
         std::string payload;
         const uint32_t oldest = f.t.heap.Oldest(f.head());
         // A refusal counts as right, since the wild length may be the one that was read. On
         // success the payload must have its 8 bytes; a length checked as good and then read again
         // as wild would show here.
         if (oldest == 0 || !f.t.heap.Take(f.head(), oldest, &kind, &payload)) return true;
         // The freed block is the first fit of the next push: the word is
         // under the flipper again.
         f.Push();
         return payload.size() == 8;
       }},
      {"a name's block size, under the name's read",
       [](Fixture& f) {
         // The name fills its user area without a terminator; a zero lies
         // beyond it, in the next block's header.
         const uint32_t name = f.t.heap.Word(f.node + 12);
         std::memset(f.t.bytes.get() + name, 'A', f.t.heap.UserBytes(name));
         // A block's size word lies 4 bytes before its user area. With the true size no terminator
         // is found, and the wild size must be rejected, so an empty name is the only right
         // answer.
         return name - 4;
       },
       0x7FFFFFF1u,
       [](Fixture& f) { return f.t.heap.NodeName(f.node).empty(); }},
      {"a record's entry offset, under the entry's use",
       [](Fixture& f) { return f.node + 16; }, 0xFFFFFFF0u,
       [](Fixture& f) {
         const uint32_t entry = f.t.heap.EntryOf(f.node);
         return entry == 0 || entry == f.entry;
       }},
      {"a free block's size, under the allocation",
       [](Fixture& f) { return f.t.heap.Word(kHeadBlock + 12) + 4; }, 0x7FFFFFF0u,
       [](Fixture& f) {
         // More than the free block holds, less than the heap.
         const uint32_t got = f.t.heap.Alloc(4000);
         // The space between the guards is 4072 - 88 = 3984 bytes, so 4000 can never be met
         // honestly. An offset here means the wild size was believed.
         if (got == 0) return true;
         f.t.heap.Free(got);
         return false;
       }},
  };
  for (const Case& c : cases) {
    Fixture f;
    const uint32_t at = c.word(f);
    // Declared after the fixture, so it is destroyed before the buffer it writes into. The offset
    // is worked out beforehand, as finding it may still change the fixture.
    zvtest::Flipper flipper(f.t.bytes.get() + at, c.wild);
    int wrong = 0;
    // The flip must land between two reads of the same word to show a fault, which is rare, hence
    // the many rounds; the loop stops at the first wrong one.
    for (int i = 0; i < 200000 && wrong == 0; ++i)
      if (!c.read(f)) ++wrong;
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

}  // namespace
}  // namespace shareagent
