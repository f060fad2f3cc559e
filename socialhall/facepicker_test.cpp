// The emoticon table and its name check, the picker on the headless
// desktop with an injected mouse, and the skinned edit frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/pictures/emoticons.h"
#include "platform/files.h"
#include "platform/paint/picture.h"
#include "platform/ui/ui_fixture.h"
#include "skinkit/buttons_fixture.h"
#include "skinkit/skinkit.h"
#include "socialhall/facepicker.h"
#include "socialhall/facetable.h"
#include "tests/support/testing.h"

namespace hall {
namespace {

TEST(FaceTable, NamesAreUniqueAndDescriptionsFitTheirEntries) {
  std::set<std::string> names;
  for (int r = 0; r < kFaceRows; ++r)
    for (int c = 0; c < kFaceColumns; ++c) {
      names.insert(kFaceFileNames[r][c]);
      EXPECT_GT(std::strlen(kFaceDescriptions[r][c]), 0u) << r << "," << c;
    }
  EXPECT_EQ(names.size(), 120u);
  EXPECT_STREQ(kFaceFileNames[5][13], "keaitaoyan.jpg");
  EXPECT_STREQ(kFaceDescriptions[1][9], "睏");
  EXPECT_STREQ(kFaceDescriptions[7][14], "笑死熊猫");
}

TEST(FaceTable, OnlyABareNameOfTheTableBecomesALocalFile) {
  zvtest::TempInstall install;
  struct Case {
    const char* name;
    bool accepted;
  } cases[] = {
      {"weixiao.gif", true},
      {"keaitianna.jpg", true},
      {"..\\GlobalEmote\\..\\..\\x.gif", false},
      {"..\\GlobalEmote\\weixiao.gif", false},  // a path, not a name
      {"/etc/passwd", false},
      {"\\\\host\\a.gif", false},
      {"C:weixiao.gif", false},
      {"sub/weixiao.gif", false},
      {"..", false},
      {"notintable.gif", false},
      {"WEIXIAO.GIF", false},
      {"weixiao.gif ", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::string path = FaceFilePath(c.name);
    if (!c.accepted) {
      EXPECT_EQ(path, "") << c.name;
      continue;
    }
    EXPECT_EQ(path, install.program() + "..\\GlobalEmote\\" + c.name);
    EXPECT_EQ(plat::NativePath(path), install.program() + "../GlobalEmote/" + c.name);
  }
  // A name with a zero inside is not the name before it.
  EXPECT_EQ(FaceFilePath(std::string("weixiao.gif\0/../x", 17)), "");
}

// The picker shown at (100, 100) on the headless desktop, a window that
// hears of picks, and the mouse in the grid's own coordinates.
class FacePicker : public uitest::Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    ASSERT_TRUE(ISkinEngine_InitialMain(skintest::BuiltSkinPath().c_str()));
    picker = std::make_unique<TFormToolSelectCustomFace>();
    grid = picker->FrameCustomFaceGrid;
    chat = Make({700, 500, 760, 560}, 0x808080);
    plat::ShowWindow(chat, plat::SW_SHOWNOACTIVATE);
  }
  void TearDown() override {
    picker.reset();
    ISkinEngine_UninitialMain();
    Toolkit::TearDown();
  }
  void Open() {
    grid->Reset(chat);
    picker->SetBounds(100, 100, picker->Width(), picker->Height());
    picker->Show();
    Drain();
  }
  plat::Point InGrid(int x, int y) { return grid->PaintBoxFaceGrid->ClientToScreen({x, y}); }
  void MoveInGrid(int x, int y) {
    display->InjectMouse(plat::gui::PointerAction::Move, InGrid(x, y));
    Drain();
  }
  void ClickInGrid(int x, int y) {
    MoveInGrid(x, y);
    Click(InGrid(x, y));
  }
  size_t Picks() const { return Of(WM_CUSTOM_FACE_SELECTED).size(); }
  // The screen's colour at a point of the grid.
  uint32_t GridPixel(const plat::Bitmap& shot, int x, int y) {
    plat::Point p = InGrid(x, y);
    return plat::ColorOf(shot.Row(p.y)[p.x]);
  }

