// The server sign-in flag: 1 while the account is signed in at the server.
// The local linker sets it to 1 when a sign-in reply or a sign-up
// confirmation is accepted and to 0 when it asks for a sign-in; the encoder
// clears it when a registration starts. The receive thread takes most
// server packages only while it is 1.
#pragma once

#include <cstdint>

#include "common/export.h"

namespace zv {

int32_t ServerSignInFlag();
void SetServerSignInFlag(int32_t bFlag);

}  // namespace zv

// The same setter for the host stand-in, which signs in in place of the
// local linker until the linker is built (and then gives the flag back to
// it).
ZV_EXPORT void ZV_STDCALL VekorSetServerSignInFlag(int32_t bFlag);
