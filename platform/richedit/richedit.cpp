// The window of the rich edit: its messages and notifications, the
// selection and caret, scrolling, input and painting over the document of
// richdocument.h.
#include "platform/richedit/richedit.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/gbk.h"
#include "platform/paint/cairobitmap.h"
#include "platform/richedit/richdocument.h"

namespace plat {

using namespace richedit;

namespace {

// Both timers run on the same window, so the id that comes back in wParam of kMsgTimer is what
// tells Procedure which of the two fired.
constexpr uint32_t kCaretTimer = 1, kAnimationTimer = 2;
constexpr uint32_t kCaretBlinkMs = 530;
constexpr int kLineStep = 16;        // a scroll bar arrow or a key step
// Mouse scales this by the wheel delta over 120, so a full notch scrolls 48 pixels and a delta of
// 40 scrolls 16.
constexpr int kWheelStep = 3 * 16;   // one notch
// Colours here hold red in the low byte: 0xD77800 is red 0x00, green 0x78 and blue 0xD7, which is
// how Paint splits it for cairo.
constexpr uint32_t kHighlight = 0xD77800;       // the system's selection blue

// Guards the map, not the views in it. It is not recursive, so nothing that may come back to Get
// can run while it is held.
std::mutex g_mutex;
std::map<WndHandle, std::unique_ptr<View>> g_views;

// The pointer stays owned by g_views and lasts until WM_DESTROY takes the entry out. It is null
// for a window that has no entry, so callers check it before use.
View* Get(WndHandle h) {
  std::lock_guard<std::mutex> g(g_mutex);
  auto it = g_views.find(h);
  return it == g_views.end() ? nullptr : it->second.get();
}

// The parent receives the address of the header and reads the rest of the notification from there,
// so hdr has to be the first member of its structure. The parent's answer is dropped; Input builds
// EN_MSGFILTER and EN_LINK itself because it needs that answer.
void Notify(View& v, uint32_t code, NmHdr& hdr) {
  hdr.hwndFrom = v.hwnd;
  hdr.idFrom = static_cast<uintptr_t>(GetWindowLong(v.hwnd, GWL_ID));
  hdr.code = code;
  (void)NotifyParent(v.hwnd, reinterpret_cast<intptr_t>(&hdr));
}

// Index comes before contentHeight is read, so the parent is told the height of the current text
// and width and not of the last layout.
void RequestResize(View& v) {
  if (!(v.eventMask & ENM_REQUESTRESIZE)) return;
  Index(v);
  ReqResize r;
  r.rc = {0, 0, GetClientRect(v.hwnd).Width(), v.contentHeight};
  Notify(v, EN_REQUESTRESIZE, r.nmhdr);
}

// The view scrolled to its end shows its top line whole: the end is the
// top of a line, with room below the last one if need be.
int MaxScroll(View& v) {
  Index(v);
  // Content of 500 pixels in a window of 200 gives a raw end of 300, which LineTopFrom then moves
  // to the top of a line. Content that fits gives 0, so the view cannot scroll.
  const int end = v.contentHeight - GetClientRect(v.hwnd).Height();
  return end <= 0 ? 0 : LineTopFrom(v, end);
}

// Declared ahead because SetScroll and Changed call it, while its body needs ForObjectsInView
// further down.
void ScheduleAnimation(View& v);

// Takes any y and clamps it, so callers add and subtract steps without checking the range. An
// unchanged position costs no repaint. Scrolling can bring other objects into view, so the
// animation timer is set anew.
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
  // An empty paragraph has no pieces to ask for a cursor, so its caret gets a fixed height of 16
  // pixels.
  if (p.pieces.empty()) return {0, top, 1, top + 16};
  Place strong = CursorOf(p, ci);
  int x = kMargin + strong.x;
  int y = strong.y;
  int h = std::max(strong.height, 1);
  return {x, top + y, x + 1, top + y + h};
}

// A caret above the view scrolls by exactly what is missing: a top of -10 takes 10 off scrollY.
// One below it, say bottom 230 in a height of 200 with scrollY 100, asks for 130 and goes on to a
// line's top. The top is tested first, so it wins when the caret is taller than the window.
void ScrollToCaret(View& v) {
  Rect c = CaretRect(v);
  int h = GetClientRect(v.hwnd).Height();
  if (c.top < 0) SetScroll(v, v.scrollY + c.top);
  else if (c.bottom > h) SetScroll(v, LineTopFrom(v, v.scrollY + c.bottom - h));  // a whole top line
}

// Shows the caret at once and starts its interval over, so it stays lit while the user types or
// moves. Without the focus nothing happens here, and WM_SETFOCUS calls this again.
void ResetCaretBlink(View& v) {
  if (GetFocus() != v.hwnd) return;
  v.caretOn = true;
  SetTimer(v.hwnd, kCaretTimer, kCaretBlinkMs);
}

// A new selection; on a change the insertion format becomes the format of
// the character before the caret.
void Select(View& v, int anchor, int active) {
  int len = Length(v);
  // Clamping here lets callers pass one step too far, as the left key does with -1 at the start of
  // the text.
  anchor = std::clamp(anchor, 0, len);
  active = std::clamp(active, 0, len);
  // Leaving early on an unchanged selection also keeps an insertion format that SetCharFormat set
  // at a bare caret. Any real move below replaces it.
  if (anchor == v.anchor && active == v.active) return;
  int oldMin = std::min(v.anchor, v.active), oldMax = std::max(v.anchor, v.active);
  v.anchor = anchor;
  v.active = active;
  int from = std::min(anchor, active), to = std::max(anchor, active);
  // A selection from 5 takes the format of cell 4. At 0 nothing stands before it, so the first
  // cell is used, and the default format when CellAt finds none.
  if (const Cell* c = CellAt(v, from > 0 ? from - 1 : 0)) v.insertFmt = c->fmt;
  else v.insertFmt = v.defaultFmt;
  InvalidateRect(v.hwnd, nullptr, false);
  ResetCaretBlink(v);
  // Compares the ordered range and not anchor and active: turning 2..6 round to 6..2 moves the
  // caret and repaints, but the parent hears nothing.
  if ((from != oldMin || to != oldMax) && (v.eventMask & ENM_SELCHANGE)) {
    SelChange s;
    s.chrg = {from, to};
    s.seltyp = from == to ? SEL_EMPTY : SEL_TEXT;
    // One cell is reported as text or as an object. Two or more are reported as multi-character
    // text, whether or not objects are among them.
    if (to - from == 1)
      if (const Cell* c = CellAt(v, from); c && c->obj) s.seltyp = SEL_OBJECT;
    if (to - from > 1) s.seltyp = SEL_TEXT | SEL_MULTICHAR;
    Notify(v, EN_SELCHANGE, s.nmhdr);
  }
}

void Changed(View& v) {
  // Both marks have to be set before RequestResize and ScheduleAnimation, which call Index and
  // would otherwise work from the old layout.
  v.indexDirty = v.positionsDirty = true;
  InvalidateRect(v.hwnd, nullptr, false);
  RequestResize(v);
  ScheduleAnimation(v);
}

// Replaces the selection; the caret goes after what came in.
void ReplaceSelection(View& v, std::vector<Cell> cells) {
  // An empty vector makes this a plain deletion. It does not look at readOnly: TypeCells, WM_CUT
  // and WM_PASTE ask Editable first, while EM_REPLACESEL and RichEditInsertObject come straight
  // here.
  int from = std::min(v.anchor, v.active), to = std::max(v.anchor, v.active);
  Erase(v, from, to);
  int n = Insert(v, from, std::move(cells));
  // The caret follows the count Insert returns, not the size of what was passed: 3 cells inserted
  // at 10 put it at 13.
  Select(v, from + n, from + n);
  Changed(v);
}

bool SetCharFormat(View& v, uintptr_t scope, const CharFormat2* cf) {
  if (!cf || cf->cbSize != sizeof(CharFormat2)) return false;
  // Each cell's own format is the base for the change, and Intern turns the result into an index.
  // Cells of different formats are thus changed one by one instead of being given a single common
  // format.
  auto apply = [&](uint16_t fmt) { return Intern(v, FromCharFormat(v.formats[fmt], *cf)); };
  // This scope is tested first, so it wins when the selection bit is set as well. It also changes
  // the insertion and default formats, so text added later matches.
  if (scope & SCF_ALL) {
    for (auto& p : v.paras) {
      for (Cell& c : p->cells) c.fmt = apply(c.fmt);
      p->breakFmt = apply(p->breakFmt);
      p->Restyled();
    }
    v.insertFmt = apply(v.insertFmt);
    v.defaultFmt = apply(v.defaultFmt);
  } else if (scope & SCF_SELECTION) {
    int from = std::min(v.anchor, v.active), to = std::max(v.anchor, v.active);
    // With a bare caret there is no text to restyle. Only the format of the next typed character
    // changes, so no new layout or repaint is asked for.
    if (from == to) {
      v.insertFmt = apply(v.insertFmt);
      return true;
    }
    auto [pi, ci] = Locate(v, from);
    // pos counts text positions while pi and ci follow the same place as paragraph and cell. The
    // position after a paragraph's last cell is its break, which has its own format. With "ab" and
    // "c" as paragraphs, 0 and 1 are cells, 2 is the break and 3 is "c", so a selection of 1..4
    // restyles b, the break and c.
    for (int pos = from; pos < to; ++pos) {
      Paragraph& p = *v.paras[pi];
      p.Restyled();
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
    // Neither scope bit is set: only the default changes. Cells already in the text hold their own
    // format index and keep it; in an empty text the insertion format follows, so the first typed
    // character has the new default.
    v.defaultFmt = apply(v.defaultFmt);
    if (Length(v) == 0) v.insertFmt = v.defaultFmt;
    return true;
  }
  Changed(v);
  return true;
}

// Reports the format of the first selected character for the whole selection, and the mask is the
// same even if later characters differ. A caret, or a position where CellAt finds no cell, gives
// the insertion format.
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
      // Links are kept per paragraph as half-open ranges, so the cell index within the paragraph
      // is compared and not the text position. A link 3..8 holds cells 3 to 7, and 8 is already
      // outside.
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
  // Copies at most one byte less than the field holds, so a long name is cut and the zero left by
  // the reset above still ends it.
  std::memcpy(cf->szFaceName, f.face.data(), std::min(f.face.size(), sizeof cf->szFaceName - 1));
}

// Objects in view with their client rectangles.
template <typename F>
void ForObjectsInView(View& v, const Rect& clip, F&& f) {
  Index(v);
  int y0 = clip.top + v.scrollY, y1 = clip.bottom + v.scrollY;
  // Finds the first paragraph that starts below y0 and steps back to the one that holds it. With
  // tops 0, 40, 100 and y0 at 50 the search stops at index 2, so the walk starts at 1.
  auto it = std::upper_bound(v.tops.begin(), v.tops.end(), y0);
  size_t pi = it == v.tops.begin() ? 0 : static_cast<size_t>(it - v.tops.begin()) - 1;
  for (; pi < v.paras.size() && v.tops[pi] < y1; ++pi) {
    Paragraph& p = *v.paras[pi];
    if (p.pieces.empty() || p.lines.empty()) continue;
    // Only the cells of the lines in view, and one line either side: a long
    // paragraph of objects costs its lines in view, not all of them.
    const int rel0 = y0 - v.tops[pi], rel1 = y1 - v.tops[pi];
    size_t line = static_cast<size_t>(
        std::upper_bound(p.lines.begin(), p.lines.end(), rel0,
                         [](int y, const Line& l) { return y < l.top + l.height; }) - p.lines.begin());
    line = line > 0 ? line - 1 : 0;
    size_t last = static_cast<size_t>(
        std::lower_bound(p.lines.begin(), p.lines.end(), rel1, [](const Line& l, int y) { return l.top < y; }) -
        p.lines.begin());
    const size_t endCell = last + 1 < p.lines.size() ? static_cast<size_t>(p.lines[last + 1].start) : p.cells.size();
    for (size_t ci = static_cast<size_t>(p.lines[line].start); ci < endCell; ++ci) {
      if (!p.cells[ci].obj) continue;
      auto o = v.objects.find(p.cells[ci].obj);
      if (o == v.objects.end()) continue;
      while (line + 1 < p.lines.size() && p.lines[line + 1].start <= static_cast<int>(ci)) ++line;
      Place pos = PosOf(p, static_cast<int>(ci));
      Size e = o->second.extent;
      // The object hangs as far below the baseline as text of its cell's format would, but not by
      // more than its own height. With the baseline at 20, a descent of 4 and a height of 24 it
      // spans 0 to 24; an object only 3 high has its top on the baseline.
      int below = std::min(DescentOf(v, p.cells[ci].fmt, pango_layout_get_context(p.pieces[0]->layout)), e.height);
      int x = kMargin + pos.x;
      int y = v.tops[pi] - v.scrollY + p.lines[line].baseline + below - e.height;
      Rect r{x, y, x + e.width, y + e.height};
      // Drops objects from the extra lines above and below that do not reach into the clip. Only
      // rows are compared, not columns.
      if (r.bottom > clip.top && r.top < clip.bottom) f(o->second, r);
    }
  }
}

// One timer serves the whole view, set for the object in view that is due first. Objects out of
// view do not keep it running; SetScroll calls this again when they may have come in.
void ScheduleAnimation(View& v) {
  if (v.objects.empty()) {
    KillTimer(v.hwnd, kAnimationTimer);
    return;
  }
  Rect client = GetClientRect(v.hwnd);
  uint32_t now = TickCount();
  // -1 stands for no object waiting. It cannot be mistaken for a wait, as those are at least 1.
  int32_t soonest = -1;
  ForObjectsInView(v, client, [&](Object& o, const Rect&) {
    uint32_t due = o.object->NextDue();
    if (!due) return;
    // The signed difference survives the tick counter's wrap: a due time of 5 seen at 0xFFFFFFFB
    // gives 10. An object already overdue gets a wait of 1 millisecond.
    int32_t wait = std::max<int32_t>(static_cast<int32_t>(due - now), 1);
    if (soonest < 0 || wait < soonest) soonest = wait;
  });
  if (soonest < 0) KillTimer(v.hwnd, kAnimationTimer);
  else SetTimer(v.hwnd, kAnimationTimer, static_cast<uint32_t>(soonest));
}

// One clock reading serves all objects of the pass, so those due together advance together. Only
// rectangles whose picture changed are repainted, and the timer is then set for the next due time.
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
  for (const auto& piece : p.pieces) {
    if (piece->end < a || piece->start > b) continue;
    // Pango addresses text by UTF-8 byte, so the cell range is cut to the piece and converted
    // first.
    const int from = piece->Utf8(std::clamp(a, piece->start, piece->end));
    const int to = piece->Utf8(std::clamp(b, piece->start, piece->end));
    for (int l = 0; l < piece->lines; ++l) {
      const size_t at = static_cast<size_t>(piece->firstLine + l);
      // A line that ends before the band: pango would give it the room to
      // its right as if the band went on from it.
      if ((at + 1 < p.lines.size() ? p.lines[at + 1].start : static_cast<int>(p.cells.size())) <= a) continue;
      PangoLayoutLine* line = pango_layout_get_line_readonly(piece->layout, l);
      const Line& shown = p.lines[at];
      int* ranges = nullptr;
      int n = 0;
      // One line can give several ranges, since a run of text in both directions may be selected
      // in separate stretches. They come as pairs of start and end in Pango units, and both ends
      // are rounded to pixels so that neighbouring bands meet.
      pango_layout_line_get_x_ranges(line, from, to, &ranges, &n);
      for (int k = 0; k < n; ++k) {
        int x = PANGO_PIXELS(ranges[2 * k]), w = PANGO_PIXELS(ranges[2 * k + 1]) - x;
        if (w > 0) cairo_rectangle(cr, x, shown.top, w, shown.height);
      }
      // Pango allocates the array for the caller, who has to free it for each line.
      g_free(ranges);
    }
  }
  // A break has no glyph to cover, so a strip 4 pixels wide after the last cell shows that it is
  // selected.
  if (withBreak && !p.lines.empty()) {
    Place pos = PosOf(p, static_cast<int>(p.cells.size()));
    const Line& last = p.lines.back();
    cairo_rectangle(cr, pos.x, last.top, 4, last.height);
  }
}

