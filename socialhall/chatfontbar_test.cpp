// The font bar with three windows open: a choice in one window's list goes
// to every window's input view and to the host once; the size rules, the
// boxes' arrows, the toggles and the colour.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "common/chatmarkup.h"
#include "platform/paint/canvas.h"
#include "platform/paint/picture.h"
#include "platform/ui/application.h"
#include "platform/ui/colordialog.h"
#include "socialhall/chatinput_fixture.h"
#include "socialhall/chatpaint.h"

namespace hall {
namespace {

// Opens three chat windows and shows only the first, with its font bar out. The tests act mostly
// in that one and look at the others to see whether a setting has reached them.
class ChatFontBar : public ChatUser {
 protected:
  void SetUp() override {
    ChatUser::SetUp();
    for (uint64_t id : {7, 8, 9}) {
      TFormCSkinIMPChat* w = Open(id);
      ASSERT_NE(w, nullptr);
      // Gives each input view some characters, so that InputFormat has text whose format it can
      // read.
      plat::SendMessage(w->m_pInputView->m_hWnd, plat::WM_SETTEXT, 0, reinterpret_cast<intptr_t>("abc"));
      windows.push_back(w);
    }
    first = windows[0];
    first->SetBounds(200, 100, first->Width(), first->Height());
    first->Show();
    Drain();
    Click(first, first->ImageButtonFont->ClientToForm({10, 10}));
    ASSERT_TRUE(first->FontBarVisible());
    // Drops what opening the windows has sent, so that Pushes counts only what the test itself
    // causes.
    Clear();
  }
  void TearDown() override {
    // The colour answer is global and may refer to locals of a finished test, so it is removed
    // before the next one.
    ui::SetColorDialogAnswer({});
    ChatUser::TearDown();
  }
  // The input view's format over its whole text.
  static plat::CharFormat2 InputFormat(TFormCSkinIMPChat* w) {
    // The range 0 to -1 selects the whole text. The selection stays that way afterwards, so a test
    // that needs its own must set it again.
    plat::CharRange all{0, -1};
    plat::SendMessage(w->m_pInputView->m_hWnd, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&all));
    plat::CharFormat2 f;
    plat::SendMessage(w->m_pInputView->m_hWnd, plat::EM_GETCHARFORMAT, plat::SCF_SELECTION,
                      reinterpret_cast<intptr_t>(&f));
    return f;
  }
  // Collects the font settings sent to the host since the last Clear; a test that wants one push
  // checks the size before it reads the first element.
  std::vector<TSnsFontSettings> Pushes() const {
    std::vector<TSnsFontSettings> out;
    for (const SentSlot& s : SentOf(SNSMSG_SET_FONT)) {
      TSnsFontSettings f;
      std::memcpy(&f, s.Payload(), sizeof f);
      out.push_back(f);
    }
    return out;
  }
  // The arrow is at the right end of the box, so the click lands 8 pixels in from that edge. It
  // goes to the first window, whose boxes are the only ones to pass.
  void OpenList(ui::Image* box) { Click(first, box->ClientToForm({box->Width() - 8, 10})); }
  // Finds the row's middle in the list's own coordinates and turns it into a screen point, because
  // the mouse is injected into the desktop and not into a window. The move comes first so that the
  // list sees the pointer on the row before the press.
  void PickRow(TFormQeloToolDropdownList* list, int row) {
    const TVekorMenuItem& item = *list->m_Items[size_t(row)];
    const plat::Point p = list->PaintBoxMenu->ClientToScreen({item.m_nLeft + 8, item.m_nTop + item.m_nHeight / 2});
    display->InjectMouse(plat::gui::PointerAction::Move, p);
    display->InjectMouse(plat::gui::PointerAction::LeftDown, p);
    display->InjectMouse(plat::gui::PointerAction::LeftUp, p);
    Drain();
  }
  static plat::Bitmap PictureOf(ui::Image* image) { return image->Picture; }

