/*
 * Places items in the fragment files and keeps the allocation tables that say where the used space
 * ends. AllocItemFragments works out a location from a table's last_frag and last_subfrag,
 * WriteItemFragments puts the bytes there, and SaveFragAllocTables moves the end past them. Until
 * that last step the tables do not count the space as used, so a second allocation would get the
 * same place. ReadItemFragments needs only the location and the open file. The shared state is the
 * loaded directory document and the four file members.
 */
#include "corehub/storage/fragstore.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "common/log.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/vekorservice.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/storage/qelotext.h"
#include "common/valuetext.h"
#include "corehub/storage/qeloitems.h"
#include "platform/msgbox.h"

using plat::XmlNode;

namespace {

// One bit for each unit makes a map of 16 bytes, stored as 32 hex digits; the size of the map in
// SaveFragAllocTables and the length of kZeroMap depend on this number.
constexpr int kUnitsPerFrag = 128;

// The limits of one supply type. selectNo is also a factor: a unit has 8192 * selectNo bytes and a
// fragment selectNo MB. maxFrag is the highest fragment number, not a count, so 1024 fragments of
// 1 MB or 512 of 2 MB both come to 1 GB.
struct Supply {
  const char* table;
  uint16_t selectNo;
  int64_t maxRequest;
  int maxFrag;
  const char* tooLarge;
};

// Indexed by supply type, so the rows must stay in the order of the cases in SupplyFile and
// SupplyFileName.
constexpr Supply kSupplies[IZvQeloFragStorage::kSupplyTypes] = {
    {"pfrag_alloc_table", 1, IZvQeloFragStorage::c_lSize768KB, 1023, "调试信息：lReqSize > c_lSize768KB"},
    {"pfrag_alloc_table2", 2, IZvQeloFragStorage::c_lSize2MB, 511, "调试信息：lReqSize > c_lSize2MB"},
    {"rfrag_alloc_table", 1, IZvQeloFragStorage::c_lSize768KB, 1023, "调试信息：lReqSize > c_lSize768KB"},
    {"rfrag_alloc_table2", 2, IZvQeloFragStorage::c_lSize2MB, 511, "调试信息：lReqSize > c_lSize2MB"},
};

const Supply* SupplyOf(int eSupplyType) {
  return eSupplyType >= 0 && eSupplyType < IZvQeloFragStorage::kSupplyTypes ? &kSupplies[eSupplyType] : nullptr;
}

const std::string kZeroMap(32, '0');

// These values are indexes into kNumbers, so both lists must keep the same order.
enum { kSize, kLastFrag, kLastSubfrag, kNo, kVersion, kFreeSubnum };
constexpr zv::TZvFragNumber kNumbers[] = {{false, "size"}, {false, "last_frag"},  {false, "last_subfrag"},
                                          {true, "no"},    {true, "version"},     {true, "free_subnum"}};

// A number of the tables; one that is no number throws EConvertError
// naming the element and the attribute.
int64_t IntAttr(XmlNode node, int field, int64_t absent) {
  const char* name = kNumbers[field].pName;
  auto v = node.Attribute(name);
  // A missing attribute is no error; the caller chooses what it counts as.
  if (!v) return absent;
  std::string element(node.NodeName());
  // The prefix is dropped for the message: a bad "no" on qelo:frag_alloc is reported as
  // "frag_alloc no".
  if (size_t colon = element.find(':'); colon != std::string::npos) element.erase(0, colon + 1);
  // The bounds let negative numbers through, which is why AllocItemFragments tests for them
  // itself.
  return zv::Reading(element + " " + name, [&] { return zv::FieldNumber(*v, INT64_MIN, INT64_MAX); });
}

void FullBox() { VekorMessageBox(zv::kFragFullText, "警告", plat::kMbIconExclamation); }

// Walks over the siblings meet every node behind the first match, not just fragment elements, so
// each loop filters with this test.
bool IsFragAlloc(XmlNode n) { return n.NodeName() == "qelo:frag_alloc" && n.IsTextElement() && n.HasAttribute("no"); }

// The byte position of a piece.
int64_t PiecePos(const Supply& s, uint16_t frag, uint32_t offset) {
  // Widened before multiplying, since a 16-bit fragment number times 1 MB can exceed 32 bits.
  // Fragment 1 at offset 0 gives 1048576 for selectNo 1 and 2097152 for selectNo 2.
  return static_cast<int64_t>(frag) * kUnitsPerFrag * 8192 * s.selectNo + offset;
}

}  // namespace

IZvQeloFragStorage::~IZvQeloFragStorage() = default;

std::span<const zv::TZvFragNumber> zv::FragTableNumbers() { return kNumbers; }

