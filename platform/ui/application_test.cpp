/*
 * Exercises the toolkit's forms, timers, dialogs and hints through posted messages, injected input
 * and a test clock. The tests use the app and display of the Toolkit fixture and read the outcome
 * from window state or from handlers that record into locals. Where a test drives the messages
 * itself, it moves a ManualClock and then drains the queue. Where a modal call blocks, either a
 * RunningClock thread moves time meanwhile or the input is queued before the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/ui/colordialog.h"
#include "platform/ui/control.h"
#include "platform/ui/timer.h"
#include "platform/ui/ui_fixture.h"

using namespace plat;
using uitest::Toolkit;

namespace {

// Moves a test clock on while a loop waits, as time passes for a person.
class RunningClock {
 public:
  // The thread is the last member, so the clock, the scope and the stop flag exist before it
  // starts. Each pass adds stepMs and sleeps about a real millisecond; with 10, a wait of 100 ms
  // takes some ten passes.
  explicit RunningClock(int stepMs) : m_thread([this, stepMs] {
      while (!m_stop) {
        m_clock.Advance(stepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }) {}
  // Joins in the body, before the members go: destroying a thread that is still joinable would end
  // the process, and one still running would advance a dead clock.
  ~RunningClock() {
    m_stop = true;
    m_thread.join();
  }
  ManualClock& clock() { return m_clock; }

 private:
  ManualClock m_clock;
  ScopedClock m_scope{m_clock};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace

// The timer's handler runs inside the loop of ShowModal and is what ends it. The times are checked
// from below only, since the clock thread runs on between a tick and its handler.
TEST_F(Toolkit, ShowModalEndsOnTheModalResultATimerSetsAtItsThirdTick) {
  RunningClock time(10);
  ui::Form* main = MakeForm();
  auto* dialog = app->CreateForm<ui::Form>();
  dialog->SetBounds(150, 150, 200, 100);
  ui::Timer timer;
  // A tick's handler may run well after the tick was taken, so the ticks
  // are measured from before the timer runs.
  const uint32_t start = TickCount();
  timer.SetInterval(100);
  int ticks = 0;
  uint32_t firstTick = 0, thirdTick = 0;
  timer.SetOnTimer([&](ui::Timer&) {
    ++ticks;
    if (ticks == 1) firstTick = TickCount();
    if (ticks == 3) {
      thirdTick = TickCount();
      dialog->ModalResult = ui::mrOk;
    }
  });
  bool mainWasBlocked = false;
  dialog->OnShow = [&](ui::Control&) {
    // A click on the main form while the dialog runs reaches nothing.
    main->OnMouseDown = [&](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { mainWasBlocked = false; };
    // True before the clicks; one that got through to the main form would turn it back to false.
    // The point 110,110 lies outside the dialog, which begins at 150,150.
    mainWasBlocked = true;
    display->InjectMouse(gui::PointerAction::LeftDown, {110, 110});
    display->InjectMouse(gui::PointerAction::LeftUp, {110, 110});
  };
  EXPECT_EQ(dialog->ShowModal(), ui::mrOk);
  timer.SetEnabled(false);
  EXPECT_EQ(ticks, 3);
  EXPECT_GE(firstTick - start, 100u);
  EXPECT_GE(thirdTick - start, 300u);
  EXPECT_FALSE(dialog->Showing());
  EXPECT_TRUE(mainWasBlocked);
  EXPECT_EQ(GetActiveWindow(), main->Handle());
}

TEST_F(Toolkit, OnCloseDecidesBetweenHidingFreeingAndKeepingTheForm) {
  struct Case {
    const char* name;
    ui::CloseAction action;
    bool shown, alive;
  } cases[] = {
      {"hide", ui::CloseAction::Hide, false, true},
      {"free", ui::CloseAction::Free, false, false},
      {"none", ui::CloseAction::None, true, true},
  };
  MakeForm();  // the main form, whose close would end the application
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made with plain new, not through the application, so the test deletes it itself in the cases
    // that leave it alive.
    auto* f = new ui::Form;
    f->SetBounds(300, 300, 100, 100);
    bool destroyed = false;
    f->OnDestroy = [&](ui::Control&) { destroyed = true; };
    f->OnClose = [&](ui::Form&, ui::CloseAction& a) { a = c.action; };
    f->Show();
    // Taken now because f may be gone after the close; the checks below go by the handle and touch
    // f only when it lives.
    WndHandle h = f->Handle();
    // The way a close comes from a button of its own: inside a handler.
    PostMessage(h, WM_CLOSE, 0, 0);
    Drain();
    EXPECT_EQ(IsGuiWindow(h), c.alive);
    EXPECT_EQ(destroyed, !c.alive);
    if (c.alive) {
      EXPECT_EQ(f->Showing(), c.shown);
      delete f;
    }
  }
  EXPECT_FALSE(app->Terminated());
  app->MainForm()->Close();
  EXPECT_TRUE(app->Terminated());
}

TEST_F(Toolkit, RunShowsTheMainFormAndEndsAtTerminate) {
  auto* f = app->CreateForm<ui::Form>();
  int created = 0;
  auto* second = app->CreateForm<ui::Form>();
  second->OnCreate = [&](ui::Control&) { ++created; };  // too late: it ran in CreateForm
  EXPECT_EQ(app->MainForm(), f);
  // Posted from OnShow, the close waits in the queue until the loop in Run takes it; without it
  // Run would not return.
  f->OnShow = [&](ui::Control&) { PostMessage(f->Handle(), WM_CLOSE, 0, 0); };
  app->Run();
  EXPECT_TRUE(f->Showing());
  EXPECT_FALSE(second->Showing());
  EXPECT_EQ(created, 0);
  EXPECT_TRUE(app->Terminated());
}

// Two plain windows tell the outcomes apart: a message marked handled must not reach kept, while
// the one to sink is dispatched and ends the dialog.
TEST_F(Toolkit, ApplicationEventsSeeEveryMessageOfAModalLoopAndMayHandleIt) {
  RunningClock time(10);
  MakeForm();
  auto* dialog = app->CreateForm<ui::Form>();
  WndHandle sink = CreateWindow([&](const WindowMessage& m) {
    if (m.message == kMsgUser + 2) dialog->ModalResult = ui::mrCancel;
  });
  ui::ApplicationEvents events;
  std::vector<uint32_t> seen;
  int reachedKept = 0;
  WndHandle kept = CreateWindow([&](const WindowMessage&) { ++reachedKept; });
  events.OnMessage = [&](WindowMessage& m, bool& handled) {
    if (m.window == sink || m.window == kept) seen.push_back(m.message);
    if (m.window == kept) handled = true;
  };
  dialog->OnShow = [&](ui::Control&) {
    PostMessage(kept, kMsgUser + 1, 0, 0);
    PostMessage(sink, kMsgUser + 2, 0, 0);
  };
  EXPECT_EQ(dialog->ShowModal(), ui::mrCancel);
  EXPECT_EQ(seen, (std::vector<uint32_t>{kMsgUser + 1, kMsgUser + 2}));
  EXPECT_EQ(reachedKept, 0);
  DestroyWindow(sink);
  DestroyWindow(kept);
}

TEST_F(Toolkit, AnExceptionInAHandlerIsCountedAndShownAndTheLoopGoesOn) {
  MessageBoxRecorder boxes;
  app->Title = "社区";
  ui::Form* f = MakeForm();
  auto* box = new ui::PaintBox(f);
  box->SetBounds(0, 0, 50, 50);
  int clicks = 0;
  box->OnClick = [&](ui::Control&) {
    ++clicks;
    if (clicks == 1) throw std::runtime_error("bad row");
  };
  ui::Timer timer;
  ManualClock clock;
  // An interval of 0 keeps the timer still until the test clock is in place, so that the 50 ms
  // below count on that clock.
  timer.SetInterval(0);
  int ticks = 0;
  {
    ScopedClock scope(clock);
    timer.SetOnTimer([&](ui::Timer&) {
      ++ticks;
      throw 42;
    });
    timer.SetInterval(50);
    Down(f, 10, 10);
    Up(f, 10, 10);
    Down(f, 10, 10);
    Up(f, 10, 10);
    clock.Advance(50);
    Drain();
    clock.Advance(50);
    Drain();
    timer.SetEnabled(false);
  }
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(ticks, 2);
  // One throwing click and two throwing ticks, 1 + 2 = 3; the second click passes without a throw.
  EXPECT_EQ(app->ExceptionCount(), 3);
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.boxes[0].text, "bad row");
  EXPECT_EQ(boxes.boxes[0].caption, "社区");
  EXPECT_EQ(boxes.boxes[0].style, kMbOk | kMbIconStop);
  EXPECT_EQ(boxes.boxes[1].text, "unknown exception");
}

TEST_F(Toolkit, AHintComesAfterThePointerRestedOverAControlWithShowHint) {
  ManualClock clock;
  ScopedClock scope(clock);
  ui::Form* f = MakeForm();
  auto* name = new ui::Label(f);
  name->SetAutoSize(false);
  name->SetBounds(10, 10, 80, 16);
  name->Hint = "一个很长的名字";
  name->ShowHint = true;
  auto* quiet = new ui::Label(f);
  quiet->SetAutoSize(false);
  quiet->SetBounds(10, 40, 80, 16);
  quiet->Hint = "not shown";
  MoveTo(f, 20, 15);
  clock.Advance(499);
  Drain();
  EXPECT_FALSE(app->HintShowing());
  clock.Advance(1);
  Drain();
  ASSERT_TRUE(app->HintShowing());
  EXPECT_EQ(app->HintText(), "一个很长的名字");
  Rect at = GetWindowRect(app->HintWindow()->Handle());
  // The form stands at 100,100, so the hint's left edge is the pointer's x on the screen, 120, and
  // its top lies below the pointer's y of 115.
  EXPECT_EQ(at.left, 100 + 20);
  EXPECT_GT(at.top, 100 + 15);
  EXPECT_NE(std::find(ZOrder().begin(), ZOrder().end(), app->HintWindow()->Handle()), ZOrder().end());
  // Over a control without ShowHint it goes and does not come back.
  MoveTo(f, 20, 45);
  EXPECT_FALSE(app->HintShowing());
  clock.Advance(2000);
  Drain();
  EXPECT_FALSE(app->HintShowing());
  // A press hides it too.
  MoveTo(f, 20, 15);
  clock.Advance(500);
  Drain();
  EXPECT_TRUE(app->HintShowing());
  Down(f, 20, 15);
  Up(f, 20, 15);
  EXPECT_FALSE(app->HintShowing());
}

TEST_F(Toolkit, FormPropertiesReachTheWindow) {
  ui::Form* f = MakeForm();
  f->Constraints.MinWidth = 150;
  f->Constraints.MaxHeight = 120;
  // Asks for 100 x 300; the constraints make it 150 x 120, so the rectangle ends at 10 + 150 = 160
  // and 20 + 120 = 140.
  f->SetBounds(10, 20, 100, 300);
  EXPECT_EQ(GetWindowRect(f->Handle()), (Rect{10, 20, 160, 140}));
  EXPECT_EQ(f->ClientWidth(), 150);
  f->SetFormStyle(ui::FormStyle::StayOnTop);
  EXPECT_TRUE(f->ExStyle() & WS_EX_TOPMOST);
  f->SetFormStyle(ui::FormStyle::Normal);
  EXPECT_FALSE(f->ExStyle() & WS_EX_TOPMOST);
  f->SetAlphaBlendValue(235);
  f->SetAlphaBlend(true);
  EXPECT_TRUE(f->ExStyle() & WS_EX_LAYERED);
  f->SetExStyle(f->ExStyle() | WS_EX_TOOLWINDOW);
  EXPECT_TRUE(GetWindowLong(f->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  // Two overlapping rectangles whose union leaves a 2 x 2 notch at each corner of the 150 x 120
  // form.
  f->SetRegion({{2, 0, 148, 120}, {0, 2, 150, 118}});
  EXPECT_EQ(GetWindowRgn(f->Handle()).size(), 2u);
  // Recording begins after the size changes above, so the list holds just what follows: one resize
  // for maximizing, one for going back, then hide and show.
  std::vector<std::string> events;
  f->OnResize = [&](ui::Control&) { events.push_back("resize"); };
  f->OnHide = [&](ui::Control&) { events.push_back("hide"); };
  f->OnShow = [&](ui::Control&) { events.push_back("show"); };
  f->SetWindowState(ui::WindowState::Maximized);
  EXPECT_EQ(f->GetWindowState(), ui::WindowState::Maximized);
  f->SetWindowState(ui::WindowState::Normal);
  EXPECT_EQ(f->GetWindowState(), ui::WindowState::Normal);
  f->Hide();
  f->Show();
  EXPECT_EQ(events, (std::vector<std::string>{"resize", "resize", "hide", "show"}));
}

// Showing b takes the activation from a, and the click at 110,110 gives it back. Leaving b adds no
// entry, as b has no OnDeactivate handler.
TEST_F(Toolkit, ActivationIsTold) {
  ui::Form* a = MakeForm();
  auto* b = app->CreateForm<ui::Form>();
  b->SetBounds(500, 100, 100, 100);
  std::vector<std::string> events;
  a->OnActivate = [&](ui::Control&) { events.push_back("a on"); };
  a->OnDeactivate = [&](ui::Control&) { events.push_back("a off"); };
  b->OnActivate = [&](ui::Control&) { events.push_back("b on"); };
  b->Show();
  Click({110, 110});
  EXPECT_EQ(events, (std::vector<std::string>{"a off", "b on", "a on"}));
}

TEST_F(Toolkit, TheColourDialogAnswersThroughItsSeamOrItsOwnForm) {
  ui::ColorDialog d;
  d.Color = 0x123456;
  ui::SetColorDialogAnswer([](uint32_t initial) -> std::optional<uint32_t> { return initial + 1; });
  EXPECT_TRUE(d.Execute());
  EXPECT_EQ(d.Color, 0x123457u);
  ui::SetColorDialogAnswer([](uint32_t) { return std::nullopt; });
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(d.Color, 0x123457u);
  ui::SetColorDialogAnswer({});
  // The form: the grid's third cell of the second row, then Ok. With no
  // window active the form is centred in the work area (1280 x 770):
  // 10 + 8 x 24 + 7 x 4 + 10 wide.
  int width = 240, height = 6 * 20 + 5 * 4 + 3 * 10 + 23;
  int left = (1280 - width) / 2, top = (770 - height) / 2;
  // With its gap a column takes 28 and a row 24; 5 more lands inside the cell. Row 1, column 2 is
  // index 1 * 8 + 2 = 10.
  Point cell{left + 10 + 2 * 28 + 5, top + 10 + 24 + 5};
  Point ok{left + width - 10 - 150 - 8 + 10, top + height - 10 - 10};
  // Queued before Execute, which blocks in its own loop and takes the input from there.
  for (Point p : {cell, ok}) {
    display->InjectMouse(gui::PointerAction::Move, p);
    display->InjectMouse(gui::PointerAction::LeftDown, p);
    display->InjectMouse(gui::PointerAction::LeftUp, p);
  }
  EXPECT_TRUE(d.Execute());
  EXPECT_EQ(d.Color, ui::kBasicColors[10]);
  EXPECT_EQ(d.Color, Rgb(0x80, 0xFF, 0x00));
}

TEST_F(Toolkit, AMessageBoxUnderADisplayIsAModalFormWithItsButtons) {
  ui::FormMessageBoxSink sink;
  // Escape answers Cancel where the box has it (a lone Ok takes it too);
  // Enter the default button.
  struct Case {
    unsigned style;
    uint32_t key;
    int want;
  } cases[] = {
      {kMbOkCancel, 0x1B, kIdCancel},
      {kMbYesNo | kMbDefButton2, 0x0D, kIdNo},
      {kMbOk, 0x1B, kIdOk},
  };
  for (const Case& c : cases) {
    display->InjectKey(c.key, true);
    display->InjectKey(c.key, false);
    EXPECT_EQ(sink.Show("消息内容太长，无法发送", "提示", c.style), c.want) << c.style;
  }
}

TEST_F(Toolkit, ATimerTicksOnlyWhileEnabledWithAnIntervalAndAHandler) {
  ManualClock clock;
  ScopedClock scope(clock);
  ui::Timer t;
  std::vector<uint32_t> at;
  t.SetInterval(100);
  // Moves time and then drains, so a tick that came due is handled, and recorded, at the time just
  // reached.
  auto tick = [&](int64_t ms) {
    clock.Advance(ms);
    Drain();
  };
  tick(150);  // no handler yet
  t.SetOnTimer([&](ui::Timer&) { at.push_back(TickCount()); });
  // The interval starts with the handler at 150, so the tick falls at 250.
  tick(100);
  t.SetEnabled(false);
  tick(300);
  t.SetEnabled(true);  // starts the interval again
  // Enabled again at 550: nothing at 600, the tick at 650.
  tick(50);
  tick(50);
  t.SetInterval(0);
  tick(500);
  EXPECT_EQ(at, (std::vector<uint32_t>{250, 650}));
}

// A result set on a modal form has to pass OnClose. The first is refused with None, so the loop
// goes on and the second tick sets it again; this time the close is left to stand.
TEST_F(Toolkit, OnCloseMayKeepAModalFormGoingAndTerminateEndsIt) {
  RunningClock time(10);
  MakeForm();
  auto* dialog = app->CreateForm<ui::Form>();
  ui::Timer timer;
  timer.SetInterval(100);
  int ticks = 0, asked = 0;
  dialog->OnClose = [&](ui::Form&, ui::CloseAction& a) {
    if (++asked == 1) a = ui::CloseAction::None;
  };
  timer.SetOnTimer([&](ui::Timer&) {
    ++ticks;
    dialog->ModalResult = ui::mrYes;
  });
  EXPECT_EQ(dialog->ShowModal(), ui::mrYes);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(asked, 2);
  dialog->OnClose = nullptr;
  timer.SetOnTimer([&](ui::Timer&) { app->Terminate(); });
  // Terminate ends the modal loop without a choice having been made, and ShowModal answers
  // mrCancel.
  EXPECT_EQ(dialog->ShowModal(), ui::mrCancel);
  EXPECT_FALSE(dialog->Showing());
  timer.SetEnabled(false);
}

// A box or dialog stands centred over the window it belongs to, inside the
// work area (1280 x 770 here), or over the work area when that window is
// not shown; the colour dialog is placed so over the active window.
TEST_F(Toolkit, ABoxIsCentredOverItsWindowInsideTheWorkArea) {
  const int w = 240, h = 160;
  struct Case {
    const char* name;
    plat::Rect window;  // empty: no window
    bool shown;
    Point at;
  };
  // Over the first window the box lands at 300 + (400 - 240) / 2 = 380 and 200 + (400 - 160) / 2 =
  // 320. At the right edge x would be 1080 and the box would end at 1320, so it moves back to
  // 1040; at the bottom y goes from 670 to 610.
  const Case cases[] = {
      {"over the window", {300, 200, 700, 600}, true, {300 + 80, 200 + 120}},
      {"at the right edge", {1000, 100, 1400, 400}, true, {1280 - w, 100 + 70}},
      {"at the bottom", {100, 600, 500, 900}, true, {100 + 80, 770 - h}},
      {"a hidden window", {300, 200, 700, 600}, false, {(1280 - w) / 2, (770 - h) / 2}},
      {"no window", {}, false, {(1280 - w) / 2, (770 - h) / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Form f;
    f.SetBounds(c.window.left, c.window.top, c.window.Width(), c.window.Height());
    if (c.shown) f.ShowNoActivate();
    const Point at = ui::CentredOver(c.window.Empty() ? 0 : f.Handle(), w, h);
    EXPECT_EQ(at.x, c.at.x);
    EXPECT_EQ(at.y, c.at.y);
  }
}
