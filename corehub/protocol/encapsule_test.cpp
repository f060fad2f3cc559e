/*
 * Checks encapsulation in both directions against literal byte offsets. EncapTest fills send
 * entries, runs HelVcoMsgEncapsule and inspects the wire block, while DecryptTest builds received
 * packages and opens them with ZvDecryptRecvPackage. The helpers call the transformer directly, so
 * a mistake in the offsets or lengths of the tested code is not mirrored in the expectation.
 * Entries hold pool blocks that each test hands back through Free.
 */
#include "corehub/protocol/encapsule.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "corehub/protocol/protocol_fixture.h"
#include "corehub/runtime/cryptowrap.h"

namespace {

using prtest::kDeviceValue;
using prtest::kDeviceWord1;
using prtest::kDeviceWord2;
using prtest::kFixedPassphrase;
using prtest::kLoopback;
using prtest::kSession;
using prtest::kSessionValue;
using prtest::Pkg;
using prtest::ProtocolTest;

// One field of an expected package: offset, width (1, 2, 4 or 8) and value.
struct F {
  size_t off;
  size_t width;
  uint64_t value;
};

// Checks the listed fields and that every other byte from `from` to `size`
// is zero.
void ExpectLayout(const uint8_t* p, size_t size, std::initializer_list<F> fields, size_t from = 0) {
  // Marks the bytes the listed fields account for, so the loop below also catches a value written
  // where none is expected. Listed fields are compared even when they lie below from.
  std::vector<bool> covered(size, false);
  for (const F& f : fields) {
    // Starts at zero so that a field narrower than 8 bytes leaves the upper bytes clear; the
    // comparison relies on a little-endian host.
    uint64_t v = 0;
    std::memcpy(&v, p + f.off, f.width);
    EXPECT_EQ(v, f.value) << "offset " << f.off;
    for (size_t i = 0; i < f.width; ++i) covered[f.off + i] = true;
  }
  for (size_t i = from; i < size; ++i) {
    if (!covered[i]) {
      EXPECT_EQ(p[i], 0) << "offset " << i;
    }
  }
}

// A refusal comes back as a 9-character marker, which tests can compare directly and which also
// fails their checks for 36, 48 or 60 bytes.
std::string Decrypt(const uint8_t* p, size_t n, uint32_t passphrase) {
  uint8_t pass[4];
  std::memcpy(pass, &passphrase, 4);
  std::string out;
  if (!zv::crypto::LegacyTransform(p, n, pass, 4, false, out)) return "<refused>";
  return out;
}

std::string Encrypt(const uint8_t* p, size_t n, uint32_t passphrase) {
  uint8_t pass[4];
  std::memcpy(pass, &passphrase, 4);
  std::string out;
  // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
  EXPECT_TRUE(zv::crypto::LegacyTransform(p, n, pass, 4, true, out));
  return out;
}

// Setting the sequence counter anew for each test makes the number 42 at offset 48 independent of
// the order in which tests run.
class EncapTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    zv::SetSeqCounters(1, 1, 41);  // the next package is number 42
  }
  // A send entry with a zeroed plain block of the class.
  THelSendEntry Entry(uint32_t code, uint16_t cls, uint32_t bodySize) {
    // Value initialisation leaves pPackageWire null, which lets a test see that a refused code
    // attached no wire block.
    THelSendEntry e{};
    e.ui32WireCode = code;
    e.ui16SizeClass = cls;
    e.ui32PlainBodySize = bodySize;
    e.pPackagePlain = static_cast<uint8_t*>(g_pPools[PlainPool(cls)]->Alloc());
    return e;
  }
  // Has to run after refusals too, because a failed encryption leaves its wire block attached to
  // the entry.
  void Free(THelSendEntry& e) {
    CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
    CVcoHello::FreeSendWirePackage(e, e.ui16SizeClass);
  }
  // A received package of the form the peer and server acks answer.
  static Pkg Acknowledged(uint32_t code) {
    Pkg p(code, 452);
    // The values differ, so a field copied to the wrong place shows up. Those at 60 and 64 belong
    // nowhere in an acknowledgement and would fail the layout checks if they were carried over.
    p.U32(36, 0xA1A2A3A4).U32(48, 0xBEEF).U32(52, 5).U32(60, 0x60606060).U32(64, 0x64646464);
    return p;
  }
};

