#include "companions/sentinel/panel.h"

#include <signal.h>

#include <atomic>
#include <cstring>
#include <exception>

#include "common/log.h"
#include "companions/httptasks/commandline.h"
#include "platform/files.h"
#include "platform/kernel/kobj.h"
#include "platform/msgbox.h"

namespace sentinel {

std::string MarkerPath() { return plat::ProgramFolder() + "alien-out-there.txt"; }
std::string HttpTasksMarkerPath() { return plat::ProgramFolder() + "doruvezoroz-out-there.txt"; }
std::string SocialHallMarkerPath() { return plat::ProgramFolder() + "sns-out-there.txt"; }

namespace {

void ClearHandle(uint8_t* queue, size_t at) { std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(queue + at)).store(0); }

}  // namespace

TFormWatchPanel::TFormWatchPanel(const std::string& commandLine) {
  m_form = plat::CreateWindow([this](const plat::WindowMessage& m) { WndProc(m); });
  m_link = std::make_unique<zv::PlatformLinkProgram>(zv::kSentinelLink, m_form);
  // The last slot of a drain wins.
  m_link->onSlot = [this](const uint8_t* slot) { std::memcpy(&m_state, slot + 4, sizeof m_state); };
  // Every host taken is pinned: at the handshake, and one that took an
  // ended host's place without a handshake.
  m_link->onHostTaken = [this] { PinHost(); };
  m_link->onSilence = [this] { TimerWatchZVW4KeepAliveSilence(); };
  m_link->onQuit = [this] { OnPlatformQuit(); };
  if (!httptasks::AcceptCommandLine(commandLine)) return;
  zv::PlatformLinkProgram::Start start;
  try {
    start = m_link->CreateRunningMark();
  } catch (const std::exception&) {
    plat::MessageBox("未能创建Alien内存标识...   ", "重要提示", plat::kMbIconExclamation);
    return;
  }
  if (start == zv::PlatformLinkProgram::Start::Failed) {
    plat::MessageBox("创建Alien内存标识失败...   ", "重要提示", plat::kMbIconExclamation);
    return;
  }
  if (start == zv::PlatformLinkProgram::Start::SecondInstance) return;
  m_invalid = false;
  m_state = TAlienState{};
  m_started = true;
}

TFormWatchPanel::~TFormWatchPanel() {
  FormDestroy();
  plat::DestroyWindow(m_form);
}

bool TFormWatchPanel::FormCreate() {
  if (!m_started || m_invalid) return false;
  bool queued;
  try {
    queued = m_link->CreatePlatformQueue();  // also starts the handshake timer
  } catch (const std::exception&) {
    plat::MessageBox("Alien窗口：无法内存标识失败", "错误", plat::kMbIconStop);
    return false;
  }
  if (!queued) {
    plat::MessageBox("Alien窗口：创建内存标识失败", "错误", plat::kMbIconStop);
    return false;
  }
  plat::KillTimer(m_form, zv::PlatformLinkProgram::kTimerWatchZVW4KeepAlive);
  plat::KillTimer(m_form, kTimerWait4StartZVW);
  plat::KillTimer(m_form, kTimerWaitDoruVezoroz4Quit);
  plat::WriteFile(MarkerPath(), "sentinel Start ...\n");  // a failure is borne
  return true;
}

void TFormWatchPanel::FormDestroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  if (!m_invalid) plat::DeleteFile(MarkerPath());
  m_link.reset();  // the queue mapping, then the running mapping
}

void TFormWatchPanel::Terminate() {
  m_terminated = true;
  // Nothing runs once the program ends.
  for (uint32_t t : {zv::PlatformLinkProgram::kTimerWait4Handshake, zv::PlatformLinkProgram::kTimerWatchZVW4KeepAlive,
                     kTimerWait4StartZVW, kTimerWaitDoruVezoroz4Quit})
    plat::KillTimer(m_form, t);
  plat::PostMessage(m_form, plat::kMsgQuit, 0, 0);
}

