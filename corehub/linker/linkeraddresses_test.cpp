// The server's contact address lists, relay peers and relay-to values as
// the local linker stores them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/linker/linker_fixture.h"
#include "corehub/runtime/coretools.h"
#include "platform/window.h"

namespace {

using lktest::Data;

// A contact entry's addresses.
struct Addr {
  uint32_t pubIp;
  uint16_t pubPort;
  uint32_t lanIp;
  uint16_t lanPort;
};
// kNat has different public and LAN addresses, so bSameAddr comes out 0. kMoved differs from kNat
// in all four fields, which AddressDiffers takes as a move. kOpen repeats one address and port, so
// bSameAddr comes out 1.
constexpr Addr kNat{0x0A000005, 5000, 0xC0A80105, 6000};
constexpr Addr kMoved{0x0A000009, 5009, 0xC0A80109, 6009};
constexpr Addr kOpen{0x0A000007, 7000, 0x0A000007, 7000};

// The values are the service numbers Send posts to the linker, so they select the handler as well
// as the entry form.
enum class List { Short = 100002, Relay = 100006, One = 101408 };

// Builds the server's list messages byte by byte and reads back the notice they cause. The offsets
// repeat those of the linker's entry forms and have to change together with them.
class AddressListTest : public lktest::ContactsTest {
 protected:
  // Writes one entry of the list's form; slots as {ip, port, value}.
  static void PutEntry(Data& d, List list, int i, uint64_t zvid, const Addr& a, uint32_t session = 900,
                       const std::vector<std::array<uint32_t, 3>>& slots = {}) {
    // The two lists put their entries behind a 24 byte head, so relay entry 2 starts at 24 + 80 *
    // 2 = 184. The one-contact reply is a bare entry at 0 and ignores i.
    size_t at = list == List::Short ? 24 + 48 * i : list == List::Relay ? 24 + 80 * i : 0;
    size_t cls = 0, id = 8, words = 16, ses = 24, pub = 32, lan = 40;
    // The longer form opens with three relay slots of 12 bytes, so its class sits at 36 and the
    // number, aligned to 8, at 40.
    if (list != List::Short) cls = 36, id = 40, words = 48, ses = 56, pub = 64, lan = 72;
    d.Put<uint16_t>(at + cls, 1).Put<uint64_t>(at + id, zvid);
    d.Put<uint32_t>(at + words, 0x11).Put<uint32_t>(at + words + 4, 0x22).Put<uint32_t>(at + ses, session);
    d.Put<uint32_t>(at + pub, a.pubIp).Put<uint16_t>(at + pub + 4, a.pubPort);
    d.Put<uint32_t>(at + lan, a.lanIp).Put<uint16_t>(at + lan + 4, a.lanPort);
    // A short entry has no room for slots: writing them would overwrite its class and number. In
    // the longer form a fourth slot would run into the class at 36.
    for (size_t s = 0; s < slots.size() && list != List::Short; ++s)
      d.Put<uint32_t>(at + 12 * s, slots[s][0]).Put<uint16_t>(at + 12 * s + 4, static_cast<uint16_t>(slots[s][1]))
          .Put<uint32_t>(at + 12 * s + 8, slots[s][2]);
  }
  void Send(List list, const Data& d) {
    uint16_t type = list == List::One ? 2 : 7;
    ToLinker(static_cast<uint32_t>(list), d, type);
  }
  void SendOne(List list, uint64_t zvid, const Addr& a, const std::vector<std::array<uint32_t, 3>>& slots = {}) {
    // 1320 bytes hold a full short list, 24 + 27 * 48, and so also a full relay list, which ends
    // at 1224. 84 bytes are one 80 byte entry and the word behind it. What is not filled must read
    // as zero, or the list would not end after entry 0.
    Data d(list == List::One ? 84 : 1320);
    PutEntry(d, list, 0, zvid, a, 900, slots);
    Send(list, d);
  }
  // The accounts of the last contact-list notice.
  std::vector<uint64_t> Noticed() const {
    std::vector<uint64_t> out;
    const lktest::Posted* p = nullptr;
    // The last match wins, so a test that sends several lists sees the newest notice. No notice
    // and a notice without accounts both give an empty result.
    for (const lktest::Posted& q : posted)
      if (q.ui32ServiceNo == 110502) p = &q;
    if (!p) return out;
    EXPECT_EQ(p->ui16Class, 7);
    EXPECT_EQ(p->ui16Type, 6);
    // 27 pairs of 16 bytes fill the 432 byte notice. A full short list leaves no zero number at
    // its end, so the count has to stop the loop.
    for (size_t i = 0; i < 27 && p->At<uint64_t>(16 * i + 8) != 0; ++i) {
      EXPECT_EQ(p->At<uint16_t>(16 * i), 1);
      out.push_back(p->At<uint64_t>(16 * i + 8));
    }
    return out;
  }
};

// The full lists of 27 and 15 entries have no end marker and check the upper bound of the loop in
// ApplyList. The shorter ones check that it stops at a zero number.
TEST_F(AddressListTest, ListsAddEveryEntryUpToTheFirstWithoutNumberAndNoticeThem) {
  struct Case {
    List list;
    int filled;
    bool endMarker;
  };
  const Case cases[] = {{List::Short, 27, false}, {List::Relay, 15, false}, {List::Short, 3, true}, {List::Relay, 2, true}};
  // Each case moves on by 1000, so its contacts are new. Known ones would raise neither the
  // contact count nor the number of 2286 messages.
  uint64_t base = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.list));
    posted.clear();
    mainForm.sent.clear();
    int32_t before = ILink_GetLinkActResCount();
    Data d(1320);
    for (int i = 0; i < c.filled; ++i) PutEntry(d, c.list, i, base + i, kNat);
    // Behind a zero number nothing counts.
    if (c.endMarker) PutEntry(d, c.list, c.filled + 1, base + 500, kNat);
    Send(c.list, d);
    std::vector<uint64_t> expected;
    for (int i = 0; i < c.filled; ++i) expected.push_back(base + i);
    EXPECT_EQ(Noticed(), expected);
    EXPECT_EQ(ILink_GetLinkActResCount(), before + c.filled);
    EXPECT_LT(ILink_GetLinkActResIndexBySrvClsZVID(1, base + 500), 0);
    ASSERT_EQ(mainForm.Count(2286), static_cast<size_t>(c.filled));
    EXPECT_EQ(mainForm.sent.back().wParam, 255u);
    // The window message carries the contact's index, so the last one sent must point at the last
    // entry added.
    EXPECT_EQ(mainForm.sent.back().lParam, ILink_GetLinkActResIndexBySrvClsZVID(1, base + c.filled - 1));
    base += 1000;
  }
  EXPECT_EQ(VekorSetUpdLinkStatusSinceLoginOnline(1), 1);
  // Each new contact is saved with the list.
  std::string lnk;
  // 23001 is the second contact of the last case, whose base is 20000 + 3 * 1000. ApplyEntry
  // updates the disk cache after each add, so the last contact must be in the file too.
  ASSERT_TRUE(plat::ReadFile(AccountFolder(12345) + "Account.lnk.zv!", lnk));
  EXPECT_NE(lnk.find("23001"), std::string::npos);
}

