// The painters of window parts: corners, borders, plain and special panels,
// the head-photo frame, tabs, strips, placeholder thumbnails and the rubber
// band. Each paints a new bitmap of the control's size and hands it over;
// a missing control, an unused window type or a failed size check leaves
// the control's picture as it was.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/gui/display.h"
#include "platform/paint/canvas.h"
#include "platform/ui/control.h"
#include "skinkit/blend.h"
#include "skinkit/buttons.h"
#include "skinkit/formskinlib.h"
#include "skinkit/skinkit.h"
#include "skinkit/skinstate.h"

using plat::Bitmap;

namespace {

constexpr uint32_t kPanelColour = 0xF3F0EC;
constexpr uint32_t kBottomCornerColour = 0xF5E9DE;
constexpr uint32_t kBelowStripColour = 0xF7F0EA;
constexpr uint32_t kBorderDark = 0x5B5B5B, kBorderLight = 0xACACAC;
constexpr uint32_t kSideDark = 0x565656, kSideLight = 0xB5B5B5;

// Window types whose masks a painter blends through.
bool PanelType(int t) { return t == Global || (t >= Main && t <= Chat); }
bool BarType(int t) {
  return t == ToolBarMiddle || t == ToolBarMiddleAdd || t == ToolBarBottom || t == ToolBarBottomEdge ||
         t == ChatTabBar || t == ChatPanelRight;
}

const Bitmap* MaskOf(int type) { return FormSkinLib ? FormSkinLib->WindowMask(type) : nullptr; }

std::shared_ptr<Bitmap> WorkOf(SkinWork which) {
  return FormSkinLib ? plat::FindBitmap(FormSkinLib->Work(which)) : nullptr;
}

// The skin through the mask, both at window coordinates; without a skin or
// a mask the work keeps its own colour.
void BlendWindow(Bitmap& work, int x, int y, const Bitmap* mask) {
  const Bitmap* skin = SkinMainSkin();
  if (skin && mask) SkinBlendMask(work, *skin, x, y, *mask);
}

void PlainSkin(Bitmap& work, int x, int y) { SkinBlendFactor(work, x, y, 0.0f); }

// A work of the given size filled with a colour; empty when the size is
// refused.
Bitmap Filled(int w, int h, uint32_t colour) {
  Bitmap b(w, h);
  if (!b.Empty()) b.Fill(colour);
  return b;
}

void HandToImage(ui::Image& image, Bitmap&& work) {
  image.Picture = std::move(work);
  image.Invalidate();
}

void DrawOnPaintBox(ui::PaintBox& box, const Bitmap& work) { box.Canvas().Draw(0, 0, work); }

// A cache of exactly the paint box's size receives a copy.
void CopyToCache(const TSkinPaintTarget& t, const Bitmap& work) {
  Bitmap* cache = t.CacheBitmap;
  if (!cache || cache->Width() != t.PaintBox->Width() || cache->Height() != t.PaintBox->Height()) return;
  plat::Canvas(*cache).Draw(0, 0, work);
}

// A fresh bitmap's font, black, over what is there.
void CaptionFont(plat::Canvas& c) {
  c.font = SkinCaptionFont();
  c.font.color = 0;
  c.brush.style = plat::BrushStyle::Clear;
}

// The system tab's background: column 0 from one cell, the rest from the next.
bool SysTabBackground(Bitmap& work, int look) {
  std::shared_ptr<Bitmap> column = WorkOf(SkinWork::SysTab1x28);
  if (!column) return false;
  const plat::ImageList& list = FormSkinLib->ImageList1x28SysTab;
  plat::Canvas cc(*column), wc(work);
  for (int cell = look; cell <= look + 1; ++cell) {
    column->Fill(0);
    list.Draw(cc, 0, 0, cell);
    if (cell == look) {
      wc.Draw(0, 0, *column);
    } else {
      for (int x = 1; x < work.Width(); ++x) wc.Draw(x, 0, *column);
    }
  }
  return true;
}

// The pixels a dotted pen of the width draws for a frame inside the
// rectangle, as the canvas draws it, in runs.
std::vector<plat::Rect> SkinDottedFrame(const plat::Rect& r, int w) {
  std::vector<plat::Rect> dots;
  if (r.Empty() || w <= 0) return dots;
  // Bands along the top and bottom, then the sides between them, so that
  // no pixel is drawn twice; dots as long as the pen from each side's start.
  auto along = [&](int from, int to, int origin, auto make) {
    for (int s = origin; s < to; s += 2 * w) {
      int a = std::max(s, from), b = std::min(s + w, to);
      if (a < b) dots.push_back(make(a, b));
    }
  };
  along(r.left, r.right, r.left, [&](int a, int b) { return plat::Rect{a, r.top, b, std::min(r.top + w, r.bottom)}; });
  if (r.Height() > w)
    along(r.left, r.right, r.left, [&](int a, int b) {
      return plat::Rect{a, std::max(r.bottom - w, r.top + w), b, r.bottom};
    });
  if (r.Height() > 2 * w && r.Width() > 0) {
    along(r.top + w, r.bottom - w, r.top, [&](int a, int b) { return plat::Rect{r.left, a, r.left + w, b}; });
    if (r.Width() > w)
      along(r.top + w, r.bottom - w, r.top, [&](int a, int b) {
        return plat::Rect{std::max(r.right - w, r.left + w), a, r.right, b};
      });
  }
  return dots;
}

}  // namespace

