// clipbridge: the browser extension's native host. Chromium starts it with
// the caller's origin as its first argument and writes one message on its
// standard input: a 4-byte length in the machine's byte order, then that
// many bytes of UTF-8 JSON. It posts the clip to the dock's receiver and
// answers one message the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "webclip/shareagent/clipsend.h"
#include "webclip/shareagent/shareheap.h"

namespace clipbridge {

// The extension's ID follows from the public key in its manifest.
constexpr char kExtensionOrigin[] = "chrome-extension://bdmopekkgccfhpmecgnoekbhhhdppgnk/";
constexpr char kHostName[] = "com.zv.snipvane";

// Room for one queued clip: the heap's first free block less the blocks of
// the receiver's record (its name, tree node and entry).
constexpr uint32_t kClipRoom = shareagent::HeapLimit(shareagent::kMappingSize) - shareagent::kFirstBlock - (32 + 32 + 56);
// A message that long cannot hold a clip that fits (a UTF-16 unit takes one
// to six bytes of JSON): it is refused before its body is read.
constexpr uint32_t kMessageCap = kClipRoom / 2 * 6 + 4096;

enum class Answer { kOk, kHostNotRunning, kTooLarge, kBadMessage };

// The answer's JSON text, e.g. {"ok":true}.
std::string AnswerJson(Answer a);

struct Clip {
  int32_t kind = 0;  // 1 page, 3 selection
  std::string url, title, text, html;  // UTF-8; text only for kind 3
};

enum class ReadResult { kOk, kTooLarge, kCut };
// One message from the descriptor; the body is read only when its length
// is within kMessageCap.
ReadResult ReadMessage(int fd, std::string& body);
// A JSON object with an integer kind 1 or 3 and the string fields of that
// kind; false for anything else.
bool ParseClip(std::string_view body, Clip& clip);
// Bytes of the clip's message payload: its texts as UTF-16 text values.
uint64_t PayloadBytes(const Clip& clip);
// Whether a message payload that long fits the heap beside the receiver's
// record.
bool FitsHeap(uint64_t payloadBytes);
// Finds the receiver in the namespace and posts: kOk, kHostNotRunning (no
// receiver, or a post that failed because it went away), kTooLarge (the
// receiver lives but the heap had no room for it).
Answer Post(const Clip& clip);
// The same through an agent already opened.
Answer Post(shareagent::CShareAgent& agent, const Clip& clip);
// From this many bytes on, a message's room in the heap is touched while it
// is parsed.
constexpr size_t kWarmBytes = 256 << 10;

// The whole program over the descriptors: checks the origin, reads,
// answers. The exit status: 0 answered, 1 refused caller.
int Run(int argc, const char* const* argv, int in, int out);

}  // namespace clipbridge
