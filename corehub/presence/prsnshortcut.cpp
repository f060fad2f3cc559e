// Shortcut segments: the recommended and recently visited shortcuts (50,
// 51) and the recommended and recent video shortcuts (18, 23), all in one
// row form with the kind bodies and the re-share fields, and the shortcut
// part of the chat lists (27, 28).
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "common/records.h"
#include "common/sharemsg.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/presence/prsncast.h"
#include "corehub/presence/prsnrows.h"
#include "corehub/runtime/codecs.h"

using plat::XmlNode;
using plat::XmlOut;
using namespace zv::rows;

namespace {

// Gives a member's byte offset from the start of the whole ShareMsgRecord, not from its body, so
// tables built with it are read and written against the full record. The cast to 16 bits is
// silent: a member beyond offset 65535 would wrap instead of failing to compile.
#define ZV_SC_AT(m) static_cast<uint16_t>(offsetof(ShareMsgRecord, Body.ShortcutDoc.m))
// The null pointer stands inside sizeof, which is not evaluated, so nothing is dereferenced. The
// size is that of the member itself, so the member has to be an array; for a pointer it would be
// the pointer's size. Optional flags such as F::Plain follow as further arguments.
#define ZV_SC_TEXT(name, m, ...) \
  Text(name, ZV_SC_AT(m), sizeof(static_cast<ShareMsgRecord*>(nullptr)->Body.ShortcutDoc.m) __VA_OPT__(,) __VA_ARGS__)

// A pool of fields, not a row layout: PickFields takes fields from it by name, so a renamed entry
// must also be renamed in each pick list below.
constexpr TZvRowField kShortcut[] = {
    Int("index", ZV_SC_AT(nScResIndex), -1),
    ZV_SC_TEXT("name", szTitle),
    Date("date", offsetof(ShareMsgRecord, tmMsgDtTm), zv::kPrsnDefaultTime),
    Int("shortcut-type", ZV_SC_AT(nScKind), 0),
    ZV_SC_TEXT("photourl-md5", szPhotoUrlMD5, F::Plain),
    ZV_SC_TEXT("photourl", szPhotoUrl),
    ZV_SC_TEXT("type", szType),
    ZV_SC_TEXT("intro", szIntro),
};
// The URL travels as the text of the row element, base64 encoded, and not among the picked fields.
// The list reader and writer handle it in a separate last step.
constexpr TZvRowField kShortcutText = ZV_SC_TEXT("", szUrl);

// The kind bodies, in the order they are read and written.
constexpr TZvRowField kAppBody[] = {
    ZV_SC_TEXT("generaltype", Kind.Tool.szGeneralType),
    Bounded("score", ZV_SC_AT(Kind.Tool.nScore), 0, 0, 100),
    Int("usecount", ZV_SC_AT(Kind.Tool.nUseCount), 1),
    ZV_SC_TEXT("usecountunit", Kind.Tool.szUseCountUnit),
};
// Names such as generaltype and score recur in other kind bodies but lead to different members, so
// the row's kind has to be known before a body table is chosen.
constexpr TZvRowField kVideoBody[] = {
    ZV_SC_TEXT("alias", Kind.Video.szAlias),
    Bounded("score", ZV_SC_AT(Kind.Video.nScore), 0, 0, 100),
    Bounded("releaseyear", ZV_SC_AT(Kind.Video.nReleaseYear), 2000, 1920, 2020),
    ZV_SC_TEXT("commenturl", Kind.Video.szCommentUrl),
    ZV_SC_TEXT("generaltype", Kind.Video.szGeneralType),
    ZV_SC_TEXT("region", Kind.Video.szRegion),
    ZV_SC_TEXT("director", Kind.Video.szDirector),
    ZV_SC_TEXT("castofchar", Kind.Video.szCastOfChar),
    ZV_SC_TEXT("comment", Kind.Video.szComment),
};
constexpr TZvRowField kGameBody[] = {
    ZV_SC_TEXT("generaltype", Kind.Game.szGeneralType),
    ZV_SC_TEXT("manualurl", Kind.Game.szManualUrl),
    ZV_SC_TEXT("officialurl", Kind.Game.szOfficialUrl),
};
constexpr TZvRowField kGoodsBody[] = {
    ZV_SC_TEXT("generaltype", Kind.Goods.szGeneralType),
    ZV_SC_TEXT("eshopname", Kind.Goods.szEShopName),
    ZV_SC_TEXT("eshopurl", Kind.Goods.szEShopUrl),
    ZV_SC_TEXT("service", Kind.Goods.szService),
    Int("likecount", ZV_SC_AT(Kind.Goods.nLikeCount), 0),
    ZV_SC_TEXT("commenturl", Kind.Goods.szCommentUrl),
    ZV_SC_TEXT("share-username", Kind.Goods.szShareUserName),
    ZV_SC_TEXT("share-userurl", Kind.Goods.szShareUserUrl),
    ZV_SC_TEXT("share-photomd5", Kind.Goods.szSharePhotoMD5),
    ZV_SC_TEXT("share-photofname", Kind.Goods.szSharePhotoFileName),
    ZV_SC_TEXT("share-photourl", Kind.Goods.szSharePhotoUrl),
};

// The list rows' comment colour reads 0 when missing, unlike the chat rows'.
constexpr TZvRowField kListBkgd[] = {Int("comment-bkgdcolor", offsetof(ShareMsgRecord, clCommentBkgd), 0)};

// Built once on first use and shared by the list reader, the list writer and
// PrsnShortcutRowFields, so a change to the names here reaches all three.
const std::vector<TZvRowField>& RecastListFields() {
  static const auto f = PickFields(
      {kListBkgd, kRecastFields},
      {"comment-bkgdcolor", "recast-comment", "recast-name", "recast-remark", "recast-srvcls", "recast-zvid",
       "recast-photoid", "recast-type", "recast-srcdate", "recast-ptscid", "recast-provider", "recast-ptsc-url",
       "recast-headphoto-url", "recast-headphoto-urlmd5", "recast-ptsc-photoid"});
  return f;
}

// What tells one list from another: the common list operations and two ways to add a row. The
// contact form takes the contact's index as an extra first argument.
struct TZvShortcutList {
  TZvListOps ops;
  bool (*ownAdd)(int32_t, const char*, int32_t);
  bool (*linkAdd)(int32_t, int32_t, const char*, int32_t);
};
// Pastes K into both add names: RecommShortcut gives IActEnv_AddMyRecommShortcut and
// ILink_AddLinkRecommShortcut. A new list therefore needs both exports under that naming pattern.
#define ZV_SC_LIST(K) {ZV_PRSN_LIST_OPS(K), &IActEnv_AddMy##K, &ILink_AddLink##K}
const TZvShortcutList kRecommShortcuts = ZV_SC_LIST(RecommShortcut);
const TZvShortcutList kRecentShortcuts = ZV_SC_LIST(RecentVisitShortcut);
const TZvShortcutList kRecommVideos = ZV_SC_LIST(RecommScVideo);
const TZvShortcutList kRecentVideos = ZV_SC_LIST(RecentAddOrVisitScVideo);

// Null means the segment kind has no shortcut list here; the segment methods then do nothing.
const TZvShortcutList* ShortcutList(int32_t kind) {
  switch (kind) {
    case 18: return &kRecommVideos;
    case 23: return &kRecentVideos;
    case 50: return &kRecommShortcuts;
    case 51: return &kRecentShortcuts;
    default: return nullptr;
  }
}

using ReadBody = void (IZvPresenceCast::*)(XmlNode, ShareMsgRecord*);
using WriteBody = void (IZvPresenceCast::*)(XmlOut, const ShareMsgRecord*);
struct TZvKindBody {
  ReadBody read;
  WriteBody write;
};
// By shortcut kind: 0 application, 1 video, 2 game, 3 goods.
const TZvKindBody kKindBodies[] = {
    {&IZvPresenceCast::ReadAppBody, &IZvPresenceCast::WriteAppBody},
    {&IZvPresenceCast::ReadVideoBody, &IZvPresenceCast::WriteVideoBody},
    {&IZvPresenceCast::ReadGameBody, &IZvPresenceCast::WriteGameBody},
    {&IZvPresenceCast::ReadGoodsBody, &IZvPresenceCast::WriteGoodsBody},
};
// The position in kKindBodies is the kind. Kinds 0 to 3 give an entry; -1 or 4 gives null, and
// callers then skip the body but still handle the row's common fields.
const TZvKindBody* KindBody(int32_t kind) {
  return kind >= 0 && kind < static_cast<int32_t>(std::size(kKindBodies)) ? &kKindBodies[kind] : nullptr;
}

// The nickname a list reader's adds carry: the account's or the contact's.
std::string Nickname(int32_t index) {
  if (Own(index)) {
    auto master = std::make_unique<ActMasterRecord>();
    std::memset(master.get(), 0, sizeof(ActMasterRecord));
    IActEnv_GetActMaster(master.get());
    // Stops at the terminator or after 12 bytes, whichever comes first, so a name that fills its
    // field without a terminator is not read past that length. A record left zeroed gives an empty
    // name.
    return std::string(master->Nickname, strnlen(master->Nickname, 12));
  }
  auto chunk = std::make_unique<LinkChunkRecord>();
  std::memset(chunk.get(), 0, sizeof(LinkChunkRecord));
  ILink_GetChunk(index, chunk.get());
  return std::string(chunk->Nickname, strnlen(chunk->Nickname, 12));
}

// The shortcut part of a chat row beside its title and text.
// A row without a kind keeps the insert's: none.
constexpr TZvRowField kChatKind[] = {Int("shortcut-type", ZV_SC_AT(nScKind), -1)};
// Takes shortcut-type with its default of -1 from kChatKind. The list tables take it from
// kShortcut with a default of 0, so a list row without the attribute counts as an application.
const std::vector<TZvRowField>& ChatShortcutBody() {
  static const auto f =
      PickFields({kChatKind, kShortcut}, {"index", "shortcut-type", "photourl-md5", "photourl", "type", "intro"});
  return f;
}
constexpr TZvRowField kChatTitle = ZV_SC_TEXT("title", szTitle);

}  // namespace

