// The keep-alive watch on a hand-moved clock: signed in at the server, the
// hello VCO, the contact list and the own-presence VCOs recorded; the real
// local linker answers what goes to it.
#include "corehub/protocol/keepalivewatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "corehub/api/prsn_exports.h"
#include "corehub/linker/linker_fixture.h"
#include "corehub/runtime/vekorservice.h"
#include "platform/clock.h"

namespace {

using lktest::Posted;

constexpr int64_t kStart = 1700000000;
constexpr uint16_t kPresenceClasses[] = {20, 24, 22, 26, 34, 42, 48};

TVekorVcoLogEntry* MakePresenceRecorder(uint16_t classNo, uint16_t, uint64_t) {
  return new lktest::RecordingVco<TVekorMyPresenceSrv>(classNo);
}

// The clock starts before the sign-in, so every time the core stamps is
// on it.
struct ClockFirst {
  plat::ManualClock clock{kStart * 1000};
  ClockFirst() { plat::SetClock(&clock); }
  ~ClockFirst() { plat::SetClock(nullptr); }
};

class WatchTest : public ClockFirst, public lktest::ContactsTest {
 protected:
  void SetUp() override {
    for (uint16_t c : kPresenceClasses) VekorSetVcoFactory(c, &MakePresenceRecorder);
    ContactsTest::SetUp();
    Device().tmLastKeepAlive = Now();  // the server keep-alive is not due
  }
  void TearDown() override {
    ContactsTest::TearDown();
    for (uint16_t c : kPresenceClasses) VekorSetVcoFactory(c, nullptr);
  }

  static uint32_t Now() { return static_cast<uint32_t>(plat::TimeNow()); }
  // The server answered just now.
  static void ServerHeard() {
    Device().tmLastServerReply = static_cast<int32_t>(Now());
    Env().pUserDoc->tmLastContact = static_cast<int32_t>(Now());
  }
  // One run at the clock's time, the server heard; what it posted delivered.
  void Watch(bool serverHeard = true) {
    if (serverHeard) ServerHeard();
    VekorWatchTimeOut4KeepAlive();
    Run();
  }
  void Advance(int seconds) { clock.Advance(seconds * 1000LL); }

  // A contact in the list with the fields the case gives it.
  static void AddContact(uint64_t zvid, const LinkChunkRecord& fields) {
    if (ILink_GetLinkActResIndexBySrvClsZVID(1, zvid) < 0) {
      ASSERT_TRUE(ILink_AddLinkActRes(1, zvid, 0, std::to_string(zvid).c_str(), "", 0, 0, ""));
    }
    LinkChunkRecord c = Contact(zvid);
    std::memcpy(&c.nPeerState1, &fields.nPeerState1, sizeof c - offsetof(LinkChunkRecord, nPeerState1));
    Write(zvid, c);
  }
  // Reached, heard now, on the road of the mode.
  static LinkChunkRecord Reached(int32_t mode) {
    LinkChunkRecord c{};
    c.bLinkAlive = 1;
    c.bLinkReported = 1;
    c.nHandshakeType = mode;
    c.tmLastHeard = Now();
    c.tmLastKeepAlive = Now();
    return c;
  }

  // The posts of the service number to the class, for the contact.
  size_t Count(uint32_t serviceNo, uint64_t zvid = 0) const {
    size_t n = 0;
    for (const Posted& p : posted) n += p.ui32ServiceNo == serviceNo && (zvid == 0 || p.At<uint64_t>(8) == zvid);
    return n;
  }
};

TEST_F(WatchTest, NothingRunsOfflineOrSignedOut) {
  AddContact(501, Reached(3));
  Device().tmLastKeepAlive = 0;
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    if (c == 0) Device().bOnline = 0;
    if (c == 1) Env().bSignedOut = 1;
    Advance(60);
    Watch();
    EXPECT_TRUE(posted.empty());
    Device().bOnline = 1;
    Env().bSignedOut = 0;
  }
}

