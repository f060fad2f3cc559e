#include "platform/gui/windows.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/gbk.h"
#include "platform/files.h"
#include "platform/gui/headless.h"
#include "platform/gui/inputsocket.h"
#include "platform/kernel/process.h"
#include "platform/module.h"
#include "platform/paint/picture.h"

namespace plat {
namespace {

struct GuiWindow {
  WndHandle handle = 0;
  std::thread::id thread;
  WindowProc proc;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  WndHandle parent = 0;
  int id = 0;
  intptr_t userData = 0;
  bool erase = false;
  uint32_t background = 0xFFFFFF;
  gui::Cursor cursor = gui::Cursor::Arrow;
  Rect rect;  // screen for a top-level window, the parent's client area for a child
  bool visible = false;
  bool enabled = true;
  bool minimized = false;
  bool maximized = false;
  Rect restore;
  Size minSize;
  std::vector<Rect> region;
  uint8_t alpha = 255;
  bool ulw = false;  // pixels from UpdateLayeredWindow
  Bitmap surface{0, 0};
  Rect invalid;
  bool invalidErase = false;
  bool modalDisabled = false;
  std::vector<WndHandle> children;  // the top one last
  bool destroying = false;
  std::string title;  // GBK
};

using WindowPtr = std::shared_ptr<GuiWindow>;

struct Model {
  std::recursive_mutex mutex;
  std::map<std::string, WindowClass> classes;
  std::map<WndHandle, WindowPtr> windows;
  std::vector<WndHandle> order;  // top-level windows, the top one first
  WndHandle active = 0, focus = 0, capture = 0, hover = 0;
  Point pointer;
  std::vector<GuiCall> calls;
  std::unique_ptr<gui::Display> display;
  WndHandle inputSink = 0;  // the message-only window the back-end's input goes through
  std::thread::id displayThread;  // the thread that opened the display
  PictureWriter pictureWriter;
  int pictures = 0;
  Bitmap defaultIcon{0, 0};  // every top-level window's icon from its creation on
};

Model& M() {
  static Model* m = new Model;  // the queue layer may call in until the end
  return *m;
}

WindowPtr Find(WndHandle h) {
  if (h == 0) return nullptr;
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  auto it = M().windows.find(h);
  return it == M().windows.end() ? nullptr : it->second;
}

bool Top(const GuiWindow& w) { return (w.style & WS_CHILD) == 0; }
bool Topmost(const GuiWindow& w) { return (w.exStyle & WS_EX_TOPMOST) != 0; }

WindowPtr TopOf(WindowPtr w) {
  while (w && !Top(*w)) w = Find(w->parent);
  return w;
}

// The client origin of a window in screen coordinates.
Point ScreenOrigin(const GuiWindow& w) {
  Point p{w.rect.left, w.rect.top};
  WndHandle parent = Top(w) ? 0 : w.parent;
  while (WindowPtr pw = Find(parent)) {
    p.x += pw->rect.left;
    p.y += pw->rect.top;
    parent = Top(*pw) ? 0 : pw->parent;
  }
  return p;
}

// The origin of a window's client area in its top-level window's surface.
Point SurfaceOrigin(const GuiWindow& w) {
  if (Top(w)) return {0, 0};
  WindowPtr t = TopOf(Find(w.parent));
  Point s = ScreenOrigin(w);
  return t ? Point{s.x - t->rect.left, s.y - t->rect.top} : s;
}

bool Shown(const GuiWindow& w) {
  if (!w.visible || w.minimized) return false;
  if (Top(w)) return true;
  WindowPtr p = Find(w.parent);
  return p && Shown(*p);
}

Rect Unite(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

gui::WindowTraits TraitsOf(const GuiWindow& w) {
  return {(w.exStyle & WS_EX_LAYERED) != 0, (w.exStyle & WS_EX_TOOLWINDOW) != 0, Topmost(w)};
}

bool PassThrough(const GuiWindow& w) { return Top(w) && (w.exStyle & WS_EX_TRANSPARENT) != 0; }

void Restack() {
  std::vector<WndHandle> order;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    order = M().order;
  }
  gui::CurrentDisplay().Restack(order);
}

// Puts a top-level window at the top of its band.
void Raise(GuiWindow& w) {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  auto& o = M().order;
  o.erase(std::remove(o.begin(), o.end(), w.handle), o.end());
  size_t at = 0;
  if (!Topmost(w)) {
    while (at < o.size()) {
      WindowPtr x = Find(o[at]);
      if (!x || !Topmost(*x)) break;
      ++at;
    }
  }
  o.insert(o.begin() + static_cast<long>(at), w.handle);
}

void PlaceBelow(GuiWindow& w, WndHandle above) {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  auto& o = M().order;
  o.erase(std::remove(o.begin(), o.end(), w.handle), o.end());
  auto it = std::find(o.begin(), o.end(), above);
  if (it == o.end()) {
    o.insert(o.begin(), w.handle);
  } else {
    o.insert(it + 1, w.handle);
  }
}

void PlaceBottom(GuiWindow& w) {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  auto& o = M().order;
  o.erase(std::remove(o.begin(), o.end(), w.handle), o.end());
  if (Topmost(w)) {
    size_t at = 0;
    while (at < o.size()) {
      WindowPtr x = Find(o[at]);
      if (!x || !Topmost(*x)) break;
      ++at;
    }
    o.insert(o.begin() + static_cast<long>(at), w.handle);
  } else {
    o.push_back(w.handle);
  }
}

intptr_t Call(WindowPtr w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!w) return 0;
  if (w->proc) return w->proc(w->handle, message, wParam, lParam);
  return DefWindowProc(w->handle, message, wParam, lParam);
}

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

void PresentAll(GuiWindow& w) {
  if (!Top(w)) return;
  if (!w.surface.Empty())
    gui::CurrentDisplay().Present(w.handle, w.surface, Rect{0, 0, w.surface.Width(), w.surface.Height()});
}

void InvalidateTree(GuiWindow& w, const Rect& r, bool erase);

void InvalidateChildren(GuiWindow& w, const Rect& r, bool erase) {
  for (WndHandle c : w.children) {
    WindowPtr cw = Find(c);
    if (!cw || !cw->visible) continue;
    Rect in = Intersect(r, cw->rect);
    if (!in.Empty()) InvalidateTree(*cw, in.Offset(-cw->rect.left, -cw->rect.top), erase);
  }
}

void InvalidateTree(GuiWindow& w, const Rect& r, bool erase) {
  Rect in = Intersect(r, Rect{0, 0, w.rect.Width(), w.rect.Height()});
  if (in.Empty()) return;
  w.invalid = Unite(w.invalid, in);
  w.invalidErase = w.invalidErase || erase;
  InvalidateChildren(w, in, erase);
}

void ResizeSurface(GuiWindow& w) {
  if (!Top(w) || w.ulw) return;
  int width = std::max(1, w.rect.Width()), height = std::max(1, w.rect.Height());
  if (w.surface.Width() == width && w.surface.Height() == height) return;
  Bitmap fresh(width, height);
  fresh.Fill(w.background);
  if (!w.surface.Empty()) CopyRect(fresh, 0, 0, w.surface, 0, 0, w.surface.Width(), w.surface.Height());
  w.surface = std::move(fresh);
}

// Moves and sizes with the minimum size kept; WM_MOVE and WM_SIZE.
void Place(GuiWindow& w, Rect r, uintptr_t sizeKind) {
  if (w.minSize.width > 0 && r.Width() < w.minSize.width) r.right = r.left + w.minSize.width;
  if (w.minSize.height > 0 && r.Height() < w.minSize.height) r.bottom = r.top + w.minSize.height;
  Rect old = w.rect;
  bool moved = old.left != r.left || old.top != r.top;
  bool sized = old.Width() != r.Width() || old.Height() != r.Height();
  if (!moved && !sized) return;
  w.rect = r;
  if (Top(w)) {
    ResizeSurface(w);
    gui::CurrentDisplay().Move(w.handle, r);
  }
  WindowPtr self = Find(w.handle);
  if (sized) InvalidateTree(w, Rect{0, 0, r.Width(), r.Height()}, true);
  if (!Top(w)) {
    if (WindowPtr p = Find(w.parent)) InvalidateTree(*p, Unite(old, r), true);
  }
  if (moved) Call(self, WM_MOVE, 0, PointParam(r.left, r.top));
  if (sized) Call(self, WM_SIZE, sizeKind, PointParam(r.Width(), r.Height()));
}

void SendActivate(WndHandle h, uintptr_t state, WndHandle other) {
  if (WindowPtr w = Find(h)) Call(w, WM_ACTIVATE, state, static_cast<intptr_t>(other));
}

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
  if (nw) {
    Raise(*nw);
    Restack();
  }
  SendActivate(old, WA_INACTIVE, to);
  gui::CurrentDisplay().Activate(to);
  if (nw) {
    SendActivate(to, how, old);
    if (!Within(M().focus, to)) ChangeFocus(to);
  } else {
    ChangeFocus(0);
  }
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
                   kRawFocusLost = 0x03F5, kRawIconic = 0x03F6, kRawClose = 0x03F7;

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
      Activate(0, WA_INACTIVE);
      break;
    // The window manager's minimise, restore and close take the window's
    // own paths, as its buttons do.
    case kRawIconic:
      if (WindowPtr w = Find(static_cast<WndHandle>(m.wParam)); w && w->minimized != (m.lParam != 0))
        Deliver(w, WM_SYSCOMMAND, m.lParam ? SC_MINIMIZE : SC_RESTORE, 0);
      break;
    case kRawClose:
      if (WindowPtr w = Find(static_cast<WndHandle>(m.wParam))) Deliver(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
  }
}