int32_t ISkinEngine_PaintCorner(int32_t windowType, TSkinPaintTarget* target, TSkinPaintTarget* maskOrigin,
                                int32_t corner) {
  if (!target || !target->Image || corner < 0 || corner > 3) return 0;
  const bool bottom = corner >= 2;
  if (bottom && !maskOrigin) return 0;
  const bool ownMask = windowType == ToolBarMiddle || (windowType >= ToolBarBottom && windowType <= ChatPanelRight);
  const Bitmap* mask = MaskOf(ownMask ? windowType : Global);
  std::shared_ptr<Bitmap> work = WorkOf(SkinWork::Corner10x10);
  std::shared_ptr<Bitmap> layer = WorkOf(SkinWork::CornerLayer10x10);
  if (!work || !layer || !mask) return 0;
  const Bitmap* skin = SkinMainSkin();
  const int x = target->X, y = target->Y;
  if (!bottom) {
    work->Fill(kPanelColour);
    BlendWindow(*work, x, y, mask);
    const Bitmap& overlay = corner == 0 ? FormSkinLib->ImageCornerLfTp10x10 : FormSkinLib->ImageCornerRtTp10x10;
    if (skin) SkinBlendOverlay(overlay, *work, *skin, x, y, kSkinFactor70);
  } else {
    layer->Fill(kBottomCornerColour);
    PlainSkin(*layer, x, y);
    work->Fill(kBottomCornerColour);
    SkinBlendMaskAt(*work, *layer, maskOrigin->X, maskOrigin->Y, *mask);
    const Bitmap& overlay = corner == 2 ? FormSkinLib->ImageCornerLfBt10x10 : FormSkinLib->ImageCornerRtBt10x10;
    SkinBlendOverlay(overlay, *work, *layer, 0, 0, kSkinFactor70);
  }
  HandToImage(*target->Image, Bitmap(*work));
  return 1;
}

namespace {

// One border: the first row (or column) in one tone, the rest in the other.
void PaintBorder(TSkinPaintTarget* t, bool rows, uint32_t first, uint32_t rest) {
  if (!t || !t->PaintBox) return;
  Bitmap work = Filled(t->PaintBox->Width(), t->PaintBox->Height(), rest);
  if (work.Empty()) return;
  plat::Canvas c(work);
  c.brush.color = first;
  c.FillRect(rows ? plat::Rect{0, 0, work.Width(), 1} : plat::Rect{0, 0, 1, work.Height()});
  SkinBlendFactor(work, t->X, t->Y, kSkinFactor70);
  DrawOnPaintBox(*t->PaintBox, work);
}

// A strip drawn in every column over a fill below it; the skin is not used.
void PaintStripPanel(void* paintBox, int minHeight, int stripHeight, bool bevel) {
  auto* box = static_cast<ui::PaintBox*>(paintBox);
  if (!box || !FormSkinLib || box->Height() < minHeight) return;
  Bitmap work(box->Width(), box->Height());
  if (work.Empty()) return;
  plat::Canvas c(work);
  c.brush.color = kBelowStripColour;
  c.FillRect({0, stripHeight, work.Width(), work.Height()});
  const Bitmap& strip = bevel ? FormSkinLib->Image1x25MainTop : FormSkinLib->Image1x20MainTop;
  for (int x = 0; x < work.Width(); ++x) c.Draw(x, 0, strip);
  DrawOnPaintBox(*box, work);
}

}  // namespace

void ISkinEngine_PaintBorderTop(TSkinPaintTarget* t) { PaintBorder(t, true, kBorderDark, kBorderLight); }
void ISkinEngine_PaintBorderBottom(TSkinPaintTarget* t) { PaintBorder(t, true, kBorderLight, kBorderDark); }
void ISkinEngine_PaintBorderLeft(TSkinPaintTarget* t) { PaintBorder(t, false, kSideDark, kSideLight); }
void ISkinEngine_PaintBorderRight(TSkinPaintTarget* t) { PaintBorder(t, false, kSideLight, kSideDark); }

