// The account database's results over rows that sqlite3 put into a
// database made from the template.
#include <cstring>
#include <memory>

#include "common/fixedtext.h"
#include "corehub/api/actdb_exports.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/castcontent.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/storage.h"
#include "corehub/stores/dbresults_fixture.h"
#include "platform/files.h"

namespace {

using dbrtest::DbResultsTest;
using dbtest::Posted;

// 32 digits make 16 bytes, the first 0x01 and the last 0xef, which the recent list test checks.
constexpr char kHexA[] = "0123456789abcdef0123456789abcdef";

// Points the environment at an account folder of the fixture and adds contact rows for the tests
// below.
class ActResultsTest : public DbResultsTest {
 protected:
  void SetUp() override {
    DbResultsTest::SetUp();
    // Comes after the base set-up. The face tests put their files in CustomFace under this same
    // folder, where the callbacks have to find them.
    g_pZvActEnvConfig->pUserDoc->strAccountFolder = m_account;
  }
  void TearDown() override {
    // Empties the list before the base class tears down, because its entries can hold bitmap
    // handles.
    IActEnv_ClearRichMediaRes();
    DbResultsTest::TearDown();
  }
  // A contact row of group g with its ranks.
  void AddContactRow(uint64_t zvid, int group, const char* nickname, int rankOnline) const {
    // Service class 1, channel 7, remark "rm" and a share expert value of 5 are the same in all
    // rows; the group test checks the last three on a loaded contact.
    Fill(AccountDb(), "INSERT INTO ACCOUNT_RES (ServiceClass, ZVID, GroupNo, RankInGroup, Channel, Remark, Nickname, "
                      "RankOnline, ExpertShare) VALUES (1, " +
                          std::to_string(zvid) + ", " + std::to_string(group) + ", 0, 7, 'rm', '" + nickname +
                          "', " + std::to_string(rankOnline) + ", 5);");
  }
};

// Covers both branches of the own account load: first the table is empty and gets a row from
// memory, then that row is changed and read back.
TEST_F(ActResultsTest, AnEmptyAccountTableGetsTheOwnRowAndTheLoadIsPosted) {
  ActMasterRecord me{};
  IActEnv_GetActMaster(&me);
  zv::PutText(me.Nickname, "自己");
  IActEnv_SetActMaster(&me);
  IActEnv_LoadAccountRes(1, 10001);
  // The nickname lands in the table as GBK, two bytes for each of its two characters. The ranks
  // are 0 because the callback passes an empty user document.
  EXPECT_EQ(Sqlite(AccountDb(), "SELECT ServiceClass, ZVID, Nickname, RankOnline, ExpertShare FROM ACCOUNT_RES;"),
            "1|10001|\xd7\xd4\xbc\xba|0|0\n");
  EXPECT_EQ(Posts(), (std::vector<Posted>{{kWmAccountDbLoaded, 0, 1}}));

  // The row read back overwrites the record's profile, other fields stay.
  Fill(AccountDb(), "UPDATE ACCOUNT_RES SET Nickname = 'new', PermitConfig = 'Q', bSex = 'true', City = "
                    "'0123456789abcdefXYZ', BirthdayDt = 86400, RankShare = 70001, ExpertOnline = 'text';");
  // tmSignIn has no column, so it survives only if the callback starts from the record in memory
  // instead of an empty one.
  me.tmSignIn = 1234;
  IActEnv_SetActMaster(&me);
  IActEnv_LoadAccountRes(1, 10001);
  ActMasterRecord got{};
  IActEnv_GetActMaster(&got);
  EXPECT_STREQ(got.Nickname, "new");
  EXPECT_EQ(got.PermitConfig, 'Q');
  EXPECT_EQ(got.bSex, 1);
  // The row holds 19 characters and the field keeps the first 16, so XYZ is cut off.
  EXPECT_STREQ(got.City, "0123456789abcdef");
  EXPECT_EQ(VekorEncdecCBDt2AnsiCppDt(got.BirthdayDt), 86400);
  EXPECT_EQ(got.tmSignIn, 1234);
  UserDocRecord doc{};
  IActEnv_GetMyUserDoc(&doc);
  // 70001 & 0xFFFF is 4465: the rank is cut to 16 bits, not limited to the largest value.
  EXPECT_EQ(doc.ui16RankShare, 70001 & 0xFFFF);
  EXPECT_EQ(doc.ui32ExpertOnline, 0u) << "a text cell in a number column reads as 0";
  // One post from each of the two loads; the first was the one that added the row.
  EXPECT_EQ(Posts().size(), 2u);
  EXPECT_EQ(Posts().back(), (Posted{kWmAccountDbLoaded, 0, 1}));
}

TEST_F(ActResultsTest, OnlyTheFirstAccountRowAppliesAndAnUnreadableBlockIsPosted) {
  // The block is built by hand to hold two rows, of which the callback must apply just the first.
  CTableBufferWriter w;
  w.AddColumn("Nickname");
  for (const char* n : {"first", "second"}) {
    w.BeginRow();
    w.AddText(n);
  }
  std::string b = w.Finish();
  EXPECT_EQ(AccountEnvDB_CallBack_LoadAccountRes(reinterpret_cast<const uint8_t*>(b.data()), b.size()), 1);
  ActMasterRecord got{};
  IActEnv_GetActMaster(&got);
  EXPECT_STREQ(got.Nickname, "first");
  // A malformed block and a null one take the same path: the result is 0 and the post carries 0,
  // so the form is told each time.
  EXPECT_EQ(AccountEnvDB_CallBack_LoadAccountRes(dbrtest::kBadBlock, sizeof dbrtest::kBadBlock), 0);
  EXPECT_EQ(AccountEnvDB_CallBack_LoadAccountRes(nullptr, 0), 0);
  EXPECT_EQ(Posts(), (std::vector<Posted>{{kWmAccountDbLoaded, 0, 1}, {kWmAccountDbLoaded, 0, 0},
                                          {kWmAccountDbLoaded, 0, 0}}));
}

TEST_F(ActResultsTest, NewGroupsLoadTheirMembersAndKnownOnesStayAsTheyAre) {
  // Group 3 and contact 20002 are in memory before the load, which makes their rows the known
  // ones. Groups 0 and 5 are new.
  ASSERT_TRUE(ILink_AddLinkGroup(3, "old"));
  ASSERT_TRUE(ILink_AddLinkActRes(1, 20002, 0, "known", "", 0, 0, ""));
  Fill(AccountDb(), "INSERT INTO LINK_GROUP VALUES (0, '我的好友', 't', 0); INSERT INTO LINK_GROUP VALUES (3, "
                    "'renamed', 'T', 0); INSERT INTO LINK_GROUP VALUES (5, NULL, 42, 0);");
  AddContactRow(20002, 0, "changed", 9);
  AddContactRow(20003, 0, "amy", 4);
  AddContactRow(20004, 3, "in a known group", 4);
  // Goes through both callbacks: each group added by the first requests its contacts, which the
  // second then adds.
  IActEnv_LoadLinkGroupList();
  // The known group 3 and the new groups 0 and 5.
  ASSERT_EQ(ILink_GetLinkGroupCount(), 3);
  char name[65];
  ASSERT_GE(ILink_GetLinkGroupByGroupNo(3, name), 0);
  // The row says "renamed", but a known group is skipped before its name is used.
  EXPECT_STREQ(name, "old");
  ASSERT_GE(ILink_GetLinkGroupByGroupNo(0, name), 0);
  EXPECT_STREQ(name, "\xce\xd2\xb5\xc4\xba\xc3\xd3\xd1");
  EXPECT_TRUE(ILink_GetLinkGroupExpandByGroupNo(0));
  EXPECT_FALSE(ILink_GetLinkGroupExpandByGroupNo(5)) << "a number in a flag column is no flag";
  // Members of the new group 0 came; the known contact kept its name and ranks.
  EXPECT_EQ(ILink_GetLinkActResCount(), 2);
  LinkChunkRecord c{};
  ASSERT_TRUE(ILink_GetChunk(ILink_GetLinkActResIndexBySrvClsZVID(1, 20002), &c));
  EXPECT_STREQ(c.Nickname, "known");
  UserDocRecord doc{};
  ILink_GetLinkUserDoc(ILink_GetLinkActResIndexBySrvClsZVID(1, 20002), &doc);
  // The row carries rank 9, so 0 shows that the user document of a known contact is not written
  // either.
  EXPECT_EQ(doc.ui16RankOnline, 0);
  int32_t amy = ILink_GetLinkActResIndexBySrvClsZVID(1, 20003);
  ASSERT_TRUE(ILink_GetChunk(amy, &c));
  EXPECT_STREQ(c.Nickname, "amy");
  EXPECT_EQ(c.Channel, 7);
  EXPECT_STREQ(c.Remark, "rm");
  ILink_GetLinkUserDoc(amy, &doc);
  EXPECT_EQ(doc.ui16RankOnline, 4);
  EXPECT_EQ(doc.ui32ExpertShare, 5u);
  EXPECT_EQ(ILink_GetLinkActResIndexBySrvClsZVID(1, 20004), -1) << "a known group loads no members";
}

TEST_F(ActResultsTest, PresenceItemsByType) {
  const std::string dt = "<dt>2012/03/04 05:06:07</dt>";
  // The items differ on purpose: the note has an escaped character, the user document has no date,
  // and the mini page has its date in the middle of the other elements.
  Fill(AccountDb(),
       "INSERT INTO PRESENCE_CASTMSG VALUES (1, 10001, 'N', '" + dt + "<t>a&lt;b</t>', 0);"
       "INSERT INTO PRESENCE_CASTMSG VALUES (1, 10001, 'MSCG', '" + dt + "<pg3m>7</pg3m><wcl>-1</wcl><sid>4</sid>', 0);"
       "INSERT INTO PRESENCE_CASTMSG VALUES (1, 10001, 'UD', '<rol>3</rol><esr>9</esr>', 0);"
       "INSERT INTO PRESENCE_CASTMSG VALUES (1, 10001, 'MP25', '<t>tt</t><u>http://u/</u><g>gg</g>" + dt +
           "<pgm>2</pgm><fsz>30</fsz><ptp>6</ptp><t2>two</t2>', 0);");
  // Four types that must be ignored: a second digit above 5, a first one that is no digit, and two
  // that are too short.
  for (const char* type : {"MP26", "MPx5", "MP", "MP2"})
    Fill(AccountDb(), std::string("INSERT INTO PRESENCE_CASTMSG VALUES (1, 10001, '") + type + "', '<t>no</t>', 0);");
  // Each type is a request of its own. 10001 is the own account, so the results go through the own
  // callback.
  for (const char* type : {"N", "MSCG", "UD", "MP25", "MP26", "MPx5", "MP", "MP2"}) IActEnv_LoadPrsnCastMsg(type, 1, 10001);
  char note[512];
  IActEnv_GetMyNote(note);
  EXPECT_STREQ(note, "a<b");
  int32_t t = 0;
  IActEnv_GetMyNoteUpdDt(&t);
  EXPECT_EQ(t, VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt("2012/03/04 05:06:07")));
  MiniSpaceCfgRecord m{};
  IActEnv_GetMyMiniSpaceCfg(&m);
  // pg3m sets the third page mode, index 2; the 7 from the item is not kept and reads as 0.
  EXPECT_EQ(m.pgmode[2], 0);
  // The -1 in the item comes out as the default colour.
  EXPECT_EQ(m.wallcolor, kDefaultCastColor);
  EXPECT_EQ(m.show_id, 4);
  UserDocRecord doc{};
  IActEnv_GetMyUserDoc(&doc);
  EXPECT_EQ(doc.ui16RankOnline, 3);
  EXPECT_EQ(doc.ui32ExpertShare, 9u);
  IActEnv_GetMyUserDocUpdDt(&t);
  // An item without a dt element gets the default date, not zero.
  EXPECT_EQ(t, zv::DefaultCastDate());
  // Only MP25 is a mini page item: page 2, item number 5.
  int32_t items = 0;
  // Sums pages 0 to 5, the whole range a type can name, so an item stored on a wrong page would be
  // counted too.
  for (int p = 0; p < 6; ++p) items += IActEnv_GetMyMiniPageCount(p);
  ASSERT_EQ(items, 1);
  auto r = std::make_unique<ShareMsgRecord>();
  ASSERT_TRUE(IActEnv_GetMyMiniPageByIndex(2, 0, r.get()));
  EXPECT_EQ(r->Body.Text.nItemNo, 5);
  EXPECT_EQ(r->Body.Text.nPageNo, 2);
  EXPECT_STREQ(r->Body.Text.szTitle, "tt");
  EXPECT_EQ(r->Body.Text.nPageMode, 2);
  EXPECT_EQ(r->nPrsnType, 6);
  // The item asked for size 30, which is not kept; the field ends as 9.
  EXPECT_EQ(r->Body.Text.nFontSize, 9);
  EXPECT_STREQ(r->Body.Text.szTitle2, "two");
}

