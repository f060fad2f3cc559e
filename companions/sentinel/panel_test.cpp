// The watchdog's form in the test's process on a clock moved by hand; the
// host, httptasks and socialhall are real processes (the host's side of the
// link and the link tests' program under the companions' names), so that
// the kills and the restart are the kernel's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "companions/sentinel/panel.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

namespace sentinel {
namespace {

constexpr int kWaitMs = 30000;
constexpr int kKilled = 128 + SIGKILL;

std::string Proc(pid_t pid, const char* what) {
  std::string s;
  plat::ReadFile("/proc/" + std::to_string(pid) + "/" + what, s);
  return s;
}
// Running, or stopped: not a zombie, not gone.
bool Alive(pid_t pid) {
  std::string stat = Proc(pid, "stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}
// Ended and waiting to be reaped: the leader a zombie, its other threads gone
// (only then can its parent see the end).
bool Exited(pid_t pid) {
  if (Alive(pid)) return false;
  std::error_code ec;
  int tasks = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++tasks;
  return tasks <= 1;
}
pid_t ParentOf(pid_t pid) {
  std::string stat = Proc(pid, "stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos ? 0 : std::atoi(stat.c_str() + close + 4);
}
// The wait status of a process that ended, as its parent would get it
// (the exit code of /proc's stat, field 52), whoever the parent is; -1
// while it runs past the deadline.
int EndOf(pid_t pid, int ms = kWaitMs) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (Exited(pid)) {
      std::string stat = Proc(pid, "stat");
      size_t at = stat.rfind(')');
      for (int field = 2; at != std::string::npos && field < 52; ++field) at = stat.find(' ', at + 1);
      if (at == std::string::npos) return -1;
      int status = std::atoi(stat.c_str() + at + 1);
      return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the test's clock is moved by hand
  }
  return -1;
}

class WatchPanelTest;
struct Case {
  const char* name;
  void (*run)(WatchPanelTest& t);
};

class WatchPanelTest : public ::testing::TestWithParam<Case> {
 public:
  void SetUp() override {
    // Orphans come back to the test, so that it sees every process end.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The restart's host is the program folder's zvhost.
    ASSERT_TRUE(plat::CopyFile(zvtest::BinDir() + "zvsentinelhost", m_install.program() + "zvhost"));
    ASSERT_EQ(::chmod((m_install.program() + "zvhost").c_str(), 0755), 0);
  }
  void TearDown() override {
    m_panel.reset();
    // Companions the host started and no case ended: they would hold their
    // running mappings into the next case.
    for (pid_t p : {m_httptasks, m_socialhall})
      if (p > 0 && plat::ProcessExe(p).rfind(m_install.program(), 0) == 0 && ::kill(p, SIGKILL) == 0)
        EndOf(p);
    if (m_helper > 0 && ::kill(m_helper, SIGKILL) == 0) ::waitpid(m_helper, nullptr, 0);
    // A quit the form posted would hold up the next test's messages.
    plat::ProcessMessages();
    for (plat::WindowMessage m; plat::GetMessage(m, 0);) {
    }
  }

  void Advance(int64_t ms) {
    m_clock.Advance(ms);
    for (int i = 0; i < 3; ++i) plat::ProcessMessages();
  }
  void Ticks(int n, int64_t ms) {
    for (int i = 0; i < n; ++i) Advance(ms);
  }
  // The handshake asks the window's owner, whose answer may come too late
  // on a loaded machine; the next tick asks again.
  bool TicksUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 8 && !done(); ++i) Advance(500);
    return done();
  }
  bool TicksUntilHandshake() {
    return TicksUntil([this] { return m_panel->HostPid() == m_host.Pid(); });
  }
  // Posts of other processes come in on the real clock.
  bool Pump(const std::function<bool()>& done, int ms = kWaitMs) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
      plat::ProcessMessages();
      if (done()) return true;
    }
    return done();
  }
  // The host's command and its confirmation; then a keep-alive, whose
  // arrival (the posts of one sender keep their order) shows that the form
  // took the command.
  void HostDoes(const std::string& command) {
    Advance(1000);  // a silent tick, undone by the keep-alive
    ASSERT_TRUE(m_host.Send(command));
    ASSERT_FALSE(m_host.WaitFor("host: did " + command, kWaitMs).empty()) << m_host.Output();
    ASSERT_TRUE(m_host.Send("keepalive"));
    ASSERT_TRUE(Pump([this] { return m_panel->Link().m_nKeepAliveTicks == 0; })) << m_host.Output();
  }
  void StartPanel() {
    m_panel = std::make_unique<TFormWatchPanel>("1");
    ASSERT_FALSE(m_panel->Invalid());
    ASSERT_TRUE(m_panel->FormCreate());
  }
  // The form, then the host (the program folder's), which writes its
  // window; the handshake pins it.
  void StartLinked() {
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    ASSERT_TRUE(m_host.Start(m_install.program() + "zvhost", {"commands"}));
    ASSERT_FALSE(m_host.WaitFor("host: form ", kWaitMs).empty()) << m_host.Output();
    ASSERT_TRUE(TicksUntilHandshake()) << Log();
    ASSERT_FALSE(m_host.WaitFor("host: handshake", kWaitMs).empty()) << m_host.Output();
    ASSERT_EQ(m_panel->HostPid(), m_host.Pid());
  }
  // The link tests' program as the program folder's httptasks or
  // socialhall, started by the host: it holds the program's running
  // mapping; the marker is written for it.
  void StartCompanion(pid_t& pid, const char* name, const std::string& marker) {
    const std::string path = m_install.program() + name;
    ASSERT_TRUE(plat::CopyFile(zvtest::BinDir() + "zvlinkpeer", path));
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    ASSERT_TRUE(m_host.Send("start " + path));
    std::string line = m_host.WaitFor("host: started ", kWaitMs);
    ASSERT_FALSE(line.empty()) << m_host.Output();
    pid = std::atoi(line.c_str() + line.find("started ") + 8);
    ASSERT_FALSE(m_host.WaitFor(std::string(name) + ": form ", kWaitMs).empty()) << m_host.Output();
    if (!marker.empty()) {
      ASSERT_TRUE(plat::WriteFile(marker, "x"));
    }
  }
  // Processes named as ours but none of ours: they must survive.
  void StartDecoys() {
    std::string folder = m_install.install() + "decoys/";
    ASSERT_TRUE(plat::CreateFolder(folder));
    for (int i = 0; i < 3; ++i) {
      const char* name = i == 0 ? "zvhost" : i == 1 ? "httptasks" : "socialhall";
      ASSERT_TRUE(plat::CopyFile("/bin/sleep", folder + name));
      ASSERT_EQ(::chmod((folder + name).c_str(), 0755), 0);
      ASSERT_TRUE(m_decoys[i].Start(folder + name, {"600"}));
      ASSERT_TRUE(Pump([&] { return Proc(m_decoys[i].Pid(), "comm") == std::string(name) + "\n"; }));
    }
  }
  // A child of the host that is neither companion (a player, a viewer):
  // the watchdog's kill is not for it.
  void StartHelper() {
    const std::string path = m_install.program() + "zvplayer";
    ASSERT_TRUE(plat::WriteFile(path, "#!/bin/sh\nexec sleep 600\n"));
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    ASSERT_TRUE(m_host.Send("start " + path));
    std::string line = m_host.WaitFor("host: started ", kWaitMs);
    ASSERT_FALSE(line.empty()) << m_host.Output();
    m_helper = std::atoi(line.c_str() + line.find("started ") + 8);
    ASSERT_TRUE(Pump([&] { return Proc(m_helper, "comm") == "sleep\n"; }));
  }
  void ExpectDecoysAlive() {
    for (auto& d : m_decoys) EXPECT_TRUE(Alive(d.Pid())) << Proc(d.Pid(), "cmdline");
  }
  // A post from a process of its own that is not the host.
  static pid_t PostFromThirdProcess(plat::WndHandle window, uint32_t message) {
    zvtest::Child third;
    EXPECT_TRUE(third.Start(zvtest::BinDir() + "zvwindowpeer", {"post", std::to_string(window), "1", std::to_string(message)}));
    pid_t pid = third.Pid();
    EXPECT_EQ(third.Finish(kWaitMs), 0) << third.Output();
    return pid;
  }
  int32_t Handle(size_t at) {
    int32_t h;
    std::memcpy(&h, m_panel->Link().Queue() + at, 4);
    return h;
  }
  uint32_t CountOf(zv::LinkSide readBy) {
    return zv::ReadRingOf(m_panel->Link().Queue(), zv::kSentinelLink, readBy)->ui32Count;
  }
  std::string Log() {
    std::string all;
    for (const std::string& l : m_install.LogLines()) all += l + "\n";
    return all;
  }
  bool Logged(const std::string& text) {
    for (const std::string& l : m_install.LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  static int Lines(const zvtest::Child& c, const std::string& text) {
    int n = 0;
    for (size_t at = 0; (at = c.Output().find(text, at)) != std::string::npos; at += text.size()) ++n;
    return n;
  }

  zvtest::TempInstall m_install;
  plat::ManualClock m_clock;
  plat::ScopedClock m_useClock{m_clock};
  plat::MessageBoxRecorder m_boxes;
  zvtest::Child m_host, m_decoys[3];
  pid_t m_httptasks = 0, m_socialhall = 0, m_helper = 0;
  std::unique_ptr<TFormWatchPanel> m_panel;
};


std::string StateSlot(int32_t a, int32_t b) {
  std::string slot(zv::kSentinelLink.slotSize, '\0');
  TAlienState st{};
  st.i32Value16 = a;
  st.i32Value20 = b;
  std::memcpy(slot.data() + 4, &st, sizeof st);
  return slot;
}

bool Zero(const TAlienState& st) {
  TAlienState zero{};
  return std::memcmp(&st, &zero, sizeof st) == 0;
}

std::string Pid(pid_t p) { return "/proc/" + std::to_string(p); }

void StartsOnlyWithAPositiveNumberAndOnce(WatchPanelTest& t) {
  for (const char* line : {"0", "-3", "abc"}) {
    SCOPED_TRACE(line);
    t.m_boxes.boxes.clear();
    TFormWatchPanel panel(line);
    EXPECT_TRUE(panel.Invalid());
    EXPECT_FALSE(panel.FormCreate());
    ASSERT_EQ(t.m_boxes.boxes.size(), 1u);
    EXPECT_EQ(t.m_boxes.boxes[0].text, "请勿独立运行本程序      ");
    EXPECT_EQ(t.m_boxes.boxes[0].caption, "注意");
    EXPECT_FALSE(plat::FileExists(MarkerPath()));
  }
  t.m_boxes.boxes.clear();
  ASSERT_NO_FATAL_FAILURE(t.StartPanel());
  std::string marker;
  ASSERT_TRUE(plat::ReadFile(MarkerPath(), marker));
  EXPECT_EQ(marker, "sentinel Start ...\n");
  EXPECT_EQ(t.Handle(4), static_cast<int32_t>(t.m_panel->Handle()));
  EXPECT_TRUE(Zero(t.m_panel->State()));
  {
    TFormWatchPanel second("1");  // silent, and leaves the first alone
    EXPECT_TRUE(second.Invalid());
    EXPECT_FALSE(second.FormCreate());
  }
  EXPECT_TRUE(t.m_boxes.boxes.empty());
  EXPECT_TRUE(plat::FileExists(MarkerPath()));
  EXPECT_EQ(t.Handle(4), static_cast<int32_t>(t.m_panel->Handle()));
  t.m_panel.reset();
  EXPECT_FALSE(plat::FileExists(MarkerPath()));
}

void ASilentHostIsKilledWithTheCompanionsAndStartedAgain(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartDecoys());
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  ASSERT_NO_FATAL_FAILURE(t.StartCompanion(t.m_httptasks, "httptasks", HttpTasksMarkerPath()));
  ASSERT_NO_FATAL_FAILURE(t.StartCompanion(t.m_socialhall, "socialhall", SocialHallMarkerPath()));
  ASSERT_NO_FATAL_FAILURE(t.StartHelper());
  pid_t host = t.m_host.Pid(), http = t.m_httptasks, social = t.m_socialhall;
  t.Ticks(60, 1000);
  EXPECT_TRUE(Alive(host) && Alive(http) && Alive(social));
  t.Advance(1000);  // the 61st silent second
  EXPECT_EQ(t.m_host.Finish(kWaitMs), kKilled);
  // Orphaned by the kill, they come to the test, which reaps them.
  for (pid_t p : {http, social}) {
    int status = 0;
    EXPECT_EQ(::waitpid(p, &status, 0), p);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  for (pid_t p : {host, http, social}) EXPECT_FALSE(plat::PathExists(Pid(p)));
  EXPECT_FALSE(plat::FileExists(HttpTasksMarkerPath()));
  EXPECT_FALSE(plat::FileExists(SocialHallMarkerPath()));
  EXPECT_EQ(t.Handle(0), 0);
  EXPECT_EQ(t.m_panel->HostPid(), 0);
  t.ExpectDecoysAlive();
  // The host's other child lives on, orphaned to the test.
  EXPECT_TRUE(Alive(t.m_helper));
  EXPECT_EQ(ParentOf(t.m_helper), ::getpid());

  t.Advance(9999);
  EXPECT_EQ(t.Handle(0), 0);
  t.Advance(1);  // ten seconds after the kill: the program folder's zvhost with "1"
  ASSERT_TRUE(t.Pump([&] { return t.Handle(0) != 0; }));
  ASSERT_TRUE(t.TicksUntil([&] { return t.m_panel->HostPid() > 0 && t.m_panel->HostPid() != host; })) << t.Log();
  pid_t again = t.m_panel->HostPid();
  ASSERT_GT(again, 0);
  EXPECT_NE(again, host);
  EXPECT_EQ(Proc(again, "cmdline"), t.m_install.program() + "zvhost" + std::string("\0" "1\0", 3));
  EXPECT_EQ(ParentOf(again), ::getpid());

  // Pinned anew: the next silence kills the new host, and the next tick
  // reaps our child (10 s on, the host is started once more).
  t.Ticks(61, 1000);
  ASSERT_TRUE(t.Pump([&] { return Exited(again); }));
  t.Advance(10000);
  EXPECT_FALSE(plat::PathExists(Pid(again)));
  ASSERT_TRUE(t.Pump([&] { return t.Handle(0) != 0; }));
  ASSERT_TRUE(t.TicksUntil([&] { return t.m_panel->HostPid() > 0 && t.m_panel->HostPid() != again; })) << t.Log();
  pid_t third = t.m_panel->HostPid();
  ASSERT_GT(third, 0);
  ASSERT_EQ(::kill(third, SIGKILL), 0);
  ASSERT_TRUE(t.Pump([&] { return Exited(third); }));
  t.Advance(1000);
  EXPECT_FALSE(plat::PathExists(Pid(third)));
  t.ExpectDecoysAlive();
}

void AKeepAliveEvery59SecondsKeepsTheHost(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  for (int round = 0; round < 11; ++round) {  // 649 s
    t.Ticks(59, 1000);
    ASSERT_TRUE(t.m_host.Send("keepalive"));
    ASSERT_TRUE(t.Pump([&] { return t.m_panel->Link().m_nKeepAliveTicks == 0; }));
  }
  EXPECT_TRUE(Alive(t.m_host.Pid()));
  EXPECT_EQ(t.m_panel->HostPid(), t.m_host.Pid());
  t.Ticks(60, 1000);
  EXPECT_TRUE(Alive(t.m_host.Pid()));
  t.Advance(1000);
  EXPECT_EQ(t.m_host.Finish(kWaitMs), kKilled);
}

void TheStateIsKeptClearedAndSentBack(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("get"));  // zero at +16 and +20: nothing sent
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("slots 1 2 3 4 5 6"));
  TAlienState want;
  std::memset(&want, 5, sizeof want);  // the stand-in fills the rest with the first value
  want.i32Value16 = 5;
  want.i32Value20 = 6;
  EXPECT_EQ(std::memcmp(&t.m_panel->State(), &want, sizeof want), 0);
  EXPECT_EQ(t.CountOf(zv::LinkSide::Program), 0u);
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("get"));
  EXPECT_FALSE(t.m_host.WaitFor("host: state 5 6", kWaitMs).empty()) << t.m_host.Output();
  EXPECT_EQ(t.Lines(t.m_host, "host: state "), 1) << t.m_host.Output();
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("set 0 9"));  // either value is enough
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("get"));
  EXPECT_FALSE(t.m_host.WaitFor("host: state 0 9", kWaitMs).empty()) << t.m_host.Output();
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("clear"));
  EXPECT_TRUE(Zero(t.m_panel->State()));
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("get"));
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("set 7 0"));
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("get"));
  EXPECT_FALSE(t.m_host.WaitFor("host: state 7 0", kWaitMs).empty()) << t.m_host.Output();
  EXPECT_EQ(t.Lines(t.m_host, "host: state "), 3) << t.m_host.Output();  // none after the clear
}

