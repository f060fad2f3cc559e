// clipbridge as Chromium runs it: a child process with one message on its
// standard input and one answer on its output, posting to a receiver here.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/sha.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/kernel/kobj.h"
#include "platform/window.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"
#include "webclip/clipbridge/bridge.h"

namespace {

using clipbridge::kExtensionOrigin;
using shareagent::CShareAgent;
using shareagent::ShareAgentMsg;

// The bridge's posts reach a Receiver by this pair of names, so changing them here alone would
// leave the tests that expect a clip without one.
const char16_t kAgent[] = u"MV_SNIPVANE_OBJ";
const char kRecver[] = "MV_SNIPVANE_RECVER";

// Texts in UTF-8, whatever the narrow literals become.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The length is separate from the body so that a case can misstate it: Frame("{}", 0xFFFFFFFFu) is
// six bytes that announce almost 4 GiB. It is in the machine's own byte order, as native messages
// are.
std::string Frame(const std::string& body, uint32_t length) {
  return std::string(reinterpret_cast<const char*>(&length), 4) + body;
}
std::string Frame(const std::string& body) { return Frame(body, static_cast<uint32_t>(body.size())); }

// The status stays -1 when the child could not be started, a value no case expects, so a missing
// program fails the comparison.
struct Result {
  int status = -1;
  std::string output;
  // The answer's JSON when the output is one well-framed message.
  std::string Answer() const {
    uint32_t n = 0;
    // Tested first because size() - 4 is unsigned and would wrap for a shorter output. A refused
    // caller, which gets no answer, also ends here.
    if (output.size() < 4) return "(none)";
    std::memcpy(&n, output.data(), 4);
    // The length must match to the byte, so stray output or a second message shows as a bad frame.
    // {"ok":true} arrives as 15 bytes: a length of 11, then 11 bytes.
    return n == output.size() - 4 ? output.substr(4) : "(bad frame)";
  }
};

// Child::Send ends what it writes with a line feed: one byte past a
// message, which the host never reads.
Result Bridge(const std::vector<std::string>& args, const std::string& input) {
  zvtest::Child c;
  Result r;
  if (!c.Start(zvtest::BinDir() + "clipbridge", args)) return r;
  c.Send(input);
  r.status = c.Finish(60000);
  r.output = c.Output();
  return r;
}
Result Bridge(const std::string& input) { return Bridge({kExtensionOrigin}, input); }

struct Clip {
  int32_t kind = 0;
  std::vector<std::u16string> texts;
};

struct Recorder : shareagent::CShareAgentListener {
  std::vector<Clip> clips;
  // Runs from Take's dispatch loop, so clips is filled on the test's own thread. ReadText moves on
  // through the message and returns false when no text is left.
  int32_t OnMessage(ShareAgentMsg& m, uint32_t, ShareAgentMsg*) override {
    Clip c{m.kind, {}};
    for (std::u16string t; m.ReadText(t);) c.texts.push_back(t);
    clips.push_back(c);
    return 0;
  }
};

// A receiver in this process, as the dock registers it in the host.
class Receiver {
 public:
  Receiver() : m_agent(kAgent, kRecver, &m_recorder) {}
  bool Registered() const { return m_agent.RegisterResult() == 0; }
  // The clips posted so far, waiting a while for the first.
  std::vector<Clip> Take(int waitMs = 5000) {
    plat::WindowMessage m;
    // After the first message each wait is 200 ms, so Take ends at a quiet spell and not at the
    // first clip; a second one posted by mistake is caught too.
    for (int wait = waitMs; plat::GetMessage(m, static_cast<uint32_t>(wait)); wait = 200) plat::DispatchMessage(m);
    // Moving the vector out leaves the member empty, so each call returns just the clips since the
    // call before.
    return std::move(m_recorder.clips);
  }

