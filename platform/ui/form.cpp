/*
 * Runs a tree of controls inside one platform window. MainWndProc takes each window message, and
 * WndProc turns it into painting, mouse and key calls on the controls, or into the form's own
 * events. The pointers m_hover, m_pressed and m_active say which control gets what; handlers may
 * delete controls, so these are checked with Holds or cleared by ControlGone. Showing, closing and
 * modal running work on the same window, and Release puts off deletion until no handler of the
 * form is running.
 */
#include "platform/ui/form.h"

#include <algorithm>

#include "platform/desktop.h"
#include "platform/gui/windows.h"
#include "platform/ui/application.h"

namespace ui {

namespace {

constexpr const char* kFormClass = "ZvForm";

void EnsureClass() {
  if (plat::IsWindowClassRegistered(kFormClass)) return;
  plat::WindowClass cls;
  cls.name = kFormClass;
  plat::RegisterWindowClass(cls);
}

// Compares c by address and never reads through it, so callers can ask about a control that a
// handler may just have deleted.
bool Holds(Control* root, Control* c) {
  if (root == c) return true;
  for (Control* k : root->Controls())
    if (Holds(k, c)) return true;
  return false;
}

}  // namespace

Form::Form(uint32_t exStyle) : Control(nullptr) {
  EnsureClass();
  m_color = clBtnFace;
  m_parentFont = false;
  m_visible = false;
  m_bounds = {0, 0, 320, 240};
  // The window calls back through this, so it must not outlive the form; the destructor destroys
  // it.
  m_handle = plat::CreateWindowEx(exStyle, kFormClass, plat::WS_POPUP, m_bounds, 0, 0,
                                  [this](plat::WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
                                    return MainWndProc(w, m, wp, lp);
                                  });
  if (exStyle & plat::WS_EX_TOPMOST) m_formStyle = FormStyle::StayOnTop;
}

// OnDestroy pairs with OnCreate and is skipped for a form that was never shown. It runs first,
// while the children and the window still exist. The child loop ends only because a deleted
// control takes itself off m_children.
Form::~Form() {
  if (m_created && OnDestroy) Application::Current().Guard([&] { OnDestroy(*this); });
  Application::Current().FormGone(this);
  while (!m_children.empty()) delete m_children.back();
  plat::WndHandle h = m_handle;
  // Cleared before the window goes, so code reached during DestroyWindow finds no handle to use.
  m_handle = 0;
  if (h) plat::DestroyWindow(h);
}

FormCaption& FormCaption::operator=(const std::string& gbk) {
  m_text = gbk;
  if (m_form.Handle()) plat::SetWindowText(m_form.Handle(), gbk);
  return *this;
}

void Form::SetWindowKind(plat::gui::WindowKind kind, plat::WndHandle owner) {
  if (m_handle) plat::SetWindowKind(m_handle, kind, owner);
}

bool Form::Showing() const { return m_handle && plat::IsWindowVisible(m_handle); }

// A constraint of 0 or less sets no limit. The maximum is applied after the minimum and wins if
// they clash: with minimum 200 and maximum 100, a width of 50 becomes 200, then 100.
void Form::SetBounds(int left, int top, int width, int height) {
  const SizeConstraints& k = Constraints;
  if (k.MinWidth > 0) width = std::max(width, k.MinWidth);
  if (k.MinHeight > 0) height = std::max(height, k.MinHeight);
  if (k.MaxWidth > 0) width = std::min(width, k.MaxWidth);
  if (k.MaxHeight > 0) height = std::min(height, k.MaxHeight);
  width = std::max(1, width);
  height = std::max(1, height);
  if (!m_handle) {
    m_bounds = {left, top, left + width, top + height};
    return;
  }
  plat::SetMinTrackSize(m_handle, {k.MinWidth, k.MinHeight});
  plat::MoveWindow(m_handle, {left, top, left + width, top + height});
  // Takes the bounds the window really got. If a move or size message has already brought them in,
  // the sizes match and OnResize does not run twice.
  SyncBounds();
}

void Form::SyncBounds() {
  plat::Rect r = plat::GetWindowRect(m_handle);
  bool sized = r.Width() != m_bounds.Width() || r.Height() != m_bounds.Height();
  // Stored before the layout and OnResize, which then see the new size. A plain move stops after
  // this line.
  m_bounds = r;
  if (!sized) return;
  Realign();
  PlaceChildWindows();
  if (OnResize) OnResize(*this);
}

void Form::SetFormStyle(FormStyle style) {
  m_formStyle = style;
  // The empty rectangle is ignored because of the no-move and no-size flags; only the stacking
  // changes.
  plat::SetWindowPos(m_handle, style == FormStyle::StayOnTop ? plat::HWND_TOPMOST : plat::HWND_NOTOPMOST, {},
                     plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
}

void Form::SetAlphaBlend(bool on) {
  m_alphaBlend = on;
  uint32_t ex = ExStyle();
  SetExStyle(on ? ex | plat::WS_EX_LAYERED : ex & ~plat::WS_EX_LAYERED);
  // Turning blending off passes 255, fully opaque, and keeps m_alphaValue for the next time it is
  // turned on.
  plat::SetLayeredWindowAttributes(m_handle, on ? m_alphaValue : 255);
}

void Form::SetAlphaBlendValue(uint8_t value) {
  m_alphaValue = value;
  if (m_alphaBlend) plat::SetLayeredWindowAttributes(m_handle, value);
}

WindowState Form::GetWindowState() const {
  if (plat::IsIconic(m_handle)) return WindowState::Minimized;
  if (plat::IsZoomed(m_handle)) return WindowState::Maximized;
  return WindowState::Normal;
}

void Form::SetWindowState(WindowState state) {
  switch (state) {
    case WindowState::Minimized: plat::ShowWindow(m_handle, plat::SW_MINIMIZE); break;
    case WindowState::Maximized: plat::ShowWindow(m_handle, plat::SW_MAXIMIZE); break;
    case WindowState::Normal:
      if (GetWindowState() != WindowState::Normal) plat::ShowWindow(m_handle, plat::SW_RESTORE);
      break;
  }
  // Read back from the window, since these commands can show a hidden form.
  m_visible = plat::IsWindowVisible(m_handle);
}

void Form::SetRegion(const std::vector<plat::Rect>& rects) { plat::SetWindowRgn(m_handle, rects, true); }

uint32_t Form::ExStyle() const { return static_cast<uint32_t>(plat::GetWindowLong(m_handle, plat::GWL_EXSTYLE)); }

void Form::SetExStyle(uint32_t exStyle) { plat::SetWindowLong(m_handle, plat::GWL_EXSTYLE, exStyle); }

void Form::DoCreate() {
  if (m_created) return;
  // Set before the handler runs, so that an OnCreate which calls Show does not start it again.
  m_created = true;
  if (OnCreate) OnCreate(*this);
}

void Form::Show() {
  DoCreate();
  // OnShow marks the change from hidden to shown, so a call on a visible form repeats only the
  // ShowWindow.
  bool was = Showing();
  plat::ShowWindow(m_handle, plat::SW_SHOW);
  m_visible = true;
  if (was) return;
  PlaceChildWindows();
  Application& app = Application::Current();
  if (app.MainFormOnTaskBar && app.MainForm() == this) plat::TaskbarAddTab(m_handle);
  if (OnShow) OnShow(*this);
}

void Form::ShowNoActivate() {
  DoCreate();
  bool was = Showing();
  plat::ShowWindow(m_handle, plat::SW_SHOWNA);
  m_visible = true;
  if (!was && OnShow) OnShow(*this);
}

void Form::Hide() {
  if (!Showing()) {
    m_visible = false;
    return;
  }
  // A press under way is dropped, since its button-up may never reach a hidden window.
  if (m_pressed) {
    m_pressed = nullptr;
    if (plat::GetCapture() == m_handle) plat::ReleaseCapture();
  }
  SetHover(nullptr);
  plat::ShowWindow(m_handle, plat::SW_HIDE);
  m_visible = false;
  Application& app = Application::Current();
  if (app.MainFormOnTaskBar && app.MainForm() == this) plat::TaskbarDeleteTab(m_handle);
  if (OnHide) OnHide(*this);
}

// A modal form only gets a result here; the loop in ShowModal sees it and asks OnClose. Otherwise
// OnClose may change the action, and None keeps the form open. For the main form, any other action
// ends the application.
void Form::Close() {
  if (m_modal) {
    ModalResult = mrCancel;
    return;
  }
  CloseAction action = CloseAction::Hide;
  if (OnClose) OnClose(*this, action);
  if (action == CloseAction::None) return;
  Application& app = Application::Current();
  if (app.MainForm() == this) {
    app.Terminate();
    return;
  }
  switch (action) {
    case CloseAction::Hide: Hide(); break;
    case CloseAction::Free: Release(); break;
    case CloseAction::None: break;
  }
}

int Form::ShowModal() {
  if (m_modal || !m_handle) return mrNone;
  plat::WndHandle before = plat::GetActiveWindow();
  // A copy of the handle, because the form may be deleted while the loop runs and its members are
  // then gone.
  plat::WndHandle self = m_handle;
  ModalResult = mrNone;
  m_modal = true;
  Show();
  Application& app = Application::Current();
  bool ended = plat::RunModalLoop(self, [&] {
    if (app.Terminated()) {
      ModalResult = mrCancel;
      return true;
    }
    if (ModalResult == mrNone) return false;
    CloseAction action = CloseAction::Hide;
    if (OnClose) app.Guard([&] { OnClose(*this, action); });
    // OnClose refused, so the result is wiped and the loop goes on. Termination, tested above,
    // does not ask.
    if (action == CloseAction::None) ModalResult = mrNone;
    return ModalResult != mrNone;
  });
  if (!plat::IsGuiWindow(self)) return mrCancel;
  if (!ended && ModalResult == mrNone) ModalResult = mrCancel;
  // Cleared before Hide, so a Close or Release from an OnHide handler acts as on an ordinary form.
  m_modal = false;
  Hide();
  if (before && before != self && plat::IsGuiWindow(before) && plat::IsWindowVisible(before))
    plat::SetActiveWindow(before);
  if (m_releasing) {
    m_releasing = false;
    // A release asked for during the loop is carried out now. It only posts a message, so
    // ModalResult can still be read below.
    Release();
  }
  return ModalResult;
}

void Form::Release() {
  if (m_modal) {
    m_releasing = true;
    ModalResult = ModalResult ? ModalResult : mrCancel;
    return;
  }
  plat::PostMessage(m_handle, CM_RELEASE, 0, 0);
}

void Form::SetActiveControl(Control* control) {
  if (control == m_active) return;
  Control* old = m_active;
  // Switched before both calls, so either control finds the new m_active when it asks the form.
  m_active = control;
  if (old) old->FocusChanged(false);
  if (control) control->FocusChanged(true);
}

void Form::KeyDown(uint16_t& key, ShiftState shift) {
  if (OnKeyDown) OnKeyDown(*this, key, shift);
}

// Has to run before c is freed: it drops the form's pointers to it and gives up the mouse if c
// held the press.
void Form::ControlGone(Control* c) {
  if (m_hover == c) m_hover = nullptr;
  if (m_active == c) m_active = nullptr;
  if (m_pressed == c) {
    m_pressed = nullptr;
    if (plat::GetCapture() == m_handle) plat::ReleaseCapture();
  }
  Application::Current().HintControlGone(c);
}

void Form::InvalidateFormRect(const plat::Rect& r) {
  if (m_handle) plat::InvalidateRect(m_handle, &r, false);
}

intptr_t Form::MainWndProc(plat::WndHandle, uint32_t msg, uintptr_t wp, intptr_t lp) {
  // The layer's own erase before a paint: the paint below sends ours, with
  // the canvas, so that a procedure sees one per paint.
  if (msg == plat::WM_ERASEBKGND && wp == 0) return 1;
  if (msg == CM_RELEASE) {
    // Not from inside one of its own handlers (a nested loop took it).
    if (m_modal || m_inMessage > 0) {
      // Release either marks the form for the end of its modal loop or posts the message again,
      // which comes round until m_inMessage is 0.
      Release();
      return 0;
    }
    delete this;
    return 0;
  }
  Message m{msg, wp, lp, 0};
  // Counts the WndProc calls now on the stack, nested ones included. WndProc must not delete the
  // form, because the count is lowered afterwards.
  ++m_inMessage;
  Application::Current().Guard([&] { WndProc(m); });
  --m_inMessage;
  return m.Result;
}

void Form::WndProc(Message& m) {
  switch (m.Msg) {
    case plat::WM_PAINT:
      PaintForm();
      return;
    case plat::WM_ERASEBKGND:
      if (auto* c = reinterpret_cast<plat::Canvas*>(m.WParam)) {
        c->brush.color = Color();
        c->brush.style = plat::BrushStyle::Solid;
        c->FillRect(c->Clip());
      }
      m.Result = 1;
      return;
    case plat::WM_MOUSEMOVE:
    case plat::WM_LBUTTONDOWN:
    case plat::WM_LBUTTONUP:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_RBUTTONUP:
      MouseMessage(m.Msg, m.WParam, m.LParam);
      return;
    case plat::WM_MOUSEENTER:
      Control::MouseEnter();
      return;
    case plat::WM_MOUSELEAVE:
      SetHover(nullptr);
      Application::Current().HintMouseMessage(nullptr);
      Control::MouseLeave();
      return;
    case plat::WM_CAPTURECHANGED:
      // LParam names the window that takes the capture. If it is another one, the press ends
      // without a MouseUp.
      if (static_cast<plat::WndHandle>(m.LParam) != m_handle) m_pressed = nullptr;
      return;
    case plat::WM_KEYDOWN:
    case plat::WM_KEYUP: {
      bool down = m.Msg == plat::WM_KEYDOWN;
      ShiftState bit = m.WParam == 0x10 ? ssShift : m.WParam == 0x11 ? ssCtrl : m.WParam == 0x12 ? ssAlt : 0;
      m_shift = down ? (m_shift | bit) : (m_shift & ~bit);
      if (!down) return;
      uint16_t key = static_cast<uint16_t>(m.WParam);
      // Holds comes before the calls on m_active, which may be stale. Without a usable active
      // control the form takes the key itself.
      Control* target = m_active && Holds(this, m_active) && m_active->Showing() && m_active->Enabled()
                            ? m_active
                            : this;
      target->KeyDown(key, m_shift);
      return;
    }
    case plat::WM_CHAR: {
      Control* target = m_active && Holds(this, m_active) && m_active->Showing() && m_active->Enabled()
                            ? m_active
                            : this;
      target->KeyPress(static_cast<uint32_t>(m.WParam));
      return;
    }
    case plat::WM_SETFOCUS:
    case plat::WM_KILLFOCUS:
      if (m_active) m_active->FocusChanged(m.Msg == plat::WM_SETFOCUS);
      // The key-up may go to another window, and a Shift held at that moment would otherwise seem
      // stuck. m_active stays, so returning focus finds the same control.
      if (m.Msg == plat::WM_KILLFOCUS) m_shift = 0;
      return;
    case plat::WM_ACTIVATE:
      // The low word holds the activation state; the high word tells whether the window is
      // minimized.
      if ((m.WParam & 0xFFFF) == plat::WA_INACTIVE) {
        Application::Current().CancelHint();
        if (OnDeactivate) OnDeactivate(*this);
      } else if (OnActivate) {
        OnActivate(*this);
      }
      return;
    case plat::WM_MOVE:
    case plat::WM_SIZE:
      SyncBounds();
      return;
    case plat::WM_CLOSE:
      Close();
      return;
    default:
      m.Result = plat::DefWindowProc(m_handle, m.Msg, m.WParam, m.LParam);
  }
}

void Form::PaintForm() {
  plat::PaintStruct ps;
  plat::Canvas* c = plat::BeginPaint(m_handle, ps);
  // Its destructor ends the paint on every way out, the early return and an exception from OnPaint
  // among them, and clears m_paintCanvas.
  struct End {
    plat::WndHandle h;
    plat::PaintStruct& ps;
    plat::Canvas*& slot;
    ~End() {
      slot = nullptr;
      plat::EndPaint(h, ps);
    }
  } end{m_handle, ps, m_paintCanvas};
  if (!c || ps.rcPaint.Empty()) return;
  c->font = Font();
  Message erase{plat::WM_ERASEBKGND, reinterpret_cast<uintptr_t>(c), 0, 0};
  WndProc(erase);
  // The erase handler may have changed the canvas, so OnPaint gets font, brush and pen set afresh.
  c->font = Font();
  c->brush = plat::Brush{Color(), plat::BrushStyle::Solid};
  c->pen = plat::Pen{};
  m_paintCanvas = c;
  if (OnPaint) OnPaint(*this);
  m_paintCanvas = nullptr;
  // Children come after OnPaint and so lie over it, later ones over earlier ones. The size is read
  // again on each turn because painting may change the list.
  for (size_t i = 0; i < m_children.size(); ++i)
    if (m_children[i]->Visible()) m_children[i]->PaintTree(*ps.surface, ps.origin, ps.rcPaint);
}

void Form::SetHover(Control* c) {
  if (c == m_hover) return;
  Control* old = m_hover;
  // Changed before the handlers run, so a nested SetHover starts from the new state. Both controls
  // may be deleted by a handler, hence the Holds tests.
  m_hover = c;
  if (old && Holds(this, old)) old->MouseLeave();
  if (m_hover != c) return;  // a handler moved it on
  if (c) c->MouseEnter();
  if (m_handle) plat::SetWindowCursor(m_handle, (c && Holds(this, c) ? c : this)->GetCursor());
}

void Form::MouseMessage(uint32_t msg, uintptr_t wp, intptr_t lp) {
  plat::Point p = plat::ParamPoint(lp);
  ShiftState shift = (m_shift & (ssShift | ssCtrl | ssAlt)) | ((wp & plat::MK_LBUTTON) ? ssLeft : 0) |
                     ((wp & plat::MK_RBUTTON) ? ssRight : 0);
  Control* under = ControlAt(p);
  if (!under) under = this;
  SetHover(under == this ? nullptr : under);
  // Turns the form point into the control's own: with the control at (10, 20), (15, 50) becomes
  // (5, 30).
  auto local = [&](Control* c) {
    plat::Point o = c->ClientToForm({0, 0});
    return plat::Point{p.x - o.x, p.y - o.y};
  };
  Application& app = Application::Current();
  switch (msg) {
    case plat::WM_MOUSEMOVE: {
      app.HintMouseMessage(m_hover);
      // The pressed control gets the moves even when the mouse is outside it, which lets a drag
      // selection in an edit go on.
      Control* target = m_pressed ? m_pressed : under;
      plat::Point q = local(target);
      target->MouseMove(shift, q.x, q.y);
      return;
    }
    case plat::WM_LBUTTONDOWN:
    case plat::WM_RBUTTONDOWN: {
      app.CancelHint();
      if (m_pressed) return;  // the other button of a press under way
      MouseButton b = msg == plat::WM_LBUTTONDOWN ? MouseButton::Left : MouseButton::Right;
      m_pressed = under;
      m_pressedButton = b;
      plat::SetCapture(m_handle);
      if (b == MouseButton::Left && under->CanFocus()) under->SetFocus();
      // Taking focus runs handlers that may remove the control, so it is looked up again before
      // MouseDown.
      if (!Holds(this, under)) return;
      plat::Point q = local(under);
      under->MouseDown(b, shift, q.x, q.y);
      return;
    }
    case plat::WM_LBUTTONUP:
    case plat::WM_RBUTTONUP: {
      MouseButton b = msg == plat::WM_LBUTTONUP ? MouseButton::Left : MouseButton::Right;
      Control* c = m_pressed;
      if (!c) {
        plat::Point q = local(under);
        under->MouseUp(b, shift, q.x, q.y);
        return;
      }
      // The button that was ignored on its way down is ignored on its way up.
      if (b != m_pressedButton) return;
      // Cleared before the capture is released and before MouseUp, so whatever these set off finds
      // no press under way.
      m_pressed = nullptr;
      if (plat::GetCapture() == m_handle) plat::ReleaseCapture();
      plat::Point q = local(c);
      c->MouseUp(b, shift, q.x, q.y);
      // A click needs the left button let go inside the same control, so dragging out cancels it.
      // Holds is tested first because MouseUp may have deleted c.
      if (b == MouseButton::Left && Holds(this, c) && c->ClientRect().Contains(q.x, q.y) && c->Enabled()) c->Click();
      return;
    }
  }
}

plat::Point CentredOver(plat::WndHandle window, int width, int height) {
  const plat::Rect work = plat::GetWorkArea();
  const bool shown = window && plat::IsWindowVisible(window) && !plat::IsIconic(window);
  const plat::Rect over = shown ? plat::GetWindowRect(window) : work;
  const int left = over.left + (over.Width() - width) / 2, top = over.top + (over.Height() - height) / 2;
  // Keeps the window inside the work area. With a work area from 0 to 1000, a width of 300 over a
  // window at 900 that is 100 wide centres at 800 and is pulled back to 700. If it is too large to
  // fit, the left and top edges stay visible.
  return {std::max(work.left, std::min(left, work.right - width)), std::max(work.top, std::min(top, work.bottom - height))};
}

}  // namespace ui
