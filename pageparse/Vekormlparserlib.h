// The page scanner: forward scans over the raw bytes of one page, with one
// position that the caller owns and every scanning primitive moves forward
// in place; the small text cleaners and the date conversions the parsers
// use. No tree and no tokenizer state: a parser is a sequence of calls over
// the same position.
//
// Every primitive reads only page[0 .. len-1] (nothing at all for a
// non-positive len or a position outside the page) and stops with the
// position at len when it finds nothing, so a caller's loop ends. Texts
// taken out of the page end at their first zero byte. Sets (" >\r\n") are
// NUL-terminated lists of single bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Scanning primitives.
bool SeekAnyChar(const char* set, const char* page, int& pos, int len);
// Case-sensitive; a match must end inside the page; an empty text matches
// at once. Leaves pos on the first byte of the match.
bool SeekText(std::string_view text, const char* page, int& pos, int len);
// Skips spaces, then takes the text from the old position (spaces included)
// up to a delimiter and moves past it; empty with pos = len when none.
std::string ReadTokenTo(const char* delimiters, const char* page, int& pos, int len);
// The next tag, its name compared without letter case (the name runs to a
// space, ">", CR or LF: "/div" and "br/" are names, a tab stays in one),
// and when attribute is given (in lower case) its value compared whole.
// "<" followed by a blank, ">" or "!" is passed over one "<" at a time, so
// tags inside comments are found. Leaves pos on the first ">" after the "<",
// also one inside a quoted value.
bool MatchNextTag(const char* page, int& pos, int len, std::string_view tag, std::string_view attribute,
                  std::string_view value);
// The same with other brackets: opened by a byte of openSet, closed by one
// of closeSet; the name only.
bool MatchNextTagDelim(const char* page, int& pos, int len, const char* openSet, const char* closeSet,
                       std::string_view tag);
// The next tag; true when its name is tag (given in lower case); out is the
// value of attribute in it, empty when absent.
bool ReadNextTagAttr(const char* page, int& pos, int len, std::string_view tag, std::string_view attribute,
                     std::string& out);
// The next tag; true when its name is tag, it passes the filter (when
// filterAttribute is given) and its attribute value, trimmed, is not empty:
// then out is that value; otherwise out keeps what it held.
bool ReadNextTagAttrIf(const char* page, int& pos, int len, std::string_view tag, std::string_view filterAttribute,
                       std::string_view filterValue, std::string_view attribute, std::string& out);
// The next start tag named tag, then the first literal "</tag>" after it
// (no nesting, letter case as given); pos on its "<".
bool SkipToEndTag(const char* page, int& pos, int len, std::string_view tag);
// The bytes from pos up to the first literal "</tag>" (at most 262143);
// pos on its "<"; empty with pos = len when there is none.
std::string ReadTextToEndTag(const char* page, int& pos, int len, std::string_view tag);
// The attribute pairs of one tag from pos up to limit: a name up to "=",
// quotes dropped, trimmed and lower-cased; a value in double quotes or up to
// a blank or ">", quotes dropped and trimmed. Only a whole value matches.
bool MatchTagAttr(const char* page, int& pos, int limit, std::string_view attribute, std::string_view value);
std::string ReadTagAttr(const char* page, int& pos, int limit, std::string_view attribute);

// Texts.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement);
// Byte by byte, so a GBK trail byte in the set cuts too.
std::string CutAtAnyChar(std::string_view text, const char* set);
// The sixteen entities the sites use, "&amp;" first (so "&amp;lt;" gives "<").
std::string DecodeEntities(std::string_view text);
// Removes bytes 0..32 at both ends.
std::string TrimPageText(std::string_view text);

// Fragment cleaners: at most the first 4095 bytes of the fragment, in two
// 4096-byte buffers. The link pass keeps the text of each tag-T element and
// the text before each "<" (what lies between a "<" and the next T tag is
// dropped); the end-tag pass drops each stretch from a "<" through the next
// "/>", or else through the ">" of the next end tag, or else the rest.
using FragmentBuffer = std::array<char, 4096>;
void CleanLinkPass(const char* fragment, int length, std::string_view tag, bool joined, FragmentBuffer& out);
void CleanEndTagPass(const FragmentBuffer& source, int length, FragmentBuffer& out);
std::string StripLinkTags(const char* fragment, int length);
std::string JoinLinkTexts(const char* fragment, int length);  // link texts joined by " / "
std::string StripFontTags(const char* fragment, int length);
std::string StripEndTags(const char* fragment, int length);

// Dates: day-count values (days since 1899-12-30). Year, month, day and an
// optional time, each field ended by one byte of "/-: "; 1970-01-01 for a
// text that gives no valid date and time.
double ParseDateTimeText(std::string_view text);
void InitUnixEpoch();
double UnixToDateTime(int32_t seconds);
// Rounded to the nearest second, halves upward; held to the 32-bit range.
int32_t DateTimeToUnix(double dateTime);
