/*
 * Runs the SQL that reads and writes three tables of the account database through zv::DbRun, which
 * gets a name for its failure line, a statement, the shared handle g_hAccountEnvDB, a callback and
 * the bound values. Values are bound by position, so the order of the Int and Text calls has to
 * follow the question marks of the statement; a swap would compile and store values under the
 * wrong column. Loaders return nothing themselves: their rows go to the callback picked from
 * zv::DbCallbacks(). Account and presence writers shorten the caller's record first and bind it
 * afterwards.
 */
#include "corehub/api/actdb_exports.h"

#include <string>

#include "corehub/api/dbcallbacks.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "platform/clock.h"

namespace {

// Stamps group rows only. Account rows carry tmSignIn or 0 instead, and presence items bring their
// own UpdatedDtTm.
int64_t Now() { return static_cast<int64_t>(plat::TimeNow()); }

// The widths the columns allow: a NUL at the last position of each, so the
// caller sees its record shortened as the row stores it.
template <typename R>
void CutProfile(R& r) {
  // Each index is the number of bytes kept, so Nickname[12] leaves at most 12, and the array in R
  // needs at least one element more than that. The cut also ends a text that came without a
  // terminator, so it has to run before the fields are bound.
  r.CustomFaceMD5[32] = 0;
  r.Nickname[12] = 0;
  r.Signature[50] = 0;
  r.Academy[30] = 0;
  r.Region[2] = 0;
  r.Province[16] = 0;
  r.City[16] = 0;
  r.PersonalPortalURL[255] = 0;
  r.PersonalNote[255] = 0;
}

// Property .. PersonalNote, then the four ranks: the columns both kinds of
// row take from their record and the user document.
template <typename R>
void BindProfile(zv::SqlParams& p, const R& r, const UserDocRecord& d) {
  // Binds 21 values in the order of ZV_PROFILE_COLUMNS and ZV_PROFILE_SETS; a column added to one
  // has to be added to all three. The birthday goes in as seconds: day number 25570 (1970-01-02)
  // is stored as 86400.
  p.Int(r.Property)
      .Text(r.Nickname)
      .Text(r.Signature)
      .Int(r.MyPhotoID)
      .Text(r.CustomFaceMD5)
      .Text(zv::FlagText(r.bSex))
      .Int(VekorEncdecCBDt2AnsiCppDt(r.BirthdayDt))
      .Text(zv::CharText(r.AnimalSymbol))
      .Text(zv::CharText(r.Constellation))
      .Text(zv::CharText(r.BloodType))
      .Text(r.Academy)
      .Text(r.Region)
      .Text(r.Province)
      .Text(r.City)
      .Text(zv::CharText(r.Vocation))
      .Text(r.PersonalPortalURL)
      .Text(r.PersonalNote)
      .Int(d.ui16RankOnline)
      .Int(d.ui32ExpertOnline)
      .Int(d.ui16RankShare)
      .Int(d.ui32ExpertShare);
}

// Both halves of the key must match: with (1, 10001) signed in, (2, 10001) is a contact. Without
// an environment or user document nobody is "me", and each account is treated as a contact.
bool IsMe(uint16_t serviceClass, uint64_t zvid) {
  const TZvUserDoc* u = g_pZvActEnvConfig ? g_pZvActEnvConfig->pUserDoc : nullptr;
  return u && u->ui16SrvCls == serviceClass && u->ui64ZVID == zvid;
}

#define ZV_PROFILE_COLUMNS                                                                              \
  "Property, Nickname, Signature, MyPhotoID, CustomFaceMD5, bSex, BirthdayDt, AnimalSymbol, "          \
  "Constellation, BloodType, Academy, Region, Province, City, Vocation, PersonalPortalURL, PersonalNote, " \
  "RankOnline, ExpertOnline, RankShare, ExpertShare"
// The same 21 columns in the same order as ZV_PROFILE_COLUMNS, which lets BindProfile serve INSERT
// and UPDATE alike.
#define ZV_PROFILE_SETS                                                                                    \
  "Property = ?, Nickname = ?, Signature = ?, MyPhotoID = ?, CustomFaceMD5 = ?, bSex = ?, BirthdayDt = ?, " \
  "AnimalSymbol = ?, Constellation = ?, BloodType = ?, Academy = ?, Region = ?, Province = ?, City = ?, "   \
  "Vocation = ?, PersonalPortalURL = ?, PersonalNote = ?, RankOnline = ?, ExpertOnline = ?, RankShare = ?, " \
  "ExpertShare = ?"
// RankInGroup is not among the columns read; a decoder sees the rank only as the order of the
// rows.
#define ZV_CONTACT_COLUMNS \
  "ServiceClass, ZVID, GroupNo, Channel, Remark, PermitConfig, " ZV_PROFILE_COLUMNS ", UpdatedDtTm"

constexpr zv::SqlText kLoadGroups =
    "SELECT GroupNo, GroupName, bExpanded, UpdatedDtTm FROM LINK_GROUP ORDER BY GroupNo";
constexpr zv::SqlText kAddGroup =
    "INSERT INTO LINK_GROUP (GroupNo, GroupName, bExpanded, UpdatedDtTm) VALUES (?, ?, ?, ?)";
constexpr zv::SqlText kUpdateGroup =
    "UPDATE LINK_GROUP SET GroupName = ?, bExpanded = ?, UpdatedDtTm = ? WHERE GroupNo = ?";
constexpr zv::SqlText kDeleteGroup = "DELETE FROM LINK_GROUP WHERE GroupNo = ?";

constexpr zv::SqlText kLoadMine = "SELECT ServiceClass, ZVID, PermitConfig, " ZV_PROFILE_COLUMNS
                                  ", UpdatedDtTm FROM ACCOUNT_RES WHERE ServiceClass = ? AND ZVID = ?";
constexpr zv::SqlText kLoadContact =
    "SELECT " ZV_CONTACT_COLUMNS " FROM ACCOUNT_RES WHERE ServiceClass = ? AND ZVID = ?";
constexpr zv::SqlText kLoadGroupContacts =
    "SELECT " ZV_CONTACT_COLUMNS " FROM ACCOUNT_RES WHERE GroupNo = ? ORDER BY RankInGroup";
// Takes 29 values: 7 before the profile, 21 from BindProfile and the time. Own and contact rows
// share it, so each writer fills the columns it has no value for with 0 or empty text.
constexpr zv::SqlText kAddAccount =
    "INSERT INTO ACCOUNT_RES (ServiceClass, ZVID, GroupNo, RankInGroup, Channel, Remark, PermitConfig, "
    ZV_PROFILE_COLUMNS ", UpdatedDtTm) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?)";
// Leaves GroupNo, RankInGroup, Channel and Remark of the own row as they are.
constexpr zv::SqlText kUpdateMine =
    "UPDATE ACCOUNT_RES SET PermitConfig = ?, " ZV_PROFILE_SETS ", UpdatedDtTm = ? WHERE ServiceClass = ? AND ZVID = ?";
// PermitConfig is left out, so a contact's row keeps the value it was inserted with.
constexpr zv::SqlText kUpdateContact =
    "UPDATE ACCOUNT_RES SET GroupNo = ?, RankInGroup = ?, Channel = ?, Remark = ?, " ZV_PROFILE_SETS
    ", UpdatedDtTm = ? WHERE ServiceClass = ? AND ZVID = ?";
// Touches ACCOUNT_RES alone; presence items of the account have their own delete.
constexpr zv::SqlText kDeleteAccount = "DELETE FROM ACCOUNT_RES WHERE ServiceClass = ? AND ZVID = ?";

constexpr zv::SqlText kLoadItems =
    "SELECT ServiceClass, ZVID, Type, Content, UpdatedDtTm FROM PRESENCE_CASTMSG "
    "WHERE Type = ? AND ServiceClass = ? AND ZVID = ? ORDER BY UpdatedDtTm DESC";
constexpr zv::SqlText kAddItem =
    "INSERT INTO PRESENCE_CASTMSG (ServiceClass, ZVID, Type, Content, UpdatedDtTm) VALUES (?, ?, ?, ?, ?)";
constexpr zv::SqlText kUpdateItem =
    "UPDATE PRESENCE_CASTMSG SET Content = ?, UpdatedDtTm = ? WHERE ServiceClass = ? AND ZVID = ? AND Type = ?";
constexpr zv::SqlText kDeleteItem =
    "DELETE FROM PRESENCE_CASTMSG WHERE ServiceClass = ? AND ZVID = ? AND Type = ?";

// Keeps 4 bytes of the type and 1020 of the content: "MP256" becomes "MP25". The type is part of
// the key in update and delete, so these must cut it just as the insert did.
void CutItem(PrsnCastMsgRecord& r) {
  r.Type[4] = 0;
  r.Content[1020] = 0;
}

}  // namespace

