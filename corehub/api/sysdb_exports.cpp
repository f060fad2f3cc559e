/*
 * Builds the SQL for the system database and passes each statement, with the handle g_hSysEnvDB
 * and a decoder of the callback table, to zv::DbRun. The loaders name the decoder for their table;
 * the inserts, updates and deletes pass pfSysNone, since no rows come back. Values are bound to
 * the question marks by position, so a statement and the SqlParams chain that feeds it have to be
 * changed together. The saved sign-in values and the proxy password go through zv::SealSecret
 * while a SecretPlace for their table is alive.
 */
#include "corehub/api/sysdb_exports.h"

#include <algorithm>
#include <cstring>

#include "common/log.h"
#include "corehub/api/dbagent.h"
#include "corehub/api/dbcallbacks.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/protect.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"

namespace {


// A secret of the system database in its protected form; an empty value
// stays empty, and one that was read but could not be opened is written
// back as it stood. The value itself is never logged.
std::string SealedBytes(const uint8_t* bytes, size_t count, const char* column) {
  // The explicit count keeps zero bytes inside the block. The true marks binary data, which opens
  // again in the Hex form; SettingText passes false for text, which opens as Base64.
  return zv::SealSecret(std::string_view(reinterpret_cast<const char*>(bytes), count), true, "ISysEnv_", column);
}

// The choice is made by r.No, not by the setting's name, so No has to be filled in even where the
// statement matches on Name. Any other setting returns its text as it is.
std::string SettingText(const SystemEnvRecord& r) {
  std::string value = zv::FieldText(r.ValueString, 512);
  if (r.No != kSystemEnvProxyPassword) return value;
  // A named local, so that it is still alive during the SealSecret call below; an unnamed
  // temporary would be gone by then.
  zv::SecretPlace place(zv::SysEnvSecretPlace("SYSTEM_ENV"));
  std::string sealed = zv::SealSecret(value, false, "ISysEnv_", zv::kSysEnvProxyPasswordWhat);
  // Wipes the clear text, and has to come after sealing: the other way round the zeros would be
  // sealed.
  std::fill(value.begin(), value.end(), '\0');
  return sealed;
}

// Rows arrive with the latest request first, so the decoder sees the accounts in that order and
// not by No.
constexpr zv::SqlText kLoadActs =
    "SELECT ServiceClass, ZVID, Nickname, MyPhotoID, CustomFaceMD5, Zedazor, Divezar, DivezarLen, "
    "bSuccessLastReq, bAutoLogin, bMasterLogHidden, LastRequestDtTm, LastSuccessDtTm FROM ACT_HISTORY "
    "ORDER BY LastRequestDtTm DESC";
constexpr zv::SqlText kLoadKeywords = "SELECT Keyword FROM KW_HISTORY ORDER BY No";
// RankInClass only sorts the rows and is not selected, so a decoder has to take an engine's rank
// from its position within the class.
constexpr zv::SqlText kLoadEngines =
    "SELECT Class, Name, Url, bDefault, Encode FROM SEARCH_ENGINE ORDER BY Class, RankInClass";
constexpr zv::SqlText kLoadBlockKw = "SELECT ValueString FROM BLOCK_KW";
constexpr zv::SqlText kLoadSettings = "SELECT No, Name, ValueBool, ValueInt, ValueString FROM SYSTEM_ENV";
// No stands after the twelve columns of ActValues, which lets the insert and the update share that
// chain and append No as the thirteenth value. CustomFaceMD5 starts empty and has no placeholder.
constexpr zv::SqlText kAddAct =
    "INSERT INTO ACT_HISTORY (ServiceClass, ZVID, Nickname, MyPhotoID, Zedazor, Divezar, DivezarLen, "
    "bSuccessLastReq, bAutoLogin, bMasterLogHidden, LastRequestDtTm, LastSuccessDtTm, No, CustomFaceMD5) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')";
constexpr zv::SqlText kUpdateAct =
    "UPDATE ACT_HISTORY SET ServiceClass = ?, ZVID = ?, Nickname = ?, MyPhotoID = ?, Zedazor = ?, Divezar = ?, "
    "DivezarLen = ?, bSuccessLastReq = ?, bAutoLogin = ?, bMasterLogHidden = ?, LastRequestDtTm = ?, "
    "LastSuccessDtTm = ? WHERE No = ?";
constexpr zv::SqlText kDeleteAct = "DELETE FROM ACT_HISTORY WHERE No = ?";
constexpr zv::SqlText kAddKeyword = "INSERT INTO KW_HISTORY (No, Keyword) VALUES (?, ?)";
constexpr zv::SqlText kUpdateKeyword = "UPDATE KW_HISTORY SET Keyword = ? WHERE No = ?";
constexpr zv::SqlText kDeleteKeyword = "DELETE FROM KW_HISTORY WHERE No = ?";
constexpr zv::SqlText kAddEngine =
    "INSERT INTO SEARCH_ENGINE (Class, RankInClass, Name, Url, bDefault, Encode) VALUES (?, ?, ?, ?, ?, ?)";
// The key columns come last here but first in kAddEngine, hence the different binding order.
// Neither Class nor RankInClass can be changed by this statement.
constexpr zv::SqlText kUpdateEngine =
    "UPDATE SEARCH_ENGINE SET Name = ?, Url = ?, bDefault = ?, Encode = ? WHERE Class = ? AND RankInClass = ?";
constexpr zv::SqlText kDeleteEngine = "DELETE FROM SEARCH_ENGINE WHERE Class = ? AND RankInClass = ?";
constexpr zv::SqlText kAddBlockKw = "INSERT INTO BLOCK_KW (ValueString) VALUES (?)";
constexpr zv::SqlText kAddSetting =
    "INSERT INTO SYSTEM_ENV (No, Name, ValueBool, ValueInt, ValueString) VALUES (?, ?, ?, ?, ?)";
// Matches by Name and leaves No as stored, whereas the insert writes both.
constexpr zv::SqlText kUpdateSetting =
    "UPDATE SYSTEM_ENV SET ValueBool = ?, ValueInt = ?, ValueString = ? WHERE Name = ?";

// Every column but No and CustomFaceMD5, in the order of the statements.
zv::SqlParams ActValues(const HistoryActRecord& r) {
  // Both places have to outlive the two SealedBytes calls below, the account's inside the table's,
  // so that each sealed value is tied to its own row.
  zv::SecretPlace table(zv::SysEnvSecretPlace("ACT_HISTORY"));
  zv::SecretPlace account(ZvAccountKey(r.ui16SrvCls, r.ui64ZVID));
  zv::SqlParams p;
  // SQLite integers are signed, so a number with its top bit set is stored negative:
  // 0xFFFFFFFFFFFFFFF0 becomes -16. Both secret arrays are sealed at full size; DivezarLen is
  // stored beside them and does not shorten them.
  p.Int(r.ui16SrvCls)
      .Int(static_cast<int64_t>(r.ui64ZVID))
      .Text(zv::FieldText(r.szNickname, 12))
      .Int(r.ui16MyPhotoID)
      .Text(SealedBytes(r.abConfirmedCheckDigest, sizeof(r.abConfirmedCheckDigest), "Zedazor"))
      .Text(SealedBytes(r.abSavedLoginBlock, sizeof(r.abSavedLoginBlock), "Divezar"))
      .Int(r.DivezarLen)
      .Text(zv::FlagText(r.bSuccessLastReq))
      .Text(zv::FlagText(r.bAutoLogin))
      .Text(zv::FlagText(r.bMasterLogHidden))
      .Int(r.LastRequestDtTm)
      .Int(r.LastSuccessDtTm);
  return p;
}

// Codes 0 to 3 pass through; 4 and above are stored as 0.
int32_t Encode(uint8_t encode) { return encode <= 3 ? encode : 0; }

}  // namespace