// The total is 88 + 20 + 8 = 116. The body follows the sub-header directly, so the acknowledged
// 0xBEEF and 5 appear at 108 and 112.
TEST_F(EncapTest, PeerAcknowledgementHasThePlainTwentyByteSubHeaderAndEightByteBody) {
  AddContact(1, 500, 0);
  Pkg got = Acknowledged(640301);
  THelSendEntry e{};
  e.ui32WireCode = 640201;
  e.ui32PlainBodySize = 8;
  ASSERT_EQ(m_hello->PackC2C_Ack(got.bytes.data(), 1, 500, 0, e), 1);
  ASSERT_EQ(m_hello->HelVcoMsgEncapsule(e), 1);
  EXPECT_EQ(e.ui32WireLen, 116u);
  // The check starts at offset 32 and runs to the end of the 252-byte block, so it also proves
  // that nothing follows byte 116.
  ExpectLayout(e.pPackageWire, 252,
               {{32, 2, 252},
                {36, 4, 0xA1A2A3A4},
                {44, 4, 640201},
                {48, 4, 42},
                {68, 2, 1},
                {72, 8, 500},
                {86, 2, 20},
                {88, 2, 8},
                {92, 4, kLoopback},
                {96, 2, m_myPort},
                {100, 4, kDeviceWord1},
                {104, 4, kDeviceWord2},
                {108, 4, 0xBEEF},
                {112, 4, 5}},
               32);
  Free(e);
}

// Here the total is 88 + 12 + 8 = 108. The device words sit in the head at 60 and 64 instead of in
// the sub-header, which is why the body begins 8 bytes earlier than in the peer form.
TEST_F(EncapTest, ServerAcknowledgementHasTheTwelveByteSubHeaderAndItsBodyAtOneHundred) {
  Pkg got = Acknowledged(600103);
  THelSendEntry e{};
  e.ui32WireCode = 630403;
  ASSERT_EQ(m_hello->PackC2S_Ack(got.bytes.data(), e), 1);
  EXPECT_EQ(e.ui32PeerIP, kLoopback);
  EXPECT_EQ(e.ui16PeerPort, m_serverPort);
  EXPECT_EQ(e.ui32PlainBodySize, 8u);
  ASSERT_EQ(m_hello->HelVcoMsgEncapsule(e), 1);
  EXPECT_EQ(e.ui32WireLen, 108u);
  ExpectLayout(e.pPackageWire, 252,
               {{32, 2, 252},
                {36, 4, 0xA1A2A3A4},
                {44, 4, 630403},
                {48, 4, 42},
                {56, 2, kDeviceValue},
                {60, 4, kDeviceWord1},
                {64, 4, kDeviceWord2},
                {86, 2, 12},
                {88, 2, 8},
                {92, 4, kLoopback},
                {96, 2, m_myPort},
                {100, 4, 0xBEEF},
                {104, 4, 5}},
               32);
  Free(e);
}

TEST_F(EncapTest, ShortChatEncryptsSubHeaderAndBodyWithTheFixedPassphraseSetting) {
  THelSendEntry e = Entry(640301, 1, 48);
  uint8_t* plain = e.pPackagePlain;
  // Head, sub-header and body each get their own run of values, so bytes taken from the wrong part
  // are recognised.
  for (int i = 0; i < 88; ++i) plain[i] = static_cast<uint8_t>(0x80 + i);
  PkgPutU16(plain, 86, 60);  // what the packer leaves there
  for (int i = 0; i < 60; ++i) plain[88 + i] = static_cast<uint8_t>(i + 1);
  for (int i = 0; i < 48; ++i) plain[212 + i] = static_cast<uint8_t>(0xC0 + i);
  ASSERT_EQ(m_hello->HelVcoMsgEncapsule(e), 1);
  const uint8_t* wire = e.pPackageWire;
  // Stops before 86, where the packer's 60 must have been replaced by the ciphertext length.
  for (int i = 0; i < 86; ++i) EXPECT_EQ(wire[i], 0x80 + i) << i;
  uint16_t h = PkgU16(wire, 86);
  ASSERT_GT(h, 60);
  // The upper bound is 60 + 64 = 124, the space kept free before the body at 212.
  ASSERT_LE(h, 124);
  std::string sub = Decrypt(wire + 88, h, kFixedPassphrase);
  ASSERT_EQ(sub.size(), 60u);
  uint16_t l = PkgU16(reinterpret_cast<const uint8_t*>(sub.data()), 0);
  ASSERT_GT(l, 48);
  ASSERT_LE(l, 112);
  // Starts at 2 because encapsulation overwrites the first two bytes with the body's ciphertext
  // length.
  for (int i = 2; i < 60; ++i) EXPECT_EQ(static_cast<uint8_t>(sub[i]), i + 1) << i;
  for (size_t i = 88 + h; i < 212; ++i) EXPECT_EQ(wire[i], 0) << i;
  std::string body = Decrypt(wire + 212, l, kFixedPassphrase);
  ASSERT_EQ(body.size(), 48u);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(static_cast<uint8_t>(body[i]), 0xC0 + i) << i;
  for (size_t i = 212 + l; i < 452; ++i) EXPECT_EQ(wire[i], 0) << i;
  EXPECT_EQ(e.ui32WireLen, 88u + h + l);
  // Only the configured passphrase opens it.
  EXPECT_EQ(Decrypt(wire + 88, h, 0x7A760001), "<refused>");
  EXPECT_EQ(e.tmDue, static_cast<uint32_t>(plat::TimeNow()));
  Free(e);
}

