// Letter case and search over GBK text. A trail byte of a double-byte
// character may lie in 0x41-0x5A or 0x61-0x7A, so a byte-wise case change
// or search would corrupt or mismatch Chinese text: these step over
// double-byte characters. (Trimming blanks and control characters is safe
// byte by byte, since no GBK byte of a double-byte character is below 0x40.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv {

// ASCII letters outside double-byte characters changed; everything else
// kept. The result has the length of the text.
std::string GbkUpper(std::string_view text);
std::string GbkLower(std::string_view text);

// The first position at or after `from` where `needle` starts on a
// character boundary; npos when none.
size_t GbkFind(std::string_view text, std::string_view needle, size_t from = 0);

// Every occurrence of old, found from left to right in the text after the
// previous replacement (on character boundaries), replaced by with; the
// text as it came when old is empty or absent.
std::string ReplaceAllText(std::string_view text, std::string_view old, std::string_view with);

// Drops blanks and control characters at both ends (bytes up to ' ').
std::string TrimText(const std::string& text);

}  // namespace zv
