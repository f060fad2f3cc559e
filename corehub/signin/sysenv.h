// The state of this installation, independent of any account: the system
// environment TZvSysEnvConfig with its device record (this client's network
// identity towards the service) and its browser settings, and the small
// records of the system's lists: remembered accounts, recent addresses,
// search engines, tray events, account faces and custom faces.
#pragma once

#include <cstdint>
#include <string>

#include "common/layout.h"
#include "common/records.h"
#include "platform/bitmap.h"
#include "platform/stringlist.h"

// An account face of the global face list: eight 24-bit pictures.
class TZvActFace : public plat::TObject {
 public:
  enum Picture { k16, k16Gray, k60, k60Gray, k20, k20Gray, k40, k40Gray, kCount };
  static constexpr int kSides[kCount] = {16, 16, 60, 60, 20, 20, 40, 40};

  // Makes the eight bitmaps in this order; stops at the first that cannot
  // be made, leaving bValid 0.
  TZvActFace();
  ~TZvActFace() override;
  TZvActFace(const TZvActFace&) = delete;
  TZvActFace& operator=(const TZvActFace&) = delete;

  int32_t bValid = 0;
  int32_t nPhotoID = 0;
  plat::BitmapHandle hBmp[kCount] = {};  // owned
  // The 32-bit handle by which records (ActMasterRecord, LinkChunkRecord)
  // name the face; valid while the face lives.
  plat::Handle32 hEntry = 0;

  // The living face of a handle; null for 0 or a handle of a face that is gone.
  static TZvActFace* FromHandle(plat::Handle32 handle);
};

// A custom face: two 40x40 pictures.
class TZvCustomFace : public plat::TObject {
 public:
  TZvCustomFace();
  ~TZvCustomFace() override;
  TZvCustomFace(const TZvCustomFace&) = delete;
  TZvCustomFace& operator=(const TZvCustomFace&) = delete;

  int32_t bValid = 0;
  plat::BitmapHandle hBmp40[2] = {0, 0};  // owned
};

// A pending tray notification, keyed by the account key.
class TZvTrayEvent : public plat::TObject {
 public:
  // A service class of 100 or above is stored as 1.
  TZvTrayEvent(uint16_t srvCls, uint64_t zvid, uint8_t kind, const uint8_t stamp[7], int32_t value);

  int32_t nPhotoID = 0;
  plat::BitmapHandle pFaceBitmap = 0;  // the contact's small face, not owned
  uint16_t ui16SrvCls;
  uint64_t ui64ZVID;
  double dtEvent = 0;
  uint8_t chKind;
  uint8_t abStamp[7];
  int32_t nValue;
};

// One entry of the recent-account list (the ACT_HISTORY rows).
class TZvAccountLog : public plat::TObject {
 public:
  TZvAccountLog(uint16_t srvCls, uint64_t zvid);

  uint16_t ui16SrvCls;
  uint64_t ui64ZVID;
  uint16_t ui16MyPhotoID = 0;
  std::string strNickname;
  // Digests of the account's password; kept as they are, never logged or shown.
  uint8_t abConfirmedCheckDigest[16] = {};
  uint8_t abOfferedCheckDigest[16] = {};
  uint8_t abConfirmedServerDigest[16] = {};
  uint8_t abOfferedServerDigest[16] = {};
  uint8_t abSavedLoginBlock[80] = {};
  int32_t nSavedLoginLen = 0;
  int32_t bSuccessLastReq = 1;
  int32_t bAutoLogin = 0;
  int32_t bMasterLogHidden = 0;
  int32_t nWord1 = 0;
  int32_t nWord2 = 0;
  int32_t nValue = 1;
  int32_t nValue2 = 0;
  int32_t tmLastRequest = 0;
  int32_t tmLastSuccess = 0;
  std::string strAccountNoText;  // the account number in decimal
  std::string strText2;
};

// One recently visited address.
class TZvAddressRec : public plat::TObject {
 public:
  TZvAddressRec(const std::string& url, double visit) : strUrl(url), dtVisit(visit) {}
  std::string strUrl;
  double dtVisit;
};

// The eighteen search-engine categories: display names and their keys.
constexpr int kSearchEngineClassCount = 18;
extern const char* const kSearchEngineClassNames[kSearchEngineClassCount];
extern const char* const kSearchEngineClassKeys[kSearchEngineClassCount];

