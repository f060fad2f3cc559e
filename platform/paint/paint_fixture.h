// What the painting tests share: the pinned fonts of the build's program
// folder (whatever program folder a test sets), and pictures read back.
#pragma once

#include <string>

#include "platform/paint/textengine.h"
#include "tests/support/testing.h"

namespace painttest {

inline const bool kPinnedFonts = [] {
  plat::TextEngine::SetFontFolder(zvtest::BinDir() + "fonts/");
  return true;
}();

}  // namespace painttest
