#include "corehub/runtime/vekormem.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/log.h"

namespace {

inline uint64_t LoadWordMsbFirst(const uint8_t* bytes) {
  uint64_t w;
  std::memcpy(&w, bytes, sizeof(w));
  return __builtin_bswap64(w);
}

}  // namespace

CVekorMem::CVekorMem(uint32_t blockSize) : m_ui32BlockSize(blockSize) {}

CVekorMem::~CVekorMem() {
  std::free(m_pSpace);
  delete[] m_pWords;
  delete[] m_pNotFull;
}

int CVekorMem::CreatePool(uint32_t blockCount) {
  std::free(m_pSpace);
  delete[] m_pWords;
  delete[] m_pNotFull;
  m_pSpace = nullptr;
  m_pWords = nullptr;
  m_pBitField = nullptr;
  m_pNotFull = nullptr;
  m_bCreated = 0;

  m_ui32BlockCount = blockCount;
  m_ui32BfSize = (blockCount + 7) / 8;
  uint64_t spaceSize = static_cast<uint64_t>(m_ui32BlockSize) * blockCount;
  m_ui32SpaceSize = static_cast<uint32_t>(spaceSize);
  if (spaceSize == static_cast<uint64_t>(m_ui32SpaceSize) && spaceSize != 0)
    m_pSpace = static_cast<uint8_t*>(std::calloc(1, spaceSize));
  if (!m_pSpace) {
    zv::LogAppend("CVekorMem::CreatePool() error: m_pSpace == NULL");
    return 0;
  }
  m_ui32Words = (blockCount + 63) / 64;
  m_ui32SummaryWords = (m_ui32Words + 63) / 64;
  m_pWords = new (std::nothrow) uint64_t[m_ui32Words ? m_ui32Words : 1]();
  m_pNotFull = new (std::nothrow) uint64_t[m_ui32SummaryWords ? m_ui32SummaryWords : 1]();
  if (!m_pWords || !m_pNotFull) {
    delete[] m_pWords;
    delete[] m_pNotFull;
    m_pWords = nullptr;
    m_pNotFull = nullptr;
    zv::LogAppend("CVekorMem::CreatePool() error: m_pBitField == NULL");
    return 0;
  }
  m_pBitField = reinterpret_cast<uint8_t*>(m_pWords);
  // Bits past the last block read as taken, so they are never handed out.
  uint32_t tail = m_ui32Words * 64 - blockCount;
  m_ui64TailMask = tail ? (~0ull >> (64 - tail)) : 0;
  for (uint32_t w = 0; w < m_ui32Words; ++w) m_pNotFull[w >> 6] |= 1ull << (w & 63);

  m_ui32FreeCount = blockCount;
  m_ui32UsedCount = 0;
  m_ui32HighWater = 0;
  m_bCreated = 1;
  return 1;
}

void* CVekorMem::Alloc() {
  if (m_ui32UsedCount >= m_ui32BlockCount) return nullptr;
  uint32_t s = 0;
  while (s < m_ui32SummaryWords && m_pNotFull[s] == 0) ++s;
  if (s == m_ui32SummaryWords) {
    zv::LogAppend("CVekorMem::Alloc() failure");
    return nullptr;
  }
  uint32_t w = s * 64 + static_cast<uint32_t>(__builtin_ctzll(m_pNotFull[s]));
  uint64_t word = LoadWordMsbFirst(m_pBitField + 8 * w);
  if (w == m_ui32Words - 1) word |= m_ui64TailMask;
  uint32_t bit = static_cast<uint32_t>(__builtin_clzll(~word));
  uint32_t no = w * 64 + bit;
  m_pBitField[no >> 3] |= static_cast<uint8_t>(0x80u >> (no & 7));
  if ((word | (1ull << (63 - bit))) == ~0ull) m_pNotFull[w >> 6] &= ~(1ull << (w & 63));

  if (m_ui32FreeCount > 0) --m_ui32FreeCount;
  if (m_ui32UsedCount < m_ui32BlockCount) ++m_ui32UsedCount;
  if (m_ui32UsedCount > m_ui32HighWater) m_ui32HighWater = m_ui32UsedCount;
  uint8_t* block = m_pSpace + static_cast<size_t>(no) * m_ui32BlockSize;
  std::memset(block, 0, m_ui32BlockSize);
  return block;
}

