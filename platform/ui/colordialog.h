// The colour dialog: an own modal form of the 48 basic colours with Ok and
// Cancel. A test seam answers in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/paint/guiapi.h"

namespace ui {

// The basic colours, row by row (6 rows of 8), 0x00BBGGRR.
ZVGUI_API extern const uint32_t kBasicColors[48];

class ZVGUI_API ColorDialog {
 public:
  uint32_t Color = 0;
  // True when a colour was taken (then in Color).
  bool Execute();
};

// The seam: answers every Execute (nullopt: cancelled); empty: the form.
using ColorDialogAnswer = std::function<std::optional<uint32_t>(uint32_t initial)>;
ZVGUI_API void SetColorDialogAnswer(ColorDialogAnswer answer);

}  // namespace ui
