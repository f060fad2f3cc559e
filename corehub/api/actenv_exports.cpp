/*
 * Gives callers flat copies of the signed-in account's state and takes them back: the user
 * document as an ActMasterRecord, the sign-in values of the environment as an ActChunkRecord.
 * Field tables expanded by macros drive both directions. The other functions keep a start flag, a
 * pool of pending load tasks and the online friend counts in file-level variables, which do not
 * depend on g_pZvActEnvConfig. Presence data and the mini space settings belong to the
 * environment, and the calls on them do nothing without one.
 */
#include "corehub/api/actenv_exports.h"

#include <cstring>

#include "common/fixedtext.h"
#include "corehub/api/copyfields.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"

namespace {

// The master record against the user document: (record field, document
// field). One table serves both directions, so a copy out and back in is
// an identity for every field the record carries.
#define ZV_MASTER_TEXTS(X)                                                                          \
  X(dn, strAccountNoText) X(szAccountFolder, strAccountFolder) X(CustomFaceMD5, strCustomFaceMD5) \
  X(permit_quest, strPermitQuest) X(permit_answer, strPermitAnswer) X(psw_quest, strPswQuest)     \
  X(Nickname, strNickname) X(Signature, strSignature) X(Academy, strAcademy) X(Region, strRegion) \
  X(Province, strProvince) X(City, strCity) X(PersonalPortalURL, strPersonalPortalURL)             \
  X(PersonalNote, strPersonalNote) X(firm, strFirm) X(name, strBcName) X(depm, strDepartment)     \
  X(pos, strPosition) X(addr, strAddr) X(postcode, strPostcode) X(tel, strTel) X(mobi, strMobile)  \
  X(email, strEmail)

// Kept apart from the texts because these go through zv::Put in both directions, while texts need
// PutText on the way out and GetText on the way in. The reserved bytes and the face are in neither
// table and are copied by hand.
#define ZV_MASTER_NUMBERS(X)                                                                      \
  X(tmSignIn, tmSignIn) X(tmLastContact, tmLastContact) X(nReserved, nReserved)                   \
  X(UpdatedDtTm, tmUpdatedDtTm) X(ServiceClass, ui16SrvCls) X(ZVID, ui64ZVID)                     \
  X(chReserved2, chReserved2) X(PermitConfig, chPermitCfg) X(Property, nProperty)                 \
  X(MyPhotoID, ui16MyPhotoID) X(bSex, bSex) X(BirthdayDt, dtBirthday) X(credit, ui16Credit)       \
  X(balance, dBalance) X(bonus, nBonus) X(AnimalSymbol, chAnimalSymbol)                           \
  X(Constellation, chConstellation) X(BloodType, chBloodType) X(Vocation, chVocation)             \
  X(bc_permit, bBcPermit)

// The chunk against the environment; the names are the same on both sides
// (the environment keeps the saved-login value before sign-in value 2).
#define ZV_CHUNK_FIELDS(X)                                                                      \
  X(bSignedOut) X(nState1) X(nState2) X(bSignedIn) X(abSignInValue2) X(abSavedLogin)           \
  X(abSignInValue3) X(nSignInWord) X(abChunkData) X(nState3)

constexpr int kLoadTaskCount = 30;

// Account-level values that live beside the environment.
uint8_t g_chStartLoadFlag = 0;
// Nonzero marks a task still to be done. All entries start at 0, so the pool counts as finished
// until IActEnv_ClearLoadTaskPool is called.
uint8_t g_abLoadTaskPool[kLoadTaskCount] = {};
int32_t g_anOnlineFriendCount[4] = {};
int32_t g_tmOnlineFriendCountStart = 0;

TZvUserDoc* UserDoc() { return g_pZvActEnvConfig ? g_pZvActEnvConfig->pUserDoc : nullptr; }

void ClearList(TZvShareMsgList* list) {
  if (list) list->Clear();
}

}  // namespace

