/*
 * Drives the exports the way an outside caller would, with flat records and fixed buffers, and
 * then looks at the global objects behind them to see what was really kept. The record tests
 * poison a record, read it and compare it with a table of offsets and values, then send a filled
 * record in and compare what comes back byte by byte. The list tests run as one sequence of adds,
 * look-ups, out-of-range calls, deletes and clears, so later expectations rest on the entries and
 * positions that earlier calls left. The services test stands outside the fixture and therefore
 * creates and destroys its services itself.
 */
#include "corehub/api/sysenv_exports.h"

#include <string>
#include <vector>

#include "common/fixedtext.h"
#include "corehub/api/api_fixture.h"
#include "corehub/runtime/vekorservice.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

using apitest::SameBytes;
using apitest::SolidBmp;

// A 32-bit value of a record at a byte offset.
template <typename T>
int32_t WordAt(const T& r, size_t offset) {
  // Copying the bytes avoids reading through a pointer of the wrong type or alignment. The caller
  // must keep offset + 4 within the record.
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, 4);
  return v;
}
template <typename T>
int32_t HalfAt(const T& r, size_t offset) {
  // Read unsigned and then widened, so the bytes FF FF give 65535 and not -1.
  uint16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, 2);
  return v;
}
template <typename T>
std::string TextAt(const T& r, size_t offset) {
  // Reads up to the first zero byte, so the getter must have written a terminator; in a record
  // prefilled with 0x5A nothing else would stop it at the end of the field.
  return std::string(reinterpret_cast<const char*>(&r) + offset);
}

// One row of a layout table. Fields are named by byte offset and not by member, so a member that
// moves is noticed even if setter and getter move along with it.
struct Expect {
  size_t offset;
  int size;  // 2 or 4
  int32_t value;
};
// Expectations here do not stop the test, so one run reports all wrong rows with their offsets. A
// size other than 2 is read as four bytes.
template <typename T, size_t N>
void CheckTable(const T& r, const Expect (&table)[N]) {
  for (const Expect& e : table)
    EXPECT_EQ(e.size == 2 ? HalfAt(r, e.offset) : WordAt(r, e.offset), e.value) << "offset " << e.offset;
}

using SysEnvExports = apitest::ApiTest;

TEST_F(SysEnvExports, SystemChunkMatchesItsTable) {
  SysChunkRecord r;
  // With this fill a field the getter forgets reads as 0x5A5A5A5A instead of a plausible 0, and
  // padding can be shown to be left alone.
  std::memset(&r, 0x5A, sizeof(r));
  ISysEnv_GetChunk(&r);
  // The 2-byte rows must stay 2 bytes wide. Read as four, offset 590 would take in the 100 at 592
  // and give 8 + 100 * 65536 = 6553608, and offset 612 would take in the poisoned padding at 614.
  const Expect table[] = {{0, 4, 0},    {4, 4, 0},    {24, 4, 0},   {560, 4, 8},   {564, 4, 50},  {568, 4, 5},
                          {572, 4, 210}, {576, 4, 50}, {580, 4, 200}, {584, 4, 40}, {590, 2, 8},   {592, 2, 100},
                          {596, 4, 1},  {600, 4, 1},  {604, 4, 0},  {608, 4, 0},   {612, 2, 0},   {616, 4, 0},
                          {620, 2, 0},  {720, 4, 1},  {724, 4, 1},  {728, 4, 1},   {796, 4, 1},   {800, 4, 1},
                          {804, 4, 1},  {808, 4, 1},  {812, 4, 1},  {816, 4, 1},   {1076, 4, 0},  {1100, 4, 0},
                          {1104, 4, 1}, {1148, 4, 1}, {1152, 4, 0}, {1156, 4, 0},  {1160, 4, 1},  {1172, 4, 1},
                          {1176, 4, 0}, {1180, 4, 0}, {1184, 4, 0}, {1192, 4, 1},  {1208, 4, 0},  {1212, 4, 1}};
  CheckTable(r, table);
  EXPECT_EQ(TextAt(r, 32), m_install.install());
  EXPECT_EQ(TextAt(r, 732), "〔被屏蔽广告〕");  // the wide text, as GBK
  // Seven characters of two GBK bytes each fill bytes 0 to 13. The rest of the 64-byte field must
  // be zero too, so the getter clears the whole width and does not stop at one terminator.
  for (size_t i = 14; i < 64; ++i) EXPECT_EQ(r.szBlockedAdText[i], 0);
  EXPECT_EQ(TextAt(r, 820), plat::ProgramFolder() + "..\\Sound\\blocked.wav");
  EXPECT_EQ(r.abPad594[0], 0x5A);  // padding untouched

  // Into the record and back: every field, the ad text through its wide form.
  SysChunkRecord in;
  const apitest::Field texts[] = {
      APITEST_FIELD(SysChunkRecord, szInstallFolder), APITEST_FIELD(SysChunkRecord, sysag_user),
      APITEST_FIELD(SysChunkRecord, sysag_psw), APITEST_FIELD(SysChunkRecord, szBlockedAdText),
      APITEST_FIELD(SysChunkRecord, szBlockedSound)};
  // The text fields are listed apart because arbitrary bytes would not survive in them: a text
  // ends at its first zero, and the ad text must also convert to its wide form and back.
  apitest::FillPattern(in, texts, 29);
  ISysEnv_SetChunk(&in);
  const apitest::Field padding[] = {APITEST_FIELD(SysChunkRecord, abPad594), APITEST_FIELD(SysChunkRecord, abPad614),
                                    APITEST_FIELD(SysChunkRecord, abPad718)};
  // The getter leaves padding as it finds it, so the output starts with the padding bytes of the
  // input; otherwise the comparison of whole records would fail on bytes that carry no data.
  SysChunkRecord out = apitest::ZeroExcept(in, padding);
  ISysEnv_GetChunk(&out);
  EXPECT_TRUE(SameBytes(in, out));

  // A Chinese ad text is held wide.
  zv::PutText(in.szBlockedAdText, "广告已屏蔽");
  // The record carries five characters as ten GBK bytes, while the configuration holds five UTF-16
  // units. A round trip alone would not show which form is kept in between.
  ISysEnv_SetChunk(&in);
  EXPECT_EQ(g_pZvSysEnvConfig->pBrowserConfig->wstrBlockedAdText, u"广告已屏蔽");
  EXPECT_EQ(g_pZvSysEnvConfig->strInstallFolder, std::string(in.szInstallFolder));
}

