// The browser side of a clip: its texts put into a message, and the post to
// the dock's receiver with the reason when it does not arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "webclip/shareagent/shareagent.h"

namespace shareagent {

constexpr char16_t kClipAgentName[] = u"MV_SNIPVANE_OBJ";
constexpr char kClipReceiverName[] = "MV_SNIPVANE_RECVER";

// Appends one UTF-16 text value (tag 4).
void AddText(ShareAgentMsg& message, std::u16string_view text);
// Appends the UTF-8 bytes as one UTF-16 text value; a byte that starts no
// valid sequence becomes U+FFFD.
void AddUtf8Text(ShareAgentMsg& message, const char* utf8, size_t bytes);

enum class ClipSent {
  Posted,
  NoReceiver,  // none registered, or its window is gone: the host is not running
  NotPosted,   // the receiver lives, but the clip did not fit the heap
};

// Looks the dock's receiver up and posts the clip to it.
ClipSent SendClip(CShareAgent& agent, const ShareAgentMsg& clip);

}  // namespace shareagent
