/*
 * Exercises IZvMsgBox on real files: the XML document, the two fragment files that hold the
 * content, the allocation tables that say which units are taken, and the tree view that mirrors
 * the document. Tests store content, often reopen the box from disk, and compare bytes, item
 * locations and table attributes with fixed numbers. Failures are provoked by Fault, a fake
 * free-space probe, damaged attributes or a folder in place of a file. After a failure the tree,
 * the document and the disk are compared with their earlier state.
 */
#include "corehub/stores/msgbox.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "corehub/runtime/digests.h"
#include "corehub/storage/qelo_fixture.h"
#include "platform/files.h"

namespace {

using sttest::Dump;

// What the fake probe reports: 2^40 bytes by default, far above the limit. A test may lower it,
// and SetUp puts it back.
int64_t g_freeSpace = int64_t{1} << 40;
std::string g_freeSpaceFolder;
// Stands in for the real probe, so results do not depend on the machine's disk, and notes which
// folder was asked about.
int64_t FakeFreeSpace(const std::string& folder) {
  g_freeSpaceFolder = folder;
  return g_freeSpace;
}

// The seed shifts every byte by 13 * seed, so the contents of one test differ from each other. The
// i / 4096 term makes neighbouring 8192-byte units differ by 2 at each position, so a swapped or
// repeated unit is noticed.
std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 167 + seed * 13 + i / 4096) & 0xFF);
  return s;
}

// Gives the 16 raw bytes, not hex text, to compare with Digest. The explicit length matters, as a
// digest may contain null bytes.
std::string Md5(const std::string& s) {
  uint8_t d[16];
  EXPECT_TRUE(VekorEncdecMD5(s.data(), static_cast<int32_t>(s.size()), d));
  return std::string(reinterpret_cast<char*>(d), 16);
}

std::string Digest(const TQeloItem* item) { return std::string(reinterpret_cast<const char*>(item->m_aContentMD5), 16); }

// Fails one operation on one path.
struct Fault : plat::FileFaults {
  Fault(plat::FileOp op, std::string path) : op(op), path(std::move(path)) {}
  // Answers EIO when the operation is the chosen one and the path contains the text, and 0 to let
  // the call through. Because part of a path is enough, ".prv.zv!" hits the fragment file wherever
  // the box lies.
  int Check(plat::FileOp o, const std::string& p) override {
    return o == op && p.find(path) != std::string::npos ? EIO : 0;
  }
  plat::FileOp op;
  std::string path;
};

