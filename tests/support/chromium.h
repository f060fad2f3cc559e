// Headless Chromium for the browser tests and the demo, driven over
// --remote-debugging-pipe: DevTools commands as JSON texts, each ended by a
// zero byte, on descriptors 3 (to the browser) and 4 (from it). Every wait
// has a deadline on the real clock.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zvtest {

class Chromium {
 public:
  // The browser's program, empty when it is not installed.
  static std::string Program();

  Chromium() = default;
  ~Chromium();  // ends the browser
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  // Starts it with its own profile folder and the unpacked extension;
  // XDG_CONFIG_HOME is set to configHome, the browser's output goes to log.
  bool Start(const std::string& profile, const std::string& extension, const std::string& configHome,
             const std::string& log);
  // A command (in a session when given): its result, or an object with
  // "error" when it failed or no answer came in time.
  nlohmann::json Call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                      const std::string& session = "", int timeoutMs = 30000);
  // Evaluates an expression in a session, awaiting a promise; its value, or
  // an object with "error".
  nlohmann::json Evaluate(const std::string& session, const std::string& expression, int timeoutMs = 30000);
  // Evaluates the expression until it gives true, at most timeoutMs.
  bool WaitUntil(const std::string& session, const std::string& expression, int timeoutMs = 30000);
  // The first target of the type whose address starts with the prefix,
  // waiting for it; its id, empty at the deadline.
  std::string WaitForTarget(const std::string& type, const std::string& urlPrefix, int timeoutMs = 30000);
  // Attaches to a target: the session id, empty on failure.
  std::string Attach(const std::string& targetId);
  // Attaches to the clip extension's worker once its script has run.
  std::string AttachExtensionWorker(const std::string& origin, int timeoutMs = 60000);

 private:
  bool Write(const std::string& text);
  // One message from the browser, waiting until the deadline; false then.
  bool Read(nlohmann::json& out, long long deadlineMs);

  pid_t m_pid = -1;
  int m_to = -1;
  int m_from = -1;
  int m_nextId = 1;
  std::string m_buffer;
};

}  // namespace zvtest
