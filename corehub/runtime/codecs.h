// Byte and text codecs of the core: gzip of message packages, the passphrase
// transformer of package bodies, the session passphrase, Base64, hexadecimal
// text, the escaped items of the presence markup and the rank text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/export.h"
#include "common/records.h"

constexpr int32_t kZipPlainMax = 4096;   // plain bytes of a message package
constexpr int32_t kZipPackedMax = 1019;  // compressed bytes of one

// Compresses at most 4096 bytes into out (1019 bytes or more); a result that
// does not fit gives false with *outLen 1020.
ZV_EXPORT bool ZV_STDCALL VekorZipMsgPackage(const uint8_t* plain, int32_t length, uint8_t* out, int32_t* outLen);
// Decompresses at most 1019 bytes into out (4096 bytes or more); a result of
// more than 4096 bytes is a failure.
ZV_EXPORT bool ZV_STDCALL VekorUnzipMsgPackage(const uint8_t* packed, int32_t length, uint8_t* out, int32_t* outLen);
// Encrypts (encrypt non-zero) or decrypts into a new block of length + 1024
// zero-filled bytes that the caller releases with delete[]; a failure hands
// out nothing.
ZV_EXPORT bool ZV_STDCALL VekorTransformer(const uint8_t* in, int32_t length, const uint8_t* passphrase,
                                           int32_t passphraseLength, uint8_t** out, int32_t* outLen, int32_t encrypt);
// Writes the Base64 text and a zero byte; the characters before the zero.
// out needs 4 * ceil(length / 3) + 1 bytes.
ZV_EXPORT int32_t ZV_STDCALL VekorEncodeByBase64(char* out, const uint8_t* in, int32_t length);
// Decodes up to the first character outside the alphabet; the number of data
// bytes, all of them written. out needs 3 * ceil(length / 4) bytes ("=" of a
// final group is written as a zero byte).
ZV_EXPORT int32_t ZV_STDCALL VekorDecodeByBase64(const char* in, uint8_t* out, int32_t length);

// 1 on success, 0 when the library reported an error.
int VekorGzipFile(const std::string& source, const std::string& target, int compress);

uint32_t VekorDeriveSessionKey(uint32_t offset, uint32_t firstWord, uint32_t secondWord);
// The fixed offset that callers of VekorDeriveSessionKey pass (a setting).
uint32_t VekorSessionKeyOffset();

// At most the first 511 bytes of the trimmed text; "" when nothing was
// encoded or the result would reach 690 characters.
std::string VekorEncodeTextByBase64(const std::string& text);
std::string VekorDecodeTextByBase64(const std::string& text);

int32_t VekorEncdecBin2Hex(const uint8_t* bytes, int32_t count, char* out);
int32_t VekorEncdecHex2Bin(const char* text, int32_t length, uint8_t* out);

std::string VekorPutMarkTextItem(const std::string& value, const std::string& open, const std::string& close);
// The rest of the text after the item; value is left as it was when a tag is
// missing.
std::string VekorGetMarkTextItem(const std::string& text, const std::string& open, const std::string& close,
                                 std::string& value);

std::string VekorEncodeRankText(const UserDocRecord& doc);
void VekorDecodeRankText(const std::string& text, UserDocRecord& doc);

namespace zv {

// Bounded Base64 for code inside the system: -1 when the result (with the
// encoder's zero byte) does not fit cap bytes.
int64_t Base64Encode(const uint8_t* in, size_t size, char* out, size_t cap);
int64_t Base64Decode(const char* in, size_t size, uint8_t* out, size_t cap);

// VekorEncodeTextByBase64 and VekorDecodeTextByBase64 into a buffer, for
// the row stores' fields: the length of the result, which is followed by
// a zero byte.
using TextBase64Buffer = char[700];
size_t EncodeTextByBase64(std::string_view text, TextBase64Buffer& out);
size_t DecodeTextByBase64(std::string_view text, TextBase64Buffer& out);

std::string HexText(const uint8_t* bytes, size_t count);

}  // namespace zv
