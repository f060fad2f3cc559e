/*
 * Drives the dock at three levels: the listener called directly with built messages, the exported
 * init function with a real sender agent, and the built library's symbol table. The callbacks copy
 * what they receive into global lists, which each test clears before use and then compares for
 * kind, order and content.
 */
#include "webclip/clipdock/dock.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/window.h"
#include "tests/support/testing.h"
#include "webclip/clipdock/digest.h"

namespace clipdock {
namespace {

struct Call {
  int32_t kind;
  std::string url, title, body;
  int32_t lengths[3];
};
std::vector<Call> g_calls;
std::vector<Call> g_otherCalls;

// Copies by the given lengths, as the callback's pointers need not outlast the call, then checks
// that a zero follows the url and the body.
void Record(std::vector<Call>& to, int32_t kind, const char* url, int32_t ul, const char* title, int32_t tl,
            const char* body, int32_t bl) {
  to.push_back({kind, std::string(url, static_cast<size_t>(ul)), std::string(title, static_cast<size_t>(tl)),
                std::string(body, static_cast<size_t>(bl)), {ul, tl, bl}});
  EXPECT_EQ(url[ul], 0);
  EXPECT_EQ(body[bl], 0);
}
void ZV_STDCALL OnClip(int32_t k, const char* u, int32_t ul, const char* t, int32_t tl, const char* b, int32_t bl) {
  Record(g_calls, k, u, ul, t, tl, b, bl);
}
void ZV_STDCALL OnOther(int32_t k, const char* u, int32_t ul, const char* t, int32_t tl, const char* b, int32_t bl) {
  Record(g_otherCalls, k, u, ul, t, tl, b, bl);
}

shareagent::ShareAgentMsg Clip(int32_t kind, const std::vector<std::u16string>& texts) {
  shareagent::ShareAgentMsg m;
  m.kind = kind;
  for (const auto& t : texts) m.AddValue({4, t.data(), 0, static_cast<int32_t>(t.size())});
  return m;
}

// Once the tags are gone this is a 95-byte line and four short ones, enough for a digest. Of the
// four line feeds after d, the digest keeps two.
const std::u16string kPage = u"<p>" + std::u16string(95, u'x') + u"</p>\na\nb\nc\nd\n\n\n\n";

TEST(Dock, ClipsBecomeCallbacksInOrder) {
  CDockListener dock;
  dock.callback = OnClip;
  dock.digestMaxBytes = kDefaultDigestMaxBytes;
  struct Case {
    const char* what;
    shareagent::ShareAgentMsg message;
    std::vector<int32_t> kinds;
    std::vector<std::string> bodies;
  };
  shareagent::ShareAgentMsg cut = Clip(1, {u"http://u/", u"T"});
  // This third value carries 2 where the texts made by Clip carry 4, and has no data. Both
  // callbacks must still come, with empty bodies.
  cut.AddValue({2, nullptr, 5, 0});
  const std::string html = WideToAnsi(kPage);
  const std::string digest = std::string(95, 'x') + "\na\nb\nc\nd\n\n";
  const std::vector<Case> cases = {
      {"page", Clip(1, {u"http://u/", u"\u6807\u9898", kPage}), {2, 1}, {digest, html}},
      {"selection", Clip(3, {u"http://u/", u"\u6807\u9898", u"sel \u4e2d", kPage}), {3, 1}, {"sel \xd6\xd0", html}},
      {"a page with a missing html", cut, {2, 1}, {"", ""}},
      {"a page whose html is short", Clip(1, {u"http://u/", u"T", u"<b>x</b>"}), {2, 1}, {"", "<b>x</b>"}},
      {"unknown kind", Clip(2, {u"http://u/", u"T", kPage}), {}, {}},
      {"fresh message", shareagent::ShareAgentMsg(), {}, {}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    // A copy, because OnMessage takes a non-const message and the table is const.
    shareagent::ShareAgentMsg m = c.message;
    dock.OnMessage(m, 0, nullptr);
    std::vector<int32_t> kinds;
    std::vector<std::string> bodies;
    for (const Call& call : g_calls) {
      kinds.push_back(call.kind);
      bodies.push_back(call.body);
      EXPECT_EQ(call.url, "http://u/") << c.what;
      EXPECT_EQ(call.lengths[0], 9) << c.what;
    }
    // For dropped messages the loop above checks nothing; this comparison with an empty list does.
    EXPECT_EQ(kinds, c.kinds) << c.what;
    EXPECT_EQ(bodies, c.bodies) << c.what;
  }
}

TEST(Dock, TextsBecomeGbk) {
  EXPECT_EQ(WideToAnsi(u""), "");
  EXPECT_EQ(WideToAnsi(u"a\u4e2d\u6587"), "a\xd6\xd0\xce\xc4");
  // Outside the basic plane and unpaired halves: no GBK form.
  const std::string outside = WideToAnsi(u"x\U0001F600y");
  EXPECT_EQ(outside.front(), 'x');
  EXPECT_EQ(outside.back(), 'y');
  // Leaves open whether a surrogate pair becomes one question mark or two.
  EXPECT_EQ(outside.find_first_not_of("x?y"), std::string::npos) << outside;
  EXPECT_EQ(WideToAnsi(std::u16string(1, char16_t(0xD800))), "?");
}

TEST(Dock, TheFirstInitRegistersAndKeepsItsCallback) {
  // The agent is global to the process and a second init is refused, so this must be the first
  // init call in the test program.
  ASSERT_EQ(InitWebDigestDock(OnClip), 1);
  EXPECT_EQ(InitWebDigestDock(OnOther), 0);
  shareagent::CShareAgent sender(u"MV_SNIPVANE_OBJ", nullptr, nullptr);
  const uint32_t node = sender.FindAgent("MV_SNIPVANE_RECVER");
  ASSERT_NE(node, 0u);
  g_calls.clear();
  ASSERT_TRUE(sender.PostMsg(node, Clip(3, {u"http://s/", u"t", u"\U0001F600", u"<i>h</i>"})));
  // The one posted message yields both callbacks below.
  EXPECT_EQ(plat::ProcessMessages(), 1);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].kind, 3);
  EXPECT_EQ(g_calls[1].kind, 1);
  // The page body arrives with its tags; only the digest is stripped.
  EXPECT_EQ(g_calls[1].body, "<i>h</i>");
  EXPECT_TRUE(g_otherCalls.empty());
}

TEST(Dock, TheLibraryExportsOnlyItsEntry) {
  std::set<std::string> names;
  ASSERT_TRUE(zvtest::DefinedExports(zvtest::BinDir() + "/libclipdock.so", names));
  // Comparing whole sets also catches a symbol exported by accident.
  EXPECT_EQ(names, (std::set<std::string>{"InitWebDigestDock"}));
}

}  // namespace
}  // namespace clipdock
