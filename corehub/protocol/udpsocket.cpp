#include "corehub/protocol/udpsocket.h"

// The life cycle, where it is built, defines the socket with the core's
// other globals.
#if !__has_include("corehub/runtime/lifecycle.h")
plat::UdpSocket g_VekorUdpSocket;
int32_t g_bVekorUdpSocketOpened = 0;
#endif
