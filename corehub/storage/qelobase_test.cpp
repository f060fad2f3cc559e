/*
 * Checks how a stored directory turns into tree nodes and items, and what UpdateFile does when
 * writing works or fails. The tests build document text with the fixture's helpers; Load writes it
 * to a file and opens it with a new store, and LoadXML then fills the tree view. The fixture's
 * document and view are shared by successive loads within a test, so a view keeps its old nodes
 * until the next LoadXML clears it. Tree shapes are compared as Dump strings, values field by
 * field.
 */
#include "corehub/storage/qelobase.h"

#include <gtest/gtest.h>

#include <string>

#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/vekorservice.h"
#include "corehub/storage/qelo_fixture.h"
#include "common/valuetext.h"
#include "platform/clock.h"

namespace {

using sttest::Dir;
using sttest::DocWith;
using sttest::Dump;
using sttest::File;
using sttest::List;
using sttest::TreeStore;
using sttest::ListIds;

using TreeDocTest = sttest::QeloTest;

// Expected dates go through the same converter as the loader's, so these comparisons show which
// attribute reached which field, not that the conversion itself is right.
double Date(const char* text) { return VekorEncdecText2CBDt(text); }

// Folders come before files whatever the document's order; the forest form
// gives the top directory no node and keeps its files out of every list.
TEST_F(TreeDocTest, ForestAndSingleRootMirrors) {
  // Files and folders alternate on purpose: f1, A, f2, B at the top, and a1 before AA inside A.
  const std::string doc = DocWith(Dir(" top ", "./",
                                      List(File("f1", "./f1") +
                                           Dir("A", "./A", List(File("a1", "./A/a1") + Dir("AA", "./A/AA", ""))) +
                                           File("f2", "./f2") + Dir("B", "./B", ""))));
  ASSERT_TRUE(Load(doc, 0));
  ASSERT_TRUE(store->LoadXML(&tv));
  EXPECT_EQ(store->m_bTreeBound, 1);
  EXPECT_EQ(store->m_pTreeView, &tv);
  EXPECT_TRUE(tv.ReadOnly);
  EXPECT_FALSE(tv.AutoExpand);
  EXPECT_TRUE(tv.HotTrack);
  // Each piece is dots for the level, the node text and the id. "top" is missing, AA stands before
  // a1, and f1 and f2 are top nodes after both folders.
  EXPECT_EQ(Dump(tv), "0 A|.0 AA|.1 a1|0 B|1 f1|1 f2|");
  EXPECT_EQ(ListIds(zv::NodeItem(tv.Item(0))), "a1 ");
  EXPECT_EQ(ListIds(zv::NodeItem(tv.Item(3))), "");

  ASSERT_TRUE(Load(doc, 1));
  ASSERT_TRUE(store->LoadXML(&tv));  // clears the forest first
  // The same document with "top" as root moves everything down one level. The texts shift as well:
  // only the root is "0", the folders below it are "1" and files are "2".
  EXPECT_EQ(Dump(tv), "0 top|.1 A|..1 AA|..2 a1|.1 B|.2 f1|.2 f2|");
  // Here the top files do belong to a list, that of the top folder; in the forest they were in
  // none.
  EXPECT_EQ(ListIds(zv::NodeItem(tv.Item(0))), "f1 f2 ");
  EXPECT_EQ(ListIds(zv::NodeItem(tv.Item(1))), "a1 ");
}

TEST_F(TreeDocTest, DocumentValuesOntoItems) {
  // The clock stands still so that the creation time of an item without a date can be compared
  // exactly with `now`.
  plat::ManualClock clock(1'300'000'000'000);
  plat::SetClock(&clock);
  const double now = VekorLocalNowDateTime();
  // Both are longer than the limits of 127 for an id and 511 for a url.
  const std::string longId(200, 'i'), longUrl(600, 'u');
  const std::string full =
      "<qelo:file url=\" ./full \" raw_url=\" http://x/ \" content_id=\"00112233445566778899AABBCCDDeeffMORE\">"
      "<qelo:file_id> full </qelo:file_id>"
      "<qelo:file_box start_page_no=\"3\" end_page_no=\"4\" prevpg_row_count=\"5\" endpg_row_count=\"6\" "
      "update_dt=\"2010/01/02 03:04:05\"/>"
      "<qelo:file_loc selectno=\"2\" frag1=\"7\" offset1=\"16384\" subnum1=\"3\" frag2=\"8\" offset2=\"0\" "
      "subnum2=\"4\" length=\"100000\"/>"
      "<qelo:file_title>  T  </qelo:file_title>"
      "<qelo:file_attrib type=\"msgfile\" date=\"2011/02/03\" size=\"9\" from_srvcls=\"2\" from_zvid=\"123abc\" "
      "from_http=\" http://from/ \"/>"
      "<qelo:file_abstract> abs </qelo:file_abstract><qelo:file_tag> tag </qelo:file_tag>"
      "<qelo:file_view frgdcolor=\"10\" bkgdcolor=\"11\" read=\"False\"/></qelo:file>";
  // Values that differ from an item's defaults, placed after the short digest. If reading went on
  // past it, the colour would be 10, the length 9 and the read flag 0.
  const std::string rest = "<qelo:file_view frgdcolor=\"10\" read=\"false\"/><qelo:file_loc length=\"9\"/>"
                           "<qelo:file_abstract>a</qelo:file_abstract>";
  const std::string doc = DocWith(Dir(
      "  top  ", "./",
      "<qelo:dir_title>  Top  </qelo:dir_title>"
      "<qelo:dir_box srvcls=\"300abc\" zvid=\"18446744073709551615\" nickname=\"nick\" count=\"-3\" "
      "update_dt=\"2009/03/28 12:00:01\"/><qelo:dir_view frgdcolor=\"1\" bkgdcolor=\"2\" read=\"false\"/>" +
          List(full + File("bare", "./bare") +
               File("short", "./short", rest, "msgfile", " raw_url=\"r\" content_id=\"0011223344556677889900112233445\"") +
               File(longId, "./" + longUrl) + File("blank", "./blank", "", "msgfile", " raw_url=\"   \"")),
      " date=\"2009/03/28\" size=\"5\""));
  ASSERT_TRUE(Load(doc));
  // Set between Load, which makes a new store, and LoadXML, which reads the mark for each item it
  // marks.
  store->m_ui32StoreMark = 0;
  ASSERT_TRUE(store->LoadXML(&tv));
  // The items took their creation time during the load, so the clock is no longer needed; the
  // checks below use the saved `now`.
  plat::SetClock(nullptr);
  // The top folder and its five files: full, bare, short, the long one and blank, in that order.
  ASSERT_EQ(tv.Count(), 6);

  auto* top = dynamic_cast<TMsgFolderItem*>(zv::NodeItem(tv.Item(0)));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->m_strId, "top");
  // A folder title keeps its blanks, while the file title further down is trimmed to "T".
  EXPECT_EQ(top->m_strTitle, "  Top  ");
  EXPECT_EQ(top->m_ui16SrvCls, 300);  // its leading digits
  // The largest 64-bit number shows that the value is not squeezed through a signed or narrower
  // type on its way.
  EXPECT_EQ(top->m_ui64Zvid, UINT64_MAX);
  EXPECT_EQ(top->m_strNickname, "nick");
  EXPECT_EQ(top->m_i32Count, -3);
  EXPECT_DOUBLE_EQ(top->m_dtUpdate, Date("2009/03/28 12:00:01"));
  EXPECT_EQ(top->m_i32FrgdColor, 1);
  EXPECT_EQ(top->m_i32BkgdColor, 2);
  EXPECT_EQ(top->m_bRead, 0);
  EXPECT_DOUBLE_EQ(top->m_dtDate, Date("2009/03/28"));
  EXPECT_EQ(top->m_i32Size, 5);
  EXPECT_EQ(top->m_ui8StoreMark, 2);
  EXPECT_EQ(top->m_ui8Type, 0);

