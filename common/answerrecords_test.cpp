/*
 * Checks the record table of answerrecords.h from two sides: the table's own consistency, and the
 * bytes that real rows turn into. A test lists cells, OneRow writes them as a one-row block,
 * CTableBuffer loads that block, and ReadAnswerRow or a named parser fills a buffer that is
 * compared with a Golden. The Golden's offsets are written out here by hand, so a wrong offset in
 * the table cannot also correct the expectation. Buffers are prefilled with kGuard, which exposes
 * both bytes written past a record and padding left unzeroed inside it. The remaining tests pin
 * down how texts are cut and how a bad cell ends a row.
 */
#include "common/answerrecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "common/httprecords.h"
#include "common/tablebuffer.h"
#include "common/tablebufferwriter.h"
#include "tests/support/testing.h"

namespace {

using Value = std::variant<std::string, int64_t, double>;
// One column of the test row with its cell. The alternative held by `value` decides the cell kind
// that is written, so a test produces a wrong-kind cell just by holding another alternative under
// the same column name.
struct Cell {
  std::string column;
  Value value;
};

// One data row with the given cells.
std::string OneRow(const std::vector<Cell>& cells) {
  // The columns are declared in one pass and the cells added in a second pass over the same list,
  // so cell i lands under column i.
  CTableBufferWriter w;
  for (const Cell& c : cells) w.AddColumn(c.column);
  w.BeginRow();
  for (const Cell& c : cells) {
    // get_if gives null when another alternative is held, so the chain picks the writer by kind.
    // The final std::get cannot throw, as double is the one alternative left.
    if (auto* s = std::get_if<std::string>(&c.value)) w.AddText(*s);
    else if (auto* i = std::get_if<int64_t>(&c.value)) w.AddInt64(*i);
    else w.AddDouble(std::get<double>(c.value));
  }
  return w.Finish();
}

// Expected record bytes, placed by offset.
struct Golden {
  // Starts all zero, so whatever a test doesn't place is expected to be zero: padding between
  // fields, the rest of a text field, and fields that were not reached.
  explicit Golden(size_t size) : bytes(size, 0) {}
  // Copies the text without a terminator; the zero fill supplies it. Nothing is bounds-checked, so
  // `at` plus the length must stay within the size given to the constructor.
  Golden& Text(size_t at, const std::string& s) {
    std::memcpy(&bytes[at], s.data(), s.size());
    return *this;
  }
  // T fixes how many bytes are placed, so callers name it when the literal's own type has another
  // width: Put<int32_t>(1288, -5) places four bytes, FB FF FF FF on a little-endian host.
  template <class T>
  Golden& Put(size_t at, T v) {
    // memcpy rather than a cast pointer, because the layouts put 8-byte values at offsets such as
    // 4 that are not multiples of 8.
    std::memcpy(&bytes[at], &v, sizeof v);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// Not zero, so that a clearing of the record that runs too far is noticed as well as a field that
// does.
constexpr uint8_t kGuard = 0xA5;

// What one parse left behind. `record` is filled in even when `ok` is false, which lets tests
// check the fields stored before a failure.
struct Parsed {
  bool ok;
  std::vector<uint8_t> record;  // the record's size
  bool guardKept;               // nothing written past the record
};

// Takes a row through the whole path: find the record by name, build and load a block, then read
// row 0 into a guarded buffer.
Parsed Parse(const char* name, const std::vector<Cell>& cells) {
  const TAnswerRecord* def = FindAnswerRecord(name);
  EXPECT_NE(def, nullptr) << name;
  // The EXPECT above doesn't end the function, and the ASSERT macros can't be used in one that
  // returns a value, so a null record has to be left here before it is dereferenced.
  if (!def) return {false, {}, true};
  std::string block = OneRow(cells);
  CTableBuffer table;
  EXPECT_TRUE(table.LoadFromBuffer(block.data(), block.size()));
  // The record part is filled with the guard too: a padding byte the read fails to zero stays A5
  // and differs from the zero in the Golden.
  std::vector<uint8_t> buf(def->size + 64, kGuard);
  bool ok = ReadAnswerRow(*def, table, 0, buf.data());
  bool guard = true;
  // Looks at all 64 bytes behind the record and keeps the result false once one has changed.
  for (size_t i = def->size; i < buf.size(); ++i) guard = guard && buf[i] == kGuard;
  // Cut to the record's size so that comparing with Golden::bytes, which compares lengths first,
  // covers the record alone.
  buf.resize(def->size);
  return {ok, buf, guard};
}

// Walks the whole table without parsing a row: names against ids, fields against the record's
// bounds and each other, widths against the column prefixes.
TEST(AnswerRecords, TheTableIsConsistentWithItsNamesAndPrefixes) {
  // Built from the same macro as AnswerRecordId, so names[r] is the name that belongs to id r. A
  // table row out of order fails the name check below.
  const char* names[] = {
#define ZV_NAME(name) #name,
      ZV_ANSWER_RECORDS(ZV_NAME)
#undef ZV_NAME
  };
  // Collects the largest size seen, to be held against kAnswerRecordMaxSize after the loop.
  size_t largest = 0;
  for (size_t r = 0; r < kAnswerRecordCount; ++r) {
    const TAnswerRecord& def = AnswerRecordOf(static_cast<AnswerRecordId>(r));
    EXPECT_STREQ(def.name, names[r]);
    // Compares addresses, not contents. If two entries shared a name, the lookup could return just
    // one of them and the other would fail here.
    EXPECT_EQ(FindAnswerRecord(def.name), &def);
    // size_t is named because def.size is a uint16_t, and std::max can't deduce one type from two
    // different ones.
    largest = std::max<size_t>(largest, def.size);
    // For each byte of the record, the index of the field that covers it, or -1 while free. Bytes
    // still free at the end are padding and are accepted.
    std::vector<int> owner(def.size, -1);
    for (uint16_t i = 0; i < def.fieldCount; ++i) {
      const TAnswerField& f = def.fields[i];
      std::string c = f.column;
      SCOPED_TRACE(std::string(def.name) + "." + c);
      // Has to be an ASSERT: the loop below indexes `owner` up to this bound and would run off its
      // end.
      ASSERT_LE(f.offset + f.width, def.size);
      for (size_t b = f.offset; b < f.offset + f.width; ++b) {
        EXPECT_EQ(owner[b], -1) << "overlaps at " << b;
        owner[b] = i;
      }
      // rfind with position 0 can match only at the start, so this is a prefix test.
      if (c.rfind("str", 0) == 0) {
        // Strictly greater, as a text of exactly `limit` bytes still needs one for its zero. Wider
        // fields are fine: c66/64 has 66 bytes for 64 plus the zero and one of padding.
        EXPECT_GT(f.width, f.limit);  // room for the zero
        EXPECT_GT(f.limit, 0);
      } else if (c.rfind("ui16", 0) == 0) {
        EXPECT_EQ(f.width, 2);
      } else if (c.rfind("ui64", 0) == 0 || c.rfind("tm", 0) == 0 || c.rfind("dbl", 0) == 0) {
        EXPECT_EQ(f.width, 8);
      } else {
        // The remaining prefixes are n and b, both stored in 4 bytes. A column with an unknown
        // prefix fails here instead of passing unchecked.
        EXPECT_TRUE(c[0] == 'n' || c[0] == 'b');
        EXPECT_EQ(f.width, 4);
      }
    }
  }
  // Equality, not an upper bound: the constant must be changed together with the largest record,
  // now the two of 2502 bytes.
  EXPECT_EQ(largest, kAnswerRecordMaxSize);
  // Ties the constant to the buffer the records are delivered in; a record that outgrows byBody is
  // caught here.
  EXPECT_LE(kAnswerRecordMaxSize, sizeof(TMorvexTask::byBody));
  // The beginning of "DownloadAlbum_Success" and no record itself, so the lookup has to match
  // whole names.
  EXPECT_EQ(FindAnswerRecord("DownloadAlbum"), nullptr);
}

// One record of each shape against bytes placed by the offsets of the
// layout, written here again rather than taken from the table.
TEST(AnswerRecords, RecordsOfEachShapeEqualTheirGoldenBytes) {
  {  // doubles at 1152, 1160 and 1168 between texts of odd widths
    // Several texts here fill their field to the limit. strContent holds 1020 bytes from 112, its
    // zero falls on 1132 and strProperty starts at 1133, so one byte too many would show in the
    // neighbour.
    Parsed p = Parse("DownloadCollection_Success",
                     {{"strCollectionID", std::string(32, 'c')}, {"strGeneralType", std::string("GT")},
                      {"strType", std::string("TYPE")}, {"strOrgFromClass", std::string("ORGC")},
                      {"strOrgFromUrlMD5", std::string(32, 'm')}, {"strOrgFromTitle", std::string("title")},
                      {"strContent", std::string(1020, 'x')}, {"strProperty", std::string(16, 'p')},
                      {"dblLongitude", 121.5}, {"dblLatitude", 31.25}, {"dblAltitude", -4.0},
                      {"strRegion", std::string("SH")}, {"strCity", std::string("city")},
                      {"strTags", std::string(64, 't')}, {"tmLastCollectDtTm", int64_t{0x123456789}},
                      {"nLikeCount", int64_t{1}}, {"nHateCount", int64_t{2}}, {"nWantCount", int64_t{3}},
                      {"nCollectCount", int64_t{4}}, {"nShareCount", int64_t{-5}}});
    Golden g(1292);
    g.Text(0, std::string(32, 'c')).Text(33, "GT").Text(36, "TYPE").Text(41, "ORGC").Text(46, std::string(32, 'm'));
    g.Text(79, "title").Text(112, std::string(1020, 'x')).Text(1133, std::string(16, 'p'));
    g.Put(1152, 121.5).Put(1160, 31.25).Put(1168, -4.0).Text(1176, "SH").Text(1179, "city");
    // 0x123456789 needs more than 32 bits, so a time stored in 4 bytes would lose its top digit.
    g.Text(1196, std::string(64, 't')).Put<int64_t>(1264, 0x123456789).Put<int32_t>(1272, 1).Put<int32_t>(1276, 2);
    g.Put<int32_t>(1280, 3).Put<int32_t>(1284, 4).Put<int32_t>(1288, -5);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.record, g.bytes);
    EXPECT_TRUE(p.guardKept);
  }
  {  // an int64 at the 4-aligned offset 4, a class stored in 16 bits
    // Values chosen to be narrowed: 0x1F0002 keeps its low 16 bits, 2, and the 40 letters are cut
    // to 32.
    Parsed p = Parse("DownloadCollectionNew_Serial",
                     {{"ui16ServiceClass", int64_t{0x1F0002}}, {"ui64ZVID", int64_t{0x1122334455667788}},
                      {"ui16AlbumID", int64_t{7}}, {"strCollectionID", std::string(40, 'k')},
                      {"tmCreateDtTm", int64_t{-1}}});
    Golden g(56);
    g.Put<uint16_t>(0, 2).Put<int64_t>(4, 0x1122334455667788).Put<uint16_t>(12, 7).Text(14, std::string(32, 'k'));
    // All eight bytes must be FF; a -1 widened from 32 bits without its sign would leave zeros in
    // the upper four.
    g.Put<int64_t>(48, -1);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.record, g.bytes);
  }
  {  // 2502 bytes, both texts whole
    // Both at their limits, leaving no spare byte: 100 and a zero end at 101, where the picture
    // starts, and 101 + 2400 + 1 = 2502.
    std::string question(100, 'q'), picture(2400, 'P');
    for (const char* name : {"SafeInfoUpdateRequest_Return", "SafeInfoFetchPswRequest_Return"}) {
      // The picture's column comes first in the row although the question comes first in the
      // record: columns are found by name, not by position.
      Parsed p = Parse(name, {{"strPicture", picture}, {"strSelfSafeQuestion", question}});
      Golden g(2502);
      g.Text(0, question).Text(101, picture);
      EXPECT_TRUE(p.ok) << name;
      EXPECT_EQ(p.record, g.bytes) << name;
      EXPECT_TRUE(p.guardKept) << name;
    }
  }
  {  // the class text at +0 is read after the two numbers behind it
    Parsed whole = Parse("QueryCollectionNewUpdated_Dirty", {{"strGeneralClass", std::string("AB")},
                                                             {"ui64UpdatedTimestamp", int64_t{99}},
                                                             {"nAddCount", int64_t{3}}});
    Golden g(16);
    g.Text(0, "AB").Put<int64_t>(4, 99).Put<int32_t>(12, 3);
    EXPECT_TRUE(whole.ok);
    EXPECT_EQ(whole.record, g.bytes);
    // Without the class, the result shows the read order, which differs from the offset order.
    Parsed noClass = Parse("QueryCollectionNewUpdated_Dirty",
                           {{"ui64UpdatedTimestamp", int64_t{99}}, {"nAddCount", int64_t{3}}});
    // Reading by offset would stop at the missing class with all 16 bytes zero. Finding 99 at 4
    // and 3 at 12 means both numbers were read before it.
    Golden h(16);
    h.Put<int64_t>(4, 99).Put<int32_t>(12, 3);
    EXPECT_FALSE(noClass.ok);
    EXPECT_EQ(noClass.record, h.bytes);
  }
  {  // a 64-bit time above 65535 kept whole among 16-bit counts
    // The two texts come first on purpose: the counts below take the current cells.size() as their
    // value, which therefore runs from 2 to 15.
    std::vector<Cell> cells = {{"strStatus", std::string("S")}, {"strProperty", std::string("prop")}};
    for (const char* c : {"ui16NewReceiveCount", "ui16NewClubReceiveCount", "ui16NewStarMarkCount",
                          "ui16NewDeleteCount", "ui16NewCycleCount", "ui16NewSystemMsgCount", "ui16ReceiveCount",
                          "ui16ClubReceiveCount", "ui16StarMarkCount", "ui16SendCount", "ui16DraftCount",
                          "ui16DeleteCount", "ui16CycleCount", "ui16SystemMsgCount"})
      cells.push_back({c, static_cast<int64_t>(cells.size())});
    // Cut to 16 bits, 70000 would become 4464.
    cells.push_back({"tmCreateDtTm", int64_t{70000}});
    cells.push_back({"ui64UpdatedTimestamp", int64_t{1} << 40});
    Parsed p = Parse("MVBoxDownloadAllStatus_Success", cells);
    Golden g(64);
    g.Text(0, "S").Text(2, "prop");
    // Mirrors the numbering of the cells: i = 0 gives 2 at offset 20, i = 13 gives 15 at offset
    // 46. The names in the list above must therefore stay in offset order.
    for (uint16_t i = 0; i < 14; ++i) g.Put<uint16_t>(20 + 2 * i, static_cast<uint16_t>(i + 2));
    g.Put<int64_t>(48, 70000).Put<int64_t>(56, int64_t{1} << 40);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.record, g.bytes);
  }
}