void IActEnv_LoadLinkGroupList() {
  // The name passed here lacks the "List" of the export. It is the wording of the failure line,
  // which the tests compare exactly.
  zv::DbRun("IActEnv_LoadLinkGroup", ZV_SQL_SELECT, kLoadGroups, g_hAccountEnvDB, zv::DbCallbacks().pfLoadLinkGroup);
}

void IActEnv_AddLinkGroup(uint16_t groupNo, const char* name, uint8_t bExpanded) {
  zv::DbRun("IActEnv_AddLinkGroup", ZV_SQL_INSERT, kAddGroup, g_hAccountEnvDB, zv::DbCallbacks().pfAccountNone,
            zv::SqlParams().Int(groupNo).Text(zv::TextOrEmpty(name)).Text(zv::FlagText(bExpanded)).Int(Now()));
}

void IActEnv_UpdateLinkGroup(uint16_t groupNo, const char* name, uint8_t bExpanded) {
  zv::DbRun("IActEnv_UpdateLinkGroup", ZV_SQL_UPDATE, kUpdateGroup, g_hAccountEnvDB, zv::DbCallbacks().pfAccountNone,
            zv::SqlParams().Text(zv::TextOrEmpty(name)).Text(zv::FlagText(bExpanded)).Int(Now()).Int(groupNo));
}

