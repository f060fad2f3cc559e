// Portal segments: the own, recommended, recently added and open-link
// portals (13, 16, 21, 26) and the portal part of the chat lists (27, 28).
// Reader and writer share one row form per kind: what the writer writes
// (the portal name and index, for kind 16 the re-share attributes) the
// reader takes back.
#include <cstddef>
#include <cstring>
#include <memory>

#include "common/sharemsg.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/presence/prsncast.h"
#include "corehub/presence/prsnrows.h"
#include "corehub/runtime/codecs.h"

using plat::XmlNode;
using plat::XmlOut;
using namespace zv::rows;

namespace {

#define ZV_PT_AT(m) static_cast<uint16_t>(offsetof(ShareMsgRecord, Body.PortalDoc.m))
#define ZV_PT_TEXT(name, m, ...) \
  Text(name, ZV_PT_AT(m), sizeof(static_cast<ShareMsgRecord*>(nullptr)->Body.PortalDoc.m) __VA_OPT__(,) __VA_ARGS__)

constexpr TZvRowField kPortal[] = {
    Int("index", ZV_PT_AT(nPortalResIndex), -1),
    ZV_PT_TEXT("name", szName),
    Date("date", offsetof(ShareMsgRecord, tmMsgDtTm), zv::kPrsnDefaultTime),
    Int("portal-type", ZV_PT_AT(nPortalType), -1),
    ZV_PT_TEXT("desc", szDesc),
    ZV_PT_TEXT("photourl-md5", szPhotoUrlMD5, F::Plain),
    ZV_PT_TEXT("photourl", szPhotoUrl),
    Bounded("interval", ZV_PT_AT(nInterval), 20, 10, kMaxInt),
};
constexpr TZvRowField kPortalText = ZV_PT_TEXT("", szUrl);

struct TZvPortalList {
  int32_t nKind;
  TZvListOps ops;
  bool (*ownAdd)(int32_t, const char*, int32_t);
  bool (*linkAdd)(int32_t, int32_t, const char*, int32_t);
};

#define ZV_PT_LIST(kind, K) {kind, ZV_PRSN_LIST_OPS(K), &IActEnv_AddMy##K, &ILink_AddLink##K}
const TZvPortalList kPortalLists[] = {
    ZV_PT_LIST(13, OwnPortal),
    ZV_PT_LIST(16, RecommPortal),
    ZV_PT_LIST(21, RecentAddPortal),
    ZV_PT_LIST(26, OpenLinkPortal),
};

const TZvPortalList* PortalList(int32_t kind) {
  for (const TZvPortalList& l : kPortalLists)
    if (l.nKind == kind) return &l;
  return nullptr;
}

// The portal row, then for the recommended portals the re-share
// attributes.
const std::vector<TZvRowField>& PortalFields(int32_t kind) {
  static const auto plain = PickFields({kPortal}, {"index", "name", "date", "portal-type", "desc", "photourl-md5",
                                                   "photourl", "interval"});
  static const auto recast = PickFields(
      {kPortal, kRecastFields},
      {"index", "name", "date", "portal-type", "desc", "photourl-md5", "photourl", "interval", "recast-comment",
       "comment-pagemode", "comment-bkgdcolor", "comment-bkgdindex", "comment-frgdindex", "comment-cloudindex",
       "recast-provider", "recast-ptsc-url", "recast-headphoto-url", "recast-headphoto-urlmd5",
       "recast-ptsc-photoid"});
  return kind == 16 ? recast : plain;
}

// The portal part of a chat row beside its title (the portal name) and text.
const std::vector<TZvRowField>& ChatPortalBody() {
  static const auto f = PickFields({kPortal}, {"index", "portal-type", "desc", "photourl-md5", "photourl", "interval"});
  return f;
}
constexpr TZvRowField kChatTitle = ZV_PT_TEXT("title", szName);

void ReadPortalRows(const TZvPortalList& l, int32_t index, XmlNode segment, int32_t kind) {
  TZvList list{l.ops, index};
  list.SetUpdDt(zv::PrsnReadTime(segment, "date", zv::kPrsnDefaultTime));
  if (!segment.HasChildNodes()) return;
  static const auto head = PickFields({kPortal}, {"index", "name", "date"});
  // Everything the writer wrote, the portal name and index included (the
  // add keeps the name as the sender's and the index for own portals only).
  const std::vector<TZvRowField>& amend = PortalFields(kind);
  auto scratch = std::make_unique<ShareMsgRecord>();
  auto rec = std::make_unique<ShareMsgRecord>();
  ForEachRow(segment, "msgrow", [&](XmlNode row) {
    std::memset(scratch.get(), 0, sizeof(ShareMsgRecord));
    ReadFields(row, head, scratch.get());
    const ShareMsgBodyPortalDoc& p = scratch->Body.PortalDoc;
    bool added = Own(index) ? l.ownAdd(p.nPortalResIndex, p.szName, scratch->tmMsgDtTm)
                            : l.linkAdd(index, p.nPortalResIndex, p.szName, scratch->tmMsgDtTm);
    if (!added) return false;
    int32_t item = list.Count() - 1;
    std::memset(rec.get(), 0, sizeof(ShareMsgRecord));
    if (!list.Get(item, rec.get())) return true;
    ReadFields(row, amend, rec.get());
    PutText(rec.get(), kPortalText, VekorDecodeTextByBase64(RowText(row)));
    list.Put(item, rec.get());
    return true;
  });
}

}  // namespace

std::span<const TZvRowField> zv::PrsnPortalRowFields(int32_t kind) { return PortalFields(kind); }

std::span<const TZvRowField> zv::PrsnChatPortalRowFields() {
  static const std::vector<TZvRowField> f = ChatRowFields(ChatPortalBody());
  return f;
}

void IZvPresenceCast::ReadPortalSegment(int32_t index, XmlNode segment, int32_t kind) {
  if (kind == 27 || kind == 28) {
    ReadChatRows(index, segment, kind, kShareBodyPortalDoc, ChatPortalBody());
    return;
  }
  // 11, 12, 14, 15, 19 and 20 have no list.
  const TZvPortalList* l = PortalList(kind);
  if (l) ReadPortalRows(*l, index, segment, kind);
}

void IZvPresenceCast::WritePortalSegment(int32_t index, XmlOut segment, int32_t kind) {
  if (kind == 27 || kind == 28) {
    WriteChatRows(index, segment, kind, kShareBodyPortalDoc, kChatTitle, ChatPortalBody(), kPortalText);
    return;
  }
  const TZvPortalList* l = PortalList(kind);
  if (!l) return;
  TZvList list{l->ops, index};
  segment.SetAttribute(kDateName, zv::PrsnTimeText(list.UpdDt()));
  WriteListRows(list, segment, "msgrow", PortalFields(kind), kPortalText);
}
