// The agent as the core meets it: loaded by name from the program folder,
// its five entry points found, statements run on a database that the
// sqlite3 program made and reads back.
#include <gtest/gtest.h>

#include <cstdio>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "agents/sqlagent/sqlagent_api.h"
#include "common/tablebuffer.h"
#include "platform/files.h"
#include "platform/module.h"
#include "tests/support/testing.h"

namespace {

// Runs the sqlite3 program on a database with the statements given on its
// standard input; its output.
std::string Sqlite(const std::string& db, const std::string& sql) {
  // The script lies beside the database and is fed by redirection, so the statements need no shell
  // quoting. The paths do stand between single quotes and must not contain one.
  std::string script = db + ".sql";
  plat::WriteFile(script, sql);
  // Error output is joined to the normal output, so a caller that expects "" also notices a
  // statement that failed.
  std::string out = zvtest::RunCommand("sqlite3 -batch '" + db + "' < '" + script + "' 2>&1");
  plat::DeleteFile(script);
  return out;
}

// Upper-case digits because the result is compared with what SQLite's hex() prints.
std::string Hex(const std::string& s) {
  static const char d[] = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned char: a byte such as 0x81 would be negative where char is signed, and its
  // shift would index before the table. Here it gives d[8] and d[1], "81".
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

// A block as "col|col;cell|cell;..." with cells as i<int>, d<double>, t<text>.
std::string Render(const std::string& block) {
  CTableBuffer tb;
  // No expected text equals this, so a block that cannot be loaded fails the comparison and is not
  // mistaken for an empty result.
  if (!tb.LoadFromBuffer(block.data(), block.size())) return "<unreadable>";
  std::string out;
  const CRowHeader* h = tb.GetHeader();
  for (int c = 0; h && c < h->CellCount(); ++c) {
    if (c) out += "|";
    out += h->GetCell(c)->GetText();
  }
  // Each row brings its own leading ";", so a result without rows renders as its header alone,
  // "Id|Name".
  for (int r = 0; r < tb.GetRowCount(); ++r) {
    out += ";";
    const CRow* row = tb.GetRow(r);
    for (int c = 0; c < row->CellCount(); ++c) {
      if (c) out += "|";
      const CCell* cell = row->GetCell(c);
      // The letter keeps an integer 1 ("i1") apart from a text "1" ("t1"). A NULL shows as a bare
      // "t", because the agent writes it as an empty text.
      if (cell->IsInt64()) {
        out += "i" + std::to_string(cell->GetInt64());
      } else if (cell->IsDouble()) {
        char b[32];
        std::snprintf(b, sizeof(b), "d%g", cell->GetDouble());
        out += b;
      } else {
        out += "t";
        out += cell->GetText();
      }
    }
  }
  return out;
}

// Filled by SetUp from the loaded module and emptied by TearDown. It is global because the
// callbacks are plain functions without a context argument, yet some of them must call the agent
// again.
struct Agent {
  ZvPfEnableFileLog enableLog = nullptr;
  ZvPfAddSQLite3DB add = nullptr;
  ZvPfExcuteSqlite3DML dml = nullptr;
  ZvPfRemoveSQLite3DB remove = nullptr;
  ZvPfExcuteSqlite3DML2 dml2 = nullptr;
};
Agent g_agent;
uint32_t g_handle = 0;

// What the callbacks saw.
struct Calls {
  int results = 0;
  int dones = 0;
  std::string block;
  // Starts at -1, which is no row count, so "called with 0 rows" differs from "not called".
  int32_t count = -1;
};
Calls g_calls;

// The block lives only until the callback returns, so its bytes are copied here, by length since
// they are binary.
int32_t OnResult(const uint8_t* block, uint32_t length) {
  ++g_calls.results;
  g_calls.block.assign(reinterpret_cast<const char*>(block), length);
  return 1;
}

int32_t OnDone(int32_t count) {
  ++g_calls.dones;
  g_calls.count = count;
  return 1;
}

// Sets the union member that a select reads. DoneCb sets the one for the other kinds; the kind
// passed to the agent must match the helper used.
ZvSqlCallback ResultCb(ZvSqlResultProc p = OnResult) {
  ZvSqlCallback cb;
  cb.pfResult = p;
  return cb;
}
ZvSqlCallback DoneCb(ZvSqlDoneProc p = OnDone) {
  ZvSqlCallback cb;
  cb.pfDone = p;
  return cb;
}

// Every test gets its own temporary install, loaded module and database, so no rows or handles
// carry over from one test to the next.
class SqlAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library has to be in the program folder before the load below looks for it there.
    m_install.CopyFromBin({"libsqlagent.so"});
    m_module = plat::LoadModule(plat::ProgramFolder() + "sqlagent.dll");
    ASSERT_NE(m_module, nullptr) << plat::LastModuleError();
    g_agent.enableLog = reinterpret_cast<ZvPfEnableFileLog>(plat::FindEntry(m_module, "EnableFileLog"));
    g_agent.add = reinterpret_cast<ZvPfAddSQLite3DB>(plat::FindEntry(m_module, "AddSQLite3DB"));
    g_agent.dml = reinterpret_cast<ZvPfExcuteSqlite3DML>(plat::FindEntry(m_module, "ExcuteSqlite3DML"));
    g_agent.remove = reinterpret_cast<ZvPfRemoveSQLite3DB>(plat::FindEntry(m_module, "RemoveSQLite3DB"));
    g_agent.dml2 = reinterpret_cast<ZvPfExcuteSqlite3DML2>(plat::FindEntry(m_module, "ExcuteSqlite3DML2"));
    // Checked in one place so that a renamed or missing export stops the test here, before a null
    // pointer is called.
    ASSERT_TRUE(g_agent.enableLog && g_agent.add && g_agent.dml && g_agent.remove && g_agent.dml2);

    m_db = m_install.install() + "Test.db";
    // The agent opens only existing files, so the sqlite3 program makes the database first. Empty
    // output means that all three tables were created.
    ASSERT_EQ(Sqlite(m_db,
                     "CREATE TABLE T(Id INTEGER PRIMARY KEY, Name TEXT NOT NULL, Score REAL, Note TEXT);"
                     "CREATE TABLE G(Grp INTEGER);"
                     "CREATE TABLE M(Grp INTEGER, Name TEXT);"),
              "");
    g_handle = g_agent.add(m_db.c_str());
    ASSERT_NE(g_handle, 0u);
    g_calls = Calls();
  }

