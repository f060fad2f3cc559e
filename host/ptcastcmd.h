// The host's portal-cast commands: own portal resources added, casts of the
// six kinds added with every field the documents keep set from an id and
// a text, the six portal-cast documents opened and saved, and the casts
// printed field by field.
//
//   ptres TYPE DIGEST PROVIDER OWNER URL   (TYPE 0-4, DIGEST 32 hex digits)
//   ptcast add CASTTYPE DIGEST ID TEXT...   (CASTTYPE 1, 2, 3, 5, 6, 7)
//   ptcast open | ptcast save | ptcast show
//
// "ptcast show" prints one "cast" line per cast with the fields the
// documents keep and one "head" line with what a load takes from elsewhere
// (the id's digest, the portal's provider key and owner, the presence
// type and subtype) and the film's picture size text.
#pragma once

#include <string>

#include "platform/module.h"

namespace zvhost {

// known is false for a word that is not one of these commands; why says
// what was wrong and what the command takes when it refuses.
bool PortalCastCommand(plat::ModuleHandle core, const std::string& word, const std::string& args, bool& known,
                       std::string& why);

}  // namespace zvhost
