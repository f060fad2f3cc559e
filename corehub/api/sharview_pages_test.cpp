// The top and height a page load gives its rows, as every way of reading a
// row sees them: through the view, through the row's own layer, after the
// page is gone, and after rows were changed or removed.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "corehub/api/api_fixture.h"
#include "corehub/api/msgnode_exports.h"
#include "corehub/api/sharview_exports.h"

namespace {

constexpr int32_t kTab = 3;
constexpr int32_t kView = 0, kBase = 1, kResult = 2;

ShareMsgRecord Row(int i, int32_t recast, uint32_t top = 1, uint32_t height = 26) {
  ShareMsgRecord r{};
  std::memset(&r, 0, sizeof(r));
  std::snprintf(r.szName, sizeof(r.szName), "r%d", i);
  r.nRecastType = recast;
  r.nBodyKind = kShareBodyText;
  r.ui32Reserved[3] = top;
  r.ui32HeadVer = height;
  return r;
}

int32_t RecastOf(int i) { return i % 4 == 2 ? 9 : 0; }

struct Place {
  uint32_t top, height;
  bool operator==(const Place&) const = default;
};

class SharePages : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(IActMsgShareView_CreateTab(kTab));
    for (int i = 1; i <= 120; ++i) {
      ShareMsgRecord r = Row(i, RecastOf(i));
      ASSERT_TRUE(IActMsgShareView_AddMsgRow2LayerBase(kTab, &r));
    }
  }
  static Place At(int32_t layer, int index) {
    ShareMsgRecord r;
    EXPECT_TRUE(IMsgNode_GetTabMsgNodeByIndex(kTab, layer, index, &r)) << layer << " " << index;
    return {r.ui32Reserved[3], r.ui32HeadVer};
  }
  static std::string Name(int32_t layer, int index) {
    ShareMsgRecord r;
    return IMsgNode_GetTabMsgNodeByIndex(kTab, layer, index, &r) ? r.szName : "";
  }
  // The places of rows stacked from 0 with the given recast types.
  static std::vector<Place> Stack(const std::vector<int32_t>& recast) {
    std::vector<Place> v;
    uint32_t y = 0;
    for (int32_t t : recast) {
      v.push_back({y, t ? 140u : 70u});
      y += v.back().height;
    }
    return v;
  }
  static std::vector<int32_t> Recasts(int from, int to) {
    std::vector<int32_t> v;
    for (int i = from; i <= to; ++i) v.push_back(RecastOf(i));
    return v;
  }
  static std::vector<Place> Places(int32_t layer, int from, int count) {
    std::vector<Place> v;
    for (int i = from; i < from + count; ++i) v.push_back(At(layer, i));
    return v;
  }
};

// Every loaded row keeps the place of the last page it was on, however it
// is read and whether or not it was read while on show.
TEST_F(SharePages, RowsKeepThePlaceOfTheirLastPage) {
  const std::vector<Place> untouched = Places(kBase, 100, 20);
  const struct {
    const char* name;
    std::vector<int32_t> pages;  // loaded in turn, nothing read between
    bool clearView;
  } cases[] = {
      {"one page", {1}, false},
      {"page after page", {1, 2}, false},
      {"the same page twice", {2, 2}, false},
      {"a page, then the view emptied", {2}, true},
      {"back to the first", {1, 2, 1}, true},
  };
  bool secondShown = false;  // the cases run one after the other on one tab
  for (const auto& c : cases) {
    for (int32_t p : c.pages) {
      ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, p)) << c.name;
      secondShown = secondShown || p == 2;
    }
    if (c.clearView) IActMsgShareView_ClearLayerRepresent(kTab);
    EXPECT_EQ(Places(kBase, 0, 50), Stack(Recasts(1, 50))) << c.name;
    EXPECT_EQ(Places(kBase, 50, 50), secondShown ? Stack(Recasts(51, 100)) : std::vector<Place>(50, Place{1, 26}))
        << c.name;
    EXPECT_EQ(Places(kBase, 100, 20), untouched) << c.name;
    if (!c.clearView) {
      const int first = (c.pages.back() - 1) * 50;
      EXPECT_EQ(Places(kView, 0, 50), Stack(Recasts(first + 1, first + 50))) << c.name;
    }
  }
}

// A row written through any layer holds what was written until its next
// page load, which then stacks it by its new recast type.
TEST_F(SharePages, AWrittenRowIsStackedAnewAtTheNextLoad) {
  const struct {
    int32_t layer;
    int index;  // row index within the layer
  } cases[] = {{kView, 3}, {kBase, 4}};
  std::vector<int32_t> recast = Recasts(1, 50);
  for (const auto& c : cases) {
    ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 1));
    const ShareMsgRecord written = Row(c.index + 1, 7, 999, 5);
    ASSERT_TRUE(IMsgNode_SetTabMsgNodeByIndex(kTab, c.layer, c.index, &written));
    EXPECT_EQ(At(kBase, c.index), (Place{999, 5})) << c.layer;
    EXPECT_EQ(At(kView, c.index), (Place{999, 5})) << c.layer;
    IActMsgShareView_ClearLayerRepresent(kTab);
    EXPECT_EQ(At(kBase, c.index), (Place{999, 5})) << c.layer;

    recast[static_cast<size_t>(c.index)] = 7;
    ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 1));
    EXPECT_EQ(Places(kView, 0, 50), Stack(recast)) << c.layer;
  }
}

TEST_F(SharePages, RemovedRowsLeaveTheOthersInStep) {
  ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 1));
  // A row taken out of the view stays in its layer with its place; the rows
  // after it keep theirs.
  IMsgNode_DeleteTabMsg(kTab, kView, 1);
  EXPECT_EQ(Name(kView, 1), "r3");
  const std::vector<Place> page = Stack(Recasts(1, 50));
  EXPECT_EQ(At(kView, 1), page[2]);
  EXPECT_EQ(At(kBase, 1), page[1]);

  // A row removed from the base: the next page starts one row later.
  IMsgNode_DeleteTabMsg(kTab, kBase, 0);
  ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 2));
  EXPECT_EQ(Name(kView, 0), "r52");
  EXPECT_EQ(Places(kView, 0, 50), Stack(Recasts(52, 101)));
  IMsgNode_DeleteTabMsg(kTab, kBase, 60);  // r62, on show
  EXPECT_EQ(IMsgNode_GetTabMsgCount(kTab, kView), 49);
  ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 3));
  EXPECT_EQ(Name(kView, 0), "r103");
  EXPECT_EQ(IMsgNode_GetTabMsgCount(kTab, kView), 18);
}

// Rows added through the general row export page like the others; a page
// of the result layer leaves the base rows' places alone.
TEST_F(SharePages, ResultPagesAndAddedRows) {
  for (int i = 121; i <= 130; ++i) {
    ShareMsgRecord r = Row(i, RecastOf(i));
    ASSERT_TRUE(IMsgNode_AddTabMsg(kTab, kBase, &r));
    ASSERT_TRUE(IMsgNode_AddTabMsg(kTab, kResult, &r));
  }
  const std::vector<Place> before = Places(kBase, 120, 10);
  ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromResult(kTab, 1));
  EXPECT_EQ(Places(kResult, 0, 10), Stack(Recasts(121, 130)));
  EXPECT_EQ(Places(kBase, 120, 10), before);
  ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 3));
  const std::vector<Place> third = Stack(Recasts(101, 130));
  EXPECT_EQ(Places(kView, 0, 30), third);
}

}  // namespace
