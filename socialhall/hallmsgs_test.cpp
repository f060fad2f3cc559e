// The hall's messages: slots written by the host's side into the real ring,
// drained by the hall, handled into stand-in chat windows; what the hall
// sends back is read from the ring to the host.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/chatmarkup.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "socialhall/hall_fixture.h"

namespace hall {
namespace {

// The two 32-bit halves are nonzero and differ (high 1, low 7), so an id that lost or swapped a
// half would miss Bob's window.
constexpr uint64_t kBob = 0x0000000100000007ULL;

// Escapes inner and wraps it with a default font. A refused build is reported by the non-fatal
// EXPECT, so the calling test still goes on with whatever is in e.
std::string Envelope(const std::string& inner) {
  std::string e;
  EXPECT_TRUE(zv::BuildChatMarkup(inner, zv::TChatFontSet{}, e));
  return e;
}

// The text goes into the chunk as it stands. Callers pass it through Envelope() for an ordinary
// message, or hand over raw markup such as "<a>x" to reach the other branches of the reader.
HostSlot ChatMsg(const std::string& text, uint64_t zvid = kBob, uint16_t srvCls = 1, int32_t time = 1000) {
  TZvChatMsgChunk c{};
  zv::PutText(c.szText, text);
  c.tmSend = time;
  return HostSlot(SNSMSG_CHAT_MSG, srvCls, zvid).Payload(c);
}

// The item number is written twice, in the item's own header and in the text body. The key is a
// separate argument, so a test can send the same item number under another key and see which of
// the two the list goes by.
std::unique_ptr<SnsListItem> ListItemOf(int32_t key, int32_t total, int32_t itemNo, int32_t forwarded = 0) {
  auto item = std::make_unique<SnsListItem>();
  std::memset(item.get(), 0, sizeof *item);
  item->nKey = key;
  item->nTotal = total;
  item->nItemNo = itemNo;
  item->Record.nBodyKind = kShareBodyText;
  item->Record.Body.Text.nItemNo = itemNo;
  item->Record.nRecastType = forwarded;
  return item;
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class HallMsgs : public HallLink {};

TEST_F(HallMsgs, AChatMessageForANewContactOpensTheWindowOnceAndAsksForItsDataOnce) {
  Host(ChatMsg(Envelope("hello")));
  StandInChatWindow* w = Window(1, kBob);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->visible);
  EXPECT_EQ(w->CountOf("FocusInput"), 1);
  EXPECT_EQ(w->CountOf("AppendChatRow"), 1);
  // A received row is two lines, a header of nickname and time and then the text, so the front
  // line below is "bob 1000" and "hello" comes after it.
  EXPECT_NE(std::find(w->messageLines.begin(), w->messageLines.end(), "hello"), w->messageLines.end());
  EXPECT_EQ(w->messageLines.front(), "bob 1000");
  EXPECT_EQ(SentCodes(), OpenedCodes());
  for (const SentSlot& s : sent) {
    EXPECT_EQ(s.SrvCls(), 1);
    EXPECT_EQ(s.ZVID(), kBob);
  }
  // The first request, 200000, carries a 1 in its first payload byte.
  EXPECT_EQ(sent[0].Payload()[0], 1);
  EXPECT_EQ(posts, 2);  // after 200000, after the series

  // The window now exists, so the second message may only add a row: no requests, no second focus,
  // no second registration.
  Clear();
  Host(ChatMsg(Envelope("again")));
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(w->CountOf("FocusInput"), 1);
  EXPECT_EQ(w->CountOf("AppendChatRow"), 2);
  EXPECT_EQ(Registered(), 1);
}

TEST_F(HallMsgs, OpenChatForANewContactAsksOnceAndPostsAfterTheFirstRequest) {
  Host(HostSlot(SNSMSG_OPEN_CHAT, 2, 99, "carol"));
  EXPECT_EQ(SentCodes(), OpenedCodes());
  EXPECT_EQ(posts, 2);
  StandInChatWindow* w = Window(2, 99);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->caption, "carol");
  // A window opened by request does not take the focus, unlike one opened by an incoming message.
  // Asking again for an open window only flashes it.
  EXPECT_EQ(w->CountOf("FocusInput"), 0);
  Clear();
  Host(HostSlot(SNSMSG_OPEN_CHAT, 2, 99, "carol"));
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(w->CountOf("Flash on"), 1);
}

TEST_F(HallMsgs, AFullRingStopsTheRequestsAtTheFirstFailedWrite) {
  // The ring to the host holds five free slots: 200000 and four requests.
  holdRing = true;
  // The fillers are zeroed, so their code is 0 and the reading loop below can tell them from real
  // requests.
  uint8_t filler[kSnsSlotSize] = {};
  for (uint32_t i = 0; i < zv::kSocialHallLink.slots - 5; ++i)
    ASSERT_TRUE(zv::WritePlatformMsg(host->Queue(), zv::kSocialHallLink, zv::LinkSide::Program, filler));
  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, kBob));
  // The series breaks off after four requests but is still posted, since those four reached the
  // ring: one post for 200000 and one for the series.
  EXPECT_EQ(posts, 2);
  std::vector<int32_t> codes;
  uint8_t slot[kSnsSlotSize];
  // Reading until the ring is empty does more than collect codes: the second half writes a full
  // ring of fillers, and each of those writes is asserted to succeed.
  while (zv::ReadPlatformMsg(host->Queue(), zv::kSocialHallLink, zv::LinkSide::Host, slot)) {
    int32_t code;
    std::memcpy(&code, slot, 4);
    if (code) codes.push_back(code);
  }
  EXPECT_EQ(codes, (std::vector<int32_t>{200000, 200004, 200005, 200006, 200007}));

  // With 200000 itself lost nothing is posted for the requests either.
  holdRing = true;
  for (uint32_t i = 0; i < zv::kSocialHallLink.slots; ++i)
    ASSERT_TRUE(zv::WritePlatformMsg(host->Queue(), zv::kSocialHallLink, zv::LinkSide::Program, filler));
  posts = 0;
  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, 8));
  // The window opens even though none of its requests could be written; a full ring costs the
  // data, not the chat.
  EXPECT_NE(Window(1, 8), nullptr);
  EXPECT_EQ(posts, 0);
}