class Sink : public gui::DisplaySink {
 public:
  void Pointer(gui::PointerAction action, Point s, int delta) override {
    Post(kRawPointer, static_cast<uintptr_t>(action) | (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16),
         PointParam(s.x, s.y));
  }
  void Key(uint32_t vk, bool down) override { Post(kRawKey, vk, down ? 1 : 0); }
  void Char(uint32_t code) override { Post(kRawChar, code, 0); }
  void Expose(WndHandle w) override { Post(kRawExpose, w, 0); }
  void FocusLost() override { Post(kRawFocusLost, 0, 0); }
  void Iconic(WndHandle w, bool iconic) override { Post(kRawIconic, w, iconic ? 1 : 0); }
  void CloseAsked(WndHandle w) override { Post(kRawClose, w, 0); }

 private:
  static void Post(uint32_t msg, uintptr_t wp, intptr_t lp) {
    WndHandle sink;
    {
      std::lock_guard<std::recursive_mutex> g(M().mutex);
      sink = M().inputSink;
    }
    PostToQueue(sink, msg, wp, lp);
  }
};

Sink g_sink;
volatile sig_atomic_t g_pictureAsked = 0;

void OnPictureSignal(int) { g_pictureAsked = 1; }

void WritePictureIfAsked() {
  if (!g_pictureAsked) return;
  g_pictureAsked = 0;
  gui::HeadlessDisplay* h = gui::Headless();
  const char* folder = std::getenv("ZV_PICTURES");
  PictureWriter writer;
  int n;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    writer = M().pictureWriter;
    n = ++M().pictures;
  }
  if (!h || !folder) return;
  if (!writer) writer = [](const Bitmap& b, const std::string& path) { return WritePng(b, path); };
  char name[64];
  std::snprintf(name, sizeof name, "-%d.png", n);
  std::string program = "program";
  char exe[4096];
  ssize_t len = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (len > 0) {
    exe[len] = 0;
    std::string e(exe);
    program = e.substr(e.find_last_of('/') + 1);
  }
  writer(h->Screenshot(), std::string(folder) + "/" + program + name);
}

