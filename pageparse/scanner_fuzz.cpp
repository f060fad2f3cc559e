// Fuzz driver of the page scanner: every primitive over the input as a
// page, from positions inside and outside it. Under libFuzzer only
// LLVMFuzzerTestOneInput is used; with ZV_FUZZ_MAIN it runs a seeded series.
#include <cstdint>
#include <string>
#include <vector>

#include "pageparse/Vekormlparserlib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's length, so a read past it is seen.
  std::vector<char> bytes(data, data + size);
  const char* page = bytes.data();
  const int len = static_cast<int>(size);
  size_t sum = 0;
  std::string out;
  for (int start : {0, len / 3, len - 1, -7, len + 5}) {
    int pos = start;
    for (int guard = 0; pos < len && guard < len + 8; ++guard) MatchNextTag(page, pos, len, "div", "class", "a b");
    pos = start;
    while (pos < len) sum += ReadNextTagAttr(page, pos, len, "img", "src", out) ? out.size() : 0;
    pos = start;
    while (pos < len)
      if (ReadNextTagAttrIf(page, pos, len, "a", "id", "x", "href", out)) sum += out.size();
    pos = start;
    while (pos < len)
      if (!MatchNextTagDelim(page, pos, len, "{,", ":", "pic")) ++pos;
    pos = start;
    sum += SkipToEndTag(page, pos, len, "ul");
    pos = start;
    sum += ReadTextToEndTag(page, pos, len, "i").size();
    pos = start;
    sum += ReadTokenTo("'\" \r\n", page, pos, len).size();
    pos = start;
    sum += SeekText("</a>", page, pos, len);
    pos = start;
    sum += MatchTagAttr(page, pos, len, "class", "a");
    pos = start;
    sum += ReadTagAttr(page, pos, len / 2, "href").size();
  }
  sum += StripLinkTags(page, len).size() + JoinLinkTexts(page, len).size() + StripFontTags(page, len).size() +
         StripEndTags(page, len).size();
  std::string text(page, size);
  sum += DecodeEntities(text).size() + CutAtAnyChar(text, "/-: ").size() + ReplaceAll(text, "<", "&lt;").size();
  sum += static_cast<size_t>(DateTimeToUnix(ParseDateTimeText(text)));
  volatile size_t sink = sum;
  (void)sink;
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "pageparse/fuzz_support.h"

int main(int argc, char** argv) {
  std::vector<std::string> seeds = {
      "",
      "<div class=\"a b\"><img src=\"x.jpg\"><a id=\"x\" href=\"h\">t</a></div>",
      "<!-- <div class=\"a b\"> --><ul><li>1</li></ul><i title=\"img\">t</i>",
      "<a href=1>x</a><br/>y</span>z<font color=\"r\">f</font>&amp;lt;",
      "var o={imgurl:'a',pic:\"b\"};",
      "2012-05-06 10:20:30",
  };
  return pagefuzz::Run("scanner_fuzz", argc, argv, seeds, [](const std::string& s) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  });
}

#endif
