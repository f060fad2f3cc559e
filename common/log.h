// The system's log: "vevevidav.log" in the program folder, opened for append
// per entry; each entry starts with the local time as
// "[yyyy-mm-dd hh:mm:ss] " and ends with a line end. Texts are GBK bytes.
// A log that cannot be opened loses the entry; logging never fails a caller.
#pragma once

#include <string>
#include <string_view>

namespace zv {

void LogAppend(std::string_view text);
void LogAppendF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The file the entries go to.
std::string LogPath();

}  // namespace zv
