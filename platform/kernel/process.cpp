/*
 * Starts programs, or takes hold of running ones, and keeps each as a process descriptor plus
 * flags that say whether it is our child and whether it has ended. A start goes from
 * ResolveProgram through posix_spawn to PidfdOpen; the pinning functions walk /proc and compare
 * exe links with a canonical path. Because ids can be reused, facts read by id are asked again
 * once the descriptor is held. ShellOpen builds on StartProgram and leaves the wait to a detached
 * thread. The search path has its own mutex, the opener and recorder share g_shellMutex, and
 * OwnPid keeps its answer in an atomic.
 */
#include "platform/kernel/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/kernel/kobj.h"

extern char** environ;

namespace plat {
namespace {

// 0 stands for not asked yet; the fork handler in OwnPid puts it back to 0.
std::atomic<pid_t> g_ownPid{0};

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Guards the opener name and the recorder below; ShellOpen copies both out and releases it before
// using them.
std::mutex g_shellMutex;
std::string g_urlOpener = "xdg-open";
ShellOpenRecorder g_shellRecorder;

// Where a program named without a slash is looked for: the absolute
// entries of PATH as the process started with it. An empty entry (the
// working folder) or a relative one would make whatever lies there the
// program, so those are skipped, and told at the first lookup, when the
// program's log is installed.
struct SearchPath {
  std::mutex mutex;
  std::vector<std::string> folders;
  std::vector<std::string> skipped;  // lines not told yet
  // Name to full path, hits only: a name that was not found is searched for again at the next
  // lookup.
  std::map<std::string, std::string> found;

  // Replaces the whole state, so the caller holds the mutex, except at the first fill in Search,
  // when no one else has the object yet. ":/usr/bin" gives an empty entry, which goes to skipped,
  // then "/usr/bin", which goes to folders. A trailing colon gives an empty entry too.
  void Take(const char* text) {
    folders.clear();
    skipped.clear();
    found.clear();
    // As the C library does for a missing PATH.
    const std::string path = text ? text : "/bin:/usr/bin";
    for (size_t start = 0;;) {
      const size_t end = path.find(':', start);
      const std::string entry = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!entry.empty() && entry[0] == '/') folders.push_back(entry);
      else if (entry.empty()) skipped.push_back("PATH: an empty entry (the working folder) is skipped");
      else skipped.push_back("PATH: the relative entry " + entry + " is skipped");
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }

  // The program's file: the first executable regular file of that name,
  // kept once found.
  std::string Resolve(const std::string& name) {
    std::vector<std::string> tell;
    std::string out;
    {
      std::lock_guard<std::mutex> g(mutex);
      // Swapping empties skipped, so a line is told once even when several threads look up at the
      // same time. The lines are logged after the lock is released, so a log sink that itself
      // looks up a program does not deadlock.
      tell.swap(skipped);
      auto it = found.find(name);
      if (it != found.end()) {
        out = it->second;
      } else {
        for (const std::string& f : folders) {
          std::string candidate = f + (f.back() == '/' ? "" : "/") + name;
          struct stat st {};
          // The regular file check matters because folders usually carry the execute bit as well
          // and would pass access alone.
          if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            out = found[name] = candidate;
            break;
          }
        }
      }
    }
    for (const std::string& line : tell) KernelLog(line);
    return out;
  }
};

SearchPath& Search() {
  static SearchPath* s = [] {
    auto* made = new SearchPath;  // outlives the exit's destructors
    made->Take(std::getenv("PATH"));
    return made;
  }();
  return *s;
}

// Taken as the program starts, before anything may change PATH.
[[maybe_unused]] const bool g_searchTaken = (Search(), true);

}  // namespace

void SetProgramSearchPath(const char* path) {
  SearchPath& s = Search();
  std::lock_guard<std::mutex> g(s.mutex);
  s.Take(path);
}

std::string ResolveProgram(const std::string& name) {
  // A slash marks a path, which goes to the system as it stands; an empty name comes back empty,
  // and StartProgram turns that into ENOENT.
  if (name.empty() || name.find('/') != std::string::npos) return name;
  return Search().Resolve(name);
}

Process::~Process() { Close(); }

// The source loses its descriptor, so its destructor closes nothing and its Valid is false. Two
// objects owning one number could close a descriptor that was since given to something else.
Process::Process(Process&& o) noexcept
    : m_fd(o.m_fd), m_pid(o.m_pid), m_child(o.m_child), m_ended(o.m_ended), m_status(o.m_status) {
  o.m_fd = -1;
  o.m_pid = 0;
}

