// Which VCO classes exist in which service, and the exports that register
// their queues and make and destroy their instances.
//
// The concrete classes come with their own modules; the core's wiring
// installs their makers with VekorSetClassVcoFactory. For a class without
// one the set-up makes a stand-in VCO of the right service base, which
// only frees the payload blocks it receives. Tests put makers of their own
// over either with VekorSetVcoFactory.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "corehub/runtime/vekorservice.h"

// Services that hold VCOs.
constexpr uint16_t c_ui16SrvEnvironment = 0;
constexpr uint16_t c_ui16SrvWidget = 1;
constexpr uint16_t c_ui16SrvMyPresence = 4;
constexpr uint16_t c_ui16SrvLinkPresence = 9;

// Environment VCOs (one each, account 0): 1 hello, 2 local linker,
// 3 temporary message box.
constexpr uint16_t c_aui16EnvVcoClasses[] = {1, 2, 3};
// Process-wide widget VCOs (account 0), in the order they are made: 4 main,
// 6 account panel, 5 tray, 8 sign-in splash, 9 sign-up dialog.
constexpr uint16_t c_aui16SysWidgetVcoClasses[] = {4, 6, 5, 8, 9};
// Per-account widget classes and VCOs of the signed-in account; class 17
// has neither queue nor VCO.
constexpr uint16_t c_aui16ActWidgetVcoClasses[] = {7, 10, 11, 12, 16, 13, 14, 15, 18, 19};
// Own-presence VCOs of the signed-in account (queues: every even class 20..56).
constexpr uint16_t c_aui16MyPrsnVcos[] = {20, 22, 24, 26, 34, 42, 48};
// Contact-presence VCOs of one contact (queues: every odd class 21..57).
constexpr uint16_t c_aui16LinkPrsnVcos[] = {21, 23, 25, 27, 35, 43, 49};

// The hello VCO (class 1 of service 0), or null while it does not exist.
extern TVekorVcoLogEntry* g_pVcoHello;

// Makes a VCO of one class for the given account (service class 0 and
// account 0 for the system VCOs). Returns null when it cannot be made.
using TVekorVcoFactory = TVekorVcoLogEntry* (*)(uint16_t ui16ClassNo, uint16_t ui16SrvCls,
                                                uint64_t ui64ZVID);
// Installs a maker over the class's own (null: the class's own maker, or
// the stand-in, again); returns the previous one.
TVekorVcoFactory VekorSetVcoFactory(uint16_t ui16ClassNo, TVekorVcoFactory factory);
// Installs the class's own maker, the one its module provides.
void VekorSetClassVcoFactory(uint16_t ui16ClassNo, TVekorVcoFactory factory);
// The VCO of a class made by its maker or, without one, by the stand-in.
TVekorVcoLogEntry* VekorMakeVco(uint16_t ui16ClassNo, uint16_t ui16SrvCls, uint64_t ui64ZVID);

ZV_EXPORT bool ZV_STDCALL VekorSysInitialEnvVCOs();
ZV_EXPORT bool ZV_STDCALL VekorSysInitialWidgetVCOs();
ZV_EXPORT bool ZV_STDCALL VekorActInitialWidgetVcoClass();
ZV_EXPORT bool ZV_STDCALL VekorActInitialMyPrsnVcoClass();
ZV_EXPORT bool ZV_STDCALL VekorActInitialLinkPrsnVcoClass();
ZV_EXPORT bool ZV_STDCALL VekorActInitialWidgetVCOs();
ZV_EXPORT bool ZV_STDCALL VekorActInitialMyPrsnVCOs();
ZV_EXPORT bool ZV_STDCALL VekorAddLinkPrsnVCOs(uint16_t ui16SrvCls, uint64_t ui64ZVID);
ZV_EXPORT void ZV_STDCALL VekorSysDestroyEnvVCOs();
ZV_EXPORT void ZV_STDCALL VekorSysDestroyWidgetVCOs();
ZV_EXPORT void ZV_STDCALL VekorActDestroyWidgetVCOs();
ZV_EXPORT void ZV_STDCALL VekorActDestroyMyPrsnVCOs();
ZV_EXPORT void ZV_STDCALL VekorActDestroyLinkPrsnVCOs();
ZV_EXPORT void ZV_STDCALL VekorActDestroyLinkPrsnVCOs4OneLink(uint16_t ui16SrvCls, uint64_t ui64ZVID);
