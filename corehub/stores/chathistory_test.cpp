/*
 * Tests the chat history store on files in the fixture's folder: which rows a range reads, how
 * fields are decoded, what an append writes and what a failed load or save leaves behind. Most
 * tests write a document with Load, which also reads a range into the in-memory rows, and compare
 * through RowsRead or Msg. Tests of saving look at the file's text or load it again with Reopen.
 * The in-memory rows are shared by all stores, so ReadRange empties them first; a test that wants
 * them kept calls LoadXML itself.
 */
#include "corehub/stores/chathistory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/msgnodes.h"
#include "corehub/api/chatrows_exports.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/stores/stores_fixture.h"
#include "platform/files.h"

namespace {

constexpr const char* kFile = "MsgBox/10001-20002.chat.zv!";
constexpr const char* kChunk = "g_pChatHistoryXML";
// The id SetUp signs in with; a row with this sender is read with bMine 1.
constexpr uint64_t kOwnId = 10001;
// Base64 of the GBK texts, written out by hand.
constexpr const char* kB64Xiaoming = "0KHD9w==";        // 小明
constexpr const char* kB64Hello = "xOO6ww==";           // 你好
// Decodes to 20 bytes, more than the 12 a name keeps, so that the cut shows.
constexpr const char* kB64Digits20 = "MTIzNDU2Nzg5MDEyMzQ1Njc4OTA=";  // 12345678901234567890
// Unix times of the dates.
constexpr int32_t kNoDate = 1244246400;     // 2009/06/06
// 15522 days of 86400 seconds: midnight, with no time zone shift.
constexpr int32_t kJuly1 = 1341100800;      // 2012/07/01
// kJuly1 plus 30600 seconds, which is 8.5 hours.
constexpr int32_t kJuly1At830 = 1341131400; // 2012/07/01 08:30:00

// n bytes "a" as Base64 (n = 3k, 3k + 1 or 3k + 2).
std::string B64As(size_t n) {
  // Three bytes make one group of four characters and a remainder makes a padded one: n = 64 gives
  // 21 groups and "YQ==", 88 characters.
  std::string s;
  for (size_t i = 0; i < n / 3; ++i) s += "YWFh";
  if (n % 3 == 1) s += "YQ==";
  if (n % 3 == 2) s += "YWE=";
  return s;
}

std::string Row(const std::string& attrs, const std::string& text = "") {
  return "<qelo:msgrow " + attrs + ">" + text + "</qelo:msgrow>";
}
std::string Chat(const std::string& rows) { return rows.empty() ? "<qelo:chat/>" : "<qelo:chat>" + rows + "</qelo:chat>"; }

// Each sender equals its row number, so "2=2" from RowsRead shows that a row came in under its own
// number.
std::string Rows(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += Row("sender=\"" + std::to_string(i) + "\"");
  return s;
}

// The chunk starts as zeros and each copy leaves the field's last byte alone, so both texts stay
// terminated: a name of 13 bytes is cut to 12.
TZvChatMsgChunk MakeRow(uint64_t sender, const std::string& name, int32_t time, const std::string& text) {
  TZvChatMsgChunk c{};
  c.ui64ZVID = sender;
  std::memcpy(c.szSenderName, name.data(), std::min(name.size(), sizeof c.szSenderName - 1));
  c.tmSend = time;
  std::memcpy(c.szText, text.data(), std::min(text.size(), sizeof c.szText - 1));
  return c;
}

class ChatHistoryTest : public sttest::StoresTest {
 protected:
  void SetUp() override {
    StoresTest::SetUp();
    ASSERT_TRUE(plat::CreateFolder(Base() + "MsgBox"));
    // LoadXML compares each sender with the signed-in id, so a test that changes this must do so
    // before it reads.
    g_pZvActEnvConfig->pUserDoc->ui64ZVID = kOwnId;
  }
  void TearDown() override {
    // The store works on a document the fixture handed out, so it goes before the fixture is torn
    // down.
    store.reset();
    StoresTest::TearDown();
  }

