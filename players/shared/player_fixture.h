// For the player libraries' tests: the shared bubble desktop (the started
// core, the skin library's shadows, the headless desktop on the installed
// clock, the 2437 recorder) with the first built skin loaded, the
// addresses the shell was asked to open, and pictures of the screen.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/pictures/pictures.h"
#include "platform/kernel/process.h"
#include "platform/paint/picture.h"
#include "players/shared/bubble_fixture.h"
#include "tests/support/testing.h"

namespace playertest {

class Player : public bubbletest::Bubbles {
 protected:
  void SetUp() override {
    Bubbles::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ISkinEngine_ReinitialMain((install->install() + "GlobalSkin/" + zv::pictures::kSkinNames[0]).c_str()));
    plat::SetShellOpenRecorder([this](const std::string& a) {
      opened.push_back(a);
      return true;
    });
  }
  void TearDown() override {
    plat::SetShellOpenRecorder(nullptr);
    Bubbles::TearDown();
  }

  // The pointer at a point of a bubble's client area.
  void On(ui::Form* f, plat::gui::PointerAction a, int x, int y) { Screen(a, f->Left() + x, f->Top() + y); }
  // A left click there.
  void ClickOn(ui::Form* f, int x, int y) {
    On(f, plat::gui::PointerAction::Move, x, y);
    On(f, plat::gui::PointerAction::LeftDown, x, y);
    On(f, plat::gui::PointerAction::LeftUp, x, y);
  }

  // The names the built library exports.
  static std::set<std::string> Exports(const std::string& library) {
    std::set<std::string> names;
    EXPECT_TRUE(zvtest::DefinedExports(zvtest::BinDir() + "/" + library, names));
    return names;
  }
  // The part of the screen around the given rectangles, written as a PNG.
  void Picture(const std::string& name, plat::Rect r) {
    plat::Bitmap shot = display->Screenshot();
    r = {std::max(0, r.left - 30), std::max(0, r.top - 30), std::min(shot.Width(), r.right + 30),
         std::min(shot.Height(), r.bottom + 30)};
    plat::Bitmap crop(r.Width(), r.Height());
    plat::CopyRect(crop, 0, 0, shot, r.left, r.top, r.Width(), r.Height());
    ASSERT_TRUE(plat::WritePng(crop, zvtest::PicturePath(name)));
  }
  static bool SamePixels(const plat::Bitmap& a, const plat::Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x)
        if ((a.Pixel(x, y) & 0xFFFFFF) != (b.Pixel(x, y) & 0xFFFFFF)) return false;
    return true;
  }
  static plat::Rect Union(const plat::Rect& a, const plat::Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
  }

  std::vector<std::string> opened;  // what the shell was asked to open
};

}  // namespace playertest
