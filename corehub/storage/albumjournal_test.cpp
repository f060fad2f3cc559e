/*
 * Checks how an album's document and fragment files are put back from journals lying beside them.
 * The fixture builds a store over files that hold new content; each test then plants the begin
 * marker and journals itself and calls RollbackCopyingFiles. The marker decides the outcome: with
 * it the journals are played back, without it they are only removed. After a success none of the
 * album's companion files may remain, while after a failure the planted ones must still be there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corehub/storage/configbase.h"
#include "corehub/storage/storage_fixture.h"
#include "corehub/storage/xmldocstorage.h"
#include "platform/files.h"

namespace {

// The overrides do nothing, so what a test sees comes from the base class's file handling alone.
class Album : public IZvXMLDocStorage {
 public:
  using IZvXMLDocStorage::IZvXMLDocStorage;
  bool Initial() override { return true; }
  void MarkModified() override {}
  void Reserved() override {}
  bool RebuildXML() override { return true; }
};

// Builds the 16-byte head of a fragment journal: position and length of piece 1, then of piece 2.
// The bytes of both pieces follow with no gap, so Head(2, 3, 40, 2) + "abcxy" puts abc at offset 2
// and xy at offset 40.
std::string Head(int32_t pos1, int32_t len1, int32_t pos2, int32_t len2) {
  std::string h(16, '\0');
  int32_t v[4] = {pos1, len1, pos2, len2};
  std::memcpy(h.data(), v, 16);  // little-endian, as on x86
  return h;
}

class JournalTest : public sttest::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    ASSERT_TRUE(plat::CreateFolders(Base() + "Mv/Trip.box.files/"));
    album = std::make_unique<Album>(Base() + "Mv\\Trip.box.zv!", nullptr);
    ASSERT_TRUE(plat::WriteFile(album->m_strFullPath, "new document"));
    ASSERT_TRUE(plat::WriteFile(album->m_strPrvFile, std::string(64, 'N')));
  }
  // The marker is written empty, as its existence is what counts. A failed ASSERT here leaves only
  // this helper, not the calling test.
  void Marker() { ASSERT_TRUE(plat::WriteFile(album->m_strBeginMarker, "")); }
  bool NoCompanions() {
    for (const std::string* p : {&album->m_strBeginMarker, &album->m_strDocJournal, &album->m_strPrvJournal,
                                 &album->m_strPrv2Journal, &album->m_strResJournal, &album->m_strRes2Journal})
      if (plat::FileExists(*p)) return false;
    return true;
  }
  std::unique_ptr<Album> album;
};

TEST_F(JournalTest, WithoutTheMarkerStrayJournalsGo) {
  ASSERT_TRUE(plat::WriteFile(album->m_strDocJournal, "old document"));
  // A well-formed journal, so that playing it back by mistake would show as oooo at 0 and pppp at
  // 8.
  ASSERT_TRUE(plat::WriteFile(album->m_strPrvJournal, Head(0, 4, 8, 4) + "oooopppp"));
  EXPECT_TRUE(album->RollbackCopyingFiles());
  EXPECT_TRUE(NoCompanions());
  EXPECT_EQ(Read(album->m_strFullPath), "new document");
  EXPECT_EQ(Read(album->m_strPrvFile), std::string(64, 'N'));

  Marker();  // a marker without journals goes too
  EXPECT_TRUE(album->RollbackCopyingFiles());
  EXPECT_TRUE(NoCompanions());
}

TEST_F(JournalTest, PutsTheDocumentAndThePiecesBack) {
  Marker();
  ASSERT_TRUE(plat::WriteFile(album->m_strDocJournal, "old document, longer"));
  ASSERT_TRUE(plat::WriteFile(album->m_strPrvJournal, Head(2, 3, 40, 2) + "abc" "xy"));
  ASSERT_TRUE(plat::WriteFile(album->m_strRes2File, std::string(8, 'R')));
  // Piece 1 has length 0, so z is piece 2 and replaces the byte at offset 6.
  ASSERT_TRUE(plat::WriteFile(album->m_strRes2Journal, Head(4, 0, 6, 1) + "z"));  // an empty piece
  EXPECT_TRUE(album->RollbackCopyingFiles());
  EXPECT_EQ(Read(album->m_strFullPath), "old document, longer");
  std::string prv(64, 'N');
  prv.replace(2, 3, "abc");
  prv.replace(40, 2, "xy");
  EXPECT_EQ(Read(album->m_strPrvFile), prv);
  EXPECT_EQ(Read(album->m_strRes2File), "RRRRRRzR");
  EXPECT_TRUE(NoCompanions());
  EXPECT_TRUE(plat::ListFolder(Base() + "Mv/", "*.saving~").empty());
}

TEST_F(JournalTest, APieceLongerThanTwoMegabytesIsCut) {
  Marker();
  const uint32_t max = zv::kJournalPieceMax;
  std::string piece1(max, 'a');
  // The head claims max + 10 bytes for piece 1, but only max are stored before bcd. The length
  // must be cut before piece 2 is located, or the reader would look 10 bytes too far.
  ASSERT_TRUE(plat::WriteFile(album->m_strPrvJournal,
                              Head(0, static_cast<int32_t>(max + 10), static_cast<int32_t>(max + 100), 3) + piece1 + "bcd"));
  EXPECT_TRUE(album->RollbackCopyingFiles());
  std::string prv = Read(album->m_strPrvFile);
  ASSERT_EQ(prv.size(), max + 103u);
  EXPECT_EQ(prv.find_first_not_of('a'), max);                  // the first 2 MB only
  EXPECT_EQ(prv.substr(max, 100), std::string(100, '\0'));    // never written
  EXPECT_EQ(prv.substr(max + 100), "bcd");                     // piece 2 follows the cut piece 1
}

TEST_F(JournalTest, FailuresLeaveMarkerAndJournals) {
  // Each journal breaks one rule: 15 bytes are one less than a head, and "piece 1 short" promises
  // 8 bytes but holds 3.
  struct Case {
    const char* name;
    std::string journal;  // of the prv file
    bool removeFragment;
  } cases[] = {
      {"short head", std::string(15, '\0'), false},
      {"piece 1 short", Head(0, 8, 20, 2) + "abc", false},
      {"piece 2 short", Head(0, 2, 20, 4) + "ab" "xy", false},
      {"negative position", Head(-1, 2, 0, 0) + "ab", false},
      {"negative length", Head(0, -2, 0, 0), false},
      {"fragment file missing", Head(0, 2, 0, 0) + "ab", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Marker();
    ASSERT_TRUE(plat::WriteFile(album->m_strDocJournal, "old document"));
    ASSERT_TRUE(plat::WriteFile(album->m_strPrvJournal, c.journal));
    // The journal of this case is valid; only its target is gone.
    if (c.removeFragment) plat::DeleteFile(album->m_strPrvFile);
    EXPECT_FALSE(album->RollbackCopyingFiles());
    EXPECT_TRUE(plat::FileExists(album->m_strBeginMarker));
    EXPECT_TRUE(plat::FileExists(album->m_strDocJournal));
    EXPECT_TRUE(plat::FileExists(album->m_strPrvJournal));
    album->DeleteCopyingFiles();
    EXPECT_TRUE(NoCompanions());
    // The next case needs the fragment file again, whole.
    ASSERT_TRUE(plat::WriteFile(album->m_strPrvFile, std::string(64, 'N')));
  }
}

TEST_F(JournalTest, AlbumsOfOneFolderRollBackIndependently) {
  // Trip's change is pending; Home, in the same folder, has none.
  Marker();
  ASSERT_TRUE(plat::WriteFile(album->m_strDocJournal, "old document"));
  // Home shares the folder but not the name, so its rollback must leave Trip's companions alone.
  Album home(Base() + "Mv\\Home.box.zv!", nullptr);
  EXPECT_TRUE(home.RollbackCopyingFiles());
  EXPECT_TRUE(plat::FileExists(album->m_strBeginMarker));
  EXPECT_TRUE(plat::FileExists(album->m_strDocJournal));
  EXPECT_TRUE(album->RollbackCopyingFiles());
  EXPECT_EQ(Read(album->m_strFullPath), "old document");

  // Not an album: nothing to roll back, nothing deleted.
  Album settings(Base() + "Mv\\Trip.cfg.zv!", nullptr);
  // The successful rollback took the marker away. The settings store shares the stem Trip, so a
  // match on the stem alone would delete it.
  Marker();
  EXPECT_TRUE(settings.RollbackCopyingFiles());
  EXPECT_TRUE(plat::FileExists(album->m_strBeginMarker));
}

}  // namespace
