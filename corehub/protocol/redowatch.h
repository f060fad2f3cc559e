// The resend watch: on every tick with the watch flag the pass runs
// VekorWatchTimeOut4Redo, which looks at every package waiting in the
// resend table and, when its time has come, sends it again with its send
// count raised, or gives up on it. A chat given up is told to the user:
// the send-failure message 101500 goes to the main widget VCO.
#pragma once

#include <cstdint>

#include "corehub/protocol/helentries.h"
#include "corehub/runtime/vekormem.h"

struct LinkChunkRecord;

// One run over the whole resend table; core lock held.
void VekorWatchTimeOut4Redo();

class CWatchTimeOut4RedoThread {
 public:
  // Posts 101500 to the main widget VCO for a chat package (640301-640303)
  // that did not reach its contact: the contact from the plain package's
  // sub-header, the first body bytes and the text laid out as a received
  // chat. False when no block was free (logged); nothing else is posted.
  static bool PostC2C_SendMsg_Failure(const THelSendEntry& entry);
  // The same for a chat that went wrapped: pWrapped is its encrypted wire
  // package (ui32Len readable bytes). The contact from its head; the text
  // when it opens under the fixed passphrase, else none.
  static bool PostC2C_SendMsg_Failure2(const uint8_t* pWrapped, uint32_t ui32Len);
  // A URI-task segment given up: nothing to do.
  static void OnUriSegmentFailure(const THelSendEntry& entry);
  // Opens a wrapped chat of each size into plain (at least 1644 bytes).
  static bool DecryptShortMsg(const uint8_t* pWrapped, uint32_t ui32Len, uint8_t* pPlain);
  static bool DecryptMiddleMsg(const uint8_t* pWrapped, uint32_t ui32Len, uint8_t* pPlain);
  static bool DecryptLongMsg(const uint8_t* pWrapped, uint32_t ui32Len, uint8_t* pPlain);

  // The failure message for a resend entry whose package will not arrive:
  // a chat sent directly, or a server-relay wrapper (630701-630704) that
  // carries one. True when there was nothing to tell or it was told.
  static bool PostChatFailureOf(const THelSendEntry& entry);
};

namespace zv {

// Whether making a package ran out of blocks: the refusals of the package
// pools (send entries, wire and plain packages) when it is made, against
// those afterwards.
class TZvPoolShortage {
 public:
  TZvPoolShortage();
  // The first package pool that refused a block since; -1 for none.
  int Pool() const;

 private:
  uint32_t m_aui32Refusals[c_nVekorPoolCount] = {};
};

// A chat or presence package for the contact (wire code, the request's
// data) that could not be made for want of a block of the pool: a log line
// names the pool, and a chat is told to the user as the resend watch tells
// one it gives up (101500).
void ZvPackRefusedForBlocks(uint32_t ui32WireCode, int nPool, const uint8_t* pData, const LinkChunkRecord& contact);
// A chat that has no road at all (no such contact, no account open, a link
// mode that sends nothing) is told at once as one given up, with a log line.
void ZvChatRefused(uint32_t ui32WireCode, const uint8_t* pData, const char* pszWhy);
// The same for an entry whose plain package exists but that found no wire
// block: a chat or presence package, or a server-relay wrapper of one.
void ZvEncapsuleRefusedForBlocks(const THelSendEntry& entry, int nPool);

}  // namespace zv
