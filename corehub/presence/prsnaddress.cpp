// Address rows: the recommended addresses (kind 9) and the chat lists
// (27 received, 28 sent), whose address, portal and shortcut parts share
// one row reader.
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "common/sharemsg.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/presence/prsnrows.h"
#include "corehub/runtime/codecs.h"

namespace zv::rows {

namespace {

using plat::XmlNode;
using plat::XmlOut;

// Places and defaults of the forwarded-post fields. Recommended addresses use the whole table,
// chat rows all of it but "recast-ptscid". The calls that add or insert an item take none of these
// values, so the readers collect them in a scratch record and copy them onto the stored item
// afterwards.
constexpr TZvRowField kRecast[] = {
    Text("recast-comment", 355, 256),
    Int("comment-pagemode", 612, 0),
    Int("comment-bkgdcolor", 616, kMaxColor),
    Int("comment-bkgdindex", 620, -1),
    Int("comment-frgdindex", 624, -1),
    Int("comment-cloudindex", 628, 0),
    Text("recast-name", 1200, 65),
    Text("recast-remark", 1265, 17),
    U16("recast-srvcls", 1180, 1),
    U64("recast-zvid", 1184),
    U16("recast-photoid", 1192),
    Int("recast-type", 1196, 0),
    Date("recast-srcdate", 1284, kPrsnDefaultTime),
    Hex16("recast-ptscid", 164),
    Text("recast-provider", 290, 65),
    Text("recast-ptsc-url", 632, 256),
    Text("recast-headphoto-url", 888, 256),
    Text("recast-headphoto-urlmd5", 1144, 33, F::Plain),
    U16("recast-ptsc-photoid", 1178, -1),
};
constexpr TZvRowField kTop[] = {Flag("top", 1296, F::SetFlag)};
// The chat peer of a chat row: the item's sender.
constexpr TZvRowField kChatPeer[] = {U16("srvcls", 196, 1), U64("zvid", 200)};
// The name is empty because the address is the row element's own text and not an attribute; only
// the place in the record is used.
constexpr TZvRowField kAddress = Text("", 1816);

const TZvListOps kRecommUrls = ZV_PRSN_LIST_OPS(RecommUrl);

// The places for anything beyond count, get and set are null, so code that works on a chat list
// must keep to Count, Get and Put. The chat reader and writer here do.
#define ZV_PRSN_CHAT_OPS(K)                                                                                      \
  TZvListOps {                                                                                                   \
    &IActEnv_GetMy##K##Count, &IActEnv_GetMy##K##ByIndex, &IActEnv_SetMy##K##ByIndex, nullptr, nullptr,          \
        &ILink_GetLink##K##Count, &ILink_GetLink##K##ByIndex, &ILink_SetLink##K##ByIndex, nullptr, nullptr, nullptr \
  }
const TZvListOps kChatRecv = ZV_PRSN_CHAT_OPS(ChatRecvUrl);
const TZvListOps kChatSend = ZV_PRSN_CHAT_OPS(ChatSendUrl);

const std::vector<TZvRowField>& ChatRecast() {
  static const std::vector<TZvRowField> f =
      PickFields({kRecast}, {"recast-comment", "comment-pagemode", "comment-bkgdcolor", "comment-bkgdindex",
                             "comment-frgdindex", "comment-cloudindex", "recast-name", "recast-remark",
                             "recast-srvcls", "recast-zvid", "recast-photoid", "recast-type", "recast-srcdate",
                             "recast-provider", "recast-ptsc-url", "recast-headphoto-url",
                             "recast-headphoto-urlmd5", "recast-ptsc-photoid"});
  return f;
}

// Every field of a recommended address row, as written and read back.
const std::vector<TZvRowField>& RecommUrlFields() {
  // The writer uses this list as it stands, but ReadRecommUrls reads the same fields in separate
  // groups. A field added here must also go into one of those groups, or it would be written and
  // never read back.
  static const auto f =
      PickFields({kTop, kPageRowFields, kRecast},
                 {"top", "date", "title", "tag", "idx", "bcolor", "bidx", "fidx", "cidx", "font", "fsize", "bold",
                  "italic", "underline", "fcolor", "pgmode", "prsntype", "prsnsubtype", "recast-comment",
                  "comment-pagemode", "comment-bkgdcolor", "comment-bkgdindex", "comment-frgdindex",
                  "comment-cloudindex", "recast-name", "recast-remark", "recast-srvcls", "recast-zvid",
                  "recast-photoid", "recast-type", "recast-srcdate", "recast-ptscid", "recast-provider",
                  "recast-ptsc-url", "recast-headphoto-url", "recast-headphoto-urlmd5", "recast-ptsc-photoid"});
  return f;
}

// The head of a chat row, read before the insert.
const std::vector<TZvRowField>& ChatHead() {
  static const auto f = PickFields({kPageRowFields}, {"date", "title", "tag"});
  return f;
}

// Decides which part of a chat list an item is written to. The text part takes whatever is neither
// a portal nor a shortcut, so an item of some other body kind is still written, and the three
// parts never share an item.
bool TakesBody(int32_t take, int32_t bodyType) {
  if (take == kEveryBody) return true;
  if (take == kShareBodyText) return bodyType != kShareBodyPortalDoc && bodyType != kShareBodyShortcutDoc;
  return bodyType == take;
}

// Chat lists: 27 received, 28 sent; null for another kind.
const TZvListOps* ChatListOps(int32_t kind) {
  return kind == 27 ? &kChatRecv : kind == 28 ? &kChatSend : nullptr;
}

// The zeroing ends every text and gives 0 for every unset number. Callers zero the record again
// for each row, so no row inherits values from the one before.
std::unique_ptr<ShareMsgRecord> ZeroRecord() {
  auto rec = std::make_unique<ShareMsgRecord>();
  std::memset(rec.get(), 0, sizeof(ShareMsgRecord));
  return rec;
}

// Adds each row through the add call, which takes only the top mark, title, address, tag and time.
// It then fetches the stored item, lays the remaining attributes over it and puts it back.
void ReadRecommUrls(int32_t index, XmlNode segment) {
  TZvList list{kRecommUrls, index};
  // Set before the test for child nodes, so a segment without rows still passes on its date.
  list.SetUpdDt(PrsnReadTime(segment, "date", kPrsnDefaultTime));
  if (!segment.HasChildNodes()) return;
  static const auto head = PickFields({kTop, kPageRowFields}, {"top", "date", "title", "tag"});
  static const auto amend =
      PickFields({kPageRowFields}, {"idx", "pgmode", "font", "fsize", "bold", "italic", "underline", "fcolor"});
  static const auto types = PickFields({kPageRowFields}, {"prsntype", "prsnsubtype"});
  static const auto style = PickFields({kPageRowFields}, {"bcolor", "bidx", "fidx", "cidx"});
  auto scratch = ZeroRecord();
  auto rec = ZeroRecord();
  ForEachRow(segment, "url", [&](XmlNode row) {
    std::memset(scratch.get(), 0, sizeof(ShareMsgRecord));
    ReadFields(row, head, scratch.get());
    ReadFields(row, kRecast, scratch.get());
    std::string address = VekorDecodeTextByBase64(RowText(row));
    const char* title = scratch->Body.Text.szTitle;
    const char* tag = scratch->Body.Text.szTag;
    uint8_t top = GetI32(scratch.get(), 1296) ? 1 : 0;
    bool added = Own(index) ? IActEnv_AddMyRecommUrl(top, title, address.c_str(), tag, scratch->tmMsgDtTm)
                            : ILink_AddLinkRecommUrl(index, top, title, address.c_str(), tag, scratch->tmMsgDtTm);
    if (!added) return false;
    // The new item is looked for at the end of the list, so this relies on the add calls
    // appending: with 4 items after the add, the new one is number 3.
    int32_t item = list.Count() - 1;
    std::memset(rec.get(), 0, sizeof(ShareMsgRecord));
    if (!list.Get(item, rec.get())) return true;
    ReadFields(row, amend, rec.get());
    // Needs the page mode that the line above has just read. In mode 4 the presence type and
    // subtype of the row are passed over and the item keeps those it came back with.
    if (rec->Body.Text.nPageMode != 4) ReadFields(row, types, rec.get());
    ReadFields(row, style, rec.get());
    CopyFields(kRecast, scratch.get(), rec.get());
    list.Put(item, rec.get());
    return true;
  });
}

}  // namespace

const std::span<const TZvRowField> kRecastFields{kRecast};

void WriteListRows(const TZvList& list, XmlOut segment, const char* row, std::span<const TZvRowField> fields,
                   const TZvRowField& text, int32_t take) {
  int32_t count = list.Count();
  // Most lists are empty: no record for them.
  if (count <= 0) return;
  auto rec = ZeroRecord();
  const std::string qualified = std::string("qelo:") + row;
  for (int32_t item = 0; item < count; ++item) {
    std::memset(rec.get(), 0, sizeof(ShareMsgRecord));
    // Decided before the element is added, so an item of another body kind leaves no empty row
    // behind.
    if (!list.Get(item, rec.get()) || !TakesBody(take, rec->nBodyKind)) continue;
    XmlOut r = segment.AddChild(qualified, kQeloNamespace);
    if (!r) return;
    WriteFields(r, fields, rec.get());
    // The text is encoded, so line breaks and markup in it cannot disturb the document; the
    // readers decode it with the matching call.
    r.SetText(VekorEncodeTextByBase64(GetText(rec.get(), text)));
  }
}

// Reads one part of a chat list, all its rows having the given body type. Three records are in
// use: scratch holds what the row says, rec the item as the list stored it, and laid a body
// rebuilt for a portal or shortcut. An unknown kind or a segment without rows changes nothing.
void ReadChatRows(int32_t index, XmlNode segment, int32_t kind, int32_t bodyType,
                  std::span<const TZvRowField> bodyFields) {
  const TZvListOps* ops = ChatListOps(kind);
  if (!ops || !segment.HasChildNodes()) return;
  using Insert = int32_t (*)(int32_t, int32_t, const char*, const char*, const char*, int32_t);
  // These calls answer with the position the item got, which need not be the end of the list, or
  // with a negative number when it was not taken.
  Insert insert = kind == 27 ? (Own(index) ? &IActEnv_InsertMyChatRecvUrlByUpdDt : &ILink_InsertLinkChatRecvUrlByUpdDt)
                             : (Own(index) ? &IActEnv_InsertMyChatSendUrlByUpdDt : &ILink_InsertLinkChatSendUrlByUpdDt);
  TZvList list{*ops, index};
  const std::vector<TZvRowField>& head = ChatHead();
  auto scratch = ZeroRecord();
  auto rec = ZeroRecord();
  auto laid = ZeroRecord();
  ForEachRow(segment, "url", [&](XmlNode row) {
    std::memset(scratch.get(), 0, sizeof(ShareMsgRecord));
    ReadFields(row, head, scratch.get());
    ReadFields(row, ChatRecast(), scratch.get());
    std::string text = VekorDecodeTextByBase64(RowText(row));
    // An own received row names its chat peer; only a listed contact is
    // taken. An own sent item carries the account itself and no peer: the
    // insert only wants some listed contact, and with none the row is
    // appended (the writer wrote the list in its time order).
    int32_t at = -1;
    if (Own(index) && kind == 28) {
      if (ILink_GetLinkActResCount() > 0)
        at = insert(bodyType, 0, scratch->Body.Text.szTitle, text.c_str(), scratch->Body.Text.szTag,
                    scratch->tmMsgDtTm);
      else if (IActEnv_AddMyChatSendUrl(bodyType, 0, scratch->Body.Text.szTitle, text.c_str(),
                                        scratch->Body.Text.szTag, scratch->tmMsgDtTm))
        at = list.Count() - 1;
    } else {
      // In a contact's list the contact is the index itself; in the account's own list it has to
      // be found from the row.
      int32_t contact = Own(index) ? NamedContact(row) : index;
      at = insert(bodyType, contact, scratch->Body.Text.szTitle, text.c_str(), scratch->Body.Text.szTag,
                  scratch->tmMsgDtTm);
    }
    if (at < 0) return false;
    std::memset(rec.get(), 0, sizeof(ShareMsgRecord));
    if (!list.Get(at, rec.get())) return true;
    // The insert lays its texts out as a text body whatever the body type:
    // a portal or shortcut item gets the body that type keeps them in.
    if (bodyType != kShareBodyText) {
      TZvShareMsgNode node(bodyType, scratch->Body.Text.szTitle, text, "", scratch->tmMsgDtTm);
      std::memset(laid.get(), 0, sizeof(ShareMsgRecord));
      ShareMsgNode2Record(&node, laid.get());
      // Only the body is replaced; the sender and whatever else the insert filled in stay as they
      // are.
      rec->Body = laid->Body;
    }
    // Must come after the body has been exchanged, since that would overwrite the fields read
    // here.
    ReadFields(row, bodyFields, rec.get());
    CopyFields(ChatRecast(), scratch.get(), rec.get());
    rec->nBodyKind = bodyType;
    list.Put(at, rec.get());
    return true;
  });
}

std::vector<TZvRowField> ChatRowFields(std::span<const TZvRowField> bodyFields) {
  std::vector<TZvRowField> f(ChatHead());
  f.insert(f.end(), ChatRecast().begin(), ChatRecast().end());
  f.insert(f.end(), bodyFields.begin(), bodyFields.end());
  return f;
}

// The title is passed separately because its place in the record depends on the body type, while
// the date, the peer and the forwarded-post fields are the same for each part.
void WriteChatRows(int32_t index, XmlOut segment, int32_t kind, int32_t bodyType, const TZvRowField& title,
                   std::span<const TZvRowField> bodyFields, const TZvRowField& text) {
  const TZvListOps* ops = ChatListOps(kind);
  if (!ops) return;
  TZvList list{*ops, index};
  int32_t count = list.Count();
  // This is the number of items in the whole list, not of the rows in this part: a list of 5 items
  // with 2 portals says 5 in the portal part too.
  segment.SetAttribute(kUrlNumName, std::to_string(count));
  if (count <= 0) return;
  static const auto date = PickFields({kPageRowFields}, {"date"});
  std::vector<TZvRowField> fields(date);
  fields.push_back(title);
  fields.insert(fields.end(), std::begin(kChatPeer), std::end(kChatPeer));
  fields.insert(fields.end(), ChatRecast().begin(), ChatRecast().end());
  fields.insert(fields.end(), bodyFields.begin(), bodyFields.end());
  WriteListRows(list, segment, "url", fields, text, bodyType);
}

namespace {

const TZvListOps kOpenLinks = ZV_PRSN_LIST_OPS(OpenLink);
const TZvListOps kOpenLinkCasts = ZV_PRSN_LIST_OPS(OpenLinkPrsnCast);

const std::vector<TZvRowField>& OpenLinkFields() {
  static const auto f = PickFields({kPageRowFields}, {"date", "title", "tag"});
  return f;
}

}  // namespace

// Kind 24 is the list of open links and any other kind is taken as their casts. The add call gets
// an empty address and only the row's time; title, tag and address are then laid on the stored
// item, again taken to be the last of the list.
void ReadOpenLinkSegment(int32_t index, XmlNode segment, int32_t kind) {
  TZvList list{kind == 24 ? kOpenLinks : kOpenLinkCasts, index};
  using Add = bool (*)(int32_t, const char*, int32_t);
  using LinkAdd = bool (*)(int32_t, int32_t, const char*, int32_t);
  Add ownAdd = kind == 24 ? &IActEnv_AddMyOpenLink : &IActEnv_AddMyOpenLinkPrsnCast;
  LinkAdd linkAdd = kind == 24 ? &ILink_AddLinkOpenLink : &ILink_AddLinkOpenLinkPrsnCast;
  list.SetUpdDt(PrsnReadTime(segment, "date", kPrsnDefaultTime));
  if (!segment.HasChildNodes()) return;
  auto scratch = ZeroRecord();
  auto rec = ZeroRecord();
  ForEachRow(segment, "url", [&](XmlNode row) {
    std::memset(scratch.get(), 0, sizeof(ShareMsgRecord));
    ReadFields(row, OpenLinkFields(), scratch.get());
    // The account's own calls take no index, the contact calls do, hence the two pointer types.
    bool added = Own(index) ? ownAdd(0, "", scratch->tmMsgDtTm) : linkAdd(index, 0, "", scratch->tmMsgDtTm);
    if (!added) return false;
    int32_t item = list.Count() - 1;
    std::memset(rec.get(), 0, sizeof(ShareMsgRecord));
    if (!list.Get(item, rec.get())) return true;
    CopyFields(OpenLinkFields(), scratch.get(), rec.get());
    PutText(rec.get(), kAddress, VekorDecodeTextByBase64(RowText(row)));
    list.Put(item, rec.get());
    return true;
  });
}

void WriteOpenLinkSegment(int32_t index, XmlOut segment, int32_t kind) {
  TZvList list{kind == 24 ? kOpenLinks : kOpenLinkCasts, index};
  // The date and the number are written even for an empty list, so the reader can restore the date
  // without any row.
  segment.SetAttribute(kDateName, PrsnTimeText(list.UpdDt()));
  segment.SetAttribute(kUrlNumName, std::to_string(list.Count()));
  WriteListRows(list, segment, "url", OpenLinkFields(), kAddress);
}

void ReadAddressSegment(int32_t index, XmlNode segment, int32_t kind) {
  // A kind other than 9, 27 or 28 ends up in ReadChatRows, which finds no list for it and returns.
  if (kind == 9)
    ReadRecommUrls(index, segment);
  else
    ReadChatRows(index, segment, kind, kShareBodyText);
}

void WriteAddressSegment(int32_t index, XmlOut segment, int32_t kind) {
  if (kind == 9) {
    const std::vector<TZvRowField>& fields = RecommUrlFields();
    TZvList list{kRecommUrls, index};
    int32_t count = list.Count();
    segment.SetAttribute(kDateName, PrsnTimeText(list.UpdDt()));
    segment.SetAttribute(kUrlNumName, std::to_string(count));
    WriteListRows(list, segment, "url", fields, kAddress);
    return;
  }
  static const auto title = PickFields({kPageRowFields}, {"title"});
  static const auto tag = PickFields({kPageRowFields}, {"tag"});
  // For a plain address the title sits in its usual place and the tag is the only further body
  // field.
  WriteChatRows(index, segment, kind, kShareBodyText, title[0], tag, kAddress);
}

}  // namespace zv::rows

// The spans point into vectors that live as long as the program, so callers may keep them. A kind
// without address rows gives an empty span.
std::span<const TZvRowField> zv::PrsnAddressRowFields(int32_t kind) {
  static const std::vector<TZvRowField> chat = rows::ChatRowFields({});
  if (kind == 9) return rows::RecommUrlFields();
  return kind == 27 || kind == 28 ? std::span<const TZvRowField>(chat) : std::span<const TZvRowField>();
}

std::span<const TZvRowField> zv::PrsnOpenLinkRowFields() { return rows::OpenLinkFields(); }
