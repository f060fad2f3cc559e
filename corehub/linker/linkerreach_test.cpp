// What contacts, relay peers and installations send the local linker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/linker/linker_fixture.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/storage.h"
#include "platform/clock.h"

namespace {

using lktest::Data;

constexpr uint64_t kFriend = 88001;
constexpr uint32_t kPubIp = 0x0A000005, kLanIp = 0xC0A80105;
constexpr uint16_t kPubPort = 5000, kLanPort = 6000;

// Every test starts with one listed contact, kFriend, not yet heard from, behind a NAT as far as
// its messages say, and with the relay 0x0B000001:8001 in its first slot. Tests that need another
// state read the contact's record, change it and write it back before sending.
class ReachTest : public lktest::ContactsTest {
 protected:
  void SetUp() override {
    ContactsTest::SetUp();
    SetDeviceOpen(false);
    // The contact as the server's list gives it.
    Data d(1224);
    d.Put<uint16_t>(24 + 36, 1).Put<uint64_t>(24 + 40, kFriend).Put<uint32_t>(24 + 56, 900);
    d.Put<uint32_t>(24 + 64, kPubIp).Put<uint16_t>(24 + 68, kPubPort).Put<uint32_t>(24 + 72, kLanIp).Put<uint16_t>(24 + 76, kLanPort);
    // The relay at the head of the entry is the one Check() names; the relay tests expect to find
    // it in aRelaySlots[0].
    d.Put<uint32_t>(24 + 0, 0x0B000001).Put<uint16_t>(24 + 4, 8001);
    ToLinker(100006, d, 7);
    // Whatever the list itself caused is forgotten here, so the counts in the tests cover only
    // their own messages.
    posted.clear();
    mainForm.sent.clear();
  }
  // A contact message (100012-100014).
  static Data KeepAlive(uint64_t zvid, const char* nick = "friend", uint16_t photo = 0) {
    // The flags at 24 (not behind a NAT) and 28 (came through the server relay) are left for the
    // tests to set.
    Data d(64);
    d.Put<uint16_t>(0, 1).Put<uint64_t>(8, zvid).Put<uint32_t>(16, kPubIp).Put<uint16_t>(20, kPubPort);
    d.Put<uint32_t>(32, kLanIp).Put<uint16_t>(36, kLanPort).Put<uint16_t>(50, photo).Put<uint32_t>(60, 901);
    // The name starts at 38 and the photo number at 50, so nick may have at most 12 bytes; copied
    // last, a longer one would overwrite the photo number.
    std::memcpy(d.bytes.data() + 38, nick, std::strlen(nick));
    return d;
  }
  // A LAN check or relay check (100015-100018) of the sender.
  static Data Check(uint64_t zvid) {
    Data d(50);
    d.Put<uint16_t>(0, 1).Put<uint64_t>(8, zvid).Put<uint32_t>(16, kPubIp).Put<uint16_t>(20, kPubPort);
    // Both relay addresses are the same, so a test that has to tell them apart must overwrite one.
    d.Put<uint32_t>(24, 0x0B000001).Put<uint16_t>(28, 8001).Put<uint32_t>(32, 0x0B000001).Put<uint16_t>(36, 8001);
    return d;
  }
};

TEST_F(ReachTest, PackagesOfStrangersAreDroppedWithALine) {
  struct Case {
    uint32_t serviceNo;
    uint16_t type;
    const char* handler;
  };
  const Case cases[] = {
      {100014, 2, "ProcRecvC2C_IMPKeepAlive"},  {100015, 1, "ProcRecvC2C_IMPCheck4Local"},
      {100016, 1, "ProcRecvC2C_IMPReply4Local"}, {100017, 2, "ProcRecvC2C_IMPCheck4Relay"},
      {100018, 1, "ProcRecvC2C_IMPReply4Relay"},
  };
  // Taken before the messages, to show that a stranger's package adds no record.
  int32_t count = ILink_GetLinkActResCount();
  // Anyone can send these: their lines are bounded to three a minute.
  plat::ManualClock clock;
  // The clock lives on this test's stack and must be detached before the test returns. The checks
  // in the loop are therefore EXPECTs: an ASSERT would leave early and skip that.
  plat::SetClock(&clock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serviceNo);
    // Just over a minute, so each of the five lines falls into a fresh minute; sent at one moment,
    // they could run into the bound of three.
    clock.Advance(61000);
    ToLinker(c.serviceNo, c.serviceNo == 100014 ? KeepAlive(99999) : Check(99999), c.type);
    EXPECT_TRUE(LogHas(std::string("CVcoLocalLinker::") + c.handler + "(): the sender is no contact, dropped"));
  }
  plat::SetClock(nullptr);
  EXPECT_EQ(ILink_GetLinkActResCount(), count);
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(mainForm.sent.empty());
}