  // A store over the document, loaded, with the range; the reader's result
  // on emptied rows.
  bool Load(const std::string& content, int32_t first = 0, int32_t last = 1000) {
    // Rows are numbered from 1 and no document here has more than 50, so the default range 0 to
    // 1000 takes them all.
    store = Open<IZvChatHistory>(kFile, kChunk, content);
    return ReadRange(first, last);
  }
  bool ReadRange(int32_t first, int32_t last) {
    // LoadXML adds to the rows in memory and a number already taken is refused, so rows left from
    // an earlier read would hide the new ones.
    IChatHistory_ClearAll();
    store->nFirstRowNo = first;
    store->nLastRowNo = last;
    return store->LoadXML();
  }
  // Puts a new store in place of the old one and loads the file, so that what follows sees only
  // what was saved. The new store has no range yet: call ReadRange before looking at rows in
  // memory.
  void Reopen() {
    store.reset();
    store = std::make_unique<IZvChatHistory>(Base() + kFile, Doc(kChunk));
    store->Initial();
    ASSERT_TRUE(store->LoadFile());
  }

  // "rowNo=sender" per row in memory, by row number, joined by "|".
  static std::string RowsRead() {
    std::string s;
    // Only numbers 0 to 100 are asked for; a row numbered higher would not show in the result.
    for (int32_t no = 0; no <= 100; ++no)
      if (int32_t i = IChatHistory_GetMsgIndexByRowNo(no); i >= 0)
        s += (s.empty() ? "" : "|") + std::to_string(no) + "=" + std::to_string(Msg(i).ui64ZVID);
    return s;
  }
  // Takes an index into the rows in memory, not a row number: after a read of 31 to 50, row 31 has
  // index 0.
  static TZvChatMsgChunk Msg(int32_t index) {
    TZvChatMsgChunk c{};
    EXPECT_TRUE(IChatHistory_GetMsgByIndex(index, &c));
    return c;
  }

  std::unique_ptr<IZvChatHistory> store;
};

TEST_F(ChatHistoryTest, ARangeReadsItsRowsUnderTheirNumbers) {
  struct Case {
    int32_t first, last;
    bool result;
    std::string rows;
  };
  // A range may run past the end and still succeed: 50 to 60 reads row 50, and 51 to 60 reads
  // nothing but returns true. Only a negative or reversed range gives false.
  const Case cases[] = {
      {1, 3, true, "1=1|2=2|3=3"},
      {48, 50, true, "48=48|49=49|50=50"},
      {0, 1, true, "1=1"},
      {50, 50, true, "50=50"},
      {50, 60, true, "50=50"},
      {51, 60, true, ""},
      {-1, 5, false, ""},
      {5, -1, false, ""},
      {6, 5, false, ""},
  };
  store = Open<IZvChatHistory>(kFile, kChunk, Chat(Rows(50)));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    EXPECT_EQ(ReadRange(c.first, c.last), c.result);
    EXPECT_EQ(RowsRead(), c.rows);
  }
  // 1 to 20 and 31 to 50 of 50 rows: the oldest and the newest twenty.
  ASSERT_TRUE(ReadRange(1, 20));
  EXPECT_EQ(IChatHistory_GetMsgCount(), 20);
  EXPECT_EQ(uint64_t{Msg(0).ui64ZVID}, 1u);
  EXPECT_EQ(uint64_t{Msg(19).ui64ZVID}, 20u);
  ASSERT_TRUE(ReadRange(31, 50));
  EXPECT_EQ(IChatHistory_GetMsgCount(), 20);
  EXPECT_EQ(IChatHistory_GetMsgIndexByRowNo(31), 0);
  EXPECT_EQ(uint64_t{Msg(19).ui64ZVID}, 50u);
  // A row number already in memory is passed over.
  ASSERT_TRUE(IChatHistory_AddMsgRow(2, 0, 1, 99, 0, "", 0, ""));
  // The range is set by hand and LoadXML called directly, since ReadRange would clear rows 31 to
  // 50 and the row 2 just added. Row 2 keeps sender 99, while 1 and 3 are new.
  store->nFirstRowNo = 1;
  store->nLastRowNo = 3;
  ASSERT_TRUE(store->LoadXML());
  EXPECT_EQ(RowsRead(), "1=1|2=99|3=3|31=31|32=32|33=33|34=34|35=35|36=36|37=37|38=38|39=39|40=40|41=41|42=42|43="
                        "43|44=44|45=45|46=46|47=47|48=48|49=49|50=50");
}

