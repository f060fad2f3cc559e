// The IScResEnv_ album and box-link families: the shortcut albums under
// their 16-bit numbers and the accounts of the box-link list, copied as
// MVBoxLinkRecord and kept under "@" and the account number, or "@" and
// the @-name when the number is 0. Only the host fills and empties them.
//
// An index outside its list gives false and touches nothing.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/records.h"

// Albums; a kind outside 0 to 17 is reported as 17.
ZV_EXPORT bool ZV_STDCALL IScResEnv_AddAlbum(int32_t kind, int32_t albumId, const char* title);
ZV_EXPORT bool ZV_STDCALL IScResEnv_InsertAlbum(int32_t kind, int32_t position, int32_t albumId, const char* title);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetAlbumCount(int32_t unused);
ZV_EXPORT bool ZV_STDCALL IScResEnv_GetAlbumByIndex(int32_t index, int16_t* albumId, char* title65, int32_t* kind);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetAlbumByAlbumID(int32_t albumId, char* title65, int32_t* kind);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_SetAlbumByAlbumID(int32_t albumId, const char* title, int32_t kind);
ZV_EXPORT bool ZV_STDCALL IScResEnv_DeleteAlbum(int32_t unused, int32_t index);
ZV_EXPORT bool ZV_STDCALL IScResEnv_GetAlbumExpandByAlbumID(int32_t unused, int32_t albumId);
ZV_EXPORT void ZV_STDCALL IScResEnv_SetAlbumExpandByAlbumID(int32_t unused, int32_t albumId, int32_t expanded);
ZV_EXPORT void ZV_STDCALL IScResEnv_ClearAllAlbums(int32_t unused);

// Box links.
ZV_EXPORT bool ZV_STDCALL IScResEnv_AddMVBoxLink(const MVBoxLinkRecord* rec);
ZV_EXPORT bool ZV_STDCALL IScResEnv_InsertMVBoxLink(int32_t position, const MVBoxLinkRecord* rec);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetMVBoxLinkCount();
ZV_EXPORT bool ZV_STDCALL IScResEnv_GetMVBoxLinkByIndex(int32_t index, MVBoxLinkRecord* out);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetMVBoxLinkByID(int32_t unused, uint32_t zvidLow, uint32_t zvidHigh,
                                                        const char* atName, MVBoxLinkRecord* out);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_SetMVBoxLinkByID(int32_t unused, uint32_t zvidLow, uint32_t zvidHigh,
                                                        const char* atName, const MVBoxLinkRecord* in);
ZV_EXPORT bool ZV_STDCALL IScResEnv_DeleteMVBoxLink(int32_t index);
ZV_EXPORT void ZV_STDCALL IScResEnv_ClearMVBoxLinks();