class TZvSearchEngine : public plat::TObject {
 public:
  TZvSearchEngine(const std::string& name, const std::string& url, int32_t encode, int32_t isDefault,
                  const std::string& className)
      : strName(name), strUrl(url), nEncode(encode), bDefault(isDefault), strClassName(className) {}
  std::string strName;
  std::string strUrl;
  int32_t nEncode;  // 1 UTF-8, 2 GB2312, 3 BIG5, 0 other
  int32_t bDefault;
  std::string strClassName;
};

using TZvSearchEngineList = plat::StringList<TZvSearchEngine>;

// The device record. Its fields up to the local port sit at the offsets of
// SysDeviceRecord, so the exported copy is the first 90 bytes and the slots.
#pragma pack(push, 1)
struct alignas(4) TZvDevice {
  int32_t bOnline = 0;
  int32_t bSignedInAtServer = 0;
  int32_t tmSignIn = 0;
  int32_t tmLastServerReply = 0;
  int32_t tmLastKeepAlive = 0;
  int32_t nServerState = 1;
  uint8_t chReserved = 0;
  uint8_t abPad25[3] = {};
  int32_t nReserved1 = 0;
  int32_t nSessionNo = 0;
  uint16_t ui16DeviceValue = 1;
  uint16_t ui16Reserved = 0;
  uint8_t chDeviceByte = 0;
  uint8_t abPad41[3] = {};
  int32_t nSessionValue = 0;  // exists at run time only; never stored or logged
  int32_t nReserved2 = 1;
  int32_t nSeedWord1 = 0;
  int32_t nSeedWord2 = 0;
  uint8_t abPad60[4] = {};
  uint32_t ui32DeviceWord1 = 0;
  uint32_t ui32DeviceWord2 = 0;
  uint32_t ui32PublicIP = 0;
  uint16_t ui16PublicPort = 0;
  uint8_t abPad78[2] = {};
  int32_t bNotBehindNat = 1;
  uint32_t ui32LocalIP = 0;
  uint16_t ui16LocalPort = 0;
  uint8_t abLocalAddrBlock[100] = {};
  uint8_t abPad190[2] = {};
  SysRelaySlotRecord aRelaySlots[3] = {};
};
#pragma pack(pop)
static_assert(sizeof(TZvDevice) == 336);
ZV_AT(TZvDevice, nSessionNo, 32);
ZV_AT(TZvDevice, ui16DeviceValue, 36);
ZV_AT(TZvDevice, chDeviceByte, 40);
ZV_AT(TZvDevice, nSessionValue, 44);
ZV_AT(TZvDevice, ui32DeviceWord1, 64);
ZV_AT(TZvDevice, ui32PublicIP, 72);
ZV_AT(TZvDevice, bNotBehindNat, 80);
ZV_AT(TZvDevice, ui16LocalPort, 88);
ZV_AT(TZvDevice, abLocalAddrBlock, 90);
ZV_AT(TZvDevice, aRelaySlots, 192);

// Attribute names of the switches of the browser settings, in field order.
extern const char* const kShareSwitchNames[12];
extern const char* const kViewSrcSwitchNames[8];
extern const char* const kChannelSrcSwitchNames[8];

// The browser and content-filter settings.
class TZvBrowserConfig {
 public:
  // The defaults; the sound path starts with the program folder. bValid is
  // 1 only when all twenty-six lists were made.
  TZvBrowserConfig();
  ~TZvBrowserConfig();
  TZvBrowserConfig(const TZvBrowserConfig&) = delete;
  TZvBrowserConfig& operator=(const TZvBrowserConfig&) = delete;

