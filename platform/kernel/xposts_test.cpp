// Window messages between two processes of the build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/kernel/kobj.h"
#include "platform/window.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

namespace {

// A child process serving one window; window and pid hold what the child printed, and stay 0 until
// Serve has succeeded.
struct Peer {
  zvtest::Child child;
  plat::WndHandle window = 0;
  int pid = 0;

  // A failed ASSERT returns from this function only, so tests call it inside
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void Serve() {
    ASSERT_TRUE(child.Start(zvtest::BinDir() + "zvwindowpeer", {"serve"}));
    std::string line = child.WaitFor("window ", 20000);
    ASSERT_EQ(std::sscanf(line.c_str(), "window %u pid %d", &window, &pid), 2) << child.Output();
  }
};

// Waits until the process is in the state (the letter of /proc's stat).
bool InState(int pid, char state) {
  for (int waited = 0; waited < 20000; waited += 5) {
    std::string stat;
    plat::ReadFile("/proc/" + std::to_string(pid) + "/stat", stat);
    // The process name stands in parentheses and may itself contain one, so the last is searched
    // for. In "12 (a) b) T" the state letter is two places after it.
    size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == state) return true;
    plat::SleepMs(5);
  }
  return false;
}

TEST(WindowPosts, HandlesCarryTheSlotClaimedByALockFile) {
  plat::WndHandle a = plat::CreateWindow(nullptr);
  plat::WndHandle b = plat::CreateWindow(nullptr);
  uint32_t slot = plat::OwnWindowSlot();
  ASSERT_GE(slot, 1u);
  ASSERT_LE(slot, 2047u);
  for (plat::WndHandle h : {a, b}) {
    EXPECT_EQ(h >> 20, slot);
    // The largest slot keeps the sign bit clear: 2047 << 20 with all 20 local bits set is
    // 2147483647, the greatest int32_t.
    EXPECT_GT(static_cast<int32_t>(h), 0);
    EXPECT_EQ(plat::WindowOwner(h), ::getpid());
  }
  EXPECT_TRUE(plat::FileExists(plat::KobjFolder() + "w" + std::to_string(slot) + ".lock"));
  plat::DestroyWindow(a);
  plat::DestroyWindow(b);
  // The handle still carries this process's slot, so the 0 comes from the window being gone, not
  // from an unknown slot.
  EXPECT_EQ(plat::WindowOwner(a), 0);
}

TEST(WindowPosts, BothWaysInOrderWithTheSendersPid) {
  Peer peer;
  ASSERT_NO_FATAL_FAILURE(peer.Serve());
  // Different slots prove that the posts below have to cross between processes.
  EXPECT_NE(peer.window >> 20, plat::OwnWindowSlot());
  for (uint32_t i = 0; i < 200; ++i) ASSERT_TRUE(plat::PostMessage(peer.window, 2000 + i, i, 0));
  for (uint32_t i = 0; i < 200; ++i) {
    std::string want = "got " + std::to_string(2000 + i) + " w " + std::to_string(i) + " from " +
                       std::to_string(::getpid());
    ASSERT_FALSE(peer.child.WaitFor(want, 20000).empty()) << peer.child.Output().substr(0, 2000);
  }

  std::vector<plat::WindowMessage> got;
  plat::WndHandle mine = plat::CreateWindow([&got](const plat::WindowMessage& m) { got.push_back(m); });
  zvtest::Child poster;
  ASSERT_TRUE(poster.Start(zvtest::BinDir() + "zvwindowpeer", {"post", std::to_string(mine), "300"}));
  ASSERT_FALSE(poster.WaitFor("posted 300", 20000).empty()) << poster.Output();
  // Pumps this process's messages until all 300 have come or about 20 seconds of sleeping have
  // passed. It sleeps only while some are still due.
  for (int waited = 0; got.size() < 300 && waited < 20000; waited += 10) {
    plat::ProcessMessages();
    if (got.size() < 300) plat::SleepMs(10);
  }
  ASSERT_EQ(got.size(), 300u);
  // The index ties order to content: got[299] must be message 1299, so a lost, doubled or swapped
  // post shows up here.
  for (uint32_t i = 0; i < 300; ++i) {
    EXPECT_EQ(got[i].message, 1000 + i);
    EXPECT_EQ(got[i].senderPid, poster.Pid());
  }
  EXPECT_EQ(poster.Finish(20000), 0);
  plat::DestroyWindow(mine);
}

