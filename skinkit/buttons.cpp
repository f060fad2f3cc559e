// The control-state painters: image, drop-down and system buttons, combo
// and edit frames, radio and check boxes, separators and group bars. Each
// composes the new look in the skin library's work bitmaps and hands the
// image control a copy.
#include "skinkit/buttons.h"

#include <algorithm>
#include <memory>

#include "platform/ui/control.h"
#include "skinkit/blend.h"
#include "skinkit/formskinlib.h"
#include "skinkit/skinkit.h"
#include "skinkit/skinstate.h"

using plat::Bitmap;

namespace {

constexpr uint32_t kPanel = 0xF3F0EC, kWhite = 0xFFFFFF, kBlack = 0, kGrey = 0x808080, kGold = 0xD8A62F;

// The order is part of the contract: the value cast to int picks the cell in the 69 x 21 button
// list and in the 22 x 22 combo list.
enum class Look { Normal, Hot, Pressed };

// Null without the library or when the handle finds no bitmap, so callers check before drawing.
// The bitmaps are shared between calls and still hold the last picture; each painter must
// overwrite the whole of what it uses.
std::shared_ptr<Bitmap> WorkOf(SkinWork which) {
  return FormSkinLib ? plat::FindBitmap(FormSkinLib->Work(which)) : nullptr;
}

ui::Image* ImageOf(void* control) { return static_cast<ui::Image*>(control); }

// The image needs pixels of its own, because the next paint of the same size reuses the work
// bitmap. Every painter that finishes ends here; one that returns early leaves the control's old
// picture standing.
void Hand(ui::Image* image, const Bitmap& picture) {
  image->Picture = picture;
  image->Invalidate();
}

// The window mask of a type, Global for any value without one.
const Bitmap& WindowMaskOf(int windowType) {
  const Bitmap* m = FormSkinLib->WindowMask(windowType);
  return m ? *m : FormSkinLib->ImageTransGlobal;
}

// The back through the window mask over the skin at (x, y); without a
// skin it keeps its own colour.
void BlendThroughWindow(Bitmap& back, int x, int y, const Bitmap& mask) {
  if (const Bitmap* skin = SkinMainSkin()) SkinBlendMask(back, *skin, x, y, mask);
}

// The plain skin at (x, y), read clamped: the blend by factor 0 without
// its arithmetic.
void PlainSkin(Bitmap& target, const Bitmap& skin, int x, int y) {
  const int tw = target.Width(), sw = skin.Width(), sh = skin.Height();
  // The number of target columns that lie inside the skin. With a skin 100 wide, x = 90 and a
  // target 30 wide, 10 columns are copied and the other 20 repeat column 99; an x past the skin
  // gives 0. Neither x nor y may be negative and the skin may not be empty, which the caller
  // checks.
  const int direct = std::clamp(sw - x, 0, tw);
  for (int r = 0; r < target.Height(); ++r) {
    const uint32_t* s = skin.Row(std::min(y + r, sh - 1));
    uint32_t* d = target.Row(r);
    for (int j = 0; j < direct; ++j) d[j] = s[x + j] | 0xFF000000u;
    for (int j = direct; j < tw; ++j) d[j] = s[sw - 1] | 0xFF000000u;
  }
}

// ---- icons ----

struct IconCell {
  // Three outcomes are told apart: size 0 for an unknown group, a size without a cell when there
  // is nothing to draw, and a size with a cell. The caption rules look at the size even when no
  // cell exists.
  int width = 0, height = 0;  // 0: no icon
  std::shared_ptr<Bitmap> cell;
};

// The group's icon drawn into the library's cell of its size; groups 7
// and 8 are the 12-pixel arrow, which has no list.
IconCell PrepareIcon(int group, int index) {
  struct Group {
    int group, w, h;
    SkinWork cell;
  };
  static constexpr Group kGroups[] = {
      {0, 16, 16, SkinWork::Icon16x16},  {1, 18, 18, SkinWork::Icon18x18},  {2, 28, 18, SkinWork::Icon28x18},
      {3, 32, 32, SkinWork::Icon32x32},  {4, 18, 18, SkinWork::Icon18x18},  {5, 16, 16, SkinWork::Icon16x16},
      {6, 12, 12, SkinWork::Icon12x12},  {7, 12, 12, SkinWork::Icon12x12}, {8, 12, 12, SkinWork::Icon12x12},
      {13, 20, 20, SkinWork::Icon20x20}, {14, 16, 16, SkinWork::Icon16x16}, {15, 16, 16, SkinWork::Icon16x16},
      {19, 16, 16, SkinWork::Icon16x16}, {21, 24, 24, SkinWork::Icon24x24},
  };
  IconCell icon;
  for (const Group& g : kGroups) {
    if (g.group != group) continue;
    icon.width = g.w;
    icon.height = g.h;
    const plat::ImageList* list = FormSkinLib->IconGroup(group);
    // Returns the size alone. A drop-down button comes this way with group 7 and index -1: it
    // counts as 12 x 12, yet has no cell.
    if (index < 0 || !list) return icon;
    icon.cell = WorkOf(g.cell);
    if (!icon.cell) return icon;
    // The cell is shared with earlier icons of this size, so it is painted over before the new one
    // is drawn.
    icon.cell->Fill(kPanel);
    plat::Canvas c(*icon.cell);
    list->Draw(c, 0, 0, index);
    return icon;
  }
  return icon;
}

// ---- the image button's sizes ----

enum class Frame { Box, Arrow };  // a frame rectangle; lines top, bottom and right

// x, y place the cell on a button at rest and px, py on a pressed one. An entry with w = 0 ends a
// size's list of spots.
struct Spot {
  int w, h;  // the cell this spot shows; 12 x 12 with Arrow is the arrow
  int x, y, px, py;
};

struct Area {
  int left, width;
};

struct Size {
  int width, height;  // the picture
  // A half-open range: minHeight belongs to the entry, maxHeight doesn't. Width 59 is split at 52,
  // so an image 51 high takes the 59 x 22 picture and one 52 high takes 59 x 52.
  int minHeight, maxHeight;  // of the image, for the widths chosen by height too
  SkinWork front, back;
  uint32_t fill, frame;
  Frame shape;
  Spot spots[3];
  bool captions;
  // Where a caption may stand, chosen by whether the button shows an icon. At 85 x 22 an icon
  // leaves 63 pixels from column 21; without one the caption has the full 85.
  Area withIcon, withoutIcon;
  bool onlyWithoutIconSize;  // a caption only for a group without icons
  // The top of the caption at rest and pressed.
  int y, py;
  // bold and plusOne take effect in the pressed look alone: a heavier caption, and a shift of one
  // pixel to the right. leftAligned starts the caption 4 pixels into its area instead of centring
  // it, and it shifts when pressed too.
  bool bold, plusOne, leftAligned;
};

// Stands for no upper limit in maxHeight.
constexpr int kAny = 1 << 30;

// The entries are filled by position, so a new field in Size must be added in the same place in
// every row. Spots left out of a row are zero and end its list. Two rows of one width need height
// ranges that don't overlap, because the first match wins.
const Size kSizes[] = {
    {12, 18, 0, kAny, SkinWork::Front12x18, SkinWork::Back12x18, kWhite, kBlack, Frame::Arrow,
     {{12, 12, 0, 3, 0, 4}}, false, {}, {}, false, 0, 0, false, false, false},
    {13, 22, 0, 52, SkinWork::Front13x22, SkinWork::Back13x22, kWhite, kBlack, Frame::Arrow,
     {{12, 12, 0, 5, 1, 6}}, false, {}, {}, false, 0, 0, false, false, false},
    {13, 52, 52, kAny, SkinWork::Front13x52, SkinWork::Back13x52, kWhite, kBlack, Frame::Arrow,
     {{12, 12, 0, 20, 1, 21}}, false, {}, {}, false, 0, 0, false, false, false},
    {19, 18, 0, kAny, SkinWork::Front19x18, SkinWork::Back19x18, kWhite, kBlack, Frame::Box,
     {{16, 16, 1, 1, 2, 2}}, false, {}, {}, false, 0, 0, false, false, false},
    {23, 22, 0, kAny, SkinWork::Front23x22, SkinWork::Back23x22, kWhite, kBlack, Frame::Box,
     {{16, 16, 4, 3, 5, 4}, {20, 20, 1, 1, 2, 2}}, false, {}, {}, false, 0, 0, false, false, false},
    {28, 28, 0, kAny, SkinWork::Front28x28, SkinWork::Back28x28, kWhite, kBlack, Frame::Box,
     {{24, 24, 2, 2, 3, 3}}, false, {}, {}, false, 0, 0, false, false, false},
    {30, 22, 0, kAny, SkinWork::Front30x22, SkinWork::Back30x22, kWhite, kBlack, Frame::Box,
     {{18, 18, 6, 2, 7, 3}, {20, 20, 5, 1, 6, 2}, {28, 18, 1, 2, 2, 3}}, true, {1, 28}, {1, 28}, true, 4, 5,
     true, false, false},
    {49, 18, 0, kAny, SkinWork::Front49x18, SkinWork::Back49x18, kWhite, kBlack, Frame::Box,
     {{16, 16, 1, 1, 2, 2}}, true, {8, 47}, {8, 47}, false, 2, 3, true, false, false},
    {59, 22, 0, 52, SkinWork::Front59x22, SkinWork::Back59x22, kWhite, kBlack, Frame::Box,
     {{16, 16, 3, 3, 4, 4}}, true, {21, 37}, {0, 59}, false, 4, 5, true, true, false},
    {59, 52, 52, kAny, SkinWork::Front59x52, SkinWork::Back59x52, kWhite, kBlack, Frame::Box,
     {{32, 32, 13, 3, 14, 4}}, true, {2, 56}, {2, 56}, false, 37, 38, false, true, false},
    {76, 22, 0, kAny, SkinWork::Front76x22, SkinWork::Back76x22, kWhite, kGrey, Frame::Box,
     {{16, 16, 3, 3, 4, 4}, {20, 20, 3, 1, 4, 2}}, true, {21, 54}, {0, 76}, false, 4, 5, false, true, false},
    {85, 22, 0, kAny, SkinWork::Front85x22, SkinWork::Back85x22, kWhite, kGrey, Frame::Box,
     {{16, 16, 3, 3, 4, 4}, {20, 20, 3, 1, 4, 2}}, true, {21, 63}, {0, 85}, false, 4, 5, false, true, false},
    {120, 25, 0, kAny, SkinWork::Front120x25, SkinWork::Back120x25, kGold, kGrey, Frame::Box,
     {{16, 16, 3, 3, 4, 4}, {20, 20, 3, 1, 4, 2}}, true, {21, 98}, {0, 120}, false, 4, 5, false, false, true},
};

// Null for a width outside the table; the caller then paints nothing.
const Size* SizeOf(int width, int height) {
  for (const Size& s : kSizes)
    if (s.width == width && height >= s.minHeight && height < s.maxHeight) return &s;
  return nullptr;
}

// Fills the whole bitmap first, so nothing of its former content survives. With Arrow the left
// column keeps the fill colour.
void DrawFrame(Bitmap& front, uint32_t fill, uint32_t colour, Frame shape) {
  front.Fill(fill);
  const int w = front.Width(), h = front.Height();
  // The rows are written directly and take stored pixel words, so the colour is converted first.
  const uint32_t line = plat::WordOf(colour);
  std::fill_n(front.Row(0), w, line);
  std::fill_n(front.Row(h - 1), w, line);
  for (int y = 0; y < h; ++y) {
    front.Row(y)[w - 1] = line;
    if (shape == Frame::Box) front.Row(y)[0] = line;
  }
}

void DrawCaption(Bitmap& front, const std::string& text, int x, int y, uint32_t colour, bool bold) {
  plat::Canvas c(front);
  // The assignment replaces the whole font, so colour and weight must be set after it.
  c.font = SkinCaptionFont();
  c.font.color = colour;
  c.font.bold = bold;
  // A clear brush leaves the button's pixels standing between the letters.
  c.brush.style = plat::BrushStyle::Clear;
  c.TextOut(x, y, text);
}

// A disabled button has no look of its own: it is painted as Normal with a grey caption.
struct Press {
  Look look;
  bool disabled;
};

// Widths from 150: masks stretched from the 76 x 22 pair, made for the call.
Bitmap StretchedMask(const Bitmap& mask, int width) {
  // Keeps the two border columns at each side and repeats the 72 between them. For width 150, 146
  // columns lie between the borders: two full tiles fill columns 2 to 145, the remaining 2 columns
  // get a scaled tile, and the right border starts at 148.
  Bitmap m(width, 22);
  plat::CopyRect(m, 0, 0, mask, 0, 0, 2, 22);
  const int n = (width - 4) / 72, r = (width - 4) % 72;
  for (int i = 0; i < n; ++i) plat::CopyRect(m, 2 + 72 * i, 0, mask, 2, 0, 72, 22);
  if (r > 0) {
    // The middle is copied out so that the scaling works on these 72 columns alone and draws no
    // border pixels into the remainder.
    Bitmap middle(72, 22);
    plat::CopyRect(middle, 0, 0, mask, 2, 0, 72, 22);
    plat::Canvas(m).StretchDraw({2 + 72 * n, 0, 2 + 72 * n + r, 22}, middle);
  }
  plat::CopyRect(m, width - 2, 0, mask, 74, 0, 2, 22);
  return m;
}

void PaintWideButton(Press p, int windowType, const TSkinPaintTarget& t, ui::Image* image, const char* caption) {
  // The picture is 22 high whatever the image's height. Its bitmaps are made for this call, since
  // the work bitmaps have fixed sizes and these widths are open-ended.
  const int width = image->Width();
  Bitmap back(width, 22);
  if (back.Empty()) return;
  back.Fill(static_cast<uint32_t>(t.Colour));
  BlendThroughWindow(back, t.X, t.Y, WindowMaskOf(windowType));
  // For the Normal look this copy is already the finished background. For the others DrawFrame
  // overwrites it, and the state mask then mixes the framed fill with back: 255 keeps the fill, 0
  // shows back.
  Bitmap front = back;
  if (p.look != Look::Normal) {
    const Bitmap mask = StretchedMask(
        p.look == Look::Hot ? FormSkinLib->ImageTransButton76x22Hot : FormSkinLib->ImageTransButton76x22Down, width);
    DrawFrame(front, kWhite, kGrey, Frame::Box);
    SkinBlendMask(front, back, 0, 0, mask);
  }
  if (caption && *caption) {
    plat::Canvas measure(front);
    measure.font = SkinCaptionFont();
    // Leaves 3 pixels free at each side, matching the caption's start at column 3.
    const std::string text = SkinFitTextWithDots(measure, caption, width - 6);
    const bool down = p.look == Look::Pressed;
    // The title colour goes with the skin showing through here; the buttons of fixed size write in
    // black.
    const uint32_t colour = p.disabled ? kGrey : static_cast<uint32_t>(ISkinEngine_GetTitleTextColor());
    DrawCaption(front, text, down ? 4 : 3, down ? 5 : 4, colour, false);
  }
  Hand(image, front);
}

// Picks the path by width: from 150 the stretched painter, 69 its own image list, any other width
// the table. The fixed sizes then share the last steps: background, state frame, icon, caption,
// hand-over. Each step draws over the one before, so the order can't change.
void PaintImageButton(Press p, int windowType, TSkinPaintTarget* target, int32_t alignToMask,
                      TSkinPaintTarget* maskOrigin, int group, int index, const char* caption) {
  if (!FormSkinLib || !target || !target->Image) return;
  ui::Image* image = ImageOf(target->Image);
  const TSkinPaintTarget& t = *target;
  const int width = image->Width(), height = image->Height();
  const bool down = p.look == Look::Pressed;
  const IconCell icon = PrepareIcon(group, index);
  // Goes by the group's size and the index, not by the cell. A caption therefore keeps the icon's
  // room free even when no icon gets drawn.
  const bool hasIcon = icon.width > 0 && index >= 0;

  if (width >= 150) {
    PaintWideButton(p, windowType, t, image, caption);
    return;
  }
  const Size* size = nullptr;
  std::shared_ptr<Bitmap> front, back;
  if (width == 69) {
    // A cell of the 69-pixel list over the colour, 70 % over the skin.
    front = WorkOf(SkinWork::Front69x21);
    if (!front) return;
    front->Fill(static_cast<uint32_t>(t.Colour));
    plat::Canvas c(*front);
    // This list holds one complete button for each look, so this width needs no frame and no state
    // mask.
    FormSkinLib->ImageList69x21Button.Draw(c, 0, 0, static_cast<int>(p.look));
    SkinBlendFactor(*front, t.X, t.Y, kSkinFactor70);
  } else {
    size = SizeOf(width, height);
    // An unlisted size keeps the picture it has.
    if (!size) return;
    front = WorkOf(size->front);
    back = WorkOf(size->back);
    if (!front || !back) return;
    back->Fill(static_cast<uint32_t>(t.Colour));
    const Bitmap& windowMask = WindowMaskOf(windowType);
    // Only the low byte of the flag counts.
    if ((alignToMask & 0xFF) && maskOrigin) {
      // The plain skin at the button's place, the colour over it through
      // the mask read at the button's place in its bar.
      // A control partly outside its window keeps its colour, as the
      // primitives leave it; never a blend over what the front last held.
      const Bitmap* skin = SkinMainSkin();
      if (skin && !skin->Empty() && t.X >= 0 && t.Y >= 0) {
        PlainSkin(*front, *skin, t.X, t.Y);
        // front serves as scratch space: it holds the skin as the source, while the result lands
        // in back. That frees front to be refilled below. The mask is read at the button's place
        // in its bar, so neighbouring buttons continue one shading.
        SkinBlendMaskAt(*back, *front, maskOrigin->X, maskOrigin->Y, windowMask);
      }
    } else {
      BlendThroughWindow(*back, t.X, t.Y, windowMask);
    }
    if (p.look == Look::Normal) {
      *front = *back;
    } else {
      const Bitmap* stateMask = FormSkinLib->ButtonMask(size->width, size->height, p.look == Look::Hot);
      if (!stateMask) return;
      // The frame is drawn opaque and then let through by the state mask, so the mask alone
      // decides how strongly fill and border show over the background.
      DrawFrame(*front, size->fill, size->frame, size->shape);
      SkinBlendMask(*front, *back, 0, 0, *stateMask);
    }
  }

  // The icon: the arrow of the narrow sizes always, else the size's cell
  // when the group's icons are of that size (never a cell left from an
  // earlier call).
  plat::Canvas c(*front);
  // The narrow sizes ignore the group and draw the library's arrow. White is its key colour, so
  // its white pixels leave the button visible.
  if (size && size->shape == Frame::Arrow) {
    const Spot& s = size->spots[0];
    c.DrawKeyed(down ? s.px : s.x, down ? s.py : s.y, FormSkinLib->Image12x12Dropdown, kWhite);
  } else if (hasIcon && icon.cell) {
    static constexpr Spot k69[] = {{16, 16, 3, 3, 4, 4}};
    const Spot* spots = size ? size->spots : k69;
    const int count = size ? 3 : 1;
    // Looks for the spot made for this icon size. A 20 x 20 icon on an 85 x 22 button fails the 16
    // x 16 spot and takes the second one, at (3, 1), or (4, 2) when pressed. A 32 x 32 icon
    // matches neither and is left out.
    for (int i = 0; i < count && spots[i].w; ++i)
      if (spots[i].w == icon.width && spots[i].h == icon.height) {
        c.Draw(down ? spots[i].px : spots[i].x, down ? spots[i].py : spots[i].y, *icon.cell);
        break;
      }
  }

  // The caption.
  Area area{};
  int y = 0, py = 0;
  bool bold = false, plusOne = false, leftAligned = false, captions = false;
  // No size means the 69-pixel button, which has no row in the table and so brings its own caption
  // values.
  if (!size) {
    captions = true;
    area = hasIcon ? Area{21, 47} : Area{0, 69};
    y = 4;
    py = 5;
    plusOne = true;
  } else if (size->captions && (!size->onlyWithoutIconSize || icon.width == 0)) {
    captions = true;
    area = hasIcon ? size->withIcon : size->withoutIcon;
    y = size->y;
    py = size->py;
    bold = size->bold;
    plusOne = size->plusOne;
    leftAligned = size->leftAligned;
  }
  if (captions && caption && *caption) {
    c.font = SkinCaptionFont();
    const SkinFitted fitted = SkinFitText(c, caption, area.width);
    // Centres within the area, then adds the area's left edge. On a 59 x 22 button with an icon, a
    // text 25 wide starts at (37 - 25) / 2 + 21 = 27, and at 28 when pressed.
    int x = leftAligned ? area.left + 4 : (area.width - fitted.width) / 2 + area.left;
    if (down && (plusOne || leftAligned)) ++x;
    DrawCaption(*front, fitted.text, x, down ? py : y, p.disabled ? kGrey : kBlack, down && bold);
  }
  Hand(image, *front);
}

// ---- system buttons ----

void PaintSystemButton(Look look, int windowType, TSkinPaintTarget* target, int kind) {
  // kind indexes the table of pictures below: 0 minimum, 1 maximum, 2 restore, 3 close. The check
  // here keeps that access inside its four entries.
  if (!FormSkinLib || !target || !target->Image || kind < 0 || kind > 3) return;
  ui::Image* image = ImageOf(target->Image);
  const bool close = kind == 3;
  std::shared_ptr<Bitmap> icon = WorkOf(close ? SkinWork::SysIcon41x18 : SkinWork::SysIcon26x18);
  if (!icon) return;
  icon->Fill(kWhite);
  const Bitmap* pictures[] = {&FormSkinLib->ImageSystemIconMinimum, &FormSkinLib->ImageSystemIconMaximum,
                              &FormSkinLib->ImageSystemIconRestore, &FormSkinLib->ImageSystemIconClose};
  plat::Canvas(*icon).Draw(0, 0, *pictures[kind]);

  // The icon's cell follows the kind, but the button's face follows the image's width. Widths
  // other than 26 and 41 have no work bitmaps here and end the call.
  const int width = image->Width();
  if (width != 26 && width != 41) return;
  const bool wide = width == 41;
  std::shared_ptr<Bitmap> front = WorkOf(wide ? SkinWork::SysFront41x18 : SkinWork::SysFront26x18);
  std::shared_ptr<Bitmap> back = WorkOf(wide ? SkinWork::SysBack41x18 : SkinWork::SysBack26x18);
  if (!front || !back) return;
  // Types outside the range from Main to Chat take the global mask without a lookup.
  const bool typed = windowType >= Main && windowType <= Chat;
  back->Fill(kPanel);
  BlendThroughWindow(*back, target->X, target->Y, typed ? WindowMaskOf(windowType) : FormSkinLib->ImageTransGlobal);
  if (look == Look::Normal) {
    *front = *back;
  } else {
    front->Fill(wide ? 0x0000FF : kGold);
    plat::Canvas c(*front);
    c.brush.color = wide ? 0x1E1EB9 : 0xA98226;
    // The darker colour marks the first and last columns alone; top and bottom have no line.
    c.FillRect({0, 0, 1, front->Height()});
    c.FillRect({front->Width() - 1, 0, front->Width(), front->Height()});
    SkinBlendMask(*front, *back, 0, 0, *FormSkinLib->ButtonMask(width, 18, look == Look::Hot));
  }
  // Pressed, the icon moves one pixel right and down.
  const int at = look == Look::Pressed ? 1 : 0;
  plat::Canvas(*front).Draw(at, at, *icon);
  Hand(image, *front);
}

// ---- combo and edit frames, boxes ----

void PaintComboBox(void* control, Look look) {
  if (!FormSkinLib || !control) return;
  ui::Image* image = ImageOf(control);
  // 28 is the least the three pieces need: 5 columns of left edge, 1 of strip and 22 of button.
  const int width = std::max(image->Width(), 28);
  const int height = look == Look::Pressed ? std::min(image->Height(), 22) : std::max(image->Height(), 22);
  Bitmap b(width, height);
  if (b.Empty()) return;
  plat::Canvas c(b);
  // The frame has two states and the button three, so Hot and Pressed share the lit frame and
  // differ in the button's cell.
  const int lit = look == Look::Normal ? 0 : 1;
  FormSkinLib->ImageList5x22ComboBox.Draw(c, 0, 0, lit);
  // Ends at width - 23, the last column before the button. At width 28 that is column 5 alone.
  for (int x = 5; x <= width - 23; ++x) FormSkinLib->ImageList1x22ComboBox.Draw(c, x, 0, lit);
  FormSkinLib->ImageList22x22ComboBox.Draw(c, width - 22, 0, static_cast<int>(look));
  Hand(image, b);
}

void PaintEdit(void* control, bool hot) {
  if (!FormSkinLib || !control) return;
  ui::Image* image = ImageOf(control);
  // The least size holding the fixed parts: 4 columns at the left, 2 at the right, and the 21 rows
  // of the pieces.
  const int width = std::max(image->Width(), 8), height = std::max(image->Height(), 21);
  Bitmap b(width, height);
  if (b.Empty()) return;
  plat::Canvas c(b);
  const int cell = hot ? 1 : 0;
  FormSkinLib->ImageList4x21Edit.Draw(c, 0, 0, cell);
  for (int x = 4; x <= width - 3; ++x) FormSkinLib->ImageList1x21Edit.Draw(c, x, 0, cell);
  FormSkinLib->ImageList2x21Edit.Draw(c, width - 2, 0, cell);
  Hand(image, b);
}

// Radio and check boxes share one list, and the exports below choose the cell. The work bitmap is
// the one used for 16 x 16 icons, which works because the picture is handed over before the call
// ends.
void PaintBox(void* control, int cell) {
  if (!FormSkinLib || !control) return;
  std::shared_ptr<Bitmap> b = WorkOf(SkinWork::Icon16x16);
  if (!b) return;
  b->Fill(kPanel);
  plat::Canvas c(*b);
  FormSkinLib->ImageList16x16Button.Draw(c, 0, 0, cell);
  Hand(ImageOf(control), *b);
}

// ---- bars into the caller's bitmap ----

std::shared_ptr<Bitmap> BitmapOf(SkinBitmap handle) {
  // Null without the library, for a zero handle and for a handle that finds no bitmap, so the bar
  // painters need this one check.
  return FormSkinLib && handle ? plat::FindBitmap(handle) : nullptr;
}

void PaintMiniPortalBar(SkinBitmap handle, bool expanded, bool hot) {
  std::shared_ptr<Bitmap> b = BitmapOf(handle);
  if (!b) return;
  const int width = b->Width();
  plat::Canvas c(*b);
  c.brush.color = kWhite;
  c.FillRect({0, 0, 1, b->Height()});
  const Bitmap& piece = hot ? FormSkinLib->ImageMiniPortalNavBarHot10x20 : FormSkinLib->ImageMiniPortalNavBarCold10x20;
  // Column 0 is the white line, so the tiles start at 1. In a bar 100 wide nine pieces cover
  // columns 1 to 90; the tenth starts at 91, and its last column falls past the edge.
  for (int i = 0; i < (width - 1) / 10; ++i) c.Draw(1 + 10 * i, 0, piece);
  if (const int r = (width - 1) % 10) c.Draw(width - r, 0, piece);
  // The 12-pixel sign ends two columns before the right edge and sits one row lower in the hot
  // look.
  c.DrawKeyed(width - 14, hot ? 5 : 4, expanded ? FormSkinLib->Image12x12Collapse : FormSkinLib->Image12x12Expand,
              kWhite);
}

}  // namespace

