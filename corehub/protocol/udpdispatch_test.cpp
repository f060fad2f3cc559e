#include "corehub/protocol/udpdispatch.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "corehub/protocol/chatkeys.h"
#include "corehub/protocol/protocol_fixture.h"
#include "corehub/protocol/signinstate.h"
#include "corehub/protocol/udpthreads.h"
#include "platform/udp.h"

namespace {

using prtest::kDeviceWord1;
using prtest::kDeviceWord2;
using prtest::kFixedPassphrase;
using prtest::kLoopback;
using prtest::kMySrvCls;
using prtest::kMyZVID;
using prtest::kSession;
using prtest::kSessionValue;
using prtest::Pkg;
using prtest::ProtocolTest;
using prtest::ScopedUnpacker;

struct Decoded {
  uint32_t code;
  uint32_t passphrase;
  uint16_t sendCount;
};
std::vector<Decoded> g_decoded;

void Record(CVcoHello&, uint32_t passphrase, const THelRecvEntry& e) {
  g_decoded.push_back({e.ui32WireCode, passphrase, PkgU16(e.pPackage, 84)});
}
void Throw(CVcoHello&, uint32_t, const THelRecvEntry&) { throw std::runtime_error("unpacker"); }

constexpr uint16_t kContactCls = 1;
constexpr uint64_t kContact = 500;

class DispatchTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    g_decoded.clear();
    m_contact = AddContact(kContactCls, kContact);
  }
  // A chat package of a contact (or of another sender) to this account.
  static Pkg Chat(uint16_t sendCount, uint64_t sender = kContact, uint32_t seq = 31) {
    Pkg p(640301, 452);
    p.U16(22, kContactCls).U64(24, sender).U32(36, 0x0A0B0C0D).U32(48, seq).U32(52, 0);
    p.U32(60, 0x60606060).U32(64, 0x64646464).U16(68, kMySrvCls).U64(72, kMyZVID).U16(84, sendCount);
    return p;
  }
  // A plain peer kind with the 60-byte sub-header.
  Pkg KeepAlive(uint16_t sendCount, uint32_t statedIP, uint16_t statedPort) {
    Pkg p(640103, 252);
    p.U32(36, 0x0A0B0C0D).U32(48, 8).U16(84, sendCount).U16(86, 60);
    p.U32(92, statedIP).U16(96, statedPort).U16(114, kMySrvCls).U64(116, kMyZVID);
    p.U16(124, kContactCls).U64(128, kContact);
    return p;
  }
  static Pkg Server(uint32_t code, int32_t session, uint32_t seq = 70, uint16_t sendCount = 0) {
    Pkg p(code, 452);
    p.U32(36, static_cast<uint32_t>(session)).U32(48, seq).U16(56, sendCount);
    return p;
  }
  void Dispatch(int n = 1) {
    for (int i = 0; i < n; ++i) VekorUdpReceiveDispatch();
  }
  std::vector<uint32_t> DecodedCodes() const {
    std::vector<uint32_t> v;
    for (const Decoded& d : g_decoded) v.push_back(d.code);
    return v;
  }

  int m_contact = -1;
};

