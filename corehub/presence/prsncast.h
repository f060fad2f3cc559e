// The presence-cast documents: Account.prsn.zv! (the account's own items)
// and LinkList.prsn.zv! (the items received from contacts), both instances
// of IZvPresenceCast. Loading spreads the note, mini-space configuration
// and user document segments over the own lists (account index -1) and
// the lists of the contacts the document names (the index of the contact
// in the contact list); the writers rebuild those segments from the lists
// and save with a backup copy.
//
// Every segment kind goes through one table (kZvPrsnSegments): element
// names, reader and writer. The rows inside the segments are field tables
// of one engine (attribute, record offset, width, form, default, clamp;
// prsnrows.h); the documents load and save kinds 1, 3 and 4 only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corehub/storage/configbase.h"
#include "platform/xmldoc.h"

struct ShareMsgRecord;

// Who reads or writes a segment.
enum class EZvSegHandler : uint8_t { None, Row, Portal, Shortcut, ElementOnly };

struct TZvPrsnSegment {
  int32_t nKind;
  const char* apElements[3];  // the chained kinds 27 and 28 have three
  EZvSegHandler aReaders[3];
  EZvSegHandler aWriters[3];
  bool bReadNeedsChildren;  // 24 and 25: read only an element with children
};
extern const TZvPrsnSegment kZvPrsnSegments[];
extern const size_t kZvPrsnSegmentCount;
const TZvPrsnSegment* ZvFindPrsnSegment(int32_t kind);

// The 30 segment names the own writer clears before it writes.
extern const char* const kZvOwnSegmentNames[30];

// How a row field is held and written.
enum class EZvRowForm : uint8_t {
  Int,      // decimal; 2-byte fields keep the low 16 bits, written unsigned
  Date,     // i32 C time, a date-time text
  Bool,     // i32 0 or 1, "true" / "false"
  Base64,   // char[width], Base64 of the text
  Plain,    // char[width], the text itself
  U64,      // u64, written unsigned; read from the leading digits
  Hex,      // 16 bytes as 32 hex digits; at most 32 characters read
  SetFlag,  // i32 0 or 1, "true" written only when set
};

struct TZvRowField {
  const char* pName;
  uint16_t nOffset;  // in the record the kind exchanges
  uint16_t nWidth;   // bytes; texts with their terminator
  EZvRowForm eForm;
  int32_t nDefault;  // when the attribute is missing
  // Values outside nMin..nMax (except nKeep when bKeep) read as nClampTo.
  bool bClamp;
  int32_t nMin, nMax, nClampTo;
  bool bKeep;
  int32_t nKeep;
  bool bSaturate = false;  // clamp to the nearer bound instead
};

class IZvPresenceCast : public IZvConfigBaseStorage {
 public:
  IZvPresenceCast(const std::string& path, plat::XmlDocument* doc);
  // Empties the recommended addresses, shortcuts and short videos and the
  // recently visited shortcuts and short videos of the account and of
  // every contact.
  ~IZvPresenceCast() override;

  bool Initial() override;
  void MarkModified() override;
  bool RebuildXML() override { return true; }
  // False, reading nothing, when the structure is missing. A number that
  // does not convert throws zv::EConvertError; what was read stays, and
  // the store is not whole: its saves keep the file.
  bool LoadXML() override;

  // The kinds the documents carry, for one owner (-1: the own account).
  void ReadDocumentKinds(int32_t owner, plat::XmlNode parent);
  void ReadActPrsnContainer(plat::XmlNode cast);
  void ReadPrsnCastContainer(plat::XmlNode cast);
  void ReadPrsnSegment(int32_t index, plat::XmlNode parent, int32_t kind);
  void WritePrsnSegment(int32_t index, plat::XmlOut parent, int32_t kind);
  bool UpdateActPrsnContainer();
  // False, leaving the file as it was, without contacts or when a
  // contact cannot be named.
  bool UpdatePrsnCastContainer();

  void ReadRowSegment(int32_t index, plat::XmlNode segment, int32_t kind);
  void WriteRowSegment(int32_t index, plat::XmlOut segment, int32_t kind);
  // Portal rows of kinds 13, 16, 21 and 26, chat portal rows of 27 and 28
  // (prsnportal.cpp).
  void ReadPortalSegment(int32_t index, plat::XmlNode segment, int32_t kind);
  void WritePortalSegment(int32_t index, plat::XmlOut segment, int32_t kind);
  // Shortcut lists of kinds 50 and 51, chat shortcut rows of 27 and 28,
  // with the kind bodies and re-share fields of a row (prsnshortcut.cpp).
  void ReadShortcutSegment(int32_t index, plat::XmlNode segment, int32_t kind);
  void WriteShortcutSegment(int32_t index, plat::XmlOut segment, int32_t kind);
  void ReadRecommShortcutList(int32_t index, plat::XmlNode segment);
  void ReadRecentVisitShortcutList(int32_t index, plat::XmlNode segment);
  void WriteRecommShortcutList(int32_t index, plat::XmlOut segment);
  void WriteRecentVisitShortcutList(int32_t index, plat::XmlOut segment);
  void ReadAppBody(plat::XmlNode row, ShareMsgRecord* rec);
  void WriteAppBody(plat::XmlOut row, const ShareMsgRecord* rec);
  void ReadVideoBody(plat::XmlNode row, ShareMsgRecord* rec);
  void WriteVideoBody(plat::XmlOut row, const ShareMsgRecord* rec);
  void ReadGameBody(plat::XmlNode row, ShareMsgRecord* rec);
  void WriteGameBody(plat::XmlOut row, const ShareMsgRecord* rec);
  void ReadGoodsBody(plat::XmlNode row, ShareMsgRecord* rec);
  void WriteGoodsBody(plat::XmlOut row, const ShareMsgRecord* rec);
  void ReadRecastFields(plat::XmlNode row, ShareMsgRecord* rec);
  void WriteRecastFields(plat::XmlOut row, const ShareMsgRecord* rec);

