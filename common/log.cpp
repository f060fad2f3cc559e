#include "common/log.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

#include "common/settings.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace zv {

std::string LogPath() { return plat::ProgramFolder() + "vevevidav.log"; }

uint32_t LogSizeCap() { return SettingU32("log_max_bytes", 1u << 20, 0, 0x7FFFFFFFu); }

namespace {

// How often one kind of line may be written in a window.
constexpr int kRepeatsPerWindow = 3;
constexpr int64_t kWindowSeconds = 60;
// Kinds followed at once; a line of a kind beyond them is written as it is.
constexpr size_t kKindsFollowed = 512;

struct Kind {
  int64_t tmWindowStart = 0;
  int nWritten = 0;
  uint64_t nHeld = 0;  // lines not written in this window
};

std::mutex g_mutex;
std::map<std::string, Kind> g_kinds;
std::string g_kindsPath;  // the log they were counted for
thread_local bool t_inLog = false;

// The kind of a line: its text before the first value (digit).
std::string KindOf(std::string_view text) {
  size_t end = text.find_first_of("0123456789");
  return std::string(text.substr(0, end == std::string_view::npos ? text.size() : end));
}

std::string Stamped(std::string_view text) {
  plat::LocalTime t = plat::LocalNow();
  char head[64];
  std::snprintf(head, sizeof(head), "[%d-%02d-%02d %02d:%02d:%02d] ", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  std::string entry = head;
  entry.append(text);
  entry.push_back('\n');
  return entry;
}

void Write(const std::string& entry, uint32_t cap) {
  const std::string path = LogPath();
  int64_t size = plat::FileSize(path);
  if (cap && size >= 0 && static_cast<uint64_t>(size) + entry.size() > cap) plat::RenameFile(path, path + ".old");
  plat::AppendFile(path, entry);
}

std::string HeldLine(const std::string& kind, uint64_t held) {
  return Stamped(kind + "... written " + std::to_string(held) + " more times in the last minute, not shown");
}

// Summaries of the windows that ended; under the lock.
void CloseWindows(int64_t now, std::string& out) {
  for (auto it = g_kinds.begin(); it != g_kinds.end();) {
    if (now - it->second.tmWindowStart < kWindowSeconds) {
      ++it;
      continue;
    }
    if (it->second.nHeld) out += HeldLine(it->first, it->second.nHeld);
    it = g_kinds.erase(it);
  }
}

void Append(std::string_view text, bool bounded) {
  if (t_inLog) {
    plat::AppendFile(LogPath(), Stamped(text));
    return;
  }
  t_inLog = true;
  // Read before the lock: a refused value's line comes back in here and
  // goes out unchecked.
  const uint32_t cap = LogSizeCap();
  std::string out;
  {
    int64_t now = plat::TimeNow();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (std::string path = LogPath(); path != g_kindsPath) {
      g_kinds.clear();
      g_kindsPath = path;
      // The log names contacts: a log left open to others by an older build
      // is closed to them, the program folder beside it left as it is.
      plat::NarrowFile(path);
      plat::NarrowFile(path + ".old");
    }
    CloseWindows(now, out);
    auto it = g_kinds.end();
    if (bounded) {
      std::string kind = KindOf(text);
      it = g_kinds.find(kind);
      if (it == g_kinds.end() && g_kinds.size() < kKindsFollowed) it = g_kinds.emplace(kind, Kind{now, 0, 0}).first;
    }
    if (it == g_kinds.end() || it->second.nWritten < kRepeatsPerWindow) {
      if (it != g_kinds.end()) ++it->second.nWritten;
      out += Stamped(text);
    } else {
      ++it->second.nHeld;
    }
    if (!out.empty()) Write(out, cap);
  }
  t_inLog = false;
}

std::string_view Formatted(char (&buf)[2048], const char* format, va_list ap) {
  int n = std::vsnprintf(buf, sizeof(buf), format, ap);
  if (n < 0) return {};
  return std::string_view(buf, static_cast<size_t>(n) < sizeof(buf) ? static_cast<size_t>(n) : sizeof(buf) - 1);
}

}  // namespace

void LogAppend(std::string_view text) { Append(text, false); }

void LogAppendTo(const std::string& path, std::string_view text) { plat::AppendFile(path, Stamped(text)); }

void LogAppendF(const char* format, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  std::string_view text = Formatted(buf, format, ap);
  va_end(ap);
  if (text.data()) Append(text, false);
}

void LogBoundedF(const char* format, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  std::string_view text = Formatted(buf, format, ap);
  va_end(ap);
  if (text.data()) Append(text, true);
}

}  // namespace zv
