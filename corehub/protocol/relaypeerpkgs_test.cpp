// The relay-peer packages: relay keep-alive and answer, relay link checks,
// the relay forms of the peer packages and of the acknowledgement, the
// relay side's forwarding and the receiving side, byte for byte against
// images written from the package tables, and what is refused: wrappers
// for accounts without an active relay-to entry, inner packages larger
// than their carrier, cut or misaddressed ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/peerpkgs.h"
#include "corehub/protocol/relaypkgs.h"
#include "corehub/protocol/relaypeer_fixture.h"

namespace {

using prtest::kDeviceWord1;
using prtest::kDeviceWord2;
using prtest::kFixedPassphrase;
using prtest::kLoopback;
using prtest::kMySrvCls;
using prtest::kMyZVID;
using prtest::Pkg;
using rptest::kNickname;
using rptest::kPhoto;
using rptest::kPublicIP;
using rptest::kPublicPort;
using rptest::RelayPeerTest;
using rptest::TSlot;
using srvtest::ExpectImage;
using srvtest::Image;

// The contact, the stranger and the relayed account share class 1 and differ only in their id, so
// a lookup or a written field that takes the wrong account shows up in the comparisons.
constexpr uint16_t kCls = 1;
constexpr uint64_t kContact = 700;
constexpr uint64_t kStranger = 777;
constexpr uint64_t kRelayed = 900;  // an account this client relays for
constexpr uint16_t kSomePort = 7;   // a public port nobody listens on
// The contact's two device words. Packages meant for the contact are expected to carry them at
// head 60 and 64, and the first one again at 12 in the routing prefix.
constexpr uint32_t kWord60 = 0x1104AAAA;
constexpr uint32_t kWord64 = 0x1108BBBB;

// A payload of n zero bytes: whatever a test does not set reaches the packer as zero, and so must
// show up as zero in the image.
std::vector<uint8_t> Bytes(size_t n) { return std::vector<uint8_t>(n, 0); }

// --- Relay keep-alive and answer ---------------------------------------

TEST_F(RelayPeerTest, RelayKeepAliveAndItsAnswerGoDirectlyWithTheirTabledBytes) {
  // One active relay-to entry whose session number, 0x7E7E7E7E, differs from the 0x16161616 in the
  // payload below. Head 36 of the sent package therefore tells which of the two sources the packer
  // used.
  AddRelay2(kCls, kRelayed, 1, kLoopback, m_farPort, 1, 0x7E7E7E7E);
  struct Case {
    uint32_t serviceNo;
    uint32_t code;
    uint32_t session;  // head 36: the payload's (640109) or the relay-to entry's (640110)
  };
  for (Case c : {Case{111800, 640109, 0x16161616}, Case{111801, 640110, 0x7E7E7E7E}}) {
    SCOPED_TRACE(c.code);
    // With the counter at 6000 the next package takes 6001, which the image expects twice: in the
    // head at 48 and in the sub-header at 104.
    zv::SetSeqCounters(0, 0, 6000);
    // Payload layout: class at 0, account id at 8, session at 16, address at 20 and port at 24.
    // The address is the same as the entry's, so both kinds arrive at m_far.
    std::vector<uint8_t> d = Bytes(32);
    PkgPutU16(d.data(), 0, kCls);
    PkgPutU64(d.data(), 8, kRelayed);
    PkgPutU32(d.data(), 16, 0x16161616);
    PkgPutU32(d.data(), 20, kLoopback);
    PkgPutU16(d.data(), 24, m_farPort);
    ASSERT_EQ(Encode(c.serviceNo, d), 1);
    SendAll();
    auto got = TakeAll(m_far);
    ASSERT_EQ(got.size(), 1u);
    const std::vector<uint8_t>& w = got[0];
    ASSERT_EQ(w.size(), 252u);
    Image want(252);
    // The comparison starts at 32 because the bytes before it are random. The sub-header length of
    // 60 and the body length of 12 describe parts that do not lie back to back in what is sent
    // here; the datagram keeps its full 252 bytes.
    want.U16(32, 252).U32(36, c.session).U32(44, c.code).U32(48, 6001).U16(68, kCls).U64(72, kRelayed).U16(86, 60);
    want.U16(88, 12).U32(92, kLoopback).U16(96, m_myPort).U32(100, c.code).U32(104, 6001);
    want.U16(114, kCls).U64(116, kRelayed).U16(124, kMySrvCls).U64(128, kMyZVID).U16(148, kPhoto);
    ExpectImage(w.data(), want, 32, std::to_string(c.code));
    // Random ids over the whole of 0-31: the own identity is not written there.
    uint8_t own[10];
    // These ten bytes are the class for offset 22 and the id for offset 24, the place where the
    // wrapped packages further down do carry their sender.
    PkgPutU16(own, 0, kMySrvCls);
    PkgPutU64(own, 2, kMyZVID);
    EXPECT_NE(std::memcmp(w.data() + 22, own, sizeof(own)), 0);
  }
  // An answer for an account without a relay-to entry is not sent.
  std::vector<uint8_t> d = Bytes(16);
  // The neighbouring id has no entry, so the lookup fails, the packer returns 0 and nothing may
  // reach the far socket.
  PkgPutU16(d.data(), 0, kCls);
  PkgPutU64(d.data(), 8, kRelayed + 1);
  EXPECT_EQ(Encode(111801, d), 0);
  SendAll();
  EXPECT_TRUE(TakeAll(m_far).empty());
}

// Feeds each kind in as a received datagram and looks at the message posted for it. The first two
// cases are accepted; the other two change one thing each, the addressed class or the sub-header
// length of 125, and must post nothing.
TEST_F(RelayPeerTest, RelayKeepAliveAndAnswerReachTheLocalLinkerAsContactKeepAlives) {
  struct Case {
    uint32_t code;
    uint32_t serviceNo;
    uint16_t headWord;  // what lands at data 60
    uint16_t toCls;
    uint16_t subLen;
    bool posted;
  };
  const Case cases[] = {
      {640109, 100012, 36, kMySrvCls, 60, true},  {640110, 100013, 80, kMySrvCls, 60, true},
      {640109, 100012, 36, 2, 60, false},          {640110, 100013, 80, kMySrvCls, 125, false},
  };
  // Every case gets a number of its own, so a case that posts nothing cannot owe that to being
  // taken for a repeat of the one before.
  uint32_t seq = 90;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " to class " + std::to_string(c.toCls) + " sub " + std::to_string(c.subLen));
    srvtest::Received().clear();
    Pkg p(c.code, 252);
    // Head 36 and head 80 hold different values because the two kinds report different ones:
    // 640109 passes on the value at 36, 640110 the one at 80. The message shows the chosen value
    // at data 60.
    p.U32(36, 0x36363636).U32(48, ++seq).U32(80, 0x80808080).U16(86, c.subLen);
    p.U32(92, kLoopback).U16(96, m_peerPort).U16(114, c.toCls).U64(116, kMyZVID);
    p.U16(124, kCls).U64(128, kStranger);
    std::memcpy(p.bytes.data() + 136, "abcdefghijkl", 12);
    p.U16(148, 321).U32(152, 0x15215215).U32(156, 0x15615615);
    RingFromPeer(p);
    ReceiveAll();
    std::vector<srvtest::Got> got = Got(c.serviceNo);
    if (!c.posted) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ui16Class, 2);
    EXPECT_EQ(got[0].ui16PackageType, 2);
    Image want(got[0].data.size());
    // The sender comes from the sub-header at 124 and 128, not from the head. The twelve name
    // bytes from 136 land at 38, the word at 148 lands at 50, and those at 152 and 156 land at 52
    // and 56.
    want.U16(0, kCls).U64(8, kStranger).U32(16, kLoopback).U16(20, m_peerPort).U32(24, 1).U32(28, 0);
    want.U32(32, kLoopback).U16(36, m_peerPort).Put(38, "abcdefghijkl", 12).U16(50, 321);
    want.U32(52, 0x15215215).U32(56, 0x15615615).U32(60, c.headWord == 36 ? 0x36363636 : 0x80808080);
    ExpectImage(got[0].data.data(), want, 0, "contact message");
    // Never acknowledged.
    SendAll();
    EXPECT_TRUE(TakeAll(m_peer).empty());
  }
}

