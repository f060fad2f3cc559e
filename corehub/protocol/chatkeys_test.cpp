// The order in which chats to one contact may go: behind earlier ones
// still under way only on a road they went on too, on a road the contact
// has answered on (or that had its time to), and never held longer than a
// chat counts as under way. Times on the manual clock, in seconds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/wirecodes.h"
#include "corehub/protocol/pkghead.h"
#include "corehub/protocol/serverpkgs.h"

#include "corehub/protocol/chatkeys.h"
#include "corehub/protocol/peerpkgs.h"
#include "platform/clock.h"

namespace {

using zv::EZvPeerRoute;

// The README's bounds: a chat counts as under way for 20 s, a road not yet
// answered takes its first chat alone for 6 s.
constexpr uint32_t kUnderWayFor = 20, kRoadTrialFor = 6;

const uint8_t kLan = zv::ZvChatRoadBit(EZvPeerRoute::Lan);
const uint8_t kPublic = zv::ZvChatRoadBit(EZvPeerRoute::Public);
const uint8_t kRelay = zv::ZvChatRoadBit(EZvPeerRoute::RelayPeers);
const uint8_t kServer = zv::ZvChatRoadBit(EZvPeerRoute::ServerRelay);
constexpr uint64_t kBob = 10002, kCarol = 10003;

// One thing that happened before the question: a chat sent (to Bob unless
// `carol`), a copy of it on another road, its arrival, its loss told, or
// seconds passing.
struct Step {
  enum What { Sent, Copy, Resent, Arrived, ArrivedByServer, Told, Wait } what;
  uint32_t seq;  // or seconds
  uint8_t roads = 0;
  bool carol = false;
};

class ChatOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&m_clock);
    zv::ZvResetChatKeys();
  }
  void TearDown() override {
    zv::ZvResetChatKeys();
    plat::SetClock(nullptr);
  }
  void Play(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      switch (s.what) {
        case Step::Sent:
          zv::ZvChatUnderWay(s.seq, 1, s.carol ? kCarol : kBob, s.roads);
          break;
        case Step::Copy:
          zv::ZvChatOnRoad(s.seq, s.roads);
          break;
        case Step::Resent:
          zv::ZvChatResending(s.seq);
          zv::ZvChatResendsQueued();
          break;
        case Step::Arrived:
        case Step::ArrivedByServer:
          zv::ZvChatArrived(s.seq, s.what == Step::ArrivedByServer);
          break;
        case Step::Told:
          EXPECT_TRUE(zv::ZvChatToTellLost(s.seq, nullptr));
          break;
        case Step::Wait:
          m_clock.Advance(int64_t(s.seq) * 1000);
          break;
      }
    }
  }
  plat::ManualClock m_clock{1700000000000LL};
};

TEST(ChatRoadBitTest, EachRoadItsOwnBit) {
  EXPECT_EQ(zv::ZvChatRoadBit(EZvPeerRoute::Fail), 0);
  const uint8_t bits[] = {kLan, kPublic, kRelay, kServer};
  uint8_t all = 0;
  for (uint8_t b : bits) {
    EXPECT_EQ(b & (b - 1), 0) << int(b);
    EXPECT_EQ(all & b, 0) << int(b);
    all |= b;
  }
  EXPECT_EQ(kServer, zv::c_ui8ChatRoadServer);
}

