#include "platform/richedit/richedit.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/gbk.h"
#include "platform/paint/cairobitmap.h"
#include "platform/paint/textengine.h"

namespace plat {

namespace {

constexpr uint32_t kCaretTimer = 1, kAnimationTimer = 2;
constexpr uint32_t kCaretBlinkMs = 530;
constexpr int kScrollBarWidth = 16;
constexpr int kLineStep = 16;        // a scroll bar arrow or a key step
// The formatting rectangle's inset from the left and right edges, as a rich
// edit keeps it: text and caret stand off the border.
constexpr int kMargin = 2;
constexpr int kWheelStep = 3 * 16;   // one notch
constexpr uint32_t kLinkColor = 0xFF0000;       // blue, 0x00BBGGRR
constexpr uint32_t kHighlight = 0xD77800;       // the system's selection blue
constexpr uint16_t kBreak = 0x0D;

struct Format {
  std::string face = "宋体";
  int twips = 200;  // 10 points
  bool bold = false, italic = false, underline = false;
  uint32_t color = 0;
  bool operator==(const Format&) const = default;
};

// One position: a character (a byte, or lead << 8 | trail), or an object.
struct Cell {
  uint16_t code = 0;
  uint16_t fmt = 0;
  uint32_t obj = 0;  // the object's id; 0 for a character
};

struct Line {
  int start = 0;  // cell index in the paragraph
  int top = 0, height = 0, baseline = 0;  // pixels from the paragraph's top
};

struct Paragraph {
  std::vector<Cell> cells;  // without the break
  uint16_t breakFmt = 0;
  PangoLayout* layout = nullptr;
  bool dirty = true;
  int width = -1;
  int height = 0;
  std::vector<int> utf8At;  // cells + 1
  std::vector<Line> lines;
  std::vector<CharRange> links;  // cell ranges

