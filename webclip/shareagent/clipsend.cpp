#include "webclip/shareagent/clipsend.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace shareagent {

namespace {

constexpr size_t kChunkUnits = 4096;

void AppendI32(std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

inline bool Cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one sequence at p (not ASCII); the code point, or U+FFFD with one
// byte taken for anything ill-formed (overlong, surrogate, cut, too large).
uint32_t DecodeOne(const unsigned char* p, const unsigned char* end, size_t& used) {
  const unsigned char c = p[0];
  used = 1;
  const size_t left = static_cast<size_t>(end - p);
  if (c >= 0xC2 && c <= 0xDF) {
    if (left < 2 || !Cont(p[1])) return 0xFFFD;
    used = 2;
    return (c & 0x1Fu) << 6 | (p[1] & 0x3Fu);
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !Cont(p[1]) || !Cont(p[2])) return 0xFFFD;
    const uint32_t cp = (c & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    used = 3;
    return cp;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !Cont(p[1]) || !Cont(p[2]) || !Cont(p[3])) return 0xFFFD;
    const uint32_t cp = (c & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    if (cp < 0x10000 || cp > 0x10FFFF) return 0xFFFD;
    used = 4;
    return cp;
  }
  return 0xFFFD;
}

}  // namespace

void AddText(ShareAgentMsg& message, std::u16string_view text) {
  message.AddValue({4, text.data(), 0, static_cast<int32_t>(text.size())});
}

// Pages are mostly ASCII: runs of it are widened 16 bytes at a time into a
// small buffer that is appended to the payload, so the page is read once and
// the payload written once.
void AddUtf8Text(ShareAgentMsg& message, const char* utf8, size_t bytes) {
  std::string& out = message.payload;
  const size_t countAt = out.size() + 1;
  out.reserve(out.size() + 5 + 2 * bytes);
  out.push_back(4);
  AppendI32(out, 0);
  char16_t chunk[kChunkUnits];
  size_t n = 0;
  uint64_t units = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  const unsigned char* const end = p + bytes;
  auto flush = [&] {
    out.append(reinterpret_cast<const char*>(chunk), 2 * n);
    units += n;
    n = 0;
  };
  while (p < end) {
    if (n > kChunkUnits - 32) flush();  // one round adds at most 17 units
#if defined(__SSE2__)
    if (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (_mm_movemask_epi8(v) == 0) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk + n), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk + n + 8), _mm_unpackhi_epi8(v, zero));
        n += 16;
        p += 16;
        continue;
      }
    }
#endif
    // Up to 16 bytes one by one, then the fast path is tried again.
    const unsigned char* stop = end - p > 16 ? p + 16 : end;
    while (p < stop) {
      if (*p < 0x80) {
        chunk[n++] = *p++;
        continue;
      }
      size_t used;
      uint32_t cp = DecodeOne(p, end, used);
      p += used;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        chunk[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
        chunk[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      } else {
        chunk[n++] = static_cast<char16_t>(cp);
      }
    }
  }
  flush();
  const int32_t count = static_cast<int32_t>(units);
  std::memcpy(out.data() + countAt, &count, 4);
}

ClipSent SendClip(CShareAgent& agent, const ShareAgentMsg& clip) {
  const uint32_t node = agent.FindAgent(kClipReceiverName);
  if (node == 0) return ClipSent::NoReceiver;
  if (agent.PostMsg(node, clip)) return ClipSent::Posted;
  return agent.ReceiverAlive(node) ? ClipSent::NotPosted : ClipSent::NoReceiver;
}

}  // namespace shareagent