// A list the server answered before the sign-out but that is read after
// it: the account's contact-list VCO is gone and so are its contacts.
TEST_F(AddressListTest, AListReadAfterTheSignOutIsDropped) {
  ToLinker(130004, Data(16).Put<uint16_t>(0, 1).Put<uint64_t>(8, 12345), 1);
  // Without the sign-out in force ApplyList would accept the lists, and the checks below would
  // fail for another reason.
  ASSERT_EQ(Env().bSignedOut, 1);
  uint64_t zvid = 40000;
  for (List list : {List::Short, List::Relay, List::One}) {
    SCOPED_TRACE(static_cast<int>(list));
    posted.clear();
    mainForm.sent.clear();
    // A fresh number for each list: an entry that got through would have to be added and would
    // show in the count.
    SendOne(list, zvid++, kNat);
    EXPECT_EQ(CountPosted(110502), 0u);
    EXPECT_EQ(ILink_GetLinkActResCount(), 0);
    EXPECT_EQ(mainForm.Count(2286), 0u);
  }
  EXPECT_FALSE(LogHas("idx < 0"));
}

TEST_F(AddressListTest, ANewContactGetsItsAddressesAndTheModeOfItsList) {
  struct Case {
    List list;
    bool deviceOpen;
    Addr addr;
    int32_t mode;
    int32_t viaRelay;
    int32_t relayKeepAlives;
  };
  // The short list looks at the device alone: 3 when open, else 1. The relay list gives 1 or -1
  // whatever the addresses are. The one-contact reply reaches 3 when the device is open and both
  // addresses agree, and then starts with three relay keep-alives.
  const Case cases[] = {
      {List::Short, false, kNat, 1, 1, 0},  {List::Short, true, kNat, 3, 0, 0},
      {List::Relay, false, kOpen, -1, 1, 0}, {List::Relay, true, kNat, 1, 1, 0},
      {List::One, true, kOpen, 3, 0, 3},    {List::One, true, kNat, 1, 1, 0},
      {List::One, false, kOpen, -1, 1, 0},
  };
  uint64_t zvid = 30000;
  for (const Case& c : cases) {
    SCOPED_TRACE(zvid);
    // Has to come before the list, because ApplyList asks for the device's state once and uses the
    // answer for all entries.
    SetDeviceOpen(c.deviceOpen);
    SendOne(c.list, zvid, c.addr);
    LinkChunkRecord r = Contact(zvid);
    EXPECT_EQ(r.nHandshakeType, c.mode);
    EXPECT_EQ(r.bViaServerRelay, c.viaRelay);
    EXPECT_EQ(r.nRelayKeepAlives, c.relayKeepAlives);
    EXPECT_EQ(r.bLinkReported, 1);
    EXPECT_EQ(r.bPrsnAnnounce, 1);
    // An address from the server does not count as contact. The flag rises when a package of the
    // contact itself arrives.
    EXPECT_EQ(r.bLinkAlive, 0);
    EXPECT_EQ(r.ui32PublicIP, c.addr.pubIp);
    EXPECT_EQ(r.ui16PublicPort, c.addr.pubPort);
    EXPECT_EQ(r.ui32LanIP, c.addr.lanIp);
    EXPECT_EQ(r.ui16LanPort, c.addr.lanPort);
    // Comparing the IPs is enough for these constants, whose ports agree exactly when the IPs do.
    // The linker compares the ports as well.
    EXPECT_EQ(r.bSameAddr, c.addr.pubIp == c.addr.lanIp ? 1 : 0);
    EXPECT_EQ(r.ui32PeerDevWord1, 0x11u);
    EXPECT_EQ(r.ui32PeerDevWord2, 0x22u);
    EXPECT_EQ(r.ui32PeerTag, 900u);
    EXPECT_NE(r.tmFirstHeard, 0u);
    EXPECT_EQ(r.tmLastHeard, r.tmFirstHeard);
    // The list carries no name, so the new contact is added with its number in place of one.
    EXPECT_EQ(std::string(r.Nickname), std::to_string(zvid));
    ++zvid;
  }
}

