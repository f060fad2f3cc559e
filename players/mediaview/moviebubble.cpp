/*
 * Builds the film bubble, fills it from a share message and folds its introduction out and back.
 * The form holds the title row, the score, the "more" label and two frames, the introduction lying
 * below the home frame. Fill on the form sets its own labels, hands the same record to both frames
 * and ends in the folded state. No flag tells folded from unfolded: the client height does, so
 * whatever sets that height must keep the introduction's visibility and the label's caption in
 * step.
 */
#include "players/mediaview/moviebubble.h"

#include "common/fixedtext.h"
#include "common/pictures/playerpictures.h"
#include "corehub/runtime/dateconv.h"
#include "players/shared/bubblekit.h"
#include "skinkit/skinkit.h"

namespace {

constexpr uint32_t kFramePanel = 0xF5E9DE, kLink = 0xEB7016, kGreen = 0x008000;
constexpr char kMore[] = "更多介绍...", kLess[] = "恢复小窗...";

// Zeroes the whole target first, so that the fields not named here reach the skin as null or zero.
void PanelOf(ui::PaintBox* box, int x, int y) {
  TSkinPaintTarget t{};
  t.X = x;
  t.Y = y;
  t.PaintBox = box;
  ISkinEngine_PaintPanel(0, &t, static_cast<int32_t>(kFramePanel));
}

ui::PaintBox* Background(ui::Frame* frame, int x, int y) {
  auto* box = new ui::PaintBox(frame);
  box->SetAlign(ui::Align::Client);
  // The box pointer and the offsets are captured by value: the handler runs at each paint, long
  // after Background has returned.
  box->OnPaint = [box, x, y](ui::Control&) { PanelOf(box, x, y); };
  return box;
}

ui::Label* Prompt(ui::Control* parent, int x, int y, const char* text) { return BubbleLabel(parent, x, y, 0, text); }

ui::Image* Quote(ui::Control* parent, int x, plat::Bitmap picture) {
  // The size has to be read before the picture is moved from on the next line.
  ui::Image* i = BubbleImage(parent, x, 10, picture.Width(), picture.Height());
  i->Picture = std::move(picture);
  i->Transparent = true;
  return i;
}

}  // namespace

// --- home frame

TFrameMsgOfMovieHome::TFrameMsgOfMovieHome(ui::Control* parent) : ui::Frame(parent) {
  SetBounds(3, 27, 350, 160);
  PaintBoxBkgd = Background(this, 2, 27);
  ImageCover = BubbleImage(this, 8, 10, 100, 133);
  ImageCover->Stretch = true;
  ImageCommentLf = Quote(this, 133, zv::pictures::ImageCommentLf());
  LabelShortComment = BubbleLabel(this, 149, 10);
  // Only a starting place, the same as the comment's: Fill moves the mark to the end of the text.
  ImageCommentRt = Quote(this, 149, zv::pictures::ImageCommentRt());
  Prompt(this, 133, 36, "主演：");
  // Two lines of the pinned font (designed 27 high for a smaller one).
  LabelCastOfChar = BubbleLabel(this, 169, 36, 163, "", 32);
  LabelCastOfChar->SetWordWrap(true);
  Prompt(this, 133, 69, "导演：");
  LabelDirector = BubbleLabel(this, 169, 69);
  Prompt(this, 244, 69, "类型：");
  LabelType = BubbleLabel(this, 280, 69);
  Prompt(this, 133, 93, "地区：");
  LabelRegion = BubbleLabel(this, 169, 93);
  Prompt(this, 244, 94, "上映：");
  LabelReleaseDt = BubbleLabel(this, 280, 94);
  // Buttons of 49 pixels: the skin's painters have no 48-pixel button.
  ImageButtonVideo = BubbleImage(this, 128, 120, 49, 18);
  ImageButtonComment = BubbleImage(this, 183, 120, 49, 18);
  ImageButtonResource = BubbleImage(this, 238, 120, 49, 18);
  ImageButtonSearch = BubbleImage(this, 293, 120, 49, 18);
  // These two stay hidden and are not wired, so they never get a look.
  ImageButtonResource->SetVisible(false);
  ImageButtonSearch->SetVisible(false);
  Wire(ImageButtonVideo, "观 看");
  Wire(ImageButtonComment, "影 评");
}

