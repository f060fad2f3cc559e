/*
 * Runs the link list store between account files and the ILink_ lists. A test builds a document
 * from small XML helpers, writes it to the account's file, loads it and compares the lists as
 * short strings; or it changes the lists, saves, and looks at the file or at what a second load
 * gives. The lists belong to the process, not to one store, so a store's Initial and its
 * destructor empty them for every other user. Expected values are therefore copied out of the
 * lists before a store is replaced.
 */
#include "corehub/stores/linklist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/runtime/dateconv.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/storage.h"
#include "common/valuetext.h"
#include "corehub/stores/linklist_fixture.h"
#include "corehub/stores/storefamily_exports.h"
#include "platform/files.h"

namespace {

using namespace lltest;  // the link list's file, chunk, texts and contact element

// Base64 of the GBK texts, written out by hand.
constexpr const char* kB64MyFriends = "ztK1xLrD09E=";  // 我的好友
constexpr const char* kB64Classmates = "zazRpw==";     // 同学
// Twenty characters, longer than the nickname (12), mobi (12) and postcode (6) it is tried on, so
// each of them shows where its text is cut.
constexpr const char* kB64Digits20 = "MTIzNDU2Nzg5MDEyMzQ1Njc4OTA=";  // 12345678901234567890

std::string Group(const std::string& attrs, const std::string& men = "") {
  return "<qelo:sn_group " + attrs + ">" + men + "</qelo:sn_group>";
}
std::string Society(const std::string& groups) { return "<qelo:society>" + groups + "</qelo:society>"; }

// Keeps the current store in the fixture's member and turns the lists into one-line texts, so that
// a case can state its whole expected outcome, order included, as a string.
class LinkListTest : public lltest::LinkListStoreTest {
 protected:
  // A store over the document, loaded; the reader's result.
  bool Load(const std::string& content) {
    // The assignment destroys the previous store, and that destructor empties the lists. It has to
    // happen before LoadXML: a store destroyed after the read would take the new contacts with it.
    store = Open<IZvLinkList>(kFile, kChunk, content);
    return store->LoadXML();
  }
  // A fresh store over the saved file.
  bool Reload() {
    // Dropping the old store empties the lists without saving, so whatever a test finds after the
    // reload can only have come from the file.
    store.reset();
    store = std::make_unique<IZvLinkList>(Base() + kFile, Doc(kChunk));
    store->Initial();
    return store->LoadFile() && store->LoadXML();
  }

