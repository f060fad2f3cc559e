// The replies of the share and SNS servers: each one fed to its unpacker as
// the hello server sends it stops the resends of what it answers and posts
// the tabled data to the tabled VCO (the share replies post nothing);
// account documents go to the property dialog only for the signed-in
// account; refusals change nothing; a reply that cannot be posted is not
// consumed.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "corehub/protocol/serverpkgs_fixture.h"
#include "corehub/runtime/vekorservice.h"

namespace {

using prtest::kFixedPassphrase;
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

// Head36: the answered sequence number at plain 212; Head48: the package's
// own sequence number.
enum class Reply { None, Head36, Head48 };

// One reply: its form, how it names what it answers, the message and the
// VCO it goes to (service number 0: nothing is posted), where a temporary
// message number goes (-1: none), and the data written from the tables
// (p: the package in its plain layout).
struct ReplyCase {
  uint32_t code;
  uint16_t sizeClass;
  Kind kind;
  bool bodyEncrypted;
  uint16_t bodySize;
  Reply reply;
  uint32_t serviceNo;
  uint16_t vcoClass;
  bool ownAccount;  // a widget of the signed-in account
  uint16_t type;
  int tempAt;
  std::function<void(Image& w, const uint8_t* p)> data;
};

void Text(Image& w, const uint8_t* p) { w.Put(0, p + 216, 50).Put(50, p + 266, 2); }
void TextValues(Image& w, const uint8_t* p) {
  Text(w, p);
  w.Put(52, p + 268, 2).Put(56, p + 272, 4).Put(60, p + 276, 4);
}

#define ZV_SHARE(code, cls, kind, enc, body) {code, cls, kind, enc, body, Reply::Head36, 0, 0, false, 0, -1, nullptr}

const ReplyCase kCases[] = {
    // Share server: only the answered sequence number is read.
    ZV_SHARE(610102, 1, Kind::S36, false, 40),
    ZV_SHARE(610103, 1, Kind::S36, false, 40),
    ZV_SHARE(610205, 1, Kind::S36, false, 40),
    ZV_SHARE(610206, 1, Kind::S36, false, 40),
    ZV_SHARE(610207, 1, Kind::S36, false, 40),
    ZV_SHARE(610208, 2, Kind::S36, false, 40),
    ZV_SHARE(610209, 2, Kind::S36, false, 40),
    ZV_SHARE(610302, 1, Kind::S36, false, 40),
    ZV_SHARE(610502, 1, Kind::S24, false, 36),
    ZV_SHARE(610503, 1, Kind::S24, true, 184),
    ZV_SHARE(610504, 2, Kind::S24, true, 344),
    ZV_SHARE(610505, 2, Kind::S24, true, 488),
    ZV_SHARE(610702, 0, Kind::S24, false, 12),
    ZV_SHARE(610703, 0, Kind::S24, false, 12),
    // SNS server.
    {620102, 0, Kind::S36, false, 68, Reply::Head36, 101000, 13, true, 2, -1,
     [](Image& w, const uint8_t* p) { w.Put(0, p + 216, 2).Put(8, p + 220, 8).Put(16, p + 228, 50).Put(66, p + 278, 2); }},
    {620103, 0, Kind::S36, false, 56, Reply::Head36, 101001, 13, true, 2, -1, &Text},
    {620104, 0, Kind::S36, false, 68, Reply::Head36, 101002, 13, true, 2, -1,
     [](Image& w, const uint8_t* p) {
       w.U8(0, p[216]).Put(1, p + 217, 50).Put(52, p + 268, 2).Put(54, p + 270, 2).Put(56, p + 272, 4);
       w.Put(60, p + 276, 4);
     }},
    {620105, 0, Kind::S36, false, 68, Reply::Head48, 100204, 3, false, 2, 72,
     [](Image& w, const uint8_t* p) {
       w.Put(0, p + 212, 2).Put(8, p + 216, 8).U8(16, p[224]).Put(17, p + 225, 50).Put(68, p + 276, 2);
     }},
    {620202, 0, Kind::S36, false, 56, Reply::Head36, 101100, 14, true, 2, -1, &Text},
    {620302, 0, Kind::S36, false, 68, Reply::Head36, 101200, 15, true, 2, -1, &TextValues},
    {620402, 0, Kind::S36, false, 64, Reply::Head48, 100205, 3, false, 2, 68,
     [](Image& w, const uint8_t* p) {
       w.U8(0, p[212]).Put(2, p + 214, 2).Put(8, p + 216, 8).Put(16, p + 224, 50).Put(66, p + 274, 2);
     }},
    {620403, 0, Kind::S36, false, 68, Reply::Head36, 101300, 4, false, 2, -1,
     [](Image& w, const uint8_t* p) {
       w.U8(0, p[216]).Put(2, p + 218, 2).Put(8, p + 220, 8).Put(16, p + 228, 50).Put(66, p + 278, 2);
     }},
    {620404, 1, Kind::S36, false, 64, Reply::None, 100206, 3, false, 2, 64,
     [](Image& w, const uint8_t* p) {
       w.U8(0, p[212]).Put(1, p + 213, 50).Put(52, p + 264, 2).Put(54, p + 266, 2).Put(56, p + 268, 8);
     }},
    {620502, 0, Kind::S36, false, 68, Reply::None, 100207, 3, false, 2, 64,
     [](Image& w, const uint8_t* p) {
       w.Put(54, p + 212, 2).Put(56, p + 216, 8).U8(0, p[224]).Put(1, p + 225, 50).Put(52, p + 276, 2);
     }},
    {620802, 0, Kind::S36, false, 56, Reply::Head36, 100400, 7, true, 2, -1, &Text},
    // Exactly 24 entries, whatever count 216 gives.
    {620803, 3, Kind::S36, true, 1064, Reply::Head36, 100401, 7, true, 7, -1,
     [](Image& w, const uint8_t* p) {
       w.Put(0, p + 216, 2).Put(2, p + 218, 2);
       for (int i = 0; i < 24; ++i) {
         const uint8_t* s = p + 220 + 44 * i;
         size_t t = 8 + 48 * i;
         w.Put(t, s, 2).Put(t + 8, s + 4, 8).Put(t + 16, s + 12, 12).Put(t + 28, s + 24, 2).U8(t + 30, s[26]);
         w.U8(t + 31, s[27]).Put(t + 32, s + 28, 16);
       }
     }},
    // Another account's document: the account-document dialog.
    {620902, 3, Kind::S36, true, 988, Reply::Head36, 101400, 16, true, 7, -1,
     [](Image& w, const uint8_t* p) {
       w.U8(0, p[228]).Put(4, p + 232, 4).Put(8, p + 236, 50).Put(58, p + 286, 30).Put(88, p + 316, 12);
       w.Put(100, p + 328, 50).Put(150, p + 378, 2).U8(152, p[380]).Put(153, p + 381, 8).Put(161, p + 389, 30);
       w.U8(191, p[419]).U8(192, p[420]).U8(193, p[421]).Put(194, p + 422, 255).Put(449, p + 677, 2);
       w.Put(451, p + 679, 16).Put(467, p + 695, 16).U8(483, p[711]).Put(484, p + 712, 255).Put(739, p + 967, 50);
       w.Put(789, p + 1017, 24).Put(813, p + 1041, 16).Put(829, p + 1057, 16).Put(845, p + 1073, 50);
       w.Put(895, p + 1123, 6).Put(901, p + 1129, 24).Put(925, p + 1153, 12).Put(937, p + 1165, 32);
       w.U8(969, p[1197]);
     }},
    {620903, 3, Kind::S36, true, 912, Reply::Head36, 101401, 16, true, 7, -1,
     [](Image& w, const uint8_t* p) {
       w.Put(0, p + 216, 4).Put(4, p + 220, 4).Put(8, p + 224, 2).Put(16, p + 228, 4).Put(20, p + 232, 4);
       w.Put(24, p + 236, 4).Put(28, p + 240, 12).Put(40, p + 252, 50).Put(90, p + 302, 2).U8(92, p[304]);
       w.Put(93, p + 305, 8).Put(101, p + 313, 30).U8(131, p[343]).U8(132, p[344]).U8(133, p[345]);
       w.Put(134, p + 346, 255).Put(389, p + 601, 2).Put(391, p + 603, 16).Put(407, p + 619, 16).U8(423, p[635]);
       w.Put(424, p + 636, 255).Put(679, p + 891, 50).Put(729, p + 941, 24).Put(753, p + 965, 16);
       w.Put(769, p + 981, 16).Put(785, p + 997, 50).Put(835, p + 1047, 6).Put(841, p + 1053, 24);
       w.Put(865, p + 1077, 12).Put(877, p + 1089, 32).U8(909, p[1121]);
     }},
    {620904, 1, Kind::S36, true, 64, Reply::Head36, 101402, 13, true, 2, -1,
     [](Image& w, const uint8_t* p) {
       w.Put(0, p + 216, 4).Put(4, p + 220, 4).Put(8, p + 224, 2).Put(16, p + 228, 4).Put(20, p + 232, 4);
       w.Put(24, p + 236, 12).Put(36, p + 248, 2).Put(38, p + 250, 24);
     }},
    {620905, 0, Kind::S36, false, 56, Reply::Head36, 101403, 16, true, 2, -1, &Text},
    {620906, 0, Kind::S36, false, 68, Reply::Head36, 101404, 16, true, 2, -1, &TextValues},
    {620908, 1, Kind::S36, false, 280, Reply::Head36, 101405, 16, true, 5, -1,
     [](Image& w, const uint8_t* p) {
       w.Put(0, p + 216, 2).Put(8, p + 220, 8);
       for (int i = 0; i < 33; ++i) w.Put(16 + 8 * i, p + 228 + 8 * i, 2).Put(20 + 8 * i, p + 232 + 8 * i, 4);
     }},
    {620909, 0, Kind::S36, false, 68, Reply::Head36, 101406, 16, true, 2, -1,
     [](Image& w, const uint8_t* p) { w.Put(52, p + 216, 2).Put(56, p + 220, 8).Put(0, p + 228, 50).Put(50, p + 278, 2); }},
    // Stops the resends of the address request and posts nothing.
    {621002, 0, Kind::S36, false, 4, Reply::Head36, 0, 0, false, 0, -1, nullptr},
    {621003, 0, Kind::S36, false, 88, Reply::Head36, 101408, 2, false, 2, -1,
     [](Image& w, const uint8_t* p) {
       for (int i = 0; i < 3; ++i)
         w.Put(12 * i, p + 216 + 12 * i, 4).Put(4 + 12 * i, p + 220 + 12 * i, 2).Put(8 + 12 * i, p + 224 + 12 * i, 4);
       w.Put(36, p + 252, 2);
       for (int i = 0; i < 7; ++i) w.Put(40 + 4 * i, p + 256 + 4 * i, 4);
       w.Put(68, p + 284, 2).Put(72, p + 288, 4).Put(76, p + 292, 2).Put(80, p + 296, 4);
     }},
    // Exactly 19 entries, whatever count 216 gives.
    {621102, 3, Kind::S36, false, 1228, Reply::Head36, 100021, 19, true, 7, -1,
     [](Image& w, const uint8_t* p) {
       w.Put(0, p + 216, 2);
       for (int i = 0; i < 19; ++i) {
         const uint8_t* s = p + 224 + 64 * i;
         size_t t = 8 + 64 * i;
         w.Put(t, s, 8).Put(t + 8, s + 8, 12).Put(t + 20, s + 20, 2).Put(t + 22, s + 22, 16).Put(t + 38, s + 38, 16);
         w.Put(t + 54, s + 54, 2).U8(t + 56, s[56]).U8(t + 57, s[57]);
       }
     }},
    {621103, 0, Kind::S36, false, 6, Reply::Head36, 100022, 19, true, 0, -1,
     [](Image& w, const uint8_t* p) { w.Put(0, p + 216, 2); }},
};
#undef ZV_SHARE

class ShareSnsReplyTest : public srvtest::ServerPkgTest {
 protected:
  void SetUp() override {
    ServerPkgTest::SetUp();
    TVekorService* widgets = g_pVekorServices[c_ui16SrvWidget];
    ASSERT_NE(widgets, nullptr);
    for (uint16_t c : {7, 13, 14, 15, 16, 19})
      ASSERT_GE(widgets->AddVco(c, kMySrvCls, new srvtest::RecordingVco(c, kMySrvCls, kMyZVID), kMyZVID), 0);
  }

