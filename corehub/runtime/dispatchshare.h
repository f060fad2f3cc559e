// The two values that the dispatch pass shares with the ticker, without a
// lock: the ticker sets the busy flag before it asks for a pass and waits
// while it is set; the pass clears it and leaves the next interval.
#pragma once

#include <atomic>
#include <cstdint>

// The pass-busy flag: 1 from the ticker's request until the pass has run.
extern std::atomic<uint8_t> g_bPassBusy;
// The ticker interval in milliseconds: 150 when the ticker is made,
// afterwards written by every pass.
extern std::atomic<int32_t> g_nTickerInterval;

// The shortest time between two requests of the ticker after a full pass.
constexpr int32_t c_nTickerFloorMs = 5;

// The floors a request stands for: 1, or more when the ticker made it late
// by whole floors (a machine that kept the host's threads from a CPU). The
// pass runs its two sweeps once for each, so that a late pass takes what
// the passes the rhythm lost would have taken, and never more. Set by the
// ticker before it asks; the pass takes it and leaves 1.
extern std::atomic<int32_t> g_nPassFloors;
// The most floors one request stands for; later than that, the time is lost.
constexpr int32_t c_nPassFloorsMax = 4;

// Passes run to their end; 0 until the first (no dispatch pass drives the
// core, as in a test of one step).
extern std::atomic<uint32_t> g_ui32PassesDone;
// A received chat's block handed to the host's main form (window message
// 2236): the host returns it once it has shown the chat and kept its row.
// Then the hook runs, on the thread that returned it (the host's main
// thread), before the block is free again.
// The ticket names the chat a block of type 7 carries (the handed hook
// gives it).
void ZvChatHandedToMainForm(const void* pBlock, uint16_t ui16Type);
using ZvChatHandedHook = uint64_t (*)(const void* pBlock);
using ZvChatShownHook = void (*)(uint64_t ui64Ticket);
void ZvSetChatShownHook(ZvChatHandedHook pfHanded, ZvChatShownHook pfShown);
// The chats the host returned so far.
extern std::atomic<uint64_t> g_ui64ChatsShown;

namespace zv {

// Work for a pass arrived: a message posted into an empty queue, a
// datagram put into the receive ring, or work a pass left behind. The
// ticker's wait then ends without its random extra, though not before the
// floor after its last request.
void WakeTicker();
// The pass took what was waiting: called by the pass under the core lock,
// before it wakes the ticker again for what it left.
void ClearTickerWake();
bool TickerWoken();

}  // namespace zv
