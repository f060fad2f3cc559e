// The input view's keys on the headless desktop: Enter sends, Ctrl+Enter
// breaks the line, the arrows move the caret one step by the window's own
// rules; the views' wheel, their links and the chosen emoticons.
#include <cstring>
#include <string>

#include "common/chatmarkup.h"
#include "common/fixedtext.h"
#include "platform/msgbox.h"
#include "platform/richedit/gifcontrol.h"
#include "socialhall/chatinput_fixture.h"
#include "platform/gbk.h"
#include "platform/paint/picture.h"
#include "socialhall/facepicker.h"
#include "socialhall/facetable.h"
#include "socialhall/halltools.h"

namespace hall {
namespace {

class ChatKeys : public ChatUser {
 protected:
  // A window with its input view focused by a click.
  TFormCSkinIMPChat* Focused() {
    TFormCSkinIMPChat* w = Open(7);
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    Click(w, w->PanelMyWords->ClientToForm({20, 20}));
    EXPECT_EQ(plat::GetFocus(), w->m_pInputView->m_hWnd);
    Clear();
    return w;
  }
};

TEST_F(ChatKeys, CtrlEnterBreaksTheLineAtTheCaretAndSendsNothing) {
  TFormCSkinIMPChat* w = Focused();
  ASSERT_NE(w, nullptr);
  Type("abcdef");
  for (int i = 0; i < 3; ++i) Press(plat::VK_LEFT);
  Press(plat::VK_RETURN, true);
  EXPECT_EQ(Caret(*w->m_pInputView), 4);
  EXPECT_EQ(Text(*w->m_pInputView), "abc\rdef");
  EXPECT_TRUE(SentOf(SNSMSG_SEND_CHAT).empty());
  // Ctrl is let go: the next Enter sends.
  EXPECT_FALSE(w->m_bCtrlHeld);
}

TEST_F(ChatKeys, EnterSendsTheWholeTextOfSeveralLinesOnce) {
  TFormCSkinIMPChat* w = Focused();
  ASSERT_NE(w, nullptr);
  Type("one");
  Press(plat::VK_RETURN, true);
  Type("two");
  Press(plat::VK_RETURN, true);
  Type("three");
  Press(plat::VK_RETURN);
  const std::vector<SentSlot> chats = SentOf(SNSMSG_SEND_CHAT);
  ASSERT_EQ(chats.size(), 1u);
  TZvChatMsgChunk c;
  std::memcpy(&c, chats[0].Payload(), sizeof c);
  TZvChatMsgChunk back;
  std::memset(&back, 0, sizeof back);
  zv::ParseChatMarkup(zv::GetText(c.szText), back);
  EXPECT_EQ(zv::GetText(back.szText), "one\rtwo\rthree");
  // The view's own Enter put no break into the emptied box.
  EXPECT_EQ(w->m_pInputView->CharCount(), 0);
}

TEST_F(ChatKeys, ArrowsMoveTheCaretOneStepByTheColumnRule) {
  TFormCSkinIMPChat* w = Focused();
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* name;
    const char* text;
    int caret;
    uint32_t key;
    int want;
  } cases[] = {
      {"left", "abc", 2, plat::VK_LEFT, 1},
      {"left at the start", "abc", 0, plat::VK_LEFT, 0},
      {"right", "abc", 1, plat::VK_RIGHT, 2},
      {"right at the end", "abc", 3, plat::VK_RIGHT, 3},
      {"up keeps the column", "abcdef\r\nxyz", 9, plat::VK_UP, 2},
      {"up onto a shorter line", "abc\r\nxyzuvw", 10, plat::VK_UP, 3},
      {"down keeps the column", "abcdef\r\nxyz\r\nq", 1, plat::VK_DOWN, 8},
      {"down onto a shorter middle line", "abcdef\r\nxy\r\nqrstuv", 5, plat::VK_DOWN, 9},
      {"down onto a shorter last line", "abcdefgh\r\nxy", 6, plat::VK_DOWN, 11},
  };
  for (const Case& c : cases) {
    plat::SendMessage(w->m_pInputView->m_hWnd, plat::WM_SETTEXT, 0, reinterpret_cast<intptr_t>(c.text));
    plat::CharRange at{c.caret, c.caret};
    plat::SendMessage(w->m_pInputView->m_hWnd, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&at));
    Press(c.key);
    EXPECT_EQ(Caret(*w->m_pInputView), c.want) << c.name;
  }
  EXPECT_TRUE(SentOf(SNSMSG_SEND_CHAT).empty());
}

