// The IActMsgShareView_ exports: the host's share-message tabs, each with a
// base layer, a result layer and the page on show (50 rows a page, pages
// counted from 1).
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/sharemsg.h"

ZV_EXPORT bool ZV_STDCALL IActMsgShareView_CreateTab(int32_t tab);
ZV_EXPORT void ZV_STDCALL IActMsgShareView_DestroyTab(int32_t tab);
ZV_EXPORT bool ZV_STDCALL IActMsgShareView_AddMsgRow2LayerBase(int32_t tab, const ShareMsgRecord* row);
ZV_EXPORT bool ZV_STDCALL IActMsgShareView_AddMsgRow2LayerResult(int32_t tab, const ShareMsgRecord* row);
ZV_EXPORT void ZV_STDCALL IActMsgShareView_ClearLayerBase(int32_t tab);
ZV_EXPORT void ZV_STDCALL IActMsgShareView_ClearLayerResult(int32_t tab);
ZV_EXPORT void ZV_STDCALL IActMsgShareView_ClearLayerRepresent(int32_t tab);
ZV_EXPORT int32_t ZV_STDCALL IActMsgShareView_GetPageCountOfBase(int32_t tab);
ZV_EXPORT int32_t ZV_STDCALL IActMsgShareView_GetPageCountOfResult(int32_t tab);
ZV_EXPORT bool ZV_STDCALL IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(int32_t tab, int32_t page);
ZV_EXPORT bool ZV_STDCALL IActMsgShareView_LoadMsgPage2LayerRepresentFromResult(int32_t tab, int32_t page);
