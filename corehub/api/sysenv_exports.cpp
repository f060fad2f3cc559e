/*
 * Lets callers read and change the in-memory system configuration through flat records, fixed-size
 * buffers and list indexes. Each export finds its data anew, through Sys() and Browser() or a
 * global list, and treats a missing one as empty or as failure. Field lists written as X-macros
 * drive the record copies in both directions, so a pair added to a list is both read and written.
 * Lists of objects are searched by a text key, which has to be built the same way for adding and
 * for finding. Nothing here writes to the database.
 */
#include "corehub/api/sysenv_exports.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "common/fixedtext.h"
#include "common/log.h"
#include "corehub/api/copyfields.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/facebitmaps.h"
#include "corehub/api/settingstools.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/vekorservice.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "platform/files.h"
#include "platform/gbk.h"

// Null until the first ISysEnv_AddChildWnd, and null again after ISysEnv_FreeAllChildWnds. Entries
// are keyed by the hex text of a 16-byte GUID.
plat::StringList<TVekorWndHandleEntry>* g_pZvChildWnds = nullptr;

namespace {

// The system chunk against TZvSysEnvConfig (e) and TZvBrowserConfig (b):
// (record field, memory field); each list serves both directions.
#define ZV_SYS_NUMBERS(X) \
  X(nSysWord0, nSelAccountIndex) X(nSysWord1, nCurAccountIndex) X(world, world) X(founder, founder) X(chaos, chaos)
#define ZV_SYS_TEXTS(X) X(szInstallFolder, strInstallFolder)
// Elements of the record's arrays are paired one by one with separate memory fields, so the index
// in each pair carries the meaning: anBlockFlags[3] is bBlockFloatAd.
#define ZV_BROWSER_NUMBERS(X)                                                                     \
  X(anLayout, anLayout) X(syslk_port, ui16Port) X(ui16Value590, ui16Value2) X(ui16Value592, nValue3) \
  X(syslk_startauto_p, bStartAutoProgram) X(syslk_relogin_p, bReloginProgram)                    \
  X(syslk_startauto_act, bStartAutoAccount) X(syslk_autologin_act, bAutoLoginAccount)            \
  X(sysag_type, nProxyType) X(sysag_ip, nProxyIP) X(sysag_port, nProxyPort)                      \
  X(anFlags720, anFlags3) X(anBlockFlags[0], bBlockFlag1) X(anBlockFlags[1], bBlockLaunchAuto)   \
  X(anBlockFlags[2], bBlockFlag3) X(anBlockFlags[3], bBlockFloatAd)                              \
  X(anBlockFlags[4], bBlockHtmlDialog) X(anBlockFlags[5], bBlockFlag6)                           \
  X(anMediaBlocks[0], bBlockFlash) X(anMediaBlocks[1], bBlockImage) X(anMediaBlocks[2], bBlockVideo) \
  X(anMediaBlocks[3], bBlockAudio) X(anMediaBlocks[4], bBlockScript)                             \
  X(anMediaBlocks[5], bBlockApplet) X(anMediaBlocks[6], bBlockActiveX)                           \
  X(anShareSwitches, anShareSwitches) X(anViewSrcSwitches, anViewSrcSwitches)                    \
  X(anChannelSrcSwitches, anChannelSrcSwitches)
// The proxy password is a credential: copied, never logged.
#define ZV_BROWSER_TEXTS(X) \
  X(sysag_user, strProxyUser) X(sysag_psw, strProxyPassword) X(szBlockedSound, strBlockedSound)

// The UI chunk against TZvSysEnvConfig.
#define ZV_UI_NUMBERS(X)                                                                      \
  X(sysclosebtn_mini, bCloseBtnMinimizes) X(sysclosebtn_tipsnotpop, bCloseBtnTipsNotPop)     \
  X(actenv_visonline, bShowOnline) X(actenv_visremark, bShowRemark) X(anUiWords1, anUiWords1) \
  X(anUiWords2, anUiWords2) X(anUiWords3, anUiWords3)
#define ZV_UI_TEXTS(X) X(szUiText, strUiText) X(szLocalCity, strLocalCity) X(szFontName, strFontName)

// A remembered account against HistoryActRecord. The saved-login values
// are credentials: copied, never logged.
#define ZV_HISTORY_NUMBERS(X)                                                                      \
  X(ui16SrvCls, ui16SrvCls) X(ui64ZVID, ui64ZVID) X(ui16MyPhotoID, ui16MyPhotoID)                  \
  X(abConfirmedCheckDigest, abConfirmedCheckDigest) X(abOfferedCheckDigest, abOfferedCheckDigest) \
  X(abConfirmedServerDigest, abConfirmedServerDigest)                                              \
  X(abOfferedServerDigest, abOfferedServerDigest) X(abSavedLoginBlock, abSavedLoginBlock)          \
  X(DivezarLen, nSavedLoginLen) X(bSuccessLastReq, bSuccessLastReq) X(bAutoLogin, bAutoLogin)      \
  X(bMasterLogHidden, bMasterLogHidden) X(nWord1, nWord1) X(nWord2, nWord2) X(nValue, nValue)      \
  X(nValue2, nValue2) X(LastRequestDtTm, tmLastRequest) X(LastSuccessDtTm, tmLastSuccess)
#define ZV_HISTORY_TEXTS(X) \
  X(szNickname, strNickname) X(szAccountNoText, strAccountNoText) X(szText2, strText2)

// A tray event against TrayEventRecord.
#define ZV_TRAY_NUMBERS(X)                                                                   \
  X(ui16PhotoID, nPhotoID) X(ui32NicknameRef, pFaceBitmap) X(ui16SrvCls, ui16SrvCls)        \
  X(ui64ZVID, ui64ZVID) X(dtEvent, dtEvent) X(chKind, chKind) X(abStamp, abStamp) X(nValue, nValue)

// These four macros expand to code that uses variables named r, the record, and s, the memory
// object. A function that applies a field list has to use exactly these names. Each expansion
// brings its own semicolon, so none follows the list.
#define ZV_OUT_TEXT(rf, sf) zv::PutText(r->rf, s->sf);
#define ZV_IN_TEXT(rf, sf) s->sf = zv::GetText(r->rf);
// Serves single numbers and whole arrays alike, such as abSavedLoginBlock.
#define ZV_OUT_NUMBER(rf, sf) zv::Put(&r->rf, s->sf);
#define ZV_IN_NUMBER(rf, sf) zv::Put(&s->sf, r->rf);

TZvSysEnvConfig* Sys() { return g_pZvSysEnvConfig; }
// Checks the outer configuration first, so callers need to test only this one result.
TZvBrowserConfig* Browser() { return g_pZvSysEnvConfig ? g_pZvSysEnvConfig->pBrowserConfig : nullptr; }

// A std::string must not be built from a null pointer; here null becomes the empty text, which the
// callers then look up or add like any other.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Clears size bytes of the caller's buffer and copies the text cut to
// size - 1 bytes.
void CopyOut(const std::string& text, char* out, size_t size) {
  // The size has to be at least 1, since size - 1 would wrap at 0. With 128, a text of 200 bytes
  // gives 127 bytes and the zero left by the memset as terminator.
  std::memset(out, 0, size);
  std::memcpy(out, text.data(), text.size() < size - 1 ? text.size() : size - 1);
}

// The simple lists of texts.
template <typename T>
int32_t Count(const plat::StringList<T>* list) {
  return list ? list->Count() : 0;
}
// The buffer has to hold 128 bytes, because it is cleared in full before the copy. On failure it
// is left untouched.
template <typename T>
bool TextByIndex(const plat::StringList<T>* list, int32_t index, char* out128) {
  if (!list || !out128 || index < 0 || index >= list->Count()) return false;
  CopyOut(list->Strings(index), out128, 128);
  return true;
}
// Gives -1 when there is no list, the same sign the callers read as "not found".
template <typename T>
int32_t IndexOfText(const plat::StringList<T>* list, const char* text) {
  return list ? list->IndexOf(Text(text)) : -1;
}
// Makes no check for duplicates of its own. False means that the list does not exist.
bool AddText(plat::TextList* list, const char* text) {
  if (!list) return false;
  list->Add(Text(text));
  return true;
}
template <typename T>
bool DeleteItem(plat::StringList<T>* list, int32_t index) {
  return list && list->Delete(index);
}
template <typename T>
void ClearList(plat::StringList<T>* list) {
  if (list) list->Clear();
}

// These accessors fetch the list on each call and give null when the configuration that holds it
// is missing; the helpers above accept that null.
plat::TextList* Keywords() { return Sys() ? Sys()->pKeywordList : nullptr; }
plat::StringList<TZvAddressRec>* RecentUrls() { return Sys() ? Sys()->pRecentUrlList : nullptr; }
plat::TextList* HomePages() { return Sys() ? Sys()->pHomePageList : nullptr; }
plat::StringList<TZvAccountLog>* Accounts() { return Sys() ? Sys()->pRecentAccountList : nullptr; }
plat::TextList* Nonviolent() { return Browser() ? Browser()->pNonviolentList : nullptr; }
plat::TextList* Violent() { return Browser() ? Browser()->pViolentList : nullptr; }
plat::TextList* FilterKeywords() { return Browser() ? Browser()->pFilterKeywordList : nullptr; }

void HistoryOut(const TZvAccountLog* s, HistoryActRecord* r) {
  ZV_HISTORY_NUMBERS(ZV_OUT_NUMBER)
  ZV_HISTORY_TEXTS(ZV_OUT_TEXT)
}
// The pairs include ui16SrvCls and ui64ZVID, so the entry takes these from the record too,
// whatever it held before.
void HistoryIn(const HistoryActRecord* r, TZvAccountLog* s) {
  ZV_HISTORY_NUMBERS(ZV_IN_NUMBER)
  ZV_HISTORY_TEXTS(ZV_IN_TEXT)
}

// Copies bitmap handles, not pixels: the pictures stay with the face, and the handles depend on
// it. The two 60-pixel pictures are not part of the record.
void FaceOut(const TZvActFace* f, ActFaceRecord* r) {
  r->bValid = f->bValid;
  // Fits for faces made by ISysEnv_AddActFace60, which takes a 16-bit number to begin with.
  r->ui16PhotoID = static_cast<uint16_t>(f->nPhotoID);
  r->hBmp16 = f->hBmp[TZvActFace::k16];
  r->hBmp16Gray = f->hBmp[TZvActFace::k16Gray];
  r->hBmp20 = f->hBmp[TZvActFace::k20];
  r->hBmp20Gray = f->hBmp[TZvActFace::k20Gray];
  r->hBmp40 = f->hBmp[TZvActFace::k40];
  r->hBmp40Gray = f->hBmp[TZvActFace::k40Gray];
}

// The number is written as signed 16-bit: 300 gives "300", but 65535 gives "-1". Adding and
// finding both go through here; a key made from the unsigned value would miss the upper half of
// the range.
std::string FaceKey(uint16_t photoId) { return std::to_string(static_cast<int16_t>(photoId)); }

// Loads the face file into the 60x60 picture and draws the others from it.
bool LoadFacePictures(TZvActFace* face, const std::string& path) {
  auto big = plat::FindBitmap(face->hBmp[TZvActFace::k60]);
  // The pixel limit is handed to the loader, so an oversized picture is turned down there and the
  // face reported as failed.
  if (!big || !big->LoadFile(path, FacePictureMaxPixels())) return false;
  VekorGrayBitmapTo(big.get(), plat::FindBitmap(face->hBmp[TZvActFace::k60Gray]).get());
  const TZvActFace::Picture sizes[3][2] = {{TZvActFace::k16, TZvActFace::k16Gray},
                                           {TZvActFace::k20, TZvActFace::k20Gray},
                                           {TZvActFace::k40, TZvActFace::k40Gray}};
  for (const auto& pair : sizes) {
    // A missing small picture is skipped and the other sizes are still drawn.
    auto small = plat::FindBitmap(face->hBmp[pair[0]]);
    if (!small) continue;
    // Has to come before the grey version, which is made from the small picture and not from the
    // big one.
    plat::StretchHalftone(*small, 0, 0, small->Width(), small->Height(), *big, 0, 0, big->Width(), big->Height());
    VekorGrayBitmapTo(small.get(), plat::FindBitmap(face->hBmp[pair[1]]).get());
  }
  return true;
}

// The blocked-ad text stands outside the field lists because it is UTF-16 in memory and GBK in the
// record; BrowserIn converts it back.
void BrowserOut(const TZvBrowserConfig* s, SysChunkRecord* r) {
  ZV_BROWSER_NUMBERS(ZV_OUT_NUMBER)
  ZV_BROWSER_TEXTS(ZV_OUT_TEXT)
  zv::PutText(r->szBlockedAdText, plat::Utf16ToGbk(s->wstrBlockedAdText));
}
void BrowserIn(const SysChunkRecord* r, TZvBrowserConfig* s) {
  ZV_BROWSER_NUMBERS(ZV_IN_NUMBER)
  ZV_BROWSER_TEXTS(ZV_IN_TEXT)
  s->wstrBlockedAdText = plat::GbkToUtf16(zv::GetText(r->szBlockedAdText));
}

// Either pointer may be null when the caller wants just one of the pictures.
void CustomFaceOut(const TZvCustomFace* f, uint32_t* picture1, uint32_t* picture2) {
  if (picture1) *picture1 = f->hBmp40[0];
  if (picture2) *picture2 = f->hBmp40[1];
}

}  // namespace

