/*
 * Drives the hello VCO through its public methods and checks what comes out: return values, queue
 * and ring contents, pool usage and log lines. The queue and ring tests put entries in, take them
 * out again and compare the used blocks of the pools, so ownership on success and on refusal is
 * covered as well as order. The session tests first store contacts, relay slots and device slots
 * in the engine's tables and then offer packages from chosen addresses, because the check reads
 * those tables at the moment of the call. The settable clock makes the time stamps and the 30 s
 * limit exact.
 */
#include "corehub/protocol/hellovco.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "corehub/protocol/protocol_fixture.h"

namespace {

using prtest::kLoopback;
using prtest::kMySrvCls;
using prtest::kMyZVID;
using prtest::ProtocolTest;

// A contact's and an own relay slot with what the checks read; the rest zero.
LinkRelaySlotRecord LinkSlot(int32_t state, uint32_t ip, uint16_t port) {
  // State 2 makes the slot a road for the contact's packages; in another state a valid slot still
  // lets the relay checks 640107 and 640108 through.
  LinkRelaySlotRecord s{};
  s.bActive = 1;
  s.nState = state;
  s.ui32IP = ip;
  s.ui16Port = port;
  return s;
}

// An own slot counts as an answered relay peer when it is valid, in state 2 and matches both
// address and port, so the state is what the tests vary to get a peer that has not answered.
SysRelaySlotRecord OwnSlot(int32_t state, uint32_t ip, uint16_t port) {
  SysRelaySlotRecord s{};
  s.bValid = 1;
  s.nState = state;
  s.ui32RelayIP = ip;
  s.ui16RelayPort = port;
  return s;
}

class HelloTest : public ProtocolTest {
 protected:
  // The block comes from pool 14, the wire pool of size class 0, so it must go back with class 0.
  // The tag travels in the wire code to tell entries apart, and the source address stays zero.
  // Whoever takes the entry out of the ring frees the block; a full ring frees it itself.
  THelRecvEntry RecvEntry(uint32_t tag) {
    THelRecvEntry e{};
    e.ui32WireCode = tag;
    e.pPackage = static_cast<uint8_t*>(g_pPools[14]->Alloc());
    e.ui16SizeClass = 0;
    return e;
  }
};

TEST_F(HelloTest, IsTheEnvironmentVcoOfClassOneWithRingsOfThePoolTable) {
  EXPECT_EQ(g_pVcoHello, static_cast<TVekorVcoLogEntry*>(m_hello));
  EXPECT_EQ(m_hello->m_ui16VcoClassNo, 1);
  // The capacity is the smaller of the pool table's block count and the number of entries that fit
  // in the pool's space, so a change to either can move this number.
  EXPECT_EQ(m_hello->m_ui32RecvCapacity, 3000u);
  EXPECT_EQ(m_hello->m_ui32SendCapacity, 3000u);
  EXPECT_EQ(m_hello->ResendSchedule[0], 1);
  EXPECT_EQ(m_hello->ResendSchedule[1], 2);
}

TEST_F(HelloTest, PostedMessagesQueueInOrderWithTheirPayloads) {
  uint8_t* a = static_cast<uint8_t*>(VekorAllocMem(1));
  VekorPostMessage2(0, 1, 0, 0, 110601, a, 16, 1);
  VekorPostMessage2(0, 1, 0, 0, 130200, nullptr, 0, c_ui16ZvPackageTypeNone);
  // The dispatch is what runs VcoProc and so fills the hello queue; before it the messages are
  // merely posted.
  VekorMsgDispatch();
  ASSERT_EQ(m_hello->HelloQueueCount(), 2u);
  THelMsgEntry n;
  ASSERT_EQ(m_hello->GetHelloMsgQueue(n), 1);
  EXPECT_EQ(n.ui32ServiceNo, 110601u);
  EXPECT_EQ(n.ui16PackageType, 1);
  // The same pointer comes back: the queue passes the payload on without copying it, and whoever
  // takes the node must free it, as the end of this test does.
  EXPECT_EQ(n.pPayload, a);
  EXPECT_EQ(n.pSendEntry, nullptr);
  ASSERT_EQ(m_hello->GetHelloMsgQueue(n), 1);
  EXPECT_EQ(n.ui32ServiceNo, 130200u);
  EXPECT_EQ(n.pPayload, nullptr);
  EXPECT_EQ(m_hello->GetHelloMsgQueue(n), 0);
  // The tail has to be cleared together with the head, or the next put would link its node behind
  // a deleted one.
  EXPECT_EQ(m_hello->m_pHelloTail, nullptr);
  VekorFreeMem(1, a);
}

TEST_F(HelloTest, NodeThatCannotBeMadeFreesThePayloadButNotTheSendEntry) {
  uint8_t* payload = static_cast<uint8_t*>(VekorAllocMem(2));
  THelMsgEntry n{130100, 2, payload, nullptr, nullptr};
  // The counter goes down with each refused node, so a value of 1 fails just the next put and has
  // to be set again for the second half.
  CVcoHello::s_nFailNodeAllocs = 1;
  EXPECT_EQ(m_hello->PutHelloMsgQueue(n), 0);
  EXPECT_EQ(n.pPayload, nullptr);
  EXPECT_EQ(Used(2), 0u);
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"CVcoHello::PutHelloMsgQueue() error: pHelMsg == NULL"});

  auto* se = static_cast<THelSendEntry*>(g_pPools[10]->Alloc());
  THelMsgEntry ready{640201, 0, nullptr, se, nullptr};
  CVcoHello::s_nFailNodeAllocs = 1;
  EXPECT_EQ(m_hello->PutHelloMsgQueue(ready), 0);
  // The payload is null here, so there is nothing for the queue to free, and the pool-10 entry is
  // still in use. The caller has to return it.
  EXPECT_EQ(Used(10), 1u);
  g_pPools[10]->Free(se);
  EXPECT_EQ(m_hello->HelloQueueCount(), 0u);
}

