/*
 * Builds the hall's small windows in code: each constructor creates its child controls and ties
 * their events to lambdas that paint through the ISkinEngine_ functions. Paint offsets are passed
 * in form coordinates, so neighbouring pieces share one origin. ShowSkinnedMessageBox makes,
 * fills, runs and deletes a message box and leaves the answer in a file-level variable, while the
 * splash registers itself in g_splash for ShowSplash and HideSplash to find. The drop-down menu
 * needs Setup, then AddItem, then Relayout; a pick writes the row's index through the caller's
 * pointer and posts a message to the owner.
 */
#include "socialhall/hallforms.h"

#include <algorithm>
#include <cstdio>

#include "platform/gbk.h"
#include "platform/gui/display.h"
#include "platform/gui/windows.h"
#include "platform/msgbox.h"
#include "platform/paint/textengine.h"
#include "platform/ui/application.h"
#include "skinkit/skinkit.h"
#include "socialhall/halltools.h"

namespace hall {

namespace {

// Holds pointers, not pictures: the bitmaps must live as long as message boxes are still being
// made and given a kind.
MsgBoxIcons g_icons;
bool g_failBox = false;
int g_lastBoxResult = 0;
// MenuUp posts here when a menu has no m_hOwner of its own.
plat::WndHandle g_hallWindow = 0;
// Not an owner: the splash constructor sets it and its OnDestroy clears it, so it is null while no
// splash exists.
TFormToolMsgSplash* g_splash = nullptr;

// Whichever of the two casts does not match the control gives null, so the target names either an
// image or a paint box.
TSkinPaintTarget Target(ui::Control* c, int x, int y) {
  TSkinPaintTarget t{};
  t.X = x;
  t.Y = y;
  t.Image = dynamic_cast<ui::Image*>(c);
  t.PaintBox = dynamic_cast<ui::PaintBox*>(c);
  return t;
}

// Where a control sits in its form.
plat::Point InForm(ui::Control* c) { return c->ClientToForm({0, 0}); }

ui::PaintBox* ClientBox(ui::Control* parent) {
  auto* p = new ui::PaintBox(parent);
  p->SetAlign(ui::Align::Client);
  return p;
}

// The size counts as a height for Top and Bottom and as a width for Left and Right; for Client it
// is ignored.
ui::Panel* Bare(ui::Control* parent, ui::Align a, int size) {
  auto* p = new ui::Panel(parent);
  p->SetAlign(a);
  if (a == ui::Align::Top || a == ui::Align::Bottom) p->SetHeight(size);
  else if (a == ui::Align::Left || a == ui::Align::Right) p->SetWidth(size);
  return p;
}

// Four 2-pixel edges of a form, each a paint box painted by its export.
void Borders(ui::Form* f, ui::PaintBox*& tp, ui::PaintBox*& bt, ui::PaintBox*& lf, ui::PaintBox*& rt) {
  tp = new ui::PaintBox(f);
  tp->SetAlign(ui::Align::Top);
  tp->SetHeight(2);
  bt = new ui::PaintBox(f);
  bt->SetAlign(ui::Align::Bottom);
  bt->SetHeight(2);
  lf = new ui::PaintBox(f);
  lf->SetAlign(ui::Align::Left);
  lf->SetWidth(2);
  rt = new ui::PaintBox(f);
  rt->SetAlign(ui::Align::Right);
  rt->SetWidth(2);
  struct Edge {
    ui::PaintBox* box;
    void (*paint)(TSkinPaintTarget*);
  };
  for (Edge e : {Edge{tp, ISkinEngine_PaintBorderTop}, Edge{bt, ISkinEngine_PaintBorderBottom},
                 Edge{lf, ISkinEngine_PaintBorderLeft}, Edge{rt, ISkinEngine_PaintBorderRight}}) {
    // The edge is captured by value because the loop variable is gone by the time the box paints.
    e.box->OnPaint = [e](ui::Control& c) {
      plat::Point at = InForm(&c);
      TSkinPaintTarget t = Target(&c, at.x, at.y);
      e.paint(&t);
    };
  }
}

}  // namespace

// For 350 x 150 the top row spans x 2 to 347, the second 1 to 348 and the third the full width, so
// each corner loses three pixels.
std::vector<plat::Rect> CutCornersRegion(int w, int h) {
  return {{2, 0, w - 2, h}, {0, 2, w, h - 2}, {1, 1, w - 1, h - 1}};
}

void SetMsgBoxIcons(const MsgBoxIcons& icons) { g_icons = icons; }
void FailMessageBoxCreation(bool fail) { g_failBox = fail; }
int LastMessageBoxResult() { return g_lastBoxResult; }
void SetHallWindow(plat::WndHandle hall) { g_hallWindow = hall; }

// ---------------------------------------------------------------------------
// The skinned message box.

TFormExMessageBox::TFormExMessageBox() : ui::Form(plat::WS_EX_TOOLWINDOW) {
  Caption = "提示";
  // A dialog of the window that was active when it was made.
  SetWindowKind(plat::gui::WindowKind::Dialog, plat::GetActiveWindow());
  SetColor(16380650);
  SetClientSize(350, 150);
  Borders(this, PaintBoxBorderTp, PaintBoxBorderBt, PaintBoxBorderLf, PaintBoxBorderRt);
  // Inside the 2-pixel edges the body of a 150-pixel box is 146 high: 25 for the title, 35 for the
  // button bar and the remaining 86 for the message.
  PanelBody = Bare(this, ui::Align::Client, 0);
  PanelTitleTop = Bare(PanelBody, ui::Align::Top, 25);
  PaintBoxTitleTop = ClientBox(PanelTitleTop);
  PanelToolBarBottom = Bare(PanelBody, ui::Align::Bottom, 35);
  PaintBoxToolBarBottom = ClientBox(PanelToolBarBottom);
  PanelInfo = Bare(PanelBody, ui::Align::Client, 0);
  PaintBoxBkgd = ClientBox(PanelInfo);

  LabelFormTitle = new ui::Label(PanelTitleTop);
  plat::Font bold = Font();
  bold.bold = true;
  bold.color = ui::clWhite;
  LabelFormTitle->SetFont(bold);
  LabelFormTitle->SetTransparent(true);
  LabelFormTitle->SetBounds(33, 9, 0, 0);
  ImageBrandmark = new ui::Image(PanelTitleTop);
  ImageBrandmark->SetBounds(7, 7, 16, 16);
  ImageBrandmark->Transparent = true;
  ImageIcon = new ui::Image(PanelInfo);
  ImageIcon->SetBounds(31, 20, 38, 38);
  ImageIcon->Transparent = true;
  LabelRemark1 = new ui::Label(PanelInfo);
  LabelRemark1->SetTransparent(true);
  // The size is fixed so that a long text wraps inside the 248 x 35 area instead of stretching the
  // label.
  LabelRemark1->SetAutoSize(false);
  LabelRemark1->SetWordWrap(true);
  LabelRemark1->SetBounds(92, 36, 248, 35);
  ImageButtonOk = new ui::Image(PanelToolBarBottom);
  ImageButtonOk->SetBounds(175, 6, 69, 21);
  ImageButtonCancel = new ui::Image(PanelToolBarBottom);
  ImageButtonCancel->SetBounds(265, 6, 69, 21);
  PanelSysButton = new ui::Panel(PanelTitleTop);
  PanelSysButton->SetBounds(0, 0, 41, 18);
  ImageButtonClose = new ui::Image(PanelSysButton);
  ImageButtonClose->SetBounds(0, 0, 41, 18);
  for (int i = 0; i < 4; ++i) {
    PanelCorner[i] = new ui::Panel(this);
    PanelCorner[i]->SetBounds(0, 0, 10, 10);
    ImageCorner[i] = new ui::Image(PanelCorner[i]);
    ImageCorner[i]->SetBounds(0, 0, 10, 10);
  }

  PaintBoxTitleTop->OnPaint = [this](ui::Control& c) {
    // All three panels measure their skin offset from the body's corner, so the background runs on
    // from one to the next. With the body at y 2, the title starts at 2, the message area at 27
    // and the button bar at 113.
    plat::Point body = InForm(PanelBody);
    TSkinPaintTarget t = Target(&c, body.x, body.y);
    ISkinEngine_PaintPanel(0, &t, 15986924);
  };
  PaintBoxBkgd->OnPaint = [this](ui::Control& c) {
    plat::Point body = InForm(PanelBody);
    TSkinPaintTarget t = Target(&c, body.x, body.y + PanelInfo->Top());
    ISkinEngine_PaintPanel(0, &t, 15986924);
  };
  PaintBoxToolBarBottom->OnPaint = [this](ui::Control& c) {
    plat::Point body = InForm(PanelBody);
    TSkinPaintTarget t = Target(&c, body.x, body.y + PanelToolBarBottom->Top());
    ISkinEngine_PaintSpecialPanel(4, &t, 15458260);
  };

  // The close button and the two bar buttons: their looks follow the mouse,
  // a release over them ends the box.
  auto sys = [this](void (*look)(int32_t, TSkinPaintTarget*, int32_t)) {
    // The look is drawn into the image itself, so the image has to be invalidated afterwards to
    // show it.
    plat::Point at = InForm(ImageButtonClose);
    TSkinPaintTarget t = Target(ImageButtonClose, at.x, at.y);
    look(0, &t, 3);
    ImageButtonClose->Invalidate();
  };
  ImageButtonClose->OnMouseEnter = [sys](ui::Control&) { sys(ISkinEngine_SystemButtonMouseEnter); };
  ImageButtonClose->OnMouseLeave = [sys](ui::Control&) { sys(ISkinEngine_SystemButtonMouseLeave); };
  ImageButtonClose->OnMouseDown = [sys](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    sys(ISkinEngine_SystemButtonMouseDown);
  };
  ImageButtonClose->OnMouseUp = [this, sys](ui::Control& c, ui::MouseButton, ui::ShiftState, int x, int y) {
    sys(ISkinEngine_SystemButtonMouseUp);
    // Pressing the button and letting go outside it does not close the box.
    if (c.ClientRect().Contains(x, y)) ModalResult = ui::mrCancel;
  };
  using Look = void (*)(int32_t, TSkinPaintTarget*, int32_t, TSkinPaintTarget*, int32_t, int32_t, const char*);
  auto button = [this](ui::Image* img, Look look) {
    plat::Point at = InForm(img);
    TSkinPaintTarget t = Target(img, at.x, at.y);
    // The caption is read at each drawing, so a text that SetKind changes later is used by
    // handlers bound here.
    std::string caption = img == ImageButtonOk ? "确 定" : m_cancelCaption;
    look(3, &t, 0, &t, -1, -1, caption.c_str());
    img->Invalidate();
  };
  for (ui::Image* img : {ImageButtonOk, ImageButtonCancel}) {
    int result = img == ImageButtonOk ? ui::mrOk : ui::mrCancel;
    img->OnMouseEnter = [button, img](ui::Control&) { button(img, ISkinEngine_SpeedButtonMouseEnter); };
    img->OnMouseLeave = [button, img](ui::Control&) { button(img, ISkinEngine_SpeedButtonMouseLeave); };
    img->OnMouseDown = [button, img](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
      button(img, ISkinEngine_SpeedButtonMouseDown);
    };
    img->OnMouseUp = [this, button, img, result](ui::Control& c, ui::MouseButton, ui::ShiftState, int x, int y) {
      button(img, ISkinEngine_SpeedButtonMouseUp);
      if (c.ClientRect().Contains(x, y)) ModalResult = result;
    };
  }
  // These controls get the three drag handlers, so the box can be moved by its title, its message
  // area or its button bar.
  for (ui::Control* c : std::initializer_list<ui::Control*>{PaintBoxTitleTop, PaintBoxToolBarBottom, PaintBoxBkgd,
                                                            ImageIcon, LabelRemark1})
    Draggable(c);
  // The keys of a box: Enter is its first button (Ok, or the close of a
  // box that has only that), Escape its Cancel.
  OnKeyDown = [this](ui::Control&, uint16_t& key, ui::ShiftState) {
    // Visibility of Ok decides the answer: SetKind hides it for kinds 0 and 1, and Enter then
    // gives mrCancel, the same as their one button.
    if (key == 0x0D) ModalResult = ImageButtonOk->Visible() ? ui::mrOk : ui::mrCancel;
    else if (key == 0x1B) ModalResult = ui::mrCancel;
    else return;
    key = 0;
  };
  OnShow = [this](ui::Control&) { m_rcFormStart = BoundsRect(); };
  // Comes last because FormCreate places and paints children that must already exist.
  FormCreate();
}

// Does the work that depends on the client size. SetKind keeps the same width and a height of 150,
// so the region and corner places worked out here stay right.
void TFormExMessageBox::FormCreate() {
  const int w = ClientWidth(), h = ClientHeight();
  SetRegion(CutCornersRegion(w, h));
  plat::Font f = LabelFormTitle->Font();
  f.color = static_cast<uint32_t>(ISkinEngine_GetTitleTextColor());
  LabelFormTitle->SetFont(f);
  // For 350 x 150 the corners lie at (0, 0), (340, 0), (0, 140) and (340, 140).
  const plat::Point places[4] = {{0, 0}, {w - 10, 0}, {0, h - 10}, {w - 10, h - 10}};
  for (int i = 0; i < 4; ++i) {
    PanelCorner[i]->SetBounds(places[i].x, places[i].y, 10, 10);
    PanelCorner[i]->BringToFront();
    TSkinPaintTarget t = Target(ImageCorner[i], places[i].x, places[i].y);
    TSkinPaintTarget origin{};
    // A bottom corner is 10 pixels high and covers the 2-pixel edge, so it reaches 8 pixels into
    // the bar. With a 35-pixel bar it starts 27 pixels down, which is this offset.
    if (i >= 2) origin.Y = PaintBoxToolBarBottom->Height() - 8;
    ISkinEngine_PaintCorner(i < 2 ? 0 : 3, &t, &origin, i);
  }
  // Must precede the painting below, which takes its skin offset from the button's final place. At
  // 350 pixels wide the left edge is 350 - 41 - 10 = 299.
  PanelSysButton->SetLeft(w - PanelSysButton->Width() - 10);
  {
    plat::Point at = InForm(ImageButtonClose);
    TSkinPaintTarget t = Target(ImageButtonClose, at.x, at.y);
    ISkinEngine_SystemButtonMouseLeave(0, &t, 3);
  }
  if (g_icons.brandMark16) ImageBrandmark->Picture = *g_icons.brandMark16;
  m_cancelCaption = "取 消";
  PaintButtons(false, false);
}

// Uses the same call as the mouse-leave handlers, so a fresh button looks just like one the
// pointer has left.
void TFormExMessageBox::PaintButtons(bool, bool) {
  for (ui::Image* img : {ImageButtonOk, ImageButtonCancel}) {
    plat::Point at = InForm(img);
    TSkinPaintTarget t = Target(img, at.x, at.y);
    std::string caption = img == ImageButtonOk ? "确 定" : m_cancelCaption;
    ISkinEngine_SpeedButtonMouseLeave(3, &t, 0, &t, -1, -1, caption.c_str());
    img->Invalidate();
  }
}

// The text is kept twice: Caption belongs to the window and is what ShowBox prints, while the
// label is the title drawn in the box.
void TFormExMessageBox::SetCaptionText(const std::string& caption) {
  Caption = caption;
  LabelFormTitle->SetCaption(caption);
}

// Picks icon, buttons and closing caption by kind. A kind other than 0, 1 or 5 changes only the
// stored kind and the text, leaving icon and buttons as they were.
void TFormExMessageBox::SetKind(uint32_t kind, const std::string& text) {
  m_kind = kind;
  const plat::Bitmap* icon = nullptr;
  if (kind == 0 || kind == 1) {
    icon = kind == 0 ? g_icons.info : g_icons.warning;
    ImageButtonOk->Hide();
    m_cancelCaption = "关 闭";
  } else if (kind == 5) {
    icon = g_icons.attention;
    ImageButtonOk->Show();
    m_cancelCaption = "取 消";
  }
  // An icon the hall has not set is null, and the picture is then left alone.
  if (icon) ImageIcon->Picture = *icon;
  SetClientSize(ClientWidth(), 150);
  LabelRemark1->SetCaption(text);
  // The captions are drawn into the images, so a changed closing caption shows only after this
  // repaint.
  PaintButtons(false, false);
}

int TFormExMessageBox::ShowBox() {
  if (plat::gui::CurrentDisplay().Interactive()) return ShowModal();
  // Nobody can answer: show the box once (a picture can be taken), tell it
  // as the system box's stand-in does and take the closing button's answer.
  Show();
  ui::Application::Current().ProcessMessages();
  // The form's strings are GBK and are converted to UTF-8 for the error stream.
  std::fprintf(stderr, "%s: %s\n", plat::GbkToUtf8(Caption.str()).c_str(), plat::GbkToUtf8(LabelRemark1->Caption()).c_str());
  Hide();
  return m_kind == 5 ? ui::mrOk : ui::mrCancel;
}

void TFormExMessageBox::Draggable(ui::Control* c) {
  // Only the left button starts a drag, but a release of any button ends it.
  c->OnMouseDown = [this](ui::Control& s, ui::MouseButton b, ui::ShiftState, int x, int y) {
    if (b == ui::MouseButton::Left) DragDown(s, x, y);
  };
  c->OnMouseMove = [this](ui::Control& s, ui::ShiftState, int x, int y) { DragMove(s, x, y); };
  c->OnMouseUp = [this](ui::Control& s, ui::MouseButton, ui::ShiftState, int x, int y) { DragUp(s, x, y); };
}

// Relies on a second drawing of the same rectangle wiping out the first. An odd count therefore
// means that a band is on the screen.
void TFormExMessageBox::Band(const plat::Rect& r) {
  ISkinEngine_DrawNotXorRect(r.left, r.top, r.right, r.bottom);
  ++m_nRubberBandCount;
}

void TFormExMessageBox::DragDown(ui::Control& c, int x, int y) {
  m_rcFormStart = m_rcRubberBand = BoundsRect();
  m_nRubberBandCount = 0;
  // Points are kept in screen coordinates, as x and y are relative to whichever control was
  // pressed.
  plat::Point p = c.ClientToScreen({x, y});
  m_nDownX = p.x;
  m_nDownY = p.y;
  m_bDragging = true;
}

void TFormExMessageBox::DragMove(ui::Control& c, int x, int y) {
  if (!m_bDragging) return;
  plat::Point p = c.ClientToScreen({x, y});
  if (p.x == m_nDownX && p.y == m_nDownY) return;
  // On the first move the band is still at the start place, so this drawing is undone by the next
  // one and the third shows the moved band: count 3. Each later move erases and redraws, giving 5,
  // 7 and so on.
  if (m_nRubberBandCount == 0) Band(m_rcFormStart);
  Band(m_rcRubberBand);
  m_rcRubberBand = m_rcFormStart.Offset(p.x - m_nDownX, p.y - m_nDownY);
  Band(m_rcRubberBand);
}

void TFormExMessageBox::DragUp(ui::Control& c, int x, int y) {
  if (!m_bDragging) return;
  m_bDragging = false;
  // Erases the band left by the last move. A click without movement has a count of 0 and needs no
  // erasing.
  if (m_nRubberBandCount % 2 == 1) Band(m_rcRubberBand);
  plat::Point p = c.ClientToScreen({x, y});
  plat::Rect r = m_rcFormStart.Offset(p.x - m_nDownX, p.y - m_nDownY);
  plat::Rect work = GetWorkAreaRect();
  // Keeps a strip of the box within reach: in a 1920 x 1040 work area top stays within 0 to 1018
  // and left within 0 to 1869. The inner max keeps the upper bound from falling below 0, which
  // std::clamp does not allow.
  int top = std::clamp(r.top, 0, std::max(0, work.Height() - 22));
  int left = std::clamp(r.left, 0, std::max(0, work.Width() - 51));
  SetBounds(left, top, Width(), Height());
  plat::gui::CurrentDisplay().Flush();  // the move shows before the next paint
}

// Returns only when the box has been answered. Both the skinned and the system path store their
// answer for LastMessageBoxResult.
void ShowSkinnedMessageBox(uint32_t kind, const std::string& caption, const std::string& text) {
  TFormExMessageBox* box = g_failBox ? nullptr : new TFormExMessageBox();
  if (!box) {
    g_lastBoxResult = plat::MessageBox(text, caption, plat::kMbIconInformation);
    return;
  }
  box->SetCaptionText(caption);
  box->SetKind(kind, text);
  // Over the window it speaks for, not over another one on the desktop.
  const plat::Point at = ui::CentredOver(plat::GetActiveWindow(), box->Width(), box->Height());
  // The position is worked out after SetKind has settled the size and before the box is shown,
  // while the caller's window can still be the active one.
  box->SetBounds(at.x, at.y, box->Width(), box->Height());
  g_lastBoxResult = box->ShowBox();
  delete box;
}

// ---------------------------------------------------------------------------
// The splash, the bitmap buffer and the tool-bar picture.

TFormToolMsgSplash::TFormToolMsgSplash() : ui::Form(plat::WS_EX_TOOLWINDOW) {
  Caption = "MV提示";
  SetWindowKind(plat::gui::WindowKind::Notification);
  SetColor(16644854);
  SetFormStyle(ui::FormStyle::StayOnTop);
  SetClientSize(300, 75);
  Borders(this, PaintBoxBorderTp, PaintBoxBorderBt, PaintBoxBorderLf, PaintBoxBorderRt);
  PaintBoxBkgd = ClientBox(this);
  PaintBoxBkgd->OnPaint = [](ui::Control& c) {
    TSkinPaintTarget t = Target(&c, c.Left(), 2 * c.Top());  // the offset y is twice the top, as it always was
    ISkinEngine_PaintPanel(0, &t, 15986924);
  };
  LabelMsg = new ui::Label(this);
  plat::Font bold = Font();
  bold.bold = true;
  LabelMsg->SetFont(bold);
  LabelMsg->SetAutoSize(false);
  LabelMsg->SetAlignment(ui::Alignment::Center);
  LabelMsg->SetTransparent(true);
  LabelMsg->SetBounds(10, 30, 282, 13);
  LabelMsg->SetCaption("正在处理数据，请稍候...");
  // Made stopped: the countdown runs only once a holder of the form enables the timer.
  TimerSplashCount.SetEnabled(false);
  TimerSplashCount.SetInterval(1000);
  TimerSplashCount.SetOnTimer([this](ui::Timer&) { Tick(); });
  // FormCreate
  SetRegion(CutCornersRegion(ClientWidth(), ClientHeight()));
  LabelMsg->SetCaption("正在准备MV数据，马上就好...");
  plat::Rect work = GetWorkAreaRect();
  // A 300 x 75 form in a 1920 x 1040 work area lands at (960 - 150, 520 - 37) = (810, 483).
  SetBounds(work.Width() / 2 - Width() / 2, work.Height() / 2 - Height() / 2, Width(), Height());
  g_splash = this;
  // The check keeps an older splash from clearing the pointer to a newer one.
  OnDestroy = [this](ui::Control&) {
    if (g_splash == this) g_splash = nullptr;
  };
}

// With the limit of 3 and a one-second interval, the first two ticks only count. The third stops
// the timer, resets the count for another run and sets mrOk.
void TFormToolMsgSplash::Tick() {
  if (++m_nTickCount >= m_nTickLimit) {
    TimerSplashCount.SetEnabled(false);
    m_nTickCount = 0;
    ModalResult = ui::mrOk;
  }
}

// Does nothing until a splash form has been constructed.
void ShowSplash(int x, int y, const std::string& text) {
  if (!g_splash) return;
  // Stops a running countdown, which would otherwise set the form's result while this text is
  // showing.
  g_splash->TimerSplashCount.SetEnabled(false);
  g_splash->LabelMsg->SetCaption(text);
  g_splash->SetBounds(x - g_splash->Width() / 2, y - g_splash->Height() / 2, g_splash->Width(), g_splash->Height());
  g_splash->ShowNoActivate();
  // Lets the notice paint before the caller goes on with its work. Other pending handlers run here
  // too, so callers must expect them inside this call.
  ui::Application::Current().ProcessMessages();
}

void HideSplash() {
  if (g_splash) g_splash->Hide();
}

// Creating the buffer also hides a splash that is showing. The position in kSizes is the index in
// m_bitmaps, so the order of the sizes matters.
TFormBitmapBuffer::TFormBitmapBuffer() {
  Caption = "位图缓冲";
  SetClientSize(394, 249);
  HideSplash();
  static const plat::Size kSizes[10] = {{28, 28}, {32, 32}, {44, 44}, {40, 40}, {20, 20},
                                        {12, 12}, {18, 18}, {58, 70}, {5, 70},  {1, 70}};
  for (int i = 0; i < 10; ++i) {
    m_bitmaps[i] = plat::CreateBitmap(kSizes[i].width, kSizes[i].height);
    // Leaves m_bReady at 0. The bitmaps made so far stay in the array for the destructor, and the
    // rest are still zero, which it skips.
    if (!m_bitmaps[i]) return;
    if (i == 5 || i == 6) plat::FindBitmap(m_bitmaps[i])->SetTransparent(true);
  }
  m_bReady = 1;
}

TFormBitmapBuffer::~TFormBitmapBuffer() {
  for (plat::BitmapHandle& b : m_bitmaps)
    if (b) plat::DestroyBitmap(b);
}

// A blend value of 180 out of 255 makes the bar about 70 percent opaque.
TFormSimulateBarDrag::TFormSimulateBarDrag() : ui::Form(plat::WS_EX_TOOLWINDOW) {
  SetColor(16644854);
  SetClientSize(393, 24);
  SetAlphaBlend(true);
  SetAlphaBlendValue(180);
  PaintBoxToolBarMiddle = new ui::PaintBox(this);
  PaintBoxToolBarMiddle->SetBounds(0, 0, 393, 24);
  PaintBoxToolBarMiddle->SetCursor(ui::crVSplit);
  PaintBoxToolBarMiddle->OnPaint = [this](ui::Control& c) {
    TSkinPaintTarget t = Target(&c, m_nSkinOffsetX, m_nSkinOffsetY);
    ISkinEngine_PaintSpecialPanel(1, &t, 16116190);
  };
  struct B {
    ui::Image** field;
    int x, w;
    const char* hint;
  };
  // The table holds the addresses of the member pointers, so one loop both creates the images and
  // stores them.
  for (B b : {B{&ImageButtonFont, 8, 23, "字体、字号、颜色"}, B{&ImageButtonFace, 41, 23, "表情"},
              B{&ImageButtonKidding, 74, 23, "弄一下"}, B{&ImageButtonHotTalk, 106, 23, "最近常用..."},
              B{&ImageButtonShockScreen, 139, 23, "震屏"}, B{&ImageButtonChatHistory, 305, 76, "查看聊天历史记录"}}) {
    auto* img = new ui::Image(this);
    img->SetBounds(b.x, 1, b.w, 22);
    img->Hint = b.hint;
    img->ShowHint = true;
    *b.field = img;
    img->OnMouseLeave = [this](ui::Control&) { PaintButtons(); };
  }
  // Needs all six images, so it must follow the loop.
  PaintButtons();
}

// Redraws all six buttons from the current flag and skin offsets. Whoever changes these fields has
// to call it, because the button pictures are not refreshed by the form's own painting.
void TFormSimulateBarDrag::PaintButtons() {
  struct B {
    ui::Image* img;
    int icon;
  };
  for (B b : {B{ImageButtonFont, 0}, B{ImageButtonFace, 1}, B{ImageButtonKidding, 2}, B{ImageButtonHotTalk, 3},
              B{ImageButtonShockScreen, 4}, B{ImageButtonChatHistory, 6}}) {
    TSkinPaintTarget t = Target(b.img, b.img->Left(), b.img->Top());
    t.Colour = 16116190;
    // The skin offset moves only this second target; the first one keeps the button's plain place
    // in the form.
    TSkinPaintTarget icon = Target(b.img, b.img->Left() + m_nSkinOffsetX, b.img->Top() + m_nSkinOffsetY);
    const char* caption = b.img == ImageButtonChatHistory ? "聊天记录" : "";
    if (b.img == ImageButtonFont && m_bFontBarOpen)
      ISkinEngine_SpeedButtonMouseDown(1, &t, 1, &icon, ZV_ICONGROUP_CHAT_20x20, b.icon, caption);
    else
      ISkinEngine_SpeedButtonMouseLeave(1, &t, 1, &icon, ZV_ICONGROUP_CHAT_20x20, b.icon, caption);
    b.img->Invalidate();
  }
}

// ---------------------------------------------------------------------------
// The drop-down menu.

TVekorMenuItem::TVekorMenuItem(const std::string& key, const std::string& caption)
    : m_strKey(key), m_strCaption(caption), m_strCaptionCopy(caption) {}

TFormQeloToolDropdownList::TFormQeloToolDropdownList() : ui::Form(plat::WS_EX_TOOLWINDOW) {
  Caption = "下拉列表";
  SetWindowKind(plat::gui::WindowKind::DropdownMenu);
  SetColor(15203070);
  SetFormStyle(ui::FormStyle::StayOnTop);
  SetClientSize(204, 257);
  PanelEditBox = Bare(this, ui::Align::Top, 22);
  PanelEditBox->SetColor(14807797);
  PanelEditBox->Hide();
  PaintBoxEditBox = ClientBox(PanelEditBox);
  EditKeywords = new ui::Edit(PanelEditBox);
  EditKeywords->SetBounds(5, 5, 164, 13);
  Image1x22ComboBkgd = new ui::Image(this);
  Image1x22ComboBkgd->SetBounds(0, 0, 1, 22);
  // Kept hidden, since these two images only supply the pictures that the edit box's paint handler
  // draws.
  Image1x22ComboBkgd->Hide();
  Image1x22ComboBorder = new ui::Image(this);
  Image1x22ComboBorder->SetBounds(0, 0, 1, 22);
  Image1x22ComboBorder->Hide();
  PaintBoxMenu = ClientBox(this);
  PaintBoxMenu->SetColor(15203070);
  // MenuMove measures with this font and PaintItem draws with it, so both agree on which captions
  // are cut.
  plat::Font tahoma = Font();
  tahoma.face = "Tahoma";
  tahoma.SetSize(8);
  PaintBoxMenu->SetFont(tahoma);
  PaintBoxMenu->OnPaint = [this](ui::Control&) { PaintMenu(); };
  PaintBoxMenu->OnMouseMove = [this](ui::Control&, ui::ShiftState, int x, int y) { MenuMove(x, y); };
  PaintBoxMenu->OnMouseDown = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int y) {
    if (b == ui::MouseButton::Left) {
      m_nDownX = x;
      m_nDownY = y;
    }
  };
  PaintBoxMenu->OnMouseUp = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int y) { MenuUp(b, x, y); };
  PaintBoxEditBox->OnPaint = [this](ui::Control& c) {
    c.Canvas().Draw(0, 0, Image1x22ComboBorder->Picture);
    // The one-pixel-wide picture is repeated across the box, starting at 1 to spare the border in
    // column 0.
    for (int x = 1; x < c.Width(); ++x) c.Canvas().Draw(x, 0, Image1x22ComboBkgd->Picture);
  };
  // A change of the search text drops every row. With the edit panel showing, Relayout then
  // shrinks the menu to the panel's height.
  EditKeywords->OnChange = [this](ui::Control&) {
    ClearItems();
    Relayout();
  };
  OnDeactivate = [this](ui::Control&) {
    // Releases the capture only if this menu holds it, so another window's capture is not broken.
    if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
    Hide();
  };
  // Closing only hides the form, so it can be shown again, and MenuUp can go on using it after
  // Close.
  OnClose = [](ui::Form&, ui::CloseAction& a) { a = ui::CloseAction::Hide; };
}

