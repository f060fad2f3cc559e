/*
 * Runs the core's SQLite work through function pointers taken from a loaded agent module, and
 * prepares the database files that are opened through it. BindSqlAgent has to succeed first: with
 * null pointers DbOpen yields 0 and DbExec fails. An opening goes through OpenInto, which closes
 * the old handle, lets DbMakeFromTemplate check, create or remake the file, and stores what DbOpen
 * returns in one of four global handles. Statements then run through DbExec, which checks the
 * callback, picks the entry point by whether there are values, and logs a failure. Databases are
 * to be closed before UnbindSqlAgent, since closing needs the agent too.
 */
#include "corehub/api/dbagent.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "corehub/runtime/coretools.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "corehub/storage/xmldocstorage.h"
#include "platform/files.h"
#include "platform/msgbox.h"

uint32_t g_hSysEnvDB = 0;
uint32_t g_hAccountEnvDB = 0;
uint32_t g_hCollectDB = 0;
uint32_t g_hPortalCastDB = 0;

ZvPfEnableFileLog g_pfEnableFileLog = nullptr;
ZvPfAddSQLite3DB g_pfAddSQLite3DB = nullptr;
ZvPfExcuteSqlite3DML g_pfExcuteSqlite3DML = nullptr;
ZvPfRemoveSQLite3DB g_pfRemoveSQLite3DB = nullptr;
ZvPfExcuteSqlite3DML2 g_pfExcuteSqlite3DML2 = nullptr;

