// The ISysEnv_ exports over the system environment: its three flat records
// (system chunk, UI chunk, device record), the remembered accounts, the
// simple lists (keywords, recent addresses, websites, filter keywords, home
// pages) and the process-wide lists of account faces, custom faces, child
// windows and tray events; and the eighteen search-engine lists.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/records.h"
#include "platform/stringlist.h"

class TVekorWndHandleEntry;

// The child-window list, keyed by the 32 hexadecimal characters of a
// 16-byte id. Made by its first add; ISysEnv_FreeAllChildWnds frees it.
extern plat::StringList<TVekorWndHandleEntry>* g_pZvChildWnds;

// The three records.
ZV_EXPORT void ZV_STDCALL ISysEnv_GetChunk(SysChunkRecord* out);
ZV_EXPORT void ZV_STDCALL ISysEnv_SetChunk(const SysChunkRecord* in);
ZV_EXPORT void ZV_STDCALL ISysEnv_GetUIChunk(SysUIChunkRecord* out);
ZV_EXPORT void ZV_STDCALL ISysEnv_SetUIChunk(const SysUIChunkRecord* in);
ZV_EXPORT void ZV_STDCALL ISysEnv_GetSysDevice(SysDeviceRecord* out);
ZV_EXPORT void ZV_STDCALL ISysEnv_SetSysDevice(const SysDeviceRecord* in);

// Search keywords; buffers of get-by-index are 128 bytes.
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetKeywordsCount();
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetKeywordByIndex(int32_t index, char* out128);
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetIndexOfKeyword(const char* text);
ZV_EXPORT bool ZV_STDCALL ISysEnv_AddKeyword(const char* text);
ZV_EXPORT bool ZV_STDCALL ISysEnv_DeleteKeyword(int32_t index);
ZV_EXPORT void ZV_STDCALL ISysEnv_ClearKeyword();

// Recent addresses, keyed by the page title.
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetRecentUrlCount();
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetRecentUrlByIndex(int32_t index, char* title256, char* url512);
ZV_EXPORT bool ZV_STDCALL ISysEnv_AddRecentUrl(const char* title, const char* url);
ZV_EXPORT bool ZV_STDCALL ISysEnv_DeleteRecentUrl(int32_t index);
ZV_EXPORT void ZV_STDCALL ISysEnv_ClearRecentUrl();

// Non-violent and violent websites.
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetNonviolentListCount();
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetNonviolentWebsiteByIndex(int32_t index, char* out128);
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetNonviolentIndexByWebsiteName(const char* website);
ZV_EXPORT void ZV_STDCALL ISysEnv_AddNonviolentWebsite(const char* website);
ZV_EXPORT bool ZV_STDCALL ISysEnv_DeleteNonviolentWebsite(int32_t index);
ZV_EXPORT void ZV_STDCALL ISysEnv_ClearNonviolentList();
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetViolentListCount();
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetViolentWebsiteByIndex(int32_t index, char* out128);
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetViolentIndexByWebsiteName(const char* website);
ZV_EXPORT void ZV_STDCALL ISysEnv_AddViolentWebsite(const char* website);
ZV_EXPORT bool ZV_STDCALL ISysEnv_DeleteViolentWebsite(int32_t index);
ZV_EXPORT void ZV_STDCALL ISysEnv_ClearViolentList();

// Content-filter keywords (the chat filter).
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetCCFilterKeywordsCount();
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetCCFilterKeywordsByIndex(int32_t index, char* out128);
ZV_EXPORT void ZV_STDCALL ISysEnv_AddCCFilterKeyword(const char* keyword);
ZV_EXPORT bool ZV_STDCALL ISysEnv_DeleteCCFilterKeyword(int32_t index);
ZV_EXPORT void ZV_STDCALL ISysEnv_ClearCCFilterKeywords();

// Home pages and the default one.
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetHomePageListCount();
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetHomePageWebsiteByIndex(int32_t index, char* out128);
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetHomePageIndexByWebsiteName(const char* website);
ZV_EXPORT void ZV_STDCALL ISysEnv_AddHomePageWebsite(const char* website);
ZV_EXPORT bool ZV_STDCALL ISysEnv_DeleteHomePageWebsite(int32_t index);
ZV_EXPORT void ZV_STDCALL ISysEnv_ClearHomePageList();
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetDefaultHomePage();
ZV_EXPORT void ZV_STDCALL ISysEnv_SetDefaultHomePage(int32_t index);

