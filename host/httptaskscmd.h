// zvhost's side of the HTTP task program: the lines it prints for the
// program's results and the commands that push downloads and clear the
// program's queues.
#pragma once

#include <string>

#include "host/companions.h"

namespace zvhost {

// Prints a line per finished download (200000: key, result, status,
// bytes) and per download sent back (200001: key).
void InstallHttpTasksHandler();
// "download KEY URL DEST" (a download task to httptasks) and "httpclear"
// (both its queues emptied); false for another line.
bool HttpTasksCommand(Companions& companions, const std::string& line);

}  // namespace zvhost