void AfterAKillStateMessagesWaitForTheNextHandshake(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("set 5 6"));
  t.Ticks(61, 1000);
  EXPECT_EQ(t.m_host.Finish(kWaitMs), kKilled);
  std::string slot = StateSlot(3, 4);
  ASSERT_TRUE(zv::WritePlatformMsg(t.m_panel->Link().Queue(), zv::kSentinelLink, zv::LinkSide::Host, slot.data()));
  WatchPanelTest::PostFromThirdProcess(t.m_panel->Handle(), WM_ALIEN_MSG_FROM_PLATFORM);
  WatchPanelTest::PostFromThirdProcess(t.m_panel->Handle(), WM_ALIEN_SEND_STATE);
  WatchPanelTest::PostFromThirdProcess(t.m_panel->Handle(), WM_ALIEN_CLEAR_STATE);
  t.Pump([] { return false; }, 300);
  EXPECT_EQ(t.m_panel->State().i32Value16, 5);
  EXPECT_EQ(t.CountOf(zv::LinkSide::Program), 1u);  // not drained
  EXPECT_EQ(t.CountOf(zv::LinkSide::Host), 0u);     // nothing sent
}

// A host that ended without the watchdog's kill, and the program folder's
// zvhost started in its place, which links the running watchdog without a
// handshake: its first ask for the kept state is answered, and its
// keep-alives count.
void AHostInTheEndedHostsPlaceIsAnsweredAtItsFirstAsk(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("set 5 6"));
  ASSERT_EQ(::kill(t.m_host.Pid(), SIGKILL), 0);
  ASSERT_EQ(t.m_host.Finish(kWaitMs), kKilled);
  ASSERT_TRUE(t.m_host.Start(t.m_install.program() + "zvhost", {"commands"}));
  ASSERT_FALSE(t.m_host.WaitFor("host: form ", kWaitMs).empty()) << t.m_host.Output();
  ASSERT_TRUE(t.m_host.Send("get"));
  EXPECT_TRUE(t.Pump([&] { return !t.m_host.WaitFor("host: state 5 6", 1).empty(); })) << t.m_host.Output();
  EXPECT_EQ(t.m_panel->Link().PlatformWindow(), static_cast<plat::WndHandle>(t.Handle(0)));
  EXPECT_FALSE(t.Logged("message 2377 from pid " + std::to_string(t.m_host.Pid())));
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("keepalive"));
  EXPECT_EQ(t.Lines(t.m_host, "host: handshake"), 0) << t.m_host.Output();
}

