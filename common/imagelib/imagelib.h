// The light image library: a form that is never shown and carries the small
// pictures of the presence card, the mini page and the hall's lists as image
// lists, the work bitmaps a picture is fetched into before it is drawn, the
// painters of the two rank badges and a kit that lays out, paints and
// drives a skinned vertical scroll bar. One instance a process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bitmap.h"
#include "platform/paint/imagelist.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"

// One skinned vertical scroll bar, kept by its user (pixels from the top of
// a paint box 13 wide and H high).
struct TVScrollState {
  int32_t Zone = 0;  // last press: 0 none, 1 up, 2 down, 3 thumb, 4 above, 5 below the thumb
  int32_t ThumbTop = 0;
  int32_t ThumbLength = 0;
  int32_t GripTop = 0;
  int32_t TrackLength = 0;
  float PageRatio = 0;  // visible height / content height
  float Position = 0;   // 0 .. 1 - PageRatio
  int32_t ContentOffset = 0;  // -(pixels scrolled)
  int32_t DragY = 0;
};

class TFormImageLibLite : public ui::Form {
 public:
  TFormImageLibLite();
  ~TFormImageLibLite() override;

  plat::ImageList ImageList3x20{3, 20, false};
  plat::ImageList ImageList1x20{1, 20, false};
  plat::ImageList ImageList16x16Level{16, 16};
  plat::ImageList ImageList46x20TabBar{46, 20, false};
  plat::ImageList ImageList13x14VScrollBar{13, 14, false};
  plat::ImageList ImageList13x11VScrollBar{13, 11, false};
  plat::ImageList ImageList13x2VScrollBar{13, 2, false};
  plat::ImageList ImageList13x1VScrollBar{13, 1, false};
  plat::ImageList ImageList16x16WallIcon{16, 16};
  plat::ImageList ImageList12x12PrsnCastColor{12, 12};
  ui::Image* Image12x12PrsnMsg;

  // The work bitmaps, made in this order by FormCreate; null from the first
  // that could not be made on.
  plat::Bitmap* m_pBitmap16x16 = nullptr;
  plat::Bitmap* m_pBitmap16x16Trans = nullptr;
  plat::Bitmap* m_pBitmap12x12Trans = nullptr;
  plat::Bitmap* m_pBitmap46x20 = nullptr;
  plat::Bitmap* m_pBitmap3x20 = nullptr;
  plat::Bitmap* m_pBitmap1x20 = nullptr;
  plat::Bitmap* m_pBitmap13x14 = nullptr;
  plat::Bitmap* m_pBitmap13x11 = nullptr;
  plat::Bitmap* m_pBitmap13x2 = nullptr;
  plat::Bitmap* m_pBitmap13x1 = nullptr;
  static constexpr int kWorkBitmaps = 10;
  plat::Bitmap* WorkBitmap(int i) const;

  // Rank badges: the picture of the level that experience gives, and the
  // image's hint.
  void PaintOnlineBadge(ui::Image* image, int32_t experience);
  void PaintShareBadge(ui::Image* image, int32_t experience);

  // The scroll bar kit. The paint box's height is the bar's; PaintScrollBar
  // draws on the paint box's canvas (from its OnPaint), every pixel of its
  // 13 columns, or nothing (false) when a bar partly dirty has no bitmap to
  // draw through; the kit's own repaints invalidate the paint box.
  void LayoutScrollBar(ui::PaintBox* box, TVScrollState& state, float pageRatio, float position);
  bool PaintScrollBar(ui::PaintBox* box, int32_t zone, int32_t gripTop, int32_t thumbLength, int32_t thumbTop);
  // The same picture into a bitmap 13 x height (the bar's whole picture).
  void PaintScrollBarInto(plat::Bitmap& bar, int32_t zone, int32_t gripTop, int32_t thumbLength,
                          int32_t thumbTop);
  void PressScrollBar(ui::MouseButton button, ui::PaintBox* box, int y, TVScrollState& state);
  void ReleaseScrollBar(ui::MouseButton button, int step, int contentHeight, ui::PaintBox* box,
                        TVScrollState& state);
  void DragScrollBar(int contentHeight, ui::PaintBox* box, int y, TVScrollState& state);

 private:
  void FormCreate();
  void FormDestroy();
  void PaintBadge(ui::Image* image, int32_t experience, bool online);
  // Cell i of a list through its work bitmap onto a canvas; nothing without
  // the bitmap.
  void Fetch(const plat::ImageList& list, int i, plat::Bitmap* work, plat::Canvas& canvas, int x, int y);
  // The bar's pieces on a canvas whose clip holds w x h at the origin, each
  // run of like rows w pixels wide.
  void PaintBarOn(plat::Canvas& canvas, int w, int h, int32_t zone, int32_t gripTop, int32_t thumbLength,
                  int32_t thumbTop);

  plat::BitmapHandle m_handles[kWorkBitmaps] = {};
};

// The instance of the process (set by the first one made, cleared when it
// goes).
extern TFormImageLibLite* FormImageLibLite;

// The badge's level of an experience: days = e / 120 against
// t(i) = i (i + 4), 0..144; and its hint (GBK).
int BadgeLevel(int32_t experience);
std::string BadgeHint(int32_t experience, bool online);
