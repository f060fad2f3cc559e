/*
 * Drives the IMsgBox_ functions against a real box on disk: refused handles, item records, the
 * folder and file parts, the file list, and storing, reading and updating. The fixture creates a
 * box and loads it into a tree view, and takes both down after each test. Items are made through
 * the exports and then either handed to a list or the store, or freed by the test, so the
 * ownership rules are exercised along with the results.
 */
#include "corehub/stores/msgbox_exports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/records.h"
#include "corehub/storage/qelo_fixture.h"
#include "corehub/storage/qeloitems.h"
#include "corehub/stores/msgbox.h"
#include "platform/files.h"

namespace {

// Makes n bytes in which misplaced data shows. As 131 is odd, i * 131 runs through all 256 byte
// values before it repeats, and i / 977 shifts the run now and then. At i = 2 the byte is 262 &
// 0xFF = 6.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  return s;
}

// The four paging numbers differ, so a mixed-up field shows in the record. The caller owns the
// item.
TMsgFileItem* NewFile(const char* id, const char* url) {
  TMsgFileItem* item = nullptr;
  EXPECT_TRUE(IMsgBox_NewMsgFileItem(id, url, 1, 2, 3, 4, 40000.5, &item));
  return item;
}

class MsgBoxExportsTest : public sttest::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    zv::OwnQeloItems(tv);
    path = Base() + "Mv/Box.box.zv!";
    box = std::make_unique<IZvMsgBox>(path, &doc);
    // The box must be created before IMsgBox_LoadXML, which fills the tree from the box's
    // document.
    ASSERT_TRUE(box->CreateNewBox("Box", "My box"));
    ASSERT_TRUE(IMsgBox_LoadXML(box.get(), &tv));
  }
  void TearDown() override {
    // The box goes first, because it works on the tree and the document by pointer.
    box.reset();
    tv.Clear();
    StorageTest::TearDown();
  }

  plat::XmlDocument doc;
  plat::TreeView tv;
  std::string path;
  std::unique_ptr<IZvMsgBox> box;
};

TEST_F(MsgBoxExportsTest, NullHandlesAreRefused) {
  char text[512] = "x";
  auto rec = std::make_unique<QeloItemRecord>();
  IMsgBox_GetFullpathQeloFName(nullptr, text);
  // The function returns before it clears the buffer, so the old text is still there.
  EXPECT_STREQ(text, "x");
  EXPECT_FALSE(IMsgBox_GetValid(nullptr));
  EXPECT_FALSE(IMsgBox_Initial(nullptr));
  EXPECT_FALSE(IMsgBox_LoadFile(nullptr));
  EXPECT_FALSE(IMsgBox_LoadXML(nullptr, &tv));
  EXPECT_FALSE(IMsgBox_CheckRollback(nullptr));
  EXPECT_FALSE(IMsgBox_Update2DiskCache(nullptr));
  EXPECT_FALSE(IMsgBox_LoadMsgFileItem(nullptr, "a", text, sizeof text));
  // The item is null too, so no item is left without an owner by the refusal.
  EXPECT_FALSE(IMsgBox_SaveDirItem(nullptr, tv.GetFirstNode(), nullptr));
  EXPECT_FALSE(IMsgBox_IsQeloItemFile(nullptr));
  IMsgBox_GetQeloItemChunk(nullptr, rec.get());
  EXPECT_EQ(IMsgBox_GetFileListCount(nullptr), 0);
  EXPECT_EQ(IMsgBox_GetFileListItemPtrByIndex(nullptr, 0), nullptr);
  EXPECT_EQ(IMsgBox_GetFileListItemIndexByName(nullptr, "a"), -1);
  EXPECT_EQ(IMsgBox_GetFileListItemIndexByObject(nullptr, nullptr), -1);
  // Here the null is the out pointer: with nowhere to put the item, none is made.
  EXPECT_FALSE(IMsgBox_NewQeloItem(0, "a", "b", "c", nullptr));
  IMsgBox_DeleteQeloItem(nullptr);
  IMsgBox_DeleteMsgFileItem(nullptr);
  IMsgBox_GetFullpathQeloFName(box.get(), text);
  EXPECT_EQ(text, path);
}

