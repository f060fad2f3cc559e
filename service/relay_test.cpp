// The server relay's building blocks: what a wrapper may carry, and the delivery and
// result packages byte for byte.
#include <gtest/gtest.h>

#include "service/carried.h"
#include "service/golden.h"
#include "service/relaypackers.h"
#include "service/testclient.h"

namespace zv::svc {
namespace {

using namespace zvsvctest;

// The passphrase the acceptable chats are built with; kFixed + 1 makes the one whose sub-header
// must not decrypt.
constexpr uint32_t kFixed = 0x7A760001;
const PeerParty kAlice{1, 10001, 0x0A0A0001, 0x11, 0x12, 0x7F000001, 41001};
const PeerParty kBob{1, 10002, 0x0B0B0002, 0x21, 0x22, 0x7F000001, 41002};

// A wrapper of the class around the carried package, opened into its plain
// form as the server opens it.
ByteImage Opened(int cls, const std::vector<uint8_t>& carried) {
  // A fresh client state for each wrapper, so no case depends on the one before it.
  ClientState c;
  std::vector<uint8_t> w = RelayWrapperWire(c, 9, cls, 1, 10001, carried);
  ByteImage plain(0);
  std::string why;
  ClientForm form{0, kCapacity[cls], false, false, true};
  // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. After a
  // failure the caller still gets an image and goes on with it.
  EXPECT_TRUE(OpenClientPackage(ByteView(w), form, 0, plain, why)) << why;
  return plain;
}

TEST(Carried, WhatAWrapperMayCarry) {
  std::vector<uint8_t> chat = RelayedChatWire(640301, 5, kAlice, kBob, "hello", kFixed);
  std::vector<uint8_t> longChat = RelayedChatWire(640303, 6, kAlice, kBob, "long", kFixed);
  // The last argument puts 10003 into the encrypted sub-header while the package otherwise comes
  // from 10001, so it names two senders.
  std::vector<uint8_t> forged = RelayedChatWire(640301, 7, kAlice, kBob, "x", kFixed, 10003);
  std::vector<uint8_t> otherKey = RelayedChatWire(640301, 8, kAlice, kBob, "x", kFixed + 1);
  std::vector<uint8_t> keepAlive = RelayedKeepAliveWire(9, kAlice, kBob);
  // The refused variants below are copies of a good package with one field overwritten, so just
  // that field can cause the refusal. Here it is the account number in the plain sub-header.
  std::vector<uint8_t> keepAliveForged = keepAlive;
  Put64(keepAliveForged, 128, 10003);
  std::vector<uint8_t> lanCheck = keepAlive;
  // Offset 44 holds the wire code, as the check of accepted packages below also reads it.
  Put32(lanCheck, 44, 640105);
  std::vector<uint8_t> wrongSize = chat;
  // Offset 32 holds the package size. 252 belongs to size class 0, while this chat's code is of
  // class 1.
  Put16(wrongSize, 32, 252);
  std::vector<uint8_t> noAddressee = keepAlive;
  Put64(noAddressee, 72, 0);

  // carrier is the wrapper's size class. why is a part of the expected reason, so the full wording
  // may say more.
  struct Case {
    const char* name;
    const std::vector<uint8_t>* carried;
    int carrier;
    const char* why;  // nullptr: accepted
  } cases[] = {
      {"short chat in its own class", &chat, 1, nullptr},
      {"short chat in a larger carrier", &chat, 3, nullptr},
      {"keep-alive", &keepAlive, 0, nullptr},
      {"long chat in a 452-byte carrier", &longChat, 1, "size class 3 exceeds its carrier's 1"},
      {"short chat in a 252-byte carrier", &chat, 0, "size class 1 exceeds its carrier's 0"},
      {"size not that of its code", &wrongSize, 1, "is not that of its wire code"},
      {"a code not passed on", &lanCheck, 0, "carries wire code 640105"},
      {"encrypted sub-header names another sender", &forged, 1, "names two senders"},
      {"plain sub-header names another sender", &keepAliveForged, 0, "names two senders"},
      {"sub-header under another passphrase", &otherKey, 1, "does not decrypt"},
      {"no addressee", &noAddressee, 0, "no addressee"},
  };
  for (const Case& k : cases) {
    // The wrapper itself must open in every case; what is refused is the carried package, and
    // ReadCarried does it.
    ByteImage plain = Opened(k.carrier, *k.carried);
    CarriedPackage c;
    std::string why;
    bool ok = ReadCarried(ByteView(plain.bytes()), k.carrier, c, why);
    EXPECT_EQ(ok, k.why == nullptr) << k.name << ": " << why;
    if (k.why) {
      // Matching the reason catches a package that is refused, but by a different check than the
      // one the case is for.
      EXPECT_NE(why.find(k.why), std::string::npos) << k.name << ": " << why;
      continue;
    }
    EXPECT_EQ(c.code, Get32(*k.carried, 44)) << k.name;
    EXPECT_EQ(c.sender, (AccountId{1, 10001})) << k.name;
    EXPECT_EQ(c.addressee, (AccountId{1, 10002})) << k.name;
  }
}

TEST(Carried, AWrapperShorterThanItsCarrierIsRefusedWhole) {
  ClientState c;
  std::vector<uint8_t> w = RelayWrapperWire(c, 9, 3, 1, 10001, RelayedChatWire(640303, 5, kAlice, kBob, "x", kFixed));
  // The lengths are nothing at all, one byte short of the 88 before the carried part, those 88
  // alone, and one byte short of the full 88 + 1340.
  for (size_t size : {size_t(0), size_t(87), size_t(88), size_t(88 + 1339)}) {
    std::vector<uint8_t> cut(w.begin(), w.begin() + size);
    ByteImage plain(0);
    std::string why;
    EXPECT_FALSE(OpenClientPackage(ByteView(cut), ClientForm{0, 1340, false, false, true}, 0, plain, why)) << size;
  }
  // The used length of a wrapper is enough: 88 + 1340.
  std::vector<uint8_t> used(w.begin(), w.begin() + 88 + 1340);
  ByteImage plain(0);
  std::string why;
  EXPECT_TRUE(OpenClientPackage(ByteView(used), ClientForm{0, 1340, false, false, true}, 0, plain, why)) << why;
  // A view of a carrier that is not there reads nothing.
  CarriedPackage cp;
  // The temporary vector lives until the end of the full expression, so the view stays valid
  // during the call.
  EXPECT_FALSE(ReadCarried(ByteView(std::vector<uint8_t>(300, 0)), 1, cp, why));
  // The image is the one opened successfully above, so the refusal comes from class 4, which lies
  // outside 0 to 3.
  EXPECT_FALSE(ReadCarried(ByteView(plain.bytes()), 4, cp, why));
}

TEST(RelayPackers, DeliveriesCarryThePackageFromWireOffset60) {
  for (int cls = 0; cls < 4; ++cls) {
    std::vector<uint8_t> carried(kCapacity[cls]);
    // Starts 1, 8, 15 and repeats only after 256 bytes, because 7 is odd. A copy that starts a few
    // bytes off therefore does not match.
    for (size_t i = 0; i < carried.size(); ++i) carried[i] = uint8_t(i * 7 + 1);
    ServerPackage p = PackRelayDelivery(TestHead(0x0B0B0002, 0), cls, ByteView(carried));
    const size_t size = kWireSize[cls];
    EXPECT_EQ(p.code, 630705u + cls);
    std::vector<uint8_t> e = Expected(630705 + cls, size, 0x0B0B0002, 0, 0);
    // In the plain form the carried bytes start at 212. With no sub-header, sealing moves them up
    // to 60, right behind the head, as the checks on wire confirm.
    std::copy(carried.begin(), carried.end(), e.begin() + 212);
    ExpectSame(e, p);
    std::vector<uint8_t> wire;
    ASSERT_TRUE(SealServerPackage(p, 0, wire));
    ASSERT_EQ(wire.size(), size);
    EXPECT_TRUE(std::equal(e.begin(), e.begin() + 60, wire.begin())) << cls;
    EXPECT_EQ(Get16(wire, 58), 0);
    EXPECT_TRUE(std::equal(carried.begin(), carried.end(), wire.begin() + 60)) << cls;
    // What the carried package does not fill up to the wire size must be zero.
    EXPECT_TRUE(std::all_of(wire.begin() + 60 + carried.size(), wire.end(), [](uint8_t b) { return b == 0; })) << cls;
  }
  // Fewer bytes than the class carries: nothing to seal.
  std::vector<uint8_t> shortView(161);
  std::vector<uint8_t> wire;
  // Packing too few bytes still returns a package; the refusal comes from sealing, so its result
  // has to be checked.
  EXPECT_FALSE(SealServerPackage(PackRelayDelivery(TestHead(1, 0), 0, ByteView(shortView)), 0, wire));
}

TEST(RelayPackers, Results630709To630711) {
  // The three codes share one layout, so one expected image with the code exchanged serves them
  // all.
  for (uint32_t code : {630709u, 630710u, 630711u}) {
    ServerPackage p = PackRelayResult(code, TestHead(0x0A0A0001, 0), {1, 10001}, 0xCAFE0001, {2, 0x0000000300000004});
    EXPECT_EQ(p.sizeClass, 0);
    EXPECT_EQ(p.sub, ServerSub::S36);
    EXPECT_EQ(p.bodySize, 16u);
    EXPECT_FALSE(p.bodyEncrypted);
    std::vector<uint8_t> e = Expected(code, 252, 0x0A0A0001, 0, 36, 1, 10001);
    Put32(e, 212, 0xCAFE0001);
    Put16(e, 216, 2);
    // The number starts at 220, leaving two zero bytes after the class, and is wider than 32 bits
    // to show a cut.
    Put64(e, 220, 0x0000000300000004);
    ExpectSame(e, p);
  }
}

}  // namespace
}  // namespace zv::svc