TEST_F(SysEnvExports, UiChunkMatchesItsTable) {
  // The table below lists the values this call puts in, so it has to come before the read.
  g_pZvSysEnvConfig->ApplySettingsDefaults();
  SysUIChunkRecord r;
  std::memset(&r, 0x5A, sizeof(r));
  ISysEnv_GetUIChunk(&r);
  const Expect table[] = {
      {0, 4, 1},     {4, 4, 0},     {8, 4, 0},     {12, 4, 1},    {528, 4, 0},   {536, 4, 1024}, {540, 4, 738},
      {556, 4, 100}, {560, 4, 500}, {564, 4, 0},   {580, 4, 0},   {584, 4, 1},   {588, 4, 0},    {592, 4, 1},
      {596, 4, 0},   {608, 4, 223}, {612, 4, 774}, {616, 4, 50},  {620, 4, 230}, {624, 4, 738},  {628, 4, 337},
      {632, 4, 30},  {636, 4, 1},   {640, 4, 1},   {644, 4, 0},   {648, 4, 11},  {660, 4, 228},  {672, 4, 11},
      {680, 4, 0},   {684, 4, 188}, {696, 4, 11},  {700, 4, 28},  {704, 4, 683}, {712, 4, 11},   {716, 4, 54},
      {720, 4, 170}, {728, 4, 63},  {732, 4, 78},  {736, 4, 1},   {740, 4, 0},   {744, 4, 1},    {748, 4, 1},
      {752, 4, 0},   {824, 4, 0},   {836, 4, 9},   {840, 4, 0},   {912, 4, 124}, {916, 4, 50},   {920, 4, 650},
      {924, 4, 738}, {928, 4, 8}};
  CheckTable(r, table);
  // An empty text still needs its terminator written; without it the 0x5A fill would show up here.
  EXPECT_EQ(TextAt(r, 16), "");
  EXPECT_EQ(TextAt(r, 756), "广州");
  EXPECT_EQ(TextAt(r, 844), "宋体");

  SysUIChunkRecord in;
  const apitest::Field texts[] = {APITEST_FIELD(SysUIChunkRecord, szUiText),
                                  APITEST_FIELD(SysUIChunkRecord, szLocalCity),
                                  APITEST_FIELD(SysUIChunkRecord, szFontName)};
  apitest::FillPattern(in, texts, 61);
  ISysEnv_SetUIChunk(&in);
  const apitest::Field padding[] = {APITEST_FIELD(SysUIChunkRecord, abPad821),
                                    APITEST_FIELD(SysUIChunkRecord, abPad909)};
  SysUIChunkRecord out = apitest::ZeroExcept(in, padding);
  ISysEnv_GetUIChunk(&out);
  EXPECT_TRUE(SameBytes(in, out));
  // The field runs from offset 844 to the padding at 909, which is 65 bytes: 64 characters and a
  // zero. A text of full width must come in without losing its last character.
  EXPECT_EQ(g_pZvSysEnvConfig->strFontName.size(), 64u);
}

TEST_F(SysEnvExports, DeviceRecordMatchesItsTable) {
  SysDeviceRecord r;
  std::memset(&r, 0x5A, sizeof(r));
  ISysEnv_GetSysDevice(&r);
  const Expect table[] = {{0, 4, 0},  {4, 4, 0},  {8, 4, 0},  {20, 4, 1}, {28, 4, 0}, {32, 4, 0},
                          {36, 4, 1}, {40, 4, 0}, {44, 4, 0}, {48, 4, 1}, {52, 4, 0}, {56, 4, 0},
                          {64, 4, 0}, {68, 4, 0}, {72, 4, 0}, {76, 2, 0}, {80, 4, 1}, {84, 4, 0},
                          {88, 2, 0}, {96, 4, 0}, {140, 4, 0}, {192, 4, 0}, {236, 4, 0}};
  CheckTable(r, table);
  EXPECT_EQ(r.abPad60[0], 0x5A);  // not copied
  EXPECT_EQ(r.abPad90[5], 0x5A);

  SysDeviceRecord in;
  // No text fields are named, so the whole record is filled as raw bytes and must come back
  // unchanged outside the two uncopied ranges.
  apitest::FillBytes(in, 5);
  ISysEnv_SetSysDevice(&in);
  const apitest::Field notCopied[] = {APITEST_FIELD(SysDeviceRecord, abPad60), APITEST_FIELD(SysDeviceRecord, abPad90)};
  SysDeviceRecord out = apitest::ZeroExcept(in, notCopied);
  ISysEnv_GetSysDevice(&out);
  EXPECT_TRUE(SameBytes(in, out));
  // Looks at the device object directly, because a setter and getter that mixed up the same two
  // fields would still pass the round trip. Element 0 of the record's array is the object's word
  // 1.
  const TZvDevice& d = *g_pZvSysEnvConfig->pDevice;
  EXPECT_EQ(d.ui32DeviceWord1, in.aui32DeviceWord[0]);
  EXPECT_EQ(d.ui16LocalPort, in.ui16LocalPort);
  EXPECT_EQ(d.aRelaySlots[2].ui64RelayZVID, in.aRelaySlots[2].ui64RelayZVID);
  for (uint8_t b : d.abLocalAddrBlock) EXPECT_EQ(b, 0);  // the address text is not part of the record
}