Process& Process::operator=(Process&& o) noexcept {
  // Without this check a self-move would close the descriptor and then copy -1 back.
  if (this != &o) {
    Close();
    m_fd = o.m_fd;
    m_pid = o.m_pid;
    m_child = o.m_child;
    m_ended = o.m_ended;
    m_status = o.m_status;
    o.m_fd = -1;
    o.m_pid = 0;
  }
  return *this;
}

void Process::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool Process::Signal(int signal) {
  // After the end has been seen, the signal is refused without asking the kernel.
  if (m_fd < 0 || m_ended) return false;
  return ::syscall(SYS_pidfd_send_signal, m_fd, signal, nullptr, 0) == 0;
}

bool Process::Wait(uint32_t ms) {
  if (m_fd < 0) return false;
  if (m_ended) return true;
  // A process descriptor becomes readable when its process ends, which works for processes that
  // are not our children too.
  pollfd p{m_fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, static_cast<int>(ms > 0x7FFFFFFFu ? 0x7FFFFFFF : ms));
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  // Kept so that later calls answer at once and do not try to reap the child a second time.
  m_ended = true;
  if (m_child) {
    siginfo_t info{};
    // waitid reports code and value apart, so the status is put together in waitpid's layout for
    // the usual macros: exit code 3 becomes 3 << 8 = 768, a kill by signal 9 becomes 9. A pinned
    // process that is not our child skips this and keeps -1.
    if (::waitid(P_PIDFD, static_cast<id_t>(m_fd), &info, WEXITED) == 0)
      m_status = info.si_code == CLD_EXITED ? (info.si_status & 0xFF) << 8 : (info.si_status & 0x7F);
  }
  return true;
}

Process StartProgram(const std::string& path, const std::vector<std::string>& args) {
  Process p;
  std::vector<char*> argv;
  // posix_spawn takes non-const pointers but does not write through them. They point into path and
  // args, which outlive the call.
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // A spawned program would otherwise inherit the signals the calling thread blocks and those this
  // process ignores. The two sets take effect only through the flags set below.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const std::string file = ResolveProgram(path);
  // posix_spawn returns the error number itself instead of setting errno. The resolved file is
  // run, while argv[0] stays the name the caller gave.
  int r = file.empty() ? ENOENT : ::posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return p;
  // Not reaped yet, so the id still names our child.
  p.m_fd = PidfdOpen(pid);
  p.m_pid = pid;
  p.m_child = true;
  if (p.m_fd < 0) {
    ::waitpid(pid, nullptr, WNOHANG);
    p.m_pid = 0;
  } else {
    ::fcntl(p.m_fd, F_SETFD, FD_CLOEXEC);
  }
  return p;
}

// m_child stays false, so Wait on a pinned process sees its end but does not reap it. A start time
// of 0 is refused up front, so it cannot match a failed lookup that also gives 0.
Process PinProcess(pid_t pid, uint64_t startTime) {
  Process p;
  if (pid <= 0 || startTime == 0) return p;
  int fd = PidfdOpen(pid);
  if (fd < 0) return p;
  // Checked after the descriptor is held: a process that took the id
  // before has another start time.
  if (ProcessStartTime(pid) != startTime) {
    ::close(fd);
    return p;
  }
  p.m_fd = fd;
  p.m_pid = pid;
  return p;
}

std::string ProcessExe(pid_t pid) {
  if (pid <= 0) return {};
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length. For a
  // program file that was deleted the kernel appends " (deleted)", and such a link no longer
  // equals the canonical path.
  ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string CanonicalPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

pid_t ParentPid(pid_t pid) {
  std::string stat;
  if (pid <= 0 || !ReadFile("/proc/" + std::to_string(pid) + "/stat", stat)) return 0;
  // After the name (which may hold anything): the state, then the parent.
  size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 >= stat.size()) return 0;
  return static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
}