namespace zv {

// Joins folder, database name and table into one text. Readers and writers of a table need the
// identical text, so a change here affects both sides.
std::string SysEnvSecretPlace(const char* table) {
  return CoreInstallFolder() + kSysEnvDbName + " " + table;
}

// The comparison is exact, so "Tools" is not "tools" and gives 0. Class 0 is also the answer for
// its own key, so a caller cannot tell an unknown text from a real class 0.
int32_t SearchEngineClassOf(const std::string& classText) {
  for (int32_t c = 0; c < kSearchEngineClassCount; ++c)
    if (classText == kSearchEngineClassKeys[c] || classText == kSearchEngineClassNames[c]) return c;
  return 0;
}

}  // namespace zv

void ISysEnv_LoadActHistory() {
  zv::DbRun("ISysEnv_LoadActHistory", ZV_SQL_SELECT, kLoadActs, g_hSysEnvDB, zv::DbCallbacks().pfLoadActHistory);
}

void ISysEnv_LoadKwHistory() {
  zv::DbRun("ISysEnv_LoadKwHistory", ZV_SQL_SELECT, kLoadKeywords, g_hSysEnvDB, zv::DbCallbacks().pfLoadKwHistory);
}

void ISysEnv_LoadSearchEngine(int32_t engineClass) {
  // The class is not bound into the statement: 0 and 17 bring back the same rows, while -1 and 18
  // stop here.
  if (engineClass < 0 || engineClass >= kSearchEngineClassCount) return;
  zv::DbRun("ISysEnv_LoadSearchEngine", ZV_SQL_SELECT, kLoadEngines, g_hSysEnvDB,
            zv::DbCallbacks().pfLoadSearchEngine);
}

