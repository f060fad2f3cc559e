// The chat window's sending and showing: the input box to a chat message on
// the link, a window shake, the input box's font, and the rows of the
// message and history views with the blank lines kept after the last row.
#include <cstring>
#include <exception>

#include "common/chatmarkup.h"
#include "common/fixedtext.h"
#include "platform/clock.h"
#include "platform/gui/windows.h"
#include "platform/richedit/richedit.h"
#include "socialhall/chatinput.h"
#include "socialhall/chatwindow.h"

#include "socialhall/chatpanel.h"
#include "socialhall/hall.h"
#include "socialhall/hallforms.h"
#include "socialhall/halltools.h"
#include "socialhall/richeditor.h"

namespace hall {

namespace {

// kTail is the same value, 4227072, that AddTailGap writes out in decimal, so the blank lines get
// one colour from either path.
constexpr uint32_t kOwnHeader = 0x408000, kPeerHeader = 0xFA6E00, kNotice = 0x606060, kTail = 0x408000;
constexpr const char kPlainFace[] = "宋体";
constexpr const char kNotSent[] = "   消息未能发出，请稍后再试。";

void WaitOnClock(uint32_t ms) { plat::CurrentClock().SleepMs(ms); }
// The pause goes through this pointer so that SetSplashWait can replace it; passing null there
// brings the clock's wait back.
void (*g_splashWait)(uint32_t) = WaitOnClock;

// Seconds already shifted to local time, so this must not be compared with plain Unix time. At
// UTC+8, 1000000 becomes 1028800. The sum is made in 64 bits and then cut to 32.
int32_t NowLocal() {
  const time_t t = plat::TimeNow();
  return int32_t(int64_t(t) + plat::ToLocalTime(t).utcOffset);
}

std::string TimeText(int32_t seconds) {
  char text[32];
  hall::UnixTimeToText(seconds, text);
  return text;
}

// Positions are character offsets: 0 and -1 select everything, and two equal offsets just place
// the caret.
void Select(TVekorRichEditor20& view, int first, int last) {
  plat::CharRange r{first, last};
  plat::SendMessage(view.m_hWnd, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&r));
}

// An empty text deletes the selection. The zero argument keeps the replacement out of the
// control's undo list.
void ReplaceSelection(TVekorRichEditor20& view, const char* text) {
  plat::SendMessage(view.m_hWnd, plat::EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(text));
}

// Blanks and control bytes off both ends.
std::string TrimBlanks(const std::string& s) {
  // The unsigned cast matters: bytes of multibyte text are 0x80 and above and would be negative as
  // signed char, so they would be trimmed as blanks. " hi\r\n" ends with a = 1 and b = 3, giving
  // "hi"; all blanks end with a == b, giving an empty string.
  size_t a = 0, b = s.size();
  while (a < b && uint8_t(s[a]) <= 0x20) ++a;
  while (b > a && uint8_t(s[b - 1]) <= 0x20) --b;
  return s.substr(a, b - a);
}

// The user's own side of a chunk: ids, name, time and the shared font.
void FillOwn(TZvChatMsgChunk& c) {
  // Side and time are set even without a hall; the other fields then keep what the caller put
  // there, which is why callers zero the chunk first.
  c.bMine = 1;
  c.tmSend = NowLocal();
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  if (!hall) return;
  c.ui16SrvCls = hall->m_wMySrvCls;
  // The number is held as two 32-bit halves, low half first. Halves 5 and 1 give 4294967301.
  // Without the inner uint32_t casts a negative low half would be sign-extended over the high one.
  c.ui64ZVID = uint64_t(uint32_t(hall->m_MyZVID[0])) | uint64_t(uint32_t(hall->m_MyZVID[1])) << 32;
  zv::PutText(c.szSenderName, zv::GetText(hall->m_szMyChatName));
  c.nFontIndex = hall->m_MyFont[0];
  c.clFont = hall->m_MyFont[1];
  c.nFontSize = hall->m_MyFont[2];
  c.bBold = hall->m_MyFont[3];
  c.bItalic = hall->m_MyFont[4];
  c.bUnderline = hall->m_MyFont[5];
}

zv::TChatFontSet HallFont() {
  zv::TChatFontSet f;
  // The bytes are copied straight across, so TChatFontSet must keep the slot order that FillOwn
  // reads from m_MyFont. Without a hall the set keeps its defaults.
  if (TFormVozUduzerHall* hall = FormVozUduzerHall) std::memcpy(&f, hall->m_MyFont, sizeof f);
  return f;
}

// Centres the text on the window and does not return until the wait is over.
void ShowSplashFor800(TFormCSkinIMPChat& w, const char* text) {
  ShowSplash(w.Left() + w.Width() / 2, w.Top() + w.Height() / 2, text);
  g_splashWait(800);
  HideSplash();
}

}  // namespace

