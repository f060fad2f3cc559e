// The movie bubble and its two frames.
#pragma once

#include <string>

#include "common/sharemsg.h"
#include "platform/ui/control.h"
#include "players/shared/bubbleform.h"
#include "players/shared/bubblekit.h"

constexpr int kMediaMovie = 3;  // the share message kind it shows
// Folded and unfolded heights.
constexpr int kMovieFolded = 211, kMovieIntroHeight = 160;

class TFrameMsgOfMovieHome : public ui::Frame {
 public:
  explicit TFrameMsgOfMovieHome(ui::Control* parent);
  void Fill(const ShareMsgRecord& record);

  ui::PaintBox* PaintBoxBkgd;
  ui::Image *ImageCover, *ImageCommentLf, *ImageCommentRt;
  ui::Label *LabelShortComment, *LabelCastOfChar, *LabelDirector, *LabelType, *LabelRegion, *LabelReleaseDt;
  ui::Image *ImageButtonVideo, *ImageButtonComment, *ImageButtonResource, *ImageButtonSearch;

 private:
  // The four looks of a skinned button, and nothing else.
  void Wire(ui::Image* button, const char* caption);
  void Look(ui::Image* button, SkinButtonPainter paint, const char* caption);
};

class TFrameMsgOfMovieIntro : public ui::Frame {
 public:
  explicit TFrameMsgOfMovieIntro(ui::Control* parent);
  void Fill(const ShareMsgRecord& record);

  ui::PaintBox* PaintBoxBkgd;
  ui::Label *LabelPixelSize, *LabelLanguage, *LabelAlias, *LabelIntro;
};

// Designed 356 x 400 (the region covers the unfolded height); shown 211
// high, 371 with the introduction.
class TFormMsgPlayer4Movie : public TBubbleForm {
 public:
  TFormMsgPlayer4Movie();
  void Fill(const ShareMsgRecord& record);
  // A press on "more": folds the introduction out or back.
  void LabelMoreClick();

  ui::Label *LabelName, *LabelScore, *LabelMore;
  TFrameMsgOfMovieHome* FrameMsgOfMovieHome;
  TFrameMsgOfMovieIntro* FrameMsgOfMovieIntro;
};

// The bubble Initial made; null before and after.
TFormMsgPlayer4Movie* MovieBubble();
