// The shortcut lists and groups of the account environment.
#include "corehub/api/scres_exports.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corehub/api/dbtables_fixture.h"
#include "corehub/api/richmedia_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/signin/actenv.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace {

using dbtest::DbTablesTest;

struct Digest {
  uint8_t b[16];
};
// The seed fills all 16 bytes, so D(1) and D(2) differ in every byte and equal seeds give equal
// digests.
Digest D(uint8_t seed) {
  Digest d;
  std::memset(d.b, seed, 16);
  return d;
}

// Fixture for the tests below: it empties the shortcut, contact, group and rich media lists after
// each test, since one test's entries would upset the counts and indexes the next one expects. The
// base class is torn down last, after the lists have been cleared through the exports.
class ScResTest : public DbTablesTest {
 protected:
  void TearDown() override {
    IScResEnv_ClearAllShortcutRes();
    // Needs its own call because clearing the shortcuts leaves the contacts' list as it is.
    IScResEnv_ClearAllLinkShortcutRes();
    for (int32_t t : {0, 1, 2}) IScResEnv_ClearAllGroups(t);
    // Types 50 to 54 have their own group lists in memory; a type outside that range would bring
    // up an error box here.
    for (int32_t t = 50; t <= 54; ++t) IScResMem_ClearAllGroups(t);
    IActEnv_ClearRichMediaRes();
    DbTablesTest::TearDown();
  }
  // A record full of 0x77 bytes, so that a call which should write nothing can be told from one
  // that wrote zeros or only some of the fields.
  static std::unique_ptr<ShortcutDocRecord> Rec() {
    auto r = std::make_unique<ShortcutDocRecord>();
    std::memset(r.get(), 0x77, sizeof(*r));
    return r;
  }
  plat::MessageBoxRecorder m_boxes;
};

// Each list has its own idea of a duplicate: the main list compares digest and group together, the
// contacts' list and the recent list the digest alone, and the memory list refuses none.
TEST_F(ScResTest, DuplicateRulesOfTheLists) {
  EXPECT_TRUE(IScResEnv_AddShortcutRes(0, D(1).b, "", "", "", "", 3));
  EXPECT_TRUE(IScResEnv_AddShortcutRes(0, D(1).b, "", "", "", "", 4)) << "another group";
  EXPECT_FALSE(IScResEnv_AddShortcutRes(0, D(1).b, "", "", "", "", 3));
  // Two entries now share the digest. The search without a group stops at the first, index 0,
  // while the one for group 4 passes over it and finds index 1.
  EXPECT_EQ(IScResEnv_GetShortcutResIndexByUrlMD5(D(1).b), 0);
  EXPECT_EQ(IScResEnv_GetShortcutResIndexByGroupUrlMD5(4, D(1).b), 1);
  EXPECT_TRUE(IScResEnv_ExistShortcutInGroup(D(1).b, 3));
  EXPECT_FALSE(IScResEnv_ExistShortcutInGroup(D(1).b, 5));

  EXPECT_TRUE(IScResEnv_AddLinkShortcutRes(0, D(1).b, "", "", "", "", 3));
  EXPECT_FALSE(IScResEnv_AddLinkShortcutRes(0, D(1).b, "", "", "", "", 9)) << "any group";

  EXPECT_TRUE(IScResMem_AddShortcutRes(0, D(1).b, "", "", "", "", 3));
  EXPECT_TRUE(IScResMem_AddShortcutRes(0, D(1).b, "", "", "", "", 3));
  EXPECT_EQ(IScResMem_GetAllShortcutResCount(), 2);

  EXPECT_TRUE(IScResEnv_AddRecentShortcutRes(1, D(1).b, "", "", "", "", 0));
  EXPECT_FALSE(IScResEnv_AddRecentShortcutRes(1, D(1).b, "", "", "", "", 5));
  // The first argument is the index and the second the type. Recent list 0 is still empty, so
  // index 2 is refused, while index 0 equals the count and is accepted.
  EXPECT_FALSE(IScResEnv_InsertRecentShortcutRes(2, 0, D(2).b, "", "", "", "", 0)) << "past the end";
  EXPECT_TRUE(IScResEnv_InsertRecentShortcutRes(0, 0, D(2).b, "", "", "", "", 0));

  IScResEnv_ClearAllShortcutRes();
  // Counts are not negative, so a sum of 0 means that the one clear call emptied the main, the
  // memory and both recent lists.
  EXPECT_EQ(IScResEnv_GetAllShortcutResCount() + IScResMem_GetAllShortcutResCount() +
                IScResEnv_GetAllRecentShortcutResCount(0) + IScResEnv_GetAllRecentShortcutResCount(1),
            0);
  EXPECT_EQ(IScResEnv_GetAllLinkShortcutResCount(), 1) << "the contacts' list stays";
}

