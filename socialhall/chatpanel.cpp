/*
 * Runs the right column of a chat window: it moves six pages in and out of view, widens and
 * narrows the window with the column, and fetches stored history a page at a time. Clicks arrive
 * through handlers set in the constructor and lead to TabReleased and SeparatorPressed, which
 * share the form's current tab. The page bar's buttons and number box change historyPage in the
 * chat model and then call RequestPage, which empties the view before it sends. EndPage instead
 * leaves historyPage alone and lets the host pick the page.
 */
#include "socialhall/chatpanel.h"

#include <algorithm>

#include "common/gbktext.h"
#include "common/pictures/shapes.h"
#include "common/valuetext.h"
#include "skinkit/skinkit.h"
#include "socialhall/chatpaint.h"
#include "socialhall/chatwindow.h"
#include "socialhall/facepicker.h"
#include "socialhall/hall.h"
#include "socialhall/hallmsgs.h"
#include "socialhall/richeditor.h"

namespace hall {

namespace {

constexpr uint32_t kBarColour = 16116190;
constexpr int kPageNoWidth = 200;

// The arrows of the page buttons: a bar at the far end for start and end.
plat::Bitmap PageGlyph(bool forward, bool toEnd) {
  namespace sh = zv::pictures::shapes;
  // Forward, the triangle runs from x 2 to its tip at 7 and the bar fills column 7; backward, it
  // runs from 6 to 1 and the bar fills column 0.
  plat::Bitmap g(8, 9);
  g.Fill(kBarColour);
  const uint32_t ink = plat::Rgb(70, 90, 120);
  const double tip = forward ? 7 : 1, base = forward ? 2 : 6;
  sh::Paint(g, ink, sh::Triangle(base, 0, base, 9, tip, 4.5));
  if (toEnd) sh::Paint(g, ink, forward ? sh::Box(7, 0, 8, 9) : sh::Box(0, 0, 1, 9));
  return g;
}

ui::SpeedButton* PageButton(ui::Control* parent, int x, bool forward, bool toEnd) {
  auto* b = new ui::SpeedButton(parent);
  b->SetBounds(x, 3, 14, 18);
  b->SetColor(kBarColour);
  b->Glyph = PageGlyph(forward, toEnd);
  return b;
}

ui::Label* BarLabel(ui::Control* parent, int x, const char* caption) {
  auto* l = new ui::Label(parent);
  l->SetBounds(x, 8, 0, 0);
  l->SetTransparent(true);
  l->SetCaption(caption);
  return l;
}

}  // namespace

// The handlers capture this, so the panel has to live as long as the form may call them. The
// form's PanelHistoryPageBar must exist before this runs.
TChatRightPanel::TChatRightPanel(TFormCSkinIMPChat& form) : m_form(form) {
  BuildPageBar();
  form.OnTabReleased = [this](int tab) { TabReleased(tab); };
  form.OnHistoryButton = [this] { HistoryButtonReleased(); };
  form.Image7x185Separator->OnMouseDown = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int, int) {
    if (b == ui::MouseButton::Left) SeparatorPressed();
  };
}

