/*
 * Supplies small runtime helpers: message sequence numbers, text forms of numbers and bytes, a
 * bucket array, and the current user's identity. The sequence counter and the identity are plain
 * process-wide variables without a lock, so callers must not use them concurrently.
 */
#include "corehub/runtime/interim.h"

#include <new>

#include "common/log.h"

namespace {
uint32_t g_ui32MsgSeqNo = 0;
uint16_t g_ui16UserSrvCls = 1;
uint64_t g_ui64UserZVID = 0;
}  // namespace

uint32_t VekorNextMsgSeqNo() {
  ++g_ui32MsgSeqNo;
  // Stepping from 0x7FFFFFFE gives 0x7FFFFFFF, which becomes 1 before it can be returned.
  if (g_ui32MsgSeqNo >= 0x7FFFFFFFu) g_ui32MsgSeqNo = 1;
  return g_ui32MsgSeqNo;
}

char* ulltoa(uint64_t value, char* buffer, int radix) {
  if (radix < 2 || radix > 16) {
    buffer[0] = '\0';
    return buffer;
  }
  static const char digits[] = "0123456789abcdef";
  // Radix 2 needs the most room, 64 digits. The caller's buffer needs one more for the terminator.
  char tmp[65];
  int n = 0;
  // Digits come out lowest first and are reversed below; the loop runs at least once, so 0 gives
  // "0".
  do {
    tmp[n++] = digits[value % static_cast<uint64_t>(radix)];
    value /= static_cast<uint64_t>(radix);
  } while (value != 0);
  for (int i = 0; i < n; ++i) buffer[i] = tmp[n - 1 - i];
  buffer[n] = '\0';
  return buffer;
}

int VekorEncdecBin2Hex(const uint8_t* bytes, int count, char* out) {
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < count; ++i) {
    // High half first: 0xA5 becomes "a5". The caller provides room for 2 * count characters.
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0x0F];
  }
  return 2 * count;
}

CVekorHashTableRaw::CVekorHashTableRaw(uint32_t bucketCount) : m_ui32BucketCount(bucketCount) {}

CVekorHashTableRaw::~CVekorHashTableRaw() { delete[] m_ppBuckets; }

bool CVekorHashTableRaw::InitialMemory() {
  if (m_ui32BucketCount == 0) {
    zv::LogAppend("CVekorHashTableRaw::InitialMemory() error: EHE_ZEROSIZE");
    return false;
  }
  if (m_ui32BucketCount <= 8) {
    zv::LogAppend("CVekorHashTableRaw::InitialMemory() error: EHW_TOOSMALL");
    return false;
  }
  m_ppBuckets = new (std::nothrow) void*[m_ui32BucketCount]();
  if (!m_ppBuckets) {
    zv::LogAppend("CVekorHashTableRaw::InitialMemory() error: EHE_ALLOC");
    return false;
  }
  return true;
}

namespace zv {

bool CurrentUserIdentity(uint16_t& srvCls, uint64_t& zvid) {
  srvCls = g_ui16UserSrvCls;
  zvid = g_ui64UserZVID;
  // True even before an identity was set, so the result does not tell whether anyone signed in.
  return true;
}

void SetInterimUserIdentity(uint16_t srvCls, uint64_t zvid) {
  g_ui16UserSrvCls = srvCls;
  g_ui64UserZVID = zvid;
}

}  // namespace zv
