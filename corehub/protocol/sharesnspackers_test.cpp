// The requests of the share and SNS server families: the plain package
// each packer fills, byte for byte, against images written from the
// package tables, and what goes on the wire (sub-header under the session
// passphrase, body plain or encrypted as the encapsulation table has it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/serverpkgs_fixture.h"

namespace {

using prtest::kDeviceValue;
using prtest::kDeviceWord1;
using prtest::kDeviceWord2;
using prtest::kLoopback;
using prtest::kMySrvCls;
using prtest::kMyZVID;
using prtest::kSession;
using prtest::kSessionValue;
using srvtest::ExpectImage;
using srvtest::Image;

enum class Account { None, Data, Own };

// One request: its head values and its body, written from the tables;
// fill adds the body from the request's data d.
struct PackCase {
  uint32_t serviceNo;
  uint32_t code;
  uint16_t size;
  Account account;
  uint16_t sub;
  uint16_t body;
  bool bodyEncrypted;  // on the wire
  void (*fill)(Image& w, const uint8_t* d);
};

// The fragment entries {u16, 16 bytes, byte, zero} of a publish request,
// as far as the payload's data reaches (cap).
void Fragments(Image& w, const uint8_t* d, int n, size_t cap) {
  w.Put(212, d + 16, 32);
  for (int i = 0; i < n; ++i) {
    size_t from = 48 + 20 * i, to = 244 + 20 * i;
    for (size_t k = 0; k < 19 && from + k < cap; ++k) w.U8(to + k, d[from + k]);
  }
}

const PackCase kCases[] = {
    // Share server.
    {110900, 610101, 800, Account::Data, 44, 356, false,
     [](Image& w, const uint8_t* d) {
       w.Put(212, d + 16, 32).Put(244, d + 48, 16).U8(260, d[64]).Put(261, d + 65, 256);
       w.Put(520, d + 324, 4).Put(524, d + 328, 2).U8(526, d[330]).U8(527, d[331]).U8(528, d[332]).U8(529, d[333]);
       w.Put(530, d + 334, 2).Put(532, d + 336, 16).Put(548, d + 352, 16).U8(564, d[368]);
     }},
    // Three fragments come from a payload of 100 data bytes: the third
    // entry's bytes past data 99 stay zero.
    {110901, 610201, 452, Account::Data, 44, 92, false, [](Image& w, const uint8_t* d) { Fragments(w, d, 3, 100); }},
    {110902, 610202, 452, Account::Data, 44, 232, false,
     [](Image& w, const uint8_t* d) { Fragments(w, d, 10, 250); }},
    {110903, 610203, 800, Account::Data, 44, 532, false,
     [](Image& w, const uint8_t* d) { Fragments(w, d, 25, 700); }},
    {110904, 610204, 1432, Account::Data, 44, 1032, false,
     [](Image& w, const uint8_t* d) { Fragments(w, d, 50, 1350); }},
    {110905, 610301, 452, Account::Data, 44, 52, false,
     [](Image& w, const uint8_t* d) { w.Put(212, d + 16, 32).Put(244, d + 48, 2).Put(246, d + 50, 2).Put(248, d + 52, 16); }},
    {111404, 610501, 800, Account::Data, 36, 344, false,
     [](Image& w, const uint8_t* d) {
       w.Put(212, d, 2).Put(216, d + 8, 8).Put(224, d + 16, 32).Put(256, d + 48, 4).Put(260, d + 52, 16);
       w.Put(276, d + 68, 256);
       for (int i = 0; i < 3; ++i) w.Put(532 + 8 * i, d + 324 + 8 * i, 2).Put(536 + 8 * i, d + 328 + 8 * i, 4);
     }},
    {111405, 610601, 252, Account::None, 36, 19, false,
     [](Image& w, const uint8_t* d) { w.Put(212, d, 16).U8(228, d[16]).U8(229, d[17]).U8(230, d[18]); }},
    {111406, 610701, 252, Account::None, 36, 44, false,
     [](Image& w, const uint8_t* d) {
       w.Put(212, d, 32).Put(244, d + 32, 4).Put(248, d + 36, 2).Put(250, d + 38, 2).Put(252, d + 40, 2);
     }},
    // SNS server.
    {130800, 620101, 452, Account::Data, 44, 72, true,
     [](Image& w, const uint8_t* d) { w.Put(212, d + 16, 2).Put(216, d + 24, 8).Put(224, d + 32, 30).Put(254, d + 62, 30); }},
    {130900, 620201, 452, Account::Data, 44, 100, true,
     [](Image& w, const uint8_t* d) {
       w.Put(212, d + 16, 2).Put(216, d + 24, 8).Put(224, d + 32, 4).U8(228, d[36]).Put(229, d + 37, 16);
       w.Put(245, d + 53, 64);
     }},
    {131000, 620301, 452, Account::Data, 44, 20, true,
     [](Image& w, const uint8_t* d) { w.Put(220, d + 16, 2).Put(224, d + 24, 8); }},
    {131100, 620401, 452, Account::Data, 44, 12, true,
     [](Image& w, const uint8_t* d) { w.Put(212, d + 16, 2).Put(216, d + 24, 8); }},
    {131101, 620501, 452, Account::Data, 44, 64, true,
     [](Image& w, const uint8_t* d) { w.Put(212, d + 16, 2).Put(216, d + 24, 8).Put(224, d + 32, 50); }},
    {131200, 620801, 252, Account::Data, 44, 0, false, [](Image&, const uint8_t*) {}},
    {131300, 620901, 252, Account::Data, 44, 24, false,
     [](Image& w, const uint8_t* d) { w.U8(212, d[16]).Put(224, d + 18, 2).Put(228, d + 24, 8); }},
    {131500, 620907, 252, Account::Data, 44, 20, false,
     [](Image& w, const uint8_t* d) { w.Put(220, d + 16, 2).Put(224, d + 24, 8); }},
    {131400, 621001, 252, Account::Own, 44, 12, false,
     [](Image& w, const uint8_t* d) { w.Put(212, d, 2).Put(216, d + 8, 8); }},
    {132002, 621101, 452, Account::Own, 44, 57, false,
     [](Image& w, const uint8_t* d) {
       w.U8(212, d[0]).Put(213, d + 1, 6).Put(219, d + 7, 12).U8(231, d[19]).U8(232, d[20]).U8(233, d[21]);
       w.U8(234, d[22]).Put(235, d + 23, 2).Put(237, d + 25, 16).Put(253, d + 41, 16);
     }},
};

class ShareSnsPackerTest : public srvtest::ServerPkgTest {
 protected:
  void SetUp() override {
    ServerPkgTest::SetUp();
    for (size_t i = 0; i < sizeof(m_data); ++i) m_data[i] = uint8_t(7 * i + 1);
  }

