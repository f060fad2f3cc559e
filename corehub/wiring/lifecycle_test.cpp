// The core's life cycle on a fresh install folder: the start with and
// without its agent, the end after a full or a failed start, the port rule
// and the bind loop, and the dispatch pass with its steps, sleep values and
// lock.
#include "corehub/protocol/udpsocket.h"
#include "corehub/protocol/udptables.h"
#include "corehub/wiring/lifecycle.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corehub/api/dbagent.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/dispatchshare.h"
#include "corehub/runtime/msgdispatch.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/runtime/vcosetup.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/runtime/vekorservice.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "corehub/signin/tempmsgbox.h"
#include "corehub/storage/formtoollib.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/random.h"
#include "tests/support/testing.h"

namespace {

using zv::PassSleep;
using zv::PassStep;

// SetUp saves the installed functions in this order and TearDown puts them back by index, so each
// step has to stand here once; one left out would keep what a test installed.
constexpr PassStep kSteps[] = {PassStep::KeepAliveWatch, PassStep::RedoWatch, PassStep::MsgDispatch,
                               PassStep::UdpReceiveDispatch, PassStep::UdpSendDispatch};
constexpr PassSleep kSleeps[] = {PassSleep::UdpRecvDispatch, PassSleep::MsgDispatch, PassSleep::UdpSendDispatch};

// What the recording steps saw, in order ('K', 'R', 'M', 'r', 's').
std::string g_ran;
// Step throws only when g_throw is set and its own step is the one named here. SetUp clears
// g_throw alone, so a test that sets it names the step as well.
PassStep g_throwing = PassStep::KeepAliveWatch;
bool g_throw = false;

// A step hook is a plain function pointer and can't carry data, so the step and its letter are
// template arguments: each pair gives a function of its own.
template <PassStep S, char C>
void Step() {
  // The letter goes in before the throw, so a step that fails still shows in g_ran and the
  // expected strings stay the same with and without failures.
  g_ran.push_back(C);
  if (g_throw && g_throwing == S) {
    if (S == PassStep::UdpReceiveDispatch) throw 42;  // not every failure is a std::exception
    throw std::runtime_error("step failed");
  }
}

int g_resets = 0;

// Index 0 is the receive getter, 1 the message getter and 2 the send getter, in the order in which
// the interval test installs Sleep<0>, Sleep<1> and Sleep<2>.
int32_t g_sleeps[3] = {150, 150, 150};
template <int I>
int32_t Sleep() {
  return g_sleeps[I];
}

// The core lives in globals that outlast a test, so the fixture starts each one with empty step,
// sleep and thread hooks and ends it with VekorCool. A test that stops early at an ASSERT thus
// still leaves no built core to the next.
class LifeCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The setter returns the function it replaces, so one call both saves the old hook and empties
    // the slot.
    for (PassStep s : kSteps) m_savedSteps.push_back(zv::SetPassStep(s, nullptr));
    for (PassSleep s : kSleeps) m_savedSleeps.push_back(zv::SetPassSleep(s, nullptr));
    m_savedReceive = zv::SetUdpThreadFactory(zv::UdpThread::Receive, nullptr);
    m_savedSend = zv::SetUdpThreadFactory(zv::UdpThread::Send, nullptr);
    g_ran.clear();
    g_throw = false;
  }
  void TearDown() override {
    // The core goes first, while the test's hooks are still in place; the threads are stopped
    // before any factory or step is put back.
    VekorCool();
    // Tests pass pointers to their own locals as fault and random sources. One that leaves early
    // at an ASSERT skips its own reset, and the pointer would then outlive the object.
    plat::SetUdpFaults(nullptr);
    plat::SetRandomSource(nullptr);
    for (size_t i = 0; i < m_savedSteps.size(); ++i) zv::SetPassStep(kSteps[i], m_savedSteps[i]);
    for (size_t i = 0; i < m_savedSleeps.size(); ++i) zv::SetPassSleep(kSleeps[i], m_savedSleeps[i]);
    zv::SetUdpThreadFactory(zv::UdpThread::Receive, m_savedReceive);
    zv::SetUdpThreadFactory(zv::UdpThread::Send, m_savedSend);
  }

  // The program folder with the built agent, and the system database's
  // template in the install folder.
  void Install() {
    // Build asks plat::LoadModule for sqlagent.dll; here the file that answers to that name is
    // libsqlagent.so.
    m_install.CopyFromBin({"libsqlagent.so"});
  }

  // Replaces the default message dispatch too, so messages posted during a test stay queued. A
  // pass with the watch flag then reads "KRMrsMrs".
  void RecordAllSteps() {
    zv::SetPassStep(PassStep::KeepAliveWatch, Step<PassStep::KeepAliveWatch, 'K'>);
    zv::SetPassStep(PassStep::RedoWatch, Step<PassStep::RedoWatch, 'R'>);
    zv::SetPassStep(PassStep::MsgDispatch, Step<PassStep::MsgDispatch, 'M'>);
    zv::SetPassStep(PassStep::UdpReceiveDispatch, Step<PassStep::UdpReceiveDispatch, 'r'>);
    zv::SetPassStep(PassStep::UdpSendDispatch, Step<PassStep::UdpSendDispatch, 's'>);
  }

  // Returns what was logged since the previous call and moves the mark forward. A call whose
  // result is dropped just skips the lines so far, which lets the next comparison be exact.
  std::vector<std::string> NewLogLines() {
    std::vector<std::string> all = m_install.LogLines();
    std::vector<std::string> fresh(all.begin() + static_cast<long>(m_seenLines), all.end());
    m_seenLines = all.size();
    return fresh;
  }

  // GoogleTest makes a new fixture object for each test, so the install folder, the recorded boxes
  // and the log mark start over. They are destroyed after TearDown, so the VekorCool there still
  // has them.
  zvtest::TempInstall m_install;
  plat::MessageBoxRecorder m_boxes;
  size_t m_seenLines = 0;
  std::vector<zv::PassStepFn> m_savedSteps;
  std::vector<zv::PassSleepFn> m_savedSleeps;
  zv::ThreadFactory m_savedReceive = nullptr;
  zv::ThreadFactory m_savedSend = nullptr;
};