  int32_t bInitialised = 0;

  // How the contacts writer names a contact: its service class and number,
  // false when there is no contact at the index (a seam for tests).
  using ContactIdFn = bool (*)(int32_t index, uint16_t* srvcls, uint64_t* zvid);
  ContactIdFn m_pfnContactId;

 private:
  bool ReadDocument();
  plat::XmlNode PresenceCast();
  void CallReader(EZvSegHandler h, int32_t index, plat::XmlNode segment, int32_t kind);
  // The reader of each part of a kind over the part's element (null: none).
  void ReadSegmentParts(int32_t index, const TZvPrsnSegment& seg, const plat::XmlNode (&elements)[3]);
  void CallWriter(EZvSegHandler h, int32_t index, plat::XmlOut segment, int32_t kind);
};

namespace zv {

inline constexpr const char* kOwnPrsnFile = "Account.prsn.zv!";
inline constexpr const char* kLinkPrsnFile = "LinkList.prsn.zv!";
inline constexpr const char* kOwnPrsnDocType = "my-presence";
inline constexpr const char* kLinkPrsnDocType = "presence";
// 2009-06-06 00:00:00, the time of a segment or row without its date.
inline constexpr int32_t kPrsnDefaultTime = 1244246400;
// 2012-01-15 00:00:00, the background expiry without its date.
inline constexpr int32_t kPrsnDefaultExpiry = 1326585600;
inline constexpr int32_t kPrsnDefaultColor = 16645629;

// The date-time text of a C time value as the segments write it.
std::string PrsnTimeText(int32_t t);
// The C time value of a date attribute; fallback when missing or unreadable.
int32_t PrsnReadTime(plat::XmlNode node, const char* name, int32_t fallback);
int32_t PrsnTimeOf(std::optional<std::string_view> value, int32_t fallback);

// One field read from its attribute into rec (default and clamp applied),
// or written from rec to the attribute.
void ReadRowField(plat::XmlNode node, const TZvRowField& f, void* rec);
// The same from the attribute's value (nullopt: absent).
void ReadRowValue(plat::XmlNode node, const TZvRowField& f, std::optional<std::string_view> value, void* rec);

// The fields of a table and the "date" beside them from one walk over an
// element's attributes, in the table's order as ReadRowField reads them.
class RowFieldReader {
 public:
  static constexpr size_t kMost = 63;
  // The values of an element's fields and its date, taken first, so that
  // a reader can act on the date before a field refuses its number.
  struct Values {
    std::optional<std::string_view> v[kMost + 1];
  };
  explicit RowFieldReader(std::span<const TZvRowField> fields);
  void Take(plat::XmlNode node, Values& out) const { m_slots.Read(node, out.v); }
  std::optional<std::string_view> Date(const Values& values) const { return values.v[m_fields.size()]; }
  void Apply(plat::XmlNode node, const Values& values, void* rec) const;
  void Read(plat::XmlNode node, void* rec) const {
    Values values;
    Take(node, values);
    Apply(node, values, rec);
  }

 private:
  static std::vector<std::string_view> NamesOf(std::span<const TZvRowField> fields);
  std::span<const TZvRowField> m_fields;
  plat::XmlAttributeSlots m_slots;
};
void WriteRowField(plat::XmlOut node, const TZvRowField& f, const void* rec);
void WriteRowField(plat::XmlWriter& out, const TZvRowField& f, const void* rec);

// The field tables the segment readers read by: per kind and part (the
// chat lists have three) the row element (null: the fields stand on the
// segment element), the attributes a row needs for all its fields to be
// read (the shortcut kind that picks the body, a chat row's listed peer)
// and the fields.
struct TZvPrsnFieldTable {
  int32_t nKind;
  int32_t nPart;
  const char* pRow;
  const char* pWith;
  std::span<const TZvRowField> fields;
};
std::span<const TZvPrsnFieldTable> PrsnFieldTables();
// The row fields of portal list kind 13, 16, 21 or 26 (prsnportal.cpp).
std::span<const TZvRowField> PrsnPortalRowFields(int32_t kind);
// The row fields of the address rows of kind 9, 27 or 28 and of the
// open-link rows (prsnaddress.cpp).
std::span<const TZvRowField> PrsnAddressRowFields(int32_t kind);
std::span<const TZvRowField> PrsnOpenLinkRowFields();
// The row fields of the portal and the shortcut part of a chat list.
std::span<const TZvRowField> PrsnChatPortalRowFields();
std::span<const TZvRowField> PrsnChatShortcutRowFields();
// The row fields of the shortcut lists (18, 23, 50, 51) for the shortcut
// kind scKind (0 application, 1 video, 2 game, 3 goods).
std::span<const TZvRowField> PrsnShortcutRowFields(int32_t scKind);

}  // namespace zv
