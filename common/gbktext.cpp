#include "common/gbktext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/gbk.h"

namespace zv {
namespace {

template <typename F>
std::string MapSingleBytes(std::string_view text, F map) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (plat::IsGbkLead(c) && i + 1 < out.size())
      ++i;
    else
      out[i] = map(out[i]);
  }
  return out;
}

}  // namespace

std::string GbkUpper(std::string_view text) {
  return MapSingleBytes(text, [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
}

std::string GbkLower(std::string_view text) {
  return MapSingleBytes(text, [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
}

size_t GbkFind(std::string_view text, std::string_view needle, size_t from) {
  size_t i = 0;
  while (i < from && i < text.size()) i += (plat::IsGbkLead(static_cast<unsigned char>(text[i])) ? 2 : 1);
  for (; i + needle.size() <= text.size(); i += (plat::IsGbkLead(static_cast<unsigned char>(text[i])) ? 2 : 1)) {
    if (text.compare(i, needle.size(), needle) == 0) return i;
  }
  return std::string_view::npos;
}

namespace {

// The walk of ReplaceAllText; Grows when a replacement may be longer than
// what it replaces, so that the result may outgrow its first size. A short
// replacement is stored as one fixed-size copy from a padded buffer, which
// the result's spare bytes at its end allow; a short old text is compared
// as one masked word where eight bytes are left.
template <bool Grows>
std::string ReplaceWalk(std::string_view text, std::string_view old, std::string_view with) {
  constexpr size_t kPad = 16;
  const char* p = text.data();
  const size_t n = text.size(), m = old.size(), k = with.size();
  const char first = old[0];
  char padded[kPad] = {};
  const bool shortWith = k <= kPad;
  if (shortWith) std::memcpy(padded, with.data(), k);
  const bool shortOld = m <= 8;
  uint64_t oldWord = 0, oldMask = 0;
  if (shortOld) {
    std::memcpy(&oldWord, old.data(), m);
    std::memset(&oldMask, 0xFF, m);
  }
  std::string out((Grows ? 2 * n + k : n) + kPad, '\0');
  char* w = out.data();
  char* end = w + out.size();
  for (size_t i = 0; i < n;) {
    if (Grows && static_cast<size_t>(end - w) < k + kPad) {
      const size_t at = w - out.data();
      out.resize(std::max(out.size() * 2, at + k + kPad));
      w = out.data() + at;
      end = out.data() + out.size();
    }
    const char c = p[i];
    if (c == first && n - i >= m) {
      bool found;
      if (shortOld && n - i >= 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        found = ((word ^ oldWord) & oldMask) == 0;
      } else {
        size_t j = 1;
        while (j < m && p[i + j] == old[j]) ++j;
        found = j == m;
      }
      if (found) {
        if (shortWith) std::memcpy(w, padded, kPad);
        else std::memcpy(w, with.data(), k);
        w += k;
        i += m;
        continue;
      }
    }
    *w++ = c;
    if (plat::IsGbkLead(static_cast<unsigned char>(c)) && i + 1 < n) {
      *w++ = p[i + 1];
      i += 2;
    } else {
      ++i;
    }
  }
  out.resize(w - out.data());
  return out;
}

}  // namespace

std::string ReplaceAllText(std::string_view text, std::string_view old, std::string_view with) {
  // A text without old's first byte holds no occurrence: one copy.
  if (old.empty() || std::memchr(text.data(), old[0], text.size()) == nullptr) return std::string(text);
  // One walk that writes as it goes: searching again from the start for
  // each occurrence would be quadratic in long texts full of them, and an
  // append per character is slow.
  return with.size() > old.size() ? ReplaceWalk<true>(text, old, with) : ReplaceWalk<false>(text, old, with);
}

std::string TrimText(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

}  // namespace zv