// Enough lines for the input view to scroll well past two steps.
std::string ManyLines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += (i ? "\r\n" : "") + std::string("line ") + std::to_string(i);
  return text;
}

TEST_F(ChatKeys, UpOnTheFirstLineAndDownOnTheLastScrollTwoStepsAndKeepTheCaret) {
  TFormCSkinIMPChat* w = Focused();
  ASSERT_NE(w, nullptr);
  TVekorRichEditor20& v = *w->m_pInputView;
  const std::string text = ManyLines(30);
  plat::SendMessage(v.m_hWnd, plat::WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
  Drain();
  ASSERT_TRUE(w->PaintBoxMyWordsScrollBar->Visible());
  const int end = int(text.size()) - 29;  // one position a break
  struct Case {
    const char* name;
    int caret, from;
    uint32_t key;
    int want;
  } cases[] = {
      {"up on the first line", 0, 200, plat::VK_UP, 110},
      {"down on the last line", end, 0, plat::VK_DOWN, 90},
      {"up stops at the top", 0, 30, plat::VK_UP, 0},
  };
  for (const Case& c : cases) {
    plat::CharRange at{c.caret, c.caret};
    plat::SendMessage(v.m_hWnd, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&at));
    w->m_pInteraction->SetScrollY(kInputViewId, c.from);
    Press(c.key);
    EXPECT_EQ(ScrollY(v), c.want) << c.name;
    EXPECT_EQ(Caret(v), c.caret) << c.name;
  }
}

// A paste takes what the input can still send (4080 characters, a break
// one), tells the too-long box when it left some out, and lays out only
// what it took, however long the text offered.
TEST_F(ChatKeys, APasteTakesWhatTheInputCanSendAndTellsWhatItLeftOut) {
  TFormCSkinIMPChat* w = Focused();
  ASSERT_NE(w, nullptr);
  TVekorRichEditor20& v = *w->m_pInputView;
  // 1 MiB of lines of three positions (a double-byte character, a letter, a break).
  std::string mib;
  while (mib.size() < (1u << 20)) mib += "汉a\n";
  std::string head;  // the first 4078 positions, as the view gives its text back
  for (int i = 0; i < 1359; ++i) head += "汉a\r";
  head += "汉";
  struct Case {
    const char* name;
    std::string typed;
    bool selectAll;  // the paste replaces what was typed
    std::string offered;
    bool middle;  // by the middle button, else by Ctrl+V
    std::string want;
    bool box;
  } cases[] = {
      {"short", "ab", false, "x\ty\0z", false, "abx yz", false},
      {"to the limit", "ab", false, std::string(4078, 'c'), false, "ab" + std::string(4078, 'c'), false},
      {"one over", "ab", false, std::string(4079, 'c'), false, "ab" + std::string(4078, 'c'), true},
      {"1 MiB by Ctrl+V", "ab", false, mib, false, "ab" + head, true},
      {"1 MiB by the middle button", "ab", false, mib, true, "ab" + head, true},
      {"over a full selection", std::string(4080, 'a'), true, std::string(5000, 'c'), false, std::string(4080, 'c'), true},
      {"into a full input", std::string(4080, 'a'), false, "c", false, std::string(4080, 'a'), true},
  };
  cases[0].offered = std::string("x\ty\0z", 5);
  for (const Case& c : cases) {
    plat::SendMessage(v.m_hWnd, plat::WM_SETTEXT, 0, reinterpret_cast<intptr_t>(c.typed.c_str()));
    plat::CharRange sel{c.selectAll ? 0 : -1, -1};
    plat::SendMessage(v.m_hWnd, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&sel));
    plat::SetFocus(v.m_hWnd);  // the last case's box may have had it
    Drain();
    const uint64_t laidBefore = plat::RichEditLaidOutCells(v.m_hWnd);
    testing::internal::CaptureStderr();
    if (c.middle) {
      plat::SetSelectionText(c.offered);
      display->InjectMouse(plat::gui::PointerAction::MiddleDown, plat::ClientToScreen(v.m_hWnd, {200, 5}));
      Drain();
    } else {
      plat::SetClipboardText(c.offered);
      Press('V', true);
    }
    Drain();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Text(v), c.want) << c.name;
    EXPECT_EQ(told.find(plat::GbkToUtf8("提示: 消息内容太长，无法发送")) != std::string::npos, c.box) << c.name << told;
    // A few times the input's bound, not the text's megabyte.
    EXPECT_LT(plat::RichEditLaidOutCells(v.m_hWnd) - laidBefore, 4u * 4080) << c.name;
  }
}

