/*
 * Gives pop-up bubbles their frame, shadow and hover protocol, and BubbleFamily keeps one form per
 * kind. BeginShowing takes the capture, after which WndProc sends mouse events to the Hover
 * methods instead of the controls. These compare the point with the card and its anchor, switch
 * the host's timer off on enter and on at a leave, and hand the rest to the subclass through the
 * Pass methods. The flags m_captured and m_bActive carry the state between events.
 */
#include "players/shared/bubbleform.h"

#include <cstdlib>

#include "platform/gui/windows.h"
#include "platform/kernel/process.h"
#include "players/shared/vekortexttools.h"
#include "skinkit/skinkit.h"

namespace {

constexpr uint32_t kBkgdColour = 0xF3F0EC;
constexpr uint32_t kFrameOuter = 0x5F5519, kFrameMiddle = 0xFFD689, kFrameInner = 0xFEFDFB;
constexpr size_t kMaxAddress = 511;

// WndProc treats whatever passes here and is neither a move nor a press as a release, so a message
// added here needs its own case there.
bool IsMouse(uint32_t msg) {
  return msg == plat::WM_MOUSEMOVE || msg == plat::WM_LBUTTONDOWN || msg == plat::WM_LBUTTONUP ||
         msg == plat::WM_RBUTTONDOWN || msg == plat::WM_RBUTTONUP;
}

}  // namespace

TBubbleForm::TBubbleForm(int width, int height, Hover hover, int bkgdY)
    : ui::Form(0), m_hover(hover), m_bkgdY(bkgdY) {
  SetWindowKind(plat::gui::WindowKind::Notification);
  SetClientSize(width, height);
  PaintBoxBkgd = new ui::PaintBox(this);
  PaintBoxBkgd->SetAlign(ui::Align::Client);
  PaintBoxBkgd->OnPaint = [this](ui::Control&) { PaintBackground(); };
  TimerNotActive.SetEnabled(false);
  TimerNotActive.SetInterval(350);
  TimerNotActive.SetOnTimer([this](ui::Timer&) { NotActiveTimer(); });
  OnHide = [this](ui::Control&) { FormHide(); };
  OnCreate = [this](ui::Control&) { FormCreate(); };
  // Comes last, so that the size and the OnCreate handler are in place when the region is cut.
  DoCreate();
}

// OnHide is cleared so that FormHide cannot run on a half-destroyed form; the capture it would
// have dropped is released here.
TBubbleForm::~TBubbleForm() {
  OnHide = nullptr;
  if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
}

void TBubbleForm::FormCreate() {
  // Corners cut by a two-pixel step; made once from the size at creation.
  const int w = ClientWidth(), h = ClientHeight();
  // For a width of 296, row 0 spans 2 to 294, row 1 spans 1 to 295 and row 2 the full 0 to 296;
  // the bottom mirrors this.
  m_region = {{2, 0, w - 2, h}, {0, 2, w, h - 2}, {1, 1, w - 1, h - 1}};
  SetRegion(m_region);
}

void TBubbleForm::PaintBackground() {
  const int w = PaintBoxBkgd->Width(), h = PaintBoxBkgd->Height();
  if (PaintsBackground) {
    TSkinPaintTarget target{};
    target.X = 0;
    target.Y = m_bkgdY;
    target.PaintBox = PaintBoxBkgd;
    target.CacheBitmap = 0;
    ISkinEngine_PaintPanel(0, &target, static_cast<int32_t>(kBkgdColour));
  }
  plat::Canvas& c = PaintBoxBkgd->Canvas();
  c.brush.style = plat::BrushStyle::Solid;
  const uint32_t colours[3] = {kFrameOuter, kFrameMiddle, kFrameInner};
  // Three nested one-pixel frames, the outermost first. They are drawn even when PaintsBackground
  // is false.
  for (int i = 0; i < 3; ++i) {
    c.brush.color = colours[i];
    c.FrameRect({i, i, w - i, h - i});
  }
}

