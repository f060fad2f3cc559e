/*
 * Routes calls that name a portal by its index in the core's list to bubbles that portals of the
 * same type share. The index gives a portal type, the type gives a family kind, and the kind finds
 * the window, so filling for a second portal of that type replaces what the first one showed. An
 * index that gives no kind ends in a null bubble or an early return.
 */
#include "players/portalview/portalview.h"

#include "common/records.h"
#include "corehub/api/ptres_exports.h"
#include "players/portalview/portalbubbles.h"
#include "players/shared/bubblekit.h"

namespace {

BubbleFamily& Family() {
  // Made on first use, freed when the library goes.
  static BubbleFamily family = [] {
    BubbleFamily f;
    f.Add(kPortalMicroBlog, [] { return new TFormPortalDocBubble4MicroBlog; });
    f.Add(kPortalMovie, [] { return new TFormPortalDocBubble4Movie; });
    f.Add(kPortalGroupBuy, [] { return new TFormPortalDocBubble4GroupBuy; });
    f.Add(kPortalRss, [] { return new TFormPortalDocBubble4RSS; });
    return f;
  }();
  return family;
}

// The family's kind of a portal type; -1 outside 0-4.
int KindOf(int32_t type) {
  if (type < kPortalMicroBlog || type > kPortalRss) return -1;
  return type == kPortalVideo ? kPortalMovie : type;
}

TFormPortalDocBubble* OfIndex(int32_t index) { return PortalBubble(IPtResEnv_GetPortalType(index)); }

}  // namespace

TFormPortalDocBubble* PortalBubble(int32_t portalType) {
  int kind = KindOf(portalType);
  return kind < 0 ? nullptr : static_cast<TFormPortalDocBubble*>(Family().Find(kind));
}

bool IPortalDoc_Initial() { return Family().Initial(); }

void IPortalDoc_Uninitial() { Family().Uninitial(); }

void IPortalDoc_BubbleInitial(int32_t index, const int32_t* anchor) {
  // The type first: the core answers -1 for an index outside its list, and
  // then nothing is read.
  TFormPortalDocBubble* bubble = OfIndex(index);
  if (!bubble) return;
  PortalDocRecord record{};
  IPtResEnv_GetChunk(index, &record);
  // The type was looked up before the record was copied, so the two are compared again. Types 1
  // and 2 pass for each other, since both lead to the movie bubble.
  if (PortalBubble(record.PortalType) != bubble) return;
  plat::Rect a{0, 0, 0, 0};
  if (anchor) a = {anchor[0], anchor[1], anchor[2], anchor[3]};
  bubble->Fill(record, a);
}

void IPortalDoc_BubbleShow(int32_t index, HostBubbleTimer* timer) { ShowMenuBubble(OfIndex(index), timer); }

void IPortalDoc_BubbleLocate(int32_t index, int32_t x, int32_t y) { LocateMenuBubble(OfIndex(index), x, y); }

void IPortalDoc_BubbleGetSize(int32_t index, int32_t* left, int32_t* top, int32_t* width, int32_t* height) {
  int kind = KindOf(IPtResEnv_GetPortalType(index));
  // Without a kind the four outputs keep what the caller put there.
  if (kind >= 0) Family().GetSize(kind, left, top, width, height);
}

void IPortalDoc_BubbleHideAll() { Family().HideAll(); }