TEST_F(ChatKeys, AWheelNotchStepsTheInputOnceTheMessageListTwiceTheHistoryNever) {
  TFormCSkinIMPChat* w = Focused();
  ASSERT_NE(w, nullptr);
  const std::string text = ManyLines(40);
  plat::SendMessage(w->m_pInputView->m_hWnd, plat::WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
  for (TVekorRichEditor20* v : {w->m_pMessageView.get(), w->m_pHistoryView.get()}) v->AppendText(text);
  Drain();
  struct Case {
    const char* name;
    TVekorRichEditor20* view;
    int from, notches, want;
  } cases[] = {
      {"input down", w->m_pInputView.get(), 0, -1, 45},
      {"input up", w->m_pInputView.get(), 100, 1, 55},
      {"list down", w->m_pMessageView.get(), 0, -1, 90},
      {"list two down", w->m_pMessageView.get(), 0, -2, 180},
      {"list up", w->m_pMessageView.get(), 200, 1, 110},
      {"history", w->m_pHistoryView.get(), 100, -1, 100},
  };
  for (const Case& c : cases) {
    plat::Point at{0, c.from};
    plat::SendMessage(c.view->m_hWnd, plat::EM_SETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&at));
    plat::SetFocus(c.view->m_hWnd);
    const plat::Point over = plat::ClientToScreen(c.view->m_hWnd, {20, 20});
    for (int i = 0; i < (c.notches < 0 ? -c.notches : c.notches); ++i)
      display->InjectMouse(plat::gui::PointerAction::Wheel, over, c.notches < 0 ? -120 : 120);
    Drain();
    EXPECT_EQ(ScrollY(*c.view), c.want) << c.name;
  }
}

