// TEMPORARY until the mini page frame lands; removed then.
#pragma once
#include "platform/ui/control.h"
// Lays out a 20-pixel tab bar above a page area that takes the rest, and keeps just the page
// number asked for and the row last pressed.
class TFrameLayoutMiniPage : public ui::Frame {
 public:
  explicit TFrameLayoutMiniPage(ui::Control* parent) : ui::Frame(parent) {
    PaintBoxTabBar = new ui::PaintBox(this);
    PaintBoxTabBar->SetAlign(ui::Align::Top);
    PaintBoxTabBar->SetHeight(20);
    PaintBoxPage = new ui::PaintBox(this);
    PaintBoxPage->SetAlign(ui::Align::Client);
  }
  ui::PaintBox* PaintBoxTabBar;
  ui::PaintBox* PaintBoxPage;
  int CurPage = 0, PressedItem = -1, HotTab = -1, LayoutNumber = 0;
  void LoadOwnMiniPage(int p) { CurPage = p; }
  void LoadLinkMiniPage(int, int p) { CurPage = p; }
  void PaintBoxTabBarMouseMove(int, int) {}
  void PaintBoxTabBarMouseDown(ui::MouseButton, int, int) {}
  void PaintBoxPageMouseMove(int, int) {}
  // Rows are 20 high from y = 13, so 53 gives 2; division truncates towards zero, so 0 to 32 give
  // 0.
  void PaintBoxPageMouseDown(ui::MouseButton, int, int y) { PressedItem = (y - 13) / 20; }
};
