/*
 * Gives the host a flat set of calls over one shared family of bubbles, in which the film bubble
 * is kept under its message kind. The host fills the bubble from a record, then places, shows and
 * measures it by kind. Calls in between Initial and Uninitial find the bubble.
 */
#include "players/mediaview/mediaview.h"

#include "players/mediaview/moviebubble.h"
#include "players/shared/bubblekit.h"

namespace {

BubbleFamily& Family() {
  // Made on first use, freed when the library goes.
  static BubbleFamily family = [] {
    BubbleFamily f;
    f.Add(kMediaMovie, [] { return new TFormMsgPlayer4Movie; });
    return f;
  }();
  return family;
}

}  // namespace

TFormMsgPlayer4Movie* MovieBubble() { return static_cast<TFormMsgPlayer4Movie*>(Family().Find(kMediaMovie)); }

bool IMediaPlayer_Initial() { return Family().Initial(); }

void IMediaPlayer_Uninitial() { Family().Uninitial(); }

void IMediaPlayer_BubbleInitial(const ShareMsgRecord* record) {
  // The null test comes first because the kind is read through the pointer. Another kind leaves
  // the last film in place.
  if (!record || record->nBodyKind != kMediaMovie) return;
  if (TFormMsgPlayer4Movie* movie = MovieBubble()) movie->Fill(*record);
}

void IMediaPlayer_BubbleShow(int32_t kind, HostBubbleTimer* timer) { ShowMenuBubble(Family().Find(kind), timer); }

void IMediaPlayer_BubbleLocate(int32_t kind, int32_t x, int32_t y) { LocateMenuBubble(Family().Find(kind), x, y); }

void IMediaPlayer_BubbleGetSize(int32_t kind, int32_t* left, int32_t* top, int32_t* width, int32_t* height) {
  Family().GetSize(kind, left, top, width, height);
}

void IMediaPlayer_BubbleHideAll() { Family().HideAll(); }
