#include "corehub/protocol/redowatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/wirecodes.h"
#include "corehub/protocol/chatkeys.h"
#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/peer_fixture.h"
#include "corehub/protocol/relaypkgs.h"
#include "corehub/protocol/signinstate.h"

namespace {

using namespace peertest;
using prtest::kSession;
using srvtest::ExpectImage;
using srvtest::Image;

class RedoWatchTest : public PeerTest {
 protected:
  void TearDown() override {
    plat::SetRandomSource(nullptr);
    PeerTest::TearDown();
  }
  uint32_t Now() const { return uint32_t(plat::TimeNow()); }

  // A resend entry as the send step leaves it, for a package to the
  // contact's address: its plain package with the code, the send count and
  // the contact in its sub-header.
  THelSendEntry* AddEntry(uint32_t code, uint16_t cls, uint16_t sendCount, uint32_t due, uint32_t seq) {
    auto* se = static_cast<THelSendEntry*>(g_pPools[10]->Alloc());
    EXPECT_NE(se, nullptr);
    se->ui32WireCode = code;
    se->ui16SizeClass = cls;
    se->pPackagePlain = static_cast<uint8_t*>(g_pPools[PlainPool(cls)]->Alloc());
    uint8_t* p = se->pPackagePlain;
    PkgPutU32(p, 44, code);
    PkgPutU32(p, 48, seq);
    PkgPutU16(p, 84, sendCount);
    PkgPutU16(p, 114, kContactCls);
    PkgPutU64(p, 116, kContact);
    se->ui32PeerIP = kLoopback;
    se->ui16PeerPort = m_peerPort;
    se->tmDue = due;
    uint8_t key[c_ui32ResendKeyLen];
    ZvMakeResendKey(kLoopback, m_peerPort, 0, seq, 0, key);
    CHelVcoRedoUdpPkgNode* node = CHelVcoRedoUdpPkgHashTable::NewNode(key, se);
    node->pSendEntry = se;
    g_phtRedoUdpPkg->Add(node);
    return se;
  }
  // One run of the watch, then what it posted is delivered.
  void Watch() {
    VekorWatchTimeOut4Redo();
    VekorMsgDispatch();
  }
  // The nodes the watch put back into the hello queue (taken out).
  std::vector<THelMsgEntry> PutBack() {
    std::vector<THelMsgEntry> out;
    THelMsgEntry n;
    while (m_hello->GetHelloMsgQueue(n)) {
      out.push_back(n);
      if (n.pSendEntry) {
        m_plainCopies.emplace_back(n.pSendEntry->pPackagePlain,
                                   n.pSendEntry->pPackagePlain + PlainSize(n.pSendEntry->ui16SizeClass));
        VekorFreeSendEntry(n.pSendEntry, n.pSendEntry->ui16SizeClass);
      }
    }
    return out;
  }

  // A datagram that reached a far end, with the time and send count.
  struct Sent {
    uint32_t at;
    uint16_t count;
  };
  // Moves the clock a second at a time for the given seconds; on every
  // second the watch runs and what it queued is sent.
  std::vector<Sent> Run(uint32_t seconds, plat::UdpSocket& farEnd) {
    std::vector<Sent> sent;
    auto drain = [&] {
      for (int i = 0; i < 8; ++i) {
        VekorUdpSendDispatch();
        m_hello->UdpSendThread();
      }
      for (std::vector<uint8_t> d = Take(farEnd); !d.empty(); d = Take(farEnd))
        sent.push_back({Now(), PkgU16(d.data(), 84)});
    };
    drain();
    for (uint32_t s = 0; s < seconds; ++s) {
      m_clock.Advance(1000);
      Watch();
      drain();
    }
    return sent;
  }
  size_t Failures() const {
    size_t n = 0;
    for (const Got& g : Received())
      if (g.ui32ServiceNo == 101500) ++n;
    return n;
  }
};

TEST_F(RedoWatchTest, DelayBySendCount) {
  struct Case {
    uint16_t count;
    int rand;
    uint32_t delay;
  } cases[] = {
      // Counts 0 and 1 by the schedule; then 1, 2 or 3 s by a new draw.
      {0, 32767, 1}, {1, 0, 2},     {1, 32767, 2}, {2, 0, 1},       {2, 8191, 1},
      {2, 8192, 2},  {7, 24575, 2}, {7, 32767, 3}, {21, 24576, 3},
  };
  uint32_t seq = 100;
  for (const Case& c : cases) {
    plat::FixedRandom r(&c.rand, 1);
    plat::SetRandomSource(&r);
    uint32_t due = Now();
    AddEntry(640301, 1, c.count, due, ++seq);
    for (uint32_t waited = 0; waited < c.delay; ++waited) {
      Watch();
      EXPECT_EQ(m_hello->HelloQueueCount(), 0u) << c.count << " after " << waited << " s";
      m_clock.Advance(1000);
    }
    Watch();
    std::vector<THelMsgEntry> back = PutBack();
    ASSERT_EQ(back.size(), 1u) << c.count;
    EXPECT_EQ(back[0].ui32ServiceNo, 640301u);
    EXPECT_EQ(back[0].ui16PackageType, 1);
    EXPECT_EQ(back[0].pPayload, nullptr);
    EXPECT_EQ(PkgU16(m_plainCopies.back().data(), 84), c.count + 1);
    EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);
  }
}