void ISkinEngine_PaintBevelPanel(void* paintBox) { PaintStripPanel(paintBox, 30, 25, true); }
void ISkinEngine_PaintPanelTop(void* paintBox) { PaintStripPanel(paintBox, 20, 20, false); }

void ISkinEngine_PaintPanel(int32_t windowType, TSkinPaintTarget* t, int32_t colour) {
  if (!t || !t->PaintBox) return;
  Bitmap work = Filled(t->PaintBox->Width(), t->PaintBox->Height(), static_cast<uint32_t>(colour));
  if (work.Empty()) return;
  // Types without a panel mask (bars, -1) show the plain skin.
  if (PanelType(windowType))
    BlendWindow(work, t->X, t->Y, MaskOf(windowType));
  else
    PlainSkin(work, t->X, t->Y);
  DrawOnPaintBox(*t->PaintBox, work);
  CopyToCache(*t, work);
}

void ISkinEngine_PaintPanel4CustomSkin(int32_t windowType, SkinBitmap skin, TSkinPaintTarget* t) {
  if (!skin || !t || !t->CacheBitmap) return;
  std::shared_ptr<Bitmap> custom = plat::FindBitmap(skin);
  if (!custom || custom->Empty()) return;
  Bitmap work = Filled(custom->Width(), custom->Height(), kPanelColour);
  if (work.Empty()) return;
  const bool ownMask = windowType == ToolBarMiddle || windowType == ToolBarBottom || windowType == ToolBarBottomEdge ||
                       windowType == Login || windowType == ChatTabBar;
  if (ownMask) {
    if (const Bitmap* mask = MaskOf(windowType)) SkinBlendMask(work, *custom, t->X, t->Y, *mask);
  } else {
    PlainSkin(work, t->X, t->Y);
  }
  plat::Canvas(*t->CacheBitmap).Draw(0, 0, work);
}

void ISkinEngine_PaintPanel4Image(int32_t windowType, TSkinPaintTarget* t) {
  if (!t || !t->Image) return;
  Bitmap work = Filled(t->Image->Width(), t->Image->Height(), kPanelColour);
  if (work.Empty()) return;
  if (PanelType(windowType))
    BlendWindow(work, t->X, t->Y, MaskOf(windowType));
  else
    PlainSkin(work, t->X, t->Y);
  HandToImage(*t->Image, std::move(work));
}

namespace {

// The colour blended over the plain skin through a bar's mask, read at
// (mx, my) plus the local position; null when nothing is to be drawn.
bool SpecialWork(int windowType, const TSkinPaintTarget& t, int mx, int my, uint32_t colour, Bitmap& a) {
  if (!BarType(windowType)) return false;
  const Bitmap* mask = MaskOf(windowType);
  if (!mask) return false;
  a = Filled(t.PaintBox->Width(), t.PaintBox->Height(), colour);
  Bitmap b = Filled(t.PaintBox->Width(), t.PaintBox->Height(), colour);
  if (a.Empty() || b.Empty()) return false;
  PlainSkin(b, t.X, t.Y);
  SkinBlendMaskAt(a, b, mx, my, *mask);
  return true;
}

}  // namespace

void ISkinEngine_PaintSpecialPanel(int32_t windowType, TSkinPaintTarget* t, int32_t colour) {
  if (!t || !t->PaintBox) return;
  Bitmap a(0, 0);
  // The bar's mask is laid out in the bar's own coordinates.
  if (!SpecialWork(windowType, *t, 0, 0, static_cast<uint32_t>(colour), a)) return;
  DrawOnPaintBox(*t->PaintBox, a);
  CopyToCache(*t, a);
}

void ISkinEngine_PaintSpecialPanel4Image(int32_t windowType, TSkinPaintTarget* t) {
  if (!t || !t->Image) return;
  const bool used = windowType == ToolBarMiddle || windowType == ToolBarBottom || windowType == ToolBarBottomEdge ||
                    windowType == ChatTabBar || windowType == ChatPanelRight;
  const Bitmap* mask = MaskOf(windowType);
  if (!used || !mask || !SkinMainSkin()) return;
  ui::Image& image = *t->Image;
  Bitmap work(image.Width(), image.Height());
  if (work.Empty()) return;
  if (!image.Picture.Empty()) {
    Bitmap current = image.Picture;
    current.SetTransparent(false);
    plat::Canvas(work).Draw(0, 0, current);
  }
  // Unlike the special panel, the mask is read at window coordinates.
  BlendWindow(work, t->X, t->Y, mask);
  HandToImage(image, std::move(work));
}

