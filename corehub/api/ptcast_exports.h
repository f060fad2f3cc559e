// The IPtResEnv_ cast family: the casts of the own portals in six lists of
// share-message nodes, one per cast type (1 RankList, 2 MicroBlog, 3 Movie,
// 5 Video, 6 GroupBuy, 7 RSS). A portal's casts in a list are its nodes in
// list order, at most 30; a cast is found through an index of each
// portal's nodes kept beside the list, so that reading every cast of every
// portal does not walk the list from its first node each time.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/sharemsg.h"

ZV_EXPORT int32_t ZV_STDCALL IPtResEnv_GetPortalCastCount(uint32_t castType, const uint8_t* urlMD5);
ZV_EXPORT bool ZV_STDCALL IPtResEnv_GetPortalCastByIndex(uint32_t castType, const uint8_t* urlMD5, int32_t index,
                                                         ShareMsgRecord* out);
// Writes the 32-bit handle of the list's own node; valid until the cast is
// removed.
ZV_EXPORT bool ZV_STDCALL IPtResEnv_GetPortalCastObjectByIndex(uint32_t castType, const uint8_t* urlMD5,
                                                               int32_t index, int32_t* out);
ZV_EXPORT bool ZV_STDCALL IPtResEnv_SetPortalCastByIndex(uint32_t castType, const uint8_t* urlMD5, int32_t index,
                                                         const ShareMsgRecord* in);
ZV_EXPORT bool ZV_STDCALL IPtResEnv_GetPortalCastByMsgID(uint32_t castType, const uint8_t* urlMD5,
                                                         const uint8_t* msgID, ShareMsgRecord* out);
// Writes the cast type into rec's kind.
ZV_EXPORT bool ZV_STDCALL IPtResEnv_AddPortalCast(uint32_t castType, const uint8_t* urlMD5, ShareMsgRecord* rec,
                                                  int32_t reserved);
ZV_EXPORT void ZV_STDCALL IPtResEnv_DeletePortalCast(uint32_t castType, const uint8_t* urlMD5, int32_t index);
ZV_EXPORT void ZV_STDCALL IPtResEnv_ClearPortalCastByID(const uint8_t* urlMD5);
ZV_EXPORT void ZV_STDCALL IPtResEnv_ClearPortalCast(uint32_t castType);
ZV_EXPORT void ZV_STDCALL IPtResEnv_ClearPortalCastAll();
