/*
 * Checks the system settings store by writing a document to disk, loading it into the shared
 * system environment and comparing the fields, and by saving and comparing the text of the file.
 * The tests pass values through that environment rather than through the store, so what one load
 * left is still there at the next, and several tests preset a field to tell a value that was read
 * from one that was kept. Update-mode settings reach the file only when the loaded document
 * already has their element, which is why many tests start from a document with placeholder
 * values.
 */
#include "corehub/stores/syssettings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corehub/runtime/codecs.h"
#include "corehub/runtime/coretools.h"
#include "corehub/runtime/digests.h"
#include "corehub/stores/stores_fixture.h"
#include "corehub/stores/sysvocab.h"

namespace {

constexpr const char* kFile = "System.cfg.zv!";
constexpr const char* kChunk = "g_pSystemXML";

class SysSettingsTest : public sttest::StoresTest {
 protected:
  void SetUp() override {
    StoresTest::SetUp();
    // The adapter lookup is pinned to six fixed bytes before the installation id is taken, so that
    // the tests do not depend on the network hardware of the machine they run on.
    zv::NetLookups l;
    l.adapter = []() -> std::optional<std::array<uint8_t, 6>> { return std::array<uint8_t, 6>{0, 0x16, 0x3e, 1, 2, 3}; };
    zv::SetNetLookups(l);
    ZvGetInstallID(installId);
  }
  void TearDown() override {
    // The lookups go back to their empty state first, so that the pinned adapter does not reach
    // the tests that follow.
    zv::SetNetLookups({});
    StoresTest::TearDown();
  }

  // Opens a store on the given content, checks the result of LoadXML and hands the store back so
  // that the test can save with it. Fields and lists of the environment are not reset between two
  // calls in one test.
  std::unique_ptr<IZvSysEnv> Load(const std::string& content, bool expect = true) {
    auto s = Open<IZvSysEnv>(kFile, kChunk, content);
    EXPECT_EQ(s->LoadXML(), expect);
    return s;
  }
  std::string InstallIdHex() const { return zv::HexText(installId, 16); }

  // Works only for a name in the settings table whose field is an int32_t: the lookup result is
  // dereferenced unchecked, and std::get throws for a field of another type.
  static int32_t& FlagOf(const char* name) { return *std::get<int32_t*>(FindSysSetting(name)->Field(Sys())); }

  // A document as the installation provides it: every setting's element
  // (update-mode settings are written only into elements that exist).
  static std::string FullContent() {
    // The text "0" is valid for every number setting, so this document reads whole and can be
    // saved again.
    std::string c;
    for (size_t i = 0; i < kSysSettingCount; ++i) c += Q(kSysSettings[i].pName, "0");
    return c;
  }

