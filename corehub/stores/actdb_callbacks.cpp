// Results of the account database: contact groups, the own and the
// contacts' account rows, presence items and the rich-media cache.
#include <memory>
#include <new>

#include "common/log.h"
#include "corehub/api/actdb_exports.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/castcontent.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/msgnode_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/storage.h"
#include "corehub/signin/sysenv.h"
#include "corehub/stores/dbresults.h"

namespace {

// The profile columns that the own and the contacts' records share.
template <typename R>
void ReadProfile(const zv::DbResult& t, int row, R& r, UserDocRecord& d) {
  // The cell values are cast down to the width of the field, so a number too large for it keeps
  // its low bits instead of being refused.
  r.ServiceClass = static_cast<uint16_t>(t.Int(row, "ServiceClass"));
  r.ZVID = static_cast<uint64_t>(t.Int(row, "ZVID"));
  t.Put(r.CustomFaceMD5, row, "CustomFaceMD5");
  r.Property = static_cast<int32_t>(t.Int(row, "Property"));
  t.Put(r.Nickname, row, "Nickname");
  t.Put(r.Signature, row, "Signature");
  r.MyPhotoID = static_cast<uint16_t>(t.Int(row, "MyPhotoID"));
  r.bSex = t.Flag(row, "bSex");
  // The column counts in seconds while the record holds the other date form.
  // VekorEncdecCBDt2AnsiCppDt turns it back, so 86400 in the row comes out again as 86400.
  r.BirthdayDt = VekorEncdecAnsiCppDt2CBDt(t.Seconds(row, "BirthdayDt"));
  r.AnimalSymbol = t.Char(row, "AnimalSymbol");
  r.Constellation = t.Char(row, "Constellation");
  r.BloodType = t.Char(row, "BloodType");
  t.Put(r.Academy, row, "Academy");
  t.Put(r.Region, row, "Region");
  t.Put(r.Province, row, "Province");
  t.Put(r.City, row, "City");
  r.Vocation = t.Char(row, "Vocation");
  t.Put(r.PersonalPortalURL, row, "PersonalPortalURL");
  t.Put(r.PersonalNote, row, "PersonalNote");
  // The ranks go into the separate user document, so a caller must store both d and r. The 16-bit
  // cast turns a rank of 70001 into 70001 - 65536 = 4465.
  d.ui16RankOnline = static_cast<uint16_t>(t.Int(row, "RankOnline"));
  d.ui32ExpertOnline = static_cast<uint32_t>(t.Int(row, "ExpertOnline"));
  d.ui16RankShare = static_cast<uint16_t>(t.Int(row, "RankShare"));
  d.ui32ExpertShare = static_cast<uint32_t>(t.Int(row, "ExpertShare"));
}

// The face of the photo id in the master record's face fields.
void PutFace(ActMasterRecord& m) {
  // Reads m.MyPhotoID, so the profile has to be in m already. If no face comes back, the face
  // fields keep what they held before the call.
  ActFaceRecord face{};
  if (!ISysEnv_GetActFaceByPhotoID(m.MyPhotoID, &face)) return;
  const uint32_t pictures[6] = {face.hBmp16, face.hBmp16Gray, face.hBmp20,
                                face.hBmp20Gray, face.hBmp40, face.hBmp40Gray};
  for (int i = 0; i < 6; ++i) m.aui32FacePict[i] = pictures[i];
  // The entry handle of that face: the one that owns its pictures.
  m.ui32FaceEntry = 0;
  // The entry is found by comparing 40-pixel picture handles, not photo ids. The loop does not
  // stop at a match, so the last face with that handle wins; without a face list the entry stays
  // 0.
  for (int i = 0; g_pZvActFaces && i < g_pZvActFaces->Count(); ++i)
    if (const TZvActFace* f = g_pZvActFaces->Objects(i); f && f->hBmp[TZvActFace::k40] == face.hBmp40)
      m.ui32FaceEntry = f->hEntry;
}

// ---- Presence items ----

// Own account: contact -1.
struct PrsnTarget {
  // An index into the contact list. Any negative number counts as the own account, not just -1.
  int32_t contact;
  bool Own() const { return contact < 0; }
};

void ApplyNote(PrsnTarget to, zv::CastItemReader& in) {
  int32_t dt = zv::ReadCastDate(in, "dt");
  std::string text = zv::ReadCastText(in, "t", 511);
  if (to.Own()) {
    IActEnv_SetMyNoteUpdDt(dt);
    IActEnv_SetMyNote(text.c_str());
  } else {
    ILink_SetLinkNoteUpdDt(to.contact, dt);
    ILink_SetLinkNote(to.contact, text.c_str());
  }
}

// The configuration is initialised, read back into cfg, overlaid with the cast's items and then
// stored whole. Without the read back the items would be laid over the zeros of cfg{} and not over
// the initialised values.
void ApplyMiniSpaceCfg(PrsnTarget to, zv::CastItemReader& in) {
  int32_t dt = zv::ReadCastDate(in, "dt");
  MiniSpaceCfgRecord cfg{};
  if (to.Own()) {
    IActEnv_InitialMyMiniSpaceCfg();
    IActEnv_SetMyMiniSpaceCfgUpdDt(dt);
    IActEnv_GetMyMiniSpaceCfg(&cfg);
  } else {
    ILink_InitialLinkMiniSpaceCfg(to.contact);
    ILink_SetLinkMiniSpaceCfgUpdDt(to.contact, dt);
    ILink_GetLinkMiniSpaceCfg(to.contact, &cfg);
  }
  zv::ReadPrsnItems(in, kPrsnMiniSpaceItems, &cfg);
  if (to.Own())
    IActEnv_SetMyMiniSpaceCfg(&cfg);
  else
    ILink_SetLinkMiniSpaceCfg(to.contact, &cfg);
}

// Unlike the mini space configuration, the document starts from zeros and nothing is read back
// first. It is the same record that ReadProfile fills from the rank columns, so the later of the
// two loads decides.
void ApplyUserDoc(PrsnTarget to, zv::CastItemReader& in) {
  int32_t dt = zv::ReadCastDate(in, "dt");
  UserDocRecord doc{};
  zv::ReadPrsnItems(in, kPrsnUserDocItems, &doc);
  if (to.Own()) {
    IActEnv_SetMyUserDocUpdDt(dt);
    IActEnv_SetMyUserDoc(&doc);
  } else {
    ILink_SetLinkUserDocUpdDt(to.contact, dt);
    ILink_SetLinkUserDoc(to.contact, &doc);
  }
}

// Works in two steps: the add call takes the title, address, third text and date, then the new
// item is fetched, filled with the remaining body items and stored again.
void ApplyMiniPage(PrsnTarget to, int32_t page, int32_t itemNo, zv::CastItemReader& in) {
  std::string title = zv::ReadCastText(in, "t", 511);
  std::string url = zv::ReadCastText(in, "u", 511);
  std::string third = zv::ReadCastText(in, "g", 511);
  int32_t dt = zv::ReadCastDate(in, "dt");
  bool added = to.Own() ? IActEnv_AddMyMiniPage(page, itemNo, title.c_str(), url.c_str(), third.c_str(), dt)
                        : ILink_AddLinkMiniPage(to.contact, page, itemNo, title.c_str(), url.c_str(), third.c_str(), dt);
  // After a refused add, the last index would point at an older item, and the code below would
  // overwrite it.
  if (!added) return;
  auto rec = std::make_unique<ShareMsgRecord>();
  // Relies on the add putting the new item at the end of its page: a page that now counts one item
  // gives index 0.
  int32_t last = (to.Own() ? IActEnv_GetMyMiniPageCount(page) : ILink_GetLinkMiniPageCount(to.contact, page)) - 1;
  if (to.Own() ? !IActEnv_GetMyMiniPageByIndex(page, last, rec.get())
               : !ILink_GetLinkMiniPageByIndex(to.contact, page, last, rec.get()))
    return;
  rec->Body.Text.nPageNo = page;
  zv::ReadPrsnItems(in, kPrsnMiniPageBodyItems, rec.get());
  if (to.Own()) {
    IActEnv_SetMyMiniPageByIndex(page, last, rec.get());
  } else {
    int32_t node = 0;
    // A contact's item is written through its node handle, the own one by page and index. If no
    // node is found, the item stays with just the values from the add call.
    if (ILink_GetLinkMiniPageObjectByIndex(to.contact, page, last, &node)) IMsgNode_SetShareMsg(&node, rec.get());
  }
}

// Bounds both digits of a mini page type to 0 to 5: MP25 passes, MP26 and MPx5 do not.
bool PageDigit(char c) { return c >= '0' && c <= '5'; }

// Picks the handler by the type text, and a type that matches none is dropped silently. For mini
// pages the size test must come first, since type[3] on "MP" would read beyond the string. MP25
// becomes page 2, item number 5.
void ApplyPrsnItem(PrsnTarget to, const std::string& type, std::string_view content) {
  zv::CastItemReader in(zv::CutCastContent(content));
  if (type == "N")
    ApplyNote(to, in);
  else if (type == "MSCG")
    ApplyMiniSpaceCfg(to, in);
  else if (type == "UD")
    ApplyUserDoc(to, in);
  else if (type.size() >= 4 && type.compare(0, 2, "MP") == 0 && PageDigit(type[2]) && PageDigit(type[3]))
    ApplyMiniPage(to, type[2] - '0', type[3] - '0', in);
}

// Returns 0 just for a block that cannot be read; skipped rows and unknown types still give 1.
int32_t LoadPrsnItems(const uint8_t* block, uint32_t length, bool own) {
  zv::DbResult t;
  if (!t.Load(block, length)) return 0;
  for (int row = 0; row < t.Rows(); ++row) {
    PrsnTarget to{-1};
    if (!own) {
      to.contact = ILink_GetLinkActResIndexBySrvClsZVID(static_cast<uint16_t>(t.Int(row, "ServiceClass")),
                                                        static_cast<uint64_t>(t.Int(row, "ZVID")));
      // A failed lookup gives a negative index, which Own() would take for the own account.
      // Without this skip, a stranger's note would replace the user's.
      if (to.contact < 0) continue;  // not among the contacts
    }
    std::string type = t.Text(row, "Type");
    // Types are compared by at most four characters, so a stored "MP251" is handled as "MP25".
    type.resize(std::min<size_t>(type.size(), 4));
    ApplyPrsnItem(to, type, t.Text(row, "Content"));
  }
  return 1;
}

// ---- Rich media ----

RichMediaResRecord ReadRichMedia(const zv::DbResult& t, int row) {
  // Starting from zeros matters: the picture slots are empty until bitmaps are made, and a digest
  // column that is not hexadecimal leaves its bytes zero.
  RichMediaResRecord r{};
  r.MediaType = static_cast<int32_t>(t.Int(row, "MediaType"));
  r.Size = static_cast<int32_t>(t.Int(row, "Size"));
  t.Put(r.FileName, row, "FileName");
  t.Digest(row, "SrcUrlMD5", r.SrcUrlMD5);
  t.Digest(row, "ContentMD5", r.ContentMD5);
  r.bCustomFace = t.Flag(row, "bCustomFace");
  r.RecentVisitDtTm = static_cast<int32_t>(t.Int(row, "RecentVisitDtTm"));
  return r;
}

// Uses row 0 and ignores later rows. An empty result caches nothing and still counts as success.
int32_t LoadOneRichMedia(const uint8_t* block, uint32_t length, const char* issuer) {
  zv::DbResult t;
  if (!t.Load(block, length)) return 0;
  if (t.Rows() == 0) return 1;
  RichMediaResRecord r = ReadRichMedia(t, 0);
  if (r.bCustomFace && r.FileName[0]) {
    std::string path = zv::RichMediaFacePath(r.FileName);
    // The flag falls when a path exists but the pictures cannot be made; an empty path keeps it.
    // In the tests broken.bmp ends with 0, while missing.bmp keeps 1 with bBitmapReady 0.
    if (!path.empty() && !zv::MakeRichMediaFaceBitmaps(r, path)) r.bCustomFace = 0;
  }
  // The nothrow form gives null instead of throwing, which is what lets the failure be logged
  // under the issuer's name and returned as 0.
  auto* entry = new (std::nothrow) RichMediaCacheEntry;
  if (!entry) {
    zv::LogAppendF("%s() error: prm_ent == NULL", issuer);
    return 0;
  }
  // Key and record must be filled in before the entry goes to the hash, which finds it by the
  // digest of the source address. The entry is not freed here afterwards.
  std::memcpy(entry->abKey, r.SrcUrlMD5, 16);
  entry->Record = r;
  RichMediaResHash_Add(entry);
  return 1;
}

}  // namespace

