// The IScResEnv_ and IScResMem_ shortcut families: the own, the contacts',
// the in-memory and the four recent shortcut lists of the account
// environment, copied as ShortcutDocRecord and kept under the 32 lowercase
// hexadecimal characters of their URL MD5; the group lists of shortcut
// types 0, 1 (video) and 2 (game) with the fixed recent groups 40 to 45;
// the in-memory group lists 50 to 54.
//
// An index outside its list gives the family's failure value (false, -1,
// 0 or nothing) and touches nothing.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/records.h"

// Own shortcut resources.
ZV_EXPORT bool ZV_STDCALL IScResEnv_AddShortcutRes(int32_t kind, const uint8_t* urlMD5, const char* photo,
                                                   const char* provider, const char* name, const char* url,
                                                   int16_t groupNo);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetShortcutResIndexByUrlMD5(const uint8_t* urlMD5);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetShortcutResIndexByGroupUrlMD5(int16_t groupNo, const uint8_t* urlMD5);
ZV_EXPORT bool ZV_STDCALL IScResEnv_ExistShortcutInGroup(const uint8_t* urlMD5, int16_t groupNo);
ZV_EXPORT bool ZV_STDCALL IScResEnv_UpdateShortcutResNewUrlMD5ByUrlMD5(const uint8_t* newUrlMD5,
                                                                       const uint8_t* urlMD5);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetAllShortcutResCount();
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetShortcutResCount(int32_t kind);
// -1 for an index outside the list.
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetShortcutType(int32_t index);
ZV_EXPORT void ZV_STDCALL IScResEnv_GetChunk(int32_t index, ShortcutDocRecord* out);
ZV_EXPORT void ZV_STDCALL IScResEnv_SetChunk(int32_t index, const ShortcutDocRecord* in);
ZV_EXPORT void ZV_STDCALL IScResEnv_DeleteShortcutRes(int32_t index);
ZV_EXPORT void ZV_STDCALL IScResEnv_ClearShortcutRes(int32_t kind);
// Also the four recent lists and the in-memory list.
ZV_EXPORT void ZV_STDCALL IScResEnv_ClearAllShortcutRes();

// The contacts' shortcut resources.
ZV_EXPORT bool ZV_STDCALL IScResEnv_AddLinkShortcutRes(int32_t kind, const uint8_t* urlMD5, const char* photo,
                                                       const char* provider, const char* name, const char* url,
                                                       int16_t groupNo);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetLinkShortcutResIndexByUrlMD5(const uint8_t* urlMD5);
ZV_EXPORT bool ZV_STDCALL IScResEnv_UpdateLinkShortcutResNewUrlMD5ByUrlMD5(const uint8_t* newUrlMD5,
                                                                           const uint8_t* urlMD5);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetAllLinkShortcutResCount();
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetLinkShortcutResCount(int32_t kind);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetLinkShortcutType(int32_t index);
ZV_EXPORT void ZV_STDCALL IScResEnv_GetLinkChunk(int32_t index, ShortcutDocRecord* out);
ZV_EXPORT void ZV_STDCALL IScResEnv_SetLinkChunk(int32_t index, const ShortcutDocRecord* in);
// Also drops the picture from the rich-media cache, files and all.
ZV_EXPORT void ZV_STDCALL IScResEnv_DeleteLinkShortcutRes(int32_t index);
ZV_EXPORT void ZV_STDCALL IScResEnv_ClearLinkShortcutRes(int32_t kind);
ZV_EXPORT void ZV_STDCALL IScResEnv_ClearAllLinkShortcutRes();

// The in-memory shortcut resources.
ZV_EXPORT bool ZV_STDCALL IScResMem_AddShortcutRes(int32_t kind, const uint8_t* urlMD5, const char* photo,
                                                   const char* provider, const char* name, const char* url,
                                                   int16_t groupNo);
