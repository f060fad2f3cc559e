// Where the relay-peer family (link mode 2: packages carried through the
// contact's relay peers, and the relay link checks 640107/640108) plugs
// into the rest of the engine. Everything that family offers is set here,
// by the core's wiring.
#pragma once

#include <cstdint>
#include <span>

#include "corehub/protocol/acks.h"
#include "corehub/protocol/codetables.h"
#include "corehub/protocol/helentries.h"

class CVcoHello;
struct LinkChunkRecord;

namespace zv {

// Builds and queues the relay-peer forms of a package for the contact;
// pData is the request's data. One per inner code: 640103, 640301-640303,
// 640401-640404. False for another code.
using TZvRelayPeerFormFn = int32_t (*)(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                       const LinkChunkRecord& contact);
bool ZvSetRelayPeerForm(uint32_t ui32InnerCode, TZvRelayPeerFormFn fn);
TZvRelayPeerFormFn ZvRelayPeerForm(uint32_t ui32InnerCode);

// The unpackers of the relay link checks 640107 and 640108 when they come
// out of a relayed form (the relayed dispatch calls them while signed in).
// False for another code.
bool ZvSetRelayedLinkCheck(uint32_t ui32WireCode, TZvUnpackFn fn);
TZvUnpackFn ZvRelayedLinkCheck(uint32_t ui32WireCode);

}  // namespace zv

// The acknowledgement 640201 through the contact's relay peers (beside its
// server-relay sibling of acks.h).
void ZvSetRelayPeerAck(TZvRelayAckFn fn);
TZvRelayAckFn ZvRelayPeerAck();

namespace zv {

// The whole road as its family lists it.
struct TZvRelayPeerFormRow {
  uint32_t ui32InnerCode;
  TZvRelayPeerFormFn fn;
};
struct TZvRelayPeerRoad {
  std::span<const TZvRelayPeerFormRow> forms;
  TZvRelayAckFn ack;
  std::span<const TZvUnpackerRow> relayedLinkChecks;
};
// False when a row names a code without a slot.
bool ZvInstallRelayPeerRoad(const TZvRelayPeerRoad& road);

}  // namespace zv
