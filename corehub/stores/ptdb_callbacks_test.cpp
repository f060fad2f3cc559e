// The portal database's results over rows that sqlite3 put into a
// database made from the template.
#include <memory>

#include "common/sharemsg.h"
#include "corehub/api/castcontent.h"
#include "corehub/api/ptdb_exports.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/stores/dbresults_fixture.h"

namespace {

using dbrtest::DbResultsTest;
using dbtest::Posted;

constexpr char kFace[] = "00112233445566778899aabbccddeeff";

class PtResultsTest : public DbResultsTest {
 protected:
  void SetUp() override {
    DbResultsTest::SetUp();
    PortalCastDB_SetRecentMsgList(&m_recent);
  }
  void TearDown() override {
    PortalCastDB_SetRecentMsgList(nullptr);
    DbResultsTest::TearDown();
  }
  // Casts i = from..to of portal 1 at time 1000 + i, text "m<i>".
  void AddCasts(int from, int to, int portalType = 0) const {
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
  ASSERT_TRUE(IPtResEnv_AddGroup(0, 2, "old"));
  Fill(PortalDb(), "INSERT INTO PORTAL_GROUP VALUES (0, 1, 'blogs', 'T', 0);"
                   "INSERT INTO PORTAL_GROUP VALUES (0, 2, 'renamed', 'T', 0);"
                   "INSERT INTO PORTAL_GROUP VALUES (4, 1, 'feeds', 'F', 0);"
                   "INSERT INTO PORTAL_RES VALUES ('" + std::string(kFace) + "', 0, 1, 0, 'Blog', 'rm', 'http://b/', "
                   "'about', 'sina', '" + kFace + "', 'http://h/', 't', 7, 30, 99);"
                   "INSERT INTO PORTAL_RES VALUES ('aa', 0, 2, 0, 'In old', '', '', '', '', '', '', 'F', 0, 0, 0);"
                   "INSERT INTO PORTAL_RES VALUES ('bb', 4, 1, 0, 'Feed', '', 'http://f/', 'desc', '', "
                   "'../../x', '', 'F', 0, 0, 0);");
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
  AddCasts(1, 300);
  IPtResEnv_LoadPortalCastMsg_Recent();
  ASSERT_EQ(m_recent.Count(), 300);
  EXPECT_EQ(Times().front(), 1300);
  EXPECT_EQ(Times().back(), 1001);
  EXPECT_STREQ(m_recent.Objects(0)->Body.MicroBlog.szContent, "m300");
  EXPECT_EQ(Posts(), (std::vector<Posted>{{kWmPortalCastLoaded, 0, 0}}));

  auto r = std::make_unique<ShareMsgRecord>();
  r->nBodyKind = kCastKindMicroBlog;
  std::strcpy(r->Body.MicroBlog.szContent, "x");
  TZvShareMsgNode node;
  r->tmMsgDtTm = 1000;
  EXPECT_FALSE(PortalCastDB_AddRecentMsg(300, &node, r.get())) << "older than all kept";
  r->tmMsgDtTm = 1150;
  std::strcpy(r->Body.MicroBlog.szContent, "tie");
  ASSERT_TRUE(PortalCastDB_AddRecentMsg(300, &node, r.get()));
  EXPECT_EQ(m_recent.Count(), 300);
  EXPECT_EQ(Times().back(), 1002) << "the oldest went";
  EXPECT_STREQ(m_recent.Objects(150)->Body.MicroBlog.szContent, "tie") << "before the entry of the same time";
  EXPECT_EQ(m_recent.Objects(151)->tmMsgDtTm, 1150);
  std::strcpy(r->Body.MicroBlog.szContent, " \t ");
  r->tmMsgDtTm = 2000;
  EXPECT_FALSE(PortalCastDB_AddRecentMsg(300, &node, r.get()));
}

TEST_F(PtResultsTest, KindsByPortalTypeAndNoListNoEntries) {
  AddCasts(1, 2, 3);
  AddCasts(3, 3, 4);
  uint8_t portal[16] = {};
  portal[15] = 1;
  IPtResEnv_LoadPortalCastMsg(0, portal);
  ASSERT_EQ(m_recent.Count(), 3);
  EXPECT_EQ(m_recent.Objects(0)->nBodyKind, kCastKindRss);
  EXPECT_STREQ(m_recent.Objects(0)->Body.Rss.szTitle, "r3");
  EXPECT_EQ(m_recent.Objects(1)->nBodyKind, kCastKindMicroBlog);
  EXPECT_STREQ(m_recent.Objects(1)->strName.c_str(), "title");
  EXPECT_EQ(m_recent.Objects(1)->abPtScID[15], 1);
  EXPECT_TRUE(Posts().empty());

  PortalCastDB_SetRecentMsgList(nullptr);
  IPtResEnv_LoadPortalCastMsg(1, portal);
  EXPECT_EQ(m_recent.Count(), 3);
  EXPECT_EQ(Posts(), (std::vector<Posted>{{kWmPortalCastLoaded, 0, 0}}));
  EXPECT_EQ(PortalCastDB_CallBack_LoadPortalCastMsgNotify(dbrtest::kBadBlock, sizeof dbrtest::kBadBlock), 0);
  EXPECT_EQ(PortalCastDB_CallBack_LoadPortalCastMsg_Recent(nullptr, 0), 0);
  EXPECT_EQ(Posts().size(), 3u);
}

}  // namespace