// A piece's lines with its top-left at (x, y): drawn, or added to the path.
void ShowPiece(cairo_t* cr, const Piece& piece, double x, double y, bool path) {
  // A whole piece is left to Pango in one call. Otherwise only the first piece.lines lines of its
  // layout may be shown, so they go one by one.
  if (piece.Whole()) {
    cairo_move_to(cr, x, y);
    if (path) pango_cairo_layout_path(cr, piece.layout);
    else pango_cairo_show_layout(cr, piece.layout);
    return;
  }
  PangoLayoutIter* it = pango_layout_get_iter(piece.layout);
  for (int l = 0; l < piece.lines; ++l, pango_layout_iter_next_line(it)) {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    // The line calls draw from the baseline and not from the top as the layout calls do, so the
    // baseline is added to y. Both offsets arrive in Pango units.
    cairo_move_to(cr, x + static_cast<double>(logical.x) / PANGO_SCALE,
                  y + static_cast<double>(pango_layout_iter_get_baseline(it)) / PANGO_SCALE);
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    if (path) pango_cairo_layout_line_path(cr, line);
    else pango_cairo_show_layout_line(cr, line);
  }
  pango_layout_iter_free(it);
}

// The paragraph's pieces that reach into the rows [y0, y1) of it (pixels),
// drawn or added to the path; and the one above, whose glyphs may reach
// below its lines.
void ShowParagraph(cairo_t* cr, const Paragraph& p, double x, double y, int y0, int y1, bool path) {
  // Piece tops are in Pango units, 1024 to a pixel. The 64-bit product matters in long paragraphs:
  // row 3000000 becomes 3072000000, too large for a signed 32-bit number.
  auto first = std::upper_bound(p.pieces.begin(), p.pieces.end(), int64_t{y0} * PANGO_SCALE,
                                [](int64_t at, const std::unique_ptr<Piece>& piece) { return at < piece->top; });
  // The first step back reaches the piece that holds y0 and the second the one above it. With tops
  // at 0, 50 and 120 pixels and y0 at 130, drawing starts from the piece at 50.
  if (first != p.pieces.begin()) --first;
  if (first != p.pieces.begin()) --first;
  for (auto it = first; it != p.pieces.end() && (*it)->top < int64_t{y1} * PANGO_SCALE; ++it)
    ShowPiece(cr, **it, x, y + static_cast<double>((*it)->top) / PANGO_SCALE, path);
}