  uint8_t installId[16] = {};
};

TEST_F(SysSettingsTest, WithoutRootOrContentNothingIsReadOrWritten) {
  // Three ways to fail: a seg_content with no children, one holding only white space, and a root
  // with another name around an otherwise good seg_content.
  const std::string docs[] = {
      Document(""),  // seg_content without children
      Document("\n  \n"),
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<other><qelo:seg_content "
      "xmlns:qelo=\"urn:zarvowheel:qelo:1.0\"><qelo:world>00</qelo:world></qelo:seg_content></other>",
  };
  for (const std::string& doc : docs) {
    SCOPED_TRACE(doc);
    ASSERT_TRUE(plat::WriteFile(Base() + kFile, doc));
    IZvSysEnv s(Base() + kFile, Doc(kChunk));
    s.Initial();
    ASSERT_TRUE(s.LoadFile());
    // These values are set after LoadFile and before LoadXML, so a failed read that cleared or
    // defaulted anything would show in the checks below.
    std::memset(Sys().world, 0xAB, 16);
    Sys().bShowOnline = 1;
    Sys().pDevice->ui16DeviceValue = 1;
    EXPECT_FALSE(s.LoadXML());
    EXPECT_EQ(Sys().world[15], 0xAB);
    EXPECT_EQ(Sys().bShowOnline, 1);
    EXPECT_EQ(Sys().pDevice->ui16DeviceValue, 1);
    EXPECT_FALSE(s.Update2DiskCache());
    // The refused save must leave the file byte for byte as it was, not merely equivalent XML.
    EXPECT_EQ(File(kFile), doc);
  }
}

TEST_F(SysSettingsTest, ADocumentWithOneSettingGivesEveryDefault) {
  Browser().anShareSwitches[0] = 0;  // two-way: kept when missing
  Browser().anViewSrcSwitches[0] = 1;
  // The proxy fields and the founder start with values that are not their defaults, so the checks
  // below prove that a missing element resets them rather than leaves them alone.
  Browser().nProxyType = 9;
  Browser().strProxyUser = "before";
  Browser().strProxyPassword = "before";
  Sys().founder = 77;
  Load(Q("sysbl_flash", "true"));
  for (size_t i = 0; i < kSysSettingCount; ++i) {
    const TZvSysSetting& row = kSysSettings[i];
    SCOPED_TRACE(row.pName);
    // Only flags that take their default when missing are compared here; the ones that keep their
    // value and the ones that are not flags are checked by name after the loop.
    if (row.eRead != ESysRead::Default || row.eValue != ESysValue::Flag) continue;
    EXPECT_EQ(*std::get<int32_t*>(row.Field(Sys())), std::string(row.pName) == "sysbl_flash" ? 1 : row.nDefault);
  }
  EXPECT_EQ(Browser().anShareSwitches[0], 0);
  EXPECT_EQ(Browser().anViewSrcSwitches[0], 1);
  EXPECT_EQ(Browser().anChannelSrcSwitches[7], 1);
  EXPECT_EQ(Sys().pDevice->ui16LocalPort, 7011);
  EXPECT_EQ(Browser().ui16Port, 7011);
  EXPECT_EQ(Browser().nProxyType, 0);
  EXPECT_EQ(Browser().strProxyUser, "");
  EXPECT_EQ(Browser().strProxyPassword, "");
  EXPECT_EQ(Sys().founder, 0u);
  // The sign-in words of the device: 0x01000000 and 0.
  uint32_t word1;
  // The word is taken from byte 36 of the device record with memcpy, which needs neither alignment
  // nor a matching field type.
  std::memcpy(&word1, reinterpret_cast<const uint8_t*>(Sys().pDevice) + 36, 4);
  EXPECT_EQ(word1, 0x01000000u);
  EXPECT_EQ(Sys().pDevice->chDeviceByte, 0);
}

TEST_F(SysSettingsTest, ValueTextsAsEachSettingReadsThem) {
  struct Case {
    std::string content;
    std::function<void()> before;
    std::function<int64_t()> value;
    int64_t expected;
  };
  // Packs both copies of the port into one number, so that a case fails unless both agree. A port
  // has at most five digits, so they cannot overlap: 70000 wraps to 70000 - 65536 = 4464 and gives
  // 446404464.
  auto port = [] { return int64_t{Sys().pDevice->ui16LocalPort} * 100000 + Browser().ui16Port; };
  auto flag = [](const char* n) { return [n] { return int64_t{FlagOf(n)}; }; };
  auto set = [](const char* n, int32_t v) { return [n, v] { FlagOf(n) = v; }; };
  auto none = [] {};
  // The cases show that one text means different things to different settings: "yes" turns
  // sysbl_flash off, while "no" leaves sysbl_launchauto on, because only "false" turns that one
  // off. Numbers stop at the first bad character and wrap to the field's width, so 4294967297 in
  // sysag_ip gives 1. A leading blank is accepted for syslk_port but makes sysag_ip 0. The founder
  // value is 2^53 + 1, which a double could not hold exactly.
  const Case cases[] = {
      {Q("syslk_port", "70000"), none, port, 4464LL * 100000 + 4464},
      {Q("syslk_port", "abc"), none, port, 0},
      {Q("syslk_port", " -1"), none, port, 65535LL * 100000 + 65535},
      {Q("syslk_port", "8000x"), none, port, 8000LL * 100000 + 8000},
      {Q("syslk_port", ""), none, port, 7011LL * 100000 + 7011},  // no text: missing
      {Q("sysbl_flash", " TRUE "), none, flag("sysbl_flash"), 1},
      {Q("sysbl_flash", "yes"), none, flag("sysbl_flash"), 0},
      {"<qelo:sysbl_flash><qelo:x>true</qelo:x></qelo:sysbl_flash>", none, flag("sysbl_flash"), 0},
      {Q("sysbl_launchauto", "FALSE"), none, flag("sysbl_launchauto"), 0},
      {Q("sysbl_launchauto", "no"), none, flag("sysbl_launchauto"), 1},
      {Q("sysclosebtn_mini", "false"), none, flag("sysclosebtn_mini"), 0},
      {Q("actenv_visremark", "0"), none, flag("actenv_visremark"), 1},
      {Q("syslk_autologin_act", "true"), none, flag("syslk_autologin_act"), 1},
      {Q("sysshare_noteprsn", "no"), set("sysshare_noteprsn", 0), flag("sysshare_noteprsn"), 1},
      {Q("sysshare_noteprsn", " False"), set("sysshare_noteprsn", 1), flag("sysshare_noteprsn"), 0},
      {Q("sysviewsrc_recvurl", "yes"), set("sysviewsrc_recvurl", 1), flag("sysviewsrc_recvurl"), 0},
      {Q("sysviewsrc_sendurl", "true"), set("sysviewsrc_sendurl", 0), flag("sysviewsrc_sendurl"), 1},
      {Q("syschannelsrc_myallprsn", "x"), set("syschannelsrc_myallprsn", 1), flag("syschannelsrc_myallprsn"), 0},
      // Not read: the field keeps what it had.
      {Q("sysshare_wallprsn", "false"), set("sysshare_wallprsn", 1), flag("sysshare_wallprsn"), 1},
      {Q("syschannelsrc_wallprsn", "true"), set("syschannelsrc_wallprsn", 0), flag("syschannelsrc_wallprsn"), 0},
      {Q("syslk_startauto_p", "false"), set("syslk_startauto_p", 1), flag("syslk_startauto_p"), 1},
      {Q("sysag_type", "-1"), none, [] { return int64_t{Browser().nProxyType}; }, 65535},
      {Q("sysag_port", "70000"), none, [] { return int64_t{Browser().nProxyPort}; }, 4464},
      {Q("sysag_ip", "3232235777"), none, [] { return int64_t{static_cast<uint32_t>(Browser().nProxyIP)}; },
       3232235777LL},
      {Q("sysag_ip", "4294967297"), none, [] { return int64_t{Browser().nProxyIP}; }, 1},
      {Q("sysag_ip", " 5"), none, [] { return int64_t{Browser().nProxyIP}; }, 0},
      {Q("founder", "9007199254740993x"), none, [] { return static_cast<int64_t>(Sys().founder); }, 9007199254740993LL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // For a flag that is read, the preset is the opposite of the expected value. For one that is
    // not read, the preset is the expected value and the text says the opposite, so either mistake
    // shows.
    c.before();
    Load(c.content);
    EXPECT_EQ(c.value(), c.expected);
  }
  // The proxy user is taken as it stands, with its blanks, unlike the flags, whose texts are
  // trimmed.
  Load(Q("sysag_user", "  a b  "));
  EXPECT_EQ(Browser().strProxyUser, "  a b  ");
}

// Every number setting of the table, and the founder: a text a save would
// not write back as it stands leaves the store not whole, with the line
// that names the file, the element and the text; the file stays.
TEST_F(SysSettingsTest, ANumberSettingThatIsNoNumberKeepsTheFileAtItsSaves) {
  // The founder is listed by hand, because the loop below picks only rows of four value kinds, and
  // of those only the ones that are read.
  std::vector<std::string> names{"founder"};
  for (size_t i = 0; i < kSysSettingCount; ++i) {
    const TZvSysSetting& row = kSysSettings[i];
    bool number = row.eValue == ESysValue::LocalPort || row.eValue == ESysValue::Number16 ||
                  row.eValue == ESysValue::Number32 || row.eValue == ESysValue::DefaultHome;
    if (number && row.eRead != ESysRead::NotRead) names.push_back(row.pName);
  }
  // Guards the filter above: if it stopped matching the table's rows, the loops below would pass
  // with next to nothing tested.
  ASSERT_GE(names.size(), 5u);
  for (const std::string& name : names) {
    // "x7" is no number at all. "-3" is one, but a 16-bit setting would wrap it to 65533 and a
    // save would then write a different text.
    for (const char* bad : {"x7", "-3"}) {
      if (name == "sys_defaulthome" && bad[0] == '-') continue;  // an index out of the list reads as 0
      SCOPED_TRACE(name + " = " + bad);
      // Every setting has an element and only the tested one has a bad text, so the name in the
      // log line can come from no other setting.
      std::string content;
      for (size_t i = 0; i < kSysSettingCount; ++i)
        content += Q(kSysSettings[i].pName, kSysSettings[i].pName == name ? bad : "0");
      auto s = Load(content);
      EXPECT_FALSE(s->ReadWhole());
      const std::string before = File(kFile);
      // The save has to fail and also leave the file alone, since writing would replace the text
      // that could not be read with a number the user never entered.
      EXPECT_FALSE(s->Update2DiskCache());
      EXPECT_EQ(File(kFile), before);
      EXPECT_TRUE(LogHas(Base() + kFile + " not saved: not read whole, at " + name + ": '" + bad +
                         "' is not a valid integer value"));
      EXPECT_TRUE(XmllintReads(kFile));
    }
  }
  // The counterpart: with "0" everywhere the same document is whole and the save goes through, so
  // the refusals above are due to the one bad text.
  auto s = Load(FullContent());
  EXPECT_TRUE(s->ReadWhole());
  EXPECT_TRUE(s->Update2DiskCache());
}

// World survives only when it has at least 32 good hex digits and chaos names this machine. A
// chaos that is missing, too short or another machine's drops world to zeros, and in every case
// chaos ends up as the installation id.
TEST_F(SysSettingsTest, IdentityRuleKeepsWorldOnlyForThisMachine) {
  const std::string world = "00112233445566778899aabbccddeeff";
  const std::string other = "ffeeddccbbaa99887766554433221100";
  struct Case {
    std::string content;
    std::string world;  // expected
  } cases[] = {
      {Q("world", world) + Q("chaos", InstallIdHex()), world},
      {Q("world", "00112233445566778899AABBCCDDEEFF") + Q("chaos", InstallIdHex()), world},
      {Q("world", world + "01234567") + Q("chaos", InstallIdHex() + "zz"), world},  // first 32 used
      {Q("world", world) + Q("chaos", other), std::string(32, '0')},
      {Q("world", world) + Q("chaos", InstallIdHex().substr(0, 31)), std::string(32, '0')},
      {Q("world", world.substr(0, 31)) + Q("chaos", InstallIdHex()), std::string(32, '0')},
      {Q("world", "0011223344556677889xaabbccddeeff") + Q("chaos", InstallIdHex()), std::string(32, '0')},
      {Q("world", world), std::string(32, '0')},
      {Q("founder", "5"), std::string(32, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Each case loads over the world left by the one before, so the cases that expect zeros also
    // prove that an old world in memory is cleared.
    auto s = Load(c.content);
    EXPECT_EQ(zv::HexText(Sys().world, 16), c.world);
    EXPECT_EQ(zv::HexText(Sys().chaos, 16), InstallIdHex());
    // The next write stores both, in lower case, chaos first; founder never.
    ASSERT_TRUE(s->Update2DiskCache());
    std::string saved = SavedContent(kFile);
    size_t chaosAt = saved.find(Q("chaos", InstallIdHex())), worldAt = saved.find(Q("world", c.world));
    EXPECT_NE(chaosAt, std::string::npos);
    EXPECT_NE(worldAt, std::string::npos);
    // The order can be checked only when the document had neither element. In the other cases
    // world was already there and keeps its place, even ahead of a chaos appended later.
    if (c.content.find("world") == std::string::npos) {
      EXPECT_LT(chaosAt, worldAt);  // both appended, chaos first
    }
    // A founder element is neither added nor removed by a save: it is in the file afterwards
    // exactly when it was there before.
    EXPECT_EQ(saved.find("founder") != std::string::npos, c.content.find("founder") != std::string::npos);
  }
}

TEST_F(SysSettingsTest, WriterModesAndTheFinalChildOrder) {
  // The violent list and the map category stand among the settings here on purpose, to show that a
  // save moves such elements to the end and replaces their content.
  auto s = Load(Q("sys_defaulthome", "0") + Q("other_setting", "kept") + Q("sysbl_flash", "false") +
                "<qelo:sysbl_violentlist><qelo:junk/></qelo:sysbl_violentlist>" + Q("sysselist_map", ""));
  Browser().bBlockFlash = 1;
  // The document has no element for the port, so this value must not reach the file; the check for
  // syslk_port below relies on it.
  Sys().pDevice->ui16LocalPort = 9000;
  ASSERT_TRUE(s->Update2DiskCache());
  // The order after a save: first the settings the document already had, in their old places, then
  // the missing Create rows in table order, then the four lists, then the engine categories.
  // Because sys_defaulthome is a Create row that already exists, the loop leaves it out.
  std::vector<std::string> expected = {"sys_defaulthome", "other_setting", "sysbl_flash"};
  for (size_t i = 0; i < kSysSettingCount; ++i)
    if (kSysSettings[i].eWrite == ESysWrite::Create && std::string(kSysSettings[i].pName) != "sys_defaulthome")
      expected.push_back(kSysSettings[i].pName);
  for (const char* list : {"sysbl_nonviolentlist", "sysbl_violentlist", "sysft_keywords", "sys_homepagelist"})
    expected.push_back(list);
  for (const TZvSysEngineCategory& c : kSysEngineCategories) expected.push_back(c.pElement);
  EXPECT_EQ(ChildNames(Doc(kChunk)), expected);
  std::string saved = SavedContent(kFile);
  EXPECT_NE(saved.find(Q("sysbl_flash", "true")), std::string::npos);
  EXPECT_EQ(saved.find("syslk_port"), std::string::npos);  // update mode adds nothing
  EXPECT_EQ(saved.find("junk"), std::string::npos);
  EXPECT_NE(saved.find(Q("other_setting", "kept")), std::string::npos);
  EXPECT_NE(saved.find(Q("sysclosebtn_mini", "true")), std::string::npos);
  EXPECT_TRUE(WellFormed(File(kFile)));
  // A second write keeps the order and the bytes.
  std::string first = File(kFile);
  // Lists and categories are written anew at each save, so this shows that doing so again neither
  // doubles them nor shifts their neighbours.
  ASSERT_TRUE(s->Update2DiskCache());
  EXPECT_EQ(File(kFile), first);
}

TEST_F(SysSettingsTest, SearchEnginesOfEveryCategory) {
  auto s = Load(Q("sysbl_flash", "false"));
  std::string longName(600, 'n');
  // The first fields are what goes in; nameBack and codeBack are what a read returns where it
  // differs. An empty name comes back as the unnamed text, names and addresses are cut to 511
  // bytes, and code 5 is saved without an encode attribute and so reads as 0.
  struct Engine {
    int category;
    std::string name, url;
    int32_t code, isDefault;
    std::string nameBack;
    int32_t codeBack;
  } engines[] = {
      {0, "百度", "http://www.example.cn/s?wd=", 2, 1, "百度", 2},
      {0, "Utf", "http://u/?q=", 1, 0, "Utf", 1},
      {0, "Big5", "http://b/?q=", 3, 0, "Big5", 3},
      {5, "Uni", "http://m/", 0, 0, "Uni", 0},
      {5, "Five", "http://f/", 5, 1, "Five", 0},  // no encode attribute
      {17, "", "http://n/", 2, 0, kSysEngineUnnamed, 2},
      {17, longName, std::string(600, 'u'), 2, 0, longName.substr(0, 511), 2},
  };
  // The key "x" and the class "ignored" are not kept by the file: after a read the key is the
  // entry's index and the class is the word of its category.
  for (const Engine& e : engines)
    Browser().pSearchEngineLists[e.category]->AddObject(
        "x", new TZvSearchEngine(e.name, e.url, e.code, e.isDefault, "ignored"));
  ASSERT_TRUE(s->Update2DiskCache());
  std::string saved = SavedContent(kFile);
  EXPECT_NE(saved.find("<qelo:sysselist_page><qelo:sysse_website url=\"" + VekorEncodeTextByBase64(engines[0].url) +
                       "\" encode=\"" + VekorEncodeTextByBase64("简体中文(GB2312)") + "\" default=\"true\">" +
                       VekorEncodeTextByBase64("百度") + "</qelo:sysse_website>"),
            std::string::npos);
  EXPECT_NE(saved.find("<qelo:sysse_website url=\"" + VekorEncodeTextByBase64("http://f/") + "\" default=\"true\">"),
            std::string::npos);
  // A category without engines is still written, as an empty element.
  EXPECT_NE(saved.find("<qelo:sysselist_tools/>"), std::string::npos);
  // The lists have to be emptied first, because reading appends and the engines just saved are
  // still in them.
  for (TZvSearchEngineList* l : Browser().pSearchEngineLists) l->Clear();
  ASSERT_TRUE(s->LoadXML());
  ASSERT_TRUE(s->LoadXML());  // a second read appends again
  // Counts the engines put into each category. After two reads a list must hold twice that number,
  // with keys that run on: category 0 has three engines and so the keys 0 to 5.
  int seen[kSearchEngineClassCount] = {};
  for (const Engine& e : engines) ++seen[e.category];
  for (int c = 0; c < kSearchEngineClassCount; ++c) {
    TZvSearchEngineList* l = Browser().pSearchEngineLists[c];
    ASSERT_EQ(l->Count(), 2 * seen[c]) << c;
    for (int i = 0; i < l->Count(); ++i) {
      EXPECT_EQ(l->Strings(i), std::to_string(i));
      EXPECT_EQ(l->Objects(i)->strClassName, kSysEngineCategories[c].pWord);
    }
  }
  // The next position within each category, as the engines above are not all in one list.
  int at[kSearchEngineClassCount] = {};
  for (const Engine& e : engines) {
    SCOPED_TRACE(e.name.substr(0, 8));
    // Looks at both copies of an engine. The second one in category 0 stands at position 1 after
    // the first read and again at 1 + 3 = 4 after the second.
    for (int twice : {0, seen[e.category]}) {
      const TZvSearchEngine* got = Browser().pSearchEngineLists[e.category]->Objects(at[e.category] + twice);
      EXPECT_EQ(got->strName, e.nameBack);
      EXPECT_EQ(got->strUrl, e.url.substr(0, 511));
      EXPECT_EQ(got->nEncode, e.codeBack);
      EXPECT_EQ(got->bDefault, e.isDefault);
    }
    ++at[e.category];
  }
}

TEST_F(SysSettingsTest, EngineEntriesWithOtherPrefixesOrBadTexts) {
  // The first entry has the right namespace but the prefix q2, and it is skipped: entries are
  // matched by the prefix as written. The element qelo:other is passed over as well, which leaves
  // two entries.
  const std::string category =
      "<qelo:sysselist_news xmlns:q2=\"urn:zarvowheel:qelo:1.0\">"
      "<q2:sysse_website url=\"" + VekorEncodeTextByBase64("http://skip/") + "\">" + VekorEncodeTextByBase64("Skip") +
      "</q2:sysse_website>"
      "<qelo:other/>"
      "<qelo:sysse_website url=\"!!!\" encode=\"@@\" default=\"TRUE\">%%%</qelo:sysse_website>"
      "<qelo:sysse_website default=\"true\" encode=\"" + VekorEncodeTextByBase64("Unicode(UTF-8)") + "\"/>"
      "</qelo:sysselist_news>";
  Load(category);
  TZvSearchEngineList* l = Browser().pSearchEngineLists[17];
  ASSERT_EQ(l->Count(), 2);
  // Texts that are not Base64 decode to nothing, and the entry is kept with empty fields. Its name
  // stays empty, since the unnamed text is for an entry with no text at all, like the second one.
  // "TRUE" does not count as default here, because only the lower-case word does.
  EXPECT_EQ(l->Objects(0)->strName, "");
  EXPECT_EQ(l->Objects(0)->strUrl, "");
  EXPECT_EQ(l->Objects(0)->nEncode, 0);
  EXPECT_EQ(l->Objects(0)->bDefault, 0);
  EXPECT_EQ(l->Objects(1)->strName, kSysEngineUnnamed);
  EXPECT_EQ(l->Objects(1)->nEncode, 1);
  EXPECT_EQ(l->Objects(1)->bDefault, 1);
  EXPECT_EQ(l->Objects(1)->strClassName, "news");
}

TEST_F(SysSettingsTest, ListsAndTheDefaultHomePageSurviveARestart) {
  // The element must be in the document from the start of this test only for clarity of order:
  // sys_defaulthome is a Create row and would be added anyway.
  auto s = Load(Q("sys_defaulthome", "0"));
  for (const char* w : {"a.example.com", "b.example.com"}) Browser().pNonviolentList->Add(w);
  Browser().pViolentList->Add("v.example.com");
  for (const char* k : {"赌博", "x y"}) Browser().pFilterKeywordList->Add(k);
  for (const char* h : {"http://h1/", "http://h2/", "http://h3/"}) Sys().pHomePageList->Add(h);
  // The index counts from 0, so this is the third and last page, the highest value a read accepts
  // for this list.
  Sys().nDefaultHomePage = 2;
  ASSERT_TRUE(s->Update2DiskCache());
  std::string saved = SavedContent(kFile);
  EXPECT_NE(saved.find("<qelo:sysft_keywords><t xmlns=\"urn:zarvowheel:qelo:1.0\">" + VekorEncodeTextByBase64("赌博") +
                       "</t>"),
            std::string::npos);
  EXPECT_NE(saved.find("<qelo:sysbl_violentlist><qelo:website>v.example.com</qelo:website></qelo:sysbl_violentlist>"),
            std::string::npos);
  // A restart: the lists are empty until the document is read.
  Browser().pNonviolentList->Clear();
  Browser().pViolentList->Clear();
  Browser().pFilterKeywordList->Clear();
  Sys().pHomePageList->Clear();
  Sys().nDefaultHomePage = 0;
  // A second store on the same path and document stands for the restarted program; only the file
  // carries the lists over to it.
  IZvSysEnv again(Base() + kFile, Doc(kChunk));
  again.Initial();
  ASSERT_TRUE(again.LoadFile());
  ASSERT_TRUE(again.LoadXML());
  auto texts = [](const plat::TextList* l) {
    std::vector<std::string> v;
    for (int i = 0; i < l->Count(); ++i) v.push_back(l->Strings(i));
    return v;
  };
  EXPECT_EQ(texts(Browser().pNonviolentList), (std::vector<std::string>{"a.example.com", "b.example.com"}));
  EXPECT_EQ(texts(Browser().pViolentList), (std::vector<std::string>{"v.example.com"}));
  EXPECT_EQ(texts(Browser().pFilterKeywordList), (std::vector<std::string>{"赌博", "x y"}));
  EXPECT_EQ(texts(Sys().pHomePageList), (std::vector<std::string>{"http://h1/", "http://h2/", "http://h3/"}));
  EXPECT_EQ(Sys().nDefaultHomePage, 2);
  ASSERT_TRUE(again.Update2DiskCache());
  // Reading and saving again must give the same text, so neither the lists nor the index may
  // change on the way.
  EXPECT_EQ(SavedContent(kFile), saved);

  // A default index outside the list reads as 0; empty filter keywords are dropped.
  for (const char* text : {"3", "-1", "x"}) {
    SCOPED_TRACE(text);
    // The page list is cleared for each text so that it holds just the two pages of this document,
    // which puts index 3 outside it. The index starts at 1, so a 0 afterwards can only come from
    // the read.
    Sys().pHomePageList->Clear();
    Sys().nDefaultHomePage = 1;
    Load("<qelo:sys_homepagelist><qelo:website>h</qelo:website><qelo:website/></qelo:sys_homepagelist>" +
         Q("sys_defaulthome", text) + "<qelo:sysft_keywords><t xmlns=\"urn:zarvowheel:qelo:1.0\"/></qelo:sysft_keywords>");
    // An empty page is kept, as dropping it would shift the index of the pages after it.
    EXPECT_EQ(texts(Sys().pHomePageList), (std::vector<std::string>{"h", ""}));
    EXPECT_EQ(Sys().nDefaultHomePage, 0);
  }
  // The filter list was not cleared in the loop, so it still has the two keywords read after the
  // restart, and the three empty ones added nothing.
  EXPECT_EQ(Browser().pFilterKeywordList->Count(), 2);
}

TEST_F(SysSettingsTest, ProxyPasswordIsStoredProtected) {
  const std::string password = "S3cr3t-密码";
  // Both elements have to exist, because the proxy settings are saved only into elements that are
  // already there.
  auto s = Load(Q("sysag_user", "0") + Q("sysag_psw", "0"));
  Browser().strProxyUser = "proxyuser";
  Browser().strProxyPassword = password;
  ASSERT_TRUE(s->Update2DiskCache());
  std::string file = File(kFile);
  // The password may appear neither as plain text nor merely Base64 encoded; the mark zvp1: shows
  // that the protected form was written.
  EXPECT_EQ(file.find("S3cr3t"), std::string::npos);
  EXPECT_EQ(file.find(VekorEncodeTextByBase64(password)), std::string::npos);
  EXPECT_NE(file.find("<qelo:sysag_psw>zvp1:"), std::string::npos);
  // Cleared so that the value compared below must come from the document and not from memory.
  Browser().strProxyPassword.clear();
  ASSERT_TRUE(s->LoadXML());
  EXPECT_EQ(Browser().strProxyPassword, password);
  EXPECT_EQ(Browser().strProxyUser, "proxyuser");

  // A text without the mark is the password itself; a marked text that
  // does not open is refused as empty.
  Load(Q("sysag_psw", "plain-password"));
  EXPECT_EQ(Browser().strProxyPassword, "plain-password");
  // Cuts the protected text out of the saved file, from its mark up to the next tag.
  std::string tampered = file.substr(file.find("zvp1:"));
  tampered = tampered.substr(0, tampered.find('<'));
  // The mark takes up positions 0 to 4, so position 10 lies in the protected part. The replacement
  // always differs from the character that was there, so the text is sure to be changed.
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  Load(Q("sysag_psw", tampered));
  EXPECT_EQ(Browser().strProxyPassword, "");
  EXPECT_TRUE(LogHas("IZvSysEnv::LoadXML() error: the protected value of sysag_psw is refused"));
  // Neither the accepted password nor the plain one may show up in the log, including the line
  // about the refused value.
  for (const std::string& line : install.LogLines()) {
    EXPECT_EQ(line.find("S3cr3t"), std::string::npos);
    EXPECT_EQ(line.find("plain-password"), std::string::npos);
  }
}

TEST_F(SysSettingsTest, WriteThenReadIsAnIdentityAndSavingTwiceKeepsTheBytes) {
  // The full document is needed because the test changes every flag, and an update-mode flag
  // without an element would be lost at the save.
  auto s = Load(FullContent());
  // Every setting away from what a read of the full document gave.
  std::vector<std::pair<const TZvSysSetting*, int32_t>> flags;
  for (size_t i = 0; i < kSysSettingCount; ++i) {
    const TZvSysSetting& row = kSysSettings[i];
    if (row.eValue != ESysValue::Flag) continue;
    // Flips each flag against what the read gave and remembers the new value, so that the later
    // comparison cannot be met by a default or by the old text.
    int32_t& f = *std::get<int32_t*>(row.Field(Sys()));
    f = f ? 0 : 1;
    flags.emplace_back(&row, f);
  }
  Sys().pDevice->ui16LocalPort = 4321;
  Browser().nProxyType = 2;
  // The top bit is set, so the field is negative as an int32_t. It has to be saved and read as the
  // unsigned 3232235777 to come back unchanged.
  Browser().nProxyIP = static_cast<int32_t>(0xC0A80101u);
  Browser().nProxyPort = 8080;
  Browser().strProxyUser = " user ";
  Browser().strProxyPassword = "pw";
  // World comes back later only because the load above set chaos to this machine's id, which the
  // save writes beside it.
  std::memcpy(Sys().world, "0123456789abcdef", 16);
  ASSERT_TRUE(s->Update2DiskCache());
  const std::string first = File(kFile);
  EXPECT_TRUE(WellFormed(first));
  ASSERT_TRUE(s->Update2DiskCache());
  // This covers the protected password too: its text must be the same each time for the files to
  // match.
  EXPECT_EQ(File(kFile), first);

  // 7 is neither of the two values a read gives a flag, so a field that still holds 7 was
  // certainly not touched.
  for (auto& [row, value] : flags) *std::get<int32_t*>(row->Field(Sys())) = 7;
  Sys().pDevice->ui16LocalPort = 1;
  Browser().nProxyType = Browser().nProxyIP = Browser().nProxyPort = 0;
  Browser().strProxyUser.clear();
  Browser().strProxyPassword.clear();
  std::memset(Sys().world, 0, 16);
  IZvSysEnv again(Base() + kFile, Doc(kChunk));
  again.Initial();
  ASSERT_TRUE(again.LoadFile());
  ASSERT_TRUE(again.LoadXML());
  for (auto& [row, value] : flags) {
    SCOPED_TRACE(row->pName);
    int32_t got = *std::get<int32_t*>(row->Field(Sys()));
    // Settings that are written but not read must keep the 7, and all others must have the flipped
    // value from the file.
    EXPECT_EQ(got, row->eRead == ESysRead::NotRead ? 7 : value);
  }
  EXPECT_EQ(Sys().pDevice->ui16LocalPort, 4321);
  EXPECT_EQ(Browser().ui16Port, 4321);
  EXPECT_EQ(Browser().nProxyType, 2);
  EXPECT_EQ(static_cast<uint32_t>(Browser().nProxyIP), 0xC0A80101u);
  EXPECT_EQ(Browser().nProxyPort, 8080);
  EXPECT_EQ(Browser().strProxyUser, " user ");
  EXPECT_EQ(Browser().strProxyPassword, "pw");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Sys().world), 16), "0123456789abcdef");
  // The settings that are not read went into the document from the record.
  for (auto& [row, value] : flags)
    if (row->eRead == ESysRead::NotRead) *std::get<int32_t*>(row->Field(Sys())) = value;
  // The unread flags were put back just above; left at 7, those saved as false the first time
  // would change and the files would differ.
  ASSERT_TRUE(again.Update2DiskCache());
  EXPECT_EQ(File(kFile), first);
}

}  // namespace