TFormQeloToolDropdownList::~TFormQeloToolDropdownList() { ClearItems(); }

// Keeps the selection and image list as bare pointers, so both must outlive their use by the menu.
// The menu first becomes ready when given a selection; until then AddItem, Relayout and HitTest
// refuse to work.
void TFormQeloToolDropdownList::Setup(intptr_t ownerTag, bool keyColumn, int keyColumnWidth, int menuWidth,
                                      int32_t* selection, const plat::ImageList* images) {
  m_nOwnerTag = ownerTag;
  m_bKeyColumn = keyColumn;
  m_pImages = images;
  // The width is set first because the edit box is sized from it below.
  SetClientSize(menuWidth, ClientHeight());
  // The key column cannot exceed the rows, which are 6 pixels narrower than the menu: a request
  // for 200 in a 120-pixel menu becomes 114.
  m_nKeyColumnWidth = std::min(menuWidth - 6, keyColumnWidth);
  EditKeywords->SetWidth(Width() - 9);
  m_pSelection = selection;
  if (selection) {
    *selection = -1;
    m_bReady = true;
  }
}

// Returns the row's index, or -1 before the menu is ready. The list owns the item until
// ClearItems, and the caller must run Relayout afterwards to give the row its place.
int TFormQeloToolDropdownList::AddItem(const std::string& key, const std::string& caption, int imageIndex) {
  if (!m_bReady) return -1;
  auto* item = new TVekorMenuItem(key, caption);
  item->m_nImageIndex = imageIndex;
  item->m_bCloseOnPick = 1;
  m_Items.push_back(item);
  return static_cast<int>(m_Items.size()) - 1;
}

