// The requests of the account and IM server families: the plain package
// each packer fills, byte for byte, against images written from the
// package tables; what goes on the wire; the fresh session numbers; the
// keep-alive's counters, time and date texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/wirecodes.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/serverpkgs.h"
#include "corehub/protocol/serverpkgs_fixture.h"
#include "corehub/protocol/signinstate.h"

namespace {

using prtest::kDeviceValue;
using prtest::kDeviceWord1;
using prtest::kDeviceWord2;
using prtest::kFixedPassphrase;
using prtest::kLoopback;
using prtest::kMySrvCls;
using prtest::kMyZVID;
using prtest::kSession;
using prtest::kSessionValue;
using srvtest::ExpectImage;
using srvtest::Image;

// Checks request packing by building each expected plain package by hand and comparing it with
// what the real packer writes. A table row gives the head values and a fill function; Expected
// turns the row into an image, while Pack runs the packer the encoder table names for the same
// service number. The table-driven test then encapsulates the package and decrypts it again, and a
// last test sends one through the queue and socket. Device session, pending sign-in number,
// sequence counter and random source are shared state, so they are set before packing wherever the
// image depends on them, and whoever packs frees the package.
enum class Session { Device, Fresh, Zero };
// Where the class and id in the head come from: None leaves them zero, Data reads them from the
// request at offsets 0 and 8, Own takes the signed-in account whatever the request holds.
enum class Account { None, Data, Own };

// One request: the head values of its row and its body, written from the
// tables; fill adds the body (and head 80) from the request's data d.
struct PackCase {
  uint32_t serviceNo;
  uint32_t code;
  uint16_t size;
  Session session;
  // Governs the head words at 60 and 64. A 36-byte sub-header repeats them unless subWordsZero is
  // set, as for 600201, whose head carries them while its sub-header holds zeros.
  bool deviceWords;
  Account account;
  // Sub-header length in plain bytes, which also selects its form: 36 carries the two device
  // words, 44 the account and a copy of head 80.
  uint16_t sub;
  // Plain body length in bytes, counted from offset 212. It can exceed what fill writes, because
  // trailing padding counts too.
  uint16_t body;
  bool subWordsZero;
  void (*fill)(Image& w, const uint8_t* d);
};

// Adds nothing to the image. 600502 uses it as well, although its body is 36 bytes long: none of
// the request's data is expected there beyond the account.
void NoBody(Image&, const uint8_t*) {}

const PackCase kCases[] = {
    {110605, 600101, 452, Session::Fresh, false, Account::Data, 44, 108, false,
     [](Image& w, const uint8_t* d) {
       // The request's first 16 bytes hold the account, which goes into the head, so the body
       // starts with d + 16. The ones at 240, 260 and 280 are constants, not request data.
       w.Put(212, d + 16, 16).Put(228, d + 32, 8).U8(236, d[40]).Put(238, d + 42, 2);
       w.U16(240, 1).U16(260, 1).U16(280, 1).Put(300, d + 112, 2).Put(302, d + 114, 16);
     }},
    {110615, 600108, 252, Session::Device, true, Account::Own, 44, 0, false, &NoBody},
    {110606, 600201, 452, Session::Fresh, true, Account::Data, 36, 28, true,
     [](Image& w, const uint8_t* d) {
       w.Put(212, d + 16, 16).Put(228, d + 32, 4).Put(232, d + 36, 4).U8(236, d[40]).Put(238, d + 42, 2);
     }},
    {130200, 600301, 252, Session::Fresh, true, Account::None, 36, 0, false, &NoBody},
    {130201, 600303, 800, Session::Device, true, Account::None, 36, 272, false,
     [](Image& w, const uint8_t* d) {
       // The distance between data and body changes along the way: 212 at d + 0, 208 from d + 24,
       // 207 at d + 258 and 206 at d + 260. One block copy could therefore not produce this body.
       w.U8(212, d[0]).Put(213, d + 1, 16).Put(232, d + 24, 4).Put(236, d + 28, 4).U8(240, d[32]);
       w.Put(242, d + 34, 2).Put(244, d + 36, 4).Put(248, d + 40, 16).Put(264, d + 56, 12).Put(276, d + 68, 24);
       w.U8(300, d[92]).Put(302, d + 94, 2).Put(304, d + 96, 50).Put(354, d + 146, 30).U8(384, d[176]);
       w.Put(385, d + 177, 50).Put(435, d + 227, 30).U8(465, d[258]).Put(466, d + 260, 16);
     }},
    {110608, 600501, 252, Session::Device, true, Account::Data, 36, 48, false,
     [](Image& w, const uint8_t* d) { w.Put(212, d, 2).Put(216, d + 8, 8).Put(80, d + 16, 4); }},
    {110609, 600502, 252, Session::Device, true, Account::Data, 44, 36, false, &NoBody},
    {130300, 600601, 1432, Session::Device, true, Account::Data, 44, 972, false,
     [](Image& w, const uint8_t* d) {
       // Every field moves by the same 196 bytes, from d + 16 to 212 up to d + 985 to 1181. The
       // bytes at 214, 215, 1182 and 1183 are padding; the last two complete the 972 bytes, which
       // end at 1184.
       w.U8(212, d[16]).U8(213, d[17]).Put(216, d + 20, 4).Put(220, d + 24, 50).Put(270, d + 74, 30);
       w.Put(300, d + 104, 12).Put(312, d + 116, 50).Put(362, d + 166, 2).U8(364, d[168]).Put(365, d + 169, 8);
       w.Put(373, d + 177, 30).U8(403, d[207]).U8(404, d[208]).U8(405, d[209]).Put(406, d + 210, 255);
       w.Put(661, d + 465, 2).Put(663, d + 467, 16).Put(679, d + 483, 16).U8(695, d[499]).Put(696, d + 500, 255);
       w.Put(951, d + 755, 50).Put(1001, d + 805, 24).Put(1025, d + 829, 16).Put(1041, d + 845, 16);
       w.Put(1057, d + 861, 50).Put(1107, d + 911, 6).Put(1113, d + 917, 24).Put(1137, d + 941, 12);
       w.Put(1149, d + 953, 32).U8(1181, d[985]);
     }},
    {130301, 600603, 452, Session::Device, true, Account::Data, 44, 141, false,
     [](Image& w, const uint8_t* d) {
       // No padding here: the last field ends at 323 + 30 = 353, exactly 212 + 141.
       w.Put(212, d + 16, 16).U8(228, d[32]).Put(229, d + 33, 20).Put(249, d + 53, 24).Put(273, d + 77, 50);
       w.Put(323, d + 127, 30);
     }},
    {130400, 600701, 452, Session::Device, true, Account::Data, 44, 107, false,
     [](Image& w, const uint8_t* d) {
       w.Put(212, d + 16, 16).Put(228, d + 32, 16).U8(244, d[48]).Put(245, d + 49, 20).Put(265, d + 69, 24);
       w.Put(289, d + 93, 30);
     }},
    {130500, 600801, 252, Session::Zero, true, Account::None, 36, 0, false, &NoBody},
    {130501, 600803, 252, Session::Device, true, Account::Data, 44, 20, false,
     [](Image& w, const uint8_t* d) { w.Put(212, d + 16, 4).Put(216, d + 20, 16); }},
    {132001, 600901, 452, Session::Device, true, Account::Own, 44, 84, false,
     [](Image& w, const uint8_t* d) {
       // The account is the device's own, so the data starts directly with body fields. Bytes 277
       // and 295 stay unset, and the data skips four bytes before d + 72.
       w.Put(212, d, 32).U8(244, d[32]).Put(245, d + 33, 16).Put(261, d + 49, 16).Put(278, d + 66, 2);
       w.Put(280, d + 72, 4).Put(284, d + 76, 4).Put(288, d + 80, 7);
     }},
    {110614, 630301, 452, Session::Device, true, Account::None, 36, 40, false,
     [](Image& w, const uint8_t* d) {
       // The head carries no account for this request; the signed-in one goes at the start of the
       // body instead, ahead of the request's data.
       w.U16(212, kMySrvCls).U64(216, kMyZVID).Put(224, d, 4).Put(228, d + 4, 4).Put(232, d + 8, 4);
       w.Put(236, d + 12, 4).Put(240, d + 16, 2).Put(244, d + 24, 8);
     }},
    // 452 bytes, not 252: its encrypted body would not fit a 252-byte package.
    {110616, 630601, 452, Session::Device, true, Account::Own, 44, 36, false,
     [](Image& w, const uint8_t* d) {
       // Three slots of 12 bytes, each with 4 bytes, 2 bytes, a 2-byte gap and 4 bytes. The gap is
       // not copied, so data found in it would be a mismatch.
       for (int i = 0; i < 3; ++i) w.Put(212 + 12 * i, d + 12 * i, 4).Put(216 + 12 * i, d + 12 * i + 4, 2).Put(220 + 12 * i, d + 12 * i + 8, 4);
     }},
};

constexpr int32_t kFreshDraw = 16384;  // r = 5000
// The session number that draw leads to, -95001. Heads store it as an unsigned 32-bit value, hence
// the casts where it is compared.
constexpr int32_t kFresh = 5000 - 100001;

class PackerTest : public srvtest::ServerPkgTest {
 protected:
  void SetUp() override {
    ServerPkgTest::SetUp();
    // Since 7 is odd, two offsets hold the same byte only if they lie a multiple of 256 apart. A
    // field copied from a slightly wrong place therefore shows up in the comparison.
    for (size_t i = 0; i < sizeof(m_data); ++i) m_data[i] = uint8_t(7 * i + 1);
  }
  void TearDown() override {
    // The tests install a random source that lives on their own stack, so the pointer must be
    // cleared before another test can draw from it.
    plat::SetRandomSource(nullptr);
    ServerPkgTest::TearDown();
  }

