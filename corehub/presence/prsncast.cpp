/*
 * Loads and saves two presence documents: one holds the own account's segments, the other a list
 * of contacts with the same kinds of segment under each contact. A load runs from LoadXML through
 * ReadDocument, which picks the container reader by document type, to ReadDocumentKinds, which
 * empties the old lists and calls the reader the segment table gives for the kind. A save goes
 * through UpdateActPrsnContainer or UpdatePrsnCastContainer, which swap the old segments for ones
 * made by WritePrsnSegment. Rows move between XML attributes and fixed-layout records by tables of
 * name, offset and form, shared by reading and writing. Owner index -1 stands for the own account;
 * the lists themselves are kept behind the IActEnv and ILink calls, outside the object.
 */
#include "corehub/presence/prsncast.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "common/gbktext.h"
#include "common/log.h"
#include "common/records.h"
#include "common/sharemsg.h"
#include "common/valuetext.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/msgnode_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/api/prsnkinds.h"
#include "corehub/presence/prsnrows.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/signin/linkres.h"
#include "corehub/storage/docskeleton.h"
#include "platform/gbk.h"

using H = EZvSegHandler;

// A row holds the kind, up to three element names, the reader and the writer for each name, and
// whether a part without children is skipped on reading. H::None as a writer leaves the element
// out, so kinds 11 and 12 are read but not written; H::ElementOnly writes an empty element. Kinds
// 27 and 28 spread over three elements whose readers and writers pair with the names by position.
// WritePrsnSegment also relies on a row's position in this table.
const TZvPrsnSegment kZvPrsnSegments[] = {
    {1, {"prsn_note"}, {H::Row}, {H::Row}, false},
    {2, {"prsn_mini_page"}, {H::Row}, {H::Row}, false},
    {3, {"prsn_minispace_cfg"}, {H::Row}, {H::Row}, false},
    {4, {"prsn_userdoc"}, {H::Row}, {H::Row}, false},
    {8, {"prsn_wall"}, {H::Row}, {H::Row}, false},
    {9, {"prsn_recomm_urls"}, {H::Row}, {H::Row}, false},
    {10, {"prsn_headphoto"}, {H::None}, {H::ElementOnly}, false},
    {11, {"prsn_own_ptdouban"}, {H::Portal}, {H::None}, false},
    {12, {"prsn_own_pteshop"}, {H::Portal}, {H::None}, false},
    {13, {"prsn_own_portal"}, {H::Portal}, {H::Portal}, false},
    {14, {"prsn_recomm_ptdouban"}, {H::Portal}, {H::None}, false},
    {15, {"prsn_recomm_pteshop"}, {H::Portal}, {H::None}, false},
    {16, {"prsn_recomm_portal"}, {H::Portal}, {H::Portal}, false},
    {18, {"prsn_recomm_scvideo"}, {H::Shortcut}, {H::Shortcut}, false},
    {19, {"prsn_recentadd_ptdouban"}, {H::Portal}, {H::None}, false},
    {20, {"prsn_recentadd_pteshop"}, {H::Portal}, {H::None}, false},
    {21, {"prsn_recentadd_portal"}, {H::Portal}, {H::Portal}, false},
    {23, {"prsn_recent_scvideo"}, {H::Shortcut}, {H::Shortcut}, false},
    {24, {"prsn_openlink"}, {H::Row}, {H::Row}, false},
    {25, {"prsn_openlink_prsncast"}, {H::Row}, {H::Row}, false},
    {26, {"prsn_openlink_portal"}, {H::Portal}, {H::Portal}, false},
    {27,
     {"prsn_chatrecv_urls", "prsn_chatrecv_portal", "prsn_chatrecv_shortcut"},
     {H::Row, H::Portal, H::Shortcut},
     {H::Row, H::Portal, H::Shortcut},
     true},
    {28,
     {"prsn_chatsend_urls", "prsn_chatsend_portal", "prsn_chatsend_shortcut"},
     {H::Row, H::Portal, H::Shortcut},
     {H::Row, H::Portal, H::Shortcut},
     true},
    {50, {"prsn_recomm_shortcut"}, {H::Shortcut}, {H::Shortcut}, false},
    {51, {"prsn_recent_shortcut"}, {H::Shortcut}, {H::Shortcut}, false},
};
const size_t kZvPrsnSegmentCount = sizeof(kZvPrsnSegments) / sizeof(kZvPrsnSegments[0]);

// Gives the table row of a kind, or null for a kind without one, such as 5. The pointer goes into
// kZvPrsnSegments, which WritePrsnSegment needs for its index arithmetic.
const TZvPrsnSegment* ZvFindPrsnSegment(int32_t kind) {
  // The kinds below 64 by a table made once: every contact's load and save
  // asks for each.
  constexpr int32_t kTabled = 64;
  static const std::array<const TZvPrsnSegment*, kTabled> kByKind = [] {
    std::array<const TZvPrsnSegment*, kTabled> t{};
    // The first row of a kind wins, as in the scan below, so both ways of looking up agree should
    // a kind ever stand twice.
    for (const TZvPrsnSegment& s : kZvPrsnSegments)
      if (s.nKind >= 0 && s.nKind < kTabled && !t[static_cast<size_t>(s.nKind)]) t[static_cast<size_t>(s.nKind)] = &s;
    return t;
  }();
  if (kind >= 0 && kind < kTabled) return kByKind[static_cast<size_t>(kind)];
  // Reached for kinds outside 0..63, negative ones included, which the array cannot index.
  for (const TZvPrsnSegment& s : kZvPrsnSegments)
    if (s.nKind == kind) return &s;
  return nullptr;
}

// The elements UpdateActPrsnContainer takes out of the own document before writing the new ones. A
// written segment whose name is absent here would leave its old element standing beside the new
// one. Names that the save does not write again, such as prsn_wall, are dropped as well.
const char* const kZvOwnSegmentNames[30] = {
    "prsn_note",           "prsn_mini_page",          "prsn_minispace_cfg",     "prsn_userdoc",
    "prsn_chatscene",      "prsn_wall",               "prsn_recomm_urls",       "prsn_headphoto",
    "prsn_own_ptdouban",   "prsn_own_pteshop",        "prsn_own_portal",        "prsn_recomm_ptdouban",
    "prsn_recomm_pteshop", "prsn_recomm_portal",      "prsn_recomm_shortcut",   "prsn_recomm_scvideo",
    "prsn_recentadd_ptdouban", "prsn_recentadd_pteshop", "prsn_recentadd_portal", "prsn_recent_shortcut",
    "prsn_recent_scvideo", "prsn_openlink",           "prsn_openlink_prsncast", "prsn_openlink_portal",
    "prsn_chatrecv_urls",  "prsn_chatsend_urls",      "prsn_chatrecv_portal",   "prsn_chatsend_portal",
    "prsn_chatrecv_shortcut", "prsn_chatsend_shortcut",
};

