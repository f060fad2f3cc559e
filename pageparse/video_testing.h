// Test helpers of the list and search parsers: the nodes as the buffers
// hold them, their texts, and pages in exact-size heap buffers.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "pageparse/buffers.h"
#include "pageparse/siteentries.h"

namespace videotest {

inline const ShortcutDocRecord& Node(int i) { return pageparse::Buffers().shortcut[i]; }
inline int Count() { return pageparse::Buffers().shortcutCount; }

template <size_t N>
std::string Field(const char (&f)[N]) {
  return std::string(f, strnlen(f, N));
}

// The bytes of a page with nothing after them, so that any read past the
// length is a heap overflow.
class HeapPage {
 public:
  explicit HeapPage(std::string_view bytes) : size_(bytes.size()), data_(new char[bytes.size() ? bytes.size() : 1]) {
    std::memcpy(data_.get(), bytes.data(), bytes.size());
  }
  const char* data() const { return data_.get(); }
  int size() const { return static_cast<int>(size_); }

 private:
  size_t size_;
  std::unique_ptr<char[]> data_;
};

inline int Parse(pageparse::SiteEntry entry, std::string_view page) {
  HeapPage p(page);
  return pageparse::CallSiteEntry(entry, p.data(), p.size());
}

// A node that no parse should touch, in every byte.
inline void Poison(int first, int last) {
  for (int i = first; i <= last; ++i) std::memset(&pageparse::Buffers().shortcut[i], 0x5A, sizeof(ShortcutDocRecord));
}

}  // namespace videotest
