#include "common/settings.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/log.h"
#include "platform/files.h"

namespace zv {
namespace {

constexpr char kFileName[] = "zvsettings.ini";

// One reading of the file, never changed once published. A lookup finds
// its value here without a lock; snapshots are replaced, not freed, since a
// reader may still hold the previous one (the file changes seldom).
struct Snapshot {
  std::string path;
  bool present = false;
  int64_t size = -1;
  int64_t mtimeNs = 0;
  ino_t inode = 0;
  std::map<std::string, std::string, std::less<>> values;
  // What kept this reading from being whole: a file that could not be
  // read (or is no file), lines that are no key=value lines.
  bool unreadable = false;
  bool notAFile = false;
  int badLines = 0;
  int firstBad = 0;
  // Keys given twice: the line of the first and of the first repeat.
  std::map<std::string, std::pair<int, int>, std::less<>> repeated;
  // Keys whose bad value this reading has logged already.
  mutable std::mutex loggedMutex;
  mutable std::set<std::string, std::less<>> logged;
};

// Changes seen by the watch of the program folder: writes by other
// processes, or by this one past the file layer.
std::atomic<uint64_t> g_outsideChanges{0};

// The change count (the file layer's plus the watch's) at which the
// snapshot was last checked against the file; kUnchecked while no watch
// runs, so that every lookup checks again.
constexpr uint64_t kUnchecked = ~0ull;
std::atomic<uint64_t> g_checkedAt{kUnchecked};
std::atomic<const Snapshot*> g_snapshot{nullptr};

std::mutex g_reloadMutex;  // the slow path only
thread_local std::string t_pendingLine;  // a line of Parse, logged once the lock is let go
std::vector<std::unique_ptr<Snapshot>> g_snapshots;

uint64_t ChangeCount() { return plat::FileChangeCount() + g_outsideChanges.load(); }

// A thread that waits on an inotify watch of the program folder and counts
// the events about the settings file or the folder itself.
class FolderWatch {
 public:
  // True when the folder is watched from now on.
  bool Watch(const std::string& folder) {
    if (m_stopped) return false;
    if (m_notify < 0 && !Start()) return false;
    int wd = m_wd.load();
    if (folder == m_folder && wd >= 0) return true;
    if (wd >= 0) inotify_rm_watch(m_notify, wd);
    m_folder = folder;
    m_wd = inotify_add_watch(m_notify, folder.c_str(),
                             IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF);
    return m_wd >= 0;
  }
  void Stop() {
    if (m_stopped.exchange(true) || m_notify < 0) return;
    uint64_t one = 1;
    if (::write(m_stop, &one, sizeof(one)) == sizeof(one) && m_thread.joinable()) m_thread.join();
    else if (m_thread.joinable()) m_thread.detach();
  }
  // The child of a fork has no thread: it checks at every lookup.
  void Forked() { m_stopped = true; }

