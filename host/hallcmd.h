// zvhost's side of the hall: a line per slot the hall sends (its code and
// the contact's ids; a chat message's text, a window's state), a line per
// data-waiting message, and the commands that send the hall the host's
// codes in its slot layout and its link messages.
#pragma once

#include <cstdint>
#include <string>

#include "host/companions.h"
#include "host/driver.h"

namespace zvhost {

// "socialhall slot CODE CLASS:ZVID ..." for a slot of the hall (or one of
// the host's it sends back): a chat's text, a window's state.
void SayHallSlot(const uint8_t* slot);
// "companion socialhall slot CODE [CLASS:ZVID [NICKNAME [HEX]]]": the
// contact's ids and nickname in the header, the payload at its offset (my
// profile, 100002, without ids carries the account's: the hall learns its
// own identity from it; a contact of the core's comes with its face and
// status); "companion socialhall online|offline|closeall". False for
// another line.
bool SocialHallCommand(Companions& companions, const std::string& line, const Core* core = nullptr,
                       uint16_t serviceClass = 0, uint64_t zvid = 0);

}  // namespace zvhost