TEST_F(EncapTest, ServerKeepAliveEncryptsThirtySixBytesWithTheSessionPassphraseAndCopiesTheBody) {
  THelSendEntry e = Entry(600401, 1, 64);
  uint8_t* plain = e.pPackagePlain;
  PkgPutU32(plain, 36, static_cast<uint32_t>(kSession));
  for (int i = 2; i < 36; ++i) plain[88 + i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 64; ++i) plain[212 + i] = static_cast<uint8_t>(0x40 + i);
  ASSERT_EQ(m_hello->HelVcoMsgEncapsule(e), 1);
  const uint8_t* wire = e.pPackageWire;
  uint16_t h = PkgU16(wire, 86);
  // With a 36-byte sub-header the limit is 36 + 64 = 100, which puts the body at 88 + 100 = 188.
  ASSERT_LE(h, 100);
  EXPECT_EQ(Decrypt(wire + 88, h, kFixedPassphrase), "<refused>");
  std::string sub = Decrypt(wire + 88, h, kSessionValue);
  ASSERT_EQ(sub.size(), 36u);
  // The body is sent as it is, so the length field keeps the plain 64 with no growth.
  EXPECT_EQ(PkgU16(reinterpret_cast<const uint8_t*>(sub.data()), 0), 64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(wire[188 + i], 0x40 + i) << i;
  for (size_t i = 88 + h; i < 188; ++i) EXPECT_EQ(wire[i], 0) << i;
  EXPECT_EQ(e.ui32WireLen, 88u + h + 64);
  Free(e);
}

// This code's row asks for an encrypted body, but a size of 0 skips that step: the length field
// becomes 0 and the wire length is head plus sub-header ciphertext.
TEST_F(EncapTest, EncryptedKindWithAnEmptyBodySendsTheSubHeaderOnly) {
  THelSendEntry e = Entry(640401, 1, 0);
  ASSERT_EQ(m_hello->HelVcoMsgEncapsule(e), 1);
  uint16_t h = PkgU16(e.pPackageWire, 86);
  EXPECT_EQ(e.ui32WireLen, 88u + h);
  std::string sub = Decrypt(e.pPackageWire + 88, h, kFixedPassphrase);
  ASSERT_EQ(sub.size(), 60u);
  EXPECT_EQ(PkgU16(reinterpret_cast<const uint8_t*>(sub.data()), 0), 0);
  for (size_t i = 88 + h; i < 452; ++i) EXPECT_EQ(e.pPackageWire[i], 0) << i;
  Free(e);
}

TEST_F(EncapTest, PlainAndRelayKindsCopyTheirBytesToTheirTabledPlaces) {
  struct Case {
    uint32_t code;
    uint16_t cls;
    uint16_t sub;     // bytes sent from plain 88
    uint16_t body;    // bytes sent from plain 212, right behind them
    uint16_t wire86;  // what the wire carries at 86
    uint32_t wireLen;
  } cases[] = {
      {640101, 0, 20, 0, 20, 108},  {640103, 0, 60, 12, 60, 160}, {640105, 0, 60, 0, 60, 148},
      {640109, 0, 60, 12, 60, 160}, {640201, 0, 20, 8, 20, 116},  {630403, 0, 12, 8, 12, 108},
      {630701, 0, 0, 162, 108, 250}, {640502, 1, 0, 362, 108, 450}, {630703, 2, 0, 712, 108, 800},
      {640508, 3, 0, 1340, 108, 1428},
  };
  for (const Case& c : cases) {
    THelSendEntry e = Entry(c.code, c.cls, c.body);
    uint8_t* plain = e.pPackagePlain;
    size_t plainSize = PlainSize(c.cls);
    // The pattern repeats only every 256 bytes, so plain 88 (value 105) and plain 212 (value 205)
    // cannot be confused when a copy starts at the wrong offset.
    for (size_t i = 0; i < plainSize; ++i) plain[i] = static_cast<uint8_t>(i * 7 + 1);
    PkgPutU16(plain, 86, 108);  // the relay wrappers' own value; others overwrite it
    ASSERT_EQ(m_hello->HelVcoMsgEncapsule(e), 1) << c.code;
    const uint8_t* wire = e.pPackageWire;
    EXPECT_EQ(e.ui32WireLen, c.wireLen) << c.code;
    EXPECT_EQ(PkgU16(wire, 86), c.wire86) << c.code;
    EXPECT_EQ(std::memcmp(wire, plain, 86), 0) << c.code;
    // For relay rows sub is 0, so this compares nothing and the next check expects the carried
    // bytes at 88.
    EXPECT_EQ(std::memcmp(wire + 88, plain + 88, c.sub), 0) << c.code;
    EXPECT_EQ(std::memcmp(wire + 88 + c.sub, plain + 212, c.body), 0) << c.code;
    for (size_t i = c.wireLen; i < c_aui32WireSize[c.cls]; ++i) EXPECT_EQ(wire[i], 0) << c.code << " at " << i;
    Free(e);
  }
}

TEST_F(EncapTest, CodesWithoutFormAndBodiesThatCannotFitAreRefused) {
  for (uint32_t code : {640202u, 640204u, 640205u, 640102u, 640104u, 630301u + 1}) {
    const TZvEncapRow* row = ZvEncapRow(code);
    EXPECT_EQ(row, nullptr) << code;
  }
  THelSendEntry uri = Entry(640202, 1, 28);
  EXPECT_EQ(m_hello->HelVcoMsgEncapsule(uri), 0);
  EXPECT_EQ(uri.pPackageWire, nullptr);
  // The row is looked up before a block is allocated, so an unknown code must not take one from
  // the pool.
  EXPECT_EQ(Used(15), 0u);
  Free(uri);
  // A body whose ciphertext would run past the end of its class.
  THelSendEntry big = Entry(640301, 1, 300);
  EXPECT_EQ(m_hello->HelVcoMsgEncapsule(big), 0);
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"CVcoHello::HelVcoMsgEncrypt() error: body beyond the package"});
  Free(big);
  EXPECT_EQ(Used(15), 0u);
  EXPECT_EQ(Used(19), 0u);
}