void SetSplashWait(void (*wait)(uint32_t ms)) { g_splashWait = wait ? wait : WaitOnClock; }

void ShowSplashOver(TFormCSkinIMPChat& window, const char* text) { ShowSplashFor800(window, text); }

int32_t ChatTimeNow() { return NowLocal(); }

// A push that did not go in is told in the message view, not kept silent.
static void TellNotSent(TFormCSkinIMPChat& w) {
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  // The notice is added below what is already shown; a message that failed to go out keeps its
  // row.
  AppendWithTailGap(w, ChatNotice{true, hall ? zv::GetText(hall->m_szMyChatName) : "", kNotSent, NowLocal()});
}

void TFormCSkinIMPChat::SendChatAction(int action) {
  TZvChatMsgChunk chunk;
  // The whole struct goes out as raw bytes, so the memset also clears padding and the unused part
  // of the text.
  std::memset(&chunk, 0, sizeof chunk);
  zv::PutText(chunk.szText, action == 1 ? "<a><shock>1</shock>" : "<a>");
  FillOwn(chunk);
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  if (!hall || !hall->SendSnsMsg(SNSMSG_SEND_CHAT, m_model.peerSrvCls, m_model.peerZVID, &chunk, sizeof chunk))
    TellNotSent(*this);
}

// Everything that can refuse the input runs before anything is cleared or shown. After that the
// row shows the trimmed markup, while the link gets the envelope built from it.
void TFormCSkinIMPChat::SendChatText() {
  if (!m_pInputView || !m_pInputView->m_hWnd || !m_pMessageView || !m_pMessageView->m_hWnd) return;
  std::string text, envelope;
  try {
    // Counting selects the whole input: a refused input comes back as it
    // was, its selection and caret kept and the focus in it again.
    plat::CharRange was{};
    plat::SendMessage(m_pInputView->m_hWnd, plat::EM_EXGETSEL, 0, reinterpret_cast<intptr_t>(&was));
    const bool focused = plat::GetFocus() == m_pInputView->m_hWnd;
    const int count = m_pInputView->CharCount();
    Select(*m_pInputView, was.cpMin, was.cpMax);
    // The focus is given back only if the input had it before and is still visible.
    const auto refuse = [&] {
      ShowSkinnedMessageBox(0, zv::kChatTooLongTitle, zv::kChatTooLongText);
      Select(*m_pInputView, was.cpMin, was.cpMax);
      if (focused && plat::IsWindowVisible(m_pInputView->m_hWnd)) FocusInput();
    };
    // Exactly kMaxInputChars is still accepted.
    if (count > kMaxInputChars) {
      refuse();
      return;
    }
    text = TrimBlanks(m_pInputView->BuildMarkupText(0, count, m_pInputView->m_Emoticons));
    if (text.empty()) {
      ShowSplashFor800(*this, "您不能发送空白消息。");
      return;
    }
    // An input under the count whose envelope passes 4096 bytes cannot go
    // either: it must not stand in the view as sent nor leave the input.
    if (!zv::BuildChatMarkup(text, HallFont(), envelope)) {
      refuse();
      return;
    }
  } catch (const std::exception&) {
    ShowSplashFor800(*this, "抱歉，出现小故障。建议您关闭当前聊天窗口，重新打开。");
    return;
  }
  TZvChatMsgChunk chunk;
  std::memset(&chunk, 0, sizeof chunk);
  zv::PutText(chunk.szText, text);
  FillOwn(chunk);

  // Must come after BuildMarkupText, which reads m_Emoticons.
  m_pInputView->m_Emoticons.clear();
  m_pInputView->ClearText();
  PaintBoxMyWordsScrollBar->Hide();

  TVekorRichEditor20& view = *m_pMessageView;
  // The old gap goes first, otherwise its blank lines would stay between the previous message and
  // this one. The two marks are stale until they are set again below.
  if (view.m_nTailStart < view.m_nTailEnd) {
    Select(view, view.m_nTailStart, view.m_nTailEnd);
    ReplaceSelection(view, "");
  }
  ShowChatRow(view, chunk);
  // Counts display lines, wrapped ones included, not messages. The trim has to precede the new
  // marks, because removing text at the front shifts every later offset.
  while (MessageLineCount() > 100 && RemoveFirstMessage()) {
  }
  view.SetCaret(-1);
  view.m_nTailStart = view.GetCaret();
  view.SetCharFormat(kPlainFace, 9, false, false, false, kTail);
  for (int i = 0; i < 7; ++i) view.AppendText("\r\n");
  view.SetCaret(-1);
  view.m_nTailEnd = view.GetCaret();
  plat::SendMessage(view.m_hWnd, plat::WM_VSCROLL, plat::SB_BOTTOM, 0);

  // The row has been drawn from the plain markup by now, so the same chunk can be reused with the
  // envelope as its text.
  zv::PutText(chunk.szText, envelope);
  TFormVozUduzerHall* hall = FormVozUduzerHall;
  if (!hall || !hall->SendSnsMsg(SNSMSG_SEND_CHAT, m_model.peerSrvCls, m_model.peerZVID, &chunk, sizeof chunk))
    TellNotSent(*this);
}

