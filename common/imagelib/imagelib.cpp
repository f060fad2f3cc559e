/*
 * Draws level badges into image controls and a 13-pixel-wide vertical scroll bar into paint boxes,
 * both from shared picture lists. FormCreate makes the work bitmaps and loads the lists; Fetch
 * then carries each picture through a work bitmap to the target canvas. A scroll bar's state lives
 * in the caller's TVScrollState: LayoutScrollBar turns page ratio and position into pixels,
 * PressScrollBar records the zone that was hit, DragScrollBar moves the thumb, and
 * ReleaseScrollBar carries out button and track clicks. The last two derive ContentOffset from the
 * new position.
 */
#include "common/imagelib/imagelib.h"

#include <algorithm>
#include <cstring>

#include "common/pictures/liteimages.h"
#include "platform/paint/canvas.h"

TFormImageLibLite* FormImageLibLite = nullptr;

namespace {

constexpr uint32_t kBadgeBack = 0xF7F0EA;
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr int kTopLevel = 144;

int Threshold(int i) { return i * (i + 4); }

}  // namespace

// Finds the highest level whose threshold the days reach, by stopping at the first one they miss.
// Experience 1500 is 12 days: level 2 needs 2*6 = 12 and level 3 needs 3*7 = 21, so the level is
// 2. Fewer than 5 days give level 0.
int BadgeLevel(int32_t experience) {
  int days = experience / 120;
  for (int i = 1; i <= kTopLevel; ++i)
    if (Threshold(i) > days) return i - 1;
  return kTopLevel;
}

std::string BadgeHint(int32_t experience, bool online) {
  int level = BadgeLevel(experience);
  int days = experience / 120;
  // The top level returns early since there is no next threshold to count towards. Below it,
  // experience 1500 at level 2 reports 21 - 12 = 9 days left to level 3.
  if (level == kTopLevel && Threshold(kTopLevel) <= days) return online ? "挂机已达最顶级" : "分享已达最顶级";
  std::string hint = online ? "挂机等级:" : "分享等级:";
  hint += std::to_string(level) + "  经验值:" + std::to_string(experience) + "  距升级到" +
          std::to_string(level + 1) + "级还需要" + std::to_string(Threshold(level + 1) - days) + "天";
  return hint;
}

TFormImageLibLite::TFormImageLibLite() {
  Caption = "轻量级图片库";
  SetClientSize(200, 120);
  Image12x12PrsnMsg = new ui::Image(this);
  Image12x12PrsnMsg->SetBounds(8, 8, 12, 12);
  Image12x12PrsnMsg->Transparent = true;
  OnCreate = [this](ui::Control&) { FormCreate(); };
  // An instance registers itself only while the global is empty, and the destructor clears the
  // global only if it points to that same instance.
  if (!FormImageLibLite) FormImageLibLite = this;
  DoCreate();
}

TFormImageLibLite::~TFormImageLibLite() {
  FormDestroy();
  if (FormImageLibLite == this) FormImageLibLite = nullptr;
}

plat::Bitmap* TFormImageLibLite::WorkBitmap(int i) const {
  plat::Bitmap* const all[kWorkBitmaps] = {m_pBitmap16x16, m_pBitmap16x16Trans, m_pBitmap12x12Trans,
                                           m_pBitmap46x20, m_pBitmap3x20,       m_pBitmap1x20,
                                           m_pBitmap13x14, m_pBitmap13x11,      m_pBitmap13x2,
                                           m_pBitmap13x1};
  return i >= 0 && i < kWorkBitmaps ? all[i] : nullptr;
}

