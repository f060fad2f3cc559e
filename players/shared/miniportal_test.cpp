/*
 * Sends pointer events at screen points to a bubble with three groups, and calls the frames' paint
 * methods directly on bitmaps. The fixture gives each group four plain rows; tests that need
 * another layout delete those items and add their own, since the nodes own them through raw
 * pointers. The mouse tests then read the flags of nodes and items, the frame positions and the
 * fold flag in the core. The paint tests look for pixels that differ from the list background, and
 * the last one also writes a sheet of the layouts as a picture.
 */
#include "players/shared/miniportal.h"

#include <gtest/gtest.h>

#include <cstring>

#include "corehub/api/actenv_exports.h"
#include "corehub/api/prsn_exports.h"
#include "platform/paint/canvas.h"
#include "platform/paint/picture.h"
#include "players/shared/bubble_fixture.h"
#include "skinkit/skinkit.h"

namespace bubbletest {
namespace {

using plat::gui::PointerAction;
// Has to equal the colour PaintMsgList fills the list with, since RowsBlank takes each other value
// for something drawn.
constexpr uint32_t kBack = 0xF3F0EC;

// The node owns the new item; the returned pointer is for filling the record and ends with the
// item. Layout and record kind are set apart because one layout serves several record kinds: tiles
// (4) appear here with 3, 4 and 5.
TMiniPortalMsgItem* AddItem(TMiniPortalGroupNode* n, int kind, int recordKind) {
  auto* it = new TMiniPortalMsgItem;
  it->kind = kind;
  it->record.nBodyKind = recordKind;
  std::strcpy(it->record.szProvider, "unknown");
  n->items.push_back(it);
  return it;
}

void PutText(ShareMsgRecord& r, size_t offset, const std::string& s) {
  std::memcpy(reinterpret_cast<char*>(&r) + offset, s.c_str(), s.size() + 1);
}
void PutInt(ShareMsgRecord& r, size_t offset, int32_t v) { std::memcpy(reinterpret_cast<char*>(&r) + offset, &v, 4); }

// Rows of a list picture that hold something other than the background.
bool RowsBlank(const plat::Bitmap& b, int from, int to, int left = 0, int right = -1) {
  // A right of -1 means the full width. The from and left edges are included, to and right are
  // not, and true means that each pixel in the area is background.
  if (right < 0) right = b.Width();
  for (int y = from; y < to; ++y)
    for (int x = left; x < right; ++x)
      if (b.Pixel(x, y) != kBack) return false;
  return true;
}

class MiniPortal : public Bubbles {
 protected:
  // The base class makes the bubble and its groups, so it runs before the items are added.
  void SetUp() override {
    Bubbles::SetUp();
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 4; ++k) PutText(AddItem(bubble->groups[size_t(i)], 0, 0)->record, 1304, "标题" + std::to_string(k));
    // Filled as the host does: the bubble holds the capture and passes the
    // mouse to its frames, also below the region it was made with.
    Fill(300, 100, {0, 0, 0, 0});
  }
  TFrameMiniPortal* Frame(int i) { return bubble->frames[size_t(i)]; }
  TMiniPortalGroupNode* Node(int i) { return bubble->groups[size_t(i)]; }
  // Screen point of a frame's point.
  plat::Point On(int frame, int x, int y) {
    // Adds up the current positions, so a point must be taken after the folds that move its frame.
    // A y below 20 falls on the bar, and list row y is reached with 20 + y.
    return {bubble->Left() + Frame(frame)->Left() + x, bubble->Top() + Frame(frame)->Top() + y};
  }
  // The move comes first so that the frame has its enter and hot state before the press. The
  // release may land elsewhere, with no move in between.
  void Press(PointerAction down, PointerAction up, plat::Point at, plat::Point to) {
    Screen(PointerAction::Move, at.x, at.y);
    Screen(down, at.x, at.y);
    Screen(up, to.x, to.y);
  }
};

// The limit holds for each axis alone: (3, 3) is still a click, although the two add up to six.
TEST_F(MiniPortal, BarClicksFoldOnlyForTheLeftButtonWithinThreePixels) {
  struct Case {
    const char* what;
    PointerAction down, up;
    int dx, dy;
    bool folds;
  };
  const Case cases[] = {
      {"left click", PointerAction::LeftDown, PointerAction::LeftUp, 0, 0, true},
      {"three pixels", PointerAction::LeftDown, PointerAction::LeftUp, 3, 3, true},
      {"four pixels", PointerAction::LeftDown, PointerAction::LeftUp, 4, 0, false},
      {"right click", PointerAction::RightDown, PointerAction::RightUp, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts shut, with an item selected in frame 0 by hand, so that the effect of a
    // click in frame 1 on another frame can be seen.
    Node(1)->expanded = 0;
    Node(1)->down = 0;
    Frame(1)->SetHeight(20);
    Node(0)->selected = 1;
    Frame(0)->m_pClickedItem = Node(0)->items[0];
    Node(0)->items[0]->clicked = 1;
    plat::Point p = On(1, 100, 10);
    Press(c.down, c.up, p, {p.x + c.dx, p.y + c.dy});
    EXPECT_EQ(Node(1)->expanded, c.folds ? 1 : 0);
    // The default fullHeight of 120 is the 20-pixel bar plus 100 pixels of list.
    EXPECT_EQ(Frame(1)->Height(), c.folds ? 120 : 20);
    // Looking at dx is enough, as dy is 0 or 3 in the table. The right click counts as a click
    // here: it sets down and clears the other frame, but does not fold.
    const bool clicked = c.dx <= 3;
    EXPECT_EQ(Node(1)->down, clicked ? 1 : 0);
    // A click of either button clears the selection of the other frames.
    EXPECT_EQ(Node(0)->selected, clicked ? 0 : 1);
    EXPECT_EQ(Node(0)->items[0]->clicked, clicked ? 0 : 1);
    EXPECT_EQ(Frame(0)->m_pClickedItem == nullptr, clicked);
    if (c.folds) {
      // A second click, rather than resetting fields, also brings the bubble and the third frame
      // back to their places.
      Press(c.down, c.up, p, p);  // fold it back for the next case
      EXPECT_EQ(Node(1)->expanded, 0);
    }
  }
}

TEST_F(MiniPortal, ExpandingTheMiddleGroupMovesOnlyTheThirdAndGrowsBubbleAndShadow) {
  // Taken before the first click, since each later check is against these values: unfolding adds
  // 120 - 20 = 100 pixels.
  const int firstTop = Frame(0)->Top(), thirdTop = Frame(2)->Top(), height = bubble->Height();
  const plat::Rect shadow = ShadowRect();
  plat::Point p = On(1, 100, 10);
  Press(PointerAction::LeftDown, PointerAction::LeftUp, p, p);
  EXPECT_EQ(Frame(1)->Height(), 120);
  EXPECT_EQ(Frame(0)->Top(), firstTop);
  EXPECT_EQ(Frame(2)->Top(), thirdTop + 100);
  // The node keeps its own copy of the position, which has to move along with the frame.
  EXPECT_EQ(Node(2)->top, thirdTop + 100);
  EXPECT_EQ(bubble->Height(), height + 100);
  // Only the bottom edge of the shadow moves.
  EXPECT_EQ(ShadowRect(), plat::Rect(shadow.left, shadow.top, shadow.right, shadow.bottom + 100));
  EXPECT_EQ(bubble->GetFormStyle(), ui::FormStyle::StayOnTop);
  EXPECT_EQ(IActEnv_GetMyMiniPortalExpanded(1, 11), 1);
  // The neighbouring slot shows that the click stored one group's flag and no other.
  EXPECT_EQ(IActEnv_GetMyMiniPortalExpanded(1, 10), 0);
  // Collapsing restores all of it.
  Press(PointerAction::LeftDown, PointerAction::LeftUp, p, p);
  EXPECT_EQ(Frame(1)->Height(), 20);
  EXPECT_EQ(Frame(2)->Top(), thirdTop);
  EXPECT_EQ(bubble->Height(), height);
  EXPECT_EQ(ShadowRect(), shadow);
  EXPECT_EQ(IActEnv_GetMyMiniPortalExpanded(1, 11), 0);
  // A contact's group goes to the contact's flags: an unknown contact keeps none.
  Frame(1)->m_nContact = 3;
  // With m_nContact no longer negative the group still unfolds on screen, but the signed-in user's
  // own flag must stay 0.
  Press(PointerAction::LeftDown, PointerAction::LeftUp, p, p);
  EXPECT_EQ(Node(1)->expanded, 1);
  EXPECT_FALSE(ILink_GetLinkMiniPortalExpanded(3, 1, 11));
  EXPECT_EQ(IActEnv_GetMyMiniPortalExpanded(1, 11), 0);
}

TEST_F(MiniPortal, ANodeWithoutItsFrameLogsAndLeavesTheFlagAlone) {
  // The frame still knows its node, so the click arrives; it is the missing pointer back from node
  // to frame that stops the fold.
  Node(1)->m_pFrameMiniPortal = nullptr;
  plat::Point p = On(1, 100, 10);
  Press(PointerAction::LeftDown, PointerAction::LeftUp, p, p);
  EXPECT_EQ(Node(1)->expanded, 0);
  EXPECT_EQ(IActEnv_GetMyMiniPortalExpanded(1, 11), 0);
  EXPECT_EQ(Frame(1)->Height(), 20);
  // Set by hand, because the refused click left it at 0 and the next click must take the
  // collapsing path.
  Node(1)->expanded = 1;
  Press(PointerAction::LeftDown, PointerAction::LeftUp, p, p);
  EXPECT_EQ(Node(1)->expanded, 1);
  // The whole log is compared, so each refused click writes exactly one line, in this order.
  EXPECT_EQ(install->LogLines(),
            (std::vector<std::string>{
                "TFrameMiniPortal::ExpandGroup() error: m_pGroupNode->m_pFrameMiniPortal == NULL",
                "TFrameMiniPortal::CollapseGroup() error: m_pGroupNode->m_pFrameMiniPortal == NULL"}));
}

TEST_F(MiniPortal, AFrameWithoutANodePaintsNothingAndIgnoresTheMouse) {
  TMiniPortalGroupNode* n = Node(1);
  Frame(1)->m_pGroupNode = nullptr;
  plat::Point p = On(1, 100, 10);
  Press(PointerAction::LeftDown, PointerAction::LeftUp, p, p);
  EXPECT_EQ(Frame(1)->Height(), 20);
  plat::Bitmap list(276, 100);
  // A colour unlike the list background, so that even a bare background fill would show.
  list.Fill(0x123456);
  Frame(1)->PaintMsgList(list);
  EXPECT_EQ(list.Pixel(50, 50), 0x123456u);
  // Put back before the fixture takes the bubble down.
  Frame(1)->m_pGroupNode = n;
}

TEST_F(MiniPortal, TilesStartAtTheUpperRightAndAClickClearsTheOtherFrames) {
  TMiniPortalGroupNode* n = Node(2);
  // Done before the first mouse event, because afterwards the frame may point to one of these
  // items as hot or clicked.
  for (auto* it : n->items) delete it;
  n->items.clear();
  for (int i = 0; i < 4; ++i) AddItem(n, 4, 4);
  struct Case {
    int x, y, item;
  };
  // The points sit on the borders of the 138 x 50 tiles. The left column adds 1 and the lower row
  // adds 2, so (137, 99) is item 3 and (138, 49) item 0, while y = 100 is already outside.
  const Case cases[] = {{200, 10, 0}, {10, 10, 1}, {200, 60, 2}, {137, 99, 3}, {138, 49, 0}, {10, 100, -1}};
  for (const Case& c : cases) {
    TMiniPortalMsgItem* want = c.item < 0 ? nullptr : n->items[size_t(c.item)];
    EXPECT_EQ(Frame(2)->ItemAt(c.x, c.y), want) << c.x << "," << c.y;
  }
  // Open both frames, select an item in the first, then click a tile of the third.
  for (int f : {0, 2}) {
    // Computed inside the loop because opening frame 0 pushes frame 2 down by 100 pixels.
    plat::Point p = On(f, 100, 10);
    Press(PointerAction::LeftDown, PointerAction::LeftUp, p, p);
  }
  // Rows are 24 pixels high, so y = 30 falls into row 30 / 24 = 1.
  plat::Point row = On(0, 50, 20 + 30);  // row 1 of the first frame
  Press(PointerAction::LeftDown, PointerAction::LeftUp, row, row);
  ASSERT_EQ(Frame(0)->m_pClickedItem, Node(0)->items[1]);
  EXPECT_EQ(Node(0)->selected, 1);
  plat::Point tile = On(2, 200, 20 + 10);
  Press(PointerAction::LeftDown, PointerAction::LeftUp, tile, tile);
  EXPECT_EQ(Frame(2)->m_pClickedItem, n->items[0]);
  EXPECT_EQ(n->items[0]->clicked, 1);
  EXPECT_EQ(n->selected, 1);
  EXPECT_EQ(Node(0)->selected, 0);
  EXPECT_EQ(Node(0)->items[1]->clicked, 0);
  EXPECT_EQ(Node(0)->items[1]->hot, 0);
  EXPECT_EQ(Frame(0)->m_pClickedItem, nullptr);
  EXPECT_EQ(Frame(0)->m_pHotItem, nullptr);
  // Hot tracking follows the pointer and leaving the list clears it.
  plat::Point other = On(2, 10, 20 + 60);
  // List point (10, 60) is the lower left tile, item 3.
  Screen(PointerAction::Move, other.x, other.y);
  EXPECT_EQ(Frame(2)->m_pHotItem, n->items[3]);
  EXPECT_EQ(n->items[3]->hot, 1);
  EXPECT_EQ(n->items[0]->hot, 0);
  plat::Point bar = On(2, 10, 5);
  // Going up to y = 5 leaves the list and enters the bar, so the highlight passes from the item to
  // the node.
  Screen(PointerAction::Move, bar.x, bar.y);
  EXPECT_EQ(Frame(2)->m_pHotItem, nullptr);
  EXPECT_EQ(n->items[3]->hot, 0);
  EXPECT_EQ(n->hot, 1);
}

TEST_F(MiniPortal, ListLayoutsStartAtAValidItemAndLeaveTheRestOfTheList) {
  TMiniPortalGroupNode* n = Node(0);
  for (auto* it : n->items) delete it;
  n->items.clear();
  for (int i = 0; i < 5; ++i) PutText(AddItem(n, 0, 0)->record, 1304, "第" + std::to_string(i) + "行的标题");
  PutText(n->items[0]->record, 1304, "第零行的一个很长很长很长很长很长很长很长很长很长的标题");
  // Past the end of the five items; painting has to bring it back to 0 by itself.
  n->firstItem = 7;
  plat::Bitmap list(276, 100);
  Frame(0)->PaintMsgList(list);
  EXPECT_EQ(n->firstItem, 0);
  // Column 31 is where the row text begins, right of the icon's place at columns 9 to 24.
  EXPECT_FALSE(RowsBlank(list, 4, 20, 31, 276));  // item 0's text
  // Three rows: the rest stays the background.
  for (int i = 0; i < 2; ++i) {
    delete n->items.back();
    n->items.pop_back();
  }
  Frame(0)->PaintMsgList(list);
  // Three rows of 24 pixels end at y = 72: the third must show and nothing may follow it.
  EXPECT_FALSE(RowsBlank(list, 48, 72));
  EXPECT_TRUE(RowsBlank(list, 72, 100));
  // The long title is cut with dots to the list width - 34.
  plat::Canvas c(list);
  c.font = Frame(0)->PaintBoxMsgList->Font();
  int last = 0;
  // Columns are scanned from left to right, so last ends as the rightmost drawn column of the
  // first row.
  for (int x = 0; x < 276; ++x)
    for (int y = 4; y < 20; ++y)
      if (list.Pixel(x, y) != kBack) last = x;
  // The text starts at 31 and may take 276 - 34 = 242 pixels, which gives 273.
  EXPECT_LE(last, 31 + 276 - 34);
  // Layout kind 10 draws nothing at all.
  n->items[0]->kind = 10;
  // Only item 0 was changed to kind 10, yet the other items are not drawn either and the
  // background fill is left out.
  plat::Bitmap untouched(276, 100);
  untouched.Fill(0x123456);
  Frame(0)->PaintMsgList(untouched);
  EXPECT_EQ(untouched.Pixel(100, 50), 0x123456u);
}

TEST_F(MiniPortal, ARankListWithoutItsFirstPageShowsEntriesSixToTen) {
  TMiniPortalGroupNode* n = Node(0);
  for (auto* it : n->items) delete it;
  n->items.clear();
  // One item carries all ten entries. The number at offset 132 takes the last four bytes of each
  // 136-byte entry.
  TMiniPortalMsgItem* it = AddItem(n, 6, 1);
  for (int i = 0; i < 10; ++i) {
    PutText(it->record, 1728 + 136 * size_t(i), "电影" + std::to_string(i + 1));
    PutText(it->record, 1728 + 136 * size_t(i) + 65, "好看");
    PutInt(it->record, 1728 + 136 * size_t(i) + 132, 65 + i);
  }
  plat::Bitmap list(276, 100);
  n->rankPage = nullptr;
  Frame(0)->PaintMsgList(list);
  // Rows at y = 21 i - 75 for i = 5..9: 30, 51, 72, 93; nothing in the first half's place.
  EXPECT_TRUE(RowsBlank(list, 0, 28, 0, 240));
  EXPECT_FALSE(RowsBlank(list, 30, 44, 9, 60));
  // The first row is numbered "6.": as wide as that text measured in bold.
  plat::Canvas c(list);
  c.font = Frame(0)->PaintBoxMsgList->Font();
  // The title is measured in bold and the remark in normal weight, so the flag is switched off
  // again before the second measurement.
  c.font.bold = true;
  int titleWidth = c.TextWidth("6.电影6");
  c.font.bold = false;
  // The title starts at x = 9, which leaves a gap of 12 pixels: a title 60 wide ends at 69 and its
  // remark starts at 81. The blank check stays one pixel clear of both.
  int remarkAt = titleWidth + 21;
  EXPECT_TRUE(RowsBlank(list, 30, 44, 9 + titleWidth + 1, remarkAt - 1));
  EXPECT_FALSE(RowsBlank(list, 30, 44, remarkAt, remarkAt + c.TextWidth("好看")));
  // With the page pointer the first entry heads the list.
  n->rankPage = n;
  Frame(0)->PaintMsgList(list);
  EXPECT_FALSE(RowsBlank(list, 6, 20, 54, 160));
}

TEST_F(MiniPortal, AProviderIconIsDrawnWholeAndAnUnknownPortalHasNone) {
  TMiniPortalGroupNode* n = Node(0);
  for (auto* it : n->items) delete it;
  n->items.clear();
  n->firstItem = 0;
  // A portal tile: the provider's 32 x 32 icon at (7, 7) of the first tile,
  // which stands at x 138.
  std::strcpy(AddItem(n, 4, 4)->record.szProvider, "weibo.com");
  plat::Bitmap list(276, 100);
  list.Fill(kBack);
  Frame(0)->PaintMsgList(list);
  // The expected icon comes from the skin library itself. It is copied out of the handle's bitmap
  // before the handle is destroyed.
  const plat::BitmapHandle h = plat::CreateBitmap(32, 32);
  ASSERT_NE(ISkinEngine_GetProviderBitmap32x32(h, "weibo.com"), 0);
  const plat::Bitmap icon = *plat::FindBitmap(h);
  plat::DestroyBitmap(h);
  int differ = 0;
  // Counts differing pixels with the top byte masked off, so only the colours matter. Zero over
  // all 1024 means the icon was neither scaled nor shifted nor cut.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) differ += (list.Pixel(138 + 7 + x, 7 + y) & 0xFFFFFF) != (icon.Pixel(x, y) & 0xFFFFFF);
  EXPECT_EQ(differ, 0);
  // A microblog row of a portal the core does not know: no icon, no square.
  for (auto* it : n->items) delete it;
  n->items.clear();
  TMiniPortalMsgItem* row = AddItem(n, 0, 2);
  // An id that matches no portal in the core, so the lookup finds no icon.
  std::memset(row->record.abPtScID, 0x5A, sizeof row->record.abPtScID);
  PutText(row->record, 1296, "一条微博");
  list.Fill(kBack);
  Frame(0)->PaintMsgList(list);
  // The icon's 16 x 16 place stays background, while the text still starts at column 31 and does
  // not move into the gap.
  EXPECT_TRUE(RowsBlank(list, 3, 19, 9, 25));
  EXPECT_FALSE(RowsBlank(list, 4, 20, 31, 276));
}

TEST_F(MiniPortal, LayoutsPicture) {
  // Every layout and record kind, bars hot and cold, open and shut.
  struct Lay {
    // sub has two uses: with layout 6 a nonzero value shows the first half of the rank list, and
    // with record kind 5 it is the number stored at offset 1304.
    int kind, recordKind, sub;
  };
  const Lay lays[] = {{0, 0, 0}, {0, 2, 0}, {4, 3, 0}, {4, 4, 0}, {4, 5, 1}, {5, 3, 0},
                      {5, 5, 1}, {6, 1, 0}, {6, 1, 1}, {8, 6, 0}, {8, 5, 2}, {9, 7, 0}};
  const int cols = 3;
  // Rounds the rows up: 12 layouts in 3 columns need (12 + 2) / 3 = 4 rows, so the sheet is 868 x
  // 530.
  plat::Bitmap sheet(cols * 286 + 10, int((std::size(lays) + cols - 1) / cols) * 130 + 10);
  sheet.Fill(0xFFFFFF);
  plat::Canvas out(sheet);
  TMiniPortalGroupNode* n = Node(0);
  int k = 0;
  for (const Lay& l : lays) {
    for (auto* it : n->items) delete it;
    n->items.clear();
    n->firstItem = 0;
    n->rankPage = l.kind == 6 && l.sub ? n : nullptr;
    for (int i = 0; i < (l.kind == 0 ? 5 : l.kind == 4 ? 4 : 1); ++i) {
      TMiniPortalMsgItem* it = AddItem(n, l.kind, l.recordKind);
      ShareMsgRecord& r = it->record;
      // Fields of other kinds overlap: each record gets its own.
      if (l.recordKind == 0 || l.recordKind == 4)
        PutText(r, 1816, l.recordKind == 0 ? "http://example.com/" : "门户标题");
      if (l.recordKind == 0) PutText(r, 1304, "一条链接的标题 " + std::to_string(i));
      if (l.recordKind == 2 || l.recordKind == 7)
        PutText(r, 1296, l.recordKind == 7 ? "订阅的标题" : "微博消息的正文 " + std::to_string(i));
      // The texts from here on go into each record. The blocks for kinds 1, 6 and 7 must follow
      // them, since they write over some of the same bytes: the kind 6 text at 1874 runs across
      // 1881.
      PutText(r, 1881, "第二行");
      if (l.recordKind == 5) PutText(r, 1820, "视频名字");
      PutText(r, 2237, "动作");
      PutText(r, 2270, "一段很长的介绍，写满两行为止，看看是否会换行显示出来。");
      PutText(r, 2456, "电影名字");
      PutInt(r, 2712, 1300000000);
      PutInt(r, 2656, 1300000000);
      PutText(r, 2716, "大陆");
      PutText(r, 2660, "香港");
      PutText(r, 2749, "剧情");
      PutText(r, 2912, "演员甲 演员乙");
      PutText(r, 2758, "演员丙");
      PutInt(r, 3044, 83);
      if (l.recordKind == 1)
        for (int e = 0; e < 10; ++e) {
          PutText(r, 1728 + 136 * size_t(e), "榜单" + std::to_string(e + 1));
          PutText(r, 1728 + 136 * size_t(e) + 65, "备注");
          PutInt(r, 1728 + 136 * size_t(e) + 132, 90 - e);
        }
      if (l.recordKind == 1) PutText(r, 1661, "第一名的第二行");
      if (l.recordKind == 6) {
        PutText(r, 1552, "北京");
        PutText(r, 1874, "超值团购：双人套餐只要九十九元，还送饮料一份");
        PutInt(r, 2400, 321);
        PutInt(r, 2404, 1300000000);
      }
      if (l.recordKind == 7)
        PutText(r, 1808, "这是订阅条目的正文，它足够长，可以分成三行显示，最后一行在宽度处截断而不加点。");
    }
    // Limited to kind 5 because the title of a kind 0 record starts at the same offset.
    if (l.recordKind == 5)
      for (auto* it : n->items) PutInt(it->record, 1304, l.sub);
    // Four layouts in a row run through the bar states: k = 0 cold and shut, 1 hot and shut, 2
    // cold and open, 3 hot and open.
    n->hot = k % 2;
    n->expanded = (k / 2) % 2;
    plat::Bitmap bar(276, 20), list(276, 100);
    Frame(0)->PaintGroupBar(bar);
    list.Fill(kBack);
    Frame(0)->PaintMsgList(list);
    // Cells are 286 x 130 with a margin of 5: k = 4 goes to column 1, row 1, at (291, 135).
    int x = 5 + (k % cols) * 286, y = 5 + (k / cols) * 130;
    out.Draw(x, y, bar);
    out.Draw(x, y + 20, list);
    // Asks only that something was drawn; how the layouts look is left to the picture, and k names
    // the one that stayed empty.
    EXPECT_FALSE(RowsBlank(list, 0, 100)) << k;
    ++k;
  }
  ASSERT_TRUE(plat::WritePng(sheet, zvtest::PicturePath("miniportal-layouts.png")));
}

}  // namespace
}  // namespace bubbletest
