// What the feed and profile parsers share: anchor walks over the page,
// the text cleaner, the owner profile's place in the staging portal
// record, the row writer and the item date reader. Each site unit drives
// them with tables of its own (anchors, kept element, entity list, date
// words and their bounds).
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/gbk.h"

namespace feed {

// Anchors. Anchor seeks the next tag named tag (with attribute equal to
// value when attribute is given), steps one byte past its ">" and is true
// when that is still inside the page; pos = len when there is none.
bool Anchor(const char* page, int& pos, int len, std::string_view tag, std::string_view attribute = {},
            std::string_view value = {});
struct AnchorTag {
  const char* tag;
  const char* attribute;
  const char* value;
};
bool Walk(const char* page, int& pos, int len, std::span<const AnchorTag> anchors);
// out := attribute of the next tag named tag (empty when it has none);
// false when no such tag follows.
bool NextTagAttr(const char* page, int& pos, int len, std::string_view tag, std::string_view attribute,
                 std::string& out);

// The attribute of each of the first three a tags of a fragment, up to
// the first that has none, into out[0..2].
void ReadLinkAttributes(const std::string& fragment, std::string_view attribute, std::string* out);

// Texts.
std::string Trim(std::string_view text);
// The trimmed text as a signed decimal; 0 when it is not one.
int32_t ToInt(std::string_view text);
bool TryInt(std::string_view text, int32_t& out);  // out unchanged when false
std::string FromUtf8(std::string_view text);       // "?" for a bad sequence

// Text cleaner.
struct Entity {
  const char* from;
  const char* to;
};
extern const std::span<const Entity> kEntities;       // the units' thirteen, "&#mdash;" spelled as they stand
extern const std::span<const Entity> kRssEntities;    // without the quotation marks
extern const std::span<const Entity> kTitleEntities;  // the forum titles' nine
std::string ReplaceEntities(std::string text, std::span<const Entity> entities);

enum class Markup {
  kKeep,      // no markup pass
  kDropRest,  // each "<" through the next "/>" dropped, the rest when none
  kCutAtTag,  // cut before the first "<" that is not the first byte, line ends made blanks
};
struct CleanerRule {
  const char* element;  // the element whose inner text the first pass keeps
  Markup markup;
  std::span<const Entity> entities;
};
// At most the first 4095 bytes of the fragment.
std::string CleanText(const char* fragment, int length, const CleanerRule& rule);

// A text into a zero-filled field, cut so that no half character is left
// before the terminator.
template <size_t N>
void PutText(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), plat::GbkCutLength(text, N - 1));
}

// Owner profile and head picture into the staging portal record.
struct OwnerProfile {
  std::string second, name;
  int32_t count1600 = 0, count1604 = 0, count1592 = 0;
};
void ZeroPortal();
void StorePortal(const OwnerProfile& profile, std::string_view description, std::string_view headPicture);
// A portal entry: the record zeroed, the unit's profile reader (returning
// the description), then its head-picture reader.
using ProfileReader = std::string (*)(const char* page, int len, OwnerProfile& out);
using PictureReader = std::string (*)(const char* page, int len);
void ReadPortal(const char* page, int len, ProfileReader profile, PictureReader picture);
// The src of the first img tag after the anchors; empty when one is missing.
std::string ReadHeadPicture(const char* page, int len, std::span<const AnchorTag> anchors);

// Rows.
bool RowsFull();  // 30 rows stored
// A plain message row at the count, which then grows: texts 0 id, 1 text,
// 3..5 addresses (text 2 is not stored).
void AddPlainRow(std::span<std::string> texts, int32_t time);

// Addresses. An address that starts with "http://" or "https://" (any
// case) stays; the site's base address goes before any other, so that a
// page cannot hand out an address of another scheme.
std::string Absolute(std::string_view base, std::string_view address);

// Dates, in seconds of the local wall clock counted as if it were UTC.
double LocalNow();              // the platform clock's local time, a day count
int32_t Seconds(double dateTime);
int32_t SecondsOfText(std::string_view text);  // of ParseDateTimeText
int32_t NowSeconds();                          // local now to the whole second
int32_t UtcPlus8Now();                         // C time + 28800
int32_t ClampSeconds(int64_t seconds);         // to the 32-bit range
std::string DateTextOf(double dateTime);       // "yyyy/mm/dd"
// Days of a month as the sites count them: February has 29 days when
// (year - 2000) is divisible by 4; 30 for a month outside 1..12.
int LastDay(int year, int month);
int Clamp(int v, int lo, int hi);

// A relative form: N before the word, in units of seconds, at most max;
// whenFirst when the word stands first, whenBad when N is no number.
struct RelativeWord {
  const char* word;
  int32_t unit;
  int32_t max;
  int32_t whenFirst;
  int32_t whenBad;
};
enum class AbsoluteForm {
  kWords,  // year, month and day words
  kDash,   // [year-]month-day, then the time after the first blank
};
struct DateForms {
  bool leadingYear;  // a text of 10 or more bytes starting with 2000..2029 is read whole first
  const char* today;
  RelativeWord relative[2];
  const char* yesterday;
  const char* dayBefore;
  AbsoluteForm absolute;
  int32_t minYear;  // a year word below it is raised to it (0: none)
  bool shortYears;  // a year word below 100 is 19xx for 69..99, else 20xx
};
int32_t ParseItemDate(std::string_view text, const DateForms& forms);

// A two-digit year as the feeds mean it.
int32_t FullYear(int32_t year);

}  // namespace feed
