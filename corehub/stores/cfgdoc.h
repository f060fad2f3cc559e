// What the settings stores share of the settings documents: the way to
// seg_content, qelo-named lookups and appends, the walk over list items,
// the lenient hexadecimal fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corehub/runtime/protect.h"
#include "corehub/storage/docskeleton.h"
#include "platform/xmldoc.h"

namespace zv {

// seg_content of the document's RDF root, when the root and the segment
// exist and have children; a null node otherwise.
plat::XmlNode FindSegContent(const plat::XmlDocument* doc);

// The first child element with this local name in the qelo namespace.
inline plat::XmlNode QeloChild(plat::XmlNode parent, std::string_view localName) {
  return parent.FindNode(localName, kQeloNamespace);
}
// Appends "qelo:<localName>" as the last child.
plat::XmlNode AppendQelo(plat::XmlNode parent, std::string_view localName);
// The first such child, appended when there is none.
plat::XmlNode QeloChildOrAppend(plat::XmlNode parent, std::string_view localName);

// The element's text when it is a text element, else empty.
inline std::string ElementText(plat::XmlNode node) { return node.IsTextElement() ? node.Text() : std::string(); }

// Visits, from the container's first qelo element of the local name on,
// every following sibling whose qualified name is exactly qualifiedName
// ("qelo:login_account"); other nodes are passed over.
template <typename F>
void ForEachQeloItem(plat::XmlNode container, std::string_view localName, std::string_view qualifiedName, F&& visit) {
  for (plat::XmlNode n = QeloChild(container, localName); n; n = n.NextSibling())
    if (n.NodeType() == plat::XmlNodeType::Element && n.NodeName() == qualifiedName) visit(n);
}

// The first maxChars characters of the text (fewer when it is shorter)
// decoded pair by pair into the leading bytes of out, the other bytes
// zero; all size bytes zero when one of those characters is not a
// hexadecimal digit.
void FillFromHex(std::string_view text, size_t maxChars, uint8_t* out, size_t size);

// Texts trimmed of blanks and lower-cased (ASCII letters only, GBK trail
// bytes untouched), as the boolean settings compare them.
std::string NormalisedWord(std::string_view text);

// A decimal attribute of a store document, for the reader and the tests
// that walk it: the element as the log names it, the attribute, the item
// kind that has it (-1 every one), the value when missing, and whether it
// is an unsigned 16-bit number rather than a 32-bit one.
struct TZvDocNumber {
  const char* pElement;
  const char* pName;
  int32_t nItemKind;
  int32_t nDefault;
  bool bUnsigned16;
};
// The attribute's value, the default when missing; a text that is no such
// number throws EConvertError naming the element and the attribute.
int32_t ReadDocNumber(plat::XmlNode node, const TZvDocNumber& f);

}  // namespace zv