// Without a user document the record is left untouched, so a caller that may be signed out should
// initialise it first.
void IActEnv_GetActMaster(ActMasterRecord* r) {
  const TZvUserDoc* d = UserDoc();
  if (!r || !d) return;
#define ZV_OUT_TEXT(rf, df) zv::PutText(r->rf, d->df);
#define ZV_OUT_NUMBER(rf, df) zv::Put(&r->rf, d->df);
  ZV_MASTER_TEXTS(ZV_OUT_TEXT)
  ZV_MASTER_NUMBERS(ZV_OUT_NUMBER)
#undef ZV_OUT_TEXT
#undef ZV_OUT_NUMBER
  static_assert(sizeof(r->abReserved) == sizeof(d->ui64Reserved));
  // A byte array on one side and a 64-bit integer on the other: the bytes are copied as they lie
  // in memory, and the assertion keeps both sizes equal.
  std::memcpy(r->abReserved, &d->ui64Reserved, sizeof(r->abReserved));
  const TZvActFace* face = d->pActFace;
  r->ui32FaceEntry = face ? face->hEntry : 0;
  // This order fixes the meaning of aui32FacePict: sizes 16, 20 and 40, each followed by its gray
  // picture, so index 3 is k20Gray. Without a face all six are 0.
  const TZvActFace::Picture pictures[6] = {TZvActFace::k16, TZvActFace::k16Gray, TZvActFace::k20,
                                           TZvActFace::k20Gray, TZvActFace::k40, TZvActFace::k40Gray};
  for (int i = 0; i < 6; ++i) r->aui32FacePict[i] = face ? face->hBmp[pictures[i]] : 0;
}

// The picture handles in the record are not read back; they follow from the face.
void IActEnv_SetActMaster(const ActMasterRecord* r) {
  TZvUserDoc* d = UserDoc();
  if (!r || !d) return;
#define ZV_IN_TEXT(rf, df) d->df = zv::GetText(r->rf);
#define ZV_IN_NUMBER(rf, df) zv::Put(&d->df, r->rf);
  ZV_MASTER_TEXTS(ZV_IN_TEXT)
  ZV_MASTER_NUMBERS(ZV_IN_NUMBER)
#undef ZV_IN_TEXT
#undef ZV_IN_NUMBER
  std::memcpy(&d->ui64Reserved, r->abReserved, sizeof(r->abReserved));
  // The face comes back by its handle; a handle of no living face is no face.
  d->pActFace = TZvActFace::FromHandle(r->ui32FaceEntry);
}

// Copied field by field, since record and environment do not hold the fields in the same order.
void IActEnv_GetChunk(ActChunkRecord* r) {
  const TZvActEnvConfig* e = g_pZvActEnvConfig;
  if (!r || !e) return;
#define ZV_OUT_FIELD(f) zv::Put(&r->f, e->f);
  ZV_CHUNK_FIELDS(ZV_OUT_FIELD)
#undef ZV_OUT_FIELD
}

void IActEnv_SetChunk(const ActChunkRecord* r) {
  TZvActEnvConfig* e = g_pZvActEnvConfig;
  if (!r || !e) return;
#define ZV_IN_FIELD(f) zv::Put(&e->f, r->f);
  ZV_CHUNK_FIELDS(ZV_IN_FIELD)
#undef ZV_IN_FIELD
}

void IActEnv_SetStartLoadFlag(uint8_t flag) { g_chStartLoadFlag = flag; }
uint8_t IActEnv_GetStartLoadFlag() { return g_chStartLoadFlag; }

// Sets all 30 entries to 1, which makes every task pending rather than removing it. Call it before
// the tasks start, as it would also revive those already done.
void IActEnv_ClearLoadTaskPool() { std::memset(g_abLoadTaskPool, 1, sizeof(g_abLoadTaskPool)); }

void IActEnv_DeleteLoadTask(int32_t index) {
  if (index >= 0 && index < kLoadTaskCount) g_abLoadTaskPool[index] = 0;
}

// Looks at the first count entries, at most 30. After a refill with tasks 0 and 1 deleted, a count
// of 2 gives true and 3 gives false; a count of 0 or less gives true, as nothing is checked.
bool IActEnv_CheckIfLoadTaskPoolFinish(int32_t count) {
  int32_t n = count < kLoadTaskCount ? count : kLoadTaskCount;
  for (int32_t i = 0; i < n; ++i)
    if (g_abLoadTaskPool[i]) return false;
  return true;
}