 private:
  // Declared before the agent, which is given a pointer to it: members are destroyed in reverse
  // order, so the recorder outlives the agent.
  Recorder m_recorder;
  CShareAgent m_agent;
};

// A valid message, so the cases that pair it with a wrong origin can be refused for the caller
// alone.
const std::string kPage = R"({"kind":1,"url":"http://a.example/p","title":"t","html":"<p>x</p>"})";

// There are two kinds of refusal. A wrong or absent origin ends with status 1 and no output; a bad
// message from the right origin ends with status 0 and a framed error that the extension can read.
TEST(ClipBridge, RefusesOtherCallersAndBadMessagesWithAnAnswer) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string answer;
  };
  const std::string origin = kExtensionOrigin;
  // The line feed from Send counts in the short inputs: "length cut" delivers three bytes where
  // four are needed, and "body cut" announces ten bytes too many, of which one comes. Where a
  // field is repeated, the first value is good and the later one bad, so a parser that kept the
  // first would wrongly accept it.
  const std::vector<Case> cases = {
      {"no origin", {}, Frame(kPage), 1, "(none)"},
      {"another extension", {"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}, Frame(kPage), 1, "(none)"},
      {"origin with more after it", {origin + "x"}, Frame(kPage), 1, "(none)"},
      // A host that read the body first would find it cut.
      {"length one over the cap", {origin}, Frame("", clipbridge::kMessageCap + 1), 0, R"({"error":"too large"})"},
      {"largest length", {origin}, Frame("{}", 0xFFFFFFFFu), 0, R"({"error":"too large"})"},
      {"no input", {origin}, "", 0, R"({"error":"bad message"})"},
      {"length cut", {origin}, std::string("\x05\x00", 2), 0, R"({"error":"bad message"})"},
      {"body cut", {origin}, Frame(kPage, static_cast<uint32_t>(kPage.size() + 10)), 0, R"({"error":"bad message"})"},
      {"empty body", {origin}, Frame(""), 0, R"({"error":"bad message"})"},
      {"bad JSON", {origin}, Frame(R"({"kind":1,"url":)"), 0, R"({"error":"bad message"})"},
      {"not an object", {origin}, Frame(R"(["kind",1])"), 0, R"({"error":"bad message"})"},
      {"deep nesting", {origin}, Frame(std::string(200000, '[')), 0, R"({"error":"bad message"})"},
      {"a number field", {origin}, Frame(R"({"kind":1,"url":"u","title":5,"html":"h"})"), 0,
       R"({"error":"bad message"})"},
      {"a null field", {origin}, Frame(R"({"kind":1,"url":"u","title":null,"html":"h"})"), 0,
       R"({"error":"bad message"})"},
      {"kind 2", {origin}, Frame(R"({"kind":2,"url":"u","title":"t","html":"h"})"), 0, R"({"error":"bad message"})"},
      {"kind as text", {origin}, Frame(R"({"kind":"1","url":"u","title":"t","html":"h"})"), 0,
       R"({"error":"bad message"})"},
      {"kind 1.5", {origin}, Frame(R"({"kind":1.5,"url":"u","title":"t","html":"h"})"), 0,
       R"({"error":"bad message"})"},
      {"kind 3 without text", {origin}, Frame(R"({"kind":3,"url":"u","title":"t","html":"h"})"), 0,
       R"({"error":"bad message"})"},
      {"kind given again as text", {origin}, Frame(R"({"kind":1,"url":"u","title":"t","html":"h","kind":"3"})"), 0,
       R"({"error":"bad message"})"},
      {"a field given again as an object", {origin},
       Frame(R"({"kind":1,"url":"u","title":"t","html":"h","url":{"url":"v"}})"), 0, R"({"error":"bad message"})"},
      {"a string after the object", {origin}, Frame(R"({"kind":1,"url":"u","title":"t","html":"h"} "x")"), 0,
       R"({"error":"bad message"})"},
      {"a field missing", {origin}, Frame(R"({"kind":1,"url":"u","title":"t"})"), 0, R"({"error":"bad message"})"},
      {"bad UTF-8", {origin}, Frame("{\"kind\":1,\"url\":\"u\",\"title\":\"\xff\xfe\",\"html\":\"h\"}"), 0,
       R"({"error":"bad message"})"},
      {"lone surrogate", {origin}, Frame(R"({"kind":1,"url":"u","title":"\ud800","html":"h"})"), 0,
       R"({"error":"bad message"})"},
  };
  // Registered for the whole table, so a clip posted in spite of an error answer would be recorded
  // and seen at the end.
  Receiver receiver;
  ASSERT_TRUE(receiver.Registered());
  for (const Case& c : cases) {
    const Result r = Bridge(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.Answer(), c.answer) << c.what;
  }
  EXPECT_TRUE(receiver.Take(500).empty());
}

TEST(ClipBridge, PostsPagesAndSelectionsAsUtf16Texts) {
  struct Case {
    const char* what;
    std::string json;
    int32_t kind;
    std::vector<std::u16string> texts;
  };
  // A page large enough to have its room in the heap touched while it is
  // parsed.
  std::string bigHtml;
  // The expected text is built in step with the UTF-8 one and not converted from it, so a
  // conversion error cannot hide on both sides.
  std::u16string bigHtml16;
  for (int i = 0; bigHtml.size() < clipbridge::kWarmBytes + 5000; ++i) {
    const std::string n = std::to_string(i);
    bigHtml += U8(u8"<p>段落 ") + n + "</p>";
    bigHtml16 += u"<p>段落 " + std::u16string(n.begin(), n.end()) + u"</p>";
  }
  // Expected texts stand in posting order, whatever the order in the JSON: the escapes case has
  // html first and still yields url, title, html. U+1F600 becomes the pair D83D DE00. The u"b"
  // after it is a literal of its own because a hex escape takes in the hex digits that follow, and
  // b is one.
  std::vector<Case> cases = {
      {"page", U8(u8R"({"kind":1,"url":"http://a.example/p","title":"新闻","html":"<p>图书馆</p>"})"), 1,
       {u"http://a.example/p", u"新闻", u"<p>图书馆</p>"}},
      {"selection with a character outside the basic plane",
       U8(u8R"({"kind":3,"url":"http://a.example/p","title":"","text":"a😀b","html":"<p>a😀b</p>"})"), 3,
       {u"http://a.example/p", u"", u"a\xD83D\xDE00" u"b", u"<p>a\xD83D\xDE00" u"b</p>"}},
      {"escapes, as the browser writes them",
       R"({"html":"\u003Cp\u003E\"q\"\n\ud83d\ude00","title":"\u65b0","url":"u","kind":1,"more":[1]})", 1,
       {u"u", u"\u65b0", u"<p>\"q\"\n\xD83D\xDE00"}},
      {"fields inside other values left alone, the last of a repeated one kept",
       R"({"kind":3,"more":{"url":"x","kind":1},"url":"a","url":"b","title":"t","text":"s","html":"h","list":["html"]})", 3,
       {u"b", u"t", u"s", u"h"}},
      {"a large page", R"({"kind":1,"url":"u","title":"t","html":")" + bigHtml + "\"}", 1, {u"u", u"t", bigHtml16}},
  };
  Receiver receiver;
  ASSERT_TRUE(receiver.Registered());
  for (const Case& c : cases) {
    const Result r = Bridge(Frame(c.json));
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.Answer(), R"({"ok":true})") << c.what;
    const std::vector<Clip> got = receiver.Take();
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0].kind, c.kind) << c.what;
    EXPECT_EQ(got[0].texts, c.texts) << c.what;
  }
}

