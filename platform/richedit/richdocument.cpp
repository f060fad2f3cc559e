/*
 * Edits the text of a rich edit view and keeps its Pango layout up to date. Insert and Erase
 * change paragraphs at once, tell Paragraph::Edited which cells stayed as they were, and only mark
 * the indexes dirty. The next look-up pays for it: IndexPositions recounts positions, while Index
 * also runs LayOut on the paragraphs, which reuses old pieces where it can. Look-ups by position
 * or point then search the sorted starts or tops for the paragraph, its pieces for the layout, and
 * ask Pango for the rest. The code expects a view to hold at least one paragraph.
 */
#include "platform/richedit/richdocument.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/gbk.h"
#include "platform/paint/textengine.h"

namespace plat::richedit {

namespace {

bool DoubleByte(const Cell& c) { return c.obj == 0 && c.code > 0xFF; }

// Links: "http://", "https://", "ftp://" or "www." up to a blank, a
// control, a double-byte character, an object or the paragraph's end.
std::vector<CharRange> FindLinks(const std::vector<Cell>& cells) {
  static constexpr std::string_view kStarts[] = {"http://", "https://", "ftp://", "www."};
  std::vector<CharRange> out;
  int n = static_cast<int>(cells.size());
  // Gives -1 for objects and non-ASCII cells, so they match no character of a prefix.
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
    const int first = lower(i);  // most cells start no address: one look each
    for (std::string_view s : kStarts) {
      int k = static_cast<int>(s.size());
      if (first != s[0] || i + k > n) continue;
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
    // Ranges come out ascending and never overlap, since the scan resumes at the end of the last
    // link. FirstLinkChange and the forward-only link cursor in LayOutCells rely on that order.
    out.push_back({i, end});
    i = end;
  }
  return out;
}

// The caller owns the result and must free it. The default 200 twips become 200 * 96 / 1440, or 13
// pixels; a size that rounds to nothing still gets one pixel.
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

// The scroll bar's width is taken off whenever the style asks for one, whatever the content's
// height: a client 300 wide leaves 300 - 16 - 4 = 280. The floor of 1 matters because Pango reads
// a width of -1 as no wrapping.
int ViewWidth(const View& v) {
  Rect r = GetClientRect(v.hwnd);
  int w = r.Width() - ((v.style & WS_VSCROLL) ? kScrollBarWidth : 0) - 2 * kMargin;
  return std::max(w, 1);
}

// Cells a piece is laid out from at first: a few wrapped lines of a chat
// view; a piece grows when its cells hold fewer than two lines.
constexpr int kPieceCells = 256;
// Cells around an edit or a reused piece's start that the line breaks
// before or after them may look at.
constexpr int kBreakContext = 4;

// The first cell from which two sets of links colour the cells otherwise.
int FirstLinkChange(const std::vector<CharRange>& a, const std::vector<CharRange>& b, int none) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i].cpMin == b[i].cpMin && a[i].cpMax == b[i].cpMax) ++i;
  int at = none;
  if (i < a.size()) at = std::min(at, a[i].cpMin);
  if (i < b.size()) at = std::min(at, b[i].cpMin);
  // Both links start at the same cell, so they colour alike up to the nearer end: {10, 20} against
  // {10, 25} first differ at 20, not at 10.
  if (i < a.size() && i < b.size() && a[i].cpMin == b[i].cpMin) at = std::min(a[i].cpMax, b[i].cpMax);
  return at;
}

// The same counted from the ends (a paragraph of an and bn cells): how
// many last cells both colour alike.
int SameLinkTail(const std::vector<CharRange>& a, int an, const std::vector<CharRange>& b, int bn) {
  // Mirrors the ranges so the tail can be compared as a head: in 50 cells {10, 20} becomes {30,
  // 40}. Walking backwards keeps the mirrored list ascending.
  auto flip = [](const std::vector<CharRange>& r, int n) {
    std::vector<CharRange> out;
    out.reserve(r.size());
    for (auto it = r.rbegin(); it != r.rend(); ++it) out.push_back({n - it->cpMax, n - it->cpMin});
    return out;
  };
  return FirstLinkChange(flip(a, an), flip(b, bn), std::min(an, bn));
}