TEST_F(WatchTest, TheServerKeepAliveGoesEvery59Seconds) {
  Device().tmLastKeepAlive = 0;
  std::vector<uint32_t> at;
  const uint32_t t0 = Now();
  for (int s = 0; s <= 130; ++s) {
    posted.clear();
    Watch();
    if (Count(110607)) {
      at.push_back(Now() - t0);
      const Posted& p = *Find(110607);
      EXPECT_EQ(p.ui16Class, 1);
      EXPECT_EQ(p.ui16Type, 2);
      EXPECT_EQ(p.At<uint16_t>(0), 1);
      EXPECT_EQ(p.At<uint64_t>(8), 12345u);
    }
    Advance(1);
  }
  EXPECT_EQ(at, (std::vector<uint32_t>{0, 59, 118}));
}

// More than 150 s without the server: the linker is asked to turn the
// account offline, and no contact is looked at.
TEST_F(WatchTest, ServerSilenceTurnsTheAccountOffline) {
  struct Case {
    int packetAge, answerAge;
    bool offline;
  };
  const Case cases[] = {{150, 150, false}, {151, 0, true}, {0, 151, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    Device().bOnline = 1;
    Env().bSignedOut = 0;
    AddContact(501, Reached(3));
    Advance(200);
    Device().tmLastServerReply = static_cast<int32_t>(Now()) - c.packetAge;
    Env().pUserDoc->tmLastContact = static_cast<int32_t>(Now()) - c.answerAge;
    LinkChunkRecord r = Contact(501);
    r.tmLastHeard = Now();
    Write(501, r);
    posted.clear();
    Watch(false);
    EXPECT_EQ(Device().bOnline == 0, c.offline);
    EXPECT_EQ(Count(110601) + Count(110607), c.offline ? 0u : 2u);
    EXPECT_EQ(Count(110501), 0u);
  }
}

// Both behind NATs, nothing answers: LAN checks and tunnel requests go out
// together and again after 21 s; 21 s after the second of each the contact
// falls back to the server relay with one keep-alive. Meanwhile the two
// keep-alives through the server relay go 11 s apart.
TEST_F(WatchTest, UnansweredChecksFallBackToTheServerRelay) {
  LinkChunkRecord c{};
  c.bLinkReported = 1;
  c.nHandshakeType = -1;
  c.bViaServerRelay = 1;
  c.tmLastHeard = Now();
  AddContact(501, c);
  const uint32_t t0 = Now();
  std::vector<uint32_t> lan, tunnel, relayed, keepAlive;
  uint32_t fellBack = 0;
  for (int s = 0; s <= 90; ++s) {
    posted.clear();
    Watch();
    uint32_t t = Now() - t0;
    if (Count(110610, 501)) lan.push_back(t);
    if (Count(110614)) tunnel.push_back(t);
    if (Count(110602, 501)) relayed.push_back(t);
    if (Count(110601, 501)) keepAlive.push_back(t);
    if (!fellBack && Contact(501).nHandshakeType == 4) fellBack = t;
    Advance(1);
  }
  EXPECT_EQ(lan, (std::vector<uint32_t>{0, 22}));
  EXPECT_EQ(tunnel, (std::vector<uint32_t>{0, 22}));
  EXPECT_EQ(relayed, (std::vector<uint32_t>{0, 11}));
  EXPECT_EQ(fellBack, 43u);
  EXPECT_EQ(keepAlive, (std::vector<uint32_t>{43}));
  LinkChunkRecord r = Contact(501);
  EXPECT_EQ(r.bViaServerRelay, 0);
  EXPECT_EQ(r.nLanChecks, 2);
  EXPECT_EQ(r.nTunnelRequests, 2);
}

TEST_F(WatchTest, ATunnelRequestCarriesTheContactsSessionAndWords) {
  LinkChunkRecord c{};
  c.bLinkReported = 1;
  c.nHandshakeType = 1;
  c.tmLastHeard = Now();
  c.ui32PeerTag = 4242;
  c.ui32PeerDevWord1 = 0x11111111;
  c.ui32PeerDevWord2 = 0x22222222;
  AddContact(501, c);
  Watch();
  const Posted* p = Find(110614);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ui16Class, 1);
  EXPECT_EQ(p->At<uint32_t>(0), 0u);
  EXPECT_EQ(p->At<uint32_t>(4), 4242u);
  EXPECT_EQ(p->At<uint32_t>(8), 0x11111111u);
  EXPECT_EQ(p->At<uint32_t>(12), 0x22222222u);
  EXPECT_EQ(p->At<uint16_t>(16), 1);
  EXPECT_EQ(p->At<uint64_t>(24), 501u);
  EXPECT_EQ(Count(110610), 0u);  // no LAN check from mode 1
}