TEST_F(ChatHistoryTest, OnlyQeloMsgrowElementsAreRowsAndTakeANumber) {
  const std::string mixed =
      "<qelo:note/>" + std::string("<q:msgrow xmlns:q=\"urn:zarvowheel:qelo:1.0\" sender=\"7\"/>") +
      Row("sender=\"1\"") + "<rdf:msgrow sender=\"8\"/><qelo:other sender=\"9\"/>" + Row("sender=\"2\"") +
      "<msgrow sender=\"6\"/>" + Row("sender=\"3\"");
  ASSERT_TRUE(Load(Chat(mixed)));
  // Only elements named exactly qelo:msgrow are counted, so those with another prefix, or none,
  // neither show up nor shift the numbers of the rows after them.
  EXPECT_EQ(RowsRead(), "1=1|2=2|3=3");
  EXPECT_EQ(store->GetRowCount(), 3);
}

// A missing attribute and an unreadable one differ: without a date the row gets 2009/06/06, but
// "someday" or an empty date gives time 0.
TEST_F(ChatHistoryTest, RowFieldsAsTheReaderTakesThem) {
  struct Case {
    std::string attrs, text;
    uint64_t sender;
    int32_t mine;
    std::string name;
    int32_t time;
    std::string message;
  };
  const std::string b64Xiaoming = kB64Xiaoming, b64Hello = kB64Hello;
  // Text over its limit is dropped whole, except that a name of 13 to 64 decoded bytes is cut to
  // 12. So 64 bytes leave 12 and 65 leave none; a message of 4096 bytes is kept and one of 4097 is
  // not. The runs of 690 and 5500 characters meet the exclusive Base64 limits exactly. "YQBi"
  // decodes to a, a zero byte and b, and reads as "a".
  const Case cases[] = {
      {"", "", 0, 0, "", kNoDate, ""},
      {"sender=\"10001\"", "", kOwnId, 1, "", kNoDate, ""},
      {"sender=\" +20002\"", "", 20002, 0, "", kNoDate, ""},
      {"sender=\"18446744073709551615\"", "", 18446744073709551615ull, 0, "", kNoDate, ""},
      {"name=\" " + b64Xiaoming + " \"", "", 0, 0, "小明", kNoDate, ""},
      {"name=\"" + std::string(kB64Digits20) + "\"", "", 0, 0, "123456789012", kNoDate, ""},
      {"name=\"" + B64As(64) + "\"", "", 0, 0, std::string(12, 'a'), kNoDate, ""},
      {"name=\"" + B64As(65) + "\"", "", 0, 0, "", kNoDate, ""},
      {"name=\"!!!!\"", "", 0, 0, "", kNoDate, ""},
      {"name=\"YQBi\"", "", 0, 0, "a", kNoDate, ""},
      {"name=\"" + std::string(690, 'Q') + "\"", "", 0, 0, "", kNoDate, ""},
      {"date=\"2012/07/01\"", "", 0, 0, "", kJuly1, ""},
      {"date=\"2012/07/01 08:30:00\"", "", 0, 0, "", kJuly1At830, ""},
      {"date=\"someday\"", "", 0, 0, "", 0, ""},
      {"date=\"\"", "", 0, 0, "", 0, ""},
      {"", " " + b64Hello + " ", 0, 0, "", kNoDate, "你好"},
      {"", "YQBi", 0, 0, "", kNoDate, "a"},
      {"", "!!!!", 0, 0, "", kNoDate, ""},
      {"", B64As(4096), 0, 0, "", kNoDate, std::string(4096, 'a')},
      {"", B64As(4097), 0, 0, "", kNoDate, ""},
      {"", std::string(5500, 'Q'), 0, 0, "", kNoDate, ""},
      {"", "<qelo:b>" + b64Hello + "</qelo:b>", 0, 0, "", kNoDate, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs + " / " + c.text.substr(0, 40));
    ASSERT_TRUE(Load(Chat(Row(c.attrs, c.text))));
    ASSERT_EQ(IChatHistory_GetMsgCount(), 1);
    TZvChatMsgChunk m = Msg(0);
    EXPECT_EQ(uint64_t{m.ui64ZVID}, c.sender);
    EXPECT_EQ(m.bMine, c.mine);
    // The reader passes 1 for every row; the document has no attribute for it.
    EXPECT_EQ(m.ui16SrvCls, 1);
    EXPECT_EQ(std::string(m.szSenderName), c.name);
    EXPECT_EQ(m.tmSend, c.time);
    EXPECT_EQ(std::string(m.szText), c.message);
  }
}

