/*
 * Drives a bubble of 296 by 100 with pointer events and a test clock, then reads back windows,
 * pixels, the capture and the host's timer. The bubble, hostTimer, clock, poster and display come
 * from the fixture. The placement tests show the bubble, drain the pending messages and only then
 * compare positions, so a new check belongs after Drain. The hover tests follow one thread:
 * filling takes the capture, pointer moves decide between enter and leave, and the host timer's
 * state shows which one ran.
 */
#include "players/shared/bubbleform.h"

#include <gtest/gtest.h>

#include "platform/desktop.h"
#include "platform/kernel/process.h"
#include "platform/paint/picture.h"
#include "players/shared/bubble_fixture.h"

namespace bubbletest {
namespace {

using plat::gui::PointerAction;

// Asked for past the work area's other edges, the bubble is moved in as
// far as it takes, its shadow with it.
TEST_F(Bubbles, ShowingKeepsTheBubbleInsideTheWorkAreasOtherEdges) {
  // The bubble is 296 wide, so work.right - 296 is the furthest left edge that still fits. The
  // last case breaks both limits at once: the right side is clamped exactly, while the bottom rule
  // leaves 20 pixels more.
  const plat::Rect work = plat::GetWorkArea();
  struct Case {
    const char* what;
    int x, y, wantLeft, wantTop;
  } cases[] = {
      {"past the right edge", work.right - 100, 200, work.right - 296, 200},
      {"just fits at the right", work.right - 296, 200, work.right - 296, 200},
      {"left of the screen", work.left - 50, 200, work.left, 200},
      {"above the screen", 300, work.top - 30, 300, work.top},
      {"past the right and below", work.right + 10, work.bottom + 10, work.right - 296, work.Height() - 100 - 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bubble->ShowWithShadow(c.x, c.y);
    Drain();
    EXPECT_EQ(bubble->Left(), c.wantLeft);
    EXPECT_EQ(bubble->Top(), c.wantTop);
    EXPECT_EQ(ShadowRect().left, c.wantLeft - 19);
    EXPECT_EQ(ShadowRect().top, c.wantTop - 18);
  }
}

// The bottom rule jumps instead of clamping: on a work area 1000 high, a bubble asked for at 900
// stays there, but one asked for at 901 goes to 880.
TEST_F(Bubbles, ShowingKeepsTheBubbleAboveTheWorkAreasBottomWithItsShadowAround) {
  const int workHeight = plat::GetWorkArea().Height();
  struct Case {
    const char* what;
    int y, wantTop;
  };
  const Case cases[] = {
      {"fits", 200, 200},
      {"just fits", workHeight - 100, workHeight - 100},
      {"one pixel too low", workHeight - 99, workHeight - 100 - 20},
      {"far too low", workHeight + 300, workHeight - 100 - 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bubble->ShowWithShadow(40, c.y);
    Drain();
    EXPECT_EQ(bubble->Left(), 40);
    EXPECT_EQ(bubble->Top(), c.wantTop);
    // For y = 200 the shadow is expected at left 21, top 182, right 359 and bottom 324, which is
    // the bubble's size plus 42 both ways.
    EXPECT_EQ(ShadowRect(), plat::Rect(40 - 19, c.wantTop - 18, 40 - 19 + 296 + 42, c.wantTop - 18 + 100 + 42));
    EXPECT_EQ(bubble->GetFormStyle(), ui::FormStyle::StayOnTop);
    auto z = plat::ZOrder();
    auto pb = std::find(z.begin(), z.end(), bubble->Handle());
    auto ps = std::find(z.begin(), z.end(), FormMiniPortalBubbleShadow->Window());
    // Both windows must be in the list before their positions are compared, otherwise an end
    // iterator would enter the subtraction.
    ASSERT_NE(pb, z.end());
    ASSERT_NE(ps, z.end());
    EXPECT_LT(pb - z.begin(), ps - z.begin());  // the bubble above its shadow
  }
  // Locate moves the shadow and the bubble without the bottom test.
  bubble->LocateWithShadow(50, workHeight + 10);
  Drain();
  EXPECT_EQ(bubble->Top(), workHeight + 10);
  EXPECT_EQ(ShadowRect().left, 50 - 19);
  EXPECT_EQ(ShadowRect().top, workHeight + 10 - 18);
  // Hiding hides the shadow and gives the capture back.
  bubble->TakeCapture();
  bubble->Hide();
  Drain();
  EXPECT_FALSE(plat::IsWindowVisible(FormMiniPortalBubbleShadow->Window()));
  EXPECT_NE(plat::GetCapture(), bubble->Handle());
}

TEST_F(Bubbles, TheCornersAreCutOnceByTheRegionOfTheCreationSize) {
  // Read together, the three rectangles leave row 0 with columns 2 to 293, row 1 with 1 to 294,
  // and rows 2 to 97 whole; the bottom mirrors the top.
  const std::vector<plat::Rect> want = {{2, 0, 294, 100}, {0, 2, 296, 98}, {1, 1, 295, 99}};
  EXPECT_EQ(bubble->CreationRegion(), want);
  // A bubble grows when a frame in it opens, and the stored region must still be the one for
  // height 100.
  bubble->SetHeight(300);
  EXPECT_EQ(bubble->CreationRegion(), want);
  bubble->ShowWithShadow(100, 100);
  Drain();
  // The cut corner lets the desktop through; a point just inside is the bubble's.
  EXPECT_NE(plat::WindowFromPoint({100, 100}), bubble->Handle());
  // With the bubble at (100, 100), these two points are client (2, 0) and (1, 1), the first pixels
  // kept in their rows.
  EXPECT_EQ(plat::WindowFromPoint({102, 100}), bubble->Handle());
  EXPECT_EQ(plat::WindowFromPoint({101, 101}), bubble->Handle());
}

TEST_F(Bubbles, ARightClickOnTheAnchorPostsToTheHostOnceAndOnlyWithinThreePixels) {
  plat::WndHandle host = Make({600, 0, 700, 50}, 0x00FF00);
  const plat::Rect anchor{400, 300, 500, 320};
  struct Case {
    const char* what;
    int dx, dy;
    size_t posts;
  };
  // The offsets are measured from the press at (410, 305). Even four pixels off, at (414, 305) or
  // (410, 309), the release is still on the anchor, so the distance alone decides these cases.
  const Case cases[] = {{"same point", 0, 0, 1}, {"three pixels off", 3, -3, 1}, {"four pixels off", 4, 0, 0},
                        {"four pixels down", 0, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    poster.posts.clear();
    bubble->m_hHostWnd = host;
    Fill(400, 100, anchor);
    Screen(PointerAction::Move, 410, 305);
    // The anchor starts at row 300 and the bubble ends at row 199, so the bubble gets this press
    // only because it holds the capture.
    Screen(PointerAction::RightDown, 410, 305);
    Screen(PointerAction::RightUp, 410 + c.dx, 305 + c.dy);
    ASSERT_EQ(poster.posts.size(), c.posts);
    if (c.posts) {
      EXPECT_EQ(poster.posts[0].w, host);
      EXPECT_EQ(poster.posts[0].wp, 0u);
      EXPECT_EQ(poster.posts[0].lp, 0);
      EXPECT_TRUE(bubble->Visible());  // the host decides
      EXPECT_TRUE(hostTimer.Enabled());
    }
  }
  // Without a host window nothing is posted.
  poster.posts.clear();
  bubble->m_hHostWnd = 0;
  Fill(400, 100, anchor);
  Screen(PointerAction::RightDown, 410, 305);
  Screen(PointerAction::RightUp, 410, 305);
  EXPECT_TRUE(poster.posts.empty());
}

TEST_F(Bubbles, TheHostTimerTakesOverWhenTheFreshBubbleIsLeftUntouched) {
  const plat::Rect anchor{400, 300, 500, 320};
  Fill(400, 100, anchor);
  EXPECT_TRUE(bubble->HoldsCapture());
  // One millisecond short of the 350 after which an untouched bubble hands over; the next
  // Advance(1) tests the exact edge.
  clock.Advance(349);
  Drain();
  EXPECT_FALSE(hostTimer.Enabled());
  clock.Advance(1);
  Drain();
  EXPECT_TRUE(hostTimer.Enabled());
  EXPECT_FALSE(bubble->HoldsCapture());
  EXPECT_FALSE(bubble->TimerNotActive.Enabled());
  // A move over the bubble before the timer fires keeps the host's timer off.
  Fill(400, 100, anchor);
  At(PointerAction::Move, 50, 50);
  // 400 ms is past the limit, so the timer can stay off only if the move ended the wait.
  clock.Advance(400);
  Drain();
  EXPECT_FALSE(hostTimer.Enabled());
  EXPECT_TRUE(bubble->HoldsCapture());
}

TEST_F(Bubbles, TheAnchorCountsAsInsideTheBubble) {
  const plat::Rect anchor{400, 300, 500, 320};
  Fill(400, 100, anchor);
  struct Step {
    int sx, sy;
    bool hostTimerOn;
  };
  // The steps build on each other, as each starts from the hover state the former left. The bubble
  // covers rows 100 to 199 and the anchor 300 to 319, so row 250 belongs to neither.
  const Step steps[] = {
      {450, 150, false},  // over the bubble
      {450, 310, false},  // onto the anchor, outside the bubble
      {450, 199, false},  // back on the bubble's last row
      {450, 250, true},   // between: a leave
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.sy);
    Screen(PointerAction::Move, s.sx, s.sy);
    EXPECT_EQ(hostTimer.Enabled(), s.hostTimerOn);
  }
  // Coming back over the bubble switches it off again and takes the capture.
  Screen(PointerAction::Move, 450, 150);
  EXPECT_FALSE(hostTimer.Enabled());
  EXPECT_TRUE(bubble->HoldsCapture());
}

TEST_F(Bubbles, WithoutAHostTimerEnterAndLeaveAreIgnored) {
  // An empty anchor contains no point, so the later move to (900, 600) cannot pass as being on it.
  bubble->BeginShowing({0, 0, 0, 0});
  bubble->ShowWithShadow(400, 100);
  Drain();
  Screen(PointerAction::Move, 450, 150);
  Screen(PointerAction::Move, 900, 600);
  EXPECT_TRUE(bubble->HoldsCapture());  // the leave was not run
}

TEST_F(Bubbles, TheFamilyMakesItsBubblesUntilOneFailsAndSizesOnlyItsKinds) {
  BubbleFamily family;
  bool made1 = false;
  family.Add(1, [&] {
    made1 = true;
    return new TBubbleForm(120, 80, TBubbleForm::Hover::Simple);
  });
  // A maker that returns null stops Initial, so kind 1 stays and the maker of kind 3 is not
  // reached.
  family.Add(2, [] { return static_cast<TBubbleForm*>(nullptr); });
  family.Add(3, [] { return new TBubbleForm(50, 50, TBubbleForm::Hover::Simple); });
  EXPECT_FALSE(family.Initial());
  ASSERT_TRUE(made1);
  ASSERT_NE(family.Find(1), nullptr);
  EXPECT_EQ(family.Find(3), nullptr);
  EXPECT_TRUE(family.Find(1)->ExStyle() & plat::WS_EX_TOOLWINDOW);
  family.Find(1)->SetBounds(7, 8, 120, 80);
  // The value -5 marks untouched output, which lets the unknown kind 9 prove that nothing was
  // written.
  int32_t l = -5, t = -5, w = -5, h = -5;
  family.GetSize(9, &l, &t, &w, &h);
  EXPECT_EQ(std::vector<int32_t>({l, t, w, h}), std::vector<int32_t>({-5, -5, -5, -5}));
  family.GetSize(1, &l, &t, &w, &h);
  EXPECT_EQ(std::vector<int32_t>({l, t, w, h}), std::vector<int32_t>({7, 8, 120, 80}));
  // The family's destructor runs Uninitial once more at the end of the test, so it has to cope
  // with an emptied family.
  family.Uninitial();
  EXPECT_EQ(family.Find(1), nullptr);
}

TEST_F(Bubbles, TheSimpleHoverSwitchesTheHostTimerByEnterAndLeave) {
  auto* simple = new TBubbleForm(100, 60, TBubbleForm::Hover::Simple);
  simple->m_pHostTimer = &hostTimer;
  // The timer starts switched on, otherwise the enter would have nothing visible to switch off.
  hostTimer.SetEnabled(true);
  simple->SetBounds(600, 400, 100, 60);
  simple->ShowNoActivate();
  Drain();
  Screen(PointerAction::Move, 650, 430);
  EXPECT_FALSE(hostTimer.Enabled());
  Screen(PointerAction::Move, 900, 700);
  EXPECT_TRUE(hostTimer.Enabled());
  delete simple;
}

TEST_F(Bubbles, OnlyWebAddressesOpenAndEachAsOneArgument) {
  std::vector<std::string> opened;
  // The recorder stands in for the real opening and reports success, so OpenAddress returns false
  // only for addresses it refuses itself.
  plat::SetShellOpenRecorder([&](const std::string& a) {
    opened.push_back(a);
    return true;
  });
  struct Case {
    std::string address;
    bool opens;
  };
  // The prefix of the two long cases has 19 characters, so they are 511 and 512 long in all: the
  // longest accepted and the first refused.
  const Case cases[] = {
      {"http://example.com/a?b=c", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"http://example.com/\"; rm -rf ~ \"", true},  // one argument, no shell: harmless
      {"http://example.com/\nsecond", false},
      {"http://example.com/" + std::string(511 - 19, 'a'), true},
      {"http://example.com/" + std::string(512 - 19, 'a'), false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.substr(0, 40));
    opened.clear();
    EXPECT_EQ(TBubbleForm::OpenAddress(c.address), c.opens);
    if (c.opens) {
      EXPECT_EQ(opened, std::vector<std::string>{c.address});
    } else {
      EXPECT_TRUE(opened.empty());
    }
  }
  // The recorder refers to the local vector and must be removed before that vector goes.
  plat::SetShellOpenRecorder(nullptr);
}

TEST_F(Bubbles, FixedWidthLabelsCutWithDotsAndHintOnlyWhenCut) {
  auto* label = new ui::Label(bubble);
  // Auto size would let the label grow with its text, and no caption would ever need cutting to
  // 80.
  label->SetAutoSize(false);
  label->SetBounds(10, 10, 80, 16);
  bubble->SetFixedLabel(label, "短");
  EXPECT_EQ(label->Caption(), "短");
  EXPECT_FALSE(label->ShowHint);
  const std::string longer = "一个非常非常长的名字和地址";
  bubble->SetFixedLabel(label, longer);
  EXPECT_EQ(label->Hint, longer);
  EXPECT_TRUE(label->ShowHint);
  // Checked first because the next line subtracts 2 from the size, and because something must be
  // left in front of the dots.
  ASSERT_GT(label->Caption().size(), 2u);
  EXPECT_EQ(label->Caption().substr(label->Caption().size() - 2), "..");
  EXPECT_LE(bubble->PaintBoxBkgd->Canvas().TextWidth(label->Caption()), 80);
}

TEST_F(Bubbles, TheBackgroundIsTheSkinPanelInsideThreeFrames) {
  // The second frame is opened by hand: 120 is its bar of 20 plus 100, and the third frame moves
  // down by the same 100.
  bubble->frames[1]->m_pGroupNode->expanded = 1;
  bubble->frames[1]->SetHeight(120);
  bubble->frames[2]->SetTop(bubble->frames[2]->Top() + 100);
  bubble->ShowWithShadow(100, 100);
  Drain();
  plat::Bitmap shot = display->Screenshot();
  struct Sample {
    int x, y;
    uint32_t colour;
  };
  const Sample samples[] = {{5, 0, 0x5F5519},  {0, 5, 0x5F5519},  {295, 50, 0x5F5519}, {5, 99, 0x5F5519},
                            {5, 1, 0xFFD689},  {294, 50, 0xFFD689}, {5, 2, 0xFEFDFB},  {5, 97, 0xFEFDFB}};
  for (const Sample& s : samples)
    EXPECT_EQ(shot.Pixel(100 + s.x, 100 + s.y) & 0xFFFFFF, s.colour) << s.x << "," << s.y;
  // The cut corner shows what lies below (the shadow), not the frame.
  EXPECT_NE(shot.Pixel(100, 100) & 0xFFFFFF, 0x5F5519u);
  // The crop keeps 30 pixels around the bubble on each side, so the shadow is in the picture too.
  plat::Bitmap crop(296 + 60, 100 + 60);
  plat::CopyRect(crop, 0, 0, shot, 100 - 30, 100 - 30, crop.Width(), crop.Height());
  ASSERT_TRUE(plat::WritePng(crop, zvtest::PicturePath("bubble.png")));
}

}  // namespace
}  // namespace bubbletest
