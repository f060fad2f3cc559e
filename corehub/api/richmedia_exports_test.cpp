// The rich-media cache: the list, its bitmaps, the look-up by file name and
// the RICHMEDIA_RES statements against a database made from the template.
#include "corehub/api/richmedia_exports.h"

#include <cstring>

#include "common/fixedtext.h"
#include "common/msgnodes.h"
#include "corehub/api/dbtables_fixture.h"
#include "corehub/runtime/codecs.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/storage.h"
#include "platform/bitmap.h"
#include "platform/bitmap_fixture.h"
#include "platform/clock.h"

namespace {

using dbtest::DbTablesTest;

// 32 hexadecimal digits, the length ReadDigest needs for a 16-byte digest.
constexpr char kHexA[] = "0123456789abcdef0123456789abcdef";

// Each digest is one byte repeated 16 times, so tests can name it by that byte. The size follows
// from it too: 0xAB is 171 and gives 271. Media type 3 differs from the 0 that a look-up by file
// name writes.
RichMediaResRecord Picture(uint8_t url, uint8_t content, const std::string& name, int32_t face = 0) {
  RichMediaResRecord r{};
  std::memset(r.SrcUrlMD5, url, 16);
  std::memset(r.ContentMD5, content, 16);
  zv::PutText(r.FileName, name);
  r.Size = 100 + url;
  r.MediaType = 3;
  r.bCustomFace = face;
  return r;
}

class RichMediaTest : public DbTablesTest {
 protected:
  // The base sets up the environment first. The account folder then has to be filled in, since the
  // paths to Image and CustomFace are built from it.
  void SetUp() override {
    DbTablesTest::SetUp();
    g_pZvActEnvConfig->pUserDoc->strAccountFolder = m_account;
  }
  // The list is emptied while its environment still exists, so the entries can free their bitmaps.
  void TearDown() override {
    IActEnv_ClearRichMediaRes();
    DbTablesTest::TearDown();
  }
  // Leaves out the visit time, which tests check on its own, and sorts by digest and kind so that
  // the text does not depend on the order of inserts.
  std::string Rows(const std::string& where = "") const {
    return Sqlite(AccountDb(), "SELECT Status, SrcUrlMD5, MediaType, bCustomFace, ContentMD5, FileName, Size FROM "
                               "RICHMEDIA_RES " + where + " ORDER BY SrcUrlMD5, bCustomFace;");
  }
  // Reads by rising index until the first failure, so it shows the current order of the list and
  // relies on an index past the end being refused.
  static std::vector<std::string> Names() {
    std::vector<std::string> out;
    RichMediaResRecord r{};
    for (int i = 0; IActEnv_GetRichMediaResByIndex(i, &r); ++i) out.push_back(r.FileName);
    return out;
  }
  // The clock counts milliseconds, so the code under test sees 1700000000 seconds. It must be
  // declared before m_useClock, which refers to it.
  plat::ManualClock m_clock{1700000000000LL};
  plat::ScopedClock m_useClock{m_clock};
};

TEST_F(RichMediaTest, LookUpsOfTheList) {
  RichMediaResRecord out{};
  uint8_t one[16], two[16];
  std::memset(one, 1, 16);
  std::memset(two, 2, 16);
  // An empty list answers nothing.
  EXPECT_EQ(IActEnv_GetRichMediaResCount(), 0);
  EXPECT_FALSE(IActEnv_GetRichMediaResByMD5(one, &out));
  EXPECT_FALSE(IActEnv_GetRichMediaResByUrlMD5(one, &out));
  EXPECT_FALSE(IActEnv_GetRichMediaResCustomFaceByUrlMD5(one, &out));
  EXPECT_FALSE(IActEnv_GetRichMediaResByIndex(0, &out));
  EXPECT_EQ(IActEnv_GetRichMediaResByFileName("x.jpg", &out), 0);

  RichMediaResRecord plain = Picture(1, 2, "a.jpg"), face = Picture(1, 3, "a.bmp", 1), other = Picture(2, 2, "b.jpg");
  // The face goes in before the plain picture with the same URL digest, so a plain look-up that
  // ignored the kind would return the wrong one.
  ASSERT_TRUE(IActEnv_AddRichMediaRes(&face, 111));
  ASSERT_TRUE(IActEnv_AddRichMediaRes(&plain, 222));
  ASSERT_TRUE(IActEnv_AddRichMediaRes(&other, 333));
  EXPECT_EQ(plain.RecentVisitDtTm, 222) << "the time is written into the record";

  struct Case {
    bool (*find)(const uint8_t*, RichMediaResRecord*);
    const uint8_t* key;
    const char* name;
  } cases[] = {
      {IActEnv_GetRichMediaResByMD5, two, "a.jpg"},  // the first whose content matches
      {IActEnv_GetRichMediaResByUrlMD5, one, "a.jpg"},
      {IActEnv_GetRichMediaResCustomFaceByUrlMD5, one, "a.bmp"},
      {IActEnv_GetRichMediaResCustomFaceByUrlMD5, two, nullptr},
  };
  // A null name marks a look-up that must fail: digest two exists only as a plain picture, so the
  // custom-face search finds nothing.
  for (const Case& c : cases) {
    std::memset(&out, 0, sizeof(out));
    EXPECT_EQ(c.find(c.key, &out), c.name != nullptr);
    if (c.name) {
      EXPECT_STREQ(out.FileName, c.name);
    }
  }
  EXPECT_TRUE(IActEnv_GetRichMediaResByIndex(2, &out));
  EXPECT_EQ(out.RecentVisitDtTm, 333);
  EXPECT_FALSE(IActEnv_GetRichMediaResByIndex(3, &out));
  // An index below zero has to be refused just like one past the end.
  EXPECT_FALSE(IActEnv_GetRichMediaResByIndex(-1, &out));
  TZvRichMediaResNode* node = nullptr;
  EXPECT_TRUE(IActEnv_GetRichMediaResObjectByIndex(1, &node));
  EXPECT_EQ(node->strFileName, "a.jpg");

  // Index 7 is outside the list of three and must change nothing; index 0 then removes the face.
  IActEnv_DeleteRichMediaRes(7);
  IActEnv_DeleteRichMediaRes(0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  IActEnv_ClearRichMediaRes();
  EXPECT_EQ(IActEnv_GetRichMediaResCount(), 0);
}

TEST_F(RichMediaTest, EveryBitmapHasOneOwner) {
  // Counts are taken relative to this one, so bitmaps that already exist do not matter.
  const size_t before = plat::BitmapCount();
  RichMediaResRecord a = Picture(1, 1, "a.bmp", 1);
  a.pBmp16 = plat::CreateBitmap(16, 16);
  a.pBmp40 = plat::CreateBitmap(40, 40);
  ASSERT_TRUE(IActEnv_AddRichMediaRes(&a, 1));

  // A record copied out of one entry and added as another: its own copies.
  RichMediaResRecord copy{};
  ASSERT_TRUE(IActEnv_GetRichMediaResByIndex(0, &copy));
  // The first entry owns both handles named here, so the new entry gets two copies: two originals
  // and two copies make the four counted below.
  ASSERT_TRUE(IActEnv_AddRichMediaRes(&copy, 2));
  RichMediaResRecord b{};
  ASSERT_TRUE(IActEnv_GetRichMediaResByIndex(1, &b));
  EXPECT_NE(b.pBmp16, a.pBmp16);
  EXPECT_NE(b.pBmp40, 0u);
  EXPECT_EQ(plat::BitmapCount(), before + 4);

  // Setting an entry frees what it no longer names and keeps what it does.
  RichMediaResRecord next = b;
  // One bitmap is created and the one it replaces is freed, so the count stays at four more than
  // before.
  next.pBmp16 = plat::CreateBitmap(16, 16);
  ASSERT_TRUE(IActEnv_SetRichMediaResByIndex(1, &next));
  EXPECT_FALSE(plat::FindBitmap(b.pBmp16)) << "the old one is freed";
  EXPECT_TRUE(plat::FindBitmap(b.pBmp40)) << "the kept one stays";
  EXPECT_EQ(plat::BitmapCount(), before + 4);
  // The same handle in two slots of one record still gets two owners.
  next.pBmp16Gray = next.pBmp16;
  // The entry already holds this handle, so the first slot keeps it and only the second slot,
  // which repeats it, gets a copy.
  ASSERT_TRUE(IActEnv_SetRichMediaResByIndex(1, &next));
  ASSERT_TRUE(IActEnv_GetRichMediaResByIndex(1, &b));
  EXPECT_NE(b.pBmp16Gray, b.pBmp16);
  EXPECT_FALSE(IActEnv_SetRichMediaResByIndex(2, &next));

  // Frees the bitmaps but leaves the entry in the list; index 9 has no entry and is ignored.
  IActEnv_RichMediaRes_FreeBitmap(0);
  IActEnv_RichMediaRes_FreeBitmap(9);
  ASSERT_TRUE(IActEnv_GetRichMediaResByIndex(0, &a));
  EXPECT_EQ(a.pBmp16, 0u);
  // Freeing the bitmaps also resets the custom-face flag, so from then on the digest look-ups
  // count the entry as a plain picture.
  EXPECT_EQ(a.bCustomFace, 0);
  IActEnv_ClearRichMediaRes();
  EXPECT_EQ(plat::BitmapCount(), before) << "each freed once (AddressSanitizer sees a second free)";
}

TEST_F(RichMediaTest, DeletesByDigestRemoveTheirKindAndOnlyPlainFiles) {
  ASSERT_TRUE(plat::CreateFolder(m_account + "Image"));
  ASSERT_TRUE(plat::CreateFolder(m_account + "CustomFace"));
  for (const char* f : {"Image/a.jpg", "Image/c.jpg", "CustomFace/f.bmp"}) ASSERT_TRUE(plat::WriteFile(m_account + f, "x"));
  // A file outside the account's folders that two of the entries try to reach, one with forward
  // slashes and one with backslashes.
  ASSERT_TRUE(plat::WriteFile(m_install.install() + "outside.jpg", "x"));
  RichMediaResRecord rs[] = {Picture(1, 0, "a.jpg"), Picture(1, 0, "f.bmp", 1), Picture(1, 0, "../../outside.jpg"),
                             Picture(2, 0, "c.jpg"), Picture(1, 0, "..\\..\\outside.jpg")};
  for (RichMediaResRecord& r : rs) ASSERT_TRUE(IActEnv_AddRichMediaRes(&r, 1));
  uint8_t one[16];
  std::memset(one, 1, 16);
  // Four entries carry this digest. The three plain ones leave the list, including the two whose
  // files are not touched; the face stays because it is of the other kind.
  IActEnv_DeleteRichMediaResByUrlMD5(1, one);
  EXPECT_EQ(Names(), (std::vector<std::string>{"f.bmp", "c.jpg"}));
  EXPECT_FALSE(plat::FileExists(m_account + "Image/a.jpg"));
  EXPECT_TRUE(plat::FileExists(m_install.install() + "outside.jpg")) << "a name with a separator is never joined";
  // With the flag at 0 only the list entry goes.
  IActEnv_DeleteRichMediaResCustomFaceByUrlMD5(0, one);
  EXPECT_EQ(Names(), std::vector<std::string>{"c.jpg"});
  EXPECT_TRUE(plat::FileExists(m_account + "CustomFace/f.bmp")) << "no file deleted without the flag";
}

TEST_F(RichMediaTest, AHitMovesToTheEndAndRefreshesItsRowAfter1800Seconds) {
  const int32_t now = 1700000000;
  // The first two pictures sit on either side of the limit: 1800 seconds old is not refreshed,
  // 1801 is.
  RichMediaResRecord fresh = Picture(1, 0, "fresh.jpg"), old = Picture(2, 0, "old.jpg"), last = Picture(3, 0, "z.jpg");
  ASSERT_TRUE(IActEnv_AddRichMediaRes(&fresh, now - 1800));
  ASSERT_TRUE(IActEnv_AddRichMediaRes(&old, now - 1801));
  ASSERT_TRUE(IActEnv_AddRichMediaRes(&last, now));
  // The rows get time 5, unlike the list entries, so a refreshed row can be told from an untouched
  // one at the end.
  for (RichMediaResRecord* r : {&fresh, &old, &last}) ASSERT_TRUE(IActEnv_AddRichMediaRes_SQLite(r, 5));

  struct Case {
    const char* name;
    int updates;
    int32_t recordTime;
    std::vector<std::string> order;
  } cases[] = {
      {"fresh.jpg", 0, now - 1800, {"old.jpg", "z.jpg", "fresh.jpg"}},
      {"old.jpg", 1, now - 1801, {"z.jpg", "fresh.jpg", "old.jpg"}},
      {"old.jpg", 0, now, {"z.jpg", "fresh.jpg", "old.jpg"}},  // refreshed by the hit before
      {"Z.jpg", -1, 0, {"z.jpg", "fresh.jpg", "old.jpg"}},     // names compare with case
  };
  // In the table updates is the number of statements expected, and -1 stands for a name that must
  // not be found. The cases build on each other, since each hit reorders the list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dbtest::g_calls.clear();
    RichMediaResRecord out{};
    EXPECT_EQ(IActEnv_GetRichMediaResByFileName(c.name, &out), c.updates >= 0 ? 1 : 0);
    if (c.updates < 0) continue;
    // Each finished update leaves one recorded call, so the number of calls shows whether the row
    // was refreshed.
    EXPECT_EQ(dbtest::g_calls.size(), static_cast<size_t>(c.updates));
    EXPECT_EQ(out.RecentVisitDtTm, c.recordTime) << "the record keeps the time it had";
    EXPECT_EQ(Names(), c.order);
  }
  // Only the row of old.jpg carries the clock's time; the other hit was too recent to write.
  EXPECT_EQ(Sqlite(AccountDb(), "SELECT FileName, RecentVisitDtTm FROM RICHMEDIA_RES ORDER BY FileName;"),
            "fresh.jpg|5\nold.jpg|" + std::to_string(now) + "\nz.jpg|5\n");

  // A name set through the index functions is found by its new name only.
  RichMediaResRecord renamed = Picture(2, 0, "new.jpg");
  renamed.RecentVisitDtTm = now;
  // Index 0 is z.jpg after the hits above. Setting it must also move it in the look-up by name, or
  // the old name would still be found.
  ASSERT_TRUE(IActEnv_SetRichMediaResByIndex(0, &renamed));
  RichMediaResRecord out{};
  EXPECT_EQ(IActEnv_GetRichMediaResByFileName("z.jpg", &out), 0);
  EXPECT_EQ(IActEnv_GetRichMediaResByFileName("new.jpg", &out), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"fresh.jpg", "old.jpg", "new.jpg"}));
}

