// The right column of a chat window: the six tabs and their pages, the
// separator that collapses the column to 7 px and expands it again, the
// chat-history button, and the history page with its page bar, which asks
// the host for one page of stored rows at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/control.h"

namespace hall {

class TFormCSkinIMPChat;
class TFrameCustomEdit;

// Tabs by page number.
constexpr int kTabMiniPage = 0, kTabRecentUrl = 1, kTabShareMsg = 2, kTabUsable = 3, kTabChatHistory = 4,
              kTabShow = 5;
// Widths of a page and of the separator column.
constexpr int kWidePageWidth = 285, kShowPageWidth = 145, kSeparatorWidth = 7;
// Where the pages not on show are parked, outside the column.
constexpr int kParkedPageLeft = 293;

class TChatRightPanel {
 public:
  // Builds the page bar into the window's history panel and takes over
  // the tabs, the separator and the chat-history button.
  explicit TChatRightPanel(TFormCSkinIMPChat& form);

  // The page of a tab (nullptr outside 0..5).
  ui::Control* Page(int tab) const;
  bool Collapsed() const;

  void TabReleased(int tab);
  void HistoryButtonReleased();
  // A press on the separator: collapses an expanded column, expands a
  // collapsed one.
  void SeparatorPressed();

  void StartPage();
  void PrevPage();
  void NextPage();
  void EndPage();
  // Enter in the page number box.
  void PageBoxEntered();
  // Empties the history page and asks for a page (0 the current one, 1
  // the last).
  void RequestPage(int32_t command);
  // The hall's labels of the first row of a page.
  void SetPageLabels(const std::string& page, const std::string& count);
  // The page number box laid out again (the window's resize rule).
  void Relayout();

  // The history page bar.
  ui::PaintBox* PaintBoxPageBar;  // its left part
  ui::Panel* PanelPageNo;         // its right part, holding the controls
  ui::PaintBox* PaintBoxPageNo;
  ui::SpeedButton *SpeedButtonStartPage, *SpeedButtonPrevPage, *SpeedButtonNextPage, *SpeedButtonEndPage;
  ui::Label *LabelPageNo, *LabelPageCount;
  TFrameCustomEdit* FrameCustomEditPageNo;

 private:
  void BuildPageBar();
  void ChangeWidths(int panelWidth, int windowDelta);

  TFormCSkinIMPChat& m_form;
};

}  // namespace hall
