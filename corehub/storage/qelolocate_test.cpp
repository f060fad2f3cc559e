/*
 * Checks that a path leads to the same answer in the bound tree and in the document. The fixture
 * loads one document and mirrors it into a tree view, and one table of paths is run through
 * LocateItemInTreeView and LoadItemByPath in turn. Each case states whether the item is found and
 * whether a log line appears. The last test looks at how single fields of the item are replaced,
 * kept or refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "corehub/storage/qelo_fixture.h"
#include "common/valuetext.h"

namespace {

using sttest::Dir;
using sttest::DocWith;
using sttest::File;
using sttest::List;

class ItemLocationTest : public sttest::QeloTest {
 protected:
  // The document has a nested folder, two files with the id "dup.jpg" and two folders with the id
  // "twice", of which the first is empty. Only the files called "a.jpg" carry a title.
  void SetUp() override {
    QeloTest::SetUp();
    const std::string titled = "<qelo:file_title>a title</qelo:file_title>";
    ASSERT_TRUE(Load(DocWith(Dir(
        "top", "./",
        List(Dir("photos", "./photos",
                 List(Dir("2009", "./photos/2009", List(File("a.jpg", "./photos/2009/a.jpg", titled))) +
                      File("b.jpg", "photos/b.jpg"))) +
             Dir("twice", "./twice", "") + Dir("twice", "./twice", List(File("x", "./twice/x"))) +
             File("a.jpg", "./a.jpg", titled) + File("dup.jpg", "./other.jpg") + File("dup.jpg", "./dup.jpg") +
             File("blank", "./blank") + File("slash", "/slash"))))));
    // Fills the view and binds the store to it; without the binding each tree lookup would return
    // false.
    ASSERT_TRUE(store->LoadXML(&tv));
  }

  // Counts over the whole log so far, so a caller takes the difference of two calls to judge one
  // step.
  size_t Logged(const std::string& needle) const {
    std::vector<std::string> lines = install.LogLines();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(needle) != std::string::npos; });
  }
};

struct PathCase {
  const char* path;
  bool found;
  const char* id;    // of the item found
  bool logged;       // an id that matched with another url
};

// Shared by both searches. "slash" and "/slash" split into the same single part, but the file's
// url is "/slash", so only the second path equals it and the first is logged. "twice/x" fails
// silently because the first, empty "twice" is taken. "./a.jpg" fails silently too, as no folder
// has the id ".".
const PathCase kPaths[] = {
    {"a.jpg", true, "a.jpg", false},
    {"/a.jpg", false, "", true},  // the whole path must be the url
    {"slash", false, "", true},
    {"/slash", true, "slash", false},
    {"photos/2009/a.jpg", true, "a.jpg", false},
    {"photos//2009/a.jpg", false, "", true},
    {"photos/2009/a.jpg/", false, "", true},
    {"photos/b.jpg", true, "b.jpg", false},
    {"dup.jpg", false, "", true},  // the first match decides
    {"twice/x", false, "", false},
    {"photos/2009", false, "", false},
    {"nothing/a.jpg", false, "", false},
    {"", false, "", false},
    {"/", false, "", false},
    {"./a.jpg", false, "", false},
};

TEST_F(ItemLocationTest, PathsInTheTree) {
  for (const PathCase& c : kPaths) {
    SCOPED_TRACE(c.path);
    // The prefix stops at "Locate" to catch the messages of both tree functions.
    const size_t before = Logged("调试信息：IZvQeloBaseStorage::Locate");
    TMsgFileItem* item = nullptr;
    plat::TreeNode* folder = nullptr;
    EXPECT_EQ(store->LocateItemInTreeView(c.path, item, folder), c.found);
    if (c.found) {
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->m_strId, c.id);
      ASSERT_NE(folder, nullptr);
      // The node handed back must be the folder whose list holds the item, not the item's own
      // node.
      EXPECT_NE(zv::NodeItem(folder)->m_pFileList->IndexOfObject(item), -1);
    }
    EXPECT_EQ(Logged("调试信息：IZvQeloBaseStorage::Locate") - before, c.logged ? 1u : 0u);
  }
  // The one-part paths "/a.jpg", "slash" and "dup.jpg" fail in the root folder; the two logged
  // below are the deeper paths with a doubled or a trailing slash.
  EXPECT_EQ(Logged("调试信息：IZvQeloBaseStorage::LocateItemInTreeView()错误"), 3u);
  EXPECT_EQ(Logged("调试信息：IZvQeloBaseStorage::LocateMsgFileItemInTreeNode()错误"), 2u);

  // A file node with a folder's id ahead of the folder ends the search.
  plat::TreeNode* root = tv.GetFirstNode();
  TMsgFolderItem* top = dynamic_cast<TMsgFolderItem*>(zv::NodeItem(root));
  ASSERT_NE(top, nullptr);
  plat::TreeView other;
  zv::OwnQeloItems(other);
  plat::TreeNode* r = other.Add(nullptr, "0", new TMsgFolderItem("r", "./"));
  // Added before the folder of the same id, so it is the first child that matches. It has no file
  // list, and the lookup ends there although the folder behind it holds the wanted file.
  other.AddChild(r, "2", new TMsgFileItem("2009"));
  auto* folder2009 = new TMsgFolderItem("2009", "./2009");
  auto* a = new TMsgFileItem("a.jpg", "./2009/a.jpg", 1, 1, 0, 0, 0);
  folder2009->m_pFileList->AddObject("a.jpg", a);
  other.AddChild(other.AddChild(r, "1", folder2009), "2", a);
  store->m_pTreeView = &other;
  TMsgFileItem* item = nullptr;
  plat::TreeNode* folder = nullptr;
  EXPECT_FALSE(store->LocateItemInTreeView("2009/a.jpg", item, folder));
  // Put back because the other view is a local of this test.
  store->m_pTreeView = &tv;

  // The view pointer is still set, so this shows that the flag alone is enough to refuse a lookup.
  store->m_bTreeBound = 0;
  EXPECT_FALSE(store->LocateItemInTreeView("a.jpg", item, folder));
}

TEST_F(ItemLocationTest, PathsInTheDocument) {
  for (const PathCase& c : kPaths) {
    SCOPED_TRACE(c.path);
    const size_t before = Logged("LoadItemFromDirContainer()错误");
    // The probe starts with values unlike those in the document, so a field that the load wrongly
    // touches, or wrongly leaves, stands out.
    TMsgFileItem item("probe", "./probe", 7, 8, 9, 10, 11.0);
    item.m_strTitle = "kept";
    EXPECT_EQ(store->LoadItemByPath(c.path, &item), c.found);
    EXPECT_EQ(item.m_bItemValid, c.found ? 1 : 0);
    if (c.found) {
      // "b.jpg" and "slash" have no title element, so the title set beforehand survives.
      EXPECT_EQ(item.m_strTitle, std::string(c.id) == "b.jpg" || std::string(c.id) == "slash" ? "kept" : "a title");
      EXPECT_EQ(item.m_strRawUrl, "");
      EXPECT_EQ(item.m_ui8Type, 1);
      // Not touched: url, id, pages.
      EXPECT_EQ(item.m_strId, "probe");
      EXPECT_EQ(item.m_i32StartPageNo, 7);
    }
    EXPECT_EQ(Logged("LoadItemFromDirContainer()错误") - before, c.logged ? 1u : 0u);
  }
}

TEST_F(ItemLocationTest, DocumentFieldsAndDigestRules) {
  struct Case {
    // The first text has 31 characters, one too few, and the digest stays at 0x77. The second is
    // long enough but starts with "zz", which is no hex, and gives zeros. The third converts, so
    // its first byte is 0xAB.
    const char* contentId;
    uint8_t first;  // of the digest afterwards, which starts as 0x77
  } cases[] = {{"0011223344556677889900112233445", 0x77}, {"zz112233445566778899001122334455", 0},
               {"AB112233445566778899001122334455", 0xAB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentId);
    ASSERT_TRUE(Load(DocWith(Dir(
        "top", "./",
        List(File("f", "./f",
                  "<qelo:file_loc selectno=\"2\" length=\"5\"/><qelo:file_abstract>ab</qelo:file_abstract>"
                  "<qelo:file_tag>tg</qelo:file_tag>",
                  "url", std::string(" raw_url=\"http://r/\" content_id=\"") + c.contentId + "\""))))));
    TMsgFileItem item("f");
    item.m_aContentMD5[0] = 0x77;
    // Preset because the file_loc element has no attribute for it, which shows that ReadFileLoc
    // changes only what is present.
    item.m_FileLoc.ui16Frag1 = 3;
    ASSERT_TRUE(store->LoadItemByPath("f", &item));
    EXPECT_EQ(item.m_aContentMD5[0], c.first);
    EXPECT_EQ(item.m_strRawUrl, "http://r/");
    // The type "url" is code 5, the lowest that also sets the link flag.
    EXPECT_EQ(item.m_ui8Type, 5);
    EXPECT_EQ(item.m_bLinkType, 1);
    EXPECT_EQ(item.m_FileLoc.ui16SelectNo, 2);
    EXPECT_EQ(item.m_FileLoc.ui32Length, 5u);
    EXPECT_EQ(item.m_FileLoc.ui16Frag1, 3);  // absent: unchanged
    EXPECT_EQ(item.m_strAbstract, "ab");
    EXPECT_EQ(item.m_strTag, "tg");
  }
  ASSERT_TRUE(Load(DocWith(Dir("top", "./", List(File("f", "./f", "<qelo:file_loc length=\"many\"/>"))))));
  TMsgFileItem item("f");
  // The bad number is not turned into a false result; a caller of LoadItemByPath has to expect the
  // exception.
  EXPECT_THROW(store->LoadItemByPath("f", &item), zv::EConvertError);

  // Slots 9 to 11 change nothing.
  const std::string before = doc.SaveToBytes();
  EXPECT_FALSE(store->TextQuery());
  store->ApplyTextToTreeView(&tv, "x");
  store->ApplyTextToTreeNode(nullptr, "x");
  EXPECT_EQ(doc.SaveToBytes(), before);
}

}  // namespace