// Contact 20002 is known and 20009 is not. The stranger's row must be dropped without adding a
// contact.
TEST_F(ActResultsTest, ContactsPresenceItemsReachOnlyContacts) {
  ASSERT_TRUE(ILink_AddLinkActRes(1, 20002, 0, "amy", "", 0, 0, ""));
  Fill(AccountDb(), "INSERT INTO PRESENCE_CASTMSG VALUES (1, 20002, 'N', '<t>amy''s</t>', 0);"
                    "INSERT INTO PRESENCE_CASTMSG VALUES (1, 20009, 'N', '<t>stranger</t>', 0);"
                    "INSERT INTO PRESENCE_CASTMSG VALUES (1, 20002, 'MP01', '<t>page</t><pgm>4</pgm><ptp>1</ptp>', 0);");
  IActEnv_LoadPrsnCastMsg("N", 1, 20002);
  IActEnv_LoadPrsnCastMsg("N", 1, 20009);
  IActEnv_LoadPrsnCastMsg("MP01", 1, 20002);
  char note[512];
  // Index 0 is the single contact added above. The doubled quote in the statement is how SQL
  // writes one quote.
  ASSERT_TRUE(ILink_GetLinkNote(0, note));
  EXPECT_STREQ(note, "amy's");
  auto r = std::make_unique<ShareMsgRecord>();
  ASSERT_EQ(ILink_GetLinkMiniPageCount(0, 0), 1);
  ASSERT_TRUE(ILink_GetLinkMiniPageByIndex(0, 0, 0, r.get()));
  EXPECT_STREQ(r->Body.Text.szTitle, "page");
  EXPECT_EQ(r->Body.Text.nPageMode, 4);
  EXPECT_EQ(r->nPrsnType, -1) << "page mode 4 leaves the item unread";
  EXPECT_EQ(ILink_GetLinkActResCount(), 1);
}

