/*
 * Calls the presence-list functions for the signed-in account (IActEnv_) and for its contacts
 * (ILink_), then compares what they return with the live objects behind them. The fixture fills
 * one account and two contacts, and the tests reach the same lists through the global
 * configuration and contact table. Macros expanded over the kind table build one row of callables
 * per list kind, so two tests can put all kinds through the same steps. The other tests pin down
 * where kinds differ: keys, order, stamping, bodies and the answer to a bad index. Out values are
 * often filled with a marker first, so that a missing or an unwanted write shows.
 */
#include "corehub/api/prsn_exports.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/nodehandles.h"
#include "corehub/api/api_fixture.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/msgnode_exports.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"

namespace {

// The account and Bob differ in class and in number, so a stamp taken from the wrong one shows.
// Both numbers need more than 32 bits, so a path that narrows them would fail the stamp tests too.
constexpr uint16_t kMyClass = 3;
constexpr uint64_t kMyZvid = 0x0000000123456789ULL;
constexpr uint16_t kBobClass = 7;
constexpr uint64_t kBobZvid = 0x00000009ABCDEF01ULL;
// These indexes follow the order of the two adds in SetUp. With two contacts held, 2 is the first
// index that names nobody, which is why a bare 2 stands for a bad contact in the tests below.
constexpr int32_t kBob = 0, kCarol = 1;

// Fixture for the tests that need an account and contacts. Its helpers read the lists directly,
// past the exports, so that an export is not checked only against another export.
class PrsnExports : public apitest::ApiTest {
 protected:
  // The base SetUp has to run first, because Env() dereferences a global pointer right after it. A
  // failed ASSERT here keeps the test body from running, so no test works with a missing contact.
  void SetUp() override {
    apitest::ApiTest::SetUp();
    TZvUserDoc* me = Env().pUserDoc;
    me->ui16SrvCls = kMyClass;
    me->ui64ZVID = kMyZvid;
    me->strNickname = "我的昵称";
    ASSERT_TRUE(ILink_AddLinkActRes(kBobClass, kBobZvid, 1, "鲍勃", "", 0, 1, "老同学"));
    ASSERT_TRUE(ILink_AddLinkActRes(1, 42, 1, "carol", "", 0, 1, "c"));
  }
  // Returns the live configuration by reference, so a test that writes through it changes what the
  // exports see next.
  static TZvActEnvConfig& Env() { return *g_pZvActEnvConfig; }
  static TZvLinkRes& Bob() { return *g_pZvLinkActRes->Objects(kBob); }

  // Reads one item through a getter passed as a function pointer. It uses EXPECT because ASSERT
  // can't be used in a function that returns a value; after a failed read the caller gets a zeroed
  // record, and the item index is in the message.
  static ShareMsgRecord Own(bool (*get)(int32_t, ShareMsgRecord*), int32_t item) {
    ShareMsgRecord r{};
    EXPECT_TRUE(get(item, &r)) << item;
    return r;
  }
  // Copies the keys in list order with repeats kept, so a comparison covers order, duplicates and
  // count at once.
  static std::vector<std::string> Keys(const TZvShareMsgList* l) {
    std::vector<std::string> keys;
    for (int i = 0; i < l->Count(); ++i) keys.push_back(l->Strings(i));
    return keys;
  }
  static std::vector<int32_t> Times(const TZvShareMsgList* l) {
    std::vector<int32_t> times;
    for (int i = 0; i < l->Count(); ++i) times.push_back(l->Objects(i)->tmMsgDtTm);
    return times;
  }
  // Reads the first four body bytes whatever union member they belong to. The memcpy avoids
  // reading the raw bytes through a pointer of another type.
  static int32_t FirstWord(const ShareMsgRecord& r) {
    int32_t v;
    std::memcpy(&v, r.Body.abRaw, 4);
    return v;
  }
};

// ---- The exports and their names -------------------------------------------

#define ZV_PRSN_NAME(result, name, params, body) #name,
// The export table expands through ZV_PRSN_EMIT, so the macro must be defined where
// ZV_PRSN_EXPORTS() is used on the next line. Here it keeps only the name, as a string followed by
// a comma, which turns the table into an array initializer.
#define ZV_PRSN_EMIT ZV_PRSN_NAME
const char* const kTableNames[] = {ZV_PRSN_EXPORTS()};
#undef ZV_PRSN_EMIT

// The list checked into the tree is the one the table makes.
TEST(PrsnExportList, IsTheListTheTableMakes) {
  // The text file is read from the source tree when the test runs, so the tree must be there.
  // Blank lines are dropped, but the order of the names counts, since two vectors are compared.
  std::ifstream in(std::string(ZV_SOURCE_ROOT) + "/corehub/api/prsn_exports.txt");
  ASSERT_TRUE(in.good());
  std::vector<std::string> listed;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) listed.push_back(line);
  std::vector<std::string> made(std::begin(kTableNames), std::end(kTableNames));
  EXPECT_EQ(listed, made);
  // A set drops repeats, so equal sizes mean that no name occurs twice in the table.
  EXPECT_EQ(std::set<std::string>(made.begin(), made.end()).size(), made.size());
  size_t own = 0;
  // rfind with start position 0 can match only at the beginning, so this is a prefix test, and its
  // bool adds 0 or 1 to the count.
  for (const std::string& n : made) own += n.rfind("IActEnv_", 0) == 0;
  // The two fixed counts add up to 409 names. A new export must therefore change the table, the
  // text file and one of these numbers.
  EXPECT_EQ(own, 192u);
  EXPECT_EQ(made.size() - own, 217u);
}

// ---- Every list kind reaches its own list ------------------------------------

// Per member set: fill one item of kind K numbered i, count, read item i.
#define OWN_ADD_Texts(K) [](int i) { return IActEnv_AddMy##K(1, "t", "u", "v", 100 + i); }
// The add macros hide the different argument lists of the member sets behind one shape that takes
// just the item number. Apart from the dead set, they pass 100 + i as the time, so item 3 can be
// recognised later by the time 103.
#define OWN_ADD_Short(K) [](int i) { return IActEnv_AddMy##K(i, "name", 100 + i); }
#define OWN_ADD_Wall(K) [](int i) { return IActEnv_AddMy##K(i, "t", "u", "v", 100 + i); }
#define OWN_ADD_Chat(K) [](int i) { return IActEnv_AddMy##K(0, kBob, "t", "u", "v", 100 + i); }
// Paged kinds are tested on page 2 throughout. The add, count, get, set and object macros must
// name the same page, or the items added would not be the ones counted.
#define OWN_ADD_Paged(K) [](int i) { return IActEnv_AddMy##K(2, i, "t", "u", "v", 100 + i); }
#define OWN_ADD_Dead(K) [](int i) { return IActEnv_AddMy##K(i, 0, 0, 0); }
#define OWN_COUNT_Paged(K) [] { return IActEnv_GetMy##K##Count(2); }
#define OWN_GET_Paged(K) [](int i, ShareMsgRecord* r) { return IActEnv_GetMy##K##ByIndex(2, i, r); }
#define OWN_SET_Paged(K) [](int i, const ShareMsgRecord* r) { return IActEnv_SetMy##K##ByIndex(2, i, r); }
#define OWN_OBJ_Paged(K) [](int i, int32_t* h) { return IActEnv_GetMy##K##ObjectByIndex(2, i, h); }
#define OWN_COUNT(K) [] { return IActEnv_GetMy##K##Count(); }
#define OWN_GET(K) [](int i, ShareMsgRecord* r) { return IActEnv_GetMy##K##ByIndex(i, r); }
#define OWN_SET(K) [](int i, const ShareMsgRecord* r) { return IActEnv_SetMy##K##ByIndex(i, r); }
#define OWN_OBJ(K) [](int i, int32_t* h) { return IActEnv_GetMy##K##ObjectByIndex(i, h); }
// Picks the accessor macro by member set. OWN_PICK_Paged(COUNT, K) becomes OWN_COUNT_Paged(K),
// which passes the page, while OWN_PICK_Wall(COUNT, K) becomes the plain OWN_COUNT(K). A new
// member set needs its own add macro and its own line here.
#define OWN_PICK_Paged(what, K) OWN_##what##_Paged(K)
#define OWN_PICK_Texts(what, K) OWN_##what(K)
#define OWN_PICK_Short(what, K) OWN_##what(K)
#define OWN_PICK_Wall(what, K) OWN_##what(K)
#define OWN_PICK_Chat(what, K) OWN_##what(K)
#define OWN_PICK_Dead(what, K) OWN_##what(K)

