#include "common/tablebuffer.h"

#include <cstring>

namespace {

char g_emptyText[1] = {0};

}  // namespace

// ---- CCell ----

CCell::CCell(int64_t value) : m_chKind(kTbCellInt64), m_nLength(8) { m_value.i64 = value; }

CCell::CCell(double value) : m_chKind(kTbCellDouble), m_nLength(8) { m_value.dbl = value; }

CCell::CCell(std::string_view text) : m_chKind(kTbCellText) {
  size_t n = 0;
  while (n < text.size() && text[n] != '\0') ++n;
  if (n == 0) {
    m_value.str = g_emptyText;
    return;
  }
  char* copy = new char[n + 1];
  std::memcpy(copy, text.data(), n);
  copy[n] = '\0';
  m_value.str = copy;
  m_nLength = static_cast<int32_t>(n);
  m_bOwnsText = true;
}

CCell::~CCell() {
  if (m_bOwnsText) delete[] m_value.str;
}

CCell::CCell(CCell&& other) noexcept
    : m_chKind(other.m_chKind), m_bOwnsText(other.m_bOwnsText), m_nLength(other.m_nLength),
      m_value(other.m_value) {
  other.m_bOwnsText = false;
  other.m_chKind = 0;
}

CCell& CCell::operator=(CCell&& other) noexcept {
  if (this != &other) {
    Release();
    m_chKind = other.m_chKind;
    m_bOwnsText = other.m_bOwnsText;
    m_nLength = other.m_nLength;
    m_value = other.m_value;
    other.m_bOwnsText = false;
    other.m_chKind = 0;
  }
  return *this;
}

void CCell::Release() {
  if (m_bOwnsText) delete[] m_value.str;
  m_bOwnsText = false;
  m_value.i64 = 0;
}

// ---- CRow ----

bool CRow::AddCell(CCell* cell) {
  if (!cell) return false;
  AddCell(std::move(*cell));
  delete cell;
  return true;
}

void CRow::AddCell(CCell&& cell) {
  m_own.push_back(std::move(cell));
  m_pCells = m_own.data();
  m_nCount = static_cast<int>(m_own.size());
}

void CRow::Clear() {
  while (!m_own.empty()) m_own.pop_back();
  m_pCells = nullptr;
  m_nCount = 0;
}

// ---- CRowHeader ----

bool CRowHeader::AddColumn(CCell* cell) {
  if (!cell) return false;
  bool added = AddColumn(std::move(*cell));
  delete cell;
  return added;
}

bool CRowHeader::AddColumn(CCell&& cell) {
  if (!cell.IsStr()) return false;
  // Every name keeps its column, so the cells after a repeated name stay
  // in place; the name itself finds its first column.
  bool added = m_columns.emplace(std::string(cell.GetText()), CellCount()).second;
  CRow::AddCell(std::move(cell));
  return added;
}

int CRowHeader::FindColumn(std::string_view name) const {
  auto it = m_columns.find(name);
  return it == m_columns.end() ? -1 : it->second;
}

void CRowHeader::Clear() {
  CRow::Clear();
  m_columns.clear();
}

// ---- CMemoryFile ----

CMemoryFile::CMemoryFile(const void* block, size_t size)
    : m_pBlock(static_cast<const uint8_t*>(block)), m_nSize(block ? size : 0) {}

size_t CMemoryFile::Read(void* dest, size_t n) {
  size_t left = m_nSize - m_nPos;
  size_t k = n < left ? n : left;
  if (k < n) m_bOverrun = true;
  if (k) std::memcpy(dest, m_pBlock + m_nPos, k);
  m_nPos += k;
  return k;
}

uint8_t CMemoryFile::ReadByte() {
  uint8_t b = 0xFF;
  Read(&b, 1);
  return b;
}

// Little-endian values: the bytes read land in the low bytes, so a value cut
// short keeps the default in its high bytes.
int32_t CMemoryFile::ReadInt32() {
  int32_t v = -1;
  Read(&v, sizeof(v));
  return v;
}

int64_t CMemoryFile::ReadInt64() {
  int64_t v = -1;
  Read(&v, sizeof(v));
  return v;
}

double CMemoryFile::ReadDouble() {
  double v = -1.0;
  Read(&v, sizeof(v));
  return v;
}

