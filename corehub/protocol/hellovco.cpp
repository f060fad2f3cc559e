#include "corehub/protocol/hellovco.h"

#include <cstring>
#include <new>

#include "common/log.h"
#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/api/link_exports.h"
#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/udptables.h"
#include "corehub/protocol/udpthreads.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dispatchshare.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "platform/clock.h"
#include "platform/netinfo.h"

int CVcoHello::s_nFailNodeAllocs = 0;

namespace {

uint32_t RingCapacity(int pool) {
  CVekorMem* p = g_pPools[pool];
  if (!p || !p->m_pSpace) return 0;
  // The space holds the table's block count of slots; a slot is one entry.
  uint32_t slots = p->m_ui32SpaceSize / sizeof(THelSendEntry);
  uint32_t count = g_aVekorPoolTable[pool].ui32BlockCount;
  return slots < count ? slots : count;
}

uint64_t AddressKey(uint32_t ip, uint16_t port) { return static_cast<uint64_t>(ip) << 16 | port; }

void FreeBlock(int pool, uint8_t*& block) {
  if (block && g_pPools[pool]) g_pPools[pool]->Free(block);
  block = nullptr;
}

}  // namespace

TVekorVcoLogEntry* ZvMakeHelloVco(uint16_t, uint16_t, uint64_t) { return new (std::nothrow) CVcoHello(); }

CVcoHello* ZvHelloVco() { return dynamic_cast<CVcoHello*>(g_pVcoHello); }

CVcoHello::CVcoHello() : TVekorEnvironmentSrv(1) {
  m_ui32RecvCapacity = RingCapacity(8);
  m_ui32SendCapacity = RingCapacity(9);
}

CVcoHello::~CVcoHello() {
  THelMsgEntry* n = m_pHelloHead;
  while (n) {
    THelMsgEntry* next = n->pNext;
    delete n;
    n = next;
  }
  m_pHelloHead = m_pHelloTail = nullptr;
}

void CVcoHello::VcoProc(TVekorMsgEntry* pMsgEntry) {
  TVekorEnvironmentSrv::VcoProc(pMsgEntry);
  THelMsgEntry node{pMsgEntry->m_ui32ServiceNo, pMsgEntry->m_ui16PackageType, pMsgEntry->m_pPayload, nullptr,
                    nullptr};
  PutHelloMsgQueue(node);
}

int CVcoHello::PutHelloMsgQueue(THelMsgEntry& node) {
  THelMsgEntry* n = nullptr;
  if (s_nFailNodeAllocs > 0)
    --s_nFailNodeAllocs;
  else
    n = new (std::nothrow) THelMsgEntry{node.ui32ServiceNo, node.ui16PackageType, node.pPayload, node.pSendEntry,
                                        nullptr};
  if (!n) {
    if (node.pPayload && node.ui16PackageType <= 7 && g_pPools[node.ui16PackageType]) {
      g_pPools[node.ui16PackageType]->Free(node.pPayload);
      node.pPayload = nullptr;
    }
    zv::LogAppend("CVcoHello::PutHelloMsgQueue() error: pHelMsg == NULL");
    return 0;
  }
  if (!m_pHelloTail) {
    m_pHelloHead = m_pHelloTail = n;
  } else {
    m_pHelloTail->pNext = n;
    m_pHelloTail = n;
  }
  ++m_ui32HelloCount;
  return 1;
}

int CVcoHello::GetHelloMsgQueue(THelMsgEntry& out) {
  THelMsgEntry* n = m_pHelloHead;
  if (!n) return 0;
  out = *n;
  out.pNext = nullptr;
  m_pHelloHead = n->pNext;
  if (!m_pHelloHead) m_pHelloTail = nullptr;
  delete n;
  --m_ui32HelloCount;
  return 1;
}

THelRecvEntry* CVcoHello::RecvSlot(uint32_t i) const {
  return reinterpret_cast<THelRecvEntry*>(g_pPools[8]->m_pSpace) + i;
}

