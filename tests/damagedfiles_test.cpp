// A damaged file of a signed-in account never locks its user out: real
// zvhost and zvservice processes, one account's files damaged one way a
// case on a fresh copy of the account, then the sign-in. The account opens
// with the file's backup (or its template), the damaged file kept beside,
// the user told once which file; the other contacts and rows stay.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"

#include "tests/support/asuser.h"
#include "tests/support/hosts.h"

namespace {

using zvtest::kAlice;
using zvtest::kBob;
using zvtest::kCarol;
using zvtest::kWaitMs;

constexpr int kSignInMs = 30000;

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string Bytes(const std::string& path) {
  std::string b;
  plat::ReadFile(path, b);
  return b;
}

// Replaces the first occurrence; false when it is not there.
bool ReplaceIn(const std::string& path, const std::string& from, const std::string& to) {
  std::string b = Bytes(path);
  size_t at = b.find(from);
  if (at == std::string::npos) return false;
  b.replace(at, from.size(), to);
  return plat::WriteFile(path, b);
}

bool ReplaceAll(const std::string& path, const std::string& from, const std::string& to) {
  std::string b = Bytes(path);
  if (b.find(from) == std::string::npos) return false;
  for (size_t at = b.find(from); at != std::string::npos; at = b.find(from, at + to.size())) b.replace(at, from.size(), to);
  return plat::WriteFile(path, b);
}

// The words of a line, sorted.
std::vector<std::string> Sorted(const std::string& line) {
  std::vector<std::string> words;
  for (size_t at = 0; at < line.size();) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  std::sort(words.begin(), words.end());
  return words;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class DamagedFilesTest : public zvtest::HostsTest {
 protected:
  // Alice signed in with Bob and Carol as contacts and a chat with Bob;
  // her account folder and system history copied aside as they were, each
  // document with a backup as a save leaves it.
  void MakeAccount() {
    StartService(false);
    StartHost(m_alice);
    StartHost(m_bob);
    SignIn(m_alice);
    SignIn(m_bob);
    Befriend(m_alice, m_bob, 4, 1);
    Befriend(m_bob, m_alice, 4, 1);
    zvtest::HostsTest::Host carol(kCarol);
    carol.port = 40999;  // never started: a contact of the list only
    Befriend(m_alice, carol, 4, 1);
    // 31 contacts: a cut at 4096 or 8192 bytes falls among them.
    for (int n = 10004; n <= 10032; ++n) {
      const std::string id = "1:" + std::to_string(n);
      Run(m_alice, "contact " + id + " 40999 4 1", "contact " + id);
    }
    // Each contact's note and the own one in the presence documents.
    ASSERT_TRUE(m_alice.child.Send("note own my own note"));
    for (int n = 10002; n <= 10032; ++n)
      ASSERT_TRUE(m_alice.child.Send("note 1:" + std::to_string(n) + " note of " + std::to_string(n)));
    Run(m_alice, "presence save", "presence saved: own yes, contacts yes");
    Run(m_alice, "chat 1:10002 short kept row", "chat to 1:10002");
    ASSERT_FALSE(m_bob.child.WaitFor("2236 chat from 1:10001", kWaitMs).empty()) << m_bob.child.Output();
    // Rows enough for a cut at 4096 bytes to fall among them.
    for (int n = 2; n <= 40; ++n)
      Run(m_alice, "chat 1:10002 row " + std::to_string(n) + " of a history kept long", "chat to 1:10002");
    m_contacts = Until(m_alice, "contacts", "contacts (", "1:10032");
    ASSERT_NE(m_contacts.find("1:10002"), std::string::npos) << m_contacts;
    ASSERT_TRUE(m_alice.child.Send("history 1:10002"));
    m_history = m_alice.child.WaitFor("history of 1:10002:", kWaitMs);
    ASSERT_NE(m_history.find(": 40 rows"), std::string::npos) << m_alice.child.Output();
    Run(m_alice, "signout", "signed out");
    Quit(m_alice);
    Quit(m_bob);

    m_installFolder = plat::ParentFolder(m_alice.program);
    m_account = m_installFolder + "10001/";
    m_golden = m_install.install() + "golden/";
    ASSERT_TRUE(Shell("mkdir -p " + Quoted(m_golden) + " && cp -a " + Quoted(m_account) + " " + Quoted(m_golden) +
                      " && cp -a " + Quoted(m_installFolder + "SysHistory.cfg.zv!") + " " +
                      Quoted(m_installFolder + "zvprotect.key") + " " + Quoted(m_golden)));
    for (const char* doc : {"10001/Account.lnk.zv!", "10001/LinkList.prsn.zv!", "10001/Account.prsn.zv!",
                            "10001/Account.flw.zv!", "10001/MicroBlog.ptcast.zv!", "10001/MsgBox/10001-10002.chat.zv!",
                            "SysHistory.cfg.zv!"}) {
      ASSERT_TRUE(plat::FileExists(m_golden + doc)) << doc;
      plat::DeleteFile(m_golden + doc + std::string(".bak"));
      ASSERT_TRUE(plat::CopyFile(m_golden + doc, m_golden + doc + std::string(".bak"))) << doc;
    }
    plat::DeleteFile(m_golden + "10001/MsgBox/10001-10002.chat.zv!.bak2");
    plat::DeleteFile(m_golden + "10001/Account.lnk.zv!.bak2");
  }

  // The account as it was, everything left by the case before gone.
  void Restore() {
    ASSERT_TRUE(Shell("chmod -R u+rwX " + Quoted(m_account) + " ; rm -rf " + Quoted(m_account) + " && cp -a " +
                      Quoted(m_golden + "10001") + " " + Quoted(m_installFolder) + " && cp -a " +
                      Quoted(m_golden + "SysHistory.cfg.zv!") + " " + Quoted(m_golden + "SysHistory.cfg.zv!.bak") + " " +
                      Quoted(m_installFolder) + " && rm -rf " + Quoted(m_installFolder) + "SysHistory.cfg.zv!.damaged* " +
                      Quoted(m_installFolder) + "zvprotect.key* && cp -a " + Quoted(m_golden + "zvprotect.key") + " " +
                      Quoted(m_installFolder)));
  }

  // The file (or folder) at path given the mode for the user who runs the
  // host (tests/support/asuser.h).
  static void CloseToTheUser(Host& h, const std::string& installFolder, const std::string& path, mode_t mode = 0) {
    zvtest::CloseToTheUser(h.child, h.program, installFolder, path, mode);
  }
  static void BackToRoot(const std::string& installFolder) { zvtest::BackToRoot(installFolder); }

  std::string m_contacts;  // "contacts (N): ..." of the account as made
  std::string m_history;   // "history of 1:10002: N rows"
  std::string m_installFolder, m_account, m_golden;
  Host m_alice{kAlice};
  Host m_bob{kBob};
};

TEST_F(DamagedFilesTest, EveryDamagedFileGivesWayToItsBackupOrTemplateAndTheSignInEnds) {
  ASSERT_NO_FATAL_FAILURE(MakeAccount());
  using Damage = std::function<bool(const std::string& path)>;
  const Damage cut = [](const std::string& p) { return plat::WriteFile(p, Bytes(p).substr(0, Bytes(p).size() / 2)); };
  const Damage oneByte = [](const std::string& p) { return plat::WriteFile(p, Bytes(p).substr(0, 1)); };
  const Damage emptied = [](const std::string& p) { return plat::WriteFile(p, ""); };
  const Damage flipped = [](const std::string& p) {
    std::string b = Bytes(p);
    size_t root = b.find('<', 1);  // the root element's '<' becomes '='
    if (root == std::string::npos) return false;
    b[root] ^= 1;
    return plat::WriteFile(p, b);
  };
  const Damage folder = [](const std::string& p) { return plat::DeleteFile(p) && plat::CreateFolder(p); };
  const Damage deleted = [](const std::string& p) { return plat::DeleteFile(p); };
  const Damage noContent = [](const std::string& p) { return ReplaceAll(p, "qelo:seg_content", "qelo:seg_contenx"); };
  const Damage noChat = [](const std::string& p) { return ReplaceAll(p, "qelo:chat", "qelo:chax"); };
  const Damage zeroedHead = [](const std::string& p) {
    std::string b = Bytes(p);
    if (b.size() < 100) return false;
    std::fill(b.begin(), b.begin() + 100, '\0');
    return plat::WriteFile(p, b);
  };
  auto number = [](const std::string& from, const std::string& to) {
    return Damage([from, to](const std::string& p) { return ReplaceIn(p, from, to); });
  };
  const Damage unreadable = [](const std::string& p) { return ::chmod(p.c_str(), 0) == 0; };
  const Damage keyFlipped = [](const std::string& p) {
    std::string b = Bytes(p);
    if (b.empty()) return false;
    b[b.size() / 2] ^= 1;
    return plat::WriteFile(p, b);
  };
  const Damage cutNoBackup = [cut](const std::string& p) { return plat::DeleteFile(p + ".bak") && cut(p); };
  auto cutAt = [](size_t n) {
    return Damage([n](const std::string& p) { return Bytes(p).size() > n && plat::WriteFile(p, Bytes(p).substr(0, n)); });
  };
  // What a crash with delayed allocation leaves: the file's length, its
  // second half zeros.
  const Damage tailZeroed = [](const std::string& p) {
    std::string b = Bytes(p);
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2), b.end(), '\0');
    return plat::WriteFile(p, b);
  };
  // Another document in the file's place.
  auto replacedBy = [this](const char* other) {
    return Damage([this, other](const std::string& p) { return plat::WriteFile(p, Bytes(m_installFolder + other)); });
  };

