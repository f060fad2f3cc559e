// The class library's timer component: OnTimer every Interval ms on the
// platform clock while Enabled (and an interval and a handler are set),
// on the thread that made it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/paint/guiapi.h"
#include "platform/window.h"

namespace ui {

class ZVGUI_API Timer {
 public:
  Timer();
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Enabled() const { return m_enabled; }
  void SetEnabled(bool on);
  uint32_t Interval() const { return m_interval; }
  void SetInterval(uint32_t ms);
  void SetOnTimer(std::function<void(Timer&)> handler);

 private:
  void Update();
  plat::WndHandle m_window = 0;
  bool m_enabled = true;
  uint32_t m_interval = 1000;
  std::function<void(Timer&)> m_onTimer;
  bool m_running = false;
};

}  // namespace ui
