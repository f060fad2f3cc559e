#include "webclip/shareagent/clipsend.h"

#include <cstring>

#include "webclip/shareagent/shareheap.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#endif

namespace shareagent {

namespace {

inline bool Cont(unsigned char c) { return (c & 0xC0) == 0x80; }

inline void Put(uint8_t*& out, uint32_t unit) {
  const uint16_t u = static_cast<uint16_t>(unit);
  std::memcpy(out, &u, 2);
  out += 2;
}

// One sequence at p that is not ASCII: its code point, or U+FFFD with one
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

void PutI32(uint8_t* to, uint32_t v) { std::memcpy(to, &v, 4); }

// The code point of the three-byte sequence in the low bytes of w.
inline uint32_t Cp3(uint64_t w) {
  return static_cast<uint32_t>((w & 0x0F) << 12 | (w >> 2 & 0xFC0) | (w >> 16 & 0x3F));
}
// Neither overlong nor a surrogate.
inline bool Cp3Ok(uint32_t cp) { return cp >= 0x800 && cp - 0xD800 >= 0x800; }

#if defined(__SSE2__)
// Chinese text is runs of three-byte sequences: with a byte shuffle five of
// them are checked and widened from one 16-byte load, as long as the run
// goes on. The 16-byte store keeps within 2 bytes an input byte.
__attribute__((target("ssse3"))) void WidenThrees(const unsigned char*& p, const unsigned char* end,
                                                  uint8_t*& out) {
  const __m128i mask = _mm_setr_epi8(-16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, 0);
  const __m128i want = _mm_setr_epi8(-32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128,
                                     -128, 0);
  const __m128i leads = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1);
  const __m128i tails = _mm_setr_epi8(2, 1, 5, 4, 8, 7, 11, 10, 14, 13, -1, -1, -1, -1, -1, -1);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, mask), want)) != 0xFFFF) return;
    const __m128i lead = _mm_shuffle_epi8(v, leads);
    const __m128i tail = _mm_shuffle_epi8(v, tails);  // second byte high, third low
    const __m128i cp = _mm_or_si128(
        _mm_slli_epi16(_mm_and_si128(lead, _mm_set1_epi16(0x0F)), 12),
        _mm_or_si128(_mm_srli_epi16(_mm_and_si128(tail, _mm_set1_epi16(0x3F00)), 2),
                     _mm_and_si128(tail, _mm_set1_epi16(0x3F))));
    // Overlong (below U+0800) or a surrogate: left to the one-by-one path.
    const __m128i overlong = _mm_cmpeq_epi16(_mm_subs_epu16(cp, _mm_set1_epi16(0x7FF)), _mm_setzero_si128());
    const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(cp, _mm_set1_epi16(static_cast<short>(0xF800))),
                                              _mm_set1_epi16(static_cast<short>(0xD800)));
    if ((_mm_movemask_epi8(_mm_or_si128(overlong, surrogate)) & 0x3FF) != 0) return;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), cp);
    out += 10;
    p += 15;
  }
}

// The same ten characters a step, two blocks of five side by side in the
// two halves of a 32-byte register; it stops where either block would not
// pass, for the one-block loop to go on.
__attribute__((target("avx2"))) void WidenThreesTwice(const unsigned char*& p, const unsigned char* end,
                                                      uint8_t*& out) {
  const __m256i mask = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(-16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, 0));
  const __m256i want = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(-32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128, -128, 0));
  const __m256i leads =
      _mm256_broadcastsi128_si256(_mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1));
  const __m256i tails =
      _mm256_broadcastsi128_si256(_mm_setr_epi8(2, 1, 5, 4, 8, 7, 11, 10, 14, 13, -1, -1, -1, -1, -1, -1));
  while (end - p >= 31) {
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 15)), 1);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, mask), want)) != -1) return;
    const __m256i lead = _mm256_shuffle_epi8(v, leads);
    const __m256i tail = _mm256_shuffle_epi8(v, tails);
    const __m256i cp = _mm256_or_si256(
        _mm256_slli_epi16(_mm256_and_si256(lead, _mm256_set1_epi16(0x0F)), 12),
        _mm256_or_si256(_mm256_srli_epi16(_mm256_and_si256(tail, _mm256_set1_epi16(0x3F00)), 2),
                        _mm256_and_si256(tail, _mm256_set1_epi16(0x3F))));
    const __m256i overlong =
        _mm256_cmpeq_epi16(_mm256_subs_epu16(cp, _mm256_set1_epi16(0x7FF)), _mm256_setzero_si256());
    const __m256i surrogate = _mm256_cmpeq_epi16(_mm256_and_si256(cp, _mm256_set1_epi16(static_cast<short>(0xF800))),
                                                 _mm256_set1_epi16(static_cast<short>(0xD800)));
    if ((static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(overlong, surrogate))) & 0x03FF03FFu) != 0)
      return;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(cp));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 10), _mm256_extracti128_si256(cp, 1));
    out += 20;
    p += 30;
  }
}

