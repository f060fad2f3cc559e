/*
 * Each exported call looks the store up anew, so a missing holder, or a store of another type,
 * gives false.
 */
#include "corehub/stores/syshistory_exports.h"

#include "corehub/signin/coreglobals.h"
#include "corehub/signin/storage.h"
#include "corehub/stores/syshistory.h"

namespace {

IZvSysHistory* Store() {
  return g_pZvSysStorage ? dynamic_cast<IZvSysHistory*>(g_pZvSysStorage->pSysHistoryStore) : nullptr;
}

}  // namespace

bool ISysHistory_SetDirty(int32_t flag) {
  if (!Store()) return false;
  // Only the low byte counts: 0x100 clears the flag and 0x1FF sets it.
  g_pZvSysStorage->bSysHistoryDirty = (flag & 0xFF) != 0 ? 1 : 0;
  return g_pZvSysStorage->bSysHistoryDirty != 0;
}

bool ISysHistory_Update2DiskCache() {
  IZvSysHistory* store = Store();
  if (!store) return false;
  try {
    return store->Update2DiskCache();
  } catch (...) {
    return false;
  }
}
