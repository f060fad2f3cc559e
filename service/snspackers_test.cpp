// The SNS server's replies and notices byte for byte against the clients'
// reading tables; texts are 50-byte fields, cut there.
#include <gtest/gtest.h>

#include <cstring>

#include "service/golden.h"
#include "service/snspackers.h"

namespace zv::svc {
namespace {

using namespace zvsvctest;

const AccountId kTo{1, 10001};
// The halves differ, 6 low and 5 high, so a packer that swaps them fails the comparison.
const AccountId kOther{3, 0x0000000500000006ull};
// Four different bytes, so a wrong byte order or a shifted field shows.
constexpr uint32_t kSeq = 0x0F0E0D0C;

// Copies the letters without a NUL and checks no bounds: the caller keeps the text within its
// field and the vector. Bytes behind the text keep what the vector had.
void Text(std::vector<uint8_t>& e, size_t at, const char* t) { std::memcpy(e.data() + at, t, std::strlen(t)); }

// A text longer than its field: only the first 50 bytes travel.
const std::string kLong(60, 'L');

TEST(SnsPackers, TextResults) {
  // One layout serves these four codes, so the code is all that differs between the rounds.
  for (uint32_t code : {620103u, 620202u, 620802u, 620905u}) {
    ServerPackage p = PackSnsText(code, TestHead(7, 0), kTo, kSeq, kLong, 0x0102);
    EXPECT_EQ(p.bodySize, 56u);
    EXPECT_FALSE(p.bodyEncrypted);
    std::vector<uint8_t> e = Expected(code, 252, 7, 0, 36, 1, 10001);
    Put32(e, 212, kSeq);
    // 50 of the 60 letters, from 216 up to 266, where the value follows at once.
    std::fill(e.begin() + 216, e.begin() + 266, 'L');
    Put16(e, 266, 0x0102);
    ExpectSame(e, p);
  }
}

TEST(SnsPackers, AccountAndTextResults620102And620909) {
  for (uint32_t code : {620102u, 620909u}) {
    ServerPackage p = PackSnsAccountText(code, TestHead(7, 0), kTo, kSeq, kOther, "asked", 9);
    EXPECT_EQ(p.bodySize, 68u);
    std::vector<uint8_t> e = Expected(code, 252, 7, 0, 36, 1, 10001);
    Put32(e, 212, kSeq);
    Put16(e, 216, 3);
    Put64(e, 220, kOther.number);
    Text(e, 228, "asked");
    // The text field runs from 228 to 278; the 45 bytes behind "asked" are expected to be zero.
    Put16(e, 278, 9);
    ExpectSame(e, p);
  }
}

TEST(SnsPackers, TextAndAccountResults620302And620906) {
  for (uint32_t code : {620302u, 620906u}) {
    ServerPackage p = PackSnsTextAccount(code, TestHead(7, 0), kTo, kSeq, "gone", 1, kOther);
    std::vector<uint8_t> e = Expected(code, 252, 7, 0, 36, 1, 10001);
    Put32(e, 212, kSeq);
    Text(e, 216, "gone");
    Put16(e, 266, 1);
    Put16(e, 268, 3);
    Put32(e, 272, 6);  // low half of the number
    Put32(e, 276, 5);  // high half
    ExpectSame(e, p);
  }
}

// The text field ends at 267, one byte before the class. That byte is not set here, so the
// comparison also holds the packer to leaving it zero.
TEST(SnsPackers, CreateRefused620104) {
  ServerPackage p = PackCreateRefused(TestHead(7, 0), kTo, kSeq, 1, "already related", kOther);
  std::vector<uint8_t> e = Expected(620104, 252, 7, 0, 36, 1, 10001);
  Put32(e, 212, kSeq);
  e[216] = 1;
  Text(e, 217, "already related");
  Put16(e, 268, 3);
  Put32(e, 272, 6);
  Put32(e, 276, 5);
  ExpectSame(e, p);
}

TEST(SnsPackers, NoticesOfOtherAccounts620105And620502) {
  for (uint32_t code : {620105u, 620502u}) {
    ServerPackage p = PackSnsNotice(code, TestHead(7, 0), kTo, kOther, 2, kLong, 0x0A0B);
    EXPECT_EQ(p.bodySize, 68u);
    std::vector<uint8_t> e = Expected(code, 252, 7, 0, 36, 1, 10001);
    // The account stands at 212, where replies have the answered sequence; kSeq is not used in
    // this test because the packer takes none.
    Put16(e, 212, 3);
    Put64(e, 216, kOther.number);
    e[224] = 2;
    // The odd start at 225 makes the text end at 275, with one zero byte before the value at 276.
    std::fill(e.begin() + 225, e.begin() + 275, 'L');
    Put16(e, 276, 0x0A0B);
    ExpectSame(e, p);
  }
}

// The three answers to an agreement look alike but place their fields differently, so each is
// compared with its own freshly built image.
TEST(SnsPackers, Agreements620402To620404) {
  ServerPackage failed = PackAgreeFailed(TestHead(7, 0), kTo, 1, kOther, "no such request", 4);
  EXPECT_EQ(failed.bodySize, 64u);
  std::vector<uint8_t> e = Expected(620402, 252, 7, 0, 36, 1, 10001);
  e[212] = 1;
  Put16(e, 214, 3);
  Put64(e, 216, kOther.number);
  Text(e, 224, "no such request");
  Put16(e, 274, 4);
  ExpectSame(e, failed);

  ServerPackage result = PackAgreeResult(TestHead(7, 0), kTo, kSeq, 0, kOther, "made", 5);
  EXPECT_EQ(result.bodySize, 68u);
  // Expected starts the image anew; fields of the previous layout would otherwise remain and fail
  // the comparison.
  e = Expected(620403, 252, 7, 0, 36, 1, 10001);
  Put32(e, 212, kSeq);
  Put16(e, 218, 3);
  Put64(e, 220, kOther.number);
  Text(e, 228, "made");
  Put16(e, 278, 5);
  ExpectSame(e, result);

  ServerPackage other = PackAgreedByOther(TestHead(7, 0), kTo, 3, "agreed", 6, kOther);
  // Of the three, this one goes out in size class 1, 452 bytes, despite its short body.
  EXPECT_EQ(other.sizeClass, 1);
  EXPECT_EQ(other.bodySize, 64u);
  e = Expected(620404, 452, 7, 0, 36, 1, 10001);
  e[212] = 3;
  Text(e, 213, "agreed");
  Put16(e, 264, 6);
  Put16(e, 266, 3);
  Put64(e, 268, kOther.number);
  ExpectSame(e, other);
}

TEST(SnsPackers, RelationListTakesAtMost24Entries620803) {
  std::vector<RelationEntry> page;
  // One entry more than a package takes, so the cut to 24 is exercised; the 25th must leave no
  // trace.
  for (uint64_t n = 1; n <= 25; ++n) {
    RelationEntry r{{uint16_t(n), 30000 + n}, "nick" + std::to_string(n), {}};
    // The 7 in the upper half must not travel: entry 3 has 0x00070003 and the list is expected to
    // show 3.
    r.relation.value = uint32_t(0x00070000 + n);
    r.relation.kind = uint8_t(n);
    // A different fill for each entry, 0x61 for the first and 0x78 for the 24th, shows a remark
    // that lands in the wrong entry.
    r.relation.remark.fill(uint8_t(0x60 + n));
    r.relation.note.fill(0xEE);  // not in the list
    page.push_back(r);
  }
  ServerPackage p = PackRelationList(TestHead(7, 0), kTo, kSeq, 40, page);
  EXPECT_EQ(p.sizeClass, 3);
  EXPECT_EQ(p.bodySize, 1064u);
  EXPECT_TRUE(p.bodyEncrypted);
  std::vector<uint8_t> e = Expected(620803, 1432, 7, 0, 36, 1, 10001);
  Put32(e, 212, kSeq);
  Put16(e, 216, 24);
  // The total is the 40 passed in, neither the 25 entries given nor the 24 sent.
  Put16(e, 218, 40);
  for (uint64_t n = 1; n <= 24; ++n) {
    size_t at = 220 + 44 * (n - 1);
    Put16(e, at, uint16_t(n));
    Put64(e, at + 4, 30000 + n);
    Text(e, at + 12, ("nick" + std::to_string(n)).c_str());
    Put16(e, at + 24, uint16_t(n));
    e[at + 26] = uint8_t(n);
    std::fill(e.begin() + at + 28, e.begin() + at + 44, uint8_t(0x60 + n));
  }
  // Both sides are 1276: the 24 entries fill the body to its last byte. A change to the entry
  // size, the limit or the body size has to keep this equal.
  ASSERT_EQ(220 + 44 * 24, 212 + 1064);
  ExpectSame(e, p);
}

// Sets the account and the nickname; the signature, photo, birthday and places are
// AccountDocument's defaults. The expected images spell those out, so a changed default fails the
// document tests.
AccountDocument Doc() {
  AccountDocument d;
  d.account = kOther;
  d.nickname = "a-nickname-longer";  // cut to 12
  return d;
}

// Packs the same document in its three forms, which differ in offsets, in size and in how the
// account number is written.
TEST(SnsPackers, Documents620902To620904) {
  ServerPackage p = PackDocument(TestHead(7, 0), kTo, kSeq, Doc());
  EXPECT_EQ(p.bodySize, 988u);
  EXPECT_TRUE(p.bodyEncrypted);
  std::vector<uint8_t> e = Expected(620902, 1432, 7, 0, 36, 1, 10001);
  Put32(e, 212, kSeq);
  Put16(e, 216, 3);
  Put64(e, 220, kOther.number);
  // The first 12 of the 17 characters; the signature starts directly behind them at 328.
  Text(e, 316, "a-nickname-l");
  Text(e, 328, "zvservice test document");
  Put16(e, 378, 1);
  Text(e, 381, "19800101");
  Text(e, 677, "CN");
  Text(e, 679, "Beijing");
  Text(e, 695, "Beijing");
  ExpectSame(e, p);

  p = PackDocumentForm2(TestHead(7, 0), kTo, kSeq, Doc());
  EXPECT_EQ(p.bodySize, 912u);
  EXPECT_TRUE(p.bodyEncrypted);
  e = Expected(620903, 1432, 7, 0, 36, 1, 10001);
  Put32(e, 212, kSeq);
  Put16(e, 224, 3);
  // This form and the summary write the number as two u32 halves, low first, where the first form
  // has one u64 at 220.
  Put32(e, 228, 6);
  Put32(e, 232, 5);
  Text(e, 240, "a-nickname-l");
  Text(e, 252, "zvservice test document");
  Put16(e, 302, 1);
  Text(e, 305, "19800101");
  Text(e, 601, "CN");
  Text(e, 603, "Beijing");
  Text(e, 619, "Beijing");
  ExpectSame(e, p);

  // The summary has no signature, birthday or places, so the photo follows the nickname directly,
  // at 236 + 12 = 248.
  p = PackDocumentSummary(TestHead(7, 0), kTo, kSeq, Doc());
  EXPECT_EQ(p.sizeClass, 1);
  EXPECT_EQ(p.bodySize, 64u);
  EXPECT_TRUE(p.bodyEncrypted);
  e = Expected(620904, 452, 7, 0, 36, 1, 10001);
  Put32(e, 212, kSeq);
  Put16(e, 224, 3);
  Put32(e, 228, 6);
  Put32(e, 232, 5);
  Text(e, 236, "a-nickname-l");
  Put16(e, 248, 1);
  ExpectSame(e, p);
}

TEST(SnsPackers, Rank620908) {
  Rank rank{};
  // Kinds start at 1 and no value is zero, so an entry the packer skips cannot pass for an empty
  // one.
  for (size_t i = 0; i < rank.size(); ++i) rank[i] = {uint16_t(i + 1), uint32_t(0xAB000000 + i)};
  ServerPackage p = PackRank(TestHead(7, 0), kTo, kSeq, kOther, rank);
  EXPECT_EQ(p.sizeClass, 1);
  EXPECT_EQ(p.bodySize, 280u);
  EXPECT_FALSE(p.bodyEncrypted);
  std::vector<uint8_t> e = Expected(620908, 452, 7, 0, 36, 1, 10001);
  Put32(e, 212, kSeq);
  Put16(e, 216, 3);
  Put64(e, 220, kOther.number);
  // The kind is a u16 at the start of the entry and the value a u32 4 bytes later. The last entry
  // starts at 228 + 8 * 32 = 484 and ends with the body at 492.
  for (size_t i = 0; i < 33; ++i) {
    Put16(e, 228 + 8 * i, uint16_t(i + 1));
    Put32(e, 232 + 8 * i, uint32_t(0xAB000000 + i));
  }
  ExpectSame(e, p);
}

TEST(SnsPackers, Addresses621002And621003) {
  ServerPackage none = PackAddressRefused(TestHead(7, 0), kTo, kSeq);
  EXPECT_EQ(none.bodySize, 4u);
  std::vector<uint8_t> e = Expected(621002, 252, 7, 0, 36, 1, 10001);
  // The sequence is the whole body; everything behind 216 is expected to be zero.
  Put32(e, 212, kSeq);
  ExpectSame(e, none);

  // Each field gets a value of its own, so two swapped fields, such as the public and the local
  // address, cannot cancel out.
  ContactAddress c;
  c.account = kOther;
  c.peerWord1 = 0x11111111;
  c.peerWord2 = 0x22222222;
  c.session = 0x33333333;
  c.publicIp = 0x7F000009;
  c.publicPort = 40009;
  c.localIp = 0x0A000009;
  c.localPort = 7009;
  c.relays = {RelaySlot{0xC0A80001, 1001, 0xAA01}, RelaySlot{0xC0A80002, 1002, 0xAA02},
              RelaySlot{0xC0A80003, 1003, 0xAA03}};
  ServerPackage p = PackAddressReply(TestHead(7, 0), kTo, kSeq, c);
  EXPECT_EQ(p.bodySize, 88u);
  e = Expected(621003, 252, 7, 0, 36, 1, 10001);
  Put32(e, 212, kSeq);
  // The slots' values rise by one from slot to slot, so the loop can derive them: slot 2 has the
  // address 0xC0A80003, port 1003 and value 0xAA03 at 240, 244 and 248.
  for (size_t i = 0; i < 3; ++i) {
    Put32(e, 216 + 12 * i, uint32_t(0xC0A80001 + i));
    Put16(e, 220 + 12 * i, uint16_t(1001 + i));
    Put32(e, 224 + 12 * i, uint32_t(0xAA01 + i));
  }
  Put16(e, 252, 3);
  Put64(e, 256, kOther.number);
  Put32(e, 264, 0x11111111);
  Put32(e, 268, 0x22222222);
  Put32(e, 272, 0x33333333);
  Put32(e, 280, 0x7F000009);
  Put16(e, 284, 40009);
  Put32(e, 288, 0x0A000009);
  Put16(e, 292, 7009);
  ExpectSame(e, p);
}

TEST(SnsPackers, SearchResultsTakeAtMost19Entries621102And621103) {
  std::vector<AccountDocument> found;
  // 20 documents for a page of 19; region, province and city stay at their defaults.
  for (uint64_t n = 1; n <= 20; ++n) {
    AccountDocument d;
    d.account = {1, 50000 + n};
    d.nickname = "n" + std::to_string(n);
    d.photoId = uint16_t(n);
    found.push_back(d);
  }
  ServerPackage p = PackSearchResults(TestHead(7, 0), kTo, kSeq, found);
  EXPECT_EQ(p.sizeClass, 3);
  EXPECT_EQ(p.bodySize, 1228u);
  EXPECT_FALSE(p.bodyEncrypted);
  std::vector<uint8_t> e = Expected(621102, 1432, 7, 0, 36, 1, 10001);
  Put32(e, 212, kSeq);
  Put16(e, 216, 19);
  for (uint64_t n = 1; n <= 19; ++n) {
    size_t at = 224 + 64 * (n - 1);
    // The class 1 given to each account has no counterpart here: an entry starts with the number.
    Put64(e, at, 50000 + n);
    Text(e, at + 8, ("n" + std::to_string(n)).c_str());
    Text(e, at + 20, "CN");
    Text(e, at + 22, "Beijing");
    Text(e, at + 38, "Beijing");
    Put16(e, at + 54, uint16_t(n));
  }
  // Both sides are 1440, so the 19 entries end exactly with the body.
  ASSERT_EQ(224 + 64 * 19, 212 + 1228);
  ExpectSame(e, p);

  ServerPackage end = PackSearchEnd(TestHead(7, 0), kTo, kSeq, 20);
  EXPECT_EQ(end.bodySize, 8u);
  e = Expected(621103, 252, 7, 0, 36, 1, 10001);
  Put32(e, 212, kSeq);
  // The end reports all 20 accounts, including the one cut from the page above.
  Put16(e, 216, 20);
  ExpectSame(e, end);
}

// Every reply fits its class once sealed, the encrypted bodies within the
// clients' ciphertext limits.
TEST(SnsPackers, SealedRepliesFitTheirClassAndLimits) {
  // The limit is the largest length accepted for the sealed body. In these cases an encrypted body
  // may grow by 64 bytes, 1064 to 1128 or 64 to 128, while a plain one gets exactly its own size.
  // The two empty pages lose no coverage, as the body size does not depend on the number of
  // entries.
  struct Case {
    ServerPackage p;
    size_t limit;
  } cases[] = {
      {PackRelationList(TestHead(7, 0), kTo, kSeq, 1, {}), 1128},
      {PackDocument(TestHead(7, 0), kTo, kSeq, Doc()), 1052},
      {PackDocumentForm2(TestHead(7, 0), kTo, kSeq, Doc()), 976},
      {PackDocumentSummary(TestHead(7, 0), kTo, kSeq, Doc()), 128},
      {PackSearchResults(TestHead(7, 0), kTo, kSeq, {}), 1228},
      {PackRank(TestHead(7, 0), kTo, kSeq, kOther, Rank{}), 280},
      {PackAddressReply(TestHead(7, 0), kTo, kSeq, ContactAddress{}), 88},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> wire;
    // A failed seal ends the test here, because the checks below need the sealed bytes.
    ASSERT_TRUE(SealServerPackage(k.p, 0x5EED, wire)) << k.p.code;
    EXPECT_EQ(wire.size(), kWireSize[k.p.sizeClass]);
    // Opens with the same passphrase used for sealing, and with the body size and encryption flag
    // the packer chose.
    ServerReply r = OpenReply(wire, 36, k.p.bodySize, k.p.bodyEncrypted, 0x5EED);
    ASSERT_TRUE(r.ok) << k.p.code;
    // The u16 at 88 of the opened head is the length held against the limit.
    EXPECT_LE(Get16(r.plain, 88), k.limit) << k.p.code;
    // Compares the body alone, from 212 on, with the image before sealing.
    EXPECT_TRUE(std::equal(r.plain.begin() + 212, r.plain.begin() + 212 + k.p.bodySize,
                           k.p.plain.bytes().begin() + 212))
        << k.p.code;
  }
}

}  // namespace
}  // namespace zv::svc
