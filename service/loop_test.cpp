// The service on loopback: a sign-in request built by hand goes to a running
// service (a thread of this test, and the zvservice program), the reply comes
// back under the fixed passphrase and its two words give the session
// passphrase under which keep-alives are answered.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/udp.h"
#include "service/loop.h"
#include "service/testclient.h"
#include "tests/support/testing.h"

namespace zv::svc {
namespace {

using namespace zvsvctest;

// Tests the running service from the outside, through UDP sockets on loopback. One exchange, a
// sign-in followed by a keep-alive, is run against a loop on a thread of the test and against the
// zvservice program in a child process; a further test repeats a sign-in from a foreign socket.
// The sign-in needs a fixed passphrase that both sides share, and its reply holds what the
// keep-alive is sealed with, so the order cannot change. Lines reported by the loop's thread are
// kept under a mutex, because the test reads them while the loop runs.
constexpr uint32_t kLoopback = 0x7F000001;
const char kAccount[] = "1, 10001, 0a1a2a3a4a5a6a7a8a9aaabacadaeafa, alice, \n";

// Waits for one datagram; gives up after a few seconds.
std::vector<uint8_t> Receive(plat::UdpSocket& s) {
  std::vector<uint8_t> buf(2048);
  uint32_t start = plat::TickCount();
  while (plat::TickCount() - start < 5000) {
    plat::Datagram d = s.ReceiveFrom(buf.data(), buf.size());
    // A negative length means that nothing has arrived, while 0 would be an empty datagram and is
    // returned too. The socket has to be non-blocking, or this call could outlast the time limit.
    if (d.length >= 0) {
      buf.resize(size_t(d.length));
      return buf;
    }
    plat::SleepMs(2);
  }
  return {};
}

// Signs in and keeps alive once against the service at the port.
void SignInAndKeepAlive(uint16_t servicePort, uint32_t fixedKey) {
  plat::UdpSocket client;
  ASSERT_TRUE(client.Open() && client.SetNonBlocking() && client.Bind(0, kLoopback));
  ClientState st;
  st.session = uint32_t(-95000);
  uint8_t digest[16];
  // Gives 0x0A, 0x1A and so on up to 0xFA, the same 16 bytes as the hex digits in kAccount; the
  // shift binds before the or.
  for (int i = 0; i < 16; ++i) digest[i] = uint8_t(0x0A | i << 4);
  std::vector<uint8_t> req = SignInWire(st, 1, 1, 10001, digest, fixedKey);
  ASSERT_EQ(client.SendTo(kLoopback, servicePort, req.data(), req.size()), int(req.size()));
  std::vector<uint8_t> reply = Receive(client);
  ASSERT_EQ(reply.size(), 452u);
  EXPECT_EQ(Get32(reply, 44), 600102u);
  // The reply still carries the session number the client chose; the server's own is inside the
  // sealed part and is taken over below.
  EXPECT_EQ(Get32(reply, 52), st.session);
  ServerReply r = OpenReply(reply, 36, 152, true, fixedKey);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.plain[308], 1);
  EXPECT_EQ(Get32(r.plain, 212), 1u);
  // The server tells the client the port it saw the request come from.
  EXPECT_EQ(Get16(r.plain, 360), client.LocalPort());

