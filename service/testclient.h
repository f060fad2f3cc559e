// Test helpers: client packages built by hand, byte by byte, from the
// clients' head and sub-header layouts, and the reading of the server's
// replies. Only the cipher is shared with the server.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "service/cipher.h"

namespace zvsvctest {

inline void Put16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
  b.at(off) = uint8_t(v);
  b.at(off + 1) = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(off + i) = uint8_t(v >> (8 * i));
}
inline void Put64(std::vector<uint8_t>& b, size_t off, uint64_t v) {
  Put32(b, off, uint32_t(v));
  Put32(b, off + 4, uint32_t(v >> 32));
}
inline uint16_t Get16(const std::vector<uint8_t>& b, size_t off) { return uint16_t(b.at(off) | b.at(off + 1) << 8); }
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t off) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(b.at(off + i)) << (8 * i);
  return v;
}
inline uint64_t Get64(const std::vector<uint8_t>& b, size_t off) {
  return uint64_t(Get32(b, off)) | uint64_t(Get32(b, off + 4)) << 32;
}

// What a client puts into the head and the sub-header of a server request.
struct ClientState {
  uint32_t session = 0;
  uint16_t deviceValue = 0x0102;
  uint32_t deviceWord1 = 0, deviceWord2 = 0;
  uint32_t localIp = 0x0A000005;  // the address a client believes is its own
  uint16_t localPort = 7011;
  uint32_t passphrase = 0;        // session passphrase once signed in
};

// One request in its plain form: head 0-87, sub-header from 88, body from 212.
struct ClientRequest {
  uint32_t code = 0;
  size_t wireSize = 252;
  size_t subSize = 36;  // 36 or 44
  size_t bodySize = 0;
  bool bodyEncrypted = false;
  std::vector<uint8_t> plain;

  ClientRequest(uint32_t c, size_t wire, size_t sub, size_t body, bool enc)
      : code(c), wireSize(wire), subSize(sub), bodySize(body), bodyEncrypted(enc), plain(wire + 212, 0) {}
};

// Head and sub-header as the account and IM packers write them.
inline void FillHead(ClientRequest& r, const ClientState& c, uint32_t sequence, uint16_t cls, uint64_t account) {
  std::vector<uint8_t>& p = r.plain;
  for (int i = 0; i < 32; ++i) p[i] = uint8_t(0xA0 + i);  // the two package ids
  Put16(p, 32, uint16_t(r.wireSize));
  Put32(p, 36, c.session);
  Put32(p, 44, r.code);
  Put32(p, 48, sequence);
  Put16(p, 56, c.deviceValue);
  Put32(p, 60, c.deviceWord1);
  Put32(p, 64, c.deviceWord2);
  Put16(p, 68, cls);
  Put64(p, 72, account);
  Put16(p, 86, r.subSize == 36 ? 100 : 108);
  Put16(p, 88, uint16_t(r.bodySize));
  Put32(p, 92, c.localIp);
  Put16(p, 96, c.localPort);
  Put32(p, 100, r.code);
  Put32(p, 104, sequence);
  Put16(p, 112, c.deviceValue);
  if (r.subSize == 36) {
    Put32(p, 116, c.deviceWord1);
    Put32(p, 120, c.deviceWord2);
  } else {
    Put16(p, 114, cls);
    Put64(p, 116, account);
  }
}

