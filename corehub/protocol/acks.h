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
