// The core's side of the SQLite agent: the four database handles, the
// agent's entry points as bound at start, and the one way to run a
// statement. Statement texts are constants; every value travels as a bound
// parameter (SqlParams), so no value is ever pasted into SQL text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "agents/sqlagent/sqlagent_api.h"
#include "common/export.h"
#include "platform/module.h"

// 0 when the database is not open.
extern uint32_t g_hSysEnvDB;      // SysEnv.db of the install folder, open from start to end
extern uint32_t g_hAccountEnvDB;  // AccountEnv.db of the account folder
extern uint32_t g_hCollectDB;     // InterestSns.db of the account folder
extern uint32_t g_hPortalCastDB;  // PortalCast.db of the account folder

// Null until bound.
extern ZvPfEnableFileLog g_pfEnableFileLog;
extern ZvPfAddSQLite3DB g_pfAddSQLite3DB;
extern ZvPfExcuteSqlite3DML g_pfExcuteSqlite3DML;
extern ZvPfRemoveSQLite3DB g_pfRemoveSQLite3DB;
extern ZvPfExcuteSqlite3DML2 g_pfExcuteSqlite3DML2;

namespace zv {

// Binds the five entry points from the loaded agent. nullptr when all were
// found; otherwise the name of the first missing one, and none is bound.
const char* BindSqlAgent(plat::ModuleHandle module);
void UnbindSqlAgent();

// A statement text. Only a constant can make one, so a value cannot end up
// in it by accident: values go into SqlParams.
class SqlText {
 public:
  consteval SqlText(const char* text) : m_text(text) {}
  const char* c_str() const { return m_text; }

 private:
  const char* m_text;
};

// The values of a statement's "?" markers, in order.
class SqlParams {
 public:
  SqlParams& Int(int64_t value);
  SqlParams& Text(std::string_view value);  // bound up to its first zero byte
  SqlParams& Real(double value);

  bool empty() const { return m_values.empty(); }
  int32_t size() const { return static_cast<int32_t>(m_values.size()); }
  // Entries that point into this list; valid while it is unchanged.
  std::vector<ZvSqlParam> Entries() const;

 private:
  struct Value {
    int32_t nType = 0;
    int64_t i64 = 0;
    double dbl = 0;
    std::string text;
  };
  std::vector<Value> m_values;
};

// A statement's callback: a result callback for selects (kind 104), a
// count callback for the other kinds, or none.
class DbCallback {
 public:
  DbCallback() = default;
  DbCallback(std::nullptr_t) {}
  DbCallback(ZvSqlResultProc proc) : m_shape(proc ? Shape::Result : Shape::None) { m_raw.pfResult = proc; }
  DbCallback(ZvSqlDoneProc proc) : m_shape(proc ? Shape::Done : Shape::None) { m_raw.pfDone = proc; }

  bool Fits(int32_t kind) const;
  ZvSqlCallback Raw() const { return m_raw; }

 private:
  enum class Shape { None, Result, Done };
  Shape m_shape = Shape::None;
  ZvSqlCallback m_raw{nullptr};
};

// The entry point a failure line names (each issuer keeps its own wording).
enum class DbLogAs { Dml, Dml2 };

// Runs one statement on handle through the agent: without values through
// "ExcuteSqlite3DML", with values through "ExcuteSqlite3DML2". The callback
// runs before this returns. On failure (also handle 0, an unbound agent, or
// a callback that does not fit the kind) appends once
// "<issuer>() error: g_pfExcuteSqlite3DML() return failure" (or
// "g_pfExcuteSqlite3DML2()") and returns false; nothing is retried.
bool DbExec(const char* issuer, int32_t kind, SqlText text, uint32_t handle, DbCallback callback,
            const SqlParams& params = {}, DbLogAs logAs = DbLogAs::Dml);

// The failure line of a statement that did not run, in the issuer's words.
void LogDbFailure(const char* issuer, DbLogAs logAs);

// "AddSQLite3DB" of a system path; 0 on failure or with no agent.
uint32_t DbOpen(const std::string& path);
// "RemoveSQLite3DB" when the handle is set; clears it.
void DbClose(uint32_t& handle);

enum class DbMakeResult { Present, Copied, TemplateMissing, CopyFailed, Refused };
// Makes target from the template when it is missing. A missing template
// shows the box "系统配置模板丢失，请重新安装MV，或恢复所有模板文件   ";
// a failed copy shows the copy's own box and a log line. A target that is
// not a regular file, or a database shorter than its header says, is
// refused with a log line and left as it is. A database this user may not
// read is refused with a box naming it and its mode, and left as it is.
DbMakeResult DbMakeFromTemplate(const std::string& target, const std::string& templatePath);

inline constexpr char kSysEnvDbName[] = "SysEnv.db";
inline constexpr char kAccountEnvDbName[] = "AccountEnv.db";
inline constexpr char kCollectDbName[] = "InterestSns.db";
inline constexpr char kPortalCastDbName[] = "PortalCast.db";

// The system database: the install folder's SysEnv.db, made from
// "Template\SysEnv.db" when missing, into g_hSysEnvDB. For the start.
bool OpenSysEnvDB(const std::string& installFolder);
// The collections database: the account folder's InterestSns.db, made from
// the install folder's "Template\InterestSns.db" when missing, into
// g_hCollectDB. For sign-in, beside the account and portal databases.
bool OpenCollectDB(const std::string& installFolder, const std::string& accountFolder);
// The three databases of the account folder (account, portal, collections),
// each made from its template when missing; false when one did not open.
bool OpenAccountDBs(const std::string& installFolder, const std::string& accountFolder);
// Closes the account, collections and portal databases that are open.
void CloseAccountDBs();
void CloseSysEnvDB();

}  // namespace zv
