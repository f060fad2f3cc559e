#include "corehub/wiring/lifecycle.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/log.h"
#include "corehub/api/dbagent.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/protocol/udpsocket.h"
#include "corehub/protocol/udptables.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/dispatchshare.h"
#include "corehub/runtime/msgdispatch.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/runtime/ticker.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekorservice.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "corehub/signin/tempmsgbox.h"
#include "corehub/storage/formtoollib.h"
#include "corehub/stores/chatkeeper.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/random.h"

plat::CriticalSection* g_pVekorCriticalSection = nullptr;
plat::ModuleHandle g_hSqliteModule = nullptr;
plat::Thread* g_pUdpReceiveThread = nullptr;
plat::Thread* g_pUdpSendThread = nullptr;
plat::Thread* g_pSimulatedMultiThreads = nullptr;

int32_t g_bSystemExitTag = 0;
uint16_t g_ui16DoingLoginServiceClass = 1;
uint64_t g_ui64DoingLoginZVID = 0;
int32_t g_bLoginLinkServer = 1;

const TVekorShareChunkRow g_aVekorShareChunks[c_nVekorShareChunkCount] = {
    {"g_bSystemExitTag", 2, 4, &g_bSystemExitTag},
    {"g_pSysHistoryXML", 0, 4, nullptr},
    {"g_pSystemXML", 0, 4, nullptr},
    {"g_pGActFaceXML", 0, 4, nullptr},
    {"g_pAccountXML", 0, 4, nullptr},
    {"g_pLinkListXML", 0, 4, nullptr},
    {"g_pActPresenceXML", 0, 4, nullptr},
    {"g_pPresenceCastXML", 0, 4, nullptr},
    {"g_ui16DoingLoginServiceClass", 4, 2, &g_ui16DoingLoginServiceClass},
    {"g_ui64DoingLoginZVID", 6, 8, &g_ui64DoingLoginZVID},
    {"g_bLoginLinkServer", 2, 4, &g_bLoginLinkServer},
    {"g_hMainWndHandle", 0, 4, nullptr},
    {"g_pChatHistoryXML", 0, 4, nullptr},
    {"g_pRichMediaResXML", 0, 4, nullptr},
    {"g_pFollowListXML", 0, 4, nullptr},
    {"g_pShortcutListXML", 0, 4, nullptr},
    {"g_pPtCastMicroBlogXML", 0, 4, nullptr},
    {"g_pPtCastMovieXML", 0, 4, nullptr},
    {"g_pPtCastRankListXML", 0, 4, nullptr},
    {"g_pPtCastVideoXML", 0, 4, nullptr},
    {"g_pPtCastGroupBuyXML", 0, 4, nullptr},
    {"g_pPtCastRSSXML", 0, 4, nullptr},
};

