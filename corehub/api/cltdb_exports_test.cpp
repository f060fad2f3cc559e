// The collections database's tables against a database made from the
// template.
#include "corehub/api/cltdb_exports.h"
#include "corehub/api/scres_exports.h"
#include "platform/msgbox.h"

#include <cstring>

#include "common/fixedtext.h"
#include "corehub/api/dbtables_fixture.h"
#include "corehub/api/snsview_exports.h"
#include "corehub/signin/actenv.h"
#include "platform/clock.h"

namespace {

using dbtest::DbTablesTest;
using dbtest::Posted;

// The two ids differ, so a writer that swapped frame and request would fail the check of the
// posted message.
constexpr int32_t kFrame = 41, kRequest = 42;

// The quote in the name has to survive the SQL statement, and the visit time of 5 is far in the
// past, so a stored 5 would show that a writer had kept the record's value instead of stamping it.
AlbumRecord Album(uint16_t id, const char* generalClass = "gc") {
  AlbumRecord a{};
  a.ServiceClass = 1;
  a.ZVID = 10001;
  a.AlbumID = id;
  zv::PutText(a.Name, "Amy's 相册");
  zv::PutText(a.GeneralClass, generalClass);
  zv::PutText(a.Tags, "album-tags");
  a.bExpanded = 1;
  a.CreateDtTm = 1600000000;
  a.RecentVisitDtTm = 5;
  return a;
}

// All 16 id bytes take the same value, so Item(2) is stored as "02" repeated 16 times, which makes
// the id easy to write out in an expectation. The content carries a quote and markup that must
// come back unchanged.
CollectionRecord Item(uint8_t id) {
  CollectionRecord c{};
  std::memset(c.CollectionID, id, 16);
  zv::PutText(c.Content, "it's <b>");
  zv::PutText(c.Tags, "item-tags");
  c.Longitude = 113.25;
  return c;
}

// The placement points at the item that Item(id) makes, under the account that SetUp signs in. The
// creation time is a parameter because the list of an album is ordered by it.
CollectionFamilyRecord Placement(uint8_t id, uint16_t album, int64_t created) {
  CollectionFamilyRecord f{};
  f.ServiceClass = 1;
  f.ZVID = 10001;
  f.AlbumID = album;
  std::memcpy(f.CollectionID, Item(id).CollectionID, 16);
  zv::PutText(f.Tags, "family-tags");
  // All 64 bits are set to cover the top of the unsigned range: the column holds a signed value,
  // so this one reads back as -1.
  f.OrgZVID = 0xFFFFFFFFFFFFFFFFull;
  f.CreateDtTm = created;
  return f;
}

UserSpaceRecord Space() {
  UserSpaceRecord u{};
  u.ServiceClass = 1;
  u.ZVID = 10001;
  zv::PutText(u.Nickname, "amy");
  return u;
}

class CltDbTest : public DbTablesTest {
 protected:
  // The account set here is the one the record makers put in their rows. Exports that take no
  // account, such as the album lists and the update of all ranks, find those rows only while the
  // two agree.
  void SetUp() override {
    DbTablesTest::SetUp();
    g_pZvActEnvConfig->pUserDoc->ui16SrvCls = 1;
    g_pZvActEnvConfig->pUserDoc->ui64ZVID = 10001;
  }
};

// Each writer runs twice on the same key. The first call finds no row and must insert, which
// reaches the add decoder and posts nothing; the second finds the row and must only post its
// updated message.
TEST_F(CltDbTest, UpdateOrAddPostsOnlyItsUpdatedOrOnlyItsAddedMessage) {
  struct Case {
    const char* what;
    // The variant goes into one plain counter field of the record, so the stored maximum tells
    // which of the two writes the row holds. The lambdas capture nothing, which lets them convert
    // to this function pointer.
    void (*write)(uint8_t variant);
    const char* addDecoder;
    uint32_t updated;
    const char* count;
  } cases[] = {
      {"user space",
       [](uint8_t v) {
         UserSpaceRecord u = Space();
         u.FansCount = v;
         ICltResEnv_UpdateOrAddMyUserSpace(kFrame, kRequest, &u);
       },
       "AddMyUserSpace", kWmSnsUserSpaceUpdated, "SELECT count(*), max(FansCount) FROM USER_SPACE;"},
      {"album",
       [](uint8_t v) {
         AlbumRecord a = Album(100);
         a.FansCount = v;
         ICltResEnv_UpdateOrAddAlbum(kFrame, kRequest, &a);
       },
       "AddAlbum", kWmSnsAlbumUpdated, "SELECT count(*), max(FansCount) FROM ALBUM;"},
      {"collection",
       [](uint8_t v) {
         CollectionRecord c = Item(7);
         c.ShareCount = v;
         ICltResEnv_UpdateOrAddCollection(kFrame, kRequest, &c);
       },
       "AddCollection", kWmSnsCollectionUpdated, "SELECT count(*), max(ShareCount) FROM COLLECTION;"},
      {"placement",
       [](uint8_t v) {
         CollectionFamilyRecord f = Placement(7, 100, 1);
         f.RankInAlbum = v;
         ICltResEnv_UpdateOrAddCollectionFamily(kFrame, kRequest, &f);
       },
       "AddCollectionFamily", kWmSnsCollectionFamilyUpdated,
       "SELECT count(*), max(RankInAlbum) FROM COLLECTION_FAMILY;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dbtest::g_calls.clear();
    m_posts.posted.clear();
    c.write(1);
    EXPECT_EQ(Decoders(), std::vector<std::string>{c.addDecoder}) << "a new record is added";
    EXPECT_TRUE(m_posts.posted.empty());
    EXPECT_EQ(IActISnsView_GetSerialNodeRequestID(), kRequest);
    dbtest::g_calls.clear();
    c.write(2);
    EXPECT_TRUE(dbtest::g_calls.empty()) << "an existing one only updated";
    EXPECT_EQ(m_posts.posted, (std::vector<Posted>{{c.updated, kFrame, kRequest}}));
    // One row with the value 2: the second write replaced the value of the first and added no
    // second row.
    EXPECT_EQ(Sqlite(CollectDb(), c.count), "1|2\n");
  }
  // Every writer stamps the visit with now, whatever the record holds.
  int64_t now = plat::TimeNow();
  // The minimum over the four tables is enough to check them all, since a single unstamped row
  // would pull it down, for instance to the 5 that Album() sets. The clock is read after the
  // writes, so the stamps may be slightly older than now; five seconds are allowed for that.
  std::string visits = Sqlite(CollectDb(), "SELECT min(RecentVisitDtTm) FROM (SELECT RecentVisitDtTm FROM USER_SPACE "
                                           "UNION ALL SELECT RecentVisitDtTm FROM ALBUM UNION ALL SELECT "
                                           "RecentVisitDtTm FROM COLLECTION UNION ALL SELECT RecentVisitDtTm FROM "
                                           "COLLECTION_FAMILY);");
  EXPECT_GE(std::stoll(visits), now - 5);
  // Flags are stored as the letters T and F: bExpanded 1 reads T and the unset bHidden reads F.
  // Placement() sets neither status, yet both are stored as T. The name comes back in GBK bytes.
  EXPECT_EQ(Sqlite(CollectDb(), "SELECT Name, bExpanded, bHidden FROM ALBUM; SELECT Content, Longitude FROM "
                                "COLLECTION; SELECT OrgZVID, AlbumStatus, CollectionStatus FROM COLLECTION_FAMILY;"),
            "Amy's \xcf\xe0\xb2\xe1|T|F\nit's <b>|113.25\n-1|T|T\n");
  EXPECT_TRUE(m_install.LogLines().empty());
}

TEST_F(CltDbTest, MyAlbumsSkip0To99AndHiddenAlbumsAreNeverLoaded) {
  // 5 and 99 lie below the limit of the lists and 100 is the first number above it; 150 is hidden
  // further down, and 160 differs only in its general class.
  for (uint16_t id : {5, 99, 100, 150, 160}) {
    AlbumRecord a = Album(id, id == 160 ? "xx" : "gc");
    ICltResEnv_AddAlbum(kFrame, kRequest, &a);
  }
  // Its number and class would pass both lists, so only the account keeps this album out.
  AlbumRecord other = Album(120);
  other.ZVID = 20002;
  ICltResEnv_AddAlbum(kFrame, kRequest, &other);
  Sqlite(CollectDb(), "UPDATE ALBUM SET bHidden = 'T' WHERE AlbumID = 150;");

  // Album 5 is missing from the lists but loads by its number, so the limit at 99 belongs to the
  // lists alone. The hidden 150 is not found even by its number.
  struct Case {
    void (*load)();
    const char* decoder;
    std::vector<int64_t> albums;
  } cases[] = {
      {[] { ICltResEnv_LoadMyAlbumList2SerialResult(kFrame, kRequest); }, "LoadMyAlbumList", {100, 160}},
      {[] { ICltResEnv_LoadMyAlbumList_GeneralClass2SerialResult(kFrame, kRequest, "gc"); },
       "LoadMyAlbumListGeneralClass", {100}},
      {[] { ICltResEnv_LoadAlbum2SerialResult(kFrame, kRequest, 1, 10001, 5); }, "LoadAlbum", {5}},
      {[] { ICltResEnv_LoadAlbum2SerialResult(kFrame, kRequest, 1, 10001, 150); }, "LoadAlbum", {}},
  };
  for (const Case& c : cases) {
    dbtest::g_calls.clear();
    c.load();
    // The decoder is called even when no row matches; it then gets a table with zero rows, as for
    // album 150.
    ASSERT_EQ(Decoders(), std::vector<std::string>{c.decoder});
    CTableBuffer tb;
    ASSERT_TRUE(LastTable(tb));
    std::vector<int64_t> got;
    for (int i = 0; i < tb.GetRowCount(); ++i) got.push_back(tb.GetCell(i, "AlbumID")->GetInt64());
    EXPECT_EQ(got, c.albums) << c.decoder;
  }

  // The writer does not update a hidden album, and its insert then fails
  // on the album's key: a log line, no message, the row kept.
  dbtest::g_calls.clear();
  // The log is emptied first, because the comparison below expects the failed insert's line and no
  // other.
  ClearLog();
  AlbumRecord hidden = Album(150);
  zv::PutText(hidden.Name, "new");
  ICltResEnv_UpdateOrAddAlbum(kFrame, kRequest, &hidden);
  EXPECT_EQ(m_install.LogLines(),
            std::vector<std::string>{"ICltResEnv_AddAlbum() error: g_pfExcuteSqlite3DML2() return failure"});
  EXPECT_TRUE(m_posts.posted.empty());
  EXPECT_TRUE(dbtest::g_calls.empty());
  // The rank update and the delete still reach it.
  hidden.RankInGeneralClass = 9;
  // The record now carries the name "new", but the row keeps its old one: this update writes the
  // rank and leaves the name alone.
  ICltResEnv_UpdateAlbum_RankInGeneralClass(&hidden);
  EXPECT_EQ(Sqlite(CollectDb(), "SELECT Name, RankInGeneralClass FROM ALBUM WHERE AlbumID = 150;"),
            "Amy's \xcf\xe0\xb2\xe1|9\n");
  ICltResEnv_DeleteAlbum(1, 10001, 150);
  EXPECT_EQ(Sqlite(CollectDb(), "SELECT count(*) FROM ALBUM WHERE AlbumID = 150;"), "0\n");
}

// The albums of the general classes take their ranks from the order of
// the shortcut groups.
TEST_F(CltDbTest, AllRanksFollowTheShortcutGroups) {
  for (uint16_t id : {5, 6, 7}) {
    AlbumRecord a = Album(id);
    // 99 marks a rank that was not touched, as no group list here is long enough to give it.
    a.RankInGeneralClass = 99;
    ICltResEnv_AddAlbum(kFrame, kRequest, &a);
  }
  // Same album number as a group of type 0, but another account: its rank has to stay 99
  // throughout.
  AlbumRecord other = Album(6);
  other.ZVID = 10002;
  other.RankInGeneralClass = 99;
  ICltResEnv_AddAlbum(kFrame, kRequest, &other);
  // The order of adding gives the place in the list: 7 comes first and gets rank 0, 5 comes second
  // and gets rank 1. Album 6 has a group only under type 0, so the run for type 2 leaves it at 99.
  for (int32_t no : {7, 5}) ASSERT_TRUE(IScResEnv_AddGroup(2, no, "g"));
  ASSERT_TRUE(IScResEnv_AddGroup(0, 6, "g"));
  plat::MessageBoxRecorder boxes;
  ICltResEnv_UpdateAlbum_AllRankOfGeneralClass(2);
  const char* ranks = "SELECT ZVID, AlbumID, RankInGeneralClass FROM ALBUM ORDER BY ZVID, AlbumID;";
  EXPECT_EQ(Sqlite(CollectDb(), ranks), "10001|5|1\n10001|6|99\n10001|7|0\n10002|6|99\n");
  // The run for type 0 ranks album 6 as 0 and does not reset 5 and 7, which have no group of that
  // type.
  ICltResEnv_UpdateAlbum_AllRankOfGeneralClass(0);
  EXPECT_EQ(Sqlite(CollectDb(), ranks), "10001|5|1\n10001|6|0\n10001|7|0\n10002|6|99\n");
  EXPECT_TRUE(boxes.boxes.empty());
  // A type that is not valid brings up the message box of the group count and changes no rank.
  ICltResEnv_UpdateAlbum_AllRankOfGeneralClass(7);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "IScResEnv_GetGroupCount() in_nShortcutType 无效");
  EXPECT_EQ(Sqlite(CollectDb(), ranks), "10001|5|1\n10001|6|0\n10001|7|0\n10002|6|99\n");
  // Both types used above are emptied, so that no group is left for a later test.
  for (int32_t t : {0, 2}) IScResEnv_ClearAllGroups(t);
}

TEST_F(CltDbTest, TheCollectionListCarriesBothTagsNewestPlacementFirst) {
  for (uint8_t id : {1, 2, 3}) {
    CollectionRecord c = Item(id);
    ICltResEnv_AddCollection(kFrame, kRequest, &c);
  }
  // Placement b is inserted after a but is newer, 30 against 10, so item 2 must come first. Item 3
  // lies in album 101 and must not be listed.
  CollectionFamilyRecord a = Placement(1, 100, 10), b = Placement(2, 100, 30), other = Placement(3, 101, 20);
  for (CollectionFamilyRecord* f : {&a, &b, &other}) ICltResEnv_AddCollectionFamily(kFrame, kRequest, f);
  dbtest::g_calls.clear();
  ICltResEnv_LoadCollectionList2SerialResult(kFrame, kRequest, 1, 10001, 100);
  CTableBuffer tb;
  ASSERT_TRUE(LastTable(tb));
  ASSERT_EQ(tb.GetRowCount(), 2);
  EXPECT_EQ(tb.GetCell(0, "CollectionID")->GetText(), std::string(32, '0').replace(0, 32, "02020202020202020202020202020202"));
  // The row's creation time is that of the placement, not of the item.
  EXPECT_EQ(tb.GetCell(0, "CreateDtTm")->GetInt64(), 30);
  EXPECT_EQ(tb.GetCell(0, "Tags")->GetText(), "item-tags");
  EXPECT_EQ(tb.GetCell(0, "FamilyTags")->GetText(), "family-tags");
  EXPECT_EQ(tb.GetCell(1, "Content")->GetText(), "it's <b>");
  EXPECT_EQ(tb.GetCell(1, "OrgZVID")->GetInt64(), -1);

  // Both updates run while placement a still exists; the empty log at the end covers them.
  ICltResEnv_UpdateCollectionFamily_RecentVisitDtTm(&a);
  ICltResEnv_UpdateCollection_RecentVisitDtTm(a.CollectionID);
  ICltResEnv_DeleteCollectionFamily(1, 10001, 100, a.CollectionID);
  EXPECT_EQ(Sqlite(CollectDb(), "SELECT count(*) FROM COLLECTION_FAMILY WHERE AlbumID = 100;"), "1\n");
  ICltResEnv_ClearCollectionFamilyInAlbum(1, 10001, 100);
  // The row left is the placement in album 101: clearing album 100 does not reach other albums.
  EXPECT_EQ(Sqlite(CollectDb(), "SELECT count(*) FROM COLLECTION_FAMILY;"), "1\n");
  EXPECT_TRUE(m_install.LogLines().empty());
}

TEST_F(CltDbTest, SingleRowLoadsLeaveAFailureNodeOfWhatTheyAskFor) {
  // The failure result of the request is created before the loads, as their nodes are counted on
  // it below.
  ASSERT_TRUE(IActISnsView_CreateSerialFailure(kFrame, kRequest));
  CollectionRecord c = Item(0xAB);
  ICltResEnv_AddCollection(kFrame, kRequest, &c);
  dbtest::g_calls.clear();
  ICltResEnv_LoadCollection2SerialResult(kFrame, kRequest, "ABABABABABABABABABABABABABABABAB");
  // No placement was stored, so this load finds nothing, and its decoder is still called.
  ICltResEnv_LoadCollectionFamily2SerialResult(kFrame, kRequest, 1, 10001, 7, "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd");
  ICltResEnv_LoadUserSpace2SerialResult(kFrame, kRequest, 1, 10001);
  EXPECT_EQ(Decoders(), (std::vector<std::string>{"LoadCollection", "LoadCollectionFamily", "LoadUserSpace"}));
  CTableBuffer tb;
  ASSERT_TRUE(tb.LoadFromBuffer(dbtest::g_calls[0].block.data(), dbtest::g_calls[0].block.size()));
  EXPECT_EQ(tb.GetRowCount(), 1) << "the upper-case id finds the stored lower-case row";

  // One node each for the collection and the placement, none for the user space. The collection's
  // node is still there although its row was found, because the loader leaves the removal to the
  // decoder and the fixture's decoders only record their calls.
  ASSERT_EQ(IActISnsView_GetSerialFailureNodeCount(kRequest), 2);
  CollectionRecord missing{};
  ASSERT_TRUE(IActISnsView_GetSerialFailureNode(kRequest, 0, 2, &missing));
  // The last byte shows that all 32 digits of the id text were converted; the placement's id below
  // does the same for lower-case digits.
  EXPECT_EQ(missing.CollectionID[15], 0xAB);
  CollectionFamilyRecord place{};
  ASSERT_TRUE(IActISnsView_GetSerialFailureNode(kRequest, 1, 3, &place));
  EXPECT_EQ(place.AlbumID, 7);
  EXPECT_EQ(place.ZVID, 10001u);
  EXPECT_EQ(place.CollectionID[0], 0xCD);
}

TEST_F(CltDbTest, EveryFailureLineAsItsExportWordsIt) {
  // With the database closed every statement fails, so each export has to take its failure path.
  zv::DbClose(g_hCollectDB);
  // The records are static so that the lambdas below can use them without a capture.
  static const UserSpaceRecord u{};
  static const AlbumRecord a{};
  static const CollectionRecord c{};
  static const CollectionFamilyRecord f{};
  static const uint8_t id[16] = {};
  // Each entry holds the call, the export named in the line and an ending that varies between
  // exports: for ICltResEnv_AddAlbum the "2" goes with the g_pfExcuteSqlite3DML2() seen in the
  // hidden album's log line. ICltResEnv_AddMyUserSpace has none, unlike the other three adders.
  ExpectFailureLines({
      {[] { ICltResEnv_LoadUserSpace2SerialResult(1, 2, 1, 1); }, "ICltResEnv_LoadUserSpace2SerialResult", ""},
      {[] { ICltResEnv_LoadMyAlbumList2SerialResult(1, 2); }, "ICltResEnv_LoadMyAlbumList2SerialResult", ""},
      {[] { ICltResEnv_LoadMyAlbumList_GeneralClass2SerialResult(1, 2, "g"); },
       "ICltResEnv_LoadMyAlbumList_GeneralClass2SerialResult", ""},
      {[] { ICltResEnv_LoadAlbum2SerialResult(1, 2, 1, 1, 1); }, "ICltResEnv_LoadAlbum2SerialResult", ""},
      {[] { ICltResEnv_LoadCollectionList2SerialResult(1, 2, 1, 1, 1); },
       "ICltResEnv_LoadCollectionList2SerialResult", ""},
      {[] { ICltResEnv_LoadCollection2SerialResult(1, 2, "00"); }, "ICltResEnv_LoadCollection2SerialResult", ""},
      {[] { ICltResEnv_LoadCollectionFamily2SerialResult(1, 2, 1, 1, 1, "00"); },
       "ICltResEnv_LoadCollectionFamily2SerialResult", ""},
      {[] { ICltResEnv_UpdateOrAddMyUserSpace(1, 2, &u); }, "ICltResEnv_UpdateOrAddMyUserSpace", "2"},
      {[] { ICltResEnv_UpdateOrAddAlbum(1, 2, &a); }, "ICltResEnv_UpdateOrAddAlbum", "2"},
      {[] { ICltResEnv_UpdateOrAddCollection(1, 2, &c); }, "ICltResEnv_UpdateOrAddCollection", "2"},
      {[] { ICltResEnv_UpdateOrAddCollectionFamily(1, 2, &f); }, "ICltResEnv_UpdateOrAddCollectionFamily", "2"},
      {[] { ICltResEnv_AddMyUserSpace(1, 2, &u); }, "ICltResEnv_AddMyUserSpace", ""},
      {[] { ICltResEnv_AddAlbum(1, 2, &a); }, "ICltResEnv_AddAlbum", "2"},
      {[] { ICltResEnv_AddCollection(1, 2, &c); }, "ICltResEnv_AddCollection", "2"},
      {[] { ICltResEnv_AddCollectionFamily(1, 2, &f); }, "ICltResEnv_AddCollectionFamily", "2"},
      {[] { ICltResEnv_UpdateAlbum_RankInGeneralClass(&a); }, "ICltResEnv_UpdateAlbum_RankInGeneralClass", ""},
      {[] { ICltResEnv_UpdateCollection_RecentVisitDtTm(id); }, "ICltResEnv_UpdateCollection_RecentVisitDtTm", ""},
      {[] { ICltResEnv_UpdateCollectionFamily_RecentVisitDtTm(&f); },
       "ICltResEnv_UpdateCollectionFamily_RecentVisitDtTm", ""},
      {[] { ICltResEnv_DeleteAlbum(1, 1, 1); }, "ICltResEnv_DeleteAlbum", ""},
      {[] { ICltResEnv_ClearCollectionFamilyInAlbum(1, 1, 1); }, "ICltResEnv_ClearCollectionFamilyInAlbum", ""},
      {[] { ICltResEnv_DeleteCollectionFamily(1, 1, 1, id); }, "ICltResEnv_DeleteCollectionFamily", ""},
  });
  // A failed update must not tell the main form that something changed.
  EXPECT_TRUE(m_posts.posted.empty());
}

}  // namespace