  // told: what the box says was done ("" no box: the file reads whole).
  struct Case {
    const char* name;
    const char* file;  // under the install folder
    Damage damage;
    const char* cause;  // as the box names it
    const char* told;
    bool keptAside;      // "<file>.damaged" holds what stood there
    bool sameContacts;   // the contacts and rows as made
    bool asNobody = false;
    const char* load = nullptr;  // a command that loads the file, and its answer
    const char* loaded = nullptr;
  };
  const char* kBak = "已从备份 (.bak)恢复";
  const char* kTemplate = "已从模板";
  const char* kBroken = "数据已损坏(不是完整的文档)";
  const char* kFolder = "在其位置上的是一个文件夹";
  const char* kValue = "有无法读取的值";
  const char* kFreshKey = "已生成新的密钥";
  // The rows read whole kept, the backup's rows they lack taken.
  const char* kMerged = "已从文件读出完好的";
  const std::vector<Case> cases = {
      {"link list cut", "10001/Account.lnk.zv!", cut, kBroken, kMerged, true, true},
      {"link list cut at 4096", "10001/Account.lnk.zv!", cutAt(4096), kBroken, kMerged, true, true},
      {"link list cut at 8192", "10001/Account.lnk.zv!", cutAt(8192), kBroken, kMerged, true, true},
      {"link list tail zeroed", "10001/Account.lnk.zv!", tailZeroed, kBroken, kMerged, true, true},
      {"link list photo number no number", "10001/Account.lnk.zv!", number("photoid=\"", "photoid=\"x"), kValue,
       kMerged, true, true},
      {"link list group number no number", "10001/Account.lnk.zv!", number("no=\"0\"", "no=\"zero\""), kValue,
       kMerged, true, true},
      {"link list cut to one byte", "10001/Account.lnk.zv!", oneByte, kBroken, kBak, true, true},
      {"link list emptied", "10001/Account.lnk.zv!", emptied, "文件是空的", kBak, true, true},
      {"link list bit flipped", "10001/Account.lnk.zv!", flipped, kBroken, kBak, true, true},
      {"link list without its content", "10001/Account.lnk.zv!", noContent, "数据已损坏(缺少必要的内容)", kBak, true, true},
      {"link list a folder", "10001/Account.lnk.zv!", folder, kFolder, kBak, true, true},
      {"link list deleted", "10001/Account.lnk.zv!", deleted, "文件不存在", kBak, false, true},
      {"link list zvid with text after", "10001/Account.lnk.zv!", number("zvid=\"10003\"", "zvid=\"10003abc\""), "", "",
       false, true},
      {"link list srvcls -1", "10001/Account.lnk.zv!", number("srvcls=\"1\" zvid=\"10003\"", "srvcls=\"-1\" zvid=\"10003\""),
       kValue, kMerged, true, true},
      {"link list zvid past 64 bits", "10001/Account.lnk.zv!",
       number("zvid=\"10003\"", "zvid=\"99999999999999999999\""), kValue, kMerged, true, true},
      {"link list unreadable", "10001/Account.lnk.zv!", unreadable, "无法读取", kBak, true, true, true},
      {"link list cut, no backup", "10001/Account.lnk.zv!", cutNoBackup, kBroken, "没有可用的备份", true, false},
      {"contacts' presence cut", "10001/LinkList.prsn.zv!", cut, kBroken, kMerged, true, true},
      {"contacts' presence tail zeroed", "10001/LinkList.prsn.zv!", tailZeroed, kBroken, kMerged, true, true},
      {"contacts' presence zvid with text after", "10001/LinkList.prsn.zv!",
       number("zvid=\"10003\"", "zvid=\"10003abc\""), "", "", false, true},
      {"contacts' presence rank -1", "10001/LinkList.prsn.zv!", number("rank_online=\"", "rank_online=\"-1"), kValue,
       kMerged, true, true},
      {"contacts' presence deleted", "10001/LinkList.prsn.zv!", deleted, "文件不存在", kBak, false, true},
      {"contacts' presence holding the own one", "10001/LinkList.prsn.zv!", replacedBy("10001/Account.prsn.zv!"),
       "是另一种文档(自己的呈现服务 Account.prsn.zv!)", kBak, true, true},
      {"own presence holding the contacts' one", "10001/Account.prsn.zv!", replacedBy("10001/LinkList.prsn.zv!"),
       "是另一种文档(朋友的呈现服务 LinkList.prsn.zv!)", kBak, true, true},
      {"own presence rank -1", "10001/Account.prsn.zv!", number("rank_online=\"", "rank_online=\"-1"), kValue, kMerged,
       true, true},
      {"own presence deleted", "10001/Account.prsn.zv!", deleted, "文件不存在", kBak, false, true},
      {"contacts' presence a folder", "10001/LinkList.prsn.zv!", folder, kFolder, kBak, true, true},
      {"own presence emptied", "10001/Account.prsn.zv!", emptied, "文件是空的", kBak, true, true},
      {"follow list bit flipped", "10001/Account.flw.zv!", flipped, kBroken, kBak, true, true},
      {"microblog cast a folder", "10001/MicroBlog.ptcast.zv!", folder, kFolder, kBak, true, true, false, "ptcast open",
       "portal casts opened: 2 yes"},
      {"account database header zeroed", "10001/AccountEnv.db", zeroedHead, "文件头无效", kTemplate, true, true},
      {"portal database emptied", "10001/PortalCast.db", emptied, "文件是空的", kTemplate, true, true},
      {"chat history cut", "10001/MsgBox/10001-10002.chat.zv!", cut, kBroken, kMerged, true, true},
      {"chat history tail zeroed", "10001/MsgBox/10001-10002.chat.zv!", tailZeroed, kBroken, kMerged, true, true},
      {"chat history cut at 4096", "10001/MsgBox/10001-10002.chat.zv!", cutAt(4096), kBroken, kMerged, true, true},
      {"chat history sender with text after", "10001/MsgBox/10001-10002.chat.zv!",
       number("sender=\"10001\"", "sender=\"10001abc\""), "", "", false, true},
      {"follow list holding a chat history", "10001/Account.flw.zv!", replacedBy("10001/MsgBox/10001-10002.chat.zv!"),
       "是另一种文档(聊天记录)", kBak, true, true},
      // Bob's list in Alice's folder: Alice among the contacts.
      {"link list of another account", "10001/Account.lnk.zv!", number("zvid=\"10002\"", "zvid=\"10001\""),
       "是另一个帐户的朋友表", kBak, true, true},
      {"follow list group number no number", "10001/Account.flw.zv!", number("no=\"", "no=\"x"), kValue, kBak, true,
       true},
      {"chat history without its rows' element", "10001/MsgBox/10001-10002.chat.zv!", noChat,
       "数据已损坏(缺少必要的内容)", kBak, true, true},
      {"system history cut", "SysHistory.cfg.zv!", cut, kBroken, kBak, true, true},
      // The key of the remembered values: a fresh one for a key that can
      // never open them again, the values kept in their files.
      {"protection key cut", "zvprotect.key", cut, "密钥文件已损坏(长度不对)", kFreshKey, true, true},
      {"protection key emptied", "zvprotect.key", emptied, "密钥文件已损坏(文件是空的)", kFreshKey, true, true},
      {"protection key of zeros", "zvprotect.key", [](const std::string& p) { return plat::WriteFile(p, std::string(32, '\0')); },
       "密钥文件已损坏(内容全是同一个字节)", kFreshKey, true, true},
      {"protection key a folder", "zvprotect.key", folder, "在其位置上的不是文件", kFreshKey, true, true},
      {"protection key bit flipped", "zvprotect.key", keyFlipped, "无法用本机的密钥打开", "重新输入", false, true},
      {"protection key unreadable", "zvprotect.key", unreadable, "密钥文件无法读取", "仍留在各自的文件中", false, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Restore());
    const std::string path = m_installFolder + c.file;
    const std::string before = Bytes(path);
    ASSERT_TRUE(c.damage(path)) << path;
    const std::string damaged = plat::FolderExists(path) ? std::string() : Bytes(path);

    Host alice(kAlice);
    alice.program = m_alice.program;
    alice.child.WithStderr();
    if (c.asNobody) {
      ASSERT_NO_FATAL_FAILURE(CloseToTheUser(alice, m_installFolder, path));
    }
    ASSERT_NO_FATAL_FAILURE(Launch(alice));
    ASSERT_TRUE(alice.child.Send(std::string("signin server ") + kAlice.password));
    ASSERT_FALSE(alice.child.WaitFor("signed in at the server as 1:10001", kSignInMs).empty()) << alice.child.Output();
    EXPECT_EQ(alice.child.Output().find("got no answer"), std::string::npos) << alice.child.Output();

    // Signed out and in again: the rest as it was.
    Run(alice, "signout", "signed out");
    Run(alice, std::string("signin server ") + kAlice.password, "signed in at the server as 1:10001");
    if (c.sameContacts) {
      // Every contact, in any order: a contact taken from the backup comes last.
      EXPECT_EQ(Sorted(Until(alice, "contacts", "contacts (", "1:10003")), Sorted(m_contacts));
      ASSERT_TRUE(alice.child.Send("history 1:10002"));
      EXPECT_EQ(alice.child.WaitFor("history of 1:10002:", kWaitMs), m_history) << alice.child.Output();
    }
    if (c.load) Run(alice, c.load, c.loaded);

    // Told once, naming the file and what was done.
    const std::string& out = alice.child.Output();
    EXPECT_EQ(Count(out, path + "\n"), *c.told ? 1u : 0u) << out;
    if (*c.told) {
      EXPECT_NE(out.find(std::string(c.cause)), std::string::npos) << out;
      EXPECT_NE(out.find(c.told), std::string::npos) << out;
    }
    if (c.told == kMerged) {
      // Every row as made is in the file the store saves.
      const char* row = std::string(c.file).ends_with(".lnk.zv!")    ? "<qelo:sn_linkman"
                        : std::string(c.file).ends_with(".chat.zv!") ? "<qelo:msgrow"
                                                                     : "<qelo:prsn_note";
      EXPECT_EQ(Count(Bytes(path), row), Count(before, row)) << row;
      // What came from the backup, and where the rest is.
      EXPECT_NE(out.find("从备份 (.bak，"), std::string::npos) << out;
      EXPECT_NE(out.find("取回文件中缺少的"), std::string::npos) << out;
      EXPECT_NE(out.find("保留在 " + path + ".damaged"), std::string::npos) << out;
    }
    if (c.keptAside && damaged.empty()) {
      EXPECT_TRUE(plat::PathExists(path + ".damaged"));
    } else if (c.keptAside) {
      EXPECT_EQ(Bytes(path + ".damaged"), damaged);
    } else {
      EXPECT_FALSE(plat::PathExists(path + ".damaged"));
    }
    // The backup taken as it was (the system history is saved at each sign-in).
    if (c.told == kBak && std::string(c.file) != "SysHistory.cfg.zv!") {
      EXPECT_EQ(Bytes(path), before);
    }
    alice.child.Send("quit");
    EXPECT_EQ(alice.child.Finish(kWaitMs), 0) << alice.child.Output();
    if (c.asNobody) {
      ASSERT_NO_FATAL_FAILURE(BackToRoot(m_installFolder));
    }
  }
}

}  // namespace