void TBubbleForm::SetFixedLabel(ui::Label* label, const std::string& text) {
  if (!label) return;
  plat::Canvas& c = PaintBoxBkgd->Canvas();
  plat::Font was = c.font;
  plat::Font f = PaintBoxBkgd->Font();
  plat::Font lf = label->Font();
  // Measures with the background box's face and size but the label's own style, as bold text runs
  // wider.
  f.bold = lf.bold, f.italic = lf.italic, f.underline = lf.underline;
  c.font = f;
  std::string cut = VekorTextCutWithDots(c, text, label->Width());
  // The canvas is shared with PaintBackground, so its font is put back.
  c.font = was;
  label->Hint = text;
  label->SetCaption(cut);
  label->ShowHint = cut != text;
}

// Sets the hint and the underline under the pointer; opening the address on a click is left to the
// caller.
void TBubbleForm::MakeUrlLabel(ui::Label* label, const std::string& address) {
  if (!label) return;
  label->Hint = address;
  label->OnMouseEnter = [](ui::Control& c) {
    plat::Font f = c.Font();
    f.bold = f.italic = false;
    f.underline = true;
    c.SetFont(f);
  };
  label->OnMouseLeave = [](ui::Control& c) {
    plat::Font f = c.Font();
    f.bold = f.italic = f.underline = false;
    c.SetFont(f);
  };
}

bool TBubbleForm::OpenAddress(const std::string& address) {
  // Addresses come from contacts' records and parsed pages: only web
  // addresses of a sane length reach the browser, as one argument.
  if (address.size() > kMaxAddress) return false;
  // A length of 511 still gets here, 512 does not. Any result but kOpened counts as failure.
  return plat::ShellOpen(address) == plat::OpenResult::kOpened;
}

void TBubbleForm::TakeCapture() {
  plat::SetCapture(Handle());
  m_captured = true;
}

void TBubbleForm::DropCapture() {
  m_captured = false;
  // Released only if it is this form's, so a capture another window has taken since stays with it.
  if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
}

// Both tests are needed: the flag says the form took the capture itself, the system call that it
// still has it.
bool TBubbleForm::HoldsCapture() const { return m_captured && plat::GetCapture() == Handle(); }

// Simple just stores the anchor and Captured also takes the capture. NotActive further gives the
// pointer 350 ms to show itself before NotActiveTimer hands over to the host.
void TBubbleForm::BeginShowing(const plat::Rect& anchor) {
  m_rcAnchor = anchor;
  if (m_hover == Hover::Simple) return;
  TakeCapture();
  if (m_hover == Hover::NotActive) {
    m_bActive = false;
    TimerNotActive.SetEnabled(true);
  }
}

bool TBubbleForm::InsideOrAnchor(int x, int y) {
  if (ClientRect().Contains(x, y)) return true;
  plat::Point o = ClientToScreen({0, 0});
  // The point is in client and the anchor in screen coordinates. For a card at (400, 200), an
  // anchor of 300 to 400 by 220 to 240 becomes -100 to 0 by 20 to 40, which holds (-50, 30).
  return m_rcAnchor.Offset(-o.x, -o.y).Contains(x, y);
}

void TBubbleForm::HoverEnter() {
  // With no host timer nothing would take the card down, so neither timer nor capture is touched.
  if (!m_pHostTimer) return;
  m_pHostTimer->SetEnabled(false);
  if (m_hover == Hover::NotActive) {
    TakeCapture();
    m_bActive = true;
  }
}

void TBubbleForm::HoverLeave() {
  // Before the null check, so the subclass hears of the leave even without a host timer.
  PassLeave();
  if (!m_pHostTimer) return;
  m_pHostTimer->SetEnabled(true);
  if (m_hover == Hover::NotActive) {
    DropCapture();
    // The host's timer already runs, so a pending not-active tick has nothing left to do.
    m_bActive = true;
  }
}

