/*
 * Serves the IPtResEnv_ exports from the global account environment, which holds the account's own
 * portal resources, the contacts' ones and a group list per portal type. Each resource export
 * picks its list through Own or Contacts and mostly hands it to a shared helper, so both lists
 * follow the same lookup and copy rules. An entry has two identities that can drift apart: its
 * list key, changed by Rekey, and its stored abPtID, changed by CopyIn. Changes to the own list's
 * PtIDs bump g_ownGeneration, which makes zv::IsOwnPortal rebuild its cached set.
 */
#include "corehub/api/ptres_exports.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

#include "common/fixedtext.h"
#include "corehub/api/reslists.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/digests.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"

namespace {

// The texts of a resource against PortalDocRecord: (record field, resource
// field). One table serves both directions.
#define ZV_PORTAL_TEXTS(X)                                                                      \
  X(Provider, strProviderKey) X(Remark, strRemark) X(szReservedText, strText3) X(Title, strTitle) \
  X(Url, strUrl) X(CustomFaceMD5, strCustomFaceMD5) X(Photo, strCustomFaceFile)                 \
  X(HeadPhotoUrl, strHeadPhotoUrl)

// Fields that plain assignment can copy; the arrays go by memcpy in CopyOut and CopyIn. A record
// field in neither place goes out as zero and is ignored on the way in.
#define ZV_PORTAL_WORDS(X)                                                                         \
  X(nReserved16, nReserved16) X(nReserved20, nReserved20) X(nReserved24, nReserved24)              \
  X(GroupNo, ui16GroupNo) X(bAutoRecv, bAutoRecv) X(bRecomm, bRecomm) X(bOpen, bOpen)              \
  X(SysPtID, nSysPtID) X(IntervalMinutes, nIntervalMinutes) X(UpdatedDtTm, tmUpdatedDtTm)          \
  X(PortalType, nPortalType)

// These expand inside CopyOut and CopyIn and need the local names r for the record and s for the
// resource. Pairs do not always match by name: Photo goes with strCustomFaceFile.
#define ZV_OUT_TEXT(rf, sf) zv::PutText(r->rf, s->sf);
#define ZV_IN_TEXT(rf, sf) s->sf = zv::GetText(r->rf);
#define ZV_COPY_WORD_OUT(rf, sf) r->rf = s->sf;
#define ZV_COPY_WORD_IN(rf, sf) s->sf = r->rf;

constexpr int kPortalTypes = 5;

// Read afresh on each call, because the environment is a global that may be null; callers must
// then cope with a null list.
TZvPortalResList* Own() { return g_pZvActEnvConfig ? g_pZvActEnvConfig->pPortalResList : nullptr; }
TZvPortalResList* Contacts() { return g_pZvActEnvConfig ? g_pZvActEnvConfig->pLinkPortalResList : nullptr; }

// The PtIDs of the own list, renewed when the list changed since they were
// taken.
struct OwnPtIDs {
  // Serial of the environment the set was built from, so a set never carries over to another
  // environment.
  uint64_t env = 0;
  // Differs from the starting 0 of g_ownGeneration, so the first lookup builds the set.
  uint64_t generation = ~0ull;
  std::unordered_set<zv::DigestKey, zv::DigestKeyHash> ids;
};
uint64_t g_ownGeneration = 0;
OwnPtIDs g_ownPtIDs;

// Must follow whatever adds or removes an own entry or overwrites its abPtID, or zv::IsOwnPortal
// keeps answering from the old set. The test lets CopyIn and ClearType call it for either list.
void OwnChanged(TZvPortalResList* list) {
  if (list == Own()) ++g_ownGeneration;
}

// Reads 16 bytes without a null test, so callers check the pointer first.
std::string Key(const uint8_t* urlMD5) { return zv::HexText(urlMD5, 16); }
using zv::TextOf;

// A null list or digest gives -1 just like a key not held, so the add functions test for those
// nulls before taking -1 to mean free.
int32_t IndexOf(TZvPortalResList* list, const uint8_t* urlMD5) {
  return list && urlMD5 ? list->IndexOf(Key(urlMD5)) : -1;
}

TZvPortalResDoc* At(TZvPortalResList* list, int32_t index) { return list ? list->Objects(index) : nullptr; }

// Builds an entry without listing it; null means the allocation failed. The group number keeps its
// low 16 bits, so 65537 is stored as 1.
TZvPortalResDoc* Make(int32_t portalType, const uint8_t* urlMD5, const char* photo, const char* provider,
                      const char* title, const char* url, int32_t groupNo) {
  auto* d = new (std::nothrow) TZvPortalResDoc(urlMD5, portalType, static_cast<uint16_t>(groupNo), TextOf(photo),
                                               TextOf(title), TextOf(url));
  if (d) d->strProviderKey = TextOf(provider);
  return d;
}

// Only the key changes, not the entry's abPtID, so the cached PtID set stays valid and OwnChanged
// is not needed.
bool Rekey(TZvPortalResList* list, const uint8_t* newUrlMD5, const uint8_t* urlMD5) {
  return newUrlMD5 && urlMD5 && zv::RekeyFirst(list, Key(newUrlMD5), Key(urlMD5));
}

int32_t CountOfType(TZvPortalResList* list, int32_t portalType) {
  return zv::CountWhere(list, [portalType](const TZvPortalResDoc& d) { return d.nPortalType == portalType; });
}

int32_t TypeAt(TZvPortalResList* list, int32_t index) {
  const TZvPortalResDoc* d = At(list, index);
  return d ? d->nPortalType : -1;
}

void CopyOut(TZvPortalResList* list, int32_t index, PortalDocRecord* r) {
  const TZvPortalResDoc* s = At(list, index);
  if (!s || !r) return;
  // Comes after the null tests, so a bad index leaves the caller's record alone, and before the
  // copies, so none of its old bytes survive.
  std::memset(r, 0, sizeof(*r));
  std::memcpy(r->PtID, s->abPtID, 16);
  ZV_PORTAL_WORDS(ZV_COPY_WORD_OUT)
  ZV_PORTAL_TEXTS(ZV_OUT_TEXT)
  std::memcpy(r->anReserved1180, s->anReserved, sizeof(s->anReserved));
  std::memcpy(r->abDetail, s->abDetail, sizeof(s->abDetail));
}

// Replaces the entry's contents, PtID and type included, but not its list key: a lookup by the old
// digest still finds it.
void CopyIn(TZvPortalResList* list, int32_t index, const PortalDocRecord* r) {
  TZvPortalResDoc* s = At(list, index);
  if (!s || !r) return;
  std::memcpy(s->abPtID, r->PtID, 16);
  ZV_PORTAL_WORDS(ZV_COPY_WORD_IN)
  ZV_PORTAL_TEXTS(ZV_IN_TEXT)
  std::memcpy(s->anReserved, r->anReserved1180, sizeof(s->anReserved));
  std::memcpy(s->abDetail, r->abDetail, sizeof(s->abDetail));
  OwnChanged(list);
}

void ClearType(TZvPortalResList* list, int32_t portalType) {
  zv::DeleteWhere(list, [portalType](const TZvPortalResDoc& d) { return d.nPortalType == portalType; });
  OwnChanged(list);
}

// Groups.
using GroupList = plat::StringList<TZvPtResGroup>;

// A caller's -1 arrives as 0xFFFFFFFF, so one unsigned comparison refuses it along with 5 and
// above.
GroupList* Groups(uint32_t portalType) {
  if (!g_pZvActEnvConfig || portalType >= kPortalTypes) return nullptr;
  return g_pZvActEnvConfig->pPtResGroupList[portalType];
}

}  // namespace