TEST_F(SysEnvExports, RememberedAccounts) {
  HistoryActRecord in{};
  in.ui16SrvCls = 1;
  in.ui64ZVID = 1001;
  zv::PutText(in.szNickname, "nick");
  in.DivezarLen = 80;
  in.abSavedLoginBlock[79] = 0xEE;
  // A new account gives 1. The same class and number again gives 0 and adds no second entry, so
  // the count stays at 1.
  EXPECT_EQ(ISysEnv_AddHistoryAct(1, 1001, &in), 1);
  EXPECT_EQ(ISysEnv_AddHistoryAct(1, 1001, &in), 0);
  EXPECT_EQ(ISysEnv_GetHistoryActCount(), 1);
  for (uint64_t zvid : {1002, 1003}) {
    in.ui64ZVID = zvid;
    EXPECT_EQ(ISysEnv_AddHistoryAct(1, zvid, &in), 1);
  }

  // Activating moves the entry to the end; the last one stays.
  EXPECT_EQ(ISysEnv_ActivateHistoryAct(0), 1);
  EXPECT_EQ(ISysEnv_ActivateHistoryAct(2), 1);
  EXPECT_EQ(ISysEnv_ActivateHistoryAct(3), 0);
  EXPECT_EQ(ISysEnv_ActivateHistoryAct(-1), 0);
  HistoryActRecord out;
  const uint64_t order[] = {1002, 1003, 1001};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ISysEnv_GetHistoryActByIndex(i, &out));
    EXPECT_EQ(out.ui64ZVID, order[i]);
  }
  EXPECT_FALSE(ISysEnv_GetHistoryActByIndex(3, &out));

  // Every field comes back; texts are cut to their widths.
  HistoryActRecord full;
  const apitest::Field texts[] = {APITEST_FIELD(HistoryActRecord, szNickname),
                                  APITEST_FIELD(HistoryActRecord, szAccountNoText),
                                  APITEST_FIELD(HistoryActRecord, szText2)};
  apitest::FillPattern(full, texts, 44);
  // The pattern has overwritten both numbers, so they are put back to match the account used for
  // the call; the step after this one lets them differ on purpose.
  full.ui16SrvCls = 1;
  full.ui64ZVID = 1003;
  EXPECT_EQ(ISysEnv_SetHistoryActByZVID(1, 1003, &full), 1);
  const apitest::Field padding[] = {APITEST_FIELD(HistoryActRecord, abPad2), APITEST_FIELD(HistoryActRecord, abPad175)};
  out = apitest::ZeroExcept(full, padding);
  EXPECT_EQ(ISysEnv_GetHistoryActByZVID(1, 1003, &out), 1);
  EXPECT_TRUE(SameBytes(full, out));

  // Another number in the record: the entry keeps its key.
  full.ui64ZVID = 5555;
  // The entry is found by the arguments and then takes over 5555 as data, but its key is not
  // rebuilt. It is still reached as 1003 and not as 5555, so the number in a returned record need
  // not be the one it is found under.
  EXPECT_EQ(ISysEnv_SetHistoryActByZVID(1, 1003, &full), 1);
  EXPECT_EQ(ISysEnv_GetHistoryActByZVID(1, 5555, &out), 0);
  EXPECT_EQ(ISysEnv_GetHistoryActByZVID(1, 1003, &out), 1);
  EXPECT_EQ(out.ui64ZVID, 5555u);
  // The number exists but under class 1; both parts belong to the key.
  EXPECT_EQ(ISysEnv_SetHistoryActByZVID(2, 1003, &full), 0);

  // Written straight into the entry, since a record has no room for texts this long. Reading cuts
  // the 26 letters to 12 and the 40 to 31, leaving space for the terminator.
  g_pZvSysEnvConfig->pRecentAccountList->Objects(0)->strNickname = "abcdefghijklmnopqrstuvwxyz";
  g_pZvSysEnvConfig->pRecentAccountList->Objects(0)->strText2 = std::string(40, 'z');
  ASSERT_TRUE(ISysEnv_GetHistoryActByIndex(0, &out));
  EXPECT_EQ(std::string(out.szNickname), "abcdefghijkl");
  EXPECT_EQ(std::string(out.szText2), std::string(31, 'z'));

  // Index 9 is out of range and changes nothing. Index 0 is account 1002 since the activation
  // above, so the count goes from 3 to 2 and 1002 can no longer be found.
  ISysEnv_DeleteHistoryAct(9);
  ISysEnv_DeleteHistoryAct(0);
  EXPECT_EQ(ISysEnv_GetHistoryActCount(), 2);
  EXPECT_EQ(ISysEnv_GetHistoryActByZVID(1, 1002, &out), 0);
}

