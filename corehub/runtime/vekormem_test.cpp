/*
 * Checks the fixed-block pools from creation to tear-down: the sizes and counts they start with,
 * the order in which blocks come out, the zero filling, the counters, and the refusal of bad frees
 * and impossible sizes. The tests read g_pPools without filling it, so the fixture must have run
 * the creation step before a test body starts. Blocks are taken and returned through the exported
 * calls or on a pool directly, and the pool's public fields are then compared with worked-out
 * values. Log output counts as behaviour too: NewLogLines tells a silent refusal from a logged
 * one.
 */
#include "corehub/runtime/vekormem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "corehub/protocol/helentries.h"
#include "corehub/protocol/udptables.h"
#include "corehub/runtime/runtime_fixture.h"

namespace {

using rttest::RuntimeTest;

class PoolTest : public RuntimeTest {};

// The numbers are written out here instead of being read from g_aVekorPoolTable, so a changed
// table row fails this test. Bitmap bytes are the block count divided by 8, rounded up: 1500
// blocks give (1500 + 7) / 8 = 188.
TEST_F(PoolTest, CreationStepMakesEveryPoolOfTheTable) {
  struct Row {
    int pool;
    uint32_t blockSize;  // 0: the size of an internal record, not fixed here
    uint32_t blocks;
    uint32_t bitmapBytes;
  } rows[] = {
      {0, 20, 1000, 125},    {1, 64, 5000, 625},    {2, 112, 2000, 250},   {3, 172, 2000, 250},
      {4, 264, 5000, 625},   {5, 412, 5000, 625},   {6, 712, 2000, 250},   {7, 1364, 5000, 625},
      {10, 0, 5000, 625},    {11, 0, 3000, 375},    {12, 0, 5000, 625},    {13, 0, 5000, 625},
      {14, 252, 1500, 188},  {15, 452, 1500, 188},  {16, 800, 1500, 188},  {17, 1432, 1500, 188},
      {18, 464, 1500, 188},  {19, 664, 1500, 188},  {20, 1012, 1500, 188}, {21, 1644, 1500, 188},
  };
  for (const Row& r : rows) {
    const CVekorMem* p = g_pPools[r.pool];
    ASSERT_NE(p, nullptr) << r.pool;
    if (r.blockSize) {
      EXPECT_EQ(p->m_ui32BlockSize, r.blockSize) << r.pool;
    }
    EXPECT_EQ(p->m_ui32BlockCount, r.blocks) << r.pool;
    EXPECT_EQ(p->m_ui32BfSize, r.bitmapBytes) << r.pool;
    EXPECT_EQ(p->m_ui32FreeCount, r.blocks) << r.pool;
    EXPECT_EQ(p->m_bCreated, 1) << r.pool;
  }
  // Only a lower bound is needed: a block may be larger than its record, but in a smaller one the
  // record would run into the next block.
  EXPECT_GE(g_pPools[10]->m_ui32BlockSize, sizeof(THelSendEntry));
  EXPECT_GE(g_pPools[11]->m_ui32BlockSize, sizeof(CHelVcoRedoUdpPkgNode));
  EXPECT_GE(g_pPools[12]->m_ui32BlockSize, sizeof(CHelVcoDupUdpPkgNode));
  EXPECT_GE(g_pPools[13]->m_ui32BlockSize, sizeof(CHelVcoDupC2CPkgNode));
  // The two ring spaces: 3000 slots each, no blocks to hand out.
  for (int ring : {8, 9}) {
    // CreatePool is not run for the rings, so the block count and bitmap size keep their initial
    // zeros while the space is set directly. Both rings are measured with the same type, so their
    // block size must equal sizeof(THelSendEntry) exactly, not just cover it.
    const CVekorMem* p = g_pPools[ring];
    EXPECT_NE(p->m_pSpace, nullptr);
    EXPECT_EQ(p->m_ui32BlockCount, 0u);
    EXPECT_EQ(p->m_ui32BfSize, 0u);
    EXPECT_EQ(p->m_ui32SpaceSize, 3000u * sizeof(THelSendEntry));
  }
  EXPECT_TRUE(NewLogLines().empty());

  // After the tear-down the slots are null, and VekorAllocMem tests the slot before using it, so a
  // late call gets null.
  VekorFreePools();
  for (CVekorMem* p : g_pPools) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(VekorAllocMem(1), nullptr);
}

// Pool 14 has 1500 blocks of 252 bytes. Once the used count reaches the block count, Alloc answers
// null before it gets to its log call, which is why the log must still be empty at the end.
TEST_F(PoolTest, FullPoolAnswersNullSilentlyAndHandsOutTheLowestFreeBlock) {
  CVekorMem* pool = g_pPools[14];
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 1500; ++i) {
    uint8_t* b = static_cast<uint8_t*>(VekorAllocMem(14));
    ASSERT_NE(b, nullptr) << i;
    // Lowest free first: blocks come out in address order, inside the space.
    EXPECT_EQ(b, pool->m_pSpace + static_cast<size_t>(i) * 252) << i;
    blocks.push_back(b);
  }
  EXPECT_EQ(VekorAllocMem(14), nullptr);  // the 4 spare bits of byte 187 are never used
  EXPECT_EQ(pool->m_ui32UsedCount, 1500u);
  EXPECT_EQ(pool->m_ui32FreeCount, 0u);
  // 1500 is 187 * 8 + 4, so byte 187 holds blocks 1496 to 1499 in its top four bits: 0xF0. The
  // spare bits are masked as taken only while Alloc searches and are not stored in the bitmap.
  EXPECT_EQ(pool->m_pBitField[187], 0xF0);