TEST(ClipBridge, TellsWhenNoHostTakesTheClip) {
  EXPECT_EQ(Bridge(Frame(kPage)).Answer(), R"({"error":"host not running"})") << "never started";
  // A host that died leaves its record: the post fails.
  zvtest::Child host;
  // The host is a process of its own here, since a receiver inside the test could not be killed
  // without ending the test.
  ASSERT_TRUE(host.Start(zvtest::BinDir() + "clipsender", {"receive"}));
  // The kill must come after the registration, or there would be no record left behind to post to.
  ASSERT_FALSE(host.WaitFor("registered 0", 20000).empty()) << host.Output();
  ::kill(host.Pid(), SIGKILL);
  // Waits for the killed process to be gone, otherwise the bridge might still find it alive.
  host.Finish(20000);
  EXPECT_EQ(Bridge(Frame(kPage)).Answer(), R"({"error":"host not running"})") << "died";
}

// Without a namespace named in the environment, the host and the dock meet
// in the one of the install they are in.
TEST(ClipBridge, PostsInTheNamespaceOfItsInstall) {
  zvtest::TempInstall install;
  install.CopyFromBin({"clipbridge", "clipsender", "libzvplatform.so"});
  for (const char* p : {"clipbridge", "clipsender"}) ASSERT_EQ(::chmod((install.program() + p).c_str(), 0755), 0);
  // Copied into a string because unsetenv may make the pointer from getenv invalid. Empty stands
  // for unset, and then nothing is put back at the end.
  const std::string testNamespace = std::getenv("ZV_KOBJ_NS") ? std::getenv("ZV_KOBJ_NS") : "";
  ::unsetenv("ZV_KOBJ_NS");
  {
    zvtest::Child host;
    ASSERT_TRUE(host.Start(install.program() + "clipsender", {"receive"}));
    EXPECT_FALSE(host.WaitFor("registered 0", 20000).empty()) << host.Output();
    zvtest::Child bridge;
    // Started directly because the helper Bridge runs the program in the build's folder, not the
    // installed copy.
    ASSERT_TRUE(bridge.Start(install.program() + "clipbridge", {kExtensionOrigin}));
    bridge.Send(Frame(kPage));
    EXPECT_EQ(bridge.Finish(60000), 0);
    EXPECT_EQ(bridge.Output().substr(4), R"({"ok":true})");
    EXPECT_FALSE(host.WaitFor("clip 1 ", 20000).empty()) << host.Output();
    host.Finish(0);
  }
  plat::RemoveKobjFolder();  // the install's, as the environment names none
  // Put back only after the removal, which would otherwise act on the folder of the namespace
  // named here.
  if (!testNamespace.empty()) ::setenv("ZV_KOBJ_NS", testNamespace.c_str(), 1);
}

