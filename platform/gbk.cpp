#include "platform/gbk.h"

#include <errno.h>
#include <stdint.h>
#include <iconv.h>

namespace plat {
namespace {

constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kGbk = "GBK";
constexpr const char* kUtf16 = "UTF-16LE";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One descriptor per direction and thread, opened on first use: parsers
// convert field by field, and opening one per call costs more than the
// conversion.
class Converters {
 public:
  ~Converters() {
    for (Slot& s : m_slots)
      if (s.cd != kNoConverter) iconv_close(s.cd);
  }
  iconv_t Get(const char* to, const char* from) {
    for (Slot& s : m_slots) {
      if (s.to == to && s.from == from) {
        iconv(s.cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
        return s.cd;
      }
      if (!s.to) {
        s.cd = iconv_open(to, from);
        if (s.cd == kNoConverter) return kNoConverter;
        s.to = to;
        s.from = from;
        return s.cd;
      }
    }
    return kNoConverter;
  }

 private:
  struct Slot {
    const char* to = nullptr;  // the literals below, compared by address
    const char* from = nullptr;
    iconv_t cd = kNoConverter;
  };
  Slot m_slots[4];
};

std::string Convert(const char* to, const char* from, std::string_view in, bool* ok) {
  if (ok) *ok = true;
  std::string out;
  if (in.empty()) return out;
  static thread_local Converters converters;
  iconv_t cd = converters.Get(to, from);
  if (cd == kNoConverter) {
    if (ok) *ok = false;
    return std::string(in);
  }
  out.reserve(in.size() * 2);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buf[1024];
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof(buf);
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or a cut sequence at the end: mark it and step over one byte.
      if (ok) *ok = false;
      out.push_back('?');
      ++src;
      --srcLeft;
    }
  }
  return out;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk, bool* ok) { return Convert(kUtf8, kGbk, gbk, ok); }
std::string Utf8ToGbk(std::string_view utf8, bool* ok) { return Convert(kGbk, kUtf8, utf8, ok); }

std::u16string GbkToUtf16(std::string_view gbk, bool* ok) {
  // Through UTF-8, so that a bad byte becomes a whole '?' character.
  std::string bytes = Convert(kUtf16, kUtf8, GbkToUtf8(gbk, ok), nullptr);
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

std::string Utf16ToGbk(std::u16string_view wide, bool* ok) {
  // To UTF-8 by hand: a lone surrogate becomes one '?'.
  bool clean = true;
  std::string utf8;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      clean = false;
      c = '?';
    }
    if (c < 0x80) {
      utf8.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
      utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  std::string gbk = Utf8ToGbk(utf8, ok);
  if (ok) *ok = *ok && clean;
  return gbk;
}

size_t GbkCutLength(std::string_view text, size_t maxBytes) {
  size_t i = 0, n = text.size() < maxBytes ? text.size() : maxBytes;
  while (i < n) {
    if (IsGbkLead(static_cast<unsigned char>(text[i]))) {
      if (i + 2 > n) break;
      i += 2;
    } else {
      ++i;
    }
  }
  return i;
}

}  // namespace plat
