// The portal database's results over rows that sqlite3 put into a
// database made from the template.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/sharemsg.h"
#include "corehub/api/castcontent.h"
#include "corehub/api/ptdb_exports.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/stores/dbresults_fixture.h"

namespace {

using dbrtest::DbResultsTest;
using dbtest::Posted;

// Exactly 32 hexadecimal characters, so it passes the digest check and gives the photo name with
// .jpg added; the same text also serves as a portal's PtID.
constexpr char kFace[] = "00112233445566778899aabbccddeeff";

// Each test puts rows into the portal database, runs a load that ends in the callbacks, then reads
// the portal store, the posted messages or m_recent. The callbacks reach m_recent only through the
// global pointer registered in SetUp.
class PtResultsTest : public DbResultsTest {
 protected:
  void SetUp() override {
    DbResultsTest::SetUp();
    PortalCastDB_SetRecentMsgList(&m_recent);
  }
  void TearDown() override {
    // The global pointer must not outlive m_recent, which goes with the fixture; a later load
    // would otherwise write into a destroyed list.
    PortalCastDB_SetRecentMsgList(nullptr);
    DbResultsTest::TearDown();
  }
  // Casts i = from..to of portal 1 at time 1000 + i, text "m<i>".
  void AddCasts(int from, int to, int portalType = 0) const {
    // The first SELECT yields its row before the bound is tested, so from = to = 3 gives one row.
    // Each content carries both a micro-blog and an RSS title, so the text read back shows which
    // kind the portal type selected.
    Fill(PortalDb(), "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
                         std::to_string(to) +
                         ") INSERT INTO PORTAL_CASTMSG SELECT printf('%032x', 1), 'title', printf('%032x', i), NULL, "
                         "1000 + i, 'prov', " + std::to_string(portalType) +
                         ", '<mbtt>m' || i || '</mbtt><rstt>r' || i || '</rstt>' FROM n;");
  }
  std::vector<int32_t> Times() const {
    std::vector<int32_t> out;
    for (int i = 0; i < m_recent.Count(); ++i) out.push_back(m_recent.Objects(i)->tmMsgDtTm);
    return out;
  }
  TZvShareMsgList m_recent;
};

TEST_F(PtResultsTest, NewGroupsLoadTheirPortals) {
  // Group 2 is known before the load, so its row is skipped before the name, the expand flag or
  // the portal load: it stays "old" and the portal 'In old' is never asked for.
  ASSERT_TRUE(IPtResEnv_AddGroup(0, 2, "old"));
  Fill(PortalDb(), "INSERT INTO PORTAL_GROUP VALUES (0, 1, 'blogs', 'T', 0);"
                   "INSERT INTO PORTAL_GROUP VALUES (0, 2, 'renamed', 'T', 0);"
                   "INSERT INTO PORTAL_GROUP VALUES (4, 1, 'feeds', 'F', 0);"
                   "INSERT INTO PORTAL_RES VALUES ('" + std::string(kFace) + "', 0, 1, 0, 'Blog', 'rm', 'http://b/', "
                   "'about', 'sina', '" + kFace + "', 'http://h/', 't', 7, 30, 99);"
                   "INSERT INTO PORTAL_RES VALUES ('aa', 0, 2, 0, 'In old', '', '', '', '', '', '', 'F', 0, 0, 0);"
                   "INSERT INTO PORTAL_RES VALUES ('bb', 4, 1, 0, 'Feed', '', 'http://f/', 'desc', '', "
                   "'../../x', '', 'F', 0, 0, 0);");
  // Type 0 is loaded first, so 'Blog' gets index 0 and 'Feed' index 1 in the chunks read below.
  IPtResEnv_LoadPortalGroupList(0);
  IPtResEnv_LoadPortalGroupList(4);
  char name[65];
  ASSERT_GE(IPtResEnv_GetGroupByGroupNo(0, 2, name), 0);
  EXPECT_STREQ(name, "old");
  ASSERT_GE(IPtResEnv_GetGroupByGroupNo(0, 1, name), 0);
  EXPECT_STREQ(name, "blogs");
  EXPECT_TRUE(IPtResEnv_GetGroupExpandByGroupNo(0, 1));
  ASSERT_EQ(IPtResEnv_GetAllPortalResCount(), 2) << "a known group loads no portals";
  PortalDocRecord p{};
  IPtResEnv_GetChunk(0, &p);
  EXPECT_STREQ(p.Title, "Blog");
  EXPECT_EQ(p.PtID[1], 0x11);
  EXPECT_STREQ(p.Photo, (std::string(kFace) + ".jpg").c_str());
  EXPECT_STREQ(p.MicroBlog.Descript, "about");
  EXPECT_EQ(p.bAutoRecv, 1);
  EXPECT_EQ(p.IntervalMinutes, 30);
  EXPECT_EQ(p.UpdatedDtTm, 99);
  IPtResEnv_GetChunk(1, &p);
  EXPECT_STREQ(p.RSS.Descript, "desc");
  EXPECT_STREQ(p.Photo, "") << "a face digest that is no digest names no file";
  EXPECT_STREQ(p.CustomFaceMD5, "");
}

TEST_F(PtResultsTest, APortalOfAnotherTypeKeepsNoDescription) {
  // The description column is filled, but ReadPortal copies it only for types 0 and 4, so with
  // type 2 both fields must stay empty.
  Fill(PortalDb(), "INSERT INTO PORTAL_RES VALUES ('cc', 2, 1, 0, 'Buy', '', '', 'about', '', '', '', 'F', 0, 0, 0);");
  IPtResEnv_LoadPortalResList(2, 1);
  ASSERT_EQ(IPtResEnv_GetAllPortalResCount(), 1);
  PortalDocRecord p{};
  IPtResEnv_GetChunk(0, &p);
  EXPECT_EQ(p.PortalType, 2);
  EXPECT_STREQ(p.MicroBlog.Descript, "");
  EXPECT_STREQ(p.RSS.Descript, "");
}

TEST_F(PtResultsTest, TheRecentListKeepsTheNewest300) {
  // Just as many rows as the limit: the list is full and nothing has been pushed out yet.
  AddCasts(1, 300);
  IPtResEnv_LoadPortalCastMsg_Recent();
  ASSERT_EQ(m_recent.Count(), 300);
  EXPECT_EQ(Times().front(), 1300);
  EXPECT_EQ(Times().back(), 1001);
  EXPECT_STREQ(m_recent.Objects(0)->Body.MicroBlog.szContent, "m300");
  // One message for the whole load, not one for each row.
  EXPECT_EQ(Posts(), (std::vector<Posted>{{kWmPortalCastLoaded, 0, 0}}));

  auto r = std::make_unique<ShareMsgRecord>();
  r->nBodyKind = kCastKindMicroBlog;
  std::strcpy(r->Body.MicroBlog.szContent, "x");
  // The call only asks that the node is not null; the entry is built from the record, so an empty
  // node will do.
  TZvShareMsgNode node;
  // The scan passes all 300 entries, the oldest being 1001, and reaches the end of a full list,
  // which gives -1.
  r->tmMsgDtTm = 1000;
  EXPECT_FALSE(PortalCastDB_AddRecentMsg(300, &node, r.get())) << "older than all kept";
  // The 150 entries from 1300 down to 1151 are newer, so the cast goes in at index 150 and the old
  // 1150 moves to 151. The list then holds 301, and the entry at index 300, time 1001, is deleted.
  r->tmMsgDtTm = 1150;
  std::strcpy(r->Body.MicroBlog.szContent, "tie");
  ASSERT_TRUE(PortalCastDB_AddRecentMsg(300, &node, r.get()));
  EXPECT_EQ(m_recent.Count(), 300);
  EXPECT_EQ(Times().back(), 1002) << "the oldest went";
  EXPECT_STREQ(m_recent.Objects(150)->Body.MicroBlog.szContent, "tie") << "before the entry of the same time";
  EXPECT_EQ(m_recent.Objects(151)->tmMsgDtTm, 1150);
  std::strcpy(r->Body.MicroBlog.szContent, " \t ");
  // The time would put it first, so only the blank text can be the reason for the refusal.
  r->tmMsgDtTm = 2000;
  EXPECT_FALSE(PortalCastDB_AddRecentMsg(300, &node, r.get()));
}

// Rows of a block in any order, into a list the host filled in any order:
// each goes where a scan of the whole list puts it, the 301st entry goes.
TEST_F(PtResultsTest, EachRowOfABlockGoesWhereAWholeScanPutsIt) {
  using Entries = std::vector<std::pair<int32_t, std::string>>;
  // The reference scans from index 0 for each entry, while LoadCasts may start at the last row's
  // place; both must give the same list.
  auto model = [](Entries& list, const std::pair<int32_t, std::string>& e) {
    size_t at = 0;
    while (at < list.size() && list[at].first > e.first) ++at;
    if (at == list.size() && list.size() >= 300) return;
    list.insert(list.begin() + static_cast<long>(at), e);
    // One entry goes for each insertion, not all beyond the limit: a list of 305 grows to 306 and
    // falls back to 305.
    if (list.size() > 300) list.erase(list.begin() + 300);
  };
  Entries longList;
  // Times run from 1000 down to 696. The first row of 697 passes 303 newer entries and goes in at
  // 303; deleting index 300 moves it to 302, where the next 697 must start. After the row of 2000,
  // the next 697 lands at index 300 itself and is deleted at once, so its place is taken as 299.
  for (int i = 0; i < 305; ++i) longList.push_back({1000 - i, "h" + std::to_string(i)});
  // An unsorted host list stays unsorted: a row of 40 stops at the leading 10, the first entry not
  // newer, although 50 stands further down.
  struct Case {
    const char* what;
    Entries host;
    std::vector<int32_t> rows;
  } cases[] = {
      {"ties and newer rows", {{50, "a"}, {40, "b"}, {40, "c"}, {10, "d"}}, {45, 40, 40, 60, 5, 40, 45}},
      {"a host list out of order", {{10, "a"}, {50, "b"}, {30, "c"}}, {40, 40, 20, 60, 20}},
      {"a host list longer than 300", longList, {697, 697, 697, 2000, 697, 600}},
  };
  for (const Case& c : cases) {
    m_recent.Clear();
    Entries expected;
    for (const auto& [time, text] : c.host) {
      // Added directly, without the order or the limit of the callbacks. The nodes come from new
      // because Place deletes the entry it extracts.
      m_recent.AddObject("", new TZvShareMsgNode(kCastKindMicroBlog, text, "", "", time));
      expected.push_back({time, text});
    }
    CTableBufferWriter w;
    for (const char* column : {"PtID", "MsgDtTm", "PortalType", "Content"}) w.AddColumn(column);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      // A text of its own for each row, so that the order among equal times can be checked.
      std::string text = "r" + std::to_string(i);
      // The cells follow the order in which the columns were added.
      w.BeginRow();
      w.AddText(std::string(32, '1'));
      w.AddInt64(c.rows[i]);
      w.AddInt64(0);
      w.AddText("<mbtt>" + text + "</mbtt>");
      model(expected, {c.rows[i], text});
    }
    std::string block = w.Finish();
    // All rows go in one block because the remembered place lives only within one LoadCasts call;
    // a block for each row would always scan from the start.
    ASSERT_EQ(PortalCastDB_CallBack_LoadPortalCastMsg(reinterpret_cast<const uint8_t*>(block.data()),
                                                      static_cast<uint32_t>(block.size())),
              1);
    Entries got;
    for (int i = 0; i < m_recent.Count(); ++i)
      got.push_back({m_recent.Objects(i)->tmMsgDtTm, m_recent.Objects(i)->Body.MicroBlog.szContent});
    EXPECT_EQ(got, expected) << c.what;
  }
}

