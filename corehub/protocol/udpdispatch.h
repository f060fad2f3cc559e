// The two steps of the dispatch pass that join the socket threads with the
// rest of the core. The receive step takes one received package: duplicate
// filter, acknowledgement, session rules, decoder. The send step takes one
// hello-queue node: encoder, or encapsulation of a ready entry, into the
// send ring. Main thread, core lock held; each keeps an adaptive interval
// for the pass's choice of the next ticker delay.
#pragma once

#include <cstdint>

#include "common/export.h"

void VekorUdpReceiveDispatch();
void VekorUdpSendDispatch();

ZV_EXPORT int32_t ZV_STDCALL VekorGetSleepMillisec4UdpRecvDispatch();
ZV_EXPORT int32_t ZV_STDCALL VekorGetSleepMillisec4UdpSendDispatch();

// True while received packages or hello-queue nodes wait for the steps.
bool ZvUdpWorkWaiting();

// The send step holds a chat back while it would overtake an earlier one
// to its contact (chatkeys.h) and sends it once it may go. When the core's
// tables go, the held ones are forgotten: their blocks go with the pools.
void ZvForgetHeldChats();

// Sets both intervals (0 at load); for tests.
void VekorSetSleepMillisec4UdpDispatch(int32_t recvMs, int32_t sendMs);
