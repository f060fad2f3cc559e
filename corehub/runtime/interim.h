// Interim stand-ins: these stand in for the core tools, codecs, raw hash
// table and account record until those modules are merged; then this pair
// of files goes and the runtime uses the real ones. Keep it small.
#pragma once

#include <cstdint>

// Message sequence number: 1 .. 0x7FFFFFFE, then 1 again; never 0.
uint32_t VekorNextMsgSeqNo();

// Unsigned 64-bit value as text in radix 2..16 (lower-case digits); an
// empty text for any other radix. Returns buffer.
char* ulltoa(uint64_t value, char* buffer, int radix);

// Each byte as two lower-case hexadecimal digits; no terminator. Returns 2n.
int VekorEncdecBin2Hex(const uint8_t* bytes, int count, char* out);

// The part of the raw hash table that the pool set-up needs: a bucket array
// made by InitialMemory and released by the destructor.
class CVekorHashTableRaw {
 public:
  explicit CVekorHashTableRaw(uint32_t bucketCount);
  ~CVekorHashTableRaw();
  CVekorHashTableRaw(const CVekorHashTableRaw&) = delete;
  CVekorHashTableRaw& operator=(const CVekorHashTableRaw&) = delete;

  bool InitialMemory();

  uint32_t m_ui32KeyLength = 0;
  uint32_t m_ui32BucketCount;
  void** m_ppBuckets = nullptr;
};

namespace zv {

// Service class and account number of the signed-in account (1 and 0
// before any sign-in). True when the account record exists.
bool CurrentUserIdentity(uint16_t& srvCls, uint64_t& zvid);

// Changes what CurrentUserIdentity answers (the sign-in does this through
// the account record once that exists; tests use it meanwhile).
void SetInterimUserIdentity(uint16_t srvCls, uint64_t zvid);

}  // namespace zv
