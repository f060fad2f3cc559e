// The core's side of the SQLite agent, over the built agent loaded from the
// program folder.
#include "corehub/api/dbagent.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/tablebuffer.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "tests/support/testing.h"

namespace {

// Runs SQL through the sqlite3 command line tool, so files are prepared and checked independently
// of the agent. The SQL goes through a script file, which spares it any shell quoting; the
// database path sits in single quotes and must not contain one. Error output is merged into the
// result, so comparing with "" also proves that a schema was created without complaint.
std::string Sqlite(const std::string& db, const std::string& sql) {
  std::string script = db + ".sql";
  plat::WriteFile(script, sql);
  std::string out = zvtest::RunCommand("sqlite3 -batch '" + db + "' < '" + script + "' 2>&1");
  plat::DeleteFile(script);
  return out;
}

constexpr char kSchema[] = "CREATE TABLE R(Id INTEGER PRIMARY KEY, Name TEXT, Score REAL);";

// The callbacks are plain functions without a context argument, so what they receive is recorded
// in globals. SetUp resets them before each fixture test.
int g_results = 0;
std::string g_block;
int g_dones = 0;
// Starts at -1, so a callback that never ran differs from one that reported 0 rows.
int32_t g_count = -1;

int32_t OnResult(const uint8_t* block, uint32_t length) {
  ++g_results;
  // Copied, so a test can parse the block after DbExec has returned.
  g_block.assign(reinterpret_cast<const char*>(block), length);
  return 1;
}

int32_t OnDone(int32_t count) {
  ++g_dones;
  g_count = count;
  return 1;
}

// Gives each test a temporary install folder, the real agent bound, and a fresh R.db open under
// g_hAccountEnvDB.
class DbAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_install.CopyFromBin({"libsqlagent.so"});
    m_module = plat::LoadModule(plat::ProgramFolder() + "sqlagent.dll");
    ASSERT_NE(m_module, nullptr) << plat::LastModuleError();
    ASSERT_EQ(zv::BindSqlAgent(m_module), nullptr);
    m_db = m_install.install() + "R.db";
    ASSERT_EQ(Sqlite(m_db, kSchema), "");
    // Kept in one of the account handles, so CloseAccountDBs closes it in TearDown.
    g_hAccountEnvDB = zv::DbOpen(m_db);
    ASSERT_NE(g_hAccountEnvDB, 0u);
    g_results = g_dones = 0;
    g_count = -1;
    g_block.clear();
  }

  // The order matters: closing needs the bound RemoveSQLite3DB pointer, and the pointers must be
  // dropped before the module they point into is freed.
  void TearDown() override {
    zv::CloseAccountDBs();
    zv::CloseSysEnvDB();
    zv::UnbindSqlAgent();
    plat::FreeModule(m_module);
  }

  zvtest::TempInstall m_install;
  plat::ModuleHandle m_module = nullptr;
  std::string m_db;
};

// Needs no fixture, as no agent is wanted. The first module loads but lacks the entries; a null
// module must give the same answer. EnableFileLog is the name returned because it is looked up
// first.
TEST(DbAgentBind, ReportsTheFirstMissingEntryAndBindsNothing) {
  plat::ModuleHandle other = plat::LoadModule(zvtest::BinDir() + "zvtestmodule.dll");
  ASSERT_NE(other, nullptr) << plat::LastModuleError();
  EXPECT_STREQ(zv::BindSqlAgent(other), "EnableFileLog");
  EXPECT_STREQ(zv::BindSqlAgent(nullptr), "EnableFileLog");
  EXPECT_EQ(g_pfEnableFileLog, nullptr);
  EXPECT_EQ(g_pfAddSQLite3DB, nullptr);
  EXPECT_EQ(g_pfExcuteSqlite3DML, nullptr);
  EXPECT_EQ(g_pfRemoveSQLite3DB, nullptr);
  EXPECT_EQ(g_pfExcuteSqlite3DML2, nullptr);
  plat::FreeModule(other);
}

TEST_F(DbAgentTest, BindsAllFive) {
  EXPECT_NE(g_pfEnableFileLog, nullptr);
  EXPECT_NE(g_pfAddSQLite3DB, nullptr);
  EXPECT_NE(g_pfExcuteSqlite3DML, nullptr);
  EXPECT_NE(g_pfRemoveSQLite3DB, nullptr);
  EXPECT_NE(g_pfExcuteSqlite3DML2, nullptr);
}

