#include "webclip/clipbridge/bridge.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace clipbridge {

namespace {

// Reads exactly n bytes; false at the end of the input or on an error.
bool ReadAll(int fd, char* to, size_t n) {
  while (n > 0) {
    const ssize_t got = ::read(fd, to, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const char* from, size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, from, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    from += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// A fresh process faults its heap in a page at a time at the first touch,
// which costs more than the copies into it. The heap a large message goes
// through is mapped in at once, in huge pages where the kernel has them,
// and left to malloc, which keeps it for the next blocks.
void MapInHeap(size_t bytes) {
  // Large blocks come from the heap as well, and the program ends after
  // its one message: nothing is handed back before.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  void* room = std::malloc(bytes);
  if (room == nullptr) return;
  const uintptr_t page = 4096, huge = 2 << 20;
  const uintptr_t at = reinterpret_cast<uintptr_t>(room);
  const uintptr_t hugeFrom = (at + huge - 1) & ~(huge - 1), hugeTo = (at + bytes) & ~(huge - 1);
  if (hugeTo > hugeFrom) ::madvise(reinterpret_cast<void*>(hugeFrom), hugeTo - hugeFrom, MADV_HUGEPAGE);
  // Where the kernel cannot, the pages fault in as before.
  const uintptr_t from = (at + page - 1) & ~(page - 1), to = (at + bytes) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  std::free(room);
}

}  // namespace

std::string AnswerJson(Answer a) {
  switch (a) {
    case Answer::kOk:
      return R"({"ok":true})";
    case Answer::kHostNotRunning:
      return R"({"error":"host not running"})";
    case Answer::kTooLarge:
      return R"({"error":"too large"})";
    case Answer::kBadMessage:
      break;
  }
  return R"({"error":"bad message"})";
}

ReadResult ReadMessage(int fd, std::string& body) {
  uint32_t length = 0;
  if (!ReadAll(fd, reinterpret_cast<char*>(&length), sizeof length)) return ReadResult::kCut;
  if (length > kMessageCap) return ReadResult::kTooLarge;
  // A pipe passes 64 KiB a wake-up unless asked for more; on a file this
  // fails and changes nothing.
  if (length > (64u << 10)) ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(std::min<uint32_t>(length, 1u << 20)));
  const bool large = length >= kWarmBytes;
  if (large) MapInHeap(length + (4u << 20));
  body.resize(length);
  if (!ReadAll(fd, body.data(), length)) return ReadResult::kCut;
  // Only a body that came in whole has the heap of its parse mapped in: the
  // parser's buffer doubling up to the page's length, and the texts moved
  // out of it.
  if (large) MapInHeap(4 * size_t{length} + (4u << 20));
  return ReadResult::kOk;
}

namespace {

// Takes the fields of the top object as the parser reads them, moving the
// strings out of its buffer instead of building a document and copying.
class ClipReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit ClipReader(Clip& clip) : m_clip(clip) {}
  bool Complete() const {
    return m_topObject && (m_kind == 1 || m_kind == 3) && m_have[kUrl] && m_have[kTitle] && m_have[kHtml] &&
           (m_kind == 1 || m_have[kText]);
  }
  int64_t Kind() const { return m_kind; }

  bool null() override { return Other(); }
  bool boolean(bool) override { return Other(); }
  bool number_integer(number_integer_t v) override { return Number(v); }
  bool number_unsigned(number_unsigned_t v) override {
    return Number(v <= 3 ? static_cast<int64_t>(v) : int64_t{-1});
  }
  bool number_float(number_float_t, const string_t&) override { return Number(-1); }
  bool string(string_t& value) override {
    if (m_depth == 1 && m_field >= 0) {
      *Field(m_field) = std::move(value);
      m_have[m_field] = true;
    } else if (m_depth == 1 && m_field == kKindField) {
      m_kind = -1;  // a kind that is not a number
    }
    return Done();
  }
  bool binary(binary_t&) override { return Other(); }
  bool start_object(std::size_t) override {
    if (m_depth == 0) m_topObject = true;
    return Open();
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  bool key(string_t& name) override {
    m_field = kNone;
    if (m_depth != 1) return true;
    if (name == "kind") m_field = kKindField;
    else if (name == "url") m_field = kUrl;
    else if (name == "title") m_field = kTitle;
    else if (name == "text") m_field = kText;
    else if (name == "html") m_field = kHtml;
    // A field given again counts as that field once more, as in a document.
    if (m_field >= 0) m_have[m_field] = false;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum { kNone = -2, kKindField = -1, kUrl = 0, kTitle, kText, kHtml };
  std::string* Field(int f) {
    switch (f) {
      case kUrl:
        return &m_clip.url;
      case kTitle:
        return &m_clip.title;
      case kText:
        return &m_clip.text;
      default:
        return &m_clip.html;
    }
  }
  bool Number(int64_t v) {
    if (m_depth == 1 && m_field == kKindField) {
      m_kind = v;
      return Done();
    }
    return Other();
  }
  // A value of the wrong type for a field of ours makes it absent.
  bool Other() {
    if (m_depth == 1 && m_field >= 0) m_have[m_field] = false;
    if (m_depth == 1 && m_field == kKindField) m_kind = -1;
    return Done();
  }
  bool Done() {
    if (m_depth == 1) m_field = kNone;
    return true;
  }
  bool Open() {
    if (m_depth == 1 && m_field >= 0) m_have[m_field] = false;
    if (m_depth == 1 && m_field == kKindField) m_kind = -1;
    ++m_depth;
    return true;
  }
  bool Close() {
    --m_depth;
    return Done();
  }

  Clip& m_clip;
  int64_t m_kind = 0;
  bool m_have[4] = {};
  bool m_topObject = false;
  int m_depth = 0;
  int m_field = kNone;
};

}  // namespace

bool ParseClip(std::string_view body, Clip& clip) {
  Clip got;
  ClipReader reader(got);
  if (!nlohmann::json::sax_parse(body.begin(), body.end(), &reader) || !reader.Complete()) return false;
  got.kind = static_cast<int32_t>(reader.Kind());
  if (got.kind == 1) got.text.clear();
  clip = std::move(got);
  return true;
}

namespace {

// Every UTF-8 byte but a continuation byte starts a UTF-16 unit; a
// four-byte character makes two. Pages are megabytes: 16 bytes a step.
uint64_t Units(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* const end = p + s.size();
  uint64_t n = 0;
#if defined(__SSE2__)
  const __m128i notCont = _mm_set1_epi8(-65), four = _mm_set1_epi8(-17), zero = _mm_setzero_si128();
  while (end - p >= 16) {
    // 8-bit counters, summed before 127 steps (two a byte at most) overflow them.
    __m128i counts = zero;
    for (int k = 0; k < 127 && end - p >= 16; ++k, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      counts = _mm_sub_epi8(counts, _mm_cmpgt_epi8(v, notCont));
      counts = _mm_sub_epi8(counts, _mm_and_si128(_mm_cmpgt_epi8(v, four), _mm_cmplt_epi8(v, zero)));
    }
    const __m128i sums = _mm_sad_epu8(counts, zero);
    n += static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) + static_cast<uint64_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; p < end; ++p) n += (*p & 0xC0) != 0x80 ? (*p >= 0xF0 ? 2 : 1) : 0;
  return n;
}

}  // namespace

uint64_t PayloadBytes(const Clip& clip) {
  uint64_t bytes = 3 * 5 + 2 * (Units(clip.url) + Units(clip.title) + Units(clip.html));
  if (clip.kind == 3) bytes += 5 + 2 * Units(clip.text);
  return bytes;
}

bool FitsHeap(uint64_t payloadBytes) {
  const uint64_t need = (payloadBytes + shareagent::kQueueNodeHead + 15) & ~uint64_t{7};
  return need <= kClipRoom;
}

Answer Post(const Clip& clip) {
  shareagent::CShareAgent agent(shareagent::kClipAgentName, nullptr, nullptr);
  return Post(agent, clip);
}

Answer Post(shareagent::CShareAgent& agent, const Clip& clip) {
  shareagent::ClipTexts texts(clip.kind);
  texts.AddUtf8(clip.url.data(), clip.url.size());
  texts.AddUtf8(clip.title.data(), clip.title.size());
  if (clip.kind == 3) texts.AddUtf8(clip.text.data(), clip.text.size());
  texts.AddUtf8(clip.html.data(), clip.html.size());
  switch (shareagent::SendClip(agent, texts)) {
    case shareagent::ClipSent::Posted:
      return Answer::kOk;
    case shareagent::ClipSent::NotPosted:
      return Answer::kTooLarge;
    case shareagent::ClipSent::NoReceiver:
      break;
  }
  return Answer::kHostNotRunning;
}

int Run(int argc, const char* const* argv, int in, int out) {
  // One message of megabytes goes through several buffers in turn: freed
  // ones are kept for the next rather than handed back and faulted in anew.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  if (argc < 2 || std::strcmp(argv[1], kExtensionOrigin) != 0) {
    std::fprintf(stderr, "clipbridge: refused: not started by the clip extension\n");
    return 1;
  }
  Answer answer = Answer::kBadMessage;
  std::string body;
  const ReadResult read = ReadMessage(in, body);
  if (read == ReadResult::kTooLarge) {
    answer = Answer::kTooLarge;
  } else if (read == ReadResult::kOk) {
    // The clip's texts go into a fresh view of the heap, whose pages are
    // slow at their first touch: a large clip has them touched while the
    // message is parsed. Its UTF-16 texts take at most 2 bytes a byte. The
    // toucher is waited for only when the agent is done with, so that a
    // busy machine's late wake-up does not hold the post up.
    std::optional<shareagent::CShareAgent> agent;
    std::atomic<bool> parsed{false};
    std::thread warm;
    if (body.size() >= kWarmBytes) {
      agent.emplace(shareagent::kClipAgentName, nullptr, nullptr);
      warm = std::thread([&agent, &parsed, room = 4 * 5 + 2 * uint64_t{body.size()}] { agent->WarmRoom(room, parsed); });
    }
    Clip clip;
    const bool ok = ParseClip(body, clip);
    parsed = true;
    if (ok) {
      std::string().swap(body);
      if (!FitsHeap(PayloadBytes(clip)))
        answer = Answer::kTooLarge;
      else
        answer = agent ? Post(*agent, clip) : Post(clip);
    }
    if (warm.joinable()) warm.join();
  }
  const std::string json = AnswerJson(answer);
  const uint32_t length = static_cast<uint32_t>(json.size());
  if (!WriteAll(out, reinterpret_cast<const char*>(&length), sizeof length) || !WriteAll(out, json.data(), json.size()))
    return 1;
  return 0;
}

}  // namespace clipbridge
