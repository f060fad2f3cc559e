// The client against the service stand-in in another process on loopback:
// a sign-in request posted to the hello VCO goes out under the fixed
// passphrase, the reply comes back under it and sets up the session
// passphrase from its two words; with the server sign-in flag set, the
// sign-in feedback, keep-alives and the relay peers request go out and are
// answered under the session passphrase. The passes run here, one step after the other.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "corehub/protocol/redowatch.h"
#include "corehub/protocol/serverpkgs_fixture.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/runtime/codecs.h"

extern char** environ;

namespace {

using prtest::kLoopback;
using prtest::kMySrvCls;
using prtest::kMyZVID;
using srvtest::Received;

const uint8_t kDigest[16] = {0x0A, 0x1A, 0x2A, 0x3A, 0x4A, 0x5A, 0x6A, 0x7A,
                             0x8A, 0x9A, 0xAA, 0xBA, 0xCA, 0xDA, 0xEA, 0xFA};

// zvservice started from the test's program folder (whose settings it
// shares), its output read line by line.
class Service {
 public:
  bool Start(const std::string& program, const std::string& accounts) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {program, "--port", "0", "--run-ms", "120000", "--accounts", accounts};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      m_pid = 0;
      return false;
    }
    m_out = fdopen(fds[0], "r");
    char line[256] = {};
    unsigned port = 0;
    if (m_out && std::fgets(line, sizeof(line), m_out))
      std::sscanf(line, "zvservice: listening on 127.0.0.1:%u", &port);
    m_port = uint16_t(port);
    return m_port != 0;
  }
  // Stops it and returns what it said after its first line.
  std::string Stop() {
    std::string rest;
    if (m_pid > 0) kill(m_pid, SIGTERM);
    char line[512];
    while (m_out && std::fgets(line, sizeof(line), m_out)) rest += line;
    if (m_out) std::fclose(m_out);
    m_out = nullptr;
    if (m_pid > 0) {
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
    m_pid = 0;
    return rest;
  }
  ~Service() { Stop(); }
  uint16_t Port() const { return m_port; }

 private:
  pid_t m_pid = 0;
  FILE* m_out = nullptr;
  uint16_t m_port = 0;
};

class ServiceLoopTest : public srvtest::ServerPkgTest {
 protected:
  void SetUp() override {
    ServerPkgTest::SetUp();
    // Real time: the other process answers when it answers.
    plat::SetClock(nullptr);
    m_install.CopyFromBin({"zvservice", "libzvplatform.so"});
    std::string program = m_install.program() + "zvservice";
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    std::string accounts = m_install.install() + "accounts.txt";
    std::string line = "1, 100001, " + zv::HexText(kDigest, 16) + ", alice, 500\n";
    ASSERT_TRUE(plat::WriteFile(accounts, line));
    ASSERT_TRUE(m_service.Start(program, accounts));
    zv::SetHelloServerAddress(kLoopback, m_service.Port());
    // Not signed in at the server yet.
    zv::SetServerSignInFlag(0);
    SysDeviceRecord d = Device();
    d.bSignedInAtServer = 0;
    d.nSessionNo = 0;
    d.nSessionValue = 0;
    d.aui32DeviceWord[0] = d.aui32DeviceWord[1] = 0;
    ISysEnv_SetSysDevice(&d);
  }
  void TearDown() override {
    m_service.Stop();
    ServerPkgTest::TearDown();
  }

