#include "corehub/protocol/relaypkgs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/peer_fixture.h"

namespace {

using namespace peertest;
using prtest::kDeviceValue;
using prtest::kDeviceWord1;
using prtest::kDeviceWord2;
using prtest::kSession;
using prtest::kSessionValue;
using srvtest::ExpectImage;
using srvtest::Image;

constexpr uint32_t kCapacity[4] = {162, 362, 712, 1340};
constexpr int32_t kSignInWord = 0x5160;

class RelayTest : public PeerTest {
 protected:
  void SetUp() override {
    PeerTest::SetUp();
    g_pZvActEnvConfig->nSignInWord = kSignInWord;
  }
  // Runs the send dispatch and the send step until what waits has left;
  // the datagrams that reached the hello server.
  std::vector<std::vector<uint8_t>> SendToServer() {
    for (int i = 0; i < 16; ++i) {
      VekorUdpSendDispatch();
      m_hello->UdpSendThread();
    }
    std::vector<std::vector<uint8_t>> got;
    for (std::vector<uint8_t> d = Take(m_server); !d.empty(); d = Take(m_server)) got.push_back(std::move(d));
    return got;
  }
  // A relay delivery of the hello server carrying the inner package (its
  // class's capacity of it; a forged one: as much as the datagram holds).
  static std::vector<uint8_t> Delivery(uint32_t code, const std::vector<uint8_t>& inner, size_t length = 0,
                                       bool forged = false) {
    uint16_t cls = uint16_t(code - 630705);
    std::vector<uint8_t> w(length ? length : c_aui32WireSize[cls], 0);
    size_t carried = forged ? w.size() - 60 : std::min<size_t>(kCapacity[cls], w.size() - 60);
    PkgPutU16(w.data(), 32, uint16_t(c_aui32WireSize[cls]));
    PkgPutU32(w.data(), 36, uint32_t(kSession));
    PkgPutU32(w.data(), 44, code);
    PkgPutU32(w.data(), 48, 3000);
    std::memcpy(w.data() + 60, inner.data(), std::min(inner.size(), carried));
    return w;
  }
  void Deliver(const std::vector<uint8_t>& wire) { Unpack(wire, kSessionValue, kLoopback, m_serverPort); }
};

// The inner package as the server relay carries it: the contact's session
// number, peer words and address in the routing prefix, the own account at
// 22-31, the sign-in value at 80.
void ExpectInnerHead(const uint8_t* in, uint32_t code, uint16_t sizeClass, const std::string& what) {
  uint32_t seq = PkgU32(in, 48);
  Image w(86);  // 86 on: the kind's own
  w.U32(0, kContactSession).U32(4, seq).U32(8, 0).U32(12, kPeerWord1).U32(16, kContactPublicIP).U16(20, 6001);
  w.U16(22, kMySrvCls).U64(24, kMyZVID).U16(32, uint16_t(c_aui32WireSize[sizeClass])).U32(36, kContactSession);
  w.U32(44, code).U32(48, seq).U32(60, kPeerWord1).U32(64, kPeerWord2).U16(68, kContactCls).U64(72, kContact);
  w.U32(80, uint32_t(kSignInWord));
  ExpectImage(in, w, 0, what);
}

TEST_F(RelayTest, WrappersOfEachClass) {
  for (uint16_t cls = 0; cls < 4; ++cls) {
    std::vector<uint8_t> inner(kCapacity[cls] + 100);
    for (size_t i = 0; i < inner.size(); ++i) inner[i] = uint8_t(i * 5 + 1);
    THelSendEntry e{};
    e.ui32WireCode = 630701 + cls;
    e.ui16SizeClass = cls;
    int32_t (*const packers[])(CVcoHello&, const uint8_t*, THelSendEntry&) = {
        zv::PackC2S2C_Relay252, zv::PackC2S2C_Relay452, zv::PackC2S2C_Relay800, zv::PackC2S2C_Relay1432};
    ASSERT_EQ(packers[cls](*m_hello, inner.data(), e), 1) << cls;
    const uint8_t* p = e.pPackagePlain;
    ASSERT_NE(p, nullptr);
    uint32_t seq = PkgU32(p, 48);
    Image w(PlainSize(cls));
    w.U16(32, uint16_t(c_aui32WireSize[cls])).U32(36, uint32_t(kSession)).U32(44, 630701 + cls).U32(48, seq);
    w.U16(56, kDeviceValue).U32(60, kDeviceWord1).U32(64, kDeviceWord2).U16(68, kMySrvCls).U64(72, kMyZVID);
    w.U16(86, 108).U16(88, uint16_t(kCapacity[cls])).U32(92, kLoopback).U16(96, m_myPort).U32(100, 630701 + cls);
    w.U32(104, seq).U16(112, kDeviceValue).U16(114, kMySrvCls).U64(116, kMyZVID).Put(212, inner.data(), kCapacity[cls]);
    ExpectImage(p, w, 32, "wrapper " + std::to_string(cls));
    EXPECT_EQ(e.ui32PlainBodySize, kCapacity[cls]);
    EXPECT_EQ(e.ui32PeerIP, kLoopback);
    EXPECT_EQ(e.ui16PeerPort, m_serverPort);
    CVcoHello::FreeSendPlainPackage(e, cls);
  }
  // No plain block: no wrapper.
  std::vector<void*> taken = Exhaust(PlainPool(1));
  std::vector<uint8_t> inner(362, 0);
  THelSendEntry e{};
  e.ui32WireCode = 630702;
  EXPECT_EQ(zv::PackC2S2C_Relay452(*m_hello, inner.data(), e), 0);
  GiveBack(PlainPool(1), taken);
}

// Every road to the server relay gives the same datagram: the wrapper's head
// with 108 at 86, then the first bytes of the encrypted chat.
TEST_F(RelayTest, ChatThroughTheServerRelay) {
  struct Case {
    const char* what;
    uint32_t serviceNo;
    int32_t mode, flag;
    uint16_t cls;
  } cases[] = {
      {"130103 to a contact reached directly", 130103, 0, 0, 1},
      {"130100 with the server-relay flag", 130100, 0, 1, 1},
      {"130101 in link mode 4", 130101, 4, 0, 2},
      {"130105 in link mode 1", 130105, 1, 0, 3},
  };
  for (const Case& c : cases) {
    SetLink(c.mode, c.flag);
    std::string text = "relayed " + std::to_string(c.serviceNo) + " \xC4\xE3\xBA\xC3";
    uint16_t type = c.cls == 1 ? 2 : c.cls == 2 ? 4 : 7;
    ASSERT_EQ(Encode(c.serviceNo, type, ChatData(130100 + (c.serviceNo - 130100) % 3, text)), 1) << c.what;
    std::vector<std::vector<uint8_t>> got = SendToServer();
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_TRUE(Take(m_peer).empty()) << c.what;
    const std::vector<uint8_t>& w = got[0];
    ASSERT_EQ(w.size(), c_aui32WireSize[c.cls]);
    EXPECT_EQ(PkgU32(w.data(), 44), 630701u + c.cls);
    EXPECT_EQ(PkgU16(w.data(), 86), 108);
    EXPECT_EQ(PkgU16(w.data(), 68), kMySrvCls);
    EXPECT_EQ(PkgU64(w.data(), 72), kMyZVID);
    const uint8_t* in = w.data() + 88;
    uint32_t code = 640301 + c.cls - 1;
    ExpectInnerHead(in, code, c.cls, c.what);
    uint16_t subLen = PkgU16(in, 86);
    std::string sub = srvtest::Cipher(in + 88, subLen, kFixedPassphrase, false);
    ASSERT_EQ(sub.size(), 60u) << c.what;
    const auto* s = reinterpret_cast<const uint8_t*>(sub.data());
    EXPECT_EQ(PkgU16(s, 36), kMySrvCls);
    EXPECT_EQ(PkgU64(s, 40), kMyZVID);
    EXPECT_EQ(PkgU32(s, 16), PkgU32(in, 48));
    std::string body = srvtest::Cipher(in + 212, PkgU16(s, 0), kFixedPassphrase, false);
    ASSERT_EQ(body.size(), c.cls == 1 ? 48u : c.cls == 2 ? 228u : 1032u) << c.what;
    EXPECT_EQ(body.substr(8, text.size()), text);
    // The wrapper waits for the server's answer under its own key.
    uint8_t key[c_ui32ResendKeyLen];
    ZvMakeResendKey(kLoopback, m_serverPort, uint32_t(kSession), PkgU32(w.data(), 48), 0, key);
    EXPECT_EQ(g_phtRedoUdpPkg->Find(key, nullptr), 1) << c.what;
  }
}

TEST_F(RelayTest, PlainInnerPackagesAreLaidBackToBack) {
  // The IMP keep-alive in mode 4: 160 bytes of the 162 carried.
  SetLink(4, 0);
  std::vector<uint8_t> toContact(16, 0);
  PkgPutU16(toContact.data(), 0, kContactCls);
  PkgPutU64(toContact.data(), 8, kContact);
  // The encoder's own entries send nothing; the wrappers went their way.
  EXPECT_EQ(Encode(110601, 1, toContact), 0);
  EXPECT_EQ(Encode(110602, 1, toContact), 0);
  std::vector<std::vector<uint8_t>> got = SendToServer();
  ASSERT_EQ(got.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const uint8_t* in = got[size_t(i)].data() + 88;
    ExpectInnerHead(in, 640103, 0, "keep-alive");
    Image w(162);
    w.U16(86, 60).U16(88, 12).U32(92, kLoopback).U16(96, m_myPort).U32(100, 640103).U32(104, PkgU32(in, 48));
    w.U16(114, kContactCls).U64(116, kContact).U16(124, kMySrvCls).U64(128, kMyZVID).Put(136, "alice-has-a-", 12);
    w.U16(148, 9).U32(152, uint32_t(i)).U32(156, uint32_t(i));
    ExpectImage(in, w, 86, "keep-alive " + std::to_string(i));
  }
  // The acknowledgement of a chat from a contact in mode 4: 116 bytes.
  RingFromPeer(AsPkg(Chat(640301, "ack me").EncryptedWire(kFixedPassphrase)));
  VekorUdpReceiveDispatch();
  got = SendToServer();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(PkgU32(got[0].data(), 44), 630701u);
  const uint8_t* in = got[0].data() + 88;
  Image w(162);
  w.U32(0, 0x36363636).U32(4, PkgU32(in, 48)).U32(12, kPeerWord1).U32(16, kContactPublicIP).U16(20, 6001);
  w.U16(22, kMySrvCls).U64(24, kMyZVID).U16(32, 252).U32(36, 0x36363636).U32(44, 640201).U32(48, PkgU32(in, 48));
  w.U32(60, kPeerWord1).U32(64, kPeerWord2).U16(68, kContactCls).U64(72, kContact).U32(80, uint32_t(kSignInWord));
  w.U16(86, 20).U16(88, 8).U32(92, kLoopback).U16(96, m_myPort).U32(100, kDeviceWord1).U32(104, kDeviceWord2);
  w.U32(108, 77).U32(112, 0);
  ExpectImage(in, w, 0, "acknowledgement");
}

// The server's 630709 answers the wrapper under the key the wrapper waits
// with; a chat inside it is told to the user, other packages are not.
TEST_F(RelayTest, UndeliverableWrappedChatIsToldToTheUser) {
  auto result = [](uint32_t seq) {
    srvtest::ServerPkg s(630709, 0, srvtest::Kind::S36, 4, false);
    s.U32(36, uint32_t(kSession)).U32(212, seq).Account(kMySrvCls, kMyZVID);
    return s.Wire(kSessionValue);
  };
  PeerPkg chat = Chat(640301, "nobody home");
  chat.U16(68, kContactCls).U64(72, kContact).From(kMySrvCls, kMyZVID);
  std::vector<uint8_t> inner = chat.EncryptedWire(kFixedPassphrase);
  AddResend(uint32_t(kSession), 70, 630702, 1);
  std::memcpy(WaitingEntry(uint32_t(kSession), 70)->pPackagePlain + 212, inner.data(), 362);
  AddResend(uint32_t(kSession), 71, 630701, 0);
  std::vector<uint8_t> keepAlive = PeerPkg(640103, 0, 60, 12).PlainWire();
  std::memcpy(WaitingEntry(uint32_t(kSession), 71)->pPackagePlain + 212, keepAlive.data(), 162);
  Unpack(result(70), kSessionValue);
  Unpack(result(71), kSessionValue);
  EXPECT_FALSE(Waiting(uint32_t(kSession), 70));
  EXPECT_FALSE(Waiting(uint32_t(kSession), 71));
  ASSERT_EQ(Received().size(), 1u);
  const Got& g = Received()[0];
  EXPECT_EQ(g.ui32ServiceNo, 101500u);
  EXPECT_EQ(g.ui16Class, 4);
  Image w(1350);
  w.U16(0, kContactCls).U64(8, kContact).U8(24, 0x20).U8(25, 0).U8(26, 40).Put(29, chat.plain.data() + 220, 40);
  ExpectImage(g.data.data(), w, 0, "101500");
}

// A chat that finds a pool of its blocks drained, on each road, is not sent
// and is told to the user as one the resend watch gives up; the log names
// the pool.
TEST_F(RelayTest, ChatWithoutABlockIsToldToTheUser) {
  struct Case {
    const char* what;
    uint32_t serviceNo;
    int32_t mode, flag;
    int pool;
  } cases[] = {
      {"direct, no plain block", 130100, 0, 0, 19},
      {"direct, no wire block", 130101, 1, 0, 16},
      {"server-relay flag, no plain block for the wrapper", 130100, 0, 1, 19},
      {"always relayed, no send entry for the wrapper", 130104, 0, 0, 10},
      {"always relayed, no wire block for the wrapper", 130103, 0, 0, 15},
  };
  for (const Case& c : cases) {
    SetLink(c.mode, c.flag);
    Received().clear();
    NewLogLines();
    uint32_t chat = 130100 + (c.serviceNo - 130100) % 3;
    std::string text = "without pool " + std::to_string(c.pool) + " (" + std::to_string(c.serviceNo) + ")";
    std::vector<void*> drained;
    while (void* b = g_pPools[c.pool]->Alloc()) drained.push_back(b);
    uint16_t type = chat == 130100 ? 2 : chat == 130101 ? 4 : 7;
    Encode(c.serviceNo, type, ChatData(chat, text));
    std::vector<std::vector<uint8_t>> sent = SendToServer();
    for (void* b : drained) g_pPools[c.pool]->Free(b);
    VekorMsgDispatch();
    EXPECT_TRUE(sent.empty()) << c.what;
    EXPECT_TRUE(Take(m_peer).empty()) << c.what;
    ASSERT_EQ(Received().size(), 1u) << c.what;
    const Got& g = Received()[0];
    EXPECT_EQ(g.ui32ServiceNo, 101500u) << c.what;
    EXPECT_EQ(g.ui16Class, 4) << c.what;
    EXPECT_EQ(PkgU16(g.data.data(), 0), kContactCls) << c.what;
    EXPECT_EQ(PkgU64(g.data.data(), 8), kContact) << c.what;
    size_t at = chat == 130100 ? 29 : 24;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g.data.data()) + at, text.size()), text) << c.what;
    std::string named = "pool " + std::to_string(c.pool) + " has no free block";
    bool logged = false;
    for (const std::string& line : NewLogLines()) logged = logged || line.find(named) != std::string::npos;
    EXPECT_TRUE(logged) << c.what;
  }
  // With the pools whole again the same chat goes.
  SetLink(0, 1);
  Received().clear();
  ASSERT_EQ(Encode(130100, 2, ChatData(130100, "after")), 1);
  EXPECT_EQ(SendToServer().size(), 1u);
  VekorMsgDispatch();
  EXPECT_TRUE(Received().empty());
}

