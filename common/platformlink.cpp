#include "common/platformlink.h"

#include <unistd.h>

#include <cstring>

#include "common/log.h"
#include "platform/files.h"
#include "platform/kernel/process.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace zv {

const PlatformLinkValues kSocialHallLink{
    "socialhall", "_Zarvowheel_VozUduzer_CreateByBrannock_", "_Zarvowheel_VozUduzer_CreateByBrannock_Running_",
    300, 5832, 2394, 2395, 2396, 2402, 2401, 3500, 24, 500};
const PlatformLinkValues kHttpTasksLink{
    "httptasks", "_Zarvowheel_DoruVezoroz_CreateByBrannock_", "_Zarvowheel_DoruVezoroz_CreateByBrannock_Running_",
    500, 5504, 2384, 2385, 2389, 2390, 2391, 5000, 24, 500};
// The watchdog's 61st silent tick acts instead of ending: its own handler.
const PlatformLinkValues kSentinelLink{
    "sentinel", "_Zarvowheel_Alien_CreateByBrannock_", "_Zarvowheel_Alien_CreateByBrannock_Running_",
    20, 256, 2374, 2375, 2378, 2379, 2380, 1000, 60, 500};

const PlatformLinkValues* PlatformLinkByProgram(const std::string& program) {
  for (const PlatformLinkValues* v : {&kSocialHallLink, &kHttpTasksLink, &kSentinelLink})
    if (program == v->program) return v;
  return nullptr;
}

namespace {

int32_t Load(int32_t& f) { return std::atomic_ref<int32_t>(f).load(std::memory_order_seq_cst); }
void Store(int32_t& f, int32_t v) { std::atomic_ref<int32_t>(f).store(v, std::memory_order_seq_cst); }
uint32_t LoadU(uint32_t& f) { return std::atomic_ref<uint32_t>(f).load(std::memory_order_acquire); }
void StoreU(uint32_t& f, uint32_t v) { std::atomic_ref<uint32_t>(f).store(v, std::memory_order_release); }

// The two-flag entry: own 0, then look at the other's; while it is inside,
// step out for 1 to 10 ms and try again, at most N times.
bool Take(int32_t& own, int32_t& other, uint32_t waits) {
  Store(own, 0);
  for (uint32_t n = 0;;) {
    if (Load(other) != 0) return true;
    Store(own, 1);
    plat::SleepMs(1 + static_cast<uint32_t>(plat::CrtRand()) * 10 / 32768);
    Store(own, 0);
    if (++n >= waits) {
      Store(own, 1);
      return false;
    }
  }
}

uint8_t* Slots(TPlatformMsgRing* r) { return reinterpret_cast<uint8_t*>(r) + sizeof(TPlatformMsgRing); }

}  // namespace

TPlatformMsgRing* ReadRingOf(uint8_t* queue, const PlatformLinkValues& v, LinkSide side) {
  size_t at = side == LinkSide::Program ? v.RingFromPlatform() : 8;
  return reinterpret_cast<TPlatformMsgRing*>(queue + at);
}

TPlatformMsgRing* WriteRingOf(uint8_t* queue, const PlatformLinkValues& v, LinkSide side) {
  size_t at = side == LinkSide::Program ? 8 : v.RingFromPlatform();
  return reinterpret_cast<TPlatformMsgRing*>(queue + at);
}

bool ReadPlatformMsg(uint8_t* queue, const PlatformLinkValues& v, LinkSide side, void* slot) {
  TPlatformMsgRing* r = ReadRingOf(queue, v, side);
  if (!Take(r->i32ReaderFlag, r->i32WriterFlag, v.slots)) return false;
  // Both processes write these: read once, our own N the bound.
  uint32_t read = LoadU(r->ui32ReadIndex), count = LoadU(r->ui32Count);
  if (count == 0 || count > v.slots || read >= v.slots) {
    Store(r->i32ReaderFlag, 1);
    return false;
  }
  uint8_t* at = Slots(r) + size_t(read) * v.slotSize;
  std::memcpy(slot, at, v.slotSize);
  std::memset(at, 0, v.slotSize);
  StoreU(r->ui32ReadIndex, (read + 1) % v.slots);
  StoreU(r->ui32Count, count - 1);
  Store(r->i32ReaderFlag, 1);
  return true;
}

