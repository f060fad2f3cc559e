// The system database's results over rows that sqlite3 put into a
// database made from the template.
#include <cstring>
#include <functional>

#include "corehub/runtime/protect.h"

#include "corehub/api/sysdb_exports.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "corehub/stores/dbresults_fixture.h"
#include "corehub/stores/sysuistate.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace {

using dbrtest::DbResultsTest;

// Tests put rows into the database with Fill, load them through the ISysEnv_ calls and then look
// at the global environment. Some call the callbacks directly, to pass a block that no query would
// give.
class SysResultsTest : public DbResultsTest {
 protected:
  // Dereferenced unchecked, here and in Browser(), so the environment has to exist before a test
  // body runs.
  TZvSysEnvConfig& Sys() { return *g_pZvSysEnvConfig; }
  TZvBrowserConfig& Browser() { return *g_pZvSysEnvConfig->pBrowserConfig; }
  void Setting(int no, const char* flag, long long value, const std::string& text) const {
    // Static, so every row gets a name of its own, also across tests. The text goes into the
    // statement unescaped and must hold no single quote.
    static int name = 0;
    Fill(SysDb(), "INSERT INTO SYSTEM_ENV VALUES (" + std::to_string(no) + ", 'n" + std::to_string(++name) + "', '" +
                      flag + "', " + std::to_string(value) + ", '" + text + "');");
  }
  // Deletes the rows after loading; what was loaded stays in the environment for the checks.
  void LoadSettings() {
    ISysEnv_LoadSystemEnv();
    Fill(SysDb(), "DELETE FROM SYSTEM_ENV;");
  }
};

// One account goes in through the interface, which seals its values, and two as raw rows with
// plain, cut or missing values. All three are then loaded together.
TEST_F(SysResultsTest, RememberedAccounts) {
  HistoryActRecord a{};
  a.ui16SrvCls = 1;
  a.ui64ZVID = 10001;
  // Bytes 1 to 80 all differ, so a shifted or shortened block would show.
  for (int i = 0; i < 80; ++i) a.abSavedLoginBlock[i] = static_cast<uint8_t>(i + 1);
  std::memset(a.abConfirmedCheckDigest, 0xC3, 16);
  a.DivezarLen = 80;
  a.LastRequestDtTm = 50;
  ISysEnv_AddActHistory(1, &a);
  EXPECT_EQ(Sqlite(SysDb(), "SELECT substr(Zedazor, 1, 5), substr(Divezar, 1, 5) FROM ACT_HISTORY;"), "zvp1:|zvp1:\n");
  Fill(SysDb(), "INSERT INTO ACT_HISTORY VALUES (2, 1, 10001, '123456789012345', 3, '', '0a0b0c0d0e', "
                "'ffzz', 81, 'T', 'true', 'F', 60, 70);"
                "INSERT INTO ACT_HISTORY VALUES (3, 2, 20002, NULL, 4, '', NULL, NULL, 5, 'F', 'F', 'T', 10, 0);");
  // The request times 60, 50 and 10 fix the order: the plain row, the sealed account, then account
  // 20002.
  ISysEnv_LoadActHistory();
  auto* list = Sys().pRecentAccountList;
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Strings(0), list->Strings(1)) << "the same account twice, newest request first";
  EXPECT_EQ(list->Strings(0), ZvAccountKey(1, 10001));
  const TZvAccountLog* plain = list->Objects(0);
  // Fifteen characters were stored and twelve fit.
  EXPECT_EQ(plain->strNickname, "123456789012");
  // The eleven bytes not named are zero, as the loader must leave them after the five it read.
  const uint8_t five[16] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e};
  EXPECT_EQ(std::memcmp(plain->abConfirmedCheckDigest, five, 16), 0);
  EXPECT_EQ(plain->nSavedLoginLen, 0) << "a length beyond the 80-byte block";
  // "ffzz" gives one byte before the reading stops. The block is read although its length was
  // turned down.
  EXPECT_EQ(plain->abSavedLoginBlock[0], 0xff);
  EXPECT_EQ(plain->abSavedLoginBlock[1], 0);
  // The row holds the word 'true' where the others hold T or F; both forms count as set.
  EXPECT_EQ(plain->bAutoLogin, 1);
  EXPECT_EQ(plain->tmLastSuccess, 70);
  const TZvAccountLog* sealed = list->Objects(1);
  EXPECT_EQ(std::memcmp(sealed->abSavedLoginBlock, a.abSavedLoginBlock, 80), 0);
  EXPECT_EQ(std::memcmp(sealed->abConfirmedCheckDigest, a.abConfirmedCheckDigest, 16), 0);
  EXPECT_EQ(sealed->nSavedLoginLen, 80);
  EXPECT_EQ(list->Objects(2)->bMasterLogHidden, 1);
  // Plain and NULL values are normal input and leave nothing in the log.
  EXPECT_TRUE(m_install.LogLines().empty());

  // The list was emptied before the block turned out unreadable, so the three accounts are gone.
  EXPECT_EQ(SysEnvDB_CallBack_LoadActHistory(dbrtest::kBadBlock, sizeof dbrtest::kBadBlock), 0);
  EXPECT_EQ(list->Count(), 0);
}