ZV_EXPORT int32_t ZV_STDCALL IScResMem_GetAllShortcutResCount();
ZV_EXPORT void ZV_STDCALL IScResMem_GetChunk(int32_t index, ShortcutDocRecord* out);
ZV_EXPORT void ZV_STDCALL IScResMem_SetChunk(int32_t index, const ShortcutDocRecord* in);

// Recent shortcut resources: types 0, 1 and 2 choose their lists, 3 none,
// every other type the fourth list.
ZV_EXPORT bool ZV_STDCALL IScResEnv_AddRecentShortcutRes(int32_t type, const uint8_t* urlMD5, const char* photo,
                                                         const char* provider, const char* name, const char* url,
                                                         int16_t groupNo);
ZV_EXPORT bool ZV_STDCALL IScResEnv_InsertRecentShortcutRes(int32_t position, int32_t type, const uint8_t* urlMD5,
                                                            const char* photo, const char* provider,
                                                            const char* name, const char* url, int16_t groupNo);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetRecentShortcutResIndexByUrlMD5(int32_t type, const uint8_t* urlMD5);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetAllRecentShortcutResCount(int32_t type);
// These two also take 40, 41 and 42 for lists 0, 1 and 2, and 43 for none.
ZV_EXPORT bool ZV_STDCALL IScResEnv_GetRecentChunk(int32_t type, int32_t index, ShortcutDocRecord* out);
ZV_EXPORT void ZV_STDCALL IScResEnv_SetRecentChunk(int32_t type, int32_t index, const ShortcutDocRecord* in);
ZV_EXPORT void ZV_STDCALL IScResEnv_DeleteRecentShortcutRes(int32_t type, int32_t index);
ZV_EXPORT void ZV_STDCALL IScResEnv_ClearRecentShortcutRes(int32_t type);

// Shortcut groups: types 0, 1 and 2 have a list each, 40 to 45 are fixed
// groups; any other type shows an error box.
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetGroupCount(int32_t type);
ZV_EXPORT bool ZV_STDCALL IScResEnv_GetGroupByIndex(int32_t type, int32_t index, int16_t* groupNo, char* name64);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_GetGroupByGroupNo(int32_t type, int32_t groupNo, char* name64);
ZV_EXPORT int32_t ZV_STDCALL IScResEnv_SetGroupByGroupNo(int32_t type, int32_t groupNo, const char* name);
ZV_EXPORT bool ZV_STDCALL IScResEnv_AddGroup(int32_t type, int32_t groupNo, const char* name);
ZV_EXPORT bool ZV_STDCALL IScResEnv_InsertGroup(int32_t type, int32_t position, int32_t groupNo, const char* name);
ZV_EXPORT bool ZV_STDCALL IScResEnv_DeleteGroup(int32_t type, int32_t index);
ZV_EXPORT bool ZV_STDCALL IScResEnv_GetGroupExpandByGroupNo(int32_t type, int32_t groupNo);
ZV_EXPORT void ZV_STDCALL IScResEnv_SetGroupExpandByGroupNo(int32_t type, int32_t groupNo, int32_t expanded);
ZV_EXPORT void ZV_STDCALL IScResEnv_ClearAllGroups(int32_t type);

// In-memory groups, types 50 to 54.
ZV_EXPORT bool ZV_STDCALL IScResMem_AddGroup(int32_t type, int32_t groupNo, const char* name);
ZV_EXPORT int32_t ZV_STDCALL IScResMem_GetGroupCount(int32_t type);
ZV_EXPORT bool ZV_STDCALL IScResMem_GetGroupByIndex(int32_t type, int32_t index, int16_t* groupNo, char* name64);
ZV_EXPORT bool ZV_STDCALL IScResMem_GetGroupExpandByGroupNo(int32_t type, int32_t groupNo);
ZV_EXPORT void ZV_STDCALL IScResMem_SetGroupExpandByGroupNo(int32_t type, int32_t groupNo, int32_t expanded);
ZV_EXPORT void ZV_STDCALL IScResMem_ClearAllGroups(int32_t type);
