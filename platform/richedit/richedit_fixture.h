// What the rich edit tests share: a headless desktop with a parent form
// that records the views' notifications (and may answer them), views made
// on it, and short forms of the messages.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/gui_fixture.h"
#include "platform/paint/paint_fixture.h"
#include "platform/richedit/richedit.h"

namespace richtest {

// Copies of one notification's record. Only the member that matches code is filled and the others
// stay zero, so check code before reading filter, link, resize or sel.
struct Note {
  uint32_t code;
  uintptr_t id;
  plat::MsgFilter filter;
  plat::EnLink link;
  plat::ReqResize resize;
  plat::SelChange sel;
};

class View : public guitest::Desktop {
 protected:
  void SetUp() override {
    guitest::Desktop::SetUp();
    (void)painttest::kPinnedFonts;
    // Registered anew for each test, since a test may have unregistered the class, and creating a
    // view would then give 0.
    ASSERT_TRUE(plat::RegisterRichEditClass());
    handlers[plat::WM_NOTIFY] = [this](plat::WndHandle, uint32_t, uintptr_t wp, intptr_t lp) -> intptr_t {
      auto* hdr = reinterpret_cast<plat::NmHdr*>(lp);
      Note n{};
      n.code = hdr->code;
      n.id = wp;
      // The code tells which record lp points at. Each begins with an NmHdr but they differ in
      // size, so only the matching one may be copied.
      if (hdr->code == plat::EN_MSGFILTER) n.filter = *reinterpret_cast<plat::MsgFilter*>(lp);
      if (hdr->code == plat::EN_LINK) n.link = *reinterpret_cast<plat::EnLink*>(lp);
      if (hdr->code == plat::EN_REQUESTRESIZE) n.resize = *reinterpret_cast<plat::ReqResize*>(lp);
      if (hdr->code == plat::EN_SELCHANGE) n.sel = *reinterpret_cast<plat::SelChange*>(lp);
      // Stored before answer runs: answer may rewrite the live record, while the note keeps the
      // message as the view sent it.
      notes.push_back(n);
      return answer ? answer(hdr) : 0;
    };
    form = Make({100, 100, 600, 500}, 0xE0E0E0);
  }

  // A view at the rectangle of the form, shown with the form when asked.
  plat::WndHandle NewView(plat::Rect r, uint32_t style = 0, int id = 7) {
    // The id returns as wParam of WM_NOTIFY and so becomes Note::id, which tells the views of one
    // form apart.
    return plat::CreateWindowEx(0, plat::kRichEditClass,
                                plat::WS_CHILD | plat::WS_VISIBLE | plat::ES_MULTILINE | plat::ES_WANTRETURN | style,
                                r, form, id);
  }
  void ShowForm() {
    plat::ShowWindow(form, plat::SW_SHOW);
    Drain();
  }

  static intptr_t Send(plat::WndHandle v, uint32_t m, uintptr_t wp = 0, intptr_t lp = 0) {
    return plat::SendMessage(v, m, wp, lp);
  }
  // Positions, not bytes. In a text of 11 positions (-1, -1) puts the caret at 11, (0, -1) selects
  // everything and (4, 1) becomes 1 to 4.
  static void Sel(plat::WndHandle v, int a, int b) {
    plat::CharRange r{a, b};
    Send(v, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&r));
  }
  static plat::CharRange GetSel(plat::WndHandle v) {
    plat::CharRange r;
    Send(v, plat::EM_EXGETSEL, 0, reinterpret_cast<intptr_t>(&r));
    return r;
  }
  static void Replace(plat::WndHandle v, const std::string& gbk) {
    Send(v, plat::EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(gbk.c_str()));
  }
  static void Append(plat::WndHandle v, const std::string& gbk) {
    Sel(v, -1, -1);
    Replace(v, gbk);
  }
  // The first call, with size 0, only asks the length; the second passes room for the terminator,
  // which the final resize drops. A break reads as a single CR here.
  static std::string SelText(plat::WndHandle v) {
    std::string buf(static_cast<size_t>(Send(v, plat::EM_GETSELTEXT)) + 1, '\0');
    buf.resize(static_cast<size_t>(Send(v, plat::EM_GETSELTEXT, buf.size(), reinterpret_cast<intptr_t>(buf.data()))));
    return buf;
  }
  // A break reads as CR LF here, so offsets into this string run ahead of positions: "a\r\nb" is 4
  // bytes but 3 positions.
  static std::string Text(plat::WndHandle v) {
    std::string buf(static_cast<size_t>(Send(v, plat::WM_GETTEXTLENGTH)) + 1, '\0');
    buf.resize(static_cast<size_t>(Send(v, plat::WM_GETTEXT, buf.size(), reinterpret_cast<intptr_t>(buf.data()))));
    return buf;
  }
  // Counts by selecting everything, and leaves it selected.
  static int Count(plat::WndHandle v) {
    Sel(v, 0, -1);
    return GetSel(v).cpMax;
  }
  static void Format(plat::WndHandle v, uintptr_t scope, uint32_t mask, uint32_t effects, int points = 9,
                     uint32_t color = 0, const char* face = "宋体") {
    plat::CharFormat2 cf;
    cf.dwMask = mask;
    cf.dwEffects = effects;
    // Twips are twentieths of a point: 9 points give 180.
    cf.yHeight = points * 20;
    cf.crTextColor = color;
    std::snprintf(cf.szFaceName, sizeof cf.szFaceName, "%s", face);
    Send(v, plat::EM_SETCHARFORMAT, scope, reinterpret_cast<intptr_t>(&cf));
  }
  // Moves the selection to the character it asks about, so set any selection a test relies on
  // afterwards.
  static plat::CharFormat2 FormatAt(plat::WndHandle v, int pos) {
    Sel(v, pos, pos + 1);
    plat::CharFormat2 cf;
    Send(v, plat::EM_GETCHARFORMAT, plat::SCF_SELECTION, reinterpret_cast<intptr_t>(&cf));
    return cf;
  }
  static plat::Point PosOf(plat::WndHandle v, int pos) {
    plat::Point p{-1, -1};
    Send(v, plat::EM_POSFROMCHAR, reinterpret_cast<uintptr_t>(&p), pos);
    return p;
  }
  // Messages as the loop would bring them.
  void Key(plat::WndHandle v, uint32_t vk) {
    Send(v, plat::WM_KEYDOWN, vk, 1);
    Send(v, plat::WM_KEYUP, vk, static_cast<intptr_t>(0xC0000001u));
  }
  // Sends a double-byte character as one WM_CHAR with the lead byte high: 中, bytes D6 D0, goes as
  // 0xD6D0. Unlike Replace, this is refused by a read-only view and passes the message filter.
  void Type(plat::WndHandle v, const std::string& gbk) {
    for (size_t i = 0; i < gbk.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(gbk[i]);
      uintptr_t code = c;
      if (plat::IsGbkLead(c) && i + 1 < gbk.size()) code = c * 256u + static_cast<unsigned char>(gbk[++i]);
      Send(v, plat::WM_CHAR, code, 1);
    }
  }
  std::vector<Note> NotesOf(uint32_t code) const {
    std::vector<Note> out;
    for (const Note& n : notes)
      if (n.code == code) out.push_back(n);
    return out;
  }

  plat::WndHandle form = 0;
  std::vector<Note> notes;
  // Gets the live record, so it can rewrite a filtered message; its result goes back to the view.
  // Unset, the form answers 0.
  std::function<intptr_t(plat::NmHdr*)> answer;
};

}  // namespace richtest
