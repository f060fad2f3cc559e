// Nothing silent, nothing lost: a chat that cannot be delivered is told
// once whatever road it took, a chat while offline is refused, a contact's
// public address outlives a restart of the service, chat rows that could
// not be saved stay and are told, a sign-out cancels a sign-in that has not
// gone out, and every refusal says why. Real zvhost and zvservice
// processes on loopback; the full disk and the read-only folder in a mount
// namespace of the host's own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/hosts.h"

namespace {

using zvtest::kAlice;
using zvtest::kBob;
using zvtest::kWaitMs;

// The line was printed already, or comes.
bool Told(zvtest::Child& c, const std::string& line) {
  return c.Output().find(line) != std::string::npos || !c.WaitFor(line, kWaitMs).empty();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// ---- Mounts of a process's own ------------------------------------------

// A 1 MB tmpfs on the folder.
bool TmpfsAt(const std::string& folder) {
  return ::mount("zvtest", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") == 0;
}

// In a forked child: a mount namespace of its own, nothing shared back.
bool PrivateMounts() {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs the step in a forked child; its result.
bool InChild(const std::function<bool()>& step) {
  pid_t pid = ::fork();
  if (pid == 0) _exit(step() ? 0 : 1);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Why this test cannot have mounts of its own here; empty when it can.
std::string NoPrivateMounts(const std::string& folder) {
  if (::geteuid() != 0) return "mounts of its own need root";
  if (!InChild([&] { return PrivateMounts() && TmpfsAt(folder); }))
    return std::string("no private mount namespace with a tmpfs here: ") + std::strerror(errno);
  return {};
}

// The step in the mount namespace of the process.
bool InMountsOf(pid_t pid, const std::function<bool()>& step) {
  std::string ns = "/proc/" + std::to_string(pid) + "/ns/mnt";
  return InChild([&] {
    int fd = ::open(ns.c_str(), O_RDONLY);
    return fd >= 0 && ::setns(fd, CLONE_NEWNS) == 0 && step();
  });
}

// The folder's tmpfs filled up to its last byte, and emptied again.
bool Fill(const std::string& folder) {
  int fd = ::open((folder + "filler").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) return false;
  static char block[65536];
  for (;;) {
    ssize_t n = ::write(fd, block, sizeof(block));
    if (n < 0) break;
  }
  bool full = errno == ENOSPC;
  // The last bytes of a partly written block.
  while (::write(fd, block, 1) == 1) {
  }
  ::close(fd);
  return full;
}
bool Unfill(const std::string& folder) { return ::unlink((folder + "filler").c_str()) == 0; }
// The chat folder read-only (a read-only bind of itself: its databases
// beside it stay open for writing), and writable again.
bool ReadOnly(const std::string& folder) {
  std::string chats = folder + "MsgBox";
  return ::mount(chats.c_str(), chats.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, chats.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
bool Writable(const std::string& folder) { return ::umount((folder + "MsgBox").c_str()) == 0; }

class NothingLostTest : public zvtest::HostsTest {
 protected:
  // Both signed in, each the other's contact on the road given.
  void TwoFriends(int mode, int relay) {
    StartService(false);
    StartHost(m_alice);
    StartHost(m_bob);
    SignIn(m_alice);
    SignIn(m_bob);
    Befriend(m_alice, m_bob, mode, relay);
    Befriend(m_bob, m_alice, mode, relay);
  }

  void StopService() {
    ASSERT_EQ(::kill(m_service.Pid(), SIGTERM), 0);
    EXPECT_EQ(m_service.Finish(kWaitMs), 0) << m_service.Output();
  }

  // Bob signed in; why this machine gives a process no mounts of its own
  // (empty when it does).
  std::string BobAndWhyNoMounts() {
    StartService(false);
    StartHost(m_bob);
    SignIn(m_bob);
    std::string probe = m_install.install() + "probe/";
    if (!plat::CreateFolder(probe)) return "no folder " + probe;
    return NoPrivateMounts(probe);
  }

  // Alice from an install of her own whose account folder is a tmpfs of
  // her own, signed in, Bob's friend through the server relay; her account
  // folder.
  std::string PrivateAlice(Host& alice, const std::string& install) {
    alice.program = MakeInstall(install, m_servicePort);
    const std::string account = alice.program + "../10001/";
    EXPECT_TRUE(plat::CreateFolder(account));
    alice.child.BeforeExec([account] { return PrivateMounts() && TmpfsAt(account); });
    alice.child.WithStderr();
    Launch(alice);
    SignIn(alice);
    Befriend(alice, m_bob, 4, 1);
    Befriend(m_bob, alice, 4, 1);
    return account;
  }

  Host m_alice{kAlice};
  Host m_bob{kBob};
};

// The same, in a process of its own: one suite would outlast its time.
class ChatsNotLostTest : public NothingLostTest {};

// A chat that cannot be delivered is told once after its resends on every
// road: direct to a port no one reads, through the server relay by link
// mode 4 and by the relay flag while the service is down, and at once when
// the server answers that the contact is not there. Offline, a chat is
// refused at once with the reason.
TEST_F(NothingLostTest, AChatThatCannotGoIsToldOnceOnEveryRoad) {
  m_alice.args = {"--time-scale", "5"};
  TwoFriends(4, 1);
  Run(m_alice, "contact 1:10003 9 4 1", "contact 1:10003");  // Carol is not signed in
  struct Road {
    const char* contact;
    int port;  // 0: bob's
    int mode, relay;
    bool serviceDown;
  } roads[] = {{"1:10002", zvtest::FreeUdpPort(), 1, 0, false},
               {"1:10003", 0, 4, 1, false},
               {"1:10002", 0, 4, 0, true},
               {"1:10002", 0, 1, 1, true}};
  int row = 0;
  for (const Road& r : roads) {
    std::string text = "road " + std::to_string(++row);
    SCOPED_TRACE(text);
    if (r.serviceDown && m_service.Pid() > 0) StopService();
    std::string port = std::to_string(r.port ? r.port : m_bob.port);
    Run(m_alice,
        std::string("contact ") + r.contact + " " + port + " " + std::to_string(r.mode) + " " + std::to_string(r.relay),
        std::string("contact ") + r.contact);
    Run(m_alice, std::string("chat ") + r.contact + " short " + text, "posted");
    EXPECT_FALSE(m_alice.child.WaitFor(std::string("2272 send failure to ") + r.contact + " (" +
                                           std::to_string(text.size()) + " bytes): " + text,
                                       kWaitMs)
                     .empty())
        << m_alice.child.Output();
  }
  // Each was told once, the later ones' resends giving a second time.
  for (int i = 1; i <= row; ++i)
    EXPECT_EQ(Count(m_alice.child.Output(), "bytes): road " + std::to_string(i) + "\n"), 1u) << i;
  EXPECT_EQ(m_bob.child.Output().find("zvhost: 2236 "), std::string::npos) << m_bob.child.Output();

  // The server's silence turns the account offline: refused at once.
  ASSERT_TRUE(Told(m_alice.child, "2277 account panel: 1:10001 offline")) << m_alice.child.Output();
  Run(m_alice, "chat 1:10002 short while offline", "cannot do \"chat\": 1:10001 is offline: ");
  Run(m_alice, "history 1:10002", "history of 1:10002: 3 rows");
  Quit(m_bob);
  m_alice.child.Send("quit");
  EXPECT_EQ(m_alice.child.Finish(kWaitMs), 0);
}

// Through the server relay the server's "passed on" ends the sender's
// wait, and the contact acknowledges the delivery to the server alone: a
// contact stopped a while shows the chat when it goes on, once, and the
// sender is told no failure.
TEST_F(ChatsNotLostTest, AChatTheServerPassedOnReachesAContactStoppedAWhile) {
  m_alice.args = {"--time-scale", "10"};
  TwoFriends(4, 1);
  Run(m_alice, "chat 1:10002 short taken", "posted");
  EXPECT_FALSE(m_bob.child.WaitFor("2236 chat from 1:10001 (5 bytes): taken", kWaitMs).empty()) << m_bob.child.Output();
  const std::string bobAcks = "630403 acknowledgement from 127.0.0.1:" + std::to_string(m_bob.port);
  EXPECT_FALSE(m_service.WaitFor(bobAcks, kWaitMs).empty()) << m_service.Output();

  ASSERT_EQ(::kill(m_bob.child.Pid(), SIGSTOP), 0);
  Run(m_alice, "chat 1:10002 short while stopped", "posted");
  EXPECT_FALSE(m_service.WaitFor("630702 server relay 1:10001 to 1:10002 (640301): passed on", kWaitMs).empty())
      << m_service.Output();
  ASSERT_EQ(::kill(m_bob.child.Pid(), SIGCONT), 0);
  Run(m_alice, "chat 1:10002 short behind", "posted");
  EXPECT_FALSE(m_bob.child.WaitFor("(6 bytes): behind", kWaitMs).empty()) << m_bob.child.Output();
  EXPECT_EQ(Count(m_bob.child.Output(), "(13 bytes): while stopped\n"), 1u) << m_bob.child.Output();
  Run(m_bob, "history 1:10001", "history of 1:10001: 3 rows");
  Quit(m_bob);
  EXPECT_EQ(m_service.Output().find("(640201): passed on"), std::string::npos) << m_service.Output();
  const std::string out = m_alice.child.Output();
  EXPECT_EQ(Count(out, "2272 "), 0u) << out;
  Quit(m_alice);
}

// After a restart of the service the hosts find each other again by the
// roads the server tells and the checks they make themselves; a contact's
// public address stays the one the server saw, and chats go both ways.
// zvhost binds its port where its help says.
TEST_F(NothingLostTest, AContactsPublicAddressOutlivesARestartOfTheService) {
  StartService();
  for (Host* h : {&m_alice, &m_bob}) {
    h->args = {"--time-scale", "10"};
    StartHost(*h);
    SignIn(*h);
  }
  ASSERT_FALSE(m_alice.child.WaitFor("2226 contact list: 1:10002 reachable", kWaitMs).empty()) << m_alice.child.Output();
  const std::string bobPublic = "public 127.0.0.1:" + std::to_string(m_bob.port) + ",";
  Until(m_alice, "link 1:10002", "link 1:10002", bobPublic);
  RestartService();
  // The new service knows no session of before: each host's next
  // keep-alive goes unanswered, and it signs in again.
  for (Host* h : {&m_alice, &m_bob}) {
    std::string id = h->account.id;
    ASSERT_FALSE(h->child.WaitFor("signing in again at the server as " + id, kWaitMs).empty())
        << h->child.Output();
    ASSERT_FALSE(h->child.WaitFor("signed in at the server as " + id, kWaitMs).empty()) << h->child.Output();
  }
  // Reached again, by whichever road, its public address as before.
  std::string line = Until(m_alice, "link 1:10002", "link 1:10002", "reached 1");
  EXPECT_NE(line.find(bobPublic), std::string::npos) << line;
  for (auto [from, to] : {std::pair{&m_alice, &m_bob}, std::pair{&m_bob, &m_alice}}) {
    std::string text = std::string("after the restart from ") + from->account.nickname;
    Run(*from, std::string("chat ") + to->account.id + " short " + text, "posted");
    EXPECT_FALSE(to->child.WaitFor(std::string("2236 chat from ") + from->account.id, kWaitMs).empty())
        << to->child.Output();
  }
  line = Until(m_alice, "link 1:10002", "link 1:10002", "reached 1");
  EXPECT_NE(line.find(bobPublic), std::string::npos) << line;
  for (Host* h : {&m_alice, &m_bob}) EXPECT_EQ(h->child.Output().find("zvhost: 2272 "), std::string::npos) << h->child.Output();

  // Bound on every address, as the help says.
  std::string udp;
  ASSERT_TRUE(plat::ReadFile("/proc/net/udp", udp));
  char bound[32];
  std::snprintf(bound, sizeof bound, " 00000000:%04X ", unsigned(m_alice.port));
  EXPECT_NE(udp.find(bound), std::string::npos) << udp;
  zvtest::Child help;
  help.WithStderr();
  ASSERT_TRUE(help.Start(zvtest::BinDir() + "zvhost", {"--help"}));
  EXPECT_FALSE(help.WaitFor("address of this machine (0.0.0.0)", kWaitMs).empty()) << help.Output();
  help.Finish(kWaitMs);
  Quit(m_alice);
  Quit(m_bob);
}

// Chat rows that cannot be saved (a full disk, a read-only folder) stay in
// memory and in the history until a save works; the user is told once when
// the saves fail and once when they work again, with the rows. A presence
// save that fails shows its box once and says why.
TEST_F(NothingLostTest, RowsThatCannotBeSavedStayAndAreTold) {
  if (std::string why = BobAndWhyNoMounts(); !why.empty()) GTEST_SKIP() << why;
  struct Fault {
    const char* name;
    bool (*on)(const std::string&);
    bool (*off)(const std::string&);
    bool presence;  // the presence documents cannot be saved either
  } faults[] = {{"full", Fill, Unfill, true}, {"readonly", ReadOnly, Writable, false}};
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    Host alice(kAlice);
    const std::string account = PrivateAlice(alice, std::string("alice-") + f.name);
    Run(alice, "presence open", "presence documents loaded");
    Run(alice, "chat 1:10002 short saved 1", "posted");
    Run(alice, "history 1:10002", "history of 1:10002: 1 rows");

    ASSERT_TRUE(InMountsOf(alice.child.Pid(), [&] { return f.on(account); }));
    Run(alice, "chat 1:10002 short unsaved 2", "posted");
    EXPECT_FALSE(alice.child.WaitFor("the chat row 2 of 1:10002 could not be saved", kWaitMs).empty())
        << alice.child.Output();
    Run(alice, "chat 1:10002 short unsaved 3", "posted");
    Run(alice, "history 1:10002", "history of 1:10002: 3 rows");
    EXPECT_FALSE(alice.child.WaitFor("history to 1:10002: unsaved 3", kWaitMs).empty()) << alice.child.Output();
    if (f.presence) {
      size_t boxes = Count(alice.child.Output(), "[错误]");
      Run(alice, "presence save", "cannot do \"presence\": ");
      EXPECT_EQ(Count(alice.child.Output(), "[错误]"), boxes + 1) << alice.child.Output();
    }

    const size_t writable = alice.child.Output().size();
    ASSERT_TRUE(InMountsOf(alice.child.Pid(), [&] { return f.off(account); }));
    Run(alice, "chat 1:10002 short saved 4", "posted");
    // The retry of rows 2 and 3 may come before row 4 is kept, and its line
    // before the chat's.
    const std::string savedAgain = "the chat history of 1:10002 is saved again: its rows 2 to ";
    EXPECT_TRUE(alice.child.Output().find(savedAgain, writable) != std::string::npos ||
                !alice.child.WaitFor(savedAgain, kWaitMs).empty())
        << alice.child.Output();
    Run(alice, "presence save", "presence saved: own yes, contacts yes");
    // Read back, the history is saved at once: the file holds all four rows.
    Run(alice, "history 1:10002", "history of 1:10002: 4 rows");
    std::string file;
    EXPECT_TRUE(plat::ReadFile("/proc/" + std::to_string(alice.child.Pid()) + "/root" + account +
                                   "MsgBox/10001-10002.chat.zv!",
                               file));
    EXPECT_EQ(Count(file, "<qelo:msgrow "), 4u) << file;
    const std::string out = alice.child.Output();
    EXPECT_EQ(Count(out, "could not be saved"), 1u) << out;
    EXPECT_EQ(out.find("was not kept"), std::string::npos) << out;
    for (int i = 1; i <= 4; ++i)
      EXPECT_FALSE(m_bob.child.WaitFor(" bytes): " + std::string(i % 3 == 1 ? "saved " : "unsaved ") +
                                           std::to_string(i),
                                       kWaitMs)
                       .empty())
          << i;
    alice.child.Send("quit");
    EXPECT_EQ(alice.child.Finish(kWaitMs), 0) << alice.child.Output();
  }
  Quit(m_bob);
}

// A contact's first chat rows while its chat file cannot even be made (a
// read-only folder) stay in memory and in the history as any unsaved rows,
// and the first save that works makes the file with them.
TEST_F(ChatsNotLostTest, RowsOfAChatFileThatCannotBeMadeYetStay) {
  if (std::string why = BobAndWhyNoMounts(); !why.empty()) GTEST_SKIP() << why;
  Host alice(kAlice);
  const std::string account = PrivateAlice(alice, "alice-new");
  const std::string file = "/proc/" + std::to_string(alice.child.Pid()) + "/root" + account + "MsgBox/10001-10002.chat.zv!";
  ASSERT_TRUE(InMountsOf(alice.child.Pid(), [&] { return ReadOnly(account); }));
  Run(alice, "chat 1:10002 short unsaved 1", "posted");
  EXPECT_FALSE(alice.child.WaitFor("the chat row 1 of 1:10002 could not be saved", kWaitMs).empty())
      << alice.child.Output();
  Run(alice, "chat 1:10002 short unsaved 2", "posted");
  Run(alice, "history 1:10002", "history of 1:10002: 2 rows");
  EXPECT_FALSE(alice.child.WaitFor("history to 1:10002: unsaved 2", kWaitMs).empty()) << alice.child.Output();
  EXPECT_FALSE(plat::FileExists(file));

  ASSERT_TRUE(InMountsOf(alice.child.Pid(), [&] { return Writable(account); }));
  Run(alice, "chat 1:10002 short saved 3", "posted");
  EXPECT_FALSE(alice.child.WaitFor("the chat history of 1:10002 is saved again: its rows 1 to ", kWaitMs).empty())
      << alice.child.Output();
  Run(alice, "history 1:10002", "history of 1:10002: 3 rows");
  std::string saved;
  EXPECT_TRUE(plat::ReadFile(file, saved));
  EXPECT_EQ(Count(saved, "<qelo:msgrow "), 3u) << saved;
  const std::string out = alice.child.Output();
  EXPECT_EQ(Count(out, "could not be saved"), 1u) << out;
  EXPECT_EQ(out.find("was not kept"), std::string::npos) << out;
  alice.child.Send("quit");
  EXPECT_EQ(alice.child.Finish(kWaitMs), 0) << alice.child.Output();
  Quit(m_bob);
}

// A sign-out right after a sign-in that has not gone out cancels it: only
// the next sign-in, with the right password, reaches the server. A session
// ended by a sign-in elsewhere refuses chats with that reason.
TEST_F(NothingLostTest, ASignOutCancelsASignInThatHasNotGoneOut) {
  StartService(false);
  StartHost(m_alice);
  ASSERT_TRUE(m_alice.child.Send(std::string("signin server ") + kAlice.password + "\nsignout"));
  EXPECT_FALSE(m_alice.child.WaitFor("the sign-in of 1:10001 that had not gone out is cancelled", kWaitMs).empty())
      << m_alice.child.Output();
  // Once the look-up has ended, still nothing goes.
  EXPECT_FALSE(m_alice.child.WaitFor("the look-up of the hello server ended: no sign-in waits for it", kWaitMs).empty())
      << m_alice.child.Output();
  EXPECT_EQ(m_alice.child.Output().find("sign-in of 1:10001 sent"), std::string::npos) << m_alice.child.Output();
  EXPECT_EQ(m_alice.child.Output().find("was not sent"), std::string::npos) << m_alice.child.Output();
  EXPECT_EQ(m_service.Output().find("600101 sign-in"), std::string::npos) << m_service.Output();
  SignIn(m_alice);
  // A sign-in that went out before would be read before this one.
  EXPECT_FALSE(m_service.WaitFor("600101 sign-in 1:10001", kWaitMs).empty()) << m_service.Output();
  EXPECT_EQ(Count(m_service.Output(), "600101 sign-in 1:10001"), 1u) << m_service.Output();
  EXPECT_EQ(m_alice.child.Output().find("refused"), std::string::npos) << m_alice.child.Output();

  // Signed in elsewhere, a chat is refused at once, and says so.
  Run(m_alice, "contact 1:10002 9 4 1", "contact 1:10002");
  Host second(kAlice);
  second.program = MakeInstall("alice-2", m_servicePort);
  Launch(second);
  SignIn(second);
  ASSERT_TRUE(Told(m_alice.child, "2277 account panel: 1:10001 offline")) << m_alice.child.Output();
  Run(m_alice, "chat 1:10002 short hello",
      "cannot do \"chat\": 1:10001 is offline: it signed in elsewhere; signin server PASSWORD takes it back");
  Quit(second);
  Quit(m_alice);
}

// Every command that refuses says why and what it takes; made-up nicknames
// fit their field; the programs name a bad option or file.
TEST_F(NothingLostTest, RefusalsSayWhyAndWhatTheCommandTakes) {
  StartService(false);
  StartHost(m_alice);
  SignIn(m_alice);
  const std::string portal = "2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c";
  const struct {
    std::string command, answer;
  } cases[] = {
      {"ptcast show", "no portals: ptres adds one"},
      {"contact 1:10005 65536 1 0", "cannot do \"contact\": 65536 is no port: contact CLASS:NUMBER PORT"},
      {"contact 1:10005 9 5 0", "cannot do \"contact\": 5 is no link mode"},
      {"contact 1:10005 9 1 2", "cannot do \"contact\": 2 is no server-relay flag"},
      {"contact 1:10005 9 1 0", "contact 1:10005 at 127.0.0.1:9"},
      {"contact 1:1234567890123 9 1 0", "contact 1:1234567890123 at 127.0.0.1:9"},
      {"contacts", "contacts (2): 1:10005 10005 1:1234567890123 (no nickname)"},
      {"relayslot 1:10005 3 1:10003 9 1", "cannot do \"relayslot\": 3 is no relay slot: relayslot CLASS:NUMBER SLOT"},
      {"relayslot 1:10005 0 1:10003 9", "cannot do \"relayslot\": it takes relayslot"},
      {"link 10005", "cannot do \"link\": 10005 is no account: it takes link CLASS:NUMBER"},
      {"history", "cannot do \"history\": no account given: it takes history CLASS:NUMBER"},
      {"prsnitems own", "cannot do \"prsnitems\": it shows a contact's stored items"},
      {"minipage 99 1 t", "cannot do \"minipage\": 99 is no page: minipage PAGE (0 to 5)"},
      {"presence", "cannot do \"presence\": it takes presence open|save|show"},
      {"ptres a b c", "cannot do \"ptres\": it takes ptres TYPE (0 to 4) DIGEST"},
      {"ptres 7 " + portal + " p o http://x/", "cannot do \"ptres\": 7 is no portal type"},
      {"ptcast add 2 " + portal + " id1 text", "cannot do \"ptcast\": the portal " + portal + " is not followed"},
      {"ptcast", "cannot do \"ptcast\": it takes ptcast open|save|show"},
      {"ptres 1 " + portal + " p o http://x/", "portal " + portal},
      {"ptcast show", "no casts in the 1 portal(s)"},
      {"chat 1:10005 huge hi", "cannot do \"chat\": huge is no chat size: chat CLASS:NUMBER [short|middle|long]"},
      // Size words in any letter case; the text is what follows them.
      {"chat 1:10005 Short hi", "chat to 1:10005 (short, 2 bytes) posted"},
      {"chat 1:10005 LONG hi", "chat to 1:10005 (long, 2 bytes) posted"},
      {"chat 1:10005 Huge hi", "cannot do \"chat\": Huge is no chat size"},
      {"chat 10005 hi", "cannot do \"chat\": 10005 is no account"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Run(m_alice, c.command, c.answer);
  }
  // A cut is told before the chat goes.
  Run(m_alice, "chat 1:10005 short " + std::string(39, 'a') + "中", "posted");
  const std::string out = m_alice.child.Output();
  EXPECT_LT(out.find("the text was cut to 39 of its 41 bytes"), out.find("chat to 1:10005 (short, 39 bytes) posted"));
  EXPECT_EQ(out.find("commands:"), std::string::npos) << out;
  EXPECT_EQ(out.find("huge hi"), std::string::npos) << out;
  Quit(m_alice);

  zvtest::Child parse;
  parse.WithStderr();
  ASSERT_TRUE(parse.Start(zvtest::BinDir() + "zvhost", {"--parse", "portal", "k", "/nonexistent"}));
  EXPECT_FALSE(parse.WaitFor("cannot map /nonexistent: No such file or directory", kWaitMs).empty()) << parse.Output();
  parse.Finish(kWaitMs);
  for (const auto& [args, answer] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--bogus"}, "zvservice: --bogus: no such option"},
           {{"--port", "x"}, "zvservice: --port x: a port from 0 to 65535"},
           {{"--accounts"}, "zvservice: --accounts takes a value"}}) {
    zvtest::Child service;
    service.WithStderr();
    ASSERT_TRUE(service.Start(m_install.install() + "service/zvservice", args));
    EXPECT_FALSE(service.WaitFor(answer, kWaitMs).empty()) << service.Output();
    EXPECT_EQ(service.Finish(kWaitMs), 2);
  }
}

}  // namespace