// A chat that is never acknowledged: one send and 22 resends, 2 to 6 s
// apart by the schedule, then one send-failure message.
TEST_F(RedoWatchTest, UnansweredChatGoesOutTwentyThreeTimesThenFails) {
  struct Case {
    int rand;
    std::vector<uint32_t> gaps;  // between the sends, in seconds
  } cases[] = {
      {0, [] {
         std::vector<uint32_t> g(22, 2);
         g[1] = 3;  // the second resend waits 2 s past its due time
         return g;
       }()},
      {32767, [] {
         std::vector<uint32_t> g(22, 6);
         g[0] = 4;  // first resend: due 3 s after the send, then 1 s more
         g[1] = 5;  // second: 3 s, then 2 s
         return g;
       }()},
  };
  for (const Case& c : cases) {
    plat::FixedRandom r(&c.rand, 1);
    plat::SetRandomSource(&r);
    Received().clear();
    std::string text = "are you there? " + std::to_string(c.rand);
    ASSERT_EQ(Encode(130100, 2, ChatData(130100, text)), 1);
    uint32_t start = Now();
    std::vector<Sent> sent = Run(200, m_peer);
    ASSERT_EQ(sent.size(), 23u) << c.rand;
    EXPECT_EQ(sent[0].at, start);
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].count, i) << i;
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i].at - sent[i - 1].at, c.gaps[i - 1]) << i;
    ASSERT_EQ(Failures(), 1u) << c.rand;
    const Got& g = Received().back();
    EXPECT_EQ(g.ui16Class, 4);
    EXPECT_EQ(g.ui16PackageType, 7);
    Image w(1350);
    std::vector<uint8_t> d = ChatData(130100, text);
    w.U16(0, kContactCls).U64(8, kContact).Put(16, d.data() + 16, 6).U8(22, 0).U8(23, 0x5A);
    w.U8(24, 0x20).U8(25, 0).U8(26, 40).Put(29, d.data() + 23, 40);
    ExpectImage(g.data.data(), w, 0, "101500");
    EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);
    EXPECT_EQ(Used(10), 0u);
  }
}

TEST_F(RedoWatchTest, UnansweredServerRequestGoesOutTwentyThreeTimesInSilence) {
  std::vector<uint8_t> none(8, 0);
  ASSERT_EQ(Encode(110615, 1, none), 1);
  std::vector<Sent> sent = Run(200, m_server);
  ASSERT_EQ(sent.size(), 23u);
  EXPECT_EQ(sent.back().count, 22);
  EXPECT_EQ(Failures(), 0u);
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);
}

