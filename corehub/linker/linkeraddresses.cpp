// The server's contact addresses and relay peers: the three address lists
// (600105, 600112 and the one-contact reply 621003) as one family, the own
// and the contacts' relay peers and the relay-to values.
#include <cstring>

#include "common/log.h"
#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/linker/linkersteps.h"
#include "corehub/linker/localinker.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/signin/actenv.h"
#include "corehub/stores/storefamily_exports.h"
#include "platform/window.h"

using namespace zv::linker;

namespace {

constexpr Target kLinkListTV{1, 7};
constexpr uint32_t kLinkListNotice = 110502;
constexpr uint32_t kNoticeLen = 432;
constexpr uint32_t kWmContactAdded = 2286;

// Where an entry of a list keeps its fields; slots < 0: none.
struct EntryForm {
  int nSlots, nSrvCls, nZvid, nWords, nSession, nPublic, nLocal;
};
constexpr EntryForm kShortEntry{-1, 0, 8, 16, 24, 32, 40};
constexpr EntryForm kRelayEntry{0, 36, 40, 48, 56, 64, 72};

enum class ListKind { Addresses, RelayAddresses, OneContact };

// The differences of the three lists.
struct ListRule {
  ListKind kind;
  const EntryForm* form;
  size_t uFirst;  // data offset of the first entry
  size_t uEntry;
  int nMost;
  bool bMarkUpdated;
  const char* pszNoBlock;
};
constexpr ListRule kAddresses{ListKind::Addresses, &kShortEntry, 24, 48, 27, true,
                              "CVcoLocalLinker::ProcS2C_LoginMasterAct_LinkAddress() error: pcemsg7 == NULL"};
constexpr ListRule kRelayAddresses{ListKind::RelayAddresses, &kRelayEntry, 24, 80, 15, true,
                                   "CVcoLocalLinker::ProcS2C_LoginMasterAct_VsRelayLinkAddress() error: pcemsg7 == NULL"};
constexpr ListRule kOneContact{ListKind::OneContact, &kRelayEntry, 0, 80, 1, false,
                               "CVcoLocalLinker::ProcS2C_RequestVsIPAddress_Success() error: pcemsg7 == NULL"};

// A relay slot record of a message: {u32 IPv4, u16 port, 2 bytes, u32 value}.
struct SlotRecord {
  uint32_t ip;
  uint16_t port;
  uint32_t value;
};
SlotRecord ReadSlot(const uint8_t* p) { return {Get<uint32_t>(p, 0), Get<uint16_t>(p, 4), Get<uint32_t>(p, 8)}; }

// A contact's slot as an address from the server gives it.
LinkRelaySlotRecord ServerSlot(const SlotRecord& s) {
  LinkRelaySlotRecord r{};
  r.bActive = s.ip != 0 && s.port != 0;
  r.ui32IP = s.ip;
  r.ui16Port = s.port;
  r.ui16SlotWord = 1;
  r.nSlotValue = static_cast<int32_t>(s.value);
  return r;
}

void SetAddresses(LinkChunkRecord& c, const uint8_t* e, const EntryForm& f) {
  c.ui32PublicIP = Get<uint32_t>(e, f.nPublic);
  c.ui16PublicPort = Get<uint16_t>(e, f.nPublic + 4);
  c.ui32LanIP = Get<uint32_t>(e, f.nLocal);
  c.ui16LanPort = Get<uint16_t>(e, f.nLocal + 4);
  c.bSameAddr = c.ui32PublicIP == c.ui32LanIP && c.ui16PublicPort == c.ui16LanPort;
}

bool AddressDiffers(const LinkChunkRecord& c, const uint8_t* e, const EntryForm& f) {
  return c.ui32PublicIP != Get<uint32_t>(e, f.nPublic) || c.ui16PublicPort != Get<uint16_t>(e, f.nPublic + 4) ||
         c.ui32LanIP != Get<uint32_t>(e, f.nLocal) || c.ui16LanPort != Get<uint16_t>(e, f.nLocal + 4);
}

void StartTimes(LinkChunkRecord& c) {
  uint32_t now = static_cast<uint32_t>(Now());
  c.tmLastHeard = now;
  if (c.tmFirstHeard == 0) {
    c.tmFirstHeard = now;
    c.tmLastKeepAlive = 0;
  }
}

// Link mode, relay keep-alive flag and count and silence count.
void SetMode(LinkChunkRecord& c, const ListRule& rule, bool deviceOpen) {
  int32_t mode = deviceOpen ? 1 : -1;
  if (rule.kind == ListKind::Addresses) mode = deviceOpen ? 3 : 1;
  if (rule.kind == ListKind::OneContact && deviceOpen && c.bSameAddr) mode = 3;
  c.nHandshakeType = mode;
  if (mode == 3) {
    c.bViaServerRelay = 0;
    if (rule.kind == ListKind::OneContact) c.nRelayKeepAlives = 3;
  } else {
    c.bViaServerRelay = 1;
    c.nRelayKeepAlives = 0;
  }
  c.nSilentPeriods = 0;
}

// The LAN-check and tunnel fields start over; their times stay.
void ResetChecks(LinkChunkRecord& c) {
  c.bLanCheckDone = 0;
  c.nLanCheckState = 0;
  c.nLanChecks = 0;
  c.bTunnelDone = 0;
  c.nTunnelState = 0;
  c.nTunnelRequests = 0;
}

void SetSlotsFromEntry(LinkChunkRecord& c, const uint8_t* e, const EntryForm& f) {
  for (int i = 0; i < 3; ++i) c.aRelaySlots[i] = ServerSlot(ReadSlot(e + f.nSlots + 12 * i));
}

// Everything an address from the server restarts, as the list's rule has it.
void Restart(LinkChunkRecord& c, const uint8_t* e, const ListRule& rule, bool deviceOpen) {
  SetMode(c, rule, deviceOpen);
  if (rule.kind == ListKind::Addresses) return;
  ResetChecks(c);
  SetSlotsFromEntry(c, e, *rule.form);
}

// One entry; false when the contact could not be added or given its
// presence objects.
bool ApplyEntry(const uint8_t* e, const ListRule& rule, bool deviceOpen, uint32_t addArg) {
  const EntryForm& f = *rule.form;
  uint16_t srvCls = Get<uint16_t>(e, f.nSrvCls);
  uint64_t zvid = Get<uint64_t>(e, f.nZvid);
  int32_t index = ILink_GetLinkActResIndexBySrvClsZVID(srvCls, zvid);
  bool added = index < 0;
  if (added) {
    std::string number = std::to_string(zvid);
    if (!ILink_AddLinkActRes(srvCls, zvid, 0, number.c_str(), "", static_cast<int32_t>(addArg), 255, "")) return false;
    index = ILink_GetLinkActResIndexBySrvClsZVID(srvCls, zvid);
    if (index < 0) return false;
  }
  LinkChunkRecord c{};
  if (!ILink_GetChunk(index, &c)) return false;
  c.bLinkReported = 1;
  c.bPrsnAnnounce = 1;
  c.ui32PeerDevWord1 = Get<uint32_t>(e, f.nWords);
  c.ui32PeerDevWord2 = Get<uint32_t>(e, f.nWords + 4);
  c.ui32PeerTag = Get<uint32_t>(e, f.nSession);
  if (added) {
    StartTimes(c);
    SetAddresses(c, e, f);
    Restart(c, e, rule, deviceOpen);
  } else if (AddressDiffers(c, e, f)) {
    c.bLinkAlive = 0;
    StartTimes(c);
    SetAddresses(c, e, f);
    Restart(c, e, rule, deviceOpen);
  } else if (rule.kind == ListKind::Addresses) {
    SetMode(c, rule, deviceOpen);
  }
  // A known contact told to use its public address asks for its tunnel anew.
  if (!added && rule.kind == ListKind::Addresses && c.nHandshakeType == 1) {
    c.bTunnelDone = 0;
    c.nTunnelState = 0;
    c.nTunnelRequests = 0;
  }
  ILink_SetChunk(index, &c);
  if (!added) return true;
  ILinkList_Update2DiskCache();
  if (!VekorAddLinkPrsnVCOs(srvCls, zvid)) return false;
  plat::PostMessage(VekorMainWndHandle(), kWmContactAdded, 255, index);
  return true;
}

// The lists belong to the session at the server. One that comes after its
// account was signed out (the sign-in's feedback answered late, or a reply
// still on its way) finds neither the contact-list VCO nor a contact list
// to add to, and is dropped.
bool SignedInAtServer() {
  const TZvActEnvConfig* env = ActEnv();
  return env && env->bSignedOut == 0 && env->bSignedIn != 0;
}

void ApplyList(const uint8_t* pData, const ListRule& rule, uint32_t addArg) {
  if (!SignedInAtServer()) return;
  if (rule.bMarkUpdated) VekorSetUpdLinkStatusSinceLoginOnline(1);
  bool deviceOpen = DeviceNotBehindNat();
  int count = 0;
  for (; count < rule.nMost; ++count) {
    const uint8_t* e = pData + rule.uFirst + rule.uEntry * count;
    if (Get<uint64_t>(e, rule.form->nZvid) == 0) break;
    if (!ApplyEntry(e, rule, deviceOpen, addArg) && rule.kind == ListKind::OneContact) return;
  }
  uint8_t* block = TakeBlock(6, rule.pszNoBlock);
  if (!block) return;
  uint8_t* d = block + c_ui32VekorMsgHeadSize;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = pData + rule.uFirst + rule.uEntry * i;
    Put<uint16_t>(d, 16 * i, Get<uint16_t>(e, rule.form->nSrvCls));
    Put<uint64_t>(d, 16 * i + 8, Get<uint64_t>(e, rule.form->nZvid));
  }
  VekorPostMessage1(kLinkListTV.ui16Service, kLinkListTV.ui16Class, kLinkListNotice, block, kNoticeLen, 6);
}

