/*
 * Checks the table with entries on the stack that carry their own key and name themselves as the
 * value, so a result can be compared with an entry's address. Tables of 9 buckets, the smallest
 * size accepted, make colliding keys easy to choose. A derived table opens the chains to the
 * tests, which compare their order after inserts, replacements and removals.
 */
#include "corehub/runtime/hashtableraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/testing.h"

namespace {

// The key pointer leads into the entry itself, so a copied entry would still point to the key of
// the one it was copied from.
struct Entry : TVekorHashNodeRaw {
  explicit Entry(uint32_t k) {
    std::memcpy(key, &k, 4);
    pKey = key;
    pOwner = this;
  }
  uint8_t key[4];
};

// A table whose chains the test can walk.
class Table : public CVekorHashTableRaw {
 public:
  explicit Table(uint32_t buckets) : CVekorHashTableRaw(buckets) { SetKeyLength(4); }
  std::vector<TVekorHashNodeRaw*> Chain(uint32_t bucket) const {
    std::vector<TVekorHashNodeRaw*> out;
    TVekorHashNodeRaw* prev = nullptr;
    for (TVekorHashNodeRaw* p = m_ppBuckets[bucket]; p; p = p->pNextInChain) {
      // Checks the back links along the way: null at the head, then the node just visited.
      EXPECT_EQ(p->pPrevInChain, prev);
      out.push_back(p);
      prev = p;
    }
    return out;
  }
};

TEST(HashTableRaw, InitialMemoryRefusesEightBucketsOrFewer) {
  zvtest::TempInstall install;
  const struct {
    uint32_t buckets;
    bool ok;
    const char* line;
  } cases[] = {
      {0, false, "CVekorHashTableRaw::InitialMemory() error: EHE_ZEROSIZE"},
      {8, false, "CVekorHashTableRaw::InitialMemory() error: EHW_TOOSMALL"},
      {9, true, nullptr},
  };
  for (const auto& c : cases) {
    Table t(c.buckets);
    EXPECT_EQ(t.InitialMemory(), c.ok) << c.buckets;
    // The log grows from case to case, so the last line belongs to the table just tried.
    std::vector<std::string> lines = install.LogLines();
    if (c.line) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), c.line);
    }
  }
  // Two refusals, two lines: the table with 9 buckets must log nothing.
  EXPECT_EQ(install.LogLines().size(), 2u);
}

TEST(HashTableRaw, HashDoublesAndAddsEachByte) {
  Table t(1000);
  uint8_t key[4] = {1, 2, 3, 250};
  // The steps are 1, 4, 11 and 272; the modulo leaves 272 unchanged.
  EXPECT_EQ(t.Hash(1000, key), (((1u * 2 + 2) * 2 + 3) * 2 + 250) % 1000);
}

TEST(HashTableRaw, InsertReplacesAnEqualKeyInPlace) {
  Table t(9);
  ASSERT_TRUE(t.InitialMemory());
  // Keys 0, 9 and 18 (little-endian in the first byte) fall into bucket 0.
  Entry a(0), b(9), c(18), b2(9), a2(0);
  // The first byte is doubled three times by the bytes behind it: 9 gives 72 and 18 gives 144,
  // both multiples of 9.
  ASSERT_EQ(t.Hash(9, b.key), 0u);
  EXPECT_EQ(t.Insert(&a), nullptr);
  EXPECT_EQ(t.Insert(&b), nullptr);
  EXPECT_EQ(t.Insert(&c), nullptr);
  EXPECT_EQ(t.Chain(0), (std::vector<TVekorHashNodeRaw*>{&a, &b, &c}));

  EXPECT_EQ(t.Insert(&b2), &b);  // the middle one
  EXPECT_EQ(t.Chain(0), (std::vector<TVekorHashNodeRaw*>{&a, &b2, &c}));
  EXPECT_EQ(t.Insert(&a2), &a);  // the head stays the head
  EXPECT_EQ(t.Chain(0), (std::vector<TVekorHashNodeRaw*>{&a2, &b2, &c}));
  EXPECT_EQ(t.Find(b.key), &b2);
  EXPECT_EQ(t.Insert(nullptr), nullptr);
}

TEST(HashTableRaw, RemoveKeepsNeighboursLinked) {
  Table t(9);
  ASSERT_TRUE(t.InitialMemory());
  Entry a(0), b(9), c(18), lone(1);
  t.Insert(&a);
  t.Insert(&b);
  t.Insert(&c);
  t.Insert(&lone);
  // The middle node goes first, then the head, so both ways of unlinking in Unlink are taken.
  EXPECT_EQ(t.Remove(b.key), &b);
  EXPECT_EQ(t.Chain(0), (std::vector<TVekorHashNodeRaw*>{&a, &c}));
  EXPECT_EQ(t.Remove(a.key), &a);
  EXPECT_EQ(t.Chain(0), (std::vector<TVekorHashNodeRaw*>{&c}));
  EXPECT_EQ(t.Remove(lone.key), &lone);
  EXPECT_TRUE(t.Chain(1).empty());
  EXPECT_EQ(t.Remove(lone.key), nullptr);
  EXPECT_EQ(t.Find(nullptr), nullptr);
  EXPECT_EQ(t.Remove(nullptr), nullptr);
  EXPECT_EQ(t.Find(c.key), &c);
}

TEST(HashTableRaw, LongKeysThatShiftOutShareABucketAndAreToldApart) {
  CVekorHashTableRaw t(750);
  t.SetKeyLength(32);
  ASSERT_TRUE(t.InitialMemory());
  struct Long : TVekorHashNodeRaw {
    uint8_t key[32] = {};
  } x, y;
  // With 31 bytes behind it, the first byte is multiplied by 2 to the power 31. Only its lowest
  // bit stays within 32 bits, and that bit is set in both keys.
  x.key[0] = 0x01;
  y.key[0] = 0x81;  // differs only in a bit that leaves the 32-bit hash
  x.pKey = x.key;
  y.pKey = y.key;
  x.pOwner = &x;
  y.pOwner = &y;
  EXPECT_EQ(t.Hash(750, x.key), t.Hash(750, y.key));
  t.Insert(&x);
  // Null shows that the second key was appended to the chain and not taken for a replacement of
  // the first.
  EXPECT_EQ(t.Insert(&y), nullptr);
  EXPECT_EQ(t.Find(x.key), &x);
  EXPECT_EQ(t.Find(y.key), &y);
}

}  // namespace
