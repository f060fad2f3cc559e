// The casts of the own portals in memory.
#include "corehub/api/ptcast_exports.h"

#include <cstring>
#include <memory>
#include <vector>

#include "common/nodehandles.h"
#include "corehub/api/api_fixture.h"
#include "corehub/api/msgnode_exports.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/signin/actenv.h"

namespace {

// Wrapping the array lets D return it by value, and D(seed).b stays valid until the end of the
// calling statement.
struct Digest {
  uint8_t b[16];
};
Digest D(uint8_t seed) {
  Digest d;
  std::memset(d.b, seed, 16);
  return d;
}

class PtCastTest : public apitest::ApiTest {
 protected:
  void SetUp() override {
    // The base fixture is set up before the portals are added and torn down after they are
    // cleared.
    ApiTest::SetUp();
    // A, B and C own (C a movie portal), X only a contacts' portal.
    const struct {
      uint8_t seed;
      int32_t type;
    } own[] = {{'A', 0}, {'B', 0}, {'C', 1}};
    for (auto& o : own) ASSERT_TRUE(IPtResEnv_AddPortalRes(o.type, D(o.seed).b, "", "", "", "", 0));
    ASSERT_TRUE(IPtResEnv_AddLinkPortalRes(0, D('X').b, "", "", "", "", "", 0));
  }
  void TearDown() override {
    // The index outlives a single test, and clearing the lists also marks it stale for the next
    // one.
    IPtResEnv_ClearPortalCastAll();
    IPtResEnv_ClearAllPortalRes();
    IPtResEnv_ClearAllLinkPortalRes();
    ApiTest::TearDown();
  }
  // A cast of a portal with a message id of its number.
  static std::unique_ptr<ShareMsgRecord> Cast(uint8_t portal, int number) {
    auto r = std::make_unique<ShareMsgRecord>();
    std::memset(r.get(), 0, sizeof(ShareMsgRecord));
    std::memset(r->abPtScID, portal, 16);
    // The number fills the first four bytes of the message id and the rest stays zero, so Numbers
    // can read it back and equal numbers give equal ids.
    std::memcpy(r->abMsgID, &number, sizeof(number));
    return r;
  }
  static bool Add(uint32_t type, uint8_t portal, int number) {
    // The record is destroyed when this statement ends; later reads rely on the node that the list
    // made from it.
    return IPtResEnv_AddPortalCast(type, D(portal).b, Cast(portal, number).get(), 0);
  }
  // The numbers of a portal's casts in order.
  static std::vector<int> Numbers(uint32_t type, uint8_t portal) {
    std::vector<int> out;
    auto r = std::make_unique<ShareMsgRecord>();
    // Reading each position below the count also checks that the count and the index export agree.
    int n = IPtResEnv_GetPortalCastCount(type, D(portal).b);
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(IPtResEnv_GetPortalCastByIndex(type, D(portal).b, i, r.get()));
      int v;
      std::memcpy(&v, r->abMsgID, sizeof(v));
      out.push_back(v);
    }
    return out;
  }
  // Takes the slot, not the cast type, and counts the nodes of all portals in that list.
  static int ListCount(int slot) { return g_pZvActEnvConfig->pPtCastList[slot]->Count(); }
};

// The end is left out: Range(1, 31) gives 1 to 30.
std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

TEST_F(PtCastTest, ThirtyCastsAPortalAndList) {
  // Exactly 30 casts fit without one being dropped; B's casts go into the same list to show that
  // the limit is not shared.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(Add(2, 'A', i));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Add(2, 'B', 100 + i));
  ASSERT_TRUE(Add(2, 'B', 105));
  EXPECT_EQ(Numbers(2, 'B'), Range(100, 106)) << "B untouched by A's thirty";
  EXPECT_EQ(Numbers(2, 'A'), Range(0, 30));
  ASSERT_TRUE(Add(2, 'A', 30));
  EXPECT_EQ(Numbers(2, 'A'), Range(1, 31)) << "the 31st drops the first";
  // Slot 1 is type 2, with 30 casts of A and 6 of B.
  EXPECT_EQ(ListCount(1), 36);
  EXPECT_TRUE(Add(5, 'A', 7)) << "another list counts apart";
  EXPECT_EQ(Numbers(5, 'A'), std::vector<int>{7});
}