TEST(WindowPosts, ForeignHandlesLiveDestroyedStoppedAndDead) {
  Peer peer;
  ASSERT_NO_FATAL_FAILURE(peer.Serve());
  EXPECT_TRUE(plat::IsWindow(peer.window));
  EXPECT_EQ(plat::WindowOwner(peer.window), peer.pid);
  // Adding 1 changes the local id and leaves the slot bits alone, so the question still reaches
  // the same live peer.
  EXPECT_FALSE(plat::IsWindow(peer.window + 1));  // a live process, no such window

  // Stopped: no answer within the probe's bound.
  ASSERT_EQ(::kill(peer.pid, SIGSTOP), 0);
  // kill returns before the stop has necessarily taken effect; without this wait the peer could
  // still answer the next question.
  ASSERT_TRUE(InState(peer.pid, 'T'));
  EXPECT_FALSE(plat::IsWindow(peer.window));
  ASSERT_EQ(::kill(peer.pid, SIGCONT), 0);
  // The peer may first find the unanswered probe in its queue. Each probe has its own seq and
  // socket, so a late reply cannot be taken for this one's.
  EXPECT_TRUE(plat::IsWindow(peer.window));

  // On this message the peer destroys its window and prints "destroyed", but its process and its
  // receiver go on.
  ASSERT_TRUE(plat::PostMessage(peer.window, 0x0401, 0, 0));
  ASSERT_FALSE(peer.child.WaitFor("destroyed", 20000).empty());
  EXPECT_FALSE(plat::IsWindow(peer.window));
  EXPECT_EQ(plat::WindowOwner(peer.window), 0);
  // A post succeeds once the datagram is handed to the slot's socket; whether the window exists is
  // not part of the result.
  EXPECT_TRUE(plat::PostMessage(peer.window, 2001, 0, 0));  // dropped there

  ::kill(peer.pid, SIGKILL);
  peer.child.Finish(20000);
  EXPECT_FALSE(plat::IsWindow(peer.window));
  // The killed peer leaves its socket file behind, but nothing receives on it. Send finds its old
  // connection refused, tries once to connect anew, is refused again and returns false.
  EXPECT_FALSE(plat::PostMessage(peer.window, 2002, 0, 0));
}

TEST(WindowPosts, APostOfAnotherUserIsRefusedByTheKernelsCredentials) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop a child to nobody";
  std::vector<plat::WindowMessage> got;
  plat::WndHandle mine = plat::CreateWindow([&got](const plat::WindowMessage& m) { got.push_back(m); });
  // The sink is called on the receiver's thread while this one polls the lines, so both take the
  // mutex.
  std::mutex mutex;
  std::vector<std::string> lines;
  plat::SetKernelLogSink([&](const std::string& l) {
    std::lock_guard<std::mutex> g(mutex);
    lines.push_back(l);
  });
  std::string folder = plat::KobjFolder();
  std::string sock = folder + "w" + std::to_string(plat::OwnWindowSlot()) + ".sock";
  // Opened for the test only, so that the datagram reaches the receiver.
  ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(sock.c_str(), 0666), 0);
  zvtest::Child nobody;
  ASSERT_TRUE(nobody.Start(zvtest::BinDir() + "zvwindowpeer", {"nobody", sock, std::to_string(mine), "2001"}));
  EXPECT_EQ(nobody.Finish(20000), 0) << nobody.Output();
  ::chmod(sock.c_str(), 0600);
  ::chmod(folder.c_str(), 0700);
  auto told = [&] {
    std::lock_guard<std::mutex> g(mutex);
    return lines.size();
  };
  // The log line shows that the receiver has already judged the datagram. Checking for an empty
  // got before that would pass even if the post were merely late.
  for (int waited = 0; told() == 0 && waited < 20000; waited += 10) plat::SleepMs(10);
  plat::ProcessMessages();
  // The sink refers to locals of this test and has to be removed before they go out of scope.
  plat::SetKernelLogSink(nullptr);
  EXPECT_TRUE(got.empty());
  // The first drop is logged at once, because DropLog's last time starts far in the past.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("of another user"), std::string::npos) << lines[0];
  plat::DestroyWindow(mine);
}

