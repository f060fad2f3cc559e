/*
 * Keeps two ordered, keyed lists of the account environment, shortcut albums and box links, and
 * copies their entries to and from caller memory. An add or insert goes through one placing helper
 * per list, which checks the position and refuses a key that is already there. Lookups turn a
 * number or name into the same key and then into an index, which the exports return, with -1 for
 * not found. The lists belong to the global environment; while that is missing, the exports report
 * nothing found and change nothing.
 */
#include "corehub/api/album_exports.h"

#include <cstring>
#include <new>
#include <string>

#include "common/fixedtext.h"
#include "corehub/api/copyfields.h"
#include "corehub/api/reslists.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"

namespace {

// The box link against MVBoxLinkRecord: (record field, object field).
#define ZV_BOXLINK_TEXTS(X) X(strAtName) X(strNickname) X(strCustomFaceMD5)
// One list of fields serves both directions, so a field added here is copied in as well as out.
// The split matters because numbers go through Put and texts through PutText and GetText.
#define ZV_BOXLINK_NUMBERS(X) \
  X(ui16ServiceClass) X(ui64ZVID) X(bFrom) X(bTo) X(bBlack) X(bVIP) X(ui16PhotoID) X(tmCreateDtTm)

// These four expand inside CopyOut and CopyIn and need the names used there: r for the record, s
// for the list object.
#define ZV_OUT_TEXT(f) zv::PutText(r->f, s->f);
#define ZV_IN_TEXT(f) s->f = zv::GetText(r->f);
#define ZV_OUT_NUMBER(f) zv::Put(&r->f, s->f);
#define ZV_IN_NUMBER(f) zv::Put(&s->f, r->f);

constexpr int32_t kLastAlbumKind = 17;

using Albums = plat::StringList<TZvScResAlbum>;
using BoxLinks = plat::StringList<TZvScResMVBoxLink>;

Albums* AlbumList() { return g_pZvActEnvConfig ? g_pZvActEnvConfig->pScResAlbumList : nullptr; }
BoxLinks* LinkList() { return g_pZvActEnvConfig ? g_pZvActEnvConfig->pScResMVBoxLinkList : nullptr; }

using zv::TextOf;
std::string AlbumKey(int32_t albumId) { return zv::GroupKey(albumId); }
int32_t AlbumIndex(int32_t albumId) { return AlbumList() ? AlbumList()->IndexOf(AlbumKey(albumId)) : -1; }
// Objects gives null for an index outside the list, so the -1 of AlbumIndex can be passed straight
// in.
TZvScResAlbum* Album(int32_t index) { return AlbumList() ? AlbumList()->Objects(index) : nullptr; }

// Applied on reading alone; the list keeps the kind as it was given. So 18 and -3 are both stored
// unchanged and reported as 17.
int32_t ReportedKind(int32_t kind) { return kind < 0 || kind > kLastAlbumKind ? kLastAlbumKind : kind; }

// title65 must point to 65 bytes: the cast gives PutText the field's width, 64 bytes of text and a
// terminator. Either pointer may be null.
void PutAlbum(const TZvScResAlbum* a, char* title65, int32_t* kind) {
  if (title65) zv::PutText(*reinterpret_cast<char(*)[65]>(title65), a->strTitle);
  if (kind) *kind = ReportedKind(a->nAlbumType);
}

bool PlaceAlbum(int32_t kind, int32_t position, int32_t albumId, const char* title) {
  Albums* l = AlbumList();
  // A position equal to the count appends. The checks come before the allocation, so a refusal
  // leaves nothing to free.
  if (!l || AlbumIndex(albumId) >= 0 || position < 0 || position > l->Count()) return false;
  auto* a = new (std::nothrow) TZvScResAlbum(static_cast<uint16_t>(albumId), TextOf(title), kind);
  if (!a) return false;
  l->Insert(position, AlbumKey(albumId), a);
  return true;
}

// "@" and the account number, or "@" and the @-name for number 0.
std::string LinkKey(uint64_t zvid, const std::string& atName) {
  // 12345 gives "@12345" whatever the name, and 0 with "abc" gives "@abc". Number 0 with the name
  // "12345" also gives "@12345", so those two links exclude each other.
  return "@" + (zvid ? std::to_string(zvid) : atName);
}
// The cast must come before the shift, as a 32-bit value cannot be shifted by 32. Low 2 and high 1
// give 0x100000002.
uint64_t Join(uint32_t low, uint32_t high) { return static_cast<uint64_t>(high) << 32 | low; }

int32_t LinkIndex(uint32_t low, uint32_t high, const char* atName) {
  return LinkList() ? LinkList()->IndexOf(LinkKey(Join(low, high), TextOf(atName))) : -1;
}

void CopyOut(const TZvScResMVBoxLink* s, MVBoxLinkRecord* r) {
  // Clears bytes that no field copy reaches, so the caller gets the same record whatever its
  // buffer held before.
  std::memset(r, 0, sizeof(*r));
  ZV_BOXLINK_NUMBERS(ZV_OUT_NUMBER)
  ZV_BOXLINK_TEXTS(ZV_OUT_TEXT)
}

void CopyIn(const MVBoxLinkRecord* r, TZvScResMVBoxLink* s) {
  ZV_BOXLINK_NUMBERS(ZV_IN_NUMBER)
  ZV_BOXLINK_TEXTS(ZV_IN_TEXT)
}

bool PlaceLink(int32_t position, const MVBoxLinkRecord* rec) {
  BoxLinks* l = LinkList();
  if (!l || !rec || position < 0 || position > l->Count()) return false;
  uint64_t zvid;
  // Copied as bytes, which asks no alignment of the field within the record.
  std::memcpy(&zvid, &rec->ui64ZVID, sizeof(zvid));
  const std::string key = LinkKey(zvid, zv::GetText(rec->strAtName));
  if (l->IndexOf(key) >= 0) return false;
  auto* b = new (std::nothrow) TZvScResMVBoxLink();
  if (!b) return false;
  CopyIn(rec, b);
  l->Insert(position, key, b);
  return true;
}

}  // namespace

