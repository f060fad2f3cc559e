/*
 * Builds acknowledgements for packages received from peers and from the server, and uses incoming
 * ones to end the resending of our own packages. An outgoing one is written into a plain block
 * from the pool and handed over in the send entry, or passed to a relay hook when the contact is
 * reached through a relay. An incoming one is turned back into a resend key of address, session
 * number and two numbers of the package it names, and that key's node is removed from the shared
 * resend table.
 */
#include "corehub/protocol/acks.h"

#include "common/log.h"
#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/protocol/chatkeys.h"
#include "corehub/protocol/codetables.h"
#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/families.h"
#include "corehub/protocol/hellovco.h"
#include "corehub/protocol/peerpkgs.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/relaypeerhooks.h"
#include "corehub/protocol/udptables.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/digests.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "platform/clock.h"

namespace {

// Null until ZvSetServerRelayAck is called; until then RelayAck does nothing for contacts behind
// the server relay.
TZvRelayAckFn g_pfServerRelayAck = nullptr;

const TZvDevice* Device() { return g_pZvSysEnvConfig ? g_pZvSysEnvConfig->pDevice : nullptr; }

// Null means no block. Otherwise the caller puts the block into its send entry, which carries it
// from then on.
uint8_t* TakePlainBlock() {
  CVekorMem* pool = g_pPools[PlainPool(0)];
  return pool ? static_cast<uint8_t*>(pool->Alloc()) : nullptr;
}

void RelayAck(TZvRelayAckFn fn, CVcoHello& hello, const uint8_t* p, const LinkChunkRecord& contact,
              const THelSendEntry& prepared) {
  if (fn) fn(hello, p, contact, prepared);
}

void UnpackPeerAck(CVcoHello& hello, uint32_t, const THelRecvEntry& entry) { hello.UnpackC2C_Ack(entry); }
void UnpackServerAck(CVcoHello& hello, uint32_t, const THelRecvEntry& entry) { hello.UnpackS2C_Ack(entry); }

constexpr TZvUnpackerRow kUnpackers[] = {{zvwire::C2C_Ack, &UnpackPeerAck}, {zvwire::S2C_Ack, &UnpackServerAck}};

}  // namespace

const TZvFamilyRows c_ZvAckRows = {{}, kUnpackers};

void ZvSetServerRelayAck(TZvRelayAckFn fn) { g_pfServerRelayAck = fn; }

// Returns 1 when the entry holds a package to send. A 0 means there is nothing to send from this
// entry, which covers failure but also an acknowledgement already handed to a relay hook.
int CVcoHello::PackC2C_Ack(const uint8_t* p, uint16_t ui16SenderSrvCls, uint32_t ui32SenderZVIDLow,
                           uint32_t ui32SenderZVIDHigh, THelSendEntry& entry) {
  if (!p) return 0;
  uint64_t zvid = static_cast<uint64_t>(ui32SenderZVIDHigh) << 32 | ui32SenderZVIDLow;
  uint32_t code = PkgU32(p, 44);
  // A forwarded relay package is sent once and not acknowledged; its
  // receiver acknowledges the package inside to that package's sender.
  if (code >= zvwire::C2C2C_Relayed252 && code <= zvwire::C2C2C_Relayed1432) return 0;
  // A relay wrapper is acknowledged hop by hop, straight back to where it
  // came from: it names no sender to look up.
  if (code < zvwire::C2C2C_Relay252 || code > zvwire::C2C2C_Relay1432) {
    LinkChunkRecord contact;
    if (!ZvGetContactChunk(ui16SenderSrvCls, zvid, contact)) return 0;
    // Tested before the peer relay, so a contact with the server-relay flag and handshake type 2
    // goes by the server.
    if (contact.bViaServerRelay != 0 || contact.nHandshakeType == 4) {
      RelayAck(g_pfServerRelayAck, *this, p, contact, entry);
      return 0;
    }
    if (contact.nHandshakeType == 2) {
      RelayAck(ZvRelayPeerAck(), *this, p, contact, entry);
      return 0;
    }
  }
  uint8_t* b = TakePlainBlock();
  if (!b) return 0;
  entry.ui32PlainBodySize = zv::ZvBuildPeerAck(p, ui16SenderSrvCls, zvid, b);
  entry.pPackagePlain = b;
  return 1;
}