void TFormImageLibLite::FormCreate() {
  struct Work {
    plat::Bitmap** slot;
    int w, h;
  };
  // The order must match WorkBitmap and FormDestroy, because index i pairs a slot with its entry
  // in m_handles.
  const Work works[kWorkBitmaps] = {{&m_pBitmap16x16, 16, 16}, {&m_pBitmap16x16Trans, 16, 16},
                                    {&m_pBitmap12x12Trans, 12, 12}, {&m_pBitmap46x20, 46, 20},
                                    {&m_pBitmap3x20, 3, 20},   {&m_pBitmap1x20, 1, 20},
                                    {&m_pBitmap13x14, 13, 14}, {&m_pBitmap13x11, 13, 11},
                                    {&m_pBitmap13x2, 13, 2},   {&m_pBitmap13x1, 13, 1}};
  for (int i = 0; i < kWorkBitmaps; ++i) {
    plat::BitmapHandle h = plat::CreateBitmap(works[i].w, works[i].h);
    // One failure ends the loop, so this bitmap and those after it stay null; their lists are not
    // loaded and Fetch draws nothing for them.
    if (!h) break;
    m_handles[i] = h;
    *works[i].slot = plat::FindBitmap(h).get();  // the table keeps it alive until DestroyBitmap
  }
  if (m_pBitmap16x16Trans) {
    m_pBitmap16x16Trans->SetTransparent(true);
    m_pBitmap16x16Trans->SetTransparentColor(kMagenta);
  }
  if (m_pBitmap12x12Trans) {
    m_pBitmap12x12Trans->SetTransparent(true);
    m_pBitmap12x12Trans->SetTransparentColor(kMagenta);
  }
  // Each list is drawn only when the bitmap its pictures go through exists.
  namespace pic = zv::pictures;
  if (m_pBitmap16x16) ImageList16x16WallIcon = pic::ImageList16x16WallIcon();
  if (m_pBitmap16x16Trans) ImageList16x16Level = pic::ImageList16x16Level();
  if (m_pBitmap12x12Trans) {
    ImageList12x12PrsnCastColor = pic::ImageList12x12PrsnCastColor();
    Image12x12PrsnMsg->Picture = pic::Image12x12PrsnMsg();
  }
  if (m_pBitmap46x20) ImageList46x20TabBar = pic::ImageList46x20TabBar();
  if (m_pBitmap3x20) ImageList3x20 = pic::ImageList3x20Strip();
  if (m_pBitmap1x20) ImageList1x20 = pic::ImageList1x20Strip();
  if (m_pBitmap13x14) ImageList13x14VScrollBar = pic::ImageList13x14VScrollBar();
  if (m_pBitmap13x11) ImageList13x11VScrollBar = pic::ImageList13x11VScrollBar();
  if (m_pBitmap13x2) ImageList13x2VScrollBar = pic::ImageList13x2VScrollBar();
  if (m_pBitmap13x1) ImageList13x1VScrollBar = pic::ImageList13x1VScrollBar();
}

void TFormImageLibLite::FormDestroy() {
  plat::Bitmap** slots[kWorkBitmaps] = {&m_pBitmap16x16, &m_pBitmap16x16Trans, &m_pBitmap12x12Trans,
                                        &m_pBitmap46x20, &m_pBitmap3x20,       &m_pBitmap1x20,
                                        &m_pBitmap13x14, &m_pBitmap13x11,      &m_pBitmap13x2,
                                        &m_pBitmap13x1};
  for (int i = 0; i < kWorkBitmaps; ++i) {
    *slots[i] = nullptr;
    // The slot is nulled before its bitmap is destroyed, and the handle is zeroed afterwards, so a
    // second call finds nothing to free.
    if (m_handles[i]) plat::DestroyBitmap(m_handles[i]);
    m_handles[i] = 0;
  }
}

// Each fetch overwrites the work bitmap, so the picture is drawn at once. A null work bitmap or a
// failed GetBitmap leaves the canvas as it was.
void TFormImageLibLite::Fetch(const plat::ImageList& list, int i, plat::Bitmap* work, plat::Canvas& canvas, int x,
                              int y) {
  if (!work) return;
  bool keyed = work->Transparent();
  // Pixels that GetBitmap leaves untouched keep the key colour and stay see-through.
  if (keyed) work->Fill(kMagenta);
  if (!list.GetBitmap(i, *work)) return;
  if (keyed) {
    // Set again after the fetch, so that the draw is keyed whatever GetBitmap did to these
    // settings.
    work->SetTransparent(true);
    work->SetTransparentColor(kMagenta);
  }
  canvas.Draw(x, y, *work);
}

void TFormImageLibLite::PaintOnlineBadge(ui::Image* image, int32_t experience) {
  PaintBadge(image, experience, true);
}

void TFormImageLibLite::PaintShareBadge(ui::Image* image, int32_t experience) {
  PaintBadge(image, experience, false);
}