  // "no:name:expanded" per group in list order, joined by "|".
  static std::string Groups() {
    std::string s;
    for (int32_t i = 0; i < ILink_GetLinkGroupCount(); ++i) {
      uint16_t no = 0;
      char name[64];
      EXPECT_TRUE(ILink_GetLinkGroupByIndex(i, &no, name));
      // The expanded flag is looked up by the group's number, not by its index, since the ILink_
      // interface used here offers it that way. The name goes in as its raw GBK bytes.
      s += (s.empty() ? "" : "|") + std::to_string(no) + ":" + name + ":" +
           (ILink_GetLinkGroupExpandByGroupNo(no) ? "1" : "0");
    }
    return s;
  }
  // "zvid@group" per contact in list order, joined by "|".
  static std::string Contacts() {
    std::string s;
    for (int32_t i = 0; i < ILink_GetLinkActResCount(); ++i) {
      LinkChunkRecord r = Chunk(i);
      // The group is the contact's own byte and need not be in the group list: "5@255" can appear
      // while Groups() shows no 255.
      s += (s.empty() ? "" : "|") + std::to_string(r.ZVID) + "@" + std::to_string(r.GroupNo);
    }
    return s;
  }
};

TEST_F(LinkListTest, GroupsEnterWithTheStrangersLastAndTheirNamesByTheRules) {
  struct Case {
    const char* what;
    std::string groups;
    std::string expected;
    std::string contacts;
  };
  const std::string b64Classmates = kB64Classmates;
  // The rules behind the rows: 0 and 255 have fixed names, and an absent number reads as 0.
  // Another group with an absent or empty name gets its number as name, but one whose Base64
  // decodes to nothing keeps an empty name, hence "9::0". Group 255 is read last, so a document
  // order of 255, 0, 1 is listed as 0, 1, 255. A second 255 is passed over with its contacts,
  // while a second group 3 still adds its contacts and sets the flag.
  const Case cases[] = {
      {"255 first", Group("no=\"255\"") + Group("no=\"0\"") + Group("no=\"1\" name=\"" + b64Classmates + "\""),
       "0:我的好友:0|1:同学:0|255:陌生人:0", ""},
      {"fixed names whatever the document says",
       Group("no=\"0\" name=\"" + b64Classmates + "\"") + Group("no=\"255\" name=\"" + b64Classmates + "\""),
       "0:我的好友:0|255:陌生人:0", ""},
      {"a number without a name", Group("no=\"7\"") + Group("no=\"8\" name=\"\""), "7:7组:0|8:8组:0", ""},
      {"a name that decodes to nothing", Group("no=\"9\" name=\"!!!!\""), "9::0", ""},
      {"absent number", Group("name=\"" + b64Classmates + "\""), "0:我的好友:0", ""},
      {"expanded only for exactly true",
       Group("no=\"1\" expanded=\"true\"") + Group("no=\"2\" expanded=\"True\"") + Group("no=\"3\""),
       "1:1组:1|2:2组:0|3:3组:0", ""},
      {"two groups 255: the first with its contacts",
       Group("no=\"255\" expanded=\"true\"", Man(1)) + Group("no=\"255\"", Man(2)), "255:陌生人:1", "1@255"},
      {"the same number twice: one group, the first name, the later flag, both sets of contacts",
       Group("no=\"3\" name=\"" + b64Classmates + "\" expanded=\"true\"", Man(1)) +
           Group("no=\"3\" name=\"" + std::string(kB64OldFriend) + "\" expanded=\"false\"", Man(2)),
       "3:同学:0", "1@3|2@3"},
      {"a group above 255 is none; its contacts are strangers",
       Group("no=\"300\"", Man(5)) + Group("no=\"-1\"", Man(6)) + Group("no=\"1\"", Man(7)),
       "1:1组:0", "5@255|6@255|7@1"},
      {"other names between the groups are passed over",
       Group("no=\"1\"") + "<qelo:sn_other no=\"2\"/><rdf:sn_group no=\"4\"/>" + Group("no=\"3\""),
       "1:1组:0|3:3组:0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Load(Society(c.groups)));
    EXPECT_EQ(Groups(), c.expected);
    EXPECT_EQ(Contacts(), c.contacts);
  }
}

// A contact is known by service class and number together. The second 10 has the same class, 1 by
// default, so it is dropped and the first keeps its group; 13 occurs with classes 2 and 1 and
// makes two contacts. Numbers 11 and 12 have no user_doc and are skipped, while an empty user_doc
// is enough for 15, whose number is read without its spaces.
TEST_F(LinkListTest, ContactsAreReadOnceAndOnlyWithAProfile) {
  const std::string doc = "nickname=\"" + std::string(kB64Xiaoming) + "\"";
  ASSERT_TRUE(Load(Society(
      Group("no=\"1\"", Man(10) + "<qelo:sn_linkman zvid=\"11\"/>" + "<qelo:sn_linkman zvid=\"12\"><qelo:other/></qelo:sn_linkman>" +
                            Man(13, doc, "srvcls=\"2\"")) +
      Group("no=\"2\"", Man(10) + Man(13, doc, "srvcls=\"1\"") + Man(14, doc, "srvcls=\"2\"") +
                            "<qelo:sn_linkman zvid=\" 15 \"><qelo:user_doc/></qelo:sn_linkman>"))));
  EXPECT_EQ(Contacts(), "10@1|13@1|13@2|14@2|15@2");
  EXPECT_EQ(Chunk(0).ServiceClass, 1);  // absent: 1
  EXPECT_EQ(Chunk(1).ServiceClass, 2);
  EXPECT_STREQ(Chunk(0).Nickname, "小明");
}

TEST_F(LinkListTest, ProfileAttributesAsTheReaderTakesThem) {
  using Get = std::function<std::string(const LinkChunkRecord&)>;
  // Takes a pointer to a text member and returns a getter that copies up to the terminator, so
  // bytes behind it do not affect a case.
  auto text = [](auto field) { return Get([field](const LinkChunkRecord& r) { return std::string(r.*field); }); };
  auto number = [](auto field) {
    return Get([field](const LinkChunkRecord& r) { return std::to_string(r.*field); });
  };
  auto date = Get([](const LinkChunkRecord& r) { return zv::DateTimeText(r.BirthdayDt); });
  struct Case {
    std::string attrs;
    Get get;
    std::string expected;
  };
  // Eight characters over the width of 32, and set between spaces below. The reader has to trim
  // before it cuts: cut first, the leading space would use up one place and only 31 letters would
  // remain.
  const std::string longFace(40, 'a');
  // Each row gives the user_doc attributes, the field to look at and its expected text; an empty
  // first column asks for the default. A clamped byte out of range becomes its cap, so 200 and -1
  // both give 12. A flag is 1 when absent but 0 for "True". A missing birthday gives 1985/01/01,
  // an unreadable one 1970/01/01. The signature of 700 Base64 characters, 525 bytes decoded, comes
  // back empty and not cut, unlike the twenty digits.
  const Case cases[] = {
      {"", number(&LinkChunkRecord::MyPhotoID), "1"},
      {"photoid=\"65535\"", number(&LinkChunkRecord::MyPhotoID), "65535"},
      {"", number(&LinkChunkRecord::bSex), "1"},
      {"sex=\"true\"", number(&LinkChunkRecord::bSex), "1"},
      {"sex=\"True\"", number(&LinkChunkRecord::bSex), "0"},
      {"sex=\"false\"", number(&LinkChunkRecord::bSex), "0"},
      {"", number(&LinkChunkRecord::bc_permit), "1"},
      {"bc_permit=\"TRUE\"", number(&LinkChunkRecord::bc_permit), "0"},
      {"anim_symbol=\"200\"", [](const LinkChunkRecord& r) { return std::to_string(r.AnimalSymbol); }, "12"},
      {"anim_symbol=\"3\"", [](const LinkChunkRecord& r) { return std::to_string(r.AnimalSymbol); }, "3"},
      {"", [](const LinkChunkRecord& r) { return std::to_string(r.Constellation); }, "12"},
      {"constellation=\"-1\"", [](const LinkChunkRecord& r) { return std::to_string(r.Constellation); }, "12"},
      {"blood_type=\"9\"", [](const LinkChunkRecord& r) { return std::to_string(r.BloodType); }, "5"},
      {"", [](const LinkChunkRecord& r) { return std::to_string(r.BloodType); }, "5"},
      {"vocation=\"16\"", [](const LinkChunkRecord& r) { return std::to_string(r.Vocation); }, "15"},
      {"vocation=\"15\"", [](const LinkChunkRecord& r) { return std::to_string(r.Vocation); }, "15"},
      {"", number(&LinkChunkRecord::Property), "0"},
      {"property=\"-7\"", number(&LinkChunkRecord::Property), "-7"},
      {"", date, "1985/01/01"},
      {"birthday=\"1990-5-6\"", date, "1990/05/06"},
      {"birthday=\"someday\"", date, "1970/01/01"},
      {"custom-face=\" " + longFace + " \"", text(&LinkChunkRecord::CustomFaceMD5), longFace.substr(0, 32)},
      {"region=\" CN \"", text(&LinkChunkRecord::Region), "CN"},
      {"region=\"" + std::string(kB64Xiaoming) + "\"", text(&LinkChunkRecord::Region), "0K"},  // plain, cut to 2
      {"signature=\"" + std::string(kB64OldFriend) + "\"", text(&LinkChunkRecord::Signature), "老朋友"},
      {"signature=\"!!!!\"", text(&LinkChunkRecord::Signature), ""},
      {"signature=\"" + std::string(700, 'Q') + "\"", text(&LinkChunkRecord::Signature), ""},
      {"mobi=\"" + std::string(kB64Digits20) + "\"", text(&LinkChunkRecord::mobi), "123456789012"},
      {"postcode=\"" + std::string(kB64Digits20) + "\"", text(&LinkChunkRecord::postcode), "123456"},
      {"nickname=\"" + std::string(kB64Digits20) + "\"", text(&LinkChunkRecord::Nickname), "123456789012"},
      {"name=\"" + std::string(kB64MyFriends) + "\"", text(&LinkChunkRecord::name), "我的好友"},
      {"province=\"ueO2qw==\"", text(&LinkChunkRecord::Province), "广东"},
      {"email=\"YUBiLmM=\"", text(&LinkChunkRecord::email), "a@b.c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    ASSERT_TRUE(Load(Society(Group("no=\"1\"", Man(5, c.attrs, "channels=\"4000000000\" remark=\"" +
                                                              std::string(kB64Classmates) + "\"")))));
    ASSERT_EQ(ILink_GetLinkActResCount(), 1);
    LinkChunkRecord r = Chunk(0);
    EXPECT_EQ(c.get(r), c.expected);
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so the record holds it as
    // -294967296; the cast back shows that all 32 bits were kept.
    EXPECT_EQ(static_cast<uint32_t>(r.Channel), 4000000000u);
    EXPECT_STREQ(r.Remark, "同学");
  }
}

