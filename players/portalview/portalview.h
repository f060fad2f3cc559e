// libportalview.so: a followed portal in a bubble beside the host's portal
// list, named by its index in the core's portal list: a microblog owner, a
// film or video channel, a group-buy site or an RSS feed. Captured bubbles
// with the menu shadow.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "players/shared/bubbleform.h"

// anchor: left, top, right, bottom in screen coordinates.
ZV_EXPORT bool ZV_STDCALL IPortalDoc_Initial();
ZV_EXPORT void ZV_STDCALL IPortalDoc_Uninitial();
ZV_EXPORT void ZV_STDCALL IPortalDoc_BubbleInitial(int32_t index, const int32_t* anchor);
ZV_EXPORT void ZV_STDCALL IPortalDoc_BubbleShow(int32_t index, HostBubbleTimer* timer);
ZV_EXPORT void ZV_STDCALL IPortalDoc_BubbleLocate(int32_t index, int32_t x, int32_t y);
ZV_EXPORT void ZV_STDCALL IPortalDoc_BubbleGetSize(int32_t index, int32_t* left, int32_t* top, int32_t* width,
                                                   int32_t* height);
ZV_EXPORT void ZV_STDCALL IPortalDoc_BubbleHideAll();