TEST_F(MsgBoxExportsTest, NewItemsCarryTheirDefaultsIntoTheRecord) {
  TQeloItem* folder = nullptr;
  ASSERT_TRUE(IMsgBox_NewQeloItem(0x100, "dir", "Title", "./dir", &folder));  // low byte 0: a folder
  EXPECT_FALSE(IMsgBox_IsQeloItemFile(folder));
  TMsgFileItem* file = NewFile("f", "./dir/f");
  EXPECT_TRUE(IMsgBox_IsQeloItemFile(file));
  auto rec = std::make_unique<QeloItemRecord>();
  for (TQeloItem* item : {folder, static_cast<TQeloItem*>(file)}) {
    // The fill makes a byte that the call skips differ from one it sets to zero.
    std::memset(rec.get(), 0x77, sizeof *rec);
    IMsgBox_GetQeloItemChunk(item, rec.get());
    EXPECT_EQ(rec->bRead, 1);
    EXPECT_EQ(rec->nStoreMark, 2);
    EXPECT_EQ(rec->i32BkgdColor, 15203070);
    EXPECT_EQ(rec->bItemValid, 1);
    EXPECT_EQ(rec->abPad3937[0], 0x77);  // not written
  }
  // The record still holds the file, which was last in the loop. The relative address has lost its
  // leading "./", while szUrl keeps it.
  EXPECT_STREQ(rec->szRelUrl, "dir/f");
  EXPECT_STREQ(rec->szUrl, "./dir/f");
  EXPECT_EQ(rec->bIsFile, 1);
  EXPECT_EQ(rec->i8Type, 1);
  auto paging = MsgFileItemRecord{};
  IMsgBox_GetMsgFileItemChunk(file, &paging);
  EXPECT_EQ(paging.i32StartPageNo, 1);
  EXPECT_EQ(paging.i32EndPgRowCount, 4);
  EXPECT_EQ(paging.dtUpdate, 40000.5);
  // Neither item went into a list or the store, so the test frees both.
  IMsgBox_DeleteQeloItem(folder);
  IMsgBox_DeleteMsgFileItem(file);
}

TEST_F(MsgBoxExportsTest, RecordCopiesCutTextsAndKeepTheMadeFlagAndTheList) {
  TQeloItem* folder = nullptr;
  ASSERT_TRUE(IMsgBox_NewQeloItem(0, "dir", "t", "./dir", &folder));
  // The list owns the three files from here on; IMsgBox_ClearFileList frees them below.
  for (const char* id : {"a", "b", "c"}) IMsgBox_AttachFileListMsgFileItem(folder, NewFile(id, id));
  auto rec = std::make_unique<QeloItemRecord>();
  IMsgBox_GetQeloItemChunk(folder, rec.get());
  EXPECT_EQ(rec->nFileListCount, 3);
  std::string longTitle(600, 'T');
  // Fills all 512 bytes without a null, so reading it back depends on the array bound.
  std::memcpy(rec->szTitle, longTitle.data(), sizeof rec->szTitle);  // no terminator
  std::strcpy(rec->szTag, "tag");
  // A false count and a cleared made flag, both of which the setter has to ignore.
  rec->nFileListCount = 9;
  rec->bItemValid = 0;
  rec->ui32FromZvidHigh = 7;
  rec->ui32FromZvidLow = 9;
  IMsgBox_SetQeloItemChunk(folder, rec.get());
  EXPECT_EQ(folder->m_strTitle, std::string(512, 'T'));
  EXPECT_EQ(folder->m_strTag, "tag");
  // High 7 and low 9 must join as 7 * 2^32 + 9; swapped halves would give a different number.
  EXPECT_EQ(folder->m_ui64FromZvid, (uint64_t{7} << 32) | 9);
  EXPECT_EQ(folder->m_bItemValid, 1);
  EXPECT_EQ(IMsgBox_GetFileListCount(folder), 3);
  IMsgBox_GetQeloItemChunk(folder, rec.get());
  // TextIn accepted 512 letters, but TextOut gives up the last byte for the terminator, so 511
  // come back.
  EXPECT_EQ(std::string(rec->szTitle), std::string(511, 'T'));
  IMsgBox_ClearFileList(folder);
  EXPECT_EQ(IMsgBox_GetFileListCount(folder), 0);
  IMsgBox_DeleteQeloItem(folder);
}

