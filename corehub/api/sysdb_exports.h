// The statements on the system database: remembered accounts
// (ACT_HISTORY), search keywords (KW_HISTORY), search engines
// (SEARCH_ENGINE), content-filter keywords (BLOCK_KW) and named settings
// (SYSTEM_ENV). Loaders hand their rows to the decoders of the callback
// table. The saved sign-in values and the proxy password (setting 16) are
// written protected behind "zvp1:".
#pragma once

#include <cstdint>
#include <string>

#include "common/dbrecords.h"
#include "common/export.h"
#include "common/records.h"

// The setting that holds the proxy password.
inline constexpr uint16_t kSystemEnvProxyPassword = 16;

ZV_EXPORT void ZV_STDCALL ISysEnv_LoadActHistory();
ZV_EXPORT void ZV_STDCALL ISysEnv_LoadKwHistory();
// Every engine with its class, by class and rank, so that the decoder that
// empties all eighteen lists refills them all; a class outside 0 to 17
// issues nothing.
ZV_EXPORT void ZV_STDCALL ISysEnv_LoadSearchEngine(int32_t engineClass);
ZV_EXPORT void ZV_STDCALL ISysEnv_LoadBlockKw();
// Sets the settings' defaults, then selects the stored ones over them.
ZV_EXPORT void ZV_STDCALL ISysEnv_LoadSystemEnv();
ZV_EXPORT void ZV_STDCALL ISysEnv_AddActHistory(int32_t no, const HistoryActRecord* rec);
ZV_EXPORT void ZV_STDCALL ISysEnv_UpdateActHistory(int32_t no, const HistoryActRecord* rec);
ZV_EXPORT void ZV_STDCALL ISysEnv_DeleteActHistory(int32_t no);
ZV_EXPORT void ZV_STDCALL ISysEnv_AddKwHistory(int32_t no, const char* keyword);
ZV_EXPORT void ZV_STDCALL ISysEnv_UpdateKwHistory(int32_t no, const char* keyword);
ZV_EXPORT void ZV_STDCALL ISysEnv_DeleteKwHistory(int32_t no);
ZV_EXPORT void ZV_STDCALL ISysEnv_AddSearchEngine_SQLite(int32_t rank, const SearchEngineRecord* rec);
ZV_EXPORT void ZV_STDCALL ISysEnv_UpdateSearchEngine(int32_t rank, const SearchEngineRecord* rec);
ZV_EXPORT void ZV_STDCALL ISysEnv_DeleteSearchEngine_SQLite(int32_t engineClass, int32_t rank);
ZV_EXPORT void ZV_STDCALL ISysEnv_AddBlockKw(const char* keyword);
ZV_EXPORT void ZV_STDCALL ISysEnv_AddSystemEnv(const SystemEnvRecord* rec);
ZV_EXPORT void ZV_STDCALL ISysEnv_UpdateSystemEnv(const SystemEnvRecord* rec);

namespace zv {
// Where the protected values of a table of the system database are read
// and written (a SecretPlace, and in ACT_HISTORY the account's key inside
// it), so that a value read but not opened is written back as it stood.
std::string SysEnvSecretPlace(const char* table);
inline constexpr const char* kSysEnvProxyPasswordWhat = "proxy password";

// The class number of an engine's class text: its key ("tools") or its
// display name ("工具"); 0 for any other text.
int32_t SearchEngineClassOf(const std::string& classText);

}  // namespace zv
