/*
 * Runs the fragment store against a directory document with four fresh tables and checks both
 * sides of its work, the numbers and maps in the document and the bytes in the files. Each case
 * resets the document, sets the end of the used space by hand and then calls the store's methods
 * in their working order. Refusals are tested for their side effects as well: the log line, the
 * message box and an unchanged document.
 */
#include "corehub/storage/fragstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "corehub/storage/qelo_fixture.h"

namespace {

// Makes the base class usable alone: the four overrides do nothing or report success, and
// FindSupplyTable becomes public so that tests can edit the tables directly.
class FragStore : public IZvQeloFragStorage {
 public:
  using IZvQeloFragStorage::IZvQeloFragStorage;
  using IZvQeloFragStorage::FindSupplyTable;
  bool Initial() override { return true; }
  void MarkModified() override {}
  void Reserved() override {}
  bool RebuildXML() override { return true; }
};

// The state of a new store: fragment 0 exists in each table with nothing taken. The element is
// needed from the start, because AllocItemFragments refuses a table without one.
std::string Tables() {
  std::string s;
  for (const char* t : {"pfrag_alloc_table", "pfrag_alloc_table2", "rfrag_alloc_table", "rfrag_alloc_table2"}) {
    s += std::string("<qelo:") + t +
         " size=\"0\" last_frag=\"0\" last_subfrag=\"0\" use_frags=\"1\"><qelo:frag_alloc no=\"0\" version=\"0\" "
         "full=\"false\" free_subnum=\"128\" verifycode=\"0\">00000000000000000000000000000000</qelo:frag_alloc>"
         "</qelo:" + t + ">";
  }
  return s;
}

// Thirty-two hex digits: `head` then zeros.
std::string Map(const std::string& head) { return head + std::string(32 - head.size(), '0'); }
// The counterpart for units at the end of a fragment: "ff" stands for units 120 to 127.
std::string MapEnd(const std::string& tail) { return std::string(32 - tail.size(), '0') + tail; }

// The term i / 8192 makes neighbouring units differ. Without it the bytes would repeat every 256
// positions, each unit would look the same, and swapped or misplaced units would go unnoticed.
std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 8192) & 0xFF);
  return s;
}

class FragTest : public sttest::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    path = Base() + "Mv/F.box.zv!";
    ASSERT_TRUE(plat::CreateFolders(Base() + "Mv/F.box.files/"));
    Reset();
  }
  // Writes the directory file anew and loads it into a new store, so that no case sees the tables
  // of the one before.
  void Reset() {
    ASSERT_TRUE(plat::WriteFile(path, sttest::DocWith(Tables())));
    store = std::make_unique<FragStore>(1, path, &doc);
    ASSERT_TRUE(store->LoadFile());
  }
  plat::XmlNode Table(int type) { return store->FindSupplyTable(type); }
  // Moves only the recorded end and leaves the map at zeros. The expected maps therefore show the
  // new item's bits alone, and free_subnum counts down from 128 even when the item starts at unit
  // 120.
  void SetEnd(int type, int lastFrag, int lastSub) {
    Table(type).SetAttribute("last_frag", std::to_string(lastFrag));
    Table(type).SetAttribute("last_subfrag", std::to_string(lastSub));
  }
  // The marker keeps a missing attribute apart from an empty one.
  std::string Attr(int type, const char* name) { return Table(type).Attribute(name).value_or("<absent>"); }
  // "v<version> <full> <free_subnum> <map>" of a fragment's element.
  std::string Frag(int type, int no) {
    for (plat::XmlNode n = Table(type).FirstChild(); n; n = n.NextSibling())
      if (n.Attribute("no") == std::to_string(no))
        return "v" + *n.Attribute("version") + " " + *n.Attribute("full") + " " + *n.Attribute("free_subnum") + " " +
               n.Text();
    // Shows that no element was made for a fragment the item does not reach.
    return "<none>";
  }
  bool Open(int type) { return store->SupplyFile(type)->Open(*store->SupplyFileName(type), plat::OpenFile::Mode::OpenOrCreate); }

  // Declared before the store, which holds a pointer to it, so that the store is destroyed first.
  plat::XmlDocument doc;
  std::string path;
  std::unique_ptr<FragStore> store;
};

// The expected location in short form, in the order select number, first piece, second piece, so
// that a case fits in one initializer. For a single piece the second half repeats the first.
struct Loc {
  uint16_t sel, f1;
  uint32_t off1;
  uint16_t s1, f2;
  uint32_t off2;
  uint16_t s2;
};

