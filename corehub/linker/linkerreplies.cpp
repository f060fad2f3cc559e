// The server's sign-in, peer-id, keep-alive and sign-up replies.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/log.h"
#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/api/actdb_exports.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/linker/localinker.h"
#include "corehub/linker/linkersteps.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/digests.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "corehub/stores/storefamily_exports.h"
#include "platform/gbk.h"
#include "platform/msgbox.h"

using namespace zv::linker;

namespace {

constexpr char kInstallBroken[] = "系统安装参数损坏，导致登录服务器失败，建议重新安装系统";
constexpr int kRecentAccountMost = 30;
// 2009-06-06 00:00:00: a note older than this was never set by its owner.
constexpr double kNoteEpochDt = 39970.0;

void Warn(const std::string& text) { VekorMessageBox(text, "注意", plat::kMbIconExclamation); }

// The device signed in at the server as the account: the public address
// and session of the reply, the relay slots emptied.
void DeviceSignedIn(TZvDevice* dev, uint16_t srvCls, uint64_t zvid, uint32_t ip, uint16_t port, int32_t session) {
  zv::NoteLiveSession(session, srvCls, zvid);
  dev->bOnline = 1;
  dev->bSignedInAtServer = 1;
  dev->tmSignIn = Now();
  dev->ui32PublicIP = ip;
  dev->ui16PublicPort = port;
  dev->bNotBehindNat = ip == dev->ui32LocalIP && port == dev->ui16LocalPort ? 1 : 0;
  dev->nSessionNo = session;
  dev->nServerState = 1;
  dev->tmLastServerReply = Now();
  std::memset(dev->aRelaySlots, 0, sizeof(dev->aRelaySlots));
}

// The saved login: the confirmed server digest under a passphrase made
// from the account number; the remember flag is cleared when it fails.
void SaveLogin(TZvAccountLog* entry, uint64_t zvid) {
  static constexpr char kWho[] = "CVcoLocalLinker::ProcS2C_LoginMasterAct_Return()";
  std::memset(entry->abSavedLoginBlock, 0, sizeof(entry->abSavedLoginBlock));
  entry->nSavedLoginLen = 0;
  if (!entry->bAutoLogin) return;
  uint8_t md5[16], pass[32];
  if (!VekorEncdecMD5(&zvid, 8, md5)) {
    zv::LogAppendF("%s error: VekorEncdecMD5() failure", kWho);
    entry->bAutoLogin = 0;
    return;
  }
  if (!VekorEncdecSHA256(md5, 16, pass)) {
    zv::LogAppendF("%s error: VekorEncdecSHA256() failure", kWho);
    entry->bAutoLogin = 0;
    return;
  }
  uint8_t* out = nullptr;
  int32_t outLen = 0;
  if (!VekorTransformer(entry->abConfirmedServerDigest, 16, pass, 32, &out, &outLen, 1)) {
    zv::LogAppendF("%s encode error", kWho);
    entry->bAutoLogin = 0;
  } else if (outLen < 0 || outLen > 80) {
    zv::LogAppendF("%s cipher length error", kWho);
    entry->bAutoLogin = 0;
  } else {
    std::memcpy(entry->abSavedLoginBlock, out, static_cast<size_t>(outLen));
    entry->nSavedLoginLen = outLen;
  }
  delete[] out;
  std::memset(pass, 0, sizeof(pass));
}

// The system history, with the check digest of an account that is not
// remembered left out of the file (it stays in memory).
void SaveHistoryOf(TZvAccountLog* entry) {
  if (entry->bAutoLogin) {
    SaveSysHistory();
    return;
  }
  uint8_t kept[16];
  std::memcpy(kept, entry->abConfirmedCheckDigest, 16);
  std::memset(entry->abConfirmedCheckDigest, 0, 16);
  SaveSysHistory();
  std::memcpy(entry->abConfirmedCheckDigest, kept, 16);
  std::memset(kept, 0, sizeof(kept));
}

// The own note of an account that never set one gets an update time.
void StampOwnNote() {
  char note[512] = {};
  IActEnv_GetMyNote(note);
  std::string text(note, strnlen(note, sizeof(note)));
  size_t from = text.find_first_not_of(' '), to = text.find_last_not_of(' ');
  text = from == std::string::npos ? std::string() : text.substr(from, to - from + 1);
  int32_t upd = 0;
  IActEnv_GetMyNoteUpdDt(&upd);
  if (!text.empty() || upd > VekorEncdecCBDt2AnsiCppDt(kNoteEpochDt)) return;
  IActEnv_SetMyNote("");
  IActEnv_SetMyNoteUpdDt(Now());
  IActPrsn_Update2DiskCache();
  IActEnv_SetMyDirtyNote(1);
}

// Steps 2 to 12 of an accepted reply; false where the reply stops without
// a post, or (notOpened set) where the account could not be opened.
bool AcceptSignIn(const uint8_t* d, bool local, bool& notOpened) {
  TZvActEnvConfig* env = ActEnv();
  TZvUserDoc* doc = UserDoc();
  TZvSysEnvConfig* sys = SysEnv();
  TZvDevice* dev = Device();
  if (!env || !doc || !sys || !dev || !sys->pRecentAccountList) return false;
  uint16_t srvCls = Get<uint16_t>(d, 0);
  uint64_t zvid = Get<uint64_t>(d, 8);
  const uint8_t* world = d + 116;
  if (!local) {
    if (IsZero(sys->world, 16)) {
      std::memcpy(sys->world, world, 16);
    } else if (!IsZero(world, 16) && std::memcmp(world, sys->world, 16) != 0) {
      Warn(kInstallBroken);
      return false;
    }
  }
  if (srvCls != DoingLoginServiceClass() || zvid != DoingLoginZVID()) {
    zv::LogAppend("CVcoLocalLinker::ProcS2C_LoginMasterAct_Return()：帐号校验失败...");
    return false;
  }
  TZvAccountLog* entry = sys->nCurAccountIndex < 0 ? nullptr : sys->pRecentAccountList->Objects(sys->nCurAccountIndex);
  if (!entry) {
    zv::LogAppend("CVcoLocalLinker::ProcS2C_LoginMasterAct_Return()：本地未指定登录号码...");
    return false;
  }
  sys->nSelAccountIndex = sys->nCurAccountIndex;
  if (!local) {
    std::memcpy(entry->abConfirmedCheckDigest, entry->abOfferedCheckDigest, 16);
    std::memcpy(entry->abConfirmedServerDigest, entry->abOfferedServerDigest, 16);
  }
  entry->bSuccessLastReq = 1;
  entry->tmLastSuccess = Now();
  if (!local) {
    entry->bAutoLogin = VekorShareValues().bLoginFlag2;
    SaveLogin(entry, DoingLoginZVID());
    SaveHistoryOf(entry);
  }

  // The account open and online signs in again (the server lost its
  // session): its stores and VCOs stay as they are, with the contacts'
  // roads, so that nothing it does meanwhile is refused.
  const bool again = !local && dev->bOnline && env->bSignedIn && env->bSignedOut == 0 && env->bValid &&
                     doc->ui16SrvCls == srvCls && doc->ui64ZVID == zvid;
  if (local) {
    dev->bOnline = 0;
    dev->bSignedInAtServer = 0;
  } else {
    DeviceSignedIn(dev, srvCls, zvid, Get<uint32_t>(d, 132), Get<uint16_t>(d, 136), Get<int32_t>(d, 140));
  }
  std::memcpy(env->abSavedLogin, entry->abOfferedCheckDigest, 16);
  std::memcpy(env->abSignInValue2, entry->abOfferedServerDigest, 16);

  env->bSignedOut = 0;
  env->bSignedIn = local ? 0 : 1;
  if (!local) {
    doc->tmSignIn = dev->tmLastServerReply;
    doc->tmLastContact = dev->tmLastServerReply;
    VekorEncdecPackedDt2AnsiCppDt(d + 100, &doc->tmUpdatedDtTm);
    env->nSignInWord = Get<int32_t>(d, 112);
    std::memcpy(env->abChunkData, d + 16, 80);
    env->nState3 = d[96];
  }

  if (again) return true;
  DestroyAccountVcos();
  FreeStores();
  SetUserDocAccount(srvCls, zvid, false);
  if (!OpenAccountEnvironment() || !LoadStores()) {
    // Told to the splash: a sign-in the user waits for always ends.
    notOpened = true;
    FreeStores();
    zv::LogAppendF("CVcoLocalLinker::ProcS2C_LoginMasterAct_Return(): the account %u:%llu could not be opened",
                   static_cast<unsigned>(srvCls), static_cast<unsigned long long>(zvid));
    return false;
  }
  SetUserDocAccount(srvCls, zvid, false);
  StampOwnNote();
  if (!CreateAccountVcos()) {
    zv::LogAppend("CVcoLocalLinker::ProcS2C_LoginMasterAct_Return(): 无法创建VCO");
    return false;
  }
  return true;
}

// The sign-up password's digests: the server digest MD5 of its first 16
// bytes, the check digest MD5 of sixteen rounds of SHA-256 over them.
bool SignUpDigests(const uint8_t input[16], uint8_t server[16], uint8_t check[16]) {
  static constexpr char kWho[] = "CVcoLocalLinker::ProcS2C_RegisterMasterAct_Success()";
  uint8_t h[32], next[32];
  if (!VekorEncdecMD5(input, 16, server)) {
    zv::LogAppendF("%s error: VekorEncdecMD5() failure", kWho);
    return false;
  }
  bool ok = VekorEncdecSHA256(input, 16, h) != 0;
  for (int i = 0; ok && i < 15; ++i) {
    ok = VekorEncdecSHA256(h, 32, next) != 0;
    std::memcpy(h, next, 32);
  }
  if (!ok) {
    zv::LogAppendF("%s error: VekorEncdecSHA256() failure", kWho);
  } else if (!VekorEncdecMD5(h, 32, check)) {
    zv::LogAppendF("%s error: VekorEncdecMD5() failure", kWho);
    ok = false;
  }
  std::memset(h, 0, sizeof(h));
  std::memset(next, 0, sizeof(next));
  return ok;
}

void SignUpFailed() {
  Warn("注册号码失败");
  uint8_t* block = TakeBlock(2, "CVcoLocalLinker::ProcS2C_RegisterMasterAct_Success() error: pcemsg3 == NULL");
  if (!block) return;
  uint8_t* r = block + c_ui32VekorMsgHeadSize;
  static constexpr char kText[] = "导入本地配置文件出错";
  std::memcpy(r + 16, kText, sizeof(kText) - 1);
  Put<uint16_t>(r, 66, 97);
  Post(kRegisterDialog, zvmsg::S2C_RegisterMasterAct_Result, block, 68, 2);
}

// A refusal on the live session of the account signed in at the server:
// the server ended this session (the account signed in elsewhere). The
// account goes offline at once, not after the silence. A refusal of a
// sign-in carries the sign-in's temporary number instead.
bool EndedElsewhere(uint16_t srvCls, uint64_t zvid, int32_t session) {
  TZvActEnvConfig* env = ActEnv();
  TZvUserDoc* doc = UserDoc();
  TZvDevice* dev = Device();
  return env && doc && dev && env->bSignedOut == 0 && env->bSignedIn != 0 && dev->bSignedInAtServer != 0 &&
         zv::ServerSignInFlag() == 1 && session != 0 && session == dev->nSessionNo && doc->ui16SrvCls == srvCls &&
         doc->ui64ZVID == zvid;
}

// The answer to a sign-in asked while an account was open: taken out of
// the pending state. Refused, the open account is left as it is.
bool AnswersPending(uint16_t srvCls, uint64_t zvid, bool local, bool ended, PendingSignIn& out) {
  PendingSignIn& p = Pending();
  if (!p.bOn || local || ended || p.ui16SrvCls != srvCls || p.ui64ZVID != zvid) return false;
  out = p;
  p.bOn = false;
  return true;
}

}  // namespace

