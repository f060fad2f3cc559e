// What zvhost's sign-in does in place of the local linker until that
// exists in the core: the presence VCOs of the signed-in account and of
// each contact. Remove with the stand-in sign-in.
#pragma once

#include "platform/module.h"

namespace zvhost {

// The own-presence VCOs and those of every contact; false when the core
// could not make them.
bool MakePresenceVcosAtSignIn(plat::ModuleHandle core);

}  // namespace zvhost