// The host killed right after it wrote the state: the watchdog reads its
// data-waiting only once the host has ended (and drops it), before the
// program folder's zvhost has taken +0. The new host's ask still gets
// that state.
void AStateWrittenJustBeforeTheHostEndedIsAnsweredToItsSuccessor(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("set 5 6"));
  const pid_t ended = t.m_host.Pid();
  ASSERT_TRUE(t.m_host.Send("set 7 8"));
  ASSERT_FALSE(t.m_host.WaitFor("host: did set 7 8", kWaitMs).empty()) << t.m_host.Output();
  ASSERT_EQ(::kill(ended, SIGKILL), 0);
  ASSERT_EQ(t.m_host.Finish(kWaitMs), kKilled);
  ASSERT_TRUE(t.Pump([&] { return t.Logged("from pid " + std::to_string(ended) + ", not the host"); }));
  ASSERT_TRUE(t.m_host.Start(t.m_install.program() + "zvhost", {"commands"}));
  ASSERT_FALSE(t.m_host.WaitFor("host: form ", kWaitMs).empty()) << t.m_host.Output();
  ASSERT_TRUE(t.m_host.Send("get"));
  EXPECT_TRUE(t.Pump([&] { return !t.m_host.WaitFor("host: state 7 8", 1).empty(); })) << t.m_host.Output();
  EXPECT_FALSE(t.Logged("from pid " + std::to_string(t.m_host.Pid())));
}

