// The chat window registry: making, finding, raising and closing chat
// windows (stand-ins), the minimised watch on a clock moved by hand, and the
// host's messages that act on every window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/gui/windows.h"
#include "socialhall/hall_fixture.h"

namespace hall {
namespace {

class ChatRegistry : public HallLink {
 protected:
  // Asks for no created flag, so a test tells a new window from a found one by comparing pointers
  // or by the size of maker.windows.
  IChatWindow* Open(uint16_t srvCls, uint64_t zvid, const std::string& nickname = "bob") {
    IChatWindow* w = OpenIMPChat(*hallForm, srvCls, zvid, "", nickname, 1, "", nullptr);
    Drain();
    return w;
  }
};

TEST_F(ChatRegistry, OneContactGetsOneWindowThatIsRaisedThenFlashed) {
  IChatWindow* first = Open(1, 7);
  ASSERT_NE(first, nullptr);
  StandInChatWindow* w = maker.Of(first);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->visible);
  EXPECT_FALSE(w->alphaBlend);
  EXPECT_TRUE(maker.shadows[0]->visible);
  EXPECT_TRUE(maker.shadows[0]->toolWindow && maker.backgrounds[0]->toolWindow);
  EXPECT_TRUE(w->topLevel && maker.shadows[0]->topLevel && maker.backgrounds[0]->topLevel);
  EXPECT_EQ(w->caption, "bob");
  EXPECT_EQ(w->nameLabel, "bob");
  EXPECT_EQ(w->zvidLabel, "(7)");
  EXPECT_EQ(SentCodes(), std::vector<int32_t>{SNSMSG_CHAT_WINDOW_STATE});
  EXPECT_EQ(posts, 1);

  // Visible and not active: one flash; active: flashed and back at once.
  EXPECT_EQ(Open(1, 7), first);
  EXPECT_EQ(w->CountOf("Flash on"), 1);
  // An inactive window keeps its flash lit, so nothing turns it off here.
  EXPECT_EQ(w->CountOf("Flash off"), 0);
  w->active = true;
  EXPECT_EQ(Open(1, 7), first);
  // Counts run over the window's whole life: one flash from the inactive raise plus one from the
  // active raise makes 2.
  EXPECT_EQ(w->CountOf("Flash on"), 2);
  EXPECT_EQ(w->CountOf("Flash off"), 1);
  EXPECT_EQ(Registered(), 1);
  EXPECT_EQ(maker.windows.size(), 1u);