  int32_t bValid = 0;
  int32_t anLayout[7] = {8, 50, 5, 210, 50, 200, 40};
  uint16_t ui16Port = 0;  // "syslk_port", kept equal to the device's local port
  uint16_t ui16Value2 = 8;
  int32_t nValue3 = 100;
  int32_t bStartAutoProgram = 1;   // "syslk_startauto_p"
  int32_t bReloginProgram = 1;     // "syslk_relogin_p"
  int32_t bStartAutoAccount = 0;   // "syslk_startauto_act"
  int32_t bAutoLoginAccount = 0;   // "syslk_autologin_act"
  int32_t nProxyType = 0;          // "sysag_type"
  int32_t nProxyIP = 0;            // "sysag_ip"
  int32_t nProxyPort = 0;          // "sysag_port"
  std::string strProxyUser;        // "sysag_user"
  std::string strProxyPassword;    // "sysag_psw"; a credential, never logged or shown
  int32_t anFlags3[3] = {1, 1, 1};
  std::u16string wstrBlockedAdText;
  int32_t bBlockFlag1 = 1;
  int32_t bBlockLaunchAuto = 1;    // "sysbl_launchauto"
  int32_t bBlockFlag3 = 1;
  int32_t bBlockFloatAd = 1;       // "sysbl_floatad"
  int32_t bBlockHtmlDialog = 1;    // "sysbl_htmdlg"
  int32_t bBlockFlag6 = 1;
  std::string strBlockedSound;
  int32_t bBlockFlash = 0;         // "sysbl_flash"
  int32_t bBlockImage = 0;         // "sysbl_img"
  int32_t bBlockVideo = 0;         // "sysbl_vid"
  int32_t bBlockAudio = 0;         // "sysbl_aud"
  int32_t bBlockScript = 0;        // "sysbl_script"
  int32_t bBlockApplet = 0;        // "sysbl_applet"
  int32_t bBlockActiveX = 0;       // "sysbl_activex"
  plat::TextList* pRunTimeLists[5] = {};
  plat::TextList* pNonviolentList = nullptr;     // "sysbl_nonviolentlist"
  plat::TextList* pViolentList = nullptr;        // "sysbl_violentlist"
  plat::TextList* pFilterKeywordList = nullptr;  // "sysft_keywords"
  TZvSearchEngineList* pSearchEngineLists[kSearchEngineClassCount] = {};  // "sysselist_page" ..
  int32_t anShareSwitches[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  int32_t anViewSrcSwitches[8] = {0, 0, 1, 1, 1, 1, 0, 0};
  int32_t anChannelSrcSwitches[8] = {0, 0, 1, 1, 1, 1, 0, 1};
};

// One UI word of the system environment: its settings item number (-1 for
// none), how the settings table stores it, and the default the settings
// load sets.
struct TZvUiWord {
  int16_t nItem;
  char chKind;  // 'n' number, 'f' flag, 'r' number 0..2 (others read as 0), '-' not stored
  int32_t nDefault;
};
extern const TZvUiWord kUiWords1[57];
extern const TZvUiWord kUiWords2[5];
extern const TZvUiWord kUiWords3[5];

class TZvSysEnvConfig {
 public:
  // Sets the indexes, ids and install folder, makes the device record, the
  // browser settings and the four lists; bValid only when all exist. The
  // other fields stay zero until ApplySettingsDefaults.
  explicit TZvSysEnvConfig(const std::string& installFolder);
  ~TZvSysEnvConfig();
  TZvSysEnvConfig(const TZvSysEnvConfig&) = delete;
  TZvSysEnvConfig& operator=(const TZvSysEnvConfig&) = delete;

  // The defaults that the system settings load sets before it reads the
  // stored rows: ids zeroed, the switches, the UI words, city and font,
  // the device value word 0x01000000, local port 7011, account start and
  // proxy settings cleared, three block flags on, media blocks off and all
  // twenty-eight share, view-source and channel switches on.
  void ApplySettingsDefaults();

  int32_t bValid = 0;
  int32_t nSelAccountIndex = 0;
  int32_t nCurAccountIndex = 0;
  uint8_t world[16] = {};
  uint64_t founder = 0;
  std::string strInstallFolder;
  uint8_t chaos[16] = {};
  int32_t bCloseBtnMinimizes = 0;   // "sysclosebtn_mini"
  int32_t bCloseBtnTipsNotPop = 0;  // "sysclosebtn_tipsnotpop"
  int32_t bShowOnline = 0;          // "actenv_visonline"
  int32_t bShowRemark = 0;          // "actenv_visremark"
  std::string strUiText;
  int32_t anUiWords1[57] = {};
  std::string strLocalCity;  // settings item 107
  int32_t anUiWords2[5] = {};
  std::string strFontName;   // settings item 113
  int32_t anUiWords3[5] = {};
  TZvDevice* pDevice = nullptr;
  TZvBrowserConfig* pBrowserConfig = nullptr;
  plat::TextList* pHomePageList = nullptr;  // "sys_homepagelist"
  int32_t nDefaultHomePage = 0;             // "sys_defaulthome"
  plat::StringList<TZvAddressRec>* pRecentUrlList = nullptr;
  plat::TextList* pKeywordList = nullptr;
  plat::StringList<TZvAccountLog>* pRecentAccountList = nullptr;  // at most 30, oldest first
};