TEST_F(ChatKeys, ALinkClickedInTheFocusedMessageViewGoesToTheHostOnlyAsAWebAddress) {
  TFormCSkinIMPChat* w = Focused();
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* link;
    bool pushed;
  } cases[] = {
      {"http://www.example.com/a", true},
      {"www.example.com", true},
      {"ftp://files.example.com/x", false},
  };
  for (const Case& c : cases) {
    TVekorRichEditor20& v = *w->m_pMessageView;
    v.ClearText();
    v.AppendText(std::string(c.link) + " and more text after it\r\n\r\nbelow");
    Drain();
    // The first click gives the view the focus, the second is on the link.
    for (int y : {40, 6}) {
      const plat::Point p = plat::ClientToScreen(v.m_hWnd, {12, y});
      display->InjectMouse(plat::gui::PointerAction::LeftDown, p);
      display->InjectMouse(plat::gui::PointerAction::LeftUp, p);
      Drain();
    }
    const std::vector<SentSlot> urls = SentOf(SNSMSG_OPEN_URL);
    ASSERT_EQ(urls.size(), c.pushed ? 1u : 0u) << c.link;
    if (c.pushed) {
      SnsOpenUrl u;
      std::memcpy(&u, urls[0].Payload(), sizeof u);
      EXPECT_EQ(zv::GetText(u.szUrl), c.link);
      EXPECT_EQ(urls[0].ZVID(), 7u);
    }
    Clear();
  }
  // One click on a link of the list while the input has the focus (the
  // user typing as a row with a link comes in) opens the list's link.
  {
    TVekorRichEditor20& v = *w->m_pMessageView;
    v.ClearText();
    v.AppendText("http://www.example.com/row and the rest of the row\r\n");
    plat::SetFocus(w->m_pInputView->m_hWnd);
    w->m_pInputView->AppendText("typed words");
    Drain();
    const plat::Point p = plat::ClientToScreen(v.m_hWnd, {12, 6});
    display->InjectMouse(plat::gui::PointerAction::LeftDown, p);
    display->InjectMouse(plat::gui::PointerAction::LeftUp, p);
    Drain();
    const std::vector<SentSlot> urls = SentOf(SNSMSG_OPEN_URL);
    ASSERT_EQ(urls.size(), 1u) << "the click on the list's link while typing";
    SnsOpenUrl u;
    std::memcpy(&u, urls[0].Payload(), sizeof u);
    EXPECT_EQ(zv::GetText(u.szUrl), "http://www.example.com/row");
    Clear();
  }
  // A link of the focused history view is not opened.
  plat::SetFocus(w->m_pHistoryView->m_hWnd);
  plat::EnLink l;
  l.nmhdr = {w->m_pHistoryView->m_hWnd, uintptr_t(kHistoryViewId), plat::EN_LINK};
  l.msg = plat::WM_LBUTTONDOWN;
  l.chrg = {0, 10};
  w->m_pHistoryView->AppendText("http://www.example.com");
  plat::SendMessage(w->ui::Form::Handle(), plat::WM_NOTIFY, kHistoryViewId, reinterpret_cast<intptr_t>(&l));
  EXPECT_TRUE(SentOf(SNSMSG_OPEN_URL).empty());
}

TEST_F(ChatKeys, AChosenEmoticonIsCheckedByNameAndExtensionAndGoesInOnlyFromTheFolder) {
  TFormCSkinIMPChat* w = Focused();
  ASSERT_NE(w, nullptr);
  // A name of the table whose file the install lacks.
  const std::string missing = kFaceFileNames[7][14];
  plat::DeleteFile(install.install() + "GlobalEmote/" + missing);
  ASSERT_FALSE(plat::FileExists(install.install() + "GlobalEmote/" + missing));
  struct Case {
    std::string name;
    const char* box;  // nullptr: none
    bool inserted;
  } cases[] = {
      {"smile", "系统不支持当前选择的表情文件。", false},
      {"a.b.gif", "系统不支持当前选择的表情文件类型。", false},
      {"x.png", "系统不支持当前选择的表情文件类型。", false},
      {"x.GIF", nullptr, false},
      {missing, nullptr, false},
      {"..\\x.gif", "系统不支持当前选择的表情文件类型。", false},
      {"sub\\se.gif", nullptr, false},
      {"weixiao.gif", nullptr, true},
  };
  for (const Case& c : cases) {
    w->m_pInputView->ClearText();
    w->m_pInputView->m_Emoticons.clear();
    testing::internal::CaptureStderr();
    w->m_pInteraction->InsertChosenFace(c.name);
    Drain();
    const std::string told = testing::internal::GetCapturedStderr();
    if (c.box) { EXPECT_NE(told.find(plat::GbkToUtf8(std::string("注意: ") + c.box)), std::string::npos) << c.name; }
    else EXPECT_EQ(told.find(plat::GbkToUtf8("表情文件")), std::string::npos) << c.name << told;
    EXPECT_EQ(w->m_pInputView->m_Emoticons.size(), c.inserted ? 1u : 0u) << c.name;
  }
}

