/*
 * Loads small documents into the system history store, checks what lands in the account, keyword
 * and address lists, then saves and looks at the bytes on disk. The lists belong to the shared
 * system storage and not to a store object, so a second load appends to what the first one left,
 * and a case that loads repeatedly has to clear them. Later cases check that sign-in values are
 * not stored in the clear, and that a value that does not read makes the saves leave the file
 * alone.
 */
#include "corehub/stores/syshistory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "corehub/stores/storefamily_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/vekorservice.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/storage.h"
#include "corehub/stores/stores_fixture.h"
#include "corehub/stores/sysuistate.h"
#include "platform/clock.h"

namespace {

constexpr const char* kFile = "SysHistory.cfg.zv!";
constexpr const char* kChunk = "g_pSysHistoryXML";

class SysHistoryTest : public sttest::StoresTest {
 protected:
  // Expects the load to report true, so it does not suit content whose read should fail or throw;
  // such cases call Open and LoadXML themselves. The store is returned even when the expectation
  // fails.
  std::unique_ptr<IZvSysHistory> Load(const std::string& content) {
    auto s = Open<IZvSysHistory>(kFile, kChunk, content);
    EXPECT_TRUE(s->LoadXML());
    return s;
  }
  // Without an argument this is the live list of the shared storage, and a change made through it
  // goes into the next save. The overload with a string only builds XML text.
  static plat::StringList<TZvAccountLog>& Accounts() { return *Sys().pRecentAccountList; }
  // Files the record under the key that the reader would give it, so lists built by hand and lists
  // read back can be compared key by key.
  static TZvAccountLog* Add(uint16_t srvCls, uint64_t zvid) {
    auto* a = new TZvAccountLog(srvCls, zvid);
    Accounts().AddObject(ZvAccountKey(srvCls, zvid), a);
    return a;
  }
  static std::string Accounts(const std::string& items) { return "<qelo:account_list>" + items + "</qelo:account_list>"; }
  // The text with its '%' replaced.
  static std::string Replaced(std::string text, const std::string& by) { return text.replace(text.find('%'), 1, by); }
  // Uses the runtime's own converters, so the expected times need no number written out by hand.
  static int32_t Time(const char* text) { return VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt(text)); }
};

// Two loads that give false: one without Initial, one of a document without content. Neither may
// touch the shared storage.
TEST_F(SysHistoryTest, NothingBeforeInitialOrWithoutContent) {
  ASSERT_TRUE(plat::WriteFile(Base() + kFile, Document(Accounts("<qelo:login_account zvid=\"1\"/>"))));
  IZvSysHistory s(Base() + kFile, Doc(kChunk));
  // The file itself reads well, so the false that follows comes from the missing Initial alone.
  ASSERT_TRUE(s.LoadFile());
  EXPECT_FALSE(s.LoadXML());  // not initialised
  EXPECT_EQ(Accounts().Count(), 0);
  // A marker value: a load that applied the UI defaults would overwrite it.
  Sys().anUiWords1[0] = 99;
  auto empty = Open<IZvSysHistory>(kFile, kChunk, "");
  EXPECT_FALSE(empty->LoadXML());
  EXPECT_EQ(Sys().anUiWords1[0], 99);  // no default applied
  const std::string before = File(kFile);
  // With this account the lists differ from the file, so equal bytes below mean that nothing was
  // written, not that there was nothing new to write.
  Add(1, 5);
  EXPECT_FALSE(empty->Update2DiskCache());
  EXPECT_EQ(File(kFile), before);
}

