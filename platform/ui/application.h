// The class library's application object: the main form, the message
// loop until Terminate, exceptions raised in handlers (counted and shown in
// a message box, and the loop goes on), the application-events component
// that sees every message of every loop of the thread, and the hint window
// shown after the pointer rested 500 ms over a control with ShowHint.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/ui/form.h"
#include "platform/window.h"

namespace ui {

class Label;

class ZVGUI_API Application {
 public:
  // The one of the process while it lives (a default one stands in when
  // none was made). Under a display that is not the headless one, message
  // boxes become modal forms.
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  static Application& Current();

  std::string Title;  // GBK
  bool ShowMainForm = true;
  bool MainFormOnTaskBar = false;
  Form* MainForm() const { return m_mainForm; }
  void SetMainForm(Form* form) { m_mainForm = form; }

  // Makes a form owned by the application, runs its OnCreate; the first
  // becomes the main form.
  template <typename T, typename... A>
  T* CreateForm(A&&... args) {
    T* f = new T(std::forward<A>(args)...);
    Adopt(f);
    return f;
  }
  void Adopt(Form* form);

  // Shows the main form (ShowMainForm) and runs the thread's messages until
  // Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return m_terminated; }
  // Dispatches what waits now.
  void ProcessMessages();

  // Counts the exception and shows its text under the title (stop icon),
  // or hands it to OnException when one is set.
  void HandleException(const std::string& what);
  std::function<void(const std::string& what)> OnException;
  int ExceptionCount() const { return m_exceptions; }
  // Runs a handler, sending what it throws to HandleException.
  void Guard(const std::function<void()>& f);

  // Hints: the hint window shows a control's Hint once the pointer rested
  // HintPause ms over it; null or hidden otherwise.
  uint32_t HintPause = 500;
  Form* HintWindow() const { return m_hint.get(); }
  bool HintShowing() const;
  const std::string& HintText() const { return m_hintText; }
  void HintMouseMessage(Control* over);
  void CancelHint();
  void HintControlGone(Control* c);

  void FormGone(Form* form);

 private:
  void HintTimer();
  Form* m_mainForm = nullptr;
  bool m_terminated = false;
  int m_exceptions = 0;
  plat::WndHandle m_window = 0;
  std::vector<Form*> m_owned;
  std::unique_ptr<Form> m_hint;
  Label* m_hintLabel = nullptr;
  Control* m_hintControl = nullptr;
  std::string m_hintText;
  std::unique_ptr<plat::MessageBoxSink> m_boxSink;
  Application* m_previous = nullptr;
};

// Sees every message the thread's loops take, before it is dispatched;
// Handled keeps it from its window.
class ZVGUI_API ApplicationEvents {
 public:
  ApplicationEvents();
  ~ApplicationEvents();
  ApplicationEvents(const ApplicationEvents&) = delete;
  ApplicationEvents& operator=(const ApplicationEvents&) = delete;
  std::function<void(plat::WindowMessage& msg, bool& handled)> OnMessage;

 private:
  int m_hook = 0;
};

// Message boxes as plain modal forms: the text, the caption as the
// form's, one button an answer.
class ZVGUI_API FormMessageBoxSink : public plat::MessageBoxSink {
 public:
  int Show(const std::string& text, const std::string& caption, unsigned style) override;
};

}  // namespace ui
