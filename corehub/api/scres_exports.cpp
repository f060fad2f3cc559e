/*
 * Serves five kinds of shortcut list and two families of group lists out of the account
 * environment behind flat exported functions. An accessor such as Own or Recent turns a request
 * into a list pointer, null when there is no environment, and the shared helpers turn that null
 * into the failure value, so most exports are one-line pairings of accessor and helper. Entries go
 * in through Place and travel as whole records through CopyOut and CopyIn. Group calls first pass
 * ShortcutGroups or MemoryGroups, which check the type and show an error box for a bad one.
 * Nothing here takes a lock.
 */
#include "corehub/api/scres_exports.h"

#include <cstring>
#include <new>
#include <string>

#include "common/fixedtext.h"
#include "corehub/api/reslists.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "platform/msgbox.h"

namespace {

// The texts of a shortcut against ShortcutDocRecord: (record field,
// resource field). One table serves both directions.
#define ZV_SHORTCUT_TEXTS(X)                                                                       \
  X(Provider, strProviderKey) X(Url, strUrl) X(Name, strTitle) X(Remark, strRemark)                \
  X(PhotoUrlMD5, strPhotoUrlMD5) X(Photo, strText6) X(PhotoUrl, strImageUrl) X(SubType, strShortText) \
  X(Description, strDescription)

// Both macros expand to statements on variables called r and s, so CopyOut and CopyIn must keep
// those names for the record and the stored entry.
#define ZV_OUT_TEXT(rf, sf) zv::PutText(r->rf, s->sf);
#define ZV_IN_TEXT(rf, sf) s->sf = zv::GetText(r->rf);

using List = TZvShortcutResList;
using GroupList = plat::StringList<TZvScResGroup>;

// Looked up by key on every add, so each list keeps its index of keys.
List* Indexed(List* l) {
  // Every accessor passes through here, so a list gets its index the first time it is reached and
  // later calls find it already set.
  if (l && !l->Indexed()) l->SetIndexed(true);
  return l;
}
List* Own() { return g_pZvActEnvConfig ? Indexed(g_pZvActEnvConfig->pShortcutResList) : nullptr; }
List* Contacts() { return g_pZvActEnvConfig ? Indexed(g_pZvActEnvConfig->pLinkShortcutResList) : nullptr; }
List* Memory() { return g_pZvActEnvConfig ? Indexed(g_pZvActEnvConfig->pMemShortcutResList) : nullptr; }

// Recent lists: 0, 1, 2 theirs, 3 none, any other the fourth; the chunk
// exports read 40 to 42 as 0 to 2 and 43 as 3.
List* Recent(int32_t type, bool chunk = false) {
  if (!g_pZvActEnvConfig) return nullptr;
  // The shift comes before the test for 3, so chunk type 43 becomes 3 and yields no list. Without
  // the chunk flag 40 is not shifted and falls to the fourth list.
  if (chunk && type >= 40 && type <= 43) type -= 40;
  if (type == 3) return nullptr;
  // Negative types also land in slot 3: both -1 and 7 give the fourth list.
  return Indexed(g_pZvActEnvConfig->pRecentShortcutList[type >= 0 && type <= 2 ? type : 3]);
}

// Reads exactly 16 bytes, giving 32 characters, and does not test the pointer, so callers must
// rule out null first.
std::string Key(const uint8_t* urlMD5) { return zv::HexText(urlMD5, 16); }
using zv::TextOf;

// A null list or null MD5 gives -1, the same as not found. An add therefore passes its duplicate
// check with a null MD5 and is refused afterwards in Place.
int32_t IndexOf(List* l, const uint8_t* urlMD5) { return l && urlMD5 ? l->IndexOf(Key(urlMD5)) : -1; }
TZvShortcutResDoc* At(List* l, int32_t index) { return l ? l->Objects(index) : nullptr; }

// The same URL may stand in several groups, so a lookup by key alone could stop at an entry of the
// wrong group; this walks the list and compares both. The group number is compared unsigned, as it
// is stored: -1 matches 65535.
int32_t IndexInGroup(List* l, int16_t groupNo, const uint8_t* urlMD5) {
  if (!l || !urlMD5) return -1;
  const std::string key = Key(urlMD5);
  for (int i = 0; i < l->Count(); ++i)
    if (l->Objects(i)->ui16ScType == static_cast<uint16_t>(groupNo) && plat::FoldKey(l->Strings(i)) == key) return i;
  return -1;
}

// Creates the entry and inserts it under its hexadecimal key. Valid positions run from 0 to the
// count inclusive: with 3 entries, 3 appends and 4 is refused. Duplicates are not looked for here;
// each export applies its own rule before calling.
bool Place(List* l, int32_t position, int32_t kind, const uint8_t* urlMD5, const char* photo, const char* provider,
           const char* name, const char* url, int16_t groupNo) {
  if (!l || !urlMD5 || position < 0 || position > l->Count()) return false;
  auto* d = new (std::nothrow)
      TZvShortcutResDoc(urlMD5, kind, static_cast<uint16_t>(groupNo), TextOf(photo), TextOf(name), TextOf(url));
  if (!d) return false;
  // The constructor takes no provider, so it is set separately, before the entry becomes reachable
  // through the list.
  d->strProviderKey = TextOf(provider);
  l->Insert(position, Key(urlMD5), d);
  return true;
}
bool Append(List* l, int32_t kind, const uint8_t* urlMD5, const char* photo, const char* provider, const char* name,
            const char* url, int16_t groupNo) {
  // The list is tested here as well as in Place because its count is read while the arguments are
  // being built.
  return l && Place(l, l->Count(), kind, urlMD5, photo, provider, name, url, groupNo);
}

bool Rekey(List* l, const uint8_t* newUrlMD5, const uint8_t* urlMD5) {
  // Both pointers are tested before Key reads 16 bytes from each.
  return newUrlMD5 && urlMD5 && zv::RekeyFirst(l, Key(newUrlMD5), Key(urlMD5));
}

bool OfKind(const TZvShortcutResDoc& d, int32_t kind) { return d.nScKind == kind; }

int32_t CountOfKind(List* l, int32_t kind) {
  return zv::CountWhere(l, [kind](const TZvShortcutResDoc& d) { return OfKind(d, kind); });
}

// Returns -1 where there is no entry, so a stored kind of -1 could not be told apart from a
// missing one.
int32_t KindAt(List* l, int32_t index) {
  const TZvShortcutResDoc* d = At(l, index);
  return d ? d->nScKind : -1;
}

// Fills the caller's record from an entry. The checks come before the clearing, so on failure the
// record keeps whatever it held; on success the memset leaves zeros in any bytes that no field
// sets.
bool CopyOut(List* l, int32_t index, ShortcutDocRecord* r) {
  const TZvShortcutResDoc* s = At(l, index);
  if (!s || !r) return false;
  std::memset(r, 0, sizeof(*r));
  r->GroupNo = static_cast<int16_t>(s->ui16ScType);
  std::memcpy(r->UrlMD5, s->abUrlMD5, 16);
  ZV_SHORTCUT_TEXTS(ZV_OUT_TEXT)
  r->DocKind = s->nScKind;
  // Body is copied as raw bytes, sized by the record here and by the entry in CopyIn, so the two
  // Body types must keep the same size and layout.
  std::memcpy(&r->Body, &s->Body, sizeof(r->Body));
  return true;
}

// Overwrites an existing entry in place and adds none. The MD5 inside the entry changes with the
// record, but the list's own key is not touched here; changing that is the work of Rekey.
void CopyIn(List* l, int32_t index, const ShortcutDocRecord* r) {
  TZvShortcutResDoc* s = At(l, index);
  if (!s || !r) return;
  s->ui16ScType = static_cast<uint16_t>(r->GroupNo);
  std::memcpy(s->abUrlMD5, r->UrlMD5, 16);
  ZV_SHORTCUT_TEXTS(ZV_IN_TEXT)
  s->nScKind = r->DocKind;
  std::memcpy(&s->Body, &r->Body, sizeof(s->Body));
}

void Delete(List* l, int32_t index) {
  if (l) l->Delete(index);
}

void ClearKind(List* l, int32_t kind) {
  zv::DeleteWhere(l, [kind](const TZvShortcutResDoc& d) { return OfKind(d, kind); });
}

void Clear(List* l) {
  if (l) l->Clear();
}

// Groups.

struct FixedGroup {
  uint16_t no;
  const char* name;
};
constexpr FixedGroup kFixedGroups[6] = {{51, "用过工具"}, {52, "看过视频"}, {53, "玩过游戏"},
                                        {54, "看过时尚"}, {55, "看过画板"}, {56, "看过微博/RSS"}};
constexpr char kFixedTitle[] = "最近用过/看过/玩过/...";

// The type minus 40 is the table index, so type 42 gives entry 2, group number 53. Null means the
// type is not a fixed group, which ShortcutGroups relies on.
const FixedGroup* Fixed(int32_t type) { return type >= 40 && type <= 45 ? &kFixedGroups[type - 40] : nullptr; }

// The shortcut type's list; false with the box for a type that is neither
// a list nor a fixed group.
bool ShortcutGroups(int32_t type, const char* function, GroupList*& list) {
  // There are three outcomes: true with a list for types 0 to 2, true with null for a fixed group,
  // and false after the error box. Callers read a null list after true as a fixed group, so the
  // pointer is cleared before anything else.
  list = nullptr;
  if (Fixed(type)) return true;
  if (type >= 0 && type <= 2 && g_pZvActEnvConfig) {
    list = g_pZvActEnvConfig->pScResGroupList[type];
    return true;
  }
  // Types 0 to 2 also arrive here when there is no account environment. Callers pass __func__, so
  // the box names the export that was called.
  VekorMessageBox(std::string(function) + "() in_nShortcutType 无效", "错误", plat::kMbIconStop);
  return false;
}

// Types 50 to 54 map to slots 0 to 4. A null result means the box has already been shown, so
// callers just return their failure value.
GroupList* MemoryGroups(int32_t type, const char* function) {
  if (type >= 50 && type <= 54 && g_pZvActEnvConfig) return g_pZvActEnvConfig->pMemScResGroupList[type - 50];
  VekorMessageBox(std::string(function) + "() in_nShortcutType 无效", "错误", plat::kMbIconStop);
  return nullptr;
}

bool GroupAt(GroupList* l, int32_t index, int16_t* groupNo, char* name64) {
  // The cast only changes signedness, which C++ permits for access through a pointer; a group
  // number above 32767 reads as negative to the caller.
  return zv::GroupAt(l, index, reinterpret_cast<uint16_t*>(groupNo), name64);
}

}  // namespace

