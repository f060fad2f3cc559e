// iegrabber loaded by a COM host that knows nothing of this library: its
// own declarations of the component-object shapes as the public
// definitions give them (GUIDs, the IUnknown, IClassFactory and IDispatch
// tables, VARIANT at its 64-bit size, DISPPARAMS, EXCEPINFO, strings with
// their byte count in front), the library opened with dlopen, and the calls
// in the order the runtime and a script engine make them: the class object,
// an instance, the dispatch interface, a method's id by name, Invoke with
// the arguments last first, everything released, and the unload question.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/window.h"
#include "tests/support/testing.h"
#include "webclip/shareagent/testdock.h"

namespace comhost {
namespace {

// --- the shapes, as published

struct Guid {
  uint32_t Data1;
  uint16_t Data2, Data3;
  uint8_t Data4[8];
};
typedef int32_t HRESULT;
typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;

constexpr HRESULT S_OK = 0, S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr uint16_t VT_EMPTY = 0, VT_BSTR = 8;
constexpr uint16_t DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2;
constexpr uint32_t LOCALE_USER_DEFAULT = 0x0400;

constexpr Guid IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Guid IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// What a script engine asks for first and may be refused.
constexpr Guid IID_IDispatchEx = {0xA6EF9860, 0xC720, 0x11D0, {0x93, 0x37, 0x00, 0xA0, 0xC9, 0x0D, 0xCA, 0xA9}};
// The class, as the server's registration writes it under its ProgID.
constexpr Guid CLSID_SnipvaneHelper = {0x7B9BFD10, 0xBB61, 0x40F5, {0x83, 0x10, 0x8F, 0x6D, 0x9D, 0xC7, 0x9E, 0x90}};

struct Variant {
  uint16_t vt;
  uint16_t wReserved1, wReserved2, wReserved3;
  union {
    int32_t lVal;
    BSTR bstrVal;
    double dblVal;
    struct {
      void* pvRecord;
      void* pRecInfo;
    } record;
  };
};
static_assert(sizeof(Variant) == 24);
struct DispParams {
  Variant* rgvarg;
  int32_t* rgdispidNamedArgs;
  uint32_t cArgs;
  uint32_t cNamedArgs;
};
struct ExcepInfo {
  uint16_t wCode, wReserved;
  BSTR bstrSource, bstrDescription, bstrHelpFile;
  uint32_t dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(ExcepInfo*);
  int32_t scode;
};

struct IUnknown;
struct IUnknownVtbl {
  HRESULT (*QueryInterface)(IUnknown*, const Guid*, void**);
  uint32_t (*AddRef)(IUnknown*);
  uint32_t (*Release)(IUnknown*);
};
struct IUnknown {
  const IUnknownVtbl* lpVtbl;
};
struct IClassFactory;
struct IClassFactoryVtbl {
  HRESULT (*QueryInterface)(IClassFactory*, const Guid*, void**);
  uint32_t (*AddRef)(IClassFactory*);
  uint32_t (*Release)(IClassFactory*);
  HRESULT (*CreateInstance)(IClassFactory*, IUnknown*, const Guid*, void**);
  HRESULT (*LockServer)(IClassFactory*, int32_t);
};
struct IClassFactory {
  const IClassFactoryVtbl* lpVtbl;
};
struct IDispatch;
struct IDispatchVtbl {
  HRESULT (*QueryInterface)(IDispatch*, const Guid*, void**);
  uint32_t (*AddRef)(IDispatch*);
  uint32_t (*Release)(IDispatch*);
  HRESULT (*GetTypeInfoCount)(IDispatch*, uint32_t*);
  HRESULT (*GetTypeInfo)(IDispatch*, uint32_t, uint32_t, void**);
  HRESULT (*GetIDsOfNames)(IDispatch*, const Guid*, OLECHAR**, uint32_t, uint32_t, int32_t*);
  HRESULT (*Invoke)(IDispatch*, int32_t, const Guid*, uint32_t, uint16_t, DispParams*, Variant*, ExcepInfo*,
                    uint32_t*);
};
struct IDispatch {
  const IDispatchVtbl* lpVtbl;
};

// The host's own strings: the byte count in the four bytes before the
// characters, a zero after them.
BSTR AllocString(std::u16string_view s) {
  auto* block = static_cast<char*>(std::malloc(4 + 2 * s.size() + 2));
  const uint32_t bytes = static_cast<uint32_t>(2 * s.size());
  std::memcpy(block, &bytes, 4);
  BSTR b = reinterpret_cast<BSTR>(block + 4);
  std::memcpy(b, s.data(), 2 * s.size());
  b[s.size()] = 0;
  return b;
}
void FreeString(BSTR b) {
  if (b) std::free(reinterpret_cast<char*>(b) - 4);
}
Variant Text(BSTR b) {
  Variant v{};
  v.vt = VT_BSTR;
  v.bstrVal = b;
  return v;
}

TEST(ComHostFromThePublishedShapes, CreatesTheObjectFindsItsMethodAndClipsAPage) {
  void* library = dlopen((zvtest::BinDir() + "/libiegrabber.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto getClassObject = reinterpret_cast<HRESULT (*)(const Guid*, const Guid*, void**)>(
      dlsym(library, "DllGetClassObject"));
  auto canUnloadNow = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllCanUnloadNow"));
  ASSERT_TRUE(getClassObject && canUnloadNow);

  shareagent::TestDock dock;
  ASSERT_TRUE(dock.Registered());
  plat::MessageBoxRecorder boxes;

  // The runtime: the class object, one instance, the factory let go.
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(&CLSID_SnipvaneHelper, &IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  ASSERT_NE(factory, nullptr);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(factory->lpVtbl->CreateInstance(factory, nullptr, &IID_IUnknown, reinterpret_cast<void**>(&unknown)),
            S_OK);
  factory->lpVtbl->Release(factory);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(canUnloadNow(), S_FALSE);

  // The script engine: no IDispatchEx, then IDispatch.
  void* ex = reinterpret_cast<void*>(1);
  EXPECT_EQ(unknown->lpVtbl->QueryInterface(unknown, &IID_IDispatchEx, &ex), E_NOINTERFACE);
  EXPECT_EQ(ex, nullptr);
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(unknown->lpVtbl->QueryInterface(unknown, &IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  unknown->lpVtbl->Release(unknown);

  // helper.PickSELTXT(url, title, selection, html) and helper.PickHTML(url, title, html).
  struct Call {
    std::u16string name;
    std::vector<std::u16string> args;
  };
  const Call calls[] = {{u"PickSELTXT", {u"http://example.com/", u"标题", u"选中的字", u"<p>正文</p>"}},
                        {u"PickHTML", {u"http://example.com/", u"标题", u"<p>正文</p>"}}};
  for (const Call& c : calls) {
    std::u16string name = c.name;
    OLECHAR* names[] = {name.data()};
    int32_t id = -7;
    ASSERT_EQ(dispatch->lpVtbl->GetIDsOfNames(dispatch, &IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    std::vector<BSTR> strings;
    std::vector<Variant> args;
    for (auto it = c.args.rbegin(); it != c.args.rend(); ++it) {
      strings.push_back(AllocString(*it));
      args.push_back(Text(strings.back()));
    }
    DispParams params{args.data(), nullptr, static_cast<uint32_t>(args.size()), 0};
    Variant result{};
    result.vt = VT_EMPTY;
    ExcepInfo exception{};
    uint32_t argError = 99;
    EXPECT_EQ(dispatch->lpVtbl->Invoke(dispatch, id, &IID_NULL, LOCALE_USER_DEFAULT,
                                       DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, &exception,
                                       &argError),
              S_OK);
    // Strings in are the caller's: still whole.
    for (size_t i = 0; i < strings.size(); ++i)
      EXPECT_EQ(std::u16string(strings[i]), c.args[c.args.size() - 1 - i]);
    for (BSTR b : strings) FreeString(b);
  }
  EXPECT_EQ(dispatch->lpVtbl->Release(dispatch), 0u);
  EXPECT_EQ(canUnloadNow(), S_OK);

  EXPECT_EQ(plat::ProcessMessages(), 2);
  ASSERT_EQ(dock.clips.size(), 2u);
  EXPECT_EQ(dock.clips[0].kind, 3);
  EXPECT_EQ(dock.clips[0].texts, calls[0].args);
  EXPECT_EQ(dock.clips[1].kind, 1);
  EXPECT_EQ(dock.clips[1].texts, calls[1].args);
  EXPECT_TRUE(boxes.boxes.empty());
  dlclose(library);
}

}  // namespace
}  // namespace comhost