TEST_F(HallMsgs, AShakeShowsTheNoticeAndShakesAndOtherActionsLeaveTheViewAlone) {
  Host(ChatMsg(Envelope("first")));
  StandInChatWindow* w = Window(1, kBob);
  ASSERT_NE(w, nullptr);
  // A copy, taken with the six tail gap lines in it. The gap is removed and added again while
  // "<a>x" is handled, and the lines must come out identical.
  const std::vector<std::string> before = w->messageLines;

  Host(ChatMsg("<a>x"));
  EXPECT_EQ(w->messageLines, before);
  EXPECT_EQ(w->tailGapLines, 6);
  EXPECT_EQ(w->CountOf("RemoveTailGap"), 1);
  EXPECT_EQ(w->CountOf("AddTailGap"), 1);
  EXPECT_EQ(w->CountOf("Flash on"), 1);  // only raised

  Host(ChatMsg("<a><shock>1</shock>", kBob, 1, 2000));
  EXPECT_EQ(w->CountOf("StartShake"), 1);
  EXPECT_EQ(w->CountOf("AppendNoticeRow"), 1);
  EXPECT_EQ(w->CountOf("AppendChatRow"), 1);
  const size_t n = w->messageLines.size();
  // The last six lines, n-6 to n-1, are the tail gap. The notice row is the two lines before it:
  // header at n-8, text at n-7.
  EXPECT_EQ(w->messageLines[n - 8], "bob 2000");
  EXPECT_EQ(w->messageLines[n - 7], "   给您发送了一个窗口抖动。");
}

TEST_F(HallMsgs, ManyMessagesKeepAtMostAHundredLinesOldestFirst) {
  for (int i = 0; i < 150; ++i) Host(ChatMsg(Envelope("row " + std::to_string(i))));
  StandInChatWindow* w = Window(1, kBob);
  ASSERT_NE(w, nullptr);
  EXPECT_LE(w->MessageLineCount() - w->tailGapLines, 100);
  EXPECT_GE(w->MessageLineCount() - w->tailGapLines, 99);
  // Behind the last text line stand six gap lines, hence size minus 7.
  EXPECT_EQ(w->messageLines[w->messageLines.size() - 7], "row 149");
  // Each row takes two lines, so the lines without the gap, halved, give the number of rows kept.
  // With 100 lines that is 50 rows, and the oldest is 150 - 50, "row 100", with its text at index
  // 1 under its header.
  EXPECT_EQ(w->messageLines[1], "row " + std::to_string(150 - (w->MessageLineCount() - w->tailGapLines) / 2));
  EXPECT_EQ(w->tailGapLines, 6);
}

TEST_F(HallMsgs, TheReceivedRowCarriesTheHeaderIdsAndANameOfTwelveBytes) {
  StandInChatWindow* w = nullptr;
  // A nickname of the full 16 bytes without a terminator is read within
  // its width, then cut to twelve for the row.
  HostSlot slot = ChatMsg(Envelope("<b>"), 3, 4, 77);
  slot.Text(144, 16, "ABCDEFGHIJKLMNOP").Status(1);
  Host(slot);
  w = Window(4, 3);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Model().peerNickname, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(w->messageLines[0], "ABCDEFGHIJKL 77");
  // The markup character was escaped by Envelope() and must come back as plain text, not be read
  // as a tag.
  EXPECT_EQ(w->messageLines[1], "<b>");
}

// ---------------------------------------------------------------------------
// My profile.

struct Profile {
  SnsMyProfile p{};
  // The chat name is 16 bytes, longer than the hall keeps; the skin test expects it back cut to
  // twelve, "chatname-of-".
  Profile(const std::string& head, int32_t status, const std::string& nickname, int32_t skin) {
    zv::PutText(p.szHeadPath, head);
    zv::PutText(p.szChatName, "chatname-of-more");
    p.nStatus = status;
    zv::PutText(p.szNickname, nickname);
    p.nSkinIndex = skin;
  }
};

