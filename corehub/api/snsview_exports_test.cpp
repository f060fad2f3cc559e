/*
 * Drives the serial exports through the API fixture and checks both what they return and what the
 * environment's lists hold. Behaviour shared by results and failures is written once and run over
 * a table of function pointers. Deleting single failure nodes has its own fixture with a request
 * already created, and the payload builders place ids at the offsets the exports read.
 */
#include "corehub/api/snsview_exports.h"

#include <string>
#include <vector>

#include "common/msgnodes.h"
#include "corehub/api/api_fixture.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"

namespace {

// Keys gives the request keys in list order, so a comparison checks the order of the vessels as
// well as which ones are left.
class SerialView : public apitest::ApiTest {
 protected:
  std::vector<std::string> Keys(const TZvSerialResultList* list) {
    std::vector<std::string> v;
    for (int i = 0; i < list->Count(); ++i) v.push_back(list->Strings(i));
    return v;
  }
};

// The two families, to run one case on both.
struct Family {
  const char* name;
  bool (*create)(int32_t, int32_t);
  bool (*add)(int32_t, int32_t, const void*);
  int32_t (*count)(int32_t);
  bool (*get)(int32_t, int32_t, int32_t, void*);
  void (*destroy)(int32_t);
  void (*clearFrame)(int32_t);
  void (*clearAll)();
  // A function and not a stored pointer: the table is filled at static initialization, before a
  // fixture has set up the environment that owns the lists.
  TZvSerialResultList* (*list)();
};
const Family kFamilies[] = {
    {"result", IActISnsView_CreateSerialResult, IActISnsView_AddSerialResultNode,
     IActISnsView_GetSerialResultNodeCount, IActISnsView_GetSerialResultNode, IActISnsView_DestroySerialResult,
     IActISnsView_ClearSerialResult, IActISnsView_ClearAllSerialResult,
     [] { return g_pZvActEnvConfig->pSerialResultList; }},
    {"failure", IActISnsView_CreateSerialFailure, IActISnsView_AddSerialFailureNode,
     IActISnsView_GetSerialFailureNodeCount, IActISnsView_GetSerialFailureNode, IActISnsView_DestroySerialFailure,
     IActISnsView_ClearSerialFailure, IActISnsView_ClearAllSerialFailure,
     [] { return g_pZvActEnvConfig->pSerialFailureList; }},
};

TEST_F(SerialView, EachKindCarriesItsPayloadSize) {
  // Indexed by kind and written out as literals, so the comparison with kZvSerialPayloadSize below
  // catches a change of that table.
  const int sizes[] = {136, 400, 1264, 1068, 1152};
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(f.create(1, 5));
    std::vector<uint8_t> payload(1300);
    // Neighbouring bytes differ (1, 14, 27, ...), so a copy that starts at the wrong byte shows
    // up. One buffer serves each kind, as 1300 exceeds the largest size, 1264.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13 + 1);
    for (int32_t kind = 0; kind < 5; ++kind) ASSERT_TRUE(f.add(5, kind, payload.data()));
    ASSERT_TRUE(f.add(5, 9, payload.data()));  // a kind of no payload is still kept
    EXPECT_EQ(f.count(5), 6);
    for (int32_t kind = 0; kind < 5; ++kind) {
      std::vector<uint8_t> out(1300, 0xEE);
      bool handedOut = kind > 0 || std::string(f.name) == "result";  // failures hold back user spaces
      // Nodes were added in order of kind, so the same number serves as index and kind.
      ASSERT_EQ(f.get(5, kind, kind, out.data()), handedOut) << kind;
      if (!handedOut) continue;
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + sizes[kind], payload.begin())) << kind;
      // The first byte past the payload still has its fill value, so the copy stopped at the size
      // of the kind.
      EXPECT_EQ(out[sizes[kind]], 0xEE) << kind;
      EXPECT_EQ(sizes[kind], kZvSerialPayloadSize[kind]);
    }
    std::vector<uint8_t> out(1300, 0xEE);
    // In turn: two nodes asked for under the wrong kind, the stored kind 9, the first kind past
    // the range, a negative kind, an index on either side of the six nodes, and a request without
    // a vessel.
    const struct {
      int32_t request, index, kind;
    } refused[] = {{5, 1, 2}, {5, 2, 1}, {5, 5, 9}, {5, 5, 5}, {5, 0, -1}, {5, -1, 0}, {5, 6, 0}, {6, 1, 1}};
    for (const auto& c : refused)
      EXPECT_FALSE(f.get(c.request, c.index, c.kind, out.data())) << c.request << " " << c.index << " " << c.kind;
    // None of the refused calls may have written to the buffer.
    EXPECT_EQ(out, std::vector<uint8_t>(1300, 0xEE));
    EXPECT_FALSE(f.get(5, 1, 1, nullptr));
    EXPECT_FALSE(f.add(6, 1, payload.data()));
    EXPECT_EQ(f.count(6), 0);
    f.clearAll();
  }
}