  // Freed in the order 900, 7, 1499 and expected back as 7, 900, 1499: the address decides, not
  // the order of the frees.
  VekorFreeMem(14, blocks[900]);
  VekorFreeMem(14, blocks[7]);
  VekorFreeMem(14, blocks[1499]);
  EXPECT_EQ(VekorAllocMem(14), blocks[7]);
  EXPECT_EQ(VekorAllocMem(14), blocks[900]);
  EXPECT_EQ(VekorAllocMem(14), blocks[1499]);
  EXPECT_EQ(VekorAllocMem(14), nullptr);
  EXPECT_TRUE(NewLogLines().empty());
  EXPECT_EQ(pool->m_ui32HighWater, 1500u);
}

TEST_F(PoolTest, BlocksComeZeroFilledAndTheHighWaterMarkNeverFalls) {
  uint8_t* a = static_cast<uint8_t*>(VekorAllocMem(7));
  uint8_t* b = static_cast<uint8_t*>(VekorAllocMem(7));
  // Dirties the whole block, so the zeros found later can only come from the clearing that Alloc
  // does when it hands the block out again.
  std::memset(a, 0xAB, 1364);
  VekorFreeMem(7, a);
  // One block is in use at this point, but the mark keeps the peak of two.
  EXPECT_EQ(g_pPools[7]->m_ui32HighWater, 2u);
  uint8_t* again = static_cast<uint8_t*>(VekorAllocMem(7));
  ASSERT_EQ(again, a);
  for (int i = 0; i < 1364; ++i) ASSERT_EQ(again[i], 0) << i;
  VekorFreeMem(7, again);
  VekorFreeMem(7, b);
  EXPECT_EQ(g_pPools[7]->m_ui32UsedCount, 0u);
  EXPECT_EQ(g_pPools[7]->m_ui32HighWater, 2u);
}

// Pool numbers outside 0 to 21 are turned away by the exports themselves. The rings 8 and 9 get as
// far as Alloc, which refuses because their block count is 0.
TEST_F(PoolTest, ExportsOutsidePools0To21OrOnTheRingsDoNothing) {
  for (int n : {-1, 8, 9, 22, 1000}) EXPECT_EQ(VekorAllocMem(n), nullptr) << n;
  uint8_t* b = static_cast<uint8_t*>(VekorAllocMem(3));
  // A wrong pool number does not lead to a search for the right pool, so the block stays handed
  // out and pool 3 still counts one.
  VekorFreeMem(22, b);
  VekorFreeMem(-1, b);
  EXPECT_EQ(Used(3), 1u);
  EXPECT_TRUE(NewLogLines().empty());
}

