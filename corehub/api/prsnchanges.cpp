/*
 * Turns the change flags of the account's own presence kinds into one message per changed kind,
 * each naming the contact the caller gives. A fixed table pairs a class number with the functions
 * that test and clear its flag, and sending, the pending check and clearing all walk it through
 * the same filter. Sending leaves the flags set, so it can run for several contacts before they
 * are cleared.
 */
#include "corehub/api/prsnchanges.h"

#include <cstring>

#include "common/wirecodes.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"

namespace zv {
namespace {

// One table row stands for all six page flags, so a single changed page is enough. f starts at 0,
// so a getter that writes nothing counts as unchanged.
bool MiniPageChanged() {
  for (int32_t page = 0; page < 6; ++page) {
    uint8_t f = 0;
    IActEnv_GetMyDirtyMiniPage(page, &f);
    if (f) return true;
  }
  return false;
}
void ClearMiniPages() {
  for (int32_t page = 0; page < 6; ++page) IActEnv_SetMyDirtyMiniPage(page, 0);
}

template <void (*get)(uint8_t*)>
bool Changed() {
  uint8_t f = 0;
  get(&f);
  return f != 0;
}
template <void (*set)(uint8_t)>
void Clear() {
  set(0);
}

struct ChangeRow {
  uint16_t myClass;
  bool (*changed)();
  void (*clear)();
  bool gated;
};

const ChangeRow kChanges[] = {
    {20, &Changed<&IActEnv_GetMyDirtyNote>, &Clear<&IActEnv_SetMyDirtyNote>, false},
    {24, &MiniPageChanged, &ClearMiniPages, false},
    {22, &Changed<&IActEnv_GetMyDirtyMiniSpaceCfg>, &Clear<&IActEnv_SetMyDirtyMiniSpaceCfg>, false},
    {26, &Changed<&IActEnv_GetMyDirtyUserDoc>, &Clear<&IActEnv_SetMyDirtyUserDoc>, false},
    {34, &Changed<&IActEnv_GetMyDirtyRecommUrl>, &Clear<&IActEnv_SetMyDirtyRecommUrl>, false},
    {42, &Changed<&IActEnv_GetMyDirtyRecommShortcut>, &Clear<&IActEnv_SetMyDirtyRecommShortcut>, false},
    {48, &Changed<&IActEnv_GetMyDirtyRecentVisitShortcut>, &Clear<&IActEnv_SetMyDirtyRecentVisitShortcut>, true},
};

// The sharing setting is read only for a changed kind: it copies the system record.
bool Announced(const ChangeRow& r) { return r.changed() && (!r.gated || RecentShortcutsShared()); }

}  // namespace

bool RecentShortcutsShared() {
  SysChunkRecord sys{};
  ISysEnv_GetChunk(&sys);
  return sys.anShareSwitches[10] != 0;  // sysshare_addorvisit_scgame
}

int32_t SendPrsnChanges(uint16_t srvCls, uint64_t zvid) {
  uint16_t ownCls = 0;
  uint64_t ownId = 0;
  CurrentUserIdentity(ownCls, ownId);
  int32_t posted = 0;
  for (const ChangeRow& r : kChanges) {
    if (!Announced(r)) continue;
    auto* block = static_cast<uint8_t*>(VekorAllocMem(1));
    // Messages posted for earlier rows stay posted; -1 replaces their count.
    if (!block) return -1;
    std::memcpy(block + 12, &srvCls, 2);
    std::memcpy(block + 20, &zvid, 8);
    VekorPostMessage2(c_ui16SrvMyPresence, r.myClass, ownCls, ownId, zvsrvno::SendC2C_PrsnUpdated_DateTime_FromLocVco,
                      block, 4, 1);
    ++posted;
  }
  return posted;
}

bool PrsnChangesPending() {
  for (const ChangeRow& r : kChanges)
    if (Announced(r)) return true;
  return false;
}

// A gated kind that is not shared at this moment keeps its flag, so its change can still be
// announced once sharing is on.
void ClearPrsnChanges() {
  for (const ChangeRow& r : kChanges)
    if (Announced(r)) r.clear();
}

}  // namespace zv
