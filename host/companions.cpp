/*
 * Runs the helper programs beside the host and carries messages and slots between them. Start
 * makes a Companion for each program file present, links to a running program or launches it, and
 * sets its keep-alive timer. From then on OnWindowMessage drives the work: a tick revives a
 * program or posts a keep-alive, and other messages go to the links, whose callbacks lead to
 * OnHandshake and to the handlers kept under g_handlersMutex. Stop posts the quits, waits, kills
 * what is left and closes the links, and does so only once.
 */
#include "host/companions.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "common/log.h"
#include "common/settings.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace zvhost {
namespace {

std::mutex g_handlersMutex;
// The reference is used only under g_handlersMutex, which the callers take first.
std::map<std::string, CompanionHandler>& Handlers() {
  static std::map<std::string, CompanionHandler> handlers;
  return handlers;
}

// A slot begins with a 32-bit code and its payload follows at byte 4; Command builds slots the
// same way.
void DefaultHandler(const std::string& program, const uint8_t* slot, size_t) {
  int32_t code;
  std::memcpy(&code, slot, 4);
  std::printf("zvhost: %s slot %d\n", program.c_str(), code);
  std::fflush(stdout);
}

// Returns a copy, so the handler runs after the mutex is released and can itself call
// SetCompanionHandler without a deadlock.
CompanionHandler HandlerOf(const std::string& program) {
  std::lock_guard<std::mutex> g(g_handlersMutex);
  auto it = Handlers().find(program);
  return it == Handlers().end() ? CompanionHandler(DefaultHandler) : it->second;
}

std::map<std::string, DataWaitingHandler>& WaitingHandlers() {
  static std::map<std::string, DataWaitingHandler> handlers;
  return handlers;
}

DataWaitingHandler WaitingHandlerOf(const std::string& program) {
  std::lock_guard<std::mutex> g(g_handlersMutex);
  auto it = WaitingHandlers().find(program);
  // Empty when none is set; the caller tests for that, as calling an empty std::function throws.
  return it == WaitingHandlers().end() ? DataWaitingHandler() : it->second;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void Say(const std::string& line) {
  std::printf("zvhost: %s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

void SetCompanionHandler(const std::string& program, CompanionHandler handler) {
  std::lock_guard<std::mutex> g(g_handlersMutex);
  if (handler) Handlers()[program] = std::move(handler);
  else Handlers().erase(program);
}

void SetDataWaitingHandler(const std::string& program, DataWaitingHandler handler) {
  std::lock_guard<std::mutex> g(g_handlersMutex);
  if (handler) WaitingHandlers()[program] = std::move(handler);
  else WaitingHandlers().erase(program);
}

// The first digit of a pair is the high half: 1f gives 1 << 4 | 15, which is 31. The result is
// built aside, so a bad digit leaves the caller's string as it was.
bool HexBytes(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2) return false;
  std::string out(hex.size() / 2, '\0');
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i / 2] = static_cast<char>(hi << 4 | lo);
  }
  bytes = std::move(out);
  return true;
}

// v refers to a link table that must outlive the companion. The link's callbacks hold this
// object's address, so it lives behind a unique_ptr and stays put while the vector grows.
struct Companions::Companion {
  Companion(const zv::PlatformLinkValues& values, plat::WndHandle form) : v(values), link(values, form) {}
  const zv::PlatformLinkValues& v;
  zv::PlatformLinkHost link;
  plat::Process process;  // started here, or pinned at the handshake
  uint32_t timer = 0;
  bool quitAsked = false;  // told to quit by a command: not started again
};

Companions::Companions(plat::WndHandle mainForm, uint32_t firstTimer) : m_form(mainForm), m_firstTimer(firstTimer) {}

Companions::~Companions() { Stop(); }

Companions::Companion* Companions::Find(const std::string& program) {
  for (auto& c : m_companions)
    if (program == c->v.program) return c.get();
  return nullptr;
}

void Companions::Start() {
  uint32_t timer = m_firstTimer;
  uint32_t every = zv::SettingU32("companion_keepalive_ms", 20000, 100, 600000);
  for (const zv::PlatformLinkValues* v : {&zv::kSocialHallLink, &zv::kHttpTasksLink, &zv::kSentinelLink}) {
    // Only the program folder's own files are run.
    std::string path = plat::ProgramFolder() + v->program;
    if (!plat::FileExists(path)) continue;
    auto c = std::make_unique<Companion>(*v, m_form);
    Companion& r = *c;
    // Ids go only to programs that are present: with a first id of 5 and no socialhall, httptasks
    // gets 5 and sentinel 6.
    r.timer = timer++;
    r.link.onSlot = [&r](const uint8_t* slot) {
      // Only the slots of the process pinned at the handshake or start.
      if (r.process.Valid() && r.process.Pid() == r.link.LinkedPid())
        HandlerOf(r.v.program)(r.v.program, slot, r.v.slotSize);
    };
    r.link.onHandshake = [this, &r](pid_t pid) { OnHandshake(r, pid); };
    m_companions.push_back(std::move(c));
    // A program whose link does not open stays in the list, so Command still finds it, but it is
    // not launched and gets no timer.
    if (!r.link.Open()) {
      Say(std::string("cannot open the link of ") + v->program);
      continue;
    }
    if (r.link.LinkRunning()) {
      uint64_t start = 0;
      pid_t pid = plat::MappingCreator(v->runningName, &start);
      r.process = plat::PinProcess(pid, start);
      Say(std::string(v->program) + " runs already (pid " + std::to_string(pid) + "), linked");
    } else if (Launch(r)) {
      Say(std::string("started ") + v->program + " (pid " + std::to_string(r.process.Pid()) + ")");
    }
    uint32_t ms = zv::SettingU32((std::string(v->program) + "_keepalive_ms").c_str(), every, 100, 600000);
    plat::SetTimer(m_form, r.timer, ms);
  }
}

void Companions::OnHandshake(Companion& c, pid_t pid) {
  // The started child keeps its descriptor; another one is pinned now.
  if (!c.process.Valid() || c.process.Pid() != pid || c.process.Ended()) {
    uint64_t start = 0;
    pid_t creator = plat::MappingCreator(c.v.runningName, &start);
    // Pinned only when the running mapping names the same process as the handshake. Otherwise the
    // old process stays, and onSlot drops the slots as long as its pid differs from the linked
    // one.
    if (creator == pid) c.process = plat::PinProcess(pid, start);
  }
  Say(std::string(c.v.program) + " handshake (pid " + std::to_string(pid) + ")");
  if (onHandshake) onHandshake(c.v.program);
}

bool Companions::Launch(Companion& c) {
  c.process = plat::StartProgram(plat::ProgramFolder() + c.v.program, {"1"});
  c.link.Expect(c.process.Valid() ? c.process.Pid() : 0);
  if (!c.process.Valid()) Say(std::string("cannot start ") + c.v.program);
  return c.process.Valid();
}

bool Companions::Revive(Companion& c) {
  // A program just started has no running mapping yet: its process lives.
  if (c.quitAsked || c.link.ProgramPid() != 0 || (c.process.Valid() && !c.process.Wait(0))) return false;
  // Read now, because Launch replaces c.process.
  pid_t old = c.process.Pid();
  if (Launch(c))
    Say(std::string(c.v.program) + " found dead (pid " + std::to_string(old) + "): started again (pid " +
        std::to_string(c.process.Pid()) + ")");
  // Also true after a failed launch: no keep-alive is posted for this tick, and the next one tries
  // again.
  return true;
}

bool Companions::OnWindowMessage(const plat::WindowMessage& m) {
  if (m.window != m_form) return false;
  for (auto& c : m_companions) {
    if (m.message == plat::kMsgTimer && m.wParam == c->timer) {
      if (!Revive(*c)) c->link.Post(c->v.msgKeepAlive);
      return true;
    }
    // Only a message from the linked pid reaches the waiting handler. This has to come before
    // link.OnMessage, which drains the ring.
    if (m.message == c->v.msgToPlatform && c->link.Linked() && m.senderPid == c->link.LinkedPid())
      if (DataWaitingHandler told = WaitingHandlerOf(c->v.program)) told(c->v.program);
    if (c->link.OnMessage(m)) return true;
  }
  return false;
}

bool Companions::Write(const std::string& program, const void* slot) {
  Companion* c = Find(program);
  return c && c->link.Write(slot);
}

bool Companions::Linked(const std::string& program) {
  Companion* c = Find(program);
  return c && c->link.Linked();
}

bool Companions::Post(const std::string& program, uint32_t message) {
  Companion* c = Find(program);
  return c && c->link.Post(message);
}

plat::Process* Companions::ProcessOf(const std::string& program) {
  Companion* c = Find(program);
  // The pointer leads into the companion, where a later launch or handshake can put another
  // process, so ask for it anew instead of keeping it.
  return c && c->process.Valid() && !c->process.Wait(0) ? &c->process : nullptr;
}

bool Companions::Command(const std::string& line) {
  if (line == "companions") {
    if (m_companions.empty()) Say("no companions");
    for (auto& c : m_companions)
      Say(std::string("companion ") + c->v.program + " pid " + std::to_string(c->link.LinkedPid()) +
          (c->link.Linked() ? " linked" : " not linked"));
    return true;
  }
  if (line.rfind("companion ", 0) != 0) return false;
  char name[32] = {}, what[16] = {};
  int used = 0;
  // The last conversion stores where the rest of the line begins and is not counted in the result.
  // For "companion sentinel slot 5 0a0b" used becomes 24, the offset of the 5.
  if (std::sscanf(line.c_str(), "companion %31s %15s %n", name, what, &used) < 2) {
    Say("companion NAME slot CODE HEX | companion NAME quit");
    return true;
  }
  Companion* c = Find(name);
  if (!c) {
    Say(std::string("no companion ") + name);
    return true;
  }
  if (std::strcmp(what, "quit") == 0) {
    // From here on Revive leaves the program alone, even when the quit could not be posted.
    c->quitAsked = true;
    Say(std::string(name) + (c->link.Post(c->v.msgQuit) ? " told to quit" : " not linked"));
    return true;
  }
  long code = 0;
  char hex[12000] = {};
  int n = std::sscanf(line.c_str() + used, "%ld %11999s", &code, hex);
  if (std::strcmp(what, "slot") != 0 || n < 1) {
    Say("companion NAME slot CODE HEX | companion NAME quit");
    return true;
  }
  std::string slot(c->v.slotSize, '\0');
  int32_t c32 = static_cast<int32_t>(code);
  std::memcpy(slot.data(), &c32, 4);
  size_t len = n == 2 ? std::strlen(hex) : 0;
  if (len % 2 || len / 2 > c->v.slotSize - 4) {
    Say("the payload is an even count of hexadecimal digits, at most the slot's size less 4 bytes");
    return true;
  }
  std::string bytes;
  if (!HexBytes(std::string(hex, len), bytes)) {
    Say("the payload is hexadecimal digits");
    return true;
  }
  // Replaces as many bytes as it puts in, so the slot keeps its full size and the bytes after a
  // short payload stay zero.
  slot.replace(4, bytes.size(), bytes);
  // A dead or unlinked program's ring is not touched, so it cannot stall us.
  if (!c->link.Linked()) Say(std::string(name) + " slot " + std::to_string(c32) + " not written: " + name + " is not linked");
  else Say(std::string(name) + " slot " + std::to_string(c32) + (c->link.Write(slot.data()) ? " written" : " not written"));
  return true;
}

void Companions::Stop() {
  if (m_stopped) return;
  m_stopped = true;
  for (auto& c : m_companions) {
    plat::KillTimer(m_form, c->timer);
    if (c->link.Post(c->v.msgQuit)) Say(std::string(c->v.program) + " told to quit");
  }
  // One deadline serves all the programs: when the first takes 4 s to end, the second has 6 s
  // left. The difference is read as signed, so a deadline already passed gives a negative value
  // and a wait of 0, also when the tick count wraps around.
  uint32_t until = plat::TickCount() + 10000;
  for (auto& c : m_companions) {
    // A program without a pinned process was told to quit, if linked, but is neither waited for
    // nor killed.
    if (!c->process.Valid()) continue;
    int32_t left = static_cast<int32_t>(until - plat::TickCount());
    if (c->process.Wait(left > 0 ? static_cast<uint32_t>(left) : 0)) {
      int s = c->process.Status();
      // An exit code is told only after a normal exit; a program ended by a signal is just said to
      // have ended.
      Say(std::string(c->v.program) + " ended" + (s >= 0 && WIFEXITED(s) ? " with " + std::to_string(WEXITSTATUS(s)) : ""));
    } else {
      c->process.Signal(SIGKILL);
      c->process.Wait(5000);
      Say(std::string(c->v.program) + " did not end in time: killed");
    }
  }
  for (auto& c : m_companions) c->link.Close();
}

}  // namespace zvhost
