// The chat windows the hall makes for the host's slots, with the built skin
// and a few emoticons in the install, and shorthands for what the user does
// to them: a click, keys with Ctrl, wheel notches, text in a view.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/windows.h"
#include "platform/richedit/richedit.h"
#include "skinkit/buttons_fixture.h"
#include "skinkit/skinkit.h"
#include "socialhall/chatinput.h"
#include "socialhall/chatwindow.h"
#include "socialhall/facepicker.h"
#include "socialhall/hall_fixture.h"
#include "socialhall/hallforms.h"
#include "socialhall/richeditor.h"
#include "socialhall/richeditor_fixture.h"

namespace hall {

class ChatUser : public HallLink {
 protected:
  void SetUp() override {
    HallLink::SetUp();
    const std::string skin = skintest::BuiltSkinPath();
    ASSERT_TRUE(plat::FileExists(skin)) << skin;
    ASSERT_TRUE(ISkinEngine_ReinitialMain(skin.c_str()));
    editortest::WriteEmoticons(install.install());
    app->CreateForm<TFormToolMsgSplash>();
    app->CreateForm<TFormToolSelectCustomFace>();
    app->CreateForm<TFormImageLibLite>();
    forms = std::make_unique<TChatFormMaker>();
    SetChatFormMaker(forms.get());
  }
  void TearDown() override {
    SetSplashWait(nullptr);
    hallForm.reset();
    Drain();
    forms.reset();
    HallLink::TearDown();
  }

  TFormCSkinIMPChat* Open(uint64_t zvid) {
    Host(HostSlot(SNSMSG_OPEN_CHAT, 1, zvid, "bob").Status(1));
    return dynamic_cast<TFormCSkinIMPChat*>(FindIMPChat(1, zvid));
  }
  void Type(const std::string& text) {
    for (char ch : text) Char(uint32_t(uint8_t(ch)));
  }
  void Press(uint32_t vk, bool ctrl = false) {
    if (ctrl) Key(plat::VK_CONTROL, true);
    Key(vk, true);
    Key(vk, false);
    if (ctrl) Key(plat::VK_CONTROL, false);
  }
  // Notches over the focused view (negative: towards the user).
  void Wheel(ui::Form* f, plat::Point p, int notches) {
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i)
      display->InjectMouse(plat::gui::PointerAction::Wheel, {f->Left() + p.x, f->Top() + p.y}, notches < 0 ? -120 : 120);
    Drain();
  }
  static std::string Text(TVekorRichEditor20& v) { return v.GetRangeText(0, v.CharCount()); }
  static int Caret(TVekorRichEditor20& v) {
    plat::CharRange r;
    plat::SendMessage(v.m_hWnd, plat::EM_EXGETSEL, 0, reinterpret_cast<intptr_t>(&r));
    return r.cpMin;
  }
  static int ScrollY(TVekorRichEditor20& v) {
    plat::Point at;
    plat::SendMessage(v.m_hWnd, plat::EM_GETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&at));
    return at.y;
  }
  std::vector<SentSlot> SentOf(int32_t code) const {
    std::vector<SentSlot> out;
    for (const SentSlot& s : sent)
      if (s.Code() == code) out.push_back(s);
    return out;
  }

  std::unique_ptr<TChatFormMaker> forms;
};

}  // namespace hall