// Lays out the cells [start, start + count) of a paragraph into a new
// piece, all of the layout's lines shown.
std::unique_ptr<Piece> LayOutCells(View& v, Paragraph& p, int start, int count, int width, TextEngine& engine) {
  auto piece = std::make_unique<Piece>();
  piece->start = start;
  piece->end = start + count;
  piece->layout = engine.NewLayout();
  v.laidOutCells += static_cast<uint64_t>(count);
  std::string text;
  text.reserve(static_cast<size_t>(count) * 2);
  std::vector<int>& utf8At = piece->utf8At;
  // One entry more than there are cells: the last holds the text's length, so the piece's end has
  // an offset too, and an empty paragraph still has entry 0.
  utf8At.resize(static_cast<size_t>(count) + 1);
  const size_t first = static_cast<size_t>(start), last = first + static_cast<size_t>(count);
  for (size_t i = first; i < last; ++i) {
    utf8At[i - first] = static_cast<int>(text.size());
    const Cell& c = p.cells[i];
    // Each cell becomes exactly one character, '?' where there is no mapping, which includes
    // single bytes from 0x80 up. That keeps utf8At strictly ascending, as the binary searches over
    // it need.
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
  utf8At[static_cast<size_t>(count)] = static_cast<int>(text.size());

  PangoContext* context = pango_layout_get_context(piece->layout);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_font_features_new("liga=0,clig=0,kern=0"));
  // A message shows what was written: a wrap inside a word adds no hyphen.
  pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
  // The cursor only moves forward. A piece that starts inside a link is covered as well, since
  // links ending at or before the cell are skipped and the next may have begun earlier.
  size_t link = 0;
  for (size_t i = first; i < last;) {
    // A run: one format, inside or outside one link.
    while (link < p.links.size() && p.links[link].cpMax <= static_cast<int>(i)) ++link;
    bool inLink = link < p.links.size() && p.links[link].cpMin <= static_cast<int>(i);
    size_t end = i + 1;
    size_t limit = inLink ? static_cast<size_t>(p.links[link].cpMax)
                          : (link < p.links.size() ? static_cast<size_t>(p.links[link].cpMin) : last);
    limit = std::min(limit, last);
    while (end < limit && p.cells[end].fmt == p.cells[i].fmt && !p.cells[end].obj && !p.cells[i].obj) ++end;
    // An object is a run of its own, because the shape set below holds the extent of that one
    // object.
    if (p.cells[i].obj) end = i + 1;
    const Format& f = v.formats[p.cells[i].fmt];
    guint from = static_cast<guint>(utf8At[i - first]), to = static_cast<guint>(utf8At[end - first]);
    auto add = [&](PangoAttribute* a) {
      a->start_index = from;
      a->end_index = to;
      pango_attr_list_insert(attrs, a);
    };
    PangoFontDescription* d = Describe(f);
    // The attribute keeps its own copy of the description, so this one can be freed straight away.
    add(pango_attr_font_desc_new(d));
    pango_font_description_free(d);
    if (!p.cells[i].obj) TextEngine::ScaleLatin(attrs, text, from, to, TextEngine::LatinScaleOf(f.face));
    uint32_t color = inLink ? kLinkColor : f.color;
    // Colours are 0x00BBGGRR, so red is the low byte. Multiplying by 257 spreads 8 bits over
    // Pango's 16: 0xFF becomes 0xFFFF and 0 stays 0.
    add(pango_attr_foreground_new(static_cast<guint16>((color & 0xFF) * 257),
                                  static_cast<guint16>(((color >> 8) & 0xFF) * 257),
                                  static_cast<guint16>(((color >> 16) & 0xFF) * 257)));
    if (f.underline || inLink) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (p.cells[i].obj) {
      auto it = v.objects.find(p.cells[i].obj);
      Size e = it == v.objects.end() ? Size{} : it->second.extent;
      // Below the baseline: the object's bottom on the font's descent.
      int below = std::min(DescentOf(v, p.cells[i].fmt, context), e.height);
      // A negative y lies above the baseline. An object 40 high on a font with descent 4 gets y =
      // -36, so 36 pixels stand above and 4 below; one no higher than the descent hangs wholly
      // below.
      PangoRectangle r{0, -(e.height - below) * PANGO_SCALE, e.width * PANGO_SCALE, e.height * PANGO_SCALE};  // sides bounded
      add(pango_attr_shape_new(&r, &r));
    }
    i = end;
  }
  // An empty line is as high as the break's font.
  PangoFontDescription* d = Describe(v.formats[p.breakFmt]);
  pango_layout_set_font_description(piece->layout, d);
  pango_font_description_free(d);
  pango_layout_set_attributes(piece->layout, attrs);
  pango_attr_list_unref(attrs);
  pango_layout_set_wrap(piece->layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_width(piece->layout, width * PANGO_SCALE);
  pango_layout_set_text(piece->layout, text.data(), static_cast<int>(text.size()));
  OneBaseline(piece->layout);

  PangoLayoutIter* it = pango_layout_get_iter(piece->layout);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    // Turns the line's byte offset back into a cell. For a letter, a three-byte character and a
    // letter, utf8At is {0, 1, 4, 5}, so a line starting at byte 4 starts at cell 2.
    auto at = std::lower_bound(utf8At.begin(), utf8At.end(), line->start_index);
    piece->laid.push_back(
        {static_cast<int>(at - utf8At.begin()), logical.y, logical.height, pango_layout_iter_get_baseline(it)});
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  PangoRectangle logical;
  pango_layout_get_extents(piece->layout, nullptr, &logical);
  piece->height = logical.y + logical.height;
  piece->lines = static_cast<int>(piece->laid.size());
  return piece;
}

// Shows only the piece's lines before line n: what follows is another
// piece's.
void CutBefore(Piece& piece, int n) {
  // Line n must exist, and its y and start must be read before the resize drops it. The layout
  // itself still holds that line, which is why Piece::Whole compares the counts. With n at least 1
  // the piece keeps a line, so a caller that goes on from its end makes progress.
  piece.height = piece.laid[static_cast<size_t>(n)].y;
  piece.end = piece.start + piece.laid[static_cast<size_t>(n)].start;
  piece.laid.resize(static_cast<size_t>(n));
  piece.lines = n;
}

// Without a text engine the paragraph stays dirty and its old layout is left alone, so callers
// must cope with a paragraph that has no pieces.
void LayOut(View& v, Paragraph& p, int width) {
  if (!p.dirty && p.width == width && !p.pieces.empty()) return;
  TextEngine* engine = TextEngine::ForThisThread();
  if (!engine) return;
  const int n = static_cast<int>(p.cells.size());
  std::vector<CharRange> links = v.autoUrl ? FindLinks(p.cells) : std::vector<CharRange>{};
  // Zero for both means nothing is reused; that holds for a first layout and for a new width,
  // where every line break may move.
  int head = 0, tail = 0;
  if (p.width == width && !p.pieces.empty()) {
    // A link that grew or went colours cells the edit did not touch.
    head = std::min(p.keptHead, FirstLinkChange(p.links, links, n));
    tail = std::min(p.keptTail, SameLinkTail(p.links, p.laidCells, links, n));
  }
  // Only now may the old links go: the comparisons above need them, and LayOutCells below reads
  // the new ones.
  p.links = std::move(links);

  // Pieces wholly before the edit, and after it those that may be taken as
  // they are once the new lines meet their start.
  std::vector<std::unique_ptr<Piece>> old = std::move(p.pieces);
  p.pieces.clear();
  // With an edit at cell 700 and pieces ending at 250, 690 and 940, the first two are kept. The
  // old last piece never is, since its end is laidCells and head cannot exceed that, so the loop
  // below has a place to start.
  size_t keep = 0;
  while (keep < old.size() && old[keep]->end + kBreakContext <= head) ++keep;
  for (size_t k = 0; k < keep; ++k) p.pieces.push_back(std::move(old[k]));
  // Old cell numbers plus shift give new ones. If 3 cells go in at 500 of 1000, the tail is 500
  // cells, shift is 3 and pieces from old cell 504 on may be reused: one that began at 600 now
  // begins at 603.
  const int shift = n - p.laidCells, reusableFrom = p.laidCells - tail + kBreakContext;
  size_t reuse = keep;
  while (reuse < old.size() && old[reuse]->start < reusableFrom) ++reuse;

  int start = p.pieces.empty() ? 0 : p.pieces.back()->end;
  for (;;) {
    int count = std::min(kPieceCells, n - start);
    std::unique_ptr<Piece> piece;
    for (;;) {
      piece = LayOutCells(v, p, start, count, width, *engine);
      // A single line with more cells to come may not be complete, as its end is known only once a
      // second line starts. The count then doubles, 256, 512, 1024, until there are two lines or
      // the paragraph ends.
      if (start + count == n || piece->laid.size() > 1) break;
      count = std::min(2 * count, n - start);
    }
    // The lines meet an old piece's start: that piece and the rest stand.
    int met = -1;
    for (size_t l = 1; l < piece->laid.size() && met < 0; ++l) {
      const int at = start + piece->laid[l].start;
      while (reuse < old.size() && old[reuse]->start + shift < at) ++reuse;
      if (reuse < old.size() && old[reuse]->start + shift == at) met = static_cast<int>(l);
    }
    if (met > 0) {
      CutBefore(*piece, met);
      p.pieces.push_back(std::move(piece));
      // Only start and end need the shift: utf8At and laid count from the piece's own start, and
      // top and firstLine are set again below.
      for (size_t k = reuse; k < old.size(); ++k) {
        old[k]->start += shift;
        old[k]->end += shift;
        p.pieces.push_back(std::move(old[k]));
      }
      break;
    }
    if (start + count == n) {
      p.pieces.push_back(std::move(piece));
      break;
    }
    // The last line may go on past these cells: the next piece starts it.
    CutBefore(*piece, static_cast<int>(piece->laid.size()) - 1);
    start = piece->end;
    p.pieces.push_back(std::move(piece));
  }

  p.lines.clear();
  int64_t top = 0;
  for (auto& piece : p.pieces) {
    piece->top = top;
    piece->firstLine = static_cast<int>(p.lines.size());
    for (const Piece::Laid& l : piece->laid) {
      Line line;
      line.start = piece->start + l.start;
      line.top = PixelsOf(top + l.y);
      // The height is the difference of two rounded edges, so neighbouring lines meet without gap
      // or overlap. Two lines of 15872 units (15.5 pixels) get edges 0, 16 and 31, hence heights
      // 16 and 15.
      line.height = PixelsOf(top + l.y + l.height) - line.top;
      line.baseline = PixelsOf(top + l.baseline);
      p.lines.push_back(line);
    }
    top += piece->height;
  }
  p.height = PixelsOf(top);
  p.width = width;
  // All cells count as untouched from here. Edited only lowers the two kept counts, so several
  // edits before the next layout add up correctly.
  p.laidCells = p.keptHead = p.keptTail = n;
  p.dirty = false;
}

}  // namespace

