// The statements on the portal database: portal groups (PORTAL_GROUP), the
// own portals (PORTAL_RES) and the casts received from them
// (PORTAL_CASTMSG), whose variable part is the short-tag Content of
// castcontent.h. Selects hand their rows to the decoders of the callback
// table.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/records.h"
#include "common/sharemsg.h"

// Portal types 0 and 4 only; any other issues nothing.
ZV_EXPORT void ZV_STDCALL IPtResEnv_LoadPortalGroupList(int32_t portalType);
ZV_EXPORT void ZV_STDCALL IPtResEnv_LoadPortalResList(int32_t portalType, int32_t groupNo);
// The 300 newest casts of the portal; with notify its decoder tells the host.
ZV_EXPORT void ZV_STDCALL IPtResEnv_LoadPortalCastMsg(int32_t notify, const uint8_t* urlMD5);
ZV_EXPORT void ZV_STDCALL IPtResEnv_LoadPortalCastMsg_Recent();
ZV_EXPORT void ZV_STDCALL IPtResEnv_AddPortalGroup(int32_t portalType, int32_t groupNo, const char* name,
                                                  int32_t expanded);
ZV_EXPORT void ZV_STDCALL IPtResEnv_UpdatePortalGroup(int32_t portalType, int32_t groupNo, const char* name,
                                                     int32_t expanded);
ZV_EXPORT void ZV_STDCALL IPtResEnv_DeletePortalGroup(int32_t portalType, int32_t groupNo);
ZV_EXPORT void ZV_STDCALL IPtResEnv_AddPortalRes_SQLite(int32_t rankInGroup, const PortalDocRecord* rec);
ZV_EXPORT void ZV_STDCALL IPtResEnv_UpdatePortalRes(int32_t rankInGroup, const PortalDocRecord* rec);
ZV_EXPORT void ZV_STDCALL IPtResEnv_DeletePortalRes_SQLite(const uint8_t* urlMD5);
ZV_EXPORT void ZV_STDCALL IPtResEnv_AddPortalCast_SQLite(const ShareMsgRecord* rec);
ZV_EXPORT void ZV_STDCALL IPtResEnv_DeletePortalCastMsg(const uint8_t* urlMD5, const uint8_t* msgID);

namespace zv {

// The PortalType column of a cast of the record's kind: 0 microblog, 4 feed
// item, -1 any other kind.
int32_t CastPortalType(int32_t kind);

}  // namespace zv
