// The core's life: VekorBigBang builds every global object once,
// VekorStartupThreads opens the UDP socket and starts the threads,
// VekorSimulatedThreadDispatch runs one dispatch pass each time the ticker
// asks, and VekorCool stops the threads and frees everything. The host
// calls all four on its main thread.
//
// The pass steps and threads of the protocol engine are reached through
// hooks that the core's wiring (wiring.cpp) fills; a hook left empty is a
// step that does not exist yet.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/export.h"
#include "platform/module.h"
#include "platform/thread.h"
#include "platform/udp.h"

// The one core lock: held by the dispatch pass and by each step of the two
// UDP threads, always taken with TryEnter. Null outside the core's life.
extern plat::CriticalSection* g_pVekorCriticalSection;

// The SQLite agent, loaded from the program folder; null when not loaded.
extern plat::ModuleHandle g_hSqliteModule;

// The three threads; null until started and after VekorCool.
extern plat::Thread* g_pUdpReceiveThread;
extern plat::Thread* g_pUdpSendThread;
extern plat::Thread* g_pSimulatedMultiThreads;

// Variables of the core shared by address through share chunks.
extern int32_t g_bSystemExitTag;                // 0 at start
extern uint16_t g_ui16DoingLoginServiceClass;   // service class of the sign-in under way; 1 at start
extern uint64_t g_ui64DoingLoginZVID;           // its account number; 0 at start
extern int32_t g_bLoginLinkServer;              // the sign-in goes through the link server; 1 at start

// Number of share chunks registered by VekorBigBang.
constexpr int c_nVekorShareChunkCount = 22;
struct TVekorShareChunkRow {
  const char* pszName;
  int32_t nType;
  int32_t nSize;
  void* pAddress;  // null for the pointer chunks, which start empty
};
// The chunks in the order they are registered.
extern const TVekorShareChunkRow g_aVekorShareChunks[c_nVekorShareChunkCount];

ZV_EXPORT int32_t ZV_STDCALL VekorBigBang();
ZV_EXPORT bool ZV_STDCALL VekorStartupThreads();
ZV_EXPORT void ZV_STDCALL VekorSimulatedThreadDispatch(int32_t bWatch);
ZV_EXPORT void ZV_STDCALL VekorCool();

namespace zv {

// The five steps of the dispatch pass, in the order of their failure
// counters.
enum class PassStep {
  KeepAliveWatch,      // VekorWatchTimeOut4KeepAlive, when the watch flag is set
  RedoWatch,           // VekorWatchTimeOut4Redo, when the watch flag is set
  MsgDispatch,         // VekorMsgDispatch, in both sweeps
  UdpReceiveDispatch,  // VekorUdpReceiveDispatch, in both sweeps
  UdpSendDispatch,     // VekorUdpSendDispatch, in both sweeps
};
constexpr int c_nPassStepCount = 5;

// The three sleep values the pass asks after its sweeps.
enum class PassSleep {
  UdpRecvDispatch,  // VekorGetSleepMillisec4UdpRecvDispatch
  MsgDispatch,      // VekorGetSleepMillisec4VekorMsgDispatch
  UdpSendDispatch,  // VekorGetSleepMillisec4UdpSendDispatch
};

using PassStepFn = void (*)();
using PassSleepFn = int32_t (*)();
// Makes a thread, not started; null when it cannot be made. The core
// starts it, and at its end asks it to terminate, waits for it and deletes
// it.
using ThreadFactory = plat::Thread* (*)();

// Installs the function of a step; returns the one installed before. Null
// is the default: the message dispatch for its own step, none for the
// others (the step is skipped).
PassStepFn SetPassStep(PassStep step, PassStepFn fn);
// Installs a sleep getter; returns the previous one. Null is the default:
// the message dispatch's own getter for its value, and a value of 150 for
// a step that does not exist.
PassSleepFn SetPassSleep(PassSleep which, PassSleepFn fn);
enum class UdpThread { Receive, Send };
// Installs the maker of the receive or the send thread (null: no such
// thread is started); returns the previous one.
ThreadFactory SetUdpThreadFactory(UdpThread which, ThreadFactory fn);
// Empties the eviction lists of the server and peer duplicate tables and
// sets their numbers; VekorBigBang calls it while it resets the globals.
// Returns the previous one.
using ResetFn = void (*)();
ResetFn SetDuplicateTablesReset(ResetFn reset);

// Tells whether the protocol's queues still hold work after a pass (the
// pass then wakes the ticker); returns the previous one. Null: none.
using WorkLeftFn = bool (*)();
WorkLeftFn SetPassWorkLeft(WorkLeftFn fn);

// Failures caught so far in a step of the pass (never reset).
int32_t PassStepFailures(PassStep step);

// True between a VekorBigBang that returned 1 and VekorCool.
bool CoreBuilt();

}  // namespace zv