  st.session = Get32(r.plain, 36);
  st.deviceWord1 = Get32(r.plain, 348);
  st.deviceWord2 = Get32(r.plain, 352);
  // Both words come from the sealed reply, so only a client that could open it arrives at the same
  // session passphrase.
  uint32_t sessionKey = DerivedPassphrase(Get32(r.plain, 324), Get32(r.plain, 328));
  ClientRequest k(600401, 452, 36, 80, false);
  // Sequence number 2 follows the sign-in's 1, and the answer must repeat it.
  FillHead(k, st, 2, 1, 10001);
  Put16(k.plain, 212, 1);
  Put64(k.plain, 216, 10001);
  std::vector<uint8_t> ka = Seal(k, sessionKey);
  ASSERT_EQ(client.SendTo(kLoopback, servicePort, ka.data(), ka.size()), int(ka.size()));
  std::vector<uint8_t> back = Receive(client);
  ASSERT_EQ(back.size(), 252u);
  EXPECT_EQ(Get32(back, 44), 600403u);
  ServerReply b = OpenReply(back, 24, 28, false, sessionKey);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(Get32(b.plain, 212), 2u);
}

TEST(ServiceLoop, AnswersOnLoopbackInAThread) {
  zvtest::TempInstall install;
  AccountTable accounts;
  std::string error;
  ASSERT_TRUE(accounts.Parse(kAccount, error));
  std::vector<std::string> lines;
  std::mutex linesMutex;
  // Runs on the loop's thread, hence the lock around the shared vector.
  Server::Report report = [&](const std::string& l) {
    std::lock_guard<std::mutex> g(linesMutex);
    lines.push_back(l);
  };
  Server server(std::move(accounts), report);
  ServiceLoop loop(server, report);
  ASSERT_TRUE(loop.Open(0, error)) << error;
  ASSERT_NE(loop.Port(), 0);
  std::atomic<bool> stop{false};
  std::thread t([&] { loop.Run([&] { return !stop.load(); }); });
  // The fixed passphrase in force when the test writes no setting. A failed ASSERT inside leaves
  // only that function, so the thread is still stopped and joined below.
  SignInAndKeepAlive(loop.Port(), 0x7A760001);

  // A datagram longer than any package is refused whole.
  plat::UdpSocket other;
  ASSERT_TRUE(other.Open() && other.Bind(0, kLoopback));
  std::vector<uint8_t> big(1500, 0);
  // More than the 1433 bytes that the loop reads at most, so the datagram arrives cut. The line
  // looked for still says 1500, the full length.
  other.SendTo(kLoopback, loop.Port(), big.data(), big.size());
  uint32_t start = plat::TickCount();
  bool said = false;
  while (!said && plat::TickCount() - start < 5000) {
    {
      std::lock_guard<std::mutex> g(linesMutex);
      for (const std::string& l : lines) said = said || l.find("1500 bytes") != std::string::npos;
    }
    if (!said) plat::SleepMs(2);
  }
  // The thread has to be joined before it goes out of scope, or the program would be terminated,
  // so the result is checked only afterwards.
  stop = true;
  t.join();
  EXPECT_TRUE(said);
}

// A captured sign-in sent again from another socket gets no answer and ends
// no session; a flood of junk prints a few lines, not one a datagram.
TEST(ServiceLoop, AReplayedSignInFromAnotherSocketEndsNoSession) {
  zvtest::TempInstall install;
  AccountTable accounts;
  std::string error;
  ASSERT_TRUE(accounts.Parse(kAccount, error));
  std::vector<std::string> lines;
  std::mutex linesMutex;
  Server::Report report = [&](const std::string& l) {
    std::lock_guard<std::mutex> g(linesMutex);
    lines.push_back(l);
  };
  Server server(std::move(accounts), report);
  ServiceLoop loop(server, report);
  ASSERT_TRUE(loop.Open(0, error)) << error;
  std::atomic<bool> stop{false};
  std::thread t([&] { loop.Run([&] { return !stop.load(); }); });
  plat::UdpSocket client, thief;
  ASSERT_TRUE(client.Open() && client.SetNonBlocking() && client.Bind(0, kLoopback));
  ASSERT_TRUE(thief.Open() && thief.SetNonBlocking() && thief.Bind(0, kLoopback));
  ClientState st;
  st.session = uint32_t(-95000);
  uint8_t digest[16];
  for (int i = 0; i < 16; ++i) digest[i] = uint8_t(0x0A | i << 4);
  std::vector<uint8_t> req = SignInWire(st, 1, 1, 10001, digest, 0x7A760001);
  ASSERT_EQ(client.SendTo(kLoopback, loop.Port(), req.data(), req.size()), int(req.size()));
  ASSERT_EQ(Receive(client).size(), 452u);
  // Byte for byte the client's own request; only the port it comes from differs.
  for (int i = 0; i < 3; ++i) thief.SendTo(kLoopback, loop.Port(), req.data(), req.size());
  std::vector<uint8_t> junk(300, 0);
  for (int i = 0; i < 60; ++i) thief.SendTo(kLoopback, loop.Port(), junk.data(), junk.size());
  // The client's own repeat, once the thief's is refused, still gets its session.
  auto refusedSoFar = [&] {
    std::lock_guard<std::mutex> g(linesMutex);
    for (const std::string& l : lines)
      if (l.find("refused, a repeat of a sign-in already accepted") != std::string::npos) return true;
    return false;
  };
  // Waits until the loop has dealt with a repeat from the other socket. Otherwise the client's own
  // repeat could be handled too early to show that the refusal left its session alone.
  for (uint32_t start = plat::TickCount(); !refusedSoFar() && plat::TickCount() - start < 20000;) plat::SleepMs(2);
  ASSERT_EQ(client.SendTo(kLoopback, loop.Port(), req.data(), req.size()), int(req.size()));
  EXPECT_EQ(Receive(client).size(), 452u);
  stop = true;
  t.join();
  uint8_t buf[1500];
  // The loop is over by now and the socket does not block, so a negative length means that no
  // answer was ever sent to it.
  EXPECT_LT(thief.ReceiveFrom(buf, sizeof(buf)).length, 0);
  // The server is looked into directly only after the join, when no other thread works on it any
  // more.
  ASSERT_NE(server.SessionOf({1, 10001}), nullptr);
  EXPECT_EQ(server.SessionOf({1, 10001})->port, client.LocalPort());
  size_t refused = 0, dropped = 0;
  for (const std::string& l : lines) {
    refused += l.find("refused, a repeat of a sign-in already accepted") != std::string::npos;
    // rfind with position 0 matches only at the start of the line.
    dropped += l.rfind("dropped ", 0) == 0;
  }
  // Three repeats were sent, but the refusal is printed once.
  EXPECT_EQ(refused, 1u);
  // Far below the 60 junk datagrams sent: those told in full and at most one line more.
  EXPECT_LE(dropped, Server::kDropsToldInFull + 1);
}

TEST(ServiceLoop, TheProgramAnswersInAnotherProcess) {
  zvtest::TempInstall install;
  install.CopyFromBin({"zvservice", "libzvplatform.so"});
  std::string accounts = install.install() + "accounts.txt";
  ASSERT_TRUE(plat::WriteFile(accounts, kAccount));
  // The program reads its fixed passphrase from the settings of its folder.
  ASSERT_TRUE(plat::WriteFile(install.program() + "zvsettings.ini", "udp_fixed_passphrase=0x01020304\n"));
  std::string program = install.program() + "zvservice";
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);

