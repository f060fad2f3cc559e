// Input of the window layer: what the back-end reports, routed to the
// window under the pointer or holding the keys; capture, activation and
// focus; the loops that take input (a modal loop, the move and size loop).
#include "platform/gui/windows.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/gui/model.h"
#include "platform/kernel/process.h"

namespace plat {
using namespace winmodel;
namespace {

// An input message, as if taken from the queue: the thread's hooks first.
void Deliver(WindowPtr w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!w) return;
  if (w->thread != std::this_thread::get_id()) {
    PostMessage(w->handle, message, wParam, lParam);
    return;
  }
  WindowMessage m{w->handle, message, wParam, lParam, static_cast<int32_t>(OwnPid())};
  if (RunMessageHooks(m)) return;
  Call(Find(m.window), m.message, m.wParam, m.lParam);
}

void SendActivate(WndHandle h, uintptr_t state, WndHandle other) {
  if (WindowPtr w = Find(h)) Call(w, WM_ACTIVATE, state, static_cast<intptr_t>(other));
}

// The deepest shown, enabled child of w under a point of w's client area.
WndHandle DeepestChild(const GuiWindow& w, Point p) {
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    WindowPtr c = Find(*it);
    if (!c || !c->visible || !c->enabled || !c->rect.Contains(p.x, p.y)) continue;
    if (!c->region.empty()) {
      Point q{p.x - c->rect.left, p.y - c->rect.top};
      if (std::none_of(c->region.begin(), c->region.end(), [&](const Rect& r) { return r.Contains(q.x, q.y); }))
        continue;
    }
    return DeepestChild(*c, Point{p.x - c->rect.left, p.y - c->rect.top});
  }
  return w.handle;
}

bool HitsTop(const GuiWindow& w, Point s) {
  if (!w.visible || w.minimized || PassThrough(w) || !w.rect.Contains(s.x, s.y)) return false;
  int x = s.x - w.rect.left, y = s.y - w.rect.top;
  if (!w.region.empty() && std::none_of(w.region.begin(), w.region.end(),
                                        [&](const Rect& r) { return r.Contains(x, y); }))
    return false;
  if (w.ulw && w.surface.Format() == PixelFormat::Argb) {
    const uint32_t* row = w.surface.Row(y);
    if (!row || x >= w.surface.Width() || (row[x] >> 24) == 0) return false;
  }
  return true;
}

void SetHover(WndHandle to) {
  WndHandle old;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    old = M().hover;
    if (old == to) return;
    M().hover = to;
  }
  if (WindowPtr o = Find(old)) Deliver(o, WM_MOUSELEAVE, 0, 0);
  if (WindowPtr n = Find(to)) Deliver(n, WM_MOUSEENTER, 0, 0);
}

uintptr_t g_buttons = 0;

void RoutePointer(gui::PointerAction action, Point s, int delta) {
  using gui::PointerAction;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    M().pointer = s;
  }
  if (action == PointerAction::LeftDown) g_buttons |= MK_LBUTTON;
  if (action == PointerAction::RightDown) g_buttons |= MK_RBUTTON;
  if (action == PointerAction::LeftUp) g_buttons &= ~MK_LBUTTON;
  if (action == PointerAction::RightUp) g_buttons &= ~MK_RBUTTON;
  WndHandle hit = WindowFromPoint(s);
  // A window left without input by a modal loop is not reached.
  bool blocked = false;
  if (WindowPtr hw = TopOf(Find(hit)); hw && (hw->modalDisabled || !hw->enabled)) {
    hit = 0;
    blocked = true;
  }
  SetHover(hit);
  WndHandle captor = GetCapture();
  WindowPtr target = Find(captor ? captor : hit);
  bool down = action == PointerAction::LeftDown || action == PointerAction::RightDown;
  if (down && !captor && !blocked) Activate(target ? target->handle : 0, WA_CLICKACTIVE);
  if (!target) return;
  if (!captor) {
    WindowPtr t = TopOf(target);
    if (t) gui::CurrentDisplay().SetCursor(t->handle, target->cursor);
  }
  if (action == PointerAction::Wheel) {
    Deliver(target, WM_MOUSEWHEEL, (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) | g_buttons,
            PointParam(s.x, s.y));
    return;
  }
  Point o = ScreenOrigin(*target);
  intptr_t lp = PointParam(s.x - o.x, s.y - o.y);
  uint32_t msg = WM_MOUSEMOVE;
  switch (action) {
    case PointerAction::LeftDown: msg = WM_LBUTTONDOWN; break;
    case PointerAction::LeftUp: msg = WM_LBUTTONUP; break;
    case PointerAction::RightDown: msg = WM_RBUTTONDOWN; break;
    case PointerAction::RightUp: msg = WM_RBUTTONUP; break;
    case PointerAction::MiddleDown: msg = WM_MBUTTONDOWN; break;
    default: break;
  }
  Deliver(target, msg, g_buttons, lp);
}