TEST_F(HallMsgs, MyProfileChangesTheSkinOnlyForAnotherExistingIndex) {
  WriteSkin(3);
  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, kBob));
  StandInChatWindow* w = Window(1, kBob);
  ASSERT_NE(w, nullptr);
  // The refresh counts are running totals, not counts per case. 25 and -1 are out of range, 16 is
  // already set and 5 has no skin written, so the total stays 0; the first 3 makes it 1 and the
  // repeated 3 leaves it there.
  struct Case {
    int32_t skin;
    int32_t after;
    int refreshes;
  } cases[] = {{25, 16, 0}, {-1, 16, 0}, {16, 16, 0}, {5, 16, 0}, {3, 3, 1}, {3, 3, 1}};
  for (const Case& c : cases) {
    // The hall's current head path is sent back to it, so the skin is what varies from case to
    // case.
    Host(HostSlot(SNSMSG_MY_PROFILE, 0, 0).Payload(Profile(hallForm->m_strMyHeadPath, 1, "me", c.skin).p));
    EXPECT_EQ(hallForm->m_nSkinIndex, c.after) << c.skin;
    EXPECT_EQ(w->CountOf("SkinRefresh"), c.refreshes) << c.skin;
    EXPECT_EQ(maker.backgrounds[0]->CountOf("Repaint"), c.refreshes) << c.skin;
  }
  EXPECT_STREQ(hallForm->m_szMyChatName, "chatname-of-");
}

TEST_F(HallMsgs, MyProfileTakesMyIdsFromItsHeaderUnlessTheyAreZero) {
  // The 64-bit id is stored as two words, low one first: 0x500000009 becomes 9 and 5.
  Host(HostSlot(SNSMSG_MY_PROFILE, 3, 0x500000009ULL).Payload(Profile("", 1, "me", 16).p));
  EXPECT_EQ(hallForm->m_wMySrvCls, 3);
  EXPECT_EQ(hallForm->m_MyZVID[0], 9);
  EXPECT_EQ(hallForm->m_MyZVID[1], 5);
  // A zero id keeps the class as well: the header's 7 is ignored and 3 stays, so class and id
  // remain a pair from one header.
  Host(HostSlot(SNSMSG_MY_PROFILE, 7, 0).Payload(Profile("", 1, "me", 16).p));
  EXPECT_EQ(hallForm->m_wMySrvCls, 3);
  EXPECT_EQ(hallForm->m_MyZVID[0], 9);
  EXPECT_EQ(hallForm->m_MyZVID[1], 5);
}

TEST_F(HallMsgs, MyHeadIsLoadedOnlyFromTheFaceOrAnAccountFolder) {
  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, kBob));
  StandInChatWindow* w = Window(1, kBob);
  ASSERT_NE(w, nullptr);
  const std::string face = WriteHead("GlobalActFace/me.bmp", plat::Rgb(200, 0, 0));
  const std::string account = WriteHead("12345/face.bmp", plat::Rgb(0, 200, 0));
  const std::string outside = WriteHead("elsewhere/x.bmp", plat::Rgb(0, 0, 200));
  const std::string named = WriteHead("notanumber/x.bmp", plat::Rgb(0, 0, 200));
  // The link's name lies inside the face folder while its target lies outside, so a check of the
  // name alone would let it through.
  ASSERT_EQ(::symlink(outside.c_str(), (install.install() + "GlobalActFace/link.bmp").c_str()), 0);
  // A folder with a picture's name, inside the permitted place: it exists, but it is no file to
  // load.
  ASSERT_TRUE(plat::CreateFolders(install.install() + "GlobalActFace/folder.bmp/"));
  struct Case {
    std::string path;
    bool taken;
    uint32_t colour;
  } cases[] = {
      {face, true, plat::Rgb(200, 0, 0)},
      {install.install() + "GlobalActFace/missing.bmp", false, 0},
      {account, true, plat::Rgb(0, 200, 0)},
      {outside, false, 0},
      {named, false, 0},
      {install.install() + "GlobalActFace/../elsewhere/x.bmp", false, 0},
      {install.install() + "GlobalActFace/link.bmp", false, 0},
      {install.install() + "GlobalActFace/folder.bmp", false, 0},
      {"../GlobalActFace/me.bmp", true, plat::Rgb(200, 0, 0)},
  };
  // Order matters here. After the account picture turns the head green, the refused cases must
  // leave it green, and the last case must turn it red again, which proves a real reload. That
  // last path also shows that ".." is not refused as such; what counts is where the path leads.
  for (const Case& c : cases) {
    const std::string before = hallForm->m_strMyHeadPath;
    const uint32_t pixel = hallForm->m_bmpMyHead60->Pixel(30, 30);
    const int repaints = w->CountOf("RepaintMyHead");
    Host(HostSlot(SNSMSG_MY_PROFILE, 0, 0).Payload(Profile(c.path, hallForm->m_nMyStatus, "me", 16).p));
    // An accepted path is stored exactly as it was sent, the relative one included.
    if (c.taken) {
      EXPECT_EQ(hallForm->m_strMyHeadPath, c.path);
      EXPECT_EQ(hallForm->m_bmpMyHead60->Pixel(30, 30), c.colour) << c.path;
      EXPECT_EQ(w->CountOf("RepaintMyHead"), repaints + 1) << c.path;
    } else {
      EXPECT_EQ(hallForm->m_strMyHeadPath, before) << c.path;
      EXPECT_EQ(hallForm->m_bmpMyHead60->Pixel(30, 30), pixel) << c.path;
    }
  }
  // Only a changed status or nickname repaints then.
  const int repaints = w->CountOf("RepaintMyHead");
  Host(HostSlot(SNSMSG_MY_PROFILE, 0, 0).Payload(Profile(hallForm->m_strMyHeadPath, 1, "me", 16).p));
  Host(HostSlot(SNSMSG_MY_PROFILE, 0, 0).Payload(Profile(hallForm->m_strMyHeadPath, 1, "me", 16).p));
  EXPECT_EQ(w->CountOf("RepaintMyHead"), repaints);
  // The blanks are trimmed before the nickname is stored. The next slot therefore repeats the same
  // name, and its repaint can come only from the status.
  Host(HostSlot(SNSMSG_MY_PROFILE, 0, 0).Payload(Profile(hallForm->m_strMyHeadPath, 1, " other ", 16).p));
  EXPECT_EQ(hallForm->m_strMyNickname, "other");
  EXPECT_EQ(w->CountOf("RepaintMyHead"), repaints + 1);
  Host(HostSlot(SNSMSG_MY_PROFILE, 0, 0).Payload(Profile(hallForm->m_strMyHeadPath, 4, "other", 16).p));
  EXPECT_EQ(hallForm->m_nMyStatus, 4);
  EXPECT_EQ(w->CountOf("RepaintMyHead"), repaints + 2);
}