TEST_F(MsgBoxExportsTest, FolderAndFileChunksActOnTheirOwnKindOnly) {
  // Lives on the stack, so it must not be attached or deleted.
  TMsgFolderItem folder("dir", "./dir");
  TMsgFileItem* file = NewFile("f", "f");
  MsgFolderItemRecord in{};
  in.ui16SrvCls = 3;
  in.ui32ZvidHigh = 1;
  in.ui32ZvidLow = 2;
  std::strcpy(in.szNickname, "nickname");
  in.i32Count = 5;
  in.dtUpdate = 41000.25;
  IMsgBox_SetMsgFolderItemChunk(&folder, &in);
  // Set on the item directly, so that the getter has to cut: 12 letters and a null fit the field.
  folder.m_strNickname = "a nickname of many letters";
  MsgFolderItemRecord out;
  std::memset(&out, 0x55, sizeof out);
  IMsgBox_GetMsgFolderItemChunk(&folder, &out);
  EXPECT_EQ(out.ui16SrvCls, 3);
  EXPECT_EQ(out.ui32ZvidHigh, 1u);
  EXPECT_STREQ(out.szNickname, "a nickname o");
  EXPECT_EQ(out.i32Count, 5);
  EXPECT_EQ(out.dtUpdate, 41000.25);
  EXPECT_EQ(out.abPad2[0], 0x55);
  std::memset(&out, 0x55, sizeof out);
  IMsgBox_GetMsgFolderItemChunk(file, &out);  // a file: untouched
  // Two untouched fill bytes read as one 16-bit number.
  EXPECT_EQ(out.ui16SrvCls, 0x5555);
  MsgFileItemRecord paging{9, 9, 9, 9, 9};
  // A folder has no file part, so the nines must survive; they then serve as input for the real
  // file, whose end page was 2.
  IMsgBox_GetMsgFileItemChunk(&folder, &paging);
  EXPECT_EQ(paging.i32StartPageNo, 9);
  IMsgBox_SetMsgFileItemChunk(file, &paging);
  EXPECT_EQ(file->m_i32EndPageNo, 9);
  IMsgBox_DeleteMsgFileItem(file);
}

TEST_F(MsgBoxExportsTest, FileListTakesFileItemsWithAnIdOnly) {
  TQeloItem* folder = nullptr;
  ASSERT_TRUE(IMsgBox_NewQeloItem(0, "dir", "t", "./dir", &folder));
  TMsgFileItem* a = NewFile("a", "a");
  TMsgFileItem* noId = NewFile("", "x");
  TQeloItem* plain = nullptr;
  // Its flag says file, but its class is plain TQeloItem, so only the class check in the attach
  // function can turn it away.
  ASSERT_TRUE(IMsgBox_NewQeloItem(1, "p", "t", "p", &plain));
  IMsgBox_AttachFileListMsgFileItem(folder, a);
  IMsgBox_AttachFileListMsgFileItem(folder, noId);
  IMsgBox_AttachFileListMsgFileItem(folder, plain);  // no file item: its file part would be read
  EXPECT_EQ(IMsgBox_GetFileListCount(folder), 1);
  EXPECT_EQ(IMsgBox_GetFileListItemIndexByName(folder, "a"), 0);
  EXPECT_EQ(IMsgBox_GetFileListItemIndexByName(folder, "zz"), -1);
  EXPECT_TRUE(IMsgBox_IsObjectOfFileListByIndex(folder, a, 0));
  EXPECT_FALSE(IMsgBox_IsObjectOfFileListByIndex(folder, a, 1));
  EXPECT_EQ(IMsgBox_GetFileListItemPtrByIndex(folder, 0), a);
  EXPECT_EQ(IMsgBox_GetFileListItemPtrByIndex(folder, 1), nullptr);

  // A file item has no list: every sibling answers as for a missing entry.
  EXPECT_EQ(IMsgBox_GetFileListCount(a), 0);
  EXPECT_EQ(IMsgBox_GetFileListItemIndexByObject(a, a), -1);
  EXPECT_EQ(IMsgBox_GetFileListItemIndexByName(a, "a"), -1);
  IMsgBox_AttachFileListMsgFileItem(a, noId);
  EXPECT_EQ(IMsgBox_GetFileListCount(a), 0);

  // Index 5 is not in the list and must change nothing; index 0 then takes a out without freeing
  // it.
  IMsgBox_DetachFileListMsgFileItem(folder, 5);
  IMsgBox_DetachFileListMsgFileItem(folder, 0);
  EXPECT_EQ(IMsgBox_GetFileListItemIndexByObject(folder, a), -1);
  EXPECT_STREQ(a->m_strId.c_str(), "a");  // still usable
  // With a back at index 0, b gets index 1, so the delete below frees b and leaves a.
  IMsgBox_AttachFileListMsgFileItem(folder, a);
  IMsgBox_AttachFileListMsgFileItem(folder, NewFile("b", "b"));
  IMsgBox_DeleteFileListItem(folder, 7);
  IMsgBox_DeleteFileListItem(folder, 1);
  EXPECT_EQ(IMsgBox_GetFileListCount(folder), 1);
  IMsgBox_ClearFileList(folder);  // frees a
  IMsgBox_DeleteQeloItem(folder);
  // The two refused items never became the list's, so they are freed here.
  IMsgBox_DeleteMsgFileItem(noId);
  IMsgBox_DeleteQeloItem(plain);
}

