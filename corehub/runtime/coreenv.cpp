#include "corehub/runtime/coreenv.h"

#include "platform/files.h"

namespace zv {
namespace {

std::string g_accountFolder;
std::string g_installFolder;
uint32_t g_localIp = 0;
uint16_t g_localPort = 0;
char g_localAddrBlock[kLocalAddrBlockSize] = {0};

}  // namespace

std::string CoreAccountFolder() { return g_accountFolder; }
void SetCoreAccountFolder(const std::string& folder) { g_accountFolder = folder; }

std::string CoreInstallFolder() {
  return g_installFolder.empty() ? plat::InstallFolder() : g_installFolder;
}
void SetCoreInstallFolder(const std::string& folder) { g_installFolder = folder; }

uint32_t CoreLocalIp() { return g_localIp; }
void SetCoreLocalIp(uint32_t ip) { g_localIp = ip; }
uint16_t CoreLocalPort() { return g_localPort; }
void SetCoreLocalPort(uint16_t port) { g_localPort = port; }
char* CoreLocalAddrBlock() { return g_localAddrBlock; }

}  // namespace zv
