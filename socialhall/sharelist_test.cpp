// The share-message list on a form of its own on the headless desktop, the
// hall linked to a host's side that records what it is sent: layout and the
// scroll bar, the hover and click rules with the pointer injected, the
// requests, and the pictures against ImageMagick's own crop and resize of
// the same files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/fixedtext.h"
#include "common/imagelib/imagelib.h"
#include "common/pictures/pictures.h"
#include "common/platformlink.h"
#include "platform/bitmap_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paint/picture.h"
#include "platform/ui/ui_fixture.h"
#include "socialhall/hall.h"
#include "socialhall/hall_fixture.h"
#include "socialhall/hallmsgs.h"
#include "socialhall/shareitems.h"
#include "socialhall/sharelist.h"
#include "tests/support/testing.h"

namespace hall {
namespace {

namespace gui = plat::gui;

// The account the tests run as. SetUp puts it in m_MyZVID[0], and the Image and CustomFace folders
// the tests fill are named after it, so changing one without the other leaves the pictures
// unfound.
constexpr int32_t kOwnId = 70001;
constexpr int32_t kMid2010 = 1276560000;
// Stands both for a picture's name in a record and for the file name on disk. The tests copy 32
// characters without the terminator, which works because Add zeroes the record first.
const char kHex[] = "0123456789abcdef0123456789abcdef";

// Fixture with a list frame on its own form, reading the nodes in items. A test fills items
// through Add, calls Relayout to bring the frame up to date, then drives it with Pointer, Click or
// Bar and checks the frame's state, the slots in sent or the pixels. Coordinates are those of the
// list box or of the bar, and the helpers turn them into desktop ones.
class ShareList : public HallLink {
 protected:
  // The base comes first because it provides hallForm. The image library exists before Build makes
  // and paints the frame.
  void SetUp() override {
    HallLink::SetUp();
    hallForm->m_MyZVID[0] = kOwnId;
    imageLib = std::make_unique<TFormImageLibLite>();
    Build(kWidth, kHeight);
  }
  // The form goes before the nodes, since the frame on it still refers to items.
  // FailInnerControl(0) takes back the count that the inner-control test sets, so that it does not
  // carry over into the next test.
  void TearDown() override {
    delete form;
    form = nullptr;
    items.Clear();
    imageLib.reset();
    FailInnerControl(0);
    HallLink::TearDown();
  }
  // Replaces the form and the frame on it, so a frame or control pointer taken earlier is dead
  // afterwards. The nodes in items are left alone. The first call deletes a null form, which does
  // nothing.
  void Build(int width, int height, int top = 100) {
    delete form;
    form = new ui::Form();
    form->SetBounds(100, top, width, height);
    form->SetClientSize(width, height);
    frame = new TFrameSimpleMsgList(form);
    frame->SetBounds(0, 0, width, height);
    frame->InitialList(&items);
    frame->FrameResize();
    form->Show();
    Drain();
  }
  // An item as the hall stores it: the head words as they came (neither 0
  // nor 1), its top and height laid out by the hall.
  TZvShareMsgNode* Add(int32_t kind, const std::function<void(ShareMsgRecord&)>& fill = {}) {
    // Zeroing the whole record leaves the texts empty and the numbers 0, so a test's fill needs to
    // set just the fields it is about.
    auto r = std::make_unique<ShareMsgRecord>();
    std::memset(r.get(), 0, sizeof *r);
    r->nBodyKind = kind;
    r->ui16SrvCls = 3;
    // Count() is read before the node joins the list, so the first item gets 0x500000001 and the
    // second 0x500000002. With the message id below, this tells which of two otherwise equal items
    // a request came from.
    r->ui64ZVID = 0x500000000ull + items.Count() + 1;
    r->tmMsgDtTm = kMid2010;
    r->nListKind = 27;
    r->abMsgID[0] = static_cast<uint8_t>(items.Count() + 1);
    // Marks that the list is expected to replace: the request test wants word 2 to be 1 for the
    // selected item, which a leftover 0x22 would fail.
    r->ui32Reserved[1] = 0x11;
    r->ui32Reserved[2] = 0x22;
    zv::PutText(r->szProvider, "unknown");
    zv::PutText(r->Body.Text.szTitle, "分享的一句话 item " + std::to_string(items.Count()));
    // Runs after the defaults and before the node is built, so a fill can override whatever was
    // set above, and the height chosen below sees its nRecastType.
    if (fill) fill(*r);
    auto* n = new TZvShareMsgNode(*r);
    // The new top is the sum of the heights before it: after items of 70 and 140 the third starts
    // at 210. ui32HeadVer holds a node's height here and ui32Reserved[3] its top.
    int32_t top = 0;
    for (int i = 0; i < items.Count(); ++i) top += items.Objects(i)->ui32HeadVer;
    n->ui32Reserved[3] = static_cast<uint32_t>(top);
    // A forwarded item is twice as high as a plain one. The row numbers throughout the tests, such
    // as 70 + 52 for the second item's buttons, rest on these two heights.
    n->ui32HeadVer = n->nRecastType ? 140 : 70;
    items.AddObject(std::to_string(items.Count()), n);
    return n;
  }
  // Add changes the list without telling the frame. FrameResize makes it work out the bar and the
  // tops again, and Drain lets the repaint finish before a test points at an item.
  void Relayout() {
    frame->FrameResize();
    frame->PaintBoxMsgList->Invalidate();
    Drain();
  }