  // The entry the encoder prepares for the service number, packed.
  bool Pack(uint32_t serviceNo, THelSendEntry& e, const uint8_t* data) {
    const TZvEncoderRow* row = ZvEncoderRow(serviceNo);
    EXPECT_NE(row, nullptr);
    if (!row) return false;
    e = THelSendEntry{};
    e.ui32WireCode = row->ui32WireCode;
    e.ui16SizeClass = row->ui16SizeClass;
    TZvPackFn fn = ZvPacker(serviceNo);
    EXPECT_NE(fn, nullptr) << serviceNo;
    int32_t here = 1;
    // A request whose row has no package type gets a null data pointer even when the caller passes
    // data, so its packer is tested without any.
    return fn && fn(*m_hello, row->ui16PackageType == c_ui16ZvPackageTypeNone ? nullptr : data, e, here) == 1;
  }

  // The head and sub-header of a request, from the head table.
  Image Expected(const PackCase& c, size_t plainSize, uint32_t seq) const {
    uint32_t session = c.session == Session::Device ? uint32_t(kSession)
                       : c.session == Session::Fresh ? uint32_t(kFresh)
                                                      : 0;
    uint32_t w1 = c.deviceWords ? kDeviceWord1 : 0, w2 = c.deviceWords ? kDeviceWord2 : 0;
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
    w.U16(32, c.size).U32(36, session).U32(44, c.code).U32(48, seq).U16(56, kDeviceValue).U32(60, w1).U32(64, w2);
    // The head announces the sub-header's encrypted length, 64 more than its plain length: 36
    // gives 100 and 44 gives 108.
    w.U16(68, cls).U64(72, id).U16(86, c.sub == 36 ? 100 : 108);
    // Must come before the sub-header is written: 600501 sets head 80 in its fill, and the 44-byte
    // form copies those four bytes to 124.
    c.fill(w, m_data);
    w.U16(88, c.body).U32(92, kLoopback).U16(96, m_myPort).U32(100, c.code).U32(104, seq).U16(112, kDeviceValue);
    if (c.sub == 36)
      w.U32(116, c.subWordsZero ? 0 : w1).U32(120, c.subWordsZero ? 0 : w2);
    else
      w.U16(114, cls).U64(116, id).Put(124, w.b.data() + 80, 4);
    return w;
  }

