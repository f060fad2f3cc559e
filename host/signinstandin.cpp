/*
 * Has the core make the presence VCOs of the own account first, then those of each contact in its
 * list by index. All four exports are looked up before the first call, and the first failure ends
 * the run without undoing what was made.
 */
#include "host/signinstandin.h"

#include <cstdint>

#include "common/records.h"

namespace zvhost {

bool MakePresenceVcosAtSignIn(plat::ModuleHandle m) {
  auto own = reinterpret_cast<bool (*)()>(plat::FindEntry(m, "VekorActInitialMyPrsnVCOs"));
  auto link = reinterpret_cast<bool (*)(uint16_t, uint64_t)>(plat::FindEntry(m, "VekorAddLinkPrsnVCOs"));
  auto count = reinterpret_cast<int32_t (*)()>(plat::FindEntry(m, "ILink_GetLinkActResCount"));
  auto chunk = reinterpret_cast<bool (*)(int32_t, LinkChunkRecord*)>(plat::FindEntry(m, "ILink_GetChunk"));
  if (!own || !link || !count || !chunk || !own()) return false;
  for (int32_t i = 0; i < count(); ++i) {
    LinkChunkRecord c{};
    if (!chunk(i, &c) || !link(c.ServiceClass, c.ZVID)) return false;
  }
  return true;
}

}  // namespace zvhost
