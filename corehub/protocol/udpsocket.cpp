#include "corehub/protocol/udpsocket.h"

plat::UdpSocket g_UdpSocket;
int32_t g_bUdpSocketOpened = 0;