bool IZvQeloFragStorage::LoadXML(plat::TreeView* view) {
  if (!IZvQeloBaseStorage::LoadXML(view)) return false;
  try {
    // A trial reading: the values are discarded, and only a number that cannot be converted
    // matters, because its exception ends the pass.
    ReadGuarded([&] {
      for (int t = 0; t < kSupplyTypes; ++t) {
        XmlNode table = FindSupplyTable(t);
        // A table that is absent or has no child nodes is passed over and does not count as an
        // error.
        if (!table) continue;
        for (int f = 0; f < static_cast<int>(std::size(kNumbers)); ++f) {
          if (!kNumbers[f].bFragAlloc) {
            IntAttr(table, f, 0);
            continue;
          }
          for (XmlNode c = table.FindNode("frag_alloc", zv::kQeloNamespace); c; c = c.NextSibling())
            if (IsFragAlloc(c)) IntAttr(c, f, 0);
        }
      }
      return true;
    });
  } catch (const zv::EConvertError&) {
    // Logged and marked: the messages stay readable, the saves keep the file.
  }
  return true;
}

plat::OpenFile* IZvQeloFragStorage::SupplyFile(int eSupplyType) {
  switch (eSupplyType) {
    case 0:
      return &m_hPrvFile;
    case 1:
      return &m_hPrv2File;
    case 2:
      return &m_hResFile;
    case 3:
      return &m_hRes2File;
    default:
      return nullptr;
  }
}

const std::string* IZvQeloFragStorage::SupplyFileName(int eSupplyType) const {
  switch (eSupplyType) {
    case 0:
      return &m_strPrvFile;
    case 1:
      return &m_strPrv2File;
    case 2:
      return &m_strResFile;
    case 3:
      return &m_strRes2File;
    default:
      return nullptr;
  }
}

const char* IZvQeloFragStorage::SupplyTableName(int eSupplyType) {
  const Supply* s = SupplyOf(eSupplyType);
  return s ? s->table : nullptr;
}

uint32_t IZvQeloFragStorage::SupplyUnit(int eSupplyType) {
  const Supply* s = SupplyOf(eSupplyType);
  return s ? 8192u * s->selectNo : 0;
}

// An element without child nodes is treated like a missing one, so callers need a single null test
// for a wrong type, an unloaded document and an empty table.
XmlNode IZvQeloFragStorage::FindSupplyTable(int eSupplyType) const {
  const Supply* s = SupplyOf(eSupplyType);
  if (!s || !bLoaded) return {};
  XmlNode content = FindContent();
  if (!content || !content.HasChildNodes()) return {};
  XmlNode table = content.FindNode(s->table, zv::kQeloNamespace);
  return table && table.HasChildNodes() ? table : XmlNode{};
}

// The creation values describe an unused fragment: 128 free units and a map of zeros. Version,
// full and free_subnum must all be present, because SaveFragAllocTables skips an element that
// lacks one of them.
XmlNode IZvQeloFragStorage::AddFragAlloc(XmlNode table, uint16_t fragNo) {
  XmlNode f = table.AddChild("qelo:frag_alloc", zv::kQeloNamespace);
  if (!f) return f;
  f.SetAttribute("no", std::to_string(fragNo));
  f.SetAttribute("version", "0");
  f.SetAttribute("full", "false");
  f.SetAttribute("free_subnum", "128");
  f.SetAttribute("verifycode", "0");
  f.SetText(kZeroMap);
  return f;
}

