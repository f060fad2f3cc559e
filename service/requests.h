// The client packages the server answers: their forms and their fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "service/packers.h"
#include "service/wire.h"

namespace zv::svc {

// How a code travels from a client: its form and whether it is encrypted
// with the fixed passphrase (else with the sender's session passphrase).
struct RequestForm {
  uint32_t code;
  const char* name;
  ClientForm form;
  bool fixedKey;
};
// Nothing for a code the server does not take.
const RequestForm* FindRequestForm(uint32_t code);

// The clear head of a client package.
struct RequestHead {
  uint32_t session = 0;     // 36
  uint32_t code = 0;        // 44
  uint32_t sequence = 0;    // 48
  uint32_t head52 = 0;      // 52
  uint16_t deviceValue = 0; // 56
  uint32_t deviceWord1 = 0, deviceWord2 = 0;  // 60, 64
  AccountId account;        // 68, 72
  uint32_t head80 = 0;      // 80
  uint16_t sendCount = 0;   // 84
};
RequestHead ReadRequestHead(ByteView wire);

// Checks that the encrypted sub-header repeats the clear head (wire code,
// sequence number and, in the 44-byte kind, the account): the head travels
// in the clear, the sub-header under the MAC.
bool SubHeaderMatchesHead(const ByteView& plain, const RequestForm& f, std::string& why);

// The sender's own address as its sub-header gives it (92, 96).
inline uint32_t SenderLocalIp(const ByteView& plain) { return plain.U32(92); }
inline uint16_t SenderLocalPort(const ByteView& plain) { return plain.U16(96); }

// 600101 body.
struct SignInRequest {
  uint8_t installationId[16];  // 212
  uint64_t founder;            // 228
  uint8_t deviceByte;          // 236
  uint16_t deviceValue;        // 238
  uint8_t flags[2];            // 300
  uint8_t serverDigest[16];    // 302
};
SignInRequest ReadSignIn(const ByteView& plain);

// 630301 body.
struct TunnelRequest {
  AccountId own;               // 212, 216
  uint32_t word0 = 0;          // 224
  uint32_t contactSession = 0; // 228
  uint32_t peerWord1 = 0, peerWord2 = 0;  // 232, 236
  AccountId contact;           // 240, 244
};
TunnelRequest ReadTunnel(const ByteView& plain);

// 630403 body: the acknowledged package's sequence number and head 52.
struct ClientAck {
  uint32_t sequence = 0;
  uint32_t head52 = 0;
};
ClientAck ReadClientAck(const ByteView& plain);

}  // namespace zv::svc