// The three records.

void ISysEnv_GetChunk(SysChunkRecord* r) {
  const TZvSysEnvConfig* s = Sys();
  if (!r || !s) return;
  ZV_SYS_NUMBERS(ZV_OUT_NUMBER)
  ZV_SYS_TEXTS(ZV_OUT_TEXT)
  if (const TZvBrowserConfig* b = Browser()) BrowserOut(b, r);
}

// Overwrites every listed field, so a caller who wants to change one should start from a record
// filled by ISysEnv_GetChunk.
void ISysEnv_SetChunk(const SysChunkRecord* r) {
  TZvSysEnvConfig* s = Sys();
  if (!r || !s) return;
  ZV_SYS_NUMBERS(ZV_IN_NUMBER)
  ZV_SYS_TEXTS(ZV_IN_TEXT)
  if (TZvBrowserConfig* b = Browser()) BrowserIn(r, b);
}

void ISysEnv_GetUIChunk(SysUIChunkRecord* r) {
  const TZvSysEnvConfig* s = Sys();
  if (!r || !s) return;
  ZV_UI_NUMBERS(ZV_OUT_NUMBER)
  ZV_UI_TEXTS(ZV_OUT_TEXT)
}

// Like ISysEnv_SetChunk, this replaces all listed fields at once, the texts included.
void ISysEnv_SetUIChunk(const SysUIChunkRecord* r) {
  TZvSysEnvConfig* s = Sys();
  if (!r || !s) return;
  ZV_UI_NUMBERS(ZV_IN_NUMBER)
  ZV_UI_TEXTS(ZV_IN_TEXT)
}

