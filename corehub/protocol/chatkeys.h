// One identity per chat, whatever road its copies take. A chat goes
// directly, through each usable relay peer, through the server relay, and
// is sent again on each of them: the receiver shows it once, and the
// sender tells it lost once, after its last road gave up, never after a
// road said it arrived. Both memories are fixed rings (no allocation per
// package); every call runs under the core lock.
#pragma once

#include <cstdint>

#include "corehub/protocol/helentries.h"

namespace zv {

// Receiving: the opened chat (plain layout: sender at 124/128, the
// sequence copy at 104, its own address at 92/96, the body from 212) of
// wire code 640301-640303.
// True when a copy of it was shown before; otherwise it is remembered.
bool ZvChatSeenBefore(uint32_t ui32WireCode, const uint8_t* pPlain);

// Sending: the sequence number of the chat a resend entry carries (a
// direct chat, or one inside a relay-peer wrapper, a relay resend entry or
// a server-relay wrapper); 0 when it carries none.
uint32_t ZvChatSeqOf(const THelSendEntry& entry);
// The contact took the chat, by any road: it is never told lost.
void ZvChatArrived(uint32_t ui32Seq);
bool ZvChatHasArrived(uint32_t ui32Seq);
// One road of the chat gave up. True when the chat is to be told lost
// now: it has not arrived, was not told before, and no other entry of the
// resend table still carries it (pSelf, the entry giving up, may still be
// in it). Entries put back for a resend during the current watch run
// count as carriers too (ZvChatResending). Once true it stays told.
bool ZvChatToTellLost(uint32_t ui32Seq, const THelSendEntry* pSelf);

// A chat entry went back into the hello queue during this watch run.
void ZvChatResending(uint32_t ui32Seq);
// A watch run ends: the entries it put back are in the send ring.
void ZvChatResendsQueued();

// Forgets both memories (the core's tables go).
void ZvResetChatKeys();

}  // namespace zv
