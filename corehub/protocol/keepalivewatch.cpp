/*
 * Works out once per run, from time stamps and counters in the device, user document and contact
 * records, what is overdue, and posts a message block for it. The server comes first: its silence
 * ends the run before a contact is looked at. Watch then takes the contacts in list order, those
 * without a road through LAN check, tunnel request and fallback, the others through the upkeep.
 * Progress is kept in the contact record, so the next run continues from there. A block missing
 * for a contact ends the run before the presence change flags are cleared.
 */
#include "corehub/protocol/keepalivewatch.h"

#include <cstring>

#include "common/log.h"
#include "common/wirecodes.h"
#include "corehub/api/prsnchanges.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "platform/clock.h"

namespace {

// Link modes.
constexpr int32_t kNatTest = -1, kLan = 0, kDirect = 1, kRelayPeer = 2, kBothPublic = 3, kServerRelay = 4;
// States of the LAN check and the tunnel request.
constexpr int32_t kNone = 0, kSent = 1, kAnswered = 2;

// The times are seconds and compared with >, so with a run every second the 58 acts at 59. Server
// keep-alives at 59 and 118 s thus go before silence counts at 151, contact keep-alives at 39, 78
// and 117 before 121.
constexpr int32_t kServerSilence = 150;
constexpr int32_t kServerKeepAlive = 58;
constexpr int32_t kServerKeepAliveSoonest = 10;
constexpr int32_t kCheckAgain = 20;
constexpr int32_t kChecksMost = 3;
constexpr int32_t kRelayKeepAliveGap = 10;
constexpr int32_t kRelayKeepAlivesMost = 2;
constexpr int32_t kContactSilence = 120;
constexpr int32_t kContactKeepAlive = 38;
constexpr int32_t kSilencesMost = 2;

constexpr uint16_t kPresenceClasses[] = {20, 24, 22, 26, 34, 42, 48};

// A bare literal, so it joins the string literal written after it into one log line.
#define WATCH "CWatchTimeOut4KeepAliveThread::DoWatch4TimeOut() "

// A zeroed block of the type with the account at data 0 and 8; null after
// the line.
uint8_t* AccountBlock(uint16_t type, uint16_t srvCls, uint64_t zvid, const char* failLine) {
  auto* block = static_cast<uint8_t*>(VekorAllocMem(type));
  if (!block) {
    zv::LogAppend(failLine);
    return nullptr;
  }
  uint8_t* d = block + c_ui32VekorMsgHeadSize;
  // The type's whole data capacity is cleared, so fields a caller leaves unset are posted as 0.
  std::memset(d, 0, c_aui32VekorMsgDataCap[type]);
  std::memcpy(d, &srvCls, 2);
  std::memcpy(d + 8, &zvid, 8);
  return block;
}

// The contact posted to the hello VCO under the service number.
bool ToHello(uint32_t serviceNo, const TZvLinkRes& c, const char* failLine) {
  uint8_t* block = AccountBlock(1, c.ui16SrvCls, c.ui64ZVID, failLine);
  if (!block) return false;
  VekorPostMessage2(0, 1, 0, 0, serviceNo, block, 4, 1);
  return true;
}

// Data 8 holds the peer words here, so the contact's class and ZVID go to 16 and 24 and
// AccountBlock gets zeros.
bool RequestTunnel(const TZvLinkRes& c) {
  uint8_t* block = AccountBlock(1, 0, 0, WATCH "C2S_RequestTunnel_FromLocVco error: pcemsg2 == NULL");
  if (!block) return false;
  uint8_t* d = block + c_ui32VekorMsgHeadSize;
  std::memcpy(d + 4, &c.nPeerValue, 4);
  // The contact's two peer words.
  std::memcpy(d + 8, &c.ui64ServerValue, 8);
  std::memcpy(d + 16, &c.ui16SrvCls, 2);
  std::memcpy(d + 24, &c.ui64ZVID, 8);
  VekorPostMessage2(0, 1, 0, 0, zvsrvno::C2S_RequestTunnel_FromLocVco, block, 32, 1);
  return true;
}

// Stamped only after the post, so a keep-alive that found no block is still due at the next run.
bool KeepAlive(TZvLinkRes& c, int32_t now, const char* failLine) {
  if (!ToHello(zvsrvno::SendC2C_IMPKeepAlive_FromLocVco, c, failLine)) return false;
  c.tmLastKeepAliveSent = now;
  return true;
}

// What became of a contact's steps: the next contact, or the run ends.
enum class Next { Contact, EndRun };

// Lives for one run: time, device openness and pending changes are read once, so the contacts are
// judged by the same values.
class Watch {
 public:
  Watch(int32_t now, bool deviceOpen)
      : m_now(now), m_bDeviceOpen(deviceOpen), m_bPrsnChanged(zv::PrsnChangesPending()) {}

