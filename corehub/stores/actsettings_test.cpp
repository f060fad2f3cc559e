/*
 * Drives the account settings store from outside: a test puts a user_id element into the account
 * file, opens a store on it, calls LoadXML and looks at the master record, the chunk and the
 * remembered accounts. The way back is tested by changing those records through the interface
 * functions, calling Update2DiskCache and looking at the saved text. The records are global and
 * outlive a store, so a later Open in the same test meets what earlier loads left, and several
 * tests count on that. A save is allowed only after a load that ran whole, hence the many
 * comparisons of the file before and after.
 */
#include "corehub/stores/actsettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/fixedtext.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/sysenv_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/runtime/protect.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/storage.h"
#include "common/valuetext.h"
#include "corehub/stores/stores_fixture.h"
#include "corehub/stores/syshistory.h"
#include "platform/clock.h"

namespace {

constexpr const char* kFile = "Account.cfg.zv!";
constexpr const char* kChunk = "g_pAccountXML";
// 32 lower-case digits for 16 bytes, in the form HexText gives back. The second value is the first
// with its bytes reversed, so the two differ at each position and a mix-up of their fields shows.
const std::string kSaved = "00112233445566778899aabbccddeeff";
const std::string kPrivacy = "ffeeddccbbaa99887766554433221100";

class ActSettingsTest : public sttest::StoresTest {
 protected:
  // The base class comes first, because the system storage, Base() and Doc() are used right after
  // it. The fixed clock makes the time put into a remembered account a number that can be
  // compared.
  void SetUp() override {
    StoresTest::SetUp();
    plat::SetClock(&clock);
    // The history store, so that the account's load can mark it dirty.
    g_pZvSysStorage->pSysHistoryStore = new IZvSysHistory(Base() + "SysHistory.cfg.zv!", Doc("g_pSysHistoryXML"));
  }
  // The clock is a member of this fixture, so the platform has to let go of its address before the
  // fixture is destroyed.
  void TearDown() override {
    plat::SetClock(nullptr);
    StoresTest::TearDown();
  }
  // Hides the base template of the same name, so the call has to name StoresTest. A child element
  // must be in the content for the load to read anything.
  std::unique_ptr<IZvActEnv> Open(const std::string& content) { return StoresTest::Open<IZvActEnv>(kFile, kChunk, content); }
  // An account whose answer and saved login are saved protected.
  void SaveTwoSecrets(std::unique_ptr<IZvActEnv>& s) {
    // An ASSERT leaves just the function it stands in, and that function must return void. The
    // store therefore comes back through the reference, and callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    s = Open(UserId("zvid=\"8\"", "<qelo:user_doc/>"));
    ASSERT_TRUE(s->LoadXML());
    // The loaded record is fetched, changed in one field and put back whole, so the other fields
    // keep what the load gave them.
    ActMasterRecord r = Master();
    zv::PutText(r.permit_answer, "hidden-answer");
    IActEnv_SetActMaster(&r);
    ActChunkRecord c = Chunk();
    // As hexadecimal text these bytes read 7777 and so on, which is what the log check for leaked
    // values looks for.
    std::memset(c.abSavedLogin, 0x77, 16);
    IActEnv_SetChunk(&c);
    ASSERT_TRUE(s->Update2DiskCache());
  }
  // Gives a copy: a change to it reaches the store's next save only after IActEnv_SetActMaster.
  // The same holds for Chunk() and IActEnv_SetChunk.
  static ActMasterRecord Master() {
    ActMasterRecord r{};
    IActEnv_GetActMaster(&r);
    return r;
  }
  static ActChunkRecord Chunk() {
    ActChunkRecord c{};
    IActEnv_GetChunk(&c);
    return c;
  }
  // The dn written here is a decoy. The reader makes dn from zvid, so a result of "ignored" would
  // show that the attribute had been taken.
  static std::string UserId(const std::string& attrs, const std::string& children) {
    return "<qelo:user_id type=\"master\" dn=\"ignored\" " + attrs + ">" + children + "</qelo:user_id>";
  }
  // The key is the service class together with the number: number 0 under class 1 and number 0
  // under class 0 are two entries.
  static TZvAccountLog* History(uint16_t cls, uint64_t zvid) {
    auto* l = Sys().pRecentAccountList;
    return l->Objects(l->IndexOf(ZvAccountKey(cls, zvid)));
  }
  // In milliseconds; a remembered account keeps seconds, so the tests expect 1300000000.
  plat::ManualClock clock{1300000000000LL};
};

TEST_F(ActSettingsTest, WithoutTheElementsNothingIsReadOrSaved) {
  // Marks in the chunk and the profile, which have to survive loads that read nothing.
  g_pZvActEnvConfig->abSavedLogin[0] = 0x5A;
  g_pZvActEnvConfig->pUserDoc->strNickname = "keep";
  for (const std::string& content : {std::string(), Q("other", "x")}) {
    auto s = Open(content);
    EXPECT_FALSE(s->LoadXML());
    const std::string before = File(kFile);
    EXPECT_FALSE(s->Update2DiskCache());
    EXPECT_EQ(File(kFile), before);
  }
  // A user_id with attributes and no child: true, nothing read.
  auto s = Open("<qelo:user_id srvcls=\"5\" zvid=\"42\" zedazor=\"" + kSaved + "\"/>");
  // The saved value in this element begins with a zero byte, so the 0x5A still in the chunk shows
  // that the check for children comes before the attributes are used. No account is remembered and
  // the history stays unmarked.
  EXPECT_TRUE(s->LoadXML());
  EXPECT_EQ(Chunk().abSavedLogin[0], 0x5A);
  EXPECT_EQ(Sys().pRecentAccountList->Count(), 0);
  EXPECT_EQ(g_pZvSysStorage->bSysHistoryDirty, 0);
  EXPECT_EQ(g_pZvActEnvConfig->pUserDoc->strNickname, "keep");
}

TEST_F(ActSettingsTest, UserIdFillsTheChunkAndTheRememberedAccount) {
  g_pZvActEnvConfig->pUserDoc->strNickname = "keep";
  // Filled with another value first, so that the zeros expected below prove the load clears this
  // field, for which the element has no attribute.
  std::memset(g_pZvActEnvConfig->abSignInValue2, 0xEE, 16);
  // The child is no user_doc, but it is needed: without a child the load would return before
  // reading the attributes. The number "42x" is taken as 42.
  auto s = Open(UserId("srvcls=\"5\" zvid=\"42x\" zedazor=\"" + kSaved + "\" privacy=\"" + kPrivacy + "\"", Q("other", "")));
  ASSERT_TRUE(s->LoadXML());
  EXPECT_TRUE(s->ReadWhole());  // its leading digits, as every store reads a number
  ActChunkRecord c = Chunk();
  EXPECT_EQ(zv::HexText(c.abSignInValue2, 16), std::string(32, '0'));
  EXPECT_EQ(zv::HexText(c.abSavedLogin, 16), kSaved);
  EXPECT_EQ(zv::HexText(c.abSignInValue3, 16), kPrivacy);
  TZvAccountLog* h = History(5, 42);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(zv::HexText(h->abConfirmedCheckDigest, 16), kSaved);
  EXPECT_EQ(h->nValue, 1);
  EXPECT_EQ(h->tmLastRequest, 1300000000);
  EXPECT_EQ(h->strAccountNoText, "42");
  EXPECT_EQ(g_pZvSysStorage->bSysHistoryDirty, 1);
  EXPECT_EQ(g_pZvActEnvConfig->pUserDoc->strNickname, "keep");  // no user_doc: the profile stays

  // Defaults of srvcls and zvid; an existing entry is replaced, not added.
  struct Case {
    // A missing srvcls counts as class 1, while one without leading digits gives 0; zvid gives 0
    // when it is missing or empty.
    std::string attrs;
    uint16_t cls;
    uint64_t zvid;
  } cases[] = {{"", 1, 0}, {"srvcls=\"abc\" zvid=\"\"", 0, 0}, {"srvcls=\"5\" zvid=\"42\"", 5, 42}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.attrs);
    ASSERT_TRUE(Open(UserId(k.attrs, Q("other", "")))->LoadXML());
    EXPECT_NE(History(k.cls, k.zvid), nullptr);
  }
  // Five-42 from the first load, one-0 and zero-0 make three; the last case meets the existing
  // five-42 entry again.
  EXPECT_EQ(Sys().pRecentAccountList->Count(), 3);
}

