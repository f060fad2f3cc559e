/*
 * Keeps one shared copy of the callback table and puts a null check in front of DbExec. DbRun logs
 * the failure and returns false when the table entry it is given is empty; otherwise it passes its
 * arguments on unchanged. DbRunCounted needs no table entry: it hands DbExec a private callback
 * that leaves the row count in a shared variable.
 */
#include "corehub/api/dbcallbacks.h"

namespace zv {

namespace {

TZvDbCallbacks g_callbacks;
int32_t g_nChanged = 0;

int32_t CountChanged(int32_t count) {
  g_nChanged = count;
  return 1;
}

bool Missing(const char* issuer, DbLogAs logAs) {
  LogDbFailure(issuer, logAs);
  return false;
}

}  // namespace

const TZvDbCallbacks& DbCallbacks() { return g_callbacks; }
void SetDbCallbacks(const TZvDbCallbacks& callbacks) { g_callbacks = callbacks; }

bool DbRun(const char* issuer, int32_t kind, SqlText text, uint32_t handle, ZvSqlResultProc callback,
           const SqlParams& params, DbLogAs logAs) {
  if (!callback) return Missing(issuer, logAs);
  return DbExec(issuer, kind, text, handle, callback, params, logAs);
}

bool DbRun(const char* issuer, int32_t kind, SqlText text, uint32_t handle, ZvSqlDoneProc callback,
           const SqlParams& params, DbLogAs logAs) {
  if (!callback) return Missing(issuer, logAs);
  return DbExec(issuer, kind, text, handle, callback, params, logAs);
}

int32_t DbRunCounted(const char* issuer, int32_t kind, SqlText text, uint32_t handle, const SqlParams& params,
                     DbLogAs logAs) {
  // Zeroed first, so a statement whose callback is not called yields 0 and not the previous count.
  // The value is read as soon as DbExec returns, so the callback must have run by then.
  g_nChanged = 0;
  if (!DbExec(issuer, kind, text, handle, CountChanged, params, logAs)) return -1;
  return g_nChanged;
}

SqlParams AccountKeyParams(uint16_t serviceClass, uint64_t zvid) {
  return std::move(SqlParams().Int(serviceClass).Int(static_cast<int64_t>(zvid)));
}

std::string CharText(uint8_t code) { return code ? std::string(1, static_cast<char>(code)) : std::string(); }

}  // namespace zv
