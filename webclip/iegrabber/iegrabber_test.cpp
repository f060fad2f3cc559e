// iegrabber as a COM host and a script engine see it: the built library
// loaded, its class made through the factory, its methods called through
// the interface table and through Invoke, its clips taken by a receiver in
// this process; and its registration in a registry file of the test.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "tests/support/testing.h"
#include "webclip/iegrabber/iegrabber.h"
#include "webclip/iegrabber/registry.h"
#include "webclip/shareagent/testdock.h"

namespace iegrabber {
namespace {

// BinDir gives the folder of the built binaries, so the tests load the library just built and not
// an installed one.
std::string Library() { return zvtest::BinDir() + "/libiegrabber.so"; }

// A string the way the host makes it, freed at the end of the scope.
struct Bstr {
  // The length is passed on explicitly, so a zero inside the text does not end it: u"a\0b" taken
  // as a view of 3 units becomes a BSTR of 3 units.
  explicit Bstr(std::u16string_view s) : value(SysAllocStringLen(s.data(), static_cast<uint32_t>(s.size()))) {}
  ~Bstr() { SysFreeString(value); }
  // One owner for each BSTR; a copy would free the same string a second time.
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR value;
};

// A host that has loaded the library and made one object of its class.
class ComHost : public ::testing::Test {
 protected:
  // Loads the library and finds its entries by name, as a COM host does without linking to it. A
  // failed ASSERT here skips the test body but not TearDown, which is why TearDown checks each
  // pointer before it uses it.
  void SetUp() override {
    module = plat::LoadModule(Library());
    ASSERT_NE(module, nullptr) << plat::LastModuleError();
    canUnload = reinterpret_cast<HRESULT (*)()>(plat::FindEntry(module, "DllCanUnloadNow"));
    getClassObject =
        reinterpret_cast<HRESULT (*)(const CLSID*, const IID*, void**)>(plat::FindEntry(module, "DllGetClassObject"));
    registerServer = reinterpret_cast<HRESULT (*)()>(plat::FindEntry(module, "DllRegisterServer"));
    unregisterServer = reinterpret_cast<HRESULT (*)()>(plat::FindEntry(module, "DllUnregisterServer"));
    ASSERT_TRUE(canUnload && getClassObject && registerServer && unregisterServer);
    // The fixture owns this one reference; a test that releases it early must set helper to null.
    helper = Create(IID_ISnipvaneHelper);
    ASSERT_NE(helper, nullptr);
  }
  // The order matters: the object is released while its code is still loaded, the count is asked
  // for next, and the library goes last. The S_OK expected here makes each test of this fixture a
  // leak check as well, since one object or lock left over gives S_FALSE.
  void TearDown() override {
    if (helper != nullptr) helper->lpVtbl->Release(helper);
    if (canUnload != nullptr) {
      EXPECT_EQ(canUnload(), S_OK);
    }
    if (module != nullptr) plat::FreeModule(module);
  }
  // Makes an object the way a host does, by way of the class factory. The caller owns the one
  // reference in the result, and gets nullptr when either the factory or the object is refused.
  // The cast fits other interface ids too, because the object hands out the same pointer for them.
  ISnipvaneHelper* Create(const IID& iid) {
    IClassFactory* factory = nullptr;
    if (getClassObject(&CLSID_SnipvaneHelper, &IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
      return nullptr;
    void* object = nullptr;
    const HRESULT hr = factory->lpVtbl->CreateInstance(factory, nullptr, &iid, &object);
    // Released before hr is looked at, so that a refused object leaves no factory reference
    // behind.
    factory->lpVtbl->Release(factory);
    return hr == S_OK ? static_cast<ISnipvaneHelper*>(object) : nullptr;
  }
  // A script's call helper.Name(args...): the id by name, then Invoke with
  // the arguments last first.
  HRESULT Call(const char16_t* name, const std::vector<VARIANT>& args, VARIANT* result, uint32_t* argError = nullptr) {
    // The first seven slots of the dual table are those of IDispatch, so the same pointer can be
    // called through either type.
    auto* dispatch = reinterpret_cast<IDispatch*>(helper);
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    // An unknown name ends the call here with the lookup's own code, and Invoke is not reached.
    const HRESULT found = dispatch->lpVtbl->GetIDsOfNames(dispatch, &IID_NULL, names, 1, 0, &id);
    if (found != S_OK) return found;
    // For (url, title, html) the array becomes {html, title, url}, so an argError of 0 means the
    // html and 2 the url. The variants are copied but their strings are not; those still belong to
    // the caller.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // No named arguments: the second pointer and the last count are empty. params points into
    // reversed, which has to live until Invoke returns.
    DISPPARAMS params{reversed.data(), nullptr, static_cast<uint32_t>(reversed.size()), 0};
    return dispatch->lpVtbl->Invoke(dispatch, id, &IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr,
                                    argError);
  }
  // Borrows the string. The variant must not be cleared, because the Bstr it came from frees it.
  static VARIANT Text(BSTR s) {
    VARIANT v{};
    v.vt = VT_BSTR;
    v.bstrVal = s;
    return v;
  }

  plat::ModuleHandle module = nullptr;
  // The four entries stay null until SetUp has found them, and TearDown relies on that when
  // loading failed.
  HRESULT (*canUnload)() = nullptr;
  HRESULT (*getClassObject)(const CLSID*, const IID*, void**) = nullptr;
  HRESULT (*registerServer)() = nullptr;
  HRESULT (*unregisterServer)() = nullptr;
  ISnipvaneHelper* helper = nullptr;
  // Tests read its list to tell whether the user was shown a message.
  plat::MessageBoxRecorder boxes;
};

TEST(IeGrabberLibrary, ExportsTheFourServerEntriesOnly) {
  std::set<std::string> names;
  ASSERT_TRUE(zvtest::DefinedExports(Library(), names));
  // Compares whole sets, so an extra exported symbol fails the test just as a missing one does.
  EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                           "DllUnregisterServer"}));
}

// Walks the count of live objects and locks up and down and asks canUnload at each stage.
// Factories do not count: the table below obtains two, and the library is still expected to be
// free to go once the objects are released.
TEST_F(ComHost, HandsOutItsClassOnlyAndCountsWhatLives) {
  struct Case {
    const char* what;
    CLSID clsid;
    IID iid;
    HRESULT expected;
  } cases[] = {
      {"another class", IID_ISnipvaneHelper, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
      {"its factory", CLSID_SnipvaneHelper, IID_IClassFactory, S_OK},
      {"its factory as IUnknown", CLSID_SnipvaneHelper, IID_IUnknown, S_OK},
      {"its factory as IDispatch", CLSID_SnipvaneHelper, IID_IDispatch, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    // A non-null start value shows that a refusal writes null to the out pointer and does not
    // merely leave it alone.
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(getClassObject(&c.clsid, &c.iid, &p), c.expected) << c.what;
    EXPECT_EQ(p == nullptr, c.expected != S_OK) << c.what;
  }
  // An object alive, a second one, a lock: each keeps the library.
  EXPECT_EQ(canUnload(), S_FALSE);
  // The second object's count runs: 1 from Create, 2 after the query for IUnknown, still 2 after
  // the refused query, then 1 and 0 from the two releases. A refused query that added a reference
  // would show up as 2 and 1.
  ISnipvaneHelper* second = Create(IID_IDispatch);
  ASSERT_NE(second, nullptr);
  void* unknown = nullptr;
  EXPECT_EQ(second->lpVtbl->QueryInterface(second, &IID_IUnknown, &unknown), S_OK);
  // COM identity asks for one IUnknown pointer per object; here it is also the interface pointer
  // itself.
  EXPECT_EQ(unknown, second);
  EXPECT_EQ(second->lpVtbl->QueryInterface(second, &IID_IClassFactory, &unknown), E_NOINTERFACE);
  EXPECT_EQ(second->lpVtbl->Release(second), 1u);
  EXPECT_EQ(second->lpVtbl->Release(second), 0u);
  helper->lpVtbl->Release(helper);
  // Keeps TearDown from releasing the object again.
  helper = nullptr;
  EXPECT_EQ(canUnload(), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(&CLSID_SnipvaneHelper, &IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  void* aggregated = reinterpret_cast<void*>(0x1);
  // Any non-null outer object asks for aggregation, so the factory itself serves as one. The class
  // refuses and sets the out pointer to null.
  EXPECT_EQ(factory->lpVtbl->CreateInstance(factory, reinterpret_cast<IUnknown*>(factory), &IID_IUnknown, &aggregated),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(aggregated, nullptr);
  // With no object alive, the lock alone must hold the library, and the matching unlock must let
  // it go.
  factory->lpVtbl->LockServer(factory, 1);
  EXPECT_EQ(canUnload(), S_FALSE);
  factory->lpVtbl->LockServer(factory, 0);
  factory->lpVtbl->Release(factory);
  EXPECT_EQ(canUnload(), S_OK);
}

// Names match as a whole and without regard to case: "pickseltxt" is found, while "PickHTM", one
// letter short, and "PickHTMLX", one letter long, are not.
TEST_F(ComHost, NamesItsTwoMethodsForTheScriptEngine) {
  auto* dispatch = reinterpret_cast<IDispatch*>(helper);
  struct Case {
    const char16_t* name;
    HRESULT expected;
    DISPID id;
  } cases[] = {
      {u"PickHTML", S_OK, 1},
      {u"PickSELTXT", S_OK, 0x60020001},
      {u"pickseltxt", S_OK, 0x60020001},
      {u"PickHTM", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
      {u"PickHTMLX", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
  };
  for (const Case& c : cases) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    // A start value that is no method's id shows that a failed lookup writes DISPID_UNKNOWN.
    DISPID id = 12345;
    EXPECT_EQ(dispatch->lpVtbl->GetIDsOfNames(dispatch, &IID_NULL, names, 1, 0, &id), c.expected);
    EXPECT_EQ(id, c.id);
  }
  // Starts at 9 so that the 0 must have been written. With no type information to read, a script
  // engine has to go through GetIDsOfNames.
  uint32_t infos = 9;
  EXPECT_EQ(dispatch->lpVtbl->GetTypeInfoCount(dispatch, &infos), S_OK);
  EXPECT_EQ(infos, 0u);
}

// Makes both calls on both routes, four clips in all, and compares what the receiver got text by
// text.
TEST_F(ComHost, SendsClipsFromTheTableAndFromTheScriptEngine) {
  shareagent::TestDock dock;
  ASSERT_TRUE(dock.Registered());
  // The title is outside ASCII and the html holds a surrogate pair, so a narrowing conversion or a
  // split pair on the way would change the texts.
  Bstr url(u"http://a/"), title(u"\x6807\x9898"), html(u"<p>\xD83D\xDE00</p>"), sel(u"sel"), empty(u"");
  // Without the length of 3 the string would be built only up to its zero, as "a".
  const std::u16string withZero(u"a\0b", 3);
  Bstr zero(withZero);

  int32_t result = 77;
  EXPECT_EQ(helper->lpVtbl->PickHTML(helper, url.value, title.value, html.value, &result), S_OK);
  // A null BSTR stands for an empty string in COM, so the null title has to arrive as u"". The
  // selection carries the inner zero, which must not cut it short.
  EXPECT_EQ(helper->lpVtbl->PickSELTXT(helper, url.value, nullptr, zero.value, html.value, &result), S_OK);
  // The table methods report through their HRESULT and leave the result argument as it was.
  EXPECT_EQ(result, 77);
  VARIANT out{};
  EXPECT_EQ(Call(u"PickHTML", {Text(url.value), Text(empty.value), Text(html.value)}, &out), S_OK);
  // Through Invoke, a successful call does fill the result variant, with a 32-bit integer.
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(Call(u"PickSELTXT", {Text(url.value), Text(title.value), Text(sel.value), Text(html.value)}, &out), S_OK);
  // One message for each call. The clips are looked at only after the messages have been
  // processed.
  EXPECT_EQ(plat::ProcessMessages(), 4);
  ASSERT_EQ(dock.clips.size(), 4u);
  // In order of the calls: kind 1 carries url, title and html; kind 3 puts the selection between
  // title and html.
  const std::vector<shareagent::ClipSeen> expected = {
      {1, {u"http://a/", u"\x6807\x9898", u"<p>\xD83D\xDE00</p>"}, {}},
      {3, {u"http://a/", u"", withZero, u"<p>\xD83D\xDE00</p>"}, {}},
      {1, {u"http://a/", u"", u"<p>\xD83D\xDE00</p>"}, {}},
      {3, {u"http://a/", u"\x6807\x9898", u"sel", u"<p>\xD83D\xDE00</p>"}, {}},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(dock.clips[i].kind, expected[i].kind) << i;
    EXPECT_EQ(dock.clips[i].texts, expected[i].texts) << i;
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

// A call with the wrong count, type or id must fail before anything is sent. The receiver is
// registered so that a clip let through by mistake would be seen.
TEST_F(ComHost, RefusesCallsOfAnotherShape) {
  shareagent::TestDock dock;
  ASSERT_TRUE(dock.Registered());
  Bstr s(u"x");
  VARIANT number{};
  number.vt = VT_I4;
  number.lVal = 3;
  struct Case {
    const char* what;
    const char16_t* method;
    std::vector<VARIANT> args;
    HRESULT expected;
    uint32_t argError;
  } cases[] = {
      {"two arguments", u"PickHTML", {Text(s.value), Text(s.value)}, DISP_E_BADPARAMCOUNT, 99},
      {"three to the selection", u"PickSELTXT", {Text(s.value), Text(s.value), Text(s.value)}, DISP_E_BADPARAMCOUNT,
       99},
      // The script's third argument is the first in the reversed list.
      {"a number as the html", u"PickHTML", {Text(s.value), Text(s.value), number}, DISP_E_TYPEMISMATCH, 0},
      {"a number as the url", u"PickHTML", {number, Text(s.value), Text(s.value)}, DISP_E_TYPEMISMATCH, 2},
  };
  for (const Case& c : cases) {
    // 99 must survive a wrong argument count, where no single argument is to blame; a type
    // mismatch overwrites it with the index in the reversed list. A number as the url, first in
    // the script, is last of three there, hence 2.
    uint32_t argError = 99;
    EXPECT_EQ(Call(c.method, c.args, nullptr, &argError), c.expected) << c.what;
    EXPECT_EQ(argError, c.argError) << c.what;
  }
  auto* dispatch = reinterpret_cast<IDispatch*>(helper);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // 7 is the table slot of PickHTML but not its dispatch id, which is 1, so Invoke finds no
  // member.
  EXPECT_EQ(dispatch->lpVtbl->Invoke(dispatch, 7, &IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // Checked once after all the refused calls: none of them may have posted anything.
  EXPECT_EQ(plat::ProcessMessages(), 0);
  EXPECT_TRUE(dock.clips.empty());
}

// Covers both ways of having no host. S_FALSE is still a success code in COM, so a script that
// calls the method goes on without an error.
TEST_F(ComHost, TellsTheUserAndGivesFalseWhenNoHostTakesTheClip) {
  Bstr url(u"http://a/"), title(u"t"), html(u"h");
  int32_t result = 77;
  // None registered; then one whose window went away without unregistering.
  EXPECT_EQ(helper->lpVtbl->PickHTML(helper, url.value, title.value, html.value, &result), S_FALSE);
  shareagent::TestDock dock;
  ASSERT_TRUE(dock.Registered());
  // The registration remains while its window is gone, so finding a registered host is not enough
  // for success.
  dock.LoseWindow();
  EXPECT_EQ(helper->lpVtbl->PickSELTXT(helper, url.value, title.value, html.value, html.value, &result), S_FALSE);
  EXPECT_EQ(result, 77);
  // Two calls failed, so two boxes are expected, one for each.
  shareagent::ExpectNoHostBoxes(boxes, 2);
  EXPECT_TRUE(dock.clips.empty());
}

TEST_F(ComHost, ReportsAPageTooLargeForTheHeapAsSentWithoutABox) {
  shareagent::TestDock dock;
  ASSERT_TRUE(dock.Registered());
  // 17 << 20 is 17,825,792 characters, at two bytes each 34 MiB of html.
  Bstr url(u"u"), title(u"t"), huge(std::u16string(17u << 20, u'x'));
  int32_t result = 0;
  // S_FALSE is kept for a host that is not running. One is running here, so the call gives S_OK
  // and no box, though no message was posted.
  EXPECT_EQ(helper->lpVtbl->PickHTML(helper, url.value, title.value, huge.value, &result), S_OK);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(plat::ProcessMessages(), 0);
}

// Registration goes to the registry file the host names.
class Registration : public ComHost {
 protected:
  // The process id in the name keeps test runs at the same time apart. The variable has to be set
  // before an entry is called, since the library reads it on each registration.
  void SetUp() override {
    file = ::testing::TempDir() + "iegrabber-registry-" + std::to_string(::getpid()) + ".txt";
    ::setenv("ZV_REGISTRY", file.c_str(), 1);
    ComHost::SetUp();
  }
  void TearDown() override {
    ComHost::TearDown();
    ::unsetenv("ZV_REGISTRY");
    plat::DeleteFile(file);
  }
  // Loads the file anew each time, so the checks see what was really saved and not a state kept in
  // memory.
  Registry Read() {
    Registry r;
    EXPECT_TRUE(r.Load(file));
    return r;
  }
  std::string file;
};

TEST_F(Registration, WritesEveryKeyAndTakesOutAllButTheKeptOnes) {
  const std::string classes = "HKEY_CURRENT_USER\\Software\\Classes\\";
  // The ids are written out by hand, so the test also checks how GuidText formats them.
  const std::string clsid = "{7B9BFD10-BB61-40F5-8310-8F6D9DC79E90}";
  const std::string appid = "{D193FDB7-D4E3-405D-97B2-E29BA0683CC1}";
  const std::string cls = classes + "CLSID\\" + clsid;
  const std::string menu = "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\MenuExt\\";
  char real[4096];
  // Registration stores the path with symbolic links resolved; the expected values need the same
  // form, or a linked build folder would fail the test.
  ASSERT_NE(::realpath(Library().c_str(), real), nullptr);
  const std::string path = real;
  using V = RegValue;
  struct Key {
    std::string key;
    Registry::Values values;
    // Whether the key is still there after unregistering.
    bool kept;
  };
  // An entry with no values is checked for existence only. The last two are shared parents, which
  // other programs' keys may lie under, so they stay.
  const std::vector<Key> keys = {
      {classes + "AppID\\" + appid, {{"", V::Text("QuillbeckHelper")}}, true},
      {classes + "AppID\\iegrabber.DLL", {{"AppID", V::Text(appid)}}, false},
      {classes + "iegrabber.SnipvaneHelper", {{"", V::Text("iegrabber.SnipvaneHelper Class")}}, false},
      {classes + "iegrabber.SnipvaneHelper\\CLSID", {{"", V::Text(clsid)}}, false},
      {cls, {{"", V::Text("iegrabber.SnipvaneHelper Class")}, {"AppID", V::Text(appid)}}, false},
      {cls + "\\ProgID", {{"", V::Text("iegrabber.SnipvaneHelper")}}, false},
      {cls + "\\Version", {{"", V::Text("1.0")}}, false},
      {cls + "\\Programmable", {}, false},
      {cls + "\\InprocServer32", {{"", V::Text(path)}, {"ThreadingModel", V::Text("Apartment")}}, false},
      {menu + "收藏到MV", {{"", V::Text("res://" + path + "/#202")}, {"Contexts", V::Number(227)}}, false},
      {menu + "收藏选中文字到MV", {{"", V::Text("res://" + path + "/#203")}, {"Contexts", V::Number(16)}}, false},
      {classes + "CLSID", {}, true},
      {menu.substr(0, menu.size() - 1), {}, true},
  };
  // A stale class key from an older install is replaced whole; a key of
  // someone else's stays.
  {
    Registry before;
    before.SetValue(cls + "\\InprocServer32", "", V::Text("/old/libiegrabber.so"));
    before.SetValue(cls + "\\Stale", "", V::Text("x"));
    before.SetValue(classes + "CLSID\\{00000000-0000-0000-0000-000000000001}", "", V::Text("other"));
    ASSERT_TRUE(before.Save(file));
  }
  ASSERT_EQ(registerServer(), S_OK);
  // Registering again over a finished registration must succeed and leave the same keys.
  ASSERT_EQ(registerServer(), S_OK);
  Registry after = Read();
  for (const Key& k : keys) {
    // Has to come before the values are compared: ValuesOf gives null for a missing key.
    ASSERT_TRUE(after.HasKey(k.key)) << k.key;
    if (!k.values.empty()) {
      EXPECT_EQ(*after.ValuesOf(k.key), k.values) << k.key;
    }
  }
  // Gone because registration deletes the whole class key before it writes it.
  EXPECT_FALSE(after.HasKey(cls + "\\Stale"));
  EXPECT_FALSE(after.HasKey(cls + "\\TypeLib"));  // no type library to name

  ASSERT_EQ(unregisterServer(), S_OK);
  Registry gone = Read();
  for (const Key& k : keys) EXPECT_EQ(gone.HasKey(k.key), k.kept) << k.key;
  EXPECT_TRUE(gone.HasKey(classes + "CLSID\\{00000000-0000-0000-0000-000000000001}"));
}

TEST(RegistryFile, KeepsTextsNumbersAndDoubleByteNamesAcrossSaveAndLoad) {
  const std::string file = ::testing::TempDir() + "registry-" + std::to_string(::getpid()) + ".txt";
  Registry r;
  // "誠" ends in the byte of a backslash; quotes and backslashes in texts.
  r.SetValue("HKEY_CURRENT_USER\\A\\誠", "", RegValue::Text("c:\\x \"y\""));
  r.SetValue("HKEY_CURRENT_USER\\A\\誠", "N", RegValue::Number(0xFFFFFFFFu));
  // '!' sorts before the backslash, so this key stands between A and the keys under A. Deleting A
  // has to step over it and go on.
  r.SetValue("HKEY_CURRENT_USER\\A!", "", RegValue::Text("sorts between"));
  r.SetValue("HKEY_CURRENT_USER\\A\\b", "", RegValue::Text("under"));
  ASSERT_TRUE(r.Save(file));
  Registry back;
  ASSERT_TRUE(back.Load(file));
  EXPECT_EQ(back.Keys(), r.Keys());
  // Looked up in another case, the key and its values must still be found.
  EXPECT_EQ(*back.ValuesOf("hkey_current_user\\a\\誠"), *r.ValuesOf("HKEY_CURRENT_USER\\A\\誠"));
  // The key of "誠" has no parent named by its trail byte.
  EXPECT_FALSE(back.HasKey(std::string("HKEY_CURRENT_USER\\A\\") + "誠"[0]));
  // Given in lower case, it takes A and the two keys under it, and leaves the parent and "A!".
  back.DeleteTree("HKEY_CURRENT_USER\\a");
  EXPECT_EQ(back.Keys(), (std::vector<std::string>{"HKEY_CURRENT_USER", "HKEY_CURRENT_USER\\A!"}));
  // In turn: a first line that is not the header, a value before any key, a number that is not
  // hexadecimal, and a quoted text that is never closed. Load must refuse each.
  for (const char* broken : {"no header\r\n", "Windows Registry Editor Version 5.00\r\n\"v\"=\"before a key\"\r\n",
                             "Windows Registry Editor Version 5.00\r\n[K]\r\n\"v\"=dword:zz\r\n",
                             "Windows Registry Editor Version 5.00\r\n[K]\r\n\"v\"=\"open\r\n"}) {
    ASSERT_TRUE(plat::WriteFile(file, broken));
    EXPECT_FALSE(back.Load(file)) << broken;
  }
  plat::DeleteFile(file);
}

}  // namespace
}  // namespace iegrabber
