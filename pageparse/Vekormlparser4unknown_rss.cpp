// RSS feeds of every followed site: the first 30 items as rows of kind 7.
// A feed has no owner page, so its profile is empty.
#include <cstring>
#include <string>

#include "common/calendar.h"
#include "common/gbktext.h"
#include "common/sharemsg.h"
#include "pageparse/buffers.h"
#include "pageparse/feedkit.h"
#include "pageparse/feedparsers.h"
#include "pageparse/siteentries.h"
#include "pageparse/Vekormlparserlib.h"

namespace {

const feed::CleanerRule kCleaner{"a", feed::Markup::kDropRest, feed::kRssEntities};

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";

std::string Unwrapped(std::string text) {
  if (text.starts_with(kCdataOpen)) {
    size_t close = text.find(kCdataClose);
    if (close != std::string::npos && close + kCdataClose.size() == text.size() && close >= kCdataOpen.size())
      return text.substr(kCdataOpen.size(), close - kCdataOpen.size());
  }
  return text;
}

// The names that mean the system's own code page; quoted or not, any case.
bool IsGbkEncoding(std::string_view value) {
  std::string v = zv::GbkLower(feed::Trim(value));
  size_t b = 0, e = v.size();
  while (b < e && (v[b] == '\'' || v[b] == '"')) ++b;
  while (e > b && (v[e - 1] == '\'' || v[e - 1] == '"' || v[e - 1] == '?')) --e;
  v = v.substr(b, e - b);
  return v == "gb2312" || v == "gbk" || v == "gb18030";
}

int NameIndex(std::string_view text, const char* const* names, int count) {
  std::string t = zv::GbkUpper(feed::Trim(text));
  for (int i = 0; i < count; ++i)
    if (t.starts_with(names[i])) return i;
  return -1;
}

int32_t LeadingNumber(std::string_view field) {
  int64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9' || v > 1000000) break;
    v = v * 10 + (c - '0');
  }
  return static_cast<int32_t>(v);
}

// Seconds to add to a time of the zone to get UTC+8; 0 for a zone name the
// feeds do not use for UTC.
int32_t ZoneShift(std::string_view zone) {
  std::string z = zv::GbkUpper(feed::Trim(zone));
  if (z == "GMT" || z == "UT" || z == "UTC" || z == "Z") return 28800;
  int32_t n = 0;
  if (!feed::TryInt(z, n)) return 0;
  int32_t a = n < 0 ? -n : n;
  if (a > 9999) return 0;
  int32_t offset = (a / 100) * 3600 + (a % 100) * 60;
  return 28800 - (n < 0 ? -offset : offset);
}

int32_t NoDate() {
  double d = 0;
  zv::EncodeDate(2010, 12, 31, d);
  return feed::Seconds(d);
}

struct Item {
  std::string id, title, link, description;
  int32_t time = 0;
};

void AddRow(const Item& item) {
  auto& b = pageparse::Buffers();
  if (b.msgCount >= pageparse::kMsgNodes) return;
  ShareMsgRecord& r = b.msg[b.msgCount];
  std::memset(&r, 0, sizeof r);
  feed::PutText(r.szMsgID, item.id);
  r.tmMsgDtTm = item.time;
  r.nBodyKind = kShareBodyRss;
  ShareMsgBodyRss& rss = r.Body.Rss;
  feed::PutText(rss.szTitle, item.title);
  feed::PutText(rss.szLink, item.link);
  feed::PutText(rss.szDescription, item.description);
  rss.tmPubDate = item.time;
  feed::PutText(rss.szGuid, item.id);
  ++b.msgCount;
}

// The text of an element of the item: found only before end; empty when
// its end tag is missing. read: the end tag was found.
bool Field(const char* page, int start, int end, std::string_view name, std::string& text, bool& read) {
  int p = start;
  read = false;
  text.clear();
  if (!feed::Anchor(page, p, end, name)) return false;
  text = ReadTextToEndTag(page, p, end, name);
  read = ++p < end;
  return true;
}

}  // namespace

std::string UnknownRss_UnwrapText(std::string_view text) {
  return feed::ReplaceEntities(Unwrapped(feed::Trim(text)), feed::kEntities);
}

