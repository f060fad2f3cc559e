// The font bar: the name and size lists, the three toggles and the colour.
// The settings are the hall's, one for every window: a change made in one
// window goes to every open window's input view and to the host once.
#include <typeinfo>

#include "common/chatmarkup.h"
#include "common/gbktext.h"
#include "common/valuetext.h"
#include "platform/desktop.h"
#include "platform/ui/colordialog.h"
#include "socialhall/chatinput.h"
#include "socialhall/chatpaint.h"
#include "socialhall/chatregistry.h"
#include "socialhall/chatwindow.h"
#include "socialhall/hall.h"
#include "socialhall/hallforms.h"

namespace hall {

namespace {

// The registry's chat forms (the tests register stand-ins too), by their
// exact type: a compare a window, where a dynamic_cast walks the classes.
template <typename F>
void ForEachChatForm(F&& f) {
  ForEachIMPChat([&](IChatWindow& w) {
    if (typeid(w) == typeid(TFormCSkinIMPChat)) f(static_cast<TFormCSkinIMPChat&>(w));
  });
}

// The font flag a toggle flips (3 bold, 4 italic, 5 underline), -1 for none.
int FlagOf(TFormCSkinIMPChat& w, const ui::Image* b) {
  if (b == w.ImageButtonFontBold) return 3;
  if (b == w.ImageButtonFontItalic) return 4;
  if (b == w.ImageButtonFontUnderline) return 5;
  return -1;
}

}  // namespace

void ChatInteraction::AttachFontBar() {
  m_w.OnFontBoxOpened = [this](ui::Image* box) { FontBoxOpened(box); };
  m_w.OnDropdownSelected = [this](intptr_t list) {
    // Only the window's own lists are looked at through the pointer.
    if (list == reinterpret_cast<intptr_t>(m_w.m_pFontNameList) ||
        list == reinterpret_cast<intptr_t>(m_w.m_pFontSizeList))
      DropdownSelected(reinterpret_cast<TFormQeloToolDropdownList*>(list));
  };
  m_w.EditFontName->OnChange = [this](ui::Control&) { FontNameChanged(); };
  m_w.EditFontSize->OnChange = [this](ui::Control&) { FontSizeChanged(); };
  m_w.OnFontStyleButton = [this](ui::Image* b) { FontStyleButton(b); };
}

void ChatInteraction::FontBoxOpened(ui::Image* box) {
  const bool names = box == m_w.ImageComboBoxFontName;
  TFormQeloToolDropdownList* list = names ? m_w.m_pFontNameList : m_w.m_pFontSizeList;
  if (!list) return;
  const plat::Point at = box->ClientToScreen({0, 0});
  list->Relayout();
  // Below the box, or above it where the work area ends.
  const plat::Point p = plat::PlacePopup({list->Width(), list->Height()}, {at.x, at.y + box->Height() - 2},
                                         {at.x + box->Width() - list->Width(), at.y + 2 - list->Height()});
  list->SetBounds(p.x, p.y, list->Width(), list->Height());
  list->m_nOwnerTag = names ? kFontNameListId : kFontSizeListId;
  list->Show();
  list->CaptureMouse();
}

void ChatInteraction::DropdownSelected(TFormQeloToolDropdownList* list) {
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  if (!hall || !list) return;
  if (list->m_nOwnerTag == kFontNameListId && list == m_w.m_pFontNameList) {
    const int row = m_w.m_nFontNameChoice;
    if (row < 0 || row >= 16) return;
    // A box's change rule would look its name up and find this row again:
    // the index is set once, and a window whose box changed only applies.
    hall->m_MyFont[0] = row;
    const std::string name = zv::kChatFontFaces[row];
    auto show = [&](TFormCSkinIMPChat& w) {
      if (w.EditFontName->SetTextQuietly(name)) w.ApplyInputFont();
    };
    show(m_w);
    hall->SendFontSettings();
    ForEachChatForm([&](TFormCSkinIMPChat& w) {
      if (&w != &m_w) show(w);
    });
  } else if (list->m_nOwnerTag == kFontSizeListId && list == m_w.m_pFontSizeList) {
    const int row = m_w.m_nFontSizeChoice;
    if (row < 0 || row >= 10 || size_t(row) >= list->m_Items.size()) return;
    const std::string text = list->m_Items[size_t(row)]->m_strCaption;
    m_w.EditFontSize->SetText(text);
    int32_t size = 9;
    if (!zv::TryStrictInt32(text, size)) size = 9;
    hall->m_MyFont[2] = size;
    hall->SendFontSettings();
    ForEachChatForm([&](TFormCSkinIMPChat& w) { w.EditFontSize->SetText(std::to_string(hall->m_MyFont[2])); });
  }
}

void ChatInteraction::FontNameChanged() {
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  if (!hall) return;
  const std::string name = zv::TrimText(m_w.EditFontName->Text());
  hall->m_MyFont[0] = zv::ChatFontFaceByName(name, 8);
  m_w.ApplyInputFont();
}

void ChatInteraction::FontSizeChanged() {
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  if (!hall) return;
  int32_t size = 0;
  if (!zv::TryStrictInt32(zv::TrimText(m_w.EditFontSize->Text()), size) || size < 8 || size > 22) {
    hall->m_MyFont[2] = 9;
    // Setting the text runs this rule again, with a size that holds.
    if (m_w.EditFontSize->Text() != "9") {
      m_w.EditFontSize->SetText("9");
      return;
    }
  } else {
    hall->m_MyFont[2] = size;
  }
  m_w.ApplyInputFont();
}

void ChatInteraction::FontStyleButton(ui::Image* button) {
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  if (!hall) return;
  const ChatSpeedButton* row = FindChatSpeedButton(m_w, button);
  if (button == m_w.ImageButtonFontColor) {
    if (row) PaintChatButton(m_w, *row, ButtonLook::Up);
    ui::ColorDialog dialog;
    dialog.Color = uint32_t(hall->m_MyFont[1]);
    if (!dialog.Execute()) return;
    hall->m_MyFont[1] = int32_t(dialog.Color);
    m_w.ApplyInputFont();
    ForEachChatForm([](TFormCSkinIMPChat& w) { w.ApplyInputFont(); });
    hall->SendFontSettings();
    return;
  }
  const int flag = FlagOf(m_w, button);
  if (flag < 0) return;
  hall->m_MyFont[flag] = hall->m_MyFont[flag] ? 0 : 1;
  if (row) PaintChatButton(m_w, *row, hall->m_MyFont[flag] ? ButtonLook::Down : ButtonLook::Up);
  m_w.ApplyInputFont();
  ForEachChatForm([&](TFormCSkinIMPChat& w) {
    ui::Image* same = flag == 3 ? w.ImageButtonFontBold : flag == 4 ? w.ImageButtonFontItalic : w.ImageButtonFontUnderline;
    if (const ChatSpeedButton* r = FindChatSpeedButton(w, same)) PaintResting(w, *r);
    w.ApplyInputFont();
  });
  hall->SendFontSettings();
}

}  // namespace hall
