// What a chat window asks the skin engine to paint: one table of its paint
// boxes and one of its image buttons, each row the export, window type,
// fill colour and the sums of parent offsets that place the control on the
// skin picture (which is aligned to the whole window); the button looks and
// which buttons rest pressed; and the backgrounds of the right panel's
// frames, which those frames call when they paint.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/ui/control.h"
#include "skinkit/skinkit.h"

namespace hall {

class TFormCSkinIMPChat;

// One term of an offset sum: a control's left or top, or less its height.
struct OffsetTerm {
  enum Kind { Left, Top, MinusHeight };
  ui::Control* (*control)(TFormCSkinIMPChat&);  // nullptr: the painted control itself
  Kind kind;
};
using OffsetSum = std::vector<OffsetTerm>;
int SumOffsets(TFormCSkinIMPChat& form, ui::Control* self, const OffsetSum& sum);

enum class PaintExport { BorderTop, BorderBottom, BorderLeft, BorderRight, Panel, SpecialPanel };

struct ChatPaintBox {
  const char* name;
  ui::PaintBox* (*box)(TFormCSkinIMPChat&);
  PaintExport exportKind;
  int32_t windowType;  // unused by the borders
  int32_t colour;
  OffsetSum x, y;
};
const std::vector<ChatPaintBox>& ChatPaintBoxes();
// The row of a paint box; nullptr for one the table does not hold.
const ChatPaintBox* FindChatPaintBox(TFormCSkinIMPChat& form, const ui::PaintBox* box);
// Paints the box by its row (from its OnPaint).
void PaintChatBox(TFormCSkinIMPChat& form, const ChatPaintBox& row);

enum class ButtonLook { Enter, Leave, Down, Up };

struct ChatSpeedButton {
  const char* name;
  ui::Image* (*image)(TFormCSkinIMPChat&);
  int32_t windowType;
  int32_t colour;
  int32_t align;        // 1 with the position record, 0 without
  int32_t iconGroup;    // the image row
  int32_t iconIndex;
  const char* caption;
  OffsetSum x, y;
};
const std::vector<ChatSpeedButton>& ChatSpeedButtons();
const ChatSpeedButton* FindChatSpeedButton(TFormCSkinIMPChat& form, const ui::Image* image);
void PaintChatButton(TFormCSkinIMPChat& form, const ChatSpeedButton& row, ButtonLook look);
// Pressed at rest: the font button while the font bar shows, a font style
// while it is set, the current page's tab.
bool RestsPressed(TFormCSkinIMPChat& form, const ChatSpeedButton& row);
void PaintResting(TFormCSkinIMPChat& form, const ChatSpeedButton& row);

// The system buttons: 0 minimise, 1 maximise, 2 restore, 3 close.
void PaintSystemButton(TFormCSkinIMPChat& form, ui::Image* image, int kind, ButtonLook look);
// The drop-down arrow beside Send.
void PaintSendDropdown(TFormCSkinIMPChat& form, ButtonLook look);
// A corner 0..3 at its panel's place.
void PaintChatCorner(TFormCSkinIMPChat& form, int corner);
// The separator picture at rest: the panel's colour under the skin.
void PaintSeparatorResting(TFormCSkinIMPChat& form);

// The right panel's frames. part 0 the client (top) part, 1 the middle,
// 2 the bottom. frameX is the frame's left in the right panel; panelY the
// mini page frame's bottom panel top, or the show frame's top panel height.
void PaintMiniPageBackground(TFormCSkinIMPChat& form, int part, ui::PaintBox* box, int frameX, int panelY);
void PaintShowBackground(TFormCSkinIMPChat& form, int part, ui::PaintBox* box, int frameX, int panelY);
// The history page bar's left (pagePanelX 0) or right part.
void PaintHistoryPageBar(TFormCSkinIMPChat& form, ui::PaintBox* box, int pagePanelX, int barY);
// A list frame's bottom strip: the mini page frame's bottom part painted
// into a bitmap of its size, rows 20 to 30 of it stretched onto listBox.
void PaintListBottomStrip(TFormCSkinIMPChat& form, ui::PaintBox* listBox, const ui::PaintBox& miniPageBottom,
                          int listFrameX, int miniPageBottomY);

}  // namespace hall