  std::vector<TFormCSkinIMPChat*> windows;
  TFormCSkinIMPChat* first = nullptr;
};

// Gives -1 for a face that is not among the sixteen, which must not be passed on to PickRow as a
// row.
int FaceIndex(const std::string& face) {
  for (int i = 0; i < 16; ++i)
    if (face == zv::kChatFontFaces[i]) return i;
  return -1;
}

TEST_F(ChatFontBar, AFontChosenInOneWindowSetsEveryInputViewAndPushesOnce) {
  const int arial = FaceIndex("Arial");
  ASSERT_GE(arial, 0);
  OpenList(first->ImageComboBoxFontName);
  TFormQeloToolDropdownList* list = first->m_pFontNameList;
  ASSERT_TRUE(list->Showing());
  EXPECT_EQ(list->m_nOwnerTag, kFontNameListId);
  const plat::Point box = first->ImageComboBoxFontName->ClientToScreen({0, 0});
  EXPECT_EQ(list->Left(), box.x);
  // The list overlaps the bottom of the box by 2 pixels. This holds while there is room below;
  // otherwise PlacePopup has a place above the box to choose.
  EXPECT_EQ(list->Top(), box.y + first->ImageComboBoxFontName->Height() - 2);
  PickRow(list, arial);
  ASSERT_EQ(Pushes().size(), 1u);
  EXPECT_EQ(Pushes()[0].nFontIndex, arial);
  EXPECT_EQ(hallForm->m_MyFont[0], arial);
  // The loop includes the window that made the choice, which sets its own box and view by the same
  // steps as the others.
  for (TFormCSkinIMPChat* w : windows) {
    EXPECT_EQ(w->EditFontName->Text(), "Arial");
    EXPECT_STREQ(InputFormat(w).szFaceName, "Arial");
  }
}

// Another window showing its bar paints the chosen name in its box: what
// it shows after the choice is what it paints when painted whole.
TEST_F(ChatFontBar, AChosenNameIsPaintedInTheBoxOfAnotherWindowShowingTheBar) {
  TFormCSkinIMPChat* other = windows[1];
  // Placed 10 pixels to the right of the first window, so that neither it nor its list covers the
  // box whose pixels are read.
  other->SetBounds(first->Left() + first->Width() + 10, first->Top(), other->Width(), other->Height());
  other->Show();
  Drain();
  Click(other, other->ImageButtonFont->ClientToForm({10, 10}));
  ASSERT_TRUE(other->FontBarVisible());
  ui::Image* box = other->ImageComboBoxFontName;
  // Reads the box from a picture of the whole screen, row by row, so it sees what is really shown
  // and not what the control would paint.
  auto boxPixels = [&] {
    const plat::Point at = box->ClientToScreen({0, 0});
    const plat::Bitmap shot = display->Screenshot();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < box->Height(); ++y)
      for (int x = 0; x < box->Width(); ++x) pixels.push_back(shot.Pixel(at.x + x, at.y + y));
    return pixels;
  };
  const std::vector<uint32_t> before = boxPixels();
  OpenList(first->ImageComboBoxFontName);
  PickRow(first->m_pFontNameList, FaceIndex("Arial"));
  ASSERT_EQ(other->EditFontName->Text(), "Arial");
  const std::vector<uint32_t> chosen = boxPixels();
  ASSERT_TRUE(plat::WritePng(display->Screenshot(), zvtest::PicturePath("chat-font-name-chosen.png")));
  // Guards against an empty proof: had the box not been repainted at all, before and after would
  // be the same.
  EXPECT_NE(chosen, before);
  // A null rectangle marks the whole window stale. If the full repaint gives other pixels, the
  // choice had left the box half painted.
  plat::InvalidateRect(other->Handle(), nullptr, false);
  Drain();
  EXPECT_EQ(chosen, boxPixels());
}

// The name every box shows, chosen again, changes no box and so applies
// to no input view (a format set in one stays), and is told once.
TEST_F(ChatFontBar, TheNameShownChosenAgainLeavesTheInputViewsAndIsToldOnce) {
  TFormCSkinIMPChat* other = windows[1];
  const plat::WndHandle view = other->m_pInputView->m_hWnd;
  // Selects the single character at the position and asks for its format; in "abc" position 0 is a
  // and position 1 is b.
  auto boldAt = [&](int at) {
    plat::CharRange r{at, at + 1};
    plat::SendMessage(view, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&r));
    plat::CharFormat2 f;
    plat::SendMessage(view, plat::EM_GETCHARFORMAT, plat::SCF_SELECTION, reinterpret_cast<intptr_t>(&f));
    return (f.dwEffects & plat::CFE_BOLD) != 0;
  };
  plat::CharRange b{1, 2};
  plat::SendMessage(view, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&b));
  plat::CharFormat2 bold;
  // The mask names bold as the only attribute to change, so font, size and colour of the character
  // stay.
  bold.dwMask = plat::CFM_BOLD;
  bold.dwEffects = plat::CFE_BOLD;
  plat::SendMessage(view, plat::EM_SETCHARFORMAT, plat::SCF_SELECTION, reinterpret_cast<intptr_t>(&bold));
  ASSERT_TRUE(boldAt(1));
  const std::string shown = other->EditFontName->Text();
  OpenList(first->ImageComboBoxFontName);
  // The row picked is the name already in the box. SetTextQuietly then reports no change and
  // ApplyInputFont is skipped, while the settings still go to the host.
  PickRow(first->m_pFontNameList, FaceIndex(shown));
  ASSERT_EQ(Pushes().size(), 1u);
  EXPECT_EQ(Pushes()[0].nFontIndex, FaceIndex(shown));
  // The bold b is the marker: it was set behind the font bar's back, so it survives only if the
  // format was not applied to the view again.
  EXPECT_FALSE(boldAt(0));
  EXPECT_TRUE(boldAt(1));
}

