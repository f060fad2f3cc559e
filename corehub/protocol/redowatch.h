// The resend watch's messages to the user: the chat send failure that the
// main widget VCO shows when a chat package is given up.
#pragma once

#include <cstdint>

#include "corehub/protocol/helentries.h"

class CWatchTimeOut4RedoThread {
 public:
  // Posts 101500 to the main widget VCO for a chat package (640301-640303)
  // that did not reach its contact: the contact from the plain package's
  // sub-header, the first body bytes and the text laid out as a received
  // chat. False when no block was free (logged); nothing else is posted.
  static bool PostC2C_SendMsg_Failure(const THelSendEntry& entry);
};
