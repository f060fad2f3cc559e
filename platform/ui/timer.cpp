/*
 * Gives the timer a hidden message window of its own on the constructing thread. Changes to its
 * settings go through Update, which re-arms the platform timer, and ticks reach the handler under
 * the application's Guard.
 */
#include "platform/ui/timer.h"

#include "platform/ui/application.h"

namespace ui {

Timer::Timer() {
  m_window = plat::CreateWindow([this](const plat::WindowMessage& m) {
    // A tick queued before the timer stopped is dropped.
    if (m.message != plat::kMsgTimer || !m_running || !m_onTimer) return;
    auto handler = m_onTimer;  // the handler may free the timer
    Application::Current().Guard([&] { handler(*this); });
  });
}

Timer::~Timer() {
  plat::KillTimer(m_window, 1);
  plat::DestroyWindow(m_window);
}

void Timer::SetEnabled(bool on) {
  if (on == m_enabled) return;
  m_enabled = on;
  Update();
}

void Timer::SetInterval(uint32_t ms) {
  if (ms == m_interval) return;
  m_interval = ms;
  Update();
}

void Timer::SetOnTimer(std::function<void(Timer&)> handler) {
  m_onTimer = std::move(handler);
  Update();
}

void Timer::Update() {
  plat::KillTimer(m_window, 1);
  // A zero interval must stop it here: plat::SetTimer would take 0 as 1 ms.
  m_running = m_enabled && m_interval > 0 && m_onTimer;
  if (m_running) plat::SetTimer(m_window, 1, m_interval);
}

}  // namespace ui
