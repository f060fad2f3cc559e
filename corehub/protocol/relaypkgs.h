// Peer packages through the server relay: the wrappers 630701-630704 that
// carry a peer package to the hello server, the server-relay forms of the
// peer packages that go that way, the relay deliveries 630705-630708 that
// bring one from the server, and the dispatcher of relayed peer packages
// (also used by the relay-peer family for what relay peers forward).
//
// An inner package is built as its direct form with a routing prefix in
// head 0-21, the contact's peer words in head 60/64 and the sign-in value
// in head 80; plain kinds are then laid back to back (head, sub-header,
// body), encrypted kinds as their wire package under the fixed passphrase.
#pragma once

#include <cstdint>

#include "corehub/protocol/helentries.h"
#include "corehub/protocol/relaypeerhooks.h"

class CVcoHello;
struct LinkChunkRecord;

namespace zv {

// Bytes of an inner package a wrapper of each size class carries.
constexpr uint32_t c_aui32RelayCapacity[4] = {162, 362, 712, 1340};

// Wrappers: pInner holds at least the class's capacity; the entry's wire
// code is set. Takes a plain block of the class, fills the head and copies
// the inner package to plain 212; the destination is the hello server.
// 0 when no plain block is free.
int32_t PackC2S2C_Relay252(CVcoHello& hello, const uint8_t* pInner, THelSendEntry& entry);
int32_t PackC2S2C_Relay452(CVcoHello& hello, const uint8_t* pInner, THelSendEntry& entry);
int32_t PackC2S2C_Relay800(CVcoHello& hello, const uint8_t* pInner, THelSendEntry& entry);
int32_t PackC2S2C_Relay1432(CVcoHello& hello, const uint8_t* pInner, THelSendEntry& entry);
int32_t PackC2S2C_Relay(uint16_t ui16SizeClass, CVcoHello& hello, const uint8_t* pInner, THelSendEntry& entry);

// Server-relay forms: build the inner package for the contact, wrap it and
// hand the wrapper to the hello queue as a ready entry. pData is the
// request's data. The caller's entry gets the inner wire code and body
// length and owns no block afterwards. 1 when the wrapper was queued.
int32_t PackC2S2C_IMPKeepAlive(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                               const LinkChunkRecord& contact);
int32_t PackC2S2C_IMPKeepAliveSrvRelay(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                       const LinkChunkRecord& contact);
int32_t PackC2S2C_ShortMsg(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                           const LinkChunkRecord& contact);
int32_t PackC2S2C_MiddleMsg(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                            const LinkChunkRecord& contact);
int32_t PackC2S2C_LongMsg(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                          const LinkChunkRecord& contact);
int32_t PackC2S2C_PrsnUpdated_DateTime(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                       const LinkChunkRecord& contact);
int32_t PackC2S2C_PrsnUpdated_SmallData(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                        const LinkChunkRecord& contact);
int32_t PackC2S2C_PrsnUpdated_Data(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                   const LinkChunkRecord& contact);
int32_t PackC2S2C_PrsnRequest_Data(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                   const LinkChunkRecord& contact);
// The chat and presence form of an inner code (640301-640303,
// 640401-640404); null for another code.
using TZvServerRelayFormFn = int32_t (*)(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                         const LinkChunkRecord& contact);
TZvServerRelayFormFn ServerRelayForm(uint32_t ui32InnerCode);
// The acknowledgement 640201 of a received package for its sender.
int32_t PackC2S2C_Ack(CVcoHello& hello, const uint8_t* pRecvPackage, const LinkChunkRecord& contact,
                      const THelSendEntry& prepared);
// The same as the acknowledgement road of acks.h takes it.
void ZvServerRelayAck(CVcoHello& hello, const uint8_t* pRecvPackage, const LinkChunkRecord& contact,
                      const THelSendEntry& prepared);

// Relay deliveries 630705-630708: the inner package at wire offset 60,
// handed to the dispatcher when it is addressed to the own account.
void UnpackS2C_RelayPackage(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry);

// The entry of the package a carrier of size class ui16SizeClass holds at
// ui32At: its code and class, and a length of what the carrier's class
// holds and no byte past the datagram. False when the carrier is short or
// of another class, or the package is not for the own account.
bool ZvCarriedEntry(const THelRecvEntry& carrier, uint32_t ui32At, uint16_t ui16SizeClass, THelRecvEntry& inner);

// Runs the unpacker of an inner package by its wire code (entry: the inner
// package, its size class and length, the outer package's source and
// times). An inner package of a size class above the entry's is refused,
// and every read stays inside the entry's length.
void DispatchRelayedC2C(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry);

}  // namespace zv
