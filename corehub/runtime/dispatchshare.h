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
