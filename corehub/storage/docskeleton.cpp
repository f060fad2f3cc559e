/*
 * Builds the blank document as text: the head leaves the root and seg_content open and the tail
 * closes both, so content put between them gives a complete document.
 */
#include "corehub/storage/docskeleton.h"

namespace zv {

std::string BlankDocumentHead() {
  std::string s(kXmlDeclaration);
  s += "\n<rdf:RDF\n";
  s += "xmlns:rdf=\"" + std::string(kRdfNamespace) + "\"\n";
  s += "xmlns:rdfs=\"" + std::string(kRdfsNamespace) + "\"\n";
  s += "xmlns:dc=\"" + std::string(kDcNamespace) + "\"\n";
  s += "xmlns:qelo=\"" + std::string(kQeloNamespace) + "\">\n";
  s += "<qelo:seg_content>";
  return s;
}

std::string BlankDocumentTail() { return "</qelo:seg_content>\n</rdf:RDF>"; }

std::string BlankDocument() { return BlankDocumentHead() + "\n" + BlankDocumentTail(); }

}  // namespace zv
