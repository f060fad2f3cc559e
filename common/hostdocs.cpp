/*
 * Keeps one XML document per chunk name in a static array and hands out raw pointers to them; the
 * array keeps ownership, so each chunk is cleared before its document is freed.
 */
#include "common/hostdocs.h"

#include <cstring>
#include <memory>

#include "platform/xmldoc.h"

namespace zv {
namespace {

std::unique_ptr<plat::XmlDocument> g_docs[kDocumentChunkCount];

}  // namespace

bool CreateHostDocuments(ShareChunkSetter set) {
  bool ok = set != nullptr;
  for (size_t i = 0; i < kDocumentChunkCount; ++i) {
    if (!g_docs[i]) g_docs[i] = std::make_unique<plat::XmlDocument>();
    // After the first failed set no further chunk is set, yet the loop still makes the remaining
    // documents.
    ok = ok && set(kDocumentChunkNames[i], 0, 4, g_docs[i].get());
  }
  return ok;
}

void FreeHostDocuments(ShareChunkSetter set) {
  for (size_t i = 0; i < kDocumentChunkCount; ++i) {
    if (set) set(kDocumentChunkNames[i], 0, 4, nullptr);
    g_docs[i].reset();
  }
}

plat::XmlDocument* HostDocument(const char* chunkName) {
  for (size_t i = 0; i < kDocumentChunkCount; ++i)
    if (chunkName && std::strcmp(kDocumentChunkNames[i], chunkName) == 0) return g_docs[i].get();
  return nullptr;
}

}  // namespace zv
