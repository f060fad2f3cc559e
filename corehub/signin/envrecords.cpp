/*
 * Offers fields of the global system and account records through a table of plain functions. Each
 * function reads the global pointer when it is called, so the table stays usable before the
 * records are made and after they are destroyed. Without a record the getters give an empty text,
 * 0, null or false, and the setters drop the value.
 */
#include "corehub/signin/envrecords.h"

#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"

namespace zv {
namespace {

TZvDevice* Device() { return g_pZvSysEnvConfig ? g_pZvSysEnvConfig->pDevice : nullptr; }
TZvUserDoc* UserDoc() { return g_pZvActEnvConfig ? g_pZvActEnvConfig->pUserDoc : nullptr; }

std::string AccountFolder() { return UserDoc() ? UserDoc()->strAccountFolder : std::string(); }
void SetAccountFolder(const std::string& folder) {
  if (TZvUserDoc* u = UserDoc()) u->strAccountFolder = folder;
}

std::string InstallFolder() { return g_pZvSysEnvConfig ? g_pZvSysEnvConfig->strInstallFolder : std::string(); }
void SetInstallFolder(const std::string& folder) {
  if (g_pZvSysEnvConfig) g_pZvSysEnvConfig->strInstallFolder = folder;
}

uint32_t LocalIp() { return Device() ? Device()->ui32LocalIP : 0; }
void SetLocalIp(uint32_t ip) {
  if (TZvDevice* d = Device()) d->ui32LocalIP = ip;
}
uint16_t LocalPort() { return Device() ? Device()->ui16LocalPort : 0; }
void SetLocalPort(uint16_t port) {
  if (TZvDevice* d = Device()) d->ui16LocalPort = port;
}
char* LocalAddrBlock() {
  // The caller gets a bare pointer into the device with no length beside it, so the size is pinned
  // when compiling.
  static_assert(sizeof(TZvDevice::abLocalAddrBlock) == kLocalAddrBlockSize);
  TZvDevice* d = Device();
  return d ? reinterpret_cast<char*>(d->abLocalAddrBlock) : nullptr;
}

bool UserIdentity(uint16_t& srvCls, uint64_t& zvid) {
  TZvUserDoc* u = UserDoc();
  // On false both outputs keep what the caller had in them.
  if (!u) return false;
  srvCls = u->ui16SrvCls;
  zvid = u->ui64ZVID;
  return true;
}
void SetUserIdentity(uint16_t srvCls, uint64_t zvid) {
  if (TZvUserDoc* u = UserDoc()) {
    u->ui16SrvCls = srvCls;
    u->ui64ZVID = zvid;
  }
}

}  // namespace

// The entries are matched by position. Swapping two of the same type, such as the two folder
// getters, would still compile.
const TZvCoreEnvAccess c_ZvRecordEnvAccess = {
    &AccountFolder, &SetAccountFolder, &InstallFolder, &SetInstallFolder, &LocalIp,       &SetLocalIp,
    &LocalPort,     &SetLocalPort,     &LocalAddrBlock, &UserIdentity,    &SetUserIdentity,
};

}  // namespace zv
