/*
 * Runs the presence exchange end to end on both sides: the own side that announces, answers and
 * resends, and the contact side that asks, stores and tells the host. Each fixture test sets state
 * through the exports, delivers a message, then checks the blocks sent, the contact's copy, the
 * posted window messages or the log lines. Times decide nearly everything, so most cases sit just
 * below, on and just above a boundary. Pool usage and drained log lines are shared state, which is
 * why some tests take a count or empty the log before they act.
 */
#include "corehub/presence/prsnvco.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corehub/api/prsnchanges.h"
#include "corehub/presence/prsntexts.h"
#include "corehub/presence/prsnvco_fixture.h"
#include "corehub/runtime/codecs.h"
#include "platform/gbk.h"

namespace {

using namespace prsntest;
using zv::prsn::GetDataRecord;
using zv::prsn::PutDataRecord;

// The zeroed 512-byte buffer leaves room for 511 characters and the terminator, the length the
// large-note case expects.
std::string LinkNote(int32_t c) {
  char out[512] = {};
  ILink_GetLinkNote(c, out);
  return out;
}
// Starts at -1 so that a getter that wrote nothing would not pass for a time of 0.
int32_t LinkNoteDt(int32_t c) {
  int32_t t = -1;
  ILink_GetLinkNoteUpdDt(c, &t);
  return t;
}
// Keeps the order of sending, so comparing with a literal list checks the order of the answers as
// well as their times.
std::vector<int32_t> Times(const std::vector<Sent>& sent) {
  std::vector<int32_t> t;
  for (const Sent& s : sent) t.push_back(s.Time());
  return t;
}

// ---- The record -------------------------------------------------------------------

TEST(PrsnDataRecordTest, FormBySizeAndCutOnACharacter) {
  // Five bytes stand before the text: form, two of length, two of the act number. So 215 fills the
  // 220-byte record exactly (220 - 5), 216 needs the 1024-byte one, and 1019 (1024 - 5) is the
  // longest text that fits.
  const struct {
    std::string text;
    size_t record, length;
  } cases[] = {
      {std::string(215, 'a'), 220, 215},
      {std::string(216, 'a'), 1024, 216},
      {std::string(1500, 'a'), 1024, 1019},
      {"", 220, 0},
      // 1019 bytes of two-byte characters end inside the 510th: it goes.
      {std::string(1500, '\xB0'), 1024, 1018},
  };
  for (const auto& c : cases) {
    PrsnDataRecord r;
    // Filled with a pattern rather than zeros, so a field that PutDataRecord left unwritten would
    // show in the checks below.
    std::memset(&r, 0x55, sizeof(r));
    EXPECT_EQ(PutDataRecord(r, c.text, 0x12345678), c.record) << c.text.size();
    EXPECT_EQ(r.ui8Form, 0x20);
    // The length is stored high byte first: 1019 is the bytes 3 and 251, as 3 * 256 + 251 = 1019.
    EXPECT_EQ(r.abLength[0] << 8 | r.abLength[1], int(c.length));
    // Only the low 16 bits of 0x12345678 travel, also high byte first.
    EXPECT_EQ(r.abActLow[0] << 8 | r.abActLow[1], 0x5678);
    std::string back;
    ASSERT_TRUE(GetDataRecord(r, c.record, back));
    EXPECT_EQ(back, c.text.substr(0, c.length));
  }
}

// ---- Notices and requests ------------------------------------------------------------

TEST_F(PrsnVcoTest, AnnouncementCarriesTheOwnUpdateTimeToContactsOnly) {
  // The message itself is delivered with time 0, so a sent time of 5000 can only come from the
  // stored update time.
  IActEnv_SetMyNoteUpdDt(5000);
  std::vector<Sent> sent = Deliver(true, 1, zvsrvno::SendC2C_PrsnUpdated_DateTime_FromLocVco, 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].serviceNo, zvsrvno::SendC2C_PrsnUpdated_DateTime_FromMyPrsnVco);
  // The unary plus makes a value of the field, so the macro compares a copy instead of binding a
  // reference into the block.
  EXPECT_EQ(+sent[0].block.ui16OwnSrvCls, kCls);
  EXPECT_EQ(+sent[0].block.ui64OwnZVID, kMe);
  EXPECT_EQ(+sent[0].block.ui64LinkZVID, kPeer);
  EXPECT_EQ(+sent[0].block.ui16Kind, 1);
  EXPECT_EQ(sent[0].Time(), 5000);
  // The same side must stay silent towards an account that is not a contact, whether it was told
  // to announce, asked for data or told to resend.
  for (uint32_t no : {zvsrvno::SendC2C_PrsnUpdated_DateTime_FromLocVco, zvmsg::RecvC2C_PrsnRequest_Data_FromHelVco,
                      zvsrvno::SendC2C_PrsnUpdated_Data_FromLocVco})
    EXPECT_TRUE(Deliver(true, 1, no, 0, nullptr, false, kStranger).empty()) << no;
}