namespace {

// The device record's fields sit at the record's offsets up to the local
// port; the relay slots follow the address block in memory.
struct ByteRange {
  size_t from, length;
};
// Covers bytes 0 to 59 and 64 to 89. Bytes 60 to 63 are left out in both directions, so each side
// keeps its own.
constexpr ByteRange kDeviceRanges[] = {{0, 60}, {64, 26}};
// The second range ends at 64 + 26 = 90, just behind the two-byte local port. Should that port
// move in either structure, the build stops here instead of the copy going astray.
static_assert(offsetof(SysDeviceRecord, ui16LocalPort) + 2 == 90);
static_assert(offsetof(TZvDevice, ui16LocalPort) + 2 == 90);

}  // namespace

// Copies raw bytes, which works only while both structures keep the same layout up to the port.
// The relay slots are copied by name, since their offsets differ.
void ISysEnv_GetSysDevice(SysDeviceRecord* r) {
  const TZvDevice* d = Sys() ? Sys()->pDevice : nullptr;
  if (!r || !d) return;
  for (const ByteRange& b : kDeviceRanges)
    std::memcpy(reinterpret_cast<uint8_t*>(r) + b.from, reinterpret_cast<const uint8_t*>(d) + b.from, b.length);
  // The copy takes its length from one side, so the sizes have to match. ISysEnv_SetSysDevice
  // relies on this check as well.
  static_assert(sizeof(r->aRelaySlots) == sizeof(d->aRelaySlots));
  std::memcpy(r->aRelaySlots, d->aRelaySlots, sizeof(r->aRelaySlots));
}