// --- Deliveries ---------------------------------------------------------

TEST_F(RelayTest, DeliveredChatReachesTheMessageBoxOnlyForTheOwnAccount) {
  PeerPkg chat = Chat(640302, std::string(200, 'r'));
  Deliver(Delivery(630707, chat.EncryptedWire(kFixedPassphrase)));
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0].ui32ServiceNo, 100202u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Received()[0].data.data()) + 24, 200), std::string(200, 'r'));
  // Named for another account in the inner head: dropped, without a line.
  Received().clear();
  Deliver(Delivery(630707, Chat(640302, "x").U64(72, kMyZVID + 1).EncryptedWire(kFixedPassphrase)));
  // Sealed under another passphrase.
  Deliver(Delivery(630707, Chat(640302, "x").EncryptedWire(kFixedPassphrase + 7)));
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(NewLogLines().empty());
}

// A chat's copies, by whichever road and however often sent, are shown
// once; a chat that differs in sender number, size or body is another.
TEST_F(RelayTest, AChatIsShownOnceWhicheverRoadsItsCopiesTook) {
  auto shown = [] {
    size_t n = 0;
    for (const Got& g : Received()) n += g.ui32ServiceNo == 100202;
    return n;
  };
  auto direct = [&](const PeerPkg& p) {
    Unpack(p.EncryptedWire(kFixedPassphrase), kFixedPassphrase, kLoopback, m_peerPort);
  };
  PeerPkg chat = Chat(640301, "only once");
  chat.U32(48, 9001).U32(104, 9001);
  direct(chat);
  PeerPkg resent = chat;
  resent.U16(84, 3);
  direct(resent);
  // Through the server relay, its head as a relay road writes it.
  PeerPkg carried = chat;
  carried.U32(0, 0x11111111).U32(36, 0x22222222).U16(84, 5);
  Deliver(Delivery(630706, carried.EncryptedWire(kFixedPassphrase)));
  Deliver(Delivery(630706, carried.U16(84, 6).EncryptedWire(kFixedPassphrase)));
  EXPECT_EQ(shown(), 1u);

  struct Case {
    const char* what;
    PeerPkg p;
  } others[] = {
      {"the next number", Chat(640301, "only once").U32(48, 9002).U32(104, 9002)},
      {"the same number from a sender started anew", Chat(640301, "a new text").U32(48, 9001).U32(104, 9001)},
      {"the same number and text from another install's port",
       Chat(640301, "only once").U32(48, 9001).U32(104, 9001).U16(96, 4322)},
      {"another size", Chat(640302, "only once").U32(48, 9001).U32(104, 9001)},
  };
  for (Case& c : others) {
    SCOPED_TRACE(c.what);
    size_t before = shown();
    Deliver(Delivery(630705 + c.p.sizeClass, c.p.EncryptedWire(kFixedPassphrase)));
    direct(c.p);
    EXPECT_EQ(shown(), before + 1);
  }
}

