/*
 * Turns stretches of a page into trimmed, cleaned and dated values and stores them in the shared
 * staging buffers. The tag searches take pos by reference and move it forward, so each one goes on
 * where the last ended, and a search that fails leaves nothing behind it to find. Cleaning runs in
 * a fixed order: link pass, markup, entities. Item dates try the relative forms before the
 * absolute ones and fill missing parts from the local clock. Rows and the portal record live in
 * one global buffer set, so a caller must take them before the next page overwrites them.
 */
#include "pageparse/feedkit.h"

#include <cstring>

#include "common/calendar.h"
#include "common/gbktext.h"
#include "common/valuetext.h"
#include "pageparse/buffers.h"
#include "pageparse/Vekormlparserlib.h"
#include "platform/clock.h"
#include "platform/gbk.h"

namespace feed {

using pageparse::Buffers;

// A miss must have moved pos forward, or the loop would not end. A match whose tag closes on the
// last byte also gives false, because nothing is left to read after it.
bool Anchor(const char* page, int& pos, int len, std::string_view tag, std::string_view attribute,
            std::string_view value) {
  while (pos < len) {
    if (MatchNextTag(page, pos, len, tag, attribute, value)) {
      ++pos;
      return pos < len;
    }
  }
  pos = len;
  return false;
}

bool Walk(const char* page, int& pos, int len, std::span<const AnchorTag> anchors) {
  for (const AnchorTag& a : anchors)
    if (!Anchor(page, pos, len, a.tag, a.attribute ? a.attribute : "", a.value ? a.value : "")) return false;
  return true;
}

bool NextTagAttr(const char* page, int& pos, int len, std::string_view tag, std::string_view attribute,
                 std::string& out) {
  // Emptied first, so that a value from an earlier tag cannot pass for this one's.
  out.clear();
  while (pos < len)
    if (ReadNextTagAttr(page, pos, len, tag, attribute, out)) return true;
  pos = len;
  return false;
}

void ReadLinkAttributes(const std::string& fragment, std::string_view attribute, std::string* out) {
  const int len = static_cast<int>(fragment.size());
  int pos = 0;
  // out must point to three strings. The loop stops at the first empty value, and the slots after
  // it keep what the caller had in them.
  for (int k = 0; k < 3; ++k) {
    NextTagAttr(fragment.data(), pos, len, "a", attribute, out[k]);
    if (out[k].empty() || ++pos >= len) break;
  }
}

std::string Trim(std::string_view text) { return TrimPageText(text); }

bool TryInt(std::string_view text, int32_t& out) { return zv::TryStrictInt32(Trim(text), out); }

int32_t ToInt(std::string_view text) {
  int32_t v = 0;
  return TryInt(text, v) ? v : 0;
}

std::string FromUtf8(std::string_view text) { return plat::Utf8ToGbk(text); }

namespace {

// Rows are applied one after another, so their order counts. With "&amp;" first, a doubly escaped
// "&amp;lt;" becomes "&lt;" and then, two rows later, "<".
const Entity kEntityRows[] = {
    {"&amp;", "&"},           {"&gt;", ">"},           {"&lt;", "<"},         {"&quot;", "\""},
    {"&nbsp;", " "},          {"&#43;", "+"},          {"&#183;", "\xA1\xA4"}, {"&middot;", "\xA1\xA4"},
    {"&#9633;", "\xA1\xF5"},  {"&#mdash;", "\xA1\xAA"}, {"&#ldquo;", "\xA1\xB0"}, {"&#rdquo;", "\xA1\xB1"},
    {"&#8226;", "\xA1\xA4"},
};
const Entity kRssEntityRows[] = {
    {"&amp;", "&"},          {"&gt;", ">"},          {"&lt;", "<"},           {"&quot;", "\""},
    {"&nbsp;", " "},         {"&#43;", "+"},         {"&#183;", "\xA1\xA4"},  {"&middot;", "\xA1\xA4"},
    {"&#9633;", "\xA1\xF5"}, {"&#mdash;", "\xA1\xAA"}, {"&#8226;", "\xA1\xA4"},
};
const Entity kTitleEntityRows[] = {
    {"&amp;", "&"},  {"&gt;", ">"},  {"&lt;", "<"},          {"&quot;", "\""},       {"&nbsp;", " "},
    {"&#43;", "+"},  {"&#183;", "\xA1\xA4"}, {"&middot;", "\xA1\xA4"}, {"&#8226;", "\xA1\xA4"},
};

constexpr int kFragmentLimit = 4095;

// Each "<" through the next "/>" dropped; the rest when no "/>" follows.
std::string DropMarkup(const FragmentBuffer& work) {
  // strnlen keeps the read inside the buffer even when no terminator is found.
  std::string_view s(work.data(), strnlen(work.data(), work.size()));
  std::string out;
  size_t pos = 0;
  while (pos < s.size() && out.size() < kFragmentLimit) {
    // A plain byte search is enough: the second byte of a GBK character is 0x40 or higher, so "<",
    // "/" and ">" are never half of one.
    size_t lt = s.find('<', pos);
    if (lt == std::string_view::npos) {
      out.append(s.substr(pos));
      break;
    }
    out.append(s.substr(pos, lt - pos));
    // The search is for "/>" and not for ">", so text between an opening tag and the next
    // self-closed one goes too: "a<b>c<img/>d" gives "ad", and "a<b>c" gives "a".
    size_t close = s.find("/>", lt);
    if (close == std::string_view::npos) break;
    pos = close + 2;
  }
  // The loop tests the length only between appends, so the last run can overshoot the limit.
  if (out.size() > kFragmentLimit) out.resize(kFragmentLimit);
  return out;
}

}  // namespace

const std::span<const Entity> kEntities{kEntityRows};
const std::span<const Entity> kRssEntities{kRssEntityRows};
const std::span<const Entity> kTitleEntities{kTitleEntityRows};

std::string ReplaceEntities(std::string text, std::span<const Entity> entities) {
  for (const Entity& e : entities) {
    if (text.find('&') == std::string::npos) break;  // only "&amp;" brings an ampersand back
    if (text.find(e.from) != std::string::npos) text = ReplaceAll(text, e.from, e.to);
  }
  return text;
}

std::string CleanText(const char* fragment, int length, const CleanerRule& rule) {
  FragmentBuffer work;
  CleanLinkPass(fragment, length, rule.element, false, work);
  std::string text;
  switch (rule.markup) {
    case Markup::kKeep:
      text.assign(work.data(), strnlen(work.data(), work.size()));
      break;
    case Markup::kDropRest:
      text = DropMarkup(work);
      break;
    case Markup::kCutAtTag: {
      text.assign(work.data(), strnlen(work.data(), work.size()));
      size_t lt = text.find('<');
      // A "<" at the very start does not cut, which would leave nothing: "Tom<b>x" becomes "Tom",
      // while "<b>x" stays whole.
      if (lt != std::string::npos && lt > 0) text.resize(lt);
      for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
      break;
    }
  }
  // Entities come last so that an escaped "&lt;b&gt;" ends as visible "<b>" and is not taken for
  // markup by the passes above.
  return ReplaceEntities(std::move(text), rule.entities);
}

void ZeroPortal() { std::memset(&Buffers().portal, 0, sizeof(PortalDocRecord)); }

void StorePortal(const OwnerProfile& profile, std::string_view description, std::string_view headPicture) {
  PortalDocRecord& r = Buffers().portal;
  PutText(r.Title, Trim(profile.name));
  PutText(r.MicroBlog.Location, Trim(profile.second));
  PutText(r.MicroBlog.Descript, Trim(description));
  r.MicroBlog.FollowCount = profile.count1600;
  r.MicroBlog.FansCount = profile.count1604;
  r.MicroBlog.IssueCount = profile.count1592;
  PutText(r.HeadPhotoUrl, Trim(headPicture));
}

// The record is zeroed before either reader runs, so fields that this page does not supply are
// blank and not those of the page before. Both readers get the whole page and search it from their
// own start.
void ReadPortal(const char* page, int len, ProfileReader profile, PictureReader picture) {
  ZeroPortal();
  OwnerProfile p;
  std::string description = profile(page, len, p);
  StorePortal(p, description, picture(page, len));
}

std::string ReadHeadPicture(const char* page, int len, std::span<const AnchorTag> anchors) {
  int pos = 0;
  std::string src;
  if (Walk(page, pos, len, anchors)) NextTagAttr(page, pos, len, "img", "src", src);
  return src;
}

bool RowsFull() { return Buffers().msgCount > 29; }

void AddPlainRow(std::span<std::string> texts, int32_t time) {
  if (RowsFull()) return;
  // The count is the index of the free row, so it grows only after the row is filled. A row beyond
  // the thirtieth is dropped without a sign to the caller.
  FillMsgNode(Buffers().msgCount, time, 0, texts);
  ++Buffers().msgCount;
}

std::string Absolute(std::string_view base, std::string_view address) {
  std::string lower = zv::GbkLower(address.substr(0, 8));
  if (lower.starts_with("http://") || lower.starts_with("https://")) return std::string(address);
  return std::string(base) + std::string(address);
}

double LocalNow() {
  plat::LocalTime t = plat::LocalNow();
  double date = 0, time = 0;
  zv::EncodeDate(t.year, t.month, t.day, date);
  zv::EncodeTime(t.hour, t.minute, t.second, 0, time);
  return date + time;
}

int32_t Seconds(double dateTime) { return DateTimeToUnix(dateTime); }
int32_t SecondsOfText(std::string_view text) { return Seconds(ParseDateTimeText(text)); }
int32_t NowSeconds() { return SecondsOfText(zv::DateTimeText(LocalNow())); }

int32_t ClampSeconds(int64_t s) { return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : static_cast<int32_t>(s); }

// Added in 64 bits, so a time in the last eight hours of the 32-bit range ends at the maximum and
// does not wrap to a negative number.
int32_t UtcPlus8Now() { return ClampSeconds(static_cast<int64_t>(plat::TimeNow()) + 28800); }

std::string DateTextOf(double dateTime) { return zv::DateText(dateTime); }

int LastDay(int year, int month) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    case 2:
      // The remainder test also works before 2000: 1996 gives -4 % 4 == 0 and so 29 days, 1999
      // gives -1 and so 28.
      return (year - 2000) % 4 == 0 ? 29 : 28;
    default:
      return 30;
  }
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int32_t FullYear(int32_t year) {
  if (year < 0 || year > 99) return year;
  // 69 becomes 1969 and 68 becomes 2068.
  return year >= 69 ? 1900 + year : 2000 + year;
}

