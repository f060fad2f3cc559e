// The registration script: the class, its ProgID and AppID, and the two
// page context-menu entries, written into the per-user registry and taken
// out again; and the two script pages the entries run.
#pragma once

#include <string>

#include "webclip/iegrabber/comshape.h"
#include "webclip/iegrabber/registry.h"

namespace iegrabber {

constexpr int kPageScriptId = 202;
constexpr int kSelectionScriptId = 203;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string GuidText(const GUID& guid);

// modulePath: the library's full path.
void RegisterServer(Registry& registry, const std::string& modulePath);
void UnregisterServer(Registry& registry);

// The text of a script page, "" for an id that has none.
const char* ScriptPage(int id);

// The registry file: ZV_REGISTRY, else "registry.txt" in the install
// folder, the parent of the folder that holds the library.
std::string RegistryFile(const std::string& modulePath);

}  // namespace iegrabber