namespace zv {

namespace {

// A missing entry leaves null in out, so out may be called only after a true result.
template <typename T>
bool Find(plat::ModuleHandle module, const char* name, T& out) {
  out = reinterpret_cast<T>(plat::FindEntry(module, name));
  return out != nullptr;
}

}  // namespace

const char* BindSqlAgent(plat::ModuleHandle module) {
  // Looked up into locals first, so the globals never hold a partial set. After the first missing
  // name the chain stops, and the remaining locals stay unset and unread.
  ZvPfEnableFileLog enableLog;
  ZvPfAddSQLite3DB add;
  ZvPfExcuteSqlite3DML dml;
  ZvPfRemoveSQLite3DB remove;
  ZvPfExcuteSqlite3DML2 dml2;
  const char* missing = nullptr;
  if (!Find(module, "EnableFileLog", enableLog))
    missing = "EnableFileLog";
  else if (!Find(module, "AddSQLite3DB", add))
    missing = "AddSQLite3DB";
  else if (!Find(module, "ExcuteSqlite3DML", dml))
    missing = "ExcuteSqlite3DML";
  else if (!Find(module, "RemoveSQLite3DB", remove))
    missing = "RemoveSQLite3DB";
  else if (!Find(module, "ExcuteSqlite3DML2", dml2))
    missing = "ExcuteSqlite3DML2";
  if (missing) {
    // A failed bind also drops the pointers of an earlier successful one, so later calls fail
    // instead of reaching the previous module.
    UnbindSqlAgent();
    return missing;
  }
  g_pfEnableFileLog = enableLog;
  g_pfAddSQLite3DB = add;
  g_pfExcuteSqlite3DML = dml;
  g_pfRemoveSQLite3DB = remove;
  g_pfExcuteSqlite3DML2 = dml2;
  return nullptr;
}

// Clears the pointers only. Open handles keep their numbers, and a DbClose after this zeroes its
// handle without telling the agent.
void UnbindSqlAgent() {
  g_pfEnableFileLog = nullptr;
  g_pfAddSQLite3DB = nullptr;
  g_pfExcuteSqlite3DML = nullptr;
  g_pfRemoveSQLite3DB = nullptr;
  g_pfExcuteSqlite3DML2 = nullptr;
}

SqlParams& SqlParams::Int(int64_t value) {
  Value v;
  v.nType = ZV_SQL_PARAM_INT64;
  v.i64 = value;
  m_values.push_back(std::move(v));
  return *this;
}

SqlParams& SqlParams::Text(std::string_view value) {
  Value v;
  v.nType = ZV_SQL_PARAM_TEXT;
  // The agent gets a bare pointer with no length, so the text has to end at its first zero byte.
  // "ab\0cd" of 5 bytes gives find 2 and stores "ab"; with no zero byte find gives npos and substr
  // keeps the whole value.
  v.text.assign(value.substr(0, value.find('\0')));
  m_values.push_back(std::move(v));
  return *this;
}

SqlParams& SqlParams::Real(double value) {
  Value v;
  v.nType = ZV_SQL_PARAM_DOUBLE;
  v.dbl = value;
  m_values.push_back(std::move(v));
  return *this;
}

// Each entry points at the member of the stored Value that its type selects. Adding another value
// may reallocate m_values and leave the pointers dangling, so the entries are taken once the list
// is complete.
std::vector<ZvSqlParam> SqlParams::Entries() const {
  std::vector<ZvSqlParam> out;
  out.reserve(m_values.size());
  for (const Value& v : m_values) {
    const void* p = v.nType == ZV_SQL_PARAM_INT64   ? static_cast<const void*>(&v.i64)
                    : v.nType == ZV_SQL_PARAM_DOUBLE ? static_cast<const void*>(&v.dbl)
                                                     : static_cast<const void*>(v.text.c_str());
    out.push_back(ZvSqlParam{v.nType, p});
  }
  return out;
}

// Guards the union in m_raw: a result callback must not be called as a count callback, or the
// reverse. Having no callback fits every kind. The Done case is a numeric range, so it depends on
// how the ZV_SQL_ constants are ordered.
bool DbCallback::Fits(int32_t kind) const {
  switch (m_shape) {
    case Shape::None:
      return true;
    case Shape::Result:
      return kind == ZV_SQL_SELECT;
    case Shape::Done:
      return kind >= ZV_SQL_INSERT && kind <= ZV_SQL_UPDATE;
  }
  return false;
}

bool DbExec(const char* issuer, int32_t kind, SqlText text, uint32_t handle, DbCallback callback,
            const SqlParams& params, DbLogAs logAs) {
  // Stays 0 when the callback does not fit or the entry point is null, so those cases reach the
  // same failure line below without the agent being called.
  int32_t result = 0;
  if (callback.Fits(kind)) {
    if (params.empty()) {
      if (g_pfExcuteSqlite3DML) result = g_pfExcuteSqlite3DML(kind, text.c_str(), handle, callback.Raw());
    } else if (g_pfExcuteSqlite3DML2) {
      // Both entries and params live until the call returns, which keeps the pointers valid while
      // the agent reads them.
      std::vector<ZvSqlParam> entries = params.Entries();
      result = g_pfExcuteSqlite3DML2(kind, text.c_str(), handle, callback.Raw(), entries.data(), params.size());
    }
  }
  // Only the low byte of the agent's result counts: 1 is success, while 0x100 would be a failure.
  if (result & 0xFF) return true;
  LogDbFailure(issuer, logAs);
  return false;
}

void LogDbFailure(const char* issuer, DbLogAs logAs) {
  // A null issuer becomes an empty name, because passing null for %s is undefined.
  LogAppendF("%s() error: %s() return failure", issuer ? issuer : "",
             logAs == DbLogAs::Dml2 ? "g_pfExcuteSqlite3DML2" : "g_pfExcuteSqlite3DML");
}

uint32_t DbOpen(const std::string& path) { return g_pfAddSQLite3DB ? g_pfAddSQLite3DB(path.c_str()) : 0; }

void DbClose(uint32_t& handle) {
  if (handle == 0) return;
  if (g_pfRemoveSQLite3DB) g_pfRemoveSQLite3DB(handle);
  // Cleared even when no agent is bound, so a second close of the same handle does nothing.
  handle = 0;
}

namespace {

// SQLite stores its header numbers with the high byte first: bytes 0x10 0x00 give 0x1000, a page
// size of 4096. The result holds at most 4 bytes.
uint32_t BigEndian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// A database file shorter than its own header says (the piece a cut-off
// copy of an earlier run left behind); false for anything else.
bool CutShortDatabase(const std::string& path, int64_t& size, int64_t& expected) {
  plat::OpenFile f;
  uint8_t head[100];
  if (!f.Open(path, plat::OpenFile::Mode::Read) || f.ReadAt(0, head, sizeof(head)) != 100) return false;
  // Sixteen bytes are compared, so the literal's closing zero byte is part of the match, as it is
  // part of SQLite's header string.
  if (std::memcmp(head, "SQLite format 3", 16) != 0) return false;
  uint32_t pageSize = BigEndian(head + 16, 2);
  // The two-byte field cannot hold 65536, so the SQLite format writes that page size as 1.
  if (pageSize == 1) pageSize = 65536;
  // The page count at 28 is valid while the change counter matches the
  // "version valid for" number.
  uint32_t pages = BigEndian(head + 28, 4);
  if (pages == 0 || BigEndian(head + 24, 4) != BigEndian(head + 92, 4)) return false;
  size = f.Size();
  // Widened before multiplying, since page size times page count can pass 32 bits. With 4096-byte
  // pages and a count of 10, any file under 40960 bytes is cut short.
  expected = int64_t{pageSize} * pages;
  return size < expected;
}

}  // namespace

namespace {

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// A database file that SQLite cannot take as one: no header of its own
// (emptied, zeroed, another file), or shorter than its header says.
bool DamagedDatabase(const std::string& path, std::string& cause) {
  int64_t size = 0, expected = 0;
  if (CutShortDatabase(path, size, expected)) {
    LogAppendF("DbMakeFromTemplate() error: %s has %lld of the %lld bytes its header names",
               path.c_str(), static_cast<long long>(size), static_cast<long long>(expected));
    cause = "数据库文件不完整";
    return true;
  }
  // CutShortDatabase also answers false when it cannot open the file or finds no valid header, so
  // the file is opened again here to tell those causes apart.
  plat::OpenFile f;
  char head[16] = {};
  if (!f.Open(path, plat::OpenFile::Mode::Read)) {
    cause = "无法读取(没有读取权限或读取出错)";
    return true;
  }
  if (f.Size() == 0) {
    cause = "文件是空的";
    return true;
  }
  if (f.ReadAt(0, head, sizeof(head)) != 16 || std::memcmp(head, "SQLite format 3", 16) != 0) {
    cause = "数据库文件已损坏(文件头无效)";
    return true;
  }
  return false;
}

// A damaged database kept aside and made again from its template; the
// user told what was done.
DbMakeResult RemakeDatabase(const std::string& target, const std::string& templatePath, const std::string& cause) {
  // What went wrong, the file on a line of its own, what was done.
  std::string text = cause + "。\n" + plat::NativePath(target) + "\n";
  // The damaged entry must leave its place before the template is copied there. If it cannot be
  // moved, nothing is copied over it and the result is Refused.
  std::string aside = KeepDamagedAside(target);
  if (aside.empty()) {
    text += "无法改名保留损坏的文件(" + WriteFailureCause(plat::ParentFolder(target), 0) + ")。";
    LogAppendF("DbMakeFromTemplate() error: %s: %s; not moved aside", target.c_str(), cause.c_str());
    VekorMessageBox(text, "注意", plat::kMbIconExclamation);
    return DbMakeResult::Refused;
  }
  text += "损坏的文件已保留为 " + plat::NativePath(aside) + "；";
  LogAppendF("DbMakeFromTemplate(): %s: %s; kept as %s", target.c_str(), cause.c_str(), aside.c_str());
  // From here on a failure leaves no usable database at target; the box still names where the old
  // file was kept.
  if (!plat::FileExists(templatePath)) {
    text += "模板丢失，无法重建，请重新安装MV，或恢复所有模板文件。";
    VekorMessageBox(text, "注意", plat::kMbIconExclamation);
    return DbMakeResult::TemplateMissing;
  }
  if (!plat::CopyFile(templatePath, target)) {
    text += "无法从模板重建(" + WriteFailureCause(plat::ParentFolder(target), size_t(plat::FileSize(templatePath))) + ")。";
    VekorMessageBox(text, "注意", plat::kMbIconExclamation);
    return DbMakeResult::CopyFailed;
  }
  text += "已从模板重建(其中的记录已不在)。";
  VekorMessageBox(text, "注意", plat::kMbIconExclamation);
  return DbMakeResult::Copied;
}

// A database this user may not read now: whole as far as anyone knows, so
// it stays as it is, and the user is told the file and its rights.
bool ClosedToThisUser(const std::string& target) {
  const std::string n = plat::NativePath(target);
  // Only a refusal on rights counts here. Other access errors return false and are left to the
  // damage check that follows.
  if (::access(n.c_str(), R_OK) == 0 || (errno != EACCES && errno != EPERM)) return false;
  struct stat st {};
  char mode[8] = "?";
  // The mask leaves at most four octal digits, such as 0600, which fit the buffer; "?" remains
  // when stat fails.
  if (::stat(n.c_str(), &st) == 0) std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(st.st_mode & 07777));
  LogAppendF("DbMakeFromTemplate() error: %s may not be read by this user (mode %s); left as it is", target.c_str(), mode);
  VekorMessageBox("数据库文件无法读取(没有读取权限，文件的权限为 " + std::string(mode) + ")。\n" + n +
                      "\n文件没有改动；恢复本用户的读写权限后重新登录。",
                  "错误", plat::kMbIconStop);
  return true;
}

}  // namespace

