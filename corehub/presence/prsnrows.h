// The row engine of the presence-cast segments, shared by the segment
// files: field constructors, fields picked by name, record access, the
// own-or-contact view of one presence list and the chat rows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/sharemsg.h"
#include "corehub/presence/prsncast.h"
#include "corehub/storage/docskeleton.h"
#include "platform/xmldoc.h"

namespace zv::rows {

using F = EZvRowForm;

constexpr int32_t kMaxColor = 0xFFFFFF;
constexpr int32_t kMaxInt = 0x7FFFFFFF;

constexpr TZvRowField Int(const char* n, uint16_t off, int32_t def) {
  return {n, off, 4, F::Int, def, false, 0, 0, 0, false, 0};
}
constexpr TZvRowField Clamped(const char* n, uint16_t off, int32_t def, int32_t lo, int32_t hi, int32_t to) {
  return {n, off, 4, F::Int, def, true, lo, hi, to, false, 0};
}
// Out of lo..hi becomes the nearer bound.
constexpr TZvRowField Bounded(const char* n, uint16_t off, int32_t def, int32_t lo, int32_t hi) {
  return {n, off, 4, F::Int, def, true, lo, hi, 0, false, 0, true};
}
constexpr TZvRowField U16(const char* n, uint16_t off, int32_t def = 0) {
  return {n, off, 2, F::Int, def, false, 0, 0, 0, false, 0};
}
constexpr TZvRowField U64(const char* n, uint16_t off) { return {n, off, 8, F::U64, 0, false, 0, 0, 0, false, 0}; }
constexpr TZvRowField Hex16(const char* n, uint16_t off) { return {n, off, 16, F::Hex, 0, false, 0, 0, 0, false, 0}; }
constexpr TZvRowField Date(const char* n, uint16_t off, int32_t def) {
  return {n, off, 4, F::Date, def, false, 0, 0, 0, false, 0};
}
constexpr TZvRowField Flag(const char* n, uint16_t off, F form = F::Bool) {
  return {n, off, 4, form, 0, false, 0, 0, 0, false, 0};
}
constexpr TZvRowField Text(const char* n, uint16_t off, uint16_t width = 512, F form = F::Base64) {
  return {n, off, width, form, 0, false, 0, 0, 0, false, 0};
}

int32_t GetI32(const void* rec, uint16_t off);
void PutI32(void* rec, uint16_t off, int32_t v);
std::string GetText(const void* rec, const TZvRowField& f);
void PutText(void* rec, const TZvRowField& f, std::string_view text);
// The text content of a row, only when the row is a text element.
std::string RowText(plat::XmlNode row);
inline bool Own(int32_t index) { return index < 0; }

// The fields of the names, in their order, each from the first table
// that has it.
std::vector<TZvRowField> PickFields(std::initializer_list<std::span<const TZvRowField>> tables,
                                    std::initializer_list<const char*> names);
void ReadFields(plat::XmlNode node, std::span<const TZvRowField> fields, void* rec);
void WriteFields(plat::XmlOut node, std::span<const TZvRowField> fields, const void* rec);
// The attribute names of a field table, checked once by its writer, and
// the fields written under them.
std::vector<plat::XmlName> FieldNames(std::span<const TZvRowField> fields);
void WriteFields(plat::XmlOut node, std::span<const TZvRowField> fields, std::span<const plat::XmlName> names,
                 const void* rec);
// The names every segment writes.
inline const plat::XmlName kDateName{"date"};
inline const plat::XmlName kUrlNumName{"url_num"};
// The bytes of each field from one record into another.
void CopyFields(std::span<const TZvRowField> fields, const void* from, void* to);

// The first row of the name and every later sibling whose qualified name
// is exactly "qelo:" + row; fn returns false to stop.
template <class Fn>
void ForEachRow(plat::XmlNode segment, const char* row, Fn fn) {
  const std::string qualified = std::string("qelo:") + row;
  for (plat::XmlNode r = segment.FindNode(row, zv::kQeloNamespace); r; r = r.NextSibling())
    if (r.NodeName() == qualified && !fn(r)) return;
}

// The accessors of one presence list, own and contact. A list without an
// update time has null getters and setters there; without linkObject a
// contact's item is overwritten by linkSet.
struct TZvListOps {
  int32_t (*ownCount)();
  bool (*ownGet)(int32_t, ShareMsgRecord*);
  bool (*ownSet)(int32_t, const ShareMsgRecord*);
  void (*ownGetUpdDt)(int32_t*);
  void (*ownSetUpdDt)(int32_t);
  int32_t (*linkCount)(int32_t);
  bool (*linkGet)(int32_t, int32_t, ShareMsgRecord*);
  bool (*linkSet)(int32_t, int32_t, const ShareMsgRecord*);
  bool (*linkObject)(int32_t, int32_t, int32_t*);
  void (*linkGetUpdDt)(int32_t, int32_t*);
  void (*linkSetUpdDt)(int32_t, int32_t);
};

// One account's list: -1 the own, else the contact at that index.
struct TZvList {
  const TZvListOps& ops;
  int32_t who;

