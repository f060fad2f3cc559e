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

// Copies at most N-1 bytes of the text and zero-fills the rest of the
// array; a cut ends before a double-byte character it would split.
template <size_t N>
void PutText(char (&dst)[N], std::string_view text) {
  const size_t n = text.size() < N ? text.size() : plat::GbkCutLength(text, N - 1);
  if (n) std::memcpy(dst, text.data(), n);
  std::memset(dst + n, 0, N - n);
}

// The text of the array up to its terminator, never past the array.
template <size_t N>
std::string GetText(const char (&src)[N]) {
  return std::string(src, strnlen(src, N));
}

// The same text into an existing string, whose buffer it reuses.
template <size_t N>
void AssignText(std::string& dst, const char (&src)[N]) {
  dst.assign(src, strnlen(src, N));
}

}  // namespace zv