// Four rows cover a usable face, a missing file, a name that climbs out of the folder and an entry
// that is no custom face.
TEST_F(ActResultsTest, TheRecentRichMediaList) {
  ASSERT_TRUE(plat::CreateFolder(m_account + "CustomFace"));
  ASSERT_TRUE(plat::WriteFile(m_account + "CustomFace/face.bmp", apitest::SolidBmp(40, 40, 10, 20, 30)));
  Fill(AccountDb(),
       std::string("INSERT INTO RICHMEDIA_RES VALUES ('', '") + kHexA + "', 3, 'T', '" + kHexA +
           "', 'face.bmp', 10, 300);"
           "INSERT INTO RICHMEDIA_RES VALUES ('', 'aa', 1, 'T', '', 'gone.bmp', 11, 200);"
           "INSERT INTO RICHMEDIA_RES VALUES ('', 'bb', 1, 'T', '', '../CustomFace/face.bmp', 12, 100);"
           "INSERT INTO RICHMEDIA_RES VALUES ('', 'cc', 2, 'F', 'zz', 'plain.jpg', 13, 50);");
  IActEnv_LoadRichMediaRes_RecentList();
  ASSERT_EQ(IActEnv_GetRichMediaResCount(), 4);
  RichMediaResRecord r{};
  ASSERT_TRUE(IActEnv_GetRichMediaResByIndex(0, &r));
  EXPECT_EQ(r.bBitmapReady, 1);
  EXPECT_NE(r.pBmp40, 0u);
  EXPECT_EQ(r.SrcUrlMD5[0], 0x01);
  EXPECT_EQ(r.SrcUrlMD5[15], 0xef);
  // A missing file, and a name that leaves the folder: the flag stays, no bitmaps.
  for (int i : {1, 2}) {
    ASSERT_TRUE(IActEnv_GetRichMediaResByIndex(i, &r));
    EXPECT_EQ(r.bCustomFace, 1);
    EXPECT_EQ(r.bBitmapReady, 0);
    EXPECT_EQ(r.pBmp40, 0u);
  }
  ASSERT_TRUE(IActEnv_GetRichMediaResByIndex(1, &r));
  // Two digits fill one byte, and the rest of the digest stays zero.
  EXPECT_EQ(r.SrcUrlMD5[0], 0xaa);
  EXPECT_EQ(r.SrcUrlMD5[1], 0);
  ASSERT_TRUE(IActEnv_GetRichMediaResByIndex(3, &r));
  EXPECT_EQ(r.ContentMD5[0], 0) << "a digest that is not hexadecimal stays zero";
  EXPECT_EQ(Posts(), (std::vector<Posted>{{kWmAccountDbLoaded, 1, 1}}));

  // A bad block posts 1 and 0 and leaves the four entries loaded before in place.
  EXPECT_EQ(AccountEnvDB_CallBack_LoadRichMediaRes_RecentList(dbrtest::kBadBlock, sizeof dbrtest::kBadBlock), 0);
  EXPECT_EQ(Posts().back(), (Posted{kWmAccountDbLoaded, 1, 0}));
  EXPECT_EQ(IActEnv_GetRichMediaResCount(), 4);
}

