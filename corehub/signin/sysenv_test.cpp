/*
 * Checks the settings record in two stages: what the constructor alone sets, and what
 * ApplySettingsDefaults lays over it afterwards. The stages differ on purpose, so a value that is
 * 0 in the first test can be 1024 in the third. The later tests cover the small records: how their
 * constructors adjust arguments, how face handles are looked up, and who frees what. Ownership is
 * checked by counting live bitmaps before and after a scope, and by deleting a filled record.
 */
#include "corehub/signin/sysenv.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/testing.h"

namespace {

TEST(SysEnvConfig, FreshRecordHasItsPartsAndZeroSettings) {
  TZvSysEnvConfig env("/inst/");
  ASSERT_EQ(env.bValid, 1);
  EXPECT_EQ(env.strInstallFolder, "/inst/");
  for (uint8_t b : env.world) EXPECT_EQ(b, 0);
  for (uint8_t b : env.chaos) EXPECT_EQ(b, 0);
  EXPECT_EQ(env.founder, 0u);
  EXPECT_EQ(env.pHomePageList->Count() + env.pRecentUrlList->Count() + env.pKeywordList->Count() +
                env.pRecentAccountList->Count(),
            0);
  // Switches and UI words wait for the settings load.
  EXPECT_EQ(env.bCloseBtnMinimizes, 0);
  EXPECT_EQ(env.anUiWords1[2], 0);
  EXPECT_TRUE(env.strLocalCity.empty());

  const TZvDevice& d = *env.pDevice;
  EXPECT_EQ(d.ui16DeviceValue, 1);
  EXPECT_EQ(d.bNotBehindNat, 1);
  EXPECT_EQ(d.nServerState, 1);
  EXPECT_EQ(d.nReserved2, 1);
  EXPECT_EQ(d.ui32PublicIP + d.ui32LocalIP + d.ui16PublicPort + d.ui16LocalPort, 0u);
  EXPECT_EQ(d.aRelaySlots[2].ui64RelayZVID, 0u);
  EXPECT_EQ(env.pBrowserConfig->bValid, 1);
}

TEST(SysEnvConfig, BrowserDefaults) {
  // The install folder has to stand before the browser record is built, because the expected sound
  // path begins with its program folder.
  zvtest::TempInstall install;
  TZvBrowserConfig b;
  ASSERT_EQ(b.bValid, 1);
  EXPECT_EQ(b.wstrBlockedAdText, u"〔被屏蔽广告〕");
  EXPECT_EQ(b.strBlockedSound, install.program() + "..\\Sound\\blocked.wav");
  EXPECT_EQ(b.bBlockFlash + b.bBlockImage + b.bBlockVideo + b.bBlockAudio + b.bBlockScript + b.bBlockApplet +
                b.bBlockActiveX,
            0);
  for (int s : b.anShareSwitches) EXPECT_EQ(s, 1);
  // The two rows differ at index 7 alone: 0 for the view sources, 1 for the channel sources.
  const int view[8] = {0, 0, 1, 1, 1, 1, 0, 0}, channel[8] = {0, 0, 1, 1, 1, 1, 0, 1};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(b.anViewSrcSwitches[i], view[i]);
    EXPECT_EQ(b.anChannelSrcSwitches[i], channel[i]);
  }
  EXPECT_EQ(b.anLayout[3], 210);
  EXPECT_EQ(b.ui16Value2, 8);
  EXPECT_EQ(b.nValue3, 100);
  EXPECT_EQ(b.bStartAutoProgram + b.bReloginProgram, 2);
  // With switches of 0 or 1, a sum of 3 means that all three are on.
  EXPECT_EQ(b.bBlockLaunchAuto + b.bBlockFloatAd + b.bBlockHtmlDialog, 3);
  for (auto* l : b.pSearchEngineLists) EXPECT_NE(l, nullptr);
}

