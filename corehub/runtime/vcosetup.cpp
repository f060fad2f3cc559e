#include "corehub/runtime/vcosetup.h"

#include <iterator>
#include <new>

#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/vekormem.h"

TVekorVcoLogEntry* g_pVcoHello = nullptr;

namespace {

// Asked first by VekorMakeVco; a null entry lets the class's own maker through.
TVekorVcoFactory g_apfVcoFactories[c_ui16VekorVcoClassLimit] = {};
// The modules' own makers; filled while the library loads, so they must be
// constant-initialised.
TVekorVcoFactory g_apfClassVcoFactories[c_ui16VekorVcoClassLimit] = {};

// Stand-in for a class whose module is not there: it takes the payload
// blocks it receives back to their pools and does nothing else.
template <typename Base>
class TVekorStandInVco : public Base {
 public:
  using Base::Base;
  void VcoProc(TVekorMsgEntry* pMsgEntry) override {
    // The base must see the message while its payload still exists; once the block is freed below,
    // the entry's pointer is stale.
    Base::VcoProc(pMsgEntry);
    if (pMsgEntry->m_ui16PackageType <= c_ui16ZvPackageType8)
      VekorFreeMem(pMsgEntry->m_ui16PackageType, pMsgEntry->m_pPayload);
  }
};

// The class number alone picks the base: 1 to 3 environment, 4 to 19 widget, 20 to 57 presence,
// where even is own and odd is contact. So 34 gives an own-presence VCO and 35 a contact one; 0
// and 58 give null. Mind the argument order: the widget base takes the service class before the
// account number, the contact base after it.
TVekorVcoLogEntry* MakeStandIn(uint16_t classNo, uint16_t srvCls, uint64_t zvid) {
  if (classNo >= 1 && classNo <= 3) return new TVekorStandInVco<TVekorEnvironmentSrv>(classNo);
  if (classNo >= 4 && classNo <= 19)
    return new TVekorStandInVco<TVekorWidgetSrv>(classNo, srvCls, zvid);
  if (classNo >= 20 && classNo <= 57) {
    if (classNo % 2 == 0) return new TVekorStandInVco<TVekorMyPresenceSrv>(classNo);
    return new TVekorStandInVco<TVekorLinkPresenceSrv>(classNo, zvid, srvCls);
  }
  return nullptr;
}

// Does no range check, so pass only the service constants; the result is null while the services
// do not exist.
TVekorService* Service(uint16_t serviceNo) { return g_pVekorServices[serviceNo]; }

// Registers each class and makes its one VCO under account 0.
bool InitialSystemVcos(uint16_t serviceNo, const uint16_t* classes, size_t count) {
  TVekorService* service = Service(serviceNo);
  if (!service) return false;
  for (size_t i = 0; i < count; ++i) {
    uint16_t classNo = classes[i];
    // A class that is already registered still counts as success, so the set-up can be run twice.
    if (!service->NewVcoClass(classNo)) return false;
    TVekorVcoLogEntry* vco = VekorMakeVco(classNo, 0, 0);
    if (!vco) return false;
    if (service->AddVco(classNo, 0, vco, 0) < 0) delete vco;
    // The hello VCO is the one under class 1, new or already there.
    if (serviceNo == c_ui16SrvEnvironment && classNo == 1) g_pVcoHello = service->FindVco(VcoId(1, 0, 0));
  }
  return true;
}

bool RegisterClasses(uint16_t serviceNo, uint16_t first, uint16_t last, uint16_t step) {
  TVekorService* service = Service(serviceNo);
  if (!service) return false;
  // The counter is wider than the class number so that adding the step cannot wrap round below
  // last and loop forever.
  for (uint32_t c = first; c <= last; c += step)
    if (!service->NewVcoClass(static_cast<uint16_t>(c))) return false;
  return true;
}

// Makes the VCOs of the signed-in account.
bool InitialAccountVcos(uint16_t serviceNo, const uint16_t* classes, size_t count) {
  TVekorService* service = Service(serviceNo);
  if (!service) return false;
  uint16_t srvCls;
  uint64_t zvid;
  // Read once before the loop, so that the whole set is made for one account.
  zv::CurrentUserIdentity(srvCls, zvid);
  for (size_t i = 0; i < count; ++i) {
    TVekorVcoLogEntry* vco = VekorMakeVco(classes[i], srvCls, zvid);
    if (!vco) return false;
    // This AddVco is given no account; the VCO is filed under the signed-in one. A refused
    // duplicate is deleted here and does not fail the export.
    if (service->AddVco(classes[i], vco) < 0) delete vco;
  }
  return true;
}

// Finds the VCOs by the identity current at the time of the call, so it has to run before another
// account is set.
void DestroyAccountVcos(uint16_t serviceNo) {
  TVekorService* service = Service(serviceNo);
  if (!service) return;
  uint16_t srvCls;
  uint64_t zvid;
  zv::CurrentUserIdentity(srvCls, zvid);
  service->DelVcoByAccount(srvCls, zvid);
}

}  // namespace

