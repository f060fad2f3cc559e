// An account's files are its user's alone: with real zvhost and zvservice
// processes, a signed-in account with a contact, a chat and a remembered
// password, then another local user (uid 65534) trying to read every file
// and folder of it, in an install every user may enter as installs are.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

#include "tests/support/hosts.h"

namespace {

using zvtest::kAlice;
using zvtest::kBob;
using zvtest::kWaitMs;

constexpr uid_t kOtherUser = 65534;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class AccountFilesTest : public zvtest::HostsTest {
 protected:
  Host m_alice{kAlice};
  Host m_bob{kBob};
};

TEST_F(AccountFilesTest, AnotherLocalUserReadsNothingOfTheAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a process as another local user";
  StartService(false);
  m_alice.program = MakeInstall(kAlice.nickname, m_servicePort);
  const std::string install = plat::ParentFolder(m_alice.program), account = install + "10001/";
  // The install as a package leaves it: every user may enter it and read
  // its program files. The account folder as an older build left it, open
  // to everyone.
  for (const std::string& open : {m_install.install(), install, m_alice.program})
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0) << open;
  // The test's own folders above it let others through; nothing else of
  // their modes changes (the sticky bit of /tmp stays).
  for (std::string up = plat::ParentFolder(m_install.install()); up.size() > 1; up = plat::ParentFolder(up))
    ASSERT_EQ(::chmod(up.c_str(), (ModeOf(up) & 07777) | S_IXOTH), 0) << up;
  ASSERT_EQ(::mkdir(account.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(account.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((account + "MsgBox").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((account + "MsgBox").c_str(), 0777), 0);
  const std::string log = m_alice.program + "vevevidav.log";
  ASSERT_TRUE(plat::WriteFile(log, "[2026-01-01 00:00:00] a line of an older build\n"));
  ASSERT_EQ(::chmod(log.c_str(), 0644), 0);

  StartHost(m_alice);
  StartHost(m_bob);
  SignIn(m_alice, true);
  SignIn(m_bob);
  Befriend(m_alice, m_bob, 4, 1);
  Befriend(m_bob, m_alice, 4, 1);
  Run(m_alice, "chat 1:10002 short a row only alice and bob may read", "chat to 1:10002");
  ASSERT_FALSE(m_bob.child.WaitFor("2236 chat from 1:10001", kWaitMs).empty()) << m_bob.child.Output();
  Run(m_alice, "signout", "signed out");
  Quit(m_alice);
  // A second start and sign-in: the folders were closed once, and told
  // once. The sign-in history as an older build left it, open to everyone.
  const std::string history = install + "SysHistory.cfg.zv!";
  for (const std::string& f : {history, history + ".bak"})
    ASSERT_TRUE(!plat::FileExists(f) || ::chmod(f.c_str(), 0644) == 0) << f;
  Host again{kAlice};
  again.program = m_alice.program;
  Launch(again);
  SignIn(again);
  Run(again, "signout", "signed out");
  Quit(again);
  Quit(m_bob);

  // What the program wrote: the account's tree, and beside it the sign-in
  // history, the key and the log.
  std::vector<std::string> files, folders{account};
  for (const auto& e : std::filesystem::recursive_directory_iterator(account)) {
    (e.is_directory() ? folders : files).push_back(e.path().string());
  }
  for (const std::string& beside : {history, history + ".bak", install + "zvprotect.key", log}) {
    ASSERT_TRUE(plat::FileExists(beside)) << beside;
    files.push_back(beside);
  }
  for (const char* made : {"AccountEnv.db", "Account.lnk.zv!", "LinkList.prsn.zv!", "MsgBox/10001-10002.chat.zv!"}) {
    EXPECT_NE(std::find(files.begin(), files.end(), account + made), files.end()) << made << " was not made";
  }
  for (const std::string& f : files) EXPECT_EQ(ModeOf(f) & 077, 0u) << f << " mode " << std::oct << (ModeOf(f) & 07777);
  for (const std::string& f : folders)
    EXPECT_EQ(ModeOf(f) & 077, 0u) << f << " mode " << std::oct << (ModeOf(f) & 07777);

  // The other user reads each file and lists each folder it can; a program
  // file of the install shows it gets that far.
  const std::string programFile = m_alice.program + "libcorehub.so";
  files.push_back(programFile);
  const std::string script =
      "n=$1; shift; i=0; for f; do i=$((i + 1)); if [ $i -le $n ]; then ls -- \"$f\" >/dev/null && echo \"listed $f\"; "
      "else cat -- \"$f\" >/dev/null && echo \"read $f\"; fi; done; echo \"tried $#\"";
  std::vector<std::string> args{"-c", script, "sh", std::to_string(folders.size())};
  args.insert(args.end(), folders.begin(), folders.end());
  args.insert(args.end(), files.begin(), files.end());
  zvtest::Child other;
  other.WithStderr();
  other.BeforeExec([] {
    return ::setgroups(0, nullptr) == 0 && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0;
  });
  ASSERT_TRUE(other.Start("/bin/sh", args));
  const std::string tried = "tried " + std::to_string(folders.size() + files.size());
  ASSERT_FALSE(other.WaitFor(tried, kWaitMs).empty()) << "the other user's reads did not end\n" << other.Output();
  EXPECT_EQ(other.Finish(kWaitMs), 0);
  EXPECT_NE(other.Output().find("read " + programFile), std::string::npos) << other.Output();
  EXPECT_EQ(Count(other.Output(), "read "), 1u) << other.Output();
  EXPECT_EQ(other.Output().find("listed "), std::string::npos) << other.Output();
  // The program files stay open to every user of the install.
  EXPECT_EQ(ModeOf(m_alice.program) & 0777, 0755u);

  std::string lines;
  ASSERT_TRUE(plat::ReadFile(log, lines));
  for (const std::string& f : {account.substr(0, account.size() - 1), account + "MsgBox"})
    EXPECT_EQ(Count(lines, f + " was open to other users"), 1u) << f << "\n" << lines;
}

}  // namespace
