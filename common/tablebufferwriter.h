// Writer of "tablebuffer-1.0" blocks (see common/tablebuffer.h): columns
// first, then rows of cells; Finish fills in the counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CTableBufferWriter {
 public:
  CTableBufferWriter();
  // Writes into storage, emptied first: a caller that writes block after
  // block hands back the last one and so keeps its memory.
  explicit CTableBufferWriter(std::string storage);

  // False once a row was begun.
  bool AddColumn(std::string_view name);
  void BeginRow();
  void AddText(std::string_view text);
  void AddInt64(int64_t value);
  void AddDouble(double value);
  // The block; the writer starts over afterwards.
  std::string Finish();

 private:
  void PutInt32(int32_t v);
  void PatchInt32(size_t at, int32_t v);
  void EndRow();
  void AddNumber(uint8_t kind, const void* value);  // 8 bytes

  std::string m_block;
  int32_t m_nColumns = 0;
  int32_t m_nDataRows = 0;
  size_t m_rowCountAt = 0;  // where the current row's cell count goes
  int32_t m_nRowCells = 0;
  bool m_bInRow = false;
};