// Own shortcut resources.

bool IScResEnv_AddShortcutRes(int32_t kind, const uint8_t* urlMD5, const char* photo, const char* provider,
                              const char* name, const char* url, int16_t groupNo) {
  // Uniqueness is per group: a URL already in group 1 can still be added to group 2, but not to
  // group 1 again.
  if (IndexInGroup(Own(), groupNo, urlMD5) >= 0) return false;
  return Append(Own(), kind, urlMD5, photo, provider, name, url, groupNo);
}

int32_t IScResEnv_GetShortcutResIndexByUrlMD5(const uint8_t* urlMD5) { return IndexOf(Own(), urlMD5); }

int32_t IScResEnv_GetShortcutResIndexByGroupUrlMD5(int16_t groupNo, const uint8_t* urlMD5) {
  return IndexInGroup(Own(), groupNo, urlMD5);
}

bool IScResEnv_ExistShortcutInGroup(const uint8_t* urlMD5, int16_t groupNo) {
  return IndexInGroup(Own(), groupNo, urlMD5) >= 0;
}

bool IScResEnv_UpdateShortcutResNewUrlMD5ByUrlMD5(const uint8_t* newUrlMD5, const uint8_t* urlMD5) {
  return Rekey(Own(), newUrlMD5, urlMD5);
}