  // The entry the encoder prepares for the service number, packed from a
  // payload block of the row's type holding the test's data. The block's
  // tail beyond the data and the pool's next block are filled with 0xEE,
  // so that a packer reading past its payload's data shows.
  bool Pack(uint32_t serviceNo, THelSendEntry& e) {
    const TZvEncoderRow* row = ZvEncoderRow(serviceNo);
    EXPECT_NE(row, nullptr);
    if (!row) return false;
    uint16_t type = row->ui16PackageType;
    auto* block = static_cast<uint8_t*>(VekorAllocMem(type));
    auto* next = static_cast<uint8_t*>(VekorAllocMem(type));
    EXPECT_NE(block, nullptr);
    uint32_t blockSize = g_pPools[type]->m_ui32BlockSize;
    EXPECT_EQ(next, block + blockSize);
    if (!block || !next) return false;
    std::memset(block, 0xEE, blockSize);
    std::memset(next, 0xEE, blockSize);
    std::memcpy(block + 12, m_data, c_aui32VekorMsgDataCap[type]);
    e = THelSendEntry{};
    e.ui32WireCode = row->ui32WireCode;
    e.ui16SizeClass = row->ui16SizeClass;
    TZvPackFn fn = ZvPacker(serviceNo);
    EXPECT_NE(fn, nullptr) << serviceNo;
    int32_t here = 1;
    bool ok = fn && fn(*m_hello, block + 12, e, here) == 1;
    VekorFreeMem(type, block);
    VekorFreeMem(type, next);
    return ok;
  }

  // Head and sub-header of a request: session number, device value and
  // words, the account it is about; form A repeats the account, form B the
  // device words.
  Image Expected(const PackCase& c, size_t plainSize, uint32_t seq) const {
    uint16_t cls = 0;
    uint64_t id = 0;
    if (c.account == Account::Data) {
      std::memcpy(&cls, m_data, 2);
      std::memcpy(&id, m_data + 8, 8);
    } else if (c.account == Account::Own) {
      cls = kMySrvCls;
      id = kMyZVID;
    }
    Image w(plainSize);
    w.U16(32, c.size).U32(36, uint32_t(kSession)).U32(44, c.code).U32(48, seq).U16(56, kDeviceValue);
    w.U32(60, kDeviceWord1).U32(64, kDeviceWord2).U16(68, cls).U64(72, id).U16(86, c.sub == 36 ? 100 : 108);
    c.fill(w, m_data);
    w.U16(88, c.body).U32(92, kLoopback).U16(96, m_myPort).U32(100, c.code).U32(104, seq).U16(112, kDeviceValue);
    if (c.sub == 36)
      w.U32(116, kDeviceWord1).U32(120, kDeviceWord2);
    else
      w.U16(114, cls).U64(116, id);
    return w;
  }