bool WritePlatformMsg(uint8_t* queue, const PlatformLinkValues& v, LinkSide side, const void* slot) {
  TPlatformMsgRing* r = WriteRingOf(queue, v, side);
  if (!Take(r->i32WriterFlag, r->i32ReaderFlag, v.slots)) return false;
  uint32_t write = LoadU(r->ui32WriteIndex), count = LoadU(r->ui32Count);
  if (count >= v.slots || write >= v.slots) {
    Store(r->i32WriterFlag, 1);
    return false;
  }
  std::memcpy(Slots(r) + size_t(write) * v.slotSize, slot, v.slotSize);
  StoreU(r->ui32WriteIndex, (write + 1) % v.slots);
  StoreU(r->ui32Count, count + 1);
  Store(r->i32WriterFlag, 1);
  return true;
}

void ResetPlatformRings(uint8_t* queue, const PlatformLinkValues& v) {
  for (LinkSide s : {LinkSide::Program, LinkSide::Host}) {
    TPlatformMsgRing* r = WriteRingOf(queue, v, s);
    StoreU(r->ui32WriteIndex, 0);
    StoreU(r->ui32ReadIndex, 0);
    StoreU(r->ui32Count, 0);
    StoreU(r->ui32Capacity, v.slots);
    Store(r->i32WriterFlag, 0);
    Store(r->i32ReaderFlag, 1);
  }
}

namespace {

int32_t& Field(uint8_t* queue, size_t at) { return *reinterpret_cast<int32_t*>(queue + at); }

}  // namespace

bool IsHostProgram(pid_t pid) {
  if (pid <= 0) return false;
  // No other process can own a window of this one.
  if (pid == plat::OwnPid() || pid == plat::ParentPid(plat::OwnPid())) return true;
  const std::string host = plat::CanonicalPath(plat::ProgramFolder() + "zvhost");
  return !host.empty() && plat::ProcessExe(pid) == host;
}

PlatformLinkProgram::PlatformLinkProgram(const PlatformLinkValues& v, plat::WndHandle form)
    : acceptHost(IsHostProgram), m_v(v), m_form(form) {}

PlatformLinkProgram::Start PlatformLinkProgram::CreateRunningMark() {
  bool existed = false;
  if (!m_running.Create(m_v.runningName, sizeof(TPlatformRunningMark), &existed)) return Start::Failed;
  if (existed) {
    m_running.Close();
    return Start::SecondInstance;
  }
  TPlatformRunningMark mark{static_cast<int32_t>(m_form), 0, 0};
  std::memcpy(m_running.View(), &mark, sizeof mark);
  return Start::Valid;
}

bool PlatformLinkProgram::CreatePlatformQueue() {
  bool existed = false;
  if (!m_queue.Create(m_v.queueName, m_v.QueueSize(), &existed)) return false;
  Store(Field(Queue(), 4), static_cast<int32_t>(m_form));
  ResetPlatformRings(Queue(), m_v);
  plat::SetTimer(m_form, kTimerWait4Handshake, m_v.handshakeMs);
  return true;
}

plat::WndHandle PlatformLinkProgram::PlatformWindow() const { return m_queue.Valid() ? m_platform : 0; }

void PlatformLinkProgram::Unlink() {
  const plat::WndHandle own = m_platform != 0 ? m_platform : m_windowAtTake;
  if (m_queue.Valid() && own != 0) {
    int32_t linked = static_cast<int32_t>(own);
    std::atomic_ref<int32_t>(Field(Queue(), 0)).compare_exchange_strong(linked, 0);
  }
  m_platform = 0;
  m_windowAtTake = 0;
  m_hostPid = 0;
}

void PlatformLinkProgram::TakeHost(pid_t pid) {
  if (!m_queue.Valid() || pid <= 0) return;
  m_platform = 0;
  // What +0 held when the host was taken, most likely its window: cleared
  // at its kill unless another window has been written since.
  m_windowAtTake = static_cast<plat::WndHandle>(Load(Field(Queue(), 0)));
  m_hostPid = pid;
  m_hostStart = plat::ProcessStartTime(pid);
  plat::KillTimer(m_form, kTimerWait4Handshake);
  m_nKeepAliveTicks = 0;
  plat::SetTimer(m_form, kTimerWatchZVW4KeepAlive, m_v.keepAliveMs);
}