void ExpectLoc(const TQeloFileLoc& l, const Loc& e) {
  EXPECT_EQ(l.ui16SelectNo, e.sel);
  EXPECT_EQ(l.ui16Frag1, e.f1);
  EXPECT_EQ(l.ui32Offset1, e.off1);
  EXPECT_EQ(l.ui16SubNum1, e.s1);
  EXPECT_EQ(l.ui16Frag2, e.f2);
  EXPECT_EQ(l.ui32Offset2, e.off2);
  EXPECT_EQ(l.ui16SubNum2, e.s2);
}

TEST_F(FragTest, AllocationAndTables) {
  struct Case {
    const char* name;
    int type, lastFrag, lastSub;
    int64_t request;
    Loc loc;
    const char *size, *lastFragAfter, *lastSubAfter, *useFrags;
    std::string frag0, frag1;  // of the fragments lastFrag and lastFrag + 1
  } cases[] = {
      {"10000 bytes", 0, 0, 0, 10000, {1, 0, 0, 2, 0, 0, 2}, "16384", "0", "2", "1", "v1 false 126 " + Map("c0"),
       "<none>"},
      {"one unit", 0, 0, 0, 8192, {1, 0, 0, 1, 0, 0, 1}, "8192", "0", "1", "1", "v1 false 127 " + Map("80"),
       "<none>"},
      {"two units", 0, 0, 0, 8193, {1, 0, 0, 2, 0, 0, 2}, "16384", "0", "2", "1", "v1 false 126 " + Map("c0"),
       "<none>"},
      {"nothing", 0, 0, 0, 0, {1, 0, 0, 0, 0, 0, 0}, "0", "0", "0", "1", "v1 false 128 " + Map(""), "<none>"},
      {"768 KB", 0, 0, 0, 786432, {1, 0, 0, 96, 0, 0, 96}, "786432", "0", "96", "1",
       "v1 false 32 " + Map(std::string(24, 'f')), "<none>"},
      {"two pieces", 0, 0, 120, 20 * 8192, {1, 0, 120 * 8192, 8, 1, 0, 12}, "163840", "1", "12", "2",
       "v1 true 120 " + MapEnd("ff"), "v1 false 116 " + Map("fff0")},
      {"fills the fragment", 0, 0, 100, 28 * 8192, {1, 0, 100 * 8192, 28, 0, 100 * 8192, 28}, "229376", "0", "128",
       "1", "v1 true 100 " + MapEnd("0fffffff"), "<none>"},
      {"1 MB in 16 KB units", 1, 0, 0, 1048576, {2, 0, 0, 64, 0, 0, 64}, "1048576", "0", "64", "1",
       "v1 false 64 " + Map(std::string(16, 'f')), "<none>"},
      {"2 MB", 1, 0, 0, 2097152, {2, 0, 0, 128, 0, 0, 128}, "2097152", "0", "128", "1",
       "v1 true 0 " + std::string(32, 'f'), "<none>"},
      {"res table", 3, 0, 0, 16385, {2, 0, 0, 2, 0, 0, 2}, "32768", "0", "2", "1", "v1 false 126 " + Map("c0"),
       "<none>"},
  };
  // In "two pieces" the item needs 20 units from unit 120. Fragment 0 gets 8 of them, its last
  // byte becomes ff and it is marked full; fragment 1 gets 12, which gives fff0 and 116 free
  // units. The size grows by 20 * 8192 = 163840.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    SetEnd(c.type, c.lastFrag, c.lastSub);
    TQeloFileLoc loc;
    // The item length 1234 differs from the request on purpose: the units come from the request,
    // and the length is only carried into the location.
    ASSERT_TRUE(store->AllocItemFragments(c.type, c.request, 1234, loc));
    ExpectLoc(loc, c.loc);
    EXPECT_EQ(loc.ui32Length, 1234u);
    ASSERT_TRUE(store->SaveFragAllocTables(c.type, loc));
    EXPECT_EQ(Attr(c.type, "size"), c.size);
    EXPECT_EQ(Attr(c.type, "last_frag"), c.lastFragAfter);
    EXPECT_EQ(Attr(c.type, "last_subfrag"), c.lastSubAfter);
    EXPECT_EQ(Attr(c.type, "use_frags"), c.useFrags);
    // The value depends on the clock, so only its presence is checked.
    EXPECT_NE(Attr(c.type, "date"), "<absent>");
    EXPECT_EQ(Frag(c.type, c.lastFrag), c.frag0);
    EXPECT_EQ(Frag(c.type, c.lastFrag + 1), c.frag1);
  }

  // After a used-up fragment the next item starts the next one.
  Reset();
  SetEnd(0, 0, 100);
  TQeloFileLoc loc;
  // Units 100 to 127 fill fragment 0 exactly and leave last_subfrag at 128, the state the
  // following allocation has to resolve.
  ASSERT_TRUE(store->AllocItemFragments(0, 28 * 8192, 0, loc) && store->SaveFragAllocTables(0, loc));
  ASSERT_TRUE(store->AllocItemFragments(0, 1, 1, loc) && store->SaveFragAllocTables(0, loc));
  ExpectLoc(loc, {1, 1, 0, 1, 1, 0, 1});
  EXPECT_EQ(Attr(0, "last_frag"), "1");
  EXPECT_EQ(Attr(0, "last_subfrag"), "1");
  // 28 and 1 units, 29 * 8192 bytes in all.
  EXPECT_EQ(Attr(0, "size"), "237568");
  EXPECT_EQ(Frag(0, 1), "v1 false 127 " + Map("80"));
}