// The host the link took (the owner of its window by the kernel's
// credentials), held by its descriptor so that a kill can never reach
// another process that later gets its id.
void TFormWatchPanel::PinHost() {
  plat::KillTimer(m_form, kTimerWait4StartZVW);  // a host linked: none to start
  m_host = plat::Process();
  const pid_t pid = m_link->HostPid();
  if (pid <= 0) return;
  plat::Process p = plat::PinProcess(pid, plat::ProcessStartTime(pid));
  // Asked again: the same owner means the pin names that process.
  if (p.Valid() && plat::WindowOwner(m_link->PlatformWindow()) == pid) m_host = std::move(p);
  else zv::LogBoundedF("sentinel: the host's window owner %d could not be pinned", pid);
}

// The host's own children running the program folder's file, pinned while
// the host lives: never a process named in shared memory.
std::vector<plat::Process> TFormWatchPanel::HostsChildren(const zv::PlatformLinkValues& v) {
  return plat::PinChildren(m_host, plat::ProgramFolder() + v.program);
}

bool TFormWatchPanel::Kill(std::vector<plat::Process>& processes) {
  bool any = false;
  for (plat::Process& p : processes) {
    if (!p.Signal(SIGKILL)) continue;
    any = true;
    m_fired.push_back(std::move(p));
  }
  processes.clear();
  return any;
}

void TFormWatchPanel::Reap() {
  std::erase_if(m_fired, [](plat::Process& p) { return p.Wait(0); });
}

// State messages count as link messages do: only from the host the
// handshake took, or, once it has ended, from the program folder's zvhost
// that took its place.
bool TFormWatchPanel::FromHost(const plat::WindowMessage& m) { return m_link->FromHost(m); }

void TFormWatchPanel::SendStateBack() {
  plat::WndHandle host = m_link->PlatformWindow();
  if (!m_link->Queue() || host == 0 || (m_state.i32Value16 == 0 && m_state.i32Value20 == 0)) return;
  uint8_t slot[256] = {};
  std::memcpy(slot, &ALIENMSG_STATE, 4);
  std::memcpy(slot + 4, &m_state, sizeof m_state);
  // The host is told also when a full ring lost the slot.
  zv::WritePlatformMsg(m_link->Queue(), zv::kSentinelLink, zv::LinkSide::Program, slot);
  plat::PostMessage(host, WM_ALIEN_MSG_TO_PLATFORM, 0, 0);
}

// The program folder's zvhost that runs, by the kernel's record of its
// file, not by what +0 says: pinned and watched from now, so that a host
// that took an ended one's place and never spoke is still ended at its
// own silence.
bool TFormWatchPanel::WatchRunningHost() {
  const std::string path = plat::ProgramFolder() + "zvhost";
  std::vector<plat::Process> running = plat::PinRunning(path);
  if (running.empty()) return false;
  m_host = std::move(running.front());
  m_link->TakeHost(m_host.Pid());
  plat::KillTimer(m_form, kTimerWait4StartZVW);
  zv::LogBoundedF("sentinel: %s runs as pid %d: watched as the host, no other started", path.c_str(), m_host.Pid());
  return true;
}

// The 61st silent second: the host and every companion of the install
// killed, their markers deleted (a killed program cannot), the host
// started in 10 s. A pinned host that has ended was not the silent one:
// the zvhost running in its place is watched instead.
void TFormWatchPanel::TimerWatchZVW4KeepAliveSilence() {
  m_link->m_nKeepAliveTicks = 0;
  const bool lives = m_host.Valid() && !m_host.Wait(0);
  if (!lives && WatchRunningHost()) return;
  zv::LogBoundedF("sentinel: the host (pid %d) is silent for a minute: killed with the companions", HostPid());
  // The companions it linked may be an ended host's children: whatever
  // their parent, the program folder's own files, pinned by the kernel.
  std::vector<plat::Process> http, social;
  if (lives) {
    http = plat::PinRunning(plat::ProgramFolder() + zv::kHttpTasksLink.program);
    social = plat::PinRunning(plat::ProgramFolder() + zv::kSocialHallLink.program);
  }
  if (lives && m_host.Signal(SIGKILL)) m_fired.push_back(std::move(m_host));
  m_host = plat::Process();
  m_link->Unlink();
  if (Kill(http)) plat::DeleteFile(HttpTasksMarkerPath());
  if (Kill(social)) plat::DeleteFile(SocialHallMarkerPath());
  plat::SetTimer(m_form, kTimerWait4StartZVW, kStartZVWMs);
}