TEST_F(LinkListTest, ReaderRefusesADocumentWithoutItsContactSection) {
  for (const std::string& content :
       {std::string(), Society(""), Society("<qelo:other/>"), std::string("<qelo:other/>")}) {
    SCOPED_TRACE(content);
    EXPECT_FALSE(Load(content));
    EXPECT_EQ(ILink_GetLinkGroupCount(), 0);
  }
  // This store never ran LoadFile, and LoadXML has to report that as a failure instead of reading
  // whatever the shared document object holds.
  IZvLinkList notLoaded(Base() + kFile, Doc(kChunk));
  EXPECT_FALSE(notLoaded.LoadXML());
}

// A value that is no number refuses its contact (or its group) alone: the
// read goes on, the lists then hold part of the document, and the saves
// keep the file as it is (the refused contact would be lost), with a line.
TEST_F(LinkListTest, ANumberThatIsNoNumberRefusesItsContactAloneAndKeepsTheFile) {
  struct Case {
    std::string bad;
    const char* contacts;
    const char* where;
  };
  // The bad group stands between two good ones, so contact 3 shows that the read went on. A bad
  // photoid keeps its contact out of the list because that field is an argument of the add and is
  // read before it; anim_symbol is set afterwards, so there contact 2 is already listed.
  // 4294967296 is one more than 32 bits hold, and 18446744073709551616 one more than 64 bits hold.
  const Case cases[] = {
      {Group("no=\"x\"", Man(2)), "1@1|3@3", "sn_group no: 'x'"},
      {Group("no=\"2\"", Man(2, "photoid=\"a1\"")), "1@1|3@3", "user_doc photoid: 'a1'"},
      {Group("no=\"2\"", Man(2, "", "channels=\"4294967296\"")), "1@1|3@3", "sn_linkman channels: '4294967296'"},
      {Group("no=\"2\"", Man(2, "", "srvcls=\"one\"")), "1@1|3@3", "sn_linkman srvcls: 'one'"},
      // Wrapped into 16 bits it would be another account.
      {Group("no=\"2\"", Man(2, "", "srvcls=\"-1\"")), "1@1|3@3", "sn_linkman srvcls: '-1' does not fit 16 bits"},
      {Group("no=\"2\"", Man(2, "", "srvcls=\"65536\"")), "1@1|3@3", "sn_linkman srvcls: '65536' does not fit 16 bits"},
      {Group("no=\"2\"", "<qelo:sn_linkman zvid=\"18446744073709551616\"><qelo:user_doc/></qelo:sn_linkman>"), "1@1|3@3",
       "sn_linkman zvid: '18446744073709551616' does not fit 64 bits"},
      // The profile is read after the contact is added.
      {Group("no=\"2\"", Man(2, "anim_symbol=\"\"")), "1@1|2@2|3@3", "user_doc anim_symbol: ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad);
    store = Open<IZvLinkList>(kFile, kChunk,
                              Society(Group("no=\"1\"", Man(1)) + c.bad + Group("no=\"3\"", Man(3))));
    // LoadXML returns true even though something was refused. ReadWhole is what tells a partial
    // list from a complete one, and it is what the save depends on.
    EXPECT_TRUE(store->LoadXML());
    EXPECT_FALSE(store->ReadWhole());
    EXPECT_EQ(Contacts(), c.contacts);
    // Seven bytes are exactly the first group: the group character takes two bytes in GBK and the
    // other five characters one each. In another source encoding the cut would fall elsewhere.
    EXPECT_EQ(Groups().substr(0, 7), "1:1组:0");
    const std::string before = File(kFile);
    EXPECT_FALSE(store->Update2DiskCache());
    EXPECT_EQ(File(kFile), before);
    // The line names the file, the element, the attribute and the refused text, which is what is
    // needed to find and repair the value by hand.
    EXPECT_TRUE(LogHas(Base() + kFile + " not saved: not read whole, at " + c.where)) << c.where;
    EXPECT_TRUE(XmllintReads(kFile));
  }
}

// A contact's account number is read as atoull reads it: its leading
// digits; the text after them is logged, and the list is whole.
TEST_F(LinkListTest, AnAccountNumberIsItsLeadingDigits) {
  // The last number is 2^64 - 1, the largest that fits; one more is refused in the test above.
  // Text behind the digits is dropped, so 2x is contact 2 and " 7 " is contact 7.
  for (const auto& [zvid, contact] : {std::pair<const char*, const char*>{"2x", "2@2"}, {"10003abc", "10003@2"},
                                      {" 7 ", "7@2"}, {"18446744073709551615", "18446744073709551615@2"}}) {
    SCOPED_TRACE(zvid);
    store = Open<IZvLinkList>(kFile, kChunk,
                              Society(Group("no=\"1\"", Man(1)) +
                                      Group("no=\"2\"", std::string("<qelo:sn_linkman zvid=\"") + zvid +
                                                             "\"><qelo:user_doc/></qelo:sn_linkman>")));
    EXPECT_TRUE(store->LoadXML());
    // Unlike a refused number, dropped trailing text does not count as a loss, so a later save is
    // allowed and would write the number without it.
    EXPECT_TRUE(store->ReadWhole());
    EXPECT_EQ(Contacts(), std::string("1@1|") + contact);
  }
  EXPECT_TRUE(LogHas("sn_linkman zvid '10003abc' read as 10003"));
}

// Every number of the reader's own field table, and the contact's own
// numbers: a text that is no number refuses the contact with the line that
// names the element, the attribute and the text; the file stays as it was
// and still reads as XML.
TEST_F(LinkListTest, EveryNumberOfTheFieldTableThatIsNoNumberKeepsTheFile) {
  // These three are not number fields of the profile table: two belong to the contact element, and
  // property is read but never written. The zvid is left out because it follows the leading-digits
  // rule.
  std::vector<std::pair<std::string, std::string>> fields{{"sn_linkman", "srvcls"}, {"sn_linkman", "channels"},
                                                          {"user_doc", "property"}};
  for (size_t i = 0; i < zv::kLinkProfileFieldCount; ++i) {
    const zv::TZvLinkProfileField& f = zv::LinkProfileFields()[i];
    // Taken from the table itself, so a new U16 or Clamped field is covered without a change here.
    // The other forms are left out because they do not refuse a text: a flag reads it as 0 and a
    // date falls back to a fixed day.
    if (f.eForm == zv::LinkFieldForm::U16 || f.eForm == zv::LinkFieldForm::Clamped) fields.emplace_back("user_doc", f.pName);
  }
  for (const auto& [element, name] : fields) {
    SCOPED_TRACE(element + " " + name);
    const std::string bad = name + "=\"x7\"";
    const std::string man = element == "user_doc" ? "<qelo:sn_linkman zvid=\"2\"><qelo:user_doc " + bad + "/></qelo:sn_linkman>"
                                                  : "<qelo:sn_linkman zvid=\"2\" " + bad + "><qelo:user_doc/></qelo:sn_linkman>";
    store = Open<IZvLinkList>(kFile, kChunk, Society(Group("no=\"1\"", Man(1)) + Group("no=\"2\"", man)));
    EXPECT_TRUE(store->LoadXML());
    const std::string before = File(kFile);
    EXPECT_FALSE(store->Update2DiskCache());
    EXPECT_EQ(File(kFile), before);
    EXPECT_TRUE(LogHas(Base() + kFile + " not saved: not read whole, at " + element + " " + name + ": 'x7'"));
    EXPECT_TRUE(XmllintReads(kFile));
  }
}

// Uses stores made directly, without a file or a load, because only the effect on the flags and on
// the shared lists matters.
TEST_F(LinkListTest, InitialAndTheDestructorEmptyTheLists) {
  IZvLinkList s(Base() + kFile, Doc(kChunk));
  EXPECT_EQ(s.bValid, 0);
  ASSERT_TRUE(ILink_AddLinkGroup(1, "a"));
  ASSERT_TRUE(ILink_AddLinkActRes(1, 5, 1, "", "", 0, 1, ""));
  s.bDirty = 1;
  EXPECT_TRUE(s.Initial());
  EXPECT_EQ(s.bValid, 1);
  EXPECT_EQ(s.bDirty, 0);
  EXPECT_EQ(ILink_GetLinkGroupCount(), 0);
  EXPECT_EQ(ILink_GetLinkActResCount(), 0);
  {
    // The inner scope ends this store's life while s still exists. Its destructor empties the
    // lists that s works on too, so two stores must not be alive together when the contents still
    // count. MarkModified sets bValid as well, without an Initial before it.
    IZvLinkList other(Base() + kFile, Doc(kChunk));
    other.MarkModified();
    EXPECT_EQ(other.bValid, 1);
    EXPECT_EQ(other.bDirty, 1);
    ASSERT_TRUE(ILink_AddLinkGroup(1, "a"));
    ASSERT_TRUE(ILink_AddLinkActRes(1, 5, 1, "", "", 0, 1, ""));
  }
  EXPECT_EQ(ILink_GetLinkGroupCount(), 0);
  EXPECT_EQ(ILink_GetLinkActResCount(), 0);
}

// Every field the document carries, each with a value of its own.
LinkChunkRecord FullProfile(uint64_t zvid, uint8_t group) {
  LinkChunkRecord r{};
  auto put = [](char* field, size_t size, const std::string& v) {
    std::memset(field, 0, size);
    // At most size - 1 bytes are copied into the zeroed field, so the terminator stays whatever
    // the length of the text.
    std::memcpy(field, v.data(), std::min(v.size(), size - 1));
  };
  put(r.CustomFaceMD5, sizeof r.CustomFaceMD5, "0123456789abcdef0123456789abcdef");
  // The top bit is set, so the channel is negative in the record and has to be written and read
  // back as an unsigned number.
  r.Channel = static_cast<int32_t>(0xF0000001u);
  put(r.Remark, sizeof r.Remark, "老同学小王");
  put(r.Signature, sizeof r.Signature, "今天天气<很好> & \"晴\"");
  // A missing sex or bc_permit reads as 1, so both are 0 here: if the writer lost one of them, the
  // default would show up as a difference. The clamped bytes likewise stay below their caps, which
  // are also their defaults.
  r.bSex = 0;
  zv::EncodeDate(1979, 12, 31, r.BirthdayDt);
  r.AnimalSymbol = 4;
  r.Constellation = 11;
  r.BloodType = 2;
  put(r.Academy, sizeof r.Academy, "中山大学");
  put(r.Region, sizeof r.Region, "CN");
  put(r.Province, sizeof r.Province, "广东");
  put(r.City, sizeof r.City, "广州");
  r.Vocation = 7;
  put(r.PersonalPortalURL, sizeof r.PersonalPortalURL, "http://example.org/~wang?a=1&b=2");
  put(r.PersonalNote, sizeof r.PersonalNote, "备注\t一行");
  r.bc_permit = 0;
  put(r.firm, sizeof r.firm, "某某公司");
  put(r.depm, sizeof r.depm, "研发部");
  put(r.pos, sizeof r.pos, "工程师");
  put(r.addr, sizeof r.addr, "天河路1号");
  put(r.postcode, sizeof r.postcode, "510000");
  put(r.tel, sizeof r.tel, "020-12345678");
  put(r.mobi, sizeof r.mobi, "13800000000");
  put(r.email, sizeof r.email, "wang@example.org");
  r.GroupNo = group;
  r.ZVID = zvid;
  return r;
}

// The fields the document keeps, as one text.
std::string Kept(const LinkChunkRecord& r) {
  std::string s = std::to_string(r.ServiceClass) + "," + std::to_string(r.ZVID) + "," + std::to_string(r.Channel) +
                  "," + std::to_string(r.GroupNo) + "," + r.Remark + "," + r.Nickname + "," +
                  std::to_string(r.MyPhotoID) + "," + std::to_string(r.Property);
  const zv::TZvLinkProfileField* f = zv::LinkProfileFields();
  for (size_t i = 0; i < zv::kLinkProfileFieldCount; ++i) {
    // The table describes a field by its offset in the record, so each one is reached through the
    // record's bytes. Walking the table keeps this comparison in step with what the store writes.
    const auto* p = reinterpret_cast<const char*>(&r) + f[i].uOffset;
    switch (f[i].eForm) {
      case zv::LinkFieldForm::Base64:
      case zv::LinkFieldForm::Plain:
        // The text ends at its terminator or at the field's width, whichever comes first, so
        // leftover bytes behind the terminator do not count as a difference.
        s += std::string(",") + f[i].pName + "=" + std::string(p, strnlen(p, f[i].nMax));
        break;
      default:
        s += std::string(",") + f[i].pName + "=";
        // Eight bytes cover the birthday, a double. For a narrower field they also take in the
        // bytes that follow it, so those have to come back unchanged as well.
        for (size_t b = 0; b < 8; ++b) s += std::to_string(static_cast<uint8_t>(p[b])) + ".";
    }
  }
  return s;
}

TEST_F(LinkListTest, WritingAndReadingBackKeepsEveryField) {
  ASSERT_TRUE(Load(Society(Group("no=\"0\""))));
  ASSERT_TRUE(ILink_AddLinkGroup(3, "大学同学"));
  ASSERT_TRUE(ILink_AddLinkGroup(255, "陌生人"));
  ILink_SetLinkGroupExpandByGroupNo(3, 1);
  std::vector<std::string> before;
  // The largest 64-bit number, together with service classes from 60000 and photo numbers from
  // 400, would show a field passed through a signed or narrower type on its way.
  const uint64_t ids[] = {18446744073709551615ull, 2, 3};
  const uint8_t groups[] = {3, 0, 255};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ILink_AddLinkActRes(static_cast<uint16_t>(60000 + i), ids[i], static_cast<uint16_t>(400 + i),
                                    "小明朋友", "张三丰", 0, groups[i], ""));
    LinkChunkRecord r = Chunk(i);
    LinkChunkRecord full = FullProfile(ids[i], groups[i]);
    // Only the stretch from byte 44 up to nPeerState1 comes from FullProfile. What lies before and
    // behind it stays as the add made it, so the record remains that of this contact.
    std::memcpy(reinterpret_cast<char*>(&r) + 44, reinterpret_cast<char*>(&full) + 44,
                offsetof(LinkChunkRecord, nPeerState1) - 44);
    std::strcpy(r.Nickname, "小明朋友");  // the fields that went in through the add
    std::strcpy(r.name, "张三丰");
    // The writer leaves property out, so a value other than 0 could not come back and would fail
    // the comparison.
    r.Property = 0;
    ASSERT_TRUE(ILink_SetChunk(i, &r));
    // Taken from the list after the set, not from r, so it records what the list holds at the
    // moment of saving.
    before.push_back(Kept(Chunk(i)));
  }
  const std::string groupsBefore = Groups();
  ASSERT_TRUE(store->Update2DiskCache());
  const std::string saved = File(kFile);
  EXPECT_TRUE(WellFormed(saved));
  ASSERT_TRUE(Reload());
  EXPECT_EQ(Groups(), groupsBefore);
  ASSERT_EQ(ILink_GetLinkActResCount(), 3);
  // Contacts come back group by group in the writer's order.
  EXPECT_EQ(Contacts(), "2@0|18446744073709551615@3|3@255");
  for (int i = 0; i < 3; ++i) {
    // The contacts were added for groups 3, 0 and 255 but return in the order 0, 3, 255, so the
    // first one is now at index 1. Service class and number find it wherever it stands.
    int32_t at = ILink_GetLinkActResIndexBySrvClsZVID(static_cast<uint16_t>(60000 + i), ids[i]);
    ASSERT_GE(at, 0);
    EXPECT_EQ(Kept(Chunk(at)), before[i]);
  }
  ASSERT_TRUE(store->Update2DiskCache());
  // The list order changed with the reload, yet the bytes are the same, because contacts are
  // written under their groups and not in list order.
  EXPECT_EQ(File(kFile), saved);  // saving again gives the same bytes
}