  Next Contact(TZvLinkRes& c) {
    switch (c.nLinkMode) {
      case kLan:
      case kRelayPeer:
      case kBothPublic:
      case kServerRelay:
        return Upkeep(c);
      case kDirect:
        // The answered state stays set, so a direct contact passes through Reached on each run,
        // which writes the same values again.
        if (c.nTunnelState == kAnswered) return Reached(c, &c.bTunnelReached, kDirect);
        return Tunnel(c);
      case kNatTest:
        // The LAN answer is looked at first: with both answered the contact ends in kLan.
        if (c.nLanCheckState == kAnswered) return Reached(c, &c.bLanReached, kLan);
        if (c.nTunnelState == kAnswered) return Reached(c, &c.bTunnelReached, kDirect);
        return LanCheck(c);
      default:
        return Tunnel(c);
    }
  }

 private:
  Next Reached(TZvLinkRes& c, int32_t* done, int32_t mode) {
    *done = 1;
    c.nLinkMode = mode;
    c.bRelayKeepAliveWanted = 0;
    return Upkeep(c);
  }

  // A check sent, or sent again after an unanswered one; false without a
  // block.
  bool Check(int32_t& state, int32_t& count, int32_t& at, int32_t& done, bool (*send)(const TZvLinkRes&),
             const TZvLinkRes& c) {
    // Count and time move only after a successful send, so a missing block uses up no try.
    if (state == kNone) {
      if (!send(c)) return false;
      ++count;
      state = kSent;
      at = m_now;
      return true;
    }
    if (state == kSent) {
      // Only the state is reset; the next run sends. Sent at 0, reset at 21, sent again at 22.
      // After the third send it stays kSent.
      if (count < kChecksMost && Since(at) > kCheckAgain) state = kNone;
    } else {
      done = 1;
    }
    return true;
  }

  // Goes on to the tunnel while the LAN check is still open, so both are tried side by side.
  Next LanCheck(TZvLinkRes& c) {
    if (!Check(c.nLanCheckState, c.nLanChecksSent, c.tmLastLanCheck, c.bLanReached, &SendLanCheck, c))
      return Next::EndRun;
    return Tunnel(c);
  }

  Next Tunnel(TZvLinkRes& c) {
    if (!Check(c.nTunnelState, c.nTunnelRequestsSent, c.tmLastTunnelRequest, c.bTunnelReached, &RequestTunnel, c))
      return Next::EndRun;
    return Fallback(c);
  }

