// The short-tag readers: presence items and portal casts, with the writer's
// texts read back.
#include "corehub/api/castcontent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/fixedtext.h"
#include "common/records.h"
#include "corehub/runtime/dateconv.h"

namespace {

// Reads a field by its byte offset. The memcpy needs no alignment and breaks no aliasing rule,
// whatever type the record declares there.
template <typename T>
T At(const void* record, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const char*>(record) + offset, sizeof(T));
  return v;
}

// Takes the date text from the runtime's own converter, so the expected text follows the process's
// date format instead of a fixed literal.
std::string TimeText(int32_t t) {
  char text[32] = {};
  VekorEncdecAnsiCppDt2CBDtString(t, text);
  return text;
}

TEST(CastContent, NoteTextAndDate) {
  const int32_t t = 1331000000;
  std::string dt = "<dt>" + TimeText(t) + "</dt>";
  // Text that is no date reads as 1970-01-01, not as the default.
  const int32_t dayZero = VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt("1970/01/01"));
  struct Case {
    std::string content;
    int32_t time;
    std::string text;
  } cases[] = {
      // "&lt;" goes before "&amp;", each once over the whole value.
      {dt + "<t>a&lt;b &amp;amp; c</t>", t, "a<b &amp; c"},
      {dt, t, ""},
      {"<t>only</t>", zv::DefaultCastDate(), "only"},
      {"<dt>2011/09/01</dt><t>x</t>", zv::DefaultCastDate(), "x"},
      {"<dt>no date</dt>", dayZero, ""},
      {"<t>unclosed", zv::DefaultCastDate(), ""},
  };
  // The first case in steps: "&lt;" turns "a&lt;b &amp;amp; c" into "a<b &amp;amp; c", then
  // "&amp;" turns that into "a<b &amp; c". The result is not scanned again, so the inner "&amp;"
  // stays.
  for (const Case& c : cases) {
    zv::CastItemReader in(c.content);
    // The date is read first because the reader only moves forward. A missing date leaves the
    // reader where it was, which is why "<t>only</t>" still gives its text.
    EXPECT_EQ(zv::ReadCastDate(in, "dt"), c.time) << c.content;
    EXPECT_EQ(zv::ReadCastText(in, "t", 511), c.text) << c.content;
  }
  // Midnight is written without a clock part, so the default date is just the day.
  EXPECT_EQ(TimeText(zv::DefaultCastDate()), "2011/09/01");
}

// Covers the three outcomes of a number item: a value in range is kept, one out of range becomes
// the table's nOutside (7 gives 0 for "pg3m"), and a missing or non-numeric one becomes the
// default ("x1" gives -1). "wbid" has no range, so -7 passes.
TEST(CastContent, MiniSpaceItemsTakeTheirDefaultsAndRanges) {
  struct Case {
    std::string content;
    size_t offset;
    int32_t value;
  } cases[] = {
      {"<pg3m>7</pg3m>", 12, 0},         {"<pg3m>4</pg3m>", 12, 4},
      {"<wcl>-5</wcl>", 788, 16645629},  {"<wcl>255</wcl>", 788, 255},
      {"", 28, 1001},                    {"", 100, -1},
      {"<mbid>x1</mbid>", 100, -1},      {"<sid>12</sid>", 792, 12},
      {"", 792, 1000},                   {"<wbid>-7</wbid>", 784, -7},
  };
  for (const Case& c : cases) {
    MiniSpaceCfgRecord m;
    // The fill makes a field the reader failed to write show up as 0x5A5A5A5A; on a zeroed record
    // it could pass for a correct 0.
    std::memset(&m, 0x5A, sizeof(m));
    zv::CastItemReader in(c.content);
    zv::ReadPrsnItems(in, kPrsnMiniSpaceItems, &m);
    EXPECT_EQ(At<int32_t>(&m, c.offset), c.value) << c.content;
  }
}

TEST(CastContent, UserDocRanks) {
  UserDocRecord d{};
  zv::CastItemReader in("<rol>70000</rol><eol>12</eol><esr>9</esr>");
  zv::ReadPrsnItems(in, kPrsnUserDocItems, &d);
  // A 16-bit field keeps the low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(d.ui16RankOnline, 4464);
  EXPECT_EQ(d.ui32ExpertOnline, 12u);
  // The missing "rsr" takes its default and does not keep the following "esr" from being found.
  EXPECT_EQ(d.ui16RankShare, 0);
  EXPECT_EQ(d.ui32ExpertShare, 9u);
}

