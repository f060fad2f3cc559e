// Sina microblog: the owner's profile in two page layouts, and the
// messages, which come as escaped HTML inside the script pagelets that
// follow the page body. The pages are UTF-8.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pageparse/buffers.h"
#include "pageparse/feedkit.h"
#include "pageparse/feedparsers.h"
#include "pageparse/siteentries.h"
#include "pageparse/sitekeys.h"
#include "pageparse/Vekormlparserlib.h"
#include "platform/gbk.h"

namespace {

using feed::AnchorTag;

constexpr auto kBase = site::Join("http://", site::kSinaWeibo);

const feed::CleanerRule kCleaner{"a", feed::Markup::kDropRest, feed::kEntities};

const feed::DateForms kDates{
    .leadingYear = true,
    .today = "今天",
    .relative = {{"秒前", 1, 59, 0, 0}, {"分钟前", 60, 60, 0, 0}},
    .yesterday = nullptr,
    .dayBefore = nullptr,
    .absolute = feed::AbsoluteForm::kWords,
    .minYear = 2009,
    .shortYears = false,
};

const AnchorTag kLeftNav[] = {{"div", "id", "pl_leftNav_profilePersonal"}, {"div", "class", "left_nav"}};
const AnchorTag kNameSpan[] = {{"div", "class", "myTxt"}, {"li", "class", "li1"}, {"span", "class", "name MIB_txtal"}};
const AnchorTag kHeadPic2[] = {{"div", "class", "other_headpic"}, {"a", nullptr, nullptr}};

constexpr std::string_view kPageletPrefix = "STK && STK.pageletM && STK.pageletM.view({\"pid\":";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool WholeEscape(const char* t, int left) {
  if (left < 6 || t[0] != '\\' || t[1] != 'u') return false;
  for (int i = 2; i < 6; ++i)
    if (HexValue(t[i]) < 0) return false;
  return true;
}

// The texts of one item are sought up to its end: the next dl that carries
// a mid, or the end of the text.
struct ItemBounds {
  int end;          // that dl's ">", or the last byte
  int next;         // that dl's "<", or the length
  std::string mid;  // its mid as read
};

// The "<" of every tag the scan for an item's end looked at, rising, and of
// those the dl tags without a mid.
struct ItemTags {
  std::vector<int> at, plainDl;
};

ItemBounds FindItemEnd(const char* r, int from, int n, ItemTags& tags) {
  tags.at.clear();
  tags.plainDl.clear();
  int pos = from;
  std::string mid;
  while (SeekAnyChar("<", r, pos, n)) {
    int lt = pos;
    tags.at.push_back(lt);
    if (ReadNextTagAttr(r, pos, n, "dl", "mid", mid)) {
      if (!feed::Trim(mid).empty()) return {pos, lt, mid};
      tags.plainDl.push_back(lt);
    }
  }
  return {n - 1, n, {}};
}

}  // namespace

std::string TSina_ReadOwnerProfile(const char* page, int len, feed::OwnerProfile& out) {
  out = {};
  int pos = 0;
  if (!feed::Walk(page, pos, len, kLeftNav)) return {};
  std::string title;
  feed::NextTagAttr(page, pos, len, "a", "title", title);
  if (++pos < len) out.name = feed::FromUtf8(feed::Trim(title));
  return {};
}

std::string TSina_ReadOwnerProfile2(const char* page, int len, feed::OwnerProfile& out) {
  out = {};
  int pos = 0;
  if (!feed::Walk(page, pos, len, kNameSpan)) return {};
  out.name = feed::FromUtf8(ReadTextToEndTag(page, pos, len, "span"));
  std::string description;
  if (!feed::Anchor(page, pos, len, "li", "class", "li2 MIB_txtbl")) return description;
  description = feed::FromUtf8(ReadTextToEndTag(page, pos, len, "li"));
  if (!feed::Anchor(page, pos, len, "li", "class", "li3 MIB_txtbl")) return description;
  int32_t* counts[] = {&out.count1600, &out.count1604, &out.count1592};
  for (int32_t* c : counts) {
    if (!feed::Anchor(page, pos, len, "em", "class", "MIB_txtal")) break;
    *c = feed::ToInt(ReadTextToEndTag(page, pos, len, "em"));
  }
  return description;
}

std::string TSina_ReadHeadPicture(const char* page, int len) {
  return feed::FromUtf8(feed::Trim(feed::ReadHeadPicture(page, len, kLeftNav)));
}

