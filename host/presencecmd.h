// The host's presence commands: the two presence-cast documents of the
// account opened, values of the own account and of contacts set through
// the core's presence exports, the documents saved and the values printed.
//
//   presence open | presence save | presence show
//   note WHO TEXT...                  (WHO: "own" or CLASS:NUMBER)
//   minispace WHO APPTYPE WALLBIDX WALLCOLOR SHOWID PG1MODE..PG6MODE
//   userdoc WHO RANKONLINE EXPERTONLINE RANKSHARE EXPERTSHARE
#pragma once

#include <string>

#include "platform/module.h"

namespace zvhost {

// False for a line it does not know or cannot do. Each value set also
// gets the current time as its update time.
bool PresenceCommand(plat::ModuleHandle core, const std::string& word, const std::string& args, bool& known);

// Makes the account folder's two presence documents from the install's
// templates when they are missing; false when one cannot be made.
bool MakePresenceDocuments(const std::string& accountFolder, const std::string& installFolder);

}  // namespace zvhost
