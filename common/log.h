// The system's log: "vevevidav.log" in the program folder, opened for append
// per entry; each entry starts with the local time as
// "[yyyy-mm-dd hh:mm:ss] " and ends with a line end. Texts are GBK bytes.
// A log that cannot be opened loses the entry; logging never fails a caller.
// A log that would grow past the size
// cap (setting "log_max_bytes", 0 for none) is first moved to
// "vevevidav.log.old", replacing the one before.
#pragma once

#include <string>
#include <string_view>

namespace zv {

void LogAppend(std::string_view text);
void LogAppendF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// For lines that anyone on the network can cause, one per datagram: a kind
// of line (its text before the first digit) is written at most three times
// a minute; the lines held back are told in one line once its minute is
// over, with the next line logged.
void LogBoundedF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One entry in the same form into another file (a program's own log), with
// no size cap.
void LogAppendTo(const std::string& path, std::string_view text);

// The file the entries go to.
std::string LogPath();
// The size cap in bytes, 0 for none.
uint32_t LogSizeCap();

}  // namespace zv
