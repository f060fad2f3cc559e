/*
 * Checks what UpdateDirFromTV makes of a tree, by reading the resulting document as text and as
 * nodes. The round trip loads a document, writes the tree back, compares the exact text and then
 * repeats both steps on the saved bytes. The order tests load a small document first, because the
 * store must be loaded and bound to the tree, then empty the tree and plant their own nodes. The
 * store, document and tree are shared through the fixture, so each test acts on the state its
 * earlier steps left.
 */
#include <gtest/gtest.h>

#include <string>

#include "corehub/storage/qelo_fixture.h"

namespace {

using sttest::Dir;
using sttest::DirectoryText;
using sttest::DocWith;
using sttest::Dump;
using sttest::File;
using sttest::List;

using TreeWriterTest = sttest::QeloTest;

// "d:<dir_id>" and "f:<file_id>" of the children of a dir_list.
std::string Entries(plat::XmlNode list) {
  // Each entry ends in a space, the last included, so the expected strings do too. Elements with
  // other names leave no trace.
  std::string s;
  for (plat::XmlNode n = list.FirstChild(); n; n = n.NextSibling()) {
    if (n.LocalName() == "directory") s += "d:" + n.FindNode("dir_id", zv::kQeloNamespace).Text() + " ";
    if (n.LocalName() == "file") s += "f:" + n.FindNode("file_id", zv::kQeloNamespace).Text() + " ";
  }
  return s;
}

// A successful write removes the old directory, so in these tests the one found here is the one
// just written.
plat::XmlNode TopList(const plat::XmlDocument& doc) {
  return doc.FindNode("RDF", zv::kRdfNamespace)
      .FindNode("seg_content", zv::kQeloNamespace)
      .FindNode("directory", zv::kQeloNamespace)
      .FindNode("dir_list", zv::kQeloNamespace);
}

// The first directory of a dir_list with the id.
plat::XmlNode SubList(plat::XmlNode list, const std::string& id) {
  // Looks at direct children only; a folder further down needs one call per level.
  for (plat::XmlNode n = list.FirstChild(); n; n = n.NextSibling())
    if (n.LocalName() == "directory" && n.FindNode("dir_id", zv::kQeloNamespace).Text() == id)
      return n.FindNode("dir_list", zv::kQeloNamespace);
  return {};
}

TEST_F(TreeWriterTest, RoundTripThroughTheTree) {
  const std::string file =
      "<qelo:file url=\"./f\" raw_url=\"http://r/\" content_id=\"00112233445566778899AABBCCDDEEFF\">"
      "<qelo:file_id>f</qelo:file_id>"
      "<qelo:file_box start_page_no=\"3\" end_page_no=\"4\" prevpg_row_count=\"5\" endpg_row_count=\"6\" "
      "update_dt=\"2010/01/02 03:04:05\"/>"
      "<qelo:file_loc selectno=\"2\" frag1=\"7\" offset1=\"16384\" subnum1=\"3\" frag2=\"8\" offset2=\"0\" "
      "subnum2=\"4\" length=\"100000\"/><qelo:file_title>T</qelo:file_title>"
      "<qelo:file_attrib type=\"mht\" date=\"2011/02/03\" size=\"9\" from_srvcls=\"2\" from_zvid=\"123\" "
      "from_http=\"http://h/\"/><qelo:file_abstract>abs</qelo:file_abstract><qelo:file_tag>tag</qelo:file_tag>"
      "<qelo:file_view frgdcolor=\"10\" bkgdcolor=\"11\" read=\"true\"/></qelo:file>";
  // The input deliberately differs from the writer's order: the file stands before folder A and
  // the title before dir_box. The zvid is the largest 64-bit value, which a signed conversion
  // would spoil.
  const std::string input = DocWith(Dir(
      "top", "./",
      "<qelo:dir_title>Top</qelo:dir_title><qelo:dir_box srvcls=\"1\" zvid=\"18446744073709551615\" "
      "nickname=\"n\" count=\"2\" update_dt=\"2009/03/28 12:00:01\"/>" +
          List(file + Dir("A", "./A",
                          "<qelo:dir_title>Alpha</qelo:dir_title>"
                          "<qelo:dir_view frgdcolor=\"1\" bkgdcolor=\"2\" read=\"false\"/>")),
      " date=\"2009/03/28\" size=\"5\""));
  // Folder A now precedes the file, although the input had them the other way round. A gave no
  // date, size or dir_box, so it shows the default date 2009/06/06, size 0 and a box of zeros,
  // whose time 0 reads 1899/12/30. The content_id comes back in lower case, and the top directory
  // has no dir_view.
  const std::string expected =
      "<qelo:directory date=\"2009/03/28\" size=\"5\" url=\"./\"><qelo:dir_id>top</qelo:dir_id>"
      "<qelo:dir_box srvcls=\"1\" zvid=\"18446744073709551615\" nickname=\"n\" count=\"2\" "
      "update_dt=\"2009/03/28 12:00:01\"/><qelo:dir_title>Top</qelo:dir_title><qelo:dir_list>"
      "<qelo:directory date=\"2009/06/06\" size=\"0\" url=\"./A\"><qelo:dir_id>A</qelo:dir_id>"
      "<qelo:dir_box srvcls=\"0\" zvid=\"0\" nickname=\"\" count=\"0\" update_dt=\"1899/12/30\"/>"
      "<qelo:dir_title>Alpha</qelo:dir_title><qelo:dir_view frgdcolor=\"1\" bkgdcolor=\"2\" read=\"false\"/>"
      "<qelo:dir_list/></qelo:directory>"
      "<qelo:file url=\"./f\" raw_url=\"http://r/\" content_id=\"00112233445566778899aabbccddeeff\">"
      "<qelo:file_id>f</qelo:file_id><qelo:file_box start_page_no=\"3\" end_page_no=\"4\" "
      "prevpg_row_count=\"5\" endpg_row_count=\"6\" update_dt=\"2010/01/02 03:04:05\"/>"
      "<qelo:file_loc selectno=\"2\" frag1=\"7\" offset1=\"16384\" subnum1=\"3\" frag2=\"8\" offset2=\"0\" "
      "subnum2=\"4\" length=\"100000\"/><qelo:file_title>T</qelo:file_title>"
      "<qelo:file_attrib type=\"mht\" date=\"2011/02/03\" size=\"9\" from_srvcls=\"2\" from_zvid=\"123\" "
      "from_http=\"http://h/\"/><qelo:file_abstract>abs</qelo:file_abstract><qelo:file_tag>tag</qelo:file_tag>"
      "<qelo:file_view frgdcolor=\"10\" bkgdcolor=\"11\" read=\"true\"/></qelo:file>"
      "</qelo:dir_list></qelo:directory>";
  ASSERT_TRUE(Load(input));
  ASSERT_TRUE(store->LoadXML(&tv));
  // Taken before the write, to be compared with the tree loaded from the saved bytes.
  const std::string dump = Dump(tv);
  ASSERT_TRUE(store->UpdateDirFromTV(1));
  EXPECT_EQ(DirectoryText(doc), expected);
  EXPECT_EQ(store->bDirty, 0);  // the writer only changes the document
  const std::string saved = doc.SaveToBytes();
  EXPECT_TRUE(WellFormed(saved));

  // And back: the same tree, the same bytes.
  ASSERT_TRUE(Load(saved));
  ASSERT_TRUE(store->LoadXML(&tv));
  EXPECT_EQ(Dump(tv), dump);
  ASSERT_TRUE(store->UpdateDirFromTV(1));
  // Compares the whole document, not just its directory: writing an unchanged tree again must not
  // alter a byte.
  EXPECT_EQ(doc.SaveToBytes(), saved);
}

// Order of the entries of both forms, "recycle" last at the top, values.
class TreeWriterOrderTest : public sttest::QeloTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the lines below need its store, document and tree.
    QeloTest::SetUp();
    ASSERT_TRUE(Load(DocWith(Dir("old", "./", List(File("gone", "./gone"))))));
    ASSERT_TRUE(store->LoadXML(&tv));
    // Empties the tree but leaves the store loaded and bound, as UpdateDirFromTV requires. The
    // document still holds "old" with its file "gone", whose absence later proves the replacement.
    tv.Clear();
  }
  TMsgFolderItem* Folder(plat::TreeNode* parent, const char* id, const char* text = "1") {
    auto* f = new TMsgFolderItem(id, std::string("./") + id);
    tv.AddChild(parent, text, f);
    return f;
  }
  // The node's parent and the folder whose list takes the file are separate arguments. A null
  // folder gives a node that no list knows, which lets a test tell the two sources apart.
  TMsgFileItem* FileOf(plat::TreeNode* parent, TQeloItem* folder, const char* id) {
    auto* f = new TMsgFileItem(id, std::string("./") + id, 1, 1, 0, 0, 0);
    tv.AddChild(parent, "2", f);
    if (folder) folder->m_pFileList->AddObject(id, f);
    return f;
  }
  // Searches by item address, because ids such as "recycle" occur more than once.
  plat::TreeNode* NodeOf(const TQeloItem* item) {
    for (int i = 0; i < tv.Count(); ++i)
      if (zv::NodeItem(tv.Item(i)) == item) return tv.Item(i);
    return nullptr;
  }
};

