// The short-tag text of a portal cast's Content column: elements of an
// opening tag, a value and the closing tag ("<rccm>" value "</rccm>"), the
// common items for every cast and then the items of its kind (2 microblog,
// 7 feed item). The writer here and the database readers take the same
// item tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

namespace zv {

// One element of the record's field in its written form.
std::string CastItemElement(const TZvCastItem& item, const ShareMsgRecord& r);
// The common elements and those of the record's kind, as many whole
// elements as fit in kCastContentMax bytes: a cut never falls inside an
// element, so never inside a double-byte character either.
std::string BuildCastContent(const ShareMsgRecord& r);

}  // namespace zv