  void Post(uint32_t serviceNo, uint16_t type, const uint8_t* data, uint32_t len) {
    auto* block = static_cast<uint8_t*>(VekorAllocMem(type));
    ASSERT_NE(block, nullptr);
    std::memcpy(block + 12, data, len);
    VekorPostMessage2(c_ui16SrvEnvironment, 1, 0, 0, serviceNo, block, len, type);
  }
  // The account's sign-in request to the hello VCO, without an
  // installation id yet.
  void PostSignIn() {
    uint8_t signIn[130] = {};
    PkgPutU16(signIn, 0, kMySrvCls);
    PkgPutU64(signIn, 8, kMyZVID);
    PkgPutU16(signIn, 42, prtest::kDeviceValue);
    signIn[113] = 0x80;
    std::memcpy(signIn + 114, kDigest, 16);
    Post(110605, 3, signIn, sizeof(signIn));
  }
  // One round of the dispatch steps and the socket steps; `between` sees
  // what went out before its answer can come in.
  void Round(const std::function<void()>& between = {}) {
    VekorMsgDispatch();
    VekorUdpSendDispatch();
    m_hello->UdpSendThread();
    if (between) between();
    CUdpReceiveThread::ReceiveStep();
    VekorUdpReceiveDispatch();
    VekorMsgDispatch();
  }
  // Runs rounds until the VCO of the class (the local linker by default)
  // got the message, for at most a generous while.
  const srvtest::Got* RunUntil(uint32_t serviceNo, uint16_t vcoClass = 2) {
    uint32_t start = plat::TickCount();
    while (plat::TickCount() - start < 20000) {
      Round();
      for (const srvtest::Got& g : Received())
        if (g.ui32ServiceNo == serviceNo && g.ui16Class == vcoClass) return &g;
      plat::SleepMs(1);
    }
    return nullptr;
  }
  // Signs the account in at the service under the fixed passphrase and
  // sets the server sign-in flag, as the sign-in reply's handler would.
  bool SignInAtService() {
    PostSignIn();
    if (!RunUntil(100000)) return false;
    Drain();
    zv::SetServerSignInFlag(1);
    Received().clear();
    return g_phtRedoUdpPkg->NodeCount() == 0;
  }
  // A few more passes, so that what is queued leaves.
  void Drain() {
    for (int i = 0; i < 20; ++i) {
      VekorUdpSendDispatch();
      m_hello->UdpSendThread();
    }
  }

  Service m_service;
};

