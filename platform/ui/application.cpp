/*
 * Runs the message loop of the user interface, owns the forms handed to it, and shows hints and
 * message boxes. Run offers each message to the hooks and then dispatches it inside Guard, so an
 * exception from a handler ends in HandleException and the loop goes on. Hints depend on a timer
 * of the application's own window: HintMouseMessage starts it, HintTimer shows the hint form and
 * CancelHint stops both. The newest application is the current one, and its destructor puts back
 * the one before it.
 */
#include "platform/ui/application.h"

#include <algorithm>

#include "platform/desktop.h"
#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "platform/paint/textengine.h"
#include "platform/ui/control.h"
#include "platform/ui/edit.h"

namespace ui {

namespace {

Application* g_current = nullptr;
constexpr uint32_t kHintTimer = 1;

}  // namespace

Application::Application() : m_previous(g_current) {
  g_current = this;
  m_window = plat::CreateWindow([this](const plat::WindowMessage& m) {
    if (m.message == plat::kMsgTimer && m.wParam == kHintTimer) HintTimer();
  });
  // When headless, no form-based sink is installed, and the destructor then leaves the sink in
  // place alone as well.
  if (!plat::gui::Headless()) {
    m_boxSink = std::make_unique<FormMessageBoxSink>();
    plat::SetMessageBoxSink(m_boxSink.get());
  }
}

Application::~Application() {
  while (!m_owned.empty()) delete m_owned.back();
  m_hint.reset();
  if (m_boxSink) plat::SetMessageBoxSink(nullptr);
  plat::DestroyWindow(m_window);
  // Steps back only when this one is still current; an application created later keeps its place.
  if (g_current == this) g_current = m_previous;
}

Application& Application::Current() {
  if (g_current) return *g_current;
  // Kept for the life of the process, for code that runs without one.
  static Application* standIn = new Application;
  return *standIn;
}

void Application::Adopt(Form* form) {
  // The form is listed before DoCreate runs, so it stays owned even when its creation code throws,
  // which Guard catches. The first form adopted becomes the main form.
  m_owned.push_back(form);
  if (!m_mainForm) m_mainForm = form;
  Guard([&] { form->DoCreate(); });
}

// The destructor deletes the last owned form until the list is empty but does not shorten the list
// itself, so the deletion of an owned form has to come through here.
void Application::FormGone(Form* form) {
  m_owned.erase(std::remove(m_owned.begin(), m_owned.end(), form), m_owned.end());
  if (m_mainForm == form) m_mainForm = nullptr;
}

void Application::Run() {
  if (ShowMainForm && m_mainForm) Guard([&] { m_mainForm->Show(); });
  while (!m_terminated) {
    plat::WindowMessage m;
    // Without a message, go back to the loop's condition, so that m_terminated is looked at even
    // when the queue stays empty.
    if (!plat::GetMessage(m, 100)) continue;
    if (m.message == plat::kMsgQuit) {
      m_terminated = true;
      break;
    }
    Guard([&] {
      // A message that a hook reports as handled does not reach its window.
      if (!plat::RunMessageHooks(m)) plat::DispatchMessage(m);
    });
  }
}

void Application::Terminate() {
  m_terminated = true;
  // The flag alone would be noticed only after the current wait; the posted message ends that
  // wait.
  plat::PostMessage(m_window, plat::kMsgQuit, 0, 0);
}

void Application::ProcessMessages() { plat::ProcessMessages(); }

void Application::HandleException(const std::string& what) {
  // Counts each exception, also those that OnException takes over; the message box appears only
  // without such a handler.
  ++m_exceptions;
  if (OnException) return OnException(what);
  plat::MessageBox(what, Title, plat::kMbOk | plat::kMbIconStop);
}

void Application::Guard(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    HandleException(e.what());
  } catch (...) {
    HandleException("unknown exception");
  }
}

bool Application::HintShowing() const { return m_hint && m_hint->Showing(); }

void Application::HintMouseMessage(Control* over) {
  // The same control again changes nothing: a running pause is not started anew and a visible hint
  // stays.
  if (over == m_hintControl) return;
  CancelHint();
  m_hintControl = over;
  if (over && over->ShowHint && !over->Hint.empty()) plat::SetTimer(m_window, kHintTimer, HintPause);
}

// Leaves m_hintControl as it is, so the hint does not come back until the pointer has been over
// something else.
void Application::CancelHint() {
  plat::KillTimer(m_window, kHintTimer);
  if (m_hint) m_hint->Hide();
}

void Application::HintControlGone(Control* c) {
  if (c != m_hintControl) return;
  // HintTimer reads this pointer later, so it must not keep a control that is gone.
  m_hintControl = nullptr;
  CancelHint();
}

void Application::HintTimer() {
  // The timer serves for one shot: the pause is over, whether or not a hint is shown now.
  plat::KillTimer(m_window, kHintTimer);
  if (!m_hintControl || !m_hintControl->Showing()) return;
  // The form and its label are built for the first hint and used again for later ones.
  if (!m_hint) {
    // The pointer passes through it to the control below.
    m_hint = std::make_unique<Form>(plat::WS_EX_TOPMOST | plat::WS_EX_TOOLWINDOW | plat::WS_EX_TRANSPARENT);
    m_hint->SetColor(clInfoBk);
    m_hint->SetWindowKind(plat::gui::WindowKind::Tooltip);
    m_hint->OnPaint = [](Control& f) {
      plat::Canvas& c = f.Canvas();
      c.brush.color = clBlack;
      c.FrameRect(f.ClientRect());
    };
    m_hintLabel = new Label(m_hint.get());
    m_hintLabel->SetTransparent(true);
    m_hintLabel->SetBounds(4, 2, 0, 0);
  }
  m_hintText = m_hintControl->Hint;
  m_hintLabel->SetCaption(m_hintText);
  plat::Point at = plat::GetCursorPos();
  // The label sits at 4, 2, and the same margin is added on the far sides: a label of 60 by 14
  // gives a hint of 68 by 18.
  const plat::Size size{m_hintLabel->Width() + 8, m_hintLabel->Height() + 4};
  // Under the pointer, or above and left of it where the work area ends.
  const plat::Point p = plat::PlacePopup(size, {at.x, at.y + 20}, {at.x - size.width, at.y - size.height});
  m_hint->SetBounds(p.x, p.y, size.width, size.height);
  m_hint->ShowNoActivate();
}