WindowPtr KeyTarget() {
  WindowPtr w = Find(GetFocus());
  if (!w) w = Find(GetActiveWindow());
  if (WindowPtr t = TopOf(w); t && (t->modalDisabled || !t->enabled)) return nullptr;
  return w;
}

// Raw input from the back-end, as posted to the input window.
constexpr uint32_t kRawPointer = 0x03F1, kRawKey = 0x03F2, kRawChar = 0x03F3, kRawExpose = 0x03F4,
                   kRawFocusLost = 0x03F5, kRawIconic = 0x03F6, kRawClose = 0x03F7, kRawPlaced = 0x03F8,
                   kRawActivated = 0x03F9, kRawMaximized = 0x03FA;

class Sink : public gui::DisplaySink {
 public:
  void Pointer(gui::PointerAction action, Point s, int delta) override {
    Post(kRawPointer, static_cast<uintptr_t>(action) | (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16),
         PointParam(s.x, s.y));
  }
  void Key(uint32_t vk, bool down) override { Post(kRawKey, vk, down ? 1 : 0); }
  void Char(uint32_t code) override { Post(kRawChar, code, 0); }
  void Expose(WndHandle w) override { Post(kRawExpose, w, 0); }
  // With the window active when the focus went: an activation of our own
  // made since (a box's owner after the box) is newer than the loss.
  void FocusLost() override {
    WndHandle was;
    {
      std::lock_guard<std::recursive_mutex> g(M().mutex);
      was = M().active;
    }
    Post(kRawFocusLost, was, 0);
  }
  void Iconic(WndHandle w, bool iconic) override { Post(kRawIconic, w, iconic ? 1 : 0); }
  void Maximized(WndHandle w, bool maximized) override { Post(kRawMaximized, w, maximized ? 1 : 0); }
  void CloseAsked(WndHandle w) override { Post(kRawClose, w, 0); }
  // The latest place of each window waits beside the queue: a burst of
  // moves is taken as its last.
  void Placed(WndHandle w, const Rect& r) override {
    {
      std::lock_guard<std::mutex> g(m_placesMutex);
      m_places[w] = r;
    }
    Post(kRawPlaced, w, 0);
  }
  void Activated(WndHandle w) override { Post(kRawActivated, w, 0); }
  // With its display gone the program ends as when told to quit: the
  // loop of the thread that opened the display takes a quit.
  void DisplayGone() override { Post(kMsgQuit, 0, 0); }
  bool TakePlace(WndHandle w, Rect& r) {
    std::lock_guard<std::mutex> g(m_placesMutex);
    auto it = m_places.find(w);
    if (it == m_places.end()) return false;
    r = it->second;
    m_places.erase(it);
    return true;
  }

 private:
  static void Post(uint32_t msg, uintptr_t wp, intptr_t lp) {
    WndHandle sink;
    {
      std::lock_guard<std::recursive_mutex> g(M().mutex);
      sink = M().inputSink;
    }
    PostToQueue(sink, msg, wp, lp);
  }
  std::mutex m_placesMutex;
  std::map<WndHandle, Rect> m_places;
};

