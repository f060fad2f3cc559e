// The message dispatch: one step of the dispatch pass that hands queued
// messages to their VCOs, and its adaptive sleep value.
#pragma once

#include <cstdint>

#include "common/export.h"

// Walks services 0, 1, 4 and 9 and their VCOs in list order and delivers
// each VCO's messages oldest first, also those posted during this call to
// the VCO itself or to VCOs not yet reached. Main thread, core lock held.
void VekorMsgDispatch();

// True while a message waits for a VCO of a dispatched service.
bool VekorMsgWaiting();

// Milliseconds the dispatch would like to sleep: 0 after a call that
// handled something, growing while the queues stay empty; 120 at load.
ZV_EXPORT int32_t ZV_STDCALL VekorGetSleepMillisec4VekorMsgDispatch();

// Sets the sleep value (the library starts with 120).
void VekorSetSleepMillisec4VekorMsgDispatch(int32_t ms);