// ---------------------------------------------------------------------------
// The peer's window.

TEST_F(HallMsgs, PeerInfoWritesTheOpenWindowAndRepaintsOnlyOnChange) {
  // The largest 64-bit value, so a label printed as a signed number would show "(-1)" and not the
  // twenty digits expected below.
  const uint64_t big = 0xFFFFFFFFFFFFFFFFULL;
  Host(HostSlot(SNSMSG_PEER_INFO, 1, big, "ghost"));
  EXPECT_EQ(Registered(), 0);  // no window: dropped

  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, big));
  StandInChatWindow* w = Window(1, big);
  ASSERT_NE(w, nullptr);
  const std::string head = WriteHead("GlobalActFace/peer.bmp", plat::Rgb(10, 20, 30));
  // Blanks around the path are trimmed before it is used and stored. Name, picture, status and
  // digest arrive in one slot and cost a single repaint.
  Host(HostSlot(SNSMSG_PEER_INFO, 1, big, "bobby").HeadPath(" " + head + " ").Status(2).Digest("d1"));
  EXPECT_EQ(w->nameLabel, "bobby");
  EXPECT_EQ(w->zvidLabel, "(18446744073709551615)");
  EXPECT_EQ(w->Model().peerHeadPath, head);
  EXPECT_EQ(w->Model().peerHead.Pixel(5, 5), plat::Rgb(10, 20, 30));
  EXPECT_NE(w->Model().peerHeadGrey.Pixel(5, 5), plat::Rgb(10, 20, 30));
  EXPECT_EQ(w->Model().peerDigest, "d1");
  EXPECT_EQ(w->CountOf("RepaintPeerHead"), 1);

  // The same data with the path already trimmed: the comparison is with the stored, trimmed path,
  // so nothing counts as changed.
  Host(HostSlot(SNSMSG_PEER_INFO, 1, big, "bobby").HeadPath(head).Status(2).Digest("d1"));
  EXPECT_EQ(w->CountOf("RepaintPeerHead"), 1);
  // A missing file keeps the old path and picture; a new digest repaints.
  Host(HostSlot(SNSMSG_PEER_INFO, 1, big, "bobby")
           .HeadPath(install.install() + "GlobalActFace/gone.bmp")
           .Status(2)
           .Digest("d2"));
  EXPECT_EQ(w->Model().peerHeadPath, head);
  EXPECT_EQ(w->Model().peerHead.Pixel(5, 5), plat::Rgb(10, 20, 30));
  EXPECT_EQ(w->CountOf("RepaintPeerHead"), 2);
  // An unreadable file inside the folder gives the brand mark.
  ASSERT_TRUE(plat::WriteFile(install.install() + "GlobalActFace/bad.bmp", "BM no"));
  Host(HostSlot(SNSMSG_PEER_INFO, 1, big, "bobby").HeadPath(install.install() + "GlobalActFace/bad.bmp").Status(2).Digest("d2"));
  EXPECT_EQ(w->Model().peerHead.Pixel(30, 30), hallForm->ImageBrandMarkRaw->Picture.Pixel(30, 30));
}

TEST_F(HallMsgs, NoteAndLatestShareAreFittedWithTheFullTextAsHintWhenCut) {
  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, kBob));
  StandInChatWindow* w = Window(1, kBob);
  ASSERT_NE(w, nullptr);
  SnsPeerNote note{};
  zv::PutText(note.szNote, "short");
  Host(HostSlot(SNSMSG_PEER_NOTE, 1, kBob).Payload(note));
  EXPECT_EQ(w->noteCaption, "short");
  EXPECT_FALSE(w->noteHintShown);
  // 300 wide letters cannot fit the label, so the caption is shortened and ends in "..", while the
  // hint keeps the whole text.
  const std::string longText(300, 'W');
  zv::PutText(note.szNote, longText);
  Host(HostSlot(SNSMSG_PEER_NOTE, 1, kBob).Payload(note));
  EXPECT_LT(w->noteCaption.size(), longText.size());
  EXPECT_EQ(w->noteCaption.substr(w->noteCaption.size() - 2), "..");
  EXPECT_EQ(w->noteHint, longText);
  EXPECT_TRUE(w->noteHintShown);
}

