/*
 * Exercises the peer packages in both directions: the choice of route, the presence and text
 * tables, the packers, the unpackers, and the road from a datagram to the main form. Packer tests
 * feed a request to the fixture's Pack or Encode and compare the plain bytes, the address and the
 * queued relay entries with a hand-built image. Unpacker tests build a wire package, hand it in as
 * if a contact had sent it, and look at what was posted. The fixtures share the contact's link
 * record, the pools, the ready queue and the recorder, so tests set the link mode first and drain
 * or clear the recorders between rounds. Two round trips join both halves by opening what was
 * packed here.
 */
#include "corehub/protocol/peerpkgs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corehub/protocol/encapsule.h"
#include "corehub/protocol/peer_fixture.h"

namespace {

using namespace peertest;
using prtest::kDeviceWord1;
using prtest::kDeviceWord2;
using srvtest::ExpectImage;
using srvtest::Image;
using zv::EZvPeerKind;
using zv::EZvPeerRoute;

// --- Route --------------------------------------------------------------

TEST(PeerRouteTest, ServerRelayFlagThenLinkMode) {
  // With the flag at 0 the two kinds part only at mode -1, where a chat is dropped and the
  // keep-alive goes public. The row with flag 7 shows that a value other than 1 also counts as
  // set.
  struct Case {
    int32_t flag, mode;
    EZvPeerRoute chat, keepAlive;
  } cases[] = {
      {0, -1, EZvPeerRoute::Fail, EZvPeerRoute::Public},
      {0, 0, EZvPeerRoute::Lan, EZvPeerRoute::Lan},
      {0, 1, EZvPeerRoute::Public, EZvPeerRoute::Public},
      {0, 3, EZvPeerRoute::Public, EZvPeerRoute::Public},
      {0, 2, EZvPeerRoute::RelayPeers, EZvPeerRoute::RelayPeers},
      {0, 4, EZvPeerRoute::ServerRelay, EZvPeerRoute::ServerRelay},
      {0, 5, EZvPeerRoute::Fail, EZvPeerRoute::Fail},
      {0, -2, EZvPeerRoute::Fail, EZvPeerRoute::Fail},
      // The flag wins for chat and presence; the keep-alive does not ask it.
      {1, 0, EZvPeerRoute::ServerRelay, EZvPeerRoute::Lan},
      {1, -1, EZvPeerRoute::ServerRelay, EZvPeerRoute::Public},
      {7, 2, EZvPeerRoute::ServerRelay, EZvPeerRoute::RelayPeers},
  };
  for (const Case& c : cases) {
    // The record starts zeroed, so the flag and the mode are the only inputs that differ between
    // rows.
    LinkChunkRecord r{};
    r.bViaServerRelay = c.flag;
    r.nHandshakeType = c.mode;
    EXPECT_EQ(zv::PeerRoute(r, EZvPeerKind::ChatOrPresence), c.chat) << c.flag << "/" << c.mode;
    EXPECT_EQ(zv::PeerRoute(r, EZvPeerKind::IMPKeepAlive), c.keepAlive) << c.flag << "/" << c.mode;
  }
}

TEST(PeerTablesTest, PresenceKindsToTheirClasses) {
  // The classes do not rise with the kinds (own kind 2 gives 24, kind 3 gives 22), so they need a
  // table and not a formula. For a kind found in both lists the contact class is the own class
  // plus one, as with kind 50: 43 and 42.
  const std::pair<uint16_t, uint16_t> links[] = {{1, 21}, {2, 25}, {3, 23}, {4, 27}, {9, 35}, {50, 43}, {51, 49}};
  const std::pair<uint16_t, uint16_t> mine[] = {{1, 20},  {2, 24},  {3, 22},  {4, 26},  {5, 28},  {8, 32},
                                                {9, 34},  {10, 36}, {13, 38}, {16, 40}, {18, 44}, {21, 46},
                                                {23, 50}, {24, 52}, {25, 54}, {26, 56}, {50, 42}, {51, 48}};
  for (auto [kind, cls] : links) EXPECT_EQ(zv::ZvLinkPresenceClass(kind), cls) << kind;
  for (auto [kind, cls] : mine) EXPECT_EQ(zv::ZvMyPresenceClass(kind), cls) << kind;
  // Kinds 5, 8 and 10 have an own-presence class but no contact class, so the two lookups must not
  // share one list of valid kinds.
  for (uint16_t kind : {0, 5, 8, 10, 52, 0xFFFF}) EXPECT_EQ(zv::ZvLinkPresenceClass(kind), 0) << kind;
  for (uint16_t kind : {0, 6, 7, 11, 27, 52}) EXPECT_EQ(zv::ZvMyPresenceClass(kind), 0) << kind;
}

TEST(PeerTablesTest, ChatTextRegionFramesTheShortTextOnly) {
  std::vector<uint8_t> text(1024);
  for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t(i + 1);
  // Left uninitialised on purpose of the check: the zero tail expected below must be written by
  // the function itself. Later calls reuse the region, so leftovers of the text before would show
  // as well.
  uint8_t region[1024];
  zv::ZvPutChatTextRegion(640301, text.data(), region);
  // The frame takes five bytes, with the text size 40 in the third. The text then fills 5 to 44,
  // and 1024 - 45 = 979 bytes must be zero.
  EXPECT_EQ(region[0], 0x20);
  EXPECT_EQ(region[1], 0x00);
  EXPECT_EQ(region[2], 40);
  EXPECT_EQ(region[3], 0);
  EXPECT_EQ(region[4], 0);
  EXPECT_EQ(std::vector<uint8_t>(region + 5, region + 45), std::vector<uint8_t>(text.begin(), text.begin() + 40));
  EXPECT_EQ(std::vector<uint8_t>(region + 45, region + 1024), std::vector<uint8_t>(979, 0));
  // Without a frame the text starts at 0, so 1024 - 220 = 804 zero bytes follow it.
  zv::ZvPutChatTextRegion(640302, text.data(), region);
  EXPECT_EQ(std::vector<uint8_t>(region, region + 220), std::vector<uint8_t>(text.begin(), text.begin() + 220));
  EXPECT_EQ(std::vector<uint8_t>(region + 220, region + 1024), std::vector<uint8_t>(804, 0));
  zv::ZvPutChatTextRegion(640303, text.data(), region);
  EXPECT_EQ(std::vector<uint8_t>(region, region + 1024), text);
}

// --- Packers ------------------------------------------------------------

class PeerPackerTest : public PeerTest {};

TEST_F(PeerPackerTest, ChatPlainPackagesOfEachSize) {
  // The body is eight bytes longer than the text, for example 40 + 8 = 48 for the short size. The
  // size class picks both the plain buffer and the wire size written at head 32.
  struct Case {
    uint32_t serviceNo, code;
    uint16_t cls;
    uint32_t body, text;
  } cases[] = {{130100, 640301, 1, 48, 40}, {130101, 640302, 2, 228, 220}, {130102, 640303, 3, 1032, 1024}};
  for (const Case& c : cases) {
    std::string text(c.text, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('A' + i % 26);
    std::vector<uint8_t> data = ChatData(c.serviceNo, text);
    THelSendEntry e;
    int32_t here = 0;
    ASSERT_EQ(Pack(c.serviceNo, data, e, here), 1) << c.code;
    EXPECT_EQ(here, 1);
    ASSERT_NE(e.pPackagePlain, nullptr);
    const uint8_t* p = e.pPackagePlain;
    // The sequence number is taken from the package, not predicted. Expecting the same value at 48
    // and at 104 checks that the sub-header copy agrees with the head.
    uint32_t seq = PkgU32(p, 48);
    Image w(PlainSize(c.cls));
    w.U16(22, kMySrvCls).U64(24, kMyZVID).U16(32, uint16_t(c_aui32WireSize[c.cls])).U32(36, kContactSession);
    w.U32(44, c.code).U32(48, seq).U16(68, kContactCls).U64(72, kContact).U16(86, 60);
    w.U16(88, uint16_t(c.body)).U32(92, kLoopback).U16(96, m_myPort).U32(100, c.code).U32(104, seq);
    // The nickname is cut to 12 bytes and fills its field without a terminator, so it is compared
    // by count and not as a string.
    w.U16(114, kContactCls).U64(116, kContact).U16(124, kMySrvCls).U64(128, kMyZVID).Put(136, "alice-has-a-", 12);
    // Request bytes 16-21 open the body, the 0x5A sits at body byte 7, and the text starts at body
    // byte 8, which is plain offset 212 + 8 = 220.
    w.Put(212, data.data() + 16, 6).U8(219, 0x5A).Put(220, text.data(), c.text);
    ExpectImage(p, w, 22, std::to_string(c.code));
    EXPECT_EQ(e.ui32PlainBodySize, c.body);
    // Link mode 0: the contact's LAN address.
    EXPECT_EQ(e.ui32PeerIP, kLoopback);
    EXPECT_EQ(e.ui16PeerPort, m_peerPort);
    // The entry still owns its plain buffer after packing. It has to go back by its size class,
    // because plain buffers come from a pool per class.
    CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
  }
}

TEST_F(PeerPackerTest, ChatTakesTheRouteOfTheContact) {
  std::vector<uint8_t> data = ChatData(130100, "hello");
  // A result of 0 with here at 1 means dropped, while 1 with here at 0 means that the chat was
  // sent on as a relay entry and this encoder entry carries nothing.
  struct Case {
    int32_t mode, flag;
    int32_t result, here;
    uint32_t ip;
    uint16_t port;  // 0: the contact's public port
    size_t queued;  // ready relay entries
  } cases[] = {
      {1, 0, 1, 1, kContactPublicIP, 6001, 0}, {3, 0, 1, 1, kContactPublicIP, 6001, 0},
      {-1, 0, 0, 1, 0, 0, 0},                  {9, 0, 0, 1, 0, 0, 0},
      {4, 0, 1, 0, 0, 0, 1},                   {0, 1, 1, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SetLink(c.mode, c.flag);
    THelSendEntry e;
    // Starts at 7, which no row expects, so a path that leaves the value unset fails the check.
    int32_t here = 7;
    EXPECT_EQ(Pack(130100, data, e, here), c.result) << c.mode << "/" << c.flag;
    EXPECT_EQ(here, c.here) << c.mode << "/" << c.flag;
    // Only a direct send fills the address and the plain buffer. Dropped and relayed chats must
    // both leave the buffer pointer null.
    if (c.result && c.here) {
      EXPECT_EQ(e.ui32PeerIP, c.ip);
      EXPECT_EQ(e.ui16PeerPort, c.port);
    } else {
      EXPECT_EQ(e.pPackagePlain, nullptr);
    }
    CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
    // Taking the ready entries also empties the queue, so the count belongs to this row alone.
    std::vector<THelSendEntry> ready = TakeReadyEntries();
    ASSERT_EQ(ready.size(), c.queued) << c.mode << "/" << c.flag;
    if (c.queued) {
      EXPECT_EQ(ready[0].ui32WireCode, 630702u);
    }
  }
  // Someone outside the contact list gets nothing; the log says why.
  SetLink(0, 0);
  // Reads away the log lines of the rows above, so that the one line counted below comes from the
  // refused chat.
  NewLogLines();
  THelSendEntry e;
  int32_t here = 1;
  EXPECT_EQ(Pack(130100, ChatData(130100, "hi", 1, 999), e, here), 0);
  EXPECT_EQ(e.pPackagePlain, nullptr);
  std::vector<std::string> lines = NewLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("chat to 1:999 not sent: no such contact"), std::string::npos) << lines[0];
}

TEST_F(PeerPackerTest, PresencePackagesCarryTheSenderOfTheirPayload) {
  struct Case {
    uint32_t serviceNo, code;
    uint16_t cls;
    uint32_t body, data;
  } cases[] = {{111702, 640401, 1, 12, 0},
               {111703, 640402, 2, 232, 220},
               {111704, 640403, 3, 1036, 1024},
               {111705, 640404, 1, 12, 0}};
  for (const Case& c : cases) {
    // The request has a 48-byte front: sender at 0 and 8, recipient at 16 and 24, kind at 32 and
    // an eight-byte value at 40. Extra data follows from 48. The package body needs only 12 bytes
    // before that data, so 220 bytes of data give a body of 232.
    std::vector<uint8_t> d(48 + c.data, 0);
    PkgPutU16(d.data(), 0, kMySrvCls);
    PkgPutU64(d.data(), 8, kMyZVID);
    PkgPutU16(d.data(), 16, kContactCls);
    PkgPutU64(d.data(), 24, kContact);
    PkgPutU16(d.data(), 32, 3);
    for (int i = 0; i < 8; ++i) d[40 + i] = uint8_t(0xD0 + i);
    for (size_t i = 48; i < d.size(); ++i) d[i] = uint8_t(i);
    THelSendEntry e;
    int32_t here = 0;
    ASSERT_EQ(Pack(c.serviceNo, d, e, here), 1) << c.code;
    EXPECT_EQ(here, 1);
    const uint8_t* p = e.pPackagePlain;
    ASSERT_NE(p, nullptr);
    uint32_t seq = PkgU32(p, 48);
    Image w(PlainSize(c.cls));
    w.U16(22, kMySrvCls).U64(24, kMyZVID).U16(32, uint16_t(c_aui32WireSize[c.cls])).U32(36, kContactSession);
    w.U32(44, c.code).U32(48, seq).U16(68, kContactCls).U64(72, kContact).U16(86, 60);
    w.U16(88, uint16_t(c.body)).U32(92, kLoopback).U16(96, m_myPort).U32(100, c.code).U32(104, seq);
    w.U16(114, kContactCls).U64(116, kContact).U16(124, kMySrvCls).U64(128, kMyZVID).Put(136, "alice-has-a-", 12);
    // The kind goes to body byte 0 and the eight-byte value to body bytes 4-11, so the extra data
    // starts at 212 + 12 = 224. The codes without data end there.
    w.U16(212, 3).Put(216, d.data() + 40, 8);
    if (c.data) w.Put(224, d.data() + 48, c.data);
    ExpectImage(p, w, 22, std::to_string(c.code));
    EXPECT_EQ(e.ui32PlainBodySize, c.body);
    CVcoHello::FreeSendPlainPackage(e, e.ui16SizeClass);
  }
}

TEST_F(PeerPackerTest, PlainKindsToTheirAddresses) {
  // Two request shapes are used: a contact is named by class at 0 and account at 8, an address by
  // IP at 0 and port at 4.
  std::vector<uint8_t> toContact(16, 0);
  PkgPutU16(toContact.data(), 0, kContactCls);
  PkgPutU64(toContact.data(), 8, kContact);
  std::vector<uint8_t> toAddress(8, 0);
  PkgPutU32(toAddress.data(), 0, 0x0A000001);
  PkgPutU16(toAddress.data(), 4, 7777);

  // 640101 to the address in its payload, PeerSubHeader20.
  THelSendEntry e;
  int32_t here;
  ASSERT_EQ(Pack(110600, toAddress, e, here), 1);
  uint32_t seq = PkgU32(e.pPackagePlain, 48);
  Image w(PlainSize(0));
  // This package is addressed by IP and port alone, so no session, recipient or body length is
  // expected. Offsets 100 and 104 hold the device words here, where the 60-byte sub-header has the
  // code and the sequence number.
  w.U16(22, kMySrvCls).U64(24, kMyZVID).U16(32, 252).U32(44, 640101).U32(48, seq).U16(86, 20);
  w.U32(92, kLoopback).U16(96, m_myPort).U32(100, kDeviceWord1).U32(104, kDeviceWord2);
  ExpectImage(e.pPackagePlain, w, 22, "640101");
  EXPECT_EQ(e.ui32PeerIP, 0x0A000001u);
  EXPECT_EQ(e.ui16PeerPort, 7777);
  CVcoHello::FreeSendPlainPackage(e, 0);

  // 640103 by link mode; the body: photo number, 0, 0.
  SetLink(-1, 1);
  ASSERT_EQ(Pack(110601, toContact, e, here), 1);
  seq = PkgU32(e.pPackagePlain, 48);
  Image k(PlainSize(0));
  k.U16(22, kMySrvCls).U64(24, kMyZVID).U16(32, 252).U32(36, kContactSession).U32(44, 640103).U32(48, seq);
  k.U16(68, kContactCls).U64(72, kContact).U16(86, 60).U16(88, 12).U32(92, kLoopback).U16(96, m_myPort);
  k.U32(100, 640103).U32(104, seq).U16(114, kContactCls).U64(116, kContact).U16(124, kMySrvCls);
  // The photo number 9 is the only non-zero part of the 12-byte body.
  k.U64(128, kMyZVID).Put(136, "alice-has-a-", 12).U16(212, 9);
  ExpectImage(e.pPackagePlain, k, 22, "640103");
  EXPECT_EQ(e.ui32PeerIP, kContactPublicIP);  // -1: the public address, flag untested
  EXPECT_EQ(e.ui16PeerPort, 6001);
  CVcoHello::FreeSendPlainPackage(e, 0);

  // 640105 and 640106 always to the LAN address, whatever the mode.
  for (uint32_t no : {110610u, 110611u}) {
    // The contact is still at mode -1 with the relay flag set from the step above, and both codes
    // must go to the LAN address all the same.
    ASSERT_EQ(Pack(no, toContact, e, here), 1) << no;
    EXPECT_EQ(PkgU32(e.pPackagePlain, 44), no == 110610 ? 640105u : 640106u);
    EXPECT_EQ(PkgU16(e.pPackagePlain, 88), 0);
    EXPECT_EQ(PkgU16(e.pPackagePlain, 124), kMySrvCls);
    EXPECT_EQ(e.ui32PeerIP, kLoopback);
    EXPECT_EQ(e.ui16PeerPort, m_peerPort);
    CVcoHello::FreeSendPlainPackage(e, 0);
  }
  // No address known (a record read back from the disk, or one the server
  // has not listed again since its restart): none at all.
  {
    LinkChunkRecord c = Contact(m_contactIndex);
    // Keeps the whole record, because the steps below wipe its addresses and change its mode.
    // Writing it back gives the later steps a contact that can be reached again.
    const LinkChunkRecord kept = c;
    c.ui32LanIP = 0;
    c.ui16LanPort = 0;
    c.ui32PublicIP = 0;
    c.ui16PublicPort = 0;
    ASSERT_TRUE(ILink_SetChunk(m_contactIndex, &c));
    for (uint32_t no : {110610u, 110611u}) {
      EXPECT_EQ(Pack(no, toContact, e, here), 0) << no;
      EXPECT_EQ(e.pPackagePlain, nullptr) << no;
    }
    // These three modes choose a direct way, public, LAN and public, so it is the zero address and
    // not the route that stops the package.
    for (int32_t mode : {-1, 0, 1}) {
      SetLink(mode, 0);
      EXPECT_EQ(Pack(110601, toContact, e, here), 0) << mode;
      EXPECT_EQ(e.pPackagePlain, nullptr) << mode;
    }
    ASSERT_TRUE(ILink_SetChunk(m_contactIndex, &kept));
  }
  // Mode 4: the keep-alive went through the server relay; the encoder has
  // nothing to send.
  SetLink(4, 0);
  // The ready queue is not drained here. The relay entry this call leaves is counted together with
  // the next one.
  EXPECT_EQ(Pack(110601, toContact, e, here), 0);
  EXPECT_EQ(e.pPackagePlain, nullptr);
  // 110602 always goes through the server relay.
  SetLink(0, 0);
  EXPECT_EQ(Pack(110602, toContact, e, here), 0);
  std::vector<THelSendEntry> ready = TakeReadyEntries();
  // One entry comes from the mode 4 keep-alive above and one from 110602, so draining the queue
  // between the two calls would break this count.
  ASSERT_EQ(ready.size(), 2u);
  EXPECT_EQ(ready[0].ui32WireCode, 630701u);
  EXPECT_EQ(ready[1].ui32WireCode, 630701u);
  // Not a contact: nothing.
  PkgPutU64(toContact.data(), 8, 999);
  for (uint32_t no : {110601u, 110602u, 110610u, 110611u}) EXPECT_EQ(Pack(no, toContact, e, here), 0) << no;
  EXPECT_TRUE(TakeReadyEntries().empty());
}

TEST_F(PeerPackerTest, CodesThatCarryNothingLeaveNothing) {
  std::vector<uint8_t> d(1350, 0);
  // The request starts with the address of the test's own peer socket, so a datagram sent there by
  // mistake would turn up in SendAll below.
  PkgPutU32(d.data(), 0, kLoopback);
  PkgPutU16(d.data(), 4, m_peerPort);
  PkgPutU64(d.data(), 8, kContact);
  struct Case {
    uint32_t serviceNo;
    uint16_t type;
  } cases[] = {{110603, 0}, {110604, 1}, {111400, 1}, {111401, 1}, {111402, 1}, {111403, 7}};
  for (const Case& c : cases) {
    // The data is cut to the capacity of the message type, so the encoder sees a block as long as
    // a real message of that type can carry.
    std::vector<uint8_t> data(d.begin(), d.begin() + c_aui32VekorMsgDataCap[c.type]);
    EXPECT_EQ(Encode(c.serviceNo, c.type, data), 0) << c.serviceNo;
  }
  EXPECT_TRUE(SendAll(m_peer).empty());
  // Pool 10 is where THelSendEntry blocks come from. A count above zero would mean that a code
  // which sends nothing still kept its entry.
  EXPECT_EQ(Used(10), 0u);
  for (int pool = 14; pool < 22; ++pool) EXPECT_EQ(Used(pool), 0u) << pool;
}

// A chat leaves as its encrypted datagram; the far end opens it to the
// same plain bytes.
TEST_F(PeerPackerTest, ChatDatagramOpensUnderTheFixedPassphrase) {
  for (uint32_t no : {130100u, 130101u, 130102u}) {
    std::string text = "text of " + std::to_string(no);
    ASSERT_EQ(Encode(no, no == 130100 ? 2 : no == 130101 ? 4 : 7, ChatData(no, text)), 1);
    std::vector<std::vector<uint8_t>> got = SendAll(m_peer);
    ASSERT_EQ(got.size(), 1u) << no;
    const std::vector<uint8_t>& w = got[0];
    uint16_t cls = uint16_t(no - 130100 + 1);
    EXPECT_EQ(w.size(), c_aui32WireSize[cls]);
    uint16_t subLen = PkgU16(w.data(), 86);
    // The order is forced: the clear head gives the sub-header length, and only the opened
    // sub-header gives the length of the body's ciphertext.
    std::string sub = srvtest::Cipher(w.data() + 88, subLen, kFixedPassphrase, false);
    ASSERT_EQ(sub.size(), 60u);
    uint16_t bodyLen = PkgU16(reinterpret_cast<const uint8_t*>(sub.data()), 0);
    std::string body = srvtest::Cipher(w.data() + 212, bodyLen, kFixedPassphrase, false);
    ASSERT_EQ(body.size(), cls == 1 ? 48u : cls == 2 ? 228u : 1032u);
    EXPECT_EQ(body.substr(8, text.size()), text);
    // Offsets within the opened sub-header are plain offsets less 88, so the recipient at 114 and
    // 116 is read at 26 and 28.
    EXPECT_EQ(PkgU16(reinterpret_cast<const uint8_t*>(sub.data()), 26), kContactCls);
    EXPECT_EQ(PkgU64(reinterpret_cast<const uint8_t*>(sub.data()), 28), kContact);
  }
}

// --- Unpackers ----------------------------------------------------------

class PeerUnpackerTest : public PeerTest {
 protected:
  // Plays a datagram from the contact's LAN address under the fixed passphrase. The
  // acknowledgement test calls Unpack itself, since it needs another source port and a passphrase
  // of 0.
  void UnpackFromPeer(const std::vector<uint8_t>& wire) { Unpack(wire, kFixedPassphrase, kLoopback, m_peerPort); }
};

TEST_F(PeerUnpackerTest, ChatReachesTheMessageBoxFramedBySize) {
  struct Case {
    uint32_t code;
    std::string text;
  } cases[] = {{640301, "short"}, {640302, std::string(220, 'm')}, {640303, std::string(1000, 'L') + "end"}};
  for (const Case& c : cases) {
    // The recorder adds up what is posted, so it is emptied before each size to let the count of
    // one speak for that size.
    Received().clear();
    PeerPkg p = Chat(c.code, c.text);
    UnpackFromPeer(p.EncryptedWire(kFixedPassphrase));
    ASSERT_EQ(Received().size(), 1u) << c.code;
    const Got& g = Received()[0];
    EXPECT_EQ(g.ui32ServiceNo, 100202u);
    EXPECT_EQ(g.ui16Class, 3);
    EXPECT_EQ(g.ui16PackageType, 7);
    Image w(1350);
    // The sender comes first, then body bytes 0-6 at 16 and body byte 7 at 23. The 1024-byte text
    // region starts at 24, so the framed short text itself begins at 29.
    w.U16(0, kContactCls).U64(8, kContact).Put(16, p.plain.data() + 212, 7).U8(23, 0x77);
    if (c.code == 640301)
      w.U8(24, 0x20).U8(25, 0).U8(26, 40).Put(29, p.plain.data() + 220, 40);
    else
      w.Put(24, p.plain.data() + 220, c.code == 640302 ? 220 : 1024);
    ExpectImage(g.data.data(), w, 0, std::to_string(c.code));
  }
}

TEST_F(PeerUnpackerTest, DamagedOrMisaddressedChatIsDropped) {
  PeerPkg good = Chat(640301, "hi");
  // The lengths miss the required 60 and 48 by a single byte, so an at-least or at-most check
  // would let one of the sub-header rows through. In the last row the head names account 777 while
  // the sub-header still names the contact, and the two must agree.
  struct Case {
    const char* what;
    std::vector<uint8_t> wire;
  } cases[] = {
      {"sub-header of 59 bytes", good.EncryptedWire(kFixedPassphrase, 59)},
      {"sub-header of 61 bytes", good.EncryptedWire(kFixedPassphrase, 61)},
      {"body of 47 bytes", good.EncryptedWire(kFixedPassphrase, 60, 47)},
      {"another passphrase", good.EncryptedWire(kFixedPassphrase + 1)},
      {"another recipient", Chat(640301, "hi").U64(116, kMyZVID + 1).EncryptedWire(kFixedPassphrase)},
      {"not a contact", Chat(640301, "hi").From(kContactCls, 777).EncryptedWire(kFixedPassphrase)},
      {"two senders", Chat(640301, "hi").U64(24, 777).EncryptedWire(kFixedPassphrase)},
  };
  for (const Case& c : cases) {
    Received().clear();
    UnpackFromPeer(c.wire);
    EXPECT_TRUE(Received().empty()) << c.what;
  }
  // A sub-header length above 124 is not even opened.
  std::vector<uint8_t> w = good.EncryptedWire(kFixedPassphrase);
  // The sub-header area runs from 88 to 211, which is 124 bytes. A length of 125 would reach into
  // the body at 212.
  PkgPutU16(w.data(), 86, 125);
  UnpackFromPeer(w);
  EXPECT_TRUE(Received().empty());
  // Unlike an outgoing chat to a stranger, the packages dropped in this test leave no line in the
  // log.
  EXPECT_TRUE(NewLogLines().empty());
}

TEST_F(PeerUnpackerTest, PresenceGoesToTheVcoOfItsKind) {
  auto presence = [](uint32_t code, uint16_t kind) {
    static constexpr uint16_t kClass[] = {1, 2, 3, 1};
    static constexpr size_t kBody[] = {12, 232, 1036, 12};
    // The code selects size class and body size by its place in the range: 640402 gives index 1,
    // so class 2 and a 232-byte body.
    size_t k = code - 640401;
    PeerPkg p(code, kClass[k], 60, kBody[k]);
    p.U16(212, kind);
    for (int i = 0; i < 8; ++i) p.U8(216 + i, uint8_t(0xE0 + i));
    for (size_t i = 12; i < kBody[k]; ++i) p.U8(212 + i, uint8_t(i * 7));
    return p;
  };
  // Codes 640401-640403 look the kind up among the contact classes and are posted for the
  // contact's account, 640404 among the own classes and for the own account. That is why kind 8 is
  // posted as class 32 under 640404 but dropped under 640401.
  struct Case {
    uint32_t code;
    uint16_t kind;
    uint32_t serviceNo;  // 0: nothing posted
    uint16_t vcoClass;
    uint64_t account;
    size_t data;
  } cases[] = {
      {640401, 1, 101701, 21, kContact, 0},   {640401, 51, 101701, 49, kContact, 0},
      {640402, 2, 101702, 25, kContact, 220}, {640403, 9, 101703, 35, kContact, 1024},
      {640404, 8, 101700, 32, kMyZVID, 0},    {640404, 26, 101700, 56, kMyZVID, 0},
      {640401, 8, 0, 0, 0, 0},                {640404, 7, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Received().clear();
    PeerPkg p = presence(c.code, c.kind);
    UnpackFromPeer(p.EncryptedWire(kFixedPassphrase));
    if (!c.serviceNo) {
      EXPECT_TRUE(Received().empty()) << c.code << " kind " << c.kind;
      continue;
    }
    ASSERT_EQ(Received().size(), 1u) << c.code << " kind " << c.kind;
    const Got& g = Received()[0];
    EXPECT_EQ(g.ui32ServiceNo, c.serviceNo);
    EXPECT_EQ(g.ui16Class, c.vcoClass);
    EXPECT_EQ(g.ui64ZVID, c.account);
    Image w(g.data.size());
    // The sender takes the first 16 bytes of the message, so the kind moves from plain 212 to 16,
    // the eight-byte value from 216 to 24 and the extra data from 224 to 32.
    w.U16(0, kContactCls).U64(8, kContact).U16(16, c.kind).Put(24, p.plain.data() + 216, 8);
    if (c.data) w.Put(32, p.plain.data() + 224, c.data);
    ExpectImage(g.data.data(), w, 0, std::to_string(c.code));
  }
  // Used(pool) of every message type back to what the recorders hold: none.
  for (int pool = 0; pool < 8; ++pool) EXPECT_EQ(Used(pool), 0u) << pool;
}

TEST_F(PeerUnpackerTest, PlainKindsToTheLocalLinker) {
  // 640101 names no sender; the direct flag compares the stated LAN
  // address with the datagram's source.
  PeerPkg ka(640101, 0, 20, 0);
  // The first package states the very address it is sent from. The second states port 1, which
  // differs from the source port, so its flag at byte 6 must be 0.
  ka.U32(92, kLoopback).U16(96, m_peerPort);
  UnpackFromPeer(ka.PlainWire());
  ka.U16(96, 1);
  UnpackFromPeer(ka.PlainWire());
  ASSERT_EQ(Received().size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const Got& g = Received()[size_t(i)];
    EXPECT_EQ(g.ui32ServiceNo, 100011u);
    EXPECT_EQ(g.ui16Class, 2);
    Image w(g.data.size());
    w.U32(0, kLoopback).U16(4, m_peerPort).U8(6, i == 0 ? 1 : 0).U32(8, kLoopback).U16(12, i == 0 ? m_peerPort : 1);
    ExpectImage(g.data.data(), w, 0, "100011");
  }

  Received().clear();
  PeerPkg imp(640103, 0, 60, 12);
  imp.U16(212, 33).U32(216, 0x44).U32(220, 0x88).U32(80, 0x8080);
  UnpackFromPeer(imp.PlainWire());
  ASSERT_EQ(Received().size(), 1u);
  const Got& g = Received()[0];
  EXPECT_EQ(g.ui32ServiceNo, 100014u);
  Image w(g.data.size());
  // The datagram's source goes to 16 and 20, the stated LAN address to 32 and 36. Their ports
  // differ, m_peerPort against 4321, so swapping the two would be noticed.
  w.U16(0, kContactCls).U64(8, kContact).U32(16, kLoopback).U16(20, m_peerPort).U32(24, 0).U32(28, 0);
  w.U32(32, kLoopback).U16(36, 4321).Put(38, "bob-the-peer", 12).U16(50, 33).U32(52, 0x44).U32(56, 0x88);
  w.U32(60, 0x8080);
  ExpectImage(g.data.data(), w, 0, "100014");

  for (uint32_t code : {640105u, 640106u}) {
    Received().clear();
    PeerPkg lan(code, 0, 60, 0);
    UnpackFromPeer(lan.PlainWire());
    ASSERT_EQ(Received().size(), 1u) << code;
    const Got& l = Received()[0];
    EXPECT_EQ(l.ui32ServiceNo, code == 640105 ? 100015u : 100016u);
    Image x(l.data.size());
    x.U16(0, kContactCls).U64(8, kContact).U32(16, kLoopback).U16(20, m_peerPort).U8(22, 0);
    x.U32(24, kLoopback).U16(28, 4321).Put(30, "bob-the-peer", 12);
    ExpectImage(l.data.data(), x, 0, std::to_string(code));
  }

  // For someone else, or with a sub-header length past its limit: nothing.
  Received().clear();
  // The recipient check covers both parts of the identity: the first package has another account,
  // the second another class. The length 109 in the last one lies below 124, so 640101 has a
  // tighter limit than the kinds with the longer sub-header.
  UnpackFromPeer(PeerPkg(640103, 0, 60, 12).U64(116, 1).PlainWire());
  UnpackFromPeer(PeerPkg(640105, 0, 60, 0).U16(114, 2).PlainWire());
  UnpackFromPeer(PeerPkg(640103, 0, 60, 12).U16(86, 125).PlainWire());
  UnpackFromPeer(PeerPkg(640101, 0, 20, 0).U16(86, 109).PlainWire());
  EXPECT_TRUE(Received().empty());
}

TEST_F(PeerUnpackerTest, AcknowledgementStopsOnlyWhatWentToItsSource) {
  // A chat waiting for its acknowledgement from the contact's address.
  auto* se = static_cast<THelSendEntry*>(g_pPools[10]->Alloc());
  ASSERT_NE(se, nullptr);
  se->ui32WireCode = 640301;
  se->ui16SizeClass = 1;
  se->pPackagePlain = static_cast<uint8_t*>(g_pPools[PlainPool(1)]->Alloc());
  uint8_t key[c_ui32ResendKeyLen];
  // The key joins the peer's address, the session and the two words 41 and 0. An acknowledgement
  // supplies the same parts: its datagram source, its head word 36 and the two body words at 212
  // and 216.
  ZvMakeResendKey(kLoopback, m_peerPort, kContactSession, 41, 0, key);
  CHelVcoRedoUdpPkgNode* node = CHelVcoRedoUdpPkgHashTable::NewNode(key, se);
  node->pSendEntry = se;
  g_phtRedoUdpPkg->Add(node);

  PeerPkg ack(640201, 0, 20, 8);
  ack.U32(36, kContactSession).U32(212, 41).U32(216, 0);
  // The contents match, but the source port is one off. The key built from it is another one, and
  // the chat must stay in the table.
  Unpack(ack.PlainWire(), 0, kLoopback, uint16_t(m_peerPort + 1));
  EXPECT_EQ(g_phtRedoUdpPkg->Find(key, nullptr), 1);
  // Another sequence number, or a sub-header length above 20: nothing.
  Unpack(PeerPkg(640201, 0, 20, 8).U32(36, kContactSession).U32(212, 42).PlainWire(), 0, kLoopback, m_peerPort);
  // Changes a copy, so that ack itself stays valid for the last call.
  Unpack(PeerPkg(ack).U16(86, 21).PlainWire(), 0, kLoopback, m_peerPort);
  EXPECT_EQ(g_phtRedoUdpPkg->Find(key, nullptr), 1);
  Unpack(ack.PlainWire(), 0, kLoopback, m_peerPort);
  EXPECT_EQ(g_phtRedoUdpPkg->Find(key, nullptr), 0);
  // Removing the node also released the send entry, so the test has nothing to free.
  EXPECT_EQ(Used(10), 0u);
}

// What one client packs, the other opens: the packer and the unpacker agree
// on every chat size (the roles swapped between them).
TEST_F(PeerUnpackerTest, PackedChatOpensAtTheOtherEnd) {
  for (uint32_t no : {130100u, 130101u, 130102u}) {
    // The last four bytes are above 0x7F, to show that the text passes as raw bytes.
    std::string text = std::string("chat ") + std::to_string(no) + " \xC4\xE3\xBA\xC3";
    std::vector<uint8_t> data = ChatData(no, text);
    ASSERT_EQ(Encode(no, no == 130100 ? 2 : no == 130101 ? 4 : 7, data), 1);
    std::vector<std::vector<uint8_t>> got = SendAll(m_peer);
    ASSERT_EQ(got.size(), 1u);
    // Now this client is the contact, and the sender one of its contacts.
    zv::SetCoreUserIdentity(kContactCls, kContact);
    // The receiver drops a chat that is not addressed to it or whose sender is no contact, so both
    // the identity and the contact list have to be turned round before unpacking.
    int back = AddContact(kMySrvCls, kMyZVID);
    Received().clear();
    UnpackFromPeer(got[0]);
    // Undone before the assertion below, because a failing ASSERT leaves the test at once and
    // would otherwise leave the swapped identity and the extra contact behind.
    ILink_DeleteLinkActRes(back);
    zv::SetCoreUserIdentity(kMySrvCls, kMyZVID);
    ASSERT_EQ(Received().size(), 1u) << no;
    const std::vector<uint8_t>& d = Received()[0].data;
    EXPECT_EQ(PkgU64(d.data(), 8), kMyZVID);
    EXPECT_EQ(std::vector<uint8_t>(d.begin() + 16, d.begin() + 22), std::vector<uint8_t>(data.begin() + 16, data.begin() + 22));
    EXPECT_EQ(d[23], 0x5A);
    // The short text stands behind the five-byte frame, at 24 + 5 = 29. The other sizes start
    // right at 24.
    size_t at = no == 130100 ? 29 : 24;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data()) + at, text.size()), text);
    EXPECT_EQ(d[at + text.size()], 0);
  }
}

}  // namespace