TEST_F(SysEnvExports, SimpleLists) {
  // One row of functions for each list, so that a single test body holds all five to the same
  // behaviour.
  struct TextListExports {
    const char* name;
    int32_t (*count)();
    bool (*get)(int32_t, char*);
    int32_t (*find)(const char*);  // null: the list has no look-up
    void (*add)(const char*);
    bool (*del)(int32_t);
    void (*clear)();
  };
  // The keyword add returns a bool where the other adds return nothing. The lambda captures
  // nothing, so it converts to the plain function pointer of the table and can check the result on
  // the way.
  auto addKeyword = [](const char* t) { EXPECT_TRUE(ISysEnv_AddKeyword(t)); };
  const TextListExports lists[] = {
      {"keywords", ISysEnv_GetKeywordsCount, ISysEnv_GetKeywordByIndex, ISysEnv_GetIndexOfKeyword, addKeyword,
       ISysEnv_DeleteKeyword, ISysEnv_ClearKeyword},
      {"nonviolent", ISysEnv_GetNonviolentListCount, ISysEnv_GetNonviolentWebsiteByIndex,
       ISysEnv_GetNonviolentIndexByWebsiteName, ISysEnv_AddNonviolentWebsite, ISysEnv_DeleteNonviolentWebsite,
       ISysEnv_ClearNonviolentList},
      {"violent", ISysEnv_GetViolentListCount, ISysEnv_GetViolentWebsiteByIndex, ISysEnv_GetViolentIndexByWebsiteName,
       ISysEnv_AddViolentWebsite, ISysEnv_DeleteViolentWebsite, ISysEnv_ClearViolentList},
      {"filter", ISysEnv_GetCCFilterKeywordsCount, ISysEnv_GetCCFilterKeywordsByIndex, nullptr,
       ISysEnv_AddCCFilterKeyword, ISysEnv_DeleteCCFilterKeyword, ISysEnv_ClearCCFilterKeywords},
      {"home pages", ISysEnv_GetHomePageListCount, ISysEnv_GetHomePageWebsiteByIndex,
       ISysEnv_GetHomePageIndexByWebsiteName, ISysEnv_AddHomePageWebsite, ISysEnv_DeleteHomePageWebsite,
       ISysEnv_ClearHomePageList}};
  const std::string longText(200, 'L');
  for (const TextListExports& l : lists) {
    SCOPED_TRACE(l.name);
    l.add("Sina.com");
    l.add("sina.com");  // duplicates stay
    l.add(longText.c_str());
    ASSERT_EQ(l.count(), 3);
    // Each list is its own.
    for (const TextListExports& other : lists)
      if (&other != &l) {
        // Holds only because each round ends with a clear of its own list.
        EXPECT_EQ(other.count(), 0) << other.name;
      }
    if (l.find) {
      // The look-up ignores case and gives the first match: both spellings fit, and 0 is returned,
      // not 1. No match gives -1.
      EXPECT_EQ(l.find("SINA.COM"), 0);
      EXPECT_EQ(l.find("x"), -1);
    }
    char buf[128];
    std::memset(buf, 'x', sizeof(buf));
    // The 200 letters are cut to 127 so that the terminator still fits into the 128 bytes.
    ASSERT_TRUE(l.get(2, buf));
    EXPECT_EQ(std::string(buf), std::string(127, 'L'));
    std::memset(buf, 'x', sizeof(buf));
    // Index 3 equals the count. A refused read must leave the caller's buffer as it was.
    EXPECT_FALSE(l.get(3, buf));
    EXPECT_FALSE(l.get(-1, buf));
    EXPECT_EQ(buf[0], 'x');
    EXPECT_FALSE(l.del(3));
    // Later entries move down by one. The lower-case spelling at position 0 proves that the second
    // entry moved there, and that entries keep their own spelling.
    EXPECT_TRUE(l.del(0));
    ASSERT_TRUE(l.get(0, buf));
    EXPECT_EQ(std::string(buf), "sina.com");
    if (std::string(l.name) == "home pages") {
      // Two entries are left, so 1 is valid, while 5 and -2 are not and set the default to 0. The
      // index goes back to 1 before each bad value, so the 0 can only come from that call.
      ISysEnv_SetDefaultHomePage(1);
      EXPECT_EQ(ISysEnv_GetDefaultHomePage(), 1);
      ISysEnv_SetDefaultHomePage(5);
      EXPECT_EQ(ISysEnv_GetDefaultHomePage(), 0);
      ISysEnv_SetDefaultHomePage(1);
      ISysEnv_SetDefaultHomePage(-2);
      EXPECT_EQ(ISysEnv_GetDefaultHomePage(), 0);
      // Left at 1 for the check after the loop. The list is empty by then and 1 is still returned,
      // so the range is tested when the index is set and not when it is read.
      ISysEnv_SetDefaultHomePage(1);
    }
    l.clear();
    EXPECT_EQ(l.count(), 0);
  }
  EXPECT_EQ(ISysEnv_GetDefaultHomePage(), 1);  // clearing leaves the index

  // Recent addresses: title and address, with the time of the add.
  plat::ManualClock clock(1700000000000LL);
  // The clock stands still while this is in scope, so the time stored by the add equals the time
  // asked for later in the test.
  plat::ScopedClock scoped(clock);
  // Longer than both buffers: the title is cut from 300 to 255 characters and the address from 600
  // to 511.
  EXPECT_TRUE(ISysEnv_AddRecentUrl(std::string(300, 'T').c_str(), std::string(600, 'u').c_str()));
  EXPECT_TRUE(ISysEnv_AddRecentUrl("home", "http://a/"));
  EXPECT_EQ(ISysEnv_GetRecentUrlCount(), 2);
  char title[256], url[512];
  ASSERT_TRUE(ISysEnv_GetRecentUrlByIndex(0, title, url));
  EXPECT_EQ(std::string(title), std::string(255, 'T'));
  EXPECT_EQ(std::string(url), std::string(511, 'u'));
  EXPECT_DOUBLE_EQ(g_pZvSysEnvConfig->pRecentUrlList->Objects(1)->dtVisit, VekorLocalNowDateTime());
  EXPECT_FALSE(ISysEnv_GetRecentUrlByIndex(2, title, url));
  // One entry remains after this, which makes index 1 out of range for the next delete.
  EXPECT_TRUE(ISysEnv_DeleteRecentUrl(0));
  EXPECT_FALSE(ISysEnv_DeleteRecentUrl(1));
  ISysEnv_ClearRecentUrl();
  EXPECT_EQ(ISysEnv_GetRecentUrlCount(), 0);
}


