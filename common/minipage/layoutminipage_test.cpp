// The presence card's mini page loaded through the started core's exports,
// the data set through the same exports a host uses.
#include "common/minipage/layoutminipage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/imagelib/imagelib.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/msgnode_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/wiring/lifecycle.h"
#include "platform/ui/ui_fixture.h"
#include "skinkit/skinkit.h"
#include "tests/support/testing.h"

namespace {

// Modes not listed stay 0. The list must not be longer than pgmode, as nothing checks k. A skin of
// 0 or less asks for the frame's default.
MiniSpaceCfgRecord Cfg(int32_t layout, std::initializer_list<int32_t> modes, int32_t skin) {
  MiniSpaceCfgRecord c;
  std::memset(&c, 0, sizeof c);
  c.apptype = layout;
  int k = 0;
  for (int32_t m : modes) c.pgmode[k++] = m;
  c.minipagebidx = skin;
  return c;
}

// What an item of the page gets besides its texts: the layout, the mode
// and the slot it was written for.
void Shape(ShareMsgRecord& r, int32_t layout, int32_t mode, int32_t slot) {
  // The frame takes an item only when the layout and the tab's mode match and the slot is in range
  // and still free, so these three decide whether a test item shows.
  r.Body.Text.nAppType = layout;
  r.Body.Text.nPageMode = mode;
  r.Body.Text.nItemNo = slot;
}

// Each test gets a started core in a temporary install, the skin and image libraries, and a frame
// on a 276 x 160 form. Data goes into the core through AddMine and AddTheirs and comes back
// through the frame's load methods.
class CardMiniPage : public uitest::Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    install = std::make_unique<zvtest::TempInstall>();
    install->CopyFromBin({"libsqlagent.so"});
    ASSERT_EQ(VekorBigBang(), 1);
    // A failed ASSERT leaves SetUp before this line, and TearDown, which still runs, then does not
    // stop a core that did not start.
    started = true;
    ISkinEngine_InitialMain((install->install() + "no-skin.jpg").c_str());
    lib = std::make_unique<TFormImageLibLite>();
    form = MakeForm(276, 160);
    frame = new TFrameLayoutMiniPage(form);
    // The first contact added, so the tests reach it as index 0.
    ASSERT_TRUE(ILink_AddLinkActRes(9, 0x0A0B0C0D0E0FULL, 1, "朋友", "", 0, 1, ""));
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp; the install goes last because the core ran in it.
    lib.reset();
    ISkinEngine_UninitialMain();
    if (started) VekorCool();
    Toolkit::TearDown();
    install.reset();
  }
  // One of my items on a tab, as the core holds it, then shaped.
  void AddMine(int32_t tab, int32_t number, const char* text, int32_t layout, int32_t mode, int32_t slot) {
    ASSERT_TRUE(IActEnv_AddMyMiniPage(tab, number, text, "", "", 100 + number));
    // The new item is the last of its tab. It is read back first so that shaping changes three
    // fields and keeps the rest as the core filled them.
    const int32_t at = IActEnv_GetMyMiniPageCount(tab) - 1;
    ShareMsgRecord r{};
    ASSERT_TRUE(IActEnv_GetMyMiniPageByIndex(tab, at, &r));
    Shape(r, layout, mode, slot);
    ASSERT_TRUE(IActEnv_SetMyMiniPageByIndex(tab, at, &r));
  }
  // The same for contact 0, through the item's node.
  void AddTheirs(int32_t tab, int32_t number, const char* text, int32_t layout, int32_t mode, int32_t slot) {
    ASSERT_TRUE(ILink_AddLinkMiniPage(0, tab, number, text, "", "", 100 + number));
    const int32_t at = ILink_GetLinkMiniPageCount(0, tab) - 1;
    ShareMsgRecord r{};
    ASSERT_TRUE(ILink_GetLinkMiniPageByIndex(0, tab, at, &r));
    Shape(r, layout, mode, slot);
    int32_t node = 0;
    // A contact's item is written back through its node handle rather than by tab and index.
    ASSERT_TRUE(ILink_GetLinkMiniPageObjectByIndex(0, tab, at, &node));
    IMsgNode_SetShareMsg(&node, &r);
  }

  std::unique_ptr<zvtest::TempInstall> install;
  bool started = false;
  std::unique_ptr<TFormImageLibLite> lib;
  ui::Form* form = nullptr;
  TFrameLayoutMiniPage* frame = nullptr;
};

