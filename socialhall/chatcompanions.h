// The two forms that travel with every chat window: the disabled, shaped
// backdrop in the window's layout and the layered shadow with the head
// picture's glow; and the inert form the program makes once at start.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/windows.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "socialhall/chatseam.h"

namespace hall {

// The four rectangles of a chat window's shape (and its backdrop's) for a
// W x H client: the body with its corners cut by two and one pixels and the
// 60 x 22 notch the peer's head stands in.
std::vector<plat::Rect> ChatWindowRegion(int w, int h);

// The lifetime of both companions follows the usual form's: Close runs
// OnClose (which detaches the form from its registry entry) and frees it
// when the loop next takes a message.
template <typename Base>
class ChatCompanion : public ui::Form, public Base {
 public:
  explicit ChatCompanion(uint32_t exStyle) : ui::Form(exStyle) {}
  plat::WndHandle Handle() const override { return ui::Form::Handle(); }
  bool Visible() const override { return ui::Form::Showing(); }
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

class TFormBkgdIMPChat : public ChatCompanion<IChatBackgroundForm> {
 public:
  TFormBkgdIMPChat();
  ~TFormBkgdIMPChat() override;

  // The region for the client size, or for the work area's size.
  void Reshape();
  void ReshapeMaximised();
  void RepaintList();
  void Repaint() override { RepaintList(); }
  const std::vector<plat::Rect>& Shape() const { return m_shape; }

  ui::Panel *PanelOuterTop, *PanelLinkHead, *PanelBody, *PanelTitleTop, *PanelRight, *PanelSeparator, *PanelChatBox,
      *PanelChatMsgList, *PanelChatBoxBottom;
  ui::PaintBox *PaintBoxBorderLf, *PaintBoxBorderRt, *PaintBoxListTop, *PaintBoxChatMsgList;

 private:
  void SetShape(int w, int h);
  std::vector<plat::Rect> m_shape;
};

class TFormCSkinIMPChatShadow : public ChatCompanion<IChatShadowForm> {
 public:
  TFormCSkinIMPChatShadow();
  ~TFormCSkinIMPChatShadow() override;
  // The picture (a PNG) into the layered window at opacity 0..100 (100
  // outside it); false when it cannot be read.
  bool ShowPicture(const std::string& path, int opacity);
  void WndProc(ui::Message& message) override;

  bool m_bPictureShown = false;
  uint8_t m_nConstantAlpha = 255;
};

class TFormIMPAnimOutOfChat : public ui::Form {
 public:
  TFormIMPAnimOutOfChat();
};

// The registry entry that holds one of a conversation's forms (the chat
// window, its shadow or its background); nullptr when none does.
class TVekorMsgViewContainer;
TVekorMsgViewContainer* EntryHolding(const void* form);

// Stay-on-top on and at once off, which raises a form within its band.
void RaiseByTopmost(plat::WndHandle form);

}  // namespace hall
