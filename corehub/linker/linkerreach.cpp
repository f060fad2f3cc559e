// What contacts and relay peers send the linker: keep-alives, LAN and relay
// checks and their replies, relay keep-alives, the peer keep-alives of
// installations and the sign-outs. Only contacts are heard: the contact
// list grows from the server's lists, never from a package of a stranger.
#include <cstring>
#include <string>

#include "common/log.h"
#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/linker/linkersteps.h"
#include "corehub/linker/localinker.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/storage.h"
#include "corehub/signin/sysenv.h"
#include "corehub/stores/storefamily_exports.h"
#include "platform/window.h"

using namespace zv::linker;

namespace {

constexpr Target kLinkListTV{1, 7};
constexpr uint32_t kWmContactChanged = 2287;
constexpr int kPeerMost = 256;

// The contact's index, or -1 after the handler's line.
int32_t KnownSender(const uint8_t* pData, const char* handler) {
  int32_t index = ILink_GetLinkActResIndexBySrvClsZVID(Get<uint16_t>(pData, 0), Get<uint64_t>(pData, 8));
  if (index < 0) zv::LogBoundedF("CVcoLocalLinker::%s(): the sender is no contact, dropped", handler);
  return index;
}

// To the contact list of the signed-in account, in a type 1 block.
void ToLinkList(uint32_t serviceNo, const uint8_t* pData, const char* failLine) {
  uint8_t* block = TakeBlock(1, failLine);
  if (!block) return;
  Put<uint16_t>(block + c_ui32VekorMsgHeadSize, 0, Get<uint16_t>(pData, 0));
  Put<uint64_t>(block + c_ui32VekorMsgHeadSize, 8, Get<uint64_t>(pData, 8));
  VekorPostMessage1(kLinkListTV.ui16Service, kLinkListTV.ui16Class, serviceNo, block, 16, 1);
}

// A package of the contact came: reached, heard now, silence over.
// True when it became reachable by it.
bool Heard(LinkChunkRecord& c) {
  bool became = c.bLinkAlive == 0;
  c.bLinkAlive = 1;
  c.bLinkReported = 1;
  c.tmLastHeard = static_cast<uint32_t>(Now());
  if (c.tmFirstHeard == 0) c.tmFirstHeard = c.tmLastHeard;
  c.tmLastKeepAlive = c.tmLastHeard;
  c.nSilentPeriods = 0;
  c.bPrsnAnnounce = 1;
  return became;
}

uint32_t FaceOfPhoto(uint16_t photoId) {
  if (!g_pZvActFaces || g_pZvActFaces->Count() <= 0) return 0;
  int i = g_pZvActFaces->IndexOf(std::to_string(static_cast<int16_t>(photoId)));
  const TZvActFace* f = g_pZvActFaces->Objects(i < 0 ? 0 : i);
  return f ? f->hEntry : 0;
}

bool HasUsableRelay(const LinkChunkRecord& c) {
  for (const LinkRelaySlotRecord& s : c.aRelaySlots)
    if (s.bActive && s.nState == 2) return true;
  return false;
}

// The peer list's key: IPv4 and port little-endian, two zero bytes, in hex.
std::string PeerKey(const uint8_t* pData) {
  uint8_t bytes[8] = {};
  std::memcpy(bytes, pData, 6);
  char hex[17] = {};
  VekorEncdecBin2Hex(bytes, 8, hex);
  return hex;
}

}  // namespace

