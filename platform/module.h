// Loading a shared library by path and finding its entry points by name.
#pragma once

#include <string>

#include "platform/api.h"

namespace plat {

using ModuleHandle = void*;

// The file name on this system of a module named as on Windows:
// "sqlagent.dll" and "sqlagent" both become "libsqlagent.so".
PLAT_API std::string ModuleFileName(const std::string& name);

// Loads the module at path (a system path; see files.h). nullptr when it
// cannot be loaded; LastModuleError() then tells why.
PLAT_API ModuleHandle LoadModule(const std::string& path);
PLAT_API void FreeModule(ModuleHandle module);
// nullptr when the module has no such entry point.
PLAT_API void* FindEntry(ModuleHandle module, const char* name);
PLAT_API std::string LastModuleError();

}  // namespace plat
