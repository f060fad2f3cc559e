/*
 * Carries the task program from start to end between the host's link and the missions. The
 * constructor takes the command line and the running mark; only if both succeed does FormCreate go
 * on to the queue, the workers and the agent. Slots from the host go straight to TakeHostSlot, and
 * the missions' records go back through Ring. WndProc offers each message to the link first.
 */
#include "companions/httptasks/panel.h"

#include <exception>

#include "companions/httptasks/commandline.h"
#include "companions/httptasks/httpagentlink.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace httptasks {

std::string MarkerPath() { return plat::ProgramFolder() + "doruvezoroz-out-there.txt"; }

// The link's ring toward the host as the missions use it, from any thread.
class TFormDoruVezorozPanel::Ring : public HostRing {
 public:
  explicit Ring(zv::PlatformLinkProgram& link) : m_link(link) {}
  bool WritePlatformMsg(const uint8_t* slot) override {
    return m_link.Queue() && zv::WritePlatformMsg(m_link.Queue(), m_link.Values(), zv::LinkSide::Program, slot);
  }
  void PostToHost(uint32_t message) override { plat::PostMessage(m_link.PlatformWindow(), message, 0, 0); }

 private:
  zv::PlatformLinkProgram& m_link;
};

TFormDoruVezorozPanel::TFormDoruVezorozPanel(const std::string& commandLine) {
  ResetMissionGlobals();
  m_form = plat::CreateWindow([this](const plat::WindowMessage& m) { WndProc(m); });
  m_link = std::make_unique<zv::PlatformLinkProgram>(zv::kHttpTasksLink, m_form);
  m_ring = std::make_unique<Ring>(*m_link);
  m_link->onSlot = [](const uint8_t* slot) { TakeHostSlot(slot); };
  if (!AcceptCommandLine(commandLine)) return;
  zv::PlatformLinkProgram::Start start;
  try {
    start = m_link->CreateRunningMark();
  } catch (const std::exception&) {
    plat::MessageBox("未能创建DoruVezoroz内存标识...   ", "重要提示", plat::kMbIconExclamation);
    return;
  }
  if (start == zv::PlatformLinkProgram::Start::Failed) {
    plat::MessageBox("创建DoruVezoroz内存标识失败...   ", "重要提示", plat::kMbIconExclamation);
    return;
  }
  if (start == zv::PlatformLinkProgram::Start::SecondInstance) return;
  m_invalid = false;
  m_started = true;
}

TFormDoruVezorozPanel::~TFormDoruVezorozPanel() {
  FormDestroy();
  plat::DestroyWindow(m_form);
}

bool TFormDoruVezorozPanel::FormCreate() {
  if (!m_started || m_invalid) return false;
  // Set before the first step that can fail, so that FormDestroy also shuts down a start that
  // broke off halfway.
  m_created = true;
  bool queued;
  try {
    queued = m_link->CreatePlatformQueue();
  } catch (const std::exception&) {
    plat::MessageBox("DoruVezoroz窗口：无法内存标识失败", "错误", plat::kMbIconStop);
    return false;
  }
  if (!queued) {
    plat::MessageBox("DoruVezoroz窗口：创建内存标识失败", "错误", plat::kMbIconStop);
    return false;
  }
  // Comes before the workers, which send their answers through this ring.
  SetHostRing(m_ring.get());
  if (!CreateMissionWorkers() || !LoadHttpAgent()) return false;
  plat::WriteFile(MarkerPath(), "httptasks Start ...\n");  // a failure is borne
  return true;
}

// Runs once, though the destructor calls it again. The missions end first, then the ring is
// withdrawn, and the link goes last because Ring holds a reference to it.
void TFormDoruVezorozPanel::FormDestroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  if (m_created) ShutDownMissions();
  SetHostRing(nullptr);
  // A second copy stays invalid and so leaves the marker of the running one alone.
  if (!m_invalid) plat::DeleteFile(MarkerPath());
  m_link.reset();  // the mappings
}

// Link messages count only from the host the handshake took.
bool TFormDoruVezorozPanel::FromHost(const plat::WindowMessage& m) { return m_link->FromHost(m); }

void TFormDoruVezorozPanel::WndProc(const plat::WindowMessage& m) {
  // The window exists before the link is made and after FormDestroy has released it.
  if (!m_link) return;
  if (m_link->OnMessage(m)) return;  // timers, keep-alive, the drain, quit
  if (m.message == WM_DORUVEZOROZ_CLEAR_TASKS && FromHost(m)) ClearTasks();
  // WM_DORUVEZOROZ_NOP: nothing to do.
}

}  // namespace httptasks