void IZvPresenceCast::ReadAppBody(XmlNode row, ShareMsgRecord* rec) { ReadFields(row, kAppBody, rec); }
void IZvPresenceCast::WriteAppBody(XmlOut row, const ShareMsgRecord* rec) { WriteFields(row, kAppBody, rec); }
void IZvPresenceCast::ReadVideoBody(XmlNode row, ShareMsgRecord* rec) { ReadFields(row, kVideoBody, rec); }
void IZvPresenceCast::WriteVideoBody(XmlOut row, const ShareMsgRecord* rec) { WriteFields(row, kVideoBody, rec); }
void IZvPresenceCast::ReadGameBody(XmlNode row, ShareMsgRecord* rec) { ReadFields(row, kGameBody, rec); }
void IZvPresenceCast::WriteGameBody(XmlOut row, const ShareMsgRecord* rec) { WriteFields(row, kGameBody, rec); }
void IZvPresenceCast::ReadGoodsBody(XmlNode row, ShareMsgRecord* rec) { ReadFields(row, kGoodsBody, rec); }
void IZvPresenceCast::WriteGoodsBody(XmlOut row, const ShareMsgRecord* rec) { WriteFields(row, kGoodsBody, rec); }

// The page mode is not among the fields read, so it is cleared by hand; otherwise the value
// already in the fetched record would stay.
void IZvPresenceCast::ReadRecastFields(XmlNode row, ShareMsgRecord* rec) {
  ReadFields(row, RecastListFields(), rec);
  rec->nCommentPageMode = 0;
}