// Picks the road by where the package came from. If a contact marked as behind the server relay
// sent a chat or presence package from its own public or LAN address, the answer goes straight
// back there; other cases are left to PackC2C_Ack.
int ZvPackPeerAckByRoad(CVcoHello& hello, const uint8_t* p, uint16_t senderCls, uint64_t senderZvid,
                        THelSendEntry& prepared) {
  uint32_t code = p ? PkgU32(p, 44) : 0;
  uint32_t ip = prepared.ui32PeerIP;
  uint16_t port = prepared.ui16PeerPort;
  LinkChunkRecord c;
  // The contact lookup must stay ahead of the tests on c, because it is what fills the record; the
  // chain stops there when the contact is unknown.
  bool straight = ((code >= zvwire::C2C_ShortMsg && code <= zvwire::C2C_LongMsg) ||
                   (code >= zvwire::C2C_PrsnUpdated_DateTime && code <= zvwire::C2C_PrsnRequest_Data)) &&
                  ZvGetContactChunk(senderCls, senderZvid, c) && c.bLinkAlive &&
                  (c.bViaServerRelay != 0 || c.nHandshakeType == 4) &&
                  ((ip == c.ui32PublicIP && port == c.ui16PublicPort) || (ip == c.ui32LanIP && port == c.ui16LanPort));
  if (!straight)
    return hello.PackC2C_Ack(p, senderCls, static_cast<uint32_t>(senderZvid), static_cast<uint32_t>(senderZvid >> 32),
                             prepared);
  uint8_t* b = TakePlainBlock();
  if (!b) return 0;
  prepared.ui32PlainBodySize = zv::ZvBuildPeerAck(p, senderCls, senderZvid, b);
  prepared.pPackagePlain = b;
  return 1;
}

// Builds a send entry from scratch and queues it. An unknown contact or an empty pool ends it
// without an acknowledgement.
void ZvAckCarried(CVcoHello& hello, const THelRecvEntry& ie, uint16_t cls, uint64_t zvid) {
  const uint8_t* p = ie.pPackage;
  const TZvClientHead head(p, ZvRecvLength(ie));
  LinkChunkRecord c;
  if (!ZvGetContactChunk(cls, zvid, c)) return;
  CVekorMem* pool = g_pPools[10];
  auto* se = static_cast<THelSendEntry*>(pool ? pool->Alloc() : nullptr);
  if (!se) return;
  uint32_t now = static_cast<uint32_t>(plat::TimeNow());
  *se = THelSendEntry{};
  se->ui32WireCode = zvwire::C2C_Ack;
  se->ui32DeviceWord1 = head.DeviceWord1();
  se->ui32DeviceWord2 = head.DeviceWord2();
  se->ui32PlainBodySize = 8;
  // Handshake type 0 selects the LAN address, any other type the public one.
  bool lan = c.nHandshakeType == 0;
  se->ui32PeerIP = lan ? c.ui32LanIP : c.ui32PublicIP;
  se->ui16PeerPort = lan ? c.ui16LanPort : c.ui16PublicPort;
  se->tmRecv = ie.tmRecv;
  // Created and due at the same moment, so the entry does not wait.
  se->tmCreate = se->tmDue = now;
  // A relay hook also ends in 0 here, and the entry is then freed; a hook must therefore not keep
  // a reference to it.
  if (!hello.PackC2C_Ack(p, cls, static_cast<uint32_t>(zvid), static_cast<uint32_t>(zvid >> 32), *se)) {
    CVcoHello::FreeSendEntryPlain(se, 0);
    return;
  }
  THelMsgEntry node{zvwire::C2C_Ack, 0, nullptr, se, nullptr};
  // Once queued, the entry belongs to the queue; if queuing fails it has to be released here.
  if (!hello.PutHelloMsgQueue(node)) CVcoHello::FreeSendEntryPlain(se, 0);
}