TEST_F(PrsnVcoTest, NoticeAsksOnlyWhenTheCopyIsOlder) {
  // The copy's time is the yardstick: 299 and 300 bring nothing new, and 301 is the first notice
  // worth a request.
  ILink_SetLinkNoteUpdDt(contact, 300);
  const struct {
    int32_t notice;
    bool asks;
  } cases[] = {{300, false}, {299, false}, {301, true}};
  for (const auto& c : cases) {
    std::vector<Sent> sent = Deliver(false, 1, zvmsg::RecvC2C_PrsnUpdated_DateTime_FromHelVco, c.notice);
    ASSERT_EQ(sent.size(), c.asks ? 1u : 0u) << c.notice;
    if (!c.asks) continue;
    EXPECT_EQ(sent[0].serviceNo, zvsrvno::SendC2C_PrsnRequest_Data_FromLkPrsnVco);
    // The request carries the time of the copy, not that of the notice, so the other side can
    // answer with just what is newer than 300.
    EXPECT_EQ(sent[0].Time(), 300);
    EXPECT_EQ(+sent[0].block.ui64OwnZVID, kMe);
    EXPECT_EQ(+sent[0].block.ui64LinkZVID, kPeer);
  }
  // With no copy yet the time is 0 and even a notice of 1 asks. The zero time travels as a dtDate
  // of 25569.0, not as a zero date.
  ILink_SetLinkNoteUpdDt(contact, 0);
  std::vector<Sent> fresh = Deliver(false, 1, zvmsg::RecvC2C_PrsnUpdated_DateTime_FromHelVco, 1);
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(+fresh[0].block.dtDate, 25569.0);
}

TEST_F(PrsnVcoTest, NoteAnswerBySizeAndHostSendFiltered) {
  // The keyword is set before any note is sent, so the request answers below also show that they
  // go out unfiltered.
  ISysEnv_AddCCFilterKeyword("bad");
  const struct {
    std::string note;
    uint32_t service;
    size_t length;
  } cases[] = {
      {std::string(215, 'n'), zvsrvno::SendC2C_PrsnUpdated_SmallData_FromMyPrsnVco, 215},
      {std::string(216, 'n'), zvsrvno::SendC2C_PrsnUpdated_Data_FromMyPrsnVco, 216},
      {std::string(1500, 'n'), zvsrvno::SendC2C_PrsnUpdated_Data_FromMyPrsnVco, 1019},
      {"", zvsrvno::SendC2C_PrsnUpdated_SmallData_FromMyPrsnVco, 0},
  };
  IActEnv_SetMyNoteUpdDt(1000);
  for (const auto& c : cases) {
    IActEnv_SetMyNote(c.note.c_str());
    // The expected text comes from the note as stored. This buffer holds 511 characters at most,
    // so for the 1500-character note the cut at 1019 takes nothing more away.
    char stored[512] = {};
    IActEnv_GetMyNote(stored);
    // Asking with 999 against a note of 1000 is the closest time that still gets an answer; the
    // check after the loop shows that an equal time gets none.
    std::vector<Sent> sent = Request(1, 999);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].serviceNo, c.service);
    EXPECT_EQ(sent[0].Time(), 1000);
    EXPECT_EQ(sent[0].Text(), std::string(stored).substr(0, c.length));
  }
  EXPECT_TRUE(Request(1, 1000).empty());
  // A request gets the note trimmed but with its words intact; the host's resend of the same note
  // has the keyword replaced.
  IActEnv_SetMyNote("  a bad day \t");
  EXPECT_EQ(Request(1, 0).at(0).Text(), "a bad day");
  // A resend carries the time the host gave, 77, and not the note's own update time of 1000.
  std::vector<Sent> host = Deliver(true, 1, zvsrvno::SendC2C_PrsnUpdated_Data_FromLocVco, 77);
  ASSERT_EQ(host.size(), 1u);
  EXPECT_EQ(host[0].Text(), "a * day");
  EXPECT_EQ(host[0].Time(), 77);
}

