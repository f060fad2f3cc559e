// Scriptable objects: the NPObject header the browser sees, and method and
// property tables looked up by the identifier's UTF-8 name.
#pragma once

#include <cstddef>
#include <memory>

#include "webclip/npgrabber/npshape.h"
#include "webclip/shareagent/shareagent.h"

namespace npgrabber {

class ScriptObjectBase;

using ScriptMethod = bool (*)(ScriptObjectBase* object, const NPVariant* args, uint32_t argCount, NPVariant* result);

struct ScriptMethodRow {
  char name[64];
  ScriptMethod handler;
};

struct ScriptPropertyRow {
  char name[64];
  NPVariant value;
};

class ScriptObjectBase : public NPObject {
 public:
  ScriptObjectBase(NPP instance, const ScriptMethodRow* methods, size_t methodCount, ScriptPropertyRow* properties,
                   size_t propertyCount);
  virtual ~ScriptObjectBase() = default;

  virtual void Deallocate() = 0;
  virtual void Invalidate() = 0;
  virtual bool HasMethod(NPIdentifier name);
  virtual bool Invoke(NPIdentifier name, const NPVariant* args, uint32_t argCount, NPVariant* result);
  virtual bool InvokeDefault(const NPVariant* args, uint32_t argCount, NPVariant* result);
  virtual bool HasProperty(NPIdentifier name);
  virtual bool GetProperty(NPIdentifier name, NPVariant* result);
  virtual bool SetProperty(NPIdentifier name, const NPVariant* value);
  virtual bool RemoveProperty(NPIdentifier name);
  virtual bool Enumerate(NPIdentifier** names, uint32_t* count);
  virtual bool Construct(const NPVariant* args, uint32_t argCount, NPVariant* result) = 0;

  NPP Instance() const { return m_instance; }
  static ScriptObjectBase* From(NPObject* object) { return static_cast<ScriptObjectBase*>(object); }

 protected:
  const ScriptMethodRow* FindMethod(NPIdentifier name) const;
  ScriptPropertyRow* FindProperty(NPIdentifier name) const;

  NPP m_instance;
  const ScriptMethodRow* m_methods;
  size_t m_methodCount;
  ScriptPropertyRow* m_properties;
  size_t m_propertyCount;
};

// The clip object: PickHTML (url, title, html) and PickSELTXT (url, title,
// selection, html), each sent to the dock by the object's own agent.
class CSnipvaneHelper : public ScriptObjectBase {
 public:
  explicit CSnipvaneHelper(NPP instance);
  void Deallocate() override;
  void Invalidate() override;
  bool Construct(const NPVariant* args, uint32_t argCount, NPVariant* result) override;

  // The class whose allocate step makes one of these.
  static NPClass* Class();

  // The method table's handlers.
  static bool PickHTML(ScriptObjectBase* object, const NPVariant* args, uint32_t argCount, NPVariant* result);
  static bool PickSELTXT(ScriptObjectBase* object, const NPVariant* args, uint32_t argCount, NPVariant* result);

 private:
  void SendClip(int32_t kind, const NPVariant* args, uint32_t argCount);

  std::unique_ptr<shareagent::CShareAgent> m_agent;  // made at the first clip
};

}  // namespace npgrabber
