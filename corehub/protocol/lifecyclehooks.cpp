// Puts the engine's threads and pass steps into the life cycle: the receive
// and send threads it starts after binding the socket, the receive and send
// dispatch it runs in both sweeps of a pass with their sleep values, the
// resend watch it runs on the ticks with the watch flag, and the reset of
// the duplicate tables' eviction lists at start-up.
#include <new>

#include "corehub/protocol/redowatch.h"
#include "corehub/protocol/udpdispatch.h"
#include "corehub/protocol/udptables.h"
#include "corehub/protocol/udpthreads.h"
#include "corehub/runtime/lifecycle.h"

namespace {

plat::Thread* MakeReceiveThread() { return new (std::nothrow) CUdpReceiveThread(g_pVekorCriticalSection); }
plat::Thread* MakeSendThread() { return new (std::nothrow) CUdpSendThread(g_pVekorCriticalSection); }

struct TEngineHooks {
  TEngineHooks() {
    zv::SetUdpThreadFactory(zv::UdpThread::Receive, &MakeReceiveThread);
    zv::SetUdpThreadFactory(zv::UdpThread::Send, &MakeSendThread);
    zv::SetPassStep(zv::PassStep::UdpReceiveDispatch, &VekorUdpReceiveDispatch);
    zv::SetPassStep(zv::PassStep::UdpSendDispatch, &VekorUdpSendDispatch);
    zv::SetPassStep(zv::PassStep::RedoWatch, &VekorWatchTimeOut4Redo);
    zv::SetPassSleep(zv::PassSleep::UdpRecvDispatch, &VekorGetSleepMillisec4UdpRecvDispatch);
    zv::SetPassSleep(zv::PassSleep::UdpSendDispatch, &VekorGetSleepMillisec4UdpSendDispatch);
    zv::SetDuplicateTablesReset(&VekorResetDupEvictLists);
  }
} s_engineHooks;

}  // namespace
