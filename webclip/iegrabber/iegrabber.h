// iegrabber's scriptable class: its identity, its dual interface and the
// dispatch ids of the two clip methods.
#pragma once

#include "webclip/iegrabber/comshape.h"

namespace iegrabber {

// Chosen once; the registration and the class use these values.
constexpr CLSID CLSID_SnipvaneHelper = {0x7B9BFD10, 0xBB61, 0x40F5, {0x83, 0x10, 0x8F, 0x6D, 0x9D, 0xC7, 0x9E, 0x90}};
constexpr IID IID_ISnipvaneHelper = {0xD4361C23, 0x4DA2, 0x4FF6, {0xB9, 0x34, 0x71, 0x2C, 0xDF, 0x92, 0x1C, 0xDB}};
constexpr GUID APPID_iegrabber = {0xD193FDB7, 0xD4E3, 0x405D, {0x97, 0xB2, 0xE2, 0x9B, 0xA0, 0x68, 0x3C, 0xC1}};

constexpr char kProgId[] = "iegrabber.SnipvaneHelper";
constexpr char kClassDescription[] = "iegrabber.SnipvaneHelper Class";

constexpr DISPID DISPID_PickHTML = 1;
constexpr DISPID DISPID_PickSELTXT = 0x60020001;

}  // namespace iegrabber

extern "C" {

// Dual: the seven dispatch operations, then the methods (slots 7 and 8).
struct ISnipvaneHelper;
struct ISnipvaneHelperVtbl {
  HRESULT (*QueryInterface)(ISnipvaneHelper* self, const IID* riid, void** ppv);
  uint32_t (*AddRef)(ISnipvaneHelper* self);
  uint32_t (*Release)(ISnipvaneHelper* self);
  HRESULT (*GetTypeInfoCount)(ISnipvaneHelper* self, uint32_t* count);
  HRESULT (*GetTypeInfo)(ISnipvaneHelper* self, uint32_t index, LCID lcid, ITypeInfo** info);
  HRESULT (*GetIDsOfNames)(ISnipvaneHelper* self, const IID* riid, LPOLESTR* names, uint32_t count, LCID lcid,
                           DISPID* ids);
  HRESULT (*Invoke)(ISnipvaneHelper* self, DISPID id, const IID* riid, LCID lcid, uint16_t flags,
                    DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, uint32_t* argError);
  HRESULT (*PickHTML)(ISnipvaneHelper* self, BSTR strUrl, BSTR strTitle, BSTR strHTML, int32_t* result);
  HRESULT (*PickSELTXT)(ISnipvaneHelper* self, BSTR strUrl, BSTR strTitle, BSTR strSELTXT, BSTR strHTML,
                        int32_t* result);
};
struct ISnipvaneHelper {
  const ISnipvaneHelperVtbl* lpVtbl;
};
}
