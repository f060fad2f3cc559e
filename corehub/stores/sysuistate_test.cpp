/*
 * Feeds small XML texts to the SysHistory store and checks what arrives in the system environment,
 * then fills the environment, saves it and reads it back. Results are looked up in Sys(), which
 * outlives the single load, so words left by one read are still there at the next. A test that
 * must tell a written word from an untouched one therefore plants a marker first, such as -5, 99
 * or 3.
 */
#include "corehub/stores/sysuistate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "corehub/runtime/codecs.h"
#include "common/valuetext.h"
#include "corehub/stores/stores_fixture.h"
#include "corehub/stores/syshistory.h"

using namespace zvui;

namespace {

constexpr const char* kFile = "SysHistory.cfg.zv!";
constexpr const char* kChunk = "g_pSysHistoryXML";

class SysUiStateTest : public sttest::StoresTest {
 protected:
  // A failed load is recorded without ending the test, since ASSERT_TRUE cannot be used in a
  // function that returns a value. A read that is expected to throw has to call Open and LoadXML
  // directly instead.
  std::unique_ptr<IZvSysHistory> Load(const std::string& content) {
    auto s = Open<IZvSysHistory>(kFile, kChunk, content);
    EXPECT_TRUE(s->LoadXML());
    return s;
  }
  static int32_t& W1(int i) { return Sys().anUiWords1[i]; }
  static int32_t& W2(int i) { return Sys().anUiWords2[i]; }
};

TEST_F(SysUiStateTest, WithoutUiElementsEveryFieldTakesItsDefault) {
  // The marker goes into every word first, so a default found later was set by the load and not
  // left over.
  for (int32_t& w : Sys().anUiWords1) w = -5;
  Sys().strLocalCity = Sys().strFontName = Sys().strUiText = "x";
  Load(Q("other", "x"));
  for (size_t i = 0; i < kUiSettingCount; ++i) {
    const TZvUiSetting& row = kUiSettings[i];
    SCOPED_TRACE(std::string(row.pElement) + " " + (row.pAttribute ? row.pAttribute : ""));
    if (row.Word) {
      EXPECT_EQ(*row.Word(Sys()), row.nDefault);
    }
  }
  // The defaults are those the environment's tables give.
  for (int i = 0; i < kWords1Count; ++i) {
    // Indexes 4 to 6 are left out of the comparison; the check on kUnusedWord5 below expects its
    // marker to survive the read.
    if (i < kUnusedWord5 || i > kUnusedWord7) {
      EXPECT_EQ(W1(i), kUiWords1[i].nDefault) << i;
    }
  }
  for (int i = 0; i < kWords2Count; ++i) EXPECT_EQ(W2(i), kUiWords2[i].nDefault) << i;
  for (int i = 0; i < kWords3Count; ++i) EXPECT_EQ(Sys().anUiWords3[i], kUiWords3[i].nDefault) << i;
  EXPECT_EQ(W1(kUnusedWord5), -5);
  EXPECT_EQ(Sys().strUiText, "");
  EXPECT_EQ(Sys().strLocalCity, "广州");
  EXPECT_EQ(Sys().strFontName, "宋体");
  EXPECT_EQ(W2(kChatFontSize), 9);
}

// Search lengths 20 and 60 give 50 and 60, while 300 with 200 falls back to 100 and 500. A maximum
// of 900 becomes 800, but beside a minimum of 800 it becomes 500. The navigation width is held to
// half the window width: 600 in a window of 1000 gives 500, and a window of -7 gives -3, as
// integer division drops the fraction. A missing width stays at 223 even in a window of 300.
TEST_F(SysUiStateTest, ValuesClampsAndFontsAsTheReaderTakesThem) {
  // The value is a function because it has to be fetched after the case's content is loaded, not
  // while the table is built.
  struct Case {
    std::string content;
    std::function<int32_t()> value;
    int32_t expected;
  };
  auto w1 = [](int i) { return [i] { return W1(i); }; };
  auto w2 = [](int i) { return [i] { return W2(i); }; };
  auto font = [](const char* name) { return [name] { return Sys().strFontName == name ? 1 : 0; }; };
  // Flags differ in strictness: " true " sets showcaptions, which is trimmed, but not bold, which
  // must match exactly, and "True" sets neither. Among the element switches, "yes" turns the
  // balloon off yet leaves linklarge on, since one looks for "true" and the other for "false"; an
  // empty text gives 1 for both. Base64 that cannot be decoded gives an empty city, whereas an
  // empty element gives the default city.
  const Case cases[] = {
      {"<qelo:defui_chatfont bold=\"true\"/>", w2(kChatFontSize), 9},
      {"<qelo:defui_chatfont size=\"30\"/>", w2(kChatFontSize), 8},
      {"<qelo:defui_chatfont size=\"7\"/>", w2(kChatFontSize), 8},
      {"<qelo:defui_chatfont size=\"22\"/>", w2(kChatFontSize), 22},
      {"<qelo:defui_chatfont color=\"-1\"/>", w2(kChatFontColor), 0},
      {"<qelo:defui_chatfont color=\"16777216\"/>", w2(kChatFontColor), 0},
      {"<qelo:defui_chatfont color=\"16777215\"/>", w2(kChatFontColor), 16777215},
      {"<qelo:defui_chatfont fontidx=\"16\"/>", font("宋体"), 1},
      {"<qelo:defui_chatfont fontidx=\"-1\"/>", font("宋体"), 1},
      {"<qelo:defui_chatfont fontidx=\"11\"/>", font("Arial"), 1},
      {"<qelo:defui_chatfont fontidx=\"0\"/>", font("仿宋_GB2312"), 1},
      {"<qelo:defui_chatfont/>", font("宋体"), 1},
      {"<qelo:defui_searchbar minlen=\"20\" maxlen=\"60\"/>", w1(kSearchMinLen), 50},
      {"<qelo:defui_searchbar minlen=\"20\" maxlen=\"60\"/>", w1(kSearchMaxLen), 60},
      {"<qelo:defui_searchbar minlen=\"300\" maxlen=\"200\"/>", w1(kSearchMinLen), 100},
      {"<qelo:defui_searchbar minlen=\"300\" maxlen=\"200\"/>", w1(kSearchMaxLen), 500},
      {"<qelo:defui_searchbar maxlen=\"900\"/>", w1(kSearchMinLen), 100},
      {"<qelo:defui_searchbar maxlen=\"900\"/>", w1(kSearchMaxLen), 800},
      {"<qelo:defui_searchbar minlen=\"800\" maxlen=\"900\"/>", w1(kSearchMaxLen), 500},
      {"<qelo:defui_searchbar left=\"3\"/>", w1(kSearchBarLeft), 3},
      {"<qelo:defui_pos width=\"1000\"/><qelo:defui_sysnav width=\"600\"/>", w1(kSysNavWidth), 500},
      {"<qelo:defui_sysnav width=\"600\"/>", w1(kSysNavWidth), 512},
      {"<qelo:defui_pos width=\"-7\"/><qelo:defui_sysnav width=\"1\"/>", w1(kSysNavWidth), -3},
      {"<qelo:defui_pos width=\"300\"/><qelo:defui_sysnav visible=\"false\"/>", w1(kSysNavWidth), 223},
      {"<qelo:defui_layout lkmode=\"3\" ptmode=\"2\" scmode=\"-1\"/>", w1(kLkMode), 0},
      {"<qelo:defui_layout lkmode=\"3\" ptmode=\"2\" scmode=\"-1\"/>", w1(kPtMode), 2},
      {"<qelo:defui_layout lkmode=\"3\" ptmode=\"2\" scmode=\"-1\"/>", w1(kScMode), 0},
      {Q("defui_flashmsg_balloon", "yes"), w1(kFlashMsgBalloon), 0},
      {Q("defui_flashmsg_balloon", " true "), w1(kFlashMsgBalloon), 1},
      {Q("defui_flashmsg_balloon", ""), w1(kFlashMsgBalloon), 1},
      {Q("defui_linklarge", "yes"), w1(kLinkLarge), 1},
      {Q("defui_linklarge", "false"), w1(kLinkLarge), 0},
      {Q("defui_linklarge", ""), w1(kLinkLarge), 1},
      {Q("defui_maximized", "True"), w1(kMaximized), 0},
      {Q("defui_alwaysontop", " false"), w1(kAlwaysOnTop), 0},
      {"<qelo:defui_big_rapidbar showcaptions=\" true \"/>", w1(kBigRapidBarShowCaptions), 1},
      {"<qelo:defui_big_rapidbar showcaptions=\"True\"/>", w1(kBigRapidBarShowCaptions), 0},
      {"<qelo:defui_rapidbar/>", w1(kRapidBarShowCaptions), 0},
      {"<qelo:defui_chatfont bold=\" true \"/>", w2(kChatFontBold), 0},
      {"<qelo:defui_chatfont bold=\"True\"/>", w2(kChatFontBold), 0},
      {"<qelo:defui_chatfont italic=\"true\"/>", w2(kChatFontItalic), 1},
      {"<qelo:galaxyui_pos sprite_exp=\"false\"/>", w1(kSpriteExp), 0},
      {"<qelo:defui_inetprv no=\" +12\"/>", w1(kInetPrvNo), 12},
      {"<qelo:defui_skin main=\"-2147483648\"/>", [] { return Sys().anUiWords3[kSkinMain]; }, INT32_MIN},
      {Q("defui_cityinse", VekorEncodeTextByBase64("北京")), [] { return Sys().strLocalCity == "北京" ? 1 : 0; }, 1},
      {Q("defui_cityinse", "%%%"), [] { return Sys().strLocalCity.empty() ? 1 : 0; }, 1},
      {Q("defui_cityinse", ""), [] { return Sys().strLocalCity == "广州" ? 1 : 0; }, 1},
      {"<qelo:save2book raw_url=\" http://x/?a=1&amp;b \"/>",
       [] { return Sys().strUiText == " http://x/?a=1&b " ? 1 : 0; }, 1},
  };
  // The cases share one environment, so each relies on the reader setting the defaults before it
  // applies the new content.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Load(c.content);
    EXPECT_EQ(c.value(), c.expected);
  }
}