void LinkMessagesOfAnotherProcessAreIgnored(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("set 5 6"));
  t.Ticks(5, 1000);
  pid_t keepAlive = WatchPanelTest::PostFromThirdProcess(t.m_panel->Handle(), WM_ALIEN_KEEPALIVE);
  pid_t quit = WatchPanelTest::PostFromThirdProcess(t.m_panel->Handle(), WM_ALIEN_PLATFORM_QUIT);
  pid_t clear = WatchPanelTest::PostFromThirdProcess(t.m_panel->Handle(), WM_ALIEN_CLEAR_STATE);
  ASSERT_TRUE(t.Pump([&] {
    return t.Logged("link message 2378 from pid " + std::to_string(keepAlive)) &&
           t.Logged("link message 2380 from pid " + std::to_string(quit)) &&
           t.Logged("link message 2376 from pid " + std::to_string(clear));
  }));
  EXPECT_EQ(t.m_panel->Link().m_nKeepAliveTicks, 5);
  EXPECT_EQ(t.m_panel->State().i32Value16, 5);
  EXPECT_FALSE(t.m_panel->Terminated());
  EXPECT_EQ(t.Handle(4), static_cast<int32_t>(t.m_panel->Handle()));
}

void AQuitWithoutHttpTasksMarkerEndsAtOnce(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  ASSERT_TRUE(plat::WriteFile(SocialHallMarkerPath(), "x"));
  ASSERT_TRUE(t.m_host.Send("quit"));
  ASSERT_TRUE(t.Pump([&] { return t.m_panel->Terminated(); }));
  EXPECT_EQ(t.Handle(4), 0);
  EXPECT_NE(t.Handle(0), 0);
  EXPECT_TRUE(plat::FileExists(SocialHallMarkerPath()));  // not looked at
}