// Any process may send to an abstract socket (another user's too, with no
// check of permissions): probes take their replies on a socket connected
// to the peer's, which nobody else can send to, so a flood of the abstract
// sockets makes no probe time out and no post fail.
TEST(WindowPosts, ProbesAndPostsGoOnWhileTheAbstractSocketsAreFlooded) {
  Peer peer;
  ASSERT_NO_FATAL_FAILURE(peer.Serve());
  zvtest::Child flood;
  ASSERT_TRUE(flood.Start(zvtest::BinDir() + "zvwindowpeer", {"flood"}));
  ASSERT_FALSE(flood.WaitFor("flooding", 20000).empty()) << flood.Output();
  // Failures are counted rather than asserted, so the result tells how many of the 200 rounds went
  // wrong.
  int lost = 0;
  for (uint32_t i = 0; i < 200; ++i) {
    if (!plat::IsWindow(peer.window) || plat::WindowOwner(peer.window) != peer.pid) ++lost;
    ASSERT_TRUE(plat::PostMessage(peer.window, 3000 + i, i, 0));
  }
  EXPECT_EQ(lost, 0);
  // This is the last post, i = 199: message 3000 + 199 with w 199.
  ASSERT_FALSE(peer.child.WaitFor("got 3199 w 199", 20000).empty()) << peer.child.Output().substr(0, 2000);
  ::kill(flood.Pid(), SIGKILL);
  flood.Finish(20000);
}

// A reply forged to the probe's own socket, sent before the true one: the
// kernel refuses it, as the probe's socket takes datagrams from its peer
// alone, and the probe reads the true reply (the window is gone).
TEST(WindowPosts, AProbeTakesNoReplyButItsPeers) {
  const std::string folder = plat::KobjFolder();
  ASSERT_FALSE(folder.empty());
  // A slot nobody holds, taken the way a process claims one.
  int lock = -1;
  uint32_t slot = 0;
  // Counts down from the top slot and keeps the first lock it gets. Holding that lock to the end
  // keeps other processes from claiming the slot and unlinking the socket bound below.
  for (uint32_t s = 2047; s > 0 && lock < 0; --s) {
    if (s == plat::OwnWindowSlot()) continue;
    int fd = ::open((folder + "w" + std::to_string(s) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock = fd;
      slot = s;
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  ASSERT_GE(lock, 0);
  const std::string path = folder + "w" + std::to_string(slot) + ".sock";
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof a.sun_path);
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  ::unlink(path.c_str());
  const int peer = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int forger = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Bound before the thread starts, so a probe sent early waits in the socket's queue. The forger
  // stays unbound and is therefore not the probe's peer.
  ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Local id 5 in the slot taken: for slot 2047 the handle is 2146435077.
  const uint32_t window = slot << 20 | 5;
  int forgedSent = -1;
  // WindowOwner blocks until it has a reply or times out, so the answer must come from another
  // thread.
  std::thread answer([&] {
    // The probe: kind 2, window, 0, seq; 32 bytes.
    uint32_t probe[8] = {};
    sockaddr_un from{};
    socklen_t fromLen = sizeof from;
    if (::recvfrom(peer, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&from), &fromLen) != sizeof probe) return;
    // The reply: kind 3, window, 1 when it lives, the probe's seq.
    const uint32_t forged[8] = {3, probe[1], 1, probe[3], 0, 0, 0, 0};
    // Eight words make the 32-byte datagram; the last four are wParam and lParam, 64 bits each.
    // Only the third word differs from the forged reply.
    const uint32_t real[8] = {3, probe[1], 0, probe[3], 0, 0, 0, 0};
    forgedSent = static_cast<int>(
        ::sendto(forger, forged, sizeof forged, 0, reinterpret_cast<sockaddr*>(&from), fromLen));
    ::sendto(peer, real, sizeof real, 0, reinterpret_cast<sockaddr*>(&from), fromLen);
  });
  // Had the forged reply been taken, its 1 would have given this process's pid, as the forger runs
  // here under the same user.
  EXPECT_EQ(plat::WindowOwner(window), 0);
  answer.join();
  // A probe that timed out would give 0 too, so the refused send is checked by itself. The join
  // makes the thread's write visible here.
  EXPECT_EQ(forgedSent, -1);
  ::close(forger);
  ::close(peer);
  ::unlink(path.c_str());
  ::close(lock);
}

TEST(WindowPosts, MessageFiltersAreRecorded) {
  plat::WndHandle w = plat::CreateWindow(nullptr);
  EXPECT_TRUE(plat::ChangeWindowMessageFilterEx(w, 1044, 1));
  EXPECT_TRUE(plat::ChangeWindowMessageFilter(1045, 1));
  std::vector<plat::MessageFilterEntry> f = plat::MessageFilters();
  // Two entries exactly, in the order of the calls; the filter set without a window is recorded
  // with window 0.
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].window, w);
  EXPECT_EQ(f[0].message, 1044u);
  EXPECT_EQ(f[1].window, 0u);
  EXPECT_EQ(f[1].message, 1045u);
  plat::DestroyWindow(w);
}

}  // namespace
