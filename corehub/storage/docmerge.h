// What a damaged document still gives: the rows it holds whole before the
// damage, and the rows a backup has beyond them.
//
// A store that keeps rows says how its document is made of them
// (DocPartOf): each element is a container (kept and closed where the
// damage cut it, matched between documents by its key), a row (kept only
// when it closed before the damage, matched by its key) or something else
// (kept when whole, taken from a backup only when the document lost it
// whole). The root is a container.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class XmlDocument;
class XmlNode;
}  // namespace plat

namespace zv {

enum class EZvDocPart { Other, Container, Row };
// The part an element plays and, for a container or a row, its key (a row's
// key is unique among the rows of its container, a container's among its
// siblings).
using DocPartOf = EZvDocPart (*)(plat::XmlNode element, std::string& key);

// The well-formed bytes of what a damaged document holds before its damage:
// everything up to the last tag read whole before the first byte that
// cannot be read there (a cut, zeros, a tag that does not close its
// element, a byte the XML layer refuses), then the end tags of the elements
// still open. open: how many were open there. False when not even the root
// element's start tag is readable, or when the bytes are whole.
bool ReadablePart(std::string_view bytes, std::string& out, size_t& open);

// Of a document loaded from ReadablePart's bytes: removes the element that
// was open at the damage and is no container, with all below it (a row cut
// in the middle).
void DropCutRows(plat::XmlDocument& doc, size_t open, DocPartOf part);

// Adds to doc, under the containers of the same keys (made where doc lacks
// them), a copy of every row of backup whose key doc has no row for, and of
// every other element of backup whose name the same container of doc lacks.
struct TZvMergeCount {
  size_t nKept = 0;   // rows doc had
  size_t nAdded = 0;  // rows taken from backup
};
TZvMergeCount MergeRows(plat::XmlDocument& doc, const plat::XmlDocument& backup, DocPartOf part);

// An element's place among the document's elements in document order (the
// root 0), the same in a document loaded from its saved bytes; and the
// removal of the elements at those places, with all below them.
size_t ElementIndex(const plat::XmlDocument& doc, plat::XmlNode element);
size_t RemoveElements(plat::XmlDocument& doc, const std::vector<size_t>& indices);

}  // namespace zv