#define LINK_ADD_Texts(K) [](int c, int i) { return ILink_AddLink##K(c, 1, "t", "u", "v", 100 + i); }
#define LINK_ADD_Short(K) [](int c, int i) { return ILink_AddLink##K(c, i, "name", 100 + i); }
#define LINK_ADD_Wall(K) [](int c, int i) { return ILink_AddLink##K(c, i, "t", "u", "v", 100 + i); }
// The chat adds take the union type first and the contact second, the reverse of the other contact
// adds, where the contact comes first. The lambda puts the arguments back into the common
// (contact, item) order.
#define LINK_ADD_ChatRecv(K) [](int c, int i) { return ILink_AddLink##K(0, c, "t", "u", "v", 100 + i); }
#define LINK_ADD_ChatSend(K) LINK_ADD_ChatRecv(K)
#define LINK_ADD_Paged(K) [](int c, int i) { return ILink_AddLink##K(c, 2, i, "t", "u", "v", 100 + i); }
#define LINK_ADD_Dead(K) [](int c, int i) { return ILink_AddLink##K(c, i, 0, 0, 0); }
#define LINK_COUNT(K) [](int c) { return ILink_GetLink##K##Count(c); }
#define LINK_GET(K) [](int c, int i, ShareMsgRecord* r) { return ILink_GetLink##K##ByIndex(c, i, r); }
#define LINK_OBJ(K) [](int c, int i, int32_t* h) { return ILink_GetLink##K##ObjectByIndex(c, i, h); }
#define LINK_COUNT_Paged(K) [](int c) { return ILink_GetLink##K##Count(c, 2); }
#define LINK_GET_Paged(K) [](int c, int i, ShareMsgRecord* r) { return ILink_GetLink##K##ByIndex(c, 2, i, r); }
#define LINK_OBJ_Paged(K) [](int c, int i, int32_t* h) { return ILink_GetLink##K##ObjectByIndex(c, 2, i, h); }
// Same choice as for the own lists: the paged set goes to the variants with a page argument, and
// the other sets share the plain ones.
#define LINK_PICK_Paged(what, K) LINK_##what##_Paged(K)
#define LINK_PICK_Texts(what, K) LINK_##what(K)
#define LINK_PICK_Short(what, K) LINK_##what(K)
#define LINK_PICK_Wall(what, K) LINK_##what(K)
#define LINK_PICK_ChatRecv(what, K) LINK_##what(K)
#define LINK_PICK_ChatSend(what, K) LINK_##what(K)
#define LINK_PICK_Dead(what, K) LINK_##what(K)

// One row per own list kind. std::function gives exports with different signatures one call shape,
// so the test loop needs no branches for paged or chat kinds.
struct OwnKindOps {
  const char* name;
  // The value that items of this kind must carry in nListKind.
  int32_t share;
  // True for a kind that makes no items: its own add answers false and its count stays 0.
  bool dead;
  std::function<bool(int)> add;
  std::function<int32_t()> count;
  std::function<bool(int, ShareMsgRecord*)> get;
  std::function<bool(int, const ShareMsgRecord*)> set;
  std::function<bool(int, int32_t*)> object;
};
// Called once per kind by the table macro with all its columns, of which only name, share and
// ownSet are used. The comma at the end turns the calls into the elements of one initializer list.
#define OWN_OPS(name, share, make, body, k1, k2, w1, w2, s1, s2, ownSet, linkSet)                       \
  OwnKindOps{#name, share, Dead(zv::prsn::Id::name), OWN_ADD_##ownSet(name), OWN_PICK_##ownSet(COUNT, name), \
             OWN_PICK_##ownSet(GET, name), OWN_PICK_##ownSet(SET, name), OWN_PICK_##ownSet(OBJ, name)},
// Declared below the macro that calls it and above the vector that expands the macro. That order
// works because a macro body is looked up only where it is expanded.
bool Dead(zv::prsn::Id id) { return zv::prsn::KindOf(id).make == zv::prsn::Make::None; }
const std::vector<OwnKindOps> kOwnOps = {ZV_PRSN_LIST_KINDS(OWN_OPS)};

// The contact version of the row: its callables take the contact index first. It has no set
// member, so the contact loop checks reading and handles but not writing back.
struct LinkKindOps {
  const char* name;
  int32_t share;
  bool dead;
  std::function<bool(int, int)> add;
  std::function<int32_t(int)> count;
  std::function<bool(int, int, ShareMsgRecord*)> get;
  std::function<bool(int, int, int32_t*)> object;
};
// Builds a contact row and differs from OWN_OPS in choosing by linkSet. The table gives own and
// contact lists separate member sets because their argument lists are not the same.
#define LINK_OPS(name, share, make, body, k1, k2, w1, w2, s1, s2, ownSet, linkSet)                              \
  LinkKindOps{#name, share, Dead(zv::prsn::Id::name), LINK_ADD_##linkSet(name), LINK_PICK_##linkSet(COUNT, name), \
              LINK_PICK_##linkSet(GET, name), LINK_PICK_##linkSet(OBJ, name)},
const std::vector<LinkKindOps> kLinkOps = {ZV_PRSN_LIST_KINDS(LINK_OPS)};

// Kind number k holds k+1 items, so that a member that reaches another
// kind's list shows in the count or in the items read.
TEST_F(PrsnExports, EveryOwnKindReadsItsOwnList) {
  // All kinds are filled before any is read. If each were checked right after its own fill, an
  // item that landed in a list checked earlier would go unnoticed.
  for (size_t k = 0; k < kOwnOps.size(); ++k)
    for (int i = 0; i <= static_cast<int>(k); ++i) EXPECT_EQ(kOwnOps[k].add(i), !kOwnOps[k].dead) << kOwnOps[k].name;
  for (size_t k = 0; k < kOwnOps.size(); ++k) {
    const OwnKindOps& o = kOwnOps[k];
    SCOPED_TRACE(o.name);
    // Kind 0 must hold 1 item and kind 4 must hold 5, while a dead kind still holds 0 after its
    // adds. A wrong count ends the test here, as the reads below depend on it.
    ASSERT_EQ(o.count(), o.dead ? 0 : static_cast<int32_t>(k) + 1);
    for (int i = 0; i < o.count(); ++i) {
      ShareMsgRecord r{};
      ASSERT_TRUE(o.get(i, &r));
      EXPECT_EQ(r.nListKind, o.share);
      EXPECT_EQ(r.tmMsgDtTm, 100 + i);
      // The changed time goes in through set and is looked for through the handle. For item 2 that
      // is 102 turned into 7002, which shows that set, get and object all reach the same node.
      r.tmMsgDtTm = 7000 + i;
      ASSERT_TRUE(o.set(i, &r));
      int32_t h = 0;
      ASSERT_TRUE(o.object(i, &h));
      // The handle is looked up and checked for null before the next line dereferences the node.
      ASSERT_NE(zv::FindShareMsgNode(static_cast<uint32_t>(h)), nullptr);
      EXPECT_EQ(zv::FindShareMsgNode(static_cast<uint32_t>(h))->tmMsgDtTm, 7000 + i);
    }
    // The refused calls must leave the caller's memory alone, so the record and the handle start
    // with marker values. Both ends are tried, the count itself and -1, and dead kinds run through
    // this as well with a count of 0.
    ShareMsgRecord untouched;
    std::memset(&untouched, 0xAB, sizeof(untouched));
    ShareMsgRecord r = untouched;
    int32_t h = 77;
    EXPECT_FALSE(o.get(o.count(), &r));
    EXPECT_FALSE(o.get(-1, &r));
    EXPECT_FALSE(o.object(o.count(), &h));
    EXPECT_FALSE(o.set(o.count(), &r));
    EXPECT_TRUE(apitest::SameBytes(r, untouched));
    EXPECT_EQ(h, 77);
  }
}

TEST_F(PrsnExports, EveryContactKindReadsItsOwnList) {
  // Carol gets one item more than Bob in each kind: kind 2 holds 3 for Bob (contact 0) and 4 for
  // Carol (contact 1). Mixed-up contacts therefore show in the count, just as mixed-up kinds do.
  // The adds must answer true even for dead kinds, unlike the own ones.
  for (int c : {kBob, kCarol})
    for (size_t k = 0; k < kLinkOps.size(); ++k)
      for (int i = 0; i <= static_cast<int>(k) + c; ++i) EXPECT_TRUE(kLinkOps[k].add(c, i)) << kLinkOps[k].name;
  for (int c : {kBob, kCarol})
    for (size_t k = 0; k < kLinkOps.size(); ++k) {
      const LinkKindOps& o = kLinkOps[k];
      SCOPED_TRACE(std::string(o.name) + " of contact " + std::to_string(c));
      // A dead kind counts 0 although its adds answered true, so for a contact a true from add
      // does not prove that an item was stored.
      ASSERT_EQ(o.count(c), o.dead ? 0 : static_cast<int32_t>(k) + 1 + c);
      for (int i = 0; i < o.count(c); ++i) {
        ShareMsgRecord r{};
        ASSERT_TRUE(o.get(c, i, &r));
        EXPECT_EQ(r.nListKind, o.share);
        EXPECT_EQ(r.tmMsgDtTm, 100 + i);
        int32_t h = 0;
        ASSERT_TRUE(o.object(c, i, &h));
        const TZvShareMsgNode* node = zv::FindShareMsgNode(static_cast<uint32_t>(h));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->tmMsgDtTm, 100 + i);
      }
      ShareMsgRecord r{};
      // Dead kinds are left out because their get can answer true for a good contact with nothing
      // held, as the head photo test shows.
      if (!o.dead) {
        EXPECT_FALSE(o.get(c, o.count(c), &r));
      }
      // A bad contact has no items.
      EXPECT_EQ(o.count(2), 0);
      EXPECT_FALSE(o.get(2, 0, &r));
      EXPECT_FALSE(o.get(-1, 0, &r));
      EXPECT_FALSE(o.add(2, 0));
    }
}

// ---- Own lists ---------------------------------------------------------------

TEST_F(PrsnExports, OwnNoteIsCutAt511InACleanBuffer) {
  // 600 bytes go in and 511 come out, which leaves the last of the 512 bytes for the terminator.
  IActEnv_SetMyNote(std::string(600, 'n').c_str());
  char buf[512];
  std::memset(buf, 0xEE, sizeof(buf));
  IActEnv_GetMyNote(buf);
  // The explicit length compares exactly 511 bytes and does not rely on the terminator, which the
  // next line checks separately.
  EXPECT_EQ(std::string(buf, 511), std::string(511, 'n'));
  EXPECT_EQ(buf[511], 0);
  IActEnv_SetMyNote("短");
  IActEnv_GetMyNote(buf);
  EXPECT_STREQ(buf, "短");
  // The buffer still holds the long note from the first read. A getter that wrote only the short
  // text and its terminator would leave old bytes behind, and this loop would find them.
  for (size_t i = std::strlen("短"); i < sizeof(buf); ++i) ASSERT_EQ(buf[i], 0) << i;
}

// The own wall appends without looking for the same slot, so two items with number 3 stay side by
// side. The contact wall replaces instead, so the two must not share one add.
TEST_F(PrsnExports, OwnWallKeepsEqualSlotsAndFindsTheEmptyKey) {
  ASSERT_TRUE(IActEnv_AddMyWall(3, "a", "", "", 10));
  ASSERT_TRUE(IActEnv_AddMyWall(3, "b", "", "", 11));
  ASSERT_TRUE(IActEnv_AddMyWall(-11, "c", "", "", 12));
  const TZvShareMsgList* wall = Env().aPrsnLists[kPrsnWall].pList;
  EXPECT_EQ(Keys(wall), (std::vector<std::string>{"3", "3", "-11"}));
  EXPECT_EQ(Own(IActEnv_GetMyWallByIndex, 1).Body.Text.nItemNo, 3);
  EXPECT_EQ(IActEnv_GetMyEmptyWall(), -1);  // "-11" is not "-1"
  // Changing a key touches only the string at that index. Index 1 now reads "-1", which is the key
  // the empty-slot search returns below; index 3 equals the count and is refused.
  EXPECT_TRUE(IActEnv_SetMyWallStringByIndex(1, "-1"));
  EXPECT_FALSE(IActEnv_SetMyWallStringByIndex(3, "-1"));
  EXPECT_EQ(IActEnv_GetMyEmptyWall(), 1);
}

// An address is keyed by the count at the time of the add, so keys are not unique once something
// has been deleted. Three adds give 0, 1, 2; deleting the first leaves 1, 2; the next add sees a
// count of 2 and makes a second "2".
TEST_F(PrsnExports, OwnPositionKeysRepeatAfterADelete) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(IActEnv_AddMyRecommUrl(0, "t", "u", "v", i));
  IActEnv_DeleteMyRecommUrl(0);
  IActEnv_DeleteMyRecommUrl(5);  // nothing
  ASSERT_TRUE(IActEnv_AddMyRecommUrl(0, "t", "u", "v", 3));
  EXPECT_EQ(Keys(Env().aPrsnLists[kPrsnRecommUrl].pList), (std::vector<std::string>{"1", "2", "2"}));
  // The times tell the items apart where the keys cannot: 0 was deleted, so 1, 2 and 3 remain in
  // the order they were added.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Own(IActEnv_GetMyRecommUrlByIndex, i).tmMsgDtTm, i + 1);
}

