// Two signed-in hosts, each with the link tests' program as its hall (it
// sends every slot back, so the host prints what it wrote into the hall's
// ring): a chat the hall sends goes to the other host's core and reaches
// the other hall as a received chat, each way, with its header and its row
// in both chat histories; a long markup text goes in whole envelopes, in
// order, nothing lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

std::string HexOf(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    unsigned char b = static_cast<const unsigned char*>(data)[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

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
    m_namespaces.push_back("t" + std::to_string(::getpid()) + "-" + h.account.nickname);
    h.kobjNs = m_namespaces.back();
    ASSERT_NO_FATAL_FAILURE(Launch(h));
    ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << h.child.Output();
    ASSERT_NO_FATAL_FAILURE(SignIn(h));
  }

  void StartFriends() {
    StartService(false);
    ASSERT_NO_FATAL_FAILURE(StartWithHall(m_alice));
    ASSERT_NO_FATAL_FAILURE(StartWithHall(m_bob));
    Befriend(m_alice, m_bob, 0, 0);
    Befriend(m_bob, m_alice, 0, 0);
  }

  Host m_alice{kAlice};
  Host m_bob{kBob};
  std::vector<std::string> m_namespaces;
};

TEST_F(HallChatHost, AChatCrossesEachWayFromHallToHallAndStaysInBothHistories) {
  ASSERT_NO_FATAL_FAILURE(StartFriends());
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
  EXPECT_NE(atBob.find(" face ../GlobalActFace/L0-C.bmp"), std::string::npos) << atBob;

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

}  // namespace
}  // namespace zvtest