char* CMemoryFile::ReadText() {
  int32_t len = ReadInt32();
  if (len < 0) return nullptr;
  size_t left = m_nSize - m_nPos;
  // Never more than the block holds, whatever the length claims.
  size_t n = static_cast<size_t>(len) < left ? static_cast<size_t>(len) : left;
  char* text = new char[n + 1];
  Read(text, n);
  if (static_cast<size_t>(len) > n) m_bOverrun = true;
  text[n] = '\0';
  return text;
}

CCell* CMemoryFile::ReadCell() {
  uint8_t kind = ReadByte();
  switch (kind) {
    case kTbCellText: {
      char* text = ReadText();
      if (!text) return nullptr;
      CCell* cell = new CCell(std::string_view(text));
      delete[] text;
      return cell;
    }
    case kTbCellInt64:
      return new CCell(static_cast<int64_t>(ReadInt64()));
    case kTbCellDouble:
      return new CCell(ReadDouble());
    default:
      return nullptr;
  }
}

void CMemoryFile::Detach() {
  m_pBlock = nullptr;
  m_nPos = 0;
  m_nSize = 0;
  m_bOverrun = false;
}

// ---- CTableBuffer ----

namespace {

// Sixteen bytes as one vector (the compiler's generic vectors, which map to
// the processor's own where it has them).
typedef signed char Bytes16 __attribute__((vector_size(16)));

// Copies sixteen bytes; the lanes of the result are -1 where a byte is zero.
inline Bytes16 Copy16(char* dst, const char* src) {
  Bytes16 v;
  std::memcpy(&v, src, 16);
  std::memcpy(dst, &v, 16);
  return v == 0;
}

// Non-zero when one of the bytes of v is zero.
inline uint64_t ZeroBytes(uint64_t v) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  return (v - kOnes) & ~v & kHighs;
}

inline uint64_t Copy8(char* dst, const char* src) {
  uint64_t v;
  std::memcpy(&v, src, 8);
  std::memcpy(dst, &v, 8);
  return ZeroBytes(v);
}

// Copies src[0..len) and a zero byte to dst (room for len + 1 bytes) and
// returns the bytes before the text's first zero byte, where the copy is
// cut. Texts are short: they go in a few wide steps, the last overlapping
// the one before, and the zero byte is looked for only in the rare text
// that has one.
inline size_t CopyUpToZero(char* dst, const char* src, size_t len) {
  uint64_t zeros = 0;
  if (len >= 16) {
    Bytes16 lanes = {};
    for (size_t i = 0; i + 16 < len; i += 16) lanes |= Copy16(dst + i, src + i);
    lanes |= Copy16(dst + len - 16, src + len - 16);
    uint64_t half[2];
    std::memcpy(half, &lanes, 16);
    zeros = half[0] | half[1];
  } else if (len >= 8) {
    zeros = Copy8(dst, src) | Copy8(dst + len - 8, src + len - 8);
  } else {
    for (size_t i = 0; i < len; ++i) zeros |= (dst[i] = src[i]) == 0;
  }
  size_t n = zeros ? static_cast<size_t>(static_cast<const char*>(std::memchr(src, 0, len)) - src) : len;
  dst[n] = '\0';
  return n;
}

}  // namespace

// The load's own cell reader: the same bytes as CMemoryFile::ReadCell,
// made into a cell at slot (raw memory, or a cell that owns nothing), with
// the text copied to text (in the table's text store) instead of an
// allocation of its own. False, and slot left alone, when the cell is
// malformed or cut short. The cursors are locals of the caller: stores
// through the text would otherwise make the compiler reload members after
// each copy.
__attribute__((always_inline)) inline bool CTableBuffer::ReadCellAt(const uint8_t* p, size_t end, size_t& pos,
                                                                    char*& text, CCell* slot) {
  size_t left = end - pos;
  if (left < 5) return false;  // no cell is shorter
  uint8_t kind = p[pos];
  CCell::Value value;
  if (kind == kTbCellInt64 || kind == kTbCellDouble) {
    if (left < 9) return false;
    std::memcpy(&value, p + pos + 1, 8);
    ::new (static_cast<void*>(slot)) CCell(kind, 8, value);
    pos += 9;
    return true;
  }
  int32_t len;
  std::memcpy(&len, p + pos + 1, 4);
  if (kind != kTbCellText || len < 0 || static_cast<size_t>(len) > left - 5) return false;
  size_t n = CopyUpToZero(text, reinterpret_cast<const char*>(p + pos + 5), static_cast<size_t>(len));
  value.str = n ? text : g_emptyText;
  text += n ? n + 1 : 0;
  ::new (static_cast<void*>(slot)) CCell(kTbCellText, static_cast<int32_t>(n), value);
  pos += 5 + static_cast<size_t>(len);
  return true;
}

