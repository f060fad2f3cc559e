// Encapsulation: from the plain package a packer filled to the wire package
// that goes out, by one of three methods per wire code (sub-header and body
// encrypted with a 4-byte passphrase, copied plain, or a wrapped package
// copied whole), and the reverse rule every unpacker applies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corehub/protocol/helentries.h"

enum class EZvEncapMethod : uint8_t { Encrypted, Plain, Relay };
enum class EZvPassphrase : uint8_t { None, Fixed, Session };

struct TZvEncapRow {
  uint32_t ui32WireCode;
  uint16_t ui16SizeClass;
  EZvEncapMethod method;
  EZvPassphrase passphrase;  // encrypted rows
  uint16_t ui16SubHeader;    // encrypted: plain sub-header size; plain: bytes sent
  uint8_t bBodyEncrypted;    // encrypted rows
  uint16_t ui16Body;         // plain: body bytes sent behind the sub-header; relay: bytes carried
};

// The row of a wire code; null for a code without encapsulation.
const TZvEncapRow* ZvEncapRow(uint32_t ui32WireCode);

// The fixed pre-login passphrase (setting "udp_fixed_passphrase") and the
// session passphrase (the device record's session value, 0 without one).
uint32_t ZvFixedPassphrase();
uint32_t ZvSessionPassphrase();

// Encrypts the sub-header (sizeS bytes at plain 88, its first u16 set to the
// body length on the wire) and, when bBody is set and bodySize is above 0,
// the body (bodySize bytes at plain 212) into wire, laid out from offset 0:
// head 0-87 with 86 = sub-header ciphertext length, the sub-header
// ciphertext at 88, the body at 88 + sizeS + 64. wireCap bounds what is
// written. 1 on success with the bytes in use in wireLen. For packers that
// build an encrypted package in a buffer of their own.
int ZvEncryptPackage(uint8_t* plain, uint32_t bodySize, uint32_t passphrase, uint16_t sizeS, bool bBody,
                     uint8_t* wire, size_t wireCap, uint32_t& wireLen);

// The layout of one received kind for ZvDecryptRecvPackage.
struct TZvCipherLayout {
  bool bServerHead;           // 60-byte head of a server package, else 88
  uint16_t ui16SubHeaderSize;  // S: plain sub-header bytes
  enum Body : uint8_t { NoBody, PlainBody, EncryptedBody } body;
  uint32_t ui32BodySize;       // B: plain body bytes (plain body: at most)
};

// Bytes of a received package that readers may look at: the datagram's
// length, within its block.
uint32_t ZvRecvLength(const THelRecvEntry& entry);

// Decrypts a received package into the plain layout: plainOut (cap bytes,
// at least 212 + B, zero-filled here) gets the head (0-59 or 0-87), the
// plain sub-header at 88 and the plain body at 212. Refuses (false) a
// sub-header ciphertext longer than S + 64 or one that does not decrypt to
// exactly S bytes, a body ciphertext longer than B + 64 or not decrypting to
// exactly B bytes, and anything that lies beyond the datagram.
bool ZvDecryptRecvPackage(const THelRecvEntry& entry, uint32_t passphrase, const TZvCipherLayout& layout,
                          uint8_t* plainOut, size_t cap);
