#include "tests/support/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <csignal>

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
  if (m_outFd >= 0) close(m_outFd);
}

bool Child::Start(const std::string& program, const std::vector<std::string>& args) {
  if (m_pid > 0) return false;
  // Started again after it finished: what the last run wrote is gone.
  if (m_outFd >= 0) close(m_outFd);
  m_outFd = -1;
  m_out.clear();
  m_scanned = 0;
  m_eof = false;
  int in[2], out[2];
  if (pipe(in) != 0) return false;
  if (pipe(out) != 0) {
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
  return true;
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

bool Child::ReadSome(int ms) {
  if (m_eof || m_outFd < 0) return false;
  pollfd p{m_outFd, POLLIN, 0};
  int r = poll(&p, 1, ms < 0 ? 0 : ms);
  if (r <= 0) return true;
  char buf[4096];
  ssize_t n = read(m_outFd, buf, sizeof(buf));
  if (n <= 0) {
    m_eof = true;
    return false;
  }
  m_out.append(buf, size_t(n));
  return true;
}

std::string Child::WaitFor(const std::string& text, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    for (size_t eol; (eol = m_out.find('\n', m_scanned)) != std::string::npos;) {
      std::string line = m_out.substr(m_scanned, eol - m_scanned);
      m_scanned = eol + 1;
      if (line.find(text) != std::string::npos) return line;
    }
    int64_t left = deadline - NowMs();
    if (left <= 0 || !ReadSome(int(left < 200 ? left : 200))) return {};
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
      // What is there now: a process it started may keep the pipe open.
      for (size_t had = m_out.size() + 1; m_out.size() != had && ReadSome(0);) had = m_out.size();
      m_pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (NowMs() >= deadline) return -1;
    // Keep the pipe drained so that the child never blocks on its output.
    ReadSome(50);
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