TEST_F(DispatchTest, ContactsChatIsAcknowledgedAndDecodedOnceAndItsResendsReAckedThreeTimes) {
  ScopedUnpacker u(640301, &Record);
  RingFromPeer(Chat(0));
  Dispatch();
  ASSERT_EQ(g_decoded.size(), 1u);
  EXPECT_EQ(g_decoded[0].passphrase, kFixedPassphrase);
  std::vector<THelSendEntry> acks = TakeReadyEntries();
  ASSERT_EQ(acks.size(), 1u);
  const THelSendEntry& a = acks[0];
  EXPECT_EQ(a.ui32WireCode, 640201u);
  EXPECT_EQ(a.ui16SizeClass, 0);
  EXPECT_EQ(a.ui32PeerIP, kLoopback);
  EXPECT_EQ(a.ui16PeerPort, m_peerPort);
  EXPECT_EQ(a.ui32DeviceWord1, 0x60606060u);
  EXPECT_EQ(a.ui32DeviceWord2, 0x64646464u);
  EXPECT_EQ(a.ui32PlainBodySize, 8u);
  EXPECT_EQ(a.bDirect, 0u);
  const std::vector<uint8_t>& plain = m_plainCopies.back();
  EXPECT_EQ(PkgU32(plain.data(), 36), 0x0A0B0C0Du);
  EXPECT_EQ(PkgU16(plain.data(), 68), kContactCls);
  EXPECT_EQ(PkgU64(plain.data(), 72), kContact);
  EXPECT_EQ(PkgU32(plain.data(), 212), 31u);

  struct Copy {
    uint16_t sendCount;
    bool acked;
  } copies[] = {{0, false}, {1, true}, {2, true}, {2, false}, {3, true}, {4, false}, {5, false}};
  for (const Copy& c : copies) {
    RingFromPeer(Chat(c.sendCount));
    Dispatch();
    EXPECT_EQ(TakeReadyEntries().size(), c.acked ? 1u : 0u) << c.sendCount;
  }
  EXPECT_EQ(g_decoded.size(), 1u);
  EXPECT_EQ(Used(15), 0u);
  EXPECT_EQ(Used(10), 0u);
}

TEST_F(DispatchTest, AcknowledgementTwiceWithARisingCountIsDecodedTwiceAndNeverAcknowledged) {
  ScopedUnpacker u(640201, &Record);
  for (uint16_t count : {0, 1}) {
    Pkg ack(640201);
    ack.U32(36, 5).U32(48, 9).U16(84, count).U16(86, 20).U32(108, 77);
    RingFromPeer(ack);
    Dispatch();
  }
  EXPECT_EQ(DecodedCodes(), (std::vector<uint32_t>{640201, 640201}));
  EXPECT_TRUE(TakeReadyEntries().empty());
}

TEST_F(DispatchTest, PackagesThatGetNoAcknowledgementOrNoDecoding) {
  ScopedUnpacker a(640301, &Record);
  ScopedUnpacker b(640101, &Record);
  ScopedUnpacker c(640203, &Record);
  struct Case {
    const char* what;
    Pkg pkg;
    size_t acks;
    std::vector<uint32_t> decoded;
  } cases[] = {
      {"a stranger's chat", Chat(0, 999), 0, {}},
      {"a peer keep-alive naming no sender", Pkg(640101), 0, {640101}},
      {"a URI task", Pkg(640203, 452), 0, {}},
  };
  for (Case& c : cases) {
    g_decoded.clear();
    RingFromPeer(c.pkg);
    Dispatch();
    EXPECT_EQ(TakeReadyEntries().size(), c.acks) << c.what;
    EXPECT_EQ(DecodedCodes(), c.decoded) << c.what;
  }
  // The URI task was remembered by the filter all the same.
  uint8_t key[c_ui32C2CDupKeyLen];
  Pkg uri(640203, 452);
  ZvMakeC2CDupKey(kLoopback, m_peerPort, uri.bytes.data(), key);
  EXPECT_NE(g_phtDupC2CPkg->Find(key), nullptr);
  // Signed out at the server: a contact's chat is neither acknowledged nor
  // decoded (an acknowledgement would claim a delivery).
  SetSignedState(0, 0);
  g_decoded.clear();
  RingFromPeer(Chat(0, kContact, 32));
  Dispatch();
  EXPECT_EQ(TakeReadyEntries().size(), 0u);
  EXPECT_TRUE(g_decoded.empty());
}

TEST_F(DispatchTest, AcknowledgementCarriesTheDirectMarkOfTheStatedAddress) {
  ScopedUnpacker u(640103, &Record);
  RingFromPeer(KeepAlive(0, kLoopback, m_peerPort));
  RingFromPeer(KeepAlive(0, kLoopback, m_peerPort + 1).U32(48, 9));
  Dispatch(2);
  std::vector<THelSendEntry> acks = TakeReadyEntries();
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0].bDirect, 1u);
  EXPECT_EQ(acks[1].bDirect, 0u);
  EXPECT_EQ(g_decoded.size(), 2u);
}