// The insert keeps the list in time order, a new item before the items of
// its own time, under the count before the insert.
TEST_F(PrsnExports, InsertByUpdateTime) {
  // One insert into a list holding 10, 20 and 30: the time, the index that must come back, and the
  // times afterwards.
  struct Case {
    int32_t time, index;
    std::vector<int32_t> times;
  };
  // The three cases cover the middle, the end and the front. Time 20 lands at index 1, ahead of
  // the 20 already there; 40 is later than all and lands at index 3; 5 is earlier than all and
  // lands at 0.
  const Case cases[] = {{20, 1, {10, 20, 20, 30}}, {40, 3, {10, 20, 30, 40}}, {5, 0, {5, 10, 20, 30}}};
  // The same rule is run over four lists. The list is fetched by a function, so the lookup happens
  // when the case runs and not when the table is built.
  struct Family {
    const char* name;
    std::function<int32_t(int32_t contact, int32_t time)> insert;
    std::function<TZvShareMsgList*()> list;
  };
  const Family families[] = {
      {"own received", [](int32_t c, int32_t t) { return IActEnv_InsertMyChatRecvUrlByUpdDt(0, c, "a", "", "", t); },
       [] { return Env().aPrsnLists[kPrsnRecvChatUrl].pList; }},
      {"own sent", [](int32_t c, int32_t t) { return IActEnv_InsertMyChatSendUrlByUpdDt(0, c, "a", "", "", t); },
       [] { return Env().aPrsnLists[kPrsnSendChatUrl].pList; }},
      {"contact received", [](int32_t c, int32_t t) { return ILink_InsertLinkChatRecvUrlByUpdDt(0, c, "a", "", "", t); },
       [] { return Bob().Prsn().aPrsnLists[kPrsnRecvChatUrl].pList; }},
      {"contact sent", [](int32_t c, int32_t t) { return ILink_InsertLinkChatSendUrlByUpdDt(0, c, "a", "", "", t); },
       [] { return Bob().Prsn().aPrsnLists[kPrsnSendChatUrl].pList; }},
  };
  for (const Family& f : families)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(c.time));
      f.list()->Clear();
      // An insert returns the new index, or -1 when it refuses, so any value from 0 up means
      // success.
      for (int32_t t : {10, 20, 30}) ASSERT_GE(f.insert(kBob, t), 0);
      EXPECT_EQ(f.insert(kBob, c.time), c.index);
      EXPECT_EQ(Times(f.list()), c.times);
      // The key is the count before the insert and has nothing to do with the position: with three
      // items held the new key is "3", even when the item goes to the front.
      EXPECT_EQ(f.list()->Strings(c.index), "3");
      // A contact index equal to the count names no contact.
      EXPECT_EQ(f.insert(ILink_GetLinkActResCount(), 50), -1);
      // Still four items, so the refused insert left nothing behind.
      EXPECT_EQ(f.list()->Count(), 4);
    }
  // The adds append whatever the time; the received one names its sender.
  EXPECT_TRUE(IActEnv_AddMyChatRecvUrl(0, kBob, "a", "", "", 1));
  // This builds on what the loop left: the last own received case ends with 5, 10, 20, 30. The
  // plain add puts time 1 at index 4, after all of them, where an insert would have put it first.
  EXPECT_EQ(Env().aPrsnLists[kPrsnRecvChatUrl].pList->Objects(4)->tmMsgDtTm, 1);
  // A received item is stamped from its sender's contact entry, so a bad index is refused. A sent
  // item is stamped from the account, so the same bad index is accepted on the next line.
  EXPECT_FALSE(IActEnv_AddMyChatRecvUrl(0, ILink_GetLinkActResCount(), "a", "", "", 1));
  EXPECT_TRUE(IActEnv_AddMyChatSendUrl(0, ILink_GetLinkActResCount(), "a", "", "", 1));
}

TEST_F(PrsnExports, OwnMiniPagesByPage) {
  // Pages run from 0 to 5, and both neighbours of that range are refused.
  EXPECT_FALSE(IActEnv_AddMyMiniPage(6, 1, "a", "", "", 10));
  EXPECT_FALSE(IActEnv_AddMyMiniPage(-1, 1, "a", "", "", 10));
  // Own mini pages are keyed by their time, not by their number: both items have number 9, yet the
  // keys are the two times. The number is found in the body instead.
  ASSERT_TRUE(IActEnv_AddMyMiniPage(5, 9, "a", "", "", 1700000000));
  ASSERT_TRUE(IActEnv_AddMyMiniPage(5, 9, "b", "", "", 1700000001));
  EXPECT_EQ(Keys(Env().pMiniPageList[5]), (std::vector<std::string>{"1700000000", "1700000001"}));
  EXPECT_EQ(IActEnv_GetMyMiniPageCount(5), 2);
  EXPECT_EQ(IActEnv_GetMyMiniPageCount(6), 0);
  EXPECT_EQ(IActEnv_GetMyMiniPageCount(-1), 0);
  ShareMsgRecord r{};
  ASSERT_TRUE(IActEnv_GetMyMiniPageByIndex(5, 1, &r));
  EXPECT_EQ(r.Body.Text.nItemNo, 9);
  EXPECT_EQ(r.Body.Text.nPageNo, 0);  // the caller completes it
  EXPECT_FALSE(IActEnv_GetMyMiniPageByIndex(6, 0, &r));
  IActEnv_DeleteMyMiniPage(5, 0);
  EXPECT_EQ(IActEnv_GetMyMiniPageCount(5), 1);

  // The marker 7 shows that the getter writes. Setting 2 reads back as 1, and the set on page 6 is
  // ignored. The getter for page 6 still writes 0 rather than leaving the old 1, and page 4 shows
  // that the flag is kept per page.
  uint8_t dirty = 7;
  IActEnv_SetMyDirtyMiniPage(5, 2);
  IActEnv_SetMyDirtyMiniPage(6, 1);
  IActEnv_GetMyDirtyMiniPage(5, &dirty);
  EXPECT_EQ(dirty, 1);
  IActEnv_GetMyDirtyMiniPage(6, &dirty);
  EXPECT_EQ(dirty, 0);
  IActEnv_GetMyDirtyMiniPage(4, &dirty);
  EXPECT_EQ(dirty, 0);
  int32_t t = 0;
  IActEnv_SetMyMiniPageUpdDt(1234);
  IActEnv_GetMyMiniPageUpdDt(&t);
  EXPECT_EQ(t, 1234);
}

