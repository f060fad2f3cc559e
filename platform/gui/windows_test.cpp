/*
 * These tests drive the window layer through a display that needs no real screen: they make
 * windows, inject pointer and key events or call the window functions directly, and then read back
 * the message log, the z-order, the rectangles or a screenshot. Injected input only reaches a
 * window once the queue is drained, while sent messages are logged before the call returns, so
 * some checks follow a Drain and others do not. The log, the recorded paints and the message
 * handlers belong to the fixture and are shared by all windows of a test, so a test clears the log
 * where earlier traffic would spoil a count. The last test runs on a back-end of its own that
 * remembers window places, to check reports from a window manager.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <thread>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/gui/gui_fixture.h"

using namespace plat;
using gui::PointerAction;
using guitest::Desktop;

namespace {

// The chat form's shape: the strip above cut away but for the head notch,
// the corners cut by one and two pixels.
std::vector<Rect> ChatShape(int w, int h) {
  // The union is built from overlapping bands whose right and bottom edges are exclusive. For 400
  // x 500 the left edge starts at x = 2 in row 30, x = 1 in row 31 and x = 0 from row 32, which
  // makes the stepped corner; the last rectangle is the notch, rows 8 to 29 and columns 24 to 83.
  return {{2, 30, w - 2, h}, {0, 32, w, h - 2}, {1, 31, w - 1, h - 1}, {24, 8, 84, 30}};
}

}  // namespace

// A pop-up opens where it was asked unless it would leave the work area:
// then on its other side (above a box, left of a point), and within it.
TEST(PlacePopup, FlipsWhereThePopupWouldLeaveTheWorkArea) {
  // The metrics are shared by the whole process, so they are kept here and put back at the end.
  // The checks below are EXPECTs, which do not return early, so the restoring line is reached even
  // when a case fails.
  const Size screen = GetScreenSize();
  const Rect work = GetWorkArea();
  SetDesktopMetrics({1280, 800}, {0, 0, 1280, 770});
  // Each axis is decided by itself. In "flipped left" x = 1200 + 200 passes 1280 and takes the
  // flipped 1000, while y = 100 + 20 fits and stays 100 although the flipped point says 60. In
  // "flipped above" 600 + 258 = 858 passes the work area's 770, so y becomes 320.
  const struct {
    const char* name;
    Size size;
    // When neither side fits, the place is pushed back inside: a height of 50 with 760 and 775
    // both too low ends at 770 - 50 = 720. A pop-up taller than the work area keeps its top edge
    // visible, so a height of 900 is placed at y = 0.
    Point preferred, flipped, placed;
  } cases[] = {
      {"fits below", {100, 258}, {50, 400}, {50, 120}, {50, 400}},
      {"flipped above", {100, 258}, {50, 600}, {50, 320}, {50, 320}},
      {"flipped left", {200, 20}, {1200, 100}, {1000, 60}, {1000, 100}},
      {"above the top: below", {446, 286}, {300, -100}, {300, 190}, {300, 190}},
      {"no side fits: kept within", {100, 900}, {50, 600}, {50, -500}, {50, 0}},
      // The screen's last 30 rows are the panel's, outside the work area.
      {"ends on the panel: flipped above", {100, 50}, {50, 740}, {50, 690}, {50, 690}},
      {"both sides reach the panel: kept above it", {100, 50}, {50, 760}, {50, 775}, {50, 720}},
  };
  for (const auto& c : cases) {
    const Point p = PlacePopup(c.size, c.preferred, c.flipped);
    EXPECT_EQ(p.x, c.placed.x) << c.name;
    EXPECT_EQ(p.y, c.placed.y) << c.name;
  }
  SetDesktopMetrics(screen, work);
}

TEST_F(Desktop, ZOrderKeepsTheTopmostBandAboveAndShowRaises) {
  // None of these windows needs to be shown first: a new window enters the order at the top of its
  // own band even while hidden.
  WndHandle a = Make({0, 0, 100, 100}, 0xFF);
  WndHandle b = Make({0, 0, 100, 100}, 0xFF00);
  WndHandle tool = Make({0, 0, 50, 50}, 0xFF0000, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  WndHandle c = Make({0, 0, 100, 100}, 0xFFFF);
  // c was made after tool and still comes below it, because creation only raises a window within
  // its band.
  EXPECT_EQ(ZOrder(), (std::vector<WndHandle>{tool, c, b, a}));
  ShowWindow(a, SW_SHOW);
  EXPECT_EQ(ZOrder(), (std::vector<WndHandle>{tool, a, c, b}));
  ShowWindow(b, SW_SHOWNOACTIVATE);  // shown where it is
  EXPECT_EQ(ZOrder(), (std::vector<WndHandle>{tool, a, c, b}));
  // The empty rectangle is ignored because of SWP_NOMOVE and SWP_NOSIZE; without them the window
  // would be asked to take that rectangle. b enters the topmost band above tool, which was there
  // first.
  SetWindowPos(b, HWND_TOPMOST, {}, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(ZOrder(), (std::vector<WndHandle>{b, tool, a, c}));
  // Leaving the band: the top of the normal band.
  SetWindowPos(b, HWND_NOTOPMOST, {}, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(ZOrder(), (std::vector<WndHandle>{tool, b, a, c}));
  SetWindowPos(a, HWND_BOTTOM, {}, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(ZOrder(), (std::vector<WndHandle>{tool, b, c, a}));
  // Activating a normal window never lifts it above the band.
  ShowWindow(c, SW_SHOW);
  EXPECT_EQ(ZOrder().front(), tool);
}

TEST_F(Desktop, StayOnTopOnAndOffRaisesTheThreeInTurn) {
  WndHandle chat = Make({500, 300, 1190, 860}, 0xFF, WS_EX_LAYERED);
  WndHandle shadow = Make({516, 300, 1206, 860}, 0, WS_EX_LAYERED | WS_EX_TRANSPARENT);
  WndHandle background = Make({500, 300, 1190, 860}, 0xFF00);
  WndHandle other = Make({0, 0, 10, 10}, 0xFF0000);
  // Each round trip through the topmost band leaves the window at the top of the normal one, so
  // the last to make it ends highest. From other, background, shadow, chat the order passes
  // through background first, then shadow, then chat, and other sinks to the bottom.
  for (WndHandle h : {background, shadow, chat}) {
    SetWindowPos(h, HWND_TOPMOST, {}, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(h, HWND_NOTOPMOST, {}, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  EXPECT_EQ(ZOrder(), (std::vector<WndHandle>{chat, shadow, background, other}));
}

TEST_F(Desktop, HitsFollowTheRegionAtCutCornersAndTheHeadNotch) {
  WndHandle below = Make({100, 100, 500, 600}, 0xFF);
  WndHandle chat = Make({100, 100, 500, 600}, 0xFF00);
  ShowWindow(below, SW_SHOW);
  ShowWindow(chat, SW_SHOW);
  SetWindowRgn(chat, ChatShape(400, 500));
  // Both windows have the same rectangle, so a point cut out of chat must land on below. In row
  // 499 only the first band is left, columns 2 to 397, so 397 hits and 399 misses; x = 84 misses
  // the notch because its right edge is exclusive.
  struct Case {
    Point client;
    bool chatHit;
  } cases[] = {
      {{0, 32}, true},  {{0, 31}, false}, {{1, 31}, true},   {{1, 30}, false}, {{2, 30}, true},
      {{399, 32}, true}, {{399, 31}, false}, {{397, 499}, true}, {{399, 499}, false}, {{0, 497}, true},
      {{24, 8}, true},  {{83, 29}, true}, {{84, 29}, false}, {{23, 20}, false}, {{50, 7}, false},
      {{200, 10}, false},
  };
  for (const Case& c : cases) {
    Point s{100 + c.client.x, 100 + c.client.y};
    EXPECT_EQ(WindowFromPoint(s), c.chatHit ? chat : below) << c.client.x << "," << c.client.y;
  }
  // A new region replaces the old one.
  SetWindowRgn(chat, {{0, 0, 10, 10}});
  // The client point (5, 5) lay outside the chat shape and is now inside, while (50, 200) lay
  // inside and is now outside, so a region merged with the old one would fail the second check.
  EXPECT_EQ(WindowFromPoint({105, 105}), chat);
  EXPECT_EQ(WindowFromPoint({100 + 50, 100 + 200}), below);
}

TEST_F(Desktop, PassThroughAndClearPixelsReachTheWindowBelow) {
  WndHandle below = Make({0, 0, 200, 200}, 0xFF);
  ShowWindow(below, SW_SHOW);
  WndHandle shadow = Make({0, 0, 100, 100}, 0, WS_EX_LAYERED | WS_EX_TRANSPARENT);
  ShowWindow(shadow, SW_SHOWNA);
  // Every pixel gets a non-zero alpha, so it cannot be clear pixels that let the pointer through
  // here: the pass-through style alone has to do it.
  Bitmap dark(100, 100, PixelFormat::Argb);
  dark.Fill(0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) dark.Row(y)[x] = 0x80000000u;
  UpdateLayeredWindow(shadow, nullptr, dark, 255);
  EXPECT_EQ(WindowFromPoint({50, 50}), below);

  WndHandle layered = Make({100, 0, 200, 100}, 0, WS_EX_LAYERED);
  ShowWindow(layered, SW_SHOWNA);
  // Only columns 0 to 49 are written; the rest stay as the bitmap was made and must count as
  // clear. The window starts at x = 100, so screen x = 120 is column 20, opaque, and 170 is column
  // 70, clear.
  Bitmap half(100, 100, PixelFormat::Argb);  // left half opaque, right half clear
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 50; ++x) half.Row(y)[x] = 0xFF00FF00u;
  UpdateLayeredWindow(layered, nullptr, half, 255);
  EXPECT_EQ(WindowFromPoint({120, 50}), layered);
  EXPECT_EQ(WindowFromPoint({170, 50}), below);

  // A child carrying the bit is hit as usual.
  WndHandle child = Make({10, 110, 60, 160}, 0xFFFF, WS_EX_TRANSPARENT, WS_CHILD | WS_VISIBLE, below, 3);
  // The child sits at (10, 110) on the screen since its parent starts at the origin, and
  // pass-through is honoured only for top-level windows.
  EXPECT_EQ(WindowFromPoint({20, 120}), child);
  EXPECT_EQ(GetDlgItem(below, 3), child);
}

TEST_F(Desktop, CapturedMovesOutsideArriveInClientCoordinatesWithEnterAndLeave) {
  WndHandle a = Make({100, 100, 300, 300}, 0xFF);
  WndHandle b = Make({400, 100, 600, 300}, 0xFF00);
  ShowWindow(a, SW_SHOW);
  ShowWindow(b, SW_SHOW);
  display->InjectMouse(PointerAction::Move, {150, 150});
  // Crossing from a to b gives a its leave and b its enter. b gets no leave, as the pointer is
  // still over it, hence two enters and one leave.
  display->InjectMouse(PointerAction::Move, {450, 150});
  Drain();
  auto enters = Of(WM_MOUSEENTER), leaves = Of(WM_MOUSELEAVE);
  ASSERT_EQ(enters.size(), 2u);
  EXPECT_EQ(enters[0].window, a);
  EXPECT_EQ(enters[1].window, b);
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0].window, a);

  log.clear();
  // With the capture set, both moves go to a whatever lies under the pointer. Its origin is (100,
  // 100), so (50, 20) arrives as (-50, -80); the negative values survive because the halves of
  // lParam are read as signed 16-bit numbers.
  SetCapture(a);
  display->InjectMouse(PointerAction::Move, {50, 20});   // left of and above a
  display->InjectMouse(PointerAction::Move, {500, 200});  // over b
  Drain();
  auto moves = Of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 2u);
  for (auto& m : moves) EXPECT_EQ(m.window, a);
  EXPECT_EQ(ParamPoint(moves[0].lParam), (Point{-50, -80}));
  EXPECT_EQ(ParamPoint(moves[1].lParam), (Point{400, 100}));
  // The former captor is told during the call itself, so the log can be checked without a Drain.
  SetCapture(b);
  ASSERT_EQ(Of(WM_CAPTURECHANGED).size(), 1u);
  EXPECT_EQ(Of(WM_CAPTURECHANGED)[0].window, a);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_EQ(Of(WM_CAPTURECHANGED).back().window, b);
}

TEST_F(Desktop, ButtonsWheelKeysAndCharactersReachTheirWindows) {
  WndHandle form = Make({100, 100, 400, 400}, 0xFF);
  ShowWindow(form, SW_SHOW);
  WndHandle edit = Make({10, 20, 110, 70}, 0xFFFF, 0, WS_CHILD | WS_VISIBLE, form, 2);
  display->InjectMouse(PointerAction::RightDown, {130, 140});
  display->InjectMouse(PointerAction::LeftDown, {300, 300});
  display->InjectMouse(PointerAction::Wheel, {300, 300}, -120);
  Drain();
  ASSERT_EQ(Of(WM_RBUTTONDOWN).size(), 1u);
  // The edit starts at 100 + 10, 100 + 20 on the screen, so the press at (130, 140) is (20, 20) in
  // its own coordinates, not in the form's.
  EXPECT_EQ(Of(WM_RBUTTONDOWN)[0].window, edit);
  EXPECT_EQ(ParamPoint(Of(WM_RBUTTONDOWN)[0].lParam), (Point{20, 20}));
  ASSERT_EQ(Of(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Of(WM_LBUTTONDOWN)[0].window, form);
  EXPECT_EQ(Of(WM_LBUTTONDOWN)[0].wParam & MK_RBUTTON, MK_RBUTTON);  // still held
  ASSERT_EQ(Of(WM_MOUSEWHEEL).size(), 1u);
  // The wheel's turn travels in the upper half of wParam, and the 16-bit cast brings back its
  // sign.
  EXPECT_EQ(static_cast<int16_t>(Of(WM_MOUSEWHEEL)[0].wParam >> 16), -120);

  // Keys and characters have no position; they go to the window with the focus, so it must be set
  // before they are drained.
  SetFocus(edit);
  display->InjectKey(0x0D, true);
  display->InjectKey(0x0D, false);
  display->InjectChar('a');
  display->InjectChar(0xC4E3);  // a double-byte GBK character, lead x 256 + trail
  Drain();
  ASSERT_EQ(Of(WM_KEYDOWN).size(), 1u);
  EXPECT_EQ(Of(WM_KEYDOWN)[0].window, edit);
  EXPECT_EQ(Of(WM_KEYDOWN)[0].wParam, 0x0Du);
  EXPECT_EQ(Of(WM_KEYUP).size(), 1u);
  auto chars = Of(WM_CHAR);
  // The double-byte character arrives as one message, not one for each byte, and the injected key
  // 0x0D makes no character of its own; otherwise the count would be higher than two.
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[1].wParam, 0xC4E3u);
}

TEST_F(Desktop, AClickActivatesAndAClickElsewhereDeactivatesAStayOnTopToolWindow) {
  WndHandle form = Make({100, 100, 400, 400}, 0xFF);
  WndHandle tool = Make({600, 100, 700, 200}, 0xFF00, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  ShowWindow(form, SW_SHOW);
  // SW_SHOWNA leaves the activation alone, so form stays active and the click below has something
  // to change.
  ShowWindow(tool, SW_SHOWNA);
  EXPECT_EQ(GetActiveWindow(), form);
  log.clear();
  Click({650, 150});
  EXPECT_EQ(GetActiveWindow(), tool);
  auto acts = Of(WM_ACTIVATE);
  // The window losing the activation is told before the one gaining it, and the gaining one learns
  // that a click was the cause.
  ASSERT_EQ(acts.size(), 2u);
  EXPECT_EQ(acts[0].window, form);
  EXPECT_EQ(acts[0].wParam, WA_INACTIVE);
  EXPECT_EQ(acts[1].window, tool);
  EXPECT_EQ(acts[1].wParam, WA_CLICKACTIVE);
  EXPECT_EQ(GetFocus(), tool);

  // The cases depend on their order: the tool window is active at the start, and each click moves
  // the activation away from the window the one before left active. The last point is over the
  // bare desktop, so no window is active afterwards.
  struct Case {
    Point where;
    WndHandle active;
  } cases[] = {{{200, 200}, form}, {{650, 150}, tool}, {{1000, 600}, 0}};
  for (const Case& c : cases) {
    log.clear();
    Click(c.where);
    EXPECT_EQ(GetActiveWindow(), c.active);
    ASSERT_FALSE(Of(WM_ACTIVATE).empty());
    EXPECT_EQ(Of(WM_ACTIVATE)[0].wParam, WA_INACTIVE);
  }
  EXPECT_EQ(GetFocus(), 0u);
  // The log is cleared before each case, so this counts only the focus lost by the click on the
  // desktop.
  EXPECT_EQ(Of(WM_KILLFOCUS).size(), 1u);
}

TEST_F(Desktop, InvalidationsMakeOnePaintOfTheirUnionAfterPostsBeforeADueTimer) {
  ManualClock clock;
  ScopedClock use(clock);
  WndHandle form = Make({0, 0, 400, 600}, 0xFF);
  ShowWindow(form, SW_SHOW);
  Drain();
  // Showing the form already made it paint; that first paint is dropped so that the count below
  // covers only the three invalidations.
  paints.clear();
  log.clear();
  SetTimer(form, 7, 10);
  // The timer was due after 10 and the clock now stands at 20, so it is ready before anything is
  // posted and still has to wait for the posts and the paint.
  clock.Advance(20);
  Rect r1{10, 10, 20, 20}, r2{100, 50, 120, 60}, r3{5, 200, 8, 300};
  InvalidateRect(form, &r1, false);
  PostMessage(form, kMsgUser + 1, 0, 0);
  // One request to erase among the three is enough: it sticks to the merged rectangle, and the
  // background is erased once for all of it.
  InvalidateRect(form, &r2, true);
  InvalidateRect(form, &r3, false);
  PostMessage(form, kMsgUser + 2, 0, 0);
  ProcessMessages();
  std::vector<uint32_t> order;
  // The erase is left out of the order because it comes as part of the paint and has its own count
  // below.
  for (const auto& s : log)
    if (s.message != WM_ERASEBKGND) order.push_back(s.message);
  EXPECT_EQ(order, (std::vector<uint32_t>{kMsgUser + 1, kMsgUser + 2, WM_PAINT, kMsgTimer}));
  ASSERT_EQ(paints.size(), 1u);
  // The union takes the smallest left and top, 5 and 10, and the largest right and bottom, 120 and
  // 300, each from a different rectangle or pair of edges.
  EXPECT_EQ(paints[0].rect, (Rect{5, 10, 120, 300}));
  EXPECT_EQ(Of(WM_ERASEBKGND).size(), 1u);
  KillTimer(form, 7);
}

TEST_F(Desktop, ChildWindowsPaintIntoTheirFormAndNotifyIt) {
  WndHandle form = Make({10, 10, 110, 110}, 0xFF0000);
  WndHandle child = Make({20, 30, 60, 50}, 0x00FF00, 0, WS_CHILD | WS_VISIBLE, form, 5);
  // The result packs both parameters so that one number proves them: id 5 and lParam 7 give 5 *
  // 1000 + 7 = 5007, and the value also has to come back through NotifyParent.
  handlers[WM_NOTIFY] = [](WndHandle, uint32_t, uintptr_t wp, intptr_t lp) -> intptr_t {
    return static_cast<intptr_t>(wp) * 1000 + lp;
  };
  ShowWindow(form, SW_SHOW);
  Drain();
  Bitmap shot = display->Screenshot();
  // A screenshot is read as row y, then column x. The child covers (30, 40)-(70, 60) on the
  // screen, so (69, 59) is its last pixel and row 60 shows the form again.
  EXPECT_EQ(ColorOf(shot.Row(15)[15]), 0xFF0000u);
  EXPECT_EQ(ColorOf(shot.Row(10 + 30)[10 + 20]), 0x00FF00u);
  EXPECT_EQ(ColorOf(shot.Row(10 + 49)[10 + 59]), 0x00FF00u);
  EXPECT_EQ(ColorOf(shot.Row(10 + 50)[10 + 59]), 0xFF0000u);
  EXPECT_EQ(NotifyParent(child, 7), 5007);
  // Both origins add up: 10 + 20 + 1 = 31 and 10 + 30 + 2 = 42.
  EXPECT_EQ(ClientToScreen(child, {1, 2}), (Point{31, 42}));
  EXPECT_EQ(ScreenToClient(child, {31, 42}), (Point{1, 2}));
}

TEST_F(Desktop, ACaptionDragMovesAndACornerDragStopsAtTheMinimumSize) {
  WndHandle chat = Make({500, 200, 1190, 760}, 0xFF);
  SetMinTrackSize(chat, {370, 460});
  // The form starts the system loop from its own button-down.
  uintptr_t hitCode = HTCAPTION;
  // The system message is sent, not posted, so the drag runs inside this handler and takes the
  // moves and the release already queued behind the press. hitCode is captured by reference, which
  // lets the later drags reuse the handler with another edge.
  handlers[WM_LBUTTONDOWN] = [&](WndHandle w, uint32_t, uintptr_t, intptr_t) -> intptr_t {
    ReleaseCapture();
    SendMessage(w, WM_NCLBUTTONDOWN, hitCode, 0);
    return 0;
  };
  ShowWindow(chat, SW_SHOW);
  display->InjectMouse(PointerAction::LeftDown, {600, 250});
  display->InjectMouse(PointerAction::Move, {650, 280});
  display->InjectMouse(PointerAction::Move, {700, 300});
  display->InjectMouse(PointerAction::LeftUp, {700, 300});
  Drain();
  // The pointer went from (600, 250) to (700, 300), so the window shifts by (100, 50) and keeps
  // its 690 x 560.
  EXPECT_EQ(GetWindowRect(chat), (Rect{600, 250, 1290, 810}));
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_FALSE(Of(WM_MOVE).empty());

  hitCode = HTBOTTOMRIGHT;
  // The last pixel inside the window is grabbed. Dragging it to (700, 400) asks for 690 - 589 =
  // 101 by 560 - 409 = 151, which is below the minimum, so the size stops at 370 x 460 and the
  // corner at (970, 710); the top left corner stays put.
  display->InjectMouse(PointerAction::LeftDown, {1289, 809});
  display->InjectMouse(PointerAction::Move, {900, 700});
  display->InjectMouse(PointerAction::Move, {700, 400});
  display->InjectMouse(PointerAction::LeftUp, {700, 400});
  Drain();
  EXPECT_EQ(GetWindowRect(chat), (Rect{600, 250, 970, 710}));
  auto sizes = Of(WM_SIZE);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(ParamPoint(sizes.back().lParam), (Point{370, 460}));

  // A left-edge drag moves only that edge: 600 becomes 550 and the right side stays at 970.
  hitCode = HTLEFT;
  display->InjectMouse(PointerAction::LeftDown, {600, 500});
  display->InjectMouse(PointerAction::Move, {550, 500});
  display->InjectMouse(PointerAction::LeftUp, {550, 500});
  Drain();
  EXPECT_EQ(GetWindowRect(chat), (Rect{550, 250, 970, 710}));
}

TEST_F(Desktop, ADragThatRestsGoesOnUntilTheButtonIsReleased) {
  WndHandle chat = Make({500, 200, 1190, 760}, 0xFF);
  handlers[WM_LBUTTONDOWN] = [](WndHandle w, uint32_t, uintptr_t, intptr_t) -> intptr_t {
    ReleaseCapture();
    SendMessage(w, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    return 0;
  };
  ShowWindow(chat, SW_SHOW);
  // A person's hand: pauses far longer than one turn of the loop's wait.
  display->SetInteractive(true);
  display->InjectMouse(PointerAction::LeftDown, {600, 250});
  // The events come from a second thread while this one is inside the drag loop, so an empty queue
  // must make the loop wait and not end the drag.
  std::thread hand([this] {
    usleep(200000);
    display->InjectMouse(PointerAction::Move, {650, 280});
    usleep(200000);
    display->InjectMouse(PointerAction::Move, {700, 300});
    usleep(200000);
    display->InjectMouse(PointerAction::LeftUp, {700, 300});
  });
  Drain();
  // The thread must be joined before its object goes out of scope, or the program is terminated.
  // The second Drain then handles whatever arrived after the first one returned.
  hand.join();
  display->SetInteractive(false);
  Drain();
  EXPECT_EQ(GetWindowRect(chat), (Rect{600, 250, 1290, 810}));
  EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(Desktop, MaximiseFillsTheWorkAreaAndRestoreReturns) {
  WndHandle form = Make({100, 120, 500, 520}, 0xFF);
  ShowWindow(form, SW_SHOW);
  SendMessage(form, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(form));
  EXPECT_EQ(GetWindowRect(form), GetWorkArea());
  EXPECT_EQ(Of(WM_SIZE).back().wParam, SIZE_MAXIMIZED);
  SendMessage(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(form));
  // A minimised window still counts as visible, yet the pointer cannot find it, so the two states
  // have to be asked for separately.
  EXPECT_TRUE(IsWindowVisible(form));
  EXPECT_EQ(WindowFromPoint({200, 200}), 0u);
  SendMessage(form, WM_SYSCOMMAND, SC_RESTORE, 0);  // back to maximised
  EXPECT_TRUE(IsZoomed(form));
  EXPECT_FALSE(IsIconic(form));
  // The first restore only undid the minimising; this one undoes the maximising and needs the
  // rectangle from before it, kept through both changes.
  SendMessage(form, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(form));
  EXPECT_EQ(GetWindowRect(form), (Rect{100, 120, 500, 520}));
  // No handler takes the message, so the default procedure destroys the window.
  SendMessage(form, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(form));
  EXPECT_EQ(Of(WM_DESTROY).size(), 1u);
}

TEST_F(Desktop, AnimateWindowEndsAtOnceAndIsRecordedOnTheClock) {
  ManualClock clock;
  ScopedClock use(clock);
  WndHandle form = Make({0, 0, 50, 50}, 0xFF, WS_EX_LAYERED);
  uint32_t t0 = TickCount();
  // The form was never shown; a fade without AW_HIDE ends with it visible, and the state is
  // reached before the call returns, with no wait on the clock.
  AnimateWindow(form, 250, AW_BLEND);
  EXPECT_TRUE(IsWindowVisible(form));
  clock.Advance(1000);
  AnimateWindow(form, 150, AW_BLEND | AW_HIDE);
  EXPECT_FALSE(IsWindowVisible(form));
  FlashWindow(form, true);
  TaskbarAddTab(form);
  EXPECT_TRUE(display->HasTaskbarTab(form));
  TaskbarDeleteTab(form);
  auto calls = RecordedGuiCalls();
  // Two fades, the flash and the two tab calls make five, in the order they were made. The count
  // relies on the record being empty when the test starts.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].kind, GuiCall::Animate);
  EXPECT_EQ(calls[0].tick, t0);
  EXPECT_EQ(calls[0].time, 250u);
  EXPECT_EQ(calls[1].tick, t0 + 1000);
  EXPECT_EQ(calls[1].flags, AW_BLEND | AW_HIDE);
  EXPECT_EQ(calls[2].kind, GuiCall::Flash);
  EXPECT_EQ(calls[4].kind, GuiCall::DeleteTab);
  EXPECT_FALSE(display->HasTaskbarTab(form));
}

TEST_F(Desktop, HooksRunInAModalLoopThatKeepsOtherWindowsFromInput) {
  WndHandle owner = Make({0, 0, 300, 300}, 0xFF);
  WndHandle dialog = Make({400, 0, 600, 200}, 0xFF00);
  ShowWindow(owner, SW_SHOW);
  ShowWindow(dialog, SW_SHOW);
  std::vector<uint32_t> hooked;
  // The hook sees a message before its window does, and returning true keeps it from being
  // dispatched: message 9 is found in hooked but not in the log.
  int id = AddMessageHook([&](WindowMessage& m) {
    hooked.push_back(m.message);
    return m.message == kMsgUser + 9;  // eaten
  });
  bool done = false;
  handlers[kMsgUser + 1] = [&](WndHandle, uint32_t, uintptr_t, intptr_t) -> intptr_t {
    done = true;
    return 0;
  };
  display->InjectMouse(PointerAction::LeftDown, {100, 100});  // the owner: no input now
  display->InjectMouse(PointerAction::LeftUp, {100, 100});
  PostMessage(dialog, kMsgUser + 9, 0, 0);
  PostMessage(dialog, kMsgUser + 1, 0, 0);
  log.clear();
  // True means that done() ended the loop, not a quit message. The handler sets done from inside
  // the loop, so the condition has to be asked again after messages are dispatched.
  EXPECT_TRUE(RunModalLoop(dialog, [&] { return done; }));
  // The hook refers to a local vector and would otherwise still be called for the messages of the
  // click below.
  RemoveMessageHook(id);
  EXPECT_TRUE(Of(WM_LBUTTONDOWN).empty());
  EXPECT_TRUE(Of(kMsgUser + 9).empty());
  EXPECT_EQ(Of(kMsgUser + 1).size(), 1u);
  EXPECT_NE(std::find(hooked.begin(), hooked.end(), kMsgUser + 9), hooked.end());
  // The click on the owner was swallowed whole: it neither reached the owner nor took the
  // activation from the dialog.
  EXPECT_EQ(GetActiveWindow(), dialog);
  // Input reaches the owner again afterwards.
  Click({100, 100});
  EXPECT_EQ(Of(WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(Desktop, ClassesAndWindowLongs) {
  EXPECT_FALSE(IsWindowClassRegistered("RichEdit20A"));
  WindowClass cls;
  cls.name = "RichEdit20A";
  EXPECT_TRUE(RegisterWindowClass(cls));
  EXPECT_FALSE(RegisterWindowClass(cls));
  EXPECT_TRUE(IsWindowClassRegistered("RichEdit20A"));
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", 0, {0, 0, 10, 10}), 0u);
  EXPECT_EQ(CreateWindowEx(0, "RichEdit20A", WS_CHILD, {0, 0, 10, 10}, 0, 1), 0u);  // no parent
  WndHandle form = Make({0, 0, 100, 100}, 0xFF);
  // The class has no procedure and none is given here, so this window runs on the default one.
  WndHandle edit = CreateWindowEx(0, "RichEdit20A", WS_CHILD | WS_VISIBLE | WS_VSCROLL, {0, 0, 10, 10}, form, 3);
  ASSERT_NE(edit, 0u);
  EXPECT_EQ(GetWindowLong(edit, GWL_ID), 3);
  EXPECT_EQ(GetWindowLong(edit, GWL_STYLE) & (WS_VSCROLL | WS_VISIBLE), intptr_t{WS_VSCROLL | WS_VISIBLE});
  SetWindowLong(edit, GWL_USERDATA, 1234);
  EXPECT_EQ(GetWindowLong(edit, GWL_USERDATA), 1234);
  // The style takes effect during the call: form moves to the topmost band, and other, made
  // afterwards, still lands below it.
  SetWindowLong(form, GWL_EXSTYLE, WS_EX_TOPMOST);
  WndHandle other = Make({0, 0, 100, 100}, 0xFF00);
  EXPECT_EQ(ZOrder().front(), form);
  (void)other;
  DestroyWindow(form);
  EXPECT_FALSE(IsWindow(edit));  // children go with it
  // The class list outlives the test, so the name is freed for others in the same process.
  UnregisterWindowClass("RichEdit20A");
}

// The picture waits for the paints due (the form's first one here), so that
// it never shows a window half painted.
TEST_F(Desktop, SigusrWritesTheDesktopAtTheLoopsNextTurnOnceItsPaintsAreDone) {
  std::string folder = ::testing::TempDir() + "zvpictures";
  ::setenv("ZV_PICTURES", folder.c_str(), 1);
  std::vector<std::string> paths;
  uint32_t seen = 0;
  // The writer stands in for the PNG file: it keeps the path and one pixel, enough to tell whether
  // the form was already painted when the picture was taken.
  SetPictureWriter([&](const Bitmap& desktop, const std::string& path) {
    paths.push_back(path);
    seen = ColorOf(desktop.Row(5)[5]);
    return true;
  });
  // ZV_PICTURES is set before this because the signal handler is installed when a window first
  // becomes visible.
  WndHandle form = Make({0, 0, 20, 20}, Rgb(9, 8, 7));
  ShowWindow(form, SW_SHOW);
  // raise returns only after the handler has run, so an empty list right afterwards shows that the
  // picture is left to the loop.
  std::raise(SIGUSR1);
  EXPECT_TRUE(paths.empty());  // the handler only marks it
  ProcessMessages();
  ::unsetenv("ZV_PICTURES");
  // The writer refers to locals of this test, so it is removed before the ASSERT below can leave
  // the function.
  SetPictureWriter(nullptr);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].rfind(folder + "/gui_tests-", 0), 0u) << paths[0];
  EXPECT_EQ(paths[0].substr(paths[0].size() - 4), ".png");
  EXPECT_EQ(seen, Rgb(9, 8, 7));
}

TEST_F(Desktop, TheCursorFollowsTheWindowUnderThePointer) {
  WndHandle form = Make({0, 0, 300, 300}, 0xFF);
  ShowWindow(form, SW_SHOW);
  WndHandle head = Make({16, 0, 92, 76}, 0xFF00, 0, WS_CHILD | WS_VISIBLE, form, 1);
  WndHandle split = Make({150, 0, 157, 300}, 0xFF00, 0, WS_CHILD | WS_VISIBLE, form, 2);
  SetWindowCursor(head, gui::Cursor::Hand);
  SetWindowCursor(split, gui::Cursor::SizeWE);
  // The second point lies between the children, right of 92 and left of 150, so the form's own
  // arrow must come back after the hand.
  struct Case {
    Point at;
    gui::Cursor cursor;
  } cases[] = {{{20, 20}, gui::Cursor::Hand}, {{120, 120}, gui::Cursor::Arrow}, {{153, 10}, gui::Cursor::SizeWE}};
  for (const Case& c : cases) {
    display->InjectMouse(PointerAction::Move, c.at);
    Drain();
    EXPECT_EQ(display->LastCursor(), c.cursor) << c.at.x;
  }
  SetClipboardText("\xC4\xE3");
  EXPECT_EQ(GetClipboardText(), "\xC4\xE3");
}

TEST_F(Desktop, ADisabledWindowHoldsThePointerFromTheOneBelowAndTakesNoInput) {
  WndHandle below = Make({0, 0, 200, 200}, 0xFF);
  WndHandle over = Make({0, 0, 100, 100}, 0xFF00);
  ShowWindow(below, SW_SHOW);
  ShowWindow(over, SW_SHOW);
  WndHandle button = Make({50, 50, 90, 90}, 0xFF, 0, WS_CHILD | WS_VISIBLE | WS_DISABLED, over, 4);
  EXPECT_EQ(WindowFromPoint({60, 60}), over);  // a disabled child leaves it to its parent
  EnableWindow(button, true);
  EXPECT_EQ(WindowFromPoint({60, 60}), button);
  EnableWindow(over, false);
  EXPECT_EQ(WindowFromPoint({20, 20}), over);
  log.clear();
  Click({20, 20});
  EXPECT_TRUE(Of(WM_LBUTTONDOWN).empty());
  // over was shown last and was already active. Had the click fallen through to below, that window
  // would be the active one now.
  EXPECT_EQ(GetActiveWindow(), over);
}

TEST_F(Desktop, TheCanvasOfAPaintIsInClientCoordinatesClippedToTheInvalidRectangle) {
  WndHandle form = Make({100, 100, 300, 300}, Rgb(0, 0, 0));
  // This child brings its own procedure, used in place of the class's. It fills its whole client
  // area on purpose, so that only the clipping of the canvas can keep the fill inside the invalid
  // part.
  WndHandle child = CreateWindowEx(0, "TestForm", WS_CHILD | WS_VISIBLE, {40, 50, 140, 150}, form, 1,
                                   [](WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
                                     if (m != WM_PAINT) return DefWindowProc(w, m, wp, lp);
                                     PaintStruct ps;
                                     if (Canvas* c = BeginPaint(w, ps)) {
                                       c->brush.color = Rgb(200, 0, 0);
                                       c->FillRect({0, 0, 100, 100});  // the whole client area
                                     }
                                     // The paint is ended even when there was no canvas.
                                     EndPaint(w, ps);
                                     return 0;
                                   });
  ShowWindow(form, SW_SHOW);
  Drain();
  Rect part{10, 10, 20, 20};
  InvalidateRect(form, nullptr, false);
  Drain();
  // The child's area blacked out behind its back, then a part of it invalid.
  Bitmap* surface = nullptr;
  {
    // This pair is used outside a paint message, only to get at the form's surface; the Drain
    // before it left nothing waiting to be painted.
    PaintStruct ps;
    BeginPaint(form, ps);
    surface = ps.surface;
    EndPaint(form, ps);
  }
  ASSERT_NE(surface, nullptr);
  // The loop works in the surface's coordinates, where the child starts at (40, 50). Nothing is
  // invalidated by writing there, so black stays wherever the next paint does not reach.
  for (int y = 50; y < 150; ++y)
    for (int x = 40; x < 140; ++x) surface->Row(y)[x] = WordOf(Rgb(0, 0, 0));
  InvalidateRect(child, &part, false);
  Drain();
  Bitmap shot = display->Screenshot();
  // The child starts at (140, 150) on the screen. Its rows and columns 10 to 19 are red again,
  // with 20 exclusive, while rows 9 and 20 and the middle keep the black.
  EXPECT_EQ(ColorOf(shot.Row(100 + 50 + 10)[100 + 40 + 10]), Rgb(200, 0, 0));
  EXPECT_EQ(ColorOf(shot.Row(100 + 50 + 19)[100 + 40 + 19]), Rgb(200, 0, 0));
  EXPECT_EQ(ColorOf(shot.Row(100 + 50 + 20)[100 + 40 + 10]), Rgb(0, 0, 0));
  EXPECT_EQ(ColorOf(shot.Row(100 + 50 + 9)[100 + 40 + 10]), Rgb(0, 0, 0));
  EXPECT_EQ(ColorOf(shot.Row(100 + 50 + 50)[100 + 40 + 50]), Rgb(0, 0, 0));
}

namespace {

// A back-end that keeps where it last put or heard of each window, as the
// X module does; the window manager's reports go through its sink.
class PlacingDisplay : public gui::HeadlessDisplay {
 public:
  // The base class gets the sink too, as it needs it for injected input; the copy kept here is for
  // reports made straight from this class.
  void SetSink(gui::DisplaySink* sink) override {
    m_sink = sink;
    HeadlessDisplay::SetSink(sink);
  }
  void Move(WndHandle window, const Rect& rect) override {
    m_places[window] = rect;
    HeadlessDisplay::Move(window, rect);
  }
  // A window never moved or reported has no place: the result is false and rect is left as it was.
  bool Placement(WndHandle window, Rect& rect) override {
    auto it = m_places.find(window);
    if (it == m_places.end()) return false;
    rect = it->second;
    return true;
  }
  // The place is stored before the report is passed on. A later Move overwrites the entry, so a
  // report still waiting at that time no longer matches what Placement answers. The sink must have
  // been set by then.
  void WindowManagerPlaces(WndHandle window, const Rect& rect) {
    m_places[window] = rect;
    m_sink->Placed(window, rect);
  }

 private:
  gui::DisplaySink* m_sink = nullptr;
  std::map<WndHandle, Rect> m_places;
};

class PlacedDesktop : public Desktop {
 protected:
  // The base set-up runs first and its display is then replaced. The plain pointer is taken before
  // the move, since ownership passes to the layer and d is empty afterwards.
  void SetUp() override {
    Desktop::SetUp();
    auto d = std::make_unique<PlacingDisplay>();
    placing = d.get();
    gui::InstallDisplay(std::move(d));
  }
  PlacingDisplay* placing = nullptr;
};

// The window manager's place is where the window is, unless the program
// moved the window after the report: the report was already stale when
// its turn came (a chat window placed by the program stayed where the
// window manager had first put it, and took clicks there).
TEST_F(PlacedDesktop, AReportThatTheProgramsLaterMoveOvertookIsStale) {
  WndHandle w = Make({100, 100, 500, 400}, Rgb(0, 0, 200));
  ShowWindow(w, SW_SHOW);
  Drain();
  // With no move by the program in between, the reported place is taken over, size included, once
  // the queue is drained.
  placing->WindowManagerPlaces(w, {64, 40, 464, 340});
  Drain();
  EXPECT_EQ(GetWindowRect(w), (Rect{64, 40, 464, 340}));

  // The report is made first but handled only in the Drain, after MoveWindow has set a newer
  // place, so it must be dropped and not pull the window back to the origin.
  placing->WindowManagerPlaces(w, {0, 0, 320, 240});
  MoveWindow(w, {500, 300, 900, 600}, true);
  Drain();
  EXPECT_EQ(GetWindowRect(w), (Rect{500, 300, 900, 600}));

  // The window manager does not follow the move: it says so, and that holds.
  placing->WindowManagerPlaces(w, {120, 80, 520, 380});
  Drain();
  EXPECT_EQ(GetWindowRect(w), (Rect{120, 80, 520, 380}));
}

}  // namespace