THelSendEntry* CVcoHello::SendSlot(uint32_t i) const {
  return reinterpret_cast<THelSendEntry*>(g_pPools[9]->m_pSpace) + i;
}

int CVcoHello::PutUdpRecvQueue(THelRecvEntry& entry) {
  if (m_ui32RecvCount >= m_ui32RecvCapacity || !g_pPools[8]) {
    FreeRecvPackage(entry, entry.ui16SizeClass);
    return 0;
  }
  std::memcpy(RecvSlot(m_ui32RecvWrite), &entry, sizeof(entry));
  m_ui32RecvWrite = (m_ui32RecvWrite + 1) % m_ui32RecvCapacity;
  ++m_ui32RecvCount;
  ++m_recvWaiting[AddressKey(entry.ui32PeerIP, entry.ui16PeerPort)];
  zv::WakeTicker();
  return 1;
}

int CVcoHello::GetUdpRecvQueue(THelRecvEntry& out) {
  if (m_ui32RecvCount == 0 || !g_pPools[8]) return 0;
  THelRecvEntry* slot = RecvSlot(m_ui32RecvRead);
  std::memcpy(&out, slot, sizeof(out));
  std::memset(slot, 0, sizeof(*slot));
  m_ui32RecvRead = (m_ui32RecvRead + 1) % m_ui32RecvCapacity;
  --m_ui32RecvCount;
  auto it = m_recvWaiting.find(AddressKey(out.ui32PeerIP, out.ui16PeerPort));
  if (it != m_recvWaiting.end() && --it->second == 0) m_recvWaiting.erase(it);
  return 1;
}

uint32_t CVcoHello::RecvWaitingFrom(uint32_t ip, uint16_t port) const {
  auto it = m_recvWaiting.find(AddressKey(ip, port));
  return it == m_recvWaiting.end() ? 0 : it->second;
}

bool CVcoHello::RecvShareTaken(uint32_t ip, uint16_t port) const {
  bool server = ip == zv::HelloServerIp() && port == zv::HelloServerPort();
  return RecvWaitingFrom(ip, port) >= (server ? c_ui32ServerRecvShare : c_ui32RecvShare);
}

int CVcoHello::PutUdpSendQueue(THelSendEntry& entry) {
  if (m_ui32SendCount >= m_ui32SendCapacity || !g_pPools[9]) {
    FreeSendPlainPackage(entry, entry.ui16SizeClass);
    FreeSendWirePackage(entry, entry.ui16SizeClass);
    return 0;
  }
  std::memcpy(SendSlot(m_ui32SendWrite), &entry, sizeof(entry));
  m_ui32SendWrite = (m_ui32SendWrite + 1) % m_ui32SendCapacity;
  ++m_ui32SendCount;
  ZvWakeSendThread();
  return 1;
}

int CVcoHello::PeekUdpSendQueue(THelSendEntry& out) const {
  if (m_ui32SendCount == 0 || !g_pPools[9]) return 0;
  std::memcpy(&out, SendSlot(m_ui32SendRead), sizeof(out));
  return 1;
}

void CVcoHello::DropUdpSendQueueHead() {
  if (m_ui32SendCount == 0 || !g_pPools[9]) return;
  std::memset(SendSlot(m_ui32SendRead), 0, sizeof(THelSendEntry));
  m_ui32SendRead = (m_ui32SendRead + 1) % m_ui32SendCapacity;
  --m_ui32SendCount;
}

void CVcoHello::FreeRecvPackage(THelRecvEntry& entry, uint16_t c) {
  if (c < c_ui16SizeClassCount) FreeBlock(WirePool(c), entry.pPackage);
}

void CVcoHello::FreeSendWirePackage(THelSendEntry& entry, uint16_t c) {
  if (c < c_ui16SizeClassCount) FreeBlock(WirePool(c), entry.pPackageWire);
}

void CVcoHello::FreeSendPlainPackage(THelSendEntry& entry, uint16_t c) {
  if (c < c_ui16SizeClassCount) FreeBlock(PlainPool(c), entry.pPackagePlain);
}

