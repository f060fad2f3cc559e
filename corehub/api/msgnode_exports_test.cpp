/*
 * Checks the message exports by putting records in through one export and comparing what comes out
 * through another, mostly byte by byte or by row names. The base fixture opens one tab for each
 * test and deletes the standalone nodes afterwards; the derived one adds a contact with one
 * live-box row and two history rows. Outputs are filled with known bytes before a call, so a write
 * that should not happen shows up, and so does one that is missing.
 */
#include "corehub/api/msgnode_exports.h"

#include <string>
#include <vector>

#include "common/msgnodes.h"
#include "common/nodehandles.h"
#include "corehub/api/api_fixture.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/sharview_exports.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"

namespace {

// This is the tab's id, not its position: the fixture creates just this tab, so Tab() finds it at
// position 0 of the vessel list.
constexpr int32_t kTab = 3;

#define SF(f) APITEST_FIELD(ShareMsgRecord, f)
const apitest::Field kShareTexts[] = {SF(szMsgID),         SF(szName),           SF(szName2),      SF(szProvider),
                                      SF(szRecastComment), SF(szPtScUrl),        SF(szHeadPhotoUrl),
                                      SF(szHeadPhotoUrlMD5), SF(szRecastName), SF(szRecastRemark)};
// These ranges do not survive the trip through a node. Carried zeroes them in the expected record,
// so a pad left out of this list would keep its pattern bytes there and break the byte
// comparisons.
const apitest::Field kSharePads[] = {SF(abPad198),  SF(abPad611),  SF(abPad1177),
                                     SF(abPad1182), SF(abPad1194), SF(abPad1282)};
#undef SF

// A record whose every field holds a value of its own.
ShareMsgRecord Pattern(uint8_t seed) {
  ShareMsgRecord r;
  apitest::FillPattern(r, kShareTexts, seed);
  return r;
}

// What a copy out gives for a record copied in: padding is not carried.
ShareMsgRecord Carried(const ShareMsgRecord& in) {
  // The result is meant for comparison with an output that began as Zeroed, where the pads are 0
  // as well.
  ShareMsgRecord r = in;
  for (const apitest::Field& f : kSharePads) std::memset(reinterpret_cast<uint8_t*>(&r) + f.offset, 0, f.size);
  return r;
}

// The memset also clears the pads, which a comparison of whole records would otherwise read with
// undefined contents.
ShareMsgRecord Zeroed() {
  ShareMsgRecord r;
  std::memset(&r, 0, sizeof(r));
  return r;
}

ShareMsgRecord Named(const char* name) {
  ShareMsgRecord r = Zeroed();
  // snprintf cuts a long name to the field and ends it with a zero byte. The other fields stay
  // zero.
  std::snprintf(r.szName, sizeof(r.szName), "%s", name);
  return r;
}

class MsgNodes : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The tab needs the environment, so the base SetUp runs first. A failed assertion here keeps
    // the test body from running.
    ASSERT_TRUE(IActMsgShareView_CreateTab(kTab));
  }
  void TearDown() override {
    // Nodes are deleted before the base fixture is torn down. A test may already have deleted one
    // of these handles, or New may have stored 0 after a failure; deleting such a handle again
    // does nothing.
    for (int32_t h : m_handles) IMsgNode_DeleteShareMsg(h);
    ApiTest::TearDown();
  }
  int32_t New(const ShareMsgRecord& r) {
    int32_t h = 0;
    EXPECT_TRUE(IMsgNode_NewShareMsg(&h, &r));
    m_handles.push_back(h);
    return h;
  }
  // Reads the layer's names in row order through the general exports. The contact argument of 0
  // has no effect for the tab layers 0 to 2.
  std::vector<std::string> Names(uint32_t layer) {
    std::vector<std::string> v;
    ShareMsgRecord r;
    for (int i = 0; i < IMsgNode_GetMsgCount(kTab, layer, 0); ++i) {
      EXPECT_TRUE(IMsgNode_GetMsgNodeByIndex(kTab, layer, 0, i, &r));
      v.push_back(r.szName);
    }
    return v;
  }
  TZvTabVessel* Tab() { return g_pZvActEnvConfig->pTabVesselList->Objects(0); }
  static bool AddBase(const char* name) {
    ShareMsgRecord r = Named(name);
    return IActMsgShareView_AddMsgRow2LayerBase(kTab, &r);
  }
  std::vector<int32_t> m_handles;
};