// --- Relay link checks --------------------------------------------------

TEST_F(RelayPeerTest, RelayLinkChecksTravelWholeInOneWrapperToTheAddressInTheirRequest) {
  // The contact has no relay slots and a public port without a listener. Whatever arrives at m_far
  // was therefore sent to the address given in the request and not to one taken from the contact's
  // record.
  AddRelayedContact(kCls, kContact, 2, kSomePort, {});
  struct Case {
    uint32_t serviceNo;
    uint32_t code;
    uint32_t len;  // head, sub-header and body back to back
  };
  // The lengths are 88 bytes of head, 60 of sub-header and a body of 40 or 28: 188 for the check
  // and 176 for the reply. Behind the wrapper's own 88-byte head even the shorter one needs 264
  // bytes, so both travel in the 452-byte wrapper.
  for (Case c : {Case{110612, 640107, 188}, Case{110613, 640108, 176}}) {
    SCOPED_TRACE(c.code);
    bool check = c.code == 640107;
    // The inner package is numbered first and takes 7001, the wrapper follows with 7002. Both
    // numbers are needed again below to find the two waiting packages.
    zv::SetSeqCounters(0, 0, 7000);
    std::vector<uint8_t> d = Bytes(48);
    // The request starts with the relay's address at 0 and 4. The words at 16, 20 and 24 have
    // distinct values because the check and the reply put them in different places; the contact is
    // named at 32 and 40.
    PkgPutU32(d.data(), 0, kLoopback);
    PkgPutU16(d.data(), 4, m_farPort);
    PkgPutU32(d.data(), 16, 0xA16A16A1);
    PkgPutU32(d.data(), 20, 0xB20B20B2);
    PkgPutU32(d.data(), 24, 0x24242424);
    PkgPutU16(d.data(), 32, kCls);
    PkgPutU64(d.data(), 40, kContact);
    // The encoder's own entry sends nothing; the wrapper went its own way.
    EXPECT_EQ(Encode(c.serviceNo, d), 0);
    EXPECT_EQ(m_hello->m_ui32SendCount, 0u);
    SendAll();
    auto got = TakeAll(m_far);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), 452u);

    // The check carries the request's word at 24 as its session number and the contact's device
    // words at 60 and 64. The reply has session 0 and takes the words at 16 and 20 from the
    // request instead.
    uint32_t head36 = check ? 0x24242424 : 0;
    uint32_t head60 = check ? kWord60 : 0xA16A16A1;
    Image inner(c.len);
    // The routing prefix repeats fields of the same head: 36 at 0, 48 at 4 and 60 at 12. Behind
    // them come the contact's public address at 16 and 20 and the own identity at 22 and 24.
    inner.U32(0, head36).U32(4, 7001).U32(8, 0).U32(12, head60).U32(16, kLoopback).U16(20, kSomePort);
    inner.U16(22, kMySrvCls).U64(24, kMyZVID).U16(32, 252).U32(36, head36).U32(44, c.code).U32(48, 7001);
    inner.U32(60, head60).U32(64, check ? kWord64 : 0xB20B20B2).U16(68, kCls).U64(72, kContact).U16(86, 60);
    inner.U16(88, check ? 40 : 28).U32(92, kLoopback).U16(96, m_myPort).U32(100, c.code).U32(104, 7001);
    inner.U16(114, kCls).U64(116, kContact).U16(124, kMySrvCls).U64(128, kMyZVID).Put(136, kNickname, 12);
    // The body follows the sub-header directly at 148 and begins with the relay's address, so the
    // contact learns which relay is meant. The contact's own identity is repeated at 160 and 164.
    inner.U32(148, kLoopback).U16(152, m_farPort).U32(156, 0x24242424).U16(160, kCls).U64(164, kContact);
    inner.U16(172, kPhoto);
    if (check) inner.U32(176, kPublicIP).U16(180, kPublicPort).U32(184, 0);  // public != local: behind a NAT
    Image want(452);
    // The wrapper starts as a copy of the inner head in which only the code and the number change.
    // The complete inner package follows at 88, so the same head appears twice in the datagram.
    want.Put(0, inner.b.data(), 88).U32(44, 640502).U32(48, 7002).Put(88, inner.b.data(), c.len);
    ExpectImage(got[0].data(), want, 0, "wrapper");
    // Waiting: the wrapper for the relay, and its wrapped package for the
    // server-relay fallback, keyed by the contact's public address.
    EXPECT_TRUE(WaitingFor(kLoopback, m_farPort, head36, 7002, 0));
    EXPECT_TRUE(WaitingFor(kLoopback, kSomePort, head36, 7001, 0));
    ForgetWaiting();
  }
  // For someone who is not a contact nothing is sent.
  std::vector<uint8_t> d = Bytes(48);
  // The relay's address is valid here, which leaves the unknown account as the only reason for
  // sending nothing.
  PkgPutU16(d.data(), 32, kCls);
  PkgPutU64(d.data(), 40, kStranger);
  PkgPutU32(d.data(), 0, kLoopback);
  PkgPutU16(d.data(), 4, m_farPort);
  EXPECT_EQ(Encode(110612, d), 0);
  SendAll();
  EXPECT_TRUE(TakeAll(m_far).empty());
}

