// Texts in the fixed character arrays of flat records: an array of n bytes
// holds at most n-1 bytes of text and a terminator. Cuts count bytes, as the
// records do.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/gbk.h"

namespace zv {

// Zero-fills the array, then copies at most N-1 bytes of the text; a cut
// ends before a double-byte character it would split.
template <size_t N>
void PutText(char (&dst)[N], std::string_view text) {
  std::memset(dst, 0, N);
  std::memcpy(dst, text.data(), text.size() < N ? text.size() : plat::GbkCutLength(text, N - 1));
}

// The text of the array up to its terminator, never past the array.
template <size_t N>
std::string GetText(const char (&src)[N]) {
  return std::string(src, strnlen(src, N));
}

}  // namespace zv