// Every way in keeps every field of the record, whichever way it is read.
TEST_F(MsgNodes, RecordsGoInAndComeOutWhole) {
  const ShareMsgRecord in = Pattern(3);
  const ShareMsgRecord want = Carried(in);
  ShareMsgRecord out = Zeroed();

  IMsgNode_GetShareMsg(New(in), &out);
  EXPECT_TRUE(apitest::SameBytes(out, want)) << "standalone";

  ASSERT_TRUE(IActMsgShareView_AddMsgRow2LayerBase(kTab, &in));
  ASSERT_TRUE(IActMsgShareView_AddMsgRow2LayerResult(kTab, &in));
  ASSERT_TRUE(IMsgNode_AddTabMsg(kTab, 0, &in));
  // Contact -5 names nobody, yet the add succeeds because layer 1 depends on the tab alone. Layer
  // 1 now holds two rows, layers 0 and 2 one each.
  ASSERT_TRUE(IMsgNode_AddMsg(kTab, 1, -5, &in));
  for (uint32_t layer : {0u, 1u, 2u}) {
    for (int i = 0; i < IMsgNode_GetMsgCount(kTab, layer, 0); ++i) {
      // Clearing before each read keeps the previous row's bytes from passing for this row's.
      out = Zeroed();
      ASSERT_TRUE(IMsgNode_GetTabMsgNodeByIndex(kTab, static_cast<int32_t>(layer), i, &out));
      EXPECT_TRUE(apitest::SameBytes(out, want)) << layer << " " << i;
    }
  }
  // Base and result rows are keyed by their sender nickname.
  EXPECT_EQ(Tab()->m_pBase->Strings(0), std::string(in.szName));
  // One base row came from the share-view export and one from IMsgNode_AddMsg.
  EXPECT_EQ(Tab()->m_pBase->Count(), 2);

  // And a record set into a row is what the row then gives.
  const ShareMsgRecord other = Pattern(90);
  // Seed 90 differs from the first record's 3, so the old row content cannot satisfy the check.
  // The two writes cover both the tab-row and the general export.
  ASSERT_TRUE(IMsgNode_SetTabMsgNodeByIndex(kTab, 2, 0, &other));
  ASSERT_TRUE(IMsgNode_SetMsgNodeByIndex(kTab, 0, 0, 0, &other));
  for (int32_t layer : {0, 2}) {
    out = Zeroed();
    ASSERT_TRUE(IMsgNode_GetTabMsgNodeByIndex(kTab, layer, 0, &out));
    EXPECT_TRUE(apitest::SameBytes(out, Carried(other))) << layer;
  }
}

TEST_F(MsgNodes, HandlesOfStandaloneNodes) {
  int32_t h = New(Named("first"));
  ASSERT_NE(h, 0);
  // Set goes through the address of the caller's handle variable.
  const ShareMsgRecord changed = Pattern(40);
  IMsgNode_SetShareMsg(&h, &changed);
  ShareMsgRecord out = Zeroed();
  IMsgNode_GetShareMsg(h, &out);
  EXPECT_TRUE(apitest::SameBytes(out, Carried(changed)));

  int32_t copy = 0;
  ASSERT_TRUE(IMsgNode_AssignShareMsg(&copy, h));
  m_handles.push_back(copy);
  // The copy must be a separate node under its own handle, because both are deleted on their own
  // later.
  EXPECT_NE(copy, h);
  out = Zeroed();
  IMsgNode_GetShareMsg(copy, &out);
  EXPECT_TRUE(apitest::SameBytes(out, Carried(changed)));

  // A deleted node's handle names nothing from then on.
  IMsgNode_DeleteShareMsg(h);
  // The probe starts with a pattern instead of zeros, so even a write of zeros through the dead
  // handle would be noticed.
  ShareMsgRecord probe = Pattern(7), untouched = probe;
  IMsgNode_GetShareMsg(h, &probe);
  EXPECT_TRUE(apitest::SameBytes(probe, untouched));
  IMsgNode_SetShareMsg(&h, &changed);
  int32_t none = 0;
  EXPECT_FALSE(IMsgNode_AssignShareMsg(&none, h));
  // A failed call leaves the handle variable as it was, here 0.
  EXPECT_EQ(none, 0);
  // A second delete of the same handle and a delete of 0 must both pass without effect.
  IMsgNode_DeleteShareMsg(h);
  IMsgNode_DeleteShareMsg(0);
  EXPECT_FALSE(IMsgNode_NewShareMsg(nullptr, &changed));
  EXPECT_FALSE(IMsgNode_NewShareMsg(&none, nullptr));
  IMsgNode_SetShareMsg(nullptr, &changed);
}

