// The input view's keys as the loop takes them, the views' notifications
// and the emoticons the picker gives.
#include "socialhall/chatinput.h"

#include <algorithm>
#include <cctype>

#include "common/chatmarkup.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/gui/windows.h"
#include "platform/msgbox.h"
#include "platform/richedit/gifcontrol.h"
#include "platform/richedit/richedit.h"
#include "socialhall/chatwindow.h"
#include "socialhall/facepicker.h"
#include "socialhall/facetable.h"
#include "socialhall/hall.h"
#include "socialhall/hallforms.h"
#include "socialhall/halltools.h"
#include "socialhall/richeditor.h"

namespace hall {

namespace {

intptr_t ToView(TVekorRichEditor20& v, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) {
  return plat::SendMessage(v.m_hWnd, msg, wParam, lParam);
}

plat::CharRange Selection(TVekorRichEditor20& v) {
  plat::CharRange r;
  ToView(v, plat::EM_EXGETSEL, 0, reinterpret_cast<intptr_t>(&r));
  return r;
}

void PutCaret(TVekorRichEditor20& v, int at) {
  plat::CharRange r{at, at};
  ToView(v, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&r));
}

// The character count, the selection kept where it was.
int Length(TVekorRichEditor20& v) {
  const plat::CharRange sel = Selection(v);
  const int n = v.CharCount();
  plat::SendMessage(v.m_hWnd, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&sel));
  return n;
}

bool Focused(const TVekorRichEditor20* v) { return v && v->m_hWnd && plat::GetFocus() == v->m_hWnd; }

}  // namespace

ChatInteraction::ChatInteraction(TFormCSkinIMPChat& window) : m_w(window) {
  m_events.OnMessage = [this](plat::WindowMessage& m, bool&) { HookMessage(m); };
  m_w.OnViewNotify = [this](int id, ui::Message& m) { ViewNotify(id, m); };
  m_w.OnFaceButton = [this] { FaceButton(); };
  m_w.OnFaceSelected = [this] { FaceSelected(); };
  m_w.OnShakeButton = [this] { ShakeButton(); };
  m_w.TimerShock.SetOnTimer([this](ui::Timer&) { ShakeTick(); });
  m_w.TimerShockUnlock.SetOnTimer([](ui::Timer& t) { t.SetEnabled(false); });
  AttachFontBar();
  AttachScrollBars();
}

// Seen for every window before dispatch; never kept from the view.
void ChatInteraction::HookMessage(plat::WindowMessage& m) {
  if (m.message != plat::WM_KEYDOWN && m.message != plat::WM_KEYUP) return;
  if (m.wParam == plat::VK_CONTROL) m_w.m_bCtrlHeld = m.message == plat::WM_KEYDOWN;
  TVekorRichEditor20* input = m_w.m_pInputView.get();
  if (m.message != plat::WM_KEYDOWN || !input || m.window != input->m_hWnd || !Focused(input)) return;
  InputKey(uint32_t(m.wParam));
}