void CVcoLocalLinker::ProcRecvC2C_IMPKeepAlive(const uint8_t* pData) {
  int32_t index = KnownSender(pData, "ProcRecvC2C_IMPKeepAlive");
  LinkChunkRecord c{};
  if (index < 0 || !ILink_GetChunk(index, &c)) return;
  // Through the server relay the package comes from the server: where it
  // came from is no address of the contact's.
  bool relayed = Get<uint32_t>(pData, 28) != 0;
  const uint32_t fromIp = Get<uint32_t>(pData, 16), lanIp = Get<uint32_t>(pData, 32);
  const uint16_t fromPort = Get<uint16_t>(pData, 20), lanPort = Get<uint16_t>(pData, 36);
  // Sent to the contact's LAN address, it comes from there: where the
  // server sees the contact stays its public address.
  bool byLan = !relayed && fromIp == lanIp && fromPort == lanPort && c.ui32PublicIP != 0 &&
               (c.ui32PublicIP != fromIp || c.ui16PublicPort != fromPort);
  bool moved = c.ui32LanIP != lanIp || c.ui16LanPort != lanPort;
  if (!relayed && !byLan) {
    moved = moved || c.ui32PublicIP != fromIp || c.ui16PublicPort != fromPort;
    c.ui32PublicIP = fromIp;
    c.ui16PublicPort = fromPort;
  }
  c.ui32LanIP = lanIp;
  c.ui16LanPort = lanPort;
  if (!byLan) c.bSameAddr = Get<uint32_t>(pData, 24) != 0;
  c.tmLastHeard = static_cast<uint32_t>(Now());
  c.nSilentPeriods = 0;
  uint32_t bodyWord1 = Get<uint32_t>(pData, 52);
  uint32_t bodyWord2 = Get<uint32_t>(pData, 56);
  bool became = c.bLinkAlive == 0;
  if (!became) {
    if (c.tmFirstHeard == 0) {
      c.tmFirstHeard = c.tmLastHeard;
      c.tmLastKeepAlive = 0;
    }
    if (bodyWord2 != 0 || moved) {
      bool deviceOpen = DeviceNotBehindNat();
      if (c.bSameAddr) {
        c.nHandshakeType = deviceOpen ? 3 : 1;
        c.bViaServerRelay = c.nHandshakeType == 3 ? 0 : 1;
        if (c.nHandshakeType != 3) c.nRelayKeepAlives = 0;
      } else {
        c.nHandshakeType = deviceOpen ? 1 : -1;
        c.bViaServerRelay = 1;
        c.nRelayKeepAlives = 0;
      }
    }
  } else {
    if (bodyWord1 != 0) c.bViaServerRelay = 1;
    c.bLinkAlive = 1;
    c.tmFirstHeard = c.tmLastHeard;
    c.tmLastKeepAlive = 0;
  }
  bool changed = false;
  char nickname[13] = {};
  std::memcpy(nickname, pData + 38, 12);
  if (std::strcmp(nickname, c.Nickname) != 0) {
    std::memcpy(c.Nickname, nickname, sizeof(c.Nickname));
    changed = true;
  }
  uint16_t photo = Get<uint16_t>(pData, 50);
  if (photo != 0 && photo != c.MyPhotoID) {
    c.MyPhotoID = photo;
    c.FaceEntry = FaceOfPhoto(photo);
    changed = true;
  }
  c.ui32PeerTag = Get<uint32_t>(pData, 60);
  if (bodyWord1 == 0) {
    int32_t& mode = c.nHandshakeType;
    if (relayed) {
      if (mode == -1 || mode == 1 || mode == 4) mode = 4;
    } else if (mode == -1) {
      if (!HasUsableRelay(c) && c.nLanCheckState != 2) c.nTunnelState = 2;
    } else if (mode == 1) {
      c.nTunnelState = 2;
    }
    c.bLinkAlive = 1;
  }
  ILink_SetChunk(index, &c);
  if (changed) ILinkList_Update2DiskCache();
  if (became || changed) plat::PostMessage(VekorMainWndHandle(), kWmContactChanged, c.GroupNo, index);
  if (became) ToLinkList(110500, pData, "CVcoLocalLinker::ProcRecvC2C_IMPKeepAlive() error: pcemsg2 == NULL");
}