// ---- Receiving single values ------------------------------------------------------------

TEST_F(PrsnVcoTest, NoteIsStoredUnlessOlderThanTheCopy) {
  EXPECT_TRUE(Receive(1, "first", 500));
  EXPECT_EQ(LinkNote(contact), "first");
  EXPECT_EQ(LinkNoteDt(contact), 500);
  // Storing posts one message: the contact goes in wParam and the kind in lParam.
  ASSERT_EQ(poster.posted.size(), 1u);
  EXPECT_EQ(poster.posted[0].message, WM_VEKOR_PRSN_UPDATED);
  EXPECT_EQ(poster.posted[0].wParam, uintptr_t(contact));
  EXPECT_EQ(poster.posted[0].lParam, 1);
  // One second older than the copy is enough to be refused, and neither the text nor the time may
  // move.
  EXPECT_FALSE(Receive(1, "delayed", 499));
  EXPECT_EQ(LinkNote(contact), "first");
  EXPECT_EQ(LinkNoteDt(contact), 500);
  // An empty note is a real value: when it is newer it clears the copy.
  EXPECT_TRUE(Receive(1, "", 600));
  EXPECT_EQ(LinkNote(contact), "");
  EXPECT_TRUE(Receive(1, std::string(1500, 'x'), 700, true));
  EXPECT_EQ(LinkNote(contact).size(), 511u);
  // Received notes are filtered too, so the copy is clean of keywords even when the sender did not
  // filter.
  ISysEnv_AddCCFilterKeyword("bad");
  EXPECT_TRUE(Receive(1, "a bad day", 800));
  EXPECT_EQ(LinkNote(contact), "a * day");
}

TEST_F(PrsnVcoTest, PackedNoteIsStoredUnzippedAndABadPackageDropped) {
  std::string note = "gzip 打包的说明";
  std::string bytes = Gzip(note);
  ASSERT_FALSE(bytes.empty());
  // The closing 0x1F marks the text as packed, where PutDataRecord writes 0x20 for a plain one.
  Deliver(false, 1, zvmsg::RecvC2C_PrsnUpdated_SmallData_FromHelVco, 500, &bytes, false, kPeer, 0x1F);
  EXPECT_EQ(LinkNote(contact), note);
  // The time 600 is newer than the copy's 500, so the note can only survive because the package
  // failed to unzip, not because of its date.
  std::string junk = "junk";
  Deliver(false, 1, zvmsg::RecvC2C_PrsnUpdated_SmallData_FromHelVco, 600, &junk, false, kPeer, 0x1F);
  EXPECT_EQ(LinkNote(contact), note);
  EXPECT_EQ(poster.posted.size(), 1u);
}