// Unlike the recent list, a face whose file exists but holds no picture loses its flag here, as
// the case of broken.bmp expects.
TEST_F(ActResultsTest, OneRichMediaRowGoesIntoTheHashWithItsFace) {
  ASSERT_TRUE(plat::CreateFolder(m_account + "CustomFace"));
  ASSERT_TRUE(plat::WriteFile(m_account + "CustomFace/face.bmp", apitest::SolidBmp(40, 40, 10, 20, 30)));
  ASSERT_TRUE(plat::WriteFile(m_account + "CustomFace/broken.bmp", "BM no picture"));
  struct Case {
    char key;
    const char* file;
    int32_t face, ready;
  } cases[] = {{'1', "face.bmp", 1, 1}, {'2', "broken.bmp", 0, 0}, {'3', "missing.bmp", 1, 0},
               {'4', "..\\\\CustomFace\\\\face.bmp", 1, 0}};
  for (const Case& c : cases) {
    std::string key(32, c.key);
    Fill(AccountDb(), "INSERT INTO RICHMEDIA_RES VALUES ('', '" + key + "', 3, 'T', '', '" + c.file + "', 1, 1);");
    uint8_t bin[16];
    // The key text repeats one digit 32 times, so its bytes are that digit twice: '1' gives 1 *
    // 0x11 = 0x11, sixteen times over.
    std::memset(bin, (c.key - '0') * 0x11, 16);
    IActEnv_LoadRichMediaRes(bin, AccountEnvDB_CallBack_LoadRichMediaRes);
    RichMediaCacheEntry found;
    ASSERT_EQ(RichMediaResHash_Find(bin, &found), 1) << c.file;
    EXPECT_EQ(found.Record.bCustomFace, c.face) << c.file;
    EXPECT_EQ(found.Record.bBitmapReady, c.ready) << c.file;
    EXPECT_EQ(found.Record.pBmp40 != 0, c.ready == 1) << c.file;
  }
  // An empty result caches nothing and is no failure.
  uint8_t none[16] = {9};
  IActEnv_LoadRichMediaRes(none, AccountEnvDB_CallBack_DownloadRichMediaRes);
  RichMediaCacheEntry found;
  EXPECT_EQ(RichMediaResHash_Find(none, &found), 0);
  EXPECT_TRUE(m_install.LogLines().empty());
}

}  // namespace
