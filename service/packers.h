// Packers of the packages the server sends to its clients, each filling the
// plain form of its code (offsets as the clients read them).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "service/wire.h"

namespace zv::svc {

struct AccountId {
  uint16_t serviceClass = 0;
  uint64_t number = 0;
  bool operator==(const AccountId&) const = default;
  auto operator<=>(const AccountId&) const = default;
};

// A relay peer as it travels: {u32 IPv4, u16 port, 2 bytes, u32 value}.
struct RelaySlot {
  uint32_t ip = 0;
  uint16_t port = 0;
  uint32_t value = 0;
};
using RelaySlots = std::array<RelaySlot, 3>;

// 600102, sign-in reply (S36, body of 152 bytes encrypted, fixed passphrase).
struct SignInReply {
  uint32_t answeredSequence = 0;
  uint8_t serverDate[6] = {};  // year - 2000, month, day, hour, minute, second
  uint16_t resultCode = 0;
  uint8_t success = 0;
  uint32_t signInValue = 0;
  uint32_t sessionWord1 = 0, sessionWord2 = 0;
  uint8_t installationId[16] = {};
  uint32_t deviceWord1 = 0, deviceWord2 = 0;
  uint32_t publicIp = 0;
  uint16_t publicPort = 0;
};
ServerPackage PackSignInReply(const ServerHead& h, AccountId to, const SignInReply& r);

// A contact's addresses as the clients keep them.
struct ContactAddress {
  AccountId account;
  uint32_t peerWord1 = 0, peerWord2 = 0;
  uint32_t session = 0;
  uint32_t publicIp = 0;
  uint16_t publicPort = 0;
  uint32_t localIp = 0;
  uint16_t localPort = 0;
  RelaySlots relays{};
};
inline constexpr size_t kLinkAddressEntries = 27;       // 600105
inline constexpr size_t kRelayLinkAddressEntries = 15;  // 600112

// 600105, link addresses of contacts (S36, 1196-byte body encrypted): at
// most 27 entries of 44 bytes; the u16 at 216 holds the count.
ServerPackage PackLinkAddresses(const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                const std::vector<ContactAddress>& entries);
// 600112, relay link addresses of contacts (S36, 1208-byte body encrypted):
// at most 15 entries of 80 bytes with the contacts' relay slots.
ServerPackage PackRelayLinkAddresses(const ServerHead& h, AccountId to, uint32_t answeredSequence,
                                     const std::vector<ContactAddress>& entries);

// 600403, keep-alive reply (S24, 28-byte plain body; the six words are 0).
ServerPackage PackKeepAliveReply(const ServerHead& h, uint32_t answeredSequence);

// The other side of a tunnel, as both tunnel packages carry it.
struct TunnelPeer {
  AccountId account;
  uint32_t peerWord1 = 0, peerWord2 = 0;
  uint32_t session = 0;
  uint32_t publicIp = 0;
  uint16_t publicPort = 0;
  uint8_t notBehindNat = 0;
};
// 630302, tunnel notice to the contact asked (S24, 40-byte body encrypted).
ServerPackage PackTunnelNotice(const ServerHead& h, const TunnelPeer& asker);
// 630303, tunnel reply to the asker (no sub-header, plain body at 212).
ServerPackage PackTunnelReply(const ServerHead& h, uint32_t answeredSequence, const TunnelPeer& contact);

// 630401, server acknowledgement (no sub-header, 8-byte body at 212): head 36
// is the acknowledged package's, the body its sequence number and head 52.
ServerPackage PackServerAck(const ServerHead& h, uint32_t ackedSequence, uint32_t ackedHead52);

// 630602, a contact's relay slots (S36, 48-byte plain body).
ServerPackage PackContactRelaySlots(const ServerHead& h, AccountId to, AccountId contact, const RelaySlots& slots);
// 630603, the own relay slots, reply to the relay peers request (S36, 40 bytes plain).
ServerPackage PackOwnRelaySlots(const ServerHead& h, AccountId to, uint32_t answeredSequence, const RelaySlots& slots);
// 630605, a contact's relay value for a relay peer (S36, 16 bytes plain).
ServerPackage PackRelayValue(const ServerHead& h, AccountId to, AccountId contact, uint32_t value);

}  // namespace zv::svc
