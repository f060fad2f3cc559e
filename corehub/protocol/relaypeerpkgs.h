// Peer packages through relay peers: a client that cannot reach a contact
// directly sends through the contact's relay peers (link mode 2), clients
// that serve as relay peer forward what comes for the accounts in their
// relay-to list, and the relayed-for account hands the forwarded package to
// the dispatcher of relayed peer packages. Also the relay link checks
// (640107, 640108), which travel only through a relay, and the relay
// keep-alive (640109) with its answer (640110), which travel directly.
//
// One layout on the three sides of the relay path:
//
//   inner package  the package for the contact as its direct form, with the
//                  relay slot's session number at head 36, the contact's
//                  peer words at 60/64 and a routing prefix over head 0-21;
//                  plain kinds back to back (640103: 160 bytes, 640201:
//                  116, 640107: 188, 640108: 176), encrypted kinds as their
//                  wire package. It is never cut: 640107 and 640108 do not
//                  fit the 162 bytes of a 640501 and ride in a 640502.
//   wrapper        640501-640504, sender -> relay: wire 0-87 the inner head
//                  readdressed to the relay (60/64 the slot's relay words,
//                  68/72 the relay), with the wrapper's code at 44, its own
//                  sequence number at 48, 0 at 52 and 84; wire 88 on the
//                  inner package (162 / 362 / 712 / 1340 bytes).
//   forwarded      640505-640508, relay -> relayed-for account: wire 0-59 a
//                  head of its own (0-31 the wrapper's ids, 32 size, 36 the
//                  relay-to entry's session number, 44 code, 48 and 52 the
//                  wrapper's, so that a repeated wrapper is forwarded as a
//                  repeat); wire 60 on the inner package as the wrapper
//                  carried it (its code at 104, its addressee at 128/132).
//                  The relay method of the encapsulation sends plain 0-87
//                  and then the bytes from plain 212, so the relay builds it
//                  as head 0-59, inner bytes 0-27 at 60-87, the rest at 212.
//
// Acknowledgements: the relay acknowledges a wrapper straight back to
// where it came from (that stops the wrapper's resends); a forwarded
// package is sent once and not acknowledged (its bytes 84-85 are inner
// bytes, which a resend would overwrite with a send count); the
// relayed-for account acknowledges the inner package to its sender by its
// own way to that contact. A relayed acknowledgement counts for the resend
// entry its sender's package left for the server-relay fallback: that one
// is keyed by the contact's public address.
#pragma once

#include <cstdint>

#include "corehub/protocol/helentries.h"

class CVcoHello;
struct LinkChunkRecord;

namespace zv {

// Where the inner package starts in a wrapper and in a forwarded package.
constexpr uint32_t c_ui32WrappedInnerAt = 88;
constexpr uint32_t c_ui32ForwardedInnerAt = 60;

// Wrappers: the readdressed 88-byte head and the inner package (at least
// the class's capacity of bytes readable) into a plain block of the class;
// the entry (wire code, class, destination set by the caller) gets the
// block and the capacity as body size. 0 when no plain block is free.
int32_t PackC2C2C_Relay252(CVcoHello& hello, const uint8_t* pHead, const uint8_t* pInner, THelSendEntry& entry);
int32_t PackC2C2C_Relay452(CVcoHello& hello, const uint8_t* pHead, const uint8_t* pInner, THelSendEntry& entry);
int32_t PackC2C2C_Relay800(CVcoHello& hello, const uint8_t* pHead, const uint8_t* pInner, THelSendEntry& entry);
int32_t PackC2C2C_Relay1432(CVcoHello& hello, const uint8_t* pHead, const uint8_t* pInner, THelSendEntry& entry);

// Relay forms for one relay slot (0..2) of the contact: build the inner
// package, wrap it and queue the wrapper to the slot's relay; 1 when queued,
// 0 when the slot is not usable or something failed. pData is the
// request's data (the acknowledgement: the received package).
int32_t PackC2C_IMPKeepAliveViaRelay(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                     const LinkChunkRecord& contact, int nSlot);
int32_t PackC2C_AckViaRelay(CVcoHello& hello, const uint8_t* pRecvPackage, THelSendEntry& entry,
                            const LinkChunkRecord& contact, int nSlot);
int32_t PackC2C_ShortMsgViaRelay(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                 const LinkChunkRecord& contact, int nSlot);
int32_t PackC2C_MiddleMsgViaRelay(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                  const LinkChunkRecord& contact, int nSlot);
int32_t PackC2C_LongMsgViaRelay(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                const LinkChunkRecord& contact, int nSlot);
int32_t PackC2C_PrsnUpdated_DateTimeViaRelay(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                             const LinkChunkRecord& contact, int nSlot);
int32_t PackC2C_PrsnUpdated_SmallDataViaRelay(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                              const LinkChunkRecord& contact, int nSlot);
int32_t PackC2C_PrsnUpdated_DataViaRelay(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                         const LinkChunkRecord& contact, int nSlot);
int32_t PackC2C_PrsnRequest_DataViaRelay(CVcoHello& hello, const uint8_t* pData, THelSendEntry& entry,
                                         const LinkChunkRecord& contact, int nSlot);

// A relay slot that takes packages: in use and answered (state 2).
bool RelaySlotUsable(const LinkChunkRecord& contact, int nSlot);

// Relay side (640501-640504) and receiving side (640505-640508).
void UnpackC2C2C_Relay(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry);
void UnpackC2C2C_Relayed(CVcoHello& hello, uint32_t ui32Passphrase, const THelRecvEntry& entry);

}  // namespace zv
