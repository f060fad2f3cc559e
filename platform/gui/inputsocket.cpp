/*
 * Lets another process of the same user drive the headless desktop through a Unix datagram socket.
 * On the receiving side OpenDeskSocket binds the socket once and starts a detached thread, which
 * checks each datagram's sender and size before Deliver checks its values and injects it into the
 * display. On the sending side the Desk...Events functions turn a click, text or a key name into
 * DeskEvent records, and SendDeskEvents sends one record per datagram. Both sides must agree on
 * the DeskEvent layout and on the path from DeskSocketPath.
 */
#include "platform/gui/inputsocket.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/desktop.h"
#include "platform/gbk.h"
#include "platform/gui/headless.h"
#include "platform/kernel/kobj.h"
#include "platform/kernel/userdgram.h"

namespace plat::gui {
namespace {

constexpr uint32_t kVkControl = 0x11;

// Shared by the opening thread, the receiving thread and the exit handler. ended is read and
// written only under delivering; open, owner and path are set before the receiving thread starts.
struct Receiver {
  std::once_flag once;
  bool open = false;
  pid_t owner = 0;
  std::string path;
  std::mutex delivering;  // held around each delivery; the end waits for it
  bool ended = false;
  DropLog dropped{"desktop input"};
};

// Never destroyed: the receiver runs until the process ends.
Receiver& R() {
  static Receiver* r = new Receiver;
  return *r;
}

void Refused(const char* why, pid_t pid) { R().dropped.Drop(why, pid); }

// A character as the window layer takes it: printable ASCII, or a GBK
// double-byte character as lead x 256 + trail.
bool CharacterCode(uint32_t c) {
  // A carriage return (0x0D) fails here, while 0xD6D0 passes below with lead 0xD6 and trail 0xD0.
  if (c < 0x100) return c >= 0x20 && c < 0x7F;
  uint32_t lead = c >> 8, trail = c & 0xFF;
  return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

void Deliver(const DeskEvent& e, pid_t from) {
  std::lock_guard<std::mutex> g(R().delivering);
  if (R().ended) return;  // the window layer may be going away
  HeadlessDisplay* d = Headless();
  if (!d) return;
  switch (e.kind) {
    case DeskEvent::kPointer: {
      Size screen = GetScreenSize();
      bool onScreen = e.x >= 0 && e.y >= 0 && e.x < screen.width && e.y < screen.height;
      // The upper bound leans on the order of PointerAction: a value placed after RightUp is
      // refused. A point off the screen is refused too, not clamped.
      if (e.value > static_cast<uint32_t>(PointerAction::RightUp) || !onScreen) return Refused("out of range", from);
      d->InjectMouse(static_cast<PointerAction>(e.value), {e.x, e.y});
      return;
    }
    case DeskEvent::kKey: {
      // The release flag travels inside the value, so it is masked off before the range check and
      // read again for the direction.
      uint32_t vk = e.value & ~kKeyUp;
      if (vk == 0 || vk > 0xFE) return Refused("out of range", from);
      d->InjectKey(vk, (e.value & kKeyUp) == 0);
      return;
    }
    case DeskEvent::kChar:
      if (!CharacterCode(e.value)) return Refused("out of range", from);
      d->InjectChar(e.value);
      return;
    default:
      Refused("of no known kind", from);
  }
}

void Receive(int fd) {
  for (;;) {
    DeskEvent e{};
    ReceivedDatagram got = ReceiveDatagram(fd, &e, sizeof e);
    if (got.size < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The size must match exactly: a shorter datagram would leave the tail of e zero and pass for
    // a different event.
    if (!got.SameUser()) Refused("of another user", got.pid);
    else if (got.size != static_cast<ssize_t>(sizeof e)) Refused("of a wrong size", got.pid);
    else Deliver(e, got.pid);
  }
}

// At exit, before the window layer's objects go: nothing is delivered after.
void EndSocket() {
  Receiver& r = R();
  {
    std::lock_guard<std::mutex> g(r.delivering);
    r.ended = true;
  }
  // A forked child that exits must not take its parent's socket away.
  if (r.open && ::getpid() == r.owner) ::unlink(r.path.c_str());
}

// Every early return leaves open false, which OpenDeskSocket then reports.
void Open(Receiver& r) {
  r.owner = ::getpid();
  r.path = DeskSocketPath(r.owner);
  sockaddr_un a;
  socklen_t len;
  if (!SocketFileAddress(r.path, a, len)) return;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  int on = 1;
  ::unlink(a.sun_path);  // left by a dead process of the same pid
  // Credentials are switched on before the bind gives the socket a name, so no datagram can arrive
  // without them.
  if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    ::close(fd);
    return;
  }
  ::chmod(a.sun_path, 0600);
  r.open = true;
  std::atexit(EndSocket);
  std::thread(Receive, fd).detach();
}

void Add(std::vector<DeskEvent>& out, uint32_t kind, uint32_t value, Point p = {}) {
  out.push_back(DeskEvent{kind, value, p.x, p.y});
}

}  // namespace

std::string DeskSocketPath(pid_t pid) {
  std::string folder = KobjFolder();
  return folder.empty() ? std::string() : folder + "d" + std::to_string(pid) + ".sock";
}

// A failed first attempt is not repeated: later calls return the same false.
bool OpenDeskSocket() {
  Receiver& r = R();
  std::call_once(r.once, [&r] { Open(r); });
  return r.open;
}

std::vector<DeskEvent> DeskClickEvents(Point screen) {
  std::vector<DeskEvent> out;
  // The move comes first, so the pointer is already at the place when the button goes down.
  for (PointerAction a : {PointerAction::Move, PointerAction::LeftDown, PointerAction::LeftUp})
    Add(out, DeskEvent::kPointer, static_cast<uint32_t>(a), screen);
  return out;
}

bool DeskTypeEvents(const std::string& utf8, std::vector<DeskEvent>& out, std::string* why) {
  bool ok = true;
  std::string gbk = Utf8ToGbk(utf8, &ok);
  if (!ok) {
    if (why) *why = "the text is not UTF-8 that GBK can hold";
    return false;
  }
  // Collected apart from out, so a refused character halfway leaves the caller's list as it was.
  std::vector<DeskEvent> events;
  for (size_t i = 0; i < gbk.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(gbk[i]);
    uint32_t code = c;
    // Bytes D6 D0 become the one code 0xD6D0. A lead byte with nothing after it stays a single
    // byte and is refused below.
    if (IsGbkLead(c) && i + 1 < gbk.size()) code = c * 256u + static_cast<unsigned char>(gbk[++i]);
    if (!CharacterCode(code)) {
      if (why) *why = "control characters go as keys";
      return false;
    }
    Add(events, DeskEvent::kChar, code);
  }
  out.insert(out.end(), events.begin(), events.end());
  return true;
}

// Names match exactly, case included. "ctrl+Tab" gives four events: control down, Tab down, Tab
// up, control up.
bool DeskKeyEvents(const std::string& name, std::vector<DeskEvent>& out, std::string* why) {
  static const struct {
    const char* name;
    uint32_t vk;
  } kKeys[] = {{"Return", 0x0D}, {"Tab", 0x09},  {"Escape", 0x1B}, {"BackSpace", 0x08},
               {"Left", 0x25},   {"Right", 0x27}, {"Up", 0x26},     {"Down", 0x28}};
  bool ctrl = name.rfind("ctrl+", 0) == 0;
  std::string key = ctrl ? name.substr(5) : name;
  for (const auto& k : kKeys) {
    if (key != k.name) continue;
    if (ctrl) Add(out, DeskEvent::kKey, kVkControl);
    Add(out, DeskEvent::kKey, k.vk);
    Add(out, DeskEvent::kKey, k.vk | kKeyUp);
    if (ctrl) Add(out, DeskEvent::kKey, kVkControl | kKeyUp);
    return true;
  }
  if (why) *why = "no key " + name + " (Return, Tab, Escape, BackSpace, Left, Right, Up, Down, ctrl+ one of them)";
  return false;
}

// Not all or nothing: when a send fails, the events before it have already gone out.
bool SendDeskEvents(const std::string& socketPath, const std::vector<DeskEvent>& events, std::string* why) {
  sockaddr_un a;
  socklen_t len;
  if (!SocketFileAddress(socketPath, a, len)) {
    if (why) *why = "no kernel-object namespace";
    return false;
  }
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  // Bounds each send to one second when the receiver's queue stays full.
  timeval tv{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    if (why) *why = "nothing takes desktop input at " + socketPath + " (" + std::strerror(errno) + ")";
    ::close(fd);
    return false;
  }
  for (const DeskEvent& e : events) {
    ssize_t n;
    do {
      n = ::send(fd, &e, sizeof e, 0);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof e)) {
      if (why) *why = std::string("the desktop took no more input: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

}  // namespace plat::gui
