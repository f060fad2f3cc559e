// libshortcutview.so: a shortcut the user or a contact keeps, in a bubble
// beside the host's shortcut lists: the video bubble for ShortcutDocKind 1
// (a video document over a mini portal frame, captured, handed back to the
// host after 350 ms untouched) and the game bubble for kind 2.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/records.h"
#include "players/shared/bubbleform.h"

// hostWnd: the window that gets message 2437; anchor: left, top, right,
// bottom in screen coordinates.
ZV_EXPORT bool ZV_STDCALL IShortcutDoc_Initial();
ZV_EXPORT void ZV_STDCALL IShortcutDoc_Uninitial();
ZV_EXPORT void ZV_STDCALL IShortcutDoc_BubbleInitial(const uint32_t* hostWnd, const ShortcutDocRecord* record,
                                                     const int32_t* anchor);
ZV_EXPORT void ZV_STDCALL IShortcutDoc_BubbleShow(int32_t kind, int32_t x, int32_t y, HostBubbleTimer* timer);
ZV_EXPORT void ZV_STDCALL IShortcutDoc_BubbleLocate(int32_t kind, int32_t x, int32_t y);
ZV_EXPORT void ZV_STDCALL IShortcutDoc_BubbleGetSize(int32_t kind, int32_t* left, int32_t* top, int32_t* width,
                                                     int32_t* height);
ZV_EXPORT void ZV_STDCALL IShortcutDoc_BubbleHideAll();
