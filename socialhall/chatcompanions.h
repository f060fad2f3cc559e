// The two forms that travel with every chat window: the disabled, shaped
// backdrop in the window's layout and the layered shadow with the head
// picture's glow; and the inert form the program makes once at start.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/windows.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "socialhall/chatform.h"
#include "socialhall/chatseam.h"

namespace hall {

// The four rectangles of a chat window's shape (and its backdrop's) for a
// W x H client: the body with its corners cut by two and one pixels and the
// 60 x 22 notch the peer's head stands in.
std::vector<plat::Rect> ChatWindowRegion(int w, int h);


class TFormBkgdIMPChat : public ChatForm<IChatBackgroundForm> {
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

class TFormCSkinIMPChatShadow : public ChatForm<IChatShadowForm> {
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