  // The pointer in list-box coordinates.
  void Pointer(gui::PointerAction a, int x, int y) {
    // The display takes desktop positions, hence the conversion. Draining after each injected
    // event means the handlers have run when the caller checks the result.
    display->InjectMouse(a, frame->PaintBoxMsgList->ClientToScreen({x, y}));
    Drain();
  }
  // Moves to the place before pressing, so that the item is hovered and its buttons exist. With dx
  // or dy the pointer is dragged while the button is down and released at the shifted place, which
  // is how the tests probe the limit between a click and a drag.
  void Click(int x, int y, int dx = 0, int dy = 0, bool right = false) {
    Pointer(gui::PointerAction::Move, x, y);
    Pointer(right ? gui::PointerAction::RightDown : gui::PointerAction::LeftDown, x, y);
    if (dx || dy) Pointer(gui::PointerAction::Move, x + dx, y + dy);
    Pointer(right ? gui::PointerAction::RightUp : gui::PointerAction::LeftUp, x + dx, y + dy);
    Advance(0);
  }
  // Sends one event at a time, unlike Click, so that a test can look at the state between press
  // and release. The x of 6 is fixed, y counts from the top of the bar.
  void Bar(gui::PointerAction a, int y) {
    display->InjectMouse(a, frame->PaintBoxScrollBar->ClientToScreen({6, y}));
    Drain();
  }
  // Read afresh on each call, as the buttons are placed from the right edge and the tests name
  // their places as W() minus a distance.
  int W() const { return frame->PaintBoxMsgList->Width(); }
  // The list as its paint draws it.
  plat::Bitmap ListPicture() {
    // Paints into a bitmap of the list box's size rather than reading the desktop, so pixel (0, 0)
    // is the box's corner. The font is carried over by hand because this canvas is not the paint
    // box's own.
    plat::Bitmap b(frame->PaintBoxMsgList->Width(), frame->PaintBoxMsgList->Height());
    plat::Canvas c(b);
    c.font = frame->PaintBoxMsgList->Font();
    frame->PaintList(c);
    return b;
  }
  // Saves the whole desktop and has ImageMagick read the file back. That proves a readable picture
  // was written; its content is not compared with anything.
  void Picture(const char* name) {
    Drain();
    const std::string path = zvtest::PicturePath(name);
    ASSERT_TRUE(plat::WritePng(display->Screenshot(), path));
    int status = -1;
    std::string said = zvtest::RunCommand("identify '" + path + "'", &status);
    EXPECT_EQ(status, 0) << said;
  }
  // ImageMagick's pixels of a picture file after the given operations.
  std::vector<uint8_t> Magick(const std::string& file, const std::string& ops, int w, int h) {
    // Starts at -1 so that a command which never sets it is not taken for a success. The checks
    // here are EXPECT since ASSERT cannot be used in a function that returns a value.
    int status = -1;
    std::string raw = zvtest::RunCommand("convert '" + file + "' " + ops + " -depth 8 rgb:-", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(raw.size(), size_t(w) * h * 3);
    return std::vector<uint8_t>(raw.begin(), raw.end());
  }
  // ASSERT leaves this helper, not the test that called it; the failure is still recorded against
  // that test.
  void Make(const std::string& command) {
    int status = -1;
    std::string said = zvtest::RunCommand(command, &status);
    ASSERT_EQ(status, 0) << command << ": " << said;
  }
  // The drawn picture at (left, top) agrees with ImageMagick's at sampled
  // points within 6 levels.
  void ExpectAgrees(const plat::Bitmap& drawn, int left, int top, const std::vector<uint8_t>& ref, int w, int h,
                    const char* what) {
    // Mismatches are counted and reported once instead of point by point. Two pixels along the
    // edges are left out. For a 40 by 56 picture x runs 2, 7 .. 37 and y runs 2, 7 .. 52, which
    // makes 88 points.
    int far = 0;
    for (int y = 2; y < h - 2; y += 5)
      for (int x = 2; x < w - 2; x += 5) {
        const uint32_t c = drawn.Pixel(left + x, top + y);
        // Three bytes a pixel without row padding: with w = 40 the point (7, 2) starts at (2 * 40
        // + 7) * 3 = 261.
        const uint8_t* m = &ref[(size_t(y) * w + x) * 3];
        if (std::abs(plat::RedOf(c) - m[0]) > 6 || std::abs(plat::GreenOf(c) - m[1]) > 6 ||
            std::abs(plat::BlueOf(c) - m[2]) > 6)
          ++far;
      }
    EXPECT_EQ(far, 0) << what;
  }

  static constexpr int kWidth = 520, kHeight = 290;  // a list box 280 high
  std::unique_ptr<TFormImageLibLite> imageLib;
  ui::Form* form = nullptr;
  // Belongs to the form, which is why the fixture deletes the form and not the frame.
  TFrameSimpleMsgList* frame = nullptr;
  TZvShareMsgList items;
};

TEST_F(ShareList, AnEmptyListIsLightGreyWithoutBar) {
  EXPECT_FALSE(frame->PaintBoxScrollBar->Visible());
  plat::Bitmap shot = display->Screenshot();
  int other = 0;
  // Every third pixel in both directions, taken from the real desktop, so this also covers that
  // the frame was shown and painted without a call to PaintList.
  for (int y = 0; y < frame->PaintBoxMsgList->Height(); y += 3)
    for (int x = 0; x < W(); x += 3) {
      plat::Point p = frame->PaintBoxMsgList->ClientToScreen({x, y});
      if (shot.Pixel(p.x, p.y) != plat::Rgb(250, 250, 250)) ++other;
    }
  EXPECT_EQ(other, 0);
}

// The ratio is the frame's height over the content's. Five plain items make 350, giving 290 / 350
// and a bar; 70 + 140 + 70 makes 280, which fits, so the ratio stays 1 and the bar hidden.
TEST_F(ShareList, ItemsStackByTheirHeightAndTheBarShowsOnlyForTallerContent) {
  struct Case {
    std::vector<int> forwarded;
    bool bar;
    float ratio;
    std::vector<int32_t> tops;
  } cases[] = {
      {{0, 0, 0, 0}, false, 1.0f, {0, 70, 140, 210}},      // as tall as the frame
      {{0, 0, 0, 0, 0}, true, 290.0f / 350, {0, 70, 140, 210, 280}},
      {{0, 1, 0}, false, 1.0f, {0, 70, 210}},
      {{1, 1, 0}, true, 290.0f / 350, {0, 140, 280}},
  };
  // The 290 here is the dividend of the expected ratios in the table, so the two have to change
  // together.
  Build(kWidth, 290 + 0);
  for (const Case& c : cases) {
    items.Clear();
    for (int f : c.forwarded) Add(0, [&](ShareMsgRecord& r) { r.nRecastType = f; });
    Relayout();
    EXPECT_EQ(frame->PaintBoxScrollBar->Visible(), c.bar);
    EXPECT_FLOAT_EQ(frame->m_ScrollState.PageRatio, c.ratio);
    for (size_t i = 0; i < c.tops.size(); ++i) EXPECT_EQ(TFrameSimpleMsgList::ItemTop(items.Objects(int(i))), c.tops[i]);
  }
}

// The content is 70 + 140 + 4 * 70 = 490 high, so there is enough to scroll two steps of 70. The
// forwarded item starts at 70 and ends up at -70, partly above the box, where a paint that skips
// items with a negative top would lose it.
TEST_F(ShareList, AForwardedItemHalfScrolledOutIsPaintedAndAddingItemsReturnsToTheTop) {
  Add(0);
  Add(0, [](ShareMsgRecord& r) { r.nRecastType = 1; });
  for (int i = 0; i < 4; ++i) Add(0);
  Relayout();
  ASSERT_TRUE(frame->PaintBoxScrollBar->Visible());
  const int h = frame->PaintBoxScrollBar->Height();
  // Two arrow steps: the forwarded item's lower 70 rows remain.
  for (int k = 0; k < 2; ++k) {
    // Five pixels from the bar's lower end lies on the down arrow. The step happens on release, so
    // both events are needed for each one.
    Bar(gui::PointerAction::LeftDown, h - 5);
    Bar(gui::PointerAction::LeftUp, h - 5);
  }
  EXPECT_EQ(frame->m_ScrollState.ContentOffset, -140);
  EXPECT_EQ(TFrameSimpleMsgList::ItemTop(items.Objects(1)), -70);
  plat::Bitmap list = ListPicture();
  // The source strip's band, at rows 72-134 of the item.
  EXPECT_EQ(list.Pixel(W() - 16, 10), plat::Rgb(240, 244, 248));
  // Row 60 of the box is row 130 of the item, whose top is at -70; the row 10 checked before is
  // its row 80. Both fall inside the band.
  EXPECT_EQ(list.Pixel(W() - 16, 60), plat::Rgb(240, 244, 248));

  // The offset was -140 until now. After an item is added the layout starts again from 0, so the
  // tops must be the unscrolled sums: 0, then 70, then 70 + 140 = 210.
  Add(0);
  Relayout();
  EXPECT_EQ(frame->m_ScrollState.ContentOffset, 0);
  EXPECT_EQ(TFrameSimpleMsgList::ItemTop(items.Objects(0)), 0);
  EXPECT_EQ(TFrameSimpleMsgList::ItemTop(items.Objects(2)), 210);
}

// A release 4 pixels away on either axis is no click, while 3 on both still is. Two equal items
// are added and the second is clicked, so an answer built from the first node would show in the
// ids.
TEST_F(ShareList, AClickOnAButtonSendsItsRequestWithTheNodesRecord) {
  struct Case {
    const char* what;
    int32_t kind;
    int controlX;  // from the right edge of the list box
    int dx, dy;
    bool right;
    int32_t code;  // 0: nothing
  } cases[] = {
      {"forward, moved 4 px", 0, 120, 4, 0, false, 0},
      {"forward, moved 4 px down", 0, 120, 0, 4, false, 0},
      {"forward, moved 3 px", 0, 120, 3, 3, false, SNSMSG_FORWARD_MSG},
      {"forward, right button", 0, 120, 0, 0, true, SNSMSG_FORWARD_MSG},
      {"recast", 2, 96, 0, 0, false, SNSMSG_RECAST_MSG},
      {"reply on a text", 0, 144, 0, 0, false, SNSMSG_REPLY_MSG},
      {"reply on a microblog", 2, 144, 0, 0, false, 0},
      {"add", 0, 48, 0, 0, false, 0},
      {"detail", 0, 24, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    items.Clear();
    sent.clear();
    Add(c.kind);
    Add(c.kind);
    Relayout();
    // Two pixels inside the button's left edge. The second item starts at row 70, and its buttons
    // at row 50 within it, so 70 + 52 is two rows into the button.
    Click(W() - c.controlX + 2, 70 + 52, c.dx, c.dy, c.right);
    if (!c.code) {
      EXPECT_TRUE(sent.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << c.what;
    const SentSlot& p = sent[0];
    EXPECT_EQ(p.Code(), c.code) << c.what;
    EXPECT_EQ(p.SrvCls(), 3) << c.what;
    EXPECT_EQ(p.ZVID(), 0x500000002ull) << c.what;
    // This local record hides the fixture's list of the same name for the rest of the loop body; p
    // was bound to the list's first slot before. Copying the bytes avoids reading the payload
    // through a cast pointer.
    ShareMsgRecord sent;
    std::memcpy(&sent, p.Payload(), sizeof sent);
    EXPECT_EQ(sent.abMsgID[0], 2) << c.what;
    // The node's record as it stands at the click: its hover word, selected,
    // its top and height.
    EXPECT_EQ(sent.ui32Reserved[1], items.Objects(1)->ui32Reserved[1]) << c.what;
    EXPECT_EQ(sent.ui32Reserved[2], 1u) << c.what;
    // The clicked item is the second one, so its top is the 70 of the item above it, and its
    // height that of a plain item.
    EXPECT_EQ(sent.ui32Reserved[3], 70u) << c.what;
    EXPECT_EQ(sent.ui32HeadVer, 70u) << c.what;
  }
}

// The four items are 70 high and start at 0, 70, 140 and 210, so each click's y is the item's top
// plus 52. The first address has blanks on both sides, and the payload is expected without them.
TEST_F(ShareList, TheLinkButtonOpensTheTrimmedAddressOfTheItemsKind) {
  Add(5, [](ShareMsgRecord& r) {
    r.Body.ShortcutDoc.nScKind = 1;
    zv::PutText(r.Body.ShortcutDoc.szUrl, "   http://video.example/play?id=1  ");
  });
  // A portal draws no link button, yet its place acts on the portal's address.
  Add(4, [](ShareMsgRecord& r) { zv::PutText(r.Body.PortalDoc.szUrl, "http://portal.example/"); });
  Add(6, [](ShareMsgRecord& r) { zv::PutText(r.Body.GroupBuy.szLink, "file:///etc/passwd"); });
  Add(1);
  Relayout();
  // Kinds 4 and 5 without a usable picture name shift nothing: the button at W - 72.
  Click(W() - 70, 52);
  Click(W() - 70, 70 + 52);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Code(), SNSMSG_OPEN_URL);
  EXPECT_EQ(sent[0].SrvCls(), 3);
  EXPECT_EQ(sent[0].ZVID(), 0x500000001ull);
  EXPECT_STREQ(reinterpret_cast<const char*>(sent[0].Payload()), "http://video.example/play?id=1");
  EXPECT_EQ(sent[1].ZVID(), 0x500000002ull);
  EXPECT_STREQ(reinterpret_cast<const char*>(sent[1].Payload()), "http://portal.example/");
  // A link that is no web address is not sent; a rank list has none.
  Click(W() - 70, 140 + 52);
  Click(W() - 70, 210 + 52);
  // The list of slots is not cleared between the clicks, so a count still at two means that
  // neither of the last two sent a request.
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(ShareList, AnItemWhoseBitmapCannotBeMadeIsNotDrawn) {
  Add(0);
  Add(0);
  Relayout();
  // Made before the faults are switched on; otherwise this bitmap would be the first one counted
  // and fail in place of the item's. Its odd fill colour shows where nothing was drawn.
  plat::Bitmap list(W(), frame->PaintBoxMsgList->Height());
  list.Fill(plat::Rgb(1, 2, 3));
  plat::Canvas c(list);
  {
    zvtest::FailNthBitmap fail(1);  // the first item's
    plat::SetBitmapFaults(&fail);
    frame->PaintList(c);
    // Must come before the end of the block, as fail is destroyed there and the bitmap code would
    // be left with a pointer to it.
    plat::SetBitmapFaults(nullptr);
  }
  EXPECT_EQ(list.Pixel(30, 30), plat::Rgb(1, 2, 3));
  EXPECT_EQ(list.Pixel(30, 70 + 30), plat::Rgb(250, 250, 250));  // the second, odd item
  EXPECT_EQ(list.Pixel(30, 200), plat::Rgb(250, 250, 250));       // below the last
}

// Two items end at row 140, so row 200 is empty list. The first click makes sure there is a
// selection to clear; -1 means no item.
TEST_F(ShareList, AClickBelowTheLastItemClearsHoverAndSelection) {
  Add(0);
  Add(0);
  Relayout();
  Click(20, 20);
  EXPECT_EQ(frame->m_nSelected, 0);
  Click(20, 200);
  EXPECT_EQ(frame->m_nSelected, -1);
  EXPECT_EQ(frame->m_nHovered, -1);
  EXPECT_TRUE(sent.empty());
}

// The sunken state outlasts the release: pressed stays 1 while the pointer moves within the button
// and drops to 0 once it reaches the neighbour. Both are checked in the field and in the painted
// edge lines, where a sunken button has a dark left line and a light right one.
TEST_F(ShareList, TheClickedButtonStaysSunkenUntilThePointerLeavesIt) {
  Add(0);
  Add(0);
  Relayout();
  const int fx = W() - 120, rx = W() - 96;
  Click(fx + 2, 52);
  ASSERT_EQ(sent.size(), 1u);
  // Kept across the moves below, which stay on the same item; going to another item could leave it
  // pointing at a control that is gone.
  TZvInnerControl* forward = frame->FindInnerControl("SpeedButtonForward");
  ASSERT_NE(forward, nullptr);
  EXPECT_EQ(forward->pressed, 1);
  plat::Bitmap list = ListPicture();
  EXPECT_EQ(list.Pixel(fx - 2, 50 - 2 + 5), plat::Rgb(10, 36, 106));   // the left line, dark
  EXPECT_EQ(list.Pixel(fx + 18, 50 + 5), plat::Rgb(246, 250, 253));    // the right line, light
  Pointer(gui::PointerAction::Move, fx + 4, 53);  // still on it
  EXPECT_EQ(forward->pressed, 1);
  Pointer(gui::PointerAction::Move, rx + 2, 52);
  EXPECT_EQ(forward->pressed, 0);
  list = ListPicture();
  EXPECT_EQ(list.Pixel(rx - 2, 50 - 2 + 5), plat::Rgb(246, 250, 253));  // raised
  EXPECT_NE(list.Pixel(fx - 2, 50 - 2 + 5), plat::Rgb(10, 36, 106));
}

// Ten items make 700, well over the box. A right press and release does nothing, a left press on
// the arrow does nothing until released, and then the content moves by one plain item.
TEST_F(ShareList, TheBarScrollsOnAReleasedArrowAndByTheThumbWithTheLeftButtonOnly) {
  for (int i = 0; i < 10; ++i) Add(0);
  Relayout();
  const int h = frame->PaintBoxScrollBar->Height();
  // Scrolling moves the hovered item's controls with it.
  Pointer(gui::PointerAction::Move, 20, 80);
  ASSERT_EQ(frame->m_nHovered, 1);
  // Called directly, without the bar: the hovered second item goes from 70 to 40, and its button
  // from 70 + 50 to 40 + 50. The opposite call below brings the tops back before the bar is tried.
  frame->ScrollItems(-30);
  EXPECT_EQ(TFrameSimpleMsgList::ItemTop(items.Objects(1)), 40);
  EXPECT_EQ(frame->FindInnerControl("SpeedButtonForward")->top, 40 + 50);
  frame->ScrollItems(30);
  Bar(gui::PointerAction::RightDown, h - 5);
  Bar(gui::PointerAction::RightUp, h - 5);
  EXPECT_EQ(frame->m_ScrollState.ContentOffset, 0);
  Bar(gui::PointerAction::LeftDown, h - 5);
  EXPECT_EQ(frame->m_ScrollState.ContentOffset, 0);
  Bar(gui::PointerAction::LeftUp, h - 5);
  EXPECT_EQ(frame->m_ScrollState.ContentOffset, -70);
  EXPECT_EQ(TFrameSimpleMsgList::ItemTop(items.Objects(0)), -70);
  EXPECT_EQ(TFrameSimpleMsgList::ItemTop(items.Objects(3)), 140);

  // Read after the arrow step, since that moved the thumb; 3 pixels below its top is safely on it.
  const int thumb = frame->m_ScrollState.ThumbTop + 3;
  Bar(gui::PointerAction::LeftDown, thumb);
  Bar(gui::PointerAction::Move, thumb + 40);
  // The distance depends on the thumb's travel, so no exact value is expected. What must hold is
  // that it went further than the arrow step, that the items moved with it and that the release
  // adds nothing.
  const int32_t dragged = frame->m_ScrollState.ContentOffset;
  EXPECT_LT(dragged, -70);
  EXPECT_EQ(TFrameSimpleMsgList::ItemTop(items.Objects(0)), dragged);
  Bar(gui::PointerAction::LeftUp, thumb + 40);
  EXPECT_EQ(frame->m_ScrollState.ContentOffset, dragged);
}

// The shift is the room kept free at the right for a picture. With a shift of 74 the first line is
// W() - 86 wide and the forward button sits at W() - 194. Kinds 0 and 4 and forwarded items keep
// no such room, even when a picture name is set.
TEST_F(ShareList, TheHoveredItemsControlsStayLeftOfItsPicture) {
  struct Case {
    int32_t kind, scKind, forwarded;
    int shift;
  } cases[] = {{2, 0, 0, 74}, {3, 0, 0, 58}, {1, 0, 0, 58}, {6, 0, 0, 93}, {5, 2, 0, 93},
               {4, 0, 0, 0},  {0, 0, 0, 0},  {2, 0, 1, 0}};
  for (const Case& c : cases) {
    items.Clear();
    Add(c.kind, [&](ShareMsgRecord& r) {
      r.nRecastType = c.forwarded;
      if (c.kind == 5) r.Body.ShortcutDoc.nScKind = c.scKind;
      // Indexed by kind, so the order must follow the kind numbers; kind 0 has no picture name and
      // is skipped by the null entry.
      char* fields[] = {nullptr, r.Body.RankList.szPictUrlMD5, r.Body.MicroBlog.szPictUrlMD5,
                        r.Body.Film.szCoverUrlMD5, r.Body.PortalDoc.szPhotoUrlMD5, r.Body.ShortcutDoc.szPhotoUrlMD5,
                        r.Body.GroupBuy.szPictUrlMD5};
      if (fields[c.kind]) std::memcpy(fields[c.kind], kHex, 32);
    });
    Relayout();
    Pointer(gui::PointerAction::Move, 20, 20);
    const std::string what = std::to_string(c.kind) + "/" + std::to_string(c.forwarded);
    EXPECT_EQ(frame->FindInnerControl("LabelLine1")->width, W() - 12 - c.shift) << what;
    EXPECT_EQ(frame->FindInnerControl("LabelLine2")->width, W() - 29 - c.shift) << what;
    EXPECT_EQ(frame->FindInnerControl("SpeedButtonMore")->left, W() - 17 - c.shift) << what;
    EXPECT_EQ(frame->FindInnerControl("SpeedButtonForward")->left, W() - 120 - c.shift) << what;
    EXPECT_EQ(frame->FindInnerControl("SpeedButtonDetail")->left, W() - 24 - c.shift) << what;
    EXPECT_EQ(frame->FindInnerControl("LabelDateTime")->left, 82) << what;
    // Row 250 lies below the item, even a forwarded one of 140. Leaving it ends the hover before
    // the node is cleared for the next case.
    Pointer(gui::PointerAction::Move, 20, 250);
  }
}

TEST_F(ShareList, AnInnerControlThatCannotBeMadeEndsTheSetAndIsLogged) {
  Add(0);
  Relayout();
  // Set before the pointer moves in, as the controls are made when an item becomes hovered. The
  // fifth one fails, the four before it stay, and the ones after it are not attempted.
  FailInnerControl(5);
  Pointer(gui::PointerAction::Move, 20, 20);
  EXPECT_EQ(frame->m_pInnerControls->Count(), 4);
  EXPECT_EQ(frame->FindInnerControl("LabelPrsnClass"), nullptr);
  const std::vector<std::string> log = install.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "TFrameSimpleMsgList::CreateInnerControl() error: pInCtrl == NULL");
  // Buttons that were not made do nothing.
  Click(W() - 118, 52);
  EXPECT_TRUE(sent.empty());
}

TEST_F(ShareList, PicturesComeFromTheOwnAccountFolderAsImageMagickCropsThem) {
  const std::string folder = install.install() + std::to_string(kOwnId) + "/Image/";
  ASSERT_TRUE(plat::CreateFolders(folder));
  const std::string jpeg = folder + kHex + ".jpg";
  // A 300 by 400 gradient turned on its side gives 400 by 300, wider than the cover's place, so
  // the crop from the sides matters for the result.
  Make("convert -size 300x400 gradient:'rgb(250,40,20)-rgb(20,90,240)' -rotate 90 -quality 95 '" + jpeg + "'");
  Add(3, [](ShareMsgRecord& r) { std::memcpy(r.Body.Film.szCoverUrlMD5, kHex, 32); });
  Relayout();
  // The expected steps: cut the middle 225 by 300, then force it to 40 by 56 without keeping the
  // proportions, which is what the exclamation mark asks for.
  const std::vector<uint8_t> ref = Magick(jpeg, "-gravity center -crop 225x300+0+0 +repage -resize 40x56!", 40, 56);
  // Layout 3: 54 wide, the picture at W - 54 + 7.
  ExpectAgrees(ListPicture(), W() - 47, 7, ref, 40, 56, "cover");
  EXPECT_EQ(items.Objects(0)->nReserved, 3);
  // Under another account the file is not that account's: the placeholder.
  hallForm->m_MyZVID[0] = 0;
  plat::Bitmap other = ListPicture();
  // Six points at y = 4, 12 .. 44 are compared in red alone. Some may match the placeholder by
  // chance, so the test asks that at least one differs.
  int near = 0;
  for (int y = 4; y < 52; y += 8)
    if (std::abs(plat::RedOf(other.Pixel(W() - 47 + 4, 7 + y)) - ref[(size_t(y) * 40 + 4) * 3]) <= 6) ++near;
  EXPECT_LT(near, 6);
}

// A level picks its own file: 12 reads L12-C, while 12345 is split before its last two digits into
// L123-45-C. Without a level the name is looked up among the default and the account's custom
// faces, and a name with a path in it must not be followed.
TEST_F(ShareList, AForwardedItemsFaceByLevelOrPlainNameOnly) {
  const std::string faces = install.install() + "GlobalActFace/";
  const std::string custom = install.install() + std::to_string(kOwnId) + "/CustomFace/";
  const std::string defaults = install.install() + "DefaultFace/";
  for (const std::string& f : {faces, custom, defaults, defaults + "a/", custom + "a/"}) ASSERT_TRUE(plat::CreateFolders(f));
  Make("convert -size 60x60 gradient:'rgb(240,20,20)-rgb(20,20,240)' BMP3:'" + faces + "L12-C.bmp'");
  Make("convert -size 60x60 gradient:'rgb(20,200,20)-rgb(240,240,20)' BMP3:'" + faces + "L123-45-C.bmp'");
  Make("convert -size 40x40 xc:'rgb(0,0,255)' BMP3:'" + defaults + "plain.bmp'");
  Make("convert -size 40x40 xc:'rgb(0,255,0)' BMP3:'" + custom + "mine.bmp'");
  // What a name that leaves its folder would reach.
  for (const std::string& f : {install.install() + "x.bmp", defaults + "a/b.bmp", custom + "a/b.bmp"})
    Make("convert -size 40x40 xc:'rgb(255,0,0)' BMP3:'" + f + "'");
  // colour has three uses: 0 compares with ImageMagick's resize of file, 1 expects the provider's
  // icon to stay, and a real colour must be found in the middle of the face.
  struct Case {
    uint16_t level;
    const char* name;
    uint32_t colour;  // 0: compare with ImageMagick's resize
    const char* file;
  } cases[] = {{12, "", 0, "L12-C.bmp"},           {12345, "", 0, "L123-45-C.bmp"},
               {0, "plain", plat::Rgb(0, 0, 255), nullptr}, {0, "mine", plat::Rgb(0, 255, 0), nullptr},
               {0, "..\\x", 1, nullptr},              {0, "a/b", 1, nullptr},
               {0, "../x", 1, nullptr},               {0, "missing", 1, nullptr}};
  uint32_t providerFace = 0;
  for (const Case& c : cases) {
    items.Clear();
    Add(0, [&](ShareMsgRecord& r) {
      r.nRecastType = 1;
      r.ui16RecastPhotoID = c.level;
      zv::PutText(r.szHeadPhotoUrlMD5, c.name);
    });
    Relayout();
    plat::Bitmap list = ListPicture();
    if (c.file) {
      // The face is 40 by 40 with its corner at (55, 77), so the point (75, 97) used by the other
      // branches is its centre.
      ExpectAgrees(list, 55, 77, Magick(faces + c.file, "-resize 40x40!", 40, 40), 40, 40, c.file);
    } else if (c.colour > 1) {
      EXPECT_EQ(list.Pixel(75, 97), c.colour) << c.name;
    } else {
      // The provider's icon stays: the same picture for every such name.
      EXPECT_NE(list.Pixel(75, 97), plat::Rgb(255, 0, 0)) << c.name;
      // The first such name sets the colour the later ones must repeat, with 0 meaning not taken
      // yet. The files those names could reach are plain red, hence the check above.
      if (!providerFace) providerFace = list.Pixel(75, 97);
      EXPECT_EQ(list.Pixel(75, 97), providerFace) << c.name;
    }
  }
}

// Name and label are looked up separately: an unknown category loses the name but keeps the label,
// an unknown sub-category the reverse, and -1 for both shows neither.
TEST_F(ShareList, AHoveredForwardedItemShowsItsCategoryNameAndLabel) {
  struct Case {
    int32_t category, sub;
    bool name, label;
  } cases[] = {{0, 0, true, true}, {30, 0, false, true}, {0, 99, true, false}, {-1, -1, false, false}};
  // Text pixels in the row of the source line, against the bar at its right.
  auto inked = [&](const plat::Bitmap& b, int from, int to) {
    // Each pixel is compared with the one near the right edge of its own row, so a background that
    // changes from row to row is not mistaken for text.
    int n = 0;
    for (int y = 123; y < 136; ++y)
      for (int x = from; x < to; ++x)
        if (b.Pixel(x, y) != b.Pixel(W() - 12, y)) ++n;
    return n > 0;
  };
  for (const Case& c : cases) {
    items.Clear();
    Add(0, [&](ShareMsgRecord& r) {
      r.nRecastType = 1;
      r.nPrsnType = c.category;
      r.nPrsnSubType = c.sub;
    });
    Relayout();
    Pointer(gui::PointerAction::Move, 300, 100);
    ASSERT_EQ(frame->m_nHovered, 0);
    plat::Bitmap list = ListPicture();
    EXPECT_EQ(inked(list, 329, 401), c.name) << c.category << "/" << c.sub;
    EXPECT_EQ(inked(list, 406, 480), c.label) << c.category << "/" << c.sub;
    Pointer(gui::PointerAction::Move, 300, 250);
  }
}

TEST_F(ShareList, PictureOfEachKindPlainForwardedHoveredAndSelected) {
  const std::string folder = install.install() + std::to_string(kOwnId) + "/Image/";
  ASSERT_TRUE(plat::CreateFolders(folder));
  Make("convert -size 300x400 gradient:'rgb(250,190,60)-rgb(40,120,220)' -rotate 90 '" + folder + kHex + ".jpg'");
  // Eight plain items and a forwarded one make 8 * 70 + 140 = 700, and the box is 10 less than the
  // form's 710, so the nine show without scrolling.
  Build(kWidth, 710, 40);  // the list box as tall as the items
  auto pic = [](char* field) { std::memcpy(field, kHex, 32); };
  Add(0, [](ShareMsgRecord& r) {
    zv::PutText(r.Body.Text.szTitle, "今天天气很好，出去走走。A text message long enough to need its second line, "
                                     "and then some more words so that the second line is cut as well and the more "
                                     "button shows.");
  });
  Add(1, [&](ShareMsgRecord& r) {
    pic(r.Body.RankList.szPictUrlMD5);
    for (int i = 0; i < 3; ++i) {
      zv::PutText(r.Body.RankList.aEntries[i].szTitle, "榜单" + std::to_string(i + 1));
      r.Body.RankList.aEntries[i].nScore = 90 - i;
    }
  });
  Add(2, [&](ShareMsgRecord& r) {
    pic(r.Body.MicroBlog.szPictUrlMD5);
    zv::PutText(r.Body.MicroBlog.szContent, "一条微博");
    zv::PutText(r.Body.MicroBlog.szUrl0, "http://blog.example/1");
  });
  Add(3, [&](ShareMsgRecord& r) {
    pic(r.Body.Film.szCoverUrlMD5);
    zv::PutText(r.Body.Film.szName, "电影");
    r.Body.Film.tmReleased = kMid2010;
  });
  Add(4, [](ShareMsgRecord& r) {
    zv::PutText(r.Body.PortalDoc.szName, "门户");
    zv::PutText(r.Body.PortalDoc.szUrl, "http://portal.example/");
    r.nListKind = 9;
  });
  Add(5, [&](ShareMsgRecord& r) {
    pic(r.Body.ShortcutDoc.szPhotoUrlMD5);
    r.Body.ShortcutDoc.nScKind = 2;
    zv::PutText(r.Body.ShortcutDoc.szTitle, "小游戏");
    zv::PutText(r.Body.ShortcutDoc.szUrl, "http://game.example/");
    r.nListKind = 28;
  });
  Add(6, [&](ShareMsgRecord& r) {
    pic(r.Body.GroupBuy.szPictUrlMD5);
    zv::PutText(r.Body.GroupBuy.szCity, "北京");
    zv::PutText(r.Body.GroupBuy.szTitle, "团购");
  });
  Add(7, [](ShareMsgRecord& r) {
    zv::PutText(r.Body.Rss.szTitle, "频道");
    zv::PutText(r.Body.Rss.szDescription, "条目");
  });
  Add(5, [](ShareMsgRecord& r) {
    r.nRecastType = 1;
    r.ui16RecastPhotoID = 0;
    r.nPrsnType = 0;
    r.nPrsnSubType = 1;
    zv::PutText(r.szRecastComment, "转发时写的话");
    zv::PutText(r.szRecastName, "作者");
    zv::PutText(r.Body.ShortcutDoc.szTitle, "转发的快捷方式");
  });
  Relayout();
  // The third item starts at 140. The click selects it and hovers it; the move further down then
  // takes the hover to the last item while the selection stays.
  Click(30, 70 * 2 + 20);  // the microblog selected
  const int fwdTop = 70 * 8;
  Pointer(gui::PointerAction::Move, W() - 118, fwdTop + 52);  // the forwarded item, on its forward button
  ASSERT_EQ(frame->m_nHovered, 8);
  Picture("share-list-kinds.png");
}

// Eleven plain items and one forwarded make 11 * 70 + 140 = 910, so a drag of 60 on the bar has
// room to scroll. Every third item from the second is of kind 2; the fifth is the forwarded one.
TEST_F(ShareList, PictureOfAScrolledListWithItsThumbHeld) {
  for (int i = 0; i < 12; ++i)
    Add(i % 3 == 1 ? 2 : 0, [&](ShareMsgRecord& r) {
      r.nRecastType = i == 4;
      if (i % 3 == 1) zv::PutText(r.Body.MicroBlog.szContent, "微博 " + std::to_string(i));
      zv::PutText(r.szRecastName, "原作者");
      r.tmRecastSrcDate = kMid2010 - 86400;
    });
  Relayout();
  const int thumb = frame->m_ScrollState.ThumbTop + 3;
  Bar(gui::PointerAction::Move, thumb);
  Bar(gui::PointerAction::LeftDown, thumb);
  Bar(gui::PointerAction::Move, thumb + 60);
  EXPECT_EQ(frame->m_ScrollState.Zone, 3);
  EXPECT_LT(frame->m_ScrollState.ContentOffset, 0);
  Picture("share-list-scrolled.png");
  // Released after the picture is taken, as it is meant to show the thumb still held.
  Bar(gui::PointerAction::LeftUp, thumb + 60);
}

}  // namespace
}  // namespace hall