// A sent emoticon names the folder's marker and its file: no folder of this
// machine (its user's name, its layout) goes to the peer, and the peer's
// reader re-roots it in its own install.
TEST_F(ChatKeys, ASentEmoticonCarriesOnlyTheMarkerAndItsName) {
  TFormCSkinIMPChat* w = Focused();
  ASSERT_NE(w, nullptr);
  const std::string name = "weixiao.gif";
  Type("a");
  w->m_pInteraction->InsertChosenFace(name);
  Type("b");
  ASSERT_EQ(w->m_pInputView->m_Emoticons.size(), 1u);
  Press(plat::VK_RETURN);
  const std::vector<SentSlot> chats = SentOf(SNSMSG_SEND_CHAT);
  ASSERT_EQ(chats.size(), 1u);
  TZvChatMsgChunk c;
  std::memcpy(&c, chats[0].Payload(), sizeof c);
  const std::string envelope = zv::GetText(c.szText);
  EXPECT_EQ(envelope.find(install.program()), std::string::npos) << envelope;
  EXPECT_EQ(envelope.find(install.install()), std::string::npos) << envelope;
  TZvChatMsgChunk back;
  std::memset(&back, 0, sizeof back);
  zv::ParseChatMarkup(envelope, back);
  EXPECT_EQ(zv::GetText(back.szText), "a<pic>..\\GlobalEmote\\" + name + "</pic>b");
}

TEST_F(ChatKeys, TheFaceButtonProbesTheEmoticonControlAndPlacesThePickerInsideTheWorkArea) {
  TFormCSkinIMPChat* w = Focused();
  ASSERT_NE(w, nullptr);
  TFormToolSelectCustomFace* picker = FormToolSelectCustomFace;
  ASSERT_NE(picker, nullptr);
  const plat::Rect work = hall::GetWorkAreaRect();
  {
    plat::MessageBoxRecorder boxes;
    plat::SetGifControlRegistered(false);
    Click(w, w->ImageButtonFace->ClientToForm({10, 10}));
    plat::SetGifControlRegistered(true);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "对不起，由于表情模块注册失败，您不能使用聊天表情。");
    EXPECT_EQ(boxes.boxes[0].caption, "温馨提示");
    EXPECT_EQ(boxes.boxes[0].style, plat::kMbIconExclamation);
    EXPECT_FALSE(picker->Showing());
  }
  struct Case {
    const char* name;
    int windowLeft;
    int wantLeft;  // -1: the button's x less half the picker
  } cases[] = {
      {"clamped at 0", -40, 0},
      {"clamped at the right", work.right - 100, work.right - picker->Width()},
      {"middle", 300, -1},
  };
  for (const Case& c : cases) {
    picker->Hide();
    w->SetBounds(c.windowLeft, 100, w->Width(), w->Height());
    Drain();
    Click(w, w->ImageButtonFace->ClientToForm({10, 10}));
    const plat::Point button = w->ImageButtonFace->ClientToScreen({0, 0});
    EXPECT_TRUE(picker->Showing()) << c.name;
    EXPECT_EQ(picker->Left(), c.wantLeft < 0 ? button.x - picker->Width() / 2 : c.wantLeft) << c.name;
    EXPECT_EQ(picker->Top() + picker->Height(), button.y) << c.name;
    EXPECT_EQ(picker->FrameCustomFaceGrid->m_hNotify, w->ui::Form::Handle()) << c.name;
  }
  ASSERT_TRUE(plat::WritePng(display->Screenshot(), zvtest::PicturePath("chat-emoticon-picker.png")));
  picker->Hide();
}

}  // namespace
}  // namespace hall