// The mirror of ISysEnv_GetSysDevice over the same ranges, so bytes 60 to 63 of the device survive
// a write.
void ISysEnv_SetSysDevice(const SysDeviceRecord* r) {
  TZvDevice* d = Sys() ? Sys()->pDevice : nullptr;
  if (!r || !d) return;
  for (const ByteRange& b : kDeviceRanges)
    std::memcpy(reinterpret_cast<uint8_t*>(d) + b.from, reinterpret_cast<const uint8_t*>(r) + b.from, b.length);
  std::memcpy(d->aRelaySlots, r->aRelaySlots, sizeof(d->aRelaySlots));
}

// Search keywords.

int32_t ISysEnv_GetKeywordsCount() { return Count(Keywords()); }
bool ISysEnv_GetKeywordByIndex(int32_t index, char* out128) { return TextByIndex(Keywords(), index, out128); }
int32_t ISysEnv_GetIndexOfKeyword(const char* text) { return IndexOfText(Keywords(), text); }
bool ISysEnv_AddKeyword(const char* text) { return AddText(Keywords(), text); }
bool ISysEnv_DeleteKeyword(int32_t index) { return DeleteItem(Keywords(), index); }
void ISysEnv_ClearKeyword() { ClearList(Keywords()); }

// Recent addresses.

