#include "pageparse/shortcutsteps.h"

#include <cstring>

#include "common/gbktext.h"
#include "common/valuetext.h"
#include "pageparse/buffers.h"
#include "pageparse/Vekormlparserlib.h"
#include "platform/clock.h"
#include "platform/gbk.h"

namespace pageparse {

bool Scan::Advance(int n) {
  pos = pos < len - n ? pos + n : len;
  return pos < len;
}

bool Scan::Seek(std::string_view tag, std::string_view attribute, std::string_view value) {
  bool found = false;
  while (!found && pos < len) found = MatchNextTag(page, pos, len, tag, attribute, value);
  return Step();
}

bool Scan::Attr(std::string_view tag, std::string_view attribute, std::string& out) {
  bool found = false;
  out.clear();
  while (!found && pos < len) found = ReadNextTagAttr(page, pos, len, tag, attribute, out);
  if (!found) out.clear();
  return Step();
}

bool Scan::Attrs(std::string_view tag, std::string_view first, std::string& out1, std::string_view second,
                 std::string& out2) {
  int mark = pos;
  bool found = Attr(tag, first, out1);
  if (found) {
    pos = mark;
    found = Attr(tag, second, out2);
  }
  if (!found) pos = mark;
  return found;
}

bool Scan::Text(std::string_view tag, std::string& out) {
  out = ReadTextToEndTag(page, pos, len, tag);
  return Step();
}

std::string Scan::TextHere(std::string_view tag) { return ReadTextToEndTag(page, pos, len, tag); }

bool Scan::SkipToEnd(std::string_view tag) {
  bool found = false;
  while (!found && pos < len) found = SkipToEndTag(page, pos, len, tag);
  return Step();
}

std::string_view Scan::Bytes(int from, int to) const {
  if (from < 0) from = 0;
  if (to > len) to = len;
  if (to <= from) return {};
  size_t n = static_cast<size_t>(to - from);
  if (const void* zero = std::memchr(page + from, 0, n)) n = static_cast<size_t>(static_cast<const char*>(zero) - (page + from));
  return {page + from, n};
}

std::string Trim(std::string_view text) { return TrimPageText(text); }

std::string FromUtf8(std::string_view text) { return plat::Utf8ToGbk(text); }

std::string Clean(std::string_view text) { return FromUtf8(TrimPageText(text)); }

std::string Remove(std::string_view text, std::initializer_list<std::string_view> pieces) {
  std::string s(text);
  for (std::string_view p : pieces) s = ReplaceAll(s, p, "");
  return s;
}

std::string GbkRemove(std::string_view text, std::initializer_list<std::string_view> pieces) {
  std::string s(text);
  for (std::string_view p : pieces) {
    if (p.empty()) continue;
    std::string out;
    size_t from = 0;
    for (size_t at; (at = zv::GbkFind(s, p, from)) != std::string::npos; from = at + p.size())
      out.append(s, from, at - from);
    out.append(s, from, std::string::npos);
    s = std::move(out);
  }
  return s;
}

std::string StripLinks(std::string_view fragment) {
  return StripLinkTags(fragment.data(), static_cast<int>(fragment.size()));
}

std::string JoinLinks(std::string_view fragment) {
  return JoinLinkTexts(fragment.data(), static_cast<int>(fragment.size()));
}

namespace {

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string Absolute(std::string_view base, std::string_view href) {
  if (StartsNoCase(href, "http://") || StartsNoCase(href, "https://")) return std::string(href);
  std::string s(base);
  s += href;
  return s;
}

bool ScoreFrom(std::string_view text, int& score) {
  try {
    zv::StrictFloat(text);
  } catch (const zv::EConvertError&) {
    return false;
  }
  // The text is a valid decimal number: take its tenths from the digits, so
  // that no binary rounding of the product can lower them.
  std::string_view t = text;
  size_t i = 0;
  while (i < t.size() && static_cast<unsigned char>(t[i]) <= 32) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string digits;
  int point = -1;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.') {
      point = static_cast<int>(digits.size());
    } else {
      break;
    }
  }
  if (point < 0) point = static_cast<int>(digits.size());
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    int exponent = 0;
    bool down = false;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) down = t[i++] == '-';
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
      if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
    point += down ? -exponent : exponent;
  }
  // The digits before the point plus one: the tenths.
  long tenths = 0;
  int whole = point + 1;
  for (int d = 0; d < whole; ++d) {
    bool inDigits = d < static_cast<int>(digits.size());
    if (!inDigits && tenths == 0) break;
    tenths = tenths * 10 + (inDigits ? digits[d] - '0' : 0);
    if (tenths > 100) break;
  }
  if (negative && tenths > 0) tenths = 0;
  score = tenths > 100 ? 100 : static_cast<int>(tenths);
  return true;
}

int LatestYear() { return plat::LocalNow().year + 1; }

bool YearFrom(std::string_view text, int& year) {
  int32_t v = 0;
  if (!zv::TryStrictInt32(text, v)) return false;
  int latest = LatestYear();
  year = v < 1920 ? 0 : v > latest ? latest : v;
  return true;
}

void KeepLarger(std::string_view text, int& best) {
  int32_t v = 0;
  if (!text.empty() && zv::TryStrictInt32(text, v) && v > best) best = v;
}

int ShortcutCount() { return Buffers().shortcutCount; }

bool AddVideoNode(VideoItem& item, std::string_view key, int limit) {
  int32_t& count = Buffers().shortcutCount;
  if (count >= limit) return false;
  FillVideoShortcutNode(count, item.score, item.year, key, item.t);
  ++count;
  return true;
}

bool AddAppNode(AppItem& item, std::string_view key, int limit) {
  int32_t& count = Buffers().shortcutCount;
  if (count >= limit) return false;
  FillAppShortcutNode(count, item.score, item.uses, key, item.t);
  ++count;
  return true;
}

bool AddGameNode(GameItem& item, std::string_view key, int limit) {
  int32_t& count = Buffers().shortcutCount;
  if (count >= limit) return false;
  FillGameShortcutNode(count, key, item.t);
  ++count;
  return true;
}

bool AddGoodsNode(GoodsItem& item, std::string_view key, int limit) {
  int32_t& count = Buffers().shortcutCount;
  if (count >= limit) return false;
  FillGoodsShortcutNode(count, 0, 0, 0, 0, 0, key, item.t);
  ++count;
  return true;
}

void PutDetailNode(VideoItem& item, std::string_view key) {
  FillVideoShortcutNode(0, item.score, item.year, key, item.t);
}

void Restamp(std::string_view key, int first, int last) {
  if (first < 0) first = 0;
  if (last >= kShortcutNodes) last = kShortcutNodes - 1;
  for (int i = first; i <= last; ++i) {
    char* field = Buffers().shortcut[i].Provider;
    std::memset(field, 0, sizeof Buffers().shortcut[i].Provider);
    std::memcpy(field, key.data(), plat::GbkCutLength(key, sizeof Buffers().shortcut[i].Provider - 1));
  }
}

}  // namespace pageparse