  void TearDown() override {
    // GoogleTest runs TearDown even after SetUp failed, hence the check. The connection is closed
    // while the module is still loaded, as its closing code lives there; a handle that a test
    // already removed is ignored.
    if (g_agent.remove) g_agent.remove(g_handle);
    g_handle = 0;
    plat::FreeModule(m_module);
    // The old pointers lead into the module just freed.
    g_agent = Agent();
  }

  zvtest::TempInstall m_install;
  plat::ModuleHandle m_module = nullptr;
  std::string m_db;
};

// A parameter of a table row.
struct P {
  // Chooses which of i, d and s is handed over. Any value other than the INT64 and DOUBLE types
  // takes s.
  int32_t type;
  int64_t i = 0;
  double d = 0;
  std::string s = {};
  // Passes a null pValue in place of the data, to reach the agent's refusal of a value without
  // data.
  bool null = false;
};
P I(int64_t v) { return P{ZV_SQL_PARAM_INT64, v}; }
P D(double v) { return P{ZV_SQL_PARAM_DOUBLE, 0, v}; }
P T(std::string v) { return P{ZV_SQL_PARAM_TEXT, 0, 0, std::move(v)}; }

// Stands for the fixture's handle and is replaced by g_handle when the step runs. 0 could not
// serve as the default, since handle 0 is itself a tested input.
constexpr uint32_t kOwnDb = 0xFFFFFFFF;
// Apostrophes, double quotes and GBK bytes, one of them with the trail byte
// 0x5C.
const std::string kQuoted = "O'Brien \"引号\" 中文 \x81\x5C end";
// Bound as a value it is stored as plain text. Were it pasted into the statement, it would end the
// literal and drop T, and the later steps on T would fail.
const std::string kLooksLikeSql = "x'); DROP TABLE T; --";

