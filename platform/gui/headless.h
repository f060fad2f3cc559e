// The headless compositor: keeps each top-level window's last pixels and
// composes the desktop on demand, as an X server's RENDER composes with a
// compositing manager: per channel MUL(s, a) + MUL(d, 255 - MUL(sa, a)),
// MUL(x, y) = (t + (t >> 8)) >> 8 with t = x y + 128, a the constant
// alpha and sa the source's alpha (255 for plain pixels). The not-xor
// layer is composed last. Input is injected by tests. The pixels a window
// presented are read in place: the layer keeps each window's surface alive
// and at one address until the window is destroyed.
#pragma once

#include <map>
#include <mutex>

#include "platform/gui/display.h"

namespace plat::gui {

// The colour of the empty desktop.
constexpr uint32_t kDesktopColor = 0x3A6EA5;  // 0x00BBGGRR

class ZVGUI_API HeadlessDisplay : public Display {
 public:
  HeadlessDisplay();
  void SetSink(DisplaySink* sink) override;
  bool Create(WndHandle window, const Rect& rect, const WindowTraits& traits) override;
  void Destroy(WndHandle window) override;
  void Move(WndHandle window, const Rect& rect) override;
  void Show(WndHandle window, bool shown) override;
  void SetRegion(WndHandle window, const std::vector<Rect>& rects) override;
  void SetConstantAlpha(WndHandle window, uint8_t alpha) override;
  void Restack(const std::vector<WndHandle>& topFirst) override;
  void Present(WndHandle window, const Bitmap& pixels, const Rect& dirty) override;
  void Flush() override {}
  Rect WorkArea() override;
  void SetCursor(WndHandle window, Cursor cursor) override;
  void SetPassThrough(WndHandle window, bool on) override;
  void SetClipboardText(const std::string& gbk) override;
  std::string ClipboardText() override;
  void SetSelectionText(const std::string& gbk) override;
  std::string SelectionText() override;
  bool Interactive() override { return m_interactive; }
  void Grab(bool on) override { m_grabbed = on; }
  void Activate(WndHandle) override {}
  void NotXorRects(const std::vector<Rect>& rects, uint32_t color) override;
  void SetTaskbarTab(WndHandle window, bool shown) override;
  void Animate(WndHandle, uint32_t, bool) override {}

  // The desktop as it looks now, BGRX, screen-sized.
  Bitmap Screenshot();
  // Input as a person would give it; delivered at the GUI thread's loop.
  void InjectMouse(PointerAction action, Point screen, int wheelDelta = 0);
  void InjectKey(uint32_t virtualKey, bool down);
  void InjectChar(uint32_t code);
  // A test's input driver that keeps giving input while a loop waits.
  void SetInteractive(bool on) { m_interactive = on; }

  Cursor LastCursor() const { return m_cursor; }
  bool Grabbed() const { return m_grabbed; }
  bool HasTaskbarTab(WndHandle window) const;

 private:
  struct Surface {
    Rect rect;
    bool shown = false;
    WindowTraits traits;
    std::vector<Rect> region;
    uint8_t alpha = 255;
    const Bitmap* pixels = nullptr;  // the layer's surface, read in place
    bool taskbar = false;
  };
  mutable std::mutex m_mutex;
  DisplaySink* m_sink = nullptr;
  std::map<WndHandle, Surface> m_surfaces;
  std::vector<WndHandle> m_order;  // top first
  Bitmap m_xor{0, 0};              // the not-xor layer as a mask of flips
  bool m_xorUsed = false;
  std::string m_clipboard, m_selection;
  Cursor m_cursor = Cursor::Arrow;
  bool m_interactive = false;
  bool m_grabbed = false;
};

// The headless display in use, else null.
ZVGUI_API HeadlessDisplay* Headless();

}  // namespace plat::gui
