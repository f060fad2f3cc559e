// The host's presence commands: the two presence-cast documents of the
// account opened, values of the own account and of contacts set through
// the core's presence exports, the documents saved and the values printed.
//
//   presence open | presence save | presence show
//   note WHO TEXT...                  (WHO: "own" or CLASS:NUMBER)
//   minispace WHO APPTYPE WALLBIDX WALLCOLOR SHOWID PG1MODE..PG6MODE
//   userdoc WHO RANKONLINE EXPERTONLINE RANKSHARE EXPERTSHARE
//
// and the own items of the presence exchange, each with a time of its own
// (one second after the last one at least), its kind's update time and its
// change flag, and what the exchange stored for a contact:
//
//   minipage PAGE NUMBER [layout LAYOUT mode MODE] TITLE...
//   recommurl URL TITLE...
//   shortcut recomm|recent KIND URL NAME...   (KIND 0 to 3)
//   announce CLASS:NUMBER       the own update times to the contact (111700)
//   prsnitems CLASS:NUMBER      the contact's stored pages, addresses and shortcuts
#pragma once

#include <cstdint>
#include <string>

#include "platform/module.h"

namespace zvhost {

// False for a line it does not know or cannot do; why then says what was
// wrong and what it takes, when it can. Each value set also gets the
// current time as its update time; an own one is marked changed, so that
// the keep-alive watch's regular announce tells it.
bool PresenceCommand(plat::ModuleHandle core, const std::string& word, const std::string& args, bool& known,
                     std::string& why);

// Who "own" (-1) or CLASS:NUMBER (the index in the core's contact list)
// names; false for one that is not a contact.
bool PresenceOwner(plat::ModuleHandle core, const std::string& text, int32_t& index);

// Window message 2281 of the core: a contact's presence item of a kind was
// stored. Prints "2281 presence kind K from CLASS:NUMBER" and the item as
// the contact exports read it back.
void ShowPrsnUpdated(plat::ModuleHandle core, uintptr_t contact, intptr_t kind);

// Makes the account folder's two presence documents from the install's
// templates when they are missing; false when one cannot be made.
bool MakePresenceDocuments(const std::string& accountFolder, const std::string& installFolder);

}  // namespace zvhost
