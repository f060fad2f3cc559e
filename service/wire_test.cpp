// Where the sealed parts of a server package land on the wire, and how a
// client datagram is opened: every bound and every failure of the cipher.
#include <gtest/gtest.h>

#include <functional>

#include "service/cipher.h"
#include "service/packers.h"
#include "service/testclient.h"
#include "service/wire.h"

namespace zv::svc {
namespace {

using zvsvctest::Get16;
using zvsvctest::Get32;

constexpr uint32_t kKey = 0x7A760001;

// There is no bounds check here, so callers must first know that v holds from + n bytes.
std::vector<uint8_t> Bytes(const std::vector<uint8_t>& v, size_t from, size_t n) {
  return std::vector<uint8_t>(v.begin() + from, v.begin() + from + n);
}

// Seals a package whose sub-header and body are both encrypted, then takes the datagram apart by
// hand with the cipher alone, so that a mistake shared by sealing and opening would still show.
TEST(ServerWire, EncryptedSubHeaderAt60AndBodyAt160) {
  SignInReply r;
  r.answeredSequence = 42;
  r.success = 1;
  r.sessionWord1 = 0x12345678;
  ServerHead h;
  h.session = 99;
  h.sequence = 3;
  h.head52 = 0xFFFE7961;
  ServerPackage p = PackSignInReply(h, {1, 10001}, r);
  std::vector<uint8_t> wire;
  ASSERT_TRUE(SealServerPackage(p, kKey, wire));
  ASSERT_EQ(wire.size(), 452u);
  // The comparison stops at 58 because sealing writes the ciphertext length into the two bytes
  // that follow.
  EXPECT_EQ(Bytes(wire, 0, 58), Bytes(p.plain.bytes(), 0, 58));
  size_t h58 = Get16(wire, 58);
  // 100 is the slot of 36 + 64 bytes. A longer ciphertext would run into the body at 160.
  ASSERT_LE(h58, 100u);
  std::vector<uint8_t> sub, body;
  ASSERT_TRUE(Decrypt(wire.data() + 60, h58, kKey, sub));
  ASSERT_EQ(sub.size(), 36u);
  size_t len = Get16(sub, 0);
  // 216 is the 152-byte body plus 64. The assertion also keeps the decryption below inside the
  // datagram, as 160 + 216 = 376 of 452 bytes.
  ASSERT_LE(len, 216u);
  // The first two bytes are left out: sealing puts the body's wire length there, which the plain
  // package does not hold. The remaining 34 start at plain offset 88 + 2 = 90.
  EXPECT_EQ(Bytes(sub, 2, 34), Bytes(p.plain.bytes(), 90, 34));
  for (size_t i = 60 + h58; i < 160; ++i) ASSERT_EQ(wire[i], 0) << i;  // the slot before the body stays zero
  ASSERT_TRUE(Decrypt(wire.data() + 160, len, kKey, body));
  EXPECT_EQ(body, Bytes(p.plain.bytes(), 212, 152));
  for (size_t i = 160 + len; i < wire.size(); ++i) ASSERT_EQ(wire[i], 0) << i;
  // Another passphrase does not open it.
  EXPECT_FALSE(Decrypt(wire.data() + 60, h58, kKey + 1, sub));
}

TEST(ServerWire, PlainBodyOfS24At148AndOfTheBareFormsAt212) {
  ServerHead h;
  h.session = 5;
  std::vector<uint8_t> wire;
  ServerPackage k = PackKeepAliveReply(h, 0x0A0B0C0D);
  ASSERT_TRUE(SealServerPackage(k, kKey, wire));
  ASSERT_EQ(wire.size(), 252u);
  std::vector<uint8_t> sub;
  ASSERT_TRUE(Decrypt(wire.data() + 60, Get16(wire, 58), kKey, sub));
  ASSERT_EQ(sub.size(), 24u);
  // An unencrypted body travels at its plain length, so the sub-header says 28 with nothing added,
  // and the first word can be read directly at 60 + 24 + 64 = 148.
  EXPECT_EQ(Get16(sub, 0), 28);
  EXPECT_EQ(Get32(wire, 148), 0x0A0B0C0Du);

  ServerPackage a = PackServerAck(h, 0x01020304, 0x05060708);
  // The passphrase may be 0 because this form encrypts nothing. The zero bytes from 60 to 211 show
  // that no sub-header was sent.
  ASSERT_TRUE(SealServerPackage(a, 0, wire));
  ASSERT_EQ(wire.size(), 252u);
  EXPECT_EQ(Get16(wire, 58), 0);
  for (size_t i = 60; i < 212; ++i) ASSERT_EQ(wire[i], 0) << i;
  EXPECT_EQ(Get32(wire, 212), 0x01020304u);
  EXPECT_EQ(Get32(wire, 216), 0x05060708u);
}

TEST(ServerWire, LargestBodyFitsItsClass) {
  ServerHead h;
  // With 27 entries the plain body is 1196 bytes. Even at the ciphertext limit of 1260 it ends at
  // 160 + 1260 = 1420, inside the 1432 of the largest class.
  std::vector<ContactAddress> full(27);
  std::vector<uint8_t> wire;
  ASSERT_TRUE(SealServerPackage(PackLinkAddresses(h, {1, 1}, 0, full), kKey, wire));
  EXPECT_EQ(wire.size(), 1432u);
  std::vector<uint8_t> sub, body;
  ASSERT_TRUE(Decrypt(wire.data() + 60, Get16(wire, 58), kKey, sub));
  size_t len = Get16(sub, 0);
  EXPECT_LE(len, 1260u);
  ASSERT_TRUE(Decrypt(wire.data() + 160, len, kKey, body));
  EXPECT_EQ(body.size(), 1196u);
}

// A keep-alive request (S36, 80-byte plain body) built by hand.
std::vector<uint8_t> KeepAliveWire(uint32_t key) {
  zvsvctest::ClientState c;
  c.session = 1234;
  zvsvctest::ClientRequest r(600401, 452, 36, 80, false);
  zvsvctest::FillHead(r, c, 17, 1, 10001);
  zvsvctest::Put16(r.plain, 212, 1);
  // Offset 291 is 212 + 79. Finding this byte again after opening shows that the whole body was
  // copied.
  r.plain[291] = 0x77;  // last body byte
  return zvsvctest::Seal(r, key);
}

// The values are the sub-header size, the body size, whether the sub-header is encrypted and
// whether the body is. These two forms take the two body branches of OpenClientPackage.
const ClientForm kKeepAlive{36, 80, true, false};
const ClientForm kSignIn{44, 108, true, true};

TEST(ClientWire, OpensEncryptedSubHeaderAndPlainBody) {
  std::vector<uint8_t> wire = KeepAliveWire(kKey);
  ByteImage plain(0);
  std::string why;
  ASSERT_TRUE(OpenClientPackage(ByteView(wire), kKeepAlive, kKey, plain, why)) << why;
  ByteView p(plain.bytes());
  EXPECT_EQ(p.U32(44), 600401u);
  EXPECT_EQ(p.U16(88), 80);
  EXPECT_EQ(p.U32(100), 600401u);
  EXPECT_EQ(p.U32(104), 17u);
  EXPECT_EQ(p.U16(212), 1);
  EXPECT_EQ(p.U8(291), 0x77);
}

TEST(ClientWire, RefusesWhatDoesNotFitOrDecrypt) {
  const std::vector<uint8_t> good = KeepAliveWire(kKey);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    uint32_t key;
  };
  // The size cases miss their limit by a single byte: 87 of 88 for the head, 101 over 36 + 64 =
  // 100 for the sub-header, and 79 of the 80 body bytes that start at 188. Byte 100 of the
  // datagram lies within the sub-header ciphertext.
  const Case cases[] = {
      {"shorter than a head", [](std::vector<uint8_t>& w) { w.resize(87); }, kKey},
      {"sub-header length over S + 64", [](std::vector<uint8_t>& w) { zvsvctest::Put16(w, 86, 101); }, kKey},
      {"sub-header beyond the datagram", [](std::vector<uint8_t>& w) { w.resize(88 + Get16(w, 86) - 1); }, kKey},
      {"wrong passphrase", [](std::vector<uint8_t>&) {}, kKey ^ 1},
      {"damaged sub-header", [](std::vector<uint8_t>& w) { w[100] ^= 1; }, kKey},
      {"body beyond the datagram", [](std::vector<uint8_t>& w) { w.resize(188 + 79); }, kKey},
  };
  for (const Case& c : cases) {
    // Each case spoils its own copy, so the damage of one does not reach the next.
    std::vector<uint8_t> w = good;
    c.spoil(w);
    ByteImage plain(0);
    std::string why;
    EXPECT_FALSE(OpenClientPackage(ByteView(w), kKeepAlive, c.key, plain, why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
  // A sub-header of the wrong plain size (a 44-byte one where 36 belong).
  zvsvctest::ClientState st;
  zvsvctest::ClientRequest r(600401, 452, 44, 80, false);
  zvsvctest::FillHead(r, st, 1, 1, 1);
  std::vector<uint8_t> w = zvsvctest::Seal(r, kKey);
  ByteImage plain(0);
  std::string why;
  EXPECT_FALSE(OpenClientPackage(ByteView(w), kKeepAlive, kKey, plain, why));
}

TEST(ClientWire, EncryptedBodyBoundsAndLength) {
  zvsvctest::ClientState st;
  auto build = [&](size_t bodySize) {
    zvsvctest::ClientRequest r(600101, 452, 44, bodySize, true);
    zvsvctest::FillHead(r, st, 1, 1, 1);
    return zvsvctest::Seal(r, kKey);
  };
  ByteImage plain(0);
  std::string why;
  // The datagram built in the argument lives until the full expression ends, so it outlasts the
  // call that reads it. The sizes 107 and 109 lie on either side of the 108 the form demands.
  EXPECT_TRUE(OpenClientPackage(ByteView(build(108)), kSignIn, kKey, plain, why)) << why;
  EXPECT_FALSE(OpenClientPackage(ByteView(build(107)), kSignIn, kKey, plain, why));
  EXPECT_FALSE(OpenClientPackage(ByteView(build(109)), kSignIn, kKey, plain, why));
  // A body length over B + 64 is refused before anything is decrypted.
  zvsvctest::ClientRequest r(600101, 452, 44, 108, false);
  zvsvctest::FillHead(r, st, 1, 1, 1);
  // 173 is one over 108 + 64. The datagram is put together by hand because Seal would overwrite
  // this length with the real one.
  zvsvctest::Put16(r.plain, 88, 173);
  std::vector<uint8_t> s2;
  ASSERT_TRUE(Encrypt(r.plain.data() + 88, 44, kKey, s2));
  // With 452 bytes the claimed body would still lie inside the datagram (196 + 173 = 369), so only
  // the limit on the length can refuse it.
  std::vector<uint8_t> w(452, 0);
  std::copy(r.plain.begin(), r.plain.begin() + 88, w.begin());
  zvsvctest::Put16(w, 86, uint16_t(s2.size()));
  std::copy(s2.begin(), s2.end(), w.begin() + 88);
  EXPECT_FALSE(OpenClientPackage(ByteView(w), kSignIn, kKey, plain, why));
  // The text tells this refusal apart from a failed decryption, which would also return false.
  EXPECT_EQ(why, "body length out of bounds");
}

// The form needs 88 + 12 + 8 = 108 bytes, and its body moves from wire offset 100 to plain offset
// 212. A sub-header length of 13 and a datagram of 107 bytes each fail by one.
TEST(ClientWire, PlainAcknowledgement) {
  std::vector<uint8_t> w(252, 0);
  zvsvctest::Put32(w, 44, 630403);
  zvsvctest::Put16(w, 86, 12);
  zvsvctest::Put16(w, 88, 8);
  zvsvctest::Put32(w, 100, 0x31323334);
  zvsvctest::Put32(w, 104, 0x41424344);
  ByteImage plain(0);
  std::string why;
  const ClientForm ack{12, 8, false, false};
  ASSERT_TRUE(OpenClientPackage(ByteView(w), ack, 0, plain, why));
  EXPECT_EQ(ByteView(plain.bytes()).U32(212), 0x31323334u);
  EXPECT_EQ(ByteView(plain.bytes()).U32(216), 0x41424344u);
  zvsvctest::Put16(w, 86, 13);
  EXPECT_FALSE(OpenClientPackage(ByteView(w), ack, 0, plain, why));
  w.resize(107);
  // The length goes back to 12 so that the missing last byte is the only reason left to refuse.
  zvsvctest::Put16(w, 86, 12);
  EXPECT_FALSE(OpenClientPackage(ByteView(w), ack, 0, plain, why));
}

}  // namespace
}  // namespace zv::svc