// A service started anew answers no package of a session it does not
// know: a server package going for the third time or later with nothing
// heard from the server since its last copy brings the server keep-alive
// forward to the watch's next run, so that its silence is found within
// seconds.
TEST_F(RedoWatchTest, AServerPackageLeftUnansweredBringsTheKeepAliveForward) {
  struct Case {
    const char* name;
    uint32_t code;
    bool toServer;
    uint16_t count;        // the copies gone before this one, less one
    int32_t heardAfter;    // the last server package, seconds after it was made
    int32_t keepAliveAgo;  // seconds since the last server keep-alive
    bool forward;
  };
  const Case cases[] = {
      {"relay peers request, the server silent since", zvwire::C2S_RequestRelayPeers, true, 1, -1, 30, true},
      {"a chat through the server relay", zvwire::C2C_ShortMsg, true, 1, -1, 30, true},
      {"its second copy only", zvwire::C2S_RequestRelayPeers, true, 0, -1, 30, false},
      {"a later copy", zvwire::C2S_RequestRelayPeers, true, 7, -1, 30, true},
      {"the server heard from since the last copy", zvwire::C2S_RequestRelayPeers, true, 1, 1, 30, false},
      {"a keep-alive went 5 s ago", zvwire::C2S_RequestRelayPeers, true, 1, -1, 5, false},
      {"the keep-alive's own copy", zvwire::C2S_PeerKeepAlive, true, 1, -1, 30, false},
      {"a sign-in's copy", zvwire::C2S_LoginMasterAct, true, 1, -1, 30, false},
      {"a chat to the contact's address", zvwire::C2C_ShortMsg, false, 1, -1, 30, false},
  };
  uint32_t seq = 8800;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t now = static_cast<int32_t>(Now());
    THelSendEntry* e = AddEntry(c.code, 1, c.count, Now() - 10, ++seq);
    e->tmCreate = static_cast<uint32_t>(now - 4);
    if (c.toServer) e->ui16PeerPort = m_serverPort;
    SysDeviceRecord d = Device();
    d.tmLastServerReply = now - 4 + c.heardAfter;
    d.tmLastKeepAlive = now - c.keepAliveAgo;
    ISysEnv_SetSysDevice(&d);
    Watch();
    EXPECT_EQ(PutBack().size(), 1u);
    const int32_t keepAliveAt = Device().tmLastKeepAlive;
    if (c.forward)
      EXPECT_GT(now - keepAliveAt, 58);
    else
      EXPECT_EQ(keepAliveAt, now - c.keepAliveAgo);
  }
}

TEST_F(RedoWatchTest, AcknowledgementStopsTheResends) {
  ASSERT_EQ(Encode(130101, 4, ChatData(130101, "middle")), 1);
  VekorUdpSendDispatch();
  m_hello->UdpSendThread();
  std::vector<uint8_t> d = Take(m_peer);
  ASSERT_FALSE(d.empty());
  ASSERT_EQ(g_phtRedoUdpPkg->NodeCount(), 1u);
  // The far end's acknowledgement, before the package is due again.
  PeerPkg ack(640201, 0, 20, 8);
  ack.U32(36, PkgU32(d.data(), 36)).U32(212, PkgU32(d.data(), 48)).U32(216, PkgU32(d.data(), 52));
  std::vector<uint8_t> w = ack.PlainWire();
  ASSERT_EQ(m_peer.SendTo(kLoopback, m_myPort, w.data(), w.size()), int(w.size()));
  Receive();
  VekorUdpReceiveDispatch();
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);
  EXPECT_TRUE(Run(60, m_peer).empty());
  EXPECT_EQ(Failures(), 0u);
  EXPECT_EQ(Used(10), 0u);
}

// Relay resend entries: what went through a relay peer goes again through
// the server relay, wrapped anew.
TEST_F(RedoWatchTest, RelayResendGoesThroughTheServer) {
  PeerPkg chat = Chat(640301, "via relay");
  chat.U16(68, kContactCls).U64(72, kContact).From(kMySrvCls, kMyZVID).U16(84, 4);
  std::vector<uint8_t> wrapped = chat.EncryptedWire(kFixedPassphrase);
  auto relayEntry = [&](uint16_t count, uint32_t code, uint32_t seq) {
    THelSendEntry* e = AddEntry(640602, 1, 0, Now(), seq);
    std::memcpy(e->pPackagePlain + 212, wrapped.data(), wrapped.size());
    PkgPutU32(e->pPackagePlain, 212 + 44, code);
    PkgPutU16(e->pPackagePlain, 212 + 84, count);
  };
  relayEntry(4, 640301, 301);
  relayEntry(3, 640107, 302);
  m_clock.Advance(1000);
  Watch();
  std::vector<THelMsgEntry> back = PutBack();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].ui32ServiceNo, 630702u);
  EXPECT_EQ(back[0].ui16PackageType, 1);
  const std::vector<uint8_t>& p = m_plainCopies.back();
  EXPECT_EQ(PkgU32(p.data(), 44), 630702u);
  EXPECT_EQ(PkgU16(p.data(), 86), 108);
  EXPECT_EQ(PkgU32(p.data(), 36), uint32_t(kSession));
  std::vector<uint8_t> carried(wrapped.begin(), wrapped.begin() + 362);
  PkgPutU16(carried.data(), 84, 5);  // its count raised
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 212, p.begin() + 212 + 362), carried);
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);

  // At its last count the chat is told as a failure, with the text it
  // carried and without the body's first bytes.
  relayEntry(22, 640301, 303);
  m_clock.Advance(1000);
  Watch();
  EXPECT_TRUE(PutBack().empty());
  ASSERT_EQ(Failures(), 1u);
  Image w(1350);
  w.U16(0, kContactCls).U64(8, kContact).U8(24, 0x20).U8(25, 0).U8(26, 40).Put(29, chat.plain.data() + 220, 40);
  ExpectImage(Received().back().data.data(), w, 0, "101500 of a relayed chat");
  EXPECT_EQ(Used(10), 0u);
}

