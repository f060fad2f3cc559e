// The chat window's right column on the headless desktop, the pointer and
// keys injected: the tabs with the window's width, the separator, the
// chat-history button, and the history page bar with its requests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/chatmarkup.h"
#include "common/fixedtext.h"
#include "platform/paint/picture.h"
#include "skinkit/buttons_fixture.h"
#include "skinkit/skinkit.h"
#include "socialhall/chatcompanions.h"
#include "socialhall/chatpanel.h"
#include "socialhall/chatwindow.h"
#include "socialhall/facepicker.h"
#include "socialhall/hall_fixture.h"
#include "socialhall/hallforms.h"
#include "socialhall/richeditor.h"

namespace hall {
namespace {

constexpr uint64_t kBob = 7;

// Global so that the splash wait, a lambda without captures, can reach the fixture's clock.
plat::ManualClock* g_clock = nullptr;

class ChatPanel : public HallLink {
 protected:
  void SetUp() override {
    HallLink::SetUp();
    g_clock = &clock;
    // Waiting only moves the manual clock on, so no test spends real time on the splash.
    SetSplashWait([](uint32_t ms) { g_clock->Advance(ms); });
    const std::string skin = skintest::BuiltSkinPath();
    ASSERT_TRUE(ISkinEngine_ReinitialMain(skin.c_str())) << skin;
    splash = app->CreateForm<TFormToolMsgSplash>();
    forms = std::make_unique<TChatFormMaker>();
    SetChatFormMaker(forms.get());
    // The window is opened the way the host does it, by a message, and then looked up under the
    // same pair of 1 and kBob.
    Host(HostSlot(SNSMSG_OPEN_CHAT, 1, kBob));
    w = dynamic_cast<TFormCSkinIMPChat*>(FindIMPChat(1, kBob));
    ASSERT_NE(w, nullptr);
    panel = w->m_pRightPanel.get();
    // Drops what opening the window sent, so that each test counts only its own requests.
    Clear();
  }
  void TearDown() override {
    SetSplashWait(nullptr);
    // The hall form goes and the queue is drained while the form maker still exists; the base
    // class, set up first, is torn down last.
    hallForm.reset();
    Drain();
    forms.reset();
    HallLink::TearDown();
  }

  // Clicks the middle of the control in form coordinates. The press goes to the window and not to
  // the control, so the control must really lie at that point: a parked page or a wrongly placed
  // button would not get it.
  void ClickOn(ui::Control* c) {
    const plat::Point p = c->ClientToForm({c->Width() / 2, c->Height() / 2});
    Down(w, p.x, p.y);
    Up(w, p.x, p.y);
  }
  void Tab(int tab) { ClickOn(w->ImageTab[tab]); }
  void Separator() { ClickOn(w->Image7x185Separator); }
  // The page box's text entered with Enter.
  void EnterPage(const std::string& text) {
    // The click gives the box the focus, which the injected Enter needs. The text is set
    // afterwards and replaces what the box held.
    ClickOn(panel->FrameCustomEditPageNo->EditInput);
    panel->FrameCustomEditPageNo->EditInput->SetText(text);
    Key(ui::VK_RETURN);
    Key(ui::VK_RETURN, false);
  }
  // One stored row of a page as the host sends it.
  void HistoryRow(int32_t page, int32_t count, const std::string& text, bool noLabel = false) {
    auto row = std::make_unique<SnsHistoryRow>();
    row->nPage = page;
    row->nPageCount = count;
    // With noLabel set the row leaves the page box and the count alone, as the rows after the
    // first of a page do.
    row->bNoPageLabel = noLabel;
    zv::PutText(row->szSenderName, "bob");
    row->tmSend = 1765872000;
    std::string envelope;
    // The text travels as chat markup, so it is wrapped with a default font before it goes into
    // the row.
    ASSERT_TRUE(zv::BuildChatMarkup(text, zv::TChatFontSet{}, envelope));
    zv::PutText(row->szText, envelope);
    Host(HostSlot(SNSMSG_CHAT_HISTORY, 1, kBob).Payload(*row));
  }
  struct PageAsked {
    int32_t command, page;
    bool operator==(const PageAsked&) const = default;
  };
  // Picks the history requests out of everything sent and reads them back as two int32 values: the
  // command at the start of the payload, the page 4 bytes on. Each must also be addressed to kBob.
  std::vector<PageAsked> PagesAsked() const {
    std::vector<PageAsked> out;
    for (const SentSlot& s : sent)
      if (s.Code() == SNSMSG_GET_CHAT_HISTORY_PAGE) {
        EXPECT_EQ(s.ZVID(), kBob);
        out.push_back({s.Int(kSnsPayloadAt), s.Int(kSnsPayloadAt + 4)});
      }
    return out;
  }
  int ChatBoxWidth() const { return w->PanelChatBox->Width(); }
  std::string HistoryText() { return w->m_pHistoryView->GetRangeText(0, w->m_pHistoryView->CharCount()); }
  TFormBkgdIMPChat* Background() const { return dynamic_cast<TFormBkgdIMPChat*>(w->Background()); }