class Layer : public WindowLayer {
 public:
  bool TakePaint(WindowMessage& out) override {
    std::thread::id me = std::this_thread::get_id();
    // The surfaces are read on the thread that paints them.
    if (g_pictureAsked) {
      bool painter;
      {
        std::lock_guard<std::recursive_mutex> g(M().mutex);
        painter = me == M().displayThread;
      }
      if (painter) WritePictureIfAsked();
    }
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    // Parents before children, so that a child paints over its parent.
    WindowPtr best;
    int bestDepth = 0;
    for (auto& [h, w] : M().windows) {
      if (w->thread != me || w->invalid.Empty() || w->ulw || !Shown(*w)) continue;
      int depth = 0;
      for (WindowPtr p = w; p && !Top(*p); p = Find(p->parent)) ++depth;
      if (!best || depth < bestDepth) {
        best = w;
        bestDepth = depth;
      }
    }
    if (!best) return false;
    out = WindowMessage{best->handle, WM_PAINT, 0, 0, static_cast<int32_t>(OwnPid())};
    return true;
  }

  void Destroying(WndHandle h) override;
};

Layer g_layer;

void EnsureDisplay() {
  Model& m = M();
  static std::atomic<bool> pictures{false};
  if (!pictures.load(std::memory_order_relaxed) && std::getenv("ZV_PICTURES")) {
    pictures = true;
    std::signal(SIGUSR1, OnPictureSignal);
  }
  {
    std::lock_guard<std::recursive_mutex> g(m.mutex);
    if (m.inputSink) return;
  }
  gui::CurrentDisplay();
  SetWindowLayer(&g_layer);
  WndHandle sink = CreateWindow([](const WindowMessage& msg) { OnRawInput(msg); });
  std::lock_guard<std::recursive_mutex> g(m.mutex);
  m.inputSink = sink;
  m.displayThread = std::this_thread::get_id();
}