namespace {

// A null word stands for a form the site does not use and matches nothing. WithoutWord has no such
// test, so it is called only after this one was true.
bool Contains(std::string_view text, const char* word) {
  return word && zv::GbkFind(text, word) != std::string_view::npos;
}

std::string WithoutWord(std::string_view text, std::string_view word) {
  std::string s(text);
  for (size_t at; (at = zv::GbkFind(s, word)) != std::string::npos;) s.erase(at, word.size());
  return s;
}

// A date text joined with the trimmed rest by one blank, and the seconds
// that ":00" completes.
int32_t DateAndRest(double date, std::string_view rest) {
  std::string work = DateTextOf(date);
  std::string tail = Trim(rest);
  if (!tail.empty()) work += ' ' + tail;
  return SecondsOfText(work + ":00");
}

double ValidDate(int year, int month, int day) {
  double d = 0;
  // A date that EncodeDate refuses is replaced by the fixed day 6 June 2009, so the callers always
  // have a day to join the time to.
  if (!zv::EncodeDate(year, month, day, d)) zv::EncodeDate(2009, 6, 6, d);
  return d;
}

// One word of the year-month-day form: the number before it, the text
// after it.
bool TakeWord(std::string& work, const char* word, int32_t& value) {
  size_t p = zv::GbkFind(work, word);
  if (p == std::string::npos) return false;
  bool read = p > 0 && TryInt(work.substr(0, p), value);
  // The text through the word goes even when the number before it is bad, so the next word still
  // finds its own number at the start.
  work.erase(0, p + std::strlen(word));
  return read;
}

// Parts that are not in the text stay at today's values. "11月4日 09:12" has no year word, takes 11
// and then 4, and leaves " 09:12" for DateAndRest.
int32_t AbsoluteWords(std::string_view text, const DateForms& f, const zv::CalendarTime& now) {
  int32_t year = now.year, month = now.month, day = now.day;
  std::string work(text);
  int32_t v = 0;
  if (TakeWord(work, "年", v)) {
    year = f.shortYears ? FullYear(v) : v;
    if (f.minYear && year < f.minYear) year = f.minYear;
  }
  if (TakeWord(work, "月", v)) month = Clamp(v, 1, 12);
  // The day is read last because its upper bound depends on the final year and month: 31 in
  // February 2023 becomes 28.
  if (TakeWord(work, "日", v)) day = Clamp(v, 1, LastDay(year, month));
  return DateAndRest(ValidDate(year, month, day), work);
}

int32_t AbsoluteDash(std::string_view text, const zv::CalendarTime& now) {
  int32_t year = now.year, month = now.month, day = now.day;
  std::string work(text);
  size_t p = work.find('-');
  int32_t y = 0;
  // The bound tells a year from a month. "2024-11-04 09:12" loses its year here; in "11-04 09:12"
  // the 11 is too small, stays in work and is read as the month below.
  if (p != std::string::npos && p > 0 && TryInt(work.substr(0, p), y) && y >= 2008) {
    year = y;
    work.erase(0, p + 1);
  }
  p = work.find('-');
  if (p != std::string::npos) {
    int32_t m = 0;
    if (p > 0 && TryInt(work.substr(0, p), m)) month = Clamp(m, 1, 12);
    work.erase(0, p + 1);
  }
  // The day runs to the first blank or the end; the rest is the time.
  p = work.find(' ');
  if (p == std::string::npos) p = work.size();
  int32_t d = 0;
  if (p > 0 && TryInt(work.substr(0, p), d)) day = Clamp(d, 1, LastDay(year, month));
  // The blank is skipped only when there is one; without it p is already the end of the text.
  work.erase(0, p < work.size() ? p + 1 : p);
  return DateAndRest(ValidDate(year, month, day), work);
}

bool LeadingYear(std::string_view t) {
  return t.size() >= 10 && t[0] == '2' && t[1] == '0' && t[2] >= '0' && t[2] <= '2' && t[3] >= '0' && t[3] <= '9';
}

}  // namespace