int32_t ISysEnv_GetRecentUrlCount() { return Count(RecentUrls()); }

// The title is the list's text and the address sits in the attached object. The index is not
// tested here: a null object ends the call before Strings(index) is read.
bool ISysEnv_GetRecentUrlByIndex(int32_t index, char* title256, char* url512) {
  const plat::StringList<TZvAddressRec>* list = RecentUrls();
  const TZvAddressRec* a = list ? list->Objects(index) : nullptr;
  if (!a || !title256 || !url512) return false;
  CopyOut(list->Strings(index), title256, 256);
  CopyOut(a->strUrl, url512, 512);
  return true;
}

// Stamps the entry with the current local time. The same address can be added twice as far as this
// function is concerned.
bool ISysEnv_AddRecentUrl(const char* title, const char* url) {
  plat::StringList<TZvAddressRec>* list = RecentUrls();
  if (!list) return false;
  auto* a = new (std::nothrow) TZvAddressRec(Text(url), VekorLocalNowDateTime());
  if (!a) return false;
  list->AddObject(Text(title), a);
  return true;
}

bool ISysEnv_DeleteRecentUrl(int32_t index) { return DeleteItem(RecentUrls(), index); }
void ISysEnv_ClearRecentUrl() { ClearList(RecentUrls()); }

// Websites.

int32_t ISysEnv_GetNonviolentListCount() { return Count(Nonviolent()); }
bool ISysEnv_GetNonviolentWebsiteByIndex(int32_t index, char* out128) {
  return TextByIndex(Nonviolent(), index, out128);
}
int32_t ISysEnv_GetNonviolentIndexByWebsiteName(const char* website) { return IndexOfText(Nonviolent(), website); }
// Drops the result of AddText, so the caller does not learn when there was no list to add to.
void ISysEnv_AddNonviolentWebsite(const char* website) { AddText(Nonviolent(), website); }
bool ISysEnv_DeleteNonviolentWebsite(int32_t index) { return DeleteItem(Nonviolent(), index); }
void ISysEnv_ClearNonviolentList() { ClearList(Nonviolent()); }

int32_t ISysEnv_GetViolentListCount() { return Count(Violent()); }
bool ISysEnv_GetViolentWebsiteByIndex(int32_t index, char* out128) { return TextByIndex(Violent(), index, out128); }
int32_t ISysEnv_GetViolentIndexByWebsiteName(const char* website) { return IndexOfText(Violent(), website); }
void ISysEnv_AddViolentWebsite(const char* website) { AddText(Violent(), website); }
bool ISysEnv_DeleteViolentWebsite(int32_t index) { return DeleteItem(Violent(), index); }
void ISysEnv_ClearViolentList() { ClearList(Violent()); }

// Content-filter keywords.