TEST_F(DispatchTest, ContactsBehindRelaysGetNoDirectAcknowledgement) {
  ScopedUnpacker u(640301, &Record);
  LinkChunkRecord c = Contact(m_contact);
  c.nHandshakeType = 4;
  ASSERT_TRUE(ILink_SetChunk(m_contact, &c));
  RingFromPeer(Chat(0));
  Dispatch();
  // The acknowledgement leaves wrapped for the hello server, not for the
  // datagram's source.
  std::vector<THelSendEntry> ready = TakeReadyEntries();
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].ui32WireCode, 630701u);
  EXPECT_EQ(ready[0].ui16PeerPort, m_serverPort);
  EXPECT_EQ(PkgU32(m_plainCopies.back().data(), 212 + 44), 640201u);
  EXPECT_EQ(g_decoded.size(), 1u);
  EXPECT_TRUE(NewLogLines().empty());
}

// A reached contact whose record still names the server relay, and whose
// chat came straight from its own address: the acknowledgement goes
// straight back, not by a relay that may have lost the session.
TEST_F(DispatchTest, AReachedContactsStraightChatIsAcknowledgedStraightBack) {
  ScopedUnpacker u(640301, &Record);
  struct Case {
    int32_t mode, viaServerRelay;
  } cases[] = {{4, 0}, {1, 1}};
  uint32_t seq = 900;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    LinkChunkRecord c = Contact(m_contact);
    c.nHandshakeType = k.mode;
    c.bViaServerRelay = k.viaServerRelay;
    c.bLinkAlive = 1;
    ASSERT_TRUE(ILink_SetChunk(m_contact, &c));
    RingFromPeer(Chat(0, kContact, ++seq));
    Dispatch();
    std::vector<THelSendEntry> ready = TakeReadyEntries();
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].ui32WireCode, 640201u);
    EXPECT_EQ(ready[0].ui16PeerPort, m_peerPort);
  }
}

TEST_F(DispatchTest, SignInReplyAdoptsTheServersSessionNumberWhileTheOwnIsTemporary) {
  ScopedUnpacker u(600102, &Record);
  SetDeviceSession(-95000);
  m_clock.Set(1800000000000LL);
  RingFromServer(Server(600102, 0x5555));
  Dispatch();
  SysDeviceRecord d = Device();
  EXPECT_EQ(static_cast<int32_t>(d.nSessionNo), 0x5555);
  EXPECT_EQ(d.tmSignIn, 1800000000u);
  EXPECT_EQ(d.tmLastServerReply, 1800000000u);
  EXPECT_TRUE(TakeReadyEntries().empty());
  ASSERT_EQ(g_decoded.size(), 1u);
  EXPECT_EQ(g_decoded[0].passphrase, kFixedPassphrase);
  // A second reply with yet another number is not adopted any more.
  RingFromServer(Server(600102, 0x6666, 71));
  Dispatch();
  EXPECT_EQ(static_cast<int32_t>(Device().nSessionNo), 0x5555);
  EXPECT_EQ(g_decoded.size(), 1u);
}

// A sign-in sent over the live session: its answer is taken by the
// temporary number it names (head 36 refused, head 52 accepted) without
// giving the live session's number away; other numbers stay shut out, and
// the live session's own packages keep coming meanwhile.
TEST_F(DispatchTest, TheAnswerToASignInOverTheLiveSessionLeavesItsNumber) {
  ScopedUnpacker u(600102, &Record);
  ScopedUnpacker k(600103, &Record);
  struct Case {
    const char* name;
    int32_t head36, head52;
    bool taken;
  };
  const Case cases[] = {
      {"refused", -95001, -95001, true},
      {"accepted", 0x5555, -95001, true},
      {"another temporary number", -95002, -95002, false},
  };
  uint32_t seq = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_decoded.clear();
    zv::SetPendingSignInSession(-95001);
    RingFromServer(Server(600103, kSession, ++seq));
    Pkg answer = Server(600102, c.head36, ++seq);
    answer.U32(52, static_cast<uint32_t>(c.head52));
    RingFromServer(answer);
    Dispatch(2);
    EXPECT_EQ(DecodedCodes(), c.taken ? (std::vector<uint32_t>{600103, 600102}) : std::vector<uint32_t>{600103});
    EXPECT_EQ(static_cast<int32_t>(Device().nSessionNo), kSession);
    EXPECT_EQ(zv::PendingSignInSession(), c.taken ? 0 : -95001);
    TakeReadyEntries();
  }
  zv::SetPendingSignInSession(0);
}