// Each row loads one account with the given attributes and compares one field, picked out by a
// function, with a number. Digests and login blocks are folded into a number to fit the same
// table.
TEST_F(SysHistoryTest, RememberedAccountAttributesAsTheReaderTakesThem) {
  struct Case {
    std::string attrs;
    std::function<int64_t(const TZvAccountLog&)> value;
    int64_t expected;
  };
  auto cls = [](const TZvAccountLog& a) { return int64_t{a.ui16SrvCls}; };
  auto photo = [](const TZvAccountLog& a) { return int64_t{a.ui16MyPhotoID}; };
  auto len = [](const TZvAccountLog& a) { return int64_t{a.nSavedLoginLen}; };
  auto digest = [](const TZvAccountLog& a) {  // the first five bytes and whether the rest is zero
    int64_t v = 0;
    for (int i = 0; i < 5; ++i) v = v << 8 | a.abConfirmedCheckDigest[i];
    // The number flips to -v - 1 for each byte from the sixth on that is not zero, and a second
    // flip gives v again. The row with the full digest has eleven such bytes, 06 to 10 in
    // hexadecimal, an odd count, so it expects -0x0102030405 - 1.
    for (int i = 5; i < 16; ++i)
      if (a.abConfirmedCheckDigest[i]) v = -v - 1;
    return v;
  };
  // The same fold over the 80 bytes of the login block.
  auto block = [](const TZvAccountLog& a) {
    int64_t v = 0;
    for (int i = 0; i < 5; ++i) v = v << 8 | a.abSavedLoginBlock[i];
    for (int i = 5; i < 80; ++i)
      if (a.abSavedLoginBlock[i]) v = -v - 1;
    return v;
  };
  auto req = [](const TZvAccountLog& a) { return int64_t{a.tmLastRequest}; };
  // The rows fix the reader's rules. A missing srvcls or an exact @pp is class 1, while a text
  // that is no number within 16 bits gives 0. photoid keeps its low 16 bits instead: 70000 - 65536
  // = 4464, and -1 gives 65535. One bad hexadecimal digit leaves the whole value zero. A length of
  // 81 or -1 becomes 0, and a length of 81 or 0 leaves the block empty, but with a length of 2 all
  // five given bytes are still filled in. Flags need the exact word true.
  const Case cases[] = {
      {"", cls, 1},
      {"srvcls=\"@pp\"", cls, 1},
      {"srvcls=\"@PP\"", cls, 0},
      {"srvcls=\"5\"", cls, 5},
      {"srvcls=\"0\"", cls, 0},
      {"srvcls=\" 5\"", cls, 0},
      {"srvcls=\"70000\"", cls, 0},
      {"photoid=\"65536\"", photo, 0},
      {"photoid=\"70000\"", photo, 4464},
      {"photoid=\"-1\"", photo, 65535},
      {"photoid=\"x\"", photo, 0},
      {"zedazor=\"0102030405\"", digest, 0x0102030405LL},
      {"zedazor=\"0A0B0C0D0E\"", digest, 0x0A0B0C0D0ELL},
      {"zedazor=\"01020304050\"", digest, 0x0102030405LL},  // an odd last digit fills nothing
      {"zedazor=\"01020304g5\"", digest, 0},
      {"zedazor=\"0102030405060708090a0b0c0d0e0f10ffff\"", digest, -0x0102030405LL - 1},
      {"mamalen=\"81\" divezar=\"0102030405\"", len, 0},
      {"mamalen=\"81\" divezar=\"0102030405\"", block, 0},
      {"mamalen=\"0\" divezar=\"0102030405\"", block, 0},
      {"mamalen=\"-1\"", len, 0},
      {"mamalen=\"2\" divezar=\"0102030405\"", len, 2},
      {"mamalen=\"2\" divezar=\"0102030405\"", block, 0x0102030405LL},
      {"mamalen=\"2\" divezar=\"01020x0405\"", block, 0},
      {"mamalen=\"80\"", block, 0},
      {"success_lastreq=\"true\"", [](const TZvAccountLog& a) { return int64_t{a.bSuccessLastReq}; }, 1},
      {"success_lastreq=\"TRUE\"", [](const TZvAccountLog& a) { return int64_t{a.bSuccessLastReq}; }, 0},
      {"", [](const TZvAccountLog& a) { return int64_t{a.bSuccessLastReq}; }, 0},
      {"autologin=\"true\"", [](const TZvAccountLog& a) { return int64_t{a.bAutoLogin}; }, 1},
      {"master_loghidden=\" true\"", [](const TZvAccountLog& a) { return int64_t{a.bMasterLogHidden}; }, 0},
      {"lastreq_dt=\"2009-3-8 7:05:09\"", req, Time("2009/03/08 07:05:09")},
      {"lastreq_dt=\"1970/01/01\"", req, 0},
      {"lastreq_dt=\"garbage\"", req, 0},
      {"", req, 0},
      {"lastsucc_dt=\"2011/09/01\"", [](const TZvAccountLog& a) { return int64_t{a.tmLastSuccess}; },
       Time("2011/09/01")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    // A load appends, so without this the count would pass 1 and Objects(0) would be the record of
    // an earlier row.
    Accounts().Clear();
    Load(Accounts("<qelo:login_account zvid=\"77\" " + c.attrs + "/>"));
    ASSERT_EQ(Accounts().Count(), 1);
    EXPECT_EQ(c.value(*Accounts().Objects(0)), c.expected);
    const TZvAccountLog& a = *Accounts().Objects(0);
    // The key follows the class as it was read, so a row whose srvcls falls back to 0 is filed
    // under class 0.
    EXPECT_EQ(Accounts().Strings(0), ZvAccountKey(a.ui16SrvCls, 77));
    EXPECT_EQ(a.strAccountNoText, "77");
    EXPECT_EQ(a.nValue, 1);  // the constructor's value
  }
}

// Of the six entries three are taken: zvid 1 twice and the largest 64-bit number. The q2 and x
// entries are passed over although their local name is login_account too.
TEST_F(SysHistoryTest, ListsAreWalkedByExactNameAndAppended) {
  // Stands in the list before the load, to show that reading adds behind it.
  Sys().pKeywordList->Add("earlier");
  Load(Accounts("<qelo:login_account zvid=\"1\"/><qelo:other zvid=\"2\"/>"
                "<q2:login_account xmlns:q2=\"urn:zarvowheel:qelo:1.0\" zvid=\"3\"/>"
                "<x:login_account xmlns:x=\"urn:other\" zvid=\"4\"/>"
                "<qelo:login_account zvid=\"1\"/><qelo:login_account zvid=\"18446744073709551615\" srvcls=\"7\"/>") +
       "<qelo:keyword_list><qelo:keyword>" + VekorEncodeTextByBase64("天气") +
       "</qelo:keyword><qelo:keyword/><qelo:keyword>%%%</qelo:keyword></qelo:keyword_list>"
       "<qelo:recent_urls><qelo:url title=\"首页\">  http://a/  </qelo:url><qelo:url>http://b/</qelo:url>"
       "<qelo:url title=\"t\"/></qelo:recent_urls>");
  ASSERT_EQ(Accounts().Count(), 3);
  EXPECT_EQ(Accounts().Strings(0), ZvAccountKey(1, 1));
  EXPECT_EQ(Accounts().Strings(1), ZvAccountKey(1, 1));  // duplicates stay
  EXPECT_EQ(Accounts().Objects(2)->ui64ZVID, UINT64_MAX);
  EXPECT_EQ(Accounts().Strings(2), ZvAccountKey(7, UINT64_MAX));
  // The earlier keyword plus three read ones. An empty keyword and one that does not decode keep
  // their places as empty strings.
  ASSERT_EQ(Sys().pKeywordList->Count(), 4);
  EXPECT_EQ(Sys().pKeywordList->Strings(0), "earlier");
  EXPECT_EQ(Sys().pKeywordList->Strings(1), "天气");
  EXPECT_EQ(Sys().pKeywordList->Strings(2), "");
  EXPECT_EQ(Sys().pKeywordList->Strings(3), "");
  auto* urls = Sys().pRecentUrlList;
  // The title is the list's string and the address sits in the object. A missing title or address
  // gives an empty text without dropping the entry, and blanks around an address are cut off.
  ASSERT_EQ(urls->Count(), 3);
  EXPECT_EQ(urls->Strings(0), "首页");
  EXPECT_EQ(urls->Objects(0)->strUrl, "http://a/");
  EXPECT_EQ(urls->Strings(1), "");
  EXPECT_EQ(urls->Objects(2)->strUrl, "");
}

// The file holds no visit time for an address, so the record gets the time of the load. With the
// manual clock the load and the check see the same instant, which allows an exact comparison.
TEST_F(SysHistoryTest, VisitTimeOfARecentAddressIsTheTimeOfReading) {
  plat::ManualClock clock(1300000000000LL);
  plat::SetClock(&clock);
  Load("<qelo:recent_urls><qelo:url>http://a/</qelo:url></qelo:recent_urls>");
  EXPECT_DOUBLE_EQ(Sys().pRecentUrlList->Objects(0)->dtVisit, VekorLocalNowDateTime());
  // The clock is a local of this test, so a pointer to it left in place would dangle in the tests
  // that follow.
  plat::SetClock(nullptr);
}

TEST_F(SysHistoryTest, WriterRebuildsTheListsInTheirOrder) {
  // version_list stands first and account_list between two other elements, so the order checked
  // below shows that the writer takes the lists out and appends them again. The junk item must
  // vanish with the old list.
  auto s = Load("<qelo:version_list><qelo:v/></qelo:version_list>" + Q("other", "kept") +
                Accounts("<qelo:junk/>") + Q("defui_skin", ""));
  TZvAccountLog* a = Add(1, 77);
  a->ui16MyPhotoID = 3;
  // One more than the 80 bytes of the block: the save writes a length of 0, leaves divezar out and
  // corrects the record too.
  a->nSavedLoginLen = 81;
  a->bSuccessLastReq = 1;
  a->tmLastRequest = Time("2009/03/08 07:05:09");
  // Zero is written as 1970/01/01, without a time of day.
  a->tmLastSuccess = 0;
  // Class 0 is written as a number, while class 1 above is written as @pp.
  Add(0, 8);
  Add(1, 77);
  Sys().pKeywordList->Add("");
  // Only the first 511 of the 600 characters are encoded and saved.
  Sys().pKeywordList->Add(std::string(600, 'k'));
  Sys().pRecentUrlList->AddObject("标题", new TZvAddressRec("http://x/?a=1&b=2", 0));
  ASSERT_TRUE(s->Update2DiskCache());
  EXPECT_EQ(a->nSavedLoginLen, 0);  // set back in the record itself
  std::string saved = SavedContent(kFile);
  size_t at = saved.find("<qelo:login_account srvcls=\"@pp\" zvid=\"77\" photoid=\"3\" zedazor=\"zvp1:");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(saved.find("\" mamalen=\"0\" success_lastreq=\"true\" autologin=\"false\" master_loghidden=\"false\" "
                       "lastreq_dt=\"2009/03/08 07:05:09\" lastsucc_dt=\"1970/01/01\"/>",
                       at),
            std::string::npos);
  EXPECT_NE(saved.find("<qelo:login_account srvcls=\"0\" zvid=\"8\""), std::string::npos);
  EXPECT_EQ(saved.find("divezar"), std::string::npos);
  EXPECT_NE(saved.find("<qelo:keyword_list><qelo:keyword/><qelo:keyword>" +
                       VekorEncodeTextByBase64(std::string(511, 'k')) + "</qelo:keyword></qelo:keyword_list>"),
            std::string::npos);
  EXPECT_NE(saved.find("<qelo:recent_urls><qelo:url title=\"标题\">http://x/?a=1&amp;b=2</qelo:url></qelo:recent_urls>"),
            std::string::npos);
  EXPECT_EQ(saved.find("junk"), std::string::npos);
  // The elements that stay keep their order, then come the four lists in their fixed order, then
  // the UI elements appended by the save, beginning with save2book.
  std::vector<std::string> names = ChildNames(Doc(kChunk));
  // With fewer than seven names the range built below would run past the end of the vector.
  ASSERT_GE(names.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
            (std::vector<std::string>{"other", "defui_skin", "account_list", "keyword_list", "recent_urls",
                                      "version_list", "save2book"}));
  EXPECT_NE(saved.find("<qelo:version_list/>"), std::string::npos);
  EXPECT_TRUE(WellFormed(File(kFile)));
  // The lists go last at every write, behind the UI elements that the
  // first write appended; from then on a save keeps the bytes.
  ASSERT_TRUE(s->Update2DiskCache());
  const std::string second = File(kFile);
  ASSERT_TRUE(s->Update2DiskCache());
  EXPECT_EQ(File(kFile), second);
}

// Saves four accounts with values at the edges, moves the originals aside, reads the file through
// a second store object and compares field by field.
TEST_F(SysHistoryTest, ServiceClassAndEveryStoredFieldSurviveASaveAndALoad) {
  auto doc = Open<IZvSysHistory>(kFile, kChunk, Q("other", "x"));
  ASSERT_TRUE(doc->LoadXML());
  ASSERT_TRUE(doc->Update2DiskCache());  // the UI elements now stand before the lists
  // The lengths cover a full block, an empty one, a single byte and one in between. The classes
  // cover the two special cases 1 and 0 and the largest 16-bit number.
  struct Entry {
    uint16_t cls;
    uint64_t zvid;
    int32_t len;
  } entries[] = {{1, 77, 80}, {0, 8, 0}, {5, 9, 1}, {65535, 18446744073709551615ULL, 33}};
  for (const Entry& e : entries) {
    TZvAccountLog* a = Add(e.cls, e.zvid);
    // The remainder keeps the number within 16 bits: the largest zvid gives 615.
    a->ui16MyPhotoID = static_cast<uint16_t>(e.zvid % 1000);
    // The class makes the digests differ. The cast keeps the low byte, so class 65535 starts with
    // 0x9F, from 0xA0 + 65535 = 0x1009F.
    for (int i = 0; i < 16; ++i) a->abConfirmedCheckDigest[i] = static_cast<uint8_t>(0xA0 + i + e.cls);
    // Only bytes within the length are set. The comparison further down covers all 80, so the rest
    // has to come back as the constructor left it.
    for (int i = 0; i < e.len; ++i) a->abSavedLoginBlock[i] = static_cast<uint8_t>(i * 7 + 1);
    a->nSavedLoginLen = e.len;
    // An odd length sets the flag: 80 and 0 give 0, 1 and 33 give 1, so both values make the trip.
    a->bSuccessLastReq = e.len % 2;
    a->bAutoLogin = 1;
    a->bMasterLogHidden = e.cls == 5;
    a->tmLastRequest = 1234567890;
    a->tmLastSuccess = 1300000000 + e.len;
  }
  Sys().pKeywordList->Add("关键字");
  Sys().pRecentUrlList->AddObject("t", new TZvAddressRec("http://u/", 1));
  ASSERT_TRUE(doc->Update2DiskCache());
  const std::string first = File(kFile);
  // The saved sign-in values are not in the file in the clear.
  for (int i = 0; i < Accounts().Count(); ++i) {
    const TZvAccountLog* a = Accounts().Objects(i);
    EXPECT_EQ(first.find(zv::HexText(a->abConfirmedCheckDigest, 16)), std::string::npos);
    // Shorter values are not searched for, since the two digits of a single byte could turn up in
    // the file by chance.
    if (a->nSavedLoginLen >= 8) {
      EXPECT_EQ(first.find(zv::HexText(a->abSavedLoginBlock, static_cast<size_t>(a->nSavedLoginLen))),
                std::string::npos);
    }
  }

  // The records move here so that they outlive the load and can be compared with what it reads.
  // The key is copied first, because Extract takes the entry out of the list.
  plat::StringList<TZvAccountLog> written;
  while (Accounts().Count()) {
    std::string key = Accounts().Strings(0);
    written.AddObject(key, Accounts().Extract(0));
  }
  Sys().pKeywordList->Clear();
  Sys().pRecentUrlList->Clear();
  // Made by hand and not through Open, so Initial has to be called here; without it LoadXML gives
  // false.
  IZvSysHistory again(Base() + kFile, Doc(kChunk));
  again.Initial();
  ASSERT_TRUE(again.LoadFile());
  ASSERT_TRUE(again.LoadXML());
  ASSERT_EQ(Accounts().Count(), written.Count());
  for (int i = 0; i < written.Count(); ++i) {
    const TZvAccountLog &w = *written.Objects(i), &r = *Accounts().Objects(i);
    SCOPED_TRACE(written.Strings(i));
    EXPECT_EQ(Accounts().Strings(i), written.Strings(i));
    EXPECT_EQ(r.ui16SrvCls, w.ui16SrvCls);
    EXPECT_EQ(r.ui64ZVID, w.ui64ZVID);
    EXPECT_EQ(r.ui16MyPhotoID, w.ui16MyPhotoID);
    EXPECT_EQ(0, std::memcmp(r.abConfirmedCheckDigest, w.abConfirmedCheckDigest, 16));
    EXPECT_EQ(r.nSavedLoginLen, w.nSavedLoginLen);
    EXPECT_EQ(0, std::memcmp(r.abSavedLoginBlock, w.abSavedLoginBlock, 80));
    EXPECT_EQ(r.bSuccessLastReq, w.bSuccessLastReq);
    EXPECT_EQ(r.bAutoLogin, w.bAutoLogin);
    EXPECT_EQ(r.bMasterLogHidden, w.bMasterLogHidden);
    EXPECT_EQ(r.tmLastRequest, w.tmLastRequest);
    EXPECT_EQ(r.tmLastSuccess, w.tmLastSuccess);
  }
  EXPECT_EQ(Sys().pKeywordList->Strings(0), "关键字");
  EXPECT_EQ(Sys().pRecentUrlList->Objects(0)->strUrl, "http://u/");
  // Saving what was read gives the same bytes, so the protected text of a value must come out the
  // same at each save of the same account.
  ASSERT_TRUE(again.Update2DiskCache());
  EXPECT_EQ(File(kFile), first);
}

// Two accounts with the same password keep texts that do not show it;
// both read back, and a save without a change keeps the bytes.
TEST_F(SysHistoryTest, EqualSavedValuesOfTwoAccountsDifferOnDiskAndBothReadBack) {
  auto doc = Load(Accounts(""));
  ASSERT_TRUE(doc->Update2DiskCache());  // the UI elements now stand before the lists
  for (uint64_t zvid : {11u, 12u}) {
    TZvAccountLog* a = Add(1, zvid);
    std::memset(a->abConfirmedCheckDigest, 0x3C, 16);
    a->bAutoLogin = 1;
  }
  ASSERT_TRUE(doc->Update2DiskCache());
  const std::string file = File(kFile);
  std::vector<std::string> texts;
  // Nine characters lead past the name, the equals sign and the opening quote; the text up to the
  // closing quote is kept.
  for (size_t at = file.find("zedazor=\""); at != std::string::npos; at = file.find("zedazor=\"", at + 1))
    texts.push_back(file.substr(at + 9, file.find('"', at + 9) - at - 9));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0], texts[1]);
  ASSERT_TRUE(doc->Update2DiskCache());
  EXPECT_EQ(File(kFile), file);
  // Without this the load would append to the two records in memory and the count would be 4.
  Accounts().Clear();
  Load(SavedContent(kFile));
  ASSERT_EQ(Accounts().Count(), 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(zv::HexText(Accounts().Objects(i)->abConfirmedCheckDigest, 16), "3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c");
}