TEST_F(PrsnExports, OwnViewValues) {
  // The tab count is held between 1 and 6: 0 and -5 are stored as 1, 9 is stored as 6, and values
  // inside the range are kept as they are.
  const struct {
    int32_t set, stored;
  } counts[] = {{0, 1}, {-5, 1}, {9, 6}, {4, 4}, {6, 6}, {1, 1}};
  for (const auto& c : counts) {
    IActEnv_SetMyMiniPageTabCount(c.set);
    EXPECT_EQ(IActEnv_GetMyMiniPageTabCount(), c.stored) << c.set;
  }
  EXPECT_EQ(IActEnv_GetMyMiniPageMode(6), -1);
  EXPECT_EQ(IActEnv_GetMyMiniPageMode(-1), -1);
  EXPECT_EQ(IActEnv_GetMyMiniPageMode(0), 0);
  // Written past the exports to show which array the mode is read from.
  Env().anMiniPageTabWords[3] = 4;
  EXPECT_EQ(IActEnv_GetMyMiniPageMode(3), 4);

  using Getter = std::function<bool(char*)>;
  // Ties each getter to the configuration string it reads, whose field name does not always match
  // the export. The graffiti getters are called with pages 9 and -3 and still answer, so the own
  // versions do not check the page; the contact versions do.
  const struct {
    const char* what;
    std::string* name;
    Getter get;
  } names[] = {
      {"wall", &Env().strMiniPageTitle, [](char* b) { return IActEnv_GetMyWallBkgdFName(b); }},
      {"mini page", &Env().strMiniPageTabText[0], [](char* b) { return IActEnv_GetMyMiniPageBkgdFName(b); }},
      {"graffiti background", &Env().strMiniPageTabText[1],
       [](char* b) { return IActEnv_GetMyGraffitiPageBkgdFName(9, b); }},
      {"graffiti foreground", &Env().strMiniPageTabText[2],
       [](char* b) { return IActEnv_GetMyGraffitiPageFrgdFName(-3, b); }},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.what);
    char buf[256];
    std::memset(buf, 0xEE, sizeof(buf));
    // An empty name answers false but still clears all 256 bytes. The contact getters leave the
    // buffer alone in that case.
    EXPECT_FALSE(n.get(buf));
    EXPECT_EQ(std::string(buf, sizeof(buf)), std::string(256, '\0'));
    *n.name = std::string(300, 'f');
    std::memset(buf, 0xEE, sizeof(buf));
    EXPECT_TRUE(n.get(buf));
    // A name of 300 bytes is cut to 255 so that the terminator fits in the 256-byte buffer.
    EXPECT_EQ(std::string(buf), std::string(255, 'f'));
  }
}

TEST_F(PrsnExports, OwnHeadPhotosHoldNothing) {
  EXPECT_FALSE(IActEnv_AddMyHeadPhoto(1, 2, 3, 4));
  // The node is put straight into the list, past the exports. Only with a real item present does a
  // count of 0 show that the export never looks at the list.
  Env().aPrsnLists[kPrsnHeadPhoto].pList->AddObject("0", new TZvShareMsgNode());
  EXPECT_EQ(IActEnv_GetMyHeadPhotoCount(), 0);
  ShareMsgRecord r{};
  int32_t h = 5;
  EXPECT_FALSE(IActEnv_GetMyHeadPhotoByIndex(0, &r));
  EXPECT_FALSE(IActEnv_SetMyHeadPhotoByIndex(0, &r));
  EXPECT_FALSE(IActEnv_GetMyHeadPhotoObjectByIndex(0, &h));
  IActEnv_DeleteMyHeadPhoto(0);
  // The delete is a no-op too: the node placed above is still there.
  EXPECT_EQ(Env().aPrsnLists[kPrsnHeadPhoto].pList->Count(), 1);
  uint8_t dirty = 9;
  int32_t t = 9;
  IActEnv_SetMyDirtyHeadPhoto(1);
  IActEnv_GetMyDirtyHeadPhoto(&dirty);
  IActEnv_GetMyHeadPhotoUpdDt(&t);
  // The getters for this kind write nothing at all, so the caller's own start values come back.
  // Other kinds overwrite them with 0 when nothing was set.
  EXPECT_EQ(dirty, 9);
  EXPECT_EQ(t, 9);
  EXPECT_EQ(h, 5);
}

// Flags go in as any non-zero byte and come out as 0 or 1; each kind has
// its own flag and time.
TEST_F(PrsnExports, OwnFlagsAndTimes) {
  // 0x80 has only its top bit set, so a flag that was merely copied, or tested by its low bit,
  // would not come out as 1.
  IActEnv_SetMyDirtyWall(0x80);
  IActEnv_SetMyWallUpdDt(11);
  IActEnv_SetMyDirtyNote(1);
  IActEnv_SetMyNoteUpdDt(22);
  IActEnv_SetMyOpenLinkPortalUpdDt(33);
  // The start values are chosen to differ from the expected results. The address flag starts at 9
  // and its time at -1, so the zeros checked below must have been written by the getters.
  uint8_t wall = 0, url = 9, note = 0;
  int32_t wallT = 0, urlT = -1, noteT = 0, portalT = 0, cfgT = -1;
  IActEnv_GetMyDirtyWall(&wall);
  IActEnv_GetMyDirtyRecommUrl(&url);
  IActEnv_GetMyDirtyNote(&note);
  IActEnv_GetMyWallUpdDt(&wallT);
  IActEnv_GetMyRecommUrlUpdDt(&urlT);
  IActEnv_GetMyNoteUpdDt(&noteT);
  IActEnv_GetMyOpenLinkPortalUpdDt(&portalT);
  IActEnv_GetMyMiniSpaceCfgUpdDt(&cfgT);
  EXPECT_EQ(wall, 1);
  EXPECT_EQ(url, 0);
  EXPECT_EQ(note, 1);
  // The flag is already stored as 1, so the conversion happens on the way in.
  EXPECT_EQ(Env().aPrsnLists[kPrsnWall].bDirty, 1);
  EXPECT_EQ(wallT, 11);
  EXPECT_EQ(urlT, 0);
  EXPECT_EQ(noteT, 22);
  EXPECT_EQ(portalT, 33);
  EXPECT_EQ(Env().aPrsnLists[kPrsnOpenLinkPortal].tmUpdDt, 33);
  EXPECT_EQ(cfgT, 0);
}

// ---- Stamping and bodies -------------------------------------------------------

struct Stamped {
  // One kind of item with the identity it must carry: how to add it, how to read it back, and the
  // expected fields. In the tables below, last reads index 0, which is the newest item because the
  // list was empty before.
  const char* what;
  std::function<bool()> add;
  std::function<bool(ShareMsgRecord*)> last;
  uint16_t srvCls;
  uint64_t zvid;
  const char* nickname;
  const char* remark;
  int32_t unionType;
};

// A void function, so ASSERT may be used in it. A failure leaves just this case, and the caller
// goes on with the next one.
void ExpectStamps(const Stamped& s) {
  SCOPED_TRACE(s.what);
  ASSERT_TRUE(s.add());
  ShareMsgRecord r{};
  ASSERT_TRUE(s.last(&r));
  EXPECT_EQ(r.ui16SrvCls, s.srvCls);
  EXPECT_EQ(r.ui64ZVID, s.zvid);
  EXPECT_STREQ(r.szName, s.nickname);
  EXPECT_STREQ(r.szName2, s.remark);
  EXPECT_EQ(r.nBodyKind, s.unionType);
}

TEST_F(PrsnExports, OwnItemsAreStampedWithTheAccountOrTheGivenContact) {
  // The kinds stamp differently. Full items carry the account's nickname, while portals, shortcuts
  // and open links put the given name in its place. A received chat item carries Bob's class and
  // number but no names. A sent one takes the account even though contact 99 does not exist.
  const Stamped cases[] = {
      {"mini page", [] { return IActEnv_AddMyMiniPage(0, 1, "a", "b", "c", 5); },
       [](ShareMsgRecord* r) { return IActEnv_GetMyMiniPageByIndex(0, 0, r); }, kMyClass, kMyZvid, "我的昵称", "", 0},
      {"wall", [] { return IActEnv_AddMyWall(1, "a", "b", "c", 5); },
       [](ShareMsgRecord* r) { return IActEnv_GetMyWallByIndex(0, r); }, kMyClass, kMyZvid, "我的昵称", "", 0},
      {"address", [] { return IActEnv_AddMyRecommUrl(1, "a", "b", "c", 5); },
       [](ShareMsgRecord* r) { return IActEnv_GetMyRecommUrlByIndex(0, r); }, kMyClass, kMyZvid, "我的昵称", "", 0},
      {"portal", [] { return IActEnv_AddMyOwnPortal(1, "门户", 5); },
       [](ShareMsgRecord* r) { return IActEnv_GetMyOwnPortalByIndex(0, r); }, kMyClass, kMyZvid, "门户", "", 4},
      {"shortcut", [] { return IActEnv_AddMyRecentVisitShortcut(1, "快捷", 5); },
       [](ShareMsgRecord* r) { return IActEnv_GetMyRecentVisitShortcutByIndex(0, r); }, kMyClass, kMyZvid, "快捷", "",
       5},
      {"open link", [] { return IActEnv_AddMyOpenLink(1, "link", 5); },
       [](ShareMsgRecord* r) { return IActEnv_GetMyOpenLinkByIndex(0, r); }, kMyClass, kMyZvid, "link", "", 0},
      {"received in chat", [] { return IActEnv_AddMyChatRecvUrl(4, kBob, "a", "b", "c", 5); },
       [](ShareMsgRecord* r) { return IActEnv_GetMyChatRecvUrlByIndex(0, r); }, kBobClass, kBobZvid, "", "", 4},
      {"sent in chat", [] { return IActEnv_AddMyChatSendUrl(5, 99, "a", "b", "c", 5); },
       [](ShareMsgRecord* r) { return IActEnv_GetMyChatSendUrlByIndex(0, r); }, kMyClass, kMyZvid, "我的昵称", "", 5},
  };
  for (const Stamped& s : cases) ExpectStamps(s);
}