TEST_F(DispatchTest, ServerPackagesAreAcknowledgedAndDecodedOnlyInTheirSession) {
  ScopedUnpacker u(600103, &Record);
  m_clock.Set(1800000000000LL);
  RingFromServer(Server(600103, kSession + 1));
  Dispatch();
  std::vector<THelSendEntry> acks = TakeReadyEntries();
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].ui32WireCode, 630403u);
  EXPECT_EQ(acks[0].ui32PeerIP, kLoopback);
  EXPECT_EQ(acks[0].ui16PeerPort, m_serverPort);
  EXPECT_EQ(acks[0].bDirect, 1u);
  EXPECT_EQ(acks[0].ui32DeviceWord1, kDeviceWord1);
  EXPECT_EQ(acks[0].ui32DeviceWord2, kDeviceWord2);
  EXPECT_EQ(PkgU32(m_plainCopies.back().data(), 212), 70u);
  EXPECT_TRUE(g_decoded.empty());

  RingFromServer(Server(600103, kSession, 71));
  Dispatch();
  EXPECT_EQ(TakeReadyEntries().size(), 1u);
  ASSERT_EQ(g_decoded.size(), 1u);
  EXPECT_EQ(g_decoded[0].passphrase, kSessionValue);
  EXPECT_EQ(Device().tmLastServerReply, 1800000000u);

  SetDeviceSession(0);
  RingFromServer(Server(600103, 0, 72));
  Dispatch();
  EXPECT_EQ(TakeReadyEntries().size(), 1u);
  EXPECT_EQ(g_decoded.size(), 1u);

  // Sign-up replies are never acknowledged, also when new.
  SetDeviceSession(-95000);
  ScopedUnpacker w(600302, &Record);
  RingFromServer(Server(600302, 0x7777, 73));
  Dispatch();
  EXPECT_TRUE(TakeReadyEntries().empty());
  EXPECT_EQ(DecodedCodes(), (std::vector<uint32_t>{600103, 600302}));
}

TEST_F(DispatchTest, ServerPackagesFromAnyoneButTheHelloServerAreIgnored) {
  ScopedUnpacker u(600102, &Record);
  ScopedUnpacker v(600103, &Record);
  SetDeviceSession(-95000);
  RingFromPeer(Server(600102, 0x5555));
  Ring(Server(600103, -95000, 71), kLoopback + 1, m_serverPort);
  Dispatch(2);
  EXPECT_EQ(static_cast<int32_t>(Device().nSessionNo), -95000);
  EXPECT_EQ(Device().tmSignIn, 0u);
  EXPECT_TRUE(TakeReadyEntries().empty());
  EXPECT_TRUE(g_decoded.empty());
  EXPECT_EQ(Used(15), 0u);
}

