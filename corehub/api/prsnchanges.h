// The presence side of the keep-alive watch: which own presence kinds have
// changed since the last run, told to each reachable contact.
#pragma once

#include <cstdint>

namespace zv {

// Posts one 111700 to the own-presence VCO of every kind whose change flag
// is set (recently visited shortcuts only while they are shared), so that
// the contact asks for every item newer than its copy. Returns how many
// were posted, or -1 when a block was missing (the rest are skipped).
int32_t SendPrsnChanges(uint16_t srvCls, uint64_t zvid);
// Whether any of those kinds has changed.
bool PrsnChangesPending();
// Clears the change flags of those kinds, after the watch's run.
void ClearPrsnChanges();

// Whether recently visited shortcuts go to contacts (the system's sharing
// setting sysshare_addorvisit_scgame).
bool RecentShortcutsShared();

}  // namespace zv