// One call of the agent and what it must give. When ok is false, rows and count are not looked at;
// instead neither callback may have been called.
struct Step {
  const char* what;
  bool dml2;
  int32_t kind;
  const char* text;
  std::vector<P> params;
  bool ok;
  std::string rows = {};  // selects: the block rendered
  int32_t count = 0;  // others: the rows changed
  uint32_t handle = kOwnDb;
};

// The steps build on each other, so their order matters. The inserts leave Ids 1, 2 and 3; the
// update with Id >= 2 therefore counts 2 rows; the delete takes 3; "all rows" finds 1 and 2.
TEST_F(SqlAgentTest, StatementTable) {
  // The refused steps must also leave the table alone: had "DELETE FROM T; DROP TABLE T" run even
  // its first half, "all rows" at the end would come back empty or fail.
  const std::vector<Step> steps = {
      {"select without rows", false, ZV_SQL_SELECT, "SELECT Id, Name FROM T", {}, true, "Id|Name"},
      {"insert with values", true, ZV_SQL_INSERT, "INSERT INTO T(Id, Name, Score) VALUES (?, ?, ?)",
       {I(1), T(kQuoted), D(2.5)}, true, "", 1},
      {"constant insert", false, ZV_SQL_INSERT, "INSERT INTO T(Id, Name, Note) VALUES (2, 'plain', 'n')", {},
       true, "", 1},
      {"value that reads like SQL", true, ZV_SQL_INSERT, "INSERT INTO T(Id, Name) VALUES (?, ?)",
       {I(3), T(kLooksLikeSql)}, true, "", 1},
      {"select with rows", true, ZV_SQL_SELECT, "SELECT Id, Name, Score, Note FROM T WHERE Id = ?", {I(1)},
       true, "Id|Name|Score|Note;i1|t" + kQuoted + "|d2.5|t"},
      {"select by a quoted text", true, ZV_SQL_SELECT, "SELECT Id FROM T WHERE Name = ?", {T(kQuoted)}, true,
       "Id;i1"},
      {"update count", true, ZV_SQL_UPDATE, "UPDATE T SET Score = ? WHERE Id >= ?", {D(0.5), I(2)}, true, "", 2},
      {"update of no row", true, ZV_SQL_UPDATE, "UPDATE T SET Score = ? WHERE Id = ?", {D(1), I(99)}, true, "",
       0},
      {"delete", true, ZV_SQL_DELETE, "DELETE FROM T WHERE Id = ?", {I(3)}, true, "", 1},
      {"cell kinds", false, ZV_SQL_SELECT, "SELECT 7 AS I, 1.25 AS D, 'abc' AS S, NULL AS N, x'41FF42' AS B",
       {}, true, "I|D|S|N|B;i7|d1.25|tabc|t|tA\xFF" "B"},
      {"comment after the statement", false, ZV_SQL_SELECT, "SELECT 1 AS A; -- the end", {}, true, "A;i1"},
      {"syntax error", false, ZV_SQL_SELECT, "SELEC Id FROM T", {}, false},
      {"unknown table", true, ZV_SQL_SELECT, "SELECT * FROM Missing WHERE Id = ?", {I(1)}, false},
      {"constraint", true, ZV_SQL_INSERT, "INSERT INTO T(Id, Name) VALUES (?, ?)", {I(1), T("dup")}, false},
      {"marker without a value", false, ZV_SQL_SELECT, "SELECT Name FROM T WHERE Id = ?", {}, false},
      {"fewer values than markers", true, ZV_SQL_SELECT, "SELECT Name FROM T WHERE Id = ? AND Name = ?",
       {I(1)}, false},
      {"more values than markers", true, ZV_SQL_SELECT, "SELECT Name FROM T WHERE Id = ?", {I(1), I(2)},
       false},
      {"second statement", false, ZV_SQL_DELETE, "DELETE FROM T; DROP TABLE T", {}, false},
      {"unknown kind", false, 105, "SELECT 1", {}, false},
      {"kind below the range", false, 100, "SELECT 1", {}, false},
      {"unknown value type", true, ZV_SQL_SELECT, "SELECT ?", {P{3}}, false},
      {"text without data", true, ZV_SQL_SELECT, "SELECT ?", {P{ZV_SQL_PARAM_TEXT, 0, 0, "", true}}, false},
      {"no statement", false, ZV_SQL_SELECT, nullptr, {}, false},
      {"handle 0", false, ZV_SQL_SELECT, "SELECT 1", {}, false, "", 0, 0},
      {"handle 0 with values", true, ZV_SQL_INSERT, "INSERT INTO T(Id, Name) VALUES (?, ?)", {I(9), T("x")},
       false, "", 0, 0},
      {"unknown handle", false, ZV_SQL_SELECT, "SELECT 1", {}, false, "", 0, 777777},
      {"all rows", false, ZV_SQL_SELECT, "SELECT Id, Name, Score FROM T ORDER BY Id", {}, true,
       "Id|Name|Score;i1|t" + kQuoted + "|d2.5;i2|tplain|d0.5"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Cleared for each step, so the checks for exactly one callback count this step's calls alone.
    g_calls = Calls();
    std::vector<ZvSqlParam> entries;
    // By reference, because the entries keep pointers into the step's own values; a copy would be
    // gone before the call.
    for (const P& p : s.params) {
      // The undefined type 3 ends in the last branch and gets a valid pointer, so the agent
      // refuses it for its type and not for missing data.
      const void* v = p.type == ZV_SQL_PARAM_INT64 ? static_cast<const void*>(&p.i)
                      : p.type == ZV_SQL_PARAM_DOUBLE ? static_cast<const void*>(&p.d)
                                                      : static_cast<const void*>(p.s.c_str());
      entries.push_back(ZvSqlParam{p.type, p.null ? nullptr : v});
    }
    uint32_t h = s.handle == kOwnDb ? g_handle : s.handle;
    // The two kinds outside the range get the count callback, which must stay uncalled as well.
    ZvSqlCallback cb = s.kind == ZV_SQL_SELECT ? ResultCb() : DoneCb();
    int32_t r = s.dml2 ? g_agent.dml2(s.kind, s.text, h, cb, entries.data(), static_cast<int32_t>(entries.size()))
                       : g_agent.dml(s.kind, s.text, h, cb);
    EXPECT_EQ(r != 0, s.ok);
    if (!s.ok) {
      // A failed call reports through its result alone; neither callback hears of it.
      EXPECT_EQ(g_calls.results + g_calls.dones, 0);
    } else if (s.kind == ZV_SQL_SELECT) {
      EXPECT_EQ(g_calls.results, 1);
      EXPECT_EQ(Render(g_calls.block), s.rows);
    } else {
      EXPECT_EQ(g_calls.dones, 1);
      EXPECT_EQ(g_calls.count, s.count);
    }
  }

  // The sqlite3 program reads what the agent wrote, byte for byte.
  g_agent.remove(g_handle);
  // Removed already; TearDown then passes 0, which the agent ignores.
  g_handle = 0;
  // hex() lets the GBK bytes be compared exactly through plain output. typeof() tells a stored
  // NULL from an empty text, which the agent's own block cannot: row 1 was inserted without a Note
  // and must say null.
  EXPECT_EQ(Sqlite(m_db, "SELECT Id, hex(Name), Score, typeof(Note) FROM T ORDER BY Id;"),
            "1|" + Hex(kQuoted) + "|2.5|null\n2|" + Hex("plain") + "|0.5|text\n");
}

TEST_F(SqlAgentTest, NullCallbackStillRuns) {
  ZvSqlCallback none;
  none.pfDone = nullptr;
  // The insert must take effect without anyone to tell; the last check of this test reads the 5
  // back from outside.
  EXPECT_EQ(g_agent.dml(ZV_SQL_INSERT, "INSERT INTO G VALUES (5)", g_handle, none), 1);
  none.pfResult = nullptr;
  EXPECT_EQ(g_agent.dml(ZV_SQL_SELECT, "SELECT Grp FROM G", g_handle, none), 1);
  // A second program can read the file while the agent's connection is open, because the insert is
  // committed and the select has been reset.
  EXPECT_EQ(Sqlite(m_db, "SELECT Grp FROM G;"), "5\n");
}

TEST_F(SqlAgentTest, ManyRowsComeInOneBlock) {
  // The text begins with WITH, yet goes under the insert kind: the kind picks the callback and is
  // not compared with the text.
  ASSERT_EQ(g_agent.dml(ZV_SQL_INSERT,
                        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) "
                        "INSERT INTO T(Id, Name) SELECT x, 'n' || x FROM c",
                        g_handle, DoneCb()),
            1);
  EXPECT_EQ(g_calls.count, 3000);
  ASSERT_EQ(g_agent.dml(ZV_SQL_SELECT, "SELECT Id, Name FROM T ORDER BY Id", g_handle, ResultCb()), 1);
  EXPECT_EQ(g_calls.results, 1);
  CTableBuffer tb;
  ASSERT_TRUE(tb.LoadFromBuffer(g_calls.block.data(), g_calls.block.size()));
  ASSERT_EQ(tb.GetRowCount(), 3000);
  // Rows count from 0, so the last of 3000 is row 2999 and holds Id 3000.
  EXPECT_EQ(tb.GetCell(2999, "Id")->GetInt64(), 3000);
  EXPECT_STREQ(tb.GetCell(2999, "Name")->GetStr(), "n3000");
}

