/*
 * Keeps an in-memory list of pictures, a bounded hash of table rows and the RICHMEDIA_RES table,
 * and moves RichMediaResRecord values between them. Writes into list entries go through
 * RecordToNode, which settles who owns each bitmap handle, while reads go through NodeToRecord and
 * only share the handles. A look-up by file name tries the list first, then the picture folders,
 * and registers what it finds in both the list and the table. The table look-ups work differently:
 * they select a row, let a callback decode it into the hash, and answer from the hash alone. The
 * list functions need the account environment and fail quietly without it.
 */
#include "corehub/api/richmedia_exports.h"

#include <cstring>
#include <new>
#include <string>

#include "common/fixedtext.h"
#include "common/gbktext.h"
#include "common/msgnodes.h"
#include "corehub/api/dbcallbacks.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/facebitmaps.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/storage.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// The comparison is strict: a visit exactly 1800 seconds old is left alone, one of 1801 seconds
// updates the row.
constexpr int32_t kRefreshSeconds = 1800;
// Stored as the size of every picture registered by its name; the file itself is not measured.
constexpr int32_t kNamedPictureSize = 16384;

TZvRichMediaResList* List() { return g_pZvActEnvConfig ? g_pZvActEnvConfig->pRichMediaResList : nullptr; }
// The index is not checked here; callers rely on a null entry for one outside the list.
TZvRichMediaResNode* Node(int32_t index) { return List() ? List()->Objects(index) : nullptr; }
int32_t Now() { return static_cast<int32_t>(plat::TimeNow()); }

// Lets loops treat the six handles as an array. This holds only while the six 32-bit handle fields
// stay next to each other in the record, starting with pBmp16.
uint32_t* Handles(RichMediaResRecord& r) { return &r.pBmp16; }
const uint32_t* Handles(const RichMediaResRecord& r) { return &r.pBmp16; }

void NodeToRecord(const TZvRichMediaResNode& n, RichMediaResRecord& r) {
  r.MediaType = n.nResKind;
  zv::PutText(r.FileName, n.strFileName);
  r.Size = n.nFileSize;
  std::memcpy(r.SrcUrlMD5, n.abUrlMD5, 16);
  std::memcpy(r.ContentMD5, n.abFileMD5, 16);
  r.RecentVisitDtTm = n.tmVisit;
  r.bBitmapReady = n.bBitmapsMade;
  // The entry keeps its custom-face flag in nReserved; the digest look-ups and deletes tell the
  // two kinds apart by it.
  r.bCustomFace = n.nReserved;
  for (int i = 0; i < 6; ++i) Handles(r)[i] = n.hBmp[i];
}

// The entry being written is left out of the search, so its own handles do not count as foreign. A
// new entry that is not in the list yet is compared with all the others.
bool OwnedElsewhere(uint32_t handle, const TZvRichMediaResNode* self) {
  TZvRichMediaResList* list = List();
  if (!list || handle == 0) return false;
  for (int i = 0; i < list->Count(); ++i) {
    const TZvRichMediaResNode* n = list->Objects(i);
    if (n == self) continue;
    for (plat::BitmapHandle h : n->hBmp)
      if (h == handle) return true;
  }
  return false;
}

// Gives 0 when the handle names no bitmap or an empty one. The shared pointers keep both bitmaps
// alive while the pixels are copied.
plat::BitmapHandle CopyBitmap(plat::BitmapHandle handle) {
  std::shared_ptr<plat::Bitmap> src = plat::FindBitmap(handle);
  if (!src || src->Empty()) return 0;
  plat::BitmapHandle copy = plat::CreateBitmap(src->Width(), src->Height());
  if (std::shared_ptr<plat::Bitmap> dst = plat::FindBitmap(copy))
    plat::CopyRect(*dst, 0, 0, *src, 0, 0, src->Width(), src->Height());
  return copy;
}