namespace {

// Nothing built (at load and after VekorCool), built, or a start that
// stopped at a failing step and left what it had made.
enum CoreState : int { kCoreEmpty, kCoreBuilt, kCorePartial };
std::atomic<int> g_nCoreState{kCoreEmpty};

zv::PassStepFn g_apfSteps[zv::c_nPassStepCount] = {};
zv::PassSleepFn g_apfSleeps[3] = {};
zv::ThreadFactory g_pfReceiveThread = nullptr;
zv::ThreadFactory g_pfSendThread = nullptr;
zv::ResetFn g_pfDuplicateTablesReset = nullptr;
zv::WorkLeftFn g_pfWorkLeft = nullptr;

int32_t g_anStepFailures[zv::c_nPassStepCount] = {};

const char* const c_apszStepFailureLines[zv::c_nPassStepCount] = {
    "VekorSimulatedThreadDispatch() error: VekorWatchTimeOut4KeepAlive()",
    "VekorSimulatedThreadDispatch() error: VekorWatchTimeOut4Redo()",
    "VekorSimulatedThreadDispatch() error: VekorMsgDispatch()",
    "VekorSimulatedThreadDispatch() error: VekorUdpReceiveDispatch()",
    "VekorSimulatedThreadDispatch() error: VekorUdpSendDispatch()",
};

constexpr int32_t c_nDefaultSleep = 150;
constexpr uint16_t c_ui16DefaultUdpPort = 7011;
// Ports the bind loop never moves to: they belong to well-known services.
constexpr uint32_t c_aui32SkippedPorts[] = {1521, 1863, 3389, 5000, 5631, 5632, 8000};

void RunStep(zv::PassStep step) {
  int i = static_cast<int>(step);
  zv::PassStepFn fn = g_apfSteps[i];
  if (!fn && step == zv::PassStep::MsgDispatch) fn = VekorMsgDispatch;
  if (!fn) return;
  try {
    fn();
  } catch (...) {
    if (++g_anStepFailures[i] <= 10) zv::LogAppend(c_apszStepFailureLines[i]);
  }
}

int32_t AskSleep(zv::PassSleep which) {
  zv::PassSleepFn fn = g_apfSleeps[static_cast<int>(which)];
  if (!fn && which == zv::PassSleep::MsgDispatch) fn = VekorGetSleepMillisec4VekorMsgDispatch;
  return fn ? fn() : c_nDefaultSleep;
}

void ErrorBox(const char* text) { VekorMessageBox(text, "错误", plat::kMbIconStop); }

const char* EnvFailureText(zv::EnvResult r) {
  switch (r) {
    case zv::EnvResult::SysEnvFailed:
      return "系统环境初始化失败...";
    case zv::EnvResult::SysStorageFailed:
      return "系统存储环境初始化失败...";
    case zv::EnvResult::ActEnvNotMade:
      return "帐户环境初始化失败...";
    case zv::EnvResult::ActEnvInvalid:
      return "帐户环境初始化失败... ...";
    // The rich-media cache belongs to the account's storage.
    case zv::EnvResult::ActStorageFailed:
    case zv::EnvResult::CacheFailed:
      return "帐户存储环境初始化失败...";
    case zv::EnvResult::Ok:
      break;
  }
  return nullptr;
}

// The main thread is inside a pass.
bool s_bInPass = false;

void ResetGlobals() {
  g_bSystemExitTag = 0;
  g_ui16DoingLoginServiceClass = 1;
  g_ui64DoingLoginZVID = 0;
  g_bLoginLinkServer = 1;
  g_ZvMessageBoxTable.ui32Head = g_ZvMessageBoxTable.ui32Tail = g_ZvMessageBoxTable.ui32Count = 0;
  g_bVekorUdpSocketOpened = 0;
  if (g_pfDuplicateTablesReset) g_pfDuplicateTablesReset();
}

// Every step in order; false at the first that fails.
bool Build() {
  if (!zv::CreateFormToolLib()) return false;
  ResetGlobals();
  VekorInitialBase1970();

  g_hSqliteModule = plat::LoadModule(plat::ProgramFolder() + "sqlagent.dll");
  if (!g_hSqliteModule) zv::LogAppend("VekorBigBang() g_hSqliteModule == NULL");
  if (!g_hSqliteModule || zv::BindSqlAgent(g_hSqliteModule) != nullptr) {
    zv::LogAppend("VekorBigBang() sqlagent.dll failure.");
    return false;
  }

  g_pVekorCriticalSection = new (std::nothrow) plat::CriticalSection();
  if (!g_pVekorCriticalSection) return false;
  if (!ZvCreateMessageBoxes()) return false;
  if (!zv::CreateGlobalLists()) return false;
  if (!VekorCreatePools() || !VekorCreateUdpTables()) return false;

  std::string installFolder = plat::ParentFolder(plat::ProgramFolder());
  zv::EnvResult env = zv::CreateEnvironment(installFolder);
  if (env != zv::EnvResult::Ok) {
    ErrorBox(EnvFailureText(env));
    return false;
  }
  // A system database that cannot be opened leaves its handle 0; the core
  // still starts.
  zv::OpenSysEnvDB(installFolder);

  if (!VekorCreateServices()) return false;
  if (!VekorSysInitialEnvVCOs() || !VekorSysInitialWidgetVCOs() || !VekorActInitialWidgetVcoClass() ||
      !VekorActInitialMyPrsnVcoClass() || !VekorActInitialLinkPrsnVcoClass())
    return false;

  if (!VekorInitialShareChunk()) return false;
  for (const TVekorShareChunkRow& c : g_aVekorShareChunks)
    if (!VekorAddShareChunk(c.pszName, c.nType, c.nSize, c.pAddress)) return false;
  return true;
}

template <typename T>
void StopThread(T*& slot) {
  if (!slot) return;
  slot->Terminate();
  slot->WaitFor();
  delete slot;
  slot = nullptr;
}

void SetUdpPort(uint16_t port) {
  zv::SetCoreLocalPort(port);
  if (g_pZvSysEnvConfig && g_pZvSysEnvConfig->pBrowserConfig) g_pZvSysEnvConfig->pBrowserConfig->ui16Port = port;
}

bool Skipped(uint32_t port) {
  for (uint32_t p : c_aui32SkippedPorts)
    if (p == port) return true;
  return false;
}

// Up to ten binds; after a failure the port moves k further (k = 1..10),
// except onto a skipped port, and never to 65535 or beyond.
bool BindLoop() {
  for (uint32_t k = 1; k <= 10; ++k) {
    uint16_t port = zv::CoreLocalPort();
    if (g_VekorUdpSocket.Bind(port)) return true;
    uint32_t next = port + k;
    if (next >= 65535) return false;
    if (!Skipped(next)) SetUdpPort(static_cast<uint16_t>(next));
  }
  return false;
}

bool StartThread(plat::Thread*& slot, zv::ThreadFactory factory) {
  if (!factory) return true;  // not part of this build
  slot = factory();
  return slot && slot->Start();
}

}  // namespace

