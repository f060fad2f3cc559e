#include "corehub/api/sharview_exports.h"

#include <climits>
#include <string>
#include <vector>

#include "corehub/api/api_fixture.h"
#include "corehub/api/msgnode_exports.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"

namespace {

constexpr int32_t kTab = 7;

ShareMsgRecord Row(const std::string& name, int32_t recastType = 0) {
  ShareMsgRecord r{};
  std::memset(&r, 0, sizeof(r));
  std::snprintf(r.szName, sizeof(r.szName), "%s", name.c_str());
  r.nRecastType = recastType;
  r.nBodyKind = kShareBodyText;
  return r;
}

class ShareView : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(IActMsgShareView_CreateTab(kTab));
  }
  // Rows "r<from>" to "r<to>"; recast(i) gives row i's recast type.
  void AddBase(int to, int32_t (*recast)(int) = nullptr, int from = 1) {
    for (int i = from; i <= to; ++i) {
      ShareMsgRecord r = Row("r" + std::to_string(i), recast ? recast(i) : 0);
      ASSERT_TRUE(IActMsgShareView_AddMsgRow2LayerBase(kTab, &r));
    }
  }
  // The names of the rows of a layer, read through the message-node rows.
  std::vector<std::string> Names(int32_t layer) {
    std::vector<std::string> v;
    ShareMsgRecord r;
    for (int i = 0; i < IMsgNode_GetTabMsgCount(kTab, layer); ++i) {
      EXPECT_TRUE(IMsgNode_GetTabMsgNodeByIndex(kTab, layer, i, &r));
      v.push_back(r.szName);
    }
    return v;
  }
  // Page 1 of a base of n rows on show, and a row of the view's own.
  void ShowPageAndOwnRow(int n) {
    AddBase(n);
    ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 1));
    ShareMsgRecord own = Row("own");
    ASSERT_TRUE(IMsgNode_AddTabMsg(kTab, 0, &own));
  }
  std::vector<std::string> Range(int from, int to) {
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i) v.push_back("r" + std::to_string(i));
    return v;
  }
};

TEST_F(ShareView, PagesOfFiftyRowsCountedFromOne) {
  const struct {
    int rows, pages;
  } counts[] = {{0, 0}, {1, 1}, {50, 1}, {51, 2}, {120, 3}};
  int have = 0;
  for (const auto& c : counts) {
    AddBase(c.rows, nullptr, have + 1);
    have = c.rows;
    EXPECT_EQ(IActMsgShareView_GetPageCountOfBase(kTab), c.pages) << c.rows;
  }
  EXPECT_EQ(IActMsgShareView_GetPageCountOfResult(kTab), 0);

  ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 3));
  EXPECT_EQ(Names(0), Range(101, 120));
  // A page outside the layer leaves the view as it was.
  for (int32_t page : {4, 0, -1, INT_MAX, INT_MIN}) {
    EXPECT_FALSE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, page)) << page;
    EXPECT_EQ(Names(0), Range(101, 120)) << page;
  }
  // Loading again replaces the page, never adds to it.
  ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 1));
  ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 1));
  EXPECT_EQ(Names(0), Range(1, 50));
  // An empty view keeps the base whole.
  IActMsgShareView_ClearLayerRepresent(kTab);
  EXPECT_EQ(IMsgNode_GetTabMsgCount(kTab, 0), 0);
  EXPECT_EQ(Names(1), Range(1, 120));
}

TEST_F(ShareView, RowsAreStackedByTheirRecastType) {
  AddBase(110, [](int i) { return i % 3 == 1 ? 5 : 0; });  // rows 52, 55, ... are recast
  ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 2));
  ASSERT_EQ(IMsgNode_GetTabMsgCount(kTab, 0), 50);
  const struct {
    int index;
    const char* name;
    uint32_t top, height;
  } rows[] = {{0, "r51", 0, 70}, {1, "r52", 70, 140}, {2, "r53", 210, 70}, {3, "r54", 280, 70}, {4, "r55", 350, 140}};
  for (const auto& c : rows) {
    ShareMsgRecord r;
    ASSERT_TRUE(IMsgNode_GetTabMsgNodeByIndex(kTab, 0, c.index, &r));
    EXPECT_STREQ(r.szName, c.name);
    uint32_t top, height;
    std::memcpy(&top, reinterpret_cast<const uint8_t*>(&r) + 12, 4);
    std::memcpy(&height, reinterpret_cast<const uint8_t*>(&r) + 16, 4);
    EXPECT_EQ(top, c.top) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
  }
}