// The record's fields into the entry. The entry takes the handles the record
// names (a copy of one another entry owns, none for a handle of no bitmap)
// and frees those it held that the record no longer names.
void RecordToNode(const RichMediaResRecord& r, TZvRichMediaResNode& n) {
  n.nResKind = r.MediaType;
  n.strFileName = zv::GetText(r.FileName);
  n.nFileSize = r.Size;
  std::memcpy(n.abUrlMD5, r.SrcUrlMD5, 16);
  std::memcpy(n.abFileMD5, r.ContentMD5, 16);
  n.tmVisit = r.RecentVisitDtTm;
  n.bBitmapsMade = r.bBitmapReady;
  n.nReserved = r.bCustomFace;
  // The new set is worked out completely before anything is freed, because a copy may need a
  // bitmap the entry still holds.
  plat::BitmapHandle next[6];
  for (int i = 0; i < 6; ++i) {
    uint32_t h = Handles(r)[i];
    bool held = false;
    // A handle the entry already holds may move to another slot without a copy. With 7 in the
    // first slot and a record naming 9 and 7, the entry ends with 9 and 7 and frees nothing.
    for (plat::BitmapHandle mine : n.hBmp) held = held || (h != 0 && mine == h);
    if (h == 0 || !plat::FindBitmap(h))
      next[i] = 0;
    else if (!held && OwnedElsewhere(h, &n))
      next[i] = CopyBitmap(h);
    else
      next[i] = h;
    // The same handle named twice by one record gets one owner too.
    for (int j = 0; j < i; ++j)
      if (next[i] != 0 && next[j] == next[i]) next[i] = CopyBitmap(next[i]);
  }
  // Compares against all six new handles, not just the same slot, so a handle that changed its
  // place survives.
  for (plat::BitmapHandle old : n.hBmp) {
    bool kept = false;
    for (plat::BitmapHandle h : next) kept = kept || (old != 0 && h == old);
    if (old && !kept) plat::DestroyBitmap(old);
  }
  for (int i = 0; i < 6; ++i) n.hBmp[i] = next[i];
}

using Match = bool (*)(const TZvRichMediaResNode&, const uint8_t*);

// The first match in list order wins, and that order changes as look-ups by file name move entries
// to the end. On a miss the record is left untouched.
bool GetFirst(Match match, const uint8_t* digest, RichMediaResRecord* out) {
  TZvRichMediaResList* list = List();
  if (!list || !digest || !out) return false;
  for (int i = 0; i < list->Count(); ++i) {
    const TZvRichMediaResNode* n = list->Objects(i);
    if (match(*n, digest)) {
      NodeToRecord(*n, *out);
      return true;
    }
  }
  return false;
}

// Joins the parts without checking them: sub must bring its closing backslash, and the caller must
// have passed name through IsPlainFileName, or it could point outside the folder.
std::string AccountPath(const char* sub, const std::string& name) {
  return plat::NativePath(zv::CoreAccountFolder() + sub + name);
}
std::string BesideProgram(const char* sub, const std::string& name) {
  return plat::NativePath(plat::ProgramFolder() + "..\\" + sub + name);
}

// Walks from the end, since removing an entry shifts those behind it. All matches of the one kind
// go, not just the first.
void DeleteByUrlMD5(bool customFace, int32_t bDeleteFile, const uint8_t* digest) {
  TZvRichMediaResList* list = List();
  if (!list || !digest) return;
  for (int i = list->Count() - 1; i >= 0; --i) {
    const TZvRichMediaResNode* n = list->Objects(i);
    // A custom face and a plain picture can share a URL digest, so the kind is compared as well;
    // it also decides which folder the file is deleted from.
    if ((n->nReserved != 0) != customFace || std::memcmp(n->abUrlMD5, digest, 16) != 0) continue;
    // The name comes from records, documents and rows: only a file of the folder.
    if (bDeleteFile && zv::IsPlainFileName(n->strFileName))
      plat::DeleteFile(AccountPath(customFace ? "CustomFace\\" : "Image\\", n->strFileName));
    // Comes after the file is deleted, because the file name is read from this entry.
    list->Delete(i);
  }
}

// Only for a record that owns its handles. On one copied out of an entry it would destroy bitmaps
// the entry still uses. The zeroed handles make a second call harmless.
void FreeRecordBitmaps(RichMediaResRecord& r) {
  for (int i = 0; i < 6; ++i) {
    if (Handles(r)[i]) plat::DestroyBitmap(Handles(r)[i]);
    Handles(r)[i] = 0;
  }
  r.bBitmapReady = 0;
}