namespace {

using plat::XmlNode;
using plat::XmlOut;
using zv::kQeloNamespace;
using namespace zv::rows;

// Mini-space configuration (MiniSpaceCfgRecord), read and written in this
// order after the segment's date.
constexpr TZvRowField kMiniSpaceFields[] = {
    Clamped("pg1mode", 4, 0, 0, 5, 0),   Clamped("pg2mode", 8, 0, 0, 5, 0),
    Clamped("pg3mode", 12, 0, 0, 5, 0),  Clamped("pg4mode", 16, 0, 0, 5, 0),
    Clamped("pg5mode", 20, 0, 0, 5, 0),  Clamped("pg6mode", 24, 0, 0, 5, 0),
    Int("apptype", 28, 1001),            Int("minipagebidx", 100, -1),
    Date("wallexpdt", 104, zv::kPrsnDefaultExpiry), Date("minipageexpdt", 108, zv::kPrsnDefaultExpiry),
    Int("wallbidx", 784, -1),            Clamped("wallcolor", 788, zv::kPrsnDefaultColor, 0, kMaxColor, zv::kPrsnDefaultColor),
    Int("show-id", 792, 1000),
};

// User document (UserDocRecord), before the segment's date when written.
constexpr TZvRowField kUserDocFields[] = {
    U16("rank_online", 0), Int("expert_online", 4, 0), U16("rank_share", 8), Int("expert_share", 12, 0)};

// Row fields of the mini page and the wall, in ShareMsgRecord.
constexpr uint16_t kOffTime = 180, kOffIdx = 1300, kOffTitle = 1304, kOffText = 1816, kOffTag = 2328,
                   kOffPgNo = 3868, kOffPgMode = 3872;

// Offsets are those of ShareMsgRecord and must follow its layout. The order here does not matter
// to the rows, since kMiniPageRows picks the fields by name in three orders of its own.
constexpr TZvRowField kPageFields[] = {
    Clamped("pgno", kOffPgNo, 0, 0, 5, 0),
    Int("idx", kOffIdx, -1),
    Text("title", kOffTitle),
    Text("tag", kOffTag),
    Date("date", kOffTime, zv::kPrsnDefaultTime),
    Int("pgmode", kOffPgMode, 0),
    Int("apptype", 3864, 1001),
    Clamped("font", 3908, 8, 0, 15, 8),
    Clamped("fsize", 3916, 9, 8, 22, 9),
    Flag("bold", 3920),
    Flag("italic", 3924),
    Flag("underline", 3928),
    Clamped("fcolor", 3912, 0, 0, kMaxColor, 0),
    Int("prsntype", 188, -1),
    Int("prsnsubtype", 192, -1),
    Text("title2", 2840),
    Text("title3", 3352),
    Date("bexpdt", 3876, zv::kPrsnDefaultExpiry),
    Date("fexpdt", 3880, zv::kPrsnDefaultExpiry),
    Clamped("bcolor", 3884, zv::kPrsnDefaultColor, 0, kMaxColor, zv::kPrsnDefaultColor),
    Int("bidx", 3888, -1),
    Int("fidx", 3892, -1),
    Int("cidx", 3896, -1),
};

// A missing font gives 0 here while one out of range gives 8, unlike the mini page, where both
// give 8. The field "left" defaults to -320, below its minimum of 0, and is let through by its
// keep value: -320 stays, but -5 becomes 0.
constexpr TZvRowField kWallFields[] = {
    Int("idx", kOffIdx, 0),
    Text("title", kOffTitle),
    Text("tag", kOffTag, 512, F::Plain),
    Date("date", kOffTime, zv::kPrsnDefaultTime),
    Clamped("font", 3908, 0, 0, 15, 8),
    Clamped("fsize", 3916, 9, 8, 22, 9),
    Flag("bold", 3920),
    Flag("italic", 3924),
    Flag("underline", 3928),
    Clamped("fcolor", 3912, 0, 0, kMaxColor, 0),
    {"left", 3900, 4, F::Int, -320, true, 0, kMaxInt, 0, true, -320},
    Clamped("top", 12, 0, 0, kMaxInt, 0),
};

// One kind of row list: its fields and the orders the steps use.
struct TZvRowKind {
  const char* pRow;  // "msgrow", "url"
  const TZvRowField* pFields;
  // The length of pFields, which FieldOf searches by name; the three orders below hold names
  // rather than indexes, so fields can be moved in the table without touching them.
  size_t nFields;
  // Read before the add (its arguments), after it into the added item, and
  // written, by name.
  std::initializer_list<const char*> addOrder, amendOrder, writeOrder;
};

// Two orders matter here. "pgno" has to be among the add names, because ReadRows takes the page to
// add to from it. "pgmode" has to come before "prsntype" and "prsnsubtype", because ReadRows looks
// at the mode already stored in the record when it reaches those two.
const TZvRowKind kMiniPageRows = {
    "msgrow", kPageFields, std::size(kPageFields),
    {"pgno", "idx", "title", "tag", "date"},
    {"pgmode", "apptype", "font", "fsize", "bold", "italic", "underline", "fcolor", "prsntype", "prsnsubtype",
     "title2", "title3", "bexpdt", "fexpdt", "bcolor", "bidx", "fidx", "cidx"},
    {"date", "idx", "title", "tag", "bcolor", "bidx", "fidx", "cidx", "font", "fsize", "bold", "italic",
     "underline", "fcolor", "pgno", "pgmode", "apptype", "title2", "title3", "prsntype", "prsnsubtype"}};

// There is no page among these names: ReadRows and WriteRows pass page -1 for the wall, which
// selects the wall calls in Account.
const TZvRowKind kWallRows = {
    "url", kWallFields, std::size(kWallFields),
    {"idx", "title", "tag", "date"},
    {"font", "fsize", "bold", "italic", "underline", "fcolor", "left", "top"},
    {"idx", "date", "title", "tag", "font", "fsize", "bold", "italic", "underline", "fcolor", "left", "top"}};

// The text of a field, as GetText has it.
std::string_view FieldText(const void* rec, const TZvRowField& f) {
  // The view points into the record and lives no longer than it. The last byte of the field is not
  // looked at, so a 512-byte field without a terminator gives 511 bytes and the read does not run
  // into the next field.
  const char* p = static_cast<const char*>(rec) + f.nOffset;
  return std::string_view(p, strnlen(p, f.nWidth - 1));
}

// A name that is not in the table gives a shared default field instead of an error, so a misspelt
// name in one of the order lists shows up as a wrong read or write, not as a failure to build.
const TZvRowField& FieldOf(const TZvRowKind& k, std::string_view name) {
  for (size_t i = 0; i < k.nFields; ++i)
    if (name == k.pFields[i].pName) return k.pFields[i];
  static const TZvRowField none{};
  return none;
}

}  // namespace

namespace zv {

// Lists the field tables by kind, part and row element, with the attributes that tell apart rows
// of one element name. Kinds 3 and 4 have no row element, as their fields sit on the segment
// itself. Parts 0, 1 and 2 of kinds 27 and 28 match the three elements in kZvPrsnSegments. The
// span covers a static vector built on the first call, so it stays valid afterwards.
std::span<const TZvPrsnFieldTable> PrsnFieldTables() {
  static const std::vector<TZvPrsnFieldTable> tables = [] {
    constexpr const char* kPeer = "srvcls=\"1\" zvid=\"1000\"";
    std::vector<TZvPrsnFieldTable> t{
        {3, 0, nullptr, nullptr, {kMiniSpaceFields}},
        {4, 0, nullptr, nullptr, {kUserDocFields}},
        {9, 0, "url", nullptr, PrsnAddressRowFields(9)},
        {24, 0, "url", nullptr, PrsnOpenLinkRowFields()},
        {25, 0, "url", nullptr, PrsnOpenLinkRowFields()},
    };
    for (int32_t kind : {13, 16, 21, 26}) t.push_back({kind, 0, "msgrow", nullptr, PrsnPortalRowFields(kind)});
    for (int32_t kind : {27, 28}) {
      t.push_back({kind, 0, "url", kPeer, PrsnAddressRowFields(kind)});
      t.push_back({kind, 1, "url", kPeer, PrsnChatPortalRowFields()});
      t.push_back({kind, 2, "url", kPeer, PrsnChatShortcutRowFields()});
    }
    static const char* const kScKinds[] = {"shortcut-type=\"0\"", "shortcut-type=\"1\"", "shortcut-type=\"2\"",
                                           "shortcut-type=\"3\""};
    // The shortcut kinds get four tables each, one per shortcut type, and sc picks both the
    // attribute text and the fields: sc 2 pairs shortcut-type="2" with PrsnShortcutRowFields(2).
    for (int32_t kind : {18, 23, 50, 51})
      for (int32_t sc = 0; sc < 4; ++sc) t.push_back({kind, 0, "msgrow", kScKinds[sc], PrsnShortcutRowFields(sc)});
    return t;
  }();
  return tables;
}

// Most segments of a save or a load carry one of a few times (never set:
// 0) among a contact's own ones: the last few texts made or read are kept
// with their times, the oldest making room.
constexpr size_t kKeptTimes = 4;

// Turns a stored time into the text written to the document, looking first among the last few
// results of this thread. The cache is per thread, so it needs no lock.
std::string PrsnTimeText(int32_t t) {
  struct Kept {
    // Tells an unused slot from a kept time of 0, which is a common value; without it the first
    // request for 0 would be answered with an empty text.
    bool known = false;
    int32_t t = 0;
    std::string text;
  };
  static thread_local Kept kept[kKeptTimes];
  static thread_local size_t oldest = 0;
  for (const Kept& k : kept)
    if (k.known && k.t == t) return k.text;
  std::string s = DateTimeText(VekorEncdecAnsiCppDt2CBDt(t));
  // A time that gives no text is written as this date, so the attribute is not left empty. The
  // replacement is kept in the cache like any other result.
  if (s.empty()) s = "2009/06/06";
  Kept& k = kept[oldest];
  // Slots are replaced in the order they were filled, not by last use: after four different times
  // the fifth takes slot 0, even if slot 0 was matched a moment ago.
  oldest = (oldest + 1) % kKeptTimes;
  k.known = true;
  k.t = t;
  k.text = s;
  return s;
}

// The reverse of PrsnTimeText. A missing attribute and a text that cannot be converted both give
// the caller's fallback, so a bad date does not refuse the row the way a bad number does.
int32_t PrsnTimeOf(std::optional<std::string_view> v, int32_t fallback) {
  if (!v) return fallback;
  struct Kept {
    char text[32];
    // Marks an unused slot: no text has this size, so the comparison fails on the size before the
    // uninitialised characters are looked at, also for an empty attribute.
    size_t size = SIZE_MAX;
    int32_t value = 0;
  };
  static thread_local Kept kept[kKeptTimes];
  static thread_local size_t oldest = 0;
  for (const Kept& k : kept)
    if (v->size() == k.size && std::memcmp(v->data(), k.text, k.size) == 0) return k.value;
  try {
    int32_t t = VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt(*v));
    // Longer texts are converted afresh each time. The kept characters have no terminator, as the
    // comparison goes by size, so a text of exactly 32 bytes still fits.
    if (v->size() <= sizeof kept[0].text) {
      Kept& k = kept[oldest];
      oldest = (oldest + 1) % kKeptTimes;
      std::memcpy(k.text, v->data(), v->size());
      k.size = v->size();
      k.value = t;
    }
    return t;
  } catch (...) {
    // A failure is not put in the cache, because the result depends on the fallback of this
    // caller; another caller may pass a different one for the same text.
    return fallback;
  }
}