int32_t ParseItemDate(std::string_view text, const DateForms& f) {
  if (f.leadingYear && LeadingYear(text)) {
    double d = ParseDateTimeText(std::string(text) + ":00");
    // ParseDateTimeText answering with the 1970 date is taken as "not a date".
    if (d != zv::kDateTime1970) return Seconds(d);
    // A leading year that is no date text goes on to the words.
  }
  const double now = LocalNow();
  zv::CalendarTime cal;
  zv::DecodeDateTime(now, cal);
  if (Contains(text, f.today)) return DateAndRest(now, WithoutWord(text, f.today));
  for (const RelativeWord& r : f.relative) {
    if (!r.word) continue;
    size_t p = zv::GbkFind(text, r.word);
    if (p == std::string_view::npos) continue;
    // With the word at the very start there is no number to read, and whenFirst stands. TryInt
    // leaves n alone on failure, so whenBad must be set explicitly.
    int32_t n = r.whenFirst;
    if (p > 0 && !TryInt(text.substr(0, p), n)) n = r.whenBad;
    if (n > r.max) n = r.max;
    // With a unit of 60, a 5 before the word gives now minus 300 seconds. The product is formed in
    // 64 bits before it is clamped.
    return ClampSeconds(static_cast<int64_t>(NowSeconds()) - static_cast<int64_t>(n) * r.unit);
  }
  for (auto [word, back] : {std::pair{f.yesterday, 86400}, std::pair{f.dayBefore, 172800}}) {
    if (!Contains(text, word)) continue;
    // Only the day of this value is used. 23:00 less 86400 seconds is 23:00 of the day before, an
    // hour away from midnight, so a small rounding error in the day fraction cannot change the
    // date.
    int32_t y = SecondsOfText(DateTextOf(now) + " 23:00:00") - back;
    return DateAndRest(UnixToDateTime(y), WithoutWord(text, word));
  }
  return f.absolute == AbsoluteForm::kWords ? AbsoluteWords(text, f, cal) : AbsoluteDash(text, cal);
}

}  // namespace feed