TEST_F(TreeWriterOrderTest, SingleRoot) {
  TMsgFolderItem* t = Folder(nullptr, "T", "0");
  plat::TreeNode* top = tv.GetFirstNode();
  TMsgFolderItem* a = Folder(top, "A");
  Folder(top, "recycle");
  Folder(top, "B");
  Folder(NodeOf(a), "recycle");  // deeper down: in its place
  Folder(NodeOf(a), "C");
  FileOf(top, t, "F1");
  FileOf(top, t, "F2");
  FileOf(top, nullptr, "N");  // a node outside the list: not written
  TMsgFileItem listed("L", "./L", 1, 1, 0, 0, 0);
  t->m_pFileList->AddObject("L", &listed);  // in the list without a node: written

  ASSERT_TRUE(store->UpdateDirFromTV(1));
  plat::XmlNode list = TopList(doc);
  // The walk below T writes A, holds back recycle and writes B; then come the list's F1, F2 and L,
  // and recycle closes. N has a node but no list entry, so it is missing.
  EXPECT_EQ(Entries(list), "d:A d:B f:F1 f:F2 f:L d:recycle ");
  EXPECT_EQ(Entries(SubList(list, "A")), "d:recycle d:C ");
  EXPECT_EQ(DirectoryText(doc).find("gone"), std::string::npos);
  // Cut before the first dir_list, so that only the top directory's own elements are searched; the
  // subfolders do have a dir_view.
  const std::string head = DirectoryText(doc).substr(0, DirectoryText(doc).find("<qelo:dir_list>"));
  EXPECT_EQ(head.find("dir_view"), std::string::npos);  // none at the top
  EXPECT_NE(head.find("<qelo:dir_title>T</qelo:dir_title>"), std::string::npos);
  // The folder lives in the fixture's tree and outlasts this function, so its list must let go of
  // the local item first.
  t->m_pFileList->Extract(t->m_pFileList->IndexOfObject(&listed));
}