// A sender that is no account number would show the row as someone's it is
// not: the row is passed over with a line naming file, row and text, the
// rows around it are read, and the document keeps it through an append.
TEST_F(ChatHistoryTest, ARowWhoseSenderIsNoNumberIsPassedOverAndKept) {
  // Empty, negative, one more than 64 bits can hold, and no leading digit. A row with no sender
  // attribute at all is another case: it is read with sender 0.
  for (const char* bad : {"", "-5", "18446744073709551616", "x10"}) {
    SCOPED_TRACE(bad);
    const std::string badRow = Row(std::string("sender=\"") + bad + "\"");
    ASSERT_TRUE(Load(Chat(Row("sender=\"1\"") + badRow + Row("sender=\"3\""))));
    // The row passed over still uses up number 2, so the one after it stays row 3.
    EXPECT_EQ(RowsRead(), "1=1|3=3");
    EXPECT_TRUE(LogHas(Base() + kFile + " row 2 not read, at msgrow sender: '" + bad + "' is not a valid integer value"));
    ASSERT_TRUE(store->AddMsgRow2DiskCache(MakeRow(4, "a", 0, "b")));
    EXPECT_NE(File(kFile).find(std::string("<qelo:msgrow sender=\"") + bad + "\"/>"), std::string::npos);
    EXPECT_TRUE(XmllintReads(kFile));
    Reopen();
    // Three rows from Load and the one appended: the count includes the row that was not read.
    EXPECT_EQ(store->GetRowCount(), 4);
  }
}

// A sender is read by its leading digits, as every stored number is: the
// row is shown, never hidden for what follows them.
TEST_F(ChatHistoryTest, ASenderWithTextAfterItsDigitsIsReadByThem) {
  ASSERT_TRUE(Load(Chat(Row("sender=\"1\"") + Row("sender=\"20002abc\"") + Row("sender=\"3\""))));
  EXPECT_EQ(RowsRead(), "1=1|2=20002|3=3");
}

TEST_F(ChatHistoryTest, ARowWithoutSenderIsMineOnlyWhenTheOwnIdIsZero) {
  // Without a sender the reader's id stays 0, which now equals the own id.
  g_pZvActEnvConfig->pUserDoc->ui64ZVID = 0;
  ASSERT_TRUE(Load(Chat(Row(""))));
  EXPECT_EQ(Msg(0).bMine, 1);
}