// PANGO_PIXELS would take the units as an int first.
int PixelsOf(int64_t units) { return static_cast<int>(std::clamp<int64_t>((units + 512) >> 10, 0, kMaxHeight)); }

// Cells hold the returned index, and formats are only appended here, so earlier indexes stay
// valid. When the table is full, an unknown format falls back to insertFmt.
uint16_t Intern(View& v, const Format& f) {
  for (size_t i = 0; i < v.formats.size(); ++i)
    if (v.formats[i] == f) return static_cast<uint16_t>(i);
  if (v.formats.size() >= 0xFFFF) return v.insertFmt;
  v.formats.push_back(f);
  return static_cast<uint16_t>(v.formats.size() - 1);
}

int Units(const Cell& c) { return c.obj == 0 && c.code > 0xFF ? 2 : 1; }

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
      // A lead byte at the very end has no trail, so it is stored as a plain '?' and counts as one
      // unit.
      out.push_back({'?', fmt, 0});
    } else {
      out.push_back({c, fmt, 0});
    }
  }
  return out;
}

// Measured once per format and cached by its index; -1 marks what is still unknown. The table
// grows here because formats may have been added since the last call.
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

// Each paragraph takes its cells plus one position for its break, except the last, which has none.
// Paragraphs of 3 and 5 cells give starts 0 and 4 and a length of 9.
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
    // Returns at once for a paragraph that is clean at this width, so after an edit the pass costs
    // little more than the sums.
    LayOut(v, p, width);
    v.tops[i] = top;
    v.firstLine[i] = line;
    top = std::min(top + p.height, kMaxHeight);  // both at most kMaxHeight
    // A paragraph that could not be laid out still counts as one line, so line numbers keep
    // advancing.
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