void CVcoLocalLinker::ProcS2C_LoginMasterAct_Return(const uint8_t* d) {
  static constexpr char kNoBlock[] = "CVcoLocalLinker::ProcS2C_LoginMasterAct_Return() error: pcemsg2 == NULL";
  uint16_t srvCls = Get<uint16_t>(d, 0);
  uint64_t zvid = Get<uint64_t>(d, 8);
  uint16_t result = Get<uint16_t>(d, 106);
  uint8_t success = d[108];
  bool local = result == 98;
  bool ended = !success && !local && EndedElsewhere(srvCls, zvid, Get<int32_t>(d, 140));
  bool signOutAtServer = false;
  PendingSignIn pending;
  if (AnswersPending(srvCls, zvid, local, ended, pending)) {
    TZvUserDoc* doc = UserDoc();
    TZvActEnvConfig* env = ActEnv();
    bool open = env && doc && env->bSignedOut == 0;
    if (!success && open) {
      zv::LogAppendF("CVcoLocalLinker::ProcS2C_LoginMasterAct_Return(): the server refused the sign-in of %u:%llu "
                     "(result %u); %u:%llu stays open",
                     static_cast<unsigned>(srvCls), static_cast<unsigned long long>(zvid),
                     static_cast<unsigned>(result), static_cast<unsigned>(doc->ui16SrvCls),
                     static_cast<unsigned long long>(doc->ui64ZVID));
      // The open account's entry is again the one being signed in.
      if (TZvSysEnvConfig* sys = SysEnv(); sys && sys->pRecentAccountList) {
        int at = sys->pRecentAccountList->IndexOf(ZvAccountKey(doc->ui16SrvCls, doc->ui64ZVID));
        if (at >= 0) sys->nCurAccountIndex = at;
      }
    } else if (success && !SwitchToPendingAccount(pending)) {
      return;
    }
  }
  if (ended) {
    zv::LogAppendF("CVcoLocalLinker::ProcS2C_LoginMasterAct_Return(): the server ended the session of %u:%llu "
                   "(result %u): signed in elsewhere",
                   static_cast<unsigned>(srvCls), static_cast<unsigned long long>(zvid), static_cast<unsigned>(result));
    TurnOfflineReset();
  } else if (bool notOpened = false; success && !AcceptSignIn(d, local, notOpened)) {
    if (!notOpened) return;
    success = 0;
    result = zvwire::kSignInResultNotOpened;
    // The server took the sign-in: it is ended there at once, or the
    // account would stay online to its contacts with nothing open here.
    signOutAtServer = !local;
  }

  uint8_t* block = TakeBlock(1, kNoBlock);
  if (block) {
    uint8_t* r = block + c_ui32VekorMsgHeadSize;
    Put<uint16_t>(r, 0, srvCls);
    Put<uint64_t>(r, 8, zvid);
    Put<uint16_t>(r, 16, result);
    r[18] = success;
    Post(kLoginSplash, 110000, block, 19, 1);
  }
  if (signOutAtServer) SignOutAccount(srvCls, zvid, true);
  if (!block || signOutAtServer) return;
  // The splash learns why, so that a host does not sign in again.
  if (ended) PostAccount(kAccountPannel, 110404, srvCls, zvid, kNoBlock);
  if (!success) return;
  if (!PostAccount(kAccountPannel, 110401, srvCls, zvid, kNoBlock) || local) return;
  zv::SetServerSignInFlag(1);
  PostAccount(kHello, zvsrvno::C2S_SRVNO_LoginMasterAct_FeedBack, srvCls, zvid, kNoBlock);
}