void TChatRightPanel::BuildPageBar() {
  ui::Panel* bar = m_form.PanelHistoryPageBar;
  bar->SetColor(kBarColour);
  PanelPageNo = new ui::Panel(bar);
  PanelPageNo->SetBounds(bar->Width() - kPageNoWidth, 0, kPageNoWidth, bar->Height());
  PanelPageNo->SetAlign(ui::Align::Right);
  PanelPageNo->SetColor(kBarColour);
  PaintBoxPageBar = new ui::PaintBox(bar);
  PaintBoxPageBar->SetAlign(ui::Align::Client);
  PaintBoxPageNo = new ui::PaintBox(PanelPageNo);
  PaintBoxPageNo->SetAlign(ui::Align::Client);
  // Each half passes its own left within the bar, 0 here and PanelPageNo's below, so that both
  // draw their share of one background. The positions are read at paint time and so follow a
  // resize.
  PaintBoxPageBar->OnPaint = [this](ui::Control&) {
    PaintHistoryPageBar(m_form, PaintBoxPageBar, 0, m_form.PanelHistoryPageBar->Top());
  };
  PaintBoxPageNo->OnPaint = [this](ui::Control&) {
    PaintHistoryPageBar(m_form, PaintBoxPageNo, PanelPageNo->Left(), m_form.PanelHistoryPageBar->Top());
  };

  SpeedButtonStartPage = PageButton(PanelPageNo, 17, false, true);
  SpeedButtonPrevPage = PageButton(PanelPageNo, 32, false, false);
  LabelPageNo = BarLabel(PanelPageNo, 52, "第");
  FrameCustomEditPageNo = new TFrameCustomEdit(PanelPageNo);
  FrameCustomEditPageNo->SetBounds(66, 4, 36, 22);
  FrameCustomEditPageNo->Layout();
  FrameCustomEditPageNo->EditInput->SetText("1");
  LabelPageCount = BarLabel(PanelPageNo, 106, "页/1页");
  SpeedButtonNextPage = PageButton(PanelPageNo, 156, true, false);
  SpeedButtonEndPage = PageButton(PanelPageNo, 171, true, true);
  SpeedButtonStartPage->OnClick = [this](ui::Control&) { StartPage(); };
  SpeedButtonPrevPage->OnClick = [this](ui::Control&) { PrevPage(); };
  SpeedButtonNextPage->OnClick = [this](ui::Control&) { NextPage(); };
  SpeedButtonEndPage->OnClick = [this](ui::Control&) { EndPage(); };
  FrameCustomEditPageNo->EditInput->OnKeyDown = [this](ui::Control&, uint16_t& key, ui::ShiftState) {
    if (key != ui::VK_RETURN) return;
    // Zeroed to mark Enter as used up here.
    key = 0;
    PageBoxEntered();
  };
}

ui::Control* TChatRightPanel::Page(int tab) const {
  switch (tab) {
    case kTabMiniPage: return m_form.FrameIMPSnsMiniPage;
    case kTabRecentUrl: return m_form.FrameSimpleMsgList[kListRecentUrls];
    case kTabShareMsg: return m_form.FrameSimpleMsgList[kListShareMsgs];
    case kTabUsable: return m_form.FrameSimpleMsgList[kListUsablePortals];
    case kTabChatHistory: return m_form.PanelChatHistory;
    case kTabShow: return m_form.FrameIMPSnsShow;
  }
  // A negative previous tab ends here too, which is why TabReleased tests the previous page for
  // null.
  return nullptr;
}

bool TChatRightPanel::Collapsed() const { return m_form.PanelRight->Width() <= kSeparatorWidth; }

// The column first, then the window, so that the chat box keeps its width.
void TChatRightPanel::ChangeWidths(int panelWidth, int windowDelta) {
  // panelWidth is absolute, windowDelta relative: from the show page to a wide one the column
  // becomes 292 and the window grows by 140, say from 550 to 690.
  TFormCSkinIMPChat& f = m_form;
  f.PanelRight->SetWidth(panelWidth);
  f.SetBounds(f.Left(), f.Top(), f.Width() + windowDelta, f.Height());
}

void TChatRightPanel::TabReleased(int tab) {
  TFormCSkinIMPChat& f = m_form;
  if (tab < 0 || tab > 5) return;
  // Painted before the early return below, so a click on the current tab leaves it pressed as
  // well.
  PaintChatButton(f, *FindChatSpeedButton(f, f.ImageTab[tab]), ButtonLook::Down);
  f.m_bHistoryFromButton = tab == kTabChatHistory;
  if (tab == f.m_nCurrentTab) return;
  f.m_nPreviousTab = f.m_nCurrentTab;
  // Changed before the old tab is repainted, because RestsPressed counts the current page's tab as
  // pressed.
  f.m_nCurrentTab = tab;
  if (f.m_nPreviousTab >= 0) PaintResting(f, *FindChatSpeedButton(f, f.ImageTab[f.m_nPreviousTab]));
  // Only a switch to or from the show page changes widths, by 285 - 145 = 140. A negative previous
  // tab counts as a wide page.
  if (tab == kTabShow) ChangeWidths(kShowPageWidth + kSeparatorWidth, -(kWidePageWidth - kShowPageWidth));
  else if (f.m_nPreviousTab == kTabShow)
    ChangeWidths(kWidePageWidth + kSeparatorWidth, kWidePageWidth - kShowPageWidth);
  Page(tab)->SetLeft(kSeparatorWidth);
  if (ui::Control* previous = Page(f.m_nPreviousTab)) previous->SetLeft(kParkedPageLeft);
  if (tab == kTabChatHistory && f.m_bHistoryNeverRequested) EndPage();
}

