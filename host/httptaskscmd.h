// zvhost's side of the HTTP task program: the lines it prints for the
// program's results and the commands that push downloads and clear the
// program's queues.
#pragma once

#include <cstdint>
#include <string>

#include "host/companions.h"

namespace zvhost {

// Prints a line per finished download (200000: key, result, status,
// bytes), per download sent back (200001: key) and per answer record of a
// service request (200002: number, status, then the count or the record's
// name and first fields).
void InstallHttpTasksHandler();
// "download KEY URL DEST" (a download task to httptasks), "request
// SERVICENO KEY [PARAM]" (a service request as the account of the given
// class and ZVID, a counter as ref) and "httpclear" (both its queues
// emptied); false for another line.
bool HttpTasksCommand(Companions& companions, const std::string& line, uint16_t serviceClass = 0, uint64_t zvid = 0);

}  // namespace zvhost