// Albums.

bool IScResEnv_AddAlbum(int32_t kind, int32_t albumId, const char* title) {
  return PlaceAlbum(kind, IScResEnv_GetAlbumCount(0), albumId, title);
}

bool IScResEnv_InsertAlbum(int32_t kind, int32_t position, int32_t albumId, const char* title) {
  return PlaceAlbum(kind, position, albumId, title);
}

int32_t IScResEnv_GetAlbumCount(int32_t) { return AlbumList() ? AlbumList()->Count() : 0; }

bool IScResEnv_GetAlbumByIndex(int32_t index, int16_t* albumId, char* title65, int32_t* kind) {
  const TZvScResAlbum* a = Album(index);
  if (!a) return false;
  // Numbers above 32767 come out negative: 65535 is reported as -1.
  if (albumId) *albumId = static_cast<int16_t>(a->ui16AlbumID);
  PutAlbum(a, title65, kind);
  return true;
}

int32_t IScResEnv_GetAlbumByAlbumID(int32_t albumId, char* title65, int32_t* kind) {
  // Cleared before the lookup, so an unknown number leaves an empty title; kind is then left
  // untouched.
  if (title65) std::memset(title65, 0, 65);
  int32_t i = AlbumIndex(albumId);
  if (i >= 0) PutAlbum(Album(i), title65, kind);
  return i;
}

int32_t IScResEnv_SetAlbumByAlbumID(int32_t albumId, const char* title, int32_t kind) {
  int32_t i = AlbumIndex(albumId);
  if (TZvScResAlbum* a = Album(i)) {
    a->nAlbumType = kind;
    a->strTitle = TextOf(title);
  }
  return i;
}

bool IScResEnv_DeleteAlbum(int32_t, int32_t index) { return AlbumList() && AlbumList()->Delete(index); }

bool IScResEnv_GetAlbumExpandByAlbumID(int32_t, int32_t albumId) {
  const TZvScResAlbum* a = Album(AlbumIndex(albumId));
  return a && a->bExpanded;
}

void IScResEnv_SetAlbumExpandByAlbumID(int32_t, int32_t albumId, int32_t expanded) {
  // Only the low byte counts: 0x200 collapses the album, 1 expands it.
  if (TZvScResAlbum* a = Album(AlbumIndex(albumId))) a->bExpanded = (expanded & 0xFF) ? 1 : 0;
}

void IScResEnv_ClearAllAlbums(int32_t) {
  if (AlbumList()) AlbumList()->Clear();
}

// Box links.

bool IScResEnv_AddMVBoxLink(const MVBoxLinkRecord* rec) { return PlaceLink(IScResEnv_GetMVBoxLinkCount(), rec); }

bool IScResEnv_InsertMVBoxLink(int32_t position, const MVBoxLinkRecord* rec) { return PlaceLink(position, rec); }

int32_t IScResEnv_GetMVBoxLinkCount() { return LinkList() ? LinkList()->Count() : 0; }

bool IScResEnv_GetMVBoxLinkByIndex(int32_t index, MVBoxLinkRecord* out) {
  const TZvScResMVBoxLink* b = LinkList() ? LinkList()->Objects(index) : nullptr;
  if (!b || !out) return false;
  CopyOut(b, out);
  return true;
}

int32_t IScResEnv_GetMVBoxLinkByID(int32_t, uint32_t zvidLow, uint32_t zvidHigh, const char* atName,
                                   MVBoxLinkRecord* out) {
  if (!out) return -1;
  int32_t i = LinkIndex(zvidLow, zvidHigh, atName);
  if (i >= 0) CopyOut(LinkList()->Objects(i), out);
  return i;
}

int32_t IScResEnv_SetMVBoxLinkByID(int32_t, uint32_t zvidLow, uint32_t zvidHigh, const char* atName,
                                   const MVBoxLinkRecord* in) {
  if (!in) return -1;
  int32_t i = LinkIndex(zvidLow, zvidHigh, atName);
  // Replaces the contents but not the key. After a record with another number or name is set, the
  // link is still found under its old one.
  if (i >= 0) CopyIn(in, LinkList()->Objects(i));
  return i;
}

bool IScResEnv_DeleteMVBoxLink(int32_t index) { return LinkList() && LinkList()->Delete(index); }

void IScResEnv_ClearMVBoxLinks() {
  if (LinkList()) LinkList()->Clear();
}