class MsgBoxTest : public sttest::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    g_freeSpace = int64_t{1} << 40;
    // Installed before the box is made, so that no store in a test sees the real disk.
    plat::SetFreeSpaceProbe(&FakeFreeSpace);
    zv::OwnQeloItems(tv);
    path = Base() + "Mv/Box.box.zv!";
    box = std::make_unique<IZvMsgBox>(path, &doc);
    ASSERT_TRUE(box->CreateNewBox("Box", "My box"));
    ASSERT_TRUE(box->LoadXML(&tv));
  }
  void TearDown() override {
    // Takes the probe out again for later tests. The box is then dropped before the tree and
    // document it points to.
    plat::SetFreeSpaceProbe(nullptr);
    box.reset();
    tv.Clear();
    StorageTest::TearDown();
  }

  // A fresh store and tree from the file on disk.
  void Reopen() {
    // The tree is filled anew, so item pointers found before this call must be looked up again
    // with Find.
    box = std::make_unique<IZvMsgBox>(path, &doc);
    ASSERT_TRUE(box->LoadFile());
    ASSERT_TRUE(box->LoadXML(&tv));
  }
  plat::TreeNode* Top() { return tv.GetFirstNode(); }
  static TMsgFileItem* NewFile(const std::string& id, const std::string& url) {
    TMsgFileItem* item = nullptr;
    EXPECT_TRUE(zv::NewMsgFileItem(id, url, 1, 1, 0, 0, 0, &item));
    return item;
  }
  // A negative request stands for the content's own size and a null parent for the top folder. The
  // store takes the new item even when it refuses it, so nothing is freed here.
  bool Store(const std::string& id, const std::string& content, int64_t request = -1,
             plat::TreeNode* parent = nullptr) {
    return box->SaveMsgFileItem(1, parent ? parent : Top(), static_cast<uint32_t>(content.size()),
                                request < 0 ? static_cast<int64_t>(content.size()) : request, content.data(),
                                NewFile(id, "./" + id));
  }
  // Gives null when the path leads to no file item; otherwise the pointer belongs to the tree.
  TMsgFileItem* Find(const std::string& itemPath) {
    TMsgFileItem* item = nullptr;
    plat::TreeNode* folder = nullptr;
    return box->LocateItemInTreeView(itemPath, item, folder) ? item : nullptr;
  }
  // The buffer is exactly length bytes long. A failure comes back as the text "<failed>", so one
  // comparison covers both the result and the bytes.
  std::string Load(const std::string& itemPath, size_t length) {
    std::string out(length, '\x55');
    return box->LoadMsgFileItem(itemPath, out.data(), out.size()) ? out : "<failed>";
  }
  // Looks the table up in the live document, so a test can also change its attributes through the
  // node.
  plat::XmlNode Table(const char* name) {
    return doc.FindNode("RDF", zv::kRdfNamespace)
        .FindNode("seg_content", zv::kQeloNamespace)
        .FindNode(name, zv::kQeloNamespace);
  }
  // "size last_frag last_subfrag use_frags" of a table.
  std::string TableState(const char* name) {
    plat::XmlNode t = Table(name);
    return *t.Attribute("size") + " " + *t.Attribute("last_frag") + " " + *t.Attribute("last_subfrag") + " " +
           *t.Attribute("use_frags");
  }
  // "v<version> <full> <free_subnum> <map>" of a fragment.
  std::string Frag(const char* table, int no) {
    // Matches the number in the attribute, not the position among the children.
    for (plat::XmlNode n = Table(table).FirstChild(); n; n = n.NextSibling())
      if (n.Attribute("no") == std::to_string(no))
        return "v" + *n.Attribute("version") + " " + *n.Attribute("full") + " " + *n.Attribute("free_subnum") + " " +
               n.Text();
    return "<none>";
  }

  plat::XmlDocument doc;
  plat::TreeView tv;
  std::string path;
  std::unique_ptr<IZvMsgBox> box;
};

// Pads a map to 32 hex digits, which are 128 bits, one for each unit of a fragment with the first
// unit in the highest bit. One unit is 80, two are c0, five are f8. The head may have at most 32
// digits.
std::string Map(const std::string& head) { return head + std::string(32 - head.size(), '0'); }

