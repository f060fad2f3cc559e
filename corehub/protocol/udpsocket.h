// The client's one UDP socket. The life cycle opens it (non-blocking),
// binds it to the client port and sets the open flag before it starts the
// two UDP threads, and closes it after they have stopped; only those threads
// send and receive on it, each under the core lock.
#pragma once

#include <cstdint>

#include "platform/udp.h"

// The socket, and 1 once it is open (the life cycle closes it only then).
extern plat::UdpSocket g_VekorUdpSocket;
extern int32_t g_bVekorUdpSocketOpened;
