// Small services of the core: sequence counters, text of 64-bit numbers,
// text replacement, file copy, message boxes, the local address, the hello
// server's address, the adapter address and the link-status flag.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/export.h"
#include "common/filename.h"

// 1 to 2147483646, then 1 again.
uint32_t VekorNextMsgSeqNo();
// Every 32-bit value but 0.
uint32_t VekorNextTempMsgNo();
uint32_t VekorNextPackageSeqNo();
// What the next VekorNextPackageSeqNo() gives, not drawn.
uint32_t VekorPeekNextPackageSeqNo();

// Digits of "0123456789abcdef", most significant first; an empty text for a
// radix outside 2..16. buf needs 65 bytes.
char* ulltoa(uint64_t value, char* buf, int radix);
// Leading decimal digits, wrapping on overflow; no blanks or signs skipped.
ZV_EXPORT uint64_t ZV_STDCALL atoull(const char* text);

// Every occurrence, left to right, matched by bytes; inserted text is never
// searched again. An empty search text changes nothing.
std::string VekorReplaceText(const std::string& text, const std::string& search, const std::string& replacement);

// 1 when copied; refuses a missing source or an existing target with a box.
int VekorCopyFile(const std::string& from, const std::string& to);

int VekorMessageBox(const std::string& text, const std::string& caption, unsigned style);

namespace zv {
// The suffix under which a damaged file is kept beside its place.
inline constexpr const char* kDamagedSuffix = ".damaged";
// Moves what stands at path (a file or a folder) aside to the first free
// name of "<path>.damaged", "<path>.damaged2", ...; the name taken, or
// empty when it could not be moved.
std::string KeepDamagedAside(const std::string& path);
// A file that must be the user's own (a backup) but is a link or another
// user's file: moved aside like a damaged one, logged, and true with the
// cause for the user; false when nothing of the kind stands there.
bool KeepStrangerAside(const std::string& path, std::string& cause);
}  // namespace zv
ZV_EXPORT int32_t ZV_STDCALL VekorRptPrint(const char* text);

ZV_EXPORT bool ZV_STDCALL VekorGetHostIP(int32_t warn);
ZV_EXPORT int32_t ZV_STDCALL VekorSetHelloServerHostName(int32_t slot);
// May pause up to 9 s between its four look-ups.
ZV_EXPORT bool ZV_STDCALL VekorGetHelloServerIP();
ZV_EXPORT bool ZV_STDCALL VekorGetHostMacAddress(uint8_t* mac6);
ZV_EXPORT uint8_t ZV_STDCALL VekorGetUpdLinkStatusSinceLoginOnline();
ZV_EXPORT uint8_t ZV_STDCALL VekorSetUpdLinkStatusSinceLoginOnline(uint8_t flag);

namespace zv {

constexpr uint16_t kHelloServerPort = 8001;
// The hello server as the last look-up left it (host order; 0 unknown).
uint32_t HelloServerIp();
uint16_t HelloServerPort();
// Sets the hello server's address as a look-up would (tests and stand-ins).
void SetHelloServerAddress(uint32_t ip, uint16_t port);

// Look-ups that tests replace; an empty function restores the real one.
struct NetLookups {
  std::function<std::optional<uint32_t>(const std::string&)> resolve;  // plat::ResolveIpv4
  std::function<std::optional<std::array<uint8_t, 6>>()> adapter;      // plat::AdapterAddress
  std::function<std::string()> hostName;                               // plat::HostName
  std::function<uint32_t()> ownIp;                                     // plat::OwnIpv4
};
void SetNetLookups(const NetLookups& lookups);

// Sets the last numbers given, so that the next call continues from them.
void SetSeqCounters(uint32_t msg, uint32_t tempMsg, uint32_t package);

}  // namespace zv
