// The collections database's results over rows that sqlite3 put into a
// database made from the template: nodes of the serial request and the
// messages that tell the host.
#include <cstring>

#include "common/dbrecords.h"
#include "corehub/api/cltdb_exports.h"
#include "corehub/api/snsview_exports.h"
#include "corehub/stores/dbresults_fixture.h"

namespace {

using dbrtest::DbResultsTest;
using dbtest::Posted;

// Runs the ICltResEnv_ loads against a filled database and checks the two things the host sees:
// the nodes of the serial request and the messages posted, in order. Nodes and messages pile up
// within a test, so a later load's node has the next free index and its message is the last one in
// Posts(). The insert callbacks are also called directly with chosen counts, to reach the case
// where no row was added.
constexpr int32_t kFrame = 5;
// Differs from kFrame, so a message with the two ids swapped would not compare equal.
constexpr int32_t kRequest = 77;
// One byte repeated 16 times, so a look at any single byte of a digest tells which item it is.
constexpr char kIdA[] = "abababababababababababababababab";
constexpr char kIdB[] = "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd";

class CltResultsTest : public DbResultsTest {
 protected:
  void SetUp() override {
    DbResultsTest::SetUp();
    // Results and failures are separate lists under one request id; both are made here because the
    // loads add to the first and the lookups of single items also use the second.
    ASSERT_TRUE(IActISnsView_CreateSerialResult(kFrame, kRequest));
    ASSERT_TRUE(IActISnsView_CreateSerialFailure(kFrame, kRequest));
  }
  // The name is quoted here but expanded goes into the SQL as it is, so the caller writes the
  // quotes itself and can also pass NULL.
  void AddAlbum(int id, const char* name, const char* expanded) const {
    Fill(CollectDb(), "INSERT INTO ALBUM (ServiceClass, ZVID, AlbumID, Name, GeneralClass, bExpanded, Tags) VALUES (1, "
                      "10001, " + std::to_string(id) + ", '" + name + "', 'g', " + expanded + ", 'tags');");
  }
  // Stores an item and its placement in one album under the same id. Their tags differ, to show
  // which column each record was read from, and both visit times are 9, so a 0 in a node means the
  // time was not read. The created value decides the place in the list.
  void AddItem(const char* id, int album, int created) const {
    Fill(CollectDb(), std::string("INSERT INTO COLLECTION (CollectionID, Type, Content, Tags, Longitude, "
                                  "RecentVisitDtTm) VALUES ('") + id + "', 'T1', 'c-" + id + "', 'item tags', 1.5, 9);"
                      "INSERT INTO COLLECTION_FAMILY (ServiceClass, ZVID, AlbumID, CollectionID, Tags, StarMark, "
                      "Descript, CreateDtTm, RecentVisitDtTm) VALUES (1, 10001, " + std::to_string(album) + ", '" + id +
                      "', 'family tags', '*', 'd', " + std::to_string(created) + ", 9);");
  }
  template <typename R>
  R Node(int index, int32_t kind) const {
    R r;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a record.
    EXPECT_TRUE(IActISnsView_GetSerialResultNode(kRequest, index, kind, &r));
    return r;
  }
  static Posted Msg(uint32_t message) { return {message, kFrame, kRequest}; }
};

TEST_F(CltResultsTest, AUserSpaceRowAndAnEmptyResult) {
  // The values test the limits of the fields: two characters for a one-character Type, an
  // AlbumCount above 65535 and a timestamp above 32 bits.
  Fill(CollectDb(), "INSERT INTO USER_SPACE (ServiceClass, ZVID, Nickname, Type, FansCount, AlbumCount, "
                    "UpdatedTimestamp) VALUES (1, 10001, 'me', 'AB', 12, 70000, 5000000000);");
  ICltResEnv_LoadUserSpace2SerialResult(kFrame, kRequest, 1, 10001);
  ASSERT_EQ(IActISnsView_GetSerialResultNodeCount(kRequest), 1);
  UserSpaceRecord u = Node<UserSpaceRecord>(0, 0);
  EXPECT_EQ(+u.ZVID, 10001u);
  EXPECT_STREQ(u.Nickname, "me");
  EXPECT_STREQ(u.Type, "A");
  EXPECT_EQ(+u.FansCount, 12);
  // 70000 & 0xFFFF is 4464, the low 16 bits that the record's field keeps.
  EXPECT_EQ(+u.AlbumCount, 70000 & 0xFFFF);
  EXPECT_EQ(+u.UpdatedTimestamp, 5000000000);
  // No row has this id, so the node count stays at 1 and only the failure message is added.
  ICltResEnv_LoadUserSpace2SerialResult(kFrame, kRequest, 1, 20002);
  EXPECT_EQ(IActISnsView_GetSerialResultNodeCount(kRequest), 1);
  EXPECT_EQ(Posts(), (std::vector<Posted>{Msg(2624), Msg(2627)}));
}

TEST_F(CltResultsTest, AlbumListsInRowOrderWithTheirFlags) {
  // The table is still empty here, and an empty list is told as a failure.
  ICltResEnv_LoadMyAlbumList2SerialResult(kFrame, kRequest);
  EXPECT_EQ(Posts(), (std::vector<Posted>{Msg(2634)}));
  // The flag is set for T in either case; other text, empty text and NULL all read as 0.
  struct Case {
    int id;
    const char* expanded;
    int32_t flag;
  } cases[] = {{100, "'T'", 1}, {101, "'t'", 1}, {102, "'x'", 0}, {103, "''", 0}, {104, "NULL", 0}};
  for (const Case& c : cases) AddAlbum(c.id, "album", c.expanded);
  ICltResEnv_LoadMyAlbumList2SerialResult(kFrame, kRequest);
  ASSERT_EQ(IActISnsView_GetSerialResultNodeCount(kRequest), 5);
  for (int i = 0; i < 5; ++i) {
    AlbumRecord a = Node<AlbumRecord>(i, 1);
    EXPECT_EQ(+a.AlbumID, cases[i].id);
    EXPECT_EQ(+a.bExpanded, cases[i].flag) << cases[i].expanded;
    EXPECT_STREQ(a.Tags, "tags");
  }
  EXPECT_EQ(Posts().back(), Msg(2629));
  // Adds to the same request, so after the five list nodes this album is at index 5.
  ICltResEnv_LoadAlbum2SerialResult(kFrame, kRequest, 1, 10001, 102);
  EXPECT_EQ(Posts().back(), Msg(2631));
  EXPECT_EQ(+Node<AlbumRecord>(5, 1).AlbumID, 102);
}

TEST_F(CltResultsTest, ACollectionListRowFillsBothRecords) {
  AddItem(kIdA, 100, 1);
  // Created later than the first item, 2 against 1, so the list puts it first.
  AddItem(kIdB, 100, 2);
  ICltResEnv_LoadCollectionList2SerialResult(kFrame, kRequest, 1, 10001, 100);
  // Two rows of two nodes each, yet one message for the whole list.
  ASSERT_EQ(IActISnsView_GetSerialResultNodeCount(kRequest), 4);
  EXPECT_EQ(Posts(), (std::vector<Posted>{Msg(2638)}));
  // Newest placement first: collection, placement, collection, placement.
  for (int i = 0; i < 2; ++i) {
    CollectionRecord c = Node<CollectionRecord>(2 * i, 2);
    CollectionFamilyRecord f = Node<CollectionFamilyRecord>(2 * i + 1, 3);
    uint8_t first = i == 0 ? 0xcd : 0xab;
    // The first byte of one record and the last byte of the other are compared, so both ends of
    // the digest are covered.
    EXPECT_EQ(c.CollectionID[0], first);
    EXPECT_EQ(f.CollectionID[15], first);
    EXPECT_STREQ(c.Tags, "item tags");
    EXPECT_STREQ(f.Tags, "family tags");
    EXPECT_STREQ(c.Type, "T1");
    EXPECT_EQ(+c.Longitude, 1.5);
    EXPECT_STREQ(f.StarMark, "*");
    EXPECT_STREQ(f.Descript, "d");
    // Gives 2 for the first pair and 1 for the second, the created values in falling order.
    EXPECT_EQ(+f.CreateDtTm, 2 - i);
    EXPECT_EQ(+c.RecentVisitDtTm, 0);
    EXPECT_EQ(+f.RecentVisitDtTm, 0);
  }
  // Nothing was put into album 101.
  ICltResEnv_LoadCollectionList2SerialResult(kFrame, kRequest, 1, 10001, 101);
  EXPECT_EQ(Posts().back(), Msg(2645));
}

TEST_F(CltResultsTest, AFoundItemTakesItsFailureNodeAway) {
  AddItem(kIdA, 100, 1);
  ICltResEnv_LoadCollection2SerialResult(kFrame, kRequest, kIdA);
  // This item was not stored, so its load adds no result node and its failure node is the one that
  // stays.
  ICltResEnv_LoadCollection2SerialResult(kFrame, kRequest, kIdB);
  EXPECT_EQ(IActISnsView_GetSerialResultNodeCount(kRequest), 1);
  ASSERT_EQ(IActISnsView_GetSerialFailureNodeCount(kRequest), 1);
  CollectionRecord missing;
  ASSERT_TRUE(IActISnsView_GetSerialFailureNode(kRequest, 0, 2, &missing));
  EXPECT_EQ(missing.CollectionID[0], 0xcd);
  // A single load does read the visit time that the list leaves at 0.
  EXPECT_EQ(+Node<CollectionRecord>(0, 2).RecentVisitDtTm, 9);

  ICltResEnv_LoadCollectionFamily2SerialResult(kFrame, kRequest, 1, 10001, 100, kIdA);
  // Still 1: the failure node of the other item is not touched when this one is found.
  EXPECT_EQ(IActISnsView_GetSerialFailureNodeCount(kRequest), 1);
  EXPECT_STREQ(Node<CollectionFamilyRecord>(1, 3).Tags, "family tags");
  EXPECT_EQ(Posts(), (std::vector<Posted>{Msg(2639), Msg(2646), Msg(2640)}));
}

// An insert that changed no row is not told as added.
TEST_F(CltResultsTest, AddedMessagesOnlyForARowAdded) {
  UserSpaceRecord u{};
  u.ServiceClass = 1;
  u.ZVID = 10001;
  // Goes through the database, so the count that reaches the callback is that of a real insert.
  ICltResEnv_AddMyUserSpace(kFrame, kRequest, &u);
  EXPECT_EQ(Posts(), (std::vector<Posted>{Msg(2626)}));
  struct Case {
    int32_t (*done)(int32_t);
    uint32_t message;
    const char* name;
  } cases[] = {{CltResEnvDB_CallBack_AddMyUserSpace, 2626, "CltResEnvDB_CallBack_AddMyUserSpace"},
               {CltResEnvDB_CallBack_AddAlbum, 2633, "CltResEnvDB_CallBack_AddAlbum"},
               {CltResEnvDB_CallBack_AddCollection, 2643, "CltResEnvDB_CallBack_AddCollection"},
               {CltResEnvDB_CallBack_AddCollectionFamily, 2644, "CltResEnvDB_CallBack_AddCollectionFamily"}};
  for (const Case& c : cases) {
    // Both are emptied for each case, so the exact comparisons below see only what this callback
    // did.
    Posts().clear();
    ClearLog();
    EXPECT_EQ(c.done(1), 1);
    EXPECT_EQ(Posts(), (std::vector<Posted>{Msg(c.message)}));
    // With a count of 0 the return is still 1, but no second message comes and the log gets one
    // line with the callback's name.
    EXPECT_EQ(c.done(0), 1);
    EXPECT_EQ(Posts().size(), 1u);
    EXPECT_EQ(m_install.LogLines(), std::vector<std::string>{std::string(c.name) + "() error: no row was added"});
  }
  // Handed straight to the callback, a block that yields no rows returns 0 and posts the same
  // failure message as an album that was not found.
  EXPECT_EQ(CltResEnvDB_CallBack_LoadAlbum(dbrtest::kBadBlock, sizeof dbrtest::kBadBlock), 0);
  EXPECT_EQ(Posts().back(), Msg(2636));
}

}  // namespace