  // Neither a LAN nor a tunnel answer in time: the server relay.
  Next Fallback(TZvLinkRes& c) {
    // Judged by count and time, because Check may have just set the state back to kNone in this
    // run. With sends at 0 and 22 the tunnel has failed at 43, before a third request goes out.
    bool tunnelFailed =
        c.nTunnelState != kAnswered && c.nTunnelRequestsSent >= 2 && Since(c.tmLastTunnelRequest) > kCheckAgain;
    bool lanFailed = c.nLanCheckState != kAnswered && c.nLanChecksSent >= 2 && Since(c.tmLastLanCheck) > kCheckAgain;
    if (tunnelFailed && (c.nLinkMode == kDirect || (c.nLinkMode == kNatTest && lanFailed))) {
      // Posted before the mode changes: without a block the contact keeps its mode and a later run
      // tries again.
      if (!KeepAlive(c, m_now,
                     WATCH "VEKOR_HNDSHK_TYPE_SRV_RELAY: SendC2C_IMPKeepAlive_FromLocVco error: pcemsg2 == NULL"))
        return Next::EndRun;
      bool direct = c.nLinkMode == kDirect;
      c.nLinkMode = kServerRelay;
      c.bRelayKeepAliveWanted = 0;
      return direct ? Upkeep(c) : Next::Contact;
    }
    // These share tmLastKeepAliveSent with the ordinary keep-alives, so one sent shortly before
    // delays them. From a stamp of 0 they go at 0 and 11 s.
    if (c.bRelayKeepAliveWanted && c.nRelayKeepAliveSent < kRelayKeepAlivesMost &&
        Since(c.tmLastKeepAliveSent) > kRelayKeepAliveGap) {
      if (!ToHello(zvsrvno::SendC2C_IMPKeepAliveSrvRelay_FromLocVco, c,
                   WATCH "VEKOR_HNDSHK_TYPE_SRV_RELAY: SendC2C_IMPKeepAliveSrvRelay_FromLocVco error: pcemsg2 == NULL"))
        return Next::EndRun;
      ++c.nRelayKeepAliveSent;
      c.tmLastKeepAliveSent = m_now;
    }
    return Next::Contact;
  }

  Next Upkeep(TZvLinkRes& c) {
    if (!c.bReached) return Probe(c);
    // Comes before the sends, so a contact found silent gets neither keep-alive nor presence in
    // this run.
    if (Since(c.tmLastPacket) > kContactSilence) return Silent(c);
    if (Since(c.tmLastKeepAliveSent) > kContactKeepAlive &&
        !KeepAlive(c, m_now, WATCH "SendC2C_IMPKeepAlive_FromLocVco error: pcemsg2 == NULL"))
      return Next::EndRun;
    if (m_bPrsnChanged && !CWatchTimeOut4KeepAliveThread::SendPrsnChanges(c.ui16SrvCls, c.ui64ZVID))
      return Next::EndRun;
    if (c.bAlive) {
      // bAlive is cleared only after all seven posts, so a round cut short is sent again whole.
      if (!CWatchTimeOut4KeepAliveThread::SendPrsnDateTimes(c.ui16SrvCls, c.ui64ZVID)) return Next::EndRun;
      c.bAlive = 0;
    }
    return Next::Contact;
  }

  // Both sides public: no check opens the road, so the keep-alive itself
  // asks, for as long as the contact's silence would be borne; the first
  // answer makes it reachable. Otherwise neither side would ever start.
  Next Probe(TZvLinkRes& c) {
    // Past 120 s the contact is only left unasked: it does not go to Silent and its flags stay.
    if (c.nLinkMode != kBothPublic || Since(c.tmLastPacket) > kContactSilence ||
        Since(c.tmLastKeepAliveSent) <= kContactKeepAlive)
      return Next::Contact;
    if (!KeepAlive(c, m_now, WATCH "SendC2C_IMPKeepAlive_FromLocVco error: pcemsg2 == NULL")) return Next::EndRun;
    return Next::Contact;
  }