// Paints in layers: background, selection band, text, the selected text again in white, objects,
// caret and last the scroll bar. Each covers what lies below, so the order matters.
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
    // rcPaint is in client coordinates and the surface may start elsewhere, so cairo's clip and
    // the ox and oy below add ps.origin. The canvas calls further down use client coordinates as
    // they are.
    Rect clip = ps.rcPaint.Offset(ps.origin.x, ps.origin.y);
    cairo_t* cr = on.Context(clip);
    int y0 = ps.rcPaint.top + v.scrollY, y1 = ps.rcPaint.bottom + v.scrollY;
    auto it = std::upper_bound(v.tops.begin(), v.tops.end(), y0);
    size_t pi = it == v.tops.begin() ? 0 : static_cast<size_t>(it - v.tops.begin()) - 1;
    for (; pi < v.paras.size() && v.tops[pi] < y1; ++pi) {
      Paragraph& p = *v.paras[pi];
      if (p.pieces.empty()) continue;
      double ox = ps.origin.x + kMargin, oy = ps.origin.y + v.tops[pi] - v.scrollY;
      // The added one counts the break. A paragraph that starts at 10 with 5 cells has its break
      // at 15 and ends at 16, where the next one starts; its break is selected once selTo passes
      // 15.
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
      ShowParagraph(cr, p, ox, oy, y0 - v.tops[pi], y1 - v.tops[pi], false);
      if (sel) {
        // The selected text white on the band.
        cairo_save(cr);
        cairo_translate(cr, ox, oy);
        // The band becomes a clip, so a glyph that is only partly selected turns white just inside
        // it. The break is left out, as there is no text over it.
        SelectionPath(cr, p, a, b, false);
        cairo_clip(cr);
        cairo_new_path(cr);
        ShowParagraph(cr, p, 0, 0, y0 - v.tops[pi], y1 - v.tops[pi], true);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        cairo_restore(cr);
      }
    }
  }
  // An object is painted whole even if a small part of it needs repainting; the clip keeps the
  // rest of the window untouched.
  canvas->SetClip(ps.rcPaint);
  ForObjectsInView(v, ps.rcPaint, [&](Object& o, const Rect& r) { o.object->Paint(*canvas, r.left, r.top); });
  if (focused) {
    Rect c = CaretRect(v);
    // Reported on each focused paint, so the input spot follows the caret after typing and
    // scrolling alike.
    SetInputSpot(v.hwnd, {c.left, c.bottom});
  }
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
      // A height of 200 over content of 800 gives a thumb of 50, and 12 is the least it shrinks
      // to. Its top runs over the remaining 150 in step with scrollY, so halfway down it stands at
      // 75 and at MaxScroll it touches the bottom.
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

