#include "platform/gbk.h"

#include <errno.h>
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
  std::string bytes(wide.size() * 2, '\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
  }
  bool first = true, second = true;
  std::string gbk = Convert("GBK", "UTF-8", Convert("UTF-8", "UTF-16LE", bytes, &first), &second);
  if (ok) *ok = first && second;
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