// Each node of a recent load equals the node made from a record filled from
// its row: a zero record, the row's columns, then its content read whole.
// A row left out (blank text) comes before each kept one, so that what it
// wrote cannot reach the next node.
TEST_F(PtResultsTest, EachRecentNodeEqualsTheNodeOfItsRowsRecord) {
  struct Row {
    const char* ptId;
    const char* title;
    int portalType;
    const char* content;
  };
  const Row rows[] = {
      {"00112233445566778899AABBCCDDEEFF", "短标题", 0,
       "<rccm>转发 &lt;b&gt;</rccm><pu>http://h/</pu><rnm>名字</rnm><rdt>2012/03/04 05:06:07</rdt>"
       "<mbtt>微博正文</mbtt><mbu>http://t.cn/abc</mbu><mbdt>2012/03/04</mbdt>"},
      {"0011zz", "a title of more than thirty-two bytes, cut", 0, "<mbtt>plain</mbtt>"},
      {"ab", "", 4, "<rstt>feed</rstt><rslk>http://f/</rslk><pbdt>2011/01/02</pbdt>"},
      {"", "t", 0, "<mbtt>no items of the head, no date</mbtt>"},
  };
  std::string sql;
  int time = 2000;
  for (const Row& r : rows) {
    // Each call takes one time and lowers it, so the kept rows get 2000, 1998, 1996 and 1994 and
    // the rows left out the times between.
    auto add = [&](const std::string& content) {
      sql += "INSERT INTO PORTAL_CASTMSG VALUES ('" + std::string(r.ptId) + "', '" + r.title + "', printf('%032x', " +
             std::to_string(time) + "), NULL, " + std::to_string(time) + ", 'prov', " + std::to_string(r.portalType) +
             ", '" + content + "');";
      --time;
    };
    add(r.content);
    // The title is only a space or a tab, so the row is dropped after its other fields were
    // written into the node. That node is used again for the next row, which must show none of
    // them.
    add(r.portalType == 4 ? "<rstt> </rstt><rslk>http://left-out/</rslk><rsdc>left out</rsdc>"
                          : "<rccm>left out</rccm><mbtt>	</mbtt><mbu>http://left-out/</mbu><mbu2>x</mbu2>");
  }
  Fill(PortalDb(), sql);
  IPtResEnv_LoadPortalCastMsg_Recent();
  ASSERT_EQ(m_recent.Count(), static_cast<int>(std::size(rows)));
  time = 2000;
  for (size_t i = 0; i < std::size(rows); ++i, time -= 2) {
    const Row& r = rows[i];
    auto expected = std::make_unique<ShareMsgRecord>();
    zv::FillLeadingHex(r.ptId, expected->abPtScID, 16);
    // At most 32 bytes, as ReadCast cuts the title; the zero record supplies the terminator.
    std::strncpy(expected->szName, r.title, 32);
    char msgId[33];
    std::snprintf(msgId, sizeof msgId, "%032x", time);
    zv::FillLeadingHex(msgId, expected->abMsgID, 16);
    expected->tmMsgDtTm = time;
    std::strcpy(expected->szProvider, "prov");
    expected->nBodyKind = r.portalType == 4 ? kCastKindRss : kCastKindMicroBlog;
    zv::ReadCastContent(r.content, *expected);
    const TZvShareMsgNode want(*expected);
    auto a = std::make_unique<ShareMsgRecord>();
    auto b = std::make_unique<ShareMsgRecord>();
    // memcmp also sees padding and bytes the conversion may not write, so both records start as
    // the same zeros.
    std::memset(a.get(), 0, sizeof *a);
    std::memset(b.get(), 0, sizeof *b);
    ShareMsgNode2Record(&want, a.get());
    ShareMsgNode2Record(m_recent.Objects(static_cast<int>(i)), b.get());
    EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof *a), 0) << "row " << i;
  }
}