// The LAN check and its reply; the check is answered.
static void LanChecked(const uint8_t* pData, const char* handler, bool answer) {
  int32_t index = KnownSender(pData, handler);
  LinkChunkRecord c{};
  if (index < 0 || !ILink_GetChunk(index, &c)) return;
  c.bLanCheckDone = 1;
  c.nLanCheckState = 2;
  bool became = Heard(c);
  // The check came by the LAN: where it came from is no public address of
  // the contact's. Its public address stays what the server or its own
  // keep-alives said; the packages it sends that way are still its own.
  c.bSameAddr = 0;
  c.ui32LanIP = Get<uint32_t>(pData, 24);
  c.ui16LanPort = Get<uint16_t>(pData, 28);
  ILink_SetChunk(index, &c);
  std::string failLine = std::string("CVcoLocalLinker::") + handler + "() error: pcemsg2 == NULL";
  if (answer && !PostAccount(kHello, 110611, Get<uint16_t>(pData, 0), Get<uint64_t>(pData, 8), failLine.c_str()))
    return;
  if (became) ToLinkList(110500, pData, failLine.c_str());
}

void CVcoLocalLinker::ProcRecvC2C_IMPCheck4Local(const uint8_t* pData) {
  LanChecked(pData, "ProcRecvC2C_IMPCheck4Local", true);
}

void CVcoLocalLinker::ProcRecvC2C_IMPReply4Local(const uint8_t* pData) {
  LanChecked(pData, "ProcRecvC2C_IMPReply4Local", false);
}

void CVcoLocalLinker::ProcRecvC2C_IMPCheck4Relay(const uint8_t* pData) {
  int32_t index = KnownSender(pData, "ProcRecvC2C_IMPCheck4Relay");
  LinkChunkRecord c{};
  if (index < 0 || !ILink_GetChunk(index, &c)) return;
  c.tmLastHeard = static_cast<uint32_t>(Now());
  if (c.tmFirstHeard == 0) c.tmFirstHeard = c.tmLastHeard;
  c.tmLastKeepAlive = c.tmLastHeard;
  c.nSilentPeriods = 0;
  c.bPrsnAnnounce = 1;
  ILink_SetChunk(index, &c);
  uint8_t* block = TakeBlock(1, "CVcoLocalLinker::ProcRecvC2C_IMPCheck4Relay() error: pcemsg2 == NULL");
  if (!block) return;
  uint8_t* d = block + c_ui32VekorMsgHeadSize;
  Put<uint32_t>(d, 0, Get<uint32_t>(pData, 32));
  Put<uint16_t>(d, 4, Get<uint16_t>(pData, 36));
  Put<uint16_t>(d, 32, Get<uint16_t>(pData, 0));
  Put<uint64_t>(d, 40, Get<uint64_t>(pData, 8));
  Post(kHello, 110613, block, 48, 1);
}

void CVcoLocalLinker::ProcRecvC2C_IMPReply4Relay(const uint8_t* pData) {
  int32_t index = KnownSender(pData, "ProcRecvC2C_IMPReply4Relay");
  LinkChunkRecord c{};
  if (index < 0 || !ILink_GetChunk(index, &c)) return;
  uint32_t ip = Get<uint32_t>(pData, 24);
  uint16_t port = Get<uint16_t>(pData, 28);
  LinkRelaySlotRecord* slot = nullptr;
  for (LinkRelaySlotRecord& s : c.aRelaySlots)
    if (!slot && s.bActive && s.ui32IP == ip && s.ui16Port == port) slot = &s;
  if (!slot) return;
  slot->nSlotWord6 = Now();
  slot->nState = 2;
  bool became = Heard(c);
  // A relay that answers is a road: chat goes through it, not the server.
  if (c.nHandshakeType == -1 || c.nHandshakeType == 1 || c.nHandshakeType == 4) {
    c.nHandshakeType = 2;
    c.bViaServerRelay = 0;
  }
  ILink_SetChunk(index, &c);
  if (became) ToLinkList(110500, pData, "CVcoLocalLinker::ProcRecvC2C_IMPReply4Relay() error: pcemsg2 == NULL");
}