// The groups' callback loads each group's members and adds one, as the
// sign-in's group load does: statements from inside a callback, on the same
// handle, nested two deep.
int g_groupCalls = 0;
int g_innerResults = 0;
// One entry for each nested insert, in the order they ran.
std::vector<int32_t> g_innerCounts;

int32_t OnMembers(const uint8_t* block, uint32_t length) {
  CTableBuffer tb;
  if (!tb.LoadFromBuffer(block, length)) return 0;
  ++g_innerResults;
  return 1;
}

int32_t OnMemberAdded(int32_t count) {
  g_innerCounts.push_back(count);
  return 1;
}

// Runs while the outer call is still in progress. That works because the agent resets the select
// and releases the connection's lock before calling back; with the lock still held, the first
// nested call would wait for its own thread.
int32_t OnGroups(const uint8_t* block, uint32_t length) {
  ++g_groupCalls;
  CTableBuffer tb;
  if (!tb.LoadFromBuffer(block, length)) return 0;
  for (int r = 0; r < tb.GetRowCount(); ++r) {
    // grp and name are locals that outlive both calls below, as the agent binds texts without
    // copying them. For group 1 the row added is (1, "member 1").
    int64_t grp = tb.GetCell(r, "Grp")->GetInt64();
    std::string name = "member " + std::to_string(grp);
    ZvSqlParam add[] = {{ZV_SQL_PARAM_INT64, &grp}, {ZV_SQL_PARAM_TEXT, name.c_str()}};
    if (!g_agent.dml2(ZV_SQL_INSERT, "INSERT INTO M(Grp, Name) VALUES (?, ?)", g_handle, DoneCb(OnMemberAdded),
                      add, 2))
      return 0;
    ZvSqlParam sel[] = {{ZV_SQL_PARAM_INT64, &grp}};
    // Runs after the insert on the same connection, so it sees the member just added.
    if (!g_agent.dml2(ZV_SQL_SELECT, "SELECT Name FROM M WHERE Grp = ?", g_handle, ResultCb(OnMembers), sel, 1))
      return 0;
  }
  return 1;
}