void ISysEnv_LoadBlockKw() {
  zv::DbRun("ISysEnv_LoadBlockKw", ZV_SQL_SELECT, kLoadBlockKw, g_hSysEnvDB, zv::DbCallbacks().pfLoadBlockKw);
}

void ISysEnv_LoadSystemEnv() {
  // Defaults have to come first, or they would overwrite the rows just decoded. They also stay in
  // force when the select fails.
  if (g_pZvSysEnvConfig) g_pZvSysEnvConfig->ApplySettingsDefaults();
  zv::DbRun("ISysEnv_LoadSystemEnv", ZV_SQL_SELECT, kLoadSettings, g_hSysEnvDB, zv::DbCallbacks().pfLoadSystemEnv);
}

void ISysEnv_AddActHistory(int32_t no, const HistoryActRecord* r) {
  if (!r) return;
  zv::SqlParams p = ActValues(*r);
  // Fills the last placeholder, after the twelve values of ActValues; binding it earlier would
  // shift every later column.
  p.Int(no);
  zv::DbRun("ISysEnv_AddActHistory", ZV_SQL_INSERT, kAddAct, g_hSysEnvDB, zv::DbCallbacks().pfSysNone, p);
}

void ISysEnv_UpdateActHistory(int32_t no, const HistoryActRecord* r) {
  if (!r) return;
  zv::SqlParams p = ActValues(*r);
  p.Int(no);
  zv::DbRun("ISysEnv_UpdateActHistory", ZV_SQL_UPDATE, kUpdateAct, g_hSysEnvDB, zv::DbCallbacks().pfSysNone, p);
}

void ISysEnv_DeleteActHistory(int32_t no) {
  zv::DbRun("ISysEnv_DeleteActHistory", ZV_SQL_DELETE, kDeleteAct, g_hSysEnvDB, zv::DbCallbacks().pfSysNone,
            zv::SqlParams().Int(no));
}

void ISysEnv_AddKwHistory(int32_t no, const char* keyword) {
  zv::DbRun("ISysEnv_AddKwHistory", ZV_SQL_INSERT, kAddKeyword, g_hSysEnvDB, zv::DbCallbacks().pfSysNone,
            zv::SqlParams().Int(no).Text(zv::TextOrEmpty(keyword)));
}

// Binds the keyword before the number, the reverse of the insert, because SET precedes WHERE.
void ISysEnv_UpdateKwHistory(int32_t no, const char* keyword) {
  zv::DbRun("ISysEnv_UpdateKwHistory", ZV_SQL_UPDATE, kUpdateKeyword, g_hSysEnvDB, zv::DbCallbacks().pfSysNone,
            zv::SqlParams().Text(zv::TextOrEmpty(keyword)).Int(no));
}