TEST_F(ActSettingsTest, ShortOrBadSavedLoginTexts) {
  // Without srvcls the entry is filed under class 1, where History(1, 9) finds it. This load gives
  // it the value that the short text in the next one must leave alone.
  ASSERT_TRUE(Open(UserId("zvid=\"9\" zedazor=\"" + kSaved + "\"", Q("other", "")))->LoadXML());
  // 31 characters: the chunk's value stays cleared, the record keeps its own.
  ASSERT_TRUE(Open(UserId("zvid=\"9\" zedazor=\"" + kSaved.substr(0, 31) + "\"", Q("other", "")))->LoadXML());
  EXPECT_EQ(zv::HexText(Chunk().abSavedLogin, 16), std::string(32, '0'));
  EXPECT_EQ(zv::HexText(History(1, 9)->abConfirmedCheckDigest, 16), kSaved);
  // Not hexadecimal: zeros in both.
  ASSERT_TRUE(Open(UserId("zvid=\"9\" zedazor=\"" + kSaved.substr(0, 31) + "z\"", Q("other", "")))->LoadXML());
  // The length is right, so the text is accepted for decoding, but one bad character at the end
  // discards the 31 good digits before it too.
  EXPECT_EQ(zv::HexText(History(1, 9)->abConfirmedCheckDigest, 16), std::string(32, '0'));
  // Upper case and longer texts read their first 32 digits.
  ASSERT_TRUE(Open(UserId("zvid=\"9\" zedazor=\"00112233445566778899AABBCCDDEEFF99\"", Q("other", "")))->LoadXML());
  // The text has 34 digits; the last two are dropped, and the upper-case ones decode to the same
  // bytes as the lower-case ones.
  EXPECT_EQ(zv::HexText(Chunk().abSavedLogin, 16), kSaved);
}

