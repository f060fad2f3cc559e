#include "platform/gui/headless.h"

#include <algorithm>

#include "platform/desktop.h"

namespace plat::gui {
namespace {

inline uint32_t Mul(uint32_t x, uint32_t y) {
  uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// The spans of row y (window coordinates) that the region covers, merged.
void RowSpans(const std::vector<Rect>& region, int width, int y, std::vector<std::pair<int, int>>& out) {
  out.clear();
  if (region.empty()) {
    out.emplace_back(0, width);
    return;
  }
  for (const Rect& r : region)
    if (y >= r.top && y < r.bottom && r.right > r.left) out.emplace_back(std::max(0, r.left), std::min(width, r.right));
  std::sort(out.begin(), out.end());
  size_t k = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].first >= out[i].second) continue;
    if (k > 0 && out[i].first <= out[k - 1].second) {
      out[k - 1].second = std::max(out[k - 1].second, out[i].second);
    } else {
      out[k++] = out[i];
    }
  }
  out.resize(k);
}

}  // namespace

HeadlessDisplay::HeadlessDisplay() = default;

void HeadlessDisplay::SetSink(DisplaySink* sink) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_sink = sink;
}

bool HeadlessDisplay::Create(WndHandle window, const Rect& rect, const WindowTraits& traits) {
  std::lock_guard<std::mutex> g(m_mutex);
  Surface& s = m_surfaces[window];
  s.rect = rect;
  s.traits = traits;
  return true;
}

void HeadlessDisplay::Destroy(WndHandle window) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_surfaces.erase(window);
  m_order.erase(std::remove(m_order.begin(), m_order.end(), window), m_order.end());
}

void HeadlessDisplay::Move(WndHandle window, const Rect& rect) {
  std::lock_guard<std::mutex> g(m_mutex);
  if (auto it = m_surfaces.find(window); it != m_surfaces.end()) it->second.rect = rect;
}

void HeadlessDisplay::Show(WndHandle window, bool shown) {
  std::lock_guard<std::mutex> g(m_mutex);
  if (auto it = m_surfaces.find(window); it != m_surfaces.end()) it->second.shown = shown;
}

void HeadlessDisplay::SetRegion(WndHandle window, const std::vector<Rect>& rects) {
  std::lock_guard<std::mutex> g(m_mutex);
  if (auto it = m_surfaces.find(window); it != m_surfaces.end()) it->second.region = rects;
}

void HeadlessDisplay::SetConstantAlpha(WndHandle window, uint8_t alpha) {
  std::lock_guard<std::mutex> g(m_mutex);
  if (auto it = m_surfaces.find(window); it != m_surfaces.end()) it->second.alpha = alpha;
}

void HeadlessDisplay::Restack(const std::vector<WndHandle>& topFirst) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_order = topFirst;
}

void HeadlessDisplay::Present(WndHandle window, const Bitmap& pixels, const Rect&) {
  std::lock_guard<std::mutex> g(m_mutex);
  auto it = m_surfaces.find(window);
  if (it != m_surfaces.end()) it->second.pixels = &pixels;
}

Rect HeadlessDisplay::WorkArea() { return GetWorkArea(); }

void HeadlessDisplay::SetCursor(WndHandle, Cursor cursor) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_cursor = cursor;
}

void HeadlessDisplay::SetPassThrough(WndHandle, bool) {}  // the layer's hit test leaves it out

void HeadlessDisplay::SetClipboardText(const std::string& gbk) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_clipboard = gbk;
}

std::string HeadlessDisplay::ClipboardText() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_clipboard;
}

void HeadlessDisplay::NotXorRects(const std::vector<Rect>& rects, uint32_t color) {
  std::lock_guard<std::mutex> g(m_mutex);
  Size screen = GetScreenSize();
  if (m_xor.Width() != screen.width || m_xor.Height() != screen.height) {
    m_xor = Bitmap(screen.width, screen.height);
    m_xorUsed = false;
  }
  // NOT (d XOR c) = d XOR (NOT c): the layer keeps the flips.
  uint32_t flip = ~WordOf(color) & 0xFFFFFF;
  Rect all{0, 0, screen.width, screen.height};
  for (const Rect& r0 : rects) {
    Rect r = Intersect(r0, all);
    for (int y = r.top; y < r.bottom; ++y) {
      uint32_t* row = m_xor.Row(y);
      for (int x = r.left; x < r.right; ++x) row[x] ^= flip;
    }
  }
  m_xorUsed = true;
}