// The six face bitmaps of a custom face drawn from its picture file.
bool MakeFaceBitmaps(RichMediaResRecord& r, const std::string& path) {
  // The picture is loaded into the large bitmap and the others are drawn from it, so the order is
  // create, load, draw. The pixel limit makes an oversized picture fail to load. Any failure frees
  // whatever was already created.
  if (VekorCreateFaceBitmaps(&r)) {
    std::shared_ptr<plat::Bitmap> large = plat::FindBitmap(r.pBmp40);
    if (large && large->LoadFile(path, FacePictureMaxPixels())) {
      VekorDrawFaceBitmaps(&r);
      r.bBitmapReady = 1;
      return true;
    }
  }
  FreeRecordBitmaps(r);
  return false;
}

// FileName has 65 bytes, so this ends the text after at most 64 characters even if the caller
// filled the whole field.
void CutFileName(RichMediaResRecord* r) { r->FileName[64] = 0; }

// Reads the first 32 characters and ignores the rest; shorter text fails. The output is zeroed
// first, so it is defined in that case too.
bool ReadDigest(const std::string& text, uint8_t out[16]) {
  std::memset(out, 0, 16);
  return text.size() >= 32 && VekorEncdecHex2Bin(text.c_str(), 32, out) != 0;
}

// A picture file of the table look-ups: a custom face beside the program or
// in the account's own folder.
bool FaceFileExists(const std::string& name) { return !zv::RichMediaFacePath(name).empty(); }

// On a miss the row is selected only if the name belongs to an existing face picture, which spares
// the database queries for unknown names. The callback must put the decoded row into the hash
// during the select: the second search is the only way its result gets back here.
int32_t HashLookUp(int32_t bDownload, const uint8_t key[16], const std::string& name, RichMediaResRecord* record) {
  RichMediaCacheEntry found;
  if (!RichMediaResHash_Find(key, &found)) {
    if (name.empty() || !FaceFileExists(name)) return 0;
    // Room is made before the select, because the callback adds its entry while the select runs.
    if (g_pRichMediaResHash && g_pRichMediaResHash->nCount >= g_pRichMediaResHash->nCapacity)
      RichMediaResHash_DropOldest();
    const TZvDbCallbacks& cb = zv::DbCallbacks();
    IActEnv_LoadRichMediaRes(key, bDownload ? cb.pfDownloadRichMediaRes : cb.pfLoadRichMediaRes);
    if (!RichMediaResHash_Find(key, &found)) return 0;
  }
  // A null record asks only whether the row is there.
  if (record) *record = found.Record;
  return 1;
}

constexpr zv::SqlText kSelectColumns =
    "SELECT Status, SrcUrlMD5, MediaType, bCustomFace, ContentMD5, FileName, Size, RecentVisitDtTm "
    "FROM RICHMEDIA_RES WHERE SrcUrlMD5 = ?";
constexpr zv::SqlText kSelectRecent =
    "SELECT Status, SrcUrlMD5, MediaType, bCustomFace, ContentMD5, FileName, Size, RecentVisitDtTm "
    "FROM RICHMEDIA_RES ORDER BY RecentVisitDtTm DESC LIMIT 1000";
constexpr zv::SqlText kInsert =
    "INSERT INTO RICHMEDIA_RES (Status, SrcUrlMD5, MediaType, bCustomFace, ContentMD5, FileName, Size, "
    "RecentVisitDtTm) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
// The flag and the URL digest together pick the row, so a custom face and a plain picture with one
// digest are updated separately. The parameters must follow the order in UpdateParams.
constexpr zv::SqlText kUpdate =
    "UPDATE RICHMEDIA_RES SET Status = ?, MediaType = ?, ContentMD5 = ?, FileName = ?, Size = ?, "
    "RecentVisitDtTm = ? WHERE bCustomFace = ? AND SrcUrlMD5 = ?";
