// Fuzz driver of the page digest: the input as the page of every one of
// its keys. Under libFuzzer only LLVMFuzzerTestOneInput is used; with
// ZV_FUZZ_MAIN it runs a seeded series.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pageparse/digests.h"
#include "pageparse/pageparse_api.h"

// The copy is exactly as long as the input, with no zero after it, so a memory checker can notice
// a read past the end. An empty input may give a null page, which the extraction takes as length
// 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> bytes(data, data + size);
  char out[kImageUrlBufSize];
  for (const auto& row : pageparse::kDigestRows)
    for (std::string_view key : row.keys) {
      if (key.empty()) continue;
      std::string k(key);
      IMLParser_ExtractImageUrl(k.c_str(), bytes.data(), static_cast<int>(size), out);
      // An address may fill all but the last byte, so a nonzero byte here means the terminator was
      // lost, and the trap stops the run.
      if (out[kImageUrlBufSize - 1] != 0) __builtin_trap();
    }
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "pageparse/digest_fixtures.h"
#include "pageparse/fuzz_support.h"

int main(int argc, char** argv) {
  std::vector<std::string> seeds;
  for (const auto& site : digestfixture::SingleContainerSites()) seeds.push_back(digestfixture::PageFor(site));
  // The fixtures above cover the single-container shape; these handwritten seeds reach name
  // searches in scripts, text addresses, links and end markers.
  seeds.push_back("<div class=\"bigPic\"><script type=\"text/javascript\">{imgurl:'a.jpg'}</script>,pic:\"b\"");
  seeds.push_back("<i title=\"img\">x</i><div class=\"ep-content-main\"><div id=\"endText\"><img src=\"f\">");
  seeds.push_back("<p class=\"imgtitle\"><a href=\"a\">p</a><em>1</em><div class=\"t_attach\"><a href=\"b\">"
                  "<div class=\"useraction\">");
  seeds.push_back("<a id=\"s_baidu1\" href=\"h%26pic%3Dhttp%3A%2F%2Fp.jpg\">s</a>");
  seeds.push_back("<div id=\"news_content\"><img src=\"a.gif\"><img src=\"b.png\"><div class=\"digbox\">");
  return pagefuzz::Run("digest_fuzz", argc, argv, seeds, [](const std::string& s) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  });
}

#endif
