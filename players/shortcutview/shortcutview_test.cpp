/*
 * Drives the shortcut library through its exports and checks what the two bubbles then show, open
 * and post. A test usually starts from a default Shortcut, changes the fields it is about, sends
 * it through the core's store with Stored and hands the record to its bubble with Initial. Labels,
 * pixels, shell calls or posted messages are then compared. The fixture makes the bubbles before a
 * test and frees them after it, so its two pointers are good only within that test. Drain has to
 * be called before results are read.
 */
#include "players/shortcutview/shortcutview.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/fixedtext.h"
#include "corehub/api/scres_exports.h"
#include "pageparse/sitekeys.h"
#include "platform/bitmap_fixture.h"
#include "platform/files.h"
#include "players/shared/player_fixture.h"
#include "players/shortcutview/shortcutbubbles.h"
#include "skinkit/shadows.h"

namespace {

using plat::gui::PointerAction;

// What a test changes in a stored shortcut.
struct Shortcut {
  // The defaults make a complete video shortcut, so a test names only the fields it changes. The
  // score counts tenths: 75 is shown as 7 and .5.
  int32_t kind = kShortcutVideo;
  std::string name = "片名", url = "http://v.example.cn/play/1", provider = site::kGame4399, photo = "none.jpg";
  std::string remark, type = "剧情", intro = "一段简介", region = "大陆", cast = "演员甲 演员乙";
  int32_t score = 75, year = 2010;
};

// GoogleTest runs TearDown even after SetUp failed, so Uninitial is also called when Initial
// returned false or the base set-up stopped early.
class ShortcutPlayer : public playertest::Player {
 protected:
  void SetUp() override {
    Player::SetUp();
    // A fatal failure in the base returns only from the base's SetUp; without this check the rest
    // of this function would still run.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(IShortcutDoc_Initial());
    video = ShortcutVideoBubble();
    game = ShortcutGameBubble();
    ASSERT_NE(video, nullptr);
    ASSERT_NE(game, nullptr);
  }
  void TearDown() override {
    // The bubbles go first, while what the base set up still stands.
    IShortcutDoc_Uninitial();
    IScResEnv_ClearAllShortcutRes();
    Player::TearDown();
  }
  // The shortcut as the core keeps it: added, its texts and video block
  // set, read back whole.
  ShortcutDocRecord Stored(const Shortcut& s) {
    // With the store emptied first, the added shortcut is the one at index 0, which the calls
    // below read and write.
    IScResEnv_ClearAllShortcutRes();
    const uint8_t md5[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_TRUE(IScResEnv_AddShortcutRes(s.kind, md5, s.photo.c_str(), s.provider.c_str(), s.name.c_str(),
                                         s.url.c_str(), 1));
    // The add call takes no remark, type, intro or video block, so these are written into a copy
    // of the stored record, which then replaces it. A second read is returned instead of r, so
    // that tests see what the core kept and not what was put in.
    ShortcutDocRecord r{};
    IScResEnv_GetChunk(0, &r);
    zv::PutText(r.Remark, s.remark);
    zv::PutText(r.SubType, s.type);
    zv::PutText(r.Description, s.intro);
    zv::PutText(r.Body.Video.szRegion, s.region);
    zv::PutText(r.Body.Video.szCastOfChar, s.cast);
    r.Body.Video.nScore = s.score;
    r.Body.Video.nReleaseYear = s.year;
    IScResEnv_SetChunk(0, &r);
    ShortcutDocRecord back{};
    IScResEnv_GetChunk(0, &back);
    return back;
  }
  // The export gets the address of this function's own parameter. That is enough because the
  // library reads the window number during the call and keeps no pointer to it.
  void Initial(const ShortcutDocRecord& r, uint32_t hostWnd = 0) {
    IShortcutDoc_BubbleInitial(&hostWnd, &r, anchor);
    Drain();
  }
  // One shadow window serves both bubbles, so this rectangle belongs to whichever was shown or
  // located last.
  plat::Rect ShadowRect() { return plat::GetWindowRect(FormMiniPortalBubbleShadow->Window()); }
  bool ShadowShown() { return plat::IsWindowVisible(FormMiniPortalBubbleShadow->Window()); }

  // Left, top, right, bottom: a strip 200 wide and 20 high. The right-click test presses at (150,
  // 310), inside it, so the two must move together.
  const int32_t anchor[4] = {100, 300, 300, 320};
  TFormShortcutSimpleBubble4Video* video = nullptr;
  TFormShortcutDocBubble4Game* game = nullptr;
};

// Whole sets are compared, so an export that is added fails here just as one that is lost or
// renamed.
TEST_F(ShortcutPlayer, TheLibraryExportsItsFamilyAndNothingElse) {
  EXPECT_EQ(Exports("libshortcutview.so"),
            (std::set<std::string>{"IShortcutDoc_Initial", "IShortcutDoc_Uninitial", "IShortcutDoc_BubbleInitial",
                                   "IShortcutDoc_BubbleShow", "IShortcutDoc_BubbleLocate",
                                   "IShortcutDoc_BubbleGetSize", "IShortcutDoc_BubbleHideAll"}));
}

// The caption starts at the first book mark, and the search must step by whole characters. In
// "啊对《真》" a byte search would match at byte 1, halfway through the first character, while the real
// mark starts at byte 4.
TEST_F(ShortcutPlayer, TheTitleShowsFromItsFirstBookMarkFoundByCharacters) {
  struct Case {
    const char* what;
    std::string title, caption;
  };
  // "啊对" is B0 A1 B6 D4: the bytes of "《" (A1 B6) straddle its two characters.
  const Case cases[] = {
      {"text before the mark", "热播 《大片》", "《大片》"},
      {"no mark", "大片", "大片"},
      {"the mark's bytes across two characters", "啊对", "啊对"},
      {"a false match before the real mark", "啊对《真》", "《真》"},
      {"two marks", "上《一》下《二》", "《一》下《二》"},
  };
  auto* name = video->FrameShortcutVideoDoc->LabelName;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shortcut s;
    s.name = c.title;
    Initial(Stored(s));
    EXPECT_EQ(name->Caption(), c.caption);
    // The hint keeps the whole title, and is enabled only when the caption lost something:
    // "上《一》下《二》" shows without its first character, so its hint is on, while "大片" has it off.
    EXPECT_EQ(name->Hint, c.title);
    EXPECT_EQ(name->ShowHint, c.caption != c.title);
  }
  // A long title is cut with dots to the label's width in bold.
  Shortcut s;
  s.name = "前言《" + std::string(60, 'W') + "》";
  Initial(Stored(s));
  const std::string& cut = name->Caption();
  // Four bytes are the two of the book mark and the two dots. The check is fatal because on a
  // shorter caption size() - 2 could wrap and substr would throw.
  ASSERT_GE(cut.size(), 4u);
  EXPECT_EQ(cut.substr(0, 2), "《");
  EXPECT_EQ(cut.substr(cut.size() - 2), "..");
  EXPECT_TRUE(name->ShowHint);
}

// The rows stand on the limits: the year 1920 is left blank and 1921 is shown; a score of 9 hides
// all score labels and 10 shows them. The score splits into whole points and a tenth, so 10 gives
// 1 and .0, while 100 gives 10 with no right part.
TEST_F(ShortcutPlayer, TheVideoFrameShowsYearScoreAndSite) {
  struct Case {
    const char* what;
    int32_t year, score;
    std::string provider;
    std::string wantYear, wantLeft, wantRight, wantSite;
    bool prompt, right;
  };
  const Case cases[] = {
      {"1920 and score 0", 1920, 0, site::kGame4399, "", "", "", "4399游戏", false, false},
      {"1921 and score 9", 1921, 9, site::kGame4399, "1921", "", "", "4399游戏", false, false},
      {"score 75", 2011, 75, "no.such.site", "2011", "7", ".5", "(未知)", true, true},
      {"score 100", 1999, 100, "", "1999", "10", "", "(未知)", true, false},
      {"score 10", 0, 10, site::kGame4399, "", "1", ".0", "4399游戏", true, true},
  };
  TFrameShortcutVideoDoc* f = video->FrameShortcutVideoDoc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shortcut s;
    s.year = c.year;
    s.score = c.score;
    s.provider = c.provider;
    Initial(Stored(s));
    EXPECT_EQ(f->LabelReleaseYear->Caption(), c.wantYear);
    EXPECT_EQ(f->LabelScorePrompt->Visible(), c.prompt);
    EXPECT_EQ(f->LabelScoreLeft->Visible(), c.prompt);
    EXPECT_EQ(f->LabelScoreRight->Visible(), c.right);
    // Captions are compared only while their labels show, since the same frame is filled again for
    // each row and a hidden label may hold an older text.
    if (c.prompt) {
      EXPECT_EQ(f->LabelScoreLeft->Caption(), c.wantLeft);
    }
    if (c.right) {
      EXPECT_EQ(f->LabelScoreRight->Caption(), c.wantRight);
    }
    EXPECT_EQ(f->LabelFromWebSite->Caption(), c.wantSite);
    EXPECT_EQ(f->LabelRegion->Caption(), "大陆");
    EXPECT_EQ(f->LabelType->Caption(), "剧情");
    EXPECT_EQ(f->LabelIntro->Caption(), "一段简介");
  }
  // A cast wider than its label is cut, with the whole cast as its hint.
  Shortcut s;
  // Forty wide letters without a space must end in dots, wherever the label's font makes the cut.
  s.cast = std::string(40, 'C');
  Initial(Stored(s));
  EXPECT_EQ(f->LabelCastofCharacters->Hint, s.cast);
  EXPECT_TRUE(f->LabelCastofCharacters->ShowHint);
  EXPECT_EQ(f->LabelCastofCharacters->Caption().substr(f->LabelCastofCharacters->Caption().size() - 2), "..");
}

