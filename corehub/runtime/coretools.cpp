/*
 * Gives the core its sequence numbers, number and text conversions, file moves and copies, and
 * network addresses. The counters, the chosen hello server slot, the address found and the link
 * flag are plain globals without a lock. Network questions go through g_lookups first and fall
 * back to the platform when a function there is empty. The local address is stored through the
 * coreenv accessors, while the hello server's stays here. A slot is chosen first, then looked up,
 * and the address getters then answer from the last result.
 */
#include "corehub/runtime/coretools.h"

#include <cstring>

#include "common/log.h"
#include "common/settings.h"
#include "corehub/runtime/coreenv.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/netinfo.h"
#include "platform/random.h"

namespace {

// Each counter holds the last number given, not the next one, so 0 means that none was given yet.
uint32_t g_ui32MsgSeqNo = 0;
uint32_t g_ui32TempMsgNo = 0;
uint32_t g_ui32PackageSeqNo = 0;

char g_chHelloServerHostName[3][32] = {};
int32_t g_nHelloServerSlot = 0;
uint32_t g_ui32HelloServerIP = 0;
uint16_t g_ui16HelloServerPort = 0;

uint8_t g_bUpdLinkStatusSinceLoginOnline = 0;

zv::NetLookups g_lookups;

// The hello server's port: 8001, or what the setting "hello_server_port"
// names (a stand-in service on another port).
uint16_t HelloServerPortSetting() {
  // The range is tested on the 32-bit value, because the cast alone would turn 70000 into 4464.
  uint32_t port = zv::SettingU32("hello_server_port", zv::kHelloServerPort, 1, 0xFFFF);
  return port > 0 && port <= 0xFFFF ? static_cast<uint16_t>(port) : zv::kHelloServerPort;
}

std::optional<uint32_t> Resolve(const std::string& name) {
  return g_lookups.resolve ? g_lookups.resolve(name) : plat::ResolveIpv4(name);
}

}  // namespace

uint32_t VekorNextMsgSeqNo() {
  ++g_ui32MsgSeqNo;
  // After 2147483646 the increment reaches the limit and the counter restarts at 1, so 0 is not
  // given out here.
  if (g_ui32MsgSeqNo >= 2147483647u) g_ui32MsgSeqNo = 1;
  return g_ui32MsgSeqNo;
}

uint32_t VekorNextTempMsgNo() {
  // After 4294967295 the increment yields 0 and the loop runs once more, giving 1.
  do ++g_ui32TempMsgNo;
  while (g_ui32TempMsgNo == 0);
  return g_ui32TempMsgNo;
}

uint32_t VekorNextPackageSeqNo() {
  do ++g_ui32PackageSeqNo;
  while (g_ui32PackageSeqNo == 0);
  return g_ui32PackageSeqNo;
}

// Skips 0 as the drawing call does, but leaves the counter alone.
uint32_t VekorPeekNextPackageSeqNo() { return g_ui32PackageSeqNo + 1 == 0 ? 1 : g_ui32PackageSeqNo + 1; }

char* ulltoa(uint64_t value, char* buf, int radix) {
  if (!buf) return buf;
  if (radix < 2 || radix > 16) {
    buf[0] = '\0';
    return buf;
  }
  static const char kDigits[] = "0123456789abcdef";
  // Radix 2 is the longest case: UINT64_MAX takes all 64 places. Digits arrive least significant
  // first and are reversed into buf.
  char tmp[64];
  int n = 0;
  // The body runs before the test so that a value of 0 still yields "0".
  do {
    tmp[n++] = kDigits[value % static_cast<uint64_t>(radix)];
    value /= static_cast<uint64_t>(radix);
  } while (value);
  for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
  buf[n] = '\0';
  return buf;
}