TEST_F(PrsnVcoTest, AStrangersItemsChangeNothing) {
  std::string text = "from a stranger";
  // All seven kinds of the row table, delivered under an account that is not a contact; the known
  // contact's copy must stay empty and the host must hear nothing.
  for (uint16_t kind : {1, 2, 3, 4, 9, 50, 51})
    Deliver(false, kind, zvmsg::RecvC2C_PrsnUpdated_SmallData_FromHelVco, 500, &text, false, kStranger);
  EXPECT_EQ(LinkNote(contact), "");
  EXPECT_EQ(ILink_GetLinkRecommUrlCount(contact), 0);
  EXPECT_TRUE(poster.posted.empty());
}

TEST_F(PrsnVcoTest, ConfigurationReplacesTheCopyUnlessOlder) {
  // The copy is seeded with a text that the received configuration does not mention. Its
  // disappearance shows that the record is replaced as a whole, not merged field by field.
  MiniSpaceCfgRecord c{};
  c.apptype = 5;
  std::strcpy(c.szText1, "kept?");
  ILink_SetLinkMiniSpaceCfg(contact, &c);
  EXPECT_TRUE(Receive(3, "<ap>8</ap>", 400));
  MiniSpaceCfgRecord got{};
  ILink_GetLinkMiniSpaceCfg(contact, &got);
  EXPECT_EQ(got.apptype, 8);
  EXPECT_STREQ(got.szText1, "");
  // A wall colour missing from the text comes out as this default rather than 0.
  EXPECT_EQ(got.wallcolor, 16645629);
  EXPECT_FALSE(Receive(3, "<ap>9</ap>", 399));
  ILink_GetLinkMiniSpaceCfg(contact, &got);
  EXPECT_EQ(got.apptype, 8);
  EXPECT_EQ(poster.posted.back().lParam, 3);
}

TEST_F(PrsnVcoTest, UserDocumentStoresNewerRanksWithoutTellingTheHost) {
  // The false does not mean that nothing was stored: the row of kind 4 has posts off, and the
  // ranks are in the copy just below. The online rank is 16 bits wide, so 70000 becomes 70000 -
  // 65536 = 4464, while ne and se keep their full values.
  EXPECT_FALSE(Receive(4, "<nr>70000</nr><ne>5</ne><se>9</se>", 100));
  UserDocRecord d{};
  ILink_GetLinkUserDoc(contact, &d);
  EXPECT_EQ(d.ui16RankOnline, 4464);
  EXPECT_EQ(d.ui32ExpertOnline, 5u);
  EXPECT_EQ(d.ui16RankShare, 0);
  EXPECT_EQ(d.ui32ExpertShare, 9u);
  Receive(4, "<nr>1</nr>", 100);  // the same date: nothing
  ILink_GetLinkUserDoc(contact, &d);
  EXPECT_EQ(d.ui16RankOnline, 4464);
  // An empty text one second later is newer, so it stores a document of zeros over the old ranks.
  Receive(4, "", 101);
  ILink_GetLinkUserDoc(contact, &d);
  EXPECT_EQ(d.ui16RankOnline, 0);
  EXPECT_TRUE(poster.posted.empty());
}

// ---- Lists ---------------------------------------------------------------------------

TEST_F(PrsnVcoTest, AnswerWalksItemsOldestFirstFromTheAskedTime) {
  // Added out of order and with one time twice, so the answers have to be sorted and both items of
  // 200 have to appear.
  for (int32_t t : {300, 100, 200, 200})
    ASSERT_TRUE(IActEnv_AddMyRecommUrl(0, ("u" + std::to_string(t)).c_str(), "a", "", t));
  EXPECT_EQ(Times(Request(9, 150)), (std::vector<int32_t>{200, 200, 300}));
  EXPECT_EQ(Times(Request(9, 0)), (std::vector<int32_t>{100, 200, 200, 300}));
  // The asked time itself is excluded: 300 is the newest item, so nothing is newer.
  EXPECT_TRUE(Request(9, 300).empty());
  // The host names an item by its exact time. Two items carry 200 and one is sent; 250 matches
  // none, and the nearest item is not taken instead.
  std::vector<Sent> one = Deliver(true, 9, zvsrvno::SendC2C_PrsnUpdated_Data_FromLocVco, 200);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NE(one[0].Text().find("<t>u200</t>"), std::string::npos);
  EXPECT_TRUE(Deliver(true, 9, zvsrvno::SendC2C_PrsnUpdated_Data_FromLocVco, 250).empty());
}

