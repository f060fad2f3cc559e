#include "common/answerrecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "common/httprecords.h"
#include "common/tablebuffer.h"
#include "common/tablebufferwriter.h"
#include "tests/support/testing.h"

namespace {

using Value = std::variant<std::string, int64_t, double>;
struct Cell {
  std::string column;
  Value value;
};

// One data row with the given cells.
std::string OneRow(const std::vector<Cell>& cells) {
  CTableBufferWriter w;
  for (const Cell& c : cells) w.AddColumn(c.column);
  w.BeginRow();
  for (const Cell& c : cells) {
    if (auto* s = std::get_if<std::string>(&c.value)) w.AddText(*s);
    else if (auto* i = std::get_if<int64_t>(&c.value)) w.AddInt64(*i);
    else w.AddDouble(std::get<double>(c.value));
  }
  return w.Finish();
}

// Expected record bytes, placed by offset.
struct Golden {
  explicit Golden(size_t size) : bytes(size, 0) {}
  Golden& Text(size_t at, const std::string& s) {
    std::memcpy(&bytes[at], s.data(), s.size());
    return *this;
  }
  template <class T>
  Golden& Put(size_t at, T v) {
    std::memcpy(&bytes[at], &v, sizeof v);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

constexpr uint8_t kGuard = 0xA5;

struct Parsed {
  bool ok;
  std::vector<uint8_t> record;  // the record's size
  bool guardKept;               // nothing written past the record
};

Parsed Parse(const char* name, const std::vector<Cell>& cells) {
  const TAnswerRecord* def = FindAnswerRecord(name);
  EXPECT_NE(def, nullptr) << name;
  if (!def) return {false, {}, true};
  std::string block = OneRow(cells);
  CTableBuffer table;
  EXPECT_TRUE(table.LoadFromBuffer(block.data(), block.size()));
  std::vector<uint8_t> buf(def->size + 64, kGuard);
  bool ok = ReadAnswerRow(*def, table, 0, buf.data());
  bool guard = true;
  for (size_t i = def->size; i < buf.size(); ++i) guard = guard && buf[i] == kGuard;
  buf.resize(def->size);
  return {ok, buf, guard};
}

TEST(AnswerRecords, TheTableIsConsistentWithItsNamesAndPrefixes) {
  const char* names[] = {
#define ZV_NAME(name) #name,
      ZV_ANSWER_RECORDS(ZV_NAME)
#undef ZV_NAME
  };
  size_t largest = 0;
  for (size_t r = 0; r < kAnswerRecordCount; ++r) {
    const TAnswerRecord& def = AnswerRecordOf(static_cast<AnswerRecordId>(r));
    EXPECT_STREQ(def.name, names[r]);
    EXPECT_EQ(FindAnswerRecord(def.name), &def);
    largest = std::max<size_t>(largest, def.size);
    std::vector<int> owner(def.size, -1);
    for (uint16_t i = 0; i < def.fieldCount; ++i) {
      const TAnswerField& f = def.fields[i];
      std::string c = f.column;
      SCOPED_TRACE(std::string(def.name) + "." + c);
      ASSERT_LE(f.offset + f.width, def.size);
      for (size_t b = f.offset; b < f.offset + f.width; ++b) {
        EXPECT_EQ(owner[b], -1) << "overlaps at " << b;
        owner[b] = i;
      }
      if (c.rfind("str", 0) == 0) {
        EXPECT_GT(f.width, f.limit);  // room for the zero
        EXPECT_GT(f.limit, 0);
      } else if (c.rfind("ui16", 0) == 0) {
        EXPECT_EQ(f.width, 2);
      } else if (c.rfind("ui64", 0) == 0 || c.rfind("tm", 0) == 0 || c.rfind("dbl", 0) == 0) {
        EXPECT_EQ(f.width, 8);
      } else {
        EXPECT_TRUE(c[0] == 'n' || c[0] == 'b');
        EXPECT_EQ(f.width, 4);
      }
    }
  }
  EXPECT_EQ(largest, kAnswerRecordMaxSize);
  EXPECT_LE(kAnswerRecordMaxSize, sizeof(TMorvexTask::byBody));
  EXPECT_EQ(FindAnswerRecord("DownloadAlbum"), nullptr);
}

// One record of each shape against bytes placed by the offsets of the
// layout, written here again rather than taken from the table.
TEST(AnswerRecords, RecordsOfEachShapeEqualTheirGoldenBytes) {
  {  // doubles at 1152, 1160 and 1168 between texts of odd widths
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
    g.Text(1196, std::string(64, 't')).Put<int64_t>(1264, 0x123456789).Put<int32_t>(1272, 1).Put<int32_t>(1276, 2);
    g.Put<int32_t>(1280, 3).Put<int32_t>(1284, 4).Put<int32_t>(1288, -5);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.record, g.bytes);
    EXPECT_TRUE(p.guardKept);
  }
  {  // an int64 at the 4-aligned offset 4, a class stored in 16 bits
    Parsed p = Parse("DownloadCollectionNew_Serial",
                     {{"ui16ServiceClass", int64_t{0x1F0002}}, {"ui64ZVID", int64_t{0x1122334455667788}},
                      {"ui16AlbumID", int64_t{7}}, {"strCollectionID", std::string(40, 'k')},
                      {"tmCreateDtTm", int64_t{-1}}});
    Golden g(56);
    g.Put<uint16_t>(0, 2).Put<int64_t>(4, 0x1122334455667788).Put<uint16_t>(12, 7).Text(14, std::string(32, 'k'));
    g.Put<int64_t>(48, -1);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.record, g.bytes);
  }
  {  // 2502 bytes, both texts whole
    std::string question(100, 'q'), picture(2400, 'P');
    for (const char* name : {"SafeInfoUpdateRequest_Return", "SafeInfoFetchPswRequest_Return"}) {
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
    Parsed noClass = Parse("QueryCollectionNewUpdated_Dirty",
                           {{"ui64UpdatedTimestamp", int64_t{99}}, {"nAddCount", int64_t{3}}});
    Golden h(16);
    h.Put<int64_t>(4, 99).Put<int32_t>(12, 3);
    EXPECT_FALSE(noClass.ok);
    EXPECT_EQ(noClass.record, h.bytes);
  }
  {  // a 64-bit time above 65535 kept whole among 16-bit counts
    std::vector<Cell> cells = {{"strStatus", std::string("S")}, {"strProperty", std::string("prop")}};
    for (const char* c : {"ui16NewReceiveCount", "ui16NewClubReceiveCount", "ui16NewStarMarkCount",
                          "ui16NewDeleteCount", "ui16NewCycleCount", "ui16NewSystemMsgCount", "ui16ReceiveCount",
                          "ui16ClubReceiveCount", "ui16StarMarkCount", "ui16SendCount", "ui16DraftCount",
                          "ui16DeleteCount", "ui16CycleCount", "ui16SystemMsgCount"})
      cells.push_back({c, static_cast<int64_t>(cells.size())});
    cells.push_back({"tmCreateDtTm", int64_t{70000}});
    cells.push_back({"ui64UpdatedTimestamp", int64_t{1} << 40});
    Parsed p = Parse("MVBoxDownloadAllStatus_Success", cells);
    Golden g(64);
    g.Text(0, "S").Text(2, "prop");
    for (uint16_t i = 0; i < 14; ++i) g.Put<uint16_t>(20 + 2 * i, static_cast<uint16_t>(i + 2));
    g.Put<int64_t>(48, 70000).Put<int64_t>(56, int64_t{1} << 40);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.record, g.bytes);
  }
}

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
    Golden g(80);
    g.Put<uint16_t>(0, 1).Put<int64_t>(4, 2).Text(12, c.stored);
    EXPECT_TRUE(p.ok) << c.what;
    EXPECT_EQ(p.record, g.bytes) << c.what;
  }
}

