/*
 * Checks the identity text against literal strings, then exercises the post functions from
 * argument check to delivery. Most posting tests share one pattern: take a pool block, post it,
 * compare the log lines, run the dispatch, then compare what the recording VCOs received and how
 * many blocks stay in use. Received messages pile up in m_got, which a test clears before it
 * counts again. The recording VCO normally frees a delivered block, but the test that must read
 * the head afterwards turns that off and frees the blocks itself.
 */
#include "corehub/runtime/vekormsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "corehub/runtime/runtime_fixture.h"
#include "platform/clock.h"

namespace {

using rttest::RuntimeTest;

// s must not be longer than width, because the unsigned subtraction would wrap round to a huge
// count.
std::string Pad(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

TEST(VcoIdText, FieldsAreLeftJustifiedAndPadded) {
  const uint8_t sub[16] = {0x00, 0x01, 0x0a, 0xff, 0x10, 0xab, 0xcd, 0xef,
                           0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
  struct Case {
    uint16_t classNo;
    uint64_t zvid;
    uint16_t srvCls;
    const uint8_t* sub;
    std::string text;
  } cases[] = {
      {4, 0, 0, nullptr, "4    " + Pad("0", 20) + "0  " + std::string(32, '0')},
      {57, 0xFFFFFFFFFFFFFFFFull, 1, nullptr, "57   18446744073709551615" + Pad("1", 3) + std::string(32, '0')},
      {21, 123456789, 999, sub, "21   " + Pad("123456789", 20) + "999" + "00010aff10abcdef123456789abcdef0"},
      // Service classes above 999 take a 5-character field (62 characters).
      {21, 5, 1000, nullptr, "21   " + Pad("5", 20) + "1000 " + std::string(32, '0')},
      {21, 5, 65535, nullptr, "21   " + Pad("5", 20) + "65535" + std::string(32, '0')},
  };
  for (const Case& c : cases) {
    // The two cases above class 999 fill this buffer exactly: 5 + 20 + 5 + 32 = 62 characters and
    // the terminator.
    char buf[c_nVcoIdTextMax + 1];
    size_t n = VekorMakeVcoIdText(c.classNo, c.zvid, c.srvCls, c.sub, buf);
    EXPECT_EQ(std::string(buf, n), c.text) << c.srvCls;
    // Holds only when the terminator stands directly behind the last digit.
    EXPECT_EQ(std::strlen(buf), n);
    EXPECT_EQ(VcoId(c.classNo, c.zvid, c.srvCls, c.sub).Text(), c.text);
  }
}

TEST(VcoIdText, DifferentAccountsNeverShareATextEvenAboveClass999) {
  // Cutting to 3 characters would make 100/1000/10000 and 123/12345 equal.
  const uint16_t classes[] = {0, 1, 10, 12, 100, 123, 999, 1000, 1001, 1234, 10000, 12345, 65535};
  const uint64_t accounts[] = {0, 5, 50, 12345, 1234567890123ull};
  std::set<std::string> seen;
  // insert reports false for a text already in the set, so 13 classes times 5 accounts must give
  // 65 different texts.
  for (uint16_t c : classes)
    for (uint64_t a : accounts) EXPECT_TRUE(seen.insert(VcoId(21, a, c).Text()).second) << c << " " << a;
}

class PostTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // Lives under service class 0 and account 0, so posts that give 0, 0 and class 4 reach it.
    m_main = AddRecorder(1, 4, "main");
  }
  rttest::RecordingVco* m_main = nullptr;
};

TEST_F(PostTest, ArgumentChecksAcceptOrRefuseAndRefusedBlocksGoBackToTheirPool) {
  const char* fit =
      "VekorPostMessage() error: ui16ToServiceID or ui16ToVcoClassNo or VekorMsg package Size NOT fit";
  // Lengths are tried at the cap and one above it, as 1350 and 1351 for type 7. Type 0xFFFF has no
  // cap, so 100000 passes without a block. In the refused cases with types 8 and 0xFFFE the block
  // comes from pool 1, so its return cannot depend on the type number.
  struct Case {
    uint16_t service, classNo, type;
    uint32_t len;
    int pool;  // block from this pool, -1 none
    bool accepted;
  } cases[] = {
      {1, 4, 7, 1350, 7, true},   {1, 4, 7, 1351, 7, false},   {1, 4, 0, 8, 0, true},
      {1, 4, 0, 9, 0, false},     {1, 4, 3, 160, 3, true},     {1, 4, 3, 161, 3, false},
      {1, 4, 8, 0, 1, false},     {1, 4, 0xFFFE, 0, 1, false}, {1, 4, 0xFFFF, 100000, -1, true},
      {13, 4, 0xFFFF, 0, -1, false}, {1, 58, 0xFFFF, 0, -1, false}, {13, 4, 1, 10, 1, false},
  };
  for (const Case& c : cases) {
    m_got.clear();
    void* block = c.pool >= 0 ? VekorAllocMem(c.pool) : nullptr;
    VekorPostMessage2(c.service, c.classNo, 0, 0, 777, block, c.len, c.type);
    std::vector<std::string> lines = NewLogLines();
    if (c.accepted) {
      EXPECT_TRUE(lines.empty()) << c.type << "/" << c.len;
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{fit}) << c.type << "/" << c.len;
    }
    // Dispatched after a refusal too, to show that nothing was queued.
    VekorMsgDispatch();
    EXPECT_EQ(m_got.size(), c.accepted ? 1u : 0u) << c.type << "/" << c.len;
    for (int p = 0; p <= 7; ++p) EXPECT_EQ(Used(p), 0u) << "pool " << p << " after " << c.type << "/" << c.len;
  }
}