void IZvPresenceCast::WriteRecastFields(XmlOut row, const ShareMsgRecord* rec) {
  WriteFields(row, RecastListFields(), rec);
}

namespace {

// A list row's parts in the order they are read: the head before the add,
// then the kind, its body, the pictures and the re-share fields.
const std::vector<TZvRowField>& ListHead() {
  // Index and date are arguments of the add call, so these fields must be read before the stored
  // record exists.
  static const auto f = PickFields({kShortcut}, {"index", "name", "date"});
  return f;
}
// Kept apart from the other fields because its value selects the body that is read next.
const std::vector<TZvRowField>& ListType() {
  static const auto f = PickFields({kShortcut}, {"shortcut-type"});
  return f;
}
const std::vector<TZvRowField>& ListPictures() {
  static const auto f = PickFields({kShortcut}, {"photourl-md5", "photourl", "type", "intro"});
  return f;
}
// Must keep the order of kKindBodies: both are indexed by kind, and PrsnShortcutRowFields relies
// on this one.
const std::span<const TZvRowField> kKindBodyFields[] = {kAppBody, kVideoBody, kGameBody, kGoodsBody};

// Each row goes through two records. The scratch record takes the head fields, the add creates the
// item from them, and the stored item is then fetched, completed from the XML and put back.
// Fetching first keeps whatever the add itself filled in.
void ReadShortcutRows(IZvPresenceCast& cast, const TZvShortcutList& l, int32_t index, XmlNode segment) {
  TZvList list{l.ops, index};
  // Set before the check for child nodes, so a segment without rows still updates the list's date.
  list.SetUpdDt(zv::PrsnReadTime(segment, "date", zv::kPrsnDefaultTime));
  if (!segment.HasChildNodes()) return;
  // Only a segment with rows needs the nickname: it copies a whole record.
  const std::string nick = Nickname(index);
  const std::vector<TZvRowField>& head = ListHead();
  const std::vector<TZvRowField>& type = ListType();
  const std::vector<TZvRowField>& pictures = ListPictures();
  auto scratch = std::make_unique<ShareMsgRecord>();
  auto rec = std::make_unique<ShareMsgRecord>();
  ForEachRow(segment, "msgrow", [&](XmlNode row) {
    // Cleared for each row, so a value from the previous row cannot carry over.
    std::memset(scratch.get(), 0, sizeof(ShareMsgRecord));
    ReadFields(row, head, scratch.get());
    const ShareMsgBodyShortcutDoc& s = scratch->Body.ShortcutDoc;
    bool added = Own(index) ? l.ownAdd(s.nScResIndex, nick.c_str(), scratch->tmMsgDtTm)
                            : l.linkAdd(index, s.nScResIndex, nick.c_str(), scratch->tmMsgDtTm);
    // Without a new item, going on would take the last existing item for the new one and overwrite
    // it.
    if (!added) return false;
    // Relies on the add appending: if the count is 4 afterwards, the new row is item 3.
    int32_t item = list.Count() - 1;
    std::memset(rec.get(), 0, sizeof(ShareMsgRecord));
    if (!list.Get(item, rec.get())) return true;
    rec->tmMsgDtTm = scratch->tmMsgDtTm;
    // The index written comes back, also where a contact's add drops it.
    rec->Body.ShortcutDoc.nScResIndex = s.nScResIndex;
    std::memcpy(rec->Body.ShortcutDoc.szTitle, s.szTitle, sizeof s.szTitle);
    // Must precede the body lookup. A shortcut-type of 1, for example, selects ReadVideoBody; a
    // kind outside 0 to 3 reads no body.
    ReadFields(row, type, rec.get());
    if (const TZvKindBody* body = KindBody(rec->Body.ShortcutDoc.nScKind)) (cast.*body->read)(row, rec.get());
    ReadFields(row, pictures, rec.get());
    cast.ReadRecastFields(row, rec.get());
    PutText(rec.get(), kShortcutText, VekorDecodeTextByBase64(RowText(row)));
    // The record is a local copy, so nothing read since the fetch reaches the list without this
    // call.
    list.Put(item, rec.get());
    return true;
  });
}

// Mirrors the reader's field order. The kind can be written together with the head here, because
// the fetched record already holds it.
void WriteShortcutRows(IZvPresenceCast& cast, const TZvShortcutList& l, int32_t index, XmlOut segment) {
  static const auto head = PickFields({kShortcut}, {"index", "name", "date", "shortcut-type"});
  static const auto pictures = PickFields({kShortcut}, {"photourl-md5", "photourl", "type", "intro"});
  TZvList list{l.ops, index};
  // Written before the count is checked, so an empty list still produces its date.
  segment.SetAttribute(kDateName, zv::PrsnTimeText(list.UpdDt()));
  int32_t count = list.Count();
  if (count <= 0) return;
  auto rec = std::make_unique<ShareMsgRecord>();
  for (int32_t item = 0; item < count; ++item) {
    std::memset(rec.get(), 0, sizeof(ShareMsgRecord));
    // Fetching before the child is added means an item that cannot be fetched leaves no empty row
    // behind.
    if (!list.Get(item, rec.get())) continue;
    XmlOut row = segment.AddChild("qelo:msgrow", zv::kQeloNamespace);
    // Ends the whole segment when a row cannot be created; rows already written stay.
    if (!row) return;
    WriteFields(row, head, rec.get());
    if (const TZvKindBody* body = KindBody(rec->Body.ShortcutDoc.nScKind)) (cast.*body->write)(row, rec.get());
    WriteFields(row, pictures, rec.get());
    cast.WriteRecastFields(row, rec.get());
    row.SetText(VekorEncodeTextByBase64(GetText(rec.get(), kShortcutText)));
  }
}

}  // namespace