// A node a list owns stays the list's: its handle reads and writes it, and
// names nothing once the list destroyed it.
TEST_F(MsgNodes, HandlesOfNodesAListOwns) {
  ASSERT_TRUE(AddBase("listed"));
  TZvShareMsgNode* node = Tab()->m_pBase->Objects(0);
  // Asking for the handle of a listed node makes it reachable through the handle exports without
  // moving its ownership.
  int32_t h = static_cast<int32_t>(zv::ShareMsgNodeHandle(node));
  ASSERT_NE(h, 0);
  EXPECT_EQ(static_cast<int32_t>(zv::ShareMsgNodeHandle(node)), h);  // one handle a node

  IMsgNode_DeleteShareMsg(h);
  // The row is still there, so the delete was refused for a node that the list owns.
  ASSERT_EQ(Tab()->m_pBase->Count(), 1);
  const ShareMsgRecord changed = Named("changed");
  IMsgNode_SetShareMsg(&h, &changed);
  EXPECT_EQ(Names(1), std::vector<std::string>{"changed"});

  // A copy of a list's node is the caller's, with its texts cut as a
  // record cuts them.
  node->strName = std::string(100, 'n');
  int32_t copy = 0;
  ASSERT_TRUE(IMsgNode_AssignShareMsg(&copy, h));
  m_handles.push_back(copy);
  // The node's own string holds 100 letters, but the record between source and copy keeps 64 of
  // them, so the copy has 64.
  EXPECT_EQ(zv::FindShareMsgNode(static_cast<uint32_t>(copy))->strName, std::string(64, 'n'));

  // Clearing the base layer destroys the node. From here on the node pointer must not be used, and
  // the handle must read, write and delete nothing.
  IActMsgShareView_ClearLayerBase(kTab);
  ShareMsgRecord probe = Pattern(7), untouched = probe;
  IMsgNode_GetShareMsg(h, &probe);
  EXPECT_TRUE(apitest::SameBytes(probe, untouched));
  IMsgNode_SetShareMsg(&h, &changed);
  IMsgNode_DeleteShareMsg(h);
}

// Layer 0 owns the rows added to it and only borrows a page's rows.
TEST_F(MsgNodes, ViewRowsAreDestroyedOnceAndOnlyWhenTheViewOwnsThem) {
  for (const char* n : {"b1", "b2", "b3"}) ASSERT_TRUE(AddBase(n));
  // Page 1 brings all three base rows into the view, so v1 and v2 are added behind them at
  // positions 3 and 4.
  ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 1));
  const ShareMsgRecord v1 = Named("v1"), v2 = Named("v2"), v3 = Named("v3");
  ASSERT_TRUE(IMsgNode_AddTabMsg(kTab, 0, &v1));
  ASSERT_TRUE(IMsgNode_AddMsg(kTab, 0, 0, &v2));
  EXPECT_EQ(Names(0), (std::vector<std::string>{"b1", "b2", "b3", "v1", "v2"}));

  IMsgNode_DeleteTabMsg(kTab, 0, 1);  // borrowed: leaves the view only
  // The first delete has already moved the rows up: b1, b2, b3, v1, v2 became b1, b3, v1, v2, so
  // index 2 is v1.
  IMsgNode_DeleteMsg(kTab, 0, 0, 2);  // owned: destroyed
  EXPECT_EQ(Names(0), (std::vector<std::string>{"b1", "b3", "v2"}));
  EXPECT_EQ(Names(1), (std::vector<std::string>{"b1", "b2", "b3"}));

  // A base row destroyed while on show leaves the view first.
  IMsgNode_DeleteTabMsg(kTab, 1, 0);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"b3", "v2"}));
  // The base is now b2, b3, so index 1 destroys b3, which has to leave the view too.
  IMsgNode_DeleteMsg(kTab, 1, 0, 1);
  EXPECT_EQ(Names(0), std::vector<std::string>{"v2"});
  EXPECT_EQ(Names(1), std::vector<std::string>{"b2"});

  // Clearing the view destroys the owned v2 and leaves the base row b2 alone.
  IMsgNode_ClearTabMsg(kTab, 0);
  EXPECT_EQ(Names(1), std::vector<std::string>{"b2"});
  // Owned rows also go when a page replaces them.
  ASSERT_TRUE(IMsgNode_AddMsg(kTab, 0, 0, &v3));
  ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 1));
  EXPECT_EQ(Names(0), std::vector<std::string>{"b2"});
  // Clearing the base takes b2 off the view as well, because the view only borrowed it.
  IMsgNode_ClearMsg(kTab, 1, 0);
  EXPECT_EQ(Names(0), std::vector<std::string>{});
}

