/*
 * Answers questions about the host's name and addresses from the kernel's files, getifaddrs and
 * the resolver. The IPv4 lookups ask the system on each call, while the hardware address goes
 * through one cache per process. That cache reads under its lock, and a netlink socket tells it
 * when the stored value may be out of date. A fork takes the same lock first, and the child starts
 * with an empty cache and no socket.
 */
#include "platform/netinfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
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

// Finds the first IPv4 address of an interface that is up and not loopback; an empty wanted
// accepts any name. chosen may be null and is written only on a match.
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
    // Leaves the loop instead of returning, so that the list is freed on this path too.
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
  // An address of all zeros counts as none, so that the caller goes on to other interfaces.
  if (zero) return std::nullopt;
  return mac;
}

// Tries the default route's interface, or without such a route the first one with an IPv4 address.
// If that yields no hardware address, as with a tunnel, the first non-loopback interface that has
// one is taken.
std::optional<std::array<uint8_t, 6>> ReadAdapterAddress() {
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

int64_t MonotonicMs() {
  timespec t{};
  // The monotonic clock does not jump when the wall clock is set; the coarse one is cheap, and its
  // steps of some milliseconds are small against the cache's intervals.
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The adapter address costs several file reads; every package id wants it.
// It is read again only after the kernel told of a change of the links,
// addresses or routes (a netlink socket looked at no more than every
// kLookMs), or every kStaleMs where no such socket can be had.
class AdapterCache {
 public:
  static constexpr int64_t kLookMs = 250;
  static constexpr int64_t kStaleMs = 5000;

  AdapterCache() {
    // Holding the lock across the fork keeps the child from inheriting a half-written value, or a
    // lock whose owner does not exist there.
    pthread_atfork([] { Instance().m_lock.lock(); }, [] { Instance().m_lock.unlock(); },
                   [] { Instance().AfterFork(); });
  }
  static AdapterCache& Instance() {
    static AdapterCache* c = new AdapterCache;  // never destroyed: used up to exit
    return *c;
  }

  std::optional<std::array<uint8_t, 6>> Get() {
    std::lock_guard<std::mutex> lock(m_lock);
    int64_t now = MonotonicMs();
    // With a socket, a value read at 1000 ms is returned as it is at 1200; at 1250 the socket is
    // looked at, and without news the next look is due at 1500.
    if (m_valid && now - m_lookedAt >= (m_netlink >= 0 ? kLookMs : kStaleMs)) {
      m_lookedAt = now;
      if (m_netlink < 0 || Changed()) m_valid = false;
    }
    if (!m_valid) {
      // Listen first, so that a change during the read is seen next time.
      if (m_netlink < 0 && !m_netlinkFailed) OpenNetlink();
      m_value = ReadAdapterAddress();
      // An empty result is cached as well, so a machine without an adapter does not repeat the
      // search on each call.
      m_valid = true;
      m_lookedAt = now;
      m_reads.fetch_add(1, std::memory_order_relaxed);
    }
    return m_value;
  }
  uint64_t Reads() const { return m_reads.load(std::memory_order_relaxed); }

 private:
  void OpenNetlink() {
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl a{};
    a.nl_family = AF_NETLINK;
    a.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      m_netlink = fd;
      return;
    }
    if (fd >= 0) close(fd);
    // Remembered so that later reads do not try again; the cache then goes by kStaleMs until a
    // fork clears the flag.
    m_netlinkFailed = true;
  }
  // Drains the socket; any message, or messages lost to a full buffer,
  // means the address may have changed.
  bool Changed() {
    bool changed = false;
    char buf[8192];
    for (;;) {
      // The messages are thrown away unparsed. Once the queue is empty the call fails with EAGAIN,
      // which ends the loop.
      ssize_t n = recv(m_netlink, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        changed = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == ENOBUFS) {
        changed = true;
        continue;
      }
      return changed;
    }
  }
  // A child must not read its parent's notifications away: it opens its own.
  void AfterFork() {
    // Releases the lock taken before the fork. The fields can then be reset without it, as the
    // child has only this one thread.
    m_lock.unlock();
    if (m_netlink >= 0) close(m_netlink);
    m_netlink = -1;
    m_netlinkFailed = false;
    m_valid = false;
  }

  std::mutex m_lock;
  bool m_valid = false;
  std::optional<std::array<uint8_t, 6>> m_value;
  int m_netlink = -1;
  bool m_netlinkFailed = false;
  int64_t m_lookedAt = 0;
  std::atomic<uint64_t> m_reads{0};
};

}  // namespace

std::string HostName() {
  char buf[256] = {0};
  // One byte less than the buffer keeps the final zero, since a truncated name may come back
  // without a terminator.
  if (gethostname(buf, sizeof(buf) - 1) != 0) return {};
  return buf;
}

std::optional<uint32_t> ResolveIpv4(const std::string& name) {
  if (name.empty()) return std::nullopt;
  in_addr a{};
  // Dotted text is converted here without asking the resolver.
  if (inet_pton(AF_INET, name.c_str(), &a) == 1) return ntohl(a.s_addr);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing each address once per type; only the
  // first entry is used.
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

std::optional<std::array<uint8_t, 6>> AdapterAddress() { return AdapterCache::Instance().Get(); }

uint64_t AdapterAddressReads() { return AdapterCache::Instance().Reads(); }

std::string Ipv4Text(uint32_t ip) {
  char buf[20];
  std::snprintf(buf, sizeof(buf), "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
  return buf;
}

}  // namespace plat