// Every face name stands whole inside its row: the underscore of
// "仿宋_GB2312" and the descenders are inked, nothing falls below the
// row; a name too wide is cut with dots and shows whole as its hint.
TEST_F(ChatFontBar, TheNameListShowsEveryNameInsideItsRowAndACutOneWholeAsItsHint) {
  OpenList(first->ImageComboBoxFontName);
  TFormQeloToolDropdownList* list = first->m_pFontNameList;
  ASSERT_TRUE(list->Showing());
  ASSERT_EQ(list->m_Items.size(), 16u);
  const plat::Font font = list->PaintBoxMenu->Font();
  // Looks for a dark pixel, one whose low byte is under 0x80, in the half-open range x0..x1 by
  // y0..y1. The range is clipped to the bitmap, and an empty one gives false.
  auto inked = [](const plat::Bitmap& b, int x0, int x1, int y0, int y1) {
    for (int y = std::max(0, y0); y < std::min(y1, b.Height()); ++y)
      for (int x = std::max(0, x0); x < std::min(x1, b.Width()); ++x)
        if ((b.Pixel(x, y) & 0xFF) < 0x80) return true;
    return false;
  };
  int cut = 0;
  for (size_t row = 0; row < 16; ++row) {
    const TVekorMenuItem& item = *list->m_Items[row];
    const std::string name = zv::kChatFontFaces[row];
    SCOPED_TRACE(name);
    ASSERT_EQ(item.m_strCaption, name);
    // The name on a tall sheet at the row's place: its lowest ink must lie
    // inside the row.
    plat::Bitmap tall(item.m_nWidth, 60);
    // The sheet is 60 pixels high so that ink below the row is kept and can be measured, where a
    // bitmap of the row's own height would cut it off unseen.
    tall.Fill(0xFFFFFF);
    plat::Canvas tc(tall);
    tc.font = font;
    tc.brush.style = plat::BrushStyle::Clear;
    tc.TextOut(0, 2, name);
    int lowest = -1;
    // Tests one pixel row at a time from the top, so the last hit is the lowest ink; -1 would mean
    // that nothing was drawn.
    for (int y = 0; y < tall.Height(); ++y)
      if (inked(tall, 0, tall.Width(), y, y + 1)) lowest = y;
    EXPECT_GT(lowest, 2);
    EXPECT_LT(lowest, item.m_nHeight);
    const plat::Bitmap shown = list->PaintItem(item);
    const size_t under = name.find('_');
    if (under != std::string::npos) {
      // The underscore runs from the width of the text before it to the width including it. One
      // pixel is left out at each end so that ink of the neighbouring letters does not count.
      const int x0 = tc.TextWidth(name.substr(0, under)), x1 = tc.TextWidth(name.substr(0, under + 1));
      EXPECT_TRUE(inked(shown, x0 + 1, x1 - 1, 0, shown.Height())) << "no underscore";
    }
    // A name exactly as wide as the row counts as cut too.
    if (tc.TextWidth(name) >= item.m_nWidth) {
      ++cut;
      // Hovered, the row's hint is the whole name.
      const plat::Point p = list->PaintBoxMenu->ClientToScreen({item.m_nLeft + 8, item.m_nTop + item.m_nHeight / 2});
      display->InjectMouse(plat::gui::PointerAction::Move, p);
      Drain();
      // Moves the clock on so that the hint's delay runs out with the pointer at rest.
      Advance(600);
      EXPECT_TRUE(ui::Application::Current().HintShowing());
      EXPECT_EQ(ui::Application::Current().HintText(), name);
    }
  }
  ASSERT_TRUE(plat::WritePng(display->Screenshot(), zvtest::PicturePath("chat-font-name-list.png")));
  EXPECT_GE(cut, 1);  // "Times New Roman" at least
  // A name that fits has no hint.
  const TVekorMenuItem& song = *list->m_Items[8];
  // The pointer moves from a row that may have shown a hint to one whose name fits, so the old
  // hint must have gone as well.
  display->InjectMouse(plat::gui::PointerAction::Move,
                       list->PaintBoxMenu->ClientToScreen({song.m_nLeft + 8, song.m_nTop + song.m_nHeight / 2}));
  Drain();
  Advance(600);
  EXPECT_FALSE(ui::Application::Current().HintShowing());
}