TEST_F(DbAgentTest, ValuesTravelAsParameters) {
  // Holds both kinds of quote, multibyte text and the bytes 0x81 0x5C, which are not valid UTF-8
  // together. Pasting it into SQL would break the statement, while binding must bring it back byte
  // for byte.
  const std::string name = "it's \"中文\" \x81\x5C";
  EXPECT_TRUE(zv::DbExec("Test_Add", ZV_SQL_INSERT, "INSERT INTO R(Id, Name, Score) VALUES (?, ?, ?)",
                         g_hAccountEnvDB, OnDone, zv::SqlParams().Int(1).Text(name).Real(1.5)));
  EXPECT_EQ(g_count, 1);
  // The explicit length 5 keeps the embedded zero in the view; built from the bare literal it
  // would already end at "ab", and the cut made by SqlParams would go untested.
  EXPECT_TRUE(zv::DbExec("Test_Add", ZV_SQL_INSERT, "INSERT INTO R(Id, Name) VALUES (?, ?)", g_hAccountEnvDB,
                         OnDone, zv::SqlParams().Int(2).Text(std::string_view("ab\0cd", 5))));
  EXPECT_TRUE(zv::DbExec("Test_Update", ZV_SQL_UPDATE, "UPDATE R SET Score = ? WHERE Id > ?", g_hAccountEnvDB,
                         OnDone, zv::SqlParams().Real(4.0).Int(0)));
  // Both rows have an Id above 0, so the update reports 2, where each insert reports one row.
  EXPECT_EQ(g_count, 2);
  EXPECT_EQ(g_dones, 3);

  // By a bound text, and a constant statement without values.
  EXPECT_TRUE(zv::DbExec("Test_Load", ZV_SQL_SELECT, "SELECT Id, Score FROM R WHERE Name = ?", g_hAccountEnvDB,
                         OnResult, zv::SqlParams().Text(name)));
  CTableBuffer tb;
  ASSERT_TRUE(tb.LoadFromBuffer(g_block.data(), g_block.size()));
  ASSERT_EQ(tb.GetRowCount(), 1);
  EXPECT_EQ(tb.GetCell(0, "Id")->GetInt64(), 1);
  // 4.0 comes from the update; the insert had stored 1.5. This shows that Real and Int reached
  // their markers in the right order.
  EXPECT_EQ(tb.GetCell(0, "Score")->GetDouble(), 4.0);
  EXPECT_TRUE(zv::DbExec("Test_Load", ZV_SQL_SELECT, "SELECT Name FROM R ORDER BY Id", g_hAccountEnvDB, OnResult));
  ASSERT_TRUE(tb.LoadFromBuffer(g_block.data(), g_block.size()));
  ASSERT_EQ(tb.GetRowCount(), 2);
  EXPECT_EQ(tb.GetCell(0, "Name")->GetText(), name);
  EXPECT_EQ(tb.GetCell(1, "Name")->GetText(), "ab") << "a text is bound up to its first zero byte";
  EXPECT_EQ(g_results, 2);
  EXPECT_TRUE(m_install.LogLines().empty());
}

