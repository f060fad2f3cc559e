// Results of the system database: the remembered accounts, the search
// keywords, the search engines, the content-filter keywords and the named
// settings, into the system environment.
#include <algorithm>
#include <memory>
#include <new>

#include "corehub/api/sysdb_exports.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "corehub/stores/cfgdoc.h"
#include "corehub/stores/dbresults.h"
#include "corehub/stores/sysuistate.h"

namespace {

// OpenSecret gets this name with both sign-in values of an account.
constexpr char kWho[] = "SysEnvDB_CallBack_LoadActHistory()";
constexpr uint32_t kSavedBlockMax = 80;

// Null when the environment or its browser part is not there, so the callbacks below test the
// result before using it.
TZvBrowserConfig* Browser() { return g_pZvSysEnvConfig ? g_pZvSysEnvConfig->pBrowserConfig : nullptr; }

// A saved sign-in value: protected behind "zvp1:", or plain hexadecimal.
void ReadSecret(const zv::DbResult& t, int row, const char* column, uint8_t* out, size_t size) {
  // text keeps the stored form and opened takes the value behind the mark; which of the two is
  // used depends on the outcome of OpenSecret.
  std::string text = t.Text(row, column), opened;
  switch (zv::OpenSecret(text, true, opened, kWho, column)) {
    case zv::SecretRead::Plain:
      // Hexadecimal counts as far as it reads and the rest is zero: "0a0b0c0d0e" into 16 bytes
      // gives those five bytes and eleven zeros.
      zv::FillLeadingHex(text, out, size);
      break;
    case zv::SecretRead::Opened:
      // Cleared first because an opened value may be shorter than the field; a longer one is cut
      // to size.
      std::memset(out, 0, size);
      std::memcpy(out, opened.data(), std::min(opened.size(), size));
      break;
    case zv::SecretRead::Refused:
      // A value that cannot be opened reads as blank, so the account still loads.
      std::memset(out, 0, size);
      break;
  }
  // Either string may hold the sign-in value in the clear, so both are overwritten before they
  // give up their memory.
  std::fill(opened.begin(), opened.end(), '\0');
  std::fill(text.begin(), text.end(), '\0');
}

// ---- SYSTEM_ENV ----

struct Setting {
  // Kept at 64 bits because the founder setting needs the full width; the other numeric settings
  // narrow it.
  int64_t i64;
  int32_t flag;
  std::string text;
  int32_t Int() const { return static_cast<int32_t>(i64); }
};

// The 16 bytes of an identifier setting: its first 32 characters when it
// has them; any of them not hexadecimal gives 16 zero bytes.
void SetId(uint8_t (&id)[16], const std::string& text) {
  // With 31 characters or fewer id is not touched, so the identifier held before the load stays.
  if (text.size() >= 32) zv::FillFromHex(text, 32, id, 16);
}

using Apply = void (*)(TZvSysEnvConfig&, TZvBrowserConfig&, const Setting&);

// Nos 0 to 54 and the texts among the UI settings; the other UI settings
// are the numbers and flags of the UI word tables.
#define ZV_SET(no, body) {no, [](TZvSysEnvConfig& e, TZvBrowserConfig& b, const Setting& s) { body; }}
// The cast to void marks the parameter that this kind of entry does not use.
#define ZV_BROWSER_FLAG(no, field) ZV_SET(no, (void)e; b.field = s.flag)
// Looked up by number, so the order of entries does not matter. The lambdas capture nothing, which
// lets them convert to the plain function pointer Apply. Entry 9 stores the port in two places.
// Entry 16 takes the stored text itself only when it is plain, and leaves the password blank when
// it is refused; the swap moves the old password into the local string, which is then overwritten.
// Entry 113 replaces a font index out of range by the default one.
constexpr struct {
  uint16_t no;
  Apply apply;
} kSettings[] = {
    ZV_SET(0, (void)b; SetId(e.world, s.text)),
    ZV_SET(1, (void)b; SetId(e.chaos, s.text)),
    ZV_SET(2, (void)b; e.founder = static_cast<uint64_t>(s.i64)),
    ZV_SET(3, (void)b; if (e.pDevice) e.pDevice->ui32DeviceWord1 = static_cast<uint32_t>(s.i64)),
    ZV_SET(4, (void)b; if (e.pDevice) e.pDevice->ui32DeviceWord2 = static_cast<uint32_t>(s.i64)),
    ZV_SET(5, (void)b; e.bCloseBtnMinimizes = s.flag),
    ZV_SET(6, (void)b; e.bCloseBtnTipsNotPop = s.flag),
    ZV_SET(7, (void)b; e.bShowOnline = s.flag),
    ZV_SET(8, (void)b; e.bShowRemark = s.flag),
    ZV_SET(9, b.ui16Port = static_cast<uint16_t>(s.i64);
           if (e.pDevice) e.pDevice->ui16LocalPort = static_cast<uint16_t>(s.i64)),
    ZV_BROWSER_FLAG(10, bStartAutoAccount),
    ZV_BROWSER_FLAG(11, bAutoLoginAccount),
    ZV_SET(12, (void)e; b.nProxyType = s.Int()),
    ZV_SET(13, (void)e; b.nProxyIP = s.Int()),
    ZV_SET(14, (void)e; b.nProxyPort = s.Int()),
    ZV_SET(15, (void)e; b.strProxyUser = s.text),
    ZV_SET(16, (void)e; std::string plain; zv::SecretPlace place(zv::SysEnvSecretPlace("SYSTEM_ENV"));
           if (zv::OpenSecret(s.text, false, plain, "SysEnvDB_CallBack_LoadSystemEnv()",
                              zv::kSysEnvProxyPasswordWhat) == zv::SecretRead::Plain) plain = s.text;
           b.strProxyPassword.swap(plain); std::fill(plain.begin(), plain.end(), '\0')),
    ZV_BROWSER_FLAG(17, bBlockLaunchAuto),
    ZV_BROWSER_FLAG(18, bBlockFloatAd),
    ZV_BROWSER_FLAG(19, bBlockHtmlDialog),
    ZV_BROWSER_FLAG(20, bBlockFlash),
    ZV_BROWSER_FLAG(21, bBlockImage),
    ZV_BROWSER_FLAG(22, bBlockVideo),
    ZV_BROWSER_FLAG(23, bBlockAudio),
    ZV_BROWSER_FLAG(24, bBlockScript),
    ZV_BROWSER_FLAG(25, bBlockApplet),
    ZV_BROWSER_FLAG(26, bBlockActiveX),
    ZV_SET(107, (void)b; e.strLocalCity = s.text),
    ZV_SET(113, (void)b; int32_t i = s.Int();
           e.strFontName = kChatFontNames[i >= 0 && i < kChatFontCount ? i : kChatFontDefaultIndex]),
};
#undef ZV_BROWSER_FLAG
#undef ZV_SET

// Nos 27 to 54: the share, view-source and channel switches in field order.
bool SetSwitch(TZvBrowserConfig& b, uint16_t no, int32_t flag) {
  // The comma stores the flag and then yields true. The first number of a range is index 0: No 27
  // goes to share switch 0, No 38 to 11, and No 40 to view-source switch 1.
  if (no >= 27 && no <= 38) return b.anShareSwitches[no - 27] = flag, true;
  if (no >= 39 && no <= 46) return b.anViewSrcSwitches[no - 39] = flag, true;
  if (no >= 47 && no <= 54) return b.anChannelSrcSwitches[no - 47] = flag, true;
  return false;
}

// Table and words share N, so entry i of the table describes word i and a mismatch of sizes does
// not compile. Kind 'f' takes the flag, other kinds the number; kind 'r' admits 0 to 2 only, so 3
// is stored as 0. False means that this table does not have the number.
template <size_t N>
bool SetUiWord(const TZvUiWord (&table)[N], int32_t (&words)[N], uint16_t no, const Setting& s) {
  for (size_t i = 0; i < N; ++i) {
    if (table[i].nItem != no) continue;
    int32_t v = table[i].chKind == 'f' ? s.flag : s.Int();
    if (table[i].chKind == 'r' && (v < 0 || v > 2)) v = 0;
    words[i] = v;
    return true;
  }
  return false;
}

// The first place that knows the number takes the setting and ends the search. A number known to
// none of them is dropped without an error, which is why the last result is not looked at.
void ApplySetting(TZvSysEnvConfig& e, TZvBrowserConfig& b, uint16_t no, const Setting& s) {
  for (const auto& k : kSettings)
    if (k.no == no) return k.apply(e, b, s);
  if (SetSwitch(b, no, s.flag)) return;
  if (SetUiWord(kUiWords1, e.anUiWords1, no, s) || SetUiWord(kUiWords2, e.anUiWords2, no, s)) return;
  SetUiWord(kUiWords3, e.anUiWords3, no, s);
}

}  // namespace