  // The same number in another service class is another contact.
  IChatWindow* other = Open(2, 7);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  EXPECT_EQ(Registered(), 2);
  EXPECT_EQ(FindIMPChat(1, 7), first);
  EXPECT_EQ(FindIMPChat(2, 7), other);
  EXPECT_EQ(FindIMPChat(3, 7), nullptr);
  // The second entry's text is "1", neither its service class 2 nor its number 7, so a contact
  // cannot be looked up by that text.
  EXPECT_EQ(g_pMsgViewList->Strings(1), "1");
}

TEST_F(ChatRegistry, AHiddenWindowIsRaisedWithItsCompanionsBesideIt) {
  IChatWindow* chat = Open(1, 7);
  StandInChatWindow* w = maker.Of(chat);
  ASSERT_NE(w, nullptr);
  // RaiseIMPChat goes by visibility: left visible, the window would be flashed and its companions
  // not shown again.
  w->Hide();
  w->minimised = true;
  maker.shadows[0]->Hide();
  maker.backgrounds[0]->Hide();
  // Gives the companions a new place to be checked against: the background takes the window's own
  // corner (300, 200), the shadow stands 16 to the right at 316 with the same top.
  w->MoveTo(300, 200);
  RaiseIMPChat(chat);
  EXPECT_TRUE(w->visible);
  EXPECT_FALSE(w->minimised);
  EXPECT_EQ(maker.backgrounds[0]->bounds.left, 300);
  EXPECT_EQ(maker.backgrounds[0]->bounds.top, 200);
  EXPECT_EQ(maker.shadows[0]->bounds.left, 316);
  EXPECT_EQ(maker.shadows[0]->bounds.top, 200);
  EXPECT_TRUE(maker.shadows[0]->visible);
  // The prefix "Flash" matches both "Flash on" and "Flash off", so zero rules out either.
  EXPECT_EQ(w->CountOf("Flash"), 0);
}

TEST_F(ChatRegistry, EveryCreationFailureShowsItsBoxLogsAndLeavesNoEntry) {
  // failAt picks the step: 1 gives no window, 2 a window that reports itself invalid, 3 no shadow,
  // 4 no background. With 0 all three forms are made and the registry entry is what fails.
  struct Case {
    int failAt;
    bool entry;
    const char* box;
    const char* log;
  } cases[] = {
      {1, false, "内存分配失败，无法创建聊天窗口。", "frmIMPChat == NULL"},
      {2, false, "未完成内存分配，无法创建聊天窗口。", "frmIMPChat->m_bValid == FALSE"},
      {3, false, "内存分配失败，无法创建聊天窗口。", "frmIMPChatShadow == NULL"},
      {4, false, "内存分配失败，无法创建聊天窗口。", "frmIMPChatBkgd == NULL"},
      {0, true, "内存分配失败，无法创建聊天窗口管理链表。", "(TVekorMsgViewContainer *)pMsgContainer == NULL"},
  };
  for (const Case& c : cases) {
    // Both switches are set on every pass, so no case inherits the failure of the one before.
    maker.failAt = c.failAt;
    FailMsgViewEntry(c.entry);
    testing::internal::CaptureStderr();
    Host(HostSlot(SNSMSG_OPEN_CHAT, 1, 9));
    const std::string told = testing::internal::GetCapturedStderr();
    // The expected text goes through GbkToUtf8 because the box is captured as UTF-8; the log texts
    // are plain ASCII and need no conversion.
    EXPECT_NE(told.find(plat::GbkToUtf8(std::string("错误: ") + c.box)), std::string::npos) << told;
    std::string log;
    ASSERT_TRUE(plat::ReadFile(install.program() + "vevevidav.log", log));
    // Three cases share one box text, so the log line is what tells them apart.
    EXPECT_NE(log.find(std::string("TFormVozUduzerHall::NewIMPChat() error: ") + c.log), std::string::npos) << c.log;
    // Each pass opens the same contact, so an entry left behind would be found by the next pass
    // instead of a window being made.
    EXPECT_EQ(Registered(), 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(posts, 0);
    // What was made before the failure is freed.
    for (const auto& f : maker.windows) EXPECT_TRUE(f->freed);
    // The maker still holds the forms of earlier passes, so the flags can be read after the
    // freeing and each pass checks those forms again.
    for (const auto& f : maker.shadows) EXPECT_TRUE(f->freed);
    for (const auto& f : maker.backgrounds) EXPECT_TRUE(f->freed);
  }
  // With the entry switch off again, only failAt decides what fails below.
  FailMsgViewEntry(false);
  maker.failAt = 0;
  // A chat message for a window that cannot be made is dropped.
  maker.failAt = 1;
  // Captured only to keep the failure box out of the test's output; its text is not looked at.
  testing::internal::CaptureStderr();
  TZvChatMsgChunk c{};
  Host(HostSlot(SNSMSG_CHAT_MSG, 1, 9).Payload(c));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(sent.empty());
}

TEST_F(ChatRegistry, CloseAllEmptiesTheRegistryAndAMessageThenReopensWithRequests) {
  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, 7));
  Host(HostSlot(SNSMSG_OPEN_CHAT, 1, 8));
  ASSERT_EQ(Registered(), 2);
  // Drops what the two openings sent, so the codes compared below come from the closing alone.
  Clear();
  ASSERT_TRUE(host->Post(WM_VOZUDUZER_CLOSE_ALL_CHATS));
  Drain();
  EXPECT_EQ(Registered(), 0);
  // Each window told the host it closed, last first.
  ASSERT_EQ(SentCodes(), (std::vector<int32_t>{SNSMSG_CHAT_WINDOW_STATE, SNSMSG_CHAT_WINDOW_STATE}));
  // Entries are deleted from the end, so contact 8, opened second, reports first.
  EXPECT_EQ(sent[0].ZVID(), 8u);
  EXPECT_EQ(sent[1].ZVID(), 7u);
  EXPECT_EQ(sent[0].Payload()[0], 0);
  for (const auto& f : maker.windows) EXPECT_TRUE(f->closed);
  for (const auto& f : maker.shadows) EXPECT_TRUE(f->closed);
  for (const auto& f : maker.backgrounds) EXPECT_TRUE(f->closed);
  EXPECT_EQ(FindIMPChat(1, 7), nullptr);

  Clear();
  TZvChatMsgChunk c{};
  Host(HostSlot(SNSMSG_CHAT_MSG, 1, 7).Payload(c));
  EXPECT_EQ(SentCodes(), OpenedCodes());
  EXPECT_EQ(Registered(), 1);
  // The maker keeps the two closed windows, so the reopened one is the third.
  EXPECT_EQ(maker.windows.size(), 3u);
}

