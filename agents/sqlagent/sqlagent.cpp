// The SQLite agent: one connection per added database, every statement
// prepared once per connection and kept by its text, its values bound, a
// select's whole result handed to the callback as one table-buffer block
// after the statement is reset.
#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "agents/sqlagent/sqlagent_api.h"
#include "common/export.h"
#include "common/log.h"
#include "common/tablebufferwriter.h"
#include "platform/files.h"

static_assert(sizeof(ZvSqlParam) == 16 && offsetof(ZvSqlParam, pValue) == 8);
static_assert(sizeof(ZvSqlCallback) == sizeof(void*));

namespace {

// The block's counts and lengths are 32-bit.
constexpr size_t kMaxBlock = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// A block's memory kept for the connection's next select, up to this.
constexpr size_t kKeptBlock = size_t{4} << 20;

std::atomic<bool> g_bFileLog{false};

void LogError(const char* entry, const char* what, sqlite3* db) {
  if (!g_bFileLog.load()) return;
  if (db)
    zv::LogAppendF("sqlagent %s() error: %s (%d: %s)", entry, what, sqlite3_extended_errcode(db),
                   sqlite3_errmsg(db));
  else
    zv::LogAppendF("sqlagent %s() error: %s", entry, what);
}

struct StmtCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

// The core runs a few dozen fixed statement texts; more than this are not
// kept, so that texts built by a caller cannot grow the cache.
constexpr size_t kMaxCachedStatements = 128;

struct Connection {
  sqlite3* db = nullptr;
  // The connection is opened without SQLite's own locks: a statement holds
  // this from its prepare to its reset, so one thread at a time uses it.
  std::mutex use;
  // Prepared statements by their text, each out of the cache while it runs
  // (a callback running the same text meanwhile prepares its own).
  std::mutex cacheLock;
  std::map<std::string, Stmt, std::less<>> cache;
  // The memory of the last select's block (under cacheLock), so that a
  // result of some hundred kilobytes is not grown afresh every time. Kept
  // here, not per thread: the library is unloaded while threads live on.
  std::string spareBlock;
  std::string TakeBlock() {
    std::lock_guard<std::mutex> lock(cacheLock);
    return std::move(spareBlock);
  }
  void GiveBlock(std::string block) {
    if (block.capacity() > kKeptBlock) return;
    std::lock_guard<std::mutex> lock(cacheLock);
    if (block.capacity() > spareBlock.capacity()) spareBlock = std::move(block);
  }
  ~Connection() {
    cache.clear();  // finalised before the close
    if (db) sqlite3_close_v2(db);
  }
  Stmt Take(const char* text) {
    std::lock_guard<std::mutex> lock(cacheLock);
    auto it = cache.find(std::string_view(text));
    if (it == cache.end() || !it->second) return nullptr;
    return std::move(it->second);
  }
  // Back into the cache reset and without values (texts are bound without
  // a copy); finalised when its place is taken or the cache is full.
  void Give(const char* text, Stmt stmt) {
    sqlite3_reset(stmt.get());
    sqlite3_clear_bindings(stmt.get());
    std::lock_guard<std::mutex> lock(cacheLock);
    auto it = cache.find(std::string_view(text));
    if (it == cache.end()) {
      if (cache.size() < kMaxCachedStatements) cache.emplace(text, std::move(stmt));
    } else if (!it->second) {
      it->second = std::move(stmt);
    }
  }
};

// Handles to connections. A statement holds its connection alive, so a
// callback may remove the database it was called for.
std::mutex g_tableLock;
std::map<uint32_t, std::shared_ptr<Connection>> g_connections;
uint32_t g_lastHandle = 0;

std::shared_ptr<Connection> FindConnection(uint32_t handle) {
  std::lock_guard<std::mutex> lock(g_tableLock);
  auto it = g_connections.find(handle);
  return it == g_connections.end() ? nullptr : it->second;
}

uint32_t AddConnection(std::shared_ptr<Connection> conn) {
  std::lock_guard<std::mutex> lock(g_tableLock);
  do {
    ++g_lastHandle;
  } while (g_lastHandle == 0 || g_connections.count(g_lastHandle));
  g_connections[g_lastHandle] = std::move(conn);
  return g_lastHandle;
}

bool OnlyBlanks(const char* p) {
  for (; *p; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') return false;
  }
  return true;
}

// Prepares the one statement of text; refuses a second one after it.
Stmt Prepare(const char* entry, sqlite3* db, const char* text) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, text, -1, &raw, &tail) != SQLITE_OK || !raw) {
    sqlite3_finalize(raw);
    LogError(entry, "prepare failed", db);
    return nullptr;
  }
  Stmt stmt(raw);
  if (tail && !OnlyBlanks(tail)) {
    sqlite3_stmt* next = nullptr;
    sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
    if (next) {
      sqlite3_finalize(next);
      LogError(entry, "more than one statement", nullptr);
      return nullptr;
    }
  }
  return stmt;
}