void AQuitEndsAtTheFirstTickWithoutMarkers(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  ASSERT_NO_FATAL_FAILURE(t.StartCompanion(t.m_httptasks, "httptasks", HttpTasksMarkerPath()));
  ASSERT_NO_FATAL_FAILURE(t.StartCompanion(t.m_socialhall, "socialhall", SocialHallMarkerPath()));
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("quit"));
  EXPECT_FALSE(t.m_panel->Terminated());
  t.Advance(500);
  plat::DeleteFile(HttpTasksMarkerPath());  // the programs end within 2 s
  t.Ticks(2, 500);
  plat::DeleteFile(SocialHallMarkerPath());
  EXPECT_FALSE(t.m_panel->Terminated());
  t.Advance(500);
  EXPECT_TRUE(t.m_panel->Terminated());
  EXPECT_TRUE(Alive(t.m_httptasks) && Alive(t.m_socialhall));  // nothing killed
}

void AHangingHttpTasksIsKilledAtTheTenthTick(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  ASSERT_NO_FATAL_FAILURE(t.StartCompanion(t.m_httptasks, "httptasks", HttpTasksMarkerPath()));
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("quit"));
  t.Ticks(9, 500);
  EXPECT_FALSE(t.m_panel->Terminated());
  EXPECT_TRUE(Alive(t.m_httptasks));
  t.Advance(500);
  EXPECT_TRUE(t.m_panel->Terminated());
  EXPECT_EQ(EndOf(t.m_httptasks), kKilled);
  EXPECT_FALSE(plat::FileExists(HttpTasksMarkerPath()));
  EXPECT_TRUE(Alive(t.m_host.Pid()));  // the host ends on its own
}

void AStaleMarkerKillsNothingAndIsDeleted(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartDecoys());
  ASSERT_TRUE(plat::WriteFile(HttpTasksMarkerPath(), "x"));  // left by a crash
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("quit"));
  t.Ticks(9, 500);
  EXPECT_FALSE(t.m_panel->Terminated());
  t.Advance(500);
  EXPECT_TRUE(t.m_panel->Terminated());
  EXPECT_FALSE(plat::FileExists(HttpTasksMarkerPath()));
  t.ExpectDecoysAlive();
}

// Writes the pid (with its start time, as a creator's) into the header of a
// running mapping's file, as any process of the user can.
void ForgeCreator(const char* mapping, pid_t pid) {
  const std::string file = plat::KobjFolder() + plat::KobjFileName("m.", mapping);
  int fd = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0) << file;
  const int32_t id = pid;
  const uint64_t start = plat::ProcessStartTime(pid);
  EXPECT_EQ(::pwrite(fd, &id, 4, 8), 4);
  EXPECT_EQ(::pwrite(fd, &start, 8, 16), 8);
  ::close(fd);
}

