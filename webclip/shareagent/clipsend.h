// The browser side of a clip: its texts, written as UTF-16 text values
// straight into the receiver's queue, and the post to the dock's receiver
// with the reason when it does not arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "webclip/shareagent/shareagent.h"

namespace shareagent {

constexpr char16_t kClipAgentName[] = u"MV_SNIPVANE_OBJ";
constexpr char kClipReceiverName[] = "MV_SNIPVANE_RECVER";

// Widens UTF-8 into UTF-16 little-endian bytes at out (room for 2 bytes a
// byte of input); a byte that starts no valid sequence becomes U+FFFD.
// The number of UTF-16 units written.
size_t WidenUtf8(const char* utf8, size_t bytes, uint8_t* out);

// Appends one UTF-16 text value (tag 4).
void AddText(ShareAgentMsg& message, std::u16string_view text);
// Appends the UTF-8 bytes as one UTF-16 text value.
void AddUtf8Text(ShareAgentMsg& message, const char* utf8, size_t bytes);

// A clip's kind and texts, in order, each UTF-8 or UTF-16; the texts are
// the caller's and must outlive it.
class ClipTexts {
 public:
  explicit ClipTexts(int32_t kind) : m_kind(kind) {}
  void AddUtf8(const char* utf8, size_t bytes) { m_texts.push_back({true, utf8, bytes}); }
  void AddUtf16(std::u16string_view text) { m_texts.push_back({false, text.data(), text.size()}); }

  int32_t Kind() const { return m_kind; }
  // Payload bytes the texts can take at most, and exactly once written.
  uint64_t Capacity() const;
  uint32_t WriteTo(uint8_t* to) const;
  // Whether Capacity() is the written size itself (no UTF-8 texts).
  bool Exact() const;
  ShareAgentMsg Message() const;

 private:
  struct Text {
    bool utf8;
    const void* data;
    size_t count;  // bytes of UTF-8, units of UTF-16
  };
  int32_t m_kind;
  std::vector<Text> m_texts;
};

enum class ClipSent {
  Posted,
  NoReceiver,  // none registered, or its window is gone: the host is not running
  NotPosted,   // the receiver lives, but the clip did not fit the heap
};

// Looks the dock's receiver up and posts the clip to it.
ClipSent SendClip(CShareAgent& agent, const ClipTexts& clip);

}  // namespace shareagent