int32_t IScResEnv_GetAllShortcutResCount() { return Own() ? Own()->Count() : 0; }
int32_t IScResEnv_GetShortcutResCount(int32_t kind) { return CountOfKind(Own(), kind); }
int32_t IScResEnv_GetShortcutType(int32_t index) { return KindAt(Own(), index); }
// The result of CopyOut is dropped, so a caller cannot see a failure except by finding its record
// unchanged.
void IScResEnv_GetChunk(int32_t index, ShortcutDocRecord* out) { CopyOut(Own(), index, out); }
void IScResEnv_SetChunk(int32_t index, const ShortcutDocRecord* in) { CopyIn(Own(), index, in); }
void IScResEnv_DeleteShortcutRes(int32_t index) { Delete(Own(), index); }
void IScResEnv_ClearShortcutRes(int32_t kind) { ClearKind(Own(), kind); }

void IScResEnv_ClearAllShortcutRes() {
  Clear(Own());
  // Type 4 stands for the fourth recent list, since 3 would give none. The contacts' list is not
  // cleared here.
  for (int32_t t : {0, 1, 2, 4}) Clear(Recent(t));
  Clear(Memory());
}

// The contacts' shortcut resources.

bool IScResEnv_AddLinkShortcutRes(int32_t kind, const uint8_t* urlMD5, const char* photo, const char* provider,
                                  const char* name, const char* url, int16_t groupNo) {
  // Unlike the own list, a contact's URL may be added once whatever its group.
  if (IndexOf(Contacts(), urlMD5) >= 0) return false;
  return Append(Contacts(), kind, urlMD5, photo, provider, name, url, groupNo);
}

