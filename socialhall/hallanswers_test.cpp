// The host's answers to the hall's data requests (zvhost's hallanswers),
// written into the real ring and drained by the hall: the mini pages from
// the started core, painted by the chat window's frames, equal to the
// presence card's frames loaded through the same core; the chat history
// in pages of ten rows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/chatmarkup.h"
#include "common/fixedtext.h"
#include "common/minipage/layoutminipage.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/msgnode_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/wiring/lifecycle.h"
#include "host/hallanswers.h"
#include "platform/bitmap_fixture.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/paint/picture.h"
#include "socialhall/snsframes_fixture.h"

namespace hall {
namespace {

using minipagetest::MakeItem;

// The hall's ring as the host writes it: every answer goes in.
class HallAnswers : public SnsFrames {
 protected:
  // Asks as the hall would and hands the answers to the hall.
  bool Ask(const zvhost::HallAnswerCore& core, int32_t code, uint64_t zvid = kBob,
           zv::PlatformLinkHost* to = nullptr, SnsHistoryPageRequest page = {}) {
    // The page request goes into the payload whatever the code is; requests other than the history
    // leave it at its default.
    HostSlot request(code, 1, zvid);
    request.Payload(page);
    written = 0;
    const bool known = zvhost::AnswerHallRequest(core, request.bytes, [&](const uint8_t* slot) {
      // Counted before the write, so written tells how many slots were offered, even if the ring
      // refuses one. Zero beside a true result means the request is known but has no answer.
      ++written;
      return (to ? to : host.get())->Write(slot);
    });
    // The hall takes the slots out of the ring here, so tests can look at its state as soon as Ask
    // returns.
    Drain();
    return known;
  }
  int written = 0;
};

// --- the mini pages from the core

class MiniPageParity : public HallAnswers {
 protected:
  // Starts a real core and fills the answer table with its exports, so the hall's pages and the
  // card's frame draw on the same data. The one contact added gets index 0, which the helpers
  // below rely on.
  void SetUp() override {
    HallAnswers::SetUp();
    install.CopyFromBin({"libsqlagent.so"});
    ASSERT_EQ(VekorBigBang(), 1);
    // Set only once the core is up. A failed ASSERT ends SetUp but TearDown still runs, and it
    // must not cool a core that did not start.
    started = true;
    ASSERT_TRUE(ILink_AddLinkActRes(1, kBob, 1, "bob", "", 0, 1, ""));
    card = app->CreateForm<ui::Form>();
    card->SetBounds(600, 100, 276, 160);
    // The frame is handed to the card form and the card to the application, so the fixture keeps
    // plain pointers and deletes neither.
    frame = new TFrameLayoutMiniPage(card);
    core.GetMyMiniSpaceCfg = IActEnv_GetMyMiniSpaceCfg;
    core.GetMyMiniPageCount = IActEnv_GetMyMiniPageCount;
    core.GetMyMiniPageByIndex = IActEnv_GetMyMiniPageByIndex;
    core.LinkIndex = ILink_GetLinkActResIndexBySrvClsZVID;
    core.GetLinkMiniSpaceCfg = ILink_GetLinkMiniSpaceCfg;
    core.GetLinkMiniPageCount = ILink_GetLinkMiniPageCount;
    core.GetLinkMiniPageByIndex = ILink_GetLinkMiniPageByIndex;
  }
  void TearDown() override {
    // The core stops before the base class takes down what lies under it.
    if (started) VekorCool();
    HallAnswers::TearDown();
  }
  // An item as the core adds it, then given what the page needs.
  void AddMine(int32_t tab, const ShareMsgRecord& shape) {
    ASSERT_TRUE(IActEnv_AddMyMiniPage(tab, shape.Body.Text.nItemNo, shape.Body.Text.szTitle, "", "", 100));
    // A new item is the last of its tab, so its index is the count less one. The record is read
    // back, changed and stored whole, which keeps the fields the core filled in itself.
    const int32_t at = IActEnv_GetMyMiniPageCount(tab) - 1;
    ShareMsgRecord r{};
    ASSERT_TRUE(IActEnv_GetMyMiniPageByIndex(tab, at, &r));
    Shape(r, shape);
    ASSERT_TRUE(IActEnv_SetMyMiniPageByIndex(tab, at, &r));
  }
  // As AddMine, but for the contact at index 0. The changed record is stored through the item's
  // node, which is looked up by the same index.
  void AddTheirs(int32_t tab, const ShareMsgRecord& shape) {
    ASSERT_TRUE(ILink_AddLinkMiniPage(0, tab, shape.Body.Text.nItemNo, shape.Body.Text.szTitle, "", "", 100));
    const int32_t at = ILink_GetLinkMiniPageCount(0, tab) - 1;
    ShareMsgRecord r{};
    ASSERT_TRUE(ILink_GetLinkMiniPageByIndex(0, tab, at, &r));
    Shape(r, shape);
    int32_t node = 0;
    ASSERT_TRUE(ILink_GetLinkMiniPageObjectByIndex(0, tab, at, &node));
    IMsgNode_SetShareMsg(&node, &r);
  }
  // Copies the listed fields and leaves the first title as the core stored it when the item was
  // added.
  static void Shape(ShareMsgRecord& r, const ShareMsgRecord& shape) {
    ShareMsgBodyText& t = r.Body.Text;
    const ShareMsgBodyText& s = shape.Body.Text;
    t.nAppType = s.nAppType;
    t.nPageMode = s.nPageMode;
    t.nItemNo = s.nItemNo;
    t.nBkgdIndex = s.nBkgdIndex;
    t.nFrgdIndex = s.nFrgdIndex;
    t.nCloudIndex = s.nCloudIndex;
    t.nFontIndex = s.nFontIndex;
    t.nFontSize = s.nFontSize;
    t.clFont = s.clFont;
    std::memcpy(t.szTitle2, s.szTitle2, sizeof t.szTitle2);
  }
  // The six tabs of a frame one under the other, each tab bar over its page.
  static plat::Bitmap Tabs(TMiniPageFrame& f) {
    // Each tab takes 160 rows, 20 for the bar and 140 for the page. Tab 2, for example, has its
    // bar from row 320 and its page from row 340. The frame is left on its last tab.
    plat::Bitmap all(276, 160 * kMiniPageTabs);
    for (int k = 0; k < kMiniPageTabs; ++k) {
      f.CurPage = k;
      plat::Bitmap bar(276, 20), page(276, 140);
      f.PaintTabBar(bar);
      f.PaintPage(page, {0, 0, 276, 140});
      plat::CopyRect(all, 0, 160 * k, bar, 0, 0, 276, 20);
      plat::CopyRect(all, 0, 160 * k + 20, page, 0, 0, 276, 140);
    }
    return all;
  }
  // ImageMagick's count of the pixels that differ.
  static std::string Difference(const plat::Bitmap& a, const plat::Bitmap& b, const std::string& name) {
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // Both pictures stay on disk for a look when they differ.
    const std::string pa = zvtest::PicturePath(name + "-card.png"), pb = zvtest::PicturePath(name + "-hall.png");
    EXPECT_TRUE(plat::WritePng(a, pa));
    EXPECT_TRUE(plat::WritePng(b, pb));
    // The tool prints its count on stderr, so that is joined to the output; "0" means the pictures
    // are equal.
    return zvtest::RunCommand("compare -metric AE '" + pa + "' '" + pb + "' null: 2>&1");
  }

