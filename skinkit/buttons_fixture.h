// What the button tests, the sheet and the X11 check share: an image
// control with its paint target, the build's first skin, and every button
// size in its looks painted onto one sheet.
#pragma once

#include <string>

#include "common/pictures/pictures.h"
#include "platform/bitmap.h"
#include "platform/paint/paint_fixture.h"
#include "platform/ui/control.h"
#include "skinkit/skinkit.h"
#include "tests/support/testing.h"

namespace skintest {

inline std::string BuiltSkinPath() { return zvtest::BinDir() + "/../GlobalSkin/" + zv::pictures::kSkinNames[0]; }

// An image control of a size at (x, y) of its window, with a mask origin.
struct Button {
  ui::Image image{nullptr};
  TSkinPaintTarget target{};
  TSkinPaintTarget origin{};
  Button(int w, int h, int x = 0, int y = 0, uint32_t colour = 0xF3F0EC, int mx = 0, int my = 0) {
    image.SetBounds(0, 0, w, h);
    target.X = x;
    target.Y = y;
    target.Colour = static_cast<int32_t>(colour);
    target.Image = &image;
    origin.X = mx;
    origin.Y = my;
  }
  const plat::Bitmap& Picture() const { return image.Picture; }
};

using ButtonPaint = void (*)(int32_t, TSkinPaintTarget*, int32_t, TSkinPaintTarget*, int32_t, int32_t, const char*);

// The looks in the order of the sheet's columns.
inline const ButtonPaint kLooks[] = {ISkinEngine_SpeedButtonMouseLeave, ISkinEngine_SpeedButtonMouseEnter,
                                     ISkinEngine_SpeedButtonMouseDown, ISkinEngine_SpeedButtonDisabled};

struct SheetButton {
  int width, height, group, index;
  const char* caption;
};

// Every size the painter knows, with an icon or a caption where it has
// room for one; 39 and 48 stay empty.
inline const SheetButton kSheetButtons[] = {
    {12, 18, -1, -1, ""},      {13, 22, -1, -1, ""},        {13, 52, -1, -1, ""},   {19, 18, 0, 3, ""},
    {23, 22, 13, 2, ""},       {23, 22, 14, 1, ""},         {28, 28, 21, 1, ""},    {30, 22, 2, 1, ""},
    {30, 22, -1, -1, "设置"},  {49, 18, 0, 5, "更多"},      {59, 22, 0, 7, "聊天"}, {59, 22, -1, -1, "聊天记录"},
    {59, 52, 3, 2, "照片"},    {69, 21, 0, 4, "发送"},      {69, 21, -1, -1, "玩一下"},
    {76, 22, 0, 9, "分享"},    {85, 22, 13, 3, "视频聊天"}, {120, 25, 0, 11, "添加到收藏"},
    {200, 22, -1, -1, "一段很长很长的说明文字，超过了按钮能放下的宽度"}, {39, 22, 0, 1, "x"}, {48, 22, 0, 1, "x"},
};

// The sheet: one row a button, its looks side by side, on the panel colour;
// each button at its place in the sheet as its window position.
inline plat::Bitmap PaintSheet(int windowType, int left = 0, int top = 0) {
  const int cell = 210, rowGap = 6;
  int height = rowGap;
  for (const SheetButton& b : kSheetButtons) height += b.height + rowGap;
  plat::Bitmap sheet(4 * cell + 10, height);
  sheet.Fill(0xF3F0EC);
  int y = rowGap;
  for (const SheetButton& b : kSheetButtons) {
    for (int look = 0; look < 4; ++look) {
      const int x = 10 + look * cell;
      Button button(b.width, b.height, left + x, top + y, 0xF5E9DE);
      kLooks[look](windowType, &button.target, 0, &button.origin, b.group, b.index, b.caption);
      if (!button.Picture().Empty())
        plat::CopyRect(sheet, x, y, button.Picture(), 0, 0, button.Picture().Width(), button.Picture().Height());
    }
    y += b.height + rowGap;
  }
  return sheet;
}

}  // namespace skintest