// One source for the caption font, so a text is measured with the same face and size it is drawn
// with.
plat::Font SkinCaptionFont() {
  plat::Font f;
  f.face = "Tahoma";
  f.SetSize(8);
  return f;
}

SkinFitted SkinFitText(plat::Canvas& canvas, std::string_view text, int maxWidth) {
  int fit = 0;
  plat::Size whole;
  // When measuring fails the text comes back whole with width 0.
  if (!canvas.TextFit(text, maxWidth, fit, whole)) return {std::string(text), 0};
  // Strictly less: a text exactly maxWidth wide goes on to the cut below and reports the same
  // width.
  if (whole.width < maxWidth) return {std::string(text), whole.width};
  // The clamp protects substr: a negative count would turn into a huge one in the cast to size_t.
  // Reporting maxWidth makes a centred caption start at the left edge of its area.
  return {std::string(text.substr(0, static_cast<size_t>(std::clamp(fit, 0, static_cast<int>(text.size()))))),
          maxWidth};
}

std::string SkinFitTextWithDots(plat::Canvas& canvas, std::string_view text, int areaWidth) {
  int fit = 0;
  plat::Size whole;
  // The fit is measured 10 pixels short to leave room for the dots, but the decision to cut uses
  // the full width. With areaWidth 144, a text 140 wide stays whole, while one 160 wide is cut to
  // what fits in 134 and gets the dots.
  if (!canvas.TextFit(text, areaWidth - 10, fit, whole) || whole.width < areaWidth) return std::string(text);
  return std::string(text.substr(0, static_cast<size_t>(std::clamp(fit, 0, static_cast<int>(text.size()))))) + "..";
}

