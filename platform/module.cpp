/*
 * Wraps dlopen, dlsym and dlclose behind module names written as on Windows. LoadModule turns the
 * path into a native one, maps its last part through ModuleFileName and keeps a failure's text for
 * LastModuleError.
 */
#include "platform/module.h"

#include <dlfcn.h>

#include <cctype>

#include "platform/files.h"

namespace plat {
namespace {
// Kept per thread: a failure is read on the thread that loaded, and a later success does not clear
// it.
thread_local std::string t_lastError;
}

std::string ModuleFileName(const std::string& name) {
  std::string base = name;
  if (base.size() > 4) {
    std::string tail = base.substr(base.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".dll") base.resize(base.size() - 4);
  }
  // A name already ending in ".so" gets no "lib" either: "x.so" stays "x.so".
  if (base.size() > 3 && base.compare(base.size() - 3, 3, ".so") == 0) return base;
  return "lib" + base + ".so";
}

ModuleHandle LoadModule(const std::string& path) {
  std::string native = NativePath(path);
  std::string::size_type slash = native.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? native : native.substr(slash + 1);
  native = folder + ModuleFileName(file);
  dlerror();
  void* h = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    t_lastError = e ? e : "dlopen failed";
  }
  return h;
}

void FreeModule(ModuleHandle module) {
  if (module) dlclose(module);
}

void* FindEntry(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  // Clears an older error, so that the check after dlsym sees this lookup's alone.
  dlerror();
  void* p = dlsym(module, name);
  if (dlerror() != nullptr) return nullptr;
  return p;
}

std::string LastModuleError() { return t_lastError; }

}  // namespace plat