TEST_F(DispatchTest, PeerAcknowledgementStopsResendsOnlyFromTheAddressThePackageWentTo) {
  // A chat goes out to the peer and waits for its answer.
  THelSendEntry e{};
  e.ui32WireCode = 640301;
  e.ui16SizeClass = 1;
  e.ui32PeerIP = kLoopback;
  e.ui16PeerPort = m_peerPort;
  e.pPackagePlain = static_cast<uint8_t*>(g_pPools[19]->Alloc());
  PkgPutU32(e.pPackagePlain, 36, 0x0A0B0C0D);
  PkgPutU32(e.pPackagePlain, 44, 640301);
  PkgPutU32(e.pPackagePlain, 48, 4242);
  e.pPackageWire = static_cast<uint8_t*>(g_pPools[15]->Alloc());
  std::memcpy(e.pPackageWire, e.pPackagePlain, 88);
  ASSERT_EQ(m_hello->PutUdpSendQueue(e), 1);
  m_hello->UdpSendThread();
  std::vector<uint8_t> sent = Take(m_peer);
  ASSERT_EQ(sent.size(), 452u);
  ASSERT_EQ(g_phtRedoUdpPkg->NodeCount(), 1u);

  // The far end's acknowledgement, as the tables lay it out.
  Pkg ack(640201);
  ack.U32(36, PkgU32(sent.data(), 36)).U32(48, 1).U16(86, 20).U32(108, PkgU32(sent.data(), 48)).U32(112, 0);
  plat::UdpSocket other;
  ASSERT_TRUE(other.Open());
  ASSERT_TRUE(other.Bind(0, kLoopback));
  ASSERT_EQ(other.SendTo(kLoopback, m_myPort, ack.bytes.data(), ack.bytes.size()), 252);
  Receive();
  Dispatch();
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 1u);
  Pkg tooLong = ack;
  tooLong.U16(86, 21).U32(48, 2);
  SendFromPeer(tooLong);
  Receive();
  Dispatch();
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 1u);
  SendFromPeer(ack);
  Receive();
  Dispatch();
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);
  EXPECT_EQ(Used(10), 0u);
  EXPECT_EQ(Used(19), 0u);
  EXPECT_TRUE(TakeReadyEntries().empty());
}

TEST_F(DispatchTest, ServerAcknowledgementStopsTheResendsOfItsRequest) {
  THelSendEntry e{};
  e.ui32WireCode = 600401;
  e.ui16SizeClass = 1;
  e.ui32PeerIP = kLoopback;
  e.ui16PeerPort = m_serverPort;
  e.pPackagePlain = static_cast<uint8_t*>(g_pPools[19]->Alloc());
  PkgPutU32(e.pPackagePlain, 36, static_cast<uint32_t>(kSession));
  PkgPutU32(e.pPackagePlain, 48, 555);
  e.pPackageWire = static_cast<uint8_t*>(g_pPools[15]->Alloc());
  ASSERT_EQ(m_hello->PutUdpSendQueue(e), 1);
  m_hello->UdpSendThread();
  ASSERT_EQ(g_phtRedoUdpPkg->NodeCount(), 1u);
  // The server's acknowledgement: 60-byte head, plain body at 212.
  Pkg ack(630401);
  ack.U32(36, static_cast<uint32_t>(kSession)).U32(48, 900).U32(212, 555).U32(216, 0);
  SendFromPeer(ack);  // not the hello server: ignored
  Receive();
  Dispatch();
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 1u);
  SendFromServer(ack);
  Receive();
  Dispatch();
  EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), 0u);
  EXPECT_TRUE(TakeReadyEntries().empty());  // never acknowledged itself
}

TEST_F(DispatchTest, TheReceivedBlockIsFreedWhenAnUnpackerThrows) {
  ScopedUnpacker u(640301, &Throw);
  RingFromPeer(Chat(0));
  EXPECT_THROW(Dispatch(), std::runtime_error);
  EXPECT_EQ(Used(15), 0u);
  TakeReadyEntries();
}

