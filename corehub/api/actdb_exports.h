// The statements on the account database's own tables: the contact groups
// (LINK_GROUP), the own and the contacts' account rows (ACCOUNT_RES) and the
// presence items (PRESENCE_CASTMSG). Loaders hand their rows to the
// decoders of the callback table; writers cut the caller's texts in place
// to the column widths before they bind them.
#pragma once

#include <cstdint>

#include "common/dbrecords.h"
#include "common/export.h"
#include "common/records.h"

ZV_EXPORT void ZV_STDCALL IActEnv_LoadLinkGroupList();
ZV_EXPORT void ZV_STDCALL IActEnv_AddLinkGroup(uint16_t groupNo, const char* name, uint8_t bExpanded);
ZV_EXPORT void ZV_STDCALL IActEnv_UpdateLinkGroup(uint16_t groupNo, const char* name, uint8_t bExpanded);
ZV_EXPORT void ZV_STDCALL IActEnv_DeleteLinkGroup(uint16_t groupNo);

// The signed-in account's row to its decoder, any other account's row to
// the contacts' decoder.
ZV_EXPORT void ZV_STDCALL IActEnv_LoadAccountRes(uint16_t serviceClass, uint64_t zvid);
ZV_EXPORT void ZV_STDCALL IActEnv_LoadLinkAccountResList(uint16_t groupNo);
ZV_EXPORT void ZV_STDCALL IActEnv_AddMyAccountRes(ActMasterRecord* master, const UserDocRecord* doc);
ZV_EXPORT void ZV_STDCALL IActEnv_UpdateMyAccountRes(ActMasterRecord* master, const UserDocRecord* doc);
ZV_EXPORT void ZV_STDCALL IActEnv_AddLinkAccountRes(int32_t rankInGroup, LinkChunkRecord* link, const UserDocRecord* doc);
ZV_EXPORT void ZV_STDCALL IActEnv_UpdateLinkAccountRes(int32_t rankInGroup, LinkChunkRecord* link,
                                                      const UserDocRecord* doc);
ZV_EXPORT void ZV_STDCALL IActEnv_DeleteAccountRes(uint16_t serviceClass, uint64_t zvid);

ZV_EXPORT void ZV_STDCALL IActEnv_LoadPrsnCastMsg(const char* type, uint16_t serviceClass, uint64_t zvid);
ZV_EXPORT void ZV_STDCALL IActEnv_AddPrsnCastMsg(PrsnCastMsgRecord* item);
ZV_EXPORT void ZV_STDCALL IActEnv_UpdatePrsnCastMsg(PrsnCastMsgRecord* item);
ZV_EXPORT void ZV_STDCALL IActEnv_DeletePrsnCastMsg(uint16_t serviceClass, uint64_t zvid, char* type);