TEST_F(ShortcutPlayer, TheThumbnailIsTheCoresPictureElseTheDefault) {
  TFrameShortcutVideoDoc* f = video->FrameShortcutVideoDoc;
  Shortcut s;
  s.photo = "missing.jpg";
  Initial(Stored(s));
  EXPECT_TRUE(f->ImageThumb->Visible());
  // ImageThumb54x70 holds the default picture, so equal pixels mean the fallback was taken.
  EXPECT_TRUE(SamePixels(f->ImageThumb->Picture, f->ImageThumb54x70->Picture));
  // A picture of the default folder, found and registered by the core.
  ASSERT_TRUE(plat::CreateFolders(install->install() + "DefaultImage/"));
  ASSERT_TRUE(plat::WriteFile(install->install() + "DefaultImage/00112233445566778899aabbccddeeff.jpg",
                              bmtest::MakeJpegOf(54, 70, [](int, int) { return plat::Rgb(200, 30, 30); })));
  s.photo = "00112233445566778899aabbccddeeff.jpg";
  Initial(Stored(s));
  // Fatal, because the pixel read at (27, 35) needs a picture of this size.
  ASSERT_EQ(f->ImageThumb->Picture.Width(), 54);
  EXPECT_FALSE(SamePixels(f->ImageThumb->Picture, f->ImageThumb54x70->Picture));
  // JPEG is lossy, so the middle of the (200, 30, 30) picture is only required to be clearly red:
  // above 150 in red and below 80 in green.
  const uint32_t mid = f->ImageThumb->Picture.Pixel(27, 35);
  EXPECT_GT(plat::RedOf(mid), 150);
  EXPECT_LT(plat::GreenOf(mid), 80);
  // A page's thumbnail of one scan repeated thousands of times is refused
  // with a line, not decoded for minutes: the default shows.
  const std::string scans = bmtest::RepeatSmallestScan(
      bmtest::MakeJpegOf(54, 70, [](int, int) { return plat::Rgb(200, 30, 30); }, 90, true), 5000);
  ASSERT_TRUE(plat::WriteFile(install->install() + "DefaultImage/ffeeddccbbaa99887766554433221100.jpg", scans));
  s.photo = "ffeeddccbbaa99887766554433221100.jpg";
  testing::internal::CaptureStderr();
  Initial(Stored(s));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(SamePixels(f->ImageThumb->Picture, f->ImageThumb54x70->Picture));
  // The default picture would also show if the file had not been found; the line on stderr proves
  // that the scan limit was the cause.
  EXPECT_NE(said.find("a JPEG of more than 100 scans refused"), std::string::npos) << said;
}

