// What the painting tests share: the pinned fonts of the build's program
// folder (whatever program folder a test sets), and the longest prefix of
// a text that fits a width by the extents of its prefixes alone, to check
// the fitting calls against.
#pragma once

#include <string>
#include <string_view>

#include "platform/gbk.h"
#include "platform/paint/canvas.h"
#include "platform/paint/textengine.h"
#include "tests/support/testing.h"

namespace painttest {

inline const bool kPinnedFonts = [] {
  plat::TextEngine::SetFontFolder(zvtest::BinDir() + "fonts/");
  return true;
}();

inline std::string PrefixWithin(plat::Canvas& canvas, std::string_view text, int width) {
  size_t best = 0;
  for (size_t i = 0; i < text.size();) {
    i += plat::IsGbkLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (canvas.TextWidth(text.substr(0, i)) > width) break;
    best = i;
  }
  return std::string(text.substr(0, best));
}

}  // namespace painttest