TEST_F(ScResTest, RecentTypesChooseTheirLists) {
  // Types 0 to 2 go to the list of the same number, 3 is refused, and the other values tried here
  // share list 3. A refused type has -1, which matches no list index.
  struct Case {
    int32_t type;
    bool added;
    int32_t list;  // the recent list it lands in
  } cases[] = {{0, true, 0}, {1, true, 1}, {2, true, 2}, {3, false, -1}, {41, true, 3}, {43, true, 3}, {-5, true, 3}};
  // Every case gets a new digest, because 41, 43 and -5 land in the same list and a repeated
  // digest would be refused there.
  uint8_t seed = 1;
  for (const Case& c : cases) {
    // The counts of all four lists are taken before the add, so the check afterwards also catches
    // an entry that lands in a second list.
    int before[4];
    for (int i = 0; i < 4; ++i) before[i] = g_pZvActEnvConfig->pRecentShortcutList[i]->Count();
    EXPECT_EQ(IScResEnv_AddRecentShortcutRes(c.type, D(seed).b, "", "", "", "", 0), c.added) << c.type;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(g_pZvActEnvConfig->pRecentShortcutList[i]->Count(), before[i] + (i == c.list)) << c.type;
    // A new entry goes to the end, so its index is the count from before the add. The condition
    // keeps the -1 of a refused type from being used as an index into before.
    EXPECT_EQ(IScResEnv_GetRecentShortcutResIndexByUrlMD5(c.type, D(seed).b), c.added ? before[c.list] : -1);
    ++seed;
  }
  // Type 3 reads as empty although list 3 holds three entries by now, from 41, 43 and -5.
  EXPECT_EQ(IScResEnv_GetAllRecentShortcutResCount(3), 0);
  EXPECT_EQ(g_pZvActEnvConfig->pRecentShortcutList[3]->Objects(0)->nScKind, 41) << "the type it came with";

  // The chunk exports read 40 to 42 as 0 to 2 and 43 as none.
  auto r = Rec();
  // Type 41 is read as 1 here, so this is the entry added with type 1 and the second seed, not the
  // one added with type 41, which sits in list 3.
  EXPECT_TRUE(IScResEnv_GetRecentChunk(41, 0, r.get()));
  EXPECT_EQ(std::memcmp(r->UrlMD5, D(2).b, 16), 0);
  EXPECT_FALSE(IScResEnv_GetRecentChunk(43, 0, r.get()));
  // The failed read above must have zeroed the whole record. The memset covers padding bytes as
  // well, which memcmp compares too.
  const auto zero = std::make_unique<ShortcutDocRecord>();
  std::memset(zero.get(), 0, sizeof(*zero));
  EXPECT_EQ(std::memcmp(r.get(), zero.get(), sizeof(*r)), 0);
  EXPECT_FALSE(IScResEnv_GetRecentChunk(1, 1, r.get())) << "outside the list";
  EXPECT_FALSE(IScResEnv_GetRecentChunk(1, -1, r.get()));
  // None of these three calls may remove anything: type 3 has no list of its own, and index 5 is
  // past the end. Type 44 below does reach list 3 and empties it.
  IScResEnv_DeleteRecentShortcutRes(3, 0);
  IScResEnv_DeleteRecentShortcutRes(41, 5);
  IScResEnv_ClearRecentShortcutRes(3);
  EXPECT_EQ(g_pZvActEnvConfig->pRecentShortcutList[3]->Count(), 3);
  IScResEnv_ClearRecentShortcutRes(44);
  EXPECT_EQ(g_pZvActEnvConfig->pRecentShortcutList[3]->Count(), 0);
}

