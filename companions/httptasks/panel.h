// The task program's main form: never shown, it owns the platform link
// (running mark, queue, handshake and keep-alive timers), starts the
// missions and the agent, and takes the host's messages.
#pragma once

#include <memory>
#include <string>

#include "common/platformlink.h"
#include "companions/httptasks/missions.h"
#include "platform/window.h"

namespace httptasks {

class TFormDoruVezorozPanel {
 public:
  // Reads the command line and takes the running mark; a number not
  // positive or a failed mark shows its box, a second copy stays silent.
  explicit TFormDoruVezorozPanel(const std::string& commandLine);
  ~TFormDoruVezorozPanel();  // FormDestroy
  TFormDoruVezorozPanel(const TFormDoruVezorozPanel&) = delete;
  TFormDoruVezorozPanel& operator=(const TFormDoruVezorozPanel&) = delete;

  // The queue, the locks and workers, the agent and the marker file; false
  // when the program is to end at once.
  bool FormCreate();
  void FormDestroy();

  bool Invalid() const { return m_invalid; }
  plat::WndHandle Handle() const { return m_form; }
  zv::PlatformLinkProgram& Link() { return *m_link; }

 private:
  class Ring;
  void WndProc(const plat::WindowMessage& m);
  bool FromHost(const plat::WindowMessage& m);

  plat::WndHandle m_form = 0;
  std::unique_ptr<zv::PlatformLinkProgram> m_link;
  std::unique_ptr<Ring> m_ring;
  bool m_invalid = true;
  bool m_started = false;
  bool m_created = false;
  bool m_destroyed = false;
};

// The marker file that the watchdog looks for.
std::string MarkerPath();

}  // namespace httptasks
