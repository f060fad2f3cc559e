/*
 * Manages the tabs of the shared-message view and pages their rows. Rows are collected in a tab's
 * base or result layer, and loading a page shows up to 50 of them in the represent layer. The
 * exports find a tab by its number in the account environment's list, so it has to be created
 * before rows are added or pages loaded.
 */
#include "corehub/api/sharview_exports.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/fixedtext.h"
#include "corehub/api/tablayers.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"

namespace {

constexpr int kPageRows = 50;

// Tab, record and layer are checked before the node is allocated, so a refusal leaves nothing to
// free.
bool AddRow(int32_t tabNo, int layer, const ShareMsgRecord* r) {
  TZvTabVessel* tab = zv::FindTab(tabNo);
  if (!tab || !r || zv::TabRowCount(tab, layer) < 0) return false;
  auto* node = new (std::nothrow) TZvShareMsgNode(r->nBodyKind, zv::GetText(r->szName), r->nListKind, r->tmMsgDtTm);
  if (!node) return false;
  // Fills the node from the record before it joins the layer, so the layer does not receive a
  // half-filled row.
  ShareMsgRecord2Node(r, node);
  return zv::AddTabRow(tab, layer, node);
}

int32_t PageCount(int32_t tabNo, int layer) {
  int rows = zv::TabRowCount(zv::FindTab(tabNo), layer);
  // Rounds up: 50 rows make 1 page and 51 make 2. A negative count, like an empty layer, gives 0.
  return rows > 0 ? (rows + kPageRows - 1) / kPageRows : 0;
}

// Rows (page-1)*50 to (page-1)*50+49 of the layer, stacked from 0 down; a
// page outside the layer leaves the view as it was.
bool LoadPage(int32_t tabNo, int layer, int32_t page) {
  TZvTabVessel* tab = zv::FindTab(tabNo);
  int rows = zv::TabRowCount(tab, layer);
  // The tab is followed without a null test of its own, so this relies on TabRowCount giving a
  // negative count for a missing tab, and the row check must stay first.
  if (rows < 0 || !tab->m_pView || page < 1) return false;
  // Widened before multiplying, since a large page number times 50 would overflow 32 bits.
  int64_t first = (static_cast<int64_t>(page) - 1) * kPageRows;
  if (first >= rows) return false;
  // The last page may be short: with 120 rows, page 3 starts at row 100 and takes 20.
  const int n = static_cast<int>(std::min<int64_t>(kPageRows, rows - first));
  tab->m_pView->LoadPage(*zv::TabLayerRows(tab, layer), static_cast<size_t>(first), n,
                         layer == zv::kTabLayerBase ? TZvTabView::From::Base : TZvTabView::From::Result);
  return true;
}

}  // namespace

bool IActMsgShareView_CreateTab(int32_t tab) {
  TZvTabVesselList* tabs = g_pZvActEnvConfig ? g_pZvActEnvConfig->pTabVesselList : nullptr;
  if (!tabs) return false;
  auto* vessel = new (std::nothrow) TZvTabVessel(tab);
  if (!vessel) return false;
  // The vessel is not in the list yet, so it must be deleted here.
  if (!vessel->bValid) {
    delete vessel;
    return false;
  }
  // The key is the number as decimal text, the same text DestroyTab searches for.
  tabs->AddObject(std::to_string(tab), vessel);
  zv::TabsChanged();
  return true;
}

void IActMsgShareView_DestroyTab(int32_t tab) {
  TZvTabVesselList* tabs = g_pZvActEnvConfig ? g_pZvActEnvConfig->pTabVesselList : nullptr;
  if (!tabs) return;
  tabs->Delete(tabs->IndexOf(std::to_string(tab)));
  zv::TabsChanged();
}

bool IActMsgShareView_AddMsgRow2LayerBase(int32_t tab, const ShareMsgRecord* row) {
  return AddRow(tab, zv::kTabLayerBase, row);
}

bool IActMsgShareView_AddMsgRow2LayerResult(int32_t tab, const ShareMsgRecord* row) {
  return AddRow(tab, zv::kTabLayerResult, row);
}

void IActMsgShareView_ClearLayerBase(int32_t tab) { zv::ClearTabRows(zv::FindTab(tab), zv::kTabLayerBase); }

void IActMsgShareView_ClearLayerResult(int32_t tab) { zv::ClearTabRows(zv::FindTab(tab), zv::kTabLayerResult); }

void IActMsgShareView_ClearLayerRepresent(int32_t tab) { zv::ClearTabRows(zv::FindTab(tab), zv::kTabLayerView); }

int32_t IActMsgShareView_GetPageCountOfBase(int32_t tab) { return PageCount(tab, zv::kTabLayerBase); }

int32_t IActMsgShareView_GetPageCountOfResult(int32_t tab) { return PageCount(tab, zv::kTabLayerResult); }

// Pages count from 1 up to GetPageCountOfBase; with 120 rows, page 4 returns false.
bool IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(int32_t tab, int32_t page) {
  return LoadPage(tab, zv::kTabLayerBase, page);
}

bool IActMsgShareView_LoadMsgPage2LayerRepresentFromResult(int32_t tab, int32_t page) {
  return LoadPage(tab, zv::kTabLayerResult, page);
}