// Both bubbles are filled first, so a bubble that stays hidden below does so because of its kind
// and not for want of a record.
TEST_F(ShortcutPlayer, OnlyKindOneShowsAndLocateMovesTheShadowForAnyKind) {
  Shortcut s;
  Initial(Stored(s));
  s.kind = kShortcutGame;
  Initial(Stored(s));
  // Show: the video bubble with its shadow around it; the game never.
  IShortcutDoc_BubbleShow(kShortcutGame, 50, 60, &hostTimer);
  Drain();
  EXPECT_FALSE(game->Visible());
  EXPECT_FALSE(video->Visible());
  IShortcutDoc_BubbleShow(kShortcutVideo, 400, 100, &hostTimer);
  Drain();
  EXPECT_TRUE(video->Visible());
  EXPECT_EQ(video->m_pHostTimer, &hostTimer);
  // The shadow starts 19 left of and 18 above the bubble and is 42 larger each way. For the 276 x
  // 186 bubble at (400, 100) that is (381, 82) to (699, 310).
  EXPECT_EQ(ShadowRect(), plat::Rect(400 - 19, 100 - 18, 400 - 19 + 276 + 42, 100 - 18 + 186 + 42));
  // Locate: the game at the point, the shadow moved for it, as for kind 7.
  IShortcutDoc_BubbleLocate(kShortcutGame, 30, 40);
  Drain();
  EXPECT_TRUE(game->Visible());
  EXPECT_EQ(plat::Point(game->Left(), game->Top()), plat::Point(30, 40));
  EXPECT_EQ(plat::Point(ShadowRect().left, ShadowRect().top), plat::Point(30 - 19, 40 - 18));
  // Kind 7 has no bubble, so only the shadow moves, to (481, 492), and the game bubble stays at
  // (30, 40).
  IShortcutDoc_BubbleLocate(7, 500, 510);
  Drain();
  EXPECT_EQ(plat::Point(ShadowRect().left, ShadowRect().top), plat::Point(500 - 19, 510 - 18));
  EXPECT_EQ(plat::Point(game->Left(), game->Top()), plat::Point(30, 40));

  struct Size {
    int32_t kind, w, h;
    bool written;
  };
  for (const Size& z : {Size{kShortcutVideo, 276, 186, true}, Size{kShortcutGame, 325, 135, true},
                        Size{7, -1, -1, false}, Size{0, -1, -1, false}}) {
    SCOPED_TRACE(z.kind);
    // The values start at -1, which no written size would be, so an unknown kind that leaves the
    // outputs alone can be told from one that writes zeros.
    int32_t l = -1, t = -1, w = -1, h = -1;
    IShortcutDoc_BubbleGetSize(z.kind, &l, &t, &w, &h);
    EXPECT_EQ(w, z.w);
    EXPECT_EQ(h, z.h);
    if (!z.written) {
      EXPECT_EQ(std::vector<int32_t>({l, t}), std::vector<int32_t>({-1, -1}));
    }
  }
  IShortcutDoc_BubbleHideAll();
  Drain();
  EXPECT_FALSE(game->Visible());
  EXPECT_FALSE(video->Visible());
  EXPECT_FALSE(ShadowShown());
}

