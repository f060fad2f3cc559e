#include "common/log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/clock.h"
#include "platform/files.h"

namespace zv {

std::string LogPath() { return plat::ProgramFolder() + "vevevidav.log"; }

void LogAppend(std::string_view text) {
  plat::LocalTime t = plat::LocalNow();
  char head[64];
  std::snprintf(head, sizeof(head), "[%d-%02d-%02d %02d:%02d:%02d] ", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  std::string entry = head;
  entry.append(text);
  entry.push_back('\n');
  plat::AppendFile(LogPath(), entry);
}

void LogAppendF(const char* format, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof(buf), format, ap);
  va_end(ap);
  if (n < 0) return;
  LogAppend(std::string_view(buf, static_cast<size_t>(n) < sizeof(buf) ? static_cast<size_t>(n) : sizeof(buf) - 1));
}

}  // namespace zv
