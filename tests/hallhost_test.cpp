// zvhost and the built hall: the host opens a chat, the hall answers with
// its window state and its data requests, and close-all empties its
// registry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/chatmarkup.h"
#include "common/msgnodes.h"
#include "platform/files.h"
#include "tests/support/hosts.h"

namespace zvtest {
namespace {

class HallHostTest : public HostsTest {
 protected:
  // An install whose program folder holds the hall, with the build's skin
  // pictures and fonts beside it.
  std::string MakeHallInstall(const std::string& name, int serverPort = 0) {
    std::string program = MakeInstall(name, serverPort);
    EXPECT_TRUE(plat::CopyFile(BinDir() + "socialhall", program + "socialhall"));
    EXPECT_EQ(::chmod((program + "socialhall").c_str(), 0755), 0);
    CopyPictureFoldersTo(m_install.install() + name + "/");
    return program;
  }

  // The lines of the output after the first line holding `from` that hold
  // `what`, up to the line holding `to` (to the end when empty).
  static std::vector<std::string> LinesBetween(const std::string& out, const std::string& from,
                                               const std::string& what, const std::string& to = "") {
    std::vector<std::string> lines;
    size_t at = out.find(from);
    if (at == std::string::npos) return lines;
    at = out.find('\n', at);
    while (at != std::string::npos && at + 1 < out.size()) {
      size_t end = out.find('\n', at + 1);
      std::string line = out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      if (line.find(what) != std::string::npos) lines.push_back(line);
      if (!to.empty() && line.find(to) != std::string::npos) break;
      at = end;
    }
    return lines;
  }

