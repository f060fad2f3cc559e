/*
 * Holds the sign-in state shared between threads: two atomic values, and four small rings of
 * numbers under one mutex. The Note functions write at a ring's next index and wrap, so a full
 * ring loses its oldest slot; zero marks an empty slot, so zero is neither stored nor matched.
 * Numbers of sign-ins sent over a live session move to the withdrawn ring when they are given up.
 * SignOutReset empties the sent, over-live and live rings, leaves the withdrawn numbers in place,
 * then clears the device, the account and what hangs on them.
 */
#include "corehub/protocol/signinstate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "corehub/api/link_exports.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"

namespace zv {
namespace {
// Written on the main thread, read by the receive thread.
std::atomic<int32_t> g_bServerSignIn{0};
std::atomic<int32_t> g_nPendingSignIn{0};
// Packed on the dispatch thread, answered on the receive thread.
std::mutex g_sentMutex;
std::array<int32_t, 4> g_sentSignIns{};
size_t g_nextSent = 0;
// Packed on the dispatch thread, read by the resend watch.
std::array<int32_t, 4> g_overLive{};
size_t g_nextOverLive = 0;
// Twice the size of g_overLive: withdrawing four numbers at once still leaves the four withdrawn
// before them findable.
std::array<int32_t, 8> g_withdrawn{};
size_t g_nextWithdrawn = 0;
// Taken on the main thread, read where packages are sealed.
struct TLiveSession {
  int32_t nSessionNo;
  uint16_t ui16SrvCls;
  uint64_t ui64ZVID;
};
std::array<TLiveSession, 4> g_liveSessions{};
size_t g_nextLive = 0;
}  // namespace

int32_t ServerSignInFlag() { return g_bServerSignIn.load(std::memory_order_acquire); }
// Any nonzero value is stored as 1. The release store pairs with the acquire load, so a thread
// that reads the 1 also sees what was written before it.
void SetServerSignInFlag(int32_t bFlag) { g_bServerSignIn.store(bFlag ? 1 : 0, std::memory_order_release); }
int32_t PendingSignInSession() { return g_nPendingSignIn.load(std::memory_order_acquire); }
void SetPendingSignInSession(int32_t nSessionNo) { g_nPendingSignIn.store(nSessionNo, std::memory_order_release); }

void NoteSentSignIn(int32_t nFreshNo) {
  if (nFreshNo == 0) return;
  std::lock_guard<std::mutex> g(g_sentMutex);
  g_sentSignIns[g_nextSent] = nFreshNo;
  // With four slots, index 3 is followed by (3 + 1) % 4 = 0, so a fifth number replaces the first.
  g_nextSent = (g_nextSent + 1) % g_sentSignIns.size();
}

bool TakeSentSignIn(int32_t nFreshNo) {
  if (nFreshNo == 0) return false;
  std::lock_guard<std::mutex> g(g_sentMutex);
  for (int32_t& n : g_sentSignIns)
    if (n == nFreshNo) {
      // Emptying the slot makes a second answer with the same number return false. g_nextSent
      // stays put, so the hole is refilled when the ring comes round.
      n = 0;
      return true;
    }
  return false;
}

void ForgetSentSignIns() {
  std::lock_guard<std::mutex> g(g_sentMutex);
  g_sentSignIns.fill(0);
}

void NoteSignInOverLive(int32_t nFreshNo) {
  if (nFreshNo == 0) return;
  std::lock_guard<std::mutex> g(g_sentMutex);
  g_overLive[g_nextOverLive] = nFreshNo;
  g_nextOverLive = (g_nextOverLive + 1) % g_overLive.size();
}

void WithdrawSignInsOverLive() {
  std::lock_guard<std::mutex> g(g_sentMutex);
  for (int32_t& n : g_overLive) {
    if (n == 0) continue;
    g_withdrawn[g_nextWithdrawn] = n;
    g_nextWithdrawn = (g_nextWithdrawn + 1) % g_withdrawn.size();
    // Without this a second withdrawal would enter the number again and push older ones out of
    // g_withdrawn.
    n = 0;
  }
}

bool IsWithdrawnSignIn(int32_t nFreshNo) {
  if (nFreshNo == 0) return false;
  std::lock_guard<std::mutex> g(g_sentMutex);
  return std::find(g_withdrawn.begin(), g_withdrawn.end(), nFreshNo) != g_withdrawn.end();
}

void NoteLiveSession(int32_t nSessionNo, uint16_t ui16SrvCls, uint64_t ui64ZVID) {
  if (nSessionNo == 0) return;
  std::lock_guard<std::mutex> g(g_sentMutex);
  // A session noted again takes no second slot, which would displace another one. All three fields
  // must match, so the same number under another account is a separate entry.
  for (const TLiveSession& l : g_liveSessions)
    if (l.nSessionNo == nSessionNo && l.ui16SrvCls == ui16SrvCls && l.ui64ZVID == ui64ZVID) return;
  g_liveSessions[g_nextLive] = {nSessionNo, ui16SrvCls, ui64ZVID};
  g_nextLive = (g_nextLive + 1) % g_liveSessions.size();
}

bool WasLiveSession(int32_t nSessionNo, uint16_t ui16SrvCls, uint64_t ui64ZVID) {
  if (nSessionNo == 0) return false;
  std::lock_guard<std::mutex> g(g_sentMutex);
  for (const TLiveSession& l : g_liveSessions)
    if (l.nSessionNo == nSessionNo && l.ui16SrvCls == ui16SrvCls && l.ui64ZVID == ui64ZVID) return true;
  return false;
}

void SignOutReset() {
  ForgetSentSignIns();
  WithdrawSignInsOverLive();
  {
    // Locked only now because the two calls above lock this non-recursive mutex themselves;
    // holding it across them would deadlock.
    std::lock_guard<std::mutex> g(g_sentMutex);
    g_liveSessions.fill({});
  }
  if (g_pZvSysEnvConfig && g_pZvSysEnvConfig->pDevice) {
    TZvDevice* d = g_pZvSysEnvConfig->pDevice;
    d->bOnline = 0;
    d->bSignedInAtServer = 0;
    d->nServerState = 0;
  }
  VekorActDestroyWidgetVCOs();
  VekorActDestroyMyPrsnVCOs();
  VekorActDestroyLinkPrsnVCOs();
  if (TZvActEnvConfig* env = g_pZvActEnvConfig) {
    env->bSignedOut = 1;
    env->bSignedIn = 0;
    if (TZvUserDoc* doc = env->pUserDoc) {
      doc->tmSignIn = 0;
      doc->tmLastContact = 0;
      doc->strAccountNoText.clear();
      doc->strAccountFolder.clear();
      // Falls back to the first face in the list, or to null when there is no list or it is empty.
      doc->pActFace = (g_pZvActFaces && g_pZvActFaces->Count() > 0) ? g_pZvActFaces->Objects(0) : nullptr;
    }
  }
  if (g_pZvTrayEvents) g_pZvTrayEvents->Clear();
  ILink_ClearAllLinkGroups();
  ILink_ClearAllLinkActRes();
}

}  // namespace zv