// Any process of the user may write the watchdog's queue and the
// companions' running mappings. A decoy's window at +0 before the host's
// gets no handshake; written again after it, with the decoy as the creator
// of httptasks' running mapping, it changes nothing: the host's keep-alives
// still count, and the silent host is killed with its own httptasks while
// the decoy lives.
void AForgedWindowAndCreatorKillNoDecoy(WatchPanelTest& t) {
  zvtest::Child decoy;
  ASSERT_TRUE(decoy.Start(zvtest::BinDir() + "zvwindowpeer", {"serve"}));
  const std::string line = decoy.WaitFor("window ", kWaitMs);
  plat::WndHandle window = 0;
  int pid = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "window %u pid %d", &window, &pid), 2) << decoy.Output();
  ASSERT_NO_FATAL_FAILURE(t.StartPanel());
  uint8_t* queue = t.m_panel->Link().Queue();
  std::memcpy(queue, &window, 4);
  const std::string refused = "the window at +0 belongs to pid " + std::to_string(pid) + ", not a host";
  EXPECT_TRUE(t.TicksUntil([&] { return t.Logged(refused); })) << t.Log();
  EXPECT_EQ(t.m_panel->Link().PlatformWindow(), 0u);
  EXPECT_EQ(t.m_panel->HostPid(), 0);

  ASSERT_TRUE(t.m_host.Start(t.m_install.program() + "zvhost", {"commands"}));
  ASSERT_FALSE(t.m_host.WaitFor("host: form ", kWaitMs).empty()) << t.m_host.Output();
  ASSERT_TRUE(t.TicksUntilHandshake()) << t.Log();
  ASSERT_FALSE(t.m_host.WaitFor("host: handshake", kWaitMs).empty()) << t.m_host.Output();
  ASSERT_EQ(t.m_panel->HostPid(), t.m_host.Pid());
  const plat::WndHandle hostWindow = t.m_panel->Link().PlatformWindow();
  ASSERT_NO_FATAL_FAILURE(t.StartCompanion(t.m_httptasks, "httptasks", HttpTasksMarkerPath()));
  std::memcpy(queue, &window, 4);
  ASSERT_NO_FATAL_FAILURE(ForgeCreator(zv::kHttpTasksLink.runningName, pid));
  ASSERT_EQ(plat::MappingCreator(zv::kHttpTasksLink.runningName), pid);  // the forgery holds
  t.Ticks(30, 1000);
  ASSERT_TRUE(t.m_host.Send("keepalive"));
  ASSERT_TRUE(t.Pump([&] { return t.m_panel->Link().m_nKeepAliveTicks == 0; }));
  EXPECT_EQ(t.m_panel->Link().PlatformWindow(), hostWindow);

  t.Ticks(61, 1000);
  EXPECT_EQ(t.m_host.Finish(kWaitMs), kKilled);
  int status = 0;
  EXPECT_EQ(::waitpid(t.m_httptasks, &status, 0), t.m_httptasks);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_FALSE(plat::FileExists(HttpTasksMarkerPath()));
  EXPECT_TRUE(Alive(pid));
  // Only the killed host's own window is erased; the decoy's gets no
  // handshake anyway.
  EXPECT_EQ(t.Handle(0), static_cast<int32_t>(window));
}

// A window no process owns, written at +0 by another process of the user
// while the watchdog waits for the handshake: logged and waited past; the
// host's own window, written again, is taken and pinned, and its silence
// kills it.
void AnOwnerlessWindowAtTheHandshakeIsWaitedPast(WatchPanelTest& t) {
  zvtest::Child gone;
  ASSERT_TRUE(gone.Start(zvtest::BinDir() + "zvwindowpeer", {"serve"}));
  const std::string line = gone.WaitFor("window ", kWaitMs);
  unsigned window = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "window %u", &window), 1) << gone.Output();
  ASSERT_EQ(::kill(gone.Pid(), SIGKILL), 0);
  ASSERT_EQ(gone.Finish(kWaitMs), kKilled);

  ASSERT_NO_FATAL_FAILURE(t.StartPanel());
  ASSERT_TRUE(t.m_host.Start(t.m_install.program() + "zvhost", {"commands"}));
  ASSERT_FALSE(t.m_host.WaitFor("host: form ", kWaitMs).empty()) << t.m_host.Output();
  ASSERT_TRUE(t.m_host.Send("forge " + std::to_string(window)));
  ASSERT_FALSE(t.m_host.WaitFor("host: did forge", kWaitMs).empty()) << t.m_host.Output();
  for (int tick = 0; tick < 3; ++tick) t.Advance(500);
  EXPECT_TRUE(t.Logged("the window " + std::to_string(window) + " at +0 belongs to no process"));
  EXPECT_EQ(t.m_panel->Link().PlatformWindow(), 0u);
  EXPECT_EQ(t.m_panel->HostPid(), 0);
  EXPECT_EQ(t.Lines(t.m_host, "host: handshake"), 0) << t.m_host.Output();

  ASSERT_TRUE(t.m_host.Send("forge 0"));
  ASSERT_FALSE(t.m_host.WaitFor("host: did forge 0", kWaitMs).empty()) << t.m_host.Output();
  ASSERT_TRUE(t.TicksUntilHandshake()) << t.Log();
  ASSERT_FALSE(t.m_host.WaitFor("host: handshake", kWaitMs).empty()) << t.m_host.Output();
  EXPECT_EQ(t.m_panel->HostPid(), t.m_host.Pid());
  t.Ticks(61, 1000);
  EXPECT_EQ(t.m_host.Finish(kWaitMs), kKilled);
}