TEST_F(PrsnExports, ContactItemsAreStampedWithTheContact) {
  // Unlike the own lists, a contact's full items carry both the nickname and the remark, received
  // chat items included. Portals and videos carry the given name and an empty remark. The sent
  // item goes in by insert, which returns an index, so success in an empty list is 0.
  const Stamped cases[] = {
      {"mini page", [] { return ILink_AddLinkMiniPage(kBob, 0, 1, "a", "b", "c", 5); },
       [](ShareMsgRecord* r) { return ILink_GetLinkMiniPageByIndex(kBob, 0, 0, r); }, kBobClass, kBobZvid, "鲍勃",
       "老同学", 0},
      {"wall", [] { return ILink_AddLinkWall(kBob, 1, "a", "b", "c", 5); },
       [](ShareMsgRecord* r) { return ILink_GetLinkWallByIndex(kBob, 0, r); }, kBobClass, kBobZvid, "鲍勃", "老同学", 0},
      {"address", [] { return ILink_AddLinkRecommUrl(kBob, 1, "a", "b", "c", 5); },
       [](ShareMsgRecord* r) { return ILink_GetLinkRecommUrlByIndex(kBob, 0, r); }, kBobClass, kBobZvid, "鲍勃",
       "老同学", 0},
      {"portal", [] { return ILink_AddLinkRecommPortal(kBob, 1, "门户", 5); },
       [](ShareMsgRecord* r) { return ILink_GetLinkRecommPortalByIndex(kBob, 0, r); }, kBobClass, kBobZvid, "门户", "",
       4},
      {"video", [] { return ILink_AddLinkRecommScVideo(kBob, 1, "视频", 5); },
       [](ShareMsgRecord* r) { return ILink_GetLinkRecommScVideoByIndex(kBob, 0, r); }, kBobClass, kBobZvid, "视频", "",
       5},
      {"received in chat", [] { return ILink_AddLinkChatRecvUrl(5, kBob, "a", "b", "c", 5); },
       [](ShareMsgRecord* r) { return ILink_GetLinkChatRecvUrlByIndex(kBob, 0, r); }, kBobClass, kBobZvid, "鲍勃",
       "老同学", 5},
      {"sent in chat", [] { return ILink_InsertLinkChatSendUrlByUpdDt(4, kBob, "a", "b", "c", 5) == 0; },
       [](ShareMsgRecord* r) { return ILink_GetLinkChatSendUrlByIndex(kBob, 0, r); }, kBobClass, kBobZvid, "鲍勃",
       "老同学", 4},
  };
  for (const Stamped& s : cases) ExpectStamps(s);
}

// The three texts lie where a text body keeps them, cut to 511 bytes,
// whatever union type a chat address is given.
TEST_F(PrsnExports, FullItemsKeepTheirTextsAtTheTextPlaces) {
  // Three lengths around the limit: 600 bytes must be cut, a short text stays whole, and exactly
  // 511 bytes must fit without loss.
  const std::string first(600, '1'), second = "第二", third(511, '3');
  for (int32_t unionType : {0, 4, 5}) {
    SCOPED_TRACE(unionType);
    // Emptied on each pass so that index 0 is the item just added.
    Env().aPrsnLists[kPrsnSendChatUrl].pList->Clear();
    ASSERT_TRUE(IActEnv_AddMyChatSendUrl(unionType, 0, first.c_str(), second.c_str(), third.c_str(), 8));
    ShareMsgRecord r{};
    ASSERT_TRUE(IActEnv_GetMyChatSendUrlByIndex(0, &r));
    EXPECT_EQ(r.nBodyKind, unionType);
    EXPECT_EQ(r.nListKind, 28);
    EXPECT_EQ(std::string(r.Body.Text.szTitle), first.substr(0, 511));
    EXPECT_EQ(std::string(r.Body.Text.szUrl), second);
    EXPECT_EQ(std::string(r.Body.Text.szTag), third);
    // The union type is stored in the record's own field and must not spill into the first word of
    // the body, even for 4 and 5.
    EXPECT_EQ(FirstWord(r), 0);
  }
}