// The 34 layouts written out once more from the interface's description:
// "offset column type" with types uint16, int32, int64, double and cW/L
// (a text field W bytes wide keeping at most L).
struct Layout {
  // Used for both lookups, the record and its named parser, so the order of kLayouts doesn't
  // matter.
  const char* name;
  // Stated separately rather than summed from the fields, since a record may hold padding.
  size_t size;
  // Entries are separated by ';'. Adjacent literals are joined, so each piece but the last has to
  // end with its own "; ".
  const char* fields;
};
// A jump between entries is padding: in DownloadGeneralClassAlbum_AlbumSerial a uint16 at 68 ends
// at 70 and the next field starts at 72. A new record needs an entry here, or the count check in
// EveryRecordHasTheBytesOfItsLayout fails.
const Layout kLayouts[] = {
    {"DownloadUserSpace_Success", 116,
     "0 strNickname c66/64; 66 ui16PhotoID uint16; 68 nInterestCount int32; 72 nFansCount int32; "
     "76 ui16CircleCount uint16; 78 ui16AlbumCount uint16; 80 nCollectionCount int32; "
     "84 nLikeCount int32; 88 nHateCount int32; 92 nWantCount int32; 96 nShareCount int32; "
     "100 nVisitCount int32; 104 ui64UpdatedTimestamp int64; 112 bFollowThis int32"},
    {"DownloadGeneralClassAlbum_AlbumSerial", 84,
     "0 ui16AlbumID uint16; 2 strName c66/64; 68 ui16RankInGeneralClass uint16; "
     "72 nCollectionCount int32; 76 ui64UpdatedTimestamp int64"},
    {"DownloadGeneralClassAlbumHot_AlbumSerial", 156,
     "0 ui16ServiceClass uint16; 4 ui64ZVID int64; 12 strNickname c66/64; 78 ui16PhotoID uint16; "
     "80 ui16AlbumID uint16; 82 strName c66/64; 148 ui64UpdatedTimestamp int64"},
    {"DownloadGeneralClassAlbumNew_AlbumSerial", 156,
     "0 ui16ServiceClass uint16; 4 ui64ZVID int64; 12 strNickname c66/64; 78 ui16PhotoID uint16; "
     "80 ui16AlbumID uint16; 82 strName c66/64; 148 ui64UpdatedTimestamp int64"},
    {"UploadAlbum_Success", 20,
     "0 tmCreateDtTm int64; 8 ui64UpdatedTimestamp int64; 16 ui16OldAlbumID uint16; "
     "18 ui16AlbumID uint16"},
    {"DownloadAlbum_Success", 372,
     "0 strNickname c66/64; 66 ui16PhotoID uint16; 68 strName c65/64; 133 strIntro c129/128; "
     "262 strGeneralClass c4/2; 266 ui16RankInGeneralClass uint16; 268 strClass c5/4; "
     "273 strTags c67/64; 340 tmCreateDtTm int64; 348 ui16LimitCode uint16; "
     "352 nCollectionCount int32; 356 nFansCount int32; 360 ui64UpdatedTimestamp int64; "
     "368 bFollowThis int32"},
    {"DownloadAlbumCollectionList_CollectionSerial", 44,
     "0 strCollectionID c34/32; 34 ui16RankInAlbum uint16; 36 ui64Timestamp int64"},
    {"UpdateAlbum_Success", 8,
     "0 ui64UpdatedTimestamp int64"},
    {"DownloadAlbumCollectionList_StarMark_CollectionSerial", 52,
     "0 strStarMark c2/1; 2 strCollectionID c34/32; 36 ui64CreateDtTm int64; "
     "44 ui64Timestamp int64"},
    {"UploadCollectionFamily_Success", 8,
     "0 ui64Timestamp int64"},
    {"DownloadCollection_Success", 1292,
     "0 strCollectionID c33/32; 33 strGeneralType c3/2; 36 strType c5/4; 41 strOrgFromClass c5/4; "
     "46 strOrgFromUrlMD5 c33/32; 79 strOrgFromTitle c33/32; 112 strContent c1021/1020; "
     "1133 strProperty c19/16; 1152 dblLongitude double; 1160 dblLatitude double; "
     "1168 dblAltitude double; 1176 strRegion c3/2; 1179 strCity c17/16; 1196 strTags c68/64; "
     "1264 tmLastCollectDtTm int64; 1272 nLikeCount int32; 1276 nHateCount int32; "
     "1280 nWantCount int32; 1284 nCollectCount int32; 1288 nShareCount int32"},
    {"DownloadCollectionFamily_Success", 1076,
     "0 ui16ServiceClass uint16; 4 ui64ZVID int64; 12 ui16AlbumID uint16; "
     "14 strCollectionID c33/32; 47 strActionCode c5/4; 52 strNickname c66/64; "
     "118 ui16PhotoID uint16; 120 strAlbumName c66/64; 186 ui16RankInAlbum uint16; "
     "188 ui64Timestamp int64; 196 strStarMark c2/1; 198 strTags c66/64; "
     "264 ui16LimitCode uint16; 266 strDescript c255/254; 521 strRefUrl c255/254; "
     "776 ui16SrcServiceClass uint16; 780 ui64SrcZVID int64; 788 strSrcNickname c66/64; "
     "854 ui16SrcAlbumID uint16; 856 strSrcAlbumName c66/64; 922 ui16OrgServiceClass uint16; "
     "924 ui64OrgZVID int64; 932 strOrgNickname c66/64; 998 ui16OrgAlbumID uint16; "
     "1000 strOrgAlbumName c68/64; 1068 tmCreateDtTm int64"},
    {"UpdateCollection_Success", 8,
     "0 ui64Timestamp int64"},
    {"UpdateCollectionFamily_Success", 8,
     "0 ui64Timestamp int64"},
    {"DownloadCollectionNew_Serial", 56,
     "0 ui16ServiceClass uint16; 4 ui64ZVID int64; 12 ui16AlbumID uint16; "
     "14 strCollectionID c34/32; 48 tmCreateDtTm int64"},
    {"DownloadCollectionHot_Serial", 80,
     "0 strCollectionID c36/32; 36 nLikeCount int32; 40 nHateCount int32; 44 nWantCount int32; "
     "48 nCollectCount int32; 52 nShareCount int32; 56 ui16ServiceClass uint16; "
     "60 ui64ZVID int64; 68 ui16AlbumID uint16; 72 tmCreateDtTm int64"},
    {"DownloadCollectionMyFollow_Serial", 56,
     "0 ui16ServiceClass uint16; 4 ui64ZVID int64; 12 ui16AlbumID uint16; "
     "14 strCollectionID c34/32; 48 tmCreateDtTm int64"},
    {"DownloadCollectionHotShare_Serial", 56,
     "0 strCollectionID c36/32; 36 nLikeCount int32; 40 nHateCount int32; 44 nWantCount int32; "
     "48 nCollectCount int32; 52 nShareCount int32"},
    {"DownloadCollectionMyRecent_Serial", 56,
     "0 ui16ServiceClass uint16; 4 ui64ZVID int64; 12 ui16AlbumID uint16; "
     "14 strCollectionID c34/32; 48 tmCreateDtTm int64"},
    {"QueryCollectionMyFollowUpdated_Dirty", 12,
     "0 ui64UpdatedTimestamp int64; 8 nAddCount int32"},
    {"QueryCollectionNewUpdated_Dirty", 16,
     "0 strGeneralClass c4/2; 4 ui64UpdatedTimestamp int64; 12 nAddCount int32"},
    {"DownloadCollectionDomainName_Serial", 56,
     "0 ui16ServiceClass uint16; 4 ui64ZVID int64; 12 ui16AlbumID uint16; "
     "14 strCollectionID c34/32; 48 tmCreateDtTm int64"},
    {"DownloadFollow_Serial", 156,
     "0 ui16ServiceClass uint16; 4 ui64ZVID int64; 12 strNickname c66/64; 78 ui16PhotoID uint16; "
     "80 ui16AlbumID uint16; 82 strAlbumName c66/64; 148 tmCreateDtTm int64"},
    {"DownloadFans_Serial", 88,
     "0 ui16FansServiceClass uint16; 4 ui64FansZVID int64; 12 strFansNickname c66/64; "
     "78 ui16FansPhotoID uint16; 80 tmCreateDtTm int64"},
    {"AddCircle_Success", 2,
     "0 ui16CircleID uint16"},
    {"DownloadCircleMember_MemberSerial", 100,
     "0 ui16MemberServiceClass uint16; 4 ui64MemberZVID int64; 12 strMemberNickname c66/64; "
     "78 ui16MemberPhotoID uint16; 80 strMemberProperty c20/16"},
    {"DownloadCircle_Success", 88,
     "0 strName c66/64; 66 ui16PhotoID uint16; 68 ui16MemberCount uint16; 70 strProperty c18/16"},
    {"SafeInfoUpdateRequest_Return", 2502,
     "0 strSelfSafeQuestion c101/100; 101 strPicture c2401/2400"},
    {"SafeInfoFetchPswRequest_Return", 2502,
     "0 strSelfSafeQuestion c101/100; 101 strPicture c2401/2400"},
    {"MVBoxDownloadAllStatus_Success", 64,
     "0 strStatus c2/1; 2 strProperty c18/16; 20 ui16NewReceiveCount uint16; "
     "22 ui16NewClubReceiveCount uint16; 24 ui16NewStarMarkCount uint16; "
     "26 ui16NewDeleteCount uint16; 28 ui16NewCycleCount uint16; 30 ui16NewSystemMsgCount uint16; "
     "32 ui16ReceiveCount uint16; 34 ui16ClubReceiveCount uint16; 36 ui16StarMarkCount uint16; "
     "38 ui16SendCount uint16; 40 ui16DraftCount uint16; 42 ui16DeleteCount uint16; "
     "44 ui16CycleCount uint16; 46 ui16SystemMsgCount uint16; 48 tmCreateDtTm int64; "
     "56 ui64UpdatedTimestamp int64"},
    {"MVBoxDownloadExpressList_Serial", 848,
     "0 strExpressID c34/32; 34 ui16BoxID uint16; 36 ui16ToServiceClass uint16; "
     "40 ui64ToZVID int64; 48 strToAtName c65/64; 113 strToNickname c65/64; "
     "178 strToCustomFaceMD5 c34/32; 212 ui16ToPhotoID uint16; 214 ui16FromServiceClass uint16; "
     "216 ui64FromZVID int64; 224 strFromAtName c65/64; 289 strFromNickname c65/64; "
     "354 strFromCustomFaceMD5 c34/32; 388 ui16FromPhotoID uint16; 390 strTitle c129/128; "
     "519 strComment c257/254; 776 tmCreateDtTm int64; 784 strStarMark c4/1; 788 bReply int32; "
     "792 bRead int32; 796 bDelete int32; 800 strCollectionID c34/32; "
     "834 ui16ByServiceClass uint16; 836 ui64ByZVID int64; 844 ui16ByAlbumID uint16"},
    {"MVBoxDownloadLinkList_Serial", 204,
     "0 ui16ServiceClass uint16; 4 ui64ZVID int64; 12 bFrom int32; 16 bTo int32; 20 bBlack int32; "
     "24 bVIP int32; 28 strAtName c65/64; 93 strNickname c65/64; 158 strCustomFaceMD5 c34/32; "
     "192 ui16PhotoID uint16; 196 tmCreateDtTm int64"},
    {"MVBoxKeepAliveQueryUpdated_Dirty", 16,
     "0 ui64UpdatedTimestamp int64; 8 ui16NewReceiveCount uint16; "
     "10 ui16NewClubReceiveCount uint16; 12 ui16NewSystemMsgCount uint16"},
    {"AtNameQuery_Return", 80,
     "0 ui16ServiceClass uint16; 4 ui64ZVID int64; 12 strAtName c68/64"},

};

