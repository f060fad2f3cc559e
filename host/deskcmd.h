// zvhost's drive of its companions' headless desktops: "desk PROGRAM shot"
// asks the program for a picture of its desktop (SIGUSR1 through the
// process descriptor the host holds; the program writes it under
// ZV_PICTURES), "desk PROGRAM click X Y | type TEXT | key NAME" gives it
// input through its desktop input socket.
#pragma once

#include <string>

#include "host/companions.h"

namespace zvhost {

// The desk commands; false for another line. TEXT is UTF-8.
bool DeskCommand(Companions& companions, const std::string& line);

}  // namespace zvhost
