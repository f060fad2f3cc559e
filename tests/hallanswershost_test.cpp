// zvhost answers the hall's mini page requests from its core: the link
// tests' program plays the hall and sends every slot back, so the host's
// answers come back and are printed like the hall's slots.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "socialhall/hallmsgs.h"
#include "tests/support/hosts.h"

namespace zvtest {
namespace {

class HallAnswersHost : public HostsTest {
 protected:
  // An install whose hall is the link tests' program.
  std::string MakeEchoInstall(const std::string& name, int serverPort = 0) {
    std::string program = MakeInstall(name, serverPort);
    EXPECT_TRUE(plat::CopyFile(BinDir() + "zvlinkpeer", program + "socialhall"));
    EXPECT_EQ(::chmod((program + "socialhall").c_str(), 0755), 0);
    return program;
  }
};

TEST_F(HallAnswersHost, TheHallsRequestsAreAnsweredFromTheCore) {
  Host h(kAlice);
  h.program = MakeEchoInstall("echo");
  ASSERT_NO_FATAL_FAILURE(Launch(h));
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << h.child.Output();
  Run(h, "minispace own 3010 0 0 1000 0 1 2 3 4 0", "own MiniSpaceCfg set at ");
  Run(h, "minipage 0 0 layout 3010 mode 0 第一条", "own mini page 0 item 0 layout 3010 mode 0");
  Run(h, "minipage 2 1 layout 3010 mode 2 第二条", "own mini page 2 item 1 layout 3010 mode 2");

  Run(h, "companion socialhall slot 200006 1:10002 bob", "zvhost: socialhall slot 100006 1:10002");
  Run(h, "companion socialhall slot 200007 1:10002 bob", "zvhost: socialhall slot 100007 1:10002");
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall slot 100007 1:10002", kWaitMs).empty()) << h.child.Output();
  // bob is no contact yet: nothing; then his configuration.
  Run(h, "companion socialhall slot 200008 1:10002 bob", "zvhost: socialhall slot 200008 1:10002");
  Run(h, "contact 1:10002 40000 0 0", "contact 1:10002 at 127.0.0.1:40000");
  Run(h, "minispace 1:10002 1002 0 0 0 3 0 0 0 0 0", "1:10002 MiniSpaceCfg set at ");
  Run(h, "companion socialhall slot 200008 1:10002 bob", "zvhost: socialhall slot 100008 1:10002");
  Quit(h);
  const std::string out = h.child.Output();
  size_t answers = 0;
  for (size_t at = out.find("socialhall slot 100008 "); at != std::string::npos;
       at = out.find("socialhall slot 100008 ", at + 1))
    ++answers;
  EXPECT_EQ(answers, 1u) << out;
}

// The rows this host's chats kept, ten a page, the newest page last.
TEST_F(HallAnswersHost, HistoryPagesComeFromTheContactsChatHistory) {
  StartService(false);
  Host h(kAlice);
  h.program = MakeEchoInstall("history", m_servicePort);
  ASSERT_NO_FATAL_FAILURE(Launch(h));
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << h.child.Output();
  SignIn(h);
  Run(h, "contact 1:10002 40000 0 0", "contact 1:10002 at 127.0.0.1:40000");
  for (int i = 1; i <= 25; ++i) ASSERT_TRUE(h.child.Send("chat 1:10002 short row " + std::to_string(i)));
  Run(h, "history 1:10002", "history of 1:10002: 25 rows");

  const struct {
    const char* payload;  // command, page
    size_t rows;
  } cases[] = {{"0100000000000000", 5}, {"0000000002000000", 10}, {"0000000009000000", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const std::string asked = "companion socialhall slot 200010 1:10002 bob " + std::string(c.payload);
    Run(h, asked, "zvhost: socialhall slot 200010 1:10002");
    for (size_t i = 0; i < c.rows; ++i)
      ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall slot 100010 1:10002", kWaitMs).empty()) << h.child.Output();
  }
  Quit(h);
  size_t rows = 0;
  const std::string out = h.child.Output();
  for (size_t at = out.find("socialhall slot 100010 "); at != std::string::npos;
       at = out.find("socialhall slot 100010 ", at + 1))
    ++rows;
  EXPECT_EQ(rows, 20u) << out;
}

// DISPLAY set while it lives, so that an address is handed to the opener.
class DisplaySet {
 public:
  DisplaySet() {
    const char* old = std::getenv("DISPLAY");
    m_had = old != nullptr;
    if (old) m_old = old;
    ::setenv("DISPLAY", ":zvtest", 1);
  }
  ~DisplaySet() {
    if (m_had) ::setenv("DISPLAY", m_old.c_str(), 1);
    else ::unsetenv("DISPLAY");
  }

 private:
  bool m_had = false;
  std::string m_old;
};

// Only a web address reaches the opener, as one argument; the rest is
// refused and never shown.
TEST_F(HallAnswersHost, OnlyWebAddressesTheHallAsksForAreOpened) {
  Host h(kAlice);
  h.program = MakeEchoInstall("urls");
  const std::string opened = h.program + "opened.txt";
  ASSERT_TRUE(plat::WriteFile(h.program + "opener.sh", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + opened + "'\n"));
  ASSERT_EQ(::chmod((h.program + "opener.sh").c_str(), 0755), 0);
  ASSERT_TRUE(plat::WriteFile(h.program + "zvsettings.ini", "url_opener=" + h.program + "opener.sh\n"));
  {
    DisplaySet display;
    ASSERT_NO_FATAL_FAILURE(Launch(h));
  }
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << h.child.Output();
  const struct {
    const char* asked;
    const char* opened;  // nullptr: refused
  } cases[] = {
      {"http://example.com/a?b=1", "http://example.com/a?b=1"},
      {"  HTTPS://example.com/s  ", "HTTPS://example.com/s"},
      {"www.example.com/w", "http://www.example.com/w"},
      {"ftp://example.com/f", nullptr},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"www.", nullptr},
      {"/usr/bin/xterm", nullptr},
      {"http://example.com/\x1b[2J", nullptr},
  };
  // Each opener runs as a process of its own: they may write in any order.
  std::multiset<std::string> want;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    hall::SnsOpenUrl url{};
    std::strncpy(url.szUrl, c.asked, sizeof url.szUrl - 1);
    Run(h, "companion socialhall slot 200018 1:10002 - " + HexOf(&url, sizeof url),
        "zvhost: socialhall slot 200018 1:10002 url of " + std::to_string(std::strlen(c.asked)) + " bytes");
    const std::string told = h.child.WaitFor("zvhost: socialhall's address ", kWaitMs);
    if (c.opened) {
      EXPECT_EQ(told, std::string("zvhost: socialhall's address opened: ") + c.opened);
      want.insert(c.opened);
    } else {
      EXPECT_EQ(told, "zvhost: socialhall's address (" + std::to_string(std::strlen(c.asked)) +
                          " bytes) not opened: only http, https or www.");
    }
  }
  auto lines = [&] {
    std::string text;
    plat::ReadFile(opened, text);
    std::multiset<std::string> got;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      got.insert(text.substr(at, end - at));
    return got;
  };
  std::multiset<std::string> got = lines();
  for (int waited = 0; waited < kWaitMs && got.size() < want.size(); waited += 50) {
    plat::SleepMs(50);
    got = lines();
  }
  EXPECT_EQ(got, want);
  Quit(h);
}

// An opener that cannot be started is told as such: the address was a
// good one.
TEST_F(HallAnswersHost, AnOpenerThatCannotStartIsToldNotTheAddressRefused) {
  Host h(kAlice);
  h.program = MakeEchoInstall("noopener");
  ASSERT_TRUE(plat::WriteFile(h.program + "zvsettings.ini", "url_opener=zvtest-no-such-opener\n"));
  {
    DisplaySet display;
    ASSERT_NO_FATAL_FAILURE(Launch(h));
  }
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << h.child.Output();
  hall::SnsOpenUrl url{};
  std::strncpy(url.szUrl, "http://example.com/n", sizeof url.szUrl - 1);
  Run(h, "companion socialhall slot 200018 1:10002 - " + HexOf(&url, sizeof url),
      "zvhost: socialhall slot 200018 1:10002 url of 20 bytes");
  EXPECT_EQ(h.child.WaitFor("zvhost: socialhall's address ", kWaitMs),
            "zvhost: socialhall's address not opened: the opener could not be started: http://example.com/n");
  Quit(h);
}

// The font the hall sets is kept in the system history and is the first
// font the hall is given at the next start; one outside the table's range
// is kept as the hall would send it.
TEST_F(HallAnswersHost, TheHallsChatFontIsKeptAcrossARestart) {
  Host h(kAlice);
  h.program = MakeEchoInstall("font");
  ASSERT_NO_FATAL_FAILURE(Launch(h));
  // The first start: the default font.
  EXPECT_FALSE(h.child.WaitFor("zvhost: socialhall slot 100015 0:0 font 8 9 0 000", kWaitMs).empty()) << h.child.Output();
  const struct {
    hall::TSnsFontSettings set;
    const char* kept;
  } cases[] = {
      {{20, 30, 0x00FF00, 1, 0, 5}, "face 8, size 9, colour 65280, bold 1, italic 0, underline 1"},
      {{3, 12, 255, 1, 0, 1}, "face 3, size 12, colour 255, bold 1, italic 0, underline 1"},
  };
  for (const auto& c : cases)
    Run(h, "companion socialhall slot 200020 1:10002 - " + HexOf(&c.set, sizeof c.set),
        std::string("zvhost: socialhall's chat font ") + c.kept + " kept");
  Quit(h);

  Host again(kAlice);
  again.program = h.program;
  ASSERT_NO_FATAL_FAILURE(Launch(again));
  EXPECT_FALSE(again.child.WaitFor("zvhost: socialhall slot 100015 0:0 font 3 12 255 101", kWaitMs).empty())
      << again.child.Output();
  Quit(again);
}

}  // namespace
}  // namespace zvtest
