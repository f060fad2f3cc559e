// GBK text: the system's own encoding. Conversions to and from UTF-8 for the
// world outside (terminals, UTF-8 feeds), and the double-byte rules.
#pragma once

#include <string>
#include <string_view>

#include "platform/api.h"

namespace plat {

// A lead byte starts a double-byte character (0x81..0xFE).
inline bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Conversions; an invalid or unrepresentable sequence becomes '?' and makes
// ok false when ok is given.
PLAT_API std::string GbkToUtf8(std::string_view gbk, bool* ok = nullptr);
PLAT_API std::string Utf8ToGbk(std::string_view utf8, bool* ok = nullptr);
// The same for the wide (UTF-16) texts that a few records keep.
PLAT_API std::u16string GbkToUtf16(std::string_view gbk, bool* ok = nullptr);
PLAT_API std::string Utf16ToGbk(std::u16string_view wide, bool* ok = nullptr);

// Length of the longest prefix of at most maxBytes that does not end inside
// a double-byte character.
PLAT_API size_t GbkCutLength(std::string_view text, size_t maxBytes);

}  // namespace plat