// Another program's text as it may enter: line breaks kept, a tab as a
// blank, every other control byte (a NUL among them) left out, since the
// text and its layout must stay one character for one.
std::vector<Cell> PastedCells(std::string text, uint16_t fmt) {
  // Filters in place: kept never runs ahead of the character being read. Working byte by byte does
  // not break GBK pairs, since their second byte is never a control code or 0x7F.
  size_t kept = 0;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\t') text[kept++] = ' ';
    else if (c >= 0x20 && c != 0x7F) text[kept++] = ch;
    else if (c == '\r' || c == '\n') text[kept++] = ch;
  }
  text.resize(kept);
  return CellsOf(text, fmt);
}

// The way in for user input: it does nothing in a read-only view and brings the caret into view
// afterwards.
void TypeCells(View& v, std::vector<Cell> cells) {
  if (!Editable(v)) return;
  ReplaceSelection(v, std::move(cells));
  ScrollToCaret(v);
}

// wantedX remembers the column for a run of up and down keys, so any other move forgets it. With
// shift held the anchor stays and the selection grows or shrinks towards the new place.
void MoveCaret(View& v, int to, bool keepColumn = false) {
  if (!keepColumn) v.wantedX = -1;
  if (v.shift) Select(v, v.anchor, to);
  else Select(v, to, to);
  ScrollToCaret(v);
}