TEST_F(FragTest, RefusedAllocations) {
  struct Case {
    const char* name;
    int type, lastFrag, lastSub;
    int64_t request;
    const char* log;  // or null
    bool fullBox;
  } cases[] = {
      {"over 768 KB", 0, 0, 0, 786433, "调试信息：lReqSize > c_lSize768KB", false},
      {"over 768 KB res", 2, 0, 0, 786433, "调试信息：lReqSize > c_lSize768KB", false},
      {"over 2 MB", 1, 0, 0, 2097153, "调试信息：lReqSize > c_lSize2MB", false},
      {"bad supply type", 4, 0, 0, 1, "调试信息：非法eSupplyType", false},
      {"negative supply type", -1, 0, 0, 1, "调试信息：非法eSupplyType", false},
      {"PRV full", 0, 1023, 128, 1, nullptr, true},
      {"PRV second piece beyond the end", 0, 1023, 120, 20 * 8192, nullptr, true},
      {"PRV2 full", 1, 511, 128, 1, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // A type outside 0 to 3 has no table to set.
    if (c.type >= 0 && c.type < 4) SetEnd(c.type, c.lastFrag, c.lastSub);
    // Taken after SetEnd, so that the comparison at the end shows only what the refused call did.
    const std::string before = doc.SaveToBytes();
    const size_t logged = install.LogLines().size();
    boxes.boxes.clear();
    TQeloFileLoc loc;
    EXPECT_FALSE(store->AllocItemFragments(c.type, c.request, 1, loc));
    if (c.log) {
      std::vector<std::string> lines = install.LogLines();
      // Exactly one new line, so a refusal that logs twice fails as well.
      ASSERT_EQ(lines.size(), logged + 1);
      EXPECT_EQ(lines.back(), c.log);
    }
    if (c.fullBox) {
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].text, "不能保存，由于空间已满(单个PRV或RES文件不能超过1GB), 请保存到其他专辑");
      EXPECT_EQ(boxes.boxes[0].caption, "警告");
      EXPECT_EQ(boxes.boxes[0].style, 48u);
    } else {
      EXPECT_TRUE(boxes.boxes.empty());
    }
    // This matters most when the second piece lies beyond the end: the first 8 units would fit in
    // fragment 1023, yet no element may be added for either fragment.
    EXPECT_EQ(doc.SaveToBytes(), before);
  }

  // A map that is not hexadecimal; a table without a fragment element; a
  // document not loaded.
  Reset();
  Table(0).FirstChild().SetText(std::string(32, 'z'));
  TQeloFileLoc loc;
  // The allocation succeeds because it does not read the maps; the bad one is noticed only when
  // the save has to set bits in it.
  ASSERT_TRUE(store->AllocItemFragments(0, 1, 1, loc));
  EXPECT_FALSE(store->SaveFragAllocTables(0, loc));
  EXPECT_EQ(Attr(0, "last_subfrag"), "0");
  Reset();
  // Without its only child the table counts as absent.
  Table(1).RemoveChild(Table(1).FirstChild());
  EXPECT_FALSE(store->AllocItemFragments(1, 1, 1, loc));
  // The document is still in memory, so the flag alone must make both calls refuse.
  store->bLoaded = 0;
  EXPECT_FALSE(store->AllocItemFragments(0, 1, 1, loc));
  EXPECT_FALSE(store->SaveFragAllocTables(0, loc));
}