void ISkinEngine_PaintSpecialPanelAlignBkgd(int32_t windowType, TSkinPaintTarget* t, TSkinPaintTarget* maskOrigin,
                                            int32_t colour) {
  if (!t || !t->PaintBox || !maskOrigin) return;
  Bitmap a(0, 0);
  if (!SpecialWork(windowType, *t, maskOrigin->X, maskOrigin->Y, static_cast<uint32_t>(colour), a)) return;
  DrawOnPaintBox(*t->PaintBox, a);
}

void ISkinEngine_PaintHeadFrame(int32_t headSize, int32_t windowType, TSkinPaintTarget* t, int32_t frameColour,
                                int32_t fillColour) {
  if (!t || !t->PaintBox || !FormSkinLib) return;
  const int w = t->PaintBox->Width(), h = t->PaintBox->Height();
  Bitmap a = Filled(w, h, static_cast<uint32_t>(frameColour));
  Bitmap b = Filled(w, h, static_cast<uint32_t>(fillColour));
  if (a.Empty() || b.Empty()) return;
  const bool own = windowType == Main || windowType == MsgEgLarge || windowType == MsgEgSmall || windowType == Chat;
  BlendWindow(b, t->X, t->Y, MaskOf(own ? windowType : Global));
  const Bitmap& head = headSize == 13   ? FormSkinLib->ImageTransHead56x56
                       : headSize == 14 ? FormSkinLib->ImageTransHead76x76
                                        : FormSkinLib->ImageTransHead48x48;
  SkinBlendMask(a, b, 0, 0, head);
  DrawOnPaintBox(*t->PaintBox, a);
}

void ISkinEngine_PaintSysTab(TSkinPaintTarget* t, int32_t look, int32_t iconIndex) {
  if (!t || !t->Image || t->Image->Height() < 28) return;
  std::shared_ptr<Bitmap> piece = WorkOf(SkinWork::SysTab20x20);
  Bitmap work(t->Image->Width(), t->Image->Height());
  if (!piece || work.Empty() || !SysTabBackground(work, look)) return;
  const int a = work.Width() / 2 - 10;
  plat::Canvas pc(*piece), wc(work);
  piece->Fill(0);
  pc.Draw(-a, -5, work);
  FormSkinLib->ImageList20x20SysTab.Draw(pc, 0, 0, iconIndex);
  wc.Draw(a, 5, *piece);
  SkinBlendFactor(work, t->X, t->Y, kSkinFactor85);
  HandToImage(*t->Image, std::move(work));
}

void ISkinEngine_PaintSysTabText(TSkinPaintTarget* t, int32_t look, const char* text) {
  if (!t || !t->Image || t->Image->Height() < 28) return;
  Bitmap work(t->Image->Width(), t->Image->Height());
  if (work.Empty() || !SysTabBackground(work, look)) return;
  plat::Canvas c(work);
  CaptionFont(c);
  const SkinFitted fitted = SkinFitText(c, text ? text : "", work.Width());
  c.TextOut((work.Width() - fitted.width) / 2 + 1, 7, fitted.text);
  SkinBlendFactor(work, t->X, t->Y, kSkinFactor85);
  HandToImage(*t->Image, std::move(work));
}

void ISkinEngine_PaintTab(uint8_t selected, void* image, const char* text) {
  auto* im = static_cast<ui::Image*>(image);
  if (!im || !FormSkinLib || im->Width() != 60 || im->Height() != 25) return;
  Bitmap work = selected ? FormSkinLib->Image60x25TabSelect : FormSkinLib->Image60x25TabCold;
  if (work.Empty()) return;
  work.SetTransparent(false);
  plat::Canvas c(work);
  CaptionFont(c);
  const SkinFitted fitted = SkinFitText(c, text ? text : "", 58);
  c.TextOut((58 - fitted.width) / 2 + 1, 7, fitted.text);
  HandToImage(*im, std::move(work));
}

void ISkinEngine_PaintThumbImage(int32_t x, int32_t y, int32_t kind, SkinBitmap bitmap) {
  if (!FormSkinLib || kind < 0 || kind > 3) return;
  std::shared_ptr<Bitmap> target = plat::FindBitmap(bitmap);
  if (!target) return;
  const Bitmap* pictures[] = {&FormSkinLib->Image75x56Pict43, &FormSkinLib->Image40x56Pict34,
                              &FormSkinLib->Image32x32Pict11, &FormSkinLib->Image56x56Pict11};
  plat::Canvas(*target).Draw(x, y, *pictures[kind]);
}

void ISkinEngine_DrawNotXorRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // A 2-pixel dotted grey pen in not-xor: drawn twice, the screen is back.
  // The device orders the corners, so a band dragged up or left shows too.
  const plat::Rect r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  std::vector<plat::Rect> dots = SkinDottedFrame(r, 2);
  if (!dots.empty()) plat::gui::CurrentDisplay().NotXorRects(dots, 0x808080);
}