// The inner package sits at 60 of a 640506, as a relay forwards it. Three different addresses are
// in play: the sender's local one at 92, its public one at 176 and the relay's, which is known
// only from where the datagram came.
TEST_F(RelayPeerTest, RelayedLinkChecksReachTheLocalLinkerWithTheRelaysAddress) {
  // A reply comes only from a contact (the session check holds it back
  // otherwise); a check may come from anyone.
  AddRelayedContact(kCls, kContact, 2, kSomePort, {RelayAtPeer()});
  struct Case {
    uint32_t code;
    uint32_t serviceNo;
    uint16_t type;
  };
  uint32_t seq = 40;
  // A check is posted with type 2 and a reply with type 1, each under its own service number.
  for (Case c : {Case{640107, 100017, 2}, Case{640108, 100018, 1}}) {
    SCOPED_TRACE(c.code);
    srvtest::Received().clear();
    Pkg inner(c.code, 188);
    inner.U32(36, 0x36363636).U32(48, ++seq).U16(68, kMySrvCls).U64(72, kMyZVID).U16(86, 60);
    inner.U16(88, 40).U32(92, 0x0C0C0C0C).U16(96, 1212).U16(114, kMySrvCls).U64(116, kMyZVID);
    // The check names the stranger as its sender and the reply names the contact, so both sides of
    // the session rule are used.
    inner.U16(124, kCls).U64(128, c.code == 640107 ? kStranger : kContact);
    std::memcpy(inner.bytes.data() + 136, "abcdefghijkl", 12);
    inner.U32(176, 0x0B0B0B0B).U16(180, 2323).U32(184, 5);
    Pkg f(640506, 452);
    // The leading bytes and the number change with each case, which keeps the reply from looking
    // like a second copy of the check.
    f.U32(48, seq).Fill(0, 16, uint8_t(seq));
    std::memcpy(f.bytes.data() + 60, inner.bytes.data(), inner.bytes.size());
    RingFromPeer(f);  // the relay
    ReceiveAll();
    std::vector<srvtest::Got> got = Got(c.serviceNo);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ui16Class, 2);
    EXPECT_EQ(got[0].ui16PackageType, c.type);
    Image want(got[0].data.size());
    want.U16(0, kCls).U64(8, c.code == 640107 ? kStranger : kContact);
    // A check hands on the sender's public address at 16, its local one at 24 and the relay's at
    // 32. A reply reports only the relay's address, at 24; the addresses inside the package do not
    // appear in the message.
    if (c.code == 640107) {
      want.U32(16, 0x0B0B0B0B).U16(20, 2323).U8(22, 1).U32(24, 0x0C0C0C0C).U16(28, 1212);
      want.U32(32, kLoopback).U16(36, m_peerPort).Put(38, "abcdefghijkl", 12);
    } else {
      want.U32(24, kLoopback).U16(28, m_peerPort);
    }
    ExpectImage(got[0].data.data(), want, 0, "linker message");
  }
}

// --- Relay forms --------------------------------------------------------

// The contact behind three relay slots: 0 and 2 usable, 1 not answered.
class RelayFormTest : public RelayPeerTest {
 protected:
  // Only a slot that is active and in state 2 may be used. Slot 1 is active but in state 1, and
  // its port is the server socket's, so a package sent to it by mistake would be seen there.
  void SetUp() override {
    RelayPeerTest::SetUp();
    m_slots[0] = {1, 2, m_farPort, 801, 0x51515151, 0x52525252, 0x5E5E0001};
    m_slots[1] = {1, 1, m_serverPort, 802, 0x55555555, 0x56565656, 0x5E5E0002};
    m_slots[2] = {1, 2, m_peerPort, 803, 0x53535353, 0x54545454, 0x5E5E0003};
    m_contact = AddRelayedContact(kCls, kContact, 2, kSomePort, {m_slots[0], m_slots[1], m_slots[2]});
  }
  TSlot m_slots[3];
  int m_contact = -1;
};