int32_t VekorBigBang() {
  int state = g_nCoreState.load();
  if (state == kCoreBuilt) {
    // A second set over the first would leak it and strand every pointer
    // handed out so far.
    zv::LogAppend("VekorBigBang() error: the core is built already");
    return 1;
  }
  if (state == kCorePartial) VekorCool();
  bool ok = Build();
  g_nCoreState.store(ok ? kCoreBuilt : kCorePartial);
  return ok ? 1 : 0;
}

bool VekorStartupThreads() {
  if (g_nCoreState.load() != kCoreBuilt) {
    zv::LogAppend("VekorStartupThreads() error: the core is not built");
    return false;
  }
  if (g_bVekorUdpSocketOpened) {
    zv::LogAppend("VekorStartupThreads() error: started already");
    return false;
  }
  if (!g_VekorUdpSocket.Open()) {
    zv::LogAppend("VekorStartupThreads() error: socket() failure.");
    return false;
  }
  g_bVekorUdpSocketOpened = 1;
  g_VekorUdpSocket.SetNonBlocking();

  if (zv::CoreLocalPort() <= 1024) SetUdpPort(c_ui16DefaultUdpPort);
  if (!BindLoop()) {
    zv::LogAppend("VekorStartupThreads() error: bBindResult == FALSE");
    return false;
  }

  if (!StartThread(g_pUdpReceiveThread, g_pfReceiveThread)) return false;
  if (!StartThread(g_pUdpSendThread, g_pfSendThread)) return false;
  g_pSimulatedMultiThreads = new (std::nothrow) CSimulatedMultiThreads();
  return g_pSimulatedMultiThreads && g_pSimulatedMultiThreads->Start();
}

