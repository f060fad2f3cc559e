/*
 * Passes reads and writes of a few environment fields through a table of function pointers
 * installed with SetCoreEnvAccess. With no table installed, setters drop their value and getters
 * give a fallback. The table is held by pointer, not copied, so it must outlive its use here.
 */
#include "corehub/runtime/coreenv.h"

#include "platform/files.h"

namespace zv {
namespace {

const TZvCoreEnvAccess* g_pAccess = nullptr;

// Used while no system record exists (before the core's start).
char g_spareAddrBlock[kLocalAddrBlockSize] = {0};

}  // namespace

void SetCoreEnvAccess(const TZvCoreEnvAccess* access) { g_pAccess = access; }

std::string CoreAccountFolder() { return g_pAccess ? g_pAccess->accountFolder() : std::string(); }
void SetCoreAccountFolder(const std::string& folder) {
  if (g_pAccess) g_pAccess->setAccountFolder(folder);
}

std::string CoreInstallFolder() {
  std::string folder = g_pAccess ? g_pAccess->installFolder() : std::string();
  // An empty answer, whether from a missing table or an unset field, falls through to the
  // platform's folder.
  return folder.empty() ? plat::InstallFolder() : folder;
}
void SetCoreInstallFolder(const std::string& folder) {
  if (g_pAccess) g_pAccess->setInstallFolder(folder);
}

uint32_t CoreLocalIp() { return g_pAccess ? g_pAccess->localIp() : 0; }
void SetCoreLocalIp(uint32_t ip) {
  if (g_pAccess) g_pAccess->setLocalIp(ip);
}
uint16_t CoreLocalPort() { return g_pAccess ? g_pAccess->localPort() : 0; }
void SetCoreLocalPort(uint16_t port) {
  if (g_pAccess) g_pAccess->setLocalPort(port);
}
char* CoreLocalAddrBlock() {
  char* block = g_pAccess ? g_pAccess->localAddrBlock() : nullptr;
  // Callers write here without a null check; text left in the spare block is not carried into a
  // record.
  return block ? block : g_spareAddrBlock;
}

bool CurrentUserIdentity(uint16_t& srvCls, uint64_t& zvid) {
  // Set before the accessor is asked, so both hold even when the null test ends the expression.
  srvCls = 1;
  zvid = 0;
  return g_pAccess && g_pAccess->userIdentity(srvCls, zvid);
}

bool IsCurrentUser(uint16_t srvCls, uint64_t zvid) {
  uint16_t ownCls;
  uint64_t ownId;
  return CurrentUserIdentity(ownCls, ownId) && ownCls == srvCls && ownId == zvid;
}

void SetCoreUserIdentity(uint16_t srvCls, uint64_t zvid) {
  if (g_pAccess) g_pAccess->setUserIdentity(srvCls, zvid);
}

}  // namespace zv