// Set while the library loads, before the CPU's features are otherwise known.
const bool kHaveShuffle = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();
const bool kHaveWideShuffle = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// A run of sequences that are not ASCII, up to the next ASCII byte or the
// end. Long runs of three-byte sequences go a block at a time; short ones,
// and all of them without a byte shuffle, two from one 8-byte load; anything
// else one sequence at a time.
void WidenRun(const unsigned char*& p, const unsigned char* end, uint8_t*& out) {
  while (p < end && *p >= 0x80) {
#if defined(__SSE2__)
    // Only a run that looks five characters long is worth the call: the
    // short words of a mostly ASCII page are left to the pairs below.
    if (kHaveShuffle && end - p >= 16 && (p[3] & p[6] & p[9] & p[12]) >= 0xE0) {
      const unsigned char* const from = p;
      if (kHaveWideShuffle && end - p >= 31 && (p[15] & p[27]) >= 0xE0) WidenThreesTwice(p, end, out);
      WidenThrees(p, end, out);
      if (p != from) continue;
    }
#endif
    if (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      if ((w & 0xC0C0F0C0C0F0ull) == 0x8080E08080E0ull) {
        const uint32_t a = Cp3(w), b = Cp3(w >> 24);
        if (Cp3Ok(a) && Cp3Ok(b)) {
          const uint32_t two = a | b << 16;
          std::memcpy(out, &two, 4);
          out += 4;
          p += 6;
          continue;
        }
      }
    }
    if ((p[0] & 0xF0) == 0xE0 && end - p >= 3 && Cont(p[1]) && Cont(p[2])) {
      const uint32_t cp = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
      if (Cp3Ok(cp)) {
        Put(out, cp);
        p += 3;
        continue;
      }
    }
    size_t used;
    uint32_t cp = DecodeOne(p, end, used);
    p += used;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      Put(out, 0xD800 + (cp >> 10));
      Put(out, 0xDC00 + (cp & 0x3FF));
    } else {
      Put(out, cp);
    }
  }
}


}  // namespace

// Pages are mostly ASCII: it is widened 32 (near the end 16) bytes at a
// time; where a block is not all ASCII the wide store still goes out but
// only its ASCII front is kept, and the run after it is widened up to the
// next ASCII byte. Stores never pass 2 bytes an input byte.
size_t WidenUtf8(const char* utf8, size_t bytes, uint8_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  const unsigned char* const end = p + bytes;
  uint8_t* const start = out;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    unsigned ascii;
    if (end - p >= 32) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(a, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(a, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_unpacklo_epi8(b, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm_unpackhi_epi8(b, zero));
      const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(a)) |
                            static_cast<unsigned>(_mm_movemask_epi8(b)) << 16;
      if (high == 0) {
        p += 32;
        out += 64;
        continue;
      }
      ascii = static_cast<unsigned>(__builtin_ctz(high));
    } else {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(v, zero));
      if (high == 0) {
        p += 16;
        out += 32;
        continue;
      }
      ascii = static_cast<unsigned>(__builtin_ctz(high));
    }
    p += ascii;
    out += 2 * ascii;
    WidenRun(p, end, out);
  }
#endif
  while (p < end) {
    if (*p < 0x80) {
      Put(out, *p++);
      continue;
    }
    WidenRun(p, end, out);
  }
  return static_cast<size_t>(out - start) / 2;
}

void AddText(ShareAgentMsg& message, std::u16string_view text) {
  message.AddValue({4, text.data(), 0, static_cast<int32_t>(text.size())});
}

void AddUtf8Text(ShareAgentMsg& message, const char* utf8, size_t bytes) {
  std::string& out = message.payload;
  const size_t at = out.size();
  out.resize(at + 5 + 2 * bytes);
  auto* to = reinterpret_cast<uint8_t*>(out.data() + at);
  to[0] = 4;
  const size_t units = WidenUtf8(utf8, bytes, to + 5);
  PutI32(to + 1, static_cast<uint32_t>(units));
  out.resize(at + 5 + 2 * units);
}

uint64_t ClipTexts::Capacity() const {
  uint64_t n = 0;
  for (const Text& t : m_texts) n += 5 + 2 * static_cast<uint64_t>(t.count);
  return n;
}

bool ClipTexts::Exact() const {
  for (const Text& t : m_texts)
    if (t.utf8) return false;
  return true;
}

uint32_t ClipTexts::WriteTo(uint8_t* to) const {
  uint8_t* const start = to;
  for (const Text& t : m_texts) {
    to[0] = 4;
    size_t units = t.count;
    if (t.utf8) {
      units = WidenUtf8(static_cast<const char*>(t.data), t.count, to + 5);
    } else if (units != 0) {
      std::memcpy(to + 5, t.data, 2 * units);
    }
    PutI32(to + 1, static_cast<uint32_t>(units));
    to += 5 + 2 * units;
  }
  return static_cast<uint32_t>(to - start);
}

ShareAgentMsg ClipTexts::Message() const {
  ShareAgentMsg m;
  m.kind = m_kind;
  for (const Text& t : m_texts) {
    if (t.utf8)
      AddUtf8Text(m, static_cast<const char*>(t.data), t.count);
    else
      AddText(m, std::u16string_view(static_cast<const char16_t*>(t.data), t.count));
  }
  return m;
}

ClipSent SendClip(CShareAgent& agent, const ClipTexts& clip) {
  const uint32_t node = agent.FindAgent(kClipReceiverName);
  if (node == 0) return ClipSent::NoReceiver;
  const uint64_t capacity = clip.Capacity();
  if (capacity <= kMappingSize &&
      agent.PostWritten(node, clip.Kind(), capacity, [&](uint8_t* to) { return clip.WriteTo(to); }))
    return ClipSent::Posted;
  if (!agent.ReceiverAlive(node)) return ClipSent::NoReceiver;
  // The room asked for counts two bytes a UTF-8 byte; the texts as they
  // are may still fit.
  if (clip.Exact()) return ClipSent::NotPosted;
  const ShareAgentMsg exact = clip.Message();
  if (exact.payload.size() < capacity && agent.PostMsg(node, exact)) return ClipSent::Posted;
  return agent.ReceiverAlive(node) ? ClipSent::NotPosted : ClipSent::NoReceiver;
}

}  // namespace shareagent
