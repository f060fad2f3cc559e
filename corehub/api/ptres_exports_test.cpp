// The portal resources and groups of the account environment.
#include "corehub/api/ptres_exports.h"

#include <cstring>
#include <string>
#include <vector>

#include "corehub/api/dbtables_fixture.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/digests.h"
#include "corehub/signin/actenv.h"
#include "platform/files.h"

namespace {

using dbtest::DbTablesTest;

struct Digest {
  uint8_t b[16];
};
// Spreads a seed over 16 consecutive bytes: seed 1 gives 0x10 to 0x1F. The cast keeps the low
// byte, so seeds 16 apart give the same digest.
Digest D(uint8_t seed) {
  Digest d;
  for (int i = 0; i < 16; ++i) d.b[i] = static_cast<uint8_t>(seed * 16 + i);
  return d;
}

class PtResTest : public DbTablesTest {
 protected:
  // Empties the lists through the exports before the base fixture's own teardown; the loop covers
  // the five group lists, types 0 to 4.
  void TearDown() override {
    IPtResEnv_ClearAllPortalRes();
    IPtResEnv_ClearAllLinkPortalRes();
    for (uint32_t t = 0; t < 5; ++t) IPtResEnv_ClearAllGroups(t);
    IActEnv_ClearRichMediaRes();
    DbTablesTest::TearDown();
  }
  // The fixed photo, provider and group number 7 are what the chunk test reads back.
  static bool Add(uint8_t seed, int32_t type, const std::string& title = "t") {
    Digest d = D(seed);
    return IPtResEnv_AddPortalRes(type, d.b, "p.jpg", "prov", title.c_str(), "http://x/", 7);
  }
  // Lists the types in index order, so a test can check both what is left and its order.
  static std::vector<int32_t> Types() {
    std::vector<int32_t> out;
    for (int i = 0; i < IPtResEnv_GetAllPortalResCount(); ++i) out.push_back(IPtResEnv_GetPortalType(i));
    return out;
  }
  static int32_t Own(uint8_t seed) {
    Digest d = D(seed);
    return IPtResEnv_GetPortalResIndexByUrlMD5(d.b);
  }
};

TEST_F(PtResTest, AddRefusesAKeyAlreadyHeld) {
  ASSERT_TRUE(Add(1, 0));
  EXPECT_FALSE(Add(1, 2)) << "own twice";
  Digest one = D(1), two = D(2), three = D(3);
  EXPECT_FALSE(IPtResEnv_AddLinkPortalRes(0, one.b, "", "", "acc", "", "", 0)) << "already own";
  EXPECT_TRUE(IPtResEnv_AddLinkPortalRes(0, two.b, "", "", "acc", "", "", 0));
  EXPECT_FALSE(IPtResEnv_AddLinkPortalRes(0, two.b, "", "", "acc", "", "", 0)) << "already a contacts'";
  // Digest two is now in both lists, which is why the counts below are 2 and 1 although three
  // different adds were refused.
  EXPECT_TRUE(IPtResEnv_AddPortalRes(0, two.b, "", "", "", "", 0)) << "the own list only asks itself";
  EXPECT_EQ(IPtResEnv_GetAllPortalResCount(), 2);
  EXPECT_EQ(IPtResEnv_GetAllLinkPortalResCount(), 1);
  EXPECT_EQ(IPtResEnv_GetLinkPortalResIndexByUrlMD5(three.b), -1);
}

TEST_F(PtResTest, KeysAreTheDigestsLowercaseHexAndCompareWithoutCase) {
  // Seed 0xAB times 16 is 0xAB0, cut to 0xB0, so the key runs from b0 to bf and has letters for
  // the case test below to change.
  ASSERT_TRUE(Add(0xAB, 1));
  const std::string data = "http://portal.example/feed";
  uint8_t md5[16];
  VekorEncdecMD5(data.data(), static_cast<int32_t>(data.size()), md5);
  ASSERT_TRUE(IPtResEnv_AddPortalRes(4, md5, "", "", "", data.c_str(), 0));
  std::string file = m_install.install() + "url";
  ASSERT_TRUE(plat::WriteFile(file, data));
  // Takes the digest from md5sum as an independent check; its output starts with the 32 digits,
  // ahead of the file name.
  std::string sum = zvtest::RunCommand("md5sum '" + file + "'").substr(0, 32);
  EXPECT_EQ(g_pZvActEnvConfig->pPortalResList->Strings(1), sum);
  std::string upper = g_pZvActEnvConfig->pPortalResList->Strings(0);
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(g_pZvActEnvConfig->pPortalResList->IndexOf(upper), 0);
}

TEST_F(PtResTest, ChunkCopiesCutTextsAndCarryWordsAndDetail) {
  ASSERT_TRUE(Add(1, 0, std::string(100, 'T')));
  PortalDocRecord in;
  // A non-zero fill shows whether IPtResEnv_GetChunk really writes the bytes checked below.
  std::memset(&in, 0x5A, sizeof(in));
  IPtResEnv_GetChunk(0, &in);
  // The title field is 65 bytes, so 100 characters are cut to 64 and a terminating zero.
  EXPECT_EQ(std::string(in.Title), std::string(64, 'T'));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&in)[289], 0);
  // Add passes none of these next three values, so they are what a new TZvPortalResDoc starts
  // with.
  EXPECT_EQ(in.SysPtID, -1);
  EXPECT_EQ(in.IntervalMinutes, 30);
  EXPECT_EQ(in.anReserved1180[3], 50);
  EXPECT_EQ(in.GroupNo, 7);
  EXPECT_EQ(std::string(in.Photo), "p.jpg");
  EXPECT_EQ(std::string(in.Provider), "prov");
  for (uint8_t b : in.abDetail) ASSERT_EQ(b, 0);

  // Every byte of a full record back and out again.
  PortalDocRecord full;
  std::memset(&full, 0, sizeof(full));
  // The pattern runs from 1 to 200 and is never 0, so no text ends before the last byte of its
  // field.
  for (size_t i = 0; i < sizeof(full); ++i) reinterpret_cast<uint8_t*>(&full)[i] = static_cast<uint8_t>(1 + i % 200);
  struct Width {
    char* text;
    size_t size;
  } texts[] = {{full.Provider, 65}, {full.Remark, 65}, {full.szReservedText, 65}, {full.Title, 65},
               {full.Url, 512},     {full.CustomFaceMD5, 33}, {full.Photo, 65},   {full.HeadPhotoUrl, 256}};
  // Copying out ends a text with a zero inside its field, so the pattern needs one there too for
  // the byte comparison to hold.
  for (const Width& w : texts) w.text[w.size - 1] = 0;
  IPtResEnv_SetChunk(0, &full);
  PortalDocRecord out;
  IPtResEnv_GetChunk(0, &out);
  EXPECT_EQ(std::memcmp(&out, &full, sizeof(full)), 0);
  // The copy replaced the stored PtID, yet the entry is still found under its first digest,
  // because CopyIn leaves list keys alone.
  EXPECT_EQ(IPtResEnv_GetPortalResIndexByUrlMD5(D(1).b), 0) << "the key stays";
}

