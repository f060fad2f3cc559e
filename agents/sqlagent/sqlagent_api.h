/* The SQLite agent's entry points as the core binds them by name from
 * "sqlagent" in the program folder. Shared by the agent and the core; plain
 * C so that either side can be built without the other's headers.
 *
 * Handles are 32-bit ids of the agent's own table (0 is no database), never
 * pointers. Every entry point reports failure by its result; none raises.
 */
#ifndef ZV_SQLAGENT_API_H
#define ZV_SQLAGENT_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Statement kinds. The kind decides the callback's shape: 104 gets the
 * result block, the others the count of rows changed. */
#define ZV_SQL_INSERT 101
#define ZV_SQL_DELETE 102
#define ZV_SQL_UPDATE 103
#define ZV_SQL_SELECT 104

/* Parameter value types. */
#define ZV_SQL_PARAM_INT64 0  /* pValue points to an int64_t */
#define ZV_SQL_PARAM_TEXT 1   /* pValue is a NUL-terminated text */
#define ZV_SQL_PARAM_DOUBLE 2 /* pValue points to a double */

/* One value bound to the statement's "?" markers, in order. The entries and
 * what they point to stay valid until the call returns. */
typedef struct ZvSqlParam {
  int32_t nType;
  const void* pValue;
} ZvSqlParam;

/* Kind 104: one "tablebuffer-1.0" block with the whole result, the column
 * names as its header row; also when no row matched. The block lives until
 * the callback returns. Returns 1 when handled, 0 when unreadable. */
typedef int32_t (*ZvSqlResultProc)(const uint8_t* block, uint32_t length);
/* Kinds 101-103: the number of rows the statement changed. Returns 1. */
typedef int32_t (*ZvSqlDoneProc)(int32_t count);

/* The callback of a statement; the kind says which member is meant. A null
 * callback is allowed. */
typedef union ZvSqlCallback {
  ZvSqlResultProc pfResult;
  ZvSqlDoneProc pfDone;
} ZvSqlCallback;

/* The entry points, by their names in the module:
 *
 * "EnableFileLog"(enable): non-zero makes the agent write its own error
 *   lines (entry point, SQLite code and message; never a value) to the
 *   system log; off at load.
 * "AddSQLite3DB"(path): opens an existing database file (a system path, GBK)
 *   on a connection of its own; its handle, 0 on failure.
 * "RemoveSQLite3DB"(handle): closes it; unknown handles are ignored.
 * "ExcuteSqlite3DML"(kind, text, handle, callback): runs one statement
 *   without values; a statement with "?" markers is refused.
 * "ExcuteSqlite3DML2"(kind, text, handle, callback, params, count): runs one
 *   statement with its values bound; count must equal the markers.
 *
 * Both run exactly one prepared statement (text after it is refused) and
 * return 1 when it ran to its end, 0 otherwise. The callback is called once,
 * on the caller's thread, after the statement is finished and before the
 * call returns, and only when the statement ran; it may run further
 * statements on any handle. The callback's own result does not change the
 * call's.
 */
typedef void (*ZvPfEnableFileLog)(int32_t enable);
typedef uint32_t (*ZvPfAddSQLite3DB)(const char* path);
typedef void (*ZvPfRemoveSQLite3DB)(uint32_t handle);
typedef int32_t (*ZvPfExcuteSqlite3DML)(int32_t kind, const char* text, uint32_t handle,
                                        ZvSqlCallback callback);
typedef int32_t (*ZvPfExcuteSqlite3DML2)(int32_t kind, const char* text, uint32_t handle,
                                         ZvSqlCallback callback, const ZvSqlParam* params,
                                         int32_t count);

#ifdef __cplusplus
}
#endif

#endif
