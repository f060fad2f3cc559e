// libmediaview.so: a media message about a film in a bubble beside the
// host's message lists: a home frame (cover, cast, director, type, region,
// release date, two skinned buttons) and an introduction frame folded out
// on demand. Simple hover, the menu shadow.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/sharemsg.h"
#include "players/shared/bubbleform.h"

ZV_EXPORT bool ZV_STDCALL IMediaPlayer_Initial();
ZV_EXPORT void ZV_STDCALL IMediaPlayer_Uninitial();
ZV_EXPORT void ZV_STDCALL IMediaPlayer_BubbleInitial(const ShareMsgRecord* record);
ZV_EXPORT void ZV_STDCALL IMediaPlayer_BubbleShow(int32_t kind, HostBubbleTimer* timer);
ZV_EXPORT void ZV_STDCALL IMediaPlayer_BubbleLocate(int32_t kind, int32_t x, int32_t y);
ZV_EXPORT void ZV_STDCALL IMediaPlayer_BubbleGetSize(int32_t kind, int32_t* left, int32_t* top, int32_t* width,
                                                     int32_t* height);
ZV_EXPORT void ZV_STDCALL IMediaPlayer_BubbleHideAll();