TEST_F(MsgBoxTest, NewBoxDocument) {
  EXPECT_EQ(Dump(tv), "0 Box|");
  EXPECT_EQ(zv::NodeItem(Top())->m_strTitle, "My box");
  EXPECT_EQ(box->bLoaded, 1);
  EXPECT_EQ(box->bDirty, 0);
  std::string saved;
  ASSERT_TRUE(plat::ReadFile(path, saved));
  EXPECT_TRUE(WellFormed(saved));
  for (const char* t : {"pfrag_alloc_table", "pfrag_alloc_table2", "rfrag_alloc_table", "rfrag_alloc_table2"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(TableState(t), "0 0 0 1");
    // Fragment 0 exists from the start with all of its 128 units free.
    EXPECT_EQ(Frag(t, 0), "v0 false 128 " + Map(""));
  }
  EXPECT_TRUE(plat::FolderExists(Base() + "Mv/Box.box.files/"));
  IZvMsgBox again(path, &doc);
  EXPECT_FALSE(again.CreateNewBox("Box", "x"));  // the file exists

  EXPECT_TRUE(box->Initial());
  EXPECT_EQ(box->bValid, 1);
  box->MarkModified();
  EXPECT_EQ(box->bDirty, 1);
  EXPECT_TRUE(box->RebuildXML());
}

// Each size class, byte-exact through the disk, with its allocation table.
TEST_F(MsgBoxTest, SizesStoreAndReadBack) {
  // Table 1 counts in units of 8192 bytes and table 2 in units of 16384. So 8193 bytes take 2
  // units and the size becomes 16384, while 786433 bytes go to table 2, take 49 units and make
  // 802816. The last case fills all 128 units, which turns the full mark to true.
  struct Case {
    size_t size;
    const char* table;
    uint16_t select, units;
    std::string state, frag;
  } cases[] = {
      {1, "pfrag_alloc_table", 1, 1, "8192 0 1 1", "v1 false 127 " + Map("80")},
      {8192, "pfrag_alloc_table", 1, 1, "8192 0 1 1", "v1 false 127 " + Map("80")},
      {8193, "pfrag_alloc_table", 1, 2, "16384 0 2 1", "v1 false 126 " + Map("c0")},
      {786432, "pfrag_alloc_table", 1, 96, "786432 0 96 1", "v1 false 32 " + Map(std::string(24, 'f'))},
      {786433, "pfrag_alloc_table2", 2, 49, "802816 0 49 1", "v1 false 79 " + Map("ffffffffffff80")},
      {2097152, "pfrag_alloc_table2", 2, 128, "2097152 0 128 1", "v1 true 0 " + std::string(32, 'f')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Each case gets a new box, so the expected state starts from empty tables. The old file must
    // go first, because CreateNewBox refuses an existing one.
    ASSERT_TRUE(plat::DeleteFile(path));
    tv.Clear();
    box = std::make_unique<IZvMsgBox>(path, &doc);
    ASSERT_TRUE(box->CreateNewBox("Box", "My box"));
    ASSERT_TRUE(box->LoadXML(&tv));
    // Fragment files of the case before would spoil the size check below.
    plat::DeleteFile(box->m_strPrvFile);
    plat::DeleteFile(box->m_strPrv2File);

    const std::string content = Pattern(c.size, static_cast<unsigned>(c.size));
    ASSERT_TRUE(Store("f.bin", content));
    // Both fragment files must be closed again once the store is done.
    EXPECT_EQ(box->m_hPrvFile.Handle(), -1);
    EXPECT_EQ(box->m_hPrv2File.Handle(), -1);
    Reopen();
    TMsgFileItem* item = Find("f.bin");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_FileLoc.ui16SelectNo, c.select);
    EXPECT_EQ(item->m_FileLoc.ui16SubNum1, c.units);
    EXPECT_EQ(item->m_FileLoc.ui32Length, c.size);
    EXPECT_EQ(Digest(item), Md5(content));
    EXPECT_EQ(TableState(c.table), c.state);
    EXPECT_EQ(Frag(c.table, 0), c.frag);
    // The file ends with the last unit taken: 2 * 8192 * 1 = 16384 for 8193 bytes, and 49 * 8192 *
    // 2 = 802816 for 786433. The select number serves as a factor because a unit of table 2 is
    // twice as large.
    EXPECT_EQ(plat::FileSize(c.select == 1 ? box->m_strPrvFile : box->m_strPrv2File),
              int64_t{c.units} * 8192 * c.select);
    EXPECT_TRUE(Load("./f.bin", c.size) == content);
  }
}

TEST_F(MsgBoxTest, TwoPieceItems) {
  // The second item of each table does not fit into what the first leaves of fragment 0. In table
  // 1 big takes 96 units; two needs 37, so 32 go into fragment 0 and 5 into fragment 1.
  const std::string big = Pattern(786432, 1), two = Pattern(300000, 2);
  // In table 2 p2a takes 92 units and p2b needs 62, which split into 36 and 26.
  const std::string p2a = Pattern(1500000, 3), p2b = Pattern(1000000, 4);
  ASSERT_TRUE(Store("big", big));
  ASSERT_TRUE(Store("two", two));
  ASSERT_TRUE(Store("p2a", p2a));
  ASSERT_TRUE(Store("p2b", p2b));
  Reopen();

  const TQeloFileLoc& a = Find("two")->m_FileLoc;
  EXPECT_EQ(a.ui16Frag1, 0);
  // The first piece starts behind the 96 units of big: 96 * 8192 = 786432.
  EXPECT_EQ(a.ui32Offset1, 786432u);
  EXPECT_EQ(a.ui16SubNum1, 32);
  EXPECT_EQ(a.ui16Frag2, 1);
  EXPECT_EQ(a.ui32Offset2, 0u);
  EXPECT_EQ(a.ui16SubNum2, 5);
  // The size covers both items: 133 units of 8192 bytes. The last fragment is 1, with 5 units
  // used.
  EXPECT_EQ(TableState("pfrag_alloc_table"), "1089536 1 5 2");
  // Both items wrote to fragment 0, so its version is 2; fragment 1 was touched once.
  EXPECT_EQ(Frag("pfrag_alloc_table", 0), "v2 true 0 " + std::string(32, 'f'));
  EXPECT_EQ(Frag("pfrag_alloc_table", 1), "v1 false 123 " + Map("f8"));

  const TQeloFileLoc& b = Find("p2b")->m_FileLoc;
  EXPECT_EQ(b.ui16SelectNo, 2);
  EXPECT_EQ(b.ui32Offset1, 92u * 16384);
  EXPECT_EQ(b.ui16SubNum1, 36);
  EXPECT_EQ(b.ui16Frag2, 1);
  EXPECT_EQ(b.ui16SubNum2, 26);
  // 92 + 62 = 154 units of 16384 bytes make 2523136.
  EXPECT_EQ(TableState("pfrag_alloc_table2"), "2523136 1 26 2");
  EXPECT_EQ(Frag("pfrag_alloc_table2", 0), "v2 true 0 " + std::string(32, 'f'));
  EXPECT_EQ(Frag("pfrag_alloc_table2", 1), "v1 false 102 " + Map("ffffffc0"));

  EXPECT_TRUE(Load("big", big.size()) == big);
  EXPECT_TRUE(Load("two", two.size()) == two);
  EXPECT_TRUE(Load("p2a", p2a.size()) == p2a);
  EXPECT_TRUE(Load("p2b", p2b.size()) == p2b);
}

// Whatever fails after the item entered the tree, the document and the
// tree go back to what they were, and no trace of the item reaches the
// disk.
TEST_F(MsgBoxTest, FailedStoresRollBack) {
  // Gives the rollback something to preserve and takes the first unit of table 1.
  ASSERT_TRUE(Store("kept", "kept bytes"));
  // The cases run in order on one box, so what arrange changes stays for the next case unless that
  // one resets it.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    size_t size;
    const char* box;  // text of the box shown, or null
  } cases[] = {
      {"over 2 MB", [] {}, 2097153, "类型错误，不应该创建独立BOX文件"},
      {"short write", [] {}, 10, nullptr},
      {"save fails", [] {}, 10, "文件错误(可能由于权限原因), 无法存盘。\n%s\n修改仍在内存中，原来的文件没有改变。建议退出重新打开MV"},
      {"full file", [&] {
         // Fragments are numbered from 0 and hold 1 MB each, so 1023 with all 128 units used means
         // 1 GB and no room for another unit.
         Table("pfrag_alloc_table").SetAttribute("last_frag", "1023");
         Table("pfrag_alloc_table").SetAttribute("last_subfrag", "128");
       },
       10, "不能保存，由于空间已满(单个PRV或RES文件不能超过1GB), 请保存到其他专辑"},
      {"PRV file cannot be opened",
       [&] {
         // Undoes the case before: fragment 0 with the one unit of the first item.
         Table("pfrag_alloc_table").SetAttribute("last_frag", "0");
         Table("pfrag_alloc_table").SetAttribute("last_subfrag", "1");
         // A folder under the file's name cannot be opened as a file. The real file is set aside
         // and put back after the loop.
         ASSERT_TRUE(plat::RenameFile(box->m_strPrvFile, box->m_strPrvFile + ".aside"));
         ASSERT_TRUE(plat::CreateFolders(box->m_strPrvFile + "/"));
       },
       10,
       "打开PRV文件出错，无法写入BOX文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Taken after arrange, which may itself have changed the document in memory.
    const std::string dump = Dump(tv), before = doc.SaveToBytes(), onDisk = Read(path);
    boxes.boxes.clear();
    std::unique_ptr<Fault> fault;
    if (std::string(c.name) == "short write") fault = std::make_unique<Fault>(plat::FileOp::Write, ".prv.zv!");
    // Fails the step that would put the new file in place, so the old file must still be there
    // unchanged.
    if (std::string(c.name) == "save fails") fault = std::make_unique<Fault>(plat::FileOp::Rename, path);
    plat::SetFileFaults(fault.get());
    EXPECT_FALSE(Store("new", Pattern(c.size, 9)));
    // Removed before the checks and before the fault object goes out of scope.
    plat::SetFileFaults(nullptr);
    EXPECT_EQ(Dump(tv), dump);
    EXPECT_EQ(doc.SaveToBytes(), before);
    EXPECT_EQ(Read(path), onDisk);
    EXPECT_EQ(box->bDirty, 0);
    EXPECT_EQ(Find("new"), nullptr);
    ASSERT_EQ(boxes.boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      std::string expected = c.box;
      // The expected text carries a place for the path, filled in here because the path is known
      // only at run time.
      if (size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);  // the file named
      EXPECT_EQ(boxes.boxes[0].text, expected);
    }
    EXPECT_EQ(box->m_hPrvFile.Handle(), -1);
    EXPECT_EQ(box->m_hPrv2File.Handle(), -1);
  }
  ASSERT_TRUE(plat::RemoveFolder(box->m_strPrvFile + "/"));
  ASSERT_TRUE(plat::RenameFile(box->m_strPrvFile + ".aside", box->m_strPrvFile));

  // The space of the failed stores was not taken: the next item follows
  // the first one, and a saved box holds only the two.
  ASSERT_TRUE(Store("next", "next bytes"));
  // The first item holds the unit at 0. Had a failed store kept its unit, this one would start
  // later than 8192.
  EXPECT_EQ(Find("next")->m_FileLoc.ui32Offset1, 8192u);
  box->bDirty = 1;
  ASSERT_TRUE(box->SaveToFile());
  Reopen();
  EXPECT_EQ(Dump(tv), "0 Box|.2 kept|.2 next|");
  EXPECT_EQ(Load("kept", 10), "kept bytes");
  EXPECT_EQ(Load("next", 10), "next bytes");
}

// Every number of the fragment tables that is no number (2^64 too: they
// are read as 64-bit numbers) leaves the messages readable but the box not
// whole: no new item, changed item or folder is saved, the file and the
// stored content stay byte for byte and the log names the element and the
// attribute.
TEST_F(MsgBoxTest, ANumberOfTheFragmentTablesThatIsNoNumberKeepsTheFile) {
  ASSERT_TRUE(Store("kept", "abc"));
  const std::string good = Read(path);
  auto logHas = [&](const std::string& text) {
    for (const std::string& line : install.LogLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  for (int t = 0; t < IZvQeloFragStorage::kSupplyTypes; ++t) {
    const char* table = IZvQeloFragStorage::SupplyTableName(t);
    for (const zv::TZvFragNumber& f : zv::FragTableNumbers()) {
      for (const std::string& value : {std::string("x7"), std::string("18446744073709551616")}) {
        const std::string where =
            std::string(f.bFragAlloc ? "frag_alloc" : table) + " " + f.pName + ": '" + value + "'";
        SCOPED_TRACE(where);
        // Each round starts from the good file, so exactly one number is wrong at a time.
        ASSERT_TRUE(plat::WriteFile(path, good));
        Reopen();
        plat::XmlNode n = Table(table);
        // Numbers of this kind sit one element lower, on the table's first fragment.
        if (f.bFragAlloc) n = n.FindNode("frag_alloc", zv::kQeloNamespace);
        n.SetAttribute(f.pName, value);
        // Written past the box, so its own save has no say in what lands on disk.
        ASSERT_TRUE(plat::WriteFile(path, doc.SaveToBytes()));
        Reopen();
        EXPECT_FALSE(box->ReadWhole());
        EXPECT_EQ(Load("kept", 3), "abc");
        const std::string before = Read(path);
        EXPECT_FALSE(Store("new", "defg"));
        // The new content is as long as the old, so size cannot be the reason for the refusal.
        EXPECT_FALSE(box->UpdateMsgFileItem(Find("kept"), "xyz", 3, 3));
        EXPECT_FALSE(box->SaveMsgFolderItem(1, Top(), new TMsgFolderItem("d", "./d")));
        EXPECT_EQ(Read(path), before);
        EXPECT_EQ(Load("kept", 3), "abc");
        EXPECT_TRUE(logHas(path + " not saved: not read whole, at " + where));
        // Zero means xmllint ran and found the file well formed.
        EXPECT_EQ(std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0);
      }
    }
  }
  // The good file reads whole and takes new items again.
  ASSERT_TRUE(plat::WriteFile(path, good));
  Reopen();
  EXPECT_TRUE(box->ReadWhole());
  EXPECT_TRUE(Store("new", "defg"));
}

TEST_F(MsgBoxTest, RefusedItemsChangeNothing) {
  ASSERT_TRUE(Store("file", "abc"));
  const std::string dump = Dump(tv), before = doc.SaveToBytes();
  // The file's node comes right after the top folder, which is item 0.
  plat::TreeNode* fileNode = tv.Item(1);
  const size_t logged = install.LogLines().size();

  // Not a file item; a content longer than its request; no content; a file
  // as the parent; no parent; a parent of another tree.
  EXPECT_FALSE(box->SaveMsgFileItem(1, Top(), 3, 3, "abc", new TQeloItem(1, "g", "g", "./g")));
  EXPECT_FALSE(box->SaveMsgFileItem(1, Top(), 10, 9, "0123456789", NewFile("long", "./long")));
  EXPECT_FALSE(box->SaveMsgFileItem(1, Top(), 10, 10, nullptr, NewFile("none", "./none")));
  // The parent must be a folder: a node that holds a file cannot take an item below it.
  EXPECT_FALSE(box->SaveMsgFileItem(1, fileNode, 3, 3, "abc", NewFile("under", "./under")));
  EXPECT_FALSE(box->SaveMsgFileItem(1, nullptr, 3, 3, "abc", NewFile("orphan", "./orphan")));
  plat::TreeView other;
  zv::OwnQeloItems(other);
  plat::TreeNode* foreign = other.Add(nullptr, "0", new TMsgFolderItem("x", "./"));
  EXPECT_FALSE(box->SaveMsgFileItem(1, foreign, 3, 3, "abc", NewFile("foreign", "./foreign")));
  EXPECT_FALSE(box->SaveMsgFileItem(1, Top(), 3, 3, "abc", nullptr));
  EXPECT_FALSE(box->SaveMsgFolderItem(1, nullptr, new TMsgFolderItem("d", "./d")));
  EXPECT_EQ(Dump(tv), dump);
  EXPECT_EQ(doc.SaveToBytes(), before);
  std::vector<std::string> lines = install.LogLines();
  // Eight refused calls leave three log lines; the others are refused without a word.
  ASSERT_EQ(lines.size(), logged + 3);
  EXPECT_EQ(lines[logged], "IZvMsgBox::SaveMsgFileItem() error: not a file item");
  EXPECT_TRUE(boxes.boxes.empty());

  // Unbound.
  IZvMsgBox unbound(path, &doc);
  // LoadFile without LoadXML gives a store that has its document but no tree to work with.
  ASSERT_TRUE(unbound.LoadFile());
  EXPECT_FALSE(unbound.SaveMsgFileItem(1, Top(), 3, 3, "abc", NewFile("u", "./u")));
  std::string out(3, '\0');
  EXPECT_FALSE(unbound.LoadMsgFileItem("file", out.data(), out.size()));
  EXPECT_FALSE(unbound.UpdateMsgFileItem(Find("file"), "xyz", 3, 3));
}

// The free space asked about is that of the box's own folder.
TEST_F(MsgBoxTest, FreeSpaceOfTheBoxFolder) {
  ASSERT_TRUE(Store("a", "a"));
  EXPECT_EQ(g_freeSpaceFolder, Base() + "Mv/Box.box.files");
  // One byte under the limit refuses, and the limit itself, set further down, is enough.
  g_freeSpace = IZvMsgBox::kMinFreeSpace - 1;
  const std::string before = doc.SaveToBytes();
  EXPECT_FALSE(Store("b", "b"));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "剩余空间小于16MB，请确保磁盘可用空间足够大");
  EXPECT_EQ(boxes.boxes[0].caption, "警告");
  EXPECT_EQ(boxes.boxes[0].style, 48u);
  EXPECT_EQ(doc.SaveToBytes(), before);
  EXPECT_EQ(Find("b"), nullptr);
  g_freeSpace = IZvMsgBox::kMinFreeSpace;
  EXPECT_TRUE(Store("b", "b"));
}

TEST_F(MsgBoxTest, FoldersAndLoading) {
  ASSERT_TRUE(box->SaveMsgFolderItem(1, Top(), new TMsgFolderItem("a", "./a")));
  // Item 1 is now the folder just saved, so the file lands one level deeper.
  ASSERT_TRUE(box->SaveMsgFileItem(1, tv.Item(1), 5, 5, "bytes", NewFile("b.jpg", "./a/b.jpg")));
  Reopen();
  EXPECT_EQ(Dump(tv), "0 Box|.1 a|..2 b.jpg|");
  for (const char* p : {"./a/b.jpg", "/a/b.jpg", "a/b.jpg"}) EXPECT_EQ(Load(p, 5), "bytes") << p;
  // The bare name is not enough: the path has to lead through folder a.
  EXPECT_EQ(Load("b.jpg", 5), "<failed>");

  // Only within the buffer, and only within the item's units.
  std::string small(4, '\0');
  EXPECT_FALSE(box->LoadMsgFileItem("a/b.jpg", small.data(), small.size()));
  TMsgFileItem* item = Find("a/b.jpg");
  // One byte more than the single 8192-byte unit the item has. The buffer holds 20000, so only the
  // check against the units can refuse.
  item->m_FileLoc.ui32Length = 8193;
  std::string large(20000, '\0');
  EXPECT_FALSE(box->LoadMsgFileItem("a/b.jpg", large.data(), large.size()));
  item->m_FileLoc.ui32Length = 5;

  // Another type opens nothing; a missing fragment file is made empty and
  // the read fails.
  ASSERT_TRUE(plat::DeleteFile(box->m_strPrvFile));
  item->m_ui8Type = 2;
  EXPECT_EQ(Load("a/b.jpg", 5), "<failed>");
  EXPECT_FALSE(plat::FileExists(box->m_strPrvFile));
  item->m_ui8Type = 1;
  EXPECT_EQ(Load("a/b.jpg", 5), "<failed>");
  EXPECT_EQ(plat::FileSize(box->m_strPrvFile), 0);
  // 0 names neither fragment file, so there is nothing to read from.
  item->m_FileLoc.ui16SelectNo = 0;
  EXPECT_EQ(Load("a/b.jpg", 5), "<failed>");
  EXPECT_TRUE(boxes.boxes.empty());

  // A fragment file that cannot be opened.
  item->m_FileLoc.ui16SelectNo = 1;
  ASSERT_TRUE(plat::DeleteFile(box->m_strPrvFile));
  ASSERT_TRUE(plat::CreateFolders(box->m_strPrvFile + "/"));
  EXPECT_EQ(Load("a/b.jpg", 5), "<failed>");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "打开PRV文件出错，无法装入消息箱");
}

// A closed fragment file leaves its handle at -1, so closing again never
// reaches a descriptor that has been given to another file since.
TEST_F(MsgBoxTest, ClosedHandlesAreReset) {
  ASSERT_TRUE(Store("f", "12345"));
  EXPECT_EQ(Load("f", 5), "12345");
  EXPECT_EQ(box->m_hPrvFile.Handle(), -1);
  // The system hands out the lowest free descriptor, so this file may get the number the fragment
  // file has just given up.
  plat::OpenFile other;
  ASSERT_TRUE(other.Open(Base() + "other.bin", plat::OpenFile::Mode::OpenOrCreate));
  // This member picks the fragment file that CloseFragFile works on; both are closed a second time
  // here.
  box->m_nOpenSelectNo = 1;
  box->CloseFragFile();
  box->m_nOpenSelectNo = 2;
  box->CloseFragFile();
  // fcntl gives -1 for a closed descriptor, so any other answer proves the file is still open.
  EXPECT_NE(fcntl(other.Handle(), F_GETFD), -1);
  EXPECT_EQ(other.WriteAt(0, "x", 1), 1);

  // There is no third fragment file, so the open has to fail.
  box->m_nOpenSelectNo = 3;
  EXPECT_FALSE(box->OpenFragFile());
  box->m_nOpenSelectNo = 1;
  ASSERT_TRUE(box->OpenFragFile());
  IZvMsgBox second(path, &doc);  // another opener of the same box waits its turn
  second.m_nOpenSelectNo = 1;
  EXPECT_FALSE(second.OpenFragFile());
  box->CloseFragFile();
  EXPECT_TRUE(second.OpenFragFile());
}

TEST_F(MsgBoxTest, RewriteInPlace) {
  // 10000 bytes take 2 units, so up to 16384 bytes can be rewritten in place.
  const std::string first = Pattern(10000, 1);
  ASSERT_TRUE(Store("f", first));
  TMsgFileItem* item = Find("f");
  const TQeloFileLoc loc = item->m_FileLoc;
  const std::string prvBefore = Read(box->m_strPrvFile);

  // Refused without writing: content longer than the request or than the
  // stored units, a request of the other size class, a failed write.
  const std::string longer = Pattern(16385, 2);
  // Three separate reasons: 16385 exceeds its request of 16384; then the request matches but
  // exceeds the 2 units; then a request of 786433 belongs to table 2 while the item lies in table
  // 1.
  EXPECT_FALSE(box->UpdateMsgFileItem(item, longer.data(), 16385, 16384));
  EXPECT_FALSE(box->UpdateMsgFileItem(item, longer.data(), 16385, 16385));
  EXPECT_FALSE(box->UpdateMsgFileItem(item, first.data(), 10000, 786433));
  Fault write(plat::FileOp::Write, ".prv.zv!");
  plat::SetFileFaults(&write);
  const std::string second = Pattern(9000, 3);
  EXPECT_FALSE(box->UpdateMsgFileItem(item, second.data(), 9000, 9000));
  plat::SetFileFaults(nullptr);
  // Digest, length and stored bytes must all still be those of the first content.
  EXPECT_EQ(Digest(item), Md5(first));
  EXPECT_EQ(item->m_FileLoc.ui32Length, 10000u);
  EXPECT_EQ(Read(box->m_strPrvFile), prvBefore);

  // In place, with the new digest and length.
  ASSERT_TRUE(box->UpdateMsgFileItem(item, second.data(), 9000, 9000));
  EXPECT_EQ(Digest(item), Md5(second));
  Reopen();
  item = Find("f");
  // 9000 bytes also need 2 units, and the item keeps its old place; only length and digest change.
  EXPECT_EQ(item->m_FileLoc.ui32Offset1, loc.ui32Offset1);
  EXPECT_EQ(item->m_FileLoc.ui16SubNum1, loc.ui16SubNum1);
  EXPECT_EQ(item->m_FileLoc.ui32Length, 9000u);
  EXPECT_EQ(Digest(item), Md5(second));
  EXPECT_TRUE(Load("f", 9000) == second);

  // A save that fails keeps the old digest in the document and the tree.
  Fault save(plat::FileOp::Rename, path);
  plat::SetFileFaults(&save);
  // The content fits the units and the write goes through, so the save alone makes this fail.
  EXPECT_FALSE(box->UpdateMsgFileItem(item, first.data(), 10000, 10000));
  plat::SetFileFaults(nullptr);
  item = Find("f");  // the tree was mirrored again
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Digest(item), Md5(second));
  EXPECT_EQ(item->m_FileLoc.ui32Length, 9000u);
  // Reads the file from disk once more, since the check above saw only the tree in memory.
  Reopen();
  EXPECT_EQ(Digest(Find("f")), Md5(second));
}

}  // namespace