void Record(GuiCall::Kind kind, WndHandle w, uint32_t time, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  M().calls.push_back(GuiCall{kind, w, TickCount(), time, flags});
}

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

void Layer::Destroying(WndHandle h) {
  WindowPtr w = Find(h);
  if (!w || w->destroying) return;
  w->destroying = true;
  std::vector<WndHandle> kids = w->children;
  for (WndHandle c : kids) DestroyWindow(c);
  Call(w, WM_DESTROY, 0, 0);
  ForgetInput(h);
  bool top = Top(*w);
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    M().windows.erase(h);
    auto& o = M().order;
    o.erase(std::remove(o.begin(), o.end(), h), o.end());
  }
  if (WindowPtr p = Find(w->parent); p && !top) {
    p->children.erase(std::remove(p->children.begin(), p->children.end(), h), p->children.end());
    if (w->visible) InvalidateTree(*p, w->rect, true);
  }
  if (top) {
    gui::CurrentDisplay().Destroy(h);
    Restack();
  }
}

void ShowTop(GuiWindow& w, bool shown) {
  if (Top(w)) gui::CurrentDisplay().Show(w.handle, shown && !w.minimized);
}

}  // namespace

bool RegisterWindowClass(const WindowClass& cls) {
  if (cls.name.empty()) return false;
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  return M().classes.emplace(cls.name, cls).second;
}

bool IsWindowClassRegistered(const std::string& name) {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  return M().classes.count(name) != 0;
}

bool UnregisterWindowClass(const std::string& name) {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  return M().classes.erase(name) != 0;
}

bool IsGuiWindow(WndHandle window) { return Find(window) != nullptr; }

WndHandle CreateWindowEx(uint32_t exStyle, const std::string& className, uint32_t style, const Rect& rect,
                         WndHandle parent, int id, WindowProc proc) {
  WindowClass cls;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    auto it = M().classes.find(className);
    if (it == M().classes.end()) return 0;
    cls = it->second;
  }
  WindowPtr pw;
  if (style & WS_CHILD) {
    pw = Find(parent);
    if (!pw) return 0;
  }
  EnsureDisplay();
  auto w = std::make_shared<GuiWindow>();
  w->thread = std::this_thread::get_id();
  w->proc = proc ? std::move(proc) : cls.proc;
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->parent = parent;
  w->id = id;
  w->erase = cls.erase;
  w->background = cls.background;
  w->cursor = cls.cursor;
  w->rect = rect;
  w->enabled = (style & WS_DISABLED) == 0;
  WndHandle h = CreateWindow([](const WindowMessage& m) { Call(Find(m.window), m.message, m.wParam, m.lParam); });
  w->handle = h;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    M().windows[h] = w;
  }
  if (pw) {
    pw->children.push_back(h);
  } else {
    ResizeSurface(*w);
    gui::CurrentDisplay().Create(h, rect, TraitsOf(*w));
    if (PassThrough(*w)) gui::CurrentDisplay().SetPassThrough(h, true);
    Bitmap icon{0, 0};
    {
      std::lock_guard<std::recursive_mutex> g(M().mutex);
      icon = M().defaultIcon;
    }
    if (!icon.Empty()) gui::CurrentDisplay().SetIcon(h, icon);
    Raise(*w);
    Restack();
  }
  Call(w, WM_CREATE, 0, 0);
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}

intptr_t SendMessage(WndHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  WindowPtr w = Find(window);
  if (!w) {
    // A message-only window (of this process) takes it as dispatched.
    DispatchMessage(WindowMessage{window, message, wParam, lParam, static_cast<int32_t>(OwnPid())});
    return 0;
  }
  if (w->thread != std::this_thread::get_id()) return 0;
  return Call(w, message, wParam, lParam);
}

