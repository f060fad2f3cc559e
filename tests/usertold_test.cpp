// What a user of the host stand-in sees when something goes wrong: a
// refused sign-in keeps the session it came into, a chat that cannot reach
// its contact is told, texts are cut on whole characters, a history that
// cannot be kept says so. Real zvhost and zvservice processes on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"

#include "tests/support/hosts.h"
#include "tests/support/processwaits.h"

namespace {

using zvtest::kAlice;
using zvtest::kBob;
using zvtest::kWaitMs;

int LoopbackSocket() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

uint16_t PortOf(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

// The road between a host and the service, as someone on it sees it: every
// datagram passed on both ways, the host's first sign-in (wire code 600101
// at head 44) kept.
class SignInTap {
 public:
  explicit SignInTap(int servicePort) : m_front(LoopbackSocket()), m_back(LoopbackSocket()) {
    m_service.sin_family = AF_INET;
    m_service.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_service.sin_port = htons(uint16_t(servicePort));
    m_thread = std::thread([this] { Pass(); });
  }
  ~SignInTap() {
    m_stop = true;
    m_thread.join();
    ::close(m_front);
    ::close(m_back);
  }
  bool Open() const { return m_front >= 0 && m_back >= 0; }
  int Port() const { return PortOf(m_front); }
  std::vector<uint8_t> SignIn() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_signIn;
  }

 private:
  void Pass() {
    sockaddr_in host{};
    bool known = false;
    uint8_t buf[2048];
    while (!m_stop) {
      pollfd p[2] = {{m_front, POLLIN, 0}, {m_back, POLLIN, 0}};
      if (::poll(p, 2, 20) <= 0) continue;  // the stop flag is looked at in between
      if (p[0].revents & POLLIN) {
        socklen_t n = sizeof host;
        ssize_t got = ::recvfrom(m_front, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&host), &n);
        if (got <= 0) continue;
        known = true;
        uint32_t code = 0;
        if (got >= 48) std::memcpy(&code, buf + 44, 4);
        {
          std::lock_guard<std::mutex> g(m_mutex);
          if (code == 600101 && m_signIn.empty()) m_signIn.assign(buf, buf + got);
        }
        ::sendto(m_back, buf, size_t(got), 0, reinterpret_cast<const sockaddr*>(&m_service), sizeof m_service);
      }
      if (p[1].revents & POLLIN) {
        ssize_t got = ::recv(m_back, buf, sizeof buf, 0);
        if (got > 0 && known)
          ::sendto(m_front, buf, size_t(got), 0, reinterpret_cast<const sockaddr*>(&host), sizeof host);
      }
    }
  }

  int m_front, m_back;
  sockaddr_in m_service{};
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<uint8_t> m_signIn;
  std::thread m_thread;
};

class UserToldTest : public zvtest::HostsTest {
 protected:
  // Both signed in, each other's contact through the server relay.
  void TwoFriends(bool aliceRemembered = false) {
    StartService(false);
    StartHost(m_alice);
    StartHost(m_bob);
    SignIn(m_alice, aliceRemembered);
    SignIn(m_bob);
    Befriend(m_alice, m_bob, 4, 1);
    Befriend(m_bob, m_alice, 4, 1);
  }

  // A short chat sent by one reaches the other.
  Host m_alice{kAlice};
  Host m_bob{kBob};
};

TEST_F(UserToldTest, ARefusedLocalSignInKeepsTheSessionAtTheServer) {
  TwoFriends(true);
  Run(m_alice, "signin local wrong-password", "the sign-in of 1:10001 on this machine was refused: wrong password");
  Run(m_alice, "contacts", "contacts (1): 1:10002");
  ChatArrives(m_alice, m_bob, "still here");
  EXPECT_EQ(m_alice.child.Output().find("zvhost: 2229 "), std::string::npos) << m_alice.child.Output();
  EXPECT_EQ(m_service.Output().find("600502"), std::string::npos) << m_service.Output();

  // The right password signs the server session out first.
  Run(m_alice, std::string("signin local ") + kAlice.password, "signed in as 1:10001 without the server");
  EXPECT_NE(m_alice.child.Output().find("2229 account panel: 1:10001 signed out"), std::string::npos)
      << m_alice.child.Output();
  EXPECT_FALSE(m_service.WaitFor("600502 account sign-out 1:10001", kWaitMs).empty()) << m_service.Output();
  Quit(m_alice);
  Quit(m_bob);
}

