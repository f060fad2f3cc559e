// The in-memory state of the signed-in account: TZvActEnvConfig with its
// user document, own presence lists, resource lists, share-view tabs and
// serial results. One instance lives from the core's start to its end and
// survives sign-out.
#pragma once

#include <cstdint>
#include <string>

#include "common/msgnodes.h"
#include "common/records.h"
#include "common/sharemsg.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/minispace.h"
#include "corehub/signin/prsnlists.h"
#include "corehub/signin/richmedialist.h"
#include "corehub/signin/tabview.h"
#include "platform/stringlist.h"

class TZvActFace;

// The own account's user document; contacts keep the same profile fields.
class TZvUserDoc {
 public:
  TZvUserDoc() = default;

  int32_t tmSignIn = 0;
  int32_t tmLastContact = 0;
  int32_t nReserved = 0;
  int32_t tmUpdatedDtTm = 0;
  std::string strAccountNoText;
  std::string strAccountFolder;  // ends with a backslash
  uint16_t ui16SrvCls = 1;
  uint64_t ui64ZVID = 0;
  uint64_t ui64Reserved = 0;
  TZvActFace* pActFace = nullptr;  // not owned
  std::string strCustomFaceMD5;
  uint8_t chReserved2 = 0;
  uint8_t chPermitCfg = 0;
  uint16_t ui16Credit = 0;
  double dBalance = 0;
  int32_t nBonus = 0;
  std::string strPermitQuest;
  std::string strPermitAnswer;
  std::string strPswQuest;
  int32_t nProperty = 0;
  std::string strNickname;
  std::string strSignature;
  uint16_t ui16MyPhotoID = 1;
  int32_t bSex = 1;
  double dtBirthday = 25569.0;  // 1970-01-01
  uint8_t chAnimalSymbol = 12;
  uint8_t chConstellation = 12;
  uint8_t chBloodType = 5;
  std::string strAcademy;
  std::string strPersonalPortalURL;
  std::string strPersonalNote = "这家伙很勤快，所有内容都清除掉了";
  std::string strRegion = "CN";
  std::string strProvince = "广东";
  std::string strCity = "广州";
  uint8_t chVocation = 15;
  int32_t bBcPermit = 0;
  std::string strFirm;
  std::string strBcName;
  std::string strDepartment;
  std::string strPosition;
  std::string strAddr;
  std::string strPostcode;
  std::string strTel;
  std::string strMobile;
  std::string strEmail;
};

// One share-view tab: a base layer, a search result layer and the page shown.
class TZvTabVessel : public plat::TObject {
 public:
  explicit TZvTabVessel(int32_t tabNo);
  ~TZvTabVessel() override;
  TZvTabVessel(const TZvTabVessel&) = delete;
  TZvTabVessel& operator=(const TZvTabVessel&) = delete;

  int32_t bValid = 0;
  int32_t nTabNo;
  TZvShareMsgList* m_pBase = nullptr;    // owned with its nodes
  TZvTabView* m_pView = nullptr;         // the page on show
  TZvShareMsgList* m_pResult = nullptr;  // owned with its nodes
  // The two layers' nodes and recast flags for page loads (tablayers).
  TZvTabLayerRows m_baseRows;
  TZvTabLayerRows m_resultRows;
};

// The results of one serial request of the SNS view.
class TZvSerialResultVessel : public plat::TObject {
 public:
  TZvSerialResultVessel(int32_t frameId, int32_t requestId);
  ~TZvSerialResultVessel() override;
  TZvSerialResultVessel(const TZvSerialResultVessel&) = delete;
  TZvSerialResultVessel& operator=(const TZvSerialResultVessel&) = delete;

  int32_t bValid = 0;
  int32_t nFrameID;
  int32_t nRequestID;
  plat::StringList<TZvISnsSerialNode>* m_pBase = nullptr;  // owned
};

using TZvTabVesselList = plat::StringList<TZvTabVessel>;
using TZvSerialResultList = plat::StringList<TZvSerialResultVessel>;
using TZvPortalResList = plat::StringList<TZvPortalResDoc>;
using TZvShortcutResList = plat::StringList<TZvShortcutResDoc>;