TEST_F(SerialView, RequestIdsAreKeyedUnsigned) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(f.create(1, -1));
    // As a 32-bit unsigned value -1 is 4294967295, so both spellings must reach this one vessel.
    EXPECT_EQ(f.list()->Strings(0), "4294967295");
    const uint32_t asUnsigned = 4294967295u;
    // The temporary buffer lives until the end of the statement, which covers the call; 400 bytes
    // is the payload size of kind 1.
    ASSERT_TRUE(f.add(static_cast<int32_t>(asUnsigned), 1, std::vector<uint8_t>(400).data()));
    EXPECT_EQ(f.count(-1), 1);
    f.destroy(static_cast<int32_t>(asUnsigned));
    EXPECT_EQ(f.list()->Count(), 0);
  }
}

TEST_F(SerialView, ClearingAFrameKeepsTheOthersInOrder) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    const int32_t frames[] = {1, 2, 1, 3, 1, 2};
    // Requests 10 to 15 get these frames in turn, so frame 1 owns 10, 12 and 14. Clearing it must
    // leave 11, 13 and 15.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(f.create(frames[i], 10 + i));
    f.clearFrame(1);
    EXPECT_EQ(Keys(f.list()), (std::vector<std::string>{"11", "13", "15"}));
    // A frame or request that is not in the list, such as 9 here and 99 below, changes nothing.
    f.clearFrame(9);
    f.destroy(13);
    f.destroy(99);
    EXPECT_EQ(Keys(f.list()), (std::vector<std::string>{"11", "15"}));
    f.clearAll();
    EXPECT_EQ(f.list()->Count(), 0);
  }
}

// Payloads whose collection id (or album key) is set at the kind's place.
std::vector<uint8_t> Payload(int kind, uint8_t id) {
  // Repeats kCollectionIdAt, which is local to the exports' source; the two must change together.
  // For kinds 0 and 1 the id is ignored and the payload stays zero.
  const int at[] = {-1, -1, 0, 151, 18};
  std::vector<uint8_t> p(1264, 0);
  if (at[kind] >= 0) std::memset(p.data() + at[kind], id, 16);
  return p;
}

// Writes the three key values at offsets 0, 4 and 80 in the machine's own byte order, which is how
// the exports copy them back out.
std::vector<uint8_t> Album(uint16_t srvCls, uint64_t zvid, uint16_t albumId) {
  std::vector<uint8_t> p(1264, 0);  // big enough for any kind
  std::memcpy(p.data(), &srvCls, 2);
  std::memcpy(p.data() + 4, &zvid, 8);
  std::memcpy(p.data() + 80, &albumId, 2);
  return p;
}

// Each test starts with an empty failure vessel for request 3 on frame 1, the only one in the
// list, which is why Nodes can take index 0.
class FailureNodes : public SerialView {
 protected:
  void SetUp() override {
    SerialView::SetUp();
    ASSERT_TRUE(IActISnsView_CreateSerialFailure(1, 3));
  }
  void Add(int kind, const std::vector<uint8_t>& p) { ASSERT_TRUE(IActISnsView_AddSerialFailureNode(3, kind, p.data())); }
  // The kind and first byte of every node, to tell them apart.
  std::vector<std::string> Nodes() {
    std::vector<std::string> v;
    auto* list = g_pZvActEnvConfig->pSerialFailureList->Objects(0)->m_pBase;
    // Strings gives the key a node got when it was added, so "4:3" is a kind 4 node added fourth.
    // Keys stay put after a deletion, and a gap shows which node went.
    for (int i = 0; i < list->Count(); ++i)
      v.push_back(std::to_string(list->Objects(i)->ui32PayloadKind) + ":" + list->Strings(i));
    return v;
  }
};