  // There are no sub-folders, so a file's tree index is its place in the list plus one. The cast
  // gives null for an item that is not a file.
  auto file = [&](int i) { return dynamic_cast<TMsgFileItem*>(zv::NodeItem(tv.Item(i))); };
  TMsgFileItem* f = file(1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->m_strUrl, "./full");
  EXPECT_EQ(f->m_strRelUrl, "full");
  EXPECT_EQ(f->m_strId, "full");
  EXPECT_EQ(f->m_strTitle, "T");
  EXPECT_EQ(f->m_i32StartPageNo, 3);
  EXPECT_EQ(f->m_i32EndPageNo, 4);
  EXPECT_EQ(f->m_i32PrevPgRowCount, 5);
  EXPECT_EQ(f->m_i32EndPgRowCount, 6);
  EXPECT_DOUBLE_EQ(f->m_dtUpdate, Date("2010/01/02 03:04:05"));
  EXPECT_EQ(f->m_strRawUrl, "http://x/");
  // The attribute has 36 characters; the first 32 give these 16 bytes, in either letter case, and
  // the trailing "MORE" is ignored.
  const uint8_t digest[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->m_aContentMD5), 16),
            std::string(reinterpret_cast<const char*>(digest), 16));
  const TQeloFileLoc& l = f->m_FileLoc;
  // The eight numbers in the document all differ, so two attributes read into each other's fields
  // would show up here.
  EXPECT_EQ(l.ui16SelectNo, 2);
  EXPECT_EQ(l.ui16Frag1, 7);
  EXPECT_EQ(l.ui32Offset1, 16384u);
  EXPECT_EQ(l.ui16SubNum1, 3);
  EXPECT_EQ(l.ui16Frag2, 8);
  EXPECT_EQ(l.ui32Offset2, 0u);
  EXPECT_EQ(l.ui16SubNum2, 4);
  EXPECT_EQ(l.ui32Length, 100000u);
  EXPECT_EQ(f->m_ui8Type, 1);
  EXPECT_EQ(f->m_bLinkType, 0);
  EXPECT_DOUBLE_EQ(f->m_dtDate, Date("2011/02/03"));
  EXPECT_EQ(f->m_i32Size, 9);
  EXPECT_EQ(f->m_ui16FromSrvCls, 2);
  // "123abc" is read up to its first letter, as srvcls="300abc" is for the folder.
  EXPECT_EQ(f->m_ui64FromZvid, 123u);
  EXPECT_EQ(f->m_strFromHttp, "http://from/");
  EXPECT_EQ(f->m_strAbstract, "abs");
  EXPECT_EQ(f->m_strTag, "tag");
  EXPECT_EQ(f->m_i32FrgdColor, 10);
  EXPECT_EQ(f->m_i32BkgdColor, 11);
  EXPECT_EQ(f->m_bRead, 1);  // "False" is not "false"
  EXPECT_EQ(f->m_ui8StoreMark, 2);

  // Defaults of an entry with only an id and a start page.
  TMsgFileItem* bare = file(2);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->m_strTitle, "(无标题)");
  EXPECT_EQ(bare->m_i32StartPageNo, 2);
  // The helper's file_box has only start_page_no, so the end page keeps its default of 1 even
  // though the start page is 2.
  EXPECT_EQ(bare->m_i32EndPageNo, 1);
  EXPECT_EQ(bare->m_i32PrevPgRowCount, 0);
  EXPECT_DOUBLE_EQ(bare->m_dtUpdate, Date("2009/06/06"));
  EXPECT_EQ(bare->m_strRawUrl, "about:blank");
  // Unlike update_dt, whose default is 2009/06/06, a missing file date leaves the creation time in
  // place.
  EXPECT_DOUBLE_EQ(bare->m_dtDate, now);  // the time it was made
  EXPECT_EQ(bare->m_FileLoc.ui16SelectNo, 1);

  // A digest of 31 characters: what follows it keeps its defaults.
  TMsgFileItem* shortId = file(3);
  ASSERT_NE(shortId, nullptr);
  // The raw url is set before the digest is looked at, so it survives; the title and page numbers
  // are set earlier still.
  EXPECT_EQ(shortId->m_strRawUrl, "r");
  EXPECT_EQ(shortId->m_i32StartPageNo, 2);
  EXPECT_EQ(shortId->m_bRead, 1);
  EXPECT_EQ(shortId->m_i32FrgdColor, 0);
  EXPECT_EQ(shortId->m_FileLoc.ui32Length, 0u);
  EXPECT_EQ(shortId->m_strAbstract, "");

  EXPECT_EQ(file(4)->m_strId, std::string(127, 'i'));
  // The leading "./" counts towards the 511, which leaves 509 of the 600 letters.
  EXPECT_EQ(file(4)->m_strUrl, ("./" + longUrl).substr(0, 511));
  // A raw_url of blanks is trimmed to nothing and treated like a missing one.
  EXPECT_EQ(file(5)->m_strRawUrl, "about:blank");

  // Items of a store whose mark is not 0 carry 0.
  ASSERT_TRUE(Load(doc));
  store->m_ui32StoreMark = 7;
  ASSERT_TRUE(store->LoadXML(&tv));
  EXPECT_EQ(zv::NodeItem(tv.Item(0))->m_ui8StoreMark, 0);
  EXPECT_EQ(zv::NodeItem(tv.Item(1))->m_ui8StoreMark, 0);
}