TEST_F(LinkListTest, SavedProfileKeepsTheWritersOrderAndDropsProperty) {
  ASSERT_TRUE(Load(Society(Group("no=\"1\"", Man(9, "property=\"5\" sex=\"false\"")))));
  EXPECT_EQ(Chunk(0).Property, 5);
  ASSERT_TRUE(store->Update2DiskCache());
  const std::string saved = SavedContent(kFile);
  size_t doc = saved.find("<qelo:user_doc ");
  ASSERT_NE(doc, std::string::npos);
  std::vector<std::string> names;
  // Stops at each equals sign followed by a quote, up to the end of the user_doc element, and
  // takes the name back to the space before it. A Base64 value that ends in padding would match as
  // well, so contact 9 is given no texts in its profile.
  for (size_t at = doc; (at = saved.find("=\"", at)) != std::string::npos && at < saved.find("/>", doc); at += 2) {
    size_t from = saved.rfind(' ', at) + 1;
    names.push_back(saved.substr(from, at - from));
  }
  std::vector<std::string> expected;
  for (size_t i = 0; i < zv::kLinkProfileFieldCount; ++i) expected.push_back(zv::LinkProfileFields()[i].pName);
  EXPECT_EQ(names, expected);
  // The source had only the zvid on this contact; the writer puts out all four attributes with the
  // values the reader assumed for the missing ones.
  EXPECT_NE(saved.find("<qelo:sn_linkman srvcls=\"1\" zvid=\"9\" channels=\"0\" remark=\"\">"), std::string::npos);
  ASSERT_TRUE(Reload());
  EXPECT_EQ(Chunk(0).Property, 0);
}

