// The desktop input socket, against zvdeskpeer (testdata/desk_peer.cpp):
// a window in another process driven through its socket.
#include "platform/gui/inputsocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/gbk.h"
#include "platform/kernel/kobj.h"
#include "platform/kernel/userdgram.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

using namespace plat::gui;

namespace {

constexpr int kWaitMs = 20000;
// The peer's form is at (100, 100): its button at (10, 10), 80 x 25, its
// edit at (10, 50), 200 x 21.
constexpr plat::Point kButton{115, 117};  // (5, 7) in the button
constexpr plat::Point kEdit{130, 160};

class DeskSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.Start(zvtest::BinDir() + "zvdeskpeer", {}));
    std::string ready = peer.WaitFor("peer: ready pid ", kWaitMs);
    ASSERT_FALSE(ready.empty()) << peer.Output();
    socket = DeskSocketPath(peer.Pid());
    ASSERT_FALSE(socket.empty());
  }

  void Send(const std::vector<DeskEvent>& events) {
    std::string why;
    ASSERT_TRUE(SendDeskEvents(socket, events, &why)) << why;
  }
  void Click(plat::Point p) { Send(DeskClickEvents(p)); }
  void Type(const std::string& gbk) {
    std::vector<DeskEvent> events;
    std::string why;
    ASSERT_TRUE(DeskTypeEvents(plat::GbkToUtf8(gbk), events, &why)) << why;
    Send(events);
  }
  void Key(const std::string& name) {
    std::vector<DeskEvent> events;
    std::string why;
    ASSERT_TRUE(DeskKeyEvents(name, events, &why)) << why;
    Send(events);
  }
  // The next line of the peer's output with the prefix.
  std::string Next(const std::string& prefix) { return peer.WaitFor(prefix, kWaitMs); }

  zvtest::Child peer;
  std::string socket;
};

TEST_F(DeskSocket, AClickTypedTextAndKeysReachTheControlsOfTheOtherProcess) {
  Click(kButton);
  EXPECT_EQ(Next("peer: button down"), "peer: button down at 5,7") << peer.Output();
  EXPECT_EQ(Next("peer: button clicked"), "peer: button clicked");
  Click(kEdit);  // gives the edit the focus
  Type("ab中文");
  // GBK double-byte characters arrive whole, one change each.
  for (const char* text : {"a", "ab", "ab中", "ab中文"})
    EXPECT_EQ(Next("peer: edit text"), plat::GbkToUtf8(std::string("peer: edit text ") + text)) << peer.Output();
  struct Case {
    const char* name;
    const char* seen;
  } keys[] = {
      {"Return", "peer: key 0x0D ctrl 0"},   {"ctrl+Return", "peer: key 0x0D ctrl 1"},
      {"Tab", "peer: key 0x09 ctrl 0"},      {"Left", "peer: key 0x25 ctrl 0"},
      {"Right", "peer: key 0x27 ctrl 0"},    {"Up", "peer: key 0x26 ctrl 0"},
      {"Down", "peer: key 0x28 ctrl 0"},
  };
  for (const Case& k : keys) {
    Key(k.name);
    // ctrl+ sends Control itself first.
    if (std::string(k.name).rfind("ctrl+", 0) == 0) {
      EXPECT_EQ(Next("peer: key"), "peer: key 0x11 ctrl 1");
    }
    EXPECT_EQ(Next("peer: key"), k.seen) << k.name;
  }
  Key("BackSpace");
  EXPECT_EQ(Next("peer: key"), "peer: key 0x08 ctrl 0");
  EXPECT_EQ(Next("peer: edit text"), plat::GbkToUtf8("peer: edit text ab中"));
  Key("Escape");  // the peer ends on it
  EXPECT_EQ(peer.Finish(kWaitMs), 0) << peer.Output();
  EXPECT_NE(::access(socket.c_str(), F_OK), 0);  // removed at its end
}