int32_t PrsnReadTime(XmlNode node, const char* name, int32_t fallback) {
  return PrsnTimeOf(node.AttributeView(name), fallback);
}

// Names where the refused number stood ("msgrow zvid") for the log line;
// the name is made only then, as the reads run over every row.
[[noreturn]] static void Refused(XmlNode node, const TZvRowField& f, std::string_view text) {
  throw EConvertError(NotANumberText(std::string(node.LocalName()).append(" ").append(f.pName), text));
}

void ReadRowField(XmlNode node, const TZvRowField& f, void* rec) { ReadRowValue(node, f, node.AttributeView(f.pName), rec); }

// Stores one attribute text at the field's offset in the form the table names. A missing attribute
// gives empty text, 0 for the flags and for U64, and nDefault for Date and Int. A number that does
// not parse leaves by EConvertError through Refused, and the field then keeps what it held.
void ReadRowValue(XmlNode node, const TZvRowField& f, std::optional<std::string_view> v, void* rec) {
  switch (f.eForm) {
    case F::Base64: {
      TextBase64Buffer text;
      PutText(rec, f, std::string_view(text, v ? DecodeTextByBase64(*v, text) : 0));
      return;
    }
    case F::Plain:
      PutText(rec, f, v ? *v : std::string_view());
      return;
    case F::Bool:
    case F::SetFlag:
      // The comparison is exact: "true" gives 1, while "1", "True" or a missing attribute give 0.
      // BoolText and the "true" of SetFlag on the writing side have to match it.
      PutI32(rec, f.nOffset, v && *v == "true" ? 1 : 0);
      return;
    case F::Date:
      PutI32(rec, f.nOffset, PrsnTimeOf(v, f.nDefault));
      return;
    case F::U64: {
      uint64_t id = 0;
      if (v && !TryFieldUInt64(*v, id)) Refused(node, f, *v);
      std::memcpy(static_cast<uint8_t*>(rec) + f.nOffset, &id, 8);
      return;
    }
    case F::Hex: {
      // At most 32 digits, so that a longer text never runs past the 16
      // bytes; the bytes before a bad digit stay written.
      char digits[33] = {};
      // The array has 33 zeroed places and at most 32 are filled, so the digits stay terminated
      // whatever the length of the attribute.
      if (v) std::memcpy(digits, v->data(), std::min<size_t>(v->size(), 32));
      VekorEncdecHex2Bin(digits, 32, static_cast<uint8_t*>(rec) + f.nOffset);
      return;
    }
    case F::Int:
      break;
  }
  int32_t value = f.nDefault;
  if (v) {
    // A two-byte field holds 0..65535: "-1" is refused, not kept as 65535.
    int64_t n = 0;
    if (!TryFieldNumber(*v, f.nWidth == 2 ? 0 : INT32_MIN, f.nWidth == 2 ? UINT16_MAX : INT32_MAX, n))
      Refused(node, f, *v);
    value = static_cast<int32_t>(n);
  }
  // Two ways to treat a value outside the range. With nMin 8, nMax 22 and nClampTo 9, a value of
  // 30 becomes 22 when bSaturate is set and 9 when it is not. In the second way nKeep can name one
  // outside value that stays. The default passes through here too, so a default outside the range
  // needs to be the kept value.
  if (f.bClamp && f.bSaturate)
    value = std::clamp(value, f.nMin, f.nMax);
  else if (f.bClamp && (value < f.nMin || value > f.nMax) && !(f.bKeep && value == f.nKeep))
    value = f.nClampTo;
  // Two-byte fields are stored as exactly two bytes, since a four-byte store would overwrite
  // whatever follows them in the record.
  if (f.nWidth == 2) {
    uint16_t low = static_cast<uint16_t>(value);
    std::memcpy(static_cast<uint8_t*>(rec) + f.nOffset, &low, 2);
  } else {
    PutI32(rec, f.nOffset, value);
  }
}

// The attribute of one field as put(name, value) takes it: the nodes and
// the straight writer get the same texts.
template <class Put>
static void WriteFieldWith(const TZvRowField& f, const void* rec, Put&& put) {
  // Some of the views handed to put point into buffers or temporary strings of this function, so
  // put has to use or copy the value before it returns.
  switch (f.eForm) {
    case F::Base64: {
      TextBase64Buffer text;
      put(f.pName, std::string_view(text, EncodeTextByBase64(FieldText(rec, f), text)));
      return;
    }
    case F::Plain:
      put(f.pName, FieldText(rec, f));
      return;
    case F::Bool:
      put(f.pName, BoolText(GetI32(rec, f.nOffset) != 0));
      return;
    case F::SetFlag:
      // Nothing is written for a cleared flag; the read takes the missing attribute as 0, so the
      // value survives the round trip.
      if (GetI32(rec, f.nOffset) != 0) put(f.pName, "true");
      return;
    case F::Date:
      put(f.pName, PrsnTimeText(GetI32(rec, f.nOffset)));
      return;
    case F::U64: {
      uint64_t id;
      std::memcpy(&id, static_cast<const uint8_t*>(rec) + f.nOffset, 8);
      put(f.pName, std::to_string(id));
      return;
    }
    case F::Hex: {
      char digits[33] = {};
      VekorEncdecBin2Hex(static_cast<const uint8_t*>(rec) + f.nOffset, 16, digits);
      put(f.pName, digits);
      return;
    }
    case F::Int:
      break;
  }
  // The longest value, -2147483648, takes 11 characters, so 16 are enough and the error code needs
  // no check. to_chars writes no terminator, hence the length taken from r.ptr below.
  char digits[16];
  std::to_chars_result r;
  if (f.nWidth == 2) {
    // Read as unsigned, so that 65535 is written as "65535", which the read accepts, and not as
    // "-1", which it refuses.
    uint16_t low;
    std::memcpy(&low, static_cast<const uint8_t*>(rec) + f.nOffset, 2);
    r = std::to_chars(digits, digits + sizeof digits, static_cast<unsigned>(low));
  } else {
    r = std::to_chars(digits, digits + sizeof digits, GetI32(rec, f.nOffset));
  }
  put(f.pName, std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
}

void WriteRowField(XmlOut node, const TZvRowField& f, const void* rec) {
  WriteFieldWith(f, rec, [&](const char* name, std::string_view value) { node.SetAttribute(name, value); });
}

// For names checked beforehand: the attribute is written under name and the pName of the field is
// ignored, so the caller must pass the name that belongs to f.
static void WriteRowField(XmlOut node, const TZvRowField& f, const plat::XmlName& name, const void* rec) {
  WriteFieldWith(f, rec, [&](const char*, std::string_view value) { node.SetAttribute(name, value); });
}

void WriteRowField(plat::XmlWriter& out, const TZvRowField& f, const void* rec) {
  WriteFieldWith(f, rec, [&](const char* name, std::string_view value) { out.Attribute(name, value); });
}

// Fields past kMost are cut off, as the values of one walk have a fixed number of places. m_slots
// is built from the shortened m_fields, so m_fields has to be declared first in the class: members
// are initialised in declaration order.
RowFieldReader::RowFieldReader(std::span<const TZvRowField> fields)
    : m_fields(fields.subspan(0, std::min(fields.size(), kMost))), m_slots(NamesOf(m_fields)) {}

std::vector<std::string_view> RowFieldReader::NamesOf(std::span<const TZvRowField> fields) {
  std::vector<std::string_view> names;
  for (const TZvRowField& f : fields) names.push_back(f.pName);
  // One more name after the fields, so that a single walk over the attributes also picks up the
  // segment's date. It stands at index fields.size(), which Apply does not reach.
  names.push_back("date");
  return names;
}

// Value i belongs to field i, so the values must come from a Take of this same reader. Attributes
// that were absent still go through ReadRowValue, which stores their defaults.
void RowFieldReader::Apply(XmlNode node, const Values& values, void* rec) const {
  for (size_t i = 0; i < m_fields.size(); ++i) ReadRowValue(node, m_fields[i], values.v[i], rec);
}

}  // namespace zv