 private:
  bool Start() {
    m_notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_stop = eventfd(0, EFD_CLOEXEC);
    if (m_notify < 0 || m_stop < 0) {
      m_stopped = true;
      return false;
    }
    m_thread = std::thread([this] { Run(); });
    return true;
  }
  void Run() {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      pollfd fds[2] = {{m_notify, POLLIN, 0}, {m_stop, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      ssize_t n = ::read(m_notify, buf, sizeof(buf));
      bool ours = n < 0 && errno != EAGAIN;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        // A folder that went away takes its watch along: the next check
        // makes a new one.
        int wd = ev->wd;
        if (ev->mask & IN_IGNORED) m_wd.compare_exchange_strong(wd, -1);
        ours = ours || (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) ||
               (ev->len && std::strcmp(ev->name, kFileName) == 0);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
      if (ours) g_outsideChanges.fetch_add(1);
    }
  }

  std::atomic<bool> m_stopped{false};
  int m_notify = -1;
  int m_stop = -1;
  std::atomic<int> m_wd{-1};
  std::string m_folder;
  std::thread m_thread;
};

// Never destroyed: a lookup may come after static destruction began. The
// thread stops at exit or unload, before the code it runs goes away.
std::atomic<FolderWatch*> g_watchMade{nullptr};
FolderWatch& Watch() {
  static FolderWatch* w = [] {
    auto* made = new FolderWatch;
    pthread_atfork(nullptr, nullptr, [] { Watch().Forked(); });
    g_watchMade.store(made);
    return made;
  }();
  return *w;
}
// Only a watch that was made is stopped: making one while the library is
// unloaded would leave it behind.
struct StopWatchAtExit {
  ~StopWatchAtExit() {
    if (FolderWatch* w = g_watchMade.load()) w->Stop();
  }
} g_stopWatchAtExit;

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// Lines that are no "key=value" are passed over with one log line that
// gives their count and the first one's number, never their text.
void Parse(const std::string& data, std::map<std::string, std::string, std::less<>>& out, int& bad, int& firstBad,
           std::map<std::string, std::pair<int, int>, std::less<>>& repeated) {
  // An editor's byte-order mark before the first key.
  size_t pos = data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  int lineNo = 0;
  bad = firstBad = 0;
  std::map<std::string, int, std::less<>> firstLine;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    std::string line = Trimmed(data.substr(pos, end - pos));
    pos = end + 1;
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    std::string key = eq == std::string::npos ? std::string() : Trimmed(line.substr(0, eq));
    if (key.empty()) {
      if (bad++ == 0) firstBad = lineNo;
      continue;
    }
    out[key] = Trimmed(line.substr(eq + 1));
    auto [first, isNew] = firstLine.emplace(key, lineNo);
    if (!isNew) repeated.emplace(key, std::make_pair(first->second, lineNo));
  }
  if (bad)
    t_pendingLine = "zvsettings.ini error: " + std::to_string(bad) + " line(s) are no key=value lines, the first is line " +
                    std::to_string(firstBad) + "; passed over";
  for (const auto& [key, lines] : repeated) {
    if (!t_pendingLine.empty()) t_pendingLine += "\n";
    t_pendingLine += "zvsettings.ini error: " + key + " is given on line " + std::to_string(lines.first) +
                     " and again on line " + std::to_string(lines.second) + "; the last one is used";
  }
}

// Checks the file again and publishes a new snapshot when it changed: its
// folder, presence, size, time or inode, or the watch saw a change (a
// rewrite within one tick of the file system's clock keeps size and time).
// The watch comes first, so that no change after the check goes unseen.
const Snapshot* ReloadLocked() {
  std::lock_guard<std::mutex> g(g_reloadMutex);
  static uint64_t s_outsideRead = 0;
  uint64_t outside = g_outsideChanges.load();
  uint64_t count = plat::FileChangeCount() + outside;
  std::string folder = plat::NativePath(plat::ProgramFolder());
  bool watched = Watch().Watch(folder);
  std::string path = folder + kFileName;
  struct stat st {};
  bool there = ::stat(path.c_str(), &st) == 0;
  bool present = there && S_ISREG(st.st_mode);
  int64_t mtimeNs = present ? static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
  const Snapshot* old = g_snapshot.load();
  if (!old || outside != s_outsideRead || path != old->path || present != old->present ||
      there != (old->present || old->notAFile) ||
      (present && (st.st_size != old->size || mtimeNs != old->mtimeNs || st.st_ino != old->inode))) {
    auto fresh = std::make_unique<Snapshot>();
    fresh->path = path;
    fresh->present = present;
    if (present) {
      fresh->size = st.st_size;
      fresh->mtimeNs = mtimeNs;
      fresh->inode = st.st_ino;
      std::string data;
      if (plat::ReadFile(path, data)) Parse(data, fresh->values, fresh->badLines, fresh->firstBad, fresh->repeated);
      else fresh->unreadable = true;
    } else {
      fresh->notAFile = there;
    }
    s_outsideRead = outside;
    g_snapshots.push_back(std::move(fresh));
    g_snapshot.store(g_snapshots.back().get());
  }
  g_checkedAt.store(watched ? count : kUnchecked);
  return g_snapshot.load();
}

// The log reads a setting of its own: its line waits until the lock is free.
const Snapshot* Reload() {
  const Snapshot* s = ReloadLocked();
  if (!t_pendingLine.empty()) {
    std::string lines;
    lines.swap(t_pendingLine);
    for (size_t from = 0; from < lines.size();) {
      size_t end = std::min(lines.find('\n', from), lines.size());
      LogAppend(lines.substr(from, end - from));
      from = end + 1;
    }
  }
  return s;
}

const Snapshot* Current() {
  const Snapshot* s = nullptr;
  // The check's count is read before the snapshot it vouches for.
  uint64_t checkedAt = g_checkedAt.load();
  if (checkedAt == ChangeCount()) s = g_snapshot.load();
  return s ? s : Reload();
}

// The value of the key, or null. Without a change since the last check
// this is two counter reads and a map search.
const std::string* Find(const Snapshot* s, const char* key) {
  auto it = s->values.find(std::string_view(key ? key : ""));
  return it == s->values.end() ? nullptr : &it->second;
}

// Once per key and reading of the file; the value itself is never logged.
void RefuseOnce(const Snapshot* s, const char* key, const std::string& why) {
  {
    std::lock_guard<std::mutex> g(s->loggedMutex);
    if (!s->logged.emplace(key).second) return;
  }
  LogAppendF("zvsettings.ini error: the value of %s %s; its default is used", key, why.c_str());
}

}  // namespace

std::string SettingsPath() { return plat::ProgramFolder() + "zvsettings.ini"; }

std::string SettingsTrouble() {
  const Snapshot* s = Current();
  std::string cause;
  if (s->notAFile) cause = "在其位置上的不是文件";
  else if (s->unreadable) cause = "无法读取";
  else if (s->badLines)
    cause = "从第 " + std::to_string(s->firstBad) + " 行起有 " + std::to_string(s->badLines) + " 行不是 key=value 的形式";
  std::string keys;
  {
    std::lock_guard<std::mutex> g(s->loggedMutex);
    for (const std::string& k : s->logged) keys += (keys.empty() ? "" : ", ") + k;
  }
  if (!keys.empty()) cause += (cause.empty() ? "" : "；") + std::string("无效的值: ") + keys;
  for (const auto& [key, lines] : s->repeated)
    cause += (cause.empty() ? "" : "；") + std::string("键 ") + key + " 在第 " + std::to_string(lines.first) + " 行和第 " +
             std::to_string(lines.second) + " 行重复(使用了后一行的值)";
  if (cause.empty()) return {};
  const bool defaults = s->unreadable || s->notAFile || s->badLines || !keys.empty();
  return "设置文件" + cause + "。\n" + s->path + "\n" +
         (s->unreadable || s->notAFile ? "所有设置都使用了默认值。" : defaults ? "这些设置使用了默认值。" : "请改正后重新启动。");
}

bool SettingsFileRead() {
  const Snapshot* s = Current();
  return s->present && !s->unreadable;
}

bool SettingGiven(const char* key) { return Find(Current(), key) != nullptr; }

std::string SettingText(const char* key, const char* fallback, size_t maxBytes) {
  const Snapshot* s = Current();
  if (const std::string* v = Find(s, key)) {
    if (maxBytes == 0 || v->size() <= maxBytes) return *v;
    RefuseOnce(s, key, "is longer than " + std::to_string(maxBytes) + " bytes");
  }
  return fallback ? fallback : "";
}

uint32_t SettingU32(const char* key, uint32_t fallback, uint32_t min, uint32_t max) {
  const Snapshot* s = Current();
  const std::string* found = Find(s, key);
  if (!found) return fallback;
  const std::string& v = *found;
  auto refuse = [&] {
    RefuseOnce(s, key, "is no number from " + std::to_string(min) + " to " + std::to_string(max));
    return fallback;
  };
  if (v.empty()) return refuse();
  unsigned base = 10;
  size_t i = 0;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    base = 16;
    i = 2;
  }
  uint64_t n = 0;
  for (; i < v.size(); ++i) {
    char c = v[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return refuse();
    n = n * base + d;
    if (n > 0xFFFFFFFFull) return refuse();
  }
  if (n < min || n > max) return refuse();
  return static_cast<uint32_t>(n);
}

}  // namespace zv