// ---- the exports ----

#define IMAGE_BUTTON(name, look, disabled)                                                                   \
  void name(int32_t windowType, TSkinPaintTarget* target, int32_t align, TSkinPaintTarget* maskOrigin,      \
            int32_t group, int32_t index, const char* caption) {                                             \
    PaintImageButton({look, disabled}, windowType, target, align, maskOrigin, group, index, caption);        \
  }
// Leaving and releasing both paint the Normal look, so a button released under the pointer stays
// unlit until the next enter call.
IMAGE_BUTTON(ISkinEngine_SpeedButtonMouseEnter, Look::Hot, false)
IMAGE_BUTTON(ISkinEngine_SpeedButtonMouseLeave, Look::Normal, false)
IMAGE_BUTTON(ISkinEngine_SpeedButtonMouseDown, Look::Pressed, false)
IMAGE_BUTTON(ISkinEngine_SpeedButtonMouseUp, Look::Normal, false)
IMAGE_BUTTON(ISkinEngine_SpeedButtonDisabled, Look::Normal, true)
#undef IMAGE_BUTTON

#define DROPDOWN(name, look)                                                                      \
  void name(int32_t windowType, TSkinPaintTarget* target, TSkinPaintTarget* maskOrigin) {         \
    PaintImageButton({look, false}, windowType, target, 1, maskOrigin, 7, -1, "");                \
  }