void CVcoLocalLinker::ProcS2C_LoginPeerID_Return(const uint8_t* d) {
  TZvSysEnvConfig* sys = SysEnv();
  TZvDevice* dev = Device();
  if (!sys || !dev) return;
  if (Get<uint16_t>(d, 70) != 0) {
    // Text from the network: shown as at most 50 bytes, whole characters.
    std::string text(reinterpret_cast<const char*>(d + 20), strnlen(reinterpret_cast<const char*>(d + 20), 50));
    text.resize(plat::GbkCutLength(text, 50));
    Warn(text);
    return;
  }
  if (IsZero(d, 16) || IsZero(sys->world, 16) || std::memcmp(d, sys->world, 16) != 0) {
    Warn(kInstallBroken);
    return;
  }
  if (dev->bOnline) ResetDeviceOnlineState(dev);
  dev->bOnline = 1;
  dev->nServerState = 0;
  dev->tmSignIn = Now();
  dev->ui32PublicIP = Get<uint32_t>(d, 72);
  dev->ui16PublicPort = static_cast<uint16_t>(Get<uint32_t>(d, 76));
  dev->bNotBehindNat = dev->ui32PublicIP == dev->ui32LocalIP && dev->ui16PublicPort == dev->ui16LocalPort ? 1 : 0;
  dev->nSessionNo = Get<int32_t>(d, 80);
  dev->tmLastServerReply = Now();
  dev->nReserved1 = Get<int32_t>(d, 16);
}