// Own portal resources.

bool IPtResEnv_AddPortalRes(int32_t portalType, const uint8_t* urlMD5, const char* photo, const char* provider,
                            const char* title, const char* url, int32_t groupNo) {
  TZvPortalResList* l = Own();
  if (!l || !urlMD5 || IndexOf(l, urlMD5) >= 0) return false;
  TZvPortalResDoc* d = Make(portalType, urlMD5, photo, provider, title, url, groupNo);
  if (!d) return false;
  l->AddObject(Key(urlMD5), d);
  OwnChanged(l);
  return true;
}

int32_t IPtResEnv_GetPortalResIndexByUrlMD5(const uint8_t* urlMD5) { return IndexOf(Own(), urlMD5); }

bool IPtResEnv_UpdatePortalResNewUrlMD5ByUrlMD5(const uint8_t* newUrlMD5, const uint8_t* urlMD5) {
  return Rekey(Own(), newUrlMD5, urlMD5);
}

int32_t IPtResEnv_GetAllPortalResCount() { return Own() ? Own()->Count() : 0; }
int32_t IPtResEnv_GetPortalResCount(int32_t portalType) { return CountOfType(Own(), portalType); }
int32_t IPtResEnv_GetPortalType(int32_t index) { return TypeAt(Own(), index); }
void IPtResEnv_GetChunk(int32_t index, PortalDocRecord* out) { CopyOut(Own(), index, out); }
void IPtResEnv_SetChunk(int32_t index, const PortalDocRecord* in) { CopyIn(Own(), index, in); }