namespace zv::rows {

const std::span<const TZvRowField> kPageRowFields{kPageFields};

// memcpy lets the offset be one that is not aligned for an int32_t and keeps to the aliasing
// rules. The offset is not checked: the record must have at least off + 4 bytes.
int32_t GetI32(const void* rec, uint16_t off) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(rec) + off, 4);
  return v;
}
void PutI32(void* rec, uint16_t off, int32_t v) { std::memcpy(static_cast<uint8_t*>(rec) + off, &v, 4); }

std::string GetText(const void* rec, const TZvRowField& f) { return std::string(FieldText(rec, f)); }
// Fills the whole field: the text, then zeros, so nothing of an earlier longer text stays behind
// and FieldText finds an end. With a width of 512, a text of 511 bytes is stored whole, while one
// of 512 or more goes through GbkCutLength with a limit of 511, to avoid cutting a two-byte
// character in half.
void PutText(void* rec, const TZvRowField& f, std::string_view text) {
  char* p = static_cast<char*>(rec) + f.nOffset;
  size_t n = text.size() < f.nWidth ? text.size() : plat::GbkCutLength(text, f.nWidth - 1);
  if (n) std::memcpy(p, text.data(), n);
  std::memset(p + n, 0, f.nWidth - n);
}

// The text content of a row, only when the row is a text element.
std::string RowText(XmlNode row) { return row.IsTextElement() ? row.Text() : std::string(); }

// Copies fields into one table in the order of names. For each name the tables are tried in the
// order given and the first match is taken, so an earlier table overrides a later one. A name
// found in none of them is left out without a sign.
std::vector<TZvRowField> PickFields(std::initializer_list<std::span<const TZvRowField>> tables,
                                    std::initializer_list<const char*> names) {
  std::vector<TZvRowField> out;
  for (std::string_view name : names)
    for (std::span<const TZvRowField> t : tables) {
      auto f = std::find_if(t.begin(), t.end(), [&](const TZvRowField& x) { return name == x.pName; });
      if (f == t.end()) continue;
      out.push_back(*f);
      break;
    }
  return out;
}

// Finds the index of the contact an element names. A missing srvcls counts as 1 and a missing zvid
// as 0; a number that cannot be read throws EConvertError, which ReadPrsnCastContainer catches.
// That caller takes a negative result as a contact to pass over.
int32_t NamedContact(XmlNode node) {
  // Written unsigned, kept in its 16 bits.
  static constexpr TZvRowField kWho[] = {U16("srvcls", 0, 1), U64("zvid", 8)};
  struct {
    uint16_t srvcls;
    // Puts zvid at offset 8, the offset kWho gives for it; the two must be changed together.
    uint8_t pad[6];
    uint64_t zvid;
  } who{};
  static const RowFieldReader kWhoReader(kWho);
  kWhoReader.Read(node, &who);
  return ILink_GetLinkActResIndexBySrvClsZVID(who.srvcls, who.zvid);
}

// A refused number throws from the middle of the loop, and the fields before it are then already
// stored in rec.
void ReadFields(XmlNode node, std::span<const TZvRowField> fields, void* rec) {
  for (const TZvRowField& f : fields) ReadRowField(node, f, rec);
}
void WriteFields(XmlOut node, std::span<const TZvRowField> fields, const void* rec) {
  for (const TZvRowField& f : fields) WriteRowField(node, f, rec);
}
std::vector<plat::XmlName> FieldNames(std::span<const TZvRowField> fields) {
  std::vector<plat::XmlName> names;
  for (const TZvRowField& f : fields) names.emplace_back(f.pName);
  return names;
}
// names[i] must be the name of fields[i], as FieldNames makes them. The loop goes by the length of
// fields and does not check that names is as long.
void WriteFields(XmlOut node, std::span<const TZvRowField> fields, std::span<const plat::XmlName> names,
                 const void* rec) {
  for (size_t i = 0; i < fields.size(); ++i) WriteRowField(node, fields[i], names[i], rec);
}
// Copies raw bytes at the same offsets in both records, so both need the layout the fields
// describe. Bytes that no field covers stay as they are in the target.
void CopyFields(std::span<const TZvRowField> fields, const void* from, void* to) {
  for (const TZvRowField& f : fields)
    std::memcpy(static_cast<uint8_t*>(to) + f.nOffset, static_cast<const uint8_t*>(from) + f.nOffset, f.nWidth);
}

int32_t TZvList::Count() const { return Own(who) ? ops.ownCount() : ops.linkCount(who); }

bool TZvList::Get(int32_t item, ShareMsgRecord* rec) const {
  return Own(who) ? ops.ownGet(item, rec) : ops.linkGet(who, item, rec);
}

// Stores a record by one of three ways: the own setter, the contact setter, or, where the list has
// a linkObject call, the handle of the item itself. When that call finds no item or gives a zero
// handle, nothing is stored and the caller is not told.
void TZvList::Put(int32_t item, const ShareMsgRecord* rec) const {
  if (Own(who)) {
    ops.ownSet(item, rec);
  } else if (!ops.linkObject) {
    ops.linkSet(who, item, rec);
  } else {
    int32_t handle = 0;
    if (ops.linkObject(who, item, &handle) && handle) IMsgNode_SetShareMsg(&handle, rec);
  }
}

int32_t TZvList::UpdDt() const {
  // Gives a defined result of 0 if the getter stores nothing.
  int32_t t = 0;
  Own(who) ? ops.ownGetUpdDt(&t) : ops.linkGetUpdDt(who, &t);
  return t;
}

void TZvList::SetUpdDt(int32_t t) const { Own(who) ? ops.ownSetUpdDt(t) : ops.linkSetUpdDt(who, t); }

}  // namespace zv::rows

namespace {

// The list accessors of one account: the own ones for index -1, else the
// contact's.
struct Account {
  int32_t i;

  // The kinds listed here keep one date for the whole segment; other kinds do nothing. The void
  // casts bring both arms of the conditional to one type, as some of the contact calls return a
  // value that is not used.
  void SetUpdDt(int32_t kind, int32_t t) const {
    switch (kind) {
      case 1: Own(i) ? IActEnv_SetMyNoteUpdDt(t) : void(ILink_SetLinkNoteUpdDt(i, t)); break;
      case 2: Own(i) ? IActEnv_SetMyMiniPageUpdDt(t) : ILink_SetLinkMiniPageUpdDt(i, t); break;
      case 3: Own(i) ? IActEnv_SetMyMiniSpaceCfgUpdDt(t) : void(ILink_SetLinkMiniSpaceCfgUpdDt(i, t)); break;
      case 4: Own(i) ? IActEnv_SetMyUserDocUpdDt(t) : void(ILink_SetLinkUserDocUpdDt(i, t)); break;
      case 8: Own(i) ? IActEnv_SetMyWallUpdDt(t) : void(ILink_SetLinkWallUpdDt(i, t)); break;
    }
  }
  int32_t UpdDt(int32_t kind) const {
    // Remains 0 for a kind that has no date here.
    int32_t t = 0;
    switch (kind) {
      case 1: Own(i) ? IActEnv_GetMyNoteUpdDt(&t) : void(ILink_GetLinkNoteUpdDt(i, &t)); break;
      case 2: Own(i) ? IActEnv_GetMyMiniPageUpdDt(&t) : ILink_GetLinkMiniPageUpdDt(i, &t); break;
      case 3: Own(i) ? IActEnv_GetMyMiniSpaceCfgUpdDt(&t) : void(ILink_GetLinkMiniSpaceCfgUpdDt(i, &t)); break;
      case 4: Own(i) ? IActEnv_GetMyUserDocUpdDt(&t) : void(ILink_GetLinkUserDocUpdDt(i, &t)); break;
      case 8: Own(i) ? IActEnv_GetMyWallUpdDt(&t) : void(ILink_GetLinkWallUpdDt(i, &t)); break;
    }
    return t;
  }