TEST_F(ScResTest, ChunkCopiesCutTextsAndCarryTheBody) {
  // Longer than the 512 bytes of the record's Url: the list keeps all 600 characters, and only the
  // copy is cut, to 511 and the terminator.
  const std::string url(600, 'u');
  ASSERT_TRUE(IScResEnv_AddShortcutRes(1, D(1).b, "p.jpg", "prov", "name", url.c_str(), -1));
  EXPECT_EQ(g_pZvActEnvConfig->pShortcutResList->Objects(0)->strUrl, url);
  auto r = Rec();
  IScResEnv_GetChunk(0, r.get());
  EXPECT_EQ(std::string(r->Url), url.substr(0, 511));
  EXPECT_EQ(r->GroupNo, -1);
  EXPECT_EQ(r->DocKind, 1);
  EXPECT_STREQ(r->Photo, "p.jpg");
  EXPECT_STREQ(r->Provider, "prov");
  EXPECT_STREQ(r->Name, "name");

  // Every field at its full width.
  auto full = Rec();
  // Zeroing first gives each text its terminator, since the loop below fills one byte less than
  // the width, and sets any padding to a known value for the memcmp.
  std::memset(full.get(), 0, sizeof(*full));
  full->GroupNo = 12;
  std::memcpy(full->UrlMD5, D(9).b, 16);
  struct Text {
    char* at;
    size_t width;
  } texts[] = {{full->Provider, 65}, {full->Url, 512},     {full->Name, 128},    {full->Remark, 17},
               {full->PhotoUrlMD5, 33}, {full->Photo, 65}, {full->PhotoUrl, 256}, {full->SubType, 33},
               {full->Description, 256}};
  // The letter depends on the width, so most mixed-up fields show: 65 % 26 is 13 and gives 'n',
  // 512 % 26 is 18 and gives 's'.
  for (const Text& t : texts) std::memset(t.at, 'a' + t.width % 26, t.width - 1);
  full->DocKind = 2;
  // Neighbouring bytes differ by 7 modulo 256, so a shifted or shortened copy of the body cannot
  // compare equal.
  for (size_t i = 0; i < sizeof(full->Body); ++i) full->Body.abRaw[i] = static_cast<uint8_t>(i * 7);
  IScResEnv_SetChunk(0, full.get());
  auto out = Rec();
  IScResEnv_GetChunk(0, out.get());
  EXPECT_EQ(std::memcmp(out.get(), full.get(), sizeof(*out)), 0);
  // The record brought digest D(9), yet the entry is still found under D(1): the lookup uses the
  // list's key, which SetChunk does not change.
  EXPECT_EQ(IScResEnv_GetShortcutResIndexByUrlMD5(D(1).b), 0) << "the key stays";

  // A re-keyed entry keeps its stored digest until a record brings another.
  ASSERT_TRUE(IScResEnv_UpdateShortcutResNewUrlMD5ByUrlMD5(D(2).b, D(1).b));
  EXPECT_EQ(IScResEnv_GetShortcutResIndexByUrlMD5(D(1).b), -1);
  IScResEnv_GetChunk(0, out.get());
  EXPECT_EQ(std::memcmp(out->UrlMD5, full->UrlMD5, 16), 0);

  // The main list holds one entry, so -1 and 1 lie just outside it on both sides; the memory and
  // contacts' lists are empty. Reads must leave the buffer alone, and writes and deletes the list.
  for (int32_t i : {-1, 1}) {
    auto untouched = Rec();
    IScResEnv_GetChunk(i, untouched.get());
    IScResMem_GetChunk(i, untouched.get());
    IScResEnv_GetLinkChunk(i, untouched.get());
    EXPECT_EQ(std::memcmp(untouched.get(), Rec().get(), sizeof(*out)), 0);
    IScResEnv_SetChunk(i, full.get());
    IScResEnv_DeleteShortcutRes(i);
    IScResEnv_DeleteLinkShortcutRes(i);
    EXPECT_EQ(IScResEnv_GetShortcutType(i), -1);
  }
  EXPECT_EQ(IScResEnv_GetAllShortcutResCount(), 1);
  EXPECT_EQ(IScResEnv_GetShortcutResCount(2), 1);
  // SetChunk turned the entry's kind from 1 into 2, so clearing type 1 finds nothing to remove and
  // clearing type 2 takes it.
  IScResEnv_ClearShortcutRes(1);
  EXPECT_EQ(IScResEnv_GetAllShortcutResCount(), 1);
  IScResEnv_ClearShortcutRes(2);
  EXPECT_EQ(IScResEnv_GetAllShortcutResCount(), 0);
}