  // Silent too long: tested again from the start by its NAT situation, or
  // given up; either way the contact list hears of it.
  Next Silent(TZvLinkRes& c) {
    // The first and second silence restart the search, the third gives up: with both flags 0 the
    // watch loop skips the contact.
    if (++c.nSilence > kSilencesMost) {
      c.bReached = 0;
      c.bReached2 = 0;
    } else {
      c.bReached = 0;
      c.bReached2 = 1;
      // Starts a new 120 s period; with the old stamp Probe would never ask. The 0 below makes the
      // next keep-alive due at once.
      c.tmLastPacket = m_now;
      c.tmLastKeepAliveSent = 0;
      // Both ends open gives kBothPublic, one gives kDirect, none kNatTest. kDirect runs no LAN
      // check, so this branch leaves the LAN fields alone.
      if (c.bNotBehindNat) {
        c.nLinkMode = m_bDeviceOpen ? kBothPublic : kDirect;
        c.bRelayKeepAliveWanted = c.nLinkMode != kBothPublic;
        if (c.bRelayKeepAliveWanted) c.nRelayKeepAliveSent = 0;
        if (c.nLinkMode == kDirect) {
          c.bTunnelReached = 0;
          c.nTunnelState = kNone;
          c.nTunnelRequestsSent = 0;
        }
      } else {
        c.nLinkMode = m_bDeviceOpen ? kDirect : kNatTest;
        c.bRelayKeepAliveWanted = 1;
        c.nRelayKeepAliveSent = 0;
        c.bLanReached = 0;
        c.nLanCheckState = kNone;
        c.nLanChecksSent = 0;
        c.bTunnelReached = 0;
        c.nTunnelState = kNone;
        c.nTunnelRequestsSent = 0;
        // The relays wait for an answer again; the slot and its relay stay.
        for (TZvLinkRelaySlot& s : c.aRelaySlots) {
          s.nState = 0;
          s.ui32Word1 = 0;
          s.ui16RelaySrvCls = 1;
          s.ui64RelayZVID = 0;
          s.ui32RelayWord1 = 0;
          s.ui32RelayWord2 = 0;
        }
      }
    }
    uint8_t* block =
        AccountBlock(1, c.ui16SrvCls, c.ui64ZVID, WATCH "ZVNoOffline_FromLoc2LklstVco error: pcemsg2 == NULL");
    if (!block) return Next::EndRun;
    VekorPostMessage1(c_ui16SrvWidget, 7, 110501, block, 4, 1);
    return Next::Contact;
  }

  static bool SendLanCheck(const TZvLinkRes& c) {
    return ToHello(zvsrvno::SendC2C_IMPCheck4Local_FromLocVco, c,
                   WATCH "SendC2C_IMPCheck4Local_FromLocVco error: pcemsg2 == NULL");
  }

  // 64 bits keep the subtraction from overflowing; a stamp of 0 yields the whole clock value, past
  // every limit.
  int64_t Since(int32_t t) const { return static_cast<int64_t>(m_now) - t; }

  int32_t m_now;
  bool m_bDeviceOpen;
  bool m_bPrsnChanged;  // any own kind to tell the contacts of
};

// Relay-to entries whose peer went quiet are no longer forwarded to.
void QuietRelaysOff(int32_t now) {
  if (!g_pZvRelay2ActRes) return;
  for (int i = 0; i < g_pZvRelay2ActRes->Count(); ++i) {
    TZvRelay2LinkRes* e = g_pZvRelay2ActRes->Objects(i);
    // Heard 150 s ago the entry stays active, at 151 s it goes off.
    if (e->bActive && now - e->tmLastRelayKeepAlive > zv::c_nRelay2SilentSeconds) e->bActive = 0;
  }
}

}  // namespace

// Addressed to the own account's VCOs, while the block names the contact. Posts made before a
// missing block stand.
bool CWatchTimeOut4KeepAliveThread::SendPrsnDateTimes(uint16_t srvCls, uint64_t zvid) {
  uint16_t ownCls = 0;
  uint64_t ownId = 0;
  zv::CurrentUserIdentity(ownCls, ownId);
  for (uint16_t cls : kPresenceClasses) {
    uint8_t* block = AccountBlock(1, srvCls, zvid,
                                  WATCH "SendC2C_PrsnUpdated_DateTime_FromLocVco error: pcemsg2 == NULL");
    if (!block) return false;
    VekorPostMessage2(c_ui16SrvMyPresence, cls, ownCls, ownId, zvsrvno::SendC2C_PrsnUpdated_DateTime_FromLocVco, block,
                      4, 1);
  }
  return true;
}