  // The hall's answer to a chat opened for a new contact: the window
  // opened, then the nine requests in order, each for that contact.
  static std::vector<std::string> Opened(const std::string& who) {
    std::vector<std::string> want{"zvhost: socialhall slot 200000 " + who + " state 1"};
    for (int code : {200004, 200005, 200006, 200007, 200008, 200009, 200011, 200012, 200013})
      want.push_back("zvhost: socialhall slot " + std::to_string(code) + " " + who);
    return want;
  }
};

TEST_F(HallHostTest, ANewChatAsksForItsDataAndCloseAllEmptiesTheRegistry) {
  Host h(kAlice);
  h.program = MakeHallInstall("hall");
  ASSERT_NO_FATAL_FAILURE(Launch(h));
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << h.child.Output();

  Run(h, "companion socialhall slot 100000 1:10002 bob", "zvhost: socialhall slot 100000 written");
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall slot 200013 1:10002", kWaitMs).empty()) << h.child.Output();
  const std::string opened = "socialhall slot 100000 written";
  EXPECT_EQ(LinesBetween(h.child.Output(), opened, "zvhost: socialhall slot "), Opened("1:10002"));
  // One data-waiting after the window's state, one after the requests: the
  // second may come after the drain of the first took every slot.
  for (int waited = 0; waited < kWaitMs && LinesBetween(h.child.Output(), opened, "data waiting").size() < 2;
       waited += 50)
    h.child.WaitFor("\x01 nothing", 50);

  // Close-all: the window says it closes (with a data-waiting of its own),
  // and the next open is a new window again.
  Run(h, "companion socialhall closeall", "zvhost: socialhall told to close all chats");
  const std::string closed = "zvhost: socialhall slot 200000 1:10002 state 0";
  ASSERT_FALSE(h.child.WaitFor(closed, kWaitMs).empty()) << h.child.Output();
  EXPECT_EQ(LinesBetween(h.child.Output(), opened, "data waiting", closed).size(), 3u) << h.child.Output();
  EXPECT_EQ(LinesBetween(h.child.Output(), "told to close all chats", "zvhost: socialhall slot ", closed),
            std::vector<std::string>{closed});

  Run(h, "companion socialhall slot 100000 1:10002 bob", "zvhost: socialhall slot 100000 written");
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall slot 200013 1:10002", kWaitMs).empty()) << h.child.Output();
  EXPECT_EQ(LinesBetween(h.child.Output(), closed, "zvhost: socialhall slot 2"), Opened("1:10002"));

  // Opening it once more finds the window: no requests.
  Run(h, "companion socialhall slot 100000 1:10002 bob", "zvhost: socialhall slot 100000 written");
  Run(h, "companion socialhall slot 100003 1:10002 bob", "zvhost: socialhall slot 100003 written");
  Run(h, "companions", "zvhost: companion socialhall pid");
  Quit(h);
  EXPECT_EQ(LinesBetween(h.child.Output(), closed, "zvhost: socialhall slot 2"), Opened("1:10002"));
}

// The link tests' program plays the hall and sends every slot back: the
// host reads a chat message's envelope as the hall writes it.
TEST_F(HallHostTest, AChatMessageIsPrintedWithItsContactAndTheTextOfItsEnvelope) {
  Host h(kAlice);
  h.program = MakeInstall("echo", 0);
  ASSERT_TRUE(plat::CopyFile(BinDir() + "zvlinkpeer", h.program + "socialhall"));
  ASSERT_EQ(::chmod((h.program + "socialhall").c_str(), 0755), 0);
  ASSERT_NO_FATAL_FAILURE(Launch(h));
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << h.child.Output();

  std::string envelope;
  ASSERT_TRUE(zv::BuildChatMarkup("a &amp; b &lt; 中", zv::TChatFontSet{}, envelope));
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {envelope, " text \"a &amp; b &lt; 中\""},
      {"<a><shock>1</shock>", " shake"},
      {"<a>x", " action -1"},
      {std::string(4097, 'x'), " text \"\""},  // no envelope, and no terminator in the field
  };
  for (const auto& c : cases) {
    TZvChatMsgChunk chunk{};
    std::memcpy(chunk.szText, c.text.data(), std::min(c.text.size(), sizeof chunk.szText));
    Run(h, "companion socialhall slot 200001 1:10002 bob " + HexOf(&chunk, sizeof chunk),
        "zvhost: socialhall slot 200001 written");
    const std::string line = h.child.WaitFor("zvhost: socialhall slot 200001 1:10002", kWaitMs);
    EXPECT_EQ(line, "zvhost: socialhall slot 200001 1:10002" + c.shown) << h.child.Output();
  }
  // My profile without ids carries the account's.
  Run(h, "companion socialhall slot 100002", "zvhost: socialhall slot 100002 written");
  EXPECT_EQ(h.child.WaitFor("zvhost: socialhall slot 100002 ", kWaitMs), "zvhost: socialhall slot 100002 1:10001");
  // A window's state and another code: the ids and, for the state, its byte.
  Run(h, "companion socialhall slot 200000 7:4294967298 - 01", "zvhost: socialhall slot 200000 written");
  EXPECT_EQ(h.child.WaitFor("zvhost: socialhall slot 200000 7:", kWaitMs),
            "zvhost: socialhall slot 200000 7:4294967298 state 1");
  Quit(h);
}

// A chat from a contact opens the built hall's window, which asks for its
// data; the signed-in host's own slots before it did not upset it.
TEST_F(HallHostTest, AReceivedChatOpensTheHallsWindow) {
  StartService();
  Host alice(kAlice);
  alice.program = MakeHallInstall("alice", m_servicePort);
  ASSERT_NO_FATAL_FAILURE(Launch(alice));
  ASSERT_FALSE(alice.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << alice.child.Output();
  ASSERT_NO_FATAL_FAILURE(SignIn(alice));
  Host bob(kBob);
  bob.args = {"--companions", "none"};
  ASSERT_NO_FATAL_FAILURE(StartHost(bob));
  ASSERT_NO_FATAL_FAILURE(SignIn(bob));
  ASSERT_FALSE(bob.child.WaitFor("2226 contact list: 1:10001 reachable", kWaitMs).empty()) << bob.child.Output();
  Run(bob, "chat 1:10001 hello alice", "zvhost: chat to 1:10001 (short, 11 bytes) posted");
  ASSERT_FALSE(alice.child.WaitFor("zvhost: 2236 chat from 1:10002 (11 bytes): hello alice", kWaitMs).empty())
      << alice.child.Output();
  ASSERT_FALSE(alice.child.WaitFor("zvhost: socialhall slot 200013 1:10002", kWaitMs).empty()) << alice.child.Output();
  EXPECT_EQ(LinesBetween(alice.child.Output(), "2236 chat from 1:10002", "zvhost: socialhall slot "), Opened("1:10002"));
  Quit(bob);
  Quit(alice);
}

TEST_F(HallHostTest, BadSlotCommandsAreRefusedAndWriteNothing) {
  Host h(kAlice);
  h.program = MakeHallInstall("refused");
  ASSERT_NO_FATAL_FAILURE(Launch(h));
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << h.child.Output();
  for (const char* bad : {"companion socialhall slot", "companion socialhall slot x", "companion socialhall slot 100000 bob",
                          "companion socialhall slot 100000 1:0 bob", "companion socialhall slot 100000 1:2 bob 0 extra",
                          "companion socialhall closeall now"})
    Run(h, bad, "zvhost: companion socialhall slot CODE [CLASS:ZVID");
  for (const char* bad : {"companion socialhall slot 100004 1:2 bob 0", "companion socialhall slot 100004 1:2 bob zz"})
    Run(h, bad, "zvhost: the payload is an even count of hexadecimal digits, at most 5635 bytes");
  Run(h, "companion socialhall slot 100004 1:2 bob " + std::string(2 * 5636, 'a'),
      "zvhost: the payload is an even count of hexadecimal digits, at most 5635 bytes");
  Quit(h);
  EXPECT_EQ(h.child.Output().find(" written"), std::string::npos) << h.child.Output();
  EXPECT_EQ(h.child.Output().find("zvhost: socialhall slot 2"), std::string::npos) << h.child.Output();
}

}  // namespace
}  // namespace zvtest
