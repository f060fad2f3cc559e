// Fuzz driver of the XML document layer: a document as read from disk,
// loaded, walked, saved, and its saved form loaded again, which must save
// to the same bytes (see tests/support/fuzzing.h for the bounded main).
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/xmldoc.h"

namespace {

size_t Walk(plat::XmlNode n, int depth) {
  size_t sum = 0;
  for (; n; n = n.NextSibling()) {
    sum += n.NodeName().size() + n.LocalName().size() + n.NamespaceURI().size() + n.Text().size();
    sum += n.Attribute("rdf:about").value_or("").size();
    if (n.IsTextElement()) ++sum;
    if (depth < 64) sum += Walk(n.FirstChild(), depth + 1);
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::XmlDocument doc;
  if (!doc.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  volatile size_t sink = Walk(doc.DocumentNode().FirstChild(), 0);
  (void)sink;
  std::string saved = doc.SaveToBytes();
  if (saved.empty()) return 0;
  plat::XmlDocument again;
  if (!again.LoadFromBytes(saved) || again.SaveToBytes() != saved) {
    std::fprintf(stderr, "xmldoc_fuzz: the saved form does not read back: %s\n", again.LastError().c_str());
    __builtin_trap();
  }
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "platform/xmldoc_seeds.h"
#include "tests/support/fuzzing.h"

int main(int argc, char** argv) {
  const std::vector<std::string> seeds = plat::XmlSeedDocuments();
  zvfuzz::Options o;
  for (const char* t : {"<", ">", "</", "/>", "=\"", "\"", "&amp;", "&#", ";", "xmlns:", "qelo:", "rdf:li", "<![CDATA[",
                        "]]>", "<!--", "-->", "<?", "?>", "<!DOCTYPE a [<!ENTITY e \"x\">]>", "&e;", "\x81\x5C"})
    o.tokens.emplace_back(t);
  o.keep = [](const std::string& input) { return plat::XmlDocument().LoadFromBytes(input); };
  return zvfuzz::Main(argc, argv, "xmldoc_fuzz", seeds, o);
}

#endif
