// The short-tag text of the Content columns: elements of an opening tag, a
// value and the closing tag ("<rccm>" value "</rccm>"), one after another.
// A portal cast holds the common items and then the items of its kind (2
// microblog, 7 feed item); a presence item the items of its type (note,
// mini-space configuration, user document, mini page item). The portal
// writer here and the readers take the same item tables. Contents come from
// peers: the readers take any text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/sharemsg.h"

enum class ZvCastItemForm {
  Text,      // trimmed, "&" as "&amp;" and then "<" as "&lt;"
  Plain,     // the field's characters as they are
  UInt16,    // unsigned decimal of a 16-bit field
  DateTime,  // a C time as the process's date-time text
};

struct TZvCastItem {
  const char* pszTag;  // the name between "<" and ">"
  uint16_t ui16Offset;  // in ShareMsgRecord
  uint16_t ui16Width;   // characters a text field holds
  ZvCastItemForm eForm;
};

inline constexpr TZvCastItem kCastCommonItems[] = {
    {"rccm", 355, 255, ZvCastItemForm::Text},   {"ptu", 632, 255, ZvCastItemForm::Text},
    {"pu", 888, 255, ZvCastItemForm::Text},     {"pmd", 1144, 32, ZvCastItemForm::Plain},
    {"rcpid", 1178, 0, ZvCastItemForm::UInt16}, {"rnm", 1200, 64, ZvCastItemForm::Text},
    {"rdt", 1284, 0, ZvCastItemForm::DateTime},
};
inline constexpr TZvCastItem kCastMicroBlogItems[] = {
    {"mbtt", 1296, 511, ZvCastItemForm::Text},  {"mbpmd", 1808, 32, ZvCastItemForm::Plain},
    {"mbpu", 1907, 255, ZvCastItemForm::Text},  {"mbu", 2684, 255, ZvCastItemForm::Text},
    {"mbu1", 3196, 255, ZvCastItemForm::Text},  {"mbu2", 3708, 255, ZvCastItemForm::Text},
    {"mbdt", 2676, 0, ZvCastItemForm::DateTime}, {"mrdt", 2680, 0, ZvCastItemForm::DateTime},
};
inline constexpr TZvCastItem kCastRssItems[] = {
    {"rstt", 1296, 255, ZvCastItemForm::Text},
    {"rslk", 1552, 255, ZvCastItemForm::Text},
    {"rsdc", 1808, 255, ZvCastItemForm::Text},
    {"pbdt", 2064, 0, ZvCastItemForm::DateTime},
};

inline constexpr int32_t kCastKindMicroBlog = 2;
inline constexpr int32_t kCastKindRss = 7;
inline constexpr size_t kCastContentMax = 1020;

// The items of a presence item's content, each into its record field: a
// number (32- or 16-bit) with its default and range rule (a value outside
// nLow..nHigh becomes nOutside; no rule when nLow > nHigh), a "T" flag, or
// a text that keeps the field when missing.
enum class ZvPrsnItemForm { Int32, Int16, Flag, Text, Int32UnlessPageMode4 };

struct TZvPrsnItem {
  const char* pszTag;
  uint16_t ui16Offset;
  ZvPrsnItemForm eForm;
  int32_t nDefault;
  int32_t nLow = 1;
  int32_t nHigh = 0;
  int32_t nOutside = 0;
  uint16_t ui16Width = 0;  // texts: characters the field holds
};

inline constexpr int32_t kDefaultCastColor = 16645629;  // 0xFDFDFD

