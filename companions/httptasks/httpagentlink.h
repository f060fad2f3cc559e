// The HTTP agent of the task program: loaded from the program folder only,
// its five entry points found by name, started; and the end of the
// missions in an order that never waits out a transfer.
#pragma once

namespace httptasks {

// Loads "httpagent.dll" from the program folder into g_agent and calls
// InitHttpDownLoad(3, 30, program folder + "doruvezoroz.log") and InitUrl
// with the setting sns_web_base_url. False after the box (and the log line)
// that says why; the caller ends the program.
bool LoadHttpAgent();
// Asks both workers to end, stops the agent (a transfer under way ends
// within a second), waits for the workers, frees them and the locks, then
// unloads the agent.
void ShutDownMissions();

}  // namespace httptasks
