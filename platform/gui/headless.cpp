/*
 * Keeps a record of each top-level window and composes a picture only when Screenshot asks for
 * one. The setters store state under one mutex and draw nothing, except that NotXorRects flips
 * bits in a screen-sized layer which Screenshot applies last. A window appears once it has been
 * created, shown and presented and its handle is in the list given to Restack. Input runs the
 * other way: the Inject calls pass made-up events to the sink.
 */
#include "platform/gui/headless.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/desktop.h"

namespace plat::gui {
namespace {

using Span = std::pair<int, int>;  // [first, second) of a row

// Divides the product of two bytes by 255, rounded, without a division: 64 x 235 = 15040, t =
// 15168, and (15168 + 59) >> 8 = 59. Mul(x, 255) gives x back exactly.
inline uint32_t Mul(uint32_t x, uint32_t y) {
  uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// The spans of row y (window coordinates) that the region covers, merged.
void RowSpans(const std::vector<Rect>& region, int width, int y, std::vector<Span>& out) {
  out.clear();
  if (region.empty()) {
    out.emplace_back(0, width);
    return;
  }
  // Clipping can turn a span around, as for a rectangle wholly right of the width; the merge below
  // drops those.
  for (const Rect& r : region)
    if (y >= r.top && y < r.bottom && r.right > r.left) out.emplace_back(std::max(0, r.left), std::min(width, r.right));
  std::sort(out.begin(), out.end());
  // Merges in place: k counts the spans kept and never passes i, so nothing unread is overwritten.
  // Sorted input means a span can only touch the last one kept: (1, 689) and (2, 688) become (1,
  // 689).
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

// The parts of the sorted, disjoint spans a not in the sorted, disjoint b.
void Subtract(const std::vector<Span>& a, const std::vector<Span>& b, std::vector<Span>& out) {
  out.clear();
  // j only moves forward, since a span of b that ends before this part of a cannot meet a later
  // one. The inner loop uses its own k because one span of b may cut several of a. For a = [0, 10)
  // and b = [2, 4), [6, 12) the result is [0, 2), [4, 6).
  size_t j = 0;
  for (auto [from, to] : a) {
    while (j < b.size() && b[j].second <= from) ++j;
    for (size_t k = j; k < b.size() && b[k].first < to && from < to; ++k) {
      if (b[k].first > from) out.emplace_back(from, b[k].first);
      from = std::max(from, b[k].second);
    }
    if (from < to) out.emplace_back(from, to);
  }
}

// The union of two sorted, disjoint span lists, sorted and merged.
void Union(const std::vector<Span>& a, const std::vector<Span>& b, std::vector<Span>& out) {
  out.clear();
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    // Takes whichever list has the earlier start, so the output stays sorted and only its last
    // span can need widening. Spans that merely touch are joined: [0, 5) and [5, 8) give [0, 8).
    Span next = j == b.size() || (i < a.size() && a[i].first < b[j].first) ? a[i++] : b[j++];
    if (!out.empty() && next.first <= out.back().second) out.back().second = std::max(out.back().second, next.second);
    else out.push_back(next);
  }
}

void CopyOpaque(uint32_t* __restrict dst, const uint32_t* __restrict src, int n) {
  for (int x = 0; x < n; ++x) dst[x] = src[x] | 0xFF000000u;
}

// d = s x a + d x (255 - sa x a) per colour channel, saturated, the result
// opaque; sa is the pixel's own alpha (255 for plain pixels). Four pixels at
// a time in 16-bit lanes, where the rounded divide by 255 is exact.
void Blend(uint32_t* dst, const uint32_t* src, int n, uint32_t a, bool argb) {
  int x = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128(), r128 = _mm_set1_epi16(128), lanes255 = _mm_set1_epi16(255);
  const __m128i alpha = _mm_set1_epi16(static_cast<short>(a)), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // Mul of 16-bit lanes holding bytes: ((t + (t >> 8)) >> 8), t = x * y + 128.
  auto mul = [&](__m128i p, __m128i q) {
    // The largest sum, 255 x 255 + 128 = 65153, plus its own high byte 254 still fits an unsigned
    // 16-bit lane; hence the logical shifts.
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(p, q), r128);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  // MUL(x, 255) is x: at full alpha the source needs no product, and plain
  // pixels keep 255 - a of what lies under them.
  const __m128i keepPlain = _mm_sub_epi16(lanes255, alpha);
  auto half = [&](__m128i s, __m128i d) {
    if (!argb) return _mm_add_epi16(mul(s, alpha), mul(d, keepPlain));
    // Copies each pixel's alpha, the highest of its four lanes, over all four, so one multiply
    // serves every channel.
    __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    if (a == 255) return _mm_add_epi16(s, mul(d, _mm_sub_epi16(lanes255, sa)));
    __m128i keep = _mm_sub_epi16(lanes255, mul(sa, alpha));
    return _mm_add_epi16(mul(s, alpha), mul(d, keep));
  };
  for (; x + 4 <= n; x += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
    __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    // Packing saturates at 255 as std::min does in the loop below, and the OR replaces whatever
    // the alpha lanes came to.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
#endif
  for (; x < n; ++x) {
    uint32_t sp = src[x], dp = dst[x];
    // The source is premultiplied, so its alpha only sets how much of dst stays. A 0x40000000
    // pixel at a = 255 keeps 191: a channel of 200 becomes Mul(200, 191) = 150. This loop must
    // round like the SSE2 one, or the last pixels of a span would differ from the rest.
    uint32_t keep = 255 - Mul(argb ? sp >> 24 : 255, a);
    uint32_t r = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      uint32_t c = Mul((sp >> shift) & 0xFF, a) + Mul((dp >> shift) & 0xFF, keep);
      r |= std::min<uint32_t>(c, 255) << shift;
    }
    dst[x] = r;
  }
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
  // Clears the order too, or a later window given the same handle would inherit this one's place.
  m_order.erase(std::remove(m_order.begin(), m_order.end(), window), m_order.end());
}

void HeadlessDisplay::Move(WndHandle window, const Rect& rect) {
  std::lock_guard<std::mutex> g(m_mutex);
  // Looks the handle up rather than using operator[], so a call for an unknown or destroyed window
  // is ignored and makes no record.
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
  // Keeps the address, not a copy, relying on the bitmap staying in place until Destroy. The dirty
  // rectangle is not needed because Screenshot reads the current pixels.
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

void HeadlessDisplay::SetSelectionText(const std::string& gbk) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_selection = gbk;
}

std::string HeadlessDisplay::SelectionText() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_selection;
}

void HeadlessDisplay::NotXorRects(const std::vector<Rect>& rects, uint32_t color) {
  std::lock_guard<std::mutex> g(m_mutex);
  Size screen = GetScreenSize();
  // The layer must match the screen; after a size change a new one begins and earlier flips are
  // dropped.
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
      // Flips add up by XOR, so repeating a call clears them, and rectangles overlapping within
      // one call cancel where they overlap.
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

// Works row by row in two passes: from the top window down to find which spans of each are
// visible, then from the bottom up to draw just those. The mutex is held throughout, so the
// Surface pointers in layers stay valid.
Bitmap HeadlessDisplay::Screenshot() {
  std::lock_guard<std::mutex> g(m_mutex);
  Size screen = GetScreenSize();
  Bitmap out(screen.width, screen.height);
  // The windows that show anything, top first. A window of plain pixels at
  // full alpha hides what lies under its shape, which is then not drawn.
  struct Layer {
    const Surface* s;
    bool argb;
    bool opaque;
    int w, h;
    std::vector<Span> spans;  // this row's, on the screen
  };
  std::vector<Layer> layers;
  for (WndHandle window : m_order) {
    auto it = m_surfaces.find(window);
    if (it == m_surfaces.end()) continue;
    const Surface& s = it->second;
    if (!s.shown || !s.pixels || s.pixels->Empty() || s.alpha == 0) continue;
    bool argb = s.pixels->Format() == PixelFormat::Argb;
    // Takes the smaller of rectangle and bitmap, because Move can change the rectangle before
    // pixels of the new size are presented; reading by the rectangle alone could run past the
    // bitmap.
    layers.push_back(Layer{&s, argb, !argb && s.alpha == 255, std::min(s.rect.Width(), s.pixels->Width()),
                           std::min(s.rect.Height(), s.pixels->Height()), {}});
  }
  const uint32_t desktop = WordOf(kDesktopColor);
  const std::vector<Span> wholeRow{Span{0, screen.width}};
  std::vector<Span> covered, merged, shown;
  std::vector<std::vector<Span>> seen(layers.size());
  for (int sy = 0; sy < screen.height; ++sy) {
    covered.clear();
    for (size_t i = 0; i < layers.size(); ++i) {
      Layer& l = layers[i];
      // Must come before the skip below, or the drawing pass would reuse the previous row's spans
      // for a window that has ended.
      seen[i].clear();
      int y = sy - l.s->rect.top;
      if (y < 0 || y >= l.h) continue;
      RowSpans(l.s->region, l.w, y, l.spans);
      size_t k = 0;
      for (const Span& sp : l.spans) {
        // Moves the span to screen coordinates and clips it: with left = -20, [0, 100) becomes [0,
        // 80).
        Span on{std::max(sp.first + l.s->rect.left, 0), std::min(sp.second + l.s->rect.left, screen.width)};
        if (on.first < on.second) l.spans[k++] = on;
      }
      l.spans.resize(k);
      // Subtracts before the window's own spans join covered; the other way round an opaque window
      // would hide itself.
      Subtract(l.spans, covered, seen[i]);
      if (l.opaque && !l.spans.empty()) {
        Union(covered, l.spans, merged);
        covered.swap(merged);
      }
    }
    uint32_t* dst = out.Row(sy);
    // The desktop colour goes only where no opaque window will be copied, so each pixel has a base
    // before anything is blended on it.
    Subtract(wholeRow, covered, shown);
    for (auto [x0, x1] : shown) std::fill(dst + x0, dst + x1, desktop);
    // Counts down to the top window at index 0, since Blend needs what lies below to be in dst
    // already.
    for (size_t i = layers.size(); i-- > 0;) {
      const Layer& l = layers[i];
      if (seen[i].empty()) continue;
      const uint32_t* src = l.s->pixels->Row(sy - l.s->rect.top);
      const int left = l.s->rect.left;
      for (auto [x0, x1] : seen[i]) {
        if (l.opaque) CopyOpaque(dst + x0, src + (x0 - left), x1 - x0);
        else Blend(dst + x0, src + (x0 - left), x1 - x0, l.s->alpha, l.argb);
      }
    }
  }
  // A layer made for another screen size is left out, as its rows would not match.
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
  // Called after the lock is released: a sink that calls back into the display, say to set the
  // cursor, would otherwise deadlock on the mutex. Without a sink the event is dropped.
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

// A double-byte character goes in as a single code: bytes B4 ED are passed as 0xB4ED.
void HeadlessDisplay::InjectChar(uint32_t code) {
  DisplaySink* sink;
  {
    std::lock_guard<std::mutex> g(m_mutex);
    sink = m_sink;
  }
  if (sink) sink->Char(code);
}

}  // namespace plat::gui
