// libclipdock.so: the receiving end of web clips in the host's process.
// The host calls InitWebDigestDock once, on a thread that keeps a message
// loop; clips arrive there as callbacks with GBK texts and byte lengths.
// Kinds: 1 the page's HTML, 2 its digest, 3 the selected text.
#pragma once

#include <cstdint>

#include "common/export.h"

typedef void(ZV_STDCALL* WebDigestDockCallback)(int32_t kind, const char* url, int32_t urlLength, const char* title,
                                                int32_t titleLength, const char* body, int32_t bodyLength);

// 1 when the receiver is registered; 0 otherwise and for every later call.
ZV_EXPORT int32_t ZV_STDCALL InitWebDigestDock(WebDigestDockCallback callback);
