// The exported families of the two presence-cast stores: IActPrsn_ for
// Account.prsn.zv! and IPrsnCast_ for LinkList.prsn.zv!, each kept in its
// entry of the account's storage holder. SetDirty takes a non-zero low
// byte as dirty and returns the 1 or 0 it set; the own family also sets the
// store's own dirty flag to it.
#pragma once

#include <cstdint>

#include "common/export.h"

ZV_EXPORT bool ZV_STDCALL IActPrsn_New();
ZV_EXPORT bool ZV_STDCALL IActPrsn_GetValid();
ZV_EXPORT bool ZV_STDCALL IActPrsn_Initial();
ZV_EXPORT bool ZV_STDCALL IActPrsn_LoadFile();
ZV_EXPORT bool ZV_STDCALL IActPrsn_LoadXML();
ZV_EXPORT bool ZV_STDCALL IActPrsn_RebuildXML();
ZV_EXPORT int32_t ZV_STDCALL IActPrsn_SetDirty(int32_t flag);
ZV_EXPORT bool ZV_STDCALL IActPrsn_GetDirty();
ZV_EXPORT bool ZV_STDCALL IActPrsn_Update2DiskCache();
ZV_EXPORT void ZV_STDCALL IActPrsn_Free();

ZV_EXPORT bool ZV_STDCALL IPrsnCast_New();
ZV_EXPORT bool ZV_STDCALL IPrsnCast_GetValid();
ZV_EXPORT bool ZV_STDCALL IPrsnCast_Initial();
ZV_EXPORT bool ZV_STDCALL IPrsnCast_LoadFile();
ZV_EXPORT bool ZV_STDCALL IPrsnCast_LoadXML();
ZV_EXPORT bool ZV_STDCALL IPrsnCast_RebuildXML();
ZV_EXPORT int32_t ZV_STDCALL IPrsnCast_SetDirty(int32_t flag);
ZV_EXPORT bool ZV_STDCALL IPrsnCast_Update2DiskCache();
ZV_EXPORT void ZV_STDCALL IPrsnCast_Free();