  Paragraph() = default;
  Paragraph(const Paragraph&) = delete;
  Paragraph& operator=(const Paragraph&) = delete;
  ~Paragraph() {
    if (layout) g_object_unref(layout);
  }
};

struct Object {
  std::shared_ptr<RichObject> object;
  Size extent;
};

struct View {
  WndHandle hwnd = 0;
  uint32_t style = 0;
  std::deque<std::unique_ptr<Paragraph>> paras;
  std::vector<Format> formats{Format{}};
  uint16_t defaultFmt = 0, insertFmt = 0;
  int anchor = 0, active = 0;  // the selection; the caret is its active end
  bool readOnly = false;
  uint32_t background = 0xFFFFFF;
  bool hideSelection = false, showUnfocused = false;
  uint32_t eventMask = 0;
  bool autoUrl = false;
  size_t limit = kRichEditDefaultLimit;
  size_t units = 0;  // GBK bytes, a break or an object one each
  int scrollY = 0;
  bool shift = false, ctrl = false, dragging = false, caretOn = false;
  int wantedX = -1;  // the column Up and Down keep
  std::unordered_map<uint32_t, Object> objects;
  uint32_t nextObject = 1;
  std::vector<int> descent;  // by format, pixels; -1 unknown
  Rect lastPaint;
  // Indexes, rebuilt on demand.
  bool indexDirty = true, positionsDirty = true;
  int length = 0;
  std::vector<int> starts, tops, firstLine;
  int contentHeight = 0, lineCount = 1;
  int layoutWidth = 1;
};

std::mutex g_mutex;
std::map<WndHandle, std::unique_ptr<View>> g_views;

View* Get(WndHandle h) {
  std::lock_guard<std::mutex> g(g_mutex);
  auto it = g_views.find(h);
  return it == g_views.end() ? nullptr : it->second.get();
}

uint16_t Intern(View& v, const Format& f) {
  for (size_t i = 0; i < v.formats.size(); ++i)
    if (v.formats[i] == f) return static_cast<uint16_t>(i);
  if (v.formats.size() >= 0xFFFF) return v.insertFmt;
  v.formats.push_back(f);
  return static_cast<uint16_t>(v.formats.size() - 1);
}

int Units(const Cell& c) { return c.obj == 0 && c.code > 0xFF ? 2 : 1; }

// GBK text as cells: "\r\n", "\r" and "\n" one break each.
std::vector<Cell> CellsOf(std::string_view gbk, uint16_t fmt) {
  std::vector<Cell> out;
  out.reserve(gbk.size());
  for (size_t i = 0; i < gbk.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(gbk[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < gbk.size() && gbk[i + 1] == '\n') ++i;
      out.push_back({kBreak, fmt, 0});
    } else if (IsGbkLead(c) && i + 1 < gbk.size()) {
      out.push_back({static_cast<uint16_t>(c << 8 | static_cast<unsigned char>(gbk[i + 1])), fmt, 0});
      ++i;
    } else if (IsGbkLead(c)) {
      out.push_back({'?', fmt, 0});
    } else {
      out.push_back({c, fmt, 0});
    }
  }
  return out;
}

bool DoubleByte(const Cell& c) { return c.obj == 0 && c.code > 0xFF; }

// Links: "http://", "https://", "ftp://" or "www." up to a blank, a
// control, a double-byte character, an object or the paragraph's end.
std::vector<CharRange> FindLinks(const std::vector<Cell>& cells) {
  static const char* const kStarts[] = {"http://", "https://", "ftp://", "www."};
  std::vector<CharRange> out;
  int n = static_cast<int>(cells.size());
  auto lower = [&](int i) -> int {
    const Cell& c = cells[static_cast<size_t>(i)];
    if (c.obj || c.code > 0x7F) return -1;
    return c.code >= 'A' && c.code <= 'Z' ? c.code - 'A' + 'a' : c.code;
  };
  auto stops = [&](int i) {
    const Cell& c = cells[static_cast<size_t>(i)];
    return c.obj || DoubleByte(c) || c.code <= ' ' || c.code == 0x7F;
  };
  for (int i = 0; i < n;) {
    int len = 0;
    for (const char* s : kStarts) {
      int k = static_cast<int>(std::strlen(s));
      if (i + k > n) continue;
      bool same = true;
      for (int j = 0; j < k && same; ++j) same = lower(i + j) == s[j];
      if (same) {
        len = k;
        break;
      }
    }
    if (!len) {
      ++i;
      continue;
    }
    int end = i + len;
    while (end < n && !stops(end)) ++end;
    out.push_back({i, end});
    i = end;
  }
  return out;
}

PangoFontDescription* Describe(const Format& f) {
  PangoFontDescription* d = pango_font_description_new();
  std::string family = TextEngine::FamilyOf(f.face);
  pango_font_description_set_family(d, family.c_str());
  // Twips to points to pixels at 96 dpi.
  int px = MulDiv(f.twips, 96, 1440);
  pango_font_description_set_absolute_size(d, std::max(px, 1) * PANGO_SCALE);
  pango_font_description_set_weight(d, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

int DescentOf(View& v, uint16_t fmt, PangoContext* context) {
  if (v.descent.size() <= fmt) v.descent.resize(fmt + 1u, -1);
  if (v.descent[fmt] < 0) {
    PangoFontDescription* d = Describe(v.formats[fmt]);
    PangoFontMetrics* m = pango_context_get_metrics(context, d, nullptr);
    v.descent[fmt] = PANGO_PIXELS(pango_font_metrics_get_descent(m));
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
  }
  return v.descent[fmt];
}

int ViewWidth(const View& v) {
  Rect r = GetClientRect(v.hwnd);
  int w = r.Width() - ((v.style & WS_VSCROLL) ? kScrollBarWidth : 0) - 2 * kMargin;
  return std::max(w, 1);
}

void LayOut(View& v, Paragraph& p, int width) {
  if (!p.dirty && p.width == width && p.layout) return;
  TextEngine* engine = TextEngine::ForThisThread();
  if (!engine) return;
  if (!p.layout) p.layout = engine->NewLayout();
  p.links = v.autoUrl ? FindLinks(p.cells) : std::vector<CharRange>{};
  std::string text;
  text.reserve(p.cells.size() * 2);
  p.utf8At.resize(p.cells.size() + 1);
  for (size_t i = 0; i < p.cells.size(); ++i) {
    p.utf8At[i] = static_cast<int>(text.size());
    const Cell& c = p.cells[i];
    uint32_t u = '?';
    if (c.obj) {
      u = 0xFFFC;
    } else if (c.code > 0xFF) {
      u = GbkPairToUnicode(static_cast<unsigned char>(c.code >> 8), static_cast<unsigned char>(c.code & 0xFF));
      if (!u) u = '?';
    } else if (c.code < 0x80) {
      u = c.code;
    }
    PutUtf8(text, u);
  }
  p.utf8At[p.cells.size()] = static_cast<int>(text.size());

  PangoContext* context = pango_layout_get_context(p.layout);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_font_features_new("liga=0,clig=0,kern=0"));
  size_t link = 0;
  for (size_t i = 0; i < p.cells.size();) {
    // A run: one format, inside or outside one link.
    while (link < p.links.size() && p.links[link].cpMax <= static_cast<int>(i)) ++link;
    bool inLink = link < p.links.size() && p.links[link].cpMin <= static_cast<int>(i);
    size_t end = i + 1;
    size_t limit = inLink ? static_cast<size_t>(p.links[link].cpMax)
                          : (link < p.links.size() ? static_cast<size_t>(p.links[link].cpMin) : p.cells.size());
    while (end < limit && p.cells[end].fmt == p.cells[i].fmt && !p.cells[end].obj && !p.cells[i].obj) ++end;
    if (p.cells[i].obj) end = i + 1;
    const Format& f = v.formats[p.cells[i].fmt];
    guint from = static_cast<guint>(p.utf8At[i]), to = static_cast<guint>(p.utf8At[end]);
    auto add = [&](PangoAttribute* a) {
      a->start_index = from;
      a->end_index = to;
      pango_attr_list_insert(attrs, a);
    };
    PangoFontDescription* d = Describe(f);
    add(pango_attr_font_desc_new(d));
    pango_font_description_free(d);
    uint32_t color = inLink ? kLinkColor : f.color;
    add(pango_attr_foreground_new(static_cast<guint16>((color & 0xFF) * 257),
                                  static_cast<guint16>(((color >> 8) & 0xFF) * 257),
                                  static_cast<guint16>(((color >> 16) & 0xFF) * 257)));
    if (f.underline || inLink) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (p.cells[i].obj) {
      auto it = v.objects.find(p.cells[i].obj);
      Size e = it == v.objects.end() ? Size{} : it->second.extent;
      // Below the baseline: the object's bottom on the font's descent.
      int below = std::min(DescentOf(v, p.cells[i].fmt, context), e.height);
      PangoRectangle r{0, -(e.height - below) * PANGO_SCALE, e.width * PANGO_SCALE, e.height * PANGO_SCALE};
      add(pango_attr_shape_new(&r, &r));
    }
    i = end;
  }
  // An empty line is as high as the break's font.
  PangoFontDescription* d = Describe(v.formats[p.breakFmt]);
  pango_layout_set_font_description(p.layout, d);
  pango_font_description_free(d);
  pango_layout_set_attributes(p.layout, attrs);
  pango_attr_list_unref(attrs);
  pango_layout_set_wrap(p.layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_width(p.layout, width * PANGO_SCALE);
  pango_layout_set_text(p.layout, text.data(), static_cast<int>(text.size()));

  p.lines.clear();
  PangoLayoutIter* it = pango_layout_get_iter(p.layout);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    auto at = std::lower_bound(p.utf8At.begin(), p.utf8At.end(), line->start_index);
    Line l;
    l.start = static_cast<int>(at - p.utf8At.begin());
    l.top = PANGO_PIXELS(logical.y);
    l.height = PANGO_PIXELS(logical.y + logical.height) - l.top;
    l.baseline = PANGO_PIXELS(pango_layout_iter_get_baseline(it));
    p.lines.push_back(l);
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  PangoRectangle logical;
  pango_layout_get_extents(p.layout, nullptr, &logical);
  p.height = PANGO_PIXELS(logical.y + logical.height);
  p.width = width;
  p.dirty = false;
}

// Positions only: no layout needed.
void IndexPositions(View& v) {
  if (!v.positionsDirty) return;
  size_t n = v.paras.size();
  v.starts.resize(n);
  int pos = 0;
  for (size_t i = 0; i < n; ++i) {
    v.starts[i] = pos;
    pos += static_cast<int>(v.paras[i]->cells.size()) + 1;
  }
  v.length = pos - 1;
  v.positionsDirty = false;
}

void Index(View& v) {
  IndexPositions(v);
  int width = ViewWidth(v);
  if (!v.indexDirty && width == v.layoutWidth) return;
  v.layoutWidth = width;
  size_t n = v.paras.size();
  v.tops.resize(n);
  v.firstLine.resize(n);
  int top = 0, line = 0;
  for (size_t i = 0; i < n; ++i) {
    Paragraph& p = *v.paras[i];
    LayOut(v, p, width);
    v.tops[i] = top;
    v.firstLine[i] = line;
    top += p.height;
    line += std::max<int>(1, static_cast<int>(p.lines.size()));
  }
  v.contentHeight = top;
  v.lineCount = line;
  v.indexDirty = false;
}

int Length(View& v) {
  IndexPositions(v);
  return v.length;
}

// The paragraph and cell of a position (its end: the break's place).
std::pair<size_t, int> Locate(View& v, int pos) {
  IndexPositions(v);
  auto it = std::upper_bound(v.starts.begin(), v.starts.end(), pos);
  size_t pi = it == v.starts.begin() ? 0 : static_cast<size_t>(it - v.starts.begin()) - 1;
  int ci = std::clamp(pos - v.starts[pi], 0, static_cast<int>(v.paras[pi]->cells.size()));
  return {pi, ci};
}

const Cell* CellAt(View& v, int pos, bool* isBreak = nullptr) {
  if (pos < 0 || pos >= Length(v)) return nullptr;
  auto [pi, ci] = Locate(v, pos);
  Paragraph& p = *v.paras[pi];
  if (ci == static_cast<int>(p.cells.size())) {
    if (isBreak) *isBreak = true;
    static thread_local Cell br;
    br = {kBreak, p.breakFmt, 0};
    return &br;
  }
  if (isBreak) *isBreak = false;
  return &p.cells[static_cast<size_t>(ci)];
}

// The display line of a position and its paragraph.
struct LineAt {
  size_t para = 0;
  int line = 0;   // in the paragraph
  int global = 0;
};

LineAt LineOf(View& v, int pos) {
  Index(v);
  pos = std::clamp(pos, 0, Length(v));
  auto [pi, ci] = Locate(v, pos);
  const Paragraph& p = *v.paras[pi];
  int l = 0;
  for (size_t i = 1; i < p.lines.size(); ++i)
    if (p.lines[i].start <= ci) l = static_cast<int>(i);
  return {pi, l, v.firstLine[pi] + l};
}

void Notify(View& v, uint32_t code, NmHdr& hdr) {
  hdr.hwndFrom = v.hwnd;
  hdr.idFrom = static_cast<uintptr_t>(GetWindowLong(v.hwnd, GWL_ID));
  hdr.code = code;
  (void)NotifyParent(v.hwnd, reinterpret_cast<intptr_t>(&hdr));
}

void RequestResize(View& v) {
  if (!(v.eventMask & ENM_REQUESTRESIZE)) return;
  Index(v);
  ReqResize r;
  r.rc = {0, 0, GetClientRect(v.hwnd).Width(), v.contentHeight};
  Notify(v, EN_REQUESTRESIZE, r.nmhdr);
}

// The top of the first line at or below y (content coordinates); the
// content's height when no line starts there.
int LineTopFrom(View& v, int y) {
  auto it = std::upper_bound(v.tops.begin(), v.tops.end(), y);
  for (size_t pi = it == v.tops.begin() ? 0 : static_cast<size_t>(it - v.tops.begin()) - 1; pi < v.paras.size();
       ++pi)
    for (const Line& l : v.paras[pi]->lines)
      if (v.tops[pi] + l.top >= y) return v.tops[pi] + l.top;
  return v.contentHeight;
}

// The view scrolled to its end shows its top line whole: the end is the
// top of a line, with room below the last one if need be.
int MaxScroll(View& v) {
  Index(v);
  const int end = v.contentHeight - GetClientRect(v.hwnd).Height();
  return end <= 0 ? 0 : LineTopFrom(v, end);
}

void ScheduleAnimation(View& v);

void SetScroll(View& v, int y) {
  y = std::clamp(y, 0, MaxScroll(v));
  if (y == v.scrollY) return;
  v.scrollY = y;
  InvalidateRect(v.hwnd, nullptr, false);
  ScheduleAnimation(v);
}

// The caret's rectangle in client coordinates.
Rect CaretRect(View& v) {
  Index(v);
  auto [pi, ci] = Locate(v, v.active);
  Paragraph& p = *v.paras[pi];
  int top = v.tops[pi] - v.scrollY;
  if (!p.layout) return {0, top, 1, top + 16};
  PangoRectangle strong;
  pango_layout_get_cursor_pos(p.layout, p.utf8At[static_cast<size_t>(ci)], &strong, nullptr);
  int x = kMargin + PANGO_PIXELS(strong.x);
  int y = PANGO_PIXELS(strong.y);
  int h = std::max(PANGO_PIXELS(strong.height), 1);
  return {x, top + y, x + 1, top + y + h};
}

void ScrollToCaret(View& v) {
  Rect c = CaretRect(v);
  int h = GetClientRect(v.hwnd).Height();
  if (c.top < 0) SetScroll(v, v.scrollY + c.top);
  else if (c.bottom > h) SetScroll(v, LineTopFrom(v, v.scrollY + c.bottom - h));  // a whole top line
}

void ResetCaretBlink(View& v) {
  if (GetFocus() != v.hwnd) return;
  v.caretOn = true;
  SetTimer(v.hwnd, kCaretTimer, kCaretBlinkMs);
}

// A new selection; on a change the insertion format becomes the format of
// the character before the caret.
void Select(View& v, int anchor, int active) {
  int len = Length(v);
  anchor = std::clamp(anchor, 0, len);
  active = std::clamp(active, 0, len);
  if (anchor == v.anchor && active == v.active) return;
  int oldMin = std::min(v.anchor, v.active), oldMax = std::max(v.anchor, v.active);
  v.anchor = anchor;
  v.active = active;
  int from = std::min(anchor, active), to = std::max(anchor, active);
  if (const Cell* c = CellAt(v, from > 0 ? from - 1 : 0)) v.insertFmt = c->fmt;
  else v.insertFmt = v.defaultFmt;
  InvalidateRect(v.hwnd, nullptr, false);
  ResetCaretBlink(v);
  if ((from != oldMin || to != oldMax) && (v.eventMask & ENM_SELCHANGE)) {
    SelChange s;
    s.chrg = {from, to};
    s.seltyp = from == to ? SEL_EMPTY : SEL_TEXT;
    if (to - from == 1)
      if (const Cell* c = CellAt(v, from); c && c->obj) s.seltyp = SEL_OBJECT;
    if (to - from > 1) s.seltyp = SEL_TEXT | SEL_MULTICHAR;
    Notify(v, EN_SELCHANGE, s.nmhdr);
  }
}

void Changed(View& v) {
  v.indexDirty = v.positionsDirty = true;
  InvalidateRect(v.hwnd, nullptr, false);
  RequestResize(v);
  ScheduleAnimation(v);
}

// Removes [from, to).
void Erase(View& v, int from, int to) {
  if (from >= to) return;
  auto [pa, ca] = Locate(v, from);
  auto [pb, cb] = Locate(v, to);
  auto drop = [&](const Cell& c) {
    v.units -= static_cast<size_t>(Units(c));
    if (c.obj) v.objects.erase(c.obj);
  };
  if (ca == 0 && cb == 0 && pa < pb) {
    // Whole paragraphs with their breaks (the trimming of a message view):
    // what follows keeps its layout.
    v.units -= pb - pa;
    for (size_t q = pa; q < pb; ++q)
      for (const Cell& c : v.paras[q]->cells) drop(c);
    v.paras.erase(v.paras.begin() + static_cast<long>(pa), v.paras.begin() + static_cast<long>(pb));
    v.indexDirty = v.positionsDirty = true;
    return;
  }
  Paragraph& a = *v.paras[pa];
  if (pa == pb) {
    for (int i = ca; i < cb; ++i) drop(a.cells[static_cast<size_t>(i)]);
    a.cells.erase(a.cells.begin() + ca, a.cells.begin() + cb);
  } else {
    for (size_t i = static_cast<size_t>(ca); i < a.cells.size(); ++i) drop(a.cells[i]);
    v.units -= pb - pa;  // the breaks
    for (size_t q = pa + 1; q < pb; ++q)
      for (const Cell& c : v.paras[q]->cells) drop(c);
    Paragraph& b = *v.paras[pb];
    for (int i = 0; i < cb; ++i) drop(b.cells[static_cast<size_t>(i)]);
    a.cells.resize(static_cast<size_t>(ca));
    a.cells.insert(a.cells.end(), b.cells.begin() + cb, b.cells.end());
    a.breakFmt = b.breakFmt;
    v.paras.erase(v.paras.begin() + static_cast<long>(pa) + 1, v.paras.begin() + static_cast<long>(pb) + 1);
  }
  a.dirty = true;
  v.indexDirty = v.positionsDirty = true;
}

// Puts cells (breaks among them) at pos; the number of positions added,
// cut at a character boundary to what the bound leaves.
int Insert(View& v, int pos, std::vector<Cell> cells) {
  size_t room = v.limit > v.units ? v.limit - v.units : 0;
  size_t used = 0, keep = 0;
  while (keep < cells.size() && used + static_cast<size_t>(Units(cells[keep])) <= room)
    used += static_cast<size_t>(Units(cells[keep++]));
  for (size_t i = keep; i < cells.size(); ++i)
    if (cells[i].obj) v.objects.erase(cells[i].obj);
  cells.resize(keep);
  if (cells.empty()) return 0;
  v.units += used;
  auto [pi, ci] = Locate(v, pos);
  Paragraph* p = v.paras[pi].get();
  std::vector<Cell> tail(p->cells.begin() + ci, p->cells.end());
  uint16_t tailBreak = p->breakFmt;
  p->cells.resize(static_cast<size_t>(ci));
  p->dirty = true;
  size_t at = pi;
  for (const Cell& c : cells) {
    if (c.obj == 0 && c.code == kBreak) {
      p->breakFmt = c.fmt;
      auto next = std::make_unique<Paragraph>();
      p = next.get();
      v.paras.insert(v.paras.begin() + static_cast<long>(++at), std::move(next));
    } else {
      p->cells.push_back(c);
    }
  }
  p->cells.insert(p->cells.end(), tail.begin(), tail.end());
  p->breakFmt = tailBreak;
  p->dirty = true;
  v.indexDirty = v.positionsDirty = true;
  return static_cast<int>(cells.size());
}

// Replaces the selection; the caret goes after what came in.
void ReplaceSelection(View& v, std::vector<Cell> cells) {
  int from = std::min(v.anchor, v.active), to = std::max(v.anchor, v.active);
  Erase(v, from, to);
  int n = Insert(v, from, std::move(cells));
  Select(v, from + n, from + n);
  Changed(v);
}

std::string TextOf(View& v, int from, int to, const char* brk) {
  std::string out;
  from = std::clamp(from, 0, Length(v));
  to = std::clamp(to, from, Length(v));
  if (from == to) return out;
  auto [pi, ci] = Locate(v, from);
  int pos = from;
  while (pos < to) {
    Paragraph& p = *v.paras[pi];
    if (ci == static_cast<int>(p.cells.size())) {
      out += brk;
      ++pi;
      ci = 0;
    } else {
      const Cell& c = p.cells[static_cast<size_t>(ci++)];
      if (c.obj) out.push_back('?');
      else if (c.code > 0xFF) {
        out.push_back(static_cast<char>(c.code >> 8));
        out.push_back(static_cast<char>(c.code & 0xFF));
      } else {
        out.push_back(static_cast<char>(c.code));
      }
    }
    ++pos;
  }
  return out;
}

Format FromCharFormat(const Format& base, const CharFormat2& cf) {
  Format f = base;
  if (cf.dwMask & CFM_BOLD) f.bold = cf.dwEffects & CFE_BOLD;
  if (cf.dwMask & CFM_ITALIC) f.italic = cf.dwEffects & CFE_ITALIC;
  if (cf.dwMask & CFM_UNDERLINE) f.underline = cf.dwEffects & CFE_UNDERLINE;
  if (cf.dwMask & CFM_SIZE) f.twips = std::clamp(cf.yHeight, 20, 1440 * 4);
  if (cf.dwMask & CFM_COLOR) f.color = (cf.dwEffects & CFE_AUTOCOLOR) ? 0 : (cf.crTextColor & 0xFFFFFF);
  if (cf.dwMask & CFM_FACE) f.face.assign(cf.szFaceName, strnlen(cf.szFaceName, sizeof cf.szFaceName));
  return f;
}

bool SetCharFormat(View& v, uintptr_t scope, const CharFormat2* cf) {
  if (!cf || cf->cbSize != sizeof(CharFormat2)) return false;
  auto apply = [&](uint16_t fmt) { return Intern(v, FromCharFormat(v.formats[fmt], *cf)); };
  if (scope & SCF_ALL) {
    for (auto& p : v.paras) {
      for (Cell& c : p->cells) c.fmt = apply(c.fmt);
      p->breakFmt = apply(p->breakFmt);
      p->dirty = true;
    }
    v.insertFmt = apply(v.insertFmt);
    v.defaultFmt = apply(v.defaultFmt);
  } else if (scope & SCF_SELECTION) {
    int from = std::min(v.anchor, v.active), to = std::max(v.anchor, v.active);
    if (from == to) {
      v.insertFmt = apply(v.insertFmt);
      return true;
    }
    auto [pi, ci] = Locate(v, from);
    for (int pos = from; pos < to; ++pos) {
      Paragraph& p = *v.paras[pi];
      p.dirty = true;
      if (ci == static_cast<int>(p.cells.size())) {
        p.breakFmt = apply(p.breakFmt);
        ++pi;
        ci = 0;
      } else {
        Cell& c = p.cells[static_cast<size_t>(ci++)];
        c.fmt = apply(c.fmt);
      }
    }
    v.insertFmt = apply(v.insertFmt);
  } else {
    v.defaultFmt = apply(v.defaultFmt);
    if (Length(v) == 0) v.insertFmt = v.defaultFmt;
    return true;
  }
  Changed(v);
  return true;
}

void GetCharFormat(View& v, uintptr_t scope, CharFormat2* cf) {
  if (!cf || cf->cbSize != sizeof(CharFormat2)) return;
  uint16_t fmt = v.defaultFmt;
  bool link = false;
  if (scope & SCF_SELECTION) {
    int from = std::min(v.anchor, v.active), to = std::max(v.anchor, v.active);
    const Cell* c = from < to ? CellAt(v, from) : nullptr;
    fmt = c ? c->fmt : v.insertFmt;
    if (c && v.autoUrl) {
      Index(v);
      auto [pi, ci] = Locate(v, from);
      for (const CharRange& l : v.paras[pi]->links) link = link || (ci >= l.cpMin && ci < l.cpMax);
    }
  }
  const Format& f = v.formats[fmt];
  *cf = CharFormat2{};
  cf->dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_LINK;
  cf->dwEffects = (f.bold ? CFE_BOLD : 0) | (f.italic ? CFE_ITALIC : 0) | (f.underline ? CFE_UNDERLINE : 0) |
                  (link ? CFE_LINK : 0);
  cf->yHeight = f.twips;
  cf->crTextColor = f.color;
  std::memcpy(cf->szFaceName, f.face.data(), std::min(f.face.size(), sizeof cf->szFaceName - 1));
}

// The position under a client point.
int PositionAt(View& v, Point pt) {
  Index(v);
  int y = pt.y + v.scrollY;
  auto it = std::upper_bound(v.tops.begin(), v.tops.end(), y);
  size_t pi = it == v.tops.begin() ? 0 : static_cast<size_t>(it - v.tops.begin()) - 1;
  Paragraph& p = *v.paras[pi];
  if (!p.layout) return v.starts[pi];
  int index = 0, trailing = 0;
  int ly = std::clamp(y - v.tops[pi], 0, std::max(p.height - 1, 0));
  pango_layout_xy_to_index(p.layout, (pt.x - kMargin) * PANGO_SCALE, ly * PANGO_SCALE, &index, &trailing);
  auto at = std::upper_bound(p.utf8At.begin(), p.utf8At.end(), index);
  int ci = static_cast<int>(at - p.utf8At.begin()) - 1;
  ci = std::clamp(ci + (trailing > 0 ? 1 : 0), 0, static_cast<int>(p.cells.size()));
  return v.starts[pi] + ci;
}

// The link under a client point: its range in positions.
bool LinkAt(View& v, Point pt, CharRange& range) {
  if (!v.autoUrl) return false;
  Index(v);
  int y = pt.y + v.scrollY;
  if (y < 0 || y >= v.contentHeight) return false;
  auto it = std::upper_bound(v.tops.begin(), v.tops.end(), y);
  size_t pi = static_cast<size_t>(it - v.tops.begin()) - 1;
  Paragraph& p = *v.paras[pi];
  if (p.links.empty() || !p.layout) return false;
  int index = 0, trailing = 0;
  if (!pango_layout_xy_to_index(p.layout, (pt.x - kMargin) * PANGO_SCALE, (y - v.tops[pi]) * PANGO_SCALE, &index,
                                &trailing))
    return false;  // outside the text of the line
  auto at = std::upper_bound(p.utf8At.begin(), p.utf8At.end(), index);
  int ci = static_cast<int>(at - p.utf8At.begin()) - 1;
  for (const CharRange& l : p.links)
    if (ci >= l.cpMin && ci < l.cpMax) {
      range = {v.starts[pi] + l.cpMin, v.starts[pi] + l.cpMax};
      return true;
    }
  return false;
}

// Objects in view with their client rectangles.
template <typename F>
void ForObjectsInView(View& v, const Rect& clip, F&& f) {
  Index(v);
  int y0 = clip.top + v.scrollY, y1 = clip.bottom + v.scrollY;
  auto it = std::upper_bound(v.tops.begin(), v.tops.end(), y0);
  size_t pi = it == v.tops.begin() ? 0 : static_cast<size_t>(it - v.tops.begin()) - 1;
  for (; pi < v.paras.size() && v.tops[pi] < y1; ++pi) {
    Paragraph& p = *v.paras[pi];
    if (!p.layout) continue;
    size_t line = 0;
    for (size_t ci = 0; ci < p.cells.size(); ++ci) {
      if (!p.cells[ci].obj) continue;
      auto o = v.objects.find(p.cells[ci].obj);
      if (o == v.objects.end()) continue;
      while (line + 1 < p.lines.size() && p.lines[line + 1].start <= static_cast<int>(ci)) ++line;
      PangoRectangle pos;
      pango_layout_index_to_pos(p.layout, p.utf8At[ci], &pos);
      Size e = o->second.extent;
      int below = std::min(DescentOf(v, p.cells[ci].fmt, pango_layout_get_context(p.layout)), e.height);
      int x = kMargin + PANGO_PIXELS(pos.x);
      int y = v.tops[pi] - v.scrollY + p.lines[line].baseline + below - e.height;
      Rect r{x, y, x + e.width, y + e.height};
      if (r.bottom > clip.top && r.top < clip.bottom) f(o->second, r);
    }
  }
}

void ScheduleAnimation(View& v) {
  if (v.objects.empty()) {
    KillTimer(v.hwnd, kAnimationTimer);
    return;
  }
  Rect client = GetClientRect(v.hwnd);
  uint32_t now = TickCount();
  int32_t soonest = -1;
  ForObjectsInView(v, client, [&](Object& o, const Rect&) {
    uint32_t due = o.object->NextDue();
    if (!due) return;
    int32_t wait = std::max<int32_t>(static_cast<int32_t>(due - now), 1);
    if (soonest < 0 || wait < soonest) soonest = wait;
  });
  if (soonest < 0) KillTimer(v.hwnd, kAnimationTimer);
  else SetTimer(v.hwnd, kAnimationTimer, static_cast<uint32_t>(soonest));
}

void Animate(View& v) {
  uint32_t now = TickCount();
  ForObjectsInView(v, GetClientRect(v.hwnd), [&](Object& o, const Rect& r) {
    if (o.object->Advance(now)) InvalidateRect(v.hwnd, &r, false);
  });
  ScheduleAnimation(v);
}

// The band of the cells [a, b) of a paragraph, and of its break.
void SelectionPath(cairo_t* cr, Paragraph& p, int a, int b, bool withBreak) {
  cairo_new_path(cr);
  for (size_t l = 0; l < p.lines.size(); ++l) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(p.layout, static_cast<int>(l));
    int* ranges = nullptr;
    int n = 0;
    pango_layout_line_get_x_ranges(line, p.utf8At[static_cast<size_t>(a)], p.utf8At[static_cast<size_t>(b)], &ranges,
                                   &n);
    for (int k = 0; k < n; ++k) {
      int x = PANGO_PIXELS(ranges[2 * k]), w = PANGO_PIXELS(ranges[2 * k + 1]) - x;
      if (w > 0) cairo_rectangle(cr, x, p.lines[l].top, w, p.lines[l].height);
    }
    g_free(ranges);
  }
  if (withBreak && !p.lines.empty()) {
    PangoRectangle pos;
    pango_layout_index_to_pos(p.layout, p.utf8At.back(), &pos);
    const Line& last = p.lines.back();
    cairo_rectangle(cr, PANGO_PIXELS(pos.x), last.top, 4, last.height);
  }
}

void Paint(View& v) {
  PaintStruct ps;
  Canvas* canvas = BeginPaint(v.hwnd, ps);
  if (!canvas) {
    EndPaint(v.hwnd, ps);
    return;
  }
  Index(v);
  v.lastPaint = ps.rcPaint;
  Rect client = GetClientRect(v.hwnd);
  canvas->brush = {v.background, BrushStyle::Solid};
  canvas->FillRect(ps.rcPaint);
  bool focused = GetFocus() == v.hwnd;
  int selFrom = std::min(v.anchor, v.active), selTo = std::max(v.anchor, v.active);
  bool showSel = selFrom < selTo && !v.hideSelection && (focused || v.showUnfocused);
  {
    CairoOn on(*ps.surface);
    Rect clip = ps.rcPaint.Offset(ps.origin.x, ps.origin.y);
    cairo_t* cr = on.Context(clip);
    int y0 = ps.rcPaint.top + v.scrollY, y1 = ps.rcPaint.bottom + v.scrollY;
    auto it = std::upper_bound(v.tops.begin(), v.tops.end(), y0);
    size_t pi = it == v.tops.begin() ? 0 : static_cast<size_t>(it - v.tops.begin()) - 1;
    for (; pi < v.paras.size() && v.tops[pi] < y1; ++pi) {
      Paragraph& p = *v.paras[pi];
      if (!p.layout) continue;
      double ox = ps.origin.x + kMargin, oy = ps.origin.y + v.tops[pi] - v.scrollY;
      int pStart = v.starts[pi], pEnd = pStart + static_cast<int>(p.cells.size()) + 1;
      bool sel = showSel && selFrom < pEnd && selTo > pStart;
      int a = std::clamp(selFrom - pStart, 0, static_cast<int>(p.cells.size()));
      int b = std::clamp(selTo - pStart, 0, static_cast<int>(p.cells.size()));
      bool selBreak = selTo > pStart + static_cast<int>(p.cells.size());
      if (sel) {
        cairo_save(cr);
        cairo_translate(cr, ox, oy);
        SelectionPath(cr, p, a, b, selBreak);
        cairo_set_source_rgb(cr, (kHighlight & 0xFF) / 255.0, ((kHighlight >> 8) & 0xFF) / 255.0,
                             ((kHighlight >> 16) & 0xFF) / 255.0);
        cairo_fill(cr);
        cairo_restore(cr);
      }
      cairo_move_to(cr, ox, oy);
      pango_cairo_show_layout(cr, p.layout);
      if (sel) {
        // The selected text white on the band.
        cairo_save(cr);
        cairo_translate(cr, ox, oy);
        SelectionPath(cr, p, a, b, false);
        cairo_clip(cr);
        cairo_move_to(cr, 0, 0);
        pango_cairo_layout_path(cr, p.layout);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        cairo_restore(cr);
      }
    }
  }
  canvas->SetClip(ps.rcPaint);
  ForObjectsInView(v, ps.rcPaint, [&](Object& o, const Rect& r) { o.object->Paint(*canvas, r.left, r.top); });
  if (focused && v.caretOn && selFrom == selTo) {
    Rect c = CaretRect(v);
    canvas->brush = {0x000000, BrushStyle::Solid};
    canvas->FillRect(c);
  }
  if (v.style & WS_VSCROLL) {
    Rect bar{client.right - kScrollBarWidth, 0, client.right, client.bottom};
    canvas->brush = {0xF0F0F0, BrushStyle::Solid};
    canvas->FillRect(bar);
    int h = client.Height();
    if (v.contentHeight > h && h > 0) {
      int thumb = std::max(h * h / v.contentHeight, 12);
      int top = MaxScroll(v) ? (h - thumb) * v.scrollY / MaxScroll(v) : 0;
      canvas->brush = {0xC0C0C0, BrushStyle::Solid};
      canvas->FillRect({bar.left + 2, top, bar.right - 2, top + thumb});
    }
  }
  EndPaint(v.hwnd, ps);
}

// Typing, keys and the mouse.
bool Editable(const View& v) { return !v.readOnly; }

void TypeCells(View& v, std::vector<Cell> cells) {
  if (!Editable(v)) return;
  ReplaceSelection(v, std::move(cells));
  ScrollToCaret(v);
}

void MoveCaret(View& v, int to, bool keepColumn = false) {
  if (!keepColumn) v.wantedX = -1;
  if (v.shift) Select(v, v.anchor, to);
  else Select(v, to, to);
  ScrollToCaret(v);
}

int VerticalTarget(View& v, int direction) {
  Rect c = CaretRect(v);
  if (v.wantedX < 0) v.wantedX = c.left;
  LineAt at = LineOf(v, v.active);
  int target = at.global + direction;
  if (target < 0) return 0;
  if (target >= v.lineCount) return Length(v);
  int y = direction < 0 ? c.top - 1 : c.bottom;
  return PositionAt(v, {v.wantedX, y});
}

void Copy(View& v) {
  int from = std::min(v.anchor, v.active), to = std::max(v.anchor, v.active);
  if (from < to) SetClipboardText(TextOf(v, from, to, "\r\n"));
}

void KeyDown(View& v, uint32_t key) {
  if (key == VK_SHIFT) v.shift = true;
  if (key == VK_CONTROL) v.ctrl = true;
  int from = std::min(v.anchor, v.active), to = std::max(v.anchor, v.active);
  switch (key) {
    case VK_LEFT:
      if (!v.shift && from < to) MoveCaret(v, from);
      else MoveCaret(v, v.active - 1);
      break;
    case VK_RIGHT:
      if (!v.shift && from < to) MoveCaret(v, to);
      else MoveCaret(v, v.active + 1);
      break;
    case VK_UP: MoveCaret(v, VerticalTarget(v, -1), true); break;
    case VK_DOWN: MoveCaret(v, VerticalTarget(v, 1), true); break;
    case VK_HOME: {
      LineAt at = LineOf(v, v.active);
      MoveCaret(v, v.starts[at.para] + v.paras[at.para]->lines[static_cast<size_t>(at.line)].start);
      break;
    }
    case VK_END: {
      LineAt at = LineOf(v, v.active);
      Paragraph& p = *v.paras[at.para];
      int end = static_cast<size_t>(at.line) + 1 < p.lines.size()
                    ? p.lines[static_cast<size_t>(at.line) + 1].start
                    : static_cast<int>(p.cells.size());
      // A wrapped line ends before its last blank, as the caret would
      // otherwise stand on the next line.
      if (static_cast<size_t>(at.line) + 1 < p.lines.size() && end > 0) --end;
      MoveCaret(v, v.starts[at.para] + end);
      break;
    }
    case VK_BACK:
      if (!Editable(v)) break;
      if (from == to && from > 0) Select(v, from - 1, from);
      if (std::min(v.anchor, v.active) < std::max(v.anchor, v.active)) TypeCells(v, {});
      break;
    case VK_DELETE:
      if (!Editable(v)) break;
      if (from == to && to < Length(v)) Select(v, to + 1, to);
      if (std::min(v.anchor, v.active) < std::max(v.anchor, v.active)) TypeCells(v, {});
      break;
    case VK_RETURN:
      if ((v.style & ES_WANTRETURN) && (v.style & ES_MULTILINE)) TypeCells(v, {{kBreak, v.insertFmt, 0}});
      break;
    case 'A':
      if (v.ctrl) {
        v.wantedX = -1;
        Select(v, 0, Length(v));
      }
      break;
    case 'C':
      if (v.ctrl) Copy(v);
      break;
    case 'X':
      if (v.ctrl && Editable(v)) {
        Copy(v);
        TypeCells(v, {});
      }
      break;
    case 'V':
      if (v.ctrl) TypeCells(v, CellsOf(GetClipboardText(), v.insertFmt));
      break;
  }
}

void Char(View& v, uintptr_t code) {
  if (v.ctrl || code < 0x20 || code == 0x7F) return;
  if (code > 0xFF) {
    unsigned char lead = static_cast<unsigned char>(code >> 8), trail = static_cast<unsigned char>(code & 0xFF);
    if (!IsGbkLead(lead) || code > 0xFFFF) return;
    TypeCells(v, {{static_cast<uint16_t>(lead << 8 | trail), v.insertFmt, 0}});
  } else if (code < 0x80) {
    TypeCells(v, {{static_cast<uint16_t>(code), v.insertFmt, 0}});
  }
}

void Mouse(View& v, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  Point pt = ParamPoint(lParam);
  Rect client = GetClientRect(v.hwnd);
  bool onBar = (v.style & WS_VSCROLL) && pt.x >= client.right - kScrollBarWidth;
  switch (msg) {
    case WM_LBUTTONDOWN:
      SetFocus(v.hwnd);
      if (onBar) {
        int h = client.Height();
        int thumbTop = MaxScroll(v) ? (h - std::max(h * h / std::max(v.contentHeight, 1), 12)) * v.scrollY / MaxScroll(v) : 0;
        SetScroll(v, v.scrollY + (pt.y < thumbTop ? -h : h));
        break;
      }
      {
        int pos = PositionAt(v, pt);
        v.wantedX = -1;
        if (v.shift) Select(v, v.anchor, pos);
        else Select(v, pos, pos);
        v.dragging = true;
        SetCapture(v.hwnd);
      }
      break;
    case WM_MOUSEMOVE:
      if (v.dragging && (wParam & MK_LBUTTON)) {
        Select(v, v.anchor, PositionAt(v, pt));
        ScrollToCaret(v);
      }
      break;
    case WM_LBUTTONUP:
      if (v.dragging) {
        v.dragging = false;
        if (GetCapture() == v.hwnd) ReleaseCapture();
      }
      break;
    case WM_MOUSEWHEEL: {
      int delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
      SetScroll(v, v.scrollY - delta * kWheelStep / 120);
      break;
    }
  }
}

bool KeyMessage(uint32_t m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR; }
bool MouseMessage(uint32_t m) {
  return m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_MOUSEMOVE || m == WM_RBUTTONDOWN ||
         m == WM_RBUTTONUP || m == WM_MOUSEWHEEL;
}

// Input as the parent lets it through: EN_MSGFILTER may rewrite it or
// swallow it, EN_LINK sees the mouse over a link.
void Input(View& v, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if ((KeyMessage(msg) && (v.eventMask & ENM_KEYEVENTS)) || (MouseMessage(msg) && (v.eventMask & ENM_MOUSEEVENTS))) {
    MsgFilter f;
    f.msg = msg;
    f.wParam = wParam;
    f.lParam = lParam;
    f.nmhdr.hwndFrom = v.hwnd;
    f.nmhdr.idFrom = static_cast<uintptr_t>(GetWindowLong(v.hwnd, GWL_ID));
    f.nmhdr.code = EN_MSGFILTER;
    if (NotifyParent(v.hwnd, reinterpret_cast<intptr_t>(&f)) != 0) return;
    msg = f.msg;
    wParam = f.wParam;
    lParam = f.lParam;
    if (KeyMessage(msg) && wParam == 0) return;
  }
  if (MouseMessage(msg) && msg != WM_MOUSEWHEEL && (v.eventMask & ENM_LINK) && !v.dragging) {
    EnLink l;
    if (LinkAt(v, ParamPoint(lParam), l.chrg)) {
      l.msg = msg;
      l.wParam = wParam;
      l.lParam = lParam;
      l.nmhdr.hwndFrom = v.hwnd;
      l.nmhdr.idFrom = static_cast<uintptr_t>(GetWindowLong(v.hwnd, GWL_ID));
      l.nmhdr.code = EN_LINK;
      if (NotifyParent(v.hwnd, reinterpret_cast<intptr_t>(&l)) != 0) return;
    }
  }
  switch (msg) {
    case WM_KEYDOWN: KeyDown(v, static_cast<uint32_t>(wParam)); break;
    case WM_KEYUP:
      if (wParam == VK_SHIFT) v.shift = false;
      if (wParam == VK_CONTROL) v.ctrl = false;
      break;
    case WM_CHAR: Char(v, wParam); break;
    default: Mouse(v, msg, wParam, lParam); break;
  }
}

void SetSelectionRange(View& v, int cpMin, int cpMax) {
  int len = Length(v);
  v.wantedX = -1;
  if (cpMin == -1) {
    Select(v, len, len);  // the caret at the end
  } else if (cpMin == 0 && cpMax == -1) {
    Select(v, 0, len);
  } else {
    if (cpMax < 0) cpMax = len;
    Select(v, cpMin, cpMax);
  }
}

intptr_t Procedure(WndHandle h, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WM_CREATE) {
    auto v = std::make_unique<View>();
    v->hwnd = h;
    v->style = static_cast<uint32_t>(GetWindowLong(h, GWL_STYLE));
    v->readOnly = (v->style & ES_READONLY) != 0;
    v->showUnfocused = (v->style & ES_NOHIDESEL) != 0;
    v->paras.push_back(std::make_unique<Paragraph>());
    std::lock_guard<std::mutex> g(g_mutex);
    g_views[h] = std::move(v);
    return 0;
  }
  View* vp = Get(h);
  if (!vp) return DefWindowProc(h, msg, wParam, lParam);
  View& v = *vp;
  switch (msg) {
    case WM_DESTROY: {
      KillTimer(h, kCaretTimer);
      KillTimer(h, kAnimationTimer);
      std::unique_ptr<View> gone;
      {
        std::lock_guard<std::mutex> g(g_mutex);
        auto it = g_views.find(h);
        gone = std::move(it->second);
        g_views.erase(it);
      }
      return 0;
    }
    case WM_PAINT: Paint(v); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      // A new width wraps the text anew: its height goes to the parent.
      v.indexDirty = v.positionsDirty = true;
      SetScroll(v, v.scrollY);
      InvalidateRect(h, nullptr, false);
      RequestResize(v);
      ScheduleAnimation(v);
      return 0;
    case WM_SETFOCUS:
      ResetCaretBlink(v);
      InvalidateRect(h, nullptr, false);
      return 0;
    case WM_KILLFOCUS:
      KillTimer(h, kCaretTimer);
      v.caretOn = false;
      v.shift = v.ctrl = false;
      InvalidateRect(h, nullptr, false);
      return 0;
    case kMsgTimer:
      if (wParam == kCaretTimer) {
        v.caretOn = !v.caretOn;
        Rect c = CaretRect(v);
        InvalidateRect(h, &c, false);
      } else if (wParam == kAnimationTimer) {
        Animate(v);
      }
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
      Input(v, msg, wParam, lParam);
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      Erase(v, 0, Length(v));
      v.anchor = v.active = 0;
      v.insertFmt = v.defaultFmt;
      Insert(v, 0, CellsOf(text ? text : "", v.defaultFmt));
      v.scrollY = 0;
      Changed(v);
      return 1;
    }
    case WM_GETTEXTLENGTH: return static_cast<intptr_t>(TextOf(v, 0, Length(v), "\r\n").size());
    case WM_GETTEXT:
    case EM_GETSELTEXT: {
      // wParam: the buffer's size with its terminator; 0 asks the length.
      int from = msg == WM_GETTEXT ? 0 : std::min(v.anchor, v.active);
      int to = msg == WM_GETTEXT ? Length(v) : std::max(v.anchor, v.active);
      std::string t = TextOf(v, from, to, msg == WM_GETTEXT ? "\r\n" : "\r");
      char* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return static_cast<intptr_t>(t.size());
      size_t n = GbkCutLength(t, wParam - 1);
      std::memcpy(out, t.data(), n);
      out[n] = '\0';
      return static_cast<intptr_t>(n);
    }
    case EM_REPLACESEL: {
      const char* text = reinterpret_cast<const char*>(lParam);
      if (text) ReplaceSelection(v, CellsOf(text, v.insertFmt));
      return 0;
    }
    case EM_EXSETSEL: {
      if (const auto* r = reinterpret_cast<const CharRange*>(lParam)) SetSelectionRange(v, r->cpMin, r->cpMax);
      return std::max(v.anchor, v.active);
    }
    case EM_SETSEL:
      SetSelectionRange(v, static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam));
      return 1;
    case EM_EXGETSEL:
      if (auto* r = reinterpret_cast<CharRange*>(lParam)) *r = {std::min(v.anchor, v.active), std::max(v.anchor, v.active)};
      return 0;
    case EM_GETSEL: {
      int from = std::min(v.anchor, v.active), to = std::max(v.anchor, v.active);
      if (auto* s = reinterpret_cast<uint32_t*>(wParam)) *s = static_cast<uint32_t>(from);
      if (auto* e = reinterpret_cast<uint32_t*>(lParam)) *e = static_cast<uint32_t>(to);
      return static_cast<intptr_t>(std::min(from, 0xFFFF) | (std::min(to, 0xFFFF) << 16));
    }
    case EM_SETCHARFORMAT: return SetCharFormat(v, wParam, reinterpret_cast<const CharFormat2*>(lParam)) ? 1 : 0;
    case EM_GETCHARFORMAT:
      GetCharFormat(v, wParam, reinterpret_cast<CharFormat2*>(lParam));
      return 0;
    case EM_GETLINECOUNT: Index(v); return v.lineCount;
    case EM_LINEINDEX: {
      Index(v);
      int line = static_cast<int>(static_cast<intptr_t>(wParam));
      if (line < 0) line = LineOf(v, v.active).global;
      if (line >= v.lineCount) return -1;
      auto it = std::upper_bound(v.firstLine.begin(), v.firstLine.end(), line);
      size_t pi = static_cast<size_t>(it - v.firstLine.begin()) - 1;
      const Paragraph& p = *v.paras[pi];
      size_t l = static_cast<size_t>(line - v.firstLine[pi]);
      return v.starts[pi] + (l < p.lines.size() ? p.lines[l].start : 0);
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
      intptr_t pos = msg == EM_LINEFROMCHAR ? static_cast<intptr_t>(wParam) : lParam;
      if (pos < 0) pos = std::min(v.anchor, v.active);
      return LineOf(v, static_cast<int>(std::min<intptr_t>(pos, Length(v)))).global;
    }
    case EM_LINELENGTH: {
      intptr_t pos = static_cast<intptr_t>(wParam);
      if (pos < 0) pos = std::min(v.anchor, v.active);
      LineAt at = LineOf(v, static_cast<int>(std::min<intptr_t>(pos, Length(v))));
      const Paragraph& p = *v.paras[at.para];
      size_t l = static_cast<size_t>(at.line);
      int start = l < p.lines.size() ? p.lines[l].start : 0;
      int end = l + 1 < p.lines.size() ? p.lines[l + 1].start : static_cast<int>(p.cells.size());
      return end - start;
    }
    case EM_POSFROMCHAR: {
      // wParam: where the top-left of the character goes.
      auto* out = reinterpret_cast<Point*>(wParam);
      if (!out || lParam < 0 || lParam > Length(v)) return 0;
      Index(v);
      auto [pi, ci] = Locate(v, static_cast<int>(lParam));
      Paragraph& p = *v.paras[pi];
      PangoRectangle r{0, 0, 0, 0};
      if (p.layout) pango_layout_index_to_pos(p.layout, p.utf8At[static_cast<size_t>(ci)], &r);
      *out = {kMargin + PANGO_PIXELS(r.x), v.tops[pi] - v.scrollY + PANGO_PIXELS(r.y)};
      return 0;
    }
    case EM_CHARFROMPOS:
      if (const auto* pt = reinterpret_cast<const Point*>(lParam)) return PositionAt(v, *pt);
      return 0;
    case EM_GETSCROLLPOS:
      if (auto* p = reinterpret_cast<Point*>(lParam)) *p = {0, v.scrollY};
      return 1;
    case EM_SETSCROLLPOS:
      if (const auto* p = reinterpret_cast<const Point*>(lParam)) SetScroll(v, p->y);
      return 1;
    case WM_VSCROLL: {
      int page = GetClientRect(h).Height();
      switch (wParam & 0xFFFF) {
        case SB_LINEUP: SetScroll(v, v.scrollY - kLineStep); break;
        case SB_LINEDOWN: SetScroll(v, v.scrollY + kLineStep); break;
        case SB_PAGEUP: SetScroll(v, v.scrollY - page); break;
        case SB_PAGEDOWN: SetScroll(v, v.scrollY + page); break;
        case SB_TOP: SetScroll(v, 0); break;
        case SB_BOTTOM: SetScroll(v, MaxScroll(v)); break;
      }
      return 0;
    }
    case EM_SETREADONLY: v.readOnly = wParam != 0; return 1;
    case EM_SETBKGNDCOLOR: {
      uint32_t old = v.background;
      v.background = wParam ? 0xFFFFFF : static_cast<uint32_t>(lParam) & 0xFFFFFF;
      InvalidateRect(h, nullptr, false);
      return old;
    }
    case EM_HIDESELECTION:
      v.hideSelection = wParam != 0;
      if (!v.hideSelection) v.showUnfocused = true;
      InvalidateRect(h, nullptr, false);
      return 0;
    case EM_SETEVENTMASK: {
      uint32_t old = v.eventMask;
      v.eventMask = static_cast<uint32_t>(lParam);
      return old;
    }
    case EM_GETEVENTMASK: return v.eventMask;
    case EM_AUTOURLDETECT:
      v.autoUrl = wParam != 0;
      for (auto& p : v.paras) p->dirty = true;
      Changed(v);
      return 0;
    case EM_REQUESTRESIZE:
      RequestResize(v);
      return 0;
    case EM_EXLIMITTEXT:
      v.limit = lParam > 0 ? static_cast<size_t>(lParam) : kRichEditDefaultLimit;
      return 0;
    case EM_GETOLEINTERFACE:
      // No object interface: objects go in through RichEditInsertObject.
      if (auto* p = reinterpret_cast<void**>(lParam)) *p = nullptr;
      return 0;
    case WM_COPY: Copy(v); return 0;
    case WM_CUT:
      if (Editable(v)) {
        Copy(v);
        ReplaceSelection(v, {});
      }
      return 0;
    case WM_PASTE:
      if (Editable(v)) ReplaceSelection(v, CellsOf(GetClipboardText(), v.insertFmt));
      return 0;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace

bool RegisterRichEditClass() {
  if (IsWindowClassRegistered(kRichEditClass)) return true;
  WindowClass cls;
  cls.name = kRichEditClass;
  cls.proc = Procedure;
  cls.cursor = gui::Cursor::Arrow;
  return RegisterWindowClass(cls);
}

void UnregisterRichEditClass() { UnregisterWindowClass(kRichEditClass); }

bool RichEditInsertObject(WndHandle view, std::shared_ptr<RichObject> object, uint32_t /*flags*/) {
  View* v = Get(view);
  if (!v || !object) return false;
  uint32_t id = v->nextObject++;
  v->objects[id] = {object, object->Extent()};
  ReplaceSelection(*v, {{0, v->insertFmt, id}});
  return v->objects.count(id) > 0;  // not dropped by the bound
}

std::shared_ptr<RichObject> RichEditObjectAt(WndHandle view, int position) {
  View* v = Get(view);
  if (!v) return nullptr;
  const Cell* c = CellAt(*v, position);
  if (!c || !c->obj) return nullptr;
  auto it = v->objects.find(c->obj);
  return it == v->objects.end() ? nullptr : it->second.object;
}

std::vector<RichObjectCell> RichEditObjects(WndHandle view) {
  std::vector<RichObjectCell> out;
  View* v = Get(view);
  if (!v || v->objects.empty()) return out;
  int pos = 0;
  for (const auto& p : v->paras) {
    for (const Cell& c : p->cells) {
      if (c.obj)
        if (auto it = v->objects.find(c.obj); it != v->objects.end()) out.push_back({pos, it->second.object});
      ++pos;
    }
    ++pos;  // the break
  }
  return out;
}

Rect RichEditLastPaint(WndHandle view) {
  View* v = Get(view);
  return v ? v->lastPaint : Rect{};
}

int RichEditContentHeight(WndHandle view) {
  View* v = Get(view);
  if (!v) return 0;
  Index(*v);
  return v->contentHeight;
}

}  // namespace plat