// A host that ended by itself, and the program folder's zvhost that took
// its place without a handshake: pinned at its first message, so that its
// silence kills it with the companions it linked, the one it started and
// the one the ended host had started; only then is a host started again.
void AHostInTheEndedHostsPlaceIsPinnedAndKilledAtItsSilence(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  ASSERT_NO_FATAL_FAILURE(t.StartCompanion(t.m_httptasks, "httptasks", HttpTasksMarkerPath()));
  ASSERT_EQ(::kill(t.m_host.Pid(), SIGKILL), 0);
  ASSERT_EQ(t.m_host.Finish(kWaitMs), kKilled);
  ASSERT_TRUE(t.m_host.Start(t.m_install.program() + "zvhost", {"commands"}));
  ASSERT_FALSE(t.m_host.WaitFor("host: form ", kWaitMs).empty()) << t.m_host.Output();
  ASSERT_NO_FATAL_FAILURE(t.HostDoes("keepalive"));
  const pid_t successor = t.m_host.Pid();
  EXPECT_EQ(t.m_panel->HostPid(), successor);
  ASSERT_NO_FATAL_FAILURE(t.StartCompanion(t.m_socialhall, "socialhall", SocialHallMarkerPath()));
  ASSERT_EQ(ParentOf(t.m_httptasks), ::getpid());  // the ended host's child, orphaned
  t.Ticks(61, 1000);
  EXPECT_EQ(t.m_host.Finish(kWaitMs), kKilled);
  for (pid_t p : {t.m_httptasks, t.m_socialhall}) {
    ASSERT_EQ(EndOf(p), kKilled) << Proc(p, "cmdline");
    EXPECT_EQ(::waitpid(p, nullptr, 0), p);
  }
  EXPECT_FALSE(plat::FileExists(HttpTasksMarkerPath()));
  EXPECT_FALSE(plat::FileExists(SocialHallMarkerPath()));
  t.Advance(10000);
  ASSERT_TRUE(t.Pump([&] { return t.Handle(0) != 0; }));
  ASSERT_TRUE(t.TicksUntil([&] { return t.m_panel->HostPid() > 0 && t.m_panel->HostPid() != successor; })) << t.Log();
  const pid_t restarted = t.m_panel->HostPid();
  EXPECT_NE(restarted, successor);
  ASSERT_EQ(::kill(restarted, SIGKILL), 0);
  ASSERT_TRUE(t.Pump([&] { return Exited(restarted); }));
  t.Advance(1000);  // reaped
}

// A host that ended by itself with its companions left running, and the
// program folder's zvhost in its place that hangs before its first link
// message: at the ended host's silence the successor is found by the
// kernel and watched, its window left at +0; at its own silence it is
// killed with the ended host's companions, and one host is started.
void AHostThatHangsInTheEndedHostsPlaceIsKilledAtItsSilence(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartDecoys());
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  ASSERT_NO_FATAL_FAILURE(t.StartCompanion(t.m_httptasks, "httptasks", HttpTasksMarkerPath()));
  ASSERT_NO_FATAL_FAILURE(t.StartCompanion(t.m_socialhall, "socialhall", SocialHallMarkerPath()));
  const pid_t http = t.m_httptasks, social = t.m_socialhall;
  ASSERT_EQ(::kill(t.m_host.Pid(), SIGKILL), 0);
  ASSERT_EQ(t.m_host.Finish(kWaitMs), kKilled);
  ASSERT_TRUE(t.m_host.Start(t.m_install.program() + "zvhost", {"commands"}));
  ASSERT_FALSE(t.m_host.WaitFor("host: form ", kWaitMs).empty()) << t.m_host.Output();
  const pid_t successor = t.m_host.Pid();
  const int32_t window = t.Handle(0);
  ASSERT_EQ(::kill(successor, SIGSTOP), 0);

  t.Ticks(61, 1000);  // the ended host's silence
  EXPECT_EQ(t.m_panel->HostPid(), successor) << t.Log();
  EXPECT_EQ(t.Handle(0), window);
  EXPECT_TRUE(Alive(successor) && Alive(http) && Alive(social));
  t.Ticks(60, 1000);
  EXPECT_TRUE(Alive(successor));
  t.Advance(1000);  // its own 61st silent second
  EXPECT_EQ(t.m_host.Finish(kWaitMs), kKilled);
  for (pid_t p : {http, social}) {
    ASSERT_EQ(EndOf(p), kKilled) << Proc(p, "cmdline");
    EXPECT_EQ(::waitpid(p, nullptr, 0), p);
  }
  EXPECT_FALSE(plat::FileExists(HttpTasksMarkerPath()));
  EXPECT_FALSE(plat::FileExists(SocialHallMarkerPath()));
  EXPECT_EQ(t.Handle(0), 0);
  t.ExpectDecoysAlive();

  t.Advance(10000);
  ASSERT_TRUE(t.Pump([&] { return t.Handle(0) != 0; }));
  ASSERT_TRUE(t.TicksUntil([&] { return t.m_panel->HostPid() > 0 && t.m_panel->HostPid() != successor; })) << t.Log();
  const pid_t restarted = t.m_panel->HostPid();
  EXPECT_EQ(ParentOf(restarted), ::getpid());
  EXPECT_EQ(plat::PinRunning(t.m_install.program() + "zvhost").size(), 1u);
  ASSERT_EQ(::kill(restarted, SIGKILL), 0);
  ASSERT_TRUE(t.Pump([&] { return Exited(restarted); }));
  t.Advance(1000);  // reaped
}

