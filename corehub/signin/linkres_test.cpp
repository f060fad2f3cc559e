/*
 * Checks the key format, the defaults of new records, the cached local midnight and the way a
 * contact picks its face. The face tests share a fixture that creates the global lists before each
 * test and frees them afterwards, because the contact constructor reads the global face list.
 * Contacts there are mostly temporaries: only the pointer chosen during construction matters.
 */
#include "corehub/signin/linkres.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "corehub/signin/coreglobals.h"
#include "corehub/signin/sysenv.h"

namespace {

// The third case is the largest 64-bit number: it fills all 20 places, so the class 4 follows with
// no blank between. The last one shows that number 0 still takes one digit before the padding.
TEST(AccountKey, PadsTheNumberToTwentyThenAppendsTheClass) {
  EXPECT_EQ(ZvAccountKey(12, 7), "7" + std::string(19, ' ') + "12");
  EXPECT_EQ(ZvAccountKey(1, 12345), "12345" + std::string(15, ' ') + "1");
  EXPECT_EQ(ZvAccountKey(4, 18446744073709551615ULL), "184467440737095516154");
  EXPECT_EQ(ZvAccountKey(65535, 0), "0" + std::string(19, ' ') + "65535");
}

TEST(LinkRes, NewContactCarriesItsDefaults) {
  TZvLinkRes c(1, 10001, 3, "nick", "card", 5, 255, "remark");
  ASSERT_EQ(c.bValid, 1);
  EXPECT_EQ(c.ui16SrvCls, 1);
  EXPECT_EQ(c.ui64ZVID, 10001u);
  EXPECT_EQ(c.ui16MyPhotoID, 3);
  EXPECT_EQ(c.strNickname, "nick");
  EXPECT_EQ(c.strBcName, "card");
  EXPECT_EQ(c.nChannel, 5);
  EXPECT_EQ(c.chGroupNo, 255);
  EXPECT_EQ(c.strRemark, "remark");
  EXPECT_EQ(c.nLinkMode, -1);
  EXPECT_EQ(c.bNotBehindNat, 1);
  EXPECT_EQ(c.nWindow1, 30720);
  EXPECT_EQ(c.nWindow2, 51200);
  EXPECT_EQ(c.nStatus, 257);
  EXPECT_EQ(c.bRelayKeepAliveWanted, 1);
  EXPECT_EQ(c.bAlive, 1);
  EXPECT_EQ(c.bBcPermit, 1);
  EXPECT_EQ(c.bSex, 1);
  EXPECT_EQ(c.chVocation, 15);
  EXPECT_TRUE(c.strRegion.empty());  // unlike the own user document
  // The first call to Prsn() makes the presence part; the contact's constructor leaves it out.
  EXPECT_EQ(c.Prsn().nMiniPageTabCount, 6);
  for (auto* l : c.Prsn().pMiniPageList) {
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Count(), 0);
  }
  EXPECT_NE(c.pChatLiveBox, nullptr);
  EXPECT_NE(c.pChatHistory, nullptr);
  EXPECT_EQ(c.Prsn().MyMiniSpaceCfg.tmWallExpire, LocalMidnight(2011, 7, 1));
  for (const auto& s : c.aRelaySlots) EXPECT_EQ(s.bValid + s.nState + s.ui64RelayZVID, 0u);
}

// A contact's mini space is made when first used, maybe after the zone
// changed: the kept midnight is not an earlier zone's.
TEST(LocalMidnight, FollowsAChangeOfZone) {
  const char* was = std::getenv("TZ");
  // Copied because the pointer from getenv may no longer hold the old value once setenv has run.
  const std::string kept = was ? was : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  // 1309478400 is 2011-07-01 00:00 UTC.
  EXPECT_EQ(LocalMidnight(2011, 7, 1), 1309478400);
  setenv("TZ", "CST-8", 1);
  tzset();
  // In TZ notation "CST-8" lies eight hours east of UTC, so midnight comes 28800 seconds earlier,
  // at 1309449600. The date is the same as in the call before, so only the comparison of the zone
  // can force a new calculation.
  EXPECT_EQ(LocalMidnight(2011, 7, 1), 1309478400 - 8 * 3600);
  // The environment belongs to the whole process; later tests must find TZ as it was, including
  // not set at all.
  if (was) setenv("TZ", kept.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// The global face list as the contact constructor sees it.
class LinkFace : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(zv::CreateGlobalLists()); }
  void TearDown() override {
    // The lists are global, so faces left behind would change the count and the first face seen by
    // the next test.
    zv::FreeFaceAndTrayLists();
    zv::FreeLinkLists();
  }
  TZvActFace* AddFace(int photo, bool valid = true) {
    auto* f = new TZvActFace();
    f->nPhotoID = photo;
    if (!valid) f->bValid = 0;
    // The key is formed as in the constructor's lookup, through a signed 16-bit number; otherwise
    // photo 65535 would not be found.
    g_pZvActFaces->AddObject(std::to_string(static_cast<int16_t>(photo)), f);
    return f;
  }
};

