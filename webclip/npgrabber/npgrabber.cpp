// The library's four exports and the entry points they hand the browser;
// every entry point but new forwards to the instance's object.
#include <cstddef>

#include "webclip/npgrabber/npshape.h"
#include "webclip/npgrabber/plugin.h"
#include "webclip/npgrabber/version.h"

namespace npgrabber {
namespace {

// Null for a null instance and for one whose pdata is empty, as after a failed New or a Destroy.
// The forwarders below turn that null into an error, a zero or no call at all.
PluginBase* Of(NPP instance) { return instance != nullptr ? static_cast<PluginBase*>(instance->pdata) : nullptr; }

// Looks up the row for the MIME type, lets its factory make the object and initialises it. An
// unknown type ends in the same out-of-memory code as a factory that gives nothing. On success
// pdata is not set here: Init has to have stored the object there, or Of will not find it.
NPError New(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[], char* argv[],
            NPSavedData* saved) {
  if (instance == nullptr) return NPERR_GENERIC_ERROR;
  const PluginTypeRow* row = FindPluginType(pluginType);
  PluginBase* plugin = row != nullptr ? row->factory() : nullptr;
  if (plugin == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
  const NPError e = plugin->Init(instance, mode, argc, argn, argv, saved);
  // Init may already have stored the object, so pdata is cleared before the delete and a later
  // call finds null.
  if (e != NPERR_NO_ERROR) {
    instance->pdata = nullptr;
    delete plugin;
  }
  return e;
}

// The object is deleted whatever its own Destroy answers; that answer only goes back to the
// browser. A second Destroy of the same instance finds no object and gets the generic error.
NPError Destroy(NPP instance, NPSavedData** save) {
  PluginBase* p = Of(instance);
  if (p == nullptr) return NPERR_GENERIC_ERROR;
  const NPError e = p->Destroy(save);
  instance->pdata = nullptr;
  delete p;
  return e;
}

NPError SetWindow(NPP instance, NPWindow* window) {
  PluginBase* p = Of(instance);
  return p != nullptr ? p->SetWindow(window) : NPERR_GENERIC_ERROR;
}

NPError NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype) {
  PluginBase* p = Of(instance);
  return p != nullptr ? p->NewStream(type, stream, seekable, stype) : NPERR_GENERIC_ERROR;
}

NPError DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  PluginBase* p = Of(instance);
  return p != nullptr ? p->DestroyStream(stream, reason) : NPERR_GENERIC_ERROR;
}

void StreamAsFile(NPP instance, NPStream* stream, const char* fname) {
  if (PluginBase* p = Of(instance)) p->StreamAsFile(stream, fname);
}

// Without an object the answer is 0, meaning no bytes can be taken now.
int32_t WriteReady(NPP instance, NPStream* stream) {
  PluginBase* p = Of(instance);
  return p != nullptr ? p->WriteReady(stream) : 0;
}

int32_t Write(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer) {
  PluginBase* p = Of(instance);
  return p != nullptr ? p->Write(stream, offset, len, buffer) : 0;
}

void Print(NPP instance, NPPrint* platformPrint) {
  if (PluginBase* p = Of(instance)) p->Print(platformPrint);
}

int16_t HandleEvent(NPP instance, void* event) {
  PluginBase* p = Of(instance);
  return p != nullptr ? p->HandleEvent(event) : 0;
}

void URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData) {
  if (PluginBase* p = Of(instance)) p->URLNotify(url, reason, notifyData);
}

NPError GetValue(NPP instance, NPPVariable variable, void* value) {
  PluginBase* p = Of(instance);
  return p != nullptr ? p->GetValue(variable, value) : NPERR_GENERIC_ERROR;
}

NPError SetValue(NPP instance, NPNVariable variable, void* value) {
  PluginBase* p = Of(instance);
  return p != nullptr ? p->SetValue(variable, value) : NPERR_GENERIC_ERROR;
}

}  // namespace
}  // namespace npgrabber

// Writes only the fields up to setvalue and leaves size and javaClass alone, so the browser should
// zero the table beforehand.
ZV_EXPORT NPError ZV_STDCALL NP_GetEntryPoints(NPPluginFuncs* f) {
  using namespace npgrabber;
  if (f == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  f->version = NP_PLUGIN_TABLE_VERSION;
  f->newp = New;
  f->destroy = Destroy;
  f->setwindow = SetWindow;
  f->newstream = NewStream;
  f->destroystream = DestroyStream;
  f->asfile = StreamAsFile;
  f->writeready = WriteReady;
  f->write = Write;
  f->print = Print;
  f->event = HandleEvent;
  f->urlnotify = URLNotify;
  f->getvalue = GetValue;
  f->setvalue = SetValue;
  return NPERR_NO_ERROR;
}

ZV_EXPORT NPError ZV_STDCALL NP_Initialize(NPNetscapeFuncs* browserFuncs) {
  // The size is tested before version is read, and a table one byte short of
  // kNPNetscapeFuncsNeeded is refused.
  if (browserFuncs == nullptr || browserFuncs->size < kNPNetscapeFuncsNeeded) return NPERR_INVALID_FUNCTABLE_ERROR;
  // The high byte is the major version: 27 gives 0 and passes, 0x011B gives 1 and is refused.
  if ((browserFuncs->version >> 8) != 0) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  npgrabber::SetBrowser(browserFuncs);
  return NPERR_NO_ERROR;
}

// Nothing is released here; objects go with their own Destroy.
ZV_EXPORT NPError ZV_STDCALL NP_Shutdown() { return NPERR_NO_ERROR; }

ZV_EXPORT const char* ZV_STDCALL NP_GetMIMEDescription() { return npgrabber::kMimeType; }