// Signed in at the server, a sign-in there with a wrong password is
// refused and the session goes on: contacts, chats, no 2229, no sign-out at
// the server; the user is told why. The right password then replaces the
// session: signed out (2229) only once the server took the new one.
TEST_F(UserToldTest, ARefusedServerSignInKeepsTheSessionItCameInto) {
  TwoFriends();
  Run(m_alice, "signin server wrong-password",
      "the sign-in of 1:10001 was refused by the server (result 1); 1:10001 stays signed in at the server");
  EXPECT_FALSE(m_service.WaitFor("600101 sign-in 1:10001", kWaitMs).empty()) << m_service.Output();
  Run(m_alice, "contacts", "contacts (1): 1:10002");
  ChatArrives(m_alice, m_bob, "still here");
  ChatArrives(m_bob, m_alice, "back");
  EXPECT_EQ(m_alice.child.Output().find("zvhost: 2229 "), std::string::npos) << m_alice.child.Output();
  EXPECT_EQ(m_alice.child.Output().find("zvhost: 2277 "), std::string::npos) << m_alice.child.Output();
  EXPECT_EQ(m_service.Output().find("600502"), std::string::npos) << m_service.Output();

  m_alice.child.Send(std::string("signin server ") + kAlice.password);
  EXPECT_FALSE(m_alice.child.WaitFor("2229 account panel: 1:10001 signed out", kWaitMs).empty())
      << m_alice.child.Output();
  EXPECT_FALSE(m_alice.child.WaitFor("2224 account panel: 1:10001 signed in", kWaitMs).empty())
      << m_alice.child.Output();
  EXPECT_EQ(m_alice.child.Output().find("signed in elsewhere"), std::string::npos) << m_alice.child.Output();
  Befriend(m_alice, m_bob, 4, 1);
  ChatArrives(m_alice, m_bob, "again");
  Quit(m_alice);
  Quit(m_bob);
}

// A sign-in captured on its way to the server, one byte of its clear head
// changed and sent again from elsewhere, is refused: the session it copies
// goes on, chats both ways, and its user is not told "signed in elsewhere".
TEST_F(UserToldTest, ACapturedSignInWithAChangedHeadEndsNoSession) {
  StartService(false);
  SignInTap tap(m_servicePort);
  ASSERT_TRUE(tap.Open());
  m_alice.program = MakeInstall(m_alice.account.nickname, tap.Port());
  StartHost(m_alice);
  StartHost(m_bob);
  SignIn(m_alice);
  SignIn(m_bob);
  Befriend(m_alice, m_bob, 4, 1);
  Befriend(m_bob, m_alice, 4, 1);
  std::vector<uint8_t> forged = tap.SignIn();
  ASSERT_GT(forged.size(), 88u);
  forged[0] ^= 0x01;  // a package id
  const int thief = LoopbackSocket();
  ASSERT_GE(thief, 0);
  sockaddr_in service{};
  service.sin_family = AF_INET;
  service.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  service.sin_port = htons(uint16_t(m_servicePort));
  ASSERT_EQ(::sendto(thief, forged.data(), forged.size(), 0, reinterpret_cast<const sockaddr*>(&service),
                     sizeof service),
            ssize_t(forged.size()));
  EXPECT_FALSE(m_service.WaitFor("127.0.0.1:" + std::to_string(PortOf(thief)) +
                                     ": refused, a repeat of a sign-in already accepted",
                                 kWaitMs)
                   .empty())
      << m_service.Output();
  // The server has read the copy before these: a notice to Alice's session
  // would have come before them too.
  ChatArrives(m_alice, m_bob, "still mine");
  ChatArrives(m_bob, m_alice, "yes");
  uint8_t buf[1500];
  EXPECT_LT(::recv(thief, buf, sizeof buf, MSG_DONTWAIT), 0);
  ::close(thief);
  EXPECT_EQ(m_service.Output().find("ends its earlier session"), std::string::npos) << m_service.Output();
  EXPECT_EQ(m_alice.child.Output().find("signed in elsewhere"), std::string::npos) << m_alice.child.Output();
  EXPECT_EQ(m_alice.child.Output().find("zvhost: 2277 "), std::string::npos) << m_alice.child.Output();
  Quit(m_alice);
  Quit(m_bob);
}

