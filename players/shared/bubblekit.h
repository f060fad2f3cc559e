// Small makers the player bubbles share: a picture of the skin library's
// look-ups as a bitmap of the caller's, and the designed labels and images.
#pragma once

#include <string>
#include <utility>

#include "platform/bitmap.h"
#include "platform/ui/control.h"
#include "players/shared/bubbleform.h"
#include "skinkit/skinkit.h"

// The look-up fills a bitmap of the table made at the given size, which is
// copied out and freed again; result takes what the look-up returned.
template <typename LookUp>
plat::Bitmap SkinPicture(int width, int height, LookUp&& lookUp, int* result = nullptr) {
  plat::Bitmap out(0, 0);
  plat::BitmapHandle h = plat::CreateBitmap(width, height);
  if (!h) return out;
  int r = std::forward<LookUp>(lookUp)(h);
  if (result) *result = r;
  if (auto b = plat::FindBitmap(h)) out = *b;
  plat::DestroyBitmap(h);
  return out;
}

// A transparent label at (x, y): as wide as its text when width is 0, else
// of that fixed width (and height, when given).
inline ui::Label* BubbleLabel(ui::Control* parent, int x, int y, int width = 0, const std::string& caption = "",
                              int height = 0) {
  auto* l = new ui::Label(parent);
  l->SetTransparent(true);
  l->SetAutoSize(width <= 0);
  l->SetBounds(x, y, width > 0 ? width : 1, height > 0 ? height : 14);
  l->SetCaption(caption);
  return l;
}

// A label's font with one change.
template <typename Change>
void ChangeFont(ui::Control* c, Change&& change) {
  plat::Font f = c->Font();
  change(f);
  c->SetFont(f);
}

// The speed-button painters of the skin library (enter, leave, down, up).
using SkinButtonPainter = void (*)(int32_t windowType, TSkinPaintTarget* target, int32_t alignToMask,
                                   TSkinPaintTarget* maskOrigin, int32_t iconGroup, int32_t iconIndex,
                                   const char* caption);

inline ui::Image* BubbleImage(ui::Control* parent, int x, int y, int width, int height) {
  auto* i = new ui::Image(parent);
  i->SetBounds(x, y, width, height);
  return i;
}

// Show and Locate of a family with the menu shadow: the shadow as last
// drawn is shown or moved also when no bubble answers to the key.
inline void ShowMenuBubble(TBubbleForm* bubble, HostBubbleTimer* timer) {
  if (!bubble) {
    ISkinEngine_MenuShadowDoShow();
    return;
  }
  bubble->m_pHostTimer = timer;
  bubble->ShowWithMenuShadow();
}
inline void LocateMenuBubble(TBubbleForm* bubble, int x, int y) {
  if (bubble)
    bubble->LocateWithMenuShadow(x, y);
  else
    ISkinEngine_MenuShadowLocate(x - 4, y - 4);
}
