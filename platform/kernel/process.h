// Processes started by path and argument vector (never through a shell) or
// pinned by id and start time, each held by a process descriptor. A
// process is signalled only through its descriptor: nothing here finds a
// process by name.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/api.h"

namespace plat {

class PLAT_API Process {
 public:
  Process() = default;
  ~Process();  // closes the descriptor; the process runs on
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Valid() const { return m_fd >= 0; }
  pid_t Pid() const { return m_pid; }
  // Through the descriptor only; false when it ended or is not held.
  bool Signal(int signal);
  // Waits up to ms for the end (0: only looks); true when it ended. A child
  // of ours is reaped then.
  bool Wait(uint32_t ms);
  bool Ended() const { return m_ended; }
  // The wait status of a reaped child (as waitpid's), -1 otherwise.
  int Status() const { return m_status; }
  void Close();

 private:
  friend PLAT_API Process StartProgram(const std::string&, const std::vector<std::string>&);
  friend PLAT_API Process PinProcess(pid_t, uint64_t);
  int m_fd = -1;
  pid_t m_pid = 0;
  bool m_child = false;
  bool m_ended = false;
  int m_status = -1;
};

// Starts the program (a name without a slash is found by ResolveProgram):
// argv[0] is the path, then args as they are; standard
// input, output and error inherited, every other descriptor closed, the
// signal mask and dispositions reset. Invalid when it cannot start.
PLAT_API Process StartProgram(const std::string& path, const std::vector<std::string>& args);
// The file a program named without a slash stands for: the first
// executable of that name in the absolute entries of PATH as it was when
// the process started (an empty or relative entry is skipped and logged),
// kept once found; empty when none. A name with a slash is returned as it
// is.
PLAT_API std::string ResolveProgram(const std::string& name);
// Seam for tests: the search entries taken again from this PATH text
// (nullptr: none set), and what was found forgotten.
PLAT_API void SetProgramSearchPath(const char* path);
// The process with that id if it still is the one that started at that
// time (ProcessStartTime); invalid otherwise, as for a reused id.
PLAT_API Process PinProcess(pid_t pid, uint64_t startTime);

// This process's id without a system call: kept after the first ask and
// asked again in the child of a fork.
PLAT_API pid_t OwnPid();

// The program file a process runs (its /proc exe link), empty when none.
PLAT_API std::string ProcessExe(pid_t pid);
// The path with links and dots resolved, empty when it does not exist.
PLAT_API std::string CanonicalPath(const std::string& path);
// The parent's id (/proc), 0 when none.
PLAT_API pid_t ParentPid(pid_t pid);
// The live children of the parent that run the program file, each pinned:
// the kernel's record of who started whom, not anything another process
// wrote. None when the parent has ended.
PLAT_API std::vector<Process> PinChildren(Process& parent, const std::string& program);
// A live process of this user that runs the program file (not a zombie),
// 0 when none: only to know whether one runs, never to signal it.
PLAT_API pid_t ProcessRunning(const std::string& program);
// Every live process of this user that runs the program file, each pinned
// and its file asked again once held: whoever its parent is.
PLAT_API std::vector<Process> PinRunning(const std::string& program);

// Opens a web address: only http and https. With a display, the program of
// SetUrlOpener (xdg-open unless set) gets the address as its one argument;
// without one it is told in a kernel log line. An opener that cannot start,
// or ends with a failure, is told in a kernel log line too.
enum class OpenResult { kOpened, kRefused, kNotStarted };
PLAT_API OpenResult ShellOpen(const std::string& address);
PLAT_API void SetUrlOpener(const std::string& program);
// Seam for tests: a recorder takes every address ShellOpen accepts.
using ShellOpenRecorder = std::function<bool(const std::string& address)>;
PLAT_API void SetShellOpenRecorder(ShellOpenRecorder recorder);  // empty: real

}  // namespace plat