bool PlatformLinkProgram::Send(const void* slot) {
  if (!m_queue.Valid() || !WritePlatformMsg(Queue(), m_v, LinkSide::Program, slot)) return false;
  plat::PostMessage(PlatformWindow(), m_v.msgToPlatform, 0, 0);
  return true;
}

void PlatformLinkProgram::End() {
  if (onEnd) onEnd();
  else plat::PostMessage(m_form, plat::kMsgQuit, 0, 0);
}

void PlatformLinkProgram::Quit() {
  plat::KillTimer(m_form, kTimerWait4Handshake);
  plat::KillTimer(m_form, kTimerWatchZVW4KeepAlive);
  if (m_queue.Valid()) {
    Store(Field(Queue(), 0), 0);
    Store(Field(Queue(), 4), 0);
  }
  m_platform = 0;
  m_hostPid = 0;
  End();
}

// The process that owned the window at +0 at the handshake, told by the
// kernel's credentials of its reply; while it lives +0 is not read again,
// since any process of the user may write it.
bool PlatformLinkProgram::IdentifyHost() {
  if (m_hostPid != 0) return true;
  pid_t owner = plat::WindowOwner(m_platform);
  if (owner <= 0 || (acceptHost && !acceptHost(owner))) return false;
  m_hostPid = owner;
  m_hostStart = plat::ProcessStartTime(owner);
  if (onHostTaken) onHostTaken();
  return true;
}

// Link messages count only from the host taken at the handshake. Once that
// process has ended, a new host that wrote its window at +0 takes its
// place (it links a running program without a handshake). Until one is
// identified +0 is read at each message: a message of the ended host
// dropped before its successor wrote +0 must not drop the successor's.
bool PlatformLinkProgram::FromPlatform(const plat::WindowMessage& m) {
  if (m_platform == 0 && m_hostPid == 0) return false;
  if (m_hostPid != 0 && plat::ProcessStartTime(m_hostPid) != m_hostStart) m_hostPid = 0;
  const plat::WndHandle h = static_cast<plat::WndHandle>(Load(Field(Queue(), 0)));
  if (m_hostPid == 0) {
    if (h != 0) m_platform = h;
  } else if (m_platform == 0 && m.senderPid == m_hostPid && h != 0 && plat::WindowOwner(h) == m_hostPid) {
    m_platform = h;  // a host taken without a handshake: its own window
  }
  if (IdentifyHost() && m.senderPid == m_hostPid) return true;
  LogBoundedF("%s: link message %u from pid %d, not the host's window owner; dropped", m_v.program, m.message,
              m.senderPid);
  return false;
}

void PlatformLinkProgram::DrainSlots() {
  std::string slot(m_v.slotSize, '\0');
  uint8_t* s = reinterpret_cast<uint8_t*>(slot.data());
  while (m_queue.Valid() && PlatformWindow() != 0 && ReadPlatformMsg(Queue(), m_v, LinkSide::Program, s))
    if (onSlot) onSlot(s);
}

bool PlatformLinkProgram::OnMessage(const plat::WindowMessage& m) {
  if (m.window != m_form) return false;
  if (m.message == plat::kMsgTimer) {
    if (m.wParam == kTimerWait4Handshake) {
      plat::WndHandle h = m_queue.Valid() ? static_cast<plat::WndHandle>(Load(Field(Queue(), 0))) : 0;
      if (h == 0) return true;
      // Any process of the user may write +0: only a window the kernel
      // names an owner of, and that owner a host, is taken.
      pid_t owner = plat::WindowOwner(h);
      if (owner <= 0) {
        LogBoundedF("%s: the window %u at +0 belongs to no process; no handshake", m_v.program, h);
        return true;
      }
      if (acceptHost && !acceptHost(owner)) {
        LogBoundedF("%s: the window at +0 belongs to pid %d, not a host; no handshake", m_v.program, owner);
        return true;
      }
      m_platform = h;
      m_hostPid = 0;
      if (!IdentifyHost()) {  // it ended meanwhile
        m_platform = 0;
        return true;
      }
      plat::KillTimer(m_form, kTimerWait4Handshake);
      m_nKeepAliveTicks = 0;
      plat::SetTimer(m_form, kTimerWatchZVW4KeepAlive, m_v.keepAliveMs);
      plat::PostMessage(h, m_v.msgHandshake, 0, 0);
      if (onHandshake) onHandshake();
      return true;
    }
    if (m.wParam == kTimerWatchZVW4KeepAlive) {
      if (++m_nKeepAliveTicks > static_cast<int32_t>(m_v.keepAliveLimit)) {
        plat::KillTimer(m_form, kTimerWatchZVW4KeepAlive);
        if (onSilence) onSilence();
        else End();
      }
      return true;
    }
    return false;
  }
  if (m.message != m_v.msgKeepAlive && m.message != m_v.msgFromPlatform && m.message != m_v.msgQuit) return false;
  if (!FromPlatform(m)) return true;
  if (m.message == m_v.msgKeepAlive) {
    m_nKeepAliveTicks = 0;
    if (onKeepAlive) onKeepAlive();
  } else if (m.message == m_v.msgFromPlatform) {
    DrainSlots();
  } else if (onQuit) {
    onQuit();
  } else {
    Quit();
  }
  return true;
}