// HelVcoMsgEncapsule refuses an entry whose class differs from its row, so a mismatch between the
// two tables would make that kind impossible to send.
TEST_F(EncapTest, EncoderRowsAndEncapsulationAgreeOnTheSizeClass) {
  size_t n;
  const TZvEncoderRow* rows = ZvEncoderRows(n);
  int withForm = 0;
  for (size_t i = 0; i < n; ++i) {
    if (const TZvEncapRow* r = ZvEncapRow(rows[i].ui32WireCode)) {
      EXPECT_EQ(r->ui16SizeClass, rows[i].ui16SizeClass) << rows[i].ui32ServiceNo;
      ++withForm;
    }
  }
  // Without a form: 640102, 640104 and the four URI tasks.
  EXPECT_EQ(withForm, 64 - 6);
}

class DecryptTest : public EncapTest {
 protected:
  // A received peer chat as the far end encrypts it: S 60, B 48, built here
  // with the library's own transformer.
  Pkg Chat(const std::string& sub, const std::string& body, uint16_t wire86 = 0) {
    Pkg p(640301, 452);
    for (int i = 0; i < 48; ++i) p.bytes[i] = static_cast<uint8_t>(i + 3);
    // The pattern above runs through offset 47 and overwrites the code at 44, so it is written
    // again.
    PkgPutU32(p.bytes.data(), 44, 640301);
    p.U16(86, wire86 ? wire86 : static_cast<uint16_t>(sub.size()));
    std::memcpy(p.bytes.data() + 88, sub.data(), sub.size());
    std::memcpy(p.bytes.data() + 212, body.data(), body.size());
    return p;
  }
  // bodyLen must be the length of the body's ciphertext, since that is what the receiver reads
  // from the first two bytes.
  static std::string SubHeader(size_t n, uint16_t bodyLen) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(0x20 + i);
    PkgPutU16(reinterpret_cast<uint8_t*>(s.data()), 0, bodyLen);
    return s;
  }
  bool Open(Pkg& p, std::vector<uint8_t>& plain, uint32_t wireLen = 452, uint32_t pass = kFixedPassphrase) {
    THelRecvEntry e{};
    e.ui32WireCode = 640301;
    e.pPackage = p.bytes.data();
    e.ui16SizeClass = 1;
    e.ui32WireLen = wireLen;
    // The buffer is larger than the 212 + 48 = 260 bytes needed and is filled with 0xEE, so any
    // byte that was not cleared can be seen.
    plain.assign(664, 0xEE);
    TZvCipherLayout layout{false, 60, TZvCipherLayout::EncryptedBody, 48};
    return ZvDecryptRecvPackage(e, pass, layout, plain.data(), plain.size());
  }
};

