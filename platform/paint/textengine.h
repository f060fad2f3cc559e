// Text: layout, measuring, fitting, wrapping and drawing of GBK texts with
// pango over cairo. The process has one private font set of pinned files
// (the program folder's "fonts/": WenQuanYi Zen Hei and Micro Hei, AR PL
// SungtiL GB and KaitiM GB, Noto Serif and Sans CJK SC Light, DejaVu Sans,
// Serif and Sans Mono, Liberation Sans, Serif and Mono, Comic Neue), so that metrics
// never depend on what else is installed; each GUI thread has its own font map and context at
// 96 dpi with grey anti-aliasing and slight hinting. GBK is converted here
// only, and every count that comes back is in GBK bytes of whole
// characters; a lone lead byte at the end is taken as "?".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/paint/font.h"
#include "platform/paint/guiapi.h"

struct _cairo;
struct _PangoLayout;
struct _PangoAttrList;

namespace plat {

struct TextLine {
  size_t start = 0;   // GBK byte offset
  size_t length = 0;  // GBK bytes, the line break included
  int width = 0;
};

// The code point of a GBK double-byte character by the engine's table; 0
// when GBK has none there.
ZVGUI_API uint32_t GbkPairToUnicode(unsigned char lead, unsigned char trail);
// Appends the UTF-8 of a code point of the basic plane.
ZVGUI_API void PutUtf8(std::string& out, uint32_t c);

// Puts every run of the laid-out lines on the line's one baseline, as the
// system draws a line: pango moves the runs of a second font (Latin beside
// Chinese from a fallback font) off it by the fonts' baseline tables, which
// pushes underscores and descenders below a row measured for the face.
ZVGUI_API void OneBaseline(_PangoLayout* layout);

class ZVGUI_API TextEngine {
 public:
  // The calling thread's engine; null when the font set could not be made
  // (a missing pinned file is named on standard error, and no system font
  // takes its place).
  static TextEngine* ForThisThread();
  // The folder of the pinned files: the program folder's "fonts/" unless
  // set before the font set is made.
  static void SetFontFolder(const std::string& folder);
  static std::string FontFolder();
  static const std::vector<std::string>& PinnedFiles();
  // The family list a face name maps to, Zen Hei last: the Song faces (宋体,
  // 新宋体, 华文中宋) "AR PL SungtiL GB", 黑体 and every unknown face
  // "WenQuanYi Zen Hei", 华文细黑 "WenQuanYi Micro Hei", the Kai and brush
  // faces "AR PL KaitiM GB", 仿宋_GB2312 the light Song "Noto Serif CJK SC",
  // 幼圆 the light sans "Noto Sans CJK SC";
  // Arial "Liberation Sans", Tahoma "DejaVu Sans", Comic Sans MS "Comic
  // Neue", Times New Roman "Liberation Serif", Courier New "Liberation Mono".
  static std::string FamilyOf(std::string_view gbkFace);
  // How much the Latin letters (ASCII) of a face are scaled: 1, but for the
  // faces a Noto CJK file stands in for (仿宋_GB2312, 幼圆), whose Latin
  // letters are drawn a fifth larger than the other Chinese faces' at the
  // same size; scaled, a Latin row is as high and as wide as in the others.
  static double LatinScaleOf(std::string_view gbkFace);
  // Scale attributes over the runs of ASCII characters of utf8[from, to)
  // (byte offsets), when the scale is not 1.
  static void ScaleLatin(_PangoAttrList* attrs, std::string_view utf8, unsigned from, unsigned to, double scale);

  // The extent of the whole text on one line.
  Size Measure(const Font& font, std::string_view gbk);
  // What fits into maxExtent: the GBK bytes of the leading characters whose
  // right edge is at most maxExtent, and the extent of the whole text.
  void Fit(const Font& font, std::string_view gbk, int maxExtent, int& fitBytes, Size& whole);
  // The text word-wrapped to width (a word longer than the width is broken
  // between characters; line breaks in the text end lines); the height of
  // all lines.
  int Wrap(const Font& font, std::string_view gbk, int width, std::vector<TextLine>& lines);
  // Draws one line with the top-left of its cell at (x, y) in the colour of
  // the font, or the wrapped lines of width when width > 0.
  void Draw(_cairo* cr, const Font& font, std::string_view gbk, double x, double y, int width = 0);
  // A layout of its own on this thread's context, for callers that keep
  // laid-out text (g_object_unref it); drawn without updating the context.
  _PangoLayout* NewLayout();

  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;
  ~TextEngine();

 private:
  TextEngine();
  struct State;
  State* m_state;
};

}  // namespace plat
