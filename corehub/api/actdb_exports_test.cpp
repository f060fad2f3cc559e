// The account database's tables against a database made from the template.
#include "corehub/api/actdb_exports.h"

#include <cstring>

#include "common/fixedtext.h"
#include "corehub/api/dbtables_fixture.h"
#include "corehub/api/link_exports.h"
#include "corehub/signin/actenv.h"

namespace {

using dbtest::DbTablesTest;

// Counts member queries started by AddMissingGroups, so a test can tell a repeated load from a
// skipped one.
int g_memberLoads = 0;

// Decoders of the test's own, in the shape of the real ones: a group row
// not yet listed is added and its members loaded from inside the decoder.
int32_t AddMissingGroups(const uint8_t* block, uint32_t length) {
  CTableBuffer tb;
  if (!tb.LoadFromBuffer(block, length)) return 0;
  for (int i = 0; i < tb.GetRowCount(); ++i) {
    auto no = static_cast<uint16_t>(tb.GetCell(i, "GroupNo")->GetInt64());
    char name[65];
    // Only the returned index matters; the name is fetched because the call takes a buffer for it.
    // Skipping listed groups here is what makes a second load harmless.
    if (ILink_GetLinkGroupByGroupNo(no, name) >= 0) continue;
    if (!ILink_AddLinkGroup(no, std::string(tb.GetCell(i, "GroupName")->GetText()).c_str())) return 0;
    ++g_memberLoads;
    // Starts a second query while this decoder is still running, so the nested load has to leave
    // the outer table intact for the next turn of the loop.
    IActEnv_LoadLinkAccountResList(no);
  }
  return 1;
}

// Skips contacts already listed by service class and number, so a repeated row adds no duplicate.
int32_t AddMissingContacts(const uint8_t* block, uint32_t length) {
  CTableBuffer tb;
  if (!tb.LoadFromBuffer(block, length)) return 0;
  for (int i = 0; i < tb.GetRowCount(); ++i) {
    auto cls = static_cast<uint16_t>(tb.GetCell(i, "ServiceClass")->GetInt64());
    auto zvid = static_cast<uint64_t>(tb.GetCell(i, "ZVID")->GetInt64());
    if (ILink_GetLinkActResIndexBySrvClsZVID(cls, zvid) >= 0) continue;
    ILink_AddLinkActRes(cls, zvid, 1, std::string(tb.GetCell(i, "Nickname")->GetText()).c_str(), "",
                        static_cast<int32_t>(tb.GetCell(i, "Channel")->GetInt64()),
                        static_cast<uint16_t>(tb.GetCell(i, "GroupNo")->GetInt64()),
                        std::string(tb.GetCell(i, "Remark")->GetText()).c_str());
  }
  return 1;
}

// Zero-initialised first, so fields not set here are 0 or empty text; service class 1 and channel
// 7 are the values the tests look for later.
LinkChunkRecord Contact(uint64_t zvid, uint8_t group, const char* nickname, const char* remark) {
  LinkChunkRecord c{};
  c.ServiceClass = 1;
  c.ZVID = zvid;
  c.GroupNo = group;
  c.Channel = 7;
  zv::PutText(c.Nickname, nickname);
  zv::PutText(c.Remark, remark);
  c.BirthdayDt = 25569.0 + 1;  // 1970-01-02
  return c;
}

class ActDbTest : public DbTablesTest {
 protected:
  // The base class has to go first, since the lines after it write through
  // g_pZvActEnvConfig->pUserDoc. They make (1, 10001) the signed-in account, against which own and
  // contact rows are told apart.
  void SetUp() override {
    DbTablesTest::SetUp();
    g_pZvActEnvConfig->pUserDoc->ui16SrvCls = 1;
    g_pZvActEnvConfig->pUserDoc->ui64ZVID = 10001;
    g_memberLoads = 0;
  }
};

TEST_F(ActDbTest, GroupsLoadedTwiceAddNothingTheSecondTime) {
  IActEnv_AddLinkGroup(0, "我的好友", 1);
  IActEnv_AddLinkGroup(3, "it's 同事", 0);
  UserDocRecord doc{};
  LinkChunkRecord a = Contact(20002, 0, "amy", "甲");
  LinkChunkRecord b = Contact(20003, 3, "bob", "o'neil");
  IActEnv_AddLinkAccountRes(1, &a, &doc);
  IActEnv_AddLinkAccountRes(0, &b, &doc);
  // The names are compared as GBK bytes, two for each Chinese character, with columns parted by a
  // bar. The apostrophe arrives unchanged because the name is a bound value and not part of the
  // SQL text.
  EXPECT_EQ(Sqlite(AccountDb(), "SELECT GroupNo, GroupName, bExpanded FROM LINK_GROUP;"),
            "0|\xce\xd2\xb5\xc4\xba\xc3\xd3\xd1|T\n3|it's \xcd\xac\xca\xc2|F\n");

  // The decoders are swapped in only after the rows are written, so both lists are filled purely
  // from the database.
  TZvDbCallbacks cb = dbtest::RecordingCallbacks();
  cb.pfLoadLinkGroup = AddMissingGroups;
  cb.pfLoadLinkAccountRes = AddMissingContacts;
  zv::SetDbCallbacks(cb);
  IActEnv_LoadLinkGroupList();
  // One member query for each of the groups 0 and 3.
  EXPECT_EQ(g_memberLoads, 2);
  EXPECT_EQ(ILink_GetLinkGroupCount(), 2);
  ASSERT_EQ(ILink_GetLinkActResCount(), 2);
  IActEnv_LoadLinkGroupList();
  EXPECT_EQ(g_memberLoads, 2) << "listed groups load no members again";
  EXPECT_EQ(ILink_GetLinkActResCount(), 2);

  // A contact read back keeps its number, group, channel and remark.
  LinkChunkRecord got{};
  ASSERT_TRUE(ILink_GetChunk(ILink_GetLinkActResIndexBySrvClsZVID(1, 20003), &got));
  EXPECT_EQ(got.GroupNo, 3);
  EXPECT_EQ(got.Channel, 7);
  EXPECT_STREQ(got.Remark, "o'neil");
  EXPECT_TRUE(m_install.LogLines().empty());
}

TEST_F(ActDbTest, AnAccountRowGoesToTheOwnOrTheContactsDecoder) {
  struct Case {
    // The third case shares its number with the signed-in account but not its service class, so it
    // must go to the contacts' decoder.
    uint16_t cls;
    uint64_t zvid;
    const char* decoder;
  } cases[] = {{1, 10001, "LoadAccountRes"}, {1, 20002, "LoadLinkAccountRes"}, {2, 10001, "LoadLinkAccountRes"}};
  ActMasterRecord me{};
  me.ServiceClass = 1;
  me.ZVID = 10001;
  me.tmSignIn = 1700000000;
  // Ranks 7 and 8 with experts 70000 and 80000. Both experts exceed 65535, so a value squeezed
  // into 16 bits on the way would show: 80000 would turn into 14464.
  UserDocRecord doc{7, {}, 70000, 8, {}, 80000};
  IActEnv_AddMyAccountRes(&me, &doc);
  for (const Case& c : cases) {
    dbtest::g_calls.clear();
    IActEnv_LoadAccountRes(c.cls, c.zvid);
    // Only the own row was inserted, so the last two cases match no row; the decoder is still
    // expected to be called once.
    ASSERT_EQ(Decoders(), std::vector<std::string>{c.decoder}) << c.zvid;
  }
  // quote() tells empty text, printed as '', from NULL. The last value is tmSignIn, which an own
  // row stores as its update time.
  EXPECT_EQ(Sqlite(AccountDb(), "SELECT GroupNo, RankInGroup, Channel, quote(Remark), RankOnline, ExpertShare, "
                                "UpdatedDtTm FROM ACCOUNT_RES;"),
            "0|0|0|''|7|80000|1700000000\n");
}

TEST_F(ActDbTest, OneCharacterTextsAndCutsInPlace) {
  // A one-byte field becomes a text of at most one character: 0 gives empty text, 12 the single
  // byte 0C, and 'A' the letter itself. Reading back must return the same number.
  struct Case {
    uint8_t animal;
    const char* stored;  // as sqlite3 quotes it
    int readBack;
  } cases[] = {{0, "''", 0}, {12, "X'0C'", 12}, {'A', "'A'", 'A'}};
  for (const Case& c : cases) {
    ActMasterRecord me{};
    me.ServiceClass = 1;
    me.ZVID = 10001;
    me.AnimalSymbol = c.animal;
    me.bSex = 1;
    std::memset(me.Nickname, 'n', sizeof(me.Nickname));  // no terminator at all
    std::strcpy(me.Signature, "签名");
    UserDocRecord doc{};
    // Each turn inserts the same key, so the former row is removed to leave one line to compare.
    Sqlite(AccountDb(), "DELETE FROM ACCOUNT_RES;");
    IActEnv_AddMyAccountRes(&me, &doc);
    EXPECT_EQ(std::string(me.Nickname), std::string(12, 'n')) << "the caller's record is cut too";
    // The symbol is compared inside SQL as a blob, and the leading 1 means equal; this way the
    // control byte 0C need not pass through the printed output.
    EXPECT_EQ(Sqlite(AccountDb(), "SELECT quote(CAST(AnimalSymbol AS BLOB)) = quote(CAST(" +
                                      std::string(c.stored) + " AS BLOB)), Nickname, bSex, quote(PermitConfig) "
                                      "FROM ACCOUNT_RES;"),
              "1|nnnnnnnnnnnn|T|''\n")
        << int(c.animal);
    dbtest::g_calls.clear();
    IActEnv_LoadAccountRes(1, 10001);
    CTableBuffer tb;
    ASSERT_TRUE(LastTable(tb));
    std::string_view text = tb.GetCell(0, "AnimalSymbol")->GetText();
    EXPECT_EQ(text.empty() ? 0 : static_cast<uint8_t>(text[0]), c.readBack);
    EXPECT_EQ(tb.GetCell(0, "Signature")->GetText(), "签名");
  }

  // A contact's remark of more than 16 characters, and the birthday.
  LinkChunkRecord l = Contact(20002, 1, "x", "");
  // Fills the whole array, so the cut at index 16 provides the only terminator.
  std::memset(l.Remark, 'r', sizeof(l.Remark));
  UserDocRecord doc{};
  IActEnv_AddLinkAccountRes(2, &l, &doc);
  EXPECT_EQ(std::string(l.Remark), std::string(16, 'r'));
  l.Channel = 9;
  IActEnv_UpdateLinkAccountRes(5, &l, &doc);
  // The update moved the rank from 2 to 5 and the channel from 7 to 9. The birthday, day 25570, is
  // one day after 1970-01-01 and so 86400 seconds.
  EXPECT_EQ(Sqlite(AccountDb(), "SELECT Remark, RankInGroup, Channel, BirthdayDt, quote(PermitConfig) "
                                "FROM ACCOUNT_RES WHERE ZVID = 20002;"),
            std::string(16, 'r') + "|5|9|86400|''\n");
  IActEnv_DeleteAccountRes(1, 20002);
  EXPECT_EQ(Sqlite(AccountDb(), "SELECT count(*) FROM ACCOUNT_RES WHERE ZVID = 20002;"), "0\n");
}

TEST_F(ActDbTest, PresenceItemsKeepTheirTextAndGoToTheirDecoder) {
  PrsnCastMsgRecord item{};
  item.ServiceClass = 1;
  item.ZVID = 20002;
  std::memcpy(item.Type, "MP256", 5);  // one character too many, no terminator
  // Holds both kinds of quote and a byte pair ending in 5C, the backslash. Escaping or doubling
  // any of them would change the stored length, which is therefore measured in bytes through the
  // cast to a blob.
  const std::string content = "<t>it's \"中\x81\x5C\"</t>";
  zv::PutText(item.Content, content);
  item.UpdatedDtTm = 1700000000;
  IActEnv_AddPrsnCastMsg(&item);
  EXPECT_STREQ(item.Type, "MP25");
  EXPECT_EQ(Sqlite(AccountDb(), "SELECT Type, length(CAST(Content AS BLOB)), UpdatedDtTm FROM PRESENCE_CASTMSG;"),
            "MP25|" + std::to_string(content.size()) + "|1700000000\n");

  item.UpdatedDtTm = 1700000500;
  std::memset(item.Content, 'c', sizeof(item.Content));
  // Finds the row by the type already cut to "MP25" by the insert.
  IActEnv_UpdatePrsnCastMsg(&item);
  EXPECT_EQ(Sqlite(AccountDb(), "SELECT length(Content), UpdatedDtTm FROM PRESENCE_CASTMSG;"), "1020|1700000500\n");

  IActEnv_LoadPrsnCastMsg("MP25", 1, 20002);
  IActEnv_LoadPrsnCastMsg("N", 1, 10001);
  // The two writers report through the callback without rows, so the first load is entry 2 of
  // g_calls, which is read below.
  EXPECT_EQ(Decoders(), (std::vector<std::string>{"AccountNone", "AccountNone", "LoadLinkPrsnCastMsg",
                                                  "LoadPrsnCastMsg"}));
  CTableBuffer tb;
  ASSERT_TRUE(tb.LoadFromBuffer(dbtest::g_calls[2].block.data(), dbtest::g_calls[2].block.size()));
  ASSERT_EQ(tb.GetRowCount(), 1);
  EXPECT_EQ(tb.GetCell(0, "Content")->GetText(), std::string(1020, 'c'));

  // An array rather than a literal, because the call writes into it: "MP25x" is cut to "MP25" and
  // then matches the stored row.
  char type[] = "MP25x";
  IActEnv_DeletePrsnCastMsg(1, 20002, type);
  EXPECT_STREQ(type, "MP25");
  EXPECT_EQ(Sqlite(AccountDb(), "SELECT count(*) FROM PRESENCE_CASTMSG;"), "0\n");
  EXPECT_TRUE(m_install.LogLines().empty());
}

TEST_F(ActDbTest, EveryFailureLineAsItsExportWordsIt) {
  ActMasterRecord me{};
  LinkChunkRecord l{};
  UserDocRecord doc{};
  PrsnCastMsgRecord item{};
  char type[] = "N";
  // LoadAccountRes appears twice, once for the own account and once for a contact, to cover both
  // branches. The lambdas capture nothing, which lets them convert to the plain function pointer;
  // the records come in as arguments.
  struct Case {
    void (*run)(ActMasterRecord*, LinkChunkRecord*, UserDocRecord*, PrsnCastMsgRecord*, char*);
    const char* line;
  } cases[] = {
      {[](auto, auto, auto, auto, auto) { IActEnv_LoadLinkGroupList(); }, "IActEnv_LoadLinkGroup"},
      {[](auto, auto, auto, auto, auto) { IActEnv_AddLinkGroup(1, "g", 0); }, "IActEnv_AddLinkGroup"},
      {[](auto, auto, auto, auto, auto) { IActEnv_UpdateLinkGroup(1, "g", 0); }, "IActEnv_UpdateLinkGroup"},
      {[](auto, auto, auto, auto, auto) { IActEnv_DeleteLinkGroup(1); }, "IActEnv_DeleteLinkGroup"},
      {[](auto, auto, auto, auto, auto) { IActEnv_LoadAccountRes(1, 10001); }, "IActEnv_LoadAccountRes"},
      {[](auto, auto, auto, auto, auto) { IActEnv_LoadAccountRes(1, 5); }, "IActEnv_LoadAccountRes"},
      {[](auto, auto, auto, auto, auto) { IActEnv_LoadLinkAccountResList(0); }, "IActEnv_LoadLinkAccountRes"},
      {[](auto m, auto, auto d, auto, auto) { IActEnv_AddMyAccountRes(m, d); }, "IActEnv_AddMyAccountRes"},
      {[](auto m, auto, auto d, auto, auto) { IActEnv_UpdateMyAccountRes(m, d); }, "IActEnv_UpdateMyAccountRes"},
      {[](auto, auto l, auto d, auto, auto) { IActEnv_AddLinkAccountRes(0, l, d); }, "IActEnv_AddLinkAccountRes"},
      {[](auto, auto l, auto d, auto, auto) { IActEnv_UpdateLinkAccountRes(0, l, d); },
       "IActEnv_UpdateLinkAccountRes"},
      {[](auto, auto, auto, auto, auto) { IActEnv_DeleteAccountRes(1, 5); }, "IActEnv_DeleteAccountRes"},
      {[](auto, auto, auto, auto, auto) { IActEnv_LoadPrsnCastMsg("N", 1, 5); }, "IActEnv_LoadPrsnCastMsg"},
      {[](auto, auto, auto, auto p, auto) { IActEnv_AddPrsnCastMsg(p); }, "IActEnv_AddPrsnCastMsg"},
      {[](auto, auto, auto, auto p, auto) { IActEnv_UpdatePrsnCastMsg(p); }, "IActEnv_UpdatePrsnCastMsg"},
      {[](auto, auto, auto, auto, auto t) { IActEnv_DeletePrsnCastMsg(1, 5, t); }, "IActEnv_DeletePrsnCastMsg"},
  };
  // Closed (signed out), and open but without the decoders installed.
  for (bool open : {false, true}) {
    // The first pass works on a closed handle; the second opens the databases again and then
    // empties the callback table. Both have to give the same single log line.
    if (!open) zv::DbClose(g_hAccountEnvDB);
    if (open) {
      ASSERT_TRUE(zv::OpenAccountDBs(m_install.install(), m_account));
      zv::SetDbCallbacks({});
    }
    for (const Case& c : cases) {
      ClearLog();
      dbtest::g_calls.clear();
      c.run(&me, &l, &doc, &item, type);
      EXPECT_EQ(m_install.LogLines(),
                std::vector<std::string>{std::string(c.line) + "() error: g_pfExcuteSqlite3DML() return failure"});
      EXPECT_TRUE(dbtest::g_calls.empty());
    }
  }
  // A sum of 0 shows that the inserts of the second pass wrote nothing to these two tables,
  // although the database was open: a statement without its callback is not carried out.
  EXPECT_EQ(Sqlite(AccountDb(), "SELECT (SELECT count(*) FROM LINK_GROUP) + (SELECT count(*) FROM ACCOUNT_RES);"),
            "0\n");
}

}  // namespace
