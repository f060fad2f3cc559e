#include "platform/kernel/xposts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/kernel/kobj.h"
#include "platform/kernel/userdgram.h"

namespace plat::xposts {
namespace {

enum Kind : uint32_t { kPost = 1, kProbe = 2, kReply = 3 };

struct Datagram {
  uint32_t kind;
  uint32_t window;
  uint32_t message;  // the reply: 1 when the window lives
  uint32_t seq;      // of a probe and its reply
  uint64_t wParam;
  int64_t lParam;
};
static_assert(sizeof(Datagram) == 32);

struct State {
  std::once_flag once;
  uint32_t slot = 0;
  int lockFd = -1;
  int recvFd = -1;
  std::string folder;
  std::atomic<uint32_t> seq{0};
};

// Never destroyed: the receiver runs until the process ends.
State& S() {
  static State* s = new State;
  return *s;
}

bool Address(const std::string& folder, uint32_t slot, sockaddr_un& a, socklen_t& len) {
  return !folder.empty() && SocketFileAddress(folder + "w" + std::to_string(slot) + ".sock", a, len);
}

const std::string& Folder() {
  static const std::string* folder = new std::string(KobjFolder());
  return *folder;
}

// Datagrams of another user are dropped, told at most once a second.
DropLog& Dropped() {
  static DropLog* log = new DropLog("window messages");
  return *log;
}

void Receive(int fd) {
  for (;;) {
    Datagram d{};
    ReceivedDatagram got = ReceiveDatagram(fd, &d, sizeof d);
    if (got.size < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!got.SameUser()) {
      Dropped().Drop("of another user", got.pid);
      continue;
    }
    if (got.size != static_cast<ssize_t>(sizeof d) || SlotOf(d.window) != S().slot) continue;
    if (d.kind == kPost) {
      DeliverLocal(d.window, d.message, static_cast<uintptr_t>(d.wParam), static_cast<intptr_t>(d.lParam), got.pid);
    } else if (d.kind == kProbe && got.fromLen > sizeof(sa_family_t)) {
      Datagram r{kReply, d.window, LocalWindowExists(d.window) ? 1u : 0u, d.seq, 0, 0};
      ::sendto(fd, &r, sizeof r, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&got.from), got.fromLen);
    }
  }
}

void Claim(State& s) {
  const std::string& folder = Folder();
  if (folder.empty()) return;
  uint32_t first = static_cast<uint32_t>(::getpid()) % kSlots + 1;
  for (uint32_t i = 0; i < kSlots; ++i) {
    uint32_t slot = (first - 1 + i) % kSlots + 1;
    sockaddr_un a;
    socklen_t len;
    if (!Address(folder, slot, a, len)) return;
    // Lock files stay: unlinking one could let two processes hold a slot.
    std::string lock = folder + "w" + std::to_string(slot) + ".lock";
    int lfd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lfd < 0) continue;
    if (::flock(lfd, LOCK_EX | LOCK_NB) != 0) {
      ::close(lfd);
      continue;
    }
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::unlink(a.sun_path);  // a dead holder's socket
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
      if (fd >= 0) ::close(fd);
      ::close(lfd);
      return;
    }
    ::chmod(a.sun_path, 0600);
    s.slot = slot;
    s.lockFd = lfd;
    s.recvFd = fd;
    std::thread(Receive, fd).detach();
    return;
  }
}

// One socket connected to each slot posted to, so that a post does not
// look its path up again; made again when the slot's receiver changed.
struct Connections {
  std::mutex mutex;
  std::unordered_map<uint32_t, int> bySlot;
};

Connections& Conns() {
  static Connections* c = new Connections;
  return *c;
}

int Connect(uint32_t slot) {
  sockaddr_un a;
  socklen_t len;
  if (!Address(Folder(), slot, a, len)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval tv{0, 50000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

uint32_t OwnSlot() {
  State& s = S();
  std::call_once(s.once, [&s] { Claim(s); });
  return s.slot;
}

bool Send(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  uint32_t slot = SlotOf(window);
  if (slot == 0) return false;
  Datagram d{kPost, window, message, 0, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)};
  Connections& c = Conns();
  std::lock_guard<std::mutex> g(c.mutex);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto it = c.bySlot.find(slot);
    if (it == c.bySlot.end()) {
      int fd = Connect(slot);
      if (fd < 0) return false;  // nobody receives there
      it = c.bySlot.emplace(slot, fd).first;
    }
    ssize_t n;
    do {
      n = ::send(it->second, &d, sizeof d, 0);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof d)) return true;
    if (errno != ECONNREFUSED && errno != ENOTCONN) return false;  // full for 50 ms
    // The receiver it was connected to is gone: once more to the slot's
    // present one, if any.
    ::close(it->second);
    c.bySlot.erase(it);
  }
  return false;
}

pid_t Probe(uint32_t window) {
  sockaddr_un a;
  socklen_t len;
  if (SlotOf(window) == 0 || !Address(Folder(), SlotOf(window), a, len)) return 0;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  int on = 1;
  pid_t owner = 0;
  // Connected to the peer's socket file (in our private folder): the reply
  // comes to the abstract name the kernel binds here, and only the peer
  // may send to a connected socket, so nobody else can fill it.
  if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0) {
    uint32_t seq = S().seq.fetch_add(1) + 1;
    Datagram d{kProbe, window, 0, seq, 0, 0};
    if (::send(fd, &d, sizeof d, MSG_DONTWAIT) == sizeof d) {
      // A live process starved of a CPU on a busy machine can take some
      // hundred ms to answer; only a stopped or hung one takes a second.
      int64_t until = SteadyMs() + 1000;
      for (int64_t left; (left = until - SteadyMs()) > 0;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        Datagram r{};
        ReceivedDatagram got = ReceiveDatagram(fd, &r, sizeof r, MSG_DONTWAIT);
        if (got.size != static_cast<ssize_t>(sizeof r)) continue;
        if (!got.SameUser() || r.kind != kReply || r.seq != seq || r.window != window) continue;
        owner = r.message ? got.pid : 0;
        break;
      }
    }
  }
  ::close(fd);
  return owner;
}

}  // namespace plat::xposts
