// The package forms on the wire, seen from the server.
//
// Every package is one datagram of a size class (252, 452, 800, 1432
// bytes). Fields are named by plain offsets: the head at 0, the sub-header
// from 88, the body from 212, whatever wire offset a form puts them at.
//
// Packages the server sends have a 60-byte head (0-31 two ids, 32 u16 size,
// 36 u32 session number, 44 u32 wire code, 48 u32 sequence number, 52 u32,
// 56 u16 send count, 58 u16 sub-header length on the wire); the encrypted
// sub-header follows at 60 and the body at 60 + S + 64 (S the plain
// sub-header size: 36 or 24). The forms without a sub-header carry their
// plain body where it is read, at 212; the relay deliveries carry a whole
// package from wire offset 60, right behind the head.
//
// Packages of clients have the 88-byte head; the encrypted sub-header sits at
// 88 with its ciphertext length in the u16 at 86, its first u16 is the body
// length on the wire, and the body follows at 88 + S + 64. The server-relay
// wrappers have no sub-header on the wire: the carried package follows the
// head at 88.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "service/bytes.h"

namespace zv::svc {

inline constexpr uint16_t kWireSize[4] = {252, 452, 800, 1432};
inline constexpr size_t kPlainBody = 212;      // plain offset of every body
inline constexpr size_t kClientHead = 88;
inline constexpr size_t kServerHead = 60;
inline constexpr uint32_t kFreshSessionFloor = 0xFFFE7960u;  // -100000 as unsigned

inline bool IsFreshSession(uint32_t s) { return s >= kFreshSessionFloor; }

// Carrier: no sub-header; the plain body (a carried package) goes to wire 60.
enum class ServerSub { S36, S24, None, Carrier };

// A package the server sends, in its plain form.
struct ServerPackage {
  ServerPackage(uint32_t code, int sizeClass, ServerSub sub, size_t bodySize, bool bodyEncrypted);
  uint32_t code;
  int sizeClass;
  ServerSub sub;
  size_t bodySize;
  bool bodyEncrypted;
  ByteImage plain;  // wire size + 212 bytes
};

// Head values of a package the server sends.
struct ServerHead {
  uint32_t session = 0;
  uint32_t sequence = 0;
  uint32_t head52 = 0;
  uint8_t ids[32] = {};
};

// Writes the head (ids, size, session number, code, sequence, 52) and, for
// the forms with one, the sub-header: 92 wire code, 96 sequence number and,
// in S36, 104 u16 and 108 u64 the account the package is addressed to.
void WriteServerHead(ServerPackage& p, const ServerHead& h, uint16_t serviceClass = 0, uint64_t account = 0);

// The datagram of a server package: the passphrase encrypts the sub-header
// and, where the form says so, the body. False when a part does not fit.
bool SealServerPackage(const ServerPackage& p, uint32_t passphrase, std::vector<uint8_t>& wire);

// Form of a client package: plain sub-header size and plain body size; an
// encrypted sub-header, and a body encrypted or not. Plain forms carry
// their sub-header and body unencrypted behind the head. Relay forms carry
// `body` bytes (the wrapped package) right behind the head, nothing else.
struct ClientForm {
  size_t sub = 0;
  size_t body = 0;
  bool encrypted = true;
  bool bodyEncrypted = false;
  bool relay = false;
};

// Opens a client datagram into its plain form (head 0-87, sub-header from
// 88, body from 212). Every read is bounded by the datagram. On failure
// `why` says what was wrong, in words.
bool OpenClientPackage(ByteView wire, const ClientForm& form, uint32_t passphrase, ByteImage& plain,
                       std::string& why);

}  // namespace zv::svc