TEST_F(PtResTest, RekeyingKeepsThePtIDAndTheFirstMatchWins) {
  for (uint8_t s : {1, 2, 3}) ASSERT_TRUE(Add(s, 0));
  Digest one = D(1), two = D(2), three = D(3), nine = D(9);
  // Keys are now one, nine, three; the entry at index 1 still stores digest two as its PtID.
  ASSERT_TRUE(IPtResEnv_UpdatePortalResNewUrlMD5ByUrlMD5(nine.b, two.b));
  EXPECT_EQ(Own(9), 1);
  EXPECT_EQ(Own(2), -1);
  PortalDocRecord r;
  IPtResEnv_GetChunk(1, &r);
  EXPECT_EQ(std::memcmp(r.PtID, two.b, 16), 0);
  // Keys become one, nine, one, so a lookup of one gives index 0, the first match.
  ASSERT_TRUE(IPtResEnv_UpdatePortalResNewUrlMD5ByUrlMD5(one.b, three.b)) << "no test for a key in use";
  EXPECT_EQ(Own(1), 0);
  EXPECT_FALSE(IPtResEnv_UpdatePortalResNewUrlMD5ByUrlMD5(one.b, two.b)) << "the old key is gone";
}

TEST_F(PtResTest, ClearByTypeKeepsTheOthersInOrder) {
  const int32_t types[] = {0, 2, 0, 4};
  // Seeds 1 and 3 get type 0. Clearing that type moves seeds 2 and 4 up to indexes 0 and 1.
  for (uint8_t i = 0; i < 4; ++i) ASSERT_TRUE(Add(i + 1, types[i]));
  EXPECT_EQ(IPtResEnv_GetPortalResCount(0), 2);
  IPtResEnv_ClearPortalRes(0);
  EXPECT_EQ(Types(), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(Own(2), 0);
  EXPECT_EQ(Own(4), 1);
}

TEST_F(PtResTest, IndexesOutsideTheListsTouchNothing) {
  ASSERT_TRUE(Add(1, 3));
  Digest two = D(2);
  ASSERT_TRUE(IPtResEnv_AddLinkPortalRes(3, two.b, "", "", "a", "", "", 0));
  PortalDocRecord r;
  std::memset(&r, 0x33, sizeof(r));
  const PortalDocRecord before = r;
  // Each list holds one entry, so these are just before the start, just past the end and far
  // beyond it.
  for (int32_t i : {-1, 1, 1 << 30}) {
    EXPECT_EQ(IPtResEnv_GetPortalType(i), -1);
    EXPECT_EQ(IPtResEnv_GetLinkPortalType(i), -1);
    IPtResEnv_GetChunk(i, &r);
    IPtResEnv_GetLinkChunk(i, &r);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof(r)), 0);
    // The record still holds the 0x33 fill, so a write that got through would change the type 3
    // checked at the end.
    IPtResEnv_SetChunk(i, &r);
    IPtResEnv_SetLinkChunk(i, &r);
    IPtResEnv_DeletePortalRes(i);
    IPtResEnv_DeleteLinkPortalRes(i);
    IPtResEnv_DeleteLinkPortalResRemainPtCast(i);
  }
  EXPECT_EQ(IPtResEnv_GetAllPortalResCount(), 1);
  EXPECT_EQ(IPtResEnv_GetAllLinkPortalResCount(), 1);
  EXPECT_EQ(IPtResEnv_GetPortalType(0), 3);
}

