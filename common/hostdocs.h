// The XML document objects of the document stores. They belong to the
// host: before any store's New export runs, the host makes one document
// object per store and places it in the store's pointer share chunk with
// VekorSetShareChunk (the core registers the chunks, holding null, at its
// start, and never sets them); after the stores are gone it sets the
// chunks back to null and frees the objects. zvhost and the tests do this
// through the two functions below, with the core's VekorSetShareChunk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {
class XmlDocument;
}

namespace zv {

inline constexpr size_t kDocumentChunkCount = 17;
inline constexpr const char* kDocumentChunkNames[kDocumentChunkCount] = {
    "g_pSystemXML",         "g_pSysHistoryXML",    "g_pGActFaceXML",       "g_pAccountXML",
    "g_pLinkListXML",       "g_pActPresenceXML",   "g_pPresenceCastXML",   "g_pChatHistoryXML",
    "g_pRichMediaResXML",   "g_pFollowListXML",    "g_pShortcutListXML",   "g_pPtCastMicroBlogXML",
    "g_pPtCastMovieXML",    "g_pPtCastRankListXML", "g_pPtCastVideoXML",   "g_pPtCastGroupBuyXML",
    "g_pPtCastRSSXML",
};

// VekorSetShareChunk's shape.
using ShareChunkSetter = bool (*)(const char* name, int32_t type, int32_t size, void* value);

// Makes the documents (once) and places each in its chunk as a pointer
// chunk (type 0, size 4). False when a chunk is not registered; the
// documents made stay for FreeHostDocuments.
bool CreateHostDocuments(ShareChunkSetter set);
// Sets the chunks back to null (those still registered) and frees the
// documents.
void FreeHostDocuments(ShareChunkSetter set);
// The document of a chunk while it exists; null otherwise.
plat::XmlDocument* HostDocument(const char* chunkName);

}  // namespace zv