// An entry of another type, one without an id and one without file_box
// neither end the reading nor get the following entries lost at the next
// write.
TEST_F(TreeDocTest, OtherEntriesDoNotStopTheReading) {
  // Six entries, of which only the one whose id is blank may vanish. It sits in the middle, so a
  // reader that stopped there would lose nobox, u and m2.
  const std::string entries = File("alb", "./alb", "", "album") + File("m1", "./m1") +
                              "<qelo:file url=\"./noid\"><qelo:file_id>  </qelo:file_id><qelo:file_box/></qelo:file>"
                              "<qelo:file url=\"./nobox\"><qelo:file_id>nobox</qelo:file_id>"
                              "<qelo:file_attrib type=\"msgfile\"/></qelo:file>" +
                              File("u", "./u", "", "viewurl") + File("m2", "./m2");
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(Load(DocWith(Dir("top", "./", List(Dir("sub", "./sub", List(entries)))))));
    // Load made the store with mode 1. The mode is consulted when LoadXML runs, so changing it in
    // between is enough.
    store->m_iTreeMode = mode;
    ASSERT_TRUE(store->LoadXML(&tv));
    // The top folder has no node in the forest, so "sub" is node 0 there and node 1 in the single
    // tree.
    TQeloItem* sub = zv::NodeItem(mode == 0 ? tv.Item(0) : tv.Item(1));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(ListIds(sub), "alb m1 nobox u m2 ");
    // "album" is code 3, below the link codes that start at 5; "viewurl" is code 10 and therefore
    // a link.
    EXPECT_EQ(sub->m_pFileList->Objects(0)->m_ui8Type, 3);
    EXPECT_EQ(sub->m_pFileList->Objects(0)->m_bLinkType, 0);
    EXPECT_EQ(sub->m_pFileList->Objects(3)->m_ui8Type, 10);
    EXPECT_EQ(sub->m_pFileList->Objects(3)->m_bLinkType, 1);
  }
  // The store left over from the loop ran in mode 1, so its first node is the top folder, as root
  // flag 1 requires.
  ASSERT_TRUE(store->UpdateDirFromTV(1));
  std::string text = sttest::DirectoryText(doc);
  for (const char* kept : {"type=\"album\"", "<qelo:file_id>m1<", "<qelo:file_id>nobox<", "type=\"viewurl\"",
                           "<qelo:file_id>m2<"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

TEST_F(TreeDocTest, EdgeDocuments) {
  // `forest` and `tree` are the dumps expected in mode 0 and mode 1. A blank top id empties only
  // the single tree, since the forest makes no item for the top directory. A sub-folder without an
  // id takes its own files with it. With another prefix the top directory is still found through
  // its namespace, but its sub-folder is not named "qelo:directory" and is passed over.
  struct Case {
    const char* name;
    std::string content;
    bool result;
    std::string forest, tree;
  } cases[] = {
      {"no dir_list", Dir("top", "./", ""), true, "", "0 top|"},
      {"empty dir_list", Dir("top", "./", "<qelo:dir_list/>"), true, "", "0 top|"},
      {"empty top id", Dir("  ", "./", List(Dir("A", "./A", "") + File("f", "./f"))), true, "0 A|1 f|", ""},
      {"sub-folder without id", Dir("top", "./", List(Dir("", "./x", List(File("f", "./x/f"))))), true, "",
       "0 top|"},
      {"no directory", "", false, "", ""},
      {"other prefix", "<q:directory xmlns:q=\"" + std::string(zv::kQeloNamespace) +
           "\" url=\"./\"><q:dir_id>t</q:dir_id><q:dir_list><q:directory url=\"./s\"><q:dir_id>s</q:dir_id>"
           "</q:directory></q:dir_list></q:directory>",
       true, "", "0 t|"},
  };
  for (const Case& c : cases) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (mode ? " tree" : " forest"));
      // The left-over node makes the empty dumps mean something: it has to be gone even in the
      // case where LoadXML returns false.
      tv.AddChild(nullptr, "old", new TMsgFolderItem("old", ""));  // freed by the load's clearing
      ASSERT_TRUE(Load(DocWith(c.content), mode));
      EXPECT_EQ(store->LoadXML(&tv), c.result);
      // Holds for the document without a directory too, because binding comes before the search.
      EXPECT_EQ(store->m_bTreeBound, 1);
      EXPECT_EQ(Dump(tv), mode ? c.tree : c.forest);
    }
  }

  // Not loaded or no view: nothing is bound.
  TreeStore fresh(1, path, &doc);
  // The shared document already has content from the cases above; the refusal comes from this
  // store not having loaded its file yet.
  EXPECT_FALSE(fresh.LoadXML(&tv));
  EXPECT_EQ(fresh.m_bTreeBound, 0);
  ASSERT_TRUE(fresh.LoadFile());
  EXPECT_FALSE(fresh.LoadXML(nullptr));
  EXPECT_EQ(fresh.m_bTreeBound, 0);
  EXPECT_EQ(fresh.QueryUnlistedItem("a/b"), 12);

  // A number that is no number ends the load.
  ASSERT_TRUE(Load(DocWith(Dir("top", "./", "<qelo:dir_box count=\"x\"/>"))));
  // The top node is already in the view when its dir_box is read, and LoadXML lets the error
  // through to its caller.
  EXPECT_THROW(store->LoadXML(&tv), zv::EConvertError);
}