void TFormQeloToolDropdownList::ClearItems() {
  for (TVekorMenuItem* i : m_Items) delete i;
  m_Items.clear();
  // These point into the items just deleted, and MenuMove would write through m_pHover on the next
  // move.
  m_pHover = m_pPrevHover = nullptr;
  m_nHoverIndex = -1;
}

// Stacks the visible rows from y 1. A row, a separator and a row at height 16 get tops 1, 17 and
// 25, and the menu is 16 + 8 + 16 + 2 = 42 high.
void TFormQeloToolDropdownList::Relayout() {
  if (!m_bReady) return;
  const bool panel = PanelEditBox->Visible();
  int h = 0;
  for (TVekorMenuItem* i : m_Items) {
    i->m_nLeft = 3;
    i->m_nTop = 1;
    i->m_nWidth = Width() - 6;
    i->m_nHeight = i->Separator() ? m_nRowHeight / 2 : m_nRowHeight;
    if (i->m_bVisible) {
      i->m_nTop = 1 + h;
      h += i->m_nHeight;
    }
  }
  // With every item hidden the menu still keeps the height of one row.
  if (h < m_nRowHeight) h = m_nRowHeight;
  h += 2;
  if (panel) h += PanelEditBox->Height();
  if (m_Items.empty()) h = panel ? PanelEditBox->Height() : m_nRowHeight + 2;
  SetClientSize(ClientWidth(), h);
}

