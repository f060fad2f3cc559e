// The fragment store of message boxes and albums: the bytes of their items
// lie in four fragment files beside the directory document, each cut into
// fragments of 128 units; an item takes a run of units in one fragment or
// in the rest of one and the start of the next. Four allocation tables in
// the directory document record what is taken; space only grows.
//
// | supply type | file  | table                | unit  | fragments | largest request |
// | 0           | PRV   | "pfrag_alloc_table"  | 8 KB  | 0..1023   | 786432          |
// | 1           | PRV2  | "pfrag_alloc_table2" | 16 KB | 0..511    | 2097152         |
// | 2           | RES   | "rfrag_alloc_table"  | 8 KB  | 0..1023   | 786432          |
// | 3           | RES2  | "rfrag_alloc_table2" | 16 KB | 0..511    | 2097152         |
//
// A piece at unit s of fragment f lies at f * (selectNo MB) + s * unit.
// Writes fill whole units from the item's bytes followed by zeros; reads
// never copy more than the item's length, nor more than the target holds.
#pragma once

#include <cstdint>
#include <string>

#include <span>

#include "corehub/storage/qelobase.h"
#include "platform/files.h"

struct TQeloFileLoc;

class IZvQeloFragStorage : public IZvQeloBaseStorage {
 public:
  static constexpr uint32_t c_lSize768KB = 786432;
  static constexpr uint32_t c_lSize2MB = 2097152;
  static constexpr int kSupplyTypes = 4;

  IZvQeloFragStorage(int32_t mode, const std::string& path, plat::XmlDocument* doc)
      : IZvQeloBaseStorage(mode, path, doc) {}
  ~IZvQeloFragStorage() override;

  // The directory tree, then the numbers of the fragment tables: one that
  // is no number leaves the tree readable but the store not whole, so that
  // no save puts new fragments over what the tables cannot tell.
  bool LoadXML(plat::TreeView* view) override;

  // Appends the "frag_alloc" element of a fragment with its creation
  // values to a table element.
  static plat::XmlNode AddFragAlloc(plat::XmlNode table, uint16_t fragNo);
  // Places a new item of lReqSize bytes behind the used space and fills the
  // location (length = itemLength); makes the "frag_alloc" elements of the
  // fragments it uses. Marks nothing as taken.
  bool AllocItemFragments(int eSupplyType, int64_t lReqSize, uint32_t itemLength, TQeloFileLoc& loc);
  // Records the allocation in the table and its "frag_alloc" elements.
  bool SaveFragAllocTables(int eSupplyType, const TQeloFileLoc& loc);
  // Writes all units of the location: the content (at most the units'
  // bytes) and zeros behind it.
  bool WriteItemFragments(int eSupplyType, const TQeloFileLoc& loc, const void* content, uint32_t contentLength);
  // Reads the location's ui32Length bytes into target; false when they do
  // not fit `capacity` or lie outside the location's units.
  bool ReadItemFragments(int eSupplyType, const TQeloFileLoc& loc, void* target, size_t capacity);

  // The open file of a supply type (0..3); null for another type.
  plat::OpenFile* SupplyFile(int eSupplyType);
  const std::string* SupplyFileName(int eSupplyType) const;
  // The table element name; null for another type.
  static const char* SupplyTableName(int eSupplyType);
  // The units of a supply type's location, in bytes: 8192 or 16384; 0 for
  // another type.
  static uint32_t SupplyUnit(int eSupplyType);

  // The fragment files of supply types 0 to 3; -1 (Handle()) when closed.
  plat::OpenFile m_hPrvFile, m_hPrv2File, m_hResFile, m_hRes2File;

 protected:
  // The table element of a supply type in the loaded document, present
  // with child nodes; null otherwise.
  plat::XmlNode FindSupplyTable(int eSupplyType) const;
};

namespace zv {

// A number of the fragment tables, as the reader reads it: on the table
// element (the log names the table) or on its "frag_alloc" elements.
struct TZvFragNumber {
  bool bFragAlloc;
  const char* pName;
};
std::span<const TZvFragNumber> FragTableNumbers();

inline constexpr const char* kFragFullText =
    "不能保存，由于空间已满(单个PRV或RES文件不能超过1GB), 请保存到其他专辑";

}  // namespace zv
