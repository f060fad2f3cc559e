/*
 * Drives the table block readers with blocks built by CTableBufferWriter and with copies of them
 * that have been altered byte by byte. CTableBuffer loads a block into rows it keeps, while
 * CTableBlockRows walks the same bytes in place. Several tests compare the two cell by cell, so a
 * change to one reader that the other does not share shows up here. The last two tests go below
 * the block format, to the byte reads of CMemoryFile and to the refusals of CRow and CRowHeader.
 */
#include "common/tablebuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/tablebufferwriter.h"

namespace {

// Three columns, two data rows; offsets of interesting bytes are found by
// searching, not assumed.
std::string SampleBlock() {
  // One column of each cell kind, with values that a wrong read would change: a negative number,
  // the largest int64, text outside ASCII and a negative zero. "Score", "alpha" and the first GBK
  // bytes also serve as search anchors for the tests that alter the block.
  CTableBufferWriter w;
  w.AddColumn("Name");
  w.AddColumn("ZVID");
  w.AddColumn("Score");
  w.BeginRow();
  w.AddText("alpha");
  w.AddInt64(-5);
  w.AddDouble(2.5);
  w.BeginRow();
  w.AddText("\xD6\xD0\xCE\xC4");  // GBK text
  w.AddInt64(INT64_MAX);
  w.AddDouble(-0.0);
  return w.Finish();
}

// Overwrites four bytes in the machine's own byte order, as the writer's PutInt32 does. There is
// no bounds check, so at + 4 must lie within b.
void PutInt32(std::string& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

// The block opens with a 4-byte magic length and 15 magic characters, which puts the row count at
// 4 + 15 = 19. The column count follows at 23 and the first header cell's kind byte at 27. A magic
// of another length would move all three.
constexpr size_t kRowCountAt = 19, kColCountAt = 23, kFirstHeaderCell = 27;

// Start of the first data row's cell count.
size_t FirstRowAt(const std::string& b) { return b.find("Score") + 5; }

// Each kind of cell must come back exactly through its own getter, and a getter of another kind
// must give that kind's empty value instead of failing.
TEST(TableBuffer, LoadsRowsAndCellsByColumnName) {
  std::string b = SampleBlock();
  CTableBuffer t;
  ASSERT_TRUE(t.LoadFromBuffer(b.data(), b.size()));
  ASSERT_EQ(t.GetRowCount(), 2);
  EXPECT_STREQ(t.GetCell(0, "Name")->GetStr(), "alpha");
  EXPECT_EQ(t.GetCell(0, "Name")->Length(), 5);
  EXPECT_EQ(t.GetCell(0, "ZVID")->GetInt64(), -5);
  EXPECT_EQ(t.GetCell(0, "Score")->GetDouble(), 2.5);
  EXPECT_STREQ(t.GetCell(1, "Name")->GetStr(), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(t.GetCell(1, "ZVID")->GetInt64(), INT64_MAX);
  // -0.0 compares equal to 0.0, so only the sign bit shows that the eight bytes came through
  // unchanged.
  EXPECT_TRUE(std::signbit(t.GetCell(1, "Score")->GetDouble()));
  // A getter of another kind never reads the value's bytes as its own.
  const CCell* text = t.GetCell(0, "Name");
  EXPECT_FALSE(text->IsInt64());
  EXPECT_EQ(text->GetInt64(), 0);
  EXPECT_EQ(t.GetCell(0, "ZVID")->GetDouble(), 0.0);
  EXPECT_STREQ(t.GetCell(0, "Score")->GetStr(), "");
  // Misses.
  EXPECT_EQ(t.GetCell(0, "name"), nullptr);  // case-sensitive
  EXPECT_EQ(t.GetCell(2, "Name"), nullptr);
  EXPECT_EQ(t.GetCell(-1, "Name"), nullptr);
  t.Clear();
  EXPECT_EQ(t.GetRowCount(), 0);
  EXPECT_EQ(t.GetHeader(), nullptr);
}

// One alteration of the sample block and what a table loaded from it must look like. A failed load
// may still leave a header and rows behind, which is why rows and hasHeader are stated apart from
// loads.
struct Case {
  const char* what;
  std::function<void(std::string&)> change;
  bool loads;
  int rows;         // data rows in the table afterwards
  bool hasHeader;   // header row present afterwards
};

TEST(TableBuffer, MalformedBlocksTable) {
  // The stored row count includes the header: the sample says 3 for two data rows, so 2 loads one
  // row and 4 runs out after both. A fault before the header is complete leaves nothing, and a
  // fault in a data row keeps the header and the rows before it. In a text cell the length starts
  // 4 bytes before the text and the kind byte stands 5 before it, which is where the - 4 and - 5
  // come from.
  const Case cases[] = {
      {"as written", [](std::string&) {}, true, 2, true},
      {"magic differs in one character", [](std::string& b) { b[4 + 5] = 'B'; }, false, 0, false},
      {"magic longer", [](std::string& b) { PutInt32(b, 0, 16); }, false, 0, false},
      {"magic shorter", [](std::string& b) { PutInt32(b, 0, 14); }, false, 0, false},
      {"magic length 0", [](std::string& b) { PutInt32(b, 0, 0); }, false, 0, false},
      {"magic length negative", [](std::string& b) { PutInt32(b, 0, -15); }, false, 0, false},
      {"row count 1: header only", [](std::string& b) { PutInt32(b, kRowCountAt, 1); }, true, 0, true},
      {"row count 0: header only", [](std::string& b) { PutInt32(b, kRowCountAt, 0); }, true, 0, true},
      {"row count 2 leaves the rest unread", [](std::string& b) { PutInt32(b, kRowCountAt, 2); }, true, 1, true},
      {"row count beyond the rows", [](std::string& b) { PutInt32(b, kRowCountAt, 4); }, false, 2, true},
      {"row count negative", [](std::string& b) { PutInt32(b, kRowCountAt, -1); }, false, 2, true},
      {"column count negative", [](std::string& b) { PutInt32(b, kColCountAt, -1); }, false, 0, false},
      {"header cell not a text",
       [](std::string& b) { b[kFirstHeaderCell] = static_cast<char>(kTbCellInt64); }, false, 0, false},
      {"header text length negative", [](std::string& b) { PutInt32(b, kFirstHeaderCell + 1, -2); }, false, 0,
       false},
      {"unknown kind 0x45 in the second row",
       [](std::string& b) { b[b.find("\xD6\xD0") - 5] = 0x45; }, false, 1, true},
      {"data text length negative",
       [](std::string& b) { PutInt32(b, b.find("alpha") - 4, -1); }, false, 0, true},
      {"data text length past the end",
       [](std::string& b) { PutInt32(b, b.find("alpha") - 4, 0x7FFFFFFF); }, false, 0, true},
      {"cell count negative", [](std::string& b) { PutInt32(b, FirstRowAt(b), -1); }, false, 0, true},
      {"cut inside the second row", [](std::string& b) { b.resize(b.size() - 3); }, false, 1, true},
      {"cut inside the last text", [](std::string& b) { b.resize(b.find("\xD6\xD0") + 2); }, false, 1, true},
      {"bytes after the last row", [](std::string& b) { b += "trailing"; }, true, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case alters a new block and loads it into a new table, so no rows from an earlier case
    // can be counted.
    std::string b = SampleBlock();
    c.change(b);
    CTableBuffer t;
    EXPECT_EQ(t.LoadFromBuffer(b.data(), b.size()), c.loads);
    EXPECT_EQ(t.GetRowCount(), c.rows);
    EXPECT_EQ(t.GetHeader() != nullptr, c.hasHeader);
    // Without a data row GetCell gives null, and the call through it would crash the test instead
    // of failing it.
    if (c.rows > 0) {
      EXPECT_STREQ(t.GetCell(0, "Name")->GetStr(), "alpha");
    }
    // Read in place, a block is refused where the load fails, so that no
    // row of it is applied; a block that loads gives the same rows.
    CTableBlockRows rows;
    EXPECT_EQ(rows.Open(b.data(), b.size()), c.loads);
    int n = 0;
    // After a refused Open, Next must be false at once, so the loop body runs only for blocks that
    // load. That keeps n within the rows t holds.
    for (; rows.Next(); ++n) {
      EXPECT_EQ(rows.Text(rows.FindColumn("Name")), t.GetCell(n, "Name")->GetText());
      EXPECT_EQ(rows.Int(rows.FindColumn("ZVID")), t.GetCell(n, "ZVID")->GetInt64());
    }
    // This is where the two readers part: with a row count of 4 the table keeps its two rows, but
    // the in-place reader gives none.
    EXPECT_EQ(n, c.loads ? c.rows : 0);
  }
}

// Rows shorter and longer than the header, a repeated column name and a text with a zero byte
// inside must read the same in place as from the loaded table.
TEST(TableBlockRows, CellsReadInPlaceAsTheLoadedTableGivesThem) {
  CTableBufferWriter w;
  w.AddColumn("K");
  w.AddColumn("K");  // repeated: the name finds the first
  w.AddColumn("V");
  w.AddColumn("N");
  w.BeginRow();
  w.AddText(std::string("ab\0cd", 5));
  w.AddInt64(3);
  w.AddText("");
  w.AddDouble(1.5);
  w.BeginRow();  // a short row: the columns after its cells read as none
  w.AddInt64(-7);
  w.BeginRow();  // a long row: the cell past the header is not reached
  for (int i = 0; i < 5; ++i) w.AddText("x" + std::to_string(i));
  std::string b = w.Finish();
  CTableBuffer t;
  ASSERT_TRUE(t.LoadFromBuffer(b.data(), b.size()));
  CTableBlockRows rows;
  ASSERT_TRUE(rows.Open(b.data(), b.size()));
  EXPECT_EQ(rows.RowCount(), 3);
  EXPECT_EQ(rows.ColumnCount(), 4);
  EXPECT_EQ(rows.FindColumn("K"), 0);
  EXPECT_EQ(rows.FindColumn("N"), 3);
  EXPECT_EQ(rows.FindColumn("k"), -1);
  EXPECT_EQ(rows.Text(0), "");  // before the first row
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(rows.Next());
    // Runs one past the four columns on both sides, so -1 and 4 must read as an empty text and 0.
    // In the long row, column 4 does have a cell, "x4", and must still read as none.
    for (int col = -1; col <= 4; ++col) {
      const CRow* r = t.GetRow(row);
      // The table's row can be asked for a cell beyond the header, so the range is limited here to
      // match what the in-place reader promises. In the short row, columns 1 to 3 give null.
      const CCell* cell = col >= 0 && col < 4 ? r->GetCell(col) : nullptr;
      EXPECT_EQ(rows.Text(col), cell ? cell->GetText() : std::string_view()) << col;
      EXPECT_EQ(rows.Int(col), cell ? cell->GetInt64() : 0) << col;
    }
  }
  EXPECT_FALSE(rows.Next());
  EXPECT_EQ(std::string(rows.Text(0)), "x0");  // the last row stays current
  // A refused Open also ends the earlier walk: the Next below must not go on in the old block.
  EXPECT_FALSE(rows.Open(nullptr, b.size()));
  EXPECT_FALSE(rows.Open(b.data(), 0));
  EXPECT_FALSE(rows.Next());
}

// A block with a wrong magic, a null pointer or a size of 0 must be turned away before the table
// drops what it holds. This differs from a fault further on in a block, which leaves only the rows
// read up to it.
TEST(TableBuffer, BadMagicLeavesAnEarlierLoadInPlace) {
  std::string good = SampleBlock(), bad = good;
  bad[6] = 'X';
  CTableBuffer t;
  ASSERT_TRUE(t.LoadFromBuffer(good.data(), good.size()));
  EXPECT_FALSE(t.LoadFromBuffer(bad.data(), bad.size()));
  EXPECT_FALSE(t.LoadFromBuffer(nullptr, good.size()));
  EXPECT_FALSE(t.LoadFromBuffer(good.data(), 0));
  EXPECT_EQ(t.GetRowCount(), 2);
}

TEST(TableBuffer, HeaderWithoutRowsZeroBytesAndRepeatedNames) {
  CTableBufferWriter w;
  w.AddColumn("A");
  w.AddColumn("B");
  w.AddColumn("C");
  std::string headerOnly = w.Finish();
  CTableBuffer t;
  ASSERT_TRUE(t.LoadFromBuffer(headerOnly.data(), headerOnly.size()));
  EXPECT_EQ(t.GetRowCount(), 0);
  EXPECT_EQ(t.GetCell(0, "A"), nullptr);

  // Finish has reset the writer, so columns can be added again. The second block goes into the
  // same t, and its header of K, K, V must replace A, B, C.
  w.AddColumn("K");
  w.AddColumn("K");  // repeated: the name finds the first, the columns after keep their places
  w.AddColumn("V");
  w.BeginRow();
  w.AddText(std::string("ab\0cd", 5));
  w.AddInt64(3);
  w.AddText("");
  std::string b = w.Finish();
  ASSERT_TRUE(t.LoadFromBuffer(b.data(), b.size()));
  EXPECT_EQ(t.GetHeader()->CellCount(), 3);
  EXPECT_EQ(t.GetHeader()->FindColumn("K"), 0);
  EXPECT_EQ(t.GetHeader()->FindColumn("V"), 2);
  EXPECT_STREQ(t.GetCell(0, "K")->GetStr(), "ab");  // up to the zero byte
  EXPECT_EQ(t.GetCell(0, "K")->Length(), 2);
  EXPECT_TRUE(t.GetCell(0, "V")->IsStr());
  EXPECT_STREQ(t.GetCell(0, "V")->GetStr(), "");
  EXPECT_EQ(t.GetRow(0)->CellCount(), 3);
}

// Texts are copied and searched for a zero byte several bytes at a time:
// every length around those steps, without a zero byte and with one at each
// position, must come back cut at the first zero byte.
TEST(TableBuffer, TextsOfEveryLengthAreCutAtTheirFirstZeroByte) {
  // Lengths 0 to 40 give 41 plain texts and 0 + 1 + ... + 40 = 820 cut ones, so the block holds
  // 861 rows.
  CTableBufferWriter w;
  w.AddColumn("T");
  std::vector<std::string> written;
  for (size_t len = 0; len <= 40; ++len) {
    std::string plain;
    // Alternates letters with bytes from 0xB1 up, none of them zero, so the only zero bytes are
    // those placed below. The high bytes would expose a zero search that handles bytes above 0x7F
    // wrongly.
    for (size_t i = 0; i < len; ++i) plain.push_back(static_cast<char>(i % 2 ? 0xB0 + i % 16 : 'a' + i % 26));
    written.push_back(plain);
    for (size_t zero = 0; zero < len; ++zero) {
      std::string cut = plain;
      cut[zero] = '\0';
      if (zero + 1 < len) cut[len - 1] = '\0';  // a second zero byte changes nothing
      written.push_back(cut);
    }
  }
  for (const std::string& text : written) {
    w.BeginRow();
    w.AddText(text);
  }
  std::string b = w.Finish();
  CTableBuffer t;
  ASSERT_TRUE(t.LoadFromBuffer(b.data(), b.size()));
  ASSERT_EQ(t.GetRowCount(), static_cast<int>(written.size()));
  for (size_t r = 0; r < written.size(); ++r) {
    const std::string& text = written[r];
    // Without a zero byte find gives npos, and substr then keeps the whole text.
    std::string expected = text.substr(0, text.find('\0'));
    const CCell* cell = t.GetCell(static_cast<int>(r), "T");
    SCOPED_TRACE("row " + std::to_string(r) + ", written " + std::to_string(text.size()) + " bytes");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetText(), expected);
    // strlen finds the end only if a terminator was stored right after the cut text.
    EXPECT_EQ(std::strlen(cell->GetStr()), expected.size());
  }
}

// Empty texts take five bytes, fewer than the store first makes room for:
// the cells move as the store grows and every row must still find its own.
TEST(TableBuffer, RowsOfShortCellsKeepTheirCellsAsTheStoreGrows) {
  // Each row takes 4 + 21 * 5 + 9 = 118 bytes for its 22 cells, about 354,000 bytes in all. The
  // header names only two columns, so the other cells can be reached by index alone.
  CTableBufferWriter w;
  w.AddColumn("A");
  w.AddColumn("B");
  constexpr int kRows = 3000;
  for (int r = 0; r < kRows; ++r) {
    w.BeginRow();
    w.AddText("");
    for (int c = 0; c < 20; ++c) w.AddText("");
    w.AddInt64(r);
  }
  std::string b = w.Finish();
  CTableBuffer t;
  ASSERT_TRUE(t.LoadFromBuffer(b.data(), b.size()));
  ASSERT_EQ(t.GetRowCount(), kRows);
  for (int r = 0; r < kRows; ++r) {
    ASSERT_EQ(t.GetRow(r)->CellCount(), 22);
    EXPECT_TRUE(t.GetCell(r, "A")->IsStr());
    // The row's own number stands in its last cell, so a row that pointed at another row's cells
    // would give a different value.
    EXPECT_EQ(t.GetRow(r)->GetCell(21)->GetInt64(), r);
  }
}

TEST(MemoryFile, ReadsPastTheEndKeepDefaultsAndMarkTheOverrun) {
  const uint8_t two[2] = {0x34, 0x12};
  CMemoryFile a(two, 2);
  // The two bytes present fill the low half and the missing ones stay 0xFF, which gives
  // 0xFFFF1234.
  EXPECT_EQ(a.ReadInt32(), static_cast<int32_t>(0xFFFF1234u));
  EXPECT_TRUE(a.Overrun());
  EXPECT_EQ(a.ReadByte(), 0xFF);
  EXPECT_EQ(a.ReadInt64(), -1);
  // Eight 0xFF bytes would be a NaN, which equals nothing, so the default of a double has to be
  // the number -1.0 itself.
  EXPECT_EQ(a.ReadDouble(), -1.0);
  uint8_t buf[4];
  EXPECT_EQ(a.Read(buf, 4), 0u);

  const uint8_t text[] = {5, 0, 0, 0, 'h', 'e'};  // five announced, two there
  CMemoryFile b(text, sizeof(text));
  // The text comes back in an array that the caller must release with delete[]. It is terminated
  // after the bytes that were there, not at the announced length.
  char* s = b.ReadText();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "he");
  EXPECT_TRUE(b.Overrun());
  delete[] s;

  // A text kind byte, then the length 0xFFFFFFFE, which is -2.
  const uint8_t negative[] = {0x20, 0xFE, 0xFF, 0xFF, 0xFF, 'x'};
  CMemoryFile c(negative, sizeof(negative));
  EXPECT_EQ(c.ReadCell(), nullptr);
  const uint8_t unknown[] = {0x45, 1, 2, 3, 4, 5, 6, 7, 8};
  CMemoryFile d(unknown, sizeof(unknown));
  EXPECT_EQ(d.ReadCell(), nullptr);
  // The kind byte and eight value bytes use up the input exactly, which must not count as an
  // overrun. The caller owns the cell that ReadCell returns.
  const uint8_t number[] = {0x44, 7, 0, 0, 0, 0, 0, 0, 0};
  CMemoryFile e(number, sizeof(number));
  CCell* cell = e.ReadCell();
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->GetInt64(), 7);
  EXPECT_FALSE(e.Overrun());
  delete cell;
  // After Detach the file must behave as an empty one: size 0, and reads that give their defaults.
  e.Detach();
  EXPECT_EQ(e.Size(), 0u);
  EXPECT_EQ(e.ReadByte(), 0xFF);
}

TEST(TableRows, AddCellAndAddColumnRefusals) {
  CRow row;
  EXPECT_FALSE(row.AddCell(nullptr));
  EXPECT_TRUE(row.AddCell(new CCell(int64_t{1})));
  EXPECT_EQ(row.CellCount(), 1);
  row.Clear();
  EXPECT_EQ(row.CellCount(), 0);

  // A column needs a text cell. A second "x" is answered with false but still takes its place in
  // the row, so later columns keep the index their cells have.
  CRowHeader h;
  EXPECT_FALSE(h.AddColumn(nullptr));
  EXPECT_FALSE(h.AddColumn(new CCell(1.5)));
  EXPECT_TRUE(h.AddColumn(new CCell(std::string_view("x"))));
  EXPECT_FALSE(h.AddColumn(new CCell(std::string_view("x"))));
  EXPECT_EQ(h.FindColumn("x"), 0);
  EXPECT_EQ(h.FindColumn("y"), -1);
  EXPECT_EQ(h.CellCount(), 2) << "a repeated name keeps its column";
}

}  // namespace