// Gives the same result as ReadShortcutSegment with kind 50; the three methods after it match
// kinds 50 and 51 likewise.
void IZvPresenceCast::ReadRecommShortcutList(int32_t index, XmlNode segment) {
  ReadShortcutRows(*this, kRecommShortcuts, index, segment);
}
void IZvPresenceCast::ReadRecentVisitShortcutList(int32_t index, XmlNode segment) {
  ReadShortcutRows(*this, kRecentShortcuts, index, segment);
}
void IZvPresenceCast::WriteRecommShortcutList(int32_t index, XmlOut segment) {
  WriteShortcutRows(*this, kRecommShortcuts, index, segment);
}
void IZvPresenceCast::WriteRecentVisitShortcutList(int32_t index, XmlOut segment) {
  WriteShortcutRows(*this, kRecentShortcuts, index, segment);
}

// Kinds 27 and 28 go to the shared chat row reader with the shortcut body type; 18, 23, 50 and 51
// go to the list reader. Other kinds leave everything untouched.
void IZvPresenceCast::ReadShortcutSegment(int32_t index, XmlNode segment, int32_t kind) {
  if (kind == 27 || kind == 28) {
    ReadChatRows(index, segment, kind, kShareBodyShortcutDoc, ChatShortcutBody());
  } else if (const TZvShortcutList* l = ShortcutList(kind)) {
    ReadShortcutRows(*this, *l, index, segment);
  }
}