void TFrameMsgOfMovieHome::Look(ui::Image* button, SkinButtonPainter paint, const char* caption) {
  TSkinPaintTarget t{};
  // Adds the 2 and 27 that the frame's background is painted with, so that button and panel are
  // given to the skin in the same coordinates: the button at 128, 120 goes in as 130, 147.
  t.X = button->Left() + 2;
  t.Y = button->Top() + 27;
  t.Colour = static_cast<int32_t>(kFramePanel);
  t.Image = button;
  paint(0, &t, 0, nullptr, -1, -1, caption);
}

// The handlers keep the caption as a bare pointer, so it must outlive the button; the string
// literals passed by the constructor do. Each handler repaints the picture and does no more.
void TFrameMsgOfMovieHome::Wire(ui::Image* b, const char* caption) {
  b->OnMouseEnter = [this, b, caption](ui::Control&) { Look(b, ISkinEngine_SpeedButtonMouseEnter, caption); };
  b->OnMouseLeave = [this, b, caption](ui::Control&) { Look(b, ISkinEngine_SpeedButtonMouseLeave, caption); };
  b->OnMouseDown = [this, b, caption](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    Look(b, ISkinEngine_SpeedButtonMouseDown, caption);
  };
  b->OnMouseUp = [this, b, caption](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    Look(b, ISkinEngine_SpeedButtonMouseUp, caption);
  };
}

void TFrameMsgOfMovieHome::Fill(const ShareMsgRecord& r) {
  const ShareMsgBodyFilm& film = r.Body.Film;
  LabelShortComment->SetCaption(zv::GetText(film.szShortComment));
  // Must follow SetCaption, because the width is that of the new text. A comment 24 pixels wide
  // puts the mark at 149 + 24 + 6 = 179.
  ImageCommentRt->SetLeft(LabelShortComment->Left() + LabelShortComment->Width() + 6);
  LabelCastOfChar->SetCaption(zv::GetText(film.szCastOfChar));
  LabelDirector->SetCaption(zv::GetText(film.szDirector));
  LabelType->SetCaption(zv::GetText(film.szType));
  LabelRegion->SetCaption(zv::GetText(film.szRegion));
  char date[32] = {};
  VekorEncdecAnsiCppDt2CBDtString(film.tmReleased, date);
  // Ends the text within the array even if all 32 bytes were written.
  date[sizeof date - 1] = 0;
  LabelReleaseDt->SetCaption(date);
  // The leave look is the resting one. The constructor paints no button, so the first fill gives
  // them their pictures, and a later one clears a hot or pressed look.
  Look(ImageButtonVideo, ISkinEngine_SpeedButtonMouseLeave, "观 看");
  Look(ImageButtonComment, ISkinEngine_SpeedButtonMouseLeave, "影 评");
  // The cover is asked for by its MD5 text with ".jpg" added. The lambda borrows this string, so
  // it has to stay alive during the SkinPicture call.
  const std::string cover = zv::GetText(film.szCoverUrlMD5) + ".jpg";
  ImageCover->Picture = SkinPicture(100, 133, [&](plat::BitmapHandle h) {
    return ISkinEngine_GetRichMediaResBitmap(7, h, cover.c_str());
  });
  ImageCover->Invalidate();
}

// --- introduction frame

