/*
 * Registers and unregisters the library by rewriting a registry file. Both exported calls go
 * through RunScript, which finds the library's path, derives the file's name from it, loads the
 * file into a Registry, adds or removes the keys in memory and saves the result. The file is
 * written only when loading and editing went through. The menu entries refer to the script pages
 * by id, so the ids in the keys and those ScriptPage answers to must stay the same.
 */
#include "webclip/iegrabber/register.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/files.h"
#include "webclip/iegrabber/iegrabber.h"

namespace iegrabber {

namespace {

const std::string kClasses = "HKEY_CURRENT_USER\\Software\\Classes\\";
// The spelling "SOFTWARE" differs from the one above, but keys compare without case, so both lie
// under the same parent.
const std::string kMenuExt = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Internet Explorer\\MenuExt\\";
const char kPageEntry[] = "收藏到MV";
const char kSelectionEntry[] = "收藏选中文字到MV";
constexpr uint32_t kPageContexts = 227;
constexpr uint32_t kSelectionContexts = 16;  // text selection

std::string ClassKey() { return kClasses + "CLSID\\" + GuidText(CLSID_SnipvaneHelper); }

// The page entry: the document the menu was opened on, clipped whole when
// it has an address and a body.
const char kPageScript[] = R"(<html>
<script language="JScript">
var doc = external.menuArguments.document;
var url = doc.URL;
var title = doc.title;
var html = doc.documentElement.innerHTML;
if (url != "" && html != "") {
  var helper = new ActiveXObject("iegrabber.SnipvaneHelper");
  helper.PickHTML(url, title, html);
}
</script>
</html>
)";

// The selection entry: the selected text, when there is some, with the page.
const char kSelectionScript[] = R"(<html>
<script language="JScript">
var doc = external.menuArguments.document;
var url = doc.URL;
var title = doc.title;
var selection = doc.selection;
var text = selection.createRange().text;
var html = doc.documentElement.innerHTML;
if (selection.type != "None" && selection.type != "none" && text != "" && url != "") {
  var helper = new ActiveXObject("iegrabber.SnipvaneHelper");
  helper.PickSELTXT(url, title, text, html);
}
</script>
</html>
)";

// The library this code is in.
std::string ModulePath() {
  // The address of a function in this library makes dladdr name the library and not the program
  // that loaded it.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr) return {};
  char real[4096];
  // An absolute path without links is preferred, because it is stored in the registry; the
  // loader's name is the fallback.
  return ::realpath(info.dli_fname, real) != nullptr ? std::string(real) : std::string(info.dli_fname);
}

}  // namespace

std::string GuidText(const GUID& g) {
  // The text takes 38 characters and a final zero. The first two bytes of Data4 form the fourth
  // group and the other six the last: 83 10 8F 6D ... gives "-8310-8F6D...".
  char text[40];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

void RegisterServer(Registry& r, const std::string& modulePath) {
  const RegValue appId = RegValue::Text(GuidText(APPID_iegrabber));
  r.SetValue(kClasses + "AppID\\" + GuidText(APPID_iegrabber), "", RegValue::Text("QuillbeckHelper"));
  r.SetValue(kClasses + "AppID\\iegrabber.DLL", "AppID", appId);
  r.SetValue(kClasses + kProgId, "", RegValue::Text(kClassDescription));
  r.SetValue(kClasses + kProgId + "\\CLSID", "", RegValue::Text(GuidText(CLSID_SnipvaneHelper)));

  const std::string cls = ClassKey();
  // Clears what an earlier registration left, such as subkeys no longer written, which setting
  // values alone would keep.
  r.DeleteTree(cls);
  r.SetValue(cls, "", RegValue::Text(kClassDescription));
  r.SetValue(cls, "AppID", appId);
  r.SetValue(cls + "\\ProgID", "", RegValue::Text(kProgId));
  r.SetValue(cls + "\\Version", "", RegValue::Text("1.0"));
  r.CreateKey(cls + "\\Programmable");
  r.SetValue(cls + "\\InprocServer32", "", RegValue::Text(modulePath));
  r.SetValue(cls + "\\InprocServer32", "ThreadingModel", RegValue::Text("Apartment"));
  // No type library is built: the object names its methods itself
  // (GetIDsOfNames), so the class key names none.

  const struct {
    const char* name;
    int script;
    uint32_t contexts;
  } entries[] = {{kPageEntry, kPageScriptId, kPageContexts}, {kSelectionEntry, kSelectionScriptId, kSelectionContexts}};
  for (const auto& e : entries) {
    const std::string key = kMenuExt + e.name;
    r.DeleteTree(key);
    char id[16];
    std::snprintf(id, sizeof(id), "%d", e.script);
    r.SetValue(key, "", RegValue::Text("res://" + modulePath + "/#" + id));
    r.SetValue(key, "Contexts", RegValue::Number(e.contexts));
  }
}

// The AppID key and the parents stay.
void UnregisterServer(Registry& r) {
  r.DeleteTree(kClasses + "AppID\\iegrabber.DLL");
  r.DeleteTree(kClasses + kProgId);
  r.DeleteTree(ClassKey());
  r.DeleteTree(kMenuExt + kPageEntry);
  r.DeleteTree(kMenuExt + kSelectionEntry);
}

// An unknown id gives an empty text and not null, so the result can be used unchecked.
const char* ScriptPage(int id) {
  return id == kPageScriptId ? kPageScript : id == kSelectionScriptId ? kSelectionScript : "";
}

std::string RegistryFile(const std::string& modulePath) {
  // A variable that is set but empty counts as not set.
  if (const char* file = std::getenv("ZV_REGISTRY"); file != nullptr && file[0] != 0) return file;
  const size_t cut = modulePath.rfind('/');
  // Keeps the slash: "/a/bin/x.so" gives "/a/bin/". A bare file name counts as lying in the
  // current folder.
  const std::string folder = cut == std::string::npos ? std::string("./") : modulePath.substr(0, cut + 1);
  return plat::ParentFolder(folder) + "registry.txt";
}

}  // namespace iegrabber

namespace {

HRESULT RunScript(bool add) {
  using namespace iegrabber;
  // The callers are COM hosts behind a C interface, which exceptions must not cross, so they
  // become a failure code.
  try {
    const std::string module = ModulePath();
    if (module.empty()) return SELFREG_E_CLASS;
    const std::string file = RegistryFile(module);
    Registry registry;
    // A missing file loads as an empty registry, so a first registration works. One that cannot be
    // parsed stops here and is not overwritten.
    if (!registry.Load(file)) return SELFREG_E_CLASS;
    if (add)
      RegisterServer(registry, module);
    else
      UnregisterServer(registry);
    return registry.Save(file) ? S_OK : SELFREG_E_CLASS;
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
}

}  // namespace

ZV_EXPORT HRESULT ZV_STDCALL DllRegisterServer() { return RunScript(true); }
ZV_EXPORT HRESULT ZV_STDCALL DllUnregisterServer() { return RunScript(false); }