int32_t ISysEnv_GetCCFilterKeywordsCount() { return Count(FilterKeywords()); }
bool ISysEnv_GetCCFilterKeywordsByIndex(int32_t index, char* out128) {
  return TextByIndex(FilterKeywords(), index, out128);
}
// Changes the list in memory; the stored row is written separately by ISysEnv_AddBlockKw.
void ISysEnv_AddCCFilterKeyword(const char* keyword) { AddText(FilterKeywords(), keyword); }
bool ISysEnv_DeleteCCFilterKeyword(int32_t index) { return DeleteItem(FilterKeywords(), index); }
void ISysEnv_ClearCCFilterKeywords() { ClearList(FilterKeywords()); }

// Home pages.

int32_t ISysEnv_GetHomePageListCount() { return Count(HomePages()); }
bool ISysEnv_GetHomePageWebsiteByIndex(int32_t index, char* out128) { return TextByIndex(HomePages(), index, out128); }
int32_t ISysEnv_GetHomePageIndexByWebsiteName(const char* website) { return IndexOfText(HomePages(), website); }
void ISysEnv_AddHomePageWebsite(const char* website) { AddText(HomePages(), website); }
bool ISysEnv_DeleteHomePageWebsite(int32_t index) { return DeleteItem(HomePages(), index); }
void ISysEnv_ClearHomePageList() { ClearList(HomePages()); }

// Without a configuration the answer is 0, which is also the index of the first page.
int32_t ISysEnv_GetDefaultHomePage() { return Sys() ? Sys()->nDefaultHomePage : 0; }

// An index outside the list becomes 0: with three pages 2 is kept, while 3 and -1 give 0. The
// pages therefore have to be in the list before the default is set.
void ISysEnv_SetDefaultHomePage(int32_t index) {
  if (!Sys()) return;
  Sys()->nDefaultHomePage = index >= 0 && index < Count(HomePages()) ? index : 0;
}

// Remembered accounts.

int32_t ISysEnv_GetHistoryActCount() { return Count(Accounts()); }

bool ISysEnv_GetHistoryActByIndex(int32_t index, HistoryActRecord* r) {
  const TZvAccountLog* s = Accounts() ? Accounts()->Objects(index) : nullptr;
  if (!s || !r) return false;
  HistoryOut(s, r);
  return true;
}

// IndexOf may give a negative index here; Objects then yields null, which is reported as 0, and
// the record stays untouched.
int32_t ISysEnv_GetHistoryActByZVID(uint16_t serviceClass, uint64_t zvid, HistoryActRecord* r) {
  plat::StringList<TZvAccountLog>* list = Accounts();
  const TZvAccountLog* s = list ? list->Objects(list->IndexOf(ZvAccountKey(serviceClass, zvid))) : nullptr;
  if (!s || !r) return 0;
  HistoryOut(s, r);
  return 1;
}

int32_t ISysEnv_SetHistoryActByZVID(uint16_t serviceClass, uint64_t zvid, const HistoryActRecord* r) {
  plat::StringList<TZvAccountLog>* list = Accounts();
  TZvAccountLog* s = list ? list->Objects(list->IndexOf(ZvAccountKey(serviceClass, zvid))) : nullptr;
  if (!s || !r) return 0;
  HistoryIn(r, s);  // the entry keeps the key it was found under
  return 1;
}

// Returns 0 for a missing list or record, for an account already listed and for lack of memory.
// The key comes from the arguments, while HistoryIn then fills the entry from the record.
int32_t ISysEnv_AddHistoryAct(uint16_t serviceClass, uint64_t zvid, const HistoryActRecord* r) {
  plat::StringList<TZvAccountLog>* list = Accounts();
  if (!list || !r) return 0;
  std::string key = ZvAccountKey(serviceClass, zvid);
  // Tested before the entry is created, so a duplicate leaves nothing to free.
  if (list->IndexOf(key) >= 0) return 0;
  auto* s = new (std::nothrow) TZvAccountLog(serviceClass, zvid);
  if (!s) return 0;
  HistoryIn(r, s);
  list->AddObject(key, s);
  return 1;
}

// Moves the entry to the end of the list: with four accounts, activating index 1 puts it at 3 and
// shifts the two behind it down by one. Indexes a caller held before are stale afterwards.
int32_t ISysEnv_ActivateHistoryAct(int32_t index) {
  plat::StringList<TZvAccountLog>* list = Accounts();
  return list && list->Move(index, list->Count() - 1) ? 1 : 0;
}