void IPtResEnv_DeletePortalRes(int32_t index) {
  if (Own()) Own()->Delete(index);
  OwnChanged(Own());
}

void IPtResEnv_ClearPortalRes(int32_t portalType) { ClearType(Own(), portalType); }

void IPtResEnv_ClearAllPortalRes() {
  if (Own()) Own()->Clear();
  OwnChanged(Own());
}

// The contacts' portal resources.

bool IPtResEnv_AddLinkPortalRes(int32_t portalType, const uint8_t* urlMD5, const char* photo, const char* provider,
                                const char* account, const char* title, const char* url, int32_t groupNo) {
  TZvPortalResList* l = Contacts();
  // The digest must be free in both lists here, while IPtResEnv_AddPortalRes asks the own list
  // alone.
  if (!l || !urlMD5 || IndexOf(Own(), urlMD5) >= 0 || IndexOf(l, urlMD5) >= 0) return false;
  TZvPortalResDoc* d = Make(portalType, urlMD5, photo, provider, title, url, groupNo);
  if (!d) return false;
  std::string a = TextOf(account);
  // The account fills the start of abDetail, at most 64 bytes: 3 characters copy 3 bytes, 80 copy
  // 64.
  std::memcpy(d->abDetail, a.data(), a.size() < 64 ? a.size() : 64);
  l->AddObject(Key(urlMD5), d);
  return true;
}

int32_t IPtResEnv_GetLinkPortalResIndexByUrlMD5(const uint8_t* urlMD5) { return IndexOf(Contacts(), urlMD5); }

bool IPtResEnv_UpdateLinkPortalResNewUrlMD5ByUrlMD5(const uint8_t* newUrlMD5, const uint8_t* urlMD5) {
  return Rekey(Contacts(), newUrlMD5, urlMD5);
}

int32_t IPtResEnv_GetAllLinkPortalResCount() { return Contacts() ? Contacts()->Count() : 0; }
int32_t IPtResEnv_GetLinkPortalResCount(int32_t portalType) { return CountOfType(Contacts(), portalType); }
int32_t IPtResEnv_GetLinkPortalType(int32_t index) { return TypeAt(Contacts(), index); }
void IPtResEnv_GetLinkChunk(int32_t index, PortalDocRecord* out) { CopyOut(Contacts(), index, out); }
void IPtResEnv_SetLinkChunk(int32_t index, const PortalDocRecord* in) { CopyIn(Contacts(), index, in); }

void IPtResEnv_DeleteLinkPortalRes(int32_t index) {
  const TZvPortalResDoc* d = At(Contacts(), index);
  if (!d) return;
  uint8_t face[16];
  // Must run before Delete, as the text belongs to the entry. Text that is not 32 hexadecimal
  // digits skips the cache, and the entry is deleted all the same.
  if (d->strCustomFaceMD5.size() == 32 && VekorEncdecHex2Bin(d->strCustomFaceMD5.c_str(), 32, face)) {
    IActEnv_DeleteRichMediaResByUrlMD5(1, face);
    IActEnv_DeleteRichMediaResCustomFaceByUrlMD5(1, face);
  }
  Contacts()->Delete(index);
}