// Covers the ways a statement can fail: inside the agent, on handle 0, on a callback that does not
// fit its kind, and with no agent bound. Each must give exactly one log line and no callback.
TEST_F(DbAgentTest, AFailureIsLoggedOnceWithTheIssuersName) {
  struct Case {
    const char* what;
    // Chooses the wording of the line only. The "handle 0 with values" case goes through the
    // second entry point yet logs the first one's name.
    zv::DbLogAs logAs;
    int32_t kind;
    zv::SqlText text;
    bool validHandle;
    zv::SqlParams params;
    zv::DbCallback callback;
    const char* line;
  };
  std::vector<Case> cases = {
      {"bad statement", zv::DbLogAs::Dml, ZV_SQL_SELECT, "SELECT Nope FROM R", true, {}, OnResult,
       "IActEnv_LoadAccountRes() error: g_pfExcuteSqlite3DML() return failure"},
      {"bad statement with values, second wording", zv::DbLogAs::Dml2, ZV_SQL_INSERT,
       "INSERT INTO Nope VALUES (?)", true, zv::SqlParams().Int(1), OnDone,
       "ICltResEnv_AddAlbum() error: g_pfExcuteSqlite3DML2() return failure"},
      {"handle 0", zv::DbLogAs::Dml, ZV_SQL_SELECT, "SELECT Id FROM R", false, {}, OnResult,
       "IPtResEnv_LoadPortalGroups() error: g_pfExcuteSqlite3DML() return failure"},
      {"handle 0 with values", zv::DbLogAs::Dml, ZV_SQL_DELETE, "DELETE FROM R WHERE Id = ?", false,
       zv::SqlParams().Int(1), OnDone, "ISysEnv_DeleteKeyword() error: g_pfExcuteSqlite3DML() return failure"},
      {"result callback on an insert", zv::DbLogAs::Dml, ZV_SQL_INSERT, "INSERT INTO R(Id) VALUES (5)", true, {},
       OnResult, "Test_Mismatch() error: g_pfExcuteSqlite3DML() return failure"},
      {"count callback on a select", zv::DbLogAs::Dml, ZV_SQL_SELECT, "SELECT Id FROM R", true, {}, OnDone,
       "Test_Mismatch() error: g_pfExcuteSqlite3DML() return failure"},
  };
  // Matched to cases by index, so the two lists must stay in the same order and of the same
  // length.
  const char* issuers[] = {"IActEnv_LoadAccountRes", "ICltResEnv_AddAlbum", "IPtResEnv_LoadPortalGroups",
                           "ISysEnv_DeleteKeyword", "Test_Mismatch", "Test_Mismatch"};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // The log is removed before each case, so the comparison below sees that case's line alone.
    plat::DeleteFile(plat::ProgramFolder() + "vevevidav.log");
    g_results = g_dones = 0;
    EXPECT_FALSE(zv::DbExec(issuers[i], c.kind, c.text, c.validHandle ? g_hAccountEnvDB : 0, c.callback,
                            c.params, c.logAs));
    EXPECT_EQ(m_install.LogLines(), std::vector<std::string>{c.line});
    EXPECT_EQ(g_results + g_dones, 0);
  }
  EXPECT_EQ(Sqlite(m_db, "SELECT count(*) FROM R;"), "0\n") << "the mismatched insert did not run";

  // Without an agent every statement fails the same way.
  plat::DeleteFile(plat::ProgramFolder() + "vevevidav.log");
  // Unbinding leaves the handle set, so the failures below come from the missing agent and not
  // from handle 0.
  uint32_t handle = g_hAccountEnvDB;
  zv::UnbindSqlAgent();
  EXPECT_FALSE(zv::DbExec("IActEnv_LoadLinkGroups", ZV_SQL_SELECT, "SELECT Id FROM R", handle, OnResult));
  // Has values, so it takes the other branch of DbExec, where the second pointer is null.
  EXPECT_FALSE(zv::DbExec("ICltResEnv_UpdateOrAddAlbum", ZV_SQL_UPDATE, "UPDATE R SET Name = ? WHERE Id = ?",
                          handle, OnDone, zv::SqlParams().Text("x").Int(1), zv::DbLogAs::Dml2));
  EXPECT_EQ(zv::DbOpen(m_db), 0u);
  EXPECT_EQ(m_install.LogLines(),
            (std::vector<std::string>{"IActEnv_LoadLinkGroups() error: g_pfExcuteSqlite3DML() return failure",
                                      "ICltResEnv_UpdateOrAddAlbum() error: g_pfExcuteSqlite3DML2() return failure"}));
  // Bound again so that TearDown can really close the open database through the agent.
  ASSERT_EQ(zv::BindSqlAgent(m_module), nullptr);
}