TEST_F(PrsnVcoTest, AnswerStopsAtTheFirstItemWithoutABlock) {
  for (int32_t t : {100, 200, 300}) ASSERT_TRUE(IActEnv_AddMyRecommUrl(0, "t", "u", "", t));
  // An address's mark text travels large: leave one block of that pool.
  std::vector<void*> taken;
  while (Used(7) + 1 < g_pPools[7]->m_ui32BlockCount) taken.push_back(VekorAllocMem(7));
  // Empties the log, so that the line checked below comes from this request.
  NewLogLines();
  EXPECT_EQ(Times(Request(9, 0)), (std::vector<int32_t>{100}));
  EXPECT_EQ(NewLogLines().back(),
            "CVcoMyRecommUrlPresence::ProcSendC2C_PrsnUpdated_Data_FromLocVco() error: pcemsg8out == NULL");
  // The pool is shared by the whole process, so the blocks go back for the tests that follow.
  for (void* b : taken) VekorFreeMem(7, b);
}

TEST_F(PrsnVcoTest, ListRulesOfTimeAndCapacity) {
  auto url = [](int32_t n) { return "<t>item" + std::to_string(n) + "</t><pm>4</pm><bidx>3</bidx>"; };
  EXPECT_TRUE(Receive(9, url(1), 1000));
  EXPECT_FALSE(Receive(9, url(2), 1000));  // same time
  // Adds 29 items of times 2002 to 2058 to the one of 1000, which fills the list to exactly 30.
  for (int32_t i = 1; i < 30; ++i) ASSERT_TRUE(Receive(9, url(i), 2000 + 2 * i));
  ASSERT_EQ(ILink_GetLinkRecommUrlCount(contact), 30);
  EXPECT_FALSE(Receive(9, url(99), 999));  // none older
  EXPECT_TRUE(Receive(9, url(98), 2003));  // the items of 1000 and 2002 are older: the first goes
  ASSERT_EQ(ILink_GetLinkRecommUrlCount(contact), 30);
  ShareMsgRecord r;
  ASSERT_TRUE(ILink_GetLinkRecommUrlByIndex(contact, 0, &r));
  EXPECT_EQ(r.tmMsgDtTm, 2002);
  // The item of 2003 stands last although 2058 is later: new items go to the end, not to their
  // place in time.
  ASSERT_TRUE(ILink_GetLinkRecommUrlByIndex(contact, 29, &r));
  EXPECT_STREQ(r.Body.Text.szTitle, "item98");
  EXPECT_EQ(r.Body.Text.nPageMode, 4);
  EXPECT_EQ(r.Body.Text.nBkgdIndex, 3);
  // The list's update time is the latest seen, so storing 2003 after 2058 must leave it alone.
  int32_t t = 0;
  ILink_GetLinkRecommUrlUpdDt(contact, &t);
  EXPECT_EQ(t, 2058);  // never lowered
  uint8_t dirty = 0;
  ILink_GetLinkDirtyRecommUrl(contact, &dirty);
  EXPECT_EQ(dirty, 1);
}

TEST_F(PrsnVcoTest, LongListItemsAreNotSentAndTheHostsResendIsLogged) {
  // Three fields of 500 characters take the item's text over the sending limit. A request passes
  // over such an item and goes on to the next, unlike a missing block, which ends the walk.
  std::string big(500, 'w');
  ASSERT_TRUE(IActEnv_AddMyRecommUrl(0, big.c_str(), big.c_str(), big.c_str(), 100));
  ASSERT_TRUE(IActEnv_AddMyRecommUrl(0, "short", "", "", 200));
  EXPECT_EQ(Times(Request(9, 0)), (std::vector<int32_t>{200}));
  // Drained first, because the comparison below is with the whole list of new lines.
  NewLogLines();
  EXPECT_TRUE(Deliver(true, 9, zvsrvno::SendC2C_PrsnUpdated_Data_FromLocVco, 100).empty());
  EXPECT_EQ(NewLogLines(),
            (std::vector<std::string>{
                "CVcoMyRecommUrlPresence::ProcSendC2C_PrsnUpdated_Data_FromLocVco() error: asShareMsg too long"}));
}

