// Fixed-block pools. Every payload block of an internal message, every UDP
// send entry, hash node and package comes from one of 22 pools made once at
// start-up. A pool hands out zero-filled blocks of one size, lowest free
// block first, and checks every block that comes back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/export.h"
#include "corehub/runtime/hashtableraw.h"

// One pool: a contiguous space of block count x block size bytes and a use
// bitmap (bit i, that is bit 0x80 >> (i % 8) of byte i / 8, is 1 while block
// i is handed out).
class CVekorMem {
 public:
  explicit CVekorMem(uint32_t blockSize);
  ~CVekorMem();
  CVekorMem(const CVekorMem&) = delete;
  CVekorMem& operator=(const CVekorMem&) = delete;

  // 1 when the space and the bitmap for blockCount blocks were made.
  int CreatePool(uint32_t blockCount);
  // A zero-filled block, or null when the pool is exhausted.
  void* Alloc();
  // Takes a block back. A null block is ignored; an address that is not a
  // handed-out block of this pool is refused with a log line.
  void Free(void* block);
  // True when the address lies inside this pool's space.
  bool Owns(const void* block) const;

  int32_t m_bCreated = 0;
  uint8_t* m_pSpace = nullptr;
  uint32_t m_ui32SpaceSize = 0;
  uint32_t m_ui32BlockSize;
  uint32_t m_ui32BlockCount = 0;
  uint32_t m_ui32FreeCount = 0;
  uint32_t m_ui32UsedCount = 0;
  uint32_t m_ui32HighWater = 0;
  uint32_t m_ui32Refusals = 0;  // Alloc calls that found no free block
  uint8_t* m_pBitField = nullptr;
  uint32_t m_ui32BfSize = 0;

 private:
  // The bitmap is kept in whole 64-bit words; m_pNotFull has bit w set
  // while word w still has a free block, so Alloc finds the lowest free
  // block without a scan. The bits past the last block (m_ui64TailMask of
  // the last word) count as taken.
  void Release();

  uint64_t* m_pWords = nullptr;
  uint32_t m_ui32Words = 0;
  uint64_t m_ui64TailMask = 0;
  uint64_t m_ui64DivMagic;  // 2^64 / block size, rounded up
  uint64_t* m_pNotFull = nullptr;
  uint32_t m_ui32SummaryWords = 0;
};


struct TVekorPoolRow {
  uint32_t ui32BlockSize;
  uint32_t ui32BlockCount;
};

constexpr int c_nVekorPoolCount = 22;  // pools 0..21 are made
// Block size and count of every pool; row 22 is listed but never made.
extern const TVekorPoolRow g_aVekorPoolTable[23];

// The pools, indexed by pool number; null before the creation step and
// after the tear-down.
extern CVekorMem* g_pPools[c_nVekorPoolCount];

// Block sizes of pools 8 to 13, the protocol engine's records (receive and
// send entries, resend and duplicate nodes); the engine checks them against
// its types.
constexpr uint32_t c_ui32RecvEntryBlock = 72;
constexpr uint32_t c_ui32SendEntryBlock = 72;
constexpr uint32_t c_ui32RedoNodeBlock = 64;
constexpr uint32_t c_ui32DupNodeBlock = 72;
constexpr uint32_t c_ui32C2CDupNodeBlock = 104;

// The creation step of start-up: pools 0..21.
// False at the first failure (after its log line); what was made stays
// until VekorFreePools.
bool VekorCreatePools();
// The tear-down step: every pool that exists, slots cleared.
void VekorFreePools();

// Returns a payload block to whichever message pool (0..7) it came from;
// an address of none of them is left alone.
void VekorFreePayload(void* block);

ZV_EXPORT void* ZV_STDCALL VekorAllocMem(int32_t nPoolNo);
ZV_EXPORT void ZV_STDCALL VekorFreeMem(int32_t nPoolNo, void* pBlock);