// Picks the last paragraph starting at or before pos. With starts 0 and 4, position 3 is the break
// of paragraph 0 (cell 3 of 3) and position 4 is cell 0 of paragraph 1. Positions out of range are
// clamped to the text's ends.
std::pair<size_t, int> Locate(View& v, int pos) {
  IndexPositions(v);
  auto it = std::upper_bound(v.starts.begin(), v.starts.end(), pos);
  size_t pi = it == v.starts.begin() ? 0 : static_cast<size_t>(it - v.starts.begin()) - 1;
  int ci = std::clamp(pos - v.starts[pi], 0, static_cast<int>(v.paras[pi]->cells.size()));
  return {pi, ci};
}

const Cell* CellAt(View& v, int pos, bool* isBreak) {
  if (pos < 0 || pos >= Length(v)) return nullptr;
  auto [pi, ci] = Locate(v, pos);
  Paragraph& p = *v.paras[pi];
  if (ci == static_cast<int>(p.cells.size())) {
    if (isBreak) *isBreak = true;
    // Breaks are not stored as cells, so one is made up here. The pointer holds only until the
    // next call on this thread that lands on a break; a pointer to a real cell holds until its
    // paragraph is edited.
    static thread_local Cell br;
    br = {kBreak, p.breakFmt, 0};
    return &br;
  }
  if (isBreak) *isBreak = false;
  return &p.cells[static_cast<size_t>(ci)];
}

