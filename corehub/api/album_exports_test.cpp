// The shortcut albums and the box links of the account environment.
#include "corehub/api/album_exports.h"

#include <cstring>
#include <string>

#include "corehub/api/api_fixture.h"
#include "corehub/signin/actenv.h"

namespace {

// Tests run on the fixture's fresh lists and reach into the environment where a key itself has to
// be seen.
class AlbumTest : public apitest::ApiTest {
 protected:
  void TearDown() override {
    // Emptied while the core's records still exist; the fixture destroys those as members, after
    // TearDown.
    IScResEnv_ClearAllAlbums(0);
    IScResEnv_ClearMVBoxLinks();
    ApiTest::TearDown();
  }
  // The seed varies the service class, photo and date, so that two links can be told apart in a
  // byte comparison.
  static MVBoxLinkRecord Link(uint64_t zvid, const char* atName, uint8_t seed = 1) {
    MVBoxLinkRecord r;
    std::memset(&r, 0, sizeof(r));
    r.ui16ServiceClass = seed;
    std::memcpy(&r.ui64ZVID, &zvid, 8);
    r.bFrom = 1;
    r.bVIP = 1;
    std::strcpy(r.strAtName, atName);
    // Fills the text to its longest, 64 letters; the zeroed record supplies the terminator.
    std::memset(r.strNickname, 'n', 64);
    std::memset(r.strCustomFaceMD5, 'f', 32);
    r.ui16PhotoID = 300 + seed;
    // The date gets arbitrary bytes, since the test asks only that they come back unchanged.
    uint64_t t = 0x1122334455667788ull + seed;
    std::memcpy(&r.tmCreateDtTm, &t, 8);
    return r;
  }
};

TEST_F(AlbumTest, AlbumKindsNumbersAndTitles) {
  struct Case {
    int32_t kind, reported;
  } kinds[] = {{0, 0}, {17, 17}, {18, 17}, {-3, 17}, {5, 5}};
  int32_t id = 1;
  for (const Case& c : kinds) {
    ASSERT_TRUE(IScResEnv_AddAlbum(c.kind, id, "a"));
    int32_t kind = -100;
    char title[65];
    // Numbers start at 1 and albums are appended, so number id sits at index id - 1.
    EXPECT_EQ(IScResEnv_GetAlbumByAlbumID(id, title, &kind), id - 1);
    EXPECT_EQ(kind, c.reported) << c.kind;
    ++id;
  }
  // The number is cut to 16 bits, so -1 is kept as 65535 and the next call meets a key already
  // taken. The 80-letter title is read back as 64 letters.
  EXPECT_TRUE(IScResEnv_AddAlbum(0, -1, std::string(80, 't').c_str()));
  EXPECT_FALSE(IScResEnv_AddAlbum(0, 65535, "taken"));
  EXPECT_EQ(g_pZvActEnvConfig->pScResAlbumList->Strings(5), "65535");
  int16_t no;
  char title[65];
  int32_t kind;
  ASSERT_TRUE(IScResEnv_GetAlbumByIndex(5, &no, title, &kind));
  EXPECT_EQ(no, -1);
  EXPECT_EQ(std::string(title), std::string(64, 't'));
  // Five kinds and the album just added make six, so 5 is the last index.
  EXPECT_FALSE(IScResEnv_GetAlbumByIndex(6, &no, title, &kind));
  EXPECT_FALSE(IScResEnv_GetAlbumByIndex(-1, &no, title, &kind));
  // The fill shows that a failed lookup zeroes the whole 65 bytes and not just the first.
  std::memset(title, 'x', sizeof(title));
  EXPECT_EQ(IScResEnv_GetAlbumByAlbumID(99, title, &kind), -1);
  for (char c : title) ASSERT_EQ(c, 0);

  // With six albums the positions 0 to 6 are open, so 8 is refused. Album 40 then goes in front
  // and makes seven.
  EXPECT_FALSE(IScResEnv_InsertAlbum(0, 8, 40, "past the end"));
  EXPECT_TRUE(IScResEnv_InsertAlbum(3, 0, 40, "first"));
  EXPECT_EQ(IScResEnv_SetAlbumByAlbumID(40, "renamed", 21), 0);
  IScResEnv_GetAlbumByAlbumID(40, title, &kind);
  EXPECT_STREQ(title, "renamed");
  EXPECT_EQ(kind, 17);
  EXPECT_EQ(IScResEnv_SetAlbumByAlbumID(41, "x", 1), -1);
  // The low byte of 0x200 is zero, so this counts as not expanded.
  IScResEnv_SetAlbumExpandByAlbumID(0, 40, 0x200);
  EXPECT_FALSE(IScResEnv_GetAlbumExpandByAlbumID(0, 40));
  IScResEnv_SetAlbumExpandByAlbumID(0, 40, 1);
  EXPECT_TRUE(IScResEnv_GetAlbumExpandByAlbumID(0, 40));
  EXPECT_FALSE(IScResEnv_DeleteAlbum(0, 7));
  EXPECT_TRUE(IScResEnv_DeleteAlbum(0, 0));
  EXPECT_EQ(IScResEnv_GetAlbumCount(0), 6);
}

TEST_F(AlbumTest, BoxLinkKeys) {
  // The link named "12345" has number 0 and is built to collide with the key of the link numbered
  // 12345.
  MVBoxLinkRecord abc = Link(0, "abc"), num = Link(12345, "someone"), named = Link(0, "12345");
  ASSERT_TRUE(IScResEnv_AddMVBoxLink(&abc));
  ASSERT_TRUE(IScResEnv_AddMVBoxLink(&num));
  EXPECT_EQ(g_pZvActEnvConfig->pScResMVBoxLinkList->Strings(0), "@abc");
  EXPECT_EQ(g_pZvActEnvConfig->pScResMVBoxLinkList->Strings(1), "@12345");
  MVBoxLinkRecord upper = Link(0, "ABC"), again = Link(12345, "other");
  EXPECT_FALSE(IScResEnv_AddMVBoxLink(&upper)) << "case is not compared";
  EXPECT_FALSE(IScResEnv_AddMVBoxLink(&again));
  EXPECT_FALSE(IScResEnv_AddMVBoxLink(&named)) << "a number-0 link named 12345 shares the key";
  EXPECT_FALSE(IScResEnv_AddMVBoxLink(nullptr));
  EXPECT_FALSE(IScResEnv_InsertMVBoxLink(3, &named));
  EXPECT_EQ(IScResEnv_GetMVBoxLinkCount(), 2);

  // Found by the number, or by the @-name when the number is 0.
  MVBoxLinkRecord out;
  // With a number given, the name is ignored, as in the third case. A high half of 1 makes 12345
  // into 0x100003039, which no link has.
  struct Case {
    uint32_t low, high;
    const char* atName;
    int32_t index;
  } cases[] = {{0, 0, "abc", 0}, {0, 0, "Abc", 0}, {12345, 0, "abc", 1}, {0, 0, "12345", 1},
               {12345, 1, "", -1}, {0, 0, "nobody", -1}};
  for (const Case& c : cases) EXPECT_EQ(IScResEnv_GetMVBoxLinkByID(0, c.low, c.high, c.atName, &out), c.index);
  EXPECT_EQ(IScResEnv_GetMVBoxLinkByID(0, 0, 0, "abc", nullptr), -1);

  // A number above 32 bits, passed to the lookup below as low half 2 and high half 1.
  const uint64_t big = 0x100000002ull;
  MVBoxLinkRecord high = Link(big, "h");
  ASSERT_TRUE(IScResEnv_InsertMVBoxLink(0, &high));
  EXPECT_EQ(g_pZvActEnvConfig->pScResMVBoxLinkList->Strings(0), "@" + std::to_string(big));
  EXPECT_EQ(IScResEnv_GetMVBoxLinkByID(0, 2, 1, "", &out), 0);

  MVBoxLinkRecord changed = Link(777, "zzz", 9);
  // The insert in front moved "abc" from index 0 to 1. The new contents carry 777 and "zzz", yet
  // the lookup by "abc" must go on working.
  EXPECT_EQ(IScResEnv_SetMVBoxLinkByID(0, 0, 0, "abc", &changed), 1);
  EXPECT_EQ(IScResEnv_SetMVBoxLinkByID(0, 0, 0, "abc", nullptr), -1);
  EXPECT_EQ(IScResEnv_GetMVBoxLinkByID(0, 0, 0, "abc", &out), 1) << "the key stays";
  EXPECT_EQ(std::memcmp(&out, &changed, sizeof(out)), 0);
  // Three links are in the list, so 3 is the first index past the end.
  EXPECT_FALSE(IScResEnv_GetMVBoxLinkByIndex(3, &out));
  EXPECT_FALSE(IScResEnv_GetMVBoxLinkByIndex(0, nullptr));
  EXPECT_FALSE(IScResEnv_DeleteMVBoxLink(-1));
  EXPECT_TRUE(IScResEnv_DeleteMVBoxLink(0));
  EXPECT_EQ(IScResEnv_GetMVBoxLinkCount(), 2);
}

TEST_F(AlbumTest, BoxLinkRecordRoundTripsWithItsTextsCut) {
  MVBoxLinkRecord in = Link(5, "a");
  std::memset(in.strAtName, 'a', 64);
  ASSERT_TRUE(IScResEnv_AddMVBoxLink(&in));
  MVBoxLinkRecord out;
  // With the buffer filled first, the comparison proves that the copy out also writes the bytes
  // that are zero in the record.
  std::memset(&out, 0x55, sizeof(out));
  ASSERT_TRUE(IScResEnv_GetMVBoxLinkByIndex(0, &out));
  EXPECT_EQ(std::memcmp(&out, &in, sizeof(out)), 0);
  const TZvScResMVBoxLink* b = g_pZvActEnvConfig->pScResMVBoxLinkList->Objects(0);
  EXPECT_EQ(b->ui16PhotoID, 301);
  EXPECT_EQ(b->strNickname, std::string(64, 'n'));
}

}  // namespace