// The keyword rows go in as 2 then 1 and come out by number, so the empty one is last. Of the
// three filter rows only 'bad' is left.
TEST_F(SysResultsTest, KeywordsKeepEmptyOnesAndFilterWordsDoNot) {
  Fill(SysDb(), "INSERT INTO KW_HISTORY VALUES (2, ''); INSERT INTO KW_HISTORY VALUES (1, '搜索');"
                "INSERT INTO BLOCK_KW VALUES (''); INSERT INTO BLOCK_KW VALUES ('bad'); INSERT INTO BLOCK_KW VALUES (NULL);");
  ISysEnv_LoadKwHistory();
  ISysEnv_LoadBlockKw();
  ASSERT_EQ(Sys().pKeywordList->Count(), 2);
  // The database text arrives in GBK, two bytes for each of the two characters.
  EXPECT_EQ(Sys().pKeywordList->Strings(0), "\xcb\xd1\xcb\xf7");
  EXPECT_EQ(Sys().pKeywordList->Strings(1), "");
  ASSERT_EQ(Browser().pFilterKeywordList->Count(), 1);
  EXPECT_EQ(Browser().pFilterKeywordList->Strings(0), "bad");
}

// Three engines belong to class 2 and one to class 0; classes 18 and -1 have no list. Encoding 4
// must come back as 0 and 3 as it is.
TEST_F(SysResultsTest, SearchEnginesByTheirClass) {
  Fill(SysDb(), "INSERT INTO SEARCH_ENGINE VALUES (2, 0, 'a', 'http://a/', 'T', 1);"
                "INSERT INTO SEARCH_ENGINE VALUES (2, 1, 'b', 'http://b/', 'F', 4);"
                "INSERT INTO SEARCH_ENGINE VALUES (2, 2, 'c', 'http://c/', 'F', 3);"
                "INSERT INTO SEARCH_ENGINE VALUES (18, 0, 'x', '', 'F', 1);"
                "INSERT INTO SEARCH_ENGINE VALUES (-1, 0, 'y', '', 'F', 1);"
                "INSERT INTO SEARCH_ENGINE VALUES (0, 0, 'web', '', 'F', 2);");
  ISysEnv_LoadSearchEngine(0);
  TZvSearchEngineList* tools = Browser().pSearchEngineLists[2];
  ASSERT_EQ(tools->Count(), 3);
  // The keys count up from 0 within the class.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tools->Strings(i), std::to_string(i));
  EXPECT_EQ(tools->Objects(0)->bDefault, 1);
  EXPECT_EQ(tools->Objects(1)->nEncode, 0);
  EXPECT_EQ(tools->Objects(2)->nEncode, 3);
  EXPECT_EQ(tools->Objects(0)->strClassName, "\xb9\xa4\xbe\xdf");
  ASSERT_EQ(Browser().pSearchEngineLists[0]->Count(), 1);
  EXPECT_EQ(Browser().pSearchEngineLists[0]->Objects(0)->strClassName, "\xcd\xf8\xd2\xb3");
  // Summing all lists shows that the two rows without a class did not land in some other list.
  int total = 0;
  for (TZvSearchEngineList* l : Browser().pSearchEngineLists) total += l->Count();
  EXPECT_EQ(total, 4);
  // An unreadable block leaves every list as it was.
  EXPECT_EQ(SysEnvDB_CallBack_LoadSearchEngine(dbrtest::kBadBlock, sizeof dbrtest::kBadBlock), 0);
  // Unlike the account list, which the same kind of block empties.
  EXPECT_EQ(tools->Count(), 3);
}