// ---- Mini pages ----------------------------------------------------------------------

// A mini-page item's text; font items go before the page number, the
// page mode's after it.
std::string Page(int32_t page, int32_t number, const std::string& font = "", const std::string& mode = "") {
  // Title and item number are built from the same number: Page(1, 7) gives
  // <t>p7</t><d>7</d><pn>1</pn>.
  return "<t>p" + std::to_string(number) + "</t><d>" + std::to_string(number) + "</d>" + font + "<pn>" +
         std::to_string(page) + "</pn>" + mode;
}

TEST_F(PrsnVcoTest, MiniPageItemReplacesAnOlderOneOfItsNumber) {
  EXPECT_TRUE(Receive(2, Page(1, 7), 100));
  EXPECT_TRUE(Receive(2, Page(1, 8), 110));
  EXPECT_FALSE(Receive(2, Page(1, 7), 100));  // same time
  // Item 7 of time 100 is deleted and the new one added behind item 8, so the page still has two
  // items and index 1 holds time 120.
  EXPECT_TRUE(Receive(2, Page(1, 7), 120));   // newer: to the end
  ASSERT_EQ(ILink_GetLinkMiniPageCount(contact, 1), 2);
  ShareMsgRecord r;
  ASSERT_TRUE(ILink_GetLinkMiniPageByIndex(contact, 1, 1, &r));
  EXPECT_EQ(r.tmMsgDtTm, 120);
  EXPECT_FALSE(Receive(2, "<t>x</t><d>1</d>", 130));  // no page
  // Pages run from 0 to 5, so 6 is the first number past the end.
  EXPECT_FALSE(Receive(2, Page(6, 1), 130));
  // Items are compared with others of their own number, not with the kind's update time. A first
  // item of time 50 is therefore stored, and the update time stays at 120.
  EXPECT_TRUE(Receive(2, Page(0, 1), 50));
  int32_t t = 0;
  ILink_GetLinkMiniPageUpdDt(contact, &t);
  EXPECT_EQ(t, 120);
  uint8_t dirty = 0;
  ILink_GetLinkDirtyMiniPage(contact, 1, &dirty);
  EXPECT_EQ(dirty, 1);
}

TEST_F(PrsnVcoTest, MiniPageValuesKeptWithinBoundsWhateverTheForm) {
  const struct {
    // Values outside their bounds fall back to defaults and are not moved to the nearest bound:
    // size 30 becomes 9, not 22, and font 16 becomes 8. A background index of 0 becomes -1, since
    // indexes count from 1.
    const char* fonts;
    const char* mode;
    int32_t font, size, color, bidx, bcl;
  } cases[] = {
      {"<f>16</f><fsz>30</fsz><fcl>-5</fcl>", "", 8, 9, 0, -1, 16645629},
      {"<f>3</f><fsz>12</fsz><fcl>255</fcl>", "", 3, 12, 255, -1, 16645629},
      {"", "<pm>4</pm><bcl>-2</bcl><bidx>0</bidx>", 8, 9, 0, -1, 16645629},
      {"", "<pm>4</pm><bcl>99</bcl><bidx>2</bidx>", 8, 9, 0, 2, 99},
  };
  // Serves as both item number and time, so each case adds an item of its own and none is refused
  // as old.
  int32_t t = 100;
  // Each case runs through the small and the large message, which must store the same values.
  for (bool large : {false, true}) {
    for (const auto& c : cases) {
      ASSERT_TRUE(Receive(2, Page(2, t, c.fonts, c.mode), t, large)) << c.fonts << c.mode;
      int32_t last = ILink_GetLinkMiniPageCount(contact, 2) - 1;
      ShareMsgRecord r;
      ASSERT_TRUE(ILink_GetLinkMiniPageByIndex(contact, 2, last, &r));
      const ShareMsgBodyText& b = r.Body.Text;
      EXPECT_EQ(b.nFontIndex, c.font) << c.fonts << c.mode << large;
      EXPECT_EQ(b.nFontSize, c.size) << c.fonts << c.mode;
      EXPECT_EQ(b.clFont, c.color) << c.fonts << c.mode;
      EXPECT_EQ(b.nBkgdIndex, c.bidx) << c.fonts << c.mode;
      EXPECT_EQ(b.clBkgd, c.bcl) << c.fonts << c.mode << large;
      EXPECT_EQ(b.tmBkgdExpire, zv::prsn::DefaultPrsnDate()) << c.fonts << c.mode << large;
      ++t;
    }
  }
}

