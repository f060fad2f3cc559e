/*
 * Holds the fixed tables of the installation's settings and builds and frees the objects that
 * carry them. Constructors that allocate do so step by step and return at the first failure with
 * bValid still 0, so their destructors have to cope with half-built objects. Callers check bValid
 * after construction. ApplySettingsDefaults then overwrites the starting values, taking the UI
 * words from the tables. Faces are also entered in one shared handle table, through which a 32-bit
 * handle leads back to the object.
 */
#include "corehub/signin/sysenv.h"

#include <cstring>
#include <new>

#include "platform/files.h"

// Shares its index with the key table below: entry 0 is 网页 with "page", entry 17 is 资讯 with
// "news". Reordering one table alone would pair names with wrong keys.
const char* const kSearchEngineClassNames[kSearchEngineClassCount] = {
    "网页", "图片", "工具", "理财", "旅行", "地图", "购物", "生活", "下载",
    "视频", "书籍", "影视", "音乐", "论坛", "游戏", "IT",   "文学", "资讯"};

const char* const kSearchEngineClassKeys[kSearchEngineClassCount] = {
    "page",  "picture", "tools", "finance", "travel", "map",  "eshop", "locallife",    "download",
    "video", "book",    "movie", "music",   "bbs",    "game", "it",    "novelcartoon", "news"};

// Entry i names element i of anShareSwitches, so a name can't be inserted or moved without
// shifting the array as well.
const char* const kShareSwitchNames[12] = {
    "sysshare_noteprsn",       "sysshare_wallprsn",         "sysshare_recommurl",
    "sysshare_savemht",        "sysshare_minipage",         "sysshare_own_portal",
    "sysshare_recomm_portal",  "sysshare_recomm_scgame",    "sysshare_recomm_scvideo",
    "sysshare_add_portal",     "sysshare_addorvisit_scgame", "sysshare_addorvisit_scvideo"};

const char* const kViewSrcSwitchNames[8] = {
    "sysviewsrc_noteprsn", "sysviewsrc_wallprsn", "sysviewsrc_recommurl", "sysviewsrc_savemht",
    "sysviewsrc_minipage", "sysviewsrc_recvurl",  "sysviewsrc_sendurl",   "sysviewsrc_myallprsn"};

const char* const kChannelSrcSwitchNames[8] = {
    "syschannelsrc_noteprsn", "syschannelsrc_wallprsn", "syschannelsrc_recommurl",
    "syschannelsrc_savemht",  "syschannelsrc_minipage", "syschannelsrc_recvurl",
    "syschannelsrc_sendurl",  "syschannelsrc_myallprsn"};

// Entry i holds the default of anUiWords1[i]; position decides, not the item number, which does
// not rise steadily. The notes at the right count from 1, so 15 is index 14: item 96, a flag with
// default 1. Entries without an item still set a default, such as 337 for number 26.
const TZvUiWord kUiWords1[57] = {
    {55, 'n', 0},    {56, 'n', 0},    {57, 'n', 1024}, {58, 'n', 738},                   // 1-4
    {-1, '-', 0},    {-1, '-', 0},    {-1, '-', 0},                                      // 5-7
    {89, 'n', 100},  {90, 'n', 500},                                                     // 8, 9
    {91, 'f', 0},    {92, 'f', 0},    {93, 'f', 0},    {94, 'f', 0},   {95, 'f', 0},     // 10-14
    {96, 'f', 1},                                                                        // 15
    {65, 'f', 0},    {98, 'f', 1},                                                       // 16, 17
    {99, 'r', 0},    {100, 'r', 0},   {101, 'r', 0},                                     // 18-20
    {97, 'n', 223},                                                                      // 21
    {59, 'n', 774},  {60, 'n', 50},   {61, 'n', 230},  {62, 'n', 738},                   // 22-25
    {-1, '-', 337},  {-1, '-', 30},   {-1, '-', 1},                                      // 26-28
    {63, 'f', 1},    {64, 'f', 0},                                                       // 29, 30
    {66, 'n', 11},   {67, 'n', 2},    {68, 'f', 1},                                      // 31-33
    {69, 'n', 228},  {70, 'n', 2},    {71, 'f', 1},                                      // 34-36
    {72, 'n', 11},   {73, 'n', 2},    {74, 'f', 0},                                      // 37-39
    {75, 'n', 188},  {76, 'n', 2},    {77, 'f', 1},                                      // 40-42
    {78, 'n', 11},   {79, 'n', 28},   {80, 'n', 683},  {81, 'f', 1},                     // 43-46
    {83, 'n', 11},   {84, 'n', 54},   {85, 'n', 170},  {86, 'f', 1},                     // 47-50
    {87, 'n', 63},   {88, 'n', 78},                                                      // 51, 52
    {102, 'f', 1},   {103, 'f', 0},   {104, 'f', 1},   {105, 'f', 1},                    // 53-56
    {106, 'n', 0},                                                                       // 57
};