// Room for more cells after the ones in the store, which grows by doubling;
// the rows are pointed at their cells once the load is done.
void CTableBuffer::ReserveCells(size_t more) {
  if (m_nCellCapacity - m_nCells >= more) return;
  size_t capacity = m_nCellCapacity ? 2 * m_nCellCapacity : 16;
  if (capacity < m_nCells + more) capacity = m_nCells + more;
  CCell* cells = std::allocator<CCell>().allocate(capacity);
  for (size_t i = 0; i < m_nCells; ++i) std::construct_at(cells + i, std::move(m_pCells[i]));
  if (m_pCells) std::allocator<CCell>().deallocate(m_pCells, m_nCellCapacity);
  m_pCells = cells;
  m_nCellCapacity = capacity;
}

void CTableBuffer::ReleaseCells() {
  if (m_pCells) std::allocator<CCell>().deallocate(m_pCells, m_nCellCapacity);
  m_pCells = nullptr;
  m_nCells = 0;
  m_nCellCapacity = 0;
}

void CTableBuffer::PointRowsAtCells() {
  for (CRow& row : m_rows) row.m_pCells = m_pCells + row.m_nFirst;
}

bool CTableBuffer::LoadFromBuffer(const void* block, size_t size) {
  if (!block || size == 0) return false;
  CMemoryFile mf(block, size);
  constexpr size_t kMagicLen = sizeof(kTableBufferMagic) - 1;
  int32_t magicLen = mf.ReadInt32();
  if (mf.Overrun() || magicLen != static_cast<int32_t>(kMagicLen) || mf.Left() < kMagicLen ||
      std::memcmp(mf.m_pBlock + mf.m_nPos, kTableBufferMagic, kMagicLen) != 0)
    return false;
  mf.m_nPos += kMagicLen;
  Clear();

  uint32_t rowCount = static_cast<uint32_t>(mf.ReadInt32());
  uint32_t colCount = static_cast<uint32_t>(mf.ReadInt32());
  if (mf.Overrun()) return false;

  // Every text takes at least five bytes of the block beside its own bytes,
  // so its copy and terminator fit in size + size / 5.
  size_t storeSize = size + size / 5 + 1;
  m_textStores.emplace_back(new char[storeSize]);

  const uint8_t* p = mf.m_pBlock;
  const size_t end = mf.m_nSize;
  size_t pos = mf.m_nPos;
  char* text = m_textStores.back().get();
  auto header = std::make_unique<CRowHeader>();
  for (uint32_t i = 0; i < colCount; ++i) {
    CCell cell;
    if (!ReadCellAt(p, end, pos, text, &cell) || !cell.IsStr()) return false;
    header->AddColumn(std::move(cell));  // a repeated name keeps its column
  }
  m_pHeader = std::move(header);

  // At least four bytes per row and five per cell: the block bounds what is
  // worth reserving.
  size_t dataRows = rowCount > 1 ? rowCount - 1 : 0;
  m_rows.reserve(dataRows < (end - pos) / 4 ? dataRows : (end - pos) / 4);
  ReserveCells((end - pos) / 8);
  bool complete = true;
  for (uint32_t r = 1; r < rowCount && complete; ++r) {
    uint32_t cellCount;
    if (end - pos < 4) {
      complete = false;
      break;
    }
    std::memcpy(&cellCount, p + pos, 4);
    pos += 4;
    // The cells the rest of the block can hold, and the one that fails.
    size_t most = (end - pos) / 5 + 1;
    ReserveCells(cellCount < most ? cellCount : most);
    CCell* cells = m_pCells + m_nCells;
    for (uint32_t c = 0; c < cellCount; ++c) {
      if (!ReadCellAt(p, end, pos, text, cells + c)) {
        complete = false;  // this row goes; the rows before it stay
        break;
      }
    }
    if (!complete) break;
    CRow& row = m_rows.emplace_back();
    row.m_nFirst = m_nCells;
    row.m_nCount = static_cast<int>(cellCount);
    m_nCells += cellCount;
  }
  PointRowsAtCells();
  if (!complete) return false;
  mf.Detach();
  return true;
}

const CCell* CTableBuffer::GetCell(int row, std::string_view column) const {
  if (!m_pHeader || row < 0 || static_cast<size_t>(row) >= m_rows.size()) return nullptr;
  int pos = m_pHeader->FindColumn(column);
  if (pos < 0 || pos >= m_pHeader->CellCount()) return nullptr;
  return m_rows[static_cast<size_t>(row)].GetCell(pos);
}

