// Caption fitting of the control-state painters, measured on a canvas in
// its font: the text that fits an area and the width it counts as.
#pragma once

#include <string>
#include <string_view>

#include "platform/paint/canvas.h"

struct SkinFitted {
  std::string text;  // GBK
  int width = 0;
};

// The whole text when it is narrower than maxWidth (its measured width),
// else the characters that fit, counted as maxWidth; no dots. When
// measuring fails the whole text, counted as 0.
SkinFitted SkinFitText(plat::Canvas& canvas, std::string_view text, int maxWidth);
// The whole text unless it is at least areaWidth wide; then the
// characters that fit into areaWidth - 10 followed by "..".
std::string SkinFitTextWithDots(plat::Canvas& canvas, std::string_view text, int areaWidth);

// The font captions are drawn in: the work bitmaps' default, Tahoma 8 pt.
plat::Font SkinCaptionFont();
