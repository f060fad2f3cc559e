#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/dispatchshare.h"
#include <vector>
#include <mutex>
#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "common/log.h"
#include "corehub/runtime/dispatchshare.h"

namespace {

// Zero-fills a block. Small blocks, which most messages use, get fixed-size
// stores (the last may overlap the one before), cheaper than a memset call.
inline void ZeroBlock(uint8_t* p, size_t n) {
  if (n > 256) {
    std::memset(p, 0, n);
  } else if (n < 16) {
    std::memset(p, 0, n);
  } else if (n < 64) {
    for (size_t i = 0; i + 16 <= n; i += 16) __builtin_memset(p + i, 0, 16);
    __builtin_memset(p + n - 16, 0, 16);
  } else {
    for (size_t i = 0; i + 64 <= n; i += 64) __builtin_memset(p + i, 0, 64);
    __builtin_memset(p + n - 64, 0, 64);
  }
}

}  // namespace

CVekorMem::CVekorMem(uint32_t blockSize)
    : m_ui32BlockSize(blockSize), m_ui64DivMagic(blockSize ? ~0ull / blockSize + 1 : 0) {}

CVekorMem::~CVekorMem() { Release(); }

void CVekorMem::Release() {
  std::free(m_pSpace);
  delete[] m_pWords;
  delete[] m_pNotFull;
  m_pSpace = nullptr;
  m_pWords = nullptr;
  m_pBitField = nullptr;
  m_pNotFull = nullptr;
  m_bCreated = 0;
  m_ui32SpaceSize = m_ui32BlockCount = m_ui32FreeCount = m_ui32UsedCount = m_ui32HighWater = 0;
  m_ui32BfSize = m_ui32Words = m_ui32SummaryWords = 0;
}

int CVekorMem::CreatePool(uint32_t blockCount) {
  // A pool that could not be made stays as constructed: empty, and every
  // block offered to it is refused.
  Release();
  uint64_t spaceSize = static_cast<uint64_t>(m_ui32BlockSize) * blockCount;
  if (spaceSize <= UINT32_MAX && spaceSize != 0)
    m_pSpace = static_cast<uint8_t*>(std::calloc(1, spaceSize));
  if (!m_pSpace) {
    zv::LogAppend("CVekorMem::CreatePool() error: m_pSpace == NULL");
    return 0;
  }
  uint32_t words = (blockCount + 63) / 64;
  uint32_t summaryWords = (words + 63) / 64;
  m_pWords = new (std::nothrow) uint64_t[words]();
  m_pNotFull = new (std::nothrow) uint64_t[summaryWords < 2 ? 2 : summaryWords]();
  if (!m_pWords || !m_pNotFull) {
    Release();
    zv::LogAppend("CVekorMem::CreatePool() error: m_pBitField == NULL");
    return 0;
  }
  m_ui32SpaceSize = static_cast<uint32_t>(spaceSize);
  m_ui32BlockCount = blockCount;
  m_ui32BfSize = (blockCount + 7) / 8;
  m_ui32Words = words;
  m_ui32SummaryWords = summaryWords;
  m_pBitField = reinterpret_cast<uint8_t*>(m_pWords);
  // Bits past the last block read as taken, so they are never handed out.
  uint32_t tail = words * 64 - blockCount;
  m_ui64TailMask = tail ? (~0ull >> (64 - tail)) : 0;
  for (uint32_t w = 0; w < words; ++w) m_pNotFull[w >> 6] |= 1ull << (w & 63);
  m_ui32FreeCount = blockCount;
  m_bCreated = 1;
  return 1;
}