int32_t IScResEnv_GetLinkShortcutResIndexByUrlMD5(const uint8_t* urlMD5) { return IndexOf(Contacts(), urlMD5); }

bool IScResEnv_UpdateLinkShortcutResNewUrlMD5ByUrlMD5(const uint8_t* newUrlMD5, const uint8_t* urlMD5) {
  return Rekey(Contacts(), newUrlMD5, urlMD5);
}

int32_t IScResEnv_GetAllLinkShortcutResCount() { return Contacts() ? Contacts()->Count() : 0; }
int32_t IScResEnv_GetLinkShortcutResCount(int32_t kind) { return CountOfKind(Contacts(), kind); }
int32_t IScResEnv_GetLinkShortcutType(int32_t index) { return KindAt(Contacts(), index); }
void IScResEnv_GetLinkChunk(int32_t index, ShortcutDocRecord* out) { CopyOut(Contacts(), index, out); }
void IScResEnv_SetLinkChunk(int32_t index, const ShortcutDocRecord* in) { CopyIn(Contacts(), index, in); }

void IScResEnv_DeleteLinkShortcutRes(int32_t index) {
  const TZvShortcutResDoc* d = At(Contacts(), index);
  if (!d) return;
  uint8_t photo[16];
  // The length test guarantees that the decoded hash fills the 16-byte buffer exactly. An entry
  // without a usable picture hash skips the cache calls and is still deleted.
  if (d->strPhotoUrlMD5.size() == 32 && VekorEncdecHex2Bin(d->strPhotoUrlMD5.c_str(), 32, photo)) {
    IActEnv_DeleteRichMediaResByUrlMD5(1, photo);
    IActEnv_DeleteRichMediaResCustomFaceByUrlMD5(1, photo);
  }
  // Comes last because the hash used above is read from this entry.
  Contacts()->Delete(index);
}

// Works on list entries alone; the rich-media calls are made in IScResEnv_DeleteLinkShortcutRes.
void IScResEnv_ClearLinkShortcutRes(int32_t kind) { ClearKind(Contacts(), kind); }
void IScResEnv_ClearAllLinkShortcutRes() { Clear(Contacts()); }

// The in-memory shortcut resources take every entry.