TEST_F(ChatFontBar, SizesOutsideTheTableFallBackToNine) {
  OpenList(first->ImageComboBoxFontSize);
  TFormQeloToolDropdownList* list = first->m_pFontSizeList;
  ASSERT_TRUE(list->Showing());
  EXPECT_EQ(list->m_nOwnerTag, kFontSizeListId);
  PickRow(list, 9);  // "22"
  ASSERT_EQ(Pushes().size(), 1u);
  EXPECT_EQ(Pushes()[0].nFontSize, 22);
  for (TFormCSkinIMPChat* w : windows) {
    EXPECT_EQ(w->EditFontSize->Text(), "22");
    // The rich edit measures height in twips, 20 to a point, so size 22 reads as 440.
    EXPECT_EQ(InputFormat(w).yHeight, 22 * 20);
  }
  // A size the host set outside 8..22 or not a number shows as "9" at the
  // next change of a box.
  struct Case {
    const char* text;
    const char* shown;
    int size;
  } cases[] = {{"30", "9", 9}, {"7", "9", 9}, {"x1", "9", 9}, {" 14 ", " 14 ", 14}, {"8", "8", 8}};
  // 30 and 7 lie just beyond what the rule takes, and "x1" is no number, so all three turn the box
  // to "9". " 14 " is trimmed only for reading: the setting becomes 14 and the box keeps its
  // spaces. 8 is the lowest size kept.
  for (const Case& c : cases) {
    // Setting the text runs the box's change rule as typing would, here in a window other than the
    // first.
    windows[1]->EditFontSize->SetText(c.text);
    EXPECT_EQ(windows[1]->EditFontSize->Text(), c.shown) << c.text;
    EXPECT_EQ(hallForm->m_MyFont[2], c.size) << c.text;
  }
  // Written straight into the settings, past every rule; the window opened next has to bring both
  // its box and the setting back to 9.
  hallForm->m_MyFont[2] = 30;
  TFormCSkinIMPChat* later = Open(10);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->EditFontSize->Text(), "9");
  EXPECT_EQ(hallForm->m_MyFont[2], 9);
}

// A size from a peer's markup or the host's settings is read into 8..22
// (else 9) before the views multiply it into twips: huge ones overflowed.
TEST_F(ChatFontBar, APeersOrTheHostsSizeOutsideTheBarIsShownAtNine) {
  const struct {
    int32_t size, points;
  } cases[] = {{INT32_MAX, 9}, {INT32_MIN, 9}, {-1, 9}, {0, 9}, {7, 9}, {8, 8}, {22, 22}, {23, 9}};
  // The rows pair the size sent with the points expected: 8 and 22 are the ends that hold, 7 and
  // 23 the first values beyond them, and the two extremes would overflow when multiplied by 20.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    TSnsFontSettings f{3, c.size, 0x0000FF, 0, 0, 0};
    Host(HostSlot(SNSMSG_FONT_SETTINGS, 0, 0).Payload(f));
    EXPECT_EQ(hallForm->m_MyFont[2], c.points);
    // A toggle applies the settings to every input view.
    Click(first, first->ImageButtonFontItalic->ClientToForm({8, 8}));
    // The italic toggle flips on every round, which does not matter here, since only the height is
    // read.
    EXPECT_EQ(InputFormat(windows[1]).yHeight, c.points * 20);

    TZvChatMsgChunk chunk{};
    zv::PutText(chunk.szText, "<f>3</f><fsz>" + std::to_string(c.size) + "</fsz><fcl>0</fcl><body>QQ</body>");
    // The 8 is the number the second window was opened with, so the message arrives in windows[1].
    Host(HostSlot(SNSMSG_CHAT_MSG, 1, 8).Payload(chunk));
    TVekorRichEditor20& view = *windows[1]->m_pMessageView;
    const std::string text = view.GetRangeText(0, view.CharCount());
    // Rows from earlier rounds stay in the view, so the last "QQ" is the one just received.
    const size_t at = text.rfind("QQ");
    ASSERT_NE(at, std::string::npos);
    plat::CharRange row{int(at), int(at) + 2};
    plat::SendMessage(view.m_hWnd, plat::EM_EXSETSEL, 0, reinterpret_cast<intptr_t>(&row));
    plat::CharFormat2 shown;
    plat::SendMessage(view.m_hWnd, plat::EM_GETCHARFORMAT, plat::SCF_SELECTION, reinterpret_cast<intptr_t>(&shown));
    EXPECT_EQ(shown.yHeight, c.points * 20);
  }
}

