/*
 * Holds the browser's function table, maps a MIME type to the factory for a plug-in instance, and
 * gives instances their default and scripting behaviour. Init ties the instance handle to the C++
 * object, and GetValue passes that handle to the browser to create the scriptable object. The
 * table must be set by then and stay set until the instance drops its reference.
 */
#include "webclip/npgrabber/plugin.h"

#include <strings.h>

#include <new>

#include "webclip/npgrabber/scriptobject.h"
#include "webclip/npgrabber/version.h"

namespace npgrabber {

namespace {

// Borrowed, not copied: the table must stay valid for as long as it is set here.
const NPNetscapeFuncs* g_browser = nullptr;

PluginBase* MakeComPlugin() { return new (std::nothrow) ComPlugin; }

const PluginTypeRow kPluginTypes[] = {
    {"application/x-mvsnipvane-plugin-chrome", &MakeComPlugin},
};
static_assert(sizeof(kMimeType) <= sizeof(PluginTypeRow::mimeType));

}  // namespace

const NPNetscapeFuncs* Browser() { return g_browser; }
void SetBrowser(const NPNetscapeFuncs* functions) { g_browser = functions; }

const PluginTypeRow* PluginTypes(size_t* count) {
  *count = sizeof(kPluginTypes) / sizeof(kPluginTypes[0]);
  return kPluginTypes;
}

const PluginTypeRow* FindPluginType(const char* mimeType) {
  if (mimeType == nullptr) return nullptr;
  // The compare runs through the terminator, so the whole string must match:
  // Application/X-MVSnipvane-Plugin-Chrome finds the row, the same text followed by ;v=1 does not.
  for (const PluginTypeRow& row : kPluginTypes)
    if (::strncasecmp(row.mimeType, mimeType, sizeof(row.mimeType)) == 0) return &row;
  return nullptr;
}

NPError PluginBase::Init(NPP instance, uint16_t, int16_t, char*[], char*[], NPSavedData*) {
  m_instance = instance;
  // Stored as a PluginBase pointer, so whoever reads pdata back must cast to PluginBase first, not
  // to a derived class.
  instance->pdata = this;
  return NPERR_NO_ERROR;
}

NPError PluginBase::Destroy(NPSavedData**) { return NPERR_NO_ERROR; }

NPError PluginBase::SetWindow(NPWindow* window) {
  m_window = window != nullptr ? window->window : nullptr;
  return NPERR_NO_ERROR;
}

NPError PluginBase::NewStream(NPMIMEType, NPStream*, NPBool, uint16_t*) { return NPERR_NO_ERROR; }
NPError PluginBase::DestroyStream(NPStream*, NPReason) { return NPERR_NO_ERROR; }
int32_t PluginBase::WriteReady(NPStream*) { return 0; }
int32_t PluginBase::Write(NPStream*, int32_t, int32_t, void*) { return 0; }
void PluginBase::StreamAsFile(NPStream*, const char*) {}
void PluginBase::Print(NPPrint*) {}
int16_t PluginBase::HandleEvent(void*) { return 0; }
void PluginBase::URLNotify(const char*, NPReason, void*) {}
NPError PluginBase::GetValue(NPPVariable, void*) { return NPERR_NO_ERROR; }
NPError PluginBase::SetValue(NPNVariable, void*) { return NPERR_NO_ERROR; }

ComPlugin::~ComPlugin() { Forget(); }

// Our reference goes back to the browser; its own ones keep the object.
void ComPlugin::Forget() {
  if (m_scriptable != nullptr && g_browser != nullptr && g_browser->releaseobject != nullptr)
    g_browser->releaseobject(m_scriptable);
  // Cleared so that the destructor's call after Destroy does not release the same reference twice.
  m_scriptable = nullptr;
}

NPError ComPlugin::Destroy(NPSavedData**) {
  Forget();
  return NPERR_NO_ERROR;
}

NPError ComPlugin::GetValue(NPPVariable variable, void* value) {
  if (variable != NPPVpluginScriptableNPObject || value == nullptr) return NPERR_GENERIC_ERROR;
  // The object comes back from createobject with a count of 1, which is ours; the retain below
  // makes it 2. Later asks reuse the object and add one reference each.
  if (m_scriptable == nullptr) {
    if (g_browser == nullptr || g_browser->createobject == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
    m_scriptable = g_browser->createobject(m_instance, CSnipvaneHelper::Class());
    if (m_scriptable == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
  }
  // The caller owns a reference to what it is handed.
  if (g_browser->retainobject != nullptr) g_browser->retainobject(m_scriptable);
  *static_cast<NPObject**>(value) = m_scriptable;
  return NPERR_NO_ERROR;
}

}  // namespace npgrabber