TEST_F(LinkListTest, ChineseTextsComeBackThroughTheStandardTools) {
  ASSERT_TRUE(Load(Society(Group("no=\"0\""))));
  ASSERT_TRUE(ILink_AddLinkGroup(4, "高中同学"));
  ASSERT_TRUE(store->Update2DiskCache());
  const std::string saved = File(kFile);
  // Finding the name this way relies on the writer's order, in which no comes directly before
  // name.
  const std::string mark = "no=\"4\" name=\"";
  size_t at = saved.find(mark);
  ASSERT_NE(at, std::string::npos);
  at += mark.size();
  std::string b64 = saved.substr(at, saved.find('"', at) - at);
  // The system's base64 and iconv do the decoding, so a fault shared by the store's own encoder
  // and decoder cannot cancel itself out. The literal is GBK in this source and is converted for
  // the comparison.
  EXPECT_EQ(zvtest::RunCommand("printf '%s' '" + b64 + "' | base64 -d | iconv -f GBK -t UTF-8"),
            plat::GbkToUtf8("高中同学"));
}

TEST_F(LinkListTest, AContactWhoseGroupIsNotListedIsWrittenUnderItsGroupNumber) {
  ASSERT_TRUE(Load(Society(Group("no=\"0\"", Man(1)) + Group("no=\"255\"", Man(2)))));
  // Group 9 is used before 7, but the file lists the added groups by number: 255, then 7, then 9.
  // N9fp is the Base64 of the three GBK bytes of the default name for 7.
  ASSERT_TRUE(ILink_AddLinkActRes(1, 3, 1, "", "", 0, 9, ""));
  ASSERT_TRUE(ILink_AddLinkActRes(1, 4, 1, "", "", 0, 7, ""));
  ASSERT_TRUE(store->Update2DiskCache());
  std::string saved = SavedContent(kFile);
  EXPECT_LT(saved.find("no=\"255\""), saved.find("no=\"7\" name=\"N9fp\" expanded=\"false\""));
  EXPECT_LT(saved.find("no=\"7\""), saved.find("no=\"9\""));
  ASSERT_TRUE(Reload());
  // In the file 7 and 9 stand behind 255, but the reader takes 255 last, so after a reload the
  // strangers are at the end again.
  EXPECT_EQ(Groups(), "0:我的好友:0|7:7组:0|9:9组:0|255:陌生人:0");
  EXPECT_EQ(Contacts(), "1@0|4@7|3@9|2@255");
}