TEST_F(DeskSocket, WhatCannotBeSentIsRefusedAndBadDatagramsAreDropped) {
  struct Case {
    const char* what;
    std::string utf8;  // for type
    const char* key;   // for key, else null
  } refused[] = {
      {"a control character", "a\tb", nullptr},
      {"not UTF-8", "ab\xff", nullptr},
      {"no GBK form", "\xF0\x9F\x98\x80", nullptr},
      {"an unknown key", "", "F13"},
      {"a modifier alone", "", "ctrl+"},
      {"a modifier not known", "", "shift+Return"},
      {"a name in another case", "", "return"},
  };
  for (const Case& c : refused) {
    std::vector<DeskEvent> events;
    std::string why;
    bool made = c.key ? DeskKeyEvents(c.key, events, &why) : DeskTypeEvents(c.utf8, events, &why);
    EXPECT_FALSE(made) << c.what;
    EXPECT_TRUE(events.empty()) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  std::string why;
  EXPECT_FALSE(SendDeskEvents(socket + ".none", DeskClickEvents(kButton), &why));
  EXPECT_NE(why.find("nothing takes desktop input"), std::string::npos) << why;

  // Datagrams out of range, of no known kind or of a wrong size, each aimed
  // at the button or the focused edit, change nothing.
  Click(kEdit);
  Send({{DeskEvent::kPointer, 7, kButton.x, kButton.y},
        {DeskEvent::kPointer, 1, -1, kButton.y},
        {DeskEvent::kPointer, 1, 5000, kButton.y},
        {DeskEvent::kChar, 0x07, 0, 0},
        {DeskEvent::kChar, 0x8100, 0, 0},
        {DeskEvent::kKey, 0x1FF, 0, 0},
        {9, 0x0D, 0, 0}});
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, socket.c_str(), sizeof a.sun_path - 1);
  DeskEvent longer[2] = {{DeskEvent::kChar, 'q', 0, 0}, {DeskEvent::kChar, 'q', 0, 0}};
  EXPECT_EQ(::sendto(fd, longer, sizeof longer, 0, reinterpret_cast<sockaddr*>(&a), sizeof a), ssize_t(sizeof longer));
  EXPECT_EQ(::sendto(fd, longer, 8, 0, reinterpret_cast<sockaddr*>(&a), sizeof a), 8);
  ::close(fd);
  Type("z");
  EXPECT_EQ(Next("peer: edit text"), "peer: edit text z") << peer.Output();
  EXPECT_EQ(peer.Output().find("button"), std::string::npos) << peer.Output();
  EXPECT_EQ(peer.Output().find("peer: key"), std::string::npos) << peer.Output();
}

TEST_F(DeskSocket, ADatagramOfAnotherUserIsRefused) {
  struct Case {
    bool credentials;
    uid_t uid;
    bool taken;
  } senders[] = {{true, ::geteuid(), true}, {true, ::geteuid() + 1, false}, {false, ::geteuid(), false}};
  for (const Case& c : senders) {
    plat::ReceivedDatagram got;
    got.credentials = c.credentials;
    got.uid = c.uid;
    EXPECT_EQ(got.SameUser(), c.taken) << c.credentials << " " << c.uid;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop a child to nobody";
  std::string folder = plat::KobjFolder();
  // Opened for the test only, so that the datagrams reach the receiver.
  ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
  zvtest::Child nobody;
  ASSERT_TRUE(nobody.Start(zvtest::BinDir() + "zvdeskpeer",
                           {"nobody", socket, std::to_string(kButton.x), std::to_string(kButton.y)}));
  EXPECT_EQ(nobody.Finish(kWaitMs), 0) << nobody.Output();
  ::chmod(socket.c_str(), 0600);
  ::chmod(folder.c_str(), 0700);
  // Ours come after nobody's: the first press the button sees is ours.
  Click({kButton.x + 20, kButton.y + 3});
  EXPECT_EQ(Next("peer: button down"), "peer: button down at 25,10") << peer.Output();
}

}  // namespace