// Plain hexadecimal is accepted on reading and becomes protected at the next save. Then one
// character of the protected digest is changed: that value reads as zeros, while the account and
// its login block still come through.
TEST_F(SysHistoryTest, PlainSavedValuesAreReadAndTamperedOnesRefused) {
  const std::string digest = "000102030405060708090a0b0c0d0e0f";
  auto s = Load(Accounts("<qelo:login_account zvid=\"1\" zedazor=\"" + digest + "\" mamalen=\"3\" divezar=\"aabbcc\"/>"));
  ASSERT_EQ(Accounts().Count(), 1);
  EXPECT_EQ(zv::HexText(Accounts().Objects(0)->abConfirmedCheckDigest, 16), digest);
  EXPECT_EQ(zv::HexText(Accounts().Objects(0)->abSavedLoginBlock, 3), "aabbcc");
  ASSERT_TRUE(s->Update2DiskCache());  // now protected
  std::string file = File(kFile);
  EXPECT_EQ(file.find(digest), std::string::npos);
  EXPECT_EQ(file.find("aabbcc"), std::string::npos);
  // Nine characters for the attribute's name, equals sign and quote and five for the zvp1: mark
  // lead to the first character of the protected text.
  size_t at = file.find("zedazor=\"zvp1:") + 14;
  // Chosen by what stands there, so the character changes in either case.
  file[at] = file[at] == '0' ? '1' : '0';
  Accounts().Clear();
  // Cuts out the account list with its end tag of 20 characters, because Load takes content only
  // and not a whole document.
  Load(file.substr(file.find("<qelo:account_list>"),
                   file.find("</qelo:account_list>") + 20 - file.find("<qelo:account_list>")));
  ASSERT_EQ(Accounts().Count(), 1);
  EXPECT_EQ(zv::HexText(Accounts().Objects(0)->abConfirmedCheckDigest, 16), std::string(32, '0'));
  EXPECT_EQ(zv::HexText(Accounts().Objects(0)->abSavedLoginBlock, 3), "aabbcc");  // untouched value still opens
  EXPECT_TRUE(LogHas("IZvSysHistory::LoadXML() error: the protected value of zedazor is refused"));
  // The log may name the attribute, but neither value may appear in it, in the refused case as
  // little as in the others.
  for (const std::string& line : install.LogLines()) {
    EXPECT_EQ(line.find(digest), std::string::npos);
    EXPECT_EQ(line.find("aabbcc"), std::string::npos);
  }
}