DbMakeResult DbMakeFromTemplate(const std::string& target, const std::string& templatePath) {
  // A document that is there in some form, or whose backup is, is the
  // store's load to recover: it takes the backup before the template.
  if (EndsWith(target, ".zv!") && !plat::FileExists(target) &&
      (plat::PathExists(target) || plat::PathExists(target + ".bak") || plat::PathExists(target + ".bak2")))
    return DbMakeResult::Present;
  if (plat::FileExists(target)) {
    std::string cause;
    // Only .db files have their contents checked; for other targets being a regular file is
    // enough.
    if (!EndsWith(target, ".db")) return DbMakeResult::Present;
    // Must come before DamagedDatabase, which counts a file it cannot open as damaged and would
    // have a whole database moved aside over a matter of rights.
    if (ClosedToThisUser(target)) return DbMakeResult::Refused;
    if (!DamagedDatabase(target, cause)) return DbMakeResult::Present;
    return RemakeDatabase(target, templatePath, cause);
  }
  // Something is there that is no regular file, such as a folder or a pipe. It is judged without
  // being opened, as opening a pipe to read could block.
  if (plat::PathExists(target)) {
    if (EndsWith(target, ".db")) return RemakeDatabase(target, templatePath, "在其位置上的不是数据库文件");
    LogAppendF("DbMakeFromTemplate() error: %s is not a regular file; refused", target.c_str());
    return DbMakeResult::Refused;
  }
  if (!plat::FileExists(templatePath)) {
    VekorMessageBox("系统配置模板丢失，请重新安装MV，或恢复所有模板文件   ", "错误", plat::kMbIconStop);
    return DbMakeResult::TemplateMissing;
  }
  if (VekorCopyFile(templatePath, target)) return DbMakeResult::Copied;
  LogAppendF("DbMakeFromTemplate() error: %s not copied to %s", templatePath.c_str(), target.c_str());
  return DbMakeResult::CopyFailed;
}