  uint8_t m_data[1350];
};

TEST_F(ShareSnsPackerTest, EveryRequestFillsItsTabledBytesAndItsWireCarriesThemUnderTheSessionPassphrase) {
  for (const PackCase& c : kCases) {
    SCOPED_TRACE(c.code);
    zv::SetSeqCounters(0, 0, 5000);
    THelSendEntry e;
    ASSERT_TRUE(Pack(c.serviceNo, e));
    EXPECT_EQ(e.ui32WireCode, c.code);
    ASSERT_NE(e.pPackagePlain, nullptr);
    EXPECT_EQ(c_aui32WireSize[e.ui16SizeClass], c.size);
    EXPECT_EQ(e.ui32PlainBodySize, c.body);
    EXPECT_EQ(e.ui32PeerIP, kLoopback);
    EXPECT_EQ(e.ui16PeerPort, m_serverPort);
    const uint8_t* p = e.pPackagePlain;
    size_t plainSize = PlainSize(e.ui16SizeClass);
    ExpectImage(p, Expected(c, plainSize, 5001), 32, std::to_string(c.code));
    EXPECT_NE(std::vector<uint8_t>(p, p + 32), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(Device().nSessionNo, uint32_t(kSession));

    // On the wire: 86 holds the sub-header's ciphertext length; the
    // sub-header opens under the session passphrase, the body lies behind
    // it plain or opens too.
    std::vector<uint8_t> plainCopy(p, p + plainSize);
    ASSERT_EQ(m_hello->HelVcoMsgEncapsule(e), 1);
    const uint8_t* w = e.pPackageWire;
    std::string sub = srvtest::Cipher(w + 88, PkgU16(w, 86), kSessionValue, false);
    ASSERT_EQ(sub.size(), c.sub);
    EXPECT_EQ(std::memcmp(sub.data() + 2, plainCopy.data() + 90, c.sub - 2), 0);
    uint16_t bodyLen = PkgU16(reinterpret_cast<const uint8_t*>(sub.data()), 0);
    size_t at = 88 + c.sub + 64;
    if (c.bodyEncrypted) {
      std::string body = srvtest::Cipher(w + at, bodyLen, kSessionValue, false);
      ASSERT_EQ(body.size(), c.body);
      EXPECT_EQ(std::memcmp(body.data(), plainCopy.data() + 212, c.body), 0);
    } else {
      EXPECT_EQ(bodyLen, c.body);
      EXPECT_EQ(std::memcmp(w + at, plainCopy.data() + 212, c.body), 0);
    }
    CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
    CVcoHello::FreeSendWirePackage(e, e.ui16SizeClass);
  }
  for (int pool = 0; pool < 8; ++pool) EXPECT_EQ(Used(pool), 0u) << pool;
  for (int pool = 14; pool < 22; ++pool) EXPECT_EQ(Used(pool), 0u) << pool;
}

TEST_F(ShareSnsPackerTest, WithoutAPlainBlockNothingIsPacked) {
  for (uint32_t serviceNo : {110901u, 130800u}) {
    const TZvEncoderRow* row = ZvEncoderRow(serviceNo);
    ASSERT_NE(row, nullptr);
    int pool = PlainPool(row->ui16SizeClass);
    std::vector<void*> taken = Exhaust(pool);
    THelSendEntry e;
    EXPECT_FALSE(Pack(serviceNo, e)) << serviceNo;
    EXPECT_EQ(e.pPackagePlain, nullptr);
    GiveBack(pool, taken);
  }
  EXPECT_TRUE(NewLogLines().empty());
}

// Through the encoder and the send step: a version request leaves as one
// 252-byte datagram for the hello server and waits for its answer.
TEST_F(ShareSnsPackerTest, AVersionRequestLeavesForTheHelloServerAndWaitsForItsAnswer) {
  auto* block = static_cast<uint8_t*>(VekorAllocMem(1));
  ASSERT_NE(block, nullptr);
  std::memcpy(block + 12, m_data, 44);
  THelMsgEntry node{111406, 1, block, nullptr, nullptr};
  ASSERT_EQ(m_hello->PutHelloMsgQueue(node), 1);
  VekorUdpSendDispatch();
  m_hello->UdpSendThread();
  std::vector<uint8_t> got = Take(m_server);
  ASSERT_EQ(got.size(), 252u);
  EXPECT_EQ(PkgU32(got.data(), 44), 610701u);
  EXPECT_EQ(PkgU16(got.data(), 68), 0);
  EXPECT_EQ(PkgU64(got.data(), 72), 0u);
  EXPECT_TRUE(Waiting(uint32_t(kSession), PkgU32(got.data(), 48)));
  EXPECT_EQ(Used(1), 0u);
}

}  // namespace