TEST_F(ScResTest, FixedGroupsAndTheErrorBox) {
  char name[64];
  int16_t no = 0;
  // A fixed group ignores the index: 99 still gives group 55. The number 1 asked of type 45 below
  // is ignored in the same way.
  ASSERT_TRUE(IScResEnv_GetGroupByIndex(44, 99, &no, name));
  EXPECT_EQ(no, 55);
  EXPECT_STREQ(name, "看过画板");
  EXPECT_EQ(IScResEnv_GetGroupCount(40), 1);
  EXPECT_EQ(IScResEnv_GetGroupByGroupNo(45, 1, name), 0);
  EXPECT_STREQ(name, "最近用过/看过/玩过/...");
  // Adding to a fixed type reports success but stores nothing, while inserting and deleting report
  // failure. None of them counts as an invalid type, so no box may appear.
  EXPECT_TRUE(IScResEnv_AddGroup(42, 7, "x"));
  EXPECT_FALSE(IScResEnv_InsertGroup(42, 0, 7, "x"));
  EXPECT_FALSE(IScResEnv_DeleteGroup(42, 0));
  EXPECT_TRUE(IScResEnv_GetGroupExpandByGroupNo(41, 7));
  EXPECT_EQ(IScResEnv_SetGroupByGroupNo(41, 7, "x"), 0);
  EXPECT_EQ(IScResEnv_GetGroupCount(0), 0) << "the fixed groups are in no list";
  EXPECT_TRUE(m_boxes.boxes.empty());

  // The lambdas capture nothing and so convert to plain function pointers. Each returns true when
  // the export gave its failure value; those without a result return true, and the box alone
  // decides.
  struct Case {
    const char* function;
    bool (*call)();
  } cases[] = {
      {"IScResEnv_GetGroupCount", [] { return IScResEnv_GetGroupCount(7) == 0; }},
      {"IScResEnv_GetGroupByIndex", [] { int16_t n; char b[64]; return !IScResEnv_GetGroupByIndex(7, 0, &n, b); }},
      {"IScResEnv_GetGroupByGroupNo", [] { char b[64]; return IScResEnv_GetGroupByGroupNo(7, 0, b) == -1; }},
      {"IScResEnv_SetGroupByGroupNo", [] { return IScResEnv_SetGroupByGroupNo(7, 0, "") == -1; }},
      {"IScResEnv_AddGroup", [] { return !IScResEnv_AddGroup(7, 0, ""); }},
      {"IScResEnv_InsertGroup", [] { return !IScResEnv_InsertGroup(3, 0, 0, ""); }},
      {"IScResEnv_DeleteGroup", [] { return !IScResEnv_DeleteGroup(46, 0); }},
      {"IScResEnv_GetGroupExpandByGroupNo", [] { return !IScResEnv_GetGroupExpandByGroupNo(-1, 0); }},
      {"IScResEnv_SetGroupExpandByGroupNo", [] { IScResEnv_SetGroupExpandByGroupNo(39, 0, 1); return true; }},
      {"IScResMem_AddGroup", [] { return !IScResMem_AddGroup(49, 0, ""); }},
      {"IScResMem_GetGroupCount", [] { return IScResMem_GetGroupCount(55) == 0; }},
      {"IScResMem_GetGroupByIndex", [] { int16_t n; char b[64]; return !IScResMem_GetGroupByIndex(0, 0, &n, b); }},
      {"IScResMem_GetGroupExpandByGroupNo", [] { return !IScResMem_GetGroupExpandByGroupNo(7, 0); }},
      {"IScResMem_SetGroupExpandByGroupNo", [] { IScResMem_SetGroupExpandByGroupNo(7, 0, 1); return true; }},
      {"IScResMem_ClearAllGroups", [] { IScResMem_ClearAllGroups(7); return true; }},
  };
  for (const Case& c : cases) {
    // Emptied before every call, so that the size of 1 counts the box of this call alone.
    m_boxes.boxes.clear();
    EXPECT_TRUE(c.call()) << c.function;
    ASSERT_EQ(m_boxes.boxes.size(), 1u) << c.function;
    EXPECT_EQ(m_boxes.boxes[0].text, std::string(c.function) + "() in_nShortcutType 无效");
    EXPECT_EQ(m_boxes.boxes[0].caption, "错误");
    EXPECT_EQ(m_boxes.boxes[0].style, plat::kMbIconStop);
  }
  m_boxes.boxes.clear();
  IScResEnv_ClearAllGroups(7);
  EXPECT_TRUE(m_boxes.boxes.empty()) << "clearing shows no box";
}