void TBubbleForm::HoverMove(int x, int y) {
  if (m_hover == Hover::NotActive) m_bActive = true;
  if (!InsideOrAnchor(x, y)) {
    HoverLeave();
    return;
  }
  // In Captured mode a move inside is not passed on; only one outside matters, as a leave.
  if (m_hover != Hover::NotActive) return;
  TakeCapture();
  PassMove(x, y);
}

void TBubbleForm::HoverPress(ui::MouseButton button, int x, int y) {
  if (m_hover == Hover::Captured) {
    PassPress(button, x, y);
    return;
  }
  // Remembered for HoverRelease, which tells a click from a drag by it.
  if (button == ui::MouseButton::Right) m_nRightX = x, m_nRightY = y;
  m_bActive = true;
  if (!InsideOrAnchor(x, y)) {
    HoverLeave();
    return;
  }
  TakeCapture();
  PassPress(button, x, y);
}

void TBubbleForm::HoverRelease(ui::MouseButton button, int x, int y) {
  if (m_hover == Hover::Captured) {
    PassRelease(button, x, y);
    return;
  }
  m_bActive = true;
  if (!InsideOrAnchor(x, y)) {
    HoverLeave();
    return;
  }
  plat::Point o = ClientToScreen({0, 0});
  // A right click counts as still within 3 pixels each way: pressed at (-50, 30), a release at
  // (-47, 33) passes and (-46, 30) does not. The leave comes before the post, so the capture is
  // free when the host handles the message.
  if (button == ui::MouseButton::Right && std::abs(x - m_nRightX) <= 3 && std::abs(y - m_nRightY) <= 3 &&
      m_rcAnchor.Offset(-o.x, -o.y).Contains(x, y)) {
    HoverLeave();
    if (m_hHostWnd) plat::PostMessage(m_hHostWnd, WM_BUBBLE_ANCHOR_RBUTTONUP, 0, 0);
    return;
  }
  TakeCapture();
  PassRelease(button, x, y);
}

void TBubbleForm::NotActiveTimer() {
  // Makes the timer one-shot; BeginShowing arms it again.
  TimerNotActive.SetEnabled(false);
  if (m_bActive) return;
  if (m_pHostTimer) m_pHostTimer->SetEnabled(true);
  DropCapture();
}

void TBubbleForm::WndProc(ui::Message& m) {
  if (IsMouse(m.Msg) && HoldsCapture()) {
    // The form's own handlers take every mouse event while it holds the
    // capture it took; no control sees them.
    plat::Point p = plat::ParamPoint(m.LParam);
    switch (m.Msg) {
      case plat::WM_MOUSEMOVE:
        HoverMove(p.x, p.y);
        break;
      case plat::WM_LBUTTONDOWN:
      case plat::WM_RBUTTONDOWN:
        HoverPress(m.Msg == plat::WM_LBUTTONDOWN ? ui::MouseButton::Left : ui::MouseButton::Right, p.x, p.y);
        break;
      default:
        HoverRelease(m.Msg == plat::WM_LBUTTONUP ? ui::MouseButton::Left : ui::MouseButton::Right, p.x, p.y);
    }
    return;
  }
  Inherited(m);
  // Another window took the capture, so the flag must not outlive it. A change to this form's own
  // handle is its own doing and is ignored.
  if (m.Msg == plat::WM_CAPTURECHANGED && static_cast<plat::WndHandle>(m.LParam) != Handle()) m_captured = false;
  // The pointer coming back over a bubble that kept the capture is an
  // enter too: the host's timer must stop again.
  if (m.Msg == plat::WM_MOUSEENTER) HoverEnter();
  // Under the capture HoverMove judges leaving by position, so the system's leave counts only
  // without it.
  if (m.Msg == plat::WM_MOUSELEAVE && !HoldsCapture()) HoverLeave();
}

void TBubbleForm::FormHide() {
  if (UsesMenuShadow)
    ISkinEngine_MenuShadowHide();
  else
    ISkinEngine_MiniPortalShadowHide();
  DropCapture();
}