PlatformLinkHost::PlatformLinkHost(const PlatformLinkValues& v, plat::WndHandle hostForm) : m_v(v), m_form(hostForm) {}

bool PlatformLinkHost::Open() {
  bool existed = false;
  if (!m_queue.Valid() && !m_queue.Create(m_v.queueName, m_v.QueueSize(), &existed)) return false;
  Store(ReadRingOf(Queue(), m_v, LinkSide::Host)->i32ReaderFlag, 1);
  Store(WriteRingOf(Queue(), m_v, LinkSide::Host)->i32WriterFlag, 1);
  Store(Field(Queue(), 0), static_cast<int32_t>(m_form));
  return true;
}

pid_t PlatformLinkHost::ProgramPid() const { return plat::MappingCreator(m_v.runningName); }

bool PlatformLinkHost::LinkRunning() {
  uint64_t start = 0;
  pid_t pid = plat::MappingCreator(m_v.runningName, &start);
  if (!m_queue.Valid() || pid == 0) return false;
  plat::WndHandle h = static_cast<plat::WndHandle>(Load(Field(Queue(), 4)));
  if (h == 0) return false;
  m_program = h;
  m_pid = pid;
  m_start = start;
  m_linked = true;
  return true;
}

// A dead program's rings are dead until its next handshake. Its identity
// is the process taken at the handshake, by the kernel's start time: the
// running mapping's header is any process's to write.
bool PlatformLinkHost::Linked() {
  if (m_linked && plat::ProcessStartTime(m_pid) != m_start) m_linked = false;
  return m_linked;
}

void PlatformLinkHost::Drain() {
  std::string slot(m_v.slotSize, '\0');
  uint8_t* s = reinterpret_cast<uint8_t*>(slot.data());
  while (ReadPlatformMsg(Queue(), m_v, LinkSide::Host, s))
    if (onSlot) onSlot(s);
}

bool PlatformLinkHost::OnMessage(const plat::WindowMessage& m) {
  if (m.window != m_form || (m.message != m_v.msgHandshake && m.message != m_v.msgToPlatform)) return false;
  const bool handshake = m.message == m_v.msgHandshake;
  // A handshake from the creator of the running mapping, and while the
  // program this host started lives, from that one; afterwards only the
  // process of the handshake.
  const bool started = m_expected != 0 && plat::ProcessStartTime(m_expected) == m_expectedStart;
  const bool fromProgram =
      m_queue.Valid() && (handshake ? (!started || m.senderPid == m_expected) && m.senderPid == ProgramPid()
                                    : Linked() && m.senderPid == m_pid);
  if (!fromProgram) {
    LogBoundedF("zvhost: %s link message %u from pid %d, not the program's; dropped", m_v.program, m.message,
                m.senderPid);
    return true;
  }
  if (handshake) {
    m_program = static_cast<plat::WndHandle>(Load(Field(Queue(), 4)));
    m_pid = m.senderPid;
    m_start = plat::ProcessStartTime(m_pid);
    m_linked = true;
    if (onHandshake) onHandshake(m_pid);
    return true;
  }
  Drain();
  return true;
}

bool PlatformLinkHost::Write(const void* slot) {
  // Nothing goes into a ring before the handshake: the program's set-up
  // resets both.
  if (!Linked() || !WritePlatformMsg(Queue(), m_v, LinkSide::Host, slot)) return false;
  plat::PostMessage(m_program, m_v.msgFromPlatform, 0, 0);
  return true;
}

bool PlatformLinkHost::Post(uint32_t message) { return Linked() && plat::PostMessage(m_program, message, 0, 0); }

}  // namespace zv