// Items 112 and 111 stand in this order because the position picks the word. The gaps at 107 and
// 113 are the city and the font name, which are strings with fields of their own.
const TZvUiWord kUiWords2[5] = {{108, 'f', 0}, {109, 'f', 0}, {110, 'f', 0}, {112, 'n', 9}, {111, 'n', 0}};
const TZvUiWord kUiWords3[5] = {{114, 'n', 124}, {115, 'n', 50}, {116, 'n', 650}, {117, 'n', 738}, {118, 'n', 8}};

namespace {

// Faces by handle; the faces themselves belong to the face list.
plat::HandleTable<TZvActFace>& FaceHandles() {
  // Built at the first call, so it is ready even for a face made during static initialisation.
  static plat::HandleTable<TZvActFace> table;
  return table;
}

}  // namespace

TZvActFace* TZvActFace::FromHandle(plat::Handle32 handle) {
  // The result does not keep the face alive, because the table's pointer owns nothing; don't hold
  // it beyond the face's life.
  if (!handle) return nullptr;
  return FaceHandles().Find(handle).get();
}

TZvActFace::TZvActFace() {
  // The empty deleter keeps the table from deleting a face that its list owns. The handle is taken
  // before the bitmaps, so a face with bValid 0 has one too.
  hEntry = FaceHandles().Add(std::shared_ptr<TZvActFace>(this, [](TZvActFace*) {}));
  for (int i = 0; i < kCount; ++i) {
    hBmp[i] = plat::CreateBitmap(kSides[i], kSides[i]);
    // The remaining handles stay 0 from their initialiser, which the destructor skips.
    if (!hBmp[i]) return;
  }
  bValid = 1;
}

TZvActFace::~TZvActFace() {
  // The handle goes first, so a lookup no longer finds the face while its bitmaps are destroyed.
  FaceHandles().Remove(hEntry);
  for (plat::BitmapHandle h : hBmp)
    if (h) plat::DestroyBitmap(h);
}

TZvCustomFace::TZvCustomFace() {
  for (plat::BitmapHandle& h : hBmp40) {
    h = plat::CreateBitmap(40, 40);
    // As with account faces, a failure leaves the later handle 0 and bValid 0.
    if (!h) return;
  }
  bValid = 1;
}

TZvCustomFace::~TZvCustomFace() {
  for (plat::BitmapHandle h : hBmp40)
    if (h) plat::DestroyBitmap(h);
}

// Class 99 stays 99, while 100 and 250 both become 1.
TZvTrayEvent::TZvTrayEvent(uint16_t srvCls, uint64_t zvid, uint8_t kind, const uint8_t stamp[7], int32_t value)
    : ui16SrvCls(srvCls >= 100 ? 1 : srvCls), ui64ZVID(zvid), chKind(kind), nValue(value) {
  // abStamp has no initialiser of its own, so a missing stamp must be zeroed here.
  if (stamp)
    std::memcpy(abStamp, stamp, 7);
  else
    std::memset(abStamp, 0, 7);
}

// The service class is kept as given, unlike in a tray event.
TZvAccountLog::TZvAccountLog(uint16_t srvCls, uint64_t zvid)
    : ui16SrvCls(srvCls), ui64ZVID(zvid), strAccountNoText(std::to_string(zvid)) {}

TZvBrowserConfig::TZvBrowserConfig()
    : wstrBlockedAdText(u"〔被屏蔽广告〕"), strBlockedSound(plat::ProgramFolder() + "..\\Sound\\blocked.wav") {
  // The nothrow form gives null instead of an exception. Each l is a reference to the member, so
  // what was made before a failure stays reachable for the destructor. In all 5 + 3 + 18 = 26
  // lists are made.
  for (auto& l : pRunTimeLists)
    if (!(l = new (std::nothrow) plat::TextList())) return;
  if (!(pNonviolentList = new (std::nothrow) plat::TextList())) return;
  if (!(pViolentList = new (std::nothrow) plat::TextList())) return;
  if (!(pFilterKeywordList = new (std::nothrow) plat::TextList())) return;
  for (auto& l : pSearchEngineLists)
    if (!(l = new (std::nothrow) TZvSearchEngineList())) return;
  bValid = 1;
}

