#include "corehub/runtime/msgdispatch.h"

#include <exception>

#include "common/log.h"
#include "corehub/runtime/vekorservice.h"
#include "platform/random.h"

namespace {

int32_t g_nSleepMillisec4MsgDispatch = 120;

const char* const c_apszBadTypeLines[] = {
    "VekorEnvironmentMsgDispatchThread(): pMsgEntry->m_ui16PackageType > c_ui16ZvPackageType8",
    "VekorWidgetMsgDispatchThread(): pMsgEntry->m_ui16PackageType > c_ui16ZvPackageType8",
    "VekorMyPresenceMsgDispatchThread(): pMsgEntry->m_ui16PackageType > c_ui16ZvPackageType8",
    "VekorLinkPresenceMsgDispatchThread(): pMsgEntry->m_ui16PackageType > c_ui16ZvPackageType8",
};
const uint16_t c_aui16DispatchedServices[] = {0, 1, 4, 9};

void LogThrown(uint16_t serviceNo, const TVekorMsgEntry& e, const char* what) {
  VcoId id(e.m_ui16ToVcoClassNo, e.m_ui64ZVID, e.m_ui16SrvCls, e.m_abSubID);
  zv::LogAppendF(
      "VekorMsgDispatch() error: VcoProc() exception (%s), message dropped: ui16ToServiceID=%d, "
      "asID=\"%s\", m_ui32ServiceNo=%u",
      what, serviceNo, id.Text().c_str(), e.m_ui32ServiceNo);
}

// Delivers one message; true when it counts as handled.
bool Deliver(uint16_t serviceNo, int walkIndex, TVekorVcoLogEntry* vco, TVekorMsgEntry* e) {
  uint16_t type = e->m_ui16PackageType;
  if (type > c_ui16ZvPackageType8 && type != c_ui16ZvPackageTypeNone) {
    zv::LogAppend(c_apszBadTypeLines[walkIndex]);
    delete e;
    return false;
  }
  // From the call on the payload is the VCO's, also when VcoProc throws.
  // A message whose handling throws is dropped, so that it cannot hold up
  // every VCO behind it on every later sweep.
  if (type == c_ui16ZvPackageTypeNone || e->m_pPayload) {
    try {
      vco->VcoProc(e);
    } catch (const std::exception& ex) {
      LogThrown(serviceNo, *e, ex.what());
    } catch (...) {
      LogThrown(serviceNo, *e, "unknown");
    }
  }
  delete e;
  return true;
}

int32_t NextSleep(int32_t v, bool handled) {
  int32_t r = 5 * plat::CrtRand() / 32768;
  if (handled) return 0;
  if (v <= 2) return v + 2 + r;
  if (v <= 12) return v + 8 + r;
  if (v <= 40) return v + 20 + r;
  if (v <= 60) return v + 60;
  return v;
}

}  // namespace

bool VekorMsgWaiting() {
  for (uint16_t serviceNo : c_aui16DispatchedServices)
    if (TVekorService* s = g_pVekorServices[serviceNo]; s && s->QueuedTotal() > 0) return true;
  return false;
}

void VekorMsgDispatch() {
  int handled = 0;
  for (int k = 0; k < 4; ++k) {
    uint16_t serviceNo = c_aui16DispatchedServices[k];
    int pos = 0;
    for (;;) {
      // The service, its list and its queues may change in every VcoProc:
      // everything is read again at each step.
      TVekorService* service = g_pVekorServices[serviceNo];
      if (!service) break;
      pos = service->NextWaiting(pos);
      if (pos < 0) break;
      uint16_t classNo = service->IdAt(pos).ui16ClassNo;
      if (service->ClassQueue(classNo)) {
        for (;;) {
          service = g_pVekorServices[serviceNo];
          if (!service || pos >= service->VcoCount()) break;
          // After earlier VCOs went, another VCO may stand here now; it is
          // served in this turn only when it is of the same class.
          if (service->IdAt(pos).ui16ClassNo != classNo) break;
          TVekorVcoLogEntry* vco = service->VcoAt(pos);
          TVekorMsgEntry* e = service->TakeOldest(pos);
          if (!e) break;
          if (Deliver(serviceNo, k, vco, e)) ++handled;
        }
      }
      ++pos;
    }
  }
  g_nSleepMillisec4MsgDispatch = NextSleep(g_nSleepMillisec4MsgDispatch, handled > 0);
}

int32_t VekorGetSleepMillisec4VekorMsgDispatch() { return g_nSleepMillisec4MsgDispatch; }

void VekorSetSleepMillisec4VekorMsgDispatch(int32_t ms) { g_nSleepMillisec4MsgDispatch = ms; }