namespace {

// With neither the database nor its template to be had, the sign-in the
// server took still ends: refused here with the file named, and not sent
// again by itself.
TEST_F(DamagedFilesTest, AnAccountThatCannotBeOpenedIsRefusedHereNamingTheFile) {
  ASSERT_NO_FATAL_FAILURE(MakeAccount());
  const std::string db = m_account + "AccountEnv.db", tpl = m_installFolder + "Template/AccountEnv.db";
  const std::string kept = m_install.install() + "AccountEnv.db.template";
  ASSERT_TRUE(plat::RenameFile(tpl, kept));
  ASSERT_TRUE(plat::WriteFile(db, ""));
  Host alice(kAlice);
  alice.program = m_alice.program;
  alice.child.WithStderr();
  ASSERT_NO_FATAL_FAILURE(Launch(alice));
  ASSERT_TRUE(alice.child.Send(std::string("signin server ") + kAlice.password));
  EXPECT_FALSE(alice.child.WaitFor("could not open the account on this machine", kSignInMs).empty())
      << alice.child.Output();
  const std::string& out = alice.child.Output();
  EXPECT_EQ(Count(out, db + "\n"), 1u) << out;
  EXPECT_NE(out.find("模板丢失"), std::string::npos) << out;
  EXPECT_EQ(out.find("got no answer"), std::string::npos) << out;
  EXPECT_EQ(out.find("signed in at the server as"), std::string::npos) << out;
  EXPECT_TRUE(plat::FileExists(db + ".damaged"));

  // The template back, the next sign-in opens the account.
  ASSERT_TRUE(plat::RenameFile(kept, tpl));
  Run(alice, std::string("signin server ") + kAlice.password, "signed in at the server as 1:10001");
  EXPECT_EQ(Until(alice, "contacts", "contacts (", "1:10003"), m_contacts);
  alice.child.Send("quit");
  EXPECT_EQ(alice.child.Finish(kWaitMs), 0) << alice.child.Output();
}

}  // namespace

