#include "pageparse/shortcutsteps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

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

// The chain of tags a tag seek from the page's start passes: each "<" it
// looks at and where the seek's position is left after it. A seek from any
// other "<" of the chain passes the same tags from there on, so what a seek
// found from one of them holds for every later one up to its find, and a
// miss for every later one.
struct ScanIndex {
  std::vector<int> at;   // the "<" of each tag, rising
  std::vector<int> end;  // the position after the tag's scan step
  bool complete = false;
  // What the seeks of one kind of step and anchor found: from every tag
  // from..to the tag to (when hit), and none from tag missFrom on; for an
  // end tag's text, its "<" at textAt from every position textFrom..textAt,
  // and none from textMissFrom on.
  struct Memo {
    char kind;
    std::string tag, attribute, value;
    size_t from = 0, to = 0;
    bool hit = false;
    size_t missFrom = SIZE_MAX;
    int textFrom = -1, textAt = -1, textMissFrom = INT32_MAX;
  };
  std::vector<Memo> memos;

  Memo& MemoOf(char kind, std::string_view tag, std::string_view attribute, std::string_view value) {
    for (Memo& m : memos)
      if (m.kind == kind && m.tag == tag && m.attribute == attribute && m.value == value) return m;
    memos.push_back(Memo{kind, std::string(tag), std::string(attribute), std::string(value)});
    return memos.back();
  }
};