// Covers each way a setting is stored: identifiers, a 64-bit number, a port with two homes, texts,
// flags, switches and UI words.
TEST_F(SysResultsTest, NamedSettings) {
  // Byte i is i times 0x11, so byte 1 must read 0x11 and byte 15 must read 0xff.
  const std::string hex32 = "00112233445566778899aabbccddeeff";
  Setting(0, "F", 0, hex32);
  Setting(1, "F", 0, hex32);
  // Needs more than 32 bits; a narrowed copy would come out as 0x23456789.
  Setting(2, "F", 0x123456789LL, "");
  Setting(9, "F", 7012, "");
  Setting(15, "F", 0, "user");
  Setting(57, "F", 800, "");
  // The number is 0 and the flag is set, so a result of 1 can only come from the flag.
  Setting(96, "T", 0, "");
  // Beyond the range 0 to 2 and therefore stored as 0, while the 2 in the next row is kept.
  Setting(100, "F", 3, "");
  Setting(101, "F", 2, "");
  Setting(107, "F", 0, "北京");
  Setting(113, "F", 11, "");
  Setting(118, "F", 4, "");
  // A lower-case t counts as set too.
  Setting(23, "t", 0, "");
  // The second number of the range that starts at 39, so it lands at index 1.
  Setting(40, "T", 0, "");
  LoadSettings();
  EXPECT_EQ(Sys().world[1], 0x11);
  EXPECT_EQ(Sys().chaos[15], 0xff);
  EXPECT_EQ(Sys().founder, 0x123456789u);
  EXPECT_EQ(Sys().pDevice->ui16LocalPort, 7012);
  EXPECT_EQ(Browser().ui16Port, 7012);
  EXPECT_EQ(Browser().strProxyUser, "user");
  EXPECT_EQ(Sys().anUiWords1[zvui::kDefUIWidth], 800);
  EXPECT_EQ(Sys().anUiWords1[zvui::kSysNavVisible], 1);
  EXPECT_EQ(Sys().anUiWords1[zvui::kPtMode], 0);
  EXPECT_EQ(Sys().anUiWords1[zvui::kScMode], 2);
  EXPECT_EQ(Sys().strLocalCity, "\xb1\xb1\xbe\xa9");
  EXPECT_EQ(Sys().strFontName, "Arial");
  EXPECT_EQ(Sys().anUiWords3[zvui::kSkinMain], 4);
  EXPECT_EQ(Browser().bBlockAudio, 1);
  EXPECT_EQ(Browser().anViewSrcSwitches[1], 1);
}