TEST(AnswerRecords, AMissingOrWrongCellStopsTheRowWithOneLine) {
  zvtest::TempInstall install;
  {  // the columns before stay, every later field is zero
    Parsed p = Parse("DownloadAlbum_Success",
                     {{"strNickname", std::string("nick")}, {"strName", std::string("album")},
                      {"nFansCount", int64_t{5}}});
    Golden g(372);
    g.Text(0, "nick");
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.record, g.bytes);
  }
  {  // a text where a number goes
    Parsed p = Parse("DownloadAlbumCollectionList_CollectionSerial",
                     {{"strCollectionID", std::string("id")}, {"ui16RankInAlbum", int64_t{3}},
                      {"ui64Timestamp", std::string("12345")}});
    Golden g(44);
    g.Text(0, "id").Put<uint16_t>(34, 3);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.record, g.bytes);
  }
  {  // a number where a double or a text goes
    EXPECT_FALSE(Parse("AddCircle_Success", {{"ui16CircleID", 1.0}}).ok);
    EXPECT_FALSE(Parse("UpdateAlbum_Success", {{"ui64UpdatedTimestamp", 2.0}}).ok);
    EXPECT_FALSE(Parse("AtNameQuery_Return", {{"ui16ServiceClass", int64_t{1}}, {"ui64ZVID", int64_t{2}},
                                              {"strAtName", int64_t{3}}})
                     .ok);
  }
  std::vector<std::string> expected = {"ISns_GetResult_S2C_DownloadAlbum_Success() ERROR",
                                       "ISns_GetResult_S2C_DownloadAlbumCollectionList_CollectionSerial() ERROR",
                                       "ISns_GetResult_S2C_AddCircle_Success() ERROR",
                                       "ISns_GetResult_S2C_UpdateAlbum_Success() ERROR",
                                       "ISns_GetResult_S2C_AtNameQuery_Return() ERROR"};
  EXPECT_EQ(install.LogLines(), expected);
}

TEST(AnswerRecords, TheNamedParsersReadTheirOwnRecord) {
  std::string block = OneRow({{"ui16CircleID", int64_t{0x10009}}});
  CTableBuffer table;
  ASSERT_TRUE(table.LoadFromBuffer(block.data(), block.size()));
  uint8_t record[4] = {1, 2, kGuard, kGuard};
  EXPECT_TRUE(ISns_GetResult_S2C_AddCircle_Success(table, 0, record));
  EXPECT_EQ(record[0], 9);
  EXPECT_EQ(record[1], 0);
  EXPECT_EQ(record[2], kGuard);
  // A row past the table: a missing cell.
  EXPECT_FALSE(ISns_GetResult_S2C_AddCircle_Success(table, 1, record));
}

}  // namespace