  static const ReplyCase& Case(uint32_t code) {
    for (const ReplyCase& c : kCases)
      if (c.code == code) return c;
    throw std::runtime_error("no case");
  }
  static ServerPkg Make(const ReplyCase& c) {
    ServerPkg s(c.code, c.sizeClass, c.kind, c.bodySize, c.bodyEncrypted);
    s.PatternBody().Account(kMySrvCls, kMyZVID).U32(36, uint32_t(kSession));
    return s;
  }
  // The download replies come under the fixed passphrase, the others under
  // the session's.
  static uint32_t PassOf(uint32_t code) {
    return code >= 610502 && code <= 610505 ? kFixedPassphrase : kSessionValue;
  }
  // The sequence number a reply names as answered, by its rule.
  static uint32_t Answered(const ReplyCase& c, const ServerPkg& s) {
    return PkgU32(s.plain.data(), c.reply == Reply::Head48 ? 48 : 212);
  }
};

TEST_F(ShareSnsReplyTest, EachReplyStopsWhatItAnswersAndPostsItsTabledDataToItsVco) {
  uint32_t next = 3000;
  for (const ReplyCase& c : kCases) {
    SCOPED_TRACE(c.code);
    Received().clear();
    ServerPkg s = Make(c);
    // Each answers a number of its own.
    s.U32(212, next).U32(48, next + 1);
    next += 2;
    uint32_t answered = Answered(c, s);
    // A request under the key the reply would match, answered or not.
    AddResend(uint32_t(kSession), answered, 620101, 1);
    Unpack(s.Wire(PassOf(c.code)), PassOf(c.code));
    EXPECT_EQ(Waiting(uint32_t(kSession), answered), c.reply == Reply::None);
    if (c.serviceNo == 0) {
      EXPECT_TRUE(Received().empty());
      continue;
    }
    ASSERT_EQ(Received().size(), 1u);
    const Got& g = Received()[0];
    EXPECT_EQ(g.ui32ServiceNo, c.serviceNo);
    EXPECT_EQ(g.ui16PackageType, c.type);
    EXPECT_EQ(g.ui16Class, c.vcoClass);
    EXPECT_EQ(g.ui16SrvCls, c.ownAccount ? kMySrvCls : 0);
    EXPECT_EQ(g.ui64ZVID, c.ownAccount ? kMyZVID : 0u);
    Image want(g.data.size());
    c.data(want, s.plain.data());
    if (c.tempAt >= 0) {
      uint32_t temp = PkgU32(g.data.data(), size_t(c.tempAt));
      EXPECT_NE(temp, 0u);
      want.U32(size_t(c.tempAt), temp);
    }
    srvtest::ExpectImage(g.data.data(), want, 0, "data of " + std::to_string(c.code));
    EXPECT_EQ(Used(c.type), 0u);
  }
  // Only what the two notices that name no request left waits still.
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 2u);
}

