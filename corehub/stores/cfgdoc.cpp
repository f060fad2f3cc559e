/*
 * Finds and adds nodes in settings documents and turns their attribute texts into bytes,
 * comparison keys and numbers. The lookups give a null node as soon as a step is missing, so a
 * caller tests the result before going on. Appends use the same namespace as the lookups, so that
 * a node just added is found by the next one.
 */
#include "corehub/stores/cfgdoc.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/gbktext.h"
#include "common/log.h"
#include "common/valuetext.h"
#include "corehub/runtime/protect.h"
#include "corehub/runtime/coretools.h"
#include "platform/stringlist.h"

namespace zv {

plat::XmlNode FindSegContent(const plat::XmlDocument* doc) {
  if (!doc) return {};
  plat::XmlNode root = doc->FindNode("RDF", kRdfNamespace);
  if (!root || !root.HasChildNodes()) return {};
  plat::XmlNode content = QeloChild(root, "seg_content");
  if (!content || !content.HasChildNodes()) return {};
  return content;
}

plat::XmlNode AppendQelo(plat::XmlNode parent, std::string_view localName) {
  return parent.AddChild("qelo:" + std::string(localName), kQeloNamespace);
}

plat::XmlNode QeloChildOrAppend(plat::XmlNode parent, std::string_view localName) {
  plat::XmlNode n = QeloChild(parent, localName);
  return n ? n : AppendQelo(parent, localName);
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

void FillFromHex(std::string_view text, size_t maxChars, uint8_t* out, size_t size) {
  for (size_t i = 0; i < size; ++i) out[i] = 0;
  size_t n = text.size() < maxChars ? text.size() : maxChars;
  // Limits n to the digits out has room for: with size 16, 40 digits become 32.
  if (n / 2 > size) n = size * 2;
  // Every digit is checked before a byte is written, so a bad one leaves zeros, not half a value.
  for (size_t i = 0; i < n; ++i)
    if (HexValue(text[i]) < 0) return;
  // An odd last digit writes nothing: "abc" gives 0xAB alone.
  for (size_t i = 0; i + 1 < n; i += 2)
    out[i / 2] = static_cast<uint8_t>(HexValue(text[i]) << 4 | HexValue(text[i + 1]));
}

std::string NormalisedWord(std::string_view text) { return plat::FoldKey(TrimText(std::string(text))); }

int32_t ReadDocNumber(plat::XmlNode node, const TZvDocNumber& f) {
  std::optional<std::string> v = node.Attribute(f.pName);
  if (!v) return f.nDefault;
  return Reading(std::string(f.pElement) + " " + f.pName, [&] {
    if (!f.bUnsigned16) return FieldInt32(*v);
    return static_cast<int32_t>(FieldU16(*v));
  });
}

}  // namespace zv