TEST_F(RichMediaTest, AMissLooksForThePictureAndRegistersIt) {
  const std::string faces = m_install.install() + "DefaultFace/", images = m_install.install() + "DefaultImage/";
  ASSERT_TRUE(plat::CreateFolder(faces));
  ASSERT_TRUE(plat::CreateFolder(images));
  ASSERT_TRUE(plat::CreateFolder(m_account + "Image"));
  const std::string hex = kHexA;
  ASSERT_TRUE(plat::WriteFile(faces + hex + ".bmp", apitest::SolidBmp(40, 40, 9, 8, 7)));
  // The file exists under a valid digest name but cannot be loaded, so the failure comes only
  // after the bitmaps were created.
  ASSERT_TRUE(plat::WriteFile(faces + "ffffffffffffffffffffffffffffffff.bmp", "not a picture"));
  // A real picture beyond the face limit of 4 megapixels.
  ASSERT_TRUE(plat::WriteFile(faces + "dddddddddddddddddddddddddddddddd.bmp",
                              bmtest::MakeJpeg(2100, 2100, plat::Rgb(1, 2, 3))));
  ASSERT_TRUE(plat::WriteFile(images + hex + ".jpg", "x"));
  ASSERT_TRUE(plat::WriteFile(m_account + "Image/" + std::string(32, 'e') + ".jpg", "x"));
  // Starts with ".bmp", so it is looked for among the plain pictures although the extension
  // appears in it.
  ASSERT_TRUE(plat::WriteFile(m_account + "Image/.bmp" + hex, "x"));
  ASSERT_TRUE(plat::WriteFile(m_account + "Image/notadigest.jpg", "x"));

  // The cases cover each folder and each reason to refuse a name: a picture that does not load,
  // one of 2100 * 2100 = 4410000 pixels, no digest, no file, and a path instead of a name.
  struct Case {
    std::string name;
    int32_t result;
    int32_t customFace;
  } cases[] = {
      {hex + ".bmp", 1, 1},
      {"ffffffffffffffffffffffffffffffff.bmp", 0, 1},  // its picture does not load
      {"dddddddddddddddddddddddddddddddd.bmp", 0, 1},  // nor one of too many pixels
      {hex + ".jpg", 1, 0},                            // beside the program
      {std::string(32, 'e') + ".jpg", 1, 0},           // in the account's folder
      {".bmp" + hex, 1, 0},                            // ".bmp" first: no custom face
      {"notadigest.jpg", 0, 0},
      {"00000000000000000000000000000000.jpg", 0, 0},  // no such file
      {"../DefaultImage/" + hex + ".jpg", 0, 0},
  };
  const size_t bitmaps = plat::BitmapCount();
  int added = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RichMediaResRecord out{};
    // A leftover value that the look-up must replace with its fixed size.
    out.Size = 77;
    EXPECT_EQ(IActEnv_GetRichMediaResByFileName(c.name.c_str(), &out), c.result);
    // The list may grow only on success, so a refused name that still left an entry behind would
    // show here.
    EXPECT_EQ(IActEnv_GetRichMediaResCount(), added += c.result);
    if (!c.result) continue;
    EXPECT_EQ(out.Size, 16384);
    EXPECT_EQ(out.MediaType, 0);
    EXPECT_EQ(out.RecentVisitDtTm, 1700000000);
    EXPECT_EQ(out.bCustomFace, c.customFace);
    EXPECT_EQ(out.bBitmapReady, c.customFace);
    if (c.customFace) {
      std::shared_ptr<plat::Bitmap> small = plat::FindBitmap(out.pBmp16);
      ASSERT_TRUE(small);
      EXPECT_EQ(small->Width(), 16);
      // The small bitmap has the colour of the picture file, which shows that it was drawn and not
      // merely created.
      EXPECT_EQ(small->Pixel(3, 3), plat::Rgb(9, 8, 7));
    }
  }
  // Exactly one face succeeds and keeps its six bitmaps in the entry.
  EXPECT_EQ(plat::BitmapCount(), bitmaps + 6) << "the failed face freed what it made";
  // ".bmp" and the digest name the same row as the digest's picture: the
  // later look-up updated it.
  const std::string zero(32, '0');
  EXPECT_EQ(Rows(),
            "T|" + hex + "|0|F|" + zero + "|.bmp" + hex + "|16384\n"
            "T|" + hex + "|0|T|" + zero + "|" + hex + ".bmp|16384\n"
            "T|" + std::string(32, 'e') + "|0|F|" + zero + "|" + std::string(32, 'e') + ".jpg|16384\n");
  EXPECT_TRUE(m_install.LogLines().empty()) << "a row already present is updated, not inserted twice";
}