// The contact's relay slots from the records at 16, 28 and 40; changedOnly:
// only slots whose address moved, and they wait for the relay's answer.
void ApplyContactRelays(const uint8_t* pData, bool changedOnly) {
  int32_t index = ILink_GetLinkActResIndexBySrvClsZVID(Get<uint16_t>(pData, 0), Get<uint64_t>(pData, 8));
  LinkChunkRecord c{};
  if (index < 0 || !ILink_GetChunk(index, &c)) return;
  for (int i = 0; i < 3; ++i) {
    SlotRecord s = ReadSlot(pData + 16 + 12 * i);
    LinkRelaySlotRecord& r = c.aRelaySlots[i];
    bool moved = r.ui32IP != s.ip || r.ui16Port != s.port;
    if (changedOnly && !moved) continue;
    r.bActive = changedOnly ? 0 : (s.ip != 0 && s.port != 0);
    r.nState = 0;
    r.nSlotWord1 = 0;
    r.ui32IP = s.ip;
    r.ui16Port = s.port;
    r.nSlotWord4 = 0;
    r.nSlotWord5 = 0;
    r.nSlotValue = static_cast<int32_t>(s.value);
  }
  ILink_SetChunk(index, &c);
}

}  // namespace

void CVcoLocalLinker::ProcS2C_LoginMasterAct_LinkAddress(const uint8_t* pData) { ApplyList(pData, kAddresses, 0); }