void CVcoHello::FreeSendEntryPlain(THelSendEntry* pEntry, uint16_t c) {
  if (!pEntry) return;
  FreeSendPlainPackage(*pEntry, c);
  if (g_pPools[10]) g_pPools[10]->Free(pEntry);
}

void CVcoHello::FreeSendEntry(THelSendEntry* pEntry, uint16_t c) { VekorFreeSendEntry(pEntry, c); }

namespace {

// Peer kinds that a sender outside the contact list may send: the
// keep-alive and the two checks that make a stranger a contact, the relay
// keep-alive and its answer, and the wrappers a relay peer forwards.
bool StrangerMaySend(uint32_t code) {
  return code == zvwire::C2C_IMPKeepAlive || code == zvwire::C2C_IMPCheck4Local || code == zvwire::C2C_IMPCheck4Relay ||
         code == zvwire::C2C_RelayKeepAlive || code == zvwire::C2C_RelayReply2NatLnk ||
         (code >= zvwire::C2C2C_Relay252 && code <= zvwire::C2C2C_Relayed1432);
}

bool NamesItsSender(uint32_t code) {
  return (code >= zvwire::C2C_IMPKeepAlive && code <= zvwire::C2C_RelayReply2NatLnk) ||
         (code >= zvwire::C2C_ShortMsg && code <= zvwire::C2C_LongMsg) ||
         (code >= zvwire::C2C_PrsnUpdated_DateTime && code <= zvwire::C2C_PrsnRequest_Data);
}

bool IsRelayCode(uint32_t code) {
  return code == zvwire::C2C_RelayKeepAlive || code == zvwire::C2C_RelayReply2NatLnk ||
         (code >= zvwire::C2C2C_Relay252 && code <= zvwire::C2C2C_Relayed1432);
}

bool FromServer(uint32_t ip, uint16_t port) {
  return ip != 0 && ip == zv::HelloServerIp() && port == zv::HelloServerPort();
}

// A valid relay slot of the contact at the address; usable: answered too.
bool RelaySlotAt(const TZvLinkRes& link, uint32_t ip, uint16_t port, bool usable) {
  for (const TZvLinkRelaySlot& s : link.aRelaySlots)
    if (s.bValid != 0 && (!usable || s.nState == 2) && s.ui32RelayIP == ip && s.ui16RelayPort == port) return true;
  return false;
}
bool UsableRelaySlotAt(const TZvLinkRes& link, uint32_t ip, uint16_t port) { return RelaySlotAt(link, ip, port, true); }

// The roads a contact's packages come by: its LAN or public address, the
// server relay, or the relay of one of its usable relay slots.
bool OnContactRoad(const TZvLinkRes& link, uint32_t ip, uint16_t port) {
  if (ip == 0) return false;
  return (ip == link.ui32LanIP && port == link.ui16LanPort) || (ip == link.ui32PublicIP && port == link.ui16PublicPort) ||
         FromServer(ip, port) || UsableRelaySlotAt(link, ip, port);
}

TZvLinkRes* LinkOf(uint16_t cls, uint64_t zvid) {
  int index = g_pZvLinkActRes ? g_pZvLinkActRes->IndexOf(ZvAccountKey(cls, zvid)) : -1;
  return index >= 0 ? g_pZvLinkActRes->Objects(index) : nullptr;
}

bool OwnAnsweredRelayPeerAt(uint32_t ip, uint16_t port) {
  if (const TZvDevice* d = g_pZvSysEnvConfig ? g_pZvSysEnvConfig->pDevice : nullptr)
    for (const SysRelaySlotRecord& s : d->aRelaySlots)
      if (s.bValid != 0 && s.nState == 2 && s.ui32RelayIP == ip && s.ui16RelayPort == port) return true;
  return false;
}

// Where a package of the contact may come from. The relay link checks
// travel through a relay of the contact's slots, usable or not yet. An own
// relay peer alone is no road of the contact's: it forwards the packages
// of everyone it relays for, so a check it forwards in a contact's name
// would keep that contact reachable for whoever sent it. Nothing else
// moves a contact's record but the server's word.
bool OnRoadFor(const TZvLinkRes& link, uint32_t code, uint32_t ip, uint16_t port) {
  if (OnContactRoad(link, ip, port)) return true;
  if (code == zvwire::C2C_IMPReply4Relay || code == zvwire::C2C_IMPCheck4Relay) return RelaySlotAt(link, ip, port, false);
  return false;
}

constexpr int32_t kAddressAskSeconds = 30;

// The address request for the contact (131400) to the hello VCO.
void AskServerWhere(uint16_t cls, uint64_t zvid) {
  auto* block = static_cast<uint8_t*>(VekorAllocMem(1));
  if (!block) {
    zv::LogAppend("CVcoHello::CheckInClientSession() error: no block for the address request");
    return;
  }
  uint8_t* d = block + c_ui32VekorMsgHeadSize;
  std::memset(d, 0, c_aui32VekorMsgDataCap[1]);
  std::memcpy(d, &cls, 2);
  std::memcpy(d + 8, &zvid, 8);
  VekorPostMessage2(0, 1, 0, 0, zvsrvno::VEKOR_SRVNO_C2S_RequestVsIPAddress_FromSysMsgDlgVco, block, 4, 1);
}

}  // namespace