bool Bind(const char* entry, sqlite3* db, sqlite3_stmt* stmt, const ZvSqlParam* params, int32_t count) {
  if (count < 0 || (count > 0 && !params) || sqlite3_bind_parameter_count(stmt) != count) {
    LogError(entry, "values do not match the statement's markers", nullptr);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    const ZvSqlParam& p = params[i];
    if (!p.pValue) {
      LogError(entry, "value without data", nullptr);
      return false;
    }
    int rc;
    switch (p.nType) {
      case ZV_SQL_PARAM_INT64:
        rc = sqlite3_bind_int64(stmt, i + 1, *static_cast<const int64_t*>(p.pValue));
        break;
      case ZV_SQL_PARAM_TEXT:
        rc = sqlite3_bind_text(stmt, i + 1, static_cast<const char*>(p.pValue), -1, SQLITE_STATIC);
        break;
      case ZV_SQL_PARAM_DOUBLE:
        rc = sqlite3_bind_double(stmt, i + 1, *static_cast<const double*>(p.pValue));
        break;
      default:
        LogError(entry, "unknown value type", nullptr);
        return false;
    }
    if (rc != SQLITE_OK) {
      LogError(entry, "bind failed", db);
      return false;
    }
  }
  return true;
}

// Steps a select to its end into one block; NULL becomes an empty text,
// a blob a text of its bytes.
bool ReadRows(const char* entry, sqlite3* db, sqlite3_stmt* stmt, std::string& block) {
  CTableBufferWriter w(std::move(block));
  int nCols = sqlite3_column_count(stmt);
  for (int c = 0; c < nCols; ++c) {
    const char* name = sqlite3_column_name(stmt, c);
    w.AddColumn(name ? name : "");
  }
  size_t approx = 0;
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      LogError(entry, "step failed", db);
      return false;
    }
    w.BeginRow();
    approx += 4;
    for (int c = 0; c < nCols; ++c) {
      // The cell looked up once: each column call would check the
      // statement and its error state again. The value is read at once,
      // under the connection's lock.
      sqlite3_value* v = sqlite3_column_value(stmt, c);
      switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
          w.AddInt64(sqlite3_value_int64(v));
          approx += 9;
          break;
        case SQLITE_FLOAT:
          w.AddDouble(sqlite3_value_double(v));
          approx += 9;
          break;
        case SQLITE_NULL:
          w.AddText({});
          approx += 5;
          break;
        case SQLITE_BLOB: {
          const void* b = sqlite3_value_blob(v);
          size_t n = static_cast<size_t>(sqlite3_value_bytes(v));
          w.AddText(std::string_view(static_cast<const char*>(b), b ? n : 0));
          approx += 5 + n;
          break;
        }
        default: {
          const unsigned char* t = sqlite3_value_text(v);
          size_t n = static_cast<size_t>(sqlite3_value_bytes(v));
          w.AddText(std::string_view(reinterpret_cast<const char*>(t), t ? n : 0));
          approx += 5 + n;
          break;
        }
      }
    }
    if (approx > kMaxBlock) {
      LogError(entry, "result too large", nullptr);
      return false;
    }
  }
  block = w.Finish();
  return true;
}