void CVcoLocalLinker::ProcS2C_LoginMasterAct_VsRelayLinkAddress(const uint8_t* pData) {
  ApplyList(pData, kRelayAddresses, 0);
}

void CVcoLocalLinker::ProcS2C_RequestVsIPAddress_Success(const uint8_t* pData) {
  ApplyList(pData, kOneContact, Get<uint32_t>(pData, 80));
}

void CVcoLocalLinker::ProcS2C_MyRelayPeers(const uint8_t* pData) {
  SysDeviceRecord d{};
  ISysEnv_GetSysDevice(&d);
  for (int i = 0; i < 3; ++i) {
    SlotRecord s = ReadSlot(pData + 12 * i);
    SysRelaySlotRecord& r = d.aRelaySlots[i];
    r.bValid = s.ip != 0 && s.port != 0;
    r.nState = 0;
    r.ui32RelayIP = s.ip;
    r.ui16RelayPort = s.port;
    r.nServerValue = s.value;
    r.ui32Word3 = 0;
    r.tmLastReply = 0;
    r.ui32Word4 = 0;
  }
  ISysEnv_SetSysDevice(&d);
}

void CVcoLocalLinker::ProcS2C_LinkRelayPeers(const uint8_t* pData) { ApplyContactRelays(pData, false); }

void CVcoLocalLinker::ProcS2C_LinkRelayPeersChanged(const uint8_t* pData) { ApplyContactRelays(pData, true); }

void CVcoLocalLinker::ProcS2C_Relay2LinkValue(const uint8_t* pData) {
  uint16_t srvCls = Get<uint16_t>(pData, 0);
  uint64_t zvid = Get<uint64_t>(pData, 8);
  int32_t index = ILink_GetRelay2ActResIndexBySrvClsZVID(srvCls, zvid);
  if (index < 0) {
    if (!ILink_AddRelay2ActRes(srvCls, zvid)) return;
    index = ILink_GetRelay2ActResCount() - 1;
  }
  Relay2ChunkRecord r{};
  if (!ILink_GetRelay2Chunk(index, &r)) return;
  r.ui32PeerTag = Get<uint32_t>(pData, 16);
  ILink_SetRelay2Chunk(index, &r);
}
