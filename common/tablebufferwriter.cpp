/*
 * Builds a table block in one growing string. The counts come before the data they count, so each
 * is first written as a placeholder and patched once known: a row's cell count when the row ends,
 * the row and column counts in Finish. Columns must all be added before the first BeginRow, and
 * cells belong to the row begun last. Finish hands the block out and writes the opening of the
 * next one, so m_block is never left empty between calls.
 */
#include "common/tablebufferwriter.h"

#include <cstring>
#include <utility>

#include "common/tablebuffer.h"

namespace {

constexpr size_t kMagicLen = sizeof(kTableBufferMagic) - 1;
constexpr size_t kRowCountAt = 4 + kMagicLen;
constexpr size_t kColCountAt = kRowCountAt + 4;

}  // namespace

CTableBufferWriter::CTableBufferWriter() { Finish(); }

// clear leaves the string its capacity. Finish then finds m_block empty, skips the swap and writes
// the opening into that same memory.
CTableBufferWriter::CTableBufferWriter(std::string storage) : m_block(std::move(storage)) {
  m_block.clear();
  Finish();
}

void CTableBufferWriter::PutInt32(int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  m_block.append(b, 4);
}

void CTableBufferWriter::PatchInt32(size_t at, int32_t v) { std::memcpy(&m_block[at], &v, 4); }

// A header cell has the form of a text cell. AddText also raises m_nRowCells, which does no harm
// because BeginRow sets it back to 0.
bool CTableBufferWriter::AddColumn(std::string_view name) {
  if (m_bInRow || m_nDataRows) return false;
  AddText(name);
  ++m_nColumns;
  return true;
}

void CTableBufferWriter::EndRow() {
  if (!m_bInRow) return;
  PatchInt32(m_rowCountAt, m_nRowCells);
  m_bInRow = false;
}

// Closes the row before it, so callers need no call of their own to end a row.
void CTableBufferWriter::BeginRow() {
  EndRow();
  m_rowCountAt = m_block.size();
  PutInt32(0);
  m_nRowCells = 0;
  m_bInRow = true;
  ++m_nDataRows;
}

// Each cell goes in at most two appends: its kind with its length or
// value, then a text's bytes.
void CTableBufferWriter::AddText(std::string_view text) {
  char head[5] = {static_cast<char>(kTbCellText)};
  const auto n = static_cast<int32_t>(text.size());
  std::memcpy(head + 1, &n, 4);
  m_block.append(head, 5);
  m_block.append(text);
  ++m_nRowCells;
}

void CTableBufferWriter::AddNumber(uint8_t kind, const void* value) {
  char cell[9] = {static_cast<char>(kind)};
  std::memcpy(cell + 1, value, 8);
  m_block.append(cell, 9);
  ++m_nRowCells;
}

void CTableBufferWriter::AddInt64(int64_t value) { AddNumber(kTbCellInt64, &value); }

void CTableBufferWriter::AddDouble(double value) { AddNumber(kTbCellDouble, &value); }

std::string CTableBufferWriter::Finish() {
  std::string out;
  // Empty only when called from a constructor, where there is no block to complete yet.
  if (!m_block.empty()) {
    EndRow();
    // The header counts as a row, so two data rows are stored as 3.
    PatchInt32(kRowCountAt, 1 + m_nDataRows);
    PatchInt32(kColCountAt, m_nColumns);
    out.swap(m_block);
  }
  m_block.clear();
  PutInt32(static_cast<int32_t>(kMagicLen));
  m_block.append(kTableBufferMagic, kMagicLen);
  PutInt32(1);
  PutInt32(0);
  m_nColumns = 0;
  m_nDataRows = 0;
  m_nRowCells = 0;
  m_bInRow = false;
  return out;
}