// The same account signed in on a second host: the first is told by the
// server and goes offline at once, not after the silence.
TEST_F(UserToldTest, ASecondSignInElsewhereTurnsTheFirstOfflineAtOnce) {
  StartService(false);
  m_alice.args = {"--time-scale", "10"};  // a sign-in again would come within a second
  StartHost(m_alice);
  SignIn(m_alice);
  Host second(kAlice);
  second.program = MakeInstall("alice-2", m_servicePort);
  Launch(second);
  SignIn(second);
  EXPECT_FALSE(m_alice.child.WaitFor("2277 account panel: 1:10001 offline", 20000).empty()) << m_alice.child.Output();
  EXPECT_FALSE(m_service.WaitFor("ends its earlier session", kWaitMs).empty()) << m_service.Output();
  // It does not take the account back from the other host.
  EXPECT_TRUE(m_alice.child.WaitFor("signing in again at the server as", 3000).empty()) << m_alice.child.Output();
  EXPECT_NE(m_alice.child.Output().find("signed in elsewhere"), std::string::npos) << m_alice.child.Output();
  std::string log;
  m_alice.child.Send("quit");
  EXPECT_EQ(m_alice.child.Finish(kWaitMs), 0);
  plat::ReadFile(m_alice.program + "vevevidav.log", log);
  EXPECT_NE(log.find("signed in elsewhere"), std::string::npos) << log;
  Quit(second);
}

// The service ends and comes back under two signed-in hosts: the new one
// knows no session of before, so each host's next keep-alive goes
// unanswered; each signs in again by itself, saying so, without turning
// offline, and they chat again. Their clocks run ten times faster.
TEST_F(UserToldTest, HostsSignInAgainAfterTheServiceCameBack) {
  StartService(false);
  for (Host* h : {&m_alice, &m_bob}) {
    h->args = {"--time-scale", "10"};
    StartHost(*h);
    SignIn(*h);
  }
  Befriend(m_alice, m_bob, 4, 1);
  Befriend(m_bob, m_alice, 4, 1);
  RestartService();
  for (Host* h : {&m_alice, &m_bob}) {
    std::string id = h->account.id;
    EXPECT_FALSE(h->child.WaitFor("signing in again at the server as " + id, kWaitMs).empty())
        << h->child.Output();
    EXPECT_TRUE(zvtest::Times(h->child, "signed in at the server as " + id, 2)) << h->child.Output();
    EXPECT_EQ(h->child.Output().find("2277 account panel: " + id + " offline"), std::string::npos) << h->child.Output();
  }
  EXPECT_FALSE(m_service.WaitFor("600101 sign-in 1:10001", kWaitMs).empty()) << m_service.Output();
  Befriend(m_alice, m_bob, 4, 1);
  Befriend(m_bob, m_alice, 4, 1);
  ChatArrives(m_alice, m_bob, "back again");
  Quit(m_alice);
  Quit(m_bob);
}