// One parsed entry of Layout::fields. `width` and `limit` are set for texts and stay 0 for
// numbers, whose width follows from `type`.
struct LayoutField {
  size_t offset;
  std::string column, type;
  size_t width = 0, limit = 0;
};

// Splits the description at each ';' and reads three blank-separated words from each piece.
std::vector<LayoutField> FieldsOf(const Layout& l) {
  std::vector<LayoutField> out;
  std::string all = l.fields;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find(';', at);
    // The last entry has no ';' behind it. Its end becomes the string's length, and the step to
    // end + 1 then ends the loop.
    if (end == std::string::npos) end = all.size();
    std::istringstream in(all.substr(at, end - at));
    LayoutField f;
    in >> f.offset >> f.column >> f.type;
    // Of the type names in use, only those of texts begin with 'c'.
    if (f.type[0] == 'c') {
      // stoul stops at the first character that isn't a digit, so "c66/64" gives width 66 here and
      // limit 64 from the part after the slash.
      f.width = std::stoul(f.type.substr(1));
      f.limit = std::stoul(f.type.substr(f.type.find('/') + 1));
    }
    out.push_back(f);
    at = end + 1;
  }
  return out;
}

using NamedParser = bool (*)(const CTableBuffer&, int, void*);
// Finds the parser function for a record name, or null when the macro list has no such name.
NamedParser ParserOf(const std::string& name) {
// Pairs the name as text with the address of the function declared for it, so a record added to
// ZV_ANSWER_RECORDS appears here by itself.
#define ZV_PARSER_ROW(n) {#n, &ISns_GetResult_S2C_##n},
  static const std::pair<const char*, NamedParser> parsers[] = {ZV_ANSWER_RECORDS(ZV_PARSER_ROW)};
#undef ZV_PARSER_ROW
  // `name` is a std::string, so this compares characters, not pointers.
  for (const auto& [n, f] : parsers)
    if (name == n) return f;
  return nullptr;
}