TEST_F(PrsnVcoTest, OwnMiniPagesAnswerAcrossPagesOldestFirst) {
  // The pages are walked 0, 3, 5, which gives the times 200, 300, 100; the expected answers show
  // that sorting spans all pages and not each page alone.
  ASSERT_TRUE(IActEnv_AddMyMiniPage(3, 1, "a", "", "", 300));
  ASSERT_TRUE(IActEnv_AddMyMiniPage(0, 2, "b", "", "", 200));
  ASSERT_TRUE(IActEnv_AddMyMiniPage(5, 3, "c", "", "", 100));
  EXPECT_EQ(Times(Request(2, 150)), (std::vector<int32_t>{200, 300}));
  std::vector<Sent> one = Deliver(true, 2, zvsrvno::SendC2C_PrsnUpdated_Data_FromLocVco, 100);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NE(one[0].Text().find("<t>c</t>"), std::string::npos);
}

// ---- Shortcuts ------------------------------------------------------------------------

TEST_F(PrsnVcoTest, RecentShortcutsAnswerOnlyWhileShared) {
  ASSERT_TRUE(IActEnv_AddMyRecentVisitShortcut(0, "", 100));
  ASSERT_TRUE(IActEnv_AddMyRecommShortcut(0, "", 100));
  SysChunkRecord sys{};
  // The whole settings record is read first and written back, so only the sharing switch changes.
  ISysEnv_GetChunk(&sys);
  for (int32_t shared : {1, 0}) {
    sys.anShareSwitches[10] = shared;
    ISysEnv_SetChunk(&sys);
    EXPECT_EQ(Request(51, 0).size(), size_t(shared)) << shared;
    EXPECT_EQ(Deliver(true, 51, zvsrvno::SendC2C_PrsnUpdated_Data_FromLocVco, 100).size(), size_t(shared));
    // The switch governs kind 51 alone: kind 50 still answers, and even for 51 the announcement of
    // the update time still goes out.
    EXPECT_EQ(Request(50, 0).size(), 1u);
    EXPECT_EQ(Deliver(true, 51, zvsrvno::SendC2C_PrsnUpdated_DateTime_FromLocVco, 0).size(), 1u);
  }
}