TEST_F(FailureNodes, CollectionIdRemovesTheFirstCollectionNode) {
  Add(1, Payload(2, 0xAB));  // an album whose bytes at 0 look like the id: passed over
  Add(2, Payload(2, 0x11));
  Add(3, Payload(3, 0xAB));
  Add(4, Payload(4, 0xAB));
  Add(2, Payload(2, 0xAB));
  // These digits are eight bytes AA and eight bytes BB, an id that no node carries.
  IActISnsView_DeleteSerialFailureNode_Collection(3, (std::string(16, 'A') + std::string(16, 'b')).c_str());
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"1:0", "2:1", "3:2", "4:3", "2:4"}));  // not the id
  std::string upper = "ABABABABABABABABABABABABABABABAB";
  // Sixteen bytes AB first match the kind 3 node, whose id sits at offset 151.
  IActISnsView_DeleteSerialFailureNode_Collection(3, upper.c_str());
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"1:0", "2:1", "4:3", "2:4"}));
  // Lower-case digits name the same id, so the next match goes, the kind 4 node with its id at
  // offset 18.
  IActISnsView_DeleteSerialFailureNode_Collection(3, "abababababababababababababababab");
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"1:0", "2:1", "2:4"}));
  // Ids that are not 32 hexadecimal digits, and absent requests, match nothing.
  for (const char* bad : {"abab", "", "abababababababababababababababzz", static_cast<const char*>(nullptr)})
    IActISnsView_DeleteSerialFailureNode_Collection(3, bad);
  // A valid id, but request 4 has no vessel, so request 3 keeps its nodes.
  IActISnsView_DeleteSerialFailureNode_Collection(4, upper.c_str());
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"1:0", "2:1", "2:4"}));
  IActISnsView_DeleteSerialFailureNode_Collection(3, (upper + "FFFF").c_str());  // digits past 32 are not read
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"1:0", "2:1"}));
}

TEST_F(FailureNodes, AlbumNodeGoesOnlyWhenAllThreeValuesAgree) {
  const uint64_t zvid = 0x0000000500000007ULL;
  Add(1, Album(2, zvid, 9));      // class differs
  Add(1, Album(1, zvid + 1, 9));  // account differs in its low half
  Add(1, Album(1, zvid, 8));      // album differs
  Add(2, Album(1, zvid, 9));      // not an album node
  Add(1, Album(1, zvid, 9));
  Add(1, Album(1, zvid, 9));
  // The account number is passed low half first, so 7 then 5 stands for zvid. Two nodes match,
  // keys 4 and 5, and only the earlier one goes.
  IActISnsView_DeleteSerialFailureNode_Album(3, 1, 7, 5, 9);
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"1:0", "1:1", "1:2", "2:3", "1:5"}));
  IActISnsView_DeleteSerialFailureNode_Album(3, 1, 7, 6, 9);  // high half differs
  IActISnsView_DeleteSerialFailureNode_Album(4, 1, 7, 5, 9);
  EXPECT_EQ(Nodes().size(), 5u);
}

TEST_F(SerialView, CurrentRequestKeepsTheLastPair) {
  EXPECT_EQ(IActISnsView_GetSerialNodeBaseOnFrameID(), 0);
  EXPECT_EQ(IActISnsView_GetSerialNodeRequestID(), 0);
  IActISnsView_SetSerialNodeRequestID(12, -3);
  // Replaces both values of the pair. The id -1 must come back signed, unlike in the list keys.
  IActISnsView_SetSerialNodeRequestID(4, -1);
  EXPECT_EQ(IActISnsView_GetSerialNodeBaseOnFrameID(), 4);
  EXPECT_EQ(IActISnsView_GetSerialNodeRequestID(), -1);
}

}  // namespace
