// The widget VCOs: one per window or dialog of the host. Each turns the
// service numbers of its table into one window message to the host's main
// form or to the window the host registered for it, with the message's
// sequence number as wParam and the payload block as lParam; the window
// side then owns the block and returns it with VekorFreeMem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/export.h"
#include "corehub/runtime/vekorservice.h"

// The window-handle slots that the host fills through the
// IActEnv_SetHandle_IMP* exports; 0 until then, never cleared by the core.
enum TZvWidgetHandleSlot : int {
  c_nHandleLoginSplash,
  c_nHandleRegister,
  c_nHandleUpdateActProperty,
  c_nHandleUpdActPsw,
  c_nHandleLostPsw,
  c_nHandleCreateRelationship,
  c_nHandleUpdateRelationship,
  c_nHandleDeleteRelationship,
  c_nHandleDownloadActDoc,
  c_nHandleSysMsg1,
  c_nHandleSysMsg2,
  c_nHandleSeekAct,
  c_nWidgetHandleSlotCount,
  c_nHandleMainForm = -1,  // not a slot: the host's main form
};
uint32_t ZvWidgetHandle(int nSlot);
void ZvSetWidgetHandle(int nSlot, uint32_t hWnd);

struct TZvWidgetRelayRow {
  uint32_t ui32ServiceNo;
  uint32_t ui32WndMsg;
};

// What tells one widget class from another.
struct TZvWidgetClass {
  uint16_t ui16ClassNo;
  const char* pszName;
  int nWindow;  // a handle slot, or c_nHandleMainForm
  const TZvWidgetRelayRow* pRows;
  size_t nRows;
};
// The fifteen classes, 4 to 19 without 17; null for any other number.
const TZvWidgetClass* ZvWidgetClass(uint16_t ui16ClassNo);
// Every widget class, and the maker of their VCOs.
std::span<const TZvWidgetClass> ZvWidgetClasses();
TVekorVcoLogEntry* ZvMakeWidgetVco(uint16_t ui16ClassNo, uint16_t ui16SrvCls, uint64_t ui64ZVID);

class CVcoWidgetRelay : public TVekorWidgetSrv {
 public:
  void VcoProc(TVekorMsgEntry* pMsgEntry) override;

 protected:
  // For the signed-in account, or for the account given.
  explicit CVcoWidgetRelay(uint16_t ui16ClassNo);
  CVcoWidgetRelay(uint16_t ui16ClassNo, uint16_t ui16SrvCls, uint64_t ui64ZVID);

 private:
  const TZvWidgetClass* m_pClass;
};

// Process-wide, account 0.
class CVcoMain final : public CVcoWidgetRelay {
 public:
  CVcoMain() : CVcoWidgetRelay(4, 0, 0) {}
};
class CVcoSysTray final : public CVcoWidgetRelay {
 public:
  CVcoSysTray() : CVcoWidgetRelay(5, 0, 0) {}
};
class CVcoAccountPannel final : public CVcoWidgetRelay {
 public:
  CVcoAccountPannel() : CVcoWidgetRelay(6, 0, 0) {}
};
class CVcoLoginSplashDialog final : public CVcoWidgetRelay {
 public:
  CVcoLoginSplashDialog() : CVcoWidgetRelay(8, 0, 0) {}
};
class CVcoRegisterDialog final : public CVcoWidgetRelay {
 public:
  CVcoRegisterDialog() : CVcoWidgetRelay(9, 0, 0) {}
};

// The signed-in account's, passed by the creator.
class CVcoLinkListTV final : public CVcoWidgetRelay {
 public:
  CVcoLinkListTV(uint16_t ui16SrvCls, uint64_t ui64ZVID) : CVcoWidgetRelay(7, ui16SrvCls, ui64ZVID) {}
};

// The signed-in account's, read when they are made.
class CVcoUpdActPropertyDialog final : public CVcoWidgetRelay {
 public:
  CVcoUpdActPropertyDialog() : CVcoWidgetRelay(10) {}
};
class CVcoUpdActPswDialog final : public CVcoWidgetRelay {
 public:
  CVcoUpdActPswDialog() : CVcoWidgetRelay(11) {}
};
class CVcoLostPswDialog final : public CVcoWidgetRelay {
 public:
  CVcoLostPswDialog() : CVcoWidgetRelay(12) {}
};
class CVcoCreateRelationshipDialog final : public CVcoWidgetRelay {
 public:
  CVcoCreateRelationshipDialog() : CVcoWidgetRelay(13) {}
};
class CVcoUpdateRelationshipDialog final : public CVcoWidgetRelay {
 public:
  CVcoUpdateRelationshipDialog() : CVcoWidgetRelay(14) {}
};
class CVcoDeleteRelationshipDialog final : public CVcoWidgetRelay {
 public:
  CVcoDeleteRelationshipDialog() : CVcoWidgetRelay(15) {}
};
class CVcoDownloadActDocDialog final : public CVcoWidgetRelay {
 public:
  CVcoDownloadActDocDialog() : CVcoWidgetRelay(16) {}
};
class CVcoSysMsgDialog final : public CVcoWidgetRelay {
 public:
  CVcoSysMsgDialog() : CVcoWidgetRelay(18) {}
};
class CVcoSeekActDialog final : public CVcoWidgetRelay {
 public:
  CVcoSeekActDialog() : CVcoWidgetRelay(19) {}
};

// The handle registry. Each stores its handle (replacing the one before)
// and returns it; the system-message form stores two and returns them as
// one value, the first in the low 32 bits.
ZV_EXPORT uint32_t ZV_STDCALL IActEnv_SetHandle_IMPLoginSplash(uint32_t hWnd);
ZV_EXPORT uint32_t ZV_STDCALL IActEnv_SetHandle_IMPRegister(uint32_t hWnd);
ZV_EXPORT uint32_t ZV_STDCALL IActEnv_SetHandle_IMPUpdateActProperty(uint32_t hWnd);
ZV_EXPORT uint32_t ZV_STDCALL IActEnv_SetHandle_IMPUpdActPsw(uint32_t hWnd);
ZV_EXPORT uint32_t ZV_STDCALL IActEnv_SetHandle_IMPLostPsw(uint32_t hWnd);
ZV_EXPORT uint32_t ZV_STDCALL IActEnv_SetHandle_IMPCreateRelationship(uint32_t hWnd);
ZV_EXPORT uint32_t ZV_STDCALL IActEnv_SetHandle_IMPUpdateRelationship(uint32_t hWnd);
ZV_EXPORT uint32_t ZV_STDCALL IActEnv_SetHandle_IMPDeleteRelationship(uint32_t hWnd);
ZV_EXPORT uint32_t ZV_STDCALL IActEnv_SetHandle_IMPDownloadActDoc(uint32_t hWnd);
ZV_EXPORT uint64_t ZV_STDCALL IActEnv_SetHandle_IMPSysMsg(uint32_t hWnd1, uint32_t hWnd2);
ZV_EXPORT uint32_t ZV_STDCALL IActEnv_SetHandle_IMPSeekAct(uint32_t hWnd);