void* CVekorMem::Alloc() {
  if (m_ui32UsedCount >= m_ui32BlockCount) {
    ++m_ui32Refusals;
    return nullptr;
  }
  uint32_t w;
  if (m_ui32SummaryWords <= 2) {
    // Pools of up to 8192 blocks: the summary has two words (the second 0
    // when unused); choose without a branch that random use would mispredict.
    uint64_t s0 = m_pNotFull[0];
    uint64_t s1 = m_pNotFull[1];
    if ((s0 | s1) == 0) {
      ++m_ui32Refusals;
      zv::LogAppend("CVekorMem::Alloc() failure");
      return nullptr;
    }
    uint32_t w0 = static_cast<uint32_t>(__builtin_ctzll(s0 | (1ull << 63)));
    uint32_t w1 = 64 + static_cast<uint32_t>(__builtin_ctzll(s1 | (1ull << 63)));
    w = s0 ? w0 : w1;
  } else {
    uint32_t s = 0;
    while (s < m_ui32SummaryWords && m_pNotFull[s] == 0) ++s;
    if (s == m_ui32SummaryWords) {
      ++m_ui32Refusals;
      zv::LogAppend("CVekorMem::Alloc() failure");
      return nullptr;
    }
    w = s * 64 + static_cast<uint32_t>(__builtin_ctzll(m_pNotFull[s]));
  }
  // Block 64w + j is bit 0x80 >> (j % 8) of byte j / 8 of word w: native
  // bit j ^ 7, and bit 63 - j of the byte-swapped word, whose leading ones
  // are thus the taken blocks from the lowest up. The bitmap is only ever
  // read and written in whole words.
  uint64_t native = m_pWords[w];
  uint64_t msbFirst = __builtin_bswap64(native) | (w == m_ui32Words - 1 ? m_ui64TailMask : 0);
  uint32_t bit = static_cast<uint32_t>(__builtin_clzll(~msbFirst));
  uint32_t no = w * 64 + bit;
  m_pWords[w] = native | (1ull << (bit ^ 7));
  uint64_t nowFull = (msbFirst | (1ull << (63 - bit))) == ~0ull;
  m_pNotFull[w >> 6] &= ~(nowFull << (w & 63));

  // The bitmap never hands out more than the block count, so the counts
  // stay within 0..count.
  ++m_ui32UsedCount;
  m_ui32FreeCount = m_ui32BlockCount - m_ui32UsedCount;
  if (m_ui32UsedCount > m_ui32HighWater) m_ui32HighWater = m_ui32UsedCount;
  uint8_t* block = m_pSpace + static_cast<size_t>(no) * m_ui32BlockSize;
  ZeroBlock(block, m_ui32BlockSize);
  return block;
}

void CVekorMem::Free(void* block) {
  if (!block) return;
  uintptr_t d = reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(m_pSpace);
  uintptr_t no;
  if (d < m_ui32SpaceSize) {
    // Inside the space d is below 2^32: divide by multiplying.
    no = static_cast<uintptr_t>((static_cast<unsigned __int128>(m_ui64DivMagic) * d) >> 64);
    if (d - no * m_ui32BlockSize != 0) {
      zv::LogAppend("CVekorMem::Free() error");
      return;
    }
  } else {
    if (m_ui32BlockSize == 0 || d % m_ui32BlockSize != 0) {
      zv::LogAppend("CVekorMem::Free() error");
      return;
    }
    no = d / m_ui32BlockSize;
  }
  // A block that is not handed out (freed twice, or a spare bit of the last
  // byte) is refused: taking it back would let two owners share a block.
  uint32_t w = static_cast<uint32_t>(no >> 6);
  uint64_t mask = 1ull << ((no & 63) ^ 7);
  if (no >= m_ui32BlockCount || (m_pWords[w] & mask) == 0) {
    if (no / 8 >= m_ui32BfSize)
      zv::LogAppend("CVekorMem::Free() error: bf_no >= m_ui32BfSize");
    else
      zv::LogAppend("CVekorMem::Free() error: block not allocated");
    return;
  }
  m_pWords[w] &= ~mask;
  m_pNotFull[w >> 6] |= 1ull << (w & 63);
  // (Written as one value derived from the other: two adjacent counter
  // updates become one wide store that the next Alloc's read of the used
  // count cannot take its value from.)
  --m_ui32UsedCount;
  m_ui32FreeCount = m_ui32BlockCount - m_ui32UsedCount;
}

bool CVekorMem::Owns(const void* block) const {
  uintptr_t d = reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(m_pSpace);
  return m_pSpace && d < m_ui32SpaceSize;
}

// Pools 8 to 13 hold the protocol engine's internal records; 0 to 7 are the
// payload blocks the host reads and 14 to 21 the package sizes, both fixed.
const TVekorPoolRow g_aVekorPoolTable[23] = {
    {20, 1000},
    {64, 5000},
    {112, 2000},
    {172, 2000},
    {264, 5000},
    {412, 5000},
    {712, 2000},
    {1364, 5000},
    {c_ui32RecvEntryBlock, 3000},
    {c_ui32SendEntryBlock, 3000},
    {c_ui32SendEntryBlock, 5000},
    {c_ui32RedoNodeBlock, 3000},
    {c_ui32DupNodeBlock, 5000},
    {c_ui32C2CDupNodeBlock, 5000},
    {252, 1500},
    {452, 1500},
    {800, 1500},
    {1432, 1500},
    {464, 1500},
    {664, 1500},
    {1012, 1500},
    {1644, 1500},
    {262144, 60},
};