void CVcoLocalLinker::ProcRecvC2C_RelayKeepAlive(const uint8_t* pData) {
  // Only a peer the server named for this relay, with the value it gave.
  int32_t index = ILink_GetRelay2ActResIndexBySrvClsZVID(Get<uint16_t>(pData, 0), Get<uint64_t>(pData, 8));
  TZvRelay2LinkRes* e = index >= 0 && g_pZvRelay2ActRes ? g_pZvRelay2ActRes->Objects(index) : nullptr;
  if (!e || e->nRelayValue != Get<uint32_t>(pData, 60)) {
    zv::LogBoundedF("CVcoLocalLinker::ProcRecvC2C_RelayKeepAlive(): no relay-to entry of the server for the sender, dropped");
    return;
  }
  int32_t now = Now();
  e->tmLastRelayKeepAlive = now;
  if (!e->bActive || e->tmFirstRelayKeepAlive == 0) {
    e->bActive = 1;
    e->tmFirstRelayKeepAlive = now;
    e->nRelayKeepAliveCount = 0;
  }
  e->ui32FromIP = Get<uint32_t>(pData, 16);
  e->ui16FromPort = Get<uint16_t>(pData, 20);
  e->bDirect = static_cast<int32_t>(Get<uint32_t>(pData, 24));
  PostAccount(kHello, 111801, e->ui16SrvCls, e->ui64ZVID,
              "CVcoLocalLinker::ProcRecvC2C_RelayKeepAlive() error: pcemsg2 == NULL");
}

void CVcoLocalLinker::ProcRecvC2C_RelayReply2NatLnk(const uint8_t* pData) {
  SysDeviceRecord d{};
  ISysEnv_GetSysDevice(&d);
  for (SysRelaySlotRecord& s : d.aRelaySlots) {
    if (!s.bValid || s.ui32RelayIP != Get<uint32_t>(pData, 16) || s.ui16RelayPort != Get<uint16_t>(pData, 20)) continue;
    s.nState = 2;
    s.ui16RelaySrvCls = Get<uint16_t>(pData, 0);
    s.ui64RelayZVID = Get<uint64_t>(pData, 8);
    s.tmLastReply = Now();
  }
  ISysEnv_SetSysDevice(&d);
}

void CVcoLocalLinker::ProcRecvC2C_PeerKeepAlive(const uint8_t* pData) {
  plat::StringList<TZvwPeerRes>* peers = g_pZvwPeerRes;
  if (!peers) return;
  std::string key = PeerKey(pData);
  int index = peers->IndexOf(key);
  if (index < 0) {
    uint8_t addr[12] = {};
    std::memcpy(addr, pData, 6);
    addr[8] = pData[6];
    auto* peer = new (std::nothrow) TZvwPeerRes(addr, Get<uint32_t>(pData, 8), Get<uint16_t>(pData, 12));
    if (!peer) return;
    // A full list gives up the peer heard from longest ago.
    if (peers->Count() >= kPeerMost) {
      int oldest = 0;
      for (int i = 1; i < peers->Count(); ++i)
        if (peers->Objects(i)->tmLastSeen < peers->Objects(oldest)->tmLastSeen) oldest = i;
      peers->Delete(oldest);
    }
    index = peers->AddObject(key, peer);
  }
  peers->Objects(index)->tmLastSeen = Now();
}

void CVcoLocalLinker::ProcRecvC2C_PeerLogout(const uint8_t* pData) {
  if (!g_pZvwPeerRes) return;
  int index = g_pZvwPeerRes->IndexOf(PeerKey(pData));
  if (index >= 0) g_pZvwPeerRes->Delete(index);
}

void CVcoLocalLinker::ProcRecvC2C_IMPLogout(const uint8_t* pData) {
  ToLinkList(110501, pData, "CVcoLocalLinker::ProcRecvC2C_IMPLogout error: pcemsg2 == NULL");
}