int32_t Execute(const char* entry, int32_t kind, const char* text, uint32_t handle,
                ZvSqlCallback callback, const ZvSqlParam* params, int32_t count) {
  if (kind < ZV_SQL_INSERT || kind > ZV_SQL_SELECT) {
    LogError(entry, "unknown statement kind", nullptr);
    return 0;
  }
  if (!text) {
    LogError(entry, "no statement", nullptr);
    return 0;
  }
  std::shared_ptr<Connection> conn = FindConnection(handle);
  if (!conn) {
    LogError(entry, "no database for the handle", nullptr);
    return 0;
  }
  sqlite3* db = conn->db;
  std::string block = conn->TakeBlock();
  int32_t changed = 0;
  {
    std::lock_guard<std::mutex> use(conn->use);
    Stmt stmt = conn->Take(text);
    if (!stmt) stmt = Prepare(entry, db, text);
    if (!stmt) return 0;
    // Back to the cache on every way out, reset before the callback runs.
    struct Return {
      Connection& conn;
      const char* text;
      Stmt& stmt;
      ~Return() { conn.Give(text, std::move(stmt)); }
    } back{*conn, text, stmt};
    if (!Bind(entry, db, stmt.get(), params, count)) return 0;
    if (kind == ZV_SQL_SELECT) {
      if (!ReadRows(entry, db, stmt.get(), block)) return 0;
    } else {
      sqlite3_int64 before = sqlite3_total_changes64(db);
      int rc;
      while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) {
        LogError(entry, "step failed", db);
        return 0;
      }
      // sqlite3_changes keeps the count of the last insert, update or
      // delete: a statement of another sort changed nothing.
      changed = sqlite3_total_changes64(db) == before ? 0 : sqlite3_changes(db);
    }
  }  // reset here, so that the callback can use the connection
  if (kind == ZV_SQL_SELECT) {
    if (callback.pfResult)
      callback.pfResult(reinterpret_cast<const uint8_t*>(block.data()), static_cast<uint32_t>(block.size()));
  } else if (callback.pfDone) {
    callback.pfDone(changed);
  }
  conn->GiveBlock(std::move(block));
  return 1;
}

}  // namespace

ZV_EXPORT void ZV_STDCALL EnableFileLog(int32_t enable) { g_bFileLog.store(enable != 0); }

ZV_EXPORT uint32_t ZV_STDCALL AddSQLite3DB(const char* path) {
  try {
    if (!path || !*path) return 0;
    auto conn = std::make_shared<Connection>();
    std::string native = plat::NativePath(path);
    // Only existing regular files: a missing one would come back as an
    // empty database without the tables, a FIFO could hold the open.
    if (!plat::FileExists(native)) {
      LogError("AddSQLite3DB", ("no regular file " + native).c_str(), nullptr);
      return 0;
    }
    int rc = sqlite3_open_v2(native.c_str(), &conn->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_extended_result_codes(conn->db, 1);
      // Opening is lazy: read the schema now, so that a file that is no
      // database fails here and not at its first statement.
      rc = sqlite3_exec(conn->db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
      LogError("AddSQLite3DB", "open failed", conn->db);
      return 0;
    }
    return AddConnection(std::move(conn));
  } catch (...) {
    return 0;
  }
}

ZV_EXPORT void ZV_STDCALL RemoveSQLite3DB(uint32_t handle) {
  try {
    std::shared_ptr<Connection> conn;
    {
      std::lock_guard<std::mutex> lock(g_tableLock);
      auto it = g_connections.find(handle);
      if (it == g_connections.end()) return;
      conn = std::move(it->second);
      g_connections.erase(it);
    }
    // Closed here, or when a statement still running on it ends.
  } catch (...) {
  }
}

ZV_EXPORT int32_t ZV_STDCALL ExcuteSqlite3DML(int32_t kind, const char* text, uint32_t handle,
                                              ZvSqlCallback callback) {
  try {
    return Execute("ExcuteSqlite3DML", kind, text, handle, callback, nullptr, 0);
  } catch (...) {
    return 0;
  }
}

ZV_EXPORT int32_t ZV_STDCALL ExcuteSqlite3DML2(int32_t kind, const char* text, uint32_t handle,
                                               ZvSqlCallback callback, const ZvSqlParam* params,
                                               int32_t count) {
  try {
    return Execute("ExcuteSqlite3DML2", kind, text, handle, callback, params, count);
  } catch (...) {
    return 0;
  }
}