TEST_F(ChatHistoryTest, WithoutTheBodyNothingIsReadWrittenCountedOrDeleted) {
  const TZvChatMsgChunk row = MakeRow(1, "a", 0, "b");
  // "chats" is here because the lookup must match the whole local name, not its beginning.
  for (const std::string& content : {std::string(), std::string("<qelo:other/>"), std::string("<qelo:chats/>")}) {
    SCOPED_TRACE(content);
    // A document without its chat element is no chat history: not loaded,
    // and with neither backup nor template the file stays as it is.
    ASSERT_TRUE(plat::WriteFile(Base() + kFile, Document(content)));
    store = std::make_unique<IZvChatHistory>(Base() + kFile, Doc(kChunk));
    ASSERT_TRUE(store->Initial());
    EXPECT_FALSE(store->LoadFile());
    const std::string before = File(kFile);
    EXPECT_FALSE(store->AddMsgRow2DiskCache(row));
    EXPECT_EQ(File(kFile), before);
    // A .bak file would mean that the refused append had gone on to save.
    EXPECT_FALSE(plat::FileExists(Base() + kFile + ".bak"));
    EXPECT_EQ(store->GetRowCount(), 0);
    store->DeleteFirstRow();
  }
  IZvChatHistory notLoaded(Base() + kFile, Doc(kChunk));
  EXPECT_EQ(notLoaded.nFirstRowNo, -1);
  EXPECT_EQ(notLoaded.nLastRowNo, -1);
  // A valid range, so that the read below is refused for the missing load and not for the
  // constructor's -1.
  notLoaded.nFirstRowNo = notLoaded.nLastRowNo = 1;
  EXPECT_FALSE(notLoaded.LoadXML());
  EXPECT_FALSE(notLoaded.AddMsgRow2DiskCache(row));
  EXPECT_FALSE(notLoaded.Update2DiskCache());
  EXPECT_EQ(notLoaded.GetRowCount(), 0);
  notLoaded.DeleteFirstRow();
  EXPECT_EQ(IChatHistory_GetMsgCount(), 0);

  // Loaded, without a range: the constructor's -1 refuses the read.
  store = Open<IZvChatHistory>(kFile, kChunk, Chat(Rows(2)));
  EXPECT_FALSE(store->LoadXML());
  EXPECT_EQ(IChatHistory_GetMsgCount(), 0);
}

TEST_F(ChatHistoryTest, AnEmptyChatReadsNothingAndTakesARow) {
  EXPECT_TRUE(Load(Chat("")));
  EXPECT_EQ(IChatHistory_GetMsgCount(), 0);
  EXPECT_EQ(store->GetRowCount(), 0);
  ASSERT_TRUE(store->AddMsgRow2DiskCache(MakeRow(kOwnId, "我", kJuly1, "你好")));
  EXPECT_EQ(store->GetRowCount(), 1);
  // A time at midnight is written as the date alone.
  EXPECT_EQ(SavedContent(kFile), "<qelo:chat><qelo:msgrow sender=\"10001\" name=\"ztI=\" date=\"2012/07/01\">" +
                                     std::string(kB64Hello) + "</qelo:msgrow></qelo:chat>");
}