TEST_F(DispatchTest, SendStepEncapsulatesReadyEntriesAndDropsBrokenNodes) {
  // A ready acknowledgement: into the send ring, its pool-10 record freed.
  RingFromPeer(Chat(0));
  ScopedUnpacker u(640301, &Record);
  Dispatch();
  ASSERT_EQ(m_hello->HelloQueueCount(), 1u);
  EXPECT_EQ(Used(10), 1u);
  VekorUdpSendDispatch();
  EXPECT_EQ(VekorGetSleepMillisec4UdpSendDispatch(), 0);
  EXPECT_EQ(Used(10), 0u);
  ASSERT_EQ(m_hello->m_ui32SendCount, 1u);
  THelSendEntry head;
  ASSERT_EQ(m_hello->PeekUdpSendQueue(head), 1);
  EXPECT_EQ(head.ui32WireCode, 640201u);
  EXPECT_EQ(head.ui32WireLen, 116u);
  m_hello->UdpSendThread();
  std::vector<uint8_t> ack = Take(m_peer);
  ASSERT_EQ(ack.size(), 252u);
  EXPECT_EQ(PkgU32(ack.data(), 108), 31u);
  EXPECT_EQ(Used(14), 0u);
  EXPECT_EQ(Used(18), 0u);

  // A node of an impossible package type.
  uint8_t* payload = static_cast<uint8_t*>(VekorAllocMem(3));
  THelMsgEntry bad{130100, 9, payload, nullptr, nullptr};
  ASSERT_EQ(m_hello->PutHelloMsgQueue(bad), 1);
  VekorUdpSendDispatch();
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"CUdpSendDispatchThread::UdpSendDispatch() error: "
                                                    "helmsg_ent.ui16PackageType > c_ui16ZvPackageType8"});
  EXPECT_EQ(Used(3), 0u);
  // A request refused by the encoder still returns its payload.
  payload = static_cast<uint8_t*>(VekorAllocMem(3));
  THelMsgEntry wrong{130100, 3, payload, nullptr, nullptr};
  ASSERT_EQ(m_hello->PutHelloMsgQueue(wrong), 1);
  VekorUdpSendDispatch();
  EXPECT_EQ(Used(3), 0u);
  NewLogLines();
  // Nothing left: the interval grows.
  VekorUdpSendDispatch();
  EXPECT_GE(VekorGetSleepMillisec4UdpSendDispatch(), 5);
  VekorUdpReceiveDispatch();
  EXPECT_GE(VekorGetSleepMillisec4UdpRecvDispatch(), 1);
}

// A second socket on loopback, as a stranger or a copier sends from.
struct OtherSocket {
  plat::UdpSocket s;
  uint16_t port = 0;
  OtherSocket() {
    EXPECT_TRUE(s.Open());
    EXPECT_TRUE(s.SetNonBlocking());
    EXPECT_TRUE(s.Bind(0, kLoopback));
    port = s.LocalPort();
  }
  void Send(uint16_t to, const Pkg& p) {
    EXPECT_EQ(s.SendTo(kLoopback, to, p.bytes.data(), p.bytes.size()), static_cast<int>(p.bytes.size()));
  }
};

TEST_F(DispatchTest, ChatCopiedFromOtherPortsOrForgedByAStrangerIsNeitherShownNorAnswered) {
  ScopedUnpacker u(640301, &Record);
  SendFromPeer(Chat(0));
  Receive();
  Dispatch();
  ASSERT_EQ(g_decoded.size(), 1u);
  ASSERT_EQ(TakeReadyEntries().size(), 1u);

  // The captured datagram sent again from six other ports, its send count
  // rising as a resend's would.
  for (uint16_t i = 1; i <= 6; ++i) {
    OtherSocket copier;
    copier.Send(m_myPort, Chat(i));
    Receive();
    Dispatch();
  }
  // A new chat under the contact's name from a stranger's address.
  OtherSocket stranger;
  stranger.Send(m_myPort, Chat(0, kContact, 99));
  Receive();
  Dispatch();
  EXPECT_EQ(g_decoded.size(), 1u);
  EXPECT_TRUE(TakeReadyEntries().empty());
  // Seven refusals, of which the log keeps the first three.
  std::vector<std::string> lines = NewLogLines();
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& l : lines)
    EXPECT_NE(l.find("CheckInClientSession() wire code 640301 of 1:500 from 127.0.0.1:"), std::string::npos) << l;

  // From the contact's other address the copy is still the package it was.
  LinkChunkRecord c = Contact(m_contact);
  c.ui16LanPort = stranger.port;
  ASSERT_TRUE(ILink_SetChunk(m_contact, &c));
  stranger.Send(m_myPort, Chat(0));
  Receive();
  Dispatch();
  EXPECT_EQ(g_decoded.size(), 1u);
  // And its own new chat from there is taken.
  stranger.Send(m_myPort, Chat(0, kContact, 100));
  Receive();
  Dispatch();
  EXPECT_EQ(g_decoded.size(), 2u);
  EXPECT_EQ(TakeReadyEntries().size(), 1u);
}