TEST_F(HelloTest, ReceiveRingRefusesTheSlotAfterCapacityAndWraps) {
  const uint32_t cap = m_hello->m_ui32RecvCapacity;
  // Walk the indexes up to the end of the ring first.
  for (uint32_t i = 0; i < cap - 1; ++i) {
    THelRecvEntry e = RecvEntry(i);
    ASSERT_EQ(m_hello->PutUdpRecvQueue(e), 1);
    THelRecvEntry out;
    ASSERT_EQ(m_hello->GetUdpRecvQueue(out), 1);
    CVcoHello::FreeRecvPackage(out, 0);
  }
  // Each put and get pair moves both indexes by one. With a capacity of 3000 they now stand at
  // 2999, so tag 7000 goes into slot 2999 and tag 7001 into (2999 + 1) % 3000 = 0, which leaves
  // the write index at 1.
  EXPECT_EQ(m_hello->m_ui32RecvWrite, cap - 1);
  // Two more: the second one lands in slot 0.
  for (uint32_t tag : {7000u, 7001u}) {
    THelRecvEntry e = RecvEntry(tag);
    ASSERT_EQ(m_hello->PutUdpRecvQueue(e), 1);
  }
  EXPECT_EQ(m_hello->m_ui32RecvWrite, 1u);
  THelRecvEntry out;
  ASSERT_EQ(m_hello->GetUdpRecvQueue(out), 1);
  EXPECT_EQ(out.ui32WireCode, 7000u);
  EXPECT_EQ(m_hello->m_ui32RecvRead, 0u);
  CVcoHello::FreeRecvPackage(out, 0);
  ASSERT_EQ(m_hello->GetUdpRecvQueue(out), 1);
  EXPECT_EQ(out.ui32WireCode, 7001u);
  CVcoHello::FreeRecvPackage(out, 0);
  EXPECT_EQ(Used(14), 0u);

  // A full ring (slots without blocks: pool 14 has fewer blocks than the
  // ring has slots) refuses the next datagram and frees its block.
  for (uint32_t i = 0; i < cap; ++i) {
    // These entries share the zero source address and go far beyond the share of 128 waiting
    // packages. The put still takes them, since it tests the ring's capacity alone; the share is a
    // separate question that callers ask through RecvShareTaken.
    THelRecvEntry e{};
    e.ui32WireCode = i;
    ASSERT_EQ(m_hello->PutUdpRecvQueue(e), 1);
  }
  THelRecvEntry extra = RecvEntry(9999);
  EXPECT_EQ(m_hello->PutUdpRecvQueue(extra), 0);
  // The entry is passed by reference, so freeing the block also clears the caller's pointer and a
  // second free through it does nothing.
  EXPECT_EQ(extra.pPackage, nullptr);
  EXPECT_EQ(m_hello->m_ui32RecvCount, cap);
  EXPECT_EQ(Used(14), 0u);
  EXPECT_TRUE(NewLogLines().empty());
}