void TFormCSkinIMPChat::ApplyInputFont() {
  if (!m_pInputView || !m_pInputView->m_hWnd) return;
  const zv::TChatFontSet f = HallFont();
  // Hidden first so that selecting the whole input is not seen; the selection is still hidden when
  // this returns, with the timer started.
  plat::SendMessage(m_pInputView->m_hWnd, plat::EM_HIDESELECTION, 1, 0);
  Select(*m_pInputView, 0, -1);
  // The style flags go in as underline, italic, bold, the reverse of the order in which the font
  // slots hold them.
  m_pInputView->SetCharFormat(zv::ChatFontFace(f.nFontIndex), f.nFontSize, f.bUnderline != 0, f.bItalic != 0,
                              f.bBold != 0, uint32_t(f.clFont));
  TimerShowRESelection.SetEnabled(true);
}

void TFormCSkinIMPChat::ShowNoticeRow(bool mine, const std::string& name, const std::string& notice,
                                      TVekorRichEditor20& view, int32_t time) {
  // Text is added at the caret with the current format, so the caret moves to the end first and
  // each format is set before its text.
  view.SetCaret(-1);
  view.SetCharFormat(kPlainFace, 9, false, false, false, mine ? kOwnHeader : kPeerHeader);
  view.AppendText(name + " " + TimeText(time) + "\r\n");
  view.SetCharFormat(kPlainFace, 9, false, false, false, kNotice);
  view.AppendText(notice + "\r\n");
}

void TFormCSkinIMPChat::ShowChatRow(TVekorRichEditor20& view, const TZvChatMsgChunk& chunk) {
  view.SetCaret(-1);
  view.SetCharFormat(kPlainFace, 9, false, false, false, chunk.bMine ? kOwnHeader : kPeerHeader);
  // The three blanks after the line break indent the message text under its header.
  view.AppendText(zv::GetText(chunk.szSenderName) + " " + TimeText(chunk.tmSend) + "\r\n   ");
  view.SetCharFormat(zv::ChatFontFace(chunk.nFontIndex), chunk.nFontSize, chunk.bUnderline != 0,
                     chunk.bItalic != 0, chunk.bBold != 0, uint32_t(chunk.clFont));
  view.AppendMarkupText(zv::GetText(chunk.szText));
  view.AppendText("\r\n");
}

// ---------------------------------------------------------------------------
// The message view as the hall drives it.

void TFormCSkinIMPChat::RemoveTailGap() {
  if (!m_pMessageView || !m_pMessageView->m_hWnd) return;
  TVekorRichEditor20& view = *m_pMessageView;
  if (view.m_nTailStart < view.m_nTailEnd) {
    Select(view, view.m_nTailStart, view.m_nTailEnd);
    ReplaceSelection(view, "");
    // Collapsing the range makes a second call harmless: marks 120 and 126 become 120 and 120, and
    // the test above then fails.
    view.m_nTailEnd = view.m_nTailStart;
  }
}

