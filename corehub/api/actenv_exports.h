// The account-level exports of the IActEnv_ family: the master record and
// the sign-in chunk of the signed-in account, the start-load flag and the
// load-task pool, the online-contact counters, the clearing of the own
// presence data and the mini-portal expanded flags.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/records.h"

struct tagMiniSpaceConfig;

ZV_EXPORT void ZV_STDCALL IActEnv_GetActMaster(ActMasterRecord* out);
ZV_EXPORT void ZV_STDCALL IActEnv_SetActMaster(const ActMasterRecord* in);
ZV_EXPORT void ZV_STDCALL IActEnv_GetChunk(ActChunkRecord* out);
ZV_EXPORT void ZV_STDCALL IActEnv_SetChunk(const ActChunkRecord* in);

ZV_EXPORT void ZV_STDCALL IActEnv_SetStartLoadFlag(uint8_t flag);
ZV_EXPORT uint8_t ZV_STDCALL IActEnv_GetStartLoadFlag();
ZV_EXPORT void ZV_STDCALL IActEnv_ClearLoadTaskPool();
ZV_EXPORT void ZV_STDCALL IActEnv_DeleteLoadTask(int32_t index);
ZV_EXPORT bool ZV_STDCALL IActEnv_CheckIfLoadTaskPoolFinish(int32_t count);

ZV_EXPORT void ZV_STDCALL IActEnv_InitialOnlineFriendCount(int32_t startTime);
ZV_EXPORT void ZV_STDCALL IActEnv_SetOnlineFriendCount(int32_t a, int32_t b, int32_t c, int32_t d);
ZV_EXPORT void ZV_STDCALL IActEnv_GetOnlineFriendCount(int32_t* a, int32_t* b, int32_t* c, int32_t* d);
// Writes the start time and returns it.
ZV_EXPORT int32_t ZV_STDCALL IActEnv_GetOnlineFriendCountStartTime(int32_t* out);

ZV_EXPORT void ZV_STDCALL IActEnv_ClearAllMyPresence();

ZV_EXPORT int32_t ZV_STDCALL IActEnv_GetMyMiniPortalExpanded(int32_t family, int32_t index);
ZV_EXPORT void ZV_STDCALL IActEnv_SetMyMiniPortalExpanded(int32_t family, int32_t index, uint8_t flag);

namespace zv {

// The reset values of a mini-space configuration: both expiry dates
// 2011-07-01 as a date-time turned into a C time without a time-zone shift.
void ResetMiniSpaceCfg(tagMiniSpaceConfig& cfg);
// Resets the signed-in account's configuration; the own-presence export
// that initialises the configuration wraps this.
void ResetMyMiniSpaceCfg();

}  // namespace zv
