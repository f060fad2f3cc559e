// The own-presence exports of the IActEnv_ family and the contact-presence
// exports of the ILink_ family, generated from the kind table
// (prsnkinds.h). Each member set below lists, for a kind K, its exports as
// E(result, name, parameters, body); ZV_PRSN_EXPORTS runs every set of
// every kind with the emitter that ZV_PRSN_EMIT names: declarations here,
// definitions in prsn_exports.cpp, the names in the tests. The bodies call
// the engine through the helpers of prsn_exports.cpp.
//
// Flags are one byte (0 false, 1 true) both ways; an object-by-index
// member writes the node's 32-bit handle (common/nodehandles.h). Contact
// members take the contact index first, except the chat-address adds and
// inserts, which take the union type first and the contact second.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/records.h"
#include "common/sharemsg.h"
#include "corehub/api/prsnkinds.h"

// ---- Own members -----------------------------------------------------------

#define ZV_OWN_FLAGS(E, K, dirty, updDt)                                                                              \
  E(void, IActEnv_GetMyDirty##K, (uint8_t * out), (GetFlag(dirty, out);))                                             \
  E(void, IActEnv_SetMyDirty##K, (uint8_t flag), (SetFlag(dirty, flag);))                                             \
  E(void, IActEnv_GetMy##K##UpdDt, (int32_t * out), (GetValue(updDt, out);))                                          \
  E(void, IActEnv_SetMy##K##UpdDt, (int32_t time), (SetValue(updDt, time);))

// The two expressions are pasted into the bodies as text, so OwnPlace(Id::K) runs again at every
// call of an export and no reference to the place is held between calls. The member names after
// the dot are part of the argument, so they do not clash with the parameters dirty and updDt of
// ZV_OWN_FLAGS. K passes through several macro layers before it is pasted into a name, so a kind
// name that is also a defined macro would be expanded first and give wrong export names.
#define ZV_OWN_LIST_FLAGS(E, K) ZV_OWN_FLAGS(E, K, OwnPlace(Id::K).dirty, OwnPlace(Id::K).updDt)

// Parameter lists and bodies come wrapped in parentheses because the preprocessor would otherwise
// split them at their commas and hand E too many arguments. The item index goes to the helpers as
// the caller gave it; nothing at this level tests its range. The delete returns nothing, so a
// caller cannot tell from it whether the item was there, while the paged contact delete does pass
// on the result of DeleteItem.
#define ZV_OWN_ITEMS(E, K)                                                                                            \
  E(bool, IActEnv_GetMy##K##ByIndex, (int32_t item, ShareMsgRecord * out),                                            \
    (return GetItem(OwnPlace(Id::K).list, item, out);))                                                               \
  E(bool, IActEnv_SetMy##K##ByIndex, (int32_t item, const ShareMsgRecord* in),                                        \
    (return SetItem(OwnPlace(Id::K).list, item, in);))                                                                \
  E(bool, IActEnv_GetMy##K##ObjectByIndex, (int32_t item, int32_t * out),                                             \
    (return GetItemObject(OwnPlace(Id::K).list, item, out);))                                                         \
  E(int32_t, IActEnv_GetMy##K##Count, (), (return ItemCount(OwnPlace(Id::K).list);))                                  \
  E(void, IActEnv_DeleteMy##K, (int32_t item), (DeleteItem(OwnPlace(Id::K).list, item);))

// T is the type of the one number the caller gives: uint8_t for the Texts set, int32_t for the
// wall. Either way it lands in the second slot of the braced record, with 0 in the slots that the
// chat adds use for the union type and the paged adds for the page. For example, a call with (1,
// "a", "b", "c", 500) builds {0, 1, 0, {"a", "b", "c"}, 500}. With uint8_t a caller's 256 is cut
// to 0 before it gets here.
#define ZV_OWN_ADD_TEXTS(E, K, T)                                                                                     \
  E(bool, IActEnv_AddMy##K, (T value, const char* first, const char* second, const char* third, int32_t time),        \
    (return OwnAdd(Id::K, {0, value, 0, {first, second, third}, time});))

// Chosen when the ownSet column of a kind reads Texts, because ZV_PRSN_OWN_ROW pastes that word
// onto ZV_OWN_. Renaming this macro therefore means changing the kind table as well. A kind of
// this set gets ten exports: four for flag and time, five for items, and the add.
#define ZV_OWN_Texts(E, K) ZV_OWN_LIST_FLAGS(E, K) ZV_OWN_ITEMS(E, K) ZV_OWN_ADD_TEXTS(E, K, uint8_t)

// Differs from the Texts set in its add alone: the number is a full int32_t instead of one byte,
// and there is a single text. The inner braces hold just {name}, so the second and third texts are
// left to the default of the initialiser rather than passed by the caller. The record slots stay
// the same: (7, "a", 500) becomes {0, 7, 0, {"a"}, 500}.
#define ZV_OWN_Short(E, K)                                                                                            \
  ZV_OWN_LIST_FLAGS(E, K)                                                                                             \
  ZV_OWN_ITEMS(E, K)                                                                                                  \
  E(bool, IActEnv_AddMy##K, (int32_t value, const char* name, int32_t time),                                          \
    (return OwnAdd(Id::K, {0, value, 0, {name}, time});))

// Adds two members to the usual list set. SetMy...StringByIndex hands over a key text for one item
// and leaves the rest of the record out of the call. GetMyEmpty... searches the list for the key
// text "-1", so an entry counts as empty by that exact string and not by a null or missing text.
// Code that frees a wall entry has to use the same string or this search will not find it.
#define ZV_OWN_Wall(E, K)                                                                                             \
  ZV_OWN_LIST_FLAGS(E, K)                                                                                             \
  ZV_OWN_ITEMS(E, K)                                                                                                  \
  ZV_OWN_ADD_TEXTS(E, K, int32_t)                                                                                     \
  E(bool, IActEnv_SetMy##K##StringByIndex, (int32_t item, const char* key),                                           \
    (return SetKeyText(OwnPlace(Id::K).list, item, key);))                                                            \
  E(int32_t, IActEnv_GetMyEmpty##K, (), (return FindKeyText(OwnPlace(Id::K).list, "-1");))

// The dirty flag and the item list belong to one page, but the update time belongs to the whole
// kind: the two UpdDt members call OwnPlace without a page, so setting the time changes what a
// reader sees for every page. The add puts the page in the third record slot and the item number
// in the second, so (2, 7, "a", "b", "c", 500) becomes {0, 7, 2, {"a", "b", "c"}, 500}. The delete
// takes a position within the page, not that item number.
#define ZV_OWN_Paged(E, K)                                                                                            \
  E(void, IActEnv_GetMyDirty##K, (int32_t page, uint8_t * out), (GetPageFlag(OwnPlace(Id::K, page).dirty, out);))     \
  E(void, IActEnv_SetMyDirty##K, (int32_t page, uint8_t flag), (SetFlag(OwnPlace(Id::K, page).dirty, flag);))         \
  E(void, IActEnv_GetMy##K##UpdDt, (int32_t * out), (GetValue(OwnPlace(Id::K).updDt, out);))                          \
  E(void, IActEnv_SetMy##K##UpdDt, (int32_t time), (SetValue(OwnPlace(Id::K).updDt, time);))                          \
  E(bool, IActEnv_GetMy##K##ByIndex, (int32_t page, int32_t item, ShareMsgRecord * out),                              \
    (return GetItem(OwnPlace(Id::K, page).list, item, out);))                                                         \
  E(bool, IActEnv_SetMy##K##ByIndex, (int32_t page, int32_t item, const ShareMsgRecord* in),                          \
    (return SetItem(OwnPlace(Id::K, page).list, item, in);))                                                          \
  E(bool, IActEnv_GetMy##K##ObjectByIndex, (int32_t page, int32_t item, int32_t * out),                               \
    (return GetItemObject(OwnPlace(Id::K, page).list, item, out);))                                                   \
  E(int32_t, IActEnv_GetMy##K##Count, (int32_t page), (return ItemCount(OwnPlace(Id::K, page).list);))                \
  E(bool, IActEnv_AddMy##K,                                                                                           \
    (int32_t page, int32_t itemNumber, const char* first, const char* second, const char* third, int32_t time),       \
    (return OwnAdd(Id::K, {0, itemNumber, page, {first, second, third}, time});))                                     \
  E(void, IActEnv_DeleteMy##K, (int32_t page, int32_t item), (DeleteItem(OwnPlace(Id::K, page).list, item);))

// Own chat kinds get no dirty or update-time exports, since ZV_OWN_LIST_FLAGS is left out. Add and
// insert share OwnChatAdd and differ in its last argument, false for the add and true for the
// insert. A result of 0 or more means success: the add turns 0 into true and -1 into false, while
// the insert returns the number itself. A caller that tests the insert's result as a truth value
// would take a successful 0 for a failure.
#define ZV_OWN_Chat(E, K)                                                                                             \
  ZV_OWN_ITEMS(E, K)                                                                                                  \
  E(bool, IActEnv_AddMy##K,                                                                                           \
    (int32_t unionType, int32_t contact, const char* first, const char* second, const char* third, int32_t time),     \
    (return OwnChatAdd(Id::K, contact, {unionType, 0, 0, {first, second, third}, time}, false) >= 0;))                \
  E(int32_t, IActEnv_InsertMy##K##ByUpdDt,                                                                            \
    (int32_t unionType, int32_t contact, const char* first, const char* second, const char* third, int32_t time),     \
    (return OwnChatAdd(Id::K, contact, {unionType, 0, 0, {first, second, third}, time}, true);))

// Head photos: members that do nothing.
#define ZV_OWN_Dead(E, K)                                                                                             \
  E(void, IActEnv_GetMyDirty##K, (uint8_t*), ())                                                                      \
  E(void, IActEnv_SetMyDirty##K, (uint8_t), ())                                                                       \
  E(void, IActEnv_GetMy##K##UpdDt, (int32_t*), ())                                                                    \
  E(void, IActEnv_SetMy##K##UpdDt, (int32_t), ())                                                                     \
  E(bool, IActEnv_GetMy##K##ByIndex, (int32_t, ShareMsgRecord*), (return false;))                                     \
  E(bool, IActEnv_SetMy##K##ByIndex, (int32_t, const ShareMsgRecord*), (return false;))                               \
  E(bool, IActEnv_GetMy##K##ObjectByIndex, (int32_t, int32_t*), (return false;))                                      \
  E(int32_t, IActEnv_GetMy##K##Count, (), (return 0;))                                                                \
  E(bool, IActEnv_AddMy##K, (int32_t, int32_t, int32_t, int32_t), (return false;))                                    \
  E(void, IActEnv_DeleteMy##K, (int32_t), ())

// Here dirty and updDt are bare member names of TZvActEnvConfig, which the macro turns into
// pointers to members: bDirtyNote becomes OwnField(&TZvActEnvConfig::bDirtyNote). The names are
// passed in full because they cannot be pasted from K by one pattern in this set. A misspelt field
// is caught where the bodies are compiled, not where the exports are merely declared, because a
// declaration drops the body.
#define ZV_OWN_VALUE_FLAGS(E, K, dirty, updDt)                                                                        \
  ZV_OWN_FLAGS(E, K, OwnField(&TZvActEnvConfig::dirty), OwnField(&TZvActEnvConfig::updDt))

// The single values and the mini page view values.
#define ZV_OWN_VALUES(E)                                                                                              \
  ZV_OWN_VALUE_FLAGS(E, Note, bDirtyNote, tmNoteUpdDt)                                                                \
  E(void, IActEnv_GetMyNote, (char* out512), (OwnGetNote(out512);))                                                   \
  E(void, IActEnv_SetMyNote, (const char* text), (OwnSetNote(text);))                                                 \
  ZV_OWN_VALUE_FLAGS(E, MiniSpaceCfg, bDirtyMiniSpaceCfg, tmMiniSpaceCfgUpdDt)                                        \
  E(void, IActEnv_GetMyMiniSpaceCfg, (MiniSpaceCfgRecord * out), (OwnGetMiniSpaceCfg(out);))                          \
  E(void, IActEnv_SetMyMiniSpaceCfg, (const MiniSpaceCfgRecord* in), (OwnSetMiniSpaceCfg(in);))                       \
  E(void, IActEnv_InitialMyMiniSpaceCfg, (), (zv::ResetMyMiniSpaceCfg();))                                            \
  ZV_OWN_VALUE_FLAGS(E, UserDoc, bDirtyUserDoc, tmUserDocUpdDt)                                                       \
  E(void, IActEnv_GetMyUserDoc, (UserDocRecord * out), (OwnGetUserDoc(out);))                                         \
  E(void, IActEnv_SetMyUserDoc, (const UserDocRecord* in), (OwnSetUserDoc(in);))                                      \
  ZV_OWN_VALUE_FLAGS(E, ChatScene, bDirtyChatScene, tmChatSceneUpdDt)                                                 \
  E(void, IActEnv_GetMyChatScene, (uint8_t * out560), (OwnGetChatScene(out560);))                                     \
  E(void, IActEnv_SetMyChatScene, (const uint8_t* in560), (OwnSetChatScene(in560);))                                  \
  E(void, IActEnv_GetMyStatus, (int32_t * value, char* text33), (OwnGetStatus(value, text33);))                       \
  E(void, IActEnv_SetMyStatus, (int32_t value, const char* text), (OwnSetStatus(value, text);))                       \
  E(void, IActEnv_GetMyInputStatus, (int32_t * out), (GetValue(OwnField(&TZvActEnvConfig::nMyInputStatus), out);))    \
  E(void, IActEnv_SetMyInputStatus, (int32_t value), (SetValue(OwnField(&TZvActEnvConfig::nMyInputStatus), value);))  \
  E(int32_t, IActEnv_GetMyMiniPageTabCount, (), (return OwnTabCount();))                                              \
  E(void, IActEnv_SetMyMiniPageTabCount, (int32_t count), (OwnSetTabCount(count);))                                   \
  E(int32_t, IActEnv_GetMyMiniPageMode, (int32_t page), (return PageMode(Env(), page);))                              \
  E(bool, IActEnv_GetMyWallBkgdFName, (char* out256), (return OwnFileName(kWallBkgd, out256);))                       \
  E(bool, IActEnv_GetMyMiniPageBkgdFName, (char* out256), (return OwnFileName(kMiniPageBkgd, out256);))               \
  E(bool, IActEnv_GetMyGraffitiPageBkgdFName, (int32_t, char* out256), (return OwnFileName(kGraffitiBkgd, out256);))  \
  E(bool, IActEnv_GetMyGraffitiPageFrgdFName, (int32_t, char* out256), (return OwnFileName(kGraffitiFrgd, out256);))

// ---- Contact members -------------------------------------------------------
// R is the result of a member that the kind gives as bool or as none.

#define ZV_LINK_DIRTY(E, K, R, dirty)                                                                                 \
  E(R, ILink_GetLinkDirty##K, (int32_t contact, uint8_t * out), (return static_cast<R>(GetFlag(dirty, out));))        \
  E(R, ILink_SetLinkDirty##K, (int32_t contact, uint8_t flag), (return static_cast<R>(SetFlag(dirty, flag));))

// One body serves both result types: static_cast<R> keeps the helper's result when R is bool and
// discards it when R is void, and a void function may return a void expression. With void the
// caller gets no sign that the call failed. Time and dirty flag have separate macros because some
// kinds have one without the other, as ChatRecv does, or give them different results, as ChatScene
// does.
#define ZV_LINK_UPDDT(E, K, R, updDt)                                                                                 \
  E(R, ILink_GetLink##K##UpdDt, (int32_t contact, int32_t * out), (return static_cast<R>(GetValue(updDt, out));))     \
  E(R, ILink_SetLink##K##UpdDt, (int32_t contact, int32_t time), (return static_cast<R>(SetValue(updDt, time));))

// Takes the variable contact from the export in which it is expanded, so the parameter there has
// to bear exactly that name. ContactAt runs inside each call and its result goes straight to
// LinkPlace; no test of the index happens in between, so both helpers have to cope with whatever
// index a caller passes.
#define ZV_LINK_PLACE(K) LinkPlace(ContactAt(contact), Id::K)
// The paged form needs a parameter named page as well as contact. Use it for what is kept per
// page, which is the dirty flag and the list. The update time of a paged kind goes through
// ZV_LINK_PLACE instead, because it is one value for all pages of that contact.
#define ZV_LINK_PAGE(K) LinkPlace(ContactAt(contact), Id::K, page)

// Reading is split from writing so that the wall can take the first without the second. These
// members have no R parameter: their results are the same for every kind that uses them. A caller
// can walk a list by asking for the count and then passing indexes from 0 up to count - 1, but the
// count is taken afresh at each call, so it has to be asked again after an add or a delete.
#define ZV_LINK_READ(E, K)                                                                                            \
  E(bool, ILink_GetLink##K##ByIndex, (int32_t contact, int32_t item, ShareMsgRecord * out),                           \
    (return GetItem(ZV_LINK_PLACE(K).list, item, out);))                                                              \
  E(bool, ILink_GetLink##K##ObjectByIndex, (int32_t contact, int32_t item, int32_t * out),                            \
    (return GetItemObject(ZV_LINK_PLACE(K).list, item, out);))                                                        \
  E(int32_t, ILink_GetLink##K##Count, (int32_t contact), (return ItemCount(ZV_LINK_PLACE(K).list);))

// Kept apart from ZV_LINK_READ because the contact wall has no set by index; its items change
// through the add and the deletes by number. SetItem is handed the list alone, not the kind's
// dirty flag or update time, so a caller that wants those changed too has the separate flag and
// time members for it.
#define ZV_LINK_SET(E, K)                                                                                             \
  E(bool, ILink_SetLink##K##ByIndex, (int32_t contact, int32_t item, const ShareMsgRecord* in),                       \
    (return SetItem(ZV_LINK_PLACE(K).list, item, in);))

// Delete by index: true also for an item that is not there.
#define ZV_LINK_DELETE(E, K, R)                                                                                       \
  E(R, ILink_DeleteLink##K, (int32_t contact, int32_t item),                                                          \
    (return static_cast<R>(LinkDeleteItem(contact, Id::K, item));))

// Both members take the position of the item in the list, unlike the if-old deletes of the wall
// and the paged kinds, which take an item number. The given time is compared with the time of that
// one item, not with the update time of the kind. Just the Texts and Short sets include this pair,
// so chat lists have no delete that depends on time.
#define ZV_LINK_IF_OLD(E, K)                                                                                          \
  E(bool, ILink_DeleteLink##K##IfOld, (int32_t contact, int32_t item, int32_t time),                                  \
    (return DeleteItemIfOld(ZV_LINK_PLACE(K).list, item, time);))                                                     \
  E(bool, ILink_IfLink##K##EqualUpdDt, (int32_t contact, int32_t item, int32_t time),                                 \
    (return ItemHasUpdDt(ZV_LINK_PLACE(K).list, item, time);))

// For kinds whose flag and time members share one result type: Texts and the wall pass bool, Short
// passes void. A kind that needs only one half, or a different R for each, has to call
// ZV_LINK_DIRTY and ZV_LINK_UPDDT on its own.
#define ZV_LINK_LIST_FLAGS(E, K, R)                                                                                   \
  ZV_LINK_DIRTY(E, K, R, ZV_LINK_PLACE(K).dirty) ZV_LINK_UPDDT(E, K, R, ZV_LINK_PLACE(K).updDt)

// The exports take the union type before the contact, but LinkAdd wants the contact first, so the
// body swaps them: a call with (3, 5, "a", "b", "c", 500) becomes LinkAdd(5, Id::K, {3, 0, 0,
// {"a", "b", "c"}, 500}, ...). Both are int32_t, so a caller that mixes them up still compiles. As
// with the own chat, the add reports only whether the result is 0 or more, and the insert returns
// the result itself, where 0 is a success.
#define ZV_LINK_CHAT_ADDS(E, K)                                                                                       \
  E(bool, ILink_AddLink##K,                                                                                           \
    (int32_t unionType, int32_t contact, const char* first, const char* second, const char* third, int32_t time),     \
    (return LinkAdd(contact, Id::K, {unionType, 0, 0, {first, second, third}, time}, false) >= 0;))                   \
  E(int32_t, ILink_InsertLink##K##ByUpdDt,                                                                            \
    (int32_t unionType, int32_t contact, const char* first, const char* second, const char* third, int32_t time),     \
    (return LinkAdd(contact, Id::K, {unionType, 0, 0, {first, second, third}, time}, true);))

// The one-byte flag of the add goes into the second record slot, the same slot that holds the
// value of a Short item and the item number of a wall item. LinkAdd gives a number that is
// negative on failure, and >= 0 reduces it to bool, so the position of the new item is not
// reported. Every flag, time and delete member of this set returns bool.
#define ZV_LINK_Texts(E, K)                                                                                           \
  ZV_LINK_LIST_FLAGS(E, K, bool)                                                                                      \
  ZV_LINK_READ(E, K)                                                                                                  \
  ZV_LINK_SET(E, K)                                                                                                   \
  E(bool, ILink_AddLink##K,                                                                                           \
    (int32_t contact, uint8_t flag, const char* first, const char* second, const char* third, int32_t time),          \
    (return LinkAdd(contact, Id::K, {0, flag, 0, {first, second, third}, time}, false) >= 0;))                        \
  ZV_LINK_DELETE(E, K, bool)                                                                                          \
  ZV_LINK_IF_OLD(E, K)

// Flag, time and delete members return void here, so what their helpers report is dropped; the
// reads, the set, the add and the if-old pair still return a result. Keep this difference from the
// Texts set when editing, since the result type is part of the exported signature that callers are
// built against.
#define ZV_LINK_Short(E, K)                                                                                           \
  ZV_LINK_LIST_FLAGS(E, K, void)                                                                                      \
  ZV_LINK_READ(E, K)                                                                                                  \
  ZV_LINK_SET(E, K)                                                                                                   \
  E(bool, ILink_AddLink##K, (int32_t contact, int32_t value, const char* name, int32_t time),                         \
    (return LinkAdd(contact, Id::K, {0, value, 0, {name}, time}, false) >= 0;))                                       \
  ZV_LINK_DELETE(E, K, void)                                                                                          \
  ZV_LINK_IF_OLD(E, K)

// The wall deletes by item number.
#define ZV_LINK_Wall(E, K)                                                                                            \
  ZV_LINK_LIST_FLAGS(E, K, bool)                                                                                      \
  ZV_LINK_READ(E, K)                                                                                                  \
  E(bool, ILink_AddLink##K,                                                                                           \
    (int32_t contact, int32_t itemNumber, const char* first, const char* second, const char* third, int32_t time),    \
    (return LinkAdd(contact, Id::K, {0, itemNumber, 0, {first, second, third}, time}, false) >= 0;))                  \
  E(bool, ILink_DeleteLink##K, (int32_t contact, int32_t itemNumber),                                                 \
    (return DeleteNumber(ZV_LINK_PLACE(K).list, itemNumber);))                                                        \
  E(bool, ILink_DeleteLink##K##IfOld, (int32_t contact, int32_t itemNumber, int32_t time),                            \
    (return DeleteNumberIfOld(ZV_LINK_PLACE(K).list, itemNumber, time, false);))

// The dirty getter does nothing for an index that is no contact, so *out keeps the caller's old
// value. The time getter instead writes 0 first, after checking out for null, so a lookup that
// yields nothing leaves 0 there. Watch the last int32_t of the item members: the plain delete and
// the equal-time test take a position in the page, while the if-old delete takes the item number
// given to the add. For item number 7 at position 0, the first two need 0 and the last needs 7.
// The time is per kind, not per page.
#define ZV_LINK_Paged(E, K)                                                                                           \
  E(void, ILink_GetLinkDirty##K, (int32_t contact, int32_t page, uint8_t * out),                                      \
    (if (IsContact(contact)) GetPageFlag(ZV_LINK_PAGE(K).dirty, out);))                                               \
  E(void, ILink_SetLinkDirty##K, (int32_t contact, int32_t page, uint8_t flag),                                       \
    (SetFlag(ZV_LINK_PAGE(K).dirty, flag);))                                                                          \
  E(void, ILink_GetLink##K##UpdDt, (int32_t contact, int32_t * out),                                                  \
    (if (out) *out = 0; GetValue(ZV_LINK_PLACE(K).updDt, out);))                                                      \
  E(void, ILink_SetLink##K##UpdDt, (int32_t contact, int32_t time), (SetValue(ZV_LINK_PLACE(K).updDt, time);))        \
  E(bool, ILink_GetLink##K##ByIndex, (int32_t contact, int32_t page, int32_t item, ShareMsgRecord * out),             \
    (return GetItem(ZV_LINK_PAGE(K).list, item, out);))                                                               \
  E(bool, ILink_GetLink##K##ObjectByIndex, (int32_t contact, int32_t page, int32_t item, int32_t * out),              \
    (return GetItemObject(ZV_LINK_PAGE(K).list, item, out);))                                                         \
  E(int32_t, ILink_GetLink##K##Count, (int32_t contact, int32_t page),                                                \
    (return ItemCount(ZV_LINK_PAGE(K).list);))                                                                        \
  E(bool, ILink_AddLink##K,                                                                                           \
    (int32_t contact, int32_t page, int32_t itemNumber, const char* first, const char* second, const char* third,     \
     int32_t time),                                                                                                   \
    (return LinkAdd(contact, Id::K, {0, itemNumber, page, {first, second, third}, time}, false) >= 0;))               \
  E(bool, ILink_DeleteLink##K, (int32_t contact, int32_t page, int32_t item),                                         \
    (return DeleteItem(ZV_LINK_PAGE(K).list, item);))                                                                 \
  E(bool, ILink_DeleteLink##K##IfOld, (int32_t contact, int32_t page, int32_t itemNumber, int32_t time),              \
    (return DeleteNumberIfOld(ZV_LINK_PAGE(K).list, itemNumber, time, true);))                                        \
  E(bool, ILink_IfLink##K##EqualUpdDt, (int32_t contact, int32_t page, int32_t item, int32_t time),                   \
    (return ItemHasUpdDt(ZV_LINK_PAGE(K).list, item, time);))

// Calls ZV_LINK_DIRTY directly instead of ZV_LINK_LIST_FLAGS, because this set has a dirty flag
// but no update time for the list. Each message still carries its own time, given to the add or
// the insert. Deleting is by position, and there is no if-old form.
#define ZV_LINK_ChatRecv(E, K)                                                                                        \
  ZV_LINK_DIRTY(E, K, bool, ZV_LINK_PLACE(K).dirty)                                                                   \
  ZV_LINK_READ(E, K)                                                                                                  \
  ZV_LINK_SET(E, K)                                                                                                   \
  ZV_LINK_CHAT_ADDS(E, K)                                                                                             \
  ZV_LINK_DELETE(E, K, bool)

// The same as ChatRecv without the two dirty members, which leaves seven exports instead of nine.
// Anything that loops over kinds and expects a dirty export for each one has to skip kinds of this
// set.
#define ZV_LINK_ChatSend(E, K) ZV_LINK_READ(E, K) ZV_LINK_SET(E, K) ZV_LINK_CHAT_ADDS(E, K) ZV_LINK_DELETE(E, K, bool)

// Head photos: only the delete-if-old by number is live.
#define ZV_LINK_Dead(E, K)                                                                                            \
  E(void, ILink_GetLinkDirty##K, (int32_t, uint8_t*), ())                                                             \
  E(void, ILink_SetLinkDirty##K, (int32_t, uint8_t), ())                                                              \
  E(void, ILink_GetLink##K##UpdDt, (int32_t, int32_t*), ())                                                           \
  E(void, ILink_SetLink##K##UpdDt, (int32_t, int32_t), ())                                                            \
  E(bool, ILink_GetLink##K##ByIndex, (int32_t contact, int32_t, ShareMsgRecord*), (return IsContact(contact);))       \
  E(bool, ILink_SetLink##K##ByIndex, (int32_t contact, int32_t, const ShareMsgRecord*), (return IsContact(contact);)) \
  E(bool, ILink_GetLink##K##ObjectByIndex, (int32_t contact, int32_t, int32_t*), (return IsContact(contact);))        \
  E(int32_t, ILink_GetLink##K##Count, (int32_t), (return 0;))                                                         \
  E(bool, ILink_AddLink##K, (int32_t contact, int32_t, int32_t, int32_t, int32_t), (return IsContact(contact);))      \
  E(void, ILink_DeleteLink##K, (int32_t, int32_t), ())                                                                \
  E(bool, ILink_DeleteLink##K##IfOld, (int32_t contact, int32_t itemNumber, int32_t time),                            \
    (return DeleteNumberIfOld(ZV_LINK_PLACE(K).list, itemNumber, time, false);))

// The parameter named field is replaced by the bare member name, so bDirtyNote gives
// LinkPrsnField(contact, &TZvLinkPrsn::bDirtyNote). Like ZV_LINK_PLACE, it relies on the export
// naming its parameter contact. The lookup happens at each call, so no pointer into a contact's
// data is kept.
#define ZV_LINK_VALUE_DIRTY(E, K, R, field) ZV_LINK_DIRTY(E, K, R, LinkPrsnField(contact, &TZvLinkPrsn::field))
// Separate from the dirty form so that each can have its own R: ChatScene returns bool for its
// dirty flag but void for its time.
#define ZV_LINK_VALUE_UPDDT(E, K, R, field) ZV_LINK_UPDDT(E, K, R, LinkPrsnField(contact, &TZvLinkPrsn::field))

// Written out by hand because these values are not lists and their signatures differ. It is no
// exact mirror of ZV_OWN_VALUES: the tab count can only be read here, the graffiti file names use
// the page that the own versions ignore, and the expanded flags exist for contacts alone. The
// input status sits in TZvLinkRes, so it goes through LinkField, not LinkPrsnField. No buffer
// length reaches the helpers; the number in a parameter name such as out256 is the only hint of
// the size a caller has to provide.
#define ZV_LINK_VALUES(E)                                                                                             \
  ZV_LINK_VALUE_DIRTY(E, Note, bool, bDirtyNote)                                                                      \
  ZV_LINK_VALUE_UPDDT(E, Note, bool, tmNoteUpdDt)                                                                     \
  E(bool, ILink_GetLinkNote, (int32_t contact, char* out512), (return LinkGetNote(contact, out512);))                 \
  E(bool, ILink_SetLinkNote, (int32_t contact, const char* text), (return LinkSetNote(contact, text);))               \
  ZV_LINK_VALUE_DIRTY(E, MiniSpaceCfg, bool, bDirtyMiniSpaceCfg)                                                      \
  ZV_LINK_VALUE_UPDDT(E, MiniSpaceCfg, bool, tmMiniSpaceCfgUpdDt)                                                     \
  E(bool, ILink_GetLinkMiniSpaceCfg, (int32_t contact, MiniSpaceCfgRecord * out),                                     \
    (return LinkGetMiniSpaceCfg(contact, out);))                                                                      \
  E(bool, ILink_SetLinkMiniSpaceCfg, (int32_t contact, const MiniSpaceCfgRecord* in),                                 \
    (return LinkSetMiniSpaceCfg(contact, in);))                                                                       \
  E(bool, ILink_InitialLinkMiniSpaceCfg, (int32_t contact), (return LinkResetMiniSpaceCfg(contact);))                 \
  ZV_LINK_VALUE_DIRTY(E, UserDoc, bool, bDirtyUserDoc)                                                                \
  ZV_LINK_VALUE_UPDDT(E, UserDoc, bool, tmUserDocUpdDt)                                                               \
  E(bool, ILink_GetLinkUserDoc, (int32_t contact, UserDocRecord * out), (return LinkGetUserDoc(contact, out);))       \
  E(bool, ILink_SetLinkUserDoc, (int32_t contact, const UserDocRecord* in), (return LinkSetUserDoc(contact, in);))    \
  ZV_LINK_VALUE_DIRTY(E, ChatScene, bool, bDirtyChatScene)                                                            \
  ZV_LINK_VALUE_UPDDT(E, ChatScene, void, tmChatSceneUpdDt)                                                           \
  E(void, ILink_GetLinkChatScene, (int32_t contact, uint8_t * out560), (LinkGetChatScene(contact, out560);))          \
  E(void, ILink_SetLinkChatScene, (int32_t contact, const uint8_t* in560), (LinkSetChatScene(contact, in560);))       \
  E(void, ILink_GetLinkStatus, (int32_t contact, int32_t * value, char* text33),                                      \
    (LinkGetStatus(contact, value, text33);))                                                                         \
  E(void, ILink_SetLinkStatus, (int32_t contact, int32_t value, const char* text),                                    \
    (LinkSetStatus(contact, value, text);))                                                                           \
  E(void, ILink_GetLinkInputStatus, (int32_t contact, int32_t * out),                                                 \
    (GetValue(LinkField(contact, &TZvLinkRes::nInputStatus), out);))                                                  \
  E(void, ILink_SetLinkInputStatus, (int32_t contact, int32_t value),                                                 \
    (SetValue(LinkField(contact, &TZvLinkRes::nInputStatus), value);))                                                \
  E(int32_t, ILink_GetLinkMiniPageTabCount, (int32_t contact), (return LinkTabCount(contact);))                       \
  E(int32_t, ILink_GetLinkMiniPageMode, (int32_t contact, int32_t page),                                              \
    (return PageMode(LinkPrsn(contact), page);))                                                                     \
  E(bool, ILink_GetLinkWallBkgdFName, (int32_t contact, char* out256),                                                \
    (return LinkFileName(contact, kWallBkgd, 0, out256);))                                                            \
  E(bool, ILink_GetLinkMiniPageBkgdFName, (int32_t contact, char* out256),                                            \
    (return LinkFileName(contact, kMiniPageBkgd, 0, out256);))                                                        \
  E(bool, ILink_GetLinkGraffitiPageBkgdFName, (int32_t contact, int32_t page, char* out256),                          \
    (return LinkFileName(contact, kGraffitiBkgd, page, out256);))                                                     \
  E(bool, ILink_GetLinkGraffitiPageFrgdFName, (int32_t contact, int32_t page, char* out256),                          \
    (return LinkFileName(contact, kGraffitiFrgd, page, out256);))                                                     \
  E(bool, ILink_GetLinkMiniPortalExpanded, (int32_t contact, int32_t family, int32_t index),                          \
    (return IsSet(LinkExpandedFlag(contact, family, index));))                                                        \
  E(void, ILink_SetLinkMiniPortalExpanded, (int32_t contact, int32_t family, int32_t index, uint8_t flag),            \
    (SetFlag(LinkExpandedFlag(contact, family, index), flag);))

// ---- Every export ----------------------------------------------------------

#define ZV_PRSN_OWN_ROW(name, share, make, body, ownKey, linkKey, ownWord, linkWord, ownStamp, linkStamp, ownSet,     \
                        linkSet)                                                                                      \
  ZV_OWN_##ownSet(ZV_PRSN_EMIT, name)
// Has to accept the same twelve columns as ZV_PRSN_OWN_ROW, since one table feeds both, though it
// uses only name and linkSet. A new column in the table means a new parameter in both rows. The
// word in linkSet is pasted onto ZV_LINK_, so Wall selects ZV_LINK_Wall; a word with no such macro
// stays in the output as an unknown name and fails to compile. Own and contact sets are chosen
// separately, so a kind may be Chat on one side and ChatRecv on the other.
#define ZV_PRSN_LINK_ROW(name, share, make, body, ownKey, linkKey, ownWord, linkWord, ownStamp, linkStamp, ownSet,    \
                         linkSet)                                                                                     \
  ZV_LINK_##linkSet(ZV_PRSN_EMIT, name)

// The own family, then the contact family.
#define ZV_PRSN_EXPORTS()                                                                                             \
  ZV_PRSN_LIST_KINDS(ZV_PRSN_OWN_ROW)                                                                                 \
  ZV_OWN_VALUES(ZV_PRSN_EMIT)                                                                                         \
  ZV_PRSN_LIST_KINDS(ZV_PRSN_LINK_ROW)                                                                                \
  ZV_LINK_VALUES(ZV_PRSN_EMIT)

// The params argument brings its own parentheses, so it becomes the parameter list as it stands:
// the tab count entry turns into int32_t ILink_GetLinkMiniPageTabCount(int32_t contact); with the
// export and calling convention words around it. The body is dropped unread, which is why users of
// this header do not need the declarations of OwnPlace, LinkAdd and the other helpers.
#define ZV_PRSN_DECLARE(result, name, params, body) ZV_EXPORT result ZV_STDCALL name params;
// ZV_PRSN_EXPORTS looks this name up when it is expanded, not when it is defined, so it has to be
// set before the run below. It is removed again right after, so that another place can name its
// own emitter without a clash with this one; ZV_PRSN_EXPORTS itself stays defined for that use.
#define ZV_PRSN_EMIT ZV_PRSN_DECLARE
// No semicolon follows because each declaration ends with its own. Everything expands onto this
// one line, so a compiler error in any set or in the kind table is reported here, with the macro
// trail leading to the real place. An emitter that needs a separator between entries has to supply
// it itself, as the sets put none between their E(...) calls.
ZV_PRSN_EXPORTS()
#undef ZV_PRSN_EMIT
