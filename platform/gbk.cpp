#include "platform/gbk.h"

#include <errno.h>
#include <stdint.h>
#include <iconv.h>

#include <cstring>

namespace plat {
namespace {

// One converter per direction and thread: opening one costs more than
// converting a field.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(m_cd);
  }
  bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

bool Ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The length of the well-formed UTF-8 sequence at p, 1 when there is none.
size_t Utf8Length(const char* p, size_t left) {
  const auto c = static_cast<unsigned char>(p[0]);
  const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
  if (n > left) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
  return n;
}

// ASCII is the same in all three encodings and is handed back as it is.
// From UTF-8, a whole character that the target lacks becomes one '?'.
std::string Convert(const Converter& c, std::string_view in, bool* ok, bool asciiSame = true,
                    bool fromUtf8 = false) {
  if (ok) *ok = true;
  std::string out;
  if (in.empty()) return out;
  if (asciiSame && Ascii(in)) return std::string(in);
  if (!c.ok()) {
    if (ok) *ok = false;
    return std::string(in);
  }
  iconv_t cd = c.get();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start whatever the last text left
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
      // EILSEQ or a cut sequence at the end: mark it and step over one byte
      // (or the whole character).
      if (ok) *ok = false;
      out.push_back('?');
      const size_t skip = fromUtf8 && errno == EILSEQ ? Utf8Length(src, srcLeft) : 1;
      src += skip;
      srcLeft -= skip;
    }
  }
  return out;
}

const Converter& ToUtf8() {
  thread_local const Converter c("UTF-8", "GBK");
  return c;
}
const Converter& ToGbk() {
  thread_local const Converter c("GBK", "UTF-8");
  return c;
}
const Converter& ToUtf16() {
  thread_local const Converter c("UTF-16LE", "UTF-8");
  return c;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk, bool* ok) { return Convert(ToUtf8(), gbk, ok); }
std::string Utf8ToGbk(std::string_view utf8, bool* ok) { return Convert(ToGbk(), utf8, ok, true, true); }

std::u16string GbkToUtf16(std::string_view gbk, bool* ok) {
  // Through UTF-8, so that a bad byte becomes a whole '?' character.
  std::string bytes = Convert(ToUtf16(), GbkToUtf8(gbk, ok), nullptr, false);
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
    if (i + 8 <= n) {
      // Eight bytes below 0x80 hold no lead byte.
      uint64_t eight;
      std::memcpy(&eight, text.data() + i, 8);
      if ((eight & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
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
