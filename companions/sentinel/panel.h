// The watchdog's main form: never shown, it owns the platform link to the
// host, counts the seconds between the host's keep-alives, kills a silent
// host with httptasks and socialhall and starts the host again, keeps the
// host's 68-byte state, and at the host's quit waits for the companions.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "common/alienstate.h"
#include "common/platformlink.h"
#include "platform/kernel/process.h"
#include "platform/window.h"

namespace sentinel {

class TFormWatchPanel {
 public:
  static constexpr uint32_t kTimerWait4StartZVW = 0x7A03;
  static constexpr uint32_t kTimerWaitDoruVezoroz4Quit = 0x7A04;
  static constexpr uint32_t kStartZVWMs = 10000;
  static constexpr uint32_t kQuitWaitMs = 500;
  static constexpr int32_t kQuitWaitTicks = 10;

  // Reads the command line and takes the running mapping; a number not
  // positive or a failed mapping shows its box, a second copy stays silent.
  explicit TFormWatchPanel(const std::string& commandLine);
  ~TFormWatchPanel();  // FormDestroy
  TFormWatchPanel(const TFormWatchPanel&) = delete;
  TFormWatchPanel& operator=(const TFormWatchPanel&) = delete;

  // The queue, the handshake timer and the marker file; false when the
  // program is to end at once.
  bool FormCreate();
  void FormDestroy();

  bool Invalid() const { return m_invalid; }
  // The program was told to end (its loop's quit posted).
  bool Terminated() const { return m_terminated; }
  plat::WndHandle Handle() const { return m_form; }
  zv::PlatformLinkProgram& Link() { return *m_link; }
  const TAlienState& State() const { return m_state; }
  // The host pinned when the link took it; 0 when none is held.
  pid_t HostPid() const { return m_host.Valid() ? m_host.Pid() : 0; }

 private:
  void WndProc(const plat::WindowMessage& m);
  bool FromHost(const plat::WindowMessage& m);
  void PinHost();
  void SendStateBack();
  void TimerWatchZVW4KeepAliveSilence();
  void TimerWait4StartZVWTimer();
  void OnPlatformQuit();
  void TimerWaitDoruVezoroz4QuitTimer();
  std::vector<plat::Process> HostsChildren(const zv::PlatformLinkValues& v);
  bool WatchRunningHost();
  // SIGKILL through each descriptor; whether any was sent.
  bool Kill(std::vector<plat::Process>& processes);
  void Reap();
  void Terminate();

  plat::WndHandle m_form = 0;
  std::unique_ptr<zv::PlatformLinkProgram> m_link;
  bool m_invalid = true;
  bool m_started = false;
  bool m_destroyed = false;
  bool m_terminated = false;
  int32_t m_nQuitWaitTicks = 0;
  TAlienState m_state{};
  plat::Process m_host;
  // Killed or started by us, held until they ended (our children reaped).
  std::vector<plat::Process> m_fired;
  // The companions pinned at the host's quit.
  std::vector<plat::Process> m_quitHttpTasks, m_quitSocialHall;
};

// The marker files in the program folder: the watchdog's own, httptasks'
// and socialhall's.
std::string MarkerPath();
std::string HttpTasksMarkerPath();
std::string SocialHallMarkerPath();

}  // namespace sentinel