// Writes the level in base 4 and shows each digit as that many pictures worth 64, 16, 4 or 1.
// Level 27 is 0, 1, 2, 3: one 16, two 4s and three 1s, six pictures in all. If the badge bitmap
// cannot be made, the image keeps its old picture and hint.
void TFormImageLibLite::PaintBadge(ui::Image* image, int32_t experience, bool online) {
  if (!image) return;
  int level = BadgeLevel(experience);
  std::string hint = BadgeHint(experience, online);
  int digits[4] = {(level / 64) % 4, (level / 16) % 4, (level / 4) % 4, level % 4};
  int total = digits[0] + digits[1] + digits[2] + digits[3];
  const int first = online ? 4 : 0;  // the 64 picture; 16, 4 and 1 follow

  plat::BitmapHandle h = plat::CreateBitmap(image->Width(), image->Height());
  if (!h) return;
  std::shared_ptr<plat::Bitmap> badge = plat::FindBitmap(h);
  badge->Fill(kBadgeBack);
  badge->SetTransparent(true);
  badge->SetTransparentColor(kBadgeBack);
  plat::Canvas canvas(*badge);
  // Uses up the digits from the highest value down, one picture a call, and gives -1 when none is
  // left. The total must be taken before the first call.
  auto next = [&]() {
    for (int d = 0; d < 4; ++d)
      if (digits[d] > 0) {
        --digits[d];
        return first + d;
      }
    return -1;
  };
  if (total == 0) {
    Fetch(ImageList16x16Level, online ? 9 : 10, m_pBitmap16x16Trans, canvas, 0, 0);
  } else {
    for (int k = 0; k < 7; ++k) {
      int picture = next();
      if (picture < 0) break;
      Fetch(ImageList16x16Level, picture, m_pBitmap16x16Trans, canvas, 16 * k, 0);
    }
    // The eighth place, at x = 112, holds the last picture when there are exactly eight, and
    // picture 8 in place of the rest when there are more. Level 127 has digits 1, 3, 3, 3, so ten
    // pictures: seven are drawn and picture 8 stands for the other three.
    if (total > 8)
      Fetch(ImageList16x16Level, 8, m_pBitmap16x16Trans, canvas, 112, 0);
    else if (total == 8)
      Fetch(ImageList16x16Level, next(), m_pBitmap16x16Trans, canvas, 112, 0);
  }
  image->Picture = *badge;
  plat::DestroyBitmap(h);
  image->Hint = hint;
  image->Invalidate();
}

// Both end buttons take 14 pixels, which leaves h - 28 for the track. With h = 228, ratio 0.25 and
// position 0.5, the track is 200, the thumb 50 long at 114, and the 11-pixel grip sits at 114 + 19
// = 133.
void TFormImageLibLite::LayoutScrollBar(ui::PaintBox* box, TVScrollState& s, float pageRatio, float position) {
  if (!box) return;
  int h = box->Height();
  s.PageRatio = pageRatio;
  s.Position = position;
  s.TrackLength = h - 28;
  s.ThumbLength = static_cast<int32_t>(static_cast<float>(s.TrackLength) * pageRatio);
  if (s.ThumbLength < 14) s.ThumbLength = 14;
  s.ThumbTop = static_cast<int32_t>(static_cast<float>(s.TrackLength) * position + 14.0f);
  // A thumb that ends within two pixels of the lower button, or beyond, is made to end exactly at
  // it. This runs after the minimum of 14 and overrides it: with h = 228, ratio 0.05 and position
  // 0.95, the thumb starts at 204 and shrinks from 14 to 10.
  if (s.ThumbTop + s.ThumbLength + 2 >= h - 14) s.ThumbLength = h - 14 - s.ThumbTop;
  s.GripTop = s.ThumbTop + (s.ThumbLength - 11) / 2;
}

void TFormImageLibLite::PaintScrollBarInto(plat::Bitmap& bar, int32_t zone, int32_t gripTop, int32_t thumbLength,
                                           int32_t thumbTop) {
  plat::Canvas c(bar);
  PaintBarOn(c, bar.Width(), bar.Height(), zone, gripTop, thumbLength, thumbTop);
}