TEST_F(LinkFace, IsThePhotosFaceOrTheFirstWithTwoOrMoreFaces) {
  TZvActFace* first = AddFace(1);
  TZvActFace* second = AddFace(2);
  TZvActFace* wrapped = AddFace(65535);  // keyed "-1"
  EXPECT_EQ(TZvLinkRes(1, 1, 2, "", "", 0, 0, "").pActFace, second);
  EXPECT_EQ(TZvLinkRes(1, 1, 65535, "", "", 0, 0, "").pActFace, wrapped);
  // No face has key "99", so the face at index 0 is taken.
  EXPECT_EQ(TZvLinkRes(1, 1, 99, "", "", 0, 0, "").pActFace, first);
  // Once the first face is not valid the result is none: the lookup does not go on to the second
  // face, though that one is valid.
  first->bValid = 0;
  EXPECT_EQ(TZvLinkRes(1, 1, 99, "", "", 0, 0, "").pActFace, nullptr);
}

TEST_F(LinkFace, IsNoneWithASingleFace) {
  AddFace(2);
  // The photo number matches the only face, yet the count below two decides before any key is
  // compared.
  EXPECT_EQ(TZvLinkRes(1, 1, 2, "", "", 0, 0, "").pActFace, nullptr);
}

TEST_F(LinkFace, DestroyingAContactFreesItsRowsButNotItsFace) {
  AddFace(1);
  TZvActFace* face = AddFace(2);
  auto* c = new TZvLinkRes(1, 5, 2, "", "", 0, 0, "");
  ASSERT_EQ(c->pActFace, face);
  c->pChatLiveBox->AddObject("1", new TZvChatMsgNode(1, 1, 5, "me", 0, "hi"));
  c->pChatHistory->AddObject("2", new TZvChatMsgNode("date"));
  c->Prsn().aPrsnLists[kPrsnRecentVideo].pList->AddObject("0", new TZvShareMsgNode());
  // Counted with the rows already added, so an equal count afterwards means that deleting the
  // contact released no bitmap.
  size_t bitmaps = plat::BitmapCount();
  delete c;  // the sanitizers see the rows freed once
  EXPECT_EQ(plat::BitmapCount(), bitmaps);
  // Index 1 is the face added second. Reading its bValid next would trip the sanitizers if the
  // contact had freed it.
  EXPECT_EQ(g_pZvActFaces->Objects(1), face);
  EXPECT_EQ(face->bValid, 1);
}

TEST(ResourceRecords, ConstructorsSetTheGivenFieldsAndDefaults) {
  uint8_t digest[16];
  // Each byte differs from the others, so a shifted copy shows: byte 5 must be 15 and byte 15 must
  // be 45.
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(i * 3);
  TZvPortalResDoc p(digest, 2, 7, "abc.jpg", "title", "http://p/");
  EXPECT_EQ(p.abPtID[5], 15);
  EXPECT_EQ(p.nPortalType, 2);
  EXPECT_EQ(p.ui16GroupNo, 7);
  EXPECT_EQ(p.strCustomFaceFile, "abc.jpg");
  EXPECT_EQ(p.nSysPtID, -1);
  EXPECT_EQ(p.nIntervalMinutes, 30);
  EXPECT_EQ(p.anReserved[3], 50);  // record offset 1192
  EXPECT_EQ(p.bAutoRecv + p.tmUpdatedDtTm, 0);

  TZvShortcutResDoc s(digest, 1, 3, "photo.jpg", "name", "http://s/");
  EXPECT_EQ(s.ui16ScType, 3);
  EXPECT_EQ(s.nScKind, 1);
  EXPECT_EQ(s.strText6, "photo.jpg");
  EXPECT_EQ(s.abUrlMD5[15], 45);
  EXPECT_EQ(s.Body.abRaw[0] + s.Body.abRaw[1355], 0);

  TZvRelay2LinkRes r(2, 99);
  EXPECT_EQ(r.ui16SrvCls, 2);
  EXPECT_EQ(r.ui64ZVID, 99u);
  EXPECT_EQ(r.bActive + r.nState + r.bDirect + r.tmFirstRelayKeepAlive, 0);

  TZvScResMVBoxLink box;
  EXPECT_EQ(box.ui16PhotoID, 1);
  EXPECT_EQ(box.ui64ZVID + box.tmCreateDtTm, 0u);
  TZvScResAlbum album(9, "album", 17);
  EXPECT_EQ(album.bExpanded, 0);
  TZvScResGroup group(255, "g");
  EXPECT_EQ(group.bExpanded, 0);
}

}  // namespace