TEST_F(SysEnvExports, AccountFaces) {
  ActFaceRecord r{};
  EXPECT_FALSE(ISysEnv_GetActFaceByPhotoID(1, &r));
  // Stops the test unless there is exactly one line, because the next check reads element 0.
  ASSERT_EQ(m_install.LogLines().size(), 1u);
  EXPECT_EQ(m_install.LogLines()[0], "ISysEnv_GetActFaceByPhotoID() ERROR: g_pZvActFaces->Count <= 0");

  std::string folder = m_install.install() + "GlobalActFace/";
  ASSERT_TRUE(plat::CreateFolder(folder));
  ASSERT_TRUE(plat::WriteFile(folder + "red.bmp", SolidBmp(60, 60, 200, 30, 10)));
  ASSERT_TRUE(plat::WriteFile(folder + "bad.bmp", "not a picture"));
  // This picture exists and can be loaded, so a blank face for the two names that lead to it means
  // the name was refused, not that the file was absent.
  ASSERT_TRUE(plat::WriteFile(m_install.install() + "outside.bmp", SolidBmp(60, 60, 1, 2, 3)));

  EXPECT_EQ(ISysEnv_AddActFace60(3, "red.bmp"), 1);
  EXPECT_EQ(ISysEnv_AddActFace60(65535, ""), 1);          // blank, keyed "-1"
  EXPECT_EQ(ISysEnv_AddActFace60(4, "missing.bmp"), 1);   // blank
  EXPECT_EQ(ISysEnv_AddActFace60(5, "bad.bmp"), 0);       // a file that does not load
  EXPECT_EQ(ISysEnv_AddActFace60(6, "..\\outside.bmp"), 1);  // never looked at
  EXPECT_EQ(ISysEnv_AddActFace60(7, "../outside.bmp"), 1);
  // Six adds, five entries: photo 5 returned 0 and left nothing behind. The positions are 0 for
  // photo 3, 1 for 65535, 2 for 4, 3 for 6 and 4 for 7.
  EXPECT_EQ(ISysEnv_GetActFaceCount(), 5);
  EXPECT_EQ(g_pZvActFaces->Strings(1), "-1");

  ASSERT_TRUE(ISysEnv_GetActFaceByIndex(0, &r));
  EXPECT_EQ(r.bValid, 1);
  EXPECT_EQ(r.ui16PhotoID, 3);
  const TZvActFace* red = g_pZvActFaces->Objects(0);
  EXPECT_EQ(r.hBmp16, red->hBmp[TZvActFace::k16]);
  EXPECT_EQ(r.hBmp40Gray, red->hBmp[TZvActFace::k40Gray]);
  const uint32_t grey = plat::Rgb(80, 80, 80);  // (200 + 30 + 10) / 3
  for (int p : {TZvActFace::k60, TZvActFace::k16, TZvActFace::k20, TZvActFace::k40})
    EXPECT_EQ(plat::FindBitmap(red->hBmp[p])->Pixel(5, 7), plat::Rgb(200, 30, 10)) << p;
  for (int p : {TZvActFace::k60Gray, TZvActFace::k16Gray, TZvActFace::k20Gray, TZvActFace::k40Gray})
    EXPECT_EQ(plat::FindBitmap(red->hBmp[p])->Pixel(3, 3), grey) << p;
  // Blank faces are black. Had the picture outside the folder been loaded, the pixel would be (1,
  // 2, 3) instead of 0.
  for (int i : {2, 3, 4})
    EXPECT_EQ(plat::FindBitmap(g_pZvActFaces->Objects(i)->hBmp[TZvActFace::k40])->Pixel(0, 0), 0u) << i;

  // The look-up has to form the same signed key, "-1", as the add did, while the record still
  // reports the unsigned 65535.
  ASSERT_TRUE(ISysEnv_GetActFaceByPhotoID(65535, &r));
  EXPECT_EQ(r.ui16PhotoID, 65535);
  // A photo id without an entry falls back to position 0, so true does not mean that the id was
  // found; callers can tell by the id in the record. Only an empty list gives false here, unlike
  // the look-up by index, which refuses position 5.
  ASSERT_TRUE(ISysEnv_GetActFaceByPhotoID(999, &r));  // unknown: the first face
  EXPECT_EQ(r.ui16PhotoID, 3);
  EXPECT_FALSE(ISysEnv_GetActFaceByIndex(5, &r));

  // A picture that cannot be made adds nothing.
  struct FailAll : plat::BitmapFaults {
    bool FailCreate(int, int) override { return true; }
  } faults;
  // The hook points to a local object, so it must be taken out again before the test ends, and
  // before anything else needs to create a bitmap.
  plat::SetBitmapFaults(&faults);
  EXPECT_EQ(ISysEnv_AddActFace60(8, ""), 0);
  plat::SetBitmapFaults(nullptr);
  EXPECT_EQ(ISysEnv_GetActFaceCount(), 5);
}