class TZvActEnvConfig {
 public:
  // The defaults, then the user document, the six mini-page lists, the
  // twenty-one presence lists and the thirty-four resource lists; at the
  // first that cannot be made it stops, leaving bValid 0.
  TZvActEnvConfig();
  // The user document, then every list with its objects.
  ~TZvActEnvConfig();
  TZvActEnvConfig(const TZvActEnvConfig&) = delete;
  TZvActEnvConfig& operator=(const TZvActEnvConfig&) = delete;

  // Sign-in state and account chunk.
  int32_t bValid = 0;
  int32_t bSignedOut = 1;
  int32_t nState1 = 0;
  int32_t nState2 = 1;
  int32_t bSignedIn = 0;
  uint8_t abSavedLogin[16] = {};  // a credential: never logged or shown
  uint8_t abSignInValue2[16] = {};
  uint8_t abSignInValue3[16] = {};
  int32_t nSignInWord = 0;
  uint8_t abChunkData[80] = {};
  int32_t nState3 = 0;

  TZvUserDoc* pUserDoc = nullptr;
  std::string strNote;

  // Mini pages.
  TZvShareMsgList* pMiniPageList[kMiniPageCount] = {};
  int32_t nMiniPageTabCount = 6;
  std::string strMiniPageTitle;
  int32_t anMiniPageTabWords[6] = {};
  std::string strMiniPageTabText[3];
  tagMiniSpaceConfig MyMiniSpaceCfg{2012};
  std::string strTabLayoutText;

  // Dirty flags and update times outside the presence lists.
  int32_t bDirtyNote = 0;
  int32_t bDirtyMiniPage[kMiniPageCount] = {};
  int32_t bDirtyMiniSpaceCfg = 0;
  int32_t bDirtyUserDoc = 0;
  int32_t bDirtyChatScene = 0;
  int32_t tmNoteUpdDt = 0;
  int32_t tmMiniPageUpdDt = 0;
  int32_t tmMiniSpaceCfgUpdDt = 0;
  int32_t tmUserDocUpdDt = 0;
  int32_t tmChatSceneUpdDt = 0;
  // The ranks, the user-document markup built from them and the chat scene.
  UserDocRecord MyUserDocRecord{};
  std::string strMyUserDocMarkup;
  uint8_t abChatScene[560] = {};

  // Status.
  int32_t nMyStatus = 257;
  std::string strMyStatusText;
  int32_t nMyInputStatus = 0;

  TZvPrsnListTriple aPrsnLists[kPrsnListCount];

  // Mini-portal expanded flags of three families.
  int32_t anMiniPortalExpanded[3][20] = {{}, {0, 1}, {1}};  // flag 1 of family 1, flag 0 of family 2

  // Resource lists, owned with their objects.
  TZvRichMediaResList* pRichMediaResList = nullptr;
  TZvPortalResList* pPortalResList = nullptr;
  TZvPortalResList* pLinkPortalResList = nullptr;
  TZvShortcutResList* pShortcutResList = nullptr;
  TZvShortcutResList* pRecentShortcutList[4] = {};
  TZvShortcutResList* pLinkShortcutResList = nullptr;
  TZvShortcutResList* pMemShortcutResList = nullptr;
  plat::StringList<TZvPtResGroup>* pPtResGroupList[5] = {};
  plat::StringList<TZvScResMVBoxLink>* pScResMVBoxLinkList = nullptr;
  plat::StringList<TZvScResAlbum>* pScResAlbumList = nullptr;
  plat::StringList<TZvScResGroup>* pScResGroupList[3] = {};     // shortcut types 0, 1 (video), 2 (game)
  plat::StringList<TZvScResGroup>* pMemScResGroupList[5] = {};  // memory group types 50 to 54
  TZvShareMsgList* pPtCastList[6] = {};  // cast types 1, 2, 3, 5, 6, 7
  TZvTabVesselList* pTabVesselList = nullptr;
  TZvSerialResultList* pSerialResultList = nullptr;
  TZvSerialResultList* pSerialFailureList = nullptr;

  int32_t nSerialFrameID = 0;
  int32_t nSerialRequestID = 0;

  // Names this environment among all made in the process, so that what is
  // kept beside its lists is never taken for another's.
  const uint64_t ui64Serial;
};