TEST_F(HallMsgs, LatestShareTakesItsLineByKind) {
  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, kBob));
  StandInChatWindow* w = Window(1, kBob);
  ASSERT_NE(w, nullptr);
  struct Case {
    int32_t kind;
    size_t at;  // body offset of the line
    bool shown;
  } cases[] = {{0, 8, true},    {1, 0, true},    {2, 0, true},   {7, 0, true}, {3, 1160, true},
               {4, 520, true},  {5, 524, true},  {6, 578, true}, {8, 0, false}, {-1, 0, false}};
  // Each kind keeps its line at its own offset in the body, for example 8 for kind 0 and 1160 for
  // kind 3. Kinds 8 and -1 are still stored in the model, but no line is shown for them.
  for (const Case& c : cases) {
    auto item = std::make_unique<SnsPageItem>();
    std::memset(item.get(), 0, sizeof *item);
    item->Record.nBodyKind = c.kind;
    // The eight bytes carry no terminator; the zeroed body supplies it. As the rest is zero,
    // reading at another kind's offset would not give "line".
    std::memcpy(item->Record.Body.abRaw + c.at, "  line  ", 8);
    Host(HostSlot(SNSMSG_PEER_LATEST_SHARE, 1, kBob).Payload(*item));
    EXPECT_EQ(w->Model().latestShareKind, c.kind);
    EXPECT_EQ(w->latestShareShown, c.shown) << c.kind;
    if (c.shown) {
      EXPECT_EQ(w->latestShareCaption, "line") << c.kind;
      EXPECT_FALSE(w->latestShareHintShown);
    }
  }
}

TEST_F(HallMsgs, MiniPageItemsAreAddedForPagesZeroToFiveAndReloadedForAny) {
  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, kBob));
  StandInChatWindow* w = Window(1, kBob);
  ASSERT_NE(w, nullptr);
  auto item = std::make_unique<SnsPageItem>();
  std::memset(item.get(), 0, sizeof *item);
  item->nItemNo = 7;
  item->Record.Body.Text.nItemNo = 7;
  struct Case {
    int32_t code;
    int32_t page;
  } cases[] = {{SNSMSG_MY_MINI_PAGE_ITEM, 6}, {SNSMSG_MY_MINI_PAGE_ITEM, -1}, {SNSMSG_MY_MINI_PAGE_ITEM, 2},
               {SNSMSG_MY_MINI_PAGE_ITEM, 2}, {SNSMSG_PEER_MINI_PAGE_ITEM, 6}, {SNSMSG_PEER_MINI_PAGE_ITEM, 5},
               {SNSMSG_PEER_MINI_PAGE_ITEM, 5}};
  // Pages 6 and -1 add nothing, and the second item 7 on the same page replaces the first. Each of
  // the seven slots still causes a reload, which gives four for my pages and three for the peer's.
  for (const Case& c : cases) {
    item->nPage = c.page;
    zv::PutText(item->Record.Body.Text.szTitle, "title " + std::to_string(c.page));
    Host(HostSlot(c.code, 1, kBob).Payload(*item));
  }
  // Counting over all the pages also catches an item that was put on the wrong one.
  int mine = 0, peers = 0;
  for (const auto& p : hallForm->m_MyMiniPages) mine += p->Count();
  for (const auto& p : w->Model().peerMiniPages) peers += p.Count();
  EXPECT_EQ(mine, 1);
  EXPECT_EQ(peers, 1);
  ASSERT_EQ(hallForm->m_MyMiniPages[2]->Count(), 1);
  EXPECT_EQ(hallForm->m_MyMiniPages[2]->Strings(0), "7");
  ASSERT_EQ(w->Model().peerMiniPages[5].Count(), 1);
  EXPECT_EQ(w->Model().peerMiniPages[5].Objects(0)->Body.Text.nItemNo, 7);
  EXPECT_EQ(w->CountOf("ReloadOwnItems"), 4);
  EXPECT_EQ(w->CountOf("ReloadLinkItems 1 " + std::to_string(kBob)), 3);
}

TEST_F(HallMsgs, MiniSpacesGoToTheHallAndTheWindow) {
  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, kBob));
  StandInChatWindow* w = Window(1, kBob);
  ASSERT_NE(w, nullptr);
  SnsMiniSpace space;
  // The bytes count upwards and wrap at 256, so a copy that starts a few bytes off would not
  // compare equal.
  for (size_t i = 0; i < sizeof space; ++i) reinterpret_cast<uint8_t*>(&space)[i] = uint8_t(i);
  Host(HostSlot(SNSMSG_MY_MINI_SPACE, 0, 0).Payload(space));
  EXPECT_EQ(std::memcmp(hallForm->m_MyMiniSpace, space.abCfg, 804), 0);
  EXPECT_EQ(w->CountOf("PaintMyShow"), 1);
  EXPECT_EQ(w->CountOf("LoadOwnMiniPage 0"), 2);  // the window's set-up, then this
  Host(HostSlot(SNSMSG_PEER_MINI_SPACE, 1, kBob).Payload(space));
  EXPECT_EQ(std::memcmp(&w->Model().peerMiniSpace, space.abCfg, 804), 0);
  EXPECT_EQ(w->CountOf("PaintLinkShow 1 " + std::to_string(kBob)), 1);
  EXPECT_EQ(w->CountOf("LoadLinkMiniPage 1 0 " + std::to_string(kBob)), 2);
}

