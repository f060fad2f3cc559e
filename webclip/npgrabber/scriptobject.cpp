/*
 * Implements the object that page script calls, by turning the browser's C class callbacks into
 * virtual calls and looking names up in fixed tables. A call goes from g_class through Invoke to a
 * table row's handler, which checks the argument count and passes the texts to SendClip. Lookup
 * needs the browser's function table; without it no method or property is found.
 */
#include "webclip/npgrabber/scriptobject.h"

#include <cstring>
#include <new>

#include "platform/msgbox.h"
#include "webclip/npgrabber/plugin.h"
#include "webclip/shareagent/clipsend.h"

namespace npgrabber {

namespace {

// The identifier's name as the browser gives it, freed with its allocator.
class IdentifierName {
 public:
  explicit IdentifierName(NPIdentifier id) {
    const NPNetscapeFuncs* b = Browser();
    // The text stays null without a browser table or for an identifier with no string form, such
    // as an integer one; FindRow then reports no match.
    if (b != nullptr && b->utf8fromidentifier != nullptr && id != nullptr) m_text = b->utf8fromidentifier(id);
  }
  ~IdentifierName() {
    const NPNetscapeFuncs* b = Browser();
    if (m_text != nullptr && b != nullptr && b->memfree != nullptr) b->memfree(m_text);
  }
  // A copy would free the same browser text twice.
  IdentifierName(const IdentifierName&) = delete;
  IdentifierName& operator=(const IdentifierName&) = delete;
  const char* text() const { return m_text; }