TEST_F(TreeWriterOrderTest, ForestBelowPublic) {
  TMsgFolderItem* r1 = Folder(nullptr, "recycle", "0");
  // Entries shows only ids, so the titles are what tells the two recycle folders apart.
  r1->m_strTitle = "first";
  TMsgFileItem* x = FileOf(nullptr, nullptr, "X");
  Folder(nullptr, "A", "0");
  TMsgFileItem* y = FileOf(nullptr, nullptr, "Y");
  Folder(nullptr, "recycle", "0")->m_strTitle = "second";
  tv.Add(nullptr, "1", new TQeloItem(1, "G", "G", "./G"));   // not a file item: never in a file list
  tv.Add(nullptr, "0", new TQeloItem(0, "GF", "GF", "./GF"));  // a folder without dir_box values
  tv.Add(nullptr, "-", nullptr);
  x->m_ui8Type = 0;
  x->m_bRead = 5;
  x->m_ui64FromZvid = UINT64_MAX;
  y->m_ui8Type = 6;
  y->m_bRead = 0;
  y->m_aContentMD5[15] = 1;

  ASSERT_TRUE(store->UpdateDirFromTV(0));
  const std::string text = DirectoryText(doc);
  // A reverse search limited to position 0 matches only a prefix. It also shows that the Public
  // directory carries a url but no date or size.
  EXPECT_EQ(text.rfind("<qelo:directory url=\"./\"><qelo:dir_id>Public</qelo:dir_id>"
                       "<qelo:dir_box srvcls=\"0\" zvid=\"0\" nickname=\"\" count=\"0\" update_dt=\"1899/12/30\"/>"
                       "<qelo:dir_title>Public</qelo:dir_title><qelo:dir_list>",
                       0),
            0u);
  plat::XmlNode list = TopList(doc);
  // Planted as recycle, X, A, Y, recycle, G, GF and an empty node: folders come first in node
  // order, then the files, then the first recycle. G and the empty node leave nothing.
  EXPECT_EQ(Entries(list), "d:A d:GF f:X f:Y d:recycle ");
  EXPECT_NE(text.find("<qelo:dir_title>first</qelo:dir_title>"), std::string::npos);
  EXPECT_EQ(text.find("second"), std::string::npos);
  EXPECT_NE(text.find("<qelo:dir_id>GF</qelo:dir_id><qelo:dir_box srvcls=\"0\" zvid=\"0\" nickname=\"\" "
                      "count=\"0\" update_dt=\"1899/12/30\"/>"),
            std::string::npos);
  // Cuts out one file element, so a match cannot come from its neighbour. A file that was not
  // written gives an empty string, on which the checks below fail.
  auto fileText = [&](const char* id) {
    size_t at = text.find(std::string("<qelo:file url=\"./") + id + "\"");
    return at == std::string::npos ? std::string() : text.substr(at, text.find("</qelo:file>", at) - at);
  };
  const std::string xs = fileText("X"), ys = fileText("Y");
  EXPECT_NE(xs.find("content_id=\"00000000000000000000000000000000\""), std::string::npos);
  EXPECT_NE(xs.find("type=\"unknown\""), std::string::npos);
  EXPECT_NE(xs.find("from_zvid=\"18446744073709551615\""), std::string::npos);
  // The colours are those a new file item starts with, as this test sets none; the flag 5 appears
  // as "true".
  EXPECT_NE(xs.find("<qelo:file_view frgdcolor=\"0\" bkgdcolor=\"15203070\" read=\"true\"/>"), std::string::npos);
  // Only the last of the bytes was set to 1, so the text must end in 01: bytes are written in
  // array order, two digits each.
  EXPECT_NE(ys.find("content_id=\"00000000000000000000000000000001\""), std::string::npos);
  EXPECT_NE(ys.find("type=\"qelourl\""), std::string::npos);
  EXPECT_NE(ys.find("read=\"false\""), std::string::npos);
  EXPECT_TRUE(WellFormed(doc.SaveToBytes()));
}