std::string UnknownRss_CleanText(const char* fragment, int length) {
  return feed::CleanText(fragment, length, kCleaner);
}

int UnknownRss_WeekdayIndex(std::string_view text) {
  static const char* const kDays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  return NameIndex(text, kDays, 7);
}

int UnknownRss_MonthIndex(std::string_view text) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  int i = NameIndex(text, kMonths, 12);
  return i < 0 ? -1 : i + 1;
}

int32_t UnknownRss_ParseItemDate(std::string_view text) {
  std::string t = Unwrapped(feed::Trim(text));
  if (UnknownRss_WeekdayIndex(t) == -1) return feed::SecondsOfText(t);
  size_t digit = t.size() < 4 ? std::string::npos : t.find_first_of("0123456789", 3);
  if (digit == std::string::npos) return 0;
  std::string_view rest = std::string_view(t).substr(digit);
  int32_t fields[6] = {};
  int month = 1;
  for (int k = 0; k < 6; ++k) {
    std::string field = CutAtAnyChar(rest, "/-: ");
    if (k == 1) {
      int m = UnknownRss_MonthIndex(rest);
      month = m < 0 ? 1 : m;
    } else {
      fields[k] = LeadingNumber(field);
    }
    rest.remove_prefix(field.size() < rest.size() ? field.size() + 1 : rest.size());
  }
  double date = 0, time = 0;
  if (!zv::EncodeDate(feed::FullYear(fields[2]), month, fields[0], date) ||
      !zv::EncodeTime(fields[3], fields[4], fields[5], 0, time)) {
    zv::EncodeDate(2009, 6, 6, date);
    time = 0;
  }
  // In the day-count scale, so that a date near either end of the 32-bit
  // range is held to it after the shift too.
  return feed::Seconds(date + time + ZoneShift(rest) / 86400.0);
}

void UnknownRss_ExtractDoc4Portal(const char*, int) { feed::ZeroPortal(); }

void UnknownRss_ExtractMsgRow(const char* page, int len) {
  IMLParser_ClearBuffer();
  bool utf8 = true;
  int pos = 0;
  std::string encoding;
  while (pos < len && !ReadNextTagAttr(page, pos, len, "?xml", "encoding", encoding)) {
  }
  if (pos < len && IsGbkEncoding(encoding)) utf8 = false;
  auto convert = [utf8](std::string s) { return utf8 ? feed::FromUtf8(s) : s; };

  pos = 0;
  if (!feed::Anchor(page, pos, len, "item")) return;
  const int32_t noDate = NoDate();
  // A date whose end tag is missing keeps the previous row's time; the
  // first row has none to keep and takes the default.
  int32_t previous = noDate;
  for (int i = 0; i < 30; ++i) {
    // An item's fields are its own: sought up to its end tag or the next
    // item, whichever comes first.
    const int start = pos;
    int end = start;
    if (!SeekText("</item>", page, end, len)) end = len;
    for (int q = start; SeekAnyChar("<", page, q, end);) {
      int lt = q;
      if (MatchNextTag(page, q, end, "item", {}, {})) {
        end = lt;
        break;
      }
    }

    Item item;
    std::string text;
    bool read = false;
    if (Field(page, start, end, "title", text, read)) item.title = UnknownRss_UnwrapText(read ? convert(text) : text);
    if (Field(page, start, end, "link", text, read) && read) item.id = item.link = UnknownRss_UnwrapText(text);
    if (Field(page, start, end, "guid", text, read)) item.id = read ? text : item.link;
    if (!Field(page, start, end, "pubDate", text, read))
      item.time = noDate;
    else
      item.time = read ? UnknownRss_ParseItemDate(convert(text)) : previous;
    previous = item.time;
    if (Field(page, start, end, "description", text, read)) {
      std::string d = UnknownRss_UnwrapText(read ? convert(text) : text);
      item.description = UnknownRss_CleanText(d.data(), static_cast<int>(d.size()));
    }
    if (pageparse::Buffers().msgCount >= 30) return;
    AddRow(item);

    pos = end;
    if (!feed::Anchor(page, pos, len, "item")) return;
  }
}
