// What the toolkit's tests share: a fresh headless desktop, the pinned
// fonts, an application of the test's own, and pointer and key shorthands
// in screen coordinates.
#pragma once

#include <memory>

#include "platform/gui/gui_fixture.h"
#include "platform/paint/paint_fixture.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"

namespace uitest {

class Toolkit : public guitest::Desktop {
 protected:
  void SetUp() override {
    Desktop::SetUp();
    (void)painttest::kPinnedFonts;
    app = std::make_unique<ui::Application>();
  }
  void TearDown() override {
    app.reset();
    // A quit left by Terminate would stop every later ProcessMessages.
    plat::WindowMessage m;
    while (plat::GetMessage(m, 0))
      if (m.message != plat::kMsgQuit) plat::DispatchMessage(m);
    Desktop::TearDown();
  }

  // A shown form at (100, 100), width x height.
  ui::Form* MakeForm(int width = 300, int height = 200) {
    auto* f = app->CreateForm<ui::Form>();
    f->SetBounds(100, 100, width, height);
    f->Show();
    Drain();
    return f;
  }
  void Mouse(plat::gui::PointerAction a, ui::Form* f, int x, int y) {
    display->InjectMouse(a, {f->Left() + x, f->Top() + y});
    Drain();
  }
  void MoveTo(ui::Form* f, int x, int y) { Mouse(plat::gui::PointerAction::Move, f, x, y); }
  void Down(ui::Form* f, int x, int y) { Mouse(plat::gui::PointerAction::LeftDown, f, x, y); }
  void Up(ui::Form* f, int x, int y) { Mouse(plat::gui::PointerAction::LeftUp, f, x, y); }
  // A press and release at a point of the form (a control's, by ClientToForm);
  // the desktop's own Click takes a screen point.
  using guitest::Desktop::Click;
  void Click(ui::Form* f, plat::Point p) {
    Down(f, p.x, p.y);
    Up(f, p.x, p.y);
  }
  void Key(uint32_t vk, bool down = true) {
    display->InjectKey(vk, down);
    Drain();
  }
  void Char(uint32_t code) {
    display->InjectChar(code);
    Drain();
  }

  std::unique_ptr<ui::Application> app;
};

}  // namespace uitest