TEST_F(HallMsgs, ListItemsAreRekeyedByItemNumberAndLaidOutSeventyOrHundredForty) {
  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, kBob));
  StandInChatWindow* w = Window(1, kBob);
  ASSERT_NE(w, nullptr);
  Host(HostSlot(SNSMSG_SHARE_MSGS, 1, kBob).Payload(*ListItemOf(10, 3, 0)));
  Host(HostSlot(SNSMSG_SHARE_MSGS, 1, kBob).Payload(*ListItemOf(11, 3, 1, 1)));
  Host(HostSlot(SNSMSG_SHARE_MSGS, 1, kBob).Payload(*ListItemOf(12, 3, 2)));
  // Item 1 comes again under key 20 instead of 11. It is found by its item number, so the old
  // entry is replaced, its key becomes "20" and the count stays 3.
  Host(HostSlot(SNSMSG_SHARE_MSGS, 1, kBob).Payload(*ListItemOf(20, 3, 1, 1)));  // item 1 again
  const TZvShareMsgList& list = w->Model().lists[kListShareMsgs];
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Strings(1), "20");
  // A plain item is 70 high and a forwarded one 140, and each top is the sum of the heights above
  // it: 0, then 70, then 70 + 140 = 210. The list keeps top and height in two fields of the record
  // itself.
  const uint32_t tops[] = {0, 70, 210}, heights[] = {70, 140, 70};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.Objects(i)->ui32Reserved[3], tops[i]) << i;
    EXPECT_EQ(list.Objects(i)->ui32HeadVer, heights[i]) << i;
  }
  EXPECT_EQ(w->CountOf("ListFrameResized 1"), 4);
  // The frame is resized for each of the four slots but repainted only for item 2 of 3, where the
  // total equals the item number plus one.
  EXPECT_EQ(w->CountOf("RepaintListFrame 1"), 1);  // the last item
  EXPECT_EQ(w->Model().lists[kListRecentUrls].Count(), 0);
  // Total = item + 6 repaints too; the other two lists have their own.
  Host(HostSlot(SNSMSG_RECENT_URLS, 1, kBob).Payload(*ListItemOf(1, 6, 0)));
  // Both numbers are the largest int32, so item + 1 or item + 6 would not fit in 32 bits. The item
  // must be added without a repaint.
  Host(HostSlot(SNSMSG_USABLE_PORTALS, 1, kBob).Payload(*ListItemOf(1, 2147483647, 2147483647)));
  EXPECT_EQ(w->CountOf("RepaintListFrame 0"), 1);
  EXPECT_EQ(w->CountOf("RepaintListFrame 2"), 0);
  EXPECT_EQ(w->Model().lists[kListUsablePortals].Count(), 1);
}

TEST_F(HallMsgs, HistoryRowsCarryMyIdsForMyRowsAndShowThePageLabelsOnRequest) {
  // Sets my own ids to class 2 and id 55. The history slots carry Bob's ids in their header, so a
  // row marked as mine must take its ids from here.
  Host(HostSlot(SNSMSG_MY_PROFILE, 2, 55).Payload(Profile("", 1, "me", 16).p));
  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, kBob));
  StandInChatWindow* w = Window(1, kBob);
  ASSERT_NE(w, nullptr);
  auto row = std::make_unique<SnsHistoryRow>();
  std::memset(row.get(), 0, sizeof *row);
  row->nPage = 3;
  row->nPageCount = 5;
  row->bMine = 1;
  zv::PutText(row->szSenderName, "me-of-a-long-name");
  row->tmSend = 42;
  zv::PutText(row->szText, Envelope("a & b"));
  Host(HostSlot(SNSMSG_CHAT_HISTORY, 1, kBob).Payload(*row));
  EXPECT_EQ(w->pageLabel, "3");
  EXPECT_EQ(w->pageCountLabel, "页/5页");
  EXPECT_EQ(w->Model().historyPage, 3);
  EXPECT_EQ(w->Model().historyPageCount, 5);
  ASSERT_EQ(w->Model().historyRows.Count(), 1);
  const TZvChatMsgNode* node = w->Model().historyRows.Objects(0);
  // A history row is keyed by its page number, not by its sender.
  EXPECT_EQ(w->Model().historyRows.Strings(0), "3");
  EXPECT_EQ(node->ui16SrvCls, 2);
  EXPECT_EQ(node->ui64ZVID, 55u);
  EXPECT_EQ(node->strSenderName, "me-of-a-long");
  EXPECT_EQ(node->strText, "a & b");
  EXPECT_EQ(w->historyLines, std::vector<std::string>{"a & b"});
  EXPECT_EQ(w->CountOf("ScrollHistoryToBottom"), 1);

  // The peer's row, no labels; a row that cannot be shown still resizes.
  row->bMine = 0;
  row->bNoPageLabel = 1;
  row->nPage = 4;
  w->failHistoryRow = true;
  w->historyScrollPos = 120;
  Host(HostSlot(SNSMSG_CHAT_HISTORY, 1, kBob).Payload(*row));
  EXPECT_EQ(w->pageLabel, "3");
  // The row is in the model although the window failed to show it.
  EXPECT_EQ(w->Model().historyRows.Objects(1)->ui64ZVID, kBob);
  EXPECT_EQ(w->CountOf("ScrollHistoryToBottom"), 1);
  // The failed row resizes the history at the scroll position it had, 120, instead of going to the
  // bottom.
  EXPECT_EQ(w->CountOf("ResizeHistory 120"), 1);
}

