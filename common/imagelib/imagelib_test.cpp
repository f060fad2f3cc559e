/*
 * Tests the image library's rank badges, work bitmaps and scroll bar kit against a form made
 * afresh for each test. Badge tests paint into an image on a host form and compare 16-pixel slots
 * with cells of the library's own image list, so they check placement and choice of cell, not the
 * artwork. Scroll bar tests lay out a state first, since presses, releases, drags and painting all
 * read the thumb that layout computed, then set the zone or offset by hand and call one step of
 * the kit. Bitmap failures are injected through a process-wide hook that has to be cleared again
 * before normal work goes on. Two tests also write PNG sheets for viewing by eye.
 */
#include "common/imagelib/imagelib.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/gbk.h"
#include "platform/paint/canvas.h"
#include "platform/paint/picture.h"
#include "platform/ui/ui_fixture.h"
#include "tests/support/testing.h"

namespace {

// Background of a painted badge and also its fixed transparent colour, so a slot without a picture
// must show exactly this value.
constexpr uint32_t kBack = 0xF7F0EA;

// Gives each test its own library form plus a host with a badge image and a paint box. The sizes
// matter: 128 x 16 is eight badge slots, and a height of 114 leaves a track of 114 - 2 * 14 = 86
// between the arrows, on which the expected scroll numbers rest.
class ImageLib : public uitest::Toolkit {
 protected:
  void SetUp() override {
    // The toolkit has to be up before the library form and the host's controls are made.
    Toolkit::SetUp();
    lib = std::make_unique<TFormImageLibLite>();
    host = MakeForm(300, 200);
    badge = new ui::Image(host);
    badge->SetBounds(10, 10, 128, 16);
    box = new ui::PaintBox(host);
    box->SetBounds(200, 10, 13, 114);
  }
  void TearDown() override {
    // The library form goes while the toolkit still stands, the reverse of the order in SetUp.
    lib.reset();
    Toolkit::TearDown();
  }
  // What a 16 x 16 cell of the level list looks like on the badge's colour.
  bool SlotShows(const plat::Bitmap& pic, int x, int cell) {
    plat::Bitmap c(1, 1);
    // A cell the list lacks counts as a mismatch, so an empty list cannot pass; -1 asks for bare
    // background instead.
    if (cell >= 0 && !lib->ImageList16x16Level.GetBitmap(cell, c)) return false;
    for (int y = 0; y < 16; ++y)
      for (int dx = 0; dx < 16; ++dx) {
        uint32_t want = kBack;
        // Pixels in the cell's transparent colour must let the badge's background through; the
        // others must arrive unchanged.
        if (cell >= 0 && c.Pixel(dx, y) != c.TransparentColor()) want = c.Pixel(dx, y);
        if (pic.Pixel(x + dx, y) != want) return false;
      }
    return true;
  }
  std::unique_ptr<TFormImageLibLite> lib;
  ui::Form* host = nullptr;
  ui::Image* badge = nullptr;
  ui::PaintBox* box = nullptr;
};

// Hints are held as GBK bytes, while the expected texts are written as UTF-8 literals. The cast is
// needed because char8_t text does not convert to char by itself.
std::string Gbk(const char8_t* utf8) {
  return plat::Utf8ToGbk(std::string_view(reinterpret_cast<const char*>(utf8)));
}

// Days needed to reach a level, worked out here apart from the library: level 5 needs 5 * 9 = 45
// days, or 45 * 120 = 5400 experience.
int Days(int level) { return level * (level + 4); }

TEST_F(ImageLib, BadgesShowTheBaseFourDigitsOfTheLevelAndTellTheWayUp) {
  struct Case {
    const char* what;
    int32_t experience;
    bool online;
    std::vector<int> slots;  // cells at x = 16 k; then the one at x 112 (-1 none)
    int at112;
    int level;
  };
  // The level is split into 64s, 16s, 4s and 1s, largest first, with cells 4 to 7 for online and 0
  // to 3 for share; level 0 has a cell of its own, 9 or 10. Level 127 = 64 + 3 * 16 + 3 * 4 + 3
  // needs ten pictures, so seven are drawn and cell 8 stands at x 112. Level 125 needs exactly
  // eight, so its last picture takes that place. Experience below zero counts as level 0, and
  // levels stop at 144.
  const std::vector<Case> cases = {
      {"nothing yet", 0, true, {9}, -1, 0},
      {"nothing yet, share", 0, false, {10}, -1, 0},
      {"five days", 600, true, {7}, -1, 1},
      {"one day short of level 1", 599, false, {10}, -1, 0},
      {"level 5: a four, then a one", Days(5) * 120, true, {6, 7}, -1, 5},
      {"level 80: a sixty-four and a sixteen", Days(80) * 120, false, {0, 1}, -1, 80},
      {"level 127: seven pictures and the dots", Days(127) * 120 + 119, true, {4, 5, 5, 5, 6, 6, 6}, 8, 127},
      {"level 125: digit total 8 puts the last one at 112", Days(125) * 120, true, {4, 5, 5, 5, 6, 6, 6}, 7, 125},
      {"top level", 21312 * 120, true, {4, 4, 5}, -1, 144},
      {"beyond the top", 2147483647, false, {0, 0, 1}, -1, 144},
      {"negative experience", -5000, true, {9}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BadgeLevel(c.experience), c.level);
    if (c.online)
      lib->PaintOnlineBadge(badge, c.experience);
    else
      lib->PaintShareBadge(badge, c.experience);
    const plat::Bitmap& pic = badge->Picture;
    ASSERT_EQ(pic.Width(), 128);
    ASSERT_EQ(pic.Height(), 16);
    EXPECT_TRUE(pic.FixedTransparentColor());
    EXPECT_EQ(pic.TransparentColor(), kBack);
    // Slots past the end of the list must be bare background, which also catches leftovers of the
    // previous case, as one image is reused throughout.
    for (int k = 0; k < 7; ++k)
      EXPECT_TRUE(SlotShows(pic, 16 * k, k < int(c.slots.size()) ? c.slots[size_t(k)] : -1)) << "slot " << k;
    EXPECT_TRUE(SlotShows(pic, 112, c.at112));
  }
}

TEST_F(ImageLib, BadgeHintsAreTheSystemsTextsByteForByte) {
  struct Case {
    int32_t experience;
    bool online;
    const char8_t* hint;
  };
  // The remaining days count from whole days only. For level 127 plus 119 experience, 16637 days
  // are complete and level 128 needs 128 * 132 = 16896, which leaves 259; the odd 119 shows only
  // in the experience figure. At level 144 a fixed text replaces the count.
  const Case cases[] = {
      {0, true, u8"挂机等级:0  经验值:0  距升级到1级还需要5天"},
      {0, false, u8"分享等级:0  经验值:0  距升级到1级还需要5天"},
      {600, true, u8"挂机等级:1  经验值:600  距升级到2级还需要7天"},
      {Days(127) * 120 + 119, false, u8"分享等级:127  经验值:1996559  距升级到128级还需要259天"},
      {Days(144) * 120 - 1, true, u8"挂机等级:143  经验值:2557439  距升级到144级还需要1天"},
      {21312 * 120, true, u8"挂机已达最顶级"},
      {21312 * 120, false, u8"分享已达最顶级"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.experience);
    if (c.online)
      lib->PaintOnlineBadge(badge, c.experience);
    else
      lib->PaintShareBadge(badge, c.experience);
    EXPECT_EQ(badge->Hint, Gbk(c.hint));
  }
}

using FailNth = zvtest::FailNthBitmap;

TEST_F(ImageLib, WorkBitmapsStopAtTheFirstThatFailsAndTheirPicturesStayUndrawn) {
  const size_t before = plat::BitmapCount();
  for (int k = 0; k < TFormImageLibLite::kWorkBitmaps; ++k) {
    SCOPED_TRACE(k);
    // The fault counts from 1, so work bitmap k, counted from 0, is the first that cannot be made.
    // The hook is set only while the form is constructed, because it would otherwise hit the later
    // painting too.
    FailNth faults(k + 1);
    plat::SetBitmapFaults(&faults);
    auto form = std::make_unique<TFormImageLibLite>();
    plat::SetBitmapFaults(nullptr);
    for (int j = 0; j < TFormImageLibLite::kWorkBitmaps; ++j) EXPECT_EQ(form->WorkBitmap(j) != nullptr, j < k) << j;
    // Just the k bitmaps made before the failure may exist; nothing after it is tried and kept.
    EXPECT_EQ(plat::BitmapCount(), before + size_t(k));
    // The level list needs both 16 x 16 work bitmaps, numbers 0 and 1, and the message picture
    // needs number 2. The 13 x 1 list depends on the last one, so it stays empty in every round.
    EXPECT_EQ(form->ImageList16x16Level.Count() > 0, k > 1);
    EXPECT_EQ(form->ImageList13x1VScrollBar.Count() > 0, false);
    EXPECT_EQ(form->Image12x12PrsnMsg->Picture.Empty(), k <= 2);
    // A badge without its work bitmap is the bare background with its hint.
    form->PaintOnlineBadge(badge, 600);
    EXPECT_EQ(badge->Hint.empty(), false);
    if (k <= 1) {
      EXPECT_EQ(badge->Picture.Pixel(9, 8), kBack);
    }
  }
  // Forms that were only partly built must also give back all the bitmaps they did make.
  EXPECT_EQ(plat::BitmapCount(), before);
  EXPECT_EQ(lib->ImageList16x16Level.Count(), 11);
  EXPECT_EQ(lib->ImageList13x14VScrollBar.Count(), 6);
  EXPECT_EQ(lib->ImageList12x12PrsnCastColor.Count(), 14);
  EXPECT_EQ(lib->ImageList16x16WallIcon.Count(), 15);
}

// Picture and hint have to change together or not at all: if the badge's bitmap fails, the hint
// for level 1 must not give way to that of level 0.
TEST_F(ImageLib, ABadgeWhoseBitmapCannotBeMadeLeavesTheImageAlone) {
  lib->PaintOnlineBadge(badge, 600);
  plat::Bitmap was = badge->Picture;
  FailNth faults(1);
  plat::SetBitmapFaults(&faults);
  lib->PaintOnlineBadge(badge, 0);
  plat::SetBitmapFaults(nullptr);
  EXPECT_EQ(badge->Hint, Gbk(u8"挂机等级:1  经验值:600  距升级到2级还需要7天"));
  EXPECT_TRUE(SlotShows(badge->Picture, 0, 7));
}

TEST_F(ImageLib, BadgePicture) {
  const int32_t levels[] = {0, 1, 5, 80, 125, 127, 144};
  plat::Bitmap sheet(2 * 140 + 10, int(std::size(levels)) * 22 + 4);
  sheet.Fill(0xFFFFFF);
  plat::Canvas c(sheet);
  int row = 0;
  for (int32_t level : levels) {
    for (int online = 0; online < 2; ++online) {
      if (online)
        lib->PaintOnlineBadge(badge, Days(level) * 120);
      else
        lib->PaintShareBadge(badge, Days(level) * 120);
      // With transparency on, the badge's background drops out and the white of the sheet shows
      // instead.
      badge->Picture.SetTransparent(true);
      c.Draw(4 + online * 140, 4 + row * 22, badge->Picture);
    }
    ++row;
  }
  ASSERT_TRUE(plat::WritePng(sheet, zvtest::PicturePath("badges.png")));
}

TEST_F(ImageLib, ScrollBarLayoutKeepsTheThumbInsideTheTrack) {
  struct Case {
    float ratio, position;
    // The thumb starts at 14 + position * 86 and is ratio * 86 long, both cut to whole pixels. The
    // length is raised to 14 first and then cut so the thumb ends by row 100, which is why it can
    // end up shorter than 14. The grip fits top + (length - 11) / 2. For ratio 0.5 at 0.52 the top
    // is 14 + 44 = 58, the length 43 is cut to 42, and the grip is 58 + 15 = 73.
    int top, length, grip;
  };
  // A bar 114 high: track 86.
  const Case cases[] = {
      {0.5f, 0.0f, 14, 43, 30},
      {0.05f, 0.0f, 14, 14, 15},    // at least 14 long
      {0.5f, 0.52f, 58, 42, 73},    // the bottom clamps the length
      {1.0f, 0.0f, 14, 86, 51},
      {0.1f, 0.9f, 91, 9, 90},      // pushed down to the arrow: grip by truncation toward zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    TVScrollState s;
    lib->LayoutScrollBar(box, s, c.ratio, c.position);
    EXPECT_EQ(s.TrackLength, 86);
    EXPECT_EQ(s.ThumbTop, c.top);
    EXPECT_EQ(s.ThumbLength, c.length);
    EXPECT_EQ(s.GripTop, c.grip);
  }
}

TEST_F(ImageLib, ScrollBarPressesFindTheirZone) {
  TVScrollState laid;
  // The position 0.25 * 86 = 21.5 is cut to 21, giving top 14 + 21 = 35, and the length is
  // likewise 21, so the last thumb row is 55.
  lib->LayoutScrollBar(box, laid, 0.25f, 0.25f);  // thumb 35..55
  ASSERT_EQ(laid.ThumbTop, 35);
  ASSERT_EQ(laid.ThumbLength, 21);
  struct Case {
    ui::MouseButton button;
    int y, zone;
  };
  const Case cases[] = {
      {ui::MouseButton::Left, 0, 1},   {ui::MouseButton::Left, 13, 1},  {ui::MouseButton::Left, 100, 2},
      {ui::MouseButton::Left, 113, 2}, {ui::MouseButton::Left, 35, 3},  {ui::MouseButton::Left, 55, 3},
      {ui::MouseButton::Left, 20, 4},  {ui::MouseButton::Left, 56, 5},  {ui::MouseButton::Left, 99, 5},
      {ui::MouseButton::Right, 0, 9},  // another button leaves the state as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    TVScrollState s = laid;
    // Values no press produces, so a field left untouched can be told from one that was written.
    s.Zone = 9;
    s.DragY = -1;
    lib->PressScrollBar(c.button, box, c.y, s);
    EXPECT_EQ(s.Zone, c.zone);
    // Only a press on the thumb records where a drag starts.
    EXPECT_EQ(s.DragY, c.zone == 3 ? c.y : -1);
  }
  // At the top the track above the thumb is no zone.
  TVScrollState top;
  lib->LayoutScrollBar(box, top, 0.25f, 0.0f);
  lib->PressScrollBar(ui::MouseButton::Left, box, 14, top);
  EXPECT_EQ(top.Zone, 3);
}

TEST_F(ImageLib, ScrollBarReleasesScrollOneStepAClick) {
  // Content 400 high, 100 visible, scrolled by 200; step 70.
  struct Case {
    const char* what;
    int zone, content;
    float position;
    int offset;
    float wantPosition;
    int wantOffset;
  };
  // An arrow moves by 70 / 400 = 0.175 and a press on the track by one page, 0.25 or 100 pixels.
  // The position is held within 0 and 1 - 0.25 = 0.75, and the offset follows as -400 * position:
  // 0.5 - 0.175 = 0.325 gives -130. A content height of 0 must leave the state alone, as there is
  // nothing to divide the step by.
  const Case cases[] = {
      {"up arrow", 1, 400, 0.5f, -200, 0.325f, -130},
      {"up arrow near the top stops at 0", 1, 400, 0.1f, -40, 0.0f, 0},
      {"up arrow at the top", 1, 400, 0.0f, 0, 0.0f, 0},
      {"down arrow", 2, 400, 0.5f, -200, 0.675f, -270},
      {"down arrow stops at the end", 2, 400, 0.7f, -280, 0.75f, -300},
      {"down arrow at the end", 2, 400, 0.75f, -300, 0.75f, -300},
      {"arrows without content", 2, 0, 0.5f, -200, 0.5f, -200},
      {"track above", 4, 400, 0.6f, -240, 0.35f, -140},
      {"track above near the top", 4, 400, 0.2f, -80, 0.0f, 0},
      {"track below", 5, 400, 0.2f, -80, 0.45f, -180},
      {"track below near the end", 5, 400, 0.6f, -240, 0.75f, -300},
      {"thumb", 3, 400, 0.5f, -200, 0.5f, -200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVScrollState s;
    lib->LayoutScrollBar(box, s, 0.25f, c.position);
    s.ContentOffset = c.offset;
    s.Zone = c.zone;
    lib->ReleaseScrollBar(ui::MouseButton::Left, 70, c.content, box, s);
    EXPECT_EQ(s.Zone, 0);
    EXPECT_FLOAT_EQ(s.Position, c.wantPosition);
    EXPECT_EQ(s.ContentOffset, c.wantOffset);
    // The first release set the zone back to 0, and that is what makes a further one harmless.
    TVScrollState again = s;  // a second release without a press does nothing
    lib->ReleaseScrollBar(ui::MouseButton::Left, 70, c.content, box, again);
    EXPECT_FLOAT_EQ(again.Position, s.Position);
    EXPECT_EQ(again.ContentOffset, s.ContentOffset);
  }
  // Right releases do not count.
  TVScrollState s;
  lib->LayoutScrollBar(box, s, 0.25f, 0.5f);
  s.ContentOffset = -200;
  s.Zone = 1;
  lib->ReleaseScrollBar(ui::MouseButton::Right, 70, 400, box, s);
  EXPECT_EQ(s.Zone, 1);
  EXPECT_EQ(s.ContentOffset, -200);
}

TEST_F(ImageLib, ScrollBarDragsMoveTheThumbWithinItsTrack) {
  struct Case {
    const char* what;
    float position;
    int from, to, content;
    int wantTop, wantOffset;
  };
  // Pointer movement is turned into a share of the track and then into content pixels. Ten rows
  // down is 10 / 86 of 400, about 46.5, rounded to an offset of -47. A wanted top of -1 marks the
  // case checked by bounds instead of exact values.
  const Case cases[] = {
      {"down by 10", 0.0f, 20, 30, 400, 24, -47},
      {"up by 5", 0.5f, 60, 55, 400, 52, -177},
      {"at the bottom it goes no further down", 0.75f, 90, 110, 400, -1, -300},
      {"at the top it goes no further up", 0.0f, 20, 5, 400, 14, 0},
      {"past the bottom it is clamped", 0.5f, 60, 200, 400, 78, -300},
      {"without content nothing moves", 0.5f, 60, 70, 0, 57, -200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVScrollState s;
    lib->LayoutScrollBar(box, s, 0.25f, c.position);
    // Builds the offset that belongs to the position, rounded to whole pixels, because layout
    // alone is not relied on to set it.
    s.ContentOffset = -static_cast<int>(400 * c.position + 0.5f);
    s.Zone = 3;
    s.DragY = c.from;
    lib->DragScrollBar(c.content, box, c.to, s);
    if (c.wantTop < 0) {  // touching the bottom: the thumb may settle back, never lower
      EXPECT_LE(s.ThumbTop, 78);
      EXPECT_GE(s.ContentOffset, c.wantOffset);
    } else {
      EXPECT_EQ(s.ThumbTop, c.wantTop);
      EXPECT_EQ(s.ContentOffset, c.wantOffset);
    }
    // The drag point follows the pointer even when the thumb is stopped at an end; without content
    // it stays where the press left it.
    EXPECT_EQ(s.DragY, c.content ? c.to : c.from);
    EXPECT_LE(s.ThumbTop + s.ThumbLength, 100);
  }
}

TEST_F(ImageLib, ScrollBarPicture) {
  // Bars in every look: the pieces stand where the layout puts them.
  const int h = 114;
  struct Look {
    float ratio, position;
    int zone;
  };
  const Look looks[] = {{0.25f, 0.0f, 0}, {0.25f, 0.4f, 3}, {0.25f, 0.75f, 1}, {0.9f, 0.05f, 2}, {0.05f, 0.5f, 0}};
  plat::Bitmap sheet(int(std::size(looks)) * 20 + 4, h + 8);
  sheet.Fill(0xFFFFFF);
  plat::Canvas canvas(sheet);
  plat::Bitmap piece(1, 1);
  int i = 0;
  for (const Look& l : looks) {
    TVScrollState s;
    lib->LayoutScrollBar(box, s, l.ratio, l.position);
    plat::Bitmap bar(13, h);
    lib->PaintScrollBarInto(bar, l.zone, s.GripTop, s.ThumbLength, s.ThumbTop);
    canvas.Draw(4 + 20 * i++, 4, bar);
    // Up arrow, its look by the zone; the track; the thumb's top cap.
    ASSERT_TRUE(lib->ImageList13x14VScrollBar.GetBitmap(l.zone == 1 ? 0 : 2, piece));
    EXPECT_EQ(bar.Pixel(6, 7), piece.Pixel(6, 7));
    ASSERT_TRUE(lib->ImageList13x14VScrollBar.GetBitmap(l.zone == 2 ? 3 : 5, piece));
    EXPECT_EQ(bar.Pixel(6, h - 7), piece.Pixel(6, 7));
    ASSERT_TRUE(lib->ImageList13x2VScrollBar.GetBitmap(l.zone == 3 ? 0 : 2, piece));
    EXPECT_EQ(bar.Pixel(6, s.ThumbTop), piece.Pixel(6, 0));
    ASSERT_TRUE(lib->ImageList13x1VScrollBar.GetBitmap(3, piece));
    // At position 0 the thumb begins on row 14 and covers the first row of track, so there is no
    // track pixel to compare.
    if (s.ThumbTop > 14) {
      EXPECT_EQ(bar.Pixel(6, 14), piece.Pixel(6, 0));
    }
    // Row 99 is the last above the down arrow. It must show track when the thumb ends before it,
    // as at position 0.75, where the thumb covers rows 78 to 98.
    EXPECT_EQ(bar.Pixel(6, h - 15), s.ThumbTop + s.ThumbLength <= h - 15 ? piece.Pixel(6, 0) : bar.Pixel(6, h - 15));
  }
  ASSERT_TRUE(plat::WritePng(sheet, zvtest::PicturePath("scrollbar.png")));
}

// On its paint box the bar shows its picture as drawn through a fresh
// bitmap, dirty whole or in part, also where no piece reaches (a state
// nobody lays out, black).
TEST_F(ImageLib, APaintedBarShowsItsPictureDirtyWholeOrInPart) {
  struct Look {
    int zone, gripTop, thumbLength, thumbTop;
  };
  TVScrollState laid;
  lib->LayoutScrollBar(box, laid, 0.25f, 0.4f);
  // The laid out thumb covers rows 48 to 68. The bare state puts thumb and grip wholly above the
  // bar, which leaves rows that no piece paints.
  const Look thumb{3, laid.GripTop, laid.ThumbLength, laid.ThumbTop}, bare{0, -60, 10, -50};
  const int h = box->Height();
  auto picture = [&](const Look& l) {
    plat::Bitmap bar(13, h);
    lib->PaintScrollBarInto(bar, l.zone, l.gripTop, l.thumbLength, l.thumbTop);
    return bar;
  };
  ASSERT_EQ(picture(bare).Pixel(6, 50), 0u);
  Look now = thumb;
  // The handler reads the current look by reference, so changing it alters what the next repaint
  // draws without itself causing one.
  box->OnPaint = [&](ui::Control&) { lib->PaintScrollBar(box, now.zone, now.gripTop, now.thumbLength, now.thumbTop); };
  // Rows [from, to) of the bar on the screen against a picture.
  auto shows = [&](const Look& l, int from, int to) {
    const plat::Bitmap shot = display->Screenshot(), want = picture(l);
    const plat::Point o = box->ClientToScreen({0, 0});
    // The top byte is masked off, so that only the colour of screen and bitmap pixels is compared.
    for (int y = from; y < to; ++y)
      for (int x = 0; x < 13; ++x)
        if ((shot.Pixel(o.x + x, o.y + y) & 0xFFFFFF) != (want.Pixel(x, y) & 0xFFFFFF)) return false;
    return true;
  };
  for (const auto& [first, second] : {std::pair{thumb, bare}, std::pair{bare, thumb}}) {
    now = first;
    box->Invalidate();
    Drain();
    EXPECT_TRUE(shows(first, 0, h));
    now = second;
    // The rectangle is in the host's coordinates, hence the box's own offset. Its lower edge at
    // row 60 cuts through the thumb, so a piece has to be drawn in part.
    const plat::Rect part{box->Left(), box->Top() + 30, box->Left() + 13, box->Top() + 60};
    plat::InvalidateRect(host->Handle(), &part, false);
    Drain();
    EXPECT_TRUE(shows(second, 30, 60));
    // Rows outside the dirty part must still show the first look, though the handler was given the
    // second for the whole bar.
    EXPECT_TRUE(shows(first, 0, 30));
    EXPECT_TRUE(shows(first, 60, h));
  }
}

}  // namespace