namespace {

// A save into a folder the user may not write says so, naming the file,
// and the sign-in goes on.
TEST_F(DamagedFilesTest, ASaveIntoAFolderTheUserMayNotWriteNamesTheFileAndTheCause) {
  StartService(false);
  StartHost(m_alice);
  SignIn(m_alice);
  Run(m_alice, "signout", "signed out");
  Quit(m_alice);
  const std::string installFolder = plat::ParentFolder(m_alice.program);
  const std::string history = installFolder + "SysHistory.cfg.zv!";
  const std::string before = Bytes(history);
  ASSERT_FALSE(before.empty());

  Host alice(kAlice);
  alice.program = m_alice.program;
  alice.child.WithStderr();
  ASSERT_NO_FATAL_FAILURE(CloseToTheUser(alice, installFolder, installFolder, 0555));
  ASSERT_NO_FATAL_FAILURE(Launch(alice));
  ASSERT_TRUE(alice.child.Send(std::string("signin server ") + kAlice.password));
  EXPECT_FALSE(alice.child.WaitFor("signed in at the server as 1:10001", kSignInMs).empty()) << alice.child.Output();
  const std::string told = "文件错误(没有写入权限), 无法存盘。\n" + history + "\n修改仍在内存中，原来的文件没有改变。";
  EXPECT_TRUE(alice.child.Output().find(told) != std::string::npos || !alice.child.WaitFor(history, kWaitMs).empty())
      << alice.child.Output();
  EXPECT_NE(alice.child.Output().find(told), std::string::npos) << alice.child.Output();
  EXPECT_EQ(Bytes(history), before);
  alice.child.Send("quit");
  EXPECT_EQ(alice.child.Finish(kWaitMs), 0) << alice.child.Output();
  ASSERT_EQ(::chmod(installFolder.c_str(), 0755), 0);
  ASSERT_NO_FATAL_FAILURE(BackToRoot(installFolder));
}

}  // namespace