// Every number of the UI table and of an account (zvid also beyond 64
// bits): a text that is no number leaves the store not whole, the next save
// keeps the file and the line names the element and the attribute.
TEST_F(SysHistoryTest, EveryNumberThatIsNoNumberKeepsTheFile) {
  struct Case {
    std::string where, content;
  };
  // Exchanges one attribute's value and leaves the others readable, so the failure can only come
  // from the named one. The offset skips the name, the equals sign and the quote: for zvid it is 4
  // + 2 = 6.
  auto account = [](const std::string& name, const std::string& value) {
    std::string attrs = "zvid=\"7\" photoid=\"3\" mamalen=\"3\" divezar=\"0a0b0c\"";
    const size_t at = attrs.find(name + "=\"") + name.size() + 2;
    attrs.replace(at, attrs.find('"', at) - at, value);
    return Accounts("<qelo:login_account " + attrs + "/>");
  };
  std::vector<Case> cases;
  for (const char* name : {"zvid", "photoid", "mamalen"})
    cases.push_back({std::string("login_account ") + name + ": 'x7'", account(name, "x7")});
  // One more than the largest 64-bit number: digits alone do not make it readable.
  cases.push_back({"login_account zvid: '18446744073709551616'", account("zvid", "18446744073709551616")});
  // The rows come from the UI table itself, so a number setting added there is tested without a
  // change here.
  for (size_t i = 0; i < kUiSettingCount; ++i) {
    const TZvUiSetting& row = kUiSettings[i];
    if (row.eValue == EUiValue::Integer || row.eValue == EUiValue::FontIndex)
      cases.push_back({std::string(row.pElement) + " " + row.pAttribute + ": 'x7'",
                       "<qelo:" + std::string(row.pElement) + " " + row.pAttribute + "=\"x7\"/>"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    auto s = Open<IZvSysHistory>(kFile, kChunk, c.content);
    // A UI value that does not read can end the load with an exception, an account's value does
    // not. Either way the store must count as not whole, so the exception is dropped here.
    try {
      s->LoadXML();
    } catch (const zv::EConvertError&) {
    }
    EXPECT_FALSE(s->ReadWhole());
    ExpectSaveKeepsFile(*s, kFile, c.where);
    // Records read before or despite the failure stay in the shared list and would carry over into
    // the next case.
    Accounts().Clear();
  }
}

// A read stopped by a UI value, or an account whose saved value has a
// length that does not read: the saves keep the file, and every value in
// it comes back at the next read.
TEST_F(SysHistoryTest, AnUnreadableValueKeepsTheFileAtItsSaves) {
  // The % marks the place of the length, which Replaced fills in for each case.
  const std::string account =
      "<qelo:login_account srvcls=\"@pp\" zvid=\"7\" photoid=\"3\" mamalen=\"%\" divezar=\"0a0b0c\"/>";
  struct Case {
    std::string content, where;
    // True when the load ends with an exception. A bad number in an account lets the load run on
    // and report true.
    bool stops;
  } cases[] = {
      {Accounts(Replaced(account, "3")) + "<qelo:defui_pos leftx=\"abc\" topy=\"7\"/>", "defui_pos leftx: 'abc'", true},
      {Accounts(Replaced(account, "three")), "login_account mamalen: 'three'", false},
      {Accounts(Replaced(std::string(account).replace(account.find("7\""), 1, "ten"), "3")),
       "login_account zvid: 'ten'", false},
      {Accounts(Replaced(std::string(account).replace(account.find("\"3\""), 3, "\"x7\""), "3")),
       "login_account photoid: 'x7'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    auto s = Open<IZvSysHistory>(kFile, kChunk, c.content);
    if (c.stops) { EXPECT_THROW(s->LoadXML(), zv::EConvertError); }
    else EXPECT_TRUE(s->LoadXML());
    // A load that reports true may still have met a value it could not read; it is ReadWhole that
    // shows whether a save may replace the file.
    EXPECT_FALSE(s->ReadWhole());
    const std::string before = File(kFile);
    EXPECT_FALSE(s->Update2DiskCache());
    EXPECT_EQ(File(kFile), before);
    EXPECT_TRUE(LogHas(Base() + kFile + " not saved: not read whole, at " + c.where));
    EXPECT_TRUE(XmllintReads(kFile));
    Accounts().Clear();
  }
  // A length that reads is whole: the saved value comes back after a save.
  auto s = Load(Accounts(Replaced(account, "3")));
  EXPECT_TRUE(s->ReadWhole());
  ASSERT_TRUE(s->Update2DiskCache());
  Accounts().Clear();
  Load(SavedContent(kFile));
  ASSERT_EQ(Accounts().Count(), 1);
  EXPECT_EQ(Accounts().Objects(0)->nSavedLoginLen, 3);
  // The last of the three saved bytes, so the block came back to its end.
  EXPECT_EQ(Accounts().Objects(0)->abSavedLoginBlock[2], 0x0C);
  EXPECT_FALSE(plat::FileExists(Base() + kFile + ".bak2"));  // the user can make it again
}

TEST_F(SysHistoryTest, ExportsOverTheStoreOfTheHolder) {
  // The holder exists but has no store yet, so the call gives false and the flag stays 0.
  EXPECT_FALSE(ISysHistory_SetDirty(1));
  EXPECT_EQ(g_pZvSysStorage->bSysHistoryDirty, 0);
  EXPECT_FALSE(ISysHistory_Update2DiskCache());
  auto s = Open<IZvSysHistory>(kFile, kChunk, Q("other", "x"));
  // The unique pointer is empty from here on, so the store is reached through the holder below.
  g_pZvSysStorage->pSysHistoryStore = s.release();  // the holder destroys it
  EXPECT_TRUE(ISysHistory_SetDirty(1));
  EXPECT_EQ(g_pZvSysStorage->bSysHistoryDirty, 1);
  EXPECT_FALSE(ISysHistory_SetDirty(0x100));
  EXPECT_EQ(g_pZvSysStorage->bSysHistoryDirty, 0);
  EXPECT_TRUE(ISysHistory_SetDirty(0x1FF));
  Add(3, 33);
  EXPECT_TRUE(ISysHistory_Update2DiskCache());
  EXPECT_NE(File(kFile).find("srvcls=\"3\" zvid=\"33\""), std::string::npos);
  EXPECT_EQ(g_pZvSysStorage->bSysHistoryDirty, 1);  // writing does not consult or clear it
  // A store of an emptied document reports false.
  auto* store = static_cast<IZvSysHistory*>(g_pZvSysStorage->pSysHistoryStore);
  ASSERT_TRUE(store->m_pXMLDoc->LoadFromBytes(Document("")));
  EXPECT_FALSE(ISysHistory_Update2DiskCache());
}

}  // namespace
