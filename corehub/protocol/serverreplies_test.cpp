// The replies, notices and results of the account and IM servers: each one
// fed to its unpacker as the hello server sends it posts its message with
// the tabled data to the tabled VCO and stops the resends of what it
// answers; the sign-in replies set up the session; refusals change
// nothing; a reply that cannot be posted is not consumed.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "corehub/api/link_exports.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/protocol/serverpkgs.h"
#include "corehub/protocol/serverpkgs_fixture.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"

namespace {

using prtest::kDeviceWord1;
using prtest::kDeviceWord2;
using prtest::kLoopback;
using prtest::kMySrvCls;
using prtest::kMyZVID;
using prtest::kSession;
using prtest::kSessionValue;
using srvtest::Got;
using srvtest::Image;
using srvtest::Kind;
using srvtest::Received;
using srvtest::ServerPkg;

// Feeds server replies to the client's unpackers and compares what comes out with images built by
// hand. ReplyCase rows describe each reply; Make turns a row into a package, Unpack runs its wire
// form, and the posted message lands in Received(). The package's plain bytes then serve as source
// for the expected data, so one table drives both input and check. The tests share the fixture's
// device record, resend table, hello queue and memory pools, so loops clear or drain these between
// rounds.
constexpr uint16_t kAboutCls = 0x0203;
// Eight different bytes, so a shifted, shortened or swapped copy of the id shows in the
// comparison.
constexpr uint64_t kAboutId = 0x1122334455667788ull;
// Names the head field that, together with the answered number at plain 212, forms the key of the
// waiting request. With None the reply leaves the resend table alone.
enum class Reply { None, Head36, Head52 };

// One reply: its form, whether it answers a request, the message and the
// VCO it goes to, and the data written from the tables (p: the package in
// its plain layout; port: the port it came from).
struct ReplyCase {
  uint32_t code;
  // Size of the package on the wire, independent of the posted message's type: 600103 arrives in
  // class 1 and is posted as type 7.
  uint16_t sizeClass;
  Kind kind;
  bool bodyEncrypted;
  // Exact plain length counted from offset 212. Example: 600105 has 1196 bytes, so it ends at
  // 1408, which is 220 + 27 * 44.
  uint16_t bodySize;
  Reply reply;
  uint32_t serviceNo;
  uint16_t vcoClass;
  bool ownAccount;  // a dialog of the signed-in account
  // Also the number of the pool the message's block comes from, and so its capacity: type 2 holds
  // 100 data bytes, type 7 holds 1350.
  uint16_t type;
  // The port matters to 600202 and 600305, whose data include the address the reply came from.
  std::function<void(Image& w, const uint8_t* p, uint16_t port)> data;
};

// The account is read from in front of the body, which starts at 212. The id goes to data 8
// instead of 2, so bytes 2 to 7 stay zero.
void SubAccount(Image& w, const uint8_t* p) { w.Put(0, p + 104, 2).Put(8, p + 108, 8); }
// Plain 212 holds the contact's class here, not an answered number, which is why the rows using
// this function have Reply::None.
void ContactSlots(Image& w, const uint8_t* p, uint16_t) {
  w.Put(0, p + 212, 2).Put(8, p + 216, 8);
  for (int i = 0; i < 3; ++i)
    w.Put(16 + 12 * i, p + 224 + 12 * i, 4).Put(20 + 12 * i, p + 228 + 12 * i, 2).Put(24 + 12 * i, p + 232 + 12 * i, 4);
}
// The same three 12-byte entries as a contact's, but they start at 216, because 212 holds the
// answered number, and the data carry no account.
void OwnSlots(Image& w, const uint8_t* p, uint16_t) {
  for (int i = 0; i < 3; ++i)
    w.Put(12 * i, p + 216 + 12 * i, 4).Put(4 + 12 * i, p + 220 + 12 * i, 2).Put(8 + 12 * i, p + 224 + 12 * i, 4);
}
void RelayValue(Image& w, const uint8_t* p, uint16_t) { w.Put(0, p + 212, 2).Put(8, p + 216, 8).Put(16, p + 224, 4); }
// The class sits at 216 and the id at 220. The single byte at 235 is the system flag, which
// decides whether an unknown sender becomes a contact.
void LongMsgHead(Image& w, const uint8_t* p) {
  w.Put(0, p + 216, 2).Put(8, p + 220, 8).Put(16, p + 228, 7).U8(23, p[235]);
}

const ReplyCase kCases[] = {
    {600102, 1, Kind::S36, true, 152, Reply::Head52, 100000, 2, false, 3,
     [](Image& w, const uint8_t* p, uint16_t) {
       SubAccount(w, p);
       w.Put(16, p + 216, 80).U8(96, p[296]).Put(98, p + 298, 2).Put(100, p + 300, 6).Put(106, p + 306, 2);
       // The copy skips 324 to 331 and 348 to 355: those four words go to the device record and
       // are not part of the posted data.
       w.U8(108, p[308]).Put(112, p + 312, 4).Put(116, p + 332, 16).Put(132, p + 356, 4).Put(136, p + 360, 2);
       // The session number comes from the head, not from the body.
       w.Put(140, p + 36, 4);
     }},
    {600103, 1, Kind::S36, false, 244, Reply::None, 100209, 3, false, 7,
     [](Image& w, const uint8_t* p, uint16_t) { LongMsgHead(w, p), w.Put(24, p + 236, 220); }},
    {600105, 3, Kind::S36, true, 1196, Reply::Head36, 100002, 2, false, 7,
     [](Image& w, const uint8_t* p, uint16_t) {
       SubAccount(w, p);
       w.Put(16, p + 216, 2);
       for (int i = 0; i < 27; ++i) {
         const uint8_t* s = p + 220 + 44 * i;
         // An entry grows from 44 to 48 bytes because its second field moves from 4 to 8. The last
         // of the 27 ends at 24 + 27 * 48 = 1320, within the 1350 bytes of type 7.
         size_t t = 24 + 48 * i;
         w.Put(t, s, 2).Put(t + 8, s + 4, 4).Put(t + 12, s + 8, 4).Put(t + 16, s + 12, 4).Put(t + 20, s + 16, 4);
         w.Put(t + 24, s + 20, 4).Put(t + 28, s + 24, 4).Put(t + 32, s + 28, 4).Put(t + 36, s + 32, 2);
         w.Put(t + 40, s + 36, 4).Put(t + 44, s + 40, 2);
       }
     }},
    {600106, 0, Kind::S36, false, 64, Reply::None, 100209, 3, false, 7,
     [](Image& w, const uint8_t* p, uint16_t) {
       LongMsgHead(w, p);
       // A five-byte record head precedes the text: 0x20, 0, then the length 40 with two zero
       // bytes behind it. The text therefore starts at 29 and ends at 69.
       w.U8(24, 0x20).U8(25, 0).U8(26, 40).Put(29, p + 236, 40);
     }},
    {600107, 3, Kind::S36, false, 1048, Reply::None, 100209, 3, false, 7,
     [](Image& w, const uint8_t* p, uint16_t) { LongMsgHead(w, p), w.Put(24, p + 236, 1024); }},
    {600109, 0, Kind::S36, false, 48, Reply::None, 100004, 2, false, 2, &ContactSlots},
    {600110, 0, Kind::S36, false, 40, Reply::Head36, 100003, 2, false, 1, &OwnSlots},
    {600111, 0, Kind::S36, false, 16, Reply::None, 100005, 2, false, 1, &RelayValue},
    {600112, 3, Kind::S36, true, 1208, Reply::Head36, 100006, 2, false, 7,
     [](Image& w, const uint8_t* p, uint16_t) {
       SubAccount(w, p);
       w.Put(16, p + 216, 2);
       for (int i = 0; i < 15; ++i) {
         const uint8_t* s = p + 220 + 80 * i;
         // Package and message entries are both 80 bytes with equal inner offsets. Fields are
         // still written one by one, so the gaps between them, such as 6 and 7 or 70 and 71, are
         // expected to be zero.
         size_t t = 24 + 80 * i;
         for (int j = 0; j < 3; ++j)
           w.Put(t + 12 * j, s + 12 * j, 4).Put(t + 12 * j + 4, s + 12 * j + 4, 2).Put(t + 12 * j + 8, s + 12 * j + 8, 4);
         for (int k = 0; k < 8; ++k) w.Put(t + 36 + 4 * k, s + 36 + 4 * k, 4);
         w.Put(t + 68, s + 68, 2).Put(t + 72, s + 72, 4).Put(t + 76, s + 76, 4);
       }
     }},
    {600202, 1, Kind::S24, true, 92, Reply::Head52, 100001, 2, false, 2,
     [](Image& w, const uint8_t* p, uint16_t port) {
       // Plain 232 to 239 is left out: these are the two device words, which are stored and not
       // posted.
       w.Put(0, p + 216, 16).Put(16, p + 240, 4).Put(20, p + 244, 50).Put(70, p + 294, 2);
       w.U32(72, kLoopback).U16(76, port).Put(80, p + 36, 4);
     }},
    {600302, 3, Kind::S24, false, 1252, Reply::Head52, 100500, 9, false, 7,
     [](Image& w, const uint8_t* p, uint16_t) {
       // The three 400-byte pieces are not adjacent in the package. The words between them, at 616
       // and 1020, are the two session words and must not slip into the data.
       w.Put(0, p + 216, 400).Put(400, p + 620, 400).Put(800, p + 1024, 400).Put(1200, p + 1424, 40);
       // The answered number is handed on as data here, besides ending the resend.
       w.Put(1240, p + 212, 4);
     }},
    {600304, 1, Kind::S24, true, 72, Reply::Head36, 100501, 9, false, 2,
     [](Image& w, const uint8_t* p, uint16_t) { w.Put(0, p + 216, 16).Put(16, p + 232, 50).Put(66, p + 282, 2); }},
    {600305, 1, Kind::S36, true, 140, Reply::Head36, 100007, 2, false, 3,
     [](Image& w, const uint8_t* p, uint16_t port) {
       SubAccount(w, p);
       // As with 600202, the device words at 232 and 236 are skipped, and the session words at 344
       // and 348 are left out too.
       w.Put(16, p + 216, 16).Put(32, p + 240, 4).Put(36, p + 244, 4).Put(40, p + 248, 80).U8(120, p[328]);
       w.Put(124, p + 332, 4).U32(128, kLoopback).U16(132, port).Put(136, p + 36, 4);
     }},
    {600403, 0, Kind::S24, false, 28, Reply::Head52, 100008, 2, false, 1,
     [](Image& w, const uint8_t* p, uint16_t) { w.U16(0, kMySrvCls).U64(8, kMyZVID).Put(16, p + 216, 24); }},
    {600404, 1, Kind::S24, false, 120, Reply::None, 100019, 4, false, 3,
     [](Image& w, const uint8_t* p, uint16_t) { w.Put(0, p + 212, 120); }},
    {600602, 0, Kind::S36, false, 56, Reply::Head36, 100600, 10, true, 2,
     [](Image& w, const uint8_t* p, uint16_t) { w.Put(0, p + 216, 50).Put(50, p + 266, 2); }},
    {600702, 1, Kind::S36, false, 138, Reply::Head36, 100700, 11, true, 3,
     [](Image& w, const uint8_t* p, uint16_t) {
       w.Put(0, p + 216, 80).U8(80, p[296]).Put(81, p + 297, 50).Put(132, p + 348, 2);
     }},
    {600802, 3, Kind::S24, false, 1204, Reply::Head36, 100800, 12, true, 7,
     [](Image& w, const uint8_t* p, uint16_t) { w.Put(0, p + 216, 1200); }},
    {600804, 0, Kind::S24, false, 68, Reply::Head36, 100801, 12, true, 2,
     [](Image& w, const uint8_t* p, uint16_t) {
       w.Put(0, p + 216, 2).Put(8, p + 220, 8).Put(16, p + 228, 50).Put(66, p + 278, 2);
     }},
    {600805, 0, Kind::S24, false, 66, Reply::Head36, 100802, 12, true, 2,
     [](Image& w, const uint8_t* p, uint16_t) { w.Put(0, p + 216, 2).Put(8, p + 220, 8).Put(16, p + 228, 50); }},
    {600902, 1, Kind::S36, false, 112, Reply::Head36, 100020, 4, false, 3,
     [](Image& w, const uint8_t* p, uint16_t) { w.Put(0, p + 216, 2).Put(4, p + 220, 4).Put(8, p + 224, 100); }},
    {630602, 0, Kind::S36, false, 48, Reply::None, 100004, 2, false, 2, &ContactSlots},
    {630603, 0, Kind::S36, false, 40, Reply::Head36, 100003, 2, false, 1, &OwnSlots},
    {630605, 0, Kind::S36, false, 16, Reply::None, 100005, 2, false, 1, &RelayValue},
};

class ReplyTest : public srvtest::ServerPkgTest {
 protected:
  // Fills the body with a pattern, then sets the account and session number. Tests that need
  // particular values overwrite them afterwards, before calling Wire.
  static ServerPkg Make(const ReplyCase& c) {
    ServerPkg s(c.code, c.sizeClass, c.kind, c.bodySize, c.bodyEncrypted);
    s.PatternBody().Account(kAboutCls, kAboutId).U32(36, uint32_t(kSession));
    return s;
  }
  static const ReplyCase& Case(uint32_t code) {
    for (const ReplyCase& c : kCases)
      if (c.code == code) return c;
    // Throwing makes a mistyped code fail the test at once, since there is no row to return a
    // reference to.
    throw std::runtime_error("no case");
  }
  // The sign-in reply: success, session and device words, the session
  // number the server assigned, the request's temporary number in head 52.
  static ServerPkg SignInReply(uint32_t answered = 31, uint32_t head52 = uint32_t(-95001)) {
    ServerPkg s = Make(Case(600102));
    // 7000 stands in for a newly assigned session number, so a test can tell it from the kSession
    // that Make writes. Offset 306 is the result code and 308 the success flag.
    s.U32(36, 7000).U32(52, head52).U32(212, answered).U16(306, 0).U8(308, 1);
    s.U32(324, 0x10203040).U32(328, 0x50607080).U32(348, 0xAAAA0001).U32(352, 0xBBBB0002);
    return s;
  }
  // Returns null when the count or the service number is wrong, so callers assert before reading.
  // The pointer goes into Received() and must not be used after that list is cleared.
  const Got* Only(uint32_t serviceNo) {
    EXPECT_EQ(Received().size(), 1u);
    if (Received().size() != 1 || Received()[0].ui32ServiceNo != serviceNo) return nullptr;
    return &Received()[0];
  }
};

TEST_F(ReplyTest, EachReplyPostsItsTabledDataToItsVcoAndStopsWhatItAnswers) {
  for (const ReplyCase& c : kCases) {
    SCOPED_TRACE(c.code);
    Received().clear();
    // Starts each row from the same session number, whatever an earlier reply stored. The
    // passphrase is an argument of Unpack, so a changed session key does not disturb later rows.
    SetDeviceSession(kSession);
    ServerPkg s = Make(c);
    // Read for None rows too, where 212 holds other data. This catches an unpacker that wrongly
    // takes that field for an answered number.
    uint32_t answered = PkgU32(s.plain.data(), 212);
    // A request under the key the reply would match, answered or not.
    AddResend(uint32_t(kSession), answered);
    // Rows marked Head52 are matched through head 36 here, because Make puts no temporary number
    // at 52.
    Unpack(s.Wire(kSessionValue), kSessionValue);
    ASSERT_EQ(Received().size(), 1u);
    const Got& g = Received()[0];
    EXPECT_EQ(g.ui32ServiceNo, c.serviceNo);
    EXPECT_EQ(g.ui16PackageType, c.type);
    EXPECT_EQ(g.ui16Class, c.vcoClass);
    EXPECT_EQ(g.ui16SrvCls, c.ownAccount ? kMySrvCls : 0);
    EXPECT_EQ(g.ui64ZVID, c.ownAccount ? kMyZVID : 0u);
    // The image spans the whole posted data, so bytes the row does not write are checked as well
    // and must be zero.
    Image want(g.data.size());
    c.data(want, s.plain.data(), m_serverPort);
    srvtest::ExpectImage(g.data.data(), want, 0, "data of " + std::to_string(c.code));
    EXPECT_EQ(Waiting(uint32_t(kSession), answered), c.reply == Reply::None);
    // Sign-in replies queue an acknowledgement; taking it out keeps it from piling up across rows.
    TakeReadyEntries();
    EXPECT_EQ(Used(c.type), 0u);
  }
}

TEST_F(ReplyTest, SignInReplySetsTheSessionFromItsTwoWordsAndAcknowledgesItself) {
  AddResend(uint32_t(-95001), 31, 600101, 1);
  ServerPkg s = SignInReply();
  std::vector<uint8_t> wire = s.Wire(kSessionValue);
  Unpack(wire, kSessionValue);
  const Got* g = Only(100000);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(PkgU32(g->data.data(), 140), 7000u);
  // Matched under head 52, the temporary number the request carried.
  EXPECT_FALSE(Waiting(uint32_t(-95001), 31));
  SysDeviceRecord d = Device();
  EXPECT_EQ(d.aui32DeviceWord[0], 0xAAAA0001u);
  EXPECT_EQ(d.aui32DeviceWord[1], 0xBBBB0002u);
  EXPECT_EQ(d.nSeedWord1, 0x10203040u);
  EXPECT_EQ(d.nSeedWord2, 0x50607080u);
  // Worked out: 0x50607075 * 0x1020303F, cut to 32 bits, is 0x3B719CCB. Folding the upper half
  // into the lower gives 0x3B71A7BA. Spelling the formula out checks the derivation function
  // itself, which the next line could not do alone.
  uint32_t x = (0x50607080u - 0x0B) * (0x10203040u - 1);
  EXPECT_EQ(d.nSessionValue, x ^ (x >> 16));
  EXPECT_EQ(d.nSessionValue, VekorDeriveSessionKey(VekorSessionKeyOffset(), 0x10203040u, 0x50607080u));

  // The acknowledgement waits in the hello queue for the hello server.
  std::vector<THelSendEntry> ready = TakeReadyEntries();
  ASSERT_EQ(ready.size(), 1u);
  const THelSendEntry& ack = ready[0];
  EXPECT_EQ(ack.ui32WireCode, 630403u);
  EXPECT_EQ(ack.ui16SizeClass, 0);
  // Two numbers of four bytes: at 212 the sequence number of the reply being acknowledged, at 216
  // the temporary number from its head 52.
  EXPECT_EQ(ack.ui32PlainBodySize, 8u);
  EXPECT_EQ(ack.ui32DeviceWord1, 0xAAAA0001u);
  EXPECT_EQ(ack.ui32DeviceWord2, 0xBBBB0002u);
  EXPECT_EQ(ack.ui32PeerIP, kLoopback);
  EXPECT_EQ(ack.ui16PeerPort, m_serverPort);
  EXPECT_EQ(ack.bDirect, 1u);
  ASSERT_EQ(m_plainCopies.size(), 1u);
  const uint8_t* a = m_plainCopies[0].data();
  // The acknowledgement already carries the new session number and device words, so these must be
  // stored before it is packed.
  EXPECT_EQ(PkgU32(a, 36), 7000u);
  EXPECT_EQ(PkgU32(a, 60), 0xAAAA0001u);
  EXPECT_EQ(PkgU32(a, 212), PkgU32(wire.data(), 48));
  EXPECT_EQ(PkgU32(a, 216), uint32_t(-95001));
}

TEST_F(ReplyTest, SignInReplyKeepsLocalResultCodeOnlyWithoutSuccessAndMatchesHead52OnlyForTemporaryNumbers) {
  for (uint8_t success : {1, 0}) {
    Received().clear();
    Unpack(SignInReply().U16(306, 98).U8(308, success).Wire(kSessionValue), kSessionValue);
    ASSERT_EQ(Received().size(), 1u);
    // With success set, code 98 must arrive as 0; without success it must arrive as 98.
    EXPECT_EQ(PkgU16(Received()[0].data.data(), 106), success ? 0 : 98);
    TakeReadyEntries();
  }
  // -100000 is the lowest temporary number; one below is a number of the
  // server's, and head 36 answers then.
  AddResend(0xFFFE7960u, 31);
  AddResend(7000, 32);
  Unpack(SignInReply(31, 0xFFFE7960u).Wire(kSessionValue), kSessionValue);
  EXPECT_FALSE(Waiting(0xFFFE7960u, 31));
  // 0xFFFE795F is -100001, just outside the temporary range, so the key becomes head 36, that is
  // 7000, with answered number 32.
  Unpack(SignInReply(32, 0xFFFE795Fu).Wire(kSessionValue), kSessionValue);
  EXPECT_FALSE(Waiting(7000, 32));
  // A reply whose request is gone is still posted.
  Received().clear();
  Unpack(SignInReply(99).Wire(kSessionValue), kSessionValue);
  EXPECT_EQ(Received().size(), 1u);
}

TEST_F(ReplyTest, RefusedSignInRepliesChangeNothing) {
  SysDeviceRecord before = Device();
  ServerPkg s = SignInReply();
  std::vector<uint8_t> longSub = s.Wire(kSessionValue);
  // This length lies outside the ciphertext, so it can be changed in the finished wire package.
  PkgPutU16(longSub.data(), 58, 101);
  struct {
    const char* what;
    std::vector<uint8_t> wire;
    uint32_t pass;
  } cases[] = {
      {"sub-header ciphertext of 101 bytes", longSub, kSessionValue},
      {"body of 151 bytes", s.Wire(kSessionValue, 0, 151), kSessionValue},
      {"body of 153 bytes", s.Wire(kSessionValue, 0, 153), kSessionValue},
      {"sub-header of 35 bytes", s.Wire(kSessionValue, 35), kSessionValue},
      {"another passphrase", s.Wire(kSessionValue), kSessionValue + 1},
  };
  // The matching request waits throughout, so a reply that ended the resend before its checks were
  // done would be noticed.
  AddResend(uint32_t(-95001), 31, 600101, 1);
  for (auto& c : cases) {
    Unpack(c.wire, c.pass);
    EXPECT_TRUE(Received().empty()) << c.what;
    EXPECT_TRUE(Waiting(uint32_t(-95001), 31)) << c.what;
    SysDeviceRecord d = Device();
    EXPECT_EQ(d.nSessionValue, before.nSessionValue) << c.what;
    EXPECT_EQ(d.aui32DeviceWord[0], before.aui32DeviceWord[0]) << c.what;
    EXPECT_EQ(d.nSeedWord1, before.nSeedWord1) << c.what;
    EXPECT_EQ(m_hello->HelloQueueCount(), 0u) << c.what;
  }
  // A well-formed refusal reaches the linker and leaves the live session's
  // words and key as they were.
  Unpack(s.U8(308, 0).Wire(kSessionValue), kSessionValue);
  EXPECT_EQ(Received().size(), 1u);
  SysDeviceRecord d = Device();
  EXPECT_EQ(d.nSessionValue, before.nSessionValue);
  EXPECT_EQ(d.aui32DeviceWord[0], before.aui32DeviceWord[0]);
  EXPECT_EQ(d.nSeedWord1, before.nSeedWord1);
  TakeReadyEntries();
  EXPECT_TRUE(NewLogLines().empty());
}

// Without a block for its message a reply is not consumed: the request
// stays in the resend table, the device record and the hello queue stay as
// they were; once a block is free the repeated reply goes through.
TEST_F(ReplyTest, AReplyWithoutAFreeBlockIsNotLost) {
  AddResend(uint32_t(-95001), 31, 600101, 1);
  SysDeviceRecord before = Device();
  std::vector<uint8_t> wire = SignInReply().Wire(kSessionValue);
  // Pool 3 is that of the 600102 message. The block has to be obtained before the resend is ended,
  // the device record written or the acknowledgement queued; otherwise a failed allocation would
  // leave a half-applied sign-in.
  std::vector<void*> taken = Exhaust(3);
  Unpack(wire, kSessionValue);
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(Waiting(uint32_t(-95001), 31));
  EXPECT_EQ(Device().nSessionValue, before.nSessionValue);
  EXPECT_EQ(Device().aui32DeviceWord[0], before.aui32DeviceWord[0]);
  EXPECT_EQ(m_hello->HelloQueueCount(), 0u);
  GiveBack(3, taken);
  Unpack(wire, kSessionValue);
  EXPECT_NE(Only(100000), nullptr);
  EXPECT_FALSE(Waiting(uint32_t(-95001), 31));

  // The same for a reply of the IM server.
  Received().clear();
  ServerPkg own = Make(Case(630603));
  uint32_t answered = PkgU32(own.plain.data(), 212);
  AddResend(uint32_t(kSession), answered, 630601, 1);
  // 630603 posts a type 1 message, so this time pool 1 is emptied.
  taken = Exhaust(1);
  Unpack(own.Wire(kSessionValue), kSessionValue);
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(Waiting(uint32_t(kSession), answered));
  GiveBack(1, taken);
}

TEST_F(ReplyTest, PeerIdAndSignUpRepliesStoreTheirWordsAndOnlyTheSignInsAcknowledge) {
  struct {
    uint32_t code;
    size_t word1, word2, session1, session2;  // plain offsets; 0: not stored
    bool ack;
  } cases[] = {
      {600202, 232, 236, 296, 300, true},
      {600305, 232, 236, 344, 348, true},
      {600302, 0, 0, 616, 1020, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Restores the known device words each round; without it the 600302 row could not show that
    // they are kept.
    SignIn();
    ServerPkg s = Make(Case(c.code));
    Unpack(s.Wire(kSessionValue), kSessionValue);
    const uint8_t* p = s.plain.data();
    SysDeviceRecord d = Device();
    EXPECT_EQ(d.aui32DeviceWord[0], c.word1 ? PkgU32(p, c.word1) : kDeviceWord1);
    EXPECT_EQ(d.aui32DeviceWord[1], c.word2 ? PkgU32(p, c.word2) : kDeviceWord2);
    EXPECT_EQ(d.nSeedWord1, PkgU32(p, c.session1));
    EXPECT_EQ(d.nSeedWord2, PkgU32(p, c.session2));
    // These replies derive the key with a fixed first argument of 1, while the 600102 reply uses
    // VekorSessionKeyOffset().
    EXPECT_EQ(d.nSessionValue, VekorDeriveSessionKey(1, PkgU32(p, c.session1), PkgU32(p, c.session2)));
    std::vector<THelSendEntry> ready = TakeReadyEntries();
    ASSERT_EQ(ready.size(), c.ack ? 1u : 0u);
    if (c.ack) {
      EXPECT_EQ(ready[0].ui32WireCode, 630403u);
    }
  }
}

TEST_F(ReplyTest, KeepAliveReplyNamesTheAccountOnlyWhileOneIsSignedIn) {
  SetSignedState(1, 0);
  Unpack(Make(Case(600403)).Wire(kSessionValue), kSessionValue);
  const Got* g = Only(100008);
  ASSERT_NE(g, nullptr);
  // The tabled case expects the own class and id in these places; with nobody signed in both are
  // zero, and the message is still posted.
  EXPECT_EQ(PkgU16(g->data.data(), 0), 0);
  EXPECT_EQ(PkgU64(g->data.data(), 8), 0u);
}

// A message of the service from an account outside the contact list makes
// it a contact first (saved, with its presence VCOs, announced to the host),
// unless it is a system message.
TEST_F(ReplyTest, MessageOfTheServiceFromANewSenderAddsItAsAContactFirst) {
  const uint64_t stranger = 777;
  AddContact(1, 500);
  // Builds a 600103 package with sender class 1. The flag at 235 and the id at 220 are the inputs
  // that select the path.
  auto message = [&](uint8_t systemFlag, uint64_t sender) {
    ServerPkg s = Make(Case(600103));
    s.U16(216, 1).U64(220, sender).U8(235, systemFlag);
    return s.Wire(kSessionValue);
  };
  // With the flag set, an unknown sender's message is posted without a contact being made, saved
  // or announced.
  Unpack(message(1, stranger), kSessionValue);
  EXPECT_EQ(ILink_GetLinkActResIndexBySrvClsZVID(1, stranger), -1);
  EXPECT_EQ(srvtest::Saves(), 0);
  EXPECT_TRUE(m_poster.posted.empty());
  EXPECT_NE(Only(100209), nullptr);

  Received().clear();
  // Sender 500 is already a contact: the count stays at 1 and nothing is saved again.
  Unpack(message(0, 500), kSessionValue);
  EXPECT_EQ(ILink_GetLinkActResCount(), 1);
  EXPECT_EQ(srvtest::Saves(), 0);
  EXPECT_NE(Only(100209), nullptr);

  Received().clear();
  Unpack(message(0, stranger), kSessionValue);
  int32_t index = ILink_GetLinkActResIndexBySrvClsZVID(1, stranger);
  // Contact 500 holds index 0, so the new one is appended at 1. The same index is passed to the
  // host as lParam below.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(srvtest::Saves(), 1);
  EXPECT_TRUE(g_pVekorServices[c_ui16SrvLinkPresence]->HasVco(21, 1, stranger));
  ASSERT_EQ(m_poster.posted.size(), 1u);
  EXPECT_EQ(m_poster.posted[0].window, VekorMainWndHandle());
  EXPECT_EQ(m_poster.posted[0].message, 2286u);
  EXPECT_EQ(m_poster.posted[0].wParam, 255u);
  EXPECT_EQ(m_poster.posted[0].lParam, index);
  const Got* g = Only(100209);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(PkgU64(g->data.data(), 8), stranger);

  // When the contact's presence VCOs cannot be made the message is dropped.
  Received().clear();
  // A factory returning null makes creation of the presence VCO fail. It is taken out right after
  // the call, before the checks, so a failing check cannot leave it installed.
  VekorSetVcoFactory(21, [](uint16_t, uint16_t, uint64_t) -> TVekorVcoLogEntry* { return nullptr; });
  Unpack(message(0, 778), kSessionValue);
  VekorSetVcoFactory(21, nullptr);
  EXPECT_TRUE(Received().empty());
  // Still the one announcement from the previous sender; 778 was not announced.
  EXPECT_EQ(m_poster.posted.size(), 1u);
}

TEST_F(ReplyTest, ShortMessageOfTheServiceAlwaysBecomesAFortyByteTextRecord) {
  ServerPkg s = Make(Case(600106));
  // Bytes that do not look like ordinary text, to show that the record head does not depend on the
  // content.
  for (int i = 0; i < 40; ++i) s.U8(236 + i, uint8_t(i == 0 ? 0x7F : 0xFF));
  // The system flag keeps the sender out of the contact list, so just the conversion is exercised.
  Unpack(s.U8(235, 1).Wire(kSessionValue), kSessionValue);
  const Got* g = Only(100209);
  ASSERT_NE(g, nullptr);
  const uint8_t* d = g->data.data();
  EXPECT_EQ(std::vector<uint8_t>(d + 24, d + 29), (std::vector<uint8_t>{0x20, 0x00, 0x28, 0x00, 0x00}));
  EXPECT_EQ(std::memcmp(d + 29, s.plain.data() + 236, 40), 0);
  // The text ends at 29 + 40 = 69; the rest of the block must be zero and not left over from
  // earlier use.
  for (size_t i = 69; i < g->data.size(); ++i) ASSERT_EQ(d[i], 0) << i;
}

}  // namespace