void TBubbleForm::ShowWithShadow(int x, int y) {
  SetFormStyle(ui::FormStyle::Normal);
  SetBounds(x, y, Width(), Height());
  plat::Rect wa = VekorGetWorkArea();
  int workHeight = VekorRectHeight(wa);
  // With a work height of 1000 and a card of 223, y = 900 would end at 1123, so the top becomes
  // 1000 - 223 - 20 = 757.
  if (Top() + Height() > workHeight) SetTop(workHeight - Height() - 20);
  // Nor past the other edges: a card asked for at the screen's right edge
  // would be cut off there.
  if (Left() + Width() > wa.right) SetLeft(wa.right - Width());
  // Left and top are checked last, so a card larger than the work area keeps its top left corner
  // in view.
  if (Left() < wa.left) SetLeft(wa.left);
  if (Top() < wa.top) SetTop(wa.top);
  // Uses the corrected position. The shadow reaches 19 pixels left and 18 above, which leaves 42 -
  // 19 = 23 on the right and 42 - 18 = 24 below.
  ISkinEngine_MiniPortalShadowShow(Left() - 19, Top() - 18, Width() + 42, Height() + 42);
  if (Showing())
    RepaintContent();
  else
    ShowNoActivate();
  SetFormStyle(ui::FormStyle::StayOnTop);
}

void TBubbleForm::LocateShadowOnly(int x, int y) { ISkinEngine_MiniPortalShadowLocate(x - 19, y - 18); }

// Takes the position as given, without the work area limits of ShowWithShadow.
void TBubbleForm::LocateWithShadow(int x, int y) {
  LocateShadowOnly(x, y);
  SetBounds(x, y, Width(), Height());
  ShowNoActivate();
}

void TBubbleForm::ShowWithMenuShadow() {
  ISkinEngine_MenuShadowDoShow();
  ShowNoActivate();
}

void TBubbleForm::LocateWithMenuShadow(int x, int y) {
  ISkinEngine_MenuShadowLocate(x - 4, y - 4);
  SetBounds(x, y, Width(), Height());
  ShowNoActivate();
}

// Only registers the maker; Initial calls it. If a kind is added twice, the first maker wins,
// since Initial skips kinds that have a form.
void BubbleFamily::Add(int kind, Maker maker) { m_makers.emplace_back(kind, std::move(maker)); }

// Stops at the first form that fails but keeps those made before it, so another call goes on from
// there.
bool BubbleFamily::Initial() {
  for (auto& [kind, maker] : m_makers) {
    if (m_forms.count(kind)) continue;
    TBubbleForm* f = maker ? maker() : nullptr;
    if (!f || !f->Handle()) {
      delete f;
      return false;
    }
    f->SetExStyle(f->ExStyle() | plat::WS_EX_TOOLWINDOW);
    m_forms[kind] = f;
  }
  return true;
}

void BubbleFamily::Uninitial() {
  for (auto& [kind, f] : m_forms) delete f;
  // The makers stay, so Initial can build the family again.
  m_forms.clear();
}

TBubbleForm* BubbleFamily::Find(int kind) const {
  auto it = m_forms.find(kind);
  return it == m_forms.end() ? nullptr : it->second;
}

// For a kind without a form the outputs are left as they were, so callers should preset them.
void BubbleFamily::GetSize(int kind, int32_t* left, int32_t* top, int32_t* width, int32_t* height) const {
  TBubbleForm* f = Find(kind);
  if (!f) return;
  if (left) *left = f->Left();
  if (top) *top = f->Top();
  if (width) *width = f->Width();
  if (height) *height = f->Height();
}

void BubbleFamily::HideAll() {
  bool menu = false;
  for (auto& [kind, f] : m_forms) menu = menu || f->UsesMenuShadow;
  // The menu shadow is hidden once up front if any form uses it, whether or not that form is
  // showing.
  if (menu) ISkinEngine_MenuShadowHide();
  for (auto& [kind, f] : m_forms) f->Hide();
}