  // The mini page (page 0..5) or the wall (page -1).
  bool Add(int32_t page, int32_t idx, const char* title, const char* text, const char* tag, int32_t t) const {
    if (page >= 0)
      return Own(i) ? IActEnv_AddMyMiniPage(page, idx, title, text, tag, t)
                    : ILink_AddLinkMiniPage(i, page, idx, title, text, tag, t);
    return Own(i) ? IActEnv_AddMyWall(idx, title, text, tag, t) : ILink_AddLinkWall(i, idx, title, text, tag, t);
  }
  int32_t Count(int32_t page) const {
    if (page >= 0) return Own(i) ? IActEnv_GetMyMiniPageCount(page) : ILink_GetLinkMiniPageCount(i, page);
    return Own(i) ? IActEnv_GetMyWallCount() : ILink_GetLinkWallCount(i);
  }
  bool Get(int32_t page, int32_t item, ShareMsgRecord* rec) const {
    if (page >= 0)
      return Own(i) ? IActEnv_GetMyMiniPageByIndex(page, item, rec) : ILink_GetLinkMiniPageByIndex(i, page, item, rec);
    return Own(i) ? IActEnv_GetMyWallByIndex(item, rec) : ILink_GetLinkWallByIndex(i, item, rec);
  }
  void Put(int32_t page, int32_t item, const ShareMsgRecord* rec) const {
    if (Own(i)) {
      page >= 0 ? IActEnv_SetMyMiniPageByIndex(page, item, rec) : IActEnv_SetMyWallByIndex(item, rec);
      return;
    }
    // A contact's row is changed through its handle, where the own account is written by index. If
    // the item is not found the record is dropped without a sign.
    int32_t handle = 0;
    bool found = page >= 0 ? ILink_GetLinkMiniPageObjectByIndex(i, page, item, &handle)
                           : ILink_GetLinkWallObjectByIndex(i, item, &handle);
    if (found && handle) IMsgNode_SetShareMsg(&handle, rec);
  }
};

// Rows of the mini page (pages 0..5) or of the wall, in document order.
void ReadRows(const Account& a, XmlNode segment, const TZvRowKind& k, bool paged) {
  if (!segment.HasChildNodes()) return;
  const std::string qualified = std::string("qelo:") + k.pRow;
  for (XmlNode row = segment.FindNode(k.pRow, kQeloNamespace); row; row = row.NextSibling()) {
    // NextSibling also steps over text and other elements, so the name is tested again. The test
    // is on the qualified name, so a row has to carry the qelo prefix literally.
    if (row.NodeName() != qualified) continue;
    // A row is read in two steps, because the add call takes only a few arguments. The addOrder
    // fields go into scratch and from there to Add; then the new item is fetched back, the
    // amendOrder fields are laid over it, and Put stores it again. Fetching it back keeps what Add
    // itself filled in.
    auto scratch = std::make_unique<ShareMsgRecord>();
    std::memset(scratch.get(), 0, sizeof(ShareMsgRecord));
    for (const char* name : k.addOrder) zv::ReadRowField(row, FieldOf(k, name), scratch.get());
    std::string text = VekorDecodeTextByBase64(RowText(row));
    PutText(scratch.get(), Text("", kOffText), text);
    int32_t page = paged ? GetI32(scratch.get(), kOffPgNo) : -1;
    const TZvRowField fTitle = Text("", kOffTitle), fTag = Text("", kOffTag), fText = Text("", kOffText);
    // A refused add ends the whole segment: the rows after it are not read, while the ones before
    // it stay.
    if (!a.Add(page, GetI32(scratch.get(), kOffIdx), GetText(scratch.get(), fTitle).c_str(),
               GetText(scratch.get(), fText).c_str(), GetText(scratch.get(), fTag).c_str(),
               GetI32(scratch.get(), kOffTime)))
      return;
    // The row just added is taken to be the last of its list, so this depends on Add appending.
    int32_t item = a.Count(page) - 1;
    auto rec = std::make_unique<ShareMsgRecord>();
    std::memset(rec.get(), 0, sizeof(ShareMsgRecord));
    if (!a.Get(page, item, rec.get())) continue;
    // The page is not among the amendOrder fields, so it is set by hand on the fetched record
    // before that is stored back.
    if (paged) PutI32(rec.get(), kOffPgNo, page);
    for (const char* name : k.amendOrder) {
      std::string_view n = name;
      // The presence type fields are kept at -1 on a page of mode 4.
      if ((n == "prsntype" || n == "prsnsubtype") && GetI32(rec.get(), kOffPgMode) == 4) {
        PutI32(rec.get(), FieldOf(k, name).nOffset, -1);
        continue;
      }
      zv::ReadRowField(row, FieldOf(k, name), rec.get());
    }
    a.Put(page, item, rec.get());
  }
}

// Writes one page, or the wall for page -1, as rows under the segment. The record is cleared
// before each Get, so nothing of the previous row can show through. An item that cannot be fetched
// is skipped, while a child that cannot be added ends the page.
void WriteRows(const Account& a, XmlOut segment, const TZvRowKind& k, int32_t page) {
  auto rec = std::make_unique<ShareMsgRecord>();
  const std::string qualified = std::string("qelo:") + k.pRow;
  int32_t count = a.Count(page);
  for (int32_t item = 0; item < count; ++item) {
    std::memset(rec.get(), 0, sizeof(ShareMsgRecord));
    if (!a.Get(page, item, rec.get())) continue;
    if (page >= 0) PutI32(rec.get(), kOffPgNo, page);
    XmlOut row = segment.AddChild(qualified, kQeloNamespace);
    if (!row) return;
    for (const char* name : k.writeOrder) zv::WriteRowField(row, FieldOf(k, name), rec.get());
    row.SetText(VekorEncodeTextByBase64(GetText(rec.get(), Text("", kOffText))));
  }
}

}  // namespace

namespace {

// The two numbers of the contact, not a copy of its whole record: the
// writer names every contact on every save.
bool ContactId(int32_t index, uint16_t* srvcls, uint64_t* zvid) {
  // For an index without a contact the result is false and both outputs are left untouched.
  const TZvLinkRes* c = zv::prsn::ContactAt(index);
  if (!c) return false;
  *srvcls = c->ui16SrvCls;
  *zvid = c->ui64ZVID;
  return true;
}

}  // namespace

namespace {

// Builds "srvcls:zvid:" with the defaults NamedContact uses, so an element with zvid 1000 and no
// srvcls gives "1:1000:", the same key as one that spells out srvcls="1". Text that is not a
// number is kept as it stands, so such elements are still told apart.
std::string WhoKey(XmlNode e) {
  std::string key;
  for (const char* name : {"srvcls", "zvid"}) {
    std::optional<std::string_view> v = e.AttributeView(name);
    uint64_t n = 0;
    key += !v ? std::string(name[0] == 's' ? "1" : "0") : zv::TryFieldUInt64(*v, n) ? std::to_string(n) : std::string(*v);
    key += ':';
  }
  return key;
}

// A presence item by its contact and kind: the segments are the rows, each
// contact's sn_linkman their container.
zv::EZvDocPart PresencePart(XmlNode e, std::string& key) {
  // An element of another namespace is Other whatever its local name. The key is filled just for
  // sn_linkman; a segment is known by its element name within its container.
  if (e.NamespaceURI() != kQeloNamespace) return zv::EZvDocPart::Other;
  std::string_view name = e.LocalName();
  if (name == "seg_content" || name == "presence-cast") return zv::EZvDocPart::Container;
  if (name == "sn_linkman") {
    key = WhoKey(e);
    return zv::EZvDocPart::Container;
  }
  if (name.starts_with("prsn_")) return zv::EZvDocPart::Row;
  return zv::EZvDocPart::Other;
}

}  // namespace

// The contact lookup is held as a function pointer, which UpdatePrsnCastContainer calls for the
// numbers of each contact. PresencePart is handed to the base class as its way to tell containers
// from rows in this kind of document.
IZvPresenceCast::IZvPresenceCast(const std::string& path, plat::XmlDocument* doc)
    : IZvConfigBaseStorage(path, doc), m_pfnContactId(&ContactId) {
  m_pfDocPart = PresencePart;
}

// Empties five kinds of list, for the own account and then for each contact. The calls take no
// reference to this object, so the lists are emptied for other users of them too, and whoever
// still needs the rows must take them before the object goes.
IZvPresenceCast::~IZvPresenceCast() {
  using CountFn = int32_t (*)(int32_t);
  using DeleteFn = void (*)(int32_t, int32_t);
  struct Lists {
    int32_t (*ownCount)();
    void (*ownDelete)(int32_t);
    CountFn linkCount;
    DeleteFn linkDelete;
  };
  // The contact deletes differ in their result; wrap them to one form.
  static const Lists kLists[] = {
      {&IActEnv_GetMyRecommUrlCount, &IActEnv_DeleteMyRecommUrl, &ILink_GetLinkRecommUrlCount,
       [](int32_t c, int32_t i) { ILink_DeleteLinkRecommUrl(c, i); }},
      {&IActEnv_GetMyRecommShortcutCount, &IActEnv_DeleteMyRecommShortcut, &ILink_GetLinkRecommShortcutCount,
       [](int32_t c, int32_t i) { ILink_DeleteLinkRecommShortcut(c, i); }},
      {&IActEnv_GetMyRecommScVideoCount, &IActEnv_DeleteMyRecommScVideo, &ILink_GetLinkRecommScVideoCount,
       [](int32_t c, int32_t i) { ILink_DeleteLinkRecommScVideo(c, i); }},
      {&IActEnv_GetMyRecentVisitShortcutCount, &IActEnv_DeleteMyRecentVisitShortcut,
       &ILink_GetLinkRecentVisitShortcutCount, [](int32_t c, int32_t i) { ILink_DeleteLinkRecentVisitShortcut(c, i); }},
      {&IActEnv_GetMyRecentAddOrVisitScVideoCount, &IActEnv_DeleteMyRecentAddOrVisitScVideo,
       &ILink_GetLinkRecentAddOrVisitScVideoCount,
       [](int32_t c, int32_t i) { ILink_DeleteLinkRecentAddOrVisitScVideo(c, i); }},
  };
  for (const Lists& l : kLists)
    for (int32_t i = l.ownCount() - 1; i >= 0; --i) l.ownDelete(i);
  int32_t contacts = ILink_GetLinkActResCount();
  for (const Lists& l : kLists)
    for (int32_t c = 0; c < contacts; ++c)
      for (int32_t i = l.linkCount(c) - 1; i >= 0; --i) l.linkDelete(c, i);
}

