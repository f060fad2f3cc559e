// Digests and the identifiers made from them.
#pragma once

#include <cstdint>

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
