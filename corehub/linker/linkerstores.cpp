// The account's databases and document stores, sign-out, turning offline
// and resetting the online state.
#include <memory>
#include <string>

#include "common/log.h"
#include "common/records.h"
#include "common/wirecodes.h"
#include "corehub/api/actdb_exports.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/dbagent.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/api/scres_exports.h"
#include "corehub/linker/localinker.h"
#include "corehub/linker/linkersteps.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/runtime/coretools.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/sysenv.h"
#include "corehub/stores/storefamily_exports.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/window.h"

using namespace zv::linker;

namespace {

// Opens, frees and signs out the account named by the user document: its folder must already be
// set there by SetUserDocAccount, because both database steps stop when it is empty.
// OpenAccountEnvironment makes and opens the account database and loads the account's resources,
// while LoadStores opens the channel database and fills the document stores. FreeStores releases
// the stores and closes the databases. Signing out and turning offline reset the shared records
// first and then tell the account panel and, where asked, the server through PostLogout.
constexpr uint32_t kLogoutLen = 56;

bool Made(zv::DbMakeResult r) { return r == zv::DbMakeResult::Present || r == zv::DbMakeResult::Copied; }

// Marks the account's first sign-in on this machine.
void FirstSignIn() {
  // The host reads this flag through VekorGetIMPLoginSplash_JustLoginAct. This step runs twice
  // when both the database and Account.cfg.zv! are copied in one opening.
  SetJustLoginFlag(0);
  plat::WriteFile(plat::ProgramFolder() + "user-first-login.txt", "User First Login ...\n");
}

std::string AccountFolder() { return UserDoc() ? UserDoc()->strAccountFolder : std::string(); }
std::string TemplateOf(const char* name) {
  return (SysEnv() ? SysEnv()->strInstallFolder : std::string()) + "Template\\" + name;
}

// AccountEnv.db and Account.cfg.zv! made when missing; the database open.
bool AccountDatabase() {
  std::string folder = AccountFolder();
  if (folder.empty()) return false;
  zv::DbMakeResult db = zv::DbMakeFromTemplate(folder + zv::kAccountEnvDbName, TemplateOf(zv::kAccountEnvDbName));
  if (!Made(db)) return false;
  if (db == zv::DbMakeResult::Copied) FirstSignIn();
  // The handle is global: one left from an earlier account is closed before it is overwritten.
  zv::DbClose(g_hAccountEnvDB);
  g_hAccountEnvDB = zv::DbOpen(folder + zv::kAccountEnvDbName);
  if (!g_hAccountEnvDB) return false;
  zv::DbMakeResult cfg = zv::DbMakeFromTemplate(folder + "Account.cfg.zv!", TemplateOf("Account.cfg.zv!"));
  if (cfg == zv::DbMakeResult::Copied) FirstSignIn();
  return Made(cfg);
}

// PortalCast.db and the microblog casts made when missing, the database
// open; the interest database beside it.
bool ChannelDatabase() {
  std::string folder = AccountFolder();
  if (folder.empty()) return false;
  if (!Made(zv::DbMakeFromTemplate(folder + zv::kPortalCastDbName, TemplateOf(zv::kPortalCastDbName)))) return false;
  zv::DbClose(g_hPortalCastDB);
  g_hPortalCastDB = zv::DbOpen(folder + zv::kPortalCastDbName);
  if (!g_hPortalCastDB) return false;
  // The two names differ on purpose: the account's MicroBlog file starts as a copy of the Recent
  // template.
  if (!Made(zv::DbMakeFromTemplate(folder + "MicroBlog.ptcast.zv!", TemplateOf("Recent.ptcast.zv!")))) return false;
  return zv::OpenCollectDB(SysEnv()->strInstallFolder, folder);
}

// The steps of one document store, run in field order. A failure of the first three stops
// LoadStores; a failed file or XML load is only logged.
struct Family {
  bool (*pNew)();
  bool (*pInitial)();
  bool (*pGetValid)();
  bool (*pLoadFile)();
  bool (*pLoadXML)();
};
constexpr Family kLoadedFamilies[] = {
    {ILinkList_New, ILinkList_Initial, ILinkList_GetValid, ILinkList_LoadFile, ILinkList_LoadXML},
    {IActPrsn_New, IActPrsn_Initial, IActPrsn_GetValid, IActPrsn_LoadFile, IActPrsn_LoadXML},
    {IPrsnCast_New, IPrsnCast_Initial, IPrsnCast_GetValid, IPrsnCast_LoadFile, IPrsnCast_LoadXML},
    {IFollow_New, IFollow_Initial, IFollow_GetValid, IFollow_LoadFile, IFollow_LoadXML},
};

void PostLogout(uint32_t panelNo, uint16_t srvCls, uint64_t zvid, const char* noBlock2, const char* noBlock3,
                bool toServer = true) {
  // When the panel's block cannot be had, the server's message is not posted either.
  if (!PostAccount(kAccountPannel, panelNo, srvCls, zvid, noBlock2) || !toServer) return;
  uint8_t* block = TakeBlock(2, noBlock3);
  if (!block) return;
  // Of the 56 bytes posted, only 0 to 1 and 8 to 15 are written here; the rest stay zero from
  // TakeBlock.
  Put<uint16_t>(block + c_ui32VekorMsgHeadSize, 0, srvCls);
  Put<uint64_t>(block + c_ui32VekorMsgHeadSize, 8, zvid);
  Post(kHello, zvsrvno::C2S_LogoutAct_FromLocVco, block, kLogoutLen, 2);
}

}  // namespace

