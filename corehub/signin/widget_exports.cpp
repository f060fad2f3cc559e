/*
 * Keeps the window handles that the host registers, one atomic slot for each number from 0 up to
 * the slot count, and gives them to the widget relays on request. The exported setters write
 * through Set with fixed slot constants, while the two functions that accept a slot number check
 * its range first.
 */
#include <atomic>

#include "corehub/signin/widgets.h"

namespace {

// Written by the host on its own threads, read by the relays in the pass.
std::atomic<uint32_t> s_aHandles[c_nWidgetHandleSlotCount] = {};

uint32_t Set(int slot, uint32_t hWnd) {
  s_aHandles[slot].store(hWnd);
  return hWnd;
}

}  // namespace

// c_nHandleMainForm is -1, so asking for it gives 0 and not the main form's handle.
uint32_t ZvWidgetHandle(int nSlot) {
  return nSlot >= 0 && nSlot < c_nWidgetHandleSlotCount ? s_aHandles[nSlot].load() : 0;
}

void ZvSetWidgetHandle(int nSlot, uint32_t hWnd) {
  if (nSlot >= 0 && nSlot < c_nWidgetHandleSlotCount) Set(nSlot, hWnd);
}

uint32_t IActEnv_SetHandle_IMPLoginSplash(uint32_t hWnd) { return Set(c_nHandleLoginSplash, hWnd); }
uint32_t IActEnv_SetHandle_IMPRegister(uint32_t hWnd) { return Set(c_nHandleRegister, hWnd); }
uint32_t IActEnv_SetHandle_IMPUpdateActProperty(uint32_t hWnd) { return Set(c_nHandleUpdateActProperty, hWnd); }
uint32_t IActEnv_SetHandle_IMPUpdActPsw(uint32_t hWnd) { return Set(c_nHandleUpdActPsw, hWnd); }
uint32_t IActEnv_SetHandle_IMPLostPsw(uint32_t hWnd) { return Set(c_nHandleLostPsw, hWnd); }
uint32_t IActEnv_SetHandle_IMPCreateRelationship(uint32_t hWnd) { return Set(c_nHandleCreateRelationship, hWnd); }
uint32_t IActEnv_SetHandle_IMPUpdateRelationship(uint32_t hWnd) { return Set(c_nHandleUpdateRelationship, hWnd); }
uint32_t IActEnv_SetHandle_IMPDeleteRelationship(uint32_t hWnd) { return Set(c_nHandleDeleteRelationship, hWnd); }
uint32_t IActEnv_SetHandle_IMPDownloadActDoc(uint32_t hWnd) { return Set(c_nHandleDownloadActDoc, hWnd); }
uint32_t IActEnv_SetHandle_IMPSeekAct(uint32_t hWnd) { return Set(c_nHandleSeekAct, hWnd); }

// The second handle is widened before the shift, as a 32-bit value can't be shifted by 32. The two
// stores are separate, so a reader may meet one new handle beside an old one.
uint64_t IActEnv_SetHandle_IMPSysMsg(uint32_t hWnd1, uint32_t hWnd2) {
  return Set(c_nHandleSysMsg1, hWnd1) | static_cast<uint64_t>(Set(c_nHandleSysMsg2, hWnd2)) << 32;
}