TEST_F(SysEnvExports, CustomFaces) {
  const uint8_t md5[16] = {0xAB, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF};
  plat::BitmapHandle a = plat::CreateBitmap(40, 40), b = plat::CreateBitmap(20, 10);
  plat::FindBitmap(a)->Fill(plat::Rgb(1, 2, 3));
  // Both pictures are needed. The count of 1 after the next add shows that this refused call
  // stored nothing.
  EXPECT_FALSE(ISysEnv_AddCustomFace(md5, a, 0));
  EXPECT_TRUE(ISysEnv_AddCustomFace(md5, a, b));
  EXPECT_EQ(ISysEnv_GetCustomFaceCount(), 1);
  // Each byte becomes two lower-case digits with a leading zero, so 0xAB gives "ab" and 1 gives
  // "01", 32 characters in all.
  EXPECT_EQ(g_pZvCustomFaces->Strings(0), "ab0102030405060708090a0b0c0d0eff");
  uint32_t p1 = 0, p2 = 0;
  ASSERT_TRUE(ISysEnv_GetCustomFaceByPictMD5(md5, &p1, &p2));
  EXPECT_NE(p1, a);  // the entry's own copies
  EXPECT_EQ(plat::FindBitmap(p1)->Pixel(39, 39), plat::Rgb(1, 2, 3));
  EXPECT_EQ(plat::FindBitmap(p2)->Width(), 20);
  EXPECT_EQ(plat::FindBitmap(p2)->Height(), 10);
  uint32_t q1 = 0, q2 = 0;
  ASSERT_TRUE(ISysEnv_GetCustomFaceByIndex(0, &q1, &q2));
  // Repeated reads hand out the same handles and make no new copies. They belong to the entry, so
  // a caller must not destroy them.
  EXPECT_EQ(q1, p1);
  EXPECT_EQ(q2, p2);
  EXPECT_FALSE(ISysEnv_GetCustomFaceByIndex(1, &q1, &q2));
  const uint8_t other[16] = {};
  EXPECT_FALSE(ISysEnv_GetCustomFaceByPictMD5(other, &q1, &q2));
  // The add copied the pictures, so the handles passed in remain the caller's to destroy.
  plat::DestroyBitmap(a);
  plat::DestroyBitmap(b);
}

TEST_F(SysEnvExports, ChildWindows) {
  const uint8_t id1[16] = {1}, id2[16] = {2};
  uint32_t h = 0x10001;
  // No add has happened yet, so the count, the look-up and the delete must all cope with a list
  // that does not exist.
  EXPECT_EQ(ISysEnv_GetChildWndCount(), 0);
  EXPECT_FALSE(ISysEnv_GetChildWndByGUID(id1, &h));
  ISysEnv_DeleteChildWnd(0);
  ASSERT_TRUE(ISysEnv_AddChildWnd(id1, &h));
  // The variable is reused on purpose: entry 0 still gives 0x10001 further down, so the add keeps
  // the value and not the address it was given.
  h = 0x20002;
  ASSERT_TRUE(ISysEnv_AddChildWnd(id2, &h));
  EXPECT_EQ(g_pZvChildWnds->Strings(0), "01000000000000000000000000000000");
  uint32_t out = 0;
  ASSERT_TRUE(ISysEnv_GetChildWndByGUID(id2, &out));
  EXPECT_EQ(out, 0x20002u);
  ASSERT_TRUE(ISysEnv_GetChildWndByIndex(0, &out));
  EXPECT_EQ(out, 0x10001u);
  EXPECT_FALSE(ISysEnv_GetChildWndByIndex(2, &out));
  ISysEnv_DeleteChildWnd(0);
  EXPECT_FALSE(ISysEnv_GetChildWndByGUID(id1, &out));
  // Freeing ends the list; the exports still answer and a later add starts again.
  ISysEnv_FreeAllChildWnds();
  EXPECT_EQ(g_pZvChildWnds, nullptr);
  EXPECT_EQ(ISysEnv_GetChildWndCount(), 0);
  EXPECT_FALSE(ISysEnv_GetChildWndByIndex(0, &out));
  // A second free finds a null pointer and must do nothing.
  ISysEnv_FreeAllChildWnds();
  EXPECT_TRUE(ISysEnv_AddChildWnd(id1, &h));
  EXPECT_EQ(ISysEnv_GetChildWndCount(), 1);
}