TEST_F(DispatchTest, AcknowledgementClearsItsPackageWhicheverRoadItCameBy) {
  // The contact: public address the peer socket, LAN address elsewhere, one
  // usable relay slot.
  OtherSocket lan, relay, stranger;
  LinkChunkRecord c = Contact(m_contact);
  c.ui16LanPort = lan.port;
  c.aRelaySlots[1].bActive = 1;
  c.aRelaySlots[1].nState = 2;
  c.aRelaySlots[1].ui32IP = kLoopback;
  c.aRelaySlots[1].ui16Port = relay.port;
  ASSERT_TRUE(ILink_SetChunk(m_contact, &c));
  struct Case {
    const char* road;
    uint16_t port;
    bool cleared;
  } cases[] = {
      {"direct", m_peerPort, true},          {"through the server relay", m_serverPort, true},
      {"from its LAN address", lan.port, true}, {"through its relay peer", relay.port, true},
      {"from a stranger", stranger.port, false},
  };
  uint32_t seq = 500;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.road);
    // A chat sent straight to the contact's public address.
    THelSendEntry e{};
    e.ui32WireCode = 640301;
    e.ui16SizeClass = 1;
    e.ui32PeerIP = kLoopback;
    e.ui16PeerPort = m_peerPort;
    e.pPackagePlain = static_cast<uint8_t*>(g_pPools[19]->Alloc());
    PkgPutU32(e.pPackagePlain, 36, 0x0A0B0C0D);
    PkgPutU32(e.pPackagePlain, 44, 640301);
    PkgPutU32(e.pPackagePlain, 48, ++seq);
    e.pPackageWire = static_cast<uint8_t*>(g_pPools[15]->Alloc());
    ASSERT_EQ(m_hello->PutUdpSendQueue(e), 1);
    m_hello->UdpSendThread();
    Take(m_peer);
    ASSERT_EQ(g_phtRedoUdpPkg->NodeCount(), 1u);
    // Its acknowledgement as the dispatcher hands it on, from the road's address.
    Pkg ack(640201);
    ack.U16(22, kContactCls).U64(24, kContact).U32(36, 0x0A0B0C0D).U16(86, 20).U32(108, seq);
    THelRecvEntry r{};
    r.ui32WireCode = 640201;
    r.pPackage = ack.bytes.data();
    r.ui32WireLen = 252;
    r.ui32PeerIP = kLoopback;
    r.ui16PeerPort = k.port;
    m_hello->UnpackC2C_Ack(r);
    EXPECT_EQ(g_phtRedoUdpPkg->NodeCount(), k.cleared ? 0u : 1u);
    if (!k.cleared) {
      r.ui16PeerPort = m_peerPort;
      m_hello->UnpackC2C_Ack(r);
    }
  }
  EXPECT_EQ(Used(19), 0u);
}

