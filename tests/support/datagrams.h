// Peer datagrams built and read byte by byte from the layout of the
// packages, for tests that play a contact (or a forger) from a plain UDP
// socket against a host stand-in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/udp.h"
#include "tests/support/hosts.h"

namespace zvtest {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr size_t kDatagramSize = 252;

// One field of a package: where it starts and its bytes (numbers
// little-endian, texts zero-filled to their width); `any` for bytes
// without a fixed value.
struct Field {
  const char* name;
  size_t at;
  std::string bytes;
  bool any = false;
};

inline std::string Le(uint64_t v, size_t width) {
  std::string s(width, '\0');
  for (size_t i = 0; i < width; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
inline Field U16(const char* name, size_t at, uint64_t v) { return {name, at, Le(v, 2)}; }
inline Field U32(const char* name, size_t at, uint64_t v) { return {name, at, Le(v, 4)}; }
inline Field U64(const char* name, size_t at, uint64_t v) { return {name, at, Le(v, 8)}; }
inline Field Text(const char* name, size_t at, std::string text, size_t width) {
  text.resize(width, '\0');
  return {name, at, text};
}

// One end of a package: the account and the LAN address it states.
struct End {
  uint16_t cls;
  uint64_t zvid;
  uint32_t lanIp;
  uint16_t lanPort;
  std::string nickname;
};

// A plain peer package with the 60-byte sub-header (keep-alive, LAN and
// relay checks and their replies): the 88-byte head and the sub-header;
// its body, `bodyLength` bytes from 148, is the caller's to add. Every
// byte no field names is zero, to the end of the 252 bytes.
inline std::vector<Field> PlainPeerPackage(uint32_t code, const End& from, const End& to, uint32_t session,
                                           uint32_t seq, uint16_t bodyLength = 0) {
  return {
      {"two package ids", 0, std::string(22, '\0'), true},
      U16("head: sender's service class", 22, from.cls),
      U64("head: sender's account", 24, from.zvid),
      U16("head: package size", 32, kDatagramSize),
      U32("head: session number", 36, session),
      U32("head: wire code", 44, code),
      U32("head: sequence number", 48, seq),
      U16("head: recipient's service class", 68, to.cls),
      U64("head: recipient's account", 72, to.zvid),
      U16("head: sub-header length", 86, 60),
      U16("body length", 88, bodyLength),
      U32("sender's LAN IPv4", 92, from.lanIp),
      U16("sender's LAN port", 96, from.lanPort),
      U32("copy of the wire code", 100, code),
      U32("copy of the sequence number", 104, seq),
      U16("recipient's service class", 114, to.cls),
      U64("recipient's account", 116, to.zvid),
      U16("sender's service class", 124, from.cls),
      U64("sender's account", 128, from.zvid),
      Text("sender's nickname", 136, from.nickname, 12),
  };
}

inline std::vector<uint8_t> Build(const std::vector<Field>& fields) {
  std::vector<uint8_t> p(kDatagramSize, 0);
  for (const Field& f : fields)
    for (size_t i = 0; i < f.bytes.size(); ++i)
      p[f.at + i] = f.any ? static_cast<uint8_t>(0xA5 ^ (f.at + i) * 37) : static_cast<uint8_t>(f.bytes[i]);
  return p;
}

inline std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof(b), "%02x ", p[i]);
    s += b;
  }
  return s;
}

inline uint32_t U32At(const uint8_t* p, size_t at) {
  return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
}

// The first datagram with the wire code that reaches the socket within the
// deadline (others are passed over); empty when none came.
inline std::vector<uint8_t> Await(plat::UdpSocket& s, uint32_t code, plat::Datagram& from) {
  std::vector<uint8_t> buf(1500);
  for (int64_t end = plat::NowMs() + kWaitMs; plat::NowMs() < end;) {
    if (!s.WaitReadable(50)) continue;
    from = s.ReceiveFrom(buf.data(), buf.size());
    if (from.length >= 48 && !from.truncated && U32At(buf.data(), 44) == code) {
      buf.resize(size_t(from.length));
      return buf;
    }
  }
  return {};
}

// The wire codes of the datagrams waiting at the socket.
inline std::vector<uint32_t> Waiting(plat::UdpSocket& s) {
  std::vector<uint32_t> codes;
  uint8_t buf[1500];
  for (;;) {
    plat::Datagram d = s.ReceiveFrom(buf, sizeof(buf));
    if (d.length < 0) return codes;
    codes.push_back(d.length >= 48 ? U32At(buf, 44) : 0);
  }
}

inline void OpenLoopback(plat::UdpSocket& s, uint16_t port = 0) {
  ASSERT_TRUE(s.Open());
  ASSERT_TRUE(s.SetNonBlocking());
  ASSERT_TRUE(s.Bind(port, kLoopback)) << "port " << port;
}

}  // namespace zvtest