TEST_F(ReachTest, TheFirstKeepAliveMakesTheContactReachableTheNextOnlyAChange) {
  ToLinker(100014, KeepAlive(kFriend), 2);
  EXPECT_EQ(CountPosted(110500), 1u);
  ASSERT_EQ(mainForm.Count(2287), 1u);
  // The window message carries the contact's index in the list, not its number.
  EXPECT_EQ(mainForm.sent[0].lParam, ILink_GetLinkActResIndexBySrvClsZVID(1, kFriend));
  LinkChunkRecord c = Contact(kFriend);
  EXPECT_EQ(c.bLinkAlive, 1);
  EXPECT_EQ(c.ui32PeerTag, 901u);
  EXPECT_STREQ(c.Nickname, "friend");
  EXPECT_NE(c.tmFirstHeard, 0u);

  // The counts are running totals: the same keep-alive again adds nothing, while a new name adds a
  // second 2287 but no second 110500, as the contact was already reachable.
  ToLinker(100014, KeepAlive(kFriend), 2);
  EXPECT_EQ(CountPosted(110500), 1u);
  EXPECT_EQ(mainForm.Count(2287), 1u);
  ToLinker(100014, KeepAlive(kFriend, "renamed"), 2);
  EXPECT_EQ(CountPosted(110500), 1u);
  EXPECT_EQ(mainForm.Count(2287), 2u);
  EXPECT_STREQ(Contact(kFriend).Nickname, "renamed");
}

TEST_F(ReachTest, AKeepAliveSetsTheModeByItsRoad) {
  struct Case {
    int32_t modeBefore;
    bool relayed;
    bool direct;       // the contact is not behind a NAT
    bool moved;        // its public address changed
    bool deviceOpen;
    int32_t mode;
    int32_t viaRelay;
  };
  // Example, the sixth row: mode 1, not relayed, the contact not behind a NAT, its address now
  // kPubIp + 1 and the device open give mode 3 with the relay flag cleared. In the last row both
  // ends are behind NATs, so the same move gives -1 and keeps the relay flag.
  const Case cases[] = {
      {1, true, false, false, false, 4, 1},   // through the server relay
      {-1, true, false, false, false, 4, 1},
      {0, true, false, false, false, 0, 1},
      {3, true, false, false, false, 3, 0},
      {1, true, true, true, true, 4, 1},      // from the server's address: no move
      {1, false, true, true, true, 3, 0},     // open on both ends
      {1, false, false, true, false, -1, 1},  // both behind NATs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    SetDeviceOpen(c.deviceOpen);
    LinkChunkRecord r = Contact(kFriend);
    // Already alive, so no case counts as the first keep-alive; the check for zero 110500 after
    // the loop rests on this.
    r.bLinkAlive = 1;
    r.nHandshakeType = c.modeBefore;
    r.bViaServerRelay = c.modeBefore == 3 ? 0 : 1;
    Write(kFriend, r);
    Data d = KeepAlive(kFriend);
    if (c.relayed) d.Put<uint32_t>(28, 1);
    if (c.direct) d.Put<uint32_t>(24, 1);
    if (c.moved) d.Put<uint32_t>(16, kPubIp + 1);
    ToLinker(100014, d, 2);
    r = Contact(kFriend);
    EXPECT_EQ(r.nHandshakeType, c.mode);
    EXPECT_EQ(r.bViaServerRelay, c.viaRelay);
    // A relayed keep-alive shows the server's address as its source, so only a direct one may
    // replace the stored public address.
    EXPECT_EQ(r.ui32PublicIP, c.moved && !c.relayed ? kPubIp + 1 : kPubIp);
    // Put the contact back where the list left it.
    r.ui32PublicIP = kPubIp;
    // The next case compares its source with the stored address; left at kPubIp + 1, an unmoved
    // contact would look moved.
    r.bSameAddr = 0;
    Write(kFriend, r);
  }
  EXPECT_EQ(CountPosted(110500), 0u);
}

