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
#include "socialhall/facepicker.h"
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
    Click(w, InForm(w->PanelMyWords, 20, 20));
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

}  // namespace
}  // namespace hall