TEST_F(RelayTest, DeliveredPackagesByTheirInnerCode) {
  // Without the relay-peer family's unpacker of relayed link checks first.
  const TZvUnpackFn installed = zv::ZvRelayedLinkCheck(640107);
  zv::ZvSetRelayedLinkCheck(640107, nullptr);
  PeerPkg keepAlive(640103, 0, 60, 12);
  keepAlive.U16(212, 4);
  PeerPkg peerKeepAlive(640101, 0, 20, 0);
  PeerPkg lanCheck(640105, 0, 60, 0);
  PeerPkg linkCheck(640107, 0, 60, 0);
  Deliver(Delivery(630705, keepAlive.PlainWire()));
  Deliver(Delivery(630705, peerKeepAlive.PlainWire()));
  Deliver(Delivery(630705, lanCheck.PlainWire()));
  Deliver(Delivery(630705, linkCheck.PlainWire()));
  ASSERT_EQ(Received().size(), 2u);
  EXPECT_EQ(Received()[0].ui32ServiceNo, 100014u);
  EXPECT_EQ(PkgU32(Received()[0].data.data(), 28), 1u);  // relayed
  EXPECT_EQ(PkgU32(Received()[0].data.data(), 16), kLoopback);
  EXPECT_EQ(PkgU16(Received()[0].data.data(), 20), m_serverPort);
  EXPECT_EQ(Received()[1].ui32ServiceNo, 100011u);

  // The relay link checks go to the relay-peer family once it is there.
  static int s_checks = 0;
  s_checks = 0;
  ASSERT_TRUE(zv::ZvSetRelayedLinkCheck(640107, [](CVcoHello&, uint32_t pass, const THelRecvEntry& e) {
    if (pass == kFixedPassphrase && e.ui32WireCode == 640107 && e.ui16SizeClass == 0) ++s_checks;
  }));
  Deliver(Delivery(630705, linkCheck.PlainWire()));
  zv::ZvSetRelayedLinkCheck(640107, installed);
  EXPECT_EQ(s_checks, 1);

  // Signed out: neither the keep-alive nor a chat is opened.
  Received().clear();
  SetSignedState(1, 0);
  Deliver(Delivery(630705, keepAlive.PlainWire()));
  Deliver(Delivery(630706, Chat(640301, "late").EncryptedWire(kFixedPassphrase)));
  EXPECT_TRUE(Received().empty());
}