// Sent to the contact's LAN address, a keep-alive comes from there: the
// public address stays the one the server listed, and nothing moved.
TEST_F(ReachTest, AKeepAliveThatCameByTheLanKeepsThePublicAddress) {
  for (int32_t mode : {0, 1, 3}) {
    SCOPED_TRACE(mode);
    SetDeviceOpen(mode == 3);
    LinkChunkRecord r = Contact(kFriend);
    r.bLinkAlive = 1;
    r.nHandshakeType = mode;
    r.bViaServerRelay = 0;
    Write(kFriend, r);
    Data fromLan = KeepAlive(kFriend);
    // The source differs from the listed public address and the contact claims to be open, which
    // would pass for a move if the source were not compared with the LAN address.
    fromLan.Put<uint32_t>(16, kLanIp).Put<uint16_t>(20, kLanPort).Put<uint32_t>(24, 1);
    ToLinker(100014, fromLan, 2);
    LinkChunkRecord c = Contact(kFriend);
    EXPECT_EQ(c.ui32PublicIP, kPubIp);
    EXPECT_EQ(c.ui16PublicPort, kPubPort);
    EXPECT_EQ(c.ui32LanIP, kLanIp);
    EXPECT_EQ(c.bSameAddr, 0);
    EXPECT_EQ(c.nHandshakeType, mode);
    EXPECT_EQ(c.bViaServerRelay, 0);
  }
}

TEST_F(ReachTest, AKeepAliveInModeOneReachesTheTunnel) {
  LinkChunkRecord r = Contact(kFriend);
  r.nHandshakeType = 1;
  Write(kFriend, r);
  // Neither relayed nor moved, so the mode stays 1 and the tunnel state is what changes.
  ToLinker(100014, KeepAlive(kFriend), 2);
  EXPECT_EQ(Contact(kFriend).nTunnelState, 2);
}

// The check came by the LAN: the contact's public address stays.
TEST_F(ReachTest, LanChecksAreAnsweredAndReachTheContact) {
  const LinkChunkRecord before = Contact(kFriend);
  Data fromLan = Check(kFriend);
  // The source is neither the listed public nor the listed LAN address; it must end up as the LAN
  // address only.
  fromLan.Put<uint32_t>(16, 0x0B000001).Put<uint16_t>(20, 8001);
  ToLinker(100015, fromLan, 1);
  LinkChunkRecord c = Contact(kFriend);
  EXPECT_EQ(c.ui32PublicIP, before.ui32PublicIP);
  EXPECT_EQ(c.ui16PublicPort, before.ui16PublicPort);
  EXPECT_EQ(c.nLanCheckState, 2);
  EXPECT_EQ(c.bLanCheckDone, 1);
  EXPECT_EQ(c.bLinkAlive, 1);
  EXPECT_EQ(c.ui32LanIP, 0x0B000001u);
  const lktest::Posted* answer = Find(110611);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->ui16Class, 1);
  EXPECT_EQ(answer->At<uint64_t>(8), kFriend);
  EXPECT_EQ(CountPosted(110500), 1u);
  // A reply is not answered.
  ToLinker(100016, Check(kFriend), 1);
  // Still one each: answering a reply would set two linkers answering each other without end, and
  // the contact was already reachable.
  EXPECT_EQ(CountPosted(110611), 1u);
  EXPECT_EQ(CountPosted(110500), 1u);
}

