// npgrabber loaded by a browser that knows nothing of this library: its
// own declarations of the plug-in interface as the public definitions give
// them (both function tables whole, in their order; the records; the
// scripting objects), the library opened with dlopen, and the calls in the
// order a browser makes them on Windows: entry points, initialise, a new
// element, its window, its scriptable object, a script's method call, and
// everything given back.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>

#include "platform/msgbox.h"
#include "platform/window.h"
#include "tests/support/testing.h"
#include "webclip/shareagent/testdock.h"

namespace nphost {
namespace {

// --- the interface, as published

typedef int16_t NPError;
typedef uint8_t NPBool;
typedef int16_t NPReason;
typedef char* NPMIMEType;
typedef void* NPIdentifier;
typedef char NPUTF8;
typedef void* NPRegion;

// The one record both sides share for an element. Of in npgrabber.cpp casts pdata back to the
// plug-in's object, so only the plug-in may write it, and it must be null before new and after
// destroy.
struct NPP_t {
  void* pdata;  // the plug-in's
  void* ndata;  // the browser's
};
typedef NPP_t* NPP;

struct NPByteRange {
  int32_t offset;
  uint32_t length;
  NPByteRange* next;
};
struct NPStream {
  void* pdata;
  void* ndata;
  const char* url;
  uint32_t end;
  uint32_t lastmodified;
  void* notifyData;
  const char* headers;
};
struct NPSavedData {
  int32_t len;
  void* buf;
};
struct NPRect {
  uint16_t top, left, bottom, right;
};
enum NPWindowType { NPWindowTypeWindow = 1, NPWindowTypeDrawable = 2 };
// The Windows form: no window-system record.
struct NPWindow {
  void* window;
  int32_t x, y;
  uint32_t width, height;
  NPRect clipRect;
  NPWindowType type;
};
// Left incomplete: the print entry passes it by pointer only, and nothing here looks inside.
struct NPPrint;

// The values run from 0, so a zeroed variant is Void and a string is 5. They cross the library
// boundary as plain numbers, so an enumerator put in the middle would change the meaning of those
// after it.
enum NPVariantType { NPVariantType_Void, NPVariantType_Null, NPVariantType_Bool, NPVariantType_Int32,
                     NPVariantType_Double, NPVariantType_String, NPVariantType_Object };
// The length counts bytes and leaves out any terminator. A receiver has to go by it and not look
// for a zero byte.
struct NPString {
  const NPUTF8* UTF8Characters;
  uint32_t UTF8Length;
};
struct NPObject;
struct NPVariant {
  NPVariantType type;
  union {
    bool boolValue;
    int32_t intValue;
    double doubleValue;
    NPString stringValue;
    NPObject* objectValue;
  } value;
};
struct NPClass;
// The header of a scripting object. A class with its own allocate may return a larger record that
// starts with these two fields, because CreateObject fills them in after allocate returns.
struct NPObject {
  NPClass* _class;
  uint32_t referenceCount;
};
// The browser reaches an object's behaviour through this table alone. The library was built with
// its own declaration of it, so members are matched by position, and moving one here would make a
// call land in the wrong function.
struct NPClass {
  uint32_t structVersion;
  NPObject* (*allocate)(NPP, NPClass*);
  void (*deallocate)(NPObject*);
  void (*invalidate)(NPObject*);
  bool (*hasMethod)(NPObject*, NPIdentifier);
  bool (*invoke)(NPObject*, NPIdentifier, const NPVariant*, uint32_t, NPVariant*);
  bool (*invokeDefault)(NPObject*, const NPVariant*, uint32_t, NPVariant*);
  bool (*hasProperty)(NPObject*, NPIdentifier);
  bool (*getProperty)(NPObject*, NPIdentifier, NPVariant*);
  bool (*setProperty)(NPObject*, NPIdentifier, const NPVariant*);
  bool (*removeProperty)(NPObject*, NPIdentifier);
  bool (*enumerate)(NPObject*, NPIdentifier**, uint32_t*);
  bool (*construct)(NPObject*, const NPVariant*, uint32_t, NPVariant*);
};

// The variable number given to getvalue to ask for the instance's scripting object; the value
// pointer is then taken as an NPObject**.
constexpr int NPPVpluginScriptableNPObject = 15;
constexpr uint16_t NP_EMBED = 1;

// The browser sets size and zeroes the rest, then NP_GetEntryPoints fills in version and the
// functions up to setvalue. Fields after that keep the browser's zeros, which is what the gotfocus
// check below relies on.
struct NPPluginFuncs {
  uint16_t size;
  uint16_t version;
  NPError (*newp)(NPMIMEType, NPP, uint16_t, int16_t, char**, char**, NPSavedData*);
  NPError (*destroy)(NPP, NPSavedData**);
  NPError (*setwindow)(NPP, NPWindow*);
  NPError (*newstream)(NPP, NPMIMEType, NPStream*, NPBool, uint16_t*);
  NPError (*destroystream)(NPP, NPStream*, NPReason);
  void (*asfile)(NPP, NPStream*, const char*);
  int32_t (*writeready)(NPP, NPStream*);
  int32_t (*write)(NPP, NPStream*, int32_t, int32_t, void*);
  void (*print)(NPP, NPPrint*);
  int16_t (*event)(NPP, void*);
  void (*urlnotify)(NPP, const char*, NPReason, void*);
  void* javaClass;
  NPError (*getvalue)(NPP, int, void*);
  NPError (*setvalue)(NPP, int, void*);
  NPBool (*gotfocus)(NPP, int);
  void (*lostfocus)(NPP);
  void (*urlredirectnotify)(NPP, const char*, int32_t, void*);
  NPError (*clearsitedata)(const char*, uint64_t, uint64_t);
  char** (*getsitesforclearing)();
};

// The table in the other direction: the browser fills it and the plug-in calls through it.
// NP_Initialize compares size with the part of the table it needs, so size has to cover the
// functions really set.
struct NPNetscapeFuncs {
  uint16_t size;
  uint16_t version;
  NPError (*geturl)(NPP, const char*, const char*);
  NPError (*posturl)(NPP, const char*, const char*, uint32_t, const char*, NPBool);
  NPError (*requestread)(NPStream*, NPByteRange*);
  NPError (*newstream)(NPP, NPMIMEType, const char*, NPStream**);
  int32_t (*write)(NPP, NPStream*, int32_t, void*);
  NPError (*destroystream)(NPP, NPStream*, NPReason);
  void (*status)(NPP, const char*);
  const char* (*uagent)(NPP);
  void* (*memalloc)(uint32_t);
  void (*memfree)(void*);
  uint32_t (*memflush)(uint32_t);
  void (*reloadplugins)(NPBool);
  void* (*getJavaEnv)();
  void* (*getJavaPeer)(NPP);
  NPError (*geturlnotify)(NPP, const char*, const char*, void*);
  NPError (*posturlnotify)(NPP, const char*, const char*, uint32_t, const char*, NPBool, void*);
  NPError (*getvalue)(NPP, int, void*);
  NPError (*setvalue)(NPP, int, void*);
  void (*invalidaterect)(NPP, NPRect*);
  void (*invalidateregion)(NPP, NPRegion);
  void (*forceredraw)(NPP);
  NPIdentifier (*getstringidentifier)(const NPUTF8*);
  void (*getstringidentifiers)(const NPUTF8**, int32_t, NPIdentifier*);
  NPIdentifier (*getintidentifier)(int32_t);
  bool (*identifierisstring)(NPIdentifier);
  NPUTF8* (*utf8fromidentifier)(NPIdentifier);
  int32_t (*intfromidentifier)(NPIdentifier);
  NPObject* (*createobject)(NPP, NPClass*);
  NPObject* (*retainobject)(NPObject*);
  void (*releaseobject)(NPObject*);
  bool (*invoke)(NPP, NPObject*, NPIdentifier, const NPVariant*, uint32_t, NPVariant*);
  bool (*invokeDefault)(NPP, NPObject*, const NPVariant*, uint32_t, NPVariant*);
  bool (*evaluate)(NPP, NPObject*, NPString*, NPVariant*);
  bool (*getproperty)(NPP, NPObject*, NPIdentifier, NPVariant*);
  bool (*setproperty)(NPP, NPObject*, NPIdentifier, const NPVariant*);
  bool (*removeproperty)(NPP, NPObject*, NPIdentifier);
  bool (*hasproperty)(NPP, NPObject*, NPIdentifier);
  bool (*hasmethod)(NPP, NPObject*, NPIdentifier);
  void (*releasevariantvalue)(NPVariant*);
  void (*setexception)(NPObject*, const NPUTF8*);
  void (*pushpopupsenabledstate)(NPP, NPBool);
  void (*poppopupsenabledstate)(NPP);
  bool (*enumerate)(NPP, NPObject*, NPIdentifier**, uint32_t*);
  void (*pluginthreadasynccall)(NPP, void (*)(void*), void*);
  bool (*construct)(NPP, NPObject*, const NPVariant*, uint32_t, NPVariant*);
};

// --- the browser

int g_unexpected = 0;  // calls of browser functions this plug-in has no business with
// Goes up in CreateObject and down when ReleaseObject drops the last reference, so 0 at the end
// means that every object made was also deallocated.
int g_liveObjects = 0;
// Copies made by Utf8FromIdentifier less calls of MemFree. It balances as long as the plug-in uses
// memfree for such names alone.
int g_namesOut = 0;

// A browser function the plug-in should never call: counted, and a zero
// result.
template <typename F>
struct Unexpected;
// Takes the slot's function pointer type apart, so that Call has exactly the signature of the slot
// it fills. For geturl R is NPError and the result 0; for uagent it is a null pointer; a void slot
// only counts.
template <typename R, typename... A>
struct Unexpected<R (*)(A...)> {
  static R Call(A...) {
    ++g_unexpected;
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// Elements of a std::set stay at their address while others are added, which lets that address
// serve as an identifier for the rest of the process.
std::set<std::string>& Names() {
  static std::set<std::string> names;
  return names;
}
// Equal names find the same element and so give the same pointer. The const_cast is only there to
// fit void*; changing the string through it would break the order of the set.
NPIdentifier GetStringIdentifier(const NPUTF8* name) {
  return const_cast<std::string*>(&*Names().insert(name).first);
}
// The copy belongs to the plug-in, which has to hand it to memfree. The extra byte carries the
// terminator, since no length goes with the result.
NPUTF8* Utf8FromIdentifier(NPIdentifier id) {
  const std::string& name = *static_cast<std::string*>(id);
  auto* copy = static_cast<NPUTF8*>(std::malloc(name.size() + 1));
  std::memcpy(copy, name.c_str(), name.size() + 1);
  ++g_namesOut;
  return copy;
}
void* MemAlloc(uint32_t size) { return std::malloc(size); }
void MemFree(void* p) {
  --g_namesOut;
  std::free(p);
}
// Class and count are set after allocate, so whatever allocate wrote there is replaced. The count
// of 1 is the caller's own reference, and a failed allocation is not counted.
NPObject* CreateObject(NPP npp, NPClass* cls) {
  NPObject* o = cls->allocate ? cls->allocate(npp, cls) : static_cast<NPObject*>(std::malloc(sizeof(NPObject)));
  if (!o) return nullptr;
  o->_class = cls;
  o->referenceCount = 1;
  ++g_liveObjects;
  return o;
}
NPObject* RetainObject(NPObject* o) {
  ++o->referenceCount;
  return o;
}
// Must mirror CreateObject: a class that allocates for itself also has to free for itself, while a
// plain record goes back to free. The object is gone after this branch, so the counter is changed
// before it.
void ReleaseObject(NPObject* o) {
  if (--o->referenceCount != 0) return;
  --g_liveObjects;
  if (o->_class->deallocate)
    o->_class->deallocate(o);
  else
    std::free(o);
}
// A class without the hook counts as having no such method, and Invoke treats a missing hook as a
// failed call in the same way.
bool HasMethod(NPP, NPObject* o, NPIdentifier name) { return o->_class->hasMethod && o->_class->hasMethod(o, name); }
bool Invoke(NPP, NPObject* o, NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result) {
  return o->_class->invoke && o->_class->invoke(o, name, args, count, result);
}
// The string goes straight to free, the partner of MemAlloc's malloc, and not through MemFree,
// which would upset the count of names. Setting the type to Void makes a second release harmless.
void ReleaseVariantValue(NPVariant* v) {
  if (v->type == NPVariantType_String) std::free(const_cast<NPUTF8*>(v->value.stringValue.UTF8Characters));
  if (v->type == NPVariantType_Object) ReleaseObject(v->value.objectValue);
  v->type = NPVariantType_Void;
}

// Gives every function slot a value: a working function for the ten the plug-in may use, a
// counting one for the rest. A stray call then shows up in g_unexpected instead of jumping to a
// null address.
NPNetscapeFuncs BrowserTable() {
  NPNetscapeFuncs b{};
  b.size = sizeof b;
  // The high byte is the major version, and NP_Initialize accepts only 0 there: 22 >> 8 is 0.
  b.version = 22;
// The type is taken from the slot itself, so a slot whose signature changes gets a matching
// function without any edit here.
#define ZV_UNEXPECTED(name) b.name = &Unexpected<decltype(b.name)>::Call;
  ZV_UNEXPECTED(geturl) ZV_UNEXPECTED(posturl) ZV_UNEXPECTED(requestread) ZV_UNEXPECTED(newstream)
  ZV_UNEXPECTED(write) ZV_UNEXPECTED(destroystream) ZV_UNEXPECTED(status) ZV_UNEXPECTED(uagent)
  ZV_UNEXPECTED(memflush) ZV_UNEXPECTED(reloadplugins) ZV_UNEXPECTED(getJavaEnv) ZV_UNEXPECTED(getJavaPeer)
  ZV_UNEXPECTED(geturlnotify) ZV_UNEXPECTED(posturlnotify) ZV_UNEXPECTED(getvalue) ZV_UNEXPECTED(setvalue)
  ZV_UNEXPECTED(invalidaterect) ZV_UNEXPECTED(invalidateregion) ZV_UNEXPECTED(forceredraw)
  ZV_UNEXPECTED(getstringidentifiers) ZV_UNEXPECTED(getintidentifier) ZV_UNEXPECTED(identifierisstring)
  ZV_UNEXPECTED(intfromidentifier) ZV_UNEXPECTED(invokeDefault) ZV_UNEXPECTED(evaluate)
  ZV_UNEXPECTED(getproperty) ZV_UNEXPECTED(setproperty) ZV_UNEXPECTED(removeproperty)
  ZV_UNEXPECTED(hasproperty) ZV_UNEXPECTED(setexception) ZV_UNEXPECTED(pushpopupsenabledstate)
  ZV_UNEXPECTED(poppopupsenabledstate) ZV_UNEXPECTED(enumerate) ZV_UNEXPECTED(pluginthreadasynccall)
  ZV_UNEXPECTED(construct)
#undef ZV_UNEXPECTED
  b.memalloc = MemAlloc;
  b.memfree = MemFree;
  b.getstringidentifier = GetStringIdentifier;
  b.utf8fromidentifier = Utf8FromIdentifier;
  b.createobject = CreateObject;
  b.retainobject = RetainObject;
  b.releaseobject = ReleaseObject;
  b.invoke = Invoke;
  b.hasmethod = HasMethod;
  b.releasevariantvalue = ReleaseVariantValue;
  return b;
}

// A script's string: UTF-8.
NPVariant Text(const char8_t* utf8) {
  NPVariant v{};
  v.type = NPVariantType_String;
  // The variant points into the caller's bytes and copies nothing, which is fine for the literals
  // passed here. The length is in bytes: the two characters of the title make 6.
  const auto* bytes = reinterpret_cast<const char*>(utf8);
  v.value.stringValue = {bytes, static_cast<uint32_t>(std::strlen(bytes))};
  return v;
}

TEST(NpapiHost, LoadsThePluginGetsItsObjectAndClipsAPage) {
  // The counters are globals of the process, so they are set back before the library can touch
  // them.
  g_unexpected = g_liveObjects = g_namesOut = 0;
  // RTLD_NOW resolves the library's functions at once, so a missing one fails here and not in the
  // middle of a call. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
  void* library = dlopen((zvtest::BinDir() + "/libnpgrabber.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto getEntryPoints = reinterpret_cast<NPError (*)(NPPluginFuncs*)>(dlsym(library, "NP_GetEntryPoints"));
  auto initialize = reinterpret_cast<NPError (*)(NPNetscapeFuncs*)>(dlsym(library, "NP_Initialize"));
  auto shutdown = reinterpret_cast<NPError (*)()>(dlsym(library, "NP_Shutdown"));
  auto mimeDescription = reinterpret_cast<const char* (*)()>(dlsym(library, "NP_GetMIMEDescription"));
  ASSERT_TRUE(getEntryPoints && initialize && shutdown && mimeDescription);
  const std::string mime = mimeDescription();
  EXPECT_EQ(mime, "application/x-mvsnipvane-plugin-chrome");

  NPPluginFuncs plugin{};
  plugin.size = sizeof plugin;
  ASSERT_EQ(getEntryPoints(&plugin), 0);
  EXPECT_EQ(plugin.version, 22);
  ASSERT_TRUE(plugin.newp && plugin.destroy && plugin.setwindow && plugin.getvalue);
  EXPECT_EQ(plugin.gotfocus, nullptr);  // beyond the plug-in's table version
  NPNetscapeFuncs browser = BrowserTable();
  ASSERT_EQ(initialize(&browser), 0);

  // The receiver has to be registered before the script's call: the plug-in looks for it during
  // PickHTML, and finding none it shows a message box instead of sending.
  shareagent::TestDock dock;
  ASSERT_TRUE(dock.Registered());
  plat::MessageBoxRecorder boxes;
  {
    NPP_t npp{nullptr, nullptr};
    // The interface takes writable char pointers, so the texts live in strings of the test and not
    // in literals.
    std::string type = mime, attrName = "type", attrValue = mime;
    char* argn[] = {attrName.data()};
    char* argv[] = {attrValue.data()};
    ASSERT_EQ(plugin.newp(type.data(), &npp, NP_EMBED, 1, argn, argv, nullptr), 0);
    // The handle is a made-up number, so this passes only while the plug-in does not use the
    // window it is told about.
    NPWindow window{reinterpret_cast<void*>(0x4321), 0, 0, 1, 1, {0, 0, 1, 1}, NPWindowTypeWindow};
    EXPECT_EQ(plugin.setwindow(&npp, &window), 0);
    NPObject* object = nullptr;
    // The object comes with a reference that the test owns and gives back with releaseobject
    // below.
    ASSERT_EQ(plugin.getvalue(&npp, NPPVpluginScriptableNPObject, &object), 0);
    ASSERT_NE(object, nullptr);
    // The script: plugin.PickHTML(location.href, document.title, html).
    NPIdentifier pick = browser.getstringidentifier("PickHTML");
    EXPECT_TRUE(browser.hasmethod(&npp, object, pick));
    EXPECT_FALSE(browser.hasmethod(&npp, object, browser.getstringidentifier("Nothing")));
    const NPVariant args[] = {Text(u8"http://example.com/page"), Text(u8"标题"), Text(u8"<p>正文</p>")};
    NPVariant result{};
    EXPECT_TRUE(browser.invoke(&npp, object, pick, args, 3, &result));
    // The result began as Void and a clip writes none, so there is nothing to free; a script
    // engine would make this call anyway.
    browser.releasevariantvalue(&result);
    browser.releaseobject(object);
    NPSavedData* saved = nullptr;
    EXPECT_EQ(plugin.destroy(&npp, &saved), 0);
    EXPECT_EQ(saved, nullptr);
  }
  EXPECT_EQ(shutdown(), 0);
  // PickHTML only posted the clip. It is delivered here, after the instance has been destroyed and
  // the library shut down, so the message must not depend on either.
  EXPECT_EQ(plat::ProcessMessages(), 1);
  ASSERT_EQ(dock.clips.size(), 1u);
  EXPECT_EQ(dock.clips[0].kind, 1);
  const std::vector<std::u16string> texts = {u"http://example.com/page", u"标题", u"<p>正文</p>"};
  EXPECT_EQ(dock.clips[0].texts, texts);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(g_unexpected, 0);
  EXPECT_EQ(g_liveObjects, 0);
  EXPECT_EQ(g_namesOut, 0);
  // Comes last because the entry points and the object's class functions are code inside the
  // library.
  dlclose(library);
}

}  // namespace
}  // namespace nphost