TEST_F(RelayTest, DeliveryWhileSignedOutIsAcknowledgedButNotOpened) {
  SetSignedState(1, 0);
  RingFromServer(AsPkg(Delivery(630706, Chat(640301, "not now").EncryptedWire(kFixedPassphrase))));
  VekorUdpReceiveDispatch();
  VekorMsgDispatch();
  std::vector<THelSendEntry> acks = TakeReadyEntries();
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].ui32WireCode, 630403u);
  EXPECT_TRUE(Received().empty());
}

// A delivery's carried package is read only inside the delivery: one of a
// larger size class than its carrier is refused, and nothing is read past
// the datagram. Each datagram sits in a heap block of its exact length, so
// that the address sanitizer catches a read past it.
TEST_F(RelayTest, CarriedPackageIsReadOnlyInsideItsDelivery) {
  auto oversize = [](uint32_t code) {
    // Lengths that would send a reader far past a small carrier.
    PeerPkg p = code == 640303 ? Chat(640303, std::string(1000, 'o')) : Chat(640302, std::string(200, 'o'));
    std::vector<uint8_t> w = p.EncryptedWire(kFixedPassphrase);
    return w;
  };
  struct Case {
    const char* what;
    uint32_t delivery;
    std::vector<uint8_t> inner;
    size_t length;  // 0: the class's size
    bool refusedLine;
  } cases[] = {
      {"640303 in 630705", 630705, oversize(640303), 0, true},
      {"640303 in 630706", 630706, oversize(640303), 0, true},
      {"640302 in 630705", 630705, oversize(640302), 0, true},
      {"640303 in 630707", 630707, oversize(640303), 0, true},
      {"640301 in 630705", 630705, Chat(640301, "s").EncryptedWire(kFixedPassphrase), 0, true},
      {"640303 in a short 630708", 630708, oversize(640303), 700, false},
      {"640301 in a short 630706", 630706, Chat(640301, "s").EncryptedWire(kFixedPassphrase), 300, false},
      {"640103 in a short 630705", 630705, PeerPkg(640103, 0, 60, 12).PlainWire(), 200, false},
      {"head only", 630705, PeerPkg(640101, 0, 20, 0).PlainWire(), 60 + 88, false},
  };
  for (const Case& c : cases) {
    // Forged: everything the datagram can hold, complete sub-headers past
    // the carried bytes included.
    std::vector<uint8_t> wire = Delivery(c.delivery, c.inner, c.length, true);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[wire.size()]);
    std::memcpy(exact.get(), wire.data(), wire.size());
    THelRecvEntry e{};
    e.ui32WireCode = c.delivery;
    e.pPackage = exact.get();
    e.ui16SizeClass = uint16_t(c.delivery - 630705);
    e.ui32WireLen = uint32_t(wire.size());
    e.ui32PeerIP = kLoopback;
    e.ui16PeerPort = m_serverPort;
    Received().clear();
    zv::UnpackS2C_RelayPackage(*m_hello, 0, e);
    VekorMsgDispatch();
    EXPECT_TRUE(Received().empty()) << c.what;
    std::vector<std::string> lines = NewLogLines();
    if (c.refusedLine)
      EXPECT_TRUE(lines.size() == 1 && lines[0].find("refused") != std::string::npos) << c.what;
    else
      EXPECT_TRUE(lines.empty()) << c.what;
  }
}

}  // namespace