DROPDOWN(ISkinEngine_DropdownButtonMouseEnter, Look::Hot)
DROPDOWN(ISkinEngine_DropdownButtonMouseLeave, Look::Normal)
DROPDOWN(ISkinEngine_DropdownButtonMouseDown, Look::Pressed)
DROPDOWN(ISkinEngine_DropdownButtonMouseUp, Look::Normal)
#undef DROPDOWN

void ISkinEngine_SystemButtonMouseEnter(int32_t w, TSkinPaintTarget* t, int32_t k) { PaintSystemButton(Look::Hot, w, t, k); }
void ISkinEngine_SystemButtonMouseLeave(int32_t w, TSkinPaintTarget* t, int32_t k) { PaintSystemButton(Look::Normal, w, t, k); }
void ISkinEngine_SystemButtonMouseDown(int32_t w, TSkinPaintTarget* t, int32_t k) { PaintSystemButton(Look::Pressed, w, t, k); }
void ISkinEngine_SystemButtonMouseUp(int32_t w, TSkinPaintTarget* t, int32_t k) { PaintSystemButton(Look::Normal, w, t, k); }

void ISkinEngine_ComboBoxMouseEnter(void* image) { PaintComboBox(image, Look::Hot); }
void ISkinEngine_ComboBoxMouseLeave(void* image) { PaintComboBox(image, Look::Normal); }
void ISkinEngine_ComboBoxMouseDown(void* image) { PaintComboBox(image, Look::Pressed); }
// Released over the box the pointer is still on it.
void ISkinEngine_ComboBoxMouseUp(void* image) { PaintComboBox(image, Look::Hot); }

