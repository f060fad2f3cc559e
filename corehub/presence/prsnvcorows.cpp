// The seven presence kinds of the exchange, one row each.
#include <cstring>

#include "common/gbktext.h"
#include "common/sharemsg.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/msgnode_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/api/prsnchanges.h"
#include "corehub/api/prsnkinds.h"
#include "corehub/api/settingstools.h"
#include "corehub/presence/prsntexts.h"
#include "corehub/presence/prsnvcorow.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"

namespace zv::prsn {
namespace {

// Takes the place of a mini page's background colour that lies outside 0 to 0xFFFFFF.
constexpr int32_t kColor = 16645629;
// Applied in MakeRoom, so it bounds the recommended addresses and both shortcut lists;
// StoreMiniPage does not go through it.
constexpr int32_t kListCapacity = 30;

// Update times through the exports: the own kind's, a contact's copy's,
// and a contact's raised to a time, never lowered.
template <auto get>
int32_t OwnTime() {
  // Starts at 0, which counts as older than any real time if the getter writes nothing.
  int32_t t = 0;
  get(&t);
  return t;
}
// The export is a template argument, so each instance is a plain function whose address fits the
// table's pointer.
template <auto get>
int32_t LinkTime(int32_t c) {
  int32_t t = 0;
  get(c, &t);
  return t;
}
template <auto get, auto set>
void RaiseLinkTime(int32_t c, int32_t time) {
  // List items may arrive out of order, for example 2003 after 2058. Requests carry this time, so
  // lowering it would ask again for items the copy already has.
  if (LinkTime<get>(c) < time) set(c, time);
}

// ---- Note ----------------------------------------------------------------------

std::string OwnNote(bool fromHost) {
  char text[512] = {};
  IActEnv_GetMyNote(text);
  std::string t = zv::TrimText(text);
  // A request gets the note as the user wrote it, less outer blanks; the host's resend is
  // filtered. StoreNote filters on receipt in either case.
  return fromHost ? VekorFilterKeywords(t) : t;
}

// A note older than the copy would roll it back: kept out.
bool StoreNote(int32_t c, const std::string& text, int32_t time, const char*) {
  // Strictly older is refused, so a note of the same time is stored again. A contact without a
  // copy has time 0 and takes its first note.
  if (time < LinkTime<&ILink_GetLinkNoteUpdDt>(c)) return false;
  ILink_SetLinkNote(c, VekorFilterKeywords(text).c_str());
  ILink_SetLinkNoteUpdDt(c, time);
  return true;
}

// ---- Mini-space configuration ------------------------------------------------

std::string OwnCfg(bool) {
  // The flag for the host is ignored: requests and resends of the configuration carry the same
  // text.
  MiniSpaceCfgRecord cfg{};
  IActEnv_GetMyMiniSpaceCfg(&cfg);
  return EncodeCfgText(cfg);
}

bool StoreCfg(int32_t c, const std::string& text, int32_t time, const char*) {
  if (time < LinkTime<&ILink_GetLinkMiniSpaceCfgUpdDt>(c)) return false;
  // Decoding into a fresh record means that a field absent from the text does not keep the old
  // copy's value. As with the note, an equal time still replaces the copy.
  MiniSpaceCfgRecord cfg{};
  DecodeCfgText(text, cfg);
  ILink_SetLinkMiniSpaceCfg(c, &cfg);
  ILink_SetLinkMiniSpaceCfgUpdDt(c, time);
  return true;
}

// ---- User document ---------------------------------------------------------------

std::string OwnRanks(bool) {
  UserDocRecord doc{};
  IActEnv_GetMyUserDoc(&doc);
  return zv::TrimText(VekorEncodeRankText(doc));
}

bool StoreRanks(int32_t c, const std::string& text, int32_t time, const char*) {
  // Unlike the note and the configuration, an equal time is refused here: with a copy of 100 a
  // document of 100 changes nothing, and 101 is the first to be stored.
  if (LinkTime<&ILink_GetLinkUserDocUpdDt>(c) >= time) return false;
  UserDocRecord doc{};
  // Ranks missing from the text stay 0, so an empty text of a newer time wipes the copy's ranks.
  VekorDecodeRankText(text, doc);
  ILink_SetLinkUserDoc(c, &doc);
  ILink_SetLinkUserDocUpdDt(c, time);
  return true;
}

// ---- Own lists -------------------------------------------------------------------

const TZvShareMsgNode* OwnNode(Id id, const OwnItem& item) {
  // The list is looked up again on each call, and the index is the position noted by CollectItems,
  // so it holds only while the list has not changed in between. The node stays the list's own;
  // callers copy from it and do not free it.
  const TZvShareMsgList* list = OwnPlace(id, item.page).list;
  return list ? list->Objects(item.index) : nullptr;
}

// Appends without clearing, so OwnItems can gather several pages into one vector. A missing list
// adds nothing.
void CollectItems(Id id, int32_t page, std::vector<OwnItem>& out) {
  const TZvShareMsgList* list = OwnPlace(id, page).list;
  if (!list) return;
  // An empty slot is skipped but still counted: with slot 1 of three empty, the items get the
  // indexes 0 and 2, which is where OwnNode will find them.
  for (int i = 0; i < list->Count(); ++i)
    if (const TZvShareMsgNode* n = list->Objects(i)) out.push_back({n->tmMsgDtTm, page, i});
}

template <Id id>
void OwnItems(std::vector<OwnItem>& out) {
  // Mini pages lie on pages 0 to 5, each with its own list; the other kinds have one list, taken
  // as page 0.
  int32_t pages = id == Id::MiniPage ? 6 : 1;
  for (int32_t p = 0; p < pages; ++p) CollectItems(id, p, out);
}

template <Id id, std::string (*encode)(const ShareMsgRecord&)>
std::string ItemText(const OwnItem& item) {
  const TZvShareMsgNode* node = OwnNode(id, item);
  // An item that can no longer be found gives an empty text.
  if (!node) return {};
  ShareMsgRecord r;
  ShareMsgNode2Record(node, &r);
  return encode(r);
}

// ---- Mini pages ------------------------------------------------------------------

int32_t InRange(int32_t v, int32_t lo, int32_t hi, int32_t outside) { return v < lo || v > hi ? outside : v; }
// Picture indexes count from 1, so 0 and negative numbers both become -1, meaning none.
int32_t Index(int32_t v) { return v >= 1 ? v : -1; }

// Stores in two steps, since the add call takes just number, title, address, tag and time: the
// item is added, read back from the end of the page, completed with the remaining values and
// written through its node.
bool StoreMiniPage(int32_t c, const std::string& text, int32_t time, const char*) {
  ShareMsgRecord p;
  // The defaults must be in place before decoding, because the decoder overwrites only what the
  // text contains.
  PrepareMiniPage(p);
  DecodeMiniPageText(text, p);
  const ShareMsgBodyText& in = p.Body.Text;
  int32_t page = in.nPageNo;
  // Deleting comes before adding, so an older item of this number does not stay beside its
  // replacement. A false from either call ends the store, and the host is then not told.
  if (!ILink_DeleteLinkMiniPageIfOld(c, page, in.nItemNo, time)) return false;
  if (!ILink_AddLinkMiniPage(c, page, in.nItemNo, in.szTitle, in.szUrl, in.szTag, time)) return false;
  // Relies on the add call putting the item at the end of the page.
  int32_t last = ILink_GetLinkMiniPageCount(c, page) - 1;
  ShareMsgRecord a;
  int32_t node = 0;
  if (!ILink_GetLinkMiniPageByIndex(c, page, last, &a) || !ILink_GetLinkMiniPageObjectByIndex(c, page, last, &node))
    return false;
  ShareMsgBodyText& out = a.Body.Text;
  out.nPageMode = in.nPageMode;
  out.nAppType = in.nAppType;
  // A value out of bounds is replaced, not moved to the nearest bound: a font size of 30 becomes
  // 9, not 22, and a font index of 16 becomes 8.
  out.clBkgd = InRange(in.clBkgd, 0, 0xFFFFFF, kColor);
  out.nBkgdIndex = Index(in.nBkgdIndex);
  out.nFrgdIndex = Index(in.nFrgdIndex);
  out.nCloudIndex = Index(in.nCloudIndex);
  out.nFontIndex = InRange(in.nFontIndex, 0, 15, 8);
  out.nFontSize = InRange(in.nFontSize, 8, 22, 9);
  out.bBold = in.bBold;
  out.bItalic = in.bItalic;
  out.bUnderline = in.bUnderline;
  out.clFont = InRange(in.clFont, 0, 0xFFFFFF, 0);
  a.nPrsnType = p.nPrsnType;
  a.nPrsnSubType = p.nPrsnSubType;
  // Both sides are fixed arrays of the same record type, so copying the full size stays within
  // each of them.
  std::memcpy(out.szTitle2, in.szTitle2, sizeof(out.szTitle2));
  std::memcpy(out.szTitle3, in.szTitle3, sizeof(out.szTitle3));
  out.tmBkgdExpire = in.tmBkgdExpire;
  out.tmFrgdExpire = in.tmFrgdExpire;
  IMsgNode_SetShareMsg(&node, &a);
  // The mark belongs to one page, while the update time below is shared by all pages of the
  // contact.
  ILink_SetLinkDirtyMiniPage(c, page, 1);
  RaiseLinkTime<&ILink_GetLinkMiniPageUpdDt, &ILink_SetLinkMiniPageUpdDt>(c, time);
  return true;
}

// ---- Recommended addresses and shortcuts -----------------------------------------

// A contact's list of one kind through its exports.
struct LinkList {
  // Holding the exports as pointers lets MakeRoom apply the same rules to three lists that have
  // separate functions.
  int32_t (*count)(int32_t c);
  bool (*get)(int32_t c, int32_t i, ShareMsgRecord* out);
  bool (*set)(int32_t c, int32_t i, const ShareMsgRecord* in);
  bool (*deleteIfOld)(int32_t c, int32_t i, int32_t time);
  bool (*hasTime)(int32_t c, int32_t i, int32_t time);
};

constexpr LinkList kUrls{&ILink_GetLinkRecommUrlCount, &ILink_GetLinkRecommUrlByIndex, &ILink_SetLinkRecommUrlByIndex,
                         &ILink_DeleteLinkRecommUrlIfOld, &ILink_IfLinkRecommUrlEqualUpdDt};
constexpr LinkList kRecommShortcuts{&ILink_GetLinkRecommShortcutCount, &ILink_GetLinkRecommShortcutByIndex,
                                    &ILink_SetLinkRecommShortcutByIndex, &ILink_DeleteLinkRecommShortcutIfOld,
                                    &ILink_IfLinkRecommShortcutEqualUpdDt};
constexpr LinkList kRecentShortcuts{&ILink_GetLinkRecentVisitShortcutCount, &ILink_GetLinkRecentVisitShortcutByIndex,
                                    &ILink_SetLinkRecentVisitShortcutByIndex, &ILink_DeleteLinkRecentVisitShortcutIfOld,
                                    &ILink_IfLinkRecentVisitShortcutEqualUpdDt};

// The list rules: no second item of the same time, and at most 30 items,
// the first older one giving way. False when the item cannot go in.
bool MakeRoom(const LinkList& l, int32_t c, int32_t time) {
  int32_t n = l.count(c);
  // The whole list is searched for the same time before anything is deleted, so a repeated item
  // never costs an old one its place.
  for (int32_t i = 0; i < n; ++i)
    if (l.hasTime(c, i, time)) return false;
  while (n >= kListCapacity) {
    bool deleted = false;
    // Deletes the first older item in list order, which need not be the oldest: with 3000 standing
    // before 1000, a newcomer of 4000 removes 3000.
    for (int32_t i = 0; i < n && !deleted; ++i) deleted = l.deleteIfOld(c, i, time);
    // A full list without an older item refuses the newcomer; this return also ends the loop,
    // which would otherwise find nothing to delete for ever.
    if (!deleted) return false;
    n = l.count(c);
  }
  return true;
}

// The head fields a received list item keeps from its text.
void CopyKeptHead(const ShareMsgRecord& from, ShareMsgRecord& to) {
  // The item's time is not among the copied fields, so the one given when it was added stays.
  std::memcpy(to.abMsgID, from.abMsgID, sizeof(to.abMsgID));
  std::memcpy(to.abPtScID, from.abPtScID, sizeof(to.abPtScID));
  std::memcpy(to.szProvider, from.szProvider, sizeof(to.szProvider));
  std::memcpy(to.szRecastComment, from.szRecastComment, sizeof(to.szRecastComment));
  std::memcpy(to.szHeadPhotoUrlMD5, from.szHeadPhotoUrlMD5, sizeof(to.szHeadPhotoUrlMD5));
  to.ui16PtScPhotoID = from.ui16PtScPhotoID;
  to.ui16RecastSrvCls = from.ui16RecastSrvCls;
  to.ui64RecastZVID = from.ui64RecastZVID;
  to.ui16RecastPhotoID = from.ui16RecastPhotoID;
  to.nRecastType = from.nRecastType;
  std::memcpy(to.szRecastName, from.szRecastName, sizeof(to.szRecastName));
  to.tmRecastSrcDate = from.tmRecastSrcDate;
}

bool StoreRecommUrl(int32_t c, const std::string& text, int32_t time, const char*) {
  ShareMsgRecord p{};
  DecodeRecommUrlText(text, p);
  // Room is made before the add, so the list does not pass its capacity; on false the list has not
  // gained an item.
  if (!MakeRoom(kUrls, c, time)) return false;
  const ShareMsgBodyText& in = p.Body.Text;
  if (!ILink_AddLinkRecommUrl(c, 0, in.szTitle, in.szUrl, in.szTag, time)) return false;
  int32_t last = kUrls.count(c) - 1;
  ShareMsgRecord a;
  if (!kUrls.get(c, last, &a)) return false;
  // The item is read back, completed and written back whole, so what the add call filled in beyond
  // these fields is kept.
  CopyKeptHead(p, a);
  ShareMsgBodyText& out = a.Body.Text;
  // Title, address and tag went in with the add call; only the page's looks are left to copy.
  out.nPageMode = in.nPageMode;
  out.clBkgd = in.clBkgd;
  out.nBkgdIndex = in.nBkgdIndex;
  out.nFrgdIndex = in.nFrgdIndex;
  out.nCloudIndex = in.nCloudIndex;
  kUrls.set(c, last, &a);
  ILink_SetLinkDirtyRecommUrl(c, 1);
  RaiseLinkTime<&ILink_GetLinkRecommUrlUpdDt, &ILink_SetLinkRecommUrlUpdDt>(c, time);
  return true;
}

template <Id id>
bool StoreShortcut(int32_t c, const std::string& text, int32_t time, const char* linkName) {
  // Both shortcut kinds run the same steps. The template argument picks the list here, the add
  // call below, and the mark and update time at the end.
  const LinkList& l = id == Id::RecommShortcut ? kRecommShortcuts : kRecentShortcuts;
  LinkChunkRecord chunk{};
  ILink_GetChunk(c, &chunk);
  // Reads at most 12 bytes, so a nickname that fills them needs no terminator inside:
  // "abcdefghijkl" is taken whole.
  std::string nick(chunk.Nickname, strnlen(chunk.Nickname, 12));
  ShareMsgRecord p{};
  // The one store that uses the class name: it hands it to the decoder.
  DecodeShortcutText(text, p, linkName);
  if (!MakeRoom(l, c, time)) return false;
  int32_t index = p.Body.ShortcutDoc.nScResIndex;
  bool added = id == Id::RecommShortcut ? ILink_AddLinkRecommShortcut(c, index, nick.c_str(), time)
                                        : ILink_AddLinkRecentVisitShortcut(c, index, nick.c_str(), time);
  if (!added) return false;
  int32_t last = l.count(c) - 1;
  ShareMsgRecord a;
  if (!l.get(c, last, &a)) return false;
  CopyKeptHead(p, a);
  // The decoded body replaces the added one entirely, unlike the addresses, where single fields
  // are copied. The head still comes from the add call except for the fields kept above.
  a.Body = p.Body;
  l.set(c, last, &a);
  // Mark and update time are separate for each kind, so an item of one shortcut list leaves the
  // state of the other untouched.
  if (id == Id::RecommShortcut) {
    ILink_SetLinkDirtyRecommShortcut(c, 1);
    RaiseLinkTime<&ILink_GetLinkRecommShortcutUpdDt, &ILink_SetLinkRecommShortcutUpdDt>(c, time);
  } else {
    ILink_SetLinkDirtyRecentVisitShortcut(c, 1);
    RaiseLinkTime<&ILink_GetLinkRecentVisitShortcutUpdDt, &ILink_SetLinkRecentVisitShortcutUpdDt>(c, time);
  }
  return true;
}

}  // namespace

//  kind class own name / contact name; limited, logTooLong, posts, savesLinkList, answers,
//  own update time, own text, own items, item text, copy time, store
const Row kPrsnRows[7] = {
    {1, 20, "CVcoMyNotePresence", "CVcoLinkNotePresence", false, false, true, false, nullptr,
     &OwnTime<&IActEnv_GetMyNoteUpdDt>, &OwnNote, nullptr, nullptr, &LinkTime<&ILink_GetLinkNoteUpdDt>, &StoreNote},
    {2, 24, "CVcoMyMiniPagePresence", "CVcoLinkMiniPagePresence", false, false, true, false, nullptr,
     &OwnTime<&IActEnv_GetMyMiniPageUpdDt>, nullptr, &OwnItems<Id::MiniPage>,
     &ItemText<Id::MiniPage, &EncodeMiniPageText>, &LinkTime<&ILink_GetLinkMiniPageUpdDt>, &StoreMiniPage},
    {3, 22, "CVcoMyMiniSpaceConfig", "CVcoLinkMiniSpaceConfig", true, false, true, false, nullptr,
     &OwnTime<&IActEnv_GetMyMiniSpaceCfgUpdDt>, &OwnCfg, nullptr, nullptr, &LinkTime<&ILink_GetLinkMiniSpaceCfgUpdDt>,
     &StoreCfg},
    {4, 26, "CVcoMyUserDocPresence", "CVcoLinkUserDocPresence", false, false, false, true, nullptr,
     &OwnTime<&IActEnv_GetMyUserDocUpdDt>, &OwnRanks, nullptr, nullptr, &LinkTime<&ILink_GetLinkUserDocUpdDt>,
     &StoreRanks},
    {9, 34, "CVcoMyRecommUrlPresence", "CVcoLinkRecommUrlPresence", true, true, true, false, nullptr,
     &OwnTime<&IActEnv_GetMyRecommUrlUpdDt>, nullptr, &OwnItems<Id::RecommUrl>,
     &ItemText<Id::RecommUrl, &EncodeRecommUrlText>, &LinkTime<&ILink_GetLinkRecommUrlUpdDt>, &StoreRecommUrl},
    {50, 42, "CVcoMyRecommShortcutPresence", "CVcoLinkRecommShortcutPresence", true, true, true, false, nullptr,
     &OwnTime<&IActEnv_GetMyRecommShortcutUpdDt>, nullptr, &OwnItems<Id::RecommShortcut>,
     &ItemText<Id::RecommShortcut, &EncodeShortcutText>, &LinkTime<&ILink_GetLinkRecommShortcutUpdDt>,
     &StoreShortcut<Id::RecommShortcut>},
    {51, 48, "CVcoMyRecentVisitShortcutPresence", "CVcoLinkRecentVisitShortcutPresence", true, true, true, false,
     &zv::RecentShortcutsShared, &OwnTime<&IActEnv_GetMyRecentVisitShortcutUpdDt>, nullptr,
     &OwnItems<Id::RecentVisitShortcut>, &ItemText<Id::RecentVisitShortcut, &EncodeShortcutText>,
     &LinkTime<&ILink_GetLinkRecentVisitShortcutUpdDt>, &StoreShortcut<Id::RecentVisitShortcut>},
};

}  // namespace zv::prsn