// Where the value an add is given goes in the body.
TEST_F(PrsnExports, AddValuesGoToTheirBodyWords) {
  // One add and the two body words to look at afterwards. The add and the read are joined with &&,
  // so a refused add is reported and never followed by a read of some other item.
  struct Case {
    const char* what;
    std::function<bool(ShareMsgRecord*)> addAndRead;
    int32_t first, second;
  };
  // The value 77 ends up in different places: in the first word for an own portal, in nItemNo for
  // the account's shortcuts and videos, and nowhere for a recommended portal or a contact's
  // shortcut. For addresses the value is a flag, so 9 and 2 both become 1.
  const Case cases[] = {
      {"own portal", [](ShareMsgRecord* r) { return IActEnv_AddMyOwnPortal(77, "p", 1) && IActEnv_GetMyOwnPortalByIndex(0, r); },
       77, -1},
      {"recommended portal",
       [](ShareMsgRecord* r) { return IActEnv_AddMyRecommPortal(77, "p", 1) && IActEnv_GetMyRecommPortalByIndex(0, r); }, 0,
       -1},
      {"recommended shortcut",
       [](ShareMsgRecord* r) { return IActEnv_AddMyRecommShortcut(77, "s", 1) && IActEnv_GetMyRecommShortcutByIndex(0, r); },
       0, 77},
      {"recent video",
       [](ShareMsgRecord* r) {
         return IActEnv_AddMyRecentAddOrVisitScVideo(77, "s", 1) && IActEnv_GetMyRecentAddOrVisitScVideoByIndex(0, r);
       },
       0, 77},
      {"open link", [](ShareMsgRecord* r) { return IActEnv_AddMyOpenLinkPrsnCast(77, "o", 1) && IActEnv_GetMyOpenLinkPrsnCastByIndex(0, r); },
       0, -1},
      {"address flag", [](ShareMsgRecord* r) { return IActEnv_AddMyRecommUrl(9, "a", "", "", 1) && IActEnv_GetMyRecommUrlByIndex(0, r); },
       1, -1},
      {"contact portal",
       [](ShareMsgRecord* r) { return ILink_AddLinkOwnPortal(kBob, 77, "p", 1) && ILink_GetLinkOwnPortalByIndex(kBob, 0, r); },
       77, -1},
      {"contact shortcut",
       [](ShareMsgRecord* r) {
         return ILink_AddLinkRecommShortcut(kBob, 77, "s", 1) && ILink_GetLinkRecommShortcutByIndex(kBob, 0, r);
       },
       0, 0},
      {"contact address flag",
       [](ShareMsgRecord* r) { return ILink_AddLinkRecommUrl(kBob, 2, "a", "", "", 1) && ILink_GetLinkRecommUrlByIndex(kBob, 0, r); },
       1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShareMsgRecord r{};
    ASSERT_TRUE(c.addAndRead(&r));
    EXPECT_EQ(FirstWord(r), c.first);
    EXPECT_EQ(r.Body.Text.nItemNo, c.second);
  }
  // The own address keeps its time once more at 3876; the contact's does not.
  ShareMsgRecord own{}, link{};
  // Reads the two address items left by the cases above, both added with time 1. This block
  // depends on those cases having run in the same test.
  ASSERT_TRUE(IActEnv_GetMyRecommUrlByIndex(0, &own));
  ASSERT_TRUE(ILink_GetLinkRecommUrlByIndex(kBob, 0, &link));
  EXPECT_EQ(own.Body.Text.tmBkgdExpire, 1);
  // The contact's item holds the largest signed 32-bit value here, so code that reads this field
  // must not expect the item's time in it.
  EXPECT_EQ(link.Body.Text.tmBkgdExpire, 0x7FFFFFFF);
}

// A node handed out by index is the list's own: a write through its
// handle shows in the list, and the handle dies with the item.
TEST_F(PrsnExports, ObjectByIndexHandsOutTheListsNode) {
  ASSERT_TRUE(ILink_AddLinkMiniPage(kBob, 1, 4, "a", "", "", 10));
  int32_t h = 0;
  ASSERT_TRUE(ILink_GetLinkMiniPageObjectByIndex(kBob, 1, 0, &h));
  // Compares pointers, not contents: the handle must lead to the node in the list, since a copy
  // would pass a comparison by value.
  EXPECT_EQ(zv::FindShareMsgNode(static_cast<uint32_t>(h)), Bob().Prsn().pMiniPageList[1]->Objects(0));
  int32_t again = 0;
  ASSERT_TRUE(ILink_GetLinkMiniPageObjectByIndex(kBob, 1, 0, &again));
  // Asking twice gives the same handle, so a caller may compare handles to tell whether two items
  // are the same node.
  EXPECT_EQ(again, h);
  ShareMsgRecord r{};
  // The full record is read first because the write below replaces the full record. Starting from
  // an empty one would wipe the item's other fields.
  ASSERT_TRUE(ILink_GetLinkMiniPageByIndex(kBob, 1, 0, &r));
  r.Body.Text.nFontSize = 14;
  IMsgNode_SetShareMsg(&h, &r);
  EXPECT_EQ(Bob().Prsn().pMiniPageList[1]->Objects(0)->Body.Text.nFontSize, 14);
  ASSERT_TRUE(ILink_DeleteLinkMiniPage(kBob, 1, 0));
  // The lookup answers null once the item is gone. Code that keeps a handle must look it up again
  // each time and not hold on to the node pointer.
  EXPECT_EQ(zv::FindShareMsgNode(static_cast<uint32_t>(h)), nullptr);
}

// ---- Contact lists ---------------------------------------------------------------

TEST_F(PrsnExports, ContactMiniPagesDeleteEveryOlderCopyOfANumber) {
  // One delete-if-old call against two copies of number 4, both with time 20: the number and time
  // given, the answer, and how many copies are left.
  struct Case {
    int32_t number, time;
    bool result;
    int32_t left;
  };
  // Time 21 removes both copies, since 20 is less than 21. Time 20 stops at the first copy because
  // equal is not older. Number 5 finds nothing and answers true. Number -5 is turned into -(-5) -
  // 1 = 4 and so reaches the same two copies.
  const Case cases[] = {
      {4, 21, true, 0},    // both older
      {4, 20, false, 2},   // the first is not older
      {4, 10, false, 2},
      {5, 99, true, 2},    // none under the number
      {-5, 99, true, 0},   // -n-1 looks up "4"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " at " + std::to_string(c.time));
    Bob().Prsn().pMiniPageList[3]->Clear();
    ASSERT_TRUE(ILink_AddLinkMiniPage(kBob, 3, 4, "a", "", "", 20));
    ASSERT_TRUE(ILink_AddLinkMiniPage(kBob, 3, 4, "b", "", "", 20));
    EXPECT_EQ(Keys(Bob().Prsn().pMiniPageList[3]), (std::vector<std::string>{"4", "4"}));
    EXPECT_EQ(ILink_DeleteLinkMiniPageIfOld(kBob, 3, c.number, c.time), c.result);
    EXPECT_EQ(ILink_GetLinkMiniPageCount(kBob, 3), c.left);
  }
  // One older and one newer copy: the older goes, the loop stops at the newer.
  Bob().Prsn().pMiniPageList[3]->Clear();
  ASSERT_TRUE(ILink_AddLinkMiniPage(kBob, 3, 4, "old", "", "", 5));
  ASSERT_TRUE(ILink_AddLinkMiniPage(kBob, 3, 4, "new", "", "", 50));
  // The answer is false although the copy with time 5 was deleted. False means that a copy which
  // is not older remains, not that nothing was removed.
  EXPECT_FALSE(ILink_DeleteLinkMiniPageIfOld(kBob, 3, 4, 10));
  EXPECT_EQ(Times(Bob().Prsn().pMiniPageList[3]), (std::vector<int32_t>{50}));

  ShareMsgRecord r{};
  ASSERT_TRUE(ILink_GetLinkMiniPageByIndex(kBob, 3, 0, &r));
  EXPECT_EQ(r.Body.Text.nItemNo, 4);
  // A contact's mini page carries its page number in the body, here 3. The own add leaves that
  // field at 0.
  EXPECT_EQ(r.Body.Text.nPageNo, 3);
  EXPECT_EQ(r.nListKind, 2);
  EXPECT_TRUE(ILink_IfLinkMiniPageEqualUpdDt(kBob, 3, 0, 50));
  EXPECT_FALSE(ILink_IfLinkMiniPageEqualUpdDt(kBob, 3, 0, 49));
  EXPECT_FALSE(ILink_IfLinkMiniPageEqualUpdDt(kBob, 3, 1, 50));
  // Deleting an absent mini page answers false, while the wall, address and chat deletes answer
  // true for an absent item. Callers can't treat the two answers alike.
  EXPECT_FALSE(ILink_DeleteLinkMiniPage(kBob, 3, 1));
  EXPECT_FALSE(ILink_DeleteLinkMiniPage(kBob, 6, 0));
  EXPECT_FALSE(ILink_DeleteLinkMiniPageIfOld(kBob, 6, 4, 99));
  EXPECT_FALSE(ILink_AddLinkMiniPage(kBob, 6, 4, "a", "", "", 1));
  EXPECT_TRUE(ILink_DeleteLinkMiniPage(kBob, 3, 0));
}

// The contact wall keys by item number and replaces: n, or for a negative
// n the item under -n-1, while the new item goes under n itself.
TEST_F(PrsnExports, ContactWallReplacesByNumber) {
  // A run of adds by number and the keys that must be left, in list order.
  struct Case {
    const char* what;
    std::vector<int32_t> numbers;
    std::vector<std::string> keys;
  };
  // Each add first deletes the item it looks up and then appends. In 5, 6, 5 the last 5 removes
  // the first, which leaves 6, 5. In 0, -1 the -1 looks up "0" and removes it, but is stored as
  // "-1". A second -1 looks up "0" again, finds nothing, and both stay.
  const Case cases[] = {
      {"5 twice", {5, 5}, {"5"}},
      {"5 then 6 then 5", {5, 6, 5}, {"6", "5"}},
      {"0 then -1", {0, -1}, {"-1"}},
      {"-1 twice", {-1, -1}, {"-1", "-1"}},
      {"3 then -4", {3, -4}, {"-4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bob().Prsn().aPrsnLists[kPrsnWall].pList->Clear();
    int32_t time = 100;
    // Each add gets a later time, so the last item can be recognised as the newest when it is read
    // below.
    for (int32_t n : c.numbers) ASSERT_TRUE(ILink_AddLinkWall(kBob, n, "w", "", "", ++time));
    EXPECT_EQ(Keys(Bob().Prsn().aPrsnLists[kPrsnWall].pList), c.keys);
    ShareMsgRecord r{};
    ASSERT_TRUE(ILink_GetLinkWallByIndex(kBob, ILink_GetLinkWallCount(kBob) - 1, &r));
    EXPECT_EQ(r.tmMsgDtTm, time);  // the newest is at the end
    EXPECT_EQ(r.Body.Text.nItemNo, c.numbers.back());
  }
  // Delete and delete-if-old look up the same way.
  Bob().Prsn().aPrsnLists[kPrsnWall].pList->Clear();
  ASSERT_TRUE(ILink_AddLinkWall(kBob, 0, "w", "", "", 30));
  ASSERT_TRUE(ILink_AddLinkWall(kBob, 7, "w", "", "", 30));
  // An absent number answers true because nothing stands in the way of a new item. An item whose
  // time equals the given one answers false and stays.
  EXPECT_TRUE(ILink_DeleteLinkWallIfOld(kBob, 8, 99));   // absent
  EXPECT_FALSE(ILink_DeleteLinkWallIfOld(kBob, 7, 30));  // not older
  EXPECT_TRUE(ILink_DeleteLinkWallIfOld(kBob, 7, 31));
  EXPECT_TRUE(ILink_DeleteLinkWall(kBob, 99));
  // -1 looks up "0", the item added first. Number 7 is already gone, so the list is empty
  // afterwards.
  EXPECT_TRUE(ILink_DeleteLinkWall(kBob, -1));
  EXPECT_EQ(ILink_GetLinkWallCount(kBob), 0);
  EXPECT_FALSE(ILink_DeleteLinkWall(2, 0));
  EXPECT_FALSE(ILink_DeleteLinkWallIfOld(2, 0, 1));
}

// Deletes by index: true for an absent item where the kind says so.
TEST_F(PrsnExports, ContactDeletesByIndex) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ILink_AddLinkRecommUrl(kBob, 0, "a", "", "", 10 + i));
    ASSERT_TRUE(ILink_AddLinkChatRecvUrl(0, kBob, "a", "", "", 10 + i));
    ASSERT_TRUE(ILink_AddLinkChatSendUrl(0, kBob, "a", "", "", 10 + i));
    ASSERT_TRUE(ILink_AddLinkRecentAddPortal(kBob, 0, "p", 10 + i));
  }
  // These exports share one signature and one rule: an absent item answers true and changes
  // nothing, a bad contact answers false.
  const struct {
    const char* what;
    std::function<bool(int32_t contact, int32_t item)> del;
    std::function<int32_t()> count;
  } kinds[] = {
      {"address", ILink_DeleteLinkRecommUrl, [] { return ILink_GetLinkRecommUrlCount(kBob); }},
      {"received", ILink_DeleteLinkChatRecvUrl, [] { return ILink_GetLinkChatRecvUrlCount(kBob); }},
      {"sent", ILink_DeleteLinkChatSendUrl, [] { return ILink_GetLinkChatSendUrlCount(kBob); }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    EXPECT_TRUE(k.del(kBob, 99));
    EXPECT_TRUE(k.del(kBob, -1));
    EXPECT_EQ(k.count(), 3);
    EXPECT_FALSE(k.del(2, 0));
    EXPECT_FALSE(k.del(-1, 0));
  }
  EXPECT_TRUE(ILink_DeleteLinkRecommUrl(kBob, 1));
  // Deleting index 1 removes the middle item, and the rest keep their order.
  EXPECT_EQ(Times(Bob().Prsn().aPrsnLists[kPrsnRecommUrl].pList), (std::vector<int32_t>{10, 12}));
  // Here only the effect is checked: index 99 removes nothing, index 0 removes the item with time
  // 10, and two are left.
  ILink_DeleteLinkRecentAddPortal(kBob, 99);
  ILink_DeleteLinkRecentAddPortal(kBob, 0);
  EXPECT_EQ(ILink_GetLinkRecentAddPortalCount(kBob), 2);

  // Delete-if-old and the equal-time test by index.
  EXPECT_FALSE(ILink_DeleteLinkRecentAddPortalIfOld(kBob, 0, 11));  // equal is not older
  // After that delete, index 0 is the item with time 11, which the equal-time and delete-if-old
  // checks rely on.
  EXPECT_TRUE(ILink_IfLinkRecentAddPortalEqualUpdDt(kBob, 0, 11));
  EXPECT_FALSE(ILink_IfLinkRecentAddPortalEqualUpdDt(kBob, 5, 11));
  EXPECT_TRUE(ILink_DeleteLinkRecentAddPortalIfOld(kBob, 0, 12));
  // By index, an absent item answers false. The delete-if-old by number on the contact wall
  // answers true for an absent one.
  EXPECT_FALSE(ILink_DeleteLinkRecentAddPortalIfOld(kBob, 5, 99));
  EXPECT_EQ(ILink_GetLinkRecentAddPortalCount(kBob), 1);
}

TEST_F(PrsnExports, ContactHeadPhotos) {
  ShareMsgRecord untouched;
  std::memset(&untouched, 0x5A, sizeof(untouched));
  ShareMsgRecord r = untouched;
  int32_t h = 3;
  // For a good contact the head photo calls answer true but store and return nothing. A caller
  // must go by the count of 0, as the true from get does not mean that the record was filled.
  EXPECT_TRUE(ILink_AddLinkHeadPhoto(kBob, 1, 2, 3, 4));
  EXPECT_FALSE(ILink_AddLinkHeadPhoto(2, 1, 2, 3, 4));
  EXPECT_EQ(ILink_GetLinkHeadPhotoCount(kBob), 0);
  EXPECT_TRUE(ILink_GetLinkHeadPhotoByIndex(kBob, 0, &r));
  EXPECT_TRUE(ILink_SetLinkHeadPhotoByIndex(kBob, 0, &r));
  EXPECT_TRUE(ILink_GetLinkHeadPhotoObjectByIndex(kBob, 0, &h));
  EXPECT_FALSE(ILink_GetLinkHeadPhotoByIndex(2, 0, &r));
  EXPECT_TRUE(apitest::SameBytes(r, untouched));
  EXPECT_EQ(h, 3);
  // Only the delete-if-old by number reaches the list.
  TZvShareMsgList* photos = Bob().Prsn().aPrsnLists[kPrsnHeadPhoto].pList;
  // Placed straight into the list because the add stores nothing. The plain delete ignores it.
  // Delete-if-old refuses at 50, which is equal, and removes it at 51, where -3 looks up key "2".
  auto* node = new TZvShareMsgNode();
  node->tmMsgDtTm = 50;
  photos->AddObject("2", node);
  ILink_DeleteLinkHeadPhoto(kBob, 0);
  EXPECT_EQ(photos->Count(), 1);
  EXPECT_FALSE(ILink_DeleteLinkHeadPhotoIfOld(kBob, 2, 50));
  EXPECT_TRUE(ILink_DeleteLinkHeadPhotoIfOld(kBob, -3, 51));
  EXPECT_EQ(photos->Count(), 0);
}

// What a bad contact index gives, member by member.
TEST_F(PrsnExports, ContactMembersCheckTheContact) {
  // Below the range, the first index past the two contacts, and a value far outside it.
  for (int32_t bad : {-1, 2, 1000}) {
    SCOPED_TRACE(bad);
    // The marker 7 stands in the out values so that the checks at the end show whether any refused
    // getter wrote to them.
    uint8_t flag = 7;
    int32_t t = 7, value = 7;
    char text[512];
    std::memset(text, 0xEE, sizeof(text));
    ShareMsgRecord r{};
    MiniSpaceCfgRecord cfg{};
    UserDocRecord doc{};
    EXPECT_FALSE(ILink_GetLinkDirtyRecommUrl(bad, &flag));
    EXPECT_FALSE(ILink_SetLinkDirtyRecommUrl(bad, 1));
    EXPECT_FALSE(ILink_GetLinkWallUpdDt(bad, &t));
    EXPECT_FALSE(ILink_SetLinkWallUpdDt(bad, 1));
    EXPECT_FALSE(ILink_GetLinkDirtyChatRecvUrl(bad, &flag));
    EXPECT_FALSE(ILink_GetLinkNote(bad, text));
    EXPECT_FALSE(ILink_SetLinkNote(bad, "x"));
    EXPECT_FALSE(ILink_GetLinkDirtyNote(bad, &flag));
    EXPECT_FALSE(ILink_GetLinkMiniSpaceCfg(bad, &cfg));
    EXPECT_FALSE(ILink_SetLinkMiniSpaceCfg(bad, &cfg));
    EXPECT_FALSE(ILink_InitialLinkMiniSpaceCfg(bad));
    EXPECT_FALSE(ILink_GetLinkUserDoc(bad, &doc));
    EXPECT_FALSE(ILink_SetLinkUserDoc(bad, &doc));
    EXPECT_FALSE(ILink_SetLinkRecommUrlByIndex(bad, 0, &r));
    EXPECT_FALSE(ILink_DeleteLinkRecommUrlIfOld(bad, 0, 99));
    EXPECT_FALSE(ILink_IfLinkRecommUrlEqualUpdDt(bad, 0, 0));
    EXPECT_EQ(ILink_InsertLinkChatRecvUrlByUpdDt(0, bad, "a", "", "", 1), -1);
    EXPECT_FALSE(ILink_AddLinkChatSendUrl(0, bad, "a", "", "", 1));
    // A bad contact gives 0 for both the tab count and the mode. For a good contact, a mode of -1
    // means a bad page, so the two errors look different.
    EXPECT_EQ(ILink_GetLinkMiniPageTabCount(bad), 0);
    EXPECT_EQ(ILink_GetLinkMiniPageMode(bad, 0), 0);
    EXPECT_FALSE(ILink_GetLinkWallBkgdFName(bad, text));
    EXPECT_FALSE(ILink_GetLinkMiniPortalExpanded(bad, 1, 1));
    // The answers of these calls are not checked. Whether they held back shows only in the markers
    // compared below.
    ILink_GetLinkStatus(bad, &value, text);
    ILink_GetLinkInputStatus(bad, &value);
    ILink_GetLinkDirtyOwnPortal(bad, &flag);
    ILink_GetLinkOwnPortalUpdDt(bad, &t);
    ILink_GetLinkDirtyMiniPage(bad, 0, &flag);
    ILink_SetLinkMiniPortalExpanded(bad, 1, 1, 0);
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(t, 7);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(static_cast<uint8_t>(text[0]), 0xEE);
    // The mini pages' update time reads 0 first.
    ILink_GetLinkMiniPageUpdDt(bad, &t);
    // The one getter here that writes before it checks the contact: the marker 7 becomes 0.
    // Callers lose their old value even when the contact is bad.
    EXPECT_EQ(t, 0);
  }
}

TEST_F(PrsnExports, ContactValues) {
  ILink_SetLinkNote(kBob, std::string(600, 'x').c_str());
  char note[512];
  std::memset(note, 0xEE, sizeof(note));
  ASSERT_TRUE(ILink_GetLinkNote(kBob, note));
  EXPECT_EQ(std::string(note, 511), std::string(511, 'x'));
  EXPECT_EQ(note[511], 0);

  // 40 bytes are cut to 32, which with the terminator fill the 33-byte buffer exactly.
  ILink_SetLinkStatus(kBob, 12, std::string(40, 's').c_str());
  int32_t value = 0;
  char status[33];
  std::memset(status, 0xEE, sizeof(status));
  ILink_GetLinkStatus(kBob, &value, status);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(std::string(status), std::string(32, 's'));
  ILink_SetLinkInputStatus(kBob, 3);
  ILink_GetLinkInputStatus(kBob, &value);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(Bob().nInputStatus, 3);

  // The values do not fit narrower fields: 70000 is too large for 16 bits and 4000000000 for a
  // signed 32-bit number. Comparing whole records then shows a field that was narrowed or swapped.
  UserDocRecord doc{5, {}, 70000, 9, {}, 4000000000u};
  ASSERT_TRUE(ILink_SetLinkUserDoc(kBob, &doc));
  UserDocRecord back{};
  ASSERT_TRUE(ILink_GetLinkUserDoc(kBob, &back));
  EXPECT_TRUE(apitest::SameBytes(back, doc));
  EXPECT_EQ(ILink_GetLinkUserDoc(kCarol, &back), true);
  EXPECT_EQ(back.ui32ExpertShare, 0u);  // each contact its own

  uint8_t scene[560], sceneBack[560] = {};
  // The bytes wrap at 256 and neighbours always differ, so a shifted or shortened copy would not
  // compare equal.
  for (size_t i = 0; i < sizeof(scene); ++i) scene[i] = static_cast<uint8_t>(i * 3);
  ILink_SetLinkChatScene(kBob, scene);
  ILink_GetLinkChatScene(kBob, sceneBack);
  EXPECT_EQ(std::memcmp(scene, sceneBack, sizeof(scene)), 0);
  uint8_t dirty = 0;
  EXPECT_TRUE(ILink_SetLinkDirtyChatScene(kBob, 4));
  EXPECT_TRUE(ILink_GetLinkDirtyChatScene(kBob, &dirty));
  EXPECT_EQ(dirty, 1);

  EXPECT_EQ(ILink_GetLinkMiniPageTabCount(kBob), 6);
  EXPECT_EQ(ILink_GetLinkMiniPageMode(kBob, 6), -1);
  EXPECT_EQ(ILink_GetLinkMiniPageMode(kBob, 5), 0);
}

TEST_F(PrsnExports, ContactFileNames) {
  char buf[256];
  std::memset(buf, 0xEE, sizeof(buf));
  EXPECT_FALSE(ILink_GetLinkWallBkgdFName(kBob, buf));  // empty: untouched
  EXPECT_EQ(static_cast<uint8_t>(buf[0]), 0xEE);
  // A contact's names sit in the same fields as the account's, so the mapping from export to field
  // is the same on both sides.
  Bob().Prsn().strMiniPageTitle = "wall.jpg";
  Bob().Prsn().strMiniPageTabText[0] = "page.jpg";
  Bob().Prsn().strMiniPageTabText[1] = "bkgd.png";
  Bob().Prsn().strMiniPageTabText[2] = std::string(300, 'g');
  EXPECT_TRUE(ILink_GetLinkWallBkgdFName(kBob, buf));
  EXPECT_STREQ(buf, "wall.jpg");
  EXPECT_TRUE(ILink_GetLinkMiniPageBkgdFName(kBob, buf));
  EXPECT_STREQ(buf, "page.jpg");
  // Pages 0 and 5 are the two ends of the valid range. Both give the same name, so the page is
  // only checked and does not choose a file; 6 and -1 are refused below.
  for (int32_t page : {0, 5}) {
    std::memset(buf, 0xEE, sizeof(buf));
    EXPECT_TRUE(ILink_GetLinkGraffitiPageBkgdFName(kBob, page, buf));
    EXPECT_STREQ(buf, "bkgd.png");
    // Position 200 held 0xEE and lies far behind the short name, so a 0 there shows that the rest
    // of the buffer is cleared as well.
    EXPECT_EQ(buf[200], 0);
    EXPECT_TRUE(ILink_GetLinkGraffitiPageFrgdFName(kBob, page, buf));
    EXPECT_EQ(std::string(buf), std::string(255, 'g'));
  }
  EXPECT_FALSE(ILink_GetLinkGraffitiPageBkgdFName(kBob, 6, buf));
  EXPECT_FALSE(ILink_GetLinkGraffitiPageFrgdFName(kBob, -1, buf));
}

TEST_F(PrsnExports, ExpandedFlags) {
  // Runs from one below the first family and index upwards on an untouched contact. Exactly two
  // flags start as set, 1/1 and 2/0; the other pairs, including those with a negative part, read
  // false.
  for (int32_t family = -1; family <= 3; ++family)
    for (int32_t index = -1; index <= 20; ++index) {
      bool set = (family == 1 && index == 1) || (family == 2 && index == 0);
      EXPECT_EQ(ILink_GetLinkMiniPortalExpanded(kCarol, family, index), set) << family << "/" << index;
    }
  ILink_SetLinkMiniPortalExpanded(kBob, 0, 19, 2);
  ILink_SetLinkMiniPortalExpanded(kBob, 0, 20, 1);
  ILink_SetLinkMiniPortalExpanded(kBob, 3, 0, 1);
  EXPECT_TRUE(ILink_GetLinkMiniPortalExpanded(kBob, 0, 19));
  // The value 2 was given and 1 is stored, so the array holds only 0 or 1. The next line shows
  // that Carol has flags of her own.
  EXPECT_EQ(Bob().Prsn().anMiniPortalExpanded[0][19], 1);
  EXPECT_FALSE(ILink_GetLinkMiniPortalExpanded(kCarol, 0, 19));
  ILink_SetLinkMiniPortalExpanded(kBob, 1, 1, 0);
  EXPECT_FALSE(ILink_GetLinkMiniPortalExpanded(kBob, 1, 1));
}

// ---- Mini-space configurations and user documents ------------------------------

// The own configuration is made with 2012-07-01 and a contact's with
// 2011-07-01, both at local midnight; a reset gives 2011-07-01 as a
// date-time turned into a C time, which shifts no time zone.
TEST_F(PrsnExports, MiniSpaceDatesMadeAndReset) {
  // CST-8 puts local time 8 hours ahead of UTC, so local midnight and UTC midnight are different
  // numbers. The C library picks the change up at tzset. It must come before the dates below are
  // made, since those are worked out in local time.
  setenv("TZ", "CST-8", 1);
  tzset();
  // This is 2011-07-01 00:00 in UTC: 15156 days of 86400 seconds.
  const int32_t reset = 1309478400;
  const int32_t own = LocalMidnight(2012, 7, 1);
  // A new contact is needed because Bob and Carol were made in SetUp, before the time zone was
  // set.
  ASSERT_TRUE(ILink_AddLinkActRes(1, 77, 1, "dave", "", 0, 1, ""));
  const int32_t dave = ILink_GetLinkActResCount() - 1;
  const int32_t contact = LocalMidnight(2011, 7, 1);
  // Guards the test itself: if the zone had no effect, both values would be equal and the checks
  // below could not tell a fresh date from a reset one.
  ASSERT_NE(contact, reset);

  MiniSpaceCfgRecord r{};
  // The fixture's configuration also dates from before the zone change, so the mini-space part is
  // replaced by that of a newly made one.
  TZvActEnvConfig fresh;
  Env().MyMiniSpaceCfg = fresh.MyMiniSpaceCfg;
  IActEnv_GetMyMiniSpaceCfg(&r);
  EXPECT_EQ(r.wallexpdt, own);
  EXPECT_EQ(r.minipageexpdt, own);
  ASSERT_TRUE(ILink_GetLinkMiniSpaceCfg(dave, &r));
  EXPECT_EQ(r.wallexpdt, contact);
  EXPECT_EQ(r.minipageexpdt, contact);

  // Changes several fields in both configurations first, so that the reset has something to undo.
  // The page mode word set further down lies outside the configuration and must survive the reset.
  r.wallcolor = 5;
  r.show_id = 6;
  std::strcpy(r.szLine[2], "line");
  r.pgmode[5] = 3;
  IActEnv_SetMyMiniSpaceCfg(&r);
  ASSERT_TRUE(ILink_SetLinkMiniSpaceCfg(dave, &r));
  Env().anMiniPageTabWords[0] = 2;
  IActEnv_InitialMyMiniSpaceCfg();
  ASSERT_TRUE(ILink_InitialLinkMiniSpaceCfg(dave));
  MiniSpaceCfgRecord mine{}, theirs{};
  IActEnv_GetMyMiniSpaceCfg(&mine);
  ASSERT_TRUE(ILink_GetLinkMiniSpaceCfg(dave, &theirs));
  // The own and the contact configuration start with different dates but must be the same after a
  // reset.
  for (const MiniSpaceCfgRecord* c : {&mine, &theirs}) {
    EXPECT_EQ(c->wallexpdt, reset);
    EXPECT_EQ(c->minipageexpdt, reset);
    EXPECT_EQ(c->wallcolor, 0xFFFFFF);
    EXPECT_EQ(c->show_id, 1000);
    EXPECT_EQ(c->szLine[2][0], 0);
    EXPECT_EQ(c->pgmode[5], 0);
    EXPECT_EQ(c->minipagebidx, -1);
    EXPECT_EQ(c->wallbidx, -1);
    EXPECT_EQ(c->nValue2, -1);
    EXPECT_EQ(c->nValue3, -1);
  }
  EXPECT_EQ(IActEnv_GetMyMiniPageMode(0), 2);  // the page modes are apart
  unsetenv("TZ");
  tzset();
}

TEST_F(PrsnExports, OwnUserDocRebuildsItsMarkup) {
  // The four numbers differ, so a swapped field shows. The markup keeps the same order: 12 in nr,
  // 3456 in ne, 7 in sr and 89 in se.
  UserDocRecord doc{12, {}, 3456, 7, {}, 89};
  IActEnv_SetMyUserDoc(&doc);
  EXPECT_EQ(Env().strMyUserDocMarkup, "<nr>12</nr><ne>3456</ne><sr>7</sr><se>89</se>");
  // Filled with 0xFF so that the values checked below can only have come from the getter.
  UserDocRecord back;
  std::memset(&back, 0xFF, sizeof(back));
  IActEnv_GetMyUserDoc(&back);
  EXPECT_EQ(back.ui16RankOnline, 12);
  EXPECT_EQ(back.ui32ExpertOnline, 3456u);
  EXPECT_EQ(back.ui16RankShare, 7);
  EXPECT_EQ(back.ui32ExpertShare, 89u);

  uint8_t scene[560], sceneBack[560] = {};
  for (size_t i = 0; i < sizeof(scene); ++i) scene[i] = static_cast<uint8_t>(i + 1);
  IActEnv_SetMyChatScene(scene);
  IActEnv_GetMyChatScene(sceneBack);
  EXPECT_EQ(std::memcmp(scene, sceneBack, sizeof(scene)), 0);

  // The same limit as for a contact's status: 32 bytes and the terminator.
  IActEnv_SetMyStatus(3, std::string(40, 'z').c_str());
  int32_t value = 0;
  char text[33];
  IActEnv_GetMyStatus(&value, text);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(std::string(text), std::string(32, 'z'));
  IActEnv_SetMyInputStatus(8);
  IActEnv_GetMyInputStatus(&value);
  EXPECT_EQ(value, 8);
}

}  // namespace
