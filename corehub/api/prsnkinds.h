// The presence list kinds of the own account and of every contact, one row
// each, and the engine that runs every list member over a kind's row. The
// exports (prsn_exports.h) are thin shims over the engine.
#pragma once

#include <cstdint>
#include <string>

#include "common/sharemsg.h"

class TZvLinkRes;

// One row per list kind:
//   name   the name part of the kind's exports
//   sh     share-message kind of an added node; the other kinds also find
//          their (dirty flag, list, update time) triple of aPrsnLists by it,
//          the mini pages (2) use the six page lists
//   make   constructor of an added node: Full (three texts), Short (the
//          caller's one text as sender nickname), None (nothing is added)
//   body   union type of an added node; -1: the caller gives it
//   key    key rule of an added item, own then contact: Position (the count
//          before the add), Time (the item's update time), Number (the
//          add's number), Replacing (the number; an item found under it, or
//          under -n-1 for a negative n, is replaced)
//   word   where the add's value goes in the body, own then contact: None,
//          Flag (0 or 1 in the first word), First, Second, FlagTime (Flag
//          and the update time again at record offset 3876), SecondPage
//          (Second and the page number at 3868)
//   stamp  sender written into an added node, own then contact: Account,
//          AccountNick (and its nickname), Given (the contact the caller
//          names), Contact, ContactNick (and its nickname and remark)
//   set    members and result shapes, own then contact (prsn_exports.h)
//
//  name                     sh  make   body key                  word                  stamp                     set
#define ZV_PRSN_LIST_KINDS(X) \
  X(MiniPage,                2,  Full,  0,   Time,     Number,    Second,   SecondPage, AccountNick, ContactNick, Paged, Paged) \
  X(Wall,                    8,  Full,  0,   Number,   Replacing, Second,   Second,     AccountNick, ContactNick, Wall,  Wall) \
  X(RecommUrl,               9,  Full,  0,   Position, Position,  FlagTime, Flag,       AccountNick, ContactNick, Texts, Texts) \
  X(HeadPhoto,               10, None,  0,   Position, Replacing, None,     None,       Account,     Contact,     Dead,  Dead) \
  X(OwnPortal,               13, Short, 4,   Position, Position,  First,    First,      Account,     Contact,     Short, Short) \
  X(RecommPortal,            16, Short, 4,   Position, Position,  None,     None,       Account,     Contact,     Short, Short) \
  X(RecommShortcut,          50, Short, 5,   Position, Position,  Second,   None,       Account,     Contact,     Short, Short) \
  X(RecommScVideo,           18, Short, 5,   Position, Position,  Second,   None,       Account,     Contact,     Short, Short) \
  X(RecentAddPortal,         21, Short, 4,   Position, Position,  None,     None,       Account,     Contact,     Short, Short) \
  X(RecentVisitShortcut,     51, Short, 5,   Position, Position,  Second,   None,       Account,     Contact,     Short, Short) \
  X(RecentAddOrVisitScVideo, 23, Short, 5,   Position, Position,  Second,   None,       Account,     Contact,     Short, Short) \
  X(OpenLink,                24, Short, 0,   Position, Position,  None,     None,       Account,     Contact,     Short, Short) \
  X(OpenLinkPrsnCast,        25, Short, 0,   Position, Position,  None,     None,       Account,     Contact,     Short, Short) \
  X(OpenLinkPortal,          26, Short, 4,   Position, Position,  None,     None,       Account,     Contact,     Short, Short) \
  X(ChatRecvUrl,             27, Full,  -1,  Position, Position,  None,     None,       Given,       ContactNick, Chat,  ChatRecv) \
  X(ChatSendUrl,             28, Full,  -1,  Position, Position,  None,     None,       AccountNick, ContactNick, Chat,  ChatSend)

namespace zv::prsn {

enum class Make { None, Full, Short };
enum class Key { Position, Time, Number, Replacing };
enum class Word { None, Flag, First, Second, FlagTime, SecondPage };
enum class Stamp { Account, AccountNick, Given, Contact, ContactNick };

#define ZV_PRSN_ID(name, ...) name,
enum class Id { ZV_PRSN_LIST_KINDS(ZV_PRSN_ID) };
#undef ZV_PRSN_ID

// Own: the account environment; Link: one contact.
enum Family { kOwn = 0, kLink = 1 };

struct Kind {
  int32_t share;
  Make make;
  int32_t body;
  Key key[2];
  Word word[2];
  Stamp stamp[2];
};

const Kind& KindOf(Id id);

// Where a kind's items lie for the account or one contact; list, dirty and
// updDt are null where there is none (a page outside 0..5 has no list and
// no flag, but the one update time of all pages).
struct Place {
  TZvShareMsgList* list = nullptr;
  int32_t* dirty = nullptr;
  int32_t* updDt = nullptr;
};
Place OwnPlace(Id id, int32_t page = 0);
Place LinkPlace(TZvLinkRes* contact, Id id, int32_t page = 0);

// The contact at an index of the contact list; null for a bad index.
TZvLinkRes* ContactAt(int32_t index);
// Asks the cache for the presence part of the contact at index ahead of a
// walk over every contact's lists, where each part is cold. A bad index or
// a part not made yet asks nothing.
void PrefetchContact(int32_t index);

// The members over one list; a null list is a bad place.
bool GetItem(const TZvShareMsgList* list, int32_t item, ShareMsgRecord* out);
bool SetItem(TZvShareMsgList* list, int32_t item, const ShareMsgRecord* in);
// Writes the node's 32-bit handle.
bool GetItemObject(TZvShareMsgList* list, int32_t item, int32_t* out);
int32_t ItemCount(const TZvShareMsgList* list);
// False when there is no such item.
bool DeleteItem(TZvShareMsgList* list, int32_t item);
// Deletes the item when its update time is earlier than time.
bool DeleteItemIfOld(TZvShareMsgList* list, int32_t item, int32_t time);
bool ItemHasUpdDt(const TZvShareMsgList* list, int32_t item, int32_t time);

// Items keyed by number: the look-up key is n, or -n-1 for a negative n.
// Delete is true whether or not an item was there (false for a null list).
bool DeleteNumber(TZvShareMsgList* list, int32_t number);
// Deletes the item under the number when it is older than time, and with
// repeat every further one up to the first that is not older: true when
// none is left under the number, false when a not older one stays or the
// list is null.
bool DeleteNumberIfOld(TZvShareMsgList* list, int32_t number, int32_t time, bool repeat);

// What an add or insert is given.
struct Added {
  int32_t unionType = 0;  // for the kinds whose body is -1
  int32_t value = 0;      // flag, value, slot or item number
  int32_t page = 0;
  const char* text[3] = {};  // Short uses the first as the sender nickname
  int32_t time = 0;
};

// Makes the node of an add of the kind for the family and files it under
// the kind's key rule (or, byTime, before the first item not older than
// it, under the count). For the Given stamp, contact names the sender.
// Returns the new item's index, or -1 when no node could be made.
int32_t Add(TZvShareMsgList* list, Id id, Family family, const Added& added, TZvLinkRes* contact, bool byTime);

}  // namespace zv::prsn
