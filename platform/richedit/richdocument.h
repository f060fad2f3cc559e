// The document of a rich edit view and its layout: cells in paragraphs,
// their formats and objects, the pango layouts of the paragraphs with their
// display lines, and the look-ups between positions, lines and points. The
// window itself (messages, selection, caret, scrolling, painting) is
// richedit.cpp.
#pragma once

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/richedit/richedit.h"

namespace plat::richedit {

constexpr int kScrollBarWidth = 16;
// The formatting rectangle's inset from the left and right edges, as a rich
// edit keeps it: text and caret stand off the border.
constexpr int kMargin = 2;
constexpr uint32_t kLinkColor = 0xFF0000;       // blue, 0x00BBGGRR
constexpr uint16_t kBreak = 0x0D;
// Heights in pixels stop here: sums of them and their pango units (1/1024
// px) are kept in 64 bits, and what goes out as an int cannot wrap.
constexpr int kMaxHeight = 0x3FFFFFFF;
// An object's side in the layout; a piece of a few hundred lines of them
// stays within the int units pango lays out in.
constexpr int kMaxObjectSide = 4096;
// Positions are ints: the text's bound stays below them.
constexpr size_t kMaxLimit = 0x3FFFFFFF;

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

// A run of whole display lines of a paragraph with a layout of its own. A
// long paragraph is laid out in pieces, so that an edit lays out again the
// piece it falls in and what follows only until the lines meet the old
// ones: a key typed at the end of a long paragraph costs as much as in a
// short one. A piece's layout holds its cells and, but for the last piece,
// the line after them, which it does not show (that line's start is only
// known once what follows is laid out).
struct Piece {
  int start = 0, end = 0;  // cells [start, end) of the paragraph
  int64_t top = 0;         // pango units from the paragraph's top
  int height = 0;          // pango units, of the lines shown
  int lines = 0;           // the layout's lines shown
  int firstLine = 0;       // the paragraph's index of the first
  PangoLayout* layout = nullptr;
  std::vector<int> utf8At;  // byte offsets of the layout's cells from start, and of its end
  struct Laid {
    int start, y, height, baseline;  // cells from start; pango units in the layout
  };
  std::vector<Laid> laid;  // the lines shown

  bool Whole() const { return lines == pango_layout_get_line_count(layout); }
  // The layout's byte offset of a cell of the paragraph.
  int Utf8(int cell) const { return utf8At[static_cast<size_t>(cell - start)]; }

  Piece() = default;
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;
  ~Piece() {
    if (layout) g_object_unref(layout);
  }
};

struct Paragraph {
  std::vector<Cell> cells;  // without the break
  uint16_t breakFmt = 0;
  std::vector<std::unique_ptr<Piece>> pieces;  // none before the first layout
  bool dirty = true;
  // What an edit left as it was laid out: the first keptHead cells and the
  // last keptTail cells.
  int keptHead = 0, keptTail = 0;
  int laidCells = 0;  // cells at the last layout
  int width = -1;
  int height = 0;
  std::vector<Line> lines;
  std::vector<CharRange> links;  // cell ranges

  // Cells [at, at + added) stand where others were.
  void Edited(int at, int added) {
    dirty = true;
    keptHead = std::min(keptHead, at);
    keptTail = std::min(keptTail, static_cast<int>(cells.size()) - at - added);
  }
  // Everything laid out anew (formats, links).
  void Restyled() {
    dirty = true;
    keptHead = keptTail = 0;
  }
  // The piece that shows a cell, the paragraph's end in the last one.
  Piece& PieceOf(int cell) const;
  // The piece at a height (pango units from the paragraph's top).
  Piece& PieceAt(int64_t y) const;

  Paragraph() = default;
  Paragraph(const Paragraph&) = delete;
  Paragraph& operator=(const Paragraph&) = delete;
};

struct Object {
  std::shared_ptr<RichObject> object;
  Size extent;
};

// A view: its document, the indexes of its layout and the window's state.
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
  uint64_t laidOutCells = 0;  // cells given to the layout engine, all told
};

uint16_t Intern(View& v, const Format& f);
int Units(const Cell& c);
// GBK text as cells: "\r\n", "\r" and "\n" one break each.
std::vector<Cell> CellsOf(std::string_view gbk, uint16_t fmt);
int DescentOf(View& v, uint16_t fmt, PangoContext* context);

// Positions only: no layout needed.
void IndexPositions(View& v);
// Positions, and every paragraph laid out at the view's width.
void Index(View& v);
int Length(View& v);
// The paragraph and cell of a position (its end: the break's place).
std::pair<size_t, int> Locate(View& v, int pos);
const Cell* CellAt(View& v, int pos, bool* isBreak = nullptr);

// The display line of a position and its paragraph.
struct LineAt {
  size_t para = 0;
  int line = 0;   // in the paragraph
  int global = 0;
};
LineAt LineOf(View& v, int pos);
// The top of the first line at or below y (content coordinates); the
// content's height when no line starts there.
int LineTopFrom(View& v, int y);

// Removes [from, to).
void Erase(View& v, int from, int to);
// Puts cells (breaks among them) at pos; the number of positions added,
// cut at a character boundary to what the bound leaves.
int Insert(View& v, int pos, std::vector<Cell> cells);
std::string TextOf(View& v, int from, int to, const char* brk);
Format FromCharFormat(const Format& base, const CharFormat2& cf);

// A cell's place in its paragraph (pixels from its top-left), as
// pango_layout_index_to_pos and pango_layout_get_cursor_pos (strong) give it.
struct Place {
  int x = 0, y = 0, height = 0;
};
Place PosOf(const Paragraph& p, int cell);
Place CursorOf(const Paragraph& p, int cell);
// Pango units from a paragraph's top as pixels, within kMaxHeight.
int PixelsOf(int64_t units);

// The position under a client point.
int PositionAt(View& v, Point pt);
// The link under a client point: its range in positions.
bool LinkAt(View& v, Point pt, CharRange& range);

}  // namespace plat::richedit