// Everything that VekorCool frees is gone.
void ExpectNothingLeft() {
  // Tables are sampled at one or two entries, not walked; a new global that VekorCool has to free
  // needs its own line here.
  EXPECT_EQ(_FormToolLib, nullptr);
  EXPECT_EQ(g_pVekorCriticalSection, nullptr);
  EXPECT_EQ(g_hSqliteModule, nullptr);
  // Stands for the functions bound from the agent. VekorCool unbinds them before it frees the
  // module, since a pointer left set would lead into unloaded code.
  EXPECT_EQ(g_pfEnableFileLog, nullptr);
  EXPECT_EQ(g_hSysEnvDB, 0u);
  EXPECT_EQ(g_ZvMessageBoxTable.apBoxes[0], nullptr);
  EXPECT_EQ(g_ZvMessageBoxTable.apBoxes[127], nullptr);
  EXPECT_EQ(g_pZvChatHistory, nullptr);
  EXPECT_EQ(g_pZvwPeerRes, nullptr);
  EXPECT_EQ(g_pZvChildWnds, nullptr);
  EXPECT_EQ(g_pPools[0], nullptr);
  EXPECT_EQ(g_phtDupC2CPkg, nullptr);
  EXPECT_EQ(g_pZvSysEnvConfig, nullptr);
  EXPECT_EQ(g_pZvActStorage, nullptr);
  EXPECT_EQ(g_pRichMediaResHash, nullptr);
  EXPECT_EQ(g_pVekorServices[0], nullptr);
  EXPECT_EQ(g_pVekorServices[12], nullptr);
  // The chunks hold addresses of core variables; after the end even the lookup of the first
  // registered name has to fail.
  EXPECT_FALSE(VekorGetShareChunk("g_bSystemExitTag", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(g_pUdpReceiveThread, nullptr);
  EXPECT_EQ(g_pUdpSendThread, nullptr);
  EXPECT_EQ(g_pSimulatedMultiThreads, nullptr);
  EXPECT_FALSE(g_VekorUdpSocket.IsOpen());
  EXPECT_FALSE(zv::CoreBuilt());
}

TEST_F(LifeCycleTest, StartBuildsEverythingAndCoolFreesIt) {
  Install();
  // The hook takes a plain function pointer, so the lambda captures nothing and counts in a
  // global. ResetGlobals calls it once for each build.
  zv::ResetFn savedReset = zv::SetDuplicateTablesReset([] { ++g_resets; });
  g_resets = 0;
  ASSERT_EQ(VekorBigBang(), 1);
  zv::SetDuplicateTablesReset(savedReset);
  EXPECT_TRUE(m_boxes.boxes.empty());
  EXPECT_EQ(g_resets, 1);
  EXPECT_TRUE(zv::CoreBuilt());

  ASSERT_NE(_FormToolLib, nullptr);
  EXPECT_EQ(_FormToolLib->bBuffersReady, 1);
  EXPECT_NE(g_pVekorCriticalSection, nullptr);
  EXPECT_NE(g_hSqliteModule, nullptr);
  EXPECT_NE(g_pfEnableFileLog, nullptr);
  EXPECT_NE(g_hSysEnvDB, 0u);
  EXPECT_TRUE(plat::FileExists(m_install.install() + "SysEnv.db"));
  EXPECT_NE(g_ZvMessageBoxTable.apBoxes[0], nullptr);
  EXPECT_NE(g_ZvMessageBoxTable.apBoxes[127], nullptr);
  EXPECT_NE(g_pZvChatHistory, nullptr);
  EXPECT_NE(g_pZvwPeerRes, nullptr);
  for (int i = 0; i < c_nVekorPoolCount; ++i) EXPECT_NE(g_pPools[i], nullptr) << i;
  EXPECT_NE(g_phtRedoUdpPkg, nullptr);
  ASSERT_NE(g_pZvSysEnvConfig, nullptr);
  EXPECT_EQ(g_pZvSysEnvConfig->strInstallFolder, m_install.install());  // the program folder's parent
  EXPECT_NE(g_pZvSysStorage, nullptr);
  EXPECT_NE(g_pZvActEnvConfig, nullptr);
  EXPECT_NE(g_pZvActStorage, nullptr);
  for (int i = 0; i < c_ui16VekorServiceCount; ++i) {
    ASSERT_NE(g_pVekorServices[i], nullptr) << i;
    EXPECT_EQ(g_pVekorServices[i]->m_strName, g_apszVekorServiceNames[i]);
  }
  EXPECT_NE(g_pVcoHello, nullptr);
  EXPECT_NE(g_pVekorServices[c_ui16SrvMyPresence]->ClassQueue(56), nullptr);
  EXPECT_NE(g_pVekorServices[c_ui16SrvLinkPresence]->ClassQueue(57), nullptr);

  for (const TVekorShareChunkRow& c : g_aVekorShareChunks) {
    int32_t type = -1, size = -1;
    uint64_t value = 0xFFFF;
    // Type and size start at -1 and the address at a real pointer, so the checks hold only if the
    // lookup wrote them. The value buffer has 8 bytes, the largest size in the table.
    void* address = &value;
    ASSERT_TRUE(VekorGetShareChunk(c.pszName, &type, &size, &value, &address)) << c.pszName;
    EXPECT_EQ(type, c.nType) << c.pszName;
    EXPECT_EQ(size, c.nSize) << c.pszName;
    if (type == 0) {
      EXPECT_EQ(address, nullptr) << c.pszName;
    }
  }
  int32_t flag = -1;
  // Outputs that are not wanted are passed as null. The values read here are those ResetGlobals
  // sets early in the build, before the chunks are registered.
  VekorGetShareChunk("g_bLoginLinkServer", nullptr, nullptr, &flag, nullptr);
  EXPECT_EQ(flag, 1);
  uint16_t srvCls = 0;
  VekorGetShareChunk("g_ui16DoingLoginServiceClass", nullptr, nullptr, &srvCls, nullptr);
  EXPECT_EQ(srvCls, 1);
  EXPECT_EQ(g_bSystemExitTag, 0);
  EXPECT_EQ(g_ui64DoingLoginZVID, 0u);
  // Index 0 and index 21 pin both ends of the 22 rows, and with them the order of registration.
  EXPECT_EQ(std::string(g_aVekorShareChunks[0].pszName), "g_bSystemExitTag");
  EXPECT_EQ(std::string(g_aVekorShareChunks[21].pszName), "g_pPtCastRSSXML");

  VekorCool();
  ExpectNothingLeft();
  VekorCool();  // twice is harmless
  ExpectNothingLeft();
  // This is the test's first read of the log, so it covers the start and both ends. The failure
  // lines of Build and the line for a second start all contain this name.
  for (const std::string& line : NewLogLines()) EXPECT_EQ(line.find("VekorBigBang"), std::string::npos) << line;
}

TEST_F(LifeCycleTest, WithoutTheSystemDatabaseTemplateTheStartGoesOn) {
  m_install.CopyFromBin({"libsqlagent.so"});
  // The delete has to succeed, or the start would find its template and the test would prove
  // nothing.
  ASSERT_TRUE(plat::DeleteFile(m_install.install() + "Template/SysEnv.db"));
  ASSERT_EQ(VekorBigBang(), 1);
  EXPECT_EQ(g_hSysEnvDB, 0u);
  // Build shows its own box only on a path that returns false. With a start that returned 1, this
  // box comes from a call made on the way, the opening of the system database.
  ASSERT_EQ(m_boxes.boxes.size(), 1u);
  EXPECT_EQ(m_boxes.boxes[0].caption, "错误");
}

TEST_F(LifeCycleTest, AnAgentThatIsMissingOrIncompleteFailsTheStartWithoutABox) {
  struct Case {
    const char* agent;  // copied in as the agent; null for none
    std::vector<std::string> lines;
  };
  // With no agent the module handle is null, so Build logs that first and then the general line.
  // An incomplete agent does load and only its binding fails, which leaves the general line alone.
  const Case cases[] = {
      {nullptr, {"VekorBigBang() g_hSqliteModule == NULL", "VekorBigBang() sqlagent.dll failure."}},
      {"libzvtestagent_nofilelog.so", {"VekorBigBang() sqlagent.dll failure."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent ? c.agent : "no agent");
    // Removes the agent of the case before. The result is ignored because the first round has none
    // to remove.
    plat::DeleteFile(m_install.program() + "libsqlagent.so");
    if (c.agent) {
      ASSERT_TRUE(plat::CopyFile(zvtest::BinDir() + c.agent, m_install.program() + "libsqlagent.so"));
    }
    EXPECT_EQ(VekorBigBang(), 0);
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_EQ(NewLogLines(), c.lines);
    EXPECT_FALSE(zv::CoreBuilt());
    // Made before the agent: the tool library; after it: nothing.
    EXPECT_NE(_FormToolLib, nullptr);
    EXPECT_EQ(g_pVekorCriticalSection, nullptr);
    EXPECT_EQ(g_pPools[0], nullptr);
    EXPECT_EQ(g_hSqliteModule != nullptr, c.agent != nullptr);  // stays loaded until the end
    // A failed binding leaves nothing half bound: the incomplete agent is loaded, yet this
    // function pointer is still null.
    EXPECT_EQ(g_pfAddSQLite3DB, nullptr);
    // The failed start left the state partial, not built, so the threads are refused before the
    // socket is opened.
    EXPECT_FALSE(VekorStartupThreads());
    VekorCool();
    ExpectNothingLeft();
    // Drops the line logged by the refused thread start, so that the next case compares only its
    // own lines.
    NewLogLines();
  }
}

// A factory that makes nothing, used to stop the build at the VCO steps.
TVekorVcoLogEntry* NoVco(uint16_t, uint16_t, uint64_t) { return nullptr; }

TEST_F(LifeCycleTest, CoolAfterALateFailureFreesWhatWasMadeAndAStartCanFollow) {
  Install();
  // Those steps come after the services and before the share chunks. So the checks below find
  // services, pools and account storage in place, but no chunk registered.
  TVekorVcoFactory saved = VekorSetVcoFactory(3, NoVco);  // the environment VCOs cannot all be made
  EXPECT_EQ(VekorBigBang(), 0);
  VekorSetVcoFactory(3, saved);
  EXPECT_TRUE(m_boxes.boxes.empty());
  EXPECT_NE(g_pVekorServices[0], nullptr);
  EXPECT_NE(g_pPools[0], nullptr);
  EXPECT_NE(g_pZvActStorage, nullptr);
  EXPECT_FALSE(VekorGetShareChunk("g_bSystemExitTag", nullptr, nullptr, nullptr, nullptr));
  // Set by hand, the flag stands for a request already posted. The dispatch has to clear it even
  // when it runs nothing, or the ticker would go on waiting for an answer.
  g_bPassBusy.store(1);
  RecordAllSteps();
  VekorSimulatedThreadDispatch(1);  // no pass on a half-built core
  EXPECT_EQ(g_ran, "");
  EXPECT_EQ(g_bPassBusy.load(), 0);

  // A new start first frees what the failed one left.
  EXPECT_EQ(VekorBigBang(), 1);
  EXPECT_TRUE(zv::CoreBuilt());
  VekorCool();
  ExpectNothingLeft();
}

TEST_F(LifeCycleTest, ASecondStartKeepsTheFirstAndAStartAfterCoolBuildsAgain) {
  Install();
  ASSERT_EQ(VekorBigBang(), 1);
  // A return of 1 doesn't tell a kept core from one built anew, so the pointers are compared. They
  // come from the beginning, the middle and a late part of Build.
  TFormToolLib* tools = _FormToolLib;
  plat::CriticalSection* lock = g_pVekorCriticalSection;
  TVekorService* env = g_pVekorServices[0];
  NewLogLines();
  EXPECT_EQ(VekorBigBang(), 1);
  EXPECT_EQ(_FormToolLib, tools);
  EXPECT_EQ(g_pVekorCriticalSection, lock);
  EXPECT_EQ(g_pVekorServices[0], env);
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"VekorBigBang() error: the core is built already"});

  VekorCool();
  ExpectNothingLeft();
  ASSERT_EQ(VekorBigBang(), 1);
  EXPECT_NE(_FormToolLib, nullptr);
  VekorCool();
  ExpectNothingLeft();
}

TEST_F(LifeCycleTest, APassAfterCoolOrBeforeTheStartTouchesNothing) {
  RecordAllSteps();
  g_bPassBusy.store(1);
  // There is no lock object yet; the dispatch checks the core's state before it touches the lock.
  VekorSimulatedThreadDispatch(1);
  EXPECT_EQ(g_ran, "");
  EXPECT_EQ(g_bPassBusy.load(), 0);

  Install();
  ASSERT_EQ(VekorBigBang(), 1);
  VekorCool();
  // An arbitrary marker: the early return clears the busy flag but writes no interval, so 77 has
  // to survive both calls.
  g_nTickerInterval.store(77);
  g_bPassBusy.store(1);
  VekorSimulatedThreadDispatch(1);
  VekorSimulatedThreadDispatch(0);
  EXPECT_EQ(g_ran, "");
  EXPECT_EQ(g_bPassBusy.load(), 0);
  EXPECT_EQ(g_nTickerInterval.load(), 77);
}

TEST_F(LifeCycleTest, ARequestNeverAnsweredBeforeCoolDoesNotHoldTheNextStart) {
  Install();
  ASSERT_EQ(VekorBigBang(), 1);
  g_bPassBusy.store(1);  // posted, and the host's window went before it ran
  VekorCool();
  EXPECT_EQ(g_bPassBusy.load(), 0);
}

// A built core with recording steps and no threads started. Each pass runs by direct call on the
// test's thread, and no ticker thread changes the flags or the interval in between.
class PassTest : public LifeCycleTest {
 protected:
  void SetUp() override {
    LifeCycleTest::SetUp();
    Install();
    // A fatal failure in SetUp makes GoogleTest skip the test body, though TearDown still runs, so
    // no pass test meets a core that failed to build.
    ASSERT_EQ(VekorBigBang(), 1);
    RecordAllSteps();
    NewLogLines();
  }
};

TEST_F(PassTest, TheWatchesRunOnlyWithTheFlagAndBeforeTwoSweeps) {
  g_bPassBusy.store(1);
  VekorSimulatedThreadDispatch(1);
  // The watches come once, ahead of the sweeps; then message, receive and send run in that order,
  // twice.
  EXPECT_EQ(g_ran, "KRMrsMrs");
  EXPECT_EQ(g_bPassBusy.load(), 0);
  g_ran.clear();
  g_bPassBusy.store(1);
  VekorSimulatedThreadDispatch(0);
  EXPECT_EQ(g_ran, "MrsMrs");
  EXPECT_EQ(g_bPassBusy.load(), 0);
}

// A request the ticker made late by whole floors stands for the passes
// lost: two sweeps for each, at most four floors' worth; the pass leaves 1.
TEST_F(PassTest, ARequestStandingForLostFloorsRunsTheirSweeps) {
  // The count is held between 1 and 4 and doubled: 2 gives 4 sweeps, 9 is cut to 4 and gives 8,
  // and 0 is raised to 1 and gives the usual 2.
  const struct {
    int32_t floors;
    const char* ran;
  } cases[] = {{1, "MrsMrs"},
               {2, "MrsMrsMrsMrs"},
               {4, "MrsMrsMrsMrsMrsMrsMrsMrs"},
               {9, "MrsMrsMrsMrsMrsMrsMrsMrs"},
               {0, "MrsMrs"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.floors);
    g_ran.clear();
    g_nPassFloors.store(c.floors);
    g_bPassBusy.store(1);
    VekorSimulatedThreadDispatch(0);
    EXPECT_EQ(g_ran, c.ran);
    // The pass swaps the count for 1 as it reads it, so lost floors are made up for once and not
    // again by the next request.
    EXPECT_EQ(g_nPassFloors.load(), 1);
  }
  g_ran.clear();
  VekorSimulatedThreadDispatch(0);  // a request after them stands for one
  EXPECT_EQ(g_ran, "MrsMrs");
}

TEST_F(PassTest, StepsNotBuiltAreSkippedAndTheMessageDispatchIsTheDefault) {
  // Undoes the recording of SetUp. An empty message slot falls back to VekorMsgDispatch and its
  // getter, while the other four steps are skipped.
  for (PassStep s : kSteps) zv::SetPassStep(s, nullptr);
  VekorSetSleepMillisec4VekorMsgDispatch(120);
  VekorSimulatedThreadDispatch(1);  // the real message dispatch on empty queues
  EXPECT_EQ(g_ran, "");
  // Idle, it asks for more than it did; the steps without a getter count 150.
  int32_t expected = VekorGetSleepMillisec4VekorMsgDispatch();
  // Applies the pass's own limits to the one real getter. Its value is read after the pass because
  // the idle dispatch has changed the 120 set above.
  if (expected > 150) expected = 150;
  if (expected < 5) expected = 5;
  EXPECT_EQ(g_nTickerInterval.load(), expected);
}

TEST_F(PassTest, TheIntervalIsTheSmallestSleepValueBetweenFiveAndOneHundredFifty) {
  zv::SetPassSleep(PassSleep::UdpRecvDispatch, Sleep<0>);
  zv::SetPassSleep(PassSleep::MsgDispatch, Sleep<1>);
  zv::SetPassSleep(PassSleep::UdpSendDispatch, Sleep<2>);
  struct Case {
    int32_t recv, msg, send, interval;
  };
  // The search for the minimum begins at 150, so 200, 300 and 400 give 150, while 40, 7 and 90
  // give 7. A result below the floor is lifted: 3, 0 and -20 all become 5.
  const Case cases[] = {
      {200, 300, 400, 150}, {150, 150, 149, 149}, {40, 7, 90, 7},
      {3, 100, 100, 5},     {0, 0, 0, 5},         {-20, 60, 60, 5},
  };
  for (const Case& c : cases) {
    g_sleeps[0] = c.recv;
    g_sleeps[1] = c.msg;
    g_sleeps[2] = c.send;
    VekorSimulatedThreadDispatch(0);
    EXPECT_EQ(g_nTickerInterval.load(), c.interval) << c.recv << " " << c.msg << " " << c.send;
  }
}

// A step that runs the host's message loop (as the local linker does while
// it opens an account) may meet a dispatch request: it starts no pass
// inside the one under way, and the busy flag stays for the outer pass.
bool g_reenter = false;
void ReenteringStep() {
  g_ran.push_back('M');
  if (g_reenter) {
    // Cleared before the nested call, so that a pass wrongly started inside would not call itself
    // without end.
    g_reenter = false;
    // Asks for the watches, which the outer pass does not; a second pass would therefore show as K
    // and R in g_ran.
    VekorSimulatedThreadDispatch(1);
    // The nested request returns without clearing the flag, unlike one that finds the lock held by
    // another thread. The outer pass is still busy and clears it at its own end.
    EXPECT_EQ(g_bPassBusy.load(), 1);
  }
}
TEST_F(PassTest, ARequestInsideThePassStartsNoSecondPass) {
  zv::SetPassStep(PassStep::MsgDispatch, ReenteringStep);
  g_reenter = true;
  g_bPassBusy.store(1);
  VekorSimulatedThreadDispatch(0);
  EXPECT_EQ(g_ran, "MrsMrs");
  EXPECT_EQ(g_bPassBusy.load(), 0);
  g_ran.clear();
  VekorSimulatedThreadDispatch(0);  // the next request runs as usual
  EXPECT_EQ(g_ran, "MrsMrs");
}

bool g_udpWorkLeft = false;
// The hook is asked after the sweeps, so it reports what the test says is left over and not what
// the recording steps did.
bool UdpWorkLeft() { return g_udpWorkLeft; }

// The pass takes what woke the ticker; only work it leaves wakes it again,
// so that an idle core keeps the ticker's full intervals.
TEST_F(PassTest, OnlyWorkThePassLeavesWakesTheTickerAgain) {
  // The fixture does not save this hook, so the test puts it back itself, together with the wake
  // state.
  zv::WorkLeftFn saved = zv::SetPassWorkLeft(UdpWorkLeft);
  struct Case {
    const char* what;
    bool wokenBefore, udpLeft, messageLeft, wokenAfter;
  } cases[] = {
      {"idle", false, false, false, false},
      {"woken, and the pass took it", true, false, false, false},
      {"the UDP steps left work", false, true, false, true},
      {"a message waits for a VCO", false, false, true, true},
  };
  // After its sweeps the pass clears the wake and sets it again only if a message waits or the
  // hook returns true. So "woken, and the pass took it" ends unwoken, while the last two cases end
  // woken.
  for (const Case& c : cases) {
    zv::ClearTickerWake();
    if (c.wokenBefore) zv::WakeTicker();
    g_udpWorkLeft = c.udpLeft;
    // The recording steps deliver nothing: a message posted stays queued.
    if (c.messageLeft) VekorPostMessage2(0, 1, 0, 0, 130000, nullptr, 0, 0xFFFF);
    VekorSimulatedThreadDispatch(0);
    EXPECT_EQ(zv::TickerWoken(), c.wokenAfter) << c.what;
    // The real dispatch takes the posted message out, which the recording step never does; left
    // queued, it would count as waiting work in a later pass.
    if (c.messageLeft) VekorMsgDispatch();
  }
  zv::SetPassWorkLeft(saved);
  g_udpWorkLeft = false;
  zv::ClearTickerWake();
}

TEST_F(PassTest, ALockHeldElsewhereSkipsThePassWithAShortInterval) {
  std::mutex m;
  std::condition_variable cv;
  bool held = false, release = false;
  // The lock has to be held by another thread, since a critical section lets its owner enter again
  // and the pass would simply run.
  std::thread holder([&] {
    g_pVekorCriticalSection->Enter();
    {
      std::unique_lock<std::mutex> g(m);
      held = true;
      cv.notify_all();
      // The wait gives up m but not the core lock, so the main thread can go on while the lock
      // stays taken.
      cv.wait(g, [&] { return release; });
    }
    g_pVekorCriticalSection->Leave();
  });
  {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return held; });
  }
  // The interval is 3 * rand / 32768 in whole numbers: 10922 gives 32766 / 32768 = 0, 16384 gives
  // 1, 21846 gives 65538 / 32768 = 2, and the largest, 32767, still gives 2. The floor of 5 does
  // not apply on this path.
  const int rands[] = {0, 10922, 16384, 21846, 32767};
  const int32_t intervals[] = {0, 0, 1, 2, 2};
  for (int i = 0; i < 5; ++i) {
    plat::FixedRandom r(&rands[i], 1);
    plat::SetRandomSource(&r);
    g_nTickerInterval.store(150);
    g_bPassBusy.store(1);
    VekorSimulatedThreadDispatch(1);
    // The source is a local of this round, so it is taken out before the round ends.
    plat::SetRandomSource(nullptr);
    EXPECT_EQ(g_nTickerInterval.load(), intervals[i]) << rands[i];
    EXPECT_EQ(g_bPassBusy.load(), 0);
  }
  EXPECT_EQ(g_ran, "");
  {
    // The flag changes under the mutex, so the holder can't miss it between its test and its wait.
    std::lock_guard<std::mutex> g(m);
    release = true;
    cv.notify_all();
  }
  // After the join the lock is surely free, so the next pass has to run.
  holder.join();
  VekorSimulatedThreadDispatch(0);
  EXPECT_EQ(g_ran, "MrsMrs");
}

