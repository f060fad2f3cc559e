// The package families of the engine, as rows that the core's wiring
// installs into the encoder and decoder tables and the relay roads.
#pragma once

#include "corehub/protocol/codetables.h"
#include "corehub/protocol/relaypeerhooks.h"
#include "corehub/protocol/serverpkgs.h"

// Account server: sign-in, keep-alive, sign-outs, sign-up, account changes,
// lost password; and its replies.
extern const TZvFamilyRows c_ZvAccountRows;
extern const zv::TZvReplyFamily c_ZvAccountReplies;
// IM server: tunnels, relay peers, relay results, message-box notices.
extern const TZvFamilyRows c_ZvImServerRows;
// Share server: publishing, download, event and version requests; replies.
extern const TZvFamilyRows c_ZvShareRows;
extern const zv::TZvReplyFamily c_ZvShareReplies;
// SNS server: relationships, account documents, ranks, searches; replies.
extern const TZvFamilyRows c_ZvSnsRows;
extern const zv::TZvReplyFamily c_ZvSnsReplies;
// The acknowledgements of peers and of the server.
extern const TZvFamilyRows c_ZvAckRows;
// Packages between clients.
extern const TZvFamilyRows c_ZvPeerRows;
// The server relay: wrappers, relayed chat, deliveries.
extern const TZvFamilyRows c_ZvServerRelayRows;
// Relay peers: relay keep-alive, link checks, wrappers and forwarding; and
// the relay-peer road that the peer packages take in link mode 2.
extern const TZvFamilyRows c_ZvRelayPeerRows;
extern const zv::TZvRelayPeerRoad c_ZvRelayPeerRoad;