// Starts a new period: the time is set and the four counts return to 0.
// IActEnv_SetOnlineFriendCount later changes the counts but not the time.
void IActEnv_InitialOnlineFriendCount(int32_t startTime) {
  g_tmOnlineFriendCountStart = startTime;
  std::memset(g_anOnlineFriendCount, 0, sizeof(g_anOnlineFriendCount));
}

void IActEnv_SetOnlineFriendCount(int32_t a, int32_t b, int32_t c, int32_t d) {
  g_anOnlineFriendCount[0] = a;
  g_anOnlineFriendCount[1] = b;
  g_anOnlineFriendCount[2] = c;
  g_anOnlineFriendCount[3] = d;
}

void IActEnv_GetOnlineFriendCount(int32_t* a, int32_t* b, int32_t* c, int32_t* d) {
  // Any of the four pointers may be null; that value is then left out.
  int32_t* out[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i)
    if (out[i]) *out[i] = g_anOnlineFriendCount[i];
}

int32_t IActEnv_GetOnlineFriendCountStartTime(int32_t* out) {
  if (out) *out = g_tmOnlineFriendCountStart;
  return g_tmOnlineFriendCountStart;
}

// Empties the lists but keeps the list objects, and skips lists that are null. The two chat URL
// lists are emptied without a change to their dirty flags, unlike the wall, the recommended URLs
// and the mini pages.
void IActEnv_ClearAllMyPresence() {
  TZvActEnvConfig* e = g_pZvActEnvConfig;
  if (!e) return;
  e->bDirtyNote = 0;
  e->strNote.clear();
  for (EZvPrsnList kind : {kPrsnWall, kPrsnRecommUrl}) {
    e->aPrsnLists[kind].bDirty = 0;
    ClearList(e->aPrsnLists[kind].pList);
  }
  ClearList(e->aPrsnLists[kPrsnRecvChatUrl].pList);
  ClearList(e->aPrsnLists[kPrsnSendChatUrl].pList);
  for (int page = 0; page < kMiniPageCount; ++page) {
    e->bDirtyMiniPage[page] = 0;
    ClearList(e->pMiniPageList[page]);
  }
  e->bDirtyMiniSpaceCfg = 0;
  zv::ResetMyMiniSpaceCfg();
}

// Valid are families 0 to 2 and indexes 0 to 19. Anything else, or no environment, gives 0, the
// same answer as an entry that is not expanded.
int32_t IActEnv_GetMyMiniPortalExpanded(int32_t family, int32_t index) {
  const TZvActEnvConfig* e = g_pZvActEnvConfig;
  if (!e || family < 0 || family > 2 || index < 0 || index >= 20) return 0;
  return e->anMiniPortalExpanded[family][index] ? 1 : 0;
}

void IActEnv_SetMyMiniPortalExpanded(int32_t family, int32_t index, uint8_t flag) {
  TZvActEnvConfig* e = g_pZvActEnvConfig;
  if (!e || family < 0 || family > 2 || index < 0 || index >= 20) return;
  // Stored as 0 or 1 whatever the flag's value: 5 becomes 1.
  e->anMiniPortalExpanded[family][index] = flag ? 1 : 0;
}

namespace zv {

void ResetMiniSpaceCfg(tagMiniSpaceConfig& cfg) {
  double day = 0;
  EncodeDate(2011, 7, 1, day);
  // Replaces the whole configuration, so the expiry times have to be set after it. Both get 1 July
  // 2011, which is 15156 days after 1970-01-01, or 1309478400 seconds.
  cfg = tagMiniSpaceConfig(2011);
  cfg.tmWallExpire = cfg.tmMiniPageExpire = VekorEncdecCBDt2AnsiCppDt(day);
}

void ResetMyMiniSpaceCfg() {
  if (g_pZvActEnvConfig) ResetMiniSpaceCfg(g_pZvActEnvConfig->MyMiniSpaceCfg);
}

}  // namespace zv
