// The class library's form: a borderless top-level window of the layer
// that holds light controls and child windows. It routes the window's
// messages to its controls: a press goes to the topmost enabled visible
// control under the point, which keeps the moves and the release while the
// form holds the capture; enter and leave follow the control under the
// pointer; keys go to the focused control. Painting fills the form's
// colour (unless WM_ERASEBKGND is swallowed), runs OnPaint, then the
// controls in z-order clipped to the dirty rectangle; child windows paint
// after their parent.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/display.h"
#include "platform/ui/control.h"

namespace ui {

// A window message as WndProc sees it; Result is what the window answers.
struct Message {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

enum class FormStyle { Normal, StayOnTop };
enum class WindowState { Normal, Minimized, Maximized };
enum class CloseAction { None, Hide, Free };

// Modal results.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7;

struct SizeConstraints {
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;  // 0: no bound
};

class Form;

// A form's caption (GBK); assigning it gives the window its title, so a
// window manager's title and task bar follow it.
class ZVGUI_API FormCaption {
 public:
  explicit FormCaption(Form& form) : m_form(form) {}
  FormCaption(const FormCaption&) = delete;
  FormCaption& operator=(const std::string& gbk);
  FormCaption& operator=(const char* gbk) { return *this = std::string(gbk); }
  operator const std::string&() const { return m_text; }
  const std::string& str() const { return m_text; }
  bool empty() const { return m_text.empty(); }
  friend bool operator==(const FormCaption& a, std::string_view b) { return a.m_text == b; }

 private:
  Form& m_form;
  std::string m_text;
};

using CloseEvent = std::function<void(Form& sender, CloseAction& action)>;

class ZVGUI_API Form : public Control {
 public:
  // exStyle: extended styles of the window from the start (WS_EX_TOOLWINDOW,
  // WS_EX_TOPMOST, ...); the window is made at once, hidden.
  explicit Form(uint32_t exStyle = 0);
  ~Form() override;

  plat::WndHandle Handle() const { return m_handle; }
  Form* OwnerForm() override { return this; }
  bool Windowed() const override { return true; }
  bool Showing() const override;

  FormCaption Caption{*this};
  // What the window is to a window manager (plat::SetWindowKind).
  void SetWindowKind(plat::gui::WindowKind kind, plat::WndHandle owner = 0);
  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetClientSize(int width, int height) { SetBounds(Left(), Top(), width, height); }
  // Left and Top are screen coordinates.
  void SetBounds(int left, int top, int width, int height) override;

  FormStyle GetFormStyle() const { return m_formStyle; }
  void SetFormStyle(FormStyle style);
  bool AlphaBlend() const { return m_alphaBlend; }
  void SetAlphaBlend(bool on);
  uint8_t AlphaBlendValue() const { return m_alphaValue; }
  void SetAlphaBlendValue(uint8_t value);
  WindowState GetWindowState() const;
  void SetWindowState(WindowState state);
  SizeConstraints Constraints;

  // The window's region (window coordinates; empty: the whole window) and
  // extended styles.
  void SetRegion(const std::vector<plat::Rect>& rects);
  uint32_t ExStyle() const;
  void SetExStyle(uint32_t exStyle);

  NotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate, OnDeactivate, OnPaint, OnResize;
  CloseEvent OnClose;
  KeyEvent OnKeyDown;

  // Runs OnCreate once (Application::CreateForm does, as does the first Show).
  void DoCreate();
  void Show();  // shows and activates
  void ShowNoActivate();
  void Hide();
  // Asks OnClose (CloseAction Hide by default): hides, frees later
  // (Release) or keeps the form; the main form's close ends the
  // application. In a modal loop it ends the loop with mrCancel.
  void Close();
  // Shows the form and runs a loop until ModalResult is set (then OnClose
  // may keep it going with CloseAction None), the form is gone or a quit
  // comes; the thread's other forms take no input meanwhile.
  int ShowModal();
  int ModalResult = mrNone;
  bool Modal() const { return m_modal; }
  // Frees the form when the loop next takes a message.
  void Release();

  Control* ActiveControl() const { return m_active; }
  void SetActiveControl(Control* control);
  Control* HoverControl() const { return m_hover; }
  Control* PressedControl() const { return m_pressed; }

  // The window procedure: overriders call Inherited for the default.
  virtual void WndProc(Message& message);
  void Inherited(Message& message) { Form::WndProc(message); }

  void Paint(plat::Canvas&) override {}
  void KeyDown(uint16_t& key, ShiftState shift) override;

  // What controls tell their form.
  void ControlGone(Control* c);
  void InvalidateFormRect(const plat::Rect& r);

 private:
  intptr_t MainWndProc(plat::WndHandle w, uint32_t msg, uintptr_t wp, intptr_t lp);
  void PaintForm();
  // The bounds follow the window; a new size lays the controls out.
  void SyncBounds();
  void MouseMessage(uint32_t msg, uintptr_t wp, intptr_t lp);
  void SetHover(Control* c);
  void Destroyed();

  plat::WndHandle m_handle = 0;
  FormStyle m_formStyle = FormStyle::Normal;
  bool m_alphaBlend = false;
  uint8_t m_alphaValue = 255;
  bool m_created = false;
  bool m_modal = false;
  bool m_releasing = false;
  int m_inMessage = 0;
  Control* m_active = nullptr;
  Control* m_hover = nullptr;
  Control* m_pressed = nullptr;
  MouseButton m_pressedButton = MouseButton::Left;
  ShiftState m_shift = 0;
};

// Posted to a form's window by Release.
constexpr uint32_t CM_RELEASE = 0xB000 + 33;

// The top-left corner of a box or dialog of that size centred over the
// window it belongs to (over the work area when that is not shown), kept
// inside the work area.
ZVGUI_API plat::Point CentredOver(plat::WndHandle window, int width, int height);

}  // namespace ui