  zvhost::HallAnswerCore core;
  bool started = false;
  ui::Form* card = nullptr;
  TFrameLayoutMiniPage* frame = nullptr;
};

TEST_F(MiniPageParity, TheChatWindowsPagesFromTheRingEqualTheCardsFromTheCore) {
  ASSERT_TRUE(plat::CreateFolders(install.install() + "GlobalSkin/"));
  ASSERT_TRUE(plat::WriteFile(install.install() + "GlobalSkin/1203.jpg",
                              bmtest::MakeJpegOf(276, 140, [](int x, int y) { return plat::Rgb(200 + x / 8, 230, 180 + y / 2); })));
  // The list gives the page mode of each of the six tabs, and the last number names the background
  // picture written just above.
  MiniSpaceCfgRecord mine = SpaceCfg(3010, {0, 1, 2, 3, 4, 0}, 1203);
  IActEnv_SetMyMiniSpaceCfg(&mine);
  AddMine(0, MakeItem(3010, 0, 0, "我的第一条"));
  AddMine(0, MakeItem(3010, 0, 2, "第三格"));
  // This item belongs to layout 1001 while the space uses 3010, so it is left out: three items are
  // added to tab 0 and a count of 2 is expected.
  AddMine(0, MakeItem(1001, 0, 1, "另一个版式"));
  AddMine(1, MakeItem(3010, 1, 0, "便笺的第一行，便笺的第二行，还有第三行"));
  ShareMsgRecord table = MakeItem(3010, 2, 0, "名称");
  zv::PutText(table.Body.Text.szTitle2, "第二栏");
  AddMine(2, table);
  AddMine(3, MakeItem(3010, 3, 0, "网址一条"));
  ShareMsgRecord graffiti = MakeItem(3010, 4, 0, "涂鸦上的三行字");
  graffiti.Body.Text.nBkgdIndex = 1;
  graffiti.Body.Text.nFrgdIndex = 2;
  graffiti.Body.Text.nCloudIndex = 5003;
  AddMine(4, graffiti);
  // The modes are shuffled here, so tab 0 shows mode 3 and tab 1 mode 0. A mix-up of tab number
  // and page mode, hidden in the own space where the first five agree, would show.
  MiniSpaceCfgRecord theirs = SpaceCfg(1002, {3, 0, 2, 1, 4, 5}, -1);
  ASSERT_TRUE(ILink_SetLinkMiniSpaceCfg(0, &theirs));
  AddTheirs(0, MakeItem(1002, 3, 0, "http 地址"));
  AddTheirs(1, MakeItem(1002, 0, 3, "bob 的第四格"));
  AddTheirs(5, MakeItem(1002, 5, 0, "空白页"));

  frame->LoadOwnMiniPage(0);
  for (int32_t code : {SNSMSG_GET_MY_MINI_SPACE, SNSMSG_GET_MY_MINI_PAGE}) EXPECT_TRUE(Ask(core, code));
  // Checked before the pictures, since two frames that both stayed empty would compare as equal.
  ASSERT_EQ(Mine().LayoutNumber, 3010);
  ASSERT_EQ(Mine().ItemCount[0], 2);
  EXPECT_EQ(Difference(Tabs(*frame), Tabs(Mine()), "minipage-own"), "0");

  frame->LoadLinkMiniPage(0, 0);
  for (int32_t code : {SNSMSG_GET_PEER_MINI_SPACE, SNSMSG_GET_PEER_MINI_PAGE}) EXPECT_TRUE(Ask(core, code));
  ASSERT_EQ(Theirs().LayoutNumber, 1002);
  ASSERT_EQ(Theirs().ItemCount[1], 1);
  EXPECT_EQ(Difference(Tabs(*frame), Tabs(Theirs()), "minipage-peer"), "0");
}

// Only bob was added to the core. The requests are still recognised, which Ask reports as true,
// but no slot is written for carol.
TEST_F(MiniPageParity, AContactTheCoreDoesNotKnowIsAnsweredWithNothing) {
  for (int32_t code : {SNSMSG_GET_PEER_MINI_SPACE, SNSMSG_GET_PEER_MINI_PAGE, SNSMSG_GET_PEER_NOTE}) {
    EXPECT_TRUE(Ask(core, code, kCarol));
    EXPECT_EQ(written, 0);
  }
}

// zvhost's hook: the exports found by name in the core's module.
TEST_F(MiniPageParity, TheHostsHookAnswersFromTheCoreModule) {
  const MiniSpaceCfgRecord mine = SpaceCfg(1004, {1, 2, 3, 0, 0, 0}, 1201, 1000);
  IActEnv_SetMyMiniSpaceCfg(&mine);
  const auto write = [this](const uint8_t* slot) { return host->Write(slot); };
  // Without a module there is nothing to look the exports up in, so the install fails and slots
  // are turned down afterwards.
  EXPECT_FALSE(zvhost::InstallHallAnswers(nullptr, write));
  EXPECT_FALSE(zvhost::AnswerHallSlot(HostSlot(SNSMSG_GET_MY_MINI_SPACE, 1, kBob).bytes));
  plat::ModuleHandle module = plat::LoadModule(zvtest::BinDir() + "corehub");
  ASSERT_NE(module, nullptr) << plat::LastModuleError();
  ASSERT_TRUE(zvhost::InstallHallAnswers(module, write));
  EXPECT_TRUE(zvhost::AnswerHallSlot(HostSlot(SNSMSG_GET_MY_MINI_SPACE, 1, kBob).bytes));
  // A click on a name is no request for data, so the hook reports it as not its own.
  EXPECT_FALSE(zvhost::AnswerHallSlot(HostSlot(SNSMSG_LINK_NAME_CLICK, 1, kBob).bytes));
  Drain();
  // The configuration was set through the linked exports and read through the module's, so equal
  // bytes also show that both reach the same core.
  EXPECT_EQ(std::memcmp(hallForm->m_MyMiniSpace, &mine, sizeof mine), 0);
  EXPECT_EQ(Mine().LayoutNumber, 1004);
  // The hook is emptied before the module is freed, or it would keep pointers into unloaded code.
  zvhost::InstallHallAnswers(nullptr, write);
  plat::FreeModule(module);
}

// --- the chat history

std::vector<TZvChatMsgChunk>* g_rows = nullptr;

// Stands in for the core's chat calls with a plain vector. The lambdas capture nothing and reach
// the rows through g_rows, so one history serves at a time, and the vector must outlive the table.
zvhost::HallAnswerCore HistoryOf(std::vector<TZvChatMsgChunk>& rows) {
  g_rows = &rows;
  zvhost::HallAnswerCore c;
  c.ChatRebuild = [](int32_t, const char*) { return true; };
  c.ChatNew = [](const char*) { return true; };
  c.ChatInitial = [] { return true; };
  c.ChatLoadFile = [] { return true; };
  c.ChatRowCount = [] { return int32_t(g_rows->size()); };
  c.ChatLoadXML = [](int32_t, int32_t) { return true; };
  c.ChatMsgCount = [] { return int32_t(g_rows->size()); };
  c.ChatGetMsg = [](int32_t i, TZvChatMsgChunk* out) {
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (i < 0 || size_t(i) >= g_rows->size()) return false;
    *out = (*g_rows)[size_t(i)];
    return true;
  };
  c.ChatFree = [] {};
  return c;
}

TZvChatMsgChunk Row(int i, const std::string& text) {
  TZvChatMsgChunk r{};
  zv::PutText(r.szText, text);
  zv::PutText(r.szSenderName, i % 2 ? "me" : "bob");
  r.bMine = i % 2;
  r.tmSend = 1000 + i;
  return r;
}

TEST_F(HallAnswers, HistoryPagesHoldTenRowsTheNewestLast) {
  std::vector<TZvChatMsgChunk> rows;
  for (int i = 0; i < 25; ++i) rows.push_back(Row(i, "第 " + std::to_string(i) + " 行"));
  std::string envelope;
  ASSERT_TRUE(zv::BuildChatMarkup("已是标记", zv::TChatFontSet{}, envelope));
  // Row 21 already holds finished markup, while the others are plain text. The page must show the
  // words inside it and not the markup itself.
  rows[21] = Row(21, envelope);
  const zvhost::HallAnswerCore core = HistoryOf(rows);
  // The 25 rows make pages 0 to 9, 10 to 19 and 20 to 24. Command 1 opens the last page whatever
  // number comes with it. Command 0 opens the page asked for, held between 1 and 3: 9 becomes 3
  // and -3 becomes 1.
  const struct {
    int32_t command, page, shown, first, count;
  } cases[] = {{1, 0, 3, 20, 5}, {0, 2, 2, 10, 10}, {0, 9, 3, 20, 5}, {0, -3, 1, 0, 10}, {0, 1, 1, 0, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.page));
    // Cleared for each case, so that lines from the page before cannot pass for new ones.
    window->historyLines.clear();
    EXPECT_TRUE(Ask(core, SNSMSG_GET_CHAT_HISTORY_PAGE, kBob, nullptr, {c.command, c.page}));
    EXPECT_EQ(window->pageLabel, std::to_string(c.shown));
    EXPECT_EQ(window->pageCountLabel, "页/3页");
    EXPECT_EQ(window->Model().historyPage, c.shown);
    std::vector<std::string> expected;
    for (int i = c.first; i < c.first + c.count; ++i)
      expected.push_back(i == 21 ? "已是标记" : "第 " + std::to_string(i) + " 行");
    EXPECT_EQ(window->historyLines, expected);
  }
}

// Even the request for the last page gets no slot when there are no rows, so the window is left as
// it was.
TEST_F(HallAnswers, AnEmptyHistoryIsAnsweredWithNothing) {
  std::vector<TZvChatMsgChunk> rows;
  const zvhost::HallAnswerCore core = HistoryOf(rows);
  EXPECT_TRUE(Ask(core, SNSMSG_GET_CHAT_HISTORY_PAGE, kBob, nullptr, {1, 0}));
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(window->historyLines.empty());
}

}  // namespace
}  // namespace hall