bool ZvOnContactRoad(uint16_t ui16SrvCls, uint64_t ui64ZVID, uint32_t ip, uint16_t port) {
  const TZvLinkRes* link = LinkOf(ui16SrvCls, ui64ZVID);
  return link && OnContactRoad(*link, ip, port);
}

bool ZvFromRelayPeer(uint32_t ip, uint16_t port) {
  if (ip == 0) return false;
  for (int i = 0; g_pZvLinkActRes && i < g_pZvLinkActRes->Count(); ++i)
    if (const TZvLinkRes* link = g_pZvLinkActRes->Objects(i); link && UsableRelaySlotAt(*link, ip, port)) return true;
  for (int i = 0; g_pZvRelay2ActRes && i < g_pZvRelay2ActRes->Count(); ++i)
    if (const TZvRelay2LinkRes* r = g_pZvRelay2ActRes->Objects(i);
        r && r->bActive != 0 && r->ui32FromIP == ip && r->ui16FromPort == port)
      return true;
  // The own relay peers that answered the relay keep-alives: they forward
  // to this client before any contact's slot through them is usable.
  return OwnAnsweredRelayPeerAt(ip, port);
}

int CVcoHello::CheckInClientSession(uint32_t ui32SrcIP, uint16_t ui16SrcPort, uint32_t, uint16_t ui16SenderSrvCls,
                                    uint64_t ui64SenderZVID, uint16_t ui16DestSrvCls, uint64_t ui64DestZVID,
                                    uint32_t ui32WireCode, uint32_t) {
  TZvActEnvConfig* env = g_pZvActEnvConfig;
  if (!env || env->bSignedIn == 0) return 0;
  // A kind that names its sender must name one.
  if (ui16SenderSrvCls == 0 && ui64SenderZVID == 0) return NamesItsSender(ui32WireCode) ? 0 : 1;
  if (!IsRelayCode(ui32WireCode)) {
    if (!env->pUserDoc || env->pUserDoc->ui16SrvCls != ui16DestSrvCls || env->pUserDoc->ui64ZVID != ui64DestZVID)
      return 0;
  }
  if (ui16SenderSrvCls >= 0x7FFF) {
    zv::LogBoundedF("CVcoHello::CheckInClientSession() failure ui16ServiceClass=%d", ui16SenderSrvCls);
    return 0;
  }
  if (TZvLinkRes* link = LinkOf(ui16SenderSrvCls, ui64SenderZVID)) {
    // The account a package names is in its clear head: what counts is
    // where it came from. The relay check reply is what makes a slot
    // usable: it may come through any relay of the contact's slots.
    int32_t now = static_cast<int32_t>(plat::TimeNow());
    if (!OnRoadFor(*link, ui32WireCode, ui32SrcIP, ui16SrcPort)) {
      zv::LogBoundedF("CVcoHello::CheckInClientSession() wire code %u of %u:%llu from %s:%u refused", ui32WireCode,
                      ui16SenderSrvCls, static_cast<unsigned long long>(ui64SenderZVID),
                      plat::Ipv4Text(ui32SrcIP).c_str(), ui16SrcPort);
      // A keep-alive from elsewhere may be the contact that moved: the
      // server, which saw where it signed in, is asked, at most every 30 s.
      // Its answer moves the record, never the keep-alive.
      if (ui32WireCode == zvwire::C2C_IMPKeepAlive) {
        auto [it, fresh] = m_addressAsked.try_emplace(ZvAccountKey(ui16SenderSrvCls, ui64SenderZVID), now);
        if (fresh || now - it->second >= kAddressAskSeconds || now < it->second) {
          it->second = now;
          AskServerWhere(ui16SenderSrvCls, ui64SenderZVID);
        }
      }
      return 0;
    }
    link->tmLastPacket = now;
    if (link->tmFirstSeen == 0) link->tmFirstSeen = now;
    return 1;
  }
  return StrangerMaySend(ui32WireCode) ? 1 : 0;
}