TEST_F(ShortcutPlayer, ARecordOfAnotherKindLeavesBothBubblesAsTheyWere) {
  Shortcut s;
  s.name = "第一";
  Initial(Stored(s));
  s.kind = kShortcutGame;
  Initial(Stored(s));
  // Kind 3 matches neither branch of BubbleInitial, so both bubbles must keep the name from their
  // own earlier fill.
  s.kind = 3;
  s.name = "别的";
  Initial(Stored(s));
  EXPECT_EQ(video->FrameShortcutVideoDoc->LabelName->Caption(), "第一");
  EXPECT_EQ(game->LabelName->Caption(), "第一");
  // The record is tested before the other pointers are looked at, so three nulls return at once.
  IShortcutDoc_BubbleInitial(nullptr, nullptr, nullptr);  // nothing to read
}

TEST_F(ShortcutPlayer, ARecordWithoutTerminatorsIsReadWithinItsFields) {
  ShortcutDocRecord r;
  // No byte of the record is zero, so a read that waits for a terminator would run on into the
  // next field. DocKind is then set by itself for each pass.
  std::memset(&r, 0xB0, sizeof r);  // lead bytes of double-byte characters everywhere
  for (int32_t kind : {kShortcutVideo, kShortcutGame}) {
    SCOPED_TRACE(kind);
    r.DocKind = kind;
    Initial(r);
  }
  // Hints and these game captions hold uncut text, so a length equal to the field's size shows
  // that reading stopped exactly at its end.
  EXPECT_EQ(video->FrameShortcutVideoDoc->LabelName->Hint.size(), sizeof r.Name);
  EXPECT_EQ(video->FrameShortcutVideoDoc->LabelUrl->Hint.size(), sizeof r.Url);
  EXPECT_EQ(game->LabelType->Caption().size(), sizeof r.SubType);
  EXPECT_EQ(game->LabelIntro->Caption().size(), sizeof r.Description);
}

