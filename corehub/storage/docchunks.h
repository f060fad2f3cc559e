// The core's side of the document share chunks (see common/hostdocs.h for
// the host's side).
#pragma once

namespace plat {
class XmlDocument;
}

namespace zv {

// Registers the seventeen document chunks as pointer chunks holding null
// (the core's start does this after the share-chunk registry is made).
bool AddDocumentShareChunks();
// The document object that the host placed in a chunk; null when the
// chunk is empty or not registered. The stores' New exports take theirs
// from here.
plat::XmlDocument* ShareChunkDocument(const char* chunkName);

}  // namespace zv