// The fallback a relay peer's wrapper left, for a chat that arrived by
// another road meanwhile: no more copies through the server, nothing told.
TEST_F(RedoWatchTest, AFallbackOfAChatThatArrivedMakesNoMoreCopies) {
  PeerPkg chat = Chat(640301, "arrived");
  chat.U16(68, kContactCls).U64(72, kContact).From(kMySrvCls, kMyZVID).U32(48, 9300);
  std::vector<uint8_t> wrapped = chat.EncryptedWire(kFixedPassphrase);
  THelSendEntry* e = AddEntry(640602, 1, 0, Now(), 601);
  std::memcpy(e->pPackagePlain + 212, wrapped.data(), wrapped.size());
  PkgPutU16(e->pPackagePlain, 212 + 84, 4);
  zv::ZvChatArrived(9300);
  m_clock.Advance(1000);
  Watch();
  EXPECT_TRUE(PutBack().empty());
  EXPECT_EQ(Failures(), 0u);
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);
  EXPECT_EQ(Used(10), 0u);
}

// A server-relay wrapper that the server never answers: given up at its
// last count, the chat it carried is told once; a presence notice is not.
TEST_F(RedoWatchTest, AServerRelayWrapperGivenUpTellsTheChatItCarried) {
  PeerPkg chat = Chat(640301, "via server");
  chat.U16(68, kContactCls).U64(72, kContact).From(kMySrvCls, kMyZVID);
  std::vector<uint8_t> wrapped = chat.EncryptedWire(kFixedPassphrase);
  auto wrapper = [&](uint32_t inner, uint32_t seq) {
    THelSendEntry* e = AddEntry(630702, 1, 22, Now(), seq);
    std::memcpy(e->pPackagePlain + 212, wrapped.data(), wrapped.size());
    PkgPutU32(e->pPackagePlain, 212 + 44, inner);
  };
  wrapper(640301, 401);
  wrapper(640401, 402);
  m_clock.Advance(10000);
  Watch();
  EXPECT_TRUE(PutBack().empty());
  ASSERT_EQ(Failures(), 1u);
  Image w(1350);
  w.U16(0, kContactCls).U64(8, kContact).U8(24, 0x20).U8(25, 0).U8(26, 40).Put(29, chat.plain.data() + 220, 40);
  ExpectImage(Received().back().data.data(), w, 0, "101500 of a wrapped chat");
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);
  EXPECT_EQ(Used(10), 0u);
  // Nothing is left to tell it again.
  m_clock.Advance(10000);
  Watch();
  EXPECT_EQ(Failures(), 1u);
}