// A tree that cannot be written leaves the directory where it was.
TEST_F(TreeWriterOrderTest, RefusedWriteKeepsTheDocument) {
  const std::string before = doc.SaveToBytes();
  // There is no top node to serve as the directory. With rootFlag 0 the same empty tree would be
  // written, as Public with an empty list.
  EXPECT_FALSE(store->UpdateDirFromTV(1));  // empty tree
  TMsgFolderItem* t = Folder(nullptr, "T", "0");
  t->m_bItemValid = 0;
  EXPECT_FALSE(store->UpdateDirFromTV(1));  // invalid top item
  tv.Clear();
  tv.Add(nullptr, "0", nullptr);
  EXPECT_FALSE(store->UpdateDirFromTV(1));  // top node without item
  EXPECT_EQ(doc.SaveToBytes(), before);

  // From here rootFlag is 0, so the top node's missing item is no reason to refuse; only the flags
  // are.
  store->m_bTreeBound = 0;
  EXPECT_FALSE(store->UpdateDirFromTV(0));
  // Set back before the next flag is cleared, so that each is shown to refuse by itself.
  store->m_bTreeBound = 1;
  store->bLoaded = 0;
  EXPECT_FALSE(store->UpdateDirFromTV(0));
  EXPECT_EQ(doc.SaveToBytes(), before);
}

}  // namespace
