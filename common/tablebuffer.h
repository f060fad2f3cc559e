// Reader of the "tablebuffer-1.0" result blocks that the database and HTTP
// agents hand back: the magic text, the row count R (header row included),
// the column count C, C text cells naming the columns, then R - 1 rows of a
// cell count and that many cells. Integers are little-endian, nothing is
// padded. A text is a 32-bit length and that many bytes; a cell is a kind
// byte (0x20 text, 0x44 64-bit integer, 0x81 double) and its value.
//
// Blocks come from other processes and are not trusted: a load fails on a
// bad magic text, an unknown cell kind, a negative text length, a header cell
// that is not a text, or any read that would run past the block's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr uint8_t kTbCellText = 0x20;
constexpr uint8_t kTbCellInt64 = 0x44;
constexpr uint8_t kTbCellDouble = 0x81;
inline constexpr char kTableBufferMagic[] = "tablebuffer-1.0";

class CTableBuffer;
class CMemoryFile;

// One typed value. A text cell holds a zero-terminated copy of its text, cut
// at the text's first zero byte; the getters of another kind than the cell's
// give 0, 0.0 or "" rather than reading one kind's bytes as another's.
class CCell {
 public:
  CCell() = default;
  explicit CCell(int64_t value);
  explicit CCell(double value);
  explicit CCell(std::string_view text);
  ~CCell();
  CCell(CCell&& other) noexcept;
  CCell& operator=(CCell&& other) noexcept;
  CCell(const CCell&) = delete;
  CCell& operator=(const CCell&) = delete;

  uint8_t Kind() const { return m_chKind; }
  int32_t Length() const { return m_nLength; }  // 8 for numbers, text bytes for texts
  bool IsInt64() const { return m_chKind == kTbCellInt64; }
  bool IsDouble() const { return m_chKind == kTbCellDouble; }
  bool IsStr() const { return m_chKind == kTbCellText; }
  int64_t GetInt64() const { return IsInt64() ? m_value.i64 : 0; }
  double GetDouble() const { return IsDouble() ? m_value.dbl : 0.0; }
  const char* GetStr() const { return IsStr() ? m_value.str : ""; }
  std::string_view GetText() const {
    return IsStr() ? std::string_view(m_value.str, static_cast<size_t>(m_nLength)) : std::string_view();
  }

 private:
  friend class CTableBuffer;
  union Value {
    int64_t i64;
    double dbl;
    const char* str;
  };
  // A cell that owns nothing: a number, or a text its table keeps.
  CCell(uint8_t kind, int32_t length, Value value) : m_chKind(kind), m_nLength(length), m_value(value) {}
  void Release();

  uint8_t m_chKind = 0;
  bool m_bOwnsText = false;
  int32_t m_nLength = 0;
  Value m_value{0};
};

// An ordered list of cells, owned by the row (the rows of a table keep their
// cells in one store of the table).
class CRow {
 public:
  CRow() = default;
  CRow(CRow&&) noexcept = default;
  CRow& operator=(CRow&&) noexcept = default;

  // Takes the cell over (the row keeps its value, the object is deleted);
  // false for a null cell.
  bool AddCell(CCell* cell);
  void AddCell(CCell&& cell);
  // Deletes the cells, last first.
  void Clear();
  int CellCount() const { return m_nCount; }
  // Valid until the row changes.
  const CCell* GetCell(int pos) const {
    return pos >= 0 && pos < m_nCount ? &m_pCells[pos] : nullptr;
  }

 private:
  friend class CTableBuffer;
  std::vector<CCell> m_own;
  const CCell* m_pCells = nullptr;
  int m_nCount = 0;
  size_t m_nFirst = 0;  // position in the table's store while it loads
};

// The header row: the column names, with a map from name to position
// (case-sensitive byte comparison).
class CRowHeader : public CRow {
 public:
  // Takes the cell over in every case; false for a null or non-text cell
  // (not added) and for a repeated name, which keeps its column while the
  // name finds the first one.
  bool AddColumn(CCell* cell);
  bool AddColumn(CCell&& cell);
  int FindColumn(std::string_view name) const;
  void Clear();

 private:
  std::map<std::string, int, std::less<>> m_columns;
};

