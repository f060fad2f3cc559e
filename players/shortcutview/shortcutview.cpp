/*
 * Exported calls reach two bubbles through one family that pairs each kind with a maker. The
 * bubbles exist between Initial and Uninitial; outside that span the lookups give null, which the
 * functions here test before use. BubbleInitial puts a record into the bubble of its kind; after
 * that the video bubble is shown with the host's timer, or either bubble is placed by
 * BubbleLocate.
 */
#include "players/shortcutview/shortcutview.h"

#include "players/shortcutview/shortcutbubbles.h"

namespace {

BubbleFamily& Family() {
  // Made on first use, freed when the library goes.
  static BubbleFamily family = [] {
    BubbleFamily f;
    f.Add(kShortcutGame, [] { return new TFormShortcutDocBubble4Game; });
    f.Add(kShortcutVideo, [] { return new TFormShortcutSimpleBubble4Video; });
    return f;
  }();
  return family;
}

}  // namespace

TFormShortcutDocBubble4Game* ShortcutGameBubble() {
  // The cast holds because Family registers a TFormShortcutDocBubble4Game under this kind; change
  // both together.
  return static_cast<TFormShortcutDocBubble4Game*>(Family().Find(kShortcutGame));
}
TFormShortcutSimpleBubble4Video* ShortcutVideoBubble() {
  return static_cast<TFormShortcutSimpleBubble4Video*>(Family().Find(kShortcutVideo));
}

bool IShortcutDoc_Initial() { return Family().Initial(); }

void IShortcutDoc_Uninitial() { Family().Uninitial(); }

void IShortcutDoc_BubbleInitial(const uint32_t* hostWnd, const ShortcutDocRecord* record, const int32_t* anchor) {
  if (!record) return;
  const int32_t kind = record->DocKind;
  if (kind == kShortcutGame) {
    if (auto* game = ShortcutGameBubble()) game->Fill(*record);
  } else if (kind == kShortcutVideo) {
    auto* video = ShortcutVideoBubble();
    if (!video) return;
    plat::Rect a{0, 0, 0, 0};
    if (anchor) a = {anchor[0], anchor[1], anchor[2], anchor[3]};
    // A null window pointer becomes 0 and a null anchor an empty rectangle at the origin.
    video->Fill(hostWnd ? *hostWnd : 0, *record, a);
  }
}

void IShortcutDoc_BubbleShow(int32_t kind, int32_t x, int32_t y, HostBubbleTimer* timer) {
  if (kind != kShortcutVideo) return;
  auto* video = ShortcutVideoBubble();
  if (!video) return;
  video->m_pHostTimer = timer;
  video->ShowWithShadow(x, y);
}

void IShortcutDoc_BubbleLocate(int32_t kind, int32_t x, int32_t y) {
  TBubbleForm* f = kind == kShortcutVideo || kind == kShortcutGame ? Family().Find(kind) : nullptr;
  // Any other kind, or a bubble not made, still moves the shadow to the point.
  if (f)
    f->LocateWithShadow(x, y);
  else
    TBubbleForm::LocateShadowOnly(x, y);
}

void IShortcutDoc_BubbleGetSize(int32_t kind, int32_t* left, int32_t* top, int32_t* width, int32_t* height) {
  Family().GetSize(kind, left, top, width, height);
}

void IShortcutDoc_BubbleHideAll() {
  if (auto* game = ShortcutGameBubble()) game->Hide();
  if (auto* video = ShortcutVideoBubble()) video->Hide();
}
