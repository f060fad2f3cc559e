#include "corehub/runtime/coreenv.h"

#include <cstring>

#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"
#include "platform/files.h"

namespace zv {
namespace {

TZvDevice* Device() { return g_pZvSysEnvConfig ? g_pZvSysEnvConfig->pDevice : nullptr; }

// Used while no system record exists (before the core's start).
char g_spareAddrBlock[kLocalAddrBlockSize] = {0};

}  // namespace

std::string CoreAccountFolder() {
  if (!g_pZvActEnvConfig || !g_pZvActEnvConfig->pUserDoc) return {};
  return g_pZvActEnvConfig->pUserDoc->strAccountFolder;
}
void SetCoreAccountFolder(const std::string& folder) {
  if (g_pZvActEnvConfig && g_pZvActEnvConfig->pUserDoc) g_pZvActEnvConfig->pUserDoc->strAccountFolder = folder;
}

std::string CoreInstallFolder() {
  if (!g_pZvSysEnvConfig || g_pZvSysEnvConfig->strInstallFolder.empty()) return plat::InstallFolder();
  return g_pZvSysEnvConfig->strInstallFolder;
}
void SetCoreInstallFolder(const std::string& folder) {
  if (g_pZvSysEnvConfig) g_pZvSysEnvConfig->strInstallFolder = folder;
}

uint32_t CoreLocalIp() { return Device() ? Device()->ui32LocalIP : 0; }
void SetCoreLocalIp(uint32_t ip) {
  if (TZvDevice* d = Device()) d->ui32LocalIP = ip;
}
uint16_t CoreLocalPort() { return Device() ? Device()->ui16LocalPort : 0; }
void SetCoreLocalPort(uint16_t port) {
  if (TZvDevice* d = Device()) d->ui16LocalPort = port;
}
char* CoreLocalAddrBlock() {
  static_assert(sizeof(TZvDevice::abLocalAddrBlock) == kLocalAddrBlockSize);
  if (TZvDevice* d = Device()) return reinterpret_cast<char*>(d->abLocalAddrBlock);
  return g_spareAddrBlock;
}

}  // namespace zv

namespace zv {

bool CurrentUserIdentity(uint16_t& srvCls, uint64_t& zvid) {
  if (!g_pZvActEnvConfig || !g_pZvActEnvConfig->pUserDoc) {
    srvCls = 1;
    zvid = 0;
    return false;
  }
  srvCls = g_pZvActEnvConfig->pUserDoc->ui16SrvCls;
  zvid = g_pZvActEnvConfig->pUserDoc->ui64ZVID;
  return true;
}

bool IsCurrentUser(uint16_t srvCls, uint64_t zvid) {
  uint16_t ownCls;
  uint64_t ownId;
  return CurrentUserIdentity(ownCls, ownId) && ownCls == srvCls && ownId == zvid;
}

void SetCoreUserIdentity(uint16_t srvCls, uint64_t zvid) {
  if (!g_pZvActEnvConfig || !g_pZvActEnvConfig->pUserDoc) return;
  g_pZvActEnvConfig->pUserDoc->ui16SrvCls = srvCls;
  g_pZvActEnvConfig->pUserDoc->ui64ZVID = zvid;
}

}  // namespace zv
