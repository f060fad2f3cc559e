// The plug-in instances: one object per embedded element, made by the
// factory of the type table row whose MIME type the element asks for.
#pragma once

#include <cstddef>

#include "webclip/npgrabber/npshape.h"

namespace npgrabber {

// The browser's functions, from NP_Initialize on.
const NPNetscapeFuncs* Browser();
void SetBrowser(const NPNetscapeFuncs* functions);

class PluginBase {
 public:
  virtual ~PluginBase() = default;
  // Keeps the instance handle and makes this object the instance's data.
  virtual NPError Init(NPP instance, uint16_t mode, int16_t argc, char* argn[], char* argv[], NPSavedData* saved);
  virtual NPError Destroy(NPSavedData** save);
  virtual NPError SetWindow(NPWindow* window);
  virtual NPError NewStream(NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype);
  virtual NPError DestroyStream(NPStream* stream, NPReason reason);
  virtual int32_t WriteReady(NPStream* stream);
  virtual int32_t Write(NPStream* stream, int32_t offset, int32_t len, void* buffer);
  virtual void StreamAsFile(NPStream* stream, const char* fname);
  virtual void Print(NPPrint* platformPrint);
  virtual int16_t HandleEvent(void* event);
  virtual void URLNotify(const char* url, NPReason reason, void* notifyData);
  virtual NPError GetValue(NPPVariable variable, void* value);
  virtual NPError SetValue(NPNVariable variable, void* value);

  NPP Instance() const { return m_instance; }

 protected:
  NPP m_instance = nullptr;
  void* m_window = nullptr;  // the native window of the last set-window call
};

// Hands out the instance's scriptable object.
class ComPlugin : public PluginBase {
 public:
  ~ComPlugin() override;
  NPError Destroy(NPSavedData** save) override;
  NPError GetValue(NPPVariable variable, void* value) override;

 private:
  void Forget();
  NPObject* m_scriptable = nullptr;  // our reference, from the first ask until destroy
};

using PluginFactory = PluginBase* (*)();

struct PluginTypeRow {
  char mimeType[128];
  PluginFactory factory;
};

// The rows the library serves, and the one for a MIME type in any case.
const PluginTypeRow* PluginTypes(size_t* count);
const PluginTypeRow* FindPluginType(const char* mimeType);

}  // namespace npgrabber