TEST_F(LinkListTest, NothingIsWrittenWhileNoAccountIsOpenOrWithoutTheContactSection) {
  ASSERT_TRUE(Load(Society(Group("no=\"0\"", Man(1)))));
  const std::string before = File(kFile);
  // The sign-out reset empties the lists and leaves the store open.
  g_pZvActEnvConfig->bSignedOut = 1;
  ILink_ClearAllLinkGroups();
  ILink_ClearAllLinkActRes();
  EXPECT_FALSE(store->Update2DiskCache());
  EXPECT_EQ(File(kFile), before);
  EXPECT_TRUE(LogHas("IZvLinkList::Update2DiskCache() error: no account is open"));

  // The account counts as open again, so the refusals below come from the missing society and from
  // the store that was never loaded.
  g_pZvActEnvConfig->bSignedOut = 0;
  store = Open<IZvLinkList>(kFile, kChunk, "<qelo:other/>");
  const std::string noSociety = File(kFile);
  ASSERT_TRUE(ILink_AddLinkGroup(1, "a"));
  EXPECT_FALSE(store->Update2DiskCache());
  EXPECT_EQ(File(kFile), noSociety);
  IZvLinkList notLoaded(Base() + kFile, Doc(kChunk));
  EXPECT_FALSE(notLoaded.Update2DiskCache());
}

