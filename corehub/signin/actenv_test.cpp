/*
 * Checks the starting values of the account environment, the mini-space settings with their stored
 * record, and who destroys the nodes. The ownership tests hang counting nodes into the lists and
 * compare the number of destructor calls with the number of nodes. A node shown in a tab's view is
 * also held by one of the tab's layers, so a view that destroyed it would upset that count.
 */
#include "corehub/signin/actenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// A share node that counts its destruction.
struct CountedNode : TZvShareMsgNode {
  // The counter is borrowed and must outlive the node, whose destructor writes to it.
  explicit CountedNode(int* deaths) : m_deaths(deaths) {}
  ~CountedNode() override { ++*m_deaths; }
  int* m_deaths;
};

TEST(ActEnvConfig, FreshRecordCarriesItsDefaults) {
  TZvActEnvConfig env;
  ASSERT_EQ(env.bValid, 1);
  EXPECT_EQ(env.bSignedOut, 1);
  EXPECT_EQ(env.bSignedIn, 0);
  EXPECT_EQ(env.nState1, 0);
  EXPECT_EQ(env.nState2, 1);
  EXPECT_EQ(env.nMyStatus, 257);
  EXPECT_EQ(env.nMiniPageTabCount, 6);
  for (auto* l : env.pMiniPageList) {
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Count(), 0);
  }
  for (const auto& t : env.aPrsnLists) {
    EXPECT_NE(t.pList, nullptr);
    // One sum covers both fields: a fresh list is neither dirty nor has an update time.
    EXPECT_EQ(t.bDirty + t.tmUpdDt, 0);
  }
  EXPECT_NE(env.pSerialFailureList, nullptr);
  EXPECT_NE(env.pPtCastList[5], nullptr);
  // Only flag 1 of family 1 and flag 0 of family 2 are set.
  int set = 0;
  for (auto& f : env.anMiniPortalExpanded)
    for (int v : f) set += v;
  // The flags are 0 or 1, so a sum of 2 together with the two checks below leaves every other flag
  // at 0.
  EXPECT_EQ(set, 2);
  EXPECT_EQ(env.anMiniPortalExpanded[1][1], 1);
  EXPECT_EQ(env.anMiniPortalExpanded[2][0], 1);

  const TZvUserDoc& u = *env.pUserDoc;
  EXPECT_EQ(u.ui16SrvCls, 1);
  EXPECT_EQ(u.ui16MyPhotoID, 1);
  EXPECT_EQ(u.bSex, 1);
  EXPECT_EQ(u.dtBirthday, 25569.0);
  EXPECT_EQ(u.chAnimalSymbol, 12);
  EXPECT_EQ(u.chConstellation, 12);
  EXPECT_EQ(u.chBloodType, 5);
  EXPECT_EQ(u.chVocation, 15);
  EXPECT_EQ(u.bBcPermit, 0);
  EXPECT_EQ(u.strRegion, "CN");
  EXPECT_EQ(u.strProvince, "广东");
  EXPECT_EQ(u.strCity, "广州");
  EXPECT_EQ(u.strPersonalNote, "这家伙很勤快，所有内容都清除掉了");
  EXPECT_EQ(u.pActFace, nullptr);
}

TEST(ActEnvConfig, MiniSpaceDefaultsExpireOnTheFirstOfJulyLocalTime) {
  // In a POSIX TZ value the sign is reversed: CST-8 means eight hours ahead of UTC. It must be set
  // before the environment is built, as the expiry times are worked out during construction.
  setenv("TZ", "CST-8", 1);
  tzset();
  TZvActEnvConfig env;
  const tagMiniSpaceConfig& c = env.MyMiniSpaceCfg;
  // Local midnight comes eight hours before midnight UTC: 1341100800 - 28800 = 1341072000.
  EXPECT_EQ(c.tmWallExpire, 1341100800 - 8 * 3600);  // 2012-07-01 00:00 at UTC+8
  EXPECT_EQ(c.tmMiniPageExpire, c.tmWallExpire);
  EXPECT_EQ(c.nMiniPageBkgdIndex, -1);
  EXPECT_EQ(c.nWallBkgdIndex, -1);
  EXPECT_EQ(c.nValue2, -1);
  EXPECT_EQ(c.nValue3, -1);
  EXPECT_EQ(c.clWall, 0xFFFFFF);
  EXPECT_EQ(c.nShowID, 1000);
  // The year argument moves the expiry. The 2011 value lies 366 days earlier, as 29 February 2012
  // falls in between.
  EXPECT_EQ(tagMiniSpaceConfig(2011).tmWallExpire, 1309478400 - 8 * 3600);
  // Takes the zone away again so that later tests in this process do not run at UTC+8.
  unsetenv("TZ");
  tzset();
}