void IActEnv_DeleteLinkGroup(uint16_t groupNo) {
  zv::DbRun("IActEnv_DeleteLinkGroup", ZV_SQL_DELETE, kDeleteGroup, g_hAccountEnvDB, zv::DbCallbacks().pfAccountNone,
            zv::SqlParams().Int(groupNo));
}

// Statement and decoder are chosen together, because the own row is read without GroupNo, Channel
// and Remark while the contacts' decoder gets them.
void IActEnv_LoadAccountRes(uint16_t serviceClass, uint64_t zvid) {
  const TZvDbCallbacks& cb = zv::DbCallbacks();
  if (IsMe(serviceClass, zvid))
    zv::DbRun("IActEnv_LoadAccountRes", ZV_SQL_SELECT, kLoadMine, g_hAccountEnvDB, cb.pfLoadAccountRes,
              zv::AccountKeyParams(serviceClass, zvid));
  else
    zv::DbRun("IActEnv_LoadAccountRes", ZV_SQL_SELECT, kLoadContact, g_hAccountEnvDB, cb.pfLoadLinkAccountRes,
              zv::AccountKeyParams(serviceClass, zvid));
}

void IActEnv_LoadLinkAccountResList(uint16_t groupNo) {
  // May be called from inside the group decoder, while that one is still walking its own rows.
  zv::DbRun("IActEnv_LoadLinkAccountRes", ZV_SQL_SELECT, kLoadGroupContacts, g_hAccountEnvDB,
            zv::DbCallbacks().pfLoadLinkAccountRes, zv::SqlParams().Int(groupNo));
}

void IActEnv_AddMyAccountRes(ActMasterRecord* m, const UserDocRecord* d) {
  // A null record or document ends the call silently: nothing is cut, run or logged.
  if (!m || !d) return;
  CutProfile(*m);
  zv::SqlParams p = zv::AccountKeyParams(m->ServiceClass, m->ZVID);
  // GroupNo, RankInGroup, Channel and Remark have no meaning in the master record, so they get 0
  // and empty text; PermitConfig closes the seven leading values.
  p.Int(0).Int(0).Int(0).Text("").Text(zv::CharText(m->PermitConfig));
  BindProfile(p, *m, *d);
  p.Int(m->tmSignIn);
  zv::DbRun("IActEnv_AddMyAccountRes", ZV_SQL_INSERT, kAddAccount, g_hAccountEnvDB, zv::DbCallbacks().pfAccountNone,
            p);
}

void IActEnv_UpdateMyAccountRes(ActMasterRecord* m, const UserDocRecord* d) {
  if (!m || !d) return;
  CutProfile(*m);
  zv::SqlParams p;
  p.Text(zv::CharText(m->PermitConfig));
  BindProfile(p, *m, *d);
  // The key comes last here because WHERE follows SET. SQLite integers are signed, hence the cast
  // of the 64-bit number.
  p.Int(m->tmSignIn).Int(m->ServiceClass).Int(static_cast<int64_t>(m->ZVID));
  zv::DbRun("IActEnv_UpdateMyAccountRes", ZV_SQL_UPDATE, kUpdateMine, g_hAccountEnvDB,
            zv::DbCallbacks().pfAccountNone, p);
}