int32_t SysEnvDB_CallBack_None(int32_t) { return 1; }

// The list is emptied before the block is read, so an unreadable block returns 0 and leaves no
// accounts. Without a list the block is still loaded, and only its readability decides the result.
int32_t SysEnvDB_CallBack_LoadActHistory(const uint8_t* block, uint32_t length) {
  auto* list = g_pZvSysEnvConfig ? g_pZvSysEnvConfig->pRecentAccountList : nullptr;
  if (list) list->Clear();
  zv::DbResult t;
  if (!t.Load(block, length)) return 0;
  zv::SecretPlace table(zv::SysEnvSecretPlace("ACT_HISTORY"));
  for (int row = 0; list && row < t.Rows(); ++row) {
    auto srvCls = static_cast<uint16_t>(t.Int(row, "ServiceClass"));
    auto zvid = static_cast<uint64_t>(t.Int(row, "ZVID"));
    auto* a = new (std::nothrow) TZvAccountLog(srvCls, zvid);
    if (!a) continue;
    // Lives for one row, across both ReadSecret calls, inside the table's own place.
    zv::SecretPlace account(ZvAccountKey(srvCls, zvid));
    a->ui16MyPhotoID = static_cast<uint16_t>(t.Int(row, "MyPhotoID"));
    // Twelve bytes and the terminator; a longer nickname is cut.
    char nickname[13];
    t.Put(nickname, row, "Nickname");
    a->strNickname = nickname;
    ReadSecret(t, row, "Zedazor", a->abConfirmedCheckDigest, sizeof(a->abConfirmedCheckDigest));
    // F18: the length of an 80-byte block.
    auto saved = static_cast<uint32_t>(t.Int(row, "DivezarLen"));
    // The unsigned comparison also catches negative lengths: 80 stays, while 81 and -1 become 0.
    a->nSavedLoginLen = static_cast<int32_t>(saved > kSavedBlockMax ? 0 : saved);
    // Read whatever the length above came to, so a block may be filled although its length is 0.
    ReadSecret(t, row, "Divezar", a->abSavedLoginBlock, sizeof(a->abSavedLoginBlock));
    a->bSuccessLastReq = t.Flag(row, "bSuccessLastReq");
    a->bAutoLogin = t.Flag(row, "bAutoLogin");
    a->bMasterLogHidden = t.Flag(row, "bMasterLogHidden");
    a->tmLastRequest = static_cast<int32_t>(t.Int(row, "LastRequestDtTm"));
    a->tmLastSuccess = static_cast<int32_t>(t.Int(row, "LastSuccessDtTm"));
    // Rows are added as they come; an account that has two rows gets two entries under the same
    // key.
    list->AddObject(ZvAccountKey(srvCls, zvid), a);
  }
  return 1;
}

