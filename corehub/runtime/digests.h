// Digests and the identifiers made from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/export.h"

// 1 when the digest was written.
int32_t VekorEncdecMD5(const void* data, int32_t length, uint8_t* out16);
int32_t VekorEncdecSHA256(const void* data, int32_t length, uint8_t* out32);
// A fresh 16-byte identifier: the MD5 of the adapter address, the time, the
// clock and bytes of the system's random source, with a per-process count
// so that no two identifiers of a process are equal. The process's 15-bit
// generator is left alone.
int32_t VekorEncdecGUID(uint8_t* out16);
// Two identifiers; the result of the second.
int32_t VekorEncdecGUID32(uint8_t* out32);
// MD5 of the MD5 of the install folder text and the adapter address (six
// zero bytes when it cannot be read).
void ZvGetInstallID(uint8_t* out16);
// Writes the default follow-video list "..\SysVideo.flw.txt" beside the
// program folder; 0 on a file error.
ZV_EXPORT int32_t ZV_STDCALL VekorMakeInstallData();

namespace zv {

// A 16-byte digest as a hash key, held in place: a 16-byte std::string
// is an allocation, made at every look-up.
struct DigestKey {
  uint64_t lo = 0;
  uint64_t hi = 0;
  static DigestKey Of(const uint8_t* digest) {
    DigestKey k;
    std::memcpy(&k.lo, digest, 8);
    std::memcpy(&k.hi, digest + 8, 8);
    return k;
  }
  bool operator==(const DigestKey&) const = default;
};
struct DigestKeyHash {
  size_t operator()(const DigestKey& k) const { return static_cast<size_t>((k.lo ^ (k.hi * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full); }
};

}  // namespace zv