TEST_F(CardMiniPage, LoadsTheUsersAndAContactsPagesFromTheCore) {
  // Layout 3010 has five tabs, so the sixth mode is not used. Mode 1 on the second tab is a note,
  // which has a single slot.
  MiniSpaceCfgRecord mine = Cfg(3010, {0, 1, 2, 3, 4, 0}, 1300);
  IActEnv_SetMyMiniSpaceCfg(&mine);
  AddMine(0, 1, "我的第一条", 3010, 0, 0);
  AddMine(0, 2, "另一个版式", 1001, 0, 1);
  AddMine(0, 3, "第三格", 3010, 0, 2);
  AddMine(1, 4, "便笺", 3010, 1, 0);
  AddMine(1, 5, "第二格的便笺", 3010, 1, 1);
  // As the core adds them: layout 0, shown by no frame.
  ASSERT_TRUE(IActEnv_AddMyMiniPage(2, 6, "未改", "", "", 5));

  frame->LoadOwnMiniPage(1);
  EXPECT_EQ(frame->LinkIndex, -1);
  EXPECT_EQ(frame->LayoutNumber, 3010);
  EXPECT_EQ(frame->TabCount, 5);
  EXPECT_EQ(frame->SkinNumber, 1300);
  EXPECT_EQ(frame->CurPage, 1);
  // The item written for layout 1001 is passed over, which leaves slots 0 and 2 filled.
  EXPECT_EQ(frame->ItemCount[0], 2);
  EXPECT_STREQ(frame->Item(0, 0).Body.Text.szTitle, "我的第一条");
  EXPECT_STREQ(frame->Item(0, 2).Body.Text.szTitle, "第三格");
  // An empty slot i carries -(i + 1), so slot 1 shows -2.
  EXPECT_EQ(frame->Item(0, 1).Body.Text.nItemNo, -2);
  // The second note asks for slot 1, which a note page does not have.
  EXPECT_EQ(frame->ItemCount[1], 1);
  EXPECT_STREQ(frame->Item(1, 0).Body.Text.szTitle, "便笺");
  EXPECT_EQ(frame->ItemCount[2], 0);

  MiniSpaceCfgRecord theirs = Cfg(1002, {3, 0, 0, 0, 0, 0}, -1);
  ASSERT_TRUE(ILink_SetLinkMiniSpaceCfg(0, &theirs));
  AddTheirs(0, 1, "http 地址", 1002, 3, 4);
  AddTheirs(5, 2, "第六页", 1002, 0, 0);
  // Page 9 is out of range and becomes page 0; the skin of -1 set above becomes the default 1205.
  frame->LoadLinkMiniPage(0, 9);
  EXPECT_EQ(frame->LinkIndex, 0);
  EXPECT_EQ(frame->LayoutNumber, 1002);
  EXPECT_EQ(frame->TabCount, 6);
  EXPECT_EQ(frame->SkinNumber, 1205);
  EXPECT_EQ(frame->CurPage, 0);
  EXPECT_EQ(frame->ItemCount[0], 1);
  EXPECT_STREQ(frame->Item(0, 4).Body.Text.szTitle, "http 地址");
  // The line top kept with the item: 20 * 4 + 13 = 93.
  EXPECT_EQ(frame->Item(0, 4).ui32Reserved[3], 93u);
  EXPECT_EQ(frame->ItemCount[5], 1);
  EXPECT_EQ(frame->ItemCount[1], 0);
}

// The core refuses a contact index it does not have: the page loads as a
// layout outside the tables with nothing from the page loaded before.
TEST_F(CardMiniPage, AContactTheCoreRefusesLoadsAnEmptyFallbackPage) {
  MiniSpaceCfgRecord theirs = Cfg(2001, {1, 1, 1, 1, 1, 1}, 1300);
  ASSERT_TRUE(ILink_SetLinkMiniSpaceCfg(0, &theirs));
  AddTheirs(0, 1, "看得见", 2001, 1, 0);
  // A good load first, so that the refused ones below have a title and a count to clear.
  frame->LoadLinkMiniPage(0, 0);
  ASSERT_EQ(frame->ItemCount[0], 1);
  // Contact 0 is the only one, so 1 and 5 lie past the end. -1 is LinkIndex's value for the user,
  // but loaded as a contact it must be refused too.
  for (int32_t bad : {1, 5, -1, -7}) {
    SCOPED_TRACE(bad);
    frame->LoadLinkMiniPage(bad, 2);
    EXPECT_EQ(frame->LayoutNumber, 1001);
    EXPECT_EQ(frame->TabCount, 4);
    EXPECT_EQ(frame->SkinNumber, 1205);
    EXPECT_EQ(frame->CurPage, 2);
    // The fallback modes are the frame's own; the 1s set for contact 0 must not survive.
    const int32_t fallback[6] = {0, 0, 0, 4, 0, 0};
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(frame->PageMode[k], fallback[k]);
      EXPECT_EQ(frame->ItemCount[k], 0);
      EXPECT_EQ(frame->Item(k, 0).Body.Text.szTitle[0], 0);
    }
  }
}

TEST_F(CardMiniPage, PaintsWithTheImageLibrarysTabsAndStrips) {
  // Skin 4999 has no file here, so the page stays plain 0xFAFAFA, which the last check relies on.
  MiniSpaceCfgRecord mine = Cfg(1003, {0, 0, 0, 0, 0, 0}, 4999);
  IActEnv_SetMyMiniSpaceCfg(&mine);
  AddMine(0, 1, "a", 1003, 0, 0);
  frame->LoadOwnMiniPage(0);
  frame->Invalidate();
  Drain();
  // The tab bar takes the top 20 rows, so y 40 is y 20 of the page, inside the first line (13 to
  // 32).
  MoveTo(form, 100, 20 + 20);
  EXPECT_EQ(frame->HotItem, 0);
  plat::Bitmap shot = display->Screenshot(), current(1, 1), normal(1, 1), middle(1, 1);
  lib->ImageList46x20TabBar.GetBitmap(0, current);
  lib->ImageList46x20TabBar.GetBitmap(2, normal);
  lib->ImageList1x20.GetBitmap(1, middle);
  const int x0 = form->Left(), y0 = form->Top();
  EXPECT_EQ(shot.Pixel(x0 + 40, y0 + 18), current.Pixel(40, 18));
  // The sixth cell is painted in the normal state although layout 1003 has four tabs.
  EXPECT_EQ(shot.Pixel(x0 + 46 * 5 + 40, y0 + 18), normal.Pixel(40, 18));
  // Eight rows into the first line, at an x well right of the short title, so the strip alone can
  // change the colour. The next check probes the second line, which is not hot.
  EXPECT_NE(shot.Pixel(x0 + 200, y0 + 20 + 13 + 8), 0xFAFAFAu);  // the hot strip
  EXPECT_EQ(shot.Pixel(x0 + 200, y0 + 20 + 33 + 8), 0xFAFAFAu);
}

}  // namespace
