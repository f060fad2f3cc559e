// One identity per chat, whatever road its copies take. A chat goes
// directly, through each usable relay peer, through the server relay, and
// is sent again on each of them: the receiver shows it once, and the
// sender tells it lost once, after its last road gave up, never after a
// road said it arrived. Every call runs under the core lock.
#pragma once

#include <cstdint>

#include "corehub/protocol/helentries.h"

namespace zv {

// Receiving: the opened chat (plain layout: sender at 124/128, the
// sequence copy at 104, its own address at 92/96, the body from 212) of
// wire code 640301-640303.
// True when a copy of it was taken before; otherwise it is remembered,
// and is out at the host under a new ticket until the host returns it.
bool ZvChatSeenBefore(uint32_t ui32WireCode, const uint8_t* pPlain);
// The ticket of the chat the last ZvChatSeenBefore took or met while its
// first copy is still out at the host; 0 when it was shown already, or
// none was met since ZvChatForgetLast. A copy the duplicate filter knew
// is not opened: it waits for the newest chat out (bUnopened).
uint64_t ZvChatLastTicket();
void ZvChatForgetLast(bool bUnopened = false);
// The block the chat of the ticket goes to the message box in (sender,
// time, flag and record, as the message box copies them).
void ZvChatTakenBlock(uint64_t ui64Ticket, const uint8_t* pData);
// A chat block handed to the host: the ticket of the oldest chat out with
// these fields (0: none). The chats out before it were never handed over
// (dropped on the way): they are forgotten, so that a copy is shown.
uint64_t ZvChatHandedOver(const uint8_t* pData);
// The chat of the ticket did not reach the host; forgotten the same way.
void ZvChatDropped(uint64_t ui64Ticket);
// The host returned the chat of the ticket, shown: its key goes to the
// account folder's file.
void ZvChatShown(uint64_t ui64Ticket);
// Its key goes to the file now, shown or not (the host took too long).
void ZvChatKeepKey(uint64_t ui64Ticket);
enum class EZvChatFate : uint8_t { Out, Shown, Dropped };
EZvChatFate ZvChatFateOf(uint64_t ui64Ticket);

// Sending: the sequence number of the chat a resend entry carries (a
// direct chat, or one inside a relay-peer wrapper, a relay resend entry or
// a server-relay wrapper); 0 when it carries none.
uint32_t ZvChatSeqOf(const THelSendEntry& entry);
// The contact took the chat, by any road: it is never told lost. Its road
// then counts as answered: the server relay's when bByServer, else the
// contact's own.
void ZvChatArrived(uint32_t ui32Seq, bool bByServer = false);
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

// --- Sending order ----------------------------------------------------
//
// Copies on one road arrive in the order they went, but a later chat on a
// quicker road would overtake an earlier one still on its way on another,
// and the first chats on a road not yet answered may be dropped and come
// again behind the others. So a chat goes on a road only when every earlier
// chat to its contact still under way went on that road before it, and a
// new chat goes behind earlier ones under way only on a road the contact
// has answered on, or that had c_ui32ChatRoadTrialFor seconds to answer. A
// chat counts as under way until it arrived, was told lost or
// c_ui32ChatUnderWayFor seconds passed, so a dead road holds nothing for
// ever. Seconds of the platform clock.

enum class EZvPeerRoute : uint8_t;
constexpr uint32_t c_ui32ChatUnderWayFor = 20;
constexpr uint32_t c_ui32ChatRoadTrialFor = 6;
// Chats to one contact under way at once: a paste sent in one go would
// overrun the receiver's share of its ring (128) and the lost ones would
// come with their resends behind the later ones.
constexpr uint32_t c_ui32ChatWindow = 32;
// A chat that had to go again may be lost (its receiver crashed): it holds
// the later ones until it arrived or was told lost, at most this long.
constexpr uint32_t c_ui32ChatResentFor = 90;
// The road bit of a chat's road (0 for none).
uint8_t ZvChatRoadBit(EZvPeerRoute route);
constexpr uint8_t c_ui8ChatRoadServer = 8;

// A new chat to the contact went on the roads (bits).
void ZvChatUnderWay(uint32_t ui32Seq, uint16_t ui16SrvCls, uint64_t ui64ZVID, uint8_t ui8Roads);
// A copy of the chat went on another road too.
void ZvChatOnRoad(uint32_t ui32Seq, uint8_t ui8Road);
// Whether a new chat to the contact may go on the road now.
bool ZvChatMayGo(uint16_t ui16SrvCls, uint64_t ui64ZVID, uint8_t ui8Road);
// Whether a chat to the contact that went again is still under way.
bool ZvChatResentUnderWay(uint16_t ui16SrvCls, uint64_t ui64ZVID);
// Whether a copy of a chat under way may go on the road now.
bool ZvChatCopyMayGo(uint32_t ui32Seq, uint8_t ui8Road);

// Forgets every memory (the core's tables go).
void ZvResetChatKeys();

}  // namespace zv
