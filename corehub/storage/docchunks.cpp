/*
 * Registers the document chunks and looks up the object placed in one.
 */
#include "corehub/storage/docchunks.h"

#include "common/hostdocs.h"
#include "corehub/runtime/sharechunk.h"

namespace zv {

bool AddDocumentShareChunks() {
  for (const char* name : kDocumentChunkNames)
    if (!VekorAddShareChunk(name, 0, 4, nullptr)) return false;
  return true;
}

plat::XmlDocument* ShareChunkDocument(const char* chunkName) {
  // Starts at -1 so that a type left unset fails the check for 0.
  int32_t type = -1;
  void* address = nullptr;
  if (!VekorGetShareChunk(chunkName, &type, nullptr, nullptr, &address) || type != 0) return nullptr;
  return static_cast<plat::XmlDocument*>(address);
}

}  // namespace zv
