// A contact of the signed-in account (TZvLinkRes) and the small records of
// the account's other lists: contact groups, relay-to entries, portal and
// shortcut resources, their groups, shortcut albums, box links and circle
// resources.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/msgnodes.h"
#include "common/sharemsg.h"
#include "corehub/signin/minispace.h"
#include "corehub/signin/prsnlists.h"
#include "platform/stringlist.h"

class TZvActFace;

// The key of the contact, recent-account, relay-to and tray-event lists:
// the account number in decimal padded with blanks to 20 characters, then
// the service class in decimal.
std::string ZvAccountKey(uint16_t srvCls, uint64_t zvid);
// The same key in a buffer of its own, for look-ups by the thousand.
class ZvAccountKeyText {
 public:
  ZvAccountKeyText(uint16_t srvCls, uint64_t zvid);
  std::string_view View() const { return {m_text, m_size}; }

 private:
  char m_text[48];
  size_t m_size;
};

using TZvChatMsgList = plat::StringList<TZvChatMsgNode>;

// One relay peer through which a contact can be reached.
struct TZvLinkRelaySlot {
  uint32_t bValid = 0;
  uint32_t nState = 0;  // 2 = the relay answered
  uint32_t ui32Word1 = 0;
  uint32_t ui32RelayIP = 0;
  uint16_t ui16RelayPort = 0;
  uint16_t ui16RelaySrvCls = 0;
  uint64_t ui64RelayZVID = 0;
  uint32_t ui32RelayWord1 = 0;
  uint32_t ui32RelayWord2 = 0;
  uint32_t nServerValue = 0;
  uint32_t tmLastReply = 0;
  uint32_t ui32Word2 = 0;
};

// What a contact publishes of its presence: the mini pages, the presence
// lists with their dirty flags and update times, the note, the ranks and
// the chat scene, under the names the own account's environment has.
struct TZvLinkPrsn {
  // Points the six mini-page lists and the twenty-one presence lists at
  // the block's own.
  TZvLinkPrsn();
  ~TZvLinkPrsn();  // the mini pages go first
  TZvLinkPrsn(const TZvLinkPrsn&) = delete;
  TZvLinkPrsn& operator=(const TZvLinkPrsn&) = delete;

  std::string strNote;
  // Mini pages.
  TZvShareMsgList* pMiniPageList[kMiniPageCount] = {};
  int32_t nMiniPageTabCount = 6;
  std::string strMiniPageTitle;
  int32_t anMiniPageTabWords[6] = {};
  std::string strMiniPageTabText[3];
  tagMiniSpaceConfig MyMiniSpaceCfg{2011};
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
  // The ranks and the chat scene.
  UserDocRecord MyUserDocRecord{};
  uint8_t abChatScene[560] = {};
  TZvPrsnListTriple aPrsnLists[kPrsnListCount];
  int32_t anMiniPortalExpanded[3][20] = {{}, {0, 1}, {1}};  // flag 1 of family 1, flag 0 of family 2
  int32_t nWord8 = 0;

 private:
  TZvShareMsgList m_miniPages[kMiniPageCount];
  TZvShareMsgList m_prsnLists[kPrsnListCount];
};

class TZvLinkRes : public plat::TObject {
 public:
  // Sets the defaults, looks up the face and points the two chat lists at
  // the record's own; bValid is 1.
  TZvLinkRes(uint16_t srvCls, uint64_t zvid, uint16_t photoId, std::string nickname, std::string bcName,
             int32_t channel, uint8_t groupNo, std::string remark);
  ~TZvLinkRes() override;  // the face belongs to the face list and stays
  TZvLinkRes(const TZvLinkRes&) = delete;
  TZvLinkRes& operator=(const TZvLinkRes&) = delete;