namespace {

// The first byte of a tag name as a name of the page must start to match it,
// lower-cased when lower; none (-1) when it is not ASCII.
int FirstOf(std::string_view tag, bool lower) {
  if (tag.empty() || static_cast<unsigned char>(tag[0]) >= 0x80) return -1;
  unsigned char c = static_cast<unsigned char>(tag[0]);
  return lower && c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Appends the chain's next "<" with step's end position, step(p) run at it;
// false when the chain has ended.
template <typename F>
bool ExtendChain(ScanIndex& x, const char* page, int len, F step) {
  if (x.complete) return false;
  int from = x.end.empty() ? 0 : x.end.back();
  const void* lt = from < len ? std::memchr(page + from, '<', static_cast<size_t>(len - from)) : nullptr;
  if (!lt) {
    x.complete = true;
    return false;
  }
  int p = static_cast<int>(static_cast<const char*>(lt) - page);
  x.at.push_back(p);
  step(p);
  x.end.push_back(p);
  if (p >= len) x.complete = true;
  return true;
}

// The tag of the chain that a tag seek from pos looks at first; false when
// that "<" is not on the chain.
bool ChainStart(ScanIndex& x, const char* page, int pos, int len, size_t& index) {
  const void* lt = std::memchr(page + pos, '<', static_cast<size_t>(len - pos));
  int first = lt ? static_cast<int>(static_cast<const char*>(lt) - page) : len;
  while ((x.at.empty() || x.at.back() < first) &&
         ExtendChain(x, page, len, [&](int& p) { MatchNextTag(page, p, len, {}, {}, {}); })) {
  }
  index = static_cast<size_t>(std::lower_bound(x.at.begin(), x.at.end(), first) - x.at.begin());
  if (first == len) return index == x.at.size() && x.complete;
  return index < x.at.size() && x.at[index] == first;
}

// A tag seek with step(p) (true where the tag is the anchor) over the chain
// from pos: true with pos after the tag found; false with pos at len.
// False in `used` when pos is off the chain and the caller scans itself.
// `tagAt` is the found tag's "<". A tag already on the chain whose name
// starts with another ASCII letter than first (lower-cased; none when < 0)
// is passed without a step.
template <typename F>
bool ChainSeek(ScanIndex& x, ScanIndex::Memo& m, const char* page, int& pos, int len, bool& used, int& tagAt,
               int first, F step) {
  size_t i = 0;
  used = pos >= 0 && pos < len && ChainStart(x, page, pos, len, i);
  if (!used) return false;
  size_t found = SIZE_MAX;
  if (m.hit && m.from <= i && i <= m.to) {
    found = m.to;
  } else if (i < m.missFrom) {
    for (size_t j = i;; ++j) {
      if (j == x.at.size()) {
        bool matched = false;
        if (!ExtendChain(x, page, len, [&](int& p) { matched = step(p); })) break;
        if (matched) {
          found = j;
          break;
        }
        continue;
      }
      int p = x.at[j];
      if (first >= 0 && p + 1 < len) {
        unsigned char c = static_cast<unsigned char>(page[p + 1]);
        if (c < 0x80 && (c >= 'A' && c <= 'Z' ? c + 32 : c) != first) continue;
      }
      if (step(p)) {
        found = j;
        break;
      }
    }
    if (found == SIZE_MAX) {
      m.missFrom = i;
    } else {
      m.hit = true;
      m.from = i;
      m.to = found;
    }
  }
  if (found == SIZE_MAX) {
    pos = len;
    return false;
  }
  pos = x.end[found];
  tagAt = x.at[found];
  return true;
}

ScanIndex& IndexOf(Scan& s) {
  if (!s.index) s.index = std::make_shared<ScanIndex>();
  return *s.index;
}

}  // namespace

bool Scan::Seek(std::string_view tag, std::string_view attribute, std::string_view value) {
  ScanIndex& x = IndexOf(*this);
  bool used = false;
  int tagAt = 0;
  ChainSeek(x, x.MemoOf('s', tag, attribute, value), page, pos, len, used, tagAt,
            FirstOf(tag, true), [&](int& p) { return MatchNextTag(page, p, len, tag, attribute, value); });
  if (!used) {
    bool found = false;
    while (!found && pos < len) found = MatchNextTag(page, pos, len, tag, attribute, value);
  }
  return Step();
}

bool Scan::Attr(std::string_view tag, std::string_view attribute, std::string& out) {
  ScanIndex& x = IndexOf(*this);
  bool used = false;
  out.clear();
  // The anchor is the tag's name alone: the attribute is read where it is found.
  int tagAt = 0;
  bool found = ChainSeek(x, x.MemoOf('a', tag, {}, {}), page, pos, len, used, tagAt,
                         FirstOf(tag, false), [&](int& p) {
    std::string ignored;
    return ReadNextTagAttr(page, p, len, tag, {}, ignored);
  });
  if (found) ReadNextTagAttr(page, tagAt, len, tag, attribute, out);
  if (!used) {
    while (!found && pos < len) found = ReadNextTagAttr(page, pos, len, tag, attribute, out);
  }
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

namespace {

constexpr size_t kEndTagTextLimit = 262143;  // as ReadTextToEndTag cuts

// ReadTextToEndTag over the scan, with the end tag's last find remembered.
std::string TextToEndTag(Scan& s, std::string_view tag) {
  if (s.pos < 0 || s.pos >= s.len) return ReadTextToEndTag(s.page, s.pos, s.len, tag);
  ScanIndex::Memo& m = IndexOf(s).MemoOf('t', tag, {}, {});
  int at = -1;
  if (m.textFrom >= 0 && m.textFrom <= s.pos && s.pos <= m.textAt) {
    at = m.textAt;
  } else if (s.pos < m.textMissFrom) {
    std::string end = "</";
    end += tag;
    end += '>';
    int p = s.pos;
    if (SeekText(end, s.page, p, s.len)) {
      at = p;
      m.textFrom = s.pos;
      m.textAt = p;
    } else {
      m.textMissFrom = s.pos;
    }
  }
  if (at < 0) {
    s.pos = s.len;
    return {};
  }
  std::string out(s.Bytes(s.pos, at).substr(0, kEndTagTextLimit));
  s.pos = at;
  return out;
}

}  // namespace

bool Scan::Text(std::string_view tag, std::string& out) {
  out = TextToEndTag(*this, tag);
  return Step();
}

std::string Scan::TextHere(std::string_view tag) { return TextToEndTag(*this, tag); }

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
  for (std::string_view p : pieces)
    if (!p.empty() && s.find(p) != std::string::npos) s = ReplaceAll(s, p, "");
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