namespace {

using namespace peertest;

// The whole road on the receiving side, with the real message box and
// main widget VCO: the datagram, its acknowledgement, 100202, 111002 and
// window message 2236 with the text.
class ChatRoadTest : public prtest::ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    ASSERT_TRUE(VekorSysInitialWidgetVCOs());
    m_contact = AddContact(kContactCls, kContact);
    plat::SetMessagePoster(&m_poster);
  }
  // The poster is detached first, so nothing more is recorded while the list is walked. Blocks
  // carried by message 2236 belong to whoever receives it, here the test, and are freed as type 7
  // before the base fixture takes the system down.
  void TearDown() override {
    plat::SetMessagePoster(nullptr);
    for (const srvtest::Posted& p : m_poster.posted)
      if (p.message == 2236 && p.lParam) VekorFreeMem(7, reinterpret_cast<void*>(p.lParam));
    ProtocolTest::TearDown();
  }
  srvtest::RecordingPoster m_poster;
  int m_contact = -1;
};

// A chat that has no road is told to the main form at once as a send
// failure with its text, never taken for sent.
TEST_F(ChatRoadTest, AChatWithoutARoadIsToldAtOnce) {
  struct Case {
    const char* name;
    uint64_t to;
    int32_t mode;
    bool signedIn;
  } cases[] = {
      {"no contact", 999, 0, true}, {"no road yet", kContact, -1, true}, {"signed out", kContact, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_poster.posted.clear();
    LinkChunkRecord r = Contact(m_contact);
    r.nHandshakeType = c.mode;
    r.bViaServerRelay = 0;
    ASSERT_TRUE(ILink_SetChunk(m_contact, &r));
    // A first argument of 0 stands for signed in, so the table's bool is turned over here.
    SetSignedState(c.signedIn ? 0 : 1, 0);
    auto* block = static_cast<uint8_t*>(VekorAllocMem(2));
    ASSERT_NE(block, nullptr);
    // The request has 23 bytes before the text and the short text is 40 long, which makes the 63
    // bytes cleared.
    std::memset(block + c_ui32VekorMsgHeadSize, 0, 63);
    PkgPutU16(block + c_ui32VekorMsgHeadSize, 0, kContactCls);
    PkgPutU64(block + c_ui32VekorMsgHeadSize, 8, c.to);
    std::memcpy(block + c_ui32VekorMsgHeadSize + 23, "lost?", 5);
    THelMsgEntry n{130100, 2, block, nullptr, nullptr};
    THelSendEntry e{};
    EXPECT_EQ(m_hello->MsgEncoder(n, e), 0);
    // The encoder is lent the block and does not free it, even when it returns 0, so the test
    // gives it back.
    VekorFreeMem(2, block);
    // The failure notice travels as queued messages between the VCOs, so the queue is run several
    // times before the poster is read.
    for (int i = 0; i < 3; ++i) VekorMsgDispatch();
    int told = 0;
    for (const srvtest::Posted& m : m_poster.posted) {
      if (m.message != 2272 || !m.lParam) continue;
      ++told;
      const auto* d = reinterpret_cast<const uint8_t*>(m.lParam) + c_ui32VekorMsgHeadSize;
      EXPECT_EQ(PkgU64(d, 8), c.to);
      // The lost text comes back in the same form as a received short chat, region at 24 and text
      // five bytes in. Six bytes are compared to include the zero behind "lost?".
      EXPECT_EQ(std::memcmp(d + 24 + 5, "lost?", 6), 0);
      // The receiver of message 2272 owns its block. TearDown frees only those of 2236, so this
      // one is freed here.
      VekorFreeMem(7, reinterpret_cast<void*>(m.lParam));
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(m_hello->m_ui32SendCount, 0u);
  }
}

TEST_F(ChatRoadTest, ReceivedChatReachesTheMainFormWithItsText) {
  struct Case {
    uint32_t code;
    std::string text;
    // Only the 640301 text has the five-byte frame before it. The 1024-byte text fills the region
    // with no terminator, so the check below compares by length.
    size_t at;  // where the text starts in the region
  } cases[] = {{640301, "short one", 5}, {640302, std::string(219, 'M'), 0}, {640303, std::string(1024, 'L'), 0}};
  uint32_t seq = 500;
  for (const Case& c : cases) {
    m_poster.posted.clear();
    PeerPkg p = Chat(c.code, c.text);
    // A new sequence number keeps the three packages apart from one another.
    p.U32(48, ++seq);
    std::vector<uint8_t> w = p.EncryptedWire(kFixedPassphrase);
    prtest::Pkg pkg(c.code, w.size());
    pkg.bytes = w;
    RingFromPeer(pkg);
    VekorUdpReceiveDispatch();
    for (int i = 0; i < 3; ++i) VekorMsgDispatch();
    // Receiving the chat must itself queue one acknowledgement 640201. Taking it out here also
    // leaves the queue empty for the next size.
    std::vector<THelSendEntry> acks = TakeReadyEntries();
    ASSERT_EQ(acks.size(), 1u) << c.code;
    EXPECT_EQ(acks[0].ui32WireCode, 640201u);
    const srvtest::Posted* got = nullptr;
    for (const srvtest::Posted& m : m_poster.posted)
      if (m.message == 2236) got = &m;
    ASSERT_NE(got, nullptr) << c.code;
    const auto* d = reinterpret_cast<const uint8_t*>(got->lParam) + c_ui32VekorMsgHeadSize;
    EXPECT_EQ(PkgU16(d, 0), kContactCls);
    EXPECT_EQ(PkgU64(d, 8), kContact);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d) + 24 + c.at, c.text.size()), c.text) << c.code;
  }
}

}  // namespace