TEST_F(HelloTest, FullSendRingFreesBothBlocksAndKeepsTheRecord) {
  const uint32_t cap = m_hello->m_ui32SendCapacity;
  THelSendEntry e{};
  for (uint32_t i = 0; i < cap; ++i) {
    // One record can be reused for the whole loop because the ring copies it into its slot.
    e.ui32WireCode = i;
    ASSERT_EQ(m_hello->PutUdpSendQueue(e), 1);
  }
  THelSendEntry extra{};
  // Size class 2 puts the plain block in pool 18 + 2 = 20 and the wire block in pool 14 + 2 = 16.
  extra.ui16SizeClass = 2;
  extra.pPackagePlain = static_cast<uint8_t*>(g_pPools[20]->Alloc());
  extra.pPackageWire = static_cast<uint8_t*>(g_pPools[16]->Alloc());
  EXPECT_EQ(m_hello->PutUdpSendQueue(extra), 0);
  EXPECT_EQ(extra.pPackagePlain, nullptr);
  EXPECT_EQ(extra.pPackageWire, nullptr);
  EXPECT_EQ(Used(20), 0u);
  EXPECT_EQ(Used(16), 0u);
  THelSendEntry head;
  ASSERT_EQ(m_hello->PeekUdpSendQueue(head), 1);
  EXPECT_EQ(head.ui32WireCode, 0u);
  // A second peek returns the same head: peeking consumes nothing, and the entry leaves the ring
  // when the head is dropped.
  ASSERT_EQ(m_hello->PeekUdpSendQueue(head), 1);
  EXPECT_EQ(head.ui32WireCode, 0u);
  m_hello->DropUdpSendQueueHead();
  ASSERT_EQ(m_hello->PeekUdpSendQueue(head), 1);
  EXPECT_EQ(head.ui32WireCode, 1u);
}

class SessionCheckTest : public HelloTest {
 protected:
  // Offers a package from the loopback peer address, by default to the signed-in account. The two
  // zeros are the direct flag and the session number, which the check does not read.
  int Check(uint32_t code, uint16_t senderCls, uint64_t sender, uint16_t destCls = kMySrvCls,
            uint64_t dest = kMyZVID) {
    return m_hello->CheckInClientSession(kLoopback, m_peerPort, 0, senderCls, sender, destCls, dest, code, 0);
  }
};