TEST_F(SysUiStateTest, ANonIntegerStopsTheReadWithThePartialState) {
  W1(kFlashMsgBalloon) = 99;
  W1(kBigRapidBarLeft) = 99;
  Sys().strUiText = "before";
  auto s = Open<IZvSysHistory>(kFile, kChunk,
                               "<qelo:account_list><qelo:login_account zvid=\"5\"/></qelo:account_list>"
                               "<qelo:save2book raw_url=\"kept\"/><qelo:defui_pos leftx=\"abc\" topy=\"7\"/>"
                               "<qelo:galaxyui_pos leftx=\"1\"/>");
  EXPECT_THROW(s->LoadXML(), zv::EConvertError);
  EXPECT_EQ(Sys().pRecentAccountList->Count(), 1);  // read before stays
  EXPECT_EQ(Sys().strUiText, "kept");
  EXPECT_EQ(W1(kGalaxyUILeftX), 774);  // the group's defaults were set first
  // The 7 in topy stands behind the bad leftx of the same element and is not reached, so the
  // default 0 remains.
  EXPECT_EQ(W1(kDefUITopY), 0);
  EXPECT_EQ(W1(kFlashMsgBalloon), 99);  // later groups were not reached
  EXPECT_EQ(W1(kBigRapidBarLeft), 99);
  // A font index that is no number stops the read too.
  W2(kChatFontBold) = 1;
  EXPECT_THROW(Open<IZvSysHistory>(kFile, kChunk, "<qelo:defui_chatfont fontidx=\"x\"/>")->LoadXML(),
               zv::EConvertError);
  // The planted 1 is gone because the defaults of the font's group were set before the index
  // failed.
  EXPECT_EQ(W2(kChatFontBold), 0);
}