TEST_F(AddressListTest, AKnownContactStartsOverOnlyWhenItsAddressMoved) {
  struct Case {
    List list;
    bool moved;
    int32_t mode;         // after the list
    bool reached;         // the reached flag kept
    bool lanKept;         // the LAN check's fields kept
    bool tunnelKept;
  };
  // Mode 0 is the planted value, which SetMode never writes, so 0 here means the list left the
  // mode alone. The device is closed, hence -1 from the longer lists and 1 from the short one. The
  // short list keeps the LAN fields even after a move, because Restart returns before ResetChecks
  // for it.
  const Case cases[] = {
      {List::Relay, false, 0, true, true, true},
      {List::Relay, true, -1, false, false, false},
      {List::One, false, 0, true, true, true},
      {List::One, true, -1, false, false, false},
      // The short list sets the mode every time; told to use the public
      // address the contact asks for its tunnel again.
      {List::Short, false, 1, true, true, false},
      {List::Short, true, 1, false, true, false},
  };
  uint64_t zvid = 40000;
  SetDeviceOpen(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(zvid);
    // The first list only creates the contact. The second one below meets it as known, with
    // session 901 instead of 900 to show that the tag is taken even when no address moved.
    SendOne(c.list, zvid, kNat);
    LinkChunkRecord r = Contact(zvid);
    // Values no restart would leave behind, so each field shows whether it was reset.
    r.bLinkAlive = 1;
    r.nHandshakeType = 0;
    r.nSilentPeriods = 4;
    r.bLanCheckDone = 1, r.nLanCheckState = 2, r.nLanChecks = 3, r.tmLanCheck = 111;
    r.bTunnelDone = 1, r.nTunnelState = 2, r.nTunnelRequests = 3, r.tmTunnelRequest = 222;
    Write(zvid, r);
    // Drops the message the first list caused. A known contact must cause none.
    mainForm.sent.clear();
    Data d(c.list == List::One ? 84 : 1320);
    PutEntry(d, c.list, 0, zvid, c.moved ? kMoved : kNat, 901);
    Send(c.list, d);
    r = Contact(zvid);
    EXPECT_EQ(mainForm.Count(2286), 0u);
    EXPECT_EQ(r.ui32PeerTag, 901u);
    EXPECT_EQ(r.nHandshakeType, c.mode);
    EXPECT_EQ(r.bLinkAlive, c.reached ? 1 : 0);
    EXPECT_EQ(r.ui32PublicIP, (c.moved ? kMoved : kNat).pubIp);
    // The silence count is cleared together with the mode, so it stays at 4 just where the mode
    // stayed 0.
    EXPECT_EQ(r.nSilentPeriods, c.mode == 0 ? 4 : 0);
    EXPECT_EQ(r.nLanCheckState, c.lanKept ? 2 : 0);
    EXPECT_EQ(r.nLanChecks, c.lanKept ? 3 : 0);
    EXPECT_EQ(r.nTunnelState, c.tunnelKept ? 2 : 0);
    EXPECT_EQ(r.nTunnelRequests, c.tunnelKept ? 3 : 0);
    EXPECT_EQ(r.bTunnelDone, c.tunnelKept ? 1 : 0);
    // Times of the last checks stay.
    EXPECT_EQ(r.tmLanCheck, 111u);
    EXPECT_EQ(r.tmTunnelRequest, 222u);
    ++zvid;
  }
}