  int32_t Count() const;
  bool Get(int32_t item, ShareMsgRecord* rec) const;
  // A contact's item through its node and IMsgNode_SetShareMsg.
  void Put(int32_t item, const ShareMsgRecord* rec) const;
  int32_t UpdDt() const;
  void SetUpdDt(int32_t t) const;
};

// The accessors of a list kind K of prsn_exports.h that has an update
// time; the contact's update-time members return a flag or nothing.
#define ZV_PRSN_LIST_OPS(K)                                                                                        \
  zv::rows::TZvListOps {                                                                                           \
    &IActEnv_GetMy##K##Count, &IActEnv_GetMy##K##ByIndex, &IActEnv_SetMy##K##ByIndex, &IActEnv_GetMy##K##UpdDt,    \
        &IActEnv_SetMy##K##UpdDt, &ILink_GetLink##K##Count, &ILink_GetLink##K##ByIndex, &ILink_SetLink##K##ByIndex, \
        &ILink_GetLink##K##ObjectByIndex, [](int32_t c, int32_t* t) { ILink_GetLink##K##UpdDt(c, t); },            \
        [](int32_t c, int32_t t) { ILink_SetLink##K##UpdDt(c, t); }                                               \
  }

// Which items a writer takes: every one, or of one body type, where 0
// stands for the address items of a chat list (any but 4 and 5).
constexpr int32_t kEveryBody = -1;

// Writes one row of the fields and the Base64 element text per item taken.
void WriteListRows(const TZvList& list, plat::XmlOut segment, const char* row, std::span<const TZvRowField> fields,
                   const TZvRowField& text, int32_t take = kEveryBody);

// The contact a node names by "srvcls" (16 bits, 1 when missing) and
// "zvid" (leading digits, 0 when missing); -1 when it is not listed.
int32_t NamedContact(plat::XmlNode node);

// The three parts of a chat segment (kinds 27 and 28) share one row form,
// the one the reader takes: url rows with date, title, the chat peer
// ("srvcls", "zvid": the item's sender), the re-share fields, the fields of
// the part's body and the text, so that a chat list comes back from what
// the writer wrote.
// Reads the url rows into the list, each inserted by time with the body
// type, then bodyFields into the item; own rows name their contact by
// "srvcls" and "zvid".
void ReadChatRows(int32_t index, plat::XmlNode segment, int32_t kind, int32_t bodyType,
                  std::span<const TZvRowField> bodyFields = {});
// Writes url_num (every item) and one url row per item of the body type
// (of any but 4 and 5 when bodyType is 0): title and text from the body's
// fields, then bodyFields.
// Every field a chat row is read by: the head, the re-share fields and
// bodyFields.
std::vector<TZvRowField> ChatRowFields(std::span<const TZvRowField> bodyFields);
void WriteChatRows(int32_t index, plat::XmlOut segment, int32_t kind, int32_t bodyType, const TZvRowField& title,
                   std::span<const TZvRowField> bodyFields, const TZvRowField& text);

// The fields of the mini page rows (prsncast.cpp), which the address rows
// share, and the re-share attribute group of the address and chat rows,
// in the address row's order.
extern const std::span<const TZvRowField> kPageRowFields;
extern const std::span<const TZvRowField> kRecastFields;

// The open-link lists (24, 25): url rows of date, title, tag and the
// address as text.
void ReadOpenLinkSegment(int32_t index, plat::XmlNode segment, int32_t kind);
void WriteOpenLinkSegment(int32_t index, plat::XmlOut segment, int32_t kind);

// Kinds 9, 27 and 28 of the row segment.
void ReadAddressSegment(int32_t index, plat::XmlNode segment, int32_t kind);
void WriteAddressSegment(int32_t index, plat::XmlOut segment, int32_t kind);

}  // namespace zv::rows