void TFormImageLibLite::PaintBarOn(plat::Canvas& c, int w, int h, int32_t zone, int32_t gripTop, int32_t thumbLength,
                                   int32_t thumbTop) {
  plat::Bitmap& target = c.Target();
  const plat::Point o = c.Origin();
  // Gives direct access to pixels at the canvas origin. Writes through it bypass the canvas clip,
  // so callers must pass a canvas on which the whole bar may be written.
  auto row = [&](int y) { return target.Row(o.y + y) + o.x; };
  Fetch(ImageList13x14VScrollBar, zone == 1 ? 0 : 2, m_pBitmap13x14, c, 0, 0);
  Fetch(ImageList13x14VScrollBar, zone == 2 ? 3 : 5, m_pBitmap13x14, c, 0, h - 14);
  // A one-row piece is fetched once a run of rows and drawn on the first;
  // the others take that row's pixels (the bar's rows start alike).
  auto rows = [&](int piece, int from, int to) {
    if (from > to || !m_pBitmap13x1 || from < 0) return;
    Fetch(ImageList13x1VScrollBar, piece, m_pBitmap13x1, c, 0, from);
    if (from >= h) return;
    const uint32_t* first = row(from);
    const size_t bytes = static_cast<size_t>(w) * sizeof(uint32_t);
    for (int y = from + 1; y <= to && y < h; ++y) std::memcpy(row(y), first, bytes);
  };
  // Track rows fill the gaps between the buttons and the thumb. With h = 228 and a 50-pixel thumb
  // at 114, they are rows 14 to 113 and 164 to 213; an empty range draws nothing.
  rows(3, 14, thumbTop - 1);
  rows(3, thumbTop + thumbLength, h - 15);
  int k = zone == 3 ? 0 : 2;
  Fetch(ImageList13x2VScrollBar, k, m_pBitmap13x2, c, 0, thumbTop);
  // The two-row caps are left out of the fill: for the same thumb, rows 116 to 161. The grip comes
  // after the fill, which would otherwise cover it.
  if (thumbLength > 13) rows(k, thumbTop + 2, thumbTop + thumbLength - 3);
  Fetch(ImageList13x11VScrollBar, k, m_pBitmap13x11, c, 0, gripTop);
  Fetch(ImageList13x2VScrollBar, k, m_pBitmap13x2, c, 0, thumbTop + thumbLength - 2);
}

bool TFormImageLibLite::PaintScrollBar(ui::PaintBox* box, int32_t zone, int32_t gripTop, int32_t thumbLength,
                                       int32_t thumbTop) {
  if (!box || box->Height() <= 0) return false;
  const int h = box->Height();
  plat::Canvas& c = box->Canvas();
  const plat::Rect clip = c.Clip();
  // Painting in place copies rows directly and ignores the clip, so it is allowed only when the
  // clip covers the full 13 by h bar.
  if (clip.left <= 0 && clip.top <= 0 && clip.right >= 13 && clip.bottom >= h) {
    // The whole bar in place: black first, as a fresh bitmap drawn shows
    // where no piece reaches.
    plat::Bitmap& target = c.Target();
    const plat::Point o = c.Origin();
    uint32_t* first = target.Row(o.y) + o.x;
    std::fill_n(first, 13, 0xFF000000u);
    for (int y = 1; y < h; ++y) std::memcpy(target.Row(o.y + y) + o.x, first, 13 * sizeof(uint32_t));
    PaintBarOn(c, 13, h, zone, gripTop, thumbLength, thumbTop);
    return true;
  }
  // A part of it: through a bitmap of the whole, which the canvas clips.
  plat::Bitmap bar(13, h);
  if (bar.Empty()) return false;
  PaintScrollBarInto(bar, zone, gripTop, thumbLength, thumbTop);
  c.Draw(0, 0, bar);
  return true;
}

// Only records which part was hit: 1 upper button, 2 lower button, 3 thumb, 4 track above it, 5
// track below it, 0 none. Scrolling waits for the release or the drag, and DragY is the starting
// point a thumb drag measures from.
void TFormImageLibLite::PressScrollBar(ui::MouseButton button, ui::PaintBox* box, int y, TVScrollState& s) {
  if (button != ui::MouseButton::Left || !box) return;
  int h = box->Height();
  s.Zone = 0;
  if (y < 14) {
    s.Zone = 1;
  } else if (y >= h - 14) {
    s.Zone = 2;
  } else if (s.ThumbTop <= y && y < s.ThumbTop + s.ThumbLength) {
    s.Zone = 3;
    s.DragY = y;
  } else if (y < s.ThumbTop && s.ThumbTop > 14) {
    s.Zone = 4;
  } else if (s.ThumbTop + s.ThumbLength <= y && y < h - 14) {
    s.Zone = 5;
  }
}