Sink g_sink;

// Takes and dispatches one message of the thread's queue, with the hooks;
// false when none came (headless without an input driver: none will).
// A quit message is put back and ends the loop.
enum class Turn { Done, Idle, Quit };
Turn OneTurn() {
  WindowMessage m;
  uint32_t wait = gui::CurrentDisplay().Interactive() ? 50 : 0;
  if (!GetMessage(m, wait)) return Turn::Idle;
  if (m.message == kMsgQuit) {
    PostToQueue(M().inputSink, kMsgQuit, m.wParam, m.lParam);
    return Turn::Quit;
  }
  if (!RunMessageHooks(m)) DispatchMessage(m);
  return Turn::Done;
}

}  // namespace

namespace winmodel {

void ChangeFocus(WndHandle to) {
  WndHandle old;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    old = M().focus;
    if (old == to) return;
    M().focus = to;
  }
  if (WindowPtr o = Find(old)) Call(o, WM_KILLFOCUS, to, 0);
  if (WindowPtr n = Find(to)) Call(n, WM_SETFOCUS, old, 0);
}

bool Within(WndHandle inner, WndHandle outer) {
  for (WindowPtr w = Find(inner); w; w = Top(*w) ? nullptr : Find(w->parent))
    if (w->handle == outer) return true;
  return false;
}

void Activate(WndHandle to, uintptr_t how) {
  WindowPtr nw = Find(to);
  if (nw) nw = TopOf(nw);
  to = nw ? nw->handle : 0;
  WndHandle old;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    old = M().active;
    if (old == to) return;
    M().active = to;
  }
  if (WindowPtr ow = Find(old)) ow->lastFocus = Within(M().focus, old) ? M().focus : 0;
  if (nw) {
    Raise(*nw);
    Restack();
  }
  SendActivate(old, WA_INACTIVE, to);
  gui::CurrentDisplay().Activate(to);
  if (nw) {
    SendActivate(to, how, old);
    // Its keys go where they went when it was left (a box closed over it
    // gives them back to its input), else to the window itself.
    if (!Within(M().focus, to)) {
      WindowPtr f = Find(nw->lastFocus);
      const bool back = f && f->visible && f->enabled && Within(f->handle, to);
      ChangeFocus(back ? f->handle : to);
    }
  } else {
    ChangeFocus(0);
  }
}