void ISysEnv_DeleteHistoryAct(int32_t index) { DeleteItem(Accounts(), index); }

// Account faces.

int32_t ISysEnv_GetActFaceCount() { return Count(g_pZvActFaces); }

bool ISysEnv_GetActFaceByIndex(int32_t index, ActFaceRecord* r) {
  const TZvActFace* f = g_pZvActFaces ? g_pZvActFaces->Objects(index) : nullptr;
  if (!f || !r) return false;
  FaceOut(f, r);
  return true;
}

// An unknown photo number does not fail but gives the first face, so the caller has a picture to
// show. The record's ui16PhotoID tells which face was really returned.
bool ISysEnv_GetActFaceByPhotoID(uint16_t photoId, ActFaceRecord* r) {
  if (!g_pZvActFaces || g_pZvActFaces->Count() <= 0) {
    zv::LogAppend("ISysEnv_GetActFaceByPhotoID() ERROR: g_pZvActFaces->Count <= 0");
    return false;
  }
  int32_t i = g_pZvActFaces->IndexOf(FaceKey(photoId));
  const TZvActFace* f = g_pZvActFaces->Objects(i < 0 ? 0 : i);
  if (!f || !r) return false;
  FaceOut(f, r);
  return true;
}

// The new face belongs to this function until AddObject, so each failure before that deletes it. A
// result of 1 means that the face was listed, not that a picture was loaded: an empty name, a
// refused one or a missing file still adds it.
int32_t ISysEnv_AddActFace60(uint16_t photoId, const char* fileName) {
  if (!g_pZvActFaces) return 0;
  auto* face = new (std::nothrow) TZvActFace();
  if (!face) return 0;
  if (!face->bValid) {
    delete face;
    return 0;
  }
  face->nPhotoID = photoId;
  std::string name = Text(fileName);
  if (!name.empty()) {
    // The name comes from the faces document: only a file of the face folder.
    if (!zv::IsPlainFileName(name)) {
      zv::LogAppend("ISysEnv_AddActFace60() error: face file name refused");
    } else {
      std::string folder = Sys() ? Sys()->strInstallFolder : std::string();
      // The folder is joined without a separator, so strInstallFolder has to end with one.
      // NativePath then adapts the backslashes to the platform.
      std::string path = plat::NativePath(folder + "GlobalActFace\\" + name);
      // A missing file is passed over, but one that exists and cannot be loaded gives up the whole
      // face.
      if (plat::FileExists(path) && !LoadFacePictures(face, path)) {
        delete face;
        return 0;
      }
    }
  }
  g_pZvActFaces->AddObject(FaceKey(photoId), face);
  return 1;
}

// Custom faces.

int32_t ISysEnv_GetCustomFaceCount() { return Count(g_pZvCustomFaces); }

bool ISysEnv_GetCustomFaceByIndex(int32_t index, uint32_t* picture1, uint32_t* picture2) {
  const TZvCustomFace* f = g_pZvCustomFaces ? g_pZvCustomFaces->Objects(index) : nullptr;
  if (!f) return false;
  CustomFaceOut(f, picture1, picture2);
  return true;
}

// Reads 16 bytes at md5 and searches by their 32 hex digits, the key form that
// ISysEnv_AddCustomFace uses.
bool ISysEnv_GetCustomFaceByPictMD5(const uint8_t* md5, uint32_t* picture1, uint32_t* picture2) {
  if (!md5 || !g_pZvCustomFaces) return false;
  const TZvCustomFace* f = g_pZvCustomFaces->Objects(g_pZvCustomFaces->IndexOf(zv::HexText(md5, 16)));
  if (!f) return false;
  CustomFaceOut(f, picture1, picture2);
  return true;
}