// While the capture is held, presses outside the menu reach WndProc too, which closes it on them.
void TFormQeloToolDropdownList::CaptureMouse() { plat::SetCapture(Handle()); }

// Also stores its result in m_nHoverIndex. Hidden rows are skipped but keep their index, so the
// result always refers to m_Items.
int TFormQeloToolDropdownList::HitTest(int x, int y) {
  m_nHoverIndex = -1;
  const int w = PaintBoxMenu->Width(), h = PaintBoxMenu->Height();
  if (!m_bReady || x <= 2 || x >= w - 3 || y <= 2 || y >= h - 3) return -1;
  int bottom = 1;
  for (size_t n = 0; n < m_Items.size(); ++n) {
    TVekorMenuItem* i = m_Items[n];
    if (!i->m_bVisible) continue;
    bottom += i->m_nHeight;
    // A row owns the y values up to its bottom. With rows of 16, 8 and 16 the bottoms are 17, 25
    // and 41: y 17 hits the first, y 18 falls on the separator and gives -1, y 26 hits the third.
    if (bottom >= y) {
      if (!i->Separator()) m_nHoverIndex = static_cast<int>(n);
      break;
    }
  }
  return m_nHoverIndex;
}

void TFormQeloToolDropdownList::InvalidateItem(const TVekorMenuItem* item) {
  if (!item) return;
  (void)item;
  // Repaints the whole menu, whichever row was passed.
  PaintBoxMenu->Invalidate();
}