TEST_F(DecryptTest, GivesThePlainLayoutAndRefusesWrongLengthsAndBounds) {
  std::string bodyPlain(48, '\0');
  for (int i = 0; i < 48; ++i) bodyPlain[i] = static_cast<char>(0x60 + i);
  std::string body = Encrypt(reinterpret_cast<const uint8_t*>(bodyPlain.data()), 48, kFixedPassphrase);
  // Builds a sub-header of n bytes with a correct body length, so that its size is the only thing
  // wrong when n is not 60.
  auto sub = [&](size_t n) {
    std::string s = SubHeader(n, static_cast<uint16_t>(body.size()));
    return Encrypt(reinterpret_cast<const uint8_t*>(s.data()), n, kFixedPassphrase);
  };
  std::vector<uint8_t> plain;
  Pkg good = Chat(sub(60), body);
  ASSERT_TRUE(Open(good, plain));
  // All 88 head bytes are copied unchanged, so plain 86 still holds the ciphertext length after
  // opening.
  EXPECT_EQ(std::memcmp(plain.data(), good.bytes.data(), 88), 0);
  std::string s60 = SubHeader(60, static_cast<uint16_t>(body.size()));
  EXPECT_EQ(std::memcmp(plain.data() + 88, s60.data(), 60), 0);
  for (size_t i = 148; i < 212; ++i) EXPECT_EQ(plain[i], 0) << i;
  EXPECT_EQ(std::memcmp(plain.data() + 212, bodyPlain.data(), 48), 0);
  for (size_t i = 260; i < plain.size(); ++i) EXPECT_EQ(plain[i], 0) << i;

  // Every case spoils one thing in a package that otherwise opens. The forged 125 is one above 60
  // + 64, and the cut datagram leaves 40 bytes from 212 on, fewer than the body's ciphertext
  // needs.
  struct Case {
    const char* what;
    Pkg pkg;
    uint32_t wireLen;
    uint32_t pass;
  } refused[] = {
      {"sub-header of 59 bytes", Chat(sub(59), body), 452, kFixedPassphrase},
      {"sub-header of 61 bytes", Chat(sub(61), body), 452, kFixedPassphrase},
      {"sub-header length above 124", Chat(sub(60), body, 125), 452, kFixedPassphrase},
      {"another passphrase", Chat(sub(60), body), 452, 0x7A760001},
      {"datagram cut inside the body", Chat(sub(60), body), 212 + 40, kFixedPassphrase},
  };
  for (Case& c : refused) EXPECT_FALSE(Open(c.pkg, plain, c.wireLen, c.pass)) << c.what;

  // A body that decrypts to 47 bytes.
  std::string shortBody = Encrypt(reinterpret_cast<const uint8_t*>(bodyPlain.data()), 47, kFixedPassphrase);
  // The sub-header states the short body's true ciphertext length, so all bounds hold and the
  // refusal comes from the last check, 47 bytes against the 48 of the layout.
  std::string s = SubHeader(60, static_cast<uint16_t>(shortBody.size()));
  Pkg p47 = Chat(Encrypt(reinterpret_cast<const uint8_t*>(s.data()), 60, kFixedPassphrase), shortBody);
  EXPECT_FALSE(Open(p47, plain));
}

}  // namespace
