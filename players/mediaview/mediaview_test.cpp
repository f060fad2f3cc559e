/*
 * Drives the film bubble through the exported calls, as a host would, and checks what the bubble's
 * controls then hold. The fixture starts the library on top of the shared player fixture and keeps
 * a pointer to the bubble; Film builds a record and Show takes it through fill, place and show.
 * Pointer input is sent either to the form itself or to a place on the screen, and Drain follows
 * where queued work must be done before a check.
 */
#include "players/mediaview/mediaview.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/fixedtext.h"
#include "corehub/runtime/dateconv.h"
#include "players/mediaview/moviebubble.h"
#include "players/shared/player_fixture.h"
#include "skinkit/shadows.h"

namespace {

using plat::gui::PointerAction;

class MediaPlayer : public playertest::Player {
 protected:
  void SetUp() override {
    Player::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before the library is started on a half-made fixture.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(IMediaPlayer_Initial());
    movie = MovieBubble();
    ASSERT_NE(movie, nullptr);
  }
  void TearDown() override {
    // The reverse of SetUp: the library takes its bubble down while the base fixture still stands.
    IMediaPlayer_Uninitial();
    Player::TearDown();
  }
  // A film message as the host hands it over.
  static ShareMsgRecord Film(int32_t score = 65, int32_t kind = kMediaMovie) {
    // Zeroed first, so that a field not set below reads as empty and not as stack garbage.
    ShareMsgRecord r{};
    r.nBodyKind = kind;
    ShareMsgBodyFilm& f = r.Body.Film;
    zv::PutText(f.szName, "片名");
    zv::PutText(f.szAlias, "别名甲");
    zv::PutText(f.szRegion, "香港");
    zv::PutText(f.szType, "动作");
    zv::PutText(f.szLang, "粤语");
    zv::PutText(f.szDirector, "导演乙");
    zv::PutText(f.szCastOfChar, "演员甲 演员乙 演员丙");
    zv::PutText(f.szShortComment, "好看");
    zv::PutText(f.szPictSize, "1280x720");
    zv::PutText(f.szSummary, "一个关于江湖的故事。");
    zv::PutText(f.szCoverUrlMD5, "00112233445566778899aabbccddeeff");
    f.tmReleased = 1262304000;  // 2010-01-01
    // The score counts tenths: 65 is shown as 6.5.
    f.nScore = score;
    return r;
  }
  void Show(const ShareMsgRecord& r, int x, int y) {
    IMediaPlayer_BubbleInitial(&r);
    IMediaPlayer_BubbleLocate(kMediaMovie, x, y);
    // Switched on before the show, so that a test can see the pointer switch it off.
    hostTimer.SetEnabled(true);
    IMediaPlayer_BubbleShow(kMediaMovie, &hostTimer);
    Drain();
  }
  // Aims 4 pixels inside the label's corner, in the form's own coordinates. The place is read
  // afresh for each click.
  void ClickMore() { ClickOn(movie, movie->LabelMore->Left() + 4, movie->LabelMore->Top() + 4); }
  plat::Rect MenuShadowRect() { return plat::GetWindowRect(FormQeloToolCSkinMenuShadow->Window()); }
  // The button's place on the screen.
  plat::Point Middle(ui::Image* b) {
    // A button lies in a frame within the form, so its middle goes through ClientToScreen; the
    // result suits Screen, not On or ClickOn.
    return b->ClientToScreen({b->Width() / 2, b->Height() / 2});
  }