std::vector<Process> PinChildren(Process& parent, const std::string& program) {
  std::vector<Process> out;
  const std::string exe = CanonicalPath(program);
  // Wait(0) only looks, but it also reaps the parent if that is our child and has ended.
  if (!parent.Valid() || parent.Wait(0) || exe.empty()) return out;
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return out;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Entries such as "self" or "12x" are not process folders: strtol leaves end at the first
    // character that is not a digit.
    if (pid <= 0 || *end != 0 || ParentPid(static_cast<pid_t>(pid)) != parent.Pid()) continue;
    Process p = PinProcess(static_cast<pid_t>(pid), ProcessStartTime(static_cast<pid_t>(pid)));
    // Asked again once held: the pinned process is the parent's child.
    if (p.Valid() && ParentPid(p.Pid()) == parent.Pid() && ProcessExe(p.Pid()) == exe) out.push_back(std::move(p));
  }
  ::closedir(d);
  // A parent that ended meanwhile may have had its id taken by another.
  if (parent.Wait(0)) out.clear();
  return out;
}

pid_t ProcessRunning(const std::string& program) {
  const std::string exe = CanonicalPath(program);
  if (exe.empty()) return 0;
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return 0;
  pid_t found = 0;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // A zombie has no exe link; another user's cannot be read.
    if (pid > 0 && *end == 0 && ProcessExe(static_cast<pid_t>(pid)) == exe) {
      found = static_cast<pid_t>(pid);
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::vector<Process> PinRunning(const std::string& program) {
  std::vector<Process> out;
  const std::string exe = CanonicalPath(program);
  if (exe.empty()) return out;
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return out;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != 0 || ProcessExe(static_cast<pid_t>(pid)) != exe) continue;
    Process p = PinProcess(static_cast<pid_t>(pid), ProcessStartTime(static_cast<pid_t>(pid)));
    // Asked again once held: the id may have been taken meanwhile.
    if (p.Valid() && ProcessExe(p.Pid()) == exe) out.push_back(std::move(p));
  }
  ::closedir(d);
  return out;
}

void SetUrlOpener(const std::string& program) {
  std::lock_guard<std::mutex> g(g_shellMutex);
  g_urlOpener = program.empty() ? "xdg-open" : program;
}

void SetShellOpenRecorder(ShellOpenRecorder recorder) {
  std::lock_guard<std::mutex> g(g_shellMutex);
  g_shellRecorder = std::move(recorder);
}

// Checks the address, then hands it to the recorder if one is set, else to the opener. With no
// display the address is logged and kOpened returned.
OpenResult ShellOpen(const std::string& address) {
  auto startsWith = [&](const char* scheme) {
    size_t n = std::char_traits<char>::length(scheme);
    if (address.size() <= n) return false;
    for (size_t i = 0; i < n; ++i) {
      char c = address[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != scheme[i]) return false;
    }
    return true;
  };
  if (!startsWith("http://") && !startsWith("https://")) return OpenResult::kRefused;
  // Read as unsigned, so the bytes of UTF-8 text, 0x80 and up, are not taken for control
  // characters.
  for (unsigned char c : address)
    if (c < 0x20 || c == 0x7F) return OpenResult::kRefused;
  ShellOpenRecorder recorder;
  std::string opener;
  {
    // Copied so that the recorder runs without the lock; one that sets a new recorder or opener
    // would otherwise block on this mutex.
    std::lock_guard<std::mutex> g(g_shellMutex);
    recorder = g_shellRecorder;
    opener = g_urlOpener;
  }
  if (recorder) return recorder(address) ? OpenResult::kOpened : OpenResult::kNotStarted;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  if ((!x || !*x) && (!w || !*w)) {
    KernelLog("no display to open " + address);
    return OpenResult::kOpened;
  }
  Process p = StartProgram(opener, {address});
  if (!p.Valid()) {
    KernelLog("the opener " + opener + " could not be started");
    return OpenResult::kNotStarted;
  }
  // Reaped aside: the opener may take its time and must not hold the caller.
  std::thread([p = std::move(p), opener]() mutable {
    if (p.Wait(kWaitForever) && p.Status() != 0)
      KernelLog("the opener " + opener + " failed (wait status " + std::to_string(p.Status()) + ")");
  }).detach();
  return OpenResult::kOpened;
}

pid_t OwnPid() {
  // The handler is registered once, before the first id is stored, so a fork cannot leave the
  // child with its parent's id. Threads racing below store the same value, so relaxed order is
  // enough.
  static const bool forgetInChild = [] {
    pthread_atfork(nullptr, nullptr, [] { g_ownPid.store(0, std::memory_order_relaxed); });
    return true;
  }();
  (void)forgetInChild;
  pid_t pid = g_ownPid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = ::getpid();
    g_ownPid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

}  // namespace plat