// Rows straight into the callback, which sets no default itself.
TEST_F(SysResultsTest, IdentifiersFontsAndNumbersWithoutAField) {
  const std::string hex32 = "00112233445566778899aabbccddeeff";
  // The first two rows try an identifier one character short and one with a bad last character.
  // Nos 82, 200 and -1 have no field; they carry 1 and a set flag, so a stray write would show.
  struct Row {
    int64_t no;
    std::string text;
    int64_t value;
  } rows[] = {{0, hex32.substr(0, 31), 0}, {1, hex32.substr(0, 31) + "g", 0}, {82, "x", 1}, {200, "x", 1},
              {-1, "x", 1},               {113, "", 16}};
  CTableBufferWriter w;
  // The names are those the callback asks for, and each row below must add its values in this
  // order.
  for (const char* c : {"No", "ValueBool", "ValueInt", "ValueString"}) w.AddColumn(c);
  for (const Row& r : rows) {
    w.BeginRow();
    w.AddInt64(r.no);
    w.AddText("T");
    w.AddInt64(r.value);
    w.AddText(r.text);
  }
  std::string block = w.Finish();
  // A value that is neither zero nor in the rows tells an identifier left alone from one that was
  // cleared.
  std::memset(Sys().world, 0x5A, 16);
  std::memset(Sys().chaos, 0x5A, 16);
  Sys().strFontName = "Arial";
  // Copies taken before the load; the comparisons cover as many bytes as these arrays have.
  int32_t words1[57], words3[5];
  std::memcpy(words1, Sys().anUiWords1, sizeof words1);
  std::memcpy(words3, Sys().anUiWords3, sizeof words3);
  ASSERT_EQ(SysEnvDB_CallBack_LoadSystemEnv(reinterpret_cast<const uint8_t*>(block.data()), block.size()), 1);
  EXPECT_EQ(Sys().world[0], 0x5A) << "31 characters change nothing";
  EXPECT_EQ(Sys().chaos[0], 0) << "a character that is not hexadecimal gives zeros";
  EXPECT_EQ(Sys().chaos[15], 0);
  EXPECT_EQ(std::memcmp(words1, Sys().anUiWords1, sizeof words1), 0);
  EXPECT_EQ(std::memcmp(words3, Sys().anUiWords3, sizeof words3), 0);
  // Differs from the Arial set above, which shows that the font row was applied.
  EXPECT_EQ(Sys().strFontName, "\xcb\xce\xcc\xe5");
  EXPECT_EQ(SysEnvDB_CallBack_LoadSystemEnv(dbrtest::kBadBlock, sizeof dbrtest::kBadBlock), 0);
  EXPECT_EQ(Sys().strFontName, "\xcb\xce\xcc\xe5");
}

// Goes through the three outcomes in turn: sealed and opened, plain, and marked but impossible to
// open, which gives a blank password.
TEST_F(SysResultsTest, TheProxyPasswordIsReadProtectedOrPlain) {
  SystemEnvRecord r{};
  r.No = kSystemEnvProxyPassword;
  std::strcpy(r.Name, "sysag_psw");
  std::strcpy(r.ValueString, "s3cret");
  ISysEnv_AddSystemEnv(&r);
  EXPECT_EQ(Sqlite(SysDb(), "SELECT substr(ValueString, 1, 5) FROM SYSTEM_ENV;"), "zvp1:\n");
  ISysEnv_LoadSystemEnv();
  EXPECT_EQ(Browser().strProxyPassword, "s3cret");
  Fill(SysDb(), "UPDATE SYSTEM_ENV SET ValueString = 'plain';");
  ISysEnv_LoadSystemEnv();
  EXPECT_EQ(Browser().strProxyPassword, "plain");
  Fill(SysDb(), "UPDATE SYSTEM_ENV SET ValueString = 'zvp1:00ff';");
  ISysEnv_LoadSystemEnv();
  EXPECT_EQ(Browser().strProxyPassword, "");
  // Whatever was logged on the way may name neither the password nor the stored text.
  for (const std::string& line : m_install.LogLines()) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos);
    EXPECT_EQ(line.find("00ff"), std::string::npos);
  }
}

