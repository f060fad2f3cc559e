#include "players/presenceview/miniportalbubble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/imagelib/imagelib.h"
#include "common/minipage/layoutminipage.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/prsn_exports.h"
#include "platform/desktop.h"
#include "platform/paint/picture.h"
#include "players/presenceview/card_fixture.h"
#include "players/presenceview/presenceview.h"

namespace cardtest {
namespace {

using plat::gui::PointerAction;

TEST_F(Card, TitleIsNicknameAndUnsignedNumberForTheUserAndAContact) {
  SetOwn("我自己", 0xFFFFFFFFFFFFFFFEULL);
  const int32_t bob = AddContact("鲍勃", 10002);
  struct Case {
    int32_t contact;
    const char* title;
  };
  const Case cases[] = {{-1, "我自己(18446744073709551614)"}, {-7, "我自己(18446744073709551614)"},
                        {bob, "鲍勃(10002)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contact);
    ASSERT_EQ(FillCard(c.contact, 0), 1);
    EXPECT_EQ(card->LabelTitle->Caption(), c.title);
    EXPECT_EQ(card->LinkIndex, c.contact < 0 ? -1 : c.contact);
  }
}

TEST_F(Card, TheCardIs276By223WhateverTheLayout) {
  for (int32_t layout : {1001, 1006, 2001, 2002, 3001, 3010, 0, 4711}) {
    SCOPED_TRACE(layout);
    SetOwnLayout(layout, {0, 1, 2, 3, 4, 5});
    ASSERT_EQ(FillCard(-1, 2), 1);
    EXPECT_EQ(card->ClientWidth(), 276);
    EXPECT_EQ(card->ClientHeight(), 223);
    EXPECT_EQ(card->PaintBoxTitle->Height(), 23);
    EXPECT_EQ(card->PanelMain->BoundsRect(), plat::Rect(0, 23, 276, 223));
  }
  // The region stays the one cut from the designed size: only the top-left
  // corner of the shown card is cut.
  const std::vector<plat::Rect> cut{{2, 0, 1033, 761}, {0, 2, 1035, 759}, {1, 1, 1034, 760}};
  EXPECT_EQ(card->hClipRegion, cut);
  EXPECT_EQ(plat::GetWindowRgn(card->Handle()), cut);
}

TEST_F(Card, TheNoteIsTrimmedAndCutToTheLabelWithTheWholeNoteAsHint) {
  const int32_t bob = AddContact("鲍勃", 10002);
  const std::string fits = "今天天气不错";
  std::string longer = "这是一条很长的心情，";
  while (longer.size() < 200) longer += "一直写下去，";
  struct Case {
    const char* what;
    std::string stored, whole;
    bool cut;
  };
  const Case cases[] = {
      {"fits", "  \t" + fits + " \r\n", fits, false},
      {"too long", longer, longer, true},
      {"blank", " \t ", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ILink_SetLinkNote(bob, c.stored.c_str()));
    ASSERT_EQ(FillCard(bob, 0), 1);
    ui::Label* note = card->LabelNotePrsn;
    EXPECT_EQ(note->Hint, c.whole);
    EXPECT_EQ(note->ShowHint, c.cut);
    if (!c.cut) {
      EXPECT_EQ(note->Caption(), c.whole);
      continue;
    }
    const std::string& cap = note->Caption();
    ASSERT_GT(cap.size(), 2u);
    EXPECT_EQ(cap.substr(cap.size() - 2), "..");
    EXPECT_EQ(longer.compare(0, cap.size() - 2, cap, 0, cap.size() - 2), 0);
    // What is kept fits the label less its one pixel and the dots' reserve.
    EXPECT_LE(card->PaintBoxBriefInfo->Canvas().TextWidth(cap.substr(0, cap.size() - 2)), 266 - 1 - 10);
  }
}

TEST_F(Card, BadgesComeFromTheExperiencesOfTheUserDocument) {
  const int32_t bob = AddContact("鲍勃", 10002);
  UserDocRecord doc{};
  doc.ui16RankOnline = 99;  // the ranks beside the experiences are not used
  doc.ui32ExpertOnline = 600;
  doc.ui32ExpertShare = 0;
  ASSERT_TRUE(ILink_SetLinkUserDoc(bob, &doc));
  ASSERT_EQ(FillCard(bob, 0), 1);
  EXPECT_EQ(card->ImageRankOnline->Hint, BadgeHint(600, true));
  EXPECT_EQ(card->ImageRankShare->Hint, BadgeHint(0, false));
  EXPECT_EQ(card->ImageRankOnline->Picture.Width(), 128);
}

// A contact index the core rejects: zeroed records, every getter checked.
TEST_F(Card, ARejectedContactGivesAnEmptyCard) {
  const int32_t bob = AddContact("鲍勃", 10002);
  ASSERT_TRUE(ILink_SetLinkNote(bob, "鲍勃的心情"));
  UserDocRecord doc{};
  doc.ui32ExpertOnline = doc.ui32ExpertShare = 120 * 1000;
  ASSERT_TRUE(ILink_SetLinkUserDoc(bob, &doc));
  for (int32_t rejected : {bob + 1, 1000000}) {
    SCOPED_TRACE(rejected);
    ASSERT_EQ(FillCard(bob, 0), 1);  // bob's card first, so that nothing is left over
    ASSERT_EQ(FillCard(rejected, 0), 1);
    EXPECT_EQ(card->LabelTitle->Caption(), "");
    EXPECT_EQ(card->LabelNotePrsn->Caption(), "");
    EXPECT_FALSE(card->LabelNotePrsn->ShowHint);
    EXPECT_EQ(card->ImageRankOnline->Hint, BadgeHint(0, true));
    EXPECT_EQ(card->ImageRankShare->Hint, BadgeHint(0, false));
    EXPECT_EQ(card->ClientHeight(), 223);
  }
}

TEST_F(Card, AFillBeforeTheCardIsReadyChangesNothing) {
  SetOwn("我自己", 5);
  card->bReady = false;
  EXPECT_EQ(IPrsnPlayer_MiniPortalBubbleInitial(-1, 0, Anchor()), 0);
  EXPECT_EQ(card->LabelTitle->Caption(), "");
  EXPECT_FALSE(card->HoldsCapture());
  EXPECT_FALSE(card->TimerNotActive.Enabled());
}

TEST_F(Card, ShowingPlacesItAboveTheWorkAreasBottomWithItsShadowAndFadesIn) {
  const int workHeight = plat::GetWorkArea().Height();
  struct Case {
    const char* what;
    int y, wantTop;
  };
  const Case cases[] = {{"fits", 100, 100}, {"one pixel too low", workHeight - 222, workHeight - 223 - 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    card->Hide();
    plat::ClearRecordedGuiCalls();
    ASSERT_EQ(FillCard(-1, 0), 1);
    IPrsnPlayer_MiniPortalBubbleShow(300, c.y, &hostTimer);
    Drain();
    EXPECT_EQ(card->pHostTimer, &hostTimer);
    EXPECT_EQ(plat::GetWindowRect(card->Handle()), plat::Rect(300, c.wantTop, 576, c.wantTop + 223));
    EXPECT_EQ(ShadowRect(), plat::Rect(300 - 19, c.wantTop - 18, 300 - 19 + 318, c.wantTop - 18 + 265));
    EXPECT_EQ(card->GetFormStyle(), ui::FormStyle::StayOnTop);
    auto fades = CardFades();
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_EQ(fades[0].time, 100u);
    EXPECT_EQ(fades[0].flags, plat::AW_BLEND);
  }
  // Shown again it only repaints: no second fade.
  plat::ClearRecordedGuiCalls();
  ASSERT_EQ(FillCard(-1, 1), 1);
  IPrsnPlayer_MiniPortalBubbleShow(300, 100, &hostTimer);
  Drain();
  EXPECT_TRUE(CardFades().empty());
  // Hiding fades it out, hides the shadow and gives the capture back.
  IPrsnPlayer_MiniPortalPrsnBubbleHide();
  Drain();
  auto fades = CardFades();
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(fades[0].time, 150u);
  EXPECT_EQ(fades[0].flags, plat::AW_BLEND | plat::AW_HIDE);
  EXPECT_FALSE(plat::IsWindowVisible(card->Handle()));
  EXPECT_FALSE(plat::IsWindowVisible(FormMiniPortalBubbleShadow->Window()));
  EXPECT_FALSE(card->HoldsCapture());
}

TEST_F(Card, TheHostTimerTakesOver350MsAfterAFillThePointerLeftAlone) {
  ShowCard(300, 100);
  EXPECT_TRUE(card->HoldsCapture());
  clock.Advance(349);
  Drain();
  EXPECT_FALSE(hostTimer.Enabled());
  EXPECT_TRUE(card->HoldsCapture());
  clock.Advance(1);
  Drain();
  EXPECT_TRUE(hostTimer.Enabled());
  EXPECT_FALSE(card->HoldsCapture());
  // Any mouse event on the card first keeps the card.
  ShowCard(300, 100);
  Screen(PointerAction::Move, 400, 150);
  EXPECT_TRUE(card->bMouseEntered);
  clock.Advance(400);
  Drain();
  EXPECT_FALSE(hostTimer.Enabled());
  EXPECT_TRUE(card->HoldsCapture());
}

TEST_F(Card, MovesOnTheAnchorCountAsInsideAndAMoveAwayAsALeave) {
  // The anchor: the host's list entry left of the card.
  ShowCard(300, 100, {200, 120, 300, 140});
  struct Step {
    int sx, sy;
    bool hostTimerOn, captured;
  };
  const Step steps[] = {
      {250, 130, false, true},  // on the anchor
      {350, 130, false, true},  // into the card
      {299, 139, false, true},  // the anchor's last pixel
      {300, 140, false, true},  // the card's, not the anchor's
      {250, 141, true, false},  // below the anchor: a leave
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.sx) + "," + std::to_string(s.sy));
    Screen(PointerAction::Move, s.sx, s.sy);
    EXPECT_EQ(hostTimer.Enabled(), s.hostTimerOn);
    EXPECT_EQ(card->HoldsCapture(), s.captured);
  }
  // Back over the card: the toolkit's enter switches the host's timer off
  // and the card takes the capture again.
  Screen(PointerAction::Move, 400, 200);
  EXPECT_FALSE(hostTimer.Enabled());
  EXPECT_TRUE(card->HoldsCapture());
}

TEST_F(Card, TheOtherKindsDoNothing) {
  ShowCard(300, 100);
  const plat::Rect was = plat::GetWindowRect(card->Handle());
  const std::vector<plat::WndHandle> z = plat::ZOrder();
  ui::Timer other;
  other.SetEnabled(false);
  IPrsnPlayer_UrlHintPrsnBubbleInitial(0, 0);
  IPrsnPlayer_RecentPrsnListBubbleInitial(0);
  IPrsnPlayer_PrsnMsgDetailBubbleInitial(0, 0);
  IPrsnPlayer_NotePrsnBubbleInitial(0, 0);
  IPrsnPlayer_WallPrsnBubbleInitial(0, 0);
  IPrsnPlayer_RecommPrsnBubbleInitial(0, 0);
  IPrsnPlayer_RecentActPrsnBubbleInitial(0, 0);
  IPrsnPlayer_OpenFriendsPrsnBubbleInitial(0, 0);
#define ZV_SHOW_AND_HIDE(Kind)                          \
  IPrsnPlayer_##Kind##BubbleShow(10, 10, &other); \
  IPrsnPlayer_##Kind##BubbleHide();
  ZV_PRSN_IDLE_KINDS(ZV_SHOW_AND_HIDE)
#undef ZV_SHOW_AND_HIDE
  Drain();
  EXPECT_EQ(plat::GetWindowRect(card->Handle()), was);
  EXPECT_TRUE(plat::IsWindowVisible(card->Handle()));
  EXPECT_EQ(plat::ZOrder(), z);
  EXPECT_EQ(card->pHostTimer, &hostTimer);
  EXPECT_FALSE(other.Enabled());
  EXPECT_TRUE(card->HoldsCapture());
}

TEST_F(Card, UnderCaptureTheTitleStripAndReleasesOverTheMiniPageGoNowhere) {
  ShowCard(300, 100);
  // A right press and release on the title strip and the page: no leave,
  // the capture stays, the host's timer stays off.
  for (int y : {5, 23 + 40 + 10, 23 + 40 + 20 + 50}) {
    SCOPED_TRACE(y);
    At(PointerAction::RightDown, 100, y);
    At(PointerAction::RightUp, 100, y);
    EXPECT_TRUE(card->HoldsCapture());
    EXPECT_FALSE(hostTimer.Enabled());
  }
  // A press outside the card and its anchor is a leave.
  Screen(PointerAction::LeftDown, 900, 600);
  EXPECT_TRUE(hostTimer.Enabled());
  EXPECT_FALSE(card->HoldsCapture());
  Screen(PointerAction::LeftUp, 900, 600);
}

TEST_F(Card, PressesOnThePageAndTheTabBarReachTheMiniPageInItsOwnCoordinates) {
  const int32_t bob = AddContact("鲍勃", 10002);
  SetLinkLayout(bob, 1006, {0, 0, 2, 3, 0, 0});
  for (int i = 0; i < 6; ++i) AddLinkItem(bob, 0, i, 1006, 0, ("第" + std::to_string(i + 1) + "条").c_str());
  AddLinkItem(bob, 3, 0, 1006, 3, "一个网址", "http://example.com/");
  ShowCard(300, 100, {0, 0, 0, 0}, bob, 0);
  TFrameLayoutMiniPage* page = card->FrameLayoutMiniPage;
  ASSERT_EQ(page->LayoutNumber, 1006);
  ASSERT_EQ(page->ItemCount[0], 6);
  // The page starts 23 + 40 + 20 pixels below the card's top; item i's line
  // is 20 i + 13 to 20 i + 33 of the page.
  struct Case {
    int y, item;
  };
  const Case cases[] = {{83 + 32, 0}, {83 + 33, 1}, {83 + 52, 1}, {83 + 53, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    At(PointerAction::Move, 100, c.y);
    EXPECT_EQ(page->HotItem, c.item);
    At(PointerAction::LeftDown, 100, c.y);
    EXPECT_EQ(page->PressedItem, c.item);
    // The release over the page goes nowhere.
    At(PointerAction::LeftUp, 100, 83 + 113);
    EXPECT_EQ(page->PressedItem, c.item);
  }
  // The tab bar: 46-pixel cells from the top of the mini page.
  At(PointerAction::LeftDown, 46 * 3 + 10, 63 + 5);
  At(PointerAction::LeftUp, 46 * 3 + 10, 63 + 5);
  EXPECT_EQ(page->CurPage, 3);
  EXPECT_TRUE(card->HoldsCapture());
  // A press on a line of the address list selects it and opens nothing.
  At(PointerAction::LeftDown, 100, 83 + 20);
  At(PointerAction::LeftUp, 100, 83 + 20);
  EXPECT_EQ(page->PressedItem, 0);
  EXPECT_TRUE(opened.empty());
}

TEST_F(Card, ALitTabOrItemGoesOutWhenThePointerMovesOnUnderCapture) {
  const int32_t bob = AddContact("鲍勃", 10002);
  SetLinkLayout(bob, 1006, {0, 0, 2, 3, 0, 0});
  for (int i = 0; i < 3; ++i) AddLinkItem(bob, 0, i, 1006, 0, ("第" + std::to_string(i + 1) + "条").c_str());
  ShowCard(300, 100, {0, 0, 0, 0}, bob, 0);
  TFrameLayoutMiniPage* page = card->FrameLayoutMiniPage;
  ASSERT_TRUE(card->HoldsCapture());
  // The tab bar is 63 to 83 below the card's top, the page below it.
  const int tabX = 46 * 2 + 10, tabY = 63 + 5, itemY = 83 + 20;
  struct Step {
    const char* where;
    int x, y;
    int hotTab, hotItem;
  };
  const Step steps[] = {
      {"on a tab", tabX, tabY, 2, -1},      {"onto the page", 100, itemY, -1, 0},
      {"back on the tab", tabX, tabY, 2, -1}, {"onto the title strip", 100, 5, -1, -1},
      {"on the page again", 100, itemY, -1, 0}, {"onto the title strip", 100, 5, -1, -1},
      {"on the tab again", tabX, tabY, 2, -1}, {"off the card", 600, 500, -1, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.where);
    if (s.x >= card->Width())
      Screen(PointerAction::Move, card->Left() + s.x, card->Top() + s.y);
    else
      At(PointerAction::Move, s.x, s.y);
    EXPECT_EQ(page->HotTab, s.hotTab);
    EXPECT_EQ(page->HotItem, s.hotItem);
    if (s.x < card->Width()) {
      ASSERT_TRUE(card->HoldsCapture());
    }
  }
  EXPECT_FALSE(card->HoldsCapture());
}

TEST_F(Card, TheMiniPageShowsTheAskedTabOfItsOwner) {
  const int32_t bob = AddContact("鲍勃", 10002);
  SetOwnLayout(2001, {0, 1, 0, 0, 0, 0});
  SetLinkLayout(bob, 3010, {0, 0, 0, 0, 0, 0});
  AddLinkItem(bob, 4, 0, 3010, 0, "鲍勃的");
  struct Case {
    int32_t contact, page, layout, curPage;
  };
  const Case cases[] = {{-1, 1, 2001, 1}, {bob, 4, 3010, 4}, {bob, 9, 3010, 0}, {bob + 5, 2, 1001, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.contact) + "/" + std::to_string(c.page));
    ASSERT_EQ(FillCard(c.contact, c.page), 1);
    TFrameLayoutMiniPage* page = card->FrameLayoutMiniPage;
    EXPECT_EQ(page->LayoutNumber, c.layout);
    EXPECT_EQ(page->CurPage, c.curPage);
    int items = 0;
    for (int t = 0; t < 6; ++t) items += page->ItemCount[t];
    EXPECT_EQ(items, c.contact == bob ? 1 : 0);
  }
}

// The note stands on an even ground: no light band crosses its row, and
// its grey reads against that ground at least as well as the chat
// window's grey notices on their white.
TEST_F(Card, TheNoteStandsOnAnEvenGroundAsReadableAsTheChatNotices) {
  SetPictureUser();
  ShowCard(60, 60);
  card->LabelNotePrsn->SetVisible(false);
  Drain();
  const plat::Bitmap shot = display->Screenshot();
  const plat::Point at = card->LabelNotePrsn->ClientToScreen({0, 0});
  auto luminance = [](uint32_t c) {
    auto lin = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(plat::RedOf(c)) + 0.7152 * lin(plat::GreenOf(c)) + 0.0722 * lin(plat::BlueOf(c));
  };
  double darkest = 1, lightest = 0;
  for (int y = 0; y < card->LabelNotePrsn->Height(); ++y)
    for (int x = 0; x < card->LabelNotePrsn->Width(); ++x) {
      const double l = luminance(shot.Pixel(at.x + x, at.y + y));
      darkest = std::min(darkest, l);
      lightest = std::max(lightest, l);
    }
  EXPECT_LT(lightest - darkest, 0.05) << "a band crosses the note's row";
  auto contrast = [](double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); };
  // The note's grey 0xA4A0A0 as a COLORREF; the chat notices' 0xB4B4B4 on white.
  const double note = luminance(plat::Rgb(0xA0, 0xA0, 0xA4));
  EXPECT_GE(contrast(note, lightest), contrast(luminance(0xB4B4B4), 1.0));
  card->LabelNotePrsn->SetVisible(true);
}

TEST_F(Card, ThePicture) {
  SetPictureUser();
  ShowCard(60, 60);
  // The title strip's colour beside its text.
  EXPECT_EQ(display->Screenshot().Pixel(60 + 270, 60 + 3) & 0xFFFFFF, 0xFEF8EFu);
  Picture("card.png", plat::GetWindowRect(card->Handle()));
}

}  // namespace
}  // namespace cardtest