  zvtest::TempInstall install;
  std::unique_ptr<TFormToolSelectCustomFace> picker;
  TFrameCustomFaceGrid* grid = nullptr;
  plat::WndHandle chat = 0;
};

TEST_F(FacePicker, TheCellUnderThePointerOrNearestToItIsHotAndPicked) {
  struct Case {
    int x, y;  // in the grid
    int row, column;
    const char* description;
  } cases[] = {
      {20, 10, 0, 0, "微笑"},
      {12 + 28 * 9 + 27, 5 + 28 * 1 + 27, 1, 9, "睏"},     // the last pixel of a cell
      {12 + 28 * 10, 5 + 28 * 1, 1, 10, "惊恐"},             // the first of the next
      {443, 100, 3, 14, "便便"},                             // right of the last column
      {200, 233, 7, 6, "大笑V手势"},                        // below the last row
      {443, 233, 7, 14, "笑死熊猫"},
      {2, 1, 0, 0, "微笑"},                                  // above and left of the grid
      {12 + 28 * 13 + 5, 5 + 28 * 5 + 5, 5, 13, "可爱讨厌"},
  };
  size_t picks = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Open();
    EXPECT_EQ(grid->LabelFaceDesc->Caption(), "");
    MoveInGrid(c.x, c.y);
    EXPECT_EQ(grid->m_nHotRow, c.row);
    EXPECT_EQ(grid->m_nHotCol, c.column);
    EXPECT_EQ(grid->LabelFaceDesc->Caption(), c.description);
    Click(InGrid(c.x, c.y));
    EXPECT_EQ(grid->PickedFile(), kFaceFileNames[c.row][c.column]);
    EXPECT_FALSE(plat::IsWindowVisible(picker->Handle()));
    ASSERT_EQ(Picks(), ++picks);
    EXPECT_EQ(Of(WM_CUSTOM_FACE_SELECTED).back().window, chat);
    EXPECT_EQ(Of(WM_CUSTOM_FACE_SELECTED).back().wParam, 0u);
    EXPECT_EQ(Of(WM_CUSTOM_FACE_SELECTED).back().lParam, 0);
    // The pick stays readable after the picker closed.
    EXPECT_FALSE(FaceFilePath(grid->PickedFile()).empty());
  }
}

TEST_F(FacePicker, TheSameEmoticonPickedInTwoOpeningsIsToldTwice) {
  for (int opening = 1; opening <= 2; ++opening) {
    Open();
    ClickInGrid(20, 10);
    EXPECT_EQ(grid->PickedFile(), "weixiao.gif");
    EXPECT_EQ(Picks(), size_t(opening));
  }
  // Without a window to tell, a pick is kept and told to no one.
  grid->Reset(0);
  picker->Show();
  Drain();
  ClickInGrid(40, 10);
  EXPECT_EQ(grid->PickedFile(), "piezui.gif");
  EXPECT_EQ(Picks(), 2u);
}

TEST_F(FacePicker, APressBeforeAnyCellIsHotPicksNothing) {
  Open();
  grid->PaintBoxFaceGridMouseDown();
  EXPECT_EQ(grid->PickedFile(), "");
  EXPECT_TRUE(plat::IsWindowVisible(picker->Handle()));
  Drain();
  EXPECT_EQ(Picks(), 0u);
}

TEST_F(FacePicker, AnotherWindowBecomingActiveClosesItWithoutAPick) {
  ui::Form* other = MakeForm(200, 100);
  other->SetBounds(700, 100, 200, 100);
  Drain();
  Open();
  EXPECT_EQ(plat::GetActiveWindow(), picker->Handle());
  MoveInGrid(100, 100);
  Click({750, 150});
  EXPECT_EQ(plat::GetActiveWindow(), other->Handle());
  EXPECT_FALSE(plat::IsWindowVisible(picker->Handle()));
  EXPECT_EQ(grid->PickedFile(), "");
  EXPECT_EQ(Picks(), 0u);
  // And it opens again as it was made.
  Open();
  EXPECT_TRUE(plat::IsWindowVisible(picker->Handle()));
  EXPECT_EQ(grid->m_nHotRow, -1);
}

// What a paint of the picker's window would cover, taken before the window
// paints it (the paint itself is left out).
class PaintWatch {
 public:
  explicit PaintWatch(plat::WndHandle w) {
    m_hook = plat::AddMessageHook([this, w](plat::WindowMessage& m) {
      if (m.message != plat::WM_PAINT || m.window != w) return false;
      plat::PaintStruct ps;
      if (plat::BeginPaint(w, ps)) rects.push_back(ps.rcPaint), erased.push_back(ps.erase);
      plat::EndPaint(w, ps);
      return true;
    });
  }
  ~PaintWatch() { plat::RemoveMessageHook(m_hook); }
  std::vector<plat::Rect> rects;
  std::vector<bool> erased;