TEST_F(ShortcutPlayer, TheGameBubbleShowsTheRecordAndOpensItsAddressAsItStands) {
  Shortcut s;
  s.kind = kShortcutGame;
  s.name = "小游戏";
  s.remark = "休闲";
  s.url = "http://game.example.cn/" + std::string(80, 'g');
  Initial(Stored(s));
  EXPECT_EQ(game->LabelName->Caption(), "小游戏");
  EXPECT_EQ(game->LabelRemark->Caption(), "(休闲)");
  // The remark follows the name's measured width with a gap of 6, so it moves with the length of
  // the name.
  EXPECT_EQ(game->LabelRemark->Left(), game->LabelName->Left() + game->LabelName->Width() + 6);
  EXPECT_EQ(game->LabelUrl->Hint, s.url);
  EXPECT_TRUE(game->LabelUrl->ShowHint);
  EXPECT_FALSE(game->ImageButtonPlay->Visible());
  EXPECT_EQ(game->Thumbnail.Width(), 75);
  EXPECT_EQ(game->Thumbnail.Height(), 56);
  IShortcutDoc_BubbleLocate(kShortcutGame, 300, 200);
  Drain();
  // The thumbnail stands at (7, 7) of the head photo, also after the bubble
  // was hidden and shown again.
  for (int showing = 0; showing < 2; ++showing) {
    plat::Bitmap shot = display->Screenshot();
    // The head photo stands at (2, 8) in the bubble and the thumbnail at (7, 7) in the photo, so
    // sample (10, 10) is read at (319, 225) on screen. Sample (74, 55) is the last pixel of the 75
    // x 56 picture. The mask drops the top byte, which is no colour.
    for (plat::Point p : {plat::Point{10, 10}, plat::Point{40, 30}, plat::Point{74, 55}})
      EXPECT_EQ(shot.Pixel(300 + 2 + 7 + p.x, 200 + 8 + 7 + p.y) & 0xFFFFFF, game->Thumbnail.Pixel(p.x, p.y) & 0xFFFFFF)
          << p.x << "," << p.y;
    // Hiding and locating again forces a new paint, so the second pass fails if the thumbnail was
    // drawn only once and not kept.
    IShortcutDoc_BubbleHideAll();
    IShortcutDoc_BubbleLocate(kShortcutGame, 300, 200);
    Drain();
  }
  struct Case {
    std::string url;
    std::vector<std::string> opened;
  };
  // Every press reaches the shell, which refuses what is no web address.
  const Case cases[] = {{"http://game.example.cn/p", {"http://game.example.cn/p"}},
                        {"", {}},
                        {"   ", {}},
                        {"file:///etc/passwd", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    s.url = c.url;
    Initial(Stored(s));
    // Cleared after the fill, so that only what this press opens is counted.
    opened.clear();
    ClickOn(game, game->LabelUrl->Left() + 3, game->LabelUrl->Top() + 3);
    EXPECT_EQ(opened, c.opened);
    EXPECT_TRUE(game->Visible());
  }
}

// Unlike the game's address, this one is trimmed before it is opened: the spaces before and the
// tab after the second address must be gone.
TEST_F(ShortcutPlayer, TheVideoAddressOpensTrimmedAndABlankOneDoesNothing) {
  struct Case {
    std::string url;
    std::vector<std::string> opened;
  };
  const Case cases[] = {{"http://v.example.cn/1", {"http://v.example.cn/1"}},
                        {"  http://v.example.cn/2\t", {"http://v.example.cn/2"}},
                        {"   ", {}},
                        {"javascript:alert(1)", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Shortcut s;
    s.url = c.url;
    Initial(Stored(s));
    IShortcutDoc_BubbleShow(kShortcutVideo, 400, 100, &hostTimer);
    Drain();
    opened.clear();
    // Held in the capture, the press is the bubble's and passes to the label.
    TFrameShortcutVideoDoc* f = video->FrameShortcutVideoDoc;
    // The label's position counts from the frame and the frame's from the bubble, so both are
    // added to get a point in the bubble.
    const int x = f->Left() + f->LabelUrl->Left() + 4, y = f->Top() + f->LabelUrl->Top() + 4;
    // The move comes first so that the bubble holds the capture when the button goes down, which
    // the fatal check confirms.
    On(video, PointerAction::Move, x, y);
    ASSERT_TRUE(video->HoldsCapture());
    On(video, PointerAction::LeftDown, x, y);
    On(video, PointerAction::LeftUp, x, y);
    EXPECT_EQ(opened, c.opened);
    EXPECT_TRUE(video->Visible());
  }
}

TEST_F(ShortcutPlayer, TheVideoBubbleIsHandedBackAndTellsTheHostOfARightClickOnTheAnchor) {
  plat::WndHandle host = Make({600, 0, 700, 50}, 0x00FF00);
  Shortcut s;
  Initial(Stored(s), host);
  EXPECT_EQ(video->Width(), 276);
  EXPECT_EQ(video->Height(), 186);
  EXPECT_EQ(video->FrameMiniPortalDouban->Left(), 0);
  EXPECT_GE(video->FrameMiniPortalDouban->Top(), video->Height());  // below the visible part
  // Switched off before showing, so that finding it on later can only mean the bubble was handed
  // back.
  hostTimer.SetEnabled(false);
  IShortcutDoc_BubbleShow(kShortcutVideo, 400, 0, &hostTimer);
  Drain();
  EXPECT_TRUE(video->HoldsCapture());
  // The test clock is moved by the full 350 ms, so nothing really waits.
  clock.Advance(350);
  Drain();
  EXPECT_TRUE(hostTimer.Enabled());
  EXPECT_FALSE(video->HoldsCapture());
  // Filled again, a right click on the anchor through the bubble.
  Initial(Stored(s), host);
  hostTimer.SetEnabled(false);
  IShortcutDoc_BubbleShow(kShortcutVideo, 400, 0, &hostTimer);
  Drain();
  // The point lies in the anchor and outside the bubble, which covers (400, 0) to (676, 186); the
  // press arrives only through the capture. The release one pixel away still counts as a click.
  Screen(PointerAction::Move, 150, 310);
  Screen(PointerAction::RightDown, 150, 310);
  Screen(PointerAction::RightUp, 151, 311);
  // Exactly one post is expected, and it must go to the window given to Initial.
  ASSERT_EQ(poster.posts.size(), 1u);
  EXPECT_EQ(poster.posts[0].w, host);
  EXPECT_TRUE(video->Visible());
}

TEST_F(ShortcutPlayer, APictureOfBothBubbles) {
  Shortcut s;
  s.kind = kShortcutGame;
  s.name = "小游戏";
  s.remark = "休闲";
  s.type = "益智类";
  s.intro = "动动脑筋的小游戏，几分钟一局。";
  Initial(Stored(s));
  IShortcutDoc_BubbleLocate(kShortcutGame, 400, 80);
  // Back to the defaults, which also makes the kind video again.
  s = Shortcut{};
  s.name = "热映 《长长的片名也能放得下》";
  s.cast = "演员甲 演员乙 演员丙 演员丁 演员戊";
  s.intro = "一段比较长的简介，说明这部片子讲的是什么故事，谁演的，好不好看，值得一看。";
  Initial(Stored(s));
  // Shown after the game bubble was located, so the shared shadow ends up around the video bubble.
  // Its right edge is 60 - 19 + 276 + 42 = 359, clear of the game bubble at 400, and the picture
  // takes in both.
  IShortcutDoc_BubbleShow(kShortcutVideo, 60, 60, &hostTimer);
  Drain();
  Picture("shortcut-bubbles.png", Union(ShadowRect(), game->BoundsRect()));
}

}  // namespace
