// Visible windows on the message queues of platform/window.h: classes,
// styles, child windows with control ids, show state, z-order in two bands,
// regions, painting into a backing surface, layered windows, input routed
// from the display back-end, capture, activation, focus, hooks, modal loops
// and the move and size loop. A top-level window has no frame of its own:
// its client area is the whole window. A child window paints into its
// top-level window's surface. All calls are made on the thread that made
// the window, except PostMessage.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/geometry.h"
#include "platform/gui/display.h"
#include "platform/paint/canvas.h"
#include "platform/paint/guiapi.h"
#include "platform/window.h"

namespace plat {

using WindowProc = std::function<intptr_t(WndHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)>;

// Messages.
constexpr uint32_t WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
                   WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_PAINT = 0x000F,
                   WM_CLOSE = 0x0010, WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_NOTIFY = 0x004E,
                   WM_NCLBUTTONDOWN = 0x00A1, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
                   WM_SYSCOMMAND = 0x0112, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
                   WM_LBUTTONUP = 0x0202, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_MBUTTONDOWN = 0x0207,
                   WM_MOUSEWHEEL = 0x020A, WM_CAPTURECHANGED = 0x0215, WM_MOUSELEAVE = 0x02A3;
// The layer's own: the pointer came over the window (the leave's pair).
constexpr uint32_t WM_MOUSEENTER = 0x03F0;

// Styles.
constexpr uint32_t WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                   WS_POPUP = 0x80000000, WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008, WS_EX_TRANSPARENT = 0x00000020,
                   WS_EX_TOOLWINDOW = 0x00000080, WS_EX_LAYERED = 0x00080000;
constexpr int GWL_STYLE = -16, GWL_EXSTYLE = -20, GWL_ID = -12, GWL_USERDATA = -21;

// Show commands, SetWindowPos.
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4,
              SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWNA = 8, SW_RESTORE = 9;
constexpr WndHandle HWND_TOP = 0, HWND_BOTTOM = 1, HWND_TOPMOST = 0xFFFFFFFFu, HWND_NOTOPMOST = 0xFFFFFFFEu;
constexpr uint32_t SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOACTIVATE = 0x0010,
                   SWP_SHOWWINDOW = 0x0040, SWP_HIDEWINDOW = 0x0080;
constexpr uintptr_t SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;

// Activation, hit codes, system commands, key states.
constexpr uintptr_t WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
constexpr uintptr_t HTCAPTION = 2, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTBOTTOM = 15, HTBOTTOMLEFT = 16,
                    HTBOTTOMRIGHT = 17;
constexpr uintptr_t SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;
constexpr uintptr_t MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002;
constexpr uint32_t AW_HIDE = 0x00010000, AW_BLEND = 0x00080000;

// lParam of a point, as 16-bit signed halves.
constexpr intptr_t PointParam(int x, int y) {
  return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
constexpr Point ParamPoint(intptr_t lParam) {
  return {static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

struct WindowClass {
  std::string name;
  WindowProc proc;
  bool erase = false;  // a background fill on erase
  uint32_t background = 0xFFFFFF;
  gui::Cursor cursor = gui::Cursor::Arrow;
};
// False when the name is taken or empty.
ZVGUI_API bool RegisterWindowClass(const WindowClass& cls);
ZVGUI_API bool IsWindowClassRegistered(const std::string& name);
ZVGUI_API bool UnregisterWindowClass(const std::string& name);

// A window of a registered class (its procedure unless proc is given;
// DefWindowProc when neither). rect is in screen coordinates for a
// top-level window, in the parent's client coordinates for a WS_CHILD one.
// 0 when the class is unknown or a child has no live parent.
ZVGUI_API WndHandle CreateWindowEx(uint32_t exStyle, const std::string& className, uint32_t style,
                                   const Rect& rect, WndHandle parent = 0, int id = 0, WindowProc proc = {});
// Calls the procedure now; only for windows of the calling thread (0
// otherwise). A message-only window gets the message dispatched.
ZVGUI_API intptr_t SendMessage(WndHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
ZVGUI_API intptr_t DefWindowProc(WndHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
ZVGUI_API bool IsGuiWindow(WndHandle window);

ZVGUI_API intptr_t GetWindowLong(WndHandle window, int index);
// The old value. A style change applies at once (topmost, pass-through).
ZVGUI_API intptr_t SetWindowLong(WndHandle window, int index, intptr_t value);
ZVGUI_API WndHandle GetParent(WndHandle window);
ZVGUI_API WndHandle GetDlgItem(WndHandle parent, int id);
// WM_NOTIFY to the parent with the child's id as wParam.
ZVGUI_API intptr_t NotifyParent(WndHandle child, intptr_t lParam);

// State.
ZVGUI_API bool ShowWindow(WndHandle window, int command);  // true when it was visible
ZVGUI_API bool MoveWindow(WndHandle window, const Rect& rect, bool repaint = true);
ZVGUI_API bool SetWindowPos(WndHandle window, WndHandle insertAfter, const Rect& rect, uint32_t flags);
// The smallest size moves and resizes keep (0 x 0: none).
ZVGUI_API void SetMinTrackSize(WndHandle window, Size size);
ZVGUI_API Rect GetWindowRect(WndHandle window);  // screen coordinates
ZVGUI_API Rect GetClientRect(WndHandle window);  // (0, 0)-(width, height)
ZVGUI_API Point ClientToScreen(WndHandle window, Point p);
ZVGUI_API Point ScreenToClient(WndHandle window, Point p);
ZVGUI_API bool IsWindowVisible(WndHandle window);  // and every ancestor
ZVGUI_API bool IsIconic(WndHandle window);
// The caption (GBK) a window manager shows in its title and task bar.
ZVGUI_API bool SetWindowText(WndHandle window, const std::string& gbk);
// What the window is to a window manager (owner: the window a dialog
// belongs to). Given before the window is first shown.
ZVGUI_API void SetWindowKind(WndHandle window, gui::WindowKind kind, WndHandle owner = 0);
// A top-level window's icon, premultiplied ARGB; window 0 sets the icon
// of every top-level window made from then on.
ZVGUI_API void SetWindowIcon(WndHandle window, const Bitmap& argb);
ZVGUI_API bool IsZoomed(WndHandle window);
ZVGUI_API bool EnableWindow(WndHandle window, bool enable);
ZVGUI_API bool IsWindowEnabled(WndHandle window);
// The top-level windows, the top one first (hidden ones too).
ZVGUI_API std::vector<WndHandle> ZOrder();
// A union of rectangles in window coordinates replacing the old one;
// empty: no region (the whole window).
ZVGUI_API bool SetWindowRgn(WndHandle window, const std::vector<Rect>& rects, bool redraw = true);
ZVGUI_API std::vector<Rect> GetWindowRgn(WndHandle window);
// The window under a screen point: the top-level one the pointer would
// reach, then its deepest visible, enabled child; 0 over the bare desktop.
// A disabled top-level window is found but takes no input.
ZVGUI_API WndHandle WindowFromPoint(Point screen);

// Painting.
struct PaintStruct {
  Rect rcPaint;               // client coordinates
  bool erase = false;         // the background was to be erased
  Bitmap* surface = nullptr;  // the top-level window's surface
  Point origin;               // of the client area in the surface
  // On the surface in client coordinates, clipped to rcPaint.
  std::shared_ptr<Canvas> canvas;
};
ZVGUI_API bool InvalidateRect(WndHandle window, const Rect* rect, bool erase);
ZVGUI_API bool ValidateRect(WndHandle window, const Rect* rect);
// Sends the pending WM_PAINT now.
ZVGUI_API bool UpdateWindow(WndHandle window);
// The coalesced invalid rectangle, validated, and a canvas for it; null
// when the window has no surface (one of UpdateLayeredWindow's).
ZVGUI_API Canvas* BeginPaint(WndHandle window, PaintStruct& ps);
// Shows what was painted.
ZVGUI_API void EndPaint(WndHandle window, const PaintStruct& ps);
// Per-pixel alpha: the premultiplied ARGB pixels (their size becomes the
// window's), at a screen position (null: unchanged), with a constant alpha.
ZVGUI_API bool UpdateLayeredWindow(WndHandle window, const Point* position, const Bitmap& pixels, uint8_t alpha);
ZVGUI_API bool SetLayeredWindowAttributes(WndHandle window, uint8_t alpha);

// Input state.
ZVGUI_API WndHandle SetCapture(WndHandle window);  // the former captor
ZVGUI_API bool ReleaseCapture();
ZVGUI_API WndHandle GetCapture();
ZVGUI_API WndHandle SetActiveWindow(WndHandle window);  // the former active one
ZVGUI_API WndHandle GetActiveWindow();
ZVGUI_API WndHandle SetFocus(WndHandle window);  // the former focus
ZVGUI_API WndHandle GetFocus();
ZVGUI_API Point GetCursorPos();
// The cursor shown while the pointer is over the window.
ZVGUI_API void SetWindowCursor(WndHandle window, gui::Cursor cursor);

// The caret's foot in the window's client coordinates, where the input
// method shows the text being composed.
ZVGUI_API void SetInputSpot(WndHandle window, Point client);

// The clipboard's text, GBK.
ZVGUI_API void SetClipboardText(const std::string& gbk);
ZVGUI_API std::string GetClipboardText();
// The text the user selected last (GBK), which the middle button pastes.
ZVGUI_API void SetSelectionText(const std::string& gbk);
ZVGUI_API std::string GetSelectionText();

// Runs the thread's messages until done() says so, the window is gone or
// a quit message comes (left in the queue); the thread's other top-level
// windows take no input meanwhile. False when ended by a quit message.
ZVGUI_API bool RunModalLoop(WndHandle window, const std::function<bool()>& done);

// Fades in or out: headless the end state at once; recorded.
ZVGUI_API bool AnimateWindow(WndHandle window, uint32_t timeMs, uint32_t flags);
// Recorded only.
ZVGUI_API bool FlashWindow(WndHandle window, bool invert);
// Task-bar tabs: recorded and given to the display (a tool window's hint).
ZVGUI_API void TaskbarAddTab(WndHandle window);
ZVGUI_API void TaskbarDeleteTab(WndHandle window);
// The screen's rubber band: a not-xor frame, thickness pixels wide, in
// screen coordinates; drawing it twice restores the screen.
ZVGUI_API void ScreenNotXorFrame(const Rect& rect, int thickness, uint32_t color);

struct GuiCall {
  enum Kind { Animate, Flash, AddTab, DeleteTab } kind;
  WndHandle window;
  uint32_t tick;   // the platform clock when made
  uint32_t time;   // AnimateWindow's duration
  uint32_t flags;  // AnimateWindow's flags, FlashWindow's invert
};
ZVGUI_API std::vector<GuiCall> RecordedGuiCalls();
ZVGUI_API void ClearRecordedGuiCalls();

// Writes the desktop to <ZV_PICTURES>/<program>-<n>.png at the loop's next
// turn after SIGUSR1 (installed when ZV_PICTURES is set at the first
// visible window); what writes the picture (empty: WritePng).
using PictureWriter = std::function<bool(const Bitmap& desktop, const std::string& path)>;
ZVGUI_API void SetPictureWriter(PictureWriter writer);

}  // namespace plat