TEST_F(PtCastTest, TypeAndOwnershipRules) {
  auto r = Cast('A', 1);
  // Type 4 has no list, so the call fails, but only after the type was written into the record.
  EXPECT_FALSE(IPtResEnv_AddPortalCast(4, D('A').b, r.get(), 0));
  EXPECT_EQ(r->nBodyKind, 4) << "the caller's record carries the type";
  IPtResEnv_AddPortalCast(7, D('A').b, r.get(), 0);
  EXPECT_EQ(r->nBodyKind, 7);
  // Adding for a portal that is not own reports true and stores nothing, which the list counts
  // below confirm.
  EXPECT_TRUE(Add(2, 'X', 1)) << "a contacts' portal is no own portal";
  EXPECT_TRUE(Add(2, 'Z', 1));
  // Only the type 7 cast of A was stored, and type 7 is slot 5.
  for (int s = 0; s < 6; ++s) EXPECT_EQ(ListCount(s), s == 5 ? 1 : 0) << s;

  auto out = Cast(0, 0);
  // A copy of the untouched output, used to reset it for each case and to detect a write.
  const ShareMsgRecord before = *out;
  // A negative index fails whoever owns the portal. For X and Z the other cases succeed even with
  // an unknown type or a high index, because ownership is decided before the list is looked up.
  struct Case {
    uint32_t type;
    uint8_t portal;
    int32_t index;
    bool result;
  } cases[] = {
      {7, 'A', 0, true},   {7, 'A', 1, false},  {7, 'A', -1, false}, {4, 'A', 0, false},
      {7, 'X', 0, true},   {7, 'X', -1, false}, {0, 'Z', 5, true},   {7, 'B', 0, false},
  };
  for (const Case& c : cases) {
    *out = before;
    int32_t handle = 0;
    EXPECT_EQ(IPtResEnv_GetPortalCastByIndex(c.type, D(c.portal).b, c.index, out.get()), c.result) << c.portal << c.index;
    EXPECT_EQ(IPtResEnv_GetPortalCastObjectByIndex(c.type, D(c.portal).b, c.index, &handle), c.result);
    // Writes A's cast over itself, so the list is the same for the next case.
    EXPECT_EQ(IPtResEnv_SetPortalCastByIndex(c.type, D(c.portal).b, c.index, r.get()), c.result);
    // A true result alone does not prove a write: for X and Z the call returns true and leaves the
    // output alone.
    bool wrote = c.result && c.portal == 'A';
    EXPECT_EQ(std::memcmp(out.get(), &before, sizeof(before)) != 0, wrote);
    EXPECT_EQ(handle != 0, wrote);
  }
  EXPECT_EQ(IPtResEnv_GetPortalCastCount(7, D('X').b), 0);
  EXPECT_EQ(IPtResEnv_GetPortalCastCount(4, D('A').b), 0);
  // A negative index, an index past the end and a portal that is not own each leave the one cast
  // in place.
  IPtResEnv_DeletePortalCast(7, D('A').b, -1);
  IPtResEnv_DeletePortalCast(7, D('A').b, 1);
  IPtResEnv_DeletePortalCast(7, D('X').b, 0);
  EXPECT_EQ(ListCount(5), 1);
  IPtResEnv_DeletePortalCast(7, D('A').b, 0);
  EXPECT_EQ(ListCount(5), 0);
}

TEST_F(PtCastTest, TheHandleIsTheListsOwnNode) {
  ASSERT_TRUE(Add(6, 'A', 1));
  int32_t handle = 0;
  ASSERT_TRUE(IPtResEnv_GetPortalCastObjectByIndex(6, D('A').b, 0, &handle));
  // Type 6 is slot 4, and the handle must resolve to the very object in the list, not to a copy.
  EXPECT_EQ(zv::FindShareMsgNode(static_cast<uint32_t>(handle)), g_pZvActEnvConfig->pPtCastList[4]->Objects(0));
  IMsgNode_DeleteShareMsg(handle);
  EXPECT_EQ(ListCount(4), 1) << "the list keeps its node";
  // Clearing the list deletes the node, after which its handle resolves to nothing.
  IPtResEnv_ClearPortalCast(6);
  EXPECT_EQ(zv::FindShareMsgNode(static_cast<uint32_t>(handle)), nullptr);
}