TEST_F(ServiceLoopTest, SignInReplySetsUpTheSessionAndKeepAlivesFlowUnderIt) {
  uint8_t signIn[130] = {};
  PkgPutU16(signIn, 0, kMySrvCls);
  PkgPutU64(signIn, 8, kMyZVID);
  PkgPutU16(signIn, 42, prtest::kDeviceValue);
  signIn[113] = 0x80;  // no installation id yet
  std::memcpy(signIn + 114, kDigest, 16);
  Post(110605, 3, signIn, sizeof(signIn));

  const srvtest::Got* reply = RunUntil(100000);
  ASSERT_NE(reply, nullptr) << "no sign-in reply";
  const uint8_t* r = reply->data.data();
  EXPECT_EQ(r[108], 1);               // success
  EXPECT_EQ(PkgU16(r, 106), 0);       // result code
  EXPECT_EQ(PkgU16(r, 0), kMySrvCls);
  EXPECT_EQ(PkgU64(r, 8), kMyZVID);
  EXPECT_EQ(PkgU32(r, 132), kLoopback);  // where the server sees the client
  EXPECT_EQ(PkgU16(r, 136), m_myPort);
  SysDeviceRecord d = Device();
  // The server's session number replaced the temporary one.
  EXPECT_EQ(PkgU32(r, 140), d.nSessionNo);
  EXPECT_LT(d.nSessionNo, 0xFFFE7960u);
  EXPECT_NE(d.aui32DeviceWord[0] | d.aui32DeviceWord[1], 0u);
  uint32_t x = (d.nSeedWord2 - 0x0B) * (d.nSeedWord1 - 1);
  EXPECT_EQ(d.nSessionValue, x ^ (x >> 16));
  EXPECT_NE(d.nSessionValue, 0u);
  Drain();
  // The request stopped waiting, and its acknowledgement went out once.
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);

  // Signed in at the server: the feedback gets the contacts' addresses,
  // and keep-alives are answered, both under the session passphrase.
  zv::SetServerSignInFlag(1);
  uint8_t none[8] = {};
  Post(110615, 1, none, sizeof(none));
  const srvtest::Got* addresses = RunUntil(100002);
  ASSERT_NE(addresses, nullptr) << "no contact addresses";
  EXPECT_EQ(PkgU16(addresses->data.data(), 16), 0);  // no contact is signed in
  uint8_t keepAlive[16] = {};
  PkgPutU16(keepAlive, 0, kMySrvCls);
  PkgPutU64(keepAlive, 8, kMyZVID);
  for (int i = 0; i < 2; ++i) {
    Received().clear();
    Post(110607, 2, keepAlive, sizeof(keepAlive));
    const srvtest::Got* answer = RunUntil(100008);
    ASSERT_NE(answer, nullptr) << "no keep-alive reply " << i;
    EXPECT_EQ(PkgU16(answer->data.data(), 0), kMySrvCls);
    EXPECT_EQ(PkgU64(answer->data.data(), 8), kMyZVID);
  }
  // The relay peers request in its 452 bytes: the server answers with this
  // device's relay slots (none: no other client is signed in).
  Received().clear();
  uint8_t slots[36] = {};
  Post(110616, 1, slots, sizeof(slots));
  ASSERT_NE(RunUntil(100003), nullptr) << "no relay slots";
  Drain();
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);

  std::string said = m_service.Stop();
  EXPECT_NE(said.find("zvservice: 600101 sign-in 1:100001 from 127.0.0.1:" + std::to_string(m_myPort) +
                      ": accepted"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("zvservice: 630403 acknowledgement from 127.0.0.1:"), std::string::npos) << said;
  EXPECT_NE(said.find("zvservice: 600108 sign-in feedback 1:100001"), std::string::npos) << said;
  EXPECT_NE(said.find("zvservice: 600401 keep-alive 1:100001: answered"), std::string::npos) << said;
  EXPECT_NE(said.find("zvservice: 630601 relay peers request 1:100001: 0 relay peer(s) given"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("dropped"), std::string::npos) << said;
}

// Two copies of a sign-in reach the service (a resend and a retry after it
// was away): it keeps the second and ends the first. The client takes the
// session of the answer it gets last, and its keep-alives are answered.
TEST_F(ServiceLoopTest, TheSessionOfTheLastSignInAnswerIsKept) {
  PostSignIn();
  PostSignIn();
  std::vector<uint32_t> sessions;
  uint32_t start = plat::TickCount();
  while (sessions.size() < 2 && plat::TickCount() - start < 20000) {
    Round();
    for (const srvtest::Got& g : Received())
      if (g.ui32ServiceNo == 100000 && g.ui16Class == 2) sessions.push_back(PkgU32(g.data.data(), 140));
    Received().clear();
    plat::SleepMs(1);
  }
  ASSERT_EQ(sessions.size(), 2u) << "both answers reach the linker";
  EXPECT_NE(sessions[0], sessions[1]);
  EXPECT_EQ(Device().nSessionNo, sessions[1]);
  Drain();
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);

  zv::SetServerSignInFlag(1);
  uint8_t keepAlive[16] = {};
  PkgPutU16(keepAlive, 0, kMySrvCls);
  PkgPutU64(keepAlive, 8, kMyZVID);
  Post(110607, 2, keepAlive, sizeof(keepAlive));
  EXPECT_NE(RunUntil(100008), nullptr) << "no keep-alive reply";
  std::string said = m_service.Stop();
  EXPECT_NE(said.find("ends its earlier session"), std::string::npos) << said;
  EXPECT_NE(said.find("zvservice: 600401 keep-alive 1:100001: answered"), std::string::npos) << said;
  EXPECT_EQ(said.find("no session"), std::string::npos) << said;
}

