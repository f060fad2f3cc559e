// The display back-end: what shows the top-level windows and reports the
// pointer and keys. Only top-level windows reach it; the window layer
// decides z-order, regions, hits and routing for every back-end. Two
// implementations: the headless compositor (the default) and the X11
// module, loaded by name under ZV_DISPLAY=x11.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/geometry.h"
#include "platform/paint/guiapi.h"
#include "platform/window.h"

namespace plat::gui {

enum class Cursor { Arrow, Hand, SizeWE, SizeNS, SizeNWSE, SizeNESW, SizeAll };

enum class PointerAction { Move, LeftDown, LeftUp, RightDown, RightUp, Wheel, MiddleDown };

// What a top-level window is to a window manager: its type, and whether
// it takes input or has a task-bar entry.
enum class WindowKind {
  Normal,        // a main window (the chat window)
  Dialog,        // a message box, transient for its owner
  DropdownMenu,  // a list dropped from a box
  PopupMenu,     // a menu or a picker opened by a button
  Tooltip,       // a hint, a card shown while the pointer rests
  Notification,  // a bubble, a splash
  Backdrop,      // a shadow or background form: no input, no task-bar entry
};

struct WindowTraits {
  bool layered = false;  // may carry premultiplied ARGB pixels or a constant alpha
  bool tool = false;     // no task-bar entry, no frame from a window manager
  bool topmost = false;
};

// What a back-end reports; callable from any thread (the layer posts it to
// the thread that opened the display).
class DisplaySink {
 public:
  virtual ~DisplaySink() = default;
  virtual void Pointer(PointerAction action, Point screen, int wheelDelta) = 0;
  virtual void Key(uint32_t virtualKey, bool down) = 0;
  virtual void Char(uint32_t code) = 0;  // a GBK double-byte one as lead x 256 + trail
  virtual void Expose(WndHandle window) = 0;
  virtual void FocusLost() = 0;
  // The window manager minimised (true) or restored (false) the window.
  virtual void Iconic(WndHandle window, bool iconic) {
    (void)window;
    (void)iconic;
  }
  // The window manager maximised (true) or restored (false) the window of
  // its own accord (its title bar, a pager).
  virtual void Maximized(WndHandle window, bool maximized) {
    (void)window;
    (void)maximized;
  }
  // The window manager asks the window to close (its close button).
  virtual void CloseAsked(WndHandle window) { (void)window; }
  // The window manager moved or sized the window (screen coordinates).
  virtual void Placed(WndHandle window, const Rect& rect) {
    (void)window;
    (void)rect;
  }
  // The window manager gave the window the focus (a click, a task bar,
  // its window switch).
  virtual void Activated(WndHandle window) { (void)window; }
  // The display is gone (its server ended): no more input will come and
  // nothing more is shown. Called once, from the back-end's thread.
  virtual void DisplayGone() {}
};

class ZVGUI_API Display {
 public:
  virtual ~Display() = default;
  virtual void SetSink(DisplaySink* sink) = 0;
  virtual bool Create(WndHandle window, const Rect& rect, const WindowTraits& traits) = 0;
  virtual void Destroy(WndHandle window) = 0;
  virtual void Move(WndHandle window, const Rect& rect) = 0;
  virtual void Show(WndHandle window, bool shown) = 0;
  // Window coordinates; an empty list means the whole window.
  virtual void SetRegion(WndHandle window, const std::vector<Rect>& rects) = 0;
  virtual void SetConstantAlpha(WndHandle window, uint8_t alpha) = 0;
  // Every top-level window, the top one first.
  virtual void Restack(const std::vector<WndHandle>& topFirst) = 0;
  // The window's pixels (its size; BGRX, or premultiplied ARGB for a
  // layered one), of which the dirty rectangle changed. The bitmap stays
  // alive and at its address until the window is destroyed.
  virtual void Present(WndHandle window, const Bitmap& pixels, const Rect& dirty) = 0;
  virtual void Flush() = 0;
  virtual Rect WorkArea() = 0;
  virtual void SetCursor(WndHandle window, Cursor cursor) = 0;
  // Input passes through the window to what lies below.
  virtual void SetPassThrough(WndHandle window, bool on) = 0;
  virtual void SetClipboardText(const std::string& gbk) = 0;
  virtual std::string ClipboardText() = 0;
  // Whether input can still come while a loop waits for it.
  virtual bool Interactive() = 0;
  // A pointer grab while a window holds the capture.
  virtual void Grab(bool on) = 0;
  // The active window holds the keyboard focus.
  virtual void Activate(WndHandle window) = 0;
  // The screen's not-xor layer: each call flips the rectangles (screen
  // coordinates) with the colour; the same call twice restores them.
  virtual void NotXorRects(const std::vector<Rect>& rects, uint32_t color) = 0;
  // A task-bar tab, shown or not.
  virtual void SetTaskbarTab(WndHandle window, bool shown) = 0;
  // Fades a window in or out in steps, returning when done.
  virtual void Animate(WndHandle window, uint32_t timeMs, bool show) = 0;
  // The window's caption, UTF-8.
  virtual void SetTitle(WndHandle window, const std::string& utf8) {
    (void)window;
    (void)utf8;
  }
  // The kind, and the window it belongs to (a dialog's owner; 0: none).
  virtual void SetKind(WndHandle window, WindowKind kind, WndHandle owner) {
    (void)window;
    (void)kind;
    (void)owner;
  }
  // The window's icon, premultiplied ARGB (an empty bitmap: none).
  virtual void SetIcon(WndHandle window, const Bitmap& argb) {
    (void)window;
    (void)argb;
  }
  // The topmost style changed after creation.
  virtual void SetTopmost(WndHandle window, bool on) {
    (void)window;
    (void)on;
  }
  // A shown window is minimised; Show(window, true) brings it back.
  virtual void Minimize(WndHandle window) { Show(window, false); }
  // The smallest size the user may make the window (0: none).
  virtual void SetMinSize(WndHandle window, Size size) {
    (void)window;
    (void)size;
  }
  // Where the back-end last put or heard of the window: what the program
  // asked for last, or what the window manager reported since. False
  // when it keeps no place of its own.
  virtual bool Placement(WndHandle window, Rect& rect) {
    (void)window;
    (void)rect;
    return false;
  }
  // The window's own maximise and restore, for the window manager's state.
  virtual void SetMaximized(WndHandle window, bool on) {
    (void)window;
    (void)on;
  }
  // The text the user selected last, which other programs paste with the
  // middle button (X's PRIMARY); another program's when it selected later.
  virtual void SetSelectionText(const std::string& gbk) { (void)gbk; }
  virtual std::string SelectionText() { return {}; }
  // Where the input method shows the text being composed: the caret's
  // foot in window coordinates.
  virtual void SetInputSpot(WndHandle window, Point at) {
    (void)window;
    (void)at;
  }
  // The tool trait changed after creation (a style added later).
  virtual void SetTool(WndHandle window, bool on) {
    (void)window;
    (void)on;
  }
};

// The display the window layer uses; opened at the first visible window:
// headless unless ZV_DISPLAY=x11. Tests may install their own (the layer
// takes it; windows made before are not moved over).
ZVGUI_API Display& CurrentDisplay();
ZVGUI_API void InstallDisplay(std::unique_ptr<Display> display);

// The entry point of a display module: a new back-end, or null with the
// reason in why.
using CreateDisplayFn = Display* (*)(std::string* why);
constexpr const char* kCreateDisplayEntry = "zv_create_display";

}  // namespace plat::gui