TEST_F(SysEnvExports, TrayEvents) {
  TrayEventRecord in;
  apitest::FillBytes(in, 3);
  // The class in the record differs from the one in the arguments, so the key check below can tell
  // which of the two the entry is filed under.
  in.ui16SrvCls = 150;
  in.dtEvent = 45000.5;
  ASSERT_TRUE(ISysEnv_AddTrayEvent(4, 10000, &in));
  EXPECT_EQ(g_pZvTrayEvents->Strings(0), ZvAccountKey(4, 10000));  // the arguments' account
  const apitest::Field padding[] = {APITEST_FIELD(TrayEventRecord, abPad2), APITEST_FIELD(TrayEventRecord, abPad10)};
  TrayEventRecord out = apitest::ZeroExcept(in, padding);
  ASSERT_TRUE(ISysEnv_GetTrayEventByIndex(0, &out));
  EXPECT_EQ(out.ui16SrvCls, 1);  // 100 and above are kept as 1
  // The class is the one field that changes on the way, from 150 to 1. Putting 150 back lets the
  // rest be compared as whole records.
  out.ui16SrvCls = 150;
  EXPECT_TRUE(SameBytes(in, out));
  EXPECT_FALSE(ISysEnv_GetTrayEventByIndex(1, &out));
  ISysEnv_DeleteTrayEvent(3);
  EXPECT_EQ(ISysEnv_GetTrayEventCount(), 1);
  // Clearing empties the list and it stays usable.
  ISysEnv_ClearAllTrayEvents();
  EXPECT_EQ(ISysEnv_GetTrayEventCount(), 0);
  ASSERT_TRUE(ISysEnv_AddTrayEvent(1, 1, &in));
  ISysEnv_DeleteTrayEvent(0);
  EXPECT_EQ(ISysEnv_GetTrayEventCount(), 0);
}

// Secrets pass through these exports and are kept, but nothing of them
// reaches the log.
TEST_F(SysEnvExports, SecretsStayOutOfTheLog) {
  SysChunkRecord chunk{};
  // Starts from the current settings, so that the set below changes nothing but the password.
  ISysEnv_GetChunk(&chunk);
  zv::PutText(chunk.sysag_psw, "PROXYSECRET");
  ISysEnv_SetChunk(&chunk);
  HistoryActRecord act{};
  // Sixteen characters without a terminator: the digest is raw bytes, not a text.
  std::memcpy(act.abConfirmedCheckDigest, "DIGESTSECRET....", 16);
  std::memcpy(act.abSavedLoginBlock, "LOGINSECRET", 11);
  ISysEnv_AddHistoryAct(1, 1, &act);
  ISysEnv_SetHistoryActByZVID(1, 1, &act);
  ISysEnv_GetHistoryActByZVID(1, 1, &act);
  ISysEnv_AddActFace60(1, "../x");  // a refused name writes a log line
  ActFaceRecord face;
  // The refused name above still added a blank face. Without this clear the look-up would return
  // that face and write no line.
  g_pZvActFaces->Clear();
  ISysEnv_GetActFaceByPhotoID(1, &face);  // and so does an empty face list
  SysChunkRecord back{};
  ISysEnv_GetChunk(&back);
  EXPECT_EQ(std::string(back.sysag_psw), "PROXYSECRET");
  std::vector<std::string> lines = m_install.LogLines();
  // Exactly the two provoked lines must be there; with an empty log the search for secrets would
  // pass without having tested anything.
  EXPECT_EQ(lines.size(), 2u);
  for (const std::string& l : lines)
    for (const char* secret : {"PROXYSECRET", "DIGESTSECRET", "LOGINSECRET"})
      EXPECT_EQ(l.find(secret), std::string::npos) << l;
}