TEST_F(PtCastTest, ByMessageIdTheFirstMatch) {
  // Two casts share the id 2, at positions 1 and 2.
  for (int i : {1, 2, 2}) ASSERT_TRUE(Add(2, 'A', i));
  auto set = Cast('A', 2);
  set->tmMsgDtTm = 77;
  // Only the first of the two gets the time 77, so reading 77 below shows which one the search
  // returned.
  ASSERT_TRUE(IPtResEnv_SetPortalCastByIndex(2, D('A').b, 1, set.get()));
  auto out = Cast(0, 0);
  int two = 2, nine = 9;
  uint8_t id[16] = {};
  std::memcpy(id, &two, 4);
  ASSERT_TRUE(IPtResEnv_GetPortalCastByMsgID(2, D('A').b, id, out.get()));
  EXPECT_EQ(out->tmMsgDtTm, 77);
  std::memcpy(id, &nine, 4);
  EXPECT_FALSE(IPtResEnv_GetPortalCastByMsgID(2, D('A').b, id, out.get()));
  // An unknown type is a plain miss, while the portal X below gives true without any search.
  EXPECT_FALSE(IPtResEnv_GetPortalCastByMsgID(4, D('A').b, id, out.get()));
  EXPECT_TRUE(IPtResEnv_GetPortalCastByMsgID(2, D('X').b, id, out.get()));
}

TEST_F(PtCastTest, RekeyedPortalsAreFoundByTheStoredDigest) {
  ASSERT_TRUE(Add(2, 'A', 1));
  // The own portal moves to the key N, but the stored cast still carries the digest A.
  ASSERT_TRUE(IPtResEnv_UpdatePortalResNewUrlMD5ByUrlMD5(D('N').b, D('A').b));
  // Casts are grouped by the digest in the node, so they are read under A and none is found under
  // N. A still counts as own meanwhile.
  EXPECT_EQ(Numbers(2, 'A'), std::vector<int>{1});
  EXPECT_EQ(IPtResEnv_GetPortalCastCount(2, D('N').b), 0);
  EXPECT_TRUE(Add(2, 'A', 2));
  EXPECT_EQ(Numbers(2, 'A'), (std::vector<int>{1, 2}));
  // Clearing needs an own portal whose current key is A, and that key is now N.
  IPtResEnv_ClearPortalCastByID(D('A').b);
  EXPECT_EQ(ListCount(1), 2) << "its key no longer names it";
  // Deleting the portal under its new key ends the ownership of the old digest too, so the count
  // is 0.
  IPtResEnv_DeletePortalRes(IPtResEnv_GetPortalResIndexByUrlMD5(D('N').b));
  EXPECT_EQ(IPtResEnv_GetPortalCastCount(2, D('A').b), 0) << "no longer own";
}

TEST_F(PtCastTest, ClearByIdTakesTheListsOfThePortalType) {
  // Types 1 and 3 are the two lists of a movie portal. A's casts lie in the same lists to show
  // that only C's are taken.
  for (uint32_t t : {1u, 3u})
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(Add(t, 'C', i));
      ASSERT_TRUE(Add(t, 'A', i));
    }
  ASSERT_TRUE(Add(2, 'A', 9));
  // X is not among the own portals, so nothing is cleared.
  IPtResEnv_ClearPortalCastByID(D('X').b);
  IPtResEnv_ClearPortalCastByID(D('C').b);
  EXPECT_EQ(IPtResEnv_GetPortalCastCount(1, D('C').b), 0);
  EXPECT_EQ(IPtResEnv_GetPortalCastCount(3, D('C').b), 0);
  EXPECT_EQ(Numbers(1, 'A'), Range(0, 3));
  EXPECT_EQ(Numbers(3, 'A'), Range(0, 3));
  // A has portal type 0, so only its type 2 casts go and those in list 1 stay.
  IPtResEnv_ClearPortalCastByID(D('A').b);
  EXPECT_EQ(Numbers(2, 'A'), std::vector<int>{}) << "a microblog portal: the MicroBlog list";
  EXPECT_EQ(Numbers(1, 'A'), Range(0, 3));
  IPtResEnv_ClearPortalCast(4);
  IPtResEnv_ClearPortalCastAll();
  for (int s = 0; s < 6; ++s) EXPECT_EQ(ListCount(s), 0);
}

}  // namespace