const CRow* CTableBuffer::GetRow(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return nullptr;
  return &m_rows[static_cast<size_t>(row)];
}

void CTableBuffer::Clear() {
  m_rows.clear();
  ReleaseCells();
  m_pHeader.reset();
  m_textStores.clear();
}

size_t CTableBlockRows::CellSize(const uint8_t* p, size_t end, size_t pos) {
  size_t left = end - pos;
  if (left < 5) return 0;
  uint8_t kind = p[pos];
  if (kind == kTbCellInt64 || kind == kTbCellDouble) return left < 9 ? 0 : 9;
  int32_t len;
  std::memcpy(&len, p + pos + 1, 4);
  if (kind != kTbCellText || len < 0 || static_cast<size_t>(len) > left - 5) return 0;
  return 5 + static_cast<size_t>(len);
}

bool CTableBlockRows::Open(const void* block, size_t size) {
  m_p = nullptr;
  m_names.clear();
  m_nRows = m_nRead = 0;
  if (!block || size == 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(block);
  constexpr size_t kMagicLen = sizeof(kTableBufferMagic) - 1;
  int32_t head[3];
  if (size < 4 + kMagicLen + 8) return false;
  std::memcpy(&head[0], p, 4);
  if (head[0] != static_cast<int32_t>(kMagicLen) || std::memcmp(p + 4, kTableBufferMagic, kMagicLen) != 0)
    return false;
  std::memcpy(&head[1], p + 4 + kMagicLen, 4);
  std::memcpy(&head[2], p + 8 + kMagicLen, 4);
  const uint32_t rowCount = static_cast<uint32_t>(head[1]), colCount = static_cast<uint32_t>(head[2]);
  size_t pos = 12 + kMagicLen;
  for (uint32_t i = 0; i < colCount; ++i) {
    size_t n = CellSize(p, size, pos);
    if (!n || p[pos] != kTbCellText) return false;
    const char* name = reinterpret_cast<const char*>(p + pos + 5);
    m_names.emplace_back(name, strnlen(name, n - 5));
    pos += n;
  }
  const size_t first = pos;
  int rows = 0;
  for (uint32_t r = 1; r < rowCount; ++r, ++rows) {
    uint32_t cellCount;
    if (size - pos < 4) return false;
    std::memcpy(&cellCount, p + pos, 4);
    pos += 4;
    for (uint32_t c = 0; c < cellCount; ++c) {
      size_t n = CellSize(p, size, pos);
      if (!n) return false;
      pos += n;
    }
  }
  m_p = p;
  m_nEnd = size;
  m_nNext = first;
  m_nRows = rows;
  m_cells.reserve(colCount < 256 ? colCount : 256);
  return true;
}

int CTableBlockRows::FindColumn(std::string_view name) const {
  for (size_t i = 0; i < m_names.size(); ++i)
    if (m_names[i] == name) return static_cast<int>(i);
  return -1;
}

bool CTableBlockRows::Next() {
  if (!m_p || m_nRead >= m_nRows) return false;
  // Open walked the block: every length read here was checked there.
  uint32_t cellCount;
  std::memcpy(&cellCount, m_p + m_nNext, 4);
  size_t pos = m_nNext + 4;
  m_cells.clear();
  for (uint32_t c = 0; c < cellCount; ++c) {
    m_cells.push_back(static_cast<uint32_t>(pos));
    pos += CellSize(m_p, m_nEnd, pos);
  }
  m_nNext = pos;
  ++m_nRead;
  return true;
}

const uint8_t* CTableBlockRows::Cell(int column) const {
  if (column < 0 || column >= ColumnCount() || static_cast<size_t>(column) >= m_cells.size() || m_nRead == 0)
    return nullptr;
  return m_p + m_cells[static_cast<size_t>(column)];
}

int64_t CTableBlockRows::Int(int column) const {
  const uint8_t* c = Cell(column);
  int64_t v = 0;
  if (c && *c == kTbCellInt64) std::memcpy(&v, c + 1, 8);
  return v;
}

std::string_view CTableBlockRows::Text(int column) const {
  const uint8_t* c = Cell(column);
  if (!c || *c != kTbCellText) return {};
  int32_t len;
  std::memcpy(&len, c + 1, 4);
  const char* s = reinterpret_cast<const char*>(c + 5);
  return std::string_view(s, strnlen(s, static_cast<size_t>(len)));
}