// Emptied first, as the account list is, so an unreadable block leaves no keywords. Empty keywords
// are kept.
int32_t SysEnvDB_CallBack_LoadKwHistory(const uint8_t* block, uint32_t length) {
  plat::TextList* list = g_pZvSysEnvConfig ? g_pZvSysEnvConfig->pKeywordList : nullptr;
  if (list) list->Clear();
  zv::DbResult t;
  if (!t.Load(block, length)) return 0;
  char keyword[129];
  for (int row = 0; list && row < t.Rows(); ++row) {
    t.Put(keyword, row, "Keyword");
    list->Add(keyword);
  }
  return 1;
}

int32_t SysEnvDB_CallBack_LoadBlockKw(const uint8_t* block, uint32_t length) {
  plat::TextList* list = Browser() ? Browser()->pFilterKeywordList : nullptr;
  if (list) list->Clear();
  zv::DbResult t;
  if (!t.Load(block, length)) return 0;
  // Room for 64 bytes and the terminator, half of what a search keyword may have.
  char keyword[65];
  for (int row = 0; list && row < t.Rows(); ++row) {
    t.Put(keyword, row, "ValueString");
    // Empty and NULL values both arrive as an empty string and are left out.
    if (keyword[0]) list->Add(keyword);
  }
  return 1;
}

