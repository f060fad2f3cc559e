/*
 * Drives the controls and the edit through a form on the fixture's display, then checks their
 * bounds, the events they report and the pixels of a screenshot. A test builds its controls with
 * new and leaves them to their parent, so deleting the form ends them too. Mouse and key input
 * goes in through MoveTo, Down, Up, Key and Char, in client coordinates where there is a point.
 * Painting waits for the message loop, so a test calls Drain before it counts paints or reads
 * pixels. The form's client area starts at 100,100 on the screen, which is where the 100 added to
 * screen positions comes from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/paint/textengine.h"
#include "platform/ui/control.h"
#include "platform/ui/edit.h"
#include "platform/ui/ui_fixture.h"

using namespace plat;
using ui::Align;
using uitest::Toolkit;

namespace {

// The colour (0x00BBGGRR) of a screen pixel.
uint32_t ColourAt(const Bitmap& shot, int x, int y) { return ColorOf(shot.Row(y)[x]); }

// One panel of a layout: the rectangle it has before it is aligned and the bounds expected once
// its siblings are placed as well. For a hidden panel the expected bounds are not compared.
struct Placed {
  Align align;
  Rect start;  // left, top, right, bottom
  Rect want;
  bool visible = true;
};

// The order of the controls is the order in which they are made and aligned, and the expected
// result may differ from it: a left panel listed before a top one still starts below that top.
struct AlignCase {
  const char* name;
  std::vector<Placed> controls;
};

}  // namespace

// The form's client is 300 x 200; each control starts at its rectangle.
TEST_F(Toolkit, AlignLaysOutTopsThenBottomsThenSidesThenClient) {
  // A panel keeps the size across its edge and gets the rest from the form. In the third case the
  // top takes 0..20 and the bottom 180..200, so the sides are 160 high, and the client spans
  // 50..260 between a left 50 wide and a right 40 wide. In the second case both tops are at 0 when
  // the later one is aligned, and the tie leaves the earlier one first.
  const AlignCase cases[] = {
      {"top, bottom and client",
       {{Align::Top, {0, 0, 10, 30}, {0, 0, 300, 30}},
        {Align::Bottom, {0, 0, 10, 25}, {0, 175, 300, 200}},
        {Align::Client, {5, 5, 6, 6}, {0, 30, 300, 175}}}},
      {"a top aligned later goes below the earlier one",
       {{Align::Top, {0, 50, 10, 90}, {0, 0, 300, 40}},
        {Align::Top, {0, 0, 10, 20}, {0, 40, 300, 60}},
        {Align::Client, {0, 0, 1, 1}, {0, 60, 300, 200}}}},
      {"sides take what tops and bottoms leave",
       {{Align::Left, {0, 0, 50, 10}, {0, 20, 50, 180}},
        {Align::Top, {0, 0, 10, 20}, {0, 0, 300, 20}},
        {Align::Right, {0, 0, 40, 10}, {260, 20, 300, 180}},
        {Align::Bottom, {0, 0, 10, 20}, {0, 180, 300, 200}},
        {Align::Client, {0, 0, 1, 1}, {50, 20, 260, 180}}}},
      {"none and custom keep their bounds, a hidden top takes no room",
       {{Align::Top, {0, 0, 10, 50}, {0, 0, 300, 50}, false},
        {Align::None, {7, 8, 27, 38}, {7, 8, 27, 38}},
        {Align::Custom, {200, 150, 290, 190}, {200, 150, 290, 190}},
        {Align::Top, {0, 60, 10, 80}, {0, 0, 300, 20}},
        {Align::Client, {0, 0, 1, 1}, {0, 20, 300, 200}}}},
  };
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Form* f = MakeForm(300, 200);
    std::vector<ui::Panel*> made;
    for (const Placed& p : c.controls) {
      auto* panel = new ui::Panel(f);
      panel->SetVisible(p.visible);
      // The bounds are set before the alignment because the start rectangle supplies the height of
      // a top or bottom and the width of a side.
      panel->SetBounds(p.start.left, p.start.top, p.start.Width(), p.start.Height());
      panel->SetAlign(p.align);
      made.push_back(panel);
    }
    for (size_t i = 0; i < made.size(); ++i) {
      // A hidden panel shows its effect through the others: in the last case the visible top lands
      // at 0, not at 50 below the hidden one.
      if (!c.controls[i].visible) continue;
      EXPECT_EQ(made[i]->BoundsRect(), c.controls[i].want) << "control " << i;
    }
    delete f;
  }
}

// Resizing the form has to reach a panel inside an aligned panel, since that inner one is laid out
// in its own parent's client area.
TEST_F(Toolkit, AlignFollowsTheFormsSizeAndNestedPanels) {
  ui::Form* f = MakeForm(300, 200);
  auto* top = new ui::Panel(f);
  top->SetHeight(30);
  top->SetAlign(Align::Top);
  auto* body = new ui::Panel(f);
  body->SetAlign(Align::Client);
  auto* inner = new ui::Panel(body);
  inner->SetWidth(60);
  inner->SetAlign(Align::Right);
  f->SetClientSize(400, 250);
  EXPECT_EQ(top->BoundsRect(), (Rect{0, 0, 400, 30}));
  EXPECT_EQ(body->BoundsRect(), (Rect{0, 30, 400, 250}));
  // In the body's coordinates: left is 400 - 60 = 340, and the height is the body's, 250 - 30 =
  // 220.
  EXPECT_EQ(inner->BoundsRect(), (Rect{340, 0, 400, 220}));
  // The conversion adds the body's top of 30 on the way up, although the inner panel's own top is
  // 0.
  EXPECT_EQ(inner->ClientToScreen({0, 0}), (Point{100 + 340, 100 + 30}));
  // A top moved above another goes first.
  auto* second = new ui::Panel(f);
  second->SetHeight(10);
  second->SetAlign(Align::Top);
  EXPECT_EQ(second->BoundsRect(), (Rect{0, 30, 400, 40}));
  // The value -1 sorts the panel before the one at 0, where 0 itself would only tie with it. The
  // layout then puts it at 0 and moves the other top and the client down by its height of 10.
  second->SetTop(-1);
  EXPECT_EQ(second->BoundsRect(), (Rect{0, 0, 400, 10}));
  EXPECT_EQ(top->BoundsRect(), (Rect{0, 10, 400, 40}));
  EXPECT_EQ(body->BoundsRect(), (Rect{0, 40, 400, 250}));
}

TEST_F(Toolkit, AnAutosizedLabelIsAsLargeAsItsMeasuredText) {
  ui::Form* f = MakeForm();
  TextEngine* te = TextEngine::ForThisThread();
  ASSERT_NE(te, nullptr);
  struct Case {
    const char* name;
    std::string caption;
    int points;
    bool bold;
  } cases[] = {
      {"mixed Chinese and Latin", "聊天窗口 chat", 9, false},
      {"bold 12 pt", "好友列表", 12, true},
      {"an empty caption keeps one blank's line", "", 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* l = new ui::Label(f);
    // Starting from no size at all, whatever size the label has later must come from measuring.
    l->SetBounds(10, 10, 0, 0);
    Font font;
    font.SetSize(c.points);
    font.bold = c.bold;
    l->SetFont(font);
    l->SetCaption(c.caption);
    // An empty caption is measured as one blank, so the label keeps the height of a line instead
    // of collapsing to nothing.
    Size want = te->Measure(font, c.caption.empty() ? " " : c.caption);
    // Keeps the comparisons below from passing with zero on both sides.
    EXPECT_GT(want.width, 0);
    EXPECT_EQ(l->Width(), want.width);
    EXPECT_EQ(l->Height(), want.height);
    delete l;
  }
}

TEST_F(Toolkit, ALabelFollowsItsParentsFontAndKeepsItsRightEdgeOrWidth) {
  ui::Form* f = MakeForm();
  TextEngine* te = TextEngine::ForThisThread();
  auto* panel = new ui::Panel(f);
  auto* l = new ui::Label(panel);
  l->SetCaption("系统消息");
  Font big;
  big.SetSize(14);
  // The label has no font of its own, so the panel's new font changes its effective font and it
  // must measure itself again without being told directly.
  panel->SetFont(big);
  EXPECT_EQ(l->Width(), te->Measure(big, "系统消息").width);

  auto* right = new ui::Label(f);
  // The right edge is 100 + 50 = 150. When the longer caption widens the label, its left edge has
  // to move instead.
  right->SetBounds(100, 0, 50, 12);
  right->SetAlignment(ui::Alignment::RightJustify);
  right->SetCaption("更长一些的说明");
  EXPECT_EQ(right->BoundsRect().right, 150);

  auto* wrapped = new ui::Label(f);
  // AutoSize is off while the width is set, otherwise the empty label would shrink to its text and
  // lose the 60. WordWrap comes on before AutoSize returns, so that from then on only the height
  // follows the text.
  wrapped->SetAutoSize(false);
  wrapped->SetBounds(0, 0, 60, 12);
  wrapped->SetWordWrap(true);
  wrapped->SetAutoSize(true);
  wrapped->SetCaption("这是一段需要换行的较长文字");
  std::vector<TextLine> lines;
  // The label still takes its parent's font, so the expected height is wrapped with the form's
  // font at the same width.
  int h = te->Wrap(f->Font(), "这是一段需要换行的较长文字", 60, lines);
  // Makes sure the text really breaks at this width; on a single line the height would prove
  // nothing about wrapping.
  EXPECT_GT(lines.size(), 1u);
  EXPECT_EQ(wrapped->Width(), 60);
  EXPECT_EQ(wrapped->Height(), h);
}

namespace {

// Records what reaches each control, by name.
struct Journal {
  std::vector<std::string> lines;
  // The handlers hold the journal's address, so it must outlive the events sent to the control.
  // They replace handlers set earlier on that control, and the coordinates they note are the
  // control's own.
  void Watch(ui::Control* c, const std::string& name) {
    c->OnMouseDown = [this, name](ui::Control&, ui::MouseButton, ui::ShiftState, int x, int y) {
      lines.push_back(name + " down " + std::to_string(x) + "," + std::to_string(y));
    };
    c->OnMouseMove = [this, name](ui::Control&, ui::ShiftState, int x, int y) {
      lines.push_back(name + " move " + std::to_string(x) + "," + std::to_string(y));
    };
    c->OnMouseUp = [this, name](ui::Control&, ui::MouseButton, ui::ShiftState, int x, int y) {
      lines.push_back(name + " up " + std::to_string(x) + "," + std::to_string(y));
    };
    c->OnClick = [this, name](ui::Control&) { lines.push_back(name + " click"); };
    c->OnMouseEnter = [this, name](ui::Control&) { lines.push_back(name + " enter"); };
    c->OnMouseLeave = [this, name](ui::Control&) { lines.push_back(name + " leave"); };
  }
  // Hands the lines over and leaves the journal empty, so the next check sees only what happened
  // since this one.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(Toolkit, ThePressedControlKeepsTheMovesAndTheReleaseWhileTheFormHoldsTheCapture) {
  ui::Form* f = MakeForm();
  auto* a = new ui::PaintBox(f);
  a->SetBounds(10, 10, 50, 50);
  auto* b = new ui::PaintBox(f);
  b->SetBounds(100, 10, 50, 50);
  Journal j;
  j.Watch(a, "a");
  j.Watch(b, "b");
  MoveTo(f, 20, 20);
  Down(f, 20, 20);
  EXPECT_EQ(GetCapture(), f->Handle());
  // Drops the events of the approach and the press, so the next list starts with the drag.
  j.Take();
  // Enter and leave go on following the pointer, but the move itself goes to the pressed control
  // in its own coordinates: 120 - 10 = 110 and 30 - 10 = 20. The release outside the control
  // brings no click.
  MoveTo(f, 120, 30);   // over b
  MoveTo(f, 250, 150);  // over the bare form
  Up(f, 250, 150);
  EXPECT_EQ(j.Take(), (Lines{"a leave", "b enter", "a move 110,20", "b leave", "a move 240,140", "a up 240,140"}));
  EXPECT_EQ(GetCapture(), 0u);
  // Released inside: a click after the release.
  MoveTo(f, 30, 30);
  Down(f, 30, 30);
  Up(f, 31, 32);
  EXPECT_EQ(j.Take(), (Lines{"a enter", "a move 20,20", "a down 20,20", "a up 21,22", "a click"}));
}

TEST_F(Toolkit, APressGoesToTheTopmostEnabledVisibleControlUnderThePoint) {
  struct Case {
    const char* name;
    bool topEnabled, topVisible, bottomWindowed;
    const char* want;
  } cases[] = {
      {"the top one", true, true, false, "top"},
      {"a disabled one is passed over", false, true, false, "bottom"},
      {"a hidden one is passed over", true, false, false, "bottom"},
      {"a windowed control stays above a graphic one made after it", true, true, true, "bottom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Form* f = MakeForm();
    // The cast gives both branches one type; pointers to the two classes have no common type by
    // themselves.
    ui::Control* bottom = c.bottomWindowed ? static_cast<ui::Control*>(new ui::Panel(f)) : new ui::PaintBox(f);
    bottom->SetBounds(10, 10, 80, 80);
    // Made after the other and therefore above it, as long as both are graphic. With a panel at
    // the bottom, the kind of control outweighs the order of creation.
    auto* top = new ui::PaintBox(f);
    top->SetBounds(20, 20, 40, 40);
    top->SetEnabled(c.topEnabled);
    top->SetVisible(c.topVisible);
    std::string got;
    top->OnMouseDown = [&](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { got = "top"; };
    bottom->OnMouseDown = [&](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { got = "bottom"; };
    // The point 30,30 lies in both controls, 10..90 and 20..60, so only stacking, visibility and
    // enabling decide who gets the press.
    Down(f, 30, 30);
    Up(f, 30, 30);
    EXPECT_EQ(got, c.want);
    delete f;
  }
}

TEST_F(Toolkit, EnterAndLeaveFollowThePointerBetweenNeighbours) {
  ui::Form* f = MakeForm();
  auto* a = new ui::Label(f);
  // With AutoSize on, the label would fit itself to its empty caption and lose the bounds these
  // moves rely on.
  a->SetAutoSize(false);
  a->SetBounds(10, 10, 40, 20);
  auto* b = new ui::Label(f);
  b->SetAutoSize(false);
  b->SetBounds(50, 10, 40, 20);  // right beside a
  auto* inner = new ui::Panel(f);
  inner->SetBounds(10, 100, 100, 60);
  auto* c = new ui::PaintBox(inner);
  c->SetBounds(10, 10, 20, 20);
  Journal j;
  j.Watch(a, "a");
  j.Watch(b, "b");
  j.Watch(c, "c");
  j.Watch(f, "form");
  MoveTo(f, 5, 5);
  MoveTo(f, 45, 15);
  MoveTo(f, 49, 15);
  // The right edge is outside a rectangle: x = 49 is the last column of the first label, which
  // covers 10..50, and x = 50 is already the second one's.
  MoveTo(f, 50, 15);
  // In the form the paint box covers 20..40 by 110..130, its own 10,10 added to the panel's
  // 10,100. The panel is not watched, so passing over it leaves no line.
  MoveTo(f, 25, 115);
  MoveTo(f, 25, 150);  // inner, outside c
  display->InjectMouse(gui::PointerAction::Move, {50, 50});  // off the form
  Drain();
  // Moves are filtered out to leave the crossings. The form enters once and leaves once, because
  // going onto one of its controls does not count as leaving it.
  Lines moves;
  for (const std::string& l : j.Take())
    if (l.find(" move ") == std::string::npos) moves.push_back(l);
  EXPECT_EQ(moves, (Lines{"form enter", "a enter", "a leave", "b enter", "b leave", "c enter", "c leave", "form leave"}));
}

TEST_F(Toolkit, CursorsFollowTheControlUnderThePointer) {
  ui::Form* f = MakeForm();
  auto* link = new ui::Label(f);
  link->SetBounds(10, 10, 0, 0);
  link->SetCaption("http://example.com");
  link->SetCursor(ui::crHandPoint);
  MoveTo(f, 12, 12);
  EXPECT_EQ(display->LastCursor(), gui::Cursor::Hand);
  // A point off the label must bring the arrow back, so the cursor is chosen anew as the pointer
  // moves on.
  MoveTo(f, 200, 150);
  EXPECT_EQ(display->LastCursor(), gui::Cursor::Arrow);
}

TEST_F(Toolkit, SpeedButtonsOfAGroupKeepOneDown) {
  struct Case {
    const char* name;
    bool allowAllUp;
    std::vector<int> clicks;
    std::vector<bool> want;
  } cases[] = {
      {"the clicked one goes down, the other up", false, {0, 1}, {false, true, false}},
      {"a second click keeps it down", false, {2, 2}, {false, false, true}},
      {"with AllowAllUp a second click raises it", true, {2, 2}, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Form* f = MakeForm();
    std::vector<ui::SpeedButton*> bs;
    for (int i = 0; i < 3; ++i) {
      auto* b = new ui::SpeedButton(f);
      b->SetBounds(10 + 30 * i, 10, 23, 22);
      // Buttons with the same nonzero index under one parent form a group, and clicking one raises
      // its neighbour.
      b->GroupIndex = 1;
      b->AllowAllUp = c.allowAllUp;
      bs.push_back(b);
    }
    for (int i : c.clicks) {
      // Each button is 23 wide and starts at 10 + 30 * i, so the click lands 5 pixels inside it.
      // Press and release fall on the same button, which makes a click.
      Down(f, 15 + 30 * i, 15);
      Up(f, 15 + 30 * i, 15);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bs[i]->Down(), c.want[i]) << i;
    delete f;
  }
}

TEST_F(Toolkit, ChildWindowsMoveAndHideWithTheirControl) {
  ui::Form* f = MakeForm();
  auto* top = new ui::Panel(f);
  top->SetHeight(40);
  top->SetAlign(Align::Top);
  auto* host = new ui::Panel(f);
  host->SetAlign(Align::Client);
  WndHandle view = Make({0, 0, 10, 10}, 0x00FF00, 0, WS_CHILD | WS_VISIBLE, f->Handle(), 7);
  // The rectangle is relative to the host, whose top is 40, so the window lands at 40 + 5 = 45 in
  // the form. The place it was created at no longer matters.
  host->AddChildWindow(view, {5, 5, 105, 55});
  EXPECT_EQ(GetWindowRect(view), (Rect{100 + 5, 100 + 45, 100 + 105, 100 + 95}));
  // Nobody touches the host or the window here: the taller top panel pushes the client panel down
  // by 20, and the window has to follow that move.
  top->SetHeight(60);
  EXPECT_EQ(GetWindowRect(view), (Rect{100 + 5, 100 + 65, 100 + 105, 100 + 115}));
  host->SetVisible(false);
  EXPECT_FALSE(IsWindowVisible(view));
  host->SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(view));
  // Keys go to the focused child window, not to the form's active control.
  auto* e = new ui::Edit(top);
  e->SetFocus();
  Char('a');
  SetFocus(view);
  // Clears what the earlier typing logged, so the counts below cover only the key and character
  // sent after the focus moved.
  log.clear();
  Key('B');
  Char('b');
  EXPECT_EQ(e->Text(), "a");
  EXPECT_EQ(Of(WM_KEYDOWN).size(), 1u);
  EXPECT_EQ(Of(WM_CHAR).size(), 1u);
  // Painted after the form and its controls: its colour is on top.
  Drain();
  Bitmap shot = display->Screenshot();
  // The window now covers 5..105 by 65..115 of the form, so 50,90 is inside it while 150,90 shows
  // the host beside it.
  EXPECT_EQ(ColourAt(shot, 100 + 50, 100 + 90), 0x00FF00u);
  EXPECT_EQ(ColourAt(shot, 100 + 150, 100 + 90), ui::clBtnFace);
}

namespace {

// A form whose procedure swallows the erase and counts what it sees.
class NoEraseForm : public ui::Form {
 public:
  int erases = 0;
  bool swallow = true;
  void WndProc(ui::Message& m) override {
    if (m.Msg == WM_ERASEBKGND) {
      ++erases;
      if (swallow) {
        m.Result = 1;
        return;
      }
    }
    Inherited(m);
  }
};

}  // namespace

TEST_F(Toolkit, PaintingFillsTheColourUnlessTheEraseIsSwallowedThenOnPaintThenControls) {
  for (bool swallow : {false, true}) {
    SCOPED_TRACE(swallow ? "swallowed" : "inherited");
    auto* f = app->CreateForm<NoEraseForm>();
    f->swallow = swallow;
    f->SetColor(0x336699);
    // The form stays hidden until its handlers and controls are in place, so that the first paint
    // already includes them and the erase count can be exactly one.
    f->SetBounds(100, 100, 200, 100);
    std::vector<std::string> order;
    f->OnPaint = [&](ui::Control& c) {
      order.push_back("form");
      // A stripe over the form's left half, which the panel then covers.
      c.Canvas().brush.color = 0x0000FF;
      c.Canvas().FillRect({0, 0, 100, 10});
    };
    auto* panel = new ui::Panel(f);
    panel->SetBounds(50, 0, 50, 50);
    panel->SetColor(0x00FF00);
    auto* box = new ui::PaintBox(panel);
    box->SetBounds(10, 10, 10, 10);
    box->OnPaint = [&](ui::Control& c) {
      order.push_back("box");
      c.Canvas().brush.color = 0xFF0000;
      c.Canvas().FillRect(c.ClientRect());
    };
    f->Show();
    Drain();
    EXPECT_EQ(order, (std::vector<std::string>{"form", "box"}));
    EXPECT_EQ(f->erases, 1);
    Bitmap shot = display->Screenshot();
    EXPECT_EQ(ColourAt(shot, 110, 105), 0x0000FFu);             // OnPaint
    EXPECT_EQ(ColourAt(shot, 160, 105), 0x00FF00u);             // the panel over it
    EXPECT_EQ(ColourAt(shot, 165, 115), 0xFF0000u);             // the box inside the panel
    // The point is 150,50 in the form, clear of the stripe and of the panel, so it has the form's
    // colour exactly when the erase was let through.
    uint32_t bare = ColourAt(shot, 250, 150);                   // nobody painted here but the erase
    EXPECT_EQ(bare == 0x336699u, !swallow) << std::hex << bare;
    // A dirty rectangle clips every control's canvas.
    order.clear();
    Rect clip;
    box->OnPaint = [&](ui::Control& c) { clip = c.Canvas().Clip(); };
    // The box starts at 60,10 in the form, the panel's 50,0 plus its own 10,10. In its own
    // coordinates the dirty rectangle is therefore 2,2 to 4,4.
    Rect dirty{62, 12, 64, 14};
    InvalidateRect(f->Handle(), &dirty, false);
    Drain();
    EXPECT_EQ(clip, (Rect{2, 2, 4, 4}));
    delete f;
  }
}

// A panel holds a paint box holding a bar (at 20..30 of the box): the bar,
// or the box when it is the opaque one, keeps the controls under it from
// painting where it covers the whole dirty rectangle.
TEST_F(Toolkit, AnOpaqueControlCoveringTheDirtyRectangleKeepsThoseUnderItFromPainting) {
  // Covering must be complete: for the dirty columns 25..35 the bar at 20..30 leaves 30..35 open,
  // so both controls under it paint. An opaque box stops the panel below it but still paints
  // itself.
  struct Case {
    const char* name;
    Rect dirty;  // in the form
    bool barOpaque, boxOpaque, barHidden;
    int wantPanel, wantBox;  // their paints
  };
  const Case cases[] = {
      {"inside the opaque bar", {22, 5, 28, 15}, true, false, false, 0, 0},
      {"the whole opaque bar", {20, 0, 30, 40}, true, false, false, 0, 0},
      {"past the bar's edge", {25, 5, 35, 15}, true, false, false, 1, 1},
      {"a bar not opaque", {22, 5, 28, 15}, false, false, false, 1, 1},
      {"a hidden opaque bar", {22, 5, 28, 15}, true, false, true, 1, 1},
      {"the box opaque", {5, 5, 35, 15}, false, true, false, 0, 1},
  };
  // Counts the paints and still calls the base, so the panel keeps filling its colour while it is
  // being watched.
  struct CountingPanel : ui::Panel {
    using ui::Panel::Panel;
    int paints = 0;
    void Paint(plat::Canvas& c) override {
      ++paints;
      ui::Panel::Paint(c);
    }
  };
  ui::Form* f = MakeForm();
  auto* panel = new CountingPanel(f);
  panel->SetBounds(0, 0, 40, 40);
  auto* box = new ui::PaintBox(panel);
  box->SetBounds(0, 0, 40, 40);
  auto* bar = new ui::PaintBox(box);
  bar->SetBounds(20, 0, 10, 40);
  int boxPaints = 0;
  box->OnPaint = [&](ui::Control& c) {
    ++boxPaints;
    c.Canvas().brush.color = 0x0000FF;
    c.Canvas().FillRect(c.ClientRect());
  };
  bar->OnPaint = [&](ui::Control& c) {
    c.Canvas().brush.color = 0xFF0000;
    c.Canvas().FillRect(c.ClientRect());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One form serves all the cases, so both flags and the visibility are set anew each time and
    // nothing carries over.
    bar->Opaque = c.barOpaque;
    box->Opaque = c.boxOpaque;
    bar->SetVisible(!c.barHidden);
    // Showing or hiding the bar may mark areas of its own; these are painted before the counters
    // go back to zero.
    Drain();
    panel->paints = boxPaints = 0;
    InvalidateRect(f->Handle(), &c.dirty, false);
    Drain();
    EXPECT_EQ(panel->paints, c.wantPanel);
    EXPECT_EQ(boxPaints, c.wantBox);
    // The pixel 24,10 lies under the bar. Skipping the lower controls must not change what is
    // seen: the bar's colour, or the box's while the bar is hidden.
    EXPECT_EQ(ColourAt(display->Screenshot(), 100 + 24, 100 + 10), c.barHidden ? 0x0000FFu : 0xFF0000u);
  }
  delete f;
}

TEST_F(Toolkit, RepaintPaintsAtOnceAndInvalidateAtTheLoop) {
  ui::Form* f = MakeForm();
  auto* box = new ui::PaintBox(f);
  int paints = 0;
  box->OnPaint = [&](ui::Control&) { ++paints; };
  Drain();
  // The form's first paint has counted too, so the counter starts again here.
  paints = 0;
  box->Invalidate();
  EXPECT_EQ(paints, 0);
  Drain();
  EXPECT_EQ(paints, 1);
  // No Drain follows, so the second paint must have happened inside the call.
  box->Repaint();
  EXPECT_EQ(paints, 2);
}

// A control two panels down marks its own rectangle in the form, through
// both panels' places: of the boxes on the form, the one under it paints
// with it, those where a place left out would put it do not, and nothing
// does while a panel above is hidden.
TEST_F(Toolkit, InvalidateMarksTheRectangleThroughEveryParent) {
  ui::Form* f = MakeForm(300, 200);
  auto* outer = new ui::Panel(f);
  outer->SetBounds(100, 50, 180, 140);
  auto* inner = new ui::Panel(outer);
  inner->SetBounds(30, 40, 120, 80);
  auto* deep = new ui::PaintBox(inner);
  deep->SetBounds(10, 10, 20, 20);
  // The deep box sits at 100 + 30 + 10 = 140 and 50 + 40 + 10 = 100 in the form. Without the outer
  // panel's 100,50 it would be at 40,50, and without the inner one's 30,40 at 110,60. A box stands
  // at each of these places to show which one was marked.
  struct Box {
    const char* name;
    Rect at;  // on the form
    int paintsShown;  // with the outer panel shown; none while it is hidden
  } boxes[] = {{"under it", {140, 100, 160, 120}, 1},
               {"without the outer panel's place", {40, 50, 60, 70}, 0},
               {"without the inner panel's place", {110, 60, 130, 80}, 0},
               {"at its place in its panel", {10, 10, 30, 30}, 0}};
  std::vector<int> paints(std::size(boxes), 0);
  int deepPaints = 0;
  deep->OnPaint = [&](ui::Control&) { ++deepPaints; };
  for (size_t i = 0; i < std::size(boxes); ++i) {
    auto* b = new ui::PaintBox(f);
    b->SetBounds(boxes[i].at.left, boxes[i].at.top, boxes[i].at.Width(), boxes[i].at.Height());
    // The index is captured by value because the loop variable is gone when the handler runs; the
    // counters are shared by reference.
    b->OnPaint = [&paints, i](ui::Control&) { ++paints[i]; };
  }
  Drain();
  for (bool outerShown : {true, false}) {
    SCOPED_TRACE(outerShown ? "shown" : "outer panel hidden");
    outer->SetVisible(outerShown);
    // Changing the visibility causes paints of its own, so they are flushed before counting, and
    // what remains comes from Invalidate alone.
    Drain();
    deepPaints = 0;
    std::fill(paints.begin(), paints.end(), 0);
    deep->Invalidate();
    Drain();
    EXPECT_EQ(deepPaints, outerShown ? 1 : 0);
    for (size_t i = 0; i < std::size(boxes); ++i)
      EXPECT_EQ(paints[i], outerShown ? boxes[i].paintsShown : 0) << boxes[i].name;
  }
  delete f;
}

TEST_F(Toolkit, EditTypesDeletesAndSelectsByCharacters) {
  ui::Form* f = MakeForm();
  auto* e = new ui::Edit(f);
  e->SetBounds(10, 10, 150, 21);
  Down(f, 20, 15);
  Up(f, 20, 15);
  ASSERT_TRUE(e->Focused());
  std::string zhong = "中";  // GBK, as every literal of the tree
  // The lead byte goes in the high half and the trail byte in the low half, so one Char call types
  // the whole character.
  uint32_t code = static_cast<uint8_t>(zhong[0]) * 256u + static_cast<uint8_t>(zhong[1]);
  // The steps run on the same edit, each starting from the text and caret the one before left.
  // Positions count bytes: after a letter, a double-byte character and another letter the caret is
  // at 4.
  struct Step {
    const char* name;
    std::vector<std::pair<bool, uint32_t>> input;  // (key, code): keys go down with Shift held where 0x10 leads
    std::string text;
    int selStart, selLength;
  } steps[] = {
      {"typing", {{false, 'a'}, {false, code}, {false, 'b'}}, "a" + zhong + "b", 4, 0},
      {"Backspace takes the letter", {{true, ui::VK_BACK}}, "a" + zhong, 3, 0},
      {"Backspace takes both bytes of a character", {{true, ui::VK_BACK}}, "a", 1, 0},
      {"Home, then typing in front", {{false, code}, {true, ui::VK_HOME}, {false, 'x'}}, "xa" + zhong, 1, 0},
      {"Delete after the caret", {{true, ui::VK_DELETE}}, "x" + zhong, 1, 0},
      {"Delete of a double-byte character", {{true, ui::VK_DELETE}}, "x", 1, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    for (auto [isKey, v] : s.input) {
      if (isKey) {
        Key(v);
        Key(v, false);
      } else {
        Char(v);
      }
    }
    EXPECT_EQ(e->Text(), s.text);
    EXPECT_EQ(e->SelStart(), s.selStart);
    EXPECT_EQ(e->SelLength(), s.selLength);
  }
  // Shift with the arrows selects; typing replaces the selection.
  e->SetText("ab" + zhong + "cd");
  Key(ui::VK_END);
  // Shift goes down and stays down until its release after the arrows. From the end at 6, three
  // steps left pass d, c and the two-byte character, which puts the caret at 2.
  Key(ui::VK_SHIFT);
  Key(ui::VK_LEFT);
  Key(ui::VK_LEFT);
  Key(ui::VK_LEFT);
  Key(ui::VK_SHIFT, false);
  EXPECT_EQ(e->SelText(), zhong + "cd");
  Char('z');
  EXPECT_EQ(e->Text(), "abz");
  // A read-only edit refuses typing and deletion but moves its caret.
  e->ReadOnly = true;
  Char('q');
  Key(ui::VK_BACK);
  Key(ui::VK_LEFT);
  EXPECT_EQ(e->Text(), "abz");
  EXPECT_EQ(e->SelStart(), 2);
}

TEST_F(Toolkit, EditTellsEveryChangeAlsoWhenCodeSetsTheText) {
  ui::Form* f = MakeForm();
  auto* e = new ui::Edit(f);
  std::vector<std::string> seen;
  e->OnChange = [&](ui::Control& c) { seen.push_back(static_cast<ui::Edit&>(c).Text()); };
  e->SetText("12");
  // Setting equal text must not reach OnChange, or the list would hold a second "12".
  e->SetText("12");  // no change
  e->SetText("");
  e->SetFocus();
  Char('7');
  EXPECT_EQ(seen, (std::vector<std::string>{"12", "", "7"}));
  // A key handler may take the key away.
  e->OnKeyDown = [](ui::Control&, uint16_t& key, ui::ShiftState) {
    // The key is passed by reference, and setting it to zero keeps the edit from acting on it, so
    // the 7 survives Backspace.
    if (key == ui::VK_BACK) key = 0;
  };
  Key(ui::VK_BACK);
  EXPECT_EQ(e->Text(), "7");
  // Set quietly, the text tells nothing but paints again, caret at its
  // start; the same text again is no change and no paint.
  auto* under = new ui::PaintBox(f);
  // The box lies exactly beneath the edit, which is windowed and stays above it. When the edit's
  // rectangle is painted again the box paints too, so its count reveals the edit's repaints.
  under->SetBounds(e->Left(), e->Top(), e->Width(), e->Height());
  int paints = 0;
  under->OnPaint = [&](ui::Control&) { ++paints; };
  Drain();
  for (const bool changed : {true, false}) {
    SCOPED_TRACE(changed ? "changed" : "the same again");
    paints = 0;
    EXPECT_EQ(e->SetTextQuietly("34"), changed);
    Drain();
    EXPECT_EQ(paints, changed ? 1 : 0);
  }
  EXPECT_EQ(e->Text(), "34");
  EXPECT_EQ(e->CaretPos(), 0);
  // Still the three changes from before: the quiet change added none.
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(Toolkit, EditClickAndDragSelectByThePoint) {
  ui::Form* f = MakeForm();
  auto* e = new ui::Edit(f);
  e->SetBounds(0, 0, 200, 21);
  e->SetText("abcdef");
  TextEngine* te = TextEngine::ForThisThread();
  int wab = te->Measure(e->Font(), "ab").width, wabcd = te->Measure(e->Font(), "abcd").width;
  // The measured width of "ab" puts the press on the boundary between b and c, so the selection
  // starts at 2. The move with the button held takes it to just past d.
  Down(f, 2 + wab, 10);
  MoveTo(f, 2 + wabcd + 1, 10);
  Up(f, 2 + wabcd + 1, 10);
  EXPECT_EQ(e->SelStart(), 2);
  EXPECT_EQ(e->SelText(), "cd");
}

TEST_F(Toolkit, AnImageDrawsAtItsCornerCentredOrStretchedAndLeavesOutItsKey) {
  // A 4 x 4 picture: red with a magenta key in its lower-left quarter.
  Bitmap pic(4, 4);
  // The key colour fills x 0..1 and y 2..3, which includes the lower-left pixel that a transparent
  // picture takes its key from.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pic.SetPixel(x, y, x < 2 && y >= 2 ? 0xFF00FF : 0x0000FF);
  // Centred, the picture shifts by (8 - 4) / 2 = 2, so its pixel 3,0 shows at 5,2. Stretched to
  // twice its size, the same pixel shows at 7,0.
  struct Case {
    const char* name;
    bool center, stretch, transparent;
    Point red, keyed;  // in the 8 x 8 image
    uint32_t keyedWant;
  } cases[] = {
      {"at the corner", false, false, false, {3, 0}, {0, 3}, 0xFF00FF},
      {"centred", true, false, false, {5, 2}, {2, 5}, 0xFF00FF},
      {"stretched", false, true, false, {7, 0}, {0, 7}, 0xFF00FF},
      {"stretched and transparent", false, true, true, {7, 0}, {0, 7}, 0x00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Form* f = MakeForm();
    auto* back = new ui::Panel(f);
    back->SetBounds(10, 10, 8, 8);
    // Green occurs nowhere in the picture, so finding it at the keyed point proves that the pixel
    // was left out and the panel shows through.
    back->SetColor(0x00FF00);
    auto* img = new ui::Image(back);
    img->SetBounds(0, 0, 8, 8);
    img->Picture = pic;
    img->Center = c.center;
    img->Stretch = c.stretch;
    img->Transparent = c.transparent;
    Drain();
    Bitmap shot = display->Screenshot();
    EXPECT_EQ(ColourAt(shot, 110 + c.red.x, 110 + c.red.y), 0x0000FFu);
    EXPECT_EQ(ColourAt(shot, 110 + c.keyed.x, 110 + c.keyed.y), c.keyedWant);
    delete f;
  }
}