// "pgm" stands first in the table, so the page mode is already in the record when "ptp" and "pst"
// are read: mode 4 leaves both fields alone, other modes store the value or -1. The remaining
// cases sit on the edges of the rules: 16777216 is one past 0xFFFFFF, a size of 22 is still
// allowed, and only a capital "T" sets a flag.
TEST(CastContent, MiniPageBody) {
  struct Case {
    std::string content;
    size_t offset;
    int32_t value;
  } cases[] = {
      {"<pgm>4</pgm><ptp>3</ptp><pst>5</pst>", 188, 0},
      {"<pgm>4</pgm><ptp>3</ptp><pst>5</pst>", 192, 0},
      {"<pgm>1</pgm>", 188, -1},
      {"<pgm>2</pgm><ptp>3</ptp><pst>5</pst>", 188, 3},
      {"<pgm>2</pgm><ptp>3</ptp><pst>5</pst>", 192, 5},
      {"", 3908, 8},
      {"<fnt>16</fnt>", 3908, 8},
      {"<fnt>11</fnt>", 3908, 11},
      {"<fsz>30</fsz>", 3916, 9},
      {"<fsz>22</fsz>", 3916, 22},
      {"<fsb>t</fsb>", 3920, 0},
      {"<fsb>T</fsb>", 3920, 1},
      {"<fcl>16777216</fcl>", 3912, 0},
      {"<bcl>-1</bcl>", 3884, 16645629},
      {"", 3864, 1001},
      {"", 3896, -1},
  };
  for (const Case& c : cases) {
    auto r = std::make_unique<ShareMsgRecord>();
    // Zero differs from the items' default of -1, so a field left alone can be told from one that
    // was given its default.
    r->nPrsnType = r->nPrsnSubType = 0;  // page mode 4 must leave them as they are
    zv::CastItemReader in(c.content);
    zv::ReadPrsnItems(in, kPrsnMiniPageBodyItems, r.get());
    EXPECT_EQ(At<int32_t>(r.get(), c.offset), c.value) << c.content << " @" << c.offset;
  }
  // The second and third texts stay as they were when missing.
  auto r = std::make_unique<ShareMsgRecord>();
  // Unlike the portal texts, which are emptied when missing, "t2" and "t3" keep what the record
  // held.
  zv::PutText(r->Body.Text.szTitle2, "kept");
  zv::CastItemReader in("<t3>a &amp; b</t3>");
  zv::ReadPrsnItems(in, kPrsnMiniPageBodyItems, r.get());
  EXPECT_STREQ(r->Body.Text.szTitle2, "kept");
  EXPECT_STREQ(r->Body.Text.szTitle3, "a & b");
}

TEST(CastContent, PortalItemsAreReadInTableOrder) {
  auto r = std::make_unique<ShareMsgRecord>();
  r->nBodyKind = kCastKindMicroBlog;
  // "mbtt" comes before "mbu" in the table, so finding "mbtt" moves the reader past the "mbu" that
  // stands in front of it. "mbu" then counts as missing, and "mbu1" behind is still found.
  zv::ReadCastContent("<rcpid>70000</rcpid><mbu>lost</mbu><mbtt>text</mbtt><mbu1>one</mbu1>", *r);
  EXPECT_EQ(r->ui16PtScPhotoID, 4464);
  EXPECT_STREQ(r->Body.MicroBlog.szContent, "text");
  EXPECT_STREQ(r->Body.MicroBlog.szUrl0, "");
  EXPECT_STREQ(r->Body.MicroBlog.szUrl1, "one");
  // No date item is present, so the common and the microblog dates both take the default.
  EXPECT_EQ(r->tmRecastSrcDate, zv::DefaultCastDate());
  EXPECT_EQ(r->Body.MicroBlog.tmReleased, zv::DefaultCastDate());

  r = std::make_unique<ShareMsgRecord>();
  r->nBodyKind = kCastKindRss;
  zv::ReadCastContent("<rcpid> 123x</rcpid><rstt>title</rstt>", *r);
  // Leading blanks are skipped and the number ends at the first character that is no digit, so "
  // 123x" reads as 123.
  EXPECT_EQ(r->ui16PtScPhotoID, 123);
  EXPECT_STREQ(r->Body.Rss.szTitle, "title");
}

