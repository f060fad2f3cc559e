/*
 * Checks the named chunks and the plain values through the same functions that callers use. The
 * fixture builds a fresh table for each of its tests, with five chunks, four of them pointing at
 * its own guarded members, so a test can set a chunk by name and look at the variable directly.
 * The two suites without the fixture cover the table's lifetime and the plain values, which are
 * global and keep what an earlier call left.
 */
#include "corehub/runtime/sharechunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/testing.h"

namespace {

// Each variable sits between guards, so that a write past it shows.
template <typename T>
struct Guarded {
  uint64_t before = 0x1111111111111111ull;
  T value{};
  uint64_t after = 0x2222222222222222ull;
  bool Intact() const { return before == 0x1111111111111111ull && after == 0x2222222222222222ull; }
};

class ShareChunkTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VekorInitialShareChunk());
    ASSERT_TRUE(VekorAddShareChunk("g_bSystemExitTag", 2, 4, &exitTag.value));
    // A null address is accepted here because type 0 has no bytes to copy.
    ASSERT_TRUE(VekorAddShareChunk("g_pSystemXML", 0, 4, nullptr));
    ASSERT_TRUE(VekorAddShareChunk("g_ui16DoingLoginServiceClass", 4, 2, &serviceClass.value));
    ASSERT_TRUE(VekorAddShareChunk("g_ui64DoingLoginZVID", 6, 8, &zvid.value));
    ASSERT_TRUE(VekorAddShareChunk("g_bLoginLinkServer", 2, 4, &linkServer.value));
  }
  // Runs before the members are destroyed, so the table does not outlive the variables it points
  // to.
  void TearDown() override { VekorFreeAllShareChunk(); }

  zvtest::TempInstall install;  // for the log
  Guarded<int32_t> exitTag, linkServer;
  Guarded<uint16_t> serviceClass;
  Guarded<uint64_t> zvid;
};

TEST_F(ShareChunkTest, GetBySameNameInAnyCaseAndFirstOfTwo) {
  exitTag.value = 7;
  int32_t type = -1, size = -1, value = 0;
  // Any non-null marker would do; it shows below that the call left the pointer untouched.
  void* address = &type;
  ASSERT_TRUE(VekorGetShareChunk("G_BSYSTEMEXITTAG", &type, &size, &value, &address));
  EXPECT_EQ(type, 2);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(address, &type);  // value types leave the address alone

  Guarded<int32_t> second;
  // The same name in another case is added as a second entry, yet the set below reaches the first,
  // so second keeps its initial 0.
  ASSERT_TRUE(VekorAddShareChunk("g_bsystemexittag", 2, 4, &second.value));
  int32_t nine = 9;
  ASSERT_TRUE(VekorSetShareChunk("g_bSystemExitTag", 2, 4, &nine));
  EXPECT_EQ(exitTag.value, 9);
  EXPECT_EQ(second.value, 0);

  EXPECT_FALSE(VekorGetShareChunk("g_bNoSuchChunk", &type, &size, &value, &address));
  EXPECT_FALSE(VekorSetShareChunk("g_bNoSuchChunk", 2, 4, &nine));
}

TEST_F(ShareChunkTest, NarrowerSetChangesTheTypeAndMovesThatWidth) {
  exitTag.value = 0x44332211;
  uint16_t v16 = 0xBBAA;
  ASSERT_TRUE(VekorSetShareChunk("g_bSystemExitTag", 4, 2, &v16));
  // The two bytes go to the start of the variable. In little-endian order 11 22 33 44 becomes AA
  // BB 33 44, which reads as 0x4433BBAA.
  EXPECT_EQ(static_cast<uint32_t>(exitTag.value), 0x4433BBAAu);
  uint8_t out[4];
  // The filler marks the bytes that the get does not write.
  std::memset(out, 0xEE, sizeof(out));
  int32_t type = 0, size = 0;
  ASSERT_TRUE(VekorGetShareChunk("g_bSystemExitTag", &type, &size, out, nullptr));
  EXPECT_EQ(type, 4);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(out[0], 0xAA);
  EXPECT_EQ(out[1], 0xBB);
  EXPECT_EQ(out[2], 0xEE);  // 16 bits only

  // Types of 7 and up move nothing, either way.
  ASSERT_TRUE(VekorSetShareChunk("g_bSystemExitTag", 9, 123, &v16));
  EXPECT_EQ(static_cast<uint32_t>(exitTag.value), 0x4433BBAAu);
  std::memset(out, 0xEE, sizeof(out));
  ASSERT_TRUE(VekorGetShareChunk("g_bSystemExitTag", &type, &size, out, nullptr));
  EXPECT_EQ(type, 9);
  // A size of 123 on a 4-byte variable passes because type 9 copies nothing; the size is stored as
  // given.
  EXPECT_EQ(size, 123);
  EXPECT_EQ(out[0], 0xEE);
}

TEST_F(ShareChunkTest, AddressChunkTakesANewObject) {
  int object = 0;
  // Starts out non-null, so the nullptr expected below must have been written by the call.
  void* address = &address;
  ASSERT_TRUE(VekorGetShareChunk("g_pSystemXML", nullptr, nullptr, nullptr, &address));
  EXPECT_EQ(address, nullptr);
  // The pointer itself is stored; nothing is read from object.
  ASSERT_TRUE(VekorSetShareChunk("g_pSystemXML", 0, 4, &object));
  ASSERT_TRUE(VekorGetShareChunk("g_pSystemXML", nullptr, nullptr, nullptr, &address));
  EXPECT_EQ(address, &object);
}