void VekorSimulatedThreadDispatch(int32_t bWatch) {
  // A request still queued when the core was cooled (or one before it was
  // built) finds nothing to run.
  if (g_nCoreState.load() != kCoreBuilt || !g_pVekorCriticalSection) {
    g_bPassBusy.store(0);
    return;
  }
  // A request that a step's run of the host's message loop dispatches
  // inside the pass (the lock is the pass's own) waits for the next tick.
  if (s_bInPass) return;
  if (!g_pVekorCriticalSection->TryEnter()) {
    g_nTickerInterval.store(3 * plat::CrtRand() / 32768);
    g_bPassBusy.store(0);
    return;
  }
  s_bInPass = true;
  if (bWatch) {
    RunStep(zv::PassStep::KeepAliveWatch);
    RunStep(zv::PassStep::RedoWatch);
  }
  // Two sweeps, for each floor of the ticker's rhythm the request stands
  // for: the second saves a ticker period for every request whose answer
  // the pass itself produces.
  const int32_t floors = std::clamp(g_nPassFloors.exchange(1), 1, c_nPassFloorsMax);
  for (int sweep = 0; sweep < 2 * floors; ++sweep) {
    RunStep(zv::PassStep::MsgDispatch);
    RunStep(zv::PassStep::UdpReceiveDispatch);
    RunStep(zv::PassStep::UdpSendDispatch);
  }
  // What woke the ticker is taken; what the pass could not take wakes it
  // again, so that it does not wait out the random extra.
  zv::ClearTickerWake();
  if (VekorMsgWaiting() || (g_pfWorkLeft && g_pfWorkLeft())) zv::WakeTicker();
  g_ui32PassesDone.fetch_add(1);
  s_bInPass = false;
  g_pVekorCriticalSection->Leave();

  int32_t interval = c_nDefaultSleep;
  for (zv::PassSleep s : {zv::PassSleep::UdpRecvDispatch, zv::PassSleep::MsgDispatch, zv::PassSleep::UdpSendDispatch}) {
    int32_t v = AskSleep(s);
    if (v < interval) interval = v;
  }
  if (interval < c_nTickerFloorMs) interval = c_nTickerFloorMs;
  g_nTickerInterval.store(interval);
  g_bPassBusy.store(0);
}

void VekorCool() {
  g_nCoreState.store(kCoreEmpty);

  StopThread(g_pUdpReceiveThread);
  StopThread(g_pUdpSendThread);
  StopThread(g_pSimulatedMultiThreads);
  // A request the host never answered (its window went first) must not
  // hold the next start's ticker forever.
  g_bPassBusy.store(0);

  delete g_pVekorCriticalSection;
  g_pVekorCriticalSection = nullptr;

  if (g_bVekorUdpSocketOpened == 1) g_VekorUdpSocket.Close();
  g_bVekorUdpSocketOpened = 0;

  // The kept chat rows reach their files while the environment still
  // names the account folder.
  IChatHistory_CloseKept(nullptr);
  // The databases go with the records they were opened for, while the
  // agent is still loaded.
  zv::CloseAccountDBs();
  zv::CloseSysEnvDB();
  zv::FreeEnvironment();
  ZvFreeMessageBoxes();
  zv::FreeFaceAndTrayLists();
  ISysEnv_FreeAllChildWnds();
  VekorFreeServices();
  zv::FreeLinkLists();
  VekorFreeAllShareChunk();
  VekorFreePools();
  VekorFreeUdpTables();
  zv::FreeFormToolLib();

  if (g_hSqliteModule) {
    zv::UnbindSqlAgent();
    plat::FreeModule(g_hSqliteModule);
    g_hSqliteModule = nullptr;
  }
}

namespace zv {

PassStepFn SetPassStep(PassStep step, PassStepFn fn) {
  PassStepFn& slot = g_apfSteps[static_cast<int>(step)];
  PassStepFn old = slot;
  slot = fn;
  return old;
}

PassSleepFn SetPassSleep(PassSleep which, PassSleepFn fn) {
  PassSleepFn& slot = g_apfSleeps[static_cast<int>(which)];
  PassSleepFn old = slot;
  slot = fn;
  return old;
}

ThreadFactory SetUdpThreadFactory(UdpThread which, ThreadFactory fn) {
  ThreadFactory& slot = which == UdpThread::Receive ? g_pfReceiveThread : g_pfSendThread;
  ThreadFactory old = slot;
  slot = fn;
  return old;
}

ResetFn SetDuplicateTablesReset(ResetFn reset) {
  ResetFn old = g_pfDuplicateTablesReset;
  g_pfDuplicateTablesReset = reset;
  return old;
}

WorkLeftFn SetPassWorkLeft(WorkLeftFn fn) {
  WorkLeftFn old = g_pfWorkLeft;
  g_pfWorkLeft = fn;
  return old;
}

int32_t PassStepFailures(PassStep step) { return g_anStepFailures[static_cast<int>(step)]; }

bool CoreBuilt() { return g_nCoreState.load() == kCoreBuilt; }

}  // namespace zv