bool ISkinEngine_ComboBoxTestHitDownButton(void* image, int32_t x, int32_t y) {
  if (!image) return false;
  const int width = ImageOf(image)->Width();
  // Matches what PaintComboBox draws: the button fills the last 22 columns and 22 rows. At width
  // 100 that is x from 78 to 99 and y from 0 to 21. The library isn't needed, so the answer is the
  // same before it is set up.
  return x >= width - 22 && x < width && y >= 0 && y <= 21;
}

void ISkinEngine_EditMouseEnter(void* image) { PaintEdit(image, true); }
void ISkinEngine_EditMouseLeave(void* image) { PaintEdit(image, false); }

// Radio cells start at 6: the hot look adds 1 and a checked box adds 3, so checked and hot is 10.
// Pressing shows the hot cell.
void ISkinEngine_RadioButtonMouseEnter(void* image, uint8_t checked) { PaintBox(image, checked ? 10 : 7); }
void ISkinEngine_RadioButtonMouseLeave(void* image, uint8_t checked) { PaintBox(image, checked ? 9 : 6); }
void ISkinEngine_RadioButtonMouseDown(void* image, uint8_t checked) { PaintBox(image, checked ? 10 : 7); }
// The same scheme as the radio cells, counted from 0.
void ISkinEngine_CheckButtonMouseEnter(void* image, uint8_t checked) { PaintBox(image, checked ? 4 : 1); }
void ISkinEngine_CheckButtonMouseLeave(void* image, uint8_t checked) { PaintBox(image, checked ? 3 : 0); }
void ISkinEngine_CheckButtonMouseDown(void* image, uint8_t checked) { PaintBox(image, checked ? 4 : 1); }

