// The share server's replies byte for byte: the answered sequence number
// where the clients look for it, the stand-in's content behind it.
#include <gtest/gtest.h>

#include "service/golden.h"
#include "service/sharepackers.h"

namespace zv::svc {
namespace {

using namespace zvsvctest;

const AccountId kTo{1, 10001};

// The letters run from a to z and start again at index 26, so neighbouring bytes differ and a key
// written at a shifted offset shows up in the comparison.
ShareKey Key() {
  ShareKey k{};
  for (size_t i = 0; i < k.size(); ++i) k[i] = uint8_t('a' + i % 26);
  return k;
}

TEST(SharePackers, PublishResults) {
  struct Case {
    uint32_t code;
    size_t size;
  } cases[] = {{610102, 452}, {610103, 452}, {610205, 452}, {610206, 452},
               {610207, 452}, {610208, 800}, {610209, 800}, {610302, 452}};
  for (const Case& k : cases) {
    // The fragment count 0x0203 and the sequence number have unequal bytes, so a wrong byte order
    // cannot pass.
    ServerPackage p = PackPublishResult(k.code, TestHead(44, 0), kTo, 0xA1B2C3D4, 1, 0x0203, Key());
    EXPECT_EQ(p.sub, ServerSub::S36);
    EXPECT_FALSE(p.bodyEncrypted);
    EXPECT_EQ(p.bodySize, 40u);
    std::vector<uint8_t> e = Expected(k.code, k.size, 44, 0, 36, 1, 10001);
    Put32(e, 212, 0xA1B2C3D4);  // read at wire 160
    Put16(e, 216, 1);
    Put16(e, 218, 0x0203);
    ShareKey key = Key();
    std::copy(key.begin(), key.end(), e.begin() + 220);
    ExpectSame(e, p);
    std::vector<uint8_t> wire;
    ASSERT_TRUE(SealServerPackage(p, 0x1234, wire));
    // The body is plain, so the number can be read from the sealed bytes without opening them,
    // whatever the passphrase.
    EXPECT_EQ(Get32(wire, 160), 0xA1B2C3D4u) << k.code;
  }
}

// The key is expected at 216 here. The sequence number sits at wire 148, 12 bytes earlier than in
// the publish results, which matches the sub-header of 24 bytes instead of 36.
TEST(SharePackers, DownloadNothingPublished610502) {
  ServerPackage p = PackDownloadNone(TestHead(44, 0), 0x55AA55AA, Key());
  EXPECT_EQ(p.sub, ServerSub::S24);
  EXPECT_EQ(p.bodySize, 36u);
  EXPECT_FALSE(p.bodyEncrypted);
  std::vector<uint8_t> e = Expected(610502, 452, 44, 0, 24);
  Put32(e, 212, 0x55AA55AA);
  ShareKey key = Key();
  std::copy(key.begin(), key.end(), e.begin() + 216);
  ExpectSame(e, p);
  std::vector<uint8_t> wire;
  ASSERT_TRUE(SealServerPackage(p, 0x1234, wire));
  EXPECT_EQ(Get32(wire, 148), 0x55AA55AAu);
}

TEST(SharePackers, DownloadSourcesChooseTheSmallestForm) {
  // The counts sit on both sides of each limit: 9 and 10, then 19 and 20. 30 goes past the largest
  // form, so its reply must carry 28 entries and say 28 in the count.
  struct Case {
    size_t sources;
    uint32_t code;
    size_t size, body, listed;
  } cases[] = {{1, 610503, 452, 184, 1},   {9, 610503, 452, 184, 9},   {10, 610504, 800, 344, 10},
               {19, 610504, 800, 344, 19}, {20, 610505, 800, 488, 20}, {30, 610505, 800, 488, 28}};
  for (const Case& k : cases) {
    std::vector<ShareSource> src;
    // Each field depends on i, so a skipped or swapped entry is noticed. The service class
    // alternates between 1 and 2, which shows that it is taken from each source.
    for (size_t i = 0; i < k.sources; ++i)
      src.push_back({{uint16_t(1 + i % 2), 20000 + i}, uint32_t(0x7F000000 + i), uint16_t(30000 + i)});
    ServerPackage p = PackDownloadSources(TestHead(44, 0), 0x0BADF00D, Key(), src);
    EXPECT_EQ(p.code, k.code) << k.sources;
    EXPECT_EQ(p.sub, ServerSub::S24);
    EXPECT_TRUE(p.bodyEncrypted);
    EXPECT_EQ(p.bodySize, k.body);
    std::vector<uint8_t> e = Expected(k.code, k.size, 44, 0, 24);
    Put32(e, 212, 0x0BADF00D);
    Put16(e, 216, uint16_t(k.listed));
    ShareKey key = Key();
    std::copy(key.begin(), key.end(), e.begin() + 220);
    // The offsets are written out apart from the packer's own arithmetic: entry 1 has its number
    // at 268, address at 276, port at 280 and service class at 282.
    for (size_t i = 0; i < k.listed; ++i) {
      Put64(e, 252 + 16 * i, 20000 + i);
      Put32(e, 260 + 16 * i, uint32_t(0x7F000000 + i));
      Put16(e, 264 + 16 * i, uint16_t(30000 + i));
      Put16(e, 266 + 16 * i, uint16_t(1 + i % 2));
    }
    ExpectSame(e, p);
    // The client's bound: a ciphertext of at most plain + 64 at wire 148.
    std::vector<uint8_t> wire;
    // The body is encrypted, so unlike the plain replies it has to be opened with the same
    // passphrase before the sequence number can be checked.
    ASSERT_TRUE(SealServerPackage(p, 0x7A760001, wire));
    ServerReply r = OpenReply(wire, 24, k.body, true, 0x7A760001);
    ASSERT_TRUE(r.ok) << k.sources;
    EXPECT_LE(Get16(r.plain, 88), k.body + 64);
    EXPECT_EQ(Get32(r.plain, 212), 0x0BADF00Du);
  }
}

TEST(SharePackers, VersionReplies) {
  // Both codes must give the same layout, differing in the code alone. The parts 3, 2, 1 are all
  // different, so a swapped order would show.
  for (uint32_t code : {610702u, 610703u}) {
    ServerPackage p = PackVersionReply(code, TestHead(44, 0), 0x01010101, ProgramVersion{{3, 2, 1}});
    EXPECT_EQ(p.sub, ServerSub::S24);
    std::vector<uint8_t> e = Expected(code, 252, 44, 0, 24);
    Put32(e, 212, 0x01010101);
    Put16(e, 216, 3);
    Put16(e, 218, 2);
    Put16(e, 220, 1);
    ExpectSame(e, p);
  }
}

}  // namespace
}  // namespace zv::svc
