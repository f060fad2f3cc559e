/*
 * Reaches the rows of a tab by layer number and keeps three holders of the same nodes consistent:
 * the owning list of the base or result layer, its mirror of nodes and recast flags, and the view,
 * which can borrow those nodes. Adding, deleting and clearing update the mirror along with the
 * list, and TabLayerRows rebuilds a mirror whose count differs from the list's. The view forgets a
 * node before the list destroys it. FindTab remembers the last tab per thread, which relies on
 * TabsChanged being called when tabs are made or destroyed.
 */
#include "corehub/api/tablayers.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>

#include "common/sharemsg.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"

namespace zv {

namespace {

// The view gives null here just as an unknown number or a null tab does, so one null test in a
// caller refuses all three.
TZvShareMsgList* OwningLayer(const TZvTabVessel* tab, int64_t layer) {
  if (!tab) return nullptr;
  if (layer == kTabLayerBase) return tab->m_pBase;
  if (layer == kTabLayerResult) return tab->m_pResult;
  return nullptr;
}

// Any number but base becomes Result, so the layer must be checked beforehand, as ClearTabRows
// does through OwningLayer.
TZvTabView::From ViewSource(int64_t layer) {
  return layer == kTabLayerBase ? TZvTabView::From::Base : TZvTabView::From::Result;
}

TZvTabLayerRows* MirrorOf(TZvTabVessel* tab, int64_t layer) {
  if (!tab) return nullptr;
  if (layer == kTabLayerBase) return &tab->m_baseRows;
  if (layer == kTabLayerResult) return &tab->m_resultRows;
  return nullptr;
}

// Counts alone are compared, not the nodes. With 4 rows in the list and 3 in the mirror, the
// mirror is stale, and changes to it are skipped until it is rebuilt or cleared.
bool InStep(const TZvTabLayerRows& rows, const TZvShareMsgList& list) {
  return rows.nodes.size() == static_cast<size_t>(list.Count());
}

}  // namespace

namespace {

// The tab found last, so that the pages of one tab find it once: it holds
// while no tab was made or destroyed since and the list still has it there.
std::atomic<uint64_t> g_tabsChanged{0};
struct FoundTab {
  const TZvTabVesselList* tabs = nullptr;
  uint64_t changed = 0;
  int32_t tabNo = 0;
  int index = -1;
  TZvTabVessel* tab = nullptr;
};
thread_local FoundTab t_found;

}  // namespace

void TabsChanged() { g_tabsChanged.fetch_add(1, std::memory_order_relaxed); }

TZvTabVessel* FindTab(int32_t tabNo) {
  TZvTabVesselList* tabs = g_pZvActEnvConfig ? g_pZvActEnvConfig->pTabVesselList : nullptr;
  if (!tabs) return nullptr;
  FoundTab& f = t_found;
  const uint64_t changed = g_tabsChanged.load(std::memory_order_relaxed);
  // A number that was not found leaves f.tab null, so it is searched again on the next call.
  if (f.tabs == tabs && f.changed == changed && f.tabNo == tabNo && f.tab && tabs->Objects(f.index) == f.tab)
    return f.tab;
  int index = tabs->IndexOf(std::to_string(tabNo));
  // The counter stored is the one read before the search, so a change during the search makes the
  // next call search again.
  f = {tabs, changed, tabNo, index, tabs->Objects(index)};
  return f.tab;
}

TZvTabVessel* FindUsableTab(int32_t tabNo) {
  TZvTabVessel* tab = FindTab(tabNo);
  return tab && tab->bValid && tab->m_pView && tab->m_pBase && tab->m_pResult ? tab : nullptr;
}

// An empty layer gives 0, which callers can tell from the -1 of a missing one.
int TabRowCount(const TZvTabVessel* tab, int64_t layer) {
  if (!tab) return -1;
  if (layer == kTabLayerView) return tab->m_pView ? tab->m_pView->Count() : -1;
  TZvShareMsgList* list = OwningLayer(tab, layer);
  return list ? list->Count() : -1;
}

TZvShareMsgNode* TabRow(const TZvTabVessel* tab, int64_t layer, int index) {
  if (!tab) return nullptr;
  if (layer == kTabLayerView) return tab->m_pView ? tab->m_pView->Objects(index) : nullptr;
  TZvShareMsgList* list = OwningLayer(tab, layer);
  if (!list) return nullptr;
  // A node read through its layer shows the top and height of its page.
  if (tab->m_pView) tab->m_pView->Flush();
  return list->Objects(index);
}

TZvTabLayerRows* TabLayerRows(TZvTabVessel* tab, int64_t layer) {
  TZvShareMsgList* list = OwningLayer(tab, layer);
  TZvTabLayerRows* rows = MirrorOf(tab, layer);
  if (!list || !rows) return nullptr;
  if (!InStep(*rows, *list)) {
    // Filled by hand rather than through AddTabRow: read the nodes once.
    const auto n = static_cast<size_t>(list->Count());
    rows->nodes.resize(n);
    rows->recast.resize(n);
    for (size_t i = 0; i < n; ++i) {
      rows->nodes[i] = list->Objects(static_cast<int>(i));
      rows->recast[i] = rows->nodes[i]->nRecastType != 0;
    }
    // The version rises when the set of nodes changes; TabRowChanged alters a flag without raising
    // it.
    ++rows->version;
  }
  return rows;
}

void TabRowChanged(TZvTabVessel* tab, int64_t layer, int index) {
  if (!tab) return;
  TZvShareMsgNode* node = nullptr;
  if (layer == kTabLayerView) {
    if (!tab->m_pView || !(node = tab->m_pView->Objects(index))) return;
    const TZvTabView::From from = tab->m_pView->FromOf(index);
    // A row the view owns itself has no mirror to correct.
    if (from == TZvTabView::From::View) return;
    layer = from == TZvTabView::From::Base ? kTabLayerBase : kTabLayerResult;
    TZvShareMsgList* list = OwningLayer(tab, layer);
    TZvTabLayerRows* rows = MirrorOf(tab, layer);
    if (!list || !InStep(*rows, *list)) return;
    // The index counts view rows, not rows of the owning layer, so the node is looked up by its
    // address: view row 0 may be row 7 of the base.
    auto at = std::find(rows->nodes.begin(), rows->nodes.end(), node);
    if (at != rows->nodes.end()) rows->recast[static_cast<size_t>(at - rows->nodes.begin())] = node->nRecastType != 0;
    return;
  }
  TZvShareMsgList* list = OwningLayer(tab, layer);
  TZvTabLayerRows* rows = MirrorOf(tab, layer);
  if (!list || !InStep(*rows, *list) || !(node = list->Objects(index))) return;
  rows->recast[static_cast<size_t>(index)] = node->nRecastType != 0;
}

bool AddTabRow(TZvTabVessel* tab, int64_t layer, TZvShareMsgNode* node) {
  if (!node) return false;
  if (layer == kTabLayerView && tab && tab->m_pView) return tab->m_pView->AddOwned(node);
  TZvShareMsgList* list = OwningLayer(tab, layer);
  if (!list) {
    delete node;
    return false;
  }
  TZvTabLayerRows* rows = MirrorOf(tab, layer);
  // Must be taken before the list grows: 3 against 3 is in step, but after AddObject it would read
  // 3 against 4. A stale mirror is left for TabLayerRows to rebuild.
  const bool inStep = InStep(*rows, *list);
  list->AddObject(node->strName, node);
  if (inStep) {
    rows->nodes.push_back(node);
    rows->recast.push_back(node->nRecastType != 0);
    ++rows->version;
  }
  return true;
}

bool DeleteTabRow(TZvTabVessel* tab, int64_t layer, int index) {
  if (layer == kTabLayerView) return tab && tab->m_pView && tab->m_pView->Delete(index);
  TZvShareMsgList* list = OwningLayer(tab, layer);
  TZvShareMsgNode* node = list ? list->Objects(index) : nullptr;
  // Also covers a null tab, for which OwningLayer gave no list, so tab can be used below.
  if (!node) return false;
  if (tab->m_pView) {
    tab->m_pView->Flush();
    tab->m_pView->Forget(node);
  }
  TZvTabLayerRows* rows = MirrorOf(tab, layer);
  // Checked and erased while the list still holds the row; after the delete the counts would
  // differ by one.
  if (InStep(*rows, *list)) {
    rows->nodes.erase(rows->nodes.begin() + index);
    rows->recast.erase(rows->recast.begin() + index);
    ++rows->version;
  }
  return list->Delete(index);
}

void ClearTabRows(TZvTabVessel* tab, int64_t layer) {
  if (layer == kTabLayerView) {
    if (tab && tab->m_pView) tab->m_pView->Clear();
    return;
  }
  TZvShareMsgList* list = OwningLayer(tab, layer);
  if (!list) return;
  if (tab->m_pView) tab->m_pView->ForgetAll(ViewSource(layer));
  TZvTabLayerRows* rows = MirrorOf(tab, layer);
  // No InStep test is needed: an empty mirror matches the emptied list, even if it was stale
  // before.
  rows->nodes.clear();
  rows->recast.clear();
  ++rows->version;
  list->Clear();
}

TZvShareMsgNode* NewShareMsgNode(const ShareMsgRecord* r) {
  if (!r) return nullptr;
  // The record gives every member the body defaults would set.
  auto* node = new (std::nothrow) TZvShareMsgNode();
  if (node) ShareMsgRecord2Node(r, node);
  return node;
}

}  // namespace zv