TEST_F(AddressListTest, AddressListsWithRelaysFillTheSlotsAndTheShortListLeavesThem) {
  // One complete relay, one without a port and one empty. The second must be stored with its value
  // 72 but stay inactive.
  const std::vector<std::array<uint32_t, 3>> slots = {{0x0B000001, 8001, 71}, {0x0B000002, 0, 72}, {0, 0, 0}};
  SendOne(List::Relay, 50000, kNat, slots);
  LinkChunkRecord r = Contact(50000);
  EXPECT_EQ(r.aRelaySlots[0].bActive, 1);
  EXPECT_EQ(r.aRelaySlots[0].ui32IP, 0x0B000001u);
  EXPECT_EQ(r.aRelaySlots[0].ui16Port, 8001);
  EXPECT_EQ(r.aRelaySlots[0].ui16SlotWord, 1);
  EXPECT_EQ(r.aRelaySlots[0].nSlotValue, 71);
  EXPECT_EQ(r.aRelaySlots[1].bActive, 0);  // no port
  EXPECT_EQ(r.aRelaySlots[1].nSlotValue, 72);
  EXPECT_EQ(r.aRelaySlots[2].bActive, 0);

  // ServerSlot starts from an empty record, so a state of 2 would not survive a rewrite of the
  // slots.
  r.aRelaySlots[0].nState = 2;
  Write(50000, r);
  // The moved address matters: it sends the known contact through Restart, which must still leave
  // the slots alone for the short list.
  SendOne(List::Short, 50000, kMoved);
  EXPECT_EQ(Contact(50000).aRelaySlots[0].nState, 2);
  EXPECT_EQ(Contact(50000).aRelaySlots[0].ui32IP, 0x0B000001u);

  // The one-contact reply takes its slots and the channel of the new contact.
  Data d(84);
  PutEntry(d, List::One, 0, 50001, kNat, 900, {{0x0B000003, 8003, 73}});
  // The word behind the entry is handed on when the contact is added. For a contact already known
  // it would have no effect.
  d.Put<uint32_t>(80, 6);
  Send(List::One, d);
  r = Contact(50001);
  EXPECT_EQ(r.aRelaySlots[0].ui32IP, 0x0B000003u);
  EXPECT_EQ(r.Channel, 6);
  ASSERT_EQ(Noticed(), std::vector<uint64_t>{50001});
}