void TFormCSkinIMPChat::AppendChatRow(const TZvChatMsgChunk& row) {
  if (m_pMessageView && m_pMessageView->m_hWnd) ShowChatRow(*m_pMessageView, row);
}

void TFormCSkinIMPChat::AppendNoticeRow(const ChatNotice& notice) {
  if (m_pMessageView && m_pMessageView->m_hWnd)
    ShowNoticeRow(notice.mine, notice.name, notice.text, *m_pMessageView, notice.time);
}

// The marks hold only while the text before them is unchanged, so rows are added and trimmed
// between RemoveTailGap and this call.
void TFormCSkinIMPChat::AddTailGap() {
  if (!m_pMessageView || !m_pMessageView->m_hWnd) return;
  TVekorRichEditor20& view = *m_pMessageView;
  view.SetCaret(-1);
  view.m_nTailStart = view.GetCaret();
  view.SetCharFormat(kPlainFace, 9, false, false, false, 4227072);
  for (int i = 0; i < 6; ++i) view.AppendText("\r\n");
  view.SetCaret(-1);
  view.m_nTailEnd = view.GetCaret();
  // The last row stands above most of the gap.
  plat::SendMessage(view.m_hWnd, plat::WM_VSCROLL, plat::SB_BOTTOM, 0);
  plat::Point at;
  plat::SendMessage(view.m_hWnd, plat::EM_GETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&at));
  // From the bottom the view goes back 80, stopping at the top: 500 becomes 420, and 50 becomes 0.
  at.y -= 80;
  if (at.y < 0) at.y = 0;
  plat::SendMessage(view.m_hWnd, plat::EM_SETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&at));
}

int TFormCSkinIMPChat::MessageLineCount() const {
  // Zero without a view also ends a loop that trims by line count.
  if (!m_pMessageView || !m_pMessageView->m_hWnd) return 0;
  return int(plat::SendMessage(m_pMessageView->m_hWnd, plat::EM_GETLINECOUNT, 0, 0));
}

bool TFormCSkinIMPChat::RemoveFirstMessage() {
  // False on an empty view is what stops the trimming loop in SendChatText.
  if (!m_pMessageView || !m_pMessageView->m_hWnd || m_pMessageView->CharCount() == 0) return false;
  m_pMessageView->RemoveFirstMessage();
  return true;
}

void TFormCSkinIMPChat::SetHistoryPageLabels(const std::string& pageText, const std::string& countText) {
  m_pRightPanel->SetPageLabels(pageText, countText);
}

bool TFormCSkinIMPChat::AppendHistoryRow(const TZvChatMsgChunk& row) {
  if (!m_pHistoryView || !m_pHistoryView->m_hWnd) return false;
  // A kept shake shows its notice, as the message view showed it.
  std::string action = zv::GetText(row.szText);
  // Only kind 1 becomes a notice; other rows, including ones that do not parse as an action, are
  // shown from the untouched row text.
  int32_t kind = 0;
  if (zv::ParseChatAction(action, kind) && kind == 1)
    ShowNoticeRow(row.bMine != 0, zv::GetText(row.szSenderName),
                  row.bMine ? kShakeSentNotice : kShakeReceivedNotice, *m_pHistoryView, row.tmSend);
  else
    ShowChatRow(*m_pHistoryView, row);
  return true;
}

void TFormCSkinIMPChat::ScrollHistoryToBottom() {
  if (m_pHistoryView && m_pHistoryView->m_hWnd)
    plat::SendMessage(m_pHistoryView->m_hWnd, plat::WM_VSCROLL, plat::SB_BOTTOM, 0);
}

int TFormCSkinIMPChat::HistoryScrollPos() const {
  if (!m_pHistoryView || !m_pHistoryView->m_hWnd) return 0;
  plat::Point at;
  plat::SendMessage(m_pHistoryView->m_hWnd, plat::EM_GETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&at));
  return at.y;
}

void TFormCSkinIMPChat::ResizeHistory(int scrollPos) {
  if (!m_pHistoryView || !m_pHistoryView->m_hWnd) return;
  // Takes a position as HistoryScrollPos returns it; the horizontal position goes back to 0. The
  // panel is told after the scroll is set.
  plat::Point at{0, scrollPos};
  plat::SendMessage(m_pHistoryView->m_hWnd, plat::EM_SETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&at));
  if (m_pInteraction) m_pInteraction->HistoryLaidOut();
}

}  // namespace hall
