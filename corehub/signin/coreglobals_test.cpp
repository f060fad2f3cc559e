/*
 * Builds the account and system records with their lists, fills the lists, and tears all of it
 * down in one run. The order matters: a contact looks up its face in its constructor, so the faces
 * go in first, and the bitmap count is taken just before the teardown. A second teardown and the
 * cache functions then run with the global pointers already null.
 */
#include "corehub/signin/coreglobals.h"

#include <gtest/gtest.h>

#include "corehub/signin/actenv.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/storage.h"
#include "corehub/signin/sysenv.h"

namespace {

TEST(CoreRecords, CreateMakesEverythingAndDestroyFreesItOnce) {
  ASSERT_TRUE(zv::CreateCoreRecords("/inst/"));
  ASSERT_NE(g_pZvSysEnvConfig, nullptr);
  EXPECT_EQ(g_pZvSysEnvConfig->strInstallFolder, "/inst/");
  EXPECT_EQ(g_pZvActEnvConfig->bValid, 1);
  EXPECT_NE(g_pZvSysStorage, nullptr);
  EXPECT_NE(g_pZvActStorage, nullptr);
  ASSERT_NE(g_pRichMediaResHash, nullptr);
  for (const void* l : {(const void*)g_pZvChatHistory, (const void*)g_pZvLinkActRes, (const void*)g_pZvLinkGroups,
                        (const void*)g_pZvRelay2ActRes, (const void*)g_pZvActFaces, (const void*)g_pZvCustomFaces,
                        (const void*)g_pZvTrayEvents, (const void*)g_pZvwPeerRes})
    EXPECT_NE(l, nullptr);
  EXPECT_TRUE(g_pZvLinkActRes->Indexed());

  // Objects of every kind in the lists; the sanitizers check each is freed once.
  auto* face1 = new TZvActFace();
  // Two faces are needed: with fewer than two in the list a new contact gets no face. The contact
  // added below has photo number 1, which finds key "1" and so face1.
  g_pZvActFaces->AddObject("1", face1);
  g_pZvActFaces->AddObject("2", new TZvActFace());
  g_pZvLinkActRes->AddObject(ZvAccountKey(1, 7), new TZvLinkRes(1, 7, 1, "n", "", 0, 0, ""));
  EXPECT_EQ(g_pZvLinkActRes->Objects(0)->pActFace, face1);
  EXPECT_EQ(g_pZvLinkActRes->IndexOf(ZvAccountKey(1, 7)), 0);
  g_pZvLinkGroups->AddObject("0", new TZvLinkGroup(0, "我的好友"));
  g_pZvRelay2ActRes->AddObject(ZvAccountKey(1, 8), new TZvRelay2LinkRes(1, 8));
  g_pZvCustomFaces->AddObject("md5", new TZvCustomFace());
  const uint8_t stamp[7] = {};
  g_pZvTrayEvents->AddObject(ZvAccountKey(1, 7), new TZvTrayEvent(1, 7, 0, stamp, 0));
  g_pZvChatHistory->AddObject("1", new TZvChatMsgNode("bar"));
  const uint8_t addr[12] = {};
  const uint8_t key16[16] = {};
  g_pZvwPeerRes->AddObject("00", new TZvwPeerRes(addr, 0, 0));
  auto* entry = new RichMediaCacheEntry();
  RichMediaResHash_Add(entry);
  EXPECT_EQ(g_pRichMediaResHash->nCount, 1);
  g_pZvActEnvConfig->pRichMediaResList->AddObject("0", new TZvRichMediaResNode(0, "f", 1, key16, key16));
  g_pZvSysEnvConfig->pRecentAccountList->AddObject(ZvAccountKey(1, 7), new TZvAccountLog(1, 7));

  size_t bitmaps = plat::BitmapCount();
  zv::DestroyCoreRecords();
  // The count was taken with all the objects in place, so the drop of 18 comes from the teardown
  // alone.
  EXPECT_EQ(plat::BitmapCount(), bitmaps - 18);
  EXPECT_EQ(g_pZvSysEnvConfig, nullptr);
  EXPECT_EQ(g_pZvActEnvConfig, nullptr);
  EXPECT_EQ(g_pRichMediaResHash, nullptr);
  EXPECT_EQ(g_pZvLinkActRes, nullptr);
  EXPECT_EQ(g_pZvwPeerRes, nullptr);
  zv::DestroyCoreRecords();  // a second time finds nothing to free

  uint8_t key[16] = {};
  EXPECT_EQ(RichMediaResHash_Find(key, nullptr), 0);  // no cache, no lookup
  // Must return quietly although g_pRichMediaResHash is null by now.
  RichMediaResHash_DropOldest();
}

}  // namespace