bool CWatchTimeOut4KeepAliveThread::SendPrsnChanges(uint16_t srvCls, uint64_t zvid) {
  if (zv::SendPrsnChanges(srvCls, zvid) >= 0) return true;
  zv::LogAppend(WATCH "error: pcemsg2 == NULL");
  return false;
}

void CWatchTimeOut4KeepAliveThread::ClearPrsnChanges() { zv::ClearPrsnChanges(); }

// Posts nothing, only moves the stamp: a keep-alive 30 s old becomes 59 s old, past the limit of
// 58.
void zv::ServerKeepAliveNow() {
  TZvSysEnvConfig* sys = g_pZvSysEnvConfig;
  TZvDevice* dev = sys ? sys->pDevice : nullptr;
  if (!dev || !dev->bOnline) return;
  const int32_t now = static_cast<int32_t>(plat::TimeNow());
  if (now - dev->tmLastKeepAlive > kServerKeepAliveSoonest) dev->tmLastKeepAlive = now - kServerKeepAlive - 1;
}

void VekorWatchTimeOut4KeepAlive() {
  TZvSysEnvConfig* sys = g_pZvSysEnvConfig;
  TZvActEnvConfig* env = g_pZvActEnvConfig;
  TZvDevice* dev = sys ? sys->pDevice : nullptr;
  if (!dev || !env || !dev->bOnline || env->bSignedOut) return;
  const int32_t now = static_cast<int32_t>(plat::TimeNow());
  // Done before the server check, so quiet relays go off even in a run that ends there.
  QuietRelaysOff(now);

  uint16_t ownCls = 0;
  uint64_t ownId = 0;
  if (env->bValid) zv::CurrentUserIdentity(ownCls, ownId);
  // Without a user document the time is 0, which counts as silence below.
  int32_t answered = env->pUserDoc ? env->pUserDoc->tmLastContact : 0;
  // Either stamp alone is enough: a reply just in does not help if the other is 151 s old.
  // Repeated each run until the account is offline.
  if (now - dev->tmLastServerReply > kServerSilence || now - answered > kServerSilence) {
    uint8_t* block = AccountBlock(1, ownCls, ownId, WATCH "error: pcemsg2 == NULL");
    if (block) VekorPostMessage2(0, 2, 0, 0, zvsrvno::VEKOR_SRVNO_TurnOfflineActNo, block, 4, 1);
    return;
  }
  if (now - dev->tmLastKeepAlive > kServerKeepAlive) {
    // A missing block does not end the run here: the stamp stays for another try and the contacts
    // are still served.
    if (uint8_t* block = AccountBlock(2, ownCls, ownId, WATCH "error: pcemsg3 == NULL")) {
      VekorPostMessage2(0, 1, 0, 0, zvsrvno::C2S_PeerKeepAlive_FromLocVco, block, 4, 2);
      dev->tmLastKeepAlive = now;
    }
  }

  // The contact records are changed in place: only dispatch-pass code
  // touches them, and the pass holds the core lock.
  Watch watch(now, dev->bNotBehindNat != 0);
  plat::StringList<TZvLinkRes>* contacts = g_pZvLinkActRes;
  const int32_t count = contacts ? contacts->Count() : 0;
  for (int32_t i = 0; i < count; ++i) {
    TZvLinkRes* c = contacts->Objects(i);
    if (!c || !(c->bReached || c->bReached2)) continue;
    // The remaining contacts wait for the next run; the change flags stay.
    if (watch.Contact(*c) == Next::EndRun) return;
  }
  // Reached after a full pass, even over an empty list. After a cut run the flags remain, so
  // contacts already told are told again.
  CWatchTimeOut4KeepAliveThread::ClearPrsnChanges();
}