// Copies the contents of both bitmaps into pictures of the new face, so the caller's two bitmaps
// remain its own.
bool ISysEnv_AddCustomFace(const uint8_t* md5, uint32_t picture1, uint32_t picture2) {
  auto from1 = plat::FindBitmap(picture1), from2 = plat::FindBitmap(picture2);
  if (!md5 || !g_pZvCustomFaces || !from1 || !from2) return false;
  auto* f = new (std::nothrow) TZvCustomFace();
  if (!f) return false;
  auto to1 = plat::FindBitmap(f->hBmp40[0]), to2 = plat::FindBitmap(f->hBmp40[1]);
  // Checked before anything is copied, so a face with a missing picture is deleted and never
  // reaches the list.
  if (!f->bValid || !to1 || !to2) {
    delete f;
    return false;
  }
  *to1 = *from1;  // each takes the size of its source
  *to2 = *from2;
  g_pZvCustomFaces->AddObject(zv::HexText(md5, 16), f);
  return true;
}

// Child windows.

int32_t ISysEnv_GetChildWndCount() { return Count(g_pZvChildWnds); }

bool ISysEnv_GetChildWndByIndex(int32_t index, uint32_t* hWnd) {
  const TVekorWndHandleEntry* w = g_pZvChildWnds ? g_pZvChildWnds->Objects(index) : nullptr;
  if (!w || !hWnd) return false;
  *hWnd = w->m_hWnd;
  return true;
}

// A GUID that is not listed passes its negative index on, and ISysEnv_GetChildWndByIndex turns
// that into false.
bool ISysEnv_GetChildWndByGUID(const uint8_t* guid, uint32_t* hWnd) {
  if (!guid || !g_pZvChildWnds) return false;
  return ISysEnv_GetChildWndByIndex(g_pZvChildWnds->IndexOf(zv::HexText(guid, 16)), hWnd);
}

bool ISysEnv_AddChildWnd(const uint8_t* guid, const uint32_t* hWnd) {
  if (!guid || !hWnd) return false;
  // Creates the list on first use. If the entry below then cannot be allocated, the list stays
  // behind empty and counts 0.
  if (!g_pZvChildWnds && !(g_pZvChildWnds = new (std::nothrow) plat::StringList<TVekorWndHandleEntry>()))
    return false;
  auto* w = new (std::nothrow) TVekorWndHandleEntry(*hWnd);
  if (!w) return false;
  g_pZvChildWnds->AddObject(zv::HexText(guid, 16), w);
  return true;
}

void ISysEnv_DeleteChildWnd(int32_t index) { DeleteItem(g_pZvChildWnds, index); }

// Ends the list with its entries; the next add starts a new one.
void ISysEnv_FreeAllChildWnds() {
  // Deleting null does nothing, so a second call is harmless. Clearing the pointer is what lets
  // the next add start over.
  delete g_pZvChildWnds;
  g_pZvChildWnds = nullptr;
}

// Tray events.

int32_t ISysEnv_GetTrayEventCount() { return Count(g_pZvTrayEvents); }

bool ISysEnv_GetTrayEventByIndex(int32_t index, TrayEventRecord* r) {
  const TZvTrayEvent* s = g_pZvTrayEvents ? g_pZvTrayEvents->Objects(index) : nullptr;
  if (!s || !r) return false;
  ZV_TRAY_NUMBERS(ZV_OUT_NUMBER)
  return true;
}

// The list key is made from the arguments and the event's fields from the record. Several events
// of one account can be added, since no duplicate check is made here.
bool ISysEnv_AddTrayEvent(uint16_t serviceClass, uint64_t zvid, const TrayEventRecord* r) {
  if (!g_pZvTrayEvents || !r) return false;
  auto* s = new (std::nothrow) TZvTrayEvent(r->ui16SrvCls, r->ui64ZVID, r->chKind, r->abStamp, r->nValue);
  if (!s) return false;
  // The constructor may store the class differently from the record. The field list below would
  // overwrite it with the record's raw value, so it is saved here and put back afterwards.
  uint16_t srvCls = s->ui16SrvCls;  // as the event stores it
  ZV_TRAY_NUMBERS(ZV_IN_NUMBER)
  s->ui16SrvCls = srvCls;
  g_pZvTrayEvents->AddObject(ZvAccountKey(serviceClass, zvid), s);
  return true;
}

void ISysEnv_DeleteTrayEvent(int32_t index) { DeleteItem(g_pZvTrayEvents, index); }

// Empties the list; it stays usable for later events.
void ISysEnv_ClearAllTrayEvents() { ClearList(g_pZvTrayEvents); }
