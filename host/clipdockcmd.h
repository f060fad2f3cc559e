// The host's web-clip dock: "clipdock" loads the dock library from the
// program folder and calls InitWebDigestDock on the main thread, whose
// loop then takes the clips; each callback is shown as one line:
//   clip KIND URLBYTES TITLEBYTES BODYBYTES url "..." title "..." body "..."
// (texts in UTF-8, the body's first bytes only, line ends as \n).
#pragma once

#include <string>

namespace zvhost {

// Loads the dock and calls InitWebDigestDock the first time; later calls
// tell that first result again. quietWhenAbsent: nothing is said when the
// program folder has no dock.
void StartClipDock(bool quietWhenAbsent);
// Unloads the dock (its receiver goes with it), told; nothing when none.
void StopClipDock();
// True when the line was the dock's command (done or told why not).
bool ClipDockCommand(const std::string& line);

}  // namespace zvhost