void ChatInteraction::InputKey(uint32_t key) {
  TVekorRichEditor20& v = *m_w.m_pInputView;
  const plat::CharRange sel = Selection(v);
  const int caret = sel.cpMin;
  switch (key) {
    case plat::VK_RETURN:
      if (!m_w.m_bCtrlHeld) {
        m_w.SendChatText();
        return;
      }
      ToView(v, plat::EM_REPLACESEL, 1, reinterpret_cast<intptr_t>("\r\n"));
      {
        const int lines = int(ToView(v, plat::EM_GETLINECOUNT));
        const int line = int(ToView(v, plat::EM_LINEFROMCHAR, uintptr_t(Selection(v).cpMin)));
        if (line == lines - 1) StepBar(kInputViewId, true);
      }
      return;
    case plat::VK_LEFT:
      // The first position is as far as the caret goes (-1 would mean the end).
      PutCaret(v, std::max(0, caret - 1));
      return;
    case plat::VK_RIGHT: PutCaret(v, std::min(Length(v), caret + 1)); break;
    case plat::VK_UP:
    case plat::VK_DOWN: {
      const int lines = int(ToView(v, plat::EM_GETLINECOUNT));
      const int line = int(ToView(v, plat::EM_LINEFROMCHAR, uintptr_t(caret)));
      auto start = [&](int l) { return int(ToView(v, plat::EM_LINEINDEX, uintptr_t(l))); };
      const int column = caret - start(line);
      if (key == plat::VK_UP) {
        if (line <= 0) {
          StepBar(kInputViewId, false);
          StepBar(kInputViewId, false);
          return;
        }
        const int length = start(line) - start(line - 1) - 1;
        PutCaret(v, start(line - 1) + std::clamp(column, 0, std::max(0, length)));
      } else {
        if (line >= lines - 1) {
          StepBar(kInputViewId, true);
          StepBar(kInputViewId, true);
          return;
        }
        // The last line has no break of its own to leave out.
        const int length = line + 2 < lines ? start(line + 2) - start(line + 1) - 1 : Length(v) - start(line + 1);
        PutCaret(v, start(line + 1) + std::clamp(column, 0, std::max(0, length)));
      }
      return;
    }
  }
}

// A paste takes what the input can still send; laying out a text many
// times that long would hold the window for seconds for a message that
// could never go. What it left out is told with the too-long box.
void ChatInteraction::PasteWithin(TVekorRichEditor20& v, const std::string& text) {
  const plat::CharRange sel = Selection(v);
  const int room = kMaxInputChars - (Length(v) - (sel.cpMax - sel.cpMin));
  if (plat::RichEditPaste(v.m_hWnd, text, room) > 0)
    ShowSkinnedMessageBox(0, zv::kChatTooLongTitle, zv::kChatTooLongText);
}

void ChatInteraction::ViewNotify(int id, ui::Message& m) {
  auto* hdr = reinterpret_cast<plat::NmHdr*>(m.LParam);
  if (!hdr) return;
  TVekorRichEditor20* input = m_w.m_pInputView.get();
  TVekorRichEditor20* list = m_w.m_pMessageView.get();
  switch (hdr->code) {
    case plat::EN_MSGFILTER: {
      auto* f = reinterpret_cast<plat::MsgFilter*>(m.LParam);
      if (f->msg == plat::WM_KEYDOWN && Focused(input) && hdr->hwndFrom == input->m_hWnd) {
        // The window's own rules above move the caret and send.
        const uintptr_t k = f->wParam;
        if (k == plat::VK_RETURN || k == plat::VK_LEFT || k == plat::VK_RIGHT || k == plat::VK_UP ||
            k == plat::VK_DOWN)
          f->wParam = 0;
        if (k == 'V' && m_w.m_bCtrlHeld) {
          PasteWithin(*input, plat::GetClipboardText());
          f->wParam = 0;
        }
      } else if (f->msg == plat::WM_MBUTTONDOWN && input && hdr->hwndFrom == input->m_hWnd) {
        // The middle button pastes the last selection where it is pressed.
        plat::SetFocus(input->m_hWnd);
        const plat::Point pt{int16_t(f->lParam & 0xFFFF), int16_t((f->lParam >> 16) & 0xFFFF)};
        PutCaret(*input, int(ToView(*input, plat::EM_CHARFROMPOS, 0, reinterpret_cast<intptr_t>(&pt))));
        PasteWithin(*input, plat::GetSelectionText());
        m.Result = 1;
      } else if (f->msg == plat::WM_MOUSEWHEEL) {
        const int delta = int16_t((f->wParam >> 16) & 0xFFFF);
        if (Focused(input)) {
          StepBar(kInputViewId, delta < 1);
        } else if (Focused(list)) {
          StepBar(kMessageViewId, delta < 1);
          StepBar(kMessageViewId, delta < 1);
        }
        // The skinned bars move the views; no view scrolls by itself.
        m.Result = 1;
      }
      return;
    }
    case plat::EN_LINK: {
      auto* l = reinterpret_cast<plat::EnLink*>(m.LParam);
      if (l->msg != plat::WM_LBUTTONDOWN) return;
      // The view the link is in, focused or not: read from the focused one,
      // a click on the list while the input has the focus would read the
      // input's text at the list's range (nothing, or other words).
      if (input && hdr->hwndFrom == input->m_hWnd) OpenViewLink(m_w, *input, l->chrg.cpMin, l->chrg.cpMax);
      else if (list && hdr->hwndFrom == list->m_hWnd) OpenViewLink(m_w, *list, l->chrg.cpMin, l->chrg.cpMax);
      return;
    }
    case plat::EN_REQUESTRESIZE: {
      auto* r = reinterpret_cast<plat::ReqResize*>(m.LParam);
      for (int view : {kInputViewId, kMessageViewId})
        if (TVekorRichEditor20* v = View(view); v && v->m_hWnd && v->m_hWnd == hdr->hwndFrom)
          ContentHeightRequested(view, r->rc.bottom - r->rc.top);
      (void)id;
      return;
    }
  }
}

