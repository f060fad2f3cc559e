// The right column's show and mini page frames driven by the hall's
// handlers: slots written by the host's side into the real ring, the
// pointer injected on the headless desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bitmap_fixture.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/paint/picture.h"
#include "socialhall/snsframes_fixture.h"

namespace hall {
namespace {

using minipagetest::MakeItem;

// Within what a JPEG of one colour decodes to.
bool Near(uint32_t a, uint32_t b) { return !minipagetest::Far(a, b, 6); }

// Fixture for the show pictures. A test writes numbered one-colour files with WriteShow and has
// the host send a mini space whose show number picks one; the colour found in the frame's picture
// then tells which file was loaded.
class SnsShow : public SnsFrames {
 protected:
  // The same 140 by 226 as the picture control. JPEG does not keep a colour exactly, so the tests
  // compare with Near rather than for equality.
  void WriteShow(int32_t number, uint32_t colour) {
    ASSERT_TRUE(plat::CreateFolders(install.install() + "GlobalShow/"));
    ASSERT_TRUE(plat::WriteFile(install.install() + "GlobalShow/" + std::to_string(number) + ".jpg",
                                bmtest::MakeJpeg(140, 226, colour)));
  }
};

TEST_F(SnsShow, EachPictureComesFromItsNumbersFileAndAMissingFileKeepsIt) {
  const uint32_t red = plat::Rgb(220, 30, 40), blue = plat::Rgb(30, 60, 210);
  WriteShow(0, red);
  WriteShow(1000, blue);
  Host(SpaceSlot(SNSMSG_MY_MINI_SPACE, SpaceCfg(1001, {}, 0, 0)));
  // The size is asserted before a pixel is read, so that a picture which failed to load ends the
  // test instead of being read outside its bounds.
  ASSERT_EQ(show->ImageMyShow->Picture.Width(), 140);
  ASSERT_EQ(show->ImageMyShow->Picture.Height(), 226);
  EXPECT_TRUE(Near(show->ImageMyShow->Picture.Pixel(70, 113), red));
  Host(SpaceSlot(SNSMSG_PEER_MINI_SPACE, SpaceCfg(1001, {}, 0, 1000)));
  EXPECT_TRUE(Near(show->ImageLinkShow->Picture.Pixel(70, 113), blue));
  EXPECT_TRUE(Near(show->ImageMyShow->Picture.Pixel(70, 113), red));

  // Held as copies, since the frame's own pictures are the thing that might change. No file exists
  // for 77 or for -1, and both sides must keep what they had.
  const plat::Bitmap mine = show->ImageMyShow->Picture, theirs = show->ImageLinkShow->Picture;
  Host(SpaceSlot(SNSMSG_MY_MINI_SPACE, SpaceCfg(1001, {}, 0, 77)));
  Host(SpaceSlot(SNSMSG_PEER_MINI_SPACE, SpaceCfg(1001, {}, 0, -1)));
  EXPECT_TRUE(SameRows(show->ImageMyShow->Picture, mine));
  EXPECT_TRUE(SameRows(show->ImageLinkShow->Picture, theirs));

  // Nor does a bitmap that cannot be made.
  WriteShow(5, plat::Rgb(20, 200, 20));
  // File 5 exists, unlike 77, so here the lost bitmap is the one reason for the old picture to
  // stay. The hook is taken away again before fail goes out of scope.
  zvtest::FailNthBitmap fail(1);
  plat::SetBitmapFaults(&fail);
  Host(SpaceSlot(SNSMSG_MY_MINI_SPACE, SpaceCfg(1001, {}, 0, 5)));
  plat::SetBitmapFaults(nullptr);
  EXPECT_TRUE(SameRows(show->ImageMyShow->Picture, mine));

  Drain();
  const plat::Bitmap shot = display->Screenshot();
  // Desktop position built up from the form, the frame at 7, the picture at 2 within it and 70
  // into the picture. The peer's picture is above and mine below, both still showing the first
  // files after the failed loads.
  EXPECT_TRUE(Near(shot.Pixel(form->Left() + 7 + 2 + 70, form->Top() + 2 + 100), blue));
  EXPECT_TRUE(Near(shot.Pixel(form->Left() + 7 + 2 + 70, form->Top() + 259 + 100), red));
}

// The picture keeps 7 pixels free below it. At 600 it has its full 226 and starts at 600 - 7 - 226
// = 367; once its top has reached 260 it stays there and the height gives way, so 338 leaves 338 -
// 7 - 260 = 71.
TEST_F(SnsShow, MyPictureFollowsTheFramesHeight) {
  const struct {
    int height, top, pictureHeight;
  } cases[] = {{492, 260, 225}, {493, 260, 226}, {600, 367, 226}, {338, 260, 71}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    show->SetBounds(7, 0, 145, c.height);
    EXPECT_EQ(show->ImageMyShow->Top(), c.top);
    EXPECT_EQ(show->ImageMyShow->Height(), c.pictureHeight);
    EXPECT_EQ(show->ImageMyShow->Left(), 2);
    EXPECT_EQ(show->ImageMyShow->Width(), 140);
  }
}

TEST_F(SnsShow, AClickOnMyPictureAsksTheHostOnceWithTheIdsOfTheMessageBefore) {
  // Sent first because the click's request carries the ids of the message before it, and this one
  // names bob. Clear then drops it from the record, so the counts below start at the click.
  ASSERT_TRUE(hallForm->SendSnsMsg(SNSMSG_LINK_NAME_CLICK, 1, kBob, nullptr, 0));
  Drain();
  Clear();
  const plat::Point p = At(*show->ImageMyShow, 70, 100);
  MoveTo(form, p.x, p.y);
  Down(form, p.x, p.y);
  Up(form, p.x, p.y);
  Drain();
  ASSERT_EQ(SentCodes(), std::vector<int32_t>{SNSMSG_MY_SHOW_CLICK});
  EXPECT_EQ(sent[0].ZVID(), kBob);
  EXPECT_EQ(posts, 1);
  // The peer's picture asks nothing.
  const plat::Point q = At(*show->ImageLinkShow, 70, 100);
  Down(form, q.x, q.y);
  Up(form, q.x, q.y);
  Drain();
  EXPECT_EQ(sent.size(), 1u);
}

// Carol has no chat window. Bob's picture and layout are set first, so that a change meant for her
// but applied to his window would be noticed.
TEST_F(SnsShow, APeerWithoutAWindowChangesNoFrame) {
  WriteShow(1000, plat::Rgb(30, 60, 210));
  Host(SpaceSlot(SNSMSG_PEER_MINI_SPACE, SpaceCfg(1002, {}, 0, 1000)));
  ASSERT_EQ(Theirs().LayoutNumber, 1002);
  const plat::Bitmap theirs = show->ImageLinkShow->Picture;

  Host(SpaceSlot(SNSMSG_PEER_MINI_SPACE, SpaceCfg(3010, {}, 0, 0), kCarol));
  EXPECT_TRUE(SameRows(show->ImageLinkShow->Picture, theirs));
  EXPECT_EQ(Theirs().LayoutNumber, 1002);

  // The handler alone leaves no trace, so PaintLinkShow is called directly for her. Its message is
  // read from stderr, and the picture must be kept here too.
  testing::internal::CaptureStderr();
  show->PaintLinkShow(1, kCarol);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find(plat::GbkToUtf8("错误: 内部故障：无法显示对方的 [我型我秀]。")), std::string::npos) << told;
  EXPECT_TRUE(SameRows(show->ImageLinkShow->Picture, theirs));
}

// Adds nothing to the fixture; it gives the mini page tests a group name of their own.
class SnsMiniPage : public SnsFrames {};

// An item is loaded when its layout and its mode match those of the page it is for. On page 0, in
// mode 0 of layout 3010, the item of layout 1001 and the one of mode 2 are left out, so the count
// is 1 and the second cell keeps the -2 of an empty one.
TEST_F(SnsMiniPage, PagesLoadFromTheHallsAndTheWindowsCopies) {
  Host(SpaceSlot(SNSMSG_MY_MINI_SPACE, SpaceCfg(3010, {0, 1, 2, 3, 4, 0}, 1300)));
  Host(ItemSlot(SNSMSG_MY_MINI_PAGE_ITEM, 0, MakeItem(3010, 0, 0, "我的第一条")));
  Host(ItemSlot(SNSMSG_MY_MINI_PAGE_ITEM, 0, MakeItem(1001, 0, 1, "另一个版式")));
  Host(ItemSlot(SNSMSG_MY_MINI_PAGE_ITEM, 0, MakeItem(3010, 2, 2, "另一种页")));
  Host(ItemSlot(SNSMSG_MY_MINI_PAGE_ITEM, 1, MakeItem(3010, 1, 0, "便笺")));
  Host(ItemSlot(SNSMSG_MY_MINI_PAGE_ITEM, 1, MakeItem(3010, 1, 1, "第二格的便笺")));
  EXPECT_EQ(Mine().OwnerServiceClass, 3);
  EXPECT_EQ(Mine().OwnerZVID, 5u);
  EXPECT_EQ(Mine().LayoutNumber, 3010);
  EXPECT_EQ(Mine().TabCount, 5);
  EXPECT_EQ(Mine().SkinNumber, 1300);
  EXPECT_EQ(Mine().ItemCount[0], 1);
  EXPECT_STREQ(Mine().Item(0, 0).Body.Text.szTitle, "我的第一条");
  EXPECT_EQ(Mine().Item(0, 1).Body.Text.nItemNo, -2);
  // Two items were sent for this page, both of its layout and mode, yet the one for the second
  // cell is not taken: a page in mode 1 has a single note.
  EXPECT_EQ(Mine().ItemCount[1], 1);
  EXPECT_STREQ(Mine().Item(1, 0).Body.Text.szTitle, "便笺");

  // A skin of -1 is replaced, here by 1205 for layout 1002. The first page then holds one item in
  // cell 4 with the cells before it empty, so ItemCount is the number of items and not the highest
  // cell.
  Host(SpaceSlot(SNSMSG_PEER_MINI_SPACE, SpaceCfg(1002, {3, 0, 0, 0, 0, 0}, -1)));
  Host(ItemSlot(SNSMSG_PEER_MINI_PAGE_ITEM, 0, MakeItem(1002, 3, 4, "http 地址")));
  Host(ItemSlot(SNSMSG_PEER_MINI_PAGE_ITEM, 5, MakeItem(1002, 0, 0, "第六页")));
  EXPECT_EQ(Theirs().OwnerServiceClass, 1);
  EXPECT_EQ(Theirs().OwnerZVID, kBob);
  EXPECT_EQ(Theirs().LayoutNumber, 1002);
  EXPECT_EQ(Theirs().SkinNumber, 1205);
  EXPECT_EQ(Theirs().ItemCount[0], 1);
  EXPECT_STREQ(Theirs().Item(0, 4).Body.Text.szTitle, "http 地址");
  EXPECT_EQ(Theirs().ItemCount[5], 1);
  // Neither page took the other's.
  EXPECT_EQ(Mine().LayoutNumber, 3010);
  EXPECT_EQ(Mine().ItemCount[0], 1);

  pages->Invalidate();  // a load leaves the repaint to the holder
  Drain();
  ASSERT_TRUE(plat::WritePng(display->Screenshot(), zvtest::PicturePath("sns-frames.png")));
}

// The modes sent are all 2 for me and all 1 for the peer, so finding the fallback in the hall's
// copy and in the window's shows that both were written over, and that it is not just the page
// that uses it.
TEST_F(SnsMiniPage, ALayoutOutsideTheTablesWritesTheFallbackModesIntoTheCopyItCameFrom) {
  const int32_t fallback[6] = {0, 0, 0, 4, 0, 0};
  for (int32_t layout : {0, 4242, -1}) {
    SCOPED_TRACE(layout);
    Host(SpaceSlot(SNSMSG_MY_MINI_SPACE, SpaceCfg(layout, {2, 2, 2, 2, 2, 2}, 0)));
    Host(SpaceSlot(SNSMSG_PEER_MINI_SPACE, SpaceCfg(layout, {1, 1, 1, 1, 1, 1}, 0)));
    MiniSpaceCfgRecord mine;
    // The hall keeps my mini space as raw bytes, so it is copied into a record to read the modes;
    // the window's model already holds one.
    std::memcpy(&mine, hallForm->m_MyMiniSpace, sizeof mine);
    const MiniSpaceCfgRecord& theirs = window->Model().peerMiniSpace;
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(mine.pgmode[k], fallback[k]);
      EXPECT_EQ(theirs.pgmode[k], fallback[k]);
      EXPECT_EQ(Mine().PageMode[k], fallback[k]);
      EXPECT_EQ(Theirs().PageMode[k], fallback[k]);
    }
    EXPECT_EQ(Mine().LayoutNumber, 1001);
    EXPECT_EQ(Theirs().TabCount, 4);
  }
  // A layout of the tables leaves its modes as they came.
  Host(SpaceSlot(SNSMSG_MY_MINI_SPACE, SpaceCfg(1002, {2, 2, 2, 2, 2, 2}, 0)));
  MiniSpaceCfgRecord kept;
  std::memcpy(&kept, hallForm->m_MyMiniSpace, sizeof kept);
  // The fallback has 4 at this place, so the 2 that was sent shows that a known layout does not
  // trigger the overwriting.
  EXPECT_EQ(kept.pgmode[3], 2);
}