 private:
  int m_hook;
};

TEST_F(FacePicker, AMoveWithinACellRepaintsNothingAndANewCellRepaintsBothWithoutErase) {
  Open();
  MoveInGrid(12 + 28 * 3 + 2, 5 + 28 * 2 + 2);  // cell (2, 3)
  PaintWatch watch(picker->Handle());
  for (auto [x, y] : {std::pair{12 + 28 * 3 + 20, 5 + 28 * 2 + 3}, {12 + 28 * 3 + 27, 5 + 28 * 2 + 27}}) {
    MoveInGrid(x, y);
    EXPECT_TRUE(watch.rects.empty()) << x << "," << y;
  }
  MoveInGrid(12 + 28 * 4 + 1, 5 + 28 * 2 + 1);  // cell (2, 4)
  ASSERT_EQ(watch.rects.size(), 1u);
  EXPECT_FALSE(watch.erased[0]);
  const plat::Point origin = grid->PaintBoxFaceGrid->ClientToForm({0, 0});
  const plat::Rect was = TFrameCustomFaceGrid::CellRect(2, 3).Offset(origin.x, origin.y),
                   now = TFrameCustomFaceGrid::CellRect(2, 4).Offset(origin.x, origin.y);
  // The description below and left of them is one more part of the same
  // paint; nothing right of or above the two cells is.
  EXPECT_EQ(watch.rects[0].top, was.top);
  EXPECT_EQ(watch.rects[0].right, now.right);
  EXPECT_LE(watch.rects[0].left, was.left);
  EXPECT_GE(watch.rects[0].bottom, now.bottom);
}

TEST_F(FacePicker, GridIconsAndTheHotFramesShowInTheirColours) {
  Open();
  MoveInGrid(12 + 28 * 3 + 5, 5 + 28 * 2 + 5);  // (2, 3)
  MoveInGrid(12 + 28 * 4 + 5, 5 + 28 * 2 + 5);  // then (2, 4): (2, 3) must lose its frames
  ASSERT_TRUE(plat::WritePng(display->Screenshot(), zvtest::PicturePath("facepicker-hot.png")));
  plat::Bitmap shot = display->Screenshot();
  struct Probe {
    int x, y;  // in the grid
    uint32_t colour;
  } probes[] = {
      {5, 3, 0xFAFAFA},     {440, 231, 0xFAFAFA},  // the ground around the lines
      {12, 100, 0xE8C593},  {432, 100, 0xE8C593}, {200, 5, 0xE8C593}, {200, 229, 0xE8C593},
      {12 + 28 * 7, 60, 0xE8C593}, {100, 5 + 28 * 4, 0xE8C593},
      {12, 229, 0xE8C593},  {431, 229, 0xE8C593},
      // cell (2, 4): outer, middle and inner frame
      {12 + 28 * 4 + 1, 5 + 28 * 2 + 10, 0xD8A62F}, {12 + 28 * 4 + 2, 5 + 28 * 2 + 10, 0xFF0000},
      {12 + 28 * 4 + 3, 5 + 28 * 2 + 10, 0xD8A62F}, {12 + 28 * 4 + 10, 5 + 28 * 2 + 26, 0xD8A62F},
      {12 + 28 * 4 + 10, 5 + 28 * 2 + 25, 0xFF0000}, {12 + 28 * 4 + 26, 5 + 28 * 2 + 1, 0xD8A62F},
      // the gap between a cell's icon and its lines
      {12 + 28 * 4 + 27, 5 + 28 * 2 + 10, 0xFAFAFA}, {12 + 28 * 2 + 1, 5 + 28 * 2 + 10, 0xFAFAFA},
      {12 + 28 * 3 + 1, 5 + 28 * 2 + 10, 0xFAFAFA},  // the cell hot before has no frame left
  };
  for (const Probe& p : probes) EXPECT_EQ(GridPixel(shot, p.x, p.y), p.colour) << p.x << "," << p.y;
  // Each icon is its emoticon's first frame at (14 + 28c, 7 + 28r).
  for (int r = 0; r < kFaceRows; ++r)
    for (int c = 0; c < kFaceColumns; ++c) {
      plat::Bitmap face = zv::pictures::EmoteFrame(r * kFaceColumns + c, 0);
      for (auto [x, y] : {std::pair{12, 12}, {5, 9}, {1, 1}}) {
        if (r == 2 && c == 4 && x < 2) continue;  // under the frames
        ASSERT_EQ(GridPixel(shot, 14 + 28 * c + x, 7 + 28 * r + y), face.Pixel(x, y)) << r << "," << c;
      }
    }
  // The borders, the bottom strips of the picker and of the grid.
  auto at = [&](int x, int y) { return plat::ColorOf(shot.Row(100 + y)[100 + x]); };
  for (auto [x, y] : {std::pair{0, 50}, {445, 50}, {50, 0}, {50, 285}, {0, 0}, {445, 285}})
    EXPECT_EQ(at(x, y), ui::clBlack) << x << "," << y;
  EXPECT_EQ(at(300, 283), 0xFDFAF6u);
  EXPECT_EQ(at(300, 1 + 234 + 22), 0xE6D3C3u);
  EXPECT_TRUE(picker->ImageTabFace->Visible() && picker->ImageTabTextFace->Visible());
  EXPECT_FALSE(picker->ImageTabHotFace->Visible() || picker->PanelTextFace->Visible() ||
               picker->PanelHotFace->Visible());
  EXPECT_TRUE(picker->ExStyle() & plat::WS_EX_TOOLWINDOW);
}