  // Identity.
  int32_t bValid = 0;
  uint16_t ui16SrvCls;
  uint64_t ui64ZVID;
  TZvActFace* pActFace = nullptr;  // not owned
  // Profile.
  std::string strCustomFaceMD5;
  int32_t nChannel;
  uint8_t chGroupNo;
  std::string strRemark;
  std::string strRemark2;
  uint8_t chFlag = 0;
  int32_t nProperty = 0;
  std::string strNickname;
  std::string strSignature;
  uint16_t ui16MyPhotoID;
  int32_t bSex = 1;
  double dtBirthday = 25569.0;  // 1970-01-01
  uint8_t chAnimalSymbol = 12;
  uint8_t chConstellation = 12;
  uint8_t chBloodType = 5;
  std::string strAcademy;
  std::string strPersonalPortalURL;
  std::string strPersonalNote;
  std::string strRegion;
  std::string strProvince;
  std::string strCity;
  uint8_t chVocation = 15;
  int32_t bBcPermit = 1;
  std::string strFirm;
  std::string strBcName;
  std::string strDepartment;
  std::string strPosition;
  std::string strAddr;
  std::string strPostcode;
  std::string strTel;
  std::string strMobile;
  std::string strEmail;
  int32_t bAlive = 1;  // announce the own presence update times to the contact
  // Status.
  int32_t nStatus = 257;
  std::string strStatusText;
  int32_t nInputStatus = 0;
  // The presence part, made at its first use, read or write: at a sign-in
  // thousands of contacts are listed and few publish anything.
  TZvLinkPrsn& Prsn() { return m_prsn ? *m_prsn : MakePrsn(); }
  bool PrsnMade() const { return m_prsn != nullptr; }
  // Chat rows: the open chat window and the rows loaded from the history.
  TZvChatMsgList* pChatLiveBox = nullptr;
  TZvChatMsgList* pChatHistory = nullptr;
  // Reachability.
  int32_t nSilence = 0;
  int32_t bRelayKeepAliveWanted = 1;
  int32_t nRelayKeepAliveSent = 0;
  int32_t nLinkMode = -1;
  int32_t bLanReached = 0;
  int32_t nLanCheckState = 0;
  int32_t nLanChecksSent = 0;
  int32_t nLanWord = 0;
  int32_t tmLastLanCheck = 0;
  int32_t bTunnelReached = 0;
  int32_t nTunnelState = 0;
  int32_t nTunnelRequestsSent = 0;
  int32_t nTunnelWord = 0;
  int32_t tmLastTunnelRequest = 0;
  TZvLinkRelaySlot aRelaySlots[3];
  // Link-state tail.
  int32_t nHelloMode1 = 0;
  int32_t nHelloMode2 = 0;
  int32_t nHelloWord1 = 0;
  int32_t nHelloWord2 = 0;
  uint64_t ui64ServerValue = 0;
  int32_t bReached = 0;
  int32_t bReached2 = 0;
  uint16_t ui16LinkWord = 0;
  uint32_t ui32PublicIP = 0;
  uint16_t ui16PublicPort = 0;
  int32_t bNotBehindNat = 1;
  uint32_t ui32LanIP = 0;
  uint16_t ui16LanPort = 0;
  int32_t nPeerValue = 0;
  int32_t anTailWords[23] = {};
  int32_t nWindow1 = 30720;
  int32_t nWindow2 = 51200;
  int32_t nWindowWord = 0;
  int32_t tmFirstSeen = 0;
  int32_t tmLastPacket = 0;
  int32_t tmLastKeepAliveSent = 0;

 private:
  TZvLinkPrsn& MakePrsn();

  std::unique_ptr<TZvLinkPrsn> m_prsn;
  // A sign-in makes and destroys contacts by the thousand: their chat lists
  // live in the record, not one allocation each.
  TZvChatMsgList m_chatLiveBox;
  TZvChatMsgList m_chatHistory;
};

// A contact group; also the portal and shortcut groups.
class TZvLinkGroup : public plat::TObject {
 public:
  TZvLinkGroup(uint16_t groupNo, const std::string& name) : ui16GroupNo(groupNo), strGroupName(name) {}
  uint16_t ui16GroupNo;
  std::string strGroupName;
  int32_t bExpanded = 0;
};
class TZvPtResGroup : public TZvLinkGroup {
 public:
  using TZvLinkGroup::TZvLinkGroup;
};
class TZvScResGroup : public TZvLinkGroup {
 public:
  using TZvLinkGroup::TZvLinkGroup;
};