// Keeps the column of the first step: from x 120 through a short line, the next step aims at 120
// again. Going above the first line gives the text's start and going below the last its end.
int VerticalTarget(View& v, int direction) {
  Rect c = CaretRect(v);
  if (v.wantedX < 0) v.wantedX = c.left;
  LineAt at = LineOf(v, v.active);
  int target = at.global + direction;
  if (target < 0) return 0;
  if (target >= v.lineCount) return Length(v);
  // One pixel above the caret, or the first row below it, lies in the neighbouring line, whatever
  // the heights of the two lines.
  int y = direction < 0 ? c.top - 1 : c.bottom;
  return PositionAt(v, {v.wantedX, y});
}

void Copy(View& v) {
  int from = std::min(v.anchor, v.active), to = std::max(v.anchor, v.active);
  if (from < to) SetClipboardText(TextOf(v, from, to, "\r\n"));
}

// What the user selects (not the program's own selecting to read) is the
// text other programs paste with the middle button.
void OfferSelection(View& v) {
  int from = std::min(v.anchor, v.active), to = std::max(v.anchor, v.active);
  if (from < to) SetSelectionText(TextOf(v, from, to, "\r\n"));
}

void KeyDown(View& v, uint32_t key) {
  if (key == VK_SHIFT) v.shift = true;
  if (key == VK_CONTROL) v.ctrl = true;
  int from = std::min(v.anchor, v.active), to = std::max(v.anchor, v.active);
  switch (key) {
    case VK_LEFT:
      // Without shift an arrow first collapses the selection to the end it points at: with 3..7
      // selected, left goes to 3 and right to 7, not one further.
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
      if (v.ctrl) {  // the text's start, as Ctrl+End goes to its end
        MoveCaret(v, 0);
        break;
      }
      LineAt at = LineOf(v, v.active);
      MoveCaret(v, v.starts[at.para] + v.paras[at.para]->lines[static_cast<size_t>(at.line)].start);
      break;
    }
    case VK_END: {
      if (v.ctrl) {
        MoveCaret(v, Length(v));
        break;
      }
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
      // Selects the character before the caret and lets the replacement remove it, so one path
      // deletes both this and a real selection. At the start of the text nothing gets selected and
      // the next test stops.
      if (from == to && from > 0) Select(v, from - 1, from);
      if (std::min(v.anchor, v.active) < std::max(v.anchor, v.active)) TypeCells(v, {});
      break;
    case VK_DELETE:
      if (!Editable(v)) break;
      if (from == to && to < Length(v)) Select(v, to + 1, to);
      if (std::min(v.anchor, v.active) < std::max(v.anchor, v.active)) TypeCells(v, {});
      break;
    case VK_RETURN:
      // The last value of a cell is its object id, and 0 marks a cell without one.
      if ((v.style & ES_WANTRETURN) && (v.style & ES_MULTILINE)) TypeCells(v, {{kBreak, v.insertFmt, 0}});
      break;
    case 'A':
      if (v.ctrl) {
        v.wantedX = -1;
        // Goes to Select and not through MoveCaret, so the view stays where it is instead of
        // jumping to the end of the text.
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
      if (v.ctrl) TypeCells(v, PastedCells(GetClipboardText(), v.insertFmt));
      break;
  }
}

// Takes a character as one ASCII byte or as a GBK pair with the lead byte on top: 0xD6D0 has lead
// 0xD6 and trail 0xD0. Codes 0x80 to 0xFF alone are dropped. Return arrives below 0x20 and is
// dropped too, as KeyDown already puts in the break.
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
        // Uses the same thumb geometry as Paint, so the two must change together. A press above
        // the thumb goes up by one window height, and anywhere else on the bar goes down by one.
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
        // With the mouse captured, moves outside the window still arrive, and ScrollToCaret
        // scrolls the text as the drag goes past an edge.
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
        OfferSelection(v);
      }
      break;
    case WM_MBUTTONDOWN:
      // The middle button pastes the last selection where it is pressed.
      if (!Editable(v) || onBar) break;
      SetFocus(v.hwnd);
      {
        const int pos = PositionAt(v, pt);
        // Moving the caret first makes the paste land where the button was pressed and gives it
        // the format found there. Select does not offer a new selection text, so the one read next
        // is still what was selected before.
        Select(v, pos, pos);
      }
      TypeCells(v, PastedCells(GetSelectionText(), v.insertFmt));
      break;
    case WM_MOUSEWHEEL: {
      // The delta is the signed high word of wParam; without the cast a turn down would read as a
      // large positive number. A delta of -120 adds 48 to scrollY.
      int delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
      SetScroll(v, v.scrollY - delta * kWheelStep / 120);
      break;
    }
  }
}