// A read writes its items' fields whole, a text's zeros to the field's end,
// and nothing beside them.
TEST(CastContent, PortalItemsWriteTheirFieldsWhole) {
  auto r = std::make_unique<ShareMsgRecord>();
  // Marks each byte, so the checks below can tell written fields from untouched ones. The kind is
  // set after this, or the fill would overwrite it.
  std::memset(r.get(), 0x5A, sizeof(*r));
  r->nBodyKind = kCastKindMicroBlog;
  zv::ReadCastContent("<rnm>名字</rnm><mbtt>t</mbtt>", *r);
  // The expected padding is worked out from name.size(), so the check holds whatever number of
  // bytes the source encoding gives the two characters.
  const std::string name = "名字";
  EXPECT_EQ(std::string(r->szRecastName, sizeof(r->szRecastName)),
            name + std::string(sizeof(r->szRecastName) - name.size(), '\0'));
  // "ptu" is missing, yet its whole field is cleared: a missing portal text is written as an empty
  // one.
  EXPECT_EQ(std::string(r->szPtScUrl, sizeof(r->szPtScUrl)), std::string(sizeof(r->szPtScUrl), '\0'));
  EXPECT_EQ(std::string(r->Body.MicroBlog.szContent, sizeof(r->Body.MicroBlog.szContent)),
            "t" + std::string(sizeof(r->Body.MicroBlog.szContent) - 1, '\0'));
  EXPECT_EQ(r->tmRecastSrcDate, zv::DefaultCastDate());
  // From here on the fields belong to no item in the tables and must still carry the fill.
  EXPECT_EQ(static_cast<uint8_t>(r->szRecastRemark[0]), 0x5A);
  EXPECT_EQ(r->abPad611, 0x5A);
  EXPECT_EQ(r->nCommentPageMode, 0x5A5A5A5A);
  EXPECT_EQ(r->ui16RecastSrvCls, 0x5A5A);
}

TEST(CastContent, WrittenCastsReadBack) {
  for (int32_t kind : {kCastKindMicroBlog, kCastKindRss}) {
    auto w = std::make_unique<ShareMsgRecord>();
    w->nBodyKind = kind;
    // The outer blanks and the tab are trimmed when written, while "<" and "&" travel escaped and
    // come back as they were.
    zv::PutText(w->szRecastComment, "  a<b & c\t ");
    zv::PutText(w->szHeadPhotoUrlMD5, "0123456789abcdef0123456789abcdef");
    w->ui16PtScPhotoID = 65535;
    w->tmRecastSrcDate = 1331000000;
    // szContent starts at offset 1296, where kind 7 has its "rstt" text, so one field serves the
    // round trip of both kinds.
    zv::PutText(w->Body.MicroBlog.szContent, "内容 & <b>");
    auto r = std::make_unique<ShareMsgRecord>();
    r->nBodyKind = kind;
    zv::ReadCastContent(zv::BuildCastContent(*w), *r);
    EXPECT_STREQ(r->szRecastComment, "a<b & c");
    EXPECT_STREQ(r->szHeadPhotoUrlMD5, w->szHeadPhotoUrlMD5);
    EXPECT_EQ(r->ui16PtScPhotoID, 65535);
    EXPECT_EQ(r->tmRecastSrcDate, 1331000000);
    EXPECT_STREQ(r->Body.MicroBlog.szContent, "内容 & <b>");
  }
}

// A content past 1020 bytes is cut on a character boundary, and a text
// longer than its field keeps whole characters.
TEST(CastContent, CutsNeverSplitADoubleByteCharacter) {
  std::string content = "x" + std::string(1020, '\xB0');  // 1 + 510 characters
  // A plain cut at 1020 would keep "x", 509 characters and half of the next. Dropping that half
  // leaves 1 + 2 * 509 = 1019.
  EXPECT_EQ(zv::CutCastContent(content).size(), 1019u);
  EXPECT_EQ(zv::CutCastContent("short"), "short");

  auto r = std::make_unique<ShareMsgRecord>();
  r->nBodyKind = kCastKindMicroBlog;
  zv::ReadCastContent("<rnm>a" + std::string(100, '\xB0') + "</rnm>", *r);
  // The field holds 64 bytes: "a" and 31 characters make 63, and a 32nd would need 65.
  EXPECT_EQ(std::strlen(r->szRecastName), 63u);
}

}  // namespace
