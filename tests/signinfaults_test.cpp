// A sign-in that cannot go on says why, names the file or setting, and
// leaves nothing half in: real zvhost and zvservice processes, one fault a
// case (a settings file that cannot lead to the server, an account that
// cannot be opened here), the sign-in ending within 30 s with its reason,
// never in "no answer" again and again.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/asuser.h"
#include "tests/support/hosts.h"
#include "tests/support/processwaits.h"

namespace {

using zvtest::kAlice;
using zvtest::kCarol;
using zvtest::kWaitMs;

constexpr int kSignInMs = 30000;

std::string Bytes(const std::string& path) {
  std::string b;
  plat::ReadFile(path, b);
  return b;
}

class SignInFaultsTest : public zvtest::HostsTest {
 protected:
  // Quits the host; its exit is clean.
  static void End(Host& h) {
    h.child.Send("quit");
    EXPECT_EQ(h.child.Finish(kWaitMs), 0) << h.child.Output();
  }
};

// A settings file that cannot lead a sign-in to the server is told at
// start, naming the file once with the cause and the key; the sign-in ends
// with that reason (at once where the file says it, or when the server it
// names is not there), never "no answer" again and again.
TEST_F(SignInFaultsTest, ASettingsFileThatCannotLeadToTheServerIsToldAndEndsTheSignIn) {
  StartService(false);
  // A port no server listens on: bound here and never read.
  const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  socklen_t len = sizeof(a);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string silentPort = std::to_string(ntohs(a.sin_port));

  using Damage = std::function<std::string(const std::string&)>;
  const Damage half = [](const std::string& b) { return b.substr(0, b.size() / 2); };
  const Damage emptied = [](const std::string&) { return std::string(); };
  const Damage flipped = [](const std::string& b) {
    std::string d = b;
    d[d.find("127.") + 3] ^= 1;  // "127/0.0.1"
    return d;
  };
  const Damage repeated = [silentPort](const std::string& b) { return b + "hello_server_port=" + silentPort + "\n"; };
  auto port = [](const std::string& value) {
    return Damage([value](const std::string& b) { return b.substr(0, b.find("port=") + 5) + value + "\n"; });
  };
  struct Case {
    const char* name;
    Damage damage;
    std::vector<const char*> box;  // what the box at start says beside the file
    const char* ends;              // the line that ends the sign-in
    bool asNobody = false;
  };
  const char* kCannotGo = "at the server cannot go: ";
  const std::vector<Case> cases = {
      {"cut in its second line", [](const std::string& b) { return b.substr(0, b.find("_port")); },
       {"不是 key=value 的形式", "缺少登录服务器所需的键: hello_server_port"}, "lacks hello_server_port"},
      {"cut in half", half, {"缺少登录服务器所需的键: hello_server_port"}, "lacks hello_server_port"},
      {"emptied", emptied, {"缺少登录服务器所需的键: hello_server_host0, hello_server_port"},
       "lacks hello_server_host0, hello_server_port"},
      {"a port with text after it", port("12abc"), {"无效的值: hello_server_port"},
       "hello_server_port is no port from 1 to 65535"},
      {"a port out of range", port("70000"), {"无效的值: hello_server_port"},
       "hello_server_port is no port from 1 to 65535"},
      {"a byte of the host flipped", flipped, {"hello_server_host0 的主机名无法解析为地址"},
       "hello_server_host0 of zvsettings.ini names a host that does not resolve"},
      {"a key given twice", repeated, {"键 hello_server_port 在第 2 行和第 3 行重复"},
       "was not answered by the server the settings name"},
      {"unreadable", [](const std::string& b) { return b; }, {"无法读取"}, "zvsettings.ini could not be read", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host alice(kAlice);
    alice.program = MakeInstall(std::string(kAlice.nickname) + std::to_string(++n), m_servicePort);
    const std::string ini = alice.program + "zvsettings.ini";
    ASSERT_TRUE(plat::WriteFile(ini, c.damage(Bytes(ini))));
    alice.child.WithStderr();
    const std::string installFolder = plat::ParentFolder(alice.program);
    if (c.asNobody) {
      ASSERT_NO_FATAL_FAILURE(zvtest::CloseToTheUser(alice.child, alice.program, installFolder, ini));
    }
    ASSERT_NO_FATAL_FAILURE(Launch(alice));
    // Told before any sign-in: the box comes while the host starts (the
    // host name's look-up a moment later).
    for (const char* part : c.box)
      EXPECT_TRUE(alice.child.Output().find(part) != std::string::npos || !alice.child.WaitFor(part, kSignInMs).empty())
          << part << "\n"
          << alice.child.Output();
    ASSERT_TRUE(alice.child.Send(std::string("signin server ") + kAlice.password));
    EXPECT_FALSE(alice.child.WaitFor(c.ends, kSignInMs).empty()) << alice.child.Output();
    const std::string out = alice.child.Output();
    EXPECT_EQ(zvtest::CountIn(out, ini + "\n"), 1) << "told once: " << out;
    EXPECT_EQ(out.find("got no answer"), std::string::npos) << out;
    EXPECT_EQ(out.find("; signing in again at the server"), std::string::npos) << out;
    if (std::string(c.ends).find("lacks") == 0 || std::string(c.ends).find(" is no ") != std::string::npos) {
      EXPECT_NE(out.find(kCannotGo), std::string::npos) << out;
    }
    End(alice);
    if (c.asNobody) {
      ASSERT_NO_FATAL_FAILURE(zvtest::BackToRoot(installFolder));
    }
  }
  ::close(silent);
}

// A fixed passphrase unlike the service's: the sign-in cannot open there,
// and the service says which setting to compare.
TEST_F(SignInFaultsTest, AFixedPassphraseUnlikeTheServicesIsNamedByTheService) {
  StartService(false);
  Host alice(kAlice);
  alice.program = MakeInstall(kAlice.nickname, m_servicePort);
  const std::string ini = alice.program + "zvsettings.ini";
  ASSERT_TRUE(plat::WriteFile(ini, Bytes(ini) + "udp_fixed_passphrase=0x12345678\n"));
  ASSERT_NO_FATAL_FAILURE(Launch(alice));
  ASSERT_TRUE(alice.child.Send(std::string("signin server ") + kAlice.password));
  EXPECT_FALSE(m_service.WaitFor("wire code 600101: sub-header does not decrypt under udp_fixed_passphrase", kSignInMs)
                   .empty())
      << m_service.Output();
  EXPECT_EQ(alice.child.Output().find("signed in at the server"), std::string::npos) << alice.child.Output();
  End(alice);
}

// The account of a sign-in cannot be opened on this machine: the box names
// the file or folder and why, what stood there stays, and the sign-in ends
// with that reason. Where the server had taken it, it is signed out there
// at once, so that no contact sees the account online.
TEST_F(SignInFaultsTest, AnAccountThatCannotBeOpenedHereIsToldAndEnds) {
  StartService(false);
  Host made(kAlice);
  StartHost(made);
  SignIn(made);
  Run(made, "signout", "signed out");
  ASSERT_FALSE(m_service.WaitFor("1:10001: signed out", kWaitMs).empty()) << m_service.Output();
  End(made);
  const std::string installFolder = plat::ParentFolder(made.program);
  const std::string account = installFolder + "10001/";
  const std::string golden = m_install.install() + "golden-10001";
  ASSERT_TRUE(zvtest::Shell("cp -a " + zvtest::Quoted(account) + " " + zvtest::Quoted(golden)));

  struct Case {
    const char* name;
    const zvtest::Account& who;
    std::string path;  // the file or folder the box names
    std::function<bool()> damage;
    std::string closed;  // made closed to the user, with mode
    mode_t mode;
    std::vector<std::string> box;  // beside the path
    bool atServer;                 // the server took the sign-in (and so sees it end)
  };
  const std::string db = account + "AccountEnv.db";
  const std::vector<Case> cases = {
      {"the account database unreadable", kAlice, db, [] { return true; }, db, 0,
       {"数据库文件无法读取(没有读取权限，文件的权限为 0000)", "文件没有改动"}, true},
      {"the account folder closed", kAlice, account + "CustomFace", [] { return true; }, account, 0,
       {"无法创建帐户CustomFace文件夹", "没有权限(其上级文件夹 " + account.substr(0, account.size() - 1)}, false},
      {"a file in place of the chat folder", kAlice, account + "MsgBox",
       [account] { return zvtest::Shell("rm -rf " + zvtest::Quoted(account + "MsgBox")) &&
                          plat::WriteFile(account + "MsgBox", "x"); },
       "", 0, {"无法创建帐户MsgBox文件夹", "在其位置上的是一个文件"}, false},
      {"a document that cannot be made in a read-only account folder", kAlice, account + "Account.flw.zv!",
       [account] { return zvtest::Shell("rm -f " + zvtest::Quoted(account) + "Account.flw.zv!*"); }, account, 0555,
       {"无法从模板创建帐户文件(", "没有写入权限"}, false},
      {"a read-only install", kCarol, installFolder + "10003", [] { return true; }, installFolder, 0555,
       {"无法创建帐户工作文件夹", "没有权限(其上级文件夹 " + installFolder.substr(0, installFolder.size() - 1)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(zvtest::Shell("chmod -R u+rwX " + zvtest::Quoted(account) + "; rm -rf " + zvtest::Quoted(account) +
                              " && cp -a " + zvtest::Quoted(golden) + " " + zvtest::Quoted(account)));
    ASSERT_TRUE(c.damage());
    const std::string before = plat::FileExists(c.path) ? Bytes(c.path) : std::string();
    Host h(c.who);
    h.program = made.program;
    h.child.WithStderr();
    if (!c.closed.empty()) {
      ASSERT_NO_FATAL_FAILURE(zvtest::CloseToTheUser(h.child, h.program, installFolder, c.closed, c.mode));
    }
    ASSERT_NO_FATAL_FAILURE(Launch(h));
    const std::string id = c.who.id;
    ASSERT_TRUE(h.child.Send(std::string("signin server ") + c.who.password));
    EXPECT_FALSE(h.child.WaitFor("the sign-in of " + id + " could not open the account on this machine", kSignInMs)
                     .empty())
        << h.child.Output();
    if (c.atServer) {
      // The service sees the sign-out, not keep-alives of a session nobody uses.
      EXPECT_FALSE(m_service.WaitFor(id + ": signed out", kSignInMs).empty()) << m_service.Output();
    }
    const std::string out = h.child.Output();
    EXPECT_EQ(zvtest::CountIn(out, c.path + "\n"), 1) << out;
    for (const std::string& part : c.box) EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
    for (const char* never : {"got no answer", "signed in at the server as", "the log says why", "要复制的源文件不存在"})
      EXPECT_EQ(out.find(never), std::string::npos) << never << "\n" << out;
    End(h);
    ASSERT_NO_FATAL_FAILURE(zvtest::BackToRoot(installFolder));
    if (!c.closed.empty()) {
      ASSERT_EQ(::chmod(c.closed.c_str(), 0755), 0);
    }
    // What stood there is as it was: nothing moved aside or made anew.
    EXPECT_FALSE(plat::PathExists(c.path + ".damaged"));
    if (!before.empty()) {
      EXPECT_EQ(Bytes(c.path), before);
    }
  }
}

// After a sign-in the server took but this machine could not open, the
// host keeps nothing of it: a later sign-in that gets no answer starts its
// retries from the first pause again.
TEST_F(SignInFaultsTest, ASignInThatCouldNotOpenItsAccountIsForgotten) {
  StartService(false);
  Host alice(kAlice);
  StartHost(alice);
  SignIn(alice);
  Run(alice, "signout", "signed out");
  End(alice);
  const std::string account = plat::ParentFolder(alice.program) + "10001/";
  const std::string tpl = plat::ParentFolder(alice.program) + "Template/AccountEnv.db";
  ASSERT_TRUE(plat::RenameFile(tpl, tpl + ".away"));
  ASSERT_TRUE(plat::WriteFile(account + "AccountEnv.db", ""));

  // Unanswered first, then taken by the service and not opened here.
  ASSERT_NO_FATAL_FAILURE(StopService());
  ASSERT_NO_FATAL_FAILURE(Launch(alice));
  ASSERT_TRUE(alice.child.Send(std::string("signin server ") + kAlice.password));
  const std::string first = "got no answer within 10 s; signing in again at the server in 5 s";
  ASSERT_FALSE(alice.child.WaitFor(first, kSignInMs).empty()) << alice.child.Output();
  ASSERT_NO_FATAL_FAILURE(ResumeService());
  EXPECT_FALSE(alice.child.WaitFor("could not open the account on this machine", kSignInMs).empty())
      << alice.child.Output();
  EXPECT_FALSE(m_service.WaitFor("1:10001: signed out", kSignInMs).empty()) << m_service.Output();

  // Asked again with the service away: the first pause, not the next one.
  ASSERT_NO_FATAL_FAILURE(StopService());
  ASSERT_TRUE(alice.child.Send(std::string("signin server ") + kAlice.password));
  EXPECT_FALSE(alice.child.WaitFor("got no answer within 10 s; signing in again at the server in", kSignInMs).empty())
      << alice.child.Output();
  EXPECT_EQ(zvtest::CountIn(alice.child.Output(), first), 2) << alice.child.Output();
  End(alice);
  ASSERT_TRUE(plat::RenameFile(tpl + ".away", tpl));
}

}  // namespace
