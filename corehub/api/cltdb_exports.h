// The statements on the collections database: user spaces (USER_SPACE),
// albums (ALBUM), collected items (COLLECTION) and the placement of an item
// in an album (COLLECTION_FAMILY). Loaders record the host's serial
// request and hand their rows to the decoders of the callback table, which
// fill the request's serial result; update-or-add writers post the updated
// message, or insert when no row changed.
#pragma once

#include <cstdint>

#include "common/dbrecords.h"
#include "common/export.h"

// Window messages to the host's main form (wParam frame id, lParam request
// id) that the update-or-add writers post themselves.
inline constexpr uint32_t kWmSnsUserSpaceUpdated = 2625;
inline constexpr uint32_t kWmSnsAlbumUpdated = 2632;
inline constexpr uint32_t kWmSnsCollectionUpdated = 2641;
inline constexpr uint32_t kWmSnsCollectionFamilyUpdated = 2642;

ZV_EXPORT void ZV_STDCALL ICltResEnv_LoadUserSpace2SerialResult(int32_t frameId, int32_t requestId,
                                                                uint16_t serviceClass, uint64_t zvid);
// The signed-in account's albums above 99 that are not hidden.
ZV_EXPORT void ZV_STDCALL ICltResEnv_LoadMyAlbumList2SerialResult(int32_t frameId, int32_t requestId);
ZV_EXPORT void ZV_STDCALL ICltResEnv_LoadMyAlbumList_GeneralClass2SerialResult(int32_t frameId, int32_t requestId,
                                                                              const char* generalClass);
ZV_EXPORT void ZV_STDCALL ICltResEnv_LoadAlbum2SerialResult(int32_t frameId, int32_t requestId, uint16_t serviceClass,
                                                           uint64_t zvid, uint16_t albumId);
// Each item of the album joined with its placement, newest placement first;
// the item's Tags come as Tags, the placement's as FamilyTags.
ZV_EXPORT void ZV_STDCALL ICltResEnv_LoadCollectionList2SerialResult(int32_t frameId, int32_t requestId,
                                                                    uint16_t serviceClass, uint64_t zvid,
                                                                    uint16_t albumId);
// Both first put a failure node of the requested item into the request;
// the decoder removes it when the row is found.
ZV_EXPORT void ZV_STDCALL ICltResEnv_LoadCollection2SerialResult(int32_t frameId, int32_t requestId,
                                                                const char* collectionId);
ZV_EXPORT void ZV_STDCALL ICltResEnv_LoadCollectionFamily2SerialResult(int32_t frameId, int32_t requestId,
                                                                      uint16_t serviceClass, uint64_t zvid,
                                                                      uint16_t albumId, const char* collectionId);

ZV_EXPORT void ZV_STDCALL ICltResEnv_UpdateOrAddMyUserSpace(int32_t frameId, int32_t requestId,
                                                           const UserSpaceRecord* rec);
ZV_EXPORT void ZV_STDCALL ICltResEnv_UpdateOrAddAlbum(int32_t frameId, int32_t requestId, const AlbumRecord* rec);
ZV_EXPORT void ZV_STDCALL ICltResEnv_UpdateOrAddCollection(int32_t frameId, int32_t requestId,
                                                          const CollectionRecord* rec);
ZV_EXPORT void ZV_STDCALL ICltResEnv_UpdateOrAddCollectionFamily(int32_t frameId, int32_t requestId,
                                                                const CollectionFamilyRecord* rec);
ZV_EXPORT void ZV_STDCALL ICltResEnv_AddMyUserSpace(int32_t frameId, int32_t requestId, const UserSpaceRecord* rec);
ZV_EXPORT void ZV_STDCALL ICltResEnv_AddAlbum(int32_t frameId, int32_t requestId, const AlbumRecord* rec);
ZV_EXPORT void ZV_STDCALL ICltResEnv_AddCollection(int32_t frameId, int32_t requestId, const CollectionRecord* rec);
ZV_EXPORT void ZV_STDCALL ICltResEnv_AddCollectionFamily(int32_t frameId, int32_t requestId,
                                                        const CollectionFamilyRecord* rec);

ZV_EXPORT void ZV_STDCALL ICltResEnv_UpdateAlbum_RankInGeneralClass(const AlbumRecord* rec);
// Each shortcut group of the type ranks the account's album of its number
// by its place in the group list.
ZV_EXPORT void ZV_STDCALL ICltResEnv_UpdateAlbum_AllRankOfGeneralClass(int32_t shortcutType);
ZV_EXPORT void ZV_STDCALL ICltResEnv_UpdateCollection_RecentVisitDtTm(const uint8_t* collectionId);
ZV_EXPORT void ZV_STDCALL ICltResEnv_UpdateCollectionFamily_RecentVisitDtTm(const CollectionFamilyRecord* rec);
ZV_EXPORT void ZV_STDCALL ICltResEnv_DeleteAlbum(uint16_t serviceClass, uint64_t zvid, uint16_t albumId);
ZV_EXPORT void ZV_STDCALL ICltResEnv_ClearCollectionFamilyInAlbum(uint16_t serviceClass, uint64_t zvid,
                                                                 uint16_t albumId);
ZV_EXPORT void ZV_STDCALL ICltResEnv_DeleteCollectionFamily(uint16_t serviceClass, uint64_t zvid, uint16_t albumId,
                                                           const uint8_t* collectionId);
