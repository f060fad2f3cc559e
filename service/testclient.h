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
// of 108 bytes with the founder at 228 and the offered server digest at 302.
inline std::vector<uint8_t> SignInWire(ClientState& c, uint32_t sequence, uint16_t cls, uint64_t account,
                                          const uint8_t digest[16], uint32_t fixedPassphrase, uint64_t founder = 0) {
  ClientRequest r(600101, 452, 44, 108, true);
  c.deviceWord1 = c.deviceWord2 = 0;
  FillHead(r, c, sequence, cls, account);
  Put32(r.plain, 60, 0);
  Put32(r.plain, 64, 0);
  Put64(r.plain, 228, founder);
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

// A party of a peer package: account, session number, peer words and public
// address as the other side's contact record holds them.
struct PeerParty {
  uint16_t cls = 1;
  uint64_t number = 0;
  uint32_t session = 0;
  uint32_t peerWord1 = 0, peerWord2 = 0;
  uint32_t publicIp = 0;
  uint16_t publicPort = 0;
};

// The head of a peer package in its server-relay form: the routing prefix
// at 0-21, the sender at 22-31, size, the contact's session number, code,
// sequence, the contact's peer words, the contact at 68/72, the sign-in
// value at 80.
inline void FillRelayedPeerHead(std::vector<uint8_t>& p, uint32_t code, size_t size, uint32_t sequence,
                                const PeerParty& from, const PeerParty& to) {
  Put32(p, 0, to.session);
  Put32(p, 4, sequence);
  Put32(p, 8, 0);
  Put32(p, 12, to.peerWord1);
  Put32(p, 16, to.publicIp);
  Put16(p, 20, to.publicPort);
  Put16(p, 22, from.cls);
  Put64(p, 24, from.number);
  Put16(p, 32, uint16_t(size));
  Put32(p, 36, to.session);
  Put32(p, 44, code);
  Put32(p, 48, sequence);
  Put32(p, 60, to.peerWord1);
  Put32(p, 64, to.peerWord2);
  Put16(p, 68, to.cls);
  Put64(p, 72, to.number);
  Put32(p, 80, 0x5151A1A1);  // the sender's sign-in value
}

// The 60-byte peer sub-header at 88: own LAN address, code and sequence
// copies, the recipient at 114/116, the sender at 124/128, the nickname.
inline void FillPeerSub60(std::vector<uint8_t>& p, uint32_t code, uint32_t sequence, const PeerParty& to,
                          uint16_t senderCls, uint64_t sender, size_t bodyLen) {
  Put16(p, 88, uint16_t(bodyLen));
  Put32(p, 92, 0x0A000005);
  Put16(p, 96, 7011);
  Put32(p, 100, code);
  Put32(p, 104, sequence);
  Put16(p, 114, to.cls);
  Put64(p, 116, to.number);
  Put16(p, 124, senderCls);
  Put64(p, 128, sender);
  std::memcpy(p.data() + 136, "sender-nick", 11);
}

// A chat package 640301-640303 in its server-relay form, as it travels: the
// head, the 60-byte sub-header and the body (48, 228 or 1032 bytes: 6 bytes,
// a 0, a byte, the text) encrypted with the fixed passphrase. A sender for
// the sub-header other than `from` forges one.
inline std::vector<uint8_t> RelayedChatWire(uint32_t code, uint32_t sequence, const PeerParty& from,
                                            const PeerParty& to, const std::string& text, uint32_t fixedKey,
                                            uint64_t subSender = 0) {
  const size_t size = code == 640301 ? 452 : code == 640302 ? 800 : 1432;
  const size_t body = code == 640301 ? 48 : code == 640302 ? 228 : 1032;
  ClientRequest r(code, size, 60, body, true);
  std::vector<uint8_t>& p = r.plain;
  FillRelayedPeerHead(p, code, size, sequence, from, to);
  FillPeerSub60(p, code, sequence, to, from.cls, subSender ? subSender : from.number, body);
  std::memcpy(p.data() + 212, "\x0C\x03\x05\x0E\x1E\x3B", 6);
  p[219] = 1;
  std::memcpy(p.data() + 220, text.data(), std::min(text.size(), body - 8));
  return Seal(r, fixedKey);
}

// An IMP keep-alive 640103 in its plain server-relay form: head, the 60-byte
// sub-header and the 12-byte body back to back, 160 bytes.
inline std::vector<uint8_t> RelayedKeepAliveWire(uint32_t sequence, const PeerParty& from, const PeerParty& to) {
  std::vector<uint8_t> p(160, 0);
  FillRelayedPeerHead(p, 640103, 252, sequence, from, to);
  FillPeerSub60(p, 640103, sequence, to, from.cls, from.number, 12);
  Put16(p, 86, 60);
  Put16(p, 148, 7);  // own photo number
  Put32(p, 152, 1);
  Put32(p, 156, 1);
  return p;
}

inline constexpr size_t kCapacity[4] = {162, 362, 712, 1340};

// A server-relay wrapper 630701-630704 of the class: the head of the wrapper
// packers (86 = 108) and, from wire 88, the first capacity bytes of the
// carried package (zero behind it). The datagram is the class's full size.
inline std::vector<uint8_t> RelayWrapperWire(const ClientState& c, uint32_t sequence, int cls, uint16_t ownCls,
                                             uint64_t own, const std::vector<uint8_t>& carried) {
  static constexpr size_t kSize[4] = {252, 452, 800, 1432};
  std::vector<uint8_t> w(kSize[cls], 0);
  for (int i = 0; i < 32; ++i) w[i] = uint8_t(0x40 + i);
  Put16(w, 32, uint16_t(kSize[cls]));
  Put32(w, 36, c.session);
  Put32(w, 44, uint32_t(630701 + cls));
  Put32(w, 48, sequence);
  Put16(w, 56, c.deviceValue);
  Put32(w, 60, c.deviceWord1);
  Put32(w, 64, c.deviceWord2);
  Put16(w, 68, ownCls);
  Put64(w, 72, own);
  Put16(w, 86, 108);
  std::memcpy(w.data() + 88, carried.data(), std::min(carried.size(), kCapacity[cls]));
  return w;
}

// The session passphrase as the clients derive it, written out here with
// the default constants 1 and 0x0B.
inline uint32_t DerivedPassphrase(uint32_t w1, uint32_t w2) {
  uint32_t x = (w2 - 0x0B) * (w1 - 1);
  return x ^ (x >> 16);
}

}  // namespace zvsvctest