TEST_F(PostTest, LookupRefusalsLogTheTargetAndReturnTheBlock) {
  TVekorService* widget = g_pVekorServices[1];
  widget->AddVco(30, 0, new rttest::RecordingVco("no-queue", &m_got), 0);  // a VCO without a class queue
  // Service 2 has no VCO of class 4, so it gives the same reason as the unknown class 17. Class 30
  // passes the VCO lookup and fails at the next step, the class queue.
  struct Case {
    uint16_t service, classNo;
    std::string line;
  } cases[] = {
      {1, 17, "VekorPutMsgQueue() ui16ToServiceID=1, asID=\"17   " + Pad("0", 20) + "0  " +
                  std::string(32, '0') + "\", error: (m_pVcoLog) idx < 0"},
      {2, 4, "VekorPutMsgQueue() ui16ToServiceID=2, asID=\"4    " + Pad("0", 20) + "0  " +
                 std::string(32, '0') + "\", error: (m_pVcoLog) idx < 0"},
      {1, 30, "VekorPutMsgQueue() ui16ToVcoClassNo=30 error: (m_pMsgLog) idx < 0"},
  };
  for (const Case& c : cases) {
    VekorPostMessage2(c.service, c.classNo, 0, 0, 1, VekorAllocMem(2), 10, 2);
    EXPECT_EQ(NewLogLines(), std::vector<std::string>{c.line});
    EXPECT_EQ(Used(2), 0u) << c.line;
  }
  // With the service gone, the post is refused the same way.
  delete g_pVekorServices[1];
  // VekorFreeServices deletes whatever a slot still points to, so a slot left set would have its
  // service deleted twice.
  g_pVekorServices[1] = nullptr;
  VekorPostMessage2(1, 4, 0, 0, 1, VekorAllocMem(2), 10, 2);
  EXPECT_EQ(NewLogLines().size(), 1u);
  EXPECT_EQ(Used(2), 0u);
}

TEST_F(PostTest, ATypeNonePayloadIsNeverTakenForAPoolBlock) {
  uint8_t* block = static_cast<uint8_t*>(VekorAllocMem(1));
  VekorPostMessage2(1, 17, 0, 0, 1, block, 0, 0xFFFF);  // refused: no such VCO
  // The refusal leaves the block in use although it did come from pool 1, so the test frees it
  // itself.
  EXPECT_EQ(Used(1), 1u);
  VekorFreeMem(1, block);
}

