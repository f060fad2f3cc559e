#include "tests/support/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "platform/udp.h"

extern char** environ;

namespace zvtest {

namespace {

// The real clock, whatever clock the test gives the core.
int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

Child::~Child() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    if (Finish(10000) == -1 && m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  if (m_in >= 0) close(m_in);
  StopReading();
}

bool Child::Start(const std::string& program, const std::vector<std::string>& args) {
  if (m_pid > 0) return false;
  // Started again after it finished: what the last run wrote is gone.
  StopReading();
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_out.clear();
    m_eof = false;
  }
  m_scanned = 0;
  // Close-on-exec, so that no other child keeps these pipes open (the
  // copies dup2 makes for this child's 0 and 1 stay open in it).
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (m_beforeExec || m_withStderr) {
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (m_withStderr) dup2(out[1], 2);
      close(in[1]);
      close(out[0]);
      if (m_ownGroup) setpgid(0, 0);
      if (m_beforeExec && !m_beforeExec()) {
        static const char kFailed[] = "zvtest: the step before the program failed\n";
        (void)!write(1, kFailed, sizeof(kFailed) - 1);
        _exit(127);
      }
      execve(program.c_str(), argv.data(), environ);
      _exit(127);
    }
    return Started(m_pid > 0, in, out);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (m_ownGroup) {
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  }
  int rc = posix_spawn(&m_pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return Started(rc == 0, in, out);
}

// The parent's ends of the pipes kept, the child's closed.
bool Child::Started(bool ok, const int in[2], const int out[2]) {
  close(in[0]);
  close(out[1]);
  if (!ok) {
    close(in[1]);
    close(out[0]);
    m_pid = -1;
    return false;
  }
  m_in = in[1];
  m_outFd = out[0];
  // A child that is gone must not end the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  if (pipe2(m_control, O_CLOEXEC) != 0) {
    m_control[0] = m_control[1] = -1;
    std::lock_guard<std::mutex> hold(m_mutex);
    m_eof = true;
    return true;
  }
  m_reader = std::thread([this, fd = m_outFd, control = m_control[0]] { Read(fd, control); });
  return true;
}

// One read of what is there; false at the output's end.
bool Child::Take(int fd) {
  char buf[4096];
  ssize_t n;
  do n = read(fd, buf, sizeof(buf));
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  std::lock_guard<std::mutex> hold(m_mutex);
  m_out.append(buf, size_t(n));
  m_grew.notify_all();
  return true;
}

void Child::Read(int fd, int control) {
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {control, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents & POLLIN) {
      char what = 0;
      if (read(control, &what, 1) != 1) break;
      // What is in the pipe now, without waiting for more.
      bool open = true;
      for (pollfd now{fd, POLLIN, 0}; open && poll(&now, 1, 0) > 0 && (now.revents & (POLLIN | POLLHUP | POLLERR));)
        open = Take(fd);
      if (what == 'q' || !open) break;
      std::lock_guard<std::mutex> hold(m_mutex);
      ++m_synced;
      m_grew.notify_all();
      continue;
    }
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) && !Take(fd)) break;
  }
  std::lock_guard<std::mutex> hold(m_mutex);
  m_eof = true;
  m_grew.notify_all();
}

void Child::StopReading() {
  if (m_reader.joinable()) {
    if (m_control[1] >= 0) (void)!write(m_control[1], "q", 1);
    m_reader.join();
  }
  for (int* fd : {&m_outFd, &m_control[0], &m_control[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

std::string Child::Output() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_out;
}

bool Child::Send(const std::string& line) {
  if (m_in < 0) return false;
  std::string l = line + "\n";
  size_t done = 0;
  while (done < l.size()) {
    ssize_t n = write(m_in, l.data() + done, l.size() - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

std::string Child::WaitFor(const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> hold(m_mutex);
  for (bool last = false;; ) {
    for (size_t eol; (eol = m_out.find('\n', m_scanned)) != std::string::npos;) {
      const std::string_view line = std::string_view(m_out).substr(m_scanned, eol - m_scanned);
      m_scanned = eol + 1;
      if (line.find(text) != std::string_view::npos) return std::string(line);
    }
    // What came with the deadline still counts.
    if (m_eof || last) return {};
    last = m_grew.wait_until(hold, deadline) == std::cv_status::timeout;
  }
}

int Child::Finish(int timeoutMs) {
  if (m_in >= 0) {
    close(m_in);
    m_in = -1;
  }
  if (m_pid <= 0) return -1;
  int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      // What is there now; a process it started may keep the pipe open
      // and is read on (a closed pipe would end it by SIGPIPE).
      std::unique_lock<std::mutex> hold(m_mutex);
      if (!m_eof && m_control[1] >= 0) {
        const uint64_t want = m_synced + 1;
        if (write(m_control[1], "s", 1) == 1) m_grew.wait(hold, [&] { return m_eof || m_synced >= want; });
      }
      m_pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (NowMs() >= deadline) return -1;
    // The end is polled: a short wait between looks, until the deadline.
    std::unique_lock<std::mutex> hold(m_mutex);
    m_grew.wait_for(hold, std::chrono::milliseconds(20));
  }
}

int FreeUdpPort() {
  plat::UdpSocket s;
  if (!s.Open() || !s.Bind(0, 0x7F000001)) return 0;
  int port = s.LocalPort();
  s.Close();
  return port;
}

}  // namespace zvtest