// Runs each kind through the encoder and expects two datagrams, one at each usable slot's relay.
// Then it checks the wrapper against the slot, the inner head against the contact, and the body
// after opening it.
TEST_F(RelayFormTest, EachUsableSlotGetsItsOwnWrapperAndInnerPackage) {
  struct Case {
    uint32_t serviceNo;
    uint32_t innerCode;
    uint32_t wrapperCode;
    int result;  // the keep-alive packer reports failure after routing
  };
  // The inner package's size class picks the wrapper. 640302, for example, goes into 640503, and
  // 640503 - 640501 gives class 2, the index used below for the expected datagram size.
  const Case cases[] = {
      {110601, 640103, 640501, 0}, {130100, 640301, 640502, 1}, {130101, 640302, 640503, 1},
      {130102, 640303, 640504, 1}, {111702, 640401, 640502, 1}, {111703, 640402, 640503, 1},
      {111704, 640403, 640504, 1}, {111705, 640404, 640502, 1},
  };
  std::vector<uint8_t> d = Bytes(1350);
  // Consecutive bytes differ by 3 and the pattern repeats only after 256 bytes, so a text copied
  // from a shifted position does not compare equal.
  for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(3 * i + 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.innerCode);
    // Presence and chat payloads differ. Presence names the own account at 0 and 8, the contact at
    // 16 and 24 and the kind at 32, while a chat names the contact at 0 and 8. The buffer is
    // reused, so each case writes its own addressing again.
    bool presence = c.innerCode >= 640401;
    if (presence) {
      PkgPutU16(d.data(), 0, kMySrvCls);
      PkgPutU64(d.data(), 8, kMyZVID);
      PkgPutU16(d.data(), 16, kCls);
      PkgPutU64(d.data(), 24, kContact);
      PkgPutU16(d.data(), 32, 1);  // a kind with a presence VCO
    } else {
      PkgPutU16(d.data(), 0, kCls);
      PkgPutU64(d.data(), 8, kContact);
    }
    EXPECT_EQ(Encode(c.serviceNo, d), c.result);
    EXPECT_EQ(m_hello->m_ui32SendCount, 0u);  // nothing direct
    SendAll();
    EXPECT_TRUE(TakeAll(m_server).empty());  // slot 1's relay
    // Index 0 is what slot 0's relay received and index 1 what slot 2's did, which is why the loop
    // reads m_slots[n * 2]. When a datagram is missing, at() throws and ends the test.
    std::vector<std::vector<uint8_t>> wrappers = {TakeAll(m_far).at(0), TakeAll(m_peer).at(0)};
    uint32_t innerSeqs[2];
    for (int n = 0; n < 2; ++n) {
      const TSlot& s = m_slots[n * 2];
      const uint8_t* w = wrappers[n].data();
      uint16_t cls = uint16_t(c.wrapperCode - 640501);
      ASSERT_EQ(wrappers[n].size(), c_aui32WireSize[cls]);
      // The wrapper has a head but no sub-header of its own, so the inner package begins directly
      // at 88.
      const uint8_t* in = w + 88;
      innerSeqs[n] = PkgU32(in, 48);
      // The wrapper: the inner head readdressed to the slot's relay.
      EXPECT_EQ(PkgU32(w, 44), c.wrapperCode);
      // These fields address the relay: session, device words, class and id all come from the
      // slot. The contact appears only in the inner head.
      EXPECT_EQ(PkgU32(w, 36), s.ui32Session);
      EXPECT_NE(PkgU32(w, 48), innerSeqs[n]);
      EXPECT_EQ(PkgU32(w, 52), 0u);
      EXPECT_EQ(PkgU32(w, 60), s.ui32Word1);
      EXPECT_EQ(PkgU32(w, 64), s.ui32Word2);
      EXPECT_EQ(PkgU16(w, 68), 1);
      EXPECT_EQ(PkgU64(w, 72), s.ui64RelayZVID);
      EXPECT_EQ(PkgU16(w, 84), 0);
      EXPECT_EQ(PkgU16(w, 86), PkgU16(in, 86));
      EXPECT_EQ(std::memcmp(w, in, 32), 0);  // routing prefix and sender
      // The inner package: for the contact, with the routing prefix.
      Image prefix(88);
      // Both the prefix and the inner head carry the slot's session number, so the two copies of
      // one chat differ here although they share their package number.
      prefix.U32(0, s.ui32Session).U32(4, innerSeqs[n]).U32(8, 0).U32(12, kWord60).U32(16, kLoopback);
      prefix.U16(20, kSomePort).U16(22, kMySrvCls).U64(24, kMyZVID).U32(36, s.ui32Session).U32(44, c.innerCode);
      prefix.U32(48, innerSeqs[n]).U32(60, kWord60).U32(64, kWord64).U16(68, kCls).U64(72, kContact);
      for (size_t off : {0, 4, 8, 12, 16, 20, 22, 24, 36, 44, 48, 60, 64, 68, 72})
        EXPECT_EQ(in[off], prefix.b[off]) << "inner offset " << off;
      uint8_t opened[zv::c_nOpenedSize] = {};
      // A keep-alive travels unencrypted as 88 + 60 + 12 = 160 bytes and can be read where it
      // lies. The other kinds have to be decrypted before their identities and bodies can be
      // compared.
      if (c.innerCode == 640103) {
        std::memcpy(opened, in, 160);
        EXPECT_EQ(PkgU16(in, 148), kPhoto);
        EXPECT_EQ(PkgU16(w, 88 + 160), 0);  // nothing behind the 160 bytes
      } else {
        THelRecvEntry r{};
        r.pPackage = const_cast<uint8_t*>(in);
        r.ui16SizeClass = cls;
        // The length given for decryption is what the wrapper can carry for this class. It is not
        // the size of the datagram, which also holds the wrapper's head.
        r.ui32WireLen = zv::c_aui32RelayCapacity[cls];
        // The plain body's size depends on the kind: for a chat it is the text size plus 8 bytes
        // in front, for presence it is 232, 1036 or 12.
        uint32_t body = presence ? 0 : zv::ZvChatTextSize(c.innerCode) + 8;
        if (presence) body = c.innerCode == 640402 ? 232 : c.innerCode == 640403 ? 1036 : 12;
        ASSERT_TRUE(ZvDecryptRecvPackage(r, kFixedPassphrase, {false, 60, TZvCipherLayout::EncryptedBody, body},
                                         opened, sizeof(opened)));
        if (presence) {
          EXPECT_EQ(PkgU16(opened, 212), 1);
        } else {
          // The opened body starts at 212. The first six bytes come from data 16, and the text
          // begins at 220 with data 23; data 22 is not compared here.
          EXPECT_EQ(std::memcmp(opened + 212, d.data() + 16, 6), 0);
          EXPECT_EQ(std::memcmp(opened + 220, d.data() + 23, body - 8), 0);
        }
      }
      EXPECT_EQ(PkgU16(opened, 114), kCls);
      EXPECT_EQ(PkgU64(opened, 116), kContact);
      EXPECT_EQ(PkgU16(opened, 124), kMySrvCls);
      EXPECT_EQ(PkgU64(opened, 128), kMyZVID);
    }
    // A message through two relays is one message; keep-alives are each their own.
    if (c.innerCode == 640103)
      EXPECT_NE(innerSeqs[0], innerSeqs[1]);
    else
      EXPECT_EQ(innerSeqs[0], innerSeqs[1]);
    // Drops this case's waiting wrappers so that the next case starts with none.
    ForgetWaiting();
  }
}