// A remembered value that the key no longer opens is read as blank; the
// update that follows writes its stored text back, not a blank sealed
// anew, until a new value is given.
TEST_F(SysResultsTest, ValuesTheKeyRefusesStayInTheDatabaseUntilReplaced) {
  const std::string key = zv::ProtectKeyPath();
  // Each case spoils the key in a different way; all must lead to the same behaviour.
  struct Case {
    const char* name;
    std::function<bool()> damage;
  } cases[] = {
      {"key cut", [&] { return plat::WriteFile(key, "short"); }},
      {"key deleted", [&] { return plat::DeleteFile(key); }},
      {"a folder in its place", [&] { return plat::DeleteFile(key) && plat::CreateFolder(key); }},
  };
  plat::MessageBoxRecorder boxes;
  // Drops the newline that ends the query's output, so that stored texts compare exactly.
  auto stored = [&](const std::string& sql) {
    std::string s = Sqlite(SysDb(), sql);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  };
  const std::string secrets = "SELECT Zedazor || '|' || Divezar FROM ACT_HISTORY WHERE No = 1;";
  const std::string proxy = "SELECT ValueString FROM SYSTEM_ENV WHERE No = 16;";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from empty tables and seals new values under the key then in use.
    Fill(SysDb(), "DELETE FROM ACT_HISTORY; DELETE FROM SYSTEM_ENV;");
    HistoryActRecord a{};
    a.ui16SrvCls = 1;
    a.ui64ZVID = 10001;
    std::memset(a.abConfirmedCheckDigest, 0xC3, 16);
    std::memset(a.abSavedLoginBlock, 0x5A, 80);
    a.DivezarLen = 80;
    ISysEnv_AddActHistory(1, &a);
    SystemEnvRecord p{};
    p.No = kSystemEnvProxyPassword;
    std::strcpy(p.Name, "sysag_psw");
    std::strcpy(p.ValueString, "s3cret");
    ISysEnv_AddSystemEnv(&p);
    // Taken before the key is damaged, as the texts that must survive the update.
    const std::string sealed = stored(secrets), sealedProxy = stored(proxy);
    ASSERT_EQ(sealed.substr(0, 5), "zvp1:");
    ASSERT_EQ(sealedProxy.substr(0, 5), "zvp1:");

    ASSERT_TRUE(c.damage());
    ISysEnv_LoadActHistory();
    ISysEnv_LoadSystemEnv();
    ASSERT_EQ(Sys().pRecentAccountList->Count(), 1);
    // Points into the list, which the next load clears, so its bytes are copied out before that.
    const TZvAccountLog* read = Sys().pRecentAccountList->Objects(0);
    EXPECT_EQ(read->abConfirmedCheckDigest[0], 0) << "refused, read as blank";
    EXPECT_EQ(Browser().strProxyPassword, "");

    // Saved again with what was read: the stored texts stand.
    HistoryActRecord again{};
    again.ui16SrvCls = 1;
    again.ui64ZVID = 10001;
    std::memcpy(again.abConfirmedCheckDigest, read->abConfirmedCheckDigest, 16);
    std::memcpy(again.abSavedLoginBlock, read->abSavedLoginBlock, 80);
    again.DivezarLen = 80;
    // Was 0 when the account was added. Its change proves that the update reached the row while
    // the two secrets stayed as they were.
    again.bAutoLogin = 1;
    ISysEnv_UpdateActHistory(1, &again);
    std::strcpy(p.ValueString, "");
    ISysEnv_UpdateSystemEnv(&p);
    EXPECT_EQ(stored(secrets), sealed);
    EXPECT_EQ(stored(proxy), sealedProxy);
    EXPECT_EQ(stored("SELECT bAutoLogin FROM ACT_HISTORY WHERE No = 1;"), "T");

    // A value given again is written, sealed under the key now in use.
    std::memset(again.abConfirmedCheckDigest, 0x11, 16);
    ISysEnv_UpdateActHistory(1, &again);
    std::strcpy(p.ValueString, "n3w");
    ISysEnv_UpdateSystemEnv(&p);
    ISysEnv_LoadActHistory();
    ISysEnv_LoadSystemEnv();
    ASSERT_EQ(Sys().pRecentAccountList->Count(), 1);
    EXPECT_EQ(Sys().pRecentAccountList->Objects(0)->abConfirmedCheckDigest[15], 0x11);
    EXPECT_EQ(Browser().strProxyPassword, "n3w");
    // The damaged key may be left beside the new one, as a folder in the last case. It is removed
    // so the next case does not meet it; the file deletion is not asserted, since there may be no
    // file.
    if (plat::FolderExists(key + ".damaged")) {
      ASSERT_TRUE(plat::RemoveFolder(key + ".damaged"));
    }
    plat::DeleteFile(key + ".damaged");
  }
}

}  // namespace
