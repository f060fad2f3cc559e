#include <gtest/gtest.h>

#include "platform/paint/picture.h"
#include "platform/ui/ui_fixture.h"
#include "platform/ui/ui_scene.h"
#include "tests/support/testing.h"

using namespace plat;
using uitest::Toolkit;

namespace {

uint32_t ColourAt(const Bitmap& shot, int x, int y) { return ColorOf(shot.Row(y)[x]); }

// How many pixels of the rectangle differ from the colour.
int Ink(const Bitmap& shot, const Rect& r, uint32_t background) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += ColourAt(shot, x, y) != background;
  return n;
}

}  // namespace

TEST_F(Toolkit, AFormOfEveryControlPaintsAsLaidOut) {
  uitest::Scene s = uitest::BuildScene(*app, true);
  Drain();
  Bitmap shot = display->Screenshot();
  ASSERT_TRUE(WritePng(shot, zvtest::PicturePath("ui-form.png")));
  ui::Form* f = s.form;
  auto at = [&](ui::Control* c, int x, int y) {
    Point p = c->ClientToScreen({x, y});
    return ColourAt(shot, p.x, p.y);
  };
  // The cut corner shows the desktop; the title strip its colour.
  EXPECT_EQ(ColourAt(shot, f->Left(), f->Top()), gui::kDesktopColor);
  EXPECT_EQ(ColourAt(shot, f->Left() + 300, f->Top() + 2), 0xA0522Du);
  // The paint box drew its frame; its label lies over it.
  EXPECT_EQ(at(s.box, 4, 30), 0x5F5519u);
  // The edit: white, its selection in the highlight, its text inked.
  EXPECT_EQ(at(s.edit, 1, 1), ui::clWhite);
  Point e = s.edit->ClientToScreen({0, 0});
  EXPECT_GT(Ink(shot, {e.x, e.y, e.x + s.edit->Width(), e.y + s.edit->Height()}, ui::clWhite), 50);
  int highlighted = 0;
  for (int y = e.y; y < e.y + s.edit->Height(); ++y)
    for (int x = e.x; x < e.x + s.edit->Width(); ++x) highlighted += ColourAt(shot, x, y) == ui::clHighlight;
  EXPECT_GT(highlighted, 100);
}