 private:
  NPUTF8* m_text = nullptr;
};

// Row is const for methods and mutable for properties, so SetProperty can write through the
// result. With a count of 0 the rows pointer is never read and may be null.
template <typename Row>
Row* FindRow(Row* rows, size_t count, NPIdentifier id) {
  IdentifierName name(id);
  if (name.text() == nullptr) return nullptr;
  // Case counts here, unlike for MIME types: pickhtml does not find PickHTML. The bound keeps the
  // compare inside the row's 64 bytes.
  for (size_t i = 0; i < count; ++i)
    if (std::strncmp(rows[i].name, name.text(), sizeof(rows[i].name)) == 0) return &rows[i];
  return nullptr;
}

}  // namespace

// The class pointer and the count start empty because the browser fills them in after the allocate
// callback returns.
ScriptObjectBase::ScriptObjectBase(NPP instance, const ScriptMethodRow* methods, size_t methodCount,
                                   ScriptPropertyRow* properties, size_t propertyCount)
    : NPObject{nullptr, 0},
      m_instance(instance),
      m_methods(methods),
      m_methodCount(methodCount),
      m_properties(properties),
      m_propertyCount(propertyCount) {}

const ScriptMethodRow* ScriptObjectBase::FindMethod(NPIdentifier name) const {
  return FindRow(m_methods, m_methodCount, name);
}

ScriptPropertyRow* ScriptObjectBase::FindProperty(NPIdentifier name) const {
  return FindRow(m_properties, m_propertyCount, name);
}

bool ScriptObjectBase::HasMethod(NPIdentifier name) { return FindMethod(name) != nullptr; }

bool ScriptObjectBase::Invoke(NPIdentifier name, const NPVariant* args, uint32_t argCount, NPVariant* result) {
  const ScriptMethodRow* row = FindMethod(name);
  return row != nullptr && row->handler(this, args, argCount, result);
}

bool ScriptObjectBase::InvokeDefault(const NPVariant*, uint32_t, NPVariant*) { return false; }

bool ScriptObjectBase::HasProperty(NPIdentifier name) { return FindProperty(name) != nullptr; }

bool ScriptObjectBase::GetProperty(NPIdentifier name, NPVariant* result) {
  ScriptPropertyRow* row = FindProperty(name);
  if (row == nullptr || result == nullptr) return false;
  *result = row->value;
  return true;
}

bool ScriptObjectBase::SetProperty(NPIdentifier name, const NPVariant* value) {
  ScriptPropertyRow* row = FindProperty(name);
  if (row == nullptr || value == nullptr) return false;
  row->value = *value;
  return true;
}

bool ScriptObjectBase::RemoveProperty(NPIdentifier name) {
  ScriptPropertyRow* row = FindProperty(name);
  if (row == nullptr) return false;
  // Only the value goes back to void; the row stays, so HasProperty still answers true afterwards.
  row->value = NPVariant{};
  return true;
}

bool ScriptObjectBase::Enumerate(NPIdentifier** names, uint32_t* count) {
  if (names != nullptr) *names = nullptr;
  if (count != nullptr) *count = 0;
  return true;
}

namespace {

// Reports a failed allocation as null instead of throwing into the browser. The conversion to
// NPObject may shift the address, since the C++ object also carries a virtual table pointer; From
// shifts it back, so callbacks must go through it.
NPObject* Allocate(NPP npp, NPClass*) { return new (std::nothrow) CSnipvaneHelper(npp); }
void Deallocate(NPObject* o) { ScriptObjectBase::From(o)->Deallocate(); }
void Invalidate(NPObject* o) { ScriptObjectBase::From(o)->Invalidate(); }
bool HasMethod(NPObject* o, NPIdentifier n) { return ScriptObjectBase::From(o)->HasMethod(n); }
bool Invoke(NPObject* o, NPIdentifier n, const NPVariant* a, uint32_t c, NPVariant* r) {
  return ScriptObjectBase::From(o)->Invoke(n, a, c, r);
}
bool InvokeDefault(NPObject* o, const NPVariant* a, uint32_t c, NPVariant* r) {
  return ScriptObjectBase::From(o)->InvokeDefault(a, c, r);
}
bool HasProperty(NPObject* o, NPIdentifier n) { return ScriptObjectBase::From(o)->HasProperty(n); }
bool GetProperty(NPObject* o, NPIdentifier n, NPVariant* r) { return ScriptObjectBase::From(o)->GetProperty(n, r); }
bool SetProperty(NPObject* o, NPIdentifier n, const NPVariant* v) {
  return ScriptObjectBase::From(o)->SetProperty(n, v);
}
bool RemoveProperty(NPObject* o, NPIdentifier n) { return ScriptObjectBase::From(o)->RemoveProperty(n); }
bool Enumerate(NPObject* o, NPIdentifier** v, uint32_t* c) { return ScriptObjectBase::From(o)->Enumerate(v, c); }
bool Construct(NPObject* o, const NPVariant* a, uint32_t c, NPVariant* r) {
  return ScriptObjectBase::From(o)->Construct(a, c, r);
}

// The entries are positional and must follow the field order of NPClass. All helper objects share
// this one class.
NPClass g_class = {NP_CLASS_STRUCT_VERSION, Allocate,    Deallocate,     Invalidate, HasMethod,
                   Invoke,                  InvokeDefault, HasProperty, GetProperty, SetProperty,
                   RemoveProperty,          Enumerate,   Construct};

const ScriptMethodRow kHelperMethods[] = {
    {"PickHTML", &CSnipvaneHelper::PickHTML},
    {"PickSELTXT", &CSnipvaneHelper::PickSELTXT},
};

}  // namespace

CSnipvaneHelper::CSnipvaneHelper(NPP instance)
    : ScriptObjectBase(instance, kHelperMethods, sizeof(kHelperMethods) / sizeof(kHelperMethods[0]), nullptr, 0) {}

// Pairs with the new in Allocate. Nothing may touch the object after this, and its agent is
// destroyed with it.
void CSnipvaneHelper::Deallocate() { delete this; }
void CSnipvaneHelper::Invalidate() {}
bool CSnipvaneHelper::Construct(const NPVariant*, uint32_t, NPVariant*) { return true; }
NPClass* CSnipvaneHelper::Class() { return &g_class; }

bool CSnipvaneHelper::PickHTML(ScriptObjectBase* object, const NPVariant* args, uint32_t argCount, NPVariant*) {
  // Any other count sends nothing, yet the call still returns true, so script sees no failure. The
  // downcast holds because only CSnipvaneHelper uses this method table.
  if (argCount == 3) static_cast<CSnipvaneHelper*>(object)->SendClip(1, args, argCount);
  return true;
}

bool CSnipvaneHelper::PickSELTXT(ScriptObjectBase* object, const NPVariant* args, uint32_t argCount, NPVariant*) {
  if (argCount == 4) static_cast<CSnipvaneHelper*>(object)->SendClip(3, args, argCount);
  return true;
}

// Wrong arguments are ignored; the result variant is never written.
void CSnipvaneHelper::SendClip(int32_t kind, const NPVariant* args, uint32_t argCount) {
  if (args == nullptr) return;
  // All types are checked before any value is read, so stringValue is taken only from variants
  // that hold a string, and one wrong argument drops the whole clip.
  for (uint32_t i = 0; i < argCount; ++i)
    if (args[i].type != NPVariantType_String) return;
  try {
    shareagent::ClipTexts clip(kind);
    for (uint32_t i = 0; i < argCount; ++i) {
      const NPString& s = args[i].value.stringValue;
      // A null pointer counts as length 0, and the text is still added so that later ones keep
      // their position.
      clip.AddUtf8(s.UTF8Characters, s.UTF8Characters != nullptr ? s.UTF8Length : 0);
    }
    // Later clips reuse the agent. If making it runs out of memory, m_agent stays null and the
    // next clip tries again.
    if (!m_agent) m_agent = std::make_unique<shareagent::CShareAgent>(shareagent::kClipAgentName, nullptr, nullptr);
    // A clip the heap cannot hold fails without a word, as a post does.
    if (shareagent::SendClip(*m_agent, clip) == shareagent::ClipSent::NoReceiver)
      plat::MessageBox("请您先启动MV，然后收藏 ！", "重要提示", plat::kMbOk | plat::kMbIconExclamation);
  } catch (const std::bad_alloc&) {
    // A page too large to convert is dropped as one too large to post.
  }
}

}  // namespace npgrabber
