#include "pageparse/Vekormlparserlib.h"

#include <cmath>
#include <cstring>

#include "common/calendar.h"
#include "common/gbktext.h"
#include "platform/gbk.h"

namespace {

constexpr int kFragmentLimit = 4095;
constexpr size_t kEndTagTextLimit = 262143;

// A position the scan may read at. A position before the page ends the scan
// as a miss does, moved forward to the length.
bool Readable(int& pos, int len) {
  if (pos >= 0) return pos < len;
  if (pos < len) pos = len;
  return false;
}

bool InSet(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

// A set as a bit for each byte value, so that a seek looks at each page
// byte once and never walks the set.
struct ByteSet {
  uint64_t bits[4] = {};
  explicit ByteSet(const char* set) {
    for (; *set; ++set) {
      unsigned char c = static_cast<unsigned char>(*set);
      bits[c >> 6] |= uint64_t{1} << (c & 63);
    }
  }
  bool Has(char ch) const {
    unsigned char c = static_cast<unsigned char>(ch);
    return (bits[c >> 6] >> (c & 63)) & 1;
  }
};

// The bytes that end a tag name: a blank, ">", CR or LF.
bool EndsName(char c) {
  constexpr uint64_t kMask = uint64_t{1} << ' ' | uint64_t{1} << '>' | uint64_t{1} << '\r' | uint64_t{1} << '\n';
  unsigned char u = static_cast<unsigned char>(c);
  return u < 64 && ((kMask >> u) & 1);
}

// Page bytes [from, to), cut at a zero byte.
std::string_view PageView(const char* page, int from, int to) {
  if (to <= from) return {};
  size_t n = static_cast<size_t>(to - from);
  const void* zero = std::memchr(page + from, 0, n);
  if (zero) n = static_cast<size_t>(static_cast<const char*>(zero) - (page + from));
  return {page + from, n};
}

bool IsBlank(unsigned char c) { return c <= 32; }

std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool HasHighByte(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// name lower-cased equals tag (lower-cased too when lowerTag): ASCII names
// without allocating, others through the double-byte aware conversion.
bool NameEquals(std::string_view name, std::string_view tag, bool lowerTag) {
  if (HasHighByte(name) || HasHighByte(tag))
    return zv::GbkLower(name) == (lowerTag ? zv::GbkLower(tag) : std::string(tag));
  if (name.size() != tag.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (AsciiLower(name[i]) != (lowerTag ? AsciiLower(tag[i]) : tag[i])) return false;
  return true;
}

// ReadTokenTo without the copy: [start, end) of the token, false when no
// delimiter follows (pos = len).
bool TokenBounds(const char* delimiters, const char* page, int& pos, int len, int& start, int& end) {
  start = pos;
  if (!Readable(pos, len)) return false;
  while (pos < len && page[pos] == ' ') ++pos;
  if (!SeekAnyChar(delimiters, page, pos, len)) return false;
  end = pos;
  ++pos;
  return true;
}

// Steps 1 to 5 of a tag scan: the name of the next tag and the position
// just after it (nameEnd, where its attribute walk starts); pos on the
// closing byte.
bool NextTagName(const char* page, int& pos, int len, const char* open, char close, const char* closeSet,
                 const char* nameDelimiters, std::string_view& name, int& attrStart) {
  if (!SeekAnyChar(open, page, pos, len)) return false;
  if (close == '>' && open[0] == '<' && !open[1]) {
    // The usual brackets: the name's end found on the way to the ">".
    int nameStart = ++pos;
    if (pos >= len) {
      pos = len;
      return false;
    }
    char c = page[pos];
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '>' || c == '!') return false;
    int end = pos;
    while (end < len && !EndsName(page[end])) ++end;
    if (end == len) {
      pos = len;
      return false;
    }
    pos = end;
    if (page[end] != '>' && !SeekAnyChar(">", page, pos, len)) return false;
    name = PageView(page, nameStart, end);
    attrStart = end;
    return true;
  }
  int nameStart = ++pos;
  if (pos >= len) {
    pos = len;
    return false;
  }
  char c = page[pos];
  if (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == close || c == '!') return false;
  if (!SeekAnyChar(closeSet, page, pos, len)) return false;
  int start = 0, end = 0;
  TokenBounds(nameDelimiters, page, nameStart, len, start, end);  // ends at the latest on pos
  name = PageView(page, start, end);
  attrStart = nameStart - 1;
  return true;
}

// One attribute pair of the walk from p up to limit, as the page's bytes:
// the name and value before their quotes become blanks and both are
// trimmed; false when the walk ends or fails.
struct AttrPair {
  std::string_view name, value;
};

bool Blank(char c) { return static_cast<unsigned char>(c) <= 32 || c == '"'; }

// The bytes with quotes as blanks, trimmed (still holding inner quotes).
std::string_view TrimQuoted(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && Blank(s[b])) ++b;
  while (e > b && Blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char Unquoted(char c) { return c == '"' ? ' ' : c; }

bool NextAttrPair(const char* page, int& p, int limit, AttrPair& pair) {
  int start = 0, end = 0;
  if (!TokenBounds("=", page, p, limit, start, end) || end == start) return false;
  pair.name = TrimQuoted(PageView(page, start, end));
  if (pair.name.empty()) return false;
  while (p < limit && page[p] == ' ') ++p;
  int valueStart = p;
  if (!SeekAnyChar("\" >\r\n", page, p, limit)) return false;
  if (page[p] == '"') {
    ++p;
    if (!SeekAnyChar("\"", page, p, limit)) return false;
  }
  pair.value = TrimQuoted(PageView(page, valueStart, p));
  return true;
}

// The pair's name, lower-cased as the double-byte aware conversion does,
// equals attribute.
bool NameIs(std::string_view name, std::string_view attribute) {
  if (name.size() != attribute.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = Unquoted(name[i]);
    if (plat::IsGbkLead(static_cast<unsigned char>(c)) && i + 1 < name.size()) {
      if (c != attribute[i] || Unquoted(name[i + 1]) != attribute[i + 1]) return false;
      ++i;
    } else if (AsciiLower(c) != attribute[i]) {
      return false;
    }
  }
  return true;
}

bool ValueIs(std::string_view v, std::string_view value) {
  if (v.size() != value.size()) return false;
  for (size_t i = 0; i < v.size(); ++i)
    if (Unquoted(v[i]) != value[i]) return false;
  return true;
}

std::string ValueText(std::string_view v) {
  std::string s(v);
  for (char& c : s) c = Unquoted(c);
  return s;
}

std::string EndTagText(std::string_view tag) {
  std::string s = "</";
  s += tag;
  s += '>';
  return s;
}

}  // namespace

bool SeekAnyChar(const char* set, const char* page, int& pos, int len) {
  if (!Readable(pos, len)) return false;
  if (set[0] != '\0' && set[1] == '\0') {
    const void* hit = std::memchr(page + pos, set[0], static_cast<size_t>(len - pos));
    if (hit) {
      pos = static_cast<int>(static_cast<const char*>(hit) - page);
      return true;
    }
    pos = len;
    return false;
  }
  const ByteSet bytes(set);
  for (; pos < len; ++pos)
    if (bytes.Has(page[pos])) return true;
  return false;
}

bool SeekText(std::string_view text, const char* page, int& pos, int len) {
  if (!Readable(pos, len)) return false;
  if (text.empty()) return true;
  size_t n = text.size();
  if (n > 1) {
    const void* hit = memmem(page + pos, static_cast<size_t>(len - pos), text.data(), n);
    if (hit) {
      pos = static_cast<int>(static_cast<const char*>(hit) - page);
      return true;
    }
    pos = len;
    return false;
  }
  while (pos < len) {
    const void* hit = std::memchr(page + pos, text[0], static_cast<size_t>(len - pos));
    if (!hit) break;
    pos = static_cast<int>(static_cast<const char*>(hit) - page);
    if (static_cast<size_t>(len - pos) < n) break;
    if (std::memcmp(page + pos, text.data(), n) == 0) return true;
    ++pos;
  }
  pos = len;
  return false;
}

std::string ReadTokenTo(const char* delimiters, const char* page, int& pos, int len) {
  int start = 0, end = 0;
  if (!TokenBounds(delimiters, page, pos, len, start, end)) return {};
  return std::string(PageView(page, start, end));
}

bool MatchNextTag(const char* page, int& pos, int len, std::string_view tag, std::string_view attribute,
                  std::string_view value) {
  std::string_view name;
  int attrStart = 0;
  if (!NextTagName(page, pos, len, "<", '>', ">", " >\r\n", name, attrStart)) return false;
  if (!NameEquals(name, tag, true)) return false;
  if (attribute.empty()) return true;
  return MatchTagAttr(page, attrStart, pos + 1, attribute, value);
}

bool MatchNextTagDelim(const char* page, int& pos, int len, const char* openSet, const char* closeSet,
                       std::string_view tag) {
  std::string nameDelimiters = std::string(closeSet) + " \r\n";
  std::string_view name;
  int attrStart = 0;
  if (!NextTagName(page, pos, len, openSet, closeSet[0], closeSet, nameDelimiters.c_str(), name, attrStart))
    return false;
  return NameEquals(name, tag, true);
}

bool ReadNextTagAttr(const char* page, int& pos, int len, std::string_view tag, std::string_view attribute,
                     std::string& out) {
  out.clear();
  std::string_view name;
  int attrStart = 0;
  if (!NextTagName(page, pos, len, "<", '>', ">", " >\r\n", name, attrStart)) return false;
  if (!NameEquals(name, tag, false)) return false;
  out = ReadTagAttr(page, attrStart, pos + 1, attribute);
  return true;
}

bool ReadNextTagAttrIf(const char* page, int& pos, int len, std::string_view tag, std::string_view filterAttribute,
                       std::string_view filterValue, std::string_view attribute, std::string& out) {
  std::string_view name;
  int attrStart = 0;
  if (!NextTagName(page, pos, len, "<", '>', ">", " >\r\n", name, attrStart)) return false;
  if (!NameEquals(name, tag, true)) return false;
  int p = attrStart;
  if (!filterAttribute.empty() && !MatchTagAttr(page, p, pos + 1, filterAttribute, filterValue)) return false;
  p = attrStart;
  std::string value = TrimPageText(ReadTagAttr(page, p, pos + 1, attribute));
  if (value.empty()) return false;
  out = std::move(value);
  return true;
}

bool SkipToEndTag(const char* page, int& pos, int len, std::string_view tag) {
  bool found = false;
  while (!found && Readable(pos, len)) found = MatchNextTag(page, pos, len, tag, {}, {});
  if (!found) return false;
  if (++pos >= len) {
    pos = len;
    return false;
  }
  return SeekText(EndTagText(tag), page, pos, len);
}

std::string ReadTextToEndTag(const char* page, int& pos, int len, std::string_view tag) {
  int start = pos;
  if (!SeekText(EndTagText(tag), page, pos, len)) return {};
  std::string_view text = PageView(page, start, pos);
  return std::string(text.substr(0, kEndTagTextLimit));
}

bool MatchTagAttr(const char* page, int& pos, int limit, std::string_view attribute, std::string_view value) {
  AttrPair pair;
  while (Readable(pos, limit)) {
    if (!NextAttrPair(page, pos, limit, pair)) return false;
    if (NameIs(pair.name, attribute) && ValueIs(pair.value, value)) return true;
  }
  return false;
}

std::string ReadTagAttr(const char* page, int& pos, int limit, std::string_view attribute) {
  AttrPair pair;
  while (Readable(pos, limit)) {
    if (!NextAttrPair(page, pos, limit, pair)) return {};
    if (NameIs(pair.name, attribute)) return ValueText(pair.value);
  }
  return {};
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return std::string(text);
  // The result's room taken once, at its size: a text can be a large part
  // of a page, and a doubled buffer past the allocator's mapping threshold
  // is mapped and faulted in anew on every call.
  size_t size = text.size();
  if (replacement.size() > find.size())
    for (size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, at + find.size()))
      size += replacement.size() - find.size();
  std::string out;
  out.reserve(size);
  size_t from = 0;
  for (size_t at; (at = text.find(find, from)) != std::string_view::npos; from = at + find.size()) {
    out.append(text, from, at - from);
    out.append(replacement);
  }
  out.append(text, from, std::string_view::npos);
  return out;
}

std::string CutAtAnyChar(std::string_view text, const char* set) {
  for (size_t i = 0; i < text.size(); ++i)
    if (InSet(set, text[i])) return std::string(text.substr(0, i));
  return std::string(text);
}

std::string DecodeEntities(std::string_view text) {
  static const char* const kEntities[16][2] = {
      {"&amp;", "&"},       {"&gt;", ">"},           {"&lt;", "<"},           {"&quot;", "\""},
      {"&nbsp;", " "},      {"&#43;", "+"},          {"&#39;", "'"},          {"&#64;", "@"},
      {"&#183;", "\xA1\xA4"}, {"&middot;", "\xA1\xA4"}, {"&#9633;", "\xA1\xF5"}, {"&mdash;", "\xA1\xAA"},
      {"&ldquo;", "\xA1\xB0"}, {"&rdquo;", "\xA1\xB1"}, {"&#8226;", "\xA1\xA4"}, {"&bull;", "\xA1\xA4"},
  };
  std::string s(text);
  // Every entity starts with "&" and only the first brings one back; an
  // entity the text lacks costs a look, not a copy.
  for (const auto& e : kEntities) {
    if (s.find('&') == std::string::npos) break;
    if (s.find(e[0]) != std::string::npos) s = ReplaceAll(s, e[0], e[1]);
  }
  return s;
}

std::string TrimPageText(std::string_view text) { return std::string(TrimView(text)); }

namespace {

// Appends to a fragment buffer, which keeps at most 4095 bytes of text.
struct FragmentWriter {
  FragmentBuffer& buf;
  int n = 0;
  void Append(const char* p, int count) {
    if (count <= 0) return;
    int room = kFragmentLimit - n;
    if (count > room) count = room;
    std::memcpy(buf.data() + n, p, static_cast<size_t>(count));
    n += count;
  }
  void Append(std::string_view s) { Append(s.data(), static_cast<int>(s.size())); }
};

int FragmentLength(int length) { return length < 0 ? 0 : length > kFragmentLimit ? kFragmentLimit : length; }

std::string BufferText(const FragmentBuffer& b) { return std::string(b.data(), strnlen(b.data(), b.size())); }

}  // namespace

void CleanLinkPass(const char* fragment, int length, std::string_view tag, bool joined, FragmentBuffer& out) {
  out.fill('\0');
  const int len = FragmentLength(length);
  const std::string endText = EndTagText(tag);
  FragmentWriter w{out};
  int pos = 0;
  while (pos < len && w.n < kFragmentLimit) {
    int mark = pos;
    if (!SeekAnyChar("<", fragment, pos, len)) {
      w.Append(fragment + mark, len - mark);
      break;
    }
    w.Append(fragment + mark, pos - mark);
    while (pos < len)
      if (MatchNextTag(fragment, pos, len, tag, {}, {})) break;
    if (++pos >= len) break;
    std::string text = ReadTextToEndTag(fragment, pos, len, tag);
    if (joined) text += " / ";
    w.Append(text);
    if (SeekText(endText, fragment, pos, len)) pos += static_cast<int>(endText.size());
    if (pos >= len) break;
  }
}

void CleanEndTagPass(const FragmentBuffer& source, int length, FragmentBuffer& out) {
  out.fill('\0');
  const int len = FragmentLength(length);
  const char* s = source.data();
  FragmentWriter w{out};
  int pos = 0;
  while (pos < len && w.n < kFragmentLimit) {
    int mark = pos;
    if (!SeekAnyChar("<", s, pos, len)) {
      w.Append(s + mark, len - mark);
      break;
    }
    w.Append(s + mark, pos - mark);
    int lt = pos;
    if (SeekText("/>", s, pos, len)) {
      pos += 2;
      continue;
    }
    pos = lt;
    if (!SeekText("</", s, pos, len)) break;
    pos += 2;
    if (!SeekText(">", s, pos, len)) break;
    pos += 1;
  }
}

std::string StripLinkTags(const char* fragment, int length) {
  FragmentBuffer work, out;
  CleanLinkPass(fragment, length, "a", false, work);
  CleanEndTagPass(work, length, out);
  return DecodeEntities(BufferText(out));
}

std::string JoinLinkTexts(const char* fragment, int length) {
  FragmentBuffer work, out;
  CleanLinkPass(fragment, length, "a", true, work);
  CleanEndTagPass(work, length, out);
  std::string s = DecodeEntities(BufferText(out));
  if (s.size() > 2 && s.compare(s.size() - 3, 3, " / ") == 0) s.resize(s.size() - 3);
  return s;
}

std::string StripFontTags(const char* fragment, int length) {
  FragmentBuffer work;
  CleanLinkPass(fragment, length, "font", false, work);
  return DecodeEntities(BufferText(work));
}

std::string StripEndTags(const char* fragment, int length) {
  FragmentBuffer work{}, out;
  if (int n = FragmentLength(length)) std::memcpy(work.data(), fragment, static_cast<size_t>(n));
  CleanEndTagPass(work, length, out);
  return DecodeEntities(BufferText(out));
}

namespace {

// The leading integer of a field (blanks and a sign allowed, 0 when none),
// kept to its low 16 bits as the calendar's word-sized fields are.
int FieldValue(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint32_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + static_cast<uint32_t>(s[i] - '0');
  if (negative) v = 0u - v;
  return static_cast<int>(v & 0xFFFF);
}

constexpr double kOneSecond = 1.0 / 86400;

}  // namespace

double ParseDateTimeText(std::string_view text) { return zv::DateTimeFromText(text, FieldValue); }

// The epoch is the constant start of 1970, so the conversions are right
// also before the library's start-up has run.
void InitUnixEpoch() {}

double UnixToDateTime(int32_t seconds) { return seconds * kOneSecond + zv::kDateTime1970; }

int32_t DateTimeToUnix(double dateTime) {
  double s = std::trunc((dateTime - zv::kDateTime1970) / kOneSecond + 0.5);
  if (std::isnan(s)) return 0;
  if (s >= 2147483647.0) return 2147483647;
  if (s <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(s);
}
