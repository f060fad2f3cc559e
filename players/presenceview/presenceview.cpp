/*
 * Owns one card and one image library for the whole process and forwards the exported calls to the
 * card. Initial must come first: until then the fill answers 0 and show and hide do nothing.
 */
#include "players/presenceview/presenceview.h"

#include "common/imagelib/imagelib.h"
#include "platform/gui/windows.h"
#include "players/presenceview/miniportalbubble.h"

namespace {

TFormMiniPortalBubble* g_card = nullptr;
TFormImageLibLite* g_images = nullptr;

}  // namespace

TFormMiniPortalBubble* PresenceCard() { return g_card; }

// May be called again: what exists is kept. If the images fail the card stays, and the next call
// retries the images alone.
bool IPrsnPlayer_Initial() {
  if (!g_card) {
    auto* card = new TFormMiniPortalBubble;
    if (!card->Handle()) {
      delete card;
      return false;
    }
    // Or-ed in so that the styles the form already has survive.
    card->SetExStyle(card->ExStyle() | plat::WS_EX_TOOLWINDOW);
    g_card = card;
  }
  if (!g_images) {
    auto* images = new TFormImageLibLite;
    if (!images->Handle()) {
      delete images;
      return false;
    }
    g_images = images;
  }
  return true;
}

// The pointers are nulled so that a second call is harmless and Initial can build both anew.
void IPrsnPlayer_Uninitial() {
  delete g_card;
  g_card = nullptr;
  delete g_images;
  g_images = nullptr;
}

int32_t IPrsnPlayer_MiniPortalBubbleInitial(int32_t contact, int32_t page, const int32_t* anchor) {
  return g_card ? g_card->Fill(contact, page, anchor) : 0;
}

void IPrsnPlayer_MiniPortalBubbleShow(int32_t x, int32_t y, HostBubbleTimer* timer) {
  if (g_card) g_card->ShowCard(x, y, timer);
}

void IPrsnPlayer_MiniPortalPrsnBubbleHide() {
  if (g_card) g_card->Hide();
}

// Expanded once per kind in the header's list; NotePrsn, for one, yields an empty
// IPrsnPlayer_NotePrsnBubbleShow and IPrsnPlayer_NotePrsnBubbleHide.
#define ZV_PRSN_IDLE_BODY(Kind)                                                 \
  void IPrsnPlayer_##Kind##BubbleShow(int32_t, int32_t, HostBubbleTimer*) {} \
  void IPrsnPlayer_##Kind##BubbleHide() {}
ZV_PRSN_IDLE_KINDS(ZV_PRSN_IDLE_BODY)
void IPrsnPlayer_UrlHintPrsnBubbleInitial(int32_t, int32_t) {}
// Takes one argument where the others take two, so the Initial functions are written out, not made
// by the macro.
void IPrsnPlayer_RecentPrsnListBubbleInitial(int32_t) {}
void IPrsnPlayer_PrsnMsgDetailBubbleInitial(int32_t, int32_t) {}
void IPrsnPlayer_NotePrsnBubbleInitial(int32_t, int32_t) {}
void IPrsnPlayer_WallPrsnBubbleInitial(int32_t, int32_t) {}
void IPrsnPlayer_RecommPrsnBubbleInitial(int32_t, int32_t) {}
void IPrsnPlayer_RecentActPrsnBubbleInitial(int32_t, int32_t) {}
void IPrsnPlayer_OpenFriendsPrsnBubbleInitial(int32_t, int32_t) {}
