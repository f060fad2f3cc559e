// A browser as far as npgrabber needs one, for the tests and the benchmark:
// it loads the built library, hands it the browser table, makes instances
// and scriptable objects, keeps their reference counts and counts the
// names it hands out that were not given back.
#pragma once

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/module.h"
#include "webclip/npgrabber/npshape.h"

namespace npgrabber {

class FakeBrowser {
 public:
  explicit FakeBrowser(const std::string& library) : m_module(plat::LoadModule(library)) {
    getEntryPoints = reinterpret_cast<decltype(getEntryPoints)>(Entry("NP_GetEntryPoints"));
    initialize = reinterpret_cast<decltype(initialize)>(Entry("NP_Initialize"));
    shutdown = reinterpret_cast<decltype(shutdown)>(Entry("NP_Shutdown"));
    mimeDescription = reinterpret_cast<decltype(mimeDescription)>(Entry("NP_GetMIMEDescription"));
    functions.size = sizeof(functions);
    functions.version = 27;
    functions.memfree = &MemFree;
    functions.utf8fromidentifier = &Utf8FromIdentifier;
    functions.createobject = &CreateObject;
    functions.retainobject = &RetainObject;
    functions.releaseobject = &ReleaseObject;
    plugin.size = sizeof(plugin);
  }
  ~FakeBrowser() {
    if (shutdown != nullptr) shutdown();
    if (m_module != nullptr) plat::FreeModule(m_module);
  }
  FakeBrowser(const FakeBrowser&) = delete;
  FakeBrowser& operator=(const FakeBrowser&) = delete;

  bool Loaded() const { return getEntryPoints && initialize && shutdown && mimeDescription; }
  // Both tables exchanged, as a browser does first.
  bool Start() { return Loaded() && getEntryPoints(&plugin) == 0 && initialize(&functions) == 0; }

  // An element embedding the type; nullptr when the library refused it.
  NPP NewInstance(const char* mimeType, NPError* error = nullptr) {
    m_instances.push_back(new NPP_t{nullptr, nullptr});
    std::string type = mimeType;
    const NPError e = plugin.newp(type.data(), m_instances.back(), 1, 0, nullptr, nullptr, nullptr);
    if (error != nullptr) *error = e;
    return e == 0 ? m_instances.back() : nullptr;
  }
  NPError Destroy(NPP instance) { return plugin.destroy(instance, nullptr); }

  // The instance's scriptable object, with a reference the caller owns.
  NPObject* Scriptable(NPP instance) {
    NPObject* object = nullptr;
    return plugin.getvalue(instance, NPPVpluginScriptableNPObject, &object) == 0 ? object : nullptr;
  }

  static NPIdentifier Id(const char* name) {
    return const_cast<std::string*>(&*Names().insert(name).first);
  }
  // Points into the caller's bytes, which must outlive the variant.
  static NPVariant Text(std::string_view utf8) {
    NPVariant v{};
    v.type = NPVariantType_String;
    v.value.stringValue = {utf8.data(), static_cast<uint32_t>(utf8.size())};
    return v;
  }
  static NPVariant Number(int32_t n) {
    NPVariant v{};
    v.type = NPVariantType_Int32;
    v.value.intValue = n;
    return v;
  }
  // A method call as a script makes it; result is left as the call leaves it.
  static bool Invoke(NPObject* object, const char* method, const std::vector<NPVariant>& args,
                     NPVariant* result = nullptr) {
    NPVariant unused{};
    return object->_class->invoke(object, Id(method), args.data(), static_cast<uint32_t>(args.size()),
                                  result != nullptr ? result : &unused);
  }
  static bool HasMethod(NPObject* object, const char* method) { return object->_class->hasMethod(object, Id(method)); }

  static void ReleaseObject(NPObject* object) {
    if (--object->referenceCount != 0) return;
    --LiveObjects();
    if (object->_class->deallocate != nullptr)
      object->_class->deallocate(object);
    else
      std::free(object);
  }

  // Scriptable objects not yet deallocated; names handed out not yet freed.
  static int& LiveObjects() {
    static int n = 0;
    return n;
  }
  static int& NamesOut() {
    static int n = 0;
    return n;
  }

  NPPluginFuncs plugin{};
  NPNetscapeFuncs functions{};
  NPError (*getEntryPoints)(NPPluginFuncs*) = nullptr;
  NPError (*initialize)(NPNetscapeFuncs*) = nullptr;
  NPError (*shutdown)() = nullptr;
  const char* (*mimeDescription)() = nullptr;

 private:
  struct Instances : std::vector<NPP> {
    ~Instances() {
      for (NPP p : *this) delete p;
    }
  };

  void* Entry(const char* name) { return m_module != nullptr ? plat::FindEntry(m_module, name) : nullptr; }

  static std::set<std::string>& Names() {
    static std::set<std::string> names;
    return names;
  }
  static void MemFree(void* p) {
    --NamesOut();
    std::free(p);
  }
  static NPUTF8* Utf8FromIdentifier(NPIdentifier id) {
    const std::string& name = *static_cast<std::string*>(id);
    auto* copy = static_cast<NPUTF8*>(std::malloc(name.size() + 1));
    std::memcpy(copy, name.c_str(), name.size() + 1);
    ++NamesOut();
    return copy;
  }
  static NPObject* CreateObject(NPP npp, NPClass* cls) {
    NPObject* object = cls->allocate != nullptr ? cls->allocate(npp, cls)
                                                : static_cast<NPObject*>(std::calloc(1, sizeof(NPObject)));
    if (object == nullptr) return nullptr;
    object->_class = cls;
    object->referenceCount = 1;
    ++LiveObjects();
    return object;
  }
  static NPObject* RetainObject(NPObject* object) {
    ++object->referenceCount;
    return object;
  }

  plat::ModuleHandle m_module;
  Instances m_instances;
};

}  // namespace npgrabber