// The shortcut list store registers game and video groups under types 2
// and 1 beside the general ones, and reads them back by type.
TEST_F(ScResTest, GroupListsOfShortcutTypesZeroOneAndTwo) {
  for (int32_t t : {0, 1, 2}) {
    // Number 20 is used under all three types, which shows that a duplicate is looked for within
    // one type's list only.
    EXPECT_TRUE(IScResEnv_AddGroup(t, 10 + t, ("g" + std::to_string(t)).c_str()));
    EXPECT_TRUE(IScResEnv_AddGroup(t, 20, "shared number"));
    EXPECT_FALSE(IScResEnv_AddGroup(t, 20, "again"));
    IScResEnv_SetGroupExpandByGroupNo(t, 10 + t, 1);
  }
  EXPECT_TRUE(m_boxes.boxes.empty());
  // Reading starts once all three lists are filled, so a group stored under the wrong type would
  // show up in the counts or names.
  for (int32_t t : {0, 1, 2}) {
    EXPECT_EQ(IScResEnv_GetGroupCount(t), 2);
    int16_t no;
    char name[64];
    ASSERT_TRUE(IScResEnv_GetGroupByIndex(t, 0, &no, name));
    EXPECT_EQ(no, 10 + t);
    EXPECT_EQ(std::string(name), "g" + std::to_string(t));
    EXPECT_TRUE(IScResEnv_GetGroupExpandByGroupNo(t, 10 + t));
    EXPECT_FALSE(IScResEnv_GetGroupExpandByGroupNo(t, 20));
    EXPECT_FALSE(IScResEnv_GetGroupByIndex(t, 2, &no, name));
  }
  IScResEnv_ClearAllGroups(1);
  EXPECT_EQ(IScResEnv_GetGroupCount(1), 0);
  EXPECT_EQ(IScResEnv_GetGroupCount(2), 2);

  // Group numbers are 16-bit keys.
  EXPECT_TRUE(IScResEnv_AddGroup(0, -1, "minus one"));
  // 65535 and -1 are the same 16 bits, so the number is already taken. The key is stored as
  // unsigned text, hence "65535" at index 2, behind groups 10 and 20.
  EXPECT_FALSE(IScResEnv_AddGroup(0, 65535, "taken"));
  EXPECT_EQ(g_pZvActEnvConfig->pScResGroupList[0]->Strings(2), "65535");
  // The list holds three groups here, so index 4 is past its end.
  EXPECT_FALSE(IScResEnv_InsertGroup(0, 4, 30, "past the end"));
  // The 80 letters are cut on reading to the 63 that fit the 64-byte buffer with a terminator.
  EXPECT_TRUE(IScResEnv_InsertGroup(0, 0, 30, std::string(80, 'n').c_str()));
  char name[64];
  EXPECT_EQ(IScResEnv_GetGroupByGroupNo(0, 30, name), 0);
  EXPECT_EQ(std::string(name), std::string(63, 'n'));
  // The result is the group's index: 30 was inserted at 0, which moved 10 to 1 and 20 to 2.
  EXPECT_EQ(IScResEnv_SetGroupByGroupNo(0, 20, "renamed"), 2);
  EXPECT_TRUE(IScResEnv_DeleteGroup(0, 0));
  EXPECT_FALSE(IScResEnv_DeleteGroup(0, 5));

  for (int32_t t = 50; t <= 54; ++t) EXPECT_TRUE(IScResMem_AddGroup(t, t, "m"));
  EXPECT_FALSE(IScResMem_AddGroup(52, 52, "m"));
  // Neither 0 nor 1, and the group must still read as expanded.
  IScResMem_SetGroupExpandByGroupNo(52, 52, 0x101);
  EXPECT_TRUE(IScResMem_GetGroupExpandByGroupNo(52, 52));
  // Type 52 uses list 52 - 50 = 2, and the refused second add left it with one group.
  EXPECT_EQ(g_pZvActEnvConfig->pMemScResGroupList[2]->Count(), 1);
  EXPECT_EQ(IScResMem_GetGroupCount(54), 1);
  int16_t no;
  EXPECT_TRUE(IScResMem_GetGroupByIndex(53, 0, &no, name));
  EXPECT_EQ(no, 53);
  EXPECT_TRUE(m_boxes.boxes.empty());
}