void OnRawInput(const WindowMessage& m) {
  switch (m.message) {
    case kRawPointer: {
      auto action = static_cast<gui::PointerAction>(m.wParam & 0xFF);
      int delta = static_cast<int16_t>((m.wParam >> 16) & 0xFFFF);
      RoutePointer(action, ParamPoint(m.lParam), delta);
      break;
    }
    case kRawKey:
      if (WindowPtr w = KeyTarget())
        Deliver(w, m.lParam ? WM_KEYDOWN : WM_KEYUP, m.wParam, m.lParam ? 1 : static_cast<intptr_t>(0xC0000001u));
      break;
    case kRawChar:
      if (WindowPtr w = KeyTarget()) Deliver(w, WM_CHAR, m.wParam, 1);
      break;
    case kRawExpose:
      if (WindowPtr w = Find(static_cast<WndHandle>(m.wParam))) PresentAll(*w);
      break;
    case kRawFocusLost:
      if (GetActiveWindow() == static_cast<WndHandle>(m.wParam)) Activate(0, WA_INACTIVE);
      break;
    // The window manager's minimise, restore and close take the window's
    // own paths, as its buttons do.
    case kRawIconic:
      if (WindowPtr w = Find(static_cast<WndHandle>(m.wParam)); w && w->minimized != (m.lParam != 0))
        Deliver(w, WM_SYSCOMMAND, m.lParam ? SC_MINIMIZE : SC_RESTORE, 0);
      break;
    // The window manager's own maximise goes the window's own way, as its
    // button would.
    case kRawMaximized:
      if (WindowPtr w = Find(static_cast<WndHandle>(m.wParam)); w && !w->minimized && w->maximized != (m.lParam != 0))
        Deliver(w, WM_SYSCOMMAND, m.lParam ? SC_MAXIMIZE : SC_RESTORE, 0);
      break;
    case kRawClose:
      if (WindowPtr w = Find(static_cast<WndHandle>(m.wParam))) Deliver(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    // Where the window manager put a window is where it is: hits, pop-up
    // places and moves start from there; a new size is painted whole. A
    // report the program's own later move overtook is stale: the back-end
    // reports again where the window manager does not follow that move.
    case kRawPlaced: {
      Rect r, now;
      const WndHandle h = static_cast<WndHandle>(m.wParam);
      WindowPtr w = Find(h);
      if (!g_sink.TakePlace(h, r) || !w || !Top(*w) || w->minimized) break;
      if (gui::CurrentDisplay().Placement(h, now) && now != r) break;
      Place(*w, r, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, false);
      break;
    }
    // The window the window manager focused is the one on top for us too.
    // Its keys go where they went when the user left it (the input view).
    case kRawActivated:
      if (WindowPtr w = Find(static_cast<WndHandle>(m.wParam));
          w && Top(*w) && w->visible && !w->minimized && w->enabled && !w->modalDisabled &&
          GetActiveWindow() != w->handle) {
        Activate(w->handle, WA_ACTIVE);
        WindowPtr f = Find(w->lastFocus);
        if (f && f->visible && f->enabled && Within(f->handle, w->handle) && GetActiveWindow() == w->handle)
          ChangeFocus(f->handle);
      }
      break;
  }
}

gui::DisplaySink& InputSink() { return g_sink; }

void ForgetInput(WndHandle h) {
  WndHandle captor = 0;
  bool wasActive = false;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    Model& m = M();
    if (m.capture == h) captor = h;
    if (m.capture == h) m.capture = 0;
    if (m.focus == h) m.focus = 0;
    if (m.hover == h) m.hover = 0;
    if (m.active == h) {
      m.active = 0;
      wasActive = true;
    }
  }
  if (captor) gui::CurrentDisplay().Grab(false);
  if (wasActive) gui::CurrentDisplay().Activate(0);
}

// The move or size loop of a hit code: follows the pointer while the left
// button is down and the window holds the capture.
void MoveSizeLoop(WndHandle window, uintptr_t hit) {
  WindowPtr w = Find(window);
  if (!w || !Top(*w)) return;
  Point start = GetCursorPos();
  Rect from = w->rect;
  WndHandle loopWindow = CreateWindow([](const WindowMessage&) {});
  bool done = false;
  // The loop's captor takes the pointer; its procedure does the following.
  auto tracker = std::make_shared<GuiWindow>();
  tracker->thread = std::this_thread::get_id();
  tracker->handle = loopWindow;
  tracker->style = WS_POPUP;
  tracker->proc = [&](WndHandle, uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
    if (msg == WM_CAPTURECHANGED) done = true;
    if (msg != WM_MOUSEMOVE && msg != WM_LBUTTONUP) return 0;
    Point p = GetCursorPos();
    int dx = p.x - start.x, dy = p.y - start.y;
    Rect r = from;
    switch (hit) {
      case HTCAPTION: r = from.Offset(dx, dy); break;
      case HTLEFT: r.left = std::min(from.left + dx, from.right - std::max(1, w->minSize.width)); break;
      case HTRIGHT: r.right += dx; break;
      case HTBOTTOM: r.bottom += dy; break;
      case HTBOTTOMLEFT:
        r.left = std::min(from.left + dx, from.right - std::max(1, w->minSize.width));
        r.bottom += dy;
        break;
      case HTBOTTOMRIGHT:
        r.right += dx;
        r.bottom += dy;
        break;
    }
    if (Find(window)) Place(*w, r, SIZE_RESTORED);
    if (msg == WM_LBUTTONUP) done = true;
    return 0;
  };
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    M().windows[loopWindow] = tracker;
  }
  SetCapture(loopWindow);
  // A hand that rests keeps the loop: only a display that gives no more
  // input (headless without a driver) ends it before the release.
  while (!done && Find(window) && GetCapture() == loopWindow) {
    Turn t = OneTurn();
    if (t == Turn::Quit) break;
    if (t == Turn::Idle && !gui::CurrentDisplay().Interactive()) break;
  }
  if (GetCapture() == loopWindow) ReleaseCapture();
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    M().windows.erase(loopWindow);
  }
  DestroyWindow(loopWindow);
}

}  // namespace winmodel