TEST_F(PrsnVcoTest, ReceivedShortcutKeepsItsBodyAndTheSendersNickname) {
  LinkChunkRecord chunk{};
  ILink_GetChunk(contact, &chunk);
  // Twelve characters, the most that StoreShortcut reads of a nickname.
  std::strcpy(chunk.Nickname, "abcdefghijkl");
  ILink_SetChunk(contact, &chunk);
  ShareMsgRecord in{};
  in.Body.ShortcutDoc.nScKind = 1;
  std::strcpy(in.Body.ShortcutDoc.szTitle, "film");
  in.Body.ShortcutDoc.Kind.Video.nScore = 80;
  in.Body.ShortcutDoc.Kind.Video.nReleaseYear = 2001;
  EXPECT_TRUE(Receive(51, zv::prsn::EncodeShortcutText(in), 500));
  ASSERT_EQ(ILink_GetLinkRecentVisitShortcutCount(contact), 1);
  ShareMsgRecord r;
  ASSERT_TRUE(ILink_GetLinkRecentVisitShortcutByIndex(contact, 0, &r));
  EXPECT_STREQ(r.Body.ShortcutDoc.szTitle, "film");
  EXPECT_EQ(r.Body.ShortcutDoc.Kind.Video.nReleaseYear, 2001);
  // The record built above leaves this field at 0; the stored 2 comes from the decoded record
  // through CopyKeptHead.
  EXPECT_EQ(r.nRecastType, 2);
  EXPECT_EQ(r.tmMsgDtTm, 500);
  EXPECT_EQ(poster.posted.back().lParam, 51);
  // Both shortcut kinds share one store template, so this checks that an item of kind 51 did not
  // land in the list of kind 50.
  EXPECT_EQ(ILink_GetLinkRecommShortcutCount(contact), 0);
}

// ---- The frame around ----------------------------------------------------------------

TEST_F(PrsnVcoTest, OtherServiceNumbersAreLoggedWithTheClassName) {
  // Counted before the messages, as a block whose service number is refused must still go back to
  // its pool.
  uint32_t before = Used(1);
  Deliver(true, 50, 101701, 0);
  Deliver(false, 9, 111700, 0);
  EXPECT_EQ(NewLogLines(),
            (std::vector<std::string>{"CVcoMyRecommShortcutPresence::VcoProc() m_ui32ServiceNo=101701 out of range.",
                                      "CVcoLinkRecommUrlPresence::VcoProc() m_ui32ServiceNo=111700 out of range."}));
  EXPECT_EQ(Used(1), before);
}

TEST_F(PrsnVcoTest, AClassWithoutAVcoGetsItsBlockBack) {
  uint32_t before = Used(1);
  // None of these classes is in the row table, neither as an own class nor as the contact class
  // after it.
  for (uint16_t c : {28, 32, 56}) {
    void* b = VekorAllocMem(1);
    VekorPostMessage2(c_ui16SrvMyPresence, c, kCls, kMe, zvmsg::RecvC2C_PrsnRequest_Data_FromHelVco, b, 4, 1);
  }
  // The posted block belongs to the receiver, so an equal count shows that it was freed although
  // nobody handled it.
  EXPECT_EQ(Used(1), before);
  EXPECT_TRUE(Run().empty());
}

TEST_F(PrsnVcoTest, ChangedKindsAreAnnouncedOnceAndCleared) {
  IActEnv_SetMyDirtyNote(1);
  IActEnv_SetMyDirtyMiniPage(4, 1);
  IActEnv_SetMyDirtyRecentVisitShortcut(1);
  SysChunkRecord sys{};
  ISysEnv_GetChunk(&sys);
  sys.anShareSwitches[10] = 0;
  ISysEnv_SetChunk(&sys);
  // Three kinds are marked as changed, but with sharing off the recent shortcuts are left out,
  // hence 2.
  EXPECT_EQ(zv::SendPrsnChanges(kCls, kPeer), 2);
  std::vector<Sent> sent = Run();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(+sent[0].block.ui16Kind, 1);
  EXPECT_EQ(+sent[1].block.ui16Kind, 2);
  // Clears the marks of the two announced kinds; the withheld one keeps its mark until sharing is
  // on again.
  zv::ClearPrsnChanges();
  EXPECT_EQ(zv::SendPrsnChanges(kCls, kPeer), 0);
  sys.anShareSwitches[10] = 1;
  ISysEnv_SetChunk(&sys);
  EXPECT_EQ(zv::SendPrsnChanges(kCls, kPeer), 1);  // kept while not shared
  // Takes the posted message off the queue before the marks are cleared, this time including that
  // of kind 51.
  Run();
  zv::ClearPrsnChanges();
  EXPECT_EQ(zv::SendPrsnChanges(kCls, kPeer), 0);
}

}  // namespace