// One chat on several roads (sent directly, in a server-relay wrapper, in
// the fallback a relay peer's wrapper left): told once, when its last road
// gives up; never when its contact answered on one of them.
TEST_F(RedoWatchTest, AChatOnSeveralRoadsIsToldOnceAfterItsLastRoad) {
  PeerPkg chat = Chat(640301, "many roads");
  chat.U16(68, kContactCls).U64(72, kContact).From(kMySrvCls, kMyZVID).U32(48, 9100);
  std::vector<uint8_t> wrapped = chat.EncryptedWire(kFixedPassphrase);
  auto carrying = [&](uint32_t code, uint16_t count, uint32_t key) {
    THelSendEntry* e = AddEntry(code, 1, count, Now(), key);
    std::memcpy(e->pPackagePlain + 212, wrapped.data(), wrapped.size());
    PkgPutU16(e->pPackagePlain, 212 + 84, count);
  };
  carrying(630702, 22, 501);  // the server relay's last send
  carrying(640602, 10, 502);  // a relay peer's fallback, going on
  m_clock.Advance(10000);
  Watch();
  EXPECT_EQ(Failures(), 0u);
  ASSERT_EQ(PutBack().size(), 1u);  // the fallback through the server, lost
  carrying(640602, 22, 503);        // the other relay peer's fallback at its end
  m_clock.Advance(10000);
  Watch();
  EXPECT_EQ(Failures(), 1u);
  carrying(630702, 22, 504);  // a late copy of a road already told
  m_clock.Advance(10000);
  Watch();
  EXPECT_EQ(Failures(), 1u);

  // Sent directly and through the server; the contact answers the direct one.
  AddEntry(640301, 1, 5, Now() + 100, 9200);
  PkgPutU32(wrapped.data(), 48, 9200);
  carrying(630702, 22, 505);
  PeerPkg ack(640201, 0, 20, 8);
  ack.U32(36, 0).U32(212, 9200);
  Unpack(ack.PlainWire(), kFixedPassphrase, kLoopback, m_peerPort);
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 1u);
  m_clock.Advance(10000);
  Watch();
  EXPECT_EQ(Failures(), 1u);
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);
  EXPECT_EQ(Used(10), 0u);
}

// Chats given up in one run are told in the order they were sent, not in
// the resend table's order.
TEST_F(RedoWatchTest, ChatsGivenUpTogetherAreToldInTheirOrder) {
  constexpr uint32_t kChats = 24;
  for (uint32_t i = kChats; i > 0; --i) {
    uint32_t seq = 0xFFFFFFF0u + i;  // across the wrap, where 0 is skipped
    if (seq < 0xFFFFFFF0u) ++seq;
    THelSendEntry* e = AddEntry(640301, 1, 22, Now(), seq);
    e->pPackagePlain[220] = uint8_t('A' + i);
  }
  m_clock.Advance(10000);
  Watch();
  std::string order;
  for (const Got& g : Received())
    if (g.ui32ServiceNo == 101500) order += char(g.data[29]);
  std::string want;
  for (uint32_t i = 1; i <= kChats; ++i) want += char('A' + i);
  EXPECT_EQ(order, want);
}

TEST_F(RedoWatchTest, GivenUpWithoutAMessage) {
  // A keep-alive, a URI-task segment and a presence notice at their last
  // count: freed at their time, nothing told, nothing sent.
  uint32_t seq = 200;
  AddEntry(640101, 0, 22, Now(), ++seq);
  AddEntry(640205, 3, 22, Now(), ++seq);
  AddEntry(640401, 1, 22, Now(), ++seq);
  AddEntry(600401, 1, 22, Now(), ++seq);
  m_clock.Advance(10000);
  Watch();
  EXPECT_TRUE(PutBack().empty());
  EXPECT_EQ(Failures(), 0u);
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);
  EXPECT_EQ(Used(10), 0u);
  EXPECT_TRUE(NewLogLines().empty());
}

}  // namespace

// A sign-in sent over a live session and then given up for one sent the
// first way goes no more; nothing else is held back by its number.
TEST_F(RedoWatchTest, ASignInOverALiveSessionGivenUpForALaterOneGoesNoMore) {
  struct Case {
    const char* name;
    uint32_t code;
    int32_t number;   // the package's session number
    bool withdrawn;   // a sign-in the first way came after it
    bool goesAgain;
  };
  const Case cases[] = {
      {"sign-in over the live session, given up", zvwire::C2S_LoginMasterAct, -91001, true, false},
      {"sign-in over the live session, still wanted", zvwire::C2S_LoginMasterAct, -91002, false, true},
      {"another package on that number", zvwire::C2S_PeerKeepAlive, -91003, true, true},
  };
  uint32_t seq = 7700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zv::NoteSignInOverLive(c.number);
    if (c.withdrawn) zv::WithdrawSignInsOverLive();
    THelSendEntry* e = AddEntry(c.code, 1, 3, Now() - 100, ++seq);
    PkgPutU32(e->pPackagePlain, 36, static_cast<uint32_t>(c.number));
    Watch();
    EXPECT_EQ(PutBack().size(), c.goesAgain ? 1u : 0u);
    EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);
    zv::WithdrawSignInsOverLive();
  }
}