TEST_F(RichMediaTest, TheStatementsOnTheTable) {
  RichMediaResRecord r = Picture(0xAB, 0xCD, std::string(64, 'n'));
  // The insert has to end the name itself, and it does so in the caller's record, as the next
  // check shows.
  std::memset(r.FileName, 'n', sizeof(r.FileName));  // 65 bytes, no terminator
  EXPECT_TRUE(IActEnv_AddRichMediaRes_SQLite(&r, 42));
  EXPECT_EQ(std::string(r.FileName), std::string(64, 'n'));
  ClearLog();
  // The digest and flag are already in the table, so the insert fails and leaves exactly one line
  // in the log.
  EXPECT_FALSE(IActEnv_AddRichMediaRes_SQLite(&r, 43)) << "the row exists: the insert did not run";
  EXPECT_EQ(m_install.LogLines(),
            std::vector<std::string>{"IActEnv_AddRichMediaRes_SQLite() error: g_pfExcuteSqlite3DML() return failure"});
  RichMediaResRecord face = r;
  // The same digest with the other flag is a row of its own, so this insert succeeds where the one
  // before failed.
  face.bCustomFace = 1;
  EXPECT_TRUE(IActEnv_AddRichMediaRes_SQLite(&face, 44));
  face.Size = 9;
  // The apostrophe would break a statement put together as text; it arrives whole because the name
  // is bound as a parameter.
  zv::PutText(face.FileName, "it's.bmp");
  IActEnv_UpdateRichMediaRes(&face);
  EXPECT_EQ(Rows(), "T|" + std::string(16, 'a').replace(0, 16, "abababababababab") + "abababababababab|3|F|"
                        "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd|" + std::string(64, 'n') + "|271\n"
                        "T|abababababababababababababababab|3|T|cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd|it's.bmp|9\n");
  // The plain row keeps the 42 it was inserted with. The face was inserted with 44, but the update
  // replaced that with the clock's time.
  EXPECT_EQ(Sqlite(AccountDb(), "SELECT RecentVisitDtTm FROM RICHMEDIA_RES ORDER BY bCustomFace;"), "42\n1700000000\n");
  IActEnv_DeleteRichMediaRes_SQLite(r.SrcUrlMD5);
  EXPECT_EQ(Rows(), "") << "the custom and the plain row alike";

  // With more than 1000 rows the recent list is the 1000 used last.
  Sqlite(AccountDb(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
                      "INSERT INTO RICHMEDIA_RES (Status, SrcUrlMD5, bCustomFace, RecentVisitDtTm) "
                      "SELECT 'T', printf('%032x', i), 'F', i FROM n;");
  dbtest::g_calls.clear();
  IActEnv_LoadRichMediaRes_RecentList();
  CTableBuffer tb;
  ASSERT_TRUE(LastTable(tb));
  ASSERT_EQ(tb.GetRowCount(), 1000);
  // Times 1 to 1001 were inserted, so the newest 1000 run from 1001 down to 2 and only the row
  // with time 1 is left out.
  EXPECT_EQ(tb.GetCell(0, "RecentVisitDtTm")->GetInt64(), 1001);
  EXPECT_EQ(tb.GetCell(999, "RecentVisitDtTm")->GetInt64(), 2);
  // Repeats the text of kSelectRecent and expects the index to supply the order, without a
  // separate sorting step. The two texts have to be changed together.
  EXPECT_EQ(Sqlite(AccountDb(), "EXPLAIN QUERY PLAN SELECT Status, SrcUrlMD5, MediaType, bCustomFace, ContentMD5, "
                                "FileName, Size, RecentVisitDtTm FROM RICHMEDIA_RES ORDER BY RecentVisitDtTm DESC "
                                "LIMIT 1000;"),
            "QUERY PLAN\n`--SCAN RICHMEDIA_RES USING INDEX RICHMEDIA_RES_RECENT\n");
}

// A decoder of the test's own: the row into the hash, as the real ones do.
int32_t RowIntoHash(const uint8_t* block, uint32_t length) {
  // Noted even when there is no row, so a test can tell a select that found nothing from one that
  // never ran.
  dbtest::g_calls.push_back({"RowIntoHash", {}, -1});
  CTableBuffer tb;
  // Without a row nothing goes into the hash, and the look-up that started the select therefore
  // answers 0.
  if (!tb.LoadFromBuffer(block, length) || tb.GetRowCount() == 0) return 1;
  // The entry is handed to the hash by RichMediaResHash_Add and is not freed here. Its key must be
  // the 16 binary bytes, since the look-ups search by them and not by the text.
  auto* e = new RichMediaCacheEntry();
  std::string url(tb.GetCell(0, "SrcUrlMD5")->GetText());
  VekorEncdecHex2Bin(url.c_str(), 32, e->abKey);
  std::memcpy(e->Record.SrcUrlMD5, e->abKey, 16);
  e->Record.Size = static_cast<int32_t>(tb.GetCell(0, "Size")->GetInt64());
  zv::PutText(e->Record.FileName, tb.GetCell(0, "FileName")->GetText());
  RichMediaResHash_Add(e);
  return 1;
}

TEST_F(RichMediaTest, TableLookUpsAnswerOnlyWhatTheHashHolds) {
  const std::string faces = m_install.install() + "DefaultFace/";
  ASSERT_TRUE(plat::CreateFolder(faces));
  const std::string hex = kHexA, other = std::string(32, 'c');
  // Both files exist, so both names get as far as the select and only the table decides. Their
  // contents do not matter, as only existence is checked.
  ASSERT_TRUE(plat::WriteFile(faces + hex + ".bmp", "x"));
  ASSERT_TRUE(plat::WriteFile(faces + other + ".bmp", "x"));
  RichMediaResRecord row = Picture(0, 0, hex + ".bmp", 1);
  VekorEncdecHex2Bin(kHexA, 32, row.SrcUrlMD5);
  row.Size = 555;
  ASSERT_TRUE(IActEnv_AddRichMediaRes_SQLite(&row, 1));

  // Only the load callback is replaced. The download one still just records its call, which gives
  // a decoder that stores nothing.
  TZvDbCallbacks cb = dbtest::RecordingCallbacks();
  cb.pfLoadRichMediaRes = RowIntoHash;
  zv::SetDbCallbacks(cb);
  struct Case {
    std::string name;
    int32_t bDownload;
    int32_t result;
    std::vector<std::string> decoders;
  } cases[] = {
      {other + ".bmp", 0, 0, {"RowIntoHash"}},          // selected, but no row
      {hex + ".bmp", 1, 0, {"DownloadRichMediaRes"}},   // a decoder that stores nothing
      {hex + ".bmp", 0, 1, {"RowIntoHash"}},            // now in the hash
      {hex + ".bmp", 0, 1, {}},                          // answered from the hash
      {"x" + hex + ".bmp", 0, 0, {}},                    // no digest before the dot
      {".bmp", 0, 0, {}},
      {std::string(32, 'd') + ".bmp", 0, 0, {}},         // no picture file: no select
  };
  // Order matters: the hash stays empty through the second case, is filled by the third and
  // answers the fourth without a select.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.bDownload));
    dbtest::g_calls.clear();
    RichMediaResRecord out{};
    EXPECT_EQ(IActEnv_GetRichMediaResByFileName_SQLite(c.bDownload, c.name.c_str(), &out), c.result);
    EXPECT_EQ(Decoders(), c.decoders);
    // A failed look-up must leave the record as it was, so the size stays 0.
    EXPECT_EQ(out.Size, c.result ? 555 : 0) << "filled only with the row";
  }
  // The digest form takes the name from the caller's record.
  RichMediaResRecord byUrl{};
  std::memcpy(byUrl.SrcUrlMD5, row.SrcUrlMD5, 16);
  // The record has no file name, so this can succeed only because the row is already in the hash.
  EXPECT_EQ(IActEnv_GetRichMediaResByUrlMD5_SQLite(0, row.SrcUrlMD5, &byUrl), 1);
  EXPECT_EQ(byUrl.Size, 555);
  RichMediaResRecord noName{};
  uint8_t unknown[16] = {9};
  // Neither in the hash nor given a name: the look-up ends before any select.
  EXPECT_EQ(IActEnv_GetRichMediaResByUrlMD5_SQLite(0, unknown, &noName), 0);

  // A full hash drops its oldest entries before the next select.
  g_pRichMediaResHash->nCapacity = g_pRichMediaResHash->nCount;
  g_pRichMediaResHash->nDropCount = 5;
  dbtest::g_calls.clear();
  RichMediaResRecord out{};
  // This digest has no row, so the answer is still 0; the recorded decoder shows that the select
  // ran after the drop.
  EXPECT_EQ(IActEnv_GetRichMediaResByFileName_SQLite(0, (other + ".bmp").c_str(), &out), 0);
  EXPECT_EQ(Decoders(), std::vector<std::string>{"RowIntoHash"});
}

