// The acknowledgements the receive dispatch builds for accepted packages:
// 640201 for peer packages, 630403 for server packages. Their relayed forms
// (through the server relay or through the contact's relay peers) come with
// their families, which install the builders.
#pragma once

#include <cstdint>

#include "corehub/protocol/helentries.h"

class CVcoHello;
struct LinkChunkRecord;

// Builds and queues a relayed acknowledgement of the received package for
// the contact; prepared is the entry the dispatch prepared for the direct
// form (destination, device words, times).
using TZvRelayAckFn = void (*)(CVcoHello& hello, const uint8_t* pRecvPackage, const LinkChunkRecord& contact,
                               const THelSendEntry& prepared);
// Through the server relay: contacts with the server-relay flag or link mode 4.
void ZvSetServerRelayAck(TZvRelayAckFn fn);
// The relay-peer sibling is set in relaypeerhooks.h.

// The acknowledgement of a chat or presence package of a reached contact
// that came straight from the contact's own address goes straight back
// there, whatever relay road the contact's record still names: that road
// may be the one that broke (a server that lost the session). Otherwise as
// CVcoHello::PackC2C_Ack. prepared holds the datagram's source.
int ZvPackPeerAckByRoad(CVcoHello& hello, const uint8_t* p, uint16_t senderCls, uint64_t senderZvid,
                        THelSendEntry& prepared);

// Acknowledges a package that came inside a relay package (ie describes
// it) to its sender, the account given, the way this client reaches that
// contact: directly, or again through a relay. The caller has checked that
// the package is long enough for what the acknowledgement reads.
void ZvAckCarried(CVcoHello& hello, const THelRecvEntry& ie, uint16_t senderCls, uint64_t senderZvid);