TFrameMsgOfMovieIntro::TFrameMsgOfMovieIntro(ui::Control* parent) : ui::Frame(parent) {
  // Starts at 209 and ends at 369, just inside the unfolded height of 371.
  SetBounds(3, 209, 350, 160);
  PaintBoxBkgd = Background(this, 2, 209);
  Prompt(this, 10, 10, "尺寸：");
  LabelPixelSize = BubbleLabel(this, 43, 10);
  Prompt(this, 180, 10, "语言：");
  LabelLanguage = BubbleLabel(this, 213, 10);
  Prompt(this, 10, 35, "别名：");
  LabelAlias = BubbleLabel(this, 43, 35);
  Prompt(this, 10, 60, "简介：");
  LabelIntro = BubbleLabel(this, 43, 60, 289, "", 77);
  LabelIntro->SetWordWrap(true);
}

void TFrameMsgOfMovieIntro::Fill(const ShareMsgRecord& r) {
  const ShareMsgBodyFilm& film = r.Body.Film;
  LabelPixelSize->SetCaption(zv::GetText(film.szPictSize));
  LabelAlias->SetCaption(zv::GetText(film.szAlias));
  LabelLanguage->SetCaption(zv::GetText(film.szLang));
  LabelIntro->SetCaption(zv::GetText(film.szSummary));
}

// --- the bubble

TFormMsgPlayer4Movie::TFormMsgPlayer4Movie() : TBubbleForm(356, 400, Hover::Simple, 0) {
  UsesMenuShadow = true;
  SetFormStyle(ui::FormStyle::StayOnTop);  // above the menu shadow
  ui::Label* kind = BubbleLabel(this, 8, 8, 0, "影视");
  ChangeFont(kind, [](plat::Font& f) {
    f.bold = true;
    f.color = kGreen;
  });
  LabelName = BubbleLabel(this, 44, 8);
  LabelName->SetCursor(ui::crHandPoint);
  ChangeFont(LabelName, [](plat::Font& f) { f.bold = true; });
  Prompt(this, 283, 8, "评价：");
  LabelScore = BubbleLabel(this, 319, 8);
  ChangeFont(LabelScore, [](plat::Font& f) { f.color = kLink; });
  LabelMore = BubbleLabel(this, 286, 192, 0, kMore);
  LabelMore->SetCursor(ui::crHandPoint);
  ChangeFont(LabelMore, [](plat::Font& f) { f.color = kLink; });
  MakeUrlLabel(LabelMore, "");
  // Set after MakeUrlLabel, so this is the press handler that stands. It ignores which button was
  // pressed, so a right press folds as well.
  LabelMore->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { LabelMoreClick(); };
  FrameMsgOfMovieHome = new TFrameMsgOfMovieHome(this);
  FrameMsgOfMovieIntro = new TFrameMsgOfMovieIntro(this);
}

void TFormMsgPlayer4Movie::Fill(const ShareMsgRecord& r) {
  LabelName->SetCaption(zv::GetText(r.Body.Film.szName));
  const int32_t score = r.Body.Film.nScore;
  // Whole and tenth are split with integers, so nothing is rounded: 65 gives 6 and 5, 100 gives 10
  // and 0.
  LabelScore->SetCaption(std::to_string(score / 10) + "." + std::to_string(score % 10));
  FrameMsgOfMovieHome->Fill(r);
  FrameMsgOfMovieIntro->Fill(r);
  // Each new film starts folded, even if the last one was left unfolded; size, visibility and
  // caption change together here as in LabelMoreClick.
  SetClientSize(ClientWidth(), kMovieFolded);
  FrameMsgOfMovieIntro->SetVisible(false);
  LabelMore->SetCaption(kMore);
}

void TFormMsgPlayer4Movie::LabelMoreClick() {
  // At 211 the test fails and the bubble grows by the introduction's 160 to 371; at 371 it holds
  // and the bubble goes back to 211.
  if (ClientHeight() > kMovieFolded) {
    SetClientSize(ClientWidth(), kMovieFolded);
    FrameMsgOfMovieIntro->SetVisible(false);
    LabelMore->SetCaption(kMore);
  } else {
    SetClientSize(ClientWidth(), ClientHeight() + FrameMsgOfMovieIntro->Height());
    FrameMsgOfMovieIntro->SetVisible(true);
    LabelMore->SetCaption(kLess);
  }
}
