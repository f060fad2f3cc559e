#include "corehub/linker/localinker.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/log.h"
#include "common/wirecodes.h"
#include "common/records.h"
#include "corehub/api/dbagent.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/api/settingstools.h"
#include "corehub/linker/linkersteps.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "corehub/storage/xmldocstorage.h"
#include "corehub/stores/storefamily_exports.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/msgbox.h"

using CL = CVcoLocalLinker;

namespace {

// Process-wide, 0 at load; read by the host between passes.
std::atomic<int32_t> g_bJustLoginAct{0};

constexpr int kRecentAccountMost = 30;
constexpr uint32_t kSignInRequestLen = 130;
constexpr uint32_t kAccountLen = 16;  // u16 service class, u64 number at 8

// One row of the switch: the handler, the pool its block goes back to
// (-1: no payload) and the bytes the handler reads. A row without a
// handler is a message whose step lives elsewhere: its block is freed.
struct Row {
  uint32_t ui32ServiceNo;
  void (CL::*proc)(const uint8_t*);
  int16_t nPool;
  uint16_t ui16Len;
  const char* pszName;
};
const Row kRows[] = {
    {zvmsg::S2C_LoginMasterAct_Return, &CL::ProcS2C_LoginMasterAct_Return, 3, 144, nullptr},
    {zvmsg::S2C_LoginPeerID_Return, &CL::ProcS2C_LoginPeerID_Return, 2, 84, nullptr},
    {zvmsg::S2C_LoginMasterAct_LinkAddress, &CL::ProcS2C_LoginMasterAct_LinkAddress, 7, 1320, nullptr},
    {zvmsg::S2C_MyRelayPeers, &CL::ProcS2C_MyRelayPeers, 1, 36, nullptr},
    {zvmsg::S2C_LinkRelayPeers, &CL::ProcS2C_LinkRelayPeers, 2, 52, nullptr},
    {zvmsg::S2C_Relay2LinkValue, &CL::ProcS2C_Relay2LinkValue, 1, 20, nullptr},
    {zvmsg::S2C_LoginMasterAct_VsRelayLinkAddress, &CL::ProcS2C_LoginMasterAct_VsRelayLinkAddress, 7, 1224, nullptr},
    {zvmsg::S2C_RegisterMasterAct_Success, &CL::ProcS2C_RegisterMasterAct_Success, 3, 140, nullptr},
    {zvmsg::S2C_PeerKeepAlive_Return, &CL::ProcS2C_PeerKeepAlive_Return, 1, 0, nullptr},
    {zvmsg::RecvC2C_PeerLogout, &CL::ProcRecvC2C_PeerLogout, 0, 6, nullptr},
    {zvmsg::RecvC2C_IMPLogout, &CL::ProcRecvC2C_IMPLogout, 1, 16, nullptr},
    {zvmsg::RecvC2C_PeerKeepAlive, &CL::ProcRecvC2C_PeerKeepAlive, 1, 14, nullptr},
    {zvmsg::RecvC2C_RelayKeepAlive, &CL::ProcRecvC2C_RelayKeepAlive, 2, 64, nullptr},
    {zvmsg::RecvC2C_RelayReply2NatLnk, &CL::ProcRecvC2C_RelayReply2NatLnk, 2, 24, nullptr},
    {zvmsg::RecvC2C_IMPKeepAlive, &CL::ProcRecvC2C_IMPKeepAlive, 2, 64, nullptr},
    {zvmsg::RecvC2C_IMPCheck4Local, &CL::ProcRecvC2C_IMPCheck4Local, 1, 42, nullptr},
    {zvmsg::RecvC2C_IMPReply4Local, &CL::ProcRecvC2C_IMPReply4Local, 1, 42, nullptr},
    {zvmsg::RecvC2C_IMPCheck4Relay, &CL::ProcRecvC2C_IMPCheck4Relay, 2, 50, nullptr},
    {zvmsg::RecvC2C_IMPReply4Relay, &CL::ProcRecvC2C_IMPReply4Relay, 1, 30, nullptr},
    {zvmsg::S2C_RequestVsIPAddress_Success, &CL::ProcS2C_RequestVsIPAddress_Success, 2, 84, nullptr},
    {zvmsg::S2C_LinkRelayPeersChanged, &CL::ProcS2C_LinkRelayPeersChanged, 2, 52, nullptr},
    {130000, &CL::ProcLoginPeerNo, -1, 0, nullptr},
    {130001, &CL::ProcOfflineUserLoginServer, 1, 32, nullptr},
    {130002, &CL::ProcLoginZVNo, 1, 48, nullptr},
    {130003, &CL::ProcResetOnlineState, -1, 0, nullptr},
    {130004, &CL::ProcLogoutZVNo, 1, kAccountLen, nullptr},
    {zvsrvno::VEKOR_SRVNO_TurnOfflineActNo, &CL::ProcTurnOfflineActNo, 1, kAccountLen, nullptr},
};

zv::LinkerPresenceMaker g_pfPresenceMaker = nullptr;

// The sign-in request 110605 from a host request (offered server digest at
// data 16); false after the handler's log line.
bool PostSignInRequest(const uint8_t* pData, const char* failLine, bool overLiveSession = false) {
  using namespace zv::linker;
  if (!VekorGetHostIP(1) || !VekorGetHelloServerIP()) return false;
  TZvSysEnvConfig* sys = SysEnv();
  TZvDevice* dev = Device();
  uint8_t* block = sys && dev ? TakeBlock(3, failLine) : nullptr;
  if (!block) return false;
  uint8_t* r = block + c_ui32VekorMsgHeadSize;
  Put<uint16_t>(r, 0, Get<uint16_t>(pData, 0));
  Put<uint64_t>(r, 8, Get<uint64_t>(pData, 8));
  std::memcpy(r + 16, sys->world, 16);
  Put<uint64_t>(r, 32, sys->founder);
  r[40] = dev->chDeviceByte;
  Put<uint16_t>(r, 42, dev->ui16DeviceValue);
  Put<uint16_t>(r, 44, 1);
  Put<uint16_t>(r, 64, 1);
  Put<uint16_t>(r, 88, 1);
  if (IsZero(sys->world, 16)) r[113] = 0x80;
  std::memcpy(r + 114, pData + 16, 16);
  Post(kHello, zvsrvno::C2S_LoginMasterAct_FromLocVco, block, kSignInRequestLen, 3);
  // Over a live session its packages keep coming until the answer.
  if (!overLiveSession) zv::SetServerSignInFlag(0);
  return true;
}

// Equal without an early end, so the time taken tells nothing.
bool SameDigest(const uint8_t* a, const uint8_t* b) {
  uint8_t diff = 0;
  for (int i = 0; i < 16; ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

// A local sign-in opens only an account this machine has signed in at the
// server, with the password it confirmed then.
bool LocalPasswordConfirmed(const TZvAccountLog* entry, const uint8_t* offeredCheck) {
  return entry && !zv::linker::IsZero(entry->abConfirmedCheckDigest, 16) && SameDigest(entry->abConfirmedCheckDigest, offeredCheck);
}

}  // namespace

TVekorVcoLogEntry* ZvMakeLocalLinkerVco(uint16_t, uint16_t, uint64_t) { return new (std::nothrow) CVcoLocalLinker(); }

namespace zv {
void SetLinkerPresenceMaker(LinkerPresenceMaker maker) { g_pfPresenceMaker = maker; }
}  // namespace zv

bool VekorGetIMPLoginSplash_JustLoginAct() { return g_bJustLoginAct.load() != 0; }
void VekorSetIMPLoginSplash_JustLoginAct(uint8_t flag) { g_bJustLoginAct.store(flag ? 1 : 0); }

namespace zv::linker {

uint8_t* TakeBlock(uint16_t type, const char* failLine) {
  auto* block = static_cast<uint8_t*>(VekorAllocMem(type));
  if (!block) {
    LogAppend(failLine);
    return nullptr;
  }
  std::memset(block + c_ui32VekorMsgHeadSize, 0, c_aui32VekorMsgDataCap[type]);
  return block;
}

void Post(Target to, uint32_t serviceNo, uint8_t* block, uint32_t len, uint16_t type) {
  VekorPostMessage2(to.ui16Service, to.ui16Class, 0, 0, serviceNo, block, len, type);
}

bool PostAccount(Target to, uint32_t serviceNo, uint16_t srvCls, uint64_t zvid, const char* failLine) {
  uint8_t* block = TakeBlock(1, failLine);
  if (!block) return false;
  Put<uint16_t>(block + c_ui32VekorMsgHeadSize, 0, srvCls);
  Put<uint64_t>(block + c_ui32VekorMsgHeadSize, 8, zvid);
  Post(to, serviceNo, block, kAccountLen, 1);
  return true;
}

TZvActEnvConfig* ActEnv() { return g_pZvActEnvConfig; }
TZvUserDoc* UserDoc() { return g_pZvActEnvConfig ? g_pZvActEnvConfig->pUserDoc : nullptr; }
TZvSysEnvConfig* SysEnv() { return g_pZvSysEnvConfig; }
TZvDevice* Device() { return g_pZvSysEnvConfig ? g_pZvSysEnvConfig->pDevice : nullptr; }

template <typename T>
T ShareValue(const char* name, T fallback) {
  T v = fallback;
  int32_t size = 0;
  if (!VekorGetShareChunk(name, nullptr, &size, &v, nullptr) || size != static_cast<int32_t>(sizeof(T))) return fallback;
  return v;
}
uint16_t DoingLoginServiceClass() { return ShareValue<uint16_t>("g_ui16DoingLoginServiceClass", 1); }
uint64_t DoingLoginZVID() { return ShareValue<uint64_t>("g_ui64DoingLoginZVID", 0); }
int32_t LoginLinkServer() { return ShareValue<int32_t>("g_bLoginLinkServer", 1); }

void SetJustLoginFlag(int32_t flag) { g_bJustLoginAct.store(flag ? 1 : 0); }

void SetUserDocAccount(uint16_t srvCls, uint64_t zvid, bool folder) {
  TZvUserDoc* doc = UserDoc();
  if (!doc) return;
  doc->ui16SrvCls = srvCls;
  doc->ui64ZVID = zvid;
  if (!folder || !SysEnv()) return;
  doc->strAccountNoText = std::to_string(zvid);
  doc->strAccountFolder = SysEnv()->strInstallFolder + doc->strAccountNoText + "\\";
}

std::string AccountFolderOf(uint64_t zvid) {
  return SysEnv() ? SysEnv()->strInstallFolder + std::to_string(zvid) + "\\" : std::string();
}

namespace {

// Why a folder could not be made, in the user's words.
std::string FolderFailureCause(const std::string& path, int error) {
  if (plat::PathExists(path)) return "在其位置上的是一个文件";
  switch (error) {
    case EACCES:
    case EPERM:
      return "没有权限(其上级文件夹 " + plat::NativePath(plat::ParentFolder(path)) + " 对本用户不可写或不可访问)";
    case EROFS:
      return "磁盘只读";
    case ENOSPC:
    case EDQUOT:
      return "磁盘已满";
    case ENOTDIR:
      return "其上级文件夹的位置上是一个文件";
    default:
      return std::string("无法创建(") + std::strerror(error) + ")";
  }
}

}  // namespace

bool MakeAccountFolder(const std::string& path) {
  if (path.size() < 2) return false;
  std::string folder = path.substr(0, path.size() - 1);
  const std::pair<std::string, const char*> steps[] = {
      {folder, "无法创建帐户工作文件夹"},
      {folder + "\\CustomFace", "无法创建帐户CustomFace文件夹"},
      {folder + "\\Image", "无法创建Image文件夹"},
      {folder + "\\MsgBox", "无法创建帐户MsgBox文件夹"},
      {folder + "\\Temp", "无法创建帐户Temp文件夹"},
  };
  for (const auto& [path, text] : steps) {
    // An account's files are its user's alone: a folder made open to
    // others (by an older build, a copy, a hand) is closed to them.
    mode_t was = 0;
    if (plat::FolderExists(path) && plat::NarrowFolder(path, &was))
      LogAppendF("CVcoLocalLinker: %s was open to other users (mode %04o); closed to them", plat::NativePath(path).c_str(),
                 static_cast<unsigned>(was));
    if (plat::FolderExists(path) || plat::CreateFolder(path)) continue;
    const std::string why = FolderFailureCause(path, errno);
    // The box's own words, then the folder and why, as the user mends it.
    VekorMessageBox(std::string(text) + "\n" + plat::NativePath(path) + "\n" + why, "错误", plat::kMbIconStop);
    return false;
  }
  return true;
}

bool MakeAccountDocuments(const std::string& folder, bool& lnkMade) {
  TZvSysEnvConfig* sys = SysEnv();
  if (folder.empty() || !sys) return false;
  lnkMade = false;
  for (const char* name : {"Account.lnk.zv!", "Account.prsn.zv!", "LinkList.prsn.zv!", "RichMediaRes.cfg.zv!",
                           "Account.flw.zv!"}) {
    DbMakeResult made = DbMakeFromTemplate(folder + name, sys->strInstallFolder + "Template\\" + name);
    if (made == DbMakeResult::CopyFailed) {
      // The copy says nothing of its own: the box names the file and why.
      const std::string why = WriteFailureCause(plat::ParentFolder(folder + name), 0);
      VekorMessageBox("无法从模板创建帐户文件(" + why + ")。\n" + plat::NativePath(folder + name), "错误",
                      plat::kMbIconStop);
    }
    if (made != DbMakeResult::Present && made != DbMakeResult::Copied) return false;
    if (made == DbMakeResult::Copied && std::strcmp(name, "Account.lnk.zv!") == 0) lnkMade = true;
  }
  return true;
}

void DestroyAccountVcos() {
  VekorActDestroyWidgetVCOs();
  VekorActDestroyMyPrsnVCOs();
  VekorActDestroyLinkPrsnVCOs();
}

bool CreateAccountVcos() { return VekorActInitialWidgetVCOs() && VekorActInitialMyPrsnVCOs(); }

int32_t Now() { return static_cast<int32_t>(plat::TimeNow()); }

void SaveSysHistory() { ISysHistory_Update2DiskCache(); }

bool IsZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

bool DeviceNotBehindNat() {
  SysDeviceRecord d{};
  ISysEnv_GetSysDevice(&d);
  return d.bNotBehindNat != 0;
}

bool RunPresenceMaker() { return !g_pfPresenceMaker || g_pfPresenceMaker(); }

}  // namespace zv::linker

using namespace zv::linker;

void CVcoLocalLinker::VcoProc(TVekorMsgEntry* pMsgEntry) {
  TVekorEnvironmentSrv::VcoProc(pMsgEntry);
  uint32_t no = pMsgEntry->m_ui32ServiceNo;
  uint8_t* block = pMsgEntry->m_pPayload;
  uint16_t type = pMsgEntry->m_ui16PackageType;
  const Row* row = nullptr;
  for (const Row& r : kRows)
    if (r.ui32ServiceNo == no) row = &r;
  bool pooled = block && type <= c_ui16ZvPackageType8;
  if (!row) {
    zv::LogAppendF("CVcoLocalLinker::VcoProc() m_ui32ServiceNo=%d out of range.", static_cast<int>(no));
  } else if (row->nPool < 0) {
    (this->*row->proc)(nullptr);
  } else if (!row->proc) {
    zv::LogAppendF("CVcoLocalLinker::%s(): not handled, the block is freed", row->pszName);
  } else if (!pooled || c_aui32VekorMsgDataCap[type] < row->ui16Len) {
    zv::LogAppendF("CVcoLocalLinker::VcoProc() m_ui32ServiceNo=%d: block too small, freed", static_cast<int>(no));
  } else {
    (this->*row->proc)(block + c_ui32VekorMsgHeadSize);
  }
  // Back to the pool it came from; a block nobody reads would be lost.
  if (pooled) VekorFreeMem(type, block);
}

void CVcoLocalLinker::ProcLoginPeerNo(const uint8_t*) {
  uint8_t* block = TakeBlock(1, "CVcoLocalLinker::ProcLoginPeerNo() error: pcemsg2 == NULL");
  if (block) Post(kHello, zvsrvno::C2S_LoginPeerID_FromLocVco, block, c_aui32VekorMsgDataCap[1], 1);
}

void CVcoLocalLinker::ProcOfflineUserLoginServer(const uint8_t* pData) {
  // Asked while still online (its keep-alive went unanswered), the live
  // session carries the packages until the answer: made on a temporary
  // number, they and all their resends would be dropped by the server.
  const TZvDevice* dev = zv::linker::Device();
  const bool online = dev && dev->bOnline && dev->bSignedInAtServer;
  PostSignInRequest(pData, "CVcoLocalLinker::ProcOfflineUserLoginServer() error: pcemsg4 == NULL", online);
}

namespace {

// The splash told that the account cannot be opened on this machine.
void NotOpenedHere(uint16_t srvCls, uint64_t zvid) {
  zv::LogAppendF("CVcoLocalLinker::ProcLoginZVNo(): the account %u:%llu could not be opened here; nothing was sent",
                 static_cast<unsigned>(srvCls), static_cast<unsigned long long>(zvid));
  uint8_t* block = TakeBlock(1, "CVcoLocalLinker::ProcLoginZVNo() error: pcemsg2 == NULL");
  if (!block) return;
  uint8_t* r = block + c_ui32VekorMsgHeadSize;
  Put<uint16_t>(r, 0, srvCls);
  Put<uint64_t>(r, 8, zvid);
  Put<uint16_t>(r, 16, zvwire::kSignInResultNotOpened);
  Post(kLoginSplash, 110000, block, 19, 1);
}

}  // namespace

void CVcoLocalLinker::ProcLoginZVNo(const uint8_t* pData) {
  TZvActEnvConfig* env = ActEnv();
  TZvSysEnvConfig* sys = SysEnv();
  TZvDevice* dev = Device();
  if (!env || !UserDoc() || !sys || !dev || !sys->pRecentAccountList) return;
  plat::StringList<TZvAccountLog>& list = *sys->pRecentAccountList;
  uint16_t srvCls = Get<uint16_t>(pData, 0);
  uint64_t zvid = Get<uint64_t>(pData, 8);
  const uint8_t* offeredServer = pData + 16;
  const uint8_t* offeredCheck = pData + 32;

  // A local sign-in is checked before anything changes: a refused one
  // leaves the open account as it is and only tells the splash.
  bool local = LoginLinkServer() == 0;
  int listed = list.IndexOf(ZvAccountKey(srvCls, zvid));
  if (local && !LocalPasswordConfirmed(listed < 0 ? nullptr : list.Objects(listed), offeredCheck)) {
    uint8_t reply[144] = {};
    Put<uint16_t>(reply, 0, srvCls);
    Put<uint64_t>(reply, 8, zvid);
    Put<uint16_t>(reply, 106, 98);
    ProcS2C_LoginMasterAct_Return(reply);
    return;
  }
  // At the server the answer decides: the open account stays until the
  // server accepts the new sign-in (the reply's handler switches then).
  bool deferred = env->bSignedOut == 0 && !local;
  if (env->bSignedOut == 0 && local) {
    TZvUserDoc* doc = UserDoc();
    SignOutAccount(doc->ui16SrvCls, doc->ui64ZVID, env->bSignedIn != 0 && zv::ServerSignInFlag() != 0);
  }
  std::string folder = AccountFolderOf(zvid);
  if (!deferred) SetUserDocAccount(srvCls, zvid, true);
  bool lnkMade = false;
  if (!MakeAccountFolder(folder) || !MakeAccountDocuments(folder, lnkMade)) {
    // Its box said why; the splash learns that this sign-in ends here, so
    // that nobody waits for an answer that cannot come. An account open
    // meanwhile stays as it is.
    if (!deferred) NotOpenedHere(srvCls, zvid);
    return;
  }
  if (lnkMade) SetJustLoginFlag(0);
  if (!deferred) DestroyAccountVcos();

  // The recent-account list. Entries a full list gives up are kept aside
  // until the sign-in has gone on, so that a failed one can put them back.
  std::string key = ZvAccountKey(srvCls, zvid);
  std::vector<std::pair<std::string, std::unique_ptr<TZvAccountLog>>> evicted;
  bool added = false, reset = true;
  TZvAccountLog* entry = nullptr;
  int index = list.IndexOf(key);
  if (index < 0) {
    entry = new (std::nothrow) TZvAccountLog(srvCls, zvid);
    if (!entry) {
      zv::LogAppend("无法分配帐号缓存记录空间");
      return;
    }
    std::memcpy(entry->abOfferedServerDigest, offeredServer, 16);
    std::memcpy(entry->abOfferedCheckDigest, offeredCheck, 16);
    entry->tmLastRequest = Now();
    while (list.Count() >= kRecentAccountMost) {
      std::string oldKey = list.Strings(0);
      evicted.emplace_back(oldKey, list.Extract(0));
    }
    sys->nCurAccountIndex = list.AddObject(key, entry);
    added = true;
  } else {
    entry = list.Extract(index);
    sys->nCurAccountIndex = list.AddObject(key, entry);
    std::memcpy(entry->abOfferedServerDigest, offeredServer, 16);
    std::memcpy(entry->abOfferedCheckDigest, offeredCheck, 16);
    reset = std::memcmp(entry->abConfirmedCheckDigest, entry->abOfferedCheckDigest, 16) == 0;
  }

  bool ok = true;
  if (deferred) {
    ok = PostSignInRequest(pData, "CVcoLocalLinker::ProcLoginZVNo() error: pcemsg4 == NULL", true);
    if (ok) Pending() = PendingSignIn{true, srvCls, zvid, reset};
    else zv::LogAppendF("CVcoLocalLinker::ProcLoginZVNo(): the sign-in of %u:%llu was not sent; the open account stays",
                        static_cast<unsigned>(srvCls), static_cast<unsigned long long>(zvid));
  } else {
    if (reset) {
      env->bSignedOut = 0;
      env->bSignedIn = 0;
      dev->bSignedInAtServer = 0;
      FreeStores();
      SetUserDocAccount(srvCls, zvid, false);
    }
    VekorClearFolder(UserDoc()->strAccountFolder + "Temp\\", "*.zi");
    VekorClearFolder(UserDoc()->strAccountFolder + "Temp\\", "*.zo");
    ok = CreateAccountVcos();
    if (!ok) {
      zv::LogAppend("CVcoLocalLinker::ProcLoginZVNo(): 无法创建VCO");
    } else if (local) {
      uint8_t reply[144] = {};
      Put<uint16_t>(reply, 0, srvCls);
      Put<uint64_t>(reply, 8, zvid);
      Put<uint16_t>(reply, 106, 98);
      reply[108] = 1;
      SetJustLoginFlag(1);
      zv::SetServerSignInFlag(0);
      ProcS2C_LoginMasterAct_Return(reply);
    } else {
      Pending().bOn = false;
      ok = PostSignInRequest(pData, "CVcoLocalLinker::ProcLoginZVNo() error: pcemsg4 == NULL");
    }
  }

  if (!ok) {
    if (added) list.Delete(list.Count() - 1);
    for (size_t i = evicted.size(); i-- > 0;) list.Insert(0, evicted[i].first, evicted[i].second.release());
    sys->nCurAccountIndex = list.Count() > 0 ? 0 : -1;
    return;
  }
  if (added) SaveSysHistory();
}

namespace zv::linker {

PendingSignIn& Pending() {
  static PendingSignIn pending;
  return pending;
}

bool SwitchToPendingAccount(const PendingSignIn& p) {
  TZvActEnvConfig* env = ActEnv();
  TZvUserDoc* doc = UserDoc();
  TZvDevice* dev = Device();
  if (!env || !doc || !dev) return false;
  if (env->bSignedOut == 0) {
    // The server ended the old session of the same account itself when it
    // took the new one: a sign-out of that account would end the new one.
    bool same = doc->ui16SrvCls == p.ui16SrvCls && doc->ui64ZVID == p.ui64ZVID;
    SignOutAccount(doc->ui16SrvCls, doc->ui64ZVID, env->bSignedIn != 0 && !same);
  }
  SetUserDocAccount(p.ui16SrvCls, p.ui64ZVID, true);
  DestroyAccountVcos();
  if (p.bReset) {
    env->bSignedOut = 0;
    env->bSignedIn = 0;
    FreeStores();
    SetUserDocAccount(p.ui16SrvCls, p.ui64ZVID, false);
  }
  VekorClearFolder(doc->strAccountFolder + "Temp\\", "*.zi");
  VekorClearFolder(doc->strAccountFolder + "Temp\\", "*.zo");
  if (CreateAccountVcos()) return true;
  zv::LogAppend("CVcoLocalLinker::ProcLoginZVNo(): 无法创建VCO");
  return false;
}

}  // namespace zv::linker