WndHandle WindowFromPoint(Point s) {
  std::vector<WndHandle> order = ZOrder();
  for (WndHandle h : order) {
    WindowPtr w = Find(h);
    if (!w || !HitsTop(*w, s)) continue;
    return DeepestChild(*w, Point{s.x - w->rect.left, s.y - w->rect.top});
  }
  return 0;
}

WndHandle SetCapture(WndHandle window) {
  WndHandle old;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    old = M().capture;
    if (!Find(window)) return old;
    M().capture = window;
  }
  if (old && old != window) {
    if (WindowPtr o = Find(old)) Call(o, WM_CAPTURECHANGED, 0, static_cast<intptr_t>(window));
  }
  gui::CurrentDisplay().Grab(true);
  return old;
}

bool ReleaseCapture() {
  WndHandle old;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    old = M().capture;
    M().capture = 0;
  }
  if (old) {
    gui::CurrentDisplay().Grab(false);
    if (WindowPtr o = Find(old)) Call(o, WM_CAPTURECHANGED, 0, 0);
  }
  return true;
}

WndHandle GetCapture() {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  return M().capture;
}

WndHandle SetActiveWindow(WndHandle window) {
  WndHandle old = GetActiveWindow();
  if (!Find(window)) return old;
  Activate(window, WA_ACTIVE);
  return old;
}

WndHandle GetActiveWindow() {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  return M().active;
}

WndHandle SetFocus(WndHandle window) {
  WndHandle old = GetFocus();
  if (window && !Find(window)) return old;
  if (WindowPtr t = TopOf(Find(window)); t && t->handle != GetActiveWindow()) Activate(t->handle, WA_ACTIVE);
  ChangeFocus(window);
  return old;
}

WndHandle GetFocus() {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  return M().focus;
}

Point GetCursorPos() {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  return M().pointer;
}

void SetWindowCursor(WndHandle window, gui::Cursor cursor) {
  WindowPtr w = Find(window);
  if (!w) return;
  w->cursor = cursor;
  if (GetCapture() == 0 && WindowFromPoint(GetCursorPos()) == window)
    if (WindowPtr t = TopOf(w)) gui::CurrentDisplay().SetCursor(t->handle, cursor);
}

bool RunModalLoop(WndHandle window, const std::function<bool()>& done) {
  WindowPtr modal = TopOf(Find(window));
  if (!modal) return true;
  std::vector<WindowPtr> disabled;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    for (auto& [h, w] : M().windows) {
      if (w != modal && Top(*w) && w->thread == modal->thread && !w->modalDisabled) {
        w->modalDisabled = true;
        disabled.push_back(w);
      }
    }
  }
  bool quit = false;
  while (!done() && Find(window)) {
    Turn t = OneTurn();
    if (t == Turn::Quit) {
      quit = true;
      break;
    }
    if (t == Turn::Idle && !gui::CurrentDisplay().Interactive()) {
      // Only timers can end it now: wait for the next one.
      WindowMessage m;
      if (!GetMessage(m, 100)) continue;
      if (m.message == kMsgQuit) {
        PostToQueue(M().inputSink, kMsgQuit, m.wParam, m.lParam);
        quit = true;
        break;
      }
      if (!RunMessageHooks(m)) DispatchMessage(m);
    }
  }
  for (WindowPtr& w : disabled) w->modalDisabled = false;
  return !quit;
}

}  // namespace plat