TEST_F(MsgBoxExportsTest, AStoredItemReadsBackWholeOnlyIntoABufferThatHoldsIt) {
  const std::string content = Pattern(100000);
  TMsgFileItem* item = NewFile("f", "./f");
  // The placing size is larger than the content, so the length read back must be 100000 and not
  // 131072.
  ASSERT_TRUE(IMsgBox_SaveMsgFileItem(box.get(), tv.GetFirstNode(), item, content.data(), 131072,
                                      static_cast<uint32_t>(content.size())));
  auto rec = std::make_unique<QeloItemRecord>();
  IMsgBox_GetQeloItemChunk(item, rec.get());
  uint32_t length;
  // The length lies 20 bytes into the location block. It is copied out because a byte array need
  // not be aligned for a 32-bit read.
  std::memcpy(&length, rec->abFileLoc + 20, 4);
  ASSERT_EQ(length, content.size());

  std::string out(content.size(), '\x55');
  // One byte too small: the load must refuse and leave the fill in place.
  EXPECT_FALSE(IMsgBox_LoadMsgFileItem(box.get(), "./f", out.data(), length - 1));
  EXPECT_EQ(out, std::string(content.size(), '\x55'));
  // Stored as "./f" and asked for as "/f"; both lead to the same item.
  ASSERT_TRUE(IMsgBox_LoadMsgFileItem(box.get(), "/f", out.data(), length));
  const std::string original = install.program() + "original", loaded = install.program() + "loaded";
  ASSERT_TRUE(plat::WriteFile(original, content));
  ASSERT_TRUE(plat::WriteFile(loaded, out));
  int rc = 1;
  // cmp and md5sum are outside programs, so the comparison does not rest on the code under test.
  zvtest::RunCommand("cmp -s '" + original + "' '" + loaded + "'", &rc);
  EXPECT_EQ(rc, 0);
  std::string sum = zvtest::RunCommand("md5sum '" + loaded + "'", &rc).substr(0, 32);
  std::string saved = Read(path);
  EXPECT_NE(saved.find("content_id=\"" + sum + "\""), std::string::npos) << sum;
  EXPECT_TRUE(WellFormed(saved));
}

TEST_F(MsgBoxExportsTest, UpdateWritesTheTreeAndSavesOnlyALoadedStore) {
  TQeloItem* sub = nullptr;
  ASSERT_TRUE(IMsgBox_NewQeloItem(0, "sub", "Sub", "./sub", &sub));
  // The store takes the folder item, so the test does not free it.
  ASSERT_TRUE(IMsgBox_SaveDirItem(box.get(), tv.GetFirstNode(), sub));
  box->bDirty = 0;
  EXPECT_TRUE(IMsgBox_Update2DiskCache(box.get()));
  EXPECT_EQ(box->bDirty, 0);
  EXPECT_NE(Read(path).find("Sub"), std::string::npos);

  plat::XmlDocument otherDoc;
  // Neither loaded nor bound to a tree, so the update must fail without creating the file.
  IZvMsgBox never(Base() + "Mv/Other.box.zv!", &otherDoc);
  EXPECT_FALSE(IMsgBox_Update2DiskCache(&never));
  EXPECT_FALSE(plat::FileExists(Base() + "Mv/Other.box.zv!"));
}

}  // namespace