void TFormQeloToolDropdownList::MenuMove(int x, int y) {
  int hit = HitTest(x, y);
  TVekorMenuItem* now = hit >= 0 ? m_Items[size_t(hit)] : nullptr;
  // Moves within one row stop here, so the hint is worked out only when the row changes.
  if (now == m_pHover) return;
  if (m_pHover) m_pHover->m_bHovered = 0;
  if (now) now->m_bHovered = 1;
  m_pPrevHover = m_pHover;
  m_pHover = now;
  InvalidateItem(now);
  InvalidateItem(m_pPrevHover);
  // A caption cut with dots shows whole as the hint of its row.
  int left = 0, w = 0;
  CaptionPlace(left, w);
  plat::TextEngine* engine = plat::TextEngine::ForThisThread();
  // Uses the same limit as PaintItem, where a caption is drawn whole only if it is narrower than
  // w. Without a text engine no hint is shown.
  const bool cut = now && engine && engine->Measure(PaintBoxMenu->Font(), now->m_strCaption).width >= w;
  PaintBoxMenu->Hint = cut ? now->m_strCaption : "";
  PaintBoxMenu->ShowHint = cut;
  ui::Application& app = ui::Application::Current();
  // Going from row to row stays within one control, so the hint code is told of no control first
  // and then of the paint box again.
  app.HintMouseMessage(nullptr);
  app.HintMouseMessage(PaintBoxMenu);
}

