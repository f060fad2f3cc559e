/*
 * Checks what the storage holders and the cache delete, and in which order. Fake stores write an
 * id to a shared log when they are destroyed, so the log shows the order. The cache tests build
 * small tables, change them and then walk the age list to compare tags. The last two tests cover
 * the peer record under a set clock and the log line of a buffer page.
 */
#include "corehub/signin/storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "tests/support/testing.h"

namespace {

// A store that records its destruction.
class FakeStore : public IZvXMLDocStorage {
 public:
  // The destructor writes to the log, so the vector must outlive the store; the tests declare it
  // outside the inner block.
  FakeStore(std::vector<int>* log, int id) : IZvXMLDocStorage("", nullptr), m_log(log), m_id(id) {}
  ~FakeStore() override { m_log->push_back(m_id); }
  bool Initial() override { return true; }
  void MarkModified() override {}
  void Reserved() override {}
  bool RebuildXML() override { return true; }

 private:
  std::vector<int>* m_log;
  int m_id;
};

TEST(StorageHolders, DestroyExactlyTheStoresTheyHoldInSlotOrder) {
  std::vector<int> gone;
  {
    TZvActStorage act;
    for (const TZvStoreSlot& s : act.aSlots) EXPECT_EQ(s.pStore, nullptr);
    // The ids are the enum value plus one: 8 gives 9 and 2 gives 3. Filling the later slot first
    // shows that slot order decides, not the order of assignment.
    act.aSlots[kActSlotPtCastMicroBlog].pStore = new FakeStore(&gone, 9);  // slot 9
    act.aSlots[kActSlotLinkList].pStore = new FakeStore(&gone, 3);         // slot 3
  }
  EXPECT_EQ(gone, (std::vector<int>{3, 9}));
  gone.clear();
  {
    TZvSysStorage sys;
    // Assigned out of order on purpose; the ids give the expected order of destruction.
    sys.pAccountFaceStore = new FakeStore(&gone, 3);
    sys.pSysEnvStore = new FakeStore(&gone, 1);
    sys.pSysHistoryStore = new FakeStore(&gone, 2);
  }
  EXPECT_EQ(gone, (std::vector<int>{1, 2, 3}));
}

// Keys differ in the first byte only, and the tag in Size tells apart two entries with an equal
// key. The cache takes over the entry.
RichMediaCacheEntry* Entry(uint8_t key, int32_t tag) {
  auto* e = new RichMediaCacheEntry();
  e->abKey[0] = key;
  std::memcpy(e->Record.SrcUrlMD5, e->abKey, 16);
  e->Record.Size = tag;
  return e;
}

// Also checks every back link and that the walk ends at pNewest, so each order check covers both
// directions of the list.
std::vector<int32_t> AgeOrder(const TZvRichMediaResHash& c) {
  std::vector<int32_t> tags;
  const RichMediaCacheEntry* prev = nullptr;
  for (const RichMediaCacheEntry* e = c.pOldest; e; e = e->pNewer) {
    EXPECT_EQ(e->pOlder, prev);
    tags.push_back(e->Record.Size);
    prev = e;
  }
  EXPECT_EQ(c.pNewest, prev);
  return tags;
}

TEST(RichMediaCache, AddsFindsAndReplacesAnEqualKey) {
  TZvRichMediaResHash cache(11, 10, 3);
  ASSERT_TRUE(cache.Valid());
  cache.Add(Entry(1, 100));
  cache.Add(Entry(2, 200));
  cache.Add(Entry(12, 1200));  // same bucket as 1
  EXPECT_EQ(cache.nCount, 3);
  EXPECT_EQ(AgeOrder(cache), (std::vector<int32_t>{100, 200, 1200}));

  // The replacement does not inherit the old place: tag 100 leaves the front and 101 joins at the
  // newest end.
  cache.Add(Entry(1, 101));  // replaces the oldest, which is deleted
  EXPECT_EQ(cache.nCount, 3);
  EXPECT_EQ(AgeOrder(cache), (std::vector<int32_t>{200, 1200, 101}));
  cache.Add(Entry(12, 1201));  // replaces a middle one
  EXPECT_EQ(AgeOrder(cache), (std::vector<int32_t>{200, 101, 1201}));

  RichMediaCacheEntry out;
  uint8_t key[16] = {1};
  EXPECT_EQ(cache.Find(key, &out), 1);
  EXPECT_EQ(out.Record.Size, 101);
  EXPECT_EQ(out.abKey[0], 1);
  key[0] = 3;
  EXPECT_EQ(cache.Find(key, &out), 0);
  EXPECT_EQ(cache.Find(nullptr, &out), 0);
}

TEST(RichMediaCache, EvictsTheOldestButNeverTheNewest) {
  TZvRichMediaResHash cache(11, 10, 3);
  cache.Add(Entry(1, 1));
  cache.Add(Entry(2, 2));
  // The loop could run three times but stops after one, when oldest and newest are the same entry.
  cache.DropOldest();  // drop count 3 with two entries
  EXPECT_EQ(cache.nCount, 1);
  EXPECT_EQ(AgeOrder(cache), (std::vector<int32_t>{2}));
  cache.DropOldest();
  EXPECT_EQ(cache.nCount, 1);

  // The list is now 2 to 7, so dropping three removes 2, 3 and 4.
  for (uint8_t k = 3; k <= 7; ++k) cache.Add(Entry(k, k));
  cache.DropOldest();
  EXPECT_EQ(AgeOrder(cache), (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(cache.pOldest->pOlder, nullptr);
  uint8_t key[16] = {2};
  // A null out is allowed and asks only whether the key is present.
  EXPECT_EQ(cache.Find(key, nullptr), 0);  // gone from its chain too

  // The entry replaced is the oldest one, so unlinking it has to move pOldest on to 6.
  cache.Add(Entry(5, 50));  // the new oldest added again
  EXPECT_EQ(cache.nCount, 3);
  EXPECT_EQ(AgeOrder(cache), (std::vector<int32_t>{6, 7, 50}));
}

TEST(RichMediaCache, AddingTheSameEntryTwiceKeepsIt) {
  TZvRichMediaResHash cache(11, 10, 3);
  RichMediaCacheEntry* e = Entry(4, 4);
  cache.Add(e);
  // Without the check in Add, the entry would be linked behind itself.
  cache.Add(e);
  EXPECT_EQ(cache.nCount, 1);
  EXPECT_EQ(AgeOrder(cache), (std::vector<int32_t>{4}));
}

TEST(PeerRes, TakesTheAddressAndTheCurrentTime) {
  // The clock is set in milliseconds and the record keeps seconds: 1300000000000 becomes
  // 1300000000.
  plat::ManualClock clock(1300000000000LL);
  plat::ScopedClock use(clock);
  // The stated address and port are passed separately and stored beside this key, not derived from
  // it.
  const uint8_t addr[12] = {127, 0, 0, 1, 0x5B, 0x1B, 0, 0, 1, 0, 0, 0};
  TZvwPeerRes p(addr, 0x0A000001, 7012);
  EXPECT_EQ(p.bValid, 1);
  EXPECT_EQ(p.abAddr[4], 0x5B);
  EXPECT_EQ(p.ui32StatedIP, 0x0A000001u);
  EXPECT_EQ(p.ui16StatedPort, 7012);
  EXPECT_EQ(p.nWindow1, 30720);
  EXPECT_EQ(p.nWindow2, 51200);
  EXPECT_EQ(p.tmCreated, 1300000000);
  EXPECT_EQ(p.tmLastSeen, 1300000000);
}

TEST(BufferPage, HasNoPoolToReturnItsBlockTo) {
  // Gives the log a place of its own, so the lines counted below come from this test.
  zvtest::TempInstall install;
  { TZvwBufferPage empty; }
  EXPECT_TRUE(install.LogLines().empty());
  // The destructor only logs and never frees the block, so a stack array will do.
  char block[16];
  { TZvwBufferPage page(block); }
  ASSERT_EQ(install.LogLines().size(), 1u);
  EXPECT_EQ(install.LogLines()[0], "TZvwBufferPage::~TZvwBufferPage() pool 22 does not exist: block not returned");
}

}  // namespace