// Takes the last line that starts at or before the cell, so a position where the text wraps
// belongs to the lower line.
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

// Does not call Index, so the tops must be current. The search starts in the paragraph that
// contains y and moves on if no line there starts low enough: with one-line paragraphs at 0 and
// 20, y = 5 gives 20.
int LineTopFrom(View& v, int y) {
  auto it = std::upper_bound(v.tops.begin(), v.tops.end(), y);
  for (size_t pi = it == v.tops.begin() ? 0 : static_cast<size_t>(it - v.tops.begin()) - 1; pi < v.paras.size();
       ++pi)
    for (const Line& l : v.paras[pi]->lines)
      if (v.tops[pi] + l.top >= y) return v.tops[pi] + l.top;
  return v.contentHeight;
}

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
    // Paragraph pb itself stays, so the view is never left without a paragraph.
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
    // The rest of b moves up behind the cut, and a takes b's break format because b's break is the
    // one that survives. Both must happen before the erase below destroys b.
    a.cells.insert(a.cells.end(), b.cells.begin() + cb, b.cells.end());
    a.breakFmt = b.breakFmt;
    v.paras.erase(v.paras.begin() + static_cast<long>(pa) + 1, v.paras.begin() + static_cast<long>(pb) + 1);
  }
  // Within one paragraph nothing was added and the cells after the cut keep their layout. After a
  // join, everything from ca on was laid out in another paragraph and counts as new.
  a.Edited(ca, pa == pb ? 0 : static_cast<int>(a.cells.size()) - ca);
  v.indexDirty = v.positionsDirty = true;
}

