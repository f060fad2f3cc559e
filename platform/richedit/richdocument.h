// The document of a rich edit view and its layout: cells in paragraphs,
// their formats and objects, the pango layouts of the paragraphs with their
// display lines, and the look-ups between positions, lines and points. The
// window itself (messages, selection, caret, scrolling, painting) is
// richedit.cpp.
#pragma once

#include <pango/pangocairo.h>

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

// The position under a client point.
int PositionAt(View& v, Point pt);
// The link under a client point: its range in positions.
bool LinkAt(View& v, Point pt, CharRange& range);

}  // namespace plat::richedit