bool IZvPresenceCast::Initial() {
  bInitialised = 1;
  bDirty = 0;
  return true;
}

void IZvPresenceCast::MarkModified() {
  bDirty = 1;
  bInitialised = 1;
}

namespace {

// Whether children of one parent are in the qelo namespace: a child's
// prefix means what it means at the parent unless the child declares
// namespaces itself, so the parent's binding is looked up once.
class QeloChildren {
 public:
  explicit QeloChildren(XmlNode parent) : m_parent(parent) {}
  // Of a child element, its qualified and local names.
  bool InQelo(XmlNode child, std::string_view qualified, std::string_view local) {
    // A child that declares namespaces may give the prefix another meaning, so it is asked itself
    // and the kept binding is left alone.
    if (child.DeclaresNamespaces()) return child.NamespaceURI() == kQeloNamespace;
    // What is left of the qualified name without the local name and the colon. "qelo:prsn_note"
    // has 14 characters and "prsn_note" 9, so 14 - 9 - 1 = 4 gives "qelo". Without a prefix both
    // sizes are equal, no colon is subtracted, and the result is empty.
    std::string_view prefix = qualified.substr(0, qualified.size() - local.size() - (qualified.size() > local.size()));
    if (!m_bound || prefix != m_prefix) {
      m_prefix = prefix;
      m_uri = m_parent.NamespaceOfPrefix(prefix);
      m_bound = true;
    }
    return m_uri == kQeloNamespace;
  }

 private:
  XmlNode m_parent;
  // Views into the document: m_prefix points at the name of a child seen earlier, so the document
  // must not change while this object is in use.
  std::string_view m_prefix, m_uri;
  // Needed because an unprefixed first child equals the initial empty m_prefix; without the flag
  // its namespace would not be looked up.
  bool m_bound = false;
};

// Gives an empty node when the parent is empty, or when the child is missing or has no children,
// so callers can chain the steps and test the result once.
XmlNode ChildWithChildren(XmlNode parent, std::string_view local, std::string_view ns) {
  XmlNode n = parent ? parent.FindNode(local, ns) : XmlNode{};
  return n && n.HasChildNodes() ? n : XmlNode{};
}

}  // namespace

bool IZvPresenceCast::LoadXML() {
  return ReadGuarded([this] { return ReadDocument(); });
}

// Walks down from RDF to the document type and to presence-cast. A missing step gives false, while
// an empty presence-cast is a successful read. The type chooses between the contacts' reader and
// the own one; a type that is neither reads nothing and still returns true.
bool IZvPresenceCast::ReadDocument() {
  if (!bLoaded || !m_pXMLDoc) return false;
  SettleDocument();
  XmlNode root = m_pXMLDoc->FindNode("RDF", zv::kRdfNamespace);
  if (!root || !root.HasChildNodes()) return false;
  XmlNode identity = ChildWithChildren(root, "seg_identity", kQeloNamespace);
  if (!identity) return false;
  XmlNode docType = identity.FindNode("doc_type", kQeloNamespace);
  if (!docType) return false;
  // A doc_type that is not a text element is read as the contacts' document. The check below tests
  // for a text element again, so this assumed type cannot raise its error.
  std::string type = docType.IsTextElement() ? docType.Text() : std::string(zv::kLinkPrsnDocType);
  // The other presence document in this one's place is no damage the read
  // could pass over: reading it would save the other's items over this.
  const char* own = zv::GbkLower(m_strBaseName) == "account" ? zv::kOwnPrsnDocType
                    : zv::GbkLower(m_strBaseName) == "linklist" ? zv::kLinkPrsnDocType
                                                                : nullptr;
  // The expected type comes from the lowercased base name of the file: "Account" with the
  // contacts' type inside throws here, before a list is emptied. For other file names own is null
  // and the type is taken as found.
  if (own && docType.IsTextElement() && (type == zv::kOwnPrsnDocType || type == zv::kLinkPrsnDocType) && type != own)
    throw std::runtime_error(std::string("是另一种文档(") +
                             (type == zv::kOwnPrsnDocType ? "自己的呈现服务 Account.prsn.zv!" : "朋友的呈现服务 LinkList.prsn.zv!") +
                             ")");
  XmlNode content = ChildWithChildren(root, "seg_content", kQeloNamespace);
  if (!content) return false;
  XmlNode cast = content.FindNode("presence-cast", kQeloNamespace);
  if (!cast) return false;
  if (!cast.HasChildNodes()) return true;
  if (type == zv::kLinkPrsnDocType)
    ReadPrsnCastContainer(cast);
  else if (type == zv::kOwnPrsnDocType)
    ReadActPrsnContainer(cast);
  return true;
}