TEST_F(ScResTest, ContactsDeleteDropsThePictureAndItsFilesOnly) {
  g_pZvActEnvConfig->pUserDoc->strAccountFolder = m_account;
  ASSERT_TRUE(plat::CreateFolder(m_account + "Image"));
  ASSERT_TRUE(plat::CreateFolder(m_account + "CustomFace"));
  const std::string hex = "ffeeddccbbaa99887766554433221100";
  uint8_t photo[16];
  ASSERT_TRUE(VekorEncdecHex2Bin(hex.c_str(), 32, photo));
  for (const char* f : {"Image/s.jpg", "CustomFace/s.bmp"}) ASSERT_TRUE(plat::WriteFile(m_account + f, "x"));
  ASSERT_TRUE(plat::WriteFile(m_install.install() + "outside.jpg", "x"));
  // All three entries carry the same photo digest. The face flag matches the folder the file was
  // written to, and the third name climbs out of the picture folder to a file that must survive.
  const struct {
    const char* name;
    int32_t face;
  } pictures[] = {{"s.jpg", 0}, {"s.bmp", 1}, {"../../outside.jpg", 0}};
  for (auto& p : pictures) {
    RichMediaResRecord r{};
    std::memcpy(r.SrcUrlMD5, photo, 16);
    std::strcpy(r.FileName, p.name);
    r.bCustomFace = p.face;
    ASSERT_TRUE(IActEnv_AddRichMediaRes(&r, 1));
  }
  // The order matters, as the cases share the three entries: the empty digest and the one ending
  // in "g", which is not hex, must leave all of them for the last case to remove.
  struct Case {
    std::string photoMD5;
    int32_t entriesLeft;
  } cases[] = {{"", 3}, {hex.substr(0, 31) + "g", 3}, {hex, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(IScResEnv_AddLinkShortcutRes(0, D(1).b, "", "", "", "", 0));
    // Reads the entry, changes the photo digest and writes it back, so the other fields keep their
    // stored values. The 32 digits and the terminator just fill the 33 bytes.
    auto r = Rec();
    IScResEnv_GetLinkChunk(0, r.get());
    std::strcpy(r->PhotoUrlMD5, c.photoMD5.c_str());
    IScResEnv_SetLinkChunk(0, r.get());
    IScResEnv_DeleteLinkShortcutRes(0);
    EXPECT_EQ(IScResEnv_GetAllLinkShortcutResCount(), 0);
    EXPECT_EQ(IActEnv_GetRichMediaResCount(), c.entriesLeft) << c.photoMD5;
  }
  // The valid digest removed all three entries, but files only from the two picture folders: the
  // outside file stays although its entry is gone.
  EXPECT_FALSE(plat::FileExists(m_account + "Image/s.jpg"));
  EXPECT_FALSE(plat::FileExists(m_account + "CustomFace/s.bmp"));
  EXPECT_TRUE(plat::FileExists(m_install.install() + "outside.jpg"));
}

}  // namespace
