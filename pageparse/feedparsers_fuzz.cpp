// Fuzz driver of the feed and profile parsers: the first byte picks one of
// the 18 entries, the rest is the page, in a block of exactly its length.
// After each call the row counts hold, every stored text ends inside its
// field and the page is as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pageparse/buffers.h"
#include "pageparse/feed_fixtures.h"
#include "pageparse/siteentries.h"

namespace {

using Entry = void (*)(const char*, int);
const Entry kEntries[] = {
    TSina_ExtractDoc4Portal,   TSina_ExtractDoc4Portal2, TSina_ExtractMsgRow,      TSina_ExtractMsgRow2,
    THexun_ExtractDoc4Portal,  THexun_ExtractMsgRow,     TSohu_ExtractDoc4Portal,  TSohu_ExtractMsgRow,
    TiebaBaiduI_ExtractDoc4Portal, TiebaBaiduI_ExtractMsgRow, TQq_ExtractDoc4Portal, TQq_ExtractDoc4Portal2,
    TQq_ExtractMsgRow,         TQq_ExtractMsgRow2,       TDouban_ExtractDoc4Portal, TDouban_ExtractMsgRow,
    UnknownRss_ExtractDoc4Portal, UnknownRss_ExtractMsgRow,
};
constexpr size_t kEntryCount = sizeof kEntries / sizeof kEntries[0];
static_assert(kEntryCount == 18);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Entry entry = kEntries[data[0] % kEntryCount];
  std::vector<char> page(data + 1, data + size);
  const std::vector<char> before = page;
  IMLParser_ClearBuffer();
  entry(page.data(), static_cast<int>(page.size()));
  if (!feedfixture::ResultsWellFormed() || page != before) std::abort();
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "pageparse/fuzz_support.h"

int main(int argc, char** argv) {
  using namespace feedfixture;
  const std::string pages[] = {SinaPortal1(), SinaPortal2(), SinaRows(), "",          HexunPortal(), HexunRows(),
                               SohuPortal(),  SohuRows(),    TiebaPortal(), TiebaRows(), QqPortal(),   QqPortal(),
                               QqRows(),      QqRows(),      "x",         "x",         Rss(RssItems()), Rss(RssItems())};
  std::vector<std::string> seeds;
  for (size_t i = 0; i < kEntryCount; ++i) seeds.push_back(std::string(1, static_cast<char>(i)) + pages[i]);
  return pagefuzz::Run("feedparsers_fuzz", argc, argv, seeds, [](const std::string& s) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  });
}

#endif