bool IScResMem_AddShortcutRes(int32_t kind, const uint8_t* urlMD5, const char* photo, const char* provider,
                              const char* name, const char* url, int16_t groupNo) {
  return Append(Memory(), kind, urlMD5, photo, provider, name, url, groupNo);
}

int32_t IScResMem_GetAllShortcutResCount() { return Memory() ? Memory()->Count() : 0; }
void IScResMem_GetChunk(int32_t index, ShortcutDocRecord* out) { CopyOut(Memory(), index, out); }
void IScResMem_SetChunk(int32_t index, const ShortcutDocRecord* in) { CopyIn(Memory(), index, in); }

// Recent shortcut resources; the new entry's kind is the type it was added
// with.

bool IScResEnv_AddRecentShortcutRes(int32_t type, const uint8_t* urlMD5, const char* photo, const char* provider,
                                    const char* name, const char* url, int16_t groupNo) {
  List* l = Recent(type);
  // The list is fetched here just for its count; the insert finds it again from the type and makes
  // the duplicate check.
  return l && IScResEnv_InsertRecentShortcutRes(l->Count(), type, urlMD5, photo, provider, name, url, groupNo);
}

bool IScResEnv_InsertRecentShortcutRes(int32_t position, int32_t type, const uint8_t* urlMD5, const char* photo,
                                       const char* provider, const char* name, const char* url, int16_t groupNo) {
  List* l = Recent(type);
  // Types sharing the fourth list also share this check: a URL added with type 7 blocks the same
  // URL with type 9.
  if (IndexOf(l, urlMD5) >= 0) return false;
  return Place(l, position, type, urlMD5, photo, provider, name, url, groupNo);
}

int32_t IScResEnv_GetRecentShortcutResIndexByUrlMD5(int32_t type, const uint8_t* urlMD5) {
  return IndexOf(Recent(type), urlMD5);
}

int32_t IScResEnv_GetAllRecentShortcutResCount(int32_t type) {
  List* l = Recent(type);
  return l ? l->Count() : 0;
}

bool IScResEnv_GetRecentChunk(int32_t type, int32_t index, ShortcutDocRecord* out) {
  // Cleared up front so that a failed call leaves zeros, where IScResEnv_GetChunk leaves the
  // record as it was.
  if (out) std::memset(out, 0, sizeof(*out));
  return CopyOut(Recent(type, true), index, out);
}

void IScResEnv_SetRecentChunk(int32_t type, int32_t index, const ShortcutDocRecord* in) {
  CopyIn(Recent(type, true), index, in);
}

void IScResEnv_DeleteRecentShortcutRes(int32_t type, int32_t index) { Delete(Recent(type), index); }

void IScResEnv_ClearRecentShortcutRes(int32_t type) {
  List* l = Recent(type);
  // Runs from the end so that a deletion does not shift the entries still to be visited. A null
  // list starts at -1 and skips the loop.
  for (int i = l ? l->Count() - 1 : -1; i >= 0; --i) l->Delete(i);
}

// Shortcut groups.

int32_t IScResEnv_GetGroupCount(int32_t type) {
  GroupList* l;
  if (!ShortcutGroups(type, __func__, l)) return 0;
  // A fixed type counts as one group, while a rejected type has already returned 0.
  return l ? l->Count() : 1;
}

bool IScResEnv_GetGroupByIndex(int32_t type, int32_t index, int16_t* groupNo, char* name64) {
  GroupList* l;
  if (!ShortcutGroups(type, __func__, l)) return false;
  // Fixed types ignore the index: type 41 gives group 52 for any index.
  if (l) return GroupAt(l, index, groupNo, name64);
  if (groupNo) *groupNo = static_cast<int16_t>(Fixed(type)->no);
  zv::PutGroupName(Fixed(type)->name, name64);
  return true;
}