TEST_F(RelayFormTest, WithoutAUsableSlotNothingIsSentAndNothingFails) {
  // Breaks each of the two conditions in turn: slots in state 1, then slot 1 in state 2 but
  // inactive. The record read here is a copy, so it has to be stored again before the encoder can
  // see the change.
  LinkChunkRecord c = Contact(m_contact);
  for (LinkRelaySlotRecord& s : c.aRelaySlots) s.nState = 1;
  c.aRelaySlots[1].nState = 2;
  c.aRelaySlots[1].bActive = 0;
  ASSERT_TRUE(ILink_SetChunk(m_contact, &c));
  std::vector<uint8_t> d = Bytes(300);
  PkgPutU16(d.data(), 0, kCls);
  PkgPutU64(d.data(), 8, kContact);
  // The results are the same as with usable slots, 1 for the chat and 0 for the keep-alive. A
  // caller cannot tell from them whether anything went out, so the queue and the send count are
  // checked as well.
  EXPECT_EQ(Encode(130100, d), 1);
  EXPECT_EQ(Encode(110601, d), 0);
  EXPECT_EQ(m_hello->HelloQueueCount(), 0u);
  EXPECT_EQ(m_hello->m_ui32SendCount, 0u);
  EXPECT_TRUE(NewLogLines().empty());
}

TEST_F(RelayFormTest, AcknowledgementOfAContactBehindRelaysGoesThroughEachUsableSlot) {
  zv::SetSeqCounters(0, 0, 8000);
  // A chat with session 0x0A0B0C0D and number 31 arrives from the contact. The acknowledgement
  // must return both values, the session at 36 and the number at 108.
  std::vector<uint8_t> chat = rptest::EncryptedChat(kCls, kContact, kMySrvCls, kMyZVID, 0x0A0B0C0D, 31, "hi");
  Pkg p(640301, 452);
  p.bytes = chat;
  RingFromPeer(p);
  ReceiveAll();
  SendAll();
  EXPECT_TRUE(TakeAll(m_server).empty());
  auto far = TakeAll(m_far);
  auto peer = TakeAll(m_peer);
  ASSERT_EQ(far.size(), 1u);  // slot 0
  ASSERT_EQ(peer.size(), 1u);  // slot 2; no direct acknowledgement
  const uint8_t* w = far[0].data();
  ASSERT_EQ(far[0].size(), 252u);
  const uint8_t* in = w + 88;
  uint32_t innerSeq = PkgU32(in, 48);
  // The acknowledgement itself is 88 + 20 + 8 = 116 bytes long. The image covers 162, which is
  // what the smallest wrapper carries, so the bytes behind it must be zero.
  Image inner(162);
  inner.U32(0, 0x0A0B0C0D).U32(4, innerSeq).U32(12, kWord60).U32(16, kLoopback).U16(20, kSomePort);
  inner.U16(22, kMySrvCls).U64(24, kMyZVID).U16(32, 252).U32(36, 0x0A0B0C0D).U32(44, 640201).U32(48, innerSeq);
  inner.U32(60, kWord60).U32(64, kWord64).U16(68, kCls).U64(72, kContact).U16(86, 20);
  inner.U16(88, 8).U32(92, kLoopback).U16(96, m_myPort).U32(100, kDeviceWord1).U32(104, kDeviceWord2);
  inner.U32(108, 31).U32(112, 0);
  ExpectImage(in, inner, 0, "inner acknowledgement");
  EXPECT_EQ(PkgU32(w, 44), 640501u);
  EXPECT_EQ(PkgU32(w, 36), 0x0A0B0C0Du);  // the echoed session number, not the slot's
  EXPECT_EQ(PkgU32(w, 60), m_slots[0].ui32Word1);
  EXPECT_EQ(PkgU64(w, 72), m_slots[0].ui64RelayZVID);
  // Each wrapper waits for its relay; nothing waits for the wrapped
  // acknowledgement, which no one acknowledges.
  EXPECT_EQ(Waiting(), 2u);
  // The wrapper waits under the echoed session number as well, since that is what its head 36
  // holds.
  EXPECT_TRUE(WaitingFor(kLoopback, m_farPort, 0x0A0B0C0D, PkgU32(w, 48), 0));
}