void CVcoHello::UnpackC2C_Ack(const THelRecvEntry& entry) {
  const uint8_t* p = entry.pPackage;
  const TZvClientHead head(p, ZvRecvLength(entry));
  if (!head.Complete() || !g_phtRedoUdpPkg || head.SubHeaderLen() > 20) return;
  uint8_t key[c_ui32ResendKeyLen];
  auto take = [&](uint32_t ip, uint16_t port) {
    // The session number comes from the answer's head, and 108 and 112 name the package being
    // answered.
    ZvMakeResendKey(ip, port, head.SessionNo(), PkgU32(p, 108), PkgU32(p, 112), key);
    CHelVcoRedoUdpPkgNode* n = g_phtRedoUdpPkg->Lookup(key);
    if (!n) return false;
    // The contact's answer: the chat arrived, whatever its other copies do.
    // A relay peer's answer to its wrapper says only that the relay has it.
    if (const THelSendEntry* sent = n->pSendEntry;
        sent && (sent->ui32WireCode < zvwire::C2C2C_Relay252 || sent->ui32WireCode > zvwire::C2C2C_Relay1432))
      zv::ZvChatArrived(zv::ZvChatSeqOf(*sent));
    // Comes after the chat is reported, since the sent entry is reached through the node being
    // removed.
    g_phtRedoUdpPkg->Remove(key);
    return true;
  };
  if (take(entry.ui32PeerIP, entry.ui16PeerPort)) return;
  // The answer may come back by another road than the package went (sent
  // directly, answered through a relay): what it names is then found under
  // the contact's addresses, if it came by one of that contact's roads.
  LinkChunkRecord c;
  // The public address is tried first and the LAN one only if that finds nothing, so one answer
  // removes at most one node.
  if (ZvOnContactRoad(head.SenderSrvCls(), head.SenderZVID(), entry.ui32PeerIP, entry.ui16PeerPort) &&
      ZvGetContactChunk(head.SenderSrvCls(), head.SenderZVID(), c) && !take(c.ui32PublicIP, c.ui16PublicPort))
    take(c.ui32LanIP, c.ui16LanPort);
}

int CVcoHello::PackC2S_Ack(const uint8_t* p, THelSendEntry& entry) {
  if (!p) return 0;
  uint8_t* b = TakePlainBlock();
  if (!b) return 0;
  VekorEncdecGUID32(b);
  PkgPutU16(b, 32, 252);
  PkgPutU32(b, 36, PkgU32(p, 36));
  PkgPutU32(b, 44, zvwire::C2S_Ack);
  PkgPutU32(b, 48, VekorNextPackageSeqNo());
  PkgPutU16(b, 86, 12);
  PkgPutU16(b, 88, 8);
  // Without a device record these head fields are not written, but the package is still built.
  if (const TZvDevice* d = Device()) {
    PkgPutU16(b, 56, d->ui16DeviceValue);
    PkgPutU32(b, 60, d->ui32DeviceWord1);
    PkgPutU32(b, 64, d->ui32DeviceWord2);
    PkgPutU32(b, 92, d->ui32LocalIP);
    PkgPutU16(b, 96, d->ui16LocalPort);
  }
  // Names the acknowledged package by its head values at 48 and 52. UnpackS2C_Ack reads the same
  // two places, 212 and 216, in the other direction.
  PkgPutU32(b, 212, PkgU32(p, 48));
  PkgPutU32(b, 216, PkgU32(p, 52));
  entry.pPackagePlain = b;
  entry.ui32PlainBodySize = 8;
  entry.ui32PeerIP = zv::HelloServerIp();
  entry.ui16PeerPort = zv::HelloServerPort();
  return 1;
}

// Looks under the sending address alone; there is no second try under another address as there is
// for contacts.
void CVcoHello::UnpackS2C_Ack(const THelRecvEntry& entry) {
  const uint8_t* p = entry.pPackage;
  const TZvServerHead head(p, ZvRecvLength(entry));
  if (!head.Complete() || !g_phtRedoUdpPkg) return;
  uint8_t key[c_ui32ResendKeyLen];
  ZvMakeResendKey(entry.ui32PeerIP, entry.ui16PeerPort, head.SessionNo(), PkgU32(p, 212), PkgU32(p, 216), key);
  g_phtRedoUdpPkg->Remove(key);
}