// The datagram: sub-header (and body) encrypted with the passphrase, the
// sub-header ciphertext length at 86, the body at 88 + S + 64. The datagram
// is at least the class size and longer only when the body needs it.
inline std::vector<uint8_t> Seal(const ClientRequest& r, uint32_t passphrase) {
  std::vector<uint8_t> p = r.plain;
  std::vector<uint8_t> body(p.begin() + 212, p.begin() + 212 + r.bodySize);
  if (r.bodyEncrypted && r.bodySize) {
    std::vector<uint8_t> c;
    if (!zv::svc::Encrypt(body.data(), body.size(), passphrase, c)) return {};
    body = c;
  }
  Put16(p, 88, uint16_t(body.size()));
  std::vector<uint8_t> sub;
  if (!zv::svc::Encrypt(p.data() + 88, r.subSize, passphrase, sub)) return {};
  size_t bodyAt = 88 + r.subSize + 64;
  std::vector<uint8_t> wire(std::max(r.wireSize, bodyAt + body.size()), 0);
  std::memcpy(wire.data(), p.data(), 88);
  Put16(wire, 86, uint16_t(sub.size()));
  std::memcpy(wire.data() + 88, sub.data(), sub.size());
  if (!body.empty()) std::memcpy(wire.data() + bodyAt, body.data(), body.size());
  return wire;
}

// 600101: head 36 the temporary session number, account at 68/72, the body
// of 108 bytes with the offered server digest at 302.
inline std::vector<uint8_t> SignInWire(ClientState& c, uint32_t sequence, uint16_t cls, uint64_t account,
                                          const uint8_t digest[16], uint32_t fixedPassphrase) {
  ClientRequest r(600101, 452, 44, 108, true);
  c.deviceWord1 = c.deviceWord2 = 0;
  FillHead(r, c, sequence, cls, account);
  Put32(r.plain, 60, 0);
  Put32(r.plain, 64, 0);
  Put16(r.plain, 238, c.deviceValue);
  Put16(r.plain, 240, 1);
  Put16(r.plain, 260, 1);
  Put16(r.plain, 280, 1);
  r.plain[301] = 0x80;  // no installation id yet
  std::memcpy(r.plain.data() + 302, digest, 16);
  return Seal(r, fixedPassphrase);
}

// A server datagram opened: the head at 0-59 as received, the sub-header at
// 88 and the body at 212 (S 36 or 24 with an encrypted sub-header; 0 for
// the forms without one, whose body is read at 212).
struct ServerReply {
  bool ok = false;
  std::vector<uint8_t> plain;
};
inline ServerReply OpenReply(const std::vector<uint8_t>& wire, size_t subSize, size_t bodySize, bool bodyEncrypted,
                             uint32_t passphrase) {
  ServerReply r;
  r.plain.assign(wire.size() + 212, 0);
  if (wire.size() < 60) return r;
  std::memcpy(r.plain.data(), wire.data(), 60);
  if (subSize == 0) {
    if (wire.size() < 212 + bodySize) return r;
    std::memcpy(r.plain.data() + 212, wire.data() + 212, bodySize);
    r.ok = true;
    return r;
  }
  size_t h = Get16(wire, 58);
  if (h > subSize + 64 || 60 + h > wire.size()) return r;
  std::vector<uint8_t> sub;
  if (!zv::svc::Decrypt(wire.data() + 60, h, passphrase, sub) || sub.size() != subSize) return r;
  std::memcpy(r.plain.data() + 88, sub.data(), subSize);
  size_t len = Get16(sub, 0);
  size_t bodyAt = 60 + subSize + 64;
  if (bodyAt + len > wire.size()) return r;
  if (bodyEncrypted) {
    std::vector<uint8_t> body;
    if (len > bodySize + 64 || !zv::svc::Decrypt(wire.data() + bodyAt, len, passphrase, body) ||
        body.size() != bodySize)
      return r;
    std::memcpy(r.plain.data() + 212, body.data(), bodySize);
  } else {
    if (len != bodySize) return r;
    std::memcpy(r.plain.data() + 212, wire.data() + bodyAt, bodySize);
  }
  r.ok = true;
  return r;
}

// The session passphrase as the clients derive it, written out here with
// the default constants 1 and 0x0B.
inline uint32_t DerivedPassphrase(uint32_t w1, uint32_t w2) {
  uint32_t x = (w2 - 0x0B) * (w1 - 1);
  return x ^ (x >> 16);
}

}  // namespace zvsvctest