TEST_F(PassTest, AStepThatThrowsDoesNotStopTheOthers) {
  struct Case {
    PassStep step;
    const char* line;
  };
  const Case cases[] = {
      {PassStep::KeepAliveWatch, "VekorSimulatedThreadDispatch() error: VekorWatchTimeOut4KeepAlive()"},
      {PassStep::RedoWatch, "VekorSimulatedThreadDispatch() error: VekorWatchTimeOut4Redo()"},
      {PassStep::MsgDispatch, "VekorSimulatedThreadDispatch() error: VekorMsgDispatch()"},
      {PassStep::UdpReceiveDispatch, "VekorSimulatedThreadDispatch() error: VekorUdpReceiveDispatch()"},
      {PassStep::UdpSendDispatch, "VekorSimulatedThreadDispatch() error: VekorUdpSendDispatch()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    g_ran.clear();
    g_throw = true;
    g_throwing = c.step;
    // The failure counters are never reset and carry over from earlier tests in the process, so
    // only differences are compared.
    int32_t before = zv::PassStepFailures(c.step);
    // The watches run once in a pass and so fail once; the other steps run in both sweeps and fail
    // twice.
    bool twice = c.step != PassStep::KeepAliveWatch && c.step != PassStep::RedoWatch;
    g_bPassBusy.store(1);
    VekorSimulatedThreadDispatch(1);
    EXPECT_EQ(g_ran, "KRMrsMrs");
    EXPECT_EQ(g_bPassBusy.load(), 0);
    EXPECT_EQ(zv::PassStepFailures(c.step), before + (twice ? 2 : 1));
    size_t logged = 0;
    // Only failures numbered up to 10 are logged. With 9 before and 11 after, number 10 gives a
    // line and number 11 gives none.
    for (int32_t n = before + 1; n <= zv::PassStepFailures(c.step); ++n)
      if (n <= 10) ++logged;
    EXPECT_EQ(NewLogLines(), std::vector<std::string>(logged, c.line));
    // The lock was left: another thread can take it.
    bool taken = false;
    // Tried from another thread, because the thread of the pass could enter again even if the lock
    // had not been left.
    std::thread([&] {
      taken = g_pVekorCriticalSection->TryEnter();
      if (taken) g_pVekorCriticalSection->Leave();
    }).join();
    EXPECT_TRUE(taken);
  }
}

TEST_F(PassTest, EachStepLogsAtMostTenFailures) {
  g_throw = true;
  g_throwing = PassStep::UdpSendDispatch;
  int32_t before = zv::PassStepFailures(PassStep::UdpSendDispatch);
  for (int i = 0; i < 8; ++i) VekorSimulatedThreadDispatch(0);  // sixteen failures
  EXPECT_EQ(zv::PassStepFailures(PassStep::UdpSendDispatch), before + 16);
  // Ten lines for the whole process: with 2 failures from an earlier test, 8 of these 16 are
  // logged; with 10 or more, none.
  size_t expected = before >= 10 ? 0 : static_cast<size_t>(10 - before);
  EXPECT_EQ(NewLogLines(),
            std::vector<std::string>(expected, "VekorSimulatedThreadDispatch() error: VekorUdpSendDispatch()"));
  EXPECT_EQ(g_ran.size(), 6u * 8u);
}

// Fails every bind and records the ports tried.
struct FailingBinds : plat::UdpFaults {
  int OnBind(uint16_t port) override {
    // Recorded before the decision, so the size already counts this attempt: with failFirst at 2
    // the first two binds fail and the third goes through.
    ports.push_back(port);
    return failAll || ports.size() <= failFirst ? 98 /* EADDRINUSE */ : 0;
  }
  int OnSend(uint32_t, uint16_t, size_t) override { return 0; }
  std::vector<uint16_t> ports;
  bool failAll = true;
  size_t failFirst = 0;
};

// Needs a built core, as it reads through the system configuration. SetUdpPort writes this copy
// together with the core's own port.
uint16_t BrowserPort() { return g_pZvSysEnvConfig->pBrowserConfig->ui16Port; }

TEST_F(LifeCycleTest, TheBindLoopTriesTenPortsWithItsSkipList) {
  Install();
  struct Case {
    uint16_t stored;
    std::vector<uint16_t> tried;
    uint16_t left;
  };
  // After the k-th failure the port moves k further: 7011, then 7012, 7014, 7017. The tenth
  // failure still moves it from 7056 to 7066, which is stored but not tried.
  const std::vector<uint16_t> fromDefault = {7011, 7012, 7014, 7017, 7021, 7026, 7032, 7039, 7047, 7056};
  // Stored ports up to 1024 are replaced by 7011, and 1025 is the first one kept. From 1520 the
  // first move would hit 1521 and is dropped; the second gives 1522. From 65533 the third move
  // would give 65536, so the loop ends there.
  const Case cases[] = {
      {0, fromDefault, 7066},
      {1024, fromDefault, 7066},
      {1025, {1025, 1026, 1028, 1031, 1035, 1040, 1046, 1053, 1061, 1070}, 1080},
      // 1521 and 5000 are passed over: the next attempt retries the same port.
      {1520, {1520, 1520, 1522, 1525, 1529, 1534, 1540, 1547, 1555, 1564}, 1574},
      {4999, {4999, 4999, 5001, 5004, 5008, 5013, 5019, 5026, 5034, 5043}, 5053},
      // The loop ends at once before 65535.
      {65530, {65530, 65531, 65533}, 65533},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case needs a fresh start, since the opened flag stays set after a failed bind and
    // blocks another try until VekorCool.
    ASSERT_EQ(VekorBigBang(), 1);
    zv::SetCoreLocalPort(c.stored);
    FailingBinds binds;
    plat::SetUdpFaults(&binds);
    NewLogLines();
    EXPECT_FALSE(VekorStartupThreads());
    plat::SetUdpFaults(nullptr);
    EXPECT_EQ(binds.ports, c.tried);
    EXPECT_EQ(zv::CoreLocalPort(), c.left);
    EXPECT_EQ(BrowserPort(), c.left);  // the copy the host sees follows
    EXPECT_EQ(NewLogLines(), std::vector<std::string>{"VekorStartupThreads() error: bBindResult == FALSE"});
    // The socket stays open until the end; no thread was started.
    EXPECT_EQ(g_bVekorUdpSocketOpened, 1);
    EXPECT_TRUE(g_VekorUdpSocket.IsOpen());
    EXPECT_EQ(g_pSimulatedMultiThreads, nullptr);
    EXPECT_FALSE(VekorStartupThreads());  // once per start
    VekorCool();
    ExpectNothingLeft();
  }
}

// A stand-in for a UDP thread: runs until asked to end.
std::atomic<int> g_threadsRunning{0};
class IdleThread : public plat::Thread {
 public:
  // The loop ends only when Terminated() turns true, so the core has to ask for the end before it
  // waits. The counter drops as the last act, which lets a test see that the thread has finished.
  IdleThread()
      : plat::Thread([](plat::Thread& self) {
          ++g_threadsRunning;
          while (!self.Terminated()) std::this_thread::yield();
          --g_threadsRunning;
        }) {}
};
// The thread is handed over not started; the core starts it and later deletes it.
plat::Thread* MakeIdleThread() { return new IdleThread(); }
// Unlike an empty factory slot, which counts as success, a factory that returns null makes the
// thread start fail.
plat::Thread* MakeNoThread() { return nullptr; }

TEST_F(LifeCycleTest, TheThreadsStartOnTheBoundPortAndCoolStopsThem) {
  Install();
  ASSERT_EQ(VekorBigBang(), 1);
  FailingBinds binds;
  binds.failAll = false;
  binds.failFirst = 2;  // 7011 and 7012 are taken
  plat::SetUdpFaults(&binds);
  zv::SetUdpThreadFactory(zv::UdpThread::Receive, MakeIdleThread);
  zv::SetUdpThreadFactory(zv::UdpThread::Send, MakeIdleThread);
  ASSERT_TRUE(VekorStartupThreads());
  plat::SetUdpFaults(nullptr);
  // At least three tries, not exactly three: 7014 may be taken on the machine that runs the test,
  // and then the loop moves on. The checks below therefore compare with the stored port.
  ASSERT_GE(binds.ports.size(), 3u);
  EXPECT_EQ(binds.ports[2], 7014);
  EXPECT_EQ(g_VekorUdpSocket.LocalPort(), zv::CoreLocalPort());
  EXPECT_EQ(BrowserPort(), zv::CoreLocalPort());
  ASSERT_NE(g_pUdpReceiveThread, nullptr);
  ASSERT_NE(g_pUdpSendThread, nullptr);
  ASSERT_NE(g_pSimulatedMultiThreads, nullptr);
  EXPECT_FALSE(VekorStartupThreads());

  VekorCool();
  // VekorCool waits for each thread before deleting it, so the count is already 0 when it returns.
  EXPECT_EQ(g_threadsRunning.load(), 0);
  ExpectNothingLeft();
}

TEST_F(LifeCycleTest, AThreadThatCannotBeMadeFailsTheStartSilently) {
  Install();
  ASSERT_EQ(VekorBigBang(), 1);
  zv::SetUdpThreadFactory(zv::UdpThread::Receive, MakeIdleThread);
  zv::SetUdpThreadFactory(zv::UdpThread::Send, MakeNoThread);
  NewLogLines();
  EXPECT_FALSE(VekorStartupThreads());
  // StartThread logs nothing; the false result is the only sign of this failure.
  EXPECT_TRUE(NewLogLines().empty());
  EXPECT_NE(g_pUdpReceiveThread, nullptr);  // keeps running until the end
  EXPECT_EQ(g_pUdpSendThread, nullptr);
  // The receive thread is started first, then the send thread, then this one, so a failure at the
  // second leaves it unmade.
  EXPECT_EQ(g_pSimulatedMultiThreads, nullptr);
  VekorCool();
  EXPECT_EQ(g_threadsRunning.load(), 0);
  ExpectNothingLeft();
}

}  // namespace