namespace zv::linker {

void LetMessageLoopRun() { plat::ProcessMessages(); }

bool OpenAccountEnvironment() {
  if (!AccountDatabase()) {
    VekorMessageBox("打开 [帐户环境数据库] 失败...", "错误", plat::kMbIconStop);
    return false;
  }
  auto master = std::make_unique<ActMasterRecord>();
  // Fields the call below leaves alone read as 0.
  std::memset(master.get(), 0, sizeof(ActMasterRecord));
  IActEnv_GetActMaster(master.get());
  IActEnv_SetStartLoadFlag(1);
  IActEnv_LoadAccountRes(master->ServiceClass, master->ZVID);
  LetMessageLoopRun();
  return true;
}

bool LoadStores() {
  if (!ChannelDatabase()) {
    VekorMessageBox("打开 [频道消息数据库] 失败...", "错误", plat::kMbIconStop);
    return false;
  }
  for (const Family& f : kLoadedFamilies) {
    // Stops at the first step that fails, without a box; only the channel database failure above
    // shows one.
    if (!f.pNew() || !f.pInitial() || !f.pGetValid()) return false;
    // A document that cannot be read whole was taken from its backup or
    // template, or told, by its load: the account opens with what it holds.
    if (!f.pLoadFile() || !f.pLoadXML())
      zv::LogAppend("CVcoLocalLinker: a store of the account was not read whole; the account opens without it");
    // Window messages are handled between two stores, so their handlers can run while later stores
    // are not loaded yet.
    LetMessageLoopRun();
  }
  IActEnv_ClearRichMediaRes();
  IActEnv_LoadRichMediaRes_RecentList();
  IScResEnv_ClearAllShortcutRes();
  for (int32_t type : {0, 1, 2, 3, 5, 4}) IScResEnv_ClearAllGroups(type);
  for (int32_t type = 50; type <= 54; ++type) IScResMem_ClearAllGroups(type);
  LetMessageLoopRun();
  // Last, once the stores are filled; its failure fails the whole load.
  return RunPresenceMaker();
}

// Both sign-in paths write the service class and number into the user document again right after
// this.
void FreeStores() {
  IActPrsn_Free();
  IPrsnCast_Free();
  IActEnv_Free();
  ILinkList_Free();
  IShortcut_Free();
  IPortalCast_FreeAll();
  IFollow_Free();
  IRichMediaRes_Free();
  zv::CloseAccountDBs();
  IActEnv_ClearLoadTaskPool();
  IActEnv_SetStartLoadFlag(0);
}

void SignOutAccount(uint16_t srvCls, uint64_t zvid, bool toServer) {
  // Runs before the posts, so a caller must work out toServer from the sign-in state before
  // calling.
  zv::SignOutReset();
  PostLogout(110400, srvCls, zvid, "CVcoLocalLinker::ProcLogoutZVNo() error: pcemsg2 == NULL",
             "CVcoLocalLinker::ProcLogoutZVNo() error: pcemsg3 == NULL", toServer);
}

// The caller checks dev for null.
void ResetDeviceOnlineState(TZvDevice* dev) {
  dev->bOnline = 0;
  dev->bSignedInAtServer = 0;
  dev->tmSignIn = 0;
  dev->tmLastServerReply = 0;
  dev->nServerState = 0;
  dev->chReserved = 0;
  dev->nSessionNo = 0;
}

// Leaves the stores and bSignedOut alone, so the account stays open on this machine. Each record
// is reset on its own, and a missing one does not stop the others.
void TurnOfflineReset() {
  if (TZvDevice* dev = Device()) {
    dev->bOnline = 0;
    dev->bSignedInAtServer = 0;
  }
  if (TZvActEnvConfig* env = ActEnv()) {
    env->bSignedIn = 0;
    env->nSignInWord = 0;
    std::memset(env->abChunkData, 0, sizeof(env->abChunkData));
    env->nState3 = 0;
  }
  if (TZvUserDoc* doc = UserDoc()) {
    doc->tmSignIn = 0;
    doc->tmLastContact = 0;
  }
  auto c = std::make_unique<LinkChunkRecord>();
  for (int32_t i = 0, n = ILink_GetLinkActResCount(); i < n; ++i) {
    // The one record serves every link. After a failed read it may still hold the previous link's
    // values, and storing it would overwrite this link with them.
    if (!ILink_GetChunk(i, c.get())) continue;
    c->bLinkAlive = 0;
    c->bLinkReported = 0;
    c->nSilentPeriods = 0;
    // Set rather than cleared, unlike the flags around it; the LAN check and tunnel fields below
    // go back to zero, their done flags included.
    c->bViaServerRelay = 1;
    c->nRelayKeepAlives = 0;
    c->nHandshakeType = -1;
    c->bLanCheckDone = c->nLanCheckState = c->nLanChecks = 0;
    c->tmLanCheck = 0;
    c->bTunnelDone = c->nTunnelState = c->nTunnelRequests = 0;
    c->tmTunnelRequest = 0;
    std::memset(c->aRelaySlots, 0, sizeof(c->aRelaySlots));
    ILink_SetChunk(i, c.get());
  }
}

}  // namespace zv::linker