void HeadlessDisplay::SetTaskbarTab(WndHandle window, bool shown) {
  std::lock_guard<std::mutex> g(m_mutex);
  if (auto it = m_surfaces.find(window); it != m_surfaces.end()) it->second.taskbar = shown;
}

bool HeadlessDisplay::HasTaskbarTab(WndHandle window) const {
  std::lock_guard<std::mutex> g(m_mutex);
  auto it = m_surfaces.find(window);
  return it != m_surfaces.end() && it->second.taskbar;
}

Bitmap HeadlessDisplay::Screenshot() {
  std::lock_guard<std::mutex> g(m_mutex);
  Size screen = GetScreenSize();
  Bitmap out(screen.width, screen.height);
  out.Fill(kDesktopColor);
  std::vector<std::pair<int, int>> spans;
  for (auto o = m_order.rbegin(); o != m_order.rend(); ++o) {
    auto it = m_surfaces.find(*o);
    if (it == m_surfaces.end()) continue;
    const Surface& s = it->second;
    if (!s.shown || !s.pixels || s.pixels->Empty() || s.alpha == 0) continue;
    const Bitmap& pixels = *s.pixels;
    bool argb = pixels.Format() == PixelFormat::Argb;
    uint32_t a = s.alpha;
    int w = std::min(s.rect.Width(), pixels.Width()), h = std::min(s.rect.Height(), pixels.Height());
    for (int y = 0; y < h; ++y) {
      int sy = s.rect.top + y;
      if (sy < 0 || sy >= screen.height) continue;
      RowSpans(s.region, w, y, spans);
      const uint32_t* src = pixels.Row(y);
      uint32_t* dst = out.Row(sy);
      for (auto [x0, x1] : spans) {
        int from = std::max(x0, -s.rect.left), to = std::min(x1, screen.width - s.rect.left);
        for (int x = from; x < to; ++x) {
          uint32_t sp = src[x];
          uint32_t& dp = dst[s.rect.left + x];
          uint32_t sa = argb ? sp >> 24 : 255;
          if (sa == 255 && a == 255) {
            dp = sp | 0xFF000000u;
            continue;
          }
          uint32_t keep = 255 - Mul(sa, a);
          uint32_t r = 0xFF000000u;
          for (int shift = 0; shift < 24; shift += 8) {
            uint32_t c = Mul((sp >> shift) & 0xFF, a) + Mul((dp >> shift) & 0xFF, keep);
            r |= std::min<uint32_t>(c, 255) << shift;
          }
          dp = r;
        }
      }
    }
  }
  if (m_xorUsed && m_xor.Width() == out.Width() && m_xor.Height() == out.Height()) {
    for (int y = 0; y < out.Height(); ++y) {
      uint32_t* d = out.Row(y);
      const uint32_t* x = m_xor.Row(y);
      for (int i = 0; i < out.Width(); ++i) d[i] ^= x[i] & 0xFFFFFF;
    }
  }
  return out;
}

void HeadlessDisplay::InjectMouse(PointerAction action, Point screen, int wheelDelta) {
  DisplaySink* sink;
  {
    std::lock_guard<std::mutex> g(m_mutex);
    sink = m_sink;
  }
  if (sink) sink->Pointer(action, screen, wheelDelta);
}

void HeadlessDisplay::InjectKey(uint32_t virtualKey, bool down) {
  DisplaySink* sink;
  {
    std::lock_guard<std::mutex> g(m_mutex);
    sink = m_sink;
  }
  if (sink) sink->Key(virtualKey, down);
}

void HeadlessDisplay::InjectChar(uint32_t code) {
  DisplaySink* sink;
  {
    std::lock_guard<std::mutex> g(m_mutex);
    sink = m_sink;
  }
  if (sink) sink->Char(code);
}

}  // namespace plat::gui