TEST_F(PostTest, SignedInPostsUseTheUserDocumentIdentity) {
  const uint8_t sub[16] = {1};
  AddRecorder(1, 7, "linklist", 1, 0);  // account of nobody signed in
  // The main widget VCO lives under account 0, so post 1 never reaches it.
  VekorPostMessage1(1, 4, 1, nullptr, 0, 0xFFFF);
  VekorPostMessage1(1, 7, 2, nullptr, 0, 0xFFFF);
  VekorPostMessage3(1, 7, sub, 3, nullptr, 0, 0xFFFF);       // sub-id does not match
  // A null sub-id becomes sixteen zero bytes, so this post does match.
  VekorPostMessage3(1, 7, nullptr, 4, nullptr, 0, 0xFFFF);
  VekorPostMessage4(1, 4, 0, 0, nullptr, 5, nullptr, 0, 0xFFFF);
  VekorMsgDispatch();
  std::vector<uint32_t> numbers;
  for (const rttest::Delivery& d : m_got) numbers.push_back(d.serviceNo);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{5, 2, 4}));  // main stands before linklist
  // Posts 1 and 3 are the refused ones; the first line shows the identity the post filled in,
  // service class 1 and account 0.
  std::vector<std::string> lines = NewLogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "VekorPutMsgQueue() ui16ToServiceID=1, asID=\"4    " + Pad("0", 20) + "1  " +
                          std::string(32, '0') + "\", error: (m_pVcoLog) idx < 0");

  zv::SetCoreUserIdentity(1, 8888);
  m_got.clear();
  AddRecorder(1, 10, "property", 1, 8888);
  // The identity is read at posting time: class 4 has no VCO under account 8888, while class 10
  // was just added there.
  VekorPostMessage1(1, 4, 6, nullptr, 0, 0xFFFF);
  VekorPostMessage1(1, 10, 7, nullptr, 0, 0xFFFF);
  VekorMsgDispatch();
  EXPECT_EQ(Receivers(), std::vector<std::string>{"property"});
  EXPECT_EQ(NewLogLines().size(), 1u);  // class 4 refused again
}

TEST_F(PostTest, TheHeadIsStampedWithLocalTimeAndASequenceNumber) {
  plat::ManualClock clock(1700000000000LL + 123456);
  plat::ScopedClock use(clock);
  plat::LocalTime lt = plat::ToLocalTime(static_cast<time_t>(plat::NowMs() / 1000));
  // The recorder keeps the blocks, so their heads can be read at any point before they are freed
  // at the end.
  m_main->m_freePayload = false;

  uint8_t* a = static_cast<uint8_t*>(VekorAllocMem(1));
  // The fill value tells a byte that the stamp skips from one that it sets to zero.
  std::memset(a, 0xEE, 12);
  VekorPostMessage2(1, 4, 0, 0, 1, a, 50, 1);
  VekorPostMessage2(1, 17, 0, 0, 1, VekorAllocMem(1), 50, 1);  // refused at the lookup: stamped
  VekorPostMessage2(1, 4, 0, 0, 1, VekorAllocMem(1), 51, 1);   // refused by the check: not stamped
  // 61 seconds move both the second and the minute, so a stamp that reused the earlier time would
  // fail.
  clock.Advance(61000);
  uint8_t* b = static_cast<uint8_t*>(VekorAllocMem(1));
  VekorPostMessage2(1, 4, 0, 0, 1, b, 0, 1);
  VekorPostMessage2(1, 4, 0, 0, 1, nullptr, 0, 1);  // no block: queued without a stamp

  EXPECT_EQ(a[0], lt.minute);
  EXPECT_EQ(a[1], lt.second);
  EXPECT_EQ(a[2], 0xEE);  // the two spare bytes are not the queue's
  EXPECT_EQ(a[3], 0xEE);
  uint32_t zero, seqA, seqB;
  std::memcpy(&zero, a + 4, 4);
  std::memcpy(&seqA, a + 8, 4);
  std::memcpy(&seqB, b + 8, 4);
  EXPECT_EQ(zero, 0u);
  EXPECT_NE(seqA, 0u);
  // The post refused at the lookup took the number between: if a got 41, that one got 42 and b
  // gets 43. The post refused by the argument check took none.
  EXPECT_EQ(seqB, seqA + 2);
  plat::LocalTime later = plat::ToLocalTime(static_cast<time_t>(plat::NowMs() / 1000));
  EXPECT_EQ(b[0], later.minute);
  EXPECT_EQ(b[1], later.second);

  VekorMsgDispatch();
  EXPECT_EQ(m_got.size(), 2u);  // the entry without a block is dropped unseen
  VekorFreeMem(1, a);
  VekorFreeMem(1, b);
}

}  // namespace