// F16: the block is read first; one that cannot be read changes no list.
int32_t SysEnvDB_CallBack_LoadSearchEngine(const uint8_t* block, uint32_t length) {
  zv::DbResult t;
  if (!t.Load(block, length)) return 0;
  TZvBrowserConfig* b = Browser();
  // The result speaks only for the block: a readable one gives 1 even when there is nowhere to put
  // it.
  if (!b) return 1;
  for (TZvSearchEngineList* l : b->pSearchEngineLists)
    if (l) l->Clear();
  char name[64], url[512];
  for (int row = 0; row < t.Rows(); ++row) {
    int64_t c = t.Int(row, "Class");
    // The range is tested before c is used as an index, so classes such as -1 are skipped and
    // never reach the array.
    if (c < 0 || c >= kSearchEngineClassCount || !b->pSearchEngineLists[c]) continue;
    t.Put(name, row, "Name");
    t.Put(url, row, "Url");
    int64_t encode = t.Int(row, "Encode");
    // Encodings 1 to 3 are kept; any other number, such as 4, becomes 0.
    auto* engine = new (std::nothrow) TZvSearchEngine(name, url, encode >= 1 && encode <= 3 ? static_cast<int32_t>(encode) : 0,
                                                      t.Flag(row, "bDefault"), kSearchEngineClassNames[c]);
    if (!engine) continue;
    TZvSearchEngineList* l = b->pSearchEngineLists[c];
    // The key is the position within the class, "0", "1" and so on, taken from the count before
    // the engine is added.
    l->AddObject(std::to_string(l->Count()), engine);
  }
  return 1;
}

// A setting without a row keeps its present value, since nothing is reset here.
int32_t SysEnvDB_CallBack_LoadSystemEnv(const uint8_t* block, uint32_t length) {
  zv::DbResult t;
  if (!t.Load(block, length)) return 0;
  TZvSysEnvConfig* e = g_pZvSysEnvConfig;
  TZvBrowserConfig* b = Browser();
  if (!e || !b) return 1;
  char text[513];
  for (int row = 0; row < t.Rows(); ++row) {
    t.Put(text, row, "ValueString");
    Setting s{t.Int(row, "ValueInt"), t.Flag(row, "ValueBool"), text};
    // The number is cut to 16 bits: -1 becomes 65535, which no entry of kSettings has.
    ApplySetting(*e, *b, static_cast<uint16_t>(t.Int(row, "No")), s);
    // Any row may be the proxy password, so the copy is overwritten after each one.
    std::fill(s.text.begin(), s.text.end(), '\0');
  }
  // The row buffer is shared by all rows and may still hold part of an earlier value.
  std::fill(std::begin(text), std::end(text), '\0');
  return 1;
}
