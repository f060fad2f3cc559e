// The IPtResEnv_ resource family: the own and the contacts' portal
// resources of the account environment, copied as PortalDocRecord and kept
// under the 32 lowercase hexadecimal characters of their URL MD5, and the
// five portal group lists, one per portal type 0 to 4.
//
// An index outside its list gives the family's failure value (false, -1,
// 0 or nothing) and touches nothing.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/records.h"

// Own portal resources.
ZV_EXPORT bool ZV_STDCALL IPtResEnv_AddPortalRes(int32_t portalType, const uint8_t* urlMD5, const char* photo,
                                                 const char* provider, const char* title, const char* url,
                                                 int32_t groupNo);
ZV_EXPORT int32_t ZV_STDCALL IPtResEnv_GetPortalResIndexByUrlMD5(const uint8_t* urlMD5);
ZV_EXPORT bool ZV_STDCALL IPtResEnv_UpdatePortalResNewUrlMD5ByUrlMD5(const uint8_t* newUrlMD5,
                                                                     const uint8_t* urlMD5);
ZV_EXPORT int32_t ZV_STDCALL IPtResEnv_GetAllPortalResCount();
ZV_EXPORT int32_t ZV_STDCALL IPtResEnv_GetPortalResCount(int32_t portalType);
// -1 for an index outside the list.
ZV_EXPORT int32_t ZV_STDCALL IPtResEnv_GetPortalType(int32_t index);
ZV_EXPORT void ZV_STDCALL IPtResEnv_GetChunk(int32_t index, PortalDocRecord* out);
ZV_EXPORT void ZV_STDCALL IPtResEnv_SetChunk(int32_t index, const PortalDocRecord* in);
ZV_EXPORT void ZV_STDCALL IPtResEnv_DeletePortalRes(int32_t index);
ZV_EXPORT void ZV_STDCALL IPtResEnv_ClearPortalRes(int32_t portalType);
ZV_EXPORT void ZV_STDCALL IPtResEnv_ClearAllPortalRes();

// The contacts' portal resources.
ZV_EXPORT bool ZV_STDCALL IPtResEnv_AddLinkPortalRes(int32_t portalType, const uint8_t* urlMD5, const char* photo,
                                                     const char* provider, const char* account, const char* title,
                                                     const char* url, int32_t groupNo);
ZV_EXPORT int32_t ZV_STDCALL IPtResEnv_GetLinkPortalResIndexByUrlMD5(const uint8_t* urlMD5);
ZV_EXPORT bool ZV_STDCALL IPtResEnv_UpdateLinkPortalResNewUrlMD5ByUrlMD5(const uint8_t* newUrlMD5,
                                                                         const uint8_t* urlMD5);
ZV_EXPORT int32_t ZV_STDCALL IPtResEnv_GetAllLinkPortalResCount();
ZV_EXPORT int32_t ZV_STDCALL IPtResEnv_GetLinkPortalResCount(int32_t portalType);
ZV_EXPORT int32_t ZV_STDCALL IPtResEnv_GetLinkPortalType(int32_t index);
ZV_EXPORT void ZV_STDCALL IPtResEnv_GetLinkChunk(int32_t index, PortalDocRecord* out);
ZV_EXPORT void ZV_STDCALL IPtResEnv_SetLinkChunk(int32_t index, const PortalDocRecord* in);
// Also drops the head photo from the rich-media cache, files and all.
ZV_EXPORT void ZV_STDCALL IPtResEnv_DeleteLinkPortalRes(int32_t index);
ZV_EXPORT void ZV_STDCALL IPtResEnv_DeleteLinkPortalResRemainPtCast(int32_t index);
ZV_EXPORT void ZV_STDCALL IPtResEnv_ClearLinkPortalRes(int32_t portalType);
ZV_EXPORT void ZV_STDCALL IPtResEnv_ClearAllLinkPortalRes();

// Portal groups, portal types 0 to 4; the group number counts by its low
// 16 bits.
ZV_EXPORT int32_t ZV_STDCALL IPtResEnv_GetGroupCount(uint32_t portalType);
ZV_EXPORT bool ZV_STDCALL IPtResEnv_GetGroupByIndex(uint32_t portalType, int32_t index, uint16_t* groupNo,
                                                    char* name64);
ZV_EXPORT int32_t ZV_STDCALL IPtResEnv_GetGroupByGroupNo(uint32_t portalType, int32_t groupNo, char* name64);
ZV_EXPORT int32_t ZV_STDCALL IPtResEnv_SetGroupByGroupNo(uint32_t portalType, int32_t groupNo, const char* name);
ZV_EXPORT bool ZV_STDCALL IPtResEnv_AddGroup(uint32_t portalType, int32_t groupNo, const char* name);
// False also for a position outside 0 to the count.
ZV_EXPORT bool ZV_STDCALL IPtResEnv_InsertGroup(uint32_t portalType, int32_t position, int32_t groupNo,
                                                const char* name);
ZV_EXPORT bool ZV_STDCALL IPtResEnv_DeleteGroup(uint32_t portalType, int32_t index);
ZV_EXPORT bool ZV_STDCALL IPtResEnv_GetGroupExpandByGroupNo(uint32_t portalType, int32_t groupNo);
ZV_EXPORT void ZV_STDCALL IPtResEnv_SetGroupExpandByGroupNo(uint32_t portalType, int32_t groupNo, int32_t expanded);
ZV_EXPORT void ZV_STDCALL IPtResEnv_ClearAllGroups(uint32_t portalType);

namespace zv {

// True when an own portal resource stores the digest as its PtID (not its
// key). Kept in a set that every change of the own list renews.
bool IsOwnPortal(const uint8_t* urlMD5);

}  // namespace zv
