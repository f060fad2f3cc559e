// What the editor's tests share: emoticon files in a test install's
// "GlobalEmote" folder, and a message view of two chat rows (mixed fonts,
// two addresses, three emoticons) on a form of its own, for the headless
// picture and the one through the X display.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/gui/windows.h"
#include "platform/paint/picture.h"
#include "socialhall/richeditor.h"

namespace editortest {

// The table's emoticons the tests show, each a face of its own colour.
struct Emote {
  const char* name;
  uint32_t color;  // 0x00BBGGRR
};
constexpr Emote kEmotes[] = {{"weixiao.gif", 0x00D7FF}, {"se.gif", 0x7F7FFF}, {"daku.gif", 0xE0B060}};

// A 24 x 24 still face for each (the control reads by content) where the
// install has none yet.
inline void WriteEmoticons(const std::string& install) {
  plat::CreateFolders(install + "GlobalEmote");
  for (const Emote& e : kEmotes) {
    std::string path = install + "GlobalEmote/" + e.name;
    if (plat::FileExists(path)) continue;
    plat::Bitmap b(24, 24);
    b.Fill(0xFFFFFF);
    for (int y = 2; y < 22; ++y)
      for (int x = 2; x < 22; ++x) {
        bool eye = y >= 8 && y < 11 && ((x >= 7 && x < 10) || (x >= 14 && x < 17));
        bool mouth = y >= 15 && y < 17 && x >= 7 && x < 17;
        b.SetPixel(x, y, eye || mouth ? 0x202020 : e.color);
      }
    std::string png;
    plat::EncodePng(b, png);
    plat::WriteFile(path, png);
  }
}

// The message view's text as GetRangeText gives it, in UTF-8: one CR per
// paragraph, "?" for an emoticon.
inline const char* MessageViewUtf8() {
  return reinterpret_cast<const char*>(
      u8"alice 2026-12-16 08:00:01\r"
      u8"   你好 bob, 看 www.example.com ?好玩\r"
      u8"bob 2026-12-16 08:00:09\r"
      u8"   ?Thanks! http://news.example.com/today ?\r");
}

struct MessageView {
  plat::WndHandle form = 0;
  hall::TVekorRichEditor20 view;
  ~MessageView() {
    if (form) plat::DestroyWindow(form);
  }
};

// Two rows as the chat window shows them: a header, then the text in the
// sender's font.
inline void BuildMessageView(MessageView& m) {
  if (!plat::IsWindowClassRegistered("EditorTestForm")) {
    plat::WindowClass cls;
    cls.name = "EditorTestForm";
    cls.erase = true;
    cls.background = 0xEEEBE6;
    plat::RegisterWindowClass(cls);
  }
  plat::RegisterRichEditClass();
  m.form = plat::CreateWindowEx(0, "EditorTestForm", 0, {160, 120, 620, 400});
  m.view.Create(true, m.form, 2, {10, 10, 450, 270});
  plat::SendMessage(m.view.m_hWnd, plat::EM_AUTOURLDETECT, 1, 0);
  plat::SendMessage(m.view.m_hWnd, plat::EM_SETREADONLY, 1, 0);
  hall::TVekorRichEditor20& v = m.view;
  v.SetCaret(-1);
  v.SetCharFormat("宋体", 9, false, false, false, 0x408000);
  v.AppendText("alice 2026-12-16 08:00:01\r\n   ");
  v.SetCharFormat("黑体", 12, false, false, true, 0x0000C0);
  v.AppendMarkupText("你好 bob, 看<url>www.example.com</url> <pic>..\\GlobalEmote\\weixiao.gif</pic>好玩");
  v.AppendText("\r\n");
  v.SetCaret(-1);
  v.SetCharFormat("宋体", 9, false, false, false, 0xFA6E00);
  v.AppendText("bob 2026-12-16 08:00:09\r\n   ");
  v.SetCharFormat("Arial", 10, true, true, false, 0x804000);
  v.AppendMarkupText(
      "<blk><pic>..\\GlobalEmote\\se.gif</pic>开心</blk>Thanks!<url>http://news.example.com</url>/today "
      "<pic>..\\GlobalEmote\\daku.gif</pic>");
  v.AppendText("\r\n");
  plat::ShowWindow(m.form, plat::SW_SHOW);
}

}  // namespace editortest