TEST_F(MsgNodes, RowTimes) {
  ShareMsgRecord r = Named("t");
  r.tmMsgDtTm = 100;
  ASSERT_TRUE(IActMsgShareView_AddMsgRow2LayerBase(kTab, &r));
  // The new time replaces the 100 given with the record and must show both in the time export and
  // in the copied record.
  IMsgNode_SetMsgUpdDt(kTab, 1, 0, 0, 1341100000);
  int32_t t = 0;
  ASSERT_TRUE(IMsgNode_GetMsgUpdDt(kTab, 1, 0, 0, &t));
  EXPECT_EQ(t, 1341100000);
  ShareMsgRecord out = Zeroed();
  ASSERT_TRUE(IMsgNode_GetMsgNodeByIndex(kTab, 1, 0, 0, &out));
  int32_t at180;
  // Pins the time field to byte 180 of the record, since callers depend on the layout. The memcpy
  // reads the four bytes without assuming alignment.
  std::memcpy(&at180, reinterpret_cast<const uint8_t*>(&out) + 180, 4);
  EXPECT_EQ(at180, 1341100000);
}

class ContactRows : public MsgNodes {
 protected:
  void SetUp() override {
    MsgNodes::SetUp();
    ASSERT_TRUE(ILink_AddLinkActRes(1, 500, 1, "c0", "", 0, 0, ""));
    TZvLinkRes* c = g_pZvLinkActRes->Objects(0);
    // Rows go straight into the contact's lists, because IMsgNode_AddMsg adds nothing to layers 3
    // and 4.
    c->pChatLiveBox->AddObject("0", new TZvChatMsgNode(1, 1, 9, "me", 10, "live"));
    c->pChatHistory->AddObject("0", new TZvChatMsgNode(0, 1, 8, "you", 20, "old"));
    c->pChatHistory->AddObject("1", new TZvChatMsgNode("2012-07-01"));
  }
};

TEST_F(ContactRows, ChatLayersOfAContact) {
  // Tab -1 shows that the tab argument plays no part for a contact's layers.
  EXPECT_EQ(IMsgNode_GetMsgCount(-1, 3, 0), 1);
  EXPECT_EQ(IMsgNode_GetMsgCount(-1, 4, 0), 2);
  TZvChatMsgChunk c;
  ASSERT_TRUE(IMsgNode_GetMsgNodeByIndex(-1, 4, 0, 1, &c));
  EXPECT_EQ(c.ui32RowKind, 1u);
  EXPECT_STREQ(c.szText, "2012-07-01");
  ASSERT_TRUE(IMsgNode_GetMsgNodeByIndex(-1, 3, 0, 0, &c));
  // Only the text is changed in the chunk just read, so writing it back must leave the sender name
  // as it was.
  std::snprintf(c.szText, sizeof(c.szText), "edited");
  ASSERT_TRUE(IMsgNode_SetMsgNodeByIndex(-1, 3, 0, 0, &c));
  ASSERT_TRUE(IMsgNode_GetMsgNodeByIndex(-1, 3, 0, 0, &c));
  EXPECT_STREQ(c.szText, "edited");
  EXPECT_STREQ(c.szSenderName, "me");

  IMsgNode_SetMsgUpdDt(-1, 4, 0, 0, 777);
  int32_t t = 0;
  ASSERT_TRUE(IMsgNode_GetMsgUpdDt(-1, 4, 0, 0, &t));
  EXPECT_EQ(t, 777);
  ASSERT_TRUE(IMsgNode_GetMsgNodeByIndex(-1, 4, 0, 0, &c));
  EXPECT_EQ(c.tmSend, 777);

  // Share rows have no place in a contact's layers, and that is no failure.
  ShareMsgRecord r = Named("x");
  EXPECT_TRUE(IMsgNode_AddMsg(-1, 4, 0, &r));
  // Contact 9 does not exist, but layer 3 still gives true; layer 5 below gives false.
  EXPECT_TRUE(IMsgNode_AddMsg(-1, 3, 9, &r));
  EXPECT_EQ(IMsgNode_GetMsgCount(-1, 4, 0), 2);
  EXPECT_FALSE(IMsgNode_AddMsg(kTab, 5, 0, &r));

  IMsgNode_DeleteMsg(-1, 4, 0, 0);
  // With row 0 gone, the date row has moved from position 1 to 0, which its row kind of 1
  // confirms.
  ASSERT_TRUE(IMsgNode_GetMsgNodeByIndex(-1, 4, 0, 0, &c));
  EXPECT_EQ(c.ui32RowKind, 1u);
  IMsgNode_ClearMsg(-1, 4, 0);
  EXPECT_EQ(IMsgNode_GetMsgCount(-1, 4, 0), 0);
  EXPECT_EQ(IMsgNode_GetMsgCount(-1, 3, 0), 1);
}