  // Carries the child's standard output to the test, which learns the port from it.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(program.c_str(), program.c_str(), "--port", "0", "--run-ms", "60000", "--accounts", accounts.c_str(),
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves without running the exit handlers or flushing
    // the output buffers that the child has copied from the test.
    _exit(127);
  }
  // The parent must give up its writing end, or reading to the end of the output below would never
  // finish.
  close(out[1]);
  FILE* text = fdopen(out[0], "r");
  ASSERT_NE(text, nullptr);
  char line[256] = {};
  unsigned port = 0;
  // Waits for the program's first line; if it has another form, port stays 0 and the exchange is
  // left out.
  if (std::fgets(line, sizeof(line), text)) std::sscanf(line, "zvservice: listening on 127.0.0.1:%u", &port);
  EXPECT_NE(port, 0u) << line;
  // The passphrase written to the settings above, so the exchange works only if the program has
  // read them.
  if (port) SignInAndKeepAlive(uint16_t(port), 0x01020304);
  kill(pid, SIGTERM);
  std::string rest;
  while (std::fgets(line, sizeof(line), text)) rest += line;
  std::fclose(text);
  int status = 0;
  // Collects the child and its status. A program simply killed by SIGTERM would fail the next
  // check, which wants a normal exit with 0.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(rest.find("zvservice: 600101 sign-in 1:10001 from 127.0.0.1:"), std::string::npos) << rest;
  EXPECT_NE(rest.find("zvservice: 600401 keep-alive 1:10001: answered"), std::string::npos) << rest;
  EXPECT_NE(rest.find("zvservice: stopped"), std::string::npos) << rest;
}

}  // namespace
}  // namespace zv::svc
