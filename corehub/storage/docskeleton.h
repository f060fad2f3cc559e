// The skeleton that every document of the system shares: the namespaces of
// the root, the segment names and the blank document.
#pragma once

#include <string>
#include <string_view>

namespace zv {

inline constexpr std::string_view kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kRdfsNamespace = "http://www.w3.org/2000/01/rdf-schema#";
inline constexpr std::string_view kDcNamespace = "http://purl.org/dc/elements/1.1/";
// The system's own namespace, the same in every document and every lookup.
inline constexpr std::string_view kQeloNamespace = "urn:zarvowheel:qelo:1.0";

inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";

// The blank document is head + tail; content goes between the two.
// Head: the declaration, "<rdf:RDF", the four xmlns lines (rdf, rdfs, dc,
// qelo; the last closed by ">"), "<qelo:seg_content>", one line feed between
// lines. Tail: "</qelo:seg_content>", a line feed, "</rdf:RDF>".
std::string BlankDocumentHead();
std::string BlankDocumentTail();
std::string BlankDocument();  // head, a line feed, tail

}  // namespace zv