// Every record through its named parser: each field a value of its own
// (texts longer than their limit, numbers wider than their field), the
// bytes compared with what the layout places where.
TEST(AnswerRecords, EveryRecordHasTheBytesOfItsLayout) {
  // Stops at once when a record was added or removed without its layout, before the loop can pass
  // on an incomplete list.
  ASSERT_EQ(std::size(kLayouts), kAnswerRecordCount);
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const TAnswerRecord* def = FindAnswerRecord(l.name);
    ASSERT_NE(def, nullptr);
    // The table's size must match before the bytes are worth comparing, as the buffer below is
    // sized from the layout.
    EXPECT_EQ(def->size, l.size);
    NamedParser parse = ParserOf(l.name);
    ASSERT_NE(parse, nullptr);
    // Cells and expected bytes grow side by side from the layout alone. A field known only to the
    // table then has no column and makes the parser return false; one known only to the layout
    // leaves zeros where a value is expected.
    std::vector<Cell> cells;
    Golden g(l.size);
    // Numbers the fields from 1 within a record and goes into each value, so two fields of the
    // same type that were swapped give different bytes.
    int k = 0;
    for (const LayoutField& f : FieldsOf(l)) {
      ++k;
      if (f.type[0] == 'c') {
        // Checked before g.Text copies into the Golden, which has no bounds check of its own.
        ASSERT_LE(f.offset + f.width, l.size) << f.column;
        // Three bytes over the limit, so the cut is exercised for each text. Field 1 is filled
        // with 'B', and field 26 wraps round to 'A'.
        const std::string text(f.limit + 3, static_cast<char>('A' + k % 26));
        cells.push_back({f.column, text});
        g.Text(f.offset, text.substr(0, f.limit));
      } else if (f.type == "uint16") {
        // For k = 1 the cell is 0x70101 and the field must hold 0x0101; the 7 lies above the low
        // 16 bits and has to vanish.
        cells.push_back({f.column, int64_t{0x70000} + 0x100 + k});
        g.Put<uint16_t>(f.offset, static_cast<uint16_t>(0x100 + k));
      } else if (f.type == "int32") {
        // The 3 sits above the low 32 bits and must be dropped: k = 1 stores 0x01020301.
        cells.push_back({f.column, (int64_t{3} << 32) + 0x01020300 + k});
        g.Put<int32_t>(f.offset, 0x01020300 + k);
      } else if (f.type == "int64") {
        // Eight bytes that all differ from zero once k is added, so a value cut to fewer bytes
        // can't match.
        cells.push_back({f.column, int64_t{0x0102030405060700} + k});
        g.Put<int64_t>(f.offset, int64_t{0x0102030405060700} + k);
      } else {
        // Also catches a misspelt type in a layout, which would otherwise be tested as a double.
        ASSERT_EQ(f.type, "double") << f.column;
        // A quarter is exact in binary, so the sum has one bit pattern and can be compared byte
        // for byte.
        cells.push_back({f.column, 1000.25 + k});
        g.Put<double>(f.offset, 1000.25 + k);
      }
    }
    const std::string block = OneRow(cells);
    CTableBuffer table;
    ASSERT_TRUE(table.LoadFromBuffer(block.data(), block.size()));
    std::vector<uint8_t> buf(l.size + 16, kGuard);
    // Goes through the named parser rather than ReadAnswerRow, so a name bound to the wrong record
    // shows up as wrong bytes, a failed read or a write past the end.
    EXPECT_TRUE(parse(table, 0, buf.data()));
    // Moves forward while the guard is intact; it reaches buf.size() only if nothing behind the
    // record was touched, and otherwise stops at the first changed byte.
    size_t past = l.size;
    while (past < buf.size() && buf[past] == kGuard) ++past;
    EXPECT_EQ(past, buf.size()) << "written past the record";
    buf.resize(l.size);
    // Counts matching bytes from the start, so a failure gives one offset to look up in the layout
    // instead of two printed vectors.
    size_t same = 0;
    while (same < l.size && buf[same] == g.bytes[same]) ++same;
    EXPECT_EQ(same, l.size) << "first wrong byte at " << same;
  }
}

