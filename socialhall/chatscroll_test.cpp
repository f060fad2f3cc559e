// The skinned bars of the three views: steps by clicks on the
// arrows, the thumb dragged, and the bars shown or hidden as the content
// outgrows the view or fits again.
#include <string>

#include "platform/paint/picture.h"
#include "socialhall/chatinput_fixture.h"

namespace hall {
namespace {

class ChatScroll : public ChatUser {
 protected:
  // Moves the window without changing its size and lets the layout settle before a test measures
  // anything. The null check is written out because ASSERT macros cannot be used in a function
  // that returns a value.
  TFormCSkinIMPChat* Shown() {
    TFormCSkinIMPChat* w = Open(7);
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    w->SetBounds(200, 100, w->Width(), w->Height());
    Drain();
    return w;
  }
  static std::string Lines(int n, const std::string& line = "line") {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? "\r\n" : "") + line + " " + std::to_string(i);
    return text;
  }
  static void SetText(TVekorRichEditor20& v, const std::string& text) {
    plat::SendMessage(v.m_hWnd, plat::WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
  }
  // Sets the position on the control itself, past ChatInteraction, so the bar's state is not told
  // and still describes the old place.
  static void ScrollTo(TVekorRichEditor20& v, int y) {
    plat::Point at{0, y};
    plat::SendMessage(v.m_hWnd, plat::EM_SETSCROLLPOS, 0, reinterpret_cast<intptr_t>(&at));
  }
  // The outer width, which shrinks by the bar's 13 columns while the bar is shown.
  static int Width(TVekorRichEditor20& v) { return plat::GetWindowRect(v.m_hWnd).Width(); }
  // The screen's pixels of the message list, its bar's column included.
  plat::Bitmap ListPixels(TFormCSkinIMPChat* w) {
    // Taken from the screen and not from the view, so the bar and whatever overlaps are included;
    // the panel's corner is turned into screen coordinates to find its part.
    const plat::Bitmap shot = display->Screenshot();
    const plat::Point o = w->PanelChatMsgList->ClientToScreen({0, 0});
    plat::Bitmap list(w->PanelChatMsgList->Width(), w->PanelChatMsgList->Height());
    plat::CopyRect(list, 0, 0, shot, o.x, o.y, list.Width(), list.Height());
    return list;
  }
  static bool SamePixels(const plat::Bitmap& a, const plat::Bitmap& b) {
    // Sizes come first, because the loops use a's size to read both pictures.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x)
        if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
  }
};

TEST_F(ChatScroll, AClickOnAnArrowStepsFortyFivePixelsAndStopsAtBothEnds) {
  TFormCSkinIMPChat* w = Shown();
  ASSERT_NE(w, nullptr);
  TVekorRichEditor20& v = *w->m_pMessageView;
  v.AppendText(Lines(60));
  Drain();
  ui::PaintBox* bar = w->PaintBoxChatLiveBoxScrollBar;
  ASSERT_TRUE(bar->Visible());
  const ChatViewScroll& s = w->m_pInteraction->Scroll(kMessageViewId);
  // The furthest scroll position, where the last line of content meets the lower edge of the view.
  const int top = s.contentHeight - w->m_pInteraction->VisibleHeight(kMessageViewId);
  ASSERT_GT(top, 100);
  // A step is 45 pixels, held within 0 and top: 100 goes to 145 or 55, 20 up stops at 0 and not
  // -25, and top - 10 down stops at top and not top + 35.
  struct Case {
    const char* name;
    int from;
    bool down;
    int want;
  } cases[] = {
      {"down", 100, true, 145},          {"up", 100, false, 55},     {"up at the top", 0, false, 0},
      {"up near the top", 20, false, 0}, {"down at the end", top, true, top}, {"down near the end", top - 10, true, top},
  };
  for (const Case& c : cases) {
    // The bar does not hear of this move. BarDown compares ScrollY with its stored offset and lays
    // the bar out again, so the step counts from c.from.
    ScrollTo(v, c.from);
    // Five pixels from either end lies on an arrow; StepBar presses at the same heights.
    Click(w, bar->ClientToForm({5, c.down ? bar->Height() - 5 : 5}));
    EXPECT_EQ(ScrollY(v), c.want) << c.name;
    // A zone other than 0 means the bar is still held, and the next mouse move would drag it.
    EXPECT_EQ(s.state.Zone, 0) << c.name;
  }
}

TEST_F(ChatScroll, ADraggedThumbMovesTheViewAndBothBarsShow) {
  TFormCSkinIMPChat* w = Shown();
  ASSERT_NE(w, nullptr);
  w->m_pMessageView->AppendText(Lines(60));
  SetText(*w->m_pInputView, Lines(20, "mine"));
  Drain();
  ASSERT_TRUE(w->PaintBoxMyWordsScrollBar->Visible());
  ASSERT_TRUE(w->PaintBoxChatLiveBoxScrollBar->Visible());
  // The narrowed view leaves the input bar painted (its up arrow's frame).
  for (ui::PaintBox* b : {w->PaintBoxMyWordsScrollBar, w->PaintBoxChatLiveBoxScrollBar}) {
    const plat::Point arrow = b->ClientToScreen({6, 6});
    EXPECT_NE(display->Screenshot().Pixel(arrow.x, arrow.y), 0xFFFFFFu);
  }
  ui::PaintBox* bar = w->PaintBoxChatLiveBoxScrollBar;
  const ChatViewScroll& s = w->m_pInteraction->Scroll(kMessageViewId);
  // Starts the drag from the top, since appending text may have scrolled the list.
  ScrollTo(*w->m_pMessageView, 0);
  // Three pixels below the thumb's upper edge, so that the press takes hold of the thumb and not
  // of the track.
  const int grab = s.state.ThumbTop + 3;
  const plat::Point at = bar->ClientToForm({6, grab});
  Down(w, at.x, at.y);
  MoveTo(w, at.x, at.y + 40);
  EXPECT_EQ(s.state.Zone, 3);
  // The thumb's way from the track's start at 14, scaled to the content and rounded by the added
  // half. With a content height of 1000, a track of 200 and ThumbTop at 54 it is 1000 * 40 / 200 =
  // 200.
  const int expected = int(float(s.contentHeight) * float(s.state.ThumbTop - 14) / float(s.state.TrackLength) + 0.5f);
  EXPECT_EQ(ScrollY(*w->m_pMessageView), expected);
  // Keeps the comparison above from passing with a view that never moved.
  EXPECT_GT(expected, 0);
  ASSERT_TRUE(plat::WritePng(display->Screenshot(), zvtest::PicturePath("chat-scrollbars.png")));
  // What the drag repainted shows as the whole list repainted does.
  const plat::Bitmap dragged = ListPixels(w);
  // Repaints everything, so a strip the drag left stale would differ between the two pictures.
  plat::InvalidateRect(w->Handle(), nullptr, false);
  Drain();
  EXPECT_TRUE(SamePixels(dragged, ListPixels(w)));
  Up(w, at.x, at.y + 40);
  // BarUp writes the scroll position once more; letting go of the thumb must not shift the view.
  EXPECT_EQ(ScrollY(*w->m_pMessageView), expected);
  EXPECT_EQ(s.state.Zone, 0);
}

// The bar is opaque to the panels under it: without the image library it
// shows their colour itself.
TEST_F(ChatScroll, WithoutTheImageLibraryABarShowsItsPanelsColour) {
  TFormCSkinIMPChat* w = Shown();
  ASSERT_NE(w, nullptr);
  w->m_pMessageView->AppendText(Lines(60));
  Drain();
  ui::PaintBox* bar = w->PaintBoxChatLiveBoxScrollBar;
  ASSERT_TRUE(bar->Visible());
  const plat::Point arrow = bar->ClientToScreen({6, 6});
  // Checks that the pixel differs from the panel's colour beforehand; otherwise the last check
  // would pass without any repaint.
  ASSERT_NE(plat::ColorOf(display->Screenshot().Pixel(arrow.x, arrow.y)), w->PanelChatMsgList->Color());
  TFormImageLibLite* lib = FormImageLibLite;
  // A global that the other windows use too, so it is null only for this one repaint and put back
  // before the result is checked.
  FormImageLibLite = nullptr;
  bar->Invalidate();
  // Invalidate only asks for a paint; it has to happen here, while the library is still absent.
  Drain();
  FormImageLibLite = lib;
  EXPECT_EQ(plat::ColorOf(display->Screenshot().Pixel(arrow.x, arrow.y)), w->PanelChatMsgList->Color());
}

TEST_F(ChatScroll, ANarrowerWindowShowsTheInputBarAndAWiderOneHidesItAtTheTop) {
  TFormCSkinIMPChat* w = Shown();
  ASSERT_NE(w, nullptr);
  TVekorRichEditor20& v = *w->m_pInputView;
  // Four lines that fit the input box one line each until the box narrows.
  SetText(v, Lines(4, "some words of a line that wraps"));
  Drain();
  ASSERT_FALSE(w->PaintBoxMyWordsScrollBar->Visible());
  EXPECT_EQ(Width(v), w->PanelMyWords->Width());
  const int wide = w->Width();
  // The text stays the same: the narrower box wraps its lines, and that alone raises the content
  // height above the visible height.
  w->SetBounds(w->Left(), w->Top(), 370, w->Height());
  Drain();
  EXPECT_TRUE(w->PaintBoxMyWordsScrollBar->Visible());
  EXPECT_EQ(Width(v), w->PanelMyWords->Width() - 13);
  EXPECT_GT(w->m_pInteraction->Scroll(kInputViewId).contentHeight, w->PanelMyWords->Height());
  // Gives the widening a position to undo.
  ScrollTo(v, 20);
  w->SetBounds(w->Left(), w->Top(), wide, w->Height());
  Drain();
  EXPECT_FALSE(w->PaintBoxMyWordsScrollBar->Visible());
  EXPECT_EQ(Width(v), w->PanelMyWords->Width());
  // ResizeView returns a view whose content fits to 0; otherwise its first lines would stay out of
  // sight with no bar to bring them back.
  EXPECT_EQ(ScrollY(v), 0);
}

// The history view tells no content height: the hall lays it out after each
// row, as here.
TEST_F(ChatScroll, TheHistoryBarShowsOnceItsRowsOutgrowThePageAndHidesWhenTheyFitAgain) {
  TFormCSkinIMPChat* w = Shown();
  ASSERT_NE(w, nullptr);
  TVekorRichEditor20& v = *w->m_pHistoryView;
  ui::PaintBox* bar = w->PaintBoxChatHistoryScrollBar;
  // Measured while the bar is hidden, so it is the full width that must come back at the end.
  const int wide = Width(v);
  EXPECT_FALSE(bar->Visible());
  for (int row = 0; row < 40; ++row) {
    v.AppendText(Lines(1, "history row " + std::to_string(row)) + "\r\n");
    w->ScrollHistoryToBottom();
    w->ResizeHistory(w->HistoryScrollPos());
  }
  Drain();
  ASSERT_TRUE(bar->Visible());
  EXPECT_EQ(Width(v), wide - 13);
  const ChatViewScroll& s = w->m_pInteraction->Scroll(kHistoryViewId);
  EXPECT_GT(s.contentHeight, w->m_pInteraction->VisibleHeight(kHistoryViewId));
  ScrollTo(v, 100);
  // False presses the up arrow: 100 - 45 = 55.
  w->m_pInteraction->StepBar(kHistoryViewId, false);
  EXPECT_EQ(ScrollY(v), 55);

  // A new page empties the view; its first row fits.
  v.ClearText();
  v.AppendText("one row");
  w->ResizeHistory(w->HistoryScrollPos());
  Drain();
  // The bar must go by the new row's height, not by the height left from the forty rows before.
  EXPECT_FALSE(bar->Visible());
  EXPECT_EQ(Width(v), wide);
  EXPECT_EQ(ScrollY(v), 0);
}

TEST_F(ChatScroll, AViewWithoutContentKeepsItsBarHidden) {
  TFormCSkinIMPChat* w = Shown();
  ASSERT_NE(w, nullptr);
  // Zero means that no height has been told yet. ResizeView returns at once on it, which also
  // keeps it from dividing by zero.
  EXPECT_EQ(w->m_pInteraction->Scroll(kInputViewId).contentHeight, 0);
  w->m_pInteraction->ContentHeightRequested(kMessageViewId, 0);
  // Resizing runs the layout with both heights still zero, and neither bar may appear.
  w->SetBounds(w->Left(), w->Top(), 370, 460);
  Drain();
  EXPECT_FALSE(w->PaintBoxMyWordsScrollBar->Visible());
  EXPECT_FALSE(w->PaintBoxChatLiveBoxScrollBar->Visible());
}

}  // namespace
}  // namespace hall