TEST_F(HallMsgs, MessagesForAWindowThatIsNotOpenAreDropped) {
  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, kBob));
  StandInChatWindow* w = Window(1, kBob);
  ASSERT_NE(w, nullptr);
  const size_t calls = w->calls.size();
  SnsPeerNote note{};
  // The id is that of the open window and only the class differs, so the lookup must compare both.
  // The last three codes are none the hall handles, 200000 being one it sends itself.
  for (int32_t code : {SNSMSG_PEER_INFO, SNSMSG_PEER_NOTE, SNSMSG_PEER_LATEST_SHARE, SNSMSG_PEER_MINI_SPACE,
                       SNSMSG_PEER_MINI_PAGE_ITEM, SNSMSG_CHAT_HISTORY, SNSMSG_RECENT_URLS, SNSMSG_SHARE_MSGS,
                       SNSMSG_USABLE_PORTALS, 123, 100016, 200000})
    Host(HostSlot(code, 2, kBob).Payload(note));  // another service class
  EXPECT_EQ(w->calls.size(), calls);
  EXPECT_EQ(Registered(), 1);
  EXPECT_EQ(SentCodes(), OpenedCodes());
}

TEST_F(HallMsgs, SlotsFullOfOnesAreReadWithinTheirFields) {
  // Every text unterminated, every number -1: nothing is read past a field,
  // no page or index outside its range is used.
  Host(HostSlot(SNSMSG_OPEN_CHAT, 0xFFFF, ~0ULL));
  StandInChatWindow* w = Window(0xFFFF, ~0ULL);
  ASSERT_NE(w, nullptr);
  for (size_t i = 0; i < kSnsCodeCount; ++i) {
    HostSlot slot(kSnsCodes[i].code, 0xFFFF, ~0ULL);
    // Only the code in the first four bytes survives; ids, texts and numbers all become ones.
    std::memset(slot.bytes + 4, 0xFF, kSnsSlotSize - 4);
    Host(slot);
  }
  EXPECT_EQ(Registered(), 1);
  EXPECT_EQ(w->Model().peerNickname, std::string(16, '\xFF'));
  EXPECT_EQ(w->Model().peerDigest.size(), 33u);
  EXPECT_EQ(hallForm->m_MyFont[0], 8);
  EXPECT_EQ(hallForm->m_nSkinIndex, 16);
  EXPECT_EQ(std::strlen(hallForm->m_szMyChatName), 12u);
  for (const auto& p : hallForm->m_MyMiniPages) EXPECT_EQ(p->Count(), 0);
  // The id in the slot is -1, so the entry is keyed by the MD5 text, cut to 32 bytes.
  EXPECT_EQ(hallForm->m_RichMediaNames->Count(), 1);
  EXPECT_EQ(hallForm->m_RichMediaNames->Strings(0).size(), 32u);
}

TEST_F(HallMsgs, RichMediaNamesAreKeyedByIdOrByTheFirst32OfTheMD5) {
  auto file = [](int32_t id, const std::string& md5, const std::string& path) {
    SnsRichMediaFile f{};
    f.nId = id;
    // The 40-byte MD5 fills the field's 33 bytes and leaves no terminator, while a short one such
    // as "x" ends in the zeros of f.
    std::memcpy(f.szMD5, md5.data(), std::min<size_t>(md5.size(), 33));  // no terminator when full
    zv::PutText(f.szPath, path);
    return f;
  };
  const std::string md5 = "0123456789abcdef0123456789ABCDEF01234567";
  Host(HostSlot(SNSMSG_RICH_MEDIA_FILE, 0, 0).Payload(file(-1, md5, "a.jpg")));
  Host(HostSlot(SNSMSG_RICH_MEDIA_FILE, 0, 0).Payload(file(5, "x", "b.jpg")));
  Host(HostSlot(SNSMSG_RICH_MEDIA_FILE, 0, 0).Payload(file(5, "y", std::string(200, 'p'))));
  auto& names = *hallForm->m_RichMediaNames;
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Strings(0), md5.substr(0, 32));
  EXPECT_STREQ(names.Objects(0)->szMD5, md5.substr(0, 32).c_str());
  EXPECT_EQ(names.Strings(1), "5");
  // The second file with id 5 brought MD5 "y", but the entry keeps "x": a repeated key replaces
  // the path only.
  EXPECT_STREQ(names.Objects(1)->szMD5, "x");
  EXPECT_EQ(std::string(names.Objects(1)->szPath), std::string(127, 'p'));
}

// ---------------------------------------------------------------------------
// Font settings and the senders.