TEST_F(ShareView, ResultLayerPagesLikeTheBase) {
  for (int i = 1; i <= 60; ++i) {
    ShareMsgRecord r = Row("r" + std::to_string(i));
    ASSERT_TRUE(IActMsgShareView_AddMsgRow2LayerResult(kTab, &r));
  }
  EXPECT_EQ(IActMsgShareView_GetPageCountOfResult(kTab), 2);
  EXPECT_EQ(IActMsgShareView_GetPageCountOfBase(kTab), 0);
  EXPECT_FALSE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, 1));
  ASSERT_TRUE(IActMsgShareView_LoadMsgPage2LayerRepresentFromResult(kTab, 2));
  EXPECT_EQ(Names(0), Range(51, 60));
  // Clearing the other layer leaves this page alone.
  IActMsgShareView_ClearLayerBase(kTab);
  EXPECT_EQ(Names(0), Range(51, 60));
  IActMsgShareView_ClearLayerResult(kTab);
  EXPECT_EQ(IMsgNode_GetTabMsgCount(kTab, 0), 0);
  EXPECT_EQ(IMsgNode_GetTabMsgCount(kTab, 2), 0);
}

TEST_F(ShareView, AbsentTabsAnswerFalseOrNothing) {
  ShareMsgRecord r = Row("x");
  EXPECT_FALSE(IActMsgShareView_AddMsgRow2LayerBase(8, &r));
  EXPECT_FALSE(IActMsgShareView_AddMsgRow2LayerResult(8, &r));
  EXPECT_FALSE(IActMsgShareView_AddMsgRow2LayerBase(kTab, nullptr));
  EXPECT_EQ(IActMsgShareView_GetPageCountOfBase(8), 0);
  EXPECT_FALSE(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(8, 1));
  IActMsgShareView_ClearLayerBase(8);
  IActMsgShareView_ClearLayerRepresent(8);
  IActMsgShareView_DestroyTab(8);
  EXPECT_EQ(g_pZvActEnvConfig->pTabVesselList->Count(), 1);
  EXPECT_EQ(g_pZvActEnvConfig->pTabVesselList->Strings(0), "7");

  // A second tab of a number is not looked for; the first answers.
  ASSERT_TRUE(IActMsgShareView_CreateTab(kTab));
  ASSERT_TRUE(IActMsgShareView_AddMsgRow2LayerBase(kTab, &r));
  EXPECT_EQ(g_pZvActEnvConfig->pTabVesselList->Objects(0)->m_pBase->Count(), 1);
  IActMsgShareView_DestroyTab(kTab);
  EXPECT_EQ(IActMsgShareView_GetPageCountOfBase(kTab), 0);  // now the second
  IActMsgShareView_DestroyTab(kTab);
  EXPECT_EQ(g_pZvActEnvConfig->pTabVesselList->Count(), 0);
  EXPECT_FALSE(IActMsgShareView_AddMsgRow2LayerBase(kTab, &r));
}

// The view borrows its page from a layer: destroying the layer's rows, or
// the tab, leaves no row behind in the view (the sanitizers watch).
TEST_F(ShareView, ClearingALayerTakesItsRowsOutOfTheView) {
  ShowPageAndOwnRow(60);
  IActMsgShareView_ClearLayerBase(kTab);
  EXPECT_EQ(Names(0), std::vector<std::string>{"own"});
  ShareMsgRecord r;
  EXPECT_FALSE(IMsgNode_GetTabMsgNodeByIndex(kTab, 0, 1, &r));
  IActMsgShareView_ClearLayerRepresent(kTab);
  EXPECT_EQ(IMsgNode_GetTabMsgCount(kTab, 0), 0);
}

TEST_F(ShareView, DestroyingTheTabWithAPageOnShow) {
  ShowPageAndOwnRow(3);
  IActMsgShareView_DestroyTab(kTab);
  EXPECT_EQ(IMsgNode_GetTabMsgCount(kTab, 0), 0);
  // And a tab left to the account environment's end.
  ASSERT_TRUE(IActMsgShareView_CreateTab(kTab));
  ShowPageAndOwnRow(2);
}

}  // namespace