// Has no condition on bCustomFace, so it removes both kinds of row for the digest.
constexpr zv::SqlText kDelete = "DELETE FROM RICHMEDIA_RES WHERE SrcUrlMD5 = ?";

}  // namespace

namespace zv {

std::string RichMediaFacePath(const std::string& name) {
  if (!IsPlainFileName(name)) return {};
  // The order decides: a face beside the program hides one of the same name in the account's
  // folder.
  for (std::string path : {BesideProgram("DefaultFace\\", name), AccountPath("CustomFace\\", name)})
    if (plat::FileExists(path)) return path;
  return {};
}

bool MakeRichMediaFaceBitmaps(RichMediaResRecord& r, const std::string& path) { return MakeFaceBitmaps(r, path); }

}  // namespace zv

namespace {

// One value for each question mark of kUpdate, in its order. The visit time is the current time,
// not the one in the record.
zv::SqlParams UpdateParams(const RichMediaResRecord& r) {
  return std::move(zv::SqlParams()
                       .Text("T")
                       .Int(r.MediaType)
                       .Text(zv::HexText(r.ContentMD5, 16))
                       .Text(r.FileName)
                       .Int(r.Size)
                       .Int(Now())
                       .Text(zv::FlagText(r.bCustomFace))
                       .Text(zv::HexText(r.SrcUrlMD5, 16)));
}

}  // namespace

// Compares the content digest and ignores the kind, so a custom face can be the answer here.
bool IActEnv_GetRichMediaResByMD5(const uint8_t* digest, RichMediaResRecord* out) {
  return GetFirst([](const TZvRichMediaResNode& n, const uint8_t* d) { return std::memcmp(n.abFileMD5, d, 16) == 0; },
                  digest, out);
}

bool IActEnv_GetRichMediaResByUrlMD5(const uint8_t* digest, RichMediaResRecord* out) {
  return GetFirst(
      [](const TZvRichMediaResNode& n, const uint8_t* d) { return n.nReserved == 0 && std::memcmp(n.abUrlMD5, d, 16) == 0; },
      digest, out);
}

bool IActEnv_GetRichMediaResCustomFaceByUrlMD5(const uint8_t* digest, RichMediaResRecord* out) {
  return GetFirst(
      [](const TZvRichMediaResNode& n, const uint8_t* d) { return n.nReserved != 0 && std::memcmp(n.abUrlMD5, d, 16) == 0; },
      digest, out);
}

bool IActEnv_GetRichMediaResByIndex(int32_t index, RichMediaResRecord* out) {
  const TZvRichMediaResNode* n = Node(index);
  if (!n || !out) return false;
  NodeToRecord(*n, *out);
  return true;
}

// Hands out the entry itself, which the list still owns; the pointer must not be used once the
// entry is removed.
bool IActEnv_GetRichMediaResObjectByIndex(int32_t index, TZvRichMediaResNode** out) {
  TZvRichMediaResNode* n = Node(index);
  if (!n || !out) return false;
  *out = n;
  return true;
}

int32_t IActEnv_GetRichMediaResCount() { return List() ? List()->Count() : 0; }

bool IActEnv_SetRichMediaResByIndex(int32_t index, const RichMediaResRecord* in) {
  TZvRichMediaResNode* n = Node(index);
  if (!n || !in) return false;
  // The old name has to be saved before the record overwrites it, because the list needs it to
  // bring its look-up by name up to date.
  const std::string oldName = n->strFileName;
  RecordToNode(*in, *n);
  List()->Renamed(n, oldName);
  return true;
}

bool IActEnv_AddRichMediaRes(RichMediaResRecord* record, int32_t time) {
  TZvRichMediaResList* list = List();
  if (!list || !record) return false;
  record->RecentVisitDtTm = time;
  static const uint8_t kNone[16] = {};
  // The entry starts empty and is filled by RecordToNode, so that the handles pass through the
  // ownership rules as they do when an entry is set.
  auto* n = new (std::nothrow) TZvRichMediaResNode(0, std::string(), 0, kNone, kNone);
  if (!n) return false;
  RecordToNode(*record, *n);
  list->AddObject(std::to_string(list->Count()), n);
  return true;
}