namespace {
// Position is a fraction of c, and the offset is its negative, rounded to the nearest pixel: c =
// 800 at position 0.25 gives -200.
int32_t OffsetOf(int c, float position) {
  return -static_cast<int32_t>(static_cast<float>(c) * position + 0.5f);
}
}  // namespace

// Acts on the zone stored at the press, wherever the pointer is now, and clears it first so that a
// second release does nothing.
void TFormImageLibLite::ReleaseScrollBar(ui::MouseButton button, int step, int c, ui::PaintBox* box,
                                         TVScrollState& s) {
  if (button != ui::MouseButton::Left || s.Zone == 0 || !box) return;
  int scrolled = -s.ContentOffset;
  int zone = s.Zone;
  s.Zone = 0;
  // The largest position, at which the page ends exactly at the end of the content.
  float top = 1.0f - s.PageRatio;
  bool moved = false;
  float p = s.Position;
  switch (zone) {
    case 1:
      if (s.Position > 0 && c != 0) {
        // Buttons move by step in pixels, converted back to a fraction: with c = 800, offset -200
        // and step 20, the new position is 180 / 800 = 0.225.
        p = static_cast<float>(scrolled - step) / static_cast<float>(c);
        if (p < 0) p = 0;
        moved = true;
      }
      break;
    case 2:
      if (s.Position < top && c != 0) {
        p = static_cast<float>(scrolled + step) / static_cast<float>(c);
        if (p > top) p = top;
        moved = true;
      }
      break;
    case 3:
      // DragScrollBar has already set position and offset, so a thumb release needs only a
      // repaint.
      box->Invalidate();
      return;
    case 4:
      p = s.Position > s.PageRatio ? s.Position - s.PageRatio : 0;
      moved = true;
      break;
    case 5:
      p = s.Position + s.PageRatio;
      if (p > top) p = top;
      moved = true;
      break;
  }
  if (!moved) return;
  // Layout comes first because it stores the new position that OffsetOf then reads.
  LayoutScrollBar(box, s, s.PageRatio, p);
  s.ContentOffset = OffsetOf(c, s.Position);
  box->Invalidate();
}

// Moves the thumb by the pointer's travel since the last call, then works back from pixels to
// position. With a track of 200 and c = 800, dragging from 114 to 124 gives 110 / 200 = 0.55 and
// offset -440.
void TFormImageLibLite::DragScrollBar(int c, ui::PaintBox* box, int y, TVScrollState& s) {
  if (c == 0 || !box) return;
  int h = box->Height();
  if (s.Zone == 3 && y != s.DragY) {
    bool go = true;
    if (y > s.DragY) {
      if (s.ThumbTop + s.ThumbLength > h - 14) {
        go = false;
      } else {
        s.ThumbTop += y - s.DragY;
        if (s.ThumbTop + s.ThumbLength > h - 14) s.ThumbTop = h - 14 - s.ThumbLength;
      }
    } else if (s.Position == 0) {
      go = false;
    } else {
      s.ThumbTop -= s.DragY - y;
      if (s.ThumbTop < 14) s.ThumbTop = 14;
    }
    if (go) {
      // A bar too short for a track has nowhere to move the thumb.
      float p = s.TrackLength > 0 ? static_cast<float>(s.ThumbTop - 14) / static_cast<float>(s.TrackLength) : 0;
      if (p > 1.0f - s.PageRatio) p = 1.0f - s.PageRatio;
      // Recomputes the thumb from the limited position, so that the drawn thumb and the content
      // offset agree.
      LayoutScrollBar(box, s, s.PageRatio, p);
      s.ContentOffset = OffsetOf(c, s.Position);
    }
  }
  // Updated even when the thumb is held at an end, so a reversed drag moves it at once.
  s.DragY = y;
}