TEST_F(ChatFontBar, AReleaseOffTheArrowOrAPressOffItOpensNothing) {
  ui::Image* box = first->ImageComboBoxFontName;
  struct Case {
    const char* name;
    // 20 lies on the body of the box and Width() - 8 on its arrow. The list opens only if press
    // and release are both on the arrow; the three cases cover the other combinations.
    int downX, upX;
  } cases[] = {{"both on the body", 20, 20}, {"press on the body", 20, box->Width() - 8},
               {"release on the body", box->Width() - 8, 20}};
  for (const Case& c : cases) {
    Down(first, box->ClientToForm({c.downX, 10}).x, box->ClientToForm({0, 10}).y);
    Up(first, box->ClientToForm({c.upX, 10}).x, box->ClientToForm({0, 10}).y);
    EXPECT_FALSE(first->m_pFontNameList->Showing()) << c.name;
  }
}

TEST_F(ChatFontBar, TheTogglesShowPressedInEveryWindow) {
  // Taken from the third window, which is not clicked, to show later that its button is repainted
  // too.
  const plat::Bitmap before = PictureOf(windows[2]->ImageButtonFontBold);
  Click(first, first->ImageButtonFontBold->ClientToForm({8, 8}));
  ASSERT_EQ(Pushes().size(), 1u);
  EXPECT_EQ(Pushes()[0].bBold, 1);
  for (TFormCSkinIMPChat* w : windows) {
    EXPECT_TRUE(RestsPressed(*w, *FindChatSpeedButton(*w, w->ImageButtonFontBold)));
    EXPECT_TRUE(InputFormat(w).dwEffects & plat::CFE_BOLD);
    // The toggle must flip its own flag only.
    EXPECT_FALSE(InputFormat(w).dwEffects & plat::CFE_ITALIC);
  }
  const plat::Bitmap pressed = PictureOf(windows[2]->ImageButtonFontBold);
  // One pixel near the corner is enough to tell the pressed look from the resting one.
  EXPECT_NE(pressed.Pixel(1, 1), before.Pixel(1, 1));
  // The bar with bold pressed and the name list open.
  OpenList(first->ImageComboBoxFontName);
  ASSERT_TRUE(first->m_pFontNameList->Showing());
  ASSERT_TRUE(plat::WritePng(display->Screenshot(), zvtest::PicturePath("chat-fontbar.png")));
  // The open list holds the mouse capture, so it is hidden before the next click on the bar. The
  // Clear after it makes the next count start from zero.
  first->m_pFontNameList->Hide();
  Clear();
  Click(first, first->ImageButtonFontBold->ClientToForm({8, 8}));
  ASSERT_EQ(Pushes().size(), 1u);
  // The second click turns the flag from 1 back to 0, and that is sent as well.
  EXPECT_EQ(Pushes()[0].bBold, 0);
  EXPECT_FALSE(InputFormat(windows[1]).dwEffects & plat::CFE_BOLD);
}

TEST_F(ChatFontBar, AConfirmedColourGoesEverywhereOnceACancelChangesNothing) {
  struct Case {
    const char* name;
    std::optional<uint32_t> answer;
    uint32_t want;
    size_t pushes;
  } cases[] = {{"confirmed", 0x0000FFu, 0x0000FFu, 1}, {"cancelled", std::nullopt, 0x0000FFu, 0}};
  for (const Case& c : cases) {
    Clear();
    // Stands in for the dialog and ignores the colour it is offered. An empty answer is a cancel,
    // after which FontStyleButton returns before it changes or sends anything.
    ui::SetColorDialogAnswer([&](uint32_t) { return c.answer; });
    Click(first, first->ImageButtonFontColor->ClientToForm({8, 8}));
    EXPECT_EQ(Pushes().size(), c.pushes) << c.name;
    EXPECT_EQ(uint32_t(hallForm->m_MyFont[1]), c.want) << c.name;
    for (TFormCSkinIMPChat* w : windows) EXPECT_EQ(InputFormat(w).crTextColor, c.want) << c.name;
  }
}

}  // namespace
}  // namespace hall
