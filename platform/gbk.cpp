#include "platform/gbk.h"

#include <errno.h>
#include <stdint.h>
#include <iconv.h>

namespace plat {
namespace {

std::string Convert(const char* to, const char* from, std::string_view in, bool* ok) {
  if (ok) *ok = true;
  std::string out;
  if (in.empty()) return out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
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
  iconv_close(cd);
  return out;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk, bool* ok) { return Convert("UTF-8", "GBK", gbk, ok); }
std::string Utf8ToGbk(std::string_view utf8, bool* ok) { return Convert("GBK", "UTF-8", utf8, ok); }

std::u16string GbkToUtf16(std::string_view gbk, bool* ok) {
  // Through UTF-8, so that a bad byte becomes a whole '?' character.
  std::string bytes = Convert("UTF-16LE", "UTF-8", GbkToUtf8(gbk, ok), nullptr);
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
