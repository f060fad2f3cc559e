#include "common/gbktext.h"

#include "platform/gbk.h"

namespace zv {
namespace {

template <typename F>
std::string MapSingleBytes(std::string_view text, F map) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (plat::IsGbkLead(c) && i + 1 < out.size())
      ++i;
    else
      out[i] = map(out[i]);
  }
  return out;
}

}  // namespace

std::string GbkUpper(std::string_view text) {
  return MapSingleBytes(text, [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
}

std::string GbkLower(std::string_view text) {
  return MapSingleBytes(text, [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
}

size_t GbkFind(std::string_view text, std::string_view needle, size_t from) {
  size_t i = 0;
  while (i < from && i < text.size()) i += (plat::IsGbkLead(static_cast<unsigned char>(text[i])) ? 2 : 1);
  for (; i + needle.size() <= text.size(); i += (plat::IsGbkLead(static_cast<unsigned char>(text[i])) ? 2 : 1)) {
    if (text.compare(i, needle.size(), needle) == 0) return i;
  }
  return std::string_view::npos;
}

std::string ReplaceAllText(std::string_view text, std::string_view old, std::string_view with) {
  if (old.empty()) return std::string(text);
  // One walk over the text: searching again from the start for each
  // occurrence would be quadratic in long texts full of them.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, old.size(), old) == 0) {
      out.append(with);
      i += old.size();
      continue;
    }
    size_t n = plat::IsGbkLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string TrimText(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

}  // namespace zv