// Null can mean that no maker was installed or that the class number is out of range; the caller
// cannot tell which.
TVekorVcoFactory VekorSetVcoFactory(uint16_t ui16ClassNo, TVekorVcoFactory factory) {
  if (ui16ClassNo >= c_ui16VekorVcoClassLimit) return nullptr;
  TVekorVcoFactory previous = g_apfVcoFactories[ui16ClassNo];
  g_apfVcoFactories[ui16ClassNo] = factory;
  return previous;
}

void VekorSetClassVcoFactory(uint16_t ui16ClassNo, TVekorVcoFactory factory) {
  if (ui16ClassNo < c_ui16VekorVcoClassLimit) g_apfClassVcoFactories[ui16ClassNo] = factory;
}

TVekorVcoLogEntry* VekorMakeVco(uint16_t ui16ClassNo, uint16_t ui16SrvCls, uint64_t ui64ZVID) {
  if (ui16ClassNo >= c_ui16VekorVcoClassLimit) return nullptr;
  try {
    if (TVekorVcoFactory f = g_apfVcoFactories[ui16ClassNo]) return f(ui16ClassNo, ui16SrvCls, ui64ZVID);
    if (TVekorVcoFactory f = g_apfClassVcoFactories[ui16ClassNo]) return f(ui16ClassNo, ui16SrvCls, ui64ZVID);
    return MakeStandIn(ui16ClassNo, ui16SrvCls, ui64ZVID);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool VekorSysInitialEnvVCOs() {
  return InitialSystemVcos(c_ui16SrvEnvironment, c_aui16EnvVcoClasses, std::size(c_aui16EnvVcoClasses));
}

bool VekorSysInitialWidgetVCOs() {
  return InitialSystemVcos(c_ui16SrvWidget, c_aui16SysWidgetVcoClasses,
                           std::size(c_aui16SysWidgetVcoClasses));
}

bool VekorActInitialWidgetVcoClass() {
  TVekorService* service = Service(c_ui16SrvWidget);
  if (!service) return false;
  for (uint16_t c : c_aui16ActWidgetVcoClasses)
    if (!service->NewVcoClass(c)) return false;
  return true;
}

bool VekorActInitialMyPrsnVcoClass() { return RegisterClasses(c_ui16SrvMyPresence, 20, 56, 2); }

bool VekorActInitialLinkPrsnVcoClass() { return RegisterClasses(c_ui16SrvLinkPresence, 21, 57, 2); }

bool VekorActInitialWidgetVCOs() {
  return InitialAccountVcos(c_ui16SrvWidget, c_aui16ActWidgetVcoClasses,
                            std::size(c_aui16ActWidgetVcoClasses));
}

bool VekorActInitialMyPrsnVCOs() {
  return InitialAccountVcos(c_ui16SrvMyPresence, c_aui16MyPrsnVcos, std::size(c_aui16MyPrsnVcos));
}

bool VekorAddLinkPrsnVCOs(uint16_t ui16SrvCls, uint64_t ui64ZVID) {
  TVekorService* service = Service(c_ui16SrvLinkPresence);
  if (!service) return false;
  for (uint16_t c : c_aui16LinkPrsnVcos) {
    // Skipping what is there makes the call repeatable without duplicate log lines, and lets a
    // call after a failure add just the missing classes.
    if (service->HasVco(c, ui16SrvCls, ui64ZVID)) continue;
    TVekorVcoLogEntry* vco = VekorMakeVco(c, ui16SrvCls, ui64ZVID);
    if (!vco) return false;
    if (service->AddVco(c, ui16SrvCls, vco, ui64ZVID) < 0) delete vco;
  }
  return true;
}

void VekorSysDestroyEnvVCOs() {
  if (TVekorService* s = Service(c_ui16SrvEnvironment)) s->DelAllVco();
}

void VekorSysDestroyWidgetVCOs() {
  // Clears the whole service, so account widgets that are still there go with the system ones.
  if (TVekorService* s = Service(c_ui16SrvWidget)) s->DelAllVco();
}

void VekorActDestroyWidgetVCOs() { DestroyAccountVcos(c_ui16SrvWidget); }

void VekorActDestroyMyPrsnVCOs() { DestroyAccountVcos(c_ui16SrvMyPresence); }

// Deletes by class, not by account, and so reaches the VCOs of all contacts without knowing them.
// The class queues stay registered.
void VekorActDestroyLinkPrsnVCOs() {
  TVekorService* service = Service(c_ui16SrvLinkPresence);
  if (!service) return;
  for (uint16_t c = 21; c <= 57; c += 2) service->DelVcoByClassNo(c);
}

// Service class and number must both match: removing (1, 10) leaves (1000, 10) alone.
void VekorActDestroyLinkPrsnVCOs4OneLink(uint16_t ui16SrvCls, uint64_t ui64ZVID) {
  if (TVekorService* s = Service(c_ui16SrvLinkPresence)) s->DelVcoByAccount(ui16SrvCls, ui64ZVID);
}