// A read cursor over a block it does not own. Reads past the end copy what
// is left, keep the defaults in the missing bytes and mark the cursor as
// overrun.
class CMemoryFile {
 public:
  CMemoryFile() = default;
  CMemoryFile(const void* block, size_t size);

  size_t Read(void* dest, size_t n);  // bytes copied: min(n, bytes left)
  uint8_t ReadByte();                 // 0xFF when none is left
  int32_t ReadInt32();                // -1 when none are left
  int64_t ReadInt64();                // -1 when none are left
  double ReadDouble();                // -1.0 when none are left
  // A new zero-terminated text (release with delete[]); nullptr for a
  // negative length. A text cut short by the end is returned shortened.
  char* ReadText();
  // A new cell; nullptr for an unknown kind or a negative text length.
  CCell* ReadCell();
  void Detach();

  bool Overrun() const { return m_bOverrun; }
  size_t Position() const { return m_nPos; }
  size_t Size() const { return m_nSize; }
  size_t Left() const { return m_nSize - m_nPos; }

 private:
  friend class CTableBuffer;
  const uint8_t* m_pBlock = nullptr;
  size_t m_nPos = 0;
  size_t m_nSize = 0;
  bool m_bOverrun = false;
};

// The rows of one block: row 0 is the header, the data rows follow.
class CTableBuffer {
 public:
  CTableBuffer() = default;
  ~CTableBuffer() { Clear(); }
  CTableBuffer(const CTableBuffer&) = delete;
  CTableBuffer& operator=(const CTableBuffer&) = delete;

  // True when the whole block was read. A bad magic text leaves the table as
  // it was; a failure inside a data row keeps the header and the complete
  // rows before it until the table is cleared.
  bool LoadFromBuffer(const void* block, size_t size);
  // Number of data rows.
  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  // The cell of a data row (0 is the first) in the named column, or null.
  const CCell* GetCell(int row, std::string_view column) const;
  const CRowHeader* GetHeader() const { return m_pHeader.get(); }
  const CRow* GetRow(int row) const;
  void Clear();

 private:
  static bool ReadCellAt(const uint8_t* p, size_t end, size_t& pos, char*& text, CCell* slot);
  void ReserveCells(size_t more);
  void ReleaseCells();
  void PointRowsAtCells();

  std::unique_ptr<CRowHeader> m_pHeader;
  std::vector<CRow> m_rows;
  // The cells of all data rows, row after row. Their texts live in the text
  // store, so none owns memory and the store is freed without a destructor
  // call for each cell.
  CCell* m_pCells = nullptr;
  size_t m_nCells = 0;
  size_t m_nCellCapacity = 0;
  // Text of the cells read from blocks: one store per load, big enough for
  // every text the block can hold.
  std::vector<std::unique_ptr<char[]>> m_textStores;
};

// The data rows of a block read in place, one after another, without a copy
// of any cell: for a reader that takes each row once. Open checks the whole
// block by the rules of LoadFromBuffer and refuses it where that load would
// fail, so that a reader applies no row of a block that does not load.
class CTableBlockRows {
 public:
  bool Open(const void* block, size_t size);
  int ColumnCount() const { return static_cast<int>(m_names.size()); }
  int RowCount() const { return m_nRows; }
  // The first column of that name (byte comparison); -1 when none.
  int FindColumn(std::string_view name) const;
  // Moves to the next data row; false after the last.
  bool Next();
  // Of the current row, as CCell gives them: 0 unless the cell is an
  // integer; the text up to its first zero byte, empty unless a text. A
  // column the row or the header lacks reads as neither.
  int64_t Int(int column) const;
  std::string_view Text(int column) const;

 private:
  // The size of the cell at pos, 0 when it does not read.
  static size_t CellSize(const uint8_t* p, size_t end, size_t pos);
  const uint8_t* Cell(int column) const;

  const uint8_t* m_p = nullptr;
  size_t m_nEnd = 0;
  size_t m_nNext = 0;  // where the next data row starts
  int m_nRows = 0;
  int m_nRead = 0;
  std::vector<std::string_view> m_names;
  std::vector<uint32_t> m_cells;  // offsets of the current row's cells
};