bool KeyMessage(uint32_t m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR; }
bool MouseMessage(uint32_t m) {
  return m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_MOUSEMOVE || m == WM_RBUTTONDOWN ||
         m == WM_RBUTTONUP || m == WM_MOUSEWHEEL || m == WM_MBUTTONDOWN;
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
    // A parent that clears the key and returns 0 has swallowed it as well.
    if (KeyMessage(msg) && wParam == 0) return;
  }
  // Links are left out during a drag, so a selection can be drawn across one. A nonzero answer
  // from the parent ends the message here, and the press then does not move the caret.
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
    case WM_KEYDOWN:
      KeyDown(v, static_cast<uint32_t>(wParam));
      // Offers what a shifted key or Ctrl+A has selected. An empty selection offers nothing, so
      // the text offered before stays available.
      if (v.shift || (v.ctrl && wParam == 'A')) OfferSelection(v);
      break;
    case WM_KEYUP:
      if (wParam == VK_SHIFT) v.shift = false;
      if (wParam == VK_CONTROL) v.ctrl = false;
      break;
    case WM_CHAR: Char(v, wParam); break;
    default: Mouse(v, msg, wParam, lParam); break;
  }
}

// A cpMin of -1 puts the caret at the end, 0 with -1 selects the whole text, and any other
// negative cpMax means the end: 5 with -1 selects from 5 on. cpMin becomes the anchor and cpMax
// the caret, and Select cuts values beyond the text.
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
    // A text has at least one paragraph, even when empty, so code that indexes paras after Locate
    // has one to land on.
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
      // Declared outside the locked block, so the view and its objects are destroyed after the
      // mutex is released. A destructor that reached Get under the lock would wait for it forever.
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
    // Paint fills the background itself, so erasing beforehand would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      // A new width wraps the text anew: its height goes to the parent.
      v.indexDirty = v.positionsDirty = true;
      // Clamps the position to the new layout, which is why the marks are set first. It returns
      // early if the position still fits, so the repaint and the timer are asked for separately
      // below.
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
      // The release of a held key goes to the window that has the focus by then, so the states are
      // cleared here or they would stay set.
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
    case WM_MBUTTONDOWN:
      Input(v, msg, wParam, lParam);
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      Erase(v, 0, Length(v));
      // Set directly and not through Select, so replacing the text sends no EN_SELCHANGE. The
      // insertion format goes back to the default as well, and read-only views take the text too.
      v.anchor = v.active = 0;
      v.insertFmt = v.defaultFmt;
      Insert(v, 0, CellsOf(text ? text : "", v.defaultFmt));
      v.scrollY = 0;
      Changed(v);
      return 1;
    }
    // Uses the same "\r\n" as WM_GETTEXT, so the two lengths agree. This is a byte count and not a
    // text position: "ab", a break and "c" make 5 bytes but 4 positions.
    case WM_GETTEXTLENGTH: return static_cast<intptr_t>(TextOf(v, 0, Length(v), "\r\n").size());
    case WM_GETTEXT:
    case EM_GETSELTEXT: {
      // wParam: the buffer's size with its terminator; 0 asks the length.
      int from = msg == WM_GETTEXT ? 0 : std::min(v.anchor, v.active);
      int to = msg == WM_GETTEXT ? Length(v) : std::max(v.anchor, v.active);
      std::string t = TextOf(v, from, to, msg == WM_GETTEXT ? "\r\n" : "\r");
      char* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return static_cast<intptr_t>(t.size());
      // One byte is kept for the terminator: a buffer of 10 leaves 9 for text, and the zero goes
      // in at out[n].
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
      // The step through a signed type keeps -1 as -1, which SetSelectionRange gives a meaning of
      // its own.
      SetSelectionRange(v, static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam));
      return 1;
    case EM_EXGETSEL:
      if (auto* r = reinterpret_cast<CharRange*>(lParam)) *r = {std::min(v.anchor, v.active), std::max(v.anchor, v.active)};
      return 0;
    case EM_GETSEL: {
      int from = std::min(v.anchor, v.active), to = std::max(v.anchor, v.active);
      if (auto* s = reinterpret_cast<uint32_t*>(wParam)) *s = static_cast<uint32_t>(from);
      if (auto* e = reinterpret_cast<uint32_t*>(lParam)) *e = static_cast<uint32_t>(to);
      // The two ends share one 32-bit result, so 3..7 gives 0x00070003 and positions over 65535
      // are reported as 65535. The pointers above receive the full values.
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
      // Counts the cells of the wrapped line that holds the position, not of the whole paragraph.
      // The break is not part of the length.
      int end = l + 1 < p.lines.size() ? p.lines[l + 1].start : static_cast<int>(p.cells.size());
      return end - start;
    }
    case EM_POSFROMCHAR: {
      // wParam: where the top-left of the character goes.
      auto* out = reinterpret_cast<Point*>(wParam);
      // A position equal to the length is allowed: it is the place after the last character.
      if (!out || lParam < 0 || lParam > Length(v)) return 0;
      Index(v);
      auto [pi, ci] = Locate(v, static_cast<int>(lParam));
      Paragraph& p = *v.paras[pi];
      Place r;
      if (!p.pieces.empty()) r = PosOf(p, ci);
      *out = {kMargin + r.x, v.tops[pi] - v.scrollY + r.y};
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
      // Showing the selection again also keeps it visible without the focus from then on, whatever
      // the window's style said at creation.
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
      // Any paragraph may gain or lose links with this setting, so none can keep its old state.
      for (auto& p : v.paras) p->Restyled();
      Changed(v);
      return 0;
    case EM_REQUESTRESIZE:
      RequestResize(v);
      return 0;
    case EM_EXLIMITTEXT:
      // Zero or a negative value brings back the default limit, and larger ones are cut to
      // kMaxLimit. Text already in the view is not shortened here.
      v.limit = lParam > 0 ? std::min(static_cast<size_t>(lParam), kMaxLimit) : kRichEditDefaultLimit;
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
      // Unlike Ctrl+V, which goes through TypeCells, this does not scroll to the caret.
      if (Editable(v)) ReplaceSelection(v, PastedCells(GetClipboardText(), v.insertFmt));
      return 0;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace

bool RegisterRichEditClass() {
  // A repeated call succeeds without registering the class a second time.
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
  Size e = object->Extent();
  e = {std::clamp(e.width, 0, kMaxObjectSide), std::clamp(e.height, 0, kMaxObjectSide)};
  // The object is entered under its id before its cell goes into the text, so the layout and
  // animation run by ReplaceSelection can find it. Its size is fixed here: the clamped extent is
  // what placement uses later.
  v->objects[id] = {object, e};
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
  // Counts positions as the selection does, with one for each break: after a first paragraph of 2
  // cells, an object that opens the second is at 3.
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

uint64_t RichEditLaidOutCells(WndHandle view) {
  View* v = Get(view);
  return v ? v->laidOutCells : 0;
}

// Puts in at most room cells and returns how many of the filtered text were left over: 10 cells
// with room for 4 return 6. -1 means no such view or a read-only one. A room of 0 or less still
// removes the selection.
int RichEditPaste(WndHandle view, const std::string& text, int room) {
  View* v = Get(view);
  if (!v || !Editable(*v)) return -1;
  std::vector<Cell> cells = PastedCells(text, v->insertFmt);
  const size_t kept = std::min(cells.size(), static_cast<size_t>(std::max(room, 0)));
  const int left = static_cast<int>(cells.size() - kept);
  cells.resize(kept);
  TypeCells(*v, std::move(cells));
  return left;
}

int RichEditContentHeight(WndHandle view) {
  View* v = Get(view);
  if (!v) return 0;
  // Brings the layout up to date first, so the height is right even straight after a change and
  // before any paint.
  Index(*v);
  return v->contentHeight;
}

}  // namespace plat