TEST_F(HallMsgs, FontSettingsStoreABadIndexAsEightABadSizeAsNineAndAreSentWithinTheirRanges) {
  // The slot has index, size, colour; m_MyFont has index, colour, size. The checks below therefore
  // look for the size at [2] and the colour at [1].
  TSnsFontSettings f{20, 30, 0x123456, 1, 0, 1};
  Host(HostSlot(SNSMSG_FONT_SETTINGS, 0, 0).Payload(f));
  EXPECT_EQ(hallForm->m_MyFont[0], 8);
  EXPECT_EQ(hallForm->m_MyFont[1], 0x123456);
  EXPECT_EQ(hallForm->m_MyFont[2], 9);
  EXPECT_EQ(hallForm->m_MyFont[5], 1);

  // Sent first for its ids: class 6 and the words 11 and 12 must turn up in the font slots that
  // follow, since SendFontSettings() is given none of its own.
  ASSERT_TRUE(hallForm->SendOpenUrl(6, "http://a.example/", 11, 12));
  struct Case {
    int32_t index, size;
    int32_t sentIndex, sentSize;
  } cases[] = {{20, 30, 8, 9}, {-1, 7, 8, 9}, {15, 22, 15, 22}, {0, 8, 0, 8}, {16, 23, 8, 9}};
  // The values are set directly, past the check made on receipt, so the sender must apply the
  // ranges itself. The cases touch both ends: index 0 to 15 and size 8 to 22 go out unchanged,
  // while -1, 16, 7 and 23 become 8 or 9.
  for (const Case& c : cases) {
    hallForm->m_MyFont[0] = c.index;
    hallForm->m_MyFont[2] = c.size;
    ASSERT_TRUE(hallForm->SendFontSettings());
  }
  Drain();
  // One slot more than the cases, for the address sent first; the loop below skips it with i + 1.
  ASSERT_EQ(sent.size(), 1u + std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const SentSlot& s = sent[i + 1];
    EXPECT_EQ(s.Code(), SNSMSG_SET_FONT);
    EXPECT_EQ(s.Int(197), cases[i].sentIndex);
    EXPECT_EQ(s.Int(201), cases[i].sentSize);
    EXPECT_EQ(s.Int(205), 0x123456);
    EXPECT_EQ(s.Int(209), 1);
    EXPECT_EQ(s.SrvCls(), 6);  // the ids of the message before
    EXPECT_EQ(s.ZVID(), 12ULL << 32 | 11);
  }
}

TEST_F(HallMsgs, ShowClickCarriesTheIdsOfTheMessageBefore) {
  ShareMsgRecord r{};
  r.ui16SrvCls = 4;
  r.ui64ZVID = 0x1234567890ULL;
  zv::PutText(r.szName, "shared");
  ASSERT_TRUE(hallForm->SendRecastMsg(r));
  // This sender takes only a code, so it must come after a message with ids; here it repeats those
  // of the recast record.
  ASSERT_TRUE(hallForm->SendCodeOnly(SNSMSG_MY_SHOW_CLICK));
  ASSERT_TRUE(hallForm->SendReplyMsg(r));
  ASSERT_TRUE(hallForm->SendForwardMsg(r));
  Drain();
  ASSERT_EQ(SentCodes(), (std::vector<int32_t>{200017, 200021, 200015, 200016}));
  for (const SentSlot& s : sent) {
    EXPECT_EQ(s.SrvCls(), 4);
    EXPECT_EQ(s.ZVID(), 0x1234567890ULL);
  }
  // Slot 2 is the reply; the whole record travels unchanged as its payload.
  EXPECT_EQ(std::memcmp(sent[2].Payload(), &r, sizeof r), 0);
  EXPECT_EQ(posts, 4);
}

TEST_F(HallMsgs, OnlyWebAddressesAreSentToBeOpened) {
  struct Case {
    const char* text;
    const char* sent;  // nullptr: refused
  } cases[] = {
      {"http://a.example/x", "http://a.example/x"},
      {"  HTTPS://b.example  ", "HTTPS://b.example"},
      {"www.c.example", "www.c.example"},
      {"WWW.d.example/p?q=1", "WWW.d.example/p?q=1"},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"/usr/bin/xterm", nullptr},
      {"ftp://e.example", nullptr},
      {"wwwf.example", nullptr},
      {"http://", nullptr},
      {"", nullptr},
      {"\\\\server\\share", nullptr},
  };
  for (const Case& c : cases) {
    Clear();
    EXPECT_EQ(hallForm->SendOpenUrl(1, c.text, 7, 0), c.sent != nullptr) << c.text;
    Drain();
    // A refusal must leave the ring empty as well as return false.
    if (!c.sent) {
      EXPECT_TRUE(sent.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << c.text;
    EXPECT_EQ(sent[0].Code(), SNSMSG_OPEN_URL);
    EXPECT_STREQ(reinterpret_cast<const char*>(sent[0].Payload()), c.sent);
  }
  // A long address is cut to 511 bytes, the rest of the 512 zero.
  Clear();
  // 7 + 600 = 607 bytes, well over the field. The send still succeeds, with the address cut rather
  // than refused.
  const std::string longUrl = "http://" + std::string(600, 'a');
  ASSERT_TRUE(hallForm->SendOpenUrl(1, longUrl, 7, 0));
  Drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].Payload())), longUrl.substr(0, 511));
  // The refusals in the loop above must also have left their line in the program's log.
  std::string log;
  ASSERT_TRUE(plat::ReadFile(install.program() + "vevevidav.log", log));
  EXPECT_NE(log.find("SendOpenUrl() refused"), std::string::npos);
}

}  // namespace
}  // namespace hall