int32_t AccountEnvDB_CallBack_None(int32_t) { return 1; }

// Adds the groups that are not in memory yet and asks for the members of each one added.
int32_t AccountEnvDB_CallBack_LoadLinkGroup(const uint8_t* block, uint32_t length) {
  zv::DbResult t;
  if (!t.Load(block, length)) return 0;
  for (int row = 0; row < t.Rows(); ++row) {
    auto groupNo = static_cast<uint16_t>(t.Int(row, "GroupNo"));
    char name[65];
    t.Put(name, row, "GroupName", 32);
    int32_t expanded = t.Flag(row, "bExpanded");
    char existing[65];
    // Only the sign of the index matters. A known group keeps its name and expanded state, and its
    // members are not requested.
    if (ILink_GetLinkGroupByGroupNo(groupNo, existing) >= 0) continue;
    // Stops at the first group that cannot be added; the groups added before it stay.
    if (!ILink_AddLinkGroup(groupNo, name)) return 0;
    ILink_SetLinkGroupExpandByGroupNo(groupNo, static_cast<uint8_t>(expanded));
    IActEnv_LoadLinkAccountResList(groupNo);
  }
  return 1;
}

// Posts kWmAccountDbLoaded on every path, so the main form also hears of a failure. The first
// number is 0 here and 1 for the recent rich-media list; the second is 1 for success.
int32_t AccountEnvDB_CallBack_LoadAccountRes(const uint8_t* block, uint32_t length) {
  zv::DbResult t;
  if (!t.Load(block, length)) {
    zv::PostToMainForm(kWmAccountDbLoaded, 0, 0);
    return 0;
  }
  ActMasterRecord m{};
  UserDocRecord d{};
  IActEnv_GetActMaster(&m);
  // With no stored row, one is added from the record in memory, together with an empty user
  // document, so its ranks begin at 0.
  if (t.Rows() == 0) {
    IActEnv_AddMyAccountRes(&m, &d);
  } else {
    // Both records start from their current contents because ReadProfile sets just the shared
    // columns. Fields without a column, such as tmSignIn, would otherwise be lost.
    IActEnv_GetMyUserDoc(&d);
    ReadProfile(t, 0, m, d);
    m.PermitConfig = t.Char(0, "PermitConfig");
    // Has to follow ReadProfile, which supplies MyPhotoID, and come before the record is stored.
    PutFace(m);
    IActEnv_SetActMaster(&m);
    IActEnv_SetMyUserDoc(&d);
  }
  zv::PostToMainForm(kWmAccountDbLoaded, 0, 1);
  return 1;
}