// --- Relay side ---------------------------------------------------------

// A wrapper as a sender builds it: the inner package from 88, addressed to
// `to`, its routing prefix naming another address than the relay-to
// entry's. Its inner head 36, where a sender would be read at wire 124,
// holds a service class no account has.
Pkg Wrapper(uint32_t innerCode, uint64_t to, uint8_t id, uint16_t otherPort) {
  Pkg w(640502, 452);
  // The filler changes from byte to byte, so a forwarded copy that starts at the wrong offset or
  // ends early is noticed. It stops at 450 = 88 + 362, the end of the part that is forwarded.
  for (size_t i = 88; i < 450; ++i) w.bytes[i] = uint8_t(7 * i);
  for (uint8_t i = 0; i < 32; ++i) w.bytes[i] = uint8_t(id + i);
  w.U32(36, 0x0000FFFF).U32(48, 0x4848).U32(60, 0x51515151).U32(64, 0x52525252);
  // The wrapper's head is addressed to the own account, which acts as the relay here. The inner
  // head at 88 names the account the package is really for.
  w.U16(68, kMySrvCls).U64(72, kMyZVID).U16(84, 0).U16(86, 0x5C);
  w.U32(88 + 16, kLoopback).U16(88 + 20, otherPort).U32(88 + 36, 0x0000FFFF).U32(88 + 44, innerCode);
  w.U16(88 + 68, kCls).U64(88 + 72, to);
  return w;
}

// Each refused case departs from the first one in a single respect: the addressee, the entry's
// state, its address, or the inner size class. Only the last kind of refusal writes a log line.
TEST_F(RelayPeerTest, RelayForwardsOnlyForActiveEntriesAndOnlyToTheirAddress) {
  struct Case {
    const char* what;
    uint32_t innerCode;
    uint64_t to;
    int32_t active;
    uint32_t ip;
    bool forwarded;
    bool logged;
  };
  const Case cases[] = {
      {"an active entry", 640301, kRelayed, 1, kLoopback, true, false},
      {"no entry for the addressee", 640301, kRelayed + 1, 1, kLoopback, false, false},
      {"an inactive entry", 640301, kRelayed, 0, kLoopback, false, false},
      {"an entry without address", 640301, kRelayed, 1, 0, false, false},
      {"for the relay itself", 640301, kMyZVID, 1, kLoopback, false, false},
      {"an inner package larger than its wrapper", 640303, kRelayed, 1, kLoopback, false, true},
  };
  uint8_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Entries are rebuilt for every case, because an active one left over from an earlier case
    // would let a later one be forwarded.
    ILink_ClearAllRelay2ActRes();
    AddRelay2(kCls, kRelayed, c.active, c.ip, m_farPort, 1, 0x7777);
    // The relay's own account gets an active entry too. Without it the case addressed to the relay
    // would be refused merely because no entry was found.
    AddRelay2(kMySrvCls, kMyZVID, 1, kLoopback, m_farPort, 1, 0x7777);
    // Raising id by 32 gives each wrapper 32 leading bytes that no other case uses: 32 to 63, then
    // 64 to 95, and so on. The inner routing prefix names the server's port, while the entry names
    // m_farPort.
    Pkg w = Wrapper(c.innerCode, c.to, id += 32, m_serverPort);
    RingFromPeer(w);
    ReceiveAll();
    SendAll();
    // Acknowledged hop by hop, to where it came from, whatever follows.
    auto acks = TakeAll(m_peer);
    ASSERT_EQ(acks.size(), 1u);
    Image ack(252);
    ack.U16(32, 252).U32(36, 0x0000FFFF).U32(44, 640201).U16(86, 20).U16(88, 8).U32(92, kLoopback);
    ack.U16(96, m_myPort).U32(100, kDeviceWord1).U32(104, kDeviceWord2).U32(108, 0x4848);
    EXPECT_NE(PkgU32(acks[0].data(), 48), 0u);
    // The acknowledgement's own number is not known beforehand. It is checked to be nonzero and
    // then taken over into the image, so the remaining bytes can be compared in one go.
    ack.U32(48, PkgU32(acks[0].data(), 48));
    ExpectImage(acks[0].data(), ack, 32, "hop acknowledgement");
    EXPECT_TRUE(TakeAll(m_server).empty());  // never where the wrapper says
    auto forwarded = TakeAll(m_far);
    std::vector<std::string> lines = NewLogLines();
    EXPECT_EQ(lines.size(), c.logged ? 1u : 0u);
    if (!c.forwarded) {
      EXPECT_TRUE(forwarded.empty());
      continue;
    }
    ASSERT_EQ(forwarded.size(), 1u);
    Image want(452);
    // The first 32 bytes and the number 0x4848 pass through unchanged, while head 36 becomes the
    // entry's session. The inner package moves from 88 to 60, and its 362 bytes end at 422.
    want.Put(0, w.bytes.data(), 32).U16(32, 452).U32(36, 0x7777).U32(44, 640506).U32(48, 0x4848);
    want.Put(60, w.bytes.data() + 88, 362);
    ExpectImage(forwarded[0].data(), want, 0, "forwarded");
    // Sent once: neither the forwarded package nor the acknowledgement waits.
    EXPECT_EQ(Waiting(), 0u);
    // The same wrapper again is a repeat: not forwarded a second time.
    RingFromPeer(w);
    ReceiveAll();
    SendAll();
    EXPECT_TRUE(TakeAll(m_far).empty());
  }
}