// In the two-byte cases D6 D0 is one character. After 63 letters its first byte would be number 64
// and its second number 65, so both are dropped and 63 bytes stay; after 62 letters it ends
// exactly on 64 and is kept, while the z behind it goes.
TEST(AnswerRecords, TextsAreCutAtTheirLimitAndNeverInsideACharacter) {
  struct Case {
    const char* what;
    std::string text;
    std::string stored;
  } cases[] = {
      {"70 characters keep 64", std::string(70, 'n'), std::string(64, 'n')},
      {"64 fit", std::string(64, 'n'), std::string(64, 'n')},
      {"a double-byte character across the limit goes whole", std::string(63, 'n') + "\xD6\xD0",
       std::string(63, 'n')},
      {"one that ends at the limit stays", std::string(62, 'n') + "\xD6\xD0" + "z", std::string(62, 'n') + "\xD6\xD0"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse("AtNameQuery_Return",
                     {{"ui16ServiceClass", int64_t{1}}, {"ui64ZVID", int64_t{2}}, {"strAtName", c.text}});
    // The text field runs from 12 to the record's end at 80. Comparing the full record also checks
    // that a dropped half character left a zero behind.
    Golden g(80);
    g.Put<uint16_t>(0, 1).Put<int64_t>(4, 2).Text(12, c.stored);
    EXPECT_TRUE(p.ok) << c.what;
    EXPECT_EQ(p.record, g.bytes) << c.what;
  }
}

TEST(AnswerRecords, AMissingOrWrongCellStopsTheRowWithOneLine) {
  // The error lines are read back through this object at the end, so it is set up before the first
  // row fails.
  zvtest::TempInstall install;
  {  // the columns before stay, every later field is zero
    // The row has no ui16PhotoID. strName and nFansCount are present with good values but come
    // later in the read order, so neither may be stored.
    Parsed p = Parse("DownloadAlbum_Success",
                     {{"strNickname", std::string("nick")}, {"strName", std::string("album")},
                      {"nFansCount", int64_t{5}}});
    Golden g(372);
    g.Text(0, "nick");
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.record, g.bytes);
  }
  {  // a text where a number goes
    // Digits in a text cell are not converted: the field stays zero, while the two fields before
    // it keep their values.
    Parsed p = Parse("DownloadAlbumCollectionList_CollectionSerial",
                     {{"strCollectionID", std::string("id")}, {"ui16RankInAlbum", int64_t{3}},
                      {"ui64Timestamp", std::string("12345")}});
    Golden g(44);
    g.Text(0, "id").Put<uint16_t>(34, 3);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.record, g.bytes);
  }
  {  // a number where a double or a text goes
    // The first two give a double to an integer field and the third an integer to a text field.
    // Even the whole number 1.0 is refused, as the cell's kind counts and not its value.
    EXPECT_FALSE(Parse("AddCircle_Success", {{"ui16CircleID", 1.0}}).ok);
    EXPECT_FALSE(Parse("UpdateAlbum_Success", {{"ui64UpdatedTimestamp", 2.0}}).ok);
    EXPECT_FALSE(Parse("AtNameQuery_Return", {{"ui16ServiceClass", int64_t{1}}, {"ui64ZVID", int64_t{2}},
                                              {"strAtName", int64_t{3}}})
                     .ok);
  }
  // One line for each of the five rows above, in the order they were parsed. Adding or moving a
  // failing Parse in this test means changing this list too.
  std::vector<std::string> expected = {"ISns_GetResult_S2C_DownloadAlbum_Success() ERROR",
                                       "ISns_GetResult_S2C_DownloadAlbumCollectionList_CollectionSerial() ERROR",
                                       "ISns_GetResult_S2C_AddCircle_Success() ERROR",
                                       "ISns_GetResult_S2C_UpdateAlbum_Success() ERROR",
                                       "ISns_GetResult_S2C_AtNameQuery_Return() ERROR"};
  // Compares the whole list, so a second line for the same row fails just as a missing one does.
  EXPECT_EQ(install.LogLines(), expected);
}

TEST(AnswerRecords, TheNamedParsersReadTheirOwnRecord) {
  // 0x10009 is one bit too wide for the 2-byte field; its low 16 bits are 9, stored as the bytes 9
  // and 0.
  std::string block = OneRow({{"ui16CircleID", int64_t{0x10009}}});
  CTableBuffer table;
  ASSERT_TRUE(table.LoadFromBuffer(block.data(), block.size()));
  // The record is 2 bytes long. They start as 1 and 2, so the expected 9 and 0 can't be leftovers,
  // and the two guard bytes stand right behind them.
  uint8_t record[4] = {1, 2, kGuard, kGuard};
  EXPECT_TRUE(ISns_GetResult_S2C_AddCircle_Success(table, 0, record));
  EXPECT_EQ(record[0], 9);
  EXPECT_EQ(record[1], 0);
  EXPECT_EQ(record[2], kGuard);
  // A row past the table: a missing cell.
  EXPECT_FALSE(ISns_GetResult_S2C_AddCircle_Success(table, 1, record));
}

}  // namespace