// The property dialog (class 10) gets a document, a rank or a rank refusal
// only when the account it names is the signed-in one, as the account's
// record says when the reply arrives; any other goes to class 16.
TEST_F(ShareSnsReplyTest, DocumentsOfTheSignedInAccountGoToThePropertyDialogOthersToTheDocumentDialog) {
  struct {
    uint16_t srvCls;
    uint64_t zvid;
    uint16_t vcoClass;
  } accounts[] = {{kMySrvCls, kMyZVID, 10}, {kMySrvCls, kMyZVID + 1, 16}, {kMySrvCls + 1, kMyZVID, 16}};
  for (uint32_t code : {620902u, 620908u, 620909u}) {
    for (const auto& a : accounts) {
      SCOPED_TRACE(std::to_string(code) + " to " + std::to_string(a.vcoClass));
      Received().clear();
      ServerPkg s = Make(Case(code));
      s.U16(216, a.srvCls).U64(220, a.zvid);
      Unpack(s.Wire(kSessionValue), kSessionValue);
      ASSERT_EQ(Received().size(), 1u);
      EXPECT_EQ(Received()[0].ui16Class, a.vcoClass);
      EXPECT_EQ(Received()[0].ui32ServiceNo, Case(code).serviceNo);
      EXPECT_EQ(Received()[0].ui64ZVID, kMyZVID);
    }
  }
  // The record is read when the reply arrives: once another account is
  // signed in, its own document goes to its property dialog.
  const uint64_t other = kMyZVID + 1;
  TVekorService* widgets = g_pVekorServices[c_ui16SrvWidget];
  for (uint16_t c : {10, 16})
    ASSERT_GE(widgets->AddVco(c, kMySrvCls, new srvtest::RecordingVco(c, kMySrvCls, other), other), 0);
  zv::SetCoreUserIdentity(kMySrvCls, other);
  for (uint64_t zvid : {other, kMyZVID}) {
    Received().clear();
    ServerPkg s = Make(Case(620902));
    s.U16(216, kMySrvCls).U64(220, zvid);
    Unpack(s.Wire(kSessionValue), kSessionValue);
    ASSERT_EQ(Received().size(), 1u);
    EXPECT_EQ(Received()[0].ui16Class, zvid == other ? 10 : 16);
    EXPECT_EQ(Received()[0].ui64ZVID, other);
  }
}