void OpenViewLink(TFormCSkinIMPChat& w, TVekorRichEditor20& view, int first, int last) {
  plat::CharRange r{first, last};
  plat::SendMessage(view.m_hWnd, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&r));
  const std::string text = view.GetRangeText(first, last);
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  if (!hall) return;
  const uint64_t zvid = w.Model().peerZVID;
  hall->SendOpenUrl(w.Model().peerSrvCls, text, int32_t(uint32_t(zvid)), int32_t(uint32_t(zvid >> 32)));
}

void ChatInteraction::FaceButton() {
  // The emoticon control must be there before the picker offers any.
  if (!plat::CreateGifControl()) {
    plat::MessageBox("对不起，由于表情模块注册失败，您不能使用聊天表情。", "温馨提示", plat::kMbIconExclamation);
    return;
  }
  TFormToolSelectCustomFace* picker = FormToolSelectCustomFace;
  if (!picker) return;
  const plat::Point at = m_w.ImageButtonFace->ClientToScreen({0, 0});
  const plat::Rect work = hall::GetWorkAreaRect();
  int left = at.x - picker->Width() / 2;
  if (left < 0) left = 0;
  else if (left + picker->Width() > work.right) left = work.right - picker->Width();
  // Above the button, or below it where the work area ends.
  const plat::Point p = plat::PlacePopup({picker->Width(), picker->Height()}, {left, at.y - picker->Height()},
                                         {left, at.y + m_w.ImageButtonFace->Height()});
  picker->SetBounds(p.x, p.y, picker->Width(), picker->Height());
  picker->FrameCustomFaceGrid->Show();
  if (picker->PanelTextFace) picker->PanelTextFace->Hide();
  if (picker->PanelHotFace) picker->PanelHotFace->Hide();
  picker->FrameCustomFaceGrid->Reset(m_w.ui::Form::Handle());
  picker->Show();
}

void ChatInteraction::FaceSelected() {
  if (TFormToolSelectCustomFace* picker = FormToolSelectCustomFace)
    InsertChosenFace(picker->FrameCustomFaceGrid->PickedFile());
}

void ChatInteraction::InsertChosenFace(const std::string& name) {
  TVekorRichEditor20* input = m_w.m_pInputView.get();
  if (!input || !input->m_hWnd) return;
  const size_t dot = name.find('.');
  if (dot == std::string::npos) {
    ShowSkinnedMessageBox(1, "注意", "系统不支持当前选择的表情文件。");
    return;
  }
  std::string ext = name.substr(dot + 1, 4);
  for (char& c : ext) c = char(std::toupper(uint8_t(c)));
  if (ext != "BMP" && ext != "JPEG" && ext != "GIF" && ext != "JPG") {
    ShowSkinnedMessageBox(1, "注意", "系统不支持当前选择的表情文件类型。");
    return;
  }
  // Only a bare name of the table, inside this install's emoticon folder.
  const std::string file = FaceFilePath(name);
  if (file.empty() || !plat::FileExists(file)) return;
  input->InsertEmoticon(file);
}

}  // namespace hall