void TFormQeloToolDropdownList::MenuUp(ui::MouseButton b, int x, int y) {
  if (!m_pSelection) return;
  *m_pSelection = -1;
  // The selection is already -1 here, so a refused release reads as no choice. The release must be
  // at exactly the point of the press.
  if (b != ui::MouseButton::Left || x != m_nDownX || y != m_nDownY || !m_bReady) return;
  int hit = HitTest(x, y);
  if (hit < 0) return;
  TVekorMenuItem* i = m_Items[size_t(hit)];
  if (i->Separator() || !i->m_bEnabled) return;
  if (i->m_bCheckable) {
    i->m_bTicked = !i->m_bTicked;
    InvalidateItem(i);
  }
  *m_pSelection = hit;
  // An item without this flag leaves the menu open, yet its pick is still reported below.
  if (i->m_bCloseOnPick) {
    if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
    Close();
  }
  // Posted, not sent, so the owner handles it after this method has returned, with the selection
  // already written. The menu's address travels along, so the menu must still exist then.
  plat::PostMessage(m_hOwner ? m_hOwner : g_hallWindow, WM_DROPDOWN_SELECTED, 0, reinterpret_cast<intptr_t>(this));
}

// Draws the row in its own coordinates, from (0, 0); PaintMenu puts the picture in its place.
plat::Bitmap TFormQeloToolDropdownList::PaintItem(const TVekorMenuItem& item) {
  plat::Bitmap b(item.m_nWidth, item.m_nHeight);
  plat::Canvas c(b);
  c.brush.color = 15203070;
  c.FillRect({0, 0, b.Width(), b.Height()});
  if (item.Separator()) {
    c.pen.color = ui::clBlack;
    c.MoveTo(2, b.Height() / 2);
    c.LineTo(b.Width() - 2, b.Height() / 2);
    return b;
  }
  if (item.m_bHovered) {
    c.brush.color = 13609604;
    c.FillRect({0, 0, b.Width(), b.Height()});
  }
  if (m_pImages && !m_bIconIndent && item.m_nImageIndex >= 0) {
    plat::Bitmap cell(16, 16);
    // The cell gets the menu's ground colour and is then made transparent, so a hover fill can
    // show around the icon.
    cell.Fill(15203070);
    plat::Canvas cc(cell);
    m_pImages->Draw(cc, 0, 0, item.m_nImageIndex);
    cell.SetTransparent(true);
    c.Draw(0, 0, cell);
  }
  // A clear brush keeps the text from painting a box over the hover fill.
  c.brush.style = plat::BrushStyle::Clear;
  c.font = PaintBoxMenu->Font();
  c.font.color = item.m_bEnabled ? ui::clBlack : 12632256;
  const int R = m_nRowHeight, K = m_nKeyColumnWidth;
  // One measure gives both the whole width and what fits before the dots.
  auto cut = [&c](const std::string& text, int w) {
    int fit = 0;
    plat::Size whole{};
    // Twelve pixels are kept for the dots: with w 121, a caption of 121 or more is cut to what
    // fits in 109.
    c.TextFit(text, w - 12, fit, whole);
    if (whole.width < w) return text;
    return text.substr(0, size_t(fit)) + "...";
  };
  if (m_bKeyColumn) {
    std::string key = item.m_strKey;
    int fit = 0;
    plat::Size whole{};
    // The same rule with a 2-pixel margin: for K 60, a key of 58 or more is cut to what fits in
    // 46.
    c.TextFit(key, K - 14, fit, whole);
    if (whole.width >= K - 2) key = key.substr(0, size_t(fit)) + "...";
    c.TextOut(m_pImages ? R + 1 : 0, 2, key);
  }
  int x, w;
  CaptionPlace(x, w);
  c.TextOut(x, 2, cut(item.m_strCaption, w));
  return b;
}