TEST_F(AddressListTest, RelayPeersOfTheDeviceAndOfAContact) {
  SysDeviceRecord dev{};
  ISysEnv_GetSysDevice(&dev);
  dev.aRelaySlots[0].ui16RelaySrvCls = 1;
  dev.aRelaySlots[0].ui64RelayZVID = 777;
  dev.aRelaySlots[0].nState = 2;
  dev.aRelaySlots[0].tmLastReply = 99;
  ISysEnv_SetSysDevice(&dev);
  // Three records of 12 bytes make the 36. The second gets no port, so it must come out invalid
  // and still keep its value 82.
  ToLinker(100003, Data(36).Put<uint32_t>(0, 0x0C000001).Put<uint16_t>(4, 9001).Put<uint32_t>(8, 81)
                       .Put<uint32_t>(12, 0x0C000002).Put<uint32_t>(20, 82), 1);
  ISysEnv_GetSysDevice(&dev);
  EXPECT_EQ(dev.aRelaySlots[0].bValid, 1);
  // A new list takes back what an earlier relay reply had set, so the state and reply time start
  // over even for a slot that was in use.
  EXPECT_EQ(dev.aRelaySlots[0].nState, 0);
  EXPECT_EQ(dev.aRelaySlots[0].ui32RelayIP, 0x0C000001u);
  EXPECT_EQ(dev.aRelaySlots[0].ui16RelayPort, 9001);
  EXPECT_EQ(dev.aRelaySlots[0].nServerValue, 81u);
  EXPECT_EQ(dev.aRelaySlots[0].tmLastReply, 0);
  EXPECT_EQ(dev.aRelaySlots[0].ui64RelayZVID, 777u);  // stays
  EXPECT_EQ(dev.aRelaySlots[1].bValid, 0);
  EXPECT_EQ(dev.aRelaySlots[1].nServerValue, 82u);

  SendOne(List::Relay, 60000, kNat, {{0x0D000001, 100, 1}, {0x0D000002, 200, 2}});
  LinkChunkRecord r = Contact(60000);
  r.aRelaySlots[0].nState = 2;
  r.aRelaySlots[1].nState = 2;
  Write(60000, r);
  // The slot records start at 16, 28 and 40; the third is not filled. The values 11 and 12 differ
  // from the 1 and 2 stored before, which tells a rewritten slot from a skipped one.
  auto relays = [](uint64_t zvid, uint32_t ip0, uint16_t port0, uint32_t ip1, uint16_t port1) {
    return Data(52).Put<uint16_t>(0, 1).Put<uint64_t>(8, zvid).Put<uint32_t>(16, ip0).Put<uint16_t>(20, port0)
        .Put<uint32_t>(24, 11).Put<uint32_t>(28, ip1).Put<uint16_t>(32, port1).Put<uint32_t>(36, 12);
  };
  // Changed: the slot whose relay stayed keeps its state; the moved one waits.
  ToLinker(101800, relays(60000, 0x0D000001, 100, 0x0D000009, 900), 2);
  r = Contact(60000);
  EXPECT_EQ(r.aRelaySlots[0].nState, 2);
  EXPECT_EQ(r.aRelaySlots[0].bActive, 1);
  // The message carried 11 for this slot. An unmoved slot is skipped whole, so not even its value
  // is taken.
  EXPECT_EQ(r.aRelaySlots[0].nSlotValue, 1);
  EXPECT_EQ(r.aRelaySlots[1].nState, 0);
  // Inactive although the new address has both IP and port: the changed form does not derive the
  // flag from the address.
  EXPECT_EQ(r.aRelaySlots[1].bActive, 0);
  EXPECT_EQ(r.aRelaySlots[1].ui32IP, 0x0D000009u);
  EXPECT_EQ(r.aRelaySlots[1].nSlotValue, 12);
  // Whole: every slot rewritten.
  ToLinker(100004, relays(60000, 0x0D000001, 100, 0, 0), 2);
  r = Contact(60000);
  // The address is the same as before, yet the whole form clears the state. The active flag is
  // worked out from the address again.
  EXPECT_EQ(r.aRelaySlots[0].nState, 0);
  EXPECT_EQ(r.aRelaySlots[0].bActive, 1);
  EXPECT_EQ(r.aRelaySlots[0].nSlotValue, 11);
  EXPECT_EQ(r.aRelaySlots[0].ui16SlotWord, 1);  // stays
  EXPECT_EQ(r.aRelaySlots[1].bActive, 0);
  // A stranger's relays change nothing.
  int32_t count = ILink_GetLinkActResCount();
  // No contact has this number. Unlike a relay-to value, relay slots do not create the entry they
  // belong to.
  ToLinker(100004, relays(60099, 1, 1, 1, 1), 2);
  EXPECT_EQ(ILink_GetLinkActResCount(), count);
}