TEST_F(PtResTest, ContactsDeleteDropsTheHeadPhotoAndItsFilesOnly) {
  // The picture files are looked up below this folder, so it has to point at the test account
  // before any delete.
  g_pZvActEnvConfig->pUserDoc->strAccountFolder = m_account;
  ASSERT_TRUE(plat::CreateFolder(m_account + "Image"));
  ASSERT_TRUE(plat::CreateFolder(m_account + "CustomFace"));
  const std::string faceHex = "00112233445566778899aabbccddeeff";
  uint8_t face[16];
  ASSERT_TRUE(VekorEncdecHex2Bin(faceHex.c_str(), 32, face));
  for (const char* f : {"Image/a.jpg", "CustomFace/f.bmp", "Image/other.jpg"})
    ASSERT_TRUE(plat::WriteFile(m_account + f, "x"));
  ASSERT_TRUE(plat::WriteFile(m_install.install() + "outside.jpg", "x"));
  auto picture = [](const uint8_t* url, const char* name, int32_t customFace) {
    RichMediaResRecord r{};
    std::memcpy(r.SrcUrlMD5, url, 16);
    std::strcpy(r.FileName, name);
    r.bCustomFace = customFace;
    return r;
  };
  uint8_t other[16] = {9};
  // Three of the four entries share the face digest, and the last of those names a file outside
  // the account folder: its entry must go, but the file must stay.
  RichMediaResRecord rs[] = {picture(face, "a.jpg", 0), picture(face, "f.bmp", 1), picture(other, "other.jpg", 0),
                             picture(face, "../../outside.jpg", 0)};
  for (RichMediaResRecord& r : rs) ASSERT_TRUE(IActEnv_AddRichMediaRes(&r, 1));

  struct Case {
    const char* faceText;
    int32_t entriesLeft;
  } cases[] = {{"", 4}, {"not-a-digest-of-32-characters!!!", 4}, {faceHex.c_str(), 1}};
  for (const Case& c : cases) {
    Digest d = D(5);
    ASSERT_TRUE(IPtResEnv_AddLinkPortalRes(0, d.b, "", "", "acc", "", "", 0));
    PortalDocRecord r;
    // The add function takes no face digest, so the test reads the record, sets the text and
    // writes it back.
    IPtResEnv_GetLinkChunk(0, &r);
    EXPECT_EQ(std::string(r.Link.Account), "acc");
    std::strcpy(r.CustomFaceMD5, c.faceText);
    IPtResEnv_SetLinkChunk(0, &r);
    IPtResEnv_DeleteLinkPortalRes(0);
    EXPECT_EQ(IPtResEnv_GetAllLinkPortalResCount(), 0);
    EXPECT_EQ(IActEnv_GetRichMediaResCount(), c.entriesLeft) << c.faceText;
  }
  EXPECT_FALSE(plat::FileExists(m_account + "Image/a.jpg"));
  EXPECT_FALSE(plat::FileExists(m_account + "CustomFace/f.bmp"));
  EXPECT_TRUE(plat::FileExists(m_account + "Image/other.jpg"));
  EXPECT_TRUE(plat::FileExists(m_install.install() + "outside.jpg"));

  // Without the rich-media cache.
  Digest d = D(6);
  // Of the 80 characters, the account field keeps the first 64.
  ASSERT_TRUE(IPtResEnv_AddLinkPortalRes(0, d.b, "", "", std::string(80, 'k').c_str(), "", "", 0));
  PortalDocRecord r;
  IPtResEnv_GetLinkChunk(0, &r);
  EXPECT_EQ(std::string(r.Link.Account), std::string(64, 'k'));
  IPtResEnv_DeleteLinkPortalResRemainPtCast(0);
  EXPECT_EQ(IPtResEnv_GetAllLinkPortalResCount(), 0);
}

