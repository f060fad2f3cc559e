// Exports of the ISysHistory_ family over the system history store held in
// the system store holder.
#pragma once

#include <cstdint>

#include "common/export.h"

// Sets the holder's dirty flag to 1 when the low byte of flag is not 0,
// else to 0, and returns it; false, changing nothing, without a store.
// Writing does not consult the flag.
ZV_EXPORT bool ZV_STDCALL ISysHistory_SetDirty(int32_t flag);
// Writes the system environment's lists and UI state into the document and
// saves it; false without a store, when the store reports false, or when
// anything inside fails.
ZV_EXPORT bool ZV_STDCALL ISysHistory_Update2DiskCache();