std::string TSina_ReadHeadPicture2(const char* page, int len) { return feed::ReadHeadPicture(page, len, kHeadPic2); }

std::string TSina_CleanText(const char* fragment, int length) { return feed::CleanText(fragment, length, kCleaner); }

int32_t TSina_ParseItemDate(std::string_view text) { return feed::ParseItemDate(text, kDates); }

bool TSina_HexToBytes(const char* hex, int length, std::string& bytes) {
  bytes.clear();
  for (int i = 0; i + 1 < length; i += 2) {
    int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<char>(hi << 4 | lo));
  }
  return true;
}

std::string TSina_CollectEscapes(const char* text, int length, int& consumed) {
  std::string hex;
  int pos = 0;
  for (; WholeEscape(text + pos, length - pos); pos += 6) {
    const char* d = text + pos + 2;
    hex += d[2];
    hex += d[3];
    hex += d[0];
    hex += d[1];
  }
  consumed = pos;
  return hex;
}

namespace {

// The code unit of a whole escape.
uint32_t EscapedUnit(const char* e) {
  return static_cast<uint32_t>(HexValue(e[2]) << 12 | HexValue(e[3]) << 8 | HexValue(e[4]) << 4 | HexValue(e[5]));
}

void PutUtf8(uint32_t c, std::string& utf8) {
  if (c < 0x80) {
    utf8 += static_cast<char>(c);
  } else if (c < 0x800) {
    utf8 += static_cast<char>(0xC0 | (c >> 6));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (c >> 12));
    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | (c >> 18));
    utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The run of escapes at text (what TSina_CollectEscapes takes) as the UTF-8
// of its code units up to a zero unit, onto utf8; a lone surrogate becomes
// "?". The bytes it takes, 0 when text holds no whole escape.
int RunToUtf8(const char* text, int length, std::string& utf8) {
  int consumed = 0;
  while (WholeEscape(text + consumed, length - consumed)) consumed += 6;
  for (int k = 0; k < consumed; k += 6) {
    uint32_t c = EscapedUnit(text + k);
    if (c == 0) break;  // the run is a zero-terminated text
    if (c >= 0xD800 && c <= 0xDBFF && k + 6 < consumed) {
      uint32_t low = EscapedUnit(text + k + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        k += 6;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = '?';
    PutUtf8(c, utf8);
  }
  return consumed;
}

// One walk for what would be five: with `escapes`, the backslash escapes of
// a slash, a quote, a line feed and a tab (no replacement makes a backslash,
// so doing them together gives what doing them one after the other gives),
// and the runs of unicode escapes. The runs are converted to GBK together,
// joined by zero bytes, which a run never holds: a character converts alike
// wherever it stands.
std::string Unescape(std::string_view text, bool escapes) {
  const char* t = text.data();
  const size_t n = text.size();
  std::string out(n, '\0');  // the text never grows but for its runs
  char* w = out.data();
  std::string utf8;          // the runs, each ended by a zero byte
  std::vector<size_t> runs;  // where each goes in out
  for (size_t i = 0; i < n;) {
    if (i + 8 <= n) {
      // Eight bytes at a time up to a backslash (the text never grows, so
      // there is room for all eight).
      uint64_t eight;
      std::memcpy(&eight, t + i, 8);
      const uint64_t x = eight ^ 0x5C5C5C5C5C5C5C5Cull;
      const uint64_t hits = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
      std::memcpy(w, &eight, 8);
      const size_t k = hits ? static_cast<size_t>(__builtin_ctzll(hits)) >> 3 : 8;
      w += k;
      i += k;
      if (k == 8) continue;
    } else if (t[i] != '\\') {
      *w++ = t[i++];
      continue;
    }
    if (i + 1 == n) {
      *w++ = '\\';
      break;
    }
    char c = t[i + 1];
    if (escapes && (c == '/' || c == '"' || c == 'n' || c == 't')) {
      *w++ = c == 'n' ? '\n' : c == 't' ? '\t' : c;
      i += 2;
    } else if (c == 'u') {
      const size_t mark = utf8.size();
      const int consumed = RunToUtf8(t + i, static_cast<int>(n - i), utf8);
      if (consumed == 0) {
        utf8.resize(mark);
        *w++ = '\\';  // not an escape: kept as written
        *w++ = 'u';
        i += 2;
      } else {
        runs.push_back(static_cast<size_t>(w - out.data()));
        utf8 += '\0';
        i += static_cast<size_t>(consumed);
      }
    } else {
      *w++ = '\\';
      ++i;
    }
  }
  out.resize(static_cast<size_t>(w - out.data()));
  if (runs.empty()) return out;
  const std::string gbk = plat::Utf8ToGbk(utf8);
  std::string joined;
  joined.reserve(out.size() + gbk.size());
  size_t from = 0, g = 0;
  for (size_t at : runs) {
    joined.append(out, from, at - from);
    size_t zero = gbk.find('\0', g);
    if (zero == std::string::npos) zero = gbk.size();
    joined.append(gbk, g, zero - g);
    g = zero + 1;
    from = at;
  }
  joined.append(out, from, std::string::npos);
  return joined;
}

}  // namespace

std::string TSina_UnescapeUnicode(std::string_view text) { return Unescape(text, false); }

std::string TSina_UnescapeScriptText(std::string_view text) { return Unescape(text, true); }

namespace {

bool Ascii(std::string_view s) {
  size_t i = 0;
  for (uint64_t eight; i + 8 <= s.size(); i += 8) {
    std::memcpy(&eight, s.data() + i, 8);
    if (eight & 0x8080808080808080ull) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

// The pagelet scripts after the body, unescaped one after the other into
// one text.
struct PageletText {
  const char* page;
  int len;
  int pos = 0;
  bool more;
  std::string text;

  PageletText(const char* p, int n) : page(p), len(n) {
    more = SkipToEndTag(page, pos, len, "body") && ++pos < len;
    if (more) text.reserve(static_cast<size_t>(len - pos));  // unescaped, the scripts take no more room
  }
  // The next script; false when there is none.
  bool Add() {
    if (!more || !feed::Anchor(page, pos, len, "script")) return more = false;
    std::string script = ReadTextToEndTag(page, pos, len, "script");
    if (!Ascii(script)) script = feed::FromUtf8(script);  // ASCII is the same in both
    if (script.find(kPageletPrefix) != std::string::npos) script = ReplaceAll(script, kPageletPrefix, "");
    text += TSina_UnescapeScriptText(script);
    return true;
  }
};

}  // namespace

std::string TSina_RebuildPageFromPagelets(const char* page, int len) {
  PageletText pagelets(page, len);
  while (pagelets.Add()) {
  }
  return pagelets.text;
}

void TSina_ExtractDoc4Portal(const char* page, int len) {
  feed::ReadPortal(page, len, TSina_ReadOwnerProfile, TSina_ReadHeadPicture);
}

void TSina_ExtractDoc4Portal2(const char* page, int len) {
  feed::ReadPortal(page, len, TSina_ReadOwnerProfile2, TSina_ReadHeadPicture2);
}

namespace {

// Where a read of the rows stands between two turns.
struct RowsRead {
  int pos = -1;  // -1 until the "feed_lists" block is found
  int turn = 0;
  // What the dl seek of a turn that starts at knownFrom finds, known from
  // the last item's end scan: the ">" of the dl at knownEnd, with its mid.
  int knownFrom = -1, knownEnd = 0;
  std::string knownMid;
  ItemTags tags;
};

// Reads the rows on from `at` over the rebuilt text. A turn whose steps
// reach the text's end could read otherwise over more text: unless the text
// is whole, that turn is left unread with `at` on its start, and the result
// is true (more text wanted). The turns before it read what they would read
// over the whole text, since none of their steps reached its end.
bool TSina_ReadRows(const std::string& text, RowsRead& at, bool whole) {
  const char* r = text.data();
  const int n = static_cast<int>(text.size());
  if (at.pos < 0) {
    int pos = 0;
    while (pos < n && !MatchNextTag(r, pos, n, "div", "class", "feed_lists")) {
    }
    if (pos >= n) return !whole;
    at.pos = pos;
  }
  auto& count = pageparse::Buffers().msgCount;
  for (; at.turn < 30; ++at.turn) {
    int pos = at.pos;
    std::string t[9];
    bool forwarded = false;
    int32_t msgTime = feed::UtcPlus8Now();
    const int32_t forwardedTime = feed::UtcPlus8Now();
    std::string mid;
    if (pos == at.knownFrom) {
      pos = at.knownEnd;
      mid = at.knownMid;
    } else {
      feed::NextTagAttr(r, pos, n, "dl", "mid", mid);
    }
    if (++pos >= n) return !whole;
    t[0] = feed::Trim(mid);
    if (t[0].empty()) {
      at.pos = pos;
      continue;
    }
    const int itemStart = pos;
    const ItemBounds item = FindItemEnd(r, itemStart, n, at.tags);
    if (item.next == n && !whole) return true;

    int p = itemStart;
    if (!feed::Anchor(r, p, item.end, "p", "node-type", "feed_list_content")) {
      at.pos = itemStart;
      continue;
    }
    std::string raw = ReadTextToEndTag(r, p, item.end, "p");
    if (raw.empty() || p >= item.end) {
      at.pos = itemStart;
      continue;
    }
    t[1] = TSina_CleanText(raw.data(), static_cast<int>(raw.size()));

    feed::ReadLinkAttributes(raw, "href", &t[3]);
    for (int k = 3; k <= 5; ++k)
      if (!t[k].empty()) t[k] = feed::Absolute(kBase, t[k]);

    // The forwarded part is a dl: from a "<" the end scan looked at, with no
    // dl without a mid after it, there is none to seek.
    int q = p;
    const bool noDl = std::binary_search(at.tags.at.begin(), at.tags.at.end(), q) &&
                      std::lower_bound(at.tags.plainDl.begin(), at.tags.plainDl.end(), q) == at.tags.plainDl.end();
    if (!noDl && feed::Anchor(r, q, item.end, "dl", "class", "comment W_textc W_linecolor W_bgcolor") &&
        feed::Anchor(r, q, item.end, "dt", "node-type", "feed_list_forwardContent")) {
      forwarded = true;
      int a = q;
      std::string value;
      if (feed::NextTagAttr(r, a, item.end, "a", "href", value)) {
        value = feed::Trim(value);
        if (!value.empty()) t[8] = feed::Absolute(kBase, value);
        a = q;
        feed::NextTagAttr(r, a, item.end, "a", "title", value);
        t[6] = feed::Trim(value);
        if (feed::Anchor(r, a, item.end, "em")) {
          std::string em = ReadTextToEndTag(r, a, item.end, "em");
          if (a < item.end) t[7] = feed::Trim(TSina_CleanText(em.data(), static_cast<int>(em.size())));
        }
      }
    }

    // The item's own date link; the first one of a forwarded item is the
    // forwarded message's. Sought inside the item only, so that a missing
    // date never takes the next item's.
    int d = itemStart;
    bool dated = feed::Anchor(r, d, item.end, "a", "node-type", "feed_list_item_date");
    if (dated && forwarded) dated = feed::Anchor(r, d, item.end, "a", "node-type", "feed_list_item_date");
    if (dated) {
      std::string date = feed::Trim(ReadTextToEndTag(r, d, item.end, "a"));
      if (!date.empty()) {
        t[2] = date;
        msgTime = TSina_ParseItemDate(date);
      }
    }
    pos = dated && d < item.end ? d : item.next;
    // A seek from a "<" the end scan looked at passes the same tags, so the
    // next turn's dl is known when no dl without a mid comes first.
    if (item.next < n && std::binary_search(at.tags.at.begin(), at.tags.at.end(), pos) &&
        std::lower_bound(at.tags.plainDl.begin(), at.tags.plainDl.end(), pos) == at.tags.plainDl.end()) {
      at.knownFrom = pos;
      at.knownEnd = item.end;
      at.knownMid = item.mid;
    }

    if (count >= 30) return false;
    FillMsgNode(count, msgTime, forwardedTime, t);
    ++count;
    at.pos = pos;
  }
  return false;
}

}  // namespace

// The rows are read from a rebuilt text of the library's own: the caller's
// page may be read-only and is never written. The text is rebuilt only as
// far as the rows need: a read that wants more goes on from the turn that
// reached the end, over a text four times as long, up to the whole of it.
void TSina_ExtractMsgRow(const char* page, int length) {
  IMLParser_ClearBuffer();
  PageletText pagelets(page, length);
  RowsRead at;
  for (size_t want = 16 << 10;; want *= 4) {
    while (pagelets.text.size() < want && pagelets.Add()) {
    }
    if (!TSina_ReadRows(pagelets.text, at, !pagelets.more)) return;
  }
}

void TSina_ExtractMsgRow2(const char*, int) { IMLParser_ClearBuffer(); }