TEST(SysEnvConfig, SettingsDefaultsFollowTheTables) {
  TZvSysEnvConfig env("/inst/");
  // Values the defaults must overwrite are planted first; on an untouched record several of the
  // checks below would pass without any reset.
  env.world[3] = 9;
  env.founder = 5;
  env.pBrowserConfig->strProxyPassword = "secret";
  // The constructor leaves this switch at 0 while the settings defaults raise it to 1, so the two
  // sets of defaults are not interchangeable.
  env.pBrowserConfig->anViewSrcSwitches[0] = 0;
  env.pBrowserConfig->bBlockFlash = 1;
  env.ApplySettingsDefaults();
  EXPECT_EQ(env.world[3], 0);
  EXPECT_EQ(env.founder, 0u);
  EXPECT_EQ(env.bCloseBtnMinimizes + env.bShowRemark, 2);
  EXPECT_EQ(env.bCloseBtnTipsNotPop + env.bShowOnline, 0);
  const struct {
    int word;  // 1-based, as the tables count
    int value;
  } first[] = {{3, 1024}, {4, 738}, {8, 100}, {9, 500}, {15, 1}, {17, 1}, {21, 223}, {22, 774},
               {26, 337}, {28, 1}, {29, 1}, {34, 228}, {40, 188}, {45, 683}, {49, 170}, {52, 78}, {54, 0},
               {57, 0}};
  for (const auto& w : first) EXPECT_EQ(env.anUiWords1[w.word - 1], w.value) << w.word;
  EXPECT_EQ(env.anUiWords2[3], 9);
  EXPECT_EQ(env.anUiWords3[0], 124);
  EXPECT_EQ(env.anUiWords3[4], 8);
  EXPECT_EQ(env.strLocalCity, "广州");
  EXPECT_EQ(env.strFontName, "宋体");
  // Reads the two 16-bit halves as one word: 0x01000000 means a low half of 0 and a high half of
  // 0x0100.
  EXPECT_EQ(env.pDevice->ui16DeviceValue | (env.pDevice->ui16Reserved << 16), 0x01000000);
  EXPECT_EQ(env.pDevice->ui16LocalPort, 7011);
  EXPECT_EQ(env.pBrowserConfig->ui16Port, 7011);
  EXPECT_TRUE(env.pBrowserConfig->strProxyPassword.empty());
  EXPECT_EQ(env.pBrowserConfig->anViewSrcSwitches[0], 1);
  EXPECT_EQ(env.pBrowserConfig->bBlockFlash, 0);

  // The settings items are distinct and 82 is not among them.
  std::set<int> items;
  int stored = 0;
  // The pointer comparison picks the length, 57 entries for the first table and 5 for each of the
  // others. A negative nItem marks a word without a settings item.
  for (const auto* table : {kUiWords1, kUiWords2, kUiWords3})
    for (int i = 0; i < (table == kUiWords1 ? 57 : 5); ++i)
      if (table[i].nItem >= 0) {
        items.insert(table[i].nItem);
        ++stored;
      }
  // A set drops duplicates, so equal counts prove that no item is used twice.
  EXPECT_EQ(items.size(), static_cast<size_t>(stored));
  EXPECT_EQ(items.count(82), 0u);
  EXPECT_EQ(*items.begin(), 55);
  EXPECT_EQ(*items.rbegin(), 118);
}

TEST(SysEnvRecords, TrayEventsAccountEntriesAndFaces) {
  const uint8_t stamp[7] = {1, 2, 3, 4, 5, 6, 7};
  // A class of 150 is replaced by 1, while 99 is kept.
  EXPECT_EQ(TZvTrayEvent(150, 1, 0, stamp, 0).ui16SrvCls, 1);
  EXPECT_EQ(TZvTrayEvent(99, 1, 0, stamp, 0).ui16SrvCls, 99);
  EXPECT_EQ(TZvTrayEvent(3, 1, 2, stamp, 8).abStamp[6], 7);

  TZvAccountLog log(1, 10086);
  EXPECT_EQ(log.strAccountNoText, "10086");
  EXPECT_EQ(log.bSuccessLastReq, 1);
  EXPECT_EQ(log.nValue, 1);
  EXPECT_EQ(log.bAutoLogin + log.bMasterLogHidden + log.nValue2 + log.nSavedLoginLen, 0);

  size_t before = plat::BitmapCount();
  plat::Handle32 gone = 0;
  {
    TZvActFace face, second;
    EXPECT_EQ(face.bValid, 1);
    gone = face.hEntry;
    EXPECT_NE(gone, second.hEntry);
    EXPECT_EQ(TZvActFace::FromHandle(gone), &face);
    EXPECT_EQ(TZvActFace::FromHandle(0), nullptr);
    // The handles are resolved through the bitmap registry, and the width found must match the
    // side listed at the same index.
    for (int i = 0; i < TZvActFace::kCount; ++i)
      EXPECT_EQ(plat::FindBitmap(face.hBmp[i])->Width(), TZvActFace::kSides[i]);
    TZvCustomFace custom;
    EXPECT_EQ(custom.bValid, 1);
    // Two faces and one custom face hold 18 bitmaps between them.
    EXPECT_EQ(plat::BitmapCount(), before + 18);
  }
  EXPECT_EQ(plat::BitmapCount(), before);
  EXPECT_EQ(TZvActFace::FromHandle(gone), nullptr);  // a stale handle finds nothing

  struct FailSixty : plat::BitmapFaults {
    bool FailCreate(int w, int) override { return w == 60; }
  } faults;
  plat::SetBitmapFaults(&faults);
  {
    TZvActFace face;
    EXPECT_EQ(face.bValid, 0);
    EXPECT_NE(face.hBmp[TZvActFace::k16Gray], 0u);
    EXPECT_EQ(face.hBmp[TZvActFace::k20], 0u);  // stopped at the 60x60 picture
  }
  // The hook points at a local object, so it is taken out before that object goes.
  plat::SetBitmapFaults(nullptr);
  // The half-built face also gave back the pictures it had made before the failure.
  EXPECT_EQ(plat::BitmapCount(), before);
}

TEST(SysEnvConfig, DestroyingItFreesEntriesOnce) {
  auto* env = new TZvSysEnvConfig("/inst/");
  env->pRecentAccountList->AddObject("a", new TZvAccountLog(1, 1));
  env->pRecentUrlList->AddObject("t", new TZvAddressRec("http://x/", 40000.5));
  env->pKeywordList->Add("keyword");
  // This list hangs off the browser record, so its entry is freed one level deeper than the
  // others.
  env->pBrowserConfig->pSearchEngineLists[17]->AddObject("0", new TZvSearchEngine("n", "u", 1, 0, "资讯"));
  delete env;  // the sanitizers see each object freed once
}

}  // namespace