  std::unique_ptr<TChatFormMaker> forms;
  TFormToolMsgSplash* splash = nullptr;
  TFormCSkinIMPChat* w = nullptr;
  TChatRightPanel* panel = nullptr;
};

// The column is 7 + 285 = 292 wide for a wide page and 7 + 145 = 152 for the show page, and the
// window follows from 690 to 550. The chat box must keep its width through every step.
TEST_F(ChatPanel, TabsPlaceTheirPageAndTheShowPageIs140Narrower) {
  const int chatBox = ChatBoxWidth();
  ASSERT_EQ(w->Width(), 550);
  ASSERT_EQ(w->m_nCurrentTab, kTabShow);
  const struct {
    int tab;
    int width, panelRight;
  } steps[] = {{kTabMiniPage, 690, 292}, {kTabShow, 550, 152},         {kTabChatHistory, 690, 292},
               {kTabMiniPage, 690, 292}, {kTabMiniPage, 690, 292},     {kTabShow, 550, 152},
               {kTabShow, 550, 152},     {kTabChatHistory, 690, 292}, {kTabShow, 550, 152}};
  int previous = kTabShow;
  for (const auto& s : steps) {
    SCOPED_TRACE("tab " + std::to_string(s.tab));
    Tab(s.tab);
    EXPECT_EQ(w->Width(), s.width);
    EXPECT_EQ(w->PanelRight->Width(), s.panelRight);
    EXPECT_EQ(ChatBoxWidth(), chatBox);
    EXPECT_EQ(w->m_nCurrentTab, s.tab);
    // After a repeated click m_nPreviousTab still names the tab before that, so it is compared
    // only on a real switch.
    if (s.tab != previous) {
      EXPECT_EQ(w->m_nPreviousTab, previous);
    }
    EXPECT_EQ(panel->Page(s.tab)->Left(), 7);
    // Exactly one page stands in the column; the other five must be parked, whatever the order of
    // the clicks.
    for (int t = 0; t < 6; ++t) {
      if (t == s.tab) continue;
      EXPECT_EQ(panel->Page(t)->Left(), kParkedPageLeft) << t;
    }
    EXPECT_EQ(w->PanelTabBar->Left(), w->PanelRight->Left() + 7);
    // The background form is a window of its own and has to follow both widths.
    EXPECT_EQ(Background()->Width(), w->Width());
    EXPECT_EQ(Background()->PanelRight->Width(), w->PanelRight->Width());
    previous = s.tab;
  }
}

TEST_F(ChatPanel, OnlyTheFirstOpeningOfTheHistoryAsksForTheLastPage) {
  Tab(kTabChatHistory);
  // Command 1 asks for the last page. The page beside it is still 0, because no row has arrived to
  // set it.
  EXPECT_EQ(PagesAsked(), (std::vector<PageAsked>{{1, 0}}));
  EXPECT_GE(posts, 1);
  EXPECT_FALSE(w->m_bHistoryNeverRequested);
  Tab(kTabShow);
  Tab(kTabChatHistory);
  Tab(kTabChatHistory);
  Tab(kTabMiniPage);
  Tab(kTabChatHistory);
  // History was opened by its tab here, yet the button takes the window back to the show page; the
  // second call returns to history without asking again.
  w->OnHistoryButton();  // back to the show page
  w->OnHistoryButton();
  EXPECT_EQ(w->m_nCurrentTab, kTabChatHistory);
  EXPECT_EQ(PagesAsked().size(), 1u);
}

TEST_F(ChatPanel, TheHistoryButtonSwitchesBetweenHistoryAndShow) {
  // The first click goes from the show page to history and sends the one request; the second goes
  // back and clears the flag, so a third would open history again.
  ClickOn(w->ImageButtonChatHistory);
  EXPECT_EQ(w->m_nCurrentTab, kTabChatHistory);
  EXPECT_TRUE(w->m_bHistoryFromButton);
  EXPECT_EQ(w->Width(), 690);
  EXPECT_EQ(PagesAsked(), (std::vector<PageAsked>{{1, 0}}));
  ClickOn(w->ImageButtonChatHistory);
  EXPECT_EQ(w->m_nCurrentTab, kTabShow);
  EXPECT_FALSE(w->m_bHistoryFromButton);
  EXPECT_EQ(w->Width(), 550);
  // A history tab opened by its tab counts as from the button.
  Tab(kTabMiniPage);
  Tab(kTabChatHistory);
  ClickOn(w->ImageButtonChatHistory);
  EXPECT_EQ(w->m_nCurrentTab, kTabShow);
  EXPECT_EQ(PagesAsked().size(), 1u);
}

// Three rounds for each width, so that an error of even a pixel in one round would show. Both
// pages collapse to the same window: 550 - 145 and 690 - 285 are 405.
TEST_F(ChatPanel, CollapsingAndExpandingRestoreEverySize) {
  for (int tab : {kTabShow, kTabMiniPage}) {
    SCOPED_TRACE("tab " + std::to_string(tab));
    Tab(tab);
    const int width = w->Width(), panelRight = w->PanelRight->Width(), chatBox = ChatBoxWidth();
    const int messages = w->PanelChatMsgList->Width(), input = w->PanelMyWords->Width();
    for (int round = 0; round < 3; ++round) {
      Separator();
      EXPECT_TRUE(panel->Collapsed());
      EXPECT_EQ(w->PanelRight->Width(), 7);
      EXPECT_EQ(w->Width(), width - (panelRight - 7));
      EXPECT_EQ(ChatBoxWidth(), chatBox);
      EXPECT_EQ(Background()->Width(), w->Width());
      EXPECT_EQ(Background()->PanelRight->Width(), 7);
      EXPECT_EQ(w->PanelTabBar->Left(), w->PanelRight->Left() + 7);
      Separator();
      EXPECT_EQ(w->PanelRight->Width(), panelRight);
      EXPECT_EQ(w->Width(), width);
      EXPECT_EQ(ChatBoxWidth(), chatBox);
      // The message list and the input panel lie in the chat box and are compared too, since a
      // resize passing through a wrong width could leave them changed.
      EXPECT_EQ(w->PanelChatMsgList->Width(), messages);
      EXPECT_EQ(w->PanelMyWords->Width(), input);
      EXPECT_EQ(Background()->Width(), width);
      EXPECT_EQ(Background()->PanelRight->Width(), panelRight);
    }
  }
}

TEST_F(ChatPanel, TheHistoryButtonExpandsACollapsedColumnFirst) {
  const int chatBox = ChatBoxWidth();
  Separator();
  // From 405 the button has to make two steps: back to 550 with the show page, then 140 more for
  // history. Skipping the first would narrow the chat box.
  ASSERT_EQ(w->Width(), 550 - 145);
  ClickOn(w->ImageButtonChatHistory);
  EXPECT_EQ(w->m_nCurrentTab, kTabChatHistory);
  EXPECT_EQ(w->PanelRight->Width(), 292);
  EXPECT_EQ(w->Width(), 690);
  EXPECT_EQ(ChatBoxWidth(), chatBox);
  EXPECT_EQ(panel->Page(kTabChatHistory)->Left(), 7);
  EXPECT_EQ(PagesAsked(), (std::vector<PageAsked>{{1, 0}}));
}

TEST_F(ChatPanel, TheFirstRowOfAPageSetsTheBoxAndTheCount) {
  Tab(kTabChatHistory);
  HistoryRow(3, 5, "第一行");
  // The second row carries no label; the box and the count keep what the first row set, while its
  // text still joins the view.
  HistoryRow(3, 5, "第二行", true);
  EXPECT_EQ(panel->FrameCustomEditPageNo->EditInput->Text(), "3");
  EXPECT_EQ(panel->LabelPageCount->Caption(), "页/5页");
  EXPECT_NE(HistoryText().find("第二行"), std::string::npos);
  EXPECT_EQ(w->Model().historyRows.Count(), 2);
  // A request empties the view and the rows before it goes.
  ClickOn(panel->SpeedButtonPrevPage);
  EXPECT_EQ(HistoryText(), "");
  EXPECT_EQ(w->Model().historyRows.Count(), 0);
  // The rows had set the model's page to 3, so the previous page is 2, asked for with command 0.
  EXPECT_EQ(PagesAsked().back(), (PageAsked{0, 2}));
}

// A row kept without a name shows the peer's nickname, or the user's own chat name if bMine is
// set. A shake shows a notice in place of its markup, worded by who sent it.
TEST_F(ChatPanel, HistoryRowsShowTheirSendersAndAShakeItsNotice) {
  zv::PutText(hallForm->m_szMyChatName, "alice");
  w->Model().peerNickname = "鲍勃";
  Tab(kTabChatHistory);
  std::string chat;
  ASSERT_TRUE(zv::BuildChatMarkup("你好", zv::TChatFontSet{}, chat));
  const struct {
    bool mine;
    const char* name;  // as kept
    std::string text;
    const char* header;  // the name the view shows
    const char* line;    // the row's text in the view
  } cases[] = {
      {false, "bob", chat, "bob ", "   你好"},
      {false, "", chat, "鲍勃 ", "   你好"},  // kept without a name
      {true, "", chat, "alice ", "   你好"},
      {true, "alice", "<a><shock>1</shock>", "alice ", kShakeSentNotice},
      {false, "", "<a><shock>1</shock>", "鲍勃 ", kShakeReceivedNotice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header + std::string("| ") + c.line);
    // Emptied for each case, so that the name stands at the very start of the view, where the
    // prefix check expects it.
    w->m_pHistoryView->ClearText();
    auto row = std::make_unique<SnsHistoryRow>();
    row->nPage = row->nPageCount = 1;
    row->bMine = c.mine;
    zv::PutText(row->szSenderName, c.name);
    row->tmSend = 1765872000;
    zv::PutText(row->szText, c.text);
    Host(HostSlot(SNSMSG_CHAT_HISTORY, 1, kBob).Payload(*row));
    const std::string shown = HistoryText();
    EXPECT_EQ(shown.rfind(c.header, 0), 0u) << shown;
    // The carriage returns on both sides make sure the text fills a line by itself.
    EXPECT_NE(shown.find(std::string("\r") + c.line + "\r"), std::string::npos) << shown;
  }
}

// Starts each time from page 3 of 5. Blank input and the current page ask for nothing; 9 is cut to
// 5. A number too large for an int32 fails to parse and ends at 1, like \"x2\", and not at the
// last page.
TEST_F(ChatPanel, ThePageBoxKeepsTheNumberWithinThePages) {
  Tab(kTabChatHistory);
  HistoryRow(3, 5, "行");
  const struct {
    const char* text;
    const char* shown;
    int32_t asked;  // 0: nothing asked
  } cases[] = {{"9", "5", 5},   {"0", "1", 1},   {"-3", "1", 1}, {"", "3", 0},  {"  ", "3", 0},
               {" 4 ", "4", 4}, {"3", "3", 0},   {"x2", "1", 1}, {"99999999999", "1", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // The case before may have moved the page, so it is put back; the page count stays 5 from the
    // row above.
    w->Model().historyPage = 3;
    Clear();
    EnterPage(c.text);
    EXPECT_EQ(panel->FrameCustomEditPageNo->EditInput->Text(), c.shown);
    if (c.asked) {
      EXPECT_EQ(PagesAsked(), (std::vector<PageAsked>{{0, c.asked}}));
      EXPECT_EQ(w->Model().historyPage, c.asked);
    } else {
      EXPECT_TRUE(PagesAsked().empty());
      EXPECT_EQ(w->Model().historyPage, 3);
    }
  }
}

// The cases build on each other, starting from page 2 of 3: each begins at the page the one before
// left, so their order matters. An empty list means that the button sent nothing.
TEST_F(ChatPanel, ThePageButtonsStopAtTheFirstAndTheLastPage) {
  Tab(kTabChatHistory);
  HistoryRow(2, 3, "行");
  Clear();
  const struct {
    ui::SpeedButton* TChatRightPanel::*button;
    int32_t page;                     // the page then
    std::vector<PageAsked> asked;
  } cases[] = {
      {&TChatRightPanel::SpeedButtonNextPage, 3, {{0, 3}}},
      {&TChatRightPanel::SpeedButtonNextPage, 3, {}},
      {&TChatRightPanel::SpeedButtonPrevPage, 2, {{0, 2}}},
      {&TChatRightPanel::SpeedButtonStartPage, 1, {{0, 1}}},
      {&TChatRightPanel::SpeedButtonStartPage, 1, {}},
      {&TChatRightPanel::SpeedButtonPrevPage, 1, {}},
      {&TChatRightPanel::SpeedButtonEndPage, 1, {{1, 1}}},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    Clear();
    ClickOn(panel->*c.button);
    EXPECT_EQ(w->Model().historyPage, c.page);
    EXPECT_EQ(PagesAsked(), c.asked);
  }
}

TEST_F(ChatPanel, AFullRingLeavesThePageEmptyAndTellsNothing) {
  Tab(kTabChatHistory);
  HistoryRow(2, 3, "行");
  holdRing = true;
  uint8_t filler[kSnsSlotSize] = {};
  // Fills the ring until a write is refused, so the request that follows cannot be pushed.
  while (zv::WritePlatformMsg(host->Queue(), zv::kSocialHallLink, zv::LinkSide::Program, filler)) {
  }
  Clear();
  ClickOn(panel->SpeedButtonPrevPage);
  // The page number moves and the view is emptied before the push, so both changes stay although
  // nothing was sent.
  EXPECT_EQ(w->Model().historyPage, 1);
  EXPECT_EQ(HistoryText(), "");
  EXPECT_EQ(posts, 0);
}

// Each page in turn, the collapsed column and a history page, side by side.
TEST_F(ChatPanel, PictureOfEveryPage) {
  w->Show();
  Drain();
  std::vector<plat::Bitmap> shots;
  auto shoot = [&] {
    // Pending paints are let through first; otherwise the picture could show the state before the
    // switch.
    Drain();
    const plat::Bitmap screen = display->Screenshot();
    plat::Bitmap s(w->Width(), w->Height());
    // Drawing the whole screen at the window's negated position leaves only the window's own area
    // in the bitmap.
    plat::Canvas(s).Draw(-w->Left(), -w->Top(), screen);
    shots.push_back(s);
  };
  for (int tab : {kTabShow, kTabMiniPage, kTabRecentUrl, kTabShareMsg, kTabUsable}) {
    panel->TabReleased(tab);
    shoot();
  }
  Separator();
  shoot();
  // The column is expanded again before history is opened, since the tab is clicked here and its
  // width change counts on an expanded column.
  Separator();
  Tab(kTabChatHistory);
  for (int i = 1; i <= 5; ++i) HistoryRow(3, 3, "第 " + std::to_string(20 + i) + " 行");
  shoot();
  int width = 0, height = 0;
  for (const plat::Bitmap& s : shots) {
    // Each picture is followed by a gap of 10 pixels, the last one too; the drawing loop below
    // steps by the same amount.
    width += s.Width() + 10;
    height = std::max(height, s.Height());
  }
  plat::Bitmap all(width, height);
  all.Fill(0xFFFFFF);
  int x = 0;
  for (const plat::Bitmap& s : shots) {
    plat::Canvas(all).Draw(x, 0, s);
    x += s.Width() + 10;
  }
  ASSERT_TRUE(plat::WritePng(all, zvtest::PicturePath("chat-right-panel.png")));
  // The history page shows its rows above the bar.
  EXPECT_NE(HistoryText().find("第 25 行"), std::string::npos);
  EXPECT_EQ(panel->LabelPageCount->Caption(), "页/3页");
}

}  // namespace
}  // namespace hall