TEST_F(ActSettingsTest, ProfileAttributesWithTheirDefaultsAndLimits) {
  // One attribute text, the field to look at and what it should hold. The master record stays from
  // case to case, so an absent attribute has to be set to its default by the load and not merely
  // skipped.
  struct Case {
    std::string attrs;
    std::function<std::string(const ActMasterRecord&)> value;
    std::string expected;
  };
  // The plus sign turns the narrow fields into int before they become text. Limited numbers fall
  // back to their largest value when too big, so 40 for anim_symbol gives 12 and 9 for blood_type
  // gives 5, but permit_cfg outside 0 to 3 gives 0. Flags compare case-sensitively: "TRUE" counts
  // as false.
  auto num = [](auto field) {
    return [field](const ActMasterRecord& r) { return std::to_string(+(r.*field)); };
  };
  // Texts are cut to their field. custom-face loses its outer spaces before the cut to 32
  // characters, whereas region keeps its leading space. An answer without the zvp1: mark is read
  // as plain Base64.
  auto text = [](auto field) { return [field](const ActMasterRecord& r) { return zv::GetText(r.*field); }; };
  // A missing birthday and an unreadable one end differently: 1985/01/01 for the first, 1970/01/01
  // for the second.
  auto date = [](const ActMasterRecord& r) { return zv::DateTimeText(r.BirthdayDt); };
  // Two bytes a character here; the nickname case expects the first 12 bytes, which are six whole
  // characters.
  const std::string longNick = "一二三四五六七八";  // 16 bytes
  const Case cases[] = {
      {"", num(&ActMasterRecord::PermitConfig), "0"},
      {"permit_cfg=\"3\"", num(&ActMasterRecord::PermitConfig), "3"},
      {"permit_cfg=\"7\"", num(&ActMasterRecord::PermitConfig), "0"},
      {"permit_cfg=\"-1\"", num(&ActMasterRecord::PermitConfig), "0"},
      {"property=\"-20\"", num(&ActMasterRecord::Property), "-20"},
      {"balance=\"12.5\"", [](const ActMasterRecord& r) { return std::to_string(r.balance); }, "12.500000"},
      {"bonus=\" -3\"", num(&ActMasterRecord::bonus), "-3"},
      {"credit=\"65535pts\"", num(&ActMasterRecord::credit), "65535"},
      {"", num(&ActMasterRecord::MyPhotoID), "0"},
      {"", num(&ActMasterRecord::bSex), "1"},
      {"sex=\"TRUE\"", num(&ActMasterRecord::bSex), "0"},
      {"sex=\"true\"", num(&ActMasterRecord::bSex), "1"},
      {"", num(&ActMasterRecord::bc_permit), "1"},
      {"bc_permit=\"false\"", num(&ActMasterRecord::bc_permit), "0"},
      {"", date, "1985/01/01"},
      {"birthday=\"2001-2-3\"", date, "2001/02/03"},
      {"birthday=\"nonsense\"", date, "1970/01/01"},
      {"", num(&ActMasterRecord::AnimalSymbol), "12"},
      {"anim_symbol=\"40\"", num(&ActMasterRecord::AnimalSymbol), "12"},
      {"anim_symbol=\"3\"", num(&ActMasterRecord::AnimalSymbol), "3"},
      {"constellation=\"13\"", num(&ActMasterRecord::Constellation), "12"},
      {"", num(&ActMasterRecord::BloodType), "5"},
      {"blood_type=\"9\"", num(&ActMasterRecord::BloodType), "5"},
      {"vocation=\"99\"", num(&ActMasterRecord::Vocation), "15"},
      {"", num(&ActMasterRecord::Vocation), "15"},
      {"nickname=\"" + VekorEncodeTextByBase64(longNick) + "\"", text(&ActMasterRecord::Nickname), longNick.substr(0, 12)},
      {"nickname=\"%%%\"", text(&ActMasterRecord::Nickname), ""},
      {"", text(&ActMasterRecord::PersonalNote), ""},
      {"note=\"" + VekorEncodeTextByBase64("记事") + "\"", text(&ActMasterRecord::PersonalNote), "记事"},
      {"custom-face=\"  0123456789abcdef0123456789abcdef99 \"", text(&ActMasterRecord::CustomFaceMD5),
       "0123456789abcdef0123456789abcdef"},
      {"region=\"CNX\"", text(&ActMasterRecord::Region), "CN"},
      {"region=\" C\"", text(&ActMasterRecord::Region), " C"},
      {"permit_answer=\"" + VekorEncodeTextByBase64("old plain answer") + "\"", text(&ActMasterRecord::permit_answer),
       "old plain answer"},
      {"email=\"" + VekorEncodeTextByBase64(std::string(40, 'e')) + "\"", text(&ActMasterRecord::email),
       std::string(32, 'e')},
      {"", text(&ActMasterRecord::dn), "42"},
      {"", num(&ActMasterRecord::ServiceClass), "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    // The last two cases read class 3 and number 42 from this element and not from user_doc.
    ASSERT_TRUE(Open(UserId("srvcls=\"3\" zvid=\"42\"", "<qelo:user_doc " + c.attrs + "/>"))->LoadXML());
    EXPECT_EQ(c.value(Master()), c.expected);
  }
}

// After a value that stops the read the store holds defaults: its saves
// keep the file (nickname, saved sign-in value) as it is, with a line,
// until a read runs whole.
TEST_F(ActSettingsTest, AStoppedReadKeepsTheFileAtItsSaves) {
  const std::string nick = VekorEncodeTextByBase64("小明");
  // One floating-point and one limited number. The good nickname stands before the bad value, so a
  // save that went ahead would have had something to lose.
  for (const char* bad : {"balance=\"lots\"", "blood_type=\"AB\""}) {
    SCOPED_TRACE(bad);
    auto s = Open(UserId("srvcls=\"1\" zvid=\"8\" zedazor=\"" + kSaved + "\"",
                         "<qelo:user_doc nickname=\"" + nick + "\" " + bad + " sex=\"false\"/>"));
    EXPECT_THROW(s->LoadXML(), zv::EConvertError);
    EXPECT_FALSE(s->ReadWhole());
    const std::string before = File(kFile);
    EXPECT_FALSE(s->Update2DiskCache());
    EXPECT_EQ(File(kFile), before);
    const std::string attr = std::string(bad).substr(0, std::string(bad).find('='));
    // Takes the value from between the quotes: in blood_type="AB" the name has 10 characters, so
    // the value starts at 12 and is 15 - 10 - 3 = 2 long.
    const std::string value = std::string(bad).substr(attr.size() + 2, std::string(bad).size() - attr.size() - 3);
    EXPECT_TRUE(LogHas(Base() + kFile + " not saved: not read whole, at user_doc " + attr + ": '" + value + "'"));
    EXPECT_TRUE(LogHas(Base() + kFile + " not read whole"));
    EXPECT_TRUE(XmllintReads(kFile));
    // Mended by hand and read again, the store is whole and saves.
    ASSERT_TRUE(plat::WriteFile(Base() + kFile, Document(UserId("srvcls=\"1\" zvid=\"8\"", "<qelo:user_doc/>"))));
    // The mended text has to be parsed into the document before LoadXML can read it. The same
    // store object goes on, which shows that a whole read lifts the block on saving.
    ASSERT_TRUE(s->LoadFile());
    ASSERT_TRUE(s->LoadXML());
    EXPECT_TRUE(s->ReadWhole());
    EXPECT_TRUE(s->Update2DiskCache());
    EXPECT_NE(File(kFile), before);
  }
}

// The account numbers of user_id are read by their leading digits; one
// that is no number leaves the store not whole, and its saves keep the file.
TEST_F(ActSettingsTest, AccountNumbersThatAreNoNumbersKeepTheFileAtItsSaves) {
  for (const char* bad : {"srvcls=\"x1\" zvid=\"8\"", "srvcls=\"1\" zvid=\"abc\"", "srvcls=\"1\" zvid=\"-42\""}) {
    SCOPED_TRACE(bad);
    auto s = Open(UserId(bad, "<qelo:user_doc/>"));
    // Unlike a bad number in user_doc, a bad account number does not throw. The load returns true,
    // and ReadWhole alone tells that the file must not be overwritten.
    EXPECT_TRUE(s->LoadXML());
    EXPECT_FALSE(s->ReadWhole());
    const std::string before = File(kFile);
    EXPECT_FALSE(s->Update2DiskCache());
    EXPECT_EQ(File(kFile), before);
    const std::string text(bad);
    const bool cls = text.find("x1") != std::string::npos;
    // Works because zvid is the last attribute: 6 characters for its name, equals sign and opening
    // quote, and a seventh for the closing quote.
    const std::string value = cls ? "x1" : text.substr(text.find("zvid=\"") + 6, text.size() - text.find("zvid=\"") - 7);
    EXPECT_TRUE(LogHas(Base() + kFile + " not saved: not read whole, at user_id " + (cls ? "srvcls" : "zvid") +
                       ": '" + value + "' is not a valid integer value"));
    EXPECT_TRUE(XmllintReads(kFile));
  }
}

// Every number of the reader's attribute table, and the account numbers
// (zvid also beyond 64 bits): a text that is no number leaves the store not
// whole, its next save keeps the file and the line names the attribute.
TEST_F(ActSettingsTest, EveryNumberOfTheAttributeTableThatIsNoNumberKeepsTheFile) {
  struct Case {
    std::string where, ids, doc;
  };
  const std::string ids = "srvcls=\"1\" zvid=\"8\"";
  std::vector<Case> cases{{"user_id srvcls: 'x7'", "srvcls=\"x7\" zvid=\"8\"", ""},
                          {"user_id zvid: 'x7'", "srvcls=\"1\" zvid=\"x7\"", ""},
                          {"user_id zvid: '18446744073709551616'", "srvcls=\"1\" zvid=\"18446744073709551616\"", ""}};
  // A number attribute added to the table gets its case by itself, but a new number kind in
  // EUserDocValue has to be added to this condition.
  for (const TZvUserDocAttr& a : kUserDocAttrs)
    if (a.eValue == EUserDocValue::PermitCfg || a.eValue == EUserDocValue::Int32 ||
        a.eValue == EUserDocValue::UInt16 || a.eValue == EUserDocValue::Limited8 || a.eValue == EUserDocValue::Float)
      cases.push_back({std::string("user_doc ") + a.pName + ": 'x7'", ids, std::string(a.pName) + "=\"x7\""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    auto s = Open(UserId(c.ids, "<qelo:user_doc " + c.doc + "/>"));
    // Bad account numbers let the load return and bad profile numbers throw; what follows must
    // hold either way.
    try {
      s->LoadXML();
    } catch (const zv::EConvertError&) {
    }
    EXPECT_FALSE(s->ReadWhole());
    ExpectSaveKeepsFile(*s, kFile, c.where);
  }
}

// The account settings keep the backup before the last one as well.
TEST_F(ActSettingsTest, SavesKeepTwoBackups) {
  auto s = Open(UserId("srvcls=\"1\" zvid=\"8\"", "<qelo:user_doc/>"));
  ASSERT_TRUE(s->LoadXML());
  std::vector<std::string> versions{File(kFile)};
  for (const char* nick : {"a", "b"}) {
    ActMasterRecord r = Master();
    zv::PutText(r.Nickname, nick);
    IActEnv_SetActMaster(&r);
    ASSERT_TRUE(s->Update2DiskCache());
    versions.push_back(File(kFile));
  }
  // After two saves the file holds version 2, the newer backup version 1 and the older one the
  // file as it was first opened.
  EXPECT_EQ(File(std::string(kFile) + ".bak"), versions[1]);
  EXPECT_EQ(File(std::string(kFile) + ".bak2"), versions[0]);
  // Were the two saves alike, the backups could not be told apart by content.
  EXPECT_NE(versions[1], versions[2]);
}

// Fixes how far a stopped load gets. The chunk is already updated, but the nickname read before
// the bad bonus does not reach the profile and no account is remembered.
TEST_F(ActSettingsTest, ANumberThatDoesNotConvertEndsTheLoad) {
  g_pZvActEnvConfig->pUserDoc->strNickname = "keep";
  auto s = Open(UserId("zvid=\"8\" zedazor=\"" + kSaved + "\"",
                       "<qelo:user_doc nickname=\"" + VekorEncodeTextByBase64("new") + "\" bonus=\"abc\"/>"));
  EXPECT_THROW(s->LoadXML(), zv::EConvertError);
  EXPECT_EQ(zv::HexText(Chunk().abSavedLogin, 16), kSaved);  // written back before the profile
  EXPECT_EQ(g_pZvActEnvConfig->pUserDoc->strNickname, "keep");
  EXPECT_EQ(Sys().pRecentAccountList->Count(), 0);
  // An attribute that is present but empty is an error and does not count as missing. A decimal
  // comma and a number too large for 32 bits fail as well.
  for (const char* bad : {"credit=\"\"", "balance=\"1,5\"", "photoid=\"x\"", "property=\"9999999999\""}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Open(UserId("zvid=\"8\"", std::string("<qelo:user_doc ") + bad + "/>"))->LoadXML(), zv::EConvertError);
  }
}

TEST_F(ActSettingsTest, PhotoNumberLooksTheFaceUp) {
  const std::string doc = UserId("zvid=\"8\"", "<qelo:user_doc photoid=\"7\"/>");
  ASSERT_TRUE(Open(doc)->LoadXML());  // no faces: no face
  EXPECT_EQ(Master().ui32FaceEntry, 0u);
  ASSERT_EQ(ISysEnv_AddActFace60(3, ""), 1);
  ASSERT_EQ(ISysEnv_AddActFace60(7, ""), 1);
  ASSERT_TRUE(Open(doc)->LoadXML());
  // Photo 7 was added second and so sits at index 1: the face is found by its number, not by its
  // position.
  const TZvActFace* face = g_pZvActFaces->Objects(1);
  ActMasterRecord r = Master();
  EXPECT_EQ(r.MyPhotoID, 7);
  EXPECT_EQ(r.ui32FaceEntry, face->hEntry);
  EXPECT_EQ(r.aui32FacePict[0], face->hBmp[TZvActFace::k16]);
  EXPECT_EQ(r.aui32FacePict[5], face->hBmp[TZvActFace::k40Gray]);
  ASSERT_TRUE(Open(UserId("zvid=\"8\"", "<qelo:user_doc/>"))->LoadXML());  // no photoid: the face stays
  EXPECT_EQ(Master().ui32FaceEntry, face->hEntry);
}

// The writer builds user_id anew from the records, so what they do not supply, here privacy and
// the extra child, is gone after a save. The neighbouring element stays and now comes first.
TEST_F(ActSettingsTest, WriterRebuildsUserIdLastInItsOrder) {
  auto s = Open(UserId("zvid=\"8\" privacy=\"" + kPrivacy + "\"", "<qelo:user_doc/><qelo:extra/>") + Q("other", "x"));
  ASSERT_TRUE(s->LoadXML());
  ASSERT_TRUE(s->Update2DiskCache());
  EXPECT_EQ(ChildNames(Doc(kChunk)), (std::vector<std::string>{"other", "user_id"}));
  std::string saved = SavedContent(kFile);
  EXPECT_EQ(saved.find("privacy"), std::string::npos);
  EXPECT_EQ(saved.find("extra"), std::string::npos);
  // dn repeats zvid, and zedazor is written in protected form although the file read had none.
  // What follows the zvp1: mark is not compared.
  std::string expected = "<qelo:user_id type=\"master\" dn=\"8\" srvcls=\"1\" zvid=\"8\" zedazor=\"zvp1:";
  ASSERT_EQ(saved.find(expected), saved.find("<qelo:user_id"));
  size_t doc = saved.find("\"><qelo:user_doc ");
  ASSERT_NE(doc, std::string::npos);
  size_t at = doc;
  for (const TZvUserDocAttr& a : kUserDocAttrs) {
    // Each search starts where the last attribute was found, so the test passes only if the names
    // come in table order. The leading space and the equals sign keep a name from matching inside
    // a longer one.
    size_t next = saved.find(std::string(" ") + a.pName + "=\"", at);
    EXPECT_NE(next, std::string::npos) << a.pName;
    at = next;
  }
  EXPECT_EQ(saved.substr(saved.size() - std::string("/></qelo:user_id>").size()), "/></qelo:user_id>");
  EXPECT_NE(saved.find(" sex=\"true\" birthday=\"1985/01/01\" anim_symbol=\"12\""), std::string::npos);
  EXPECT_TRUE(WellFormed(File(kFile)));
}

TEST_F(ActSettingsTest, WriteThenReadIsAnIdentityWithTheSecretsProtected) {
  auto s = Open(UserId("zvid=\"8\"", "<qelo:user_doc/>"));
  ASSERT_TRUE(s->LoadXML());
  ActMasterRecord r = Master();
  // Most values differ from the reader's defaults, such as 11 where a missing anim_symbol gives
  // 12, so a field lost on the way does not come back right by chance. The account number needs
  // more than 32 bits.
  r.ServiceClass = 2;
  r.ZVID = 123456789012ULL;
  r.PermitConfig = 2;
  r.Property = -7;
  // Has no exact binary form, so the written text must carry enough digits to give back the same
  // 64 bits.
  r.balance = 0.1;
  r.bonus = 99;
  r.credit = 65535;
  r.MyPhotoID = 0;
  r.bSex = 0;
  r.BirthdayDt = 0;
  zv::EncodeDate(1999, 12, 31, r.BirthdayDt);
  r.AnimalSymbol = 11;
  r.Constellation = 0;
  r.BloodType = 4;
  r.Vocation = 14;
  r.bc_permit = 0;
  zv::PutText(r.permit_answer, "The answer 答案");
  zv::PutText(r.CustomFaceMD5, "0123456789abcdef0123456789abcdef");
  zv::PutText(r.Region, "HK");
  for (const TZvUserDocAttr& a : kUserDocAttrs) {
    if (a.eValue != EUserDocValue::Base64Text) continue;
    char* p = reinterpret_cast<char*>(&r) + a.nOffset;
    // The whole field is cleared first because the final memcmp also sees the bytes after the
    // text. Then the text fills all but the terminator, with a letter that depends on the field's
    // offset.
    std::memset(p, 0, a.nWidth);
    std::memset(p, 'a' + static_cast<int>(a.nOffset % 26), a.nWidth - 1);
  }
  // Has to come after the loop, which would otherwise overwrite this text with its filler.
  zv::PutText(r.permit_quest, "问题?");
  zv::PutText(r.dn, "123456789012");  // the reader sets it from the number
  IActEnv_SetActMaster(&r);
  // Fetched again, so that the later comparison is with what the interface returns and not with
  // what was handed in.
  r = Master();
  ActChunkRecord c = Chunk();
  for (int i = 0; i < 16; ++i) c.abSavedLogin[i] = static_cast<uint8_t>(0xC0 + i);
  IActEnv_SetChunk(&c);
  ASSERT_TRUE(s->Update2DiskCache());
  const std::string first = File(kFile);
  // Neither secret may appear as hexadecimal, plain or Base64 text. The question is no secret and
  // stays in readable Base64.
  EXPECT_EQ(first.find(zv::HexText(c.abSavedLogin, 16)), std::string::npos);
  EXPECT_EQ(first.find("The answer"), std::string::npos);
  EXPECT_EQ(first.find(VekorEncodeTextByBase64("The answer 答案")), std::string::npos);
  EXPECT_NE(first.find(" permit_answer=\"zvp1:"), std::string::npos);
  EXPECT_NE(first.find(" permit_quest=\"" + VekorEncodeTextByBase64("问题?") + "\""), std::string::npos);

  // Both records are emptied, so what matches below was read from the file; the account folder is
  // carried over by hand.
  ActMasterRecord other{};
  zv::PutText(other.szAccountFolder, zv::GetText(r.szAccountFolder));
  IActEnv_SetActMaster(&other);
  ActChunkRecord cleared{};
  IActEnv_SetChunk(&cleared);
  IZvActEnv again(Base() + kFile, Doc(kChunk));
  again.Initial();
  ASSERT_TRUE(again.LoadFile());
  ASSERT_TRUE(again.LoadXML());
  ActMasterRecord back = Master();
  EXPECT_EQ(std::memcmp(&back, &r, sizeof(r)), 0);
  EXPECT_EQ(zv::HexText(Chunk().abSavedLogin, 16), zv::HexText(c.abSavedLogin, 16));
  EXPECT_EQ(zv::HexText(History(2, 123456789012ULL)->abConfirmedCheckDigest, 16), zv::HexText(c.abSavedLogin, 16));
  ASSERT_TRUE(again.Update2DiskCache());
  // Saving again without a change gives the same bytes, the protected values included.
  EXPECT_EQ(File(kFile), first);
  for (const std::string& line : install.LogLines()) EXPECT_EQ(line.find("answer"), std::string::npos) << line;
}

TEST_F(ActSettingsTest, TamperedSecretsAreRefusedAndLoggedWithoutTheirValue) {
  std::unique_ptr<IZvActEnv> s;
  ASSERT_NO_FATAL_FAILURE(SaveTwoSecrets(s));
  std::string file = File(kFile);
  for (const char* attr : {" zedazor=\"zvp1:", " permit_answer=\"zvp1:"}) {
    // Moves to the fourth character after the mark; the next line swaps in a letter that is
    // certain to differ from the one there.
    size_t at = file.find(attr) + std::strlen(attr) + 3;
    file[at] = file[at] == 'a' ? 'b' : 'a';
  }
  ASSERT_TRUE(plat::WriteFile(Base() + kFile, file));
  ASSERT_TRUE(s->LoadFile());
  // A refused secret is no failure of the load: it returns true with the value empty and writes a
  // log line naming the attribute.
  ASSERT_TRUE(s->LoadXML());
  EXPECT_EQ(zv::HexText(Chunk().abSavedLogin, 16), std::string(32, '0'));
  EXPECT_EQ(zv::GetText(Master().permit_answer), "");
  EXPECT_TRUE(LogHas("IZvActEnv::LoadXML() error: the protected value of zedazor is refused"));
  EXPECT_TRUE(LogHas("IZvActEnv::LoadXML() error: the protected value of permit_answer is refused"));
  for (const std::string& line : install.LogLines()) {
    EXPECT_EQ(line.find("hidden-answer"), std::string::npos);
    EXPECT_EQ(line.find("7777"), std::string::npos);
  }
}

// A value that does not open (its key went) stays in the file at every
// save until a new value is given; then that one is written.
TEST_F(ActSettingsTest, RefusedSecretsStayInTheFileUntilReplaced) {
  std::unique_ptr<IZvActEnv> s;
  ASSERT_NO_FATAL_FAILURE(SaveTwoSecrets(s));
  const std::string sealed = File(kFile);
  auto attr = [](const std::string& file, const char* name) {
    size_t at = file.find(std::string(" ") + name + "=\"");
    if (at == std::string::npos) return std::string();
    // Skips the space, the name, the equals sign and the opening quote: 7 + 3 = 10 characters for
    // zedazor.
    at += std::strlen(name) + 3;
    return file.substr(at, file.find('"', at) - at);
  };
  ASSERT_EQ(attr(sealed, "zedazor").substr(0, 5), "zvp1:");
  ASSERT_TRUE(plat::DeleteFile(zv::ProtectKeyPath()));  // the key lost: a new one is made
  ASSERT_TRUE(s->LoadFile());
  ASSERT_TRUE(s->LoadXML());
  EXPECT_EQ(zv::GetText(Master().permit_answer), "");
  // The records hold empty values now, yet the save puts back the protected texts it could not
  // open, so they would still open if the key came back.
  ASSERT_TRUE(s->Update2DiskCache());
  std::string file = File(kFile);
  for (const char* name : {"zedazor", "permit_answer"}) EXPECT_EQ(attr(file, name), attr(sealed, name)) << name;

  // A new value is given for the answer alone, so the two secrets part ways: the answer is
  // protected afresh and zedazor keeps its old text.
  ActMasterRecord r = Master();
  zv::PutText(r.permit_answer, "typed-again");
  IActEnv_SetActMaster(&r);
  ASSERT_TRUE(s->Update2DiskCache());
  file = File(kFile);
  EXPECT_NE(attr(file, "permit_answer"), attr(sealed, "permit_answer"));
  EXPECT_EQ(attr(file, "zedazor"), attr(sealed, "zedazor"));
  ASSERT_TRUE(s->LoadFile());
  ASSERT_TRUE(s->LoadXML());
  // Protected with the new key, the answer opens again after a reload.
  EXPECT_EQ(zv::GetText(Master().permit_answer), "typed-again");
}

}  // namespace