namespace {

template <typename Table>
int CheckIn(Table* table, const uint8_t* key, uint16_t sendCount, int& bReAck) {
  if (!table) return 1;
  if (table->Touch(key)) {
    if (sendCount > 0 && table->AllowReAck(key, sendCount)) bReAck = 1;
    return 1;
  }
  auto* node = Table::NewNode(key, sendCount);
  if (!node) {
    table->EvictOldest();
    node = Table::NewNode(key, sendCount);
    if (!node) return 1;
  }
  table->Add(node);
  return 0;
}

}  // namespace

int CVcoHello::CheckDupC2CPackageAs(uint32_t ip, uint16_t port, const THelRecvEntry& entry, int& bReAck) {
  bReAck = 0;
  if (!entry.pPackage) return 1;
  uint8_t key[c_ui32C2CDupKeyLen];
  ZvMakeC2CDupKey(ip, port, entry.pPackage, key);
  return CheckIn(g_phtDupC2CPkg, key, TZvClientHead(entry.pPackage, ZvRecvLength(entry)).SendCount(), bReAck);
}

int CVcoHello::CheckDupUdpPackage(const THelRecvEntry& entry, int& bReAck) {
  bReAck = 0;
  const uint8_t* p = entry.pPackage;
  if (!p) return 1;
  switch (ZvDupTableOf(entry.ui32WireCode)) {
    case 1: {
      uint8_t key[c_ui32DupKeyLen];
      ZvMakeDupKey(entry.ui32PeerIP, entry.ui16PeerPort, p, key);
      return CheckIn(g_phtDupUdpPkg, key, TZvServerHead(p, ZvRecvLength(entry)).SendCount(), bReAck);
    }
    case 2: {
      // A kind that names its sender is the same package from whichever
      // address it comes: copies sent from other ports were taken as new.
      const bool named = NamesItsSender(entry.ui32WireCode);
      uint8_t key[c_ui32C2CDupKeyLen];
      ZvMakeC2CDupKey(named ? 0 : entry.ui32PeerIP, named ? 0 : entry.ui16PeerPort, p, key);
      return CheckIn(g_phtDupC2CPkg, key, TZvClientHead(p, ZvRecvLength(entry)).SendCount(), bReAck);
    }
    default:
      return 1;
  }
}

bool ZvGetContactChunk(uint16_t ui16SrvCls, uint64_t ui64ZVID, LinkChunkRecord& out) {
  int32_t index = ILink_GetLinkActResIndexBySrvClsZVID(ui16SrvCls, ui64ZVID);
  return index >= 0 && ILink_GetChunk(index, &out);
}