// The first matching case wins, and in each x + w is Width() - 6, the row's right end. With F 204,
// R 16 and K 60, key and images give x 77 and w 121, the key alone 60 and 138, images alone 17 and
// 181.
void TFormQeloToolDropdownList::CaptionPlace(int& x, int& w) const {
  const int F = Width(), R = m_nRowHeight, K = m_nKeyColumnWidth;
  if (m_bKeyColumn && m_pImages) x = K + R + 1, w = F - K - R - 7;
  else if (m_bKeyColumn) x = K, w = F - K - 6;
  else if (m_bIconIndent) x = R + 3, w = F - R - 9;
  else if (m_pImages) x = R + 1, w = F - R - 7;
  else x = 0, w = F - 6;
}

void TFormQeloToolDropdownList::PaintMenu() {
  plat::Canvas& c = PaintBoxMenu->Canvas();
  // Hidden rows must be skipped, as Relayout leaves them all at top 1, over the first visible row.
  for (TVekorMenuItem* i : m_Items)
    if (i->m_bVisible) c.Draw(i->m_nLeft, i->m_nTop, PaintItem(*i));
  // The frame comes last so that no row can cover it.
  c.brush.color = ui::clBlack;
  c.FrameRect(PaintBoxMenu->ClientRect());
}

// A left press outside the client area, seen while the menu holds the capture, closes the menu and
// is not passed on. All other messages take the normal path.
void TFormQeloToolDropdownList::WndProc(ui::Message& m) {
  if (m.Msg == plat::WM_LBUTTONDOWN && plat::GetCapture() == Handle()) {
    plat::Point p = plat::ParamPoint(m.LParam);
    if (!ClientRect().Contains(p.x, p.y)) {
      plat::ReleaseCapture();
      Close();
      return;
    }
  }
  Inherited(m);
}

}  // namespace hall
