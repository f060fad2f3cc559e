// The coclass SnipvaneHelper: CSnipvaneHelper objects, their class factory
// and the module's count of live objects and server locks.
#pragma once

#include <atomic>
#include <string>

#include "webclip/iegrabber/iegrabber.h"

namespace iegrabber {

class CSnipvaneHelper {
 public:
  // With a count of one, which the caller owns.
  static CSnipvaneHelper* Create();

  HRESULT QueryInterface(const IID* riid, void** ppv);
  uint32_t AddRef();
  uint32_t Release();
  HRESULT GetIDsOfNames(LPOLESTR* names, uint32_t count, DISPID* ids);
  HRESULT Invoke(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT* result, uint32_t* argError);
  // Kind 1 with (url, title, html) or kind 3 with (url, title, selection,
  // html): S_OK when the host took it or the post failed for room, S_FALSE
  // after telling the user that the host is not running.
  HRESULT Pick(int32_t kind, const BSTR* texts, int count);

 private:
  CSnipvaneHelper();
  ~CSnipvaneHelper();

  ISnipvaneHelper m_interface;  // first: the interface pointer is the object
  std::atomic<uint32_t> m_refs{1};
};

// Live objects plus server locks; the library may go when it is 0.
long ModuleCount();

}  // namespace iegrabber