TEST(ActEnvConfig, MiniSpaceRecordCutsTextsAndKeepsNumbers) {
  tagMiniSpaceConfig c;
  c.strLine[0] = std::string(300, 'x');
  c.strText1 = std::string(40, 'y');
  c.nPageMode[5] = 4;
  c.nAppType = 3;
  c.clWall = 0x123456;
  c.nValue5 = -9;
  MiniSpaceCfgRecord r;
  // The record is filled with non-zero bytes first, so a text written without its terminator, or
  // an empty text not written at all, shows up in the length and string checks.
  std::memset(&r, 0x77, sizeof(r));
  MiniSpaceCfg2Record(&c, &r);
  // The 300 characters are cut to 220 and the 40 to 31; reading the record back returns the
  // shortened texts.
  EXPECT_EQ(std::strlen(r.szLine[0]), 220u);
  EXPECT_EQ(std::strlen(r.szText1), 31u);
  EXPECT_STREQ(r.szLine[2], "");
  tagMiniSpaceConfig back(2011);
  MiniSpaceCfgRecord2Cfg(&r, &back);
  EXPECT_EQ(back.strLine[0], std::string(220, 'x'));
  EXPECT_EQ(back.strText1, std::string(31, 'y'));
  EXPECT_EQ(back.nPageMode[5], 4);
  EXPECT_EQ(back.nAppType, 3);
  EXPECT_EQ(back.clWall, 0x123456);
  EXPECT_EQ(back.nValue5, -9);
  EXPECT_EQ(back.tmWallExpire, c.tmWallExpire);
  EXPECT_EQ(back.nShowID, 1000);
}

TEST(ActEnvConfig, DestroyingTheRecordDestroysEveryNodeOnce) {
  int deaths = 0;
  {
    // The inner scope ends the environment's life before the count is read.
    TZvActEnvConfig env;
    env.pMiniPageList[3]->AddObject("0", new CountedNode(&deaths));
    env.aPrsnLists[kPrsnWall].pList->AddObject("0", new CountedNode(&deaths));
    env.aPrsnLists[kPrsnSendChatUrl].pList->AddObject("0", new CountedNode(&deaths));
    env.pPtCastList[2]->AddObject("0", new CountedNode(&deaths));
    auto* tab = new TZvTabVessel(7);
    ASSERT_EQ(tab->bValid, 1);
    auto* a = new CountedNode(&deaths);
    auto* b = new CountedNode(&deaths);
    tab->m_pBase->AddObject("a", a);
    tab->m_pResult->AddObject("b", b);
    // Both nodes are now reachable twice, through a layer and through the view, yet each may be
    // destroyed only once.
    tab->m_pView->AddBorrowed(a, TZvTabView::From::Base);
    tab->m_pView->AddBorrowed(b, TZvTabView::From::Result);
    env.pTabVesselList->AddObject("7", tab);
    auto* serial = new TZvSerialResultVessel(1, 2);
    ASSERT_EQ(serial->bValid, 1);
    uint8_t payload[136] = {};
    serial->m_pBase->AddObject("0", new TZvISnsSerialNode(0, payload));
    env.pSerialResultList->AddObject("2", serial);
  }
  // Four nodes sit directly in the environment's lists and two in the tab's layers. The serial
  // node is not a counting one and adds nothing.
  EXPECT_EQ(deaths, 6);
}

TEST(ActEnvConfig, TabViewNeverDestroysItsNodes) {
  int deaths = 0;
  auto* tab = new TZvTabVessel(1);
  EXPECT_EQ(tab->nTabNo, 1);
  auto* a = new CountedNode(&deaths);
  tab->m_pBase->AddObject("a", a);
  tab->m_pView->AddBorrowed(a, TZvTabView::From::Base);
  // Deleting the row only takes the node out of the view. It dies later with the tab, through
  // m_pBase, which brings the count to 1.
  tab->m_pView->Delete(0);
  EXPECT_EQ(deaths, 0);
  delete tab;
  EXPECT_EQ(deaths, 1);
}

}  // namespace
