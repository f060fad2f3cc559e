// An agent library for the core's start-up tests: it has every entry point
// of the SQLite agent but "EnableFileLog", and none of them does anything.
#include "agents/sqlagent/sqlagent_api.h"
#include "common/export.h"

ZV_EXPORT uint32_t ZV_STDCALL AddSQLite3DB(const char*) { return 0; }
ZV_EXPORT void ZV_STDCALL RemoveSQLite3DB(uint32_t) {}
ZV_EXPORT int32_t ZV_STDCALL ExcuteSqlite3DML(int32_t, const char*, uint32_t, ZvSqlCallback) { return 0; }
ZV_EXPORT int32_t ZV_STDCALL ExcuteSqlite3DML2(int32_t, const char*, uint32_t, ZvSqlCallback, const ZvSqlParam*,
                                               int32_t) {
  return 0;
}
