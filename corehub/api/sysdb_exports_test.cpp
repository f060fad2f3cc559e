// The system database's tables against a database made from the template.
#include "corehub/api/sysdb_exports.h"

#include <cstring>

#include "common/fixedtext.h"
#include "corehub/api/dbtables_fixture.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/protect.h"
#include "corehub/signin/sysenv.h"

namespace {

using dbtest::DbTablesTest;
using SysDbTest = DbTablesTest;

// Drops the line ends that the Sqlite helper leaves after its output, so a single row can be
// compared without them.
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// Adds five engines under different class texts, reads them back as stored and through the loader,
// then changes one and removes another.
TEST_F(SysDbTest, EnginesAreFiledByTheirClassKeyOrDisplayName) {
  struct Case {
    const char* classText;
    uint8_t encode;
    int32_t bDefault;
    const char* row;
  } cases[] = {
      {"tools", 2, 1, "2|0|T|2"},
      {"工具", 1, 0, "2|1|F|1"},  // what the table's decoder gives an engine
      {"page", 3, 0, "0|2|F|3"},
      {"nope", 4, 0, "0|3|F|0"},
      {"Tools", 0, 0, "0|4|F|0"},  // keys compare exactly
  };
  // Runs on across the classes instead of restarting in each, so the rank alone identifies a row:
  // "page" lands in class 0 with rank 2.
  int32_t rank = 0;
  for (const Case& c : cases) {
    SearchEngineRecord r{};
    // Fills the whole field and leaves no terminator, to show that the read stops at 63 bytes.
    std::memset(r.szName, 'n', sizeof(r.szName));
    zv::PutText(r.szUrl, "http://s/?q=it's");
    zv::PutText(r.szClassName, c.classText);
    r.chEncode = c.encode;
    r.bDefault = c.bDefault;
    ISysEnv_AddSearchEngine_SQLite(rank, &r);
    EXPECT_EQ(Trimmed(Sqlite(SysDb(), "SELECT Class, RankInClass, bDefault, Encode FROM SEARCH_ENGINE WHERE "
                                      "RankInClass = " + std::to_string(rank) + ";")),
              c.row)
        << c.classText;
    ++rank;
  }
  // DISTINCT folds the five rows into one line only if they all agree. The apostrophe in the
  // address would break a statement put together from text.
  EXPECT_EQ(Sqlite(SysDb(), "SELECT DISTINCT length(Name), Url FROM SEARCH_ENGINE;"), "63|http://s/?q=it's\n");

  // Every class comes back with its Class column, by class and rank.
  for (int32_t engineClass : {0, 17}) {
    dbtest::g_calls.clear();
    ISysEnv_LoadSearchEngine(engineClass);
    CTableBuffer tb;
    ASSERT_TRUE(LastTable(tb));
    ASSERT_EQ(tb.GetRowCount(), 5);
    EXPECT_EQ(tb.GetCell(0, "Class")->GetInt64(), 0);
    // Sorted by class the rows are 0, 0, 0, 2, 2, so row 3 is the first engine of class 2.
    EXPECT_EQ(tb.GetCell(3, "Class")->GetInt64(), 2);
    EXPECT_EQ(tb.GetCell(4, "RankInClass"), nullptr);
  }
  for (int32_t bad : {-1, 18}) {
    dbtest::g_calls.clear();
    ISysEnv_LoadSearchEngine(bad);
    EXPECT_TRUE(dbtest::g_calls.empty()) << bad;
  }

  SearchEngineRecord r{};
  zv::PutText(r.szName, "改名");
  zv::PutText(r.szClassName, "tools");
  // Renames the first "tools" engine and deletes the "Tools" row, which was filed as class 0 with
  // rank 4. The engine at 2|1 has to keep its 63 letters.
  ISysEnv_UpdateSearchEngine(0, &r);
  ISysEnv_DeleteSearchEngine_SQLite(0, 4);
  EXPECT_EQ(Sqlite(SysDb(), "SELECT Class, RankInClass, Name FROM SEARCH_ENGINE WHERE Class = 2 OR RankInClass = 4 "
                            "ORDER BY RankInClass;"),
            "2|0|\xb8\xc4\xc3\xfb\n2|1|" + std::string(63, 'n') + "\n");
  EXPECT_TRUE(m_install.LogLines().empty());
}

// Writes an account, checks that its two secrets are unreadable as stored yet open to the full
// arrays, then updates, loads and deletes the row.
TEST_F(SysDbTest, SavedSignInValuesAreWrittenProtectedWhole) {
  HistoryActRecord h{};
  h.ui16SrvCls = 1;
  // Has its top bit set, to follow the signed storage: the row shows -16.
  h.ui64ZVID = 0xFFFFFFFFFFFFFFF0ull;
  std::memset(h.szNickname, 'k', sizeof(h.szNickname));
  for (int i = 0; i < 16; ++i) h.abConfirmedCheckDigest[i] = static_cast<uint8_t>(0xA0 + i);
  // Runs from 1 to 238 without wrapping, so the 80 bytes are distinct and not zero, and a cut or
  // shifted block would show.
  for (int i = 0; i < 80; ++i) h.abSavedLoginBlock[i] = static_cast<uint8_t>(i * 3 + 1);
  h.DivezarLen = 10;
  h.bAutoLogin = 1;
  h.LastRequestDtTm = 1700000000;
  ISysEnv_AddActHistory(3, &h);

  std::string row = Trimmed(Sqlite(SysDb(), "SELECT ServiceClass, ZVID, Nickname, quote(CustomFaceMD5), DivezarLen, "
                                            "bSuccessLastReq, bAutoLogin, LastRequestDtTm FROM ACT_HISTORY;"));
  // quote() prints '' for an empty text and NULL for a missing one, so this also proves that
  // CustomFaceMD5 was set to empty.
  EXPECT_EQ(row, "1|-16|kkkkkkkkkkkk|''|10|F|T|1700000000");
  for (auto [column, bytes, count] : {std::tuple{"Zedazor", h.abConfirmedCheckDigest, 16},
                                      std::tuple{"Divezar", h.abSavedLoginBlock, 80}}) {
    std::string stored = Trimmed(Sqlite(SysDb(), std::string("SELECT ") + column + " FROM ACT_HISTORY;"));
    ASSERT_TRUE(zv::IsProtectedText(stored)) << column;
    // Looks for the first eight bytes as sixteen hex digits, which an unprotected value would
    // contain.
    EXPECT_EQ(stored.find(zv::HexText(bytes, 8)), std::string::npos) << "no clear digits of " << column;
    std::string opened;
    ASSERT_TRUE(zv::UnprotectValue(stored, zv::ProtectForm::Hex, opened));
    EXPECT_EQ(zv::HexText(reinterpret_cast<const uint8_t*>(opened.data()), opened.size()),
              zv::HexText(bytes, count))
        << column << ": every byte, whatever DivezarLen says";
    // Guards the comparison above, which would also hold if HexText cut both sides alike: 16 bytes
    // give 32 digits, 80 give 160.
    EXPECT_EQ(zv::HexText(bytes, count).size(), count * 2u);
  }

  h.bAutoLogin = 0;
  h.DivezarLen = 80;
  ISysEnv_UpdateActHistory(3, &h);
  EXPECT_EQ(Sqlite(SysDb(), "SELECT bAutoLogin, DivezarLen FROM ACT_HISTORY WHERE No = 3;"), "F|80\n");
  ISysEnv_LoadActHistory();
  // One entry each for the add, the update and the load; the delete follows later and is not
  // counted.
  EXPECT_EQ(Decoders(), (std::vector<std::string>{"SysNone", "SysNone", "LoadActHistory"}));
  ISysEnv_DeleteActHistory(3);
  EXPECT_EQ(Sqlite(SysDb(), "SELECT count(*) FROM ACT_HISTORY;"), "0\n");
  EXPECT_TRUE(m_install.LogLines().empty()) << "no value ever reaches the log";
}

// Covers the sealed proxy password, an ordinary setting at its limits, the update by name and the
// order of defaults and select.
TEST_F(SysDbTest, SettingsKeepTheProxyPasswordProtectedAndLoadOverTheDefaults) {
  SystemEnvRecord r{};
  r.No = kSystemEnvProxyPassword;
  zv::PutText(r.Name, "sysag_psw");
  zv::PutText(r.ValueString, "p'ss");
  ISysEnv_AddSystemEnv(&r);
  SystemEnvRecord port{};
  port.No = 9;
  zv::PutText(port.Name, "syslk_port");
  // Equals 4294967297, one more than 32 bits can hold plus one, so a narrowed value would come
  // back as 1.
  port.ValueInt = 0x100000001ll;
  port.ValueBool = 2;
  std::memset(port.ValueString, 'v', sizeof(port.ValueString));
  ISysEnv_AddSystemEnv(&port);
  EXPECT_EQ(Sqlite(SysDb(), "SELECT No, ValueBool, ValueInt, length(ValueString) FROM SYSTEM_ENV WHERE No = 9;"),
            "9|T|4294967297|512\n");
  std::string stored = Trimmed(Sqlite(SysDb(), "SELECT ValueString FROM SYSTEM_ENV WHERE No = 16;"));
  std::string opened;
  ASSERT_TRUE(zv::UnprotectValue(stored, zv::ProtectForm::Base64, opened)) << stored;
  EXPECT_EQ(opened, "p'ss");

  // Updated by name; an empty password stays empty.
  zv::PutText(r.ValueString, "");
  // Changed together with the emptied password, to prove that the update found its row by name.
  r.ValueInt = 5;
  ISysEnv_UpdateSystemEnv(&r);
  EXPECT_EQ(Sqlite(SysDb(), "SELECT ValueInt, quote(ValueString) FROM SYSTEM_ENV WHERE Name = 'sysag_psw';"),
            "5|''\n");

  // The defaults are set first, also when the select then fails.
  for (bool open : {true, false}) {
    // Spoils three values before each load, so the checks below can pass only if the defaults were
    // really set again.
    g_pZvSysEnvConfig->world[0] = 0xFF;
    g_pZvSysEnvConfig->pDevice->ui16LocalPort = 1;
    g_pZvSysEnvConfig->pBrowserConfig->strProxyPassword = "old";
    // Closing belongs to the second pass because the database stays closed afterwards. That load
    // then logs one line and reaches no decoder.
    if (!open) zv::CloseSysEnvDB();
    dbtest::g_calls.clear();
    ClearLog();
    ISysEnv_LoadSystemEnv();
    EXPECT_EQ(g_pZvSysEnvConfig->world[0], 0);
    EXPECT_EQ(g_pZvSysEnvConfig->pDevice->ui16LocalPort, 7011);
    EXPECT_EQ(g_pZvSysEnvConfig->pBrowserConfig->strProxyPassword, "");
    EXPECT_EQ(Decoders().size(), open ? 1u : 0u);
    EXPECT_EQ(m_install.LogLines().size(), open ? 0u : 1u);
  }
}

TEST_F(SysDbTest, KeywordsAndFilterKeywords) {
  // Number 2 goes in before number 1, so the expected order shows sorting by No and not by
  // insertion.
  ISysEnv_AddKwHistory(2, "b's");
  ISysEnv_AddKwHistory(1, "搜索");
  ISysEnv_UpdateKwHistory(2, "c's");
  ISysEnv_AddBlockKw("坏");
  ISysEnv_AddBlockKw("");
  EXPECT_EQ(Sqlite(SysDb(), "SELECT Keyword FROM KW_HISTORY ORDER BY No; SELECT count(*) FROM BLOCK_KW;"),
            "\xcb\xd1\xcb\xf7\nc's\n2\n");
  dbtest::g_calls.clear();
  ISysEnv_LoadKwHistory();
  ISysEnv_LoadBlockKw();
  EXPECT_EQ(Decoders(), (std::vector<std::string>{"LoadKwHistory", "LoadBlockKw"}));
  CTableBuffer tb;
  // g_calls[0] is the keyword load, the first call after the clear; its row 1 is number 2 with the
  // updated text.
  ASSERT_TRUE(tb.LoadFromBuffer(dbtest::g_calls[0].block.data(), dbtest::g_calls[0].block.size()));
  EXPECT_EQ(tb.GetCell(1, "Keyword")->GetText(), "c's");
  ISysEnv_DeleteKwHistory(1);
  EXPECT_EQ(Sqlite(SysDb(), "SELECT count(*) FROM KW_HISTORY;"), "1\n");
}

TEST_F(SysDbTest, EveryFailureLineAsItsExportWordsIt) {
  zv::CloseSysEnvDB();
  // Static, because lambdas without captures can use variables of the function only if these have
  // static storage.
  static HistoryActRecord h{};
  static SearchEngineRecord e{};
  static SystemEnvRecord s{};
  // Runs every export of the header against the closed database. The engine class has to be within
  // 0 to 17 here, or no statement would be issued and no line logged.
  ExpectFailureLines({
      {[] { ISysEnv_LoadActHistory(); }, "ISysEnv_LoadActHistory"},
      {[] { ISysEnv_LoadKwHistory(); }, "ISysEnv_LoadKwHistory"},
      {[] { ISysEnv_LoadSearchEngine(3); }, "ISysEnv_LoadSearchEngine"},
      {[] { ISysEnv_LoadBlockKw(); }, "ISysEnv_LoadBlockKw"},
      {[] { ISysEnv_LoadSystemEnv(); }, "ISysEnv_LoadSystemEnv"},
      {[] { ISysEnv_AddActHistory(1, &h); }, "ISysEnv_AddActHistory"},
      {[] { ISysEnv_UpdateActHistory(1, &h); }, "ISysEnv_UpdateActHistory"},
      {[] { ISysEnv_DeleteActHistory(1); }, "ISysEnv_DeleteActHistory"},
      {[] { ISysEnv_AddKwHistory(1, "k"); }, "ISysEnv_AddKwHistory"},
      {[] { ISysEnv_UpdateKwHistory(1, "k"); }, "ISysEnv_UpdateKwHistory"},
      {[] { ISysEnv_DeleteKwHistory(1); }, "ISysEnv_DeleteKwHistory"},
      {[] { ISysEnv_AddSearchEngine_SQLite(0, &e); }, "ISysEnv_AddSearchEngine_SQLite"},
      {[] { ISysEnv_UpdateSearchEngine(0, &e); }, "ISysEnv_UpdateSearchEngine"},
      {[] { ISysEnv_DeleteSearchEngine_SQLite(0, 0); }, "ISysEnv_DeleteSearchEngine_SQLite"},
      {[] { ISysEnv_AddBlockKw("k"); }, "ISysEnv_AddBlockKw"},
      {[] { ISysEnv_AddSystemEnv(&s); }, "ISysEnv_AddSystemEnv"},
      {[] { ISysEnv_UpdateSystemEnv(&s); }, "ISysEnv_UpdateSystemEnv"},
  });
}

}  // namespace
