// A program of the build run as a child process for a test: its standard
// input a pipe the test writes lines to, its standard output read line by
// line. A thread of its own reads the output as it comes, so a child whose
// lines nobody waits for never blocks on a full pipe (a blocked service
// stops answering everyone). Waits have a deadline, so that a loaded
// machine only makes them slower, never wrong.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zvtest {

class Child {
 public:
  Child() = default;
  ~Child();  // ends the child (SIGTERM, then SIGKILL) when it still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next Start puts the program in a process group of its own: a
  // stopped program there gets no hang-up when a process of the test's
  // group ends.
  void OwnProcessGroup() { m_ownGroup = true; }
  // The next Starts run the step in the child before the program takes its
  // place (its result false: the child ends with 127 and a line saying so),
  // e.g. to give it mounts of its own. Called in a forked copy of the test:
  // only system calls and plain work, no locks of other threads.
  void BeforeExec(std::function<bool()> step) { m_beforeExec = std::move(step); }
  // Its standard error is read with its output.
  void WithStderr() { m_withStderr = true; }
  // Starts the program with the arguments; false when it cannot start or
  // still runs. After Finish it starts afresh, its earlier output dropped.
  bool Start(const std::string& program, const std::vector<std::string>& args);
  // Writes one line (a line end is added).
  bool Send(const std::string& line);
  // Waits until a line of the output contains the text, at most timeoutMs
  // (on the real clock); the line, or empty at the deadline or the output's
  // end. Lines already read count too, each only once.
  std::string WaitFor(const std::string& text, int timeoutMs = 60000);
  // Closes the input and waits for the end, at most timeoutMs; the exit
  // status (128 + signal when killed by one), or -1 when it had to be killed.
  int Finish(int timeoutMs = 60000);
  // Everything it wrote so far.
  std::string Output() const;
  pid_t Pid() const { return m_pid; }

 private:
  bool Started(bool ok, const int in[2], const int out[2]);
  // The reader thread: appends the output until its end. Told 's' on the
  // control pipe it takes what is in the pipe now and counts m_synced;
  // told 'q' it takes that and ends.
  void Read(int fd, int control);
  bool Take(int fd);
  // Ends the reader (the output may stay open in a process the child
  // started) and closes the pipe.
  void StopReading();
  pid_t m_pid = -1;
  int m_in = -1;
  int m_outFd = -1;
  int m_control[2] = {-1, -1};
  std::thread m_reader;
  mutable std::mutex m_mutex;
  std::condition_variable m_grew;
  std::string m_out;     // under m_mutex
  bool m_eof = false;    // under m_mutex
  uint64_t m_synced = 0;  // under m_mutex
  size_t m_scanned = 0;  // bytes of m_out whose lines WaitFor has looked at
  bool m_ownGroup = false;
  bool m_withStderr = false;
  std::function<bool()> m_beforeExec;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
int FreeUdpPort();

}  // namespace zvtest