// A sign-in the hello server never answers is told after 10 s, with a log
// line, and sent again after 5 s, then 10 s.
TEST_F(UserToldTest, AnUnansweredSignInIsToldAndSentAgain) {
  int silent = zvtest::FreeUdpPort();
  m_alice.program = MakeInstall("alice", silent);
  m_alice.args = {"--time-scale", "10"};
  Launch(m_alice);
  ASSERT_TRUE(m_alice.child.Send(std::string("signin server ") + kAlice.password));
  for (const char* step : {"got no answer within 10 s; signing in again at the server in 5 s",
                           "signing in again at the server as 1:10001",
                           "got no answer within 10 s; signing in again at the server in 10 s"})
    EXPECT_FALSE(m_alice.child.WaitFor(step, kWaitMs).empty()) << step << "\n" << m_alice.child.Output();
  m_alice.child.Send("quit");
  EXPECT_EQ(m_alice.child.Finish(kWaitMs), 0);
  std::string log;
  plat::ReadFile(m_alice.program + "vevevidav.log", log);
  EXPECT_NE(log.find("zvhost: the sign-in of 1:10001 got no answer within 10 s"), std::string::npos) << log;
}

// A chat that cannot go is refused at once, said why, and not kept as sent.
TEST_F(UserToldTest, AChatWithoutARoadIsRefusedAndNotKept) {
  StartService(false);
  StartHost(m_alice);
  Run(m_alice, "chat 1:10002 short too early", "cannot do \"chat\": no account is signed in");
  SignIn(m_alice);
  ASSERT_FALSE(m_alice.child.WaitFor("2231 contact list: addresses of", kWaitMs).empty()) << m_alice.child.Output();
  Run(m_alice, "chat 1:10003 short who are you", "cannot do \"chat\": 1:10003 is no contact");
  Run(m_alice, "contact 1:10002 9 4 1", "contact 1:10002");
  Run(m_alice, "chat 1:10002 short ", "cannot do \"chat\": the text is empty");
  Run(m_alice, "history 1:10003", "cannot do \"history\": 1:10003 is no contact");
  Run(m_alice, "history 1:10002", "history of 1:10002: 0 rows");
  EXPECT_EQ(m_alice.child.Output().find("posted"), std::string::npos) << m_alice.child.Output();
  Quit(m_alice);
}

// A chat typed the moment the sign-in shows, before the server's contact
// list came: sent, or told that the list is still loading, never refused
// as a stranger's. Signed in again a few times, as each time is a race.
TEST_F(UserToldTest, AChatTypedBeforeTheContactListCameIsNotRefusedAsNoContact) {
  StartService();
  StartHost(m_bob);
  SignIn(m_bob);
  StartHost(m_alice);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(m_alice.child.Send(std::string("signin server ") + kAlice.password));
    ASSERT_FALSE(m_alice.child.WaitFor("signed in at the server as 1:10001", kWaitMs).empty()) << m_alice.child.Output();
    std::string text = "first words " + std::to_string(round);
    ASSERT_TRUE(m_alice.child.Send("chat 1:10002 short " + text));
    std::string answer = m_alice.child.WaitFor("chat", kWaitMs);
    while (!answer.empty() && answer.find("cannot do \"chat\"") == std::string::npos &&
           answer.find("chat to 1:10002") == std::string::npos)
      answer = m_alice.child.WaitFor("chat", kWaitMs);
    EXPECT_EQ(answer.find("is no contact"), std::string::npos) << answer << "\n" << m_alice.child.Output();
    if (answer.find("the contact list is still loading") != std::string::npos) {
      ASSERT_FALSE(m_alice.child.WaitFor("2231 contact list: addresses of 1:10002", kWaitMs).empty());
      Run(m_alice, "chat 1:10002 short " + text, "chat to 1:10002");
    }
    EXPECT_FALSE(m_bob.child.WaitFor("2236 chat from 1:10001 (" + std::to_string(text.size()) + " bytes): " + text,
                                     kWaitMs)
                     .empty())
        << m_bob.child.Output();
    Run(m_alice, "signout", "2229 account panel");
  }
  Quit(m_alice);
  Quit(m_bob);
}

