// What the settings stores share of the settings documents: the way to
// seg_content, qelo-named lookups and appends, the walk over list items,
// the lenient hexadecimal fills and the protected secrets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// A secret as a document field holds it. Reading: a marked text is opened
// (a value that does not open is refused, logged under who and what
// without the value, and read as empty); any other text is the caller's
// plain form. Writing: the marked text, an empty value empty; when no key
// can be had, the text last at its place (else empty), logged, so that a
// secret never lands in the clear.
//
// Every sealing draws a new nonce; inside a SecretPlace a secret written
// again unchanged keeps the text last read or written at its place (the
// place and what), so that an unchanged document keeps its bytes. A
// refused text is kept the same way while its value is still blank (empty
// or all zero bytes): a lost key never costs the stored value.
enum class SecretRead { Plain, Opened, Refused };
SecretRead OpenSecret(std::string_view text, bool hexForm, std::string& out, const char* who, const char* what);
std::string SealSecret(std::string_view plain, bool hexForm, const char* who, const char* what);

// Where the secrets read and written meanwhile on this thread are kept: a
// document's path, and inside it an account's key; nested places add up.
class SecretPlace {
 public:
  explicit SecretPlace(std::string_view part);
  ~SecretPlace();
  SecretPlace(const SecretPlace&) = delete;
  SecretPlace& operator=(const SecretPlace&) = delete;

 private:
  size_t m_outer;
};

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