void CVcoLocalLinker::ProcResetOnlineState(const uint8_t*) {
  TZvDevice* dev = Device();
  if (!dev) return;
  // Tested before ResetDeviceOnlineState, which clears this flag; in the other order the links and
  // the account's environment would never be reset.
  if (dev->bSignedInAtServer) TurnOfflineReset();
  ResetDeviceOnlineState(dev);
}

// ServerSignInFlag is read as an argument, before SignOutAccount runs its reset. VcoProc has
// already checked that the block can hold the 16 bytes read here.
void CVcoLocalLinker::ProcLogoutZVNo(const uint8_t* pData) {
  // An account signed in on this machine only was never at the server:
  // there is nothing to sign out there.
  SignOutAccount(Get<uint16_t>(pData, 0), Get<uint64_t>(pData, 8), zv::ServerSignInFlag() != 0);
}

void CVcoLocalLinker::ProcTurnOfflineActNo(const uint8_t* pData) {
  TurnOfflineReset();
  // Takes the default toServer, so unlike a sign-out it does not ask ServerSignInFlag first; the
  // panel gets 110404 instead of 110400.
  PostLogout(110404, Get<uint16_t>(pData, 0), Get<uint64_t>(pData, 8),
             "CVcoLocalLinker::ProcTurnOfflineActNo() error: pcemsg2 == NULL",
             "CVcoLocalLinker::ProcTurnOfflineActNo() error: pcemsg3 == NULL");
}