  TFormMsgPlayer4Movie* movie = nullptr;
};

TEST_F(MediaPlayer, TheLibraryExportsItsFamilyAndNothingElse) {
  // Whole sets are compared, so a missing name fails the test and so does an extra one.
  EXPECT_EQ(Exports("libmediaview.so"),
            (std::set<std::string>{"IMediaPlayer_Initial", "IMediaPlayer_Uninitial", "IMediaPlayer_BubbleInitial",
                                   "IMediaPlayer_BubbleShow", "IMediaPlayer_BubbleLocate",
                                   "IMediaPlayer_BubbleGetSize", "IMediaPlayer_BubbleHideAll"}));
}

TEST_F(MediaPlayer, TheBubbleShowsTheFilm) {
  struct Case {
    int32_t score;
    const char* text;
  };
  // The cases cover a plain score, zero, a two-digit whole part and a score below ten: 7 has the
  // whole part 0 and must keep it, as "0.7".
  for (const Case& c : {Case{65, "6.5"}, Case{0, "0.0"}, Case{100, "10.0"}, Case{7, "0.7"}}) {
    SCOPED_TRACE(c.score);
    ShareMsgRecord r = Film(c.score);
    IMediaPlayer_BubbleInitial(&r);
    EXPECT_EQ(movie->LabelScore->Caption(), c.text);
  }
  TFrameMsgOfMovieHome* home = movie->FrameMsgOfMovieHome;
  TFrameMsgOfMovieIntro* intro = movie->FrameMsgOfMovieIntro;
  EXPECT_EQ(movie->LabelName->Caption(), "片名");
  EXPECT_EQ(home->LabelShortComment->Caption(), "好看");
  // The closing quote mark follows the width of the comment, so the expected place is worked out
  // from the label and not written as a number.
  EXPECT_EQ(home->ImageCommentRt->Left(), home->LabelShortComment->Left() + home->LabelShortComment->Width() + 6);
  EXPECT_EQ(home->LabelCastOfChar->Caption(), "演员甲 演员乙 演员丙");
  EXPECT_EQ(home->LabelDirector->Caption(), "导演乙");
  EXPECT_EQ(home->LabelType->Caption(), "动作");
  EXPECT_EQ(home->LabelRegion->Caption(), "香港");
  char date[32] = {};
  // The same converter gives the expected text, so this test lays down no date format of its own.
  VekorEncdecAnsiCppDt2CBDtString(1262304000, date);
  EXPECT_EQ(home->LabelReleaseDt->Caption(), date);
  EXPECT_EQ(home->ImageCover->Picture.Width(), 100);
  EXPECT_EQ(home->ImageCover->Picture.Height(), 133);
  EXPECT_EQ(intro->LabelPixelSize->Caption(), "1280x720");
  EXPECT_EQ(intro->LabelAlias->Caption(), "别名甲");
  EXPECT_EQ(intro->LabelLanguage->Caption(), "粤语");
  EXPECT_EQ(intro->LabelIntro->Caption(), "一个关于江湖的故事。");
  EXPECT_FALSE(home->ImageButtonResource->Visible());
  EXPECT_FALSE(home->ImageButtonSearch->Visible());
}

TEST_F(MediaPlayer, ARecordWithoutTerminatorsIsReadWithinItsFields) {
  ShareMsgRecord r;
  // Leaves no zero byte in any text field, so only the field's size can end the reading. The kind
  // is overwritten too and must be set afterwards, or the fill would be skipped.
  std::memset(&r, 0xB0, sizeof r);
  r.nBodyKind = kMediaMovie;
  IMediaPlayer_BubbleInitial(&r);
  // One byte more than the field would mean that the reading ran on into the next one.
  EXPECT_EQ(movie->LabelName->Caption().size(), sizeof r.Body.Film.szName);
  EXPECT_EQ(movie->FrameMsgOfMovieIntro->LabelIntro->Caption().size(), sizeof r.Body.Film.szSummary);
  EXPECT_EQ(movie->FrameMsgOfMovieHome->LabelShortComment->Caption().size(), sizeof r.Body.Film.szShortComment);
  EXPECT_EQ(movie->Height(), kMovieFolded);
}

TEST_F(MediaPlayer, OtherKindsLeaveTheBubbleAndOnlyMoveOrShowTheMenuShadow) {
  Show(Film(), 200, 100);
  // Kind 2 has no bubble in this library; its film name differs so that a wrong fill would show in
  // the caption.
  ShareMsgRecord other = Film(12, 2);
  zv::PutText(other.Body.Film.szName, "别的");
  IMediaPlayer_BubbleInitial(&other);
  EXPECT_EQ(movie->LabelName->Caption(), "片名");
  IMediaPlayer_BubbleLocate(2, 500, 600);
  Drain();
  // The shadow stands 4 pixels out from the place asked for: 500 - 4 and 600 - 4. The film bubble
  // itself stays at 200, 100.
  EXPECT_EQ(plat::Point(MenuShadowRect().left, MenuShadowRect().top), plat::Point(496, 596));
  EXPECT_EQ(plat::Point(movie->Left(), movie->Top()), plat::Point(200, 100));
  // Values no real bubble would give here, to prove that an unknown kind leaves the caller's
  // variables untouched.
  int32_t l = -3, t = -3, w = -3, h = -3;
  IMediaPlayer_BubbleGetSize(2, &l, &t, &w, &h);
  EXPECT_EQ(std::vector<int32_t>({l, t, w, h}), std::vector<int32_t>({-3, -3, -3, -3}));
  IMediaPlayer_BubbleGetSize(kMediaMovie, &l, &t, &w, &h);
  EXPECT_EQ(std::vector<int32_t>({l, t, w, h}), std::vector<int32_t>({200, 100, 356, kMovieFolded}));
  IMediaPlayer_BubbleHideAll();
  Drain();
  EXPECT_FALSE(movie->Visible());
  EXPECT_FALSE(plat::IsWindowVisible(FormQeloToolCSkinMenuShadow->Window()));
  IMediaPlayer_BubbleShow(2, &hostTimer);
  Drain();
  EXPECT_FALSE(movie->Visible());
  // Passes if it returns: a null record must be turned away before its kind is read.
  IMediaPlayer_BubbleInitial(nullptr);
}

TEST_F(MediaPlayer, MoreFoldsOutAndBackAndEachFillFoldsAgain) {
  Show(Film(), 200, 100);
  // Together the three rectangles round the corners: row 0 starts at x = 2, row 1 at x = 1 and row
  // 2 at x = 0, so three pixels are missing from each corner.
  const std::vector<plat::Rect> region = {{2, 0, 354, 400}, {0, 2, 356, 398}, {1, 1, 355, 399}};
  EXPECT_EQ(movie->CreationRegion(), region);  // covers the unfolded bubble
  struct Step {
    int height;
    bool intro;
    const char* caption;
  };
  EXPECT_EQ(movie->Height(), kMovieFolded);
  EXPECT_FALSE(movie->FrameMsgOfMovieIntro->Visible());
  // The heights are 211 and 211 + 160 = 371. The odd number of steps leaves the bubble unfolded,
  // which the right press below needs in order to fold it.
  for (const Step& s : {Step{371, true, "恢复小窗..."}, Step{211, false, "更多介绍..."}, Step{371, true, "恢复小窗..."}}) {
    SCOPED_TRACE(s.height);
    ClickMore();
    EXPECT_EQ(movie->Height(), s.height);
    EXPECT_EQ(movie->FrameMsgOfMovieIntro->Visible(), s.intro);
    EXPECT_EQ(movie->LabelMore->Caption(), s.caption);
  }
  // Any button folds it; a new fill while unfolded folds it again.
  On(movie, PointerAction::RightDown, movie->LabelMore->Left() + 4, movie->LabelMore->Top() + 4);
  On(movie, PointerAction::RightUp, movie->LabelMore->Left() + 4, movie->LabelMore->Top() + 4);
  EXPECT_EQ(movie->Height(), kMovieFolded);
  ClickMore();
  ASSERT_EQ(movie->Height(), 371);
  ShareMsgRecord r = Film();
  IMediaPlayer_BubbleInitial(&r);
  Drain();
  EXPECT_EQ(movie->Height(), kMovieFolded);
  EXPECT_FALSE(movie->FrameMsgOfMovieIntro->Visible());
  EXPECT_EQ(movie->LabelMore->Caption(), "更多介绍...");
}

TEST_F(MediaPlayer, TheButtonsChangeTheirLookAndStartNothing) {
  Show(Film(), 200, 100);
  TFrameMsgOfMovieHome* home = movie->FrameMsgOfMovieHome;
  for (ui::Image* b : {home->ImageButtonVideo, home->ImageButtonComment}) {
    // A copy taken before the pointer arrives, since each look replaces the button's picture.
    const plat::Bitmap normal = b->Picture;
    ASSERT_FALSE(normal.Empty());
    // Counted before the clicks, so that a window opened by a button shows up as a difference at
    // the end.
    const size_t windows = plat::ZOrder().size();
    const plat::Point p = Middle(b);
    Screen(PointerAction::Move, p.x, p.y);
    const plat::Bitmap hot = b->Picture;
    EXPECT_FALSE(SamePixels(hot, normal));
    Screen(PointerAction::LeftDown, p.x, p.y);
    EXPECT_FALSE(SamePixels(b->Picture, hot));
    EXPECT_FALSE(SamePixels(b->Picture, normal));
    Screen(PointerAction::LeftUp, p.x, p.y);
    EXPECT_TRUE(SamePixels(b->Picture, normal));  // the up look is the normal one
    // The pointer was 9 pixels down a button 18 high, so 40 more takes it off the button and
    // brings on the leave look.
    Screen(PointerAction::Move, p.x, p.y + 40);
    EXPECT_TRUE(SamePixels(b->Picture, normal));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(poster.posts.empty());
    EXPECT_EQ(plat::ZOrder().size(), windows);
    EXPECT_TRUE(movie->Visible());
  }
}

TEST_F(MediaPlayer, ThePointerOverTheBubbleHoldsTheHostTimerOff) {
  Show(Film(), 200, 100);
  ASSERT_TRUE(hostTimer.Enabled());
  // The folded bubble covers 200 to 556 across and 100 to 311 down: this point lies inside it, and
  // 800, 600 lies outside.
  Screen(PointerAction::Move, 300, 150);
  EXPECT_FALSE(hostTimer.Enabled());
  Screen(PointerAction::Move, 800, 600);
  EXPECT_TRUE(hostTimer.Enabled());
}

TEST_F(MediaPlayer, PicturesFoldedAndUnfolded) {
  ShareMsgRecord r = Film();
  // Longer than the usual summary, so that the unfolded picture shows the text wrapped over
  // several lines.
  zv::PutText(r.Body.Film.szSummary,
              "一个关于江湖的故事：一位退隐的高手被迫重出江湖，在朋友与仇人之间做出选择。片中动作设计出色，节奏紧凑。");
  // The shadow reaches 4 pixels beyond the bubble on each side, hence 4 less for the corner and 8
  // more for the size.
  ISkinEngine_MenuShadowShow(60 - 4, 60 - 4, 356 + 8, kMovieFolded + 8);
  Show(r, 60, 60);
  Picture("media-folded.png", movie->BoundsRect());
  ClickMore();
  // Laid again for the unfolded height of 371 before the second picture is taken.
  ISkinEngine_MenuShadowShow(60 - 4, 60 - 4, 356 + 8, 371 + 8);
  Drain();
  Picture("media-unfolded.png", movie->BoundsRect());
}

}  // namespace