// A program folder's zvhost that the watchdog does not watch still runs
// when the watched one has been killed: no second host is started beside
// it; it is watched instead, and killed at its own silence; then one host
// is started.
void NoHostIsStartedBesideOneOfThisInstallThatRuns(WatchPanelTest& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartLinked());
  zvtest::Child other;
  ASSERT_TRUE(other.Start(t.m_install.program() + "zvhost", {"commands"}));
  const std::string form = other.WaitFor("host: form ", kWaitMs);
  ASSERT_FALSE(form.empty()) << other.Output();
  const int32_t window = std::atoi(form.c_str() + form.find("form ") + 5);
  ASSERT_EQ(t.Handle(0), window);
  t.Ticks(61, 1000);
  EXPECT_EQ(t.m_host.Finish(kWaitMs), kKilled);
  EXPECT_TRUE(Alive(other.Pid()));
  EXPECT_EQ(t.Handle(0), window);  // left to it: its first message takes it
  t.Advance(10000);
  EXPECT_TRUE(t.Logged("zvhost runs as pid " + std::to_string(other.Pid()) + ": watched as the host, no other started"))
      << t.Log();
  EXPECT_EQ(t.m_panel->HostPid(), other.Pid());
  t.Pump([] { return false; }, 200);
  EXPECT_EQ(plat::PinRunning(t.m_install.program() + "zvhost").size(), 1u);

  t.Ticks(60, 1000);
  EXPECT_TRUE(Alive(other.Pid()));
  t.Advance(1000);
  EXPECT_EQ(other.Finish(kWaitMs), kKilled);
  t.Advance(10000);
  ASSERT_TRUE(t.Pump([&] { return t.Handle(0) != 0; }));
  ASSERT_TRUE(t.TicksUntil([&] { return t.m_panel->HostPid() > 0 && t.m_panel->HostPid() != other.Pid(); })) << t.Log();
  const pid_t restarted = t.m_panel->HostPid();
  EXPECT_EQ(ParentOf(restarted), ::getpid());
  ASSERT_EQ(::kill(restarted, SIGKILL), 0);
  ASSERT_TRUE(t.Pump([&] { return Exited(restarted); }));
  t.Advance(1000);  // reaped
}

const Case kCases[] = {
    {"AForgedWindowAndCreatorKillNoDecoy", AForgedWindowAndCreatorKillNoDecoy},
    {"StartsOnlyWithAPositiveNumberAndOnce", StartsOnlyWithAPositiveNumberAndOnce},
    {"ASilentHostIsKilledWithTheCompanionsAndStartedAgain", ASilentHostIsKilledWithTheCompanionsAndStartedAgain},
    {"AKeepAliveEvery59SecondsKeepsTheHost", AKeepAliveEvery59SecondsKeepsTheHost},
    {"TheStateIsKeptClearedAndSentBack", TheStateIsKeptClearedAndSentBack},
    {"AfterAKillStateMessagesWaitForTheNextHandshake", AfterAKillStateMessagesWaitForTheNextHandshake},
    {"AHostInTheEndedHostsPlaceIsAnsweredAtItsFirstAsk", AHostInTheEndedHostsPlaceIsAnsweredAtItsFirstAsk},
    {"AStateWrittenJustBeforeTheHostEndedIsAnsweredToItsSuccessor",
     AStateWrittenJustBeforeTheHostEndedIsAnsweredToItsSuccessor},
    {"LinkMessagesOfAnotherProcessAreIgnored", LinkMessagesOfAnotherProcessAreIgnored},
    {"AQuitWithoutHttpTasksMarkerEndsAtOnce", AQuitWithoutHttpTasksMarkerEndsAtOnce},
    {"AQuitEndsAtTheFirstTickWithoutMarkers", AQuitEndsAtTheFirstTickWithoutMarkers},
    {"AHangingHttpTasksIsKilledAtTheTenthTick", AHangingHttpTasksIsKilledAtTheTenthTick},
    {"AStaleMarkerKillsNothingAndIsDeleted", AStaleMarkerKillsNothingAndIsDeleted},
    {"AnOwnerlessWindowAtTheHandshakeIsWaitedPast", AnOwnerlessWindowAtTheHandshakeIsWaitedPast},
    {"AHostInTheEndedHostsPlaceIsPinnedAndKilledAtItsSilence", AHostInTheEndedHostsPlaceIsPinnedAndKilledAtItsSilence},
    {"AHostThatHangsInTheEndedHostsPlaceIsKilledAtItsSilence", AHostThatHangsInTheEndedHostsPlaceIsKilledAtItsSilence},
    {"NoHostIsStartedBesideOneOfThisInstallThatRuns", NoHostIsStartedBesideOneOfThisInstallThatRuns},
};

TEST_P(WatchPanelTest, Case) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Watchdog, WatchPanelTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace sentinel