// A package made on a session the service ended since (the client held it
// while the later sign-in was under way) goes, when sent again, on the
// session the client holds now, and is answered there.
TEST_F(ServiceLoopTest, APackageOfTheReplacedSessionIsSentAgainOnTheNewOne) {
  SysDeviceRecord first{}, second{};
  for (SysDeviceRecord* held : {&first, &second}) {
    Received().clear();
    PostSignIn();
    ASSERT_NE(RunUntil(100000), nullptr) << "no sign-in reply";
    Drain();
    *held = Device();
    held->bSignedInAtServer = 1;
    zv::NoteLiveSession(static_cast<int32_t>(held->nSessionNo), kMySrvCls, kMyZVID);
  }
  ASSERT_NE(first.nSessionNo, second.nSessionNo);
  zv::SetServerSignInFlag(1);
  // The keep-alive goes out once on the first session, which the service
  // ended, and waits for its answer.
  ISysEnv_SetSysDevice(&first);
  Received().clear();
  uint8_t keepAlive[16] = {};
  PkgPutU16(keepAlive, 0, kMySrvCls);
  PkgPutU64(keepAlive, 8, kMyZVID);
  Post(110607, 2, keepAlive, sizeof(keepAlive));
  VekorMsgDispatch();
  Drain();
  ASSERT_EQ(g_phtRedoUdpPkg->NodeCount(), 1u);
  ISysEnv_SetSysDevice(&second);

  bool answered = false;
  uint32_t start = plat::TickCount();
  while (!answered && plat::TickCount() - start < 20000) {
    VekorWatchTimeOut4Redo();
    Round();
    for (const srvtest::Got& g : Received()) answered = answered || (g.ui32ServiceNo == 100008 && g.ui16Class == 2);
    plat::SleepMs(1);
  }
  EXPECT_TRUE(answered) << "the keep-alive sent again was not answered";
  EXPECT_EQ(Device().nSessionNo, second.nSessionNo);
  std::string said = m_service.Stop();
  EXPECT_NE(said.find("zvservice: 600401 keep-alive 1:100001: answered"), std::string::npos) << said;
}

// A share request and an SNS request under the session: the version
// request's answer ends its resends and posts nothing; the rank of the
// signed-in account reaches its property dialog.
TEST_F(ServiceLoopTest, ShareAndSnsRequestsAreAnsweredUnderTheSession) {
  ASSERT_TRUE(SignInAtService());

  uint8_t version[44] = {};
  PkgPutU16(version, 36, 1);  // 1.0.0
  Post(111406, 1, version, sizeof(version));
  bool sent = false, answered = false;
  uint32_t start = plat::TickCount();
  // The request waits for its answer in the resend table, and the answer
  // can come within the round that sent it.
  while (!answered && plat::TickCount() - start < 20000) {
    Round([&] { sent = sent || g_phtRedoUdpPkg->NodeCount() > 0; });
    answered = sent && g_phtRedoUdpPkg->NodeCount() == 0;
    plat::SleepMs(1);
  }
  EXPECT_TRUE(answered) << "no version reply";
  EXPECT_TRUE(Received().empty());

  uint8_t rank[32] = {};
  PkgPutU16(rank, 0, kMySrvCls);
  PkgPutU64(rank, 8, kMyZVID);
  PkgPutU16(rank, 16, kMySrvCls);
  PkgPutU64(rank, 24, kMyZVID);
  Post(131500, 1, rank, sizeof(rank));
  const srvtest::Got* got = RunUntil(101405, 10);
  ASSERT_NE(got, nullptr) << "no rank";
  EXPECT_EQ(got->ui64ZVID, kMyZVID);
  EXPECT_EQ(PkgU16(got->data.data(), 0), kMySrvCls);
  EXPECT_EQ(PkgU64(got->data.data(), 8), kMyZVID);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(PkgU16(got->data.data(), 16 + 8 * i), i + 1) << i;
  Drain();
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);

  std::string said = m_service.Stop();
  EXPECT_NE(said.find("zvservice: 610701 version request 1:100001: current"), std::string::npos) << said;
  EXPECT_NE(said.find("zvservice: 620907 rank request 1:100001: 1:100001 rank given"), std::string::npos) << said;
  EXPECT_EQ(said.find("dropped"), std::string::npos) << said;
}

}  // namespace