// Only the recorded end of the used space decides the place; the maps are not consulted, so gaps
// are not filled. On success the location describes one or two pieces, and the document has an
// element for each fragment involved.
bool IZvQeloFragStorage::AllocItemFragments(int eSupplyType, int64_t lReqSize, uint32_t itemLength,
                                            TQeloFileLoc& loc) {
  const Supply* s = SupplyOf(eSupplyType);
  if (!s) {
    zv::LogAppend("调试信息：非法eSupplyType");
    return false;
  }
  // The limit also keeps an item within two fragments: at most 786432 / 8192 = 96 or 2097152 /
  // 16384 = 128 units, never more than one fragment's worth.
  if (lReqSize > s->maxRequest) {
    zv::LogAppend(s->tooLarge);
    return false;
  }
  if (lReqSize < 0) return false;
  const int64_t unit = SupplyUnit(eSupplyType);
  // Rounds up to whole units: 10000 bytes give (10000 + 8191) / 8192 = 2, and 0 bytes give 0
  // units, which is accepted.
  const int n = static_cast<int>((lReqSize + unit - 1) / unit);
  XmlNode table = FindSupplyTable(eSupplyType);
  if (!table || !table.FindNode("frag_alloc", zv::kQeloNamespace)) return false;

  int64_t f = IntAttr(table, kLastFrag, 0);
  int64_t sub = IntAttr(table, kLastSubfrag, 0);
  if (f < 0 || sub < 0) return false;
  // A last_subfrag of 128 is a regular state, left by an item that ended exactly at the fragment's
  // end; the new item then starts at unit 0 of the next fragment.
  if (sub >= kUnitsPerFrag) {
    ++f;
    sub = 0;
  }
  if (f > s->maxFrag) {
    FullBox();
    return false;
  }
  loc.ui16SelectNo = s->selectNo;
  const int r = kUnitsPerFrag - static_cast<int>(sub);
  loc.ui16Frag1 = static_cast<uint16_t>(f);
  loc.ui32Offset1 = static_cast<uint32_t>(sub * unit);
  // For one piece the second half repeats the first. Equal fragment numbers are the sign of a
  // single piece for the other methods, and the two unit counts must then not be added up.
  if (r >= n) {
    loc.ui16SubNum1 = loc.ui16SubNum2 = static_cast<uint16_t>(n);
    loc.ui16Frag2 = loc.ui16Frag1;
    loc.ui32Offset2 = loc.ui32Offset1;
  } else {
    // With 120 units used and 20 needed, 8 go to the rest of this fragment and 12 to the start of
    // the next.
    loc.ui16SubNum1 = static_cast<uint16_t>(r);
    loc.ui16Frag2 = static_cast<uint16_t>(f + 1);
    loc.ui16SubNum2 = static_cast<uint16_t>(n - r);
    loc.ui32Offset2 = 0;
    // Tested before elements are added, so a refusal leaves the document unchanged, though the
    // location is already partly filled.
    if (f + 1 > s->maxFrag) {
      FullBox();
      return false;
    }
  }
  loc.ui32Length = itemLength;

  // The search ends at the second fragment's element and therefore counts on the first one's
  // standing earlier in the table. Adding them in ascending order below keeps it so.
  bool seen1 = false, found2 = false;
  for (XmlNode c = table.FindNode("frag_alloc", zv::kQeloNamespace); c; c = c.NextSibling()) {
    if (!IsFragAlloc(c)) continue;
    int64_t no = IntAttr(c, kNo, -1);
    if (no == loc.ui16Frag1) seen1 = true;
    if (no == loc.ui16Frag2) {
      found2 = true;
      break;
    }
  }
  if (!seen1 && !AddFragAlloc(table, loc.ui16Frag1)) return false;
  if (loc.ui16Frag2 != loc.ui16Frag1 && !found2 && !AddFragAlloc(table, loc.ui16Frag2)) return false;
  return true;
}

bool IZvQeloFragStorage::SaveFragAllocTables(int eSupplyType, const TQeloFileLoc& loc) {
  const Supply* s = SupplyOf(eSupplyType);
  if (!s) {
    zv::LogAppend("调试信息：非法eSupplyType");
    return false;
  }
  if (!bLoaded || (loc.ui16SelectNo != 1 && loc.ui16SelectNo != 2)) return false;
  XmlNode table = FindSupplyTable(eSupplyType);
  if (!table) return false;
  // Read ahead of the loop, so that a size that is no number throws before an element is changed.
  const int64_t size = IntAttr(table, kSize, 0);
  const int64_t unit = SupplyUnit(eSupplyType);
  const bool twoPieces = loc.ui16Frag2 != loc.ui16Frag1;

  for (XmlNode c = table.FindNode("frag_alloc", zv::kQeloNamespace); c; c = c.NextSibling()) {
    if (!IsFragAlloc(c)) continue;
    const int64_t no = IntAttr(c, kNo, -1);
    if (no != loc.ui16Frag1 && no != loc.ui16Frag2) continue;
    if (!c.HasAttribute("version") || !c.HasAttribute("full") || !c.HasAttribute("free_subnum")) continue;
    const bool second = twoPieces && no == loc.ui16Frag2;
    // Offsets are kept in bytes and the map works in units: 983040 / 8192 is unit 120.
    const int64_t start = (second ? loc.ui32Offset2 : loc.ui32Offset1) / unit;
    const int64_t count = second ? loc.ui16SubNum2 : loc.ui16SubNum1;

    std::string text = c.Text();
    uint8_t map[16] = {};
    // An unreadable map ends the save before this element is touched, and the table keeps its old
    // end.
    if (text.size() < 32 || !VekorEncdecHex2Bin(text.data(), 32, map)) return false;
    // An item of 0 units ends one before its start, so no bit is set and last_subfrag stays where
    // it was.
    int64_t end = start + count - 1;
    if (end > 127) {
      zv::LogAppend("内部错误：end_subnum > 127");
      end = 127;
    }
    // The highest bit of a byte is its first unit: two units from 0 make the map begin with c0,
    // and units 120 to 127 turn its last byte into ff.
    for (int64_t i = std::max<int64_t>(start, 0); i <= end; ++i) map[i / 8] |= static_cast<uint8_t>(128 >> (i % 8));
    // Once true, the mark stays true.
    const bool full = end == 127 || c.Attribute("full").value_or("") == "true";
    const int64_t version = IntAttr(c, kVersion, 0) + 1;
    // Counted down from the stored value, not from the map, and held at zero if it would go below.
    const int64_t freeUnits = std::max<int64_t>(IntAttr(c, kFreeSubnum, 0) - count, 0);
    c.SetText(zv::HexText(map, sizeof(map)));
    c.SetAttribute("version", std::to_string(version));
    c.SetAttribute("full", zv::BoolText(full));
    c.SetAttribute("free_subnum", std::to_string(freeUnits));
    c.SetAttribute("verifycode", kZeroMap);

    // The table's own numbers are written only on reaching the location's last fragment. With two
    // pieces the first element must have been met by then, or its units would stay unmarked.
    if (no == loc.ui16Frag2) {
      const int64_t units = twoPieces ? loc.ui16SubNum1 + loc.ui16SubNum2 : loc.ui16SubNum1;
      table.SetAttribute("date", zv::DateTimeText(VekorLocalNowDateTime()));
      table.SetAttribute("size", std::to_string(size + units * unit));
      table.SetAttribute("last_frag", std::to_string(loc.ui16Frag2));
      // The next free unit; 128 after a filled fragment, which AllocItemFragments turns into the
      // next one.
      table.SetAttribute("last_subfrag", std::to_string(end + 1));
      table.SetAttribute("use_frags", std::to_string(loc.ui16Frag2 + 1));
      return true;
    }
  }
  // No usable element for the last fragment was found, so the table's size and end are unchanged.
  return false;
}