intptr_t GetWindowLong(WndHandle window, int index) {
  WindowPtr w = Find(window);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<intptr_t>(w->style | (w->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE: return static_cast<intptr_t>(w->exStyle);
    case GWL_ID: return w->id;
    case GWL_USERDATA: return w->userData;
  }
  return 0;
}

intptr_t SetWindowLong(WndHandle window, int index, intptr_t value) {
  WindowPtr w = Find(window);
  if (!w) return 0;
  intptr_t old = GetWindowLong(window, index);
  switch (index) {
    case GWL_STYLE:
      w->style = static_cast<uint32_t>(value) & ~WS_VISIBLE;
      w->enabled = (w->style & WS_DISABLED) == 0;
      break;
    case GWL_EXSTYLE: {
      bool wasTopmost = Topmost(*w), wasPass = PassThrough(*w);
      const bool wasTool = (w->exStyle & WS_EX_TOOLWINDOW) != 0;
      w->exStyle = static_cast<uint32_t>(value);
      if (Top(*w) && wasTool != ((w->exStyle & WS_EX_TOOLWINDOW) != 0))
        gui::CurrentDisplay().SetTool(window, !wasTool);
      if (Top(*w) && wasTopmost != Topmost(*w)) {
        gui::CurrentDisplay().SetTopmost(window, Topmost(*w));
        Raise(*w);
        Restack();
      }
      if (wasPass != PassThrough(*w)) gui::CurrentDisplay().SetPassThrough(window, PassThrough(*w));
      break;
    }
    case GWL_ID: w->id = static_cast<int>(value); break;
    case GWL_USERDATA: w->userData = value; break;
  }
  return old;
}

WndHandle GetParent(WndHandle window) {
  WindowPtr w = Find(window);
  return w ? w->parent : 0;
}

WndHandle GetDlgItem(WndHandle parent, int id) {
  WindowPtr p = Find(parent);
  if (!p) return 0;
  for (WndHandle c : p->children)
    if (WindowPtr cw = Find(c); cw && cw->id == id) return c;
  return 0;
}

intptr_t NotifyParent(WndHandle child, intptr_t lParam) {
  WindowPtr c = Find(child);
  if (!c) return 0;
  return SendMessage(c->parent, WM_NOTIFY, static_cast<uintptr_t>(c->id), lParam);
}

bool ShowWindow(WndHandle window, int command) {
  WindowPtr w = Find(window);
  if (!w) return false;
  bool was = w->visible;
  switch (command) {
    case SW_HIDE:
      if (!was) return false;
      w->visible = false;
      Call(w, WM_SHOWWINDOW, 0, 0);
      ShowTop(*w, false);
      if (!Top(*w)) {
        if (WindowPtr p = Find(w->parent)) InvalidateTree(*p, w->rect, true);
      }
      if (Within(GetActiveWindow(), window)) Activate(0, WA_INACTIVE);
      else if (Within(GetFocus(), window)) ChangeFocus(0);
      if (GetCapture() && Within(GetCapture(), window)) ReleaseCapture();
      return was;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      if (w->minimized) return was;
      w->visible = true;
      w->minimized = true;
      if (Top(*w)) gui::CurrentDisplay().Minimize(window);
      if (GetActiveWindow() == window) Activate(0, WA_INACTIVE);
      Call(w, WM_SIZE, SIZE_MINIMIZED, 0);
      return was;
    case SW_MAXIMIZE: {
      if (!w->maximized) w->restore = w->minimized && !w->restore.Empty() ? w->restore : w->rect;
      w->minimized = false;
      w->maximized = true;
      w->visible = true;
      Size keep = w->minSize;
      w->minSize = {};
      Place(*w, GetWorkArea(), SIZE_MAXIMIZED);
      w->minSize = keep;
      ShowTop(*w, true);
      InvalidateTree(*w, GetClientRect(window), true);
      Activate(window, WA_ACTIVE);
      return was;
    }
    case SW_RESTORE: {
      bool wasMin = w->minimized;
      w->minimized = false;
      w->visible = true;
      if (w->maximized && !wasMin) {
        w->maximized = false;
        Place(*w, w->restore, SIZE_RESTORED);
      } else if (wasMin) {
        Call(w, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
             PointParam(w->rect.Width(), w->rect.Height()));
      }
      ShowTop(*w, true);
      InvalidateTree(*w, GetClientRect(window), true);
      Activate(window, WA_ACTIVE);
      return was;
    }
    default: {  // the showing ones
      bool activate = command != SW_SHOWNOACTIVATE && command != SW_SHOWNA;
      if (!was || w->minimized) {
        if (!was) Call(w, WM_SHOWWINDOW, 1, 0);
        w->visible = true;
        w->minimized = false;
        if (Top(*w)) ResizeSurface(*w);
        ShowTop(*w, true);
        InvalidateTree(*w, GetClientRect(window), true);
        if (!Top(*w)) {
          if (WindowPtr p = Find(w->parent)) InvalidateTree(*p, w->rect, true);
        }
      }
      if (Top(*w) && activate) Activate(window, WA_ACTIVE);
      return was;
    }
  }
}

bool MoveWindow(WndHandle window, const Rect& rect, bool) {
  WindowPtr w = Find(window);
  if (!w) return false;
  Place(*w, rect, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
  return true;
}

bool SetWindowPos(WndHandle window, WndHandle after, const Rect& rect, uint32_t flags) {
  WindowPtr w = Find(window);
  if (!w) return false;
  Rect r = w->rect;
  if (!(flags & SWP_NOMOVE)) r = r.Offset(rect.left - r.left, rect.top - r.top);
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + rect.Width();
    r.bottom = r.top + rect.Height();
  }
  if (Top(*w) && !(flags & SWP_NOZORDER)) {
    const bool wasTopmost = Topmost(*w);
    if (after == HWND_TOPMOST) {
      w->exStyle |= WS_EX_TOPMOST;
      Raise(*w);
    } else if (after == HWND_NOTOPMOST) {
      w->exStyle &= ~WS_EX_TOPMOST;
      Raise(*w);
    } else if (after == HWND_TOP) {
      Raise(*w);
    } else if (after == HWND_BOTTOM) {
      PlaceBottom(*w);
    } else if (WindowPtr a = Find(after); a && Topmost(*a) == Topmost(*w)) {
      PlaceBelow(*w, after);
    }
    if (wasTopmost != Topmost(*w)) gui::CurrentDisplay().SetTopmost(window, Topmost(*w));
    Restack();
  }
  Place(*w, r, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  return true;
}

void SetMinTrackSize(WndHandle window, Size size) {
  if (WindowPtr w = Find(window)) w->minSize = size;
}

Rect GetWindowRect(WndHandle window) {
  WindowPtr w = Find(window);
  if (!w) return {};
  Point o = ScreenOrigin(*w);
  return {o.x, o.y, o.x + w->rect.Width(), o.y + w->rect.Height()};
}

Rect GetClientRect(WndHandle window) {
  WindowPtr w = Find(window);
  if (!w) return {};
  return {0, 0, w->rect.Width(), w->rect.Height()};
}

Point ClientToScreen(WndHandle window, Point p) {
  WindowPtr w = Find(window);
  if (!w) return p;
  Point o = ScreenOrigin(*w);
  return {p.x + o.x, p.y + o.y};
}

Point ScreenToClient(WndHandle window, Point p) {
  WindowPtr w = Find(window);
  if (!w) return p;
  Point o = ScreenOrigin(*w);
  return {p.x - o.x, p.y - o.y};
}

bool IsWindowVisible(WndHandle window) {
  WindowPtr w = Find(window);
  if (!w) return false;
  for (WindowPtr p = w; p; p = Top(*p) ? nullptr : Find(p->parent))
    if (!p->visible) return false;
  return true;
}

bool SetWindowText(WndHandle window, const std::string& gbk) {
  WindowPtr w = Find(window);
  if (!w) return false;
  if (w->title == gbk) return true;
  w->title = gbk;
  if (Top(*w)) gui::CurrentDisplay().SetTitle(window, GbkToUtf8(gbk));
  return true;
}

void SetWindowKind(WndHandle window, gui::WindowKind kind, WndHandle owner) {
  WindowPtr w = Find(window);
  if (!w || !Top(*w)) return;
  WindowPtr o = TopOf(Find(owner));
  gui::CurrentDisplay().SetKind(window, kind, o && o != w ? o->handle : 0);
}

void SetWindowIcon(WndHandle window, const Bitmap& argb) {
  if (window == 0) {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    M().defaultIcon = argb;
    return;
  }
  if (WindowPtr w = Find(window); w && Top(*w)) gui::CurrentDisplay().SetIcon(window, argb);
}

bool IsIconic(WndHandle window) {
  WindowPtr w = Find(window);
  return w && w->minimized;
}

bool IsZoomed(WndHandle window) {
  WindowPtr w = Find(window);
  return w && w->maximized;
}

bool EnableWindow(WndHandle window, bool enable) {
  WindowPtr w = Find(window);
  if (!w) return false;
  bool was = !w->enabled;
  w->enabled = enable;
  if (enable) w->style &= ~WS_DISABLED;
  else w->style |= WS_DISABLED;
  return was;
}

bool IsWindowEnabled(WndHandle window) {
  WindowPtr w = Find(window);
  return w && w->enabled;
}

std::vector<WndHandle> ZOrder() {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  return M().order;
}

bool SetWindowRgn(WndHandle window, const std::vector<Rect>& rects, bool redraw) {
  WindowPtr w = Find(window);
  if (!w) return false;
  w->region.clear();
  for (const Rect& r : rects)
    if (!r.Empty()) w->region.push_back(r);
  if (Top(*w)) gui::CurrentDisplay().SetRegion(window, w->region);
  if (redraw) InvalidateTree(*w, GetClientRect(window), true);
  return true;
}

std::vector<Rect> GetWindowRgn(WndHandle window) {
  WindowPtr w = Find(window);
  return w ? w->region : std::vector<Rect>{};
}

WndHandle WindowFromPoint(Point s) {
  std::vector<WndHandle> order = ZOrder();
  for (WndHandle h : order) {
    WindowPtr w = Find(h);
    if (!w || !HitsTop(*w, s)) continue;
    return DeepestChild(*w, Point{s.x - w->rect.left, s.y - w->rect.top});
  }
  return 0;
}

bool InvalidateRect(WndHandle window, const Rect* rect, bool erase) {
  WindowPtr w = Find(window);
  if (!w) return false;
  InvalidateTree(*w, rect ? *rect : GetClientRect(window), erase);
  return true;
}

bool ValidateRect(WndHandle window, const Rect*) {
  WindowPtr w = Find(window);
  if (!w) return false;
  w->invalid = {};
  w->invalidErase = false;
  return true;
}

bool UpdateWindow(WndHandle window) {
  WindowPtr w = Find(window);
  if (!w) return false;
  if (!w->invalid.Empty() && Shown(*w) && !w->ulw) Call(w, WM_PAINT, 0, 0);
  return true;
}

Canvas* BeginPaint(WndHandle window, PaintStruct& ps) {
  ps = PaintStruct{};
  WindowPtr w = Find(window);
  if (!w) return nullptr;
  // What was invalid before the window shrank is not its to paint now.
  ps.rcPaint = Intersect(w->invalid, Rect{0, 0, w->rect.Width(), w->rect.Height()});
  ps.erase = w->invalidErase;
  w->invalid = {};
  w->invalidErase = false;
  WindowPtr t = TopOf(w);
  if (!t || t->ulw || t->surface.Empty()) return nullptr;
  ps.surface = &t->surface;
  ps.origin = SurfaceOrigin(*w);
  if (ps.erase && !ps.rcPaint.Empty()) Call(w, WM_ERASEBKGND, 0, 0);
  ps.canvas = std::make_shared<Canvas>(t->surface);
  ps.canvas->SetOrigin(ps.origin.x, ps.origin.y);
  ps.canvas->SetClip(ps.rcPaint);
  return ps.canvas.get();
}

void EndPaint(WndHandle window, const PaintStruct& ps) {
  WindowPtr w = Find(window);
  if (!w || ps.rcPaint.Empty()) return;
  WindowPtr t = TopOf(w);
  if (!t || t->ulw || t->surface.Empty()) return;
  Rect dirty = Intersect(ps.rcPaint.Offset(ps.origin.x, ps.origin.y), Rect{0, 0, t->surface.Width(), t->surface.Height()});
  if (!dirty.Empty()) gui::CurrentDisplay().Present(t->handle, t->surface, dirty);
}

bool UpdateLayeredWindow(WndHandle window, const Point* position, const Bitmap& pixels, uint8_t alpha) {
  WindowPtr w = Find(window);
  if (!w || !Top(*w) || !(w->exStyle & WS_EX_LAYERED) || pixels.Empty()) return false;
  w->ulw = true;
  w->surface = pixels;
  w->invalid = {};
  Rect r = w->rect;
  if (position) r = r.Offset(position->x - r.left, position->y - r.top);
  r.right = r.left + pixels.Width();
  r.bottom = r.top + pixels.Height();
  Size keep = w->minSize;
  w->minSize = {};
  Place(*w, r, SIZE_RESTORED);
  w->minSize = keep;
  w->invalid = {};
  if (w->alpha != alpha) {
    w->alpha = alpha;
    gui::CurrentDisplay().SetConstantAlpha(window, alpha);
  }
  PresentAll(*w);
  return true;
}

bool SetLayeredWindowAttributes(WndHandle window, uint8_t alpha) {
  WindowPtr w = Find(window);
  if (!w || !Top(*w)) return false;
  w->alpha = alpha;
  gui::CurrentDisplay().SetConstantAlpha(window, alpha);
  return true;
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

void SetClipboardText(const std::string& gbk) { gui::CurrentDisplay().SetClipboardText(gbk); }

std::string GetClipboardText() { return gui::CurrentDisplay().ClipboardText(); }

namespace {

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

}  // namespace

intptr_t DefWindowProc(WndHandle window, uint32_t message, uintptr_t wParam, intptr_t) {
  WindowPtr w = Find(window);
  if (!w) return 0;
  switch (message) {
    case WM_PAINT:
      ValidateRect(window, nullptr);
      return 0;
    case WM_ERASEBKGND: {
      if (!w->erase) return 0;
      WindowPtr t = TopOf(w);
      if (!t || t->surface.Empty()) return 0;
      Point o = SurfaceOrigin(*w);
      Rect r = Intersect(GetClientRect(window).Offset(o.x, o.y), Rect{0, 0, t->surface.Width(), t->surface.Height()});
      uint32_t word = WordOf(w->background);
      for (int y = r.top; y < r.bottom; ++y) std::fill(t->surface.Row(y) + r.left, t->surface.Row(y) + r.right, word);
      return 1;
    }
    case WM_NCLBUTTONDOWN:
      switch (wParam) {
        case HTCAPTION: case HTLEFT: case HTRIGHT: case HTBOTTOM: case HTBOTTOMLEFT: case HTBOTTOMRIGHT:
          MoveSizeLoop(TopOf(w)->handle, wParam);
          break;
      }
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        case SC_CLOSE: SendMessage(window, WM_CLOSE, 0, 0); break;
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
  }
  return 0;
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

bool AnimateWindow(WndHandle window, uint32_t timeMs, uint32_t flags) {
  WindowPtr w = Find(window);
  if (!w) return false;
  Record(GuiCall::Animate, window, timeMs, flags);
  bool hide = (flags & AW_HIDE) != 0;
  if (!hide) ShowWindow(window, SW_SHOWNA);
  if (Top(*w)) gui::CurrentDisplay().Animate(window, timeMs, !hide);
  if (hide) ShowWindow(window, SW_HIDE);
  return true;
}

bool FlashWindow(WndHandle window, bool invert) {
  if (!Find(window)) return false;
  Record(GuiCall::Flash, window, 0, invert ? 1 : 0);
  return true;
}

void TaskbarAddTab(WndHandle window) {
  Record(GuiCall::AddTab, window, 0, 0);
  if (Find(window)) gui::CurrentDisplay().SetTaskbarTab(window, true);
}

void TaskbarDeleteTab(WndHandle window) {
  Record(GuiCall::DeleteTab, window, 0, 0);
  if (Find(window)) gui::CurrentDisplay().SetTaskbarTab(window, false);
}

void ScreenNotXorFrame(const Rect& r, int t, uint32_t color) {
  if (r.Empty() || t <= 0) return;
  t = std::min({t, r.Width(), r.Height()});
  std::vector<Rect> sides{{r.left, r.top, r.right, r.top + t}, {r.left, r.bottom - t, r.right, r.bottom}};
  if (r.Height() > 2 * t) {
    sides.push_back({r.left, r.top + t, r.left + t, r.bottom - t});
    sides.push_back({r.right - t, r.top + t, r.right, r.bottom - t});
  }
  if (r.Height() <= t) sides.pop_back();  // one band only
  gui::CurrentDisplay().NotXorRects(sides, color);
}

std::vector<GuiCall> RecordedGuiCalls() {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  return M().calls;
}

void ClearRecordedGuiCalls() {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  M().calls.clear();
}

void SetPictureWriter(PictureWriter writer) {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  M().pictureWriter = std::move(writer);
}

namespace gui {

Display& CurrentDisplay() {
  Model& m = M();
  std::lock_guard<std::recursive_mutex> g(m.mutex);
  if (!m.display) {
    const char* which = std::getenv("ZV_DISPLAY");
    if (which && std::string(which) == "x11") {
      std::string path = ProgramFolder() + "/libzvdisplay-x11.so";
      ModuleHandle mod = LoadModule(path);
      std::string why;
      Display* d = nullptr;
      if (!mod) {
        why = LastModuleError();
      } else if (auto create = reinterpret_cast<CreateDisplayFn>(FindEntry(mod, kCreateDisplayEntry))) {
        d = create(&why);
      } else {
        why = "no display entry in " + path;
      }
      if (!d) {
        std::fprintf(stderr, "cannot open the X11 display: %s\n", why.c_str());
        std::exit(1);
      }
      m.display.reset(d);
    } else {
      m.display = std::make_unique<HeadlessDisplay>();
      OpenDeskSocket();  // another process of the user may drive it
    }
    m.display->SetSink(&g_sink);
  }
  return *m.display;
}

void InstallDisplay(std::unique_ptr<Display> display) {
  Model& m = M();
  std::unique_ptr<Display> old;
  {
    std::lock_guard<std::recursive_mutex> g(m.mutex);
    old = std::move(m.display);
    m.display = std::move(display);
    if (m.display) m.display->SetSink(&g_sink);
  }
  // Ended outside the lock: its event thread may be posting through it.
  if (old) old->SetSink(nullptr);
}

HeadlessDisplay* Headless() { return dynamic_cast<HeadlessDisplay*>(&CurrentDisplay()); }

}  // namespace gui
}  // namespace plat