  uint8_t m_data[1350];
};

TEST_F(PackerTest, EveryRequestFillsItsTabledBytesAndItsWireCarriesThemUnderItsPassphrase) {
  // A single draw serves every row with a fresh number, so each of them is expected to get the
  // same kFresh.
  const int draws[] = {kFreshDraw};
  plat::FixedRandom random(draws, 1);
  plat::SetRandomSource(&random);
  IActEnv_InitialOnlineFriendCount(0);
  for (const PackCase& c : kCases) {
    SCOPED_TRACE(c.code);
    // Rows with a fresh number overwrite the device's session, so it is put back for each row. The
    // counter restarts at 4000, which makes every request's sequence number 4001.
    SetDeviceSession(kSession);
    zv::SetSeqCounters(0, 0, 4000);
    THelSendEntry e;
    ASSERT_TRUE(Pack(c.serviceNo, e, m_data));
    EXPECT_EQ(e.ui32WireCode, c.code);
    ASSERT_NE(e.pPackagePlain, nullptr);
    EXPECT_EQ(e.ui32PlainBodySize, c.body);
    EXPECT_EQ(e.ui32PeerIP, kLoopback);
    EXPECT_EQ(e.ui16PeerPort, m_serverPort);
    const uint8_t* p = e.pPackagePlain;
    size_t plainSize = PlainSize(e.ui16SizeClass);
    ExpectImage(p, Expected(c, plainSize, 4001), 32, std::to_string(c.code));
    // The first 32 bytes are left out of the image comparison; the test only requires that they
    // are not all zero.
    EXPECT_NE(std::vector<uint8_t>(p, p + 32), std::vector<uint8_t>(32, 0));
    // A fresh number stays the device's; the others leave it alone. The
    // sign-in over the live session keeps its number aside.
    bool overLive = c.code == 600101;
    EXPECT_EQ(Device().nSessionNo, uint32_t(c.session == Session::Fresh && !overLive ? kFresh : kSession));
    EXPECT_EQ(zv::PendingSignInSession(), overLive ? kFresh : 0);
    // Cleared so that the number set aside by 600101 is not still there when the next row expects
    // zero.
    zv::SetPendingSignInSession(0);

    // On the wire: the sub-header and body decrypt to the same bytes.
    std::vector<uint8_t> plainCopy(p, p + plainSize);
    ASSERT_EQ(m_hello->HelVcoMsgEncapsule(e), 1);
    const TZvEncapRow* row = ZvEncapRow(c.code);
    ASSERT_NE(row, nullptr);
    THelRecvEntry r{};
    r.pPackage = e.pPackageWire;
    r.ui16SizeClass = e.ui16SizeClass;
    r.ui32WireLen = c_aui32WireSize[e.ui16SizeClass];
    TZvCipherLayout layout{false, row->ui16SubHeader,
                           c.body == 0           ? TZvCipherLayout::NoBody
                           : row->bBodyEncrypted ? TZvCipherLayout::EncryptedBody
                                                 : TZvCipherLayout::PlainBody,
                           c.body};
    uint32_t pass = row->passphrase == EZvPassphrase::Fixed ? kFixedPassphrase : kSessionValue;
    std::vector<uint8_t> opened(plainSize, 0);
    ASSERT_TRUE(ZvDecryptRecvPackage(r, pass, layout, opened.data(), opened.size()));
    // Starts at 90, not 88, because the two bytes at 88 hold the plain body length before
    // encapsulation and the encrypted length on the wire.
    EXPECT_EQ(std::memcmp(opened.data() + 90, plainCopy.data() + 90, row->ui16SubHeader - 2), 0);
    EXPECT_EQ(std::memcmp(opened.data() + 212, plainCopy.data() + 212, c.body), 0);
    CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
    CVcoHello::FreeSendWirePackage(e, e.ui16SizeClass);
  }
  // Without a live session the sign-in's number is the device's at once.
  zv::SetServerSignInFlag(0);
  SetDeviceSession(kSession);
  THelSendEntry e;
  ASSERT_TRUE(Pack(zvsrvno::C2S_LoginMasterAct_FromLocVco, e, m_data));
  EXPECT_EQ(Device().nSessionNo, uint32_t(kFresh));
  EXPECT_EQ(zv::PendingSignInSession(), 0);
  CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
  // Block types the packages are taken from; a sum of zero means that every plain and wire package
  // made above was given back.
  EXPECT_EQ(Used(18) + Used(19) + Used(20) + Used(21) + Used(14) + Used(15) + Used(16) + Used(17), 0u);
}

TEST_F(PackerTest, FreshSessionNumbersAreDrawnAgainWhileZeroAndStayInTheirRange) {
  // 0..3 give r = 0 and are drawn again; 32767 gives the top of the range.
  const int draws[] = {0, 3, 32767, 4, 1};
  plat::FixedRandom random(draws, 5);
  plat::SetRandomSource(&random);
  // Uses up three draws: 0 and 3 are rejected, and 32767 gives r = 9999, so 9999 - 100001 =
  // -90002.
  EXPECT_EQ(zv::FreshSessionNo(), -90002);
  EXPECT_EQ(zv::FreshSessionNo(), -100000);  // 4 gives r = 1
  plat::SetRandomSource(nullptr);
  // The same bounds with the real random source, where the draws are not chosen.
  for (int i = 0; i < 2000; ++i) {
    int32_t s = zv::FreshSessionNo();
    ASSERT_GE(s, -100000);
    ASSERT_LE(s, -90002);
  }
  // The sign-up's verification-code request leaves its number behind.
  THelSendEntry e;
  ASSERT_TRUE(Pack(130200, e, nullptr));
  int32_t drawn = static_cast<int32_t>(PkgU32(e.pPackagePlain, 36));
  EXPECT_GE(drawn, -100000);
  EXPECT_LE(drawn, -90002);
  EXPECT_EQ(static_cast<int32_t>(Device().nSessionNo), drawn);
  CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
}

TEST_F(PackerTest, WithoutAPlainBlockNothingIsPackedAndTheDeviceKeepsItsSession) {
  // Takes every block of type 19, the type the 452-byte sign-in needs for its plain package, so
  // that the packer's allocation fails.
  std::vector<void*> taken = Exhaust(19);
  THelSendEntry e;
  EXPECT_FALSE(Pack(110605, e, m_data));
  EXPECT_EQ(e.pPackagePlain, nullptr);
  EXPECT_EQ(Device().nSessionNo, uint32_t(kSession));
  EXPECT_TRUE(NewLogLines().empty());
  GiveBack(19, taken);
}

// The keep-alive carries the account, three empty account slots, the
// online-contact count's start time as 14 digits of local time, its four
// counters cut to 16 bits and today's date, the year 2011 outside 2011-2050.
TEST_F(PackerTest, KeepAliveCarriesCountersStartTimeAndTodaysDate) {
  constexpr int64_t k20120305Noon = 1330948800000LL;  // 2012-03-05 12:00 UTC
  // Plain 365-day years, so leap days shift the date: 39 of them lead to 2051-02-24 in UTC. That
  // is far enough from New Year for the time zone not to change the year.
  constexpr int64_t kYear = 365LL * 86400000;
  const int32_t start = 1330900000;
  IActEnv_InitialOnlineFriendCount(start);
  // Two values do not fit 16 bits: 70000 is expected as 70000 - 65536 = 4464, and -1 as 0xFFFF.
  IActEnv_SetOnlineFriendCount(5, 70000, -1, 3);
  plat::LocalTime st = plat::ToLocalTime(start);
  char digits[32];
  std::snprintf(digits, sizeof(digits), "%04d%02d%02d%02d%02d%02d", st.year, st.month, st.day, st.hour, st.minute,
                st.second);
  // Kept out of kCases because the rest of its body depends on the clock and the counters, which
  // each round adds to the image itself.
  const PackCase keepAlive{110607, 600401, 452, Session::Device, true, Account::Data, 36, 80, false,
                           [](Image& w, const uint8_t* d) { w.Put(212, d, 2).Put(216, d + 8, 8); }};
  struct {
    int64_t nowMs;
    int year;  // as written
  } cases[] = {
      {k20120305Noon, 2012},
      {k20120305Noon + 39 * kYear, 2011},  // 2051
      {k20120305Noon - 2 * kYear, 2011},   // 2010
      {k20120305Noon + 38 * kYear, 2050},
  };
  for (const auto& c : cases) {
    m_clock.Set(c.nowMs);
    plat::LocalTime now = plat::ToLocalTime(static_cast<time_t>(c.nowMs / 1000));
    char date[16];
    // Only the year is replaced; month and day stay those of the clock, so 2051-02-24 is written
    // as 20110224.
    std::snprintf(date, sizeof(date), "%04d%02d%02d", c.year, now.month, now.day);
    zv::SetSeqCounters(0, 0, 70);
    THelSendEntry e;
    ASSERT_TRUE(Pack(110607, e, m_data));
    Image w = Expected(keepAlive, PlainSize(e.ui16SizeClass), 71);
    // The texts are stored without a terminator: 14 digits from 260 run right up to the first
    // counter at 274, and the date follows the fourth counter at 282.
    w.Put(260, digits, 14).U16(274, 5).U16(276, uint16_t(70000)).U16(278, 0xFFFF).U16(280, 3).Put(282, date, 8);
    ExpectImage(e.pPackagePlain, w, 32, date);
    CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
  }
  m_clock.Set(k20120305Noon);
  THelSendEntry e;
  ASSERT_TRUE(Pack(110607, e, m_data));
  // Compared with a literal, so the check does not rest on the same local time conversion as the
  // rounds above.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.pPackagePlain + 282), 8), "20120305");
  CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
}

// Through the encoder: the relay peers request leaves as one 452-byte
// datagram, sealed with the session passphrase.
TEST_F(PackerTest, RelayPeersRequestLeavesAsOneDatagramForTheHelloServer) {
  auto* block = static_cast<uint8_t*>(VekorAllocMem(1));
  ASSERT_NE(block, nullptr);
  // Request data starts 12 bytes into a message block. The block passes to the queue with the
  // node, and the last check expects it to have been freed after sending.
  std::memcpy(block + 12, m_data, 36);
  THelMsgEntry node{110616, 1, block, nullptr, nullptr};
  ASSERT_EQ(m_hello->PutHelloMsgQueue(node), 1);
  VekorUdpSendDispatch();
  m_hello->UdpSendThread();
  std::vector<uint8_t> got = Take(m_server);
  ASSERT_EQ(got.size(), 452u);
  EXPECT_EQ(PkgU32(got.data(), 44), 630601u);
  EXPECT_EQ(PkgU16(got.data(), 32), 452);
  // Offset 86 in the unencrypted head tells how much to decrypt from 88. Here that is 108 bytes,
  // which puts the encrypted body at 88 + 108 = 196.
  std::string sub = srvtest::Cipher(got.data() + 88, PkgU16(got.data(), 86), kSessionValue, false);
  ASSERT_EQ(sub.size(), 44u);
  uint16_t bodyLen = PkgU16(reinterpret_cast<const uint8_t*>(sub.data()), 0);
  std::string body = srvtest::Cipher(got.data() + 196, bodyLen, kSessionValue, false);
  ASSERT_EQ(body.size(), 36u);
  // Bytes 6 and 7 are the gap in the first slot and are not carried over, so the comparison stops
  // before them and resumes at 8, running to the end of the second slot's 2-byte field.
  EXPECT_EQ(std::memcmp(body.data(), m_data, 6), 0);
  EXPECT_EQ(std::memcmp(body.data() + 8, m_data + 8, 10), 0);
  EXPECT_EQ(Used(1), 0u);
}

}  // namespace
