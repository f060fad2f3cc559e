// The component-object interface as far as iegrabber and the host that
// loads it use it: GUIDs, result codes, length-prefixed strings, variants,
// dispatch parameters and the interface tables as C structs. Written for
// this library; the string functions live here, inline, so that host and
// library allocate and free them alike.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/export.h"

extern "C" {

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;

inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

typedef int32_t HRESULT;
typedef int32_t DISPID;
typedef uint32_t LCID;
typedef uint16_t VARTYPE;
typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
// Characters with their byte count in the four bytes before them and a
// terminating zero after; nullptr is the empty string.
typedef OLECHAR* BSTR;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007u);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr uint16_t DISPATCH_METHOD = 1;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;

struct VARIANT {
  VARTYPE vt;
  uint16_t wReserved1;
  uint16_t wReserved2;
  uint16_t wReserved3;
  union {
    int32_t lVal;
    BSTR bstrVal;
    void* byref;
    double dblVal;
    // The widest member, a record and its type: VARIANT is 24 bytes on a
    // 64-bit system, and arrays of them (DISPPARAMS) have that stride.
    struct {
      void* pvRecord;
      void* pRecInfo;
    } record;
  };
};
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*));

// Arguments in reverse: rgvarg[0] is the last one a script wrote.
struct DISPPARAMS {
  VARIANT* rgvarg;
  DISPID* rgdispidNamedArgs;
  uint32_t cArgs;
  uint32_t cNamedArgs;
};

struct EXCEPINFO;
struct ITypeInfo;

// The well-known interfaces.
constexpr IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown;
struct IUnknownVtbl {
  HRESULT (*QueryInterface)(IUnknown* self, const IID* riid, void** ppv);
  uint32_t (*AddRef)(IUnknown* self);
  uint32_t (*Release)(IUnknown* self);
};
struct IUnknown {
  const IUnknownVtbl* lpVtbl;
};

struct IClassFactory;
struct IClassFactoryVtbl {
  HRESULT (*QueryInterface)(IClassFactory* self, const IID* riid, void** ppv);
  uint32_t (*AddRef)(IClassFactory* self);
  uint32_t (*Release)(IClassFactory* self);
  HRESULT (*CreateInstance)(IClassFactory* self, IUnknown* outer, const IID* riid, void** ppv);
  HRESULT (*LockServer)(IClassFactory* self, int32_t lock);
};
struct IClassFactory {
  const IClassFactoryVtbl* lpVtbl;
};

struct IDispatch;
struct IDispatchVtbl {
  HRESULT (*QueryInterface)(IDispatch* self, const IID* riid, void** ppv);
  uint32_t (*AddRef)(IDispatch* self);
  uint32_t (*Release)(IDispatch* self);
  HRESULT (*GetTypeInfoCount)(IDispatch* self, uint32_t* count);
  HRESULT (*GetTypeInfo)(IDispatch* self, uint32_t index, LCID lcid, ITypeInfo** info);
  HRESULT (*GetIDsOfNames)(IDispatch* self, const IID* riid, LPOLESTR* names, uint32_t count, LCID lcid,
                           DISPID* ids);
  HRESULT (*Invoke)(IDispatch* self, DISPID id, const IID* riid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                    VARIANT* result, EXCEPINFO* exception, uint32_t* argError);
};
struct IDispatch {
  const IDispatchVtbl* lpVtbl;
};

// The string functions of the automation runtime.
inline BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
  if (length > 0x3FFFFFF0u) return nullptr;
  auto* block = static_cast<char*>(std::malloc(4 + 2 * static_cast<size_t>(length) + 2));
  if (block == nullptr) return nullptr;
  const uint32_t bytes = 2 * length;
  std::memcpy(block, &bytes, 4);
  BSTR s = reinterpret_cast<BSTR>(block + 4);
  if (text != nullptr && length != 0) std::memcpy(s, text, 2 * static_cast<size_t>(length));
  s[length] = 0;
  return s;
}
inline BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  uint32_t n = 0;
  while (text[n] != 0) ++n;
  return SysAllocStringLen(text, n);
}
inline uint32_t SysStringByteLen(BSTR s) {
  if (s == nullptr) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<char*>(s) - 4, 4);
  return bytes;
}
inline uint32_t SysStringLen(BSTR s) { return SysStringByteLen(s) / 2; }
inline void SysFreeString(BSTR s) {
  if (s != nullptr) std::free(reinterpret_cast<char*>(s) - 4);
}

// The four entries of an in-process server.
ZV_EXPORT HRESULT ZV_STDCALL DllCanUnloadNow();
ZV_EXPORT HRESULT ZV_STDCALL DllGetClassObject(const CLSID* rclsid, const IID* riid, void** ppv);
ZV_EXPORT HRESULT ZV_STDCALL DllRegisterServer();
ZV_EXPORT HRESULT ZV_STDCALL DllUnregisterServer();
}
