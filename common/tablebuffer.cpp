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
  std::string name(cell.GetText());
  if (m_columns.find(name) != m_columns.end()) return false;
  m_columns.emplace(std::move(name), CellCount());
  CRow::AddCell(std::move(cell));
  return true;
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

// The load's own cell reader: the same bytes as CMemoryFile::ReadCell, into
// a fresh cell, with the text copied into the table's text store instead of
// an allocation of its own. False when the cell is malformed or cut short.
__attribute__((always_inline)) inline bool CTableBuffer::ReadCellInto(const uint8_t* p, size_t end, size_t& pos,
                                                                      CCell& cell) {
  if (pos >= end) return false;
  size_t left = end - pos;
  uint8_t kind = p[pos];
  if (kind == kTbCellInt64 || kind == kTbCellDouble) {
    if (left < 9) return false;
    cell.m_chKind = kind;
    cell.m_nLength = 8;
    std::memcpy(&cell.m_value, p + pos + 1, 8);
    pos += 9;
    return true;
  }
  int32_t len;
  if (kind != kTbCellText || left < 5) return false;
  std::memcpy(&len, p + pos + 1, 4);
  if (len < 0 || static_cast<size_t>(len) > left - 5) return false;
  const char* src = reinterpret_cast<const char*>(p + pos + 5);
  const void* zero = std::memchr(src, 0, static_cast<size_t>(len));
  size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - src) : static_cast<size_t>(len);
  cell.m_chKind = kTbCellText;
  cell.m_nLength = static_cast<int32_t>(n);
  if (n == 0) {
    cell.m_value.str = g_emptyText;
  } else {
    std::memcpy(m_pTextCursor, src, n);
    m_pTextCursor[n] = '\0';
    cell.m_value.str = m_pTextCursor;
    m_pTextCursor += n + 1;
  }
  pos += 5 + static_cast<size_t>(len);
  return true;
}

void CTableBuffer::PointRowsAtCells() {
  for (CRow& row : m_rows) row.m_pCells = m_cells.data() + row.m_nFirst;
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
  m_pTextCursor = m_textStores.back().get();

  const uint8_t* p = mf.m_pBlock;
  const size_t end = mf.m_nSize;
  size_t pos = mf.m_nPos;
  auto header = std::make_unique<CRowHeader>();
  for (uint32_t i = 0; i < colCount; ++i) {
    CCell cell;
    if (!ReadCellInto(p, end, pos, cell) || !cell.IsStr()) return false;
    header->AddColumn(std::move(cell));  // a repeated name is left out
  }
  m_pHeader = std::move(header);

  // At least four bytes per row and five per cell: the block bounds what is
  // worth reserving.
  size_t dataRows = rowCount > 1 ? rowCount - 1 : 0;
  m_rows.reserve(dataRows < (end - pos) / 4 ? dataRows : (end - pos) / 4);
  m_cells.reserve((end - pos) / 8);
  bool complete = true;
  for (uint32_t r = 1; r < rowCount && complete; ++r) {
    uint32_t cellCount;
    if (end - pos < 4) {
      complete = false;
      break;
    }
    std::memcpy(&cellCount, p + pos, 4);
    pos += 4;
    size_t first = m_cells.size();
    for (uint32_t c = 0; c < cellCount; ++c) {
      if (!ReadCellInto(p, end, pos, m_cells.emplace_back())) {
        m_cells.resize(first);  // this row goes; the rows before it stay
        complete = false;
        break;
      }
    }
    if (!complete) break;
    CRow& row = m_rows.emplace_back();
    row.m_nFirst = first;
    row.m_nCount = static_cast<int>(cellCount);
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
  m_cells.clear();
  m_pHeader.reset();
  m_textStores.clear();
  m_pTextCursor = nullptr;
}
