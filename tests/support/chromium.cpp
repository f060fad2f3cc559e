/*
 * Starts a headless browser with a pipe in each direction and runs DevTools commands over them one
 * at a time. Call numbers a command, Write sends it, and Read hands back messages until the one
 * with that number comes; whatever else arrives meanwhile is dropped. The other operations are
 * built on Call: wait for a target, attach to it for a session id, then evaluate expressions in
 * that session. The pipes, the command counter and the buffer of unread bytes have no lock, so one
 * object serves one thread at a time.
 */
#include "tests/support/chromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace zvtest {

namespace {

// Above the descriptors the child gets, so that none is one of them already.
int Lifted(int fd) {
  // The lifted copy is close-on-exec, while the dup2 copies at 3 and 4 are not, so the browser
  // inherits just those two pipe ends.
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return high;
}

long long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

std::string Chromium::Program() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

Chromium::~Chromium() {
  if (m_to >= 0) ::close(m_to);  // the browser quits when its pipe closes
  if (m_pid > 0) {
    // Up to 100 checks 50 ms apart give the browser about 5 seconds to quit by itself before
    // SIGKILL; the last waitpid then reaps it.
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        break;
      }
      ::usleep(50000);
    }
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  if (m_from >= 0) ::close(m_from);
}

bool Chromium::Start(const std::string& profile, const std::string& extension, const std::string& configHome,
                     const std::string& log) {
  const std::string program = Program();
  if (program.empty() || m_pid > 0) return false;
  int to[2], from[2];
  // Close-on-exec keeps the ends out of other programs the test starts; a stray copy of the
  // writing end would hide the close that tells the browser to quit.
  if (::pipe2(to, O_CLOEXEC) != 0) return false;
  if (::pipe2(from, O_CLOEXEC) != 0) {
    ::close(to[0]);
    ::close(to[1]);
    return false;
  }
  to[0] = Lifted(to[0]);
  to[1] = Lifted(to[1]);
  from[0] = Lifted(from[0]);
  from[1] = Lifted(from[1]);
  std::vector<std::string> args = {program,
                                   "--headless=new",
                                   "--remote-debugging-pipe",
                                   "--user-data-dir=" + profile,
                                   "--load-extension=" + extension,
                                   "--disable-extensions-except=" + extension,
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-gpu",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--password-store=basic",
                                   "--use-mock-keychain",
                                   "about:blank"};
  // The browser's own sandbox needs a user other than root.
  if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  // argv and envp hold pointers into the strings of args and env, so neither vector may change or
  // go before posix_spawn returns.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  // An inherited value is left out, since with two entries of the same name a lookup would
  // normally find the first, not the one added below.
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0) env.emplace_back(*e);
  env.push_back("XDG_CONFIG_HOME=" + configHome);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // The actions run in the order they were added: descriptor 1 must already be the log when 2
  // becomes a copy of it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_adddup2(&actions, to[0], 3);
  posix_spawn_file_actions_adddup2(&actions, from[1], 4);
  const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(to[0]);
  ::close(from[1]);
  if (rc != 0) {
    m_pid = -1;
    ::close(to[1]);
    ::close(from[0]);
    return false;
  }
  // With the browser's ends closed here, its exit shows as end of file on m_from. Ignoring
  // SIGPIPE, for the whole process, turns a write to a dead browser into a false from Write
  // instead of ending the test.
  m_to = to[1];
  m_from = from[0];
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}