// A text longer than its field is cut before a whole character, and the
// sender is told; without a size the text's length picks one.
TEST_F(UserToldTest, TextsAreCutOnWholeCharactersAndTheCutIsTold) {
  TwoFriends();
  std::string text = std::string(39, 'a') + "中";  // 41 bytes, the last character across the field's end
  Run(m_alice, "chat 1:10002 short " + text, "the text was cut to 39 of its 41 bytes");
  EXPECT_FALSE(m_bob.child.WaitFor("2236 chat from 1:10001 (39 bytes): " + std::string(39, 'a'), kWaitMs).empty())
      << m_bob.child.Output();
  Run(m_alice, "chat 1:10002 " + text, "chat to 1:10002 (middle, 41 bytes) posted");
  EXPECT_FALSE(m_bob.child.WaitFor("2236 chat from 1:10001 (41 bytes): " + text, kWaitMs).empty())
      << m_bob.child.Output();
  Quit(m_alice);
  Quit(m_bob);
}

// A chat history that cannot be written: the chat still goes, the host says
// the history was not kept and the log names the file and why; reading it
// says it could not be read, never "0 rows".
// A folder where a chat file would be is kept aside as "<file>.damaged"
// and the history made from its template: the row is kept, and the user
// told once which file and what was done.
TEST_F(UserToldTest, AFolderInPlaceOfAHistoryIsKeptAsideAndTold) {
  m_alice.child.WithStderr();
  TwoFriends();
  std::string file = plat::ParentFolder(m_alice.program) + "10001/MsgBox/10001-10002.chat.zv!";
  ASSERT_TRUE(plat::CreateFolder(file));  // a folder where the file would be
  Run(m_alice, "chat 1:10002 short kept after all", "chat to 1:10002");
  EXPECT_FALSE(m_bob.child.WaitFor("2236 chat from 1:10001", kWaitMs).empty()) << m_bob.child.Output();
  Run(m_alice, "history 1:10002", "history of 1:10002: 1 rows");
  EXPECT_TRUE(plat::FolderExists(file + ".damaged"));
  EXPECT_TRUE(plat::FileExists(file));
  const std::string& out = m_alice.child.Output();
  EXPECT_EQ(out.find("not kept in its history"), std::string::npos) << out;
  size_t told = out.find("\n" + file + "\n");
  ASSERT_NE(told, std::string::npos) << out;
  EXPECT_EQ(out.find("\n" + file + "\n", told + 1), std::string::npos) << out;
  EXPECT_NE(out.find("已从模板恢复"), std::string::npos) << out;
  m_alice.child.Send("quit");
  EXPECT_EQ(m_alice.child.Finish(kWaitMs), 0);
  Quit(m_bob);
}

// An own note, configuration and user document set by command reach a
// reachable contact with the regular announce, without "announce"; values
// out of their field's range and an announce to a stranger are refused.
TEST_F(UserToldTest, OwnPresenceSetByCommandTravelsWithoutAnnounce) {
  // Learnt from the server's address lists, the two reach each other.
  StartService();
  StartHost(m_alice);
  StartHost(m_bob);
  SignIn(m_alice);
  SignIn(m_bob);
  EXPECT_FALSE(m_alice.child.WaitFor("2226 contact list: 1:10002 reachable", kWaitMs).empty()) << m_alice.child.Output();
  for (Host* h : {&m_alice, &m_bob}) Run(*h, "presence open", "presence documents loaded");
  Run(m_alice, "userdoc own 70000 1 2 3", "cannot do \"userdoc\": 70000 is out of its field's range");
  Run(m_alice, "minispace own 1 2 3 x 1 2 3 4 5 6", "cannot do \"minispace\": x is no 32-bit number");
  Run(m_alice, "announce 1:10003", "cannot do \"announce\": 1:10003 is no contact");
  Run(m_alice, "note own 不用宣告", "own Note set at ");
  Run(m_alice, "minispace own 1002 3 255 7 1 2 3 4 5 0", "own MiniSpaceCfg set at ");
  Run(m_alice, "userdoc own 3 1200 2 45", "own UserDoc set at ");
  for (const char* kind : {"2281 presence kind 1 from 1:10001: note \"不用宣告\"", "2281 presence kind 3 from 1:10001"})
    EXPECT_FALSE(m_bob.child.WaitFor(kind, kWaitMs).empty()) << kind << "\n" << m_bob.child.Output();
  EXPECT_EQ(m_alice.child.Output().find("presence announced"), std::string::npos);
  Quit(m_alice);
  Quit(m_bob);
}

