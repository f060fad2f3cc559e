// Two signed-in hosts, each with the link tests' program as its hall (it
// sends every slot back, so the host prints what it wrote into the hall's
// ring): a chat the hall sends goes to the other host's core and reaches
// the other hall as a received chat, each way, with its header and its row
// in both chat histories; a long markup text goes in whole envelopes, in
// order, nothing lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <cstring>
#include <string>
#include <vector>

#include "common/chatmarkup.h"
#include "common/fixedtext.h"
#include "common/gbktext.h"
#include "common/msgnodes.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "tests/support/hosts.h"

namespace zvtest {
namespace {

// The command that makes the stand-in hall send the text as its chat.
std::string HallChat(const Account& to, const std::string& text) {
  TZvChatMsgChunk chunk{};
  std::memcpy(chunk.szText, text.data(), std::min(text.size(), sizeof chunk.szText - 1));
  return std::string("companion socialhall slot 200001 ") + to.id + " - " + HexOf(&chunk, sizeof chunk);
}

std::string Envelope(const std::string& inner, const zv::TChatFontSet& font = {}) {
  std::string out;
  EXPECT_TRUE(zv::BuildChatMarkup(inner, font, out));
  return out;
}

// The lines of the output that start with the text.
std::vector<std::string> LinesStarting(const std::string& out, const std::string& start) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    if (out.compare(at, start.size(), start) == 0) lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Waits until the output holds the text, wherever it stands.
bool Eventually(Child& c, const std::string& text) {
  for (int waited = 0; waited <= kWaitMs; waited += 50) {
    if (c.Output().find(text) != std::string::npos) return true;
    c.WaitFor("\x01 nothing", 50);
  }
  return false;
}

class HallChatHost : public HostsTest {
 protected:
  ~HallChatHost() override {
    for (const std::string& name : m_namespaces) KobjNamespace(name).Remove();
  }

  // Signed in, in a namespace of its own with the stand-in hall linked.
  void StartWithHall(Host& h) {
    h.program = MakeInstall(h.account.nickname, m_servicePort);
    ASSERT_TRUE(plat::CopyFile(BinDir() + "zvlinkpeer", h.program + "socialhall"));
    ASSERT_EQ(::chmod((h.program + "socialhall").c_str(), 0755), 0);
    std::string settings;
    plat::ReadFile(h.program + "zvsettings.ini", settings);
    ASSERT_TRUE(plat::WriteFile(h.program + "zvsettings.ini", settings + "companion_keepalive_ms=300\n"));
    m_namespaces.push_back("t" + std::to_string(::getpid()) + "-" + h.account.nickname);
    h.kobjNs = m_namespaces.back();
    ASSERT_NO_FATAL_FAILURE(Launch(h));
    ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << h.child.Output();
    ASSERT_NO_FATAL_FAILURE(SignIn(h));
  }

  // With the service's address lists the two become reachable by them.
  void StartFriends(bool addressLists = false) {
    StartService(addressLists);
    ASSERT_NO_FATAL_FAILURE(StartWithHall(m_alice));
    ASSERT_NO_FATAL_FAILURE(StartWithHall(m_bob));
    for (auto [h, other] : {std::pair{&m_alice, &m_bob}, std::pair{&m_bob, &m_alice}}) {
      if (!addressLists) Befriend(*h, *other, 0, 0);
      else EXPECT_TRUE(Eventually(h->child, std::string("2226 contact list: ") + other->account.id + " reachable"));
    }
  }