TEST_F(ChatHistoryTest, WritingAndReadingBackKeepsEveryRowField) {
  ASSERT_TRUE(Load(Chat(Row("sender=\"5\""))));
  // These rows go to the limits: names of 12 bytes, a text of 4096, the largest sender, a time
  // before 1970, the last 32-bit time and empty fields. Markup characters, tabs and line breaks
  // must come back too, which Base64 sees to.
  const TZvChatMsgChunk rows[] = {
      MakeRow(kOwnId, "小明小明小明", kJuly1At830, "你好 <&> \"x\""),
      MakeRow(18446744073709551615ull, "abcdefghijkl", -86399, std::string(4096, 'z')),
      MakeRow(20002, "", 0, ""),
      MakeRow(3, "a", INT32_MAX, "\t两行\n文字"),
  };
  const std::string before = File(kFile);
  for (const TZvChatMsgChunk& r : rows) ASSERT_TRUE(store->AddMsgRow2DiskCache(r));
  // AppendRow set the flag; the save that succeeded cleared it.
  EXPECT_EQ(store->bDirty, 0);
  const std::string saved = File(kFile);
  EXPECT_TRUE(WellFormed(saved));
  // Time 0 is a real date here, not a missing one. The empty name is still written as an
  // attribute, while an empty message sets no text and so leaves the element closed in itself.
  EXPECT_NE(saved.find("<qelo:msgrow sender=\"20002\" name=\"\" date=\"1970/01/01\"/>"), std::string::npos);
  EXPECT_NE(Read(Base() + kFile + ".bak"), before);  // the version before the last row

  Reopen();
  EXPECT_EQ(store->GetRowCount(), 5);
  // Row 1 is the one Load wrote, so rows 2 to 5 match rows[0] to rows[3].
  ASSERT_TRUE(ReadRange(2, 5));
  ASSERT_EQ(IChatHistory_GetMsgCount(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    TZvChatMsgChunk m = Msg(i);
    EXPECT_EQ(uint64_t{m.ui64ZVID}, uint64_t{rows[i].ui64ZVID});
    EXPECT_EQ(m.bMine, rows[i].ui64ZVID == kOwnId ? 1 : 0);
    EXPECT_STREQ(m.szSenderName, rows[i].szSenderName);
    EXPECT_EQ(m.tmSend, rows[i].tmSend);
    EXPECT_STREQ(m.szText, rows[i].szText);
  }
  ASSERT_TRUE(store->Update2DiskCache());
  EXPECT_EQ(File(kFile), saved);  // saving again gives the same bytes
}

TEST_F(ChatHistoryTest, AFullTextIsWrittenWhole) {
  ASSERT_TRUE(Load(Chat("")));
  ASSERT_TRUE(store->AddMsgRow2DiskCache(MakeRow(1, "", 0, std::string(4096, 'a'))));
  EXPECT_NE(File(kFile).find(">" + B64As(4096) + "</qelo:msgrow>"), std::string::npos);
  // 4096 is 1365 * 3 + 1, so it takes 1366 groups of four characters. That stays under the
  // reader's limit of 5500; a wider text field would need that limit checked again.
  EXPECT_EQ(B64As(4096).size(), 5464u);
}

TEST_F(ChatHistoryTest, FieldsWithoutTerminatorAreWrittenWithinTheirWidth) {
  ASSERT_TRUE(Load(Chat("")));
  TZvChatMsgChunk row{};
  // Neither field holds a zero byte. The writer stops at 4096 and 12, one short of each field's
  // size, so the last "a" of each is not written.
  std::memset(row.szText, 'a', sizeof row.szText);
  std::memset(row.szSenderName, 'a', sizeof row.szSenderName);
  // The padding differs from the fields, so a read that ran past one would change its Base64.
  std::memset(row.abPad4101, 'b', sizeof row.abPad4101);
  std::memset(row.abPad4133, 'b', sizeof row.abPad4133);
  ASSERT_TRUE(store->AddMsgRow2DiskCache(row));
  const std::string saved = File(kFile);
  EXPECT_NE(saved.find("name=\"" + B64As(12) + "\""), std::string::npos);
  EXPECT_NE(saved.find(">" + B64As(4096) + "</qelo:msgrow>"), std::string::npos);
}

TEST_F(ChatHistoryTest, DeleteFirstRowChangesOnlyTheDocumentInMemory) {
  // The note comes first, so that deleting the first row must pass over a child that is no row.
  const std::string rows = "<qelo:note/>" + Rows(3);
  ASSERT_TRUE(Load(Chat(rows)));
  const std::string before = File(kFile);
  EXPECT_EQ(store->GetRowCount(), 3);
  store->DeleteFirstRow();
  EXPECT_EQ(store->GetRowCount(), 2);
  // DeleteFirstRow leaves the flag alone; Update2DiskCache sets it before it saves.
  EXPECT_EQ(store->bDirty, 0);
  EXPECT_EQ(File(kFile), before);
  EXPECT_EQ(IChatHistory_GetMsgCount(), 3);
  ASSERT_TRUE(store->Update2DiskCache());
  EXPECT_EQ(SavedContent(kFile),
            "<qelo:chat><qelo:note/><qelo:msgrow sender=\"2\"/><qelo:msgrow sender=\"3\"/></qelo:chat>");
  // Two rows are left for three calls; the last one finds none and changes nothing.
  for (int i = 0; i < 3; ++i) store->DeleteFirstRow();
  EXPECT_EQ(store->GetRowCount(), 0);
}

// Answers each rename, write and create with a full disk; 0 lets the other operations through, so
// files can still be read.
class FailSaves : public plat::FileFaults {
 public:
  int Check(plat::FileOp op, const std::string&) override {
    return op == plat::FileOp::Rename || op == plat::FileOp::Write || op == plat::FileOp::Create ? ENOSPC : 0;
  }
};

TEST_F(ChatHistoryTest, AFailedSaveKeepsTheRowForTheNextSave) {
  ASSERT_TRUE(Load(Chat(Rows(1))));
  const std::string before = File(kFile);
  FailSaves faults;
  plat::SetFileFaults(&faults);
  EXPECT_FALSE(store->AddMsgRow2DiskCache(MakeRow(2, "", 0, "")));
  // Taken out before the second append, whose save must succeed, and before the local object goes
  // out of scope.
  plat::SetFileFaults(nullptr);
  EXPECT_EQ(File(kFile), before);
  EXPECT_EQ(store->bDirty, 1);
  // The row is appended before the save is tried, so it stays in the document.
  EXPECT_EQ(store->GetRowCount(), 2);
  // A save writes the whole document, so this one also carries row 2, which the failed save did
  // not store.
  ASSERT_TRUE(store->AddMsgRow2DiskCache(MakeRow(3, "", 0, "")));
  Reopen();
  ASSERT_TRUE(ReadRange(1, 3));
  EXPECT_EQ(RowsRead(), "1=1|2=2|3=3");
}

TEST_F(ChatHistoryTest, SlotsSetTheFlags) {
  IZvChatHistory s(Base() + kFile, Doc(kChunk));
  EXPECT_EQ(s.bValid, 0);
  // Set by hand, so that Initial has something to clear.
  s.bDirty = 1;
  EXPECT_TRUE(s.Initial());
  EXPECT_EQ(s.bValid, 1);
  EXPECT_EQ(s.bDirty, 0);
  IZvChatHistory other(Base() + kFile, Doc(kChunk));
  other.MarkModified();
  EXPECT_EQ(other.bValid, 1);
  EXPECT_EQ(other.bDirty, 1);
}

TEST_F(ChatHistoryTest, TheTemplateIsAnEmptyChat) {
  ASSERT_TRUE(plat::CopyFile(Base() + "Template/Recent.chat.zv!", Base() + kFile));
  // The load succeeds only if the template already has its chat element, even with no rows in it.
  Reopen();
  EXPECT_EQ(store->GetRowCount(), 0);
  ASSERT_TRUE(ReadRange(1, 20));
  ASSERT_TRUE(store->AddMsgRow2DiskCache(MakeRow(1, "", 0, "")));
  EXPECT_EQ(store->GetRowCount(), 1);
}

TEST_F(ChatHistoryTest, ChineseTextsComeBackThroughTheStandardTools) {
  ASSERT_TRUE(Load(Chat("")));
  ASSERT_TRUE(store->AddMsgRow2DiskCache(MakeRow(1, "张三", 0, "今天下午开会")));
  const std::string saved = File(kFile);
  // Cuts the characters from the given position up to the end character and decodes them with
  // command-line tools, so that the check does not lean on the store's own reader.
  auto decoded = [&](size_t from, char end) {
    std::string b64 = saved.substr(from, saved.find(end, from) - from);
    return zvtest::RunCommand("printf '%s' '" + b64 + "' | base64 -d | iconv -f GBK -t UTF-8");
  };
  // The 6 skips name=" itself, and the message begins after the row's first ">". Base64 contains
  // neither a quote nor "<", so neither cut can end early.
  size_t name = saved.find("name=\"") + 6, text = saved.find('>', saved.find("<qelo:msgrow")) + 1;
  EXPECT_EQ(decoded(name, '"'), plat::GbkToUtf8("张三"));
  EXPECT_EQ(decoded(text, '<'), plat::GbkToUtf8("今天下午开会"));
}

}  // namespace