TEST_F(ShareSnsReplyTest, RefusedRepliesChangeNothing) {
  ServerPkg download = Make(Case(610503));
  ServerPkg document = Make(Case(620902));
  ServerPkg version = Make(Case(610702));
  ServerPkg list = Make(Case(620102));
  std::vector<uint8_t> longSub36 = list.Wire(kSessionValue);
  PkgPutU16(longSub36.data(), 58, 101);
  std::vector<uint8_t> longSub24 = version.Wire(kSessionValue);
  PkgPutU16(longSub24.data(), 58, 89);
  struct {
    const char* what;
    const ServerPkg& reply;
    std::vector<uint8_t> wire;
    uint32_t pass;
    uint16_t fromPort;  // 0: the hello server's
  } cases[] = {
      {"download reply whose body opens to 183 bytes", download, download.Wire(kFixedPassphrase, 0, 183),
       kFixedPassphrase, 0},
      {"download reply whose body opens to 185 bytes", download, download.Wire(kFixedPassphrase, 0, 185),
       kFixedPassphrase, 0},
      {"download reply under another passphrase", download, download.Wire(kSessionValue), kFixedPassphrase, 0},
      {"document whose body opens to 987 bytes", document, document.Wire(kSessionValue, 0, 987), kSessionValue, 0},
      {"document whose sub-header opens to 35 bytes", document, document.Wire(kSessionValue, 35), kSessionValue, 0},
      {"S36 sub-header ciphertext of 101 bytes", list, longSub36, kSessionValue, 0},
      {"S24 sub-header ciphertext of 89 bytes", version, longSub24, kSessionValue, 0},
      {"version reply from another address", version, version.Wire(kSessionValue), kSessionValue, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t answered = PkgU32(c.reply.plain.data(), 212);
    AddResend(uint32_t(kSession), answered, 610501, 2);
    Unpack(c.wire, c.pass, kLoopback, c.fromPort ? uint16_t(m_serverPort + c.fromPort) : 0);
    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(Waiting(uint32_t(kSession), answered));
    // The proper reply still ends it.
    Unpack(c.reply.Wire(PassOf(c.reply.code)), PassOf(c.reply.code));
    EXPECT_FALSE(Waiting(uint32_t(kSession), answered));
    Received().clear();
  }
  // A reply naming a sequence number nothing waits under leaves the rest.
  AddResend(uint32_t(kSession), 4242, 610701, 0);
  Unpack(version.Wire(kSessionValue), kSessionValue);
  EXPECT_TRUE(Waiting(uint32_t(kSession), 4242));
  EXPECT_TRUE(NewLogLines().empty());
}

// Notices the message box keeps: each takes a fresh temporary number; the
// ones with the head-48 key end only a request waiting under their own
// sequence number, never the one their body's first word names.
TEST_F(ShareSnsReplyTest, NoticesForTheMessageBoxTakeFreshNumbersAndMatchTheirOwnSequenceNumber) {
  ServerPkg first = Make(Case(620105));
  ServerPkg second = Make(Case(620105));
  second.U32(48, 901);
  AddResend(uint32_t(kSession), 900, 620401, 1);
  AddResend(uint32_t(kSession), PkgU32(first.plain.data(), 212), 620401, 1);
  Unpack(first.Wire(kSessionValue), kSessionValue);
  Unpack(second.Wire(kSessionValue), kSessionValue);
  EXPECT_FALSE(Waiting(uint32_t(kSession), 900));
  EXPECT_TRUE(Waiting(uint32_t(kSession), PkgU32(first.plain.data(), 212)));
  ASSERT_EQ(Received().size(), 2u);
  std::set<uint32_t> numbers;
  for (const Got& g : Received()) {
    EXPECT_EQ(g.ui32ServiceNo, 100204u);
    EXPECT_EQ(g.ui16Class, 3);
    numbers.insert(PkgU32(g.data.data(), 72));
  }
  EXPECT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers.count(0), 0u);
}