TEST_F(FacePicker, TheIconsAreTheFirstFramesOfTheInstalledFiles) {
  for (int r = 0; r < kFaceRows; ++r)
    for (int c = 0; c < kFaceColumns; ++c) {
      SCOPED_TRACE(kFaceFileNames[r][c]);
      const std::string path = FaceFilePath(kFaceFileNames[r][c]);
      ASSERT_TRUE(plat::FileExists(path));
      if (std::strstr(kFaceFileNames[r][c], ".jpg")) continue;  // a still, not kept exactly
      std::vector<plat::GifFrame> frames;
      ASSERT_TRUE(plat::LoadGifFile(path, frames));
      plat::Bitmap icon(24, 24);
      ASSERT_TRUE(grid->ImageListRows[size_t(r)].GetBitmap(c, icon));
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
          ASSERT_EQ(frames[0].picture.Row(y)[x], plat::WordOf(icon.Pixel(x, y))) << x << "," << y;
    }
}

// ---------------------------------------------------------------------------

class CustomEdit : public uitest::Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    ASSERT_TRUE(ISkinEngine_InitialMain(skintest::BuiltSkinPath().c_str()));
  }
  void TearDown() override {
    ISkinEngine_UninitialMain();
    Toolkit::TearDown();
  }
  // The skin's edit look at a size.
  plat::Bitmap Look(int w, int h, bool hot) {
    ui::Image image(nullptr);
    image.SetBounds(0, 0, w, h);
    (hot ? ISkinEngine_EditMouseEnter : ISkinEngine_EditMouseLeave)(&image);
    return image.Picture;
  }
  static bool Same(const plat::Bitmap& a, const plat::Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x)
        if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
  }
};

TEST_F(CustomEdit, HotWhileThePointerIsOverTheFrameOrItsEdit) {
  ui::Form* form = MakeForm(300, 100);
  auto* frame = new TFrameCustomEdit(form);
  frame->SetBounds(20, 30, 150, 22);
  frame->Layout();
  EXPECT_EQ(frame->EditInput->Left(), 4);
  EXPECT_EQ(frame->EditInput->Top(), 4);
  EXPECT_EQ(frame->EditInput->Width(), 142);
  const plat::Bitmap normal = Look(150, 22, false), hot = Look(150, 22, true);
  ASSERT_FALSE(Same(normal, hot));
  EXPECT_TRUE(Same(frame->ImageEditFrame->Picture, normal));
  struct Step {
    int x, y;  // in the form
    bool hot;
  } steps[] = {
      {10, 10, false},  // beside it
      {21, 31, true},   // its frame
      {60, 40, true},   // its edit
      {22, 50, true},   // back on the frame, below the edit
      {200, 40, false}, // out
      {60, 40, true},   // straight onto the edit
      {60, 80, false},
  };
  for (const Step& s : steps) {
    MoveTo(form, s.x, s.y);
    EXPECT_TRUE(Same(frame->ImageEditFrame->Picture, s.hot ? hot : normal)) << s.x << "," << s.y;
  }
}

}  // namespace
}  // namespace hall