TEST_F(SessionCheckTest, AcceptsContactsAndWhatStrangersMaySendOnlyForTheSignedInAccount) {
  int contact = AddContact(1, 500);
  // The destination is compared for kinds that are not relay codes, so 640109 and 640505 pass
  // although they are addressed to 1:77. The package without sender returns before that
  // comparison, as 640101 is not a kind that must name one. Account 900 is no contact, so its
  // result depends on the kind alone.
  struct Case {
    const char* what;
    uint32_t code;
    uint16_t senderCls;
    uint64_t sender;
    uint16_t destCls;
    uint64_t dest;
    int expect;
  } cases[] = {
      {"package without sender", 640101, 0, 0, 0, 0, 1},
      {"contact's chat", 640301, 1, 500, kMySrvCls, kMyZVID, 1},
      {"contact's chat to another account", 640301, 1, 500, kMySrvCls, kMyZVID + 1, 0},
      {"relay keep-alive to another account", 640109, 1, 500, 1, 77, 1},
      {"relay wrapper to another account", 640505, 1, 900, 1, 77, 1},
      {"stranger's chat", 640301, 1, 900, kMySrvCls, kMyZVID, 0},
      {"stranger's presence", 640401, 1, 900, kMySrvCls, kMyZVID, 0},
      {"stranger's LAN reply", 640106, 1, 900, kMySrvCls, kMyZVID, 0},
      {"stranger's keep-alive", 640103, 1, 900, kMySrvCls, kMyZVID, 1},
      {"stranger's LAN check", 640105, 1, 900, kMySrvCls, kMyZVID, 1},
      {"stranger's relay check", 640107, 1, 900, kMySrvCls, kMyZVID, 1},
  };
  // The clock is set in milliseconds and the record keeps seconds, hence 1800000000 below.
  m_clock.Set(1800000000000LL);
  for (const Case& c : cases) EXPECT_EQ(Check(c.code, c.senderCls, c.sender, c.destCls, c.dest), c.expect) << c.what;
  LinkChunkRecord r = Contact(contact);
  EXPECT_EQ(r.tmLastHeard, 1800000000u);
  EXPECT_EQ(r.tmFirstHeard, 1800000000u);
  // Accepting a stranger's keep-alive or check does not itself add a contact.
  EXPECT_EQ(ILink_GetLinkActResCount(), 1);
  // Refusals for a wrong destination or a stranger's kind are silent; a contact off its roads and
  // an odd service class are logged.
  EXPECT_TRUE(NewLogLines().empty());
  // The first-seen time stays once set.
  m_clock.Advance(5000);
  EXPECT_EQ(Check(640301, 1, 500), 1);
  r = Contact(contact);
  EXPECT_EQ(r.tmLastHeard, 1800000005u);
  EXPECT_EQ(r.tmFirstHeard, 1800000000u);
}

