// Three clients on loopback, each a core of its own in its own process
// (this one and two forked from it), each on its own UDP socket, running
// the dispatch steps in turn: A and B can reach each other only through
// their relay peer R (link mode 2, one relay slot), R relays for both. A
// chat from A arrives at B's message box, its acknowledgement comes back
// through R and leaves nothing waiting at A (neither the wrapper for R nor
// the server-relay fallback); B's answer takes the same way back. Every
// wait polls with a generous deadline; the clock is the test's, so no
// resend is due meanwhile.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "corehub/protocol/udpsocket.h"
#include "corehub/protocol/relaypeer_fixture.h"
#include "platform/random.h"

namespace {

using prtest::kLoopback;
using prtest::kMySrvCls;

constexpr uint64_t kA = prtest::kMyZVID;
constexpr uint64_t kR = kA + 1;
constexpr uint64_t kB = kA + 2;
constexpr uint32_t kSessionAB = 0x5AB0;  // A's slot to reach B
constexpr uint32_t kSessionBA = 0x5BA0;
constexpr int kRounds = 5000;  // of about 2 ms each

// What a child tells at the end.
struct Report {
  uint32_t ui32Chats;    // 100202 messages its message box got
  uint32_t ui32Waiting;  // packages still waiting for an acknowledgement
  uint64_t ui64From;     // the first chat's sender
  uint8_t abText[40];    // and its 40 text bytes
};

void Pause() { ::poll(nullptr, 0, 2); }

bool WriteAll(int fd, const void* p, size_t n) { return ::write(fd, p, n) == static_cast<ssize_t>(n); }
bool ReadAll(int fd, void* p, size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  while (n) {
    ssize_t r = ::read(fd, b, n);
    if (r <= 0) return false;
    b += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

class ThreeClientTest : public rptest::RelayPeerTest {
 protected:
  struct Child {
    pid_t pid = -1;
    int up = -1;    // child -> test
    int down = -1;  // test -> child
    uint16_t port = 0;
  };

  void TearDown() override {
    for (Child* c : {&m_r, &m_b}) {
      if (c->pid > 0) {
        ::kill(c->pid, SIGKILL);
        ::waitpid(c->pid, nullptr, 0);
      }
      if (c->up >= 0) ::close(c->up);
      if (c->down >= 0) ::close(c->down);
    }
    RelayPeerTest::TearDown();
  }

  // One turn of a client: what arrived, the messages, what is to be sent.
  void Pump() {
    Receive();
    while (m_hello->m_ui32RecvCount) VekorUdpReceiveDispatch();
    VekorMsgDispatch();
    VekorMsgDispatch();
    SendAll();
  }

  void PostChat(uint64_t to, const char* text) {
    auto* block = static_cast<uint8_t*>(VekorAllocMem(2));
    if (!block) return;
    uint8_t* d = block + c_ui32VekorMsgHeadSize;
    std::memset(d, 0, 63);
    PkgPutU16(d, 0, kMySrvCls);
    PkgPutU64(d, 8, to);
    std::memcpy(d + 23, text, std::strlen(text));
    VekorPostMessage2(c_ui16SrvEnvironment, 1, 0, 0, 130100, block, 23 + 40, 2);
  }

  // This client as account `self`: its own socket, and the records of its
  // role (ports: A, R, B).
  bool BecomeClient(uint64_t self, uint16_t ownPort) {
    zv::SetCoreUserIdentity(kMySrvCls, self);
    zv::Device()->ui16LocalPort = ownPort;
    return true;
  }
  void SetRoles(uint64_t self, const uint16_t ports[3]) {
    if (self == kR) {
      AddRelay2(kMySrvCls, kA, 1, kLoopback, ports[0], 1, 0x7A);
      AddRelay2(kMySrvCls, kB, 1, kLoopback, ports[2], 1, 0x7B);
      return;
    }
    bool a = self == kA;
    AddRelayedContact(kMySrvCls, a ? kB : kA, 2, ports[a ? 2 : 0],
                      {{1, 2, ports[1], kR, 0x0A0A0A0A, 0x0B0B0B0B, a ? kSessionAB : kSessionBA}});
  }

  [[noreturn]] void RunChild(uint64_t self, int up, int down) {
    plat::CrtSrand(static_cast<uint32_t>(self));
    g_VekorUdpSocket.Close();
    bool ok = g_VekorUdpSocket.Open() && g_VekorUdpSocket.SetNonBlocking() && g_VekorUdpSocket.Bind(0, kLoopback);
    uint16_t port = ok ? g_VekorUdpSocket.LocalPort() : 0;
    uint16_t ports[3];
    if (!ok || !BecomeClient(self, port) || !WriteAll(up, &port, 2) || !ReadAll(down, ports, sizeof(ports)))
      ::_exit(2);
    SetRoles(self, ports);
    for (;;) {
      pollfd p{down, POLLIN, 0};
      ::poll(&p, 1, 2);
      Pump();
      if (!(p.revents & POLLIN)) continue;
      char cmd = 0;
      if (::read(down, &cmd, 1) != 1) ::_exit(3);
      if (cmd == 'c') PostChat(kA, "and back through the relay");
      if (cmd != 'q') continue;
      for (int i = 0; i < kRounds && Waiting(); ++i) {
        Pump();
        Pause();
      }
      Report r{};
      std::vector<srvtest::Got> chats = Got(100202);
      r.ui32Chats = static_cast<uint32_t>(chats.size());
      r.ui32Waiting = Waiting();
      if (!chats.empty()) {
        r.ui64From = PkgU64(chats[0].data.data(), 8);
        std::memcpy(r.abText, chats[0].data.data() + 29, 40);  // behind the 5-byte frame
      }
      WriteAll(up, &r, sizeof(r));
      ::_exit(0);
    }
  }

  void Fork(Child& c, uint64_t self) {
    int up[2], down[2];
    ASSERT_EQ(::pipe(up), 0);
    ASSERT_EQ(::pipe(down), 0);
    c.pid = ::fork();
    ASSERT_GE(c.pid, 0);
    if (c.pid == 0) {
      ::close(up[0]);
      ::close(down[1]);
      RunChild(self, up[1], down[0]);
    }
    ::close(up[1]);
    ::close(down[0]);
    c.up = up[0];
    c.down = down[1];
    ASSERT_TRUE(ReadAll(c.up, &c.port, 2));
    ASSERT_NE(c.port, 0);
  }

  Report Finish(Child& c) {
    Report r{};
    char q = 'q';
    EXPECT_TRUE(WriteAll(c.down, &q, 1));
    // Both others keep running while this one finishes.
    pollfd p{c.up, POLLIN, 0};
    for (int i = 0; i < kRounds && ::poll(&p, 1, 0) == 0; ++i) {
      Pump();
      Pause();
    }
    EXPECT_TRUE(ReadAll(c.up, &r, sizeof(r)));
    int status = 0;
    EXPECT_EQ(::waitpid(c.pid, &status, 0), c.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    c.pid = -1;
    return r;
  }

  Child m_r, m_b;
};

TEST_F(ThreeClientTest, ChatBetweenTwoClientsGoesThroughTheirRelayPeerAndIsAcknowledgedBackThroughIt) {
  Fork(m_r, kR);
  Fork(m_b, kB);
  uint16_t ports[3] = {m_myPort, m_r.port, m_b.port};
  for (Child* c : {&m_r, &m_b}) ASSERT_TRUE(WriteAll(c->down, ports, sizeof(ports)));
  SetRoles(kA, ports);

  PostChat(kB, "through the relay peer");
  VekorMsgDispatch();
  SendAll();
  // Waiting: the wrapper for R, and the fallback through the server.
  EXPECT_EQ(Waiting(), 2u);
  for (int i = 0; i < kRounds && Waiting(); ++i) {
    Pump();
    Pause();
  }
  EXPECT_EQ(Waiting(), 0u) << "the acknowledgements did not come back";

  // B's answer, the same way back.
  char c = 'c';
  ASSERT_TRUE(WriteAll(m_b.down, &c, 1));
  for (int i = 0; i < kRounds && Got(100202).empty(); ++i) {
    Pump();
    Pause();
  }
  std::vector<srvtest::Got> chats = Got(100202);
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(PkgU64(chats[0].data.data(), 8), kB);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chats[0].data.data() + 29)), "and back through the relay");

  Report b = Finish(m_b);
  EXPECT_EQ(b.ui32Chats, 1u);
  EXPECT_EQ(b.ui64From, kA);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.abText), 22), "through the relay peer");
  EXPECT_EQ(b.ui32Waiting, 0u);
  Report r = Finish(m_r);
  EXPECT_EQ(r.ui32Chats, 0u);
  EXPECT_EQ(r.ui32Waiting, 0u);
  // Nothing waits at A for its acknowledgement of B's answer either, once
  // R's acknowledgement of its wrapper is in: an acknowledgement is not
  // acknowledged, nor resent through the server.
  for (int i = 0; i < kRounds && Waiting(); ++i) {
    Pump();
    Pause();
  }
  EXPECT_EQ(Waiting(), 0u);
  EXPECT_TRUE(NewLogLines().empty());
}

}  // namespace
