/*
 * Checks the values that freshly made items carry, the relative url, the type names and who frees
 * what. The first tests build items directly or through zv::NewMsgFileItem and compare their
 * fields. The last two cover ownership: a folder must release its list but not the files in it,
 * and a tree view with the hook installed must release every item once. Double frees and leaks
 * show up through the memory checker rather than through an expectation.
 */
#include "corehub/storage/qeloitems.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "corehub/runtime/vekorservice.h"
#include "corehub/storage/qelobase.h"
#include "platform/clock.h"
#include "platform/treeview.h"

namespace {

TEST(QeloItems, ConstructionValues) {
  // m_dtDate is read from the clock at construction. The fixed clock is installed before now is
  // taken and before the items are made, so the comparison below cannot drift.
  plat::ManualClock clock(1'300'000'000'000);
  plat::SetClock(&clock);
  const double now = VekorLocalNowDateTime();
  const uint8_t zero[16] = {};

  TMsgFileItem one("f1");
  TMsgFileItem seven("f2", "./a/b.jpg", 3, 4, 5, 6, 40000.5);
  TMsgFolderItem folder("d", "./d");
  // Kind 1 made through the general constructor keeps type 12 and link type 1, whereas
  // TMsgFileItem changes them to 1 and 0.
  TQeloItem generic(1, "g", "Title", "u");
  struct Case {
    const TQeloItem* item;
    const char* name;
    int32_t isFile;
    int8_t type;
    int32_t link;
    const char* title;
    const char* url;
    const char* relUrl;
  } cases[] = {
      {&one, "file(id)", 1, 1, 0, "f1", "", ""},
      {&seven, "file(id, url, ...)", 1, 1, 0, "f2", "./a/b.jpg", "a/b.jpg"},
      {&folder, "folder", 0, 0, 1, "d", "./d", "d"},
      {&generic, "generic file", 1, 12, 1, "Title", "u", "u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TQeloItem& i = *c.item;
    EXPECT_EQ(i.m_bValid, 1);
    EXPECT_EQ(i.m_bItemValid, 1);
    EXPECT_EQ(i.m_bRead, 1);
    EXPECT_EQ(i.m_ui8StoreMark, 2);
    EXPECT_EQ(i.m_bIsFile, c.isFile);
    EXPECT_EQ(i.m_ui8Type, c.type);
    EXPECT_EQ(i.m_bLinkType, c.link);
    EXPECT_EQ(i.m_strTitle, c.title);
    EXPECT_EQ(i.m_strUrl, c.url);
    EXPECT_EQ(i.m_strUrlCopy, c.url);
    EXPECT_EQ(i.m_strRelUrl, c.relUrl);
    EXPECT_EQ(i.m_strRawUrl, "");
    EXPECT_EQ(std::memcmp(i.m_aContentMD5, zero, 16), 0);
    EXPECT_EQ(i.m_FileLoc.ui16SelectNo, 1);
    EXPECT_EQ(i.m_FileLoc.ui32Length, 0u);
    EXPECT_DOUBLE_EQ(i.m_dtDate, now);
    EXPECT_EQ(i.m_ui16FromSrvCls, 1);
    EXPECT_EQ(i.m_i32FrgdColor, 0);
    EXPECT_EQ(i.m_i32BkgdColor, 15203070);
    // A list exists exactly when the item is a folder.
    EXPECT_EQ(i.m_pFileList != nullptr, c.isFile == 0);
  }
  EXPECT_EQ(one.m_i32StartPageNo, 0);
  EXPECT_EQ(one.m_dtUpdate, 0.0);
  EXPECT_EQ(seven.m_i32StartPageNo, 3);
  EXPECT_EQ(seven.m_i32EndPageNo, 4);
  EXPECT_EQ(seven.m_i32PrevPgRowCount, 5);
  EXPECT_EQ(seven.m_i32EndPgRowCount, 6);
  EXPECT_EQ(seven.m_dtUpdate, 40000.5);
  EXPECT_EQ(folder.m_ui16SrvCls, 0);
  EXPECT_EQ(folder.m_ui64Zvid, 0u);
  EXPECT_EQ(folder.m_i32Count, 0);
  EXPECT_EQ(folder.m_dtUpdate, 0.0);
  // The clock is a local of this test, so it must be uninstalled before it goes out of scope.
  plat::SetClock(nullptr);
}

TEST(QeloItems, RelativeUrlDropsOnlyALeadingDotSlash) {
  struct Case {
    const char* url;
    const char* rel;
  } cases[] = {{"./", ""}, {"/a", "/a"}, {"", ""}, {"./x/y.jpg", "x/y.jpg"}, {"../x", "../x"}, {"././x", "./x"}};
  // Covers the texts around the rule: the bare prefix leaves nothing, "../x" does not start with
  // "./", and "././x" loses one prefix only.
  for (const Case& c : cases) EXPECT_EQ(TQeloBase("i", c.url).m_strRelUrl, c.rel) << c.url;
}

TEST(QeloItems, FactoryAndTypeNames) {
  // Starts as a junk non-null value, so the test shows that the factory itself writes the pointer.
  TMsgFileItem* item = reinterpret_cast<TMsgFileItem*>(1);
  ASSERT_TRUE(zv::NewMsgFileItem("x", "./x", 1, 2, 3, 4, 5.0, &item));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->m_strRelUrl, "x");
  EXPECT_EQ(item->m_ui8Type, 1);
  EXPECT_EQ(item->m_bLinkType, 0);
  EXPECT_EQ(item->m_i32EndPgRowCount, 4);
  // The item is attached to no node, so the caller has to free it.
  delete item;
  EXPECT_FALSE(zv::NewMsgFileItem("x", "", 0, 0, 0, 0, 0, nullptr));

  const char* names[] = {"unknown", "msgfile", "mht",    "album",   "blog",      "url",    "qelourl",
                         "albumurl", "blogurl", "favurl", "viewurl", "remarkurl", "unknown"};
  // Runs to 12 to take in c_i8QeloUnknown, whose name is "unknown" as for 0.
  for (int code = 0; code <= 12; ++code) {
    EXPECT_STREQ(zv::QeloTypeName(code), names[code]) << code;
    int32_t link = -1;
    // The way back is not symmetric at 0: the name "unknown" gives code 12, so codes 0 and 12 both
    // end up as 12. The link flag is 1 for the codes 5 to 11 only.
    EXPECT_EQ(IZvQeloBaseStorage::GetItemTypeCode(names[code], link), code == 0 ? 12 : code);
    EXPECT_EQ(link, code >= 5 && code <= 11 ? 1 : 0);
  }
  EXPECT_STREQ(zv::QeloTypeName(-1), "unknown");
  int32_t link = -1;
  EXPECT_EQ(IZvQeloBaseStorage::GetItemTypeCode("MsgFile", link), 12);  // exact names only
  EXPECT_EQ(link, 0);
}

// A folder whose type code was overwritten still frees its list; the file
// items in it live on. (AddressSanitizer reports a leak otherwise.)
TEST(QeloItems, FolderFreesItsListWhateverItsType) {
  // Lives on the stack and outlasts the folder. A list that owned its entries would try to delete
  // it.
  TMsgFileItem file("f");
  {
    auto folder = std::make_unique<TMsgFolderItem>("d", "./d");
    folder->m_pFileList->AddObject("f", &file);
    // Marks the folder as a message file, so a destructor that chose by type code would skip the
    // list.
    folder->m_ui8Type = 1;
  }
  EXPECT_EQ(file.m_bItemValid, 1);
  EXPECT_EQ(file.m_strId, "f");
}

// The hook frees each item once and takes file items out of their
// folder's list first.
TEST(QeloItems, TreeOwnsItsItemsThroughTheHook) {
  plat::TreeView tv;
  zv::OwnQeloItems(tv);
  auto* top = new TMsgFolderItem("top", "./");
  plat::TreeNode* topNode = tv.Add(nullptr, "0", top);
  auto* a = new TMsgFileItem("a");
  auto* b = new TMsgFileItem("b");
  // Each file is referred to twice, by its node and by the folder's list. The list borrows, so the
  // free happens once, through the node.
  top->m_pFileList->AddObject("a", a);
  top->m_pFileList->AddObject("b", b);
  plat::TreeNode* aNode = tv.AddChild(topNode, "2", a);
  tv.AddChild(topNode, "2", b);
  auto* sub = new TMsgFolderItem("sub", "./sub");
  auto* c = new TMsgFileItem("c");
  sub->m_pFileList->AddObject("c", c);
  tv.AddChild(tv.AddChild(topNode, "1", sub), "2", c);

  // The hook finds the item at index 0 of the parent's list and extracts it, which moves the
  // second file from index 1 to index 0.
  tv.Delete(aNode);
  ASSERT_EQ(top->m_pFileList->Count(), 1);
  EXPECT_EQ(top->m_pFileList->Objects(0), b);
  tv.Clear();  // the rest, each once
  EXPECT_EQ(tv.Count(), 0);
}

}  // namespace
