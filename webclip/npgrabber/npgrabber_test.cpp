// npgrabber as a browser sees it: the built library loaded by a fake
// browser, its clips taken by a receiver in this process.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/window.h"
#include "tests/support/testing.h"
#include "webclip/npgrabber/fakebrowser.h"
#include "webclip/shareagent/testdock.h"

namespace npgrabber {
namespace {

std::string Library() { return zvtest::BinDir() + "/libnpgrabber.so"; }

// A browser with one element of the plug-in's type and its object.
class NpGrabber : public ::testing::Test {
 protected:
  // The object comes with a reference that the fixture holds for the whole test. A failed step
  // leaves the later pointers null.
  void SetUp() override {
    ASSERT_TRUE(browser.Start());
    instance = browser.NewInstance(kMime);
    ASSERT_NE(instance, nullptr);
    object = browser.Scriptable(instance);
    ASSERT_NE(object, nullptr);
  }
  // Runs after a failed SetUp too, hence the null checks. Tests that destroy the instance
  // themselves set it to null so that it is not destroyed twice.
  void TearDown() override {
    if (object != nullptr) FakeBrowser::ReleaseObject(object);
    if (instance != nullptr) {
      EXPECT_EQ(browser.Destroy(instance), 0);
    }
    // Holds only once both the script's reference and the plug-in's own are gone, so it comes
    // after Destroy. The counters are static and shared by all browsers of the process, so a leak
    // would show in later tests as well.
    EXPECT_EQ(FakeBrowser::LiveObjects(), 0);

    EXPECT_EQ(FakeBrowser::NamesOut(), 0);
  }
  static constexpr const char* kMime = "application/x-mvsnipvane-plugin-chrome";
  FakeBrowser browser{Library()};
  NPP instance = nullptr;
  NPObject* object = nullptr;
  plat::MessageBoxRecorder boxes;
};

TEST(NpGrabberLibrary, ExportsItsFourEntriesAndTheMimeType) {
  std::set<std::string> names;
  // The sets are compared whole, so an additional exported symbol fails the test just as a missing
  // one does.
  ASSERT_TRUE(zvtest::DefinedExports(Library(), names));
  EXPECT_EQ(names, (std::set<std::string>{"NP_GetEntryPoints", "NP_Initialize", "NP_Shutdown",
                                           "NP_GetMIMEDescription"}));
  FakeBrowser browser(Library());
  ASSERT_TRUE(browser.Loaded());
  EXPECT_STREQ(browser.mimeDescription(), "application/x-mvsnipvane-plugin-chrome");
}

TEST(NpGrabberLibrary, FillsTheEntryPointsAndChecksTheBrowserTable) {
  FakeBrowser browser(Library());
  ASSERT_TRUE(browser.Loaded());
  // Called without Start, so that the entry points are checked before the library has been given
  // any browser table.
  ASSERT_EQ(browser.getEntryPoints(&browser.plugin), 0);
  const NPPluginFuncs& f = browser.plugin;
  EXPECT_EQ(f.version, 22);
  const std::vector<const void*> entries = {
      reinterpret_cast<const void*>(f.newp),     reinterpret_cast<const void*>(f.destroy),
      reinterpret_cast<const void*>(f.setwindow), reinterpret_cast<const void*>(f.newstream),
      reinterpret_cast<const void*>(f.destroystream), reinterpret_cast<const void*>(f.asfile),
      reinterpret_cast<const void*>(f.writeready), reinterpret_cast<const void*>(f.write),
      reinterpret_cast<const void*>(f.print),     reinterpret_cast<const void*>(f.event),
      reinterpret_cast<const void*>(f.urlnotify), reinterpret_cast<const void*>(f.getvalue),
      reinterpret_cast<const void*>(f.setvalue)};
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_NE(entries[i], nullptr) << "entry " << i;
  // The table was zeroed by FakeBrowser, so null here means the library left the field alone.
  EXPECT_EQ(f.javaClass, nullptr);

  // The codes are those NP_Initialize gives: 3 for a missing or short table, 8 for a major version
  // other than 0. The short table has a good version and the wrong version a full size, so each
  // row fails for one reason only.
  struct Case {
    const char* what;
    bool table;
    uint16_t version;
    size_t size;
    NPError expected;
  } cases[] = {
      {"no table", false, 0, sizeof(NPNetscapeFuncs), 3},
      {"a table that ends before the object functions", true, 27, kNPNetscapeFuncsNeeded - 1, 3},
      {"major version 1", true, 0x0100 | 27, sizeof(NPNetscapeFuncs), 8},
      {"major version 0", true, 27, sizeof(NPNetscapeFuncs), 0},
  };
  for (const Case& c : cases) {
    // Each case changes its own copy, and the browser's table stays good for the call after the
    // loop.
    NPNetscapeFuncs table = browser.functions;
    table.version = c.version;
    table.size = static_cast<uint16_t>(c.size);
    EXPECT_EQ(browser.initialize(c.table ? &table : nullptr), c.expected) << c.what;
  }
  // The table accepted in the loop was a local that is gone by now, so the library is given the
  // browser's lasting one before it is shut down.
  EXPECT_EQ(browser.initialize(&browser.functions), 0);
  EXPECT_EQ(browser.shutdown(), 0);
}

TEST(NpGrabberLibrary, MakesInstancesOfItsTypeInAnyCase) {
  FakeBrowser browser(Library());
  ASSERT_TRUE(browser.Start());
  // 5 is the out-of-memory code New uses for a type it does not know. The second row is the real
  // type without its ending, so a match on the beginning alone would be caught.
  struct Case {
    const char* type;
    NPError expected;
  } cases[] = {
      {"text/plain", 5},
      {"application/x-mvsnipvane-plugin", 5},
      {"APPLICATION/X-MVSNIPVANE-PLUGIN-CHROME", 0},
      {"application/x-mvsnipvane-plugin-chrome", 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no row expects, so an error that was never written cannot pass for a
    // result.
    NPError e = -1;
    NPP instance = browser.NewInstance(c.type, &e);
    EXPECT_EQ(e, c.expected) << c.type;
    if (instance == nullptr) continue;
    EXPECT_NE(instance->pdata, nullptr) << c.type;
    NPWindow window{reinterpret_cast<void*>(0x1234), 0, 0, 10, 10};
    EXPECT_EQ(browser.plugin.setwindow(instance, &window), 0);
    EXPECT_EQ(browser.Destroy(instance), 0);
    // The record can still be read here: Destroy frees the plug-in's object, while FakeBrowser
    // keeps the NPP_t until it is itself destroyed.
    EXPECT_EQ(instance->pdata, nullptr);
  }
}

TEST_F(NpGrabber, HandsOutOneScriptableObjectAndNothingElse) {
  // Asking again makes no new object but adds a reference, which this caller has to give back like
  // the first.
  NPObject* again = browser.Scriptable(instance);
  EXPECT_EQ(again, object);
  // Ours, the first caller's and this one's.
  EXPECT_EQ(object->referenceCount, 3u);
  FakeBrowser::ReleaseObject(again);
  // A marker that is not null, to show that a refused variable leaves the caller's pointer as it
  // was. 14 lies right beside the one supported number, 15.
  NPObject* other = reinterpret_cast<NPObject*>(0x1);
  EXPECT_EQ(browser.plugin.getvalue(instance, 14, &other), 1);
  EXPECT_EQ(other, reinterpret_cast<NPObject*>(0x1));
  EXPECT_EQ(FakeBrowser::LiveObjects(), 1);
}

// Destroying the instance gives up only the plug-in's own reference: the count goes from 2 to 1
// and the object stays alive for the script until TearDown releases it.
TEST_F(NpGrabber, OutlivesItsInstanceWhileTheScriptHoldsIt) {
  ASSERT_EQ(browser.Destroy(instance), 0);
  instance = nullptr;
  EXPECT_EQ(FakeBrowser::LiveObjects(), 1);
  EXPECT_EQ(object->referenceCount, 1u);
}

TEST_F(NpGrabber, KnowsItsTwoMethodsByExactName) {
  struct Case {
    const char* name;
    bool known;
  } cases[] = {{"PickHTML", true}, {"PickSELTXT", true}, {"pickhtml", false}, {"PickHTML ", false}, {"", false}};
  // A receiver is present so that a clip sent for a wrong name would arrive and be noticed.
  shareagent::TestDock dock;
  ASSERT_TRUE(dock.Registered());
  for (const Case& c : cases) {
    EXPECT_EQ(FakeBrowser::HasMethod(object, c.name), c.known) << c.name;
    // The methods are not offered as properties either, not even under their right names.
    EXPECT_FALSE(object->_class->hasProperty(object, FakeBrowser::Id(c.name))) << c.name;
  }
  // An unknown name makes the call itself fail, whereas wrong arguments to a known method are
  // answered with true, as IgnoresWrongArgumentsWithTrue shows.
  EXPECT_FALSE(FakeBrowser::Invoke(object, "pickhtml", {FakeBrowser::Text("u"), FakeBrowser::Text("t"),
                                                        FakeBrowser::Text("h")}));
  NPVariant none{};
  EXPECT_FALSE(object->_class->invokeDefault(object, nullptr, 0, &none));
  EXPECT_EQ(plat::ProcessMessages(), 0);
  EXPECT_TRUE(dock.clips.empty());
}

TEST_F(NpGrabber, SendsPageAndSelectionClipsAsUtf16Texts) {
  shareagent::TestDock dock;
  ASSERT_TRUE(dock.Registered());
  // Four bytes that become two units: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D
  // give D83D and whose lower ten 0x200 give DE00.
  const std::string face = "\xF0\x9F\x98\x80";  // U+1F600
  const std::string han = "\xE4\xB8\xAD";       // U+4E2D
  // Kind is 1 for a page and 3 for a selection. Texts with a zero byte are built with an explicit
  // length, or they would end at it. The literal with the surrogate pair is cut before its b,
  // which would otherwise be read as one more hex digit.
  struct Case {
    const char* what;
    const char* method;
    std::vector<std::string> args;
    int32_t kind;
    std::vector<std::u16string> texts;
  } cases[] = {
      {"page", "PickHTML", {"http://a/", "T", "<p>x</p>"}, 1, {u"http://a/", u"T", u"<p>x</p>"}},
      {"empty title", "PickHTML", {"http://a/", "", "h"}, 1, {u"http://a/", u"", u"h"}},
      {"taken by byte length", "PickHTML", {"u", std::string("a\0b", 3), "h"}, 1,
       {u"u", std::u16string(u"a\0b", 3), u"h"}},
      {"outside the basic plane", "PickHTML", {"u", "a" + face, han + face + "b"}, 1,
       {u"u", u"a\xD83D\xDE00", u"\x4E2D\xD83D\xDE00" u"b"}},
      {"selection", "PickSELTXT", {"http://s/", "T", "sel " + han, "<b>h</b>"}, 3,
       {u"http://s/", u"T", u"sel \x4E2D", u"<b>h</b>"}},
  };
  for (const Case& c : cases) {
    // These variants only point into the strings of c.args, which outlive the call.
    std::vector<NPVariant> args;
    for (const std::string& a : c.args) args.push_back(FakeBrowser::Text(a));
    NPVariant result{};
    // Filled beforehand with a value of its own, so that the checks after the call show the
    // plug-in never writes the result.
    result.type = NPVariantType_Int32;
    result.value.intValue = 77;
    EXPECT_TRUE(FakeBrowser::Invoke(object, c.method, args, &result)) << c.what;
    EXPECT_EQ(result.type, NPVariantType_Int32) << c.what;
    EXPECT_EQ(result.value.intValue, 77) << c.what;
    dock.clips.clear();
    // The call only posts; the receiver gets the clip while messages are processed, one for each
    // call.
    EXPECT_EQ(plat::ProcessMessages(), 1) << c.what;
    ASSERT_EQ(dock.clips.size(), 1u) << c.what;
    EXPECT_EQ(dock.clips[0].kind, c.kind) << c.what;
    EXPECT_EQ(dock.clips[0].texts, c.texts) << c.what;
  }
  // The empty title is a text value of no units: 5 bytes between the others.
  FakeBrowser::Invoke(object, "PickHTML", {FakeBrowser::Text("u"), FakeBrowser::Text(""), FakeBrowser::Text("h")});
  dock.clips.clear();
  plat::ProcessMessages();
  ASSERT_EQ(dock.clips.size(), 1u);
  // Each text is a byte 4, a four-byte count of UTF-16 units with the low byte first, and then the
  // units: 7 + 5 + 7 = 19 bytes. The length is given because the literal is full of zero bytes.
  EXPECT_EQ(dock.clips[0].payload, std::string("\x04\x01\0\0\0u\0" "\x04\0\0\0\0" "\x04\x01\0\0\0h\0", 19));
  EXPECT_TRUE(boxes.boxes.empty());
}

// The number and the kinds of the arguments must both fit the method. A call that does not fit
// still answers true, so the script sees no failure, but it sends no clip and shows no box.
TEST_F(NpGrabber, IgnoresWrongArgumentsWithTrue) {
  shareagent::TestDock dock;
  ASSERT_TRUE(dock.Registered());
  const NPVariant s = FakeBrowser::Text("x");
  struct Case {
    const char* what;
    const char* method;
    std::vector<NPVariant> args;
  } cases[] = {
      {"a number as the html", "PickHTML", {s, s, FakeBrowser::Number(3)}},
      {"two strings", "PickHTML", {s, s}},
      {"four strings to the page method", "PickHTML", {s, s, s, s}},
      {"three strings to the selection method", "PickSELTXT", {s, s, s}},
      {"a null among four", "PickSELTXT", {s, NPVariant{NPVariantType_Null, {}}, s, s}},
  };
  for (const Case& c : cases) EXPECT_TRUE(FakeBrowser::Invoke(object, c.method, c.args)) << c.what;
  EXPECT_EQ(plat::ProcessMessages(), 0);
  EXPECT_TRUE(dock.clips.empty());
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(NpGrabber, TellsTheUserOnceAClipFindsNoHost) {
  const std::vector<NPVariant> page = {FakeBrowser::Text("http://a/"), FakeBrowser::Text("t"),
                                       FakeBrowser::Text("h")};
  // None registered; one whose window went away without unregistering.
  EXPECT_TRUE(FakeBrowser::Invoke(object, "PickHTML", page));
  // Registered only after the first call, so that call finds no receiver at all.
  shareagent::TestDock dock;
  ASSERT_TRUE(dock.Registered());
  // Now the registration is still there but its window is not, so this case fails at a later point
  // than the first. It has to end in the same message to the user.
  dock.LoseWindow();
  EXPECT_TRUE(FakeBrowser::Invoke(object, "PickHTML", page));
  // Two calls, two boxes: one for each failed clip.
  shareagent::ExpectNoHostBoxes(boxes, 2);
  EXPECT_TRUE(dock.clips.empty());
}

TEST_F(NpGrabber, DropsAPageTooLargeForTheHeapWithoutABox) {
  shareagent::TestDock dock;
  ASSERT_TRUE(dock.Registered());
  // 17 << 20 ASCII bytes, each of which becomes one two-byte unit.
  const std::string huge(17u << 20, 'x');  // 34 MiB as UTF-16
  // The receiver is there, so the missing-host message would be misleading; the clip is dropped
  // and the script still gets true.
  EXPECT_TRUE(FakeBrowser::Invoke(object, "PickHTML",
                                  {FakeBrowser::Text("u"), FakeBrowser::Text("t"), FakeBrowser::Text(huge)}));
  EXPECT_TRUE(boxes.boxes.empty());
  // The next clip still goes.
  EXPECT_TRUE(FakeBrowser::Invoke(object, "PickHTML",
                                  {FakeBrowser::Text("u"), FakeBrowser::Text("t"), FakeBrowser::Text("h")}));
  // Exactly one message, so the dropped page left nothing in the queue, and the room it asked for
  // did not stay taken.
  EXPECT_EQ(plat::ProcessMessages(), 1);
  ASSERT_EQ(dock.clips.size(), 1u);
  EXPECT_EQ(dock.clips[0].texts.back(), u"h");
}

// Two bytes of room a UTF-8 byte would be more than the heap has; the
// page's UTF-16 itself fits.
TEST_F(NpGrabber, SendsAChinesePageWhoseUtf16FitsTheHeap) {
  shareagent::TestDock dock;
  ASSERT_TRUE(dock.Registered());
  // 5,941,930 characters of 3 bytes, nearly the same UTF-8 size as the page that was dropped
  // above. Room reckoned at two bytes for each input byte would again be 34 MiB, so the size has
  // to come from the characters.
  std::string page;
  for (size_t i = 0; i < (17u << 20) / 3; ++i) page += "\xE4\xB8\xAD";  // 11 MiB as UTF-16
  EXPECT_TRUE(FakeBrowser::Invoke(object, "PickHTML",
                                  {FakeBrowser::Text("u"), FakeBrowser::Text("t"), FakeBrowser::Text(page)}));
  EXPECT_EQ(plat::ProcessMessages(), 1);
  ASSERT_EQ(dock.clips.size(), 1u);
  // Compared in full, one unit for every 3 bytes, so a page cut short or damaged on the way would
  // fail.
  EXPECT_EQ(dock.clips[0].texts.back(), std::u16string(page.size() / 3, u'\x4E2D'));
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
}  // namespace npgrabber
