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

CCell::~CCell() { Release(); }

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

void CCell::SetBorrowedText(const char* text, int32_t length) {
  Release();
  m_chKind = kTbCellText;
  m_nLength = length;
  m_value.str = text;
}

// ---- CRow ----

bool CRow::AddCell(CCell* cell) {
  if (!cell) return false;
  m_cells.push_back(std::move(*cell));
  delete cell;
  return true;
}

void CRow::Clear() {
  while (!m_cells.empty()) m_cells.pop_back();
}

const CCell* CRow::GetCell(int pos) const {
  if (pos < 0 || static_cast<size_t>(pos) >= m_cells.size()) return nullptr;
  return &m_cells[static_cast<size_t>(pos)];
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

// The load's own cell reader: same bytes as CMemoryFile::ReadCell, with the
// texts copied into the table's text piece instead of one allocation each.
bool CTableBuffer::ReadCellInto(CMemoryFile& mf, CCell& cell) {
  size_t left = mf.m_nSize - mf.m_nPos;
  if (left < 1) return false;
  const uint8_t* p = mf.m_pBlock + mf.m_nPos;
  uint8_t kind = p[0];
  if (kind == kTbCellInt64 || kind == kTbCellDouble) {
    if (left < 9) return false;
    if (kind == kTbCellInt64) {
      int64_t v;
      std::memcpy(&v, p + 1, 8);
      cell = CCell(v);
    } else {
      double v;
      std::memcpy(&v, p + 1, 8);
      cell = CCell(v);
    }
    mf.m_nPos += 9;
    return true;
  }
  if (kind != kTbCellText || left < 5) return false;
  int32_t len;
  std::memcpy(&len, p + 1, 4);
  if (len < 0 || static_cast<size_t>(len) > left - 5) return false;
  const char* src = reinterpret_cast<const char*>(p + 5);
  size_t n = len ? strnlen(src, static_cast<size_t>(len)) : 0;
  if (n == 0) {
    cell.SetBorrowedText(g_emptyText, 0);
  } else {
    std::memcpy(m_pTextCursor, src, n);
    m_pTextCursor[n] = '\0';
    cell.SetBorrowedText(m_pTextCursor, static_cast<int32_t>(n));
    m_pTextCursor += n + 1;
  }
  mf.m_nPos += 5 + static_cast<size_t>(len);
  return true;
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
  size_t pieceSize = size + size / 5 + 1;
  m_textPieces.emplace_back(new char[pieceSize]);
  m_pTextCursor = m_textPieces.back().get();

  auto header = std::make_unique<CRowHeader>();
  for (uint32_t i = 0; i < colCount; ++i) {
    CCell cell;
    if (!ReadCellInto(mf, cell) || !cell.IsStr()) return false;
    header->AddColumn(std::move(cell));  // a repeated name is left out
  }
  m_pHeader = std::move(header);

  // At least four bytes per row: the block bounds what is worth reserving.
  size_t dataRows = rowCount > 1 ? rowCount - 1 : 0;
  m_rows.reserve(dataRows < mf.Left() / 4 ? dataRows : mf.Left() / 4);
  for (uint32_t r = 1; r < rowCount; ++r) {
    uint32_t cellCount = static_cast<uint32_t>(mf.ReadInt32());
    if (mf.Overrun()) return false;
    CRow row;
    size_t most = mf.Left() / 5;
    row.Reserve(cellCount < most ? cellCount : most);
    for (uint32_t c = 0; c < cellCount; ++c) {
      CCell cell;
      if (!ReadCellInto(mf, cell)) return false;
      row.AddCell(std::move(cell));
    }
    m_rows.push_back(std::move(row));
  }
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
  m_pHeader.reset();
  m_textPieces.clear();
  m_pTextCursor = nullptr;
}
