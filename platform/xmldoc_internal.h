// What the document's tree and its saved form share inside the platform
// library: the parser's node handles, the byte rules of texts and names,
// and the document's content.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "platform/xmldoc.h"

namespace plat::xmldoc_internal {

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

inline pugi::xml_node Wrap(pugi::xml_node_struct* n) { return pugi::xml_node(n); }

// A byte XML 1.0 cannot hold, as text or as a reference.
inline bool IsForbiddenByte(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

inline bool HasForbiddenByte(std::string_view s) {
  for (char c : s)
    if (IsForbiddenByte(static_cast<unsigned char>(c))) return true;
  return false;
}

inline std::string WithoutForbiddenBytes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (!IsForbiddenByte(static_cast<unsigned char>(c))) out.push_back(c);
  return out;
}

// A name with at most one colon, which separates two non-empty parts; its
// place (0: none) goes to colon.
bool IsQualifiedName(std::string_view name, size_t* colon = nullptr);
// Whether a name's GBK characters, and the part after its colon (at colon;
// 0 none), stand where XML lets them (see xmldoc.cpp).
bool NameCharactersFit(std::string_view name, size_t colon);

inline std::string_view PrefixOf(std::string_view qname) {
  size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

}  // namespace plat::xmldoc_internal

namespace plat {

struct XmlDocument::Impl {
  pugi::xml_document doc;
  std::string bytes;  // what a moved load parsed in place
  std::string error;
  size_t loadedSize = 0;
};

}  // namespace plat
