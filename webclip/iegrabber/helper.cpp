/*
 * A COM object and its class factory built on plain C function tables, so that a script in the
 * browser can send clips. Calls come in either directly through the table or by name through
 * GetIDsOfNames and Invoke; both ways end in Pick, which sends the texts through one agent shared
 * by the module. Objects and server locks are counted together, and the library may unload only
 * when that count is zero.
 */
#include "webclip/iegrabber/helper.h"

#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#include "platform/msgbox.h"
#include "webclip/shareagent/clipsend.h"

namespace iegrabber {

namespace {

std::atomic<long> g_moduleCount{0};

// The module's sender agent: made at the first clip, kept until unload.
std::mutex g_agentMutex;
// Touched only under g_agentMutex, as several objects may clip at once.
std::unique_ptr<shareagent::CShareAgent> g_agent;

// Valid only while m_interface sits at the very start of CSnipvaneHelper. A member or virtual
// method placed before it would break every call through the table.
CSnipvaneHelper* Self(ISnipvaneHelper* p) { return reinterpret_cast<CSnipvaneHelper*>(p); }

HRESULT VQueryInterface(ISnipvaneHelper* s, const IID* riid, void** ppv) { return Self(s)->QueryInterface(riid, ppv); }
uint32_t VAddRef(ISnipvaneHelper* s) { return Self(s)->AddRef(); }
uint32_t VRelease(ISnipvaneHelper* s) { return Self(s)->Release(); }

// The type library is not built here: there is no type information.
HRESULT VGetTypeInfoCount(ISnipvaneHelper*, uint32_t* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT VGetTypeInfo(ISnipvaneHelper*, uint32_t, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  // With a count of zero, every index is out of range.
  return DISP_E_BADINDEX;
}
HRESULT VGetIDsOfNames(ISnipvaneHelper* s, const IID*, LPOLESTR* names, uint32_t count, LCID, DISPID* ids) {
  return Self(s)->GetIDsOfNames(names, count, ids);
}
HRESULT VInvoke(ISnipvaneHelper* s, DISPID id, const IID*, LCID, uint16_t flags, DISPPARAMS* params,
                VARIANT* result, EXCEPINFO*, uint32_t* argError) {
  return Self(s)->Invoke(id, flags, params, result, argError);
}
// The result argument is left as it is.
HRESULT VPickHTML(ISnipvaneHelper* s, BSTR url, BSTR title, BSTR html, int32_t*) {
  // The order is part of the message: the receiving side tells url, title and html apart by
  // position alone.
  const BSTR texts[] = {url, title, html};
  return Self(s)->Pick(1, texts, 3);
}
HRESULT VPickSELTXT(ISnipvaneHelper* s, BSTR url, BSTR title, BSTR selection, BSTR html, int32_t*) {
  const BSTR texts[] = {url, title, selection, html};
  return Self(s)->Pick(3, texts, 4);
}

// Callers pick entries by position, so the order is fixed: IUnknown, IDispatch, then the two own
// methods. VAddRef and VRelease have the same type, so swapping them would still compile.
const ISnipvaneHelperVtbl kHelperVtbl = {VQueryInterface, VAddRef,        VRelease,  VGetTypeInfoCount,
                                         VGetTypeInfo,    VGetIDsOfNames, VInvoke,   VPickHTML,
                                         VPickSELTXT};

// Names as the type information would match them: without regard to case.
bool SameName(const OLECHAR* name, std::string_view ascii) {
  size_t i = 0;
  for (; name[i] != 0; ++i) {
    if (i >= ascii.size()) return false;
    char16_t a = name[i], b = static_cast<unsigned char>(ascii[i]);
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return false;
  }
  // Rejects a mere prefix: "Pick" ends at 4, not at the 8 of "PickHTML".
  return i == ascii.size();
}

// The class factory is static: only locks and objects count.
HRESULT FQueryInterface(IClassFactory* self, const IID* riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid != nullptr && (IsEqualGUID(*riid, IID_IUnknown) || IsEqualGUID(*riid, IID_IClassFactory))) {
    *ppv = self;
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
// Constant counts that never reach zero, as the factory is never freed. This is also why
// FQueryInterface adds no reference.
uint32_t FAddRef(IClassFactory*) { return 2; }
uint32_t FRelease(IClassFactory*) { return 1; }
HRESULT FCreateInstance(IClassFactory*, IUnknown* outer, const IID* riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  CSnipvaneHelper* object = CSnipvaneHelper::Create();
  if (object == nullptr) return E_OUTOFMEMORY;
  // The new object starts with one reference. QueryInterface makes it two and Release brings it
  // back to one, the caller's; if the interface is refused, Release destroys the object.
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}
// A lock keeps the library loaded even with no object alive; each one must be matched by an
// unlock.
HRESULT FLockServer(IClassFactory*, int32_t lock) {
  if (lock != 0)
    ++g_moduleCount;
  else
    --g_moduleCount;
  return S_OK;
}

const IClassFactoryVtbl kFactoryVtbl = {FQueryInterface, FAddRef, FRelease, FCreateInstance, FLockServer};
IClassFactory g_factory = {&kFactoryVtbl};

}  // namespace

long ModuleCount() { return g_moduleCount.load(); }

CSnipvaneHelper* CSnipvaneHelper::Create() { return new (std::nothrow) CSnipvaneHelper; }

CSnipvaneHelper::CSnipvaneHelper() : m_interface{&kHelperVtbl} { ++g_moduleCount; }
CSnipvaneHelper::~CSnipvaneHelper() { --g_moduleCount; }

HRESULT CSnipvaneHelper::QueryInterface(const IID* riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // One pointer serves all three, because the table begins with the IUnknown and IDispatch
  // entries.
  if (riid != nullptr && (IsEqualGUID(*riid, IID_IUnknown) || IsEqualGUID(*riid, IID_IDispatch) ||
                          IsEqualGUID(*riid, IID_ISnipvaneHelper))) {
    *ppv = &m_interface;
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

uint32_t CSnipvaneHelper::AddRef() { return ++m_refs; }

uint32_t CSnipvaneHelper::Release() {
  // Kept in a local, since m_refs is gone after the delete.
  const uint32_t left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT CSnipvaneHelper::GetIDsOfNames(LPOLESTR* names, uint32_t count, DISPID* ids) {
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  HRESULT hr = S_OK;
  // Every slot gets a defined value, so names that are not resolved read as unknown. Only the
  // first name is looked up; with more than one the call reports failure even if that first id was
  // found.
  for (uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (names[0] != nullptr && SameName(names[0], "PickHTML"))
    ids[0] = DISPID_PickHTML;
  else if (names[0] != nullptr && SameName(names[0], "PickSELTXT"))
    ids[0] = DISPID_PickSELTXT;
  else
    hr = DISP_E_UNKNOWNNAME;
  // The methods' parameters are not asked for by name.
  if (count > 1) hr = DISP_E_UNKNOWNNAME;
  return hr;
}

HRESULT CSnipvaneHelper::Invoke(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                                uint32_t* argError) {
  int want;
  int32_t kind;
  if (id == DISPID_PickHTML) {
    want = 3;
    kind = 1;
  } else if (id == DISPID_PickSELTXT) {
    want = 4;
    kind = 3;
  } else {
    return DISP_E_MEMBERNOTFOUND;
  }
  // Script engines may combine the flags: 1|2 passes, a property read alone (2) does not.
  if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
  if (params == nullptr) return E_INVALIDARG;
  if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  if (params->cArgs != static_cast<uint32_t>(want) || params->rgvarg == nullptr) return DISP_E_BADPARAMCOUNT;
  // The script's first argument is the last one here.
  BSTR texts[4] = {};
  for (int i = 0; i < want; ++i) {
    // For PickHTML, i = 0 reads rgvarg[2], the url, and i = 2 reads rgvarg[0], the html.
    const VARIANT& v = params->rgvarg[want - 1 - i];
    if (v.vt != VT_BSTR) {
      // The position in rgvarg, not in the script's order: a wrong url given to PickHTML reports
      // 2.
      if (argError != nullptr) *argError = static_cast<uint32_t>(want - 1 - i);
      return DISP_E_TYPEMISMATCH;
    }
    // Borrowed, not copied: the caller keeps ownership and frees the string.
    texts[i] = v.bstrVal;
  }
  // The out-and-return value, which the methods leave as it is.
  int32_t value = 0;
  const HRESULT hr = kind == 1 ? m_interface.lpVtbl->PickHTML(&m_interface, texts[0], texts[1], texts[2], &value)
                               : m_interface.lpVtbl->PickSELTXT(&m_interface, texts[0], texts[1], texts[2],
                                                                texts[3], &value);
  if (result != nullptr) {
    result->vt = VT_I4;
    result->lVal = value;
  }
  return hr;
}

HRESULT CSnipvaneHelper::Pick(int32_t kind, const BSTR* texts, int count) {
  try {
    shareagent::ClipTexts clip(kind);
    // The length comes from the prefix, so zeros inside a text are kept, and a null string counts
    // as empty.
    for (int i = 0; i < count; ++i) clip.AddUtf16(std::u16string_view(texts[i], SysStringLen(texts[i])));
    shareagent::ClipSent sent;
    {
      // Covers both making the agent and sending with it. The block ends before the message box,
      // so an open box does not hold up other clips.
      std::lock_guard<std::mutex> g(g_agentMutex);
      if (!g_agent) g_agent = std::make_unique<shareagent::CShareAgent>(shareagent::kClipAgentName, nullptr, nullptr);
      sent = shareagent::SendClip(*g_agent, clip);
    }
    // Only a missing receiver is worth telling the user about; every other outcome counts as done.
    if (sent != shareagent::ClipSent::NoReceiver) return S_OK;
  } catch (const std::bad_alloc&) {
    return S_OK;  // too large to hold, as one too large to post
  }
  plat::MessageBox("请您先启动MV，然后收藏 ！", "重要提示", plat::kMbOk | plat::kMbIconExclamation);
  // A success code in COM terms, so the script sees no error beyond the box.
  return S_FALSE;
}

}  // namespace iegrabber

ZV_EXPORT HRESULT ZV_STDCALL DllCanUnloadNow() { return iegrabber::ModuleCount() == 0 ? S_OK : S_FALSE; }

ZV_EXPORT HRESULT ZV_STDCALL DllGetClassObject(const CLSID* rclsid, const IID* riid, void** ppv) {
  using namespace iegrabber;
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (rclsid == nullptr || !IsEqualGUID(*rclsid, CLSID_SnipvaneHelper)) return CLASS_E_CLASSNOTAVAILABLE;
  // The factory answers for itself, so an interface it lacks gives E_NOINTERFACE and a null
  // pointer.
  return g_factory.lpVtbl->QueryInterface(&g_factory, riid, ppv);
}
