/*
 * Keeps the process's windows in one shared model and gives them a Win32-style API on top of a
 * display back-end. Top-level windows carry a surface; their children paint into it at an offset.
 * A change marks rectangles invalid, the layer's TakePaint turns those into WM_PAINT when the
 * thread's queue asks, BeginPaint hands out a clipped canvas, and EndPaint presents the painted
 * part to the display. The model's mutex guards the tables, the stacking order and the display
 * pointer, while window procedures are called without this code taking it. CreateWindowEx calls
 * EnsureDisplay first, so the display, the layer and the input sink are there before the window is
 * made.
 */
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
#include "platform/gui/model.h"
#include "platform/kernel/process.h"
#include "platform/module.h"
#include "platform/paint/picture.h"

namespace plat {
using namespace winmodel;
namespace {

bool Topmost(const GuiWindow& w) { return (w.exStyle & WS_EX_TOPMOST) != 0; }

// The origin of a window's client area in its top-level window's surface.
Point SurfaceOrigin(const GuiWindow& w) {
  if (Top(w)) return {0, 0};
  WindowPtr t = TopOf(Find(w.parent));
  Point s = ScreenOrigin(w);
  // Both points are on the screen, so their difference drops the top-level window's own place: a
  // child at (10, 50) in a form at (100, 100) has the screen origin (110, 150), and gets (10, 50)
  // here.
  return t ? Point{s.x - t->rect.left, s.y - t->rect.top} : s;
}

// Climbs to the top-level window: one hidden or minimized ancestor is enough to stop painting, and
// so is a parent that no longer exists. Unlike IsWindowVisible, it counts a minimized window as
// not shown.
bool Shown(const GuiWindow& w) {
  if (!w.visible || w.minimized) return false;
  if (Top(w)) return true;
  WindowPtr p = Find(w.parent);
  return p && Shown(*p);
}

// The bounding box, which may cover ground neither had: {10,10,20,20} and {30,0,40,5} give
// {10,0,40,20}. Empty ones are left out first, since an empty {0,0,0,0} would stretch the box to
// the origin.
Rect Unite(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

gui::WindowTraits TraitsOf(const GuiWindow& w) {
  return {(w.exStyle & WS_EX_LAYERED) != 0, (w.exStyle & WS_EX_TOOLWINDOW) != 0, Topmost(w)};
}

// The order has the top window first, so below means one index later. Bands are not looked at
// here: SetWindowPos calls this only when both windows are topmost or both are not.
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
  // A topmost window sinks only to the end of the topmost band, so that band stays in front. With
  // T1, T2, N in the order, T1 sent to the bottom gives T2, T1, N.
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

// Declared ahead because InvalidateTree and InvalidateChildren call each other, one level of the
// window tree at a time.
void InvalidateTree(GuiWindow& w, const Rect& r, bool erase);

void InvalidateChildren(GuiWindow& w, const Rect& r, bool erase) {
  for (WndHandle c : w.children) {
    WindowPtr cw = Find(c);
    // A hidden child can be passed over because ShowWindow invalidates its whole client area when
    // it shows it.
    if (!cw || !cw->visible) continue;
    Rect in = Intersect(r, cw->rect);
    // Turns the parent's coordinates into the child's: {0,0,50,50} over a child at {10,10,90,35}
    // meets it in {10,10,50,35}, which becomes {0,0,40,25} for the child.
    if (!in.Empty()) InvalidateTree(*cw, in.Offset(-cw->rect.left, -cw->rect.top), erase);
  }
}

// Takes a rectangle in the window's client coordinates and clips it to the window before passing
// it down, so a child is not marked for an area its parent does not show. Only marks; the painting
// comes later through TakePaint or UpdateWindow.
void InvalidateTree(GuiWindow& w, const Rect& r, bool erase) {
  Rect in = Intersect(r, Rect{0, 0, w.rect.Width(), w.rect.Height()});
  if (in.Empty()) return;
  w.invalid = Unite(w.invalid, in);
  // An erase once asked for stays due until BeginPaint or ValidateRect clears it, even if a later
  // call passes false.
  w.invalidErase = w.invalidErase || erase;
  InvalidateChildren(w, in, erase);
}

// Children have no surface, and a window fed by UpdateLayeredWindow has its pixels set there, so
// both are left alone. The size is at least 1 x 1, so a window of zero width still has a surface.
// Old pixels are carried over and new ground gets the background, which gives the display
// something to show until the repaint.
void ResizeSurface(GuiWindow& w) {
  if (!Top(w) || w.ulw) return;
  int width = std::max(1, w.rect.Width()), height = std::max(1, w.rect.Height());
  if (w.surface.Width() == width && w.surface.Height() == height) return;
  Bitmap fresh(width, height);
  fresh.Fill(w.background);
  if (!w.surface.Empty()) CopyRect(fresh, 0, 0, w.surface, 0, 0, w.surface.Width(), w.surface.Height());
  w.surface = std::move(fresh);
}

}  // namespace

namespace winmodel {

Model& M() {
  static Model* m = new Model;  // the queue layer may call in until the end
  return *m;
}

// The shared pointer keeps the window's record alive for the caller even if a procedure it calls
// destroys the window and Destroying takes it out of the table. Handle 0 and unknown handles give
// null.
WindowPtr Find(WndHandle h) {
  if (h == 0) return nullptr;
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  auto it = M().windows.find(h);
  return it == M().windows.end() ? nullptr : it->second;
}

// Gives null when a parent on the way up is gone, so callers have to test the result.
WindowPtr TopOf(WindowPtr w) {
  while (w && !Top(*w)) w = Find(w->parent);
  return w;
}

// The client origin of a window in screen coordinates.
Point ScreenOrigin(const GuiWindow& w) {
  Point p{w.rect.left, w.rect.top};
  // A top-level window's rect is already in screen coordinates, so its parent, if it has one, must
  // not be added. The climb ends there because Find(0) gives null.
  WndHandle parent = Top(w) ? 0 : w.parent;
  while (WindowPtr pw = Find(parent)) {
    p.x += pw->rect.left;
    p.y += pw->rect.top;
    parent = Top(*pw) ? 0 : pw->parent;
  }
  return p;
}

void Restack() {
  std::vector<WndHandle> order;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    // Copied, so that the display works on its own list and this function does not hold the lock
    // during the call.
    order = M().order;
  }
  gui::CurrentDisplay().Restack(order);
}

// Puts a top-level window at the top of its band.
void Raise(GuiWindow& w) {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  auto& o = M().order;
  o.erase(std::remove(o.begin(), o.end(), w.handle), o.end());
  // A topmost window goes to the very front, any other one just behind the topmost ones: raising
  // N2 in T, N1, N2 gives T, N2, N1. This changes the model only; callers follow it with Restack
  // to tell the display.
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

// The pointer is taken by value so that the record, with the procedure in it, outlives a handler
// that destroys its own window. Null gives 0, which lets callers pass the result of Find straight
// in.
intptr_t Call(WindowPtr w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!w) return 0;
  if (w->proc) return w->proc(w->handle, message, wParam, lParam);
  return DefWindowProc(w->handle, message, wParam, lParam);
}

void PresentAll(GuiWindow& w) {
  if (!Top(w)) return;
  if (!w.surface.Empty())
    gui::CurrentDisplay().Present(w.handle, w.surface, Rect{0, 0, w.surface.Width(), w.surface.Height()});
}

// Moves and sizes with the minimum size kept; WM_MOVE and WM_SIZE.
void Place(GuiWindow& w, Rect r, uintptr_t sizeKind, bool tellDisplay) {
  // The left and top edges stay and the others give way: with a minimum width of 200, a rect from
  // 50 to 150 becomes 50 to 250. A minimum of 0 sets no limit.
  if (w.minSize.width > 0 && r.Width() < w.minSize.width) r.right = r.left + w.minSize.width;
  if (w.minSize.height > 0 && r.Height() < w.minSize.height) r.bottom = r.top + w.minSize.height;
  Rect old = w.rect;
  bool moved = old.left != r.left || old.top != r.top;
  bool sized = old.Width() != r.Width() || old.Height() != r.Height();
  // No change sends no messages, so a WM_SIZE handler that places its window where it already is
  // does not start another round.
  if (!moved && !sized) return;
  w.rect = r;
  if (Top(w)) {
    // The surface gets its new size before the display hears of the move and before WM_SIZE, whose
    // handler may paint at once with UpdateWindow.
    ResizeSurface(w);
    if (tellDisplay) gui::CurrentDisplay().Move(w.handle, r);
  }
  // Holds the window through both messages below. A WM_MOVE handler may destroy it, so after that
  // call only this pointer and local values are used, not w.
  WindowPtr self = Find(w.handle);
  if (sized) InvalidateTree(w, Rect{0, 0, r.Width(), r.Height()}, true);
  if (!Top(w)) {
    // The parent repaints where the child was and where it is now: a move from {10,10,90,35} to
    // {50,10,130,35} invalidates {10,10,130,35}. The siblings under that area are marked along
    // with it.
    if (WindowPtr p = Find(w.parent)) InvalidateTree(*p, Unite(old, r), true);
  }
  if (moved) Call(self, WM_MOVE, 0, PointParam(r.left, r.top));
  if (sized) Call(self, WM_SIZE, sizeKind, PointParam(r.Width(), r.Height()));
}

}  // namespace winmodel

namespace {

volatile sig_atomic_t g_pictureAsked = 0;

// A signal handler may not take locks or allocate, so it only sets a flag of the type that C++
// lets it write. TakePaint finds the flag and does the work on the display's thread.
void OnPictureSignal(int) { g_pictureAsked = 1; }

void WritePictureIfAsked() {
  if (!g_pictureAsked) return;
  // Cleared before the work, so a signal that arrives while the picture is being written asks for
  // another one.
  g_pictureAsked = 0;
  gui::HeadlessDisplay* h = gui::Headless();
  const char* folder = std::getenv("ZV_PICTURES");
  PictureWriter writer;
  int n;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    writer = M().pictureWriter;
    // Numbers the requests, not the files: one that ends below for want of a headless display or a
    // folder still uses up its number.
    n = ++M().pictures;
  }
  if (!h || !folder) return;
  if (!writer) writer = [](const Bitmap& b, const std::string& path) { return WritePng(b, path); };
  char name[64];
  std::snprintf(name, sizeof name, "-%d.png", n);
  std::string program = "program";
  char exe[4096];
  // readlink writes no terminating zero, hence the byte kept free and the zero set by hand. If it
  // fails, the name stays "program". With the folder /tmp/p, the first picture of /opt/zvdeskpeer
  // is /tmp/p/zvdeskpeer-1.png.
  ssize_t len = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (len > 0) {
    exe[len] = 0;
    std::string e(exe);
    program = e.substr(e.find_last_of('/') + 1);
  }
  writer(h->Screenshot(), std::string(folder) + "/" + program + name);
}

// The model's side of the message queue, installed by EnsureDisplay: it supplies paint messages on
// demand, so they are not queued, and it takes a window apart when that window is destroyed.
class Layer : public WindowLayer {
 public:
  // Offers one window of the calling thread that has something to paint. The invalid area is not
  // cleared here, so the same window is offered again until BeginPaint or ValidateRect clears it;
  // a procedure that does neither keeps getting WM_PAINT.
  bool TakePaint(WindowMessage& out) override {
    std::thread::id me = std::this_thread::get_id();
    bool painter;
    {
      std::lock_guard<std::recursive_mutex> g(M().mutex);
      // Parents before children, so that a child paints over its parent.
      WindowPtr best;
      int bestDepth = 0;
      for (auto& [h, w] : M().windows) {
        if (w->thread != me || w->invalid.Empty() || w->ulw || !Shown(*w)) continue;
        int depth = 0;
        for (WindowPtr p = w; p && !Top(*p); p = Find(p->parent)) ++depth;
        // Strictly less, so among windows of equal depth the one with the lowest handle comes
        // first, the map being sorted by handle.
        if (!best || depth < bestDepth) {
          best = w;
          bestDepth = depth;
        }
      }
      if (best) {
        out = WindowMessage{best->handle, WM_PAINT, 0, 0, static_cast<int32_t>(OwnPid())};
        return true;
      }
      painter = me == M().displayThread;
    }
    // A picture asked for shows the screen once every paint due is done,
    // not a window half painted; the surfaces are read on the thread that
    // paints them.
    if (g_pictureAsked && painter) WritePictureIfAsked();
    return false;
  }