// Without a block for its message a reply is not consumed: the request
// stays in the resend table; once a block is free the repeated reply goes
// through.
TEST_F(ShareSnsReplyTest, AReplyWithoutAFreeBlockIsNotLost) {
  for (uint32_t code : {620102u, 620803u, 620105u}) {
    SCOPED_TRACE(code);
    const ReplyCase& c = Case(code);
    ServerPkg s = Make(c);
    uint32_t answered = Answered(c, s);
    AddResend(uint32_t(kSession), answered, 620101, 1);
    std::vector<void*> taken = Exhaust(c.type);
    Unpack(s.Wire(kSessionValue), kSessionValue);
    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(Waiting(uint32_t(kSession), answered));
    GiveBack(c.type, taken);
    Unpack(s.Wire(kSessionValue), kSessionValue);
    EXPECT_EQ(Received().size(), 1u);
    EXPECT_FALSE(Waiting(uint32_t(kSession), answered));
    Received().clear();
  }
}

// Through the receive dispatch: the download replies open under the fixed
// passphrase, the other share replies and the SNS replies under the
// session's; while no account is signed in the SNS replies and the
// publishing replies are not unpacked.
TEST_F(ShareSnsReplyTest, TheReceiveDispatchOpensEachReplyUnderItsPassphrase) {
  uint32_t seq = 7000;
  auto ring = [&](const ReplyCase& c) {
    ServerPkg s = Make(c);
    s.U32(48, seq++);  // not a repeat of the one before
    prtest::Pkg pkg(c.code, c_aui32WireSize[c.sizeClass]);
    pkg.bytes = s.Wire(PassOf(c.code));
    RingFromServer(pkg);
    VekorUdpReceiveDispatch();
    VekorMsgDispatch();
    TakeReadyEntries();
    return Answered(c, s);
  };
  for (uint32_t code : {610503u, 610102u, 620102u}) {
    SCOPED_TRACE(code);
    const ReplyCase& c = Case(code);
    uint32_t answered = Answered(c, Make(c));
    AddResend(uint32_t(kSession), answered, 610501, 2);
    ring(c);
    EXPECT_FALSE(Waiting(uint32_t(kSession), answered));
  }
  EXPECT_EQ(Received().size(), 1u);

  SetSignedState(1, 0);
  Received().clear();
  for (uint32_t code : {610102u, 620102u}) {
    SCOPED_TRACE(code);
    const ReplyCase& c = Case(code);
    uint32_t answered = Answered(c, Make(c));
    AddResend(uint32_t(kSession), answered, 610101, 2);
    ring(c);
    EXPECT_TRUE(Waiting(uint32_t(kSession), answered));
  }
  EXPECT_TRUE(Received().empty());
}

}  // namespace