TEST_F(SqlAgentTest, NestedStatementsFromCallbacks) {
  // These globals outlive a test, so they are set back before use.
  g_groupCalls = g_innerResults = 0;
  g_innerCounts.clear();
  ASSERT_EQ(g_agent.dml(ZV_SQL_INSERT, "INSERT INTO G VALUES (1), (2)", g_handle, DoneCb()), 1);
  EXPECT_EQ(g_agent.dml(ZV_SQL_SELECT, "SELECT Grp FROM G ORDER BY Grp", g_handle, ResultCb(OnGroups)), 1);
  EXPECT_EQ(g_groupCalls, 1);
  // The agent does not pass on what a callback returns, so a nested failure would show only here
  // and in the counts: one select and one insert of one row for each of the two groups.
  EXPECT_EQ(g_innerResults, 2);
  EXPECT_EQ(g_innerCounts, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(Sqlite(m_db, "SELECT Grp, Name FROM M ORDER BY Grp;"), "1|member 1\n2|member 2\n");
}

// A select whose callback runs the same text for the next number down to
// 0, on the statement the level above gave back before its callback.
constexpr const char* kChain = "SELECT ?1 AS N, 'n' || ?1 AS Name";
std::vector<std::string> g_chain;
// Started with 2, it records "n2", calls itself through the agent with 1 and then 0, and stops
// after "n0".
int32_t OnChain(const uint8_t* block, uint32_t length) {
  CTableBuffer tb;
  if (!tb.LoadFromBuffer(block, length) || tb.GetRowCount() != 1) return 0;
  int64_t n = tb.GetCell(0, "N")->GetInt64();
  g_chain.push_back(tb.GetCell(0, "Name")->GetStr());
  if (n == 0) return 1;
  --n;
  // One value is enough although the marker appears twice: both are ?1, and SQLite counts the
  // highest marker number.
  ZvSqlParam p[] = {{ZV_SQL_PARAM_INT64, &n}};
  return g_agent.dml2(ZV_SQL_SELECT, kChain, g_handle, ResultCb(OnChain), p, 1);
}

TEST_F(SqlAgentTest, TheSameTextRunsAgainFromItsOwnCallbackAndAfterTheSchemaChanged) {
  g_chain.clear();
  int64_t n = 2;
  ZvSqlParam p[] = {{ZV_SQL_PARAM_INT64, &n}};
  ASSERT_EQ(g_agent.dml2(ZV_SQL_SELECT, kChain, g_handle, ResultCb(OnChain), p, 1), 1);
  EXPECT_EQ(g_chain, (std::vector<std::string>{"n2", "n1", "n0"}));
  // The same text with a new value: neither a value nor a row of the chain may remain in the kept
  // statement.
  n = 5;
  ASSERT_EQ(g_agent.dml2(ZV_SQL_SELECT, kChain, g_handle, ResultCb(), p, 1), 1);
  EXPECT_EQ(Render(g_calls.block), "N|Name;i5|tn5");

  const char* select = "SELECT Grp FROM G ORDER BY Grp";
  ASSERT_EQ(g_agent.dml(ZV_SQL_INSERT, "INSERT INTO G VALUES (1)", g_handle, DoneCb()), 1);
  // Leaves this text prepared in the agent's cache, against the table as it is now.
  ASSERT_EQ(g_agent.dml(ZV_SQL_SELECT, select, g_handle, ResultCb()), 1);
  EXPECT_EQ(Render(g_calls.block), "Grp;i1");
  // Runs under the delete kind, since there is no kind for schema changes. SQLite refuses to drop
  // a table while a select on it is unfinished, so this also needs the select above to have been
  // reset.
  ASSERT_EQ(g_agent.dml(ZV_SQL_DELETE, "DROP TABLE G", g_handle, DoneCb()), 1);
  ASSERT_EQ(g_agent.dml(ZV_SQL_INSERT, "CREATE TABLE G(Grp INTEGER, Extra TEXT)", g_handle, DoneCb()), 1);
  ASSERT_EQ(g_agent.dml(ZV_SQL_INSERT, "INSERT INTO G VALUES (7, 'x')", g_handle, DoneCb()), 1);
  // Takes the kept statement again. SQLite prepares it anew by itself when the schema has changed,
  // so it reads the new table's 7 and not the old table's 1.
  ASSERT_EQ(g_agent.dml(ZV_SQL_SELECT, select, g_handle, ResultCb()), 1);
  EXPECT_EQ(Render(g_calls.block), "Grp;i7");
}

// Leaves g_handle as it is, so that the test can try the removed handle afterwards.
int32_t OnRemoveOwnDb(const uint8_t*, uint32_t) {
  g_agent.remove(g_handle);
  return 1;
}

// Two threads on one connection at once: each statement runs whole, its
// values and its rows its own.
thread_local int64_t t_seen = -1;
// The agent calls back on the thread that made the call, so t_seen is that thread's own. Any
// result other than a single row leaves it at -1.
int32_t OnOwnRow(const uint8_t* block, uint32_t length) {
  CTableBuffer tb;
  if (!tb.LoadFromBuffer(block, length) || tb.GetRowCount() != 1) return 0;
  t_seen = tb.GetCell(0, "Id")->GetInt64();
  return 1;
}
// Used in place of OnDone, which writes g_calls without a lock and would race between the two
// threads.
int32_t OnAnyCount(int32_t) { return 1; }

TEST_F(SqlAgentTest, TwoThreadsShareAConnection) {
  std::atomic<int> wrong{0};
  // The bases give Ids 1000 to 1299 and 5000 to 5299. They do not overlap, so no insert can fail
  // on the primary key.
  auto work = [&](int64_t base) {
    for (int64_t i = base; i < base + 300; ++i) {
      std::string name = "n" + std::to_string(i);
      ZvSqlParam add[] = {{ZV_SQL_PARAM_INT64, &i}, {ZV_SQL_PARAM_TEXT, name.c_str()}};
      ZvSqlParam sel[] = {{ZV_SQL_PARAM_TEXT, name.c_str()}};
      t_seen = -1;
      // Both threads use the same two texts, so they contend for the same kept statements. A
      // mixed-up value would store or find another Id than i.
      if (!g_agent.dml2(ZV_SQL_INSERT, "INSERT INTO T(Id, Name) VALUES (?, ?)", g_handle, DoneCb(OnAnyCount), add, 2) ||
          !g_agent.dml2(ZV_SQL_SELECT, "SELECT Id FROM T WHERE Name = ?", g_handle, ResultCb(OnOwnRow), sel, 1) ||
          t_seen != i)
        ++wrong;
    }
  };
  std::thread a(work, 1000), b(work, 5000);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
  // Two threads with 300 rows each.
  EXPECT_EQ(Sqlite(m_db, "SELECT count(*) FROM T;"), "600\n");
}

TEST_F(SqlAgentTest, CallbackMayRemoveItsDatabase) {
  // Still 1: the running call shares ownership of the connection, which is closed only when the
  // call ends. The next call finds no such handle.
  EXPECT_EQ(g_agent.dml(ZV_SQL_SELECT, "SELECT 1", g_handle, ResultCb(OnRemoveOwnDb)), 1);
  EXPECT_EQ(g_agent.dml(ZV_SQL_SELECT, "SELECT 1", g_handle, ResultCb()), 0);
  EXPECT_EQ(g_calls.results, 0);
}

TEST_F(SqlAgentTest, AddingAndRemovingDatabases) {
  EXPECT_EQ(g_agent.add(nullptr), 0u);
  EXPECT_EQ(g_agent.add(""), 0u);
  std::string missing = m_install.install() + "Missing.db";
  EXPECT_EQ(g_agent.add(missing.c_str()), 0u);
  EXPECT_FALSE(plat::FileExists(missing)) << "a missing file is not made";
  std::string notDb = m_install.install() + "NotDb.db";
  // Exists and is a regular file, so it passes the first check; it is refused when the agent reads
  // the schema right after opening.
  ASSERT_TRUE(plat::WriteFile(notDb, std::string(4096, 'x')));
  EXPECT_EQ(g_agent.add(notDb.c_str()), 0u);

  // A system path with backslashes; a second connection to the same file.
  ASSERT_TRUE(plat::CreateFolder(m_install.install() + "Sub"));
  std::string inSub = m_install.install() + "Sub\\Other.db";
  // The sqlite3 program needs the converted path, while the agent below gets the backslashes and
  // converts them itself.
  Sqlite(plat::NativePath(inSub), "CREATE TABLE X(A INTEGER);");
  uint32_t other = g_agent.add(inSub.c_str());
  // Each add makes a new connection with a handle of its own, even for a file that is already
  // open.
  uint32_t second = g_agent.add(m_db.c_str());
  EXPECT_NE(other, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(other, g_handle);
  EXPECT_NE(second, other);
  EXPECT_EQ(g_agent.dml(ZV_SQL_INSERT, "INSERT INTO X VALUES (1)", other, DoneCb()), 1);
  EXPECT_EQ(g_agent.dml(ZV_SQL_SELECT, "SELECT count(*) AS N FROM X", g_handle, ResultCb()), 0)
      << "each handle is its own database";

  g_agent.remove(0);
  g_agent.remove(123456);
  g_agent.remove(other);
  // The second removal finds nothing and must do no harm.
  g_agent.remove(other);
  EXPECT_EQ(g_agent.dml(ZV_SQL_SELECT, "SELECT 1", other, ResultCb()), 0);
  // Removing one handle leaves the others working.
  EXPECT_EQ(g_agent.dml(ZV_SQL_SELECT, "SELECT 1", second, ResultCb()), 1);
  g_agent.remove(second);
}

TEST_F(SqlAgentTest, OwnLogIsOffUntilEnabledAndCarriesNoValues) {
  const std::string secret = "SECRET-VALUE-42";
  ZvSqlParam dup[] = {{ZV_SQL_PARAM_TEXT, secret.c_str()}};
  // Succeeds and takes Id 1, so that each repeat below fails on the primary key with the secret
  // bound.
  ASSERT_EQ(g_agent.dml2(ZV_SQL_INSERT, "INSERT INTO T(Id, Name) VALUES (1, ?)", g_handle, DoneCb(), dup, 1), 1);

  EXPECT_EQ(g_agent.dml2(ZV_SQL_INSERT, "INSERT INTO T(Id, Name) VALUES (1, ?)", g_handle, DoneCb(), dup, 1), 0);
  EXPECT_TRUE(m_install.LogLines().empty());

  g_agent.enableLog(1);
  EXPECT_EQ(g_agent.dml2(ZV_SQL_INSERT, "INSERT INTO T(Id, Name) VALUES (1, ?)", g_handle, DoneCb(), dup, 1), 0);
  // Fails before any connection is found, so its line has no SQLite code or message and can be
  // compared whole below.
  EXPECT_EQ(g_agent.dml(ZV_SQL_SELECT, "SELECT 1", 0, ResultCb()), 0);
  g_agent.enableLog(0);
  EXPECT_EQ(g_agent.dml(ZV_SQL_SELECT, "SELECT 1", 0, ResultCb()), 0);

  std::vector<std::string> lines = m_install.LogLines();
  // Five calls failed, but only the two made while the log was on may appear.
  ASSERT_EQ(lines.size(), 2u);
  // Only the beginning is compared: rfind from position 0 matches nowhere else, and SQLite's own
  // code and message follow.
  EXPECT_EQ(lines[0].rfind("sqlagent ExcuteSqlite3DML2() error: step failed (", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "sqlagent ExcuteSqlite3DML() error: no database for the handle");
  for (const std::string& l : lines) EXPECT_EQ(l.find(secret), std::string::npos) << l;
}

}  // namespace
