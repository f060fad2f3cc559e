// zvhost's side of the hall: a line per slot the hall sends (its code and
// the contact's ids; a chat message's text, a window's state), a line per
// data-waiting message, and the commands that send the hall the host's
// codes in its slot layout and its link messages.
#pragma once

#include <string>

#include "host/companions.h"

namespace zvhost {

// "socialhall slot CODE CLASS:ZVID ..." per slot and "socialhall data
// waiting" per data-waiting message of the hall.
void InstallSocialHallHandler();
// "companion socialhall slot CODE [CLASS:ZVID [NICKNAME [HEX]]]": the
// contact's ids and nickname in the header, the payload at its offset;
// "companion socialhall online|offline|closeall". False for another line.
bool SocialHallCommand(Companions& companions, const std::string& line);

}  // namespace zvhost