void IActEnv_DeleteRichMediaRes(int32_t index) {
  if (TZvRichMediaResList* list = List()) list->Delete(index);
}

void IActEnv_DeleteRichMediaResByUrlMD5(int32_t bDeleteFile, const uint8_t* digest) {
  DeleteByUrlMD5(false, bDeleteFile, digest);
}

void IActEnv_DeleteRichMediaResCustomFaceByUrlMD5(int32_t bDeleteFile, const uint8_t* digest) {
  DeleteByUrlMD5(true, bDeleteFile, digest);
}

void IActEnv_ClearRichMediaRes() {
  if (TZvRichMediaResList* list = List()) list->Clear();
}

// Only creates the bitmaps. The caller then fills the large one and calls
// IActEnv_RichMediaRes_LoadBitmapListByOnlineLarge to draw the rest.
bool IActEnv_RichMediaRes_CreateBitmapList(RichMediaResRecord* record) {
  if (!record || !g_pZvActStorage || !g_pZvActStorage->aSlots[kActSlotRichMediaRes].pStore) return false;
  if (!VekorCreateFaceBitmaps(record)) return false;
  record->bBitmapReady = 1;
  return true;
}

void IActEnv_RichMediaRes_LoadBitmapListByOnlineLarge(RichMediaResRecord* record) {
  if (record && g_pZvActStorage && g_pZvActStorage->aSlots[kActSlotRichMediaRes].pStore)
    VekorDrawFaceBitmaps(record);
}

void IActEnv_RichMediaRes_FreeBitmap(int32_t index) {
  if (TZvRichMediaResNode* n = Node(index)) n->FreeBitmap();
}

// A hit answers from the list and moves the entry to its end. A miss searches the folders, builds
// a record from the name alone, and adds it to the list and then to the table.
int32_t IActEnv_GetRichMediaResByFileName(const char* fileName, RichMediaResRecord* out) {
  TZvRichMediaResList* list = List();
  if (!list || !fileName || !out) return 0;
  const std::string name = fileName;
  const int32_t now = Now();
  if (TZvRichMediaResNode* n = list->FindByFileName(name)) {
    NodeToRecord(*n, *out);
    // The record was copied out before this, so the caller still sees the previous visit time. The
    // row gets the current time through UpdateParams.
    if (now - n->tmVisit > kRefreshSeconds) {
      RichMediaResRecord row = *out;
      IActEnv_UpdateRichMediaRes(&row);
      n->tmVisit = now;
    }
    list->MoveToEnd(n);
    return 1;
  }

  // From here on a failure leaves the caller a cleared or partly filled record, no longer its old
  // contents.
  std::memset(out, 0, sizeof(*out));
  // The name comes from pictures of pages and peers: only a file of the folders.
  if (!zv::IsPlainFileName(name)) return 0;
  // ".bmp" must come after at least one character; a name that begins with it is treated as a
  // plain picture. The test against npos is needed because npos is also greater than 0.
  const bool customFace = name.find(".bmp") != std::string::npos && name.find(".bmp") > 0;
  std::string path;
  if (customFace) {
    // Existence is not checked for a face: a missing file shows when MakeFaceBitmaps cannot load
    // it.
    path = BesideProgram("DefaultFace\\", name);
  } else if (plat::FileExists(BesideProgram("DefaultImage\\", name))) {
    path = BesideProgram("DefaultImage\\", name);
  } else if (plat::FileExists(AccountPath("Image\\", name))) {
    path = AccountPath("Image\\", name);
  } else {
    return 0;
  }

  out->MediaType = 0;
  zv::PutText(out->FileName, name.substr(0, 64));
  out->Size = kNamedPictureSize;
  // The name without its extension is the URL digest, so 32 hexadecimal digits followed by ".jpg"
  // give the 16 bytes. A name that is no digest ends the look-up.
  std::string digest = zv::TrimText(VekorReplaceText(VekorReplaceText(name, ".jpg", ""), ".bmp", ""));
  if (!ReadDigest(digest, out->SrcUrlMD5)) return 0;
  out->RecentVisitDtTm = now;
  out->bBitmapReady = 0;
  out->bCustomFace = customFace ? 1 : 0;
  // Bitmaps are made last, so the earlier returns have nothing to free.
  if (customFace && !MakeFaceBitmaps(*out, path)) return 0;

  // Once added, the entry owns the handles and the caller's record only shares them. If adding
  // fails, they still belong to the record and are freed here.
  if (!IActEnv_AddRichMediaRes(out, now)) {
    FreeRecordBitmaps(*out);
    return 0;
  }
  // A row already present takes the new values instead of a second insert.
  RichMediaResRecord row = *out;
  CutFileName(&row);
  if (zv::DbRunCounted("IActEnv_UpdateRichMediaRes", ZV_SQL_UPDATE, kUpdate, g_hAccountEnvDB, UpdateParams(row)) == 0)
    IActEnv_AddRichMediaRes_SQLite(&row, now);
  return 1;
}

