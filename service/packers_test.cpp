// The server's packages in their plain form, byte for byte against the
// clients' reading tables: every listed field at its offset, every other
// byte zero.
#include <gtest/gtest.h>

#include "service/golden.h"
#include "service/packers.h"
#include "service/testclient.h"

namespace zv::svc {
namespace {

using zvsvctest::Put16;
using zvsvctest::Put32;
using zvsvctest::Put64;
using zvsvctest::TestHead;
using zvsvctest::Expected;
using zvsvctest::ExpectSame;

const AccountId kTo{1, 10001};
// The number needs more than 32 bits, so a packer that cut it to 32 would write 2 and fail the
// comparison.
const AccountId kContact{2, 0x0000000100000002ull};

// The fields get different values, so two that are swapped or shifted show up as a mismatch. The
// image is compared whole, which also covers the gaps, such as 216 to 299.
TEST(ServerPackers, SignInReply600102) {
  SignInReply r;
  r.answeredSequence = 0x11111111;
  const uint8_t date[6] = {12, 3, 5, 14, 30, 59};
  std::memcpy(r.serverDate, date, 6);
  r.resultCode = 0x0203;
  r.success = 1;
  r.signInValue = 0x22222222;
  r.sessionWord1 = 0x33333333;
  r.sessionWord2 = 0x44444444;
  for (int i = 0; i < 16; ++i) r.installationId[i] = uint8_t(0xC0 + i);
  r.deviceWord1 = 0x55555555;
  r.deviceWord2 = 0x66666666;
  r.publicIp = 0x7F000001;
  r.publicPort = 40001;
  ServerPackage p = PackSignInReply(TestHead(77, 0xFFFE7960), kTo, r);
  EXPECT_EQ(p.sizeClass, 1);
  EXPECT_EQ(p.sub, ServerSub::S36);
  EXPECT_EQ(p.bodySize, 152u);
  EXPECT_TRUE(p.bodyEncrypted);
  // 452 is the size for size class 1. The arguments after it repeat the two head values given to
  // TestHead, then the sub-header length and the addressee of kTo.
  std::vector<uint8_t> e = Expected(600102, 452, 77, 0xFFFE7960, 36, 1, 10001);
  Put32(e, 212, 0x11111111);
  std::memcpy(e.data() + 300, date, 6);
  Put16(e, 306, 0x0203);
  e[308] = 1;
  Put32(e, 312, 0x22222222);
  Put32(e, 324, 0x33333333);
  Put32(e, 328, 0x44444444);
  for (int i = 0; i < 16; ++i) e[332 + i] = uint8_t(0xC0 + i);
  Put32(e, 348, 0x55555555);
  Put32(e, 352, 0x66666666);
  Put32(e, 356, 0x7F000001);
  Put16(e, 360, 40001);
  ExpectSame(e, p);
}

// Makes each value tell both its field and its entry: for n = 3 the peer words are 0x10000003 and
// 0x20000003, the session 0x30000003 and the public port 40003. An entry written to the wrong
// place is therefore recognisable.
ContactAddress Address(uint64_t n) {
  ContactAddress a;
  // The class is the low byte of n, so for the small numbers used here it equals the account
  // number.
  a.account = {uint16_t(n & 0xFF), n};
  a.peerWord1 = uint32_t(0x10000000 + n);
  a.peerWord2 = uint32_t(0x20000000 + n);
  a.session = uint32_t(0x30000000 + n);
  a.publicIp = uint32_t(0x7F000000 + n);
  a.publicPort = uint16_t(40000 + n);
  a.localIp = uint32_t(0x0A000000 + n);
  a.localPort = uint16_t(7000 + n);
  // The first slot's address changes with n; the other two slots are the same in every entry.
  a.relays = {RelaySlot{uint32_t(0xC0A80000 + n), 1001, 0xAAAA0001}, RelaySlot{0xC0A80102, 1002, 0xAAAA0002},
              RelaySlot{0xC0A80103, 1003, 0xAAAA0003}};
  return a;
}

TEST(ServerPackers, LinkAddresses600105TakesAtMost27Entries) {
  std::vector<ContactAddress> list;
  // One address more than the package holds, to exercise the cut.
  for (uint64_t n = 1; n <= 28; ++n) list.push_back(Address(n));
  ServerPackage p = PackLinkAddresses(TestHead(9, 0), kTo, 0xABCD, list);
  EXPECT_EQ(p.sizeClass, 3);
  EXPECT_EQ(p.bodySize, 1196u);
  EXPECT_TRUE(p.bodyEncrypted);
  std::vector<uint8_t> e = Expected(600105, 1432, 9, 0, 36, 1, 10001);
  Put32(e, 212, 0xABCD);
  // The count must be the 27 entries written, not the 28 passed in.
  Put16(e, 216, 27);
  for (uint64_t n = 1; n <= 27; ++n) {
    // n counts from 1, so entry 1 is at 220 and entry 27 at 220 + 44 * 26 = 1364, ending at 1408.
    // The expected image holds nothing of address 28.
    size_t at = 220 + 44 * (n - 1);
    Put16(e, at + 0, uint16_t(n & 0xFF));
    Put64(e, at + 4, n);
    Put32(e, at + 12, uint32_t(0x10000000 + n));
    Put32(e, at + 16, uint32_t(0x20000000 + n));
    Put32(e, at + 20, uint32_t(0x30000000 + n));
    Put32(e, at + 28, uint32_t(0x7F000000 + n));
    Put16(e, at + 32, uint16_t(40000 + n));
    Put32(e, at + 36, uint32_t(0x0A000000 + n));
    Put16(e, at + 40, uint16_t(7000 + n));
  }
  ASSERT_EQ(220 + 44 * 27, 212 + 1196);  // the last entry ends the body
  ExpectSame(e, p);
}

TEST(ServerPackers, RelayLinkAddresses600112TakesAtMost15Entries) {
  std::vector<ContactAddress> list;
  // Again one more than fits; the sixteenth address must leave no trace.
  for (uint64_t n = 1; n <= 16; ++n) list.push_back(Address(n));
  ServerPackage p = PackRelayLinkAddresses(TestHead(9, 0), kTo, 0xABCD, list);
  EXPECT_EQ(p.sizeClass, 3);
  EXPECT_EQ(p.bodySize, 1208u);
  std::vector<uint8_t> e = Expected(600112, 1432, 9, 0, 36, 1, 10001);
  Put32(e, 212, 0xABCD);
  Put16(e, 216, 15);
  for (uint64_t n = 1; n <= 15; ++n) {
    // Entry 15 starts at 220 + 80 * 14 = 1340 and ends at 1420.
    size_t at = 220 + 80 * (n - 1);
    Put32(e, at + 0, uint32_t(0xC0A80000 + n));
    Put16(e, at + 4, 1001);
    Put32(e, at + 8, 0xAAAA0001);
    Put32(e, at + 12, 0xC0A80102);
    Put16(e, at + 16, 1002);
    Put32(e, at + 20, 0xAAAA0002);
    Put32(e, at + 24, 0xC0A80103);
    Put16(e, at + 28, 1003);
    Put32(e, at + 32, 0xAAAA0003);
    // Class and, at +76, local port are expected as 32-bit values, where the 600105 entry has
    // 16-bit ones.
    Put32(e, at + 36, uint32_t(n & 0xFF));
    Put64(e, at + 40, n);
    Put32(e, at + 48, uint32_t(0x10000000 + n));
    Put32(e, at + 52, uint32_t(0x20000000 + n));
    Put32(e, at + 56, uint32_t(0x30000000 + n));
    Put32(e, at + 64, uint32_t(0x7F000000 + n));
    Put16(e, at + 68, uint16_t(40000 + n));
    Put32(e, at + 72, uint32_t(0x0A000000 + n));
    Put32(e, at + 76, uint32_t(7000 + n));
  }
  // Both sides are 1420, so the body has neither spare bytes nor room for another entry. A changed
  // entry size or limit has to keep this equality.
  ASSERT_EQ(220 + 80 * 15, 212 + 1208);
  ExpectSame(e, p);
}

TEST(ServerPackers, KeepAliveReply600403) {
  ServerPackage p = PackKeepAliveReply(TestHead(5, 0), 0x0BADF00D);
  EXPECT_EQ(p.sizeClass, 0);
  EXPECT_EQ(p.sub, ServerSub::S24);
  EXPECT_EQ(p.bodySize, 28u);
  EXPECT_FALSE(p.bodyEncrypted);
  // A 24-byte sub-header carries no addressee here, so no account is passed.
  std::vector<uint8_t> e = Expected(600403, 252, 5, 0, 24);
  Put32(e, 212, 0x0BADF00D);  // then six words 216-239, all 0
  ExpectSame(e, p);
}

TEST(ServerPackers, TunnelNotice630302AndReply630303) {
  // One peer feeds both packages, which pins down how their layouts differ. Its session 0x53535353
  // is expected in the notice at 240 and nowhere in the reply.
  TunnelPeer peer{kContact, 0x51515151, 0x52525252, 0x53535353, 0x7F000001, 40002, 1};
  ServerPackage n = PackTunnelNotice(TestHead(6, 0), peer);
  EXPECT_EQ(n.sizeClass, 1);
  EXPECT_EQ(n.sub, ServerSub::S24);
  EXPECT_EQ(n.bodySize, 40u);
  EXPECT_TRUE(n.bodyEncrypted);
  std::vector<uint8_t> e = Expected(630302, 452, 6, 0, 24);
  Put32(e, 212, 0x51515151);
  Put32(e, 216, 0x52525252);
  Put16(e, 220, 2);
  Put64(e, 224, 0x0000000100000002ull);
  Put32(e, 240, 0x53535353);
  Put32(e, 244, 0x7F000001);
  Put16(e, 248, 40002);
  e[250] = 1;
  ExpectSame(e, n);

  ServerPackage r = PackTunnelReply(TestHead(7, 0), 0x0C0C0C0C, peer);
  EXPECT_EQ(r.sizeClass, 0);
  EXPECT_EQ(r.sub, ServerSub::None);
  // The last 0 is the sub-header length: the reply has none, yet its body still begins at 212.
  std::vector<uint8_t> f = Expected(630303, 252, 7, 0, 0);
  Put32(f, 212, 0x0C0C0C0C);
  // From here the peer's words and account sit four bytes later than in the notice, since the
  // answered sequence takes 212.
  Put32(f, 216, 0x51515151);
  Put32(f, 220, 0x52525252);
  Put16(f, 224, 2);
  Put64(f, 228, 0x0000000100000002ull);
  Put32(f, 236, 0x7F000001);
  Put16(f, 240, 40002);
  f[242] = 1;
  ExpectSame(f, r);
}

TEST(ServerPackers, ServerAck630401) {
  // The two body values differ, so writing them in the wrong order would fail.
  ServerPackage p = PackServerAck(TestHead(0xFFFE7961, 0), 0x01010101, 0x02020202);
  EXPECT_EQ(p.sub, ServerSub::None);
  EXPECT_EQ(p.bodySize, 8u);
  std::vector<uint8_t> e = Expected(630401, 252, 0xFFFE7961, 0, 0);
  Put32(e, 212, 0x01010101);
  Put32(e, 216, 0x02020202);
  ExpectSame(e, p);
}

// Covers 630602, 630603 and 630605, which share the addressee sub-header and differ in what the
// body starts with.
TEST(ServerPackers, RelayPackages630602To630605) {
  // The third slot is left at its defaults, so its 12 bytes are expected as zeros in both slot
  // packages.
  RelaySlots slots{RelaySlot{0x7F000001, 41000, 0x0A0A0A0A}, RelaySlot{0x7F000002, 41001, 0x0B0B0B0B}, RelaySlot{}};
  ServerPackage a = PackContactRelaySlots(TestHead(8, 0), kTo, kContact, slots);
  EXPECT_EQ(a.bodySize, 48u);
  std::vector<uint8_t> e = Expected(630602, 252, 8, 0, 36, 1, 10001);
  Put16(e, 212, 2);
  Put64(e, 216, 0x0000000100000002ull);
  Put32(e, 224, 0x7F000001);
  Put16(e, 228, 41000);
  Put32(e, 232, 0x0A0A0A0A);
  // The second slot starts 12 bytes after the first: 224 + 12 = 236, with its port at 240 and its
  // value at 244.
  Put32(e, 236, 0x7F000002);
  Put16(e, 240, 41001);
  Put32(e, 244, 0x0B0B0B0B);
  ExpectSame(e, a);

  ServerPackage b = PackOwnRelaySlots(TestHead(8, 0), kTo, 0x0D0D0D0D, slots);
  EXPECT_EQ(b.bodySize, 40u);
  std::vector<uint8_t> f = Expected(630603, 252, 8, 0, 36, 1, 10001);
  Put32(f, 212, 0x0D0D0D0D);
  // The same slots as above, eight bytes earlier because only the four-byte sequence precedes
  // them.
  Put32(f, 216, 0x7F000001);
  Put16(f, 220, 41000);
  Put32(f, 224, 0x0A0A0A0A);
  Put32(f, 228, 0x7F000002);
  Put16(f, 232, 41001);
  Put32(f, 236, 0x0B0B0B0B);
  ExpectSame(f, b);

  ServerPackage c = PackRelayValue(TestHead(8, 0), kTo, kContact, 0x0E0E0E0E);
  EXPECT_EQ(c.bodySize, 16u);
  std::vector<uint8_t> g = Expected(630605, 252, 8, 0, 36, 1, 10001);
  Put16(g, 212, 2);
  Put64(g, 216, 0x0000000100000002ull);
  // The value follows the contact directly and ends at 228, the end of the 16-byte body.
  Put32(g, 224, 0x0E0E0E0E);
  ExpectSame(g, c);
}

}  // namespace
}  // namespace zv::svc
