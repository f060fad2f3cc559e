// The client's one UDP socket. The life cycle opens it (non-blocking),
// binds it to the client port and sets the open flag before it starts the
// two UDP threads, and closes it after they have stopped; only those threads
// send and receive on it, each under the core lock.
#pragma once

// The socket and its open flag are defined with the life cycle's globals.
#include "corehub/runtime/lifecycle.h"