TEST_F(RichMediaTest, TheBitmapMembersWorkOnlyWithTheStore) {
  RichMediaResRecord r{};
  // Without a store in the slot nothing is created, and the drawing call after it does nothing
  // either.
  EXPECT_FALSE(IActEnv_RichMediaRes_CreateBitmapList(&r));
  IActEnv_RichMediaRes_LoadBitmapListByOnlineLarge(&r);
  EXPECT_EQ(r.pBmp40, 0u);
  g_pZvActStorage->aSlots[kActSlotRichMediaRes].pStore = reinterpret_cast<IZvXMLDocStorage*>(&r);  // only looked at
  EXPECT_TRUE(IActEnv_RichMediaRes_CreateBitmapList(&r));
  EXPECT_EQ(r.bBitmapReady, 1);
  std::shared_ptr<plat::Bitmap> large = plat::FindBitmap(r.pBmp40);
  ASSERT_TRUE(large);
  // Stands in for a loaded picture: the large bitmap is filled, and the drawing must carry its
  // colour over to the smaller ones.
  large->Fill(plat::Rgb(200, 100, 0));
  IActEnv_RichMediaRes_LoadBitmapListByOnlineLarge(&r);
  EXPECT_EQ(plat::FindBitmap(r.pBmp20)->Pixel(1, 1), plat::Rgb(200, 100, 0));
  // The slot points at a local record, so it is emptied before the fixture tears down the storage.
  g_pZvActStorage->aSlots[kActSlotRichMediaRes].pStore = nullptr;
  // This record was never added to the list, so no entry owns its bitmaps and the test destroys
  // them itself.
  for (uint32_t h : {r.pBmp16, r.pBmp16Gray, r.pBmp20, r.pBmp20Gray, r.pBmp40, r.pBmp40Gray}) plat::DestroyBitmap(h);
}