void TFormWatchPanel::TimerWait4StartZVWTimer() {
  plat::KillTimer(m_form, kTimerWait4StartZVW);
  // Never a second host beside one of this install that runs (one not
  // pinned, or that took no kill): that one is watched instead.
  if (WatchRunningHost()) return;
  plat::SetTimer(m_form, zv::PlatformLinkProgram::kTimerWait4Handshake, zv::kSentinelLink.handshakeMs);
  // The program folder's own host, by path and argument vector.
  const std::string path = plat::ProgramFolder() + "zvhost";
  plat::Process p = plat::StartProgram(path, {"1"});
  if (p.Valid()) m_fired.push_back(std::move(p));
  else zv::LogBoundedF("sentinel: cannot start %szvhost", plat::ProgramFolder().c_str());
}

void TFormWatchPanel::OnPlatformQuit() {
  plat::KillTimer(m_form, zv::PlatformLinkProgram::kTimerWait4Handshake);
  plat::KillTimer(m_form, zv::PlatformLinkProgram::kTimerWatchZVW4KeepAlive);
  if (m_link->Queue()) ClearHandle(m_link->Queue(), 4);
  if (!plat::FileExists(HttpTasksMarkerPath())) {
    Terminate();
    return;
  }
  // The companions as the host has them now, while it still lives.
  m_quitHttpTasks = HostsChildren(zv::kHttpTasksLink);
  m_quitSocialHall = HostsChildren(zv::kSocialHallLink);
  m_nQuitWaitTicks = 0;
  plat::SetTimer(m_form, kTimerWaitDoruVezoroz4Quit, kQuitWaitMs);
}

void TFormWatchPanel::TimerWaitDoruVezoroz4QuitTimer() {
  if (++m_nQuitWaitTicks < kQuitWaitTicks) {
    if (!plat::FileExists(HttpTasksMarkerPath()) && !plat::FileExists(SocialHallMarkerPath())) Terminate();
    return;
  }
  plat::KillTimer(m_form, kTimerWaitDoruVezoroz4Quit);
  // A marker without a live companion was left by a crash: nothing to kill.
  if (plat::FileExists(HttpTasksMarkerPath())) {
    Kill(m_quitHttpTasks);
    plat::DeleteFile(HttpTasksMarkerPath());
  }
  if (plat::FileExists(SocialHallMarkerPath())) {
    Kill(m_quitSocialHall);
    plat::DeleteFile(SocialHallMarkerPath());
  }
  Terminate();
}

void TFormWatchPanel::WndProc(const plat::WindowMessage& m) {
  if (!m_link || m.window != m_form) return;
  if (m.message == plat::kMsgTimer) {
    Reap();
    if (m.wParam == kTimerWait4StartZVW) {
      TimerWait4StartZVWTimer();
      return;
    }
    if (m.wParam == kTimerWaitDoruVezoroz4Quit) {
      TimerWaitDoruVezoroz4QuitTimer();
      return;
    }
  }
  if (m_link->OnMessage(m)) return;  // handshake and keep-alive timers, 2378, 2379, 2380
  if (m.message == WM_ALIEN_CLEAR_STATE && FromHost(m)) m_state = TAlienState{};
  else if (m.message == WM_ALIEN_SEND_STATE && FromHost(m)) {
    // A host killed right after it wrote the state took that write's
    // data-waiting with it: its successor's ask reads it.
    m_link->DrainSlots();
    SendStateBack();
  }
}

}  // namespace sentinel