bool IZvQeloFragStorage::WriteItemFragments(int eSupplyType, const TQeloFileLoc& loc, const void* content,
                                            uint32_t contentLength) {
  const Supply* s = SupplyOf(eSupplyType);
  plat::OpenFile* file = SupplyFile(eSupplyType);
  if (!s || !file || !file->IsOpen()) return false;
  const size_t unit = SupplyUnit(eSupplyType);
  const bool twoPieces = loc.ui16Frag2 != loc.ui16Frag1;
  // The second span counts only when the fragment numbers differ; otherwise the repeated unit
  // count would double the room.
  const size_t span1 = loc.ui16SubNum1 * unit;
  const size_t span2 = twoPieces ? loc.ui16SubNum2 * unit : 0;
  if (contentLength > span1 + span2 || (contentLength > 0 && !content)) return false;
  // Whole units from a buffer of our own: the caller's holds the content
  // only, and the tail of the last unit is zeros.
  std::string units(span1 + span2, '\0');
  if (contentLength > 0) std::memcpy(units.data(), content, contentLength);
  // A short write counts as a failure too. As long as SaveFragAllocTables has not run, the space
  // still counts as free and can be allocated again.
  if (file->WriteAt(PiecePos(*s, loc.ui16Frag1, loc.ui32Offset1), units.data(), span1) !=
      static_cast<int64_t>(span1))
    return false;
  if (twoPieces && file->WriteAt(PiecePos(*s, loc.ui16Frag2, loc.ui32Offset2), units.data() + span1, span2) !=
                       static_cast<int64_t>(span2))
    return false;
  return true;
}

bool IZvQeloFragStorage::ReadItemFragments(int eSupplyType, const TQeloFileLoc& loc, void* target,
                                           size_t capacity) {
  const Supply* s = SupplyOf(eSupplyType);
  plat::OpenFile* file = SupplyFile(eSupplyType);
  if (!s || !file || !file->IsOpen()) return false;
  const size_t length = loc.ui32Length;
  if (length > capacity || (length > 0 && !target)) return false;
  const size_t unit = SupplyUnit(eSupplyType);
  const bool twoPieces = loc.ui16Frag2 != loc.ui16Frag1;
  const size_t span1 = loc.ui16SubNum1 * unit;
  const size_t span2 = twoPieces ? loc.ui16SubNum2 * unit : 0;
  // The length must lie inside the location's units; a content shorter than
  // the first piece is read from the first piece alone.
  const size_t first = std::min(length, span1);
  // A length of 163835 with 8 units of 8 KB in the first piece is split into 65536 and 98299
  // bytes; a length of 100 leaves no rest, and the second piece is not read.
  const size_t rest = length - first;
  if (rest > span2) return false;
  auto* out = static_cast<char*>(target);
  if (first > 0 && file->ReadAt(PiecePos(*s, loc.ui16Frag1, loc.ui32Offset1), out, first) !=
                       static_cast<int64_t>(first))
    return false;
  if (rest > 0 &&
      file->ReadAt(PiecePos(*s, loc.ui16Frag2, loc.ui32Offset2), out + first, rest) != static_cast<int64_t>(rest))
    return false;
  return true;
}