TEST_F(ReachTest, ARelayCheckIsAnsweredThroughItsRelay) {
  ToLinker(100017, Check(kFriend), 2);
  const lktest::Posted* answer = Find(110613);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->At<uint32_t>(0), 0x0B000001u);
  EXPECT_EQ(answer->At<uint16_t>(4), 8001);
  EXPECT_EQ(answer->At<uint64_t>(40), kFriend);
  // A check alone does not prove the road back, so the contact is not alive yet; the reply in the
  // next test is what brings 110500.
  EXPECT_EQ(Contact(kFriend).bLinkAlive, 0);
}

TEST_F(ReachTest, ARelayReplyOpensTheRelayRoadOnlyFromARelayOfTheContact) {
  struct Case {
    int32_t modeBefore;
    uint32_t fromIp;
    int32_t slotState;
    int32_t mode;
    int32_t viaRelay;
  };
  // In the first row the reply names 0x0B000009 while the contact's slot holds 0x0B000001, so
  // slot, mode and relay flag stay. In the last row the slot becomes usable and 110500 is posted,
  // yet mode 0 and its relay flag are kept.
  const Case cases[] = {
      {1, 0x0B000009, 0, 1, 1},  // no relay of the contact: nothing changes
      {1, 0x0B000001, 2, 2, 0}, {-1, 0x0B000001, 2, 2, 0}, {4, 0x0B000001, 2, 2, 0},
      {0, 0x0B000001, 2, 0, 1},  // a LAN road stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    LinkChunkRecord r = Contact(kFriend);
    r.nHandshakeType = c.modeBefore;
    r.bViaServerRelay = 1;
    r.bLinkAlive = 0;
    // Slot, alive flag and posts are reset for each case; a slot left at 2 by the case before
    // would hide a reply that did nothing.
    r.aRelaySlots[0].nState = 0;
    Write(kFriend, r);
    posted.clear();
    ToLinker(100018, Check(kFriend).Put<uint32_t>(24, c.fromIp), 1);
    r = Contact(kFriend);
    EXPECT_EQ(r.aRelaySlots[0].nState, c.slotState);
    EXPECT_EQ(r.nHandshakeType, c.mode);
    EXPECT_EQ(r.bViaServerRelay, c.viaRelay);
    EXPECT_EQ(CountPosted(110500), c.slotState == 2 ? 1u : 0u);
  }
}

TEST_F(ReachTest, ARelayKeepAliveCountsOnlyForAnEntryTheServerAnnounced) {
  Data ka = KeepAlive(kFriend);
  ka.Put<uint32_t>(16, 0x0E000001).Put<uint16_t>(20, 7100).Put<uint32_t>(60, 4242);
  ToLinker(100012, ka, 2);
  // A negative index means no entry: the keep-alive must not create one itself.
  EXPECT_LT(ILink_GetRelay2ActResIndexBySrvClsZVID(1, kFriend), 0);
  EXPECT_TRUE(LogHas("ProcRecvC2C_RelayKeepAlive(): no relay-to entry of the server for the sender, dropped"));
  // The server announces the sender with the value 4343; the keep-alive still carries 4242 and
  // leaves the entry inactive.
  ToLinker(100005, Data(20).Put<uint16_t>(0, 1).Put<uint64_t>(8, kFriend).Put<uint32_t>(16, 4343), 1);
  ToLinker(100012, ka, 2);  // not the value the server gave
  EXPECT_EQ(CountPosted(111801), 0u);
  Relay2ChunkRecord r{};
  int32_t i = ILink_GetRelay2ActResIndexBySrvClsZVID(1, kFriend);
  ASSERT_TRUE(ILink_GetRelay2Chunk(i, &r));
  EXPECT_EQ(r.bActive, 0);

  // With the announced value the entry becomes active, takes its address from the keep-alive and
  // is answered with 111801.
  ToLinker(100012, ka.Put<uint32_t>(60, 4343), 2);
  ASSERT_TRUE(ILink_GetRelay2Chunk(i, &r));
  EXPECT_EQ(r.bActive, 1);
  EXPECT_EQ(r.ui32IP, 0x0E000001u);
  EXPECT_EQ(r.ui16Port, 7100);
  EXPECT_NE(r.tmLastKeepAlive, 0u);
  const lktest::Posted* answer = Find(111801);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->At<uint64_t>(8), kFriend);
}