int32_t IScResEnv_GetGroupByGroupNo(int32_t type, int32_t groupNo, char* name64) {
  GroupList* l;
  if (!ShortcutGroups(type, __func__, l)) return -1;
  // Blanked first so that an unknown group number leaves an empty name beside the -1. A rejected
  // type returns earlier and leaves the buffer alone.
  zv::PutGroupName("", name64);
  if (!l) {
    // All fixed types share this title and index 0 whatever group number is asked for; their
    // individual names come from IScResEnv_GetGroupByIndex.
    zv::PutGroupName(kFixedTitle, name64);
    return 0;
  }
  int32_t i = zv::GroupIndex(l, groupNo);
  if (i >= 0) zv::PutGroupName(l->Objects(i)->strGroupName, name64);
  return i;
}

int32_t IScResEnv_SetGroupByGroupNo(int32_t type, int32_t groupNo, const char* name) {
  GroupList* l;
  if (!ShortcutGroups(type, __func__, l)) return -1;
  // Fixed groups cannot be renamed; the call returns index 0 and changes nothing.
  if (!l) return 0;
  int32_t i = zv::GroupIndex(l, groupNo);
  if (i >= 0) l->Objects(i)->strGroupName = TextOf(name);
  return i;
}

bool IScResEnv_AddGroup(int32_t type, int32_t groupNo, const char* name) {
  GroupList* l;
  if (!ShortcutGroups(type, __func__, l)) return false;
  // For a fixed type, adding reports success without storing anything, whereas inserting and
  // deleting report false.
  return !l || zv::PlaceGroup(l, l->Count(), groupNo, name);
}

bool IScResEnv_InsertGroup(int32_t type, int32_t position, int32_t groupNo, const char* name) {
  GroupList* l;
  if (!ShortcutGroups(type, __func__, l)) return false;
  return l && zv::PlaceGroup(l, position, groupNo, name);
}

bool IScResEnv_DeleteGroup(int32_t type, int32_t index) {
  GroupList* l;
  if (!ShortcutGroups(type, __func__, l)) return false;
  return l && l->Delete(index);
}

bool IScResEnv_GetGroupExpandByGroupNo(int32_t type, int32_t groupNo) {
  GroupList* l;
  if (!ShortcutGroups(type, __func__, l)) return false;
  // Fixed groups count as expanded.
  return !l || zv::GroupExpanded(l, groupNo);
}

void IScResEnv_SetGroupExpandByGroupNo(int32_t type, int32_t groupNo, int32_t expanded) {
  GroupList* l;
  if (ShortcutGroups(type, __func__, l)) zv::SetGroupExpanded(l, groupNo, expanded);
}

void IScResEnv_ClearAllGroups(int32_t type) {
  // Checks the type itself instead of calling ShortcutGroups, so an unsuitable type is ignored
  // without an error box.
  if (type >= 0 && type <= 2 && g_pZvActEnvConfig) g_pZvActEnvConfig->pScResGroupList[type]->Clear();
}

// In-memory groups.

bool IScResMem_AddGroup(int32_t type, int32_t groupNo, const char* name) {
  GroupList* l = MemoryGroups(type, __func__);
  return l && zv::PlaceGroup(l, l->Count(), groupNo, name);
}

int32_t IScResMem_GetGroupCount(int32_t type) {
  GroupList* l = MemoryGroups(type, __func__);
  // A result of 0 means either an empty list or a rejected type, the latter after its box.
  return l ? l->Count() : 0;
}

bool IScResMem_GetGroupByIndex(int32_t type, int32_t index, int16_t* groupNo, char* name64) {
  return GroupAt(MemoryGroups(type, __func__), index, groupNo, name64);
}

bool IScResMem_GetGroupExpandByGroupNo(int32_t type, int32_t groupNo) {
  return zv::GroupExpanded(MemoryGroups(type, __func__), groupNo);
}

void IScResMem_SetGroupExpandByGroupNo(int32_t type, int32_t groupNo, int32_t expanded) {
  zv::SetGroupExpanded(MemoryGroups(type, __func__), groupNo, expanded);
}

void IScResMem_ClearAllGroups(int32_t type) {
  if (GroupList* l = MemoryGroups(type, __func__)) l->Clear();
}
