// Small readers shared by the tree documents' code: children in the qelo
// namespace, cuts, number attributes and the file location.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corehub/storage/docskeleton.h"
#include "common/valuetext.h"
#include "corehub/storage/qeloitems.h"
#include "platform/xmldoc.h"

namespace zv::qelotext {

inline plat::XmlNode Child(plat::XmlNode parent, std::string_view local) {
  return parent ? parent.FindNode(local, kQeloNamespace) : plat::XmlNode{};
}

// The text of a child element; empty when there is none.
inline std::string ChildText(plat::XmlNode parent, std::string_view local) {
  plat::XmlNode c = Child(parent, local);
  return c ? c.Text() : std::string();
}

// At most n bytes.
inline std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// 2009/06/06, the date of an entry whose document gives none.
double DefaultItemDate();

// A number attribute when present, read by the stores' one rule; a text
// without digits, or one whose value does not fit, throws EConvertError.
inline void ReadI32(plat::XmlNode node, std::string_view name, int32_t& out) {
  if (auto v = node.Attribute(name)) out = FieldInt32(*v);
}
inline void ReadU32(plat::XmlNode node, std::string_view name, uint32_t& out) {
  if (auto v = node.Attribute(name)) out = static_cast<uint32_t>(FieldNumber(*v, INT32_MIN, UINT32_MAX));
}
inline void ReadU16(plat::XmlNode node, std::string_view name, uint16_t& out) {
  if (auto v = node.Attribute(name)) out = FieldU16(*v);
}

// The attributes of file_loc that are present.
inline void ReadFileLoc(plat::XmlNode loc, TQeloFileLoc& out) {
  ReadU16(loc, "selectno", out.ui16SelectNo);
  ReadU16(loc, "frag1", out.ui16Frag1);
  ReadU32(loc, "offset1", out.ui32Offset1);
  ReadU16(loc, "subnum1", out.ui16SubNum1);
  ReadU16(loc, "frag2", out.ui16Frag2);
  ReadU32(loc, "offset2", out.ui32Offset2);
  ReadU16(loc, "subnum2", out.ui16SubNum2);
  ReadU32(loc, "length", out.ui32Length);
}

}  // namespace zv::qelotext