TEST_F(DbAgentTest, SystemAndCollectionsDatabasesComeFromTemplates) {
  // Records the message boxes, so their text, caption and style can be compared.
  plat::MessageBoxRecorder boxes;
  const std::string install = m_install.install();
  // Ends in a separator because OpenInto appends the file name directly to the folder.
  const std::string account = install + "10001\\";
  ASSERT_TRUE(plat::CreateFolder(install + "10001"));
  // Clears out whatever templates the temporary install may hold, so the first part starts without
  // them.
  for (const char* name : {"SysEnv.db", "InterestSns.db"}) plat::DeleteFile(install + "Template/" + name);

  // No templates: the box, no handle, no file.
  EXPECT_FALSE(zv::OpenSysEnvDB(install));
  EXPECT_FALSE(zv::OpenCollectDB(install, account));
  EXPECT_EQ(g_hSysEnvDB, 0u);
  EXPECT_EQ(g_hCollectDB, 0u);
  // One box for each of the two failed openings.
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "系统配置模板丢失，请重新安装MV，或恢复所有模板文件   ");
  EXPECT_EQ(boxes.boxes[0].caption, "错误");
  EXPECT_EQ(boxes.boxes[0].style, plat::kMbIconStop);
  EXPECT_FALSE(plat::FileExists(install + "SysEnv.db"));

  ASSERT_TRUE(plat::CreateFolder(install + "Template"));
  ASSERT_EQ(Sqlite(install + "Template/SysEnv.db", kSchema), "");
  ASSERT_EQ(Sqlite(install + "Template/InterestSns.db", kSchema), "");
  ASSERT_TRUE(zv::OpenSysEnvDB(install));
  ASSERT_TRUE(zv::OpenCollectDB(install, account));
  EXPECT_NE(g_hSysEnvDB, 0u);
  EXPECT_NE(g_hCollectDB, 0u);
  // Still the two boxes from before: making a database from a present template is silent.
  EXPECT_EQ(boxes.boxes.size(), 2u);
  EXPECT_TRUE(zv::DbExec("ISysEnv_AddKeyword", ZV_SQL_INSERT, "INSERT INTO R(Id, Name) VALUES (1, 'sys')",
                         g_hSysEnvDB, OnDone));
  EXPECT_TRUE(zv::DbExec("ICltResEnv_AddAlbum", ZV_SQL_INSERT, "INSERT INTO R(Id, Name) VALUES (1, 'collect')",
                         g_hCollectDB, OnDone));
  // Read from outside the agent, this shows that each handle writes to its own file in its own
  // folder, and that the template below received no row.
  EXPECT_EQ(Sqlite(install + "SysEnv.db", "SELECT Name FROM R;"), "sys\n");
  EXPECT_EQ(Sqlite(install + "10001/InterestSns.db", "SELECT Name FROM R;"), "collect\n");
  EXPECT_EQ(Sqlite(install + "Template/SysEnv.db", "SELECT count(*) FROM R;"), "0\n");

  // Opened again, the present file is kept.
  ASSERT_TRUE(zv::OpenSysEnvDB(install));
  EXPECT_EQ(zv::DbMakeFromTemplate(install + "SysEnv.db", install + "Template\\SysEnv.db"),
            zv::DbMakeResult::Present);
  EXPECT_TRUE(zv::DbExec("ISysEnv_LoadKeywords", ZV_SQL_SELECT, "SELECT Name FROM R", g_hSysEnvDB, OnResult));
  CTableBuffer tb;
  ASSERT_TRUE(tb.LoadFromBuffer(g_block.data(), g_block.size()));
  // The row added before is still there. A file made anew from the template would have none.
  EXPECT_EQ(tb.GetRowCount(), 1);

  // Sign-out closes the three account databases, the system one stays.
  uint32_t account0 = g_hAccountEnvDB, collect = g_hCollectDB;
  // The portal handle is opened on R.db merely to have a third one to close.
  g_hPortalCastDB = zv::DbOpen(m_db);
  zv::CloseAccountDBs();
  EXPECT_EQ(g_hAccountEnvDB, 0u);
  EXPECT_EQ(g_hCollectDB, 0u);
  EXPECT_EQ(g_hPortalCastDB, 0u);
  // Calls the agent directly with the old number, to prove that it was closed there too and not
  // just zeroed on this side.
  EXPECT_EQ(g_pfExcuteSqlite3DML(ZV_SQL_SELECT, "SELECT 1", account0, ZvSqlCallback{OnResult}), 0);
  EXPECT_EQ(g_pfExcuteSqlite3DML(ZV_SQL_SELECT, "SELECT 1", collect, ZvSqlCallback{OnResult}), 0);
  EXPECT_NE(g_hSysEnvDB, 0u);
  zv::CloseSysEnvDB();
  EXPECT_EQ(g_hSysEnvDB, 0u);
}