int32_t AccountEnvDB_CallBack_LoadLinkAccountRes(const uint8_t* block, uint32_t length) {
  zv::DbResult t;
  if (!t.Load(block, length)) return 0;
  for (int row = 0; row < t.Rows(); ++row) {
    LinkChunkRecord l{};
    UserDocRecord d{};
    ReadProfile(t, row, l, d);
    l.Channel = static_cast<int32_t>(t.Int(row, "Channel"));
    l.GroupNo = static_cast<uint8_t>(t.Int(row, "GroupNo"));
    t.Put(l.Remark, row, "Remark");
    // A contact already in memory wins over its row: neither its profile nor its ranks are
    // touched.
    if (ILink_GetLinkActResIndexBySrvClsZVID(l.ServiceClass, l.ZVID) >= 0) continue;
    if (!ILink_AddLinkActRes(l.ServiceClass, l.ZVID, l.MyPhotoID, l.Nickname, "", l.Channel, l.GroupNo, l.Remark))
      continue;
    // The add call carries a few fields only, so the rest of the profile and the ranks are stored
    // through the index of the contact just appended at the end.
    int32_t last = ILink_GetLinkActResCount() - 1;
    ILink_SetChunk(last, &l);
    ILink_SetLinkUserDoc(last, &d);
  }
  return 1;
}