TEST_F(PtResTest, GroupsPerPortalType) {
  // 65537 is 0x10001, whose low 16 bits are 1, so the group is found as number 1 and a second
  // number 1 is refused.
  EXPECT_TRUE(IPtResEnv_AddGroup(0, 65537, "one"));
  char name[64];
  EXPECT_EQ(IPtResEnv_GetGroupByGroupNo(0, 1, name), 0);
  EXPECT_STREQ(name, "one");
  EXPECT_FALSE(IPtResEnv_AddGroup(0, 1, "again"));
  EXPECT_EQ(IPtResEnv_GetGroupCount(1), 0) << "each type its own list";
  EXPECT_TRUE(IPtResEnv_AddGroup(1, 1, "film"));

  const std::string longName(80, 'n');
  // Going in at position 0 moves group 1 to index 1, the value the rename below returns.
  EXPECT_TRUE(IPtResEnv_InsertGroup(0, 0, 2, longName.c_str()));
  // With two groups, positions 0 to 2 are allowed, so 3 and -1 are refused.
  EXPECT_FALSE(IPtResEnv_InsertGroup(0, 3, 3, "past the end"));
  EXPECT_FALSE(IPtResEnv_InsertGroup(0, -1, 3, "before the start"));
  uint16_t no = 0;
  ASSERT_TRUE(IPtResEnv_GetGroupByIndex(0, 0, &no, name));
  EXPECT_EQ(no, 2);
  // The caller's buffer gets 63 characters and a zero, while the list itself keeps all 80.
  EXPECT_EQ(std::string(name), longName.substr(0, 63));
  EXPECT_EQ(g_pZvActEnvConfig->pPtResGroupList[0]->Objects(0)->strGroupName, longName);
  EXPECT_EQ(IPtResEnv_SetGroupByGroupNo(0, 1, "renamed"), 1);
  EXPECT_EQ(IPtResEnv_SetGroupByGroupNo(0, 9, "x"), -1);

  EXPECT_FALSE(IPtResEnv_GetGroupExpandByGroupNo(0, 1));
  // 0x100 has a low byte of 0 and counts as not expanded; 2 has a non-zero one and counts as
  // expanded.
  IPtResEnv_SetGroupExpandByGroupNo(0, 1, 0x100);
  EXPECT_FALSE(IPtResEnv_GetGroupExpandByGroupNo(0, 1)) << "the low byte only";
  IPtResEnv_SetGroupExpandByGroupNo(0, 1, 2);
  EXPECT_TRUE(IPtResEnv_GetGroupExpandByGroupNo(0, 1));

  // Another portal type, or an index outside the list.
  for (uint32_t t : {5u, 0xFFFFFFFFu}) {
    // Filled first to show that a failed lookup clears all 64 bytes, not just the first.
    std::memset(name, 'x', sizeof(name));
    EXPECT_EQ(IPtResEnv_GetGroupByGroupNo(t, 1, name), -1);
    for (char c : name) ASSERT_EQ(c, 0);
    EXPECT_EQ(IPtResEnv_GetGroupCount(t), 0);
    EXPECT_FALSE(IPtResEnv_AddGroup(t, 4, "x"));
    EXPECT_FALSE(IPtResEnv_GetGroupByIndex(t, 0, &no, name));
    EXPECT_FALSE(IPtResEnv_DeleteGroup(t, 0));
    EXPECT_EQ(IPtResEnv_SetGroupByGroupNo(t, 1, "x"), -1);
    IPtResEnv_ClearAllGroups(t);
  }
  EXPECT_FALSE(IPtResEnv_GetGroupByIndex(0, 2, &no, name));
  EXPECT_FALSE(IPtResEnv_DeleteGroup(0, -1));
  // Removes group 2 at the front; group 1 stays, and the list of type 1 is still untouched when
  // type 0 is cleared.
  EXPECT_TRUE(IPtResEnv_DeleteGroup(0, 0));
  EXPECT_EQ(IPtResEnv_GetGroupCount(0), 1);
  IPtResEnv_ClearAllGroups(0);
  EXPECT_EQ(IPtResEnv_GetGroupCount(0), 0);
  EXPECT_EQ(IPtResEnv_GetGroupCount(1), 1);
}

}  // namespace