void IActEnv_AddLinkAccountRes(int32_t rankInGroup, LinkChunkRecord* l, const UserDocRecord* d) {
  if (!l || !d) return;
  CutProfile(*l);
  l->Remark[16] = 0;
  zv::SqlParams p = zv::AccountKeyParams(l->ServiceClass, l->ZVID);
  p.Int(l->GroupNo).Int(rankInGroup).Int(l->Channel).Text(l->Remark).Text("");
  BindProfile(p, *l, *d);
  // UpdatedDtTm of a contact is written as 0, both here and in the update.
  p.Int(0);
  zv::DbRun("IActEnv_AddLinkAccountRes", ZV_SQL_INSERT, kAddAccount, g_hAccountEnvDB,
            zv::DbCallbacks().pfAccountNone, p);
}

void IActEnv_UpdateLinkAccountRes(int32_t rankInGroup, LinkChunkRecord* l, const UserDocRecord* d) {
  if (!l || !d) return;
  CutProfile(*l);
  l->Remark[16] = 0;
  zv::SqlParams p;
  // If no row has this key, the UPDATE changes nothing and does not insert one.
  p.Int(l->GroupNo).Int(rankInGroup).Int(l->Channel).Text(l->Remark);
  BindProfile(p, *l, *d);
  p.Int(0).Int(l->ServiceClass).Int(static_cast<int64_t>(l->ZVID));
  zv::DbRun("IActEnv_UpdateLinkAccountRes", ZV_SQL_UPDATE, kUpdateContact, g_hAccountEnvDB,
            zv::DbCallbacks().pfAccountNone, p);
}

void IActEnv_DeleteAccountRes(uint16_t serviceClass, uint64_t zvid) {
  zv::DbRun("IActEnv_DeleteAccountRes", ZV_SQL_DELETE, kDeleteAccount, g_hAccountEnvDB,
            zv::DbCallbacks().pfAccountNone, zv::AccountKeyParams(serviceClass, zvid));
}

// Own and contacts' items use one statement and differ only in the decoder. The type is bound
// uncut, so it has to be given as stored: "MP25", not "MP256".
void IActEnv_LoadPrsnCastMsg(const char* type, uint16_t serviceClass, uint64_t zvid) {
  const TZvDbCallbacks& cb = zv::DbCallbacks();
  zv::SqlParams p;
  p.Text(zv::TextOrEmpty(type)).Int(serviceClass).Int(static_cast<int64_t>(zvid));
  zv::DbRun("IActEnv_LoadPrsnCastMsg", ZV_SQL_SELECT, kLoadItems, g_hAccountEnvDB,
            IsMe(serviceClass, zvid) ? cb.pfLoadPrsnCastMsg : cb.pfLoadLinkPrsnCastMsg, p);
}

// Type and content are bound as they are: no quote is changed.
void IActEnv_AddPrsnCastMsg(PrsnCastMsgRecord* r) {
  if (!r) return;
  CutItem(*r);
  zv::SqlParams p = zv::AccountKeyParams(r->ServiceClass, r->ZVID);
  p.Text(r->Type).Text(r->Content).Int(r->UpdatedDtTm);
  zv::DbRun("IActEnv_AddPrsnCastMsg", ZV_SQL_INSERT, kAddItem, g_hAccountEnvDB, zv::DbCallbacks().pfAccountNone, p);
}

// Matches on account and type but not on time, so if the account has several items of this type,
// all of them get the new content and time.
void IActEnv_UpdatePrsnCastMsg(PrsnCastMsgRecord* r) {
  if (!r) return;
  CutItem(*r);
  zv::SqlParams p;
  p.Text(r->Content).Int(r->UpdatedDtTm).Int(r->ServiceClass).Int(static_cast<int64_t>(r->ZVID)).Text(r->Type);
  zv::DbRun("IActEnv_UpdatePrsnCastMsg", ZV_SQL_UPDATE, kUpdateItem, g_hAccountEnvDB,
            zv::DbCallbacks().pfAccountNone, p);
}

// The buffer must be writable when the type is longer than 4 characters. The length is tested
// before the cut because a short type such as "N" may sit in a 2-byte array, where index 4 would
// be out of bounds.
void IActEnv_DeletePrsnCastMsg(uint16_t serviceClass, uint64_t zvid, char* type) {
  if (!type) return;
  // Cut in place to the column's width, as the row would hold it.
  if (std::string(type).size() > 4) type[4] = 0;
  zv::SqlParams p = zv::AccountKeyParams(serviceClass, zvid);
  p.Text(type);
  zv::DbRun("IActEnv_DeletePrsnCastMsg", ZV_SQL_DELETE, kDeleteItem, g_hAccountEnvDB,
            zv::DbCallbacks().pfAccountNone, p);
}