void CVekorMem::Free(void* block) {
  if (!block) return;
  uintptr_t d = reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(m_pSpace);
  if (m_ui32BlockSize == 0 || d % m_ui32BlockSize != 0) {
    zv::LogAppend("CVekorMem::Free() error");
    return;
  }
  uintptr_t no = d / m_ui32BlockSize;
  if (no / 8 >= m_ui32BfSize) {
    zv::LogAppend("CVekorMem::Free() error: bf_no >= m_ui32BfSize");
    return;
  }
  // A block that is not handed out (freed twice, or a spare bit of the last
  // byte) is refused: taking it back would let two owners share a block.
  uint8_t mask = static_cast<uint8_t>(0x80u >> (no & 7));
  if (no >= m_ui32BlockCount || (m_pBitField[no >> 3] & mask) == 0) {
    zv::LogAppend("CVekorMem::Free() error: block not allocated");
    return;
  }
  m_pBitField[no >> 3] &= static_cast<uint8_t>(~mask);
  uint32_t w = static_cast<uint32_t>(no >> 6);
  m_pNotFull[w >> 6] |= 1ull << (w & 63);
  if (m_ui32FreeCount < m_ui32BlockCount) ++m_ui32FreeCount;
  if (m_ui32UsedCount > 0) --m_ui32UsedCount;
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
    {sizeof(zv::poolshape::SendEntry), 3000},
    {sizeof(zv::poolshape::SendEntry), 3000},
    {sizeof(zv::poolshape::SendEntry), 5000},
    {sizeof(zv::poolshape::RedoNode), 3000},
    {sizeof(zv::poolshape::DupNode), 5000},
    {sizeof(zv::poolshape::C2CDupNode), 5000},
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
CVekorHashTableRaw* g_phtRedoUdpPkg = nullptr;
CVekorHashTableRaw* g_phtDupUdpPkg = nullptr;
CVekorHashTableRaw* g_phtDupC2CPkg = nullptr;

namespace {

bool MakeUdpTable(CVekorHashTableRaw*& slot, uint32_t buckets, uint32_t keyLength,
                  const char* nullLine, const char* initLine) {
  slot = new (std::nothrow) CVekorHashTableRaw(buckets);
  if (!slot) {
    zv::LogAppend(nullLine);
    return false;
  }
  slot->m_ui32KeyLength = keyLength;
  if (!slot->InitialMemory()) {
    zv::LogAppend(initLine);
    return false;
  }
  return true;
}

}  // namespace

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
  if (!MakeUdpTable(g_phtRedoUdpPkg, 500, 20,
                    "TZvSysEnvConfig::InitialMemory() error: g_phtRedoUdpPkg == NULL",
                    "TZvSysEnvConfig::InitialMemory() error: g_phtRedoUdpPkg->InitMemory() return failure"))
    return false;
  if (!MakeUdpTable(g_phtDupUdpPkg, 750, 20,
                    "TZvSysEnvConfig::InitialMemory() error: g_phtDupUdpPkg == NULL",
                    "TZvSysEnvConfig::InitialMemory() error: g_phtDupUdpPkg->InitMemory() return failure"))
    return false;
  if (!MakeUdpTable(g_phtDupC2CPkg, 750, 32,
                    "TZvSysEnvConfig::InitialMemory() error: g_phtDupC2CPkg == NULL",
                    "TZvSysEnvConfig::InitialMemory() error: g_phtDupC2CPkg->InitMemory() return failure"))
    return false;
  return true;
}

void VekorFreePools() {
  for (CVekorMem*& p : g_pPools) {
    delete p;
    p = nullptr;
  }
  delete g_phtRedoUdpPkg;
  g_phtRedoUdpPkg = nullptr;
  delete g_phtDupUdpPkg;
  g_phtDupUdpPkg = nullptr;
  delete g_phtDupC2CPkg;
  g_phtDupC2CPkg = nullptr;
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

void VekorFreeMem(int32_t nPoolNo, void* pBlock) {
  if (nPoolNo < 0 || nPoolNo > 21 || !g_pPools[nPoolNo]) return;
  g_pPools[nPoolNo]->Free(pBlock);
}
