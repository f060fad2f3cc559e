// libpresenceview.so: the presence card, with an Initial, Show and Hide
// export for each of nine bubble kinds of which only the mini portal one
// (the card) does anything. The host calls Initial once after loading,
// then for each card MiniPortalBubbleInitial and MiniPortalBubbleShow,
// MiniPortalPrsnBubbleHide to take it away, and Uninitial before unloading.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "players/shared/bubbleform.h"

// Makes the card (tool-window style) and the image library; false when
// either cannot be made.
ZV_EXPORT bool ZV_STDCALL IPrsnPlayer_Initial();
ZV_EXPORT void ZV_STDCALL IPrsnPlayer_Uninitial();
// contact: an index into the core's contact list, negative for the user;
// page: the mini page tab 0-5; anchor: screen left, top, right, bottom.
// 1 when filled, 0 when the card is not ready.
ZV_EXPORT int32_t ZV_STDCALL IPrsnPlayer_MiniPortalBubbleInitial(int32_t contact, int32_t page, const int32_t* anchor);
ZV_EXPORT void ZV_STDCALL IPrsnPlayer_MiniPortalBubbleShow(int32_t x, int32_t y, HostBubbleTimer* timer);
ZV_EXPORT void ZV_STDCALL IPrsnPlayer_MiniPortalPrsnBubbleHide();

// The other eight kinds keep their shapes and do nothing.
#define ZV_PRSN_IDLE_KIND(Kind)                                                                  \
  ZV_EXPORT void ZV_STDCALL IPrsnPlayer_##Kind##BubbleShow(int32_t x, int32_t y, HostBubbleTimer* timer); \
  ZV_EXPORT void ZV_STDCALL IPrsnPlayer_##Kind##BubbleHide();
#define ZV_PRSN_IDLE_KINDS(X) \
  X(UrlHintPrsn) X(RecentPrsnList) X(PrsnMsgDetail) X(NotePrsn) X(WallPrsn) X(RecommPrsn) X(RecentActPrsn) X(OpenFriendsPrsn)
ZV_PRSN_IDLE_KINDS(ZV_PRSN_IDLE_KIND)
ZV_EXPORT void ZV_STDCALL IPrsnPlayer_UrlHintPrsnBubbleInitial(int32_t, int32_t);
ZV_EXPORT void ZV_STDCALL IPrsnPlayer_RecentPrsnListBubbleInitial(int32_t);
ZV_EXPORT void ZV_STDCALL IPrsnPlayer_PrsnMsgDetailBubbleInitial(int32_t, int32_t);
ZV_EXPORT void ZV_STDCALL IPrsnPlayer_NotePrsnBubbleInitial(int32_t, int32_t);
ZV_EXPORT void ZV_STDCALL IPrsnPlayer_WallPrsnBubbleInitial(int32_t, int32_t);
ZV_EXPORT void ZV_STDCALL IPrsnPlayer_RecommPrsnBubbleInitial(int32_t, int32_t);
ZV_EXPORT void ZV_STDCALL IPrsnPlayer_RecentActPrsnBubbleInitial(int32_t, int32_t);
ZV_EXPORT void ZV_STDCALL IPrsnPlayer_OpenFriendsPrsnBubbleInitial(int32_t, int32_t);

class TFormMiniPortalBubble;
// The card of the library, null outside Initial .. Uninitial.
TFormMiniPortalBubble* PresenceCard();