TEST_F(AddressListTest, ARelayValueMakesItsEntryFirst) {
  // Makes sure the first message takes the adding path, in which the linker looks for the new
  // entry at the end of the list.
  ASSERT_LT(ILink_GetRelay2ActResIndexBySrvClsZVID(1, 70000), 0);
  ToLinker(100005, Data(20).Put<uint16_t>(0, 1).Put<uint64_t>(8, 70000).Put<uint32_t>(16, 4242), 1);
  int32_t i = ILink_GetRelay2ActResIndexBySrvClsZVID(1, 70000);
  ASSERT_GE(i, 0);
  Relay2ChunkRecord r{};
  ASSERT_TRUE(ILink_GetRelay2Chunk(i, &r));
  EXPECT_EQ(r.ui32PeerTag, 4242u);
  // The second message finds the entry by class and number and replaces its tag, so the count
  // stays 1 and the index i still holds.
  ToLinker(100005, Data(20).Put<uint16_t>(0, 1).Put<uint64_t>(8, 70000).Put<uint32_t>(16, 4343), 1);
  EXPECT_EQ(ILink_GetRelay2ActResCount(), 1);
  ASSERT_TRUE(ILink_GetRelay2Chunk(i, &r));
  EXPECT_EQ(r.ui32PeerTag, 4343u);
}

}  // namespace
