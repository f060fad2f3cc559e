/*
 * Builds the server's packages for sign-in, contact addresses, keep-alive, tunnels and relays in
 * their plain form. Each packer creates a ServerPackage from wire code, size class, sub-header
 * kind, body size and encryption flag, has WriteServerHead fill the head, then stores its fields
 * at absolute offsets. The body starts at 212 whatever the sub-header, so a field must end by 212
 * plus the body size. No state is kept between calls, and sealing the result for the wire is left
 * to the caller.
 */
#include "service/packers.h"

#include <algorithm>

#include "common/wirecodes.h"

namespace zv::svc {

namespace {

// Slots lie 12 bytes apart with bytes 6 and 7 of each left unwritten. The three take 36 bytes,
// which the caller's body must have room for from at onwards.
void PutSlots(ByteImage& m, size_t at, const RelaySlots& slots) {
  for (size_t i = 0; i < slots.size(); ++i) {
    m.U32(at + 12 * i, slots[i].ip);
    m.U16(at + 12 * i + 4, slots[i].port);
    m.U32(at + 12 * i + 8, slots[i].value);
  }
}

}  // namespace

ServerPackage PackSignInReply(const ServerHead& h, AccountId to, const SignInReply& r) {
  ServerPackage p(zvwire::S2C_LoginMasterAct_Return, 1, ServerSub::S36, 152, true);
  WriteServerHead(p, h, to.serviceClass, to.number);
  ByteImage& m = p.plain;
  m.U32(212, r.answeredSequence);
  // 216: the 80-byte sign-in block, 296 the sign-in byte and 298 a u16: the
  // stand-in has nothing to keep in them.
  m.Put(300, r.serverDate, sizeof(r.serverDate));
  m.U16(306, r.resultCode);
  m.U8(308, r.success);
  m.U32(312, r.signInValue);
  m.U32(324, r.sessionWord1);
  m.U32(328, r.sessionWord2);
  m.Put(332, r.installationId, sizeof(r.installationId));
  m.U32(348, r.deviceWord1);
  m.U32(352, r.deviceWord2);
  m.U32(356, r.publicIp);
  m.U16(360, r.publicPort);
  return p;
}

ServerPackage PackLinkAddresses(const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                const std::vector<ContactAddress>& entries) {
  ServerPackage p(zvwire::S2C_LoginMasterAct_LinkAddress, 3, ServerSub::S36, 1196, true);
  WriteServerHead(p, h, to.serviceClass, to.number);
  ByteImage& m = p.plain;
  // A longer list loses its tail without an error, and the count sent is the shortened one.
  // Twenty-seven entries end at 220 + 44 * 27 = 1408, which is also 212 + 1196, so raising the
  // limit would write past the body.
  size_t n = std::min(entries.size(), kLinkAddressEntries);
  m.U32(212, answeredSequence);
  m.U16(216, uint16_t(n));
  for (size_t i = 0; i < n; ++i) {
    const ContactAddress& e = entries[i];
    size_t at = 220 + 44 * i;
    // The class takes two bytes and the number starts at +4; the gaps at +2, +24 and +42 stay
    // unwritten. The relay slots have no place in this entry.
    m.U16(at + 0, e.account.serviceClass);
    m.U64(at + 4, e.account.number);
    m.U32(at + 12, e.peerWord1);
    m.U32(at + 16, e.peerWord2);
    m.U32(at + 20, e.session);
    m.U32(at + 28, e.publicIp);
    m.U16(at + 32, e.publicPort);
    m.U32(at + 36, e.localIp);
    m.U16(at + 40, e.localPort);
  }
  return p;
}

ServerPackage PackRelayLinkAddresses(const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                     const std::vector<ContactAddress>& entries) {
  ServerPackage p(zvwire::S2C_LoginMasterAct_VsRelayLinkAddress, 3, ServerSub::S36, 1208, true);
  WriteServerHead(p, h, to.serviceClass, to.number);
  ByteImage& m = p.plain;
  // The same cut as for 600105, with larger entries: 220 + 80 * 15 = 1420 = 212 + 1208.
  size_t n = std::min(entries.size(), kRelayLinkAddressEntries);
  m.U32(212, answeredSequence);
  m.U16(216, uint16_t(n));
  for (size_t i = 0; i < n; ++i) {
    const ContactAddress& e = entries[i];
    size_t at = 220 + 80 * i;
    PutSlots(m, at, e.relays);
    // The slots fill the first 36 bytes, so the account follows them. Unlike in the 44-byte entry,
    // class and local port are written as 32 bits here, while the public port stays at 16.
    m.U32(at + 36, e.account.serviceClass);
    m.U64(at + 40, e.account.number);
    m.U32(at + 48, e.peerWord1);
    m.U32(at + 52, e.peerWord2);
    m.U32(at + 56, e.session);
    m.U32(at + 64, e.publicIp);
    m.U16(at + 68, e.publicPort);
    m.U32(at + 72, e.localIp);
    m.U32(at + 76, e.localPort);
  }
  return p;
}

ServerPackage PackKeepAliveReply(const ServerHead& h, uint32_t answeredSequence) {
  ServerPackage p(zvwire::S2C_PeerKeepAlive_Return, 0, ServerSub::S24, 28, false);
  WriteServerHead(p, h);
  p.plain.U32(212, answeredSequence);
  return p;
}

ServerPackage PackTunnelNotice(const ServerHead& h, const TunnelPeer& asker) {
  ServerPackage p(zvwire::S2C_TunnelNotice, 1, ServerSub::S24, 40, true);
  WriteServerHead(p, h);
  ByteImage& m = p.plain;
  // The same TunnelPeer has different offsets in the reply: there the answered sequence comes
  // first and the session is left out. The two layouts cannot share a helper as they stand.
  m.U32(212, asker.peerWord1);
  m.U32(216, asker.peerWord2);
  m.U16(220, asker.account.serviceClass);
  m.U64(224, asker.account.number);
  m.U32(240, asker.session);
  m.U32(244, asker.publicIp);
  m.U16(248, asker.publicPort);
  m.U8(250, asker.notBehindNat);
  return p;
}

ServerPackage PackTunnelReply(const ServerHead& h, uint32_t answeredSequence, const TunnelPeer& contact) {
  ServerPackage p(zvwire::S2C_TunnelReply, 0, ServerSub::None, 32, false);
  WriteServerHead(p, h);
  ByteImage& m = p.plain;
  m.U32(212, answeredSequence);
  m.U32(216, contact.peerWord1);
  m.U32(220, contact.peerWord2);
  m.U16(224, contact.account.serviceClass);
  m.U64(228, contact.account.number);
  m.U32(236, contact.publicIp);
  m.U16(240, contact.publicPort);
  m.U8(242, contact.notBehindNat);
  return p;
}

ServerPackage PackServerAck(const ServerHead& h, uint32_t ackedSequence, uint32_t ackedHead52) {
  ServerPackage p(zvwire::S2C_Ack, 0, ServerSub::None, 8, false);
  WriteServerHead(p, h);
  p.plain.U32(212, ackedSequence);
  p.plain.U32(216, ackedHead52);
  return p;
}

ServerPackage PackContactRelaySlots(const ServerHead& h, AccountId to, AccountId contact, const RelaySlots& slots) {
  ServerPackage p(zvwire::S2C_ImLinkRelayPeers, 0, ServerSub::S36, 48, false);
  WriteServerHead(p, h, to.serviceClass, to.number);
  // Number and slots start at 216 and 224; the two bytes after the class stay unwritten. The slots
  // end at 260, the end of the 48-byte body.
  p.plain.U16(212, contact.serviceClass);
  p.plain.U64(216, contact.number);
  PutSlots(p.plain, 224, slots);
  return p;
}

ServerPackage PackOwnRelaySlots(const ServerHead& h, AccountId to, uint32_t answeredSequence, const RelaySlots& slots) {
  ServerPackage p(zvwire::S2C_ImMyRelayPeers, 0, ServerSub::S36, 40, false);
  WriteServerHead(p, h, to.serviceClass, to.number);
  p.plain.U32(212, answeredSequence);
  // The slots belong to the addressee, whom the sub-header already names, so no account precedes
  // them and they start eight bytes earlier than in 630602.
  PutSlots(p.plain, 216, slots);
  return p;
}

ServerPackage PackRelayValue(const ServerHead& h, AccountId to, AccountId contact, uint32_t value) {
  ServerPackage p(zvwire::S2C_ImRelay2LinkValue, 0, ServerSub::S36, 16, false);
  WriteServerHead(p, h, to.serviceClass, to.number);
  p.plain.U16(212, contact.serviceClass);
  p.plain.U64(216, contact.number);
  // The contact is laid out as in 630602, with the single value where the slots would begin.
  p.plain.U32(224, value);
  return p;
}

}  // namespace zv::svc