TEST_F(DispatchTest, OneFloodingAddressHoldsOnlyItsShareOfTheReceiveRing) {
  ScopedUnpacker u(640301, &Record);
  OtherSocket flood;
  const uint32_t dropsBefore = ZvRecvShareDrops();
  const uint32_t share = CVcoHello::c_ui32RecvShare;
  // The room the receive thread asks for, so that the socket keeps the whole flood.
  ASSERT_TRUE(g_VekorUdpSocket.SetReceiveBuffer(CUdpReceiveThread::kSocketBufferBytes));
  for (uint32_t i = 0; i < share + 40; ++i) {
    Pkg junk(640301, 452);
    junk.U32(48, 1000 + i);
    flood.Send(m_myPort, junk);
  }
  SendFromPeer(Chat(0));
  for (uint32_t i = 0; i < share + 41; ++i) Receive();
  EXPECT_EQ(m_hello->RecvWaitingFrom(kLoopback, flood.port), share);
  EXPECT_EQ(m_hello->RecvWaitingFrom(kLoopback, m_peerPort), 1u);
  EXPECT_EQ(ZvRecvShareDrops() - dropsBefore, 40u);
  // The contact's chat comes right behind the flood's share, which the
  // session check refuses without using up the step.
  Dispatch();
  EXPECT_EQ(g_decoded.size(), 1u);
  EXPECT_EQ(m_hello->m_ui32RecvCount, 0u);
  EXPECT_EQ(m_hello->RecvWaitingFrom(kLoopback, flood.port), 0u);
  // Once taken, the share is free again.
  flood.Send(m_myPort, Chat(0, kContact, 7));
  Receive();
  EXPECT_EQ(m_hello->RecvWaitingFrom(kLoopback, flood.port), 1u);
}

// Three chats typed at once to a contact on a road it has not answered on
// yet: the first goes alone; the two behind it go together once it is
// answered, or once the road had its time to answer; and a chat that would
// overtake one under way on another road goes at the latest when that one
// no longer counts as under way.
TEST_F(DispatchTest, ChatsHeldBehindAnEarlierOneGoOnceItIsAnsweredOrItsTimeRanOut) {
  enum Then { Answered, Silent, RoadChanged };
  uint64_t contact = 600;
  for (Then then : {Answered, Silent, RoadChanged}) {
    SCOPED_TRACE(then == Answered ? "answered" : then == Silent ? "silent" : "road changed");
    const int index = AddContact(kContactCls, ++contact);
    auto post = [&] {
      auto* block = static_cast<uint8_t*>(VekorAllocMem(2));
      ASSERT_NE(block, nullptr);
      std::memset(block + c_ui32VekorMsgHeadSize, 0, 63);
      PkgPutU16(block + c_ui32VekorMsgHeadSize, 0, kContactCls);
      PkgPutU64(block + c_ui32VekorMsgHeadSize, 8, contact);
      std::memcpy(block + c_ui32VekorMsgHeadSize + 23, "hi", 2);
      THelMsgEntry n{130100, 2, block, nullptr, nullptr};
      ASSERT_EQ(m_hello->PutHelloMsgQueue(n), 1);
    };
    // The send ring's count; what is in it is sent on.
    auto sent = [&](int steps) {
      for (int i = 0; i < steps; ++i) VekorUdpSendDispatch();
      const uint32_t n = m_hello->m_ui32SendCount;
      while (m_hello->m_ui32SendCount) m_hello->UdpSendThread();
      return n;
    };
    post();
    THelSendEntry first;
    VekorUdpSendDispatch();
    ASSERT_EQ(m_hello->PeekUdpSendQueue(first), 1);
    const uint32_t firstSeq = PkgU32(first.pPackagePlain, 48);
    EXPECT_EQ(sent(0), 1u);
    if (then == RoadChanged) {
      zv::ZvChatArrived(firstSeq);  // the LAN road answered; a second chat under way on it
      post();
      EXPECT_EQ(sent(1), 1u);
      LinkChunkRecord c = Contact(index);
      c.bViaServerRelay = 1;
      ASSERT_TRUE(ILink_SetChunk(index, &c));
    }
    post();
    post();
    EXPECT_EQ(sent(3), 0u);
    switch (then) {
      case Answered:
        zv::ZvChatArrived(firstSeq);
        break;
      case Silent:  // a road not answered holds the rest 6 s (the README)
        m_clock.Advance((6 - 1) * 1000);
        EXPECT_EQ(sent(1), 0u);
        m_clock.Advance(1000);
        break;
      case RoadChanged:  // a chat under way holds the rest 20 s (the README)
        m_clock.Advance((20 - 1) * 1000);
        EXPECT_EQ(sent(1), 0u);
        m_clock.Advance(1000);
        break;
    }
    // Both at once (through the server relay each wrapper takes a step).
    EXPECT_EQ(sent(2), 2u);
  }
}

}  // namespace