// Remembered sign-in accounts, keyed by the account key.
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetHistoryActCount();
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetHistoryActByIndex(int32_t index, HistoryActRecord* out);
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetHistoryActByZVID(uint16_t serviceClass, uint64_t zvid,
                                                         HistoryActRecord* out);
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_SetHistoryActByZVID(uint16_t serviceClass, uint64_t zvid,
                                                         const HistoryActRecord* in);
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_AddHistoryAct(uint16_t serviceClass, uint64_t zvid, const HistoryActRecord* in);
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_ActivateHistoryAct(int32_t index);
ZV_EXPORT void ZV_STDCALL ISysEnv_DeleteHistoryAct(int32_t index);

// Account faces, keyed by the photo id as signed 16-bit decimal.
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetActFaceCount();
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetActFaceByIndex(int32_t index, ActFaceRecord* out);
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetActFaceByPhotoID(uint16_t photoId, ActFaceRecord* out);
// Loads "GlobalActFace\<fileName>" of the install folder; a name that is
// not a plain file name of that folder is not loaded.
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_AddActFace60(uint16_t photoId, const char* fileName);

// Custom faces, keyed by the picture's MD5 in hexadecimal; pictures cross as
// bitmap handles.
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetCustomFaceCount();
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetCustomFaceByIndex(int32_t index, uint32_t* picture1, uint32_t* picture2);
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetCustomFaceByPictMD5(const uint8_t* md5, uint32_t* picture1, uint32_t* picture2);
ZV_EXPORT bool ZV_STDCALL ISysEnv_AddCustomFace(const uint8_t* md5, uint32_t picture1, uint32_t picture2);

// Child windows: 32-bit window handles under a 16-byte id.
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetChildWndCount();
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetChildWndByIndex(int32_t index, uint32_t* hWnd);
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetChildWndByGUID(const uint8_t* guid, uint32_t* hWnd);
ZV_EXPORT bool ZV_STDCALL ISysEnv_AddChildWnd(const uint8_t* guid, const uint32_t* hWnd);
ZV_EXPORT void ZV_STDCALL ISysEnv_DeleteChildWnd(int32_t index);
ZV_EXPORT void ZV_STDCALL ISysEnv_FreeAllChildWnds();

// Tray events, keyed by the account key of the two arguments.
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetTrayEventCount();
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetTrayEventByIndex(int32_t index, TrayEventRecord* out);
ZV_EXPORT bool ZV_STDCALL ISysEnv_AddTrayEvent(uint16_t serviceClass, uint64_t zvid, const TrayEventRecord* in);
ZV_EXPORT void ZV_STDCALL ISysEnv_DeleteTrayEvent(int32_t index);
ZV_EXPORT void ZV_STDCALL ISysEnv_ClearAllTrayEvents();

// Search engines of the classes 0 to 17.
ZV_EXPORT int32_t ZV_STDCALL ISysEnv_GetSearchEngineCount(int32_t engineClass);
ZV_EXPORT bool ZV_STDCALL ISysEnv_GetSearchEngineChunk(int32_t engineClass, int32_t index, SearchEngineRecord* out);
ZV_EXPORT bool ZV_STDCALL ISysEnv_SetSearchEngineChunk(int32_t engineClass, int32_t index,
                                                       const SearchEngineRecord* in);
ZV_EXPORT bool ZV_STDCALL ISysEnv_AddSearchEngine(int32_t engineClass, const SearchEngineRecord* in);
ZV_EXPORT void ZV_STDCALL ISysEnv_DeleteSearchEngine(int32_t engineClass, int32_t index);
ZV_EXPORT void ZV_STDCALL ISysEnv_ClearSearchEngine(int32_t engineClass);

// The thirteen services.
ZV_EXPORT bool ZV_STDCALL ISysEnv_CreateAllServices();
ZV_EXPORT void ZV_STDCALL ISysEnv_DestroyAllServices();