namespace {

// What the documents carry: the note, the configuration and the user
// document, and the lists whose segment reader and writer share one row
// form (recommended addresses, portals, video shortcuts, open links, chat
// lists, both shortcut lists), so that an owner's lists outlive a restart.
constexpr int32_t kDocumentKinds[] = {1, 3, 4, 9, 13, 16, 18, 21, 23, 24, 25, 26, 27, 28, 50, 51};

// A list is read whole from its segment: what an earlier load left goes
// first, or every load would add the rows again.
void EmptyList(int32_t owner, int32_t kind) {
  struct Ops {
    int32_t kind;
    int32_t (*ownCount)();
    void (*ownDelete)(int32_t);
    int32_t (*linkCount)(int32_t);
    void (*linkDelete)(int32_t, int32_t);
  };
// Makes the four calls of a list from one name: with K as RecommUrl these are
// IActEnv_GetMyRecommUrlCount, IActEnv_DeleteMyRecommUrl, ILink_GetLinkRecommUrlCount and
// ILink_DeleteLinkRecommUrl. The lambda drops the result of the last, so that the entries share
// one type.
#define ZV_EMPTY_OPS(kind, K)                                                                         \
  {kind, &IActEnv_GetMy##K##Count, &IActEnv_DeleteMy##K, &ILink_GetLink##K##Count,                    \
   [](int32_t c, int32_t i) { ILink_DeleteLink##K(c, i); }}
  static const Ops kOps[] = {
      ZV_EMPTY_OPS(9, RecommUrl),          ZV_EMPTY_OPS(13, OwnPortal),
      ZV_EMPTY_OPS(16, RecommPortal),      ZV_EMPTY_OPS(18, RecommScVideo),
      ZV_EMPTY_OPS(21, RecentAddPortal),   ZV_EMPTY_OPS(23, RecentAddOrVisitScVideo),
      ZV_EMPTY_OPS(24, OpenLink),          ZV_EMPTY_OPS(25, OpenLinkPrsnCast),
      ZV_EMPTY_OPS(26, OpenLinkPortal),    ZV_EMPTY_OPS(27, ChatRecvUrl),
      ZV_EMPTY_OPS(28, ChatSendUrl),       ZV_EMPTY_OPS(50, RecommShortcut),
      ZV_EMPTY_OPS(51, RecentVisitShortcut),
  };
#undef ZV_EMPTY_OPS
  // The lists by kind, made once: every contact's load empties each.
  static const std::array<const Ops*, 64> kByKind = [] {
    std::array<const Ops*, 64> t{};
    // The index is not checked, so a kind added to kOps must lie in 0..63 or the array has to grow
    // with it.
    for (const Ops& o : kOps) t[static_cast<size_t>(o.kind)] = &o;
    return t;
  }();
  const Ops* o = kind >= 0 && kind < 64 ? kByKind[static_cast<size_t>(kind)] : nullptr;
  // Kinds 1, 3 and 4 end here: they hold a single value that the read replaces, not a list of
  // rows.
  if (!o) return;
  if (owner < 0) {
    // Deletes from the end. Taking the smaller of n - 1 and the fresh count makes the loop end
    // even if a delete removes nothing, and keeps the index within the list if one removes
    // several: from 3 items the indexes are 2, 1 and 0, but if the first delete leaves a single
    // item the next index is 0.
    for (int32_t n = o->ownCount(); n > 0; n = std::min(n - 1, o->ownCount())) o->ownDelete(n - 1);
  } else {
    for (int32_t n = o->linkCount(owner); n > 0; n = std::min(n - 1, o->linkCount(owner))) o->linkDelete(owner, n - 1);
  }
}

}  // namespace

// Reads the segments of one owner, -1 for the own account, from the children of parent. It first
// finds the elements and then goes through the kinds in table order. A kind's list is emptied even
// when its element is missing, so a list absent from the document ends up empty. A refused kind
// does not stop the ones after it.
void IZvPresenceCast::ReadDocumentKinds(int32_t owner, XmlNode parent) {
  // The first element of each part's name, found in one walk over the
  // children instead of one a part.
  constexpr size_t kKinds = std::size(kDocumentKinds);
  // The segments and their element names, measured once.
  struct Names {
    const TZvPrsnSegment* segs[kKinds];
    std::string_view parts[kKinds][3];
    Names() {
      for (size_t k = 0; k < kKinds; ++k) {
        segs[k] = ZvFindPrsnSegment(kDocumentKinds[k]);
        // Stops at the first null name; the remaining parts stay empty views, which the search
        // below must not match.
        for (size_t part = 0; segs[k] && part < 3 && segs[k]->apElements[part]; ++part)
          parts[k][part] = segs[k]->apElements[part];
      }
    }
  };
  static const Names kNames;
  const auto& segs = kNames.segs;
  XmlNode found[kKinds][3] = {};
  // The segments stand in the order the writers write them: the search
  // for a name starts after the last one found.
  constexpr size_t kNamed = kKinds * 3;
  size_t next = 0;
  QeloChildren qelo(parent);
  for (XmlNode c = parent.FirstChild(); c; c = c.NextSibling()) {
    if (c.NodeType() != plat::XmlNodeType::Element) continue;
    const std::string_view qualified = c.NodeName();
    const std::string_view local = qualified.substr(qualified.find(':') + 1);
    for (size_t step = 0; step < kNamed; ++step) {
      // Numbers the names as k * 3 + part, where k is the place in kDocumentKinds, not the kind.
      // Kind 27 is at place 12, so prsn_chatrecv_portal is 37; next becomes 38, where
      // prsn_chatrecv_shortcut matches at the first step. After 47 the remainder brings the search
      // back to 0, so elements in another order are still found, just more slowly.
      size_t at = (next + step) % kNamed;
      size_t k = at / 3, part = at % 3;
      if (local != kNames.parts[k][part] || local.empty()) continue;
      next = at + 1;
      // The first element in the namespace wins and later duplicates are ignored. One of the same
      // local name in another namespace does not take the place.
      if (!found[k][part] && qelo.InQelo(c, qualified, local)) found[k][part] = c;
      break;
    }
  }
  for (size_t k = 0; k < kKinds; ++k) {
    EmptyList(owner, kDocumentKinds[k]);
    if (!segs[k]) continue;
    try {
      ReadSegmentParts(owner, *segs[k], found[k]);
    } catch (const zv::EConvertError& e) {
      // That item alone: the load takes the backup's, the file is not
      // saved over until then.
      zv::LogAppendF("IZvPresenceCast::LoadXML() error: %s: a presence item refused: %s", m_strFullPath.c_str(),
                     e.what());
      // Rows added before the refused one go as well, so that half a list is not taken for the
      // whole.
      EmptyList(owner, kDocumentKinds[k]);
      for (XmlNode part : found[k])
        if (part) PartRefused(part);
      if (ReadWhole()) ReadStopped(e.what());
    }
  }
}

void IZvPresenceCast::ReadActPrsnContainer(XmlNode cast) { ReadDocumentKinds(-1, cast); }

void IZvPresenceCast::ReadPrsnCastContainer(XmlNode cast) {
  for (XmlNode man = cast.FindNode("sn_linkman", kQeloNamespace); man; man = man.NextSibling()) {
    if (man.NodeName() != "qelo:sn_linkman" || !man.HasChildNodes()) continue;
    int32_t index = -1;
    try {
      index = NamedContact(man);
    } catch (const zv::EConvertError& e) {
      zv::LogAppendF("IZvPresenceCast::LoadXML() error: %s: a contact's presence refused: %s", m_strFullPath.c_str(),
                     e.what());
      PartRefused(man);
      if (ReadWhole()) ReadStopped(e.what());
      continue;
    }
    // The contact named in the document is not in the contact list, so its segments are passed
    // over.
    if (index < 0) continue;
    // The contact's lists come in while its segments are found.
    zv::prsn::PrefetchContact(index);
    ReadDocumentKinds(index, man);
  }
}

// Reads one kind from its parent. Unlike ReadDocumentKinds it does not empty the list first, and
// it lets EConvertError through, so both are left to the caller.
void IZvPresenceCast::ReadPrsnSegment(int32_t index, XmlNode parent, int32_t kind) {
  const TZvPrsnSegment* seg = ZvFindPrsnSegment(kind);
  if (!seg) return;
  XmlNode elements[3];
  for (size_t part = 0; part < 3 && seg->apElements[part]; ++part)
    elements[part] = parent.FindNode(seg->apElements[part], kQeloNamespace);
  ReadSegmentParts(index, *seg, elements);
}

void IZvPresenceCast::ReadSegmentParts(int32_t index, const TZvPrsnSegment& seg, const XmlNode (&elements)[3]) {
  for (size_t part = 0; part < 3 && seg.apElements[part]; ++part) {
    XmlNode element = elements[part];
    // A part of a chained kind that is missing or empty holds no rows; the
    // parts after it still do (a chat list of portals only).
    if (!element || (seg.bReadNeedsChildren && !element.HasChildNodes())) continue;
    CallReader(seg.aReaders[part], index, element, seg.nKind);
  }
}

// Adds the elements of one kind under parent and fills them. A kind that is not in the table
// writes nothing.
void IZvPresenceCast::WritePrsnSegment(int32_t index, XmlOut parent, int32_t kind) {
  const TZvPrsnSegment* seg = ZvFindPrsnSegment(kind);
  if (!seg) return;
  // The qualified element names, made and checked once: every contact
  // writes them all. Three a segment, by its place in the table.
  static const std::vector<plat::XmlName> kQualified = [] {
    std::vector<plat::XmlName> q;
    // Three names are pushed for each row, empty ones for unused parts, because the lookup below
    // counts in steps of three.
    for (size_t i = 0; i < kZvPrsnSegmentCount; ++i)
      for (const char* element : kZvPrsnSegments[i].apElements)
        q.emplace_back(element ? std::string("qelo:") + element : std::string());
    return q;
  }();
  // The row's distance from the start of the table selects its names: kind 3 is the third row, at
  // index 2, so its names start at 6. This holds because ZvFindPrsnSegment returns a pointer into
  // that same table.
  const plat::XmlName* names = &kQualified[static_cast<size_t>(seg - kZvPrsnSegments) * 3];
  for (size_t part = 0; part < 3 && seg->apElements[part]; ++part) {
    // With None not even the element is written. ElementOnly passes this test, gets its element,
    // and then falls to the default of CallWriter, which adds nothing.
    if (seg->aWriters[part] == EZvSegHandler::None) continue;
    XmlOut element = parent.AddChild(names[part], kQeloNamespace);
    if (!element) return;
    CallWriter(seg->aWriters[part], index, element, kind);
  }
}

void IZvPresenceCast::CallReader(EZvSegHandler h, int32_t index, XmlNode segment, int32_t kind) {
  switch (h) {
    case EZvSegHandler::Row: ReadRowSegment(index, segment, kind); break;
    case EZvSegHandler::Portal: ReadPortalSegment(index, segment, kind); break;
    case EZvSegHandler::Shortcut: ReadShortcutSegment(index, segment, kind); break;
    default: break;
  }
}

void IZvPresenceCast::CallWriter(EZvSegHandler h, int32_t index, XmlOut segment, int32_t kind) {
  switch (h) {
    case EZvSegHandler::Row: WriteRowSegment(index, segment, kind); break;
    case EZvSegHandler::Portal: WritePortalSegment(index, segment, kind); break;
    case EZvSegHandler::Shortcut: WriteShortcutSegment(index, segment, kind); break;
    default: break;
  }
}

// Finds the element both writers fill, or gives an empty node. Unlike seg_content it may have no
// children, so a document with an empty presence-cast can take its first segments.
XmlNode IZvPresenceCast::PresenceCast() {
  if (!m_pXMLDoc) return {};
  SettleDocument();
  XmlNode root = m_pXMLDoc->FindNode("RDF", zv::kRdfNamespace);
  if (!root || !root.HasChildNodes()) return {};
  XmlNode content = ChildWithChildren(root, "seg_content", kQeloNamespace);
  return content ? content.FindNode("presence-cast", kQeloNamespace) : XmlNode{};
}

namespace {

bool QeloElementNamed(XmlNode c, std::string_view local) {
  return c.NodeType() == plat::XmlNodeType::Element && c.LocalName() == local &&
         c.NamespaceURI() == kQeloNamespace;
}

}  // namespace

// Both writers put their segments straight into the saved form in place
// of the document's, after its other children: the document of 2000
// contacts built an attribute at a time only to be saved cost more than
// its load. The document object then holds what was saved.
bool IZvPresenceCast::UpdateActPrsnContainer() {
  XmlNode cast = PresenceCast();
  if (!cast) return false;
  // Every element of these names goes, so that a duplicate cannot stand
  // before the one written now.
  auto keep = [](XmlNode c) {
    for (const char* name : kZvOwnSegmentNames)
      if (QeloElementNamed(c, name)) return false;
    return true;
  };
  auto write = [this](plat::XmlWriter& out) {
    // This order is the one ReadDocumentKinds expects, so changing kDocumentKinds changes both the
    // file and the search together.
    for (int32_t kind : kDocumentKinds) WritePrsnSegment(-1, out.Parent(), kind);
  };
  std::string bytes = m_pXMLDoc->SaveToBytesReplacing(cast, keep, write);
  bDirty = 1;
  // Parsed into the shared object at once, so that whoever reads it
  // between this save and the next load sees what the file holds.
  return SaveWrittenBytes(std::move(bytes));
}

bool IZvPresenceCast::UpdatePrsnCastContainer() {
  XmlNode cast = PresenceCast();
  if (!cast) return false;
  int32_t count = ILink_GetLinkActResCount();
  // With no contacts the save is given up, so a contact list that is empty does not wipe the
  // stored contacts from the file.
  if (count <= 0) return false;
  // The callback returns nothing, so this flag carries its failure out. Once it is false the bytes
  // made so far are incomplete, and it has to be tested before they go to SaveWrittenBytes.
  bool whole = true;
  QeloChildren qelo(cast);
  auto keep = [&qelo](XmlNode c) {
    if (c.NodeType() != plat::XmlNodeType::Element) return true;
    const std::string_view qualified = c.NodeName();
    const std::string_view local = qualified.substr(qualified.find(':') + 1);
    // Just the contact elements are replaced; text, comments and elements of other names or
    // namespaces stay in the document.
    return !(local == "sn_linkman" && qelo.InQelo(c, qualified, local));
  };
  auto write = [&](plat::XmlWriter& out) {
    for (int32_t i = 0; i < count && whole; ++i) {
      uint16_t srvcls = 0;
      uint64_t zvid = 0;
      // A contact that cannot be named would drop it and every later one
      // from the file: keep the file as it was.
      if (!m_pfnContactId(i, &srvcls, &zvid)) {
        whole = false;
        return;
      }
      static const plat::XmlName kMan("qelo:sn_linkman"), kSrvCls("srvcls"), kZvid("zvid");
      XmlOut man = out.Parent().AddChild(kMan, kQeloNamespace);
      if (!man) {
        whole = false;
        return;
      }
      man.SetAttribute(kSrvCls, std::to_string(srvcls));
      man.SetAttribute(kZvid, std::to_string(zvid));
      // The next contact's lists come in while this one's are written.
      zv::prsn::PrefetchContact(i + 1);
      for (int32_t kind : kDocumentKinds) WritePrsnSegment(i, man, kind);
    }
  };
  std::string bytes = m_pXMLDoc->SaveToBytesReplacing(cast, keep, write);
  if (!whole) return false;
  bDirty = 1;
  // Parsed into the shared object at once, so that whoever reads it
  // between this save and the next load sees what the file holds.
  return SaveWrittenBytes(std::move(bytes));
}

void IZvPresenceCast::ReadRowSegment(int32_t index, XmlNode segment, int32_t kind) {
  Account a{index};
  switch (kind) {
    case 1: {
      a.SetUpdDt(1, zv::PrsnReadTime(segment, "date", zv::kPrsnDefaultTime));
      // A missing title is decoded as empty text and stored, so it replaces an older note and does
      // not leave it standing.
      auto title = segment.Attribute("title");
      std::string note = VekorDecodeTextByBase64(title ? *title : std::string());
      Own(index) ? IActEnv_SetMyNote(note.c_str()) : void(ILink_SetLinkNote(index, note.c_str()));
      return;
    }
    case 3: {
      // The fields and the date from one walk over the attributes.
      static const zv::RowFieldReader kReader(kMiniSpaceFields);
      zv::RowFieldReader::Values values;
      kReader.Take(segment, values);
      // The order counts: the configuration is reset, fetched back, overlaid with the document's
      // fields and stored. The bytes that kMiniSpaceFields does not cover, such as offsets 32 to
      // 99, thus come from the reset configuration and not from zeros.
      Own(index) ? IActEnv_InitialMyMiniSpaceCfg() : void(ILink_InitialLinkMiniSpaceCfg(index));
      a.SetUpdDt(3, zv::PrsnTimeOf(kReader.Date(values), zv::kPrsnDefaultTime));
      MiniSpaceCfgRecord cfg{};
      Own(index) ? IActEnv_GetMyMiniSpaceCfg(&cfg) : void(ILink_GetLinkMiniSpaceCfg(index, &cfg));
      kReader.Apply(segment, values, &cfg);
      Own(index) ? IActEnv_SetMyMiniSpaceCfg(&cfg) : void(ILink_SetLinkMiniSpaceCfg(index, &cfg));
      return;
    }
    case 4: {
      static const zv::RowFieldReader kReader(kUserDocFields);
      zv::RowFieldReader::Values values;
      kReader.Take(segment, values);
      a.SetUpdDt(4, zv::PrsnTimeOf(kReader.Date(values), zv::kPrsnDefaultTime));
      // Starts from zeros, with no reset or fetch as in kind 3, so whatever kUserDocFields does
      // not cover is stored as zero.
      UserDocRecord doc{};
      kReader.Apply(segment, values, &doc);
      Own(index) ? IActEnv_SetMyUserDoc(&doc) : void(ILink_SetLinkUserDoc(index, &doc));
      return;
    }
    case 2:
    case 8:
      // Kinds 2 and 8 are not in kDocumentKinds, so loading a whole document does not come here;
      // ReadPrsnSegment does when asked for one of them. The rows are added to those already in
      // the list.
      a.SetUpdDt(kind, zv::PrsnReadTime(segment, "date", zv::kPrsnDefaultTime));
      ReadRows(a, segment, kind == 2 ? kMiniPageRows : kWallRows, kind == 2);
      return;
    case 9:
    case 27:
    case 28:
      ReadAddressSegment(index, segment, kind);
      return;
    case 24:
    case 25:
      ReadOpenLinkSegment(index, segment, kind);
      return;
    default:
      return;
  }
}

void IZvPresenceCast::WriteRowSegment(int32_t index, XmlOut segment, int32_t kind) {
  Account a{index};
  switch (kind) {
    case 1: {
      char note[512] = {};
      Own(index) ? IActEnv_GetMyNote(note) : void(ILink_GetLinkNote(index, note));
      // Ends the text inside the buffer whatever the getter left there, as the encoder reads up to
      // the terminator.
      note[511] = 0;
      static const plat::XmlName kTitle("title");
      segment.SetAttribute(kTitle, VekorEncodeTextByBase64(note));
      segment.SetAttribute(kDateName, zv::PrsnTimeText(a.UpdDt(1)));
      return;
    }
    case 3: {
      int32_t t = a.UpdDt(3);
      MiniSpaceCfgRecord cfg{};
      Own(index) ? IActEnv_GetMyMiniSpaceCfg(&cfg) : void(ILink_GetLinkMiniSpaceCfg(index, &cfg));
      static const std::vector<plat::XmlName> kNames = FieldNames(kMiniSpaceFields);
      // The date goes before the fields here and after them for kind 4. That only fixes the order
      // of the attributes in the file, since the read finds them by name.
      segment.SetAttribute(kDateName, zv::PrsnTimeText(t));
      WriteFields(segment, kMiniSpaceFields, kNames, &cfg);
      return;
    }
    case 4: {
      UserDocRecord doc{};
      Own(index) ? IActEnv_GetMyUserDoc(&doc) : void(ILink_GetLinkUserDoc(index, &doc));
      int32_t t = a.UpdDt(4);
      static const std::vector<plat::XmlName> kNames = FieldNames(kUserDocFields);
      WriteFields(segment, kUserDocFields, kNames, &doc);
      segment.SetAttribute(kDateName, zv::PrsnTimeText(t));
      return;
    }
    case 2:
      segment.SetAttribute(kDateName, zv::PrsnTimeText(a.UpdDt(2)));
      // The six pages share one segment; the pgno attribute of a row sends it back to its page on
      // reading.
      for (int32_t page = 0; page < 6; ++page) WriteRows(a, segment, kMiniPageRows, page);
      return;
    case 8:
      // This is the count of the list, so an item that WriteRows has to skip is still included.
      // ReadRows does not use the number and goes by the row elements.
      segment.SetAttribute(kUrlNumName, std::to_string(a.Count(-1)));
      segment.SetAttribute(kDateName, zv::PrsnTimeText(a.UpdDt(8)));
      WriteRows(a, segment, kWallRows, -1);
      return;
    case 9:
    case 27:
    case 28:
      WriteAddressSegment(index, segment, kind);
      return;
    case 24:
    case 25:
      WriteOpenLinkSegment(index, segment, kind);
      return;
    default:
      return;  // 10: the bare element
  }
}