TEST_F(SessionCheckTest, ContactsPackagesCountOnlyFromTheContactsRoads) {
  int contact = AddContact(1, 500);
  LinkChunkRecord c = Contact(contact);
  c.ui32LanIP = 0x0A000005;
  c.ui16LanPort = 7001;
  c.ui32PublicIP = 0x0B000006;
  c.ui16PublicPort = 7002;
  c.aRelaySlots[0] = LinkSlot(2, 0x0C000007, 7003);
  c.aRelaySlots[1] = LinkSlot(1, 0x0C000008, 7004);  // not usable yet
  // The chunk is a copy, so the changed addresses and slots count once they are written back.
  ASSERT_TRUE(ILink_SetChunk(contact, &c));
  SysDeviceRecord d = Device();
  d.aRelaySlots[0] = OwnSlot(2, 0x0F000001, 7201);
  d.aRelaySlots[1] = OwnSlot(0, 0x0F000002, 7202);  // not answered yet
  ISysEnv_SetSysDevice(&d);
  // Address and port must match as a pair. The slot in state 1 separates the kinds: 640107 and
  // 640108 pass through it, while chat and the keep-alive 640103 do not.
  struct Case {
    const char* what;
    uint32_t code;
    uint32_t ip;
    uint16_t port;
    int expect;
  } cases[] = {
      {"chat from its LAN address", 640301, 0x0A000005, 7001, 1},
      {"chat from its public address", 640301, 0x0B000006, 7002, 1},
      {"chat through the server relay", 640301, kLoopback, m_serverPort, 1},
      {"chat through a usable relay", 640301, 0x0C000007, 7003, 1},
      {"chat through a relay not yet usable", 640301, 0x0C000008, 7004, 0},
      {"relay check reply through a relay not yet usable", 640108, 0x0C000008, 7004, 1},
      {"relay check reply from a stranger's address", 640108, 0x0D000009, 7002, 0},
      {"chat from its public address, other port", 640301, 0x0B000006, 7005, 0},
      {"presence from a stranger's address", 640401, 0x0D000009, 7002, 0},
      {"LAN reply from a stranger's address", 640106, 0x0D000009, 7002, 0},
      {"keep-alive from its public address", 640103, 0x0B000006, 7002, 1},
      {"keep-alive through the server relay", 640103, kLoopback, m_serverPort, 1},
      {"keep-alive from a new address", 640103, 0x0D000009, 7002, 0},
      {"keep-alive through a relay not yet usable", 640103, 0x0C000008, 7004, 0},
      {"relay check through a relay not yet usable", 640107, 0x0C000008, 7004, 1},
      // A forwarding relay passes on anyone's check: the contact's slots
      // must name it.
      {"relay check forwarded by an own relay peer that answered", 640107, 0x0F000001, 7201, 0},
      {"relay check through an own relay peer not yet answered", 640107, 0x0F000002, 7202, 0},
      {"relay check from a stranger's address", 640107, 0x0D000009, 7002, 0},
      {"relay check from its public address, other port", 640107, 0x0B000006, 7005, 0},
      {"LAN check from its LAN address", 640105, 0x0A000005, 7001, 1},
      {"LAN check from its public address, other port", 640105, 0x0B000006, 7005, 0},
      {"chat that names no sender", 640301, 0x0A000005, 7001, 0},
  };
  for (const Case& k : cases) {
    // The label steers the case: one containing "no sender" is sent with class and account 0, so
    // rewording it would change what is tested.
    bool named = std::string(k.what).find("no sender") == std::string::npos;
    EXPECT_EQ(m_hello->CheckInClientSession(k.ip, k.port, 0, named ? 1 : 0, named ? 500 : 0, kMySrvCls, kMyZVID,
                                            k.code, 0),
              k.expect)
        << k.what;
  }
  std::vector<std::string> lines = NewLogLines();
  ASSERT_FALSE(lines.empty());
  // The first refusal in table order is the chat through the slot in state 1; its address
  // 0x0C000008 is in host order and prints as 12.0.0.8.
  EXPECT_EQ(lines[0], "CVcoHello::CheckInClientSession() wire code 640301 of 1:500 from 12.0.0.8:7004 refused");
}

// A contact's keep-alive from elsewhere changes nothing but asks the server
// where the contact is: once per contact within 30 s, again after.
TEST_F(SessionCheckTest, AKeepAliveFromElsewhereAsksTheServerWhereTheContactIsAtMostEveryThirtySeconds) {
  // Both contacts get the same public address, so the separate limits seen below can come only
  // from the account key.
  for (uint64_t id : {500u, 501u}) {
    int contact = AddContact(1, id);
    LinkChunkRecord c = Contact(contact);
    c.ui32PublicIP = 0x0B000006;
    c.ui16PublicPort = 7002;
    ASSERT_TRUE(ILink_SetChunk(contact, &c));
  }
  // Moves the clock on by the given seconds, offers a package from an address on no road of the
  // contact, and returns the accounts the server would be asked about.
  auto asked = [&](uint32_t code, uint64_t id, int64_t after) {
    m_clock.Advance(after * 1000);
    EXPECT_EQ(m_hello->CheckInClientSession(0x0D000009, 7002, 0, 1, id, kMySrvCls, kMyZVID, code, 0), 0);
    VekorMsgDispatch();
    std::vector<uint64_t> accounts;
    THelMsgEntry n;
    while (m_hello->GetHelloMsgQueue(n)) {
      EXPECT_EQ(n.ui32ServiceNo, 131400u);
      // The request carries the service class at offset 0 and the account number at offset 8
      // behind the message head.
      const uint8_t* d = n.pPayload + c_ui32VekorMsgHeadSize;
      uint16_t cls;
      uint64_t zvid;
      std::memcpy(&cls, d, 2);
      std::memcpy(&zvid, d + 8, 8);
      EXPECT_EQ(cls, 1);
      accounts.push_back(zvid);
      VekorFreeMem(n.ui16PackageType, n.pPayload);
    }
    return accounts;
  };
  using V = std::vector<uint64_t>;
  // In seconds from the start, contact 500 is asked about at 0 and not at 29. Contact 501 has its
  // own entry and is asked about at 29. At 30 the chat neither asks nor restarts the wait, so the
  // keep-alive in that same second reaches the limit of 30 and asks again.
  EXPECT_EQ(asked(640103, 500, 0), V{500});
  EXPECT_EQ(asked(640103, 500, 29), V{});
  EXPECT_EQ(asked(640103, 501, 0), V{501});
  EXPECT_EQ(asked(640301, 500, 1), V{});  // a chat is only refused
  EXPECT_EQ(asked(640103, 500, 0), V{500});
  EXPECT_EQ(Contact(0).ui32PublicIP, 0x0B000006u);
  // The refusal returns before the time stamps are written, so a forged or stale address cannot
  // make the contact look alive.
  EXPECT_EQ(Contact(0).tmLastHeard, 0u);
}