// Bytes go to their positions in whole units with zeros behind them, and
// come back exactly; reads stay inside the length, the units and the
// target.
TEST_F(FragTest, WriteAndReadPieces) {
  // pos1 and pos2 are byte positions in the fragment file. With 16 KB units, 1000000 bytes take 62
  // units: 3 from unit 125 of fragment 0, and 59 from the start of fragment 1 at 2097152.
  struct Case {
    const char* name;
    int type, lastSub;
    int64_t request;
    size_t length;
    int64_t pos1, pos2;
    size_t piece1;  // bytes in the first piece
  } cases[] = {
      {"one piece", 0, 3, 10000, 10000, 3 * 8192, 3 * 8192, 10000},
      {"two pieces", 0, 120, 20 * 8192, 20 * 8192 - 5, 120 * 8192, 1048576, 8 * 8192},
      {"16 KB units", 1, 125, 1000000, 1000000, 125 * 16384, 2097152, 3 * 16384},
      {"content shorter than the first piece", 0, 120, 20 * 8192, 100, 120 * 8192, 1048576, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    SetEnd(c.type, 0, c.lastSub);
    const std::string content = Pattern(c.length, c.lastSub);
    TQeloFileLoc loc;
    ASSERT_TRUE(store->AllocItemFragments(c.type, c.request, static_cast<uint32_t>(c.length), loc));
    ASSERT_TRUE(Open(c.type));
    // One byte more than the units hold. The length is refused before the content is copied, so
    // the shorter buffer is not overrun.
    EXPECT_FALSE(store->WriteItemFragments(c.type, loc, content.data(),
                                           (loc.ui16SubNum1 + (loc.ui16Frag2 != loc.ui16Frag1 ? loc.ui16SubNum2 : 0)) *
                                                   IZvQeloFragStorage::SupplyUnit(c.type) + 1));
    ASSERT_TRUE(store->WriteItemFragments(c.type, loc, content.data(), static_cast<uint32_t>(c.length)));

    std::string file;
    ASSERT_TRUE(plat::ReadFile(*store->SupplyFileName(c.type), file));
    EXPECT_EQ(file.substr(c.pos1, c.piece1), content.substr(0, c.piece1));
    if (c.length > c.piece1) {
      EXPECT_EQ(file.substr(c.pos2, c.length - c.piece1), content.substr(c.piece1));
    }
    const int64_t unit = IZvQeloFragStorage::SupplyUnit(c.type);
    // The end of the last unit written. For "two pieces" this is 1048576 + 12 * 8192 = 1146880,
    // although the content stops 5 bytes earlier.
    const int64_t end = (loc.ui16Frag2 != loc.ui16Frag1 ? c.pos2 + loc.ui16SubNum2 * unit : c.pos1 + loc.ui16SubNum1 * unit);
    EXPECT_EQ(static_cast<int64_t>(file.size()), end);  // whole units
    const int64_t contentEnd = c.length > c.piece1 ? c.pos2 + static_cast<int64_t>(c.length - c.piece1)
                                                   : c.pos1 + static_cast<int64_t>(c.length);
    EXPECT_TRUE(std::all_of(file.begin() + contentEnd, file.end(), [](char ch) { return ch == 0; }));

    // Filled with a value other than zero, so that bytes the read leaves out do not pass for zeros
    // from the file.
    std::string back(c.length, '\x55');
    ASSERT_TRUE(store->ReadItemFragments(c.type, loc, back.data(), back.size()));
    EXPECT_TRUE(back == content);
    EXPECT_FALSE(store->ReadItemFragments(c.type, loc, back.data(), back.size() - 1));  // does not fit

    TQeloFileLoc beyond = loc;  // a length the units cannot hold
    // The two pieces adjoin in the file, the first ending where the next fragment begins, so the
    // distance from pos1 to the end is the exact room of the units. One byte more must fail.
    beyond.ui32Length = static_cast<uint32_t>((end - c.pos1) + 1);
    // Larger than the length asked for, so that the refusal can come only from the units and not
    // from the capacity.
    std::string big(beyond.ui32Length + 16384 * 130, '\0');
    EXPECT_FALSE(store->ReadItemFragments(c.type, beyond, big.data(), big.size()));
  }

  TQeloFileLoc loc;
  loc.ui16SubNum1 = loc.ui16SubNum2 = 1;
  loc.ui32Length = 1;
  char byte = 0;
  // The last case left this file open.
  store->SupplyFile(0)->Close();
  EXPECT_FALSE(store->WriteItemFragments(0, loc, "x", 1));  // not open
  EXPECT_FALSE(store->ReadItemFragments(0, loc, &byte, 1));
  // A type without a table row is refused before a file is needed.
  EXPECT_FALSE(store->WriteItemFragments(5, loc, "x", 1));
  EXPECT_EQ(store->SupplyFile(5), nullptr);
}

}  // namespace
