/*
 * Runs the list operations of all presence kinds from one constexpr table, so kinds differ by
 * their row rather than by separate code. A kind and an owner, the account or a contact, are first
 * resolved to a Place, and the item functions then work on the list found there. An add builds a
 * node with the row's constructor, writes the value into the body, stamps the sender and files the
 * node under the row's key. A null list yields false, -1 or a count of 0.
 */
#include "corehub/api/prsnkinds.h"

#include <array>
#include <iterator>
#include <new>
#include <string>

#include "common/nodehandles.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"

namespace zv::prsn {

namespace {

// Puts the row's words into their enum scopes; the variadic tail swallows the set columns. Id is
// built from the same row list, so an Id's number is also its index in kKinds.
#define ZV_PRSN_ROW(name, share, make, body, ownKey, linkKey, ownWord, linkWord, ownStamp, linkStamp, ...) \
  {share, Make::make, body, {Key::ownKey, Key::linkKey}, {Word::ownWord, Word::linkWord},               \
   {Stamp::ownStamp, Stamp::linkStamp}},
constexpr Kind kKinds[] = {ZV_PRSN_LIST_KINDS(ZV_PRSN_ROW)};
#undef ZV_PRSN_ROW

constexpr int32_t kMiniPageShare = 2;

// The triple of aPrsnLists whose nodes carry the share-message kind.
constexpr int TripleOf(int32_t share) {
  for (int i = 0; i < kPrsnListCount; ++i)
    if (kPrsnListKinds[i] == share) return i;
  return -1;
}
// Stops the build when a row's share kind has no triple, because PlaceIn uses the index unchecked.
// Mini pages are exempt, since PlaceIn branches off before it reads their entry.
#define ZV_PRSN_HAS_TRIPLE(name, share, ...) static_assert(share == kMiniPageShare || TripleOf(share) >= 0, #name);
ZV_PRSN_LIST_KINDS(ZV_PRSN_HAS_TRIPLE)
#undef ZV_PRSN_HAS_TRIPLE

// Each kind's triple, found once: every accessor call places its kind.
constexpr auto kTriples = [] {
  std::array<int8_t, std::size(kKinds)> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<int8_t>(TripleOf(kKinds[i].share));
  return t;
}();

// The environment and a contact's presence part keep the kinds under the same names.
template <typename H>
Place PlaceIn(H* h, Id id, int32_t page) {
  Place p;
  if (!h) return p;
  const Kind& k = KindOf(id);
  if (k.share == kMiniPageShare) {
    p.updDt = &h->tmMiniPageUpdDt;
    if (page >= 0 && page < kMiniPageCount) {
      p.list = h->pMiniPageList[page];
      p.dirty = &h->bDirtyMiniPage[page];
    }
    // A page outside the range still returns the update time, which all six pages share.
    return p;
  }
  TZvPrsnListTriple& t = h->aPrsnLists[kTriples[static_cast<size_t>(id)]];
  p.list = t.pList;
  p.dirty = &t.bDirty;
  p.updDt = &t.tmUpdDt;
  return p;
}

std::string Text(const char* t) { return t ? std::string(t) : std::string(); }

// A negative n becomes -n-1, so -5 gives "4" while 3 gives "3". Widening to 64 bits keeps the
// lowest int32_t from overflowing when it is negated.
std::string LookUpKey(int32_t number) {
  return std::to_string(number >= 0 ? number : -static_cast<int64_t>(number) - 1);
}

// When the user document or the contact is missing, the node keeps the sender fields its
// constructor gave it.
void StampSender(TZvShareMsgNode* node, Stamp stamp, TZvLinkRes* contact) {
  switch (stamp) {
    case Stamp::Account:
    case Stamp::AccountNick: {
      const TZvUserDoc* d = g_pZvActEnvConfig ? g_pZvActEnvConfig->pUserDoc : nullptr;
      if (!d) return;
      node->ui16SrvCls = d->ui16SrvCls;
      node->ui64ZVID = d->ui64ZVID;
      if (stamp == Stamp::AccountNick) node->strName = d->strNickname;
      return;
    }
    case Stamp::Given:
    case Stamp::Contact:
    case Stamp::ContactNick:
      if (!contact) return;
      node->ui16SrvCls = contact->ui16SrvCls;
      node->ui64ZVID = contact->ui64ZVID;
      if (stamp == Stamp::ContactNick) {
        node->strName = contact->strNickname;
        node->strName2 = contact->strRemark;
      }
      return;
  }
}

// Flag and First write the opening word of the body, the others write named fields of its text
// form. Flags are reduced to 0 or 1, so a value of 7 is stored as 1.
void PutValue(TZvShareMsgNode* node, Word word, const Added& a) {
  int32_t* first = reinterpret_cast<int32_t*>(node->Body.abRaw);
  ShareMsgBodyText& text = node->Body.Text;
  switch (word) {
    case Word::None:
      return;
    case Word::Flag:
      *first = a.value ? 1 : 0;
      return;
    case Word::FlagTime:
      *first = a.value ? 1 : 0;
      text.tmBkgdExpire = a.time;
      return;
    case Word::First:
      *first = a.value;
      return;
    case Word::Second:
      text.nItemNo = a.value;
      return;
    case Word::SecondPage:
      text.nItemNo = a.value;
      text.nPageNo = a.page;
      return;
  }
}

TZvShareMsgNode* MakeNode(const Kind& k, Family family, const Added& a, TZvLinkRes* contact) {
  TZvShareMsgNode* node = nullptr;
  if (k.make == Make::Full) {
    // The three texts always lie where a text body keeps them, whatever
    // union type the caller gives.
    node = new (std::nothrow) TZvShareMsgNode(kShareBodyText, Text(a.text[0]), Text(a.text[1]), Text(a.text[2]), a.time);
    // Set only after construction, which needed the text kind to place the strings.
    if (node) node->nBodyKind = k.body < 0 ? a.unionType : k.body;
  } else if (k.make == Make::Short) {
    node = new (std::nothrow) TZvShareMsgNode(k.body, Text(a.text[0]), k.share, a.time);
  }
  // Make::None also ends here, so an add to HeadPhoto returns -1.
  if (!node) return nullptr;
  node->nListKind = k.share;
  PutValue(node, k.word[family], a);
  // Short rows use stamps without a nickname, so the text passed to their constructor is not
  // overwritten.
  StampSender(node, k.stamp[family], contact);
  return node;
}

}  // namespace

const Kind& KindOf(Id id) { return kKinds[static_cast<int>(id)]; }

Place OwnPlace(Id id, int32_t page) { return PlaceIn(g_pZvActEnvConfig, id, page); }
Place LinkPlace(TZvLinkRes* contact, Id id, int32_t page) {
  return PlaceIn(contact ? &contact->Prsn() : nullptr, id, page);
}

TZvLinkRes* ContactAt(int32_t index) { return g_pZvLinkActRes ? g_pZvLinkActRes->Objects(index) : nullptr; }

void PrefetchContact(int32_t index) {
  TZvLinkRes* c = ContactAt(index);
  if (!c || !c->PrsnMade()) return;
  const char* p = reinterpret_cast<const char*>(&c->Prsn());
  // One request per 64 bytes from the start of the part covers its whole size.
  for (size_t at = 0; at < sizeof(TZvLinkPrsn); at += 64) __builtin_prefetch(p + at);
}

bool GetItem(const TZvShareMsgList* list, int32_t item, ShareMsgRecord* out) {
  const TZvShareMsgNode* node = list ? list->Objects(item) : nullptr;
  if (!node || !out) return false;
  ShareMsgNode2Record(node, out);
  return true;
}

bool SetItem(TZvShareMsgList* list, int32_t item, const ShareMsgRecord* in) {
  TZvShareMsgNode* node = list ? list->Objects(item) : nullptr;
  if (!node || !in) return false;
  ShareMsgRecord2Node(in, node);
  return true;
}

bool GetItemObject(TZvShareMsgList* list, int32_t item, int32_t* out) {
  TZvShareMsgNode* node = list ? list->Objects(item) : nullptr;
  if (!node || !out) return false;
  *out = static_cast<int32_t>(ShareMsgNodeHandle(node));
  return true;
}

int32_t ItemCount(const TZvShareMsgList* list) { return list ? list->Count() : 0; }

bool DeleteItem(TZvShareMsgList* list, int32_t item) { return list && list->Delete(item); }

bool DeleteItemIfOld(TZvShareMsgList* list, int32_t item, int32_t time) {
  const TZvShareMsgNode* node = list ? list->Objects(item) : nullptr;
  // An item of exactly the given time stays: with time 100, one stamped 99 goes and one stamped
  // 100 does not.
  if (!node || node->tmMsgDtTm >= time) return false;
  return list->Delete(item);
}

bool ItemHasUpdDt(const TZvShareMsgList* list, int32_t item, int32_t time) {
  const TZvShareMsgNode* node = list ? list->Objects(item) : nullptr;
  return node && node->tmMsgDtTm == time;
}

bool DeleteNumber(TZvShareMsgList* list, int32_t number) {
  if (!list) return false;
  list->Delete(list->IndexOf(LookUpKey(number)));
  return true;
}

bool DeleteNumberIfOld(TZvShareMsgList* list, int32_t number, int32_t time, bool repeat) {
  if (!list) return false;
  const std::string key = LookUpKey(number);
  // Each pass looks the key up again, because the delete before it has made the old index stale.
  // With repeat, the loop ends only through one of the two returns inside it.
  do {
    int i = list->IndexOf(key);
    if (i < 0) return true;
    if (list->Objects(i)->tmMsgDtTm >= time) return false;
    list->Delete(i);
  } while (repeat);
  return true;
}

int32_t Add(TZvShareMsgList* list, Id id, Family family, const Added& a, TZvLinkRes* contact, bool byTime) {
  if (!list) return -1;
  const Kind& k = KindOf(id);
  TZvShareMsgNode* node = MakeNode(k, family, a, contact);
  if (!node) return -1;
  // Time order overrides the row's key rule. With items at 10, 20 and 30, a new one at 20 goes in
  // at index 1 under the key "3", ahead of the equal one. If no item is as late, it goes to
  // AddObject instead.
  if (byTime) {
    const std::string key = std::to_string(list->Count());
    for (int i = 0; i < list->Count(); ++i)
      if (list->Objects(i)->tmMsgDtTm >= a.time) {
        list->Insert(i, key, node);
        return i;
      }
    return list->AddObject(key, node);
  }
  switch (k.key[family]) {
    case Key::Position:
      return list->AddObject(std::to_string(list->Count()), node);
    case Key::Time:
      return list->AddObject(std::to_string(a.time), node);
    case Key::Replacing:
      // The node already exists by now, so a failed allocation leaves the old item in place.
      list->Delete(list->IndexOf(LookUpKey(a.value)));
      [[fallthrough]];
    case Key::Number:
      return list->AddObject(std::to_string(a.value), node);
  }
  return -1;
}

}  // namespace zv::prsn
