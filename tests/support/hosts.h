// For tests that run the service stand-in and host stand-ins of the build:
// the service on a free loopback port with three test accounts, each host
// in an install folder of its own, driven by command lines on its standard
// input. Every wait polls with a generous deadline.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/kernel/kobj.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

namespace zvtest {

constexpr int kWaitMs = 60000;

// Test accounts of the service stand-in: test passwords, and the server
// digests the service keeps for them (MD5 of the first 16 bytes).
struct Account {
  const char* id;
  const char* nickname;
  const char* password;
  const char* digest;
};
constexpr Account kAlice{"1:10001", "alice", "alice-demo", "03d2d06a4ff0ab51221461335e86d94b"};
constexpr Account kBob{"1:10002", "bob", "bob-demo", "1ba65cde9157f501ece2eb6db52f8d11"};
constexpr Account kCarol{"1:10003", "carol", "carol-demo", "55492c5a048a394817d997ca7ebbbba1"};

// The three chat sizes, with texts that fill them differently; GBK text
// among them.
struct Message {
  const char* size;
  std::string text;
};
inline std::vector<Message> Messages(const std::string& from) {
  std::string middle = "middle from " + from + ": 你好，这是一条中等长度的消息。";
  while (middle.size() < 200) middle += " m";
  std::string longText = "long from " + from + ":";
  for (int i = 0; longText.size() < 1000; ++i) longText += " line " + std::to_string(i) + " 长消息";
  longText.resize(1000);
  return {{"short", "hi from " + from}, {"middle", middle}, {"long", longText}};
}

// Bytes as pairs of hexadecimal digits, as the companion slot commands take
// a payload.
inline std::string HexOf(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    unsigned char b = static_cast<const unsigned char*>(data)[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// ZV_KOBJ_NS set to the name while it lives, for the processes started
// then (an empty name leaves it as it was); Remove() deletes the folder of
// that namespace.
class KobjNamespace {
 public:
  explicit KobjNamespace(const std::string& name) : m_set(!name.empty()) {
    if (!m_set) return;
    const char* old = std::getenv("ZV_KOBJ_NS");
    m_old = old ? old : "";
    ::setenv("ZV_KOBJ_NS", name.c_str(), 1);
  }
  ~KobjNamespace() {
    if (m_set) ::setenv("ZV_KOBJ_NS", m_old.c_str(), 1);
  }
  KobjNamespace(const KobjNamespace&) = delete;
  KobjNamespace& operator=(const KobjNamespace&) = delete;
  void Remove() {
    if (m_set) plat::RemoveKobjFolder();
  }

 private:
  bool m_set;
  std::string m_old;
};

class HostsTest : public ::testing::Test {
 protected:
  struct Host {
    explicit Host(const Account& a) : account(a) {}
    Account account;
    std::string program;
    int port = 0;
    int askPort = 0;                // the UDP port to ask for; 0: a free one
    std::vector<std::string> args;  // more options for zvhost
    std::string kobjNs;             // its own kernel-object namespace when set
    Child child;
  };

  // An install folder of its own with the core, the agent and the database
  // template; settings naming the hello server when there is one.
  std::string MakeInstall(const std::string& name, int serverPort) {
    std::string install = m_install.install() + name + "/";
    std::string program = install + "program/";
    EXPECT_TRUE(plat::CreateFolder(install));
    EXPECT_TRUE(plat::CreateFolder(program));
    CopyTemplatesTo(install + "Template/");
    for (const char* lib : {"libcorehub.so", "libpageparse.so", "libsqlagent.so", "libzvplatform.so"})
      EXPECT_TRUE(CopyForTest(BinDir() + lib, program + lib)) << lib;
    LinkFontsTo(program);
    if (serverPort) {
      EXPECT_TRUE(plat::WriteFile(program + "zvsettings.ini", "hello_server_host0=127.0.0.1\nhello_server_port=" +
                                                                  std::to_string(serverPort) + "\n"));
    }
    return program;
  }

  // The service's contacts: Alice lists Bob, Bob and Carol list Alice.
  // Without address lists the hosts know each other only as the test
  // tells them, and keep the roads it gives. With an HTTP files folder the
  // HTTP side runs too, serving it, on m_httpPort.
  void StartService(bool addressLists = true, const std::string& httpFiles = "") {
    std::string folder = m_install.install() + "service/";
    ASSERT_TRUE(plat::CreateFolder(folder));
    for (const char* f : {"zvservice", "libzvplatform.so"})
      ASSERT_TRUE(CopyForTest(BinDir() + f, folder + f)) << f;
    ASSERT_EQ(::chmod((folder + "zvservice").c_str(), 0755), 0);
    std::string accounts = folder + "accounts.txt";
    std::string text;
    for (const Account& a : {kAlice, kBob, kCarol}) {
      std::string number = std::string(a.id).substr(2);
      std::string other = std::string(a.id) == kAlice.id ? "10002" : "10001";
      text += "1, " + number + ", " + a.digest + ", " + a.nickname + ", " + other + "\n";
    }
    ASSERT_TRUE(plat::WriteFile(accounts, text));
    m_serviceArgs = {"--accounts", accounts};
    if (!addressLists) m_serviceArgs.push_back("--no-address-lists");
    if (!httpFiles.empty()) m_serviceArgs.insert(m_serviceArgs.end(), {"--http-port", "0", "--http-files", httpFiles});
    RunService(folder + "zvservice", 0);
  }

  // Ends the service (its sessions are gone with it) and starts it again
  // on the same port.
  void RestartService() {
    StopService();
    ResumeService();
  }

  // The service ended, its port free; ResumeService() starts it again there.
  void StopService() {
    ASSERT_GT(m_service.Pid(), 0);
    ASSERT_EQ(::kill(m_service.Pid(), SIGTERM), 0);
    EXPECT_EQ(m_service.Finish(kWaitMs), 0) << m_service.Output();
  }
  void ResumeService() { RunService(m_install.install() + "service/zvservice", m_servicePort); }

  void RunService(const std::string& program, int port) {
    std::vector<std::string> args{"--port", std::to_string(port)};
    args.insert(args.end(), m_serviceArgs.begin(), m_serviceArgs.end());
    ASSERT_TRUE(m_service.Start(program, args));
    if (std::find(args.begin(), args.end(), "--http-port") != args.end()) {
      std::string http = m_service.WaitFor("http on", kWaitMs);
      unsigned httpPort = 0;
      ASSERT_EQ(std::sscanf(http.c_str(), "zvservice: http on 127.0.0.1:%u", &httpPort), 1) << http;
      m_httpPort = int(httpPort);
    }
    std::string line = m_service.WaitFor("listening on", kWaitMs);
    unsigned got = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "zvservice: listening on 127.0.0.1:%u", &got), 1) << line;
    m_servicePort = int(got);
  }

  // Started in its install (made the first time), the account set.
  void StartHost(Host& h) {
    if (h.program.empty()) h.program = MakeInstall(h.account.nickname, m_servicePort);
    Launch(h);
  }

  // Starts the host on its program folder, as the account of its own.
  static void Launch(Host& h) {
    int wanted = h.askPort ? h.askPort : FreeUdpPort();
    ASSERT_GT(wanted, 1024);
    std::vector<std::string> args{"--program-folder", h.program, "--udp-port", std::to_string(wanted), "--commands",
                                  "--quiet"};
    args.insert(args.end(), h.args.begin(), h.args.end());
    {
      KobjNamespace ns(h.kobjNs);
      // The program folder's own zvhost where the install has one, as a
      // watchdog accepts only that one as its host.
      const std::string own = h.program + "zvhost";
      ASSERT_TRUE(h.child.Start(plat::FileExists(own) ? own : BinDir() + "zvhost", args));
    }
    // The core moves on when the port was taken meanwhile: it says which.
    std::string line = h.child.WaitFor("core threads running, UDP port ", kWaitMs);
    ASSERT_FALSE(line.empty()) << h.child.Output();
    ASSERT_EQ(std::sscanf(line.c_str(), "zvhost: core threads running, UDP port %d", &h.port), 1) << line;
    ASSERT_FALSE(h.child.WaitFor("ready for commands", kWaitMs).empty()) << h.child.Output();
    ASSERT_TRUE(h.child.Send(std::string("account ") + h.account.id + " " + h.account.nickname));
  }

  // Signed in at the service through the local linker: the splash and the
  // account panel are told.
  // "remember" keeps the password's check for a sign-in on this machine.
  static void SignIn(Host& h, bool remember = false) {
    ASSERT_TRUE(h.child.Send(std::string("signin server ") + h.account.password + (remember ? " remember" : "")));
    // The splash and the panel are told in either order.
    auto told = [&h](const std::string& line) {
      return h.child.Output().find(line) != std::string::npos || !h.child.WaitFor(line, kWaitMs).empty();
    };
    ASSERT_TRUE(told("signed in at the server")) << h.child.Output();
    EXPECT_TRUE(told(std::string("2224 sign-in splash: ") + h.account.id + " result 0, success 1"));
    EXPECT_TRUE(told(std::string("2224 account panel: ") + h.account.id + " signed in")) << h.child.Output();
    EXPECT_EQ(h.child.Output().find(h.account.password), std::string::npos);
  }

  // The command's answer.
  static void Run(Host& h, const std::string& command, const std::string& answer) {
    ASSERT_TRUE(h.child.Send(command));
    ASSERT_FALSE(h.child.WaitFor(answer, kWaitMs).empty()) << command << "\n" << h.child.Output();
  }

  // Asks a read-out (its line starts with the answer) until it contains
  // the text; the last one read.
  static std::string Until(Host& h, const std::string& command, const std::string& answer, const std::string& text) {
    std::string line;
    for (int waited = 0; waited < kWaitMs; waited += 200) {
      if (!h.child.Send(command)) break;
      line = h.child.WaitFor("zvhost: " + answer, kWaitMs);
      if (line.find(text) != std::string::npos) return line;
      plat::SleepMs(200);
    }
    ADD_FAILURE() << command << ": no \"" << text << "\" in time; last: " << line << "\n" << h.child.Output();
    return line;
  }

  // Sends the three sizes from one host and waits for them at the other.
  static void Exchange(Host& from, Host& to) {
    std::vector<std::string> want, got;
    for (const Message& m : Messages(from.account.nickname)) {
      ASSERT_TRUE(from.child.Send(std::string("chat ") + to.account.id + " " + m.size + " " + m.text));
      want.push_back(std::string("zvhost: 2236 chat from ") + from.account.id + " (" + std::to_string(m.text.size()) +
                     " bytes): " + m.text);
    }
    for (size_t i = 0; i < want.size(); ++i) {
      std::string line = to.child.WaitFor("2236 chat from", kWaitMs);
      ASSERT_FALSE(line.empty()) << "message " << i << " did not arrive\n" << to.child.Output();
      got.push_back(line);
    }
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }

  // One short chat from one host shown at the other within waitMs.
  static void ChatArrives(Host& from, Host& to, const std::string& text, int waitMs = kWaitMs) {
    std::string id = to.account.id;
    Run(from, "chat " + id + " short " + text, "chat to " + id);
    std::string shown = std::string("2236 chat from ") + from.account.id + " (" + std::to_string(text.size()) +
                        " bytes): " + text;
    EXPECT_FALSE(to.child.WaitFor(shown, waitMs).empty()) << to.child.Output();
  }

  // The other is h's contact on 127.0.0.1 at its port.
  static void Befriend(Host& h, const Host& other, int linkMode, int serverRelay) {
    ASSERT_TRUE(h.child.Send(std::string("contact ") + other.account.id + " " + std::to_string(other.port) + " " +
                             std::to_string(linkMode) + " " + std::to_string(serverRelay)));
    ASSERT_FALSE(h.child.WaitFor(std::string("contact ") + other.account.id, kWaitMs).empty()) << h.child.Output();
  }

  // Alice and Bob reach each other only through Carol, their relay peer
  // (link mode 2, one relay slot each, their own addresses unusable).
  static void RelayThrough(Host& alice, Host& bob, Host& carol) {
    const std::string relay = " 0 1:10003 " + std::to_string(carol.port);
    Run(alice, "contact 1:10002 9 2 0", "contact 1:10002");
    Run(alice, "relayslot 1:10002" + relay + " 21", "relay slot 0 of 1:10002");
    Run(bob, "contact 1:10001 9 2 0", "contact 1:10001");
    Run(bob, "relayslot 1:10001" + relay + " 12", "relay slot 0 of 1:10001");
    Run(carol, "relayfor 1:10001 " + std::to_string(alice.port) + " 31", "relaying for 1:10001");
    Run(carol, "relayfor 1:10002 " + std::to_string(bob.port) + " 32", "relaying for 1:10002");
  }

  // Ends the host; nothing went wrong inside its core.
  static void Quit(Host& h) {
    h.child.Send("quit");
    EXPECT_EQ(h.child.Finish(kWaitMs), 0) << h.child.Output();
    std::string log;
    plat::ReadFile(h.program + "vevevidav.log", log);
    EXPECT_EQ(log.find("error"), std::string::npos) << log;
    EXPECT_EQ(log.find("not built yet"), std::string::npos) << log;
  }

  TempInstall m_install;
  Child m_service;
  std::vector<std::string> m_serviceArgs;  // beside its port
  int m_servicePort = 0;
  int m_httpPort = 0;
};

}  // namespace zvtest