CVekorMem* g_pPools[c_nVekorPoolCount] = {};
bool VekorCreatePools() {
  VekorFreePools();
  for (int i = 0; i < c_nVekorPoolCount; ++i) {
    const TVekorPoolRow& row = g_aVekorPoolTable[i];
    g_pPools[i] = new (std::nothrow) CVekorMem(row.ui32BlockSize);
    if (!g_pPools[i]) {
      zv::LogAppendF("TZvSysEnvConfig::InitialMemory() error: g_pPools[%1d] new CVekorMem() failure", i);
      return false;
    }
    if (i == 8 || i == 9) {
      // The rings of the protocol engine: a plain space, no bitmap, so
      // Alloc on these pools always answers null.
      size_t bytes = static_cast<size_t>(row.ui32BlockSize) * row.ui32BlockCount;
      g_pPools[i]->m_pSpace = static_cast<uint8_t*>(std::calloc(1, bytes));
      if (!g_pPools[i]->m_pSpace) {
        zv::LogAppendF("TZvSysEnvConfig::InitialMemory() error: g_pPools[%1d]->m_pSpace == NULL", i);
        return false;
      }
      g_pPools[i]->m_ui32SpaceSize = static_cast<uint32_t>(bytes);
      continue;
    }
    if (!g_pPools[i]->CreatePool(row.ui32BlockCount)) return false;
  }
  return true;
}

void VekorFreePools() {
  for (CVekorMem*& p : g_pPools) {
    delete p;
    p = nullptr;
  }
}

void VekorFreePayload(void* block) {
  if (!block) return;
  for (int i = 0; i <= 7; ++i) {
    if (g_pPools[i] && g_pPools[i]->Owns(block)) {
      g_pPools[i]->Free(block);
      return;
    }
  }
}

void* VekorAllocMem(int32_t nPoolNo) {
  if (nPoolNo < 0 || nPoolNo > 21 || !g_pPools[nPoolNo]) return nullptr;
  return g_pPools[nPoolNo]->Alloc();
}

namespace {

// The chat blocks the host holds; few at a time.
std::mutex g_chatBlocksMutex;
std::vector<std::pair<const void*, uint64_t>> g_chatBlocks;  // with its chat's ticket
std::atomic<size_t> g_nChatBlocks{0};
std::atomic<ZvChatHandedHook> g_pfChatHanded{nullptr};
std::atomic<ZvChatShownHook> g_pfChatShown{nullptr};

bool TakeChatBlock(const void* block, uint64_t& ticket) {
  if (g_nChatBlocks.load() == 0) return false;
  std::lock_guard<std::mutex> lock(g_chatBlocksMutex);
  auto it = std::find_if(g_chatBlocks.begin(), g_chatBlocks.end(), [&](const auto& b) { return b.first == block; });
  if (it == g_chatBlocks.end()) return false;
  ticket = it->second;
  g_chatBlocks.erase(it);
  g_nChatBlocks.store(g_chatBlocks.size());
  return true;
}

}  // namespace

void ZvChatHandedToMainForm(const void* block, uint16_t type) {
  const ZvChatHandedHook handed = g_pfChatHanded.load();
  const uint64_t ticket = handed && type == 7 ? handed(block) : 0;
  std::lock_guard<std::mutex> lock(g_chatBlocksMutex);
  g_chatBlocks.emplace_back(block, ticket);
  g_nChatBlocks.store(g_chatBlocks.size());
}

void ZvSetChatShownHook(ZvChatHandedHook handed, ZvChatShownHook shown) {
  g_pfChatHanded.store(handed);
  g_pfChatShown.store(shown);
}

void VekorFreeMem(int32_t nPoolNo, void* pBlock) {
  if (nPoolNo < 0 || nPoolNo > 21 || !g_pPools[nPoolNo]) return;
  if (uint64_t ticket = 0; TakeChatBlock(pBlock, ticket)) {
    g_ui64ChatsShown.fetch_add(1);
    if (ZvChatShownHook hook = g_pfChatShown.load()) hook(ticket);
  }
  g_pPools[nPoolNo]->Free(pBlock);
}