// An answered check puts the contact on its road and off the server relay;
// from that run on it gets a keep-alive every 39 s.
TEST_F(WatchTest, AnAnsweredCheckOpensTheRoad) {
  struct Case {
    int32_t mode;
    int32_t lanState, tunnelState;
    int32_t modeAfter;
  };
  const Case cases[] = {{1, 0, 2, 1}, {-1, 2, 0, 0}, {-1, 0, 2, 1}, {-1, 2, 2, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(&k - cases);
    LinkChunkRecord c = Reached(k.mode);
    c.bViaServerRelay = 1;
    c.tmLastKeepAlive = 0;
    c.nLanCheckState = k.lanState;
    c.nTunnelState = k.tunnelState;
    AddContact(501, c);
    const uint32_t t0 = Now();
    std::vector<uint32_t> keepAlive;
    for (int s = 0; s <= 80; ++s) {
      posted.clear();
      LinkChunkRecord r = Contact(501);
      r.tmLastHeard = Now();
      Write(501, r);
      Watch();
      if (Count(110601, 501)) keepAlive.push_back(Now() - t0);
      Advance(1);
    }
    LinkChunkRecord r = Contact(501);
    EXPECT_EQ(r.nHandshakeType, k.modeAfter);
    EXPECT_EQ(r.bViaServerRelay, 0);
    EXPECT_EQ(k.modeAfter == 0 ? r.bLanCheckDone : r.bTunnelDone, 1);
    EXPECT_EQ(keepAlive, (std::vector<uint32_t>{0, 39, 78}));
    EXPECT_EQ(Count(110610) + Count(110614), 0u);
  }
}

// 121 s without a packet: tested again from the start by the NAT situation
// of both ends, or given up after the third time; the contact list hears.
TEST_F(WatchTest, ASilentContactIsTestedAgainOrGivenUp) {
  struct Case {
    int32_t silences;
    bool contactOpen, deviceOpen;
    int32_t reported, mode, viaRelay;
  };
  const Case cases[] = {
      {0, true, true, 1, 3, 0},  {0, true, false, 1, 1, 1},  {0, false, true, 1, 1, 1},
      {1, false, false, 1, -1, 1}, {2, true, true, 0, 2, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(&k - cases);
    SetDeviceOpen(k.deviceOpen);
    LinkChunkRecord c = Reached(2);
    c.nSilentPeriods = k.silences;
    c.bSameAddr = k.contactOpen;
    c.nLanCheckState = c.nTunnelState = 2;
    c.nLanChecks = c.nTunnelRequests = 3;
    c.bLanCheckDone = c.bTunnelDone = 1;
    c.nRelayKeepAlives = 2;
    for (LinkRelaySlotRecord& s : c.aRelaySlots) {
      s.bActive = 1;
      s.nState = 2;
      s.ui32IP = 0x0A000009;
      s.ui16SlotWord = 7;
      s.nSlotWord4 = 5;
      s.nSlotValue = 99;
    }
    AddContact(501, c);
    Advance(120);
    posted.clear();
    Watch();
    EXPECT_EQ(Count(110501), 0u);  // 120 s are borne
    posted.clear();
    Advance(1);
    Watch();
    LinkChunkRecord r = Contact(501);
    ASSERT_EQ(Count(110501, 501), 1u);
    EXPECT_EQ(Find(110501)->ui16Class, 7);
    EXPECT_EQ(r.bLinkAlive, 0);
    EXPECT_EQ(r.bLinkReported, k.reported);
    EXPECT_EQ(r.nSilentPeriods, k.silences + 1);
    EXPECT_EQ(r.nHandshakeType, k.mode);
    EXPECT_EQ(r.bViaServerRelay, k.viaRelay);
    EXPECT_EQ(Count(110601), 0u);
    if (!k.reported) continue;
    EXPECT_EQ(r.tmLastHeard, Now());
    EXPECT_EQ(r.tmLastKeepAlive, 0u);
    bool natTest = !k.contactOpen;
    EXPECT_EQ(r.nRelayKeepAlives, k.viaRelay ? 0 : 2);
    EXPECT_EQ(r.nTunnelState, k.mode == 1 || natTest ? 0 : 2);
    EXPECT_EQ(r.nLanCheckState, natTest ? 0 : 2);
    for (const LinkRelaySlotRecord& s : r.aRelaySlots) {
      EXPECT_EQ(s.nState, natTest ? 0 : 2);
      EXPECT_EQ(s.ui16SlotWord, natTest ? 1 : 7);
      EXPECT_EQ(s.nSlotWord4, natTest ? 0 : 5);
      EXPECT_EQ(s.bActive, 1);
      EXPECT_EQ(s.ui32IP, 0x0A000009u);
      EXPECT_EQ(s.nSlotValue, 99);
    }
  }
}

// Both ends public: nothing but the keep-alive opens the road, so it goes
// to a contact the server told of before it is heard, for as long as a
// silence is borne.
TEST_F(WatchTest, AContactOnPublicAddressesIsAskedByTheKeepAlive) {
  LinkChunkRecord c{};
  c.bLinkReported = 1;
  c.nHandshakeType = 3;
  c.tmLastHeard = Now();
  AddContact(501, c);
  const uint32_t t0 = Now();
  std::vector<uint32_t> keepAlive;
  for (int s = 0; s <= 200; ++s) {
    posted.clear();
    Watch();
    if (Count(110601, 501)) keepAlive.push_back(Now() - t0);
    Advance(1);
  }
  EXPECT_EQ(keepAlive, (std::vector<uint32_t>{0, 39, 78, 117}));
  EXPECT_EQ(Contact(501).bLinkReported, 1);
}

TEST_F(WatchTest, ChangedPresenceIsToldToEveryReachableContactOnce) {
  Watch();  // what the sign-in changed is told to nobody
  AddContact(501, Reached(3));
  AddContact(502, Reached(0));
  LinkChunkRecord unreached = Reached(0);
  unreached.bLinkAlive = 0;
  AddContact(503, unreached);
  IActEnv_SetMyDirtyNote(1);
  IActEnv_SetMyDirtyUserDoc(1);
  Advance(1);
  Watch();
  for (uint64_t who : {501u, 502u}) {
    SCOPED_TRACE(who);
    std::vector<uint16_t> classes;
    for (const Posted& p : posted)
      if (p.ui32ServiceNo == 111700 && p.At<uint64_t>(8) == who) classes.push_back(p.ui16Class);
    EXPECT_EQ(classes, (std::vector<uint16_t>{20, 26}));
  }
  EXPECT_EQ(Count(111700, 503), 0u);
  uint8_t flag = 1;
  IActEnv_GetMyDirtyNote(&flag);
  EXPECT_EQ(flag, 0);
  posted.clear();
  Advance(1);
  Watch();
  EXPECT_EQ(Count(111700), 0u);
}

TEST_F(WatchTest, AContactToAnnounceToGetsEveryKindOnce) {
  Watch();
  LinkChunkRecord c = Reached(3);
  c.bPrsnAnnounce = 1;
  AddContact(501, c);
  Watch();
  std::vector<uint16_t> classes;
  for (const Posted& p : posted)
    if (p.ui32ServiceNo == 111700) {
      classes.push_back(p.ui16Class);
      EXPECT_EQ(p.At<uint64_t>(8), 501u);
    }
  std::sort(classes.begin(), classes.end());  // the dispatch goes by class
  EXPECT_EQ(classes, (std::vector<uint16_t>{20, 22, 24, 26, 34, 42, 48}));
  EXPECT_EQ(Contact(501).bPrsnAnnounce, 0);
  posted.clear();
  Watch();
  EXPECT_EQ(Count(111700), 0u);
}

// Without a block the run ends with its line: the contacts after it wait,
// and the change flags stay for the next run.
TEST_F(WatchTest, AMissingBlockEndsTheRun) {
  Watch();
  LinkChunkRecord first = Reached(3);
  first.tmLastKeepAlive = 0;
  AddContact(501, first);
  AddContact(502, first);
  posted.clear();
  IActEnv_SetMyDirtyNote(1);
  std::vector<void*> taken;
  while (void* b = VekorAllocMem(1)) taken.push_back(b);
  Advance(1);
  Watch();
  EXPECT_TRUE(
      LogHas("CWatchTimeOut4KeepAliveThread::DoWatch4TimeOut() SendC2C_IMPKeepAlive_FromLocVco error: pcemsg2 == NULL"));
  EXPECT_EQ(Contact(501).tmLastKeepAlive, 0u);
  EXPECT_TRUE(posted.empty());
  for (void* b : taken) VekorFreeMem(1, b);
  Advance(1);
  Watch();
  EXPECT_EQ(Count(110601, 501), 1u);
  EXPECT_EQ(Count(110601, 502), 1u);
  EXPECT_EQ(Count(111700), 2u);  // the note, to each
}

// A relay-to entry that heard no relay keep-alive for more than 150 s is
// no longer forwarded to.
TEST_F(WatchTest, AQuietRelayToEntryStopsBeingForwardedTo) {
  ASSERT_TRUE(ILink_AddRelay2ActRes(1, 601));
  ASSERT_TRUE(ILink_AddRelay2ActRes(1, 602));
  for (auto [zvid, age] : {std::pair<uint64_t, int>{601, 150}, {602, 151}}) {
    Relay2ChunkRecord r{};
    int32_t i = ILink_GetRelay2ActResIndexBySrvClsZVID(1, zvid);
    ASSERT_TRUE(ILink_GetRelay2Chunk(i, &r));
    r.bActive = 1;
    r.tmLastKeepAlive = Now() - age;
    ASSERT_TRUE(ILink_SetRelay2Chunk(i, &r));
  }
  Watch();
  for (auto [zvid, active] : {std::pair<uint64_t, int>{601, 1}, {602, 0}}) {
    Relay2ChunkRecord r{};
    ASSERT_TRUE(ILink_GetRelay2Chunk(ILink_GetRelay2ActResIndexBySrvClsZVID(1, zvid), &r));
    EXPECT_EQ(r.bActive, active) << zvid;
  }
}

}  // namespace

namespace {

TVekorVcoLogEntry* MakeLinkerRecorder(uint16_t classNo, uint16_t, uint64_t) {
  return new lktest::RecordingVco<TVekorEnvironmentSrv>(classNo);
}

// The linker recorded in place of the real one: until it turns the account
// offline, every run asks again.
class SilentServerTest : public ClockFirst, public lktest::LinkerTest {
 protected:
  void SetUp() override {
    VekorSetVcoFactory(2, &MakeLinkerRecorder);
    LinkerTest::SetUp();
  }
  void TearDown() override {
    LinkerTest::TearDown();
    VekorSetVcoFactory(2, nullptr);
  }
};

TEST_F(SilentServerTest, EveryRunAsksTheLinkerToTurnOffline) {
  Device().bOnline = 1;
  Env().bSignedOut = 0;
  Env().bValid = 1;
  Device().tmLastServerReply = static_cast<int32_t>(plat::TimeNow()) - 151;
  for (int run = 0; run < 3; ++run) {
    VekorWatchTimeOut4KeepAlive();
    Run();
    clock.Advance(1000);
  }
  EXPECT_EQ(PostedTo(2), (std::vector<uint32_t>{130005, 130005, 130005}));
  EXPECT_EQ(PostedTo(1), std::vector<uint32_t>{});  // no keep-alive, no contact
}

}  // namespace