void IActEnv_LoadRichMediaRes(const uint8_t* digest, ZvSqlResultProc callback) {
  if (!digest) return;
  zv::DbRun("IActEnv_LoadRichMediaRes", ZV_SQL_SELECT, kSelectColumns, g_hAccountEnvDB, callback,
            zv::SqlParams().Text(zv::HexText(digest, 16)));
}

void IActEnv_LoadRichMediaRes_RecentList() {
  zv::DbRun("IActEnv_LoadRichMediaRes_RecentList", ZV_SQL_SELECT, kSelectRecent, g_hAccountEnvDB,
            zv::DbCallbacks().pfLoadRichMediaResRecentList);
}

// Cuts the name in the caller's record as well. The given time goes into the row only, not into
// the record.
bool IActEnv_AddRichMediaRes_SQLite(RichMediaResRecord* r, int32_t time) {
  if (!r) return false;
  CutFileName(r);
  return zv::DbRun("IActEnv_AddRichMediaRes_SQLite", ZV_SQL_INSERT, kInsert, g_hAccountEnvDB,
                   zv::DbCallbacks().pfAccountNone,
                   zv::SqlParams()
                       .Text("T")
                       .Text(zv::HexText(r->SrcUrlMD5, 16))
                       .Int(r->MediaType)
                       .Text(zv::FlagText(r->bCustomFace))
                       .Text(zv::HexText(r->ContentMD5, 16))
                       .Text(r->FileName)
                       .Int(r->Size)
                       .Int(time));
}

void IActEnv_UpdateRichMediaRes(RichMediaResRecord* r) {
  if (!r) return;
  CutFileName(r);
  zv::DbRun("IActEnv_UpdateRichMediaRes", ZV_SQL_UPDATE, kUpdate, g_hAccountEnvDB, zv::DbCallbacks().pfAccountNone,
            UpdateParams(*r));
}

void IActEnv_DeleteRichMediaRes_SQLite(const uint8_t* digest) {
  if (!digest) return;
  zv::DbRun("IActEnv_DeleteRichMediaRes_SQLite", ZV_SQL_DELETE, kDelete, g_hAccountEnvDB,
            zv::DbCallbacks().pfAccountNone, zv::SqlParams().Text(zv::HexText(digest, 16)));
}

// The record is input as well: on a miss of the hash its FileName says which picture must exist,
// and a hit then overwrites the whole record.
int32_t IActEnv_GetRichMediaResByUrlMD5_SQLite(int32_t bDownload, const uint8_t* digest, RichMediaResRecord* record) {
  if (!digest || !record) return 0;
  return HashLookUp(bDownload, digest, zv::GetText(record->FileName), record);
}

int32_t IActEnv_GetRichMediaResByFileName_SQLite(int32_t bDownload, const char* fileName, RichMediaResRecord* record) {
  if (!fileName) return 0;
  const std::string name = fileName;
  size_t dot = name.find('.');
  uint8_t key[16];
  // The text before the first dot must begin with 32 hexadecimal digits; ".bmp" alone and a name
  // without a dot are turned away before any look-up.
  if (dot == std::string::npos || dot < 1 || !ReadDigest(name.substr(0, dot), key)) return 0;
  return HashLookUp(bDownload, key, name, record);
}