// Both calls for carol are made directly, past the handler. Loading tells on stderr and reloading
// the items simply returns, and in both cases bob's page must keep its layout and its item.
TEST_F(SnsMiniPage, WithoutThePeersWindowABoxTellsAndThePageStays) {
  Host(SpaceSlot(SNSMSG_PEER_MINI_SPACE, SpaceCfg(1002, {0, 0, 0, 0, 0, 0}, 0)));
  Host(ItemSlot(SNSMSG_PEER_MINI_PAGE_ITEM, 0, MakeItem(1002, 0, 0, "bob 的")));
  ASSERT_EQ(Theirs().ItemCount[0], 1);
  testing::internal::CaptureStderr();
  Theirs().LoadLinkMiniPage(1, 0, kCarol);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find(plat::GbkToUtf8("错误: 内部故障，无法显示对方的迷你页。")), std::string::npos) << told;
  EXPECT_EQ(Theirs().LayoutNumber, 1002);
  EXPECT_EQ(Theirs().ItemCount[0], 1);
  EXPECT_STREQ(Theirs().Item(0, 0).Body.Text.szTitle, "bob 的");
  Theirs().ReloadLinkItems(1, kCarol);
  EXPECT_EQ(Theirs().ItemCount[0], 1);
}

TEST_F(SnsMiniPage, ATabPressedOnMyPageIsKeptByTheHallAndOnThePeersIsNot) {
  Host(SpaceSlot(SNSMSG_MY_MINI_SPACE, SpaceCfg(1002, {}, 0)));
  Host(SpaceSlot(SNSMSG_PEER_MINI_SPACE, SpaceCfg(1002, {}, 0)));
  Drain();
  // Tabs are 46 wide, so 46 * 2 + 20 = 112 lies inside the third one, whose index is 2. The peer's
  // press below falls in the tab with index 4 in the same way.
  const plat::Point mine = At(*Mine().PaintBoxTabBar, 46 * 2 + 20, 10);
  Down(form, mine.x, mine.y);
  Up(form, mine.x, mine.y);
  Drain();
  EXPECT_EQ(Mine().CurPage, 2);
  EXPECT_EQ(hallForm->m_nMyMiniPageTab, 2);
  const plat::Point theirs = At(*Theirs().PaintBoxTabBar, 46 * 4 + 20, 10);
  Down(form, theirs.x, theirs.y);
  Up(form, theirs.x, theirs.y);
  Drain();
  EXPECT_EQ(Theirs().CurPage, 4);
  // Still my page's 2 after the peer's page went to 4: a press there must not write the hall's
  // field, which belongs to my page.
  EXPECT_EQ(hallForm->m_nMyMiniPageTab, 2);
}

// The frames leave what lies under their paint boxes to whoever paints
// those; only the panels fill their colour.
TEST_F(SnsFrames, NoFrameErasesItsBackground) {
  Drain();
  const plat::Bitmap shot = display->Screenshot();
  // Takes a point inside a control to its place on the desktop, adding the form's position because
  // the screenshot covers the whole desktop.
  auto pixel = [&](ui::Control& c, int x, int y) {
    const plat::Point p = At(c, x, y);
    return shot.Pixel(form->Left() + p.x, form->Top() + p.y);
  };
  // These points lie on the frames themselves, outside the panels, so the form's colour must show
  // through; the points read on the panels have to show the panel's own.
  EXPECT_EQ(pixel(*show, 1, 250), kFormColour);
  EXPECT_EQ(pixel(*show->PanelTop, 143, 240), plat::Rgb(230, 234, 237));
  EXPECT_EQ(pixel(*pages, 1, 5), kFormColour);
  EXPECT_EQ(pixel(*pages->PanelBottom, 280, 100), plat::Rgb(195, 211, 230));
}

}  // namespace
}  // namespace hall
