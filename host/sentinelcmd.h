// zvhost's side of the watchdog: the line it prints for the state the
// watchdog sends back and the commands that store, ask for and clear it.
#pragma once

#include <functional>
#include <string>

#include "common/alienstate.h"
#include "host/companions.h"

namespace zvhost {

// Prints "sentinel state A B" (the values at +16 and +20) per slot, then
// hands the state to onState when one is given.
void InstallSentinelHandler(std::function<void(const TAlienState&)> onState = {});
// One state slot written to the linked watchdog (which keeps it on 2379,
// posted with it); false when it is not linked.
bool WriteSentinelState(Companions& companions, const TAlienState& state);
// "alienstate set A B" (the state with A at +16 and B at +20, as one slot),
// "alienstate get" and "alienstate clear"; false for another line.
bool SentinelCommand(Companions& companions, const std::string& line);

}  // namespace zvhost
