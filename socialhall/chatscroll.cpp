// The skinned bars of the three views: a view's content height
// against its visible height shows or hides its bar, and the bar's moves
// become the view's scroll position.
#include <algorithm>

#include "platform/gui/windows.h"
#include "platform/richedit/richedit.h"
#include "socialhall/chatinput.h"
#include "socialhall/chatwindow.h"
#include "socialhall/richeditor.h"

namespace hall {

void ChatInteraction::AttachScrollBars() {
  Scroll(kInputViewId).bar = m_w.PaintBoxMyWordsScrollBar;
  Scroll(kMessageViewId).bar = m_w.PaintBoxChatLiveBoxScrollBar;
  Scroll(kHistoryViewId).bar = m_w.PaintBoxChatHistoryScrollBar;
  for (int id : {kInputViewId, kMessageViewId, kHistoryViewId}) {
    ui::PaintBox* bar = Scroll(id).bar;
    // PaintBar covers all 13 columns, so the panels under it are not filled.
    bar->Opaque = true;
    bar->OnPaint = [this, id](ui::Control&) { PaintBar(id); };
    bar->OnMouseDown = [this, id](ui::Control&, ui::MouseButton b, ui::ShiftState, int, int y) { BarDown(id, b, y); };
    bar->OnMouseMove = [this, id](ui::Control&, ui::ShiftState, int, int y) { BarMove(id, y); };
    bar->OnMouseUp = [this, id](ui::Control&, ui::MouseButton b, ui::ShiftState, int, int) { BarUp(id, b); };
  }
}

TVekorRichEditor20* ChatInteraction::View(int id) const {
  switch (id) {
    case kHistoryViewId: return m_w.m_pHistoryView.get();
    case kMessageViewId: return m_w.m_pMessageView.get();
    case kInputViewId: return m_w.m_pInputView.get();
  }
  return nullptr;
}

int ChatInteraction::VisibleHeight(int id) const {
  switch (id) {
    case kInputViewId: return m_w.PanelMyWords->Height();
    case kMessageViewId:
      return m_w.PanelChatMsgList->Height() - 1 -
             (m_w.FontBarVisible() ? m_w.PanelToolBarMiddleAddition->Height() : 0);
    case kHistoryViewId: return m_w.PanelChatHistory->Height() - 35;
  }
  return 0;
}

int ChatInteraction::ScrollY(int id) const {
  TVekorRichEditor20* v = View(id);
  if (!v || !v->m_hWnd) return 0;
  plat::Point at;
  plat::SendMessage(v->m_hWnd, plat::EM_GETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&at));
  return at.y;
}

void ChatInteraction::SetScrollY(int id, int y) {
  TVekorRichEditor20* v = View(id);
  if (!v || !v->m_hWnd) return;
  plat::Point at;
  plat::SendMessage(v->m_hWnd, plat::EM_GETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&at));
  at.y = y;
  plat::SendMessage(v->m_hWnd, plat::EM_SETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&at));
}

// The history view tells no content height: it is read after each row and
// after a resize of the window.
void ChatInteraction::HistoryLaidOut() {
  TVekorRichEditor20* v = View(kHistoryViewId);
  if (!v || !v->m_hWnd) return;
  Scroll(kHistoryViewId).contentHeight = plat::RichEditContentHeight(v->m_hWnd);
  ResizeView(kHistoryViewId);
}

void ChatInteraction::ContentHeightRequested(int id, int height) {
  Scroll(id).contentHeight = std::max(0, height);
  ResizeView(id);
}

void ChatInteraction::ResizeView(int id) {
  TVekorRichEditor20* v = View(id);
  ChatViewScroll& s = Scroll(id);
  if (!v || !v->m_hWnd || !s.bar || s.contentHeight == 0) return;
  if (plat::SendMessage(v->m_hWnd, plat::EM_GETLINECOUNT, 0, 0) <= 0) return;
  const int visible = VisibleHeight(id);
  int y = ScrollY(id);
  if (visible >= s.contentHeight && y != 0) {
    SetScrollY(id, 0);
    y = 0;
  }
  float page = 1;
  if (visible < s.contentHeight) {
    s.bar->Show();
    page = float(visible) / float(s.contentHeight);
  } else {
    s.bar->Hide();
  }
  float position = std::min(float(y) / float(s.contentHeight), 1 - page);
  if (FormImageLibLite) FormImageLibLite->LayoutScrollBar(s.bar, s.state, page, position);
  s.state.PageRatio = page;
  s.state.Position = position;
  s.state.ContentOffset = -y;
  s.state.Zone = 0;
  m_w.PlaceViews();
  // Painted after the view has left the bar's place.
  s.bar->Invalidate();
}

void ChatInteraction::PaintBar(int id) {
  const ChatViewScroll& s = Scroll(id);
  if (!s.bar) return;
  // Where the kit paints nothing, the panel's colour the bar stands on.
  if (!FormImageLibLite ||
      !FormImageLibLite->PaintScrollBar(s.bar, s.state.Zone, s.state.GripTop, s.state.ThumbLength, s.state.ThumbTop))
    s.bar->Canvas().FillRect(s.bar->ClientRect());
}

void ChatInteraction::BarDown(int id, ui::MouseButton b, int y) {
  ChatViewScroll& s = Scroll(id);
  if (!FormImageLibLite || !s.bar) return;
  // The view may have moved by itself since (scrolled to its bottom after a
  // row): the bar starts from where it stands now.
  if (s.contentHeight > 0 && s.state.Zone == 0) {
    const int at = ScrollY(id);
    if (at != -s.state.ContentOffset) {
      const float position = std::min(float(at) / float(s.contentHeight), 1 - s.state.PageRatio);
      FormImageLibLite->LayoutScrollBar(s.bar, s.state, s.state.PageRatio, std::max(0.0f, position));
      s.state.ContentOffset = -at;
    }
  }
  FormImageLibLite->PressScrollBar(b, s.bar, y, s.state);
  if (s.state.Zone != 0) s.bar->Invalidate();
}

void ChatInteraction::BarMove(int id, int y) {
  ChatViewScroll& s = Scroll(id);
  if (!FormImageLibLite || !s.bar || s.state.Zone == 0) return;
  const int32_t old = s.state.ContentOffset;
  FormImageLibLite->DragScrollBar(s.contentHeight, s.bar, y, s.state);
  if (s.state.ContentOffset == old) return;
  s.bar->Invalidate();
  SetScrollY(id, -s.state.ContentOffset);
}

void ChatInteraction::BarUp(int id, ui::MouseButton b) {
  ChatViewScroll& s = Scroll(id);
  if (!FormImageLibLite || !s.bar || b != ui::MouseButton::Left) return;
  FormImageLibLite->ReleaseScrollBar(b, kViewScrollStep, s.contentHeight, s.bar, s.state);
  s.state.Zone = 0;
  SetScrollY(id, -s.state.ContentOffset);
}

void ChatInteraction::StepBar(int id, bool down) {
  ChatViewScroll& s = Scroll(id);
  if (!s.bar) return;
  const int y = down ? s.bar->Height() - 5 : 5;
  BarDown(id, ui::MouseButton::Left, y);
  BarUp(id, ui::MouseButton::Left);
}

}  // namespace hall