uint64_t atoull(const char* text) {
  uint64_t v = 0;
  // A null text ends the loop at once and gives 0. Unsigned arithmetic wraps modulo 2^64, so
  // "18446744073709551616" also gives 0.
  for (const char* p = text; p && *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<uint64_t>(*p - '0');
  return v;
}

std::string VekorReplaceText(const std::string& text, const std::string& search, const std::string& replacement) {
  if (search.empty()) return text;
  size_t hit = text.find(search);
  if (hit == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (; hit != std::string::npos; hit = text.find(search, from)) {
    out.append(text, from, hit - from);
    out.append(replacement);
    // Searching resumes behind the match in the source text, so replacing "a" by "aa" in "aaa"
    // ends with six letters instead of looping.
    from = hit + search.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

int VekorCopyFile(const std::string& from, const std::string& to) {
  if (!plat::FileExists(from)) {
    VekorMessageBox("要复制的源文件不存在，无法复制", "错误", plat::kMbIconStop);
    return 0;
  }
  // A folder of that name blocks the copy too, with the same message.
  if (plat::FileExists(to) || plat::FolderExists(to)) {
    VekorMessageBox("在目标路径已存在相同文件名，无法复制", "错误", plat::kMbIconStop);
    return 0;
  }
  return plat::CopyFile(from, to) ? 1 : 0;
}

int VekorMessageBox(const std::string& text, const std::string& caption, unsigned style) {
  return plat::MessageBox(text, caption, style);
}

int32_t VekorRptPrint(const char* text) {
  return VekorMessageBox(text ? text : "", "提示", plat::kMbIconInformation);
}

bool VekorGetHostIP(int32_t warn) {
  // Cleared first, so that every failure below leaves 0 and not an older address.
  zv::SetCoreLocalIp(0);
  if (warn && zv::CoreLocalPort() == 0) {
    VekorMessageBox("无法获取可用的端口号   ", "注意", plat::kMbIconExclamation);
    return false;
  }
  std::string name = g_lookups.hostName ? g_lookups.hostName() : plat::HostName();
  // The host name is only checked here; the address below does not depend on its text.
  if (name.empty() || name.size() >= 100) {
    VekorMessageBox("无法获取主机名，gethostname()失败   ", "注意", plat::kMbIconExclamation);
    return false;
  }
  // The address of the interface that reaches the network: on Linux the
  // host name usually resolves to a loopback entry of the hosts file.
  uint32_t ip = g_lookups.ownIp ? g_lookups.ownIp() : plat::OwnIpv4();
  if (ip == 0) {
    VekorMessageBox("无法获取本地IP地址，gethostbyname()失败   ", "注意", plat::kMbIconExclamation);
    return false;
  }
  zv::SetCoreLocalIp(ip);
  char* block = zv::CoreLocalAddrBlock();
  std::memset(block, 0, zv::kLocalAddrBlockSize);
  std::string text = plat::Ipv4Text(ip);
  // At most 99 of the 100 cleared bytes are filled, which keeps the text terminated.
  std::memcpy(block, text.data(), text.size() < 99 ? text.size() : 99);
  return true;
}

int32_t VekorSetHelloServerHostName(int32_t slot) {
  // A slot outside 0 to 2 leaves the choice as it was, yet is still returned, so the result does
  // not tell whether it was taken.
  if (slot >= 0 && slot <= 2) g_nHelloServerSlot = slot;
  return slot;
}

bool VekorGetHelloServerIP() {
  static const char* const kKeys[3] = {"hello_server_host0", "hello_server_host1", "hello_server_host2"};
  char* slot = g_chHelloServerHostName[g_nHelloServerSlot];
  // The name's slot holds 31 bytes: a longer name is refused, not cut.
  std::string configured = zv::SettingText(kKeys[g_nHelloServerSlot], "127.0.0.1", 31);
  std::memset(slot, 0, 32);
  // The 32nd byte stays 0 from the memset, so the slot can be read as a C string.
  std::memcpy(slot, configured.data(), configured.size() < 31 ? configured.size() : 31);
  std::string name = slot;
  for (int lookup = 1;; ++lookup) {
    if (std::optional<uint32_t> ip = Resolve(name)) {
      g_ui32HelloServerIP = *ip;
      g_ui16HelloServerPort = HelloServerPortSetting();
      return true;
    }
    // Leaving before the pause means four look-ups but three waits.
    if (lookup == 4) break;
    // Scales the draw to 0..3 with rounding: 16384 gives 1.5 + 0.5, so k is 2 and the wait 2250
    // ms.
    int k = static_cast<int>(plat::CrtRand() * 3 / 32768.0 + 0.5);
    plat::SleepMs(static_cast<uint32_t>(750 * (k + 1)));
  }
  // A failed round drops an address found earlier, but the port is still refreshed from the
  // setting.
  g_ui32HelloServerIP = 0;
  g_ui16HelloServerPort = HelloServerPortSetting();
  return false;
}

bool VekorGetHostMacAddress(uint8_t* mac6) {
  if (!mac6) return false;
  std::optional<std::array<uint8_t, 6>> mac = g_lookups.adapter ? g_lookups.adapter() : plat::AdapterAddress();
  // On failure the caller's six bytes stay untouched.
  if (!mac) return false;
  std::memcpy(mac6, mac->data(), 6);
  return true;
}

uint8_t VekorGetUpdLinkStatusSinceLoginOnline() { return g_bUpdLinkStatusSinceLoginOnline; }

uint8_t VekorSetUpdLinkStatusSinceLoginOnline(uint8_t flag) {
  g_bUpdLinkStatusSinceLoginOnline = flag;
  return flag;
}

namespace zv {

uint32_t HelloServerIp() { return g_ui32HelloServerIP; }
uint16_t HelloServerPort() { return g_ui16HelloServerPort; }
void SetHelloServerAddress(uint32_t ip, uint16_t port) {
  g_ui32HelloServerIP = ip;
  g_ui16HelloServerPort = port;
}

void SetNetLookups(const NetLookups& lookups) { g_lookups = lookups; }

void SetSeqCounters(uint32_t msg, uint32_t tempMsg, uint32_t package) {
  g_ui32MsgSeqNo = msg;
  g_ui32TempMsgNo = tempMsg;
  g_ui32PackageSeqNo = package;
}

bool KeepStrangerAside(const std::string& path, std::string& cause) {
  const plat::OwnFile found = plat::LookAtOwnFile(path);
  if (found != plat::OwnFile::Link && found != plat::OwnFile::Stranger) return false;
  // Moved before logging, as the log line names the outcome. A failed move still ends in true with
  // a cause; the log alone tells that the file stayed.
  const std::string aside = KeepDamagedAside(path);
  LogAppendF("%s is %s, not a file of ours; %s", path.c_str(), found == plat::OwnFile::Link ? "a link" : "another user's",
             aside.empty() ? "not moved aside" : ("kept as " + aside).c_str());
  cause = found == plat::OwnFile::Link ? "在其位置上的是一个链接" : "文件不属于本用户";
  return true;
}

std::string KeepDamagedAside(const std::string& path) {
  for (int n = 1; n < 100; ++n) {
    std::string aside = path + kDamagedSuffix + (n == 1 ? std::string() : std::to_string(n));
    if (plat::PathExists(aside)) continue;
    // A rename that fails ends the search at once; further names are not tried.
    return plat::RenameFile(path, aside) ? aside : std::string();
  }
  // Reached when all 99 names are taken: the last is used again, unless a folder stands there.
  std::string last = path + kDamagedSuffix + "99";
  if (plat::FolderExists(last)) return std::string();
  return plat::RenameFile(path, last) ? last : std::string();
}

}  // namespace zv