  Host m_alice{kAlice};
  Host m_bob{kBob};
  std::vector<std::string> m_namespaces;
};

TEST_F(HallChatHost, AChatCrossesEachWayFromHallToHallAndStaysInBothHistories) {
  ASSERT_NO_FATAL_FAILURE(StartFriends(true));
  // Signed in: the hall is told online and who the user is, with the
  // account in my profile's header.
  for (Host* h : {&m_alice, &m_bob}) {
    for (const std::string& told :
         {std::string("zvhost: socialhall told online"), "zvhost: socialhall told who is signed in: " + std::string(h->account.id),
          "zvhost: socialhall slot 100002 " + std::string(h->account.id) + " head \"" + h->account.nickname +
              "\" status 2 face ../GlobalActFace/L0-C.bmp",
          std::string("zvhost: socialhall slot 100015 0:0 font 8 9 0 000")})
      EXPECT_TRUE(Eventually(h->child, told)) << told << "\n" << h->child.Output();
  }

  const std::string hello = plat::Utf8ToGbk("hello bob, 你好 & <b>");
  const std::string toBob = Envelope(zv::ReplaceAllText(zv::ReplaceAllText(hello, "&", "&amp;"), "<", "&lt;"));
  Run(m_alice, HallChat(kBob, toBob), "zvhost: chat to 1:10002 (middle, " + std::to_string(toBob.size()) + " bytes) posted");
  EXPECT_EQ(m_bob.child.WaitFor("zvhost: 2236 chat from 1:10001", kWaitMs),
            "zvhost: 2236 chat from 1:10001 (" + std::to_string(toBob.size()) + " bytes): " + toBob);
  const std::string atBob = m_bob.child.WaitFor("zvhost: socialhall slot 100001 1:10001", kWaitMs);
  EXPECT_EQ(atBob.substr(0, atBob.find(" head ")),
            "zvhost: socialhall slot 100001 1:10001 text \"" + plat::Utf8ToGbk("hello bob, 你好 &amp; &lt;b>") + "\"");
  // Learnt from the service and reachable: its nickname and status 2.
  EXPECT_EQ(atBob.substr(atBob.find(" head ")), " head \"alice\" status 2 face ../GlobalActFace/L0-C.bmp");

  // Back: a shake from bob's hall, then a plain chat of bob's own, which
  // his hall's envelope carries with "&" and "<" as they are.
  Run(m_bob, HallChat(kAlice, "<a><shock>1</shock>"), "zvhost: chat to 1:10001 (short, 19 bytes) posted");
  EXPECT_EQ(m_alice.child.WaitFor("zvhost: socialhall slot 100001 1:10002", kWaitMs).find(" 1:10002 shake head "), 30u)
      << m_alice.child.Output();
  Run(m_bob, "chat 1:10001 a < b & c", "zvhost: chat to 1:10001 (short, 9 bytes) posted");
  const std::string plain = m_alice.child.WaitFor("zvhost: socialhall slot 100001 1:10002 text", kWaitMs);
  EXPECT_EQ(plain.substr(0, plain.find(" head ")), "zvhost: socialhall slot 100001 1:10002 text \"a &lt; b &amp; c\"");

  Run(m_alice, "history 1:10002", "zvhost: history of 1:10002: 3 rows");
  Run(m_bob, "history 1:10001", "zvhost: history of 1:10001: 3 rows");

  // A hall started again while the user is signed in learns who it is at
  // its handshake; offline is posted to it.
  const std::string shake = m_alice.child.Output().substr(m_alice.child.Output().find("socialhall handshake (pid "));
  const pid_t hall = std::atoi(shake.c_str() + std::strlen("socialhall handshake (pid "));
  ASSERT_GT(hall, 0);
  ASSERT_EQ(::kill(hall, SIGKILL), 0);
  Run(m_alice, "", "zvhost: socialhall found dead (pid " + std::to_string(hall) + "): started again");
  Run(m_alice, "", "zvhost: socialhall told who is signed in: 1:10001");
  Run(m_alice, "offline", "zvhost: socialhall told offline");
  Quit(m_alice);
  Quit(m_bob);
  EXPECT_EQ(LinesStarting(m_alice.child.Output(), "zvhost: history "),
            (std::vector<std::string>{"zvhost: history of 1:10002: 3 rows", "zvhost: history to 1:10002: " + toBob,
                                      "zvhost: history from 1:10002: <a><shock>1</shock>",
                                      "zvhost: history from 1:10002: a < b & c"}));
  EXPECT_EQ(LinesStarting(m_bob.child.Output(), "zvhost: history "),
            (std::vector<std::string>{"zvhost: history of 1:10001: 3 rows", "zvhost: history from 1:10001: " + toBob,
                                      "zvhost: history to 1:10001: <a><shock>1</shock>",
                                      "zvhost: history to 1:10001: a < b & c"}));
}

// A body of about 3000 bytes: double-byte characters, escapes and an
// emoticon, in a font of its own.
TEST_F(HallChatHost, ALongMarkupTextGoesInWholeEnvelopesInOrder) {
  ASSERT_NO_FATAL_FAILURE(StartFriends());
  std::string inner;
  for (int i = 0; inner.size() < 2900; ++i) {
    inner += plat::Utf8ToGbk("第" + std::to_string(i) + "行 长消息 a&amp;b &lt; ");
    if (i == 40) inner += "<pic>../GlobalEmote/e01.gif</pic>";
  }
  zv::TChatFontSet font;
  font.nFontIndex = 3;
  font.nFontSize = 12;
  font.clFont = 255;
  font.bBold = 1;
  const std::string envelope = Envelope(inner, font);
  ASSERT_GT(envelope.size(), 3 * 1024u);
  ASSERT_TRUE(m_alice.child.Send(HallChat(kBob, envelope)));
  const std::string split = m_alice.child.WaitFor("zvhost: socialhall's chat to 1:10002 goes in ", kWaitMs);
  size_t parts = 0;
  ASSERT_EQ(std::sscanf(split.c_str(), "zvhost: socialhall's chat to 1:10002 goes in %zu long chats", &parts), 1)
      << m_alice.child.Output();
  EXPECT_EQ(parts, 4u);

  const std::string head = "<f>3</f><fsz>12</fsz><fst>256</fst><fcl>255</fcl><body>";
  std::string joined;
  for (size_t i = 0; i < parts; ++i) {
    const std::string line = m_bob.child.WaitFor("zvhost: 2236 chat from 1:10001", kWaitMs);
    ASSERT_FALSE(line.empty()) << "part " << i << "\n" << m_bob.child.Output();
    const std::string text = line.substr(line.find("): ") + 3);
    SCOPED_TRACE(text);
    EXPECT_LE(text.size(), 1024u);
    ASSERT_EQ(text.compare(0, head.size(), head), 0);
    TZvChatMsgChunk chunk{};
    zv::ParseChatMarkup(text, chunk);
    const std::string body = zv::GetText(chunk.szText);
    bool whole = false;
    plat::GbkToUtf8(body, &whole);
    EXPECT_TRUE(whole) << "a character cut in two";
    // An escape or the emoticon never goes across two envelopes.
    for (size_t amp = body.find('&'); amp != std::string::npos; amp = body.find('&', amp + 1))
      EXPECT_TRUE(body.compare(amp, 5, "&amp;") == 0 || body.compare(amp, 4, "&lt;") == 0) << amp;
    EXPECT_EQ(body.find("<pic>") == std::string::npos, body.find("</pic>") == std::string::npos);
    joined += body;
  }
  EXPECT_EQ(joined, inner);
  Run(m_alice, "history 1:10002", "zvhost: history of 1:10002: " + std::to_string(parts) + " rows");
  Run(m_bob, "history 1:10001", "zvhost: history of 1:10001: " + std::to_string(parts) + " rows");
  Quit(m_alice);
  Quit(m_bob);
}

// The contact's items come from its announce; my portals from my own
// list. A request with nothing to answer writes nothing: the next
// request's answer follows it at once.
TEST_F(HallChatHost, TheDataRequestsAreAnsweredForTheHeadersContact) {
  ASSERT_NO_FATAL_FAILURE(StartFriends());
  const size_t bobMark = m_bob.child.Output().size();
  Run(m_alice, "presence open", "presence documents loaded");
  ASSERT_TRUE(m_alice.child.Send("note own " + plat::Utf8ToGbk("爱丽丝的说明")));
  Run(m_alice, "recommurl http://alice.example/1 first", "own recommended address http://alice.example/1");
  Run(m_alice, "recommurl http://alice.example/2 newest", "own recommended address http://alice.example/2");
  Run(m_alice, "shortcut recomm 1 http://video.example/a film", "own RecommShortcut");
  Run(m_alice, "shortcut recent 2 http://game.example/a game", "own RecentVisitShortcut");
  Run(m_alice, "announce 1:10002", "presence announced");
  for (int kind : {1, 9, 50, 51}) {
    const std::string stored = "2281 presence kind " + std::to_string(kind) + " from 1:10001: ";
    for (int waited = 0; waited < kWaitMs && m_bob.child.Output().find(stored, bobMark) == std::string::npos;
         waited += 50)
      m_bob.child.WaitFor("\x01 nothing", 50);
  }
  Run(m_bob, "prsnitems 1:10001", "1:10001 has 4 presence items");
  Run(m_bob, "ptres 1 1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b movie.douban.com films http://b/", "portal 1b1b");
  Run(m_bob, "ptres 1 2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c movie.douban.com more http://c/", "portal 2c2c");

  const struct {
    int code;
    const char* who;
    std::vector<std::string> answers;  // after "zvhost: socialhall slot ", up to the header
  } cases[] = {
      {200004, "1:10001", {"100004 1:10001 note \"" + plat::Utf8ToGbk("爱丽丝的说明") + "\""}},
      {200005, "1:10001", {"100005 1:10001 kind 0 \"newest\""}},
      {200011, "1:10001", {"100011 1:10001 item 0 of 2 key 0 kind 0 \"first\"", "100011 1:10001 item 1 of 2 key 1 kind 0 \"newest\""}},
      {200012, "1:10001", {"100012 1:10001 item 1 of 3 key 0 kind 5 \"film\"", "100012 1:10001 item 2 of 3 key 1 kind 5 \"game\""}},
      // Both portals have the type the hall would find them by: numbers
      // from above it keep them apart.
      {200013, "1:10001", {"100013 1:10001 item 2 of 4 key 0 kind 4 \"films\"", "100013 1:10001 item 3 of 4 key 1 kind 4 \"more\""}},
      {200011, "1:10003", {}},  // no contact
      {200004, "1:10001", {"100004 1:10001 note "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Run(m_bob, "companion socialhall slot " + std::to_string(c.code) + " " + c.who + " -",
        "zvhost: socialhall slot " + std::to_string(c.code) + " " + c.who);
    for (const std::string& answer : c.answers) {
      const std::string line = m_bob.child.WaitFor("zvhost: socialhall slot 1000", kWaitMs);
      EXPECT_EQ(line.compare(0, 24 + answer.size(), "zvhost: socialhall slot " + answer), 0) << line;
      // Not reachable by the service's lists here: status 0.
      EXPECT_NE(line.find(" head \"10001\" status 0 face ../GlobalActFace/L0-C.bmp"), std::string::npos)
          << line;
    }
  }
  // The empty answer wrote nothing before the note's.
  const std::string out = m_bob.child.Output();
  const size_t asked = out.find("zvhost: socialhall slot 200011 1:10003");
  ASSERT_NE(asked, std::string::npos);
  EXPECT_EQ(out.find("zvhost: socialhall slot 1000", asked), out.find("zvhost: socialhall slot 100004", asked)) << out;
  Quit(m_alice);
  Quit(m_bob);
}

}  // namespace
}  // namespace zvtest
