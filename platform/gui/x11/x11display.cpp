// The X11 back-end: one X window per top-level window showing our own
// pixels (the server never draws), SHAPE for regions and pass-through, a
// 32-bit visual for layered windows, an event thread reporting to the
// layer's sink.
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/gbk.h"
#include "platform/gui/display.h"

// After ours: Xlib defines macros such as Status and None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

// The event type's name is the sink's call.
constexpr int kExposeEvent = Expose;
#undef Expose


namespace plat::gui {
namespace {

constexpr long kWakeMagic = 0x7A764B57;  // marks our own wake-up message
// Without a compositor a pixel of at least this alpha is shown, opaque.
constexpr uint32_t kOpaqueEnough = 128;

struct XWin {
  Window win = 0;
  GC gc = nullptr;
  bool argbVisual = false;
  bool passThrough = false;
  bool shown = false;
  bool mapped = false;
  bool iconic = false;        // minimised through the window manager
  bool askedIconic = false;   // our own minimise or restore is on its way
  bool iconicAsked = false;   // which of the two
  WindowKind kind = WindowKind::Normal;
  Rect rect;
  WindowTraits traits;
  Bitmap kept{0, 0};
};

uint32_t VirtualKey(KeySym k) {
  if (k >= XK_a && k <= XK_z) return static_cast<uint32_t>(k - XK_a + 'A');
  if (k >= XK_A && k <= XK_Z) return static_cast<uint32_t>(k);
  if (k >= XK_0 && k <= XK_9) return static_cast<uint32_t>(k);
  if (k >= XK_F1 && k <= XK_F12) return static_cast<uint32_t>(0x70 + (k - XK_F1));
  switch (k) {
    case XK_BackSpace: return 0x08;
    case XK_Tab: return 0x09;
    case XK_Return: case XK_KP_Enter: return 0x0D;
    case XK_Shift_L: case XK_Shift_R: return 0x10;
    case XK_Control_L: case XK_Control_R: return 0x11;
    case XK_Alt_L: case XK_Alt_R: return 0x12;
    case XK_Escape: return 0x1B;
    case XK_space: return 0x20;
    case XK_Prior: return 0x21;
    case XK_Next: return 0x22;
    case XK_End: return 0x23;
    case XK_Home: return 0x24;
    case XK_Left: return 0x25;
    case XK_Up: return 0x26;
    case XK_Right: return 0x27;
    case XK_Down: return 0x28;
    case XK_Insert: return 0x2D;
    case XK_Delete: return 0x2E;
  }
  return 0;
}

// The server's errors are reported, not fatal: a window the window
// manager has not mapped yet refuses the focus (BadMatch), and one it
// destroyed is gone (BadWindow). Xlib's own handler would end the program.
int ReportXError(::Display*, XErrorEvent* e) {
  static std::atomic<int> reported{0};
  if (e->error_code != BadMatch && e->error_code != BadWindow && reported++ < 20)
    std::fprintf(stderr, "X error %d on request %d\n", e->error_code, e->request_code);
  return 0;
}

// The connection is lost (the server ended): one line naming the display.
// Xlib's own handler would end the program from whichever thread met it.
int ReportLostConnection(::Display* dpy) {
  std::fprintf(stderr, "X connection to %s lost\n", dpy ? DisplayString(dpy) : "?");
  return 0;
}

std::string ProgramName() {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "zv";
  std::string e(exe, static_cast<size_t>(n));
  return e.substr(e.find_last_of('/') + 1);
}

class X11Display : public Display {
 public:
  bool Open(std::string* why) {
    XInitThreads();
    XSetErrorHandler(ReportXError);
    XSetIOErrorHandler(ReportLostConnection);
    const char* name = std::getenv("DISPLAY");
    m_dpy = XOpenDisplay(nullptr);  // only the display DISPLAY names
    if (!m_dpy) {
      *why = std::string("cannot open the display \"") + (name ? name : "") + "\"";
      return false;
    }
    XSetIOErrorExitHandler(m_dpy, ConnectionLost, this);
    int ev, err;
    if (!XShapeQueryExtension(m_dpy, &ev, &err)) {
      *why = "the display has no SHAPE extension";
      XCloseDisplay(m_dpy);
      m_dpy = nullptr;
      return false;
    }
    m_screen = DefaultScreen(m_dpy);
    m_root = RootWindow(m_dpy, m_screen);
    XVisualInfo vi;
    if (XMatchVisualInfo(m_dpy, m_screen, 32, TrueColor, &vi)) {
      m_argbVisual = vi.visual;
      m_argbMap = XCreateColormap(m_dpy, m_root, vi.visual, AllocNone);
    }
    m_motif = XInternAtom(m_dpy, "_MOTIF_WM_HINTS", False);
    m_opacity = XInternAtom(m_dpy, "_NET_WM_WINDOW_OPACITY", False);
    m_state = XInternAtom(m_dpy, "_NET_WM_STATE", False);
    m_skipTaskbar = XInternAtom(m_dpy, "_NET_WM_STATE_SKIP_TASKBAR", False);
    m_wakeAtom = XInternAtom(m_dpy, "_ZV_WAKE", False);
    const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "UTF8_STRING", "_NET_WM_NAME",
                           "_NET_WM_ICON_NAME", "_NET_WM_PID", "_NET_WM_ICON", "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_PAGER", "_NET_ACTIVE_WINDOW",
                           "_NET_SUPPORTING_WM_CHECK", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                           "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                           "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
                           "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_STATE_MAXIMIZED_VERT",
                           "_NET_WM_STATE_MAXIMIZED_HORZ"};
    static_assert(sizeof names / sizeof names[0] == kAtomCount);
    XInternAtoms(m_dpy, const_cast<char**>(names), kAtomCount, False, m_atoms);
    m_program = ProgramName();
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) m_host = host;
    Atom cm = XInternAtom(m_dpy, "_NET_WM_CM_S0", False);
    m_composited = XGetSelectionOwner(m_dpy, cm) != None;
    int sw = DisplayWidth(m_dpy, m_screen), sh = DisplayHeight(m_dpy, m_screen);
    m_workArea = {0, 0, sw, sh};
    Atom wa = XInternAtom(m_dpy, "_NET_WORKAREA", True);
    if (wa != None) {
      Atom type;
      int format;
      unsigned long n, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(m_dpy, m_root, wa, 0, 4, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
              Success &&
          data && n >= 4 && format == 32) {
        long* v = reinterpret_cast<long*>(data);
        m_workArea = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[0] + v[2]),
                      static_cast<int>(v[1] + v[3])};
      }
      if (data) XFree(data);
    }
    SetDesktopMetrics(Size{sw, sh}, m_workArea);
    // Xlib hands an input method's text over in the character set of
    // LC_CTYPE, and a method commits nothing to a client in the C locale.
    // Our own text is GBK converted by name, so only the character type
    // becomes a UTF-8 one when it is not.
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    // The input method the user's XMODIFIERS names (@im=fcitx...), else
    // Xlib's own.
    if (!XSetLocaleModifiers("")) XSetLocaleModifiers("@im=none");
    m_im = XOpenIM(m_dpy, nullptr, nullptr, nullptr);
    if (m_im) ChooseInputStyle();
    XSetWindowAttributes a{};
    m_wake = XCreateWindow(m_dpy, m_root, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &a);
    m_clipboard.atom = XInternAtom(m_dpy, "CLIPBOARD", False);
    m_primary.atom = XA_PRIMARY;
    m_targetsAtom = XInternAtom(m_dpy, "TARGETS", False);
    m_pasteProperty = XInternAtom(m_dpy, "_ZV_PASTE", False);
    m_incrAtom = XInternAtom(m_dpy, "INCR", False);
    XSelectInput(m_dpy, m_wake, PropertyChangeMask);  // the pieces of a large paste
    // Restacks on the root: a window manager raising a frame over our pop-ups.
    XSelectInput(m_dpy, m_root, SubstructureNotifyMask);
    XFlush(m_dpy);
    m_thread = std::thread([this] { EventLoop(); });
    return true;
  }

  // Xlib returns from here instead of exiting: the event thread sees the
  // flag, stops and the program quits as on its own. Xlib took the
  // display's user lock for the exit that does not come; released, so that
  // another thread's call in the midst of it returns.
  static void ConnectionLost(::Display* dpy, void* self) {
    static_cast<X11Display*>(self)->m_lost = true;
    XUnlockDisplay(dpy);
  }

  ~X11Display() override {
    if (!m_dpy) return;
    m_stop = true;
    if (!m_lost) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = m_wake;
      e.xclient.message_type = m_wakeAtom;
      e.xclient.format = 32;
      e.xclient.data.l[0] = kWakeMagic;
      XSendEvent(m_dpy, m_wake, False, NoEventMask, &e);
      XFlush(m_dpy);
    }
    if (m_thread.joinable()) m_thread.join();
    // On a lost connection Xlib sends nothing more and only frees its memory.
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    for (auto& [win, ic] : m_contexts) XDestroyIC(ic.xic);
    for (auto& [h, w] : m_windows) {
      XFreeGC(m_dpy, w.gc);
      XDestroyWindow(m_dpy, w.win);
    }
    if (m_fontSet) XFreeFontSet(m_dpy, m_fontSet);
    if (m_im) XCloseIM(m_im);
    XCloseDisplay(m_dpy);
  }

  void SetSink(DisplaySink* sink) override { m_sink = sink; }

  bool Create(WndHandle window, const Rect& r, const WindowTraits& traits) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return false;
    Entry e;
    e.rect = r;
    e.traits = traits;
    XSetWindowAttributes a{};
    unsigned long mask = CWEventMask | CWOverrideRedirect | CWBorderPixel | CWBackPixmap;
    a.event_mask = kWindowEvents;
    a.override_redirect = traits.tool ? True : False;  // kind Normal until SetKind
    a.background_pixmap = None;
    int w = std::max(1, r.Width()), h = std::max(1, r.Height());
    if (traits.layered && m_argbVisual) {
      mask |= CWColormap;
      a.colormap = m_argbMap;
      e.win = XCreateWindow(m_dpy, m_root, r.left, r.top, w, h, 0, 32, InputOutput, m_argbVisual, mask, &a);
      e.argbVisual = true;
    } else {
      e.win = XCreateWindow(m_dpy, m_root, r.left, r.top, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                            mask, &a);
    }
    e.gc = XCreateGC(m_dpy, e.win, 0, nullptr);
    long hints[5] = {2, 0, 0, 0, 0};  // decorations: none
    XChangeProperty(m_dpy, e.win, m_motif, m_motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
    Describe(e, r);
    if (m_im) {
      const Window win = e.win;
      OnEventThread([this, win] { CreateInputContext(win); });
    }
    m_byX[e.win] = window;
    Entry& kept = m_windows[window] = std::move(e);
    WriteState(kept);
    return true;
  }

  void Destroy(WndHandle window) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    auto it = m_windows.find(window);
    if (it == m_windows.end()) return;
    if (m_im) {
      const Window win = it->second.win;
      OnEventThread([this, win] {
        auto ic = m_contexts.find(win);
        if (ic == m_contexts.end()) return;
        XDestroyIC(ic->second.xic);
        m_contexts.erase(ic);
      });
    }
    XFreeGC(m_dpy, it->second.gc);
    XDestroyWindow(m_dpy, it->second.win);
    Forget(it->second.win);
    m_byX.erase(it->second.win);
    m_windows.erase(it);
    if (m_active == window) m_active = 0;
    XFlush(m_dpy);
  }

  void Move(WndHandle window, const Rect& r) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    if (Entry* e = Get(window)) {
      e->rect = r;
      // What the server reports from before this request is stale.
      e->moveSerial = NextRequest(m_dpy);
      XMoveResizeWindow(m_dpy, e->win, r.left, r.top, std::max(1, r.Width()), std::max(1, r.Height()));
      SizeHints(*e);
    }
  }

  bool Placement(WndHandle window, Rect& r) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    const Entry* e = Get(window);
    if (!e) return false;
    r = e->rect;
    return true;
  }

  void Show(WndHandle window, bool shown) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    if (Entry* e = Get(window)) {
      e->shown = shown;
      if (shown && e->iconic) Deiconify(*e);
      else UpdateMapping(*e);
    }
  }

  // The window manager's iconic state, so that a task bar or window list
  // keeps the window; without one (or for an override-redirect window) the
  // window is unmapped.
  void Minimize(WndHandle window) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    Entry* e = Get(window);
    if (!e || e->iconic) return;
    if (!e->mapped || Unmanaged(*e) || !WindowManager()) {
      Show(window, false);
      return;
    }
    e->iconic = true;
    e->askedIconic = true;
    e->iconicAsked = true;
    XIconifyWindow(m_dpy, e->win, m_screen);
    XFlush(m_dpy);
  }

  void SetMinSize(WndHandle window, Size size) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    if (Entry* e = Get(window)) {
      e->minSize = size;
      SizeHints(*e);
      XFlush(m_dpy);
    }
  }

  void SetMaximized(WndHandle window, bool on) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    Entry* e = Get(window);
    if (!e || e->maximized == on) return;
    e->maximized = on;
    WriteState(*e);
    e->askedMaximized = false;
    if (e->mapped && !Unmanaged(*e) && WindowManager()) {
      e->askedMaximized = true;
      AskWindowManager(*e, m_state, on ? 1 : 0, static_cast<long>(A(kMaxVert)), static_cast<long>(A(kMaxHorz)));
    }
    XFlush(m_dpy);
  }

  void SetTitle(WndHandle window, const std::string& utf8) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    Entry* e = Get(window);
    if (!e) return;
    auto text = reinterpret_cast<const unsigned char*>(utf8.data());
    const int n = static_cast<int>(utf8.size());
    XChangeProperty(m_dpy, e->win, A(kNetWmName), A(kUtf8), 8, PropModeReplace, text, n);
    XChangeProperty(m_dpy, e->win, A(kNetWmIconName), A(kUtf8), 8, PropModeReplace, text, n);
    // WM_NAME in the ICCCM's encodings: STRING when Latin-1 holds it, else
    // COMPOUND_TEXT.
    char* list[] = {const_cast<char*>(utf8.c_str())};
    XTextProperty tp{};
    if (Xutf8TextListToTextProperty(m_dpy, list, 1, XStdICCTextStyle, &tp) == Success) {
      XSetWMName(m_dpy, e->win, &tp);
      XSetWMIconName(m_dpy, e->win, &tp);
      XFree(tp.value);
    } else {
      XChangeProperty(m_dpy, e->win, XA_WM_NAME, A(kUtf8), 8, PropModeReplace, text, n);
    }
    XFlush(m_dpy);
  }

  void SetKind(WndHandle window, WindowKind kind, WndHandle owner) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    Entry* e = Get(window);
    if (!e) return;
    e->kind = kind;
    Entry* o = Get(owner);
    e->owner = o ? owner : 0;
    ApplyOverride(*e);
    if (o) XSetTransientForHint(m_dpy, e->win, o->win);
    else XDeleteProperty(m_dpy, e->win, XA_WM_TRANSIENT_FOR);
    Describe(*e, e->rect);
    WriteState(*e);
    XFlush(m_dpy);
  }

  void SetIcon(WndHandle window, const Bitmap& argb) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    Entry* e = Get(window);
    if (!e) return;
    if (argb.Empty()) {
      XDeleteProperty(m_dpy, e->win, A(kNetWmIcon));
    } else {
      // Width, height, then straight (not premultiplied) ARGB rows; a
      // format-32 property is an array of longs.
      std::vector<long> data{argb.Width(), argb.Height()};
      for (int y = 0; y < argb.Height(); ++y)
        for (int x = 0; x < argb.Width(); ++x) {
          uint32_t p = argb.Row(y)[x];
          if (argb.Format() == PixelFormat::Bgrx) p |= 0xFF000000u;
          uint32_t a = p >> 24;
          auto un = [a](uint32_t c) { return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
          data.push_back(static_cast<long>(a << 24 | un((p >> 16) & 0xFF) << 16 | un((p >> 8) & 0xFF) << 8 |
                                           un(p & 0xFF)));
        }
      XChangeProperty(m_dpy, e->win, A(kNetWmIcon), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
    }
    XFlush(m_dpy);
  }

  void SetTopmost(WndHandle window, bool on) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    Entry* e = Get(window);
    if (!e || e->traits.topmost == on) return;
    e->traits.topmost = on;
    WriteState(*e);
    if (e->mapped && !Unmanaged(*e) && WindowManager()) {
      StateMessage(*e, on, A(kAbove));
      // Into its layer or out of it, the manager chooses its place there.
      Forget(e->win);
    }
    XFlush(m_dpy);
  }

  void SetRegion(WndHandle window, const std::vector<Rect>& rects) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    Entry* e = Get(window);
    if (!e) return;
    e->region.clear();
    for (const Rect& r : rects)
      e->region.push_back({static_cast<short>(r.left), static_cast<short>(r.top),
                           static_cast<unsigned short>(r.Width()), static_cast<unsigned short>(r.Height())});
    if (rects.empty()) {
      XShapeCombineMask(m_dpy, e->win, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
      XShapeCombineRectangles(m_dpy, e->win, ShapeBounding, 0, 0, e->region.data(),
                              static_cast<int>(e->region.size()), ShapeSet, Unsorted);
    }
    if (!e->opaqueBits.empty()) {
      e->opaqueBits.clear();  // cut again at the next picture
      if (!e->kept.Empty()) CutToOpaque(*e);
    }
    if (e->passThrough) EmptyInput(*e);
  }

  void SetConstantAlpha(WndHandle window, uint8_t alpha) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    if (Entry* e = Get(window)) Opacity(e->win, alpha);
  }

  void Restack(const std::vector<WndHandle>& topFirst) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    m_order = topFirst;
    PushOrder();
  }

  void Present(WndHandle window, const Bitmap& pixels, const Rect& dirty) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    Entry* e = Get(window);
    if (!e) return;
    if (e->kept.Width() != pixels.Width() || e->kept.Height() != pixels.Height()) {
      e->kept = Bitmap(pixels.Width(), pixels.Height(), PixelFormat::Argb);
    }
    Rect d = Intersect(dirty, Rect{0, 0, pixels.Width(), pixels.Height()});
    // A plain pixel is opaque in a 32-bit window.
    uint32_t force = pixels.Format() == PixelFormat::Bgrx ? 0xFF000000u : 0;
    // Without a compositor nothing blends a 32-bit window: its clear
    // pixels would show black. It is cut to its mostly opaque pixels,
    // shown at their full colour.
    const bool cut = e->argbVisual && !m_composited && !force;
    for (int y = d.top; y < d.bottom; ++y) {
      const uint32_t* s = pixels.Row(y);
      uint32_t* t = e->kept.Row(y);
      if (!cut) {
        for (int x = d.left; x < d.right; ++x) t[x] = s[x] | force;
        continue;
      }
      for (int x = d.left; x < d.right; ++x) {
        const uint32_t p = s[x], a = p >> 24;
        auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
        t[x] = a < kOpaqueEnough ? 0 : 0xFF000000u | un((p >> 16) & 0xFF) << 16 | un((p >> 8) & 0xFF) << 8 |
                                           un(p & 0xFF);
      }
    }
    if (cut) CutToOpaque(*e);
    Put(*e, d);
    XFlush(m_dpy);
  }

  void Flush() override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    XSync(m_dpy, False);
  }

  Rect WorkArea() override { return m_workArea; }

  void SetCursor(WndHandle window, Cursor cursor) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    Entry* e = Get(window);
    if (!e) return;
    unsigned shape = XC_left_ptr;
    switch (cursor) {
      case Cursor::Arrow: shape = XC_left_ptr; break;
      case Cursor::Hand: shape = XC_hand2; break;
      case Cursor::SizeWE: shape = XC_sb_h_double_arrow; break;
      case Cursor::SizeNS: shape = XC_sb_v_double_arrow; break;
      case Cursor::SizeNWSE: shape = XC_bottom_right_corner; break;
      case Cursor::SizeNESW: shape = XC_bottom_left_corner; break;
      case Cursor::SizeAll: shape = XC_fleur; break;
    }
    auto it = m_cursors.find(shape);
    if (it == m_cursors.end()) it = m_cursors.emplace(shape, XCreateFontCursor(m_dpy, shape)).first;
    XDefineCursor(m_dpy, e->win, it->second);
    XFlush(m_dpy);
  }

  // Override-redirect only takes effect when the window is next mapped.
  void SetTool(WndHandle window, bool on) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    Entry* e = Get(window);
    if (!e || e->traits.tool == on) return;
    e->traits.tool = on;
    ApplyOverride(*e);
    WriteState(*e);
    XFlush(m_dpy);
  }

  void SetPassThrough(WndHandle window, bool on) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    Entry* e = Get(window);
    if (!e) return;
    e->passThrough = on;
    if (on) EmptyInput(*e);
    else XShapeCombineMask(m_dpy, e->win, ShapeInput, 0, 0, None, ShapeSet);
    UpdateMapping(*e);
  }

  // The clipboard is the display's CLIPBOARD selection, and the text the
  // user selected its PRIMARY: what we copy or select other programs
  // paste, and what they copy or select we paste.
  void SetClipboardText(const std::string& gbk) override { Own(m_clipboard, gbk); }
  std::string ClipboardText() override { return Take(m_clipboard); }
  void SetSelectionText(const std::string& gbk) override { Own(m_primary, gbk); }
  std::string SelectionText() override { return Take(m_primary); }

  // The method shows the text in the making at the caret (over the spot).
  void SetInputSpot(WndHandle window, Point at) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    Entry* e = Get(window);
    if (!m_im || !e || (e->spot.x == at.x && e->spot.y == at.y)) return;
    e->spot = at;
    const Window win = e->win;
    OnEventThread([this, win, at] {
      auto ic = m_contexts.find(win);
      if (ic == m_contexts.end()) return;
      ic->second.spot = at;
      SendSpot(ic->second);
    });
  }

  // A lost connection brings no more input.
  bool Interactive() override { return !m_lost; }

  // A capture holds the pointer only while a button is down, as it does on
  // the desktop the programs were made for: a window that takes it to
  // follow a hover (a card, a bubble) must not take the other programs'
  // clicks, and with them the person's typing.
  void Grab(bool on) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    m_captured = on;
    if (on) {
      Window w = m_lastPressed ? m_lastPressed : None;
      if (w == None) return;
      Window root, child;
      int rx, ry, wx, wy;
      unsigned mask = 0;
      XQueryPointer(m_dpy, m_root, &root, &child, &rx, &ry, &wx, &wy, &mask);
      if (!(mask & (Button1Mask | Button2Mask | Button3Mask))) return;
      XGrabPointer(m_dpy, w, False, PointerMotionMask | ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                   GrabModeAsync, None, None, CurrentTime);
    } else {
      XUngrabPointer(m_dpy, CurrentTime);
    }
    XFlush(m_dpy);
  }

  void Activate(WndHandle window) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    // A pop-up opened by a click: the window manager focuses the window
    // clicked after we gave the pop-up the focus.
    if (Entry* p = Get(window); p && Unmanaged(*p) && PopupKind(p->kind)) {
      if (window != m_active) m_popupOver = m_active;
    } else {
      m_popupOver = 0;
    }
    m_active = window;
    Entry* e = Get(window);
    if (!e || !e->mapped || e->iconic) return;
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(m_dpy, e->win, &wa) || wa.map_state != IsViewable) {
      // Not on the screen yet: a window manager maps it and gives it the focus.
      if (!Unmanaged(*e) && WindowManager()) ActiveWindowMessage(*e);
      XFlush(m_dpy);
      return;
    }
    m_focusSerial = NextRequest(m_dpy);
    XSetInputFocus(m_dpy, e->win, RevertToParent, CurrentTime);
    XFlush(m_dpy);
  }

  // Thin override-redirect windows in the inverted colour: a rectangle
  // given again takes its window away.
  void NotXorRects(const std::vector<Rect>& rects, uint32_t color) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    for (const Rect& r : rects) {
      if (r.Empty()) continue;
      auto key = std::make_tuple(r.left, r.top, r.right, r.bottom);
      auto it = m_overlay.find(key);
      if (it != m_overlay.end()) {
        XDestroyWindow(m_dpy, it->second);
        m_overlay.erase(it);
        continue;
      }
      XSetWindowAttributes a{};
      a.override_redirect = True;
      uint32_t inv = ~color & 0xFFFFFF;
      a.background_pixel = ((inv & 0xFF) << 16) | (inv & 0xFF00) | ((inv >> 16) & 0xFF);
      Window w = XCreateWindow(m_dpy, m_root, r.left, r.top, r.Width(), r.Height(), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
      XShapeCombineRectangles(m_dpy, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
      XMapRaised(m_dpy, w);
      m_overlay[key] = w;
    }
    XFlush(m_dpy);
  }

  void SetTaskbarTab(WndHandle window, bool shown) override {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (m_lost) return;
    if (Entry* e = Get(window)) {
      e->noTab = !shown;
      WriteState(*e);
    }
    XFlush(m_dpy);
  }

  void Animate(WndHandle window, uint32_t timeMs, bool show) override {
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
      int a = 255 * i / steps;
      {
        std::lock_guard<std::recursive_mutex> g(m_mutex);
        Entry* e = Get(window);
        if (!e || m_lost) return;
        Opacity(e->win, static_cast<uint8_t>(show ? a : 255 - a));
        XFlush(m_dpy);
      }
      SleepMs(timeMs / steps);
    }
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (Entry* e = Get(window); e && !m_lost) Opacity(e->win, 255);
  }

 private:
  struct Entry : XWin {
    Point spot;  // the caret's foot, window coordinates, as last given
    bool noTab = false;  // the task-bar tab taken away
    unsigned long moveSerial = 0;  // the request of our last move
    Size minSize;
    bool maximized = false;        // by the window itself
    bool askedMaximized = false;   // our own maximise or restore is on its way
    std::vector<XRectangle> region;  // the window's own, empty for none
    std::vector<char> opaqueBits;    // the cut last given, without a compositor
    WndHandle owner = 0;           // the owner given with the kind
  };

  // A tool window has no frame and no focus from a window manager, but for
  // a dialog: the user must be able to focus and answer it.
  static bool Unmanaged(const Entry& e) { return e.traits.tool && e.kind != WindowKind::Dialog; }
  // Override-redirect as the traits and kind say; it takes effect at a
  // mapping, so a shown window is mapped anew.
  void ApplyOverride(Entry& e) {
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(m_dpy, e.win, &wa) || (wa.override_redirect != False) == Unmanaged(e)) return;
    const bool wasMapped = e.mapped;
    if (wasMapped) XUnmapWindow(m_dpy, e.win);
    XSetWindowAttributes a{};
    a.override_redirect = Unmanaged(e) ? True : False;
    XChangeWindowAttributes(m_dpy, e.win, CWOverrideRedirect, &a);
    if (wasMapped) XMapRaised(m_dpy, e.win);
  }

  static bool PopupKind(WindowKind k) {
    return k == WindowKind::DropdownMenu || k == WindowKind::PopupMenu || k == WindowKind::Tooltip ||
           k == WindowKind::Notification;
  }

  enum AtomName {
    kProtocols, kDeleteWindow, kWmState, kUtf8, kNetWmName, kNetWmIconName, kNetWmPid, kNetWmIcon, kWindowType,
    kAbove, kSkipPager, kActiveWindow, kWmCheck, kTypeNormal, kTypeDialog, kTypeDropdown, kTypePopup, kTypeTooltip,
    kTypeNotification, kTypeUtility, kMaxVert, kMaxHorz, kAtomCount
  };
  Atom A(AtomName n) const { return m_atoms[n]; }

  // An EWMH window manager runs (its check window names itself).
  bool WindowManager() {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    bool yes = XGetWindowProperty(m_dpy, m_root, A(kWmCheck), 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                                  &data) == Success &&
               data && n == 1;
    if (data) XFree(data);
    return yes;
  }

  // What the window manager reads before mapping: class, machine, pid,
  // protocols, input and state hints, the place asked for, the type.
  void Describe(Entry& e, const Rect& r) {
    std::string cls = m_program;
    if (!cls.empty()) cls[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cls[0])));
    XClassHint ch{const_cast<char*>(m_program.c_str()), const_cast<char*>(cls.c_str())};
    XSetClassHint(m_dpy, e.win, &ch);
    if (!m_host.empty()) {
      char* list[] = {const_cast<char*>(m_host.c_str())};
      XTextProperty tp{};
      if (XStringListToTextProperty(list, 1, &tp)) {
        XSetWMClientMachine(m_dpy, e.win, &tp);
        XFree(tp.value);
      }
    }
    long pid = static_cast<long>(::getpid());
    XChangeProperty(m_dpy, e.win, A(kNetWmPid), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    Atom protocols[] = {A(kDeleteWindow)};
    XSetWMProtocols(m_dpy, e.win, protocols, 1);
    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    wm.input = e.kind == WindowKind::Backdrop ? False : True;
    wm.initial_state = NormalState;
    XSetWMHints(m_dpy, e.win, &wm);
    (void)r;
    SizeHints(e);
    Atom type = A(e.traits.tool ? kTypeUtility : kTypeNormal);
    switch (e.kind) {
      case WindowKind::Normal: break;
      case WindowKind::Dialog: type = A(kTypeDialog); break;
      case WindowKind::DropdownMenu: type = A(kTypeDropdown); break;
      case WindowKind::PopupMenu: type = A(kTypePopup); break;
      case WindowKind::Tooltip: type = A(kTypeTooltip); break;
      case WindowKind::Notification: type = A(kTypeNotification); break;
      case WindowKind::Backdrop: type = A(kTypeUtility); break;
    }
    XChangeProperty(m_dpy, e.win, A(kWindowType), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
  }

  // The place asked for (the window manager honours a user's position) and
  // the minimum size, kept current with every move.
  void SizeHints(Entry& e) {
    XSizeHints size{};
    size.flags = USPosition | PPosition | USSize | PSize;
    size.x = e.rect.left;
    size.y = e.rect.top;
    size.width = std::max(1, e.rect.Width());
    size.height = std::max(1, e.rect.Height());
    if (e.minSize.width > 0 || e.minSize.height > 0) {
      size.flags |= PMinSize;
      size.min_width = std::max(1, e.minSize.width);
      size.min_height = std::max(1, e.minSize.height);
    }
    XSetWMNormalHints(m_dpy, e.win, &size);
  }

  // _NET_WM_STATE as the window asks it: out of the task bar (tool
  // windows, backdrops, a tab taken away), above the others (topmost).
  void WriteState(Entry& e) {
    std::vector<Atom> state;
    if (e.traits.tool || e.noTab || e.kind == WindowKind::Backdrop) state.push_back(m_skipTaskbar);
    if (e.kind == WindowKind::Backdrop) state.push_back(A(kSkipPager));
    if (e.traits.topmost) state.push_back(A(kAbove));
    if (e.maximized) {
      state.push_back(A(kMaxVert));
      state.push_back(A(kMaxHorz));
    }
    XChangeProperty(m_dpy, e.win, m_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(state.data()), static_cast<int>(state.size()));
  }

  // A request to the window manager about a window (EWMH: a client
  // message to the root), as an application's.
  void AskWindowManager(Entry& e, Atom type, long l0, long l1, long l2 = 0) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = e.win;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    if (type == m_state) ev.xclient.data.l[3] = 1;  // the source: an application
    XSendEvent(m_dpy, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  }
  // A mapped window's state changes go to the window manager as requests.
  void StateMessage(Entry& e, bool add, Atom what) { AskWindowManager(e, m_state, add ? 1 : 0, static_cast<long>(what)); }
  // The source 1 (an application), the time unknown.
  void ActiveWindowMessage(Entry& e) { AskWindowManager(e, A(kActiveWindow), 1, CurrentTime); }

  // Mapping an iconic window restores it (ICCCM 4.1.4); the window
  // manager is asked to activate it too.
  void Deiconify(Entry& e) {
    e.iconic = false;
    e.askedIconic = true;
    e.iconicAsked = false;
    XMapWindow(m_dpy, e.win);
    if (WindowManager()) ActiveWindowMessage(e);
    XFlush(m_dpy);
  }

  // WM_STATE: 1 normal, 3 iconic; -1 when the window has none.
  long WmState(Window w) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    long state = -1;
    if (XGetWindowProperty(m_dpy, w, A(kWmState), 0, 2, False, A(kWmState), &type, &format, &n, &after, &data) ==
            Success &&
        data && n >= 1 && format == 32)
      state = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return state;
  }

  // The window manager minimised or restored a window: the layer is told
  // unless it is the answer to our own request.
  void WmStateChanged(Window w, DisplaySink& sink) {
    WndHandle h = 0;
    bool report = false, iconic = false;
    {
      std::lock_guard<std::recursive_mutex> g(m_mutex);
      h = Owner(w);
      Entry* e = Get(h);
      if (!e) return;
      long state = WmState(w);
      if (state != NormalState && state != IconicState) return;
      iconic = state == IconicState;
      if (e->askedIconic) {
        if (iconic == e->iconicAsked) e->askedIconic = false;
        return;
      }
      if (iconic == e->iconic || !e->shown) return;
      e->iconic = iconic;
      report = true;
    }
    if (report) sink.Iconic(h, iconic);
  }

  // The window manager maximised or restored a window (_NET_WM_STATE): the
  // layer is told unless it is the answer to our own request, or a state
  // read before that request was taken.
  void NetStateChanged(Window w, DisplaySink& sink) {
    WndHandle h = 0;
    bool on = false;
    {
      std::lock_guard<std::recursive_mutex> g(m_mutex);
      h = Owner(w);
      Entry* e = Get(h);
      if (!e || !e->mapped || e->iconic) return;
      Atom type;
      int format;
      unsigned long n = 0, after;
      unsigned char* data = nullptr;
      bool vert = false, horz = false;
      if (XGetWindowProperty(m_dpy, w, m_state, 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) ==
              Success &&
          data && format == 32)
        for (unsigned long i = 0; i < n; ++i) {
          const Atom a = reinterpret_cast<Atom*>(data)[i];
          vert = vert || a == A(kMaxVert);
          horz = horz || a == A(kMaxHorz);
        }
      if (data) XFree(data);
      on = vert && horz;
      if (e->askedMaximized) {
        if (on == e->maximized) e->askedMaximized = false;
        return;
      }
      // Only news is told: a report the layer takes after its own later
      // change would undo that change.
      if (on == e->maximized) return;
      e->maximized = on;
    }
    sink.Maximized(h, on);
  }

  Entry* Get(WndHandle h) {
    auto it = m_windows.find(h);
    return it == m_windows.end() ? nullptr : &it->second;
  }

  // A managed window is restacked through its frame, the ancestor below the root.
  Window Frame(Window w) {
    for (;;) {
      Window root, parent, *kids = nullptr;
      unsigned n = 0;
      if (!XQueryTree(m_dpy, w, &root, &parent, &kids, &n)) return w;
      if (kids) XFree(kids);
      if (parent == root || parent == None) return w;
      w = parent;
    }
  }

  // Our order onto the server. A window manager keeps its own list of the
  // windows it manages: frames restacked behind its back come back in its
  // order at its next restack (a window just raised under another, taking
  // its clicks), and a window taken out of its layer and back (topmost on
  // and off) goes where the manager chooses. So under one the managed
  // windows are asked up, from the lowest out of the order last asked (or
  // placed by the manager itself) to the top, and only our other windows
  // are placed directly: those above the first managed window at the top,
  // each run of the others right below the managed window above it.
  // Without one, the whole order.
  void PushOrder() {
    std::vector<Window> ws;
    if (!WindowManager()) {
      for (WndHandle h : m_order)
        if (Entry* o = Get(h)) ws.push_back(o->win);
      if (!ws.empty()) XRestackWindows(m_dpy, ws.data(), static_cast<int>(ws.size()));
      return;
    }
    std::vector<Window> shown;  // bottom first
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it)
      if (Entry* o = Get(*it); o && !Unmanaged(*o) && o->mapped && !o->iconic) shown.push_back(o->win);
    size_t from = shown.size();
    for (size_t i = 0, highest = 0; i < shown.size(); ++i) {
      const auto at = std::find(m_asked.begin(), m_asked.end(), shown[i]);
      const size_t rank = static_cast<size_t>(at - m_asked.begin());
      if (at == m_asked.end() || (i > 0 && rank < highest)) {
        from = i;
        break;
      }
      highest = rank;
    }
    for (size_t i = from; i < shown.size(); ++i) XRaiseWindow(m_dpy, shown[i]);
    m_asked = shown;
    auto push = [&] {
      if (ws.size() > 1) XRestackWindows(m_dpy, ws.data(), static_cast<int>(ws.size()));
      ws.clear();
    };
    bool topRun = true;
    for (WndHandle h : m_order) {
      Entry* o = Get(h);
      if (!o) continue;
      if (!Unmanaged(*o)) {
        push();
        topRun = false;
        ws.push_back(Frame(o->win));
        continue;
      }
      if (topRun && ws.empty()) XRaiseWindow(m_dpy, o->win);
      ws.push_back(o->win);
    }
    push();
    KeepRunsUnderTheirFrames();
  }

  void Forget(Window w) { m_asked.erase(std::remove(m_asked.begin(), m_asked.end(), w), m_asked.end()); }

  void UpdateMapping(Entry& e) {
    // Without a compositing manager a pass-through layered window (a
    // shadow) cannot be translucent: it stays away.
    bool want = e.shown && !(e.passThrough && e.traits.layered && !m_composited);
    if (want == e.mapped) return;
    e.mapped = want;
    if (want) {
      // A pop-up the window manager manages belongs to the window it opened
      // over: kept above that one when a click raises it.
      if (!Unmanaged(e) && PopupKind(e.kind) && !e.owner) {
        Entry* o = Get(m_active);
        if (o && o != &e && (o->kind == WindowKind::Normal || o->kind == WindowKind::Dialog))
          XSetTransientForHint(m_dpy, e.win, o->win);
        else
          XDeleteProperty(m_dpy, e.win, XA_WM_TRANSIENT_FOR);
      }
      XMapWindow(m_dpy, e.win);
      if (!e.kept.Empty()) Put(e, Rect{0, 0, e.kept.Width(), e.kept.Height()});
      PushOrder();
    } else if (e.iconic) {
      // Hiding a minimised window withdraws it (ICCCM 4.1.4).
      e.iconic = false;
      e.askedIconic = false;
      XWithdrawWindow(m_dpy, e.win, m_screen);
    } else {
      XUnmapWindow(m_dpy, e.win);
    }
    XFlush(m_dpy);
  }

  void Put(Entry& e, const Rect& d) {
    if (d.Empty() || e.kept.Empty()) return;
    Visual* visual = e.argbVisual ? m_argbVisual : DefaultVisual(m_dpy, m_screen);
    int depth = e.argbVisual ? 32 : DefaultDepth(m_dpy, m_screen);
    XImage* img = XCreateImage(m_dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                               reinterpret_cast<char*>(e.kept.Row(0)), static_cast<unsigned>(e.kept.Width()),
                               static_cast<unsigned>(e.kept.Height()), 32, e.kept.Stride());
    if (!img) return;
    XPutImage(m_dpy, e.win, e.gc, img, d.left, d.top, d.left, d.top, static_cast<unsigned>(d.Width()),
              static_cast<unsigned>(d.Height()));
    img->data = nullptr;  // the pixels are ours
    XDestroyImage(img);
  }

  // The bounding shape of a 32-bit window without a compositor: its
  // opaque pixels, within its region.
  void CutToOpaque(Entry& e) {
    const int w = e.kept.Width(), h = e.kept.Height(), stride = (w + 7) / 8;
    std::vector<char> bits(static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
      const uint32_t* row = e.kept.Row(y);
      for (int x = 0; x < w; ++x)
        if (row[x] >> 24) bits[static_cast<size_t>(y * stride + x / 8)] |= static_cast<char>(1 << (x % 8));
    }
    if (bits == e.opaqueBits) return;
    e.opaqueBits = bits;
    Pixmap mask = XCreateBitmapFromData(m_dpy, e.win, bits.data(), static_cast<unsigned>(w), static_cast<unsigned>(h));
    XShapeCombineMask(m_dpy, e.win, ShapeBounding, 0, 0, mask, ShapeSet);
    XFreePixmap(m_dpy, mask);
    if (!e.region.empty())
      XShapeCombineRectangles(m_dpy, e.win, ShapeBounding, 0, 0, e.region.data(), static_cast<int>(e.region.size()),
                              ShapeIntersect, Unsorted);
  }

  void EmptyInput(Entry& e) { XShapeCombineRectangles(m_dpy, e.win, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted); }

  void Opacity(Window w, uint8_t alpha) {
    if (alpha == 255) {
      XDeleteProperty(m_dpy, w, m_opacity);
    } else {
      unsigned long v = static_cast<unsigned long>(alpha) * 0x01010101UL;
      XChangeProperty(m_dpy, w, m_opacity, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&v), 1);
    }
  }

  WndHandle Owner(Window w) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    auto it = m_byX.find(w);
    return it == m_byX.end() ? 0 : it->second;
  }

  void EventLoop() {
    Loop();
    // The server went away under us: the program quits as when told to.
    if (m_lost && !m_stop)
      if (DisplaySink* sink = m_sink) sink->DisplayGone();
  }

  void Loop() {
    while (!m_stop && !m_lost) {
      RunJobs();
      // A round trip of another thread can read our events into Xlib's
      // queue, where a blocked XNextEvent would not see them until the next
      // byte arrives: look at the queue at least every 20 ms.
      if (XPending(m_dpy) == 0) {
        pollfd p{ConnectionNumber(m_dpy), POLLIN, 0};
        ::poll(&p, 1, 20);
        continue;
      }
      XEvent e;
      XNextEvent(m_dpy, &e);
      // The input method takes what it composes from (the keys of a
      // word in the making); its committed text comes back as a key.
      if (XFilterEvent(&e, None)) continue;
      if (e.type == MappingNotify) {
        // A program that types by remapping a spare key (xdotool) changes
        // the map between keys: read with the old one they come out wrong.
        XRefreshKeyboardMapping(&e.xmapping);
        continue;
      }
      if (e.type == ClientMessage && e.xclient.window == m_wake && e.xclient.message_type == m_wakeAtom &&
          e.xclient.data.l[0] == kWakeMagic)
        continue;  // the loop looks at m_stop
      // The window manager's close button: the window's own close path.
      if (e.type == ClientMessage && e.xclient.message_type == A(kProtocols) && e.xclient.format == 32 &&
          static_cast<Atom>(e.xclient.data.l[0]) == A(kDeleteWindow)) {
        DisplaySink* sink = m_sink;
        if (WndHandle h = Owner(e.xclient.window); h && sink) sink->CloseAsked(h);
        continue;
      }
      switch (e.type) {
        case SelectionRequest: Answer(e.xselectionrequest); continue;
        case SelectionClear:
          if (Selection* sel = SelectionOf(e.xselectionclear.selection)) {
            std::lock_guard<std::recursive_mutex> g(m_mutex);
            sel->own = false;
          }
          continue;
        case SelectionNotify: Pasted(e.xselection); continue;
        case PropertyNotify:
          if (e.xproperty.window == m_wake) {
            PastePiece(e.xproperty);
            continue;
          }
          break;
        case DestroyNotify:
          if (e.xdestroywindow.event == m_root) {
            std::lock_guard<std::recursive_mutex> g(m_mutex);
            m_above.erase(e.xdestroywindow.window);
          }
          continue;
      }
      DisplaySink* sink = m_sink;
      // A window manager tells a managed window its place on the screen by
      // a synthetic ConfigureNotify (ICCCM 4.1.5).
      if (e.type == ConfigureNotify) {
        if (e.xconfigure.event == m_root) KeepPopupsAbove(e.xconfigure.window, e.xconfigure.above);
        else if (sink) Configured(e.xconfigure, *sink);
        continue;
      }
      // Another client's synthesised input is not ours to act on.
      if (e.xany.send_event) continue;
      if (!sink) continue;
      switch (e.type) {
        case MotionNotify:
          sink->Pointer(PointerAction::Move, {e.xmotion.x_root, e.xmotion.y_root}, 0);
          break;
        case LeaveNotify:
          // The pointer gone from our window to another program's or the
          // desktop, whose moves never reach us: the window holding the
          // capture (a card, a bubble) hears one move where it went, so
          // that it sees the pointer outside and lets go.
          if (e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior && m_captured)
            sink->Pointer(PointerAction::Move, {e.xcrossing.x_root, e.xcrossing.y_root}, 0);
          break;
        case ButtonPress: {
          {
            std::lock_guard<std::recursive_mutex> g(m_mutex);
            m_lastPressed = e.xbutton.window;
          }
          Point p{e.xbutton.x_root, e.xbutton.y_root};
          if (e.xbutton.button == Button1) sink->Pointer(PointerAction::LeftDown, p, 0);
          else if (e.xbutton.button == Button2) sink->Pointer(PointerAction::MiddleDown, p, 0);
          else if (e.xbutton.button == Button3) sink->Pointer(PointerAction::RightDown, p, 0);
          else if (e.xbutton.button == Button4) sink->Pointer(PointerAction::Wheel, p, 120);
          else if (e.xbutton.button == Button5) sink->Pointer(PointerAction::Wheel, p, -120);
          break;
        }
        case ButtonRelease: {
          Point p{e.xbutton.x_root, e.xbutton.y_root};
          if (e.xbutton.button == Button1) sink->Pointer(PointerAction::LeftUp, p, 0);
          else if (e.xbutton.button == Button3) sink->Pointer(PointerAction::RightUp, p, 0);
          break;
        }
        case KeyPress:
        case KeyRelease: {
          KeySym ks = XLookupKeysym(&e.xkey, 0);
          if (uint32_t vk = VirtualKey(ks)) sink->Key(vk, e.type == KeyPress);
          if (e.type == KeyPress) Characters(e, *sink);
          break;
        }
        case PropertyNotify:
          if (e.xproperty.atom == A(kWmState)) WmStateChanged(e.xproperty.window, *sink);
          else if (e.xproperty.atom == m_state) NetStateChanged(e.xproperty.window, *sink);
          break;
        case kExposeEvent:
          if (e.xexpose.count == 0)
            if (WndHandle h = Owner(e.xexpose.window)) sink->Expose(h);
          break;
        case FocusIn:
          InputMethodFocus(e.xfocus.window, true);
          Focused(e.xfocus, *sink);
          break;
        case FocusOut: {
          if (e.xfocus.detail == NotifyInferior) break;
          InputMethodFocus(e.xfocus.window, false);
          Window f;
          int revert;
          XGetInputFocus(m_dpy, &f, &revert);
          // Gone to another program's window: the layer is told, unless it
          // has no active window itself (a box closing, its owner not yet
          // active again), when the news would come after that activation.
          // Nothing of ours is active then, so the focus coming back to the
          // window we asked it for last is news again.
          if (!Owner(f)) {
            bool tell;
            {
              std::lock_guard<std::recursive_mutex> g(m_mutex);
              // A focus request of ours made since overtakes the loss.
              tell = m_active != 0 && e.xfocus.serial >= m_focusSerial;
              if (tell) m_active = 0;
            }
            if (tell) sink->FocusLost();
          }
          break;
        }
      }
    }
  }

  struct Selection {
    Atom atom = 0;
    std::string text;  // GBK
    bool own = false;
  };
  Selection* SelectionOf(Atom atom) {
    return atom == m_clipboard.atom ? &m_clipboard : atom == m_primary.atom ? &m_primary : nullptr;
  }

  void Own(Selection& sel, const std::string& gbk) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    sel.text = gbk;
    if (m_lost) return;
    XSetSelectionOwner(m_dpy, sel.atom, m_wake, CurrentTime);
    sel.own = XGetSelectionOwner(m_dpy, sel.atom) == m_wake;
    XFlush(m_dpy);
  }

  std::string Take(Selection& sel) {
    {
      std::lock_guard<std::recursive_mutex> g(m_mutex);
      if (m_lost || sel.own || XGetSelectionOwner(m_dpy, sel.atom) == None) return sel.text;
    }
    // Another program's: asked for as UTF-8 and taken from the event
    // thread, at most a second's wait for an owner that does not answer.
    std::unique_lock<std::mutex> l(m_pasteMutex);
    const uint64_t ask = ++m_pasteAsked;
    {
      std::lock_guard<std::recursive_mutex> g(m_mutex);
      if (m_lost) return {};
      XConvertSelection(m_dpy, sel.atom, A(kUtf8), m_pasteProperty, m_wake, CurrentTime);
      XFlush(m_dpy);
    }
    // A text in pieces keeps the wait going while its pieces come.
    int64_t end = NowMs() + 1000;
    uint64_t progress = m_pasteProgress;
    while (m_pasteDone < ask && NowMs() < end) {
      m_pasteCv.wait_for(l, std::chrono::milliseconds(20));
      if (m_pasteProgress != progress) {
        progress = m_pasteProgress;
        end = NowMs() + 1000;
      }
    }
    if (m_pasteDone < ask) return {};
    return Utf8ToGbk(m_pasted);
  }

  // Another program asks for our clipboard: the list of what we give,
  // UTF-8, or Latin-1 text (a character it lacks as '?').
  void Answer(const XSelectionRequestEvent& r) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = m_dpy;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    const Atom property = r.property != None ? r.property : r.target;  // an old client's request
    const Selection* sel = SelectionOf(r.selection);
    if (sel && sel->own && r.owner == m_wake) {
      const std::string utf8 = GbkToUtf8(sel->text);
      if (r.target == m_targetsAtom) {
        Atom targets[] = {m_targetsAtom, A(kUtf8), XA_STRING};
        XChangeProperty(m_dpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(targets), 3);
        reply.property = property;
      } else if (r.target == A(kUtf8) || r.target == XA_STRING) {
        std::string data = r.target == A(kUtf8) ? utf8 : Latin1(utf8);
        XChangeProperty(m_dpy, r.requestor, property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        reply.property = property;
      }
    }
    XSendEvent(m_dpy, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(m_dpy);
  }

  static std::string Latin1(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
      const unsigned char c = static_cast<unsigned char>(utf8[i]);
      uint32_t code = c;
      size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (n > 1) {
        code = c & (0x3F >> (n - 1));
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
          code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      }
      out += code < 0x100 ? static_cast<char>(code) : '?';
      i += n;
    }
    return out;
  }

  // The owner's answer to our paste: the text it put on our window, or
  // INCR, the announcement of a large text in pieces (ICCCM 2.7.2): the
  // property's deletion asks for each next piece, an empty one ends it.
  void Pasted(const XSelectionEvent& s) {
    if (s.requestor != m_wake || !SelectionOf(s.selection)) return;
    m_incr = false;
    if (s.property == None) {
      Deliver({}, false);
      return;
    }
    std::string text;
    Atom type = None;
    {
      std::lock_guard<std::recursive_mutex> g(m_mutex);
      if (!ReadPiece(s.property, text, type)) {
        Deliver({}, false);
        return;
      }
    }
    if (type == m_incrAtom) {
      m_incr = true;
      m_incrType = None;
      m_incrText.clear();
      return;
    }
    Deliver(text, type == XA_STRING);
  }

  // One piece of an INCR paste, put on our window.
  void PastePiece(const XPropertyEvent& p) {
    if (!m_incr || p.atom != m_pasteProperty || p.state != PropertyNewValue) return;
    std::string piece;
    Atom type = None;
    {
      std::lock_guard<std::recursive_mutex> g(m_mutex);
      if (!ReadPiece(p.atom, piece, type)) {
        m_incr = false;
        Deliver({}, false);
        return;
      }
    }
    if (piece.empty()) {
      m_incr = false;
      Deliver(m_incrText.size() > kMaxPasteBytes ? std::string() : m_incrText, m_incrType == XA_STRING);
      return;
    }
    if (m_incrType == None) m_incrType = type;
    // Past the most we take, the rest is read away and the paste is empty.
    if (m_incrText.size() <= kMaxPasteBytes) m_incrText += piece;
    std::lock_guard<std::mutex> l(m_pasteMutex);
    ++m_pasteProgress;
    m_pasteCv.notify_all();
  }

  // Reads and deletes the property of our window: text (UTF-8 or
  // Latin-1) or the INCR announcement; false for anything else.
  bool ReadPiece(Atom property, std::string& text, Atom& type) {
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(m_dpy, m_wake, property, 0, static_cast<long>(kMaxPasteBytes / 4 + 1), True, AnyPropertyType,
                                         &type, &format, &n, &after, &data) == Success;
    bool ok = false;
    if (read && type == m_incrAtom) {
      ok = true;
    } else if (read && format == 8 && (type == A(kUtf8) || type == XA_STRING)) {
      if (data) text.assign(reinterpret_cast<char*>(data), n);
      ok = after == 0;
    }
    if (data) XFree(data);
    return ok;
  }

  void Deliver(std::string text, bool latin1) {
    if (latin1) {
      std::string u;
      for (unsigned char c : text) {
        if (c < 0x80) u += static_cast<char>(c);
        else u += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      }
      text = u;
    }
    std::lock_guard<std::mutex> l(m_pasteMutex);
    m_pasted = text;
    m_pasteDone = m_pasteAsked;
    m_pasteCv.notify_all();
  }

  struct InputContext {
    XIC xic = nullptr;
    bool overSpot = false;  // the method shows its text at spot
    Point spot;
  };

  // The input method follows the keyboard focus. A method may take the
  // spot only from a focused context, so it is given again.
  void InputMethodFocus(Window w, bool in) {
    auto ic = m_contexts.find(w);
    if (ic == m_contexts.end()) return;
    if (in) {
      XSetICFocus(ic->second.xic);
      SendSpot(ic->second);
    } else {
      XUnsetICFocus(ic->second.xic);
    }
  }

  // Xlib's input method waits for the method's answers inside its calls,
  // taking events as they come: used from two threads, each takes the
  // other's answer and both wait for ever. So only the event thread
  // speaks to it, and the others hand it their requests.
  void OnEventThread(std::function<void()> job) {
    std::lock_guard<std::mutex> l(m_jobsMutex);
    m_jobs.push_back(std::move(job));
  }
  void RunJobs() {
    std::vector<std::function<void()>> jobs;
    {
      std::lock_guard<std::mutex> l(m_jobsMutex);
      jobs.swap(m_jobs);
    }
    for (auto& job : jobs) job();
  }

  // Over the spot where the method offers it (it then needs a font set,
  // though it draws with its own), else the method's own place.
  void ChooseInputStyle() {
    XIMStyles* styles = nullptr;
    if (XGetIMValues(m_im, XNQueryInputStyle, &styles, nullptr) || !styles) return;
    auto offered = [&](XIMStyle s) {
      for (unsigned short i = 0; i < styles->count_styles; ++i)
        if (styles->supported_styles[i] == s) return true;
      return false;
    };
    for (XIMStyle status : {XIMStatusNothing, XIMStatusNone}) {
      if (offered(XIMPreeditPosition | status)) {
        char** missing = nullptr;
        int missingCount = 0;
        char* fallback = nullptr;
        m_fontSet = XCreateFontSet(m_dpy, "-*-*-medium-r-normal--*-120-*-*-*-*-*-*,fixed", &missing, &missingCount,
                                   &fallback);
        if (missing) XFreeStringList(missing);
        if (m_fontSet) {
          m_spotStyle = XIMPreeditPosition | status;
          break;
        }
      }
    }
    for (XIMStyle s : {XIMPreeditNothing | XIMStatusNothing, XIMPreeditNothing | XIMStatusNone,
                       XIMPreeditNone | XIMStatusNone})
      if (offered(s)) {
        m_rootStyle = s;
        break;
      }
    XFree(styles);
  }

  // One context a window, made on the event thread.
  void CreateInputContext(Window win) {
    InputContext ic;
    if (m_spotStyle) {
      XPoint spot{0, 0};
      XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, m_fontSet, nullptr);
      ic.xic = XCreateIC(m_im, XNInputStyle, m_spotStyle, XNClientWindow, win, XNFocusWindow, win,
                         XNPreeditAttributes, preedit, nullptr);
      XFree(preedit);
      ic.overSpot = ic.xic != nullptr;
    }
    if (!ic.xic) ic.xic = XCreateIC(m_im, XNInputStyle, m_rootStyle, XNClientWindow, win, XNFocusWindow, win, nullptr);
    if (!ic.xic) return;
    // The events the method needs to see besides ours.
    unsigned long filter = 0;
    if (!XGetICValues(ic.xic, XNFilterEvents, &filter, nullptr) && (filter & ~kWindowEvents))
      XSelectInput(m_dpy, win, kWindowEvents | static_cast<long>(filter));
    Window focus;
    int revert;
    XGetInputFocus(m_dpy, &focus, &revert);
    if (focus == win) XSetICFocus(ic.xic);  // focused before its context was made
    m_contexts[win] = ic;
  }

  void SendSpot(InputContext& ic) {
    if (!ic.overSpot) return;
    XPoint spot{static_cast<short>(ic.spot.x), static_cast<short>(ic.spot.y)};
    XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
    XSetICValues(ic.xic, XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
    XFlush(m_dpy);
  }

  // The window's place as the server or the window manager has it; the
  // layer is told when it is not where we last asked for or heard of.
  void Configured(const XConfigureEvent& c, DisplaySink& sink) {
    WndHandle h = 0;
    Rect r;
    {
      std::lock_guard<std::recursive_mutex> g(m_mutex);
      h = Owner(c.window);
      Entry* e = Get(h);
      if (!e || c.event != c.window || c.serial < e->moveSerial) return;
      int x = c.x, y = c.y;
      if (!c.send_event) {
        // A real event of a reparented window is relative to its frame.
        Window child;
        if (!XTranslateCoordinates(m_dpy, c.window, m_root, 0, 0, &x, &y, &child)) return;
      }
      r = Rect{x, y, x + c.width, y + c.height};
      if (r == e->rect) return;
      e->rect = r;
    }
    sink.Placed(h, r);
  }

  // No window manager stacks override-redirect windows: when it raises a
  // frame (a click on the window below) our shown pop-ups and topmost tool
  // windows are raised again, in our order. Their own restacks end here.
  void KeepPopupsAbove(Window restacked, Window above) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    // A move or a size keeps the window's sibling: no restack.
    auto seen = m_above.find(restacked);
    if (seen != m_above.end() && seen->second == above) return;
    m_above[restacked] = above;
    std::vector<Window> raise;
    bool ours = false;
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
      Entry* e = Get(*it);
      if (!e || !e->mapped || !Unmanaged(*e) || !(PopupKind(e->kind) || e->traits.topmost)) continue;
      if (e->win == restacked) ours = true;
      raise.push_back(e->win);
    }
    if (ours) return;
    // Our own window's restack is ours: only the manager's ones are mended.
    if (Entry* r = Get(Owner(restacked)); !r || !Unmanaged(*r)) KeepRunsUnderTheirFrames();
    for (Window w : raise) XRaiseWindow(m_dpy, w);
    XFlush(m_dpy);
  }

  // Our windows the window manager does not know that go with a managed
  // window (a chat window's backdrop and shadow: backdrops it owns, and
  // the others right below it in our order) are put back right below its
  // frame: the manager raises, maximises and restacks frames in its own
  // list, which does not hold them, so they would stay where they were,
  // over the frame or far under it. A backdrop stays under its owner even
  // when our order has it above (shown again before the window manager
  // activated its owner).
  void KeepRunsUnderTheirFrames() {
    auto owned = [&](const Entry& e) { return e.kind == WindowKind::Backdrop && Get(e.owner) != nullptr; };
    std::vector<Window> run;
    auto push = [&] {
      if (run.size() > 1) XRestackWindows(m_dpy, run.data(), static_cast<int>(run.size()));
      run.clear();
    };
    for (WndHandle h : m_order) {
      Entry* e = Get(h);
      if (!e) continue;
      if (!Unmanaged(*e)) {
        push();
        if (!e->mapped || e->iconic) continue;
        run.push_back(Frame(e->win));
        for (WndHandle b : m_order)
          if (Entry* o = Get(b); o && o->mapped && Unmanaged(*o) && owned(*o) && o->owner == h) run.push_back(o->win);
        continue;
      }
      if (!run.empty() && e->mapped && !owned(*e) && !PopupKind(e->kind) && !e->traits.topmost) run.push_back(e->win);
    }
    push();
  }

  // The window manager's focus, unless our own later request overtakes it;
  // only windows that take part in activation are told.
  void Focused(const XFocusChangeEvent& f, DisplaySink& sink) {
    if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyInferior || f.detail == NotifyPointer)
      return;
    WndHandle h = 0;
    {
      std::lock_guard<std::recursive_mutex> g(m_mutex);
      h = Owner(f.window);
      Entry* e = Get(h);
      // The focus we asked for ourselves is no news to the layer.
      if (!e || h == m_active || f.serial < m_focusSerial || Unmanaged(*e)) return;
      // The window under our pop-up: the window manager finishing the
      // click that opened it, not the person going elsewhere (a click on
      // the window comes to us as a click and closes the pop-up).
      if (h == m_popupOver && Get(m_active)) return;
      if (e->kind != WindowKind::Normal && e->kind != WindowKind::Dialog) return;
    }
    sink.Activated(h);
  }

  void Characters(XEvent& e, DisplaySink& sink) {
    char buf[64];
    KeySym ks;
    Status st = 0;
    int n;
    auto ic = m_contexts.find(e.xkey.window);
    XIC xic = ic == m_contexts.end() ? nullptr : ic->second.xic;
    std::string text;
    if (xic) {
      n = Xutf8LookupString(xic, &e.xkey, buf, sizeof buf - 1, &ks, &st);
      if (st == XBufferOverflow) {
        // A long commit of the input method: asked again with its room.
        text.resize(static_cast<size_t>(n) + 1);
        n = Xutf8LookupString(xic, &e.xkey, text.data(), n + 1, &ks, &st);
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
      } else if (n > 0) {
        text.assign(buf, static_cast<size_t>(n));
      }
      if (st != XLookupChars && st != XLookupBoth) return;
    } else {
      n = XLookupString(&e.xkey, buf, sizeof buf - 1, &ks, nullptr);
      if (n > 0) text.assign(buf, static_cast<size_t>(n));
    }
    if (text.empty()) return;
    std::string gbk = Utf8ToGbk(text);
    for (size_t i = 0; i < gbk.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(gbk[i]);
      if (c < 0x20 || c == 0x7F) continue;  // control keys come as virtual keys
      if (IsGbkLead(c) && i + 1 < gbk.size()) {
        sink.Char(c * 256u + static_cast<unsigned char>(gbk[++i]));
      } else {
        sink.Char(c);
      }
    }
  }

  ::Display* m_dpy = nullptr;
  int m_screen = 0;
  Window m_root = 0, m_wake = 0, m_lastPressed = 0;
  std::atomic<bool> m_captured{false};  // the layer's capture is on
  unsigned long m_focusSerial = 0;  // the request of our last focus
  WndHandle m_active = 0;           // the window we last activated
  WndHandle m_popupOver = 0;        // the one active before it, when it is a pop-up
  std::map<Window, Window> m_above;  // each root child's sibling below, as last heard
  Visual* m_argbVisual = nullptr;
  Colormap m_argbMap = 0;
  Atom m_motif = 0, m_opacity = 0, m_state = 0, m_skipTaskbar = 0, m_wakeAtom = 0;
  Atom m_atoms[kAtomCount] = {};
  std::string m_program, m_host;
  bool m_composited = false;
  Rect m_workArea;
  static constexpr long kWindowEvents = ExposureMask | PointerMotionMask | LeaveWindowMask | ButtonPressMask |
                                        ButtonReleaseMask |
                                        KeyPressMask | KeyReleaseMask | FocusChangeMask | PropertyChangeMask |
                                        StructureNotifyMask;
  XIM m_im = nullptr;
  std::map<Window, InputContext> m_contexts;  // the event thread's
  std::mutex m_jobsMutex;
  std::vector<std::function<void()>> m_jobs;
  XIMStyle m_spotStyle = 0, m_rootStyle = XIMPreeditNothing | XIMStatusNothing;
  XFontSet m_fontSet = nullptr;
  std::recursive_mutex m_mutex;
  std::map<WndHandle, Entry> m_windows;
  std::map<Window, WndHandle> m_byX;
  std::vector<WndHandle> m_order;
  std::vector<Window> m_asked;  // the managed windows' order last asked of the window manager, bottom first
  std::map<unsigned, ::Cursor> m_cursors;
  std::map<std::tuple<int, int, int, int>, Window> m_overlay;
  Selection m_clipboard, m_primary;
  Atom m_targetsAtom = 0, m_pasteProperty = 0;
  static constexpr size_t kMaxPasteBytes = 16 << 20;  // the most a paste takes
  std::mutex m_pasteMutex;
  std::condition_variable m_pasteCv;
  uint64_t m_pasteAsked = 0, m_pasteDone = 0, m_pasteProgress = 0;
  // An INCR paste under way (the event thread's).
  bool m_incr = false;
  Atom m_incrAtom = 0, m_incrType = 0;
  std::string m_incrText;
  std::string m_pasted;  // UTF-8
  std::atomic<DisplaySink*> m_sink{nullptr};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_lost{false};  // the connection to the server is lost
  std::thread m_thread;
};

}  // namespace
}  // namespace plat::gui

extern "C" __attribute__((visibility("default"))) plat::gui::Display* zv_create_display(std::string* why) {
  auto d = std::make_unique<plat::gui::X11Display>();
  if (!d->Open(why)) return nullptr;
  return d.release();
}
