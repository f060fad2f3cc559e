// The rows of a share-view tab by layer number (0 view, 1 base, 2 result),
// as the share-view and message-node exports reach them. A row destroyed in
// the base or result layer leaves the view first, so the view never holds a
// destroyed row.
#pragma once

#include <cstdint>

class TZvShareMsgNode;
class TZvTabVessel;
struct TZvTabLayerRows;
struct ShareMsgRecord;

namespace zv {

constexpr int kTabLayerView = 0;
constexpr int kTabLayerBase = 1;
constexpr int kTabLayerResult = 2;

// The first tab of that number; null when there is none.
TZvTabVessel* FindTab(int32_t tabNo);
// Tells FindTab that a tab was made or destroyed.
void TabsChanged();
// The same, when all three of its layers were made.
TZvTabVessel* FindUsableTab(int32_t tabNo);
// The number of rows of a layer; -1 for a layer other than 0 to 2.
int TabRowCount(const TZvTabVessel* tab, int64_t layer);
// The row at index, with the top and height its page gave it; null
// outside the layer.
TZvShareMsgNode* TabRow(const TZvTabVessel* tab, int64_t layer, int index);
// The nodes and recast flags of the base or result layer, as a page load
// reads them; null for another layer.
TZvTabLayerRows* TabLayerRows(TZvTabVessel* tab, int64_t layer);
// To be called after a row handed out by TabRow was written to: its
// recast type may have changed.
void TabRowChanged(TZvTabVessel* tab, int64_t layer, int index);
// Appends a node to a layer, which owns it from then on (the base and
// result layers under its sender nickname); false, and the node destroyed,
// for another layer.
bool AddTabRow(TZvTabVessel* tab, int64_t layer, TZvShareMsgNode* node);
// Destroys and removes the row at index (a borrowed view row is only
// removed); false outside the layer.
bool DeleteTabRow(TZvTabVessel* tab, int64_t layer, int index);
// Empties a layer the same way.
void ClearTabRows(TZvTabVessel* tab, int64_t layer);

// A new node equal to the record: made from its body kind, time and the
// texts at 208 and 632, then given every field of the record. Null when it
// cannot be made.
TZvShareMsgNode* NewShareMsgNode(const ShareMsgRecord* record);

}  // namespace zv