// Forwarded packages count from a relay of a contact's usable slot, the
// address of an active relay-to entry, or an own relay peer that answered.
TEST_F(SessionCheckTest, RelayPeersAreTheRelaysOfUsableSlotsActiveEntriesAndAnsweredOwnRelays) {
  int contact = AddContact(1, 500);
  LinkChunkRecord c = Contact(contact);
  c.aRelaySlots[0] = LinkSlot(2, 0x0C000007, 7003);
  c.aRelaySlots[1] = LinkSlot(1, 0x0C000008, 7004);
  ASSERT_TRUE(ILink_SetChunk(contact, &c));
  ASSERT_TRUE(ILink_AddRelay2ActRes(1, 600));
  Relay2ChunkRecord r{};
  ASSERT_TRUE(ILink_GetRelay2Chunk(0, &r));
  // An entry that is not active is passed over even when its address matches.
  r.bActive = 1;
  r.ui32IP = 0x0E000001;
  r.ui16Port = 7101;
  ASSERT_TRUE(ILink_SetRelay2Chunk(0, &r));
  SysDeviceRecord d = Device();
  d.aRelaySlots[0] = OwnSlot(2, 0x0F000001, 7201);
  d.aRelaySlots[1] = OwnSlot(0, 0x0F000002, 7202);  // not answered yet
  ISysEnv_SetSysDevice(&d);
  struct Case {
    const char* what;
    uint32_t ip;
    uint16_t port;
    bool expect;
  } cases[] = {
      {"relay of a usable slot", 0x0C000007, 7003, true},
      {"relay of a slot not yet usable", 0x0C000008, 7004, false},
      {"active relay-to entry", 0x0E000001, 7101, true},
      {"own relay peer that answered", 0x0F000001, 7201, true},
      {"own relay peer not yet answered", 0x0F000002, 7202, false},
      {"own relay peer's address, other port", 0x0F000001, 7202, false},
      {"nobody's", 0x0D000009, 7002, false},
  };
  // The lookup takes no account: a usable slot of any contact is enough, which makes it wider than
  // the road check for one contact.
  for (const Case& k : cases) EXPECT_EQ(ZvFromRelayPeer(k.ip, k.port), k.expect) << k.what;
}

TEST_F(SessionCheckTest, RefusesEverythingWhileNotSignedInAtTheServerAndOddServiceClasses) {
  AddContact(1, 500);
  // 0x7FFF is the lowest class refused, and the test comes before the contact lookup.
  EXPECT_EQ(Check(640103, 0x7FFF, 500), 0);
  EXPECT_EQ(NewLogLines(),
            std::vector<std::string>{"CVcoHello::CheckInClientSession() failure ui16ServiceClass=32767"});
  SetSignedState(0, 0);
  // The same package without sender is accepted while signed in, so this shows that the sign-in
  // state is tested first.
  EXPECT_EQ(Check(640101, 0, 0, 0, 0), 0);
  EXPECT_EQ(Check(640301, 1, 500), 0);
}

}  // namespace