TZvBrowserConfig::~TZvBrowserConfig() {
  // Lists that were never made are still null, and deleting null does nothing, so this also works
  // after an early return.
  for (auto* l : pSearchEngineLists) delete l;  // with their engines
  delete pFilterKeywordList;
  delete pViolentList;
  delete pNonviolentList;
  for (auto* l : pRunTimeLists) delete l;
}

// Same pattern as the browser settings: the pointers start null and bValid is set last, once each
// allocation has succeeded.
TZvSysEnvConfig::TZvSysEnvConfig(const std::string& installFolder) : strInstallFolder(installFolder) {
  if (!(pDevice = new (std::nothrow) TZvDevice())) return;
  if (!(pBrowserConfig = new (std::nothrow) TZvBrowserConfig())) return;
  if (!(pHomePageList = new (std::nothrow) plat::TextList())) return;
  if (!(pRecentUrlList = new (std::nothrow) plat::StringList<TZvAddressRec>())) return;
  if (!(pKeywordList = new (std::nothrow) plat::TextList())) return;
  if (!(pRecentAccountList = new (std::nothrow) plat::StringList<TZvAccountLog>())) return;
  pRecentAccountList->SetIndexed(true);
  bValid = 1;
}

TZvSysEnvConfig::~TZvSysEnvConfig() {
  delete pDevice;
  delete pBrowserConfig;
  delete pHomePageList;
  delete pKeywordList;
  delete pRecentUrlList;      // with its address records
  delete pRecentAccountList;  // with its account entries
}

// These values differ in places from the class initialisers, so a new object and one after this
// call are not the same. A repeated call also discards what was set since, apart from the fields
// it leaves alone.
void TZvSysEnvConfig::ApplySettingsDefaults() {
  std::memset(world, 0, sizeof(world));
  std::memset(chaos, 0, sizeof(chaos));
  founder = 0;
  bCloseBtnMinimizes = 1;
  bCloseBtnTipsNotPop = 0;
  bShowOnline = 0;
  bShowRemark = 1;
  // The loop bounds repeat the sizes of the tables and arrays; a longer table needs its bound
  // changed here too.
  for (int i = 0; i < 57; ++i) anUiWords1[i] = kUiWords1[i].nDefault;
  for (int i = 0; i < 5; ++i) anUiWords2[i] = kUiWords2[i].nDefault;
  for (int i = 0; i < 5; ++i) anUiWords3[i] = kUiWords3[i].nDefault;
  strLocalCity = "广州";
  strFontName = "宋体";
  if (pDevice) {
    // The two halves are adjacent, at offsets 36 and 38. Read as one little-endian word, 0x0100 in
    // the upper half and 0 in the lower make 0x01000000.
    pDevice->ui16DeviceValue = 0;  // the word 0x01000000
    pDevice->ui16Reserved = 0x0100;
    pDevice->chDeviceByte = 0;
    pDevice->ui16LocalPort = 7011;
  }
  if (TZvBrowserConfig* b = pBrowserConfig) {
    // Has to match the device's local port set above; change both together.
    b->ui16Port = 7011;
    b->bStartAutoAccount = 0;
    b->bAutoLoginAccount = 0;
    b->nProxyType = 0;
    b->nProxyIP = 0;
    b->nProxyPort = 0;
    b->strProxyUser.clear();
    b->strProxyPassword.clear();
    // bBlockFlag1, bBlockFlag3 and bBlockFlag6 are not touched and keep their present values.
    b->bBlockLaunchAuto = b->bBlockFloatAd = b->bBlockHtmlDialog = 1;
    b->bBlockFlash = b->bBlockImage = b->bBlockVideo = b->bBlockAudio = 0;
    b->bBlockScript = b->bBlockApplet = b->bBlockActiveX = 0;
    for (int32_t& s : b->anShareSwitches) s = 1;
    // The initialiser starts this array with 0, 0; from here on those two are 1 as well.
    for (int32_t& s : b->anViewSrcSwitches) s = 1;
    for (int32_t& s : b->anChannelSrcSwitches) s = 1;
  }
}