ApplicationEvents::ApplicationEvents() {
  // The hook holds this object's address, so the destructor has to remove it. When OnMessage
  // throws, Guard catches it and the value that handled has by then is returned.
  m_hook = plat::AddMessageHook([this](plat::WindowMessage& m) {
    bool handled = false;
    if (OnMessage) Application::Current().Guard([&] { OnMessage(m, handled); });
    return handled;
  });
}

ApplicationEvents::~ApplicationEvents() { plat::RemoveMessageHook(m_hook); }

int FormMessageBoxSink::Show(const std::string& text, const std::string& caption, unsigned style) {
  struct Button {
    const char* utf8;
    int answer;
  };
  std::vector<Button> buttons;
  // The low four bits of the style choose the set of buttons; a value without a case of its own
  // gets a single OK button.
  switch (style & 0x0F) {
    case plat::kMbOkCancel: buttons = {{"确定", mrOk}, {"取消", mrCancel}}; break;
    case plat::kMbAbortRetryIgnore: buttons = {{"中止", mrAbort}, {"重试", mrRetry}, {"忽略", mrIgnore}}; break;
    case plat::kMbYesNoCancel: buttons = {{"是", mrYes}, {"否", mrNo}, {"取消", mrCancel}}; break;
    case plat::kMbYesNo: buttons = {{"是", mrYes}, {"否", mrNo}}; break;
    case plat::kMbRetryCancel: buttons = {{"重试", mrRetry}, {"取消", mrCancel}}; break;
    default: buttons = {{"确定", mrOk}}; break;
  }
  int def = plat::DefaultAnswer(style);
  bool hasCancel = std::any_of(buttons.begin(), buttons.end(), [](const Button& b) { return b.answer == mrCancel; });

  Form f(plat::WS_EX_TOPMOST);
  f.Caption = caption;
  f.OnPaint = [](Control& c) {
    c.Canvas().brush.color = clBtnShadow;
    c.Canvas().FrameRect(c.ClientRect());
  };
  auto* title = new Label(&f);
  plat::Font bold = f.Font();
  bold.bold = true;
  title->SetFont(bold);
  title->SetBounds(12, 8, 0, 0);
  title->SetCaption(caption);
  auto* body = new Label(&f);
  body->SetAutoSize(false);
  body->SetWordWrap(true);
  // These sizes stand when this thread has no text engine to measure with.
  int textWidth = 360, textHeight = 14;
  if (plat::TextEngine* te = plat::TextEngine::ForThisThread()) {
    plat::Size e = te->Measure(f.Font(), text);
    // Keeps the wrapping width between 120 and 480: a text 700 wide wraps at 480, and one 50 wide
    // still gets 120.
    textWidth = std::clamp(e.width, 120, 480);
    std::vector<plat::TextLine> lines;
    textHeight = te->Wrap(f.Font(), text, textWidth, lines);
  }
  body->SetBounds(12, 36, textWidth, textHeight);
  body->SetCaption(text);
  const int bw = 75, bh = 23, gap = 8;
  // The last button has no gap after it: three buttons take 3 * 83 - 8 = 241.
  int rowWidth = static_cast<int>(buttons.size()) * (bw + gap) - gap;
  int width = std::max({textWidth + 24, rowWidth + 24, title->Width() + 24});
  // Space down to the text, the text, a gap, the button row and the lower margin: one line of 14
  // gives 36 + 14 + 16 + 23 + 12 = 101.
  int height = 36 + textHeight + 16 + bh + 12;
  int x = width - 12 - rowWidth;
  for (const Button& b : buttons) {
    auto* sb = new SpeedButton(&f);
    sb->Caption = b.utf8;
    sb->SetBounds(x, height - 12 - bh, bw, bh);
    int answer = b.answer;
    // Clicking only sets the result. The form is captured by reference, which holds because it
    // lives until after ShowModal returns.
    sb->OnClick = [&f, answer](Control&) { f.ModalResult = answer; };
    x += bw + gap;
  }
  f.OnKeyDown = [&](Control&, uint16_t& key, ShiftState) {
    if (key == VK_RETURN) f.ModalResult = def;
    // Escape answers Cancel where there is such a button and stands for the only button of a
    // one-button box. A yes/no box ignores it.
    if (key == VK_ESCAPE && (hasCancel || buttons.size() == 1)) f.ModalResult = hasCancel ? mrCancel : def;
  };
  plat::Rect work = plat::GetWorkArea();
  f.SetBounds(work.left + (work.Width() - width) / 2, work.top + (work.Height() - height) / 2, width, height);
  int r = f.ShowModal();
  // A result of none, or Cancel in a box without a Cancel button, is turned into the default
  // answer, so a yes/no box does not return mrCancel merely because its form was closed that way.
  return r == mrNone || (r == mrCancel && !hasCancel) ? def : r;
}

}  // namespace ui