void TChatRightPanel::HistoryButtonReleased() {
  TFormCSkinIMPChat& f = m_form;
  // TabReleased's deltas presume an expanded column. Collapsed from the show page the window is
  // 405 wide; expanding makes it 550 and the history tab then 690. Adding 140 straight to 405
  // would take 145 from the chat box.
  if (Collapsed()) SeparatorPressed();
  if (f.m_bHistoryFromButton) {
    TabReleased(kTabShow);
    return;
  }
  f.m_bHistoryFromButton = true;
  TabReleased(kTabChatHistory);
  // TabReleased has usually asked by now and cleared the flag. This covers history being the
  // current tab already, when it returns early.
  if (f.m_bHistoryNeverRequested) EndPage();
}

void TChatRightPanel::SeparatorPressed() {
  TFormCSkinIMPChat& f = m_form;
  if (!Collapsed()) {
    // The delta is worked out before the column changes: a column of 152 gives -145, one of 292
    // gives -285.
    ChangeWidths(kSeparatorWidth, -(f.PanelRight->Width() - kSeparatorWidth));
    ISkinEngine_SeparatorExpand(f.Image7x185Separator);
  } else {
    // A collapsed column no longer tells its former width, so the current tab decides it.
    const int page = f.m_nCurrentTab == kTabShow ? kShowPageWidth : kWidePageWidth;
    ChangeWidths(page + kSeparatorWidth, page);
    ISkinEngine_SeparatorCollapse(f.Image7x185Separator);
  }
  f.Image7x185Separator->Invalidate();
  // The resize rule places the tab bar and the pages; the reshape gives the
  // background form the column's width and the window's bounds.
  f.PanelTabBar->SetLeft(f.PanelRight->Left() + kSeparatorWidth);
  f.FormResize();
  f.Reshape(false);
}

void TChatRightPanel::StartPage() {
  ChatWindowModel& m = m_form.Model();
  if (m.historyPage == 1) return;
  m.historyPage = 1;
  RequestPage(0);
}

void TChatRightPanel::PrevPage() {
  ChatWindowModel& m = m_form.Model();
  // Page 0, the state before the host has answered, stops here as well as page 1.
  if (m.historyPage <= 1) return;
  --m.historyPage;
  RequestPage(0);
}

void TChatRightPanel::NextPage() {
  ChatWindowModel& m = m_form.Model();
  if (m.historyPage >= m.historyPageCount) return;
  ++m.historyPage;
  RequestPage(0);
}

void TChatRightPanel::EndPage() {
  // historyPage keeps its old number, which travels along with command 1; the rows that come back
  // bring the real one.
  m_form.m_bHistoryNeverRequested = false;
  RequestPage(1);
}

void TChatRightPanel::PageBoxEntered() {
  ChatWindowModel& m = m_form.Model();
  ui::Edit* box = FrameCustomEditPageNo->EditInput;
  const std::string text = zv::TrimText(box->Text());
  if (text.empty()) {
    box->SetText(std::to_string(m.historyPage));
    return;
  }
  int32_t asked = 0;
  if (!zv::TryStrictInt32(text, asked)) asked = 0;
  // With 5 pages, 9 becomes 5, while 0, -3 and text that is no int32 become 1. The box shows the
  // result even if no request follows.
  const int32_t page = asked > m.historyPageCount ? m.historyPageCount : std::max(asked, 1);
  box->SetText(std::to_string(page));
  if (page == m.historyPage) return;
  m.historyPage = page;
  RequestPage(0);
}

void TChatRightPanel::RequestPage(int32_t command) {
  TFormCSkinIMPChat& f = m_form;
  // View and rows are emptied together, before the send, so that rows of two pages do not mix.
  if (f.m_pHistoryView && f.m_pHistoryView->m_hWnd) {
    f.m_pHistoryView->m_Emoticons.clear();
    f.m_pHistoryView->ClearText();
  }
  ChatWindowModel& m = f.Model();
  m.historyRows.Clear();
  // A failed push leaves the page empty until the next request.
  const SnsHistoryPageRequest request{command, m.historyPage};
  if (TFormVozUduzerHall* hall = FormVozUduzerHall)
    hall->SendSnsMsg(SNSMSG_GET_CHAT_HISTORY_PAGE, m.peerSrvCls, m.peerZVID, &request, sizeof request);
}

void TChatRightPanel::SetPageLabels(const std::string& page, const std::string& count) {
  FrameCustomEditPageNo->EditInput->SetText(page);
  LabelPageCount->SetCaption(count);
}

void TChatRightPanel::Relayout() { FrameCustomEditPageNo->Layout(); }

}  // namespace hall