  void Destroying(WndHandle h) override;
};

Layer g_layer;

void EnsureDisplay() {
  Model& m = M();
  static std::atomic<bool> pictures{false};
  // Looked at before the early return below, on each call until the variable is found, so setting
  // it after the first window still works from the next window on. Without it the signal keeps its
  // default action.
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
  // This is the queue's plain CreateWindow, not CreateWindowEx, so the sink gets no GuiWindow:
  // Find does not know it and it is in no stacking order.
  WndHandle sink = CreateWindow([](const WindowMessage& msg) { OnRawInput(msg); });
  std::lock_guard<std::recursive_mutex> g(m.mutex);
  m.inputSink = sink;
  // Screenshots are taken only on this thread; see TakePaint.
  m.displayThread = std::this_thread::get_id();
}

void Record(GuiCall::Kind kind, WndHandle w, uint32_t time, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  M().calls.push_back(GuiCall{kind, w, TickCount(), time, flags});
}

// The order matters: children go first, then WM_DESTROY while the handle can still be found, then
// the input state, and only then the table entry. After that the parent or the display is told.
void Layer::Destroying(WndHandle h) {
  WindowPtr w = Find(h);
  // The flag stops a second round when a WM_DESTROY handler destroys the same window again.
  if (!w || w->destroying) return;
  w->destroying = true;
  // A copy, because each child takes itself out of its parent's list as it goes, which would upset
  // a loop over the list itself.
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

// The display knows top-level windows only, so a child is passed over. A minimized window stays
// off the screen even when showing is asked for.
void ShowTop(GuiWindow& w, bool shown) {
  if (Top(w)) gui::CurrentDisplay().Show(w.handle, shown && !w.minimized);
}

}  // namespace

bool RegisterWindowClass(const WindowClass& cls) {
  if (cls.name.empty()) return false;
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  // The first registration of a name stands: emplace does not replace it, and a second one returns
  // false.
  return M().classes.emplace(cls.name, cls).second;
}

bool IsWindowClassRegistered(const std::string& name) {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  return M().classes.count(name) != 0;
}

bool UnregisterWindowClass(const std::string& name) {
  std::lock_guard<std::recursive_mutex> g(M().mutex);
  // Windows of the class live on, since CreateWindowEx copied what they need from it.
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
    // A child without a living parent is refused here, before anything has been made that would
    // need undoing.
    if (!pw) return 0;
  }
  EnsureDisplay();
  auto w = std::make_shared<GuiWindow>();
  w->thread = std::this_thread::get_id();
  w->proc = proc ? std::move(proc) : cls.proc;
  // Visibility lives in its own field, false until the ShowWindow at the end. Keeping the bit out
  // of style leaves one source of truth; GetWindowLong adds it back for callers.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->parent = parent;
  w->id = id;
  w->erase = cls.erase;
  w->background = cls.background;
  w->cursor = cls.cursor;
  w->rect = rect;
  w->enabled = (style & WS_DISABLED) == 0;
  // Looks the window up by handle for each message instead of holding the pointer. A message that
  // comes after the destruction finds null and is dropped, and the procedure does not keep its own
  // window alive.
  WndHandle h = CreateWindow([](const WindowMessage& m) { Call(Find(m.window), m.message, m.wParam, m.lParam); });
  w->handle = h;
  {
    std::lock_guard<std::recursive_mutex> g(M().mutex);
    // Entered before WM_CREATE, so the handler can already use the handle with the other functions
    // here.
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
  // A window's procedure runs only on the thread that made it. From another thread nothing is
  // delivered and the result is 0.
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
      // The visible bit of the new value is ignored; ShowWindow is the way to change it. The
      // enabled field below has to follow the style, as IsWindowEnabled reads only the field.
      w->style = static_cast<uint32_t>(value) & ~WS_VISIBLE;
      w->enabled = (w->style & WS_DISABLED) == 0;
      break;
    case GWL_EXSTYLE: {
      // The old traits are read before the style is overwritten, so that the display hears only of
      // those that changed.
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
  // Direct children only, from the bottom one up, so of two with the same id the lower one is
  // found.
  for (WndHandle c : p->children)
    if (WindowPtr cw = Find(c); cw && cw->id == id) return c;
  return 0;
}

intptr_t NotifyParent(WndHandle child, intptr_t lParam) {
  WindowPtr c = Find(child);
  if (!c) return 0;
  return SendMessage(c->parent, WM_NOTIFY, static_cast<uintptr_t>(c->id), lParam);
}

// Returns whether the window was visible before the call, not whether the call worked; an unknown
// window also gives false.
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
      // Input must not stay with something hidden. If the active window is this one or inside it,
      // activation goes; otherwise only a focus inside it is dropped. Capture is let go
      // separately.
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
      // The place to return to is saved only on the way into the maximized state. A second
      // maximize would otherwise save the work area and SW_RESTORE would have nowhere to go back
      // to.
      if (!w->maximized) w->restore = w->minimized && !w->restore.Empty() ? w->restore : w->rect;
      w->minimized = false;
      w->maximized = true;
      w->visible = true;
      // The minimum size is set aside so that Place takes the work area exactly, even where it is
      // smaller than the minimum.
      Size keep = w->minSize;
      w->minSize = {};
      Place(*w, GetWorkArea(), SIZE_MAXIMIZED);
      w->minSize = keep;
      if (Top(*w)) gui::CurrentDisplay().SetMaximized(window, true);
      ShowTop(*w, true);
      InvalidateTree(*w, GetClientRect(window), true);
      Activate(window, WA_ACTIVE);
      return was;
    }
    case SW_RESTORE: {
      // A window minimized while maximized comes back maximized: the first restore only ends the
      // minimizing, and a second one returns it to the saved rect.
      bool wasMin = w->minimized;
      w->minimized = false;
      w->visible = true;
      if (w->maximized && !wasMin) {
        w->maximized = false;
        if (Top(*w)) gui::CurrentDisplay().SetMaximized(window, false);
        Place(*w, w->restore, SIZE_RESTORED);
      } else if (wasMin) {
        // Minimizing left the rect as it was, so Place would see no change and send nothing.
        // WM_SIZE is sent by hand to undo the SIZE_MINIMIZED one.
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
      // A window already on show is not repainted or told again; it goes straight to the
      // activation below.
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
  // Place and size are taken separately. For a window at {100,100,400,300}, a rect of {0,0,50,60}
  // with SWP_NOMOVE gives {100,100,150,160}.
  if (!(flags & SWP_NOMOVE)) r = r.Offset(rect.left - r.left, rect.top - r.top);
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + rect.Width();
    r.bottom = r.top + rect.Height();
  }
  if (Top(*w) && !(flags & SWP_NOZORDER)) {
    const bool wasTopmost = Topmost(*w);
    // The special values are compared before Find is tried, since they name a position and not a
    // window. The style changes before Raise, which reads it to choose the band.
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
      // Reached only for a window of the same band; asking to go behind one of the other band
      // leaves the order as it is.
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
  WindowPtr w = Find(window);
  if (!w) return;
  // Takes effect at the next Place; the present size is not changed here.
  w->minSize = size;
  if (Top(*w)) gui::CurrentDisplay().SetMinSize(window, size);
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
  // Tests the visible flags up to the top-level window and nothing else, so a minimized window
  // still counts as visible.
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
  // The owner may be given as a child control; its top-level window is used. A window that would
  // own itself gets no owner.
  WindowPtr o = TopOf(Find(owner));
  gui::CurrentDisplay().SetKind(window, kind, o && o != w ? o->handle : 0);
}

void SetWindowIcon(WndHandle window, const Bitmap& argb) {
  // Handle 0 sets the icon for windows created from now on; those already there keep theirs.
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
  // The result says whether the window was disabled before, so true means it was.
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

bool InvalidateRect(WndHandle window, const Rect* rect, bool erase) {
  WindowPtr w = Find(window);
  if (!w) return false;
  InvalidateTree(*w, rect ? *rect : GetClientRect(window), erase);
  return true;
}

bool ValidateRect(WndHandle window, const Rect*) {
  WindowPtr w = Find(window);
  if (!w) return false;
  // The rect argument is not used: the whole window counts as painted.
  w->invalid = {};
  w->invalidErase = false;
  return true;
}

bool UpdateWindow(WndHandle window) {
  WindowPtr w = Find(window);
  if (!w) return false;
  // Paints at once without waiting for the queue, under the same conditions as TakePaint.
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
  // Cleared before any painting, so an area invalidated by the handler itself stays due for the
  // next WM_PAINT. It is cleared on the null returns below too, or TakePaint would offer the
  // window without end.
  w->invalid = {};
  w->invalidErase = false;
  WindowPtr t = TopOf(w);
  if (!t || t->ulw || t->surface.Empty()) return nullptr;
  ps.surface = &t->surface;
  ps.origin = SurfaceOrigin(*w);
  // Comes before the caller gets the canvas, so that the background lies under what is drawn.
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
  // From client to surface coordinates: {0,0,200,21} in an edit at (10, 50) becomes
  // {10,50,210,71}. The clipping is needed because a child may reach past its top-level window.
  Rect dirty = Intersect(ps.rcPaint.Offset(ps.origin.x, ps.origin.y), Rect{0, 0, t->surface.Width(), t->surface.Height()});
  if (!dirty.Empty()) gui::CurrentDisplay().Present(t->handle, t->surface, dirty);
}

bool UpdateLayeredWindow(WndHandle window, const Point* position, const Bitmap& pixels, uint8_t alpha) {
  WindowPtr w = Find(window);
  if (!w || !Top(*w) || !(w->exStyle & WS_EX_LAYERED) || pixels.Empty()) return false;
  // From here on the look comes from the given pixels: TakePaint skips the window, BeginPaint
  // gives no canvas, and ResizeSurface leaves the surface alone during the Place below.
  w->ulw = true;
  w->surface = pixels;
  w->invalid = {};
  Rect r = w->rect;
  if (position) r = r.Offset(position->x - r.left, position->y - r.top);
  r.right = r.left + pixels.Width();
  r.bottom = r.top + pixels.Height();
  // The rect has to match the pixels exactly, so the minimum size must not widen it: 30 x 20
  // pixels at (50, 60) give {50,60,80,80}.
  Size keep = w->minSize;
  w->minSize = {};
  Place(*w, r, SIZE_RESTORED);
  w->minSize = keep;
  // Place marks the window invalid when its size changes, but no WM_PAINT will come to clear that.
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

void SetInputSpot(WndHandle window, Point client) {
  WindowPtr w = Find(window);
  // TopOf passes null on, so the test of t also covers an unknown window before w is used.
  WindowPtr t = TopOf(w);
  if (!t) return;
  const Point o = ScreenOrigin(*w);
  gui::CurrentDisplay().SetInputSpot(t->handle, {client.x + o.x - t->rect.left, client.y + o.y - t->rect.top});
}

void SetClipboardText(const std::string& gbk) { gui::CurrentDisplay().SetClipboardText(gbk); }

std::string GetClipboardText() { return gui::CurrentDisplay().ClipboardText(); }

void SetSelectionText(const std::string& gbk) { gui::CurrentDisplay().SetSelectionText(gbk); }

std::string GetSelectionText() { return gui::CurrentDisplay().SelectionText(); }

intptr_t DefWindowProc(WndHandle window, uint32_t message, uintptr_t wParam, intptr_t) {
  WindowPtr w = Find(window);
  if (!w) return 0;
  switch (message) {
    case WM_PAINT:
      // Without this an unhandled WM_PAINT would be offered again and again.
      ValidateRect(window, nullptr);
      return 0;
    case WM_ERASEBKGND: {
      if (!w->erase) return 0;
      WindowPtr t = TopOf(w);
      if (!t || t->surface.Empty()) return 0;
      Point o = SurfaceOrigin(*w);
      // Clipped to the surface because the rows are written directly, with no canvas to hold them
      // in bounds.
      Rect r = Intersect(GetClientRect(window).Offset(o.x, o.y), Rect{0, 0, t->surface.Width(), t->surface.Height()});
      uint32_t word = WordOf(w->background);
      for (int y = r.top; y < r.bottom; ++y) std::fill(t->surface.Row(y) + r.left, t->surface.Row(y) + r.right, word);
      return 1;
    }
    case WM_NCLBUTTONDOWN:
      switch (wParam) {
        case HTCAPTION: case HTLEFT: case HTRIGHT: case HTBOTTOM: case HTBOTTOMLEFT: case HTBOTTOMRIGHT:
          // A child that reports a caption or border hit moves or sizes its whole top-level
          // window, not itself.
          MoveSizeLoop(TopOf(w)->handle, wParam);
          break;
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command: 0xF012 is compared as 0xF010.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        // Goes through WM_CLOSE, so the window's procedure can refuse by not passing it on; the
        // default destroys the window.
        case SC_CLOSE: SendMessage(window, WM_CLOSE, 0, 0); break;
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
  }
  return 0;
}

bool AnimateWindow(WndHandle window, uint32_t timeMs, uint32_t flags) {
  WindowPtr w = Find(window);
  if (!w) return false;
  Record(GuiCall::Animate, window, timeMs, flags);
  bool hide = (flags & AW_HIDE) != 0;
  // The window is visible for the whole animation: shown before it when appearing, hidden only
  // after it when leaving.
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
  // The side bands start below the top one and end above the bottom one, because a pixel inverted
  // twice is back where it began. For {0,0,100,50} with t 4 they are {0,4,4,46} and {96,4,100,46}.
  if (r.Height() > 2 * t) {
    sides.push_back({r.left, r.top + t, r.left + t, r.bottom - t});
    sides.push_back({r.right - t, r.top + t, r.right, r.bottom - t});
  }
  // With t cut down to the full height, the top and bottom bands are the same rect and would
  // cancel each other out, so one is dropped.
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
  // An empty writer brings back the PNG default in WritePictureIfAsked.
  M().pictureWriter = std::move(writer);
}

namespace gui {

Display& CurrentDisplay() {
  Model& m = M();
  // Held while the display is opened, so two threads cannot open one each. The mutex is recursive,
  // so a caller that already holds it may come in here.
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
        // The function returns a reference and has no display to give, so the program ends here.
        // It does not fall back to the headless one.
        std::exit(1);
      }
      m.display.reset(d);
    } else {
      m.display = std::make_unique<HeadlessDisplay>();
      OpenDeskSocket();  // another process of the user may drive it
    }
    m.display->SetSink(&InputSink());
  }
  return *m.display;
}

// Installing null leaves none in place, and the next CurrentDisplay opens one as the environment
// asks.
void InstallDisplay(std::unique_ptr<Display> display) {
  Model& m = M();
  std::unique_ptr<Display> old;
  {
    std::lock_guard<std::recursive_mutex> g(m.mutex);
    old = std::move(m.display);
    m.display = std::move(display);
    if (m.display) m.display->SetSink(&InputSink());
  }
  // Ended outside the lock: its event thread may be posting through it.
  if (old) old->SetSink(nullptr);
}

// Null when another kind of display is in use. As it goes through CurrentDisplay, it opens the
// display if there is none yet.
HeadlessDisplay* Headless() { return dynamic_cast<HeadlessDisplay*>(&CurrentDisplay()); }

}  // namespace gui
}  // namespace plat