int Insert(View& v, int pos, std::vector<Cell> cells) {
  size_t room = v.limit > v.units ? v.limit - v.units : 0;
  size_t used = 0, keep = 0;
  // Stops before the first cell that does not fit, so a double-byte character is never split: with
  // 3 units left, two of them are cut to one.
  while (keep < cells.size() && used + static_cast<size_t>(Units(cells[keep])) <= room)
    used += static_cast<size_t>(Units(cells[keep++]));
  // Objects are registered in the view before their cells get here, so the entries of those cut
  // off must go.
  for (size_t i = keep; i < cells.size(); ++i)
    if (cells[i].obj) v.objects.erase(cells[i].obj);
  cells.resize(keep);
  if (cells.empty()) return 0;
  v.units += used;
  auto [pi, ci] = Locate(v, pos);
  // Stays valid while paragraphs are inserted, as the deque moves the owning pointers and not the
  // paragraphs.
  Paragraph* p = v.paras[pi].get();
  std::vector<Cell> tail(p->cells.begin() + ci, p->cells.end());
  uint16_t tailBreak = p->breakFmt;
  p->cells.resize(static_cast<size_t>(ci));
  Paragraph* first = p;
  size_t at = pi;
  for (const Cell& c : cells) {
    if (c.obj == 0 && c.code == kBreak) {
      // A break's format belongs to the paragraph it ends. Inserting x, break, y between "ab" and
      // "cd" leaves "abx" with the new break and "ycd" with the old one, restored from tailBreak.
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
  // If a break split the paragraph, its old tail has moved away, so everything from ci on is
  // reported as new and no tail is kept.
  first->Edited(ci, p == first ? static_cast<int>(cells.size()) : static_cast<int>(first->cells.size()) - ci);
  v.indexDirty = v.positionsDirty = true;
  return static_cast<int>(cells.size());
}

// The range is clamped to the text, so the walk cannot run past the last paragraph. An object
// gives '?' and a break gives brk, so the byte count can differ from the number of positions.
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

// Only fields named in the mask change; the others come from base. Sizes are held between 20 twips
// (1 point) and 5760 (4 inches), and the colour's top byte is dropped. The face length is bounded
// by its array, as a name that fills it has no terminator.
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

// Takes the last piece starting at or before the cell, so a cell on a boundary belongs to the
// later piece. There must be at least one piece.
Piece& Paragraph::PieceOf(int cell) const {
  auto it = std::upper_bound(pieces.begin(), pieces.end(), cell,
                             [](int c, const std::unique_ptr<Piece>& piece) { return c < piece->start; });
  return *pieces[it == pieces.begin() ? 0 : static_cast<size_t>(it - pieces.begin()) - 1];
}

Piece& Paragraph::PieceAt(int64_t y) const {
  auto it = std::upper_bound(pieces.begin(), pieces.end(), y,
                             [](int64_t at, const std::unique_ptr<Piece>& piece) { return at < piece->top; });
  return *pieces[it == pieces.begin() ? 0 : static_cast<size_t>(it - pieces.begin()) - 1];
}

namespace {

// The piece's top is added in 64 bits before rounding, as a long paragraph's height may not fit an
// int in Pango units.
Place PlaceOf(const Piece& piece, const PangoRectangle& r) {
  return {PANGO_PIXELS(r.x), PixelsOf(piece.top + r.y), PANGO_PIXELS(r.height)};
}

}  // namespace

Place PosOf(const Paragraph& p, int cell) {
  const Piece& piece = p.PieceOf(cell);
  PangoRectangle r;
  pango_layout_index_to_pos(piece.layout, piece.Utf8(cell), &r);
  return PlaceOf(piece, r);
}

Place CursorOf(const Paragraph& p, int cell) {
  const Piece& piece = p.PieceOf(cell);
  PangoRectangle r;
  pango_layout_get_cursor_pos(piece.layout, piece.Utf8(cell), &r, nullptr);
  return PlaceOf(piece, r);
}

namespace {

// The cell under a point of a paragraph (pixels from its top-left, y
// within it); false when the point is outside the text of its line.
bool CellAtPoint(const Paragraph& p, int x, int y, int& cell, bool& trailing) {
  const int64_t units = int64_t{y} * PANGO_SCALE;
  const Piece& piece = p.PieceAt(units);
  int index = 0, after = 0;
  // Within one piece's layout the units fit its ints.
  bool inside = pango_layout_xy_to_index(piece.layout, static_cast<int>(std::clamp<int64_t>(int64_t{x} * PANGO_SCALE, INT_MIN, INT_MAX)),
                                         static_cast<int>(units - piece.top), &index, &after);
  // The last cell whose offset is not past the index: with offsets {0, 1, 4, 5}, index 1 gives
  // cell 1.
  auto at = std::upper_bound(piece.utf8At.begin(), piece.utf8At.end(), index);
  cell = piece.start + static_cast<int>(at - piece.utf8At.begin()) - 1;
  trailing = after > 0;
  return inside;
}

}  // namespace

// Finds a position for points outside the text too: y is clamped into the chosen paragraph, and a
// hit on the trailing half of a character gives the position after it.
int PositionAt(View& v, Point pt) {
  Index(v);
  int y = pt.y + v.scrollY;
  auto it = std::upper_bound(v.tops.begin(), v.tops.end(), y);
  size_t pi = it == v.tops.begin() ? 0 : static_cast<size_t>(it - v.tops.begin()) - 1;
  Paragraph& p = *v.paras[pi];
  if (p.pieces.empty()) return v.starts[pi];
  int ci = 0;
  bool trailing = false;
  CellAtPoint(p, pt.x - kMargin, std::clamp(y - v.tops[pi], 0, std::max(p.height - 1, 0)), ci, trailing);
  ci = std::clamp(ci + (trailing ? 1 : 0), 0, static_cast<int>(p.cells.size()));
  return v.starts[pi] + ci;
}

bool LinkAt(View& v, Point pt, CharRange& range) {
  if (!v.autoUrl) return false;
  Index(v);
  int y = pt.y + v.scrollY;
  if (y < 0 || y >= v.contentHeight) return false;
  auto it = std::upper_bound(v.tops.begin(), v.tops.end(), y);
  // Cannot step below the first entry: y is not negative here and the first top is 0.
  size_t pi = static_cast<size_t>(it - v.tops.begin()) - 1;
  Paragraph& p = *v.paras[pi];
  if (p.links.empty() || p.pieces.empty()) return false;
  int ci = 0;
  bool trailing = false;
  if (!CellAtPoint(p, pt.x - kMargin, y - v.tops[pi], ci, trailing)) return false;  // outside the text of the line
  // The trailing half is ignored on purpose of the range test: ci is the cell under the point, so
  // both halves of a link's last character count as inside.
  for (const CharRange& l : p.links)
    if (ci >= l.cpMin && ci < l.cpMax) {
      range = {v.starts[pi] + l.cpMin, v.starts[pi] + l.cpMax};
      return true;
    }
  return false;
}

}  // namespace plat::richedit