TEST_F(TreeDocTest, UpdateFileRebuildsTheTreeWhenTheWriteFails) {
  const std::string content = Dir("top", "./", List(Dir("A", "./A", "") + File("f", "./f")));
  ASSERT_TRUE(Load(DocWith(content)));
  ASSERT_TRUE(store->LoadXML(&tv));
  const std::string dump = Dump(tv);
  // Flag 1 fits mode 1, where the first node is the top folder.
  ASSERT_TRUE(store->UpdateFile(1, "unused"));
  EXPECT_EQ(store->bDirty, 1);

  // An empty tree cannot be written: the document keeps its directory and
  // the tree comes back from it, without a box.
  store->bDirty = 0;
  // Taken after the successful write above, so the comparison concerns only what the failing call
  // does to the document.
  const std::string before = doc.SaveToBytes();
  tv.Clear();
  EXPECT_FALSE(store->UpdateFile(1, ""));
  EXPECT_EQ(doc.SaveToBytes(), before);
  // The call still returns false although the tree is whole again, and bDirty stays 0 because the
  // document was not changed.
  EXPECT_EQ(Dump(tv), dump);
  EXPECT_EQ(store->bDirty, 0);
  EXPECT_TRUE(boxes.boxes.empty());

  // When the document has no directory either, the box tells.
  ASSERT_TRUE(Load(DocWith("")));
  // This store never ran LoadXML, so the view is bound by hand; UpdateFile then has a view to
  // reload but no directory to read.
  store->m_pTreeView = &tv;
  store->m_bTreeBound = 1;
  tv.Clear();
  EXPECT_FALSE(store->UpdateFile(1, ""));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "更新*.fav.zv!或*.box.zv!文件失败");
  EXPECT_EQ(boxes.boxes[0].caption, "错误");
  // 16 is the value of the stop icon flag, kMbIconStop.
  EXPECT_EQ(boxes.boxes[0].style, 16u);
}

// A hostile nesting depth is read only so far, without exhausting the stack.
TEST_F(TreeDocTest, DeepNestingIsReadToALimit) {
  std::string inner;
  const int levels = 30000;
  // All opening tags come first and all closing tags after them, giving one chain of 30000
  // directories below "top", far beyond the limit of 256.
  for (int i = 0; i < levels; ++i) inner += "<qelo:directory url=\"./d\"><qelo:dir_id>d</qelo:dir_id><qelo:dir_list>";
  for (int i = 0; i < levels; ++i) inner += "</qelo:dir_list></qelo:directory>";
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(Load(DocWith(Dir("top", "./", List(inner))), mode));
    ASSERT_TRUE(store->LoadXML(&tv));
    // "top" uses up one of the 256 levels in both modes but gets a node only in the single tree,
    // hence 256 nodes there and 255 in the forest.
    EXPECT_EQ(tv.Count(), mode ? zv::kMaxDirDepth : zv::kMaxDirDepth - 1);
  }
}

}  // namespace