TEST_F(SysEnvExports, SearchEngineLists) {
  for (int c = 0; c < kSearchEngineClassCount; ++c) EXPECT_EQ(ISysEnv_GetSearchEngineCount(c), 0);
  SearchEngineRecord in{};
  // Each of the eighteen classes has a list of its own.
  for (int c = 0; c < kSearchEngineClassCount; ++c)
    for (int n = 0; n <= c; ++n) {
      // Class c gets c + 1 engines, from 1 for class 0 to 18 for class 17. As no two classes have
      // the same count, two that shared a list would show up at once.
      zv::PutText(in.szName, "engine" + std::to_string(c) + "." + std::to_string(n));
      zv::PutText(in.szClassName, kSearchEngineClassKeys[c]);
      ASSERT_TRUE(ISysEnv_AddSearchEngine(c, &in));
    }
  for (int c = 0; c < kSearchEngineClassCount; ++c) {
    ASSERT_EQ(ISysEnv_GetSearchEngineCount(c), c + 1);
    SearchEngineRecord r{};
    ASSERT_TRUE(ISysEnv_GetSearchEngineChunk(c, c, &r));
    EXPECT_EQ(std::string(r.szName), "engine" + std::to_string(c) + "." + std::to_string(c));
    EXPECT_EQ(std::string(r.szClassName), kSearchEngineClassKeys[c]);
  }
  // The values just outside 0 to 17. The two calls without a result only have to return.
  for (int bad : {-1, 18}) {
    EXPECT_EQ(ISysEnv_GetSearchEngineCount(bad), 0);
    EXPECT_FALSE(ISysEnv_AddSearchEngine(bad, &in));
    ISysEnv_ClearSearchEngine(bad);
    ISysEnv_DeleteSearchEngine(bad, 0);
  }

  // Keys are the length before each add; positions address the entries.
  ISysEnv_ClearSearchEngine(0);
  // Class 1 keeps its two engines, so a clear reaches one class only.
  EXPECT_EQ(ISysEnv_GetSearchEngineCount(0), 0);
  EXPECT_EQ(ISysEnv_GetSearchEngineCount(1), 2);
  for (const char* name : {"a", "b", "c"}) {
    zv::PutText(in.szName, name);
    ASSERT_TRUE(ISysEnv_AddSearchEngine(0, &in));
  }
  TZvSearchEngineList* list = g_pZvSysEnvConfig->pBrowserConfig->pSearchEngineLists[0];
  ISysEnv_DeleteSearchEngine(0, -1);
  ISysEnv_DeleteSearchEngine(0, 3);
  EXPECT_EQ(list->Count(), 3);
  ISysEnv_DeleteSearchEngine(0, 0);
  zv::PutText(in.szName, "d");
  ASSERT_TRUE(ISysEnv_AddSearchEngine(0, &in));
  // The three adds got the keys 0, 1 and 2. Deleting the first leaves 1 and 2 without renumbering,
  // and the next add takes the length 2 as its key. Keys can therefore repeat, and an entry must
  // be addressed by its position.
  const char* keys[] = {"1", "2", "2"};
  const char* names[] = {"b", "c", "d"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list->Strings(i), keys[i]);
    SearchEngineRecord r{};
    ASSERT_TRUE(ISysEnv_GetSearchEngineChunk(0, i, &r));
    EXPECT_EQ(std::string(r.szName), names[i]);
  }

  // All five fields in and out; texts cut; padding left alone.
  SearchEngineRecord full;
  const apitest::Field texts[] = {APITEST_FIELD(SearchEngineRecord, szName), APITEST_FIELD(SearchEngineRecord, szUrl),
                                  APITEST_FIELD(SearchEngineRecord, szClassName)};
  apitest::FillPattern(full, texts, 8);
  full.chEncode = 2;
  ASSERT_TRUE(ISysEnv_SetSearchEngineChunk(0, 1, &full));
  SearchEngineRecord out;
  std::memset(&out, 0, sizeof(out));
  // Padding is carried over by hand, because the getter does not write it and the whole record is
  // compared.
  std::memcpy(out.abPad577, full.abPad577, 3);
  ASSERT_TRUE(ISysEnv_GetSearchEngineChunk(0, 1, &out));
  EXPECT_TRUE(SameBytes(full, out));
  list->Objects(2)->strUrl = std::string(700, 'u');
  ASSERT_TRUE(ISysEnv_GetSearchEngineChunk(0, 2, &out));
  EXPECT_EQ(std::string(out.szUrl), std::string(511, 'u'));
  SearchEngineRecord untouched;
  // A recognisable fill shows that the refused reads below write nothing, not even a cleared
  // record.
  std::memset(&untouched, 0x11, sizeof(untouched));
  SearchEngineRecord probe = untouched;
  EXPECT_FALSE(ISysEnv_GetSearchEngineChunk(0, 3, &probe));
  EXPECT_FALSE(ISysEnv_GetSearchEngineChunk(0, -1, &probe));
  EXPECT_FALSE(ISysEnv_GetSearchEngineChunk(18, 0, &probe));
  EXPECT_FALSE(ISysEnv_SetSearchEngineChunk(0, 3, &full));
  EXPECT_FALSE(ISysEnv_SetSearchEngineChunk(-1, 0, &full));
  EXPECT_TRUE(SameBytes(probe, untouched));
}

// The least entry that can be queued. Its 3, 1 and 7 repeat the values given to AddVco in the test
// below.
class TinyVco : public TVekorVcoLogEntry {
 public:
  TinyVco() : TVekorVcoLogEntry(3, 1, 7) {}
};

TEST(ServicesExports, CreateAndDestroyTwice) {
  ASSERT_TRUE(ISysEnv_CreateAllServices());
  // The test never deletes this entry; it passes to the service, and the second creation has to
  // free it along with the service that holds it.
  g_pVekorServices[9]->AddVco(3, 1, new TinyVco(), 7);
  // A second creation frees the first services (nothing leaks) and makes fresh ones.
  ASSERT_TRUE(ISysEnv_CreateAllServices());
  // Names in slot order. "Remote Represent" stands at both 5 and 10, so a name does not identify a
  // service; the slot and its service number do.
  const char* const names[13] = {"Environment", "Widget",           "Virtual Device", "My Role",
                                 "My Presence", "Remote Represent", "My Remote Ctrl", "My Remote UCO",
                                 "Link Role",   "Link Presence",    "Remote Represent", "Link Remote Ctrl",
                                 "Link Remote UCO"};
  for (int i = 0; i < 13; ++i) {
    ASSERT_NE(g_pVekorServices[i], nullptr);
    EXPECT_EQ(g_pVekorServices[i]->m_strName, names[i]);
    EXPECT_EQ(g_pVekorServices[i]->m_ui16ServiceNo, i);
    EXPECT_EQ(g_pVekorServices[i]->m_bOK, 1);
    // For slot 9 this proves a fresh service, since the entry queued before the second creation is
    // gone.
    EXPECT_EQ(g_pVekorServices[i]->VcoCount(), 0);
  }
  ISysEnv_DestroyAllServices();
  for (TVekorService* s : g_pVekorServices) EXPECT_EQ(s, nullptr);
  ISysEnv_DestroyAllServices();  // finds only empty slots
  // Creation must also work after a full teardown. The destroy at the end leaves no services
  // behind for other tests.
  ASSERT_TRUE(ISysEnv_CreateAllServices());
  EXPECT_EQ(g_pVekorServices[10]->m_strName, "Remote Represent");
  EXPECT_EQ(g_pVekorServices[9]->QueuedTotal(), 0u);
  ISysEnv_DestroyAllServices();
}

}  // namespace