// A piece of a database (left by a copy cut off in an earlier run), a file
// that is no database, or an entry that is no regular file is never taken
// as whole nor waited on: it is kept aside as "<name>.damaged", the
// database made again from its template, and the user told which file.
TEST_F(DbAgentTest, PieceOrOddTargetIsKeptAsideAndMadeAgain) {
  plat::MessageBoxRecorder boxes;
  const std::string install = m_install.install();
  ASSERT_TRUE(plat::CreateFolder(install + "Template"));
  const std::string tmpl = install + "Template/SysEnv.db", target = install + "SysEnv.db";
  // The hex of 30000 random bytes is 60000 characters, which makes the file many pages long. A cut
  // to 4096 bytes is then clearly shorter than the size its header names.
  ASSERT_EQ(Sqlite(tmpl, std::string(kSchema) + "CREATE TABLE S(Id INTEGER PRIMARY KEY, Blob TEXT);"
                                                "INSERT INTO S(Blob) VALUES (hex(randomblob(30000)));"), "");
  std::string whole;
  ASSERT_TRUE(plat::ReadFile(tmpl, whole));
  ASSERT_GT(whole.size(), 8192u);
  // Keeps the full length and loses only the 100-byte header, so it is the header check that must
  // catch it, not the size.
  std::string zeroedHead = whole;
  std::fill(zeroedHead.begin(), zeroedHead.begin() + 100, '\0');
  struct Case {
    const char* name;
    std::string bytes;  // "|" a pipe
    const char* told;
  } cases[] = {
      {"cut", whole.substr(0, 4096), "数据库文件不完整"},
      {"zeroed header", zeroedHead, "文件头无效"},
      {"emptied", "", "文件是空的"},
      {"a pipe", "|", "在其位置上的不是数据库文件"},
  };
  // Each round starts with neither target nor kept file, so the name ".damaged" is free and what
  // is found there belongs to this case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.boxes.clear();
    plat::DeleteFile(target);
    plat::DeleteFile(target + ".damaged");
    if (c.bytes == "|") ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
    else ASSERT_TRUE(plat::WriteFile(target, c.bytes));
    EXPECT_EQ(zv::DbMakeFromTemplate(target, tmpl), zv::DbMakeResult::Copied);
    std::string after, kept;
    ASSERT_TRUE(plat::ReadFile(target, after));
    // Byte equality shows that the database was remade from the template and not patched from the
    // damaged one.
    EXPECT_EQ(after, whole);
    if (c.bytes == "|") {
      // Only its presence is checked, as reading a pipe that has no writer would block.
      EXPECT_TRUE(plat::PathExists(target + ".damaged"));
    } else {
      ASSERT_TRUE(plat::ReadFile(target + ".damaged", kept));
      EXPECT_EQ(kept, c.bytes);
    }
    // The whole repair is told in a single box: the cause, the file and the kept copy.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find(target), std::string::npos);
    EXPECT_NE(boxes.boxes[0].text.find(c.told), std::string::npos) << boxes.boxes[0].text;
    EXPECT_NE(boxes.boxes[0].text.find(target + ".damaged"), std::string::npos) << boxes.boxes[0].text;
  }
  EXPECT_TRUE(zv::OpenSysEnvDB(install));
  zv::CloseSysEnvDB();

  // A target that is simply missing is the ordinary case: made from the template without a box,
  // and found present on the next call.
  boxes.boxes.clear();
  ASSERT_TRUE(plat::DeleteFile(target));
  EXPECT_EQ(zv::DbMakeFromTemplate(target, tmpl), zv::DbMakeResult::Copied);
  EXPECT_EQ(zv::DbMakeFromTemplate(target, tmpl), zv::DbMakeResult::Present);
  EXPECT_TRUE(boxes.boxes.empty());
}

// A document whose file is gone but whose backup is there, or that has a
// folder in its place, is left to its store's load, which takes the backup
// before the template.
TEST_F(DbAgentTest, ADocumentWithABackupIsNotMadeFromTheTemplate) {
  const std::string install = m_install.install();
  ASSERT_TRUE(plat::CreateFolder(install + "Template"));
  const std::string tmpl = install + "Template/Account.lnk.zv!", target = install + "Account.lnk.zv!";
  ASSERT_TRUE(plat::WriteFile(tmpl, "blank"));
  ASSERT_TRUE(plat::WriteFile(target + ".bak", "saved"));
  // Present is returned although nothing stands at target, and no file may be created there: a
  // blank one would hide the saved backup from the store's load.
  EXPECT_EQ(zv::DbMakeFromTemplate(target, tmpl), zv::DbMakeResult::Present);
  EXPECT_FALSE(plat::PathExists(target));
  ASSERT_TRUE(plat::DeleteFile(target + ".bak"));
  // A folder satisfies PathExists but not FileExists, so a .zv! target is left alone even without
  // a backup.
  ASSERT_TRUE(plat::CreateFolder(target));
  EXPECT_EQ(zv::DbMakeFromTemplate(target, tmpl), zv::DbMakeResult::Present);
  ASSERT_TRUE(plat::RemoveFolder(target));
  // With neither an entry nor a backup left, the template is used after all.
  EXPECT_EQ(zv::DbMakeFromTemplate(target, tmpl), zv::DbMakeResult::Copied);
}

}  // namespace