TEST_F(ReachTest, TheRelayAnswerMakesTheDevicesSlotUsable) {
  // The whole device record is written back, so it is read first to keep its other fields.
  SysDeviceRecord d{};
  ISysEnv_GetSysDevice(&d);
  d.aRelaySlots[1].bValid = 1;
  d.aRelaySlots[1].ui32RelayIP = 0x0F000001;
  d.aRelaySlots[1].ui16RelayPort = 9100;
  d.aRelaySlots[2].ui32RelayIP = 0x0F000001;  // not valid
  d.aRelaySlots[2].ui16RelayPort = 9100;
  ISysEnv_SetSysDevice(&d);
  // Slots 1 and 2 hold the same address, so only bValid decides which of them takes the state and
  // the relay's number 555.
  ToLinker(100013, Data(24).Put<uint16_t>(0, 1).Put<uint64_t>(8, 555).Put<uint32_t>(16, 0x0F000001).Put<uint16_t>(20, 9100), 2);
  ISysEnv_GetSysDevice(&d);
  EXPECT_EQ(d.aRelaySlots[1].nState, 2);
  EXPECT_EQ(d.aRelaySlots[1].ui64RelayZVID, 555u);
  EXPECT_NE(d.aRelaySlots[1].tmLastReply, 0);
  EXPECT_EQ(d.aRelaySlots[2].nState, 0);
}

TEST_F(ReachTest, ThePeerListKeepsOneRecordAnAddressAndAtMostItsBound) {
  auto peer = [](uint32_t ip, uint16_t port) { return Data(14).Put<uint32_t>(0, ip).Put<uint16_t>(4, port); };
  ToLinker(100011, peer(0x01020304, 0x0506), 1);
  ToLinker(100011, peer(0x01020304, 0x0506), 1);
  ASSERT_EQ(g_pZvwPeerRes->Count(), 1);
  // The key is the address as it lies in memory, in hex: 0x01020304 gives 04030201, port 0x0506
  // gives 0605, and two zero bytes follow.
  EXPECT_EQ(g_pZvwPeerRes->Strings(0), "0403020106050000");
  // Makes this record the oldest beyond doubt, so the test knows which one has to give way.
  g_pZvwPeerRes->Objects(0)->tmLastSeen = 1;  // heard from longest ago
  // Ports 1 to 255 add 255 records to the one already there, which fills the list to its bound of
  // 256.
  for (uint16_t port = 1; port < 256; ++port) ToLinker(100011, peer(0x0A0A0A0A, port), 1);
  ASSERT_EQ(g_pZvwPeerRes->Count(), 256);
  // The 257th address pushes out the record with the oldest tmLastSeen and the count stays at 256.
  ToLinker(100011, peer(0x0B0B0B0B, 1), 1);
  EXPECT_EQ(g_pZvwPeerRes->Count(), 256);
  EXPECT_LT(g_pZvwPeerRes->IndexOf("0403020106050000"), 0);
  // The sign-out fits the smallest block.
  ToLinker(100009, Data(8).Put<uint32_t>(0, 0x0B0B0B0B).Put<uint16_t>(4, 1), 0);
  EXPECT_EQ(g_pZvwPeerRes->Count(), 255);
}

TEST_F(ReachTest, AContactsSignOutReachesTheContactList) {
  ToLinker(100010, Data(16).Put<uint16_t>(0, 1).Put<uint64_t>(8, kFriend), 1);
  const lktest::Posted* p = Find(110501);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ui16Class, 7);
  EXPECT_EQ(p->At<uint64_t>(8), kFriend);
}

}  // namespace