// The largest page whose queued clip fits beside the receiver's record, and
// one a little larger, refused before it is posted.
TEST(ClipBridge, AClipTheHeapCannotHoldIsTooLarge) {
  // url "u", empty title: payload 17 + 2n bytes, node 16 more, rounded to 8.
  const size_t fitting = (clipbridge::kClipRoom - 48) / 2;
  Receiver receiver;
  ASSERT_TRUE(receiver.Registered());
  // The refused size goes first, while this test has queued nothing, so the refusal is due to the
  // size alone.
  for (const auto& [html, answer] : std::vector<std::pair<size_t, std::string>>{
           {fitting + 4, R"({"error":"too large"})"}, {fitting, R"({"ok":true})"}}) {
    const Result r = Bridge(Frame(R"({"kind":1,"url":"u","title":"","html":")" + std::string(html, 'h') + "\"}"));
    EXPECT_EQ(r.Answer(), answer) << html;
    const std::vector<Clip> got = receiver.Take(answer == R"({"ok":true})" ? 5000 : 500);
    ASSERT_EQ(got.size(), answer == R"({"ok":true})" ? 1u : 0u) << html;
    if (!got.empty()) {
      EXPECT_EQ(got[0].texts.at(2).size(), html);
    }
  }
}

// The room asked of the heap is the written payload exactly, for texts of
// every width and for runs that end anywhere in a 16-byte step.
TEST(ClipBridge, PayloadBytesAreTheWrittenPayload) {
  const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87", emoji = "\xF0\x9F\x98\x80", latin = "\xC3\xA9";
  std::string mixed;
  // The pattern repeats every 30 steps, or 96 bytes. It begins emoji, accented letter, a, Chinese
  // pair, a, emoji, so characters of unlike width stand side by side.
  for (int i = 0; i < 600; ++i) mixed += i % 5 == 0 ? emoji : i % 3 == 0 ? chinese : i % 2 ? latin : "a";
  struct Case {
    const char* what;
    int32_t kind;
    std::string html;
  };
  std::vector<Case> cases = {
      {"empty", 1, ""}, {"ASCII", 1, std::string(5000, 'a')}, {"mixed widths, a selection", 3, mixed}};
  for (size_t n = 1; n <= 40; ++n) cases.push_back({"a run cut short", 1, mixed.substr(0, 4000 + n)});
  for (const Case& c : cases) {
    clipbridge::Clip clip;
    clip.kind = c.kind;
    clip.url = "http://a.example/" + chinese;
    // For the mixed text, 17 bytes end three bytes into its second emoji. The trimming below drops
    // those three and leaves a title of 18 bytes: the leading emoji and 14 bytes of text.
    clip.title = emoji + c.html.substr(0, 17);
    // Byte 333 of the mixed text is the end of a character, three repeats of 96 bytes and 45 more,
    // so this cut needs no trimming.
    if (c.kind == 3) clip.text = c.html.substr(0, 333);
    clip.html = c.html;
    // Cut sequences at the end are no input the parser passes on.
    while (!clip.html.empty() && nlohmann::json::accept("\"" + clip.html + "\"") == false) clip.html.pop_back();
    while (!clip.title.empty() && nlohmann::json::accept("\"" + clip.title + "\"") == false) clip.title.pop_back();
    // The reference is the payload ClipTexts really writes, fed in posting order; PayloadBytes has
    // to reach the same size from the clip's fields alone.
    shareagent::ClipTexts texts(clip.kind);
    for (const std::string* t : {&clip.url, &clip.title, &clip.text, &clip.html})
      if (t != &clip.text || clip.kind == 3) texts.AddUtf8(t->data(), t->size());
    EXPECT_EQ(clipbridge::PayloadBytes(clip), texts.Message().payload.size()) << c.what << " " << c.html.size();
  }
}

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(ZV_SOURCE_ROOT) + "/" + path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The extension's ID is the first half of the SHA-256 of its key, digits
// written a to p; the host, its manifest and the browser must agree on it.
TEST(ClipBridge, TheManifestsNameTheExtensionOfTheKey) {
  const nlohmann::json manifest = nlohmann::json::parse(ReadSource("webclip/extension/manifest.json"));
  std::string der, digest;
  // With true the source pushes its whole input through at once, so der is filled when the
  // statement ends. The filters own what is attached to them with new.
  CryptoPP::StringSource(manifest.at("key").get<std::string>(), true,
                         new CryptoPP::Base64Decoder(new CryptoPP::StringSink(der)));
  CryptoPP::SHA256 sha;
  CryptoPP::StringSource(der, true, new CryptoPP::HashFilter(sha, new CryptoPP::StringSink(digest)));
  std::string id;
  // Two letters per byte, high half first: 0x3F gives d and p, and 16 bytes make 32 letters. The
  // unsigned cast keeps bytes from 0x80 up from shifting as negative numbers.
  for (size_t i = 0; i < 16; ++i) {
    id += static_cast<char>('a' + (static_cast<unsigned char>(digest[i]) >> 4));
    id += static_cast<char>('a' + (static_cast<unsigned char>(digest[i]) & 15));
  }
  EXPECT_EQ(std::string(kExtensionOrigin), "chrome-extension://" + id + "/");

  zvtest::TempInstall install;
  const std::string profile = install.install() + "profile";
  int status = -1;
  zvtest::RunCommand("'" + std::string(ZV_SOURCE_ROOT) + "/webclip/clipbridge/install-host.sh' '" + zvtest::BinDir() +
                         "' '" + profile + "' >/dev/null",
                     &status);
  ASSERT_EQ(status, 0);
  std::ifstream in(profile + "/NativeMessagingHosts/" + clipbridge::kHostName + ".json");
  // Parsed without exceptions: a missing or broken file gives a discarded value, which the
  // is_object check reports.
  const nlohmann::json host = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(host.is_object());
  EXPECT_EQ(host.value("name", ""), clipbridge::kHostName);
  EXPECT_EQ(host.value("type", ""), "stdio");
  EXPECT_EQ(host.value("allowed_origins", nlohmann::json()), nlohmann::json::array({kExtensionOrigin}));
  // The path must be absolute and end in /clipbridge, which is 11 characters. The size test before
  // compare keeps size() - 11 from wrapping on a short path.
  const std::string path = host.value("path", "");
  EXPECT_TRUE(!path.empty() && path[0] == '/' && path.size() > 10 &&
              path.compare(path.size() - 11, 11, "/clipbridge") == 0)
      << path;
}

}  // namespace