// A note set again within its second is told with a later time, so a
// contact that holds the first takes the second: the sign-in stamps a
// note never set, and one set right after it falls in the same second.
TEST_F(UserToldTest, ANoteSetAgainWithinItsSecondIsToldWithALaterTime) {
  TwoFriends();
  for (Host* h : {&m_alice, &m_bob}) Run(*h, "presence open", "presence documents loaded");
  auto setAt = [&](const std::string& note) {
    if (!m_alice.child.Send("note own " + note)) return -1LL;
    const std::string line = m_alice.child.WaitFor("own Note set at ", kWaitMs);
    const size_t at = line.find("set at ");
    return at == std::string::npos ? -1LL : std::atoll(line.c_str() + at + 7);
  };
  const long long first = setAt("第一"), second = setAt("第二");
  ASSERT_GT(first, 0) << m_alice.child.Output();
  EXPECT_GT(second, first);
  Run(m_alice, "announce 1:10002", "presence announced");
  EXPECT_FALSE(m_bob.child.WaitFor("2281 presence kind 1 from 1:10001: note \"第二\"", kWaitMs).empty())
      << m_bob.child.Output();
  Quit(m_alice);
  Quit(m_bob);
}

// A contact's recommended address and shortcuts, once stored, are in the
// presence document and back after a restart, before any announce.
TEST_F(UserToldTest, ListItemsOfAContactOutliveARestart) {
  TwoFriends();
  for (Host* h : {&m_alice, &m_bob}) Run(*h, "presence open", "presence documents loaded");
  Run(m_alice, "recommurl http://alice.example/ 推荐", "own recommended address");
  Run(m_alice, "shortcut recomm 1 http://video.example/a 电影", "own RecommShortcut");
  Run(m_alice, "shortcut recent 2 http://game.example/a 游戏", "own RecentVisitShortcut");
  Run(m_alice, "announce 1:10002", "presence announced");
  for (const char* kind : {"2281 presence kind 9 ", "2281 presence kind 50 ", "2281 presence kind 51 "})
    EXPECT_FALSE(m_bob.child.WaitFor(kind, kWaitMs).empty()) << kind << "\n" << m_bob.child.Output();
  Run(m_bob, "presence save", "presence saved: own yes, contacts yes");
  Quit(m_bob);
  std::string folder = m_bob.program + "../10002/";
  EXPECT_EQ(std::system(("xmllint --noout '" + folder + "Account.prsn.zv!' '" + folder + "LinkList.prsn.zv!'").c_str()),
            0);

  Host bob(kBob);
  bob.program = m_bob.program;
  Launch(bob);
  SignIn(bob);
  Befriend(bob, m_alice, 4, 1);
  Run(bob, "presence open", "presence documents loaded");
  Run(bob, "prsnitems 1:10001", "1:10001 has 3 presence items");
  for (const char* item : {"recommended address http://alice.example/", "recommended shortcut of kind 1",
                           "recently visited shortcut of kind 2"})
    EXPECT_NE(bob.child.Output().find(item), std::string::npos) << item << "\n" << bob.child.Output();
  Quit(bob);
  Quit(m_alice);
}

// Numbers are checked and named; the end of the input ends the host.
TEST_F(UserToldTest, CommandsCheckTheirNumbersAndTheInputsEndStopsTheHost) {
  StartService(false);
  StartHost(m_alice);
  for (const char* bad : {"account 1:-5 eve", "account 70000:5 eve", "account 1:9223372036854775808 eve",
                          "account 1:0 eve"})
    Run(m_alice, bad, "cannot do \"account\": ");
  EXPECT_FALSE(plat::FolderExists(m_alice.program + "../18446744073709551611"));
  EXPECT_EQ(m_alice.child.Finish(kWaitMs), 0) << m_alice.child.Output();
  EXPECT_NE(m_alice.child.Output().find("told to stop"), std::string::npos) << m_alice.child.Output();
}

}  // namespace
