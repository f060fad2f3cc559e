// The two browser plug-ins, loaded here as a browser and a COM host load
// them, clip into zvhost's dock in another process; a host killed without
// unregistering makes both tell the user.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/gbk.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"
#include "webclip/iegrabber/iegrabber.h"
#include "webclip/npgrabber/fakebrowser.h"
#include "webclip/shareagent/testdock.h"

namespace {

// The built iegrabber's class made through its factory.
class ComHost {
 public:
  // Each early return leaves helper null, which SetUp checks before a test runs.
  ComHost() : m_module(plat::LoadModule(zvtest::BinDir() + "libiegrabber.so")) {
    if (m_module == nullptr) return;
    auto get = reinterpret_cast<HRESULT (*)(const CLSID*, const IID*, void**)>(
        plat::FindEntry(m_module, "DllGetClassObject"));
    IClassFactory* factory = nullptr;
    if (get == nullptr ||
        get(&iegrabber::CLSID_SnipvaneHelper, &IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
      return;
    void* object = nullptr;
    if (factory->lpVtbl->CreateInstance(factory, nullptr, &iegrabber::IID_ISnipvaneHelper, &object) == S_OK)
      helper = static_cast<ISnipvaneHelper*>(object);
    // The created object has a reference of its own, so the factory can go at once.
    factory->lpVtbl->Release(factory);
  }
  // The object's code lies in the loaded library, so it has to be released before the module is
  // freed.
  ~ComHost() {
    if (helper != nullptr) helper->lpVtbl->Release(helper);
    if (m_module != nullptr) plat::FreeModule(m_module);
  }
  // The caller of a COM method owns the strings it passes in, so all three are freed here whatever
  // the call returned. The helper must not be null.
  HRESULT PickHTML(const std::u16string& url, const std::u16string& title, const std::u16string& html) {
    BSTR u = SysAllocStringLen(url.data(), static_cast<uint32_t>(url.size()));
    BSTR t = SysAllocStringLen(title.data(), static_cast<uint32_t>(title.size()));
    BSTR h = SysAllocStringLen(html.data(), static_cast<uint32_t>(html.size()));
    int32_t result = 0;
    const HRESULT hr = helper->lpVtbl->PickHTML(helper, u, t, h, &result);
    SysFreeString(u);
    SysFreeString(t);
    SysFreeString(h);
    return hr;
  }
  ISnipvaneHelper* helper = nullptr;

 private:
  plat::ModuleHandle m_module;
};

class ClipPlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    install.CopyFromBin({"libcorehub.so", "libpageparse.so", "libsqlagent.so", "libzvplatform.so", "libclipdock.so"});
    ASSERT_TRUE(browser.Start());
    instance = browser.NewInstance("application/x-mvsnipvane-plugin-chrome");
    ASSERT_NE(instance, nullptr);
    object = browser.Scriptable(instance);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(com.helper, nullptr);
  }
  // Also runs when SetUp stopped halfway, so either pointer may still be null. The object goes
  // before the instance it came from.
  void TearDown() override {
    if (object != nullptr) npgrabber::FakeBrowser::ReleaseObject(object);
    if (instance != nullptr) browser.Destroy(instance);
  }
  // Waits until the dock has registered, so that the clips sent next have a receiver.
  void StartHost() {
    ASSERT_TRUE(host.Start(zvtest::BinDir() + "zvhost", {"--program-folder", install.program(), "--commands", "--quiet",
                                                        "--udp-port", std::to_string(zvtest::FreeUdpPort())}));
    ASSERT_FALSE(host.WaitFor("ready for commands").empty()) << host.Output();
    ASSERT_TRUE(host.Send("clipdock"));
    ASSERT_FALSE(host.WaitFor("clip dock registered").empty()) << host.Output();
  }
  // True says that the script call went through, not that a clip arrived: it is expected with the
  // host dead as well.
  bool BrowserClip(const char* method, const std::vector<std::string>& texts) {
    std::vector<NPVariant> args;
    for (const std::string& t : texts) args.push_back(npgrabber::FakeBrowser::Text(t));
    return npgrabber::FakeBrowser::Invoke(object, method, args);
  }

  // Members are destroyed in reverse order, so the install folder outlives the host that uses it.
  zvtest::TempInstall install;
  npgrabber::FakeBrowser browser{zvtest::BinDir() + "libnpgrabber.so"};
  ComHost com;
  NPP instance = nullptr;
  NPObject* object = nullptr;
  zvtest::Child host;
  // Records the message boxes of the plug-ins, which are loaded into this process; the host runs
  // in another.
  plat::MessageBoxRecorder boxes;
};

TEST_F(ClipPlugins, BothClipIntoTheHostWhichGetsGbkText) {
  StartHost();
  const std::string title = plat::GbkToUtf8("标题");  // 4 bytes of GBK
  const std::string page = "<p>" + std::string(95, 'x') + "</p>\na\nb\nc\nd\n\n\n\n";
  // A character outside the basic plane has no GBK form: '?'.
  ASSERT_TRUE(BrowserClip("PickSELTXT", {"http://a.example/", title, "\xE9\x80\x89\xF0\x9F\x98\x80", page}));
  // The selected character takes 2 bytes of GBK and the '?' 1, which makes the size 3: the four
  // UTF-8 bytes of the second character become a single '?'.
  EXPECT_FALSE(host.WaitFor("zvhost: clip 3 17 4 3 url \"http://a.example/\" title \"" + title + "\" body \"" +
                            plat::GbkToUtf8("选") + "?\"")
                   .empty())
      << host.Output();
  EXPECT_FALSE(host.WaitFor("zvhost: clip 1 17 4 " + std::to_string(page.size()) + " ").empty()) << host.Output();

  EXPECT_EQ(com.PickHTML(u"http://b.example/", u"\x6807\x9898", plat::GbkToUtf16(page)), S_OK);
  // The digest is 95 + 1 + 8 + 1 = 105 bytes, while the page with its tags and all its newlines is
  // 3 + 95 + 4 + 12 = 114.
  EXPECT_FALSE(host.WaitFor("zvhost: clip 2 17 4 " + std::to_string(95 + 1 + 8 + 1) + " url \"http://b.example/\"")
                   .empty())
      << host.Output();
  // This page has the same size as the one clipped before, so the url tells the two apart.
  EXPECT_FALSE(host.WaitFor("zvhost: clip 1 17 4 " + std::to_string(page.size()) + " url \"http://b.example/\"")
                   .empty())
      << host.Output();
  EXPECT_TRUE(boxes.boxes.empty());
  ASSERT_TRUE(host.Send("quit"));
  EXPECT_EQ(host.Finish(), 0) << host.Output();
}

TEST_F(ClipPlugins, AHostKilledWithoutUnregisteringMakesBothTellTheUser) {
  StartHost();
  ::kill(host.Pid(), SIGKILL);
  host.Finish(20000);
  EXPECT_TRUE(BrowserClip("PickHTML", {"http://a.example/", "t", "<p>h</p>"}));
  // S_FALSE still counts as success in COM, so neither caller gets a hard error; the user learns
  // of the lost clips from the two boxes, one for each plug-in.
  EXPECT_EQ(com.PickHTML(u"http://a.example/", u"t", u"<p>h</p>"), S_FALSE);
  shareagent::ExpectNoHostBoxes(boxes, 2);
}

}  // namespace
