// Host names and the machine's own addresses. IPv4 values are host-order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/api.h"

namespace plat {

PLAT_API std::string HostName();
// First IPv4 address of a host name or dotted text; nothing when unknown.
PLAT_API std::optional<uint32_t> ResolveIpv4(const std::string& name);
// The machine's own IPv4 address: that of the interface of the default
// route, else of the first interface that is up and not loopback, else
// 127.0.0.1. Never a loopback entry of the hosts file for the host name.
PLAT_API uint32_t OwnIpv4();
// The hardware address of the interface OwnIpv4 chose (or of the first
// interface with one); nothing when the machine has none. Read from the
// system once and again only after the kernel reports a change of the
// machine's links, addresses or routes (seen within a quarter second), so a
// call opens no file.
PLAT_API std::optional<std::array<uint8_t, 6>> AdapterAddress();
// How many times AdapterAddress read the address from the system.
PLAT_API uint64_t AdapterAddressReads();

PLAT_API std::string Ipv4Text(uint32_t ip);

}  // namespace plat