void ISkinEngine_SeparatorCollapse(void* image) {
  if (FormSkinLib && image) Hand(ImageOf(image), FormSkinLib->Image7x185SeparatorCollapse);
}
void ISkinEngine_SeparatorExpand(void* image) {
  if (FormSkinLib && image) Hand(ImageOf(image), FormSkinLib->Image7x185SeparatorExpand);
}

void ISkinEngine_ListGroupBar(SkinBitmap bitmap, uint8_t selected, int32_t flag) {
  std::shared_ptr<Bitmap> b = BitmapOf(bitmap);
  if (!b) return;
  // selected outranks flag: a selected bar takes look 0 whatever the flag says.
  const int look = selected ? 0 : flag ? 1 : 2;
  const int width = b->Width();
  plat::Canvas c(*b);
  // The list of ends holds a left and a right piece for each look, at 2 x look and 2 x look + 1.
  // The strip's list has one cell per look and is indexed by look itself.
  FormSkinLib->ImageList3x30ListGroup.Draw(c, 3, 2, 2 * look);
  FormSkinLib->ImageList3x30ListGroup.Draw(c, width - 6, 2, 2 * look + 1);
  // Fills the gap between the ends one column at a time: the left piece covers columns 3 to 5, the
  // right one starts at width - 6. A bar too narrow for a gap draws no strip.
  for (int x = 6; x <= width - 7; ++x) FormSkinLib->ImageList1x30ListGroup.Draw(c, x, 2, look);
}

void ISkinEngine_ListGroupSelectItem(SkinBitmap bitmap) {
  std::shared_ptr<Bitmap> b = BitmapOf(bitmap);
  if (!b) return;
  const int width = b->Width();
  plat::Canvas c(*b);
  // Both edges, the strip between.
  FormSkinLib->ImageList1x23ListGroup.Draw(c, 2, 2, 0);
  FormSkinLib->ImageList1x23ListGroup.Draw(c, width - 3, 2, 0);
  for (int x = 3; x <= width - 4; ++x) FormSkinLib->ImageList1x23ListGroup.Draw(c, x, 2, 1);
}

void ISkinEngine_MiniPortalGroupBarCold(SkinBitmap bitmap, uint8_t expanded) {
  PaintMiniPortalBar(bitmap, expanded != 0, false);
}
void ISkinEngine_MiniPortalGroupBarHot(SkinBitmap bitmap, uint8_t expanded) {
  PaintMiniPortalBar(bitmap, expanded != 0, true);
}
