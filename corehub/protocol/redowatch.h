// The resend watch: on every tick with the watch flag the pass runs
// VekorWatchTimeOut4Redo, which looks at every package waiting in the
// resend table and, when its time has come, sends it again with its send
// count raised, or gives up on it. A chat given up is told to the user:
// the send-failure message 101500 goes to the main widget VCO.
#pragma once

#include <cstdint>

#include "corehub/protocol/helentries.h"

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