bool Chromium::Write(const std::string& text) {
  if (m_to < 0) return false;
  // The zero byte can only be the end mark, because dump() escapes control characters inside JSON
  // strings.
  std::string frame = text;
  frame.push_back('\0');
  // A pipe may take just part of a large frame, so the loop goes on from the bytes already
  // written.
  for (size_t done = 0; done < frame.size();) {
    const ssize_t n = ::write(m_to, frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Chromium::Read(nlohmann::json& out, long long deadlineMs) {
  for (;;) {
    // A message already in the buffer is returned even after the deadline. One read may bring
    // several messages or part of one; the rest stays in m_buffer for the next call.
    const size_t end = m_buffer.find('\0');
    if (end != std::string::npos) {
      // Parsing without exceptions turns bad text into a discarded value, which Call skips as it
      // is no object.
      out = nlohmann::json::parse(m_buffer.substr(0, end), nullptr, false);
      m_buffer.erase(0, end + 1);
      return true;
    }
    const long long left = deadlineMs - NowMs();
    if (left <= 0 || m_from < 0) return false;
    pollfd p{m_from, POLLIN, 0};
    // A timeout and an interrupted poll both go round again, where the time left is worked out
    // anew.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(m_from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    m_buffer.append(buf, static_cast<size_t>(n));
  }
}

nlohmann::json Chromium::Call(const std::string& method, const nlohmann::json& params, const std::string& session,
                              int timeoutMs) {
  // Numbers are not reused, so a late answer to a command that timed out, say 7, is passed over
  // while 8 is awaited.
  const int id = m_nextId++;
  nlohmann::json command = {{"id", id}, {"method", method}, {"params", params}};
  if (!session.empty()) command["sessionId"] = session;
  if (!Write(command.dump())) return {{"error", "the browser is gone"}};
  const long long deadline = NowMs() + timeoutMs;
  for (nlohmann::json m; Read(m, deadline);) {
    // Events are not needed: targets and pages are asked for.
    if (!m.is_object() || m.value("id", -1) != id) continue;
    if (m.contains("error")) return {{"error", m["error"].dump()}};
    return m.value("result", nlohmann::json::object());
  }
  return {{"error", "no answer to " + method}};
}

nlohmann::json Chromium::Evaluate(const std::string& session, const std::string& expression, int timeoutMs) {
  const nlohmann::json r = Call("Runtime.evaluate",
                                {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}},
                                session, timeoutMs);
  if (r.contains("error")) return r;
  if (r.contains("exceptionDetails")) return {{"error", r["exceptionDetails"].dump()}};
  // An expression giving undefined has no "value" in its result and comes back as null.
  return r.contains("result") ? r["result"].value("value", nlohmann::json()) : nlohmann::json();
}

std::string Chromium::WaitForTarget(const std::string& type, const std::string& urlPrefix, int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  while (NowMs() < deadline) {
    // Asking anew each round finds targets that appear later; a failed call has no "targetInfos"
    // and simply leads to the next round.
    const nlohmann::json r = Call("Target.getTargets", nlohmann::json::object(), "", 5000);
    if (r.contains("targetInfos"))
      for (const auto& t : r["targetInfos"])
        if (t.value("type", "") == type && t.value("url", "").rfind(urlPrefix, 0) == 0) return t.value("targetId", "");
    ::usleep(100000);
  }
  return {};
}

bool Chromium::WaitUntil(const std::string& session, const std::string& expression, int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  // Only the JSON value true ends the wait: an error object, null or a number such as 1 counts as
  // not yet.
  while (Evaluate(session, expression, timeoutMs) != true) {
    if (NowMs() >= deadline) return false;
    ::usleep(50000);
  }
  return true;
}

std::string Chromium::AttachExtensionWorker(const std::string& origin, int timeoutMs) {
  const std::string target = WaitForTarget("service_worker", origin, timeoutMs);
  const std::string session = target.empty() ? "" : Attach(target);
  // A worker just started may not have its extension bindings yet.
  if (session.empty() || !WaitUntil(session, "typeof chrome === 'object' && typeof clip === 'function'", timeoutMs))
    return {};
  return session;
}

std::string Chromium::Attach(const std::string& targetId) {
  // With flatten, the session's messages travel on this same pipe marked by a top-level
  // "sessionId", which is how Call addresses them. A failed call has no such member, hence the
  // empty result.
  const nlohmann::json r = Call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}});
  return r.value("sessionId", "");
}

}  // namespace zvtest