namespace {

bool OpenInto(const std::string& folder, const std::string& installFolder, const char* name,
              uint32_t& handle) {
  // Closed first, so every failure below leaves the handle at 0 and no handle stays open on a file
  // that may be replaced.
  DbClose(handle);
  std::string target = folder + name;
  DbMakeResult made = DbMakeFromTemplate(target, installFolder + "Template\\" + name);
  if (made != DbMakeResult::Present && made != DbMakeResult::Copied) return false;
  handle = DbOpen(target);
  return handle != 0;
}

}  // namespace

bool OpenSysEnvDB(const std::string& installFolder) {
  return OpenInto(installFolder, installFolder, kSysEnvDbName, g_hSysEnvDB);
}

bool OpenCollectDB(const std::string& installFolder, const std::string& accountFolder) {
  return OpenInto(accountFolder, installFolder, kCollectDbName, g_hCollectDB);
}

bool OpenAccountDBs(const std::string& installFolder, const std::string& accountFolder) {
  bool account = OpenInto(accountFolder, installFolder, kAccountEnvDbName, g_hAccountEnvDB);
  bool portal = OpenInto(accountFolder, installFolder, kPortalCastDbName, g_hPortalCastDB);
  // OpenCollectDB stands first in the && chain, and the other two results are already stored, so
  // all three databases are tried even when one fails.
  return OpenCollectDB(installFolder, accountFolder) && account && portal;
}

void CloseAccountDBs() {
  DbClose(g_hAccountEnvDB);
  DbClose(g_hCollectDB);
  DbClose(g_hPortalCastDB);
}

void CloseSysEnvDB() { DbClose(g_hSysEnvDB); }

}  // namespace zv