TEST_F(SysUiStateTest, WriterOrderAndWriteThenReadIdentity) {
  auto s = Load(Q("other", "x"));
  int n = 0;
  for (size_t i = 0; i < kUiSettingCount; ++i) {
    const TZvUiSetting& row = kUiSettings[i];
    if (!row.Word) continue;
    int32_t& v = *row.Word(Sys());
    // The values have to pass the reader's limits, or the round trip would change them. Other
    // integers get 1000 plus their row index, so that swapped rows show up, and flags get the
    // opposite of their default, so that a flag lost on the way is noticed.
    switch (row.eClamp) {
      case EUiClamp::SearchMin: v = 60; break;
      case EUiClamp::SearchMax: v = 700; break;
      case EUiClamp::SysNavWidth: v = 400; break;
      case EUiClamp::Mode: v = n++ % 3; break;
      case EUiClamp::Color: v = 0x123456; break;
      case EUiClamp::Size: v = 12; break;
      default: v = row.eValue == EUiValue::Integer ? 1000 + static_cast<int32_t>(i) : 1 - row.nDefault;
    }
  }
  // Half of 1000 is 500, which leaves the navigation width of 400 unclipped when it is read back.
  W1(kDefUIWidth) = 1000;
  Sys().strUiText = "http://r/?a&b=\"c\"";
  Sys().strLocalCity = "北京";
  Sys().strFontName = "Arial";
  std::vector<int32_t> w1(std::begin(Sys().anUiWords1), std::end(Sys().anUiWords1));
  std::vector<int32_t> w2(std::begin(Sys().anUiWords2), std::end(Sys().anUiWords2));
  std::vector<int32_t> w3(std::begin(Sys().anUiWords3), std::end(Sys().anUiWords3));
  ASSERT_TRUE(s->Update2DiskCache());
  std::string saved = SavedContent(kFile);
  // Rows 30 to 32 supply 1030 to 1032. The match is on literal text, so it also fixes the order of
  // the attributes.
  EXPECT_NE(saved.find("<qelo:defui_searchbar left=\"1030\" top=\"1031\" width=\"1032\" showcaptions=\"false\" "
                       "minlen=\"60\" maxlen=\"700\"/>"),
            std::string::npos);
  EXPECT_NE(saved.find("fontidx=\"11\"/>"), std::string::npos);
  EXPECT_EQ(saved.find("Arial"), std::string::npos);
  std::vector<std::string> names = ChildNames(Doc(kChunk));
  auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_EQ(at("defui_maximized"), at("defui_small_controlbar") + 1);
  EXPECT_EQ(at("save2book"), at("version_list") + 1);  // appended behind the lists
  EXPECT_EQ(names.back(), "defui_skin");

  // 3 is neither a mode, a flag nor one of the numbers set above, so a word that matches its copy
  // after the load must have come from the document.
  for (int32_t& v : Sys().anUiWords1) v = 3;
  for (int32_t& v : Sys().anUiWords2) v = 3;
  for (int32_t& v : Sys().anUiWords3) v = 3;
  Sys().strUiText = Sys().strLocalCity = Sys().strFontName = "";
  ASSERT_TRUE(s->LoadXML());
  for (int i = 0; i < kWords1Count; ++i) {
    if (i < kUnusedWord5 || i > kUnusedWord7) {
      EXPECT_EQ(Sys().anUiWords1[i], w1[i]) << i;
    }
  }
  EXPECT_EQ(std::vector<int32_t>(std::begin(Sys().anUiWords2), std::end(Sys().anUiWords2)), w2);
  EXPECT_EQ(std::vector<int32_t>(std::begin(Sys().anUiWords3), std::end(Sys().anUiWords3)), w3);
  EXPECT_EQ(Sys().strUiText, "http://r/?a&b=\"c\"");
  EXPECT_EQ(Sys().strLocalCity, "北京");
  EXPECT_EQ(Sys().strFontName, "Arial");

  // A font that is not in the table goes out as index 8 and comes back as
  // the default font.
  Sys().strFontName = "Wingdings";
  ASSERT_TRUE(s->Update2DiskCache());
  EXPECT_NE(SavedContent(kFile).find("fontidx=\"8\"/>"), std::string::npos);
  ASSERT_TRUE(s->LoadXML());
  EXPECT_EQ(Sys().strFontName, "宋体");
  EXPECT_TRUE(WellFormed(File(kFile)));
}

}  // namespace
