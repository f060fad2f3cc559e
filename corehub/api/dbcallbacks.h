// The result and completion callbacks that the database statements of the
// exported interface hand to the agent. The decoders live above this layer
// (they call the exports back), so the statements take them from this one
// table, which the wiring fills. A statement whose callback is not
// installed writes its failure line and issues nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "agents/sqlagent/sqlagent_api.h"
#include "corehub/api/dbagent.h"

struct TZvDbCallbacks {
  // AccountEnv.db
  ZvSqlDoneProc pfAccountNone = nullptr;
  ZvSqlResultProc pfLoadLinkGroup = nullptr;
  ZvSqlResultProc pfLoadAccountRes = nullptr;      // the signed-in account's row
  ZvSqlResultProc pfLoadLinkAccountRes = nullptr;  // contacts' rows
  ZvSqlResultProc pfLoadPrsnCastMsg = nullptr;     // the signed-in account's items
  ZvSqlResultProc pfLoadLinkPrsnCastMsg = nullptr;
  ZvSqlResultProc pfLoadRichMediaRes = nullptr;
  ZvSqlResultProc pfDownloadRichMediaRes = nullptr;
  ZvSqlResultProc pfLoadRichMediaResRecentList = nullptr;

  // PortalCast.db
  ZvSqlDoneProc pfPortalNone = nullptr;
  ZvSqlResultProc pfLoadMicroBlogGroup = nullptr;  // portal type 0
  ZvSqlResultProc pfLoadRSSGroup = nullptr;        // portal type 4
  ZvSqlResultProc pfLoadPortalRes = nullptr;
  ZvSqlResultProc pfLoadPortalCastMsg = nullptr;
  ZvSqlResultProc pfLoadPortalCastMsgNotify = nullptr;
  ZvSqlResultProc pfLoadPortalCastMsgRecent = nullptr;

  // InterestSns.db
  ZvSqlDoneProc pfCltNone = nullptr;
  ZvSqlDoneProc pfAddMyUserSpace = nullptr;
  ZvSqlDoneProc pfAddAlbum = nullptr;
  ZvSqlDoneProc pfAddCollection = nullptr;
  ZvSqlDoneProc pfAddCollectionFamily = nullptr;
  ZvSqlResultProc pfLoadUserSpace = nullptr;
  ZvSqlResultProc pfLoadMyAlbumList = nullptr;
  ZvSqlResultProc pfLoadMyAlbumListGeneralClass = nullptr;
  ZvSqlResultProc pfLoadAlbum = nullptr;
  ZvSqlResultProc pfLoadCollectionList = nullptr;
  ZvSqlResultProc pfLoadCollection = nullptr;
  ZvSqlResultProc pfLoadCollectionFamily = nullptr;

  // SysEnv.db
  ZvSqlDoneProc pfSysNone = nullptr;
  ZvSqlResultProc pfLoadActHistory = nullptr;
  ZvSqlResultProc pfLoadKwHistory = nullptr;
  ZvSqlResultProc pfLoadSearchEngine = nullptr;
  ZvSqlResultProc pfLoadBlockKw = nullptr;
  ZvSqlResultProc pfLoadSystemEnv = nullptr;
};

namespace zv {

// The installed table (all empty until the wiring sets it).
const TZvDbCallbacks& DbCallbacks();
void SetDbCallbacks(const TZvDbCallbacks& callbacks);

// DbExec with a callback of the table: a missing one is a failure, logged
// as DbExec logs it, and nothing runs.
bool DbRun(const char* issuer, int32_t kind, SqlText text, uint32_t handle, ZvSqlResultProc callback,
           const SqlParams& params = {}, DbLogAs logAs = DbLogAs::Dml);
bool DbRun(const char* issuer, int32_t kind, SqlText text, uint32_t handle, ZvSqlDoneProc callback,
           const SqlParams& params = {}, DbLogAs logAs = DbLogAs::Dml);

// Runs a write with a callback of this module that records the rows it
// changed; -1 when the statement did not run (its failure line written).
int32_t DbRunCounted(const char* issuer, int32_t kind, SqlText text, uint32_t handle, const SqlParams& params,
                     DbLogAs logAs = DbLogAs::Dml);

// Column texts that every table shares (digests are zv::HexText): "T" or
// "F", and a one-byte code as a one-character text (empty for 0).
inline const char* FlagText(int64_t flag) { return flag ? "T" : "F"; }
std::string CharText(uint8_t code);
// At most m characters of a record's text field, never past the field.
template <size_t N>
std::string FieldText(const char (&field)[N], size_t m = N - 1) {
  return std::string(field, strnlen(field, m < N ? m : N));
}
inline std::string TextOrEmpty(const char* text) { return text ? text : ""; }
// The service class and account number that key an account's rows.
SqlParams AccountKeyParams(uint16_t serviceClass, uint64_t zvid);

}  // namespace zv