// A peer for which this device is a relay peer.
class TZvRelay2LinkRes : public plat::TObject {
 public:
  TZvRelay2LinkRes(uint16_t srvCls, uint64_t zvid) : ui16SrvCls(srvCls), ui64ZVID(zvid) {}
  int32_t nState = 0;
  uint16_t ui16SrvCls;
  uint64_t ui64ZVID;
  int32_t nWord1 = 0;
  int32_t nWord2 = 0;
  int32_t bActive = 0;  // 1 while the peer sends relay keep-alives
  int32_t nWord3 = 0;
  uint32_t ui32FromIP = 0;
  uint16_t ui16FromPort = 0;
  int32_t bDirect = 0;
  uint32_t nRelayValue = 0;  // the server's value for the peer
  int32_t tmFirstRelayKeepAlive = 0;
  int32_t tmLastRelayKeepAlive = 0;
  int32_t nRelayKeepAliveCount = 0;
};

// A shortcut album, kept under its id in decimal.
class TZvScResAlbum : public plat::TObject {
 public:
  TZvScResAlbum(uint16_t albumId, const std::string& title, int32_t albumType)
      : ui16AlbumID(albumId), strTitle(title), nAlbumType(albumType) {}
  uint16_t ui16AlbumID;
  std::string strTitle;
  std::string strTitle2;
  int32_t nAlbumType;  // 0 to 17
  int32_t nWord = 0;
  int32_t bExpanded = 0;
};

// An account on the box-link list; flat form MVBoxLinkRecord, field by
// field in the same order.
class TZvScResMVBoxLink : public plat::TObject {
 public:
  uint16_t ui16ServiceClass = 0;
  uint64_t ui64ZVID = 0;
  int32_t bFrom = 0;
  int32_t bTo = 0;
  int32_t bBlack = 0;
  int32_t bVIP = 0;
  std::string strAtName;
  std::string strNickname;
  std::string strCustomFaceMD5;
  uint16_t ui16PhotoID = 1;
  uint64_t tmCreateDtTm = 0;
};

// A portal resource; flat form PortalDocRecord.
class TZvPortalResDoc : public plat::TObject {
 public:
  // The face file name is the head photo's digest text and ".jpg".
  TZvPortalResDoc(const uint8_t ptId[16], int32_t portalType, uint16_t groupNo, const std::string& faceFile,
                  const std::string& title, const std::string& url);

  uint8_t abPtID[16];
  int32_t nReserved16 = 0;
  int32_t nReserved20 = 0;
  int32_t nReserved24 = 0;
  uint16_t ui16GroupNo;
  std::string strProviderKey;
  std::string strRemark;
  std::string strText3;
  std::string strTitle;
  std::string strUrl;
  std::string strCustomFaceMD5;
  std::string strCustomFaceFile;
  std::string strHeadPhotoUrl;
  int32_t bAutoRecv = 0;
  int32_t bRecomm = 0;
  int32_t bOpen = 0;
  int32_t nSysPtID = -1;
  int32_t nIntervalMinutes = 30;
  int32_t tmUpdatedDtTm = 0;
  int32_t anReserved[5] = {0, 0, 0, 50, 0};  // record 1180 .. 1196
  int32_t nPortalType;
  uint8_t abDetail[524] = {};
};

// A shortcut resource; flat form ShortcutDocRecord (ui16ScType at its
// GroupNo, strTitle at Name, strText6 at Photo, strShortText at SubType).
class TZvShortcutResDoc : public plat::TObject {
 public:
  TZvShortcutResDoc(const uint8_t urlMD5[16], int32_t kind, uint16_t scType, const std::string& text6,
                    const std::string& title, const std::string& url);

  uint16_t ui16ScType;
  uint8_t abUrlMD5[16];
  std::string strProviderKey;
  std::string strUrl;
  std::string strTitle;
  std::string strRemark;
  std::string strPhotoUrlMD5;
  std::string strText6;
  std::string strImageUrl;
  std::string strShortText;
  std::string strDescription;
  int32_t nScKind;  // ShortcutDocKind
  ShortcutKindBlock Body{};
};