// MiniSpaceCfgRecord, after "<dt>".
inline constexpr TZvPrsnItem kPrsnMiniSpaceItems[] = {
    {"pg1m", 4, ZvPrsnItemForm::Int32, 0, 0, 5, 0},   {"pg2m", 8, ZvPrsnItemForm::Int32, 0, 0, 5, 0},
    {"pg3m", 12, ZvPrsnItemForm::Int32, 0, 0, 5, 0},  {"pg4m", 16, ZvPrsnItemForm::Int32, 0, 0, 5, 0},
    {"pg5m", 20, ZvPrsnItemForm::Int32, 0, 0, 5, 0},  {"pg6m", 24, ZvPrsnItemForm::Int32, 0, 0, 5, 0},
    {"apt", 28, ZvPrsnItemForm::Int32, 1001},         {"mbid", 100, ZvPrsnItemForm::Int32, -1},
    {"wbid", 784, ZvPrsnItemForm::Int32, -1},
    {"wcl", 788, ZvPrsnItemForm::Int32, kDefaultCastColor, 0, 0xFFFFFF, kDefaultCastColor},
    {"sid", 792, ZvPrsnItemForm::Int32, 1000},
};
// UserDocRecord, after "<dt>".
inline constexpr TZvPrsnItem kPrsnUserDocItems[] = {
    {"rol", 0, ZvPrsnItemForm::Int16, 0},
    {"eol", 4, ZvPrsnItemForm::Int32, 0},
    {"rsr", 8, ZvPrsnItemForm::Int16, 0},
    {"esr", 12, ZvPrsnItemForm::Int32, 0},
};
// The ShareMsgRecord of a mini page item, after its head.
inline constexpr uint16_t kMiniPageModeOffset = 3872;
inline constexpr TZvPrsnItem kPrsnMiniPageBodyItems[] = {
    {"pgm", kMiniPageModeOffset, ZvPrsnItemForm::Int32, 0},
    {"apt", 3864, ZvPrsnItemForm::Int32, 1001},
    {"fnt", 3908, ZvPrsnItemForm::Int32, -1, 0, 15, 8},
    {"fsz", 3916, ZvPrsnItemForm::Int32, 9, 8, 22, 9},
    {"fsb", 3920, ZvPrsnItemForm::Flag, 0},
    {"fsi", 3924, ZvPrsnItemForm::Flag, 0},
    {"fsu", 3928, ZvPrsnItemForm::Flag, 0},
    {"fcl", 3912, ZvPrsnItemForm::Int32, 0, 0, 0xFFFFFF, 0},
    {"ptp", 188, ZvPrsnItemForm::Int32UnlessPageMode4, -1},
    {"pst", 192, ZvPrsnItemForm::Int32UnlessPageMode4, -1},
    {"t2", 2840, ZvPrsnItemForm::Text, 0, 1, 0, 0, 511},
    {"t3", 3352, ZvPrsnItemForm::Text, 0, 1, 0, 0, 511},
    {"bcl", 3884, ZvPrsnItemForm::Int32, kDefaultCastColor, 0, 0xFFFFFF, kDefaultCastColor},
    {"bid", 3888, ZvPrsnItemForm::Int32, -1},
    {"fid", 3892, ZvPrsnItemForm::Int32, -1},
    {"cid", 3896, ZvPrsnItemForm::Int32, -1},
};

namespace zv {

// One element of the record's field in its written form.
std::string CastItemElement(const TZvCastItem& item, const ShareMsgRecord& r);
// The common elements and those of the record's kind, as many whole
// elements as fit in kCastContentMax bytes: a cut never falls inside an
// element, so never inside a double-byte character either.
std::string BuildCastContent(const ShareMsgRecord& r);

// A row's content as the readers take it: at most kCastContentMax bytes,
// never ending inside a double-byte character.
std::string_view CutCastContent(std::string_view content);

// The rest of a content still to be read. Each item is looked for after
// the last one found, so items are read in table order.
class CastItemReader {
 public:
  explicit CastItemReader(std::string_view content);
  // The text between "<tag>" and the next "</tag>"; false, and value
  // untouched, when either is missing (after a missing closing tag the
  // rest starts behind the opening one).
  bool Next(const char* tag, std::string& value);
  // The same, the value a view into the content.
  bool Next(const char* tag, std::string_view& value);

 private:
  // A "<" of the content and the length of the name up to the next ">":
  // "<name>" starts there. The content is walked once; each item then
  // looks only at these.
  struct Mark {
    uint32_t pos;
    uint32_t len;
  };
  // The first mark at or after m_next whose name is prefix + tag, or -1.
  int Find(char prefix, std::string_view tag) const;
  void SkipTo(size_t pos);

  std::string_view m_content;
  std::vector<Mark> m_marks;
  size_t m_rest = 0;  // where the rest starts in the content
  size_t m_next = 0;  // the first mark in the rest
};

// 2011-09-01 00:00:00 as a C time: a missing date-time item.
int32_t DefaultCastDate();
// A date-time item; DefaultCastDate() when missing.
int32_t ReadCastDate(CastItemReader& reader, const char* tag);
// A text item: "&lt;" and then "&amp;" turned back, cut to width bytes on a
// character boundary; empty when missing.
std::string ReadCastText(CastItemReader& reader, const char* tag, size_t width);
// The items of a table into their fields of record.
void ReadPrsnItems(CastItemReader& reader, const TZvPrsnItem* items, size_t count, void* record);
template <size_t N>
void ReadPrsnItems(CastItemReader& reader, const TZvPrsnItem (&items)[N], void* record) {
  ReadPrsnItems(reader, items, N, record);
}
// A portal cast's items into a record whose nBodyKind is set: the common
// items, then those of kind 2 or 7.
void ReadCastContent(std::string_view content, ShareMsgRecord& r);

// What a read of a portal cast writes, field by field in the order it
// writes them: bytes at an offset of the record, then that many zero bytes
// after them (the rest of a text's field, its terminator among them).
class CastFieldSink {
 public:
  virtual void Put(uint16_t offset, std::string_view bytes, uint16_t zeros) = 0;

 protected:
  ~CastFieldSink() = default;
};
// The same read, each field it writes handed to sink instead.
void ReadCastContent(std::string_view content, int32_t kind, CastFieldSink& sink);

}  // namespace zv