void ISysEnv_DeleteKwHistory(int32_t no) {
  zv::DbRun("ISysEnv_DeleteKwHistory", ZV_SQL_DELETE, kDeleteKeyword, g_hSysEnvDB, zv::DbCallbacks().pfSysNone,
            zv::SqlParams().Int(no));
}

// The rank comes from the caller and is stored unchecked. FieldText bounds each read, so a name
// that fills its field without a terminator is cut to 63 bytes.
void ISysEnv_AddSearchEngine_SQLite(int32_t rank, const SearchEngineRecord* r) {
  if (!r) return;
  zv::DbRun("ISysEnv_AddSearchEngine_SQLite", ZV_SQL_INSERT, kAddEngine, g_hSysEnvDB, zv::DbCallbacks().pfSysNone,
            zv::SqlParams()
                .Int(zv::SearchEngineClassOf(zv::FieldText(r->szClassName, 31)))
                .Int(rank)
                .Text(zv::FieldText(r->szName, 63))
                .Text(zv::FieldText(r->szUrl, 511))
                .Text(zv::FlagText(r->bDefault))
                .Int(Encode(r->chEncode)));
}

// The class text is part of the key here: a record with another szClassName addresses another row
// and does not move the engine.
void ISysEnv_UpdateSearchEngine(int32_t rank, const SearchEngineRecord* r) {
  if (!r) return;
  zv::DbRun("ISysEnv_UpdateSearchEngine", ZV_SQL_UPDATE, kUpdateEngine, g_hSysEnvDB, zv::DbCallbacks().pfSysNone,
            zv::SqlParams()
                .Text(zv::FieldText(r->szName, 63))
                .Text(zv::FieldText(r->szUrl, 511))
                .Text(zv::FlagText(r->bDefault))
                .Int(Encode(r->chEncode))
                .Int(zv::SearchEngineClassOf(zv::FieldText(r->szClassName, 31)))
                .Int(rank));
}

void ISysEnv_DeleteSearchEngine_SQLite(int32_t engineClass, int32_t rank) {
  zv::DbRun("ISysEnv_DeleteSearchEngine_SQLite", ZV_SQL_DELETE, kDeleteEngine, g_hSysEnvDB,
            zv::DbCallbacks().pfSysNone, zv::SqlParams().Int(engineClass).Int(rank));
}

// An empty keyword is inserted as a row like any other, and no number is kept, so the load order
// is left to the database.
void ISysEnv_AddBlockKw(const char* keyword) {
  zv::DbRun("ISysEnv_AddBlockKw", ZV_SQL_INSERT, kAddBlockKw, g_hSysEnvDB, zv::DbCallbacks().pfSysNone,
            zv::SqlParams().Text(zv::TextOrEmpty(keyword)));
}

void ISysEnv_AddSystemEnv(const SystemEnvRecord* r) {
  if (!r) return;
  zv::DbRun("ISysEnv_AddSystemEnv", ZV_SQL_INSERT, kAddSetting, g_hSysEnvDB, zv::DbCallbacks().pfSysNone,
            zv::SqlParams()
                .Int(r->No)
                .Text(zv::FieldText(r->Name, 32))
                .Text(zv::FlagText(r->ValueBool))
                .Int(r->ValueInt)
                .Text(SettingText(*r)));
}

// Name selects the row, but No still has to be right, because SettingText decides by it whether
// the value is sealed.
void ISysEnv_UpdateSystemEnv(const SystemEnvRecord* r) {
  if (!r) return;
  zv::DbRun("ISysEnv_UpdateSystemEnv", ZV_SQL_UPDATE, kUpdateSetting, g_hSysEnvDB, zv::DbCallbacks().pfSysNone,
            zv::SqlParams()
                .Text(zv::FlagText(r->ValueBool))
                .Int(r->ValueInt)
                .Text(SettingText(*r))
                .Text(zv::FieldText(r->Name, 32)));
}
