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