void IPtResEnv_DeleteLinkPortalResRemainPtCast(int32_t index) {
  if (Contacts()) Contacts()->Delete(index);
}

void IPtResEnv_ClearLinkPortalRes(int32_t portalType) { ClearType(Contacts(), portalType); }

// No OwnChanged, because contacts' entries are not in the PtID set.
void IPtResEnv_ClearAllLinkPortalRes() {
  if (Contacts()) Contacts()->Clear();
}

// Portal groups.

int32_t IPtResEnv_GetGroupCount(uint32_t portalType) {
  GroupList* l = Groups(portalType);
  return l ? l->Count() : 0;
}

bool IPtResEnv_GetGroupByIndex(uint32_t portalType, int32_t index, uint16_t* groupNo, char* name64) {
  return zv::GroupAt(Groups(portalType), index, groupNo, name64);
}

int32_t IPtResEnv_GetGroupByGroupNo(uint32_t portalType, int32_t groupNo, char* name64) {
  // Done before the search, so an unknown number or portal type leaves an empty name, not the
  // caller's old bytes.
  zv::PutGroupName("", name64);
  GroupList* l = Groups(portalType);
  int32_t i = zv::GroupIndex(l, groupNo);
  if (i >= 0) zv::PutGroupName(l->Objects(i)->strGroupName, name64);
  return i;
}

int32_t IPtResEnv_SetGroupByGroupNo(uint32_t portalType, int32_t groupNo, const char* name) {
  GroupList* l = Groups(portalType);
  int32_t i = zv::GroupIndex(l, groupNo);
  if (i >= 0) l->Objects(i)->strGroupName = TextOf(name);
  return i;
}

bool IPtResEnv_AddGroup(uint32_t portalType, int32_t groupNo, const char* name) {
  // Appending is placing at the count: with two groups, the new one takes position 2.
  return zv::PlaceGroup(Groups(portalType), IPtResEnv_GetGroupCount(portalType), groupNo, name);
}

bool IPtResEnv_InsertGroup(uint32_t portalType, int32_t position, int32_t groupNo, const char* name) {
  return zv::PlaceGroup(Groups(portalType), position, groupNo, name);
}

bool IPtResEnv_DeleteGroup(uint32_t portalType, int32_t index) {
  GroupList* l = Groups(portalType);
  return l && l->Delete(index);
}

bool IPtResEnv_GetGroupExpandByGroupNo(uint32_t portalType, int32_t groupNo) {
  return zv::GroupExpanded(Groups(portalType), groupNo);
}

void IPtResEnv_SetGroupExpandByGroupNo(uint32_t portalType, int32_t groupNo, int32_t expanded) {
  zv::SetGroupExpanded(Groups(portalType), groupNo, expanded);
}

void IPtResEnv_ClearAllGroups(uint32_t portalType) {
  if (GroupList* l = Groups(portalType)) l->Clear();
}

bool zv::IsOwnPortal(const uint8_t* urlMD5) {
  TZvPortalResList* l = Own();
  if (!l || !urlMD5) return false;
  OwnPtIDs& c = g_ownPtIDs;
  // A list from Own means the environment is not null here. Either mismatch rebuilds the whole
  // set; until the next change, lookups reuse it.
  if (c.env != g_pZvActEnvConfig->ui64Serial || c.generation != g_ownGeneration) {
    c.ids.clear();
    // Takes the stored PtID, so after a rekey the digest from before still counts as own.
    for (int i = 0; i < l->Count(); ++i) c.ids.insert(zv::DigestKey::Of(l->Objects(i)->abPtID));
    c.env = g_pZvActEnvConfig->ui64Serial;
    c.generation = g_ownGeneration;
  }
  return c.ids.count(zv::DigestKey::Of(urlMD5)) > 0;
}
