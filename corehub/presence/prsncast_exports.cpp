/*
 * Creates, drives and frees the two presence-cast stores through exported calls, one set for the
 * account's own document and one for the contacts'. Each export hands its Family to a shared
 * helper, which looks the store up in the account's storage holder on every call. A caller goes
 * through New, Initial, LoadFile and LoadXML before it saves, and ends with Free. With no holder
 * or an empty slot the steps report false instead of failing.
 */
#include "corehub/presence/prsncast_exports.h"

#include <cstring>
#include <string>

#include "common/records.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/presence/prsncast.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/storage.h"
#include "corehub/storage/docchunks.h"

namespace {

struct Family {
  EZvActStorageSlot slot;
  const char* file;
  const char* chunk;
};
constexpr Family kOwn{kActSlotActPrsnCast, zv::kOwnPrsnFile, "g_pActPresenceXML"};
constexpr Family kLinks{kActSlotLinkPrsnCast, zv::kLinkPrsnFile, "g_pPresenceCastXML"};

TZvStoreSlot* Slot(const Family& f) { return g_pZvActStorage ? &g_pZvActStorage->aSlots[f.slot] : nullptr; }
// The cast holds because New puts an IZvPresenceCast into these two slots; nothing else may be
// stored there.
IZvPresenceCast* Store(const Family& f) {
  TZvStoreSlot* s = Slot(f);
  return s ? static_cast<IZvPresenceCast*>(s->pStore) : nullptr;
}

// Checks the folder and the document before it touches the slot, so a failed call leaves the
// earlier store in place. The folder and file name are joined as they are: the folder must end
// with its separator.
bool New(const Family& f) {
  TZvStoreSlot* s = Slot(f);
  if (!s) return false;
  auto master = std::make_unique<ActMasterRecord>();
  std::memset(master.get(), 0, sizeof(ActMasterRecord));
  IActEnv_GetActMaster(master.get());
  std::string folder(master->szAccountFolder, strnlen(master->szAccountFolder, sizeof master->szAccountFolder));
  plat::XmlDocument* doc = zv::ShareChunkDocument(f.chunk);
  if (folder.empty() || !doc) return false;
  // A store left in the slot would be lost.
  delete s->pStore;
  s->pStore = new IZvPresenceCast(folder + f.file, doc);
  s->bDirty = 0;
  return true;
}

// A failure that escapes a reader or writer (a number that does not
// convert) reports false.
template <typename Op>
bool Run(const Family& f, Op op) {
  IZvPresenceCast* store = Store(f);
  if (!store) return false;
  try {
    return op(*store);
  } catch (...) {
    return false;
  }
}

void Free(const Family& f) {
  if (TZvStoreSlot* s = Slot(f)) {
    delete s->pStore;
    s->pStore = nullptr;
    s->bDirty = 0;
  }
}

// Only the low byte counts: 0x100 gives 0 and 2 gives 1. The result is the same when there is no
// slot to mark.
int32_t SetDirty(const Family& f, int32_t flag, bool store) {
  int32_t dirty = (flag & 0xFF) != 0 ? 1 : 0;
  TZvStoreSlot* s = Slot(f);
  if (!s) return dirty;
  s->bDirty = dirty;
  if (store && s->pStore) s->pStore->bDirty = dirty;
  return dirty;
}

}  // namespace

bool IActPrsn_New() { return New(kOwn); }
bool IActPrsn_GetValid() { return Store(kOwn) && Store(kOwn)->bInitialised; }
bool IActPrsn_Initial() { return Run(kOwn, [](IZvPresenceCast& s) { return s.Initial(); }); }
bool IActPrsn_LoadFile() { return Run(kOwn, [](IZvPresenceCast& s) { return s.LoadFile(); }); }
bool IActPrsn_LoadXML() { return Run(kOwn, [](IZvPresenceCast& s) { return s.LoadXML(); }); }
bool IActPrsn_RebuildXML() { return Run(kOwn, [](IZvPresenceCast& s) { return s.RebuildXML(); }); }
int32_t IActPrsn_SetDirty(int32_t flag) { return SetDirty(kOwn, flag, true); }
bool IActPrsn_GetDirty() { return Slot(kOwn) && Slot(kOwn)->bDirty; }
bool IActPrsn_Update2DiskCache() {
  bool saved = Run(kOwn, [](IZvPresenceCast& s) { return s.UpdateActPrsnContainer(); });
  // Slot() cannot be null here, as Run reports true only after it found a store in that slot. A
  // failed save leaves the flag set.
  if (saved) Slot(kOwn)->bDirty = 0;
  return saved;
}
void IActPrsn_Free() { Free(kOwn); }

bool IPrsnCast_New() { return New(kLinks); }
bool IPrsnCast_GetValid() { return Store(kLinks) && Store(kLinks)->bInitialised; }
bool IPrsnCast_Initial() { return Run(kLinks, [](IZvPresenceCast& s) { return s.Initial(); }); }
bool IPrsnCast_LoadFile() { return Run(kLinks, [](IZvPresenceCast& s) { return s.LoadFile(); }); }
bool IPrsnCast_LoadXML() { return Run(kLinks, [](IZvPresenceCast& s) { return s.LoadXML(); }); }
bool IPrsnCast_RebuildXML() { return Run(kLinks, [](IZvPresenceCast& s) { return s.RebuildXML(); }); }
int32_t IPrsnCast_SetDirty(int32_t flag) { return SetDirty(kLinks, flag, false); }
bool IPrsnCast_Update2DiskCache() {
  return Run(kLinks, [](IZvPresenceCast& s) { return s.UpdatePrsnCastContainer(); });
}
void IPrsnCast_Free() { Free(kLinks); }