// --- Receiving side -----------------------------------------------------

Pkg Forwarded(uint32_t code, const std::vector<uint8_t>& inner, uint32_t seq) {
  // The code's distance from 640505 is the size class, so 640506 makes a 452-byte datagram. An
  // inner package longer than the room behind 60 is cut, here to 392 bytes.
  Pkg f(code, c_aui32WireSize[code - 640505]);
  f.Fill(0, 32, uint8_t(seq)).U16(32, uint16_t(f.bytes.size())).U32(36, 0x7777).U32(48, seq);
  std::memcpy(f.bytes.data() + 60, inner.data(), std::min(inner.size(), f.bytes.size() - 60));
  return f;
}

// The chat comes in from the relay's address, but the contact's public port is m_farPort. Watching
// both sockets shows where the acknowledgement goes. The second case changes only the addressee,
// and then nothing is posted or acknowledged.
TEST_F(RelayPeerTest, ForwardedChatIsDeliveredAndAcknowledgedToItsSenderNotToTheRelay) {
  struct Case {
    const char* what;
    uint64_t to;
    bool delivered;
  };
  AddRelayedContact(kCls, kContact, 1, m_farPort, {RelayAtPeer()});
  uint32_t seq = 50;
  for (Case c : {Case{"for the own account", kMyZVID, true}, Case{"for another account", kMyZVID + 1, false}}) {
    SCOPED_TRACE(c.what);
    srvtest::Received().clear();
    std::vector<uint8_t> inner =
        rptest::EncryptedChat(kCls, kContact, kMySrvCls, c.to, 0x3A3A3A3A, ++seq, "hello through a relay");
    RingFromPeer(Forwarded(640506, inner, seq));
    ReceiveAll();
    SendAll();
    EXPECT_TRUE(TakeAll(m_peer).empty());  // the relay gets no acknowledgement
    std::vector<srvtest::Got> got = Got(100202);
    auto acks = TakeAll(m_far);
    if (!c.delivered) {
      EXPECT_TRUE(got.empty());
      EXPECT_TRUE(acks.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ui16Class, 3);
    Image want(got[0].data.size());
    want.U16(0, kCls).U64(8, kContact).Put(16, "abcdef", 6).U8(23, 0x77);
    want.U8(24, 0x20).U8(25, 0).U8(26, 40).Put(29, "hello through a relay", 21);
    ExpectImage(got[0].data.data(), want, 0, "chat");
    ASSERT_EQ(acks.size(), 1u);
    Image ack(252);
    ack.U16(32, 252).U32(36, 0x3A3A3A3A).U32(44, 640201).U16(68, kCls).U64(72, kContact).U16(86, 20);
    ack.U16(88, 8).U32(92, kLoopback).U16(96, m_myPort).U32(100, kDeviceWord1).U32(104, kDeviceWord2);
    // The acknowledged number is expected at 108, behind the 20-byte sub-header that starts at 88.
    ack.U32(108, seq);
    EXPECT_NE(PkgU32(acks[0].data(), 48), 0u);
    ack.U32(48, PkgU32(acks[0].data(), 48));
    ExpectImage(acks[0].data(), ack, 32, "end-to-end acknowledgement");
  }
}

// One chat forwarded by two relays (each copy with the session of its
// slot) and forwarded again on its sender's resend: each copy is
// acknowledged to its sender, the chat shown once.
TEST_F(RelayPeerTest, AChatForwardedByEveryRelayIsShownOnce) {
  // Three copies of chat number 70 arrive. The first two differ in session, as from two slots, and
  // the third repeats the first session, as a resend does.
  AddRelayedContact(kCls, kContact, 1, m_farPort, {RelayAtPeer()});
  uint32_t forwarded = 80;
  for (uint32_t session : {0x3A3A3A3Au, 0x3B3B3B3Bu, 0x3A3A3A3Au}) {
    std::vector<uint8_t> inner = rptest::EncryptedChat(kCls, kContact, kMySrvCls, kMyZVID, session, 70, "one chat");
    // Head 84 counts 0, 1, 2 over the copies, and the forwarding datagrams are numbered 81, 82 and
    // 83. A copy therefore has to be recognised by the chat itself and not by an identical
    // datagram.
    PkgPutU16(inner.data(), 84, uint16_t(forwarded - 80));
    RingFromPeer(Forwarded(640506, inner, ++forwarded));
    ReceiveAll();
  }
  SendAll();
  EXPECT_EQ(Got(100202).size(), 1u);
  EXPECT_EQ(TakeAll(m_far).size(), 3u);
}

TEST_F(RelayPeerTest, RelayedAcknowledgementStopsTheServerRelayFallbackOfItsPackage) {
  AddRelayedContact(kCls, kContact, 2, m_farPort, {RelayAtPeer()});
  // Puts a package into the resend table as if it had been sent and were still waiting. The key is
  // made of address, port, session, number and a final 0, the same parts that WaitingFor is asked
  // for below.
  auto add = [](uint16_t port, uint32_t seq) {
    auto* se = static_cast<THelSendEntry*>(g_pPools[10]->Alloc());
    ASSERT_NE(se, nullptr);
    *se = THelSendEntry{};
    se->ui32WireCode = 640602;
    se->ui16SizeClass = 1;
    // The entry needs a plain block of its own besides the entry block. Both come from the pools,
    // and the table's node refers to the entry from then on.
    se->pPackagePlain = static_cast<uint8_t*>(g_pPools[19]->Alloc());
    uint8_t key[c_ui32ResendKeyLen];
    ZvMakeResendKey(kLoopback, port, 0x3A3A3A3A, seq, 0, key);
    CHelVcoRedoUdpPkgNode* node = CHelVcoRedoUdpPkgHashTable::NewNode(key, se);
    ASSERT_NE(node, nullptr);
    node->pSendEntry = se;
    g_phtRedoUdpPkg->Add(node);
  };
  add(m_farPort, 55);    // the contact's public address: the fallback
  // The two waiting packages share session and number and differ only in the port, so the
  // acknowledgement must find its package by the contact's public address.
  add(m_serverPort, 55);  // anyone else's
  struct Case {
    uint64_t from;
    bool stops;
  };
  uint32_t seq = 60;
  // The stranger's acknowledgement has to come first: once the contact's has removed the package,
  // there would be nothing left to show that the stranger's was ignored.
  for (Case c : {Case{kStranger, false}, Case{kContact, true}}) {
    SCOPED_TRACE(c.from);
    // 116 bytes are the head, a 20-byte sub-header and the 8-byte body, whose first word at 108
    // names the package being acknowledged, number 55.
    std::vector<uint8_t> inner(116, 0);
    PkgPutU16(inner.data(), 22, kCls);
    PkgPutU64(inner.data(), 24, c.from);
    PkgPutU16(inner.data(), 32, 252);
    PkgPutU32(inner.data(), 36, 0x3A3A3A3A);
    PkgPutU32(inner.data(), 44, 640201);
    PkgPutU32(inner.data(), 48, ++seq);
    PkgPutU16(inner.data(), 68, kMySrvCls);
    PkgPutU64(inner.data(), 72, kMyZVID);
    PkgPutU16(inner.data(), 86, 20);
    PkgPutU16(inner.data(), 88, 8);
    PkgPutU32(inner.data(), 108, 55);
    RingFromPeer(Forwarded(640505, inner, seq));
    ReceiveAll();
    EXPECT_EQ(WaitingFor(kLoopback, m_farPort, 0x3A3A3A3A, 55, 0), !c.stops);
    EXPECT_TRUE(WaitingFor(kLoopback, m_serverPort, 0x3A3A3A3A, 55, 0));
  }
  SendAll();
  EXPECT_TRUE(TakeAll(m_peer).empty());  // an acknowledgement is not acknowledged
}

// Carried packages are read within their carrier: each case sits in a heap
// block of exactly its datagram's size, so that a read past it is caught.
TEST_F(RelayPeerTest, InnerPackagesAreReadOnlyWithinTheirCarrier) {
  AddRelayedContact(kCls, kContact, 1, m_farPort, {RelayAtPeer()});
  // The active entry gives the two wrapper cases somewhere to be forwarded, so an empty queue
  // afterwards means the package was refused for its size.
  AddRelay2(kCls, kRelayed, 1, kLoopback, m_farPort, 1, 0x7777);
  struct Case {
    const char* what;
    uint32_t code;
    uint32_t innerCode;
    uint32_t datagram;
    bool logged;
  };
  // The short datagrams leave 140 - 60 = 80 and 170 - 88 = 82 bytes for an inner head of 88. The
  // relay check needs 188 bytes, but the smallest class carries only 162. Only a size class above
  // the carrier's is logged.
  const Case cases[] = {
      {"long chat in a 252-byte forwarded package", 640505, 640303, 252, true},
      {"relay check cut to what a 640505 carries", 640505, 640107, 252, false},
      {"forwarded datagram shorter than a head behind 60", 640506, 640301, 140, false},
      {"middle chat in a 252-byte wrapper", 640501, 640302, 252, true},
      {"wrapper datagram shorter than two heads", 640502, 640301, 170, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    srvtest::Received().clear();
    uint16_t cls = uint16_t(c.code >= 640505 ? c.code - 640505 : c.code - 640501);
    // A forwarded package has its inner one at a different offset than a wrapper, so all inner
    // fields below are placed relative to this start.
    uint32_t at = c.code >= 640505 ? zv::c_ui32ForwardedInnerAt : zv::c_ui32WrappedInnerAt;
    std::vector<uint8_t> block(c.datagram, 0);
    // Fields that would lie behind the end of a short datagram are left out, so the setup itself
    // stays within the block.
    auto put32 = [&](size_t off, uint32_t v) {
      if (off + 4 <= block.size()) PkgPutU32(block.data(), off, v);
    };
    put32(44, c.code);
    put32(at + 44, c.innerCode);
    put32(at + 68, kMySrvCls);
    put32(at + 72, uint32_t(c.code >= 640505 ? kMyZVID : kRelayed));
    put32(at + 86, 60);
    // This 32-bit write also covers the first two bytes of the id at 116, so the id has to be
    // written after it.
    put32(at + 114, kMySrvCls);
    put32(at + 116, uint32_t(kMyZVID));
    put32(at + 124, kCls);
    put32(at + 128, uint32_t(kContact));
    // The entry is built by hand and passed straight to the unpacker, because a copy made on the
    // way might sit in a larger block and hide a read past the end.
    THelRecvEntry e{};
    e.ui32WireCode = c.code;
    e.pPackage = block.data();
    e.ui16SizeClass = cls;
    e.ui32WireLen = c.datagram;
    e.ui32PeerIP = kLoopback;
    e.ui16PeerPort = m_peerPort;
    TZvUnpackFn fn = ZvUnpacker(c.code);
    ASSERT_NE(fn, nullptr);
    fn(*m_hello, kFixedPassphrase, e);
    // Runs the message dispatch before looking, so that a wrongly posted message would have
    // reached the list.
    VekorMsgDispatch();
    EXPECT_TRUE(srvtest::Received().empty());
    EXPECT_EQ(m_hello->HelloQueueCount(), 0u);
    EXPECT_EQ(NewLogLines().size(), c.logged ? 1u : 0u);
  }
}

}  // namespace
