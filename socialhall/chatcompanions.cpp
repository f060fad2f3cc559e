/*
 * Builds the two forms that accompany a chat window and keeps the registry's pointers to them
 * true. Each form announces itself through TrackChatForm when it is made and withdraws when it is
 * destroyed. On closing and again on destruction it finds its registry entry and clears the
 * entry's pointer and the chat window's own, so neither is left pointing at a dead form. The
 * shadow also uses the entry the other way, to bring its chat window to the front with itself. The
 * backdrop's outline is computed from a width and height alone and applied as a window region.
 */
#include "socialhall/chatcompanions.h"

#include "platform/files.h"
#include "platform/gui/windows.h"
#include "platform/paint/picture.h"
#include "skinkit/skinkit.h"
#include "socialhall/chatregistry.h"
#include "socialhall/chatwindow.h"
#include "socialhall/halltools.h"

namespace hall {

// The rectangles are left, top, right, bottom and overlap; their union is the shape. For 690 x 560
// they are 2,30,688,560, then 0,32,690,558, then 1,31,689,559 and the notch 24,8,84,30. Row 30
// thus starts at x 2, row 31 at x 1 and row 32 at x 0, which steps the corners. Above y 30 only
// the notch belongs to the window.
std::vector<plat::Rect> ChatWindowRegion(int w, int h) {
  return {{2, 30, w - 2, h}, {0, 32, w, h - 2}, {1, 31, w - 1, h - 1}, {24, 8, 84, 30}};
}

// Walks the registry from the front and returns the first entry with a matching form; a null form
// or a registry not yet made gives nullptr. The argument must be the address of the whole object,
// as a form's own this is: a pointer to one of its interfaces turned into void* may differ and
// then match nothing.
TVekorMsgViewContainer* EntryHolding(const void* form) {
  if (!form || !g_pMsgViewList) return nullptr;
  for (int i = 0; i < g_pMsgViewList->Count(); ++i) {
    TVekorMsgViewContainer* e = g_pMsgViewList->Objects(i);
    // The list may hold empty slots, which are passed over.
    if (!e) continue;
    // Compare as the forms' own objects, whichever interface holds them.
    auto same = [form](const ChatFormBase* f) { return f && dynamic_cast<const void*>(f) == form; };
    // An entry may lack any of the three forms; the comparison treats a null member as no match.
    if (same(e->m_frmIMPChat) || same(e->m_frmIMPChatShadow) || same(e->m_frmIMPChatBkgd)) return e;
  }
  return nullptr;
}

// Both calls keep position and size, so the empty rectangle is ignored, and neither activates the
// form, so the focus stays where it is. The second call also ends any topmost state the form had
// before.
void RaiseByTopmost(plat::WndHandle form) {
  constexpr uint32_t kKeep = plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE;
  plat::SetWindowPos(form, plat::HWND_TOPMOST, {}, kKeep);
  plat::SetWindowPos(form, plat::HWND_NOTOPMOST, {}, kKeep);
}

namespace {

// A companion that closes leaves its entry (and its chat window) behind.
void Detach(const void* form) {
  TVekorMsgViewContainer* e = EntryHolding(form);
  // Closing detaches the form and its destructor does so again. The second time no entry holds it
  // any more, and the call ends here.
  if (!e) return;
  if (dynamic_cast<const void*>(e->m_frmIMPChatShadow) == form) {
    // SetCompanions takes the pair shadow, background, so the one that stays is handed back
    // unchanged. The chat window is told before the entry lets go; an entry whose chat window has
    // already gone skips this step.
    if (e->m_frmIMPChat) e->m_frmIMPChat->SetCompanions(nullptr, e->m_frmIMPChat->Background());
    e->m_frmIMPChatShadow = nullptr;
  } else if (dynamic_cast<const void*>(e->m_frmIMPChatBkgd) == form) {
    if (e->m_frmIMPChat) e->m_frmIMPChat->SetCompanions(e->m_frmIMPChat->Shadow(), nullptr);
    e->m_frmIMPChatBkgd = nullptr;
  }
}

// Makes a control under its parent, sets its design bounds first and then its alignment, which
// None leaves untouched. Taking the parent's colour lets the form's one SetColor reach the nested
// panels.
template <typename T>
T* Made(ui::Control* parent, int left, int top, int width, int height, ui::Align align = ui::Align::None) {
  auto* c = new T(parent);
  c->SetBounds(left, top, width, height);
  if (align != ui::Align::None) c->SetAlign(align);
  c->SetParentColor(true);
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------

TFormBkgdIMPChat::TFormBkgdIMPChat() : ChatForm(0) {
  // Paired with the call in the destructor that passes false; one without the other would leave
  // the tracking wrong.
  TrackChatForm(this, true);
  using A = ui::Align;
  Caption = "背景";
  SetWindowKind(plat::gui::WindowKind::Backdrop);
  SetColor(0xEDEAE6);
  SetClientSize(690, 560);
  // Disabled both as a control and as a window, so that the backdrop takes no mouse or keyboard
  // input of its own.
  SetEnabled(false);
  plat::EnableWindow(ui::Form::Handle(), false);
  // The design bounds add up at every level: 30 + 530 = 560 down the form, 2 + 686 + 2 = 690
  // across the body, 394 + 292 = 686 below the title, and 301 + 147 = 448 down the chat box.
  // Change one and its neighbours must follow.
  PanelOuterTop = Made<ui::Panel>(this, 0, 0, 690, 30, A::Top);
  PanelBody = Made<ui::Panel>(this, 0, 30, 690, 530, A::Client);
  PaintBoxBorderLf = Made<ui::PaintBox>(PanelBody, 0, 0, 2, 530, A::Left);
  PaintBoxBorderRt = Made<ui::PaintBox>(PanelBody, 688, 0, 2, 530, A::Right);
  PanelTitleTop = Made<ui::Panel>(PanelBody, 2, 0, 686, 82, A::Top);
  PanelRight = Made<ui::Panel>(PanelBody, 396, 82, 292, 448, A::Right);
  PanelSeparator = Made<ui::Panel>(PanelRight, 0, 0, 7, 448, A::Left);
  PanelChatBox = Made<ui::Panel>(PanelBody, 2, 82, 394, 448, A::Client);
  PanelChatBoxBottom = Made<ui::Panel>(PanelChatBox, 0, 301, 394, 147, A::Bottom);
  PanelChatMsgList = Made<ui::Panel>(PanelChatBox, 0, 0, 394, 301, A::Client);
  PaintBoxListTop = Made<ui::PaintBox>(PanelChatMsgList, 0, 0, 394, 20, A::Top);
  PaintBoxListTop->Hide();
  PaintBoxChatMsgList = Made<ui::PaintBox>(PanelChatMsgList, 0, 20, 394, 281, A::Client);
  // A child of the form itself and not aligned, it covers 16..92 by 0..76. Above y 30 the region
  // lets only 24..84 by 8..30 of it show.
  PanelLinkHead = Made<ui::Panel>(this, 16, 0, 76, 76);
  PaintBoxChatMsgList->OnPaint = [this](ui::Control&) {
    TSkinPaintTarget t{};
    t.X = PanelBody->Left();
    // Adds up the tops of the nested panels to get the list's place in the form: with the design
    // bounds 30 + 82 + 20 = 132. The top of PanelChatMsgList is 0 there and is left out of the
    // sum.
    t.Y = PanelBody->Top() + PanelChatBox->Top() + PaintBoxChatMsgList->Top();
    t.PaintBox = PaintBoxChatMsgList;
    ISkinEngine_PaintPanel(-1, &t, int32_t(0xF3F0EC));
  };
  PaintBoxListTop->OnPaint = [this](ui::Control&) { ISkinEngine_PaintPanelTop(PaintBoxListTop); };
  // The entry must let go before the form is freed, or the registry and the chat window would keep
  // a dangling pointer.
  OnClose = [this](ui::Form&, ui::CloseAction& action) {
    Detach(this);
    action = ui::CloseAction::Free;
  };
  // Comes last because it reads the client size set above.
  Reshape();
}

TFormBkgdIMPChat::~TFormBkgdIMPChat() {
  // Covers a form that is destroyed without having been closed.
  Detach(this);
  TrackChatForm(this, false);
}

void TFormBkgdIMPChat::SetShape(int w, int h) {
  m_shape = ChatWindowRegion(w, h);  // the former one goes with the assignment
  SetRegion(m_shape);
}

void TFormBkgdIMPChat::Reshape() { SetShape(ClientWidth(), ClientHeight()); }

// Takes the size from the work area and not from the form, so the result does not depend on the
// form's present client size.
void TFormBkgdIMPChat::ReshapeMaximised() {
  const plat::Rect work = hall::GetWorkAreaRect();
  SetShape(work.Width(), work.Height());
}

// Only marks both boxes as stale; the painting follows in their OnPaint handlers.
void TFormBkgdIMPChat::RepaintList() {
  PaintBoxListTop->Invalidate();
  PaintBoxChatMsgList->Invalidate();
}

// ---------------------------------------------------------------------------

TFormCSkinIMPChatShadow::TFormCSkinIMPChatShadow() : ChatForm(plat::WS_EX_LAYERED) {
  TrackChatForm(this, true);
  SetWindowKind(plat::gui::WindowKind::Backdrop);
  // The size the form keeps when the picture is missing or unreadable; otherwise ShowPicture
  // replaces it with the picture's own.
  SetClientSize(76, 76);
  m_bPictureShown = false;
  const std::string path = plat::ProgramFolder() + "..\\GlobalSkin\\HeadPhotoHot.png";
  if (plat::FileExists(path) && ShowPicture(path, 100)) m_bPictureShown = true;
  OnClose = [this](ui::Form&, ui::CloseAction& action) {
    Detach(this);
    action = ui::CloseAction::Free;
  };
}

TFormCSkinIMPChatShadow::~TFormCSkinIMPChatShadow() {
  Detach(this);
  TrackChatForm(this, false);
}

bool TFormCSkinIMPChatShadow::ShowPicture(const std::string& path, int opacity) {
  plat::Bitmap picture(1, 1, plat::PixelFormat::Argb);
  // On this failure the form's size, its opacity and what it shows all stay as they were.
  if (!plat::LoadPngFile(plat::NativePath(path), picture) || picture.Empty()) return false;
  SetClientSize(picture.Width(), picture.Height());
  // An opacity of -1 or 101 becomes 100 and so 255; 50 becomes 50 * 255 / 100 = 127, the division
  // dropping the fraction.
  if (opacity < 0 || opacity > 100) opacity = 100;
  // In integers: 100 % is 255 exactly.
  m_nConstantAlpha = uint8_t(opacity * 255 / 100);
  // UpdateLayeredWindow works only on a window with the layered style, so the style is put back if
  // it has been lost.
  if (!(ExStyle() & plat::WS_EX_LAYERED)) SetExStyle(ExStyle() | plat::WS_EX_LAYERED);
  const plat::Point at{Left(), Top()};
  // A failure here also returns false, but by then the client size and the opacity have already
  // changed.
  return plat::UpdateLayeredWindow(ui::Form::Handle(), &at, picture, m_nConstantAlpha);
}

void TFormCSkinIMPChatShadow::WndProc(ui::Message& m) {
  Inherited(m);
  // A WParam of 0 means the window is being deactivated, which must not raise anything.
  if (m.Msg != plat::WM_ACTIVATE || m.WParam == 0) return;
  TVekorMsgViewContainer* e = EntryHolding(this);
  if (!e || !e->m_frmIMPChat) return;
  // The form raised last stands on top, so each pair of calls ends with the chat window above its
  // shadow. Raising does not activate, so these calls do not lead back into this branch.
  RaiseByTopmost(ui::Form::Handle());
  RaiseByTopmost(e->m_frmIMPChat->Handle());
  RaiseByTopmost(ui::Form::Handle());
  RaiseByTopmost(e->m_frmIMPChat->Handle());
}

// ---------------------------------------------------------------------------

TFormIMPAnimOutOfChat::TFormIMPAnimOutOfChat() {
  // Unlike the two companions, this form is not tracked and sets no close handler.
  SetClientSize(60, 60);
  SetFormStyle(ui::FormStyle::StayOnTop);
}

}  // namespace hall