TEST_F(RichMediaTest, EveryFailureLineAsItsExportWordsIt) {
  // With the database closed each statement below must fail, and its log line must carry the name
  // of the function that ran it.
  zv::DbClose(g_hAccountEnvDB);
  // Static, because lambdas without captures can use only such local variables.
  static RichMediaResRecord r{};
  static const uint8_t digest[16] = {};
  ExpectFailureLines({
      {[] { IActEnv_LoadRichMediaRes(digest, dbtest::LoadRichMediaRes); }, "IActEnv_LoadRichMediaRes"},
      {[] { IActEnv_LoadRichMediaRes(digest, nullptr); }, "IActEnv_LoadRichMediaRes"},
      {[] { IActEnv_LoadRichMediaRes_RecentList(); }, "IActEnv_LoadRichMediaRes_RecentList"},
      {[] { EXPECT_FALSE(IActEnv_AddRichMediaRes_SQLite(&r, 1)); }, "IActEnv_AddRichMediaRes_SQLite"},
      {[] { IActEnv_UpdateRichMediaRes(&r); }, "IActEnv_UpdateRichMediaRes"},
      {[] { IActEnv_DeleteRichMediaRes_SQLite(digest); }, "IActEnv_DeleteRichMediaRes_SQLite"},
  });
}

}  // namespace