void CVcoLocalLinker::ProcS2C_PeerKeepAlive_Return(const uint8_t*) {
  if (TZvDevice* dev = Device()) dev->tmLastServerReply = Now();
  if (TZvUserDoc* doc = UserDoc()) doc->tmLastContact = Now();
}

void CVcoLocalLinker::ProcS2C_RegisterMasterAct_Success(const uint8_t* d) {
  static constexpr char kWho[] = "CVcoLocalLinker::ProcS2C_RegisterMasterAct_Success()";
  // The password leaves the share text whatever happens next.
  uint8_t input[16] = {};
  std::memcpy(input, VekorShareValues().chShareText, 16);
  VekorSetShareString("", 0);
  struct Wipe {
    uint8_t* p;
    ~Wipe() { std::memset(p, 0, 16); }
  } wipe{input};

  TZvActEnvConfig* env = ActEnv();
  TZvUserDoc* doc = UserDoc();
  TZvSysEnvConfig* sys = SysEnv();
  TZvDevice* dev = Device();
  if (!env || !doc || !sys || !dev || !sys->pRecentAccountList) return;
  plat::StringList<TZvAccountLog>& list = *sys->pRecentAccountList;
  uint16_t msgCls = Get<uint16_t>(d, 0);
  uint64_t zvid = Get<uint64_t>(d, 8);

  if (env->bSignedOut == 0) zv::SignOutReset();
  if (IsZero(sys->world, 16) || (!IsZero(d + 16, 16) && std::memcmp(d + 16, sys->world, 16) != 0)) {
    std::memcpy(sys->world, d + 16, 16);
    sys->founder = zvid;
  }
  uint16_t srvCls = msgCls == 0 || msgCls > 99 ? 1 : msgCls;
  std::string key = ZvAccountKey(srvCls, zvid);
  int index = list.IndexOf(key);
  TZvAccountLog* entry = nullptr;
  if (index >= 0) {
    sys->nCurAccountIndex = index;
    entry = list.Objects(index);
  } else {
    auto made = std::unique_ptr<TZvAccountLog>(new (std::nothrow) TZvAccountLog(srvCls, zvid));
    if (!made) {
      zv::LogAppendF("%s error: pActLog == NULL", kWho);
      SignUpFailed();
      return;
    }
    made->tmLastRequest = Now();
    if (!SignUpDigests(input, made->abOfferedServerDigest, made->abOfferedCheckDigest)) {
      SignUpFailed();
      return;
    }
    std::memcpy(made->abConfirmedServerDigest, made->abOfferedServerDigest, 16);
    std::memcpy(made->abConfirmedCheckDigest, made->abOfferedCheckDigest, 16);
    made->bSuccessLastReq = 1;
    made->tmLastSuccess = dev->tmLastServerReply;
    while (list.Count() >= kRecentAccountMost) list.Delete(0);
    entry = made.release();
    sys->nCurAccountIndex = list.AddObject(key, entry);
  }
  sys->nSelAccountIndex = sys->nCurAccountIndex;
  SaveSysHistory();

  DeviceSignedIn(dev, srvCls, zvid, Get<uint32_t>(d, 128), Get<uint16_t>(d, 132), Get<int32_t>(d, 136));
  DestroyAccountVcos();
  SetUserDocAccount(srvCls, zvid, true);
  bool lnkMade = false;
  if (!MakeAccountFolder(doc->strAccountFolder) || !MakeAccountDocuments(doc->strAccountFolder, lnkMade)) {
    SignUpFailed();
    return;
  }
  FreeStores();
  SetUserDocAccount(srvCls, zvid, false);
  if (!OpenAccountEnvironment()) {
    SignUpFailed();
    return;
  }

  SetUserDocAccount(srvCls, zvid, true);
  env->bSignedOut = 0;
  env->bSignedIn = 1;
  doc->tmSignIn = dev->tmLastServerReply;
  doc->tmLastContact = dev->tmLastServerReply;
  doc->tmUpdatedDtTm = Now();
  env->nSignInWord = Get<int32_t>(d, 124);
  std::memcpy(env->abChunkData, d + 40, 80);
  env->nState3 = d[120];
  const TZvShareValues& reg = VekorShareValues();
  doc->strNickname.assign(reg.chRegisterName, strnlen(reg.chRegisterName, sizeof(reg.chRegisterName)));
  doc->bSex = reg.bRegisterFlag;
  doc->ui16MyPhotoID = reg.ui16RegisterFaceNo;
  if (g_pZvActFaces && g_pZvActFaces->Count() > 0) {
    int i = g_pZvActFaces->IndexOf(std::to_string(static_cast<int16_t>(reg.ui16RegisterFaceNo)));
    doc->pActFace = g_pZvActFaces->Objects(i < 0 ? 0 : i);
  }
  std::memcpy(env->abSavedLogin, entry->abOfferedCheckDigest, 16);
  std::memcpy(env->abSignInValue2, entry->abOfferedServerDigest, 16);

  auto master = std::make_unique<ActMasterRecord>();
  UserDocRecord userDoc{};
  std::memset(master.get(), 0, sizeof(ActMasterRecord));
  IActEnv_GetMyUserDoc(&userDoc);
  IActEnv_GetActMaster(master.get());
  IActEnv_UpdateMyAccountRes(master.get(), &userDoc);
  LetMessageLoopRun();

  if (!LoadStores()) {
    SignUpFailed();
    return;
  }
  if (!CreateAccountVcos()) {
    zv::LogAppendF("%s: 无法创建VCO", kWho);
    SignUpFailed();
    return;
  }
  zv::SetServerSignInFlag(1);
  static constexpr char kNoBlock[] = "CVcoLocalLinker::ProcS2C_RegisterMasterAct_Success() error: pcemsg2 == NULL";
  if (PostAccount(kRegisterDialog, 110100, msgCls, zvid, kNoBlock))
    PostAccount(kAccountPannel, 110403, msgCls, zvid, kNoBlock);
}