// A new chat to Bob on a road, after what the steps did.
TEST_F(ChatOrderTest, ANewChatGoesOnlyWhereItCannotOvertakeAnEarlierOne) {
  using S = Step;
  // The README's 32 chats under way at once, on a road that answered.
  auto underWay = [](uint32_t n) {
    std::vector<Step> steps{{S::Sent, 1, kLan}, {S::Arrived, 1}};
    for (uint32_t i = 0; i < n; ++i) steps.push_back({S::Sent, 2 + i, kLan});
    return steps;
  };
  std::vector<Step> oneArrived = underWay(32);
  oneArrived.push_back({S::Arrived, 2});
  struct Case {
    const char* what;
    std::vector<Step> steps;
    uint8_t road;
    bool mayGo;
  } cases[] = {
      {"nothing under way", {}, kLan, true},
      {"the first chat on a road not answered yet goes alone", {{S::Sent, 1, kLan}}, kLan, false},
      {"... until it arrived", {{S::Sent, 1, kLan}, {S::Arrived, 1}}, kLan, true},
      {"... or had its time to be answered",
       {{S::Sent, 1, kLan}, {S::Wait, kRoadTrialFor}},
       kLan,
       true},
      {"... not yet", {{S::Sent, 1, kLan}, {S::Wait, kRoadTrialFor - 1}}, kLan, false},
      {"an answered road takes a burst", {{S::Sent, 1, kRelay}, {S::Arrived, 1}, {S::Sent, 2, kRelay}}, kRelay, true},
      {"a quicker road waits for the earlier chat on another",
       {{S::Sent, 1, kRelay}, {S::Arrived, 1}, {S::Sent, 2, kRelay}},
       kServer,
       false},
      {"... once it went there too and the server answered",
       {{S::Sent, 1, kServer}, {S::ArrivedByServer, 1}, {S::Sent, 2, kRelay}, {S::Copy, 2, kServer}},
       kServer,
       true},
      {"... once it arrived",
       {{S::Sent, 1, kRelay}, {S::Arrived, 1}, {S::Sent, 2, kRelay}, {S::Arrived, 2}},
       kServer,
       true},
      {"... once it was told lost", {{S::Sent, 1, kLan}, {S::Told, 1}}, kPublic, true},
      {"... or at most while it counts as under way",
       {{S::Sent, 1, kLan}, {S::Wait, kUnderWayFor}},
       kPublic,
       true},
      {"... not yet", {{S::Sent, 1, kLan}, {S::Wait, kUnderWayFor - 1}}, kPublic, false},
      {"another contact's chat holds nothing", {{S::Sent, 1, kLan, true}}, kPublic, true},
      {"a window of chats under way holds the next", underWay(32), kLan, false},
      {"... one less does not", underWay(31), kLan, true},
      {"... nor once one of them arrived", oneArrived, kLan, true},
      {"a chat that went again holds the next (it may be lost)",
       {{S::Sent, 1, kLan}, {S::Arrived, 1}, {S::Sent, 2, kLan}, {S::Resent, 2}},
       kLan,
       false},
      {"... until it arrived",
       {{S::Sent, 1, kLan}, {S::Arrived, 1}, {S::Sent, 2, kLan}, {S::Resent, 2}, {S::Arrived, 2}},
       kLan,
       true},
      {"... also beyond the time a chat counts as under way",
       {{S::Sent, 1, kLan}, {S::Arrived, 1}, {S::Sent, 2, kLan}, {S::Resent, 2}, {S::Wait, kUnderWayFor}},
       kLan,
       false},
      {"... but not for ever (90 s)",
       {{S::Sent, 1, kLan}, {S::Arrived, 1}, {S::Sent, 2, kLan}, {S::Resent, 2}, {S::Wait, 90}},
       kLan,
       true},
      {"a chat with no road is not held (it is told at once)", {{S::Sent, 1, kLan}}, 0, true},
  };
  for (const Case& c : cases) {
    zv::ZvResetChatKeys();
    Play(c.steps);
    EXPECT_EQ(zv::ZvChatMayGo(1, kBob, c.road), c.mayGo) << c.what;
  }
}

// The copy of a chat sent on through the server when its relay peer's
// road was late, after what the steps did.
TEST_F(ChatOrderTest, ACopyOnAnotherRoadGoesBehindTheEarlierChatsCopiesThere) {
  using S = Step;
  const std::vector<Step> burst = {{S::Sent, 1, kRelay}, {S::Sent, 2, kRelay}, {S::Sent, 3, kRelay}};
  struct Case {
    const char* what;
    std::vector<Step> steps;
    uint32_t seq;
    bool mayGo;
  } cases[] = {
      {"the first of the burst", {}, 1, true},
      {"a later one while the earlier have no copy there", {}, 3, false},
      {"... one of them has one", {{S::Copy, 1, kServer}}, 3, false},
      {"... each of them has one", {{S::Copy, 1, kServer}, {S::Copy, 2, kServer}}, 3, true},
      {"... or arrived or was told lost", {{S::Arrived, 1}, {S::Told, 2}}, 3, true},
      {"... or their time under way ran out", {{S::Wait, kUnderWayFor}}, 3, true},
      {"a later chat's copy holds no earlier one", {{S::Copy, 1, kServer}, {S::Copy, 3, kServer}}, 2, true},
      {"a chat not remembered", {}, 77, true},
  };
  for (const Case& c : cases) {
    zv::ZvResetChatKeys();
    m_clock.Set(1700000000000LL);
    Play(burst);
    Play(c.steps);
    EXPECT_EQ(zv::ZvChatCopyMayGo(c.seq, kServer), c.mayGo) << c.what;
  }
}

}  // namespace

