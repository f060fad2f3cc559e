/*
 * Defines the client's single UDP socket and its open flag, initially 0.
 */
#include "corehub/protocol/udpsocket.h"

plat::UdpSocket g_VekorUdpSocket;
int32_t g_bVekorUdpSocketOpened = 0;
