// The temporary message box: the environment VCO that filters what people
// and the service send to the user apart from chat rows (long messages,
// messages of the service, relationship notices) and hands it on to the
// main widget VCO; and the 128-slot table of kept system messages that the
// system-message dialog can fetch again.
#pragma once

#include <cstdint>

#include "corehub/runtime/vekorservice.h"

// One kept message.
class TZvMessageBox {
 public:
  TZvMessageBox() = default;
  // Returns the held block to the pool of its index.
  ~TZvMessageBox();
  TZvMessageBox(const TZvMessageBox&) = delete;
  TZvMessageBox& operator=(const TZvMessageBox&) = delete;

  uint32_t ui32WireCode = 0;  // 620105, 620402, 620404 or 620502
  uint16_t ui16SrvCls = 0;    // the sender
  uint64_t ui64ZVID = 0;
  uint8_t abSendTime[7] = {};
  uint8_t ui8SysFlag = 0;
  int32_t nPoolIndex = 0;     // package type and pool of the held block, 0..7
  uint8_t* pHeldBlock = nullptr;  // a payload block: head, then the message's data
};

constexpr int c_nZvMessageBoxCount = 128;

// The slots and the ring over them (indexes 0..127, 127 wraps to 0).
struct TZvMessageBoxTable {
  TZvMessageBox* apBoxes[c_nZvMessageBoxCount] = {};
  uint32_t ui32Head = 0;
  uint32_t ui32Tail = 0;
  uint32_t ui32Count = 0;
};
extern TZvMessageBoxTable g_ZvMessageBoxTable;

// The maker of the temporary message box VCO (class 3).
TVekorVcoLogEntry* ZvMakeTempMsgBoxVco(uint16_t ui16ClassNo, uint16_t ui16SrvCls, uint64_t ui64ZVID);

// Makes the 128 slots, slot 0 first, after freeing any that exist; false
// at the first that cannot be made (those made stay until the free).
bool ZvCreateMessageBoxes();
// Frees the slots that exist and clears them.
void ZvFreeMessageBoxes();

// Class 3 of the environment service, account 0.
class CVcoTempMsgBox : public TVekorEnvironmentSrv {
 public:
  // Empties the ring; the slots stay as they are.
  CVcoTempMsgBox();
  void VcoProc(TVekorMsgEntry* pMsgEntry) override;

  // Each takes the data part of the message (at least as long as the
  // layout it reads).
  void ProcRecvC2C_LongMsg(const uint8_t* pData);
  void ProcS2C_LoginMasterAct_LongMsg(const uint8_t* pData);
  void ProcS2C_CreateRelationship_VsMsg(const uint8_t* pData);
  void ProcS2C_AgreeCreateRela_VsFailure(const uint8_t* pData);
  void ProcS2C_AgreeCreateRela_VsMsg(const uint8_t* pData);
  void ProcS2C_DenyRelationship_VsMsg(const uint8_t* pData);
  void ProcGetS2C_SysMsg(const uint8_t* pData);
};
