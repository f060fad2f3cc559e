// The hall's chat forms (the window and its two companions) as forms of
// the toolkit: the seam's form operations on ui::Form. Their lifetime is
// the usual form's: Close runs OnClose (which detaches the form from its
// registry entry) and frees it when the loop next takes a message.
#pragma once

#include <cstdint>

#include "platform/gui/windows.h"
#include "platform/ui/form.h"
#include "socialhall/chatseam.h"

namespace hall {

template <typename Base>
class ChatForm : public ui::Form, public Base {
 public:
  explicit ChatForm(uint32_t exStyle = 0) : ui::Form(exStyle) {}
  plat::WndHandle Handle() const override { return ui::Form::Handle(); }
  bool Visible() const override { return ui::Form::Showing(); }
  // The companions show without taking the activation; the window itself
  // shows as a form does.
  void Show() override { ui::Form::ShowNoActivate(); }
  void Hide() override { ui::Form::Hide(); }
  plat::Rect Bounds() const override { return BoundsRect(); }
  void MoveTo(int left, int top) override { SetBounds(left, top, Width(), Height()); }
  bool Minimised() const override { return GetWindowState() == ui::WindowState::Minimized; }
  void Restore() override { SetWindowState(ui::WindowState::Normal); }
  void AddToolWindowStyle() override { SetExStyle(ExStyle() | plat::WS_EX_TOOLWINDOW); }
  void MakeTopLevel() override {}  // a form has no parent window here
  void Close() override { ui::Form::Close(); }
  void Free() override { delete this; }
};

}  // namespace hall