// Rows that do not exist: a false result or nothing, the output untouched.
TEST_F(ContactRows, RowsThatDoNotExist) {
  // With one base row, index 1 is the first one past the end.
  ASSERT_TRUE(AddBase("b"));
  const struct {
    int32_t tab;
    uint32_t layer;
    int32_t contact, index;
  } general[] = {
      {kTab, 1, 0, -1}, {kTab, 1, 0, 1},  {kTab, 0, 0, 0},  {99, 1, 0, 0},   {kTab, 5, 0, 0},
      {-1, 3, 1, 0},    {-1, 4, -1, 0},   {-1, 3, 0, 1},    {-1, 4, 0, -1},  {kTab, 0xFFFFFFFF, 0, 0},
  };
  for (const auto& c : general) {
    SCOPED_TRACE(testing::Message() << c.tab << " " << c.layer << " " << c.contact << " " << c.index);
    uint8_t out[sizeof(ShareMsgRecord)];
    // The same buffer serves as output for the read and input for the write. Both must fail before
    // they touch it.
    std::memset(out, 0x5A, sizeof(out));
    EXPECT_FALSE(IMsgNode_GetMsgNodeByIndex(c.tab, c.layer, c.contact, c.index, out));
    EXPECT_FALSE(IMsgNode_SetMsgNodeByIndex(c.tab, c.layer, c.contact, c.index, out));
    int32_t t = 0x5A5A5A5A;
    EXPECT_FALSE(IMsgNode_GetMsgUpdDt(c.tab, c.layer, c.contact, c.index, &t));
    EXPECT_EQ(t, 0x5A5A5A5A);
    IMsgNode_SetMsgUpdDt(c.tab, c.layer, c.contact, c.index, 1);
    IMsgNode_DeleteMsg(c.tab, c.layer, c.contact, c.index);
    EXPECT_EQ(out[0], 0x5A);
  }
  EXPECT_EQ(IMsgNode_GetMsgCount(-1, 3, 1), 0);  // the contact count
  EXPECT_EQ(IMsgNode_GetMsgCount(kTab, 5, 0), 0);
  // Clears return nothing, so the row counts at the end of the test show that these removed no
  // rows.
  IMsgNode_ClearMsg(-1, 3, 1);
  IMsgNode_ClearMsg(kTab, 7, 0);

  // The tab-row family checks its index the same way, and takes layers 0 to 2.
  const struct {
    int32_t tab, layer, index;
  } tabRows[] = {{kTab, 1, -1}, {kTab, 1, 1}, {kTab, 0, 0}, {8, 1, 0}, {kTab, 3, 0}, {kTab, -1, 0}};
  ShareMsgRecord r = Pattern(1), untouched = r;
  for (const auto& c : tabRows) {
    SCOPED_TRACE(testing::Message() << c.tab << " " << c.layer << " " << c.index);
    EXPECT_FALSE(IMsgNode_GetTabMsgNodeByIndex(c.tab, c.layer, c.index, &r));
    EXPECT_FALSE(IMsgNode_SetTabMsgNodeByIndex(c.tab, c.layer, c.index, &r));
    IMsgNode_DeleteTabMsg(c.tab, c.layer, c.index);
    EXPECT_TRUE(apitest::SameBytes(r, untouched));
  }
  EXPECT_FALSE(IMsgNode_AddTabMsg(kTab, 3, &r));
  EXPECT_FALSE(IMsgNode_AddTabMsg(8, 1, &r));
  EXPECT_EQ(IMsgNode_GetTabMsgCount(8, 1), 0);
  EXPECT_EQ(IMsgNode_GetTabMsgCount(kTab, 3), 0);
  IMsgNode_ClearTabMsg(kTab, 4);
  // The base row and both history rows have outlived the deletes and clears above, so none of them
  // landed on a wrong row.
  EXPECT_EQ(IMsgNode_GetTabMsgCount(kTab, 1), 1);
  EXPECT_EQ(IMsgNode_GetMsgCount(-1, 4, 0), 2);
}

}  // namespace
