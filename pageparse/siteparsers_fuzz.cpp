// Fuzz driver of the list, search, detail and related-items parsers: the
// first byte picks an entry, the rest is its page. After each call the count is within the entry's
// limit, every text ends inside its field, the nodes past the count are as
// the clear or the earlier page left them (but for a re-stamp's key), and
// the page is as it was.
// Under libFuzzer only LLVMFuzzerTestOneInput is used; with ZV_FUZZ_MAIN it
// runs a seeded series.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pageparse/video_fixtures.h"
#include "pageparse/video_testing.h"

namespace {

const std::vector<videofixture::EntryPage>& Entries() {
  static const std::vector<videofixture::EntryPage> entries = videofixture::EntryPages();
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const videofixture::EntryPage& e = Entries()[data[0] % Entries().size()];
  videotest::PoisonAll();
  videotest::HeapPage page(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  int result = pageparse::CallSiteEntry(e.entry, page.data(), page.size());
  std::string why = videotest::CheckAfter(e, result);
  if (why.empty() && std::memcmp(page.data(), data + 1, size - 1) != 0) why = "the page was written";
  if (!why.empty()) {
    std::fprintf(stderr, "%s: %s\n", pageparse::SiteEntryName(e.entry), why.c_str());
    __builtin_trap();
  }
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "pageparse/fuzz_support.h"

int main(int argc, char** argv) {
  std::vector<std::string> seeds;
  for (size_t i = 0; i < Entries().size(); ++i) seeds.push_back(std::string(1, static_cast<char>(i)) + Entries()[i].page);
  return pagefuzz::Run("siteparsers_fuzz", argc, argv, seeds, [](const std::string& s) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  });
}

#endif