// All rows are taken as the own account's; their ServiceClass and ZVID are not looked at.
int32_t AccountEnvDB_CallBack_LoadPrsnCastMsg(const uint8_t* block, uint32_t length) {
  return LoadPrsnItems(block, length, true);
}

int32_t AccountEnvDB_CallBack_LoadLinkPrsnCastMsg(const uint8_t* block, uint32_t length) {
  return LoadPrsnItems(block, length, false);
}

// Differs from the download variant below just in the name that goes into the log.
int32_t AccountEnvDB_CallBack_LoadRichMediaRes(const uint8_t* block, uint32_t length) {
  return LoadOneRichMedia(block, length, "AccountEnvDB_CallBack_LoadRichMediaRes");
}

int32_t AccountEnvDB_CallBack_DownloadRichMediaRes(const uint8_t* block, uint32_t length) {
  return LoadOneRichMedia(block, length, "AccountEnvDB_CallBack_DownloadRichMediaRes");
}

int32_t AccountEnvDB_CallBack_LoadRichMediaRes_RecentList(const uint8_t* block, uint32_t length) {
  zv::DbResult t;
  if (!t.Load(block, length)) {
    zv::PostToMainForm(kWmAccountDbLoaded, 1, 0);
    return 0;
  }
  for (int row = 0; row < t.Rows(); ++row) {
    RichMediaResRecord r = ReadRichMedia(t, row);
    // The record is in the list before any picture is made. A refused record or one without a
    // custom face needs nothing more.
    if (!IActEnv_AddRichMediaRes(&r, r.RecentVisitDtTm) || !r.bCustomFace) continue;
    int32_t last = IActEnv_GetRichMediaResCount() - 1;
    // Works on a copy of the stored entry, which must be written back below or the new bitmap
    // handles would not reach the list.
    RichMediaResRecord e{};
    if (!IActEnv_GetRichMediaResByIndex(last, &e)) continue;
    // Bitmaps not all made are already freed and their slots empty, so
    // writing the entry back frees any it held and keeps its face flag.
    if (e.FileName[0]) {
      std::string path = zv::RichMediaFacePath(e.FileName);
      if (!path.empty()) zv::MakeRichMediaFaceBitmaps(e, path);
    }
    IActEnv_SetRichMediaResByIndex(last, &e);
  }
  zv::PostToMainForm(kWmAccountDbLoaded, 1, 1);
  return 1;
}
