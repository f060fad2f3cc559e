// The few fields of the environment records that the core runtime reads or
// writes. The records sit in a layer above the runtime, which reaches them
// through the accessors that layer installs (no-ops while none is installed
// or the records do not exist).
#pragma once

#include <cstdint>
#include <string>

namespace zv {

// TZvActEnvConfig, user document: strAccountFolder (ends with a separator).
std::string CoreAccountFolder();
void SetCoreAccountFolder(const std::string& folder);

// TZvSysEnvConfig: strInstallFolder; plat::InstallFolder() unless set.
std::string CoreInstallFolder();
void SetCoreInstallFolder(const std::string& folder);  // empty: the default again

// TZvDevice: ui32LocalIP (host order).
uint32_t CoreLocalIp();
void SetCoreLocalIp(uint32_t ip);
// TZvDevice: ui16LocalPort.
uint16_t CoreLocalPort();
void SetCoreLocalPort(uint16_t port);
// TZvDevice: abLocalAddrBlock, 100 bytes holding the local address as text.
constexpr int kLocalAddrBlockSize = 100;
char* CoreLocalAddrBlock();

}  // namespace zv

namespace zv {

// Service class and account number of the signed-in account, from the
// account record's user document (1 and 0 before any sign-in). False when
// the account record does not exist; the values are then 1 and 0.
bool CurrentUserIdentity(uint16_t& srvCls, uint64_t& zvid);
// Whether an account is the signed-in one.
bool IsCurrentUser(uint16_t srvCls, uint64_t zvid);
// Sets them in the user document (the sign-in does this; tests too).
void SetCoreUserIdentity(uint16_t srvCls, uint64_t zvid);

}  // namespace zv

namespace zv {

// The accessors of the records layer. The getters answer as if nothing
// were set while a record is missing: an empty folder, 0, a null block,
// false for the identity (leaving 1 and 0).
struct TZvCoreEnvAccess {
  std::string (*accountFolder)();
  void (*setAccountFolder)(const std::string& folder);
  std::string (*installFolder)();
  void (*setInstallFolder)(const std::string& folder);
  uint32_t (*localIp)();
  void (*setLocalIp)(uint32_t ip);
  uint16_t (*localPort)();
  void (*setLocalPort)(uint16_t port);
  char* (*localAddrBlock)();
  bool (*userIdentity)(uint16_t& srvCls, uint64_t& zvid);
  void (*setUserIdentity)(uint16_t srvCls, uint64_t zvid);
};
void SetCoreEnvAccess(const TZvCoreEnvAccess* access);

}  // namespace zv
