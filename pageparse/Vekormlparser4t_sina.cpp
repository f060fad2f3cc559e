// Sina microblog: the owner's profile in two page layouts, and the
// messages, which come as escaped HTML inside the script pagelets that
// follow the page body. The pages are UTF-8.
#include <string>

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
  int end;   // that dl's ">", or the last byte
  int next;  // that dl's "<", or the length
};

ItemBounds FindItemEnd(const char* r, int from, int n) {
  int pos = from;
  std::string mid;
  while (SeekAnyChar("<", r, pos, n)) {
    int lt = pos;
    if (ReadNextTagAttr(r, pos, n, "dl", "mid", mid) && !feed::Trim(mid).empty()) return {pos, lt};
  }
  return {n - 1, n};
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

std::string TSina_UnescapeUnicode(std::string_view text) {
  std::string out;
  size_t from = 0;
  for (size_t at; (at = text.find("\\u", from)) != std::string_view::npos;) {
    out.append(text, from, at - from);
    int consumed = 0;
    std::string hex = TSina_CollectEscapes(text.data() + at, static_cast<int>(text.size() - at), consumed);
    std::string bytes;
    if (hex.empty() || !TSina_HexToBytes(hex.data(), static_cast<int>(hex.size()), bytes)) {
      out.append("\\u");  // not an escape: kept as written
      from = at + 2;
      continue;
    }
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      char16_t u = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8);
      if (u == 0) break;  // the run is a zero-terminated text
      units.push_back(u);
    }
    out += plat::Utf16ToGbk(units);
    from = at + static_cast<size_t>(consumed);
  }
  out.append(text.substr(from));
  return out;
}

std::string TSina_UnescapeScriptText(std::string_view text) {
  std::string s = ReplaceAll(text, "\\/", "/");
  s = ReplaceAll(s, "\\\"", "\"");
  s = ReplaceAll(s, "\\n", "\n");
  s = ReplaceAll(s, "\\t", "\t");
  return TSina_UnescapeUnicode(s);
}

namespace {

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
    std::string script = feed::FromUtf8(ReadTextToEndTag(page, pos, len, "script"));
    text += TSina_UnescapeScriptText(ReplaceAll(script, kPageletPrefix, ""));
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

// The rows of the rebuilt text; true when a step reached the text's end,
// where more text could have changed what was read.
bool TSina_ReadRows(const std::string& text) {
  IMLParser_ClearBuffer();
  const char* r = text.data();
  const int n = static_cast<int>(text.size());
  int pos = 0;
  while (pos < n && !MatchNextTag(r, pos, n, "div", "class", "feed_lists")) {
  }
  if (pos >= n) return true;
  auto& count = pageparse::Buffers().msgCount;
  bool reachedEnd = false;
  for (int turn = 0; turn < 30; ++turn) {
    std::string t[9];
    bool forwarded = false;
    int32_t msgTime = feed::UtcPlus8Now();
    const int32_t forwardedTime = feed::UtcPlus8Now();
    std::string mid;
    feed::NextTagAttr(r, pos, n, "dl", "mid", mid);
    if (++pos >= n) return true;
    t[0] = feed::Trim(mid);
    if (t[0].empty()) continue;
    const int itemStart = pos;
    const ItemBounds item = FindItemEnd(r, itemStart, n);
    if (item.next == n) reachedEnd = true;

    int p = itemStart;
    if (!feed::Anchor(r, p, item.end, "p", "node-type", "feed_list_content")) {
      pos = itemStart;
      continue;
    }
    std::string raw = ReadTextToEndTag(r, p, item.end, "p");
    if (raw.empty() || p >= item.end) {
      pos = itemStart;
      continue;
    }
    t[1] = TSina_CleanText(raw.data(), static_cast<int>(raw.size()));

    feed::ReadLinkAttributes(raw, "href", &t[3]);
    for (int k = 3; k <= 5; ++k)
      if (!t[k].empty()) t[k] = feed::Absolute(kBase, t[k]);

    int q = p;
    if (feed::Anchor(r, q, item.end, "dl", "class", "comment W_textc W_linecolor W_bgcolor") &&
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

    if (count >= 30) return false;
    FillMsgNode(count, msgTime, forwardedTime, t);
    ++count;
  }
  return reachedEnd;
}

}  // namespace

// The rows are read from a rebuilt text of the library's own: the caller's
// page may be read-only and is never written. The text is rebuilt only as
// far as the rows need: a read that reached its end is read again over a
// text four times as long, up to the whole of it.
void TSina_ExtractMsgRow(const char* page, int length) {
  PageletText pagelets(page, length);
  for (size_t want = 16 << 10;; want *= 4) {
    while (pagelets.text.size() < want && pagelets.Add()) {
    }
    if (!TSina_ReadRows(pagelets.text) || !pagelets.more) return;
  }
}

void TSina_ExtractMsgRow2(const char*, int) { IMLParser_ClearBuffer(); }