TEST_F(ChatRegistry, AClosedWindowLeavesItsEmptiedEntryAndAFailedCloseKeepsIt) {
  IChatWindow* a = Open(1, 7);
  IChatWindow* b = Open(1, 8);
  ASSERT_TRUE(a && b);
  a->Close();
  // Closing clears the window pointer but leaves the entry, so anything walking the registry must
  // expect a null window; the count stays 2.
  EXPECT_EQ(Registered(), 2);
  EXPECT_EQ(g_pMsgViewList->Objects(0)->m_frmIMPChat, nullptr);
  EXPECT_EQ(FindIMPChat(1, 7), nullptr);
  EXPECT_EQ(FindIMPChat(1, 8), b);
  // With the ring full the closing message cannot go: only hidden.
  holdRing = true;
  uint8_t filler[kSnsSlotSize] = {};
  // Writes until a slot is refused, which leaves no room for the message that Close has to send.
  while (zv::WritePlatformMsg(host->Queue(), zv::kSocialHallLink, zv::LinkSide::Program, filler)) {
  }
  b->Close();
  StandInChatWindow* w = maker.Of(b);
  EXPECT_FALSE(w->visible);
  // Close hides the window before it tries the write, hence invisible but not closed; the entry
  // keeps it and its companions stay open.
  EXPECT_FALSE(w->closed);
  EXPECT_EQ(FindIMPChat(1, 8), b);
  EXPECT_FALSE(maker.shadows[1]->closed);
}

TEST_F(ChatRegistry, AMinimisedWindowsCompanionsAreHiddenByTheNextTickAndTheWatchStopsWithTheLast) {
  EXPECT_FALSE(hallForm->TimerCheckMinimizedIMPChat.Enabled());
  IChatWindow* chat = Open(1, 7);
  StandInChatWindow* w = maker.Of(chat);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(hallForm->TimerCheckMinimizedIMPChat.Enabled());
  // Shown by hand so that the hiding of both companions can be seen, not just the shadow's.
  maker.backgrounds[0]->Show();
  ASSERT_TRUE(maker.shadows[0]->visible);
  w->minimised = true;
  // The period is 500 ms: nothing may change at 499, and the next millisecond brings the tick.
  Advance(499);
  EXPECT_TRUE(maker.shadows[0]->visible);
  Advance(1);
  EXPECT_FALSE(maker.shadows[0]->visible);
  EXPECT_FALSE(maker.backgrounds[0]->visible);
  EXPECT_TRUE(w->visible);  // the window itself stays

  chat->Close();
  // A whole period passes before the watch is expected to be off, since its own tick is what finds
  // no window left.
  Advance(500);
  EXPECT_FALSE(hallForm->TimerCheckMinimizedIMPChat.Enabled());
  Open(1, 9);
  EXPECT_TRUE(hallForm->TimerCheckMinimizedIMPChat.Enabled());
}

TEST_F(ChatRegistry, OnlineAndOfflineSetMyStatusAndRepaintEveryOwnHead) {
  IChatWindow* a = Open(1, 7);
  IChatWindow* b = Open(1, 8);
  ASSERT_TRUE(host->Post(WM_VOZUDUZER_OFFLINE));
  Drain();
  EXPECT_EQ(hallForm->m_nMyStatus, 0);
  ASSERT_TRUE(host->Post(WM_VOZUDUZER_ONLINE));
  Drain();
  EXPECT_EQ(hallForm->m_nMyStatus, 1);
  // One repaint for going offline and one for coming online; counts add up over both messages.
  EXPECT_EQ(maker.Of(a)->CountOf("RepaintMyHead"), 2);
  EXPECT_EQ(maker.Of(b)->CountOf("RepaintMyHead"), 2);
}

TEST_F(ChatRegistry, ANewWindowGetsItsTaskBarTabAndItsMiniPagesLoaded) {
  // Clears earlier calls, so a tab found below was added by this opening.
  plat::ClearRecordedGuiCalls();
  IChatWindow* chat = Open(3, 5);
  StandInChatWindow* w = maker.Of(chat);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->CountOf("LoadOwnMiniPage 0"), 1);
  // The note's order is service class, page, ZVID: class 3, page 0, contact 5.
  EXPECT_EQ(w->CountOf("LoadLinkMiniPage 3 0 5"), 1);
  bool tab = false;
  for (const plat::GuiCall& c : plat::RecordedGuiCalls())
    if (c.kind == plat::GuiCall::AddTab && c.window == chat->Handle()) tab = true;
  EXPECT_TRUE(tab);
  // The peer heads start as the brand mark and its grey.
  EXPECT_EQ(w->Model().peerHead.Pixel(30, 30), hallForm->ImageBrandMarkRaw->Picture.Pixel(30, 30));
  // Set by the ChatWindowModel constructor; opening the window has not written over it.
  EXPECT_EQ(w->Model().peerMiniSpace.minipageexpdt, 2147483647);
}

}  // namespace
}  // namespace hall