// Same split as the reader, but the chat writer is also handed the title and text fields, which
// ChatShortcutBody leaves out.
void IZvPresenceCast::WriteShortcutSegment(int32_t index, XmlOut segment, int32_t kind) {
  if (kind == 27 || kind == 28) {
    WriteChatRows(index, segment, kind, kShareBodyShortcutDoc, kChatTitle, ChatShortcutBody(), kShortcutText);
  } else if (const TZvShortcutList* l = ShortcutList(kind)) {
    WriteShortcutRows(*this, *l, index, segment);
  }
}

// The span points into a static vector, so it stays valid after the return.
std::span<const TZvRowField> zv::PrsnChatShortcutRowFields() {
  static const std::vector<TZvRowField> f = ChatRowFields(ChatShortcutBody());
  return f;
}

// Joins the parts in reading order into one table per kind. Kind 2, for example, has the head, the
// type, the three game fields, the pictures and the re-share fields. The row's URL text is not
// included.
std::span<const TZvRowField> zv::PrsnShortcutRowFields(int32_t scKind) {
  static const auto tables = [] {
    std::vector<std::vector<TZvRowField>> t;
    for (std::span<const TZvRowField> body : kKindBodyFields) {
      std::vector<TZvRowField> f;
      for (std::span<const TZvRowField> part :
           {std::span<const TZvRowField>(ListHead()), std::span<const TZvRowField>(ListType()), body,
            std::span<const TZvRowField>(ListPictures()), std::span<const TZvRowField>(RecastListFields())})
        f.insert(f.end(), part.begin(), part.end());
      t.push_back(std::move(f));
    }
    return t;
  }();
  // Kinds without a body get an empty span, although the list reader still reads the common fields
  // of such rows.
  if (scKind < 0 || scKind >= static_cast<int32_t>(tables.size())) return {};
  return tables[scKind];
}