TEST_F(LinkListTest, TheTemplateHoldsMyFriendsAndStrangers) {
  ASSERT_TRUE(plat::CopyFile(Base() + "Template/Account.lnk.zv!", Base() + kFile));
  store = std::make_unique<IZvLinkList>(Base() + kFile, Doc(kChunk));
  // No Initial comes first: the lists are still empty at the start of the test, and LoadFile and
  // LoadXML work without it.
  ASSERT_TRUE(store->LoadFile());
  ASSERT_TRUE(store->LoadXML());
  EXPECT_EQ(Groups(), "0:我的好友:1|255:陌生人:0");
  EXPECT_EQ(ILink_GetLinkActResCount(), 0);
}

TEST_F(LinkListTest, TheEnginesSaveGoesToTheStoreInTheAccountSlot) {
  // The slot holds no store yet, and the exported save answers false instead of failing on the
  // empty pointer.
  EXPECT_FALSE(ILinkList_Update2DiskCache());
  ASSERT_TRUE(Load(Society(Group("no=\"0\""))));
  TZvStoreSlot& slot = g_pZvActStorage->aSlots[kActSlotLinkList];
  // The slot holds a plain pointer, so the fixture has to give up ownership; otherwise TearDown
  // and the delete below would both free the store.
  slot.pStore = store.release();
  ASSERT_TRUE(ILink_AddLinkActRes(1, 42, 1, "", "", 0, 0, ""));
  EXPECT_TRUE(ILinkList_Update2DiskCache());
  // Contact 42 was added to the list only, so finding it in the file shows that the export reached
  // this store's save.
  EXPECT_NE(File(kFile).find("zvid=\"42\""), std::string::npos);
  delete slot.pStore;
  // Cleared after the delete so that nothing reaches the freed store through the account's slot
  // once the test is over.
  slot.pStore = nullptr;
}

}  // namespace
