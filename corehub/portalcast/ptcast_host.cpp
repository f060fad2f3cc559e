/*
 * Opens and saves the portal-cast store held in one slot of the account's storage holder, the slot
 * being picked by the cast type. An open replaces the slot's store and then runs its load steps in
 * order; a save works on whatever store the slot already holds. Exceptions thrown by the load or
 * save steps come back as false.
 */
#include "corehub/portalcast/ptcast_host.h"

#include <cstring>
#include <memory>
#include <string>

#include "common/records.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/ptcast_exports.h"
#include "corehub/portalcast/ptcast.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/storage/docchunks.h"

namespace {

TZvStoreSlot* Slot(const TZvPtCastKind* kind) {
  return kind && g_pZvActStorage ? &g_pZvActStorage->aSlots[kind->eSlot] : nullptr;
}

}  // namespace

bool VekorHostOpenPortalCast(uint32_t castType) {
  const TZvPtCastKind* kind = ZvFindPtCastKind(castType);
  TZvStoreSlot* slot = Slot(kind);
  if (!slot) return false;
  auto master = std::make_unique<ActMasterRecord>();
  std::memset(master.get(), 0, sizeof(ActMasterRecord));
  IActEnv_GetActMaster(master.get());
  std::string folder(master->szAccountFolder, strnlen(master->szAccountFolder, sizeof master->szAccountFolder));
  plat::XmlDocument* doc = zv::ShareChunkDocument(kind->pChunk);
  // Checked before the slot is touched, so an empty folder name or an absent document leaves the
  // previous store in place.
  if (folder.empty() || !doc) return false;
  delete slot->pStore;
  slot->pStore = zv::NewPortalCastStore(castType, folder, doc);
  slot->bDirty = 0;
  auto* store = static_cast<IZvPtCastStore*>(slot->pStore);
  try {
    if (!store->Initial() || !store->bInitialised || !store->LoadFile()) return false;
    // Emptied only once the file has loaded: a failure in an earlier step leaves the cast list as
    // it was.
    IPtResEnv_ClearPortalCast(castType);
    return store->LoadXML();
  } catch (...) {
    return false;
  }
}

bool VekorHostSavePortalCast(uint32_t castType) {
  TZvStoreSlot* slot = Slot(ZvFindPtCastKind(castType));
  if (!slot || !slot->pStore) return false;
  try {
    return zv::PortalCastUpdate2DiskCache(slot->pStore);
  } catch (...) {
    return false;
  }
}
