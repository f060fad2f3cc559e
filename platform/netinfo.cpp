#include "platform/netinfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace plat {
namespace {

// Name of the interface that carries the default route, from the kernel's
// routing table.
std::string DefaultRouteInterface() {
  std::ifstream f("/proc/net/route");
  std::string line;
  std::getline(f, line);  // header
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string iface, dest;
    if (in >> iface >> dest && dest == "00000000") return iface;
  }
  return {};
}

std::optional<uint32_t> InterfaceIpv4(const std::string& wanted, std::string* chosen) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<uint32_t> found;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    if (!wanted.empty() && wanted != i->ifa_name) continue;
    found = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    if (chosen) *chosen = i->ifa_name;
    break;
  }
  freeifaddrs(list);
  return found;
}

std::optional<std::array<uint8_t, 6>> ReadHardwareAddress(const std::string& iface) {
  std::ifstream f("/sys/class/net/" + iface + "/address");
  std::string text;
  if (!(f >> text)) return std::nullopt;
  std::array<uint8_t, 6> mac{};
  unsigned v[6];
  if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return std::nullopt;
  bool zero = true;
  for (int k = 0; k < 6; ++k) {
    mac[k] = static_cast<uint8_t>(v[k]);
    zero = zero && mac[k] == 0;
  }
  if (zero) return std::nullopt;
  return mac;
}

}  // namespace

std::string HostName() {
  char buf[256] = {0};
  if (gethostname(buf, sizeof(buf) - 1) != 0) return {};
  return buf;
}

std::optional<uint32_t> ResolveIpv4(const std::string& name) {
  if (name.empty()) return std::nullopt;
  in_addr a{};
  if (inet_pton(AF_INET, name.c_str(), &a) == 1) return ntohl(a.s_addr);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
  uint32_t ip = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(res);
  return ip;
}

uint32_t OwnIpv4() {
  std::string route = DefaultRouteInterface();
  if (!route.empty()) {
    if (auto ip = InterfaceIpv4(route, nullptr)) return *ip;
  }
  if (auto ip = InterfaceIpv4({}, nullptr)) return *ip;
  return 0x7F000001u;
}

std::optional<std::array<uint8_t, 6>> AdapterAddress() {
  std::string iface = DefaultRouteInterface();
  if (iface.empty()) InterfaceIpv4({}, &iface);
  if (!iface.empty()) {
    if (auto mac = ReadHardwareAddress(iface)) return mac;
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::array<uint8_t, 6>> mac;
  for (ifaddrs* i = list; i && !mac; i = i->ifa_next) {
    if (i->ifa_flags & IFF_LOOPBACK) continue;
    mac = ReadHardwareAddress(i->ifa_name);
  }
  freeifaddrs(list);
  return mac;
}

std::string Ipv4Text(uint32_t ip) {
  char buf[20];
  std::snprintf(buf, sizeof(buf), "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
  return buf;
}

}  // namespace plat
