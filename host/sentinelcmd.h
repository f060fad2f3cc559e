// zvhost's side of the watchdog: the line it prints for the state the
// watchdog sends back and the commands that store, ask for and clear it.
#pragma once

#include <string>

#include "host/companions.h"

namespace zvhost {

// Prints "sentinel state A B" (the values at +16 and +20) per slot.
void InstallSentinelHandler();
// "alienstate set A B" (the state with A at +16 and B at +20, as one slot),
// "alienstate get" and "alienstate clear"; false for another line.
bool SentinelCommand(Companions& companions, const std::string& line);

}  // namespace zvhost