namespace {

// The receiving side: which copies of a chat are shown, and when a chat
// counts as shown, by the block the host gets and returns.
class ChatShownTest : public ::testing::Test {
 protected:
  void SetUp() override { zv::ZvResetChatKeys(); }
  void TearDown() override { zv::ZvResetChatKeys(); }
  // The opened short chat seq from Alice with its text.
  static std::vector<uint8_t> Plain(uint32_t seq, const char* text) {
    std::vector<uint8_t> p(zv::c_nOpenedSize, 0);
    PkgPutU16(p.data(), 124, 1);
    PkgPutU64(p.data(), 128, 10001);
    PkgPutU32(p.data(), 104, seq);
    PkgPutU32(p.data(), 92, 0x7f000001);
    PkgPutU16(p.data(), 96, 40001);
    std::memcpy(p.data() + 220, text, std::strlen(text));
    return p;
  }
  // The block's fields as the message box passes them on.
  static std::vector<uint8_t> Block(const char* text) {
    std::vector<uint8_t> d(24 + 1024, 0);
    PkgPutU16(d.data(), 0, 1);
    PkgPutU64(d.data(), 8, 10001);
    std::memcpy(d.data() + 24, text, std::strlen(text));
    return d;
  }
  // A copy comes in: whether it is shown, and the ticket its
  // acknowledgement waits for.
  static bool Shows(const std::vector<uint8_t>& plain, uint64_t& ticket) {
    zv::ZvChatForgetLast();
    const bool seen = zv::ZvChatSeenBefore(zvwire::C2C_ShortMsg, plain.data());
    ticket = zv::ZvChatLastTicket();
    return !seen;
  }
};

TEST_F(ChatShownTest, ACopyWhileTheFirstIsOutWaitsForItAndIsNotShown) {
  const auto a = Plain(1, "one"), blockA = Block("one");
  uint64_t first = 0, copy = 0;
  ASSERT_TRUE(Shows(a, first));
  ASSERT_NE(first, 0u);
  zv::ZvChatTakenBlock(first, blockA.data());
  EXPECT_FALSE(Shows(a, copy));
  EXPECT_EQ(copy, first);
  EXPECT_EQ(zv::ZvChatFateOf(first), zv::EZvChatFate::Out);
  EXPECT_EQ(zv::ZvChatHandedOver(blockA.data()), first);
  zv::ZvChatShown(first);
  EXPECT_EQ(zv::ZvChatFateOf(first), zv::EZvChatFate::Shown);
  // Once shown, a copy is acknowledged at once.
  EXPECT_FALSE(Shows(a, copy));
  EXPECT_EQ(copy, 0u);
}

TEST_F(ChatShownTest, AChatThatNeverReachedTheHostIsShownFromItsNextCopy) {
  const auto a = Plain(1, "one"), b = Plain(2, "two");
  const auto blockA = Block("one"), blockB = Block("two");
  uint64_t ta = 0, tb = 0, copy = 0;
  ASSERT_TRUE(Shows(a, ta));
  zv::ZvChatTakenBlock(ta, blockA.data());
  ASSERT_TRUE(Shows(b, tb));
  zv::ZvChatTakenBlock(tb, blockB.data());
  // The message box dropped the first; the second reached the host.
  EXPECT_EQ(zv::ZvChatHandedOver(blockB.data()), tb);
  EXPECT_EQ(zv::ZvChatFateOf(ta), zv::EZvChatFate::Dropped);
  zv::ZvChatShown(tb);
  // The second counts as shown when its own block comes back, not when
  // as many blocks came back as chats were taken.
  EXPECT_EQ(zv::ZvChatFateOf(tb), zv::EZvChatFate::Shown);
  EXPECT_TRUE(Shows(a, copy)) << "a chat never shown was taken as shown";
  EXPECT_FALSE(Shows(b, copy));
}

TEST_F(ChatShownTest, ABlockOfNoChatTakenNamesNone) {
  const auto a = Plain(1, "one");
  uint64_t ta = 0;
  ASSERT_TRUE(Shows(a, ta));
  zv::ZvChatTakenBlock(ta, Block("one").data());
  EXPECT_EQ(zv::ZvChatHandedOver(Block("offline note").data()), 0u);
  EXPECT_EQ(zv::ZvChatFateOf(ta), zv::EZvChatFate::Out);
}

}  // namespace