TEST_F(ShareChunkTest, SetsWiderThanTheVariableAreRefused) {
  serviceClass.value = 100;
  zvid.value = 5;
  exitTag.value = 1;
  // All bits set, so even a partial write would change the 100 or the 1 checked after the loop.
  uint64_t wide = 0xFFFFFFFFFFFFFFFFull;
  int object = 0;
  struct Refused {
    const char* name;
    int32_t type;
    void* value;
  } cases[] = {
      {"g_ui16DoingLoginServiceClass", 6, &wide},  // 64 bits into 16
      {"g_ui16DoingLoginServiceClass", 2, &wide},  // 32 bits into 16
      {"g_bSystemExitTag", 6, &wide},              // 64 bits into 32
      {"g_pSystemXML", 2, &wide},                  // a value written through an object address
      {"g_bLoginLinkServer", 0, &object},          // an address in place of the core's variable
      {"g_bSystemExitTag", 2, nullptr},            // no value to copy
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type));
    // Each case claims a size of 8, which does not help it: the limit is the registered size, 2
    // for g_ui16DoingLoginServiceClass.
    EXPECT_FALSE(VekorSetShareChunk(c.name, c.type, 8, c.value));
  }
  EXPECT_EQ(serviceClass.value, 100);
  EXPECT_EQ(exitTag.value, 1);
  EXPECT_TRUE(serviceClass.Intact() && exitTag.Intact() && linkServer.Intact());
  int32_t type = 0;
  ASSERT_TRUE(VekorGetShareChunk("g_ui16DoingLoginServiceClass", &type, nullptr, nullptr, nullptr));
  EXPECT_EQ(type, 4);  // a refused set changes nothing
  void* address = &address;
  ASSERT_TRUE(VekorGetShareChunk("g_bLoginLinkServer", &type, nullptr, nullptr, &address));
  EXPECT_EQ(type, 2);

  // Widths that fit still go through; a registration too small for its type
  // is refused.
  uint64_t login = 1234567890123ull;
  EXPECT_TRUE(VekorSetShareChunk("g_ui64DoingLoginZVID", 6, 8, &login));
  EXPECT_EQ(zvid.value, login);
  EXPECT_TRUE(zvid.Intact());
  Guarded<uint16_t> small;
  // Type 6 needs 8 bytes and the registration offers 2; the next one has the size but no address.
  EXPECT_FALSE(VekorAddShareChunk("g_small", 6, 2, &small.value));
  EXPECT_FALSE(VekorAddShareChunk("g_nothing", 2, 4, nullptr));
}

TEST(ShareChunkRegistry, AbsentBeforeCreationAndAfterFree) {
  int32_t v = 0;
  // Makes sure no table is left from before; freeing an absent one does nothing.
  VekorFreeAllShareChunk();
  EXPECT_FALSE(VekorAddShareChunk("g_x", 2, 4, &v));
  EXPECT_FALSE(VekorGetShareChunk("g_x", nullptr, nullptr, &v, nullptr));
  ASSERT_TRUE(VekorInitialShareChunk());
  ASSERT_TRUE(VekorAddShareChunk("g_x", 2, 4, &v));
  // Also needed because the entry points at the local v.
  VekorFreeAllShareChunk();
  EXPECT_FALSE(VekorSetShareChunk("g_x", 2, 4, &v));
}

TEST(ShareValues, TextsAreCutAndFlagsNormalised) {
  VekorSetShareString("0123456789012345678901234567890123456789", 40);
  // 40 digits are cut to 31, which leaves the last of the 32 bytes for the terminator.
  EXPECT_STREQ(VekorShareValues().chShareText, "0123456789012345678901234567890");
  // A shorter text after a long one shows that the old characters are cleared.
  VekorSetShareString("abcdef", 3);
  EXPECT_STREQ(VekorShareValues().chShareText, "abc");
  // The length of 20 is an upper limit; copying stops at the end of "ab".
  VekorSetShareString("ab", 20);
  EXPECT_STREQ(VekorShareValues().chShareText, "ab");

  EXPECT_EQ(VekorSetRegisterInfo("a-name-of-twenty-chars", 5, 321), 1);
  // Cut to 12 characters, while the flag 5 comes back as 1.
  EXPECT_STREQ(VekorShareValues().chRegisterName, "a-name-of-tw");
  EXPECT_EQ(VekorShareValues().bRegisterFlag, 1);
  EXPECT_EQ(VekorShareValues().ui16RegisterFaceNo, 321);
  // The result is the first flag, here 0; the second, 7, is stored as 1.
  EXPECT_EQ(VekorSetLoginInfo(0, 7), 0);
  EXPECT_EQ(VekorShareValues().bLoginFlag2, 1);

  // Cleared first, so the 1 expected after unlocking can only come from the unlock.
  EXPECT_EQ(VekorSetStart4MyList(0), 0);
  VekorSetLockMyList(1);
  EXPECT_EQ(VekorGetLockMyList(), 1);
  EXPECT_EQ(VekorGetStart4MyList(), 0);
  VekorSetLockMyList(0);  // unlocking also sets the start flag
  EXPECT_EQ(VekorGetLockMyList(), 0);
  EXPECT_EQ(VekorGetStart4MyList(), 1);
  EXPECT_EQ(VekorSetStart4MyList(42), 1);
}

}  // namespace