// Every refused free leaves the pool's counts and bitmap as they were.
TEST_F(PoolTest, RefusedFreesAreLoggedAndChangeNothing) {
  uint8_t* held = static_cast<uint8_t*>(VekorAllocMem(3));
  uint8_t* freed = static_cast<uint8_t*>(VekorAllocMem(3));
  VekorFreeMem(3, freed);
  // Drops what was logged so far, so that each case below is compared with its own line only.
  NewLogLines();
  // Which line appears depends on the check that fails. One byte past a block start leaves a
  // remainder. Block 4000 of pool 3 would sit in bitmap byte 500, past its 250 bytes, and a ring
  // has no bitmap bytes at all. Block 1501 of pool 14 falls in byte 187 of 188, so it passes as a
  // bitmap position but is not a handed-out block.
  struct Case {
    const char* what;
    int pool;
    void* block;
    const char* line;
  } cases[] = {
      {"off a block boundary", 3, held + 1, "CVekorMem::Free() error"},
      {"a ring slot", 8, g_pPools[8]->m_pSpace + 56 * sizeof(THelSendEntry),
       "CVekorMem::Free() error: bf_no >= m_ui32BfSize"},
      {"beyond the space", 3, g_pPools[3]->m_pSpace + 172 * 4000,
       "CVekorMem::Free() error: bf_no >= m_ui32BfSize"},
      {"freed twice", 3, freed, "CVekorMem::Free() error: block not allocated"},
      {"never handed out", 3, g_pPools[3]->m_pSpace + 172 * 10,
       "CVekorMem::Free() error: block not allocated"},
      {"a spare bit of the last byte", 14, g_pPools[14]->m_pSpace + 252 * 1501,
       "CVekorMem::Free() error: block not allocated"},
  };
  for (const Case& c : cases) {
    CVekorMem* p = g_pPools[c.pool];
    uint32_t used = p->m_ui32UsedCount, freeCount = p->m_ui32FreeCount;
    std::vector<uint8_t> bits(p->m_pBitField, p->m_pBitField + p->m_ui32BfSize);
    VekorFreeMem(c.pool, c.block);
    EXPECT_EQ(NewLogLines(), std::vector<std::string>{c.line}) << c.what;
    EXPECT_EQ(p->m_ui32UsedCount, used) << c.what;
    EXPECT_EQ(p->m_ui32FreeCount, freeCount) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(p->m_pBitField, p->m_pBitField + p->m_ui32BfSize), bits) << c.what;
  }
  // The block freed twice is handed out once only.
  EXPECT_EQ(VekorAllocMem(3), freed);
  // Blocks 0 and 1 are both held again, so this call has to give block 2.
  EXPECT_NE(VekorAllocMem(3), freed);
  (void)held;
}

TEST_F(PoolTest, APoolWhoseSpaceCannotBeMadeSaysSo) {
  // 1364 * 5000000 is 6820000000, above UINT32_MAX, so CreatePool fails without asking for memory
  // and the pool stays empty.
  CVekorMem tooBig(1364);
  EXPECT_EQ(tooBig.CreatePool(5000000), 0);  // more than 4 GiB of space
  EXPECT_EQ(tooBig.m_bCreated, 0);
  EXPECT_EQ(tooBig.Alloc(), nullptr);
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"CVekorMem::CreatePool() error: m_pSpace == NULL"});
  uint8_t elsewhere[1364 * 2];
  // With no space the offset is the plain address. Whether it divides by 1364 varies from run to
  // run, and with it the log line, so only the common start of the line is compared.
  tooBig.Free(elsewhere + 1364);  // refused, whichever check it fails first
  std::vector<std::string> lines = NewLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("CVekorMem::Free() error", 0), 0u);
  CVekorMem fresh(64);
  EXPECT_EQ(fresh.m_ui32BlockCount, 0u);
  EXPECT_EQ(fresh.m_pSpace, nullptr);
  EXPECT_EQ(fresh.m_pBitField, nullptr);
  EXPECT_EQ(fresh.Alloc(), nullptr);
}

// Pool 1 has 5000 blocks, which need 79 bitmap words and therefore both summary words, so Alloc's
// choice between the two is exercised. The seed is fixed, so a failure repeats at the same step.
TEST_F(PoolTest, RandomUseKeepsLowestFreeFirstAndTheCounts) {
  CVekorMem* pool = g_pPools[1];
  std::set<uint8_t*> held;
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int step = 0; step < 20000; ++step) {
    // Allocates about two times in three, so the pool tends to fill. At 5000 held blocks only
    // frees follow, hence Alloc must not answer null here.
    if (held.empty() || (next() % 3 != 0 && held.size() < 5000)) {
      uint8_t* b = static_cast<uint8_t*>(pool->Alloc());
      ASSERT_NE(b, nullptr);
      // No free block lies below the one handed out.
      size_t no = static_cast<size_t>(b - pool->m_pSpace) / 64;
      // Samples every 97th block below the new one to keep 20000 steps quick.
      for (size_t k = 0; k < no; k += 97)
        ASSERT_TRUE(held.count(pool->m_pSpace + k * 64)) << "block " << k << " was free below " << no;
      held.insert(b);
    } else {
      auto it = held.begin();
      std::advance(it, next() % held.size());
      pool->Free(*it);
      held.erase(it);
    }
    // A block handed out twice would not enlarge the set, so the used count would run ahead of it
    // and fail here.
    ASSERT_EQ(pool->m_ui32UsedCount, held.size());
    ASSERT_EQ(pool->m_ui32FreeCount, 5000 - held.size());
  }
  EXPECT_TRUE(NewLogLines().empty());
}

}  // namespace
