// Share chunks: named globals of the core (type code, size, address) that
// the host and the stores find by name; and the named sign-in, registration
// and list values that the host sets and the local linker reads.
#pragma once

#include <cstdint>

#include "common/export.h"

// Type codes: 0 and 1 the address itself (an object or handle); 2 and 5 a
// 32-bit value at the address; 3 an 8-bit, 4 a 16-bit and 6 a 64-bit value;
// 7 and up nothing but type and size.
class TZvShareVar {
 public:
  TZvShareVar(int32_t type, int32_t size, void* address)
      : m_nType(type), m_nSize(size), m_pAddress(address), m_nRegType(type), m_nRegSize(size) {}
  virtual ~TZvShareVar() = default;

  int32_t m_nType;
  int32_t m_nSize;  // informative
  void* m_pAddress;
  // The variable as registered: a set never writes more bytes than it has,
  // nor turns an object address into a value or back.
  int32_t m_nRegType;
  int32_t m_nRegSize;
};

ZV_EXPORT bool ZV_STDCALL VekorInitialShareChunk();
ZV_EXPORT bool ZV_STDCALL VekorAddShareChunk(const char* name, int32_t type, int32_t size, void* address);
// Any out argument may be null. For types 0 and 1 the address comes out in
// *address; for value types the value is copied into value.
ZV_EXPORT bool ZV_STDCALL VekorGetShareChunk(const char* name, int32_t* type, int32_t* size, void* value,
                                             void** address);
// For types 0 and 1 `value` itself becomes the chunk's address; for value
// types the value is copied from it.
ZV_EXPORT bool ZV_STDCALL VekorSetShareChunk(const char* name, int32_t type, int32_t size, void* value);
ZV_EXPORT void ZV_STDCALL VekorFreeAllShareChunk();

// The window handle of the host's main form as the chunk "g_hMainWndHandle"
// holds it now; 0 without the chunk. Any thread may ask.
uint32_t VekorMainWndHandle();

ZV_EXPORT void ZV_STDCALL VekorSetShareString(const char* text, int32_t length);
ZV_EXPORT int32_t ZV_STDCALL VekorSetRegisterInfo(const char* name, int32_t flag, uint16_t faceNo);
ZV_EXPORT int32_t ZV_STDCALL VekorSetLoginInfo(int32_t flag1, int32_t flag2);
ZV_EXPORT void ZV_STDCALL VekorSetLockMyList(int32_t flag);
ZV_EXPORT int32_t ZV_STDCALL VekorGetLockMyList();
ZV_EXPORT int32_t ZV_STDCALL VekorSetStart4MyList(int32_t flag);
ZV_EXPORT int32_t ZV_STDCALL VekorGetStart4MyList();

// The named values, as the local linker reads them.
struct TZvShareValues {
  char chShareText[32];
  char chRegisterName[13];
  int32_t bRegisterFlag;
  uint16_t ui16RegisterFaceNo;
  int32_t bLoginFlag1;
  int32_t bLoginFlag2;
  int32_t bLockMyList;
  int32_t bStart4MyList;
};
const TZvShareValues& VekorShareValues();
