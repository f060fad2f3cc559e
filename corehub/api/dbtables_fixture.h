// Test fixture of the database statements: the core's records, the built
// SQLite agent, the four databases made from the repository's templates in
// a fresh install, recording decoders in the callback table and a recorder
// of the window messages posted.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/tablebuffer.h"
#include "corehub/api/api_fixture.h"
#include "corehub/api/dbagent.h"
#include "corehub/api/dbcallbacks.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/window.h"
#include "tests/support/testing.h"

namespace dbtest {

// What a decoder was handed: its name and the block, or the count.
struct Call {
  std::string decoder;
  std::string block;
  // Stays -1 for a block of rows; LastTable uses the sign to tell blocks from completion counts.
  int32_t count = -1;
};
// Shared by the decoders and the fixture. It is inline, so several test sources including this
// header still use one list. SetUp and TearDown both empty it.
inline std::vector<Call> g_calls;

// Defines a decoder that records its own name and copies the block by length, so zero bytes inside
// it survive and the test can read it after the agent's buffer is gone.
#define DBTEST_RESULT(name)                                                           \
  inline int32_t name(const uint8_t* b, uint32_t n) {                                 \
    g_calls.push_back({#name, std::string(reinterpret_cast<const char*>(b), n), -1}); \
    return 1;                                                                          \
  }
// The counterpart for completion callbacks: the block stays empty and the count is kept.
#define DBTEST_DONE(name)                     \
  inline int32_t name(int32_t count) {        \
    g_calls.push_back({#name, {}, count});    \
    return 1;                                 \
  }
// Each name is that of a callback table entry without its "pf", so a test can compare the recorded
// name with the entry it expects to be used.
DBTEST_DONE(AccountNone)
DBTEST_RESULT(LoadLinkGroup)
DBTEST_RESULT(LoadAccountRes)
DBTEST_RESULT(LoadLinkAccountRes)
DBTEST_RESULT(LoadPrsnCastMsg)
DBTEST_RESULT(LoadLinkPrsnCastMsg)
DBTEST_RESULT(LoadRichMediaRes)
DBTEST_RESULT(DownloadRichMediaRes)
DBTEST_RESULT(LoadRichMediaResRecentList)
DBTEST_DONE(PortalNone)
DBTEST_RESULT(LoadMicroBlogGroup)
DBTEST_RESULT(LoadRSSGroup)
DBTEST_RESULT(LoadPortalRes)
DBTEST_RESULT(LoadPortalCastMsg)
DBTEST_RESULT(LoadPortalCastMsgNotify)
DBTEST_RESULT(LoadPortalCastMsgRecent)
DBTEST_DONE(CltNone)
DBTEST_DONE(AddMyUserSpace)
DBTEST_DONE(AddAlbum)
DBTEST_DONE(AddCollection)
DBTEST_DONE(AddCollectionFamily)
DBTEST_RESULT(LoadUserSpace)
DBTEST_RESULT(LoadMyAlbumList)
DBTEST_RESULT(LoadMyAlbumListGeneralClass)
DBTEST_RESULT(LoadAlbum)
DBTEST_RESULT(LoadCollectionList)
DBTEST_RESULT(LoadCollection)
DBTEST_RESULT(LoadCollectionFamily)
DBTEST_DONE(SysNone)
DBTEST_RESULT(LoadActHistory)
DBTEST_RESULT(LoadKwHistory)
DBTEST_RESULT(LoadSearchEngine)
DBTEST_RESULT(LoadBlockKw)
DBTEST_RESULT(LoadSystemEnv)

inline TZvDbCallbacks RecordingCallbacks() {
  // Filled by position, so the order must follow the members of TZvDbCallbacks exactly. Two
  // swapped entries of the same type would still compile, and tests would then see the wrong
  // decoder name.
  return TZvDbCallbacks{AccountNone,          LoadLinkGroup,
                        LoadAccountRes,       LoadLinkAccountRes,
                        LoadPrsnCastMsg,      LoadLinkPrsnCastMsg,
                        LoadRichMediaRes,     DownloadRichMediaRes,
                        LoadRichMediaResRecentList,
                        PortalNone,           LoadMicroBlogGroup,
                        LoadRSSGroup,         LoadPortalRes,
                        LoadPortalCastMsg,    LoadPortalCastMsgNotify,
                        LoadPortalCastMsgRecent,
                        CltNone,              AddMyUserSpace,
                        AddAlbum,             AddCollection,
                        AddCollectionFamily,  LoadUserSpace,
                        LoadMyAlbumList,      LoadMyAlbumListGeneralClass,
                        LoadAlbum,            LoadCollectionList,
                        LoadCollection,       LoadCollectionFamily,
                        SysNone,              LoadActHistory,
                        LoadKwHistory,        LoadSearchEngine,
                        LoadBlockKw,          LoadSystemEnv};
}

struct Posted {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  // Lets a test compare the whole list of posts with an expected one.
  bool operator==(const Posted&) const = default;
};

class PostRecorder : public plat::MessagePoster {
 public:
  // Reports success without delivering anything. The target window is not recorded, so tests
  // cannot tell posts to different windows apart.
  bool Post(plat::WndHandle, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    posted.push_back({message, wParam, lParam});
    return true;
  }
  std::vector<Posted> posted;
};

// Gives each test a fresh install with real databases behind the real agent; only the decoders and
// the message poster are replaced. A test calls an export, then looks at g_calls, m_posts, the log
// or the database file.
class DbTablesTest : public apitest::ApiTest {
 protected:
  void SetUp() override {
    apitest::ApiTest::SetUp();
    m_install.CopyFromBin({"libsqlagent.so"});
    m_module = plat::LoadModule(plat::ProgramFolder() + "sqlagent.dll");
    // A failed ASSERT leaves SetUp at once and googletest skips the test body, but TearDown still
    // runs.
    ASSERT_NE(m_module, nullptr) << plat::LastModuleError();
    ASSERT_EQ(zv::BindSqlAgent(m_module), nullptr);
    m_account = m_install.install() + "10001/";
    // The account's folder has to exist before OpenAccountDBs is given it as the place for its
    // databases.
    ASSERT_TRUE(plat::CreateFolder(m_account));
    ASSERT_TRUE(zv::OpenSysEnvDB(m_install.install()));
    ASSERT_TRUE(zv::OpenAccountDBs(m_install.install(), m_account));
    zv::SetDbCallbacks(RecordingCallbacks());
    plat::SetMessagePoster(&m_posts);
    // Last step, so a test starts with an empty list whatever the preparation did.
    g_calls.clear();
  }
  void TearDown() override {
    // The poster is a member of this fixture, so its address must be withdrawn before the fixture
    // is destroyed.
    plat::SetMessagePoster(nullptr);
    zv::SetDbCallbacks({});
    // Databases are closed while the agent is still bound, then the agent is unbound, and only
    // then is its module unloaded.
    zv::CloseAccountDBs();
    zv::CloseSysEnvDB();
    zv::UnbindSqlAgent();
    plat::FreeModule(m_module);
    g_calls.clear();
    apitest::ApiTest::TearDown();
  }

  // What sqlite3 itself prints for the statements on a database file.
  std::string Sqlite(const std::string& db, const std::string& sql) const {
    // The SQL goes through a file, so quotes in it need no shell escaping. Error output is merged
    // into the result, so a failing statement shows up in the comparison.
    std::string script = m_install.install() + "script.sql";
    plat::WriteFile(script, sql);
    std::string out = zvtest::RunCommand("sqlite3 -batch '" + db + "' < '" + script + "' 2>&1");
    plat::DeleteFile(script);
    return out;
  }
  // Three databases lie in the account's folder and SysEnv.db in the install folder, matching the
  // paths SetUp opens.
  std::string AccountDb() const { return m_account + "AccountEnv.db"; }
  std::string PortalDb() const { return m_account + "PortalCast.db"; }
  std::string CollectDb() const { return m_account + "InterestSns.db"; }
  std::string SysDb() const { return m_install.install() + "SysEnv.db"; }

  // The decoders called so far, by name.
  static std::vector<std::string> Decoders() {
    // In the order of the calls, with repeats kept.
    std::vector<std::string> out;
    for (const Call& c : g_calls) out.push_back(c.decoder);
    return out;
  }
  // The rows of the last block a decoder got.
  static bool LastTable(CTableBuffer& tb) {
    // Searches from the newest call and passes over completions: after LoadAlbum and then CltNone
    // it loads the block of LoadAlbum. False if no block was recorded.
    for (auto it = g_calls.rbegin(); it != g_calls.rend(); ++it)
      if (it->count < 0) return tb.LoadFromBuffer(it->block.data(), it->block.size());
    return false;
  }
  void ClearLog() const { plat::DeleteFile(m_install.program() + "vevevidav.log"); }

  // Each call writes exactly its own failure line, naming the entry point
  // ("" or "2") its wording gives, and no decoder runs.
  struct FailureCase {
    // A plain function pointer, so a lambda given here cannot capture anything.
    void (*run)();
    const char* issuer;
    const char* entry = "";
  };
  void ExpectFailureLines(std::initializer_list<FailureCase> cases) const {
    for (const FailureCase& c : cases) {
      // The log is removed before each case, so the comparison sees the lines of that case alone;
      // a second line fails it as surely as a missing one.
      ClearLog();
      c.run();
      EXPECT_EQ(m_install.LogLines(), std::vector<std::string>{std::string(c.issuer) + "() error: g_pfExcuteSqlite3DML" +
                                                               c.entry + "() return failure"});
    }
    // Checked once for all cases, so a test that ran successful statements earlier must clear
    // g_calls before calling this.
    EXPECT_TRUE(g_calls.empty());
  }

  plat::ModuleHandle m_module = nullptr;
  std::string m_account;
  PostRecorder m_posts;
};

}  // namespace dbtest