// Leading pairs of hexadecimal digits, the rest of the field zero.
TEST(FillLeadingHex, LeadingPairsOnly) {
  struct Case {
    const char* text;
    size_t size;
    std::vector<uint8_t> want;
  };
  // A pair that is not two digits ends the reading: in "1g34" the good pair 34 is not used, and in
  // "00ff1" the single last digit is dropped. Longer text stops at the size of the field.
  const Case cases[] = {
      {"", 4, {0, 0, 0, 0}},
      {"0", 2, {0, 0}},
      {"aB", 2, {0xAB, 0}},
      {"00ff1", 3, {0x00, 0xFF, 0}},
      {"12g4", 2, {0x12, 0}},
      {"1g34", 2, {0, 0}},
      {"0123456789abcdef", 4, {0x01, 0x23, 0x45, 0x67}},
      {" 12", 2, {0, 0}},
      {"\xff\xfe", 2, {0, 0}},
  };
  for (const Case& c : cases) {
    // Filled with 0x55 so that a byte left unwritten differs from one set to zero.
    std::vector<uint8_t> out(c.size, 0x55);
    zv::FillLeadingHex(c.text, out.data(), out.size());
    EXPECT_EQ(out, c.want) << c.text;
  }
}

TEST_F(PtResultsTest, KindsByPortalTypeAndNoListNoEntries) {
  // Only type 4 is read as RSS; type 3 falls to the micro-blog kind.
  AddCasts(1, 2, 3);
  AddCasts(3, 3, 4);
  uint8_t portal[16] = {};
  // The same id as the 32-digit hexadecimal 1 in the rows: fifteen zero bytes, then 1.
  portal[15] = 1;
  IPtResEnv_LoadPortalCastMsg(0, portal);
  ASSERT_EQ(m_recent.Count(), 3);
  // Time 1003 is the newest, so the type 4 cast comes first.
  EXPECT_EQ(m_recent.Objects(0)->nBodyKind, kCastKindRss);
  EXPECT_STREQ(m_recent.Objects(0)->Body.Rss.szTitle, "r3");
  EXPECT_EQ(m_recent.Objects(1)->nBodyKind, kCastKindMicroBlog);
  EXPECT_STREQ(m_recent.Objects(1)->strName.c_str(), "title");
  EXPECT_EQ(m_recent.Objects(1)->abPtScID[15], 1);
  EXPECT_TRUE(Posts().empty());

  // Without a list the row loop never starts, yet the load succeeds and the message is still
  // posted.
  PortalCastDB_SetRecentMsgList(nullptr);
  IPtResEnv_LoadPortalCastMsg(1, portal);
  EXPECT_EQ(m_recent.Count(), 3);
  EXPECT_EQ(Posts(), (std::vector<Posted>{{kWmPortalCastLoaded, 0, 0}}));
  // A block that cannot be opened returns 0, but the message goes out all the same: these two
  // calls bring the count from one to three.
  EXPECT_EQ(PortalCastDB_CallBack_LoadPortalCastMsgNotify(dbrtest::kBadBlock, sizeof dbrtest::kBadBlock), 0);
  EXPECT_EQ(PortalCastDB_CallBack_LoadPortalCastMsg_Recent(nullptr, 0), 0);
  EXPECT_EQ(Posts().size(), 3u);
}

}  // namespace
